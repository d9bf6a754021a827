/*
 * Checks what a toolset builds from the resource dictionaries and how it binds its actions to a
 * plug-in, which here is a stub library. A test edits the dictionaries, calls Make, and then reads
 * results from the toolset, from the recording shell (menus, title, messages, events) and from the
 * stub's state. Edits must come before Make, because Make is what hands the dictionaries to a new
 * toolset. Stub answers that construction asks for must be set by then too, while answers for
 * later calls can change afterwards.
 */
#include "toolsetfixture.h"

#include "projectmanager/model/optparse.h"
#include "projectmanager/model/project.h"

using namespace pwb;
using kit::Name;
using pwbtest::StubHandle;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

TEST_F(ToolsetTest, BuiltFromTheApplicationResources) {
    // Puts the stub's answers back to their defaults, so that construction passes its checks and
    // the message list can be expected to stay empty.
    StubHandle stub("pmstub_full");
    toolset &t = Make();
    EXPECT_EQ(t.GetActionTagList(),
              (std::vector<Name>{N("C Compile"), N("Link"), N("Create library"), N("Simulate"), N("Debug")}));
    EXPECT_EQ(t.GetToolTagList(N("Link")), std::vector<Name>{N("LINKER")});
    EXPECT_EQ(t.GetActionTag(N("LIBRARIAN")), N("Create library"));
    ASSERT_NE(t.GetOptionSet(N("C_COMPILER")), nullptr);
    EXPECT_GE(t.GetOptionSet(N("C_COMPILER"))->GetSingleOptionPosition(N("-nostdinc")), 0);
    // The second argument is the tool's position within the action. The compiler at position 0 has
    // parse settings and the linker has none, so the settings are read for the compiler alone.
    EXPECT_EQ(t.HasActionToolParseSettings(N("C Compile"), 0), 1);
    EXPECT_EQ(t.HasActionToolParseSettings(N("Link"), 0), 0);
    EXPECT_EQ(t.GetActionToolParseSettings(N("C Compile"), 0)->sequence, "FLTD");
    EXPECT_EQ(*t.GetActionToolsetFilenameExtensions(N("C Compile")), ExtensionList{".c"});
    EXPECT_EQ(*t.GetToolsetProjectFilenameExtensions(), ExtensionList{".mak"});
    EXPECT_EQ(t.GetDependenciesMacroList(), std::vector<Name>{N("HEADER_FILE_FILENAME_EXTENSIONS")});
    EXPECT_EQ(t.IsModified(), 0);

    // Macro rows: every command, every option, build directory, environment.
    const macroTable &m = *t.GetMacroTable(Name());
    // Five tools give five command rows and five option rows; the build directory and the
    // environment row bring the count to 12, the length of the name list below.
    EXPECT_EQ(m.GetPredefinedCount(), 2 * 5 + 2);
    std::vector<std::string> names;
    for (const auto &r : m.Rows())
        names.push_back(*r.current);
    EXPECT_EQ(names, (std::vector<std::string>{"PWB_C_COMPILER_CMD", "PWB_LINKER_CMD", "PWB_LIBRARIAN_CMD",
                                               "PWB_SIMULATOR_CMD", "PWB_DEBUGGER_CMD", "PWB_C_COMPILER",
                                               "PWB_LINKER", "PWB_LIBRARIAN", "PWB_SIMULATOR", "PWB_DEBUGGER",
                                               "PWB_BUILD_DIRECTORY", "PWB_INCLUDE"}));

    // Menus, title, commands, button bar.
    ASSERT_TRUE(shell.menus.count(2) && shell.menus.count(5));
    EXPECT_EQ(shell.menus[2]->items[1].tip, "Link the selected module");
    EXPECT_EQ(shell.menus[5]->items[0].tip, "Options of the C compiler");
    EXPECT_TRUE(shell.menus[2]->statusBar);
    EXPECT_EQ(shell.title, "PWB Make. Current toolset: qp44 cross-development toolset");
    // The addresses are compared: the shell holds a pointer to the toolset's own command table,
    // not a copy of it.
    ASSERT_EQ(shell.commands, &t.Commands());
    EXPECT_EQ(t.Commands()[0].second, (commandEntry{commandEntry::RunActionCommand, N("C Compile")}));
    EXPECT_EQ(t.Commands()[1].second, (commandEntry{commandEntry::OpenToolOptionsCommand, N("C_COMPILER")}));
    ASSERT_TRUE(shell.buttonBarSource);
    EXPECT_TRUE(shell.buttonBarSource->Has("structure"));
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(shell.TakeEvents().empty());

    // As the shell points into the toolset, destruction has to withdraw that pointer, or the shell
    // would be left with a dangling one.
    ts.reset();
    EXPECT_EQ(shell.commands, nullptr);
}

