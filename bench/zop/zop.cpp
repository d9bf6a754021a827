// The parallel interface unit's links against the emulated unit: word peeks through PpiLink (the
// driver stand-in) and WirioLink (the host link library stand-in), and zopdiag's whole loop-back
// series on the parallel port.
#include "platform/os/process.h"
#include "targetmodules/zoplinks/ppilink.h"
#include "targetmodules/zoplinks/wiriolink.h"
#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/zopunit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A units directory with one unit in it.
struct Place {
    explicit Place(const char *unitName) {
        dir = fs::temp_directory_path() / ("bench-zop-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("QP44_UNITS", dir.c_str(), 1);
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        unit = std::make_unique<ZopUnit>(dir.string(), unitName);
    }
    ~Place() {
        unit.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<ZopUnit> unit;
};

template <typename Link> void PeekWords(benchmark::State &state, const char *resource) {
    Place place(resource);
    Link link;
    if (!link.Open(resource)) {
        state.SkipWithError("the link did not open");
        return;
    }
    std::vector<std::uint32_t> words(10000);
    for (auto _ : state)
        if (!link.PeekWords(0x80001000, static_cast<int>(words.size()), words.data()))
            state.SkipWithError("a peek failed");
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations() * words.size()),
                                                   benchmark::Counter::kIsRate);
    link.Close();
}

void BM_PeekWordsPpiLink(benchmark::State &state) { PeekWords<PpiLink>(state, "lpt1"); }
void BM_PeekWordsWirioLink(benchmark::State &state) { PeekWords<WirioLink>(state, "k910"); }

// zopdiag lpt1 -testhost: the whole series (about 1.1 million messages), as one run of the program.
void BM_ZopdiagTesthost(benchmark::State &state) {
    Place place("lpt1");
    WriteZopImage((place.dir / "loopback.btl").string(), ZopImage::kLoopback, 6000);
    for (auto _ : state) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ChildProcess child = ChildProcess::Start({QP44_ZOPDIAG, "lpt1", "-testhost"},
                                                 ChildStreams{-1, null, -1}, place.dir.c_str());
        ::close(null);
        if (child.Wait() != 0)
            state.SkipWithError("zopdiag failed");
    }
}

} // namespace

BENCHMARK(BM_PeekWordsPpiLink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeekWordsWirioLink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZopdiagTesthost)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
