// The memory-mapped interrupt controller and the event file that raises interrupts at given
// instruction counts.
#include "simulator/simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {
int HighestBit(std::uint32_t value) {
    for (int bit = 31; bit >= 0; --bit)
        if (value & (1u << bit))
            return bit;
    return -1;
}

std::uint32_t Bit(int level) { return level >= 0 && level < 32 ? 1u << level : 0u; }

// Splits a line into at most `max` blank-separated tokens.
std::vector<std::string> Tokens(const char *line, std::size_t max) {
    std::vector<std::string> tokens;
    const char *p = line;
    while (tokens.size() < max) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            break;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        tokens.emplace_back(start, p);
    }
    return tokens;
}
} // namespace

int Simulator::CurrentInterruptLevel() {
    InterruptController &ic = controller;
    if (ic.absent)
        ic.executingValue = ReadDeviceWord(ic.executingReg);
    return HighestBit(ic.executingValue);
}

int Simulator::NextInterruptLevel() {
    InterruptController &ic = controller;
    if (ic.absent)
        return ic.raisedLevel;
    int current = CurrentInterruptLevel();
    if (ic.pendingValue == 0)
        return -1;
    if (!(ic.maskValue & Bit(ic.maskBit - 1)))
        return -1;
    if (current >= 0 && static_cast<std::int32_t>(Bit(current)) >= static_cast<std::int32_t>(ic.pendingValue))
        return -1;
    if (ic.levels < 0) {
        SimFatal("Trying to run interrupts priority %d, MAX interrupt level is %d\n", -1, ic.levels);
        return -1;
    }
    int level = -1;
    for (int l = std::min(ic.levels, 32) - 1; l >= 0; --l) {
        if (ic.pendingValue & ic.maskValue & Bit(l)) {
            level = l;
            break;
        }
    }
    if (level < 0)
        return -1;
    return current < level ? level : -1;
}

void Simulator::RunInterruptLevel(int level) {
    InterruptController &ic = controller;
    if (traceLevel >= 4)
        std::fprintf(traceStream, "icont - run interrupt level %d, previous interrupt level was %d\n", level,
                     CurrentInterruptLevel());
    if (!ic.absent) {
        WriteDeviceWord(ic.clearPendingReg, Bit(level));
        WriteDeviceWord(ic.setExecutingReg, Bit(level));
    }
    if (peripheralLibraryLoaded)
        peripherals.NotifyPeripherals(4, static_cast<std::uint32_t>(level) | 1u << 8);
    if (ic.absent) {
        ic.raisedLevel = -1;
        ic.executingValue = ReadDeviceWord(ic.executingReg);
    }
    // After a traced event of the event file: the line of the current instruction, counted as one
    // more.
    if (ic.nextEvent > 0 && ic.nextEvent <= ic.events.size() && ic.events[ic.nextEvent - 1].trace < 0 &&
        TraceInstruction())
        CountInstruction();
}

void Simulator::ReturnFromInterruptLevel(int handlerFlag) {
    InterruptController &ic = controller;
    int level = CurrentInterruptLevel();
    if (traceLevel >= 4)
        std::fprintf(traceStream, "icont - return from interrupt level %d to previous level %d\n", level,
                     HighestBit(ic.executingValue & ~Bit(level)));
    if (!ic.absent)
        WriteDeviceWord(ic.clearExecutingReg, Bit(level));
    if (peripheralLibraryLoaded)
        peripherals.NotifyPeripherals(5, static_cast<std::uint32_t>(level) | static_cast<std::uint32_t>(handlerFlag) << 8);
    if (ic.absent)
        ic.executingValue = ReadDeviceWord(ic.executingReg);
}

void Simulator::raiseInterrupt(int level) {
    InterruptController &ic = controller;
    if (ic.absent) {
        ic.raisedLevel = level;
    } else if (level >= 0 && level <= ic.levels - 1) {
        WriteDeviceWord(ic.setPendingReg, Bit(level));
    } else {
        SimFatal("Please use the function raiseInterrupt with an interrupt level in the range\n0 <= interrupt level "
                 "<= %d\n",
                 ic.levels - 1);
    }
    ic.levelCheck = true;
}

