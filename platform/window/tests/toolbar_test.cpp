// The tool bar and its tips: clicks, disabled buttons, hot notices, tips on the clock, an embedded
// combo box; and tool tips whose tool window goes while they show.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Runs a tool bar and its tips through the driver and checks commands, hot notices and tip text.
// SetUp builds a bar with three buttons and a separator, disables the last button, then pumps and
// clears the log. Tests address items by position but read ids in the log: position 2 is the
// separator and position 3 is button 103. Tip delays pass only when a test advances the clock.
class ToolBar : public Headless {
  public:
    void SetUp() override {
        Headless::SetUp();
        top = MakeTop(RectXYWH(0, 0, 400, 300));
        Image strip;
        strip.name = "tools";
        strip.width = 48;
        // A strip of 48 by 16 cut at 16 pixels gives three images, numbered 0 to 2 for the three
        // buttons.
        strip.height = 16;
        strip.pixels.assign(48 * 16, Rgb(0, 0, 128));
        images = ImageListCreate(strip, 16, Rgb(255, 0, 255));
        // The rectangle is left empty because the bar places itself along the top of its parent.
        bar = MakeChild(top, WindowClass::kToolBar, 60, {});
        ToolBarSetImageList(bar, images);
        ToolBarAddButton(bar, 101, 0);
        ToolBarAddButton(bar, 102, 1);
        ToolBarAddSeparator(bar, 120, 200);
        ToolBarAddButton(bar, 103, 2);
        // The text has two parts split at the newline: the first is the prompt that ToolBarPrompt
        // returns, the second is what the tip shows.
        ToolBarSetText(bar, 101, "Opens a file\nOpen");
        ToolBarSetText(bar, 102, "Saves the file\nSave");
        ToolBarEnable(bar, 103, false);
        driver->Pump();
        log.clear();
    }
    // Returns the text of the first visible tool tip among the top-level windows, or "none", so
    // that a hidden tip counts as no tip.
    std::string Tip() {
        for (Handle t : GetTopLevelWindows())
            if (GetClass(t) == WindowClass::kToolTip && IsVisible(t))
                return GetText(t);
        return "none";
    }
    void TearDown() override {
        ImageListDestroy(images);
        Headless::TearDown();
    }

    Handle top = 0, bar = 0;
    ImageList images = 0;
};

TEST_F(ToolBar, ItDocksAtTheTopAndClicksPostTheCommandOfAnEnabledButtonOnly) {
    EXPECT_EQ(GetWindowRect(bar), RectXYWH(0, 0, 400, ToolBarHeight(bar)));
    EXPECT_EQ(ToolBarItemRect(bar, 0).Width(), 16 + 7);
    // Only the frame is resized; the bar has to follow its width by itself.
    MoveWindow(top, -1, -1, 500, -1);
    EXPECT_EQ(GetWindowRect(bar).Width(), 500) << "across its parent's width";
    driver->ClickAt(bar, driver->ToolBarPoint(bar, 1));
    driver->ClickAt(bar, driver->ToolBarPoint(bar, 3)); // disabled
    driver->PressAt(bar, driver->ToolBarPoint(bar, 0));
    // A press on 101 released over 102 must post neither command, so the 102 in the log can only
    // be from the first click.
    driver->ReleaseAt(bar, driver->ToolBarPoint(bar, 1)); // pressed on one, released on another
    std::vector<std::string> commands;
    // The pointer's moves log hot notices too, so only the command lines are kept.
    for (const std::string &line : TakeLog())
        if (line.starts_with("command"))
            commands.push_back(line);
    EXPECT_EQ(commands, (std::vector<std::string>{"command 102"}));
    ToolBarCheck(bar, 102, true);
    EXPECT_NE(DumpWindow(top).find("buttons 101 102 checked |120 103 grey"), std::string::npos) << DumpWindow(top);
}

