// Buttons, combo boxes, edit fields and dialogs of the window layer, through the headless backend and the driver.
#include "platform/window/driver.h"
#include "platform/window/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace wsys {
namespace {

// What RecordCommands saw, in order of arrival. It lives outside the fixture, so SetUp must empty
// it or entries of an earlier test would stay in front of the next one's.
std::vector<std::string> commands;
// Procedure of the top-level window. A command arrives with the control's id in the low half of w
// and the notification code in the high half, so "7:9" is code 9 from control 7. The message is
// passed on to DefaultProcedure after it is recorded, so recording does not replace the layer's
// own handling.
Word RecordCommands(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgCommand)
        commands.push_back(std::to_string(LowUnsigned(w)) + ":" + std::to_string(HighUnsigned(w)));
    return DefaultProcedure(h, type, w, l);
}

// Starts the window system afresh on a headless backend for each test, with one visible top-level
// window that records the commands of the children placed in it. Input goes in through the driver
// or straight into the backend, and results are read from the controls, from the recorded commands
// or from the surface's display list.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        // The raw pointer has to be taken before the move two lines down, which leaves b empty and
        // hands the backend to the window system. The driver and the display list checks work
        // through this pointer.
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = "T";
        spec.rect = RectXYWH(10, 20, 400, 300);
        spec.style = kStyleVisible;
        top = CreateWindow(spec);
        // Installed before any control exists, so no notification can slip past the record.
        SetProcedure(top, RecordCommands);
        commands.clear();
    }
    void TearDown() override { StopWindowSystem(); }
    // Makes a visible child of the top-level window; rect is in that window's client coordinates,
    // and style is added to kStyleVisible.
    Handle Make(WindowClass c, int id, const char *text, Rect rect, std::uint32_t style = 0) {
        WindowSpec spec;
        spec.windowClass = c;
        spec.parent = top;
        spec.id = id;
        spec.text = text;
        spec.rect = rect;
        spec.style = kStyleVisible | style;
        return CreateWindow(spec);
    }
    // The combo has id 7, hence the "7:" in the expected commands. The height of 400 asked for
    // here is not the height of the closed box, which follows the font. Items are added through
    // the list calls, which take the combo's own handle.
    Handle MakeCombo(std::uint32_t style, std::initializer_list<const char *> items) {
        Handle combo = Make(WindowClass::kComboBox, 7, "", RectXYWH(10, 10, 150, 400), kStyleTabStop | style);
        for (const char *item : items)
            ListAddItem(combo, item);
        return combo;
    }

    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    Handle top = 0;
};

TEST_F(Controls, CheckBoxesToggleAndRadioButtonsClearTheirGroupOnly) {
    // B lacks kStyleGroup and so continues the group that A starts, while C opens a second one. C
    // is clicked first, so that the later clicks on A and B would show it being cleared if groups
    // leaked into each other.
    Handle check = Make(WindowClass::kCheckBox, 1, "Check", RectXYWH(10, 10, 100, 15), kStyleTabStop);
    Handle a = Make(WindowClass::kRadioButton, 2, "A", RectXYWH(10, 30, 100, 20), kStyleGroup);
    Handle b = Make(WindowClass::kRadioButton, 3, "B", RectXYWH(10, 50, 100, 20));
    Handle c = Make(WindowClass::kRadioButton, 4, "C", RectXYWH(10, 70, 100, 20), kStyleGroup);
    driver->Click(check);
    EXPECT_TRUE(ButtonGetCheck(check));
    driver->Key(kKeySpace); // the focused check box
    EXPECT_FALSE(ButtonGetCheck(check));
    driver->Click(c);
    driver->Click(a);
    driver->Click(b);
    EXPECT_FALSE(ButtonGetCheck(a));
    EXPECT_TRUE(ButtonGetCheck(b));
    EXPECT_TRUE(ButtonGetCheck(c)) << "another group";
    // Two entries for the check box, one by mouse and one by the space bar, then C, A and B in the
    // order clicked. Clearing A when B is chosen adds no entry.
    EXPECT_EQ(commands, (std::vector<std::string>{"1:0", "1:0", "4:0", "2:0", "3:0"}));
    // Setting the check by call leaves A and B both checked: clearing the rest of the group
    // belongs to the user's click, not to ButtonSetCheck.
    ButtonSetCheck(a, true); // no notification, and nothing else changes
    EXPECT_TRUE(ButtonGetCheck(b));
    EXPECT_EQ(commands.size(), 5u);
}

