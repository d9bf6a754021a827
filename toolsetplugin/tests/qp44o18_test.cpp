/*
 * Runs the toolset plug-in mostly through the toolset object that loads it, and calls two of its
 * exports directly. Each fixture test gets a temporary folder holding a copy of the resource file,
 * then a toolset made from it and a project with one module and one source. The tests change
 * options through the toolset's option sets and compare the targets and command lines that come
 * back, which are relative to the project folder. Complaints raised on the way are collected by
 * the recording shell. The environment is shared by the whole process, so tests that change a
 * variable set it again before they end.
 */
#include "toolsetplugin/qp44o18.h"

#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

using namespace pwb;
using kit::Name;
// With C linkage the symbol carries no parameter types, so a signature here that differs from the
// plug-in's would still link and fail only at run time.
extern "C" int CheckRootVariable(std::string *);
extern "C" int GetParseDataDll(const std::string &, int *, Value *, Value *, Value *, Value *, Name);

namespace {

using Message = RecordingShell::Message;

class Plugin : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qp44o18_test.XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        // QP44ROOT must be set by now: a toolset made without it records a message, and tests here
        // expect an empty list.
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        // The project's name gives the build folder: app.mak builds in app.dir, which the expected
        // object paths below rely on.
        p->InitNewProject(dir.Join("app.mak"), 0);
        module = p->Root()->AddChild(dir.Join("app.lku"), 0, 0, nullptr);
        source = module->AddChild(dir.Join("src/main.c"), 0, 0, nullptr);
    }
    void TearDown() override {
        // The project goes first because it was given a plain pointer to the toolset.
        p.reset();
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    // Changes one option of an element and keeps its others, by editing a copy of its value table
    // and storing that under the element's tag. A std::nullopt value clears the option.
    void SetOption(projectElement *e, const char *tool, const char *option, Value value) {
        optionSet &set = *ts->GetOptionSet(Name(tool));
        ValueArray values = *set.GetValueTable(e->GetOptionTag());
        values[static_cast<size_t>(set.GetSingleOptionPosition(Name(option)))] = std::move(value);
        // The project's table is stored before the element's if it has none of its own yet.
        if (!set.HasValueTable(p->Tag()))
            set.SetValueTable(p->Tag(), *set.GetValueTable(p->Tag()), 0, 0);
        set.SetValueTable(e->GetOptionTag(), values, 0, 0);
    }
    // Gives only the first command line of the action, or an empty one if there is none. A failing
    // action is reported but does not stop the test.
    CommandLines Lines(projectElement *e, const char *action, bool makefile) {
        std::vector<CommandLines> lines;
        std::vector<std::string> pcOs;
        int r = makefile ? ts->GetActionMakefileCommandLines(p.get(), e, Name(action), &lines, 0)
                         : ts->GetActionExecuteCommandLines(p.get(), e, Name(action), &lines, 0, &pcOs);
        EXPECT_EQ(r, 0) << action;
        return lines.empty() ? CommandLines() : lines[0];
    }
    // The toolset is never handed this shell, yet its messages arrive here, so the shell has to
    // exist before the toolset is made.
    RecordingShell shell;
    kit::Path dir;
    kit::ResDict resources;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
    projectElement *module = nullptr, *source = nullptr;
};

TEST_F(Plugin, BindsAndAnswersTheSmallExports) {
    EXPECT_EQ(ts->PlugInFileName(), "qp44o18.so");
    EXPECT_TRUE(ts->HasCheckRootVariable() && ts->HasCheckCommand() && ts->GetParseDataDll());
    EXPECT_FALSE(ts->HasCheckEnvVariable() || ts->HasSpecialMakefileIncludeDirective());
    struct Case {
        const char *tool, *command;
    } commands[] = {{"C_COMPILER", "qp44cc -c "}, {"LINKER", "qp44cc "},    {"LIBRARIAN", "qp44libr "},
                    {"SIMULATOR", "qp44sim "},    {"DEBUGGER", "qp44run "}, {"OTHER", ""}};
    // The commands end in a space, ready for arguments, and an unknown tool gives an empty string.
    for (const Case &c : commands)
        EXPECT_EQ(ts->GetToolCommand(Name(c.tool)), c.command);
    EXPECT_EQ(ts->GetObjectFileExtensions(), std::vector<std::string>{".zob"});
    EXPECT_TRUE(shell.messages.empty()); // every option the plug-in reads exists

    std::string name;
    ::setenv("QP44ROOT", "", 1);
    // Set but empty is not the same as unset: the first answers 2 and leaves the name empty, the
    // second answers 0 and fills it in.
    EXPECT_EQ(CheckRootVariable(&name), 2);
    EXPECT_EQ(name, "");
    ::unsetenv("QP44ROOT");
    EXPECT_EQ(CheckRootVariable(&name), 0);
    EXPECT_EQ(name, "QP44ROOT");
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
}

