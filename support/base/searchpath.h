// The search-directory table along which every file a user names is opened, and opening files by
// name, then along the search directories. Paths are joined with '/'.
#pragma once

#include <cstdio>
#include <string>

// The table holds at most this many directories.
inline constexpr int kSearchDirectoryLimit = 1024;
// A directory joined with a name is tried only when it is shorter than this.
inline constexpr std::size_t kSearchPathSize = 1024;

// Empties the table.
void ClearSearchDirectories();
// 1 when an entry holds exactly this text, else 0.
int FindSearchDirectory(const char *directory);
// 1 when the text is already an entry (nothing is added); 0 when the table is full or there is no
// text (nothing is added); otherwise appends a copy of the text and returns the new count.
int AddSearchDirectoryPath(const char *directory);
// The entries in the order of addition; count receives their number. The array and its texts stay
// valid until the table next changes.
const char *const *GetSearchDirectories(int *count);

// Adds the directory "$QP44ROOT/<name>" to the table; nothing when QP44ROOT is unset or empty.
void AddRootDirectory(const char *name);
void AddStdcfgDirectory();
void AddLibDirectory();
void AddIncludeDirectory();
// Empties the table, then adds the root's stdcfg, lib and include directories, in that order.
void InitSearchPath();

// Opens the name as given; when there is no such file, along the search directories. For reading
// (a mode without 'w', 'a' or '+') only a regular file within the bound of a user file is opened
// (OpenUserFileSeekable, support/base/userfile.h): a name as given that is a directory, pipe or
// device gives none with the reason, without trying the search directories. When path is given it
// receives the name that was opened; when why is given, the reason when none was.
std::FILE *OpenOnSearchPath(const char *name, const char *mode, std::string *path = nullptr,
                            std::string *why = nullptr);
// The search part alone: "<directory>/<name>" for each entry in order (skipping those of
// kSearchPathSize characters or more, and what is no regular file); the first that opens is handed
// back and its path written to path. None when none opens (path is then not written; why, when
// given, gets the reason a name of the search refused, else "there is no such file").
std::FILE *OpenInSearchDirectories(const char *name, const char *mode, std::string *path = nullptr,
                                   std::string *why = nullptr);

// The name as given when anything is there by that name; else the first "<directory>/<name>" along
// the search directories where something other than a directory is. Opens nothing, so that a
// named pipe or a device is found without waiting on it or reading it. Empty when none is found.
std::string FindUserFileOnSearchPath(const char *name);

// The stream, or none when the stream's file is a directory (the stream is then closed).
std::FILE *RejectDirectory(std::FILE *stream);

// The toolset's root directory (QP44ROOT), or none when it is unset or empty.
const char *GetRootDirectory();
