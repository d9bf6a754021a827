#include "support/base/replacefile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

ReplacingFile::ReplacingFile(const std::string &name) : name_(name), target_(name) {
    struct stat link;
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *resolved = ::realpath(name.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    struct stat existing;
    if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        direct_ = true;
        // Without waiting: a named pipe that nothing reads fails at once (ENXIO) instead of
        // holding the program until a reader comes.
        int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            int error = errno;
            ::close(fd);
            errno = error;
        }
        return;
    }
    std::size_t slash = target_.rfind('/');
    std::string directory = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = directory + (directory.ends_with('/') ? "." : "/.") + base + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return;
    temporary_ = path.data();
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        int error = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        errno = error;
    }
}

ReplacingFile::~ReplacingFile() {
    if (file_ != nullptr)
        std::fclose(file_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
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
    return ok;
}

bool ReplacingFile::Replace() {
    if (direct_ && closed_ && !failed_)
        return true;
    if (!closed_ || failed_ || temporary_.empty()) {
        errno = EBADF;
        return false;
    }
    mode_t mode;
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(temporary_.c_str(), mode) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        return false;
    temporary_.clear();
    return true;
}

bool ReplacingFile::Commit() { return Close() && Replace(); }

std::FILE *OpenLogForWriting(const std::string &name, std::string &why) {
    why.clear();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = errno == ENXIO ? "it is a named pipe that nothing reads" : std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(fd, "w");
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

ReplaceOutcome ReplaceFileContents(const std::string &name, std::string_view text) {
    ReplacingFile file(name);
    if (!file.IsOpen())
        return ReplaceOutcome::kNotOpened;
    if (std::fwrite(text.data(), 1, text.size(), file.file()) != text.size()) {
        int error = errno;
        file.Close();
        errno = error;
        return ReplaceOutcome::kNotWritten;
    }
    if (!file.Close())
        return ReplaceOutcome::kNotWritten;
    return file.Replace() ? ReplaceOutcome::kReplaced : ReplaceOutcome::kNotPutInPlace;
}
