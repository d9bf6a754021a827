#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/projelem.h"

#include <algorithm>

using namespace pwb;
using pwbtest::ToolsetTest;

namespace {

const char *kHead = "# header\nPWB_VERSION= 2.10\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n";

class FolderReader : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        Make();
        p = MakeProject(dir, "demo.mak");
        projectElement *module = p->Root()->AddChild(dir.Join("prog.lku"), 0, 1, nullptr);
        module->AddChild(dir.Join("main.c"), 0, 1, nullptr);
    }
    void TearDown() override {
        p.reset();
        ToolsetTest::TearDown();
    }
    int Load(const std::string &text, int mode) {
        kit::WriteWholeFile(dir.Join("demo.opt"), text);
        shell.messages.clear();
        shell.TakeEvents();
        optionsFolder folder(p.get(), ts.get());
        int result = folder.Load(dir.Join("demo.opt"), mode, 0);
        unplaced = folder.UnplacedEntries();
        return result;
    }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto &m : shell.messages)
            numbers.push_back(m.kind * 1000 + m.number);
        return numbers;
    }
    Value Macro(const char *name) const {
        std::optional<NamedValues> macros = ts->GetProjectUserDefinedMacro(p->Tag(), 0);
        for (const auto &[n, v] : *macros)
            if (n == name)
                return v;
        return std::nullopt;
    }
    std::unique_ptr<project> p;
    std::string unplaced;
};

// Load results and messages by file, mode and answers (kind * 1000 + number).
TEST_F(FolderReader, LoadResultsAndMessages) {
    struct Case {
        std::string text;
        int mode;
        std::deque<int> answers;
        int result;
        std::vector<int> messages;
        std::vector<int> events;
    } cases[] = {
        {kHead, 1, {}, 0, {}, {}},
        {"PWB_VERSION= 1.05\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n", 1, {}, 4, {1096}, {3}},
        {"PWB_VERSION= 1.05\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n", 2, {}, 4, {}, {3}},
        {"PWB_VERSION= 1.05\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n", 3, {}, 0, {}, {}},
        {"PWB_VERSION= 2.10\n", 1, {}, 1, {1027}, {}},
        {"PWB_VERSION= 2.10\n", 2, {}, 1, {1027}, {}},
        {"PWB_VERSION= 2.10\n", 3, {}, 0, {}, {}},
        {"PWB_TOOLSET= other\n", 1, {0}, 1, {4026}, {}},
        {"PWB_TOOLSET= other\n", 2, {1}, 2, {4045}, {3}},
        {"PWB_FORMAT= PC\nPWB_TOOLSET= qp44\n", 1, {0}, 1, {4119}, {}},
        {std::string(kHead) + "PWB_SEARCH= inc \n", 1, {}, 0, {1107}, {}},
        {std::string(kHead) + "PWB_SEARCH= inc \n", 3, {}, 0, {1107}, {}},
        {std::string(kHead) + "PWB_SEARCH= inc \n", 2, {}, 0, {}, {}},
        {std::string(kHead) + "PWB_C_COMPILER= -g \n#PWB_C_COMPILER__prog.lku@gone.c= -g \n",
         3,
         {},
         0,
         {1030},
         {}},
        {std::string(kHead) + "PWB_PROJECT_EXTENSIONS= .prj \nPWB_PROJECT_EXTENSIONS= .x \n",
         1,
         {},
         0,
         {3126},
         {3}},
        {"", 1, {}, 1, {1027}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " mode " + std::to_string(c.mode));
        shell.answers = c.answers;
        EXPECT_EQ(Load(c.text, c.mode), c.result);
        EXPECT_EQ(Numbers(), c.messages);
        EXPECT_EQ(shell.TakeEventCodes(), c.events);
        p->optionsFolderChanged = 0;
    }
    // a toolset that the active one can convert: answered yes, nothing is read (3)
    p.reset();
    Structure().Set(kit::Name("Conversions list"), kit::ResValue(std::vector<std::string>{"older"}));
    Make();
    p = MakeProject(dir, "demo.mak");
    shell.answers = {1};
    EXPECT_EQ(Load("PWB_TOOLSET= older\nPWB_BUILD_DIRECTORY= elsewhere\n", 2), 3);
    EXPECT_EQ(Numbers(), (std::vector<int>{4052}));
    EXPECT_EQ(p->GetBuildDirectory()->ToString(), "demo.dir");
    kit::Path missing = dir.Join("none.opt");
    EXPECT_EQ(optionsFolder(p.get(), ts.get()).Load(missing, 1, 0), 1);
    EXPECT_EQ(shell.messages.back(), (RecordingShell::Message{1, 43, {missing.ToString()}}));
}

