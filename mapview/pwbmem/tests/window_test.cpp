// The viewer's frame on the headless window layer: start-up with the stored placement and display,
// a map file shown in the panes, the display commands through the splitter, and closing.
#include "mapview/pwbmem/pwbmemwindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapview/gfxdialog.h"
#include "platform/window/driver.h"
#include "platform/window/layoutcheck.h"
#include "tests/tools/menukeys.h"
#include "tests/tools/mkmap/mkmap.h"

using namespace wsys;

namespace {

// The items of a list box, in order.
std::vector<std::string> ListedItems(Handle listBox) {
    std::vector<std::string> items;
    std::string text;
    for (int i = 0; i < ListCount(listBox); ++i)
        if (ListItemText(listBox, i, text))
            items.push_back(text);
    return items;
}

class PwbmemFrame : public ::testing::Test {
  public:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("pwbmem_window_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(MapPath()) << mkmap::Write(mkmap::Example());
        setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        auto b = std::make_unique<HeadlessBackend>();
        b->UseInstalledFonts(installedFonts);
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error)) << error;
        driver = std::make_unique<Driver>(*backend);
    }
    void TearDown() override {
        window.reset();
        app.reset();
        settings.reset();
        StopWindowSystem();
        std::filesystem::remove_all(dir);
    }

    std::string SettingsPath() const { return (dir / "pwbmem.ini").string(); }
    std::string MapPath() const { return (dir / "example.map").string(); }

    // Starts the viewer as the program does, with the frame shown (the file-open dialog replaced by
    // chooser when one is given).
    void Start(const std::vector<std::string> &arguments, PwbmemApplication::FileChooser chooser = {}) {
        settings = std::make_unique<PwbSettings>(SettingsPath());
        if (!chooser)
            chooser = [this] { return ChoosePwbMapFile(window ? window->Top() : 0); };
        app = std::make_unique<PwbmemApplication>(
            *settings, LoadPwbPlugin,
            [this](const std::string &m) {
                messages.push_back(m);
                if (showMessages)
                    MessageBox(window->Top(), m, "PWB Memory", BoxButtons::kOk, BoxIcon::kExclamation, false);
            },
            chooser);
        ASSERT_TRUE(app->Start(arguments));
        window = std::make_unique<PwbmemWindow>(*app);
        ASSERT_NE(window->Top(), 0u);
        window->Show();
        driver->Pump();
    }

    // The menu-bar entry of a command (or, with popupOf, the entry of the pop-up holding it).
    MenuEntryInfo Entry(int command, bool popupOf = false) const {
        std::function<std::optional<MenuEntryInfo>(Handle)> find = [&](Handle menu) -> std::optional<MenuEntryInfo> {
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                MenuEntryInfo e = GetMenuEntry(menu, i);
                if (!e.submenu && !e.separator && e.id == command)
                    return e;
                if (e.submenu) {
                    if (std::optional<MenuEntryInfo> inner = find(e.submenu))
                        return popupOf && inner->id == command ? e : *inner;
                }
            }
            return std::nullopt;
        };
        std::optional<MenuEntryInfo> found = find(GetWindowMenu(window->Top()));
        EXPECT_TRUE(found) << command;
        return found.value_or(MenuEntryInfo{});
    }
    // A drop-down of the bar opens, as the user opens "&View".
    void OpenDropDown() {
        SendMessage(window->Top(), kMsgMenuSelect, MakeWord(1, kMenuSelectPopup), GetWindowMenu(window->Top()));
    }

    // The frame's surface on the headless backend (found by its title).
    const HeadlessBackend::Surface *FrameSurface() const {
        for (SurfaceId id = 1; id < 64; ++id)
            if (const HeadlessBackend::Surface *s = backend->GetSurface(id);
                s && s->title == GetText(window->Top()))
                return s;
        return nullptr;
    }

    std::vector<std::string> MenuBarLabels() const {
        std::vector<std::string> labels;
        Handle bar = GetWindowMenu(window->Top());
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            labels.push_back(GetMenuEntry(bar, i).label);
        return labels;
    }

    std::filesystem::path dir;
    // Texts measured with the fonts the screen draws them in (the layout check needs that).
    bool installedFonts = false;
    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<PwbSettings> settings;
    std::unique_ptr<PwbmemApplication> app;
    std::unique_ptr<PwbmemWindow> window;
    std::vector<std::string> messages;
    bool showMessages = false; // messages also show in a box, as the program's do
};

TEST_F(PwbmemFrame, AMapFileOnTheCommandLineFillsTheFrameAtItsStoredPlace) {
    {
        PwbSettings stored(SettingsPath());
        stored.WriteInt("Section Placement", "Left Placement", 30);
        stored.WriteInt("Section Placement", "Top Placement", 40);
        stored.WriteInt("Section Placement", "Right Placement", 630);
        stored.WriteInt("Section Placement", "Bottom Placement", 500);
    }
    Start({MapPath()});
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(IsVisible(window->Top()));
    EXPECT_EQ(GetText(window->Top()), "PWB Memory: " + MapPath());
    Rect r = GetWindowRect(window->Top());
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.Width(), 600);
    EXPECT_EQ(r.Height(), 460);
    // The plug-in's menu is the menu bar.
    EXPECT_EQ(MenuBarLabels(), (std::vector<std::string>{"&File", "&View", "F&ind"}));
    // The panes: the list on the right, the tree over the diagram on the left.
    EXPECT_EQ(SplitterPane(window->OuterSplitter(), 0, 1), window->List().Window());
    EXPECT_EQ(SplitterPane(window->OuterSplitter(), 0, 0), window->InnerSplitter());
    EXPECT_EQ(SplitterPane(window->InnerSplitter(), 0, 0), window->Tree().Window());
    EXPECT_EQ(SplitterPane(window->InnerSplitter(), 1, 0), window->Diagram());
    EXPECT_NE(TreeRoot(window->Tree().Window()), 0u);
    EXPECT_GT(ReportCount(window->List().Window()), 0);
    EXPECT_EQ(ReportColumnCount(window->List().Window()), 6);
}

