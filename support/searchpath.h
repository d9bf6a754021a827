// Opening files by name, then along the search directories.
#pragma once

#include <cstdio>
#include <string>

// Opens the name as given; when that fails, along the search directories. Never hands out a
// directory. When path is given it receives the name that was opened.
std::FILE *OpenOnSearchPath(const char *name, const char *mode, std::string *path = nullptr);

// The stream, or none when the stream's file is a directory (the stream is then closed).
std::FILE *RejectDirectory(std::FILE *stream);
