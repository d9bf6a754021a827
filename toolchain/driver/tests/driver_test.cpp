/*
 * Drives the toolchain driver through its global state and compares what lands there.
 * Configuration text and argument words fill the settings and the recorded options,
 * translateoptions hands those on to one list per tool, and command texts are built from these
 * lists. Because the state is global, tests and table loops call resetdriver before a new run,
 * followed by runconfigfiles where suffixes or option records matter. Cases that end the process
 * use EXPECT_EXIT, which runs them in a child process, so their changes do not reach the
 * assertions after them.
 */
#include "toolchain/driver/driver.h"

#include "platform/os/process.h"
#include "support/cl/cl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens a list in its iteration order, so that one comparison covers names, values and order
// together.
Pairs Contents(const OptionList &list) {
    Pairs pairs;
    for (const OptionList::Pair &pair : list)
        pairs.emplace_back(pair.name, pair.value);
    return pairs;
}

// Each test starts from a fresh driver configured by the shipped qp44cc.cfg, in a working directory
// of its own that is also the home directory.
class Driver : public ::testing::Test {
  protected:
    // The environment is prepared before resetdriver and runconfigfiles, so the configuration is
    // read with the test's own root and home directory in place.
    void SetUp() override {
        const char *source = std::getenv("QP44_TEST_SRC");
        // A fatal failure in SetUp makes googletest skip the test body, and the null pointer does
        // not get as far as setenv.
        ASSERT_NE(source, nullptr);
        // The process id keeps test processes that run side by side out of each other's directory.
        dir = fs::temp_directory_path() / ("qp44-driver-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        saved = fs::current_path();
        fs::current_path(dir);
        setenv("QP44ROOT", source, 1);
        setenv("HOME", dir.c_str(), 1);
        // Words in these variables are mixed into the recorded options by parsing, so values from
        // the caller's environment would change the expected lists.
        for (const char *variable : {"QP44CCARG", "EDG_ARG", "QP44EDGARG"})
            unsetenv(variable);
        resetdriver();
        runconfigfiles();
    }
    void TearDown() override {
        // Leaves the directory before it is deleted, so that the process does not stand in a
        // removed one.
        fs::current_path(saved);
        fs::remove_all(dir);
    }
    void Write(const std::string &name, const std::string &contents) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // Write returns.
        std::ofstream(dir / name, std::ios::binary) << contents;
    }
    // The words start with the first option; no program name stands in front of them.
    void Parse(std::vector<const char *> words) {
        parsedriveroptions(static_cast<int>(words.size()), words.data());
    }
    fs::path dir, saved;
};

// After resetdriver, add appends a and b while push puts c in front: c, a, b. With cmdlineorder at
// 0 add prepends too, so d and then e go to the front: e, d, c, a, b.
TEST(OptionListTest, AddFollowsTheOrderModeWhilePushAlwaysPrepends) {
    resetdriver();
    OptionList list;
    list.add("a");
    list.add("b", "1");
    list.push("c");
    EXPECT_EQ(Contents(list), (Pairs{{"c", ""}, {"a", ""}, {"b", "1"}}));
    driversettings.cmdlineorder = 0; // the pre-1.9 order
    list.add("d");
    list.push("e");
    EXPECT_EQ(Contents(list), (Pairs{{"e", ""}, {"d", ""}, {"c", ""}, {"a", ""}, {"b", "1"}}));
    list.removehead();
    EXPECT_EQ(list.front().name, "d");
    // Puts cmdlineorder back, since the setting would otherwise carry over into later tests of the
    // same process.
    resetdriver();
}

TEST(QuoteArgumentTest, QuotesOnlyValuesWithQuotesOrWhiteSpace) {
    // An empty value stays empty instead of becoming a pair of quotes, and a tab counts as white
    // space. A quote inside the value is written as backslash and quote within the outer pair.
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
    };
    for (auto [value, quoted] : cases)
        EXPECT_EQ(quoteargument(value), quoted) << value;
}

