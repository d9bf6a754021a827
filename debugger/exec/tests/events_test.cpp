/*
 * Checks the event table against a fake space that logs what it is asked to do. A test adds events
 * whose answers and callbacks are plain fields, feeds stop reports through ProcessHit or
 * ProcessHits, and compares the result with the state of the task, the hit counts and the text the
 * front end caught. The later tests reach the same table by the `events` command, by `when`
 * statements and by the program and space hooks. The table and the task list are shared by all the
 * tests, so each one has to leave them empty for the next.
 */
#include "debugger/exec/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/fakes.h"
#include "debugger/symbols/programhooks.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

namespace {

class EventsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InstallExec(); }
    void SetUp() override {
        // The space goes into the table first; the context is then set by the id read from it.
        // Both must stand before the task, which is built on the space pointer.
        space = new FakeSpace;
        frontEnd.spaceTable->Add(space);
        frontEnd.spaceTable->context->SetSpace(space->spaceid);
        // 0x200 is the address that notifications print for this task, whatever address a report
        // carries. 0x5000 lies outside the window 0x6000-0x7000 that the task qualifier row of
        // HitProcessingRules uses.
        task = Tasks().Append(std::make_unique<DebugTask>(space, new FakeKernelTask(0x200, 0x5000)));
    }
    void TearDown() override {
        // Tasks refer to the space, so they go before it.
        Tasks().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        // Several tests leave events behind on purpose. They must have gone with their space, or
        // they would take ids and hits in the next test.
        ASSERT_EQ(Events().First(), nullptr);
    }

    // Adds a test event of the space at the address; its id.
    TestEvent *Add(std::uint32_t at = 0x100) {
        // Once Add returns, the table owns the event. When Add raises, the event still belongs to
        // the caller.
        auto *event = new TestEvent(space, at);
        Events().Add(event);
        return event;
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        // The walk runs to its null end, so it needs no End. Code that stops at the first event
        // has to call End itself.
        for (DebugEvent *e = Events().First(); e; e = Events().Next())
            ids.push_back(e->eventid);
        return ids;
    }
    // Runs a function that must raise; the recorded error text.
    std::string Raises(const std::function<void()> &f) {
        // A nonzero answer means that the function raised. The check does not abort the test, and
        // the error text can still be read afterwards.
        EXPECT_NE(GuardedRegion(f), 0);
        return DebugErrorText();
    }

    TestFrontEnd frontEnd;
    FakeSpace *space = nullptr;
    DebugTask *task = nullptr;
};

} // namespace

TEST_F(EventsTest, IdsAreTheLowestFreeAndTheListIsNewestFirst) {
    Add();
    Add();
    Add();
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Events().Remove(1), 1);
    // Removing an id that is no longer there answers 0 and raises nothing.
    EXPECT_EQ(Events().Remove(1), 0);
    // Ids 0 and 2 are in use, so the new event gets 1. It still goes to the front: the list is
    // ordered by the time of adding, not by id.
    Add();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 0}));
    Add();
    EXPECT_EQ(Ids().front(), 3);
    EXPECT_EQ(space->log.front(), "Set -1"); // armed before it gets its id
}

TEST_F(EventsTest, LinksAreResolvedAndClearedAndBadOnesLeaveTheEventOut) {
    TestEvent *target = Add();
    // Set by hand, as if the debug unit had given the target event resource 7. It must be there
    // before the linked event is added, because Add resolves the links.
    target->hwId = 7;
    auto *linked = new TestEvent(space);
    linked->enableId = target->eventid;
    linked->disableId = target->eventid;
    Events().Add(linked);
    // The new event asked for no hardware itself; it comes out of Add as a hardware event that
    // holds the unit number of both links.
    EXPECT_EQ(linked->hardware, 1);
    EXPECT_EQ(linked->enableHwId, 7);
    EXPECT_EQ(linked->disableHwId, 7);

    // Id 42 names no event. Each kind of link is tried alone, so that the error text can be tied
    // to the field that caused it.
    for (bool enable : {true, false}) {
        bool destroyed = false;
        auto *bad = new TestEvent(space);
        bad->onDestroy = [&] { destroyed = true; };
        (enable ? bad->enableId : bad->disableId) = 42;
        // The pattern for adding an event safely: the owner lets go only after Add has returned.
        // When Add raises, release is not reached and the owner destroys the event, which the
        // destroyed flag shows.
        std::string error = Raises([&] {
            std::unique_ptr<TestEvent> owner(bad);
            Events().Add(bad);
            owner.release();
        });
        EXPECT_NE(error.find(enable ? "invalid enable id" : "invalid disable id"), std::string::npos)
            << error;
        EXPECT_TRUE(destroyed);
    }
    // Now the space refuses to arm. The count of 2 below shows that the failed event was not left
    // in the table beside the target and the linked event.
    space->failSet = true;
    Raises([&] {
        std::unique_ptr<TestEvent> owner(new TestEvent(space));
        Events().Add(owner.get());
        owner.release();
    });
    space->failSet = false;
    EXPECT_EQ(Ids().size(), 2u);

    // The table has no event 99, so Modify refuses it and takes no ownership; the test deletes it
    // itself.
    auto *stray = new TestEvent(space);
    stray->eventid = 99;
    EXPECT_NE(Raises([&] { Events().Modify(stray); }).find("invalid event id"), std::string::npos);
    delete stray;

    // Freed ids are given out again. A link left at the old id would later point to an unrelated
    // event, so removal resets it to -1, which means no link.
    Events().Remove(target->eventid);
    EXPECT_EQ(linked->enableId, -1);
    EXPECT_EQ(linked->disableId, -1);
}

