// Writing a file the user may already have: the new contents go to a new file beside it (made
// without a name where the file system allows, so that a writer killed half way leaves nothing),
// which takes the name only once everything was written and closed without error. A write that
// fails or is given up leaves the old file byte for byte as it was, and no temporary file behind.
// A name that stands for something other than a regular file (a device such as /dev/null, a pipe)
// is written directly: there is no old contents to keep, and the device must stay a device.
//
// Writing beside and renaming over never passes over what a plain write would be refused: a
// document or setting the user may not write (a file made read-only, a read-only file system) is
// refused with the system's reason ("Permission denied"), as a plain write is. Only build outputs
// (objects, libraries, listings, images a tool makes) replace a read-only output, as the GNU linker
// and archiver do. A folder that may not be written takes no new file: the write is refused with
// the folder's reason, and the old file stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <string_view>

// Whose protection a replacing write keeps.
enum class ReplaceRule {
    kDocument,    // a file the user keeps: refused when the user may not write it
    kBuildOutput, // a tool's output: replaced even when read-only, keeping its permissions
};

class ReplacingFile {
  public:
    // Opens a new file for binary writing in the directory of the name (of the file a symbolic
    // link of that name points to, so the link stays; a link to nothing yet is written through, the
    // file it names made, as a plain write would). IsOpen() tells whether it could; why() says why
    // not. New files that writers of this name killed before their rename left beside it are
    // cleared first.
    explicit ReplacingFile(const std::string &name, ReplaceRule rule = ReplaceRule::kDocument);
    // Unless the new file took the name, it is removed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE *file() const { return file_; }
    // The name as given.
    const std::string &name() const { return name_; }
    // The name of the new file beside the old one: empty while it has none (made without a name,
    // or a device written directly).
    const std::string &temporary() const { return temporary_; }
    // The reason the last step failed, for a message after the file's name: the system's text
    // ("Permission denied"), or for a folder that takes no new file "the folder D may not be
    // written (Permission denied)". Empty while nothing failed.
    const std::string &why() const { return why_; }

    // Flushes and closes the new file: false (with errno) when anything written did not reach it
    // or it was not open.
    bool Close();
    // For writers that open the new file again by name after Close: gives it a name beside the old
    // file (temporary()), cleared by the next write of this name should the program be killed
    // before Replace. false (with errno) when that fails.
    bool NameTemporary();
    // Puts the closed file in the name's place, with the permissions of the file it replaces (a new
    // file gets those the process would give it): false (with errno) when that fails. Where the old
    // file has an owner or group that the new file cannot be given (another user's file, in a
    // shared folder or a sticky one such as /tmp), renaming would change them or be refused: the
    // complete contents are copied into the old file itself instead, as a plain write does; it
    // must then be writable, and a failure of the copy leaves it cut short as a plain write would.
    bool Replace();
    // Close, then Replace.
    bool Commit();
    // After a failed Replace that was writing the old file itself: whether it could not be opened
    // for writing (kNotOpened) or not written whole (kNotWritten: cut short, as by a failed plain
    // write). kReplaced when the failure was elsewhere.
    int inplacefailure() const { return inplacefailure_; }

  private:
    bool Fail(std::string why);
    bool OpenBeside(const std::string &directory, const std::string &base);
    // Whether the new file can take the name with the old file's owner and group (given to it here
    // where the system allows).
    bool TakesOwner(const struct stat &old);
    // Copies the complete new contents into the old file itself and removes the new file.
    bool WriteInPlace();

    std::string name_;
    std::string target_; // the name, or the file a link of that name points to
    std::string directory_;
    std::string base_;
    std::string temporary_;
    std::string why_;
    std::FILE *file_ = nullptr;
    int kept_ = -1;       // the new file's descriptor after Close, holding its lock (and, unnamed, the file)
    bool direct_ = false; // writing the named device or pipe itself
    bool closed_ = false;
    bool failed_ = false;
    int inplacefailure_ = 0; // a ReplaceOutcome
};

// What became of a file given its whole new contents by ReplaceFileContents; anything but kReplaced
// leaves the old file as it was, with errno telling why.
enum class ReplaceOutcome {
    kReplaced,
    kNotOpened,     // no new file could be made beside the name, or the name may not be written
    kNotWritten,    // the text did not all reach the new file
    kNotPutInPlace, // the new file could not take the name
};

// For a log written while the program runs (a trace file, an action log), which is read as it grows
// and so is written in place: opens the name for writing without waiting on a named pipe that nothing
// reads (it fails at once) and refusing a directory. A regular file is emptied first, or with `append`
// kept and written at its end. nullptr with the reason in `why`.
std::FILE *OpenLogForWriting(const std::string &name, std::string &why, bool append = false);

// What a failed outcome means, with the system's text for the errno it left, for a message after
// the file's name: "it could not be opened for writing (Permission denied)", "it could not be
// written whole (No space left on device)", "the new file could not take its name (...)".
std::string ReplaceFailure(ReplaceOutcome outcome, int error);

// Writes the text as the named file's new contents through a ReplacingFile. `why`, when given,
// receives the reason of a failure in words for after the file's name (the ReplaceFailure text,
// or the folder's reason).
ReplaceOutcome ReplaceFileContents(const std::string &name, std::string_view text,
                                   ReplaceRule rule = ReplaceRule::kDocument, std::string *why = nullptr);
