// pwbmake's application on the headless backend: the command-state tables, the settings record and
// the configuration file, the state-change events, the main window's close, the toolset switches and
// the percent variables, with the application resource file of the build and homes, preferences and
// projects in a temporary directory.
#include "projectmanager/shell/pwbapp.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/window/driver.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/tests/pipewriter.h"
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/extensionswindow.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/handlers.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/propertiesdialog.h"
#include "projectmanager/shell/searchwindows.h"
#include "projectmanager/shell/tests/appfixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace pwb {
namespace {

class PwbMake : public AppTest {
  protected:
    // The kit started on the build's application resource file and a store in the directory (with
    // the stored preferences given), then the application object as start-up makes it.
    void Start(const kit::ResDict &stored = {}, std::vector<const char *> argv = {"pwbmake"}) {
        if (stored.Size() > 0)
            kit::WriteResourceFile(kit::Path(dir + "/pwbmake.vr"), stored);
        StartApplication(BuildResources(), std::move(argv));
    }
    // A project of two modules saved in the directory and opened as the main project.
    project *OpenTwoModules() {
        kit::Path makefile(dir + "/main.mak");
        EXPECT_EQ(NewProject(nullptr, makefile, std::nullopt), 1);
        project *p = application->Project();
        projectElement *root = p->Root();
        projectElement *prog = root->AddChild(kit::Path(dir + "/prog.lku"), 0, 0, nullptr);
        prog->AddChild(kit::Path(dir + "/main.c"), 0, 0, nullptr);
        root->AddChild(kit::Path(dir + "/tool.lku"), 0, 0, nullptr);
        application->Main()->ProjectView()->ExpandAll();
        Settle();
        return p;
    }
    bool Enabled(const char *command) {
        const bool *state = kitui::FindCommandState(application->Main(), kit::Name(command));
        return !state || *state;
    }
    // A click on the project tree's row showing the label, as the user selects.
    void ClickElement(const std::string &label) {
        projectView *view = application->Main()->ProjectView();
        kitui::List *list = view->GetList();
        int row = -1;
        for (int r = 0; r < list->RowCount() && row < 0; ++r)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(r, 0))->GetLabel() == label)
                row = r;
        ASSERT_GE(row, 0) << label;
        kitui::Rect cell = view->CellRect({row, 0});
        driver->ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2});
        Settle();
    }
};

// ---- command states

TEST_F(PwbMake, CommandStateSequencesAttachTheTablesOfTheirCodes) {
    Start();
    Initialise();
    commandStates &states = application->States();
    EXPECT_EQ(states.AppliedLevel(), commandStates::kNoProjectLevel);
    EXPECT_EQ(states.AppliedElement(), commandStates::kNoProjectElement);
    EXPECT_TRUE(Enabled("Open project"));
    EXPECT_FALSE(Enabled("Save project"));
    EXPECT_TRUE(Enabled("Import project"));

    // A code-1 change to the state a command has already notifies nothing.
    int before = states.Notices();
    application->SetCommandState(kit::Name("Save project"), false);
    EXPECT_EQ(states.Notices(), before);
    application->SetCommandState(kit::Name("Save project"), true);
    EXPECT_EQ(states.Notices(), before + 1);
    EXPECT_TRUE(Enabled("Save project"));

    // Selecting: "Import project" only with the root; the same element type twice changes no table.
    application->UpdateCommandStates(6, nullptr);
    EXPECT_EQ(states.AppliedElement(), commandStates::kModuleElement);
    EXPECT_FALSE(Enabled("Import project"));
    EXPECT_TRUE(Enabled("Rename"));
    application->UpdateCommandStates(10, nullptr);
    EXPECT_TRUE(Enabled("Import project"));
    EXPECT_FALSE(Enabled("Rename"));
    application->UpdateCommandStates(11, nullptr);
    EXPECT_FALSE(Enabled("Import project"));
    application->UpdateCommandStates(2, nullptr);
    EXPECT_TRUE(Enabled("Import project"));

    // While an action runs: codes 6 to 12 do nothing; code 4 leaves only "Stop current action".
    application->UpdateCommandStates(3, nullptr);
    int sentinel = 1;
    application->currentRun = reinterpret_cast<execute *>(&sentinel);
    application->UpdateCommandStates(4, nullptr);
    EXPECT_TRUE(Enabled("Stop current action"));
    for (const char *c : {"New project", "Open project", "Close project", "Expand all", "Order", "Path", "Build",
                          "Properties", "Search paths", "Environment variables", "Add"})
        EXPECT_FALSE(Enabled(c)) << c;
    int notices = states.Notices();
    for (int code = 6; code <= 12; ++code)
        application->UpdateCommandStates(code, nullptr);
    EXPECT_EQ(states.Notices(), notices);
    EXPECT_EQ(states.AppliedElement(), commandStates::kNoneElement);
    application->currentRun = nullptr;

    // Code 13 attaches the toolset's tables anew.
    int attachments = states.ToolsetAttachments();
    application->UpdateCommandStates(13, nullptr);
    EXPECT_EQ(states.ToolsetAttachments(), attachments + 1);
    application->UpdateCommandStates(12, nullptr);
    EXPECT_EQ(states.ToolsetAttachments(), attachments + 1) << "later codes propagate";
}

// "Import project" follows a run like the other commands a run excludes: off while it runs, and
// after it ends on again only while the project's root is selected.
TEST_F(PwbMake, ImportProjectIsOffWhileAnActionRuns) {
    Start();
    Initialise();
    OpenTwoModules();
    const struct {
        const char *select;
        bool afterRun;
    } cases[] = {{"main.mak", true}, {"prog.lku", false}};
    for (const auto &c : cases) {
        ClickElement(c.select);
        ASSERT_EQ(Enabled("Import project"), c.afterRun) << c.select;
        int sentinel = 1;
        application->currentRun = reinterpret_cast<execute *>(&sentinel);
        application->UpdateCommandStates(4, nullptr);
        EXPECT_FALSE(Enabled("Import project")) << c.select;
        application->UpdateCommandStates(10, nullptr);
        EXPECT_FALSE(Enabled("Import project")) << "a selection during the run changes nothing";
        application->currentRun = nullptr;
        application->UpdateCommandStates(5, nullptr);
        EXPECT_EQ(Enabled("Import project"), c.afterRun) << c.select;
    }
}

// ---- settings

TEST_F(PwbMake, PreferencesReadAndWrittenAsTheirKeysSay) {
    kit::ResDict stored;
    kit::ResDict editors;
    for (const char *key : {"0", "1", "3"})
        editors.Set(kit::Name(key), std::string("editor ") + key);
    stored.Set(kit::Name("editor list"), editors);
    stored.Set(kit::Name("Default template"), std::string());
    stored.Set(kit::Name("Show path mode"), kit::Name("Brief path"));
    Start(stored);
    EXPECT_EQ(Settings().editorList, (std::vector<std::string>{"editor 0", "editor 1"})) << "stops at the first gap";
    EXPECT_FALSE(Settings().defaultTemplate) << "an empty template is none";
    EXPECT_EQ(GetPathDisplayMode(), 2);
    EXPECT_EQ(Settings().activeToolset, kit::Name("qp44")) << "from the resource file's defaults";
    EXPECT_EQ(Settings().bufferSize, 400);

    // Two editors saved over the stored four.
    kit::ResDict &prefs = app->Prefs().Dict();
    kit::ResDict &list = prefs.EnsureDict("editor list");
    list.Set(kit::Name("2"), std::string("old 2"));
    list.Set(kit::Name("3"), std::string("old 3"));
    Settings().savePreferences = true;
    Settings().editorToolsetChanged = true;
    SavePreferences();
    const kit::ResDict &saved = prefs.GetDict("editor list");
    EXPECT_EQ(saved.Size(), 2u);
    EXPECT_EQ(saved.GetString("1"), "editor 1");
    EXPECT_EQ(prefs.GetString("Default template"), "");
    EXPECT_EQ(prefs.GetName("Show path mode"), kit::Name("Brief path"));
}

// A preference store that is no regular file or too large: the start neither waits nor grows, the
// program runs on the defaults and says why once it shows its window; a save leaves the store as it
// is and says so once, however often the preferences are saved. (One start per case.)
class UnreadStore : public PwbMake, public ::testing::WithParamInterface<const char *> {};