// The widths of the one-pixel rows filled in the colour inside the square of side 13 at (x, y) (the
// indicator of a toggle button), top to bottom; a whole square counts as 13 rows of 13.
std::vector<int> IndicatorRows(const std::vector<std::string> &list, int x, int y, const char *colour) {
    std::vector<int> rows;
    for (const std::string &op : list) {
        int left = 0, top = 0, width = 0, height = 0;
        char hex[16] = {};
        // A result of 5 means that the operation is a fill and that all its fields were read; %15s
        // leaves room for the terminator in hex. A fill that reaches even partly outside the
        // 13-pixel square is skipped, which keeps backgrounds and neighbouring controls out of the
        // count.
        if (std::sscanf(op.c_str(), "fill %d,%d,%dx%d %15s", &left, &top, &width, &height, hex) != 5 ||
            std::string(hex) != colour || left < x || top < y || left + width > x + 13 || top + height > y + 13)
            continue;
        // A fill of height h stands for h rows of the same width: "fill 10,63,13x13 #ffffff" adds
        // 13 entries of 13. The rows come out in drawing order, so front() and back() mean top and
        // bottom just when the indicator is drawn downwards.
        for (int i = 0; i < height; ++i)
            rows.push_back(width);
    }
    return rows;
}

TEST_F(Controls, RadioButtonsShowARoundIndicatorAndCheckBoxesASquareOne) {
    Handle radio = Make(WindowClass::kRadioButton, 2, "One of many", RectXYWH(10, 30, 150, 20), kStyleGroup);
    Handle check = Make(WindowClass::kCheckBox, 1, "On or off", RectXYWH(10, 60, 150, 20));
    ButtonSetCheck(radio, true);
    ButtonSetCheck(check, true);
    // Painting has to happen before the display list is read. The children draw on the top-level
    // window's surface, so their positions there are those given to Make.
    UpdateWindow(top);
    const auto &list = backend->GetSurface(Sys().Find(top)->surface)->displayList;
    // (The indicators stand at the left, centred in the height: 13 pixels in 20.)
    std::vector<int> round = IndicatorRows(list, 10, 33, "#ffffff");
    // An empty result must stop here, since max_element, front() and back() below need at least
    // one row.
    ASSERT_FALSE(round.empty());
    // Round is taken to mean that the first and the last row are narrower than the widest one; a
    // square would have them equal.
    const int widest = *std::max_element(round.begin(), round.end());
    EXPECT_LT(round.front(), widest) << "the radio button's indicator is round";
    EXPECT_LT(round.back(), widest);
    std::vector<int> square = IndicatorRows(list, 10, 63, "#ffffff");
    ASSERT_FALSE(square.empty());
    // At least 13, not exactly 13, because fills drawn on top of one another inside the square are
    // counted separately.
    EXPECT_GE(std::count(square.begin(), square.end(), 13), 13) << "the check box's indicator is square";
}

TEST_F(Controls, AButtonAsWideAsItsClassNeedsShowsItsLabelWhole) {
    const Font font = StockLabelFont();
    const std::string shown = "Decimal & more";
    for (WindowClass c : {WindowClass::kPushButton, WindowClass::kCheckBox, WindowClass::kRadioButton}) {
        SCOPED_TRACE(static_cast<int>(c));
        const int width = ButtonWidthFor(c, font, "&Decimal && more");
        // Taking away the width for an empty label leaves the label's own share. It must equal the
        // width of "Decimal & more": the single '&' takes no room and "&&" counts as one
        // character. Measuring the raw string would make the button too wide.
        EXPECT_EQ(width - ButtonWidthFor(c, font, ""), TextWidth(font, shown)) << "measured as shown";
        Handle button = Make(c, 2, "&Decimal && more", RectXYWH(10, 30, width, 20), kStyleTabStop);
        SetFont(button, font);
        SetFocus(button);
        UpdateWindow(top);
        const auto &list = backend->GetSurface(Sys().Find(top)->surface)->displayList;
        // Stays -1 when the whole label is not found in one text operation, and the ASSERT_GE
        // below then fails. When it is drawn more than once, the last drawing counts.
        int drawnAt = -1, y = 0;
        for (const std::string &op : list)
            if (op.find(" '" + shown + "' ") != std::string::npos)
                std::sscanf(op.c_str(), "text %d,%d", &drawnAt, &y);
        ASSERT_GE(drawnAt, 10);
        // The button spans 10 to 10 + width, so the label's right end must not pass that edge.
        EXPECT_LE(drawnAt + TextWidth(font, shown), 10 + width);
        DestroyWindow(button);
    }
}

