#include "support/base/replacefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kLinkDepth = 40;

// The name a plain write of `name` would write: the file at the end of a chain of symbolic links,
// whether or not it exists yet. Empty with errno ELOOP for a chain without end.
std::string FollowLinks(const std::string &name) {
    std::string current = name;
    for (int depth = 0; depth <= kLinkDepth; ++depth) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
            return current;
        std::string points(buffer.data(), static_cast<std::size_t>(length));
        std::size_t slash = current.rfind('/');
        if (points.starts_with('/') || slash == std::string::npos)
            current = points;
        else
            current = current.substr(0, slash + 1) + points;
    }
    errno = ELOOP;
    return {};
}

// The names the writers of `base` give their new files: ".base.XXXXXX", six letters or digits.
bool IsTemporaryOf(const std::string &entry, const std::string &base) {
    if (entry.size() != base.size() + 8 || entry[0] != '.' || entry.compare(1, base.size(), base) != 0 ||
        entry[base.size() + 1] != '.')
        return false;
    for (std::size_t i = base.size() + 2; i < entry.size(); ++i)
        if (!((entry[i] >= 'a' && entry[i] <= 'z') || (entry[i] >= 'A' && entry[i] <= 'Z') ||
              (entry[i] >= '0' && entry[i] <= '9')))
            return false;
    return true;
}

// Removes the new files that writers of `base` killed before their rename left in the directory:
// only regular files of this user that no live writer holds (each writer locks its new file while
// it lives, and the system drops the lock of a killed one).
void ClearStaleTemporaries(const std::string &directory, const std::string &base) {
    DIR *folder = ::opendir(directory.c_str());
    if (!folder)
        return;
    int dirfd = ::dirfd(folder);
    while (struct dirent *entry = ::readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, base))
            continue;
        int fd = ::openat(dirfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            ::unlinkat(dirfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

std::string RandomLetters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 16);
        for (unsigned char &byte : bytes) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            byte = static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string text;
    for (unsigned char byte : bytes)
        text += letters[byte % (sizeof letters - 1)];
    return text;
}

bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

} // namespace

bool ReplacingFile::Fail(std::string why) {
    int error = errno;
    why_ = std::move(why);
    errno = error;
    return false;
}

ReplacingFile::ReplacingFile(const std::string &name, ReplaceRule rule) : name_(name) {
    target_ = FollowLinks(name);
    if (target_.empty()) {
        Fail(std::strerror(errno));
        return;
    }
    struct stat existing;
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            Fail(std::strerror(errno));
            return;
        }
        if (!S_ISREG(existing.st_mode)) {
            direct_ = true;
            // Without waiting: a named pipe that nothing reads fails at once (ENXIO) instead of
            // holding the program until a reader comes.
            int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                Fail(errno == ENXIO && S_ISFIFO(existing.st_mode) ? "it is a named pipe that nothing reads"
                                                                   : std::strerror(errno));
                return;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            file_ = ::fdopen(fd, "wb");
            if (!file_) {
                Fail(std::strerror(errno));
                ::close(fd);
            }
            return;
        }
        // The system's own answer to a plain write of this file (the file's mode, a read-only file
        // system, an immutable file): opened without emptying it, and closed again at once.
        if (rule == ReplaceRule::kDocument) {
            int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                Fail(std::strerror(errno));
                return;
            }
            ::close(fd);
        }
    }
    std::size_t slash = target_.rfind('/');
    directory_ = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
    base_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    ClearStaleTemporaries(directory_, base_);
    OpenBeside(directory_, base_);
}

bool ReplacingFile::OpenBeside(const std::string &directory, const std::string &base) {
    auto refused = [&] {
        int error = errno;
        if (IsRefusal(error)) {
            std::string folder = directory == "." ? "the current folder" : "the folder " + directory;
            Fail(folder + " may not be written (" + std::strerror(error) + ")");
        } else {
            Fail(std::strerror(error));
        }
        return false;
    };
    // A file without a name, linked in only once complete: a writer killed half way leaves nothing.
    // Its name is given through /proc, which an ordinary user may link from.
    int fd = -1;
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && IsRefusal(errno))
            return refused();
    }
    if (fd < 0) {
        std::string pattern = directory + (directory.ends_with('/') ? "." : "/.") + base + ".XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return refused();
        temporary_ = path.data();
    }
    // Held while this writer lives, so that no other writer of the name takes the file for stale.
    ::flock(fd, LOCK_EX | LOCK_NB);
    kept_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file_ = kept_ < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        Fail(std::strerror(errno));
        ::close(fd);
        if (kept_ >= 0)
            ::close(kept_);
        kept_ = -1;
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

