// The jump-trace engine's record encoder, the inverse of JumpTraceDecoder: the emulated unit and the
// decoder's tests and fixtures make their trace streams with it.
#pragma once

#include "debugger/target/dcu/jumptracedecoder.h"

#include <cstdint>
#include <vector>

// One number of 1 to 5 bytes, 7 value bits a byte, least significant group first. A number that
// needs more than four bytes, or carries an extension, takes five; the fifth byte holds value bits
// 28-31 and the extension in its bits 4-6.
void EncodeTraceNumber(std::uint32_t value, int extension, bool isSigned, std::vector<std::uint8_t> *out);

class JumpTraceEncoder {
  public:
    explicit JumpTraceEncoder(std::uint32_t status) : status_(status) {}

    // Appends one record with the fields the status word selects.
    void Add(const JumpTraceRecord &record);

    const std::vector<std::uint8_t> &Bytes() const { return bytes_; }
    // The stream as the engine leaves it: full little-endian words and the partial word with its
    // valid byte count.
    std::vector<std::uint32_t> Words() const;
    std::uint32_t PartialWord() const;
    int PartialCount() const { return static_cast<int>(bytes_.size() % 4); }
    // The status word with the partial count in bits 20-21.
    std::uint32_t Status() const {
        return (status_ & ~(3u << jumptrace::kPartialCountShift)) | static_cast<std::uint32_t>(PartialCount())
                                                                        << jumptrace::kPartialCountShift;
    }
    std::uint32_t LastAddress() const { return address_; }

  private:
    std::uint32_t status_;
    std::uint32_t address_ = 0;
    std::uint32_t third_ = 0;
    std::vector<std::uint8_t> bytes_;
};
