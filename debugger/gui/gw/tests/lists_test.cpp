// List and entry subwindows, driven as a user drives them.
#include "gwfixture.h"

namespace {

using namespace wsys;

// The callbacks below append one line per call, so a comparison with the whole vector checks the
// order of calls and that no extra one was made. The tests share it, so each has to start from a
// cleared log.
std::vector<std::string> events;
// Writes the selected rows in the order the list hands them over; an empty selection leaves the
// bare word "selection", which is how a deselection shows.
void OnSelection(int, int, GwListSelection *s) {
    std::string line = "selection";
    for (int i = 0; i < s->count; ++i)
        line += " " + std::to_string(s->indices[i]);
    events.push_back(line);
}
void OnCaret(int, int, int caret) { events.push_back("caret " + std::to_string(caret)); }
void OnDelete(int, int, int) { events.push_back("delete"); }
void OnContext(int, int, int x, int y, int flag) {
    events.push_back("context " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(flag));
}
void OnActivate(int, int, std::intptr_t) { events.push_back("activate"); }

class GwLists : public GwTest {
  protected:
    // Starts the application, builds a window with one list in the given mode and fills it row by
    // row. The context callback is set apart from the others, which go in through the creation
    // arguments.
    GwListSubwindow *MakeList(int mode,
                              std::vector<std::string> items = {"alpha", "beta", "gamma", "delta"}) {
        Start();
        window = MakeWindow(550, 450);
        auto *list = new GwListSubwindow(gwWindowManager.NextId());
        list->Create(window, 300, 200,
                     {1, OnSelection, 30, mode, 32, OnCaret, 29, OnDelete, 26, "List", 13, kGwAttachNone, 0});
        window->AddChild(list);
        list->contextCallback = OnContext;
        for (auto &item : items)
            list->AppendItem(item.c_str());
        driver->Pump();
        // Drops whatever creating, filling and first painting reported, so that a test sees only
        // the calls its own input causes.
        events.clear();
        return list;
    }
    GwWindow *window = nullptr;
};

// The log is not cleared between clicks, so each case lists one line per click. In kGwExtended a
// click on row 1 and a shift click on row 3 select 1 to 3, and the control click then takes row 2
// out, leaving "1 3".
TEST_F(GwLists, ClicksReachTheCallbackAsEachModeSelects) {
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> clicks; // row, modifiers
        std::vector<std::string> events;
    } cases[] = {
        {kGwSingle, {{1, 0}, {1, 0}}, {"selection 1", "selection"}},
        {kGwSingleBrowse, {{0, 0}, {2, 0}}, {"selection 0", "selection 2"}},
        {kGwMultiple, {{0, 0}, {2, 0}, {0, 0}}, {"selection 0", "selection 0 2", "selection 2"}},
        {kGwExtended,
         {{1, 0}, {3, kModShift}, {2, kModControl}},
         {"selection 1", "selection 1 2 3", "selection 1 3"}},
    };
    for (const Case &c : cases) {
        GwListSubwindow *list = MakeList(c.mode);
        for (auto [row, modifiers] : c.clicks)
            driver->ClickRow(list->handle, row, modifiers);
        EXPECT_EQ(events, c.events) << c.mode;
        // MakeList starts a new application for each case, so the one before has to be shut down
        // first.
        gwApplication.Shutdown();
    }
    backend = nullptr;
}

