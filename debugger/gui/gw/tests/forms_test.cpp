// Forms, their controls, and radio and button windows, driven as a user drives them.
#include "gwfixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using namespace wsys;

// The callbacks below append one line per call here, in the order they run, and the tests compare
// the lines with what the driver's clicks and keys should have caused. The fixture empties the log
// after the form has been shown, so a test sees only its own events.
std::vector<std::string> events;
// Logs the window's id, a value and a text. The value depends on the control: an edit and an icon
// button pass their own id, a toggle passes its new state, 1 or 0. The text must not be null,
// since it is appended to a string.
void OnControl(int windowId, int value, const char *text) {
    events.push_back("control " + std::to_string(windowId) + " " + std::to_string(value) + " '" + text + "'");
}
// The text is the whole content of the field after the key, not the key itself: typing abc logs
// 'a', 'ab' and 'abc'.
void OnKey(int, int, const char *text) { events.push_back(std::string("key '") + text + "'"); }
// Logs the form and the owner only as present or absent. The text belongs to the callback, which
// frees it once it is in the log.
void OnCombo(GwForm *form, char *text, void *owner) {
    events.push_back(std::string("combo '") + text + "'" + (form ? " form" : "") + (owner ? " owner" : ""));
    std::free(text);
}
void OnContext(int, int, int x, int y, int) {
    events.push_back("context " + std::to_string(x) + "," + std::to_string(y));
}
// The data of a button group's notification is the label's pointer carried in an integer, so this
// callback fits only senders that pass a label.
void OnButton(int, int id, std::intptr_t label) {
    events.push_back("button " + std::to_string(id) + " '" + reinterpret_cast<const char *>(label) + "'");
}

// Gives each test a window with one form in it, already shown, whose right clicks go to OnContext.
// The pump comes before the log is emptied, so events caused by showing the form are dropped.
class GwForms : public GwTest {
  protected:
    void SetUp() override {
        GwTest::SetUp();
        Start();
        window = MakeWindow(600, 450);
        form = new GwForm(gwWindowManager.NextId());
        form->Create(&owner, window, 1, 400, 300, {26, "Form", 13, kGwAttachNone, 0});
        window->AddChild(form);
        form->contextCallback = OnContext;
        driver->Pump();
        events.clear();
    }
    // Reads the rows from the combo box's window and not from the object's own items, so a test
    // can tell when the two disagree.
    std::vector<std::string> Items(Handle combo) {
        std::vector<std::string> out;
        for (int i = 0; i < ListCount(combo); ++i) {
            std::string text;
            ListItemText(combo, i, text);
            out.push_back(text);
        }
        return out;
    }
    GwComboBox *MakeCombo(GwArgList args) {
        auto *combo = new GwComboBox(30);
        combo->Create(&owner, form, 120, 0, args);
        return combo;
    }

    // Only the address is used: it is passed as the owner, and OnCombo logs " owner" when a
    // pointer arrives.
    int owner = 0;
    GwWindow *window = nullptr;
    GwForm *form = nullptr;
};

// Each typed character calls the key callback. Enter calls the main callback instead and adds
// nothing to the text, so the last line still shows 'abc'.
TEST_F(GwForms, AnEditGivesEachTypedTextToItsKeyCallbackAndEnterToItsCallback) {
    auto *edit = new GwEdit(11);
    edit->Initialise(form, 150, 20, {1, OnControl, 77, OnKey, 51, 10, 52, 40, 26, "", 0});
    EXPECT_EQ(GetWindowRect(edit->handle), RectXYWH(10, 40, 150, 20));
    EXPECT_EQ(GetFont(edit->handle), gwApplication.fixedFont);
    driver->Click(edit->handle);
    driver->Type("abc\n");
    EXPECT_EQ(events, (std::vector<std::string>{"key 'a'", "key 'ab'", "key 'abc'",
                                                "control " + std::to_string(window->id) + " 11 'abc'"}));
    // GetText is given no length. It copies at most 79 characters and a closing zero, so 100 come
    // back as 79, and a caller's buffer has to hold 80.
    char buffer[80];
    edit->SetText(std::string(100, 'x').c_str());
    edit->GetText(buffer);
    EXPECT_EQ(std::string(buffer), std::string(79, 'x'));

    // A right press reaches the form's context click with screen coordinates.
    events.clear();
    driver->RightClick(edit->handle);
    // The point is the middle of the edit, which is 150 wide and 20 high. It is converted because
    // the click lands in the edit while the callback reports positions on the screen.
    Point screen = ClientToScreen(edit->handle, {75, 10});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "context " + std::to_string(screen.x) + "," + std::to_string(screen.y));
}

