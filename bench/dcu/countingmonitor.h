// The monitor of the debug-unit manager benchmarks: the managers' test monitor, counting immediate
// and queued word operations and memory reads instead of logging them.
#pragma once

#include "debugger/target/dcu/tests/testmonitor.h"

class CountingMonitor : public TestMonitor {
  public:
    int PeekBytes(std::uint32_t address, void *buffer, int length, int flag) override {
        largestPeek = std::max(largestPeek, length);
        return TestMonitor::PeekBytes(address, buffer, length, flag);
    }
    int SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int,
                     std::uint32_t *result) override {
        std::uint32_t word = (unit.ReadWord(w0) & ~w1) | w2;
        unit.WriteWord(w0, word);
        if (result) {
            ++immediate;
            *result = word;
        } else {
            ++queued;
        }
        return 1;
    }

    long immediate = 0, queued = 0;
    int largestPeek = 0;
};
