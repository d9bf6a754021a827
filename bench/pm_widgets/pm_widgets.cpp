// The project view over a project of 100 modules with 100 sources each (10,000 files), built through
// the model over the stand-in plug-in, on the headless backend: SetModel with ExpandAll, ShowFirstLevel,
// one page down with its repaint at 100 and at 10,000 rows, and 1,000 sources added to an expanded
// module with the view attached.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "platform/kitui/application.h"
#include "platform/window/headless.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/widgets/projectview.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace pwb;

namespace {

// The window layer, the application with the project view's pictures, a dialog holding the view,
// and the toolset over the stand-in plug-in: one for each benchmark, as the list benchmarks beside
// these start and stop a window layer of their own.
struct Scene {
    Scene() {
        std::string error;
        wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
        app = std::make_unique<kitui::Application>();
        const char *args[] = {"pm_widgets"};
        app->Start(1, args, kit::ReadResourceFile(kit::Path(WIDGETS_RESOURCES)), kit::Path());
        dialog = std::make_unique<kitui::Dialog>();
        dialog->SetClientSize(320, 400);
        auto v = std::make_unique<projectView>();
        v->SetBounds({0, 0, 320, 400});
        view = static_cast<projectView *>(dialog->AppendItem(std::move(v)));
        dialog->Open();
        char pattern[] = "/tmp/pm_widgets_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_STUB_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        resources.GetDict("qp44").GetDict("structure").Set(kit::Name("DLL"), kit::ResValue("pmstub_full"));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
    }
    ~Scene() {
        p.reset();
        ts.reset();
        dialog.reset();
        app.reset();
        wsys::StopWindowSystem();
        std::error_code ignored;
        std::filesystem::remove_all(dir.ToString(), ignored);
    }
    // A project of the size, not shown.
    void Build(int modules, int sources) {
        view->SetModel(nullptr);
        p.reset();
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("big.mak"), 0);
        for (int m = 0; m < modules; ++m) {
            projectElement *module = p->Root()->AddChild(dir.Join("m" + std::to_string(m) + ".lku"), 0, 1, nullptr);
            for (int s = 0; s < sources; ++s)
                module->AddChild(dir.Join("s" + std::to_string(m) + "_" + std::to_string(s) + ".c"), 0, 1, nullptr);
        }
    }
    // The view lets go of the shown project first, so that every showing starts from an empty list.
    void Show() {
        view->SetModel(nullptr);
        view->SetModel(p.get());
        view->ExpandAll();
    }
    void Repaint() {
        view->InvalidateView();
        wsys::UpdateWindow(dialog->Handle());
    }

    RecordingShell shell;
    std::unique_ptr<kitui::Application> app;
    std::unique_ptr<kitui::Dialog> dialog;
    projectView *view = nullptr;
    kit::Path dir;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
};

void OpenAndExpand(benchmark::State &state) {
    Scene s;
    s.Build(100, 100);
    for (auto _ : state) {
        s.view->SetModel(nullptr);
        s.view->SetModel(s.p.get());
        s.view->ExpandAll();
    }
    state.counters["rows"] = s.view->TreeList()->RowCount();
}
BENCHMARK(OpenAndExpand)->Unit(benchmark::kMillisecond)->Iterations(5);

void Collapse(benchmark::State &state) {
    Scene s;
    s.Build(100, 100);
    for (auto _ : state) {
        state.PauseTiming();
        s.Show();
        state.ResumeTiming();
        s.view->ShowFirstLevel();
    }
    state.counters["rows"] = s.view->TreeList()->RowCount();
}
BENCHMARK(Collapse)->Unit(benchmark::kMillisecond)->Iterations(5);

// One page down and its repaint, in a project of state.range(0) rows.
void PageDown(benchmark::State &state) {
    Scene s;
    int sources = static_cast<int>(state.range(0)) / 100;
    s.Build(100, sources > 0 ? sources - 1 : 0);
    s.Show();
    s.view->GetList()->SelectCell({0, 0});
    s.view->SetFocus();
    s.Repaint();
    for (auto _ : state) {
        if (s.view->TopRow() + 40 >= s.view->TreeList()->RowCount())
            s.view->SetTopRow(0);
        s.view->KeyDown({wsys::kKeyPageDown, 0});
        s.Repaint();
    }
    state.counters["rows"] = s.view->TreeList()->RowCount();
}
BENCHMARK(PageDown)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The timed part of Insert, on its own so that a profiler can be told to count only it.
[[gnu::noinline]] void AddSources(Scene &s, projectElement *module, int round) {
    for (int i = 0; i < 1000; ++i)
        module->AddChild(s.dir.Join("n" + std::to_string(round) + "_" + std::to_string(i) + ".c"), 0, 1, nullptr);
}

void Insert(benchmark::State &state) {
    Scene s;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Build(100, 100);
        s.Show();
        projectElement *module = s.p->Root()->FirstChild();
        ++round;
        state.ResumeTiming();
        AddSources(s, module, round);
    }
    state.counters["rows"] = s.view->TreeList()->RowCount();
}
BENCHMARK(Insert)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
