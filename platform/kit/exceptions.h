// The kit's exceptions. Every failure the kit reports is one of these classes, so callers can catch
// a whole family (every argument error) or one kind.
#pragma once

#include <stdexcept>
#include <string>

namespace kit {

class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A function was handed an argument it cannot use.
class ArgumentError : public Exception {
  public:
    using Exception::Exception;
};
class NullArgumentError : public ArgumentError {
  public:
    using ArgumentError::ArgumentError;
};
class BadArgumentError : public ArgumentError {
  public:
    using ArgumentError::ArgumentError;
};

// The operation was given up; the caller undoes what it started.
class AbandonError : public Exception {
  public:
    using Exception::Exception;
};

// A resource entry that was read without a presence test does not exist.
class MissingResourceError : public Exception {
  public:
    using Exception::Exception;
};

// A system call on a file or directory failed.
class FileSystemError : public Exception {
  public:
    FileSystemError(int error, std::string file);
    int Error() const { return error_; }
    const std::string &File() const { return file_; }

  private:
    int error_;
    std::string file_;
};

class NameError : public Exception {
  public:
    using Exception::Exception;
};

// A text that should hold a number does not.
class NumberSyntaxError : public Exception {
  public:
    using Exception::Exception;
};

// A resource file that does not follow the format; the message names the file and the line.
class ResourceFormatError : public Exception {
  public:
    ResourceFormatError(const std::string &file, int line, const std::string &message);
    int Line() const { return line_; }

  private:
    int line_;
};

} // namespace kit
