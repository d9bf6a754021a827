// The tab control: clicks, Left and Right, Ctrl+Page Down and Up from a page, and refused changes.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Drives a four-tab control with clicks and keys and checks the current tab together with the
// notices its owner receives. SetUp builds the frame, the control and an edit field on its page,
// then pumps and clears the log, so a test starts with nothing logged. A change by the user sends
// a "changing" notice, which the owner may refuse, and then a "changed" one. Tests steer the
// owner's answer through the react hook.
class Tabs : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        top = MakeTop(RectXYWH(0, 0, 300, 200));
        tabs = MakeChild(top, WindowClass::kTabControl, 5, RectXYWH(10, 10, 280, 180), kStyleTabStop);
        for (const char *t : {"One", "Two", "Three", "Four"})
            TabInsert(tabs, -1, t);
        Rect page = TabPageRect(tabs);
        // The edit is a child of the tab control, placed inside its page area, so that Ctrl+Page
        // Up and Down can be pressed with the focus on a page and still change the tab.
        edit = MakeChild(tabs, WindowClass::kEdit, 6, RectXYWH(page.left + 5, page.top + 5, 100, 20), kStyleTabStop);
        driver->Pump();
        log.clear();
    }
    Handle top = 0, tabs = 0, edit = 0;
};

TEST_F(Tabs, ClicksKeysAndCtrlPageKeysChangeTheTabWithBothNotices) {
    struct Case {
        const char *name;
        std::function<void(Driver &, Handle, Handle)> act;
        int current;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"click", [](Driver &d, Handle t, Handle) { d.ClickAt(t, d.TabPoint(t, 2)); }, 2,
         {"tab changing 2 0 cause 1", "tab changed 2 0 cause 1"}},
        {"right", [](Driver &d, Handle t, Handle) { SetFocus(t); d.Key(kKeyRight); }, 1,
         {"tab changing 1 0 cause 2", "tab changed 1 0 cause 2"}},
        {"left at the first", [](Driver &d, Handle t, Handle) { SetFocus(t); d.Key(kKeyLeft); }, 0, {}},
        {"ctrl page down from a page", [](Driver &d, Handle, Handle e) { SetFocus(e); d.Key(kKeyPageDown, kModControl); },
         1, {"tab changing 1 0 cause 2", "tab changed 1 0 cause 2"}},
        {"ctrl page up wraps", [](Driver &d, Handle, Handle e) { SetFocus(e); d.Key(kKeyPageUp, kModControl); }, 3,
         {"tab changing 3 0 cause 2", "tab changed 3 0 cause 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one control, so each starts again from tab 0, and the log is cleared after
        // that reset.
        TabSetCurrent(tabs, 0);
        log.clear();
        c.act(*driver, tabs, edit);
        EXPECT_EQ(TabCurrent(tabs), c.current);
        std::vector<std::string> notices;
        // Only lines that start with "tab" are compared, so other entries caused by the focus or
        // the mouse do not matter.
        for (const std::string &line : TakeLog())
            if (line.starts_with("tab"))
                notices.push_back(line);
        EXPECT_EQ(notices, c.notices);
    }
}

TEST_F(Tabs, ARefusedChangeKeepsTheTab) {
    react = [](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        // A nonzero answer refuses the change. The type is tested before n is read, because l
        // holds a NotifyData pointer only for a notice. Here other is the tab being left, so
        // leaving tab 1 is refused and leaving tab 0 is not.
        return type == kMsgNotify && n->code == kNotifyTabChanging && n->other == 1;
    };
    TabSetCurrent(tabs, 1);
    driver->ClickAt(tabs, driver->TabPoint(tabs, 3));
    EXPECT_EQ(TabCurrent(tabs), 1);
    // There is no "changed" line after a refusal, and none from the TabSetCurrent call above
    // either.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"tab changing 3 1 cause 1"}));
    TabSetCurrent(tabs, 0);
    driver->ClickAt(tabs, driver->TabPoint(tabs, 3));
    EXPECT_EQ(TabCurrent(tabs), 3);
}

TEST_F(Tabs, TabsAreTheirTextPlusTwelveWideAndTheCurrentOneIsScrolledIntoView) {
    // Label font: 6 pixels a character.
    EXPECT_EQ(TabItemRect(tabs, 0).Width(), 3 * 6 + 12);
    EXPECT_EQ(TabItemRect(tabs, 2).Width(), 5 * 6 + 12);
    // The four tabs need 30 + 30 + 42 + 36 = 138 pixels, more than the 120 given here, so they
    // cannot all show at once.
    MoveWindow(tabs, -1, -1, 120, -1);
    TabSetCurrent(tabs, 3);
    EXPECT_FALSE(TabItemRect(tabs, 3).Empty());
    EXPECT_TRUE(TabItemRect(tabs, 0).Empty()) << "scrolled out to show the current tab";
    EXPECT_NE(DumpWindow(top).find("tabs 'One' 'Two' 'Three' 'Four' current 3"), std::string::npos);
    // The left arrow at the right end scrolls back.
    Rect client = GetClientRect(tabs);
    // Taken before the clicks, since a tab that is scrolled out has an empty rectangle and tab 3
    // may become one.
    Rect row = TabItemRect(tabs, 3);
    driver->ClickAt(tabs, {client.right - 2 - 16 - 8, row.bottom - 10});
    driver->ClickAt(tabs, {client.right - 2 - 16 - 8, row.bottom - 10});
    driver->ClickAt(tabs, {client.right - 2 - 16 - 8, row.bottom - 10});
    EXPECT_FALSE(TabItemRect(tabs, 0).Empty());
    EXPECT_EQ(TabCurrent(tabs), 3) << "scrolling does not change the tab";
}

TEST_F(Tabs, AnOwnerThatDestroysTheControlWhileToldOfAChangeIsSafe) {
    react = [&](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (type == kMsgNotify && n->code == kNotifyTabChanging)
            DestroyWindow(tabs);
        // Zero lets the change go ahead, so the control returns from its own notice with its
        // window already destroyed and has to stop there.
        return 0;
    };
    driver->ClickAt(tabs, driver->TabPoint(tabs, 1));
    EXPECT_FALSE(IsWindow(tabs));
}

} // namespace
} // namespace wsys::testing
