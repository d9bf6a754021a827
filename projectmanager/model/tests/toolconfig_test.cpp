/*
 * Checks how toolset settings are held, edited, saved to a configuration file and read back. The
 * first tests build extension records and actions directly from small dictionaries; the later ones
 * take a whole toolset from the fixture, change it, save it and compare the file. What a save
 * writes depends on the modified flags and on what the file already holds, so the order of edits,
 * saves and flag changes within a test matters. The last test makes saves fail and checks that
 * file, flags and reported reason stay consistent.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "tests/tools/filesizelimit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/stat.h>

using namespace pwb;
using kit::Name;
using pwbtest::ToolsetTest;

namespace {

// Gives a record its name and description only. Its extensions come from the configuration, stored
// there under the record's name.
kit::ResDict Record(const char *name) {
    kit::ResDict d;
    d.Set(Name("name"), kit::ResValue(Name(name)));
    d.Set(Name("description"), kit::ResValue("files"));
    return d;
}

TEST(ExtensionRecord, ListsAndSaving) {
    // Without a configuration both the toolset list and the default list fall back to ".mak".
    filenameExtensionRecord bare(Record("R"), nullptr);
    EXPECT_EQ(*bare.GetToolsetList(), ExtensionList{".mak"});
    EXPECT_EQ(*bare.GetDefaultList(), ExtensionList{".mak"});
    // The second argument chooses where to look: for the same extension and project, 3 finds
    // nothing while 0 finds it.
    EXPECT_EQ(bare.Contains(".mak", 3, Name("p")), 0);
    EXPECT_EQ(bare.Contains(".mak", 0, Name("p")), 1);

    kit::ResDict config;
    config.Set(Name("R"), kit::ResValue(std::vector<std::string>{".c", ".C"}));
    filenameExtensionRecord r(Record("R"), &config);
    EXPECT_EQ(r.Contains(".C", 1, Name()), 1);
    EXPECT_EQ(r.Contains(".cc", 1, Name()), 0);
    // The project's list is a copy made on first use.
    EXPECT_EQ(*r.GetProjectList(Name("p")), (ExtensionList{".c", ".C"}));
    // Project p already has its own copy, so it keeps the old extensions. Project q is first asked
    // about after the change and therefore sees ".x".
    r.SetToolsetList(std::make_unique<ExtensionList>(ExtensionList{".x"}));
    EXPECT_EQ(*r.GetProjectList(Name("p")), (ExtensionList{".c", ".C"}));
    EXPECT_EQ(r.Contains(".x", 2, Name("q")), 1);
    // A null list drops the project's copy.
    r.SetProjectList(nullptr, Name("p"));
    EXPECT_FALSE(r.HasProjectList(Name("p")));

    // Saved only when modified once an array is stored; the default list follows the toolset list.
    r.SaveConfiguration(config);
    EXPECT_EQ(config.GetStrings("R"), (std::vector<std::string>{".c", ".C"}));
    EXPECT_EQ(*r.GetDefaultList(), ExtensionList{".x"});
    // SetToolsetList did not make the save above write the new list; the flag does. A save that
    // writes the list clears the flag again.
    r.modified = 1;
    r.SaveConfiguration(config);
    EXPECT_EQ(config.GetStrings("R"), std::vector<std::string>{".x"});
    EXPECT_EQ(r.modified, 0);
    // An empty dictionary has no array for R yet, so the list is written although modified is 0.
    kit::ResDict fresh;
    r.SaveConfiguration(fresh);
    EXPECT_EQ(fresh.GetStrings("R"), std::vector<std::string>{".x"});
}

TEST(Actions, RecordsOfTheDescription) {
    kit::ResDict entry, config, actionConfig, extensions = Record("X_EXT");
    entry.Set(Name("name"), kit::ResValue(Name("Act")));
    entry.Set(Name("description"), kit::ResValue("an action"));
    entry.Set(Name("build"), kit::ResValue(false));
    entry.Set(Name("redirect output"), kit::ResValue(true));
    entry.Set(Name("object type"), kit::ResValue("module"));
    entry.Set(Name("type"), kit::ResValue('m'));
    entry.Set(Name("tool"), kit::ResValue(std::vector<kit::ResDict>{}));
    entry.Set(Name("filename extensions"), kit::ResValue(extensions));
    // The configuration is nested: the action's name leads to a dictionary, which holds the
    // extensions under the record's name. The action is built from both this and its description.
    actionConfig.Set(Name("X_EXT"), kit::ResValue(std::vector<std::string>{".x"}));
    config.Set(Name("Act"), kit::ResValue(actionConfig));
    action a(entry, config, Name("ts"));
    EXPECT_TRUE(a.Tools().empty());
    EXPECT_EQ(a.Type(), action::kModule);
    EXPECT_EQ(a.RedirectOutput(), 1);
    EXPECT_EQ(a.IsModified(), 0);
    // The action has no change of its own here; IsModified also reports that of its extension
    // record.
    a.Extensions().modified = 1;
    EXPECT_EQ(a.IsModified(), 1);

    // Each failing case starts from a copy of the good entry and differs in one key, so the
    // exception can come only from that key.
    kit::ResDict bad = entry;
    bad.Set(Name("type"), kit::ResValue('x'));
    EXPECT_THROW(action(bad, config, Name("ts")), kit::ArgumentError);
    kit::ResDict missing = entry;
    missing.Remove(Name("build"));
    EXPECT_THROW(action(missing, config, Name("ts")), kit::MissingResourceError);
    // Here the description is good, but the configuration has no dictionary for "Act".
    EXPECT_THROW(action(entry, kit::ResDict(), Name("ts")), kit::MissingResourceError);
}

TEST_F(ToolsetTest, ToolsWithoutParseOrPcOs) {
    toolset &t = Make();
    tool *linker = t.FindTool(N("LINKER"));
    ASSERT_NE(linker, nullptr);
    EXPECT_EQ(linker->ParseSettings(), nullptr);
    EXPECT_FALSE(linker->PcOs());
    // Starts empty, so the option dictionary found afterwards was made by the save.
    kit::ResDict config;
    linker->SaveConfiguration(config);
    EXPECT_TRUE(config.Has("option")); // made, and every value written
    EXPECT_TRUE(config.GetDict("option").Has("-romimage"));
}

TEST_F(ToolsetTest, MacroTables) {
    toolset &t = Make();
    // The empty name selects the table of the toolset level; project tables are found by the
    // project's name.
    macroTable &m = *t.GetMacroTable(Name());
    // A tool that does not exist has no command macro, which is reported as no value and not as an
    // empty name.
    EXPECT_EQ(m.GetPredefinedName(macroTable::CommandKey(), N("NO_TOOL")), std::nullopt);
    EXPECT_EQ(t.GetToolsetToolCommandMacro(N("LINKER")), "PWB_LINKER_CMD");
    // Setting a predefined macro by its default name changes the name in use: the build directory
    // macro is now called OBJDIR.
    m.SetMacro("PWB_BUILD_DIRECTORY", "OBJDIR");
    EXPECT_EQ(t.GetToolsetBuildDirectoryMacro(), "OBJDIR");
    m.SetMacro("OBJDIR", "x"); // the current name is no default name: a user macro
    // One user macro follows the predefined ones, so the end index is the predefined count plus
    // one.
    EXPECT_EQ(m.GetUserDefinedEnd(), m.GetPredefinedCount() + 1);
    m.AddImportedMacros({{"IMP", "i"}});
    NamedValues user;
    // With 0 the imported macro IMP is left out; with 1 it is included, which makes two. Clearing
    // the vector between the calls keeps the first result out of that count.
    m.GetUserDefinedMacros(user, 0);
    EXPECT_EQ(user, (NamedValues{{"OBJDIR", "x"}}));
    user.clear();
    m.GetUserDefinedMacros(user, 1);
    EXPECT_EQ(user.size(), 2u);

    // A project table takes its default names from the toolset level.
    t.CreateMacroTable(N("p"));
    EXPECT_EQ(t.GetProjectBuildDirectoryMacro(N("p")), "PWB_BUILD_DIRECTORY");
    std::string current, def;
    macroTable &pt = *t.GetMacroTable(N("p"));
    // Entry 10 is the build directory macro. The project still uses the original name, while its
    // default is OBJDIR, the name the toolset level changed to above.
    pt.GetPredefinedNames(10, current, def);
    EXPECT_EQ(current, "PWB_BUILD_DIRECTORY");
    EXPECT_EQ(def, "OBJDIR");
    // A project without a table gives no list, and setting its imported file returns 0.
    EXPECT_FALSE(t.GetProjectUserDefinedMacro(N("none"), 1));
    t.AddProjectUserMacro(N("p"), "U", "v");
    EXPECT_EQ(*t.GetProjectUserDefinedMacro(N("p"), 0), (NamedValues{{"U", "v"}}));
    EXPECT_EQ(t.SetProjectImportedMacroFile(N("none"), "f.mac"), 0);

    // Edit lists round-trip; row 4 is none without an imported file.
    macroEditLists lists = *t.GetProjectMacroEditLists(N("p"));
    EXPECT_FALSE(lists.importedFile);
    EXPECT_EQ(lists.predefined[0].first, "C compiler command");
    EXPECT_EQ(lists.predefined[5].first, "C compiler options");
    // Row 11 is the environment macro, as the copied table shows further down when it answers
    // "INC".
    lists.predefined[11].second = "INC";
    // An imported macro may have no value at all, and this must survive the round trip as distinct
    // from a value.
    lists.imported.push_back({"I2", std::nullopt});
    lists.importedFile = "macros.mac";
    // Drops the events of the steps so far, so that the codes checked next come from
    // SetProjectMacros alone. Their order, 4 before 3, is part of the check.
    shell.TakeEvents();
    t.SetProjectMacros(N("p"), lists, 1);
    EXPECT_EQ(shell.TakeEventCodes(), (std::vector<int>{4, 3}));
    macroEditLists back = *t.GetProjectMacroEditLists(N("p"));
    EXPECT_EQ(back.predefined, lists.predefined);
    EXPECT_EQ(back.userDefined, lists.userDefined);
    EXPECT_EQ(back.imported, lists.imported);
    EXPECT_EQ(back.importedFile, "macros.mac");
    EXPECT_EQ(t.GetProjectImportedMacroFile(N("p")), "macros.mac");

    // The copy takes the edited names along, and removing q leaves no table under that name.
    t.CopyMacroTable(N("p"), N("q"));
    EXPECT_EQ(t.GetProjectEnvironmentMacro(N("q")), "INC");
    t.RemoveMacroTable(N("q"));
    EXPECT_EQ(t.GetMacroTable(N("q")), nullptr);

    EXPECT_EQ(t.IsToolCommandMacroName("PWB_LINKER_CMD"), 1);
    // A known prefix is not enough; without the "_CMD" ending the name is no command macro.
    EXPECT_EQ(t.IsToolCommandMacroName("PWB_LINKER"), 0);
}

TEST_F(ToolsetTest, SavedConfigurationReadsBack) {
    toolset &t = Make();
    // The first save into a file without the toolset's entry writes every key.
    kit::Path other = dir.Join("other.vr");
    // The file must exist as a valid but empty configuration, so that the entry qp44 is missing
    // from it.
    kit::WriteResourceFile(other, kit::ResDict());
    // SetToolsetMacros takes complete lists, so the current ones are fetched, changed in two
    // places and handed back whole.
    t.SetToolsetMacros([&] {
        macroEditLists l = *t.GetToolsetMacroEditLists();
        l.predefined[11].second = "INC";
        l.userDefined.push_back({"USER", "u"});
        return l;
    }());
    // The numbers beside the paths are not saved, only the paths. That is why "/b" goes in with 0
    // here and comes back with 1 from the rebuilt toolset.
    t.SetToolsetSystemDependenciesPathsList({{"/a", 1}, {"/b", 0}});
    t.SetToolsetBuildDirectory("obj");
    t.SetEnvironmentList({"QP44_T_E=1"});
    shell.TakeEvents();
    EXPECT_EQ(t.SaveConfiguration(&other), 1);
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{1});
    EXPECT_EQ(t.IsModified(), 0);
    kit::ResDict saved = kit::ReadResourceFile(other);
    const kit::ResDict &entry = saved.GetDict("qp44");
    for (const char *key :
         {"Version number", "project build directory", "makefile path type", "encoded options macros",
          "search paths", "system dependencies", "environment list", "macro", "C Compile", "Link",
          "dependencies filename extensions", "project filename extensions"})
        EXPECT_TRUE(entry.Has(key)) << key;
    EXPECT_EQ(entry.GetDict("macro").GetString("PWB_INCLUDE"), "INC");
    EXPECT_EQ(entry.GetDict("macro").GetString("USER"), "u");
    EXPECT_EQ(entry.GetStrings("system dependencies"), (std::vector<std::string>{"/a", "/b"}));
    // Without a path there is nothing to write to, and the save returns 0.
    EXPECT_EQ(t.SaveConfiguration(nullptr), 0);

    // A toolset built from the saved file has the same settings, and saves the same bytes.
    std::string first = kit::ReadWholeFile(other);
    // Starts from the application's own resources and replaces the whole qp44 entry with the saved
    // one. The structure and the menu texts are then put back from the fixture, since they are
    // description and not settings.
    kit::ResDict rebuilt = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    rebuilt.Set(N("qp44"), kit::ResValue(entry));
    rebuilt.GetDict("qp44").Set(N("structure"), kit::ResValue(Structure()));
    for (const char *k : {"ActionsMenu", "ActionsTip", "OptionsMenu", "OptionsTip"})
        rebuilt.GetDict("qp44").Set(N(k), *Qp44().Find(N(k)));
    kit::Path again = dir.Join("again.vr");
    kit::WriteResourceFile(again, rebuilt);
    toolset u(rebuilt, nullptr, N("qp44"), again, "2.10");
    EXPECT_EQ(u.GetToolsetEnvironmentMacro(), "INC");
    EXPECT_EQ(*u.GetToolsetSystemDependenciesPathsList(), (PathRecordList{{"/a", 1}, {"/b", 1}}));
    EXPECT_EQ(u.GetToolsetBuildDirectoryString(), "obj");
    EXPECT_EQ(u.EnvironmentList().size(), 1u);
    EXPECT_EQ(*u.GetToolsetUserDefinedMacro(), (NamedValues{{"USER", "u"}}));
    // Saving twice in a row must give the same bytes, so a save adds, drops or reorders nothing by
    // itself. The macro dictionary is also compared with the one the first toolset wrote.
    u.SaveConfiguration(&again);
    std::string second = kit::ReadWholeFile(again);
    u.SaveConfiguration(&again);
    EXPECT_EQ(kit::ReadWholeFile(again), second);
    EXPECT_EQ(kit::ResDict(kit::ParseResourceText(second, "s")).GetDict("qp44").GetDict("macro"),
              entry.GetDict("macro"));
    ::unsetenv("QP44_T_E");
}

TEST_F(ToolsetTest, SecondSaveKeepsUntouchedKeys) {
    toolset &t = Make();
    kit::Path config = Config();
    // The first save creates the entry and leaves the toolset unmodified, which the hand edits
    // below depend on.
    t.SaveConfiguration(&config);
    kit::ResDict file = kit::ReadResourceFile(Config());
    kit::ResDict &entry = file.GetDict("qp44");
    // Hand edits of keys that a clean toolset does not rewrite.
    entry.Set(N("project build directory"), kit::ResValue("hand"));
    entry.Set(N("search paths"), kit::ResValue(std::vector<std::string>{"/h1", "/h2"}));
    entry.Set(N("Version number"), kit::ResValue("0.1"));
    entry.GetDict("macro").Set(N("OLD"), kit::ResValue("o"));
    kit::WriteResourceFile(Config(), file);
    // Nothing was changed in the toolset, so the build directory and search paths edited by hand
    // survive. The version number is written anyway, and the macro dictionary is replaced as a
    // whole, which drops OLD.
    t.SaveConfiguration(&config);
    kit::ResDict after = kit::ReadResourceFile(Config());
    const kit::ResDict &e = after.GetDict("qp44");
    EXPECT_EQ(e.GetString("project build directory"), "hand");
    EXPECT_EQ(e.GetStrings("search paths"), (std::vector<std::string>{"/h1", "/h2"}));
    EXPECT_EQ(e.GetString("Version number"), "2.10");
    EXPECT_FALSE(e.GetDict("macro").Has("OLD"));

    // Edited search paths (the toolset modified) are written with exactly the new count.
    Structure().Set(N("search"), kit::ResValue("QP44_T_SEARCH2"));
    toolset &s = Make();
    kit::ResDict f2 = kit::ReadResourceFile(Config());
    // The file holds three paths and the toolset will save one. Writing over the first element
    // only would leave "/2" and "/3" behind.
    f2.GetDict("qp44").Set(N("search paths"), kit::ResValue(std::vector<std::string>{"/1", "/2", "/3"}));
    kit::WriteResourceFile(Config(), f2);
    s.SetToolsetSearchPathsList({{"/n", 0}});
    config = Config();
    s.SaveConfiguration(&config);
    EXPECT_EQ(kit::ReadResourceFile(Config()).GetDict("qp44").GetStrings("search paths"),
              std::vector<std::string>{"/n"});
    // The toolset goes first, while the variable its structure names is still there to be removed
    // after it.
    ts.reset();
    ::unsetenv("QP44_T_SEARCH2");
}

TEST(ApplicationResources, InCanonicalForm) {
    kit::Path source(PWBMINI_SOURCE);
    // Reading the resource file and formatting it again must give the same bytes, so an edit by
    // hand that changes only spacing or layout fails here.
    EXPECT_EQ(kit::FormatResourceText(kit::ReadResourceFile(source)), kit::ReadWholeFile(source));
}

} // namespace

namespace {

// The configuration file is the user's: a save onto a file that is no configuration, or one that
// cannot be written whole, fails (0, for the shell's message) without an exception, leaves the file
// byte for byte as it was and no other file beside it, and the next save that can write writes the
// toolset's settings in full.
TEST_F(ToolsetTest, AFailedConfigurationSaveKeepsTheFile) {
    toolset &t = Make();
    struct Case {
        const char *name;
        // Empty contents mean that the test fills them in by a real save, before any limit
        // applies.
        std::string contents;
        rlim_t limit; // 0: none
    } cases[] = {
        {"text.vr", "just some text\nnot a configuration\n", 0},
        {"full.vr", "", 100}, // a valid configuration, but the new one does not fit
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        kit::Path path = dir.Join("cases");
        // Each case starts with a fresh directory, since the check further down counts the files
        // in it.
        std::system(("rm -rf '" + path.ToString() + "'").c_str());
        ::mkdir(path.ToString().c_str(), 0700);
        path = path.Join(c.name);
        if (c.contents.empty()) {
            t.SaveConfiguration(&path);
            c.contents = kit::ReadWholeFile(path);
            // The contents must be longer than the limit, or the save below would fit and prove
            // nothing.
            ASSERT_GT(c.contents.size(), c.limit);
        } else {
            kit::WriteWholeFile(path, c.contents);
        }
        // The toolset is marked modified but its first action is not, so a flag found set on the
        // action afterwards was put there by the failed save.
        t.SetModified(1);
        t.Actions().front()->modified = 0;
        // Starts at a value other than 0, so a call that throws cannot pass for a save that
        // returned failure.
        int saved = -1;
        std::string plain; // what a plain write of the new text is told, under the same limit
        {
            // The limit lasts only to the end of this block. The reads, the file count and the
            // second save after it run without one.
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            EXPECT_NO_THROW(saved = t.SaveConfiguration(&path));
            if (c.limit) {
                const std::string other = path.Parent().Join("plain").ToString();
                std::FILE *f = std::fopen(other.c_str(), "w");
                ASSERT_NE(f, nullptr);
                // One byte longer than the old contents and so above the limit too, which makes
                // this write fail for the same reason as the save.
                const std::string text(c.contents.size() + 1, 'x');
                const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
                // The error number is taken at once, because fclose may change it. Buffered text
                // may also fail only when fclose writes it out, so both results are looked at and
                // the reason comes from the step that failed.
                const int error = errno;
                const bool closed = std::fclose(f) == 0;
                plain = written && closed ? "written" : std::strerror(written ? errno : error);
                // The trial file has to go, or the directory would hold two files when they are
                // counted.
                std::remove(other.c_str());
            }
        }
        EXPECT_EQ(saved, 0);
        // A write the system refused says the system's reason; a file that is no configuration has none.
        EXPECT_EQ(t.ConfigurationWriteFailure(), plain);
        EXPECT_EQ(kit::ReadWholeFile(path), c.contents);
        // The -A option lists hidden files as well, so a temporary file left by the save is
        // noticed whatever its name.
        EXPECT_EQ(std::system(("test $(ls -A '" + path.Parent().ToString() + "' | wc -l) -eq 1").c_str()), 0);
        EXPECT_EQ(t.IsModified(), 1);
        if (c.limit) {
            // what the failed save took as written counts as not written
            EXPECT_EQ(t.Actions().front()->modified, 1);
            // With the limit gone, the same path can be written, and only this successful save
            // clears the modified state. The text case is left out because its file is still no
            // configuration.
            EXPECT_EQ(t.SaveConfiguration(&path), 1);
            EXPECT_EQ(t.IsModified(), 0);
        }
    }
}

} // namespace
