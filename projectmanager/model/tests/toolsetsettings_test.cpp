/*
 * Checks the settings a toolset keeps for itself and for projects by tag: search paths, build
 * directories, extensions, environment variables, option values and menu states. Most tests store
 * a value under a tag, read it back, and compare the events and messages the recording shell
 * collected. A tag without its own value falls back to the toolset's where the tests ask for a
 * build directory or a build action. The last tests cover the tag table, version numbers and the
 * directory lookup on their own, without a toolset.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"

using namespace pwb;
using kit::Name;
using pwbtest::StubHandle;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

TEST_F(ToolsetTest, SearchPathsNeedASearchVariable) {
    ::unsetenv("QP44_T_SEARCH");
    // Without a search variable the setter stores nothing, so the list stays null and no event is
    // sent, even though notification is asked for.
    Structure().Remove(N("search"));
    toolset &t = Make();
    t.SetProjectSearchPathsList({{"a", 1}}, N("p"), 1);
    EXPECT_EQ(t.GetProjectSearchPathsList(N("p")), nullptr);
    t.InitSearchPaths();
    EXPECT_TRUE(shell.TakeEvents().empty());

    Structure().Set(N("search"), kit::ResValue("QP44_T_SEARCH"));
    // This Make destroys the toolset behind t, so t must not be used from here on.
    toolset &s = Make();
    // The number beside a path switches it on or off. "/off" has 0 and is left out, so the
    // variable becomes "/a;/b".
    s.SetToolsetSearchPathsList({{"/a", 1}, {"/off", 0}, {"/b", 1}});
    s.ApplyToolsetSearchPaths();
    EXPECT_STREQ(std::getenv("QP44_T_SEARCH"), "/a;/b");
    // A project's list takes the place of the toolset's list and is not appended to it: the result
    // is "/p" alone.
    s.SetProjectSearchPathsList({{"/p", 1}}, N("p"), 0);
    s.ApplyProjectSearchPaths(N("p"));
    EXPECT_STREQ(std::getenv("QP44_T_SEARCH"), "/p");
    // The variable was unset before the toolset existed, and destruction brings that state back.
    ts.reset();
    EXPECT_EQ(std::getenv("QP44_T_SEARCH"), nullptr);
}

TEST_F(ToolsetTest, BuildDirectoriesAndExtensions) {
    toolset &t = Make();
    // A name made of blanks counts as no build directory: the string is empty and there is no
    // path.
    t.SetProjectBuildDirectory(N("p"), "   ", 0);
    EXPECT_EQ(t.GetProjectBuildDirectoryString(N("p")), "");
    EXPECT_FALSE(t.GetProjectBuildDirectoryPath(N("p")));
    t.SetProjectBuildDirectory(N("p"), "  obj/x", 0);
    EXPECT_EQ(t.GetProjectBuildDirectoryString(N("p")), "obj/x");
    EXPECT_EQ(*t.GetProjectBuildDirectoryPath(N("p")), kit::Path("obj/x"));
    // Tag q has no directory of its own, so the toolset's is used.
    EXPECT_EQ(t.GetProjectBuildDirectoryString(N("q")), t.GetToolsetBuildDirectoryString());
    // The paths are compared after resolving against the base: "/w" with "obj/x" equals
    // "/w/obj/./x", as the "." step drops out. The parent "obj" alone does not match.
    EXPECT_EQ(t.IsDefaultBuildDirectory(kit::Path("/w"), N("p"), kit::Path("/w/obj/./x")), 1);
    EXPECT_EQ(t.IsDefaultBuildDirectory(kit::Path("/w"), N("p"), kit::Path("obj")), 0);

    // Two build actions with ".c": the first wins; ".C" is another extension.
    t.SetProjectExtensionsOfMacro(N("LIBRARY_FILENAME_EXTENSIONS"), N("p"), ExtensionList{".c", ".lib"}, 0);
    EXPECT_EQ(t.GetBuildActionTag(".c", N("p")), N("C Compile"));
    EXPECT_TRUE(t.GetBuildActionTag(".C", N("p")).IsNull());
    EXPECT_EQ(t.GetBuildActionTag(".lku", N("p")), N("Link"));
    // The extensions set for p don't affect q, which still finds the action through the toolset's
    // own lists.
    EXPECT_TRUE(t.GetBuildActionTag(".c", N("q")) == N("C Compile"));
    EXPECT_EQ(*t.GetExtensionDescription(".h", N("p")), "Header files");
    EXPECT_EQ(*t.GetExtensionDescription(".mak", N("p")), "Project files");
    EXPECT_EQ(t.GetExtensionDescription(".zzz", N("p")), nullptr);
    // Repeated extensions are kept here, so callers that need distinct ones must filter them.
    EXPECT_EQ(t.GetToolsetObjectTypeFilenameExtensions("module"),
              (ExtensionList{".lku", ".lib", ".lku", ".lku"}));

    Value offending;
    // The result code comes with the extension that caused it. A repeat within the list is
    // reported before other clashes: ".h", ".opt", ".h" gives 1 and ".h", although ".opt" alone
    // gives 4. The last case checks that success resets offending, which still holds ".lib" from
    // the case before.
    struct Case {
        ExtensionList list;
        int code;
        Value offending;
    } cases[] = {
        {{".h", ".opt", ".h"}, 1, ".h"},
        {{".a", ".opt"}, 4, ".opt"},
        {{".x", ".lib"}, 2, ".lib"},
        {{".x", ".y"}, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(t.ValidateProjectFilenameExtensions(c.list, offending), c.code);
        EXPECT_EQ(offending, c.offending);
    }

    auto row = [](ExtensionList l, const char *macro) { return extensionRow{std::move(l), Name(macro)}; };
    // Rows are checked against each other and against extensions reserved elsewhere. Sharing ".c"
    // between compile and link is refused with 1, but sharing ".lku" between link and simulate
    // passes. ".abs" in the simulate row gives 2, so that row is not free to name just anything.
    struct RowCase {
        ExtensionRows rows;
        int code;
        Value offending;
    } rowCases[] = {
        {{row({".c"}, "C_COMPILE_FILENAME_EXTENSIONS"), row({".lku", ".c"}, "LINK_FILENAME_EXTENSIONS")},
         1,
         ".c"},
        {{row({".c", ".mak"}, "C_COMPILE_FILENAME_EXTENSIONS")}, 5, ".mak"},
        {{row({".h", ".opt"}, "HEADER_FILE_FILENAME_EXTENSIONS")}, 6, ".opt"},
        {{row({".lku"}, "LINK_FILENAME_EXTENSIONS"), row({".lku", ".abs"}, "SIMULATE_FILENAME_EXTENSIONS")},
         2,
         ".abs"},
        {{row({".lku"}, "LINK_FILENAME_EXTENSIONS"), row({".lku"}, "SIMULATE_FILENAME_EXTENSIONS"),
          row({".c"}, "C_COMPILE_FILENAME_EXTENSIONS")},
         0,
         std::nullopt},
    };
    for (const RowCase &c : rowCases) {
        EXPECT_EQ(t.ValidateActionFilenameExtensions(N("qp44"), c.rows, offending), c.code);
        EXPECT_EQ(offending, c.offending);
    }
    // ".cc" exists in these rows alone, which shows that the two calls below work on the rows
    // passed in and not on the stored settings. The compile row supplies the source extensions,
    // the link and library rows the module ones.
    ExtensionRows edited = {row({".c", ".cc"}, "C_COMPILE_FILENAME_EXTENSIONS"),
                            row({".lku"}, "LINK_FILENAME_EXTENSIONS"),
                            row({".lib"}, "LIBRARY_FILENAME_EXTENSIONS")};
    EXPECT_EQ(t.GetSourceBuildExtensions(edited), (ExtensionList{".c", ".cc"}));
    EXPECT_EQ(t.GetModuleBuildExtensions(edited), (ExtensionList{".lku", ".lib"}));
}

TEST_F(ToolsetTest, SettersNotify) {
    toolset &t = Make();
    // Drops whatever construction may have sent, so that the loop compares the setters' events
    // alone.
    shell.TakeEvents();
    Name p = N("p");
    // A notifying project setter sends two events in this order, and the second carries the
    // project's tag. Toolset setters send a single event without a tag.
    std::vector<kit::ClientEvent> project = {{4, {}, {}, {}}, {3, {}, {}, p}};
    std::vector<kit::ClientEvent> toolsetLevel = {{2, {}, {}, {}}};
    struct Case {
        const char *what;
        // Takes the notify flag. The toolset setters have no such parameter and ignore it, so they
        // are expected to send their event in both rounds.
        std::function<void(int)> set;
        bool projectSetter;
    } cases[] = {
        {"makefile path type", [&](int n) { t.SetProjectMakefilePathType(1, p, n); }, true},
        {"encoded", [&](int n) { t.SetProjectEncodedOptionsMacros(1, p, n); }, true},
        {"build directory", [&](int n) { t.SetProjectBuildDirectory(p, "b", n); }, true},
        {"system dependencies",
         [&](int n) {
             t.SetProjectSystemDependenciesPathsList({{"/i", 1}}, p, n);
         },
         true},
        {"extensions", [&](int n) { t.SetProjectFilenameExtensions(p, {".mk"}, n); }, true},
        {"toolset path type", [&](int) { t.SetToolsetMakefilePathType(0); }, false},
        {"toolset build directory", [&](int) { t.SetToolsetBuildDirectory("o"); }, false},
        {"toolset system dependencies", [&](int) { t.SetToolsetSystemDependenciesPathsList({}); }, false},
        {"toolset project extensions", [&](int) { t.SetToolsetProjectFilenameExtensions({".mak"}); }, false},
    };
    for (const Case &c : cases) {
        for (int notify : {0, 1}) {
            // Cleared before each call, so the flag checked below reflects this setter and not an
            // earlier one. With notify 0 a project setter stores its value but leaves the project
            // unmodified.
            t.ClearProjectModified(p);
            c.set(notify);
            std::vector<kit::ClientEvent> expected;
            if (!c.projectSetter)
                expected = toolsetLevel;
            else if (notify)
                expected = project;
            EXPECT_EQ(shell.TakeEvents(), expected) << c.what << " notify " << notify;
            EXPECT_EQ(t.IsProjectSettingsModified(p), c.projectSetter && notify ? 1 : 0) << c.what;
        }
    }
    EXPECT_EQ(t.IsModified(), 1);
    // The project keeps its own 1, although the toolset's path type was set to 0 after it.
    EXPECT_EQ(t.GetProjectMakefilePathType(p), 1);
    t.ProjectSaved();
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{5});
}

TEST_F(ToolsetTest, EnvironmentList) {
    ::unsetenv("QP44_T_A");
    StubHandle stub("pmstub_full");
    // Names the variable that the stub protects; set before Make so that it already holds when the
    // toolset is built.
    stub.state->envName = "QP44_T_PROTECTED";
    toolset &t = Make();
    shell.TakeEvents();
    // Blanks around the equals sign are dropped before the variable is set, so this is the same
    // entry as "QP44_T_A=1" below, and setting that one sends no event.
    t.SetEnvironmentList({"QP44_T_A = 1"});
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{2});
    EXPECT_STREQ(std::getenv("QP44_T_A"), "1");
    t.SetEnvironmentList({"QP44_T_A=1"});
    EXPECT_TRUE(shell.TakeEvents().empty());
    // The protected variable is refused with a message and left out. What remains equals the
    // current list, so there is no event either.
    t.SetEnvironmentList({"QP44_T_A=1", "QP44_T_PROTECTED=x"});
    EXPECT_TRUE(shell.TakeEvents().empty());
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 1, {"QP44_T_PROTECTED"}}}));
    EXPECT_EQ(std::getenv("QP44_T_PROTECTED"), nullptr);
    // Leaving a variable out of the new list removes it from the process environment.
    t.SetEnvironmentList({});
    EXPECT_EQ(std::getenv("QP44_T_A"), nullptr);
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{2});

    // The name is trimmed on both sides, but the value loses only its leading blanks: "  a b "
    // becomes "a b ". The trailing blank is kept because it belongs to the value.
    environVariable v(" N  =  a b ");
    EXPECT_EQ(v.Name(), "N");
    EXPECT_EQ(v.Assignment(), "N=a b ");
    EXPECT_EQ(v.Equals(environVariable("N=a b ")), 1);
    EXPECT_EQ(v.Equals(environVariable("N=a")), 0);
}

TEST_F(ToolsetTest, ProjectTags) {
    toolset &t = Make();
    Name p = N("p"), q = N("q"), r = N("r");
    optionSet &cc = *t.GetOptionSet(N("C_COMPILER"));
    ValueArray values = *cc.GetValueTable(N("qp44"));
    // A value table is indexed by option position, so the position of "-g" is looked up first. The
    // table stored under "qp44" is the toolset's own, from which the project's copy is taken
    // below.
    values[static_cast<size_t>(cc.GetSingleOptionPosition(N("-g")))] = "-g";
    cc.SetValueTable(N("qp44"), values, 0, 0);
    t.SetToolsetSystemDependenciesPathsList({{"/sys", 1}});
    t.SetToolsetMakefilePathType(1);
    t.CopyProjectSettings(N("qp44"), p);
    EXPECT_EQ(cc.HasValueTable(p), 1);
    EXPECT_EQ(*t.GetProjectSystemDependenciesPathsList(p), (PathRecordList{{"/sys", 1}}));
    EXPECT_EQ(t.GetProjectMakefilePathType(p), 1);
    EXPECT_EQ(*t.GetActionProjectFilenameExtensions(N("C Compile"), p), ExtensionList{".c"});
    // Copying settings into a project does not count as a change to it.
    EXPECT_EQ(t.IsProjectModified(p), 0);

    // Gives p a macro table, so that the rename has one to move along with the option values and
    // the path lists.
    t.CreateMacroTable(p);
    t.RenameTag(p, q);
    EXPECT_EQ(cc.HasValueTable(p), 0);
    EXPECT_EQ(cc.HasValueTable(q), 1);
    EXPECT_NE(t.GetProjectSystemDependenciesPathsList(q), nullptr);
    EXPECT_NE(t.GetMacroTable(q), nullptr);

    // The copy is independent: r keeps its path list after the settings of q are removed.
    t.CopyProjectSettings(q, r);
    EXPECT_EQ(*t.GetProjectSystemDependenciesPathsList(r), (PathRecordList{{"/sys", 1}}));
    t.RemoveProjectSettings(q);
    EXPECT_EQ(t.GetProjectSystemDependenciesPathsList(q), nullptr);
    EXPECT_NE(t.GetProjectSystemDependenciesPathsList(r), nullptr);

    cc.SetValueTable(N("r@a.c"), *cc.GetValueTable(N("qp44")), 0, 0); // equal: no table
    // One differing value is enough for the element to get a table of its own.
    ValueArray other = values;
    other[0] = "x.zob";
    cc.SetValueTable(N("r@a.c"), other, 1, 0);
    EXPECT_EQ(t.HasElementOptionValues(N("r@a.c"), r, ".c"), 1);
    EXPECT_EQ(t.HasElementBuildOptionValues(N("r@a.c"), r, ".c"), 1);
    // The extension selects the action whose tools are looked at. The differing values belong to
    // the compiler, so they count for ".c" but not for ".lku".
    EXPECT_EQ(t.HasElementOptionValues(N("r@a.c"), r, ".lku"), 0);
    EXPECT_EQ(t.IsProjectModified(r), 1);
    t.ClearProjectModified(r);
    EXPECT_EQ(t.IsProjectModified(r), 0);
    t.RemoveElementOptions(N("r@a.c"));
    EXPECT_EQ(t.HasElementOptionValues(N("r@a.c"), r, ".c"), 0);
}

TEST_F(ToolsetTest, ActionStates) {
    toolset &t = Make();
    std::string c = ".c", lku = ".lku";
    // The returned dictionary belongs to the toolset and is refilled by the next call, so a shows
    // the new states after the second call. Copy it if the old states are still needed.
    const StateDictionary &a = t.GetActionStates(3, &c, N("p"));
    EXPECT_EQ(a.at(N("C Compile")), 1);
    EXPECT_EQ(a.at(N("Link")), 0);
    t.GetActionStates(1, &lku, N("p"));
    EXPECT_EQ(a.at(N("C Compile")), 0);
    EXPECT_EQ(a.at(N("Simulate")), 1);
    EXPECT_EQ(a.at(N("Create library")), 0);
    const StateDictionary &s = t.GetActionSubmenuStates(0, nullptr, N("p"));
    // The keys are of two kinds: an action's name with "Submenu" added, and the plain tag of a
    // tool.
    EXPECT_EQ(s.at(N("C CompileSubmenu")), 1);
    EXPECT_EQ(s.at(N("LINKER")), 1);
    t.GetActionSubmenuStates(1, nullptr, N("p"));
    EXPECT_EQ(s.at(N("C_COMPILER")), 0);
    EXPECT_EQ(s.at(N("LinkSubmenu")), 1);
}

TEST(TagTable, ReturnsWhatItReplaces) {
    tagTable<std::string> t;
    // Setting null under an unused name adds no entry.
    EXPECT_EQ(t.Set(Name("a"), nullptr), nullptr);
    EXPECT_EQ(t.Size(), 0u);
    // A null name is not stored, which the lookup at the end confirms.
    EXPECT_EQ(t.Set(Name(), std::make_unique<std::string>("x")), nullptr);
    EXPECT_EQ(t.Set(Name("a"), std::make_unique<std::string>("1")), nullptr);
    // Ownership of the replaced value passes to the caller, who can still read "1" while the table
    // already returns "2".
    auto old = t.Set(Name("a"), std::make_unique<std::string>("2"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(*old, "1");
    EXPECT_EQ(*t.Get(Name("a")), "2");
    t.SetToolset(std::make_unique<std::string>("ts"));
    EXPECT_EQ(*t.Get(Name("ToolsetList")), "ts");
    t.Rename(Name("a"), Name("b"));
    EXPECT_EQ(t.Get(Name("a")), nullptr);
    t.Remove(Name("b"));
    // "a" became "b" and was removed, so the toolset's entry under "ToolsetList" is the one left.
    EXPECT_EQ(t.Size(), 1u);
    EXPECT_EQ(t.Get(Name()), nullptr);
}

// The results fit weights of 1000, 10 and 1 for the three fields: "1.5.3" gives 1000 + 50 + 3 =
// 1053, and "1.05" gives 1000 + 50 = 1050. Missing fields and text without digits count as 0, so
// "x.2" gives 20.
TEST(VersionNumber, FieldsOfAVersionText) {
    struct Case {
        const char *text;
        int number;
    } cases[] = {{"1.05", 1050}, {"2.10", 2100}, {"2", 2000}, {"", 0}, {"1.5.3", 1053}, {"x.2", 20},
                 // Digits past int's range give its end, never an overflow.
                 {"1954764217.1", 2147483647}, {"-1954764217", -2147483647 - 1}};
    for (const Case &c : cases)
        EXPECT_EQ(toolset::VersionNumber(c.text), c.number) << c.text;
}

TEST(InDirectory, FilesOfADirectory) {
    kit::Path tmp("/tmp");
    std::string none = "pm-surely-not-there", dot = ".";
    EXPECT_EQ(IsInDirectory(&tmp, &none), 0);
    // The name "." is found, so directory entries count and not just ordinary files. A null
    // directory or a null name gives 0.
    EXPECT_EQ(IsInDirectory(&tmp, &dot), 1);
    EXPECT_EQ(IsInDirectory(nullptr, &dot), 0);
    EXPECT_EQ(IsInDirectory(&tmp, nullptr), 0);
}

} // namespace
