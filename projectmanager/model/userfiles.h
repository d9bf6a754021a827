// Files the user names (a project makefile, a trace to import, an options folder, a template, a
// macro file, a configuration file), read by the project model and the shell. A name may stand for
// a named pipe or a device: only a regular file is opened, without waiting, and no larger than a
// reader holds; a pipe, socket or device, or a file too large, is refused with the reason, and a
// directory fails as a file that cannot be opened (EISDIR).
#pragma once

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/kit/path.h"
#include "platform/kit/resource.h"

#include <memory>
#include <string>

namespace pwb {

// A file that is there but is no regular file, or is larger than a reader holds.
class userFileRefused : public kit::FileSystemError {
  public:
    userFileRefused(std::string file, std::string why);
    // "it is a named pipe, not a regular file", "it is larger than N bytes", ...
    const std::string &Why() const { return why_; }

  private:
    std::string why_;
};

// Opens the file for reading its lines. Raises userFileRefused as said above, and
// kit::FileSystemError (with the system's error) when it cannot be opened.
std::unique_ptr<kit::File> OpenUserFileLines(const kit::Path &path);

// Reads a resource file the user named, with the same refusals; kit::ResourceFormatError when it
// does not follow the format.
kit::ResDict ReadUserResourceFile(const kit::Path &path);

// For a refusal: beeps and shows message 3,130 with the file's name and the reason, and gives true;
// false (nothing shown) for any other failure.
bool ReportRefusedFile(const kit::FileSystemError &error);

// Before a file the user named is written as a file that is read back later (a project makefile, an
// options folder, a configuration), and before the user is asked whether to replace it: a folder, a
// named pipe, a socket or a device, which would hold nothing or wait for a reader, a file the user
// may not write and a folder that takes no new file are refused (a beep, message 3,132 with the name
// and the reason in the system's words) and the result is false; true for a regular file or a free
// name that a plain write could write.
bool CheckWritableUserFile(const kit::Path &path);

// A file of the project that could not be written: a beep and message 1,41 with its name and the
// reason in the system's words ("Permission denied", "No space left on device").
void ReportWriteFailure(const std::string &file, const std::string &why);

} // namespace pwb
