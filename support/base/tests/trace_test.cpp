/*
 * Checks that InfoPrintf formats its arguments behind an "Info> " prefix while traceFlags is zero.
 */
#include "support/base/trace.h"

#include <gtest/gtest.h>

TEST(TraceTest, InfoLinesGoToTheStandardOutput) {
    EXPECT_EQ(traceFlags, 0u);
    testing::internal::CaptureStdout();
    InfoPrintf("searching %s for %d files\n", "lib", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Info> searching lib for 3 files\n");
}
