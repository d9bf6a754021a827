// The set-up of the window widgets' tests: the kit on the headless backend with the widgets' layouts and
// message texts (and a test's own resources) as the application resource file, the preferences in a
// temporary home, and a recording shell behind the widgets' messages.
#pragma once

#include "platform/kit/exceptions.h"
#include "platform/kitui/preferences.h"
#include "platform/kitui/tests/fixture.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/containers.h"

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace pwb {

class WindowWidgetsTest : public kitui::KitTest {
  protected:
    // Extra resource text of the test (layouts of its own).
    virtual std::string ExtraResources() { return {}; }

    void SetUp() override {
        kitui::KitTest::SetUp();
        RegisterWidgetKinds();
        home = std::filesystem::temp_directory_path() /
               ("pwbwidgets-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        StartApplication();
    }
    void TearDown() override {
        windows.clear();
        kitui::KitTest::TearDown();
        std::filesystem::remove_all(home);
    }
    kit::ResDict Resources() {
        kit::ResDict all = kit::ReadResourceFile(kit::Path(WIDGETS_LAYOUTS));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(WIDGETS_MESSAGES)));
        std::string extra = ExtraResources();
        if (!extra.empty())
            kitui::MergeResources(all, kit::ParseResourceText(extra, "test.vr"));
        return all;
    }
    void StartApplication() {
        const char *argv[] = {"widgettest"};
        app->Start(1, argv, Resources(), Store());
    }
    // A new application (its windows gone first), reading the stored preferences again.
    void RestartApplication() {
        windows.clear();
        app.reset();
        app = std::make_unique<kitui::Application>();
        StartApplication();
    }
    kit::Path Store() const { return kit::Path((home / "pwbmake.vr").string()); }
    // The preferences as stored on disk.
    kit::ResDict Stored() const { return kit::ReadResourceFile(Store()); }

    std::filesystem::path home;
    RecordingShell shell;
};

// A canvas that records the fills and the texts it is given, in its own coordinates.
class CellCanvas : public wsys::Canvas {
  public:
    struct Drawn {
        std::string text;
        int x;
        wsys::Colour colour;
    };
    std::vector<Drawn> texts;
    std::vector<wsys::Colour> fills;

  protected:
    void DoFill(const wsys::Rect &, wsys::Colour c) override { fills.push_back(c); }
    void DoLine(wsys::Point, wsys::Point, wsys::Colour) override {}
    void DoText(const wsys::Rect &, wsys::Point at, std::string_view text, wsys::Font, wsys::Colour c) override {
        texts.push_back({std::string(text), at.x, c});
    }
    void DoImage(wsys::Point, const wsys::Image &, wsys::RasterOp) override {}
    void DoPenLine(wsys::Point, wsys::Point, wsys::Colour, int, wsys::PenStyle) override {}
};

} // namespace pwb
