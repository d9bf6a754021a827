/*
 * Checks, row by row, the text that StartupCheckLines and StartupScriptLines generate from a
 * StartupOptions. Each row's set function fills a fresh options object, and one parameterized body
 * compares both generated lists with the expected ones character for character, spaces and
 * newlines included. A separate test covers names far longer than the rows use.
 */
#include "debugger/engine/startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The name becomes part of the gtest test name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct LinesCase {
    const char *name;
    std::function<void(StartupOptions &)> set;
    std::vector<std::string> checkLines;
    std::vector<std::string> scriptLines;
};

class StartupLinesTable : public testing::TestWithParam<LinesCase> {};

TEST_P(StartupLinesTable, GeneratedLines) {
    StartupOptions options;
    GetParam().set(options);
    EXPECT_EQ(StartupCheckLines(options), GetParam().checkLines);
    EXPECT_EQ(StartupScriptLines(options), GetParam().scriptLines);
}

// Sets fileMode along with the names, so a row that wants the mode cleared must do that after this
// call.
void Files(StartupOptions &o, std::vector<std::string> files) {
    o.programFiles = std::move(files);
    o.fileMode = 1;
}

// In the Defines row only the first equals sign splits, so s=a=b gives s="a=b"; a name without one
// becomes 1, unquoted.
INSTANTIATE_TEST_SUITE_P(
    Options, StartupLinesTable,
    testing::Values(
        LinesCase{"Nothing", [](StartupOptions &) {}, {}, {}},
        LinesCase{"TargetAndImage",
                  [](StartupOptions &o) {
                      o.targetName = "sim";
                      Files(o, {"prog.lku"});
                  },
                  {},
                  {"connect sim -sleep 0   \n", "load prog.lku; go\n"}},
        LinesCase{"DebugStopsAtMain",
                  [](StartupOptions &o) {
                      o.targetName = "sim";
                      o.debugMode = 1;
                      Files(o, {"prog.lku"});
                  },
                  {},
                  {"connect sim -sleep 0   \n", "load prog.lku; break main; go\n"}},
        LinesCase{"SleepRetriesVerbose",
                  [](StartupOptions &o) {
                      // The one space before -retries and the two before -v are the three that end
                      // the connect line when neither is set. Verbose also adds the clinfo check
                      // line.
                      o.targetName = "board";
                      o.sleepSeconds = 2;
                      o.retries = -1;
                      o.verbose = 1;
                  },
                  {"clinfo 1\n"},
                  {"connect board -sleep 2 -retries -1  -v\n"}},
        LinesCase{"DbgAndHexWithDebug",
                  [](StartupOptions &o) {
                      o.coreFile = "";
                      o.targetName = "t";
                      o.debugMode = 1;
                      // The suffix picks the command, and case counts: c.DBG is loaded like an
                      // image, as is .dbg, which has nothing before its suffix. Only the load
                      // lines get break main and go here.
                      Files(o, {"a.dbg", "b.hex", ".dbg", "c.DBG"});
                  },
                  {},
                  {"connect t -sleep 0   \n", "program -new a.dbg\n", "fill b.hex\n", "load .dbg; break main; go\n",
                   "load c.DBG; break main; go\n"}},
        LinesCase{"CoreAfterFilesLoadsOnlyTheCore",
                  [](StartupOptions &o) {
                      // With the mode cleared, the file still listed yields no load line, and
                      // debugMode adds no break. Includes run before the core is loaded.
                      Files(o, {"prog.lku"});
                      o.fileMode = 0; // -core clears it
                      o.debugMode = 1;
                      o.coreFile = "dump.in";
                      o.includeFiles = {"first.cmd"};
                  },
                  {},
                  {"include first.cmd\n", "core -load dump.in\n"}},
        LinesCase{"ArgsAndProfile",
                  [](StartupOptions &o) {
                      o.targetName = "sim";
                      o.profileMode = 1;
                      // The arguments travel as one quoted word with a backslash before each inner
                      // quote and backslash: the 9 characters here become 14. Both files get them,
                      // and the exit handler is set up before go.
                      o.programArgs = "a \"b\" c\\d";
                      o.programArgsGiven = true;
                      Files(o, {"p.lku", "p.hex"});
                  },
                  {},
                  {"connect sim -sleep 0   \n",
                   "load p.lku \"a \\\"b\\\" c\\\\d\"; profile -on; when (exit) {profile -flat; quit (exitval);}; go\n",
                   "fill p.hex \"a \\\"b\\\" c\\\\d\"; profile -on; when (exit) {profile -flat; quit (exitval);}; go\n"}},
        LinesCase{"Defines",
                  [](StartupOptions &o) { o.defines = {"n=12", "flag", "s=a=b", "q=say \"hi\""}; },
                  {"n=\"12\"\n", "flag=1\n", "s=\"a=b\"\n", "q=\"say \\\"hi\\\"\"\n"},
                  {}},
        LinesCase{"LogAndLibraries",
                  [](StartupOptions &o) {
                      // These options produce check lines only; a slash needs no quotes, a space
                      // does.
                      o.logFile = "run.log";
                      o.libraryDirs = {"/opt/lib", "my dir"};
                  },
                  {"log run.log\n", "directory /opt/lib\n", "directory \"my dir\"\n"},
                  {}},
        LinesCase{"NamesThatNeedQuotes",
                  [](StartupOptions &o) {
                      // A space, semicolon, quote or brace forces quotes; the last name gathers
                      // punctuation that stays bare.
                      o.includeFiles = {"a b.cmd", "x;y", "q\"uote", "{brace}", "ok-name_1.2+~:@%=.cmd"};
                      o.coreFile = "my dump.in";
                  },
                  {},
                  {"include \"a b.cmd\"\n", "include \"x;y\"\n", "include \"q\\\"uote\"\n", "include \"{brace}\"\n",
                   "include ok-name_1.2+~:@%=.cmd\n", "core -load \"my dump.in\"\n"}}),
    [](const testing::TestParamInfo<LinesCase> &info) { return info.param.name; });

TEST(StartupLines, LongNamesAreNotCut) {
    StartupOptions options;
    options.includeFiles = {std::string(3000, 'a')};
    options.defines = {"v=" + std::string(2000, 'b')};
    // "include " is 8 characters and the newline 1.
    EXPECT_EQ(StartupScriptLines(options)[0].size(), 3000u + 9u);
    // The 5 are v, the equals sign, two quotes and the newline.
    EXPECT_EQ(StartupCheckLines(options)[0].size(), 2000u + 5u);
}

} // namespace
