// pwbmake started headless for a benchmark's measured loop: its home and preferences in a temporary
// directory, the build's installation root, no project.
#pragma once

#include "platform/window/headless.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/startup.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pmbench {

inline void Settle(pwb::pwbApplication &app) {
    while (app.Kit().Loop().ProcessPending()) {
    }
    app.DrainStateChanges();
}

// Runs the body with the application started and idle, then ends it through its main window.
template <class Body> void WithApplication(const char *buildRoot, Body body) {
    ::setenv("QP44ROOT", buildRoot, 1);
    char pattern[] = "/tmp/pm_bench.XXXXXX";
    std::string home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    pwb::startupOptions options;
    options.backend = std::make_unique<wsys::HeadlessBackend>();
    options.store = kit::Path(home + "/pwbmake.vr");
    options.runLoop = [&body](pwb::pwbApplication &app) {
        Settle(app);
        body(app);
        app.Main()->CloseWindow();
    };
    const char *argv[] = {"pwbmake"};
    pwb::ProjectManagerMain(1, argv, std::move(options));
    std::system(("rm -rf '" + home + "'").c_str());
}

} // namespace pmbench