TEST_F(ToolBar, TheHotButtonIsToldInOrderAsThePointerCrossesAndLeaves) {
    Handle other = MakeChild(top, WindowClass::kPlain, 61, RectXYWH(0, 100, 100, 100));
    driver->MoveTo(bar, driver->ToolBarPoint(bar, 0));
    driver->MoveTo(bar, driver->ToolBarPoint(bar, 1));
    driver->MoveTo(bar, driver->ToolBarPoint(bar, 3)); // a disabled button is hot too
    driver->MoveTo(bar, driver->ToolBarPoint(bar, 2)); // over the separator: no button
    driver->MoveTo(bar, driver->ToolBarPoint(bar, 1));
    driver->MoveTo(other, {10, 10});
    // Each of the six moves gives one notice with the id that is now hot, and 0 stands for no
    // button, both over the separator and after leaving the bar.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"hot 101 0 cause 1", "hot 102 0 cause 1", "hot 103 0 cause 1",
                                                   "hot 0 0 cause 1", "hot 102 0 cause 1", "hot 0 0 cause 1"}));
    EXPECT_EQ(ToolBarPrompt(bar, 101), "Opens a file");
}

TEST_F(ToolBar, ATipShowsAfterTheDelayAndGoesOnAMoveOrAPress) {
    driver->Hover(bar, driver->ToolBarPoint(bar, 0));
    // The delay is 500: nothing shows at 499 and the tip appears on the next millisecond.
    driver->AdvanceClock(499);
    EXPECT_EQ(Tip(), "none");
    driver->AdvanceClock(1);
    EXPECT_EQ(Tip(), "Open");
    driver->Hover(bar, driver->ToolBarPoint(bar, 1));
    EXPECT_EQ(Tip(), "Save") << "the next tool's tip at once";
    driver->Hover(bar, driver->ToolBarPoint(bar, 2));
    EXPECT_EQ(Tip(), "none") << "gone off the tools";
    // The tip had gone over the separator, so the test lets the full delay pass again; only a move
    // from tool to tool with a tip showing switches at once.
    driver->Hover(bar, driver->ToolBarPoint(bar, 0));
    driver->AdvanceClock(500);
    EXPECT_EQ(Tip(), "Open");
    driver->PressAt(bar, driver->ToolBarPoint(bar, 0));
    EXPECT_EQ(Tip(), "none") << "gone on a press";
    driver->ReleaseAt(bar, driver->ToolBarPoint(bar, 0));
    // Twice the delay passes with the pointer still on the same button, so a tip that was merely
    // restarted by the release would show here.
    driver->AdvanceClock(1000);
    EXPECT_EQ(Tip(), "none") << "not again until the pointer leaves the tool";
    driver->Hover(bar, driver->ToolBarPoint(bar, 1));
    driver->AdvanceClock(500);
    EXPECT_EQ(Tip(), "Save");
    driver->AdvanceClock(5000);
    EXPECT_EQ(Tip(), "none") << "gone after the hide delay";
}

TEST_F(ToolBar, AComboOverASeparatorTakesTypedText) {
    // Position 2 is the separator, whose rectangle serves as the space for the combo box.
    Rect slot = ToolBarItemRect(bar, 2);
    Handle combo = MakeChild(bar, WindowClass::kComboBox, 62, slot, kStyleTabStop);
    // The click on the combo's inner edit gives it the keyboard before anything is typed; the text
    // is then read back through the combo itself.
    driver->Click(ComboEdit(combo));
    driver->Type("needle");
    EXPECT_EQ(GetText(combo), "needle");
}

TEST_F(ToolBar, ATipWhoseToolWindowGoesWhileItShowsIsDropped) {
    Handle tool = MakeChild(top, WindowClass::kPlain, 63, RectXYWH(100, 100, 50, 50));
    Handle tip = ToolTipCreate(top);
    // The tool is added without a text of its own; the tip asks for one when it is about to show,
    // and the hook above answers "asked".
    ToolTipAddTool(tip, tool, {}, 1, kToolTipTextOnDemand);
    react = [](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (type == kMsgNotify && n->code == kNotifyGetTipText)
            n->text = "asked";
        return 0;
    };
    SetProcedure(tool, Logging);
    driver->Hover(tool, {10, 10});
    driver->AdvanceClock(500);
    EXPECT_EQ(ToolTipShownText(tip), "asked");
    // The tool goes while its tip is on screen, so the tip must both hide and forget its text.
    DestroyWindow(tool);
    EXPECT_EQ(ToolTipShownText(tip), "");
    EXPECT_FALSE(IsVisible(tip));
    driver->AdvanceClock(10000);
    // The point 120, 120 lies inside the 50-pixel square at 100, 100 where the tool was, and the
    // wait exceeds the delay, so a tool still registered would show its tip.
    driver->Hover(top, {120, 120});
    driver->AdvanceClock(1000);
    EXPECT_EQ(ToolTipShownText(tip), "");
}

} // namespace
} // namespace wsys::testing
