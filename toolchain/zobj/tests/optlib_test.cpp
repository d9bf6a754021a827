/*
 * Drives the option parser with one table whose handlers append an entry to a shared log, so a
 * test checks the result and the order of the handler calls together. The fixture builds the table
 * and a scratch directory before a test and removes the directory after it. Args clears the log
 * before it parses; a test that calls optenvoptions or optparsetext directly has to clear it
 * first, or older entries stay in the comparison.
 */
#include "toolchain/zobj/optlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class OptLib : public ::testing::Test {
  protected:
    // A table shaped like the lister's: every name that is a prefix of another stands after it.
    void SetUp() override {
        // The handlers keep the bare name pointer, which works because the table passes string
        // literals. The comparison with stopon is by content, and an empty stopon equals no name
        // in the table.
        auto flag = [this](const char *name) {
            return [this, name](OptionText) {
                log.push_back(name);
                return stopon == name ? 2 : 1;
            };
        };
        auto value = [this](const char *name) {
            return [this, name](OptionText v) {
                log.push_back(std::string(name) + "=" + v.value_or("<none>"));
                return 1;
            };
        };
        // Text is added after a colon only when the handler got some, so "end" and "nowords" also
        // show that none was passed.
        auto callback = [this](const char *what) {
            return [this, what](OptionText v) {
                log.push_back(std::string(what) + (v ? ":" + *v : ""));
                return 1;
            };
        };
        table = {
            {"A", OPT_FLAG, flag("A")},
            {"O", OPT_VALUE, value("O")},
            {"W", OPT_FLAG, flag("W")},
            {"ZDDM", OPT_FLAG, flag("ZDDM")},
            {"ZD", OPT_FLAG, flag("ZD")},
            {"ZS", OPT_VALUE, value("ZS")},
            {"Z", OPT_FLAG, flag("Z")},
            {nullptr, OPT_WORD, callback("word")},
            {nullptr, OPT_UNKNOWN,
             [this](OptionText v) {
                 // Answering 2 stops the parse, which is why the cases with an unknown option
                 // expect result 1 and no "end" entry.
                 log.push_back("unknown:" + v.value_or(""));
                 return 2;
             }},
            {nullptr, OPT_NO_WORDS, callback("nowords")},
            {nullptr, OPT_SYNTAX_ERROR,
             [this](OptionText v) {
                 log.push_back("syntax:" + v.value_or(""));
                 return 2;
             }},
            {nullptr, OPT_NOT_SET, callback("notset")},
            {nullptr, OPT_FILE_ERROR, callback("fileerror")},
            {nullptr, OPT_END, callback("end")},
        };
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("qp44-optlib-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Args(std::vector<const char *> words) {
        log.clear();
        return optparseargs(static_cast<int>(words.size()), words.data(), table.data());
    }
    std::string Write(const char *name, const std::string &text) {
        std::string path = (dir / name).string();
        // Binary mode keeps "\r\n" and a missing last newline as given. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Passed as a bare pointer without a count, so the OPT_END record has to stay last.
    std::vector<OptionRecord> table;
    std::vector<std::string> log;
    std::string stopon;
    fs::path dir;
};

} // namespace

