// Saving and opening a project of 100 modules with 100 sources each (10,000 files, every tenth
// source with options of its own) with the real plug-in; GNU make reading the saved makefile as the
// reference. Opening projects of many programs with one source each shows how the open grows with
// the number of programs.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace pwb;

namespace {

// Builds projects in temporary directories and times the model's work on them. One fixture is made
// once and shared by the save, open, dependency-scan and make benchmarks; the other is made anew
// for each run that needs a given number of programs. Each fixture owns a toolset and the project
// that uses it. OpenProject leaves its result as the shell's current project, apart from the
// fixture's own, so the open benchmarks close that one and clear the pointer while the clock is
// paused.
constexpr int kModules = 100, kSources = 100;

struct Project {
    Project() {
        char pattern[] = "/tmp/pm_makefile_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::system((std::string(MKPROJECT) + " '" + dir.ToString() + "' bigforeign " + std::to_string(kModules) + " " +
                     std::to_string(kSources))
                        .c_str());
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        // The toolset gets the path of this copy, so the path it holds lies in the temporary
        // directory and goes away with it.
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("demo.mak"), 0);
        optionSet &cc = *ts->GetOptionSet(kit::Name("C_COMPILER"));
        optionStringParser parser(cc, 0);
        // The project's own options are stored under the project's tag; the sources picked below
        // get an entry under their own option tag in the same option set.
        cc.SetValueTable(p->Tag(), parser.Parse("-g ", p->Tag(), 2100), 0, 0);
        for (int m = 0; m < kModules; ++m) {
            std::string module = "m" + std::to_string(m);
            projectElement *e = p->Root()->AddChild(dir.Join(module + ".lku"), 0, 1, nullptr);
            for (int s = 0; s < kSources; ++s) {
                projectElement *source = e->AddChild(dir.Join(module + "s" + std::to_string(s) + ".c"), 0, 1, nullptr);
                // Takes s = 0, 10, ... 90, which is 10 sources in each module and 1,000 of the
                // 10,000.
                if (s % 10 == 0)
                    cc.SetValueTable(source->GetOptionTag(), parser.Parse("$(PWB_C_COMPILER) -DS ", p->Tag(), 2100), 0, 0);
            }
        }
    }
    // Teardown runs from user to used: the opened project, the fixture's project, then the toolset
    // both the project and the shell point to. The directory goes last, when no model object is
    // left that could still need its files.
    ~Project() {
        if (project *opened = shell.CurrentProject())
            opened->Close(0);
        shell.SetCurrentProject(nullptr);
        p.reset();
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    RecordingShell shell;
    kit::Path dir;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
};

// Built on the first call, which each caller makes before its loop, so the set-up is not timed. It
// lives until the program exits, and its directory with it.
Project &TheProject() {
    static Project project;
    return project;
}

void Save(benchmark::State &state) {
    Project &t = TheProject();
    for (auto _ : state) {
        // Set again on every pass so that each save starts from the same modified state, whatever
        // the previous save left behind.
        t.p->SetModified(1);
        if (!t.p->Save(nullptr))
            state.SkipWithError("save failed");
    }
    state.counters["makefile_bytes"] = static_cast<double>(kit::ReadWholeFile(t.dir.Join("demo.mak")).size());
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void Open(benchmark::State &state) {
    Project &t = TheProject();
    // Writes demo.mak here, so this benchmark also works when a filter leaves Save out.
    t.p->SetModified(1);
    t.p->Save(nullptr);
    for (auto _ : state) {
        if (!OpenProject(nullptr, t.dir.Join("demo.mak")))
            state.SkipWithError("open failed");
        state.PauseTiming();
        t.shell.CurrentProject()->Close(0);
        t.shell.SetCurrentProject(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dependency scan that Open runs after the elements are made, on its own.
void DependencyScan(benchmark::State &state) {
    Project &t = TheProject();
    for (auto _ : state) {
        // Emptied before each load, so that no pass profits from the tables the previous one
        // filled.
        t.p->ClearDependencyTables(0);
        t.p->Root()->LoadDependencies(0);
    }
}
BENCHMARK(DependencyScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// A saved project of the given number of programs, each with one empty source.
struct ManyPrograms {
    // Program i gets the pair p<i>.lku and s<i>.c, counted from 1: for 1000 programs, p1.lku with
    // s1.c up to p1000.lku with s1000.c. No benchmark state is at hand here, so the result of the
    // save is kept in a field for the caller to check.
    explicit ManyPrograms(int programs) {
        char pattern[] = "/tmp/pm_makefile_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(dir.Join("big.mak"), 0);
        for (int i = 1; i <= programs; ++i) {
            kit::Path source = dir.Join("s" + std::to_string(i) + ".c");
            kit::WriteWholeFile(source, "");
            if (projectElement *e =
                    p->Root()->AddChild(dir.Join("p" + std::to_string(i) + ".lku"), 0, 1, nullptr))
                e->AddChild(source, 0, 1, nullptr);
        }
        p->SetModified(1);
        saved = p->Save(nullptr) != 0;
    }
    ~ManyPrograms() {
        shell.SetCurrentProject(nullptr);
        p.reset();
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    RecordingShell shell;
    kit::Path dir;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
    bool saved = false;
};

// The constructor has already saved once, so the timed save writes over an existing big.mak.
void SaveOneSourcePrograms(benchmark::State &state) {
    ManyPrograms t(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        t.p->SetModified(1);
        if (!t.p->Save(nullptr)) {
            state.SkipWithError("save failed");
            // SkipWithError only marks the run as failed; leaving the loop is up to the code.
            break;
        }
    }
}
BENCHMARK(SaveOneSourcePrograms)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(4000)->Arg(20000);

void OpenOneSourcePrograms(benchmark::State &state) {
    ManyPrograms t(static_cast<int>(state.range(0)));
    // An error set before the loop makes the library run no passes, so no open is tried on a
    // makefile that was not saved.
    if (!t.saved)
        state.SkipWithError("save failed");
    for (auto _ : state) {
        if (!OpenProject(nullptr, t.dir.Join("big.mak"))) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        t.shell.CurrentProject()->Close(0);
        t.shell.SetCurrentProject(nullptr);
        state.ResumeTiming();
    }
}
// The first three sizes double, so a linear open doubles its time at each step; the last is five
// times the third.
BENCHMARK(OpenOneSourcePrograms)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(20000);

// GNU make reading the same makefile (a question run: nothing is built).
void MakeReadsTheMakefile(benchmark::State &state) {
    Project &t = TheProject();
    t.p->SetModified(1);
    t.p->Save(nullptr);
    // With -q make exits with 1 when a target is out of date, so a nonzero status is not in itself
    // a failure to read the makefile.
    const std::string command = "cd '" + t.dir.ToString() + "' && make -n -q -f demo.mak > /dev/null 2>&1";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::system(command.c_str());
        // The work happens in a child process, so the wall-clock time is handed over in seconds
        // for UseManualTime to report. It includes starting the shell and make.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(MakeReadsTheMakefile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
