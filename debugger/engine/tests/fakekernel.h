// A kernel stand-in for memory tests: target memory is a pattern of the address overlaid with what
// was written; every call is counted, and the stopped state is set by the test.
#pragma once

#include <cstdint>
#include <map>

#include "debugger/engine/addressspace.h"

class FakeKernel : public MemoryInterface, public ExecutionInterface {
  public:
    // Mixes the three low bytes of the address: 0x80000123 gives 0x23 ^ 0x01 ^ 0x00 = 0x22. The
    // top byte has no part in it.
    static unsigned char Pattern(std::uint32_t address) {
        return static_cast<unsigned char>(address ^ (address >> 8) ^ (address >> 16));
    }
    // Presence in the map decides, so a written 0 hides the pattern too.
    unsigned char ByteAt(std::uint32_t address) const {
        auto it = written.find(address);
        return it == written.end() ? Pattern(address) : it->second;
    }

    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override {
        ++peekBytesCalls;
        // Counts block reads only; PeekWord does not add to it.
        bytesRead += length;
        lastDevice = device;
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = ByteAt(address + i);
    }
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) override {
        ++pokeCalls;
        for (std::uint32_t i = 0; i < length; ++i)
            written[address + i] = buffer[i];
    }
    // Puts the word together least significant byte first, matching PokeWord. Each byte is looked
    // up on its own, so the address need not be aligned.
    std::uint32_t PeekWord(std::uint32_t address, int device) override {
        ++peekWordCalls;
        lastDevice = device;
        return static_cast<std::uint32_t>(ByteAt(address)) |
               static_cast<std::uint32_t>(ByteAt(address + 1)) << 8 |
               static_cast<std::uint32_t>(ByteAt(address + 2)) << 16 |
               static_cast<std::uint32_t>(ByteAt(address + 3)) << 24;
    }
    void PokeWord(std::uint32_t address, std::uint32_t value, int) override {
        ++pokeCalls;
        for (int i = 0; i < 4; ++i)
            written[address + static_cast<std::uint32_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    }
    // Counts as one poke whatever the length and, unlike the two Poke methods, records the device.
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override {
        ++pokeCalls;
        lastDevice = device;
        for (std::uint32_t i = 0; i < length; ++i)
            written[address + i] = byte;
    }

    // Go, Stop and Step leave the stopped field alone; a test changes the state by assigning it.
    int Go() override { return 1; }
    int Stop() override { return 1; }
    int Step() override { return 1; }
    int IsStopped() override { return stopped; }
    // Same answer as IsStopped, but counted.
    int QueryStopped() override {
        ++queryStoppedCalls;
        return stopped;
    }

    // Calls, not bytes: a block read of any length adds one.
    int KernelReads() const { return peekBytesCalls + peekWordCalls; }

    int stopped = 1;
    int peekBytesCalls = 0;
    int peekWordCalls = 0;
    int pokeCalls = 0;
    int queryStoppedCalls = 0;
    // Stays -1 until a read or a MemSet names a device.
    int lastDevice = -1;
    std::uint64_t bytesRead = 0;
    std::map<std::uint32_t, unsigned char> written;
};
