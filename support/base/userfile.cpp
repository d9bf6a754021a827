#include "support/base/userfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string OpenFailure(int error) {
    if (error == ENOENT || error == ENOTDIR)
        return "there is no such file";
    if (error == EACCES || error == EPERM)
        return "it may not be read (permission denied)";
    return std::strerror(error);
}

std::string KindRefused(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a directory";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is a device, not a regular file";
}

} // namespace

int OpenUserFileDescriptor(const std::string &path, std::string &why) {
    why.clear();
    if (path.empty()) {
        why = "no file was named";
        return -1;
    }
    // O_NONBLOCK: opening a named pipe with no writer returns at once instead of waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        struct stat status {};
        // A socket cannot be opened at all (ENXIO): say what it is rather than the system's text.
        why = error != ENOENT && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)
                  ? KindRefused(status.st_mode)
                  : OpenFailure(error);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        why = KindRefused(status.st_mode);
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; the flag goes so that reads behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE *OpenUserFile(const std::string &path, std::string &why) {
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "r");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::string NotARegularFile(const std::string &path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return KindRefused(status.st_mode);
}

bool ReadUserFile(const std::string &path, std::string &contents, std::string &why, std::size_t limit) {
    contents.clear();
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (contents.size() + static_cast<std::size_t>(got) > limit) {
            why = "it is larger than " + std::to_string(limit) + " bytes";
            ok = false;
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!ok)
        contents.clear();
    return ok;
}
