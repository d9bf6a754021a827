// The simulator link against the real qp44sim -c2: the round trip of a 4-byte read and the rate of
// large reads through the simulator kernel (target stopped), and B1 served against B1 stand-alone.
#include "debugger/target/simulatorkernel.h"
#include "simclient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSimulator = QP44SIM_PATH;
const std::string kB1 = QP44_BUILD_ROOT "/bench-programs/b1.hex";
// A constant, not read from the run: if b1.hex changes, the rates of B1 are wrong until this is
// updated.
constexpr double kB1Instructions = 208887574.0; // bench/sim/run-b1 prints the same count

// Sets QP44ROOT before the child is started, so that the child inherits it. The options go right
// in front of the hex file's path and so have to end in a space.
std::string Command(const std::string &options = "") {
    setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    return kSimulator + " -c2 -q -wptr %100000 " + options + kB1;
}

void ReadRoundTrip(benchmark::State &state) {
    SimulatorKernel kernel(nullptr);
    if (!kernel.Connect(Command().c_str())) {
        state.SkipWithError(kernel.ErrorText());
        return;
    }
    std::vector<double> micros;
    micros.reserve(10000);
    for (auto _ : state) {
        // Each read is timed by itself, as the median and the 99th percentile need the single
        // samples and not their mean.
        const auto start = Clock::now();
        benchmark::DoNotOptimize(kernel.PeekWord(0x80001000u, 0));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // With the 10,000 fixed iterations these are the sorted samples 5000 and 9900; an empty vector
    // would be indexed out of range.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    kernel.Disconnect();
}
BENCHMARK(ReadRoundTrip)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void ReadOneMiB(benchmark::State &state) {
    SimulatorKernel kernel(nullptr);
    if (!kernel.Connect(Command().c_str())) {
        state.SkipWithError(kernel.ErrorText());
        return;
    }
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        for (std::uint32_t at = 0; at < buffer.size(); at += simlink::kLargestBlock) {
            // The last piece is cut to what is left, so the reads cover exactly 1 MiB even if the
            // block size doesn't divide it.
            const std::uint32_t piece = std::min<std::uint32_t>(
                simlink::kLargestBlock, static_cast<std::uint32_t>(buffer.size()) - at);
            kernel.PeekBytes(0x80000000u + at, piece, buffer.data() + at, 0);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
    kernel.Disconnect();
}
BENCHMARK(ReadOneMiB)->Unit(benchmark::kMillisecond);

// B1 run stand-alone, served with GO until the program's EXIT_SERVER, and served with one
// breakpoint that is never reached; simulated instructions per second of each.
void B1(benchmark::State &state) {
    const int mode = static_cast<int>(state.range(0));
    setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    // The program's own output (two numbers) goes nowhere.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (mode == 0) {
            // The same options as Command() gives, as separate words; keep the two alike or the
            // modes no longer compare.
            std::vector<std::string> words = {kSimulator, "-c2", "-q", "-wptr", "%100000", kB1};
            ChildProcess child = ChildProcess::Start(words, ChildStreams{-1, quiet, -1});
            if (child.Wait() != 0)
                state.SkipWithError("stand-alone run failed");
        } else {
            SimClient client;
            // Set before Start, as the child gets its streams when it is started.
            client.SetChildStreams(ChildStreams{-1, quiet, -1});
            if (!client.Start(Command())) {
                state.SkipWithError(client.ErrorText());
                break;
            }
            if (mode == 2) {
                unsigned char body[8];
                // The encoder returns the length of the request, so the message holds only the
                // bytes written and not all of body. One message is read back before GO is sent.
                client.Send(SimClient::Message(
                    body,
                    body + simlink::EncodeAddressRequest(body, simlink::SIMREQ_SET_BREAKPOINT, 0x80000000u)));
                client.Next();
            }
            client.Send({simlink::SIMREQ_GO});
            if (client.WaitForEnd(600000) != 0)
                state.SkipWithError("served run failed");
        }
        // Includes starting the simulator process in every mode, as the clock is read before
        // either branch.
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(quiet);
    // Three runs that take 6 s together give 208.887574 * 3 / 6, about 104.4 million instructions
    // per second.
    state.counters["M_instructions_per_s"] =
        kB1Instructions * static_cast<double>(state.iterations()) / seconds / 1e6;
}
BENCHMARK(B1)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"served"})->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