// The build directory, named after the project, as make takes it: the written form of any name reads
// back as the name, and the unquoted values of earlier versions read as they did.
TEST_F(FolderReader, BuildDirectoryNames) {
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"demo.dir", "demo.dir"},   {"my dir.dir", "my dir.dir"}, {"d$(X)y.dir", "d$(X)y.dir"},
        {"ha#sh.dir", "ha#sh.dir"}, {"\"q.dir", "\"q.dir"},       {"out/sub.dir", "out/sub.dir"},
        {"it's.dir", "it's.dir"}};
    for (const auto &[value, directory] : earlier) {
        SCOPED_TRACE(value);
        ASSERT_EQ(Load(std::string(kHead) + "PWB_BUILD_DIRECTORY= " + value + "\n", 1), 0);
        EXPECT_EQ(p->GetBuildDirectory()->ToString(), directory);
    }
    for (const char *name : {"d$(X)y.dir", "p $(shell touch PWNED).dir", "ha#sh.dir", "\"q.dir",
                             "two  blanks.dir", "co:lon.dir", "$$.dir", "back\\slash.dir", "trail \\"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Load(std::string(kHead) +
                           "PWB_BUILD_DIRECTORY= " + projectMakefile::EscapeMacroValue(name) + "\n",
                       1),
                  0);
        EXPECT_EQ(p->GetBuildDirectory()->ToString(), name);
    }
    // the backslash separators of format PC read as they did
    ASSERT_EQ(
        Load("PWB_VERSION= 2.10\nPWB_FORMAT= PC\nPWB_TOOLSET= qp44\nPWB_BUILD_DIRECTORY= out\\demo.dir\n", 1),
        0);
    EXPECT_EQ(p->GetBuildDirectory()->ToString(), "out/demo.dir");
}

// How values are cut from their lines and which lines are placed.
TEST_F(FolderReader, LinesAndValues) {
    std::string longValue(5000, 'v');
    ASSERT_EQ(Load(std::string(kHead) +
                       "PWB_USER_DEFINED_MACRO_LIST= X EMPTY LONG \n"
                       "X=abc\nEMPTY=\nnoequals\n# X= 1\nLONG= " +
                       longValue +
                       "\nLATE= 1\nPWB_USER_DEFINED_MACRO_LIST= LATE \nEND= $(PWB_BUILD_DIRECTORY)",
                   1),
              0);
    EXPECT_EQ(Macro("X"), Value("bc"));
    EXPECT_EQ(Macro("EMPTY").value_or(""), "");
    EXPECT_EQ(Macro("LONG"), Value(longValue));
    EXPECT_EQ(unplaced, " LATE");
    EXPECT_EQ(ts->GetProjectBuildDirectoryMacro(p->Tag()), Value("END"));
    // mode 2 reads an encoding of 1 when the file has none; mode 3 leaves it as it was
    ts->SetProjectEncodedOptionsMacros(0, p->Tag(), 0);
    Load(kHead, 3);
    EXPECT_EQ(ts->GetProjectEncodedOptionsMacros(p->Tag()), 0);
    Load(kHead, 2);
    EXPECT_EQ(ts->GetProjectEncodedOptionsMacros(p->Tag()), 1);
}

// Extension lines: the version decides whether the name carries the "PWB_" prefix; a name holding
// both keys is an extensions line.
TEST_F(FolderReader, ExtensionLines) {
    const kit::Name macro = N("HEADER_FILE_FILENAME_EXTENSIONS");
    ASSERT_TRUE(ts->GetProjectExtensionsOfMacro(macro, p->Tag()));
    Load("PWB_VERSION= 1.05\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\nHEADER_FILE_FILENAME_EXTENSIONS= .c .x \n",
         2);
    EXPECT_EQ(*ts->GetProjectExtensionsOfMacro(macro, p->Tag()), (ExtensionList{".c", ".x"}));
    Load(std::string(kHead) + "PWB_HEADER_FILE_FILENAME_EXTENSIONS= .c .\" y\" @ \n", 2);
    EXPECT_EQ(*ts->GetProjectExtensionsOfMacro(macro, p->Tag()), (ExtensionList{".c", ". y", ""}));
    Load(std::string(kHead) + "PWB_USER_DEFINED_MACRO_LIST_FILENAME_EXTENSIONS= A \nA= 1\n", 1);
    EXPECT_EQ(unplaced, " A");
}

