// The find dialog, the owner-drawn push button, and scroll bars on a plain window.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Stands in for the owner of a find dialog: react receives the messages, and told keeps one
// readable line for each find message, so a test can compare the whole conversation in order.
class Find : public Headless {
  public:
    void SetUp() override {
        Headless::SetUp();
        owner = MakeTop(RectXYWH(0, 0, 500, 400));
        react = [this](Handle, MessageType type, Word, Word l) -> Word {
            if (type == FindMessage()) {
                // The request arrives as a pointer in l. Its text and flags are copied into a
                // string here, so told holds nothing that points back into it.
                auto *r = reinterpret_cast<FindRequest *>(l);
                // The words come in a fixed order: reason, text, direction, then whole and case if
                // set. Searching upwards for whole words "abc" gives "find next abc up whole".
                std::string line = (r->reason == FindReason::kClosing ? "closing " : "find next ") + r->text +
                                   ((r->flags & kFindDown) ? " down" : " up");
                if (r->flags & kFindWholeWord)
                    line += " whole";
                if (r->flags & kFindMatchCase)
                    line += " case";
                told.push_back(line);
            }
            return 0;
        };
    }
    std::vector<std::string> told;
    Handle owner = 0;
};

// Control ids inside the dialog, by which FindControl reaches them.
constexpr int kText = 1152, kWhole = 1040, kCase = 1041, kUp = 1056, kDirection = 1072;

TEST_F(Find, EnterIsFindNextWithTheTextAndFlagsAndEscapeCloses) {
    FindRequest request;
    request.owner = owner;
    request.text = "abc";
    Handle dialog = CreateFindDialog(request);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(GetText(dialog), "Find");
    EXPECT_EQ(FindDialogOf(owner), dialog);
    EXPECT_EQ(CreateFindDialog(request), dialog) << "one per owner";
    driver->Pump();
    driver->Key(kKeyEnter);
    driver->Click(driver->FindControl(dialog, kWhole));
    driver->Click(driver->FindControl(dialog, kUp));
    // Ticking the options moved the focus away. This click brings it back to the text field, so
    // the second Enter is pressed from where the first one was.
    driver->Click(driver->FindControl(dialog, kText));
    driver->Key(kKeyEnter);
    driver->Key(kKeyEscape);
    // The closing message still carries the text and the options as last set, not those of the
    // original request.
    EXPECT_EQ(told, (std::vector<std::string>{"find next abc down", "find next abc up whole", "closing abc up whole"}));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(FindDialogOf(owner), 0u);
}

TEST_F(Find, HiddenControlsStayHiddenAndAnEmptyFieldGreysFindNext) {
    FindRequest request;
    request.owner = owner;
    request.hide = kFindHideDirection | kFindHideMatchCase;
    // Match case is set although its control is hidden: the flag must survive unseen, which is why
    // both lines at the end of the test say "case".
    request.flags = kFindDown | kFindMatchCase;
    Handle dialog = CreateFindDialog(request);
    driver->Pump();
    for (int id : {kUp, kDirection, kCase})
        EXPECT_FALSE(IsVisible(driver->FindControl(dialog, id))) << id;
    Handle findNext = driver->FindControl(dialog, kIdOk);
    EXPECT_FALSE(IsEnabled(findNext));
    driver->Key(kKeyEnter);
    EXPECT_TRUE(told.empty()) << "nothing to find";
    driver->Type("x");
    EXPECT_TRUE(IsEnabled(findNext));
    driver->Key(kKeyBackspace);
    EXPECT_FALSE(IsEnabled(findNext));
    driver->Type("y\n");
    driver->RequestClose(dialog);
    EXPECT_EQ(told, (std::vector<std::string>{"find next y down case", "closing y down case"}));
}

