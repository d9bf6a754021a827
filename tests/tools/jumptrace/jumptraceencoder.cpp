/*
 * Turns jump records into a compact byte stream and hands it out as little-endian words plus a
 * remainder. Both addresses of a record are coded as differences from one running address, so a
 * target is relative to the source just stored; the third field has a running value of its own.
 * Records must therefore be added in the order they are to be decoded.
 */
#include "tests/tools/jumptrace/jumptraceencoder.h"

using namespace jumptrace;

void EncodeTraceNumber(std::uint32_t value, int extension, bool isSigned, std::vector<std::uint8_t> *out) {
    // Five bytes stand unless a shorter length fits; a nonzero extension skips that search.
    int n = 5;
    if (extension == 0) {
        for (int k = 1; k <= 4; ++k) {
            bool fits;
            if (isSigned) {
                std::int64_t v = static_cast<std::int32_t>(value);
                // One byte holds -64 to 63 signed, so 64 takes two: 0xC0, 0x00.
                std::int64_t half = std::int64_t{1} << (7 * k - 1);
                fits = v >= -half && v < half;
            } else {
                fits = value < (std::uint32_t{1} << (7 * k));
            }
            if (fits) {
                n = k;
                break;
            }
        }
    }
    for (int k = 0; k < n - 1; ++k)
        out->push_back(static_cast<std::uint8_t>(((value >> (7 * k)) & 0x7F) | 0x80));
    if (n == 5)
        out->push_back(static_cast<std::uint8_t>(((value >> 28) & 0x0F) | ((extension & 7) << 4)));
    else
        out->push_back(static_cast<std::uint8_t>((value >> (7 * (n - 1))) & 0x7F));
}

void JumpTraceEncoder::Add(const JumpTraceRecord &record) {
    if (status_ & kStoreFrom) {
        // The subtraction wraps at 32 bits, so going from 0xFFFFFFF0 to 0x10 is a difference of
        // 0x20, one byte.
        EncodeTraceNumber(record.from - address_, 0, true, &bytes_);
        address_ = record.from;
    }
    if (status_ & kStoreTo) {
        EncodeTraceNumber(record.to - address_, 0, true, &bytes_);
        address_ = record.to;
    }
    if (status_ & kThirdField) {
        EncodeTraceNumber(record.third - third_, 0, true, &bytes_);
        third_ = record.third;
    }
    if (status_ & kExtraField) {
        std::uint32_t extra = record.extra;
        if (status_ & kExtraFlag)
            extra = (extra & ~1u) | (record.flag ? 1u : 0u);
        EncodeTraceNumber(extra, record.extension, false, &bytes_);
    }
}

std::vector<std::uint32_t> JumpTraceEncoder::Words() const {
    // One to three trailing bytes are left to PartialWord: 7 bytes give one word here and three
    // bytes there.
    std::vector<std::uint32_t> words(bytes_.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            words[i] |= static_cast<std::uint32_t>(bytes_[4 * i + static_cast<std::size_t>(b)]) << (8 * b);
    return words;
}

std::uint32_t JumpTraceEncoder::PartialWord() const {
    std::uint32_t word = 0;
    std::size_t start = bytes_.size() / 4 * 4;
    for (std::size_t i = start; i < bytes_.size(); ++i)
        word |= static_cast<std::uint32_t>(bytes_[i]) << (8 * (i - start));
    return word;
}