TEST_P(UnreadStore, IsSaidAndKept) {
    const std::string store = dir + "/pwbmake.vr", what = GetParam();
    std::string why;
    if (what == "a named pipe") {
        ::mkfifo(store.c_str(), 0600);
        why = "named pipe";
    } else if (what == "an endless device") {
        ::symlink("/dev/zero", store.c_str());
        why = "device";
    } else if (what == "a directory") {
        ::mkdir(store.c_str(), 0700);
        why = "directory";
    } else {
        std::ofstream(store) << "x";
        ::truncate(store.c_str(), 5LL << 30);
        why = "larger than";
    }
    const auto kind = std::filesystem::symlink_status(store).type();
    Start();
    messages.clear();
    SayUnreadPreferences();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 3);
    EXPECT_EQ(messages[0].number, 130);
    EXPECT_EQ(messages[0].arguments.at(0), store);
    EXPECT_NE(messages[0].arguments.at(1).find(why), std::string::npos) << messages[0].arguments.at(1);
    messages.clear();
    WritePreferences();
    WritePreferences();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 132);
    EXPECT_NE(messages[0].arguments.at(1).find(why), std::string::npos) << messages[0].arguments.at(1);
    EXPECT_EQ(std::filesystem::symlink_status(store).type(), kind);
}

INSTANTIATE_TEST_SUITE_P(PwbMake, UnreadStore,
                         ::testing::Values("a named pipe", "an endless device", "a directory", "a file of 5 GB"));

TEST_F(PwbMake, WithSavingOffOnlyTheConfigurationAndTheFlagsAreWritten) {
    Start();
    kit::ResDict &prefs = app->Prefs().Dict();
    Settings().savePreferences = false;
    Configuration().configuredName = dir + "/mine.vr";
    SavePreferences();
    SaveColoursAndFonts();
    EXPECT_EQ(prefs.GetDict("qp44").GetString("Configuration file"), dir + "/mine.vr");
    for (const char *key : {"Stop on error", "Buffer size preference", "Show path mode", "editor list"})
        EXPECT_FALSE(prefs.Has(key)) << key;
    EXPECT_TRUE(prefs.Has("ShowMessage"));
    EXPECT_TRUE(prefs.Has("save preferences"));

    Configuration().configuredName.reset();
    SavePreferences();
    EXPECT_FALSE(prefs.GetDict("qp44").Has("Configuration file"));
}

TEST_F(PwbMake, HomeCheckKeepsTheUsersFilesAndNeedsHome) {
    std::ofstream(dir + "/TempFile") << "kept";
    std::string variable;
    EXPECT_EQ(SetupTempFile(variable), 1);
    EXPECT_EQ(Read(dir + "/TempFile"), "kept");
    EXPECT_EQ(::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0) << "nothing left behind";

    ::setenv("HOME", (dir + "/missing").c_str(), 1);
    EXPECT_EQ(SetupTempFile(variable), 0);
    EXPECT_EQ(variable, "HOME");
    ::unsetenv("HOME");
    variable.clear();
    EXPECT_EQ(SetupTempFile(variable), 1);
    EXPECT_EQ(variable, "");
}

// ---- configuration file

TEST_F(PwbMake, ConfigurationFileFallsBackToTheDefault) {
    // PWBM_INI set: message 105 only.
    ::setenv("PWBM_INI", "x", 1);
    // A configured file that does not describe the active toolset: 89, then the default file.
    std::string other = dir + "/other.vr";
    std::ofstream(other) << "\"notqp44\" = { }\n";
    kit::ResDict stored;
    kit::ResDict toolsetPrefs;
    toolsetPrefs.Set(kit::Name("Configuration file"), other);
    stored.Set(kit::Name("qp44"), toolsetPrefs);
    Start(stored);
    Initialise();
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 105, {"PWBM_INI"}}, {1, 89, {other}}}));
    EXPECT_EQ(Configuration().path, DefaultConfigurationPath());
    EXPECT_FALSE(Configuration().configuredName);
    ASSERT_NE(application->Toolset(), nullptr);
}

// PWBM_INI set to nothing is not set: start-up shows nothing about it.
TEST_F(PwbMake, AnEmptyIniVariableIsNotReported) {
    ::setenv("PWBM_INI", "", 1);
    Start();
    Initialise();
    EXPECT_EQ(messages, std::vector<shownMessage>{});
    ASSERT_NE(application->Toolset(), nullptr);
}

TEST_F(PwbMake, SavingTheDefaultConfigurationAsksForAFileFirst) {
    Start();
    Initialise();
    EXPECT_EQ(SaveConfiguration(), 0);
    pwbfilechsr *chooser = general::GetFileChooser();
    // It opened on the file to save (the start set for one opening is forgotten once it is open).
    EXPECT_EQ(wsys::GetText(driver->Layer().DialogControl(1101)), dir);
    EXPECT_EQ(wsys::GetText(driver->Layer().DialogControl(1105)), "pwbmini.vr");
    EXPECT_EQ(chooser->Title(), "Save configuration as");
    EXPECT_FALSE(kit::Path(dir + "/pwbmini.vr").Exists()) << "nothing written before the user confirms";
    EXPECT_TRUE(chooser->HandleApply(kit::Path(dir + "/pwbmini.vr")));
    chooser->Close();
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/pwbmini.vr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Read(dir + "/pwbmini.vr").find("qp44"), std::string::npos);
    EXPECT_EQ(Configuration().configuredName, dir + "/pwbmini.vr");

    // A file that cannot be opened for saving: message 39 with the path and the system's reason.
    messages.clear();
    Configuration().saveName = dir + "/nodir/x.vr";
    EXPECT_EQ(SaveConfiguration(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 39);
    ASSERT_EQ(messages[0].arguments.size(), 2u);
    EXPECT_EQ(messages[0].arguments[0], dir + "/nodir/x.vr");
    EXPECT_EQ(messages[0].arguments[1], "No such file or directory");
}

// "Save configuration as" onto a file that is no configuration, or onto one that cannot be written
// whole: message 23 with the file, the file as it was, the program and the open project going on.
// The configured file stays the one before, the default one or a file of the user's: the preferences
// written at exit do not name the file the save failed on.
TEST_F(PwbMake, AFailedConfigurationSaveAsIsReportedAndTheProgramGoesOn) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    pwbshellWindow *main = application->Main();
    const std::string text = dir + "/notes.txt";
    const std::string mine = dir + "/mine.vr";
    kit::WriteResourceFile(kit::Path(mine), kit::ReadResourceFile(DefaultConfigurationPath()));
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "a file of the user's configured" : "the default configuration");
        if (configured) {
            Configuration().configuredName = mine;
            SetConfigurationFile(application->Toolset()->Tag());
        }
        const std::optional<std::string> configuredName = Configuration().configuredName;
        const std::optional<std::string> saveName = Configuration().saveName;
        EXPECT_EQ(configuredName, configured ? std::optional<std::string>(mine) : std::nullopt);
        kit::WriteWholeFile(kit::Path(text), "my notes\nnot a configuration\n");
        messages.clear();
        bool applied = true;
        driver->AnswerWith([&] {
            pwbfilechsr *chooser = general::GetFileChooser();
            applied = chooser->HandleApply(kit::Path(text));
            chooser->Close();
        });
        EXPECT_TRUE(main->IssueCommand("Save configuration as"));
        EXPECT_FALSE(applied);
        // Asked whether to replace the file (answered yes), then told the save failed.
        EXPECT_EQ(messages, (std::vector<shownMessage>{{4, 34, {text}}, {1, 23, {text}}}));
        EXPECT_EQ(Read(text), "my notes\nnot a configuration\n");
        EXPECT_EQ(Configuration().configuredName, configuredName);
        EXPECT_EQ(Configuration().saveName, saveName);
        SavePreferences();
        const kit::ResDict &toolsetPrefs = app->Prefs().Dict().GetDict("qp44");
        if (configured)
            EXPECT_EQ(toolsetPrefs.GetString("Configuration file"), mine);
        else
            EXPECT_FALSE(toolsetPrefs.Has("Configuration file"));
        EXPECT_EQ(application->Project(), p);
        EXPECT_TRUE(main->IssueCommand("Brief path"));
    }
}

