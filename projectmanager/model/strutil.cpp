/*
 * Splits, expands, quotes and checks command text for a build tool. Macro text takes one of two
 * routes: environment lookups, which end when a name comes up a second time, or a list of named
 * values, where busy marks catch loops. Shell text can be split into words with nothing expanded,
 * or evaluated in one scan that yields either the final arguments or a refusal. The option checks
 * at the end join both sides: they evaluate the text as typed, then expand the references make
 * would expand and evaluate the result again.
 */
#include "projectmanager/model/strutil.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_set>

#include <glob.h>
#include <pwd.h>

namespace pwb {

// Leading delimiters are skipped, so no empty piece comes out: "a,,b" split at "," gives 0 to 1,
// then 3 to 4. When nothing is left, start and end stay unset and pos_ moves to the end, which
// makes later calls fail too.
bool quotedTokenizer::NextPiece(std::string_view delimiters, size_t &start, size_t &end) {
    size_t n = copy_.size();
    size_t p = pos_;
    while (p < n && delimiters.find(copy_[p]) != std::string_view::npos)
        ++p;
    if (p >= n) {
        pos_ = n;
        return false;
    }
    start = p;
    while (p < n && delimiters.find(copy_[p]) == std::string_view::npos)
        ++p;
    end = p;
    pos_ = p < n ? p + 1 : n; // the delimiter after the token is used up, as strtok overwrites it
    return true;
}

// A piece with an odd number of quotes opens a stretch that is still unclosed, so further pieces
// are joined on until one holds a quote. Split at blanks, say "a b" c gives say, then "a b" with
// its quotes, then c. Without a closing quote the token takes in the last piece of the text.
std::optional<std::string_view> quotedTokenizer::Next(std::string_view delimiters) {
    started_ = true;
    size_t start, end;
    if (!NextPiece(delimiters, start, end))
        return std::nullopt;
    auto quotes = [&](size_t a, size_t b) {
        size_t count = 0;
        for (size_t i = a; i < b; ++i)
            count += copy_[i] == '"';
        return count;
    };
    if (quotes(start, end) % 2 == 1) {
        size_t pieceStart, pieceEnd;
        while (NextPiece(delimiters, pieceStart, pieceEnd)) {
            // A further piece was found, so end is the index of a delimiter inside the text. The
            // write lies behind every token handed out earlier, whose views therefore keep their
            // content.
            copy_[end] = ' '; // the terminator after the text gathered so far
            end = pieceEnd;
            if (quotes(pieceStart, pieceEnd) > 0)
                break;
        }
    }
    return std::string_view(copy_).substr(start, end - start);
}

void MakeLowerCase(std::string &text) {
    // The plain range test keeps the result independent of the locale, which tolower would not.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

namespace {

using NameSet = std::unordered_set<std::string>;

// An unset variable and an empty one look the same to the callers; code that must tell them apart
// asks getenv itself.
std::string EnvValue(const std::string &name) {
    const char *v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

// The result is built in a second string and the inserted text is not searched again, so a value
// that contains its own reference cannot keep this loop running. from must not be empty.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
    std::string out;
    size_t pos = 0, hit;
    while ((hit = text.find(from, pos)) != std::string::npos) {
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    // Each hit moves pos past a non-empty from, so zero means there was no hit and text can stay
    // as it is.
    if (pos == 0)
        return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// The search restarts at the first percent sign after each replacement, so references inside
// values are expanded too. With A set to "x%B%" and B to "y", "%A%" becomes "x%B%" and then "xy".
// With A set to "%A%", the second meeting of A returns the text.
std::string ExpandPercent(std::string text, NameSet &seen) {
    for (;;) {
        size_t open = text.find('%');
        if (open == std::string::npos)
            return text;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            return text;
        std::string name = text.substr(open + 1, close - open - 1);
        if (!seen.insert(name).second)
            return text; // met again: the variable leads back to itself
        // All occurrences go at once, because the name is now in seen and meeting it again would
        // end the expansion.
        ReplaceAll(text, "%" + name + "%", EnvValue(name));
    }
}

} // namespace

std::string ExpandPercentVariables(std::string text) {
    NameSet seen;
    return ExpandPercent(std::move(text), seen);
}

std::string ExpandEnvironmentMacros(std::string text) {
    // Each "$(" reference expanded makes the rest of the text go through the same steps again and
    // then through the percent expansion; the loop does that without recursion.
    NameSet seen, percentSeen;
    bool expanded = false;
    for (;;) {
        size_t open = text.find("$(");
        if (open == std::string::npos)
            return ExpandPercent(std::move(text), percentSeen);
        size_t close = text.find(')', open + 2);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(open + 2, close - open - 2);
        if (!seen.insert(name).second)
            break;
        ReplaceAll(text, "$(" + name + ")", EnvValue(name));
        expanded = true;
    }
    // Reached only through an unclosed or repeated reference. If nothing was expanded before that,
    // the text goes back untouched, its percent references included.
    return expanded ? ExpandPercent(std::move(text), percentSeen) : text;
}

// The order of the rows is kept and the loops over the list start at its front, so for a repeated
// name the first row supplies the value of references already in the text.
MacroExpansionList MakeExpansionList(const MacroList &macros) {
    MacroExpansionList list;
    list.reserve(macros.size());
    for (const auto &[name, value] : macros)
        list.push_back({"$(" + name + ")", value, 0});
    return list;
}

namespace {

// Replaces the listed references in text, expanding each macro's value by recursion before
// inserting it. An entry is busy while its own value is being expanded, so meeting a busy one
// proves a loop: with A as "$(B)" and B as "$(A)", expanding A enters B, which finds A busy.
std::string Substitute(std::string text, MacroExpansionList &list, int &error, int depth) {
    // Busy marks catch loops; this limit bounds the stack for long chains of different macros.
    // Through SubstituteMacros the text itself is depth 1, so a chain may be 999 macros long;
    // ExpandMacros starts with the first value at depth 1 and allows 1000.
    if (depth > kMaxMacroNesting) {
        error = kMacroLoopError;
        return text;
    }
    bool changed;
    // Another pass runs only if the text now begins with a reference, which joined values can
    // form. The changed flag ends the loop when that reference names a macro that is not in the
    // list.
    do {
        changed = false;
        for (macroExpansionEntry &e : list) {
            size_t hit;
            while ((hit = text.find(e.reference)) != std::string::npos) {
                changed = true;
                if (e.busy) {
                    error = kMacroLoopError;
                    return text;
                }
                e.busy = 1;
                // The value is moved out during its expansion, and the busy mark keeps inner calls
                // from using the emptied entry. The expanded value is stored back, so later uses
                // find little left to do.
                e.value = Substitute(std::move(e.value), list, error, depth + 1);
                // Entries on the failing path keep their busy mark, so after an error the same
                // list would report a loop again wherever one of them is referenced. Start the
                // next expansion with a new list.
                if (error)
                    return text;
                e.busy = 0;
                text.replace(hit, e.reference.size(), e.value);
            }
        }
    } while (!error && changed && BeginsWithMacroReference(text));
    return text;
}

} // namespace

// error must be 0 on entry: it is never cleared here, and a value left from before stops the work
// after the first macro is expanded.
std::string SubstituteMacros(std::string text, MacroExpansionList &list, int &error) {
    return Substitute(std::move(text), list, error, 1);
}

// Does the top level of Substitute itself, with a list of its own, so that an error stays inside
// and finished replacements survive. With X as "1" and A as "$(A)", the text "$(X) $(A)" comes
// back as "1 $(A)".
std::string ExpandMacros(std::string text, const MacroList &macros) {
    MacroExpansionList list = MakeExpansionList(macros);
    int error = 0;
    bool changed;
    do {
        changed = false;
        for (macroExpansionEntry &e : list) {
            size_t hit;
            while (!error && (hit = text.find(e.reference)) != std::string::npos) {
                changed = true;
                e.busy = 1;
                e.value = Substitute(std::move(e.value), list, error, 1);
                e.busy = 0;
                // Tested before the replacement, so the reference that failed stays in the text as
                // written.
                if (error)
                    break;
                text.replace(hit, e.reference.size(), e.value);
            }
            if (error)
                break;
        }
    } while (!error && changed && BeginsWithMacroReference(text));
    return text;
}

// Undone by ExpandOptionReferences, which turns each pair back into one sign: "a$b" becomes "a$$b"
// here.
std::string DoubleDollarSigns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '$')
            out += '$';
    }
    return out;
}

std::vector<shellWord> SplitShellWords(std::string_view line, bool comments) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<shellWord> words;
    const size_t n = line.size();
    size_t i = 0;
    for (;;) {
        while (i < n && (blank(line[i]) || line.substr(i, 2) == "\\\n"))
            i += blank(line[i]) ? 1 : 2;
        // Only the start of a word is tested, which leaves the sign in a#b an ordinary character.
        if (i >= n || (comments && line[i] == '#'))
            return words;
        std::string text, value;
        bool open = false;
        while (i < n && !blank(line[i])) {
            const char c = line[i];
            if (c == '\'') {
                size_t close = line.find('\'', i + 1);
                open = close == std::string_view::npos;
                // An unclosed quote takes the rest of the line. That also ends the word, so no
                // later quote can reset open.
                if (open)
                    close = n;
                value.append(line.substr(i + 1, close - i - 1));
                const size_t end = close < n ? close + 1 : n;
                text.append(line.substr(i, end - i));
                i = end;
            } else if (c == '"') {
                text += c;
                for (++i; i < n && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < n && line[i + 1] == '\n') {
                        ++i; // joined lines: both go
                        continue;
                    }
                    // The quoting backslash goes into text only, and the character after it into
                    // both. Before any other character the backslash is ordinary and stays in the
                    // value as well.
                    if (line[i] == '\\' && i + 1 < n &&
                        std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos)
                        text += line[i++];
                    text += line[i];
                    value += line[i];
                }
                if (i < n)
                    text += line[i++];
                else
                    open = true;
            } else if (c == '\\' && i + 1 < n) {
                // A joined line end is left out of both forms, and the word goes on with the next
                // line's first character.
                if (line[i + 1] != '\n') {
                    text.append(line.substr(i, 2));
                    value += line[i + 1];
                }
                i += 2;
            } else if (c == '\\') {
                text += "\\\\"; // the shell's own backslash at the end, quoted so that nothing after it
                value += c;     // (the blank that ends the word in a longer text) is quoted by it
                ++i;
            } else {
                text += c;
                value += c;
                ++i;
            }
        }
        // A quote left open runs to the end of the text, whose last blanks (those that separated
        // the words of a text it was part of) belong to no word.
        if (open)
            while (!text.empty() && blank(text.back()) && !value.empty() && blank(value.back())) {
                text.pop_back();
                value.pop_back();
            }
        words.push_back({std::move(text), std::move(value), open});
    }
}