// With a limit of 3 the fourth character is refused: the text stays "abc", and the notification
// that the field is full comes out as the Out Of Memory report.
TEST_F(GwForms, AFullEditReportsItsOutOfSpaceNotification) {
    expectUnexpectedBoxes = true;
    auto *edit = new GwEdit(15);
    edit->Initialise(form, 150, 20, {51, 10, 52, 40, 0});
    EditSetLimit(edit->handle, 3);
    driver->Click(edit->handle);
    driver->Type("abcd");
    EXPECT_EQ(GetText(edit->handle), "abc");
    EXPECT_EQ(debug, std::vector<std::string>{"ERROR in GwEdit::MSWndMessage : Out Of Memory error"});
}

// Each list holds one ArgType its control doesn't know and must give exactly one report. The 15,
// 50 in the edit's list is a known pair and adds none.
TEST_F(GwForms, ControlsReportUnknownArgTypesWithTheirClassesMessages) {
    struct Case {
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {[&] {
             (new GwStatic(1))->Initialise(form, 50, 14, {99, 0});
         },
         "ERROR in GwStatic::Initialise - unrecognised ArgType 99"},
        {[&] {
             (new GwEdit(2))->Initialise(form, 50, 14, {15, 50, 98, 0});
         },
         "ERROR in GwEdit::Initialise - unrecognised ArgType 98"},
        {[&] {
             (new GwToggle(3))->Initialise(form, 50, 14, {97, 0});
         },
         "ERROR in GwToggle::Initialise - unrecognised ArgType 97"},
        {[&] {
             (new GwIconButton(4))->Create(form, 50, 14, {96, 0});
         },
         "ERROR in GwListSubwindow::Create - unrecognised ArgType 96"},
    };
    expectUnexpectedBoxes = true;
    for (auto &c : cases) {
        // Emptied for each case, so that the comparison below sees the report of this control
        // alone.
        debug.clear();
        c.make();
        EXPECT_EQ(debug, std::vector<std::string>{c.message});
    }
}

// The height of 40 that is asked for gives way to 15. The list names no y, and the top comes out
// at 15 too.
TEST_F(GwForms, AToggleIsFifteenHighAndReportsItsStateOnClicksOnly) {
    auto *toggle = new GwToggle(12);
    toggle->Initialise(form, 80, 40, {1, OnControl, 26, "Wrap", 51, 5, 0});
    EXPECT_EQ(GetWindowRect(toggle->handle), RectXYWH(5, 15, 80, 15));
    driver->Click(toggle->handle);
    driver->Click(toggle->handle);
    std::string id = std::to_string(window->id);
    EXPECT_EQ(events,
              (std::vector<std::string>{"control " + id + " 1 'Wrap'", "control " + id + " 0 'Wrap'"}));
    // Two clicks have left the toggle off, so the 1 read next comes from this call. The log still
    // has two lines, which shows that setting the state from code calls nobody back.
    toggle->SetState(1, 99);
    EXPECT_EQ(toggle->GetState(), 1);
    EXPECT_EQ(events.size(), 2u);
}

// The pair 37, button places the static to the right of the button: the button's x, its width of
// 40 and a gap of 10. The x is read from the button because its list doesn't give one.
TEST_F(GwForms, AnIconButtonShowsTheExecIconAndCallsBackWithItsLabel) {
    auto *button = new GwIconButton(13);
    button->Create(form, 40, 24, {1, OnControl, 26, "Run", 78, 27, 0});
    auto *right = new GwStatic(14);
    right->Initialise(form, 30, 14, {37, button, 26, "after", 0});
    EXPECT_EQ(GetWindowRect(right->handle).left, button->x + 40 + 10);
    driver->Click(button->handle);
    EXPECT_EQ(events, std::vector<std::string>{"control " + std::to_string(window->id) + " 13 'Run'"});
}