// A command handler that ends with an exception is reported in a message box (kind 1, number 21,
// the exception's text); the command counts as not carried out and the program goes on, whether the
// command was issued on a window or to the application.
TEST_F(PwbMake, ACommandThatThrowsIsReportedAndTheProgramGoesOn) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    main->BindCommand("About", [](kitui::Attributes &) -> bool { throw kit::FileSystemError(5, "/x/y.vr"); });
    application->BindApplicationCommand("ShellCommand",
                                        [](kitui::Attributes &) -> bool { throw std::runtime_error("broken"); });
    messages.clear();
    EXPECT_FALSE(main->IssueCommand("About"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 1);
    EXPECT_EQ(messages[0].number, 21);
    EXPECT_NE(messages[0].arguments.at(0).find("/x/y.vr"), std::string::npos) << messages[0];
    messages.clear();
    EXPECT_FALSE(main->IssueCommand("ShellCommand"));
    application->IssueCommand("ShellCommand", {});
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 21, {"broken"}}, {1, 21, {"broken"}}}));
    EXPECT_TRUE(main->IssueCommand("Brief path"));
}

// ---- state-change events

TEST_F(PwbMake, StateChangesAreHandledInPostOrder) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    std::vector<int> handled;
    application->onStateChange = [&](const kit::ClientEvent &e) { handled.push_back(e.code); };
    // 3 then 5: "Save project" ends disabled, the flag set, one code 13 posted by 3 and handled last.
    GetShell().PostStateChange(3, {}, {}, p->Tag());
    GetShell().PostStateChange(5);
    Settle();
    EXPECT_EQ(handled, (std::vector<int>{3, 5, 13}));
    EXPECT_FALSE(Enabled("Save project"));
    EXPECT_EQ(p->optionsFolderChanged, 1);
    // 6 clears the flag, and still posts 13; for a project not open only 13.
    handled.clear();
    GetShell().PostStateChange(6, {}, {}, p->Tag());
    GetShell().PostStateChange(6, {}, {}, kit::Name("nosuchproject"));
    GetShell().PostStateChange(99);
    GetShell().PostStateChange(8);
    Settle();
    EXPECT_EQ(handled, (std::vector<int>{6, 6, 99, 8, 13, 13}));
    EXPECT_EQ(p->optionsFolderChanged, 0);
    // Errors window opening and closing.
    GetShell().PostStateChange(9);
    Settle();
    EXPECT_TRUE(Enabled("OpenErrorWindow"));
    GetShell().PostStateChange(10);
    Settle();
    EXPECT_FALSE(Enabled("OpenErrorWindow"));
}

// ---- the main window

TEST_F(PwbMake, CloseAsksInOrderAndStaysOpenWhenCancelled) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    // An action running: message (1, 6) and nothing else.
    int sentinel = 1;
    application->currentRun = reinterpret_cast<execute *>(&sentinel);
    EXPECT_FALSE(main->CloseWindow());
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 6, {}}}));
    application->currentRun = nullptr;

    // Unsaved configuration: (5, 20) cancelled keeps the window; a failed save keeps it too.
    messages.clear();
    application->Toolset()->SetModified(1);
    answers = {-1};
    EXPECT_FALSE(main->CloseWindow());
    EXPECT_TRUE(main->IsOpen());
    EXPECT_EQ(messages, (std::vector<shownMessage>{{5, 20, {}}}));
    messages.clear();
    Configuration().saveName = dir + "/nodir/x.vr";
    answers = {1};
    EXPECT_FALSE(main->CloseWindow());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].number, 39);

    // Answered no: the window closes, the preferences are saved.
    messages.clear();
    answers = {0};
    EXPECT_TRUE(main->CloseWindow());
    EXPECT_FALSE(main->IsOpen());
    EXPECT_TRUE(app->Prefs().Dict().Has("save preferences"));
}

TEST_F(PwbMake, CloseAfterAFatalErrorAsksNothingAndSavesNothing) {
    Start();
    Initialise();
    application->Toolset()->SetModified(1);
    application->fatalError = true;
    EXPECT_TRUE(application->Main()->CloseWindow());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(app->Prefs().Dict().Has("save preferences"));
    application->CloseApplication();
    EXPECT_NE(application->Toolset(), nullptr) << "the toolset is left alone";
}

TEST_F(PwbMake, TheProjectListShowsTheSelectedElementsChildren) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    auto *right = listRulerProjectItem::CastDown(application->Main()->RightList());
    ASSERT_NE(right, nullptr);
    projectElement *prog = p->Root()->FirstChild();
    prog->SetSpecificOptionsMark(1, kit::Name("C_COMPILER"));
    auto row = right->MakeRow(prog);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->columns[0], "prog.lku") << "without the options mark";
    EXPECT_EQ(row->columns[2], "NE- ");
    EXPECT_EQ(row->GetText(), prog->GetTag().Text());
    // The dependencies container has no row.
    for (projectElement *e = p->Root()->FirstChild(); e; e = e->Next()) {
        if (e->IsContainer()) {
            EXPECT_EQ(right->MakeRow(e), nullptr);
        }
    }
}

TEST_F(PwbMake, ConfigurationCaptionAndLastFiles) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    auto *ruler = dynamic_cast<kitui::Ruler *>(main->FakeRuler());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->RulerItemAt(0).title, "Configuration: default");
    std::string name = "/cfg/mine.vr";
    main->SetConfigurationCaption(&name);
    EXPECT_EQ(ruler->RulerItemAt(0).title, "Configuration: /cfg/mine.vr");
    main->AddLastFile("/src/a.c");
    main->AddLastFile("/src/b.c");
    auto *window = historyMenu::CastDown(main->GetMenuBar()->FindMenu(kit::Name("Window")));
    EXPECT_EQ(window->Paths(), (std::vector<std::string>{"/src/b.c", "/src/a.c"}));
    main->ClearLastFiles();
    EXPECT_EQ(window->HistoryCount(), 0);
    EXPECT_NE(window->FindEntry(kit::Name("OpenFolderWindow")), nullptr) << "the menu's own entries stay";
}

// The File and Window menus as shown: their own entries end them until a path is remembered; the
// line before the remembered paths comes with the first of them.
TEST_F(PwbMake, TheHistoryMenusShowALineBeforeTheRememberedPathsOnlyWithThem) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    auto shown = [&](const char *title) {
        wsys::Handle bar = wsys::GetWindowMenu(main->Handle());
        for (int m = 0; m < wsys::GetMenuItemCount(bar); ++m) {
            if (wsys::GetMenuEntry(bar, m).label != title)
                continue;
            wsys::Handle menu = wsys::GetSubmenu(bar, m);
            std::string labels;
            for (int i = 0; i < wsys::GetMenuItemCount(menu); ++i) {
                wsys::MenuEntryInfo info = wsys::GetMenuEntry(menu, i);
                labels += info.separator ? std::string("|-") : "|" + info.label;
            }
            return labels;
        }
        return std::string("no menu ") + title;
    };
    struct Case {
        const char *menu;
        std::string ownEnd;
        std::function<void(const std::string &)> remember;
    } cases[] = {
        {"&File", "|-|E&xit", [&](const std::string &path) { application->AddLastProject(path); }},
        {"&Window", "|&Options folder window", [&](const std::string &path) { main->AddLastFile(path); }},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(shown(c.menu).ends_with(c.ownEnd)) << shown(c.menu);
        c.remember(dir + "/main.mak");
        EXPECT_TRUE(shown(c.menu).ends_with(c.ownEnd + "|-|" + historyMenu::Compress(dir + "/main.mak"))) << shown(c.menu);
    }
}

