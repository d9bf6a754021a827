// The files the librarian writes besides its reports: the new library (or an extracted file named by
// -O), which replaces its output only once it is complete, and the private copy of a library that a
// replacement is spliced into.
#pragma once

#include "support/base/replacefile.h"
#include "toolchain/librarian/librarian.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The library being written: a temporary file beside the output, renamed over it only when the
// whole library is written and closed, so a failed run leaves the previous output (or none).
class Librarian::Output : public ReplacingFile {
  public:
    // A library is a build output: a read-only one is replaced, as the GNU archiver replaces its own.
    Output(const std::string &name, std::vector<char> &buffer) : ReplacingFile(name, ReplaceRule::kBuildOutput) {
        bufferok_ = file() && std::setvbuf(file(), buffer.data(), _IOFBF, buffer.size()) == 0;
    }
    bool bufferok() const { return bufferok_; }
    // Closes the temporary file and puts it in the output's place: false when any step fails;
    // renamefailed tells whether it was the rename.
    bool Commit(bool *renamefailed = nullptr) {
        if (!Close())
            return false;
        if (!Replace()) {
            if (renamefailed)
                *renamefailed = true;
            return false;
        }
        return true;
    }

  private:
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
