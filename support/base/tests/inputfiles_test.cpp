#include "support/base/inputfiles.h"
#include "support/base/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class InputFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("inputfiles-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        input = (dir / "script.cl").string();
        std::ofstream(input) << "print 1\n";
        std::ofstream((dir / "other.out").string()) << "other\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string input;
};

// Every name of the input is refused, with the input's name and what it is to the run; what the file
// system says is another file, or nothing yet, is not.
TEST_F(InputFilesTest, EveryNameOfAnInputIsTheInput) {
    fs::create_hard_link(input, dir / "sub" / "hard");
    fs::create_symlink("../script.cl", dir / "sub" / "soft");
    InputFiles inputs;
    inputs.Add(input, "script file");
    const struct {
        const char *label;
        std::string name;
        bool same;
    } cases[] = {
        {"the same name", input, true},
        {"through ./", (dir / "." / "script.cl").string(), true},
        {"through sub/..", (dir / "sub" / ".." / "script.cl").string(), true},
        {"a hard link", (dir / "sub" / "hard").string(), true},
        {"a symbolic link", (dir / "sub" / "soft").string(), true},
        {"another file", (dir / "other.out").string(), false},
        {"a name of nothing yet", (dir / "new.out").string(), false},
        {"no name", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string why = inputs.Refusal(c.name);
        if (c.same)
            EXPECT_EQ(why, "it is the same file as the script file " + input + ", which this run reads");
        else
            EXPECT_EQ(why, "");
    }
}

// An input noted before it was there (a file the run makes before reading it) is looked at again.
TEST_F(InputFilesTest, AnInputMadeAfterItWasNotedIsFound) {
    const std::string later = (dir / "later.ev").string();
    InputFiles inputs;
    inputs.Add(later, "event file");
    std::ofstream(later) << "interrupt 1\n";
    fs::create_symlink("later.ev", dir / "link.ev");
    ASSERT_TRUE(inputs.Find((dir / "link.ev").string()));
    EXPECT_EQ(inputs.Find((dir / "link.ev").string())->what, "event file");
}

// The option files readoptionfile read are inputs of every list, without being noted.
TEST_F(InputFilesTest, OptionFilesReadAreInputs) {
    const std::string options = (dir / "opts.rsp").string();
    std::ofstream(options) << "-o opts.rsp\n";
    InputFiles inputs;
    EXPECT_EQ(inputs.Refusal(options), "");
    readoptionfile(options, [](std::string_view) { return true; });
    fs::create_hard_link(options, dir / "sub" / "opts");
    EXPECT_EQ(inputs.Refusal((dir / "sub" / "opts").string()),
              "it is the same file as the option file " + options + ", which this run reads");
}

// A marked file is an input of every list while its mark lives, under every name; a mark moved
// keeps it, and once the last mark is gone it is no input any more.
TEST_F(InputFilesTest, AMarkedFileIsAnInputWhileTheMarkLives) {
    fs::create_hard_link(input, dir / "sub" / "hard");
    fs::create_symlink("../script.cl", dir / "sub" / "soft");
    const std::string names[] = {input, (dir / "." / "script.cl").string(), (dir / "sub" / ".." / "script.cl").string(),
                                 (dir / "sub" / "hard").string(), (dir / "sub" / "soft").string()};
    const std::string refusal = "it is the same file as the script file " + input + ", which this run reads";
    InputFiles inputs;
    auto refusedByEveryName = [&](bool refused) {
        for (const std::string &name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(inputs.Refusal(name), refused ? refusal : "");
        }
        EXPECT_EQ(inputs.Refusal((dir / "other.out").string()), "");
    };
    refusedByEveryName(false);
    {
        InputFileMark mark(input, "script file");
        refusedByEveryName(true);
        InputFileMark moved(std::move(mark));
        refusedByEveryName(true);
        InputFileMark assigned;
        assigned = std::move(moved);
        refusedByEveryName(true);
        assigned = InputFileMark();
        refusedByEveryName(false);
        assigned = InputFileMark(input, "script file");
    }
    refusedByEveryName(false);
}

} // namespace
