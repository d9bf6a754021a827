// Opening a file the user named for reading. A name may stand for a named pipe (the open, or the
// first read, would wait for a writer for ever), a device (/dev/zero reads without end), a directory
// or a file of the kernel's own file systems (/proc, /sys: they stat as regular files, but may read
// without end or wait for ever, as /proc/kmsg does): only a regular file is opened, without ever
// waiting, and anything else is refused with a reason a user can act on. Every reader also gets a
// bound on what it reads, and a read in progress gives up as soon as the program is interrupted.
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

// The most a reader reads of one file unless told otherwise: 64 MiB, far above any script, session,
// project, options, image or object file, and far below what a mistaken name could make it read.
inline constexpr std::size_t kUserFileLimit = std::size_t{64} << 20;

// Opens the name read-only without blocking and checks that it is a regular file. Returns the
// descriptor (close-on-exec, blocking again for ordinary reads), or -1 with `why` set: "there is
// no such file", "it may not be read (permission denied)", "it is a directory", "it is a named pipe,
// not a regular file", "it is a socket, not a regular file", "it is a device, not a regular file",
// "it is a file of the system's /proc or /sys, not a regular file", or the system's text for any
// other error. A reader of the descriptor keeps to the bound itself (ReadUserFileDescriptor does).
int OpenUserFileDescriptor(const std::string &path, std::string &why);

// The streaming form: the same checks, then a stdio stream for reading ("r"; "rb" is the same on
// this host) that delivers at most `limit` bytes and stops early when reads are interrupted. A read
// past the bound or after an interruption fails (ferror) with errno EFBIG or ECANCELED, which
// UserFileReadFailure puts into words. nullptr with `why` when the name is refused.
std::FILE *OpenUserFile(const std::string &path, std::string &why, std::size_t limit = kUserFileLimit);

// For readers of random-access formats (objects, libraries, images) that need the stream's
// descriptor (fileno, fstat) and seeking: the same checks, then a plain stdio stream over the
// descriptor. Its bound is the size at the open: a larger file is refused ("it is larger than N
// bytes"). Such a stream is not interrupted by InterruptUserFileReads: it is for programs that
// SIGINT and SIGTERM end at once.
std::FILE *OpenUserFileSeekable(const std::string &path, std::string &why, std::size_t limit = kUserFileLimit);

// The reason a read of a stream of OpenUserFile failed, from the errno it left: "it is larger than
// N bytes" (with the stream's bound), "reading it was interrupted", or the system's text.
std::string UserFileReadFailure(int error, std::size_t limit = kUserFileLimit);

// Tells without opening it whether a name stands for something other than a regular file: the
// reason for a directory, device, pipe, socket or file of /proc or /sys; empty for a regular file
// or a name with nothing there yet. For writers that would otherwise read a device or wait on a pipe.
std::string NotARegularFile(const std::string &path);

// Reads a whole regular file into `contents`. false with `why` when it cannot be opened (the reasons
// above), a read fails, it holds more than `limit` bytes ("it is larger than N bytes") or reads were
// interrupted ("reading it was interrupted").
bool ReadUserFile(const std::string &path, std::string &contents, std::string &why,
                  std::size_t limit = kUserFileLimit);

// The same for a descriptor of OpenUserFileDescriptor, which stays open.
bool ReadUserFileDescriptor(int fd, std::string &contents, std::string &why, std::size_t limit = kUserFileLimit);

// Interrupting reads: a program's SIGINT and SIGTERM handler that does not end the process at once
// calls InterruptUserFileReads (async-signal-safe), after which every read of a user file in
// progress or to come fails with "reading it was interrupted", within one buffer of data. A program
// that goes on afterwards (a debugger whose command was stopped) calls ResumeUserFileReads.
void InterruptUserFileReads();
void ResumeUserFileReads();
bool UserFileReadsInterrupted();
