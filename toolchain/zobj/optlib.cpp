/*
 * Walks option words against a caller's table of records and calls the handler of the record that
 * fits. Words come from an argument array, a text, an environment variable or an option file, and
 * all of them end up in ParseWords; a file met there goes through ParseFile and ParseText back
 * into ParseWords, one depth further. Handlers answer 2 to stop, which the parse functions turn
 * into a return of 1, while 0 means that all words were taken. The table must end with an OPT_END
 * record, since the searches stop there.
 */
#include "toolchain/zobj/optlib.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Option files that name option files stop here, long before the stack could suffer.

// Option names fold A-Z to lower case.
constexpr int kFoldCase = 0;

const OptionRecord *FindKind(const OptionRecord *table, int kind) {
    for (const OptionRecord *r = table; r != nullptr; ++r) {
        // The kind is compared before the end check so that a search for OPT_END finds the end
        // record itself.
        if (r->kind == kind)
            return r;
        if (r->kind == OPT_END)
            return nullptr;
    }
    return nullptr;
}

// Calls the first handler of the kind with a fresh copy of the text (or none). A missing record
// answers `absent`; a copy that cannot be made answers the out-of-memory handler's result.
int Callback(const OptionRecord *table, int kind, const std::string_view *text, int absent) {
    const OptionRecord *r = FindKind(table, kind);
    if (r == nullptr || !r->handler)
        return absent;
    OptionText copy;
    if (text != nullptr) {
        copy = copyoptionstring(*text);
        if (!copy) {
            // The memory handler is called directly with no text, so reporting the failure needs
            // no second copy.
            const OptionRecord *memory = FindKind(table, OPT_OUT_OF_MEMORY);
            return memory != nullptr && memory->handler ? memory->handler(std::nullopt) : 2;
        }
    }
    return r->handler(std::move(copy));
}

int EndHandler(const OptionRecord *table) {
    const OptionRecord *end = FindKind(table, OPT_END);
    int result = end != nullptr && end->handler ? end->handler(std::nullopt) : 1;
    return result == 2 ? 1 : 0;
}

// Declared ahead because ParseFile and ParseText reach each other through ParseWords.
int ParseText(std::string_view text, const OptionRecord *table, int *count, int depth);

// An option file: every line that does not start with '#' is an option text. Answers 1 to go on,
// 2 to stop.
int ParseFile(std::string_view name, const OptionRecord *table, int depth) {
    OptionFileResult result = OptionFileResult::Unreadable;
    std::string why = kOptionFilesTooDeep;
    // At the limit the file is not opened: result stays Unreadable and why keeps the too-deep
    // reason, so both failures share the report below.
    if (depth < kMaxOptionFileDepth)
        result = readoptionfile(
            name, [&](std::string_view line) { return ParseText(line, table, nullptr, depth + 1) == 0; }, &why);
    switch (result) {
    case OptionFileResult::Done:
        return 1;
    case OptionFileResult::Stopped:
        // ParseWords turns this 2 into 1, which ends the line loop of an enclosing file too, so a
        // stop deep inside unwinds every level.
        return 2;
    case OptionFileResult::Unreadable:
        break;
    }
    // The handler has one text: the name, a newline and the reason.
    const std::string text = std::string(name) + "\n" + why;
    const std::string_view view = text;
    return Callback(table, OPT_FILE_ERROR, &view, 2);
}

