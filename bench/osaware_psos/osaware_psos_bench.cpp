// The pSOS+ awareness over kernels made by mkkernel: the target reads per task and the time of `qt`
// and of a whole task update at 100 and 1,000 tasks, and of `qq` dumping one queue of 100 messages of
// 1,000 bytes (one read per byte).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "osaware/psos.h"
#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

// tasks tasks, every tenth waiting on a queue, every tenth on a semaphore.
std::string Description(int tasks) {
    std::string text = "psos nmsgbuf=200\n";
    for (int i = 0; i < tasks; ++i) {
        // Tasks 1, 11, 21 and so on get flags 0x20 and tasks 2, 12, 22 and so on 0x80, so 100
        // tasks give ten of each kind and leave 80 without flags.
        const char *flags = i % 10 == 1 ? " flags=0x20 awaits=1" : i % 10 == 2 ? " flags=0x80 awaits=1" : "";
        text += "ptask T" + std::to_string(i % 1000) + flags + (i == 0 ? " running" : "") + "\n";
    }
    std::string messages;
    // Joins 100 entries of "1000" with commas, none before the first, whatever the number of
    // tasks.
    for (int i = 0; i < 100; ++i)
        messages += (i ? "," : "") + std::string("1000");
    return text + "pqueue QUE1 variable messages=" + messages + "\npsemaphore SEM1\n";
}

// The awareness is handed pointers to target and commands, so rtos is declared after them and
// destroyed before them.
struct Kernel {
    explicit Kernel(int tasks) : image(mkkernel::Build(Description(tasks))) {
        LoadImage(target, image);
        rtos.reset(CreateRTOSIF(&target, &commands, "c2psos", 0));
    }
    // Arguments are replaced on each call, so a command run without one does not see the last
    // command's. The printed text is dropped afterwards, or it would pile up over the iterations.
    void Run(const char *command, const char *argument = nullptr) {
        commands.arguments.clear();
        if (argument) {
            CLValueRecord value;
            value.kind = 1;
            value.text = argument;
            commands.arguments.push_back(value);
        }
        commands.Run(command);
        target.printed.clear();
    }
    mkkernel::Image image;
    FakeTargetServices target;
    FakeCommandServices commands;
    std::unique_ptr<RtosInterface> rtos;
};

void BM_Qt(benchmark::State &state) {
    const auto tasks = static_cast<int>(state.range(0));
    Kernel kernel(tasks);
    // Reads made while the kernel was set up are left out of the count.
    kernel.target.reads = 0;
    int runs = 0;
    for (auto _ : state) {
        kernel.Run("qt");
        ++runs;
    }
    // An average over runs and tasks: 5,000 reads in 10 runs over 100 tasks would give 5.
    state.counters["reads/task"] = static_cast<double>(kernel.target.reads) / runs / tasks;
}
BENCHMARK(BM_Qt)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Update(benchmark::State &state) {
    const auto tasks = static_cast<int>(state.range(0));
    Kernel kernel(tasks);
    kernel.target.reads = 0;
    int runs = 0;
    for (auto _ : state) {
        kernel.rtos->FindTasks();
        int given = 0;
        // Each task is owned by the loop and freed before the next is asked for; a null one ends
        // the walk.
        while (std::unique_ptr<RtosTask> task = kernel.rtos->CurrentTask()) {
            ++given;
            kernel.rtos->NextTask();
        }
        kernel.rtos->EndTaskIteration();
        benchmark::DoNotOptimize(given);
        ++runs;
    }
    state.counters["reads/task"] = static_cast<double>(kernel.target.reads) / runs / tasks;
}
BENCHMARK(BM_Update)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_QueueDump(benchmark::State &state) {
    // Ten tasks are enough here, as the dump's cost lies in the queue's 100 messages, 100,000
    // bytes in all; the counter is therefore per dump, not per task.
    Kernel kernel(10);
    kernel.target.reads = 0;
    int runs = 0;
    for (auto _ : state) {
        kernel.Run("qq", "'QUE1");
        ++runs;
    }
    state.counters["reads/dump"] = static_cast<double>(kernel.target.reads) / runs;
}
BENCHMARK(BM_QueueDump)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
