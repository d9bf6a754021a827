// Target memory for engine tests: a sparse map of bytes (unwritten bytes read 0) that counts the
// reads made through it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "memory/memoryinterface.h"
#include "support/base/byteorder.h"

class MapMemory : public MemoryInterface {
  public:
    // Looks bytes up with find, so reading an unwritten address does not add an entry to the map.
    // A call of length 0 still counts as a peek.
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) override {
        peeks += 1;
        lastLength = length;
        for (std::uint32_t i = 0; i < length; ++i) {
            auto it = bytes.find(address + i);
            buffer[i] = it == bytes.end() ? 0 : it->second;
        }
    }
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) override {
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[address + i] = buffer[i];
    }
    // Goes through PeekBytes, so one word read raises both counters and sets lastLength to 4. The
    // lowest address holds the least significant byte: 44 33 22 11 reads as 0x11223344.
    std::uint32_t PeekWord(std::uint32_t address, int device) override {
        unsigned char b[4];
        PeekBytes(address, 4, b, device);
        wordReads += 1;
        return GetU32LE(b);
    }
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override {
        unsigned char b[4];
        PutU32LE(b, value);
        PokeBytes(address, 4, b, device);
    }
    // Stores an entry for each address even when the byte is 0, so a cleared range differs from an
    // unwritten one in the map, though both read 0.
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int) override {
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[address + i] = byte;
    }
    // Loads test data at consecutive addresses without changing the read counters.
    void Put(std::uint32_t address, std::vector<unsigned char> data) {
        PokeBytes(address, static_cast<std::uint32_t>(data.size()), data.data(), 0);
    }

    std::map<std::uint32_t, unsigned char> bytes;
    int peeks = 0;                // PeekBytes calls, word reads included
    int wordReads = 0;            // PeekWord calls
    std::uint32_t lastLength = 0; // length of the last PeekBytes
};