std::vector<std::string> ShellWordTexts(std::string_view text) {
    std::vector<std::string> texts;
    for (shellWord &w : SplitShellWords(text))
        texts.push_back(std::move(w.text));
    return texts;
}

std::string QuoteShellWord(std::string_view text) {
    auto plain = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("_./-+,:@%=^").find(c) != std::string_view::npos;
    };
    // An empty text fails here but passes the next test, and comes out as two double quotes;
    // unquoted it would be no word at all.
    if (!text.empty() && text[0] != '~' && std::all_of(text.begin(), text.end(), plain))
        return std::string(text);
    // a name with blanks between double quotes, as earlier versions wrote it
    if (std::all_of(text.begin(), text.end(), [&](char c) { return plain(c) || c == ' '; }))
        return "\"" + std::string(text) + "\"";
    std::string quoted = "'";
    // Nothing can be escaped between single quotes, so an apostrophe closes them, stands between
    // double quotes and opens them again: it's becomes 'it'"'"'s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return quoted + "'";
}

namespace {

// The fields of a word being built: each character with whether it is quoted (taken as it is by
// the field splitting and the patterns).
struct shellField {
    std::string chars;
    std::vector<bool> quoted;
    bool present = false; // a quoted empty string makes a field too
    // chars and quoted must grow together, since FinishField reads both with the same index.
    void Add(char c, bool q) {
        chars += c;
        quoted.push_back(q);
        present = true;
    }
};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The field's words: itself, or the files its unquoted pattern characters match.
void FinishField(shellField &field, std::vector<std::string> &words) {
    // Runs of blanks call this repeatedly; a field that nothing was added to must not become an
    // empty word.
    if (!field.present)
        return;
    bool pattern = false;
    std::string escaped;
    for (size_t k = 0; k < field.chars.size(); ++k) {
        const char c = field.chars[k];
        if (!field.quoted[k] && (c == '*' || c == '?' || c == '['))
            pattern = true;
        // glob must take quoted characters literally, so each gets a backslash: a quoted a*
        // followed by an unquoted * is searched as \a\** and matches names that begin with a*. An
        // unquoted backslash, as a variable's value may hold, is escaped too.
        if (field.quoted[k] || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    glob_t found{};
    // glob gives a non-zero result when nothing matches, and the word is then kept from
    // field.chars, without the backslashes added for the search.
    if (pattern && ::glob(escaped.c_str(), 0, nullptr, &found) == 0) {
        for (size_t k = 0; k < found.gl_pathc; ++k)
            words.emplace_back(found.gl_pathv[k]);
    } else {
        words.push_back(field.chars);
    }
    if (pattern)
        ::globfree(&found);
    // Clears present as well, so the next separator adds nothing.
    field = shellField();
}

} // namespace

std::optional<std::string> TildePrefixHome(std::string_view prefix) {
    if (prefix.empty() || prefix[0] != '~')
        return std::nullopt;
    // With HOME unset this is an empty string, not nullopt, so callers still replace the tilde.
    if (prefix.size() == 1)
        return EnvValue("HOME");
    // ~user is that user's home folder; a name quoted in any way, or no user's, stays
    const std::string user(prefix.substr(1));
    const bool plain = std::all_of(user.begin(), user.end(), [](char u) {
        return std::isalnum(static_cast<unsigned char>(u)) || u == '_' || u == '-' || u == '.';
    });
    const struct passwd *entry = plain ? ::getpwnam(user.c_str()) : nullptr;
    if (!entry || !entry->pw_dir)
        return std::nullopt;
    // Copied at once, because getpwnam returns storage that a later lookup may overwrite.
    return std::string(entry->pw_dir);
}

// Only the home folder is quoted, the rest of the word keeps its own quoting: with HOME as /home/a
// b, ~/x becomes "/home/a b"/x.
std::string ExpandLeadingTilde(const std::string &word) {
    const size_t end = std::min(word.find('/'), word.size());
    const std::optional<std::string> home = TildePrefixHome(std::string_view(word).substr(0, end));
    return home ? QuoteShellWord(*home) + word.substr(end) : word;
}

// One scan gathers characters in field, and FinishField turns it into words at each separator. The
// scan stops at the first thing it refuses, so the refusal names that one even if others follow.
shellEvaluation EvaluateShellWords(std::string_view text) {
    shellEvaluation out;
    const size_t n = text.size();
    shellField field;
    auto refuse = [&](std::string why) {
        out.words.clear();
        out.refusal = std::move(why);
        return out;
    };
    // The value of a parameter at text[at] (just after its '$'); at moves past it. False to refuse.
    auto parameter = [&](size_t &at, std::string &value, std::string &why) {
        // Takes the longest run of name characters: $HOMEx asks for HOMEx.
        if (at < n && IsNameStart(text[at])) {
            size_t end = at;
            while (end < n && IsNameChar(text[end]))
                ++end;
            value = EnvValue(std::string(text.substr(at, end - at)));
            at = end;
            return true;
        }
        if (at < n && text[at] == '{') {
            size_t close = text.find('}', at);
            std::string_view name =
                close == std::string_view::npos ? text.substr(at + 1) : text.substr(at + 1, close - at - 1);
            // Any character that cannot be in a name, such as the colon in ${A:-b}, means an
            // operator, so the whole form is refused. Without a closing brace the refusal names
            // all the text that follows.
            if (close == std::string_view::npos || name.empty() || !IsNameStart(name[0]) ||
                !std::all_of(name.begin(), name.end(), IsNameChar)) {
                why = "${" + std::string(name) + (close == std::string_view::npos ? "" : "}");
                return false;
            }
            value = EnvValue(std::string(name));
            at = close + 1;
            return true;
        }
        if (at < n && (text[at] == '(' || (text[at] >= '0' && text[at] <= '9') ||
                       std::string_view("@*#?$!-").find(text[at]) != std::string_view::npos)) {
            why = "$" + std::string(1, text[at]);
            return false;
        }
        value = "$"; // a '$' that starts nothing is itself
        return true;
    };
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            FinishField(field, out.words);
            ++i;
        } else if (c == '\n') {
            FinishField(field, out.words);
            // Line ends with nothing but blanks after them are harmless; one followed by more text
            // would start a second command.
            if (text.find_first_not_of(" \t\r\n", i) != std::string_view::npos) {
                out.cut = true;
                return refuse("a line end between commands");
            }
            ++i;
        } else if (std::string_view(";&|<>()").find(c) != std::string_view::npos) {
            out.cut = true;
            return refuse(std::string("the operator ") + c);
        } else if (c == '`') {
            return refuse("`");
        } else if (c == '#' && !field.present) {
            out.comment = std::string(text.substr(i, text.find('\n', i) - i));
            break; // a comment
        } else if (c == '\\') {
            if (i + 1 < n && text[i + 1] != '\n')
                field.Add(text[i + 1], true);
            else if (i + 1 == n)
                field.Add(c, true);
            // After a lone backslash at the end this goes one past n, which the loop condition
            // allows for.
            i += 2;
        } else if (c == '\'') {
            size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos)
                return refuse("an unterminated single quote");
            // Set even if no character follows, so that '' makes an empty word.
            field.present = true;
            for (size_t k = i + 1; k < close; ++k)
                field.Add(text[k], true);
            i = close + 1;
        } else if (c == '"') {
            field.present = true;
            for (++i;; ++i) {
                if (i >= n)
                    return refuse("an unterminated double quote");
                const char d = text[i];
                if (d == '"')
                    break;
                if (d == '`')
                    return refuse("`");
                if (d == '\\' && i + 1 < n && text[i + 1] == '\n') {
                    ++i;
                } else if (d == '\\' && i + 1 < n &&
                           std::string_view("$`\"\\").find(text[i + 1]) != std::string_view::npos) {
                    field.Add(text[++i], true);
                } else if (d == '$') {
                    size_t at = i + 1;
                    std::string value, why;
                    if (!parameter(at, value, why))
                        return refuse(why);
                    // Added as quoted, so blanks in the value do not split the word and its
                    // pattern characters match only themselves.
                    for (char v : value)
                        field.Add(v, true);
                    // The loop's own increment then lands on the first character after the
                    // parameter.
                    i = at - 1;
                } else {
                    field.Add(d, true);
                }
            }
            ++i;
        } else if (c == '$') {
            size_t at = i + 1;
            std::string value, why;
            if (!parameter(at, value, why))
                return refuse(why);
            // Unquoted, the value is split into fields at blanks, tabs and line ends.
            for (char v : value) {
                // The other characters are added unquoted, so a pattern in the value matches
                // files: with A as "x y*", p$A gives the word px and the pattern y*. An empty
                // value adds nothing, so alone it makes no word.
                if (v == ' ' || v == '\t' || v == '\n')
                    FinishField(field, out.words);
                else
                    field.Add(v, value == "$");
            }
            i = at;
        } else if (c == '~' && !field.present) {
            size_t end = i + 1;
            while (end < n && text[end] != '/' &&
                   std::string_view(" \t\r\n").find(text[end]) == std::string_view::npos)
                ++end;
            const std::optional<std::string> home = TildePrefixHome(text.substr(i, end - i));
            // The tilde becomes an ordinary character and the rest of the prefix goes through the
            // loop again, where its quotes and dollar signs get their usual meaning.
            if (!home) {
                field.Add(c, false);
                ++i;
                continue;
            }
            // Quoted, because the shell neither splits a home folder nor matches it as a pattern.
            for (char v : *home)
                field.Add(v, true);
            i = end;
        } else {
            field.Add(c, false);
            ++i;
        }
    }
    FinishField(field, out.words);
    return out;
}

