// The trace commands: `trace`, `tracebuffer`, `tracedump` and `traceload` parse their options and
// call the operations of the current space's trace configuration.
#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/target/traceconfig.h"
#include "support/cl/cl.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// For options without a value: their presence is recorded in the variable named beside them, and
// there is no second place to store anything.
constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

const char kTraceHelp[] = "trace [-on] [-off] [-clear] [-res[et]] [-p[rint]] [-pv]\n"
                          "  switch jump trace on or off, clear or reset it, print its statistics\n"
                          "  (-pv: with the debug unit's registers)\n";
const char kTracebufferHelp[] =
    "tracebuffer [-s[ize] words] [-l[ocation] address] [-f[rom]] [-t[o]] [-nor[ecord]]\n"
    "            [-st[all]] [-nost[all]] [-w[rap]] [-now[rap]] [-one[shot]] [-p[rint]] [-pv]\n"
    "  set up the jump-trace buffer in target memory, or print its settings\n";
const char kTracedumpHelp[] = "tracedump [filename] [-s[ource]] [-start record] [-c[ount] count]\n"
                              "  print the trace words, or write them to filename.trc with the\n"
                              "  script filename.in that rebuilds their context\n";
const char kTraceloadHelp[] = "traceload filename\n"
                              "  run filename.in and read the trace words of filename.trc\n";

// Asked for by each command rather than kept, because another space may be current the next time.
TraceConfig &CurrentTraceConfig() { return TraceConfigOf(CurrentSpace()); }

