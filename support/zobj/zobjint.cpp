/*
 * Writes the shortest ZOBJ form of a 32-bit integer, and measures it by encoding into a scratch
 * buffer, so size and bytes cannot disagree.
 */
#include "support/zobj/zobjint.h"

namespace {

// The number of significant bytes of a non-negative value: shifts right by 8 until it is zero.
int SignificantBytes(std::int32_t value) {
    int count = 1;
    while ((value >>= 8) != 0)
        ++count;
    return count;
}

} // namespace

std::size_t ZobjEncodeInt(std::int32_t value, unsigned char out[kZobjIntMaxSize]) {
    std::size_t n = 0;
    if (value < 0) {
        out[n++] = 255;
        // Unlike negation, the complement cannot overflow: -251 becomes 250 and takes two bytes,
        // 255 250.
        value = ~value;
    }
    if (value <= 250) {
        out[n++] = static_cast<unsigned char>(value);
        return n;
    }
    int bytes = SignificantBytes(value);
    // There is no three-byte form, so 65536 takes four.
    int count = bytes == 1 ? 1 : bytes == 2 ? 2 : 4;
    out[n++] = static_cast<unsigned char>(count == 1 ? 251 : count == 2 ? 252 : 253);
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < count; ++i)
        out[n++] = static_cast<unsigned char>(bits >> (8 * i));
    return n;
}

std::size_t ZobjIntSize(std::int32_t value) {
    unsigned char scratch[kZobjIntMaxSize];
    return ZobjEncodeInt(value, scratch);
}