// Option lines: a project line opens its tool and drops the element options read before; element
// lines fill the open tool; mode 1 marks the elements whose options changed.
TEST_F(FolderReader, OptionLines) {
    optionSet *cc = ts->GetOptionSet(N("C_COMPILER"));
    projectElement *main = p->Root()->FirstChild()->FirstChild();
    const kit::Name mainTag = main->GetOptionTag();
    Load(std::string(kHead) + "PWB_OPTIONS_MACROS_FILENAME_ENCODING= 0\nPWB_C_COMPILER= -g \n"
                              "#PWB_C_COMPILER__prog.lku@main.c= -O2 \n",
         3);
    EXPECT_EQ(cc->GetOptionString(p->Tag(), 0), "-g ");
    EXPECT_NE(cc->GetOptionString(mainTag, 0).find("-O2"), std::string::npos);
    Load(std::string(kHead) + "PWB_OPTIONS_MACROS_FILENAME_ENCODING= 0\nPWB_C_COMPILER= -g \n"
                              "#PWB_C_COMPILER__prog.lku@main.c= -O2 \nPWB_C_COMPILER= -O1 \n",
         3);
    EXPECT_FALSE(cc->HasValueTable(mainTag));
    EXPECT_EQ(cc->GetOptionString(p->Tag(), 0), "-O1 ");
    const kit::Date before = main->Timestamp();
    Load(std::string(kHead) + "PWB_OPTIONS_MACROS_FILENAME_ENCODING= 0\nPWB_C_COMPILER= -O1 \n"
                              "#PWB_C_COMPILER__prog.lku@main.c= -c4 \n",
         1);
    EXPECT_TRUE(cc->HasValueTable(mainTag));
    EXPECT_FALSE(main->Timestamp() == before);
}

// ---- the makefile reader ----

class MakefileReader : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        Make();
        kit::WriteWholeFile(dir.Join("demo.opt"), kHead);
    }
    void TearDown() override {
        if (p)
            p->Close(0);
        p.reset();
        ToolsetTest::TearDown();
    }
    int Read(const std::string &text) {
        if (p)
            p->Close(0);
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        kit::WriteWholeFile(dir.Join("demo.mak"), text);
        shell.messages.clear();
        projectMakefile reader(p.get(), dir.Join("demo.mak"), 0, kFormatSun);
        kit::DirectoryScope scope(dir);
        return reader.Read();
    }
    // The tree as "tag(child child)" texts.
    static std::string Tree(projectElement *e) {
        std::string text = e->GetTag().Text();
        std::string children;
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            if (!c->IsContainer())
                children += (children.empty() ? "" : " ") + Tree(c);
        return children.empty() ? text : text + "(" + children + ")";
    }
    std::unique_ptr<project> p;
};

