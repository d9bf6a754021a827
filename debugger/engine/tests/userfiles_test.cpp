// The writers of files the user names to a command or a window (a log, a session, a dump, a saved
// profile or window's contents) against a file the run reads at that moment or needs again: every
// name of it is refused with the reason and the file keeps its bytes; once it is no input any more,
// the same names are written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/userfiles.h"
#include "support/base/inputfiles.h"
#include "support/base/replacefile.h"

namespace fs = std::filesystem;

namespace {

class UserFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "userfiles.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "sub");
        script = (dir / "s.cl").string();
    }
    // The script, with a hard and a symbolic link to it (made anew: a replacing write parts a link).
    void MakeScript() {
        fs::remove(dir / "sub" / "hard");
        fs::remove(dir / "sub" / "soft");
        fs::remove(script);
        std::ofstream(script) << "log s.cl\n";
        fs::create_hard_link(script, dir / "sub" / "hard");
        fs::create_symlink("../s.cl", dir / "sub" / "soft");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Contents() const {
        std::ifstream in(script);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
    std::string script;
    TestFrontEnd frontEnd; // the engine's errors need a debugger
};

// What each writer says of a name: empty when it wrote the file.
struct Writer {
    const char *label;
    std::function<std::string(const std::string &)> write;
};

const Writer kWriters[] = {
    {"the check of the windows' saves", [](const std::string &name) { return UserFileWriteRefusal(name); }},
    {"a log",
     [](const std::string &name) {
         std::string why;
         if (std::FILE *file = OpenUserFileForAppending(name, false, why)) {
             std::fputs("logged\n", file);
             std::fclose(file);
         }
         return why;
     }},
    {"a command's replacing write", [](const std::string &name) {
         int failed = GuardedRegion([&] {
             std::unique_ptr<ReplacingFile> file = ReplaceUserFile(name);
             std::fputs("replaced\n", file->file());
             CommitUserFile(*file);
         });
         return failed ? LastErrorText() : std::string();
     }}};

TEST_F(UserFilesTest, AFileTheRunReadsIsRefusedByEveryNameUntilItIsNoInput) {
    const std::string names[] = {script, (dir / "." / "s.cl").string(), (dir / "sub" / ".." / "s.cl").string(),
                                 (dir / "sub" / "hard").string(), (dir / "sub" / "soft").string()};
    for (const Writer &writer : kWriters) {
        SCOPED_TRACE(writer.label);
        MakeScript();
        {
            InputFileMark mark(script, "script file");
            for (const std::string &name : names) {
                SCOPED_TRACE(name);
                const std::string why = writer.write(name);
                EXPECT_NE(why.find("it is the same file as the script file " + script + ", which this run reads"),
                          std::string::npos)
                    << why;
                EXPECT_EQ(Contents(), "log s.cl\n");
            }
        }
        // No input any more: written.
        const std::string why = writer.write(script);
        EXPECT_EQ(why, "");
    }
}

} // namespace