// The splitters dragged as a user drags them: the pane grows by the distance dragged, and what it
// holds (the project tree inside the left pane) keeps filling it.
TEST_F(PwbMake, DraggedSplittersResizeThePanesAndWhatTheyHold) {
    Start();
    Initialise();
    OpenTwoModules();
    pwbshellWindow *main = application->Main();
    main->Open();
    driver->Pump();
    struct Case {
        const char *bar, *pane, *inner;
        kitui::Point by;
    } cases[] = {
        {"VAdjuster", "LeftList", "Tree", {100, 0}},
        {"VAdjuster", "LeftList", "Tree", {-60, 0}},
        {"HAdjuster", "RightList", "Ruledlist", {0, 40}},
    };
    for (const Case &c : cases) {
        kitui::Item *bar = main->FindItem(c.bar);
        auto *pane = dynamic_cast<kitui::Container *>(main->FindItem(c.pane));
        ASSERT_TRUE(bar && pane) << c.bar;
        kitui::Item *inner = pane->FindItem(c.inner);
        ASSERT_NE(inner, nullptr) << c.inner;
        // The room the pane leaves around what it holds, right and top.
        auto gaps = [&] {
            kitui::Rect r = inner->Bounds(), p = pane->Bounds();
            return std::pair{p.width - r.x - r.width, p.height - r.y - r.height};
        };
        const kitui::Rect before = pane->Bounds();
        const auto gapsBefore = gaps();
        kitui::Point at{bar->Bounds().width / 2, bar->Bounds().height / 2};
        driver->Press(*bar, at);
        driver->MoveTo(*bar, {at.x + c.by.x / 2, at.y + c.by.y / 2});
        driver->MoveTo(*bar, {at.x + c.by.x, at.y + c.by.y});
        driver->Release(*bar, {at.x + c.by.x, at.y + c.by.y});
        driver->Pump();
        const kitui::Rect after = pane->Bounds();
        if (c.by.x)
            EXPECT_EQ(after.width - before.width, c.by.x) << c.bar << " dragged by " << c.by.x;
        else
            EXPECT_EQ(std::abs(after.height - before.height), std::abs(c.by.y))
                << c.bar << " dragged by " << c.by.y;
        EXPECT_EQ(gaps(), gapsBefore) << c.inner << " fills " << c.pane << " after " << c.bar << " moved";
    }
}

// ---- toolset switches

TEST_F(PwbMake, SwitchingAskedAboutAModifiedConfiguration) {
    Start();
    Initialise();
    toolset *first = application->Toolset();
    first->SetModified(1);
    answers = {-1};
    EXPECT_EQ(application->SwitchToolset(kit::Name("qp44")), 1);
    EXPECT_EQ(application->Toolset(), first);

    Configuration().saveName = dir + "/nodir/x.vr";
    answers = {1};
    EXPECT_EQ(application->SwitchToolset(kit::Name("qp44")), 1) << "the save failed";
    EXPECT_EQ(application->Toolset(), first);

    std::vector<int> handled;
    application->onStateChange = [&](const kit::ClientEvent &e) { handled.push_back(e.code); };
    answers = {0};
    EXPECT_EQ(application->SwitchToolset(kit::Name("qp44")), 0);
    EXPECT_NE(application->Toolset(), nullptr);
    EXPECT_FALSE(application->Toolset()->IsModified()) << "changes dropped with the old toolset";
    Settle();
    EXPECT_EQ(handled.front(), 1);

    // A toolset that cannot be built leaves the current one.
    toolset *current = application->Toolset();
    EXPECT_EQ(application->SwitchToolset(kit::Name("nosuchtoolset")), 2);
    EXPECT_EQ(application->Toolset(), current);
    EXPECT_EQ(application->LoadToolset(kit::Name("nosuchtoolset")), 2) << "no configured name: no retry";
}

// With a project open the toolset it works with stays: every road to another toolset is refused.
TEST_F(PwbMake, NoToolsetIsReplacedUnderAnOpenProject) {
    Start();
    Initialise();
    project *open = OpenTwoModules();
    toolset *current = application->Toolset();
    ASSERT_EQ(open->GetToolset(), current);
    Configuration().configuredName = dir + "/pwbmini.vr";
    const struct {
        const char *what;
        int (pwbApplication::*operation)(kit::Name);
        int refused;
    } roads[] = {
        {"SwitchToolset", &pwbApplication::SwitchToolset, 1},
        {"LoadToolset", &pwbApplication::LoadToolset, 2},
        {"LoadConfigurationToolset", &pwbApplication::LoadConfigurationToolset, 2},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.what);
        messages.clear();
        EXPECT_EQ((application.get()->*road.operation)(kit::Name("qp44")), road.refused);
        EXPECT_EQ(application->Toolset(), current);
        EXPECT_EQ(open->GetToolset(), current);
        EXPECT_EQ(messages, std::vector<shownMessage>{});
    }
}

// ---- percent variables

TEST_F(PwbMake, PercentEntriesFollowTheSelection) {
    Start();
    Initialise();
    percentVariables &table = *application->PercentVariables();
    // Without a project: the toolset's name, and empty values.
    for (auto [command, expected] : std::vector<std::pair<const char *, const char *>>{
             {"%t", "qp44"}, {"%p", ""}, {"%d", ""}, {"%sn", ""}, {"%ln", ""}, {"%so", ""}})
        EXPECT_EQ(table.Substitute(command), expected) << command;
    // "so" takes the tool tag after it, known or not: only the blanks around it stay.
    EXPECT_EQ(table.Substitute("%so C_COMPILER"), "  ");
    EXPECT_EQ(table.Substitute("%so NOTATOOL"), "  ");
    project *p = OpenTwoModules();
    application->Main()->ProjectView()->GetList()->UnselectAll();
    Settle();
    EXPECT_EQ(table.Substitute("%p"), "%p") << "a project but none selected: left as it is";
    EXPECT_EQ(table.Substitute("%ln"), "") << "no element selected";
    // The root selected: its project's tag and directory.
    application->Main()->ProjectView()->GetList()->SelectRow(0);
    Settle();
    EXPECT_EQ(table.Substitute("%p"), p->Tag().Text());
    EXPECT_EQ(table.Substitute("%d"), dir);
}

// ---- help, observers and the context menu

TEST_F(PwbMake, HelpStatusCodesBecomeMessages) {
    Start();
    kitui::HelpWindow &help = app->Help();
    for (auto [code, number] : std::vector<std::pair<int, int>>{{-12, 32}, {-11, 31}, {-3, 33}}) {
        messages.clear();
        ObserveHelpWindow(help, code);
        EXPECT_EQ(messages, (std::vector<shownMessage>{{1, number, {}}})) << code;
    }
    messages.clear();
    for (int code : {0, 1, 3})
        ObserveHelpWindow(help, code);
    EXPECT_TRUE(messages.empty());
    // A topic the resource file has no text for reaches the observer as -12.
    help.ShowTopic("no such topic");
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 32, {}}}));
    help.Close();
}

// The help window's title names what it helps with in words, not the topic's key ("pwbshell").
TEST_F(PwbMake, TheHelpWindowIsTitledInWords) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    ASSERT_TRUE(main->IssueCommand("help pwb"));
    Settle();
    kitui::ConfirmDialog *window = app->Help().GetDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(app->Help().Topic(), "pwbshell");
    EXPECT_EQ(window->Title(), "Help: PWB Make");
    app->Help().Close();
}

// A settings window of a later part, as it registers with the application.
class countingWindow : public applicationWindow {
  public:
    explicit countingWindow(Kind kind) : kind_(kind) {}
    Kind WindowKind() const override { return kind_; }
    bool IsShown() const override { return true; }
    void ShowProject(kit::Name tag) override { shownProjects.push_back(tag); }
    void ShowElement(projectElement &element, project &) override { shownElements.push_back(element.GetTag()); }
    void Reload() override { ++reloads; }
    void Refresh(project *) override { ++refreshes; }
    std::vector<kit::Name> shownProjects, shownElements;
    int reloads = 0, refreshes = 0;

  private:
    Kind kind_;
};

TEST_F(PwbMake, SelectionsDriveTheStatesTheWindowsAndTheContextMenu) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    countingWindow paths(applicationWindow::Kind::kBuffer), options(applicationWindow::Kind::kOption),
        folder(applicationWindow::Kind::kFolder);
    for (applicationWindow *w : std::initializer_list<applicationWindow *>{&paths, &options, &folder})
        application->RegisterWindow(w);
    projectView *view = application->Main()->ProjectView();
    kitui::List *list = view->GetList();
    auto click = [&](const std::string &label) { ClickElement(label); };
    // Two elements of one project in turn: the project windows switch once, the option window twice.
    optionsProjectWindowObserver::lastTag = kit::Name();
    click("prog.lku");
    click("tool.lku");
    EXPECT_EQ(paths.shownProjects, (std::vector<kit::Name>{p->Tag()}));
    EXPECT_EQ(options.shownElements.size(), 2u);
    EXPECT_EQ(application->States().AppliedElement(), commandStates::kModuleElement);

    // A module whose actions are all disabled: the context menu holds "Properties" alone.
    kitui::Menu *actions = application->Main()->GetMenuBar()->FindMenu(kit::Name("Actions"));
    for (int i = 0; i < actions->EntryCount(); ++i)
        actions->EntryAt(i)->SetEnabled(false);
    click("prog.lku");
    kitui::Menu *context = view->ContextMenu();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->EntryCount(), 1);
    EXPECT_EQ(context->EntryAt(0)->Tag(), kit::Name("Properties"));

    // Nothing selected: code 12.
    list->UnselectAll();
    Settle();
    EXPECT_EQ(application->States().AppliedElement(), commandStates::kNoneElement);

    // Code 14 reloads the editor windows; 13 refreshes the folder window.
    GetShell().PostStateChange(14);
    GetShell().PostStateChange(13);
    Settle();
    EXPECT_EQ(options.reloads, 1);
    EXPECT_EQ(paths.reloads, 1);
    EXPECT_EQ(folder.refreshes, 1);
    for (applicationWindow *w : std::initializer_list<applicationWindow *>{&paths, &options, &folder})
        application->UnregisterWindow(w);
}

