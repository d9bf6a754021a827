/*
 * Measures what one debugger step costs, in time and in calls to the target. Each benchmark builds
 * a Session, which loads a small program into a test target behind the debugger's front end, and
 * then sends the same step command over and over through Session::Step. The target doesn't run
 * real code: it goes through a script of points made from the program's labels and the workspace
 * value in body. The call counters belong to the target and also count the loading, so a benchmark
 * zeroes them after the session is built and divides them by the steps at the end.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"
#include "tests/tools/loopprog/loopprog.h"

namespace {

// loop.c loaded into a test target, stopped in main's body.
class Session {
  public:
    Session() : program(loopprog::Build()) {
        // The static makes the installation run once per process, however many sessions are built.
        // The closing true only gives the comma expression a value to store.
        static bool installed = (InstallSymbols(), InstallExec(),
                                 SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS}), true);
        (void)installed;
        // The process id keeps two runs at the same time apart. Sessions within one process share
        // the name, which works because each removes the directory before the next is built.
        directory = std::filesystem::temp_directory_path() / ("qp44-stepping-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        // Each ofstream is a temporary that closes at the end of its statement, so both files are
        // complete before the load command below.
        for (const auto &[name, bytes] :
             {std::pair{"loop.lku", &program.linkedUnit}, {"loop.dbg", &program.debugFile}})
            std::ofstream(directory / name, std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
        ClearSearchDirectories();
        AddSearchDirectoryPath(directory.c_str());
        frontEnd.Ok("include " QP44_RUN_CFG);
        target = new TestTarget;
        frontEnd.spaceTable->Add(target);
        frontEnd.spaceTable->context->SetSpace(target->spaceid);
        frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload loop.lku\nruntime c2rtl");
        target->GetRegister("wptr", &start);
        // The scripts use body as the workspace value inside main, 8 below the one found after
        // loading. A point in f uses body - 16, which is start - 24.
        body = start - 8;
    }
    // The members still exist while this body runs, so the space table can be emptied through
    // frontEnd before frontEnd itself goes.
    ~Session() {
        Tasks().DeleteAll();
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        std::filesystem::remove_all(directory);
    }
    std::uint32_t At(const char *label) const { return program.labels.at(label); }
    // Stops at the point, runs the command along the script and drops the step event.
    void Step(std::uint32_t iptr, const char *command, std::vector<TestTarget::Point> script) {
        // Every step starts from the same point, and the script has to be in place before the
        // command runs. The script is a by-value copy, so a caller can pass the same vector again
        // for the next step.
        target->MoveTo({iptr, body});
        target->Halt("bench");
        target->Script(std::move(script));
        Events().Remove(frontEnd.Result(command));
    }

    loopprog::Program program;
    std::filesystem::path directory;
    TestFrontEnd frontEnd;
    TestTarget *target = nullptr;
    std::uint32_t start = 0, body = 0;
};

void Report(benchmark::State &state, const TestTarget &target, double steps) {
    state.counters["Set/step"] = target.setCalls / steps;
    state.counters["Remove/step"] = target.removeCalls / steps;
    state.counters["reads/step"] = target.codeReads / steps;
    state.counters["Go/step"] = target.goCalls / steps;
}

// `step -i` over the call in main: one instruction into f.
void BM_InstructionStep(benchmark::State &state) {
    Session session;
    TestTarget &target = *session.target;
    target.setCalls = target.removeCalls = target.codeReads = target.goCalls = 0;
    double steps = 0;
    for (auto _ : state) {
        session.Step(session.At("m7"), "step -i", {{session.At("f"), session.body - 16}});
        ++steps;
    }
    Report(state, target, steps);
}
BENCHMARK(BM_InstructionStep);

// `step` of the statement g = i: to the next statement.
void BM_SourceStep(benchmark::State &state) {
    Session session;
    TestTarget &target = *session.target;
    target.setCalls = target.removeCalls = target.codeReads = target.goCalls = 0;
    double steps = 0;
    for (auto _ : state) {
        session.Step(session.At("m8"), "step", {{session.At("m9"), session.body}});
        ++steps;
    }
    Report(state, target, steps);
}
BENCHMARK(BM_SourceStep);

// `step -o` over the statement whose code loops 100 times: the re-arms per iteration.
void BM_StepOverLoop(benchmark::State &state) {
    Session session;
    TestTarget &target = *session.target;
    const std::uint32_t spin = session.At("spin"), body = session.body;
    // The script holds 204 points: m5 + 3 and the first arrival at spin, two points for each of
    // the 100 rounds, then the last spin + 1 and m6.
    std::vector<TestTarget::Point> run = {{session.At("m5") + 3, body}, {spin, body}};
    for (std::uint32_t k = 100; k > 0; --k) {
        // The last field counts down from 100 to 1, each time followed by a return to spin. The
        // point after the loop carries 0 and goes on to m6 instead.
        run.push_back({spin + 1, body, 0, k});
        run.push_back({spin, body});
    }
    run.push_back({spin + 1, body, 0, 0});
    run.push_back({session.At("m6"), body});
    target.setCalls = 0;
    double steps = 0;
    for (auto _ : state) {
        session.Step(session.At("m5"), "step -o", run);
        ++steps;
    }
    // One set per step is taken off as not belonging to the loop, and the rest is spread over its
    // 100 rounds. With 101 sets per step this gives (101 - 1) / 100 = 1; with a single set it
    // gives 0.
    state.counters["re-arms/iteration"] = (target.setCalls / steps - 1) / 100;
}
BENCHMARK(BM_StepOverLoop);

} // namespace

BENCHMARK_MAIN();