// With a limit of 3, adding d drops the oldest entry, a. Adding c again changes neither the order
// nor the count: it is not moved to the end. A text of 80 characters is kept as its first 63.
TEST_F(GwForms, ComboBoxItemsKeepTheirLimitAndSkipDuplicates) {
    GwComboBox *combo = MakeCombo({28, 3, 0});
    for (const char *text : {"a", "b", "c", "d"})
        combo->AddItem(text);
    EXPECT_EQ(Items(combo->handle), (std::vector<std::string>{"b", "c", "d"}));
    combo->AddItem("c");
    EXPECT_EQ(Items(combo->handle), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(combo->items.count, 3);
    combo->AddItem(std::string(80, 'z').c_str());
    EXPECT_EQ(Items(combo->handle).back(), std::string(63, 'z'));
}

// The first two cases differ in what an unrecognised number takes with it. {2, 28, 5} still reads
// 28, 5 and gets a limit of 5. {12, 28, 53, 0} loses the 28, so the limit stays 0, while 53, 0
// still turns editing off. In the last case 14, 50 puts the left edge at 50 percent of 550, which
// is 275. Where no y is given the top is 12.
TEST_F(GwForms, AComboBoxListSkipsUnknownNumbersWithoutTheirValues) {
    struct Case {
        std::vector<GwArg> args;
        int maxItems, editable, x, y;
    } cases[] = {
        {{2, 28, 5}, 5, 1, 0, 12},               // 2 is skipped alone: 28 is read as an ArgType
        {{12, 28, 53, 0}, 0, 0, 0, 12},          // 12 drops its value, 28
        {{11, 10, 52, 30}, 0, 1, 550 - 100, 30}, // the form's layout width is 550
        {{14, 50}, 0, 1, 275, 12},
    };
    for (auto &c : cases) {
        auto *combo = new GwComboBox(31);
        combo->Create(&owner, form, 100, 0, GwArgs(c.args));
        EXPECT_EQ(combo->maxItems, c.maxItems);
        EXPECT_EQ(combo->editable, c.editable);
        EXPECT_EQ(GetWindowRect(combo->handle).left, c.x);
        EXPECT_EQ(GetWindowRect(combo->handle).top, c.y);
        // Checks the window itself and not just the flag: a combo box that can't be edited has no
        // edit field, and ComboEdit answers 0 for it.
        EXPECT_EQ(ComboEdit(combo->handle) != 0, c.editable == 1);
    }
}

// The search ignores case and compares beginnings. It starts at the second entry, so "AP" finds
// apricot in row 2 before apple in row 0. In the second combo box banana doesn't match "app", and
// the search wraps round to apple. The answer is 1 for a match and 0 for none.
TEST_F(GwForms, ComboBoxSelectTextStartsAtTheSecondEntryAndWraps) {
    GwComboBox *combo = MakeCombo({53, 0, 0});
    const char *items[] = {"apple", "banana", "apricot"};
    combo->SetItems(items, 3);
    EXPECT_EQ(combo->SelectText("AP"), 1);
    EXPECT_EQ(ComboCurrent(combo->handle), 2);
    EXPECT_EQ(combo->SelectText("b"), 1);
    EXPECT_EQ(ComboCurrent(combo->handle), 1);
    GwComboBox *wrap = MakeCombo({53, 0, 0});
    const char *one[] = {"apple", "banana"};
    wrap->SetItems(one, 2);
    EXPECT_EQ(wrap->SelectText("app"), 1);
    EXPECT_EQ(ComboCurrent(wrap->handle), 0);
    EXPECT_EQ(wrap->SelectText("x"), 0);
    // SelectItem counts from 1 while ComboCurrent counts from 0: item 2 of apple and banana is
    // banana, in row 1.
    wrap->SelectItem(2);
    char *text = wrap->GetText();
    EXPECT_STREQ(text, "banana");
    std::free(text);
    wrap->DeleteAllItems();
    wrap->SetText("");
    // An empty field gives null and not an empty string, so a caller has to check before reading
    // the text. When there is a text, the caller frees it, as above.
    EXPECT_EQ(wrap->GetText(), nullptr);
}

// Both ways of giving a text, choosing a row and pressing Enter, reach the same callback with the
// form, the text and the owner.
TEST_F(GwForms, AChosenDropDownRowAndEnterInTheFieldReachTheCallback) {
    GwComboBox *combo = MakeCombo({1, OnCombo, 51, 20, 52, 50, 0});
    combo->AddItem("first");
    combo->AddItem("second");
    driver->ChooseInCombo(combo->handle, 1);
    EXPECT_EQ(GetText(combo->handle), "second");
    // Moves the caret behind the text, so that the "!" is added to "second" wherever the choice
    // left the caret.
    driver->Key(kKeyEnd);
    driver->Type("!\n");
    EXPECT_EQ(events, (std::vector<std::string>{"combo 'second' form owner", "combo 'second!' form owner"}));
    EXPECT_EQ(GetText(combo->handle), "second!") << "Enter types nothing";
}

// Create also serves as an update. Called again on the same object with equal items it leaves the
// list and its selection alone. With different items it fills the list anew and clears the
// selection, so ComboCurrent gives -1. In neither case is the control added to its form a second
// time.
TEST_F(GwForms, AComboControlMadeAgainWithEqualItemsChangesNothing) {
    auto *control = new GwComboControl(40);
    const char *items[] = {"one", "two"};
    control->Create(form, 0, {1, OnCombo, 26, "Pick", 45, 2, 46, items, 51, 10, 52, 20, 0});
    // Create takes no owner, so it is set by hand. Without it the event below would lack its "
    // owner".
    control->owner = &owner;
    // The label stands 3 below the y of 20 that was asked for. The list starts where the label
    // ends, at 10 + 60 = 70.
    EXPECT_EQ(GetWindowRect(control->labelWindow), RectXYWH(10, 23, 60, 14));
    EXPECT_EQ(GetWindowRect(control->listWindow).left, 70);
    EXPECT_EQ(GetWindowRect(control->listWindow).Width(), 140);
    control->SelectItem(2);
    // Names the same two items one at a time with 44, where the first call gave a count and an
    // array. Only the items themselves decide whether anything changed.
    control->Create(form, 0, {26, "Pick", 44, "one", 44, "two", 0});
    EXPECT_EQ(ComboCurrent(control->listWindow), 1) << "nothing changed";
    EXPECT_EQ(form->controls.count, 1);
    control->Create(form, 1, {44, "one", 44, "two", 44, "three", 0});
    EXPECT_EQ(ListCount(control->listWindow), 3);
    EXPECT_EQ(ComboCurrent(control->listWindow), -1);
    EXPECT_EQ(form->controls.count, 1) << "added to its form once";
    // The last Create named no callback, yet the choice still reaches OnCombo: what the first call
    // set is kept.
    driver->ChooseInCombo(control->listWindow, 2);
    EXPECT_EQ(events, std::vector<std::string>{"combo 'three' form owner"});
    // Above its list, and at the right edge.
    auto *above = new GwComboControl(41);
    // 11, 10 ties the control to the form's right edge, and 47, 19 puts the label above the list,
    // so the list starts at the default top of 12 plus the label's height of 14.
    above->Create(form, 0, {26, "Up", 47, 19, 11, 10, 44, "x", 0});
    EXPECT_EQ(GetWindowRect(above->labelWindow).left, form->layout.width - 146);
    EXPECT_EQ(GetWindowRect(above->listWindow).top, 12 + 14);
}

// The push button is created straight in the form's frame with no GwControl behind it. Its click
// still sends the form a command, and the form has to report the missing object instead of
// following a null pointer.
TEST_F(GwForms, AFormCommandFromAWindowWithoutObjectIsReported) {
    expectUnexpectedBoxes = true;
    WindowSpec spec;
    spec.windowClass = WindowClass::kPushButton;
    spec.parent = form->frame;
    spec.id = 77;
    spec.style = kStyleVisible;
    spec.rect = RectXYWH(5, 5, 40, 20);
    Handle stray = CreateWindow(spec);
    driver->Click(stray);
    EXPECT_EQ(debug, std::vector<std::string>{"ERROR in GwFormWndProc : NULL GwControl pointer"});
}

// ---- Radio and button windows

constexpr GwButtonEntry kThree[] = {{101, "One"}, {102, "Two"}, {103, "Three"}, {0, nullptr}};
// Two rows and two columns for three entries. Filled column by column, One and Two stand in the
// first column and Three at the top of the second. The entry with a null label ends the list and
// makes no button.
constexpr GwButtonTable kTwoByTwo = {2, 2, kThree};

// Buttons are 53 x 20. Radio buttons step by 59 across and 22 down, which leaves gaps of 6 and 2.
// Push buttons step by 63 and 24, which leaves 10 and 4. A caption moves the grid down by 10 in a
// radio window and by 5 in a button window. A change to either grid has to change these numbers.
TEST_F(GwForms, ButtonGridsFillColumnByColumnAtTheGridRulesPixels) {
    struct Case {
        bool radio;
        bool caption;
        std::vector<Point> at; // relative to the layout position
    } cases[] = {
        {true, true, {{6, 25}, {6, 47}, {6 + 59, 25}}},
        {true, false, {{6, 15}, {6, 37}, {6 + 59, 15}}},
        {false, true, {{10, 20}, {10, 44}, {10 + 63, 20}}},
        {false, false, {{10, 15}, {10, 39}, {10 + 63, 15}}},
    };
    for (auto &c : cases) {
        GwButtonGroup *group;
        std::vector<GwArg> args = {36, &kTwoByTwo, 51, 300, 52, 50};
        if (c.caption)
            args.insert(args.end(), {26, "Group"});
        if (c.radio) {
            auto *radio = new GwRadioWindow(gwWindowManager.NextId());
            radio->Init(window, 150, 100, GwArgs(args));
            group = radio;
        } else {
            auto *buttons = new GwButtonWindow(gwWindowManager.NextId());
            buttons->Init(window, 150, 100, GwArgs(args));
            group = buttons;
        }
        window->AddChild(group);
        ASSERT_EQ(group->buttons.count, 3);
        for (int i = 0; i < 3; ++i) {
            Rect r = GetWindowRect(group->buttons.At(i)->handle);
            // Taking off the layout's corner leaves offsets inside the group, so the table doesn't
            // depend on the 300 and 50 given above.
            EXPECT_EQ(Point({r.left - group->layout.x, r.top - group->layout.y}), c.at[i]) << i;
            EXPECT_EQ(r.Width(), 53);
            EXPECT_EQ(r.Height(), 20);
        }
    }
}

// A control's rectangle in its top-level window's paint.
Rect PaintedRect(Handle window, Handle control) {
    // GetWindowRect is relative to the direct parent, which may be a frame inside the window, so
    // it gives only the size here. The position is the difference of two screen positions.
    Point at = ClientToScreen(control, {0, 0}), origin = ClientToScreen(window, {0, 0});
    Rect r = GetWindowRect(control);
    return RectXYWH(at.x - origin.x, at.y - origin.y, r.Width(), r.Height());
}

// Where the last paint drew `label` inside `area`: its start and its clip's left and right edges.
struct DrawnLabel {
    int x = 0, clipLeft = 0, clipRight = 0;
};
// Goes through the drawing operations for text with this label and returns the first whose clip
// starts inside the area. The same label drawn elsewhere in the window is passed over, and no
// match gives an empty optional.
std::optional<DrawnLabel> FindLabel(const std::vector<std::string> &list, const std::string &label, Rect area) {
    for (const std::string &op : list) {
        // The quotes are part of the search, so a label matches only as a whole and not as a piece
        // of a longer one.
        std::size_t quoted = op.find(" '" + label + "' clip ");
        if (op.rfind("text ", 0) != 0 || quoted == std::string::npos)
            continue;
        DrawnLabel d;
        int y = 0, top = 0, width = 0, height = 0;
        // The second scan starts behind the matched piece: a space and a quote (2), the label,
        // then the closing quote and " clip " (7). For Hex that is 3 + 9 = 12 characters on. A
        // line that doesn't yield all six numbers is skipped.
        if (std::sscanf(op.c_str(), "text %d,%d", &d.x, &y) != 2 ||
            std::sscanf(op.c_str() + quoted + label.size() + 9, "%d,%d,%dx%d", &d.clipLeft, &top, &width,
                        &height) != 4 ||
            !area.Contains({d.clipLeft, top}))
            continue;
        d.clipRight = d.clipLeft + width;
        return d;
    }
    return std::nullopt;
}

// The colour of the fill that covers the whole of `control` in the last paint of the window.
std::string BackgroundOf(const std::vector<std::string> &list, Handle window, Handle control) {
    // Returns what follows the rectangle in the first fill that matches it exactly, which is the
    // colour. If nothing matches, the answer "(none)" equals no colour, so a comparison fails with
    // a readable message.
    Rect r = PaintedRect(window, control);
    char expected[64];
    // The space at the end keeps a height of 1 from matching one of 15.
    std::snprintf(expected, sizeof expected, "fill %d,%d,%dx%d ", r.left, r.top, r.Width(), r.Height());
    for (const std::string &op : list)
        if (op.rfind(expected, 0) == 0)
            return op.substr(std::strlen(expected));
    return "(none)";
}

// The labels differ widely in length, so the buttons fit only if the longest, Disassemble, sets
// the width for all four.
constexpr GwButtonEntry kLongLabels[] = {{101, "Hex"}, {102, "Decimal"}, {103, "Octal"}, {104, "Disassemble"},
                                         {0, nullptr}};
constexpr GwButtonTable kLongTable = {2, 2, kLongLabels};

// Makes each kind of group once with the default width and once with a width of 120 given by 55,
// then checks the labels as they were painted, in two fonts. A group has to widen its buttons by
// itself when the label font changes after it was made.
TEST_F(GwForms, ButtonGroupsMakeTheirButtonsAsWideAsTheWidestLabelInTheFontInUse) {
    struct Case {
        bool radio;
        int width; // 0: the default
    } cases[] = {{true, 0}, {false, 0}, {true, 120}, {false, 120}};
    int y = 10;
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.radio ? "radio" : "push") + " " + std::to_string(c.width));
        std::vector<GwArg> args = {36, &kLongTable, 51, 300, 52, y};
        if (c.width)
            args.insert(args.end(), {55, c.width});
        // Each group is 100 high and the next starts 110 lower, so none covers the labels of
        // another.
        y += 110;
        GwButtonGroup *group;
        if (c.radio) {
            auto *radio = new GwRadioWindow(gwWindowManager.NextId());
            radio->Init(window, 290, 100, GwArgs(args));
            group = radio;
        } else {
            auto *buttons = new GwButtonWindow(gwWindowManager.NextId());
            buttons->Init(window, 290, 100, GwArgs(args));
            group = buttons;
        }
        window->AddChild(group);
        // Label fonts of two widths: the one at the start, then a wider one set later.
        for (const char *face : {"", "DejaVu Sans Mono"}) {
            if (*face)
                gwApplication.SetResources(window, {kGwLabelFontName, face, kGwLabelFontSize, 9, 0});
            SCOPED_TRACE(face);
            // The pump carries out the paint asked for here. Read any earlier, the display list
            // could still hold the labels in the font before.
            Invalidate(window->handle);
            driver->Pump();
            const auto &list = backend->GetSurface(1)->displayList;
            for (int i = 0; i < 4; ++i) {
                const std::string &label = static_cast<GwButtonData *>(group->buttons.At(i))->label;
                Handle button = group->buttons.At(i)->handle;
                std::optional<DrawnLabel> drawn = FindLabel(list, label, PaintedRect(window->handle, button));
                ASSERT_TRUE(drawn) << label;
                // The text may start no further left than its clip and end no further right, so no
                // letter is cut off.
                EXPECT_GE(drawn->x, drawn->clipLeft) << label;
                EXPECT_LE(drawn->x + TextWidth(gwApplication.labelFont, label), drawn->clipRight) << label;
                Rect r = GetWindowRect(button);
                EXPECT_EQ(r.Width(), GetWindowRect(group->buttons.At(0)->handle).Width()) << "one grid";
                if (c.width) {
                    EXPECT_EQ(r.Width(), c.width) << "a width given wide enough stays";
                }
            }
            // The second column starts after the first ends.
            EXPECT_LE(GetWindowRect(group->buttons.At(1)->handle).right,
                      GetWindowRect(group->buttons.At(2)->handle).left);
        }
        // Puts the narrower font back before the next group is made. Otherwise its first pass,
        // which sets no font, would run in DejaVu Sans Mono.
        gwApplication.SetResources(window, {kGwLabelFontName, "MS Sans Serif", kGwLabelFontSize, 8, 0});
    }
}

