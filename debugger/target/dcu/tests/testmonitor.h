// The test monitor of the debug-unit managers' tests: a monitor object that applies every operation
// to the unit engine's memory in-process and logs each word operation as queued or immediate.
#pragma once

#include "targetmodules/interface/tapmonitor.h"
#include "tests/tools/unitemu/unitengine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Stands in for a connected monitor by running word operations, fills and peeks straight on a
// UnitEngine it owns. WordIO and SingleWordIO both go through Apply, which changes the unit's
// memory and appends to the log, while fills and peeks bypass the log and are tallied in counters.
// The remaining overrides return fixed values and leave the unit alone. Tests read the public
// unit, log and counters afterwards; nothing here resets them, so they accumulate over the
// object's life.
class TestMonitor : public TapMonitor {
  public:
    struct Op {
        std::uint32_t address, clear, set;
        // Recorded for tests to inspect; it has no influence on what Apply does to memory.
        int flag;
        bool immediate;
    };

    // The flag is raised here because Connect only returns 1 and does not touch it.
    TestMonitor() : TapMonitor(nullptr) { connected = 1; }

    int GetEventHandles(WaitHandle *, int) override { return 0; }
    int PrepareWait() override { return 0; }
    int HandleEvent(WaitHandle) override { return 1; }
    int Connect(const char *, const char *) override { return 1; }
    int Disconnect() override { return 1; }
    int SetCore(std::uint32_t, std::uint32_t, std::uint32_t) override { return 1; }
    int FlushWordIOStore() override { return 1; }
    int Reset() override { return 1; }
    int GetDeviceId(std::uint32_t *) override { return 1; }
    int GetPrivateID(std::uint32_t *, std::uint32_t *, std::uint32_t *) override { return 0; }
    std::uint32_t JtagCtrk(std::uint32_t, std::uint32_t) override { return 0; }
    int WordIO(int count, WordIOOperation *ops) override {
        // Operations run in array order, so a later one on the same address sees the word an
        // earlier one left.
        for (int i = 0; i < count; ++i)
            ops[i].result = Apply(ops[i].w0, ops[i].w1, ops[i].w2, ops[i].flag, true);
        return 1;
    }
    int MemSet(std::uint32_t, int, std::uint32_t, int) override { return 1; }
    int MemFill(std::uint32_t address, std::uint32_t count, const void *pattern, int length, int) override {
        ++fills;
        fillAddress = address;
        fillCount = count;
        const auto *p = static_cast<const unsigned char *>(pattern);
        // The pattern repeats until count bytes are written: 3 pattern bytes with a count of 5
        // give p0 p1 p2 p0 p1. A nonzero count needs a nonzero length, the divisor here.
        for (std::uint32_t i = 0; i < count; ++i)
            unit.WriteByte(address + i, p[i % static_cast<std::uint32_t>(length)]);
        return 1;
    }
    std::uint32_t MemSearch(std::uint32_t, std::uint32_t, const void *, int, int) override { return 0; }
    int MemCompare(std::uint32_t, std::uint32_t, std::uint32_t, int) override { return 0; }
    int MemCopy(std::uint32_t, std::uint32_t, std::uint32_t, int) override { return 1; }
    int SetHostedMemoryRange(std::uint32_t, std::uint32_t) override { return 1; }
    int ProfileSendTree(const void *, int) override { return 1; }
    int ProfileGetTree(void **, int *) override { return 0; }
    int ProfileStop() override { return 1; }
    int ProfileStart() override { return 1; }
    int PeekBytes(std::uint32_t address, void *buffer, int length, int) override {
        ++peeks;
        maxPeek = std::max(maxPeek, length);
        auto *out = static_cast<unsigned char *>(buffer);
        for (int i = 0; i < length; ++i)
            out[i] = unit.ReadByte(address + static_cast<std::uint32_t>(i));
        return 1;
    }
    int PokeBytes(std::uint32_t, const void *, int, int) override { return 1; }
    int SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag,
                     std::uint32_t *result) override {
        // A null result marks the operation as queued in the log only; memory changes at once
        // either way.
        std::uint32_t word = Apply(w0, w1, w2, flag, result != nullptr);
        if (result)
            *result = word;
        return 1;
    }

    std::uint32_t Apply(std::uint32_t address, std::uint32_t clear, std::uint32_t set, int flag,
                        bool immediate) {
        log.push_back(Op{address, clear, set, flag, immediate});
        // Clearing comes before setting, so a bit in both masks ends up set: 0x0F with clear 0x0C
        // and set 0x30 gives 0x33. Both masks zero leave the word's value as it was, which makes
        // the call a read.
        std::uint32_t word = (unit.ReadWord(address) & ~clear) | set;
        unit.WriteWord(address, word);
        return word;
    }
    // Reads past the log, so a test's own checks do not alter the recorded operations.
    std::uint32_t Word(std::uint32_t address) { return unit.ReadWord(address); }
    int Immediates() const {
        int n = 0;
        for (const Op &op : log)
            n += op.immediate ? 1 : 0;
        return n;
    }

    UnitEngine unit;
    std::vector<Op> log;
    int fills = 0, peeks = 0, maxPeek = 0;
    // These describe the latest fill only, unlike the running total in fills.
    std::uint32_t fillAddress = 0, fillCount = 0;
};
