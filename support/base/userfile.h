// Opening a file the user named for reading. A name may stand for a named pipe (the open, or the
// first read, would wait for a writer for ever), a device (/dev/zero reads without end) or a
// directory: only a regular file is opened, without ever waiting, and anything else is refused with
// a reason a user can act on. Readers that take the whole file also get a bound on what they hold.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The reason a name cannot be read as a regular file, in words such as "it is a named pipe, not a
// regular file"; empty when it is a regular file that could be opened.
struct UserFileRefusal {
    std::string why;
    explicit operator bool() const { return !why.empty(); }
};

// Opens the name read-only without blocking and checks that it is a regular file. Returns the
// descriptor (close-on-exec, blocking again for ordinary reads), or -1 with `why` set: "there is
// no such file", "it may not be read (permission denied)", "it is a directory", "it is a named pipe,
// not a regular file", "it is a socket, not a regular file", "it is a device, not a regular file",
// or the system's text for any other error.
int OpenUserFileDescriptor(const std::string &path, std::string &why);

// The same as a stdio stream for reading ("r"; "rb" is the same on this host). nullptr with `why`.
std::FILE *OpenUserFile(const std::string &path, std::string &why);

// Tells without opening it whether a name stands for something other than a regular file: the
// reason for a directory, device, pipe or socket; empty for a regular file or a name with nothing
// there yet. For writers that would otherwise read a device or wait on a pipe.
std::string NotARegularFile(const std::string &path);

// The most a whole-file reader holds unless told otherwise: 64 MiB, far above any script, session,
// project or options file, and far below what a mistaken name could make it read.
inline constexpr std::size_t kUserFileLimit = std::size_t{64} << 20;

// Reads a whole regular file into `contents`. false with `why` when it cannot be opened (the reasons
// above), a read fails, or it holds more than `limit` bytes ("it is larger than N bytes").
bool ReadUserFile(const std::string &path, std::string &contents, std::string &why,
                  std::size_t limit = kUserFileLimit);