TEST_F(Find, AnOwnerDrawnButtonIsDrawnByItsParentAndClicksAsAnyButton) {
    Handle button = MakeChild(owner, WindowClass::kPushButton, 70, RectXYWH(10, 10, 20, 20), kStyleOwnerDraw);
    std::vector<std::string> drawn;
    // Replaces the handler from SetUp, so told stays empty in this test. For a draw message w is
    // the button's id and l points to the DrawItem.
    react = [&](Handle, MessageType type, Word w, Word l) -> Word {
        if (type == kMsgDrawItem) {
            auto *item = reinterpret_cast<DrawItem *>(l);
            drawn.push_back(std::to_string(w) + (item->pressed ? " pressed" : " up") + (item->greyed ? " grey" : ""));
            item->canvas->FillRect(item->rect, Rgb(1, 2, 3));
            return 1;
        }
        return 0;
    };
    // The button is held down, not clicked, so that its pressed look can be checked before the
    // release draws it up again.
    driver->PressAt(button, {5, 5});
    EXPECT_EQ(drawn.back(), "70 pressed");
    EXPECT_EQ(DrawnWith(owner, "#010203"), (std::vector<std::string>{"fill 10,10,20x20 #010203"}))
        << "the layer draws nothing of the button";
    driver->ReleaseAt(button, {5, 5});
    EXPECT_EQ(drawn.back(), "70 up");
    std::vector<std::string> lines = TakeLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "command 70"), lines.end());
}

TEST_F(Find, APlainWindowScrollsWithItsOwnBarsInFullWords) {
    Handle view = MakeChild(owner, WindowClass::kPlain, 71, RectXYWH(0, 0, 200, 150),
                            kStyleVScroll | kStyleHScroll | kStyleScrollAlways);
    // Each bar takes 16 pixels, 200 - 16 by 150 - 16, even before a range is set.
    EXPECT_EQ(GetClientRect(view), RectXYWH(0, 0, 184, 134));
    std::vector<std::string> codes;
    // The bar only reports what was done to it; the window works out the new position and stores
    // it with ScrollSetInfo. Codes not handled below put the old position back.
    SetProcedure(view, [](Handle h, MessageType type, Word w, Word l) -> Word {
        if (type == kMsgVScroll) {
            log.push_back("v " + std::to_string(LowUnsigned(w)) + " " + std::to_string(l));
            int position = ScrollPosition(h, true);
            if (LowUnsigned(w) == kScrollLineDown)
                position += 1;
            // The position is read from l at full width, since the low half of w already holds the
            // code and 16 bits could not carry a range of 1000000.
            if (LowUnsigned(w) == kScrollThumbPosition)
                position = static_cast<int>(l);
            ScrollSetInfo(h, true, 1000000, 100, position);
            return 0;
        }
        return DefaultProcedure(h, type, w, l);
    });
    ScrollSetInfo(view, true, 1000000, 100, 0);
    ScrollSetInfo(view, false, 50, 184, 0); // the page holds all: disabled
    driver->Pump();
    // Drops what the set-up logged, so the loop at the end judges only the clicks, the wheel and
    // the drag.
    log.clear();
    // The bar spans x 184 to 200 and y 0 to 134, so its lower arrow starts at 118 and y = 120
    // falls just inside it.
    driver->ClickAt(view, {192, 140 - 16 - 4}); // the vertical bar's lower arrow
    EXPECT_EQ(ScrollPosition(view, true), 1);
    driver->Wheel(view, {50, 50}, -120);
    EXPECT_EQ(ScrollPosition(view, true), 4) << "three lines a notch";
    // At position 4 of 1000000 the thumb still sits against the upper arrow, so y = 18 grabs it.
    // Letting go at 117, just above the lower arrow, lands near the end of the range.
    driver->Drag(view, {192, 16 + 2}, {192, 133 - 16});
    EXPECT_GT(ScrollPosition(view, true), 65535) << "positions past 16 bits";
    driver->ClickAt(view, {100, 142}); // the disabled horizontal bar
    EXPECT_EQ(ScrollPosition(view, false), 0);
    for (const std::string &line : log)
        EXPECT_TRUE(line.starts_with("v ")) << "the view got no click of its bars: " << line;
}

} // namespace
} // namespace wsys::testing
