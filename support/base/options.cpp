/*
 * Parses command-line words, option strings and nested option files against a caller's table of
 * rows, and prints help from the same table. The parsing entries lead to ParseWords, which passes
 * a word to ParseOption, ParseOptionFile or the plain-word row; a file's lines come back through
 * ParseString, one level deeper. Handlers act on what is found, and a result of 2 from a word's
 * step ends the parse through all levels. A table must end with an OptionEnd row, where the loops
 * stop. Names of opened option files stay listed for InputFiles::Find.
 */
#include "support/base/options.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace {

// Option files may name further option files; deeper nesting than this is treated as a file that
// cannot be read, so a file that names itself (or a ring of them) ends instead of recursing.

// One parse: its style, its table, and how many option files are open around it.
struct Parse {
    int style;
    const OptionEntry *table;
    int depth;
};

bool IsOptionSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

unsigned char Fold(char c, int style) {
    auto u = static_cast<unsigned char>(c);
    if (style != kOptionCaseSensitive && u >= 'A' && u <= 'Z')
        return static_cast<unsigned char>(u - 'A' + 'a');
    return u;
}

const char *Text(const char *text) { return text ? text : ""; }

// Calls a row's handler with copies of the texts. 2 when there is no row or no handler; the
// out-of-memory handler's result when a copy cannot be made.
int CallHandler(const OptionEntry *table, const OptionEntry *row, std::optional<std::string_view> name,
                std::optional<std::string_view> value, OptionData data) {
    // A missing handler counts as failure, so a table with no OptionUnknown row rejects unknown
    // words.
    if (!row || !row->handler)
        return 2;
    OptionText first, second;
    // A text that was not given stays an empty optional, so a handler can tell no value from a
    // value of no characters.
    if (name && !(first = copyoptionstring(*name)))
        return optionfailure(table);
    if (value && !(second = copyoptionstring(*value)))
        return optionfailure(table);
    return row->handler(std::move(first), std::move(second), data);
}

int ParseWords(const Parse &parse, std::span<const std::string_view> words, bool first);
int ParseString(const Parse &parse, std::string_view text, int *count);

// One option word at words[next]; moves next past the words it uses. Returns the step's result
// (2 is failure).
int ParseOption(const Parse &parse, std::span<const std::string_view> words, std::size_t &next) {
    std::string_view word = words[next++];
    std::string_view body = word.substr(1);
    const OptionEntry *row = nullptr;
    int match = 2;
    // The first matching row wins, and a name also matches as a prefix: with "o" ahead of "out",
    // the word -out stops at "o" with match 1 and never reaches "out". Longer names therefore have
    // to come first in the table.
    for (const OptionEntry *r = parse.table; r && r->kind != OptionEnd; ++r) {
        if ((match = compareoption(r->name, body, parse.style)) != 2) {
            row = r;
            break;
        }
    }
    if (!row)
        return unknownoption(parse.table, word);
    switch (row->kind) {
    case OptionValue:
    case OptionNamedValue: {
        std::string_view name = body, value;
        // After an exact match the next word is the value whatever it looks like, so "-o -x" gives
        // "-x"; with no word left the option goes to unknownoption. Otherwise the rest of the word
        // is the value: -ofile gives the name "o" and the value "file".
        if (match == 0) {
            if (next >= words.size())
                return unknownoption(parse.table, word);
            value = words[next++];
        } else {
            std::size_t length = std::strlen(row->name);
            name = body.substr(0, length);
            value = body.substr(length);
        }
        if (row->kind == OptionValue)
            return CallHandler(parse.table, row, std::nullopt, value, row->data);
        return CallHandler(parse.table, row, name, value, row->data);
    }
    case OptionFlag:
        if (match != 0)
            return unknownoption(parse.table, word);
        return CallHandler(parse.table, row, body, std::nullopt, row->data);
    default:
        return unknownoption(parse.table, word);
    }
}

// A handler that returns something other than 2 lets the parse go on past the file.
int FileError(const Parse &parse, std::string_view name, std::string_view why) {
    return CallHandler(parse.table, findoptionkind(parse.table, OptionFileError), name, why, OptionData{});
}

