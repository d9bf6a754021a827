// Menus: descriptions, mnemonics, toggles, cascades, help texts and popup menus.
#include "gwfixture.h"

namespace {

using namespace wsys;

std::vector<std::string> chosen;
void Chosen(int windowId, int entryId, std::intptr_t data) {
    chosen.push_back(std::to_string(windowId) + " " + std::to_string(entryId) + " " + std::to_string(data));
}

const std::string kLong(64, 'L');

const GwMenuDesc kFileEntries[] = {
    {10001, "Open", 'O', kGwMenuPush, Chosen, 5, "Opens a file"},
    {10002, "Trace", 'T', kGwMenuToggle, Chosen, 0, "Traces"},
    {10003, "", ' ', kGwMenuSeparator, nullptr, 0, nullptr},
    {10004, "More", 'M', kGwMenuCascade, nullptr, 0, "More things"},
    {10005, "Deep one", ' ', kGwMenuPush, Chosen, 0, "Deep"},
    {10006, "Deep two", ' ', kGwMenuPush, Chosen, 0, nullptr},
    {10007, "", ' ', kGwMenuCascadeEnd, nullptr, 0, nullptr},
    {10008, "Run to main", 'n', kGwMenuPush, Chosen, 0, "Runs"},
    {10009, kLong.c_str(), ' ', kGwMenuPush, Chosen, 0, nullptr},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuDesc kViewEntries[] = {
    {10020, "Refresh", 'R', kGwMenuPush, Chosen, 0, "Refreshes"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuBarDesc kBar[] = {
    {"File", 'F', kFileEntries, "File things"},
    {"View", 'V', kViewEntries, "View things"},
    {nullptr, 0, nullptr, nullptr},
};

// Every occurrence is marked (the window layer underlines the first); a '&' of the label itself is
// doubled, so that it shows as one '&' and never takes the mnemonic from the letter after it.
TEST(GwMarkMnemonic, MarksEveryOccurrenceOfTheCharacter) {
    struct Case {
        const char *label;
        int mnemonic;
        const char *marked;
    } cases[] = {{"Run to main", 'm', "Run to &main"},
                 {"Run to main", 'n', "Ru&n to mai&n"},
                 {"Run to main", ' ', "Run to main"},
                 {"Run to main", 'M', "Run to main"},
                 {"Load & save", 's', "Load && &save"},
                 {"Load & save", ' ', "Load && save"},
                 {"A & B", '&', "A && B"}};
    for (const Case &c : cases)
        EXPECT_EQ(GwMarkMnemonic(c.label, c.mnemonic), c.marked);
}

// One menu's letters: the own ones first, in order, whatever their case (the label's own case is
// marked); then each entry without one (or whose own letter an entry before marks, or whose label
// lacks it) gets the first letter or digit of its label that no entry marks.
TEST(GwMenuLetters, EachEntryOfAMenuMarksALetterNoOtherMarks) {
    const std::vector<std::pair<std::string_view, int>> entries = {
        {"Go", 'G'},
        {"Stop", 'S'},
        {"Change Exec Line", 'E'},
        {"", ' '}, // a separator
        {"Break options", ' '},
        {"Step options", 'e'},
        {"Set Breakpoint", 'S'},
        {"Variables options", 'q'},
        {"Step Line", 'l'},
        {"...", ' '},
        {"2nd", ' '},
    };
    EXPECT_EQ(GwMenuLetters(entries), (std::vector<int>{'G', 'S', 'E', ' ', 'B', 't', 'r', 'V', 'L', ' ', '2'}));
}

class GwMenus : public GwTest {
  protected:
    GwWindow *Window() {
        Start();
        driver->AnswerNext(kIdOk); // the 64-character label
        GwWindow *w = MakeWindow(550, 450, kBar);
        chosen.clear();
        return w;
    }
};

TEST_F(GwMenus, TheBarIsBuiltFromItsDescriptionWithCascadesAndMarkedLabels) {
    GwWindow *w = Window();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Message: ERROR in GwMenuButton - name '" + kLong +
                                                   "' too long (ignoring)"});
    EXPECT_EQ(driver->Dump(w->handle), "window 'Test' 0,0 500x450\n"
                                       "menu\n"
                                       "  '&File'\n"
                                       "    10001 '&Open'\n"
                                       "    10002 '&Trace'\n"
                                       "    ---\n"
                                       // A cascade marks its letter; entries without one get
                                       // a letter no other entry of their menu marks.
                                       "    '&More'\n"
                                       "      10005 '&Deep one'\n"
                                       "      10006 'D&e&ep two'\n"
                                       "    10008 'Ru&n to mai&n'\n"
                                       "  '&View'\n"
                                       "    10020 '&Refresh'\n"
                                       "  status 0 2,410 498x20 '' parts 400:'' -1:''\n");
    // The entry with the long label exists and is listed, but is not in the menu.
    ASSERT_NE(w->menuBar->FindItem(10009), nullptr);
    EXPECT_EQ(static_cast<GwPopupMenu *>(w->menuBar->menus.At(0))->entries.count, 6);
}

TEST_F(GwMenus, ChoosingEntriesCallsBackAndTogglesFlipBetween8And0) {
    GwWindow *w = Window();
    for (bool keyboard : {false, true}) {
        chosen.clear();
        for (int id : {10001, 10002, 10002, 10005, 10020})
            ASSERT_TRUE(driver->ChooseMenu(w->handle, id, keyboard));
        std::string i = std::to_string(w->id);
        EXPECT_EQ(chosen, (std::vector<std::string>{i + " 10001 5", i + " 10002 8", i + " 10002 0",
                                                    i + " 10005 0", i + " 10020 0"}))
            << keyboard;
    }
    EXPECT_EQ(w->IsMenuSensitive(10002), 0);
    // An id no entry has goes to default processing with -1.
    Word result = 0;
    EXPECT_EQ(w->HandleMessage(kMsgCommand, 4242, 0, &result), 0);
    EXPECT_EQ(result, -1);
}

TEST_F(GwMenus, MenuOperationsByIdReportOrStaySilentWhenNoEntryHasTheId) {
    GwWindow *w = Window();
    w->SetMenuToggle(10002, 1);
    EXPECT_EQ(w->IsMenuSensitive(10002), 1);
    EXPECT_EQ(w->SetMenuSensitive(10001, 0), 1);
    EXPECT_EQ(w->GetMenuToggle(10001), 0);
    EXPECT_EQ(w->GetMenuSensitivity(10020), 1);
    w->SetMenuLabel(10020, "Reload");
    EXPECT_EQ(GetMenuEntry(GetSubmenu(GetWindowMenu(w->handle), 1), 0).label, "&Reload");
    EXPECT_NE(driver->Dump(w->handle).find("10001 '&Open' grey"), std::string::npos);
    EXPECT_NE(driver->Dump(w->handle).find("10002 '&Trace' checked"), std::string::npos);
    // Silent: SetMenuSensitive and GetMenuToggle.
    EXPECT_EQ(w->SetMenuSensitive(1, 1), 0);
    EXPECT_EQ(w->GetMenuToggle(1), 0);
    backend->ClearModals();
    for (int i = 0; i < 3; ++i)
        driver->AnswerNext(kIdOk);
    w->SetMenuToggle(1, 1);
    w->SetMenuLabel(2, "x");
    EXPECT_EQ(w->IsMenuSensitive(3), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Error Message: ERROR in GwWindow::SetMenuToggle - can't find menu item 1",
                              "Error Message: ERROR in GwWindow::SetMenuLabel - can't find menu item 2",
                              "Error Message: ERROR in GwWindow::IsMenuSensitive - unknown menu item 3"}));
}

