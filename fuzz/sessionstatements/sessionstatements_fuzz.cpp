// A session file's text split into the statements a restore runs one by one. The file is the user's
// and may hold anything: the split must end, lose no statement's text to a comment or an open quote
// of another line, and hand on no comment and no empty statement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/windowoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> statements = SplitSessionStatements(text);
    std::size_t total = 0;
    for (const std::string &statement : statements) {
        if (statement.find_first_not_of(" \t\n") == std::string::npos)
            __builtin_trap(); // an empty statement
        if (statement.find("##") != std::string::npos)
            __builtin_trap(); // a comment handed on
        total += statement.size();
    }
    if (total > size)
        __builtin_trap(); // text made up
    return 0;
}