// Whatever a name holds, the tool started with the quoted text gets the name as one word: the
// quoting is the inverse of the splitter the tools' argument vectors are made by.
TEST(QuoteArgumentTest, SplittingTheQuotedTextGivesBackTheOneWord) {
    std::vector<std::string> names = {
        "z\\\" -oINJECTED \\\".c", "x\\\"y.c", "\"", "\"\"", "a\"b c", "tab\there", "new\nline",
        "cr\rhere", "trailing\\", "trailing two\\\\", "; rm -rf x", "$HOME and `cmd`", "-o", "@file",
        "dir\\file.c", "\\\\server\\share\\f.c", " lead", "end ",
    };
    // Runs of 1 to 4 backslashes before a quote, before the end, before other characters.
    for (int run = 1; run <= 4; ++run) {
        // The blank in "a " forces quoting, so a run at the end of the name stands directly before
        // the closing quote, where a backslash left as it is would escape that quote.
        std::string slashes(run, '\\');
        for (const char *rest : {"\"", "\" x", "", "x y", "\"\""})
            names.push_back("a " + slashes + rest);
    }
    // A fixed seed gives the same 2000 names in each run with the same C library, so a failure can
    // be repeated.
    std::srand(97);
    const char kBytes[] = "\\\" \t\nab-;$\x01\xff";
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        // Lengths run from 1 to 12. Zero is left out because an empty name is quoted to empty
        // text, which cannot be told from no word at all. The index below leaves out the
        // terminating null of kBytes.
        for (int length = 1 + std::rand() % 12; length > 0; --length)
            name += kBytes[std::rand() % (sizeof kBytes - 1)];
        names.push_back(name);
    }
    for (const std::string &name : names) {
        std::string quoted = quoteargument(name);
        EXPECT_EQ(SplitCommandLine(quoted), std::vector<std::string>{name}) << quoted;
        // Beside other words, in the command texts the driver builds.
        EXPECT_EQ(SplitCommandLine("tool " + quoted + " -cfsource" + quoted + " next"),
                  (std::vector<std::string>{"tool", name, "-cfsource" + name, "next"}))
            << quoted;
    }
}

TEST_F(Driver, TheShippedConfigurationSetsTheFiveLists) {
    // Each suffix is stored with a blank after it, which marks where it ends; the search for a
    // file's suffix includes that blank.
    EXPECT_EQ(insuffices[kCppFile], ".cpp .cxx .cc ");
    EXPECT_EQ(insuffices[kCFile], ".c .h ");
    EXPECT_EQ(insuffices[kLinkFile], ".zob ");
    EXPECT_EQ(insuffices[kLibFile], ".lib ");
    EXPECT_EQ(insuffices[kAsmFile], ".s ");
    EXPECT_EQ(clgetintvariable("help_all"), 7);
    EXPECT_EQ(clgetintvariable("args"), 3);
}

// A name without a suffix is taken as C source and gets .c: the dots in ../src/main stand before
// the last slash and do not count. The base keeps its final dot, and for dir/.c, where nothing
// precedes the dot, the whole name becomes the base. A library is put on the link list but is not
// counted as an input and gives no base.
TEST_F(Driver, InputFilesAreSortedByTheirSuffix) {
    struct Case {
        const char *name;
        Pairs frontend, link;
        int ninputs;
        const char *firstbase;
    } cases[] = {
        {"x.c", {{"x.c", "--c"}}, {}, 1, "x."},
        {"x.h", {{"x.h", "--c"}}, {}, 1, "x."},
        {"dir.d/x.cc", {{"dir.d/x.cc", "--c++"}}, {}, 1, "dir.d/x."},
        {"a.s", {{"a.s", "--s"}}, {}, 1, "a."},
        {"o.zob", {}, {{"o.zob", ""}}, 1, "o."},
        {"l.lib", {}, {{"l.lib", ""}}, 0, nullptr},
        {"../src/main", {{"../src/main.c", "--c"}}, {}, 1, "../src/main."},
        {"dir/.c", {{"dir/.c", "--c"}}, {}, 1, "dir/.c."},
    };
    for (const Case &c : cases) {
        // classifyinput adds to global queues and counters, so each name needs an empty driver
        // with the suffix lists loaded again.
        resetdriver();
        runconfigfiles();
        classifyinput(c.name);
        EXPECT_EQ(Contents(frontendqueue), c.frontend) << c.name;
        EXPECT_EQ(Contents(linkinputs), c.link) << c.name;
        EXPECT_EQ(driversettings.ninputs, c.ninputs) << c.name;
        // Assembler files go through the front end queue too, so they count as sources like C and
        // C++ files.
        EXPECT_EQ(driversettings.nsources, static_cast<int>(c.frontend.size())) << c.name;
        EXPECT_EQ(driversettings.firstbase.value_or("(none)"), c.firstbase ? c.firstbase : "(none)")
            << c.name;
    }
}

