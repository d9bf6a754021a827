// The keyboard in the kit's windows as a user who types meets it: where the keys go after a notice or
// a dialog closes, which field a dialog opens with, Tab and Shift+Tab in reading order, Enter and
// Escape.
#include "platform/kitui/dialogs.h"
#include "platform/kitui/listview.h"
#include "platform/kitui/menus.h"
#include "platform/kitui/tests/fixture.h"

namespace kitui {
namespace {

constexpr const char *kLayouts = R"("Fields" = {
    "Title" = "Fields"
    "Size" = ints [300, 120]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "label" "Tag" = "FirstLabel" "Title" = "First:" "Rect" = ints [10, 90, 60, 20] },
        { "Class" = "text" "Tag" = "First" "Rect" = ints [80, 90, 200, 22] },
        { "Class" = "label" "Tag" = "SecondLabel" "Title" = "Second:" "Rect" = ints [10, 60, 60, 20] },
        { "Class" = "text" "Tag" = "Second" "Rect" = ints [80, 60, 200, 22] },
        { "Class" = "text" "Tag" = "Third" "Rect" = ints [80, 30, 200, 22] } ] }
}
"Options" = {
    "Class" = "confirm"
    "Title" = "Options"
    "Size" = ints [320, 200]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "notebook" "Tag" = "Notebook" "Rect" = ints [8, 40, 304, 152]
          "ItemList" = { "Objects" = dicts [
            { "Class" = "page" "Tag" = "Files" "Title" = "Files"
              "ItemList" = { "Objects" = dicts [
                { "Class" = "label" "Tag" = "OutputLabel" "Title" = "Output file:" "Rect" = ints [8, 90, 80, 20] },
                { "Class" = "text" "Tag" = "Output" "Rect" = ints [96, 89, 190, 22] },
                { "Class" = "toggle" "Tag" = "Quiet" "Title" = "Quiet" "Rect" = ints [8, 30, 80, 20] },
                { "Class" = "button" "Tag" = "Browse" "Title" = "Browse" "Rect" = ints [200, 30, 80, 22] },
                { "Class" = "label" "Tag" = "IncludeLabel" "Title" = "Include:" "Rect" = ints [8, 60, 80, 20] },
                { "Class" = "text" "Tag" = "Include" "Rect" = ints [96, 59, 190, 22] } ] } },
            { "Class" = "page" "Tag" = "Code" "Title" = "Code"
              "ItemList" = { "Objects" = dicts [
                { "Class" = "toggle" "Tag" = "-g" "Title" = "Debug" "Rect" = ints [8, 60, 80, 20] } ] } } ] } },
        { "Class" = "button" "Tag" = "Help" "Title" = "Help" "Rect" = ints [8, 8, 80, 24] } ] }
}
"Choosing" = {
    "Class" = "confirm"
    "Title" = "Choosing"
    "Size" = ints [300, 120]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "list" "Tag" = "Choices" "Rect" = ints [10, 10, 200, 100] } ] }
}
"Listing" = {
    "Title" = "Listing"
    "Size" = ints [300, 120]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "list" "Tag" = "Choices" "Rect" = ints [10, 10, 200, 100] } ] }
}
"Telling" = {
    "Class" = "confirm"
    "Title" = "Telling"
    "Size" = ints [300, 60]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "label" "Tag" = "Told" "Title" = "Built." "Rect" = ints [10, 30, 200, 20] },
        { "Class" = "button" "Tag" = "Help" "Title" = "Help" "Rect" = ints [10, 4, 80, 24] } ] }
}
"Ticking" = {
    "Class" = "confirm"
    "Title" = "Ticking"
    "Size" = ints [300, 60]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "button" "Tag" = "Help" "Title" = "Help" "Rect" = ints [10, 30, 80, 24] },
        { "Class" = "toggle" "Tag" = "Quiet" "Title" = "Quiet" "Rect" = ints [10, 4, 80, 20] } ] }
}
"Reading" = {
    "Class" = "confirm"
    "Title" = "Reading"
    "Size" = ints [300, 100]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "textview" "Tag" = "Notes" "Rect" = ints [10, 34, 280, 60] },
        { "Class" = "button" "Tag" = "Help" "Title" = "Help" "Rect" = ints [10, 4, 80, 24] } ] }
}
"Asking" = {
    "Class" = "confirm"
    "Title" = "Asking"
    "Size" = ints [300, 60]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "text" "Tag" = "Answer" "Rect" = ints [10, 20, 200, 22] } ] }
})";

