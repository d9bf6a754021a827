// The map window through the window layer: a user's clicks, keys and menus on the headless backend,
// over a generated map file, with the library's filter in the loop as the debugger has it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mapview/dbgview/dbgview.h"
#include "mapview/mapresources.h"
#include "mapview/qp44mem/qp44mem.h"
#include "platform/window/driver.h"
#include "platform/window/layoutcheck.h"
#include "tests/tools/mkmap/mkmap.h"

using namespace wsys;

namespace {

// The generated map file, one per process: the tests run as parallel processes (and several
// builds' suites at once), and a process writing a shared name truncates the map another is reading.
// Removed when the process ends.
std::string MapPath() {
    struct File {
        std::string path = ::testing::TempDir() + "dbgview_window_test-" + std::to_string(::getpid()) + ".map";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anyone gets its path.
        File() { std::ofstream(path) << mkmap::Write(mkmap::Example()); }
        ~File() { std::remove(path.c_str()); }
    };
    // Made on the first call and shared by all later ones, so the map is written once per process.
    static File file;
    return file.path;
}

// One log serves every display of a test, so it also shows the order of commands between displays;
// each line starts with the key of its display.
struct Log {
    std::vector<std::string> lines;
};

class Host : public MapInterface {
  public:
    Host(Log &log, int key) : log_(log), key_(key) {}
    // The text is ignored: every build reads the generated file again and hands over a new tree.
    mapEntry *BuildMap(const char *) override {
        ReadQP44MapFile reader;
        return reader.OpenMapFile(MapPath().c_str());
    }
    void OnMapCommand(MapCommandId id) override {
        std::string line = std::to_string(key_) + ": command " + std::to_string(id);
        // Only the two symbol commands add the selected symbol to the line. It is looked up
        // through the display's key, so a command sent to the wrong display would show the wrong
        // symbol.
        if (id == MapCommandLocateSymbol || id == MapCommandSetBreakpoint)
            if (MapDisplay *d = FindMapDisplay(static_cast<unsigned>(key_)))
                line += " " + d->GetSelectedSymbol().value_or("(none)");
        log_.lines.push_back(line);
    }

  private:
    Log &log_;
    int key_;
};

struct HostArgument {
    Log *log;
    int key;
};
MapInterface *MakeHost(void *argument) {
    auto *a = static_cast<HostArgument *>(argument);
    return new Host(*a->log, a->key);
}

// Starts a headless window system for each test and makes displays in it. Tests act through the
// driver as a user would, then read the controls, the backend's message boxes or the log.
class MapWindow : public ::testing::Test {
  public:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        b->UseInstalledFonts(installedFonts);
        // Ownership moves into the window system below, so the plain pointer is taken first; the
        // driver and the tests work through it.
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
        // Every message the driver pumps passes the library's filter first, and one the filter
        // answers with non-zero counts as handled.
        driver->SetMessageFilter([](const WindowMessage &m) { return dbgviewApplication::FilterMessage(&m) != 0; });
        // The sort state is static and outlives a test. Without this reset, a header click in an
        // earlier test could decide the direction of the first click in the next.
        SharedSymbolSortState() = {};
    }
    void TearDown() override {
        // The displays go first, so that their windows are destroyed while the window system still
        // runs.
        displays.clear();
        StopWindowSystem();
    }

    MapDisplay &Make(int key) {
        // This local ends with the function. MakeHost copies the key and takes the log's address
        // out of it, so the host keeps no pointer to it.
        HostArgument argument{&log, key};
        displays.push_back(std::make_unique<MapDisplay>(MakeHost, &argument));
        MapDisplay &d = *displays.back();
        d.CreateMapWindow(key);
        d.SetStatusText("Space 3");
        d.SetPosition(20, 20, 600, 400);
        d.Update("map");
        d.Open();
        // Works off the messages that creating and opening the window queued, so a test starts
        // with a settled window.
        driver->Pump();
        return d;
    }
    static LibraryMapWindow &Frame(MapDisplay &d) { return *d.Window()->window; }
    static Handle Tree(MapDisplay &d) { return Frame(d).Tree().Window(); }
    static Handle List(MapDisplay &d) { return Frame(d).List().Window(); }
    static std::string Status(MapDisplay &d) { return StatusGetText(Frame(d).StatusBar(), 0); }

