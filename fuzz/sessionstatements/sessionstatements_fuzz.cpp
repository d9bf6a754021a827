// A session file's text split into the statements a restore runs one by one. The file is the user's
// and may hold anything: the split must end, lose no statement's text to a comment or an open quote
// of another line, and hand on no comment and no empty statement.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/windowoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<SessionStatement> statements = SplitSessionStatementsAt(text);
    std::size_t total = 0;
    int line = 0;
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    for (const SessionStatement &statement : statements) {
        if (statement.text.find_first_not_of(" \t\n") == std::string::npos)
            __builtin_trap(); // an empty statement
        if (statement.text.find("##") != std::string::npos)
            __builtin_trap(); // a comment handed on
        if (statement.line <= line || statement.line > lines)
            __builtin_trap(); // lines out of order or past the text
        if (statement.unclosed && statement.text.find('\n') != std::string::npos)
            __builtin_trap(); // an unclosed statement is its first line alone
        line = statement.line;
        total += statement.text.size();
    }
    if (total > size)
        __builtin_trap(); // text made up
    return 0;
}