TEST_F(Driver, TheSuffixSearchIsASubstringSearchWithItsBlank) {
    // setinsuffices replaces a list. With C++ cut down to .cpp, the text ".cc " occurs in no list:
    // in ".c .h " the blank after .c stops the shorter suffix from matching.
    setinsuffices("cfile=.c,.h");
    setinsuffices("cppfile=.cpp");
    EXPECT_EXIT(classifyinput("x.cc"), testing::ExitedWithCode(1), ""); // .cc is no C source
    setinsuffices("linkfile=.zob,.c");
    classifyinput("both.c"); // a suffix of two types: on both lists
    EXPECT_EQ(Contents(linkinputs), (Pairs{{"both.c", ""}}));
    EXPECT_EQ(Contents(frontendqueue), (Pairs{{"both.c", "--c"}}));
    setinsuffices("cppfile=.c");
    classifyinput("twice.c"); // a suffix in both source lists is queued twice
    EXPECT_EQ(Contents(frontendqueue), (Pairs{{"both.c", "--c"}, {"twice.c", "--c"}, {"twice.c", "--c++"}}));
    EXPECT_EQ(driversettings.nsources, 3);
    // Unlike setinsuffices, setobjectsuffix extends the link list and leaves the suffixes already
    // there in place.
    setobjectsuffix("o,obj");
    EXPECT_EQ(insuffices[kLinkFile], ".zob .c  .o obj ");
    EXPECT_EQ(driversettings.objsuffix, "o,obj");
}

TEST_F(Driver, OptionsFillTheSettingsAndLists) {
    Write("d.mk", "old dependencies\n");
    // The words cover values attached to the option and values in the next word. -W0 takes a comma
    // list from which dashes and empty pieces are dropped, so "-a,-b,,c" gives a, b and c.
    Parse({"-Dname",   "-D",
           "name",     "-D",
           "a b",      "-W0",
           "-a,-b,,c", "-make",
           "-efoo",    "-c1",
           "-c1",      "-depend",
           "d.mk",     "-funroll-loops=4",
           "-L",       "lib dir",
           "-S",       "-Xtag-source=t",
           "-o",       "out",
           "x.c"});
    // -D goes straight to the compiler and is recorded as well, while the -W0 pieces go to the
    // compiler without being recorded. A value with a blank is already quoted here, because
    // command texts are built by plain joining.
    EXPECT_EQ(Contents(compileroptions), (Pairs{{"D", "name"},
                                                {"D", "name"},
                                                {"D", "\"a b\""},
                                                {"a", ""},
                                                {"b", ""},
                                                {"c", ""},
                                                {"cfsource", "t"}}));
    // -c1 was given twice and appears once. The unroll count is stored with a colon after it,
    // "4:".
    EXPECT_EQ(Contents(recordedoptions), (Pairs{{"D", "name"},
                                                {"D", "name"},
                                                {"D", "\"a b\""},
                                                {"e", "foo"},
                                                {"c1", ""},
                                                {"depend", "d.mk"},
                                                {"funroll-loops=", "4:"},
                                                {"S", ""}}));
    EXPECT_EQ(Contents(linkeroptions), (Pairs{{"L", "\"lib dir\""}}));
    EXPECT_EQ(Contents(librarianoptions), (Pairs{{"L", "\"lib dir\""}}));
    // The old dependency file stays until a compile that writes it runs.
    EXPECT_TRUE(fs::exists(dir / "d.mk"));
    EXPECT_EQ(driversettings.dependfile.value_or(""), "d.mk");
    const DriverSettings &s = driversettings;
    EXPECT_EQ(std::pair(s.make, s.makeinfo), std::pair(1, 0));
    EXPECT_EQ(std::pair(s.linking, s.singleoutput), std::pair(0, 1));
    EXPECT_EQ(std::pair(s.generatec, s.tagsource), std::pair(1, 1)); // -S keeps generating C
    EXPECT_EQ(s.outputname.value_or(""), "out");
    finishoptions(); // -o goes to the compiler when neither linking nor the librarian runs
    // The seven entries checked above become eight with the output name.
    EXPECT_EQ(compileroptions.size(), 8u);
}