// An option file: every line that does not start with '#' is an option string. Returns the step's
// result (2 is failure).
int ParseOptionFile(const Parse &parse, std::string_view name) {
    // Depth is 0 for the outermost words, so it counts the option files already open around this
    // one.
    if (parse.depth >= kMaxOptionFileDepth)
        return FileError(parse, name, kOptionFilesTooDeep);
    Parse inner{parse.style, parse.table, parse.depth + 1};
    std::string why;
    // Each line is a parse of its own, so an option at the end of a line cannot take its value
    // from the next one. Lines are acted on as they are read: if the file proves unreadable
    // further on, what handlers did for earlier lines stands.
    switch (readoptionfile(
        name, [&](std::string_view line) { return ParseString(inner, line, nullptr) == 0; }, &why)) {
    case OptionFileResult::Done:
        return 1;
    case OptionFileResult::Stopped:
        return 2;
    case OptionFileResult::Unreadable:
        break;
    }
    return FileError(parse, name, why);
}

// Returns 0 when the words were all taken, 1 when a step failed, and 2 when first is set and there
// are no words.
int ParseWords(const Parse &parse, std::span<const std::string_view> words, bool first) {
    // Strings and option-file lines pass first as false, so a blank line gives no words and still
    // succeeds.
    if (first && words.empty()) {
        if (const OptionEntry *row = findoptionkind(parse.table, OptionNoArguments); row && row->handler)
            row->handler(std::nullopt, std::nullopt, OptionData{});
        return 2;
    }
    // The loop head does not advance: ParseOption moves next by one or two words, the other
    // branches by one.
    for (std::size_t next = 0; next < words.size();) {
        std::string_view word = words[next];
        int result;
        if (word.starts_with('-')) {
            result = ParseOption(parse, words, next);
        } else if (word.size() > 1 && word[0] == '@') {
            // A lone "@" does not get here; like an empty word, it is a plain word.
            ++next;
            result = ParseOptionFile(parse, word.substr(1));
        } else {
            ++next;
            const OptionEntry *row = findoptionkind(parse.table, OptionPlainWord);
            if (row && row->handler)
                result = CallHandler(parse.table, row, word, std::nullopt, row->data);
            else
                result = unknownoption(parse.table, word);
        }
        if (result == 2)
            return 1;
    }
    return 0;
}

int ParseString(const Parse &parse, std::string_view text, int *count) {
    OptionWords split = splitoptionwords(text);
    if (count)
        *count = static_cast<int>(split.words.size());
    // The syntax error is raised before any word is handled. If its handler returns something
    // other than 2, the words ahead of the bad one are still parsed: a b "c goes on with a and b.
    if (split.malformed && CallHandler(parse.table, findoptionkind(parse.table, OptionSyntaxError),
                                       *split.malformed, std::nullopt, OptionData{}) == 2)
        return 2;
    std::vector<std::string_view> views(split.words.begin(), split.words.end());
    return ParseWords(parse, views, false);
}

// Orders rows by name, rows without a name first, in the style's case mode.
bool NameBefore(const char *a, const char *b, int style) {
    // Testing b first makes two nameless rows equal, as the sort requires of its ordering.
    if (!b)
        return false;
    if (!a)
        return true;
    for (;; ++a, ++b) {
        unsigned char x = Fold(*a, style), y = Fold(*b, style);
        if (x != y || x == 0)
            return x < y;
    }
}

std::string Banner(const ProgramDescription &record) {
    return std::string(Text(record.title)) + " Version " + Text(record.version) + " (" +
           Text(record.buildDate) + ") (Linux)";
}

