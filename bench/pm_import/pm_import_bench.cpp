// Importing a project of 100 modules with 100 sources each (10,000 sources) from the trace GNU make
// writes of its foreign makefile; the time make took to write the trace beside it.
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

#include <unistd.h>

using namespace pwb;

namespace {

struct Trace {
    Trace() {
        char pattern[] = "/tmp/pm_import_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::system((std::string(MKPROJECT) + " '" + dir.ToString() + "' bigforeign 100 100").c_str());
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

Trace &TheTrace() {
    static Trace trace;
    return trace;
}

void Import(benchmark::State &state) {
    Trace &t = TheTrace();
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
BENCHMARK(Import)->Unit(benchmark::kMillisecond)->Iterations(3);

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
