// File names in a project makefile: how the writer puts them into rule lines, macro values and
// command lines so that make takes each as the one name it is (and runs nothing it holds), and how the
// reader takes them back. Names written by earlier versions (plain, or between double quotes when they
// hold a blank) read back as before.
#include "projectmanager/model/makefile.h"

#include "projectmanager/model/project.h"
#include "projectmanager/model/strutil.h"

#include <algorithm>

namespace pwb {

namespace {

// The characters that make reads as a quoted character after a backslash in a rule line.
bool IsBackslashQuoted(char c) { return c == ' ' || c == '#' || c == ':' || c == '|' || c == '%'; }

// A character quoted by a backslash. make halves a run of backslashes that stands before such a
// character, so the run already written is doubled to stay as it was.
void AppendBackslashQuoted(std::string &out, char c) {
    size_t run = 0;
    while (run < out.size() && out[out.size() - 1 - run] == '\\')
        ++run;
    out.append(run + 1, '\\');
    out += c;
}

// A character written as it is where the reader would take a backslash before it as quoting it: the
// backslashes right before it are doubled, so that the reader halves them back.
void AppendUnquoted(std::string &out, char c) {
    if (IsBackslashQuoted(c)) {
        size_t run = 0;
        while (run < out.size() && out[out.size() - 1 - run] == '\\')
            ++run;
        out.append(run, '\\');
    }
    out += c;
}

// A name ends before a blank or the line's end, where make reads one backslash as quoting the blank
// or joining the next line: the backslashes it ends with are doubled, and the reader halves them.
void DoubleTrailingBackslashes(std::string &out, size_t from) {
    size_t run = 0;
    while (run < out.size() - from && out[out.size() - 1 - run] == '\\')
        ++run;
    out.append(run, '\\');
}

// A character that make cannot take quoted by a backslash where it stands comes out of a function
// call that gives it back: make finds the rule's separators before it expands the call.
constexpr const char *kGivenBack = "$(if ,,";

// A reference that make expands to nothing.
constexpr std::string_view kEmptyReference = "$()";

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters a POSIX shell takes as they are in an unquoted word.
bool IsShellPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%' || c == '=' || c == '^';
}

} // namespace

bool projectMakefile::IsWritableName(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\t\0", 4)) == std::string_view::npos;
}

std::string projectMakefile::EscapeRuleName(std::string_view text, size_t keep, bool target) {
    keep = std::min(keep, text.size());
    std::string out(text.substr(0, keep));
    for (size_t i = keep; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '$':
            out += "$$";
            break;
        case ' ':
        case '#':
        case ':':
            AppendBackslashQuoted(out, c);
            break;
        case ';':
            out += std::string(kGivenBack) + "\\;)";
            break;
        case '=':
            out += std::string(kGivenBack) + "=)";
            break;
        case '|': // an order-only separator
            if (target)
                out += std::string(kGivenBack) + "|)";
            else
                AppendBackslashQuoted(out, c);
            break;
        case '%': // makes a target a pattern; a prerequisite of an explicit rule takes it as it is
            if (target)
                AppendBackslashQuoted(out, c);
            else
                AppendUnquoted(out, c);
            break;
        case '"': // at the start the reader would take it for a name between quotes
            if (out.empty())
                out += std::string(kGivenBack) + "\")";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
    DoubleTrailingBackslashes(out, keep);
    return out;
}

std::string projectMakefile::EscapeMacroValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '$')
            out += "$$";
        else if (c == '#' || c == ' ')
            AppendBackslashQuoted(out, c);
        else if (c == '"' && out.empty()) // else the reader would take it for a name between quotes
            out += std::string(kGivenBack) + "\")";
        else
            AppendUnquoted(out, c);
    }
    DoubleTrailingBackslashes(out, 0);
    return out;
}

std::string projectMakefile::EscapeOptionText(std::string_view text, bool macroLine,
                                              const std::vector<std::pair<std::string, std::string>> &projectMacros) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '$') {
            // "$$" and the references to the project's macros and the environment are make's in
            // option text; any other '$' is the shell's, which make hands on only when doubled.
            const char next = i + 1 < n ? text[i + 1] : '\0';
            out += next == '$' || !OptionReferenceLength(text, i, projectMacros) ? "$$" : "$";
            i += next == '$' ? 1 : 0;
        } else if (c == '#' && macroLine) {
            AppendBackslashQuoted(out, c); // else the rest of the line would be make's comment
        } else {
            out += c;
        }
    }
    return out;
}

