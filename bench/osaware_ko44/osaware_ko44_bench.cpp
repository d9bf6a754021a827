// The KO/44 awareness on the C2 core over kernels made by mkkernel: the target reads and the time of
// one whole update (FindTasks and the iteration) at 50 and 500 tasks, and of identifying a task whose
// workspace lies in a known stack.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

// tasks tasks, a tenth of them waiting on semaphores, 10 channels, 16 interrupt levels.
std::string Description(int tasks) {
    std::string text = "version 2\nlevels 16\n";
    for (int i = 0; i < tasks; ++i)
        text += "task t" + std::to_string(i) + "\n";
    for (int i = 0; i < tasks / 10; i += 2)
        text += "semaphore fifo waiters=t" + std::to_string(i) + ",t" + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 10; ++i)
        text += std::string("channel ") + (i % 2 ? "hard" : "soft") + " waiter=t" +
                std::to_string(tasks - 1 - i) + "\n";
    for (int level = 0; level < 16; ++level)
        text += "interrupt " + std::to_string(level) + "\n";
    return text + "executing t0\nscheduled t1\n";
}

void BM_Update(benchmark::State &state) {
    mkkernel::Image image = mkkernel::Build(Description(static_cast<int>(state.range(0))));
    FakeTargetServices target;
    LoadImage(target, image);
    std::unique_ptr<RtosInterface> rtos(CreateRTOSIF(&target, nullptr, "c2ko44", 0));
    int updates = 0;
    target.reads = 0;
    for (auto _ : state) {
        rtos->FindTasks();
        int tasks = 0;
        while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
            ++tasks;
            rtos->NextTask();
        }
        benchmark::DoNotOptimize(tasks);
        ++updates;
    }
    state.counters["reads/update"] = static_cast<double>(target.reads) / updates;
}
BENCHMARK(BM_Update)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_IdentifyKnown(benchmark::State &state) {
    mkkernel::Image image = mkkernel::Build(Description(500));
    FakeTargetServices target;
    LoadImage(target, image);
    std::unique_ptr<RtosInterface> rtos(CreateRTOSIF(&target, nullptr, "c2ko44", 0));
    rtos->FindTasks();
    const std::uint32_t wptr = image.tasks.at("t250").wptr;
    target.reads = 0;
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rtos->IdentifyTask(0, wptr));
        ++calls;
    }
    state.counters["reads/identify"] = static_cast<double>(target.reads) / calls;
}
BENCHMARK(BM_IdentifyKnown)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
