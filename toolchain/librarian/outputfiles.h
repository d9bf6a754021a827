// The files the librarian writes besides its reports: the new library (or an extracted file named by
// -O), which replaces its output only once it is complete, and the private copy of a library that a
// replacement is spliced into.
#pragma once

#include "toolchain/librarian/librarian.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The library being written: a temporary file beside the output, renamed over it only when the
// whole library is written and closed, so a failed run leaves the previous output (or none).
class Librarian::Output {
  public:
    Output(const std::string &name, std::vector<char> &buffer) : name_(name) {
        std::size_t slash = name.rfind('/');
        std::string directory = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
        std::string pattern = directory + "/.qp44libr-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        int fd = ::mkstemp(path.data());
        if (fd < 0)
            return;
        temporary_ = path.data();
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            return;
        }
        bufferok_ = std::setvbuf(file_, buffer.data(), _IOFBF, buffer.size()) == 0;
    }
    ~Output() {
        if (file_)
            std::fclose(file_);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
    std::FILE *file() const { return file_; }
    bool bufferok() const { return bufferok_; }
    // Closes the temporary file and puts it in the output's place, with the mode of the file it
    // replaces, or the mode a new file gets. False when any step fails; renamefailed tells whether
    // it was the rename.
    bool Commit(bool *renamefailed = nullptr) {
        std::FILE *file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0)
            return false;
        mode_t mode;
        struct stat old;
        if (::stat(name_.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::chmod(temporary_.c_str(), mode) != 0)
            return false;
        if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
            if (renamefailed)
                *renamefailed = true;
            return false;
        }
        temporary_.clear();
        return true;
    }

    const std::string &temporary() const { return temporary_; }

  private:
    std::string name_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    bool bufferok_ = false;
};

// A private temporary file (in the system's temporary directory) for a library's spliced copy;
// removed with the object.
class Librarian::SplicedLibrary {
  public:
    SplicedLibrary();
    ~SplicedLibrary() {
        if (file_)
            std::fclose(file_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    std::FILE *file() const { return file_; }
    const std::string &path() const { return path_; }
    // Closes the file for writing; false on failure.
    bool Close() {
        std::FILE *file = file_;
        file_ = nullptr;
        return std::fclose(file) == 0;
    }
    // Removes the file now; false when that fails.
    bool Remove() {
        std::string path = path_;
        path_.clear();
        return ::unlink(path.c_str()) == 0;
    }

  private:
    std::string path_;
    std::FILE *file_ = nullptr;
};
