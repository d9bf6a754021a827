// A writer for the tests of readers that must not read a named pipe: it writes a text into the pipe
// once a reader opens it, and tells what no one read.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// Writes a text into a named pipe once a reader opens it; what no one read is taken back at the end.
class pipeWriter {
  public:
    pipeWriter(const std::string &path, std::string text) : path_(path) {
        writer_ = std::thread([this, text] {
            int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                ssize_t written = ::write(fd, text.data(), text.size());
                (void)written;
                ::close(fd);
            }
        });
    }
    // The text left in the pipe: all of it when no one read it.
    std::string Unread() {
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        std::string left;
        char buffer[256];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            left.append(buffer, static_cast<std::size_t>(got));
        if (fd >= 0)
            ::close(fd);
        return left;
    }
    ~pipeWriter() {
        if (writer_.joinable())
            Unread();
    }

  private:
    std::string path_;
    std::thread writer_;
};
