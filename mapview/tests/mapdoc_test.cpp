#include "mapview/mapdoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mapview/mapframe.h"

namespace {

// A symbol with the two columns the viewer's list shows of it.
class NamedEntry : public mapEntry {
  public:
    NamedEntry(const char *name, const char *address) : mapEntry(name, address, true, 3) {}
    const char *GetInfoAt(int column) override {
        return column == 0 ? GetName() : column == 1 ? GetAddress() : nullptr;
    }
};

// root "unit" > segments code, data > sections text, rodata | bss > symbols.
mapEntry *SmallTree() {
    auto *root = new mapEntryOrdered("unit", "0", false, 0);
    auto add = [&](const char *name, const char *start, const char *end, int level) {
        root->AddInRange(end ? new mapEntry(name, start, end, false, level) : new NamedEntry(name, start));
    };
    add("code", "0x80000000", "0x80001000", 1);
    add("data", "0x80002000", "0x80003000", 1);
    add("text", "0x80000000", "0x80000800", 2);
    add("rodata", "0x80000800", "0x80001000", 2);
    add("bss", "0x80002000", "0x80003000", 2);
    add("zeta", "0x80000010", nullptr, 3);
    add("Alpha", "0x80000000", nullptr, 3);
    add("alphabet", "0x80000900", nullptr, 3);
    add("beta", "0x80002000", nullptr, 3);
    add("gamma", "0x80002004", nullptr, 3);
    return root;
}

// A view that records the broadcasts it receives.
struct RecordingView : MapDocView {
    std::vector<std::string> hints;
    void OnUpdate(MapDocView *, const std::string &hint, bool) override { hints.push_back(hint); }
};

std::vector<std::string> Names(const CSymbolView &list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i)
        names.push_back(list.ItemText(i, 0));
    return names;
}

std::vector<std::string> ItemNames(const CMapView::Item *item) {
    std::vector<std::string> names;
    for (auto &child : item->children)
        names.push_back(child->entry ? child->entry->GetName() : "(dummy)");
    return names;
}

// A window of either variant over the small tree, its views in the windows' order.
struct Window {
    explicit Window(MapVariant variant)
        : list(document, variant), tree(document, variant),
          frame(variant, list, [this](const std::string &m) { messages.push_back(m); }) {
        document.AddView(&list);
        document.AddView(&tree);
        document.SetTree(SmallTree());
        document.UpdateAllViews(nullptr, "all", true);
    }
    CMapDoc document;
    CSymbolView list;
    CMapView tree;
    CMapWindow frame;
    std::vector<std::string> messages;
};

} // namespace

TEST(MapDocument, IndexTakesTheLaterNameAndTreeSearchTheFirst) {
    CMapDoc document;
    auto *root = new mapEntryOrdered("unit", "0", false, 0);
    root->AddInRange(new mapEntry("seg", "0x80000000", "0x80001000", false, 1));
    root->AddInRange(new mapEntry("dup", "0x80002000", "0x80003000", false, 1));
    root->AddInRange(new mapEntry("dup", "0x80000000", "0x80000800", false, 2));
    document.SetTree(root);
    // Depth first: the section "dup" under "seg" comes before the segment "dup".
    EXPECT_EQ(document.Lookup("dup")->GetLevel(), 1);
    EXPECT_EQ(document.Lookup("nothing"), nullptr);

    CMapView tree(document, MapVariant::Library);
    document.AddView(&tree);
    document.UpdateAllViews(nullptr, "all", true);
    RecordingView other;
    tree.OnUpdate(&other, "dup", false); // only inserted items count: the segment
    ASSERT_NE(tree.SelectedEntry(), nullptr);
    EXPECT_EQ(tree.SelectedEntry()->GetLevel(), 1);
    tree.Expand(tree.RootItem()->children[0].get());
    tree.OnUpdate(&other, "dup", false); // first in tree order: the section below "seg"
    EXPECT_EQ(tree.SelectedEntry()->GetLevel(), 2);

    document.SetTree(nullptr);
    EXPECT_EQ(document.Lookup("seg"), nullptr);
}

