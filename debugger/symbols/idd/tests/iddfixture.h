// Debug files for the database's tests: the generated fixtures of the symbols folder, and small
// variants rendered from descriptions in a test's own temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/base/error.h"
#include "tests/tools/zobjgen/zobjgen.h"

// The directory the build rendered the fixture descriptions into.
inline std::string FixturePath(const std::string &name) { return std::string(SYMBOLS_FIXTURES) + "/" + name; }

// Renders a description into a file of the directory.
inline std::string RenderFixture(const std::filesystem::path &dir, const std::string &name,
                                 const std::string &description) {
    zobjgen::Generator generator;
    zobjgen::Bytes bytes = generator.Render(description);
    std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// A small debug file whose parts a test replaces: the sections, symbols and modules rows, the patch
// bytes and the unit records that follow the tables.
struct DebugFileParts {
    std::string sections = "ROW 0 \"code\" 0x1000 0x100 6\n";
    std::string symbols = "ROW 0x100 \"main\" 0 1 \"\" 0 0\n";
    std::string modules = "ROW \"m.zob\" \"\" \"m.c\" \"\" \"\" \"\" @unit -1 0 0 0 0xff\n";
    std::string patch = "<>";
    std::string units =
        "START_MODULE 1 2 2 \"m.zob\"\nMARK unit\nDEBUG_RECORDS\nREC 13 0 6\nEND_RECORDS\nEND_MODULE\n";

    std::string Description() const {
        return "DEBUG_FILE\nSTART_MODULE 1 0x7E042 2 \"1st\"\nHEADER_SECTION \"header\" 0x1000\nRAW_DEBUG "
               "\"raw\" <>\n"
               "PATCH_BYTES \"patch\" " +
               patch + "\nSECTION_TABLE \"sections\"\n" + sections + "END_TABLE\nSYMBOL_TABLE \"symbols\"\n" +
               symbols + "END_TABLE\nMODULE_MAP \"modules\"\n" + modules + "END_TABLE\n" + units +
               "END_MODULE\n";
    }
};

// Collects what the error module prints (the fallback names of a unit's debug file).
class PrintCapture {
  public:
    PrintCapture() {
        text().clear();
        ErrorSetPrinter([](const char *format, va_list args) {
            char buffer[1024];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            text() += buffer;
        });
    }
    ~PrintCapture() { ErrorSetPrinter(nullptr); }
    static std::string &text() {
        static std::string printed;
        return printed;
    }
};

// A fresh temporary directory, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            std::filesystem::temp_directory_path() / ("idd_" + std::string(info->test_suite_name()) + "_" +
                                                      info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};