TEST_F(OptLib, WordsMatchTheFirstRecordThatFits) {
    struct Case {
        std::vector<const char *> words;
        int result;
        std::vector<std::string> log;
    } cases[] = {
        {{"-ZD"}, 0, {"ZD", "end"}},
        {{"-ZDDM"}, 0, {"ZDDM", "end"}},
        {{"-zd", "-z"}, 0, {"ZD", "Z", "end"}},
        {{"-ZS", "0x10"}, 0, {"ZS=0x10", "end"}},
        {{"-ZS0x10"}, 0, {"ZS=0x10", "end"}},
        {{"-o", "out", "-Oout2"}, 0, {"O=out", "O=out2", "end"}},
        {{"/O", "@", "t.txt"}, 0, {"word:/O", "word:@", "word:t.txt", "end"}},
        {{"-ZS"}, 1, {"unknown:-ZS"}},  // a value option without its value
        {{"-Wide"}, 1, {"unknown:-Wide"}}, // a flag matched only as a prefix
        {{"-Q", "x"}, 1, {"unknown:-Q"}},
        {{"-"}, 1, {"unknown:-"}},
        {{}, 2, {"nowords"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Args(c.words), c.result) << (c.words.empty() ? "" : c.words[0]);
        EXPECT_EQ(log, c.log) << (c.words.empty() ? "" : c.words[0]);
    }
    // The flag handler now answers 2 at "A", so neither the word "x" nor the end handler is
    // reached.
    stopon = "A";
    EXPECT_EQ(Args({"-A", "x"}), 1);
    EXPECT_EQ(log, std::vector<std::string>{"A"});
}

TEST_F(OptLib, OptionFilesSkipCommentsAndReadCrlfLines) {
    std::string inner = Write("inner", "-ZS 7\n");
    // The "-Q" in the comment line would stop the parse if it were read as an option. The last
    // line has no newline and must still count.
    std::string outer = Write("outer", "# a comment -Q\r\n-A \"quoted word\"\r\n\r\n@" + inner + "\r\n-W");
    EXPECT_EQ(Args({("@" + outer).c_str(), "-ZD"}), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "word:quoted word", "ZS=7", "W", "ZD", "end"}));

    std::string missing = (dir / "missing").string();
    // This handler answers 1, so a missing file does not keep "-A" and the end handler from
    // running.
    EXPECT_EQ(Args({("@" + missing).c_str(), "-A"}), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"fileerror:" + missing + "\nthere is no such file", "A", "end"}));
    // What is no regular file is never read: it could wait or read for ever.
    EXPECT_EQ(Args({"@/dev/zero", ("@" + dir.string()).c_str()}), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"fileerror:/dev/zero\nit is a device, not a regular file",
                                             "fileerror:" + dir.string() + "\nit is a directory", "end"}));
    // The name holds a newline itself, so the split has to be at the last one.
    const OptionFileFailure failure = splitoptionfilefailure("a\nb.txt\nit is a directory");
    EXPECT_EQ(failure.name, "a\nb.txt");
    EXPECT_EQ(failure.why, "it is a directory");

    // A file that names itself stops at the depth bound instead of recursing without end.
    std::string self = (dir / "self").string();
    Write("self", "@" + self + "\n");
    Args({("@" + self).c_str()});
    EXPECT_EQ(log.front(), "fileerror:" + self + "\noption files name one another too deep");

    std::string bad = Write("bad", "-A\n-Q\n-W\n");
    // A stop inside an option file ends the whole parse: neither "-W" in the file nor "-ZD" after
    // it is logged.
    EXPECT_EQ(Args({("@" + bad).c_str(), "-ZD"}), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "unknown:-Q"}));
}

TEST_F(OptLib, EnvironmentOptionsRunTheEndHandlerWhenTheyHoldWords) {
    const char *name = "QP44_OPTLIB_TEST";
    ::unsetenv(name);
    log.clear();
    EXPECT_EQ(optenvoptions(name, table.data()), 0);
    EXPECT_EQ(log, std::vector<std::string>{std::string("notset:") + name});

    ::setenv(name, "-W", 1);
    log.clear();
    EXPECT_EQ(optenvoptions(name, table.data()), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"W", "end"}));

    ::setenv(name, "   ", 1);
    // Blanks hold no words, and here that runs neither the no-words handler nor the end handler.
    log.clear();
    EXPECT_EQ(optenvoptions(name, table.data()), 0);
    EXPECT_TRUE(log.empty());

    ::setenv(name, "-A \"open", 1);
    log.clear();
    // "-A" stands before the open quote but is not logged: the malformed text is found before any
    // option handler runs.
    EXPECT_EQ(optenvoptions(name, table.data()), 1);
    EXPECT_EQ(log, std::vector<std::string>{"syntax:\"open"});
    ::unsetenv(name);

    int count = 0;
    log.clear();
    EXPECT_EQ(optparsetext("-A  -ZS 3 f", table.data(), &count), 0);
    // Counts words, not options: "-A", "-ZS", "3" and "f". The end handler does not run here.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "ZS=3", "word:f"}));
}
