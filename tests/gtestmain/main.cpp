// The entry of every unit test program (in place of GoogleTest's own main).
//
// CTest runs a program once per test suite. A suite whose every selected case skipped itself
// (no make installed, run as the superuser, ...) is reported as skipped rather than as passed: when
// QP44_TEST_SKIPPED_STATUS names a status, a run that failed nothing, passed nothing and skipped
// something ends with it (CTest's SKIP_RETURN_CODE). A run that passed a case or failed one ends
// as GoogleTest ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Allocations that the font and X libraries keep until the process ends (fontconfig's parsed
// configuration, their caches): tests that measure with the installed fonts load them. Never our
// code; the same list as the X11 checks' suppressions.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libX11.so\nleak:libXft.so\nleak:libxcb.so\n"
           "leak:libXrender.so\n";
}

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    int status = RUN_ALL_TESTS();
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    const char *skipped = std::getenv("QP44_TEST_SKIPPED_STATUS");
    if (status == 0 && skipped && *skipped && unit.Passed() && unit.successful_test_count() == 0 &&
        unit.skipped_test_count() > 0)
        return std::atoi(skipped);
    return status;
}
