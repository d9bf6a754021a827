/*
 * Checks how a FrameList is built by following saved iptrs through the stack, how its last frame
 * follows a moving task, and how a block leads to its function. The fixture supplies the program;
 * the tests write the stack words they need.
 */
#include "debugger/values/frames.h"

#include <gtest/gtest.h>

#include "debugger/values/tests/programfixture.h"

namespace {

using FramesTest = ProgramFixture;

TEST_F(FramesTest, RelocateFollowsTheTaskWithinItsFunctionOnly) {
    FrameList frames(space, 0x80000044, 0x80001000, "main", 2); // print_a, its caller unreadable
    ASSERT_EQ(frames.Count(), 1);
    EXPECT_EQ(frames.Relocate(0x80000024, 0x80001000), 0); // helper
    EXPECT_EQ(frames.Relocate(0x80000048, 0x80002000), 0); // another workspace
    EXPECT_EQ(frames.Relocate(0x80009000, 0x80001000), 0); // no program
    // The refused moves must leave the frame as it was.
    EXPECT_EQ(frames.LastFrame()->iptr, 0x80000044u);
    EXPECT_EQ(frames.Relocate(0x80000048, 0x80001000), 1);
    EXPECT_EQ(frames.LastFrame()->iptr, 0x80000048u);
    EXPECT_EQ(frames.LastFrame()->position.Format(), "<hello.c 31 0>");
}

TEST_F(FramesTest, TheWalkStopsAtTheStopFunctionTheMaximumAndABrokenLink) {
    frontEnd.Ok("modify 0x80001000 0x80000029\nmodify 0x80001010 0x80000011");
    // A maximum of 0 sets no limit, so all three frames are found.
    EXPECT_EQ(FrameList(space, 0x80000044, 0x80001000, "main", 0).Count(), 3);
    EXPECT_EQ(FrameList(space, 0x80000044, 0x80001000, "main", 2).Count(), 2);
    // The stop function is itself included: print_a and helper make two.
    EXPECT_EQ(FrameList(space, 0x80000044, 0x80001000, "helper", 0).Count(), 2);
    frontEnd.Ok("modify 0x80001010 0x12345678");
    FrameList broken(space, 0x80000044, 0x80001000, "main", 0);
    // The bad link hides main but keeps the frames already found. Numbering starts at the
    // outermost frame reached, so helper is now 0.
    ASSERT_EQ(broken.Count(), 2);
    EXPECT_EQ(broken.Find(0)->functionName, "helper");
    EXPECT_EQ(broken.Find(1)->functionName, "print_a");
    EXPECT_EQ(broken.Find(2), nullptr);
    EXPECT_EQ(FrameList(space, 0x80009000, 0x80001000, "main", 0).LastFrame(), nullptr);
}

TEST_F(FramesTest, EnclosingFunctionClimbsToTheFunctionOrModule) {
    FrameList frames(space, 0x80000014, 0x80001000, "main", 0);
    const Frame &frame = *frames.LastFrame();
    EXPECT_EQ(frame.functionName, "main");
    EXPECT_EQ(EnclosingFunction(frame.scuId, frame.block), frame.functionBlock);
    // A function's own block is its own answer, so repeating the call changes nothing.
    EXPECT_EQ(EnclosingFunction(frame.scuId, frame.functionBlock), frame.functionBlock);
    EXPECT_EQ(EnclosingFunction(frame.scuId, 0), 0); // the module
}

} // namespace
