// Option tables: every command-line program describes its options in a table of OptionEntry rows.
// The same table drives parsing (a handler per option, per plain word and per failure, option files
// named with "@"), the usage page and the version banner.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a row of an option table stands for.
enum OptionKind : int {
    OptionPlainWord = 0,         // a word that is not an option: (word, none, data)
    OptionValue = 1,             // option with a value, next word or rest of its own: (none, value, data)
    OptionFlag = 2,              // flag, exact name only: (name as typed, none, data)
    OptionNamedValue = 3,        // as OptionValue, the handler also gets the name: (name, value, data)
    OptionNoArguments = 4,       // no words at all: (none, none, none)
    OptionUnknown = 5,           // unknown option or one that lacks its value: (word, none, none)
    OptionSyntaxError = 6,       // malformed option string: (text from the bad word on, none, none)
    OptionEnvironmentNotSet = 7, // environment variable not set (not called here): (name, none, none)
    OptionFileError = 8,         // option file that cannot be opened or read: (file name, reason, none)
    OptionOutOfMemory = 9,       // a copy for a handler could not be made: (none, none, none)
    OptionDescription = 10,      // the data word points to the program's ProgramDescription
    OptionHelpNote = 11,         // the data word is a text listed at the end of the usage page
    OptionEnd = 12,              // last row of every table; its handler runs after all words
};

// The style of parseoptions and friends: this one compares option names case-sensitively; any
// other folds the ASCII letters A-Z to lower case.
inline constexpr int kOptionCaseSensitive = 2;

// The program-description record that a kind-10 row points to. Any field may be none; environment
// names the variable that may hold default options.
struct ProgramDescription {
    const char *name;
    const char *description;
    const char *title; // of the version banner
    const char *version;
    const char *buildDate;
    const char *years; // of the copyright notice
    const char *usage;
    const char *environment;
};

// The data word of a row: an integer, or a pointer (the ProgramDescription of a kind-10 row, the
// text of a kind-11 row, or whatever a program's handlers want to share). An empty word is none.
class OptionData {
  public:
    constexpr OptionData() = default;
    template <std::integral Word> constexpr OptionData(Word word) : word_(static_cast<std::intptr_t>(word)) {}
    constexpr OptionData(const void *pointer) : pointer_(pointer) {}

    constexpr std::intptr_t word() const { return word_; }
    constexpr const void *pointer() const { return pointer_; }
    const char *text() const { return static_cast<const char *>(pointer_); }
    const ProgramDescription *description() const {
        return static_cast<const ProgramDescription *>(pointer_);
    }
    constexpr explicit operator bool() const { return word_ != 0 || pointer_ != nullptr; }

  private:
    std::intptr_t word_ = 0;
    const void *pointer_ = nullptr;
};

// A text handed to a handler: the handler's own copy, or none (distinct from an empty text).
using OptionText = std::optional<std::string>;

// A handler returns 2 for failure; any other result is success.
using OptionHandler = int (*)(OptionText name, OptionText value, OptionData data);

struct OptionEntry {
    const char *name; // without the lead character '-'; none for the callback rows
    OptionKind kind;
    OptionData data;
    OptionHandler handler;
    int helpGroup;    // bit mask of the help levels that list the row
    const char *help; // "description", or "argument|description"; none keeps the row off the page
};

// Compares an option name with the word after its lead character: 0 when equal, 1 when the word
// begins with the name and goes on, 2 otherwise (also for no name).
int compareoption(const char *name, std::string_view word, int style);

// The words of an option string. A word is a run up to white space, or a double-quoted text in
// which "" stands for one quote (the quotes are removed). A quoted word not followed by white space
// or the end, or one whose closing quote is missing, ends the splitting: malformed then holds the
// text from that word on.
struct OptionWords {
    std::vector<std::string> words;
    std::optional<std::string> malformed;
};
OptionWords splitoptionwords(std::string_view text);

// A copy of the text for a handler, with one trailing newline removed; none when memory is
// exhausted (the caller then calls optionfailure).
OptionText copyoptionstring(std::string_view text);

// The first row of the kind in the table (the end row for OptionEnd); none when there is none.
const OptionEntry *findoptionkind(const OptionEntry *table, OptionKind kind);

// Calls the end row's handler and returns its result; 1 when there is none.
int endoptions(const OptionEntry *table);
// Calls the out-of-memory handler and returns its result; 2 when there is none.
int optionfailure(const OptionEntry *table);
// Calls the unknown-option handler with a copy of the word and returns its result; 2 when there is none.
int unknownoption(const OptionEntry *table, std::string_view word);

// Parses the words (the command line without the program name): 0 when every word was processed,
// 1 when a handler failed, 2 when there were no words and first is set (after the kind-4 handler).
int parseargv(int style, int count, const char *const *words, const OptionEntry *table, bool first);
// parseargv with first set; a non-zero result is returned as it is. Then the end handler: its
// result 1 (also when there is none) gives 0, anything else 1.
int parseoptions(int style, int count, const char *const *words, const OptionEntry *table);
// Splits the text into words and parses them (not first). Returns 2 when the text was malformed and
// the kind-6 handler failed, else the parse result; count, when given, receives the number of words.
int parseoptionstring(int style, std::string_view text, const OptionEntry *table, int *count);
// parseoptionstring without the count: one line of an option file.
int parseoptionline(int style, std::string_view text, const OptionEntry *table);

// Prints the usage page of every kind-10 row of the table for the help level, on the standard output.
void printoptionhelp(int style, int level, const OptionEntry *table);

// The version banner "<title> Version <version> (<build date>) (Linux)": written into the buffer when
// one is given, else printed with "\n" on the standard output.
void printoptionbanner(const ProgramDescription &record, std::string *buffer = nullptr);

// How deep option files may name further option files; a deeper one is treated as unreadable, so a
// file that names itself cannot recurse for ever.
inline constexpr int kMaxOptionFileDepth = 16;

// The reason given for an option file past that depth.
inline constexpr const char *kOptionFilesTooDeep = "option files name one another too deep";

// Reads an option file line by line (lines of any length; a '\r' before the '\n' is dropped) and
// hands every line that does not start with '#' to line, until line answers false. Only a regular
// file is read, and at most the bound of a user file (support/base/userfile.h); when it cannot be
// opened or read the reason goes to why. A NUL byte makes it no text: it is refused where the NUL
// stands, with the reason "it is not text (a NUL byte at offset N)".
enum class OptionFileResult { Done, Stopped, Unreadable };
OptionFileResult readoptionfile(std::string_view name, const std::function<bool(std::string_view)> &line,
                                std::string *why = nullptr);

// The option files that readoptionfile has opened in this process, in the order it opened them:
// they are inputs of the run as much as its other files, and its outputs are checked against them
// (InputFiles::AddOptionFiles, support/base/inputfiles.h).
const std::vector<std::string> &OptionFilesRead();
