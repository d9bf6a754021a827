// What the command-line tools (the simulator, the driver, the librarian, the memory-interface tool)
// share around the command language: the console callbacks and the parts of the last error.
#pragma once

// Writes the text to the standard error stream (a text that is a lone newline as one newline
// character). The output callback the tools hand to clinit.
int ConsoleOutputHook(const char *text);

// The same on the standard output stream: the output callback of the driver and the librarian.
int ConsoleStandardOutputHook(const char *text);

// The more-input callback: reads one line of at most 511 characters from the standard input (a
// longer line comes in pieces) into a buffer of its own, which stays valid until the next call.
// 0 at the end of the input.
int ConsoleMoreInput(const char **text);

// The parts of the last command-language error: its message, the file being executed (none outside
// a file), the failing command's name or "syntax" for a syntax error (none when neither), the line,
// and the detail text. A place given as none is skipped.
void cllasterror(const char **message, const char **file, const char **statement, int *line,
                 const char **detail);

// The integer variables by which the tools' scripts name the help levels: help_all = 7,
// help_long_and_ext = 6, help_extended = 4, no_args = 2 and args = 3.
void SetHelpVariables();
