// String and macro-expansion utilities shared by the project model and the toolset plug-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pwb {

// Splits a text at delimiters as strtok does, keeping a double-quoted stretch in one token.
class quotedTokenizer {
  public:
    explicit quotedTokenizer(std::string_view text) : copy_(text) {}
    // The next token, or none when the text is used up. The delimiter set may change between calls.
    // A token stays valid as long as the tokenizer.
    std::optional<std::string_view> Next(std::string_view delimiters);

  private:
    // strtok on the working copy: the next token's bounds, or false.
    bool NextPiece(std::string_view delimiters, size_t &start, size_t &end);

    std::string copy_;
    size_t pos_ = 0;
    bool started_ = false;
};

// Lower-cases the ASCII letters A to Z; every other byte stays.
void MakeLowerCase(std::string &text);

// "$(NAME)" references replaced by environment values, then "%NAME%" references. An unset variable
// expands to nothing. Each name is expanded at most once per call, so that a variable leading back
// to itself stops the expansion instead of running for ever.
std::string ExpandEnvironmentMacros(std::string text);
std::string ExpandPercentVariables(std::string text);

// (name, value) rows of a macro list.
using MacroList = std::vector<std::pair<std::string, std::string>>;

struct macroExpansionEntry {
    std::string reference; // "$(" + name + ")"
    std::string value;     // expanded in place the first time it is needed
    int busy = 0;
};
using MacroExpansionList = std::vector<macroExpansionEntry>;

MacroExpansionList MakeExpansionList(const MacroList &macros);

// The text with the references of the listed macros replaced by their fully expanded values. A
// macro that refers back to itself ends the expansion quietly with what was expanded so far.
std::string ExpandMacros(std::string text, const MacroList &macros);
// One expansion step against an expansion list; error becomes 121 when a macro refers back to
// itself or the nesting passes kMaxMacroNesting.
std::string SubstituteMacros(std::string text, MacroExpansionList &list, int &error);

inline constexpr int kMacroLoopError = 121;
inline constexpr int kMaxMacroNesting = 1000;

int BeginsWithMacroReference(std::string_view text);

// Text that make has expanded already (a command make printed) as make text that expands to it:
// every '$' doubled.
std::string DoubleDollarSigns(std::string_view text);
int IsValidEnvironmentValue(std::string_view text);

// One word of a shell command text: its text as written (quotes and quoting backslashes kept) and
// the value the shell gives it when nothing in it is expanded.
struct shellWord {
    std::string text;
    std::string value;
    bool open = false; // a quote in it is never closed: it runs to the end of the text
};
// A command text split into words as /bin/sh splits it, expanding nothing: blanks, tabs and line
// ends separate words; single quotes keep everything up to the next one; double quotes keep blanks,
// a backslash in them quoting only '$', '`', '"', '\\' and a line end; a backslash outside quotes
// quotes the next character; a backslash before a line end (outside single quotes) joins the lines
// and is dropped with it. With comments, an unquoted '#' that starts a word starts a comment that
// runs to the end of the text.
std::vector<shellWord> SplitShellWords(std::string_view text, bool comments = false);
// The texts of the words of SplitShellWords (no comments): option text as its words.
std::vector<std::string> ShellWordTexts(std::string_view text);

// A text as one word of shell text that SplitShellWords gives back as its value: as it is when the
// shell takes every character of it so, between double quotes when it holds blanks besides, else
// between single quotes.
std::string QuoteShellWord(std::string_view text);

// The argument vector /bin/sh -c makes of a command text: the words as above, with the expansions the
// shell makes there: $NAME and ${NAME} from the environment (split at blanks, tabs and line ends when
// unquoted), a leading ~ or ~/ as $HOME, and unquoted *, ? and [ as file name patterns (kept as they
// are when they match nothing). What the shell would do but this cannot (run a command: `...` or
// $(...); the special parameters such as $$ or $?; an operator such as ; | & < > ( ); a line end that
// ends a command; ${NAME...} with an operator; an unterminated quote) gives no words and a refusal
// that names it.
struct shellEvaluation {
    std::vector<std::string> words;
    std::string refusal; // empty when the words are the shell's
    std::string comment; // the comment that ends the text (an unquoted '#' starting a word), if any
    bool cut = false;    // the refusal is an operator or a line end, which ends the command there
};
shellEvaluation EvaluateShellWords(std::string_view text);

// The home folder a tilde prefix ("~" or "~user", the part of a word before its first '/') names as
// the shell expands it; none when the shell leaves it as it is.
std::optional<std::string> TildePrefixHome(std::string_view prefix);
// A word of shell text with its unquoted leading tilde prefix replaced by the home folder, quoted
// as a word: the word means the same where it stands after other text (an option's value joined to
// its switch), where the shell would not expand the tilde.
std::string ExpandLeadingTilde(const std::string &word);

// Option text is make's text before it is the shell's: "$$" is one '$', and a reference "$(NAME)" is
// expanded by make and by the own build alike when NAME is one of the project's macros (the makefile
// defines them, and its own "PWB_" ones) or a variable of the environment (make takes those from it), less the few that make
// sets itself. Every other '$' is the shell's, which make hands on as typed: "${NAME}" is the
// shell's parameter, a "$(CC)" between single quotes reaches the tool as it is, one outside them is
// a command the shell would run. The length of such a reference at text[at], 0 where there is none.
size_t OptionReferenceLength(std::string_view text, size_t at, const MacroList &projectMacros);
// Option text as make hands it to the shell: "$$" as '$', the references expanded (the project's
// macros' values with their environment references), every other character as it is.
std::string ExpandOptionReferences(std::string_view text, const MacroList &projectMacros);
// The reason the project manager gives for option text of a tool that neither build can give the
// tool as the shell reads the typed text: the text ends the command (CommandCuttingReason), has the
// shell run a command (backquotes, "$(" that is no reference), or holds what only the shell can
// expand (special parameters, an operator inside "${...}", an unterminated quote). Empty when none.
std::string OptionTextRefusal(const std::string &toolTag, std::string_view optionText,
                              const MacroList &projectMacros);

// What in option text ends the tool's command line where the shell reads it (an unquoted '#' that
// starts a comment, an operator such as ; | & < > ( ), a line end between commands): the tool would
// not get the words that follow, under make or the own build. Empty when nothing does.
std::string CommandCuttingText(std::string_view optionText);
// The reason the project manager gives for such option text of a tool, empty when there is none.
std::string CommandCuttingReason(const std::string &toolTag, std::string_view optionText);

} // namespace pwb
