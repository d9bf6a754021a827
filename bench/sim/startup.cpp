// Wall time of one whole run of qp44sim: start-up, configuration, the boot file, the idle run to
// its limit and the exit. Reported as the median of 20 runs; the goal is below 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
std::string MakeWorkDirectory() {
    char pattern[] = "/tmp/qp44sim-bench.XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::FILE *f = std::fopen((dir + "/app.hex").c_str(), "w");
    std::fputs("7FFFF000 01 02\n7FFFF010 ff\n", f);
    std::fclose(f);
    return dir;
}

void SimulatorStartup(benchmark::State &state) {
    std::string dir = MakeWorkDirectory();
    std::string hex = dir + "/app.hex";
    setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    setenv("HOME", dir.c_str(), 1);
    char *argv[] = {const_cast<char *>(QP44SIM_PATH), const_cast<char *>("-c2"), const_cast<char *>("-q"),
                    hex.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, QP44SIM_PATH, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start qp44sim");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qp44sim failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
} // namespace

BENCHMARK(SimulatorStartup)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
