// The KO/44 awareness over kernels made by mkkernel and loaded as core dumps with their programs
// (`core -load`, `program -new`): the target reads and the time of one whole update (FindTasks and
// the iteration) at 50 and 500 tasks on the C2 and on the C1 core, and of identifying a task whose
// workspace lies in a known stack. The awareness reads through the core-dump space's own target services.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

const std::string kDirectory = "/tmp/osaware_ko44_bench_" + std::to_string(::getpid());

// tasks tasks, a tenth of them waiting on semaphores, 16 interrupt levels and 10 channels on the C2
// core, or on the C1 core ten tasks on the kernel's timer list.
std::string Description(int tasks, bool c1 = false) {
    std::string text = c1 ? "core c1\nversion 2\nlevels 16\n" : "version 2\nlevels 16\n";
    for (int i = 0; i < tasks; ++i)
        text += "task t" + std::to_string(i) + "\n";
    for (int i = 0; i < tasks / 10; i += 2)
        text += "semaphore fifo waiters=t" + std::to_string(i) + ",t" + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 10; ++i) {
        const std::string waiter = "t" + std::to_string(tasks - 1 - i);
        text += c1 ? "timer " + waiter + "\n"
                   : std::string("channel ") + (i % 2 ? "hard" : "soft") + " waiter=" + waiter + "\n";
    }
    for (int level = 0; level < 16; ++level)
        text += "interrupt " + std::to_string(level) + "\n";
    return text + "executing t0\nscheduled t1\n";
}

// The space's target services, counting the reads.
class CountingServices : public TargetServices {
  public:
    explicit CountingServices(TargetServices &inner) : inner_(inner) {}
    int ReadWord(std::uint32_t a, std::uint32_t *v, int d) override {
        return ++reads, inner_.ReadWord(a, v, d);
    }
    int WriteWord(std::uint32_t a, std::uint32_t v, int d) override { return inner_.WriteWord(a, v, d); }
    int ReadPeripheral(std::uint32_t a, int s, std::uint32_t *v) override {
        return ++reads, inner_.ReadPeripheral(a, s, v);
    }
    int ReadWords(std::uint32_t a, int n, std::uint32_t *b) override {
        return ++reads, inner_.ReadWords(a, n, b);
    }
    int LookupSymbol(const char *n, std::uint32_t *a) override { return inner_.LookupSymbol(n, a); }
    int GetRegister(const char *n, std::uint32_t *v) override { return inner_.GetRegister(n, v); }
    int SetRegister(const char *n, std::uint32_t v) override { return inner_.SetRegister(n, v); }
    int ReadString(std::uint32_t a, std::string *t) override { return inner_.ReadString(a, t); }
    std::string DescribeTask(std::unique_ptr<RtosTask> t) override {
        return inner_.DescribeTask(std::move(t));
    }
    void Printf(const char *, ...) override {}
    void SelectProgram(int id) override { inner_.SelectProgram(id); }

    long reads = 0;

  private:
    TargetServices &inner_;
};

// A generated kernel loaded as a core dump with its program, and the awareness of a KO/44 variant
// over it.
struct Session {
    explicit Session(int tasks) : Session("kernel" + std::to_string(tasks), Description(tasks)) {}
    Session(const std::string &name, const std::string &description, const char *variant = "c2ko44") {
        static bool installed = (InstallSymbols(), true);
        (void)installed;
        ::mkdir(kDirectory.c_str(), 0700);
        ClearSearchDirectories();
        AddSearchDirectoryPath(kDirectory.c_str());
        image = mkkernel::Build(description);
        mkkernel::DebuggerFiles files = mkkernel::DebuggerForm(image, kDirectory + "/" + name + ".hex");
        std::ofstream(kDirectory + "/" + name) << files.script;
        std::ofstream(kDirectory + "/" + name + ".hex") << files.hex;
        std::ofstream(kDirectory + "/" + name + ".dbg", std::ios::binary)
            .write(reinterpret_cast<const char *>(files.debugFile.data()),
                   static_cast<std::streamsize>(files.debugFile.size()));
        frontEnd.Ok("include " QP44_RUN_CFG);
        frontEnd.Ok("core -load " + kDirectory + "/" + name);
        const int program = frontEnd.Result("program -new " + name + ".dbg");
        AddressSpace *space = frontEnd.spaceTable->Find(0);
        counting = std::make_unique<CountingServices>(space->services->targetServices);
        // The debugger names the program whose symbols the awareness looks up.
        counting->SelectProgram(program);
        rtos.reset(CreateRTOSIF(counting.get(), nullptr, variant, 0));
    }
    ~Session() {
        rtos.reset();
        Programs().DeleteAll();
    }

    mkkernel::Image image;
    TestFrontEnd frontEnd;
    std::unique_ptr<CountingServices> counting;
    std::unique_ptr<RtosInterface> rtos;
};

void Update(benchmark::State &state, Session &session) {
    int updates = 0;
    int tasks = 0;
    session.counting->reads = 0;
    for (auto _ : state) {
        session.rtos->FindTasks();
        tasks = 0;
        while (std::unique_ptr<RtosTask> task = session.rtos->CurrentTask()) {
            ++tasks;
            session.rtos->NextTask();
        }
        session.rtos->EndTaskIteration();
        ++updates;
    }
    state.counters["tasks"] = tasks;
    state.counters["reads/update"] = static_cast<double>(session.counting->reads) / updates;
}

void BM_Update(benchmark::State &state) {
    Session session(static_cast<int>(state.range(0)));
    Update(state, session);
}
BENCHMARK(BM_Update)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_UpdateC1(benchmark::State &state) {
    const int tasks = static_cast<int>(state.range(0));
    Session session("c1kernel" + std::to_string(tasks), Description(tasks, true), "c1ko44");
    Update(state, session);
}
BENCHMARK(BM_UpdateC1)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_IdentifyKnown(benchmark::State &state) {
    Session session(500);
    session.rtos->FindTasks();
    const std::uint32_t wptr = session.image.tasks.at("t250").wptr;
    session.counting->reads = 0;
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.rtos->IdentifyTask(0, wptr));
        ++calls;
    }
    state.counters["reads/identify"] = static_cast<double>(session.counting->reads) / calls;
}
BENCHMARK(BM_IdentifyKnown)->Unit(benchmark::kMicrosecond);

// Print of a message queue of n sent messages (0), a heap partition of n free blocks (1) and a fixed
// partition of n free blocks (2): the text's budget ends the first two, the bound the third.
void BM_Print(benchmark::State &state) {
    const auto n = static_cast<std::uint32_t>(state.range(1));
    const char *const objects[] = {"mqueue sent=", "partition heap size=0x40000 free=",
                                   "partition fixed size=0x40000 blocksize=16 free="};
    const char *const types[] = {"message_queue_t", "partition_t", "partition_t"};
    const auto kind = static_cast<std::size_t>(state.range(0));
    Session session("print" + std::to_string(kind) + "_" + std::to_string(n),
                    "version 2\n" + std::string(objects[kind]) + std::to_string(n) + "\n");
    const std::uint32_t address = session.image.objects.at(kind == 0 ? "mqueue0" : "partition0");
    session.counting->reads = 0;
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.rtos->Print(types[kind], address));
        ++calls;
    }
    state.counters["reads/print"] = static_cast<double>(session.counting->reads) / calls;
}
BENCHMARK(BM_Print)
    ->Args({0, 100})
    ->Args({0, 10000})
    ->Args({1, 100})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
