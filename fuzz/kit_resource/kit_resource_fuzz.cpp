// The kit's resource file reader on any text: it either gives a dictionary, which the writer turns
// into text that reads back the same, or raises the format exception.
#include "platform/kit/exceptions.h"
#include "platform/kit/resource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        kit::ResDict d = kit::ParseResourceText(text, "fuzz.vr");
        std::string written = kit::FormatResourceText(d);
        kit::ResDict back = kit::ParseResourceText(written, "written.vr");
        if (!(back == d) || kit::FormatResourceText(back) != written)
            std::abort();
    } catch (const kit::ResourceFormatError &) {
    }
    return 0;
}
