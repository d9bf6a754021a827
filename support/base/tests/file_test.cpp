/*
 * Checks reading through the file module, which works on one current file instead of a handle, and
 * the error module that holds the last message and code. The fixture supplies a file of five
 * bytes, "ABCDE".
 */
#include "support/base/file.h"

#include "support/base/error.h"
#include "support/base/exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class FileModule : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qp44-file-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        name = (dir / "short.bin").string();
        std::ofstream(name, std::ios::binary) << "ABCDE";
    }
    void TearDown() override {
        // Runs after each test of the fixture, even when no open succeeded, and before the
        // directory is removed.
        FileClose();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string name;
};
} // namespace

TEST_F(FileModule, ReadsSeeksAndSkips) {
    ASSERT_EQ(FileOpen(name.c_str()), 1);
    EXPECT_STREQ(FileCurrentName(), name.c_str());
    EXPECT_EQ(FileGetc(), 'A');
    // The offset goes from 1 to 1, then to 3 with the next skip, where 'D' stands.
    FileSkip(0);
    EXPECT_EQ(FileTell(), 1);
    FileSkip(2);
    EXPECT_EQ(FileGetc(), 'D');
    FileSeek(1);
    char buffer[3];
    FileRead(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "BCD");
}

TEST_F(FileModule, ReadingPastTheEndRaisesCodeOneNamingTheFile) {
    ASSERT_EQ(FileOpen(name.c_str()), 1);
    char buffer[8];
    // Eight bytes are asked of a file of five. The region is needed because a code thrown with no
    // frame open is fatal.
    int code = GuardedRegion([&] { FileRead(buffer, sizeof buffer); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::string(ErrorMessage), name + ": Read past end of file");
    EXPECT_EQ(ErrorCode(), 1);
}

TEST_F(FileModule, DirectoriesAndMissingFilesDoNotOpen) {
    EXPECT_EQ(FileOpen(dir.string().c_str()), 0);
    EXPECT_EQ(FileOpen((dir / "missing").string().c_str()), 0);
}

TEST(ErrorModule, MessagesAreCutAtTheBufferSize) {
    std::string longText(2000, 'x');
    ErrorSet(5, "%s", longText.c_str());
    EXPECT_EQ(std::string(ErrorMessage), longText.substr(0, kErrorMessageSize - 1));
    EXPECT_EQ(ErrorCode(), 5);
    // The argument is the buffer being written, so the old text must survive until it is
    // formatted. The seven characters of "again: " push as many x's off the end.
    ErrorSet(6, "again: %s", ErrorMessage); // its own message as an argument
    EXPECT_EQ(std::string(ErrorMessage), ("again: " + longText).substr(0, kErrorMessageSize - 1));
}

TEST(ErrorModule, PrinterReplacesTheStandardOutput) {
    // Static, because a lambda that captures nothing is needed for the conversion to a function
    // pointer.
    static std::string printed;
    printed.clear();
    ErrorSetPrinter([](const char *format, va_list args) {
        char text[64];
        std::vsnprintf(text, sizeof text, format, args);
        printed += text;
    });
    ErrorPrintf("%d-%s", 12, "ab");
    // The printer outlasts the test, so it is reset or later messages would still go into
    // `printed`.
    ErrorSetPrinter(nullptr);
    EXPECT_EQ(printed, "12-ab");
}