TEST(MapTree, RebuildShowsTheRootAndListsEverySymbol) {
    Window window(MapVariant::Library);
    ASSERT_TRUE(window.tree.IsBuilt());
    EXPECT_EQ(ItemNames(window.tree.RootItem()), (std::vector<std::string>{"code", "data"}));
    EXPECT_EQ(window.tree.SelectedItem(), window.tree.RootItem());
    // Sorted by address text: "0x80000000" Alpha, "0x80000010" zeta, ...
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"Alpha", "zeta", "alphabet", "beta", "gamma"}));
}

TEST(MapTree, SymbolsNeverBecomeItems) {
    Window window(MapVariant::Library);
    CMapView::Item *code = window.tree.RootItem()->children[0].get();
    EXPECT_EQ(ItemNames(code), (std::vector<std::string>{"(dummy)"}));
    EXPECT_TRUE(window.tree.Expand(code));
    EXPECT_EQ(ItemNames(code), (std::vector<std::string>{"text", "rodata"}));
    // A section whose children are symbols offers no expansion.
    CMapView::Item *text = code->children[0].get();
    EXPECT_TRUE(text->children.empty());
    window.tree.Collapse(code);
    EXPECT_EQ(ItemNames(code), (std::vector<std::string>{"(dummy)"}));
}

TEST(MapTree, SelectionListsTheSubtreeAndHintsSelectNearItems) {
    Window window(MapVariant::Library);
    CMapView::Item *data = window.tree.RootItem()->children[1].get();
    window.tree.Select(data);
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"beta", "gamma"}));

    // A hint naming a symbol selects nothing in the tree and lists nothing.
    RecordingView sender;
    CMapView::Item *before = window.tree.SelectedItem();
    window.tree.OnUpdate(&sender, "beta", false);
    EXPECT_EQ(window.tree.SelectedItem(), before);
    window.list.OnUpdate(&sender, "beta", false);
    EXPECT_EQ(window.list.Count(), 0u);

    // A hint naming a segment selects it without a broadcast of its own.
    RecordingView recorder;
    window.document.AddView(&recorder);
    window.tree.OnUpdate(&sender, "code", false);
    EXPECT_EQ(window.tree.SelectedEntry()->GetName(), std::string("code"));
    EXPECT_TRUE(recorder.hints.empty());
    // The next selection by the user broadcasts again.
    window.tree.Select(data);
    EXPECT_EQ(recorder.hints, (std::vector<std::string>{"data"}));
}

TEST(SymbolList, HeaderClicksToggleTheDirection) {
    Window window(MapVariant::Library);
    SharedSymbolSortState() = {};
    window.list.OnHeaderClick(1);
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"Alpha", "zeta", "alphabet", "beta", "gamma"}));
    window.list.OnHeaderClick(1);
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"gamma", "beta", "alphabet", "zeta", "Alpha"}));
    window.list.OnHeaderClick(0); // another column starts ascending, ignoring case
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"Alpha", "alphabet", "beta", "gamma", "zeta"}));
    EXPECT_EQ(SharedSymbolSortState().lastColumn, 0);
    // A refill sorts by address without touching the sort state.
    window.tree.Select(window.tree.RootItem());
    EXPECT_EQ(Names(window.list), (std::vector<std::string>{"Alpha", "zeta", "alphabet", "beta", "gamma"}));
    EXPECT_EQ(SharedSymbolSortState().lastColumn, 0);
    SharedSymbolSortState() = {};
}