TEST_F(PwbmemFrame, DisplayCommandsHideAndShowTheInnerRowsAndAreRestoredAtTheNextStart) {
    Start({MapPath()});
    struct Case {
        int command;
        bool treeShown, diagramShown;
    } cases[] = {
        {kCommandOnlyTree, true, false},
        {kCommandOnlyDiagram, false, true},
        {kCommandTreeAndDiagram, true, true},
        {kCommandOnlyDiagram, false, true},
    };
    for (const Case &c : cases) {
        window->RouteCommand(c.command);
        driver->Pump();
        EXPECT_EQ(IsVisible(window->Tree().Window()), c.treeShown) << c.command;
        EXPECT_EQ(IsVisible(window->Diagram()), c.diagramShown) << c.command;
    }
    window.reset();
    app.reset();
    settings.reset();
    Start({MapPath()});
    EXPECT_FALSE(IsVisible(window->Tree().Window()));
    EXPECT_TRUE(IsVisible(window->Diagram()));
}

TEST_F(PwbmemFrame, TheCloseBoxStoresThePlacementClosesTheFileAndEndsTheLoop) {
    Start({MapPath()});
    MoveWindow(window->Top(), 70, 80, 520, 410);
    driver->Pump();
    SendMessage(window->Top(), kMsgClose);
    driver->Pump();
    EXPECT_FALSE(app->running);
    EXPECT_FALSE(app->fileOpen);
    EXPECT_FALSE(IsVisible(window->Top()));
    EXPECT_EQ(GetText(window->Top()), "PWB Memory");
    EXPECT_EQ(TreeRoot(window->Tree().Window()), 0u);
    PwbSettings stored(SettingsPath());
    EXPECT_EQ(stored.GetInt("Section Placement", "Left Placement", 0), 70);
    EXPECT_EQ(stored.GetInt("Section Placement", "Top Placement", 0), 80);
    EXPECT_EQ(stored.GetInt("Section Placement", "Right Placement", 0), 590);
    EXPECT_EQ(stored.GetInt("Section Placement", "Bottom Placement", 0), 490);
}

// With no stored width the frame opens wide enough for the symbol list to show every column of the
// plug-in's beside its vertical scroll bar, held to the screen; a width the user stored is kept.
TEST_F(PwbmemFrame, WithNoStoredWidthTheListShowsEveryColumn) {
    // The columns of the first row that show whole, and the number of columns.
    auto wholeColumns = [&] {
        const Handle list = window->List().Window();
        int whole = 0;
        for (int column = 0; column < ReportColumnCount(list); ++column)
            whole += ReportItemRect(list, 0, column).Width() == ReportColumnWidth(list, column);
        return whole;
    };
    const struct Case {
        const char *what;
        Point screen;
        int storedRight; // 0: no stored width
        bool allShown;
    } cases[] = {
        {"first start", {1280, 1024}, 0, true},
        {"first start on a smaller screen", {1024, 768}, 0, true},
        {"first start on a screen narrower than the columns", {800, 600}, 0, false},
        {"a stored width of 600", {1280, 1024}, 600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        app.reset();
        settings.reset();
        std::filesystem::remove(SettingsPath());
        if (c.storedRight) {
            PwbSettings stored(SettingsPath());
            stored.WriteInt("Section Placement", "Right Placement", c.storedRight);
            stored.WriteInt("Section Placement", "Bottom Placement", 400);
        }
        backend->SetScreenSize(c.screen);
        Start({MapPath()});
        ASSERT_GT(ReportCount(window->List().Window()), 0);
        const Rect r = GetWindowRect(window->Top());
        EXPECT_LE(r.right, c.screen.x);
        EXPECT_LE(r.bottom, c.screen.y);
        EXPECT_EQ(r.Height(), 400);
        if (c.storedRight) {
            EXPECT_EQ(r.Width(), c.storedRight);
        } else {
            EXPECT_GE(r.Width(), 500);
        }
        const int columns = ReportColumnCount(window->List().Window());
        EXPECT_EQ(columns, 6);
        EXPECT_EQ(wholeColumns() == columns, c.allShown) << wholeColumns() << " of " << columns << " whole";
        if (!c.storedRight && !c.allShown) {
            EXPECT_EQ(r.Width(), c.screen.x);
        }
    }
}

// Down in every drop-down of the menu bar lights only entries that can be chosen, with no map open
// (Close, Properties, Size... disabled) and with one (Open and the recent files disabled).
TEST_F(PwbmemFrame, DownInTheMenusPassesOverDisabledEntries) {
    for (const bool withMap : {false, true}) {
        SCOPED_TRACE(withMap ? "a map open" : "no map");
        window.reset();
        app.reset();
        settings.reset();
        Start(withMap ? std::vector<std::string>{MapPath()} : std::vector<std::string>{});
        window->UpdateCommandStates();
        const menukeys::Walk walk = menukeys::WalkByKeys(*driver, window->Top());
        EXPECT_EQ(walk.faults, "");
        EXPECT_GT(walk.disabled, 0);
        EXPECT_GT(walk.lit, 0);
    }
}

TEST_F(PwbmemFrame, AMissingMapFileLeavesAnEmptyFrameAndIsReported) {
    Start({(dir / "missing.map").string()});
    EXPECT_EQ(GetText(window->Top()), "PWB Memory");
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to open file " + (dir / "missing.map").string() +
                                                  ": there is no such file"}));
    EXPECT_EQ(TreeRoot(window->Tree().Window()), 0u);
    EXPECT_EQ(ReportCount(window->List().Window()), 0);
    // With no file open, "&Close" is greyed and "&Open..." is not.
    window->UpdateCommandStates();
    Handle bar = GetWindowMenu(window->Top());
    Handle file = GetMenuEntry(bar, 0).submenu;
    ASSERT_NE(file, 0u);
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
        MenuEntryInfo e = GetMenuEntry(file, i);
        if (e.id == kCommandOpenFile) {
            EXPECT_TRUE(e.enabled);
        } else if (e.id == kCommandCloseFile) {
            EXPECT_FALSE(e.enabled);
        }
    }
}

TEST_F(PwbmemFrame, TheDiagramPaintsItsBandsAndAClickOnASegmentShowsItsSections) {
    Start({MapPath()});
    window->OnIdle();
    driver->Pump();
    const std::vector<CMemoryView::Region> &regions = app->diagram.Regions();
    auto code = std::find_if(regions.begin(), regions.end(), [](const auto &r) { return r.name == "code"; });
    ASSERT_NE(code, regions.end());
    ASSERT_TRUE(code->inside);
    DiagramRect band = *code->inside;
    Point offset = window->DiagramWindow().ScrollOffset();
    Point centre{(band.left + band.right) / 2 - offset.x, (band.top + band.bottom) / 2 - offset.y};
    driver->ClickAt(window->Diagram(), centre);
    window->OnIdle();
    driver->Pump();
    ASSERT_NE(app->tree.SelectedEntry(), nullptr);
    EXPECT_STREQ(app->tree.SelectedEntry()->GetName(), "code");
    std::vector<std::string> names;
    for (const auto &r : app->diagram.Regions())
        names.push_back(r.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "text"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "rodata"), names.end());
}

