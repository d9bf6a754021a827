/*
 * Wraps a C stream that is opened through a descriptor, so that flags and file type can be settled
 * before buffering starts. Failures of the system and stream calls are raised as FileSystemError
 * with the errno value and the file's name. After Close the object holds no stream, and reading,
 * writing and seeking then raise EBADF. The two whole-file functions at the end serve callers that
 * need no open file.
 */
#include "platform/kit/file.h"

#include "platform/kit/exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

File::File(const Path &path, Mode mode) : name_(path.ToString()) {
    int flags = 0;
    const char *fmode = "r";
    switch (mode) {
    case Mode::Read:
        flags = O_RDONLY;
        fmode = "r";
        break;
    case Mode::Write:
        flags = O_WRONLY | O_CREAT;
        // With fdopen, "w" does not empty the file; only O_TRUNC in the open flags does, so here
        // the old content past the written part stays.
        fmode = "w";
        break;
    case Mode::Append:
        flags = O_WRONLY | O_CREAT | O_APPEND;
        fmode = "a";
        break;
    case Mode::Create:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        fmode = "w";
        break;
    }
    // Without waiting: a named pipe that nothing reads fails at once (ENXIO) instead of holding
    // the program; the flag goes again once it is open.
    int fd = ::open(name_.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        throw FileSystemError(errno, name_);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Opening a directory for reading succeeds, so the type is checked here rather than letting
    // the first read fail.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileSystemError(EISDIR, name_);
    }
    file_ = ::fdopen(fd, fmode);
    if (!file_) {
        // Saved first, because close may change errno.
        int e = errno;
        ::close(fd);
        throw FileSystemError(e, name_);
    }
}

File::File(std::FILE *stream, std::string name) : file_(stream), name_(std::move(name)) {
    if (!file_)
        throw FileSystemError(EBADF, name_);
}

File::~File() {
    if (file_)
        std::fclose(file_);
}

void File::Fail() { throw FileSystemError(errno ? errno : EIO, name_); }

bool File::ReadLine(std::string &line) {
    if (!file_)
        throw FileSystemError(EBADF, name_);
    char *buffer = nullptr;
    size_t capacity = 0;
    // Cleared so that Fail reports an error of this read, not one left by an earlier call.
    errno = 0;
    ssize_t n = ::getline(&buffer, &capacity, file_);
    if (n < 0) {
        std::free(buffer);
        if (std::ferror(file_))
            Fail();
        return false;
    }
    // For "ab\r\n" n goes from 4 to 2. A last line without "\n" is returned whole, including a
    // "\r" at its end.
    if (n > 0 && buffer[n - 1] == '\n') {
        --n;
        if (n > 0 && buffer[n - 1] == '\r')
            --n;
    }
    line.assign(buffer, static_cast<size_t>(n));
    std::free(buffer);
    return true;
}

void File::Write(std::string_view text) {
    if (!file_)
        throw FileSystemError(EBADF, name_);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        Fail();
}

long File::Position() {
    if (!file_)
        throw FileSystemError(EBADF, name_);
    long p = std::ftell(file_);
    if (p < 0)
        Fail();
    return p;
}

void File::Seek(long position) {
    if (!file_)
        throw FileSystemError(EBADF, name_);
    if (std::fseek(file_, position, SEEK_SET) != 0)
        Fail();
}

void File::Close() {
    if (!file_)
        return;
    // The member is cleared before fclose, which releases the stream even when it fails, so the
    // destructor cannot close it twice.
    std::FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0)
        throw FileSystemError(errno ? errno : EIO, name_);
}

std::string ReadWholeFile(const Path &path) {
    std::string name = path.ToString();
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError(errno, name);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            throw FileSystemError(e, name);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

void WriteWholeFile(const Path &path, std::string_view text) {
    File f(path, File::Mode::Create);
    // Closed explicitly because the destructor ignores a failed flush.
    f.Write(text);
    f.Close();
}

} // namespace kit