// The words; first marks a command line, for which no words at all is a result of its own.
int ParseWords(int count, const char *const *words, const OptionRecord *table, bool first, int depth) {
    if (count <= 0) {
        if (!first)
            return 0;
        // The handler's answer is dropped: the caller gets 2 either way, distinct from the 1 of a
        // stopped parse.
        Callback(table, OPT_NO_WORDS, nullptr, 1);
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        std::string_view word = words[i] != nullptr ? words[i] : "";
        int result = 1;
        bool unknown = false;
        if (word.starts_with('-')) {
            std::string_view body = word.substr(1);
            const OptionRecord *match = nullptr;
            int how = 2;
            // The first record that does not compare as 2 ends the search, even a flag that is
            // then refused for how == 1, so table order matters when several names could fit.
            for (const OptionRecord *r = table; r->kind != OPT_END; ++r) {
                if (r->kind != OPT_FLAG && r->kind != OPT_VALUE)
                    continue;
                how = compareoption(r->name, body, kFoldCase);
                if (how != 2) {
                    match = r;
                    break;
                }
            }
            if (match == nullptr || (match->kind == OPT_FLAG && how == 1)) {
                unknown = true;
            } else if (match->kind == OPT_FLAG) {
                result = match->handler ? match->handler(std::nullopt) : 1;
            } else {
                std::string_view value;
                // With 0 the value is the next word, taken as it is even if it starts with '-' or
                // '@', and i moves past it. Otherwise it is the rest of this word: name "o" and
                // word "-ox" give "x".
                if (how == 0) {
                    if (i + 1 < count && words[i + 1] != nullptr)
                        value = words[++i];
                    else
                        unknown = true;
                } else {
                    value = body.substr(std::string_view(match->name).size());
                }
                if (!unknown && match->handler) {
                    OptionText copy = copyoptionstring(value);
                    result = copy ? match->handler(std::move(copy))
                                  : Callback(table, OPT_OUT_OF_MEMORY, nullptr, 2);
                }
            }
        } else if (word.size() > 1 && word.starts_with('@')) {
            result = ParseFile(word.substr(1), table, depth);
        } else {
            // Looked up separately because Callback answers the same for a missing record and one
            // without a handler; here the first is an unknown word, the second is silently
            // accepted.
            const OptionRecord *plain = FindKind(table, OPT_WORD);
            if (plain == nullptr)
                unknown = true;
            else
                result = Callback(table, OPT_WORD, &word, 1);
        }
        // Without an OPT_UNKNOWN handler the answer is 2, so an unknown word ends the parse.
        if (unknown)
            result = Callback(table, OPT_UNKNOWN, &word, 2);
        if (result == 2)
            return 1;
    }
    return 0;
}

int ParseText(std::string_view text, const OptionRecord *table, int *count, int depth) {
    OptionWords split = splitoptionwords(text);
    // Set before any handler runs, so the caller has the count even when parsing stops. Words from
    // nested option files are not included.
    if (count != nullptr)
        *count = static_cast<int>(split.words.size());
    if (split.malformed) {
        std::string_view bad = *split.malformed;
        // Any answer but 2 carries on with the words that were split.
        if (Callback(table, OPT_SYNTAX_ERROR, &bad, 2) == 2)
            return 1;
    }
    // These pointers borrow from split.words, which must stay unchanged until ParseWords returns.
    std::vector<const char *> words;
    words.reserve(split.words.size());
    for (const std::string &w : split.words)
        words.push_back(w.c_str());
    return ParseWords(static_cast<int>(words.size()), words.data(), table, false, depth);
}

} // namespace

int optparsewords(int count, const char *const *words, const OptionRecord *table) {
    return ParseWords(count, words, table, true, 0);
}

int optparseargs(int count, const char *const *words, const OptionRecord *table) {
    int result = optparsewords(count, words, table);
    // The end handler runs only after a full parse; a stop (1) or an empty command line (2) is
    // passed on without it.
    if (result != 0)
        return result;
    return EndHandler(table);
}

int optparsetext(std::string_view text, const OptionRecord *table, int *count) {
    return ParseText(text, table, count, 0);
}

int optenvoptions(const char *name, const OptionRecord *table) {
    const char *value = name != nullptr ? std::getenv(name) : nullptr;
    if (value == nullptr) {
        std::string_view variable = name != nullptr ? name : "";
        return Callback(table, OPT_NOT_SET, &variable, 2) == 2 ? 1 : 0;
    }
    int count = 0;
    if (optparsetext(value, table, &count) != 0)
        return 1;
    // A variable that is set but holds no words succeeds without calling the end handler.
    return count > 0 ? EndHandler(table) : 0;
}

OptionFileFailure splitoptionfilefailure(const std::string &text) {
    // A reason holds no newline, a name may.
    const std::size_t newline = text.rfind('\n');
    if (newline == std::string::npos)
        return {text, {}};
    return {text.substr(0, newline), text.substr(newline + 1)};
}
