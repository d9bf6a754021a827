// The toolset built from the application resources (plug-in load included) and its configuration
// saved; the command-line wrapper for 10,000 elements over a stand-in plug-in.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace pwb;

namespace {

// Prepares a temporary folder, the resources and a configuration file that agrees with them. The
// shell is declared first, so it is there before the rest and goes last.
struct Setup {
    Setup() {
        // The pattern is a local array because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/pm_toolset_bench.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_STUB_ROOT, 1);
        resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        resources.GetDict("qp44").GetDict("structure").Set(kit::Name("DLL"), kit::ResValue("pmstub_full"));
        config = dir.Join("pwbmini.vr");
        kit::WriteResourceFile(config, resources);
    }
    ~Setup() { std::system(("rm -rf '" + dir.ToString() + "'").c_str()); }
    RecordingShell shell;
    kit::Path dir, config;
    kit::ResDict resources;
};

void BuildToolset(benchmark::State &state) {
    Setup s;
    for (auto _ : state) {
        toolset t(s.resources, nullptr, kit::Name("qp44"), s.config, "2.10");
        benchmark::DoNotOptimize(t.Actions().size());
    }
}
BENCHMARK(BuildToolset)->Unit(benchmark::kMillisecond);

void SaveConfiguration(benchmark::State &state) {
    Setup s;
    toolset t(s.resources, nullptr, kit::Name("qp44"), s.config, "2.10");
    for (auto _ : state) {
        // The mark is set again before each save, so that no pass saves an unmodified toolset.
        t.SetModified(1);
        t.SaveConfiguration(&s.config);
        // Queued events are taken out with an empty handler, so they do not pile up from pass to
        // pass.
        s.shell.Events().ProcessAll([](const kit::ClientEvent &) {});
    }
}
BENCHMARK(SaveConfiguration)->Unit(benchmark::kMillisecond);

// One pass is 10,000 calls and no item rate is set: a reported 5 ms means 0.5 microseconds a call.
void MakefileCommandLines(benchmark::State &state) {
    Setup s;
    toolset t(s.resources, nullptr, kit::Name("qp44"), s.config, "2.10");
    std::vector<CommandLines> lines;
    for (auto _ : state)
        for (int e = 0; e < 10000; ++e)
            benchmark::DoNotOptimize(
                t.GetActionMakefileCommandLines(nullptr, nullptr, kit::Name("C Compile"), &lines, 0));
}
BENCHMARK(MakefileCommandLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