TEST_F(EventsTest, HitProcessingRules) {
    // One row is one event at 0x100 with the changes of setUp, and one report. A count above 1
    // uses up the report: the row is matched and asks to resume, but its hits stay 0. The trace
    // row asks neither to resume nor to stop.
    struct Case {
        const char *what;
        std::function<void(TestEvent &)> setUp;
        // 1 is a code report, 2 a data report and 3 a trigger report.
        int kind;
        // The row across 0x80000000 shows why ranges compare as signed numbers: 0xfffffff0 is -16
        // and 0x10 is 16, so address 8 lies inside. Compared unsigned, low would be above high and
        // nothing could match.
        std::uint32_t address;
        // resume and stopped are separate answers. With continueAfter both are true: the stop is
        // marked and told, and the caller is asked to let the target run on.
        bool matched, resume, stopped;
        int hits;
    } cases[] = {
        {"code breakpoint", [](TestEvent &) {}, 1, 0x100, true, false, true, 1},
        {"other address", [](TestEvent &) {}, 1, 0x104, false, false, false, 0},
        {"disabled software event", [](TestEvent &e) { e.enabled = 0; }, 1, 0x100, false, false, false, 0},
        {"disabled hardware event claims no stop", [](TestEvent &e) { e.enabled = 0, e.hardware = 1; }, 1,
         0x100, false, false, false, 0},
        {"disabled unit resource still matches (the unit enables it by a link)",
         [](TestEvent &e) { e.enabled = 0, e.hardware = 1, e.hwId = 5; }, 1, 0x100, true, false, true, 1},
        {"range across 0x80000000 is signed",
         [](TestEvent &e) { e.range = 1, e.low = 0xfffffff0u, e.high = 0x10; }, 1, 0x8, true, false, true, 1},
        {"inverted range outside",
         [](TestEvent &e) { e.range = 1, e.inverted = 1, e.low = 0x100, e.high = 0x200; }, 1, 0x300, true,
         false, true, 1},
        {"inverted range inside",
         [](TestEvent &e) { e.range = 1, e.inverted = 1, e.low = 0x100, e.high = 0x200; }, 1, 0x150, false,
         false, false, 0},
        {"data write in range", [](TestEvent &e) { e.type = kEventWrite, e.high = 0x10f; }, 2, 0x108, true,
         false, true, 1},
        {"code event on a data report", [](TestEvent &) {}, 2, 0x100, false, false, false, 0},
        {"data value equal", [](TestEvent &e) { e.type = kEventValue, e.dataValue = -5; }, 2, 0x100, true,
         false, true, 1},
        {"data value different", [](TestEvent &e) { e.type = kEventValue, e.dataValue = 5; }, 2, 0x100, false,
         false, false, 0},
        {"trigger of its unit", [](TestEvent &e) { e.type = kEventTrigger, e.hwId = 3; }, 3, 0, true, false,
         true, 1},
        {"task qualifier excludes", [](TestEvent &e) { e.wptrLow = 0x6000, e.wptrHigh = 0x7000; }, 1, 0x100,
         true, true, false, 0},
        {"software count not reached", [](TestEvent &e) { e.count = 2; }, 1, 0x100, true, true, false, 0},
        {"a unit resource's hits are counted here too (the unit's count restarts after any stop)",
         [](TestEvent &e) { e.count = 2, e.hardware = 1, e.hwId = 5; }, 1, 0x100, true, true, false, 0},
        {"hardware without a unit counter is counted here", [](TestEvent &e) { e.count = 2, e.hardware = 1; },
         1, 0x100, true, true, false, 0},
        {"trace action does not stop", [](TestEvent &e) { e.action = kActionTraceStart; }, 1, 0x100, true,
         false, false, 0},
        {"hit answers run on", [](TestEvent &e) { e.hitAnswer = 0; }, 1, 0x100, true, true, false, 1},
        {"continue after notifies and runs on", [](TestEvent &e) { e.continueAfter = 1; }, 1, 0x100, true,
         true, true, 1},
    };
    // The report carries an address only, so the value rows depend on this word in the fake
    // memory: -5 matches and 5 does not.
    space->words[0x100] = static_cast<std::uint32_t>(-5);
    for (const Case &c : cases) {
        TestEvent *event = Add();
        c.setUp(*event);
        // The previous row may have stopped the task, which would hide a wrong result in a row
        // that expects no stop.
        task->stopped = false;
        // The 3 is the unit's resource number. It decides the trigger row, whose event holds hwId
        // 3; the code rows with hwId 5 match by address all the same.
        HitResult result = Events().ProcessHit(space, task, c.kind, 3, c.address);
        EXPECT_EQ(result.matched, c.matched) << c.what;
        EXPECT_EQ(result.resume, c.resume) << c.what;
        EXPECT_EQ(task->stopped, c.stopped) << c.what;
        EXPECT_EQ(event->hits, c.hits) << c.what;
        Events().Remove(event->eventid);
    }
}