// A right-click acts on the row under the pointer: it becomes the selection before the popup shows,
// and the popup offers what that row offers.
TEST_F(PwbMake, ARightClickActsOnTheRowUnderThePointer) {
    Start();
    Initialise();
    OpenTwoModules();
    projectView *view = application->Main()->ProjectView();
    auto rightClick = [&](const std::string &label) {
        kitui::List *list = view->GetList();
        for (int r = 0; r < list->RowCount(); ++r)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(r, 0))->GetLabel() == label) {
                kitui::Rect cell = view->CellRect({r, 0});
                driver->Layer().AnswerNext(0);
                driver->ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2}, 3);
                Settle();
                return backend->Modals().back().info.text;
            }
        ADD_FAILURE() << "no row " << label;
        return std::string();
    };
    ClickElement("main.c");
    std::string source = rightClick("main.c");
    EXPECT_NE(source.find("C Compile"), std::string::npos) << source;
    std::string module = rightClick("tool.lku");
    ASSERT_NE(view->GetSelectedElement(), nullptr);
    EXPECT_EQ(view->GetSelectedElement()->GetLabel(), "tool.lku");
    EXPECT_EQ(module.find("C Compile"), std::string::npos) << module;
    EXPECT_NE(module, source);
}

// The toolset's two menus of the bar open from the keyboard by their mnemonics, as the shell's own
// do, and are still found by their names (the tree's context menu copies the "Actions" entries).
TEST_F(PwbMake, TheToolsetsMenusOpenByTheirMnemonicsAndKeepTheirNames) {
    Start();
    Initialise();
    // Without a project every action is disabled: the drop-down opens on its first entry, which is not
    // shown highlighted and shows no tip.
    kitui::Menu *actions = application->Main()->GetMenuBar()->FindMenu(kit::Name("Actions"));
    ASSERT_NE(actions, nullptr);
    for (int i = 0; i < actions->EntryCount(); ++i)
        ASSERT_FALSE(actions->EntryAt(i)->IsEnabled()) << actions->EntryAt(i)->Tag().Text();
    driver->Key('A', wsys::kModAlt);
    EXPECT_EQ(application->Main()->StatusBar()->Title(), "Ready");
    driver->Key(wsys::kKeyEscape);
    driver->Key(wsys::kKeyEscape);
    Settle();
    OpenTwoModules();
    ClickElement("main.c");
    kitui::MenuBar *bar = application->Main()->GetMenuBar();
    struct Case {
        const char *name;
        int position;
        int key;
        const char *tip; // of the menu's first entry, highlighted as the drop-down opens
    };
    for (const Case &c : {Case{"Actions", 2, 'A', "Compile the selected C source"},
                          Case{"Options", 5, 'O', "Options of the C compiler"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bar->FindMenu(kit::Name(c.name)), bar->MenuAt(c.position));
        EXPECT_EQ(application->Main()->StatusBar()->Title(), "Ready");
        driver->Key(c.key, wsys::kModAlt);
        EXPECT_EQ(application->Main()->StatusBar()->Title(), c.tip);
        driver->Key(wsys::kKeyEscape);
        driver->Key(wsys::kKeyEscape);
        Settle();
    }
    kitui::Menu *context = application->Main()->ProjectView()->ContextMenu();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->EntryAt(0)->Tag(), kit::Name("C Compile"));
}

// An open menu's entries are chosen by the letters they show underlined: the toolset's entries, whose
// labels mark none, are given the first letter that no other entry of their menu marks.
// While a build runs the message bar says "Working...": a menu opened and closed, by its letter or
// by a click, shows its tips and then the program's status again, not "Ready".
TEST_F(PwbMake, AMenuOpenedAndClosedDuringABuildGivesBackWorking) {
    Start();
    Initialise();
    application->ShowStatus(5); // what a build shows while its tools run
    const std::string working = application->Main()->StatusBar()->Title();
    ASSERT_EQ(working, "Working...");
    kitui::MenuBar *bar = application->Main()->GetMenuBar();
    for (int key : {'F', 'W'}) {
        SCOPED_TRACE(key);
        driver->Key(key, wsys::kModAlt);
        Settle();
        driver->Key(wsys::kKeyDown);
        driver->Key(wsys::kKeyEscape);
        driver->Key(wsys::kKeyEscape);
        Settle();
        EXPECT_EQ(application->Main()->StatusBar()->Title(), working);
    }
    ASSERT_NE(bar->FindMenu(kit::Name("File")), nullptr);
    application->ShowStatus(24); // the build ended
    driver->Key('F', wsys::kModAlt);
    driver->Key(wsys::kKeyEscape);
    driver->Key(wsys::kKeyEscape);
    Settle();
    EXPECT_EQ(application->Main()->StatusBar()->Title(), "Ready");
}

TEST_F(PwbMake, TheEntriesOfAnOpenMenuAreChosenByTheirLetters) {
    Start();
    Initialise();
    OpenTwoModules();
    ClickElement("main.c");
    kitui::Menu *options = application->Main()->GetMenuBar()->FindMenu(kit::Name("Options"));
    ASSERT_NE(options, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < options->EntryCount(); ++i)
        shown.push_back(options->EntryAt(i)->Title());
    EXPECT_EQ(shown, (std::vector<std::string>{"&C compiler...", "&Linker...", "L&ibrarian...", "&Simulator...",
                                               "&Debugger..."}));
    driver->Key('O', wsys::kModAlt);
    driver->Key('C');
    Settle();
    kitui::Window *compiler = driver->FindWindow("C compiler: main.c [prog.lku]");
    ASSERT_NE(compiler, nullptr);
    EXPECT_TRUE(compiler->IsOpen());
    compiler->Close();
}

// The About box deletes itself once it has closed, whichever way it closes: its buttons, its close
// box, or the main window closing the windows it leads (through their base class).
TEST_F(PwbMake, TheAboutBoxGoesOnceItClosesHoweverItCloses) {
    Start();
    Initialise();
    auto abouts = [] {
        std::vector<clearConfirm *> found;
        for (kitui::Window *w : kitui::Window::All())
            if (auto *about = dynamic_cast<clearConfirm *>(w))
                found.push_back(about);
        return found;
    };
    wsys::Driver &layer = driver->Layer();
    const std::vector<std::pair<const char *, std::function<void(clearConfirm &)>>> routes{
        {"OK", [&](clearConfirm &a) { layer.Click(layer.FindControl(a.Handle(), wsys::kIdOk)); }},
        {"Cancel", [&](clearConfirm &a) { layer.Click(layer.FindControl(a.Handle(), wsys::kIdCancel)); }},
        {"the close box", [&](clearConfirm &a) { layer.RequestClose(a.Handle()); }},
        {"the main window closing its followers", [&](clearConfirm &) { application->CloseFollowingWindows(); }},
    };
    for (const auto &[route, close] : routes) {
        SCOPED_TRACE(route);
        ASSERT_TRUE(Command("About"));
        ASSERT_EQ(abouts().size(), 1u);
        clearConfirm *about = abouts().front();
        EXPECT_TRUE(about->IsOpen());
        close(*about);
        Settle();
        EXPECT_TRUE(abouts().empty());
    }
}