TEST_F(Plugin, CheckCommandSearchesThePath) {
    const char *old = std::getenv("PATH");
    // Copied because setenv may invalidate the string getenv returned. PATH must be restored
    // before TearDown, whose shell finds rm through it, so an ASSERT that returned early would
    // break the cleanup.
    std::string saved = old ? old : "";
    ::mkdir(dir.Join("bin").ToString().c_str(), 0700);
    ::setenv("PATH", dir.Join("bin").ToString().c_str(), 1);
    std::string missing;
    // The empty bin folder is the whole PATH, so a compiler installed on the machine cannot change
    // the result.
    EXPECT_EQ(ts->CheckActionCommands(Name("Link"), &missing), 1);
    EXPECT_EQ(missing, "qp44cc");
    kit::WriteWholeFile(dir.Join("bin/qp44cc"), "#!/bin/sh\n");
    ::chmod(dir.Join("bin/qp44cc").ToString().c_str(), 0700);
    EXPECT_EQ(ts->CheckActionCommands(Name("Link"), &missing), 0);
    EXPECT_EQ(ts->CheckActionCommands(Name("C Compile"), &missing), 0);
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(Plugin, Targets) {
    std::optional<kit::Path> target;
    EXPECT_EQ(ts->GetActionTarget(p.get(), source, Name("C Compile"), &target), 0);
    EXPECT_EQ(target->ToString(), "app.dir/main.zob");
    // Only the first word of the option names the object, and it is not placed under app.dir.
    SetOption(source, "C_COMPILER", "outputfile", "out/x.zob extra");
    EXPECT_EQ(ts->GetActionTarget(p.get(), source, Name("C Compile"), &target), 0);
    EXPECT_EQ(target->ToString(), "out/x.zob");
    // Only the last extension is replaced: a.b.c becomes a.b.zob.
    projectElement *dotted = module->AddChild(dir.Join("src/a.b.c"), 0, 0, nullptr);
    EXPECT_EQ(ts->GetActionTarget(p.get(), dotted, Name("C Compile"), &target), 0);
    EXPECT_EQ(target->ToString(), "app.dir/a.b.zob");
    EXPECT_EQ(ts->GetActionTarget(p.get(), module, Name("Link"), &target), 0);
    EXPECT_EQ(target->ToString(), "app.lku");
    // Simulating produces no file, so asking for its target fails with 21 and records a message of
    // that number.
    EXPECT_EQ(ts->GetActionTarget(p.get(), module, Name("Simulate"), &target), 21);
    EXPECT_EQ(shell.messages.back(), (Message{3, 21, {}}));
}

TEST_F(Plugin, CommandLines) {
    CommandLines execute = Lines(source, "C Compile", false);
    // Guards the fixed positions read below, from both ends; the options in between are not
    // compared.
    ASSERT_GE(execute.size(), 5u);
    EXPECT_EQ(execute[0], "qp44cc");
    EXPECT_EQ(execute[1], "-c");
    EXPECT_EQ(execute[execute.size() - 3], "src/main.c");
    EXPECT_EQ(execute[execute.size() - 2], "-o");
    EXPECT_EQ(execute.back(), "app.dir/main.zob");

    // The makefile form names the command, the options and the build folder through macros where
    // the execute form spells them out.
    CommandLines makefile = Lines(source, "C Compile", true);
    EXPECT_EQ(makefile[0], "$(PWB_C_COMPILER_CMD)");
    EXPECT_EQ(makefile[1], "$(PWB_C_COMPILER)");
    EXPECT_EQ(makefile.back(), "$(PWB_BUILD_DIRECTORY)/main.zob");

    // An object named by the element's own option is the one the compiler is told to write, in
    // both forms (the option itself is never part of the option text).
    SetOption(source, "C_COMPILER", "outputfile", "x.zob");
    for (bool form : {false, true}) {
        CommandLines own = Lines(source, "C Compile", form);
        EXPECT_EQ(std::count(own.begin(), own.end(), "-o"), 1);
        EXPECT_EQ(own.back(), "x.zob");
    }

    module->AddChild(dir.Join("src/two words.c"), 0, 0, nullptr);
    CommandLines link = Lines(module, "Link", false);
    EXPECT_EQ(link[0], "qp44cc");
    // The link takes x.zob from the source's own output option, and the default object of the
    // second source, quoted for its space.
    std::vector<std::string> tail(link.end() - 4, link.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"x.zob", "\"app.dir/two words.zob\"", "-o", "app.lku"}));

    SetOption(module, "SIMULATOR", "-ua", "-ua");
    CommandLines sim = Lines(module, "Simulate", false);
    auto ua = std::find(sim.begin(), sim.end(), "-ua");
    ASSERT_NE(ua, sim.end());
    // This option belongs after the program's name, not among the options before it.
    EXPECT_EQ(*(ua - 1), "app.lku");
    SetOption(module, "SIMULATOR", "-ua", std::nullopt);
    EXPECT_EQ(Lines(module, "Simulate", false).back(), "app.lku");
}

