/*
 * Checks the order in which FindLibrary and FindProgram look for a file, using small directory
 * trees made under the temporary directory. Each test points QP44ROOT at its own tree, puts files
 * of the same name in more than one place and expects the path of the one that should win. The
 * environment belongs to the whole process, so both tests undo their changes at the end and delete
 * their tree.
 */
#include "platform/os/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(FindLibrary, LooksInTheRootThenBesideTheProgramThenTheSearchDirectories) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs that run at the same time out of each other's
    // trees.
    fs::path base = fs::temp_directory_path() / ("findlib-" + std::to_string(::getpid()));
    fs::create_directories(base / "root/lib");
    fs::create_directories(base / "extra");
    std::ofstream(base / "root/lib/a.so") << "x";
    std::ofstream(base / "extra/a.so") << "x";
    std::ofstream(base / "extra/b.so") << "x";
    ::setenv("QP44ROOT", (base / "root").c_str(), 1);
    std::vector<std::string> dirs{(base / "extra").string()};
    EXPECT_EQ(FindLibrary("a.so", dirs), (base / "root/lib/a.so").string());
    EXPECT_EQ(FindLibrary("b.so", dirs), (base / "extra/b.so").string());
    EXPECT_EQ(FindLibrary("c.so", dirs), "");
    // A name with '/' is used as given, and never searched.
    EXPECT_EQ(FindLibrary((base / "extra/b.so").string()), (base / "extra/b.so").string());
    // b.so exists in extra, but the '/' makes this a path from the working directory, so the
    // search list does not help.
    EXPECT_EQ(FindLibrary("./b.so", dirs), "");
    ::unsetenv("QP44ROOT");
    fs::remove_all(base);
}

TEST(FindProgramTest, RootThenBesideTheProgramThenPath) {
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path() / ("findprog-" + std::to_string(::getpid()));
    fs::create_directories(base / "root/bin");
    fs::create_directories(base / "path1");
    fs::create_directories(base / "path2");
    auto tool = [&](const fs::path &path, bool executable) {
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
    };
    tool(base / "root/bin/both", true);
    tool(base / "path1/both", true);
    tool(base / "path1/plain", false); // not executable: passed over
    tool(base / "path2/plain", true);
    fs::create_directories(base / "path1/dir"); // a directory is no program
    tool(base / "path2/dir", true);
    const char *oldPath = std::getenv("PATH");
    // Copied at once, because the setenv of PATH below may invalidate the pointer that getenv
    // returned.
    std::string savedPath = oldPath ? oldPath : "";
    ::setenv("QP44ROOT", (base / "root").c_str(), 1);
    ::setenv("PATH", ((base / "path1").string() + ":" + (base / "path2").string()).c_str(), 1);
    EXPECT_EQ(FindProgram("both"), (base / "root/bin/both").string());
    EXPECT_EQ(FindProgram("plain"), (base / "path2/plain").string());
    EXPECT_EQ(FindProgram("dir"), (base / "path2/dir").string());
    // Unlike FindLibrary, which answers a failed search with an empty string, this gives the name
    // back.
    EXPECT_EQ(FindProgram("missing"), "missing");
    EXPECT_EQ(FindProgram("sub/both"), "sub/both"); // a path is used as given
    // Beside the running program: the test program's own name finds itself.
    std::string self = ProgramDirectory() + "/os_tests";
    EXPECT_EQ(FindProgram("os_tests"), self);
    ::setenv("PATH", savedPath.c_str(), 1);
    ::unsetenv("QP44ROOT");
    fs::remove_all(base);
}

} // namespace