// A toolset switch and a closed project close every window the main window leads (through their base
// class). Each window then does the closing work it does when it closes itself: the application's
// view of it follows, it keeps no edits or pages, what it had opened closes too, and it opens again
// as new.
TEST_F(PwbMake, TheWindowsTheMainWindowLeadsCloseWhollyWhenTheToolsetOrTheProjectGoes) {
    Start();
    Initialise();
    auto openOf = [](auto *none) {
        using T = std::remove_pointer_t<decltype(none)>;
        std::vector<T *> open;
        for (kitui::Window *w : kitui::Window::All())
            if (auto *t = dynamic_cast<T *>(w); t && t->IsOpen())
                open.push_back(t);
        return open;
    };
    buttonBar *bar = application->Main()->GetButtonBar();
    ASSERT_NE(bar, nullptr);
    struct windowCase {
        const char *what;
        bool withoutProject; // also closed by a toolset switch (which needs no project open)
        std::function<void()> open, closed, reopen;
    };
    const std::vector<windowCase> cases{
        {"the options folder window", true, [&] { ASSERT_TRUE(Command("Options folder")); },
         [&] {
             folderWindow *w = application->FolderWindows()->Window();
             EXPECT_FALSE(w->IsOpen());
             EXPECT_FALSE(w->IsShown()) << "the application takes the closed window for an open one";
             EXPECT_FALSE(Enabled("OpenFolderWindow")) << "the menu still offers the closed window";
             EXPECT_EQ(w->TreeView()->TreeList()->RowCount(), 1) << "only the root stays";
         },
         [&] {
             ASSERT_TRUE(Command("Options folder"));
             kitui::Window *w = application->FolderWindows()->Window();
             EXPECT_TRUE(w->IsOpen());
             EXPECT_TRUE(w->IsShown()) << "on the screen";
             EXPECT_TRUE(Enabled("OpenFolderWindow"));
         }},
        {"the button bar editor with its button editor", true,
         [&] {
             ASSERT_TRUE(Command("Customize button bar"));
             ASSERT_NE(bar->Editor(), nullptr);
             bar->Editor()->AddButton();
             Settle();
             ASSERT_EQ(openOf(static_cast<buttonBarButtonEditor *>(nullptr)).size(), 1u);
         },
         [&] {
             EXPECT_EQ(bar->Editor(), nullptr) << "the bar still holds its closed editor";
             EXPECT_TRUE(openOf(static_cast<buttonBarButtonEditor *>(nullptr)).empty());
             EXPECT_TRUE(openOf(static_cast<buttonBarEditor *>(nullptr)).empty());
             bool keysToMain = false;
             for (wsys::Handle h = wsys::GetFocus(); h && !keysToMain; h = wsys::GetParent(h))
                 keysToMain = h == application->Main()->Handle();
             EXPECT_TRUE(keysToMain) << "the keys went to a closed window";
         },
         [&] {
             ASSERT_TRUE(Command("Customize button bar"));
             ASSERT_NE(bar->Editor(), nullptr);
             EXPECT_TRUE(bar->Editor()->IsOpen());
             EXPECT_FALSE(bar->Editor()->IsButtonEditorOpen());
         }},
        {"the properties dialog", false,
         [&] {
             ClickElement("main.c");
             ASSERT_TRUE(Command("Properties"));
             ASSERT_GT(application->dialogs->PropertyWindow()->GetNotebook()->PageCount(), 0);
         },
         [&] {
             propertyWindow *w = application->dialogs->PropertyWindow();
             EXPECT_FALSE(w->Observer().IsActive()) << "a hidden dialog would follow the next selections";
             EXPECT_EQ(w->GetNotebook()->PageCount(), 0);
         },
         [&] {
             OpenTwoModules();
             ClickElement("prog.lku");
             ASSERT_TRUE(Command("Properties"));
             EXPECT_TRUE(application->dialogs->PropertyWindow()->IsOpen());
             EXPECT_EQ(application->dialogs->PropertyWindow()->Title(), "Properties of prog.lku");
         }},
        {"the filename extensions window with an edit", false,
         [&] {
             ASSERT_TRUE(Command("Filename extensions"));
             application->OptionWindows()->ExtensionsWindow()->MarkModified();
             Settle();
         },
         [&] { EXPECT_FALSE(application->OptionWindows()->ExtensionsWindow()->IsModified()); },
         [&] {
             ASSERT_TRUE(Command("Filename extensions"));
             EXPECT_TRUE(application->OptionWindows()->ExtensionsWindow()->IsShown());
             EXPECT_FALSE(application->OptionWindows()->ExtensionsWindow()->IsModified());
         }},
        {"the search paths window with an edit", false,
         [&] {
             ASSERT_TRUE(Command("Search paths"));
             searchWindow *w = application->OptionWindows()->SearchWindow(false);
             w->ListChanged();
             ASSERT_TRUE(w->IsModified());
         },
         [&] {
             searchWindow *w = application->OptionWindows()->SearchWindow(false);
             EXPECT_FALSE(w->IsModified()) << "the edit would be applied to the next element shown";
         },
         [&] {
             ASSERT_TRUE(Command("Search paths"));
             searchWindow *w = application->OptionWindows()->SearchWindow(false);
             EXPECT_TRUE(w->IsShown());
             EXPECT_FALSE(w->IsModified());
             EXPECT_FALSE(w->HasPending(kit::Name(dir + "/main.mak")));
         }},
    };
    for (const windowCase &c : cases)
        for (bool projectRoad : {false, true}) {
            if (!projectRoad && !c.withoutProject)
                continue;
            SCOPED_TRACE(std::string(c.what) + (projectRoad ? ", the project closed" : ", the toolset switched"));
            if (projectRoad)
                OpenTwoModules();
            c.open();
            if (projectRoad) {
                ASSERT_TRUE(Command("Close project"));
                ASSERT_EQ(application->Project(), nullptr);
            } else {
                ASSERT_EQ(application->SwitchToolset(kit::Name("qp44")), 0);
                Settle();
            }
            c.closed();
            c.reopen();
            // Closed as the user closes it (a window may take others with it), ready for the next road.
            const std::vector<kitui::Window *> made = kitui::Window::All();
            for (kitui::Window *w : made) {
                const std::vector<kitui::Window *> &alive = kitui::Window::All();
                if (std::find(alive.begin(), alive.end(), w) != alive.end() && w != application->Main() &&
                    w->IsOpen())
                    w->CloseRequested();
            }
            Settle();
            if (application->Project()) {
                ASSERT_TRUE(Command("Close project"));
            }
        }
}

// The project itself closes the options folder window, whoever closes the project: the window's rows
// name that project's files. The other windows it leads are left to their owners.
TEST_F(PwbMake, ClosingTheProjectClosesTheOptionsFolderWindow) {
    Start();
    Initialise();
    OpenTwoModules();
    ASSERT_TRUE(Command("Options folder"));
    ASSERT_TRUE(Command("Filename extensions"));
    folderWindow *folder = application->FolderWindows()->Window();
    ASSERT_TRUE(folder->IsOpen());
    ASSERT_EQ(application->Project()->Close(0), 1);
    Settle();
    EXPECT_FALSE(folder->IsOpen());
    EXPECT_FALSE(folder->IsShown());
    EXPECT_FALSE(Enabled("OpenFolderWindow"));
    EXPECT_TRUE(application->OptionWindows()->ExtensionsWindow()->IsShown());
    application->SetCurrentProject(nullptr);
}

// ---- the configuration and template hooks

TEST_F(PwbMake, LoadingAConfigurationTakesOnlyAFileDescribingTheToolset) {
    Start();
    Initialise();
    const std::string good = dir + "/good.vr", other = dir + "/other.vr";
    kit::WriteResourceFile(kit::Path(good), kit::ReadResourceFile(DefaultConfigurationPath()));
    kit::ResDict foreign;
    foreign.Set(kit::Name("elsewhere"), kit::ResValue(kit::ResDict()));
    kit::WriteResourceFile(kit::Path(other), foreign);
    toolset *before = application->Toolset();

    // A file without the toolset: message 88, the old configuration in force.
    EXPECT_EQ(ApplyLoadConfiguration(kit::Path(other)), 0);
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 88, {other}}}));
    EXPECT_EQ(application->Toolset(), before);
    EXPECT_FALSE(Configuration().configuredName.has_value());
    EXPECT_EQ(Configuration().path, DefaultConfigurationPath());

    // A file describing it: the toolset built anew from it, the caption naming it.
    messages.clear();
    EXPECT_EQ(ApplyLoadConfiguration(kit::Path(good)), 1);
    Settle();
    EXPECT_NE(application->Toolset(), before);
    EXPECT_EQ(Configuration().configuredName, std::optional<std::string>(good));
    EXPECT_EQ(Configuration().path, kit::Path(good));
    EXPECT_TRUE(messages.empty());

    // The configured file chosen again: nothing changes.
    toolset *now = application->Toolset();
    EXPECT_EQ(ApplyLoadConfiguration(kit::Path(good)), 1);
    EXPECT_EQ(application->Toolset(), now);
    EXPECT_TRUE(messages.empty());
}