class Keys : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        StartWith(kLayouts);
    }
    // The window the user works in, its second field holding the keys.
    Dialog *Working() {
        auto *w = Load<Dialog>("Fields");
        w->Open();
        driver->Pump();
        driver->Click(*driver->FindItem(*w, "Second"));
        EXPECT_EQ(wsys::GetFocus(), driver->FindItem(*w, "Second")->Handle());
        return w;
    }
    // A key typed ahead of a busy program: the server sends it to the surface that holds the X focus
    // as it is typed.
    void TypeAhead(int key, int modifiers, std::string_view text) {
        const wsys::SurfaceId surface = backend->Focused();
        for (auto type : {wsys::InputEvent::kKeyDown, wsys::InputEvent::kKeyUp}) {
            wsys::InputEvent e;
            e.type = type;
            e.surface = surface;
            e.key = key;
            e.modifiers = modifiers;
            e.text = type == wsys::InputEvent::kKeyDown ? text : std::string_view{};
            backend->Feed(e);
        }
    }
    // Where the keys are: the active window and the window holding the focus.
    void ExpectKeysAt(Window &window, Item &item, const char *after) {
        driver->Pump();
        EXPECT_EQ(wsys::GetActiveWindow(), window.Handle()) << after;
        EXPECT_EQ(wsys::GetFocus(), item.Handle()) << after;
    }
};

TEST_F(Keys, AfterANoticeOrAModalDialogTheKeysGoBackToTheControlThatHadThem) {
    Dialog *w = Working();
    Item &second = *driver->FindItem(*w, "Second");
    // A notice asked with no owner named, answered by Return.
    driver->AnswerWith([&] { driver->Key(wsys::kKeyEnter); });
    EXPECT_EQ(Notice("Refused").Process(), Answer::kOk);
    ExpectKeysAt(*w, second, "a notice");
    // A modal dialog that the working window leads, and one it does not lead, ended by Escape or OK.
    for (bool led : {true, false})
        for (int key : {wsys::kKeyEscape, wsys::kKeyEnter}) {
            ConfirmDialog *asking = Load<ConfirmDialog>("Asking");
            if (led)
                asking->SetLeader(w);
            driver->AnswerWith([&] { driver->Key(key); });
            asking->Process();
            ExpectKeysAt(*w, second, led ? "a led dialog" : "a dialog opened from the window");
        }
    // A window closed while another is open: the keys go to the one it was opened from.
    Dialog *other = Load<Dialog>("Fields");
    other->Open();
    driver->Pump();
    EXPECT_EQ(wsys::GetActiveWindow(), other->Handle());
    other->Close();
    ExpectKeysAt(*w, second, "a plain window closed");
}

// A window busy (blocked) while a notice shows, or while a dialog it leads closes, gets no keys from
// the layer: it takes them back, to the control that had them, once unblocked; but a window opened
// while it was busy keeps them.
TEST_F(Keys, ABlockedWindowTakesTheKeysBackOnceUnblockedUnlessAWindowOpenedMeanwhileHasThem) {
    Dialog *w = Working();
    Item &second = *driver->FindItem(*w, "Second");
    w->Block();
    driver->AnswerWith([&] { driver->Key(wsys::kKeyEnter); });
    EXPECT_EQ(Notice("Cannot be opened").Process(), Answer::kOk);
    w->Unblock();
    ExpectKeysAt(*w, second, "a notice while blocked");

    Dialog *led = Load<Dialog>("Fields");
    led->SetLeader(w);
    led->Open();
    driver->Pump();
    ASSERT_EQ(wsys::GetActiveWindow(), led->Handle());
    w->Block();
    led->Close();
    w->Unblock();
    ExpectKeysAt(*w, second, "a led dialog closed while blocked");

    w->Block();
    Dialog *opened = Load<Dialog>("Fields");
    opened->Open();
    w->Unblock();
    driver->Pump();
    EXPECT_EQ(wsys::GetActiveWindow(), opened->Handle()) << "a window opened while blocked";
}