TEST_F(MakefileReader, TreesFromRules) {
    const std::string head = "#BEGIN_RESERVED\nPWB_VERSION=2.10\nPWB_FORMAT=SUN\nPWB_INCLUDE=demo.opt\n";
    struct Case {
        std::string body;
        const char *tree; // null: the read fails
        std::vector<int> messages;
    } cases[] = {
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\na.lku : o/x.zob\no/x.zob : x.c x.h y.h\n",
         "demo.mak(a.lku(x.c))",
         {}},
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\na.lku : x.c o/y.zob\n", "demo.mak(a.lku(x.c))", {}},
        {"o/x.zob : x.c\nall: $(FIRST_ITEM) a.lku all $(LAST_ITEM)\na.lku : o/x.zob\n",
         "demo.mak(a.lku)",
         {}},
        {"a.lku : x.c\nall: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n", "demo.mak(a.lku(x.c))", {}},
        {"all: $(FIRST_ITEM) goal $(LAST_ITEM)\ngoal : a.lku b.lku\nb.lku : y.c\n",
         "demo.mak(a.lku b.lku(y.c))",
         {}},
        {"a.lku : x.c\n", nullptr, {3017}},
        // the first of two rules of a target counts
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\na.lku : x.c\na.lku : y.c\n", "demo.mak(a.lku(x.c))", {}},
        // a program's prerequisites are looked for below its rule only
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\no/x.zob : x.c\na.lku : o/x.zob\n", "demo.mak(a.lku)", {}},
        {"all: $(FIRST_ITEM) a.lku b.lku $(LAST_ITEM)\na.lku : o/x.zob\no/x.zob : x.c\nb.lku : o/x.zob\n",
         "demo.mak(a.lku(x.c) b.lku)",
         {}},
        // rules past the end of the reserved part are not followed
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n#END_RESERVED\na.lku : x.c\n", "demo.mak(a.lku)", {}},
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\na.lku : o/x.zob\n#END_RESERVED\no/x.zob : x.c\n",
         "demo.mak(a.lku)",
         {}},
        // a quoted target is the rule of the unquoted name
        {"all: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n\"a.lku\" : x.c\n", "demo.mak(a.lku(x.c))", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        int read = Read(head + c.body + "#END_RESERVED\n");
        EXPECT_EQ(read, c.tree ? 1 : 0);
        if (c.tree && read) {
            EXPECT_EQ(Tree(p->Root()), c.tree);
        }
        std::vector<int> numbers;
        for (const auto &m : shell.messages)
            numbers.push_back(m.kind * 1000 + m.number);
        EXPECT_EQ(numbers, c.messages);
    }
}

TEST_F(MakefileReader, ReservedPartAndHeader) {
    EXPECT_EQ(Read("x\n#BEGIN_RESERVED\n"), 0);
    EXPECT_EQ(shell.messages.at(0).number, 17);
    // the options folder found through an include line only; "!include" is not an include line
    EXPECT_EQ(
        Read("#BEGIN_RESERVED\ninclude demo.opt\nall: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n#END_RESERVED\n"), 1);
    EXPECT_EQ(Read("#BEGIN_RESERVED\n!include demo.opt\nall: $(FIRST_ITEM) $(LAST_ITEM)\n#END_RESERVED\n"),
              0);
    EXPECT_EQ(shell.messages.at(0).number, 43);
    // a prerequisite beginning with a user macro is expanded; one with it later is left alone
    kit::WriteWholeFile(dir.Join("demo.opt"),
                        std::string(kHead) + "PWB_USER_DEFINED_MACRO_LIST= S \nS= src\n");
    ASSERT_EQ(Read("#BEGIN_RESERVED\nPWB_INCLUDE=demo.opt\nall: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n"
                   "a.lku : $(S)/x.c\n#END_RESERVED\n"),
              1);
    EXPECT_EQ(Tree(p->Root()), "demo.mak(a.lku(src/x.c))");
    ASSERT_EQ(Read("#BEGIN_RESERVED\nPWB_INCLUDE=demo.opt\nall: $(FIRST_ITEM) a.lku $(LAST_ITEM)\n"
                   "a.lku : o/$(S)/x.c\n#END_RESERVED\n"),
              1);
    EXPECT_EQ(Tree(p->Root()), "demo.mak(a.lku(o/$(S)/x.c))");
}

// Each line of the makefile is read a bounded number of times however many programs it holds: the
// rule of every program is not looked for from the top of the reserved part again.
TEST_F(MakefileReader, RulesAreNotSearchedFromTheTopForEachProgram) {
    for (int programs : {10, 400}) {
        SCOPED_TRACE(programs);
        std::string goals, rules;
        for (int i = 0; i < programs; ++i) {
            std::string n = std::to_string(i);
            goals += " p" + n + ".lku";
            rules += "p" + n + ".lku : o/s" + n + ".zob\no/s" + n + ".zob : s" + n + ".c\n";
        }
        const std::string text = "#BEGIN_RESERVED\nPWB_VERSION=2.10\nPWB_FORMAT=SUN\nPWB_INCLUDE=demo.opt\n"
                                 "all: $(FIRST_ITEM)" +
                                 goals + " $(LAST_ITEM)\n" + rules + "#END_RESERVED\n";
        kit::WriteWholeFile(dir.Join("demo.mak"), text);
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        projectMakefile reader(p.get(), dir.Join("demo.mak"), 0, kFormatSun);
        kit::DirectoryScope scope(dir);
        ASSERT_EQ(reader.Read(), 1);
        int count = 0;
        for (projectElement *c = p->Root()->FirstChild(); c; c = c->Next())
            count += c->FirstChild() && !c->FirstChild()->IsContainer() ? 1 : 0;
        EXPECT_EQ(count, programs);
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_LE(reader.RulesScanned(), 2 * lines);
        p->Close(0);
        p.reset();
    }
}