// The option text of a tool is written as the tool reads its words: the librarian takes a search
// folder only as "-L" followed by the folder (a joined "-Ldir" is an option it refuses).
TEST_F(ToolsetTest, ToolOptionsWrittenAsTheToolReadsThem) {
    StubHandle stub("pmstub_full");
    toolset &t = Make();
    pwb::optionSet *librarian = t.GetOptionSet(N("LIBRARIAN"));
    ASSERT_NE(librarian, nullptr);
    const pwb::ValueArray values = pwb::optionStringParser(*librarian, 0).Parse("-L lib -L 'my lib'", N("p"), 2100);
    // The folder with a blank in its name gets its quotes back, and each option written ends in a
    // blank, the last one included.
    EXPECT_EQ(librarian->OptionStringOf(values), "-L lib -L 'my lib' ");
}

// Tips are handed out depth first: an item takes its tip, then the items of its submenu, then the
// next item. With four tips, t0 goes to the outer first item, t1 and t2 into its submenu, and t3
// to the outer second item.
TEST_F(ToolsetTest, MenusTakeTipsInItemOrderThroughSubmenus) {
    kit::ResDict sub;
    sub.Set(N("title"), kit::ResValue("More"));
    kit::ResDict item;
    item.Set(N("tag"), kit::ResValue(N("x")));
    item.Set(N("label"), kit::ResValue("X"));
    sub.Set(N("items"), kit::ResValue(std::vector<kit::ResDict>{item, item}));
    // The submenu is set on a copy, so the plain item, used twice inside the submenu and once
    // beside it, has none of its own.
    kit::ResDict withSub = item;
    withSub.Set(N("submenu"), kit::ResValue(sub));
    kit::ResDict menu;
    menu.Set(N("items"), kit::ResValue(std::vector<kit::ResDict>{withSub, item}));
    Qp44().Set(N("OptionsMenu"), kit::ResValue(menu));
    Qp44().Set(N("OptionsTip"), kit::ResValue(std::vector<std::string>{"t0", "t1", "t2", "t3"}));
    Make();
    tipMenuData &m = *shell.menus[5];
    EXPECT_EQ(m.items[0].tip, "t0");
    EXPECT_EQ(m.items[0].submenu->items[0].tip, "t1");
    EXPECT_EQ(m.items[0].submenu->items[1].tip, "t2");
    EXPECT_TRUE(m.items[0].submenu->statusBar);
    EXPECT_EQ(m.items[1].tip, "t3");
}

