// Tool execution: the parse of a large compiler output, the run's own cost per command against
// plain starts of the same program, and the round trip of an edit request to the editor server.
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/toolparse.h"
#include "projectmanager/shell/tests/testloop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pwb;

// 100,000 lines of both compiler layouts, one in ten an error.
std::vector<std::string> CompilerLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i) {
        std::string n = std::to_string(i);
        if (i % 10 == 0)
            lines.push_back("\"src/module" + n + ".c\", line " + n + ": error: undefined symbol x" + n);
        else if (i % 2)
            lines.push_back("qp44cc-qp44icc-Warning-f" + n + ".c(" + n + ")- unused variable");
        else
            lines.push_back("compiling module " + n);
    }
    return lines;
}

void BM_ParseToolOutput(benchmark::State &state) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    RecordingShell shell;
    char pattern[] = "/tmp/pm_exec_bench.XXXXXX";
    kit::Path dir(::mkdtemp(pattern));
    kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
    {
        toolset ts(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        const parseData *settings = ts.GetActionToolParseSettings(kit::Name("C Compile"), 0);
        std::vector<std::string> lines = CompilerLines();
        for (auto _ : state) {
            toolOutputErrors record("make -f demo.mak ", dir.ToString());
            ParseToolOutput(record, *settings, lines, ts.GetParseDataDll());
            benchmark::DoNotOptimize(record.errorCount);
        }
    }
    std::system(("rm -rf '" + dir.ToString() + "'").c_str());
}
BENCHMARK(BM_ParseToolOutput)->Unit(benchmark::kMillisecond);

constexpr int kCommands = 1000;

// A run of 1,000 commands of "true"; compare per command with BM_PlainStarts.
void BM_RunOfTrue(benchmark::State &state) {
    RecordingShell shell;
    RecordingApplication application;
    testLoop loop;
    outputText output;
    for (auto _ : state) {
        application.issued.clear();
        execute run(&output, application, loop);
        run.Run(CommandList(kCommands, {"true"}), true, true, true, std::nullopt, false, std::nullopt);
        loop.RunUntil([&] { return !application.issued.empty() && application.issued.back().first == "EndExecution"; });
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_RunOfTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainStarts(benchmark::State &state) {
    for (auto _ : state)
        for (int i = 0; i < kCommands; ++i) {
            ChildProcess child = ChildProcess::Start({"true"}, {});
            child.Wait();
        }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_PlainStarts)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit request and its reply, to a server started before.
void BM_EditRoundTrip(benchmark::State &state) {
    char pattern[] = "/tmp/pm_exec_bench.XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    ::symlink(PWBSRV, (dir + "/pwbsrv").c_str());
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    ::unsetenv("PWBSRV_LOG");
    {
        RecordingShell shell;
        RecordingApplication application;
        testLoop loop;
        editorClient client(application, loop);
        kit::Path file("/src/main.c");
        client.EditFile(2, file, "1");
        for (auto _ : state)
            benchmark::DoNotOptimize(client.EditFile(2, file, "42"));
        application.lastFiles.clear();
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_EditRoundTrip)->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