// Rows and notes appear when their helpGroup shares a bit with level. Options follow the order of
// sorted, notes that of the table. The lines are gathered before any is written because the
// description column depends on the widest option.
void AppendUsagePage(std::string &page, const ProgramDescription &record, int level,
                     const std::vector<const OptionEntry *> &sorted, const OptionEntry *table) {
    page += std::string(Text(record.name)) + " : " + Text(record.description) + "\n";
    page += Banner(record) + "\n";
    page += std::string("Copyright (c) ") + Text(record.years) + "\n\n";
    page += std::string("Usage: ") + Text(record.usage) + "\n\n";
    page += (level & 6) ? "Options:\n" : "Options include:\n";

    struct Line {
        std::string_view name, argument, description;
        bool hasArgument;
    };
    std::vector<Line> lines;
    std::size_t width = 4;
    for (const OptionEntry *row : sorted) {
        if (!(row->helpGroup & level) || !row->help)
            continue;
        Line line{Text(row->name), {}, row->help, false};
        // Help such as "file|Write to file" splits into argument and description. The 5 covers the
        // leading "  -", the blank before the argument and one after it: name "o" with argument
        // "file" fills 9 columns and asks for a width of 10.
        if (std::size_t bar = line.description.find('|'); bar != std::string_view::npos) {
            line.argument = line.description.substr(0, bar);
            line.description.remove_prefix(bar + 1);
            line.hasArgument = true;
            width = std::max(width, line.name.size() + line.argument.size() + 5);
        } else {
            width = std::max(width, line.name.size() + 4);
        }
        lines.push_back(line);
    }
    for (const Line &line : lines) {
        // Each option as it is typed: only a minus sign leads one.
        std::string text = "  -";
        text += line.name;
        if (line.hasArgument) {
            text += ' ';
            text += line.argument;
        }
        // The description starts in column width + 1, counted from 1.
        if (text.size() < width)
            text.append(width - text.size(), ' ');
        text += line.description;
        page += text + "\n";
    }

    bool notes = false;
    for (const OptionEntry *row = table; row->kind != OptionEnd; ++row) {
        if (row->kind != OptionHelpNote || !(row->helpGroup & level))
            continue;
        if (!notes)
            page += "\n";
        notes = true;
        page += std::string(Text(row->data.text())) + "\n";
    }
    // Notes bring their own blank line, so one is added here only when there were none.
    if (!notes && (record.environment || (level & 4)))
        page += "\n";
    if (record.environment)
        page += std::string("Default options may be placed in the environment variable ") +
                record.environment + "\n";
    if (level & 4)
        page += "Options beginning with Z are unsupported and reserved for internal use.\n";
}

} // namespace

// Returns 0 when word equals the name, 1 when it continues past the name, and 2 when they differ
// or word is shorter, so abbreviations do not match. A null name matches nothing, which keeps
// nameless rows out of the option lookup.
int compareoption(const char *name, std::string_view word, int style) {
    if (!name)
        return 2;
    std::size_t i = 0;
    for (; name[i]; ++i) {
        if (i >= word.size() || Fold(name[i], style) != Fold(word[i], style))
            return 2;
    }
    return i == word.size() ? 0 : 1;
}

OptionWords splitoptionwords(std::string_view text) {
    OptionWords split;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && IsOptionSpace(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::size_t start = i;
        // A quote is special only at the start of a word: a"b stays as it is. Inside a quoted word
        // two quotes stand for one, so "say ""hi""" gives say "hi".
        if (text[i] != '"') {
            while (i < text.size() && !IsOptionSpace(text[i]))
                ++i;
            split.words.emplace_back(text.substr(start, i - start));
            continue;
        }
        std::string word;
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            if (text[i] != '"') {
                word += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                word += '"';
                ++i;
            } else {
                closed = true;
                ++i;
                break;
            }
        }
        // A closing quote must be followed by white space or the end, so "a"b is malformed just
        // like an unclosed quote. Everything from the opening quote on is kept as the malformed
        // text, and splitting ends there.
        if (!closed || (i < text.size() && !IsOptionSpace(text[i]))) {
            split.malformed = std::string(text.substr(start));
            break;
        }
        split.words.push_back(std::move(word));
    }
    return split;
}