// Answers are one-based while GetItemText counts from 0. "ABC" passes over "abc", which matches
// only when case is ignored, and finds "ABCD" in row 1, so the answer is 2. "XY" has "xyz" as a
// candidate but no exact prefix, so it gives -1.
TEST_F(GwLists, SelectItemByTextFindsAPrefixExactlyAfterCaseInsensitiveCandidates) {
    GwListSubwindow *list = MakeList(kGwSingle, {"abc", "ABCD", "xyz"});
    struct Case {
        const char *text;
        int answer;
    } cases[] = {{"ABC", 2}, {"", 1}, {"q", -1}, {"ab", 1}, {"xy", 3}, {"XY", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(list->SelectItemByText(c.text, 0), c.answer) << c.text;
    EXPECT_EQ(list->GetItemText(3), std::nullopt);
    EXPECT_EQ(list->GetItemText(1), "ABCD");
    list->SelectItemByText("ABC", 1);
    EXPECT_EQ(list->GetSelectedText(), "ABCD");
}

TEST_F(GwLists, KeysAndScrollsCallTheCaretCallbackAndDeleteTheDeleteCallback) {
    GwListSubwindow *list = MakeList(kGwSingle);
    // Puts the caret on row 0, where the keys below start from; the events of the click itself are
    // then dropped.
    driver->ClickRow(list->handle, 0);
    events.clear();
    driver->Key(kKeyDown);
    // In single mode moving the caret also moves the selection, and the selection is reported
    // first.
    EXPECT_EQ(events, (std::vector<std::string>{"selection 1", "caret 1"}));
    events.clear();
    driver->Key(kKeyDelete);
    EXPECT_EQ(events, (std::vector<std::string>{"caret 1", "delete"}));
    events.clear();
    // Scrolling reports the caret even though it stays on row 1.
    SendMessage(list->handle, kMsgVScroll, kScrollLineDown, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"caret 1"}));
}

// A right press makes the row under the pointer the selection (the callback told first), so that the
// popup acts on it, and reaches the context callback on the screen; on the selected row it only
// reaches the context callback (a right press never deselects).
TEST_F(GwLists, ARightPressSelectsTheRowUnderItAndReachesTheContextCallbackOnTheScreen) {
    GwListSubwindow *list = MakeList(kGwSingle);
    // Away from the screen's origin, coordinates relative to the window would no longer equal the
    // screen coordinates the callback must get.
    MoveWindow(window->handle, 100, 50, -1, -1);
    // Five pixels below the top of the third row, which is row 2.
    const int rowY = ListItemHeight(list->handle) * 2 + 5;
    Point screen = ClientToScreen(list->handle, {10, rowY});
    const std::string context = "context " + std::to_string(screen.x) + "," + std::to_string(screen.y) + " 1";
    driver->ClickAt(list->handle, {10, rowY}, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"selection 2", context}));
    events.clear();
    driver->ClickAt(list->handle, {10, rowY}, 3);
    EXPECT_EQ(events, std::vector<std::string>{context});
    EXPECT_EQ(list->lastSelected, 2);
}

// The stored extent is the text's width plus one character, and it stays 0 while rows fit. With a
// client width of 200 and characters of 8, the narrow row has 21 characters and needs 176, so
// nothing changes; the wide one has 30 and sets the extent to 248.
TEST_F(GwLists, TheHorizontalExtentGrowsOnlyPastTheStoredExtentAndTheClientWidth) {
    GwListSubwindow *list = MakeList(kGwSingle, {});
    int client = GetClientRect(list->handle).Width();
    int charWidth = HeadlessBackend::kFixedWidth;
    std::string narrow((client - 15) / charWidth - 2, 'n');
    list->AppendItem(narrow.c_str());
    EXPECT_EQ(list->horizontalExtent, 0);
    std::string wide(client / charWidth + 5, 'w');
    list->AppendItem(wide.c_str());
    EXPECT_EQ(list->horizontalExtent, static_cast<int>(wide.size() + 1) * charWidth);
    list->AppendItem(narrow.c_str());
    EXPECT_EQ(ListHorizontalExtent(list->handle), list->horizontalExtent);
    // Appending scrolls to the last item and selects none.
    for (int i = 0; i < 100; ++i)
        list->AppendItem("row");
    // The last row sits at the bottom of the view: with 103 rows and 10 visible, the top index
    // would be 93.
    EXPECT_EQ(list->GetScrollPosition(), list->GetItemCount() - ListVisibleRows(list->handle));
    EXPECT_EQ(list->GetSelection()->count, 0);
    EXPECT_EQ(ListScrollRange(list->handle), list->GetItemCount());
}

