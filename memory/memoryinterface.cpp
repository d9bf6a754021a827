/*
 * Builds sized reads and writes on PeekWord, PeekBytes and PokeBytes. The peripheral calls pass
 * device flag 1, the sized calls forward to them, and the batch calls read items in order, handing
 * each value to the sink with its index before the next read.
 */
#include "memory/memoryinterface.h"

#include "support/base/byteorder.h"

MemoryInterface::~MemoryInterface() = default;

std::uint32_t MemoryInterface::PeekTargetWord(std::uint32_t address, int device) {
    return PeekWord(address, device);
}

std::uint32_t MemoryInterface::PeekPeripheral(std::uint32_t address, int size) {
    unsigned char bytes[2] = {0, 0};
    switch (size) {
    case 1:
        PeekBytes(address, 1, bytes, 1);
        // A single byte is sign-extended, so 0x80 comes back as 0xFFFFFF80, while two bytes are
        // zero-extended.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[0])));
    case 2:
        PeekBytes(address, 2, bytes, 1);
        return GetU16LE(bytes);
    default:
        return PeekWord(address, 1);
    }
}

std::uint32_t MemoryInterface::PeekSizedWord(std::uint32_t address, int size) {
    return PeekPeripheral(address, size);
}

std::size_t MemoryInterface::PeekPeripherals(std::span<const SizedRead> reads, const SizedValueSink &take) {
    for (std::size_t i = 0; i < reads.size(); ++i)
        take(i, PeekPeripheral(reads[i].address, reads[i].size));
    return reads.size();
}

std::size_t MemoryInterface::PeekSizedWords(std::span<const SizedRead> reads, const SizedValueSink &take) {
    for (std::size_t i = 0; i < reads.size(); ++i)
        take(i, PeekSizedWord(reads[i].address, reads[i].size));
    return reads.size();
}

void MemoryInterface::PokePeripheral(std::uint32_t address, int size, std::uint32_t value) {
    unsigned char bytes[4];
    PutU32LE(bytes, value);
    // The bytes are stored low first, so a short write takes the low end of value; sizes other
    // than 1 and 2 write four bytes.
    std::uint32_t length = size == 1 ? 1 : size == 2 ? 2 : 4;
    PokeBytes(address, length, bytes, 1);
}

void MemoryInterface::PokeSized(std::uint32_t address, int size, std::uint32_t value) {
    PokePeripheral(address, size, value);
}
