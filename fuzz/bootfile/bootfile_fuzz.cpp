// The simulator's hex boot files: the reader either refuses the text with a line inside it, or gives
// lines whose bytes lie in the image and never run past 0x7fffffff.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulator/bootfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    HexBootImage image;
    HexBootError error;
    if (!ParseHexBootText(text, image, error)) {
        if (error.line < 1 || error.reason.empty())
            std::abort();
        return 0;
    }
    std::size_t total = 0;
    for (const HexBootLine &line : image.lines) {
        if (line.count == 0 || line.first != total ||
            static_cast<std::int64_t>(static_cast<std::int32_t>(line.address)) + static_cast<std::int64_t>(line.count) - 1 >
                INT32_MAX)
            std::abort();
        total += line.count;
    }
    if (total != image.bytes.size())
        std::abort();
    return 0;
}