// A named pipe or a device chosen to be read (Load configuration) is refused as a file that cannot be
// read (message 3,130); one chosen to be written and read back later (Save configuration as, Save
// project as, the options folder's Save as) as a file that cannot be written (3,132), before any
// question whether to replace it. Nothing waits on it or reads it; the configuration in force and the
// project stay.
TEST_F(PwbMake, FilesThatAreNoRegularFilesAreRefused) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    const std::string text = "\"qp44\" = {\n}\n"; // well within what a pipe holds
    toolset *before = application->Toolset();
    pwbfilechsr *chooser = general::GetFileChooser();
    struct Command {
        const char *name;
        std::function<int(const std::string &)> run;
        int message;
        std::vector<std::string> paths;
    } commands[] = {
        {"Load configuration", [](const std::string &f) { return ApplyLoadConfiguration(kit::Path(f)); }, 130,
         {"pipe.vr", "/dev/null", "/dev/full"}},
        {"Save configuration as", [](const std::string &f) { return ApplySaveConfigurationAs(kit::Path(f)); }, 132,
         {"pipe.vr", "/dev/null", "/dev/full"}},
        {"Save project as", [](const std::string &f) { return SaveProjectAs(nullptr, kit::Path(f), kFormatSun); },
         132, {"pipe.mak"}},
        {"Save options folder as",
         [&](const std::string &f) {
             chooser->client = p;
             return ApplySaveOptionsFolderAs(*chooser, kit::Path(f));
         },
         132, {"pipe.opt", "/dev/null", "/dev/full"}},
    };
    const std::string projectFile = Read(dir + "/main.mak");
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        for (std::string path : c.paths) {
            SCOPED_TRACE(path);
            const bool pipe = path[0] != '/';
            if (pipe) {
                path = dir + "/" + path;
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            }
            // A writer that waits for a reader: the text stays in the pipe unless it was read.
            std::optional<pipeWriter> writer;
            if (pipe && c.message == 130)
                writer.emplace(path, text);
            messages.clear();
            answers = {1}; // a question whether to replace the file, were one asked, answered yes
            EXPECT_EQ(c.run(path), 0);
            const std::string why = pipe ? "it is a named pipe, not a regular file" : "it is a device, not a regular file";
            EXPECT_EQ(messages, (std::vector<shownMessage>{{3, c.message, {path, why}}}));
            EXPECT_EQ(application->Toolset(), before);
            EXPECT_FALSE(Configuration().configuredName.has_value());
            EXPECT_EQ(application->Project(), p);
            EXPECT_EQ(p->Tag(), kit::Name("main.mak"));
            if (writer) {
                EXPECT_EQ(writer->Unread(), text);
            }
            if (pipe)
                ::unlink(path.c_str());
        }
    }
    EXPECT_EQ(Read(dir + "/main.mak"), projectFile);
}

TEST_F(PwbMake, LoadConfigurationAsksAboutUnsavedChangesFirst) {
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    application->Toolset()->SetModified(1);
    // Saving asked for, but no file is known yet: message 116 and nothing more.
    answers = {1};
    EXPECT_FALSE(main->IssueCommand("Load configuration"));
    EXPECT_EQ(messages, (std::vector<shownMessage>{{5, 19, {}}, {1, 116, {}}}));
    EXPECT_FALSE(general::GetFileChooser()->IsOpen());
    // Cancelled: nothing either; answered no: the chooser opens.
    messages.clear();
    answers = {-1};
    EXPECT_FALSE(main->IssueCommand("Load configuration"));
    EXPECT_FALSE(general::GetFileChooser()->IsOpen());
    answers = {0};
    EXPECT_TRUE(main->IssueCommand("Load configuration"));
    EXPECT_TRUE(general::GetFileChooser()->IsOpen());
    EXPECT_EQ(general::GetFileChooser()->Title(), "Load configuration");
    general::GetFileChooser()->Close();
}

TEST_F(PwbMake, ATemplateIsCheckedThenSetOnTheProjectsTheAnswerNames) {
    Start();
    Initialise();
    project *p = OpenTwoModules();
    const std::string templ = dir + "/template.mak";
    std::ofstream(templ) << "# template\n";
    ASSERT_EQ(p->Save(nullptr), 1); // the main project's makefile on disk
    // A file that is not there, and one of the projects itself.
    EXPECT_EQ(ApplyProjectTemplate(kit::Path(dir + "/none.mak")), 0);
    EXPECT_EQ(ApplyProjectTemplate(kit::Path(dir + "/main.mak")), 0);
    EXPECT_EQ(messages, (std::vector<shownMessage>{{3, 95, {}}, {3, 76, {"main.mak"}}}));
    EXPECT_FALSE(p->GetTemplate().has_value());

    // One project: no question.
    messages.clear();
    std::vector<int> handled;
    application->onStateChange = [&](const kit::ClientEvent &e) { handled.push_back(e.code); };
    EXPECT_EQ(ApplyProjectTemplate(kit::Path(templ)), 1);
    Settle();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(p->GetTemplate(), std::optional<kit::Path>(kit::Path(templ)));
    EXPECT_FALSE(handled.empty());

    // Two projects: question 106; yes sets both, no the selected one, cancel none.
    auto *sub = new project(application->Main()->ProjectView(), p);
    sub->SetToolset(application->Toolset());
    ::mkdir((dir + "/sub").c_str(), 0700);
    sub->InitNewProject(kit::Path(dir + "/sub/lib.mak"), 0);
    ASSERT_NE(p->Root()->AddChild(kit::Path(dir + "/sub/lib.mak"), 0, 0, sub), nullptr);
    const std::string second = dir + "/second.mak", third = dir + "/third.mak";
    std::ofstream(second) << "# second\n";
    std::ofstream(third) << "# third\n";
    const struct Case {
        int answer;
        const std::string &path;
        std::optional<kit::Path> main, sub;
    } cases[] = {
        {1, second, kit::Path(second), kit::Path(second)},
        {0, third, kit::Path(third), kit::Path(second)}, // the main project is the selected one
        {-1, templ, kit::Path(third), kit::Path(second)},
    };
    for (const Case &c : cases) {
        messages.clear();
        handled.clear();
        answers = {c.answer};
        EXPECT_EQ(ApplyProjectTemplate(kit::Path(c.path)), 1) << c.answer;
        Settle();
        EXPECT_EQ(messages, (std::vector<shownMessage>{{5, 106, {}}})) << c.answer;
        EXPECT_EQ(p->GetTemplate(), c.main) << c.answer;
        EXPECT_EQ(sub->GetTemplate(), c.sub) << c.answer;
        EXPECT_EQ(std::count(handled.begin(), handled.end(), 4) > 0, c.answer != -1) << c.answer;
    }
}

// ---- the environment variables window

