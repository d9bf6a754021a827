#include "platform/os/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(FindLibrary, LooksInTheRootThenBesideTheProgramThenTheSearchDirectories) {
    namespace fs = std::filesystem;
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
    EXPECT_EQ(FindLibrary("./b.so", dirs), "");
    ::unsetenv("QP44ROOT");
    fs::remove_all(base);
}

} // namespace
