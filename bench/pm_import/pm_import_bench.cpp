// Importing a project of 100 modules with 100 sources each (10,000 sources) from the trace GNU make
// writes of its foreign makefile; the time make took to write the trace beside it. Then one program
// of 1,250 to 10,000 sources, whose link line names every object: the time grows with the trace.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include <unistd.h>

using namespace pwb;

namespace {

struct Trace {
    Trace(int modules, int sources, const char *kind = "bigforeign") {
        char pattern[] = "/tmp/pm_import_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::system((std::string(MKPROJECT) + " '" + dir.ToString() + "' " + kind + " " + std::to_string(modules) +
                     " " + std::to_string(sources))
                        .c_str());
        auto start = std::chrono::steady_clock::now();
        std::system(("cd '" + dir.ToString() + "' && make -n -B -r --debug=v -f Makefile > trace.txt 2>&1").c_str());
        makeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
    }
    ~Trace() {
        Close();
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    void Close() {
        if (project *p = shell.CurrentProject())
            p->Close(0);
        shell.SetCurrentProject(nullptr);
    }
    RecordingShell shell;
    kit::Path dir;
    double makeSeconds = 0;
    std::unique_ptr<toolset> ts;
};

// One trace at a time (each holds the shell the model reports to): the one asked for last.
Trace &TraceOf(int modules, int sources, const char *kind = "bigforeign") {
    static std::unique_ptr<Trace> trace;
    static std::tuple<int, int, std::string> made;
    if (!trace || made != std::tuple(modules, sources, std::string(kind))) {
        trace.reset();
        trace = std::make_unique<Trace>(modules, sources, kind);
        made = {modules, sources, kind};
    }
    return *trace;
}

Trace &TheTrace() { return TraceOf(100, 100); }

void ImportTrace(benchmark::State &state, Trace &t) {
    size_t modules = 0;
    for (auto _ : state) {
        if (!ImportProject(nullptr, t.dir.Join("trace.txt"), std::nullopt))
            state.SkipWithError("import failed");
        state.PauseTiming();
        modules = 0;
        for (projectElement *m = t.shell.CurrentProject()->Root()->FirstChild(); m; m = m->Next())
            ++modules;
        t.Close();
        state.ResumeTiming();
    }
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["make_writes_trace_ms"] = t.makeSeconds * 1000;
    state.counters["trace_bytes"] = static_cast<double>(kit::ReadWholeFile(t.dir.Join("trace.txt")).size());
}
void Import(benchmark::State &state) { ImportTrace(state, TheTrace()); }
BENCHMARK(Import)->Unit(benchmark::kMillisecond)->Iterations(3);

// One program of state.range(0) sources: its link line names them all.
void ImportOneProgram(benchmark::State &state) {
    ImportTrace(state, TraceOf(1, static_cast<int>(state.range(0))));
    state.counters["sources"] = static_cast<double>(state.range(0));
}
BENCHMARK(ImportOneProgram)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// state.range(0) programs that each link the same 400 objects: each program's trace names objects an
// earlier program made.
void ImportSharedObjects(benchmark::State &state) {
    ImportTrace(state, TraceOf(static_cast<int>(state.range(0)), 400, "sharedforeign"));
    state.counters["objects_linked"] = static_cast<double>(state.range(0) * 400);
}
BENCHMARK(ImportSharedObjects)->Arg(6)->Arg(12)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dependency scan that the import ends with, on its own.
void DependencyScan(benchmark::State &state) {
    Trace &t = TheTrace();
    ImportProject(nullptr, t.dir.Join("trace.txt"), std::nullopt);
    project *p = t.shell.CurrentProject();
    for (auto _ : state) {
        p->ClearDependencyTables(0);
        p->Root()->LoadDependencies(1);
    }
    t.Close();
}
BENCHMARK(DependencyScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