TEST_F(GwLists, ItemsAppendedTogetherLeaveTheListAsAppendedOneByOne) {
    const int charWidth = HeadlessBackend::kFixedWidth;
    const std::string wide(80, 'w'), wider(90, 'v');
    struct Case {
        const char *name;
        std::vector<std::string> before, appended;
    } cases[] = {
        {"none appended", {"alpha", "beta"}, {}},
        {"narrow rows", {}, {"one", "two", "three"}},
        {"the widest in the middle", {"alpha"}, {"x", wider, wide, "y"}},
        {"narrower than the stored extent", {wider}, {wide, "z"}},
        {"many rows, one cut at its NUL, one in UTF-8",
         {"alpha"},
         {std::string("cut\0", 4) + wider, "\xc3\xa9t\xc3\xa9", wide, "a", "b", "c", "d", "e", "f", "g", "h",
          "i", "j", "k", "l", "m", "n", "o", "p"}},
    };
    struct State {
        std::vector<std::string> items;
        int extent, listExtent, top, selected, range;
    };
    // Runs one case in an application of its own and returns plain copies, since the list cannot
    // be asked once the application is shut down.
    auto fill = [&](const Case &c, bool together) {
        GwListSubwindow *list = MakeList(kGwSingle, c.before);
        // A selection made beforehand lets the comparison show whether the two ways of appending
        // treat it alike.
        if (!c.before.empty())
            list->SelectItem(0, 0, 1);
        if (together) {
            list->AppendItems(c.appended);
        } else {
            // c_str() ends at the first NUL, so this path passes only "cut" of the 94-character
            // string; AppendItems receives all of it and has to cut it itself to match.
            for (const std::string &item : c.appended)
                list->AppendItem(item.c_str());
        }
        State state{{},
                    list->horizontalExtent,
                    ListHorizontalExtent(list->handle),
                    list->GetScrollPosition(),
                    list->GetSelection()->count,
                    ListScrollRange(list->handle)};
        for (int i = 0; i < list->GetItemCount(); ++i)
            state.items.push_back(list->GetItemText(i).value_or("?"));
        gwApplication.Shutdown();
        backend = nullptr; // gone with the application
        return state;
    };
    for (const Case &c : cases) {
        // The list filled one by one is the reference for the one filled together.
        State one = fill(c, false), together = fill(c, true);
        EXPECT_EQ(together.items, one.items) << c.name;
        EXPECT_EQ(together.extent, one.extent) << c.name;
        EXPECT_EQ(together.listExtent, one.listExtent) << c.name;
        EXPECT_EQ(together.top, one.top) << c.name;
        EXPECT_EQ(together.selected, one.selected) << c.name;
        EXPECT_EQ(together.range, one.range) << c.name;
    }
    // The widest row sets the extent, measured in glyphs.
    Case widest = cases[2];
    // 91 characters wide: the 90 of the widest row and one more, although narrower rows follow it.
    EXPECT_EQ(fill(widest, true).extent, static_cast<int>(wider.size() + 1) * charWidth);
}

TEST_F(GwLists, OnlyTheVisibleRowsArePainted) {
    GwListSubwindow *list = MakeList(kGwSingle, {});
    // Keeps the list from redrawing while a million rows go straight into the control.
    list->SuspendRedraw();
    for (int i = 0; i < 1000000; ++i)
        ListAddItem(list->handle, "row " + std::to_string(i));
    list->ResumeRedraw();
    list->SetTopIndex(500000);
    driver->Pump();
    int texts = 0;
    // Counts the drawing operations that show a row's text; the one row allowed beyond the visible
    // count below is a partly shown one.
    for (const std::string &op : backend->GetSurface(1)->displayList)
        texts += op.find("'row ") != std::string::npos;
    EXPECT_GT(texts, 0);
    EXPECT_LE(texts, ListVisibleRows(list->handle) + 1);
    // The wheel scrolls three rows.
    driver->Wheel(list->handle, {20, 20}, -120);
    EXPECT_EQ(list->GetScrollPosition(), 500003);
}

