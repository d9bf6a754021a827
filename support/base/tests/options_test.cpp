/*
 * Checks an option parser at three levels: comparing one name, splitting a text into words, and
 * running a whole argument list or option file against a table of handlers. The parsing tests
 * share a log, `calls`: handlers built from one template append a line for each call, and a test
 * compares the log with the sequence it expects, so order and repetition count as much as content.
 * The fixture empties that log and makes a scratch folder before each test, then removes the
 * folder. Return codes are checked beside the log, because a failure passed to a handler can still
 * end in success.
 */
#include "support/base/options.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The result is 0 for equal, 1 when the name is a proper prefix of the word, and 2 otherwise.
// Direction matters: "a" against "args" gives 1, but "args" against "arg" gives 2. Styles 0 and 1
// fold case here, while style 2 does not. A null name matches nothing, whereas an empty name
// equals an empty word.
TEST(CompareOption, EqualPrefixOrNoMatch) {
    struct Case {
        const char *name;
        std::string_view word;
        int style;
        int expected;
    };
    const Case cases[] = {
        {"args", "args", 2, 0},
        {"a", "args", 2, 1},
        {"args", "arg", 2, 2},
        {"c", "cfile", 2, 1},
        {"c1", "cfile", 2, 2},
        {"gui", "Gui", 2, 2},
        {"gui", "Gui", 0, 0},
        {"GUI", "guix", 1, 1},
        {"x", "", 0, 2},
        {"", "", 2, 0},
        {nullptr, "args", 2, 2},
        // Folding covers A-Z only: bytes above 127 are compared as they are.
        {"\xe9t\xe9", "\xc9T\xc9", 0, 2},
        {"\xe9t\xe9", "\xe9T\xe9", 0, 0},
        {"a[", "A{", 0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareoption(c.name, c.word, c.style), c.expected)
            << (c.name ? c.name : "none") << " / " << c.word << " style " << c.style;
}

// On an unclosed quote, `malformed` holds the text from that quote to the end and `words` keeps
// what came before it. In `-t y "z"w -v` the quote after z is followed by a letter, so it does not
// close the word, and everything from `"z"w` on is malformed.
TEST(SplitOptionWords, WordsQuotesAndMalformedTexts) {
    struct Case {
        std::string_view text;
        std::vector<std::string> words;
        std::optional<std::string> malformed;
    };
    const Case cases[] = {
        {"", {}, std::nullopt},
        {" \t\r\n", {}, std::nullopt},
        {"  -t   x\ty\n", {"-t", "x", "y"}, std::nullopt},
        {R"(a "b c" "d""e")", {"a", "b c", "d\"e"}, std::nullopt},
        {R"("" x)", {"", "x"}, std::nullopt},
        {R"(a"b c)", {"a\"b", "c"}, std::nullopt}, // a quote inside a word is an ordinary character
        {R"(-v "x)", {"-v"}, R"("x)"},
        {R"(-t y "z"w -v)", {"-t", "y"}, R"("z"w -v)"},
        {R"("a""")", {"a\""}, std::nullopt},
        {R"(x "a"")", {"x"}, R"("a"")"}, // "" inside, then no closing quote
        {"\"a\"\r\n", {"a"}, std::nullopt},
    };
    for (const Case &c : cases) {
        OptionWords split = splitoptionwords(c.text);
        EXPECT_EQ(split.words, c.words) << c.text;
        EXPECT_EQ(split.malformed, c.malformed) << c.text;
    }
}

TEST(CopyOptionString, RemovesOneTrailingNewline) {
    EXPECT_EQ(copyoptionstring("x\n\n"), "x\n");
    EXPECT_EQ(copyoptionstring("x"), "x");
    EXPECT_EQ(copyoptionstring("\n"), "");
    EXPECT_EQ(copyoptionstring("x\r\n"), "x\r");
}

// A table whose handlers record their calls as "kind name value data".
std::vector<std::string> calls;
// Returned by the end handler alone; a test changes it to see how the parser maps that answer to
// its own result.
int endResult = 1;

// Keeps a missing text apart from an empty one: the first shows as "none", the second as "[]".
std::string Show(const OptionText &text) { return text ? "[" + *text + "]" : "none"; }

// Each kind gets its own instance, so the leading number in the log proves which row's handler
// ran, not merely that some handler did.
template <int Kind> int Record(OptionText name, OptionText value, OptionData data) {
    calls.push_back(std::to_string(Kind) + " " + Show(name) + " " + Show(value) + " " +
                    std::to_string(data.word()));
    return Kind == OptionEnd ? endResult : 1;
}

// The third column comes back to the handler as its data. The option and plain-word rows use
// different numbers, so a call given another row's data would show: "-t x" must log "1 none [x]
// 1".
const OptionEntry recordingTable[] = {
    {"t", OptionValue, 1, Record<OptionValue>, 0, nullptr},
    {"v", OptionFlag, 2, Record<OptionFlag>, 0, nullptr},
    {"D", OptionNamedValue, 3, Record<OptionNamedValue>, 0, nullptr},
    {nullptr, OptionPlainWord, 4, Record<OptionPlainWord>, 0, nullptr},
    {nullptr, OptionUnknown, 0, Record<OptionUnknown>, 0, nullptr},
    {nullptr, OptionSyntaxError, 0, Record<OptionSyntaxError>, 0, nullptr},
    {nullptr, OptionFileError, 0, Record<OptionFileError>, 0, nullptr},
    {nullptr, OptionEnd, 0, Record<OptionEnd>, 0, nullptr},
};

// Only an end row: every failure is an error.
const OptionEntry bareTable[] = {
    {"v", OptionFlag, 0, Record<OptionFlag>, 0, nullptr},
    {nullptr, OptionEnd, 0, nullptr, 0, nullptr},
};

class OptionParser : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        endResult = 1;
        dir = fs::temp_directory_path() / ("qp44-options-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode and a counted string keep CRLF ends and NUL bytes exactly as given. The
    // temporary stream closes at the end of its statement, so the file is complete before its path
    // is returned.
    std::string Write(const std::string &name, const std::string &contents) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // `argv` borrows pointers from `words`, which must stay alive and unchanged until the parser
    // returns. No program name is put in front: the first word is already an option.
    int Parse(std::vector<std::string> words, const OptionEntry *table = recordingTable) {
        std::vector<const char *> argv;
        for (const std::string &word : words)
            argv.push_back(word.c_str());
        return parseoptions(kOptionCaseSensitive, static_cast<int>(argv.size()), argv.data(), table);
    }
    fs::path dir;
};

TEST_F(OptionParser, HandlersGetTheirOwnCopiesWithOneNewlineRemoved) {
    // "x\n\n" keeps one newline, and "-Dname=\n" becomes "name=". The lone "" is a plain word,
    // while the "" after "-t" is its value, present but empty.
    EXPECT_EQ(Parse({"-t", "x\n\n", "-Dname=\n", "", "-t", ""}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 none [x\n] 1", "3 [D] [name=] 3", "0 [] none 4",
                                               "1 none [] 1", "12 none none 0"}));
}

TEST_F(OptionParser, OptionFileLinesOfAnyLengthWithCrlfEnds) {
    std::string value(100000, 'v');
    // The comment and the blank line log nothing, and the last line counts without a line end. For
    // the line with the open quote, the syntax error is logged first and then the `-v` before it,
    // so two flag calls follow the error.
    std::string file = Write("opts", "-t " + value + "\r\n#-v\r\n-D x\r\n-v \"open\r\n\r\n-v");
    EXPECT_EQ(Parse({"@" + file}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 none [" + value + "] 1", "3 [D] [x] 3",
                                               "6 [\"open] none 0", // the '\r' is not part of the line
                                               "2 [v] none 2", "2 [v] none 2", "12 none none 0"}));
}

TEST_F(OptionParser, OptionFilesNamingEachOtherStopAtSixteenLevels) {
    std::string a = (dir / "a").string(), b = (dir / "b").string();
    Write("a", "-v\n@" + b + "\n");
    Write("b", "@" + a + "\n-t b\n");
    EXPECT_EQ(Parse({"@" + a}), 0);
    // Levels 1..16 alternate a, b, ...; the 17th (a again) is treated as unreadable. The -t lines
    // of the b files follow as the files unwind.
    std::vector<std::string> expected;
    // File a is read at the eight odd levels and logs its flag before going deeper; b logs its
    // `-t` only after the nested file returns, hence eight values after the error.
    for (int level = 1; level <= 16; level += 2)
        expected.push_back("2 [v] none 2");
    expected.push_back("8 [" + a + "] [option files name one another too deep] 0");
    for (int level = 2; level <= 16; level += 2)
        expected.push_back("1 none [b] 1");
    expected.push_back("12 none none 0");
    EXPECT_EQ(calls, expected);
}

// Only a regular file is read: a named pipe with no writer, /dev/zero or a file of /proc would wait
// or read for ever. Each goes to the file handler with its reason.
TEST_F(OptionParser, UnreadableOptionFilesGoToTheFileHandlerWithTheirReason) {
    std::string missing = (dir / "missing").string(), pipe = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The closing `-v` shows that parsing goes on after each refused file, since the file handler
    // returned 1.
    EXPECT_EQ(Parse({"@" + dir.string(), "@" + missing, "@" + pipe, "@/dev/zero", "@/proc/self/status", "-v"}),
              0);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "8 [" + dir.string() + "] [it is a directory] 0",
                         "8 [" + missing + "] [there is no such file] 0",
                         "8 [" + pipe + "] [it is a named pipe, not a regular file] 0",
                         "8 [/dev/zero] [it is a device, not a regular file] 0",
                         "8 [/proc/self/status] [it is a file of the system's /proc or /sys, not a regular file] 0",
                         "2 [v] none 2", "12 none none 0"}));
}

// A file that is no text (an object, an image, zeros) is refused at its first NUL byte with that
// reason, without reading the rest of it as one line; lines before the NUL have been handed on.
TEST_F(OptionParser, OptionFilesThatAreNoTextAreRefusedAtTheirFirstNulByte) {
    // The explicit lengths are needed because a plain literal would end at its first NUL. In the
    // second case "-v\n" takes offsets 0 to 2 and "-t a" 3 to 6, which puts the NUL at 7. The
    // third shows that a comment line is checked too.
    const struct {
        std::string contents;
        std::vector<std::string> calls;
    } cases[] = {
        {std::string(1 << 20, '\0'), {"it is not text (a NUL byte at offset 0)"}},
        {std::string("-v\n-t a\0b\n-v\n", 13), {"2 [v] none 2", "it is not text (a NUL byte at offset 7)"}},
        {std::string("-v\n#\0\n", 6), {"2 [v] none 2", "it is not text (a NUL byte at offset 4)"}},
        {"-v\n-t ab\n", {"2 [v] none 2", "1 none [ab] 1"}},
    };
    for (const auto &c : cases) {
        // The fixture clears the log once per test, not once per case.
        calls.clear();
        std::string file = Write("opts", c.contents);
        EXPECT_EQ(Parse({"@" + file}), 0);
        std::vector<std::string> expected;
        // Entries beginning "it is" are just the reason; the full file-error line needs the path,
        // which is known only here.
        for (const std::string &call : c.calls)
            expected.push_back(call.starts_with("it is") ? "8 [" + file + "] [" + call + "] 0" : call);
        expected.push_back("12 none none 0");
        EXPECT_EQ(calls, expected) << c.contents.substr(0, 12);
    }
}

TEST_F(OptionParser, TheEndHandlerDecidesTheResult) {
    // Just 1 from the end handler gives success; 0 and the other numbers tried give 1.
    const int results[][2] = {{1, 0}, {0, 1}, {2, 1}, {7, 1}};
    for (auto [handler, parse] : results) {
        endResult = handler;
        EXPECT_EQ(Parse({"-v"}), parse) << "end handler " << handler;
    }
}

TEST_F(OptionParser, TablesWithoutCallbackRowsTreatEveryFailureAsAnError) {
    EXPECT_EQ(Parse({"-v"}, bareTable), 0); // no end handler counts as 1
    EXPECT_EQ(Parse({}, bareTable), 2);
    EXPECT_EQ(Parse({"-x"}, bareTable), 1);
    EXPECT_EQ(Parse({"word"}, bareTable), 1);
    EXPECT_EQ(Parse({"@" + (dir / "missing").string()}, bareTable), 1);
    int count = -1;
    // The syntax error gives 2, not 1, and the count still reports the one word split off before
    // the open quote.
    EXPECT_EQ(parseoptionstring(kOptionCaseSensitive, "-v \"x", bareTable, &count), 2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"2 [v] none 0"}); // the words before were not parsed
    EXPECT_EQ(parseoptionline(kOptionCaseSensitive, "-v -v", bareTable), 0);
    EXPECT_EQ(parseoptionline(kOptionCaseSensitive, "-v -w -v", bareTable), 1);
    // One call from the start, two from "-v -v" and one from "-v -w -v", which stops at the
    // unknown `-w`.
    EXPECT_EQ(calls.size(), 4u);
}

TEST(OptionBanner, WrittenIntoTheBufferOrPrintedWithANewline) {
    ProgramDescription record{"p", "d", "Title", "2.0", "Feb  2 2002", "2002", "p [options]", nullptr};
    std::string buffer = "old text";
    // The old text must be replaced, not appended to; the buffer then serves as the expected text
    // for the printed form.
    printoptionbanner(record, &buffer);
    EXPECT_EQ(buffer, "Title Version 2.0 (Feb  2 2002) (Linux)");
    testing::internal::CaptureStdout();
    printoptionbanner(record);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), buffer + "\n");
}

} // namespace
