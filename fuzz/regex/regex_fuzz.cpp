// The regular expressions: the input is a pattern and a text, split at the first NUL byte (all of it
// is the pattern when there is none, and the text is then the pattern itself).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/regex/regex.h"

namespace {
void Quiet(const char *, int) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool quiet = (rxseterrorfunction(Quiet), true);
    (void)quiet;
    std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t split = input.find('\0');
    std::string pattern = input.substr(0, split);
    std::string text = split == std::string::npos ? pattern : input.substr(split + 1);
    text = text.substr(0, text.find('\0'));
    int length = 0;
    const char *start = match(pattern.c_str(), text.c_str(), &length);
    if (start && (start < text.c_str() || length < 0 || start + length > text.c_str() + text.size()))
        std::abort();
    return 0;
}
