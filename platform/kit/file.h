// Files read by whole lines and written as text.
#pragma once

#include "platform/kit/path.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace kit {

class File {
  public:
    enum class Mode {
        Read,   // an existing file from its start
        Write,  // made when missing, kept otherwise; written from its start
        Append, // made when missing; written at its end
        Create, // made anew, emptied when it exists
    };

    // Raises FileSystemError with the errno value and the file name.
    File(const Path &path, Mode mode);
    // Takes over a stream opened for reading elsewhere (a file the user named, checked as it was
    // opened); name is the file's name in failures.
    File(std::FILE *stream, std::string name);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // The next line without its "\n" (and without a "\r" right before it); false at the end.
    bool ReadLine(std::string &line);
    void Write(std::string_view text);
    long Position();
    void Seek(long position);
    // Closes the file; a failure to write what was buffered raises FileSystemError.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Name() const { return name_; }

  private:
    [[noreturn]] void Fail();

    std::FILE *file_ = nullptr;
    std::string name_;
};

// The whole content of a file; raises FileSystemError.
std::string ReadWholeFile(const Path &path);
// Replaces the content of a file; raises FileSystemError.
void WriteWholeFile(const Path &path, std::string_view text);

} // namespace kit
