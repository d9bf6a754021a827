/*
 * Feeds options from an environment variable and the command line to the option parser.
 * parseenvoptions parses the text before the bar, then the command line, then the text after the
 * bar, and stops at the first failure; envoptions parses the variable alone. Both finish through
 * the table's end handler when words were seen, and both end the process on std::bad_alloc.
 */
#include "support/base/envoptions.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

namespace {

// These functions end the process when memory runs out, as their callers expect.
[[noreturn]] void OutOfMemory() {
    std::fputs("Out of memeory1\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

// The value split at its first '|' outside double quotes (or at a backslash and a '|').
struct SplitValue {
    std::string leading;
    std::optional<std::string> trailing;
};

// The value -a|-b gives "-a" and "-b", and so does -a\|-b. A bar at the very end gives an empty
// trailing part, which is not the same as none. Inside quotes a backslash still skips one
// character, so \" does not close them.
SplitValue SplitAtBar(std::string_view value) {
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < value.size()) {
            if (!quoted && value[i + 1] == '|')
                return {std::string(value.substr(0, i)), std::string(value.substr(i + 2))};
            ++i; // the next character is taken as it is
        } else if (c == '|' && !quoted) {
            return {std::string(value.substr(0, i)), std::string(value.substr(i + 1))};
        }
    }
    return {std::string(value), std::nullopt};
}

int EndResult(const OptionEntry *table) { return endoptions(table) == 2 ? 1 : 0; }

} // namespace

int parseenvoptions(int style, int count, const char *const *words, const char *variable,
                    const OptionEntry *table) {
    try {
        const char *value = variable ? std::getenv(variable) : nullptr;
        SplitValue split;
        // variableWords counts both parts of the value, while lastWords holds the count of the
        // part parsed last.
        int variableWords = 0, lastWords = 0;
        if (value) {
            split = style == kOptionCaseSensitive ? SplitAtBar(value) : SplitValue{value, std::nullopt};
            if (int result = parseoptionstring(style, split.leading, table, &lastWords))
                return result;
            variableWords = lastWords;
            // The trailing words are counted before they are parsed, because parseargv must
            // already know whether the variable holds any. For |-b the leading part has none, yet
            // the total is 1.
            if (split.trailing)
                variableWords += static_cast<int>(splitoptionwords(*split.trailing).words.size());
        }
        if (int result = parseargv(style, count, words, table, variableWords == 0))
            return result;
        if (split.trailing) {
            if (int result = parseoptionstring(style, *split.trailing, table, &lastWords))
                return result;
        }
        if (count + lastWords == 0)
            return 0;
        return EndResult(table);
    } catch (const std::bad_alloc &) {
        OutOfMemory();
    }
}

int envoptions(int style, const char *variable, const OptionEntry *table) {
    try {
        const char *value = variable ? std::getenv(variable) : nullptr;
        // Only an answer of 2 from the handler becomes a failure here.
        if (!value)
            return envunsethandler(variable, table) == 2 ? 1 : 0;
        int count = 0;
        if (parseoptionstring(style, value, table, &count) != 0)
            return 1;
        return count > 0 ? EndResult(table) : 0;
    } catch (const std::bad_alloc &) {
        OutOfMemory();
    }
}

int envunsethandler(const char *variable, const OptionEntry *table) {
    const OptionEntry *row = findoptionkind(table, OptionEnvironmentNotSet);
    if (!row || !row->handler)
        return 2;
    // A null variable name reaches the handler as empty text.
    OptionText name = copyoptionstring(variable ? variable : "");
    if (!name)
        return optionfailure(table);
    return row->handler(std::move(name), std::nullopt, OptionData{});
}