// A map chosen through the menu is read only after the frame painted what waited, the place the
// closed menu left included: no grey hole stays there while a big map is read.
TEST_F(PwbmemFrame, TheFrameIsPaintedBeforeAMapChosenFromTheMenuIsRead) {
    for (bool keyboard : {false, true}) {
        Start({}, [this] { return std::optional<std::string>(MapPath()); });
        const HeadlessBackend::Surface *frame = FrameSurface();
        ASSERT_NE(frame, nullptr);
        // The paints when the menu's command is taken from the queue (the menu closed), and when the
        // map starts to be read.
        int paintsAtCommand = -1, paintsAtRead = -1;
        driver->SetMessageFilter([&](const WindowMessage &m) {
            if (m.type == kMsgCommand && (m.w & 0xFFFF) == kCommandOpenFile)
                paintsAtCommand = frame->paints;
            return false;
        });
        std::function<void(bool)> busy = app->onBusy;
        app->onBusy = [&](bool on) {
            if (busy)
                busy(on);
            if (on && paintsAtRead < 0)
                paintsAtRead = frame->paints;
        };
        ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandOpenFile, keyboard));
        driver->Pump();
        driver->SetMessageFilter({});
        EXPECT_TRUE(app->fileOpen) << keyboard;
        ASSERT_GE(paintsAtCommand, 0) << keyboard;
        EXPECT_GT(paintsAtRead, paintsAtCommand) << keyboard;
        app->onBusy = busy;
        window.reset();
        app.reset();
    }
}

TEST_F(PwbmemFrame, ZoomingPastTheViewLetsTheBarsScrollTheDiagram) {
    Start({MapPath()});
    window->OnIdle();
    driver->Pump();
    for (int i = 0; i < 6; ++i)
        window->RouteCommand(kCommandZoomIn);
    window->OnIdle();
    driver->Pump();
    EXPECT_EQ(ScrollPosition(window->Diagram(), true), 0);
    SendMessage(window->Diagram(), kMsgVScroll, kScrollPageDown, 0);
    EXPECT_GT(ScrollPosition(window->Diagram(), true), 0);
    SendMessage(window->Diagram(), kMsgVScroll, kScrollTop, 0);
    EXPECT_EQ(ScrollPosition(window->Diagram(), true), 0);
}

// The plug-in's windows reached through the list: properties and size follow the selection, and
// both are still open when the program ends (they go before the plug-in's code does).
TEST_F(PwbmemFrame, PropertiesAndSizeOfListedSymbolsFollowTheSelectionAndGoBeforeThePlugin) {
    Start({MapPath()});
    Handle list = window->List().Window();
    auto rowOf = [&](const std::string &name) {
        for (int i = 0; i < ReportCount(list); ++i)
            if (ReportItemText(list, i, 0) == name)
                return i;
        return -1;
    };
    auto clickRow = [&](const std::string &name, int modifiers = 0) {
        driver->ClickWith(list, driver->ReportCellPoint(list, rowOf(name)), modifiers);
    };
    clickRow("main");
    // The right click opens menu 110, whose "&Properties" is chosen.
    driver->AnswerNext(kCommandProperties);
    driver->RightClick(list);
    driver->Pump();
    ASSERT_FALSE(backend->Modals().empty());
    EXPECT_EQ(backend->Modals().back().info.kind, "menu");
    Handle properties = driver->FindWindow("Symbol File Reference Properties");
    ASSERT_NE(properties, 0u);
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "main");
    EXPECT_EQ(ListedItems(FindChild(properties, 1016)), (std::vector<std::string>{"main.zo", "start.zo"}));

    // A size request for three symbols picked with Ctrl.
    clickRow("helper", kModControl);
    clickRow("message", kModControl);
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "main") << "the first selected row stays shown";
    window->RouteCommand(kCommandSize);
    driver->Pump();
    Handle size = driver->FindWindow("Size");
    ASSERT_NE(size, 0u);
    EXPECT_EQ(ListedItems(FindChild(size, 1024)).size(), 3u);

    // Another row alone: both windows follow.
    clickRow("buffer");
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "buffer");
    EXPECT_EQ(ListedItems(FindChild(size, 1024)), (std::vector<std::string>{"buffer"}));

    window.reset();
    app.reset();
    EXPECT_EQ(CGfxDialog::LiveCount(), 0);
    EXPECT_FALSE(IsWindow(properties));
    EXPECT_FALSE(IsWindow(size));
}

// Two symbols named "init" (a static function of a.c in the text section, a variable of v.c in the
// data): Size and Properties of the row picked tell that row's own symbol, in the list and in the
// whole map's list alike, whichever of the two is picked.
TEST_F(PwbmemFrame, SizeAndPropertiesTellTheRowPickedAmongSymbolsOfOneName) {
    const std::string path = (dir / "same.map").string();
    std::ofstream(path) << mkmap::Write(mkmap::SameNames());
    Start({path});
    Handle list = window->List().Window();
    struct Expected {
        const char *address, *total;
        std::vector<std::string> modules;
    };
    const std::map<std::string, Expected> byAddress = {{"0x80000100", {"0x80000100", "512", {"a.zo"}}},
                                                       {"0x80002000", {"0x80002000", "64", {"v.zo", "w.zo"}}}};
    int seen = 0;
    for (int row = 0; row < ReportCount(list); ++row) {
        if (ReportItemText(list, row, 0) != "init")
            continue;
        const std::string address = ReportItemText(list, row, 1);
        SCOPED_TRACE(address);
        ASSERT_EQ(byAddress.count(address), 1u);
        const Expected &expected = byAddress.at(address);
        ++seen;
        driver->ClickWith(list, driver->ReportCellPoint(list, row), 0);
        window->RouteCommand(kCommandSize);
        driver->Pump();
        Handle size = driver->FindWindow("Size");
        ASSERT_NE(size, 0u);
        EXPECT_EQ(GetText(FindChild(size, 1013)), expected.total);
        window->RouteCommand(kCommandProperties);
        driver->Pump();
        Handle properties = driver->FindWindow("Symbol File Reference Properties");
        ASSERT_NE(properties, 0u);
        EXPECT_EQ(ListedItems(FindChild(properties, 1016)), expected.modules);
    }
    EXPECT_EQ(seen, 2);
}