// Addresses written with as many digits as they need sort by their numbers, in both variants and
// both directions; names still sort as texts.
TEST(SymbolList, AddressesSortByTheirNumbers) {
    for (MapVariant variant : {MapVariant::Library, MapVariant::Viewer}) {
        CMapDoc document;
        CSymbolView list(document, variant);
        document.AddView(&list);
        auto *root = new mapEntryOrdered("unit", "0", false, 0);
        root->AddInRange(new mapEntry("all", "0x0", "0x100000000", false, 1));
        for (auto [name, address] : {std::pair{"e", "0x2000"}, {"b", "0xf0"}, {"d", "0x1000"}, {"a", "0x0"},
                                     {"c", "0x00000200"}, {"f", "0xFFFFFFFF"}})
            root->AddInRange(new NamedEntry(name, address));
        document.SetTree(root);
        SharedSymbolSortState() = {};
        document.UpdateAllViews(nullptr, "unit", false);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
        list.OnHeaderClick(1);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
        list.OnHeaderClick(1);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"f", "e", "d", "c", "b", "a"}));
        list.OnHeaderClick(0);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
        SharedSymbolSortState() = {};
    }
}

// A list control that holds the selection as the window's list does and counts how often it was
// changed: each change refreshes what follows the selection (the viewer's size window).
struct CountingControl : CSymbolView::Control {
    std::vector<bool> selected;
    int changes = 0;
    std::size_t count = 0;
    void Reload() override { selected.assign(count, false); }
    void Select(std::size_t index, bool only) override {
        if (only)
            selected.assign(count, false);
        if (index < count)
            selected[index] = true;
        ++changes;
    }
    void SelectItems(const std::vector<std::size_t> &items) override {
        selected.assign(count, false);
        for (std::size_t i : items)
            selected[i] = true;
        ++changes;
    }
    void ClearSelection() override {
        selected.assign(count, false);
        ++changes;
    }
    bool IsSelected(std::size_t index) const override { return index < count && selected[index]; }
    long NextSelected(long after) const override {
        for (std::size_t i = static_cast<std::size_t>(after + 1); i < count; ++i)
            if (selected[i])
                return static_cast<long>(i);
        return -1;
    }
    void Reveal(std::size_t) override {}
};

// Sorting keeps every selected symbol selected in its new place, whatever part of the list was
// selected, and changes the selection once, not once for each selected symbol.
TEST(SymbolList, ASortKeepsTheSelectionAndChangesItOnce) {
    struct Case {
        const char *what;
        std::vector<std::string> selected;
    } cases[] = {
        {"nothing", {}},
        {"one", {"beta"}},
        {"some", {"zeta", "alphabet", "gamma"}},
        {"all", {"Alpha", "zeta", "alphabet", "beta", "gamma"}},
    };
    for (const Case &c : cases) {
        Window window(MapVariant::Viewer);
        SharedSymbolSortState() = {};
        CountingControl control;
        control.count = window.list.Count();
        window.list.SetControl(&control);
        control.Reload();
        for (std::size_t i = 0; i < window.list.Count(); ++i)
            for (const std::string &name : c.selected)
                if (window.list.ItemText(i, 0) == name)
                    control.selected[i] = true;
        for (int column : {0, 0, 1}) {
            control.changes = 0;
            window.list.OnHeaderClick(column);
            std::vector<std::string> selected;
            for (std::size_t i : window.list.SelectedItems())
                selected.push_back(window.list.ItemText(i, 0));
            std::vector<std::string> expected = c.selected;
            std::sort(expected.begin(), expected.end());
            std::sort(selected.begin(), selected.end());
            EXPECT_EQ(selected, expected) << c.what << " column " << column;
            EXPECT_LE(control.changes, 1) << c.what << " column " << column;
        }
        window.list.SetControl(nullptr);
        SharedSymbolSortState() = {};
    }
}

TEST(SearchHistory, KeepsFiveTextsNewestFirst) {
    CSearchCombo combo;
    EXPECT_FALSE(combo.Enter()); // empty: nothing
    EXPECT_TRUE(combo.Texts().empty());
    for (const char *text : {"a", "b", "c", "d", "e", "f"}) {
        combo.editText = text;
        EXPECT_TRUE(combo.Enter());
    }
    EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    combo.editText = "c";
    combo.Enter();
    EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"c", "f", "e", "d", "b"}));
    EXPECT_EQ(combo.Selected(), 0);
}