void Simulator::ReadEventFile(std::FILE *stream, const char *name) {
    static const char *const kDeviceEvents[] = {"DoneOut", "DoneIn", "StatusReady", "ReadyRequest", "AckReset",
                                                "StatusNotReady"};
    InterruptController &ic = controller;
    bool recognised = false;
    int lineNumber = 0;
    // A count is a whole number of instructions; anything else would never be reached and would
    // hold back every event after it.
    auto count = [&](const std::string &word) -> std::optional<double> {
        char *end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(value) || value < 0 || value != std::floor(value) ||
            value > 9007199254740992.0) {
            SimFatal("event file %s line %d: '%s' is not a valid instruction count\n", name, lineNumber,
                     word.c_str());
            return std::nullopt;
        }
        return value;
    };
    char line[80]; // the first 79 characters of a line count; the rest of a longer line is skipped
    while (std::fgets(line, sizeof line, stream)) {
        ++lineNumber;
        if (!std::strchr(line, '\n')) {
            int c;
            while ((c = std::fgetc(stream)) != EOF && c != '\n') {
            }
        }
        std::vector<std::string> f = Tokens(line, 5);
        if (f.empty())
            continue;
        const std::string &keyword = f[0];
        if ((keyword == "tick" || keyword == "lotick") && f.size() >= 2) {
            std::optional<double> at = count(f[1]);
            if (!at)
                continue;
            (keyword == "tick" ? ic.ticks : ic.lowTicks).push_back(*at);
            ic.ticksRead = true;
            recognised = true;
            continue;
        }
        if (keyword != "interrupt" || f.size() < 5)
            continue;
        std::optional<double> at = count(f[1]);
        if (!at)
            continue;
        const double count = *at;
        auto trace = static_cast<std::int32_t>(std::strtol(f[2].c_str(), nullptr, 10));
        const std::string &type = f[3];
        std::uint32_t value = ParseSettingNumber(f[4].c_str());
        if (type == "RPC" || type == "Null") {
            ic.events.push_back({static_cast<std::int32_t>(value), trace, count, type == "RPC" ? 0 : 1});
            recognised = true;
            continue;
        }
        for (std::uint32_t e = 0; e < 6; ++e) {
            if (type == kDeviceEvents[e]) {
                ic.deviceEvents.push_back({value, trace, count, e});
                ic.deviceEventsRead = true;
                recognised = true;
            }
        }
    }
    // Interrupts are raised in count order, whatever the file's order (lines of one count keep
    // theirs); the clocks take the ticks in count order through a cursor.
    std::stable_sort(ic.events.begin(), ic.events.end(),
                     [](const InterruptEvent &a, const InterruptEvent &b) { return a.count < b.count; });
    std::sort(ic.ticks.begin(), ic.ticks.end());
    std::sort(ic.lowTicks.begin(), ic.lowTicks.end());
    ic.tickCursor = ic.lowTickCursor = 0;
    // A read that failed (a file past the readers' bound, an interrupted read) is said as such: it
    // is no file without event data.
    if (std::ferror(stream)) {
        UserFileFailed("Couldn't read event file %s: %s\n", name, errno);
        return;
    }
    if (!recognised)
        SimFatal("Could not find any event file data in\nthe event file: %s. An example is given below: "
                 "\n\ninterrupt 37 0 RPC 0\ninterrupt 43 0 RPC 2\n\nSee the qp44simusers guide for more details.\n",
                 name);
}

void Simulator::ProcessEvents() {
    InterruptController &ic = controller;
    while (ic.nextEvent < ic.events.size() && ic.events[ic.nextEvent].count == instructionCount) {
        InterruptEvent &e = ic.events[ic.nextEvent++];
        if (e.kind == 0) {
            if (e.target < -1 || e.target > ic.levels) {
                // A handler address: the level whose handler word holds it.
                std::uint32_t address = static_cast<std::uint32_t>(e.target);
                std::int32_t level = -1;
                for (std::int32_t i = 0; i <= ic.levels; ++i) {
                    if (ReadDeviceWord(memoryConfig.controllerBase + 4 * static_cast<std::uint32_t>(i)) == address) {
                        level = i;
                        break;
                    }
                }
                if (level < 0 || level == ic.levels) {
                    SimFatal("ERROR in event file - %08x is not an interrupt handler!\n\n",
                             static_cast<unsigned>(address));
                    continue;
                }
                e.target = level;
            }
            if (e.target >= 0 && e.target < 32)
                WriteDeviceWord(ic.setPendingReg, Bit(e.target));
        } else if (e.trace < 0 && TraceInstruction()) {
            // A traced "Null" event: the line of the current instruction, counted as one more.
            CountInstruction();
        }
    }
}
