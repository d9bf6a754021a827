#include "debugger/engine/userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "debugger/engine/output.h"
#include "support/base/inputfiles.h"
#include "support/base/replacefile.h"
#include "support/base/searchpath.h"

std::FILE *OpenUserFileAlongSearchPath(const std::string &name, std::string &why, std::string *path) {
    why.clear();
    if (name.empty()) {
        why = "no file was named";
        return nullptr;
    }
    // Found by looking, not by opening, so that a pipe along the way is never waited on.
    std::string found = FindUserFileOnSearchPath(name.c_str());
    if (found.empty()) {
        why = "there is no such file";
        return nullptr;
    }
    std::FILE *file = OpenBoundedUserFile(found, why);
    if (file && path)
        *path = found;
    return file;
}

std::FILE *OpenBoundedUserFile(const std::string &path, std::string &why) {
    // A plain stream (its readers take its descriptor and seek), refused when larger than the bound.
    return OpenUserFileSeekable(path, why);
}

std::string UserFileWriteRefusal(const std::string &name) {
    if (name.empty())
        return "no file was named";
    if (std::string why = NotARegularFile(name); !why.empty())
        return why;
    return InputRefusal(name);
}

std::string InputRefusal(const std::string &name) {
    // The files the run reads at this moment or needs again (the scripts on the include stack, the
    // start-up files while they run, the programs' files) are those marked in this process, which
    // every list of inputs knows, as it knows the option files: a list with no file of its own asks
    // about them alone.
    return InputFiles().Refusal(name);
}

std::FILE *OpenUserFileForAppending(const std::string &name, bool truncate, std::string &why) {
    // A device takes a log (/dev/null, a terminal), and says when a write fails; a pipe would hold
    // every command until it is read, and a directory or a socket takes no writes.
    auto refused = [](const std::string &file) {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) ||
            S_ISBLK(status.st_mode))
            return std::string();
        return NotARegularFile(file);
    };
    why = name.empty() ? "no file was named" : refused(name);
    if (why.empty())
        why = InputRefusal(name);
    if (!why.empty())
        return nullptr;
    // O_NONBLOCK: a pipe put there since the look above is refused (ENXIO) rather than waited on.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        int error = errno;
        why = refused(name);
        if (why.empty())
            why = std::strerror(error);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        why = "it is a named pipe, not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(fd, "a");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

std::unique_ptr<ReplacingFile> ReplaceUserFile(const std::string &name) {
    if (std::string why = UserFileWriteRefusal(name); !why.empty())
        DebugError(44, ": can't write file %s: %s", name.c_str(), why.c_str());
    auto file = std::make_unique<ReplacingFile>(name);
    if (!file->IsOpen())
        DebugError(44, ": can't write file %s: %s", name.c_str(), file->why().c_str());
    return file;
}

void CommitUserFile(ReplacingFile &file) {
    if (!file.Commit())
        DebugError(44, ": can't write file %s: %s", file.name().c_str(), file.why().c_str());
}