ReplacingFile::~ReplacingFile() {
    if (file_ != nullptr)
        std::fclose(file_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    if (kept_ >= 0)
        ::close(kept_);
}

bool ReplacingFile::Close() {
    if (file_ == nullptr) {
        if (!closed_)
            errno = EBADF;
        return closed_ && !failed_;
    }
    std::FILE *file = file_;
    file_ = nullptr;
    closed_ = true;
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    failed_ = !ok;
    errno = error;
    if (!ok)
        Fail(std::strerror(error));
    return ok;
}

bool ReplacingFile::NameTemporary() {
    if (direct_ || !temporary_.empty())
        return true;
    if (kept_ < 0) {
        errno = EBADF;
        return Fail(std::strerror(errno));
    }
    const std::string from = "/proc/self/fd/" + std::to_string(kept_);
    const std::string prefix = directory_ + (directory_.ends_with('/') ? "." : "/.") + base_ + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + RandomLetters();
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return Fail(std::strerror(errno));
}

bool ReplacingFile::Replace() {
    if (direct_ && closed_ && !failed_)
        return true;
    if (!closed_ || failed_ || (temporary_.empty() && kept_ < 0)) {
        errno = EBADF;
        return Fail(std::strerror(errno));
    }
    mode_t mode;
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        // The new file would take the name with this process's owner and group: where the old file
        // has others that the new one cannot be given, a rename would change them (a file shared in
        // a folder of a group), or would be refused (another user's file in a sticky folder such as
        // /tmp). There the contents are written into the old file, as a plain write does.
        if (S_ISREG(old.st_mode) && !TakesOwner(old))
            return WriteInPlace();
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (!NameTemporary())
        return false;
    if (::chmod(temporary_.c_str(), mode) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(std::strerror(errno));
    temporary_.clear();
    if (kept_ >= 0)
        ::close(kept_);
    kept_ = -1;
    return true;
}

bool ReplacingFile::TakesOwner(const struct stat &old) {
    struct stat made;
    if (kept_ < 0 || ::fstat(kept_, &made) != 0)
        return true; // a file written by name only: nothing to compare
    if (made.st_uid == old.st_uid && made.st_gid == old.st_gid)
        return true;
    // Allowed to root, and for the group to a member of it.
    return ::fchown(kept_, old.st_uid, old.st_gid) == 0;
}

bool ReplacingFile::WriteInPlace() {
    int out = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        inplacefailure_ = static_cast<int>(ReplaceOutcome::kNotOpened);
        return Fail(std::strerror(errno));
    }
    std::vector<char> buffer(std::size_t{1} << 16);
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        ssize_t got = ::pread(kept_, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
        offset += got;
    }
    ok = ok && ::ftruncate(out, offset) == 0;
    int error = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        errno = error;
        inplacefailure_ = static_cast<int>(ReplaceOutcome::kNotWritten);
        return Fail(std::strerror(error));
    }
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    ::close(kept_);
    kept_ = -1;
    return true;
}

bool ReplacingFile::Commit() { return Close() && Replace(); }

std::FILE *OpenLogForWriting(const std::string &name, std::string &why, bool append) {
    why.clear();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0),
                    0666);
    if (fd < 0) {
        why = errno == ENXIO ? "it is a named pipe that nothing reads" : std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (!append && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(fd, append ? "a" : "w");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::string ReplaceFailure(ReplaceOutcome outcome, int error) {
    const std::string system = std::strerror(error);
    switch (outcome) {
    case ReplaceOutcome::kReplaced:
        return {};
    case ReplaceOutcome::kNotOpened:
        return "it could not be opened for writing (" + system + ")";
    case ReplaceOutcome::kNotWritten:
        return "it could not be written whole (" + system + ")";
    case ReplaceOutcome::kNotPutInPlace:
        break;
    }
    return "the new file could not take its name (" + system + ")";
}

ReplaceOutcome ReplaceFileContents(const std::string &name, std::string_view text, ReplaceRule rule,
                                   std::string *why) {
    ReplacingFile file(name, rule);
    auto failed = [&](ReplaceOutcome outcome) {
        int error = errno;
        if (why)
            *why = file.why().starts_with("the ") ? file.why() : ReplaceFailure(outcome, error);
        errno = error;
        return outcome;
    };
    if (!file.IsOpen())
        return failed(ReplaceOutcome::kNotOpened);
    if (std::fwrite(text.data(), 1, text.size(), file.file()) != text.size()) {
        int error = errno;
        file.Close();
        errno = error;
        return failed(ReplaceOutcome::kNotWritten);
    }
    if (!file.Close())
        return failed(ReplaceOutcome::kNotWritten);
    if (file.Replace())
        return ReplaceOutcome::kReplaced;
    const int inplace = file.inplacefailure();
    return failed(inplace ? static_cast<ReplaceOutcome>(inplace) : ReplaceOutcome::kNotPutInPlace);
}
