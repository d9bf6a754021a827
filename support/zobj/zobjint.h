// The ZOBJ integer at byte level, shared by every reader and writer of ZOBJ files.
//
// A signed 32-bit value in 1 to 6 bytes. The first byte: 0..250 is the value; 251, 252 and 253 are
// followed by 1, 2 and 4 little-endian bytes (the 32-bit pattern as stored); 254 announces an
// 8-byte value that no reader takes; 255 is the complement prefix: the value is the bitwise NOT of
// the integer that follows.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kZobjIntMaxSize = 6;

// What to do with a run of complement prefixes (255 255 ...).
enum class ZobjComplementRun {
    Accept, // the run counts as one prefix: 255 255 5 is ~5
    Reject, // a second prefix is an error
};

enum class ZobjDecodeStatus {
    Ok,
    End,           // no byte at all before the integer
    Incomplete,    // the bytes ended after a prefix byte
    EightByte,     // the first byte was 254
    ComplementRun, // 255 255 under the reject policy
};

// Decodes one integer from `next`, a callable answering the next byte (0..255) or a negative
// number when there is none. The value is stored only on Ok.
template <typename NextByte>
ZobjDecodeStatus ZobjDecodeInt(NextByte &&next, std::int32_t *value, ZobjComplementRun policy) {
    int b = next();
    if (b < 0)
        return ZobjDecodeStatus::End;
    bool complement = false;
    if (b == 255) {
        complement = true;
        do {
            b = next();
            if (b < 0)
                return ZobjDecodeStatus::Incomplete;
            if (b == 255 && policy == ZobjComplementRun::Reject)
                return ZobjDecodeStatus::ComplementRun;
        } while (b == 255);
    }
    if (b == 254)
        return ZobjDecodeStatus::EightByte;
    std::uint32_t number = static_cast<std::uint32_t>(b);
    if (b > 250) {
        int count = b == 251 ? 1 : b == 252 ? 2 : 4;
        number = 0;
        for (int i = 0; i < count; ++i) {
            int c = next();
            if (c < 0)
                return ZobjDecodeStatus::Incomplete;
            number |= static_cast<std::uint32_t>(c & 0xFF) << (8 * i);
        }
    }
    if (complement)
        number = ~number;
    *value = static_cast<std::int32_t>(number);
    return ZobjDecodeStatus::Ok;
}

// Writes the shortest encoding of value into out; answers the number of bytes (1 to 6).
std::size_t ZobjEncodeInt(std::int32_t value, unsigned char out[kZobjIntMaxSize]);

// The number of bytes ZobjEncodeInt writes for value.
std::size_t ZobjIntSize(std::int32_t value);