// Drops at most one trailing newline. Lack of memory comes back as an empty optional rather than
// an exception, so CallHandler can turn to the OptionOutOfMemory row.
OptionText copyoptionstring(std::string_view text) {
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    try {
        return std::string(text);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

const OptionEntry *findoptionkind(const OptionEntry *table, OptionKind kind) {
    for (const OptionEntry *row = table; row; ++row) {
        // The kind is compared before the end test so that OptionEnd itself can be found, as
        // endoptions needs.
        if (row->kind == kind)
            return row;
        if (row->kind == OptionEnd)
            break;
    }
    return nullptr;
}

int endoptions(const OptionEntry *table) {
    const OptionEntry *row = findoptionkind(table, OptionEnd);
    if (!row || !row->handler)
        return 1;
    return row->handler(std::nullopt, std::nullopt, OptionData{});
}

int optionfailure(const OptionEntry *table) {
    const OptionEntry *row = findoptionkind(table, OptionOutOfMemory);
    if (!row || !row->handler)
        return 2;
    return row->handler(std::nullopt, std::nullopt, OptionData{});
}

int unknownoption(const OptionEntry *table, std::string_view word) {
    return CallHandler(table, findoptionkind(table, OptionUnknown), word, std::nullopt, OptionData{});
}

int parseargv(int style, int count, const char *const *words, const OptionEntry *table, bool first) {
    std::vector<std::string_view> views;
    // A null entry becomes an empty word; a null array counts as no words.
    for (int i = 0; words && i < count; ++i)
        views.emplace_back(words[i] ? words[i] : "");
    return ParseWords(Parse{style, table, 0}, views, first);
}

int parseoptions(int style, int count, const char *const *words, const OptionEntry *table) {
    // A failed or empty parse returns here, so the OptionEnd handler runs only once the words were
    // all taken.
    if (int result = parseargv(style, count, words, table, true))
        return result;
    // The end handler must return 1 for success, unlike a word's handler, where anything but 2
    // goes on.
    return endoptions(table) == 1 ? 0 : 1;
}

int parseoptionstring(int style, std::string_view text, const OptionEntry *table, int *count) {
    return ParseString(Parse{style, table, 0}, text, count);
}

int parseoptionline(int style, std::string_view text, const OptionEntry *table) {
    return parseoptionstring(style, text, table, nullptr);
}

void printoptionhelp(int style, int level, const OptionEntry *table) {
    if (!table)
        return;
    std::vector<const OptionEntry *> sorted;
    for (const OptionEntry *row = table; row->kind != OptionEnd; ++row)
        sorted.push_back(row);
    // Stable, so rows with equal names, nameless ones included, keep their table order.
    std::stable_sort(sorted.begin(), sorted.end(), [style](const OptionEntry *a, const OptionEntry *b) {
        return NameBefore(a->name, b->name, style);
    });
    std::string page;
    for (const OptionEntry *row = table; row->kind != OptionEnd; ++row) {
        if (row->kind == OptionDescription && row->data.description())
            AppendUsagePage(page, *row->data.description(), level, sorted, table);
    }
    std::fwrite(page.data(), 1, page.size(), stdout);
}

void printoptionbanner(const ProgramDescription &record, std::string *buffer) {
    if (buffer) {
        *buffer = Banner(record);
        return;
    }
    std::string line = Banner(record) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

namespace {
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
} // namespace

namespace {
std::vector<std::string> &OptionFilesOpened() {
    static std::vector<std::string> files;
    return files;
}
} // namespace

const std::vector<std::string> &OptionFilesRead() { return OptionFilesOpened(); }

OptionFileResult readoptionfile(std::string_view name, const std::function<bool(std::string_view)> &line,
                                std::string *why) {
    std::string reason;
    std::unique_ptr<std::FILE, FileCloser> file(OpenUserFile(std::string(name), reason));
    if (!file) {
        if (why)
            *why = reason;
        return OptionFileResult::Unreadable;
    }
    // Listed before the first line is handled, so an output that a handler opens can already be
    // checked against this file. The name stays listed even if reading fails later.
    OptionFilesOpened().emplace_back(name);
    // Read a character at a time so that a file that is no text (a NUL byte: an object, an image, a
    // device's contents copied) is refused where the NUL stands, not after reading all of it as one
    // line.
    std::string text;
    // Returns whether to go on. A comment needs its # in the first column; after leading blanks
    // the line is parsed as options.
    auto hand = [&] {
        std::string_view view = text;
        if (view.ends_with('\r')) // files written with CRLF line ends read the same
            view.remove_suffix(1);
        return view.starts_with('#') || line(view);
    };
    std::size_t offset = 0;
    for (int c; (c = std::getc(file.get())) != EOF; ++offset) {
        if (c == '\0') {
            if (why)
                *why = "it is not text (a NUL byte at offset " + std::to_string(offset) + ")";
            return OptionFileResult::Unreadable;
        }
        if (c != '\n') {
            text += static_cast<char>(c);
            continue;
        }
        if (!hand())
            return OptionFileResult::Stopped;
        text.clear();
    }
    // Tested before the last line is handed on, so a line cut short by a read error is not acted
    // on. A last line that merely lacks its newline still counts.
    if (std::ferror(file.get())) {
        if (why)
            *why = UserFileReadFailure(errno);
        return OptionFileResult::Unreadable;
    }
    if (!text.empty() && !hand())
        return OptionFileResult::Stopped;
    return OptionFileResult::Done;
}
