// The demangler on any name: the output is always a terminated text inside its area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/demangle/demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.substr(0, name.find('\0'));
    char output[kDemangleSize];
    std::memset(output, 0x55, sizeof output);
    int status = demangle(name.c_str(), output);
    if ((status != 0 && status != -1) || std::memchr(output, '\0', sizeof output) == nullptr)
        std::abort();
    // The same area as input and output.
    char inPlace[kDemangleSize] = {};
    std::memcpy(inPlace, name.c_str(), std::min(name.size(), kDemangleSize - 1));
    demangle(inPlace, inPlace);
    return 0;
}