// Two events at one report: one that stops keeps the target stopped, whatever the other asks (a
// frame's completion and a step out where the frame returns; a count not reached beside a
// breakpoint); only events that all ask to run on resume it.
// A data report that tells its access (its length, and whether it wrote) is taken by the watches of
// its kind whose range overlaps the accessed bytes; one that tells nothing, by those holding its
// address. Reports of one stop are processed in turn as one stop.
TEST_F(EventsTest, ToldAccessesTakeTheWatchesTheyFit) {
    struct Case {
        const char *what;
        std::uint32_t type, low, high;
        // 0 when the report does not tell the length. A length of 4 at 0x100 covers 0x100-0x103,
        // so a watch of 0x101 alone is touched and one that starts at 0x104 is not. Without a
        // length only 0x100 itself counts, and a watch from 0x102 on is missed.
        std::uint32_t length;
        // 1 for a write, 0 for a read, -1 when the report does not tell. With -1 the kind of watch
        // is not held against the report, so the last row matches a read watch.
        int access;
        bool matched;
    } cases[] = {
        {"write on a write watch of the word", kEventWrite, 0x100, 0x103, 4, 1, true},
        {"write on a read watch of the word", kEventRead, 0x100, 0x103, 4, 1, false},
        {"read on a write watch of the word", kEventWrite, 0x100, 0x103, 4, 0, false},
        {"read on an access watch", kEventAccess, 0x100, 0x103, 4, 0, true},
        {"word write on a watch of its upper half", kEventWrite, 0x102, 0x103, 4, 1, true},
        {"word write on a watch of its second byte", kEventWrite, 0x101, 0x101, 4, 1, true},
        {"word write on a watch of the next word", kEventWrite, 0x104, 0x107, 4, 1, false},
        {"untold access on a watch of its upper half", kEventWrite, 0x102, 0x103, 0, -1, false},
        {"untold access on a read watch holding it", kEventRead, 0x100, 0x103, 0, -1, true},
    };
    for (const Case &c : cases) {
        TestEvent *event = Add();
        event->type = c.type;
        event->range = 1;
        event->low = c.low;
        event->high = c.high;
        task->stopped = false;
        StopReport report;
        report.kind = 2;
        report.address = 0x100;
        report.length = c.length;
        report.access = c.access;
        HitResult result = Events().ProcessHits(space, task, std::span<const StopReport>(&report, 1));
        EXPECT_EQ(result.matched, c.matched) << c.what;
        EXPECT_EQ(task->stopped, c.matched) << c.what;
        Events().Remove(event->eventid);
    }
    // A watched write and a breakpoint where execution goes on: both are reported in one stop, the
    // watch first, and a counted watch counts the hit.
    TestEvent *code = Add();
    code->low = 0x200;
    TestEvent *watch = Add();
    watch->type = kEventWrite;
    watch->range = 1;
    watch->low = 0x100;
    watch->high = 0x103;
    // With a count of 2 the first pass only lowers the count to 1 and leaves hits at 0; the second
    // pass is the watch's first real hit.
    watch->count = 2;
    StopReport reports[2];
    reports[0].kind = 2;
    reports[0].address = 0x100;
    reports[0].length = 4;
    reports[0].access = 1;
    reports[1].kind = 1;
    reports[1].address = 0x200;
    HitResult result = Events().ProcessHits(space, task, reports);
    // The counted watch alone would have asked to run on. The breakpoint in the second report
    // decides for the whole stop.
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(code->hits, 1);
    EXPECT_EQ(watch->hits, 0);
    EXPECT_EQ(watch->count, 1);
    result = Events().ProcessHits(space, task, reports);
    EXPECT_EQ(code->hits, 2);
    EXPECT_EQ(watch->hits, 1);
    Events().Remove(code->eventid);
    Events().Remove(watch->eventid);
}