// Closed and opened again, a dialog starts in its first field as it did the first time; opened while
// it shows, it keeps the control that has the keys.
TEST_F(Keys, ADialogOpenedAgainStartsInItsFirstField) {
    auto *d = Load<Dialog>("Fields");
    Item &first = *driver->FindItem(*d, "First");
    Item &second = *driver->FindItem(*d, "Second");
    d->Open();
    driver->Pump();
    EXPECT_EQ(wsys::GetFocus(), first.Handle());
    driver->Key(wsys::kKeyTab);
    EXPECT_EQ(wsys::GetFocus(), second.Handle());
    d->Open();
    EXPECT_EQ(wsys::GetFocus(), second.Handle()) << "brought up while open";
    d->Close();
    d->Open();
    driver->Pump();
    EXPECT_EQ(wsys::GetFocus(), first.Handle()) << "opened again";
}

// Keys typed ahead of a busy program and read together: each Tab goes on from where the one before it
// left the keys, and the text after them lands in the field they reached, not in the first.
TEST_F(Keys, TabsTypedAheadEachGoOnFromWhereTheLastLeftTheKeys) {
    auto *d = Load<Dialog>("Fields");
    auto &first = dynamic_cast<TextItem &>(*driver->FindItem(*d, "First"));
    auto &third = dynamic_cast<TextItem &>(*driver->FindItem(*d, "Third"));
    d->Open();
    driver->Pump();
    ASSERT_EQ(wsys::GetFocus(), first.Handle());
    TypeAhead(wsys::kKeyTab, 0, "\t");
    TypeAhead(wsys::kKeyTab, 0, "\t");
    TypeAhead('X', 0, "x");
    driver->Pump();
    EXPECT_EQ(wsys::GetFocus(), third.Handle());
    EXPECT_EQ(third.GetText(), "x");
    EXPECT_EQ(first.GetText(), "");
}

// A menu's key, its entry's key that opens a dialog, and keys for the dialog typed at once, all sent by
// the server to the window that held the focus as they were typed: those after the entry's key go to
// the dialog once it has opened (End and Shift+Home select its first field's text, which the typed
// text replaces), none to the window the menu belongs to, though the X focus reaches the dialog only
// after them.
TEST_F(Keys, KeysTypedAfterAMenuEntryThatOpensADialogGoToTheDialog) {
    backend->TellFocus(true);
    auto *w = Load<Dialog>("Fields");
    auto bar = std::make_unique<MenuBar>();
    auto menu = std::make_unique<Menu>("&Configuration", kit::Name("Configuration"));
    menu->AppendEntry(std::make_unique<MenuEntry>("&Fields", kit::Name("Fields"), kit::Name("OpenFields")));
    bar->AppendMenu(std::move(menu));
    w->SetMenuBar(std::move(bar));
    auto *d = Load<Dialog>("Fields");
    w->Space().AddFunctions({{kit::Name("OpenFields"), [&](Attributes &) {
                                  d->Open();
                                  return true;
                              }}});
    w->Open();
    driver->Pump();
    auto &working = dynamic_cast<TextItem &>(*driver->FindItem(*w, "First"));
    auto &opened = dynamic_cast<TextItem &>(*driver->FindItem(*d, "First"));
    working.SetText("kept");
    opened.SetText(".c");
    ASSERT_EQ(wsys::GetFocus(), working.Handle());
    TypeAhead('C', wsys::kModAlt, {});
    TypeAhead('F', 0, "f");
    TypeAhead(wsys::kKeyEnd, 0, {});
    TypeAhead(wsys::kKeyHome, wsys::kModShift, {});
    TypeAhead('X', 0, "x");
    driver->Pump();
    EXPECT_EQ(wsys::GetActiveWindow(), d->Handle());
    EXPECT_EQ(opened.GetText(), "x");
    EXPECT_EQ(working.GetText(), "kept");
}

std::vector<std::string> Tags(const std::vector<Item *> &items) {
    std::vector<std::string> tags;
    for (Item *item : items)
        tags.push_back(item->Tag().Text());
    return tags;
}

