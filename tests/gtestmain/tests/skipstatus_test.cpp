// Cases for the test entry's exit status: the CTest cases in tests/gtestmain/CMakeLists.txt run
// this program on one suite each and check the status it ends with.
#include <gtest/gtest.h>

TEST(AllSkipped, First) { GTEST_SKIP() << "skips itself"; }
TEST(AllSkipped, Second) { GTEST_SKIP() << "skips itself"; }

TEST(SomeSkipped, Passes) { SUCCEED(); }
TEST(SomeSkipped, Skips) { GTEST_SKIP() << "skips itself"; }

// Run only when asked for (--gtest_also_run_disabled_tests): a failure beside a skip.
TEST(Failing, DISABLED_Fails) { FAIL() << "fails on purpose"; }
TEST(Failing, DISABLED_Skips) { GTEST_SKIP() << "skips itself"; }
