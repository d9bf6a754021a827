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
        {"count", 0, [](TestEvent &e) { e.count = 300; },
         "cannot add breakpoint: count exceeds register limit"},
        {"range and count", 0,
         [](TestEvent &e) {
             e.range = 1;
             e.high = 0x80000200;
             e.count = 3;
         },
         "cannot add breakpoint: cannot implement range and count"},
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
    // A resource the unit no longer has: its refusal is that request's error (code 7).
    manager->RemoveCompare(event.hwId);
    EXPECT_EQ(kernel->Disable(&event), 0);
    EXPECT_STREQ(kernel->ErrorText(), "cannot disable event: no such event or resource shared");
    EXPECT_EQ(kernel->ErrorCode(), 7);
}

} // namespace