TEST_F(ToolsetTest, ConstructionMessages) {
    {
        StubHandle stub("pmstub_full");
        // With the version number and the toolset's entry both gone, construction still succeeds.
        // It reports one message, counts as modified, and shows an empty description after the
        // colon in the title.
        Qp44().Remove(N("Version number"));
        resources.GetDict("toolset").Remove(N("qp44"));
        toolset &t = Make();
        EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 98, {}}}));
        EXPECT_EQ(t.IsModified(), 1);
        EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{2});
        EXPECT_EQ(shell.title, "PWB Make. Current toolset: ");
        EXPECT_FALSE(t.Description());
    }
    // The version number is put back so that the next part sees messages about the root and the
    // environment alone. The shell outlives the toolset, so its old messages are cleared as well.
    Qp44().Set(N("Version number"), kit::ResValue("2.10"));
    shell.messages.clear();
    {
        StubHandle stub("pmstub_full");
        // Both answers are needed before Make, since the root and environment checks run during
        // construction. The refused variable is set in the real environment first, so that the
        // last check of this block proves it was removed.
        stub.state->rootResult = 0;
        stub.state->envResult = 3;
        ::setenv("QP44_STUB_PROTECTED", "x", 1);
        Make();
        EXPECT_EQ(shell.messages,
                  (std::vector<Message>{{1, 86, {"QP44ROOT"}}, {1, 127, {"QP44_STUB_PROTECTED"}}}));
        EXPECT_EQ(std::getenv("QP44_STUB_PROTECTED"), nullptr);
    }
    // A shell without a menu bar makes construction throw. Make has already dropped the earlier
    // toolset by then, so none is left.
    shell.hasMenuBar = false;
    EXPECT_THROW(Make(), kit::ArgumentError);
}

TEST_F(ToolsetTest, PlugInLoading) {
    {
        // This stub has none of the optional entry points. The queries must then fall back: no
        // include directive, and a command check that returns 0, while commands and object
        // extensions still come from the plug-in.
        UseStub("pmstub_required");
        toolset &t = Make();
        EXPECT_FALSE(t.HasCheckRootVariable() || t.HasCheckEnvVariable() || t.HasCheckCommand() ||
                     t.HasSpecialMakefileIncludeDirective() || t.GetParseDataDll());
        EXPECT_EQ(t.GetSpecialMakefileIncludeDirective(nullptr), std::nullopt);
        std::string command;
        EXPECT_EQ(t.CheckActionCommands(N("Link"), &command), 0);
        EXPECT_EQ(t.GetToolCommand(N("LINKER")), "cmd-LINKER ");
        EXPECT_EQ(t.GetObjectFileExtensions(), std::vector<std::string>{".zob"});
    }
    {
        UseStub("pmstub_full");
        toolset &t = Make();
        EXPECT_TRUE(t.HasCheckRootVariable() && t.HasCheckEnvVariable() && t.HasCheckCommand() &&
                    t.GetParseDataDll());
        EXPECT_EQ(t.GetSpecialMakefileIncludeDirective(nullptr), "-include");
    }
    // The message text shows how the name was treated. "pmstub_missing" is reported with ".so"
    // added, while "../x" and "/tmp/x", which hold a path, are reported as written. A library that
    // loads but lacks GetTarget gets its own message, number 69.
    struct Case {
        const char *dll;
        Message message;
    } failures[] = {
        {"pmstub_missing", {8, 68, {"pmstub_missing.so"}}},
        {"pmstub_notarget", {8, 69, {"GetTarget", "pmstub_notarget.so"}}},
        {"../x", {8, 68, {"../x"}}},
        {"/tmp/x", {8, 68, {"/tmp/x"}}},
    };
    for (const Case &c : failures) {
        shell.messages.clear();
        UseStub(c.dll);
        EXPECT_THROW(Make(), kit::AbandonError) << c.dll;
        EXPECT_EQ(shell.messages, std::vector<Message>{c.message}) << c.dll;
        // A construction that failed must not leave the shell pointing at a command table.
        EXPECT_EQ(shell.commands, nullptr);
    }

    shell.messages.clear();
    UseStub("pmstub_missing");
    // CheckPlugIn needs no toolset object. It answers a failed load with 0 and a message of
    // another kind and number, where construction throws. The tag "other" gives 0 even though the
    // stub loads for qp44.
    EXPECT_EQ(toolset::CheckPlugIn(resources, N("qp44")), 0);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 128, {"pmstub_missing.so"}}}));
    UseStub("pmstub_full");
    EXPECT_EQ(toolset::CheckPlugIn(resources, N("qp44")), 1);
    EXPECT_EQ(toolset::CheckPlugIn(resources, N("other")), 0);
}