TEST(Parser, CompilerMessageLines) {
    RecordingShell shell;
    // Type 1 is an error, 2 a warning and 0 a line that gives no message. Text with neither word
    // counts as an error, and lines of the linker are not read. In the fourth row the file is what
    // follows "qp44icc-" up to the bracket, so "Warning-" stays in its name, and "Error-" later in
    // the line makes it an error. In the fifth, "(a)" is no line number: the type is 0 though the
    // file is already filled in.
    struct Case {
        const char *line, *tool;
        int type;
        Value file, number, description;
    } cases[] = {
        {"\"main.c\", line 12: error: text", "C_COMPILER", 1, "main.c", "12", "text"},
        {"\"main.c\", line 12: warning #177: unused", "C_COMPILER", 2, "main.c", "12", "unused"},
        {"\"main.c\", line 3: something odd", "C_COMPILER", 1, "main.c", "3", "something odd"},
        {"qp44cc-qp44icc-Warning-f.c(7)- says Error-x", "C_COMPILER", 1, "Warning-f.c", "7", "says Error-x"},
        {"x -qp44icc-Error-file.c(a)- t", "C_COMPILER", 0, "Error-file.c", std::nullopt, std::nullopt},
        {"\"unclosed, line 1: error: x", "C_COMPILER", 0, std::nullopt, std::nullopt, std::nullopt},
        {"\"main.c\", line 12: error: text", "LINKER", 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        int type = 0;
        Value description, file, number, code;
        // The call returns 1 even for lines it does not recognise, so only the type tells them
        // apart.
        EXPECT_EQ(GetParseDataDll(c.line, &type, &description, &file, &number, &code, Name(c.tool)), 1);
        EXPECT_EQ(type, c.type) << c.line;
        EXPECT_EQ(file, c.file) << c.line;
        EXPECT_EQ(number, c.number) << c.line;
        EXPECT_EQ(description, c.description) << c.line;
        EXPECT_FALSE(code);
    }
}

} // namespace

namespace {

TEST_F(Plugin, UnsetRootIsReportedWhenTheToolsetIsMade) {
    ::unsetenv("QP44ROOT"); // the plug-in is then found in ../lib beside the program
    shell.messages.clear();
    toolset other(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
    // Comparing the whole list also proves that nothing else was reported.
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 86, {"QP44ROOT"}}}));
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
}

} // namespace
