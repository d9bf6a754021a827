/*
 * Times adding one event to a table of 100 or 10,000 and looking up a hit that no event's address
 * matches, each on a fake space whose events start at 0x1000.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/fakes.h"

namespace {

// The time of one Add with `range(0)` events already in the table, and of one walk over them.
void BM_AddAt(benchmark::State &state) {
    // The library may call this function several times to settle its iteration count; the static
    // makes the installation happen once.
    static bool installed = (InstallExec(), true);
    (void)installed;
    TestFrontEnd frontEnd;
    auto *space = new FakeSpace;
    frontEnd.spaceTable->Add(space);
    for (long i = 0; i < state.range(0); ++i)
        Events().Add(new TestEvent(space, 0x1000 + static_cast<std::uint32_t>(i)));
    for (auto _ : state) {
        auto *event = new TestEvent(space, 0x10);
        Events().Add(event);
        state.PauseTiming();
        // Removing the event again, untimed, keeps the table at range(0) entries for each Add.
        Events().Remove(event->eventid);
        state.ResumeTiming();
    }
    frontEnd.spaceTable->DeleteAll();
}
BENCHMARK(BM_AddAt)->Arg(100)->Arg(10000);

void BM_WalkOver(benchmark::State &state) {
    TestFrontEnd frontEnd;
    auto *space = new FakeSpace;
    frontEnd.spaceTable->Add(space);
    for (long i = 0; i < state.range(0); ++i)
        Events().Add(new TestEvent(space, 0x1000 + static_cast<std::uint32_t>(i)));
    // The events lie from 0x1000 upward, to 0x370F with 10,000 of them, so none sits at the hit
    // address 0x10.
    for (auto _ : state)
        benchmark::DoNotOptimize(Events().ProcessHit(space, nullptr, 1, kNoHardwareId, 0x10));
    frontEnd.spaceTable->DeleteAll();
}
BENCHMARK(BM_WalkOver)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