TEST_F(Driver, FlagsSetTheirSettings) {
    using Field = int DriverSettings::*;
    // Pointers to members let one table name whichever int settings a word is expected to change.
    struct Case {
        const char *word;
        std::vector<std::pair<Field, int>> settings;
    } cases[] = {
        {"-c",
         {{&DriverSettings::linking, 0},
          {&DriverSettings::singleoutput, 1},
          {&DriverSettings::compiling, 1}}},
        {"-F",
         {{&DriverSettings::keepicc, 1}, {&DriverSettings::compiling, 0}, {&DriverSettings::linking, 0}}},
        {"-lib", {{&DriverSettings::linking, 0}, {&DriverSettings::library, 1}}},
        {"-zdc", {{&DriverSettings::runscripts, 0}, {&DriverSettings::executecommands, 0}}},
        {"-zd", {{&DriverSettings::printcommands, 1}, {&DriverSettings::executecommands, 0}}},
        {"-zdd", {{&DriverSettings::printcommands, 1}, {&DriverSettings::executecommands, 1}}},
        {"-noedg", {{&DriverSettings::edgforc, 0}}},
        {"-edg", {{&DriverSettings::edgforc, 1}}},
        {"-V18-cmdline-order", {{&DriverSettings::cmdlineorder, 0}}},
        {"-A", {{&DriverSettings::generatec, 0}, {&DriverSettings::linking, 0}}},
    };
    for (const Case &c : cases) {
        // No configuration is run here, so the values checked come from the defaults and the one
        // word parsed.
        resetdriver();
        Parse({c.word});
        for (auto [field, value] : c.settings)
            EXPECT_EQ(driversettings.*field, value) << c.word;
    }
}

TEST_F(Driver, AnOptionFileReadsLikeTheSameWordsOnTheCommandLine) {
    // Covers Windows line ends, an empty line, a # line that holds an option and must still be
    // skipped, an option whose value is the next word, and a quoted name with a blank.
    Write("opts", "# driver options\r\n-g -W0 x,y\r\n\r\n#-O2\r\n-T link.cmd \"a b.c\"\r\n");
    Parse({"@opts"});
    // The lists are copied now because resetdriver empties the global ones before the second
    // parse.
    Pairs fromFile = Contents(recordedoptions), compiler = Contents(compileroptions),
          queue = Contents(frontendqueue);
    resetdriver();
    runconfigfiles();
    Parse({"-g", "-W0", "x,y", "-T", "link.cmd", "a b.c"});
    EXPECT_EQ(fromFile, Contents(recordedoptions));
    EXPECT_EQ(compiler, Contents(compileroptions));
    EXPECT_EQ(queue, Contents(frontendqueue));
    EXPECT_EQ(queue, (Pairs{{"a b.c", "--c"}}));
}

// Words from QP44CCARG come before the command line's -N, those from the other two variables after
// it. In QP44CCARG a bar separates words, with or without a backslash before it, but inside quotes
// it belongs to the value: "a|b" stays one value of -D.
TEST_F(Driver, DefaultOptionsComeBeforeAndAfterTheCommandLine) {
    struct Case {
        const char *variable, *value;
        Pairs recorded;
    } cases[] = {
        {"QP44CCARG", "-g|-O2", {{"g", ""}, {"N", ""}, {"O2", ""}}},
        {"QP44CCARG", "-g\\|-O2", {{"g", ""}, {"N", ""}, {"O2", ""}}},
        {"QP44CCARG", "-D \"a|b\" -g", {{"D", "a|b"}, {"g", ""}, {"N", ""}}},
        {"EDG_ARG", "-g", {{"N", ""}, {"g", ""}}},
        {"QP44EDGARG", "-O2 -g", {{"N", ""}, {"O2", ""}, {"g", ""}}},
    };
    for (const Case &c : cases) {
        resetdriver();
        runconfigfiles();
        setenv(c.variable, c.value, 1);
        Parse({"-N"});
        // Removed at once, so that the next case sees its own variable alone.
        unsetenv(c.variable);
        EXPECT_EQ(Contents(recordedoptions), c.recorded) << c.variable << "=" << c.value;
    }
}

