// pwbmake headless: from the start to the main window open and idle and back out, without a project
// and with a project of 10,000 files opened by -open; the command states of a selection change; and
// 100,000 state-change events of codes 2 and 4.
#include "bench/pm_shell/headlessapp.h"
#include "platform/kitui/application.h"
#include "platform/window/backend.h"
#include "platform/window/headless.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/startup.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace pwb;

std::string TempDir() {
    char pattern[] = "/tmp/pm_shell_bench.XXXXXX";
    return ::mkdtemp(pattern);
}

using pmbench::Settle;

// One run of pwbmake's road: start-up, the start-up arguments, the loop idle, then Exit.
void RunOnce(const std::string &home, std::vector<const char *> argv) {
    startupOptions options;
    options.backend = std::make_unique<wsys::HeadlessBackend>();
    options.store = kit::Path(home + "/pwbmake.vr");
    options.runLoop = [](pwbApplication &app) {
        Settle(app);
        if (app.Main())
            app.Main()->CloseWindow();
    };
    ProjectManagerMain(static_cast<int>(argv.size()), argv.data(), std::move(options));
}

// A project of 100 modules of 100 sources each, saved by the model into the directory.
void MakeLargeProject(const std::string &dir) {
    startupOptions options;
    options.backend = std::make_unique<wsys::HeadlessBackend>();
    options.store = kit::Path(dir + "/pwbmake.vr");
    options.runLoop = [&dir](pwbApplication &app) {
        Settle(app);
        NewProject(nullptr, kit::Path(dir + "/big.mak"), std::nullopt);
        project *p = app.Project();
        for (int m = 0; m < 100; ++m) {
            projectElement *module =
                p->Root()->AddChild(kit::Path(dir + "/m" + std::to_string(m) + ".lku"), 0, 0, nullptr);
            for (int s = 0; s < 100; ++s) {
                std::string name = dir + "/s" + std::to_string(m) + "_" + std::to_string(s) + ".c";
                std::ofstream(name) << "int x;\n";
                module->AddChild(kit::Path(name), 0, 0, nullptr);
            }
        }
        p->Save(nullptr);
        Settle(app);
        app.Main()->CloseWindow();
    };
    const char *argv[] = {"pwbmake"};
    ProjectManagerMain(1, argv, std::move(options));
}

void BM_StartUp(benchmark::State &state) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    std::string home = TempDir();
    ::setenv("HOME", home.c_str(), 1);
    for (auto _ : state)
        RunOnce(home, {"pwbmake"});
    std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

void BM_StartUpWithProject(benchmark::State &state) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    std::string home = TempDir();
    ::setenv("HOME", home.c_str(), 1);
    MakeLargeProject(home);
    std::string project = home + "/big.mak";
    for (auto _ : state)
        RunOnce(home, {"pwbmake", "-open", project.c_str()});
    std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_StartUpWithProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// pwbmake -import of the trace GNU make writes of a foreign makefile with one program of
// state.range(0) sources, the question answered Yes: the import into the window, its tree and lists
// following every element, as the user sees it. Its cost grows with the sources.
void BM_ImportIntoTheWindow(benchmark::State &state) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    std::string home = TempDir();
    ::setenv("HOME", home.c_str(), 1);
    const std::string sources = std::to_string(state.range(0));
    std::system((std::string(QP44_BUILD_ROOT) + "/test-bin/mkproject '" + home + "' bigforeign 1 " + sources +
                 " && cd '" + home + "' && make -n -B -r --debug=v -f Makefile > trace.txt 2>&1")
                    .c_str());
    std::string trace = home + "/trace.txt";
    for (auto _ : state) {
        state.PauseTiming();
        std::system(("rm -rf '" + home + "/trace.mak' '" + home + "/trace.opt' '" + home + "/trace.dir'").c_str());
        state.ResumeTiming();
        startupOptions options;
        auto backend = std::make_unique<wsys::HeadlessBackend>();
        backend->QueueAnswer({wsys::kIdYes, nullptr});
        options.backend = std::move(backend);
        options.store = kit::Path(home + "/pwbmake.vr");
        options.runLoop = [&state](pwbApplication &app) {
            Settle(app);
            if (!app.Project())
                state.SkipWithError("nothing imported");
            if (app.Main())
                app.Main()->CloseWindow();
        };
        const char *argv[] = {"pwbmake", "-import", trace.c_str()};
        ProjectManagerMain(3, argv, std::move(options));
    }
    state.counters["sources"] = static_cast<double>(state.range(0));
    std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_ImportIntoTheWindow)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The application started headless and kept for the measured loop.
template <class Body> void WithApplication(Body body) { pmbench::WithApplication(QP44_BUILD_ROOT, body); }

void BM_SelectionStates(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        std::string extension = ".c";
        int i = 0;
        for (auto _ : state)
            app.UpdateCommandStates(++i % 2 ? 6 : 7, &extension);
    });
}
BENCHMARK(BM_SelectionStates)->Unit(benchmark::kMicrosecond);

void BM_StateChangeEvents(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        for (auto _ : state) {
            for (int i = 0; i < 50000; ++i) {
                app.PostStateChange(2);
                app.PostStateChange(4);
            }
            app.DrainStateChanges();
        }
    });
}
BENCHMARK(BM_StateChangeEvents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