// The options folder list is read from a 2.10 makefile and passed over in a 1.05 one.
TEST_F(MakefileReader, FolderList) {
    for (const char *version : {"2.10", "1.05"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(Read(std::string("#BEGIN_RESERVED\nPWB_VERSION=") + version +
                       "\nPWB_INCLUDE=demo.opt\nPWB_INCLUDE_LIST=demo.opt other.opt \n"
                       "all: $(FIRST_ITEM) $(LAST_ITEM)\n#END_RESERVED\n"),
                  1);
        EXPECT_EQ(p->GetOptionsFolderListString(),
                  std::string(version) == "2.10" ? "demo.opt other.opt " : "demo.opt ");
        EXPECT_EQ(p->IsConverted(0), std::string(version) == "1.05" ? 1 : 0);
    }
}

// The sub-make lines of a reference rule in the PC forms, and a sub-project of another format.
TEST_F(MakefileReader, References) {
    ::mkdir(dir.Join("lib").ToString().c_str(), 0700);
    kit::WriteWholeFile(dir.Join("lib/lib.opt"), std::string(kHead));
    kit::WriteWholeFile(dir.Join("lib/lib.mak"), "#BEGIN_RESERVED\nPWB_FORMAT=SUN\nPWB_INCLUDE=lib.opt\n"
                                                 "all: $(FIRST_ITEM) $(LAST_ITEM)\n#END_RESERVED\n");
    const std::string head =
        "#BEGIN_RESERVED\r\nPWB_VERSION=2.10\r\nPWB_FORMAT=PC\r\nPWB_INCLUDE=demo.opt\r\n"
        "all: $(FIRST_ITEM) Tlib.mak $(LAST_ITEM)\r\nTlib.mak : \r\n";
    kit::WriteWholeFile(dir.Join("demo.opt"), "PWB_VERSION= 2.10\nPWB_FORMAT= PC\nPWB_TOOLSET= qp44\n");
    ASSERT_EQ(Read(head + "\t@cd lib\r\n\t@$(MAKE) -f lib.mak\r\n\t@cd ..\r\n#END_RESERVED\r\n"), 1);
    EXPECT_EQ(Tree(p->Root()), "demo.mak(lib/lib.mak)");
    // the sub-project is written in SUN: message 3,120 and it is marked modified
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages[0], (RecordingShell::Message{3, 120, {"lib.mak"}}));
    EXPECT_EQ(p->IsModified(1), 1);
    kit::WriteWholeFile(dir.Join("lib.mak"), "#BEGIN_RESERVED\nPWB_FORMAT=PC\nPWB_INCLUDE=lib/lib.opt\n"
                                             "all: $(FIRST_ITEM) $(LAST_ITEM)\n#END_RESERVED\n");
    ASSERT_EQ(Read(head + "\t@$(MAKE) -f lib.mak\r\n#END_RESERVED\r\n"), 1);
    EXPECT_EQ(Tree(p->Root()), "demo.mak(lib.mak)");
    EXPECT_EQ(Read(head + "\techo lib.mak\r\n#END_RESERVED\r\n"), 0);
    EXPECT_EQ(shell.messages.back().number, 17);
    // a sub-make of a file that is no project file (a fuzz finding: the opened project was lost)
    kit::WriteWholeFile(dir.Join("lib.txt"), "x\n");
    EXPECT_EQ(Read(head + "\t@$(MAKE) -f lib.txt\r\n#END_RESERVED\r\n"), 0);
    EXPECT_EQ(shell.messages.back().number, 17);
    EXPECT_EQ(Read(head + "\t@$(MAKE) -f lib.mak" + std::string(1, '\0') + "x\r\n#END_RESERVED\r\n"), 0);
    EXPECT_EQ(shell.messages.back().number, 17);
}

} // namespace