// By keys alone after a click on a row: the properties window opened from the View menu closes with
// Enter (its OK) and with Escape, and the keys are back in the list, whose selection moves with Down
// and shows as the focused one. "Symbol not found" over the find dialog, answered with Enter, leaves
// the keys in the find dialog, so Escape closes it and they go back to the list.
TEST_F(PwbmemFrame, AfterThePropertiesWindowAndABoxTheKeysAreBackWhereTheyWere) {
    Start({MapPath()});
    Handle list = window->List().Window();
    auto selected = [&] { return ReportNextSelected(list, -1); };
    for (int key : {kKeyEnter, kKeyEscape}) {
        SCOPED_TRACE(key);
        driver->Click(list);
        driver->ClickWith(list, driver->ReportCellPoint(list, 1), 0);
        ASSERT_EQ(selected(), 1);
        ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandProperties));
        driver->Pump();
        Handle properties = driver->FindWindow("Symbol File Reference Properties");
        ASSERT_NE(properties, 0u);
        ASSERT_EQ(GetActiveWindow(), properties);
        driver->Key(key);
        driver->Pump();
        EXPECT_FALSE(IsWindow(properties));
        EXPECT_EQ(driver->XFocusWindow(), window->Top());
        EXPECT_EQ(GetFocus(), list);
        driver->Key(kKeyDown);
        EXPECT_EQ(selected(), 2);
        ReportSelect(list, -1, false);
    }

    showMessages = true;
    // The program's loop hands the search field's Enter to the frame before dispatching it.
    driver->SetMessageFilter([this](const WindowMessage &m) { return window->PreTranslate(m); });
    window->RouteCommand(kCommandFind);
    driver->Pump();
    Handle dialog = window->FindDialog();
    ASSERT_NE(dialog, 0u);
    driver->Type("zzz");
    driver->AnswerNextWith([&] { driver->Key(kKeyEnter); });
    driver->Key(kKeyEnter);
    driver->Pump();
    EXPECT_EQ(messages, std::vector<std::string>{"Symbol not found"});
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(driver->XFocusWindow(), dialog);
    EXPECT_EQ(GetActiveWindow(), dialog);
    driver->Key(kKeyEscape);
    driver->Pump();
    EXPECT_EQ(window->FindDialog(), 0u);
    EXPECT_EQ(GetActiveWindow(), window->Top());
    EXPECT_EQ(GetFocus(), list);
}

// Whether a pane's own lines of the frame's last paint hold a dotted frame as wide as the pane
// (the focus frame, not the dotted frame of a row).
bool ShowsFocusFrame(const HeadlessBackend::Surface &surface, Handle pane) {
    int width = GetWindowRect(pane).Width();
    for (const HeadlessBackend::Surface::WindowLines &lines : surface.windows) {
        if (lines.window != pane)
            continue;
        for (std::size_t i = lines.first; i < lines.first + lines.count && i < surface.displayList.size();
             ++i) {
            const std::string &op = surface.displayList[i];
            if (op.find("dotted") == std::string::npos)
                continue;
            // "polyline x,y x,y ..." or "line x,y x,y": the horizontal extent of its points.
            int left = 1 << 30, right = -(1 << 30);
            std::size_t at = op.find(' ');
            while (at != std::string::npos && at + 1 < op.size() &&
                   std::isdigit(static_cast<unsigned char>(op[at + 1]))) {
                int x = std::atoi(op.c_str() + at + 1);
                left = std::min(left, x);
                right = std::max(right, x);
                at = op.find(' ', at + 1);
            }
            if (right - left >= width - 8)
                return true;
        }
    }
    return false;
}

// By keys alone: the tree has the keys at start; Tab and F6 go round the tree, the diagram, the
// symbol list and the search field (Shift backwards, a hidden pane passed), each showing a focus
// frame while it has them; the arrows pick a segment in the tree and a region in the diagram and
// scroll the diagram, a symbol's Properties open from the menu, a typed search finds it, and the
// list sorts by a column from the menu.
TEST_F(PwbmemFrame, ThePanesTakeTheKeysInTurnByTabAndF6) {
    Start({MapPath()});
    driver->SetMessageFilter([this](const WindowMessage &m) { return window->PreTranslate(m); });
    window->OnIdle();
    driver->Pump();
    Handle tree = window->Tree().Window(), diagram = window->Diagram(), list = window->List().Window();
    Handle edit = window->SearchBar().Edit();
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(GetFocus(), tree);
    auto frames = [&](Handle pane) {
        window->OnIdle();
        driver->Pump();
        const HeadlessBackend::Surface *surface = FrameSurface();
        return surface && ShowsFocusFrame(*surface, pane);
    };
    EXPECT_TRUE(frames(tree));
    EXPECT_FALSE(frames(list));

    // Down in the tree picks the segment "code": the list shows its symbols.
    driver->Key(kKeyDown);
    ASSERT_NE(app->tree.SelectedEntry(), nullptr);
    EXPECT_STREQ(app->tree.SelectedEntry()->GetName(), "code");
    EXPECT_EQ(app->list.Count(), 3u);

    struct Step {
        int key, modifiers;
        Handle focus;
    } steps[] = {
        {kKeyTab, 0, diagram},
        {kKeyTab, 0, list},
        {kKeyTab, 0, edit},
        {kKeyTab, 0, tree},
        {kKeyTab, kModShift, edit},
        {kKeyF1 + 5, 0, tree},
        {kKeyF1 + 5, 0, diagram},
        {kKeyF1 + 5, kModShift, tree},
        {kKeyTab, kModShift, edit},
        {kKeyTab, kModShift, list},
        {kKeyTab, kModShift, diagram},
    };
    for (const Step &step : steps) {
        driver->Key(step.key, step.modifiers);
        EXPECT_EQ(GetFocus(), step.focus) << step.key << " " << step.modifiers;
    }
    EXPECT_TRUE(frames(diagram));
    EXPECT_FALSE(frames(tree));

    // Down in the diagram picks the section "text", as a click does: the list shows its symbols.
    driver->Key(kKeyDown);
    EXPECT_EQ(app->diagram.SelectedRegionName(), "text");
    EXPECT_EQ(app->list.Count(), 2u);
    // Zoomed in, the page keys scroll it, Home goes back to the top.
    for (int i = 0; i < 4; ++i)
        window->RouteCommand(kCommandZoomIn);
    window->OnIdle();
    driver->Pump();
    EXPECT_EQ(ScrollPosition(diagram, true), 0);
    driver->Key(kKeyPageDown);
    EXPECT_GT(ScrollPosition(diagram, true), 0);
    driver->Key(kKeyHome);
    EXPECT_EQ(ScrollPosition(diagram, true), 0);

    // In the list: the keys act on the first row; Down selects the next, Properties opens for it.
    driver->Key(kKeyTab);
    ASSERT_EQ(GetFocus(), list);
    EXPECT_EQ(ReportFocus(list), 0);
    EXPECT_TRUE(frames(list));
    driver->Key(kKeyDown);
    EXPECT_EQ(ReportNextSelected(list, -1), 1);
    ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandProperties, true));
    driver->Pump();
    Handle properties = driver->FindWindow("Symbol File Reference Properties");
    ASSERT_NE(properties, 0u);
    driver->Key(kKeyEscape);
    driver->Pump();
    EXPECT_EQ(GetFocus(), list);

    // View > Sort by > Symbol, twice: by name ascending, then descending.
    auto names = [&] {
        std::vector<std::string> got;
        for (std::size_t i = 0; i < app->list.Count(); ++i)
            got.push_back(app->list.ItemText(i, 0));
        return got;
    };
    ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandSortFirst, true));
    driver->Pump();
    EXPECT_EQ(names(), (std::vector<std::string>{"helper", "main"}));
    ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandSortFirst, true));
    driver->Pump();
    EXPECT_EQ(names(), (std::vector<std::string>{"main", "helper"}));

    // A search typed into the field finds the symbol and hands the keys to the list.
    driver->Key(kKeyTab);
    ASSERT_EQ(GetFocus(), edit);
    driver->Type("help");
    driver->Key(kKeyEnter);
    driver->Pump();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(GetFocus(), list);
    long found = ReportNextSelected(list, -1);
    ASSERT_GE(found, 0);
    EXPECT_EQ(app->list.ItemText(static_cast<std::size_t>(found), 0), "helper");

    // With the diagram hidden, Tab passes from the tree to the list.
    window->RouteCommand(kCommandOnlyTree);
    window->OnIdle();
    SetFocus(tree);
    driver->Key(kKeyTab);
    EXPECT_EQ(GetFocus(), list);
}