TEST_F(Keys, ADialogOpensWithTheKeysInItsFirstFieldAndTabMovesInReadingOrder) {
    auto *d = Load<ConfirmDialog>("Options");
    auto &output = *dynamic_cast<TextItem *>(driver->FindItem(*d, "Notebook/Files/Output"));
    auto &include = *dynamic_cast<TextItem *>(driver->FindItem(*d, "Notebook/Files/Include"));
    // Rows from the top, left to right; the notebook's tabs before its page; the dialog's row last.
    EXPECT_EQ(Tags(d->TabStops()), (std::vector<std::string>{"Notebook", "Output", "Include", "Quiet",
                                                             "Browse", "Help", "Cancel", "OK"}));
    driver->AnswerWith([&] {
        EXPECT_EQ(wsys::GetFocus(), output.Handle()) << "the first field has the keys";
        driver->Type("a1");
        driver->Key(wsys::kKeyTab);
        driver->Type("b2");
        EXPECT_EQ(output.GetText(), "a1");
        EXPECT_EQ(include.GetText(), "b2");
        // Shift+Tab goes back and selects the text, which typing replaces.
        driver->Key(wsys::kKeyTab, wsys::kModShift);
        driver->Type("c3");
        EXPECT_EQ(output.GetText(), "c3");
        // Round the dialog: from the last button to the notebook's tabs, and back.
        for (int i = 0; i < 6; ++i)
            driver->Key(wsys::kKeyTab);
        EXPECT_EQ(wsys::GetFocus(), d->RowButton(ConfirmDialog::kOkId)->Handle());
        driver->Key(wsys::kKeyTab);
        EXPECT_EQ(wsys::GetFocus(), driver->FindItem(*d, "Notebook")->Handle());
        driver->Key(wsys::kKeyTab, wsys::kModShift);
        EXPECT_EQ(wsys::GetFocus(), d->RowButton(ConfirmDialog::kOkId)->Handle());
        driver->Key(wsys::kKeyEscape);
    });
    EXPECT_EQ(d->Process(), Answer::kCancel);
    // Another page: its items in the order; a disabled item is passed over.
    auto *notebook = dynamic_cast<Notebook *>(driver->FindItem(*d, "Notebook"));
    driver->SelectTab(*notebook, 1);
    d->RowButton(ConfirmDialog::kCancelId)->SetEnabled(false);
    EXPECT_EQ(Tags(d->TabStops()), (std::vector<std::string>{"Notebook", "-g", "Help", "OK"}));
}

TEST_F(Keys, TheTextOfTheFieldADialogOpensInIsSelectedSoThatTypingReplacesIt) {
    auto *d = Load<ConfirmDialog>("Asking");
    auto &answer = *dynamic_cast<TextItem *>(driver->FindItem(*d, "Answer"));
    answer.SetText("last time's");
    driver->AnswerWith([&] {
        driver->Type("this time's");
        driver->Key(wsys::kKeyEnter);
    });
    EXPECT_EQ(d->Process(), Answer::kOk);
    EXPECT_EQ(answer.GetText(), "this time's");
}

TEST_F(Keys, AnotherPageChosenByKeysTakesTheKeysFromThePageThatGoesToTheTabs) {
    auto *d = Load<ConfirmDialog>("Options");
    auto &output = *dynamic_cast<TextItem *>(driver->FindItem(*d, "Notebook/Files/Output"));
    Item &notebook = *driver->FindItem(*d, "Notebook");
    driver->AnswerWith([&] {
        ASSERT_EQ(wsys::GetFocus(), output.Handle());
        driver->Key(wsys::kKeyPageDown, wsys::kModControl);
        EXPECT_EQ(dynamic_cast<Notebook &>(notebook).CurrentIndex(), 1);
        EXPECT_EQ(wsys::GetFocus(), notebook.Handle());
        driver->Type("x");
        driver->Key(wsys::kKeyTab);
        EXPECT_EQ(wsys::GetFocus(), driver->FindItem(*d, "Notebook/Code/-g")->Handle());
        driver->Key(wsys::kKeyEscape);
    });
    EXPECT_EQ(d->Process(), Answer::kCancel);
    EXPECT_EQ(output.GetText(), "") << "typed into the page that went";
}

