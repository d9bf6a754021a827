/*
 * Checks the stack of exception frames and the fatal errors raised when it is misused.
 * GuardedRegion opens a frame, runs the code and returns the code thrown inside, or 0; EnterModule
 * and ExitModule push and pop frames directly. ExceptionDepth is the index of the innermost frame,
 * so -1 means that none is open.
 */
#include "support/base/exceptions.h"

#include "support/base/fatal.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ExceptionFrames, CodeReachesOnlyTheInnermostRegionWhichMayRaiseItAgain) {
    int innerSeen = 0;
    int outer = GuardedRegion([&] {
        innerSeen = GuardedRegion([] { ThrowException(4100); });
        EXPECT_EQ(ExceptionDepth(), 0); // the inner frame is gone, the outer one still open
        // Raised while only the outer frame is open, so the outer region returns 4100 + 1.
        ThrowException(innerSeen + 1);
    });
    EXPECT_EQ(innerSeen, 4100);
    EXPECT_EQ(outer, 4101);
    EXPECT_EQ(LastExceptionCode(), 4101);
    EXPECT_EQ(ExceptionDepth(), -1);
}

TEST(ExceptionFrames, NormalRegionReturnsZeroAndPopsItsFrame) {
    EXPECT_EQ(GuardedRegion([] { EXPECT_EQ(ExceptionDepth(), 0); }), 0);
    // If the test above ran earlier in this process, the last code was 4101, so a normal region
    // must reset it.
    EXPECT_EQ(LastExceptionCode(), 0);
    EXPECT_EQ(ExceptionDepth(), -1);
}

TEST(ExceptionFrames, OtherExceptionsPopTheFrameAndGoOn) {
    EXPECT_THROW(GuardedRegion([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(ExceptionDepth(), -1);
}

TEST(ExceptionFrames, AllFramesCanBeUsed) {
    for (int i = 0; i < kMaxExceptionFrames; ++i)
        EnterModule();
    EXPECT_EQ(ExceptionDepth(), kMaxExceptionFrames - 1);
    for (int i = 0; i < kMaxExceptionFrames; ++i)
        ExitModule();
    EXPECT_EQ(ExceptionDepth(), -1);
}

using ExceptionFramesDeathTest = ::testing::Test;

TEST(ExceptionFramesDeathTest, FatalMisuses) {
    // The statement runs in a child process, so its frames do not remain in this one. The `<=`
    // enters one module more than there are frames.
    EXPECT_DEATH(
        {
            for (int i = 0; i <= kMaxExceptionFrames; ++i)
                EnterModule();
        },
        "^Exception Depth exceeded\n\n$");
    EXPECT_DEATH(ThrowException(7), "^No exception handler installed\n\n$");
    EXPECT_DEATH(ExitModule(), "^Too many ExitModules\\(\\)\n\n$");
}

namespace {
void ReturningHandler(const char *, va_list) {}
} // namespace

TEST(ExceptionFramesDeathTest, FatalErrorEndsTheProcessEvenWhenItsHandlerReturns) {
    // The handler prints nothing, so the empty pattern accepts any output and only the death
    // counts.
    EXPECT_DEATH(
        {
            SetFatalHandler(ReturningHandler);
            for (int i = 0; i <= kMaxExceptionFrames; ++i)
                EnterModule();
        },
        "");
}

TEST(ExceptionFramesDeathTest, FatalHandlerReceivesTheMessage) {
    EXPECT_EXIT(
        {
            SetFatalHandler([](const char *format, va_list args) {
                std::vfprintf(stderr, format, args);
                std::fputs("[handled]", stderr);
                std::exit(3);
            });
            FatalError("%s %d", "code", 42);
        },
        ::testing::ExitedWithCode(3), "^code 42\\[handled\\]$");
}
