// The user's home directory and the generated "include" texts through which the start-up command
// files are run.
#pragma once

#include <cstddef>
#include <string>

// The home directory: HOME when set, else HOMEDRIVE followed by HOMEPATH (either may be missing);
// none when all three are unset. Made on the first call and kept for the life of the process.
const char *GetHomeDirectory();

// When the file "<directory>/<name>" (the name alone when directory is none) exists and is not a
// directory, appends the line "include <path>\n" to text, the path written as a command word
// (QuoteCommandWord), and returns the number of characters appended; otherwise appends nothing
// and returns 0. An empty directory text names no directory: it gives 0.
std::size_t IncludeLineIfExists(const char *directory, const char *name, std::string &text);

// The start-up texts: newly malloc'ed texts the caller frees with free(), or none when no line
// applies (or the text cannot be allocated).
// The include line of "qp44rc" in the root directory (QP44ROOT).
char *RootStartupScript();
// The include lines of "qp44.rc" in the home directory, then of "qp44.rc" in the current directory.
char *UserStartupScript();
// The include lines of the name in the root directory, then in the home directory.
char *StartupScript(const char *name);