// Finds the fill behind each control in the display list and compares its colour. The toggle and
// the radio buttons take the system's button face so that they blend into their frame, while the
// edit stays white.
TEST_F(GwForms, CheckAndRadioLabelsArePaintedOnTheirFramesBackground) {
    auto *toggle = new GwToggle(11);
    toggle->Initialise(form, 100, 0, {26, "Wrap", 51, 10, 52, 30, 0});
    auto *edit = new GwEdit(12);
    edit->Initialise(form, 100, 20, {51, 10, 52, 60, 0});
    auto *radio = new GwRadioWindow(gwWindowManager.NextId());
    radio->Init(window, 150, 100, {36, &kTwoByTwo, 51, 420, 52, 10, 26, "Radix", 0});
    window->AddChild(radio);
    Invalidate(window->handle);
    driver->Pump();
    const auto &list = backend->GetSurface(1)->displayList;
    const Colour face = GetSystemColour(SystemColour::kButtonFace);
    char faceText[8];
    // Eight bytes hold the "#", six hexadecimal digits and the closing zero, in the form the
    // display list writes colours.
    std::snprintf(faceText, sizeof faceText, "#%02x%02x%02x", Red(face), Green(face), Blue(face));
    EXPECT_EQ(BackgroundOf(list, window->handle, toggle->handle), faceText);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BackgroundOf(list, window->handle, radio->buttons.At(i)->handle), faceText) << i;
    // An edit field keeps the application's background colour.
    EXPECT_EQ(BackgroundOf(list, window->handle, edit->handle), "#ffffff");
}