    // Searches depth first and answers the first item with the text, or 0. It sees only items the
    // control holds at the moment, so the contents of a closed segment are not found; the tests
    // use that to tell open from closed.
    TreeItem Item(Handle tree, const std::string &text, TreeItem parent = 0) {
        for (TreeItem i = TreeChild(tree, parent); i; i = TreeNextSibling(tree, i)) {
            if (TreeItemText(tree, i) == text)
                return i;
            if (TreeItem found = Item(tree, text, i))
                return found;
        }
        return 0;
    }
    // The symbol names in the order of the rows on screen, which makes it serve for checks of both
    // content and sorting.
    static std::vector<std::string> Names(Handle list) {
        std::vector<std::string> names;
        for (int i = 0; i < ReportCount(list); ++i)
            names.push_back(ReportItemText(list, i, 0));
        return names;
    }
    static std::vector<std::string> History(MapDisplay &d) {
        std::vector<std::string> texts;
        Handle combo = Frame(d).SearchBar().Combo();
        for (int i = 0; i < ListCount(combo); ++i) {
            std::string text;
            ListItemText(combo, i, text);
            texts.push_back(text);
        }
        return texts;
    }
    void ClickRow(Handle list, int row) { driver->ClickAt(list, driver->ReportCellPoint(list, row)); }
    // Types a text into the search field and presses Enter.
    void Search(MapDisplay &d, const std::string &text) {
        Handle edit = Frame(d).SearchBar().Edit();
        driver->Click(edit);
        // Selects the whole text, so that Delete empties the field and nothing of an earlier
        // search stays in front of the new text. With an empty text, Enter then meets an empty
        // field.
        EditSetSelection(edit, 0, -1);
        driver->Key(kKeyDelete);
        driver->Type(text);
        driver->Key(kKeyEnter);
    }

    // Texts measured with the fonts the screen draws them in (the layout check needs that).
    bool installedFonts = false;
    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    Log log;
    std::vector<std::unique_ptr<MapDisplay>> displays;
};

TEST_F(MapWindow, TheTreeListsTheSymbolsBelowTheClickedItemAndShowsNoSymbols) {
    MapDisplay &d = Make(1);
    Handle tree = Tree(d), list = List(d);
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "example.lku");
    // The root is selected after a build, so the list holds the symbols of all segments, in
    // address order.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"main", "helper", "message", "counter", "buffer"}));
    driver->ClickAt(tree, driver->TreeItemPoint(tree, Item(tree, "data")));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"counter", "buffer"}));
    // Opening a segment shows its sections; a section whose children are symbols has no button, and
    // opening it shows nothing.
    driver->ClickAt(tree, driver->TreeItemPoint(tree, Item(tree, "code"), true));
    TreeItem text = Item(tree, "text");
    ASSERT_NE(text, 0);
    EXPECT_NE(Item(tree, "rodata"), 0);
    EXPECT_EQ(Item(tree, "main"), 0);
    // CMapView::Expand gives an item a placeholder child only if its entry's first child is not
    // final. The children of "text" are symbols, so there is no placeholder, no button and nothing
    // to open.
    EXPECT_NE(TreeHitTest(tree, driver->TreeItemPoint(tree, text, true)).part, TreePart::kButton);
    EXPECT_FALSE(TreeExpand(tree, text, true));
    EXPECT_EQ(TreeChild(tree, text), 0);
    driver->ClickAt(tree, driver->TreeItemPoint(tree, text));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"main", "helper"}));
    // Closing the segment moves the selection to it, and the list follows.
    driver->ClickAt(tree, driver->TreeItemPoint(tree, Item(tree, "code"), true));
    EXPECT_EQ(Item(tree, "text"), 0);
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "code");
    // "code" covers all its sections: main and helper from "text", then message from another one.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"main", "helper", "message"}));
    // A hint that names a symbol selects nothing in the tree.
    d.Window()->document.UpdateAllViews(&d.Window()->list, "main", false);
    // CMapView::FindNear searches two levels below the root, the segments and their sections;
    // symbols lie deeper, so the hint finds no item.
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "code");
    // Update with none keeps the built tree; with a text it rebuilds (the root selected again).
    d.Update(nullptr);
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "code");
    d.Update("again");
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "example.lku");
    EXPECT_EQ(ReportCount(list), 5);
}