TEST_F(Controls, AnEditFieldKeepsItsTextOffItsEdgeAndShowsATextThatFitsFromItsFirstCharacter) {
    const std::string longPath = "/usr/local/share/qp44/include/and/a/path/far/too/long/for/the/field";
    const struct {
        std::uint32_t style;
        const char *before; // the text that the typed one replaces, all of it selected
        const char *typed;
    } cases[] = {
        {kStyleSunken, "", "/opt/qp44/inc"},
        {kStyleBorder, "", "/opt/qp44/inc"},
        {kStyleSunken, longPath.c_str(), "/opt/qp44/inc"},
        {kStyleBorder, longPath.c_str(), "/opt/qp44/inc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " '" + c.before + "'");
        Handle edit = Make(WindowClass::kEdit, 3, c.before, RectXYWH(10, 30, 150, 20), kStyleTabStop | c.style);
        // Precondition of the check on the drawn position: the typed text has to fit in the field
        // with 10 pixels to spare, or scrolling it would be legitimate.
        ASSERT_LT(TextWidth(StockLabelFont(), c.typed), 150 - 10);
        SetFocus(edit);
        EditSetSelection(edit, 0, -1); // the caret at the end: a long text scrolls to show it
        // The first character replaces the whole selection. With the long path before it, the
        // field has been scrolled to its end, and must scroll back as the text shrinks; otherwise
        // the new text would be drawn left of the edge or cut.
        driver->Type(c.typed);
        ASSERT_EQ(GetText(edit), c.typed);
        UpdateWindow(top);
        // A value far from any expected position, so a text that is not drawn in one piece fails
        // the comparison below.
        int drawnAt = -1000, y = 0;
        for (const std::string &op : backend->GetSurface(Sys().Find(top)->surface)->displayList)
            if (op.find(std::string(" '") + c.typed + "' ") != std::string::npos)
                std::sscanf(op.c_str(), "text %d,%d", &drawnAt, &y);
        // The first character stands a few pixels right of the field's left edge.
        EXPECT_EQ(drawnAt, Sys().SurfaceOffset(edit).x + 3);
        DestroyWindow(edit);
    }
}

TEST_F(Controls, ADropDownOpensByClickAndClosesOnAChosenRowWithItsNotifications) {
    Handle combo = MakeCombo(kStyleDropDownList, {"alpha", "beta", "gamma"});
    // The closed box is as high as the font plus 8 pixels, whatever height was asked for.
    EXPECT_EQ(GetWindowRect(combo).Height(), GetFontMetrics(StockLabelFont()).height + 8);
    EXPECT_EQ(ComboEdit(combo), 0u);
    driver->Click(combo);
    ASSERT_TRUE(ComboDroppedDown(combo));
    Handle list = ComboDropDownList(combo);
    EXPECT_EQ(ListCount(list), 3);
    // The list sits in a window of its own, whose rectangle is in screen coordinates. The combo's
    // rectangle is relative to its parent, so its bottom edge has to go through ClientToScreen
    // before the two can be compared.
    Rect drop = GetWindowRect(GetParent(list));
    EXPECT_EQ(drop.top, ClientToScreen(top, {0, GetWindowRect(combo).bottom}).y);
    EXPECT_LE(drop.Height(), kComboDropHeight);
    // Rows count from 0, so this is "beta". Choosing it closes the drop-down and sends code 1 and
    // then code 9, in that order.
    driver->ClickRow(list, 1);
    EXPECT_FALSE(ComboDroppedDown(combo));
    EXPECT_EQ(ComboCurrent(combo), 1);
    EXPECT_EQ(GetText(combo), "beta");
    EXPECT_EQ(commands, (std::vector<std::string>{"7:1", "7:9"}));
}

TEST_F(Controls, EscapeAndAClickOutsideCloseTheDropDownWithoutNotification) {
    Handle combo = MakeCombo(kStyleDropDownList, {"alpha", "beta"});
    SetFocus(combo);
    driver->Key(kKeyF4);
    ASSERT_TRUE(ComboDroppedDown(combo));
    // Moves the row inside the open list without choosing it: Escape drops the move, and the
    // combo's current item is still -1 further down.
    driver->Key(kKeyDown);
    driver->Key(kKeyEscape);
    EXPECT_FALSE(ComboDroppedDown(combo));
    driver->Key(kKeyDown, kModAlt);
    ASSERT_TRUE(ComboDroppedDown(combo));
    // A point well outside the combo, which covers x from 10 to 160 near the top of the window.
    driver->ClickAt(top, {300, 250});
    EXPECT_FALSE(ComboDroppedDown(combo));
    EXPECT_EQ(ComboCurrent(combo), -1);
    EXPECT_TRUE(commands.empty());
    // Enter chooses the row the keys moved to.
    driver->Key(kKeyF4);
    // Nothing was chosen before, yet one Down after opening lands on row 1, "beta", and not on row
    // 0.
    driver->Key(kKeyDown);
    driver->Key(kKeyEnter);
    EXPECT_EQ(GetText(combo), "beta");
    EXPECT_EQ(commands, (std::vector<std::string>{"7:1", "7:9"}));
}

// With the drop-down closed, each key that moves the selection chooses the item the box then shows:
// its owner hears of it as of a row chosen in the drop-down, and a key that moves nothing is silent.
TEST_F(Controls, KeysOnAClosedDropDownListChooseTheItemTheyShow) {
    Handle combo = MakeCombo(kStyleDropDownList, {"alpha", "beta", "gamma"});
    // Starts at "beta". The cases below depend on each other, each beginning at the item the last
    // one left: Up to alpha, Up again with nowhere to go, End to gamma, Down with nowhere to go,
    // Home to alpha, Down to beta, then "g" to gamma.
    ComboSetCurrent(combo, 1);
    SetFocus(combo);
    struct Case {
        int key;
        const char *typed;
        const char *shown;
        std::vector<std::string> notified;
    } cases[] = {
        {kKeyUp, nullptr, "alpha", {"7:1", "7:9"}}, {kKeyUp, nullptr, "alpha", {}},
        {kKeyEnd, nullptr, "gamma", {"7:1", "7:9"}}, {kKeyDown, nullptr, "gamma", {}},
        {kKeyHome, nullptr, "alpha", {"7:1", "7:9"}}, {kKeyDown, nullptr, "beta", {"7:1", "7:9"}},
        {0, "g", "gamma", {"7:1", "7:9"}},
    };
    for (const Case &c : cases) {
        // Emptied before each key, so that the silent cases can be told from those that notify.
        commands.clear();
        if (c.typed)
            driver->Type(c.typed);
        else
            driver->Key(c.key);
        EXPECT_FALSE(ComboDroppedDown(combo));
        EXPECT_EQ(GetText(combo), c.shown) << c.shown;
        EXPECT_EQ(commands, c.notified) << c.shown;
    }
}

TEST_F(Controls, TypingInADropDownListSelectsByPrefixAndWraps) {
    Handle combo = MakeCombo(kStyleDropDownList, {"bb", "ab", "ba", "ac"});
    SetFocus(combo);
    driver->Type("b");
    EXPECT_EQ(ComboCurrent(combo), 0);
    // The search begins after the current item and uses the new letter alone: a second "b" goes
    // from "bb" at 0 on to "ba" at 2. Were the letters gathered into "bb", the choice would stay
    // at 0.
    driver->Type("b");
    EXPECT_EQ(ComboCurrent(combo), 2);
    driver->Type("B");
    EXPECT_EQ(ComboCurrent(combo), 0) << "wraps around, ignoring case";
    // The start index itself is left out: from 1, the "ab" at 1 is passed over and "ac" at 3 is
    // found.
    EXPECT_EQ(ListFindPrefix(combo, 1, "A"), 3);
    // Deletes the current item, which leaves the combo with no choice instead of moving it to a
    // neighbour.
    ASSERT_TRUE(ListDeleteItem(combo, 0));
    EXPECT_EQ(ComboCurrent(combo), -1);
    EXPECT_EQ(ListCount(combo), 3);
}

TEST_F(Controls, AnEditableComboBoxHasItsEditFieldAtTenTenAndItsText) {
    // With no kStyleDropDownList the combo gets an edit field as a child, and text set on the
    // combo or chosen from its list shows up there.
    Handle combo = MakeCombo(0, {"one", "two"});
    Handle edit = ComboEdit(combo);
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(ChildFromPoint(combo, {10, 10}), edit);
    SetText(combo, "typed");
    EXPECT_EQ(GetText(edit), "typed");
    driver->ChooseInCombo(combo, 1);
    EXPECT_EQ(GetText(combo), "two");
    EXPECT_EQ(GetFocus(), edit);
    ComboSetLimit(combo, 5);
    // Emptied first, so that the limit of 5 is counted from nothing: of "abcdefg" the last two
    // characters are refused. The typing reaches the field because choosing from the list left the
    // focus in it.
    SetText(combo, "");
    driver->Type("abcdefg");
    EXPECT_EQ(GetText(combo), "abcde");
}

// ---- Scroll bars

std::vector<std::string> scrolls;
// The procedure that the control had before RecordScrolls took its place. Both scroll bar tests
// share it, and each must set it from SetProcedure before sending input, as RecordScrolls calls on
// to it.
Procedure listDefault = nullptr;
// Writes an entry such as "v4:90": the bar, then w, the scroll code, then l, the position. Calling
// the control's former procedure afterwards is what makes it really scroll.
Word RecordScrolls(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgVScroll || type == kMsgHScroll)
        scrolls.push_back(std::string(type == kMsgVScroll ? "v" : "h") + std::to_string(w) + ":" +
                          std::to_string(l));
    return CallProcedure(listDefault, h, type, w, l);
}