// The selection is an index and the notification carries the id: a click on the third button
// selects 2 and logs 103. An index of -1 means none, and setting it clears the choice. SetSelected
// notifies nobody, so the log holds only the click.
TEST_F(GwForms, RadioWindowsSelectOneButtonAndNotifyClicks) {
    auto *radio = new GwRadioWindow(gwWindowManager.NextId());
    radio->Init(window, 150, 100, {36, &kTwoByTwo, 1, OnButton, 51, 300, 52, 50, 0});
    window->AddChild(radio);
    EXPECT_EQ(radio->GetSelected(), -1);
    radio->SetSelected(0);
    radio->SetSelected(1);
    EXPECT_EQ(radio->GetSelected(), 1);
    EXPECT_FALSE(ButtonGetCheck(radio->buttons.At(0)->handle));
    radio->SetSelected(-1);
    EXPECT_EQ(radio->GetSelected(), -1);
    driver->Click(radio->buttons.At(2)->handle);
    EXPECT_EQ(radio->GetSelected(), 2);
    EXPECT_EQ(events, std::vector<std::string>{"button 103 'Three'"});

    // A new size places a radio window's buttons again by the grid.
    SendMessage(window->handle, kMsgSize, 0, MakeWord(800, 600));
    EXPECT_EQ(GetWindowRect(radio->buttons.At(2)->handle).left, radio->layout.x + 6 + 59);

    auto *buttons = new GwButtonWindow(gwWindowManager.NextId());
    buttons->Init(window, 150, 100, {36, &kTwoByTwo, 1, OnButton, 51, 100, 52, 200, 0});
    window->AddChild(buttons);
    driver->Click(buttons->buttons.At(1)->handle);
    EXPECT_EQ(events.back(), "button 102 'Two'");
    // SetSensitivity takes a button's id, 101, where At takes its index, 0.
    buttons->SetSensitivity(101, 0);
    EXPECT_FALSE(IsEnabled(buttons->buttons.At(0)->handle));
}