// The pane that has the keys hidden from the View > Display menu (by keys, as a user does) hands them
// to the pane shown beside it: the keys still work there, Down picking the next entry.
TEST_F(PwbmemFrame, HidingThePaneWithTheKeysHandsThemToAShownPane) {
    Start({MapPath()});
    driver->SetMessageFilter([this](const WindowMessage &m) { return window->PreTranslate(m); });
    window->OnIdle();
    driver->Pump();
    Handle tree = window->Tree().Window(), diagram = window->Diagram();
    // Down in the tree picks the segment "code": the diagram shows its sections.
    ASSERT_EQ(GetFocus(), tree);
    driver->Key(kKeyDown);
    struct Case {
        const char *what;
        Handle from;
        int command;
        Handle to;
    } cases[] = {{"Only tree, from the diagram", diagram, kCommandOnlyTree, tree},
                 {"Only diagram, from the tree", tree, kCommandOnlyDiagram, diagram}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandTreeAndDiagram, true));
        window->OnIdle();
        driver->Pump();
        SetFocus(c.from);
        driver->Pump();
        ASSERT_TRUE(driver->ChooseMenu(window->Top(), c.command, true));
        window->OnIdle();
        driver->Pump();
        EXPECT_FALSE(IsVisible(c.from));
        ASSERT_EQ(GetFocus(), c.to);
        EXPECT_TRUE(IsVisible(GetFocus()));
    }
    // The keys work in the diagram they were handed to: Down picks the section "text".
    driver->Key(kKeyDown);
    EXPECT_EQ(app->diagram.SelectedRegionName(), "text");
}

// A map opened from the menu, by keys, leaves the keys in its tree.
TEST_F(PwbmemFrame, AMapOpenedFromTheMenuHasTheKeysInItsTree) {
    Start({}, [this] { return std::optional<std::string>(MapPath()); });
    driver->SetMessageFilter([this](const WindowMessage &m) { return window->PreTranslate(m); });
    EXPECT_EQ(GetFocus(), window->Tree().Window());
    driver->Key(kKeyTab);
    EXPECT_EQ(GetFocus(), window->Diagram());
    ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandOpenFile, true));
    driver->Pump();
    ASSERT_TRUE(app->fileOpen);
    EXPECT_EQ(GetFocus(), window->Tree().Window());
    driver->Key(kKeyDown);
    ASSERT_NE(app->tree.SelectedEntry(), nullptr);
    EXPECT_STREQ(app->tree.SelectedEntry()->GetName(), "code");
}

// The search bar's buttons: "Find next" and "Page up", each with its own picture ("Page up" does
// not borrow the debugger's "Locate symbol" page).
TEST_F(PwbmemFrame, TheSearchBarDrawsFindNextAndPageUpWithTheirOwnPictures) {
    Start({MapPath()});
    const HeadlessBackend::Surface *frame = FrameSurface();
    ASSERT_NE(frame, nullptr);
    auto drawn = [&](const std::string &image) {
        return std::any_of(frame->displayList.begin(), frame->displayList.end(), [&](const std::string &op) {
            return op.find(" " + image + " ") != std::string::npos;
        });
    };
    EXPECT_TRUE(drawn("bitmap 109[0]")) << "Find next";
    EXPECT_TRUE(drawn("bitmap 109[2]")) << "Page up";
    EXPECT_FALSE(drawn("bitmap 109[1]")) << "the debugger's Locate symbol picture";
}

