// The interface through which target memory is read and written. `device` = 1 asks for a direct
// access that bypasses caches. Target addresses and words are 32-bit; bytes are little-endian.
#pragma once

#include <cstdint>

class MemoryInterface {
  public:
    virtual ~MemoryInterface();

    virtual void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) = 0;
    virtual void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                           int device) = 0;
    virtual std::uint32_t PeekWord(std::uint32_t address, int device) = 0;
    // The word the `peek` command shows: PeekWord unless a space knows better.
    virtual std::uint32_t PeekTargetWord(std::uint32_t address, int device);
    virtual void PokeWord(std::uint32_t address, std::uint32_t value, int device) = 0;
    virtual void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) = 0;
    // Size 1: a byte, sign-extended; size 2: a half-word, zero-extended; else PeekWord(address, 1).
    virtual std::uint32_t PeekPeripheral(std::uint32_t address, int size);
    virtual std::uint32_t PeekSizedWord(std::uint32_t address, int size);
    // Writes the low byte (size 1), the low half-word (size 2) or the whole word, with device 1.
    virtual void PokePeripheral(std::uint32_t address, int size, std::uint32_t value);
    virtual void PokeSized(std::uint32_t address, int size, std::uint32_t value);
};