// A relabelled entry keeps a letter of its new label that no other entry of the menu marks, and
// its first letter again once a label holds it ("Instructions" and "Source code" in turn).
TEST_F(GwMenus, ARelabelledEntryMarksALetterOfItsNewLabel) {
    GwWindow *w = Window();
    Handle file = GetSubmenu(GetWindowMenu(w->handle), 0);
    struct Step {
        const char *label, *marked;
    } steps[] = {
        {"Display", "&Display"}, // no O: the first letter no other entry marks
        {"Trace", "T&race"},     // T is the other entry "Trace"'s: its next letter
        {"TMn", "TMn"},          // every letter taken by another entry: none marked
        {"Open", "&Open"},       // its own letter again
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        w->SetMenuLabel(10001, step.label);
        EXPECT_EQ(GetMenuEntry(file, 0).label, step.marked);
    }
}

TEST_F(GwMenus, HighlightedEntriesShowTheirHelpInTheStatusLine) {
    GwWindow *w = Window();
    Handle bar = GetWindowMenu(w->handle);
    Handle file = GetSubmenu(bar, 0);
    struct Case {
        int item;
        Handle menu;
        const char *help;
        int key;
    } cases[] = {{10001, file, "Opens a file", 10001},
                 {1, bar, "View things", static_cast<int>(GetSubmenu(bar, 1))},
                 {3, file, "More things", static_cast<int>(GetSubmenu(file, 3))},
                 {10005, GetSubmenu(file, 3), "Deep", 10005}};
    for (const Case &c : cases) {
        SendMessage(w->handle, kMsgMenuSelect, MakeWord(c.item, 0), c.menu);
        EXPECT_EQ(StatusGetText(w->statusBar, 0), c.help);
        EXPECT_EQ(w->statusKey, c.key);
    }
    EXPECT_EQ(w->menuBar->HandleMenuSelect(9, bar), 0);
    EXPECT_EQ(w->menuBar->HandleMenuSelect(10999, bar), 0);
    // The layer reports a highlight as the user moves through the menus: the help shows while the
    // entry is highlighted (the status line after the menu closed is the next test's).
    static std::vector<std::string> shown;
    static Procedure previous;
    static Handle statusBar;
    shown.clear();
    statusBar = w->statusBar;
    previous = SetProcedure(w->handle, [](Handle h, MessageType type, Word wp, Word lp) -> Word {
        Word answer = CallProcedure(previous, h, type, wp, lp);
        if (type == kMsgMenuSelect)
            shown.push_back(StatusGetText(statusBar, 0));
        return answer;
    });
    driver->ChooseMenu(w->handle, 10008);
    SetProcedure(w->handle, previous);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Runs"), shown.end()) << testing::PrintToString(shown);
}