TEST_F(Keys, EnterPressesTheButtonThatHasTheKeysElseTheDefaultButton) {
    auto *d = Load<ConfirmDialog>("Options");
    std::vector<std::string> pressed;
    for (const char *tag : {"Notebook/Files/Browse", "Help"})
        driver->FindItem(*d, tag)->observer = [&pressed, tag](Item &) { pressed.push_back(tag); };
    struct Case {
        const char *keys;    // the item that has the keys when Enter is pressed
        const char *pressed; // the button of the dialog's own that Enter pressed (none: the row's)
        Answer answer;
    };
    const Case cases[] = {
        {"Notebook/Files/Output", nullptr, Answer::kOk},
        {"Notebook/Files/Quiet", nullptr, Answer::kOk},
        {"Notebook", nullptr, Answer::kOk},
        {"OK", nullptr, Answer::kOk},
        {"Cancel", nullptr, Answer::kCancel},
        {"Notebook/Files/Browse", "Notebook/Files/Browse", Answer::kCancel},
        {"Help", "Help", Answer::kCancel},
    };
    for (const Case &c : cases) {
        pressed.clear();
        driver->AnswerWith([&] {
            driver->FindItem(*d, c.keys)->SetFocus();
            driver->Key(wsys::kKeyEnter);
            if (c.pressed) {
                // The dialog stays open with its button pressed; Escape ends it.
                EXPECT_TRUE(d->IsOpen()) << c.keys;
                driver->Key(wsys::kKeyEscape);
            }
        });
        EXPECT_EQ(d->Process(), c.answer) << c.keys;
        EXPECT_EQ(pressed, c.pressed ? std::vector<std::string>{c.pressed} : std::vector<std::string>{}) << c.keys;
    }
}

TEST_F(Keys, EnterOnAListPressesTheDefaultButtonOfItsDialogAndActivatesItWhereThereIsNone) {
    for (const char *layout : {"Choosing", "Listing"}) {
        const bool confirm = std::string_view(layout) == "Choosing";
        Dialog *d = confirm ? Load<ConfirmDialog>(layout) : Load<Dialog>(layout);
        auto &view = *dynamic_cast<ListView *>(driver->FindItem(*d, "Choices"));
        auto rows = std::make_unique<List>(3, 1);
        for (int row = 0; row < 3; ++row)
            rows->SetCellValue(row, 0, "row " + std::to_string(row));
        view.SetList(std::move(rows));
        int activations = 0, doubleClicks = 0;
        view.observer = [&](Item &) { ++activations; };
        // Enter on a list that takes it tells the list's observers what a double click tells them.
        struct Counter : ListObserver {
            ListView *view;
            int *count;
            void ObserveSelect(List &, int state) override {
                if (state == kSelectByUser && view->LastPointerClickCount() > 1)
                    ++*count;
            }
        };
        auto counter = std::make_unique<Counter>();
        counter->view = &view;
        counter->count = &doubleClicks;
        view.GetList()->InstallObserver(counter.get());
        auto enter = [&] {
            view.SetFocus();
            driver->Key(wsys::kKeyDown);
            driver->Key(wsys::kKeyEnter);
        };
        if (confirm) {
            driver->AnswerWith(enter);
            EXPECT_EQ(static_cast<ConfirmDialog *>(d)->Process(), Answer::kOk);
            EXPECT_EQ(activations, 0) << "the list's activation";
        } else {
            d->Open();
            driver->Pump();
            enter();
            EXPECT_EQ(activations, 1);
            EXPECT_EQ(doubleClicks, 1) << "Enter as a double click";
            EXPECT_TRUE(d->IsOpen());
        }
        EXPECT_EQ(view.GetList()->GetSelectedCell(), (Cell{1, 0})) << layout << ": Down moved the selection";
        view.GetList()->UninstallObserver(counter.get());
    }
}

TEST_F(Keys, ADialogOpensWithTheKeysInItsFieldElseOnItsFirstControlElseOnItsDefaultButton) {
    struct Case {
        const char *layout, *keys;
    };
    // A button other than the default one never has the keys first: Enter at once does what the
    // dialog's default does.
    const Case cases[] = {{"Asking", "Answer"}, {"Ticking", "Quiet"}, {"Reading", "Notes"}, {"Telling", "OK"}};
    for (const Case &c : cases) {
        auto *d = Load<ConfirmDialog>(c.layout);
        if (std::string_view(c.layout) == "Reading") { // a text to read is reached by Tab as by a click
            EXPECT_EQ(Tags(d->TabStops()), (std::vector<std::string>{"Notes", "Help", "Cancel", "OK"}));
        }
        driver->AnswerWith([&] {
            EXPECT_EQ(wsys::GetFocus(), driver->FindItem(*d, c.keys)->Handle()) << c.layout;
            driver->Key(wsys::kKeyEnter);
        });
        EXPECT_EQ(d->Process(), Answer::kOk) << c.layout;
    }
}