TEST_F(PwbMake, TheEnvironmentWindowChecksEntriesAndHandsThemToTheToolset) {
    for (const char *name : {"QP44_ENV_W", "path_qp44"})
        ::unsetenv(name);
    ::setenv("PATH_QP44", "/x", 1);
    Start();
    Initialise();
    pwbshellWindow *main = application->Main();
    ASSERT_TRUE(main->IssueCommand("Environment variables"));
    containerWindow *w = EnvironmentWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Title(), "Environment variables: qp44 cross-development toolset");
    auto *c = listEnvironContainer::CastDown(w->GetContainer());
    ASSERT_NE(c, nullptr);
    auto press = [&](const char *button) {
        kitui::Item *b = c->ItemHost::FindItem(kit::Name(button));
        ASSERT_NE(b, nullptr) << button;
        driver->Click(*b);
        Settle();
    };
    auto rows = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < c->ListItem()->GetRowCount(); ++i)
            texts.push_back(*c->ListItem()->GetRowValue(i));
        return texts;
    };
    // Get with nothing typed (message 4), then with a name: its current value filled in.
    c->SetText("");
    press("Get button");
    c->SetText("PATH_QP44");
    press("Get button");
    EXPECT_EQ(c->GetText(), "PATH_QP44=/x");
    const struct Case {
        const char *text;
        std::vector<shownMessage> messages;
    } adds[] = {
        {"PATH_QP44=/y", {}},
        // Names are case-sensitive: "path_qp44" is another variable.
        {"path_qp44=/z", {}},
        {"PATH_QP44=/w", {{1, 2, {"PATH_QP44"}}}},
        {"PWBM_INI=x", {{1, 71, {"PWBM_INI"}}}},
        {" PWBM_HOME = y", {{1, 71, {"PWBM_HOME"}}}},
        {"QP44_ENV_W=$(HOME)", {{3, 124, {}}}},
        {"QP44_ENV_W=%HOME%/bin", {}},
        // Typed with blanks around the name and "=": the row shows what is set, not what was typed.
        {"  QP44_ENV_B  =  bar  ", {}},
    };
    for (const Case &a : adds) {
        messages.clear();
        c->SetText(a.text);
        press("Add button");
        EXPECT_EQ(messages, a.messages) << a.text;
    }
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(rows(), (std::vector<std::string>{"PATH_QP44=/y", "path_qp44=/z", "QP44_ENV_W=" + home + "/bin",
                                                 "QP44_ENV_B=bar  "}));
    // The list is framed, as its entry field is.
    EXPECT_NE(wsys::GetStyle(c->ListItem()->Handle()) & wsys::kStyleBorder, 0u);
    // A rename to the entry's own name is no clash; to another's it is (message 7).
    messages.clear();
    c->SelectRow(0);
    c->SetText("PATH_QP44=/v");
    press("Rename button");
    EXPECT_TRUE(messages.empty());
    c->SetText("path_qp44=/u");
    press("Rename button");
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 7, {"path_qp44"}}}));
    // Applied: the toolset has the assignments, the environment the variables, and a child started
    // now sees them.
    ASSERT_TRUE(w->applyFunction);
    EXPECT_TRUE(w->applyFunction(*w));
    std::vector<std::string> assigned;
    for (const environVariable &v : application->Toolset()->EnvironmentList())
        assigned.push_back(v.Assignment());
    EXPECT_EQ(assigned, rows());
    EXPECT_STREQ(std::getenv("path_qp44"), "/z");
    EXPECT_EQ(std::system("test \"$QP44_ENV_W\" = \"$HOME/bin\""), 0);
    // At the end every variable put through the list is gone again.
    application->CloseApplication();
    application.reset();
    for (const char *name : {"PATH_QP44", "path_qp44", "QP44_ENV_W", "QP44_ENV_B"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
}

// The colour and font commands: each chooser starts from the look in force, and what is chosen becomes
// the application's look (kept for the preferences); a cancelled chooser changes nothing.
TEST_F(PwbMake, ColourAndFontChoosersStartFromTheLookInForceAndApplyTheChoice) {
    Start();
    Initialise();
    // The kit's look is the process's: put back for the tests after this one.
    const wsys::Colour keptBackground = kitui::DefaultColour(kitui::kBackground),
                       keptForeground = kitui::DefaultColour(kitui::kForeground);
    const kitui::Font keptFont = kitui::DefaultFont();
    pwbshellWindow *main = application->Main();
    constexpr int kRed = 1401, kGreen = 1402, kBlue = 1403, kFamily = 1501, kSize = 1502;
    wsys::Driver &layer = driver->Layer();
    auto field = [&](int id) { return wsys::GetText(wsys::FindChild(layer.ActiveDialog(), id)); };
    struct Case {
        const char *command;
        int index;
        std::optional<wsys::Colour> applicationSettings::*kept;
        const char *title;
    };
    for (const Case &c : {Case{"Background", kitui::kBackground, &applicationSettings::background,
                               "Set application background color"},
                          Case{"Foreground", kitui::kForeground, &applicationSettings::foreground,
                               "Set application foreground color"}}) {
        SCOPED_TRACE(c.command);
        Settings().lookChanged = false;
        const wsys::Colour before = kitui::DefaultColour(c.index);
        std::string shown, title;
        driver->AnswerWith([&] {
            title = wsys::GetText(layer.ActiveDialog());
            shown = field(kRed) + "," + field(kGreen) + "," + field(kBlue);
            wsys::SetText(wsys::FindChild(layer.ActiveDialog(), kRed), "10");
            wsys::SetText(wsys::FindChild(layer.ActiveDialog(), kGreen), "20");
            wsys::SetText(wsys::FindChild(layer.ActiveDialog(), kBlue), "30");
            layer.Press(wsys::kIdOk);
        });
        EXPECT_TRUE(main->IssueCommand(c.command));
        Settle();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(shown, std::to_string(wsys::Red(before)) + "," + std::to_string(wsys::Green(before)) + "," +
                             std::to_string(wsys::Blue(before)));
        EXPECT_EQ(kitui::DefaultColour(c.index), wsys::Rgb(10, 20, 30));
        EXPECT_EQ(Settings().*c.kept, std::optional<wsys::Colour>(wsys::Rgb(10, 20, 30)));
        EXPECT_TRUE(Settings().lookChanged);
        // Again: preset with the colour chosen; cancelled, nothing changes.
        Settings().lookChanged = false;
        driver->AnswerWith([&] {
            shown = field(kRed) + "," + field(kGreen) + "," + field(kBlue);
            wsys::SetText(wsys::FindChild(layer.ActiveDialog(), kRed), "99");
            layer.Press(wsys::kIdCancel);
        });
        EXPECT_TRUE(main->IssueCommand(c.command));
        Settle();
        EXPECT_EQ(shown, "10,20,30");
        EXPECT_EQ(kitui::DefaultColour(c.index), wsys::Rgb(10, 20, 30));
        EXPECT_FALSE(Settings().lookChanged);
    }
    // The font: preset with the font in force, the interface face shown as the installed family it
    // stands for (the first of $QP44_UI_FONT that the list holds; the headless list has DejaVu Sans
    // but no narrow face); the chosen face and size become the application's font.
    const kitui::FontKey before = kitui::DefaultFont().Key(), windowFont = main->DetermineFont().Key();
    ASSERT_EQ(windowFont.family, "sans-serif");
    const char *keptUiFont = std::getenv("QP44_UI_FONT");
    const std::string keptUiFontText = keptUiFont ? keptUiFont : "";
    struct FontCase {
        const char *uiFont, *shownFamily;
        bool choose;
    };
    for (const FontCase &c : {FontCase{"Liberation Sans Narrow, DejaVu Sans", "DejaVu Sans", false},
                              FontCase{"No Such Family", "sans-serif", true}}) {
        SCOPED_TRACE(c.uiFont);
        ::setenv("QP44_UI_FONT", c.uiFont, 1);
        Settings().lookChanged = false;
        std::string shown, shownFamily;
        driver->AnswerWith([&] {
            wsys::Handle family = wsys::FindChild(layer.ActiveDialog(), kFamily);
            shown = field(kSize);
            if (int row = wsys::ListCurrent(family); row >= 0)
                wsys::ListItemText(family, row, shownFamily);
            if (!c.choose) {
                layer.Press(wsys::kIdCancel);
                return;
            }
            wsys::ListSetCurrent(family, wsys::ListFindPrefix(family, -1, "DejaVu Serif"));
            wsys::SetText(wsys::FindChild(layer.ActiveDialog(), kSize), "14");
            layer.Press(wsys::kIdOk);
        });
        EXPECT_TRUE(main->IssueCommand("Select fonts"));
        Settle();
        EXPECT_EQ(shown, std::to_string(before.points));
        EXPECT_EQ(shownFamily, c.shownFamily); // selected in the list
    }
    if (keptUiFont)
        ::setenv("QP44_UI_FONT", keptUiFontText.c_str(), 1);
    else
        ::unsetenv("QP44_UI_FONT");
    EXPECT_EQ(kitui::DefaultFont().Key().family, "DejaVu Serif");
    EXPECT_EQ(kitui::DefaultFont().Key().points, 14);
    ASSERT_TRUE(Settings().font.has_value());
    EXPECT_EQ(*Settings().font, kitui::DefaultFont().Key().Format());
    EXPECT_TRUE(Settings().lookChanged);
    kitui::SetDefaultColour(kitui::kBackground, keptBackground);
    kitui::SetDefaultColour(kitui::kForeground, keptForeground);
    kitui::SetDefaultFont(keptFont);
}

} // namespace
} // namespace pwb
