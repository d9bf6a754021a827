// The compiler message parser on every line of the input.
#include "platform/kit/name.h"
#include "projectmanager/model/values.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Cuts the input at newlines and hands each piece, without its newline, to GetParseDataDll with
// fresh result variables. The results are ignored.
extern "C" int GetParseDataDll(const std::string &, int *, pwb::Value *, pwb::Value *, pwb::Value *,
                               pwb::Value *, kit::Name);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    // With <=, an empty last line counts too: "a\n" gives "a" at 0 and "" at 2, then pos 3 ends
    // the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        int type = 0;
        pwb::Value description, file, number, code;
        GetParseDataDll(text.substr(pos, end - pos), &type, &description, &file, &number, &code,
                        kit::Name("C_COMPILER"));
        pos = end + 1;
    }
    return 0;
}