TEST_F(PwbmemFrame, CommandStatesFollowTheViewsAndTheFile) {
    Start({MapPath()});
    Handle bar = window->SearchBar().Bar();
    struct Case {
        const char *name;
        std::function<void()> act;
        int command;
        bool enabled;
    } cases[] = {
        {"Page up with the diagram shown", [&] { window->RouteCommand(kCommandTreeAndDiagram); }, kCommandPageUp, true},
        {"Page up with the diagram hidden", [&] { window->RouteCommand(kCommandOnlyTree); }, kCommandPageUp, false},
        {"Size with a symbol selected in the list",
         [&] {
             window->RouteCommand(kCommandTreeAndDiagram);
             driver->ClickWith(window->List().Window(), driver->ReportCellPoint(window->List().Window(), 0), 0);
         },
         kCommandSize, true},
        {"Size with the tree active", [&] { driver->Click(window->Tree().Window()); }, kCommandSize, false},
        {"Size with the diagram active", [&] { SetFocus(window->Diagram()); }, kCommandSize, false},
        {"a recent file while a file is open", [] {}, kCommandFirstRecentFile, false},
        {"a recent file with no file open", [&] { window->RouteCommand(kCommandCloseFile); }, kCommandFirstRecentFile,
         true},
    };
    for (const Case &c : cases) {
        c.act();
        driver->Pump();
        window->OnIdle();
        OpenDropDown();
        // "Page up" is a button of the search bar only.
        if (c.command == kCommandPageUp)
            EXPECT_EQ(ToolBarIsEnabled(bar, kCommandPageUp), c.enabled) << c.name;
        else
            EXPECT_EQ(Entry(c.command).enabled, c.enabled) << c.name;
    }
}

TEST_F(PwbmemFrame, DropDownsShowTheCheckMarksAndGreyTheDiagramMenus) {
    Start({MapPath()});
    auto checked = [&](std::initializer_list<int> commands) {
        std::vector<int> on;
        for (int command : commands)
            if (Entry(command).checked)
                on.push_back(command);
        return on;
    };
    // First start: "Tree &and diagram" and "&Fixed".
    OpenDropDown();
    EXPECT_EQ(checked({kCommandOnlyTree, kCommandOnlyDiagram, kCommandTreeAndDiagram}),
              std::vector<int>{kCommandTreeAndDiagram});
    EXPECT_EQ(checked({kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic}),
              std::vector<int>{kCommandScaleFixed});
    EXPECT_TRUE(Entry(kCommandScaleFixed, true).enabled);
    EXPECT_TRUE(Entry(kCommandZoomIn, true).enabled);

    window->RouteCommand(kCommandScaleLogarithmic);
    window->RouteCommand(kCommandOnlyTree);
    OpenDropDown();
    EXPECT_EQ(checked({kCommandOnlyTree, kCommandOnlyDiagram, kCommandTreeAndDiagram}),
              std::vector<int>{kCommandOnlyTree});
    EXPECT_EQ(checked({kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic}),
              std::vector<int>{kCommandScaleLogarithmic});
    EXPECT_EQ(Entry(kCommandScaleFixed, true).label, "&Format");
    EXPECT_FALSE(Entry(kCommandScaleFixed, true).enabled);
    EXPECT_EQ(Entry(kCommandZoomIn, true).label, "&Zoom");
    EXPECT_FALSE(Entry(kCommandZoomIn, true).enabled);
}

TEST_F(PwbmemFrame, RecentFilesReplaceThePlaceholderAndOpenTheirMap) {
    std::string second = (dir / "a&b.map").string();
    std::ofstream(second) << mkmap::Write(mkmap::Example());
    Start({});
    OpenDropDown();
    EXPECT_EQ(Entry(kCommandFirstRecentFile).label, "Recent File");
    EXPECT_FALSE(Entry(kCommandFirstRecentFile).enabled);

    app->OpenMapFile(MapPath());
    window->RouteCommand(kCommandCloseFile);
    app->OpenMapFile(second);
    window->RouteCommand(kCommandCloseFile);
    OpenDropDown();
    EXPECT_EQ(Entry(kCommandFirstRecentFile).label, "&1 " + (dir / "a&&b.map").string());
    EXPECT_EQ(Entry(kCommandFirstRecentFile + 1).label, "&2 " + MapPath());
    EXPECT_TRUE(Entry(kCommandFirstRecentFile + 1).enabled);

    ASSERT_TRUE(driver->ChooseMenu(window->Top(), kCommandFirstRecentFile + 1));
    driver->Pump();
    EXPECT_EQ(GetText(window->Top()), "PWB Memory: " + MapPath());
    OpenDropDown();
    EXPECT_EQ(Entry(kCommandFirstRecentFile).label, "&1 " + MapPath());
    EXPECT_FALSE(Entry(kCommandFirstRecentFile).enabled) << "greyed while a file is open";
}

TEST_F(PwbmemFrame, ACorruptMapIsReportedTwiceAndLeavesAnEmptyFrame) {
    std::string corrupt = (dir / "corrupt.map").string();
    std::string text = mkmap::Write(mkmap::Example());
    std::size_t at = text.find("code ");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "two words "); // a segment line of six words
    std::ofstream(corrupt) << text;
    Start({corrupt});
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Error: file corrupted!", "Unable to open file " + corrupt +
                                                                      ": the map is corrupted at line 13"}));
    EXPECT_EQ(GetText(window->Top()), "PWB Memory");
    EXPECT_EQ(TreeRoot(window->Tree().Window()), 0u);
    EXPECT_EQ(ReportCount(window->List().Window()), 0);
    EXPECT_EQ(app->RecentFiles(), std::vector<std::string>{corrupt});
}

TEST_F(PwbmemFrame, OpenTakesATypedNameWithTheMapExtensionAndRefusesAMissingOne) {
    Start({});
    constexpr int kName = 1105;
    driver->AnswerNextWith([&] {
        driver->TypeInto(kName, (dir / "missing").string() + "\n");
        EXPECT_NE(driver->ActiveDialog(), 0u) << "the chooser stays open";
        driver->TypeInto(kName, (dir / "example").string() + "\n");
    });
    window->RouteCommand(kCommandOpenFile);
    driver->Pump();
    EXPECT_EQ(GetText(window->Top()), "PWB Memory: " + MapPath());
    bool refused = false;
    for (const auto &modal : backend->Modals())
        refused = refused || modal.info.text == (dir / "missing.map").string() + "\nFile does not exist.";
    EXPECT_TRUE(refused);
}

// The viewer's list holds only a count: a map of 20,000 symbols shows them all, and only the rows
// on screen are asked for their texts (a list that held its texts would ask for every row). The
// 100,000-symbol map is the benchmark's.
TEST_F(PwbmemFrame, TheSymbolListIsVirtualAndAsksOnlyForTheRowsItShows) {
    std::string big = (dir / "big.map").string();
    std::ofstream(big) << mkmap::Write(mkmap::Scaled(20000, 1000));
    Start({big});
    Handle list = window->List().Window();
    EXPECT_EQ(ReportCount(list), 20000);
    static std::set<int> asked;
    static Procedure previous = nullptr;
    asked.clear();
    previous = SetProcedure(window->Top(), [](Handle h, MessageType type, Word w, Word l) -> Word {
        if (type == kMsgNotify && reinterpret_cast<NotifyData *>(l)->code == kNotifyGetItemText)
            asked.insert(static_cast<int>(reinterpret_cast<NotifyData *>(l)->item));
        return CallProcedure(previous, h, type, w, l);
    });
    Invalidate(list);
    driver->Pump();
    SetProcedure(window->Top(), previous);
    ASSERT_FALSE(asked.empty());
    EXPECT_LT(*asked.rbegin(), 100);
}