TEST_F(Driver, ThePre19OrderPutsEachRecordedOptionInFront) {
    // -V18 is not recorded itself; it switches add to prepending, so -g, -O2, -N are stored as N,
    // O2, g.
    Parse({"-V18", "-g", "-O2", "-N"});
    EXPECT_EQ(Contents(recordedoptions), (Pairs{{"N", ""}, {"O2", ""}, {"g", ""}}));
}

TEST_F(Driver, CommandlineAddsAnOptionBeforeThePrefixesOfItsName) {
    runcltext("commandline gnu 2 7 \"GNU mode\" compiler=XO edg=E1 edg_c=E2 linker=L librarian=R\n"
              "commandline gval 3 6 \"a value\" edg_cpp=P\n");
    // The fields after the name are compiler, linker, C++ front end, C front end and librarian.
    // edg= fills both front end fields and edg_c= then replaces the C one, which gives E1 and E2.
    // Tools that are not named leave empty fields, as in "gval$$$P$$".
    EXPECT_EQ(qp44ccoption_links[kBuiltinOptionLinks], "gnu$XO$L$E1$E2$R");
    EXPECT_EQ(qp44ccoption_links[kBuiltinOptionLinks + 1], "gval$$$P$$");
    int gnu = -1, gval = -1, g = -1;
    for (int i = 0; argd[i].kind != OptionEnd; ++i) {
        std::string name = argd[i].name ? argd[i].name : "";
        if (name == "gnu")
            gnu = i;
        else if (name == "gval")
            gval = i;
        else if (name == "g")
            g = i;
    }
    // g is a prefix of both new names, so they must stand before it in the table for -gnu to be
    // read as itself and not as -g with something attached.
    EXPECT_LT(gnu, g);
    EXPECT_LT(gval, g);
    EXPECT_EQ(argd[gval].kind, OptionNamedValue);
    EXPECT_EQ(argd[gval].helpGroup, 6);
    Parse({"-gnu", "-gval", "7", "-g"});
    EXPECT_EQ(Contents(recordedoptions), (Pairs{{"gnu", ""}, {"gval", "7"}, {"g", ""}}));
    runcltext("commandline yy 2 4 \"last\" compiler=Z\n"); // no name is a prefix: before the callbacks
    // The two options added above have moved the later entries down by two, hence the + 2. The
    // entry without a name now follows yy.
    EXPECT_EQ(argd[121 + 2].name, std::string("yy"));
    EXPECT_EQ(argd[121 + 3].name, nullptr);
}

TEST_F(Driver, CommandlineRecordsAndSlotsRunOut) {
    // Takes up each record from kBuiltinOptionLinks to the end of the table, so that the next
    // command finds none free and ends with status 1.
    for (int i = kBuiltinOptionLinks; i < kOptionLinks; ++i)
        runcltext("commandline opt" + std::to_string(i) + " 2 4 \"\" compiler=X\n");
    EXPECT_EXIT(runcltext("commandline more 2 4 \"\" compiler=X\n"), testing::ExitedWithCode(1), "");
}