TEST_F(Keys, AListWithTheKeysShowsTheirFrameWhereTheyActEvenWithNoRowOrNoFocusCell) {
    auto *d = Load<Dialog>("Listing");
    auto &view = *dynamic_cast<ListView *>(driver->FindItem(*d, "Choices"));
    view.SetList(std::make_unique<List>(0, 1));
    d->Open();
    ASSERT_EQ(wsys::GetFocus(), view.Handle());
    EXPECT_EQ(DottedLines(Shown("Listing")), 1) << "an empty list";
    auto rows = std::make_unique<List>(3, 1);
    rows->SelectCell({2, 0});
    view.SetList(std::move(rows));
    ASSERT_TRUE(view.FocusCell().IsNone());
    EXPECT_EQ(view.KeysCell(), (Cell{2, 0}));
    EXPECT_EQ(DottedLines(Shown("Listing")), 1) << "the selected row, no focus cell set";
    Dialog other; // another window has the keys
    other.SetTitle("Other");
    other.Open();
    EXPECT_EQ(DottedLines(Shown("Listing")), 0) << "without the keys";
}

// A window that the working one leads, which turns the working window's second field off while it is
// open, as an editor opened from a button turns that button off, and on again once it has closed.
class Borrowing : public Dialog {
  public:
    explicit Borrowing(Item &lent) : lent_(lent) {}
    void Open() {
        lent_.SetEnabled(false);
        Dialog::Open();
    }

  protected:
    void OnClosed() override { lent_.SetEnabled(true); }

  private:
    Item &lent_;
};

TEST_F(Keys, TheKeysComeBackToTheirControlWhenTheWindowThatTurnedItOffClosesAndTabGoesOnFromIt) {
    Dialog *w = Working();
    Item &second = *driver->FindItem(*w, "Second");
    Borrowing follower(second);
    follower.Load(FindLayout(app->Resources(), "Fields"), "Fields");
    follower.SetLeader(w);
    for (int key : {wsys::kKeyEscape, wsys::kKeyEnter}) {
        follower.Open();
        driver->Pump();
        EXPECT_EQ(wsys::GetActiveWindow(), follower.Handle());
        driver->Key(key == wsys::kKeyEnter ? wsys::kKeyEscape : key);
        ExpectKeysAt(*w, second, "the follower closed");
    }
    // A control that has the keys and is turned off: Tab goes on from its place, Shift+Tab back.
    for (bool backward : {false, true}) {
        second.SetFocus();
        second.SetEnabled(false);
        driver->Key(wsys::kKeyTab, backward ? wsys::kModShift : 0);
        EXPECT_EQ(wsys::GetFocus(), driver->FindItem(*w, backward ? "First" : "Third")->Handle()) << backward;
        second.SetEnabled(true);
    }
}

TEST(MenuLetters, ATitleThatMarksNoLetterGetsTheFirstOneNoOtherEntryMarks) {
    struct Case {
        const char *title;
        const char *shown;
    };
    // One menu's entries in order: the own marks ('O', 'E') are taken before any is given.
    const Case cases[] = {
        {"C compiler...", "&C compiler..."}, {"Compile", "Co&mpile"},  {"&Open", "&Open"},
        {"Link", "&Link"},                  {"Library", "L&ibrary"},  {"Save && quit", "&Save && quit"},
        {"E&xit", "E&xit"},                 {"...", "..."},           {"Copy", "Co&py"},
    };
    std::string taken = "OX";
    for (const Case &c : cases)
        EXPECT_EQ(MarkLetter(c.title, taken), c.shown) << c.title;
    EXPECT_EQ(MarkedLetter("Save && &quit"), 'Q');
    EXPECT_EQ(MarkedLetter("Save && quit"), 0);
}

} // namespace
} // namespace kitui
