// `when` records driven through the host interface: registration by script, then signalling and
// removal as the debugger does it.
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string output;
int removeResult = -1;

int Output(const char *text) {
    output += text;
    return 0;
}

// `hostremove EVENT`: clremovewhens from inside a body, as the debugger deleting an event would.
void HostRemove() { removeResult = clremovewhens(clargint(1)); }

class When : public ::testing::Test {
  protected:
    void SetUp() override {
        clinit(Output, nullptr, nullptr);
        clsetwhenhook(clwhenstatement);
        claddcommand("hostremove", HostRemove, "hostremove event\n");
        clseterrormode(kCLErrorStop);
        clremovewhens(-1);
        output.clear();
    }
    void TearDown() override {
        clremovewhens(-1);
        EXPECT_EQ(clinwhen(), 0);
        EXPECT_EQ(ExceptionDepth(), -1);
    }
    static std::int32_t Run(std::string text) {
        text += '\n';
        std::int32_t result = -12345;
        EXPECT_EQ(clexecute(text.c_str(), &result), 1) << text << clerrorreport();
        return result;
    }
    // Signals an event from the host and gives what the bodies printed.
    static std::string Signal(std::int32_t event, int expectOk = 1, int expectFound = 1) {
        output.clear();
        int found = -1;
        EXPECT_EQ(clsignalevent(event, &found), expectOk) << event;
        EXPECT_EQ(found, expectFound) << event;
        return output;
    }
};

TEST_F(When, MatchingRecordsRunOldestFirst) {
    std::int32_t a = Run("when (3) { write A }");
    std::int32_t b = Run("when (1 + 2) { write B }");
    EXPECT_EQ(b, a + 1);
    Run("when (4) { write four }");
    EXPECT_EQ(Signal(3), "A\nB\n");
    EXPECT_EQ(Signal(5, 1, 0), "");
}

TEST_F(When, AnyEventOnEitherSide) {
    Run("when (3) { write three }");
    Run("when () { write any }");
    Run("when (4) { write four }");
    EXPECT_EQ(Signal(4), "any\nfour\n");
    EXPECT_EQ(Signal(9), "any\n");
    EXPECT_EQ(Signal(-1), "three\nany\nfour\n");
}

TEST_F(When, CapturedScopeKeepsItsOwnValues) {
    Run("proc setup count { count = 10\n"
        "  when (3) n { n = n + 1; write run (n) count (count); count = 0 }\n"
        "  count = 99\n"
        "  when (4) m = count * 2 { write m (m) }\n"
        "}\n"
        "setup");
    // The declared local counts across runs; the procedure's later change is not seen, and the
    // body's own change of the copy persists.
    EXPECT_EQ(Signal(3), "run 1 count 10\n");
    EXPECT_EQ(Signal(3), "run 2 count 0\n");
    // A default expression reads the values at the time of the statement.
    EXPECT_EQ(Signal(4), "m 198\n");
    // The statement's value is the id, whatever the declarations left behind.
    std::int32_t id = Run("w = when (7) a b = 2 c { }\nw");
    EXPECT_EQ(clremovewhen(std::to_string(id).c_str()), 1);
}

TEST_F(When, BodyRemovingItselfFinishesItsRun) {
    Run("when (3) { write before; remove; write after }");
    Run("when (3) { write other }");
    EXPECT_EQ(Signal(3), "before\nafter\nother\n");
    EXPECT_EQ(Signal(3), "other\n");
    // Outside a body `remove` has nothing to remove.
    EXPECT_EQ(clexecute("remove\n", nullptr), 0);
    EXPECT_EQ(clremovecurrentwhen(), nullptr);
}

TEST_F(When, RemovalByEventDuringARunOnlyMarks) {
    Run("when (3) { hostremove 3; write still running }");
    Run("when (5) { write five }");
    EXPECT_EQ(Signal(3), "still running\n");
    EXPECT_EQ(removeResult, 1);
    EXPECT_EQ(Signal(3, 1, 0), "");
    EXPECT_EQ(clremovewhens(3), 0);
    EXPECT_EQ(Signal(5), "five\n");
}

TEST_F(When, RunningRecordCannotBeRemovedById) {
    Run("w = when (3) { remove (w) }");
    output.clear();
    EXPECT_EQ(Run("event 3"), 0);
    EXPECT_EQ(output, "executing when 3 remove error-invalid command when is active\n");
    // Not running, the same id goes.
    EXPECT_EQ(clremovewhen(std::to_string(clgetintvariable("w")).c_str()), 1);
    EXPECT_EQ(clremovewhen("not a number"), 0);
    EXPECT_EQ(clremovewhen("123456"), 0);
}

TEST_F(When, FailingBodyIsReportedAndOthersStillRun) {
    Run("when (3) { write first; x = undefined + 1; write never }");
    Run("when (3) { write second }");
    EXPECT_EQ(Signal(3, 0, 1), "first\nsecond\n");
    output.clear();
    Run("event 3");
    EXPECT_EQ(output, "first\nsecond\nexecuting when 3 event error-Reference to an uninitialised variable "
                      "\"undefined\"\n");
    output.clear();
    Run("forcewhen 3");
    EXPECT_NE(output.find("executing when 3 "), std::string::npos);
}

TEST_F(When, BodySignallingItsOwnEventIsStoppedByTheDepthLimit) {
    Run("when (3) { depth++; event 3 }\ndepth = 0");
    output.clear();
    Run("event 3\nwrite survived");
    EXPECT_GT(clgetintvariable("depth"), 10);
    EXPECT_NE(
        output.find("executing when 3 event error-internal command language error call depth exceeded\n"),
        std::string::npos);
    EXPECT_NE(output.find("survived\n"), std::string::npos);
    EXPECT_EQ(clinwhen(), 0);
}

TEST_F(When, BodiesMayAddAndRemoveRecordsWhileSignalled) {
    // The first body removes the second before its turn and adds a third, which waits for the
    // next signal.
    Run("b = 0\n"
        "when (3) { write a; remove (b); when (3) { write c } }\n"
        "b = when (3) { write b }");
    std::string removed = "when " + std::to_string(clgetintvariable("b")) + " removed\n";
    EXPECT_EQ(Signal(3), "a\n" + removed);
    EXPECT_EQ(Signal(3), "a\nc\n");
}

TEST_F(When, SignalFromTheHostOutsideAnyText) {
    Run("when (6) n { n++; write (n) }");
    EXPECT_EQ(Signal(6), "1\n");
    EXPECT_EQ(Signal(6), "2\n");
    EXPECT_EQ(clcurrentcommand(), nullptr);
}

} // namespace
