#include "support/base/userfile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

namespace {

volatile std::sig_atomic_t interrupted = 0;

constexpr const char *kSystemFile = "it is a file of the system's /proc or /sys, not a regular file";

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

// The kernel's own file systems: their files stat as regular, but their contents are made as they
// are read (without end, or waiting for ever as /proc/kmsg does), never a user's data.
bool KernelFileSystem(const struct statfs &fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570: // configfs
        return true;
    default:
        return false;
    }
}

std::string TooLarge(std::size_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

// The state of a stream of OpenUserFile: its descriptor and what it may still deliver.
struct BoundedStream {
    int fd;
    std::size_t limit;
    std::size_t left;
    BoundedStream *previous = nullptr, *next = nullptr;
};

// The streams open now. A program that ends through exit with a stream still open (a fatal error
// in the middle of a file) leaves its state reachable from here rather than leaked.
std::mutex openStreamsLock;
BoundedStream *openStreams = nullptr;

void Link(BoundedStream *stream) {
    std::lock_guard<std::mutex> lock(openStreamsLock);
    stream->next = openStreams;
    if (openStreams)
        openStreams->previous = stream;
    openStreams = stream;
}

void Unlink(BoundedStream *stream) {
    std::lock_guard<std::mutex> lock(openStreamsLock);
    if (stream->previous)
        stream->previous->next = stream->next;
    else
        openStreams = stream->next;
    if (stream->next)
        stream->next->previous = stream->previous;
}

ssize_t ReadBounded(void *cookie, char *buffer, std::size_t size) {
    auto *stream = static_cast<BoundedStream *>(cookie);
    for (;;) {
        if (interrupted) {
            errno = ECANCELED;
            return -1;
        }
        // One byte more than is left tells a file of exactly the bound from a larger one.
        std::size_t ask = size < stream->left + 1 ? size : stream->left + 1;
        ssize_t got = ::read(stream->fd, buffer, ask);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (static_cast<std::size_t>(got) > stream->left) {
            errno = EFBIG;
            return -1;
        }
        stream->left -= static_cast<std::size_t>(got);
        return got;
    }
}

// Readers of binary images seek (to learn the size, say); what is left follows the new place.
int SeekBounded(void *cookie, off64_t *offset, int whence) {
    auto *stream = static_cast<BoundedStream *>(cookie);
    off64_t place = ::lseek64(stream->fd, *offset, whence);
    if (place < 0)
        return -1;
    *offset = place;
    const auto at = static_cast<unsigned long long>(place);
    stream->left = at < stream->limit ? stream->limit - static_cast<std::size_t>(at) : 0;
    return 0;
}

int CloseBounded(void *cookie) {
    auto *stream = static_cast<BoundedStream *>(cookie);
    int result = ::close(stream->fd);
    Unlink(stream);
    delete stream;
    return result;
}

} // namespace

int OpenUserFileDescriptor(const std::string &path, std::string &why) {
    why.clear();
    if (path.empty()) {
        why = "no file was named";
        return -1;
    }
    // Told before the open: a file of /proc may act on being opened.
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 && KernelFileSystem(fs)) {
        struct stat status {};
        why = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) ? KindRefused(status.st_mode)
                                                                             : kSystemFile;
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
    if (::fstatfs(fd, &fs) == 0 && KernelFileSystem(fs)) {
        why = kSystemFile;
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; the flag goes so that reads behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE *OpenUserFile(const std::string &path, std::string &why, std::size_t limit) {
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return nullptr;
    auto *stream = new (std::nothrow) BoundedStream{fd, limit, limit};
    std::FILE *file =
        stream ? ::fopencookie(stream, "r", {ReadBounded, nullptr, SeekBounded, CloseBounded}) : nullptr;
    if (!file) {
        why = std::strerror(stream ? errno : ENOMEM);
        ::close(fd);
        delete stream;
        return nullptr;
    }
    Link(stream);
    return file;
}

std::FILE *OpenUserFileSeekable(const std::string &path, std::string &why, std::size_t limit) {
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || static_cast<unsigned long long>(status.st_size) > limit) {
        why = TooLarge(limit);
        ::close(fd);
        return nullptr;
    }
    std::FILE *file = ::fdopen(fd, "r");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::string UserFileReadFailure(int error, std::size_t limit) {
    if (error == EFBIG)
        return TooLarge(limit);
    if (error == ECANCELED)
        return "reading it was interrupted";
    return std::strerror(error);
}

std::string NotARegularFile(const std::string &path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode))
        return KindRefused(status.st_mode);
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 && KernelFileSystem(fs))
        return kSystemFile;
    return {};
}

bool ReadUserFileDescriptor(int fd, std::string &contents, std::string &why, std::size_t limit) {
    contents.clear();
    why.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        if (interrupted) {
            why = UserFileReadFailure(ECANCELED, limit);
            ok = false;
            break;
        }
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
            why = TooLarge(limit);
            ok = false;
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    if (!ok)
        contents.clear();
    return ok;
}

bool ReadUserFile(const std::string &path, std::string &contents, std::string &why, std::size_t limit) {
    contents.clear();
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return false;
    bool ok = ReadUserFileDescriptor(fd, contents, why, limit);
    ::close(fd);
    return ok;
}

void InterruptUserFileReads() { interrupted = 1; }
void ResumeUserFileReads() { interrupted = 0; }
bool UserFileReadsInterrupted() { return interrupted != 0; }
