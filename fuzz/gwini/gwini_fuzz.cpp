// The Gw ini file ("<program>.ini" in the user's settings directory): the text as it comes from the
// file, looked up for the trace switch and for a section and key taken from the input itself.
#include "debugger/gui/gw/gw.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    GwIniValue(text, "user", "Trace", "False");
    // A section and a key named by the text's first line, "section key".
    std::string first = text.substr(0, text.find('\n'));
    std::size_t blank = first.find(' ');
    std::string section = first.substr(0, blank);
    std::string key = blank == std::string::npos ? std::string() : first.substr(blank + 1);
    GwIniValue(text, section, key, "");
    return 0;
}