std::string CommandCuttingText(std::string_view optionText) {
    // Expansions matter not here: the environment's values are split, never read as operators.
    const shellEvaluation e = EvaluateShellWords(optionText);
    if (e.cut)
        return e.refusal;
    // Refused for another reason, for instance a backquote: that does not cut the command, and
    // OptionTextRefusal reports it.
    if (!e.refusal.empty())
        return std::string();
    return e.comment.empty() ? std::string() : "the comment " + e.comment;
}

std::string CommandCuttingReason(const std::string &toolTag, std::string_view optionText) {
    const std::string what = CommandCuttingText(optionText);
    if (what.empty())
        return what;
    return "The options of " + toolTag + " hand the shell " + what +
           ", which ends the tool's command there: neither make nor the project manager's own build "
           "would give the tool the words after it. Quote it to give it to the tool.";
}

// Example: in "x$(CFLAGS)" with at 1, close is 9, the name is the 6 characters from 3, and the
// length is 9.
size_t OptionReferenceLength(std::string_view text, size_t at, const MacroList &projectMacros) {
    if (at + 1 >= text.size() || text[at] != '$' || text[at + 1] != '(')
        return 0;
    const size_t close = text.find(')', at + 2);
    if (close == std::string_view::npos)
        return 0;
    const std::string name(text.substr(at + 2, close - at - 2));
    if (name.empty() || !IsNameStart(name[0]) || !std::all_of(name.begin(), name.end(), IsNameChar))
        return 0;
    const size_t length = close + 1 - at;
    // the project's generated macros (its tools' options among them), which the makefile defines
    if (name.starts_with("PWB_"))
        return length;
    // Comes before the list of make's own names, so a project macro called SHELL still counts as a
    // reference.
    for (const auto &[macro, value] : projectMacros)
        if (macro == name)
            return length;
    // make gives these its own values, whatever the environment says
    static const std::unordered_set<std::string> kMakes = {
        "SHELL", "MAKE", "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKECMDGOALS", "MAKEFILES", "MAKEFILE_LIST",
        "CURDIR", "MAKE_VERSION", "MAKE_HOST", "MAKESHELL", "MAKE_RESTARTS", "MAKE_TERMOUT", "MAKE_TERMERR",
        "VPATH", "GPATH", "SUFFIXES"};
    // A variable that is set but empty counts, as getenv then returns a pointer to an empty
    // string.
    return std::getenv(name.c_str()) && !kMakes.count(name) ? length : 0;
}