TEST_F(Controls, ScrollBarsScrollByLinePageAndThumbWithTheMouse) {
    Handle list =
        Make(WindowClass::kListBox, 9, "", RectXYWH(10, 10, 200, 104), kStyleBorder | kStyleVScroll);
    for (int i = 0; i < 100; ++i)
        ListAddItem(list, "row " + std::to_string(i));
    listDefault = SetProcedure(list, RecordScrolls);
    scrolls.clear();
    // A page is this many rows, which the expected positions below build on: 0, then 1 after the
    // arrow, 1 + visible after the page, and visible after the arrow back.
    int visible = ListVisibleRows(list);
    Rect r = GetWindowRect(list);
    // The middle of the vertical bar: 2 pixels are left for the border at the right edge, then
    // half the bar's width.
    int barX = r.Width() - 2 - kScrollBarWidth / 2;
    driver->ClickAt(list, {barX, r.Height() - 2 - 4}); // the down arrow
    EXPECT_EQ(ListTop(list), 1);
    driver->ClickAt(list, {barX, r.Height() - 2 - kScrollBarWidth - 4}); // the track below the thumb
    EXPECT_EQ(ListTop(list), 1 + visible);
    driver->ClickAt(list, {barX, 4}); // the up arrow
    EXPECT_EQ(ListTop(list), visible);
    // Each click gives a scroll code and then 8, the end of the scroll. The codes are 1 for a line
    // down, 3 for a page down and 0 for a line up.
    EXPECT_EQ(scrolls, (std::vector<std::string>{"v1:0", "v8:0", "v3:0", "v8:0", "v0:0", "v8:0"}));
    EXPECT_EQ(ListCurrent(list), -1) << "a click on the bar selects nothing";

    // The thumb dragged to the end of the track: tracked positions, then the position and the end.
    scrolls.clear();
    // Back to the first row, so that the thumb stands right below the up arrow, where the next
    // line aims.
    ListSetTop(list, 0);
    Point thumb{barX, 2 + kScrollBarWidth + 2};
    Handle top = GetParent(list);
    Point off = ClientToScreen(list, {0, 0});
    Point topOff = ClientToScreen(top, {0, 0});
    // Feeds a raw mouse event, because a drag needs press, move and release apart. Positions are
    // given relative to the list, but events carry them relative to the top-level window, hence
    // the difference of the two screen origins. Pumping after each event has it handled before the
    // next is fed.
    auto feed = [&](InputEvent::Type type, Point at) {
        InputEvent e;
        e.type = type;
        e.surface = 1;
        e.button = 1;
        e.at = {off.x - topOff.x + at.x, off.y - topOff.y + at.y};
        backend->Feed(e);
        driver->Pump();
    };
    feed(InputEvent::kPress, thumb);
    // The pointer goes past the bottom of the track, so the thumb has to stop at the end of its
    // range.
    feed(InputEvent::kMove, {barX, r.Height()});
    feed(InputEvent::kRelease, {barX, r.Height()});
    ASSERT_GE(scrolls.size(), 3u);
    // The highest possible first row is the one that still fills the last page: with 10 rows
    // visible of 100 it would be row 90.
    std::string last = "v4:" + std::to_string(100 - visible);
    EXPECT_EQ(scrolls[scrolls.size() - 2], last);
    EXPECT_EQ(scrolls.back(), "v8:0");
    EXPECT_EQ(ListTop(list), 100 - visible);
}