// Items set at once widen the extent as appended ones do, so that a wide row can be scrolled to its
// end instead of ending at the list's edge; the view stays at the top.
TEST_F(GwLists, SetItemsWidensTheHorizontalExtentForTheWidestItem) {
    GwListSubwindow *list = MakeList(kGwSingle, {});
    int client = GetClientRect(list->handle).Width();
    int charWidth = HeadlessBackend::kFixedWidth;
    std::string wide(client / charWidth + 5, 'w');
    // The 100 characters after the newline must not count: the text has to be cut before it is
    // measured.
    std::string wideWithMore = wide + "\n" + std::string(100, 'm');
    const char *texts[] = {"narrow", wideWithMore.c_str(), "row"};
    list->SetItems(texts, 3);
    EXPECT_EQ(list->horizontalExtent, static_cast<int>(wide.size() + 1) * charWidth);
    EXPECT_EQ(ListHorizontalExtent(list->handle), list->horizontalExtent);
    EXPECT_EQ(list->GetScrollPosition(), 0);
}

TEST_F(GwLists, SetItemsCutsAtTheFirstNewlineAndSelectItemsWorksInMultipleModes) {
    GwListSubwindow *list = MakeList(kGwExtended, {});
    const char *texts[] = {"one\nmore", "two", "three"};
    // A count of 0 gives an empty list even though the array holds texts.
    list->SetItems(texts, 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    list->SetItems(texts, 3);
    EXPECT_EQ(list->GetItemText(0), "one");
    const int picks[] = {0, 2};
    // Both picks are reported in a single call, and the last of them becomes lastSelected.
    list->SelectItems(picks, 2, 1);
    EXPECT_EQ(events, std::vector<std::string>{"selection 0 2"});
    EXPECT_EQ(list->lastSelected, 2);
    list->DeleteAllItems();
    EXPECT_EQ(list->GetItemCount(), 0);
    // Back to -1, so that no index of a deleted row is kept.
    EXPECT_EQ(list->lastSelected, -1);
}

TEST_F(GwTest, AnEntryHoldsAtMost512CharactersAndEnterActivatesIt) {
    Start();
    GwWindow *w = MakeWindow();
    auto *entry = new GwEntrySubwindow(gwWindowManager.NextId());
    entry->Create(w, 300, 50, {1, OnActivate, 26, "Command", 0});
    w->AddChild(entry);
    // This test does not go through MakeList, so it clears the shared log itself.
    events.clear();
    driver->Click(entry->handle);
    driver->Type("print x");
    EXPECT_EQ(GetText(entry->handle), "print x");
    driver->Type("\n");
    EXPECT_EQ(events, std::vector<std::string>{"activate"});
    EXPECT_EQ(GetText(entry->handle), "print x"); // Enter is not inserted
    // The limit is then counted from an empty field: of 600 typed characters 512 stay and 88 are
    // dropped.
    entry->Clear();
    std::string many(600, 'a');
    driver->Type(many);
    EXPECT_EQ(GetText(entry->handle).size(), 512u);
    EXPECT_EQ(entry->GetText(), many.substr(0, 512)) << "the whole field, not its first 79 characters";
    // The clipboard: select all, copy, clear, paste.
    driver->Key(kKeyHome);
    // Home followed by Shift+End selects the whole text, which the copy then takes.
    driver->Key(kKeyEnd, kModShift);
    driver->Key('C', kModControl);
    EXPECT_EQ(driver->Clipboard(), many.substr(0, 512));
    entry->SetText("x");
    driver->SetClipboard("pasted\nsecond line");
    // Moves the caret behind the "x", so that the paste is added after it; only the clipboard's
    // first line goes in.
    driver->Key(kKeyEnd);
    driver->Key('V', kModControl);
    EXPECT_EQ(GetText(entry->handle), "xpasted");
}

} // namespace
