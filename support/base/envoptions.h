// Default options kept in an environment variable, parsed together with the command line against a
// program's option table (the driver's QP44CCARG, EDG_ARG and QP44EDGARG, the memory-interface
// tool's QVEMIARG).
#pragma once

#include "support/base/options.h"

// Parses the variable's leading part, the words of the command line (without the program name) and
// the variable's trailing part. In the case-sensitive style the value is split at its first '|'
// outside double quotes (a backslash takes the next character with it, and a backslash before a '|'
// splits as well, the backslash dropped); in any other style, or without a split point, the whole
// value is the leading part. The table's no-arguments row runs only when neither the variable nor
// the command line holds a word; the end row runs when the command line or the part parsed last
// held words. 0 on success, else the failing parse's result (2 as well when there were no words at
// all), or 1 when the end handler answered 2. A variable that is not set (or none) is skipped.
int parseenvoptions(int style, int count, const char *const *words, const char *variable,
                    const OptionEntry *table);

// Parses the variable's whole value as options; a variable that is not set goes to envunsethandler.
// When the value held words the end handler runs. 0 on success, 1 on failure.
int envoptions(int style, const char *variable, const OptionEntry *table);

// Calls the table's kind-7 row with a copy of the variable name and returns its result; 2 when there
// is no such row or it has no handler; the out-of-memory handler's result when no copy can be made.
int envunsethandler(const char *variable, const OptionEntry *table);