// The clicks go to columns 0, 1 and 1. A change of column starts ascending, and only the repeated
// click on column 1 turns the order round.
TEST_F(MapWindow, HeaderClicksSortAscendingThenDescending) {
    MapDisplay &d = Make(1);
    Handle list = List(d);
    driver->ClickAt(list, driver->HeadingPoint(list, 0));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"buffer", "counter", "helper", "main", "message"}));
    driver->ClickAt(list, driver->HeadingPoint(list, 1));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"main", "helper", "message", "counter", "buffer"}));
    driver->ClickAt(list, driver->HeadingPoint(list, 1));
    // The exact reverse of the address order above, as no two symbols share an address.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"buffer", "counter", "message", "helper", "main"}));
}

TEST_F(MapWindow, TheSearchFieldKeepsFiveTextsAndFindsOncePerEnter) {
    MapDisplay &d = Make(1);
    Handle list = List(d);
    Search(d, "");
    // CSearchCombo::Enter refuses an empty text, so neither a history entry nor a selection
    // results.
    EXPECT_TRUE(History(d).empty());
    EXPECT_EQ(ReportNextSelected(list, -1), -1);
    Search(d, "hel");
    EXPECT_EQ(History(d), std::vector<std::string>{"hel"});
    EXPECT_EQ(ReportNextSelected(list, -1), 1);
    // No row after row 1 is selected: a find selects just the one symbol.
    EXPECT_EQ(ReportNextSelected(list, 1), -1);
    EXPECT_EQ(GetFocus(), list);
    for (const char *text : {"a", "b", "c", "d", "e"})
        Search(d, text);
    // "hel" was the oldest text and fell out when the fifth new one came in.
    EXPECT_EQ(History(d), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    Search(d, "c");
    // A text entered again moves to the front instead of appearing twice, so the history still has
    // five texts and none is lost.
    EXPECT_EQ(History(d), (std::vector<std::string>{"c", "e", "d", "b", "a"}));
    // Find next goes on after the current item, wrapping: "m" finds main, then message, then main.
    Search(d, "m");
    // The search for "c" left counter selected in row 3. Going on from there passes buffer and
    // wraps round to main in row 0.
    EXPECT_EQ(ReportNextSelected(list, -1), 0);
    ASSERT_TRUE(driver->ChooseMenu(Frame(d).Top(), kCommandFindNext));
    EXPECT_EQ(ReportNextSelected(list, -1), 2);
    ASSERT_TRUE(driver->ChooseMenu(Frame(d).Top(), kCommandFindNext));
    EXPECT_EQ(ReportNextSelected(list, -1), 0);
    // Nothing found: one box, and the selection stays.
    backend->ClearModals();
    Search(d, "zzz");
    // The boxes were cleared just before, because earlier texts that begin no symbol name, such as
    // "a", may have left boxes of their own.
    ASSERT_EQ(backend->Modals().size(), 1u);
    EXPECT_EQ(backend->Modals()[0].info.text, "Symbol not found");
    EXPECT_EQ(ReportNextSelected(list, -1), 0);
}

TEST_F(MapWindow, TheFindDialogEntersANewTextThroughTheSearchField) {
    MapDisplay &d = Make(1);
    Handle list = List(d);
    ASSERT_TRUE(driver->ChooseMenu(Frame(d).Top(), kCommandFind));
    Handle dialog = driver->ActiveDialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(FindDialogOf(Frame(d).Top()), dialog);
    driver->TypeInto(1152, "counter");
    driver->Press(kIdOk);
    // The text went through the search field, so it stands in the history as if it had been typed
    // there.
    EXPECT_EQ(History(d), std::vector<std::string>{"counter"});
    EXPECT_EQ(ReportItemText(list, ReportNextSelected(list, -1), 0), "counter");
    // The same text as the field's: the find goes on from the current item without a new entry.
    driver->TypeInto(1152, "counter");
    // The dialog stayed open after the first OK, so it can be used again without the menu command.
    // Only counter matches, so the find wraps round to the same row.
    driver->Press(kIdOk);
    EXPECT_EQ(History(d), std::vector<std::string>{"counter"});
    EXPECT_EQ(ReportItemText(list, ReportNextSelected(list, -1), 0), "counter");
}

TEST_F(MapWindow, PromptsShowWhileAnItemIsHighlightedThenTheHostsText) {
    MapDisplay &d = Make(1);
    Handle bar = Frame(d).SearchBar().Bar();
    EXPECT_EQ(Status(d), "Space 3");
    driver->Hover(bar, driver->ToolBarPoint(bar, 2));
    EXPECT_EQ(Status(d), "Find next symbol");
    driver->Hover(List(d), {50, 50});
    // Leaving the button brings the host's text back; the prompt covers it only for a time.
    EXPECT_EQ(Status(d), "Space 3");
    // A symbol selected, so that the "&Command" drop-down's entries are enabled: it opens with its
    // first entry highlighted (a disabled entry takes no highlight).
    ReportSelect(List(d), 0, true);
    EXPECT_EQ(Status(d), "Space 3");
    driver->Key('C', kModAlt);
    EXPECT_EQ(Status(d), "Locate symbol in code window");
    driver->Key(kKeyEscape);
    // Two presses of Escape: one closes the drop-down, the other leaves the menu bar.
    driver->Key(kKeyEscape);
    EXPECT_EQ(Status(d), "Space 3");
}

TEST_F(MapWindow, SymbolCommandsAreGreyWithoutASelectionEverywhere) {
    MapDisplay &d = Make(1);
    LibraryMapWindow &frame = Frame(d);
    Handle menu = GetWindowMenu(frame.Top());
    // Entries are read by position, and separators count. In the "&Command" menu, locate is 0 and
    // set breakpoint is 2; in the context menu, which has no separator between them, they are 0
    // and 1.
    auto enabled = [&](Handle m, int position) { return GetMenuEntry(m, position).enabled; };
    dbgviewApplication::PerformIdle(-1);
    Handle command = GetSubmenu(menu, 1);
    EXPECT_FALSE(enabled(command, 0));
    EXPECT_FALSE(enabled(command, 2));
    EXPECT_FALSE(enabled(frame.ContextMenu(), 0));
    EXPECT_FALSE(enabled(frame.ContextMenu(), 1));
    EXPECT_FALSE(ToolBarIsEnabled(frame.SearchBar().Bar(), kCommandLocateSymbol));
    // Find next needs no selected symbol, so it stays enabled.
    EXPECT_TRUE(ToolBarIsEnabled(frame.SearchBar().Bar(), kCommandFindNext));
    ClickRow(List(d), 1);
    // The enabled states are refreshed in the idle step, so the test runs one after each change of
    // the selection before it reads them.
    dbgviewApplication::PerformIdle(-1);
    EXPECT_TRUE(enabled(command, 0));
    EXPECT_TRUE(enabled(command, 2));
    EXPECT_TRUE(enabled(frame.ContextMenu(), 1));
    EXPECT_TRUE(ToolBarIsEnabled(frame.SearchBar().Bar(), kCommandLocateSymbol));
    // The context menu, the menu bar and the tool bar carry the commands to the host.
    driver->AnswerNext(kCommandSaveAsDefault);
    driver->RightClick(List(d));
    ASSERT_TRUE(driver->ChooseMenu(frame.Top(), kCommandSaveAsDefault));
    ASSERT_TRUE(driver->ChooseMenu(frame.Top(), kCommandLocateSymbol));
    driver->ClickAt(frame.SearchBar().Bar(), driver->ToolBarPoint(frame.SearchBar().Bar(), 3));
    driver->AnswerNext(kCommandSetBreakpoint);
    driver->RightClick(Tree(d));
    // The lines follow the five actions in order: save from the context menu, save and locate from
    // the menu bar, locate from the tool bar, breakpoint from the tree's context menu. The right
    // click on the tree left helper selected in the list.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1: command 1", "1: command 1", "1: command 2 helper",
                                                   "1: command 2 helper", "1: command 3 helper"}));
}

