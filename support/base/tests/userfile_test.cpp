#include "support/base/userfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class UserFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("userfile-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string At(const char *name) const { return (dir / name).string(); }
    fs::path dir;
};

// Nothing but a regular file is opened, and nothing waits: a named pipe with no writer would block
// the open for ever, and a device such as /dev/zero would be read without end.
TEST_F(UserFileTest, OnlyARegularFileIsOpenedAndEverythingElseIsRefusedWithItsReason) {
    std::ofstream(At("plain.txt")) << "two\nlines\n";
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    fs::create_directories(At("folder"));
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = At("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        const char *why; // empty: opened
    } cases[] = {
        {At("plain.txt"), ""},
        {At("pipe"), "it is a named pipe, not a regular file"},
        {At("folder"), "it is a directory"},
        {socketPath, "it is a socket, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        {At("missing"), "there is no such file"},
        {At("plain.txt/below"), "there is no such file"},
        {"", "no file was named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        std::FILE *file = OpenUserFile(c.path, why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(file != nullptr, *c.why == '\0');
        if (file) {
            char line[16] = {};
            ASSERT_NE(std::fgets(line, sizeof line, file), nullptr); // reads as usual once opened
            EXPECT_STREQ(line, "two\n");
            std::fclose(file);
        }
        std::string contents;
        EXPECT_EQ(ReadUserFile(c.path, contents, why), *c.why == '\0');
        EXPECT_EQ(why, c.why);
        bool exists = c.path.find("missing") == std::string::npos && c.path.find("below") == std::string::npos &&
                      !c.path.empty();
        EXPECT_EQ(NotARegularFile(c.path), exists ? c.why : "");
    }
    ::close(sock);
}

TEST_F(UserFileTest, AWholeFileIsReadUpToItsBoundAndRefusedPastIt) {
    std::string text(200000, 'x');
    text += "end";
    std::ofstream(At("big.txt"), std::ios::binary) << text;
    std::string contents, why;
    ASSERT_TRUE(ReadUserFile(At("big.txt"), contents, why));
    EXPECT_EQ(contents, text);
    EXPECT_TRUE(why.empty());

    EXPECT_TRUE(ReadUserFile(At("big.txt"), contents, why, text.size())); // exactly at the bound
    EXPECT_FALSE(ReadUserFile(At("big.txt"), contents, why, text.size() - 1));
    EXPECT_EQ(why, "it is larger than " + std::to_string(text.size() - 1) + " bytes");
    EXPECT_TRUE(contents.empty()); // nothing half-read is handed on
}

// The kernel's own files stat as regular files but are made as they are read: /proc/kmsg waits
// for ever, others read without end. They are no user's file.
TEST_F(UserFileTest, FilesOfProcAndSysAreRefused) {
    for (const char *path : {"/proc/self/status", "/proc/kmsg", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        SCOPED_TRACE(path);
        struct stat status {};
        if (::stat(path, &status) != 0)
            continue; // not on every system
        std::string why;
        EXPECT_EQ(OpenUserFile(path, why), nullptr);
        EXPECT_EQ(why, "it is a file of the system's /proc or /sys, not a regular file");
        EXPECT_EQ(NotARegularFile(path), why);
        EXPECT_EQ(OpenUserFileDescriptor(path, why), -1);
    }
    EXPECT_EQ(NotARegularFile("/proc/self"), "it is a directory");
}

// The streaming form reads as any stream up to its bound; a read past it fails, and the reason
// says so, so that a stream reader never holds more than the bound.
TEST_F(UserFileTest, TheStreamStopsAtItsBoundAndSaysWhy) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    std::ofstream(At("lines.txt"), std::ios::binary) << text;
    std::string why;
    for (std::size_t limit : {text.size(), text.size() + 1, std::size_t{100}}) {
        SCOPED_TRACE(limit);
        std::FILE *file = OpenUserFile(At("lines.txt"), why, limit);
        ASSERT_NE(file, nullptr);
        std::string read;
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, file))
            read += buffer;
        const bool failed = std::ferror(file);
        const int error = errno;
        std::fclose(file);
        EXPECT_EQ(failed, limit < text.size());
        if (failed) {
            EXPECT_LE(read.size(), limit);
            EXPECT_EQ(UserFileReadFailure(error, limit), "it is larger than 100 bytes");
        } else {
            EXPECT_EQ(read, text);
        }
    }
    // Seeking works, and what is left follows the place.
    std::FILE *file = OpenUserFile(At("lines.txt"), why);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), static_cast<long>(text.size()));
    ASSERT_EQ(std::fseek(file, 5, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(file), '0');
    std::fclose(file);

    // The seekable form: a plain stream (its descriptor is there), a larger file refused at once.
    file = OpenUserFileSeekable(At("lines.txt"), why);
    ASSERT_NE(file, nullptr);
    EXPECT_GE(::fileno(file), 0);
    std::fclose(file);
    EXPECT_EQ(OpenUserFileSeekable(At("lines.txt"), why, 100), nullptr);
    EXPECT_EQ(why, "it is larger than 100 bytes");
    EXPECT_EQ(OpenUserFileSeekable("/dev/zero", why), nullptr);
    EXPECT_EQ(why, "it is a device, not a regular file");
}

// A program's SIGINT or SIGTERM handler interrupts every read of a user file: the reader stops at
// its next buffer with the reason instead of going on to the end.
TEST_F(UserFileTest, AnInterruptionStopsEveryReadUntilReadsResume) {
    std::ofstream(At("text.txt")) << std::string(100000, 'y');
    std::string why, contents;
    std::FILE *file = OpenUserFile(At("text.txt"), why);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(std::fgetc(file), EOF);
    InterruptUserFileReads();
    EXPECT_TRUE(UserFileReadsInterrupted());
    char buffer[8192];
    while (std::fread(buffer, 1, sizeof buffer, file) > 0) {
    }
    EXPECT_TRUE(std::ferror(file));
    EXPECT_EQ(UserFileReadFailure(errno), "reading it was interrupted");
    std::fclose(file);
    EXPECT_FALSE(ReadUserFile(At("text.txt"), contents, why));
    EXPECT_EQ(why, "reading it was interrupted");
    ResumeUserFileReads();
    EXPECT_FALSE(UserFileReadsInterrupted());
    EXPECT_TRUE(ReadUserFile(At("text.txt"), contents, why));
    EXPECT_EQ(contents.size(), 100000u);
}

} // namespace
