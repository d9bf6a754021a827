/*
 * Builds a small project in a temporary directory, writes it as a makefile and an options folder,
 * and compares the texts in both formats. A stub tool answers for each source with its target,
 * dependencies and command, and the writer turns those answers into rules. Other tests go back the
 * other way: they open what was saved, let make run it, or split and decode written names. The
 * failure tests block a write and check that the old files stay. Project, stub and toolset are
 * shared through the test class, and the project has to go first.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/macrotable.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/projelem.h"
#include "tests/tools/filesizelimit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace pwb;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

// The search goes on behind the inserted text, so a replacement may contain what it replaces: "\n"
// to "\r\n" would otherwise find its own "\n" again without end. The text searched for must not be
// empty.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The example project: module prog.lku with the sources main.c and util.c, then the reference lib.mak.
class Writer : public ToolsetTest {
  protected:
    // Each answer is keyed by the element's name and holds the target, the further dependencies
    // and the words of the command. The source is not among the dependencies: the writer adds it,
    // so main.c with the answer main.h becomes "main.zob : main.c main.h".
    void SetUp() override {
        ToolsetTest::SetUp();
        UseStub("pmstub_required");
        stub = std::make_unique<pwbtest::StubHandle>("pmstub_required");
        stub->state->answers = {
            {"prog.lku", {"prog.lku", {"demo.dir/main.zob", "demo.dir/util.zob"}, {"lnk", "-o", "prog.lku"}}},
            {"main.c", {"demo.dir/main.zob", {"main.h"}, {"cc", "-c", "main.c"}}},
            {"util.c", {"demo.dir/util.zob", {}, {"cc", "-c", "util.c"}}},
        };
        Make();
        work = dir.Join("w");
        ::mkdir(work.ToString().c_str(), 0700);
    }
    // The project holds plain pointers to the toolset, whose tool is answered by the stub, so it
    // goes before both the stub and the base class's part.
    void TearDown() override {
        p.reset();
        stub.reset();
        ToolsetTest::TearDown();
    }
    // Leaves the project in p and gives back a reference to it, which is good until p is reset or
    // Demo is called again. With libDirectory the sub-project gets a folder below work; without it
    // lib.mak lies beside demo.mak.
    project &Demo(int format, const char *libDirectory = nullptr) {
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("demo.mak"), 0);
        p->SetMakefileFormat(format);
        projectElement *module = p->Root()->AddChild(work.Join("prog.lku"), 0, 1, nullptr);
        module->AddChild(work.Join("main.c"), 0, 1, nullptr);
        module->AddChild(work.Join("util.c"), 0, 1, nullptr);
        kit::Path libDir = libDirectory ? work.Join(libDirectory) : work;
        ::mkdir(libDir.ToString().c_str(), 0700);
        // Handed on to AddChild as a plain pointer; nothing in this class deletes it.
        auto *sub = new project(nullptr, p.get());
        sub->SetToolset(ts.get());
        sub->InitNewProject(libDir.Join("lib.mak"), 0);
        sub->SetMakefileFormat(format);
        p->Root()->AddChild(libDir.Join("lib.mak"), 0, 1, sub);
        return *p;
    }
    // Writes through projectMakefile directly, not through project::Save. With no previous
    // makefile given, the user parts come from the demo.mak already in place, if there is one, as
    // UserParts relies on.
    std::string Save(const kit::Path *previous = nullptr) {
        projectMakefile writer(p.get(), kit::Path(p->MakefileName()), 0, p->MakefileFormat());
        writer.SetTemplatePath(p->GetTemplate());
        kit::DirectoryScope scope(work);
        EXPECT_EQ(writer.Write(previous), 1);
        return kit::ReadWholeFile(work.Join("demo.mak"));
    }
    // The header text has plain "\n" ends, so the PC format needs them turned before it can be
    // compared.
    static std::string Header(const char *eol) { return Replace(projectMakefile::HeaderText(), "\n", eol); }
    std::unique_ptr<pwbtest::StubHandle> stub;
    kit::Path work;
    std::unique_ptr<project> p;
};

// The expected makefile, with @H@ where the header goes. The demo.dir of the stub's answers shows
// up as $(PWB_BUILD_DIRECTORY), and the sub-project's target is its name with a T in front, so
// that lib.mak the file and the rule that runs it stay two different names.
const char *kDemoPc = "#BEGIN_RESERVED\r\n"
                      "@H@"
                      "PWB_VERSION=2.10\r\n"
                      "PWB_FORMAT=PC\r\n"
                      "PWB_INCLUDE=demo.opt\r\n"
                      "PWB_INCLUDE_LIST=demo.opt \r\n"
                      "!include $(PWB_INCLUDE)\r\n"
                      "all: $(FIRST_ITEM) prog.lku Tlib.mak $(LAST_ITEM)\r\n"
                      "prog.lku : $(PWB_BUILD_DIRECTORY)\\main.zob $(PWB_BUILD_DIRECTORY)\\util.zob\r\n"
                      "\tlnk -o prog.lku \r\n"
                      "$(PWB_BUILD_DIRECTORY)\\main.zob : main.c main.h\r\n"
                      "\tcc -c main.c \r\n"
                      "$(PWB_BUILD_DIRECTORY)\\util.zob : util.c \r\n"
                      "\tcc -c util.c \r\n"
                      "Tlib.mak : \r\n"
                      "\t@$(MAKE) -f lib.mak\r\n"
                      "#END_RESERVED\r\n";

TEST_F(Writer, DemoInPcFormat) {
    Demo(kFormatPc);
    EXPECT_EQ(Save(), Replace(kDemoPc, "@H@", Header("\r\n")));
    EXPECT_TRUE(shell.messages.empty());
}

// The SUN text is derived from the PC one by the differences between the formats: line ends,
// separators, the include directive, the format's name and the echo of the sub-make. The link gets
// no mkdir line, as prog.lku is not in the build directory.
TEST_F(Writer, DemoInSunFormat) {
    Demo(kFormatSun);
    std::string expected = Replace(Replace(kDemoPc, "@H@", Header("\r\n")), "\r\n", "\n");
    expected = Replace(Replace(expected, "\\", "/"), "!include", "include");
    expected = Replace(expected, "PWB_FORMAT=PC", "PWB_FORMAT=SUN");
    expected = Replace(expected, "\t@$(MAKE) -f lib.mak", "\t$(MAKE) -f lib.mak");
    // the objects' folder made before the compile writes into it, as people write their rules
    expected = Replace(expected, "\tcc -c", "\t@mkdir -p $(PWB_BUILD_DIRECTORY)\n\tcc -c");
    EXPECT_EQ(Save(), expected);
}

TEST_F(Writer, SubProjectInADirectory) {
    Demo(kFormatSun, "lib");
    // make runs each line of a SUN recipe in a shell of its own, so the cd and the sub-make have
    // to share a line. The PC form uses separate lines and therefore ends with a cd back to the
    // project's directory.
    EXPECT_NE(Save().find("Tlib.mak : \n\t@cd lib && $(MAKE) -f lib.mak\n#END_RESERVED\n"),
              std::string::npos);
    p.reset();
    Demo(kFormatPc, "lib");
    std::string back = Replace(work.ToString(), "/", "\\");
    EXPECT_NE(Save().find("Tlib.mak : \r\n\t@cd lib\r\n\t@$(MAKE) -f lib.mak\r\n\t@cd " + back +
                          "\r\n#END_RESERVED\r\n"),
              std::string::npos);
}

// The user head and tail around the reserved part, by what the previous makefile or template holds.
TEST_F(Writer, UserParts) {
    // A previous makefile without the markers gives no user parts, and one without the end marker
    // gives only a head. A line counts as a marker when it contains the marker's text, as
    // "xx#BEGIN_RESERVEDyy" does. Carriage returns are dropped and a last line without an end gets
    // one: "tail\r\nmore" becomes "tail\nmore\n". A template takes the place of both parts.
    struct Case {
        const char *previous;    // null: no previous makefile
        const char *templ;       // null: no template
        const char *head, *tail; // expected around the reserved part
    } cases[] = {
        {nullptr, nullptr, "", ""},
        {"x: y\n", nullptr, "", ""},
        {"head\n#BEGIN_RESERVED\nold\n", nullptr, "head\n", ""},
        {"head\r\n#BEGIN_RESERVED\nold\n#END_RESERVED\ntail\r\nmore", nullptr, "head\n", "tail\nmore\n"},
        {"h\nxx#BEGIN_RESERVEDyy\nold\nzz#END_RESERVED!\nt\n", nullptr, "h\n", "t\n"},
        {"h\n#BEGIN_RESERVED\n#END_RESERVED\nt\n", "th\n#BEGIN_RESERVED\n#END_RESERVED\ntt\n", "th\n",
         "tt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previous ? c.previous : "(none)");
        p.reset();
        // Empties the directory between cases; a demo.mak left by the last case would act as the
        // previous makefile of the next.
        std::system(("rm -f '" + work.ToString() + "'/*").c_str());
        Demo(kFormatSun);
        if (c.previous)
            kit::WriteWholeFile(work.Join("demo.mak"), c.previous);
        if (c.templ) {
            kit::WriteWholeFile(work.Join("demo.tpl"), c.templ);
            p->SetTemplate(work.Join("demo.tpl"));
        }
        std::string text = Save();
        std::string head = text.substr(0, text.find("#BEGIN_RESERVED\n"));
        size_t end = text.find("#END_RESERVED\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(head, c.head);
        // 14 is the length of "#END_RESERVED\n", so the rest is what follows the marker line.
        EXPECT_EQ(text.substr(end + 14), c.tail);
        // A backup exists just when there was a makefile to replace, and it holds the old bytes,
        // carriage returns included.
        EXPECT_EQ(work.Join("demo.bmk").Exists(), c.previous != nullptr);
        if (c.previous) {
            EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bmk")), c.previous);
        }
    }
}

TEST_F(Writer, PathTexts) {
    EXPECT_EQ(projectMakefile::QuoteIfBlank("a b.c"), "\"a b.c\"");
    EXPECT_EQ(projectMakefile::QuoteIfBlank("ab.c"), "ab.c");
    projectMakefile::MacroRows rows = {{"SRC", "src/"}, {"ALL", "src"}};
    // Both rows fit "src/Main.c", and the one with the slash is used. "srcx/Main.c" fits only the
    // row "src": a prefix need not end at a separator. Letter case counts, and a path that already
    // starts with a macro is left alone.
    EXPECT_EQ(projectMakefile::MacroizePrefix("src/Main.c", rows), "$(SRC)Main.c");
    EXPECT_EQ(projectMakefile::MacroizePrefix("srcx/Main.c", rows), "$(ALL)x/Main.c");
    EXPECT_EQ(projectMakefile::MacroizePrefix("SRC/Main.c", rows), "SRC/Main.c"); // written as it is
    EXPECT_EQ(projectMakefile::MacroizePrefix("$(X)/a.c", rows), "$(X)/a.c");
    // The dot in the directory name b.c is not taken for the start of an extension; only the last
    // part of the path counts. A name without an extension gets one added.
    EXPECT_EQ(projectMakefile::SiblingFileName(kit::Path("/a/b.c/demo.mak"), 0), "demo.bmk");
    EXPECT_EQ(projectMakefile::SiblingFileName(kit::Path("/a/makefile"), 1), "makefile.bot");
    EXPECT_EQ(projectMakefile::ParseFormatName("SUN"), 1);
    // The names are compared with their case: "sun" is not taken as SUN, which is 1.
    EXPECT_EQ(projectMakefile::ParseFormatName("sun"), 2);
    EXPECT_STREQ(projectMakefile::GetFormatName(3), "PC");
}

TEST_F(Writer, BlanksAndSeparatorsInRules) {
    // Puts a blank into the target, and a backslash into a dependency and into an option, so one
    // rule shows how each is written.
    stub->state->answers["main.c"] = {"demo.dir/my main.zob", {"inc\\a.h"}, {"cc", "-Idir\\x", "main.c"}};
    Demo(kFormatSun);
    std::string text = Save();
    // the blank quoted for make where it stands (make would take a double quote as part of a name),
    // and the name that holds it written from the build directory's macro as every other; a
    // backslash in a name and one in option text stay in format SUN
    EXPECT_NE(text.find("\n$(PWB_BUILD_DIRECTORY)/my\\ main.zob : main.c inc\\a.h\n\t@mkdir -p "
                        "$(PWB_BUILD_DIRECTORY)\n\tcc -Idir\\x main.c \n"),
              std::string::npos)
        << text;
}

// The command lines of format SUN are the shell's: a backslash is the option text's or a name's own
// and stays, quoted or not. Format PC turns every '/'.
TEST_F(Writer, SeparatorsInCommandLines) {
    project p;
    // The format is passed with each call, so this one writer, made for SUN, serves the PC case
    // too.
    projectMakefile writer(&p, kit::Path("demo.mak"), 0, kFormatSun);
    const struct {
        const char *line;
        int format;
        const char *written;
    } cases[] = {
        {"\tcc -Ia\\b 'back\\slash.c' -o 'o\\x.zob' ", kFormatSun,
         "\tcc -Ia\\b 'back\\slash.c' -o 'o\\x.zob' "},
        {"\tcc \"-Ia\\b\" 'it'\"'\"'s\\x.c' -Ic\\d ", kFormatSun, "\tcc \"-Ia\\b\" 'it'\"'\"'s\\x.c' -Ic\\d "},
        {"\tcc -Ia/b \"x y/z.c\" ", kFormatPc, "\tcc -Ia\\b \"x y\\z.c\" "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writer.ConvertRecipeSeparators(c.line, c.format), c.written) << c.line;
}

TEST_F(Writer, TargetEqualToTag) {
    // Here the target is the source itself. Listing the source as a dependency as usual would make
    // util.c depend on itself, so only u.h may follow the colon. The target is outside the build
    // directory, so no mkdir line comes before the command either.
    stub->state->answers["util.c"] = {"util.c", {"u.h"}, {"cc"}};
    Demo(kFormatSun);
    EXPECT_NE(Save().find("\nutil.c : u.h\n\tcc \n"), std::string::npos);
}

TEST_F(Writer, SpecialIncludeDirective) {
    UseStub("pmstub_full");
    auto full = std::make_unique<pwbtest::StubHandle>("pmstub_full");
    // The other stub has a state of its own and starts without the example's answers, so they are
    // copied before the project is built.
    full->state->answers = stub->state->answers;
    Make();
    Demo(kFormatSun);
    std::string text = Save();
    // With this tool the directive has a leading "-", which lets make go on when the included file
    // is missing.
    EXPECT_NE(text.find("\n-include $(PWB_INCLUDE)\n"), std::string::npos) << text;
    // The project has to go before full, which ends with this test, while p would otherwise last
    // until TearDown.
    p.reset();
}

// When the options folder's backup cannot be made, nothing is written: the makefile and the folder
// stay as they were (the makefile's backup, a copy, is made first).
TEST_F(Writer, FailedOptionsFolderBackupKeepsTheMakefile) {
    Demo(kFormatSun);
    kit::WriteWholeFile(work.Join("demo.opt"), "x\n");
    kit::WriteWholeFile(work.Join("demo.mak"), "old\n");
    // A directory that is not empty under the backup name: neither removed nor replaced.
    ::mkdir(work.Join("demo.bot").ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("demo.bot/x"), "x\n");
    projectMakefile writer(p.get(), kit::Path("demo.mak"), 0, kFormatSun);
    {
        kit::DirectoryScope scope(work);
        EXPECT_EQ(writer.Write(nullptr), 0);
    }
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.mak")), "old\n");
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.opt")), "x\n");
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bmk")), "old\n");
    // A single message, and its first argument is the backup's path, since that is what could not
    // be made, not the folder's own.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].kind, 1);
    EXPECT_EQ(shell.messages[0].number, 41);
    EXPECT_EQ(shell.messages[0].arguments[0], work.Join("demo.bot").ToString());
}

} // namespace

namespace {

// A save that cannot write its files whole (a file-size limit) fails and leaves the makefile and
// the options folder byte for byte as they were, with nothing beside them but their backups.
TEST_F(Writer, AFailedSaveLeavesTheOldFiles) {
    Demo(kFormatSun);
    kit::DirectoryScope scope(work);
    kit::WriteWholeFile(work.Join("demo.mak"), "old makefile\n");
    kit::WriteWholeFile(work.Join("demo.opt"), "old folder\n");
    // Lists the directory sorted, because directory_iterator gives its entries in no fixed order.
    auto names = [&] {
        std::vector<std::string> list;
        for (const auto &entry : std::filesystem::directory_iterator(work.ToString()))
            list.push_back(entry.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    std::vector<std::string> before = names();
    // Both backup names sort before demo.mak and demo.opt, so putting them in front keeps the list
    // in the order names() gives. A temporary file left behind, or a lib.mak written on the way,
    // would show up as one name too many.
    before.insert(before.begin(), {"demo.bmk", "demo.bot"});
    // The makefile (about 600 bytes) fails, or only the options folder (about 850) does.
    for (rlim_t limit : {40, 700}) {
        SCOPED_TRACE(limit);
        p->SetModified(1);
        {
            // The limit lasts to the end of this block and is gone before the checks. At 700 the
            // new makefile fits and the folder does not, so the makefile must not take its place
            // until the folder is written whole too. The backups are a few bytes long and fit
            // under both limits.
            FileSizeLimit fileSize(limit);
            EXPECT_EQ(p->Save(nullptr), 0);
        }
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.mak")), "old makefile\n");
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.opt")), "old folder\n");
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bmk")), "old makefile\n");
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bot")), "old folder\n");
        EXPECT_EQ(names(), before);
    }
}

TEST_F(Writer, SaveWritesBothFilesAndKeepsBackups) {
    Demo(kFormatSun);
    p->SetModified(1);
    kit::DirectoryScope scope(work);
    ASSERT_EQ(p->Save(nullptr), 1);
    std::string makefile = kit::ReadWholeFile(work.Join("demo.mak"));
    std::string folder = kit::ReadWholeFile(work.Join("demo.opt"));
    EXPECT_NE(folder.find("\nPWB_TOOLSET= qp44\nPWB_BUILD_DIRECTORY= demo.dir\n"), std::string::npos)
        << folder;
    EXPECT_TRUE(folder.ends_with("PWB_USER_DEFINED_MACRO_LIST= \nPWB_IMPORTED_MACRO_FILE= \n")) << folder;
    // Saving the project also writes the sub-project's makefile and folder.
    EXPECT_TRUE(work.Join("lib.mak").Exists());
    EXPECT_TRUE(work.Join("lib.opt").Exists());
    EXPECT_EQ(p->IsModified(1), 0);
    EXPECT_EQ(shell.lastProjects, std::vector<std::string>{work.Join("demo.mak").ToString()});
    p->SetModified(0);
    ASSERT_EQ(p->Save(nullptr), 1);
    // The first save found nothing to back up; the second one keeps the first one's files as
    // backups. The folder comes out the same both times, as nothing in the project changed between
    // them.
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bmk")), makefile);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.bot")), folder);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.opt")), folder);
}

} // namespace

namespace {

// The options folder of the example project with settings of every kind.
TEST_F(Writer, OptionsFolderLines) {
    for (int encoded : {0, 1}) {
        SCOPED_TRACE(encoded);
        p.reset();
        project &pr = Demo(kFormatSun);
        const kit::Name tag = pr.Tag();
        ts->SetProjectSearchPathsList({{"include", 1}}, tag, 0);
        // The number beside a path switches it on or off: "off" with 0 is missing from the line
        // expected below, and "..\lib" is written as "../lib" in format SUN.
        ts->SetProjectSystemDependenciesPathsList({{"include", 1}, {"off", 0}, {"..\\lib", 1}}, tag, 0);
        ts->SetProjectEncodedOptionsMacros(encoded, tag, 0);
        ts->GetMacroTable(tag)->AddUserDefinedMacro("ROOT", std::string("$(X)\\opt #x"));
        optionSet *cc = ts->GetOptionSet(N("C_COMPILER"));
        projectElement *main = pr.Root()->FirstChild()->FirstChild();
        // Gives main.c a copy of the project's compiler options, which makes it an element with a
        // line of its own in the folder.
        cc->CopyValueTable(tag, main->GetOptionTag());
        cc->CopyValueTable(tag, N("demo.mak@prog.lku@gone.c")); // no such element: not written
        optionsFolder folder(&pr, ts.get());
        ASSERT_EQ(folder.Write(kit::Path("out.opt")), 1);
        std::string text = kit::ReadWholeFile(work.Join("out.opt"));
        EXPECT_NE(text.find("\nPWB_PROJECT_EXTENSIONS= .mak \nPWB_SEARCH= include "
                            "\nPWB_SYSTEM_DEPENDENCIES= include ../lib "
                            "\nPWB_MAKEFILE_PATH_TYPE= "),
                  std::string::npos)
            << text;
        // An element's options are written behind a "#", so make takes them for a comment and only
        // the options folder's reader uses them. With encoding on, the macro's name holds the tag
        // in encoded form, and a comment line before it keeps the tag readable.
        std::string element = encoded ? "#Options for C_COMPILER " + main->GetOptionTag().Text() +
                                            "\n#PWB_C_COMPILER__70726f672e6c6b75406d61696e2e63= "
                                      : "#PWB_C_COMPILER__prog.lku@main.c= ";
        EXPECT_NE(text.find("\nPWB_C_COMPILER= -O0 -c1 \n" + element + "-O0 -c1 \nPWB_LINKER_CMD"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("gone"), std::string::npos);
        // The list names the user's macros, and a line for each follows it. The backslash in the
        // value is turned to "/", while the blank and the "#" stay as they are.
        EXPECT_TRUE(text.ends_with("PWB_USER_DEFINED_MACRO_LIST= ROOT \nROOT= $(X)/opt #x\n"
                                   "PWB_IMPORTED_MACRO_FILE= \n"))
            << text;
    }
}

TEST_F(Writer, OptionsFolderInPcFormat) {
    project &pr = Demo(kFormatPc);
    ts->SetProjectSystemDependenciesPathsList({{"a/b", 1}}, pr.Tag(), 0);
    optionsFolder folder(&pr, ts.get());
    ASSERT_EQ(folder.Write(kit::Path("out.opt")), 1);
    std::string text = kit::ReadWholeFile(work.Join("out.opt"));
    EXPECT_NE(text.find("\r\nPWB_FORMAT= PC\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nPWB_SYSTEM_DEPENDENCIES= a\\b \r\n"), std::string::npos);
    // With every "\r\n" taken out, a "\n" still found would be a line end written without its
    // carriage return.
    EXPECT_EQ(Replace(text, "\r\n", "").find('\n'), std::string::npos);
}

TEST_F(Writer, FilenameExtensionQuoting) {
    // The quotes go behind the dot, around the rest of the extension, and only when there is a
    // blank in it.
    EXPECT_EQ(QuoteFilenameExtension(". c"), ".\" c\"");
    EXPECT_EQ(UnquoteFilenameExtension(".\" c\""), ". c");
    EXPECT_EQ(QuoteFilenameExtension(".c"), ".c");
    EXPECT_EQ(UnquoteFilenameExtension(".c"), ".c");
}

TEST_F(Writer, OptionsFolderWriteFailure) {
    project &pr = Demo(kFormatSun);
    optionsFolder folder(&pr, ts.get());
    // The directory "missing" does not exist and is not created for the write.
    EXPECT_EQ(folder.Write(kit::Path("missing/out.opt")), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].number, 41);
    // What failed and why, in the system's words.
    EXPECT_EQ(shell.messages[0].arguments,
              (std::vector<std::string>{"missing/out.opt", "No such file or directory"}));
}

} // namespace

namespace {

// make reads the saved project: the user rules run, and every element's commands come after those of
// the elements it depends on.
TEST_F(Writer, MakeRunsTheSavedProject) {
    if (std::system("make --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no make";
    Demo(kFormatSun);
    // These user parts are put in before the save. "first: all" comes ahead of the reserved part
    // and so is the goal make takes when none is named; "after" tests that a rule behind the
    // reserved part can be run.
    kit::WriteWholeFile(work.Join("demo.mak"),
                        "first: all\n#BEGIN_RESERVED\n#END_RESERVED\nafter:\n\techo tail\n");
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1);
    // The saved lib.mak is replaced by a one-line one, so the sub-make's output is known. The
    // sources only have to exist: make would stop at a missing prerequisite it has no rule for.
    kit::WriteWholeFile(work.Join("lib.mak"), "all:\n\techo lib\n");
    for (const char *source : {"main.c", "main.h", "util.c"})
        kit::WriteWholeFile(work.Join(source), "\n");
    const std::string out = work.Join("make.out").ToString();
    // The variables are unset because a make that runs these tests would pass its own flags and
    // level on. With -n commands are printed, not run, except for lines with $(MAKE): that is why
    // "echo lib" of the sub-make appears in the output.
    ASSERT_EQ(std::system(("unset MAKEFLAGS MAKELEVEL MFLAGS; cd '" + work.ToString() +
                           "' && make -n --no-print-directory -f demo.mak > '" + out + "' 2>&1")
                              .c_str()),
              0)
        << kit::ReadWholeFile(kit::Path(out));
    EXPECT_EQ(kit::ReadWholeFile(kit::Path(out)), "mkdir -p demo.dir\ncc -c main.c \nmkdir -p demo.dir\ncc -c util.c "
                                                  "\nlnk -o prog.lku \nmake -f lib.mak\necho lib\n");
    // Run without -n but with -s, so the output holds what the command prints and not the command.
    ASSERT_EQ(std::system(("unset MAKEFLAGS MAKELEVEL MFLAGS; cd '" + work.ToString() +
                           "' && make -s -f demo.mak after > '" + out + "'")
                              .c_str()),
              0);
    EXPECT_EQ(kit::ReadWholeFile(kit::Path(out)), "tail\n");
}

} // namespace

namespace {

// Closing a modified project answered "yes" saves it; a save refused for a read-only makefile keeps
// the project open and says why, in the system's words (those of a plain open for writing).
TEST_F(Writer, CloseSavesOrStaysOpen) {
    Demo(kFormatSun);
    p->SetModified(1);
    kit::WriteWholeFile(work.Join("demo.mak"), "x\n");
    // The superuser can write to a read-only file, so the refused save can be shown only for other
    // users.
    if (::geteuid() != 0) {
        ::chmod(work.Join("demo.mak").ToString().c_str(), 0400);
        shell.answers = {1};
        EXPECT_EQ(p->Close(1), 0);
        const int fd = ::open(work.Join("demo.mak").ToString().c_str(), O_WRONLY);
        // Read directly after the open, before another call can change errno.
        const std::string reason = std::strerror(errno);
        ASSERT_LT(fd, 0);
        EXPECT_EQ(shell.messages.back(), (Message{1, 41, {work.Join("demo.mak").ToString(), reason}}));
        // A refused save leaves the project whole: its elements are still there, so the second
        // Close below can save and finish.
        EXPECT_TRUE(p->HasRoot());
        ::chmod(work.Join("demo.mak").ToString().c_str(), 0600);
    }
    shell.answers = {1};
    EXPECT_EQ(p->Close(1), 1);
    EXPECT_FALSE(p->HasRoot());
    EXPECT_NE(kit::ReadWholeFile(work.Join("demo.mak")).find("#BEGIN_RESERVED"), std::string::npos);
}

} // namespace

namespace {

// Opens a saved makefile as the shell's current project.
project *Open(RecordingShell &shell, toolset *ts, const kit::Path &path) {
    // The project comes from the shell and not from p, so p.reset() does not end it: RoundTrip
    // closes it and clears the current project itself.
    shell.activeToolset = ts;
    return OpenProject(nullptr, path) ? shell.CurrentProject() : nullptr;
}

std::map<std::string, std::string> Files(const kit::Path &directory,
                                         std::initializer_list<const char *> names) {
    // Keyed by name, so a failed comparison shows which of the files differs.
    std::map<std::string, std::string> files;
    for (const char *name : names)
        files[name] = kit::ReadWholeFile(directory.Join(name));
    return files;
}

// Saving, opening and saving again gives the same makefiles and options folders, in both formats and
// with the sub-project beside the project or in a directory of its own.
TEST_F(Writer, RoundTrip) {
    for (int format : {kFormatSun, kFormatPc})
        for (const char *libDirectory : {(const char *)nullptr, "lib"}) {
            SCOPED_TRACE(std::to_string(format) + (libDirectory ? " lib" : ""));
            p.reset();
            // Each round starts without a project, in p or in the shell, and with an empty
            // directory, so nothing from the last format or layout is read in again.
            shell.SetCurrentProject(nullptr);
            std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
            project &pr = Demo(format, libDirectory);
            stub->state->answers["tool.lku"] = {"tool.lku", {"demo.dir/tool.zob"}, {"lnk", "-o", "tool.lku"}};
            stub->state->answers["tool.c"] = {"demo.dir/tool.zob", {}, {"cc", "-c", "tool.c"}};
            // A second module behind the sub-project checks that the order of modules and
            // sub-projects comes back mixed, as it was built.
            pr.Root()
                ->AddChild(work.Join("tool.lku"), 0, 1, nullptr)
                ->AddChild(work.Join("tool.c"), 0, 1, nullptr);
            const kit::Name tag = pr.Tag();
            projectElement *module = pr.Root()->FirstChild();
            projectElement *main = module->FirstChild();
            optionSet *cc = ts->GetOptionSet(N("C_COMPILER"));
            optionStringParser parser(*cc, 0);
            // Three cases of options: the project's own, those of main.c, which refer to the
            // project's through $(PWB_C_COMPILER) and add one, and those of util.c, which stand
            // alone.
            cc->SetValueTable(tag, parser.Parse("-g -DNDEBUG -O1 ", tag, 2100), 0, 0);
            cc->SetValueTable(main->GetOptionTag(), parser.Parse("$(PWB_C_COMPILER) -DMAIN ", tag, 2100), 0,
                              0);
            cc->SetValueTable(module->FirstChild()->Next()->GetOptionTag(),
                              parser.Parse("-O2 -c4 -Iinc ", tag, 2100), 0, 0);
            ts->GetMacroTable(tag)->AddUserDefinedMacro("ROOT", std::string("/opt/qp44"));
            const std::string mainOptions = cc->GetOptionString(main->GetOptionTag(), 0);
            const std::string projectOptions = cc->GetOptionString(tag, 0);
            // Makes certain that main.c's own option got in; without it the comparison after
            // opening would prove little.
            ASSERT_NE(mainOptions.find("-DMAIN"), std::string::npos);
            kit::WriteWholeFile(
                work.Join("demo.mak"),
                std::string("first: all\n#BEGIN_RESERVED\n#END_RESERVED\nafter:\n\techo tail\n"));
            pr.SetModified(1);
            ASSERT_EQ(pr.Save(nullptr), 1);
            kit::Path libDir = libDirectory ? work.Join(libDirectory) : work;
            auto saved = Files(work, {"demo.mak", "demo.opt"});
            auto savedLib = Files(libDir, {"lib.mak", "lib.opt"});
            // The project that was saved is gone before the file is opened, so the elements
            // checked below come from the makefile.
            p.reset();

            project *opened = Open(shell, ts.get(), work.Join("demo.mak"));
            ASSERT_NE(opened, nullptr) << ::testing::PrintToString(shell.messages);
            EXPECT_EQ(opened->IsModified(1), 0);
            EXPECT_EQ(opened->MakefileFormat(), format);
            projectElement *m = opened->Root()->FirstChild();
            // The whole chain is checked here because the next lines follow it without looking for
            // null.
            ASSERT_TRUE(m && m->FirstChild() && m->FirstChild()->Next() && m->Next() && m->Next()->Next());
            // The sub-project's tag has a "/" in both formats, although the PC makefile itself is
            // written with backslashes.
            EXPECT_EQ(m->GetTag().Text() + " " + m->FirstChild()->GetTag().Text() + " " +
                          m->FirstChild()->Next()->GetTag().Text() + " " + m->Next()->GetTag().Text() + " " +
                          m->Next()->Next()->GetTag().Text(),
                      std::string("prog.lku main.c util.c ") + (libDirectory ? "lib/lib.mak" : "lib.mak") +
                          " tool.lku");
            EXPECT_EQ(cc->GetOptionString(m->FirstChild()->GetOptionTag(), 0), mainOptions);
            EXPECT_EQ(cc->GetOptionString(tag, 0), projectOptions);
            // The shell collects the statuses in order, which is why they are cleared at the end
            // of each round.
            EXPECT_EQ(shell.statuses, (std::vector<int>{46, 24}));
            opened->SetModified(1);
            ASSERT_EQ(opened->Save(nullptr), 1);
            EXPECT_EQ(Files(work, {"demo.mak", "demo.opt"}), saved);
            EXPECT_EQ(Files(libDir, {"lib.mak", "lib.opt"}), savedLib);
            shell.statuses.clear();
            opened->Close(0);
            shell.SetCurrentProject(nullptr);
        }
}

} // namespace

namespace {

// Every name comes back from the form a rule line, a macro value or a command line holds it in: the
// reader's split keeps it one word and takes the quoting off.
TEST(MakefileNames, QuotedFormsReadBack) {
    const std::vector<std::string> names = {
        "plain.c",  "a b.c",    "two  blanks.c", " lead.c",  "trail .c",  "ha#sh.c",     "co:lon.c",
        "a;b.c",    "eq=ual.c", "pi|pe.c",       "per%cent", "q\"uo.c",   "\"lead.c",    "\"both\"",
        "dol$$.c",  "end$",     "$(shell x).c",  "it's.c",   "b`x`.c",    "dir\\#x.c",   "dir\\ x.c",
        "dir\\\\#", "dir\\sub", "(p).c",         "$(if ,,;)", "a\\;b",   "${X}.c",      "%",
        "dir\\:x", "dir\\%x",  "dir\\|x",      "end\\",   "end\\\\", "\\",
        // make runs a recipe line that holds the text of a reference to MAKE even under -n
        "$(MAKE).c", "${MAKE}", "x$$(MAKE)$${MAKE}", "$(MAKE", "$()(MAKE)",
        // found by the fuzz target: a name that holds the quoted forms themselves
        "#BEGIN_RESERVE)/s$(if ,,\\;)c.zob : co\\:lon.h pi\\|pe.h",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        for (bool target : {true, false}) {
            // The second word shows where the name ends: a name such as "end\" would run into it
            // if its backslash were not quoted.
            const std::string line = projectMakefile::EscapeRuleName(name, 0, target) + " next.c";
            const std::vector<std::string> words = projectMakefile::SplitRuleWords(line);
            ASSERT_EQ(words.size(), 2u) << line;
            EXPECT_EQ(projectMakefile::DecodeWord(words[0]), name) << line;
            EXPECT_EQ(words[1], "next.c");
        }
        const std::string value = "PWB_INCLUDE=" + projectMakefile::EscapeMacroValue(name) + "\n";
        const std::vector<std::string> words = projectMakefile::SplitRuleWords(value);
        ASSERT_EQ(words.size(), 1u) << value;
        // The value starts behind the first "=", the one after PWB_INCLUDE; a name such as
        // "eq=ual.c" has another of its own, which belongs to the value.
        EXPECT_EQ(projectMakefile::DecodeWord(words[0].substr(words[0].find('=') + 1)), name) << value;
        for (int format : {kFormatSun, kFormatPc}) {
            if (format == kFormatPc && name.find('"') != std::string::npos)
                continue; // a command line of that format cannot hold a double quote
            const std::string word = projectMakefile::QuoteRecipeWord(name, 0, format);
            EXPECT_EQ(word.find("$(MAKE)"), std::string::npos) << word;
            EXPECT_EQ(word.find("${MAKE}"), std::string::npos) << word;
            // The word stands in a whole command, as in a sub-project's rule. Both its neighbours
            // and the real $(MAKE) at the end must come back as words of their own.
            const std::string command = "\t@cd " + word + " && $(MAKE)\n";
            EXPECT_EQ(projectMakefile::SplitRecipeWords(command, format),
                      (std::vector<std::string>{"\t@cd", name, "&&", "$(MAKE)"}))
                << command;
        }
    }
    // a reference that stands for a directory stays one
    EXPECT_EQ(projectMakefile::EscapeRuleName("$(B)/a b$.zob", 4, true), "$(B)/a\\ b$$.zob");
    // The second argument is the number of leading characters taken as a reference and kept: 4 for
    // "$(B)". A word without a blank gets no quotes. With one, the quotes go round the reference
    // too, which does no harm even with single ones, as make puts in the value before the shell
    // sees the line.
    EXPECT_EQ(projectMakefile::QuoteRecipeWord("$(B)/ab.zob", 4, kFormatSun), "$(B)/ab.zob");
    EXPECT_EQ(projectMakefile::QuoteRecipeWord("$(B)/a b.zob", 4, kFormatSun), "'$(B)/a b.zob'");
    EXPECT_EQ(projectMakefile::QuoteRecipeWord("$(B)/a b.zob", 4, kFormatPc), "\"$(B)/a b.zob\"");
    // names as earlier versions wrote them read back as they did
    EXPECT_EQ(projectMakefile::SplitRuleWords("\"a b.c\" x.c\n"), (std::vector<std::string>{"\"a b.c\"", "x.c"}));
    EXPECT_EQ(projectMakefile::DecodeWord("\"a b.c\""), "a b.c");
    // A backslash before an ordinary letter quotes nothing and stays as the separator it is.
    EXPECT_EQ(projectMakefile::DecodeWord("src\\main.c"), "src\\main.c");
    EXPECT_EQ(projectMakefile::SplitRecipeWords("\t@cd lib && $(MAKE) -f lib.mak\n", kFormatSun),
              (std::vector<std::string>{"\t@cd", "lib", "&&", "$(MAKE)", "-f", "lib.mak"}));
    for (const char *bad : {"a\nb.c", "a\rb.c", "a\tb.c"})
        EXPECT_FALSE(projectMakefile::IsWritableName(bad));
    // The length is given because a plain literal would end at the null character and leave just
    // "a".
    EXPECT_FALSE(projectMakefile::IsWritableName(std::string("a\0b", 3)));
    EXPECT_TRUE(projectMakefile::IsWritableName("a b;c#d$e.c"));
}

// The project an import writes is never the trace it reads, whatever name stands for the trace: a
// project name (or its backup's, or its options folder's) that is the trace through a hard or a
// symbolic link is passed over as the trace's own name is. Another file of the name is taken (the
// import asks before it replaces it).
TEST(ImportedProjectPath, NeverTheTraceByAnyName) {
    namespace fs = std::filesystem;
    // The process number keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("importpath-" + std::to_string(::getpid()));
    struct Case {
        const char *label;
        const char *trace;
        std::function<void(const fs::path &)> make; // the names around the trace
        const char *project;
    } cases[] = {
        {"nothing beside the trace", "t.txt", [](const fs::path &) {}, "t.mak"},
        {"the trace's own name", "t.mak", [](const fs::path &) {}, "t_project.mak"},
        {"a hard link", "t.txt", [](const fs::path &d) { fs::create_hard_link(d / "t.txt", d / "t.mak"); },
         "t_project.mak"},
        {"a symbolic link", "t.txt", [](const fs::path &d) { fs::create_symlink("t.txt", d / "t.mak"); },
         "t_project.mak"},
        {"the backup's name a link", "t.txt", [](const fs::path &d) { fs::create_symlink("t.txt", d / "t.bmk"); },
         "t_project.mak"},
        {"a link two names on", "t.txt",
         [](const fs::path &d) {
             // Two names are ruled out one after the other: t.mak is the trace itself, and
             // t_project.mak has a backup name, t_project.bot, that is the trace. The next one
             // tried is t_project2.mak.
             fs::create_symlink("t.txt", d / "t.mak");
             fs::create_hard_link(d / "t.txt", d / "t_project.bot");
         },
         "t_project2.mak"},
        {"another file of the name", "t.txt",
         [](const fs::path &d) { std::ofstream((d / "t.mak").string()) << "all:\n"; }, "t.mak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trace is written before the links are made, since a hard link needs an existing
        // file.
        std::ofstream((dir / c.trace).string()) << "make trace\n";
        c.make(dir);
        EXPECT_EQ(projectMakefile::ImportedProjectPath(kit::Path((dir / c.trace).string()), nullptr).ToString(),
                  (dir / c.project).string());
    }
    fs::remove_all(dir);
}

} // namespace