// Extends the resources with the two cases that the shipped actions don't cover here: an action
// with an empty tool list and an action with two tools. The changes are made in SetUp, before a
// test calls Make.
class Binding : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        // An action without tools, and a second tool (with "pc OS") for the compiler.
        auto &actions = Structure().GetDicts("action");
        // Copied by value, because the push_back below can move the vector's elements and would
        // leave a reference into it dangling.
        kit::ResDict empty = actions[1];
        empty.Set(N("name"), kit::ResValue(N("Nothing")));
        empty.Set(N("tool"), kit::ResValue(std::vector<kit::ResDict>{}));
        // The new action gets an extension macro of its own instead of sharing the one of the
        // action it was copied from; the matching list is stored under the action's name below.
        empty.GetDict("filename extensions").Set(N("name"), kit::ResValue(N("NOTHING_EXTENSIONS")));
        actions.push_back(empty);
        kit::ResDict nothingConfig;
        nothingConfig.Set(N("NOTHING_EXTENSIONS"), kit::ResValue(std::vector<std::string>{".x"}));
        Qp44().Set(N("Nothing"), kit::ResValue(nothingConfig));
        kit::ResDict second = actions[0].GetDicts("tool")[0];
        second.Set(N("name"), kit::ResValue(N("CHECKER")));
        second.Set(N("pc OS"), kit::ResValue("DOS"));
        // The copy would otherwise carry the compiler's parse settings and alias over to CHECKER.
        second.Remove(N("parse"));
        second.Remove(N("alias"));
        actions[0].GetDicts("tool").push_back(second);
        Qp44().GetDict("C Compile").Set(N("CHECKER"), kit::ResValue(kit::ResDict()));
        ::mkdir(dir.Join("proj").ToString().c_str(), 0700);
    }
};

TEST_F(Binding, CommandLinesPerTool) {
    StubHandle stub("pmstub_full");
    toolset &t = Make();
    auto pp = MakeProject(dir.Join("proj"));
    project &p = *pp;
    (void)t;
    std::vector<CommandLines> lines;
    std::vector<std::string> pcOs;
    // The lines and the "pc OS" values are parallel lists with one entry per tool, in tool order.
    // The number 5 is passed through to the plug-in and comes back in the text; a tool without "pc
    // OS" yields an empty string.
    EXPECT_EQ(t.GetActionExecuteCommandLines(&p, nullptr, N("C Compile"), &lines, 5, &pcOs), 0);
    EXPECT_EQ(lines, (std::vector<CommandLines>{{"execute C_COMPILER 5", "tool 0"},
                                                {"execute CHECKER 5", "tool 1"}}));
    EXPECT_EQ(pcOs, (std::vector<std::string>{"", "DOS"}));
    EXPECT_EQ(t.GetActionMakefileCommandLines(&p, nullptr, N("C Compile"), &lines, 0), 0);
    // The same vector is passed again, and its earlier contents are replaced rather than added to.
    EXPECT_EQ(lines[1][0], "makefile CHECKER 0");

    // An action without tools and an unknown action are answered alike, with 21, by these three
    // calls.
    for (Name a : {N("Nothing"), N("Unknown")}) {
        EXPECT_EQ(t.GetActionExecuteCommandLines(&p, nullptr, a, &lines, 0, &pcOs), 21);
        EXPECT_EQ(t.GetActionMakefileCommandLines(&p, nullptr, a, &lines, 0), 21);
        std::string command;
        EXPECT_EQ(t.CheckActionCommands(a, &command), 21);
    }
    // With an unknown action the null target pointer is not a problem, as the call ends with 21.
    EXPECT_EQ(t.GetActionTarget(&p, nullptr, N("Unknown"), nullptr), 21);
    std::optional<kit::Path> target;
    EXPECT_EQ(t.GetActionTarget(&p, nullptr, N("Link"), &target), 0);
    EXPECT_EQ(target, kit::Path("Link.out"));

    // The toolset uses the same loaded library, so an answer changed after Make counts for the
    // next call. The failing command is handed back, and it is the compiler's, the first of the
    // two tools.
    stub.state->commandResult = 1;
    std::string command;
    EXPECT_EQ(t.CheckActionCommands(N("C Compile"), &command), 1);
    EXPECT_EQ(command, "cmd-C_COMPILER");
}