// With kStyleScrollAlways the bars stay while there is nothing to scroll.
TEST_F(Controls, ABarWithNothingToScrollIsShownButDoesNothing) {
    Handle pane = Make(WindowClass::kTextPane, 9, "", RectXYWH(10, 10, 200, 100),
                       kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleScrollAlways);
    TextSet(pane, "one\r\ntwo");
    listDefault = SetProcedure(pane, RecordScrolls);
    scrolls.clear();
    Rect r = GetWindowRect(pane);
    // Falls on the up arrow of the vertical bar. Two short lines leave nothing to scroll, so not
    // even the closing code 8 is sent.
    driver->ClickAt(pane, {r.Width() - 10, 6});
    EXPECT_TRUE(scrolls.empty());
    EXPECT_EQ(TextFirstVisibleLine(pane), 0);
    // A long line: the horizontal bar scrolls the text by a page.
    TextSet(pane, std::string(300, 'x'));
    // The vertical bar takes the rightmost kScrollBarWidth pixels inside the border, so this point
    // lies 4 pixels inside the right end of the horizontal bar. Code 1 is the one that the down
    // arrow of the vertical bar sends.
    driver->ClickAt(pane, {r.Width() - 2 - kScrollBarWidth - 4, r.Height() - 6});
    EXPECT_EQ(scrolls, (std::vector<std::string>{"h1:0", "h8:0"}));
}

