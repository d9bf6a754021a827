/*
 * Turns the jump-trace byte stream into a list of jump addresses, oldest first. Records consist of
 * variable-length numbers, status says which fields they have, and addresses are stored as
 * differences. Forward decoding adds these to a start address; backward decoding begins at the
 * newest address and subtracts them. Init must reset the cursor first, and currentWord must
 * already hold the unfinished last word.
 */
#include "debugger/target/dcu/jumptracedecoder.h"

#include <algorithm>

using namespace jumptrace;

namespace {
// Five bytes carry 35 bits: 32 of value and 3 of extension.
constexpr int kMaxNumberBytes = 5;
}

void JumpTraceDecoder::Init(std::uint32_t size) {
    wordsLeft = std::min<std::uint32_t>(size, kDataWords);
    readPosition = 0;
    backward = false;
    bytesLeft = 0;
    tailTaken = 0;
    tailCount = 0;
}

void JumpTraceDecoder::ClampWords() {
    if (backward) {
        wordsLeft = std::min<std::uint32_t>(wordsLeft, static_cast<std::uint32_t>(data.size()));
    } else {
        // A read position past the end yields 0 words instead of an unsigned wrap-around.
        std::size_t room = readPosition < data.size() ? data.size() - readPosition : 0;
        wordsLeft = static_cast<std::uint32_t>(std::min<std::size_t>(wordsLeft, room));
    }
}

bool JumpTraceDecoder::NextByte(std::uint8_t *out) {
    if (bytesLeft == 0) {
        if (wordsLeft == 0) {
            if (backward || tailCount == 0)
                return false;
            // The partial word follows the full words and is served once, since tailCount is
            // cleared here.
            currentWord = tailWord;
            bytesLeft = tailTaken = tailCount;
            tailCount = 0;
        } else {
            currentWord = data[readPosition];
            bytesLeft = 4;
            if (backward) {
                if (readPosition > 0)
                    --readPosition;
            } else {
                ++readPosition;
            }
            --wordsLeft;
        }
    }
    // Bytes run from low to high within a word: with bytesLeft 4 the shift is 24 backward and 0
    // forward. A tail of 2 bytes gives forward shifts 0 and 8.
    int shift;
    if (backward) {
        shift = 8 * (bytesLeft - 1);
    } else {
        int taken = tailTaken != 0 ? tailTaken : 4;
        shift = 8 * (taken - bytesLeft);
    }
    byte = static_cast<std::uint8_t>(currentWord >> shift);
    --bytesLeft;
    *out = byte;
    return true;
}

// Takes seven bits per byte, lowest first, while bit 7 announces another byte: 0x85 0x01 gives 5 +
// (1 << 7) = 133.
bool JumpTraceDecoder::ReadNumberForward(std::uint32_t *value, int *extension, bool isSigned) {
    std::uint32_t v = 0;
    std::uint8_t b = 0;
    int n = 0;
    for (;;) {
        if (!NextByte(&b))
            return false;
        // The fifth byte is the last one whatever its bit 7 says: no number is longer.
        if ((b & 0x80) == 0 || n == kMaxNumberBytes - 1)
            break;
        v |= static_cast<std::uint32_t>(b & 0x7F) << (7 * n);
        ++n;
    }
    ++n;
    *extension = n == kMaxNumberBytes ? (b >> 4) & 7 : 0;
    v |= static_cast<std::uint32_t>(b & 0x7F) << (7 * (n - 1));
    // Bit 6 of the last byte is the sign: a lone 0x7E becomes 0xFFFFFFFE, or -2. Five bytes
    // already fill all 32 bits.
    if (isSigned && n < kMaxNumberBytes && (b & 0x40))
        v |= ~0u << (7 * n);
    *value = v;
    return true;
}

// Expects the number's last byte in byte and leaves the preceding number's last byte there for the
// next call. Only that preceding byte marks the start, so a number with nothing before it returns
// false.
bool JumpTraceDecoder::ReadNumberBackward(std::uint32_t *value, int *extension, bool isSigned) {
    std::uint8_t b = byte;
    std::uint32_t v = isSigned && (b & 0x40) ? ~0u : 0;
    int ext = (b >> 4) & 7;
    int n = 0;
    for (;;) {
        v = v << 7 | (b & 0x7F);
        ++n;
        std::uint8_t previous = 0;
        if (!NextByte(&previous))
            return false;
        if ((previous & 0x80) == 0)
            break; // the last byte of the number before stays under the cursor
        b = previous;
    }
    *value = v;
    *extension = n == kMaxNumberBytes ? ext : 0;
    return true;
}