// A group with no table and one whose table has no entries get different reports. Neither stops
// the test: the groups exist afterwards and still answer SetSensitivity.
TEST_F(GwForms, ButtonGroupsReportMissingTablesLongLabelsAndUnknownButtons) {
    expectUnexpectedBoxes = true;
    // The entry below keeps only a pointer to these characters, so the string has to live as long
    // as the table that refers to it.
    static const std::string longLabel(70, 'L');
    static const GwButtonEntry longEntries[] = {{1, longLabel.c_str()}, {0, nullptr}};
    static const GwButtonTable longTable = {1, 1, longEntries};
    static const GwButtonTable noEntries = {1, 1, nullptr};
    auto *radio = new GwRadioWindow(gwWindowManager.NextId());
    radio->Init(window, 100, 60, {0});
    auto *empty = new GwButtonWindow(gwWindowManager.NextId());
    empty->Init(window, 100, 60, {36, &noEntries, 0});
    auto *cut = new GwRadioWindow(gwWindowManager.NextId());
    cut->Init(window, 100, 60, {36, &longTable, 0});
    // The report quotes all 70 characters, but the button keeps the first 63.
    EXPECT_EQ(static_cast<GwButtonData *>(cut->buttons.At(0))->label, std::string(63, 'L'));
    cut->SetSensitivity(5, 0);
    empty->SetSensitivity(6, 1);
    EXPECT_EQ(debug, (std::vector<std::string>{
                         "ERROR in GwRadioWindow - no subwindow contents defined",
                         "ERROR in GwButtonWindow - no control definition",
                         "ERROR in GwRadioWindow - '" + longLabel + "' too long (truncating)",
                         "ERROR in GwRadioWindow::SetSensitivity - no data for button 5",
                         "ERROR in GwButtonWindow::SetSensitivity - no data for button 6",
                     }));
    // Unlike the groups of the other tests, these were not given to the window with AddChild, so
    // the test deletes them itself.
    delete radio;
    delete empty;
    delete cut;
}

} // namespace