// Once the menu closes, chosen or dismissed, the status line shows again what it showed before the
// menu opened, and the next menu saves that text afresh.
TEST_F(GwMenus, HelpTextsLeaveTheStatusLineWhenTheMenuCloses) {
    GwWindow *w = Window();
    Handle bar = GetWindowMenu(w->handle);
    Handle file = GetSubmenu(bar, 0);
    for (bool chose : {false, true}) {
        SCOPED_TRACE(chose ? "chosen" : "dismissed");
        w->SetStatusText("Ready", 77, 1);
        SendMessage(w->handle, kMsgMenuSelect, MakeWord(10001, 0), file);
        SendMessage(w->handle, kMsgMenuSelect, MakeWord(10008, 0), file);
        ASSERT_EQ(StatusGetText(w->statusBar, 0), "Runs");
        SendMessage(w->handle, kMsgMenuClosed, chose ? 10008 : 0, 0);
        EXPECT_EQ(StatusGetText(w->statusBar, 0), "Ready");
        EXPECT_EQ(w->statusKey, 77);
    }
    // As the layer closes the menu after a choice.
    driver->ChooseMenu(w->handle, 10008);
    driver->Pump();
    EXPECT_EQ(StatusGetText(w->statusBar, 0), "Ready");
}

TEST_F(GwMenus, ABarDescriptionWithoutMenusGivesAnEmptyBar) {
    Start();
    const GwMenuBarDesc empty[] = {{nullptr, 0, nullptr, nullptr}};
    GwWindow *w = MakeWindow(550, 450, empty);
    EXPECT_EQ(w->menuBar->menus.count, 0);
    EXPECT_EQ(GetMenuItemCount(GetWindowMenu(w->handle)), 0);
}

