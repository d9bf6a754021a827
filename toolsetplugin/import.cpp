// Options imported from a foreign makefile's command lines: the tool of each line is recognised and
// the words that the project manager writes itself are taken away.
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "support/base/stringops.h"
#include "toolsetplugin/qp44o18.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

using namespace pwb;

namespace qp44o18 {

namespace {

// The import state, kept from call to call until a reset call.
std::vector<std::string> outputNames;
bool moduleNamed = false; // the module's own output is among them

kit::Name N(const char *s) { return kit::Name(s); }

std::vector<std::string> Values(const std::vector<shellWord> &words) {
    std::vector<std::string> values;
    for (const shellWord &w : words)
        values.push_back(w.value);
    return values;
}

// A token of a traced command line as the shell reads it: a word, or an operator (; & | && || ( )
// and the redirections, < > >> >& <& <> >| with the number of the file they redirect before them).
struct shellToken {
    shellWord word;
    std::string op; // empty: a word
};

bool IsRedirection(const std::string &op) { return op.find_first_of("<>") != std::string::npos; }

// The words split at the shell's operators outside quotes and not quoted by a backslash. A command
// substitution ($(...) or `...`) is part of its word, whatever it holds; the words split it at its
// blanks, so its nesting is followed from word to word.
std::vector<shellToken> ShellTokens(const std::vector<shellWord> &words) {
    std::vector<shellToken> tokens;
    int substitution = 0;
    bool backquoted = false;
    for (const shellWord &w : words) {
        std::string piece;
        bool split = false;
        auto flush = [&] {
            if (piece.empty())
                return;
            std::vector<shellWord> pieceWords = SplitShellWords(piece);
            if (!pieceWords.empty())
                tokens.push_back({pieceWords[0], {}});
            piece.clear();
        };
        char quote = 0;
        const std::string &t = w.text;
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            bool op = false;
            if (quote == '\'') {
                if (c == quote)
                    quote = 0;
            } else if (c == '\\') {
                piece += c;
                if (i + 1 < t.size())
                    piece += t[++i];
                continue;
            } else if (c == '`') {
                backquoted = !backquoted;
            } else if (c == '$' && i + 1 < t.size() && t[i + 1] == '(') {
                ++substitution;
                piece += c;
                piece += t[++i];
                continue;
            } else if (c == ')' && substitution > 0) {
                --substitution;
            } else if (quote == '"') {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (!backquoted && substitution == 0 &&
                       std::string_view(";&|<>()").find(c) != std::string_view::npos) {
                op = true;
            }
            if (!op) {
                piece += c;
                continue;
            }
            split = true;
            std::string o(1, c);
            if (c == '<' || c == '>') {
                // the number of the file it redirects, written right before it
                if (!piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos) {
                    o = piece + o;
                    piece.clear();
                }
                while (i + 1 < t.size() && std::string_view("<>&|").find(t[i + 1]) != std::string_view::npos)
                    o += t[++i];
            } else if (c != '(' && c != ')' && i + 1 < t.size() && t[i + 1] == c) {
                o += t[++i];
            }
            flush();
            tokens.push_back({{o, o, false}, o});
        }
        if (!split)
            tokens.push_back({w, {}});
        else
            flush();
    }
    return tokens;
}


// The options of the toolchain driver (qp44cc) in the order it matches them, each with whether it
// takes a value: joined to the option ("-DX=1") or, when the word is the option alone, the next word.
struct driverOption {
    const char *name;
    bool value;
};
constexpr driverOption kDriverOptions[] = {{"A", false},
                                           {"B", true},
                                           {"ansi", false},
                                           {"CXX=", true},
                                           {"C", false},
                                           {"c1", false},
                                           {"c2", false},
                                           {"c4", false},
                                           {"c", false},
                                           {"dl", false},
                                           {"depend", true},
                                           {"diag-suppress", true},
                                           {"D", true},
                                           {"noedg", false},
                                           {"edg", false},
                                           {"EDU", false},
                                           {"e", true},
                                           {"F", false},
                                           {"falign", true},
                                           {"fcheck-macros", false},
                                           {"fcheck-referenced", false},
                                           {"fcheck-side-effects", false},
                                           {"fdisable-device", false},
                                           {"fdisable-type", false},
                                           {"fdisable-text", false},
                                           {"fdisable-zero", false},
                                           {"finl-asm", false},
                                           {"finl-ffc", false},
                                           {"finl-none", false},
                                           {"finl-functions", false},
                                           {"finl-timeslice", false},
                                           {"finlc", true},
                                           {"finll", false},
                                           {"finls", true},
                                           {"fshift", false},
                                           {"fsigned-char", false},
                                           {"fsoftware", false},
                                           {"fspace", false},
                                           {"ftime", false},
                                           {"filledval", true},
                                           {"filled", false},
                                           {"fp", false},
                                           {"funroll-loops=", true},
                                           {"g", false},
                                           {"help", false},
                                           {"H", false},
                                           {"I", true},
                                           {"in-suffices", true},
                                           {"implicit-include", false},
                                           {"i", false},
                                           {"L", true},
                                           {"lib", false},
                                           {"makeinfo", false},
                                           {"make", false},
                                           {"MA", false},
                                           {"MM", false},
                                           {"MN", false},
                                           {"MS", false},
                                           {"M", true},
                                           {"mstack-check", false},
                                           {"mpoint-check", false},
                                           {"NS", false},
                                           {"N", false},
                                           {"nostdlib", false},
                                           {"nostdinc", false},
                                           {"nolibsearch", false},
                                           {"O0", false},
                                           {"O1", false},
                                           {"O2", false},
                                           {"off", true},
                                           {"o", true},
                                           {"p", true},
                                           {"PPE", false},
                                           {"P", false},
                                           {"quiet", false},
                                           {"rcustack", true},
                                           {"rcuheap", true},
                                           {"rculoc", true},
                                           {"rcu", false},
                                           {"romimage", false},
                                           {"runtime", true},
                                           {"search-env", true},
                                           {"suffix", true},
                                           {"S", false},
                                           {"sk", true},
                                           {"tnone", false},
                                           {"tused", false},
                                           {"tall", false},
                                           {"tlocal", false},
                                           {"tone", true},
                                           {"T", true},
                                           {"t0", true},
                                           {"t1", true},
                                           {"t3", true},
                                           {"t6", true},
                                           {"use-stderr", false},
                                           {"U", true},
                                           {"V18-cmdline-order", false},
                                           {"V18", false},
                                           {"V", false},
                                           {"v", false},
                                           {"W0", true},
                                           {"W1", true},
                                           {"W3", true},
                                           {"W6", true},
                                           {"ww", false},
                                           {"wa", false},
                                           {"wd", false},
                                           {"wf", false},
                                           {"wn", false},
                                           {"ws", false},
                                           {"wtg", false},
                                           {"wv", false},
                                           {"w", false},
                                           {"Xtag-source=", true},
                                           {"zns", false},
                                           {"zcallasmfe", true},
                                           {"zdc", false},
                                           {"zdd", false},
                                           {"zd", false},
                                           {"z", false}};

// The librarian's (qp44libr) options in the order it matches them (by name or by a prefix of the word,
// either case), each with whether it takes a value: joined to the option ("-Outil.lib") or, when the
// word is the option alone, the next word.
constexpr driverOption kLibrarianOptions[] = {{"O", true},  {"L", true},    {"F", true},
                                              {"I", false}, {"ZND", false}, {"Z", false},
                                              {"EX", true}, {"R", true},    {"X", false}};

// How a tool reads one word (its value as the shell hands it): an input, or an option by the name of
// the row it matches (empty for one the tool does not know); with its value joined, or taking the
// next word as its value.
struct toolWord {
    bool option = false;
    bool valueNext = false;
    std::string name, value;
};

toolWord ReadToolWord(kit::Name tool, const std::string &word) {
    toolWord w;
    if (word.empty() || word[0] != '-')
        return w;
    w.option = true;
    if (tool == N("LIBRARIAN")) {
        for (const driverOption &o : kLibrarianOptions) {
            const std::string_view name(o.name);
            if (word.size() - 1 < name.size() ||
                !std::equal(name.begin(), name.end(), word.begin() + 1,
                            [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
                continue;
            // a flag is known by its word alone
            if (o.value) {
                w.name = o.name;
                w.value = word.substr(1 + name.size());
                w.valueNext = w.value.empty();
            }
            return w;
        }
        return w;
    }
    const std::string_view body = std::string_view(word).substr(1);
    for (const driverOption &o : kDriverOptions) {
        if (!body.starts_with(o.name))
            continue;
        const bool exact = body.size() == std::string_view(o.name).size();
        if (o.value || exact)
            w.name = o.name;
        if (o.value && exact)
            w.valueNext = true;
        else if (o.value)
            w.value = std::string(body.substr(std::string_view(o.name).size()));
        return w;
    }
    return w;
}

// The output file a line names: the value of its first "-o" option as the tool reads it.
Value GetOutputOptionName(kit::Name tool, const std::vector<std::string> &words) {
    for (size_t i = 1; i < words.size(); ++i) {
        const toolWord w = ReadToolWord(tool, words[i]);
        if (w.name == "o" || w.name == "O")
            return !w.valueNext ? Value(w.value) : i + 1 < words.size() ? Value(words[i + 1]) : std::nullopt;
        if (w.valueNext)
            ++i;
    }
    return std::nullopt;
}

bool IsPlainShellCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_-+=.,:/@%^").find(c) != std::string_view::npos;
}

// The shell text of an option word whose text opens with a quote ("-I$(CURDIR)/inc" traced as
// "-I/work/inc"): the plain characters the quote begins with stand before it, so that the option's
// switch leads the word as the option set recognises it; the shell makes the same word of both.
std::string SwitchFirst(const std::string &text) {
    if (text.size() < 2 || (text[0] != '"' && text[0] != '\''))
        return text;
    size_t end = 1;
    while (end < text.size() && IsPlainShellCharacter(text[end]))
        ++end;
    if (end == 1 || end >= text.size())
        return text;
    std::string rest = text.substr(end);
    const std::string quoted = text[0] + rest;
    return text.substr(1, end - 1) + (rest == std::string(1, text[0]) ? std::string() : quoted);
}

// The shell text of an option given as two words, the option and its value, as the tool reads them:
// joined into one word when the tool reads the joined word as the same option with the same value
// and the shell makes the same word of the value there (a leading ~ is the home directory only at the
// start of a word: "~" and "~/..." become "$HOME" in quotes); otherwise the two words, the option's
// quoted so that the option set keeps them together among the other options.
std::string OptionWithValue(kit::Name tool, const shellWord &option, const shellWord &value) {
    std::string valueText = value.text;
    if (valueText == "~" || valueText.starts_with("~/"))
        valueText = "\"$HOME\"" + valueText.substr(1);
    const toolWord joined = ReadToolWord(tool, option.value + value.value);
    const toolWord alone = ReadToolWord(tool, option.value);
    if (tool != N("LIBRARIAN") && valueText[0] != '~' && joined.name == alone.name && !joined.valueNext &&
        joined.value == value.value)
        return option.text + valueText;
    return "'" + option.value + "' " + value.text;
}

// Whether the word names the file: the same path however it is written (relative to the project's
// directory, where make ran, through "." or "..", absolute, or through another link to the same file).
bool NamesFile(project *p, const std::string &word, const kit::Path &file) {
    if (word.empty())
        return false;
    const std::filesystem::path given =
        std::filesystem::path(p->GetAbsolutePath(kit::Path(word)).ToString()).lexically_normal();
    const std::filesystem::path own = std::filesystem::path(file.ToString()).lexically_normal();
    if (given == own)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(given, own, error);
}

// A command of a traced line that runs a tool of the toolset: its words, and the folder it runs in
// named from the project's folder (empty: the project's own; absolute when it lies outside it).
struct toolCommand {
    std::vector<shellWord> words;
    std::filesystem::path folder;
};

// The commands of a traced line that run a tool of the toolset, as /bin/sh runs them, or why the
// import cannot take them. Beside a tool, the line may run only commands that do not change what the
// tool reads or writes: echo, printf, cat, true, false, :, test, [, mkdir, and cd, which changes the
// folder the commands after it run in (inside a group in parentheses, for the group's own commands).
// A redirection of the tool's input or output, a pipe into or out of it (also where the operator
// stands after a group, a subshell or a compound command that runs the tool, or a pipe leads into
// one), a tool run inside if, while, for or case, a tool that runs only as the status of a command
// before it decides ("test -f x || tool") or never, a folder the import cannot follow and any other
// program make the line one that the project's build cannot run alike: the reason names the line and
// the operator. An operator after another command is that command's alone. A line that runs no tool
// gives no commands and no reason.
struct lineCommands {
    std::vector<toolCommand> tools;
    std::string refusal;
};

bool IsToolName(const std::string &value) {
    const std::string name = kit::Path(value).LastElement();
    return name == "qp44cc" || name == "qp44libr";
}

std::filesystem::path FromProjectFolder(project *p, std::filesystem::path folder) {
    // the folder named from the project's, when it lies inside it (a way back in included)
    const std::filesystem::path own =
        std::filesystem::path(p->GetAbsolutePath(kit::Path(".")).ToString()).lexically_normal();
    const std::filesystem::path inside = (own / folder).lexically_normal().lexically_relative(own);
    if (!inside.empty() && *inside.begin() != "..")
        folder = inside;
    if (folder == "." || folder == "./")
        folder.clear();
    return folder;
}

// How a command ends, as far as the commands joined to it with "&&" or "||" depend on it.
enum class exitStatus { success, failure, unknown };

// The status of an and-or list after a command joined to it with the operator ("&&", "||"; any other
// starts a new list with the command).
exitStatus Joined(exitStatus list, const std::string &op, exitStatus command) {
    if (op == "&&")
        return list == exitStatus::success ? command
               : list == exitStatus::failure || command == exitStatus::failure ? exitStatus::failure
                                                                              : exitStatus::unknown;
    if (op == "||")
        return list == exitStatus::failure ? command
               : list == exitStatus::success || command == exitStatus::success ? exitStatus::success
                                                                              : exitStatus::unknown;
    return command;
}

// Why a command joined with the operator to an and-or list of the status may not run ("": it runs).
std::string Condition(exitStatus list, const std::string &op) {
    if (op != "&&" && op != "||")
        return std::string();
    if (list == (op == "&&" ? exitStatus::success : exitStatus::failure))
        return std::string();
    return list == exitStatus::unknown ? "only as the status of the command before \"" + op + "\" decides"
                                       : "never, after \"" + op + "\"";
}

lineCommands ToolCommandsOfLine(project *p, const std::string &line, const std::vector<shellWord> &words) {
    static const std::set<std::string> succeeding = {"echo", "printf", "true", ":", "mkdir"};
    static const std::set<std::string> harmless = {"echo", "printf", "cat", "true", "false",
                                                   ":",    "test",   "[",   "mkdir"};
    static const std::set<std::string> opening = {"if", "while", "until", "for", "case", "{"};
    static const std::map<std::string, std::string> closing = {
        {"fi", "if"}, {"done", "while"}, {"esac", "case"}, {"}", "{"}, {")", "("}};
    static const std::set<std::string> between = {"then", "else", "elif", "do"};
    lineCommands result;
    std::string other; // why a tool may not run beside the other commands of the line
    auto refuse = [&](const std::string &what) {
        if (result.refusal.empty())
            result.refusal = "The traced line \"" + line + "\" " + what +
                             ": the project's build runs its tools without it, so the import makes no "
                             "project of this trace.";
    };
    // the folder of each group in parentheses open; none where a cd goes where the import cannot follow
    std::vector<std::optional<std::filesystem::path>> folders = {std::filesystem::path()};
    std::vector<std::string> unknownFolder = {std::string()};
    // The compound commands open at a token, the line itself first: what opened each, the operator
    // before it, why its commands may not run, the tools run inside it, the status of its last
    // and-or list so far, and for "for" and "case" the words of their heads still to pass over
    // (1 up to "do" or "in", 2 a pattern of case up to its ")").
    struct compound {
        std::string kind, before, condition;
        std::vector<std::string> tools;
        exitStatus status = exitStatus::success;
        int head = 0;
    };
    std::vector<compound> open = {compound()};
    // A command: a simple one (its words) or a compound one that has closed (its kind and the tools it
    // runs), with its redirections and the operator before it.
    struct command {
        std::vector<shellWord> words;
        std::vector<std::pair<std::string, std::string>> redirections;
        std::string before, compound;
        std::vector<std::string> tools;
        exitStatus status = exitStatus::success;
        bool negated = false;
        bool Empty() const { return words.empty() && redirections.empty() && compound.empty(); }
    } current;
    // Refuses a redirection of the tool's input or output and a pipe into or out of it, around naming
    // the compound command they stand at, when it is not the tool's own command.
    auto Operators = [&](const std::string &tool, const std::string &around, const std::string &after) {
        for (const auto &[op, target] : current.redirections)
            if (op.back() != '&' || target.find_first_not_of("0123456789-") != std::string::npos)
                refuse(std::string(op.find('<') != std::string::npos ? "hands " + tool + " its input with \""
                                                                      : "sends the output of " + tool +
                                                                            " to a file with \"") +
                       op + "\"" + around);
        if (current.before == "|")
            refuse("pipes another program's output into " + tool + around + " with \"|\"");
        if (after == "|")
            refuse("pipes the output of " + tool + around + " into another program with \"|\"");
    };
    auto finish = [&](const std::string &after) {
        compound &within = open.back();
        std::vector<shellWord> &w = current.words;
        exitStatus status = exitStatus::success;
        // assignments before the command's name are its environment
        size_t name = 0;
        while (name < w.size() && w[name].text.find('=') != std::string::npos &&
               w[name].text.find('=') == w[name].text.find_first_not_of(
                                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789"))
            ++name;
        const std::string joining = !current.before.empty() ? current.before : after;
        if (!current.compound.empty()) {
            // the operators around a compound command are those of every command inside it
            status = current.status;
            if (!current.tools.empty()) {
                std::string closer = "done";
                for (const auto &[word, kind] : closing)
                    if (kind == current.compound)
                        closer = word;
                Operators(current.tools.front(),
                          " from around \"" + current.compound + " ... " + closer + "\"", after);
                within.tools.insert(within.tools.end(), current.tools.begin(), current.tools.end());
            }
        } else if (name < w.size() && IsToolName(w[name].value)) {
            const std::string tool = kit::Path(w[name].value).LastElement();
            within.tools.push_back(tool);
            if (name > 0)
                refuse("sets " + w[0].text + " for " + tool);
            Operators(tool, std::string(), after);
            if (const std::string why = Condition(within.status, current.before); !why.empty())
                refuse("runs " + tool + " " + why);
            for (const compound &c : open) {
                if (!c.condition.empty())
                    refuse("runs " + tool + " " + c.condition);
                if (c.kind != "" && c.kind != "(" && c.kind != "{")
                    refuse("runs " + tool + " inside \"" + c.kind + "\"");
            }
            if (!folders.back())
                refuse("runs " + tool + " in a folder the import cannot follow (\"" + unknownFolder.back() + "\")");
            else
                result.tools.push_back({std::vector<shellWord>(w.begin(), w.end()), FromProjectFolder(p, *folders.back())});
        } else if (name < w.size()) {
            const std::string program = w[name].value;
            status = succeeding.count(program) ? exitStatus::success
                     : program == "false"      ? exitStatus::failure
                                               : exitStatus::unknown;
            if (program == "cd") {
                status = exitStatus::success;
                const bool plain = w.size() == name + 2 && !w[name + 1].value.empty() &&
                                   w[name + 1].text.find_first_of("$`") == std::string::npos &&
                                   w[name + 1].value[0] != '~' && w[name + 1].value != "-";
                if (plain && folders.back())
                    folders.back() = (*folders.back() / w[name + 1].value).lexically_normal();
                else if (!plain) {
                    folders.back().reset();
                    std::string shown;
                    for (size_t i = name; i < w.size(); ++i)
                        shown += (i > name ? " " : "") + w[i].text;
                    unknownFolder.back() = shown;
                }
            } else if (!harmless.count(program) && other.empty()) {
                other = "runs " + program + " beside the toolset's tools" +
                        (joining.empty() ? std::string() : ", joined with \"" + joining + "\"");
            } else if (other.empty()) {
                // a tool named as the argument of another program runs where the import cannot see it
                for (size_t i = name + 1; i < w.size() && program != "echo" && program != "printf" && program != "cat";
                     ++i)
                    if (IsToolName(w[i].value))
                        other = "runs " + w[i].value + " through " + program;
            }
        }
        if (current.negated && status != exitStatus::unknown)
            status = status == exitStatus::success ? exitStatus::failure : exitStatus::success;
        within.status = Joined(within.status, current.before, status);
        current = command();
        current.before = after;
    };
    // A compound command opens: the commands inside run when the command itself runs.
    auto begin = [&](const std::string &kind) {
        compound c;
        c.kind = kind;
        c.before = current.before;
        c.condition = Condition(open.back().status, current.before);
        c.head = kind == "for" || kind == "case" ? 1 : 0;
        open.push_back(c);
        current = command();
    };
    // The word or parenthesis that closes a compound command: it becomes the current command, whose
    // redirections and operators follow. Whether one of its kind was open.
    auto end = [&](const std::string &closer) {
        const std::string &kind = open.back().kind;
        const bool matches = closer == "done" ? kind == "while" || kind == "until" || kind == "for"
                                              : open.size() > 1 && kind == closing.at(closer);
        if (!matches)
            return false;
        compound c = std::move(open.back());
        open.pop_back();
        current = command();
        current.before = c.before;
        current.compound = c.kind;
        current.tools = std::move(c.tools);
        current.status = c.kind == "(" || c.kind == "{" ? c.status : exitStatus::unknown;
        return true;
    };
    const std::vector<shellToken> tokens = ShellTokens(words);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const shellToken &t = tokens[i];
        compound &top = open.back();
        if (top.head == 1) {
            // the head of for (its name and words) or of case (its word): no commands
            if (t.op.empty() && t.word.text == (top.kind == "for" ? "do" : "in"))
                top.head = top.kind == "for" ? 0 : 2;
            continue;
        }
        if (top.head == 2) {
            // a pattern of case, up to its ")"; esac closes the case
            if (t.op == ")")
                top.head = 0;
            else if (t.op.empty() && t.word.text == "esac")
                end("esac");
            continue;
        }
        if (t.op.empty()) {
            // a reserved word opens or closes a compound command where a command's name stands
            if (current.Empty()) {
                if (opening.count(t.word.text)) {
                    begin(t.word.text);
                    continue;
                }
                if (t.word.text != ")" && closing.count(t.word.text) && end(t.word.text))
                    continue;
                if (between.count(t.word.text))
                    continue;
                if (t.word.text == "!") {
                    current.negated = !current.negated;
                    continue;
                }
            }
            current.words.push_back(t.word);
        } else if (IsRedirection(t.op)) {
            std::string target;
            if (i + 1 < tokens.size() && tokens[i + 1].op.empty())
                target = tokens[++i].word.value;
            current.redirections.emplace_back(t.op, target);
        } else if (t.op == "(") {
            begin("(");
            folders.push_back(folders.back());
            unknownFolder.push_back(unknownFolder.back());
        } else if (t.op == ")") {
            finish(")");
            if (end(")")) {
                folders.pop_back();
                unknownFolder.pop_back();
            }
        } else if (t.op == ";;" && top.kind == "case") {
            finish(";");
            top.head = 2;
        } else {
            finish(t.op);
        }
    }
    finish(std::string());
    if (!other.empty() && !result.tools.empty())
        refuse(other);
    if (!result.refusal.empty())
        result.tools.clear();
    return result;
}

// Whether a value of the tool's option names a file or a folder, relative to where the tool runs.
bool IsPathOption(kit::Name tool, const std::string &name, const std::string &value) {
    if (tool == N("LIBRARIAN")) {
        static const std::set<std::string> paths = {"O", "L", "F"};
        return paths.count(name) != 0;
    }
    static const std::set<std::string> paths = {"B", "depend", "I",    "L", "M",         "o",
                                                "p", "sk",     "tone", "T", "search-env"};
    // a tool the driver runs instead of its own, when given by its path rather than looked up
    static const std::set<std::string> tools = {"t0", "t1", "t3", "t6"};
    return paths.count(name) != 0 || (tools.count(name) != 0 && value.find('/') != std::string::npos);
}

// A path that a command run in folder gives: the same file named from the project's folder. Absolute
// paths, a home folder's and names the shell expands are as they are.
bool RebasePath(const std::filesystem::path &folder, const shellWord &word, std::string &value) {
    if (value.empty() || value[0] == '/' || value[0] == '~' ||
        word.text.find_first_of("$`") != std::string::npos)
        return false;
    std::string joined = (folder / value).lexically_normal().string();
    if (joined.size() > 1 && joined.back() == '/' && value.back() != '/')
        joined.pop_back();
    value = joined.empty() ? std::string(".") : joined;
    return true;
}

// The words of a command that ran in another folder than the project's, named from the project's
// folder: its inputs and the values of its options that name files, each word otherwise as it was.
void RebaseCommandWords(kit::Name tool, std::vector<shellWord> &words, const std::filesystem::path &folder) {
    if (folder.empty())
        return;
    for (size_t i = 1; i < words.size(); ++i) {
        shellWord &w = words[i];
        const toolWord t = ReadToolWord(tool, w.value);
        if (!t.option) {
            if (std::string value = w.value; RebasePath(folder, w, value))
                w = {QuoteShellWord(value), value, false};
            continue;
        }
        if (t.valueNext && i + 1 < words.size()) {
            shellWord &v = words[++i];
            if (std::string value = v.value;
                IsPathOption(tool, t.name, value) && RebasePath(folder, v, value))
                v = {QuoteShellWord(value), value, false};
            continue;
        }
        if (!t.name.empty() && !t.value.empty() && IsPathOption(tool, t.name, t.value)) {
            const std::string option = w.value.substr(0, w.value.size() - t.value.size());
            if (std::string value = t.value; RebasePath(folder, w, value))
                w = {QuoteShellWord(option + value), option + value, false};
        }
    }
}

kit::Name ToolFromCommandWords(const std::vector<std::string> &words) {
    if (words.empty())
        return kit::Name();
    if (words[0] == "qp44cc")
        return std::find(words.begin(), words.end(), "-c") != words.end() ? N("C_COMPILER") : N("LINKER");
    if (words[0] == "qp44libr")
        return N("LIBRARIAN");
    return kit::Name();
}

struct Removal {
    std::string word;
    bool suffix;
};

// The words that go: each removal takes one word whose value it matches, the earliest word first.
// The removals are looked up by value (a suffix by each length the suffixes have), so that a link
// line of many objects loses them in time linear in its words.
class wordRemovals {
  public:
    explicit wordRemovals(const std::vector<Removal> &removals) {
        for (const Removal &r : removals)
            Add(r);
    }
    void Add(const Removal &r) {
        ++(r.suffix ? suffix_ : exact_)[r.word];
        if (r.suffix)
            lengths_.insert(r.word.size());
    }
    bool Take(const std::string &v) {
        if (Take(exact_, v))
            return true;
        for (size_t length : lengths_) {
            if (length > v.size())
                break;
            if (Take(suffix_, v.substr(v.size() - length)))
                return true;
        }
        return false;
    }

  private:
    static bool Take(std::unordered_map<std::string, size_t> &counts, const std::string &v) {
        auto it = counts.find(v);
        if (it == counts.end() || it->second == 0)
            return false;
        --it->second;
        return true;
    }
    std::unordered_map<std::string, size_t> exact_, suffix_;
    std::set<size_t> lengths_;
};

void RemoveWords(std::vector<shellWord> &words, const std::vector<Removal> &removals) {
    wordRemovals remove(removals);
    std::erase_if(words, [&](const shellWord &w) { return remove.Take(w.value); });
}

// The compiler's options of a traced compile line of the element's source: the words as the driver
// reads them, less the program, "-c" and the source; the object the line names first ("-o" and the
// name). None when no input word of the line names the source: the line compiles another file.
Value CompilerOptionString(project *p, const std::vector<shellWord> &words, const kit::Path &source) {
    const kit::Name tool = N("C_COMPILER");
    std::string object, options;
    bool sourceFound = false, objectFound = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const toolWord w = ReadToolWord(tool, words[i].value);
        if (!w.option) {
            if (!sourceFound && NamesFile(p, words[i].value, source)) {
                sourceFound = true;
                continue;
            }
            options += words[i].text + " ";
            continue;
        }
        if (w.name == "c" && !w.valueNext)
            continue;
        const bool pair = w.valueNext && i + 1 < words.size();
        if (w.name == "o" && !objectFound) {
            // The object file is kept as the element's own; a name holding a double quote cannot
            // stand in option text, and the element writes its object where its project does.
            objectFound = true;
            const std::string name = pair ? words[i + 1].value : w.value;
            if (name.find('"') == std::string::npos)
                object = "-o " + QuoteShellWord(name) + " ";
            i += pair ? 1 : 0;
            continue;
        }
        if (pair) {
            options += OptionWithValue(tool, words[i], words[i + 1]) + " ";
            ++i;
            continue;
        }
        options += SwitchFirst(words[i].text) + " ";
    }
    if (!sourceFound)
        return std::nullopt;
    // The object first: an option whose quotes the option text cannot hold takes no more than the
    // options after it.
    return object + options;
}

// The words of a link or library line (after the program) with each option that takes the next word as its
// value given as one text (joined, or the two words), so that no value is taken for an input.
std::vector<shellWord> JoinOptionValues(kit::Name tool, const std::vector<shellWord> &words) {
    std::vector<shellWord> joined;
    for (size_t i = 0; i < words.size(); ++i) {
        const toolWord w = ReadToolWord(tool, words[i].value);
        if (w.option && w.valueNext && i + 1 < words.size() && w.name != "o" && w.name != "O") {
            const std::string text = OptionWithValue(tool, words[i], words[i + 1]);
            joined.push_back({text, words[i].value + words[i + 1].value});
            ++i;
            continue;
        }
        joined.push_back(words[i]);
        if (w.option)
            joined.back().text = SwitchFirst(words[i].text);
    }
    return joined;
}

// Takes the options that name the tool's output (the option with its value, joined or the next word)
// out of the words after the program. Whether there was one.
bool TakeOutputOptions(kit::Name tool, std::vector<shellWord> &words) {
    bool taken = false;
    for (size_t i = 0; i < words.size();) {
        const toolWord w = ReadToolWord(tool, words[i].value);
        const size_t span = w.valueNext && i + 1 < words.size() ? 2 : 1;
        if (w.name == "o" || w.name == "O") {
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                        words.begin() + static_cast<std::ptrdiff_t>(i + span));
            taken = true;
            continue;
        }
        i += span;
    }
    return taken;
}

// Whether an input of a command that is none of its objects and none of the collected output names
// (a library) stands before one of its objects.
bool InputBeforeObject(kit::Name tool, const std::vector<shellWord> &words, const std::vector<Removal> &objects,
                       const std::vector<Removal> &others) {
    wordRemovals object(objects), other(others);
    bool input = false;
    for (const shellWord &w : words) {
        if (ReadToolWord(tool, w.value).option)
            continue;
        if (object.Take(w.value)) {
            if (input)
                return true;
        } else if (!other.Take(w.value)) {
            input = true;
        }
    }
    return false;
}

// Why a traced compile of a source gives the source no options: the compiler reads none of the
// line's words as the source (an option that takes the next word as its value took it). The
// import keeps none of the line's words, and says which.
std::string NoSourceReason(project *p, projectElement *e, const std::vector<shellWord> &words) {
    const std::string source = p->NormalizePathType(e->GetTag().Text(), -1);
    const kit::Path file = p->GetAbsolutePath(kit::Path(e->GetTag().Text()));
    std::string command, taken;
    for (size_t i = 0; i < words.size(); ++i) {
        command += (i ? " " : "") + words[i].text;
        const toolWord w = i ? ReadToolWord(N("C_COMPILER"), words[i].value) : toolWord();
        if (w.valueNext && i + 1 < words.size() && taken.empty() && NamesFile(p, words[i + 1].value, file))
            taken = words[i].value;
    }
    std::string reason = "The command that makes the object of " + source + ", " + command + ", ";
    reason += taken.empty() ? "names no " + source + " that the compiler reads as its source"
                            : "hands " + source + " to the compiler as the value of " + taken +
                                  ", not as its source";
    return reason + ": the import keeps none of its words for " + source + ".";
}

// Why a traced compile's output name cannot be the object of the element ("" none): a name that
// begins with '-' ("-o-") is read as an option where the project writes it apart from its option.
std::string OutputNameReason(project *p, projectElement *e, const std::vector<shellWord> &words) {
    const kit::Name tool = N("C_COMPILER");
    for (size_t i = 1; i < words.size(); ++i) {
        const toolWord w = ReadToolWord(tool, words[i].value);
        const bool pair = w.valueNext && i + 1 < words.size();
        const std::string name = pair ? words[i + 1].value : w.value;
        if (w.name == "o" && (pair || !w.valueNext)) {
            if (!name.starts_with("-"))
                return std::string();
            std::string command;
            for (const shellWord &word : words)
                command += (command.empty() ? "" : " ") + word.text;
            const std::string source = p->NormalizePathType(e->GetTag().Text(), -1);
            return "The command that makes the object of " + source + ", " + command + ", names its output " +
                   name + " with " + words[i].text + (pair ? " " + words[i + 1].text : std::string()) +
                   ": a name that begins with \"-\" is read as an option where the project writes the object, "
                   "so the import makes no project of this trace.";
        }
        if (pair)
            ++i;
    }
    return std::string();
}

Value BuildImportedOptionString(toolset *ts, project *p, projectElement *e, std::vector<shellWord> words,
                                kit::Name tool, const std::vector<std::string> *names) {
    if (tool == N("C_COMPILER"))
        return CompilerOptionString(p, words, p->GetAbsolutePath(kit::Path(e->GetTag().Text())));
    std::vector<Removal> removals, objectFiles, collectedNames;
    if (e->GetObjectType() == kModuleObject)
        for (const std::string &o : CollectObjectFiles(ts, p, e, ".zob", false, false))
            objectFiles.push_back({NameValue(o), true});
    if (names)
        for (const std::string &n : *names)
            collectedNames.push_back({n, false});
    if (tool != N("LINKER") && tool != N("LIBRARIAN")) {
        GetShell().Display(3, 21, {});
        return std::nullopt;
    }
    // The program and the output are the project's to write; the words between and after keep
    // their places.
    words.erase(words.begin());
    TakeOutputOptions(tool, words);
    // a library read by the librarian that adds to it (as ar adds to an archive) is its output
    if (tool == N("LIBRARIAN"))
        removals.push_back({e->GetTag().Text(), false});
    words = JoinOptionValues(tool, words);
    // A link whose libraries stand before objects keeps its objects among them, where the trace
    // has them: the project links the objects first, then the libraries, unless the libraries'
    // words name the objects.
    if (tool == N("LINKER") && InputBeforeObject(tool, words, objectFiles, collectedNames)) {
        // the objects' own names (the outputs of their compiles) stay too
        wordRemovals object(objectFiles);
        std::erase_if(collectedNames, [&](const Removal &r) { return object.Take(r.word); });
    } else {
        removals.insert(removals.end(), objectFiles.begin(), objectFiles.end());
    }
    removals.insert(removals.end(), collectedNames.begin(), collectedNames.end());
    RemoveWords(words, removals);
    // The options stay shell text as the trace shows it.
    std::string s;
    for (const shellWord &w : words)
        s += w.text + " ";
    return s;
}

} // namespace

void ImportOptions(toolset *ts, project *p, projectElement *element, projectElement *second,
                   const CommandLines *lines, int count, std::optional<ImportedOptionList> *records) {
    records->reset();
    if (!p && !element && !second && !lines && count == 0) {
        outputNames.clear();
        moduleNamed = false;
        return;
    }
    if (!ts || !p || !element || !lines)
        return;
    struct Pending {
        projectElement *element;
        std::vector<shellWord> words;
        kit::Name tool;
    };
    std::deque<Pending> pending;
    Value moduleExt = element->GetExtension();
    Value secondExt = second ? second->GetExtension() : std::nullopt;
    for (int i = 0; i < count && static_cast<size_t>(i) < lines->size(); ++i) {
        // A shell comment at the end of a traced line is no option. A line leaving a quote open is no
        // command the shell runs: it gives nothing to any element. Each command of the line that runs
        // a tool is read on its own, in the folder the line's cds leave it in, its words named from
        // the project's folder; a line whose other commands or operators change what the tool reads
        // or writes refuses the import.
        const std::string &line = (*lines)[static_cast<size_t>(i)];
        std::vector<shellWord> lineWords = SplitShellWords(line, true);
        if (lineWords.empty() || lineWords.back().open)
            continue;
        lineCommands commands = ToolCommandsOfLine(p, line, lineWords);
        if (!commands.refusal.empty()) {
            *records = ImportedOptionList{{nullptr, kit::Name(), commands.refusal}};
            return;
        }
        for (toolCommand &command : commands.tools) {
            std::vector<shellWord> &words = command.words;
            words[0].value = kit::Path(words[0].value).LastElement();
            kit::Name tool = ToolFromCommandWords(Values(words));
            action *a = tool ? ts->GetActionFromTool(tool) : nullptr;
            if (!a)
                continue;
            RebaseCommandWords(tool, words, command.folder);
            std::optional<ExtensionList> exts = ts->GetActionProjectFilenameExtensions(a->Tag(), p->Tag());
            if (!exts)
                continue;
            for (const std::string &ext : *exts) {
                if (moduleExt && *moduleExt == ext) {
                    pending.push_back({element, std::move(words), tool});
                    break;
                }
                if (secondExt && *secondExt == ext) {
                    pending.push_front({second, std::move(words), tool});
                    break;
                }
            }
        }
    }
    ImportedOptionList list;
    for (Pending &r : pending) {
        bool isModule = r.element->GetObjectType() == kModuleObject;
        if (Value name = GetOutputOptionName(r.tool, Values(r.words)))
            if (!isModule || !std::exchange(moduleNamed, true))
                outputNames.push_back(*name);
        Value options =
            BuildImportedOptionString(ts, p, r.element, r.words, r.tool, isModule ? &outputNames : nullptr);
        if (options && r.tool == N("C_COMPILER"))
            if (std::string reason = OutputNameReason(p, r.element, r.words); !reason.empty()) {
                *records = ImportedOptionList{{nullptr, kit::Name(), reason}};
                return;
            }
        if (options)
            list.push_back({r.element, r.tool, *options});
        else if (r.tool == N("C_COMPILER"))
            GetShell().Display(3, 21, {NoSourceReason(p, r.element, r.words)});
    }
    *records = std::move(list);
}

} // namespace qp44o18