TEST_F(PwbmemFrame, AHeaderClickSortsByItsColumnAndKeepsTheSelection) {
    Start({MapPath()});
    Handle list = window->List().Window();
    auto column = [&](int c) {
        std::vector<std::string> texts;
        for (int i = 0; i < ReportCount(list); ++i)
            texts.push_back(ReportItemText(list, i, c));
        return texts;
    };
    MoveWindow(window->Top(), 0, 0, 1200, 500); // every heading in sight
    driver->Pump();
    driver->ClickWith(list, driver->ReportCellPoint(list, 0), 0);
    std::string selected = ReportItemText(list, ReportNextSelected(list, -1), 0);
    backend->ClearCursorHistory();
    driver->ClickAt(list, driver->HeadingPoint(list, 4)); // "Source"
    const std::vector<Cursor> &cursors = backend->CursorHistory();
    auto wait = std::find(cursors.begin(), cursors.end(), Cursor::kWait);
    EXPECT_NE(wait, cursors.end()) << "the sort runs under the wait cursor";
    EXPECT_NE(std::find(wait, cursors.end(), Cursor::kArrow), cursors.end()) << "and puts the arrow back";
    std::vector<std::string> sources = column(4);
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
    EXPECT_EQ(sources.front(), "main.c");
    EXPECT_EQ(ReportSelectedCount(list), 1);
    EXPECT_EQ(ReportItemText(list, ReportNextSelected(list, -1), 0), selected);
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kArrow) << "the wait cursor is gone after the sort";
}

// "Find..." opens the layer's find dialog with the search field's text (typed, not entered), and
// its direction, whole word and match case reach the find.
TEST_F(PwbmemFrame, TheFindDialogStartsWithTheFieldsTextAndPassesItsThreeFlags) {
    Start({MapPath()});
    // The program's loop hands the search field's Enter to the frame before dispatching it.
    driver->SetMessageFilter([this](const WindowMessage &m) { return window->PreTranslate(m); });
    constexpr int kText = 1152, kWhole = 1040, kCase = 1041, kUp = 1056, kDown = 1057;
    Handle list = window->List().Window();
    SetText(window->SearchBar().Combo(), "M");
    window->OnIdle();
    window->RouteCommand(kCommandFind);
    driver->Pump();
    Handle dialog = window->FindDialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(GetText(FindChild(dialog, kText)), "M");
    EXPECT_TRUE(IsVisible(FindChild(dialog, kCase)));
    EXPECT_TRUE(IsVisible(FindChild(dialog, kUp)));
    auto selected = [&] {
        int row = ReportNextSelected(list, -1);
        return row < 0 ? std::string() : ReportItemText(list, row, 0);
    };
    auto check = [&](int id, bool on) {
        if (ButtonGetCheck(FindChild(dialog, id)) != on)
            driver->Click(FindChild(dialog, id));
    };
    struct Case {
        const char *text;
        int startRow; // the row selected first (counter is row 3), or -1 to keep the selection
        bool up, whole, matchCase;
        std::string found; // the empty text: "Symbol not found"
    } cases[] = {
        {"M", 3, false, false, false, "main"},   // down from counter, wrapping
        {"M", 3, true, false, false, "message"}, // up from counter
        {"M", -1, false, false, true, ""},       // no name starts with a capital M
        {"mai", -1, false, true, false, ""},     // only a part of main
        {"helper", -1, false, true, false, "helper"}, // a new text is entered and found from the start
    };
    for (const Case &c : cases) {
        messages.clear();
        if (c.startRow >= 0) {
            ReportSelect(list, -1, false);
            ReportSelect(list, c.startRow, true);
        }
        std::string before = selected();
        driver->TypeInto(kText, c.text);
        check(c.up ? kUp : kDown, true);
        check(kWhole, c.whole);
        check(kCase, c.matchCase);
        driver->Click(FindChild(dialog, kIdOk));
        driver->Pump();
        if (c.found.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{"Symbol not found"}) << c.text;
            EXPECT_EQ(selected(), before) << c.text;
        } else {
            EXPECT_TRUE(messages.empty()) << c.text;
            EXPECT_EQ(selected(), c.found) << c.text;
        }
    }
}

TEST_F(PwbmemFrame, MenusAndTheSearchBarShowTheViewersPrompts) {
    Start({MapPath()});
    Handle status = window->StatusBar();
    struct {
        int command;
        const char *prompt;
    } cases[] = {
        {kCommandZoomOut, "Zoom out memory diagram "},
        {kCommandScaleLogarithmic, "Use logarithmic scale to show memory regions"},
        {kCommandOnlyDiagram, "Display only the diagram view of the memory"},
        {kCommandExit, "Exit the application"},
        {kCommandFind, "Open find window"},
    };
    for (const auto &c : cases) {
        SendMessage(window->Top(), kMsgMenuSelect, MakeWord(c.command, 0), GetWindowMenu(window->Top()));
        EXPECT_EQ(StatusGetText(status, 0), c.prompt) << c.command;
    }
    EXPECT_EQ(ToolBarPrompt(window->SearchBar().Bar(), kCommandPageUp), "Display diagram upper level");
}

} // namespace

namespace {

// A command whose handler ends with an exception is reported in a box over the frame; the viewer
// goes on and its next command works.
TEST_F(PwbmemFrame, ACommandThatThrowsIsReportedAndTheViewerGoesOn) {
    bool fail = true;
    Start({}, [&]() -> std::optional<std::string> {
        if (fail)
            throw std::runtime_error("the file dialog broke");
        return MapPath();
    });
    backend->ClearModals();
    window->RouteCommand(kCommandOpenFile);
    driver->Pump();
    ASSERT_EQ(backend->Modals().size(), 1u);
    EXPECT_EQ(backend->Modals()[0].info.text, "the file dialog broke");
    EXPECT_TRUE(app->running);
    fail = false;
    window->RouteCommand(kCommandOpenFile);
    driver->Pump();
    EXPECT_TRUE(app->fileOpen);
}

} // namespace

