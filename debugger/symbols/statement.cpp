#include "debugger/symbols/statement.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/engine/output.h"
#include "support/base/numbers.h"

namespace {

const char *SkipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

[[noreturn]] void Invalid(const char *detail) { DebugError(11, "%s", detail); }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

ScopePath ParseStatement(const char *text) {
    const char *p = std::strchr(text, '<');
    if (!p)
        Invalid("expected more");
    p = SkipBlanks(p + 1);
    if (*p == '>')
        return ScopePath();
    const char *name = p;
    // Only a blank or the end of the text closes the name, so in "<hello.c>" the '>' becomes part
    // of it and the error is "expected more".
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    std::string file(name, p);
    std::vector<std::int32_t> lines;
    std::int32_t statement = 0;
    p = SkipBlanks(p);
    for (;;) {
        if (!*p)
            Invalid("expected more");
        if (!IsDigit(*p))
            Invalid("expected linenumber");
        const char *end = p;
        std::int32_t line = 0;
        ParseNumber(p, &line, &end);
        lines.push_back(line);
        p = SkipBlanks(end);
        if (*p != ',')
            break;
        p = SkipBlanks(p + 1);
    }
    // A number not preceded by a comma is the statement; without one it stays 0.
    if (IsDigit(*p)) {
        const char *end = p;
        ParseNumber(p, &statement, &end);
        p = SkipBlanks(end);
    }
    if (!*p)
        Invalid("expected more");
    if (*p != '>')
        Invalid("expected >");
    return ScopePath(file.c_str(), lines.data(), static_cast<std::int32_t>(lines.size()), statement);
}
