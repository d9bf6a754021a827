// The loopback addresses the emulated JTAG unit of a test listens on. Each test run picks an
// address of its own for each sequence, but another test run on the machine (the same suite run
// again beside it) picks the same ones: the emulator waits for the other run's unit on its address
// to end. Where the address stays taken all the same (by another program, or past the emulator's
// wait) it says so and ends, and the sequence then runs again on an address apart from it, on the
// next one as long as they are taken (a few tries at most).
#pragma once

#include <string>

namespace unitaddress {

constexpr int kTries = 20;

// Whether the unit emulator could not listen on its address (the output of the run).
inline bool Taken(const std::string &output) { return output.find("unitemu: cannot listen on ") != std::string::npos; }

// Runs attempt(apart) for apart = first, first + 1, ... until its output (output(result)) shows an
// address that was free, kTries times at most; the last result.
template <typename Attempt, typename Output> auto OnFreeAddress(int first, Attempt attempt, Output output) {
    auto result = attempt(first);
    for (int apart = first + 1; apart < kTries && Taken(output(result)); ++apart)
        result = attempt(apart);
    return result;
}

} // namespace unitaddress
