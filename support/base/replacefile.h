// Writing a file the user may already have: the new contents go to a temporary file beside it,
// which takes the name only once everything was written and closed without error. A write that
// fails or is given up leaves the old file byte for byte as it was, and no temporary file behind.
// A name that stands for something other than a regular file (a device such as /dev/null, a pipe)
// is written directly: there is no old contents to keep, and the device must stay a device.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class ReplacingFile {
  public:
    // Opens a temporary file for binary writing in the directory of the name (of the file a
    // symbolic link of that name points to, so the link stays). IsOpen() tells whether it could.
    explicit ReplacingFile(const std::string &name);
    // Unless the new file took the name, it is removed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE *file() const { return file_; }
    // The name as given.
    const std::string &name() const { return name_; }
    const std::string &temporary() const { return temporary_; }

    // Flushes and closes the new file: false (with errno) when anything written did not reach it
    // or it was not open.
    bool Close();
    // Puts the closed file in the name's place, with the permissions of the file it replaces (a new
    // file gets those the process would give it): false (with errno) when that fails.
    bool Replace();
    // Close, then Replace.
    bool Commit();

  private:
    std::string name_;
    std::string target_; // the name, or the file a link of that name points to
    std::string temporary_;
    std::FILE *file_ = nullptr;
    bool direct_ = false; // writing the named device or pipe itself
    bool closed_ = false;
    bool failed_ = false;
};

// What became of a file given its whole new contents by ReplaceFileContents; anything but kReplaced
// leaves the old file as it was, with errno telling why.
enum class ReplaceOutcome {
    kReplaced,
    kNotOpened,     // no new file could be made beside the name
    kNotWritten,    // the text did not all reach the new file
    kNotPutInPlace, // the new file could not take the name
};

// For a log written while the program runs (a trace file), which is read as it grows and so is
// written in place: opens the name for writing, emptied, without waiting on a named pipe that
// nothing reads (it fails at once) and refusing a directory. nullptr with the reason in `why`.
std::FILE *OpenLogForWriting(const std::string &name, std::string &why);

// What a failed outcome means, with the system's text for the errno it left, for a message after
// the file's name: "it could not be opened for writing (Permission denied)", "it could not be
// written whole (No space left on device)", "the new file could not take its name (...)".
std::string ReplaceFailure(ReplaceOutcome outcome, int error);

// Writes the text as the named file's new contents through a ReplacingFile.
ReplaceOutcome ReplaceFileContents(const std::string &name, std::string_view text);