// ---- Dialogs

std::vector<std::string> dialogSeen;
// Dialog procedure that logs what it handles. The value given to CreateDialog or RunDialog arrives
// as l with kMsgInitDialog. Of the commands it takes those with kNotifyClicked and answers 1;
// others, such as an edit field's notifications, get 0 and stay out of the log.
Word Proc(Handle dialog, MessageType type, Word w, Word l) {
    if (type == kMsgInitDialog) {
        dialogSeen.push_back("init " + std::to_string(l));
        return 1;
    }
    if (type == kMsgCommand && HighUnsigned(w) == kNotifyClicked) {
        int id = LowUnsigned(w);
        dialogSeen.push_back("command " + std::to_string(id));
        if (id == kIdOk || id == kIdCancel) {
            // The field is read before EndDialog, since the controls go away with the dialog. The
            // result is 0 for OK and 2 for Cancel, which RunDialog hands back to its caller.
            dialogSeen.push_back("text '" + GetText(FindChild(dialog, 100)) + "'");
            EndDialog(dialog, id == kIdOk ? 0 : 2);
        }
        return 1;
    }
    return 0;
}

// Positions and sizes are in dialog units. The order is the tab order, and 111 follows 110 without
// kStyleGroup so that the two form one radio group.
constexpr DialogItem kItems[] = {
    {101, DialogControl::kStatic, "Name:", 7, 14, 172, 11, 0},
    {100, DialogControl::kEdit, "", 7, 30, 172, 16, kStyleBorder},
    {110, DialogControl::kRadioButton, "A", 7, 50, 40, 10, kStyleGroup | kStyleTabStop},
    {111, DialogControl::kRadioButton, "B", 50, 50, 40, 10, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 21, 62, 50, 14, 0},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 118, 62, 50, 14, 0},
};
// The last number is the count of entries in kItems and has to change with it.
constexpr DialogTemplate kDialog = {
    "TEST_DLG", "Test", 186, 80, "MS Sans Serif", 8, kDialogPopup | kDialogCaption, kItems, 6};

