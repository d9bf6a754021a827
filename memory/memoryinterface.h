// The interface through which target memory is read and written. `device` = 1 asks for a direct
// access that bypasses caches. Target addresses and words are 32-bit; bytes are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// One sized access of a batch: the address and the size (1 a byte, 2 a half-word, else a word).
struct SizedRead {
    std::uint32_t address;
    int size;
};
// Takes the value of the access at that index of the batch.
using SizedValueSink = std::function<void(std::size_t index, std::uint32_t value)>;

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
    // Batches of the two above: each access read as the single operation reads it, in order, its
    // value handed to `take` as soon as it is known. A target that can read several accesses in one
    // transfer does so. Returns how many values were handed over; fewer than there are accesses when
    // a read failed without raising an error (no value is made up for it: the caller reads that
    // access on its own to get its error). The defaults read one access at a time.
    virtual std::size_t PeekPeripherals(std::span<const SizedRead> reads, const SizedValueSink &take);
    virtual std::size_t PeekSizedWords(std::span<const SizedRead> reads, const SizedValueSink &take);
    // Writes the low byte (size 1), the low half-word (size 2) or the whole word, with device 1.
    virtual void PokePeripheral(std::uint32_t address, int size, std::uint32_t value);
    virtual void PokeSized(std::uint32_t address, int size, std::uint32_t value);
};