TEST_F(Binding, AFailingToolLeavesNoLines) {
    UseStub("pmstub_failsecond");
    toolset &t = Make();
    // The stale entry shows that a failure empties the result: neither the caller's old lines nor
    // those of the first, successful tool remain. The plug-in's code 7 is returned unchanged.
    std::vector<CommandLines> lines = {{"stale"}};
    EXPECT_EQ(t.GetActionMakefileCommandLines(nullptr, nullptr, N("C Compile"), &lines, 0), 7);
    EXPECT_TRUE(lines.empty());
}

TEST_F(Binding, DependenciesRunInTheProjectDirectory) {
    StubHandle stub("pmstub_full");
    toolset &t = Make();
    auto pp = MakeProject(dir.Join("proj"));
    project &p = *pp;
    (void)t;
    // Saved to show that the calls below, including the one that ends with 21, leave the process
    // in its former working directory.
    kit::Path before = kit::CurrentDirectory();
    PathList list;
    EXPECT_EQ(t.GetActionMakefileDependencies(&p, nullptr, N("C Compile"), &list), 0);
    EXPECT_EQ(list, PathList{kit::Path("dep.h")});
    EXPECT_EQ(t.GetActionDisplayDependencies(&p, nullptr, N("C Compile"), &list), 0);
    EXPECT_EQ(t.GetActionDisplayDependencies(&p, nullptr, N("Unknown"), &list), 21);
    EXPECT_EQ(kit::CurrentDirectory(), before);
    std::vector<std::string> calls;
    // The stub logs other calls too, so those starting with "Get" are picked out. Two are left,
    // each with the directory it ran in; the request for the unknown action did not reach the
    // plug-in.
    for (const std::string &c : stub.state->calls)
        if (c.rfind("Get", 0) == 0)
            calls.push_back(c);
    std::string here = dir.Join("proj").ToString();
    EXPECT_EQ(calls, (std::vector<std::string>{"GetMakefileDependencies: " + here,
                                               "GetDisplayDependencies: " + here}));
}

TEST_F(Binding, ExecuteFormMakesTheBuildDirectoryFirst) {
    StubHandle stub("pmstub_full");
    toolset &t = Make();
    auto pp = MakeProject(dir.Join("proj"));
    project &p = *pp;
    (void)t;
    // The leading blanks are dropped, and the relative name is taken from the project's directory,
    // so the folder appears as proj/out.
    t.SetProjectBuildDirectory(p.Tag(), "  out", 0);
    std::vector<CommandLines> lines;
    std::vector<std::string> pcOs;
    EXPECT_EQ(t.GetActionExecuteCommandLines(&p, nullptr, N("Link"), &lines, 0, &pcOs), 0);
    EXPECT_TRUE(dir.Join("proj/out").IsDirectory());
    // An ordinary file now occupies the name, so the directory can't be made; the call returns 1
    // and the message names the build directory as it was set.
    kit::WriteWholeFile(dir.Join("proj/file"), "");
    t.SetProjectBuildDirectory(p.Tag(), "file", 0);
    EXPECT_EQ(t.GetActionExecuteCommandLines(&p, nullptr, N("Link"), &lines, 0, &pcOs), 1);
    EXPECT_EQ(shell.messages.back(), (Message{3, 57, {"file"}}));
}

} // namespace