TEST_F(GwMenus, PopupMenusReplaceTheirEntriesShowCheckedTogglesAndCallBack) {
    GwWindow *w = Window();
    const GwMenuDesc copy = {501, "Copy", ' ', kGwMenuPush, Chosen, 7, "Copies"};
    const GwMenuDesc wrap = {502, "Wrap", '1', kGwMenuToggle, Chosen, 0, nullptr};
    const GwMenuDesc none = {0, "None", ' ', kGwMenuPush, Chosen, 0, nullptr};
    const GwMenuDesc *rows[] = {&copy, &wrap, &none};
    driver->AnswerNextWith([&] {
        // The toggle shows checked before anything is chosen.
        Handle popup = w->popupMenu.handle;
        EXPECT_TRUE(GetMenuEntry(popup, 1).checked);
        EXPECT_EQ(GetMenuItemCount(popup), 2);
        driver->Key(kKeyDown);
        driver->Key(kKeyDown);
        driver->Key(kKeyEnter);
    });
    w->PopupMenu(100, 100, rows, 3);
    driver->Pump();
    std::string i = std::to_string(w->id);
    EXPECT_EQ(chosen, std::vector<std::string>{i + " 502 0"});
    EXPECT_EQ(w->popupEntries.count, 2);
    // A count of 0 keeps the previous entries.
    w->PopupMenu(100, 100, rows, 0);
    EXPECT_EQ(w->popupEntries.count, 2);
    chosen.clear();
    driver->AnswerNext(501);
    w->PopupMenu(100, 100, rows, 1);
    driver->Pump();
    EXPECT_EQ(chosen, std::vector<std::string>{i + " 501 7"});
    EXPECT_EQ(w->popupEntries.count, 1);
}

// Who sees a command first: the menu bar, then the popup entries, then the subwindows.
std::vector<std::string> order;
class Claiming : public Panel {
  public:
    using Panel::Panel;
    Word HandleMessage(MessageType m, Word w, Word) override {
        if (m == kMsgCommand)
            order.push_back("subwindow " + std::to_string(w));
        return m == kMsgCommand && w == 777 ? 0 : -1;
    }
};

TEST_F(GwMenus, CommandsGoToTheBarThenThePopupEntriesThenTheSubwindows) {
    GwWindow *w = Window();
    (new Claiming(gwWindowManager.NextId()))->Create(w, 100, 100, {0});
    const GwMenuDesc item = {10001, "Same id as the bar's", ' ', kGwMenuPush, Chosen, 99, nullptr};
    const GwMenuDesc own = {600, "Own", ' ', kGwMenuPush, Chosen, 1, nullptr};
    const GwMenuDesc *rows[] = {&item, &own};
    driver->AnswerNext(0);
    w->PopupMenu(1, 1, rows, 2);
    std::string i = std::to_string(w->id);
    struct Case {
        int id;
        Word result;
        std::vector<std::string> chosen, order;
    } cases[] = {{10001, 0, {i + " 10001 5"}, {}},
                 {600, 0, {i + " 600 1"}, {}},
                 {777, 0, {}, {"subwindow 777"}},
                 {888, -1, {}, {"subwindow 888"}}};
    for (const Case &c : cases) {
        chosen.clear();
        order.clear();
        Word result = 0;
        EXPECT_EQ(w->HandleMessage(kMsgCommand, c.id, 0, &result), c.result != -1) << c.id;
        EXPECT_EQ(result, c.result) << c.id;
        EXPECT_EQ(chosen, c.chosen) << c.id;
        EXPECT_EQ(order, c.order) << c.id;
    }
}

} // namespace