TEST_F(Controls, DialogControlsStandAtTheirDialogUnitsInPixels) {
    // Must measure the same as the font the layer picks for the template's name and size, as the
    // expected pixels are worked out from its metrics.
    Font font = CreateFont("MS Sans Serif", -11);
    FontMetrics m = GetFontMetrics(font);
    DeleteFont(font);
    Rect r = DialogUnitsToPixels(kDialog, RectXYWH(7, 30, 172, 16));
    // Horizontal units are quarters of the average character width and vertical ones eighths of
    // the font height, rounded to the nearest pixel by adding half the divisor. With an average
    // width of 6 and a height of 13, 7 units across give 44 / 4 = 11 pixels and 30 units down give
    // 394 / 8 = 49.
    EXPECT_EQ(r.left, (7 * m.averageCharWidth + 2) / 4);
    EXPECT_EQ(r.top, (30 * m.height + 4) / 8);
    EXPECT_EQ(r.Width(), (172 * m.averageCharWidth + 2) / 4);
    EXPECT_EQ(r.Height(), (16 * m.height + 4) / 8);
    Handle dialog = CreateDialog(kDialog, top, Proc, 5);
    ASSERT_TRUE(IsDialog(dialog));
    EXPECT_EQ(GetWindowRect(FindChild(dialog, 100)), r);
    EXPECT_EQ(GetClientRect(dialog), DialogUnitsToPixels(kDialog, RectXYWH(0, 0, 186, 80)));
    // Centred on its owner.
    Rect owner = GetWindowRect(top), own = GetWindowRect(dialog);
    // The sums are twice the centres, so a difference of 1 is half a pixel. It arises when the
    // widths differ by an odd number: in an owner from 10 to 410, a dialog 301 wide can stand at
    // 59 or 60, with sums of 419 or 421 against 420.
    EXPECT_LE(std::abs((owner.left + owner.right) - (own.left + own.right)), 1);
    EndDialog(dialog, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(Controls, AModalDialogRunsItsKeysTabEnterEscapeAndGroupArrows) {
    dialogSeen.clear();
    // Has to be set up before RunDialog, which does not return until the dialog ends; the function
    // runs while the dialog is open.
    driver->AnswerNextWith([this] {
        EXPECT_EQ(GetFocus(), driver->DialogControl(100)) << "the first tab stop";
        driver->Type("hi");
        driver->Key(kKeyTab);
        EXPECT_EQ(GetFocus(), driver->DialogControl(110));
        driver->Key(kKeySpace);
        // An arrow moves within the group and chooses as it goes, so 111 sends its command without
        // a click and 110 is cleared.
        driver->Key(kKeyRight);
        EXPECT_TRUE(ButtonGetCheck(driver->DialogControl(111)));
        EXPECT_FALSE(ButtonGetCheck(driver->DialogControl(110)));
        driver->Key(kKeyTab, kModShift);
        EXPECT_EQ(GetFocus(), driver->DialogControl(100));
        // Enter in the edit field presses the default button, so the log ends with OK's command
        // and the typed text.
        driver->Key(kKeyEnter);
    });
    EXPECT_EQ(RunDialog(kDialog, top, Proc, 9), 0);
    EXPECT_EQ(dialogSeen,
              (std::vector<std::string>{"init 9", "command 110", "command 111", "command 1", "text 'hi'"}));
    // The owner must be usable again once the modal dialog has ended.
    EXPECT_TRUE(IsEnabled(top));

    dialogSeen.clear();
    driver->AnswerNextWith([this] { driver->Key(kKeyEscape); });
    EXPECT_EQ(RunDialog(kDialog, top, Proc, 0), 2);
    // Escape arrives as the Cancel command. The field is empty because each run builds its
    // controls anew from the template.
    EXPECT_EQ(dialogSeen.back(), "text ''");
    // Answered by a button id, as the driver answers a box.
    driver->AnswerNext(kIdOk);
    EXPECT_EQ(RunDialog(kDialog, top, Proc, 0), 0);
    EXPECT_EQ(backend->UnexpectedModals(), 0);
}

// Tab and Shift+Tab enter a radio group at its checked button (where the arrows left the choice),
// at its first tab stop while none is checked; neither checks anything.
TEST_F(Controls, TabEntersARadioGroupAtItsCheckedButton) {
    const struct {
        int checked, from, modifiers, lands;
    } cases[] = {
        {0, 100, 0, 110},   {111, 100, 0, 111}, {110, 100, 0, 110},
        {111, kIdOk, kModShift, 111}, {0, kIdOk, kModShift, 110},
    };
    // A checked value of 0 means that no button is checked. Going back from OK with none checked
    // lands on 110, the tab stop, although 111 is the nearer button.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "checked " << c.checked << " from " << c.from);
        Handle dialog = CreateDialog(kDialog, top, Proc, 0);
        ASSERT_TRUE(IsDialog(dialog));
        if (c.checked)
            ButtonSetCheck(FindChild(dialog, c.checked), true);
        SetFocus(FindChild(dialog, c.from));
        driver->Key(kKeyTab, c.modifiers);
        EXPECT_EQ(GetFocus(), FindChild(dialog, c.lands));
        // Besides the focus, the check marks are compared with the starting state, as arriving by
        // Tab must not choose anything.
        EXPECT_EQ(ButtonGetCheck(FindChild(dialog, 110)), c.checked == 110);
        EXPECT_EQ(ButtonGetCheck(FindChild(dialog, 111)), c.checked == 111);
        EndDialog(dialog, 0);
    }
}

// Labels with mnemonics: a dialog of the usual kinds of labelled controls.
constexpr DialogItem kLabelledItems[] = {
    {201, DialogControl::kStatic, "File &name:", 7, 7, 60, 10, 0},
    {202, DialogControl::kEdit, "", 70, 7, 100, 12, kStyleBorder | kStyleTabStop},
    {203, DialogControl::kGroupBox, "&Kind", 7, 24, 170, 30, 0},
    {204, DialogControl::kCheckBox, "&Wrap", 14, 36, 50, 10, kStyleTabStop},
    {205, DialogControl::kRadioButton, "&Decimal", 70, 36, 50, 10, kStyleGroup | kStyleTabStop},
    {206, DialogControl::kRadioButton, "He&x", 124, 36, 50, 10, 0},
    {207, DialogControl::kPushButton, "&Open", 7, 60, 50, 14, kStyleTabStop},
    {208, DialogControl::kPushButton, "Save && &quit", 64, 60, 60, 14, kStyleTabStop},
};
// The 8 is the count of entries in kLabelledItems and has to be kept equal to it.
constexpr DialogTemplate kLabelledDialog = {
    "LABELS_DLG", "Labels", 186, 80, "MS Sans Serif", 8, kDialogPopup | kDialogCaption, kLabelledItems, 8};

TEST_F(Controls, LabelsDrawTheirMnemonicUnderlinedAndAltWithItReachesTheControl) {
    dialogSeen.clear();
    Handle dialog = CreateDialog(kLabelledDialog, top, Proc, 0);
    ASSERT_TRUE(IsDialog(dialog));
    UpdateWindow(dialog);
    const auto &list = backend->GetSurface(Sys().Find(dialog)->surface)->displayList;
    std::string drawn;
    for (const std::string &op : list)
        drawn += op + "\n";
    // The labels as shown: no '&' but the one of "&&".
    for (const char *shown : {"'File name:'", "'Kind'", "'Wrap'", "'Decimal'", "'Hex'", "'Open'", "'Save & quit'"})
        EXPECT_NE(drawn.find(shown), std::string::npos) << shown << "\n" << drawn;
    // Looks for the marks together with their letters, since a bare '&' is rightly drawn in "Save
    // & quit".
    EXPECT_EQ(drawn.find("&n"), std::string::npos);
    EXPECT_EQ(drawn.find("&O"), std::string::npos);
    // The push button's underline stands under its 'O': as wide as the letter, below the text.
    Handle open = FindChild(dialog, 207);
    Rect button = GetWindowRect(open);
    Point origin = Sys().SurfaceOffset(open);
    // A control with no font of its own is measured with the stock label font.
    Font font = Sys().Find(open)->font ? Sys().Find(open)->font : StockLabelFont();
    const int textWidth = TextWidth(font, "Open"), letter = TextWidth(font, "O");
    // The label is centred, and 'O' is its first letter, so the underline starts where the text
    // does. For a button 75 wide and a text of 25, that is 25 pixels from the button's left edge.
    const int x = origin.x + (button.Width() - textWidth) / 2;
    bool underlined = false;
    for (const std::string &op : list) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Accepts a horizontal line exactly as wide as the letter and strictly inside the button's
        // height, which leaves out the lines along its edges.
        if (std::sscanf(op.c_str(), "line %d,%d %d,%d", &x0, &y0, &x1, &y1) == 4 && x0 == x && x1 == x + letter &&
            y0 == y1 && y0 > origin.y && y0 < origin.y + button.Height())
            underlined = true;
    }
    EXPECT_TRUE(underlined) << drawn;

    // Alt with a mnemonic: a static hands the focus to the next tab stop, a check box toggles and
    // takes the focus, a radio button is chosen, a push button is pressed; a letter nobody has
    // does nothing.
    driver->Key('N', kModAlt);
    EXPECT_EQ(GetFocus(), FindChild(dialog, 202));
    // A small letter does for the capital in "&Wrap", as mnemonics ignore case.
    driver->Key('w', kModAlt);
    EXPECT_EQ(GetFocus(), FindChild(dialog, 204));
    EXPECT_TRUE(ButtonGetCheck(FindChild(dialog, 204)));
    driver->Key('X', kModAlt);
    EXPECT_TRUE(ButtonGetCheck(FindChild(dialog, 206)));
    // The group box passes the focus on without pressing the check box: "command 204" appears once
    // in the log, from Alt+W.
    driver->Key('K', kModAlt); // the group box: on to the check box
    EXPECT_EQ(GetFocus(), FindChild(dialog, 204));
    driver->Key('Z', kModAlt);
    EXPECT_EQ(GetFocus(), FindChild(dialog, 204));
    driver->Key('O', kModAlt);
    // In "Save && &quit" the doubled mark is skipped and the mnemonic is the 'q' after the single
    // one.
    driver->Key('Q', kModAlt);
    EXPECT_EQ(dialogSeen,
              (std::vector<std::string>{"init 0", "command 204", "command 206", "command 207", "command 208"}));
    EndDialog(dialog, 0);
}

} // namespace
} // namespace wsys
