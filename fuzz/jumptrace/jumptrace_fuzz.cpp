// The jump-trace decoder over a trace buffer as it comes from target memory: the status word and the
// partial word, then the buffer's words (all little-endian), decoded forward as a buffer that did
// not wrap and backward as one that did.
#include "debugger/target/dcu/jumptracedecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::uint32_t Word(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static JumpTraceDecoder decoder;
    static std::vector<std::uint32_t> out(2 * JumpTraceDecoder::kDataWords);
    if (size < 8)
        return 0;
    const std::uint32_t status = Word(data);
    const std::uint32_t partial = Word(data + 4);
    std::size_t words = std::min((size - 8) / 4, JumpTraceDecoder::kDataWords);
    for (bool backward : {false, true}) {
        decoder.Init(static_cast<std::uint32_t>(words));
        for (std::size_t i = 0; i < words; ++i)
            decoder.data[i] = Word(data + 8 + 4 * i);
        decoder.status = status;
        decoder.address = backward ? partial ^ status : 0;
        decoder.third = 0;
        decoder.currentWord = partial;
        // The capacity comes from the input too: every cut-off point is exercised.
        int capacity = static_cast<int>(out.size() >> (status >> 28));
        if (backward) {
            decoder.SetBackward();
            decoder.DecodeBackward(out.data(), capacity);
        } else {
            decoder.DecodeForward(out.data(), capacity);
        }
    }
    return 0;
}