TEST_F(EventsTest, AStopIsNeverUndoneByAnotherEventsWishToRunOn) {
    // The two ways for a matched event to ask for running on: its Hit answers 0, or its count is
    // not used up.
    const std::function<void(TestEvent &)> runsOn[] = {
        [](TestEvent &e) { e.hitAnswer = 0; },
        [](TestEvent &e) { e.count = 3; },
    };
    for (const auto &setUp : runsOn)
        for (bool stopperFirst : {true, false}) {
            // The name stopperFirst refers to the order of adding. Both orders are tried, so that
            // the result cannot hang on which event the walk meets last.
            TestEvent *first = Add();
            TestEvent *second = Add();
            setUp(stopperFirst ? *second : *first);
            task->stopped = false;
            HitResult result = Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
            EXPECT_TRUE(result.matched);
            EXPECT_FALSE(result.resume);
            EXPECT_TRUE(task->stopped);
            Events().Remove(first->eventid);
            Events().Remove(second->eventid);
        }
    TestEvent *first = Add();
    TestEvent *second = Add();
    // The counterpart: with no event left that wants a stop, the answer is to resume.
    first->hitAnswer = second->hitAnswer = 0;
    EXPECT_TRUE(Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100).resume);
}

TEST_F(EventsTest, AStopNotifiesSuspendsAndReleasesAWait) {
    TestEvent *event = Add();
    // A wait is a pair of fields in the table. waitedId starts at -1, and the stop sets satisfied
    // and stores the id of the event that ended the wait, here 0.
    Events().waiting = 1;
    Events().waitedId = -1;
    Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
    // The address is the task's own 0x200, not the 0x100 of the report.
    EXPECT_EQ(frontEnd.notified, "task 0 \"main\" stopped at 0x00000200 by test 0\n");
    EXPECT_EQ(task->stopReason, "breakpoint");
    EXPECT_EQ(Events().satisfied, 1);
    EXPECT_EQ(Events().waitedId, 0);
    // The table outlives this test, so the wait must not stay switched on.
    Events().waiting = 0;

    frontEnd.notified.clear();
    event->continueAfter = 1;
    Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
    EXPECT_EQ(frontEnd.notified, "Notification: task 0 \"main\" hit event at 0x00000200 by test 0\n");

    // Suspend: through the kernel, or a stop with a message where the kernel cannot.
    event->continueAfter = 0;
    event->suspend = 1;
    Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
    EXPECT_TRUE(task->suspended);
    // The last argument makes this kernel task refuse suspension. The processing must then stop
    // the task instead and say so, since a task left running would ignore the user's request.
    auto *stubborn = new FakeKernelTask(0x300, 0x5000, "idle", false);
    DebugTask *other = Tasks().Append(std::make_unique<DebugTask>(space, stubborn));
    frontEnd.written.clear();
    Events().ProcessHit(space, other, 1, kNoHardwareId, 0x100);
    EXPECT_TRUE(other->stopped);
    EXPECT_NE(frontEnd.written.find("Task suspension not supported by runtime system - stopping task\n"),
              std::string::npos);
}

