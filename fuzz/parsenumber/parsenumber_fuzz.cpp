// ParseNumber on any text: it must never read past the terminator, and the end it reports must lie
// inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/base/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::int32_t value = 0;
    const char *end = nullptr;
    ParseNumber(text.c_str(), &value, &end);
    if (end && (end < text.c_str() || end > text.c_str() + text.size()))
        std::abort();
    return 0;
}
