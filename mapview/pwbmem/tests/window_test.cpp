// The viewer's frame on the headless window layer: start-up with the stored placement and display,
// a map file shown in the panes, the display commands through the splitter, and closing.
#include "mapview/pwbmem/pwbmemwindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mapview/gfxdialog.h"
#include "platform/window/driver.h"
#include "tests/tools/mkmap/mkmap.h"

using namespace wsys;

namespace {

class PwbmemFrame : public ::testing::Test {
  public:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("pwbmem_window_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(MapPath()) << mkmap::Write(mkmap::Example());
        setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        auto b = std::make_unique<HeadlessBackend>();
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

    // Starts the viewer as the program does, with the frame shown.
    void Start(const std::vector<std::string> &arguments) {
        settings = std::make_unique<PwbSettings>(SettingsPath());
        app = std::make_unique<PwbmemApplication>(*settings, LoadPwbPlugin,
                                                  [this](const std::string &m) { messages.push_back(m); });
        ASSERT_TRUE(app->Start(arguments));
        window = std::make_unique<PwbmemWindow>(*app);
        ASSERT_NE(window->Top(), 0u);
        window->Show();
        driver->Pump();
    }

    std::vector<std::string> MenuBarLabels() const {
        std::vector<std::string> labels;
        Handle bar = GetWindowMenu(window->Top());
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            labels.push_back(GetMenuEntry(bar, i).label);
        return labels;
    }

    std::filesystem::path dir;
    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<PwbSettings> settings;
    std::unique_ptr<PwbmemApplication> app;
    std::unique_ptr<PwbmemWindow> window;
    std::vector<std::string> messages;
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

TEST_F(PwbmemFrame, AMissingMapFileLeavesAnEmptyFrameAndIsReported) {
    Start({(dir / "missing.map").string()});
    EXPECT_EQ(GetText(window->Top()), "PWB Memory");
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to open file " + (dir / "missing.map").string()}));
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
    auto listed = [](Handle listBox) {
        std::vector<std::string> items;
        std::string text;
        for (int i = 0; i < ListCount(listBox); ++i)
            if (ListItemText(listBox, i, text))
                items.push_back(text);
        return items;
    };
    clickRow("main");
    window->RouteCommand(kCommandProperties);
    driver->Pump();
    Handle properties = driver->FindWindow("Symbol File Reference Properties");
    ASSERT_NE(properties, 0u);
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "main");
    EXPECT_EQ(listed(FindChild(properties, 1016)), (std::vector<std::string>{"main.zo", "start.zo"}));

    // A size request for three symbols picked with Ctrl.
    clickRow("helper", kModControl);
    clickRow("message", kModControl);
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "main") << "the first selected row stays shown";
    window->RouteCommand(kCommandSize);
    driver->Pump();
    Handle size = driver->FindWindow("Size");
    ASSERT_NE(size, 0u);
    EXPECT_EQ(listed(FindChild(size, 1024)).size(), 3u);

    // Another row alone: both windows follow.
    clickRow("buffer");
    EXPECT_EQ(GetText(FindChild(properties, 1021)), "buffer");
    EXPECT_EQ(listed(FindChild(size, 1024)), (std::vector<std::string>{"buffer"}));

    window.reset();
    app.reset();
    EXPECT_EQ(CGfxDialog::LiveCount(), 0);
    EXPECT_FALSE(IsWindow(properties));
    EXPECT_FALSE(IsWindow(size));
}

} // namespace