TEST_F(MapWindow, TheCloseBoxHidesAndTellsTheHostOnceAndOpenShowsTheSameWindow) {
    MapDisplay &d = Make(1);
    Handle top = Frame(d).Top();
    Search(d, "buf");
    driver->RequestClose(top);
    EXPECT_FALSE(IsVisible(top));
    EXPECT_EQ(log.lines, std::vector<std::string>{"1: command 0"});
    d.Open();
    driver->Pump();
    EXPECT_TRUE(IsVisible(top));
    EXPECT_EQ(History(d), std::vector<std::string>{"buf"});
    EXPECT_EQ(ReportCount(List(d)), 5);
    // The search for "buf" selected this symbol before the window was closed, and the selection
    // came through hiding and reopening.
    EXPECT_EQ(d.GetSelectedSymbol(), "buffer");
    driver->Key(kKeyF4, kModAlt);
    EXPECT_FALSE(IsVisible(top));
    // Alt+F4 takes the same way as the close box: hidden, with one more close command for the
    // host.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"1: command 0", "1: command 0"}));
    // The host's Close iconifies; Open restores.
    d.Open();
    d.Close();
    EXPECT_TRUE(IsIconic(top));
    d.Open();
    EXPECT_FALSE(IsIconic(top));
    EXPECT_TRUE(IsVisible(top));
}