TEST_F(Driver, ConfigurationCommands) {
    // The newest import goes to the front of importlist, so f2 is entry 0. An import without
    // -translate holds no translation, as opposed to an empty one. The processor command records
    // its choice as an option, here c2.
    runcltext(
        "import f1\nimport f2 -translate g2\nexport e1\nfile\nqp44ccoptions \"-g -O2\"\nprocessor c2\n");
    ASSERT_EQ(importlist.size(), 2u);
    EXPECT_EQ(importlist[0].symbol, "f2");
    EXPECT_EQ(importlist[0].translate.value_or(""), "g2");
    EXPECT_FALSE(importlist[1].translate);
    ASSERT_EQ(exportlist.size(), 1u);
    EXPECT_EQ(driversettings.filecommand, 1);
    EXPECT_EQ(Contents(recordedoptions), (Pairs{{"g", ""}, {"O2", ""}, {"c2", ""}}));
    EXPECT_EXIT(runcltext("processor c3\n"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(runcltext("processor c1\n"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(runcltext("qp44ccoptions -nosuch\n"), testing::ExitedWithCode(1), "");
    // A command that assigns no tool option is refused, and so is one that names an unknown tool.
    EXPECT_EXIT(runcltext("commandline a 2 7 \"help\"\n"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(runcltext("commandline a 2 7 \"help\" tool=x\n"), testing::ExitedWithCode(1), "");
}

TEST_F(Driver, AFileCommandLetsTheDriverLinkWithoutInputs) {
    runcltext("file\n");
    EXPECT_EXIT(
        {
            finishoptions();
            driverexit(3); // reached only when no usage was printed
        },
        testing::ExitedWithCode(3), "");
    // The file command is still in force here, but -c turns linking off, so the missing input
    // counts again and finishoptions ends with status 0.
    EXPECT_EXIT(Parse({"-c"}); finishoptions(), testing::ExitedWithCode(0), "");
}

TEST_F(Driver, ScriptNamesAreOneWordOfTheIncludeLine) {
    // The blank and the semicolon would each end the name early if it were put into the script
    // text as it is.
    Write("a b;x.cl", "scriptvariable = 5\n");
    Parse({"-T", "a b;x.cl", "-p", "scriptprocedure"});
    // Parse has only noted the script and the procedure name. The procedure may therefore be
    // defined later, as long as that happens before runprocedures.
    runcltext("proc scriptprocedure {\n procedurevariable = 6\n}\n");
    runprocedures();
    EXPECT_EQ(clgetintvariable("scriptvariable"), 5);
    EXPECT_EQ(clgetintvariable("procedurevariable"), 6);
}

} // namespace

namespace {

// A file that cannot be opened gives an empty string, so a missing expected file shows up as a
// failed comparison.
std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandTextTest, DashOptionsAndBlanks) {
    // Only the second character decides whether a name has its dashes already: "--c++" is kept,
    // while "-FSA" gets one more and becomes "--FSA".
    const std::pair<const char *, const char *> dashes[] = {
        {"AS", "-AS"},
        {"--c++", "--c++"},
        {"-FSA", "--FSA"},
        {"-tall", "--tall"},
        {"tused", "-tused"},
        {"I ", "-I "},
        {"", ""},
        {" x", " x"},
        {"@f", "@f"},
        {"p\"include clku.cfg\"", "-p\"include clku.cfg\""},
    };
    for (auto [name, written] : dashes)
        EXPECT_EQ(dashoption(name), written) << name;
    // One character is left standing even when it is a blank, so a text of one blank or of three
    // ends up as two.
    const std::pair<const char *, const char *> blanks[] = {
        {"a", "a "}, {"a   ", "a "}, {" ", "  "}, {"", " "}, {"   ", "  "}};
    for (auto [text, ended] : blanks) {
        std::string s = text;
        endwithblank(s);
        EXPECT_EQ(s, ended) << "[" << text << "]";
    }
    resetdriver();
    OptionList list;
    // Name and value are joined without a gap. The blank in "-D X=1" comes from the value, and an
    // entry without a name is written without a dash.
    list.add("D", " X=1");
    list.add("o", "prog.lku");
    list.add("cfsource", "a.cpp ");
    list.add("", "src.c");
    EXPECT_EQ(buildcommand(list, "qp44icc", "in.c"), "qp44icc in.c -D X=1 -oprog.lku -cfsourcea.cpp src.c ");
    EXPECT_EQ(buildcommand(OptionList(), "qp44edg  ", ""), "qp44edg ");
}

TEST_F(Driver, RecordedOptionsAreTranslatedForEachTool) {
    struct Case {
        std::vector<const char *> words;
        Pairs compiler, linker, cppfrontend, cfrontend, librarian;
    } cases[] = {
        {{"-fsigned-char"},
         {{"FC", ""}},
         {},
         {{"D__SIGNED_CHAR__=1 -s", " "}},
         {{"D__SIGNED_CHAR__=1 -s", " "}},
         {}},
        {{"-funroll-loops=4"}, {{"zczunroll", "4:"}}, {}, {}, {}, {}},
        {{"-M", "map"}, {}, {{"MO", "map"}}, {}, {}, {}},
        {{"-L", "libdir"}, {}, {{"L", "libdir"}}, {}, {}, {{"L", "libdir"}}},
        {{"-falign", "=4"}, {{"FSA", "=4"}}, {}, {{"-FSA", "=4"}}, {{"-FSA", "=4"}}, {}},
        {{"-v", "-c2"}, {{"V", ""}, {"c2", ""}}, {{"zv", ""}, {"c2", ""}}, {{"v", " "}}, {{"v", " "}}, {}},
        {{"-M", "my map"}, {}, {{"MO", "\"my map\""}}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        resetdriver();
        runconfigfiles();
        Parse(c.words);
        translateoptions();
        // Translation uses up the recorded options, so a second call would add nothing.
        EXPECT_TRUE(recordedoptions.empty());
        EXPECT_EQ(Contents(compileroptions), c.compiler) << c.words[0];
        EXPECT_EQ(Contents(linkeroptions), c.linker) << c.words[0];
        EXPECT_EQ(Contents(cppfrontendoptions), c.cppfrontend) << c.words[0];
        EXPECT_EQ(Contents(cfrontendoptions), c.cfrontend) << c.words[0];
        EXPECT_EQ(Contents(librarianoptions), c.librarian) << c.words[0];
    }
}

TEST_F(Driver, ThePre19OrderReversesTwice) {
    Parse({"-V18", "-O2", "-g", "-N", "-MA"});
    translateoptions();
    // Recorded in reverse, then each put in front: the tool list is in command-line order.
    EXPECT_EQ(Contents(compileroptions), (Pairs{{"o2", ""}, {"G", ""}}));
    EXPECT_EQ(Contents(linkeroptions), (Pairs{{"N", ""}, {"MA", ""}}));
    // Three options for the front end reach its list in command-line order, and its command, which
    // copies them with add, lists them the other way round.
    resetdriver();
    runconfigfiles();
    Parse({"-V18", "-g", "-H", "-fsigned-char"});
    translateoptions();
    EXPECT_EQ(Contents(cppfrontendoptions),
              (Pairs{{"D__FULL__DEBUG__=1", " "}, {"H", " "}, {"D__SIGNED_CHAR__=1 -s", " "}}));
    std::string command = frontendcommand("a.cpp", "--c++", "out.icc");
    std::size_t o3 = command.find("-D__SIGNED_CHAR__=1 -s"), o2 = command.find("-H "),
                o1 = command.find("-D__FULL__DEBUG__=1");
    EXPECT_LT(o3, o2);
    EXPECT_LT(o2, o1);
    EXPECT_NE(o1, std::string::npos);
    // In this order the source is added first and everything later goes in front of it, which
    // leaves it last in the command.
    EXPECT_TRUE(command.ends_with(" a.cpp ")) << command;
}

TEST_F(Driver, AddedOptionsTranslateThroughTheirOwnRecord) {
    runcltext("commandline xopt 2 7 \"site\" compiler=XO edg_c=CE\n");
    // -nostdinc keeps the include directories out of the command, so the text expected below does
    // not depend on the search path.
    Parse({"-xopt", "-nostdinc"});
    translateoptions();
    EXPECT_EQ(Contents(compileroptions), (Pairs{{"XO", ""}, {"nostdinc", ""}}));
    EXPECT_EQ(Contents(cfrontendoptions), (Pairs{{"CE", " "}}));
    // The leading options are pushed one after another, so they read in reverse of the calls:
    // -D_ICC=1 is pushed last and comes first. The translated -CE and the source are appended
    // after them.
    EXPECT_EQ(
        frontendcommand("x.c", "--c", "x.icc"),
        "qp44edg -D_ICC=1 --c --gen_c_file_name x.icc --extern_inline -A --using_std --no_inlining -CE x.c ");
    EXPECT_EQ(compilercommand("x.icc", std::string("x.c")),
              "qp44icc x.icc -XO -nostdinc -cfsourcex.c -wedg ");
    // An assembler input adds -as. Without a front end source, neither -cfsource nor -wedg is
    // written.
    EXPECT_EQ(compilercommand("y.s", std::nullopt), "qp44icc y.s -XO -nostdinc -as ");
    // An option in argd without a record, and a record of more than six fields.
    recordedoptions.add("unknown");
    EXPECT_EXIT(translateoptions(), testing::ExitedWithCode(1), "");
    // The failing call ran in a child process, so the unknown option is still recorded in this
    // one.
    recordedoptions.clear();
    qp44ccoption_links[kBuiltinOptionLinks + 1] = "seven$a$b$c$d$e$f";
    recordedoptions.add("seven");
    EXPECT_EXIT(translateoptions(), testing::ExitedWithCode(1), "");
}

TEST_F(Driver, TheStubFollowsTheImportAndExportCommands) {
    EXPECT_EQ(dlstubtext(true), "");
    runcltext("import a\nimport b -translate B\nexport e\n");
    // The expected stubs are read from the source tree, since the working directory is a temporary
    // one.
    fs::path expected = fs::path(std::getenv("QP44_TEST_SRC")) / "toolchain/driver/tests/expected";
    EXPECT_EQ(dlstubtext(true), ReadText(expected / "stub-c2.c"));
    EXPECT_EQ(dlstubtext(false), ReadText(expected / "stub-c1.c"));
    // With no imports left, the import list is still defined, with a count of zero, beside the
    // export table.
    importlist.clear();
    EXPECT_EQ(dlstubtext(true), "#include \"dl.h\"\n"
                                "dl_sym_list _QV_importSymbols = { 0, 0 };\n"
                                "void e(void);\n"
                                "static dl_sym exportSymbols[] = {\n"
                                "{ \"e\", 0, &e }\n"
                                "};\n"
                                "dl_sym_list _QV_exportSymbols = {sizeof(exportSymbols)/sizeof(dl_sym), "
                                "exportSymbols};\n");
}

TEST_F(Driver, DependencyListsDecideWhetherAnObjectIsOutOfDate) {
    // An object written as the compiler does: its dependency list after the first COMMENT.
    auto object = [&](const std::string &list) {
        // The lengths are explicit because a literal with null bytes would otherwise end at the
        // first one. Each size is stored in a single byte, so the lists used here have to be
        // short.
        std::string body = std::string("\x00\x00", 2) + static_cast<char>(list.size()) + list;
        std::string bytes = std::string("\x01\x00", 2) + "\x14\x03" + std::string("\x00\x01\x00", 3) +
                            "\x14" + static_cast<char>(body.size()) + body;
        Write("o.zob", bytes);
    };
    object("src.c\nnewer.h");
    EXPECT_EQ(readdependencylist("o.zob").value_or("(none)"), "src.c\nnewer.h");
    Write("src.c", "");
    Write("newer.h", "");
    // Times are set explicitly, so the comparisons do not depend on how fast the files were
    // written or how fine the file system's clock is.
    auto at = [&](const char *name, int seconds) {
        fs::last_write_time(dir / name, fs::file_time_type() + std::chrono::seconds(1700000000 + seconds));
    };
    at("src.c", 0);
    at("o.zob", 10);
    at("newer.h", 20);
    // newer.h, on the second line of the list, is dated 20 against the object's 10.
    EXPECT_EQ(isoutofdate("src.c", "o.zob", false), 1);
    object("newer.h");
    // object() has just rewritten the file, which gave it the current time.
    at("o.zob", 10);
    EXPECT_EQ(isoutofdate("src.c", "o.zob", false), 0); // the first line is not examined
    at("src.c", 11);
    EXPECT_EQ(isoutofdate("src.c", "o.zob", false), 1);
    // A missing object has to be built, whereas a missing source does not make an existing object
    // out of date.
    EXPECT_EQ(isoutofdate("src.c", "missing.zob", false), 1);
    EXPECT_EQ(isoutofdate("missing.c", "o.zob", false), 0);
    // A damaged file, like one without a comment record, yields no list instead of ending the
    // driver.
    Write("damaged.zob", std::string("\x01\x00\x14\x03\x00\x01\x00\x02\xc8", 9));
    EXPECT_FALSE(readdependencylist("damaged.zob"));
    Write("nocomment.zob", std::string("\x01\x00\x03\x00", 4));
    EXPECT_FALSE(readdependencylist("nocomment.zob"));
}

} // namespace