TEST(SymbolFind, MatchRules) {
    struct Case {
        const char *name, *text;
        bool wholeWord, matchCase, matches;
    } cases[] = {
        {"Alphabet", "alpha", false, false, true},  {"Alphabet", "alpha", false, true, false},
        {"Alphabet", "Alpha", false, true, true},   {"Alphabet", "alpha", true, false, false},
        {"Alpha", "alpha", true, false, true},      {"Alpha", "alpha", true, true, false},
        {"al", "alpha", false, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SymbolNameMatches(c.name, c.text, c.wholeWord, c.matchCase), c.matches) << c.name << " " << c.text;
}

TEST(SymbolFind, LibraryFindsFromAfterTheSelectionAndWraps) {
    Window window(MapVariant::Library);
    window.frame.search.editText = "ALPHA"; // beginnings, ignoring case: Alpha (0) and alphabet (2)
    window.frame.OnSearchEnter();
    EXPECT_EQ(window.list.FirstSelected(), 0);
    EXPECT_EQ(window.frame.activeView, MapActiveView::List);
    window.frame.Find(false);
    EXPECT_EQ(window.list.FirstSelected(), 2);
    window.frame.Find(false); // wraps
    EXPECT_EQ(window.list.FirstSelected(), 0);
    window.frame.findWholeWord = true;
    window.frame.Find(false); // only "Alpha" is the whole name
    EXPECT_EQ(window.list.FirstSelected(), 0);
    window.frame.search.editText = "nothing";
    window.frame.OnSearchEnter();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"Symbol not found"}));
    EXPECT_EQ(window.list.FirstSelected(), 0);
}

TEST(SymbolFind, ViewerSearchesBothWaysAndEndsWithTheCurrentItem) {
    Window window(MapVariant::Viewer);
    CMapWindow &viewer = window.frame;
    CSymbolView &list = window.list;
    viewer.search.editText = "gamma";
    viewer.Find(false); // not from the start, nothing selected: the edit text, from the first item
    EXPECT_EQ(list.FirstSelected(), 4);
    viewer.Find(false); // the single match, already selected, is selected again
    EXPECT_EQ(list.FirstSelected(), 4);
    viewer.Find(true); // from the start with no history entry selected: nothing happens
    EXPECT_EQ(list.FirstSelected(), 4);
    viewer.search.editText = "a";
    list.Select(4);
    viewer.Find(false); // down from the last item wraps to the first
    EXPECT_EQ(list.FirstSelected(), 0);
    viewer.findDown = false;
    viewer.Find(false); // up from the first wraps to the last match
    EXPECT_EQ(list.FirstSelected(), 2);
    viewer.findMatchCase = true;
    viewer.search.editText = "A";
    viewer.Find(false);
    EXPECT_EQ(list.FirstSelected(), 0);
    viewer.search.editText = "x";
    viewer.Find(false);
    EXPECT_EQ(window.messages, (std::vector<std::string>{"Symbol not found"}));
}

TEST(FindDialog, OpensOnceWithTheVariantsOptionsAndSearches) {
    Window library(MapVariant::Library);
    library.frame.search.editText = "zeta";
    library.frame.OpenFindDialog();
    ASSERT_TRUE(library.frame.findDialog);
    EXPECT_EQ(library.frame.findDialog->text, "");
    EXPECT_FALSE(library.frame.findDialog->showsDirection);
    // A new text goes into the search field and its history, and is found from the start.
    library.frame.OnFindDialogNext("beta", false, true, true);
    EXPECT_EQ(library.frame.search.Texts(), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(library.list.FirstSelected(), 3);
    EXPECT_TRUE(library.frame.findWholeWord);
    EXPECT_FALSE(library.frame.findMatchCase); // the library takes whole word only
    EXPECT_TRUE(library.frame.findDown);
    library.frame.OnFindDialogClosed();
    EXPECT_FALSE(library.frame.findDialog);
}
