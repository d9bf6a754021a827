#include "support/base/userfile.h"

#include <gtest/gtest.h>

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

} // namespace