TEST_F(EventsTest, OneShotLinksAndWhenStatements) {
    // Address 0x900 is not the one reported below, so only the link of the other event can enable
    // this one.
    TestEvent *disabled = Add(0x900);
    disabled->enabled = 0;
    TestEvent *shot = Add();
    shot->oneShot = 1;
    shot->enableId = disabled->eventid;
    // Kept apart, because the one-shot event is destroyed during ProcessHit and its fields cannot
    // be read afterwards.
    int shotId = shot->eventid;
    // A `when` statement takes the event: no notification.
    frontEnd.Ok("when (" + std::to_string(shotId) + ") { seen = 1 }");
    Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(Events().Find(shotId), nullptr); // purged when the walk ended
    // Both the field and the space's log are checked: an event marked enabled but not enabled on
    // the target would not be hit.
    EXPECT_EQ(disabled->enabled, 1);
    EXPECT_NE(std::find(space->log.begin(), space->log.end(), "Enable " + std::to_string(disabled->eventid)),
              space->log.end());
}

TEST_F(EventsTest, DeletionsDuringWalksPurgesAndPlainRemoves) {
    // An event removed by its own hit is only marked, processed once, and purged by EndWalk.
    TestEvent *self = Add();
    // The callback and the check after the walk need the id at a time when the event may no longer
    // be read.
    int selfId = self->eventid;
    // Remove answers 1 even in the middle of a walk, although the event is destroyed only when the
    // walk ends.
    self->onHit = [&](DebugTask *) { EXPECT_EQ(Events().Remove(selfId), 1); };
    TestEvent *second = Add();
    second->low = 0x100;
    Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100);
    EXPECT_EQ(Events().Find(selfId), nullptr);
    EXPECT_EQ(second->hits, 1);

    // A destructor that removes another event: safe in a plain remove, a purge and a walk.
    for (int way = 0; way < 3; ++way) {
        int destroyed = 0;
        TestEvent *owner = Add();
        TestEvent *companion = Add(0x104);
        int companionId = companion->eventid;
        companion->onDestroy = [&] { ++destroyed; };
        // The id is copied, because the companion may be gone when this runs. The counter can be
        // captured by reference, since both events die within this turn of the loop.
        owner->onDestroy = [&, companionId] {
            ++destroyed;
            Events().Remove(companionId);
        };
        if (way == 0) {
            Events().Remove(owner->eventid);
        } else if (way == 1) {
            // Here both events are due to go anyway, and the owner's destructor asks for the
            // companion once more.
            Events().RemoveSpaceEvents(space);
        } else {
            // The owner is marked by its own hit and purged after the walk, so its destructor
            // removes the companion during the purge.
            int ownerId = owner->eventid;
            owner->onHit = [ownerId](DebugTask *) { Events().Remove(ownerId); };
            Events().ProcessHit(space, task, 1, kNoHardwareId, owner->low);
        }
        // Exactly 2: a smaller number means that an event was left alive, a larger one that an
        // event was destroyed twice.
        EXPECT_EQ(destroyed, 2) << way;
        EXPECT_EQ(Events().Find(companionId), nullptr) << way;
    }
}

TEST_F(EventsTest, AnErrorInsideTheWalkEndsItAndTravelsOn) {
    TestEvent *event = Add();
    event->onHit = [](DebugTask *) { DebugError(20, "boom"); };
    EXPECT_NE(GuardedRegion([&] { Events().ProcessHit(space, task, 1, kNoHardwareId, 0x100); }), 0);
    // If the walk stayed open after the error, later removals would only mark their events and not
    // destroy them.
    EXPECT_FALSE(Events().Walking());
}

TEST_F(EventsTest, ExecuteWhenRestoresTheContextAndReportsFailures) {
    frontEnd.Ok("when (77) { x = nosuch + 1 }");
    frontEnd.inCommand = 0;
    frontEnd.written.clear();
    // The answer 1 says that a statement was found for the id, not that it worked: this one fails
    // on an unknown name, and the failure is printed instead of raised. Id 78 has no statement and
    // answers 0.
    EXPECT_EQ(ExecuteWhen(77, task), 1);
    EXPECT_EQ(frontEnd.inCommand, 0);
    EXPECT_EQ(frontEnd.written.rfind("executing when 77-", 0), 0u) << "[" << frontEnd.written << "]";
    EXPECT_EQ(ExecuteWhen(78, task), 0);
    // The context was pushed and popped: the top record is the one the test made.
    int id = -1;
    // The fixture set a space but no task, so a task found here would be one that ExecuteWhen had
    // left behind.
    EXPECT_EQ(frontEnd.spaceTable->context->GetSpace(&id), 1);
    EXPECT_EQ(frontEnd.spaceTable->context->GetTask(&id), 0);
    // The statement is held by the command language and not by the fixture, so it has to be
    // removed here.
    clremovewhens(-1);
}

