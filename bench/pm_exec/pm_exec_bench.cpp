// Tool execution: the parse of a large compiler output and its hand-over to the error tree, the run's
// own cost per command against plain starts of the same program, a flood of output through the pane,
// and the round trip of an edit request to the editor server.
#include "platform/kitui/application.h"
#include "platform/window/headless.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/toolparse.h"
#include "projectmanager/shell/tests/testloop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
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

// ParseToolOutput of 100,000 lines and AddToErrorTree of the record's 10,000 errors, together: the
// hand-over of one large build output to the error window.
void BM_ParseAndAddToErrorTree(benchmark::State &state) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    auto backend = std::make_unique<wsys::HeadlessBackend>();
    std::string error;
    if (!wsys::StartWindowSystem(std::move(backend), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RecordingShell shell;
    char pattern[] = "/tmp/pm_exec_bench.XXXXXX";
    kit::Path dir(::mkdtemp(pattern));
    kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
    {
        kitui::Application app;
        const char *argv[] = {"pm_exec"};
        app.Start(1, argv, kit::ResDict(), kit::Path());
        toolset ts(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        const parseData *settings = ts.GetActionToolParseSettings(kit::Name("C Compile"), 0);
        std::vector<std::string> lines;
        for (int i = 0; i < 100000; ++i) {
            std::string n = std::to_string(i);
            lines.push_back(i % 10 == 0 ? "\"src/module" + n + ".c\", line " + n + ": error: undefined symbol x" + n
                                        : "compiling module " + n);
        }
        htreeError tree;
        auto *root = new htreeItem;
        root->SetNodeType(htreeItem::kRootNode);
        root->SetData("Error window root");
        tree.InsertItem(nullptr, InsertPosition::Root(), root);
        int errors = 0;
        for (auto _ : state) {
            toolOutputErrors record("make -f demo.mak ", dir.ToString());
            ParseToolOutput(record, *settings, lines, ts.GetParseDataDll());
            AddToErrorTree(record, tree); // the same command: its node of the last pass is replaced
            errors = record.errorCount;
        }
        state.counters["errors"] = errors;
        state.counters["rows"] = tree.TreeList()->RowCount();
    }
    wsys::StopWindowSystem();
    std::system(("rm -rf '" + dir.ToString() + "'").c_str());
}
BENCHMARK(BM_ParseAndAddToErrorTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// A flood of output: 100 MB written by the tool as fast as it can, captured into the log and the
// pane, while the main thread, between the events it handles, keeps a tick every 10 ms and measures
// how late each tick comes. Reports the run's time, the lateness's median and 99th percentile, and
// the largest buffer and shown text seen at the ticks.
void BM_OutputFlood(benchmark::State &state) {
    constexpr long kFlood = 100'000'000;
    char pattern[] = "/tmp/pm_exec_bench.XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    ::symlink(TOOLSTANDIN, (dir + "/flood").c_str());
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    ::setenv("QP44_STANDIN_FLOOD", std::to_string(kFlood).c_str(), 1);
    using Clock = std::chrono::steady_clock;
    constexpr auto kTick = std::chrono::milliseconds(10);
    for (auto _ : state) {
        RecordingShell shell;
        RecordingApplication application;
        testLoop loop;
        outputText output;
        output.Clear();
        std::vector<double> late;
        std::size_t largestBuffer = 0, largestShown = 0;
        auto ended = [&] { return !application.issued.empty() && application.issued.back().first == "EndExecution"; };
        auto start = Clock::now();
        {
            execute run(&output, application, loop);
            run.Run({{"flood"}}, true, true, false, dir + "/flood.log", false, std::nullopt);
            auto next = start + kTick;
            while (!ended()) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()) +
                            std::chrono::milliseconds(1);
                loop.RunUntil([&] { return ended() || Clock::now() >= next; },
                              std::max(wait, std::chrono::milliseconds(1)));
                auto now = Clock::now();
                if (now < next)
                    continue;
                late.push_back(std::chrono::duration<double, std::milli>(now - next).count());
                largestBuffer = std::max(largestBuffer, output.BufferCapacity());
                largestShown = std::max(largestShown, output.ShownText().size());
                while (next <= now)
                    next += kTick;
            }
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::sort(late.begin(), late.end());
        auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<std::size_t>(q * (late.size() - 1))]; };
        struct stat st {};
        ::stat((dir + "/flood.log").c_str(), &st);
        state.counters["run_s"] = seconds;
        state.counters["late_median_ms"] = at(0.5);
        state.counters["late_p99_ms"] = at(0.99);
        state.counters["buffer_max"] = static_cast<double>(largestBuffer);
        state.counters["shown_max"] = static_cast<double>(largestShown);
        state.counters["log_bytes"] = static_cast<double>(st.st_size);
    }
    ::unsetenv("QP44_STANDIN_FLOOD");
    ::setenv("PATH", oldPath.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_OutputFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
