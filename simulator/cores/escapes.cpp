/*
 * Carries out the operate codes by which a running program controls its simulator, and supplies
 * their names. EscapeInstruction handles the trace levels as a range and the others in a switch,
 * taking arguments from the register stack and leaving results there; its return value tells the
 * core whether the code was consumed. UnknownInstruction wraps it with a warning and passes the
 * same value on, so raising the illegal-instruction trap stays with the caller. A new escape needs
 * a case in both EscapeInstruction and PseudoOpName.
 */
#include "simulator/cores/escapes.h"

#include "simulator/cores/c2c4.h"
#include "simulator/simulator.h"

#include "isa/processor.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const int kC1 = isa::SimulatorProcessorType(isa::CoreModel::C1);
// Serves both as the cap on NUL-terminated text and as the most that is reserved before any byte
// is read.
constexpr std::int32_t kPrintLimit = 256;

// PRINT: B bytes (a negative B: up to the NUL, at most 256) from address A to the trace stream.
void Print(Simulator &sim) {
    // A zero length prints nothing and sets C to 0. With a positive length NUL bytes are printed
    // like any other; with a negative one the NUL ends the text and is not written.
    std::uint32_t address = sim.GetState(kTagAreg);
    std::int32_t length = static_cast<std::int32_t>(sim.GetState(kTagBreg));
    bool toNul = length < 0;
    std::size_t limit = toNul ? kPrintLimit : static_cast<std::size_t>(length);
    // The length comes from the program: the text grows as its bytes are read, so a huge length
    // allocates nothing up front, and a read that fails leaves nothing behind.
    std::string text;
    text.reserve(std::min<std::size_t>(limit, kPrintLimit));
    while (text.size() < limit) {
        char byte = static_cast<char>(sim.PeekByte(address + static_cast<std::uint32_t>(text.size())));
        if (toNul && byte == '\0')
            break;
        text.push_back(byte);
    }
    // C receives what fwrite accepted, so the program can see a short write.
    std::size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), sim.traceStream);
    sim.SetState(kTagCreg, static_cast<std::uint32_t>(written));
    sim.FlushTrace();
}

} // namespace

void SetTraceLevel(Simulator &sim, int level) {
    sim.traceLevel = level;
    // Returning to level 0 leaves traceUsed set: it records that tracing was on at some time, not
    // that it is on now.
    if (level != 0)
        sim.traceUsed = true;
    c2c4::NotifyPeripherals(sim, 15, static_cast<std::uint32_t>(level));
}

const char *PseudoOpName(std::int32_t code) {
    static const char *const kTrace[] = {"TRACEOFF", "TRACEON1", "TRACEON2", "TRACEON3", "TRACEON4",
                                         "TRACEON5", "TRACEON6", "TRACEON7", "TRACEON8", "TRACEON9"};
    switch (code) {
    case kEscStattag: return "STATTAG";
    case kEscPtypeC1: return "PTYPEC1";
    case kEscPtypeC4: return "PTYPEC4";
    case kEscPrint: return "PRINT";
    case kEscLdtimer: return "LDTIMER";
    case kEscStop: return "STOP";
    case kEscExitServer: return "EXIT_SERVER";
    case kEscCycles: return "CYCLES";
    case kEscClockenb: return "CLOCKENB";
    case kEscBreakpoint: return "BREAKPOINT";
    case kEscSignal: return "SIGNAL";
    case kEscInform: return "INFORM";
    default: break;
    }
    // The table is indexed by distance from kEscTraceOff, so its order must follow the codes: 5003
    // - 5000 = 3 gives TRACEON3.
    if (code >= kEscTraceOff && code <= kEscTraceOn9)
        return kTrace[code - kEscTraceOff];
    return "opr";
}

int EscapeInstruction(Simulator &sim, std::int32_t code) {
    // An escape may change what observes the run (trace level, statistics, the core): the fast
    // inner loop ends after this instruction and looks again.
    sim.coreState.fast.direct = false;
    // Both flags are cleared before the code is examined, so a code that proves to be no escape
    // also ends the fast run.
    sim.coreState.fast.counted = false;
    if (code >= kEscTraceOff && code <= kEscTraceOn9) {
        SetTraceLevel(sim, code - kEscTraceOff);
        return 1;
    }
    switch (code) {
    case kEscStattag: // toggles: around a part of the program
        if (sim.stats.StatsActive())
            sim.stats.StatsOff(sim);
        else
            sim.stats.StatsOnWhole(sim);
        return 1;
    case kEscPtypeC1:
        sim.SetProcessorType(kC1);
        return 1;
    case kEscPtypeC4:
        sim.SetProcessorType(isa::SimulatorProcessorType(isa::CoreModel::C4B));
        return 1;
    case kEscPrint:
        Print(sim);
        return 1;
    case kEscLdtimer: {
        // Pushes a value on the three-register stack: A and B are read before any register is
        // overwritten, and the old C is lost. The C1 gets 0.
        std::uint32_t a = sim.GetState(kTagAreg), b = sim.GetState(kTagBreg);
        sim.SetState(kTagCreg, b);
        sim.SetState(kTagBreg, a);
        sim.SetState(kTagAreg, sim.ProcessorType == kC1 ? 0 : sim.GetState(56));
        return 1;
    }
    case kEscStop:
        sim.HaltByRsimStop(false);
        return 1;
    case kEscExitServer:
        sim.CleanUpAndExitStatus(0);
    case kEscCycles: {
        std::int32_t d = static_cast<std::int32_t>(sim.GetState(kTagAreg));
        // A is the divisor for the cycle total. Below 1 it also stops the statistics and becomes
        // 1, which avoids dividing by zero and returns the whole total; otherwise they are started
        // if needed. With 1003 cycles, A = 5 returns 200.
        if (d < 1) {
            d = 1;
            sim.stats.StatsOff(sim);
        } else if (!sim.stats.StatsActive()) {
            sim.stats.StatsOn(sim, false);
        }
        const auto totalCycles = static_cast<std::int64_t>(sim.stats.TotalCycles());
        sim.SetState(kTagAreg, static_cast<std::uint32_t>(totalCycles / d));
        return 1;
    }
    case kEscClockenb:
        // On a C1 this does nothing, yet still returns 1, so the program does not trap.
        if (sim.ProcessorType != kC1)
            c2c4::ClockEnable(sim);
        return 1;
    case kEscBreakpoint:
        // Without a debugger the instruction is consumed with no effect.
        if (sim.startedByDebugger)
            sim.SetRunState(kRunBreakpoint);
        return 1;
    case kEscSignal:
        c2c4::NotifyPeripherals(sim, 14, sim.GetState(kTagAreg));
        return 1;
    case kEscInform:
        // The debugger takes precedence over the host's hook; with neither, the request is dropped
        // but still counts as handled.
        if (sim.startedByDebugger)
            sim.SetRunState(kRunInform);
        else if (sim.coreState.hooks.InformRequest)
            sim.coreState.hooks.InformRequest(sim, sim.GetState(kTagAreg));
        return 1;
    default:
        return 0;
    }
}

int UnknownInstruction(Simulator &sim, std::int32_t code) {
    int known = EscapeInstruction(sim, code);
    if (!known && !sim.quiet)
        sim.SimWarning("Unknown %s instruction opr 0x%x, instructions executed = %ld\n",
                       sim.ProcessorType == kC1 ? "C1" : "C4", static_cast<unsigned>(code),
                       static_cast<long>(sim.instructionCount));
    return known;
}