TEST_F(EventsTest, EventsCommandSelectionsAndActions) {
    TestEvent *a = Add(0x100);
    TestEvent *b = Add(0x200);
    // Only this event is tied to task 0, which is why `-t 0` below selects it alone.
    b->task = task;
    EXPECT_EQ(frontEnd.Ok("events"), "test event 1\ntest event 0\n");
    EXPECT_EQ(frontEnd.Ok("events 0"), "test event 0 (verbose)\n");
    // An event id that does not exist selects nothing and is no error, unlike the unknown task
    // further down.
    EXPECT_EQ(frontEnd.Ok("events 5"), "");
    EXPECT_EQ(frontEnd.Ok("events -address 0x200"), "test event 1\n");
    EXPECT_EQ(frontEnd.Ok("events -t 0"), "test event 1\n");
    a->statement = ParseStatement("<a.c 3>");
    EXPECT_EQ(frontEnd.Ok("events -s \"<a.c 3>\""), "test event 0\n");
    EXPECT_EQ(frontEnd.Ok("events -s \"<a.c 4>\""), "");
    EXPECT_EQ(frontEnd.Ok("events -space " + std::to_string(space->spaceid)), "test event 1\ntest event 0\n");
    // Without a selection -remove deletes nothing, so a bare command cannot empty the table by
    // mistake; -all has to be given.
    frontEnd.Ok("events -remove");
    EXPECT_EQ(Ids().size(), 2u);
    frontEnd.Ok("events 0 -d");
    EXPECT_EQ(a->enabled, 0);
    frontEnd.Ok("events -a -e");
    EXPECT_EQ(a->enabled, 1);
    EXPECT_NE(frontEnd.Fails("events -t 9").find("unknown task"), std::string::npos);
    frontEnd.Ok("events -address 0x100 -remove");
    EXPECT_EQ(Ids(), std::vector<int>{1});
    frontEnd.Ok("events -all -remove");
    EXPECT_TRUE(Ids().empty());
}

TEST_F(EventsTest, PseudoEventVariables) {
    DefinePseudoEventVariables();
    // The numbers lie at the top of the int range, far away from the lowest-free ids that real
    // events get.
    EXPECT_EQ(frontEnd.Ok("write (exit) (disconnected) (userbreak)"), "2147483647 2147483638 2147483639\n");
}

TEST_F(EventsTest, ProgramHooksUpdateWriteAndRemoveEvents) {
    // Any pointer names a program here: the hooks only compare it.
    auto *program = reinterpret_cast<DebugProgram *>(space);
    TestEvent *bound = Add();
    bound->program = program;
    // Makes the update fail. Such an event is kept, but disabled and reported by its id; the loose
    // event belongs to no program and is not touched.
    bound->updateAnswer = 0;
    TestEvent *loose = Add();
    EXPECT_EQ(programHooks.updateProgramEvents(program), std::vector<int>{bound->eventid});
    EXPECT_EQ(bound->enabled, 0);
    EXPECT_EQ(loose->enabled, 1);

    char *text = nullptr;
    std::size_t size = 0;
    // The text and its size are valid only after fclose, and the buffer is then the caller's to
    // free.
    std::FILE *file = open_memstream(&text, &size);
    spaceHooks.writeSessionEvents(file, false);
    std::fclose(file);
    // Lines come in the order of the ids, the reverse of the newest-first order of the list.
    EXPECT_EQ(std::string(text, size), "event_0 = test\nevent_1 = test\n");
    std::free(text);

    programHooks.removeProgramEvents(program);
    EXPECT_EQ(Ids(), std::vector<int>{loose->eventid});
}

TEST_F(EventsTest, RestartKeepsUserBreakpointsAndRemovesTheRest) {
    TestEvent *kept = Add();
    kept->userBreakpoint = 1;
    TestEvent *stale = Add();
    stale->userBreakpoint = 1;
    stale->updateAnswer = 0;
    Add(); // a step event, say: it goes
    // Of the two user breakpoints, only the one whose update fails is reported. It is disabled but
    // stays in the table, so the user does not lose it; the third event is no user breakpoint and
    // goes.
    EXPECT_EQ(programHooks.updateSpaceEvents(space), std::vector<int>{stale->eventid});
    programHooks.purgeEvents();
    EXPECT_EQ(Ids(), (std::vector<int>{stale->eventid, kept->eventid}));
    EXPECT_EQ(stale->enabled, 0);
}
