// What the command-line tools (the simulator, the driver, the memory-interface tool) share around
// the command language: the console output hook and the parts of the last command-language error.
#pragma once

// Writes the text to the standard error stream (a text that is a lone newline as one newline
// character). The output callback the tools hand to clinit.
int ConsoleOutputHook(const char *text);

// The parts of the last command-language error: its message, the file being executed (none outside
// a file), the failing command's name or "syntax" for a syntax error (none when neither), the line,
// and the detail text. A place given as none is skipped.
void cllasterror(const char **message, const char **file, const char **statement, int *line,
                 const char **detail);