// The options act in the fixed order below, whatever order they were typed in. "trace -off -on"
// therefore switches tracing on and then off again, and "trace -reset -p" prints the statistics as
// they were before the reset.
void TraceCommand() {
    std::int32_t on = 0, off = 0, clear = 0, reset = 0, print = 0, verbose = 0;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLOption options[] = {
        {"on", &on, kFlag},       {"off", &off, kFlag}, {"clear", &clear, kFlag}, {"res", &reset, kFlag},
        {"reset", &reset, kFlag}, {"p", &print, kFlag}, {"print", &print, kFlag}, {"pv", &verbose, kFlag},
    };
    const CLArgDescriptor descriptor = {1, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("trace");
    // Without an option the command ends here, before it needs a trace configuration.
    if (!(on || off || clear || reset || print || verbose))
        return;
    TraceConfig &config = CurrentTraceConfig();
    if (print)
        config.Print();
    if (verbose)
        config.PrintVerbose();
    // Comes before switching on, so that "trace -reset -on" starts with an empty store and a reset
    // unit instead of undoing the start.
    if (reset)
        config.Reset();
    if (clear)
        config.Clear();
    if (on)
        config.TraceOn();
    if (off)
        config.TraceOff();
}

// Changes only the settings named on the command line, then sends the whole set to the target.
// With no option at all the present settings are sent again.
void TracebufferCommand() {
    // The "given" variables tell an option left out from one given with the value 0.
    std::int32_t sizeGiven = 0, size = 0, locationGiven = 0, location = 0, from = 0, to = 0, stall = 0,
                 nostall = 0, wrap = 0, nowrap = 0, norecord = 0, oneshot = 0, print = 0, verbose = 0;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLArgSpec sizeValue = {kCLArgInt, &size};
    const CLArgSpec locationValue = {kCLArgInt, &location};
    const CLOption options[] = {
        {"s", &sizeGiven, sizeValue},
        {"size", &sizeGiven, sizeValue},
        {"l", &locationGiven, locationValue},
        {"location", &locationGiven, locationValue},
        {"f", &from, kFlag},
        {"from", &from, kFlag},
        {"t", &to, kFlag},
        {"to", &to, kFlag},
        {"st", &stall, kFlag},
        {"stall", &stall, kFlag},
        {"nost", &nostall, kFlag},
        {"nostall", &nostall, kFlag},
        {"w", &wrap, kFlag},
        {"wrap", &wrap, kFlag},
        {"now", &nowrap, kFlag},
        {"nowrap", &nowrap, kFlag},
        {"nor", &norecord, kFlag},
        {"norecord", &norecord, kFlag},
        {"one", &oneshot, kFlag},
        {"oneshot", &oneshot, kFlag},
        {"p", &print, kFlag},
        {"print", &print, kFlag},
        {"pv", &verbose, kFlag},
    };
    const CLArgDescriptor descriptor = {1, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("tracebuffer");
    TraceConfig &config = CurrentTraceConfig();
    // Printing ends the command: a setting typed beside -p or -pv is not applied, and -p goes
    // before -pv.
    if (print) {
        config.PrintBuffer();
        return;
    }
    if (verbose) {
        config.PrintBufferVerbose();
        return;
    }
    // A size of 2^31 words or more reads back negative: no buffer of the target can have it.
    if (sizeGiven && size < 0)
        DebugError(36, ": trace buffer size out of range (0 to %d words)", INT32_MAX);
    if (sizeGiven)
        config.SetSize(size);
    // The parser delivers a signed number, and the cast brings back the address bits: -2147418112
    // becomes 0x80010000.
    if (locationGiven)
        config.SetLocation(static_cast<std::uint32_t>(location));
    // Either option leads here and only -wrap decides the value, so -wrap wins when both are
    // given; -stall and -nostall below work the same way.
    if (wrap || nowrap)
        config.SetWrap(wrap != 0);
    if (oneshot)
        config.SetOneShot();
    if (stall || nostall)
        config.SetStall(stall != 0);
    // The record mask is replaced as a whole: -from alone switches jump-to words off, and
    // -norecord alone gives 0. Beside -from or -to, -norecord has no effect.
    if (from || to || norecord)
        config.SetRecord((from ? TraceConfig::kRecordFrom : 0) | (to ? TraceConfig::kRecordTo : 0));
    // Comes last because it resets the unit's trace and passes the settings on in a single call.
    config.SetJumpTrace();
}

void TracedumpCommand() {
    const char *file = nullptr;
    std::int32_t source = 0, startGiven = 0, start = 0, countGiven = 0, count = -1;
    const CLArgSpec name[] = {{kCLArgString, &file}};
    // The first form is the dump without a file name, which leaves the name null and makes Dump
    // print to the debugger's output.
    const CLArgForm forms[] = {{0, nullptr}, {1, name}};
    const CLArgSpec startValue = {kCLArgInt, &start};
    const CLArgSpec countValue = {kCLArgInt, &count};
    const CLOption options[] = {
        {"s", &source, kFlag},
        {"source", &source, kFlag},
        {"start", &startGiven, startValue},
        {"c", &countGiven, countValue},
        {"count", &countGiven, countValue},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("tracedump");
    // Needs no "given" test as the count does, because the default of 0 passes.
    if (start < 0)
        DebugError(36, ": can't specify a negative start record");
    // Only a count left out means all words; a negative count given is refused.
    if (countGiven && count < 0)
        DebugError(36, ": can't specify a negative count");
    CurrentTraceConfig().Dump(file, source != 0, start, countGiven ? count : -1);
}

void TraceloadCommand() {
    const char *file = nullptr;
    const CLArgSpec name[] = {{kCLArgString, &file}};
    // The form without a name is accepted by the parser so that a missing file is reported by the
    // command's own message below.
    const CLArgForm forms[] = {{0, nullptr}, {1, name}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("traceload");
    if (!file)
        DebugError(44, ": no file specified.");
    std::string base = file;
    // Load adds ".trc" and ".in" itself, so "run.trc" is cut to "run" and leads to run.trc and
    // run.in. The minimum of 5 characters leaves at least one before the ending; a name with
    // another ending is kept whole.
    if (base.size() >= 5 && base.compare(base.size() - 4, 4, ".trc") == 0)
        base.resize(base.size() - 4);
    CurrentTraceConfig().Load(base.c_str());
}

} // namespace

// Registers the four commands and the factory for a space's trace configuration. The factory has
// to make TraceConfig objects, because TraceConfigOf casts the space's configuration back to that
// type and ends in an error if it is another.
void InstallTrace() {
    SetTraceConfigFactory([](AddressSpace *space) -> std::unique_ptr<SpaceTraceConfig> {
        return std::make_unique<TraceConfig>(space);
    });
    SetCommandHandler("trace", TraceCommand, kTraceHelp);
    SetCommandHandler("tracebuffer", TracebufferCommand, kTracebufferHelp);
    SetCommandHandler("tracedump", TracedumpCommand, kTracedumpHelp);
    SetCommandHandler("traceload", TraceloadCommand, kTraceloadHelp);
}