std::string ExpandOptionReferences(std::string_view text, const MacroList &projectMacros) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // Must come before the reference test: "$$(A)" has to reach the shell as "$(A)", not as
        // the value of A.
        if (text[i] == '$' && i + 1 < n && text[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (const size_t length = OptionReferenceLength(text, i, projectMacros)) {
            // The 3 leaves out "$(" and ")".
            const std::string name(text.substr(i + 2, length - 3));
            const std::string reference = "$(" + name + ")";
            const std::string value = ExpandMacros(reference, projectMacros);
            // Unchanged means the list has no usable value, so the environment gives one, or
            // nothing. It is inserted as it is and not searched for references.
            if (value == reference) {
                const char *env = std::getenv(name.c_str());
                out += env ? env : "";
            } else {
                // The project's macros are already replaced in the value; what remains are "$$"
                // and environment references. With an empty list the inner call always takes the
                // environment branch, so the recursion goes no deeper.
                out += ExpandOptionReferences(value, MacroList());
            }
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string OptionTextRefusal(const std::string &toolTag, std::string_view optionText,
                              const MacroList &projectMacros) {
    if (std::string cut = CommandCuttingReason(toolTag, optionText); !cut.empty())
        return cut;
    // A typed "$(NAME)" makes the first check stop without a cut, so text that holds references is
    // judged here, after they have been replaced.
    const shellEvaluation e = EvaluateShellWords(ExpandOptionReferences(optionText, projectMacros));
    if (e.refusal.empty())
        return std::string();
    // Compares with the exact texts EvaluateShellWords gives for these two cases; a change of
    // wording there must be made here too.
    const bool command = e.refusal == "`" || e.refusal == "$(";
    return "The options of " + toolTag + " hand the shell " + e.refusal +
           (command ? ", with which the shell would run a command"
                    : ", which only the shell can expand") +
           ": neither make nor the project manager's own build would give the tool the words typed. "
           "Quote it to give it to the tool.";
}

// Decides whether the macro loops make another pass.
int BeginsWithMacroReference(std::string_view text) { return text.substr(0, 2) == "$(" ? 1 : 0; }

int IsValidEnvironmentValue(std::string_view text) {
    if (text.find("$(") != std::string_view::npos || text.find(')') != std::string_view::npos)
        return 0;
    size_t pos = 0;
    // Percent signs must come in pairs: "%A%" passes and "50%" fails. In "%A%B%" the signs at 0
    // and 2 pair up, and the one at 4 has no partner.
    while ((pos = text.find('%', pos)) != std::string_view::npos) {
        size_t close = text.find('%', pos + 1);
        if (close == std::string_view::npos)
            return 0;
        pos = close + 1;
    }
    return 1;
}

} // namespace pwb