TEST_F(MapWindow, DisplaysAreSeparateAndPlacedAsTheHostAsks) {
    MapDisplay &a = Make(1);
    MapDisplay &b = Make(2);
    ClickRow(List(b), 3);
    ASSERT_TRUE(driver->ChooseMenu(Frame(b).Top(), kCommandLocateSymbol));
    ASSERT_TRUE(driver->ChooseMenu(Frame(a).Top(), kCommandSaveAsDefault));
    // Each command reached the host of its own window, although display 1 was made first and
    // display 2 was used first.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"2: command 2 counter", "1: command 1"}));
    // Several selected: the first; none: none.
    ClickRow(List(a), 4);
    driver->ClickWith(List(a), driver->ReportCellPoint(List(a), 2), kModControl);
    // Row 4 was clicked first and row 2 added with Control; the answer is the topmost selected
    // row, not the one clicked first.
    EXPECT_EQ(a.GetSelectedSymbol(), "message");
    // Row -1 stands for all rows, so this clears the whole selection.
    ReportSelect(List(a), -1, false);
    EXPECT_FALSE(a.GetSelectedSymbol());
    a.SetPosition(70, 80, 500, 330);
    int x = 0, y = 0, w = 0, h = 0;
    a.GetPosition(&x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({70, 80, 500, 330}));
    EXPECT_EQ(GetWindowRect(Frame(a).Top()), RectXYWH(70, 80, 500, 330));
    a.SetTitle("Symbol map[1]: demo");
    EXPECT_EQ(GetText(Frame(a).Top()), "Symbol map[1]: demo");
}

TEST_F(MapWindow, TheIconComesFromTheResourceLibraryOrNotAtAll) {
    dbgviewApplication::InitApplication("no-such-library.so", "qp44run");
    MapDisplay &without = Make(1);
    EXPECT_FALSE(HasIcon(Frame(without).Top()));
    // A resource library that cannot be loaded costs the window its icon, but no message box
    // appears.
    EXPECT_EQ(backend->Modals().size(), 0u);
    setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    dbgviewApplication::InitApplication("qp44res.so", "no-such-icon");
    EXPECT_FALSE(HasIcon(Frame(Make(2)).Top()));
    dbgviewApplication::InitApplication("qp44res.so", "qp44run");
    EXPECT_TRUE(HasIcon(Frame(Make(3)).Top()));
    // The first window was given no title, so it still has the default one.
    EXPECT_EQ(GetText(Frame(without).Top()), "Map window");
}

TEST_F(MapWindow, ACommandQueuedForADestroyedDisplayIsDropped) {
    MapDisplay &d = Make(1);
    Handle top = Frame(d).Top();
    // Both messages are still queued when the display is destroyed. Pumping them afterwards must
    // neither reach the host nor touch the freed window objects.
    PostMessage(top, kMsgCommand, MakeWord(kCommandSaveAsDefault, 0), 0);
    PostMessage(Frame(d).SearchBar().Edit(), kMsgKeyDown, kKeyEnter, 0);
    displays.clear();
    driver->Pump();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(IsWindow(top));
}

} // namespace

// The map window as the debugger opens it, and its find dialog: every text shows whole (a list row
// may end in "...").
class MapWindowLayout : public MapWindow {
  public:
    // The constructor runs before SetUp, which reads this flag when it makes the backend; setting
    // it later would have no effect.
    MapWindowLayout() { installedFonts = true; }
};

TEST_F(MapWindowLayout, EveryTextOfTheMapWindowAndItsFindDialogShowsWhole) {
    MapDisplay &d = Make(1);
    std::string report = LayoutReport(CheckLayout(Frame(d).Top()));
    // Opens the find dialog through the frame's own command route, so the checked dialog is the
    // one a user gets.
    Frame(d).RouteCommand(kCommandFind);
    driver->Pump();
    ASSERT_NE(Frame(d).FindDialog(), 0u);
    report += LayoutReport(CheckLayout(Frame(d).FindDialog()));
    EXPECT_EQ(report, "");
}
