// The smaller option parser of the librarian and the lister: a table of records with one-argument
// handlers, option names compared without regard to case, option files named with '@', and default
// options from one environment variable parsed before the command line.
#pragma once

#include "support/base/options.h"

#include <functional>

// Kinds of an OptionRecord. Callback records (5 to 10) may stand anywhere before the end record;
// the first record of a kind is the one used.
enum OptionRecordKind : int {
    OPT_FLAG = 1,          // flag option: handler gets none
    OPT_VALUE = 2,         // option with a value: handler gets the value
    OPT_WORD = 3,          // plain word (a file name, say): handler gets the word
    OPT_END = 4,           // the last record of every table: runs after a successful parse
    OPT_UNKNOWN = 5,       // unknown option: handler gets the word
    OPT_NO_WORDS = 6,      // no words at all
    OPT_SYNTAX_ERROR = 7,  // malformed option text: handler gets the text
    OPT_NOT_SET = 8,       // environment variable not set: handler gets its name
    OPT_FILE_ERROR = 9,    // option file cannot be opened or read: handler gets its name, '\n' and the reason
    OPT_OUT_OF_MEMORY = 10 // a copy for a handler could not be made
};

// A handler receives its own copy of the text, or none, and answers 1 to go on or 2 to stop.
using OptionRecordHandler = std::function<int(OptionText text)>;

struct OptionRecord {
    const char *name; // without the lead '-'; none for the callback records
    int kind;
    OptionRecordHandler handler;
};

// Parses the words (without the program name), then runs the end handler. Returns 0 on success, 1
// when a handler stopped the parse, 2 when there were no words.
int optparseargs(int count, const char *const *words, const OptionRecord *table);
// The same without the end handler.
int optparsewords(int count, const char *const *words, const OptionRecord *table);
// Splits the text into words and parses them (no words is no error here); count receives the
// number of words when given.
int optparsetext(std::string_view text, const OptionRecord *table, int *count);
// Parses the value of the environment variable; 0 or 1. An unset variable goes to the kind-8
// handler; when the value held words the end handler runs.
int optenvoptions(const char *name, const OptionRecord *table);

// The name and the reason of the text an OPT_FILE_ERROR handler gets.
struct OptionFileFailure {
    std::string name, why;
};
OptionFileFailure splitoptionfilefailure(const std::string &text);
