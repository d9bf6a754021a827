#include "debugger/exec/events.h"
#include "debugger/target/dcu/dcumanager.h"
#include "debugger/target/tests/tapkernel_fixture.h"

namespace {

class TestEvent : public DebugEvent {
  public:
    int Hit(DebugTask *) override { return 1; }
    int MatchesStatement(const ScopePath &) override { return 0; }
    void Describe(int) override {}
    int FormatName(char *, int) override { return 0; }
};

TEST_F(TapKernelTest, SetReportsTheUnitsRefusals) {
    struct Case {
        const char *name;
        int before; // single-address breakpoints set first
        void (*shape)(TestEvent &);
        const char *text;
    } cases[] = {
        {"fifth", 4, [](TestEvent &) {}, "cannot add breakpoint: resource in use or not available"},
        {"trace before buffer", 0, [](TestEvent &e) { e.action = kActionTraceStart; },
         "cannot add breakpoint: trace buffer not set up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AttachManager();
        handlers.reports.clear();
        std::vector<std::unique_ptr<TestEvent>> events;
        for (int i = 0; i < c.before; ++i) {
            events.push_back(std::make_unique<TestEvent>());
            events.back()->low = 0x80000100 + 16 * static_cast<std::uint32_t>(i);
            ASSERT_EQ(kernel->Set(events.back().get()), 1) << kernel->ErrorText();
            EXPECT_GE(events.back()->hwId, 0);
        }
        TestEvent event;
        event.low = 0x80000400;
        event.repeatableOn = event.repeatableOff = 1;
        c.shape(event);
        EXPECT_EQ(kernel->Set(&event), 0);
        EXPECT_EQ(kernel->ErrorCode(), 7);
        EXPECT_STREQ(kernel->ErrorText(), c.text);
        EXPECT_EQ(event.repeatableOn, 0);
        EXPECT_EQ(event.repeatableOff, 0);
        for (auto &e : events)
            EXPECT_EQ(kernel->Remove(e.get()), 1);
    }
}

TEST_F(TapKernelTest, EnableAndDisableOfUnknownEvents) {
    AttachManager();
    TestEvent event;
    event.low = 0x80000100;
    ASSERT_EQ(kernel->Set(&event), 1);
    EXPECT_EQ(kernel->Disable(&event), 1);
    EXPECT_EQ(event.enabled, 0);
    EXPECT_EQ(kernel->Enable(&event), 1);
    EXPECT_EQ(event.enabled, 1);
    // An event the kernel never set asks the unit for nothing when disabled or removed, and is set
    // when enabled; a resource number it names is not its own and is never given back.
    TestEvent unknown;
    unknown.low = 0x80000200;
    unknown.hwId = event.hwId;
    EXPECT_EQ(kernel->Disable(&unknown), 1);
    EXPECT_EQ(kernel->Remove(&unknown), 1);
    EXPECT_EQ(manager->DisableCompare(event.hwId), 1) << "the other event's resource was given back";
    EXPECT_EQ(kernel->Enable(&unknown), 1);
    EXPECT_EQ(unknown.enabled, 1);
    EXPECT_NE(unknown.hwId, event.hwId);
    // Removed twice: the second removal gives back nothing.
    EXPECT_EQ(kernel->Remove(&unknown), 1);
    EXPECT_EQ(unknown.hwId, kNoHardwareId);
    EXPECT_EQ(kernel->Remove(&unknown), 1);
    // A resource that another event's link enables stays with its event when disabled; the unit's
    // refusal to disable one it no longer has is that request's error (code 7).
    auto *linking = new TestEvent; // the table owns it
    linking->low = 0x80000300;
    linking->enableHwId = event.hwId;
    Events().Add(linking);
    manager->RemoveCompare(event.hwId);
    EXPECT_EQ(kernel->Disable(&event), 0);
    EXPECT_STREQ(kernel->ErrorText(), "cannot disable event: no such event or resource shared");
    EXPECT_EQ(kernel->ErrorCode(), 7);
    Events().Remove(linking->eventid);
}

// A disabled event gives its unit resource back: the unit's one watchpoint, held by a disabled
// watch, is free for a new watch; enabling the first then finds it taken. A count is the
// debugger's to keep: the unit is given 1, so that counts above its limit and counted ranges set.
// A refused enable leaves the event disabled.
TEST_F(TapKernelTest, DisabledEventsGiveTheirResourceBack) {
    AttachManager();
    TestEvent first, second;
    for (TestEvent *watch : {&first, &second}) {
        watch->type = kEventWrite;
        watch->range = 1;
        watch->low = watch == &first ? 0x80001000u : 0x80001010u;
        watch->high = watch->low + 3;
    }
    ASSERT_EQ(kernel->Set(&first), 1) << kernel->ErrorText();
    EXPECT_EQ(kernel->Disable(&first), 1);
    EXPECT_EQ(first.hwId, kNoHardwareId);
    ASSERT_EQ(kernel->Set(&second), 1) << kernel->ErrorText();
    EXPECT_EQ(kernel->Enable(&first), 0);
    EXPECT_STREQ(kernel->ErrorText(), "cannot add breakpoint: resource in use or not available");
    EXPECT_EQ(first.enabled, 0) << "refused, yet listed as enabled";
    EXPECT_EQ(kernel->Remove(&second), 1);
    EXPECT_EQ(kernel->Enable(&first), 1) << kernel->ErrorText();
    EXPECT_EQ(first.enabled, 1);
    EXPECT_EQ(kernel->Remove(&first), 1);
    TestEvent counted, countedRange;
    counted.low = 0x80000100;
    counted.count = 300;
    countedRange.low = 0x80000200;
    countedRange.high = 0x80000210;
    countedRange.range = 1;
    countedRange.count = 3;
    EXPECT_EQ(kernel->Set(&counted), 1) << kernel->ErrorText();
    EXPECT_EQ(kernel->Set(&countedRange), 1) << kernel->ErrorText();
    EXPECT_EQ(kernel->Remove(&counted), 1);
    EXPECT_EQ(kernel->Remove(&countedRange), 1);
}

} // namespace