std::string projectMakefile::UnescapeOptionText(std::string_view text) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t run = 0;
        while (i + run < n && text[i + run] == '\\')
            ++run;
        if (run && i + run < n && text[i + run] == '#') {
            out.append(run / 2, '\\');
            if (run % 2)
                out += '#';
            i += run + (run % 2);
        } else if (run) {
            out.append(run, '\\');
            i += run;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool projectMakefile::NeedsNoQuoting(std::string_view text) {
    // What the shell takes as it is, less what make reads in a rule line (':', '%', '=').
    auto plain = [](char c) { return IsShellPlain(c) && c != ':' && c != '%' && c != '='; };
    return !text.empty() && text[0] != '-' && std::all_of(text.begin(), text.end(), plain);
}

std::string projectMakefile::QuoteRecipeWord(std::string_view text, size_t keep, int format) {
    keep = std::min(keep, text.size());
    std::string rest;
    bool plain = true;
    for (size_t i = keep; i < text.size(); ++i) {
        const char c = text[i];
        rest += c;
        if (c == '$') {
            rest += '$';
            // make runs a recipe line that holds the text of a reference to MAKE even under -n: an
            // empty reference stands between such a name's '$' and the rest.
            if (const std::string_view after = text.substr(i + 1);
                after.starts_with("(MAKE)") || after.starts_with("{MAKE}"))
                rest += kEmptyReference;
        }
        if (!IsShellPlain(c))
            plain = false;
    }
    std::string word = std::string(text.substr(0, keep)) + rest;
    if (format == kFormatPc)
        return QuoteIfBlank(word);
    if (plain && !word.empty())
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return quoted + "'";
}

std::string projectMakefile::ConvertRecipeSeparators(std::string line, int format) const {
    if (format != kFormatSun)
        return ConvertSeparators(line, format);
    return line;
}

std::vector<std::string> projectMakefile::SplitRuleWords(std::string_view text) {
    std::vector<std::string> words;
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        while (i < n && IsDelimiter(text[i]))
            ++i;
        if (i >= n)
            return words;
        const size_t start = i;
        if (text[i] == '"') {
            // A name between double quotes, as earlier versions wrote a name holding a blank.
            size_t close = text.find('"', i + 1);
            i = close == std::string_view::npos ? n : close + 1;
            while (i < n && !IsDelimiter(text[i]))
                ++i;
        } else {
            while (i < n && !IsDelimiter(text[i])) {
                if (text[i] == '\\' && i + 1 < n &&
                    (text[i + 1] == '\\' || IsDelimiter(text[i + 1]) || IsBackslashQuoted(text[i + 1]))) {
                    i += 2;
                } else if (text[i] == '$' && i + 1 < n && (text[i + 1] == '(' || text[i + 1] == '{')) {
                    const char open = text[i + 1], close = open == '(' ? ')' : '}';
                    int depth = 0;
                    for (i += 1; i < n; ++i) {
                        if (text[i] == open)
                            ++depth;
                        else if (text[i] == close && --depth == 0)
                            break;
                    }
                    if (i < n)
                        ++i;
                } else {
                    i += text[i] == '$' && i + 1 < n && !IsDelimiter(text[i + 1]) ? 2 : 1;
                }
            }
        }
        words.emplace_back(text.substr(start, i - start));
    }
}

std::string projectMakefile::UnescapeName(std::string_view raw) {
    std::string out;
    const size_t n = raw.size();
    size_t i = 0;
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            size_t run = 0;
            while (i + run < n && raw[i + run] == '\\')
                ++run;
            if (i + run == n) {
                out.append((run + 1) / 2, '\\'); // a name's last backslashes are doubled
            } else if (IsBackslashQuoted(raw[i + run])) {
                out.append(run / 2, '\\');
                if (run % 2) {
                    out += raw[i + run];
                    ++run;
                }
            } else {
                out.append(run, '\\');
            }
            i += run;
        } else if (c == '$' && i + 1 < n && raw[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (raw.substr(i).starts_with(kGivenBack)) {
            const size_t from = i + std::string_view(kGivenBack).size();
            const size_t close = raw.find(')', from);
            std::string_view inner =
                close == std::string_view::npos ? std::string_view() : raw.substr(from, close - from);
            if (inner.size() == 2 && inner[0] == '\\')
                inner.remove_prefix(1);
            if (inner.size() == 1) {
                out += inner[0];
                i = close + 1;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string projectMakefile::DecodeWord(std::string_view raw) {
    if (!raw.empty() && raw[0] == '"')
        return Unquote(std::string(raw));
    return UnescapeName(raw);
}

std::string projectMakefile::DecodeRuleName(std::string_view raw) const {
    if (!raw.empty() && raw[0] == '"')
        return ExpandMacroPrefix(Unquote(std::string(raw)), userMacros_);
    for (const auto &[name, value] : userMacros_) {
        const std::string reference = "$(" + name + ")";
        if (raw.starts_with(reference))
            return value + UnescapeName(raw.substr(reference.size()));
    }
    return UnescapeName(raw);
}

std::vector<std::string> projectMakefile::SplitRecipeWords(std::string_view line, int format) {
    std::vector<std::string> words;
    const bool tab = !line.empty() && line[0] == '\t';
    const size_t n = line.size();
    size_t i = tab ? 1 : 0;
    for (;;) {
        while (i < n && IsDelimiter(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string word;
        char quote = 0;
        while (i < n && (quote || !IsDelimiter(line[i]))) {
            const char c = line[i];
            if (c == '$' && i + 1 < n && line[i + 1] == '$') { // make's own quoting comes first
                word += '$';
                i += 2;
                continue;
            }
            if (line.substr(i).starts_with(kEmptyReference)) {
                i += kEmptyReference.size();
                continue;
            }
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
            } else if (c == '"' || (c == '\'' && format != kFormatPc)) {
                quote = c;
            } else {
                word += c;
            }
            ++i;
        }
        words.push_back(std::move(word));
    }
    if (tab && !words.empty())
        words[0].insert(0, "\t");
    return words;
}

} // namespace pwb
