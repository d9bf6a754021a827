#include "platform/os/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FindLibraryTest : public testing::Test {
  protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("findlib-" + std::to_string(::getpid()));
        fs::create_directories(base_ / "root" / "lib");
        fs::create_directories(base_ / "search1");
        fs::create_directories(base_ / "search2");
        fs::create_directories(base_ / "work");
        if (const char *root = std::getenv("QP44ROOT"))
            oldRoot_ = root;
        ::setenv("QP44ROOT", (base_ / "root").c_str(), 1);
    }
    void TearDown() override {
        if (oldRoot_.empty())
            ::unsetenv("QP44ROOT");
        else
            ::setenv("QP44ROOT", oldRoot_.c_str(), 1);
        fs::remove_all(base_);
    }
    void Touch(const fs::path &p) { std::ofstream(p) << "x"; }

    fs::path base_;
    std::string oldRoot_;
};

TEST_F(FindLibraryTest, OrderOfThePlacesLookedIn) {
    std::vector<std::string> search{(base_ / "search1").string(), (base_ / "search2").string()};
    EXPECT_EQ(FindLibrary("a.so", search), "");
    Touch(base_ / "search2" / "a.so");
    EXPECT_EQ(FindLibrary("a.so", search), (base_ / "search2" / "a.so").string());
    Touch(base_ / "search1" / "a.so");
    EXPECT_EQ(FindLibrary("a.so", search), (base_ / "search1" / "a.so").string());
    Touch(base_ / "root" / "lib" / "a.so");
    EXPECT_EQ(FindLibrary("a.so", search), (base_ / "root" / "lib" / "a.so").string());
}

TEST_F(FindLibraryTest, PathsAsGivenDirectoriesAndTheWorkingDirectory) {
    EXPECT_EQ(FindLibrary("./x.so"), "./x.so");
    EXPECT_EQ(FindLibrary("/no/such/x.so"), "/no/such/x.so");
    EXPECT_EQ(FindLibrary(""), "");
    fs::create_directories(base_ / "root" / "lib" / "d.so");
    EXPECT_EQ(FindLibrary("d.so"), ""); // a directory is no library
    Touch(base_ / "work" / "w.so");
    fs::path old = fs::current_path();
    fs::current_path(base_ / "work");
    EXPECT_EQ(FindLibrary("w.so"), "");
    std::vector<std::string> withDot{"."};
    EXPECT_EQ(FindLibrary("w.so", withDot), "./w.so");
    fs::current_path(old);
}

TEST(RunningProgramTest, DirectoryHoldsThisProgram) {
    std::string dir = RunningProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "os_tests"));
}

TEST(OpenLibraryTest, FailureGivesTheReason) {
    std::string reason;
    EXPECT_EQ(OpenLibrary("/no/such/library.so", &reason), nullptr);
    EXPECT_NE(reason.find("library.so"), std::string::npos);
    EXPECT_EQ(LibrarySymbol(nullptr, "x"), nullptr);
}

} // namespace