// The frame at its default size with the example map, each of the plug-in's windows as the viewer
// opens them, and the find dialog: every text shows whole (a list row may end in "...").
class PwbmemLayout : public PwbmemFrame {
  public:
    PwbmemLayout() { installedFonts = true; }
};

TEST_F(PwbmemLayout, EveryTextOfTheFrameAndItsWindowsShowsWhole) {
    Start({MapPath()});
    std::string report = LayoutReport(CheckLayout(window->Top()));
    // The segment's sections in the diagram.
    app->document.UpdateAllViews(nullptr, "code", false);
    driver->Pump();
    report += LayoutReport(CheckLayout(window->Top()));

    // The plug-in's windows (its own top-level windows): the properties of a segment, a section and
    // a symbol, and the size of two symbols.
    for (const char *name : {"code", "text"}) {
        mapEntry *entry = app->document.Lookup(name);
        ASSERT_NE(entry, nullptr) << name;
        entry->DisplayProperties(true);
        driver->Pump();
        report += LayoutReport(CheckAllLayouts());
    }
    app->document.UpdateAllViews(nullptr, app->document.Root()->GetName(), false);
    app->list.Select(0);
    app->list.Select(1, false);
    app->frame.activeView = MapActiveView::List;
    app->OnCommand(kCommandProperties);
    app->OnCommand(kCommandSize);
    driver->Pump();
    report += LayoutReport(CheckAllLayouts());
    // The find dialog.
    window->RouteCommand(kCommandFind);
    driver->Pump();
    ASSERT_NE(window->FindDialog(), 0u);
    report += LayoutReport(CheckLayout(window->FindDialog()));
    EXPECT_EQ(report, "");
}

// The frame made larger or smaller, as the viewer sets a stored size and as the user does through
// the window manager: every control stays whole inside it and clear of the others, down to the least
// size its layout holds, which the window manager is told; smaller than its default, tree and list
// rows may be cut (their scroll bars reach the rest).
TEST_F(PwbmemLayout, TheFrameLaysItsControlsOutForTheSizeItHas) {
    Start({MapPath()});
    app->document.UpdateAllViews(nullptr, "code", false);
    driver->Pump();
    const Handle top = window->Top();
    const Rect made = GetWindowRect(top);
    const Point least = GetMinimumSize(top);
    ASSERT_GT(least.x, 0);
    ASSERT_GT(least.y, 0);
    EXPECT_LE(least.x, made.Width());
    EXPECT_LE(least.y, made.Height());
    const HeadlessBackend::Surface *surface = FrameSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->minimumSize, least);
    SurfaceId id = 1;
    while (backend->GetSurface(id) != surface)
        ++id;
    auto check = [&](const std::string &when, bool rowsMayBeCut) {
        std::vector<LayoutFault> cut = CheckLayout(top);
        if (rowsMayBeCut)
            std::erase_if(cut, [](const LayoutFault &f) {
                return f.kind == "list row" || f.kind == "list cell" || f.kind == "tree item" ||
                       f.kind == "column heading";
            });
        const std::string faults = LayoutReport(cut) + CheckPlacement(top);
        std::string report;
        for (std::size_t at = 0, end; at < faults.size(); at = end + 1) {
            end = faults.find('\n', at);
            report += when + ": " + faults.substr(at, end - at + 1);
        }
        return report;
    };
    std::string report = check("default", false);
    const std::pair<int, int> sizes[] = {{made.Width() + 120, made.Height() + 90},
                                         {made.Width() * 2 / 3, made.Height() * 2 / 3},
                                         {least.x, least.y},
                                         {200, 150},
                                         {1, 1}};
    for (auto [width, height] : sizes)
        for (const int by : {0, 1, 2}) {
            const bool byUser = by > 0;
            if (byUser) {
                // The window manager sizes the frame as the user drags it, to no less than it was told;
                // one that ignores it (2) gives the size asked, and the frame takes its least back.
                Rect asked = GetWindowRect(top);
                asked.right = asked.left + (by == 2 ? width : std::max(width, least.x));
                asked.bottom = asked.top + (by == 2 ? height : std::max(height, least.y));
                backend->Move(id, asked, false);
                InputEvent configure;
                configure.type = InputEvent::kConfigure;
                configure.surface = id;
                configure.rect = asked;
                backend->Feed(configure);
            } else {
                MoveWindow(top, -1, -1, width, height);
            }
            driver->Pump();
            const Rect now = GetWindowRect(top);
            const std::string when = std::to_string(width) + "x" + std::to_string(height) +
                                     (by == 2 ? " past the hint" : byUser ? " by the user" : " by the program");
            EXPECT_EQ(now.Width(), std::max(width, least.x)) << when;
            EXPECT_EQ(now.Height(), std::max(height, least.y)) << when;
            report += check(when, now.Width() < made.Width() || now.Height() < made.Height());
        }
    EXPECT_EQ(report, "");
}

// A stored placement smaller than the least size the frame's layout holds (yet no side too short to
// work with) gives that least, at the stored place.
TEST_F(PwbmemLayout, AStoredSizeBelowTheLeastGivesTheLeast) {
    {
        PwbSettings stored(SettingsPath());
        stored.WriteInt("Section Placement", "Left Placement", 30);
        stored.WriteInt("Section Placement", "Top Placement", 40);
        stored.WriteInt("Section Placement", "Right Placement", 30 + 101);
        stored.WriteInt("Section Placement", "Bottom Placement", 40 + 101);
    }
    Start({MapPath()});
    const Rect r = GetWindowRect(window->Top());
    const Point least = GetMinimumSize(window->Top());
    ASSERT_GT(least.x, 101);
    ASSERT_GT(least.y, 101);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.Width(), least.x);
    EXPECT_EQ(r.Height(), least.y);
}

// A name wider than its band is cut at its end with "…" (not mid-letter on both sides).
TEST_F(PwbmemLayout, ALongNameInTheDiagramEndsInAnEllipsis) {
    mkmap::Description description = mkmap::Example();
    description.segments[0].name = "a_segment_with_a_really_long_name_that_no_band_holds";
    std::ofstream(MapPath()) << mkmap::Write(description);
    Start({MapPath()});
    EXPECT_EQ(LayoutReport(CheckLayout(window->Top())), "");
    const HeadlessBackend::Surface *frame = FrameSurface();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(std::any_of(frame->displayList.begin(), frame->displayList.end(), [](const std::string &op) {
        return op.find("a_segment_with") != std::string::npos && op.find("\u2026") != std::string::npos;
    }));
}