namespace {

// A form's controls take the label font whenever it changes and are laid out in it: each text shows
// whole in the font its control draws with, the controls of a row keep their order and gaps, a form
// of a fixed height holds them and the subwindow below it moves down; in the font they were made for
// they stand where they were made. Measured with the installed fonts.
TEST_F(GwTest, AFormLaysItsControlsOutInTheLabelFontItDrawsWith) {
    Start();
    // Switched on before the window is made, so that the positions recorded below are measured
    // with the same fonts as the passes of the loop.
    backend->UseInstalledFonts(true);
    GwWindow *window = MakeWindow(600, 450);
    int owner = 0;
    auto *form = new GwForm(gwWindowManager.NextId());
    // At 42 pixels the form has little room to spare for one row of controls, so it has to grow
    // with a large label font. The second form is attached to it and has to follow.
    form->Create(&owner, window, 1, 500, 42, {3, "Row", 0});
    window->AddChild(form);
    auto *below = new GwForm(gwWindowManager.NextId());
    below->Create(&owner, window, 1, 500, 100,
                  {26, "Below", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(form), 0});
    window->AddChild(below);
    // The five controls stand in one row, 10 pixels apart: 5 + 30 = 35 and the next at 45, then 70
    // and 80, 180 and 190, 250 and 260. A label that grows has to push the ones to its right
    // along.
    auto *stop = new GwIconButton(gwWindowManager.NextId());
    stop->Create(form, 30, 20, {26, "Stop", 51, 5, 52, 12, 0});
    auto *find = new GwStatic(gwWindowManager.NextId());
    find->Initialise(form, 25, 20, {26, "Find:", 51, 45, 52, 15, 0});
    auto *combo = new GwComboBox(gwWindowManager.NextId());
    combo->Create(&owner, form, 100, 400, {51, 80, 52, 12, 53, 1, 0});
    auto *wrap = new GwToggle(gwWindowManager.NextId());
    wrap->Initialise(form, 60, 20, {26, "Wrap", 51, 190, 52, 14, 0});
    auto *field = new GwEdit(gwWindowManager.NextId());
    field->Initialise(form, 80, 20, {51, 260, 52, 12, 0});
    window->Manage(1);
    driver->Pump();
    std::vector<Rect> madeAt;
    // Kept in order from left to right, because the overlap check below compares each control with
    // the one before it.
    const std::vector<GwControl *> row = {stop, find, combo, wrap, field};
    for (GwControl *c : row)
        madeAt.push_back(GetWindowRect(c->handle));
    // The sizes go up and down and end at 8, the size the controls were placed for. There each
    // must stand exactly where it was made, so rounding carried over from one font change to the
    // next would show up in the last pass.
    for (int size : {24, 6, 16, 8}) {
        SCOPED_TRACE(size);
        gwApplication.SetResources(window, {kGwLabelFontName, "MS Sans Serif", kGwLabelFontSize, size, 0});
        driver->Pump();
        const FontMetrics m = GetFontMetrics(gwApplication.labelFont);
        const int line = m.height + m.externalLeading;
        const Rect inside = GetClientRect(form->frame);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Handle h = row[i]->handle;
            const Rect r = GetWindowRect(h);
            // The edit alone draws in the fixed font, so a change of the label font must leave its
            // font as it is.
            EXPECT_EQ(GetFont(h), row[i] == field ? gwApplication.fixedFont : gwApplication.labelFont) << i;
            EXPECT_TRUE(r.left >= inside.left && r.top >= inside.top && r.right <= inside.right &&
                        r.bottom <= inside.bottom)
                << i << " outside its form";
            if (i > 0) {
                EXPECT_GE(r.left, GetWindowRect(row[i - 1]->handle).right) << i << " overlaps the one before";
            }
            // The field and the combo box have no label to show whole, so only the other three are
            // measured. A static needs the width of its text. For the icon button and the toggle,
            // ButtonWidthFor works the width out from the kind of control as well.
            if (row[i] != field && row[i] != combo) {
                const int text = GetClass(h) == WindowClass::kStatic
                                     ? TextWidth(gwApplication.labelFont, GetText(h))
                                     : ButtonWidthFor(GetClass(h), gwApplication.labelFont, GetText(h));
                EXPECT_GE(r.Width(), text) << i;
                EXPECT_GE(r.Height(), line) << i;
            }
            if (size == 8) {
                EXPECT_EQ(r, madeAt[i]) << i << " not where it was made";
            }
        }
        // Both checks answer with a text of what they found, so an empty one passes, and a failure
        // prints the findings.
        EXPECT_EQ(LayoutReport(CheckLayout(window->handle)), "");
        EXPECT_EQ(CheckPlacement(window->handle), "");
        // Compares the frames as they now stand: if the upper form grew without a new layout for
        // the lower one, they would overlap here.
        EXPECT_GE(GetWindowRect(below->frame).top, GetWindowRect(form->frame).bottom);
    }
}

} // namespace
