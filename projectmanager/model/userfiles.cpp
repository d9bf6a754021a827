#include "projectmanager/model/userfiles.h"

#include "projectmanager/model/shell.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pwb {

userFileRefused::userFileRefused(std::string file, std::string why)
    : kit::FileSystemError(EINVAL, std::move(file)), why_(std::move(why)) {}

namespace {

// A directory fails as the kit's files always have (with its error and the messages that go with
// it); a named pipe, a socket or a device is refused with the reason.
void Refuse(const std::string &name, const std::string &why) {
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw kit::FileSystemError(EISDIR, name);
    throw userFileRefused(name, why);
}

// Why a plain write of the file would fail before anything is written, in the system's words: a file
// that is there and may not be written, or a folder that takes no new file (empty when neither).
std::string WhyNotWritable(const std::string &name) {
    const std::string::size_type slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    if (::access(name.c_str(), F_OK) == 0) {
        if (::access(name.c_str(), W_OK) != 0)
            return std::strerror(errno);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        return std::strerror(errno);
    }
    // The file is written beside and renamed over the old one: its folder must take a new file. A
    // folder that is not there (or is no folder) is left to the write, which names what is wrong.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        ::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::string();
}

std::string LargerThanLimit() { return "it is larger than " + std::to_string(kUserFileLimit) + " bytes"; }

} // namespace

std::unique_ptr<kit::File> OpenUserFileLines(const kit::Path &path) {
    const std::string name = path.ToString();
    if (std::string why = NotARegularFile(name); !why.empty())
        Refuse(name, why);
    std::string why;
    const int fd = OpenUserFileDescriptor(name, why);
    if (fd < 0) {
        // What stood there may have changed since it was looked at: the reason says what it is.
        if (std::string kind = NotARegularFile(name); !kind.empty())
            Refuse(name, kind);
        throw kit::FileSystemError(errno ? errno : ENOENT, name);
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_size) > kUserFileLimit) {
        ::close(fd);
        throw userFileRefused(name, LargerThanLimit());
    }
    std::FILE *stream = ::fdopen(fd, "r");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        throw kit::FileSystemError(error, name);
    }
    return std::make_unique<kit::File>(stream, name);
}

kit::ResDict ReadUserResourceFile(const kit::Path &path) {
    const std::string name = path.ToString();
    if (std::string why = NotARegularFile(name); !why.empty())
        Refuse(name, why);
    std::string text, why;
    if (!ReadUserFile(name, text, why)) {
        if (std::string kind = NotARegularFile(name); !kind.empty())
            Refuse(name, kind);
        if (why == LargerThanLimit())
            throw userFileRefused(name, why);
        throw kit::FileSystemError(errno ? errno : EIO, name);
    }
    return kit::ParseResourceText(text, name);
}

bool ReportRefusedFile(const kit::FileSystemError &error) {
    const auto *refused = dynamic_cast<const userFileRefused *>(&error);
    if (!refused)
        return false;
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(3, 130, {refused->File(), refused->Why()});
    return true;
}

void ReportWriteFailure(const std::string &file, const std::string &why) {
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(1, 41, {file, why});
}

bool CheckWritableUserFile(const kit::Path &path) {
    const std::string name = path.ToString();
    std::string why = NotARegularFile(name);
    if (why.empty())
        why = WhyNotWritable(name);
    if (why.empty())
        return true;
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(3, 132, {name, why});
    return false;
}

} // namespace pwb