void JumpTraceDecoder::Extra(JumpTraceRecord *record, std::uint32_t value, int extension) const {
    record->extension = extension;
    record->flag = 0;
    if (status & kExtraFlag) {
        record->flag = static_cast<int>(value & 1);
        value &= ~1u;
    }
    record->extra = value;
}

bool JumpTraceDecoder::NextRecordForward(JumpTraceRecord *record) {
    if (!HasFields())
        return false;
    std::uint32_t d = 0;
    int ext = 0;
    if (status & kStoreFrom) {
        if (!ReadField(&d, &ext, true))
            return false;
        // Both fields share one running address: at 0x1000, differences +0x10 and -8 give from
        // 0x1010 and to 0x1008.
        address += d;
        record->from = address;
    }
    if (status & kStoreTo) {
        if (!ReadField(&d, &ext, true))
            return false;
        address += d;
        record->to = address;
    }
    if (status & kThirdField) {
        if (!ReadField(&d, &ext, true))
            return false;
        third += d;
        record->third = third;
    }
    if (status & kExtraField) {
        if (!ReadField(&d, &ext, false))
            return false;
        Extra(record, d, ext);
    }
    return true;
}

// Undoes NextRecordForward: fields come in reverse order, and a value is recorded before its
// difference is subtracted. At 0x1008, -8 gives to 0x1008, then +0x10 gives from 0x1010 and leaves
// 0x1000.
bool JumpTraceDecoder::NextRecordBackward(JumpTraceRecord *record) {
    if (!HasFields())
        return false;
    std::uint32_t d = 0;
    int ext = 0;
    if (status & kExtraField) {
        if (!ReadField(&d, &ext, false))
            return false;
        Extra(record, d, ext);
    }
    if (status & kThirdField) {
        if (!ReadField(&d, &ext, true))
            return false;
        record->third = third;
        third -= d;
    }
    if (status & kStoreTo) {
        if (!ReadField(&d, &ext, true))
            return false;
        record->to = address;
        address -= d;
    }
    if (status & kStoreFrom) {
        if (!ReadField(&d, &ext, true))
            return false;
        record->from = address;
        address -= d;
    }
    return true;
}

int JumpTraceDecoder::DecodeForward(std::uint32_t *out, int capacity) {
    backward = false;
    ClampWords();
    tailCount = PartialCount();
    // Saved now because NextByte overwrites currentWord with the first full word.
    tailWord = currentWord;
    tailTaken = 0;
    int stored = 0;
    JumpTraceRecord record;
    while (stored < capacity && NextRecordForward(&record)) {
        if ((status & kStoreFrom) && stored < capacity)
            out[stored++] = record.from;
        if ((status & kStoreTo) && stored < capacity)
            out[stored++] = record.to;
    }
    return stored;
}

// When out fills up, the newest addresses have been kept, whereas DecodeForward keeps the oldest.
int JumpTraceDecoder::DecodeBackward(std::uint32_t *out, int capacity) {
    backward = true;
    ClampWords();
    readPosition = wordsLeft > 0 ? wordsLeft - 1 : 0;
    // The partial word holds the newest bytes, so it is read before the full words.
    bytesLeft = PartialCount();
    int stored = 0;
    std::uint8_t cursor = 0;
    if (capacity <= 0 || !NextByte(&cursor))
        return 0;
    JumpTraceRecord record;
    while (stored < capacity && NextRecordBackward(&record)) {
        if ((status & kStoreTo) && stored < capacity)
            out[stored++] = record.to;
        if ((status & kStoreFrom) && stored < capacity)
            out[stored++] = record.from;
    }
    // reverse_copy must not overlap its source, hence the temporary copy.
    std::vector<std::uint32_t> reversed(out, out + stored);
    std::reverse_copy(reversed.begin(), reversed.end(), out);
    return stored;
}
