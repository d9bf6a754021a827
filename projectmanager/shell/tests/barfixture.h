// The set-up of the button bar's and the main layout windows' tests: the application on the widgets'
// layouts and messages, the button bar's resources and the test window "Bar window", preferences in a
// directory of the test's own; a window of a class loaded from "Bar window".
#pragma once

#include "platform/kit/file.h"
#include "platform/kitui/tests/fixture.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/shell/mainlayout.h"
#include "projectmanager/shell/tests/testloop.h"
#include "projectmanager/widgets/containers.h"

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace pwb {

class BarTest : public kitui::KitTest {
  protected:
    void SetUp() override {
        kitui::KitTest::SetUp();
        RegisterWidgetKinds();
        fakeRuler::CreateRegistered();
        kitui::KindRegistry::Register<htree>("htree");
        char pattern[] = "/tmp/pwbshell_bar.XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    // Starts the application; `change` may change the resources and the stored preferences first.
    void Start(const std::function<void(kit::ResDict &resources, kit::ResDict &stored)> &change = {}) {
        kit::ResDict all = kit::ReadResourceFile(kit::Path(WIDGETS_LAYOUTS));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(WIDGETS_MESSAGES)));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(BUTTONBAR_RESOURCES)));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(BARWINDOW_LAYOUT)));
        kit::ResDict stored;
        if (change)
            change(all, stored);
        if (stored.Size() > 0)
            kit::WriteResourceFile(kit::Path(dir + "/prefs.vr"), stored);
        const char *argv[] = {"bartest"};
        app->Start(1, argv, std::move(all), kit::Path(dir + "/prefs.vr"));
        kitui::SetApplicationResources(&app->Resources());
        SetButtonRunPoster(&loop);
    }
    void TearDown() override {
        SetButtonRunPoster(nullptr);
        windows.clear();
        kitui::SetApplicationResources(nullptr);
        kitui::KitTest::TearDown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    template <class T> T *Window() {
        T *w = Load<T>("Bar window");
        w->Open();
        driver->Pump();
        return w;
    }
    // Closes and deletes a window loaded by Window (its destructor stores what it keeps).
    void Destroy(kitui::Window *w) {
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (it->get() == w) {
                windows.erase(it);
                return;
            }
    }
    kitui::Rect BoundsOf(kitui::Window &w, std::string_view tag) {
        kitui::Item *item = menuWindow::CastDown(&w)->FindItem(tag);
        return item ? item->Bounds() : kitui::Rect{};
    }
    const kit::ResDict &Prefs() { return app->Prefs().Dict(); }

    std::string dir;
    RecordingShell shell;
    testLoop loop;
};

} // namespace pwb
