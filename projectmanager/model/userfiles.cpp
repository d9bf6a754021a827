#include "projectmanager/model/userfiles.h"

#include "projectmanager/model/shell.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstdio>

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
    struct stat status {};
    const std::string why = NotARegularFile(name);
    if (why.empty() || (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return true;
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(3, 132, {name, why});
    return false;
}

} // namespace pwb
