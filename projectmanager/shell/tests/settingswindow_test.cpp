// The Settings dialog on the headless backend: its three pages loaded, checked and applied through
// the main window's "Settings" command, the editor chooser, the browse buttons, and the list of
// projects with its edited copies of each project's settings.
#include "projectmanager/shell/tests/appfixture.h"

#include "projectmanager/shell/projectsettings.h"
#include "projectmanager/shell/selectiondialogs.h"
#include "projectmanager/shell/settingswindow.h"

#include <sys/stat.h>

#include <cctype>
#include <ostream>

namespace pwb {
namespace {

// Pages are addressed by index throughout: 0 is General, 1 is Actions and 2 is Project. The
// helpers find an item by its page and its tag.
class SettingsDialog : public DialogTest {
  protected:
    settingsWindow *Open() {
        EXPECT_TRUE(Command("Settings"));
        settingsWindow *w = CurrentSettingsWindow();
        EXPECT_TRUE(w && w->IsOpen());
        return w;
    }
    // Gives null for a page of another type and for a page whose container is not a
    // kitui::Container. Both casts are checked, so a changed page type shows up as a missing item.
    kitui::Container *Page(settingsWindow *w, int index) {
        auto *page = dynamic_cast<containerPage *>(w->GetPage(index));
        return page ? dynamic_cast<kitui::Container *>(page->GetContainer()) : nullptr;
    }
    // An item that is missing or of another type fails the test with its tag in the output, and
    // null is returned.
    template <class T> T *Item(settingsWindow *w, int page, const char *tag) {
        kitui::Container *c = Page(w, page);
        T *item = c ? dynamic_cast<T *>(c->FindItem(tag)) : nullptr;
        EXPECT_NE(item, nullptr) << tag;
        return item;
    }
    kitui::TextItem *Text(settingsWindow *w, int page, const char *tag) { return Item<kitui::TextItem>(w, page, tag); }
    kitui::Toggle *Toggle(settingsWindow *w, int page, const char *tag) { return Item<kitui::Toggle>(w, page, tag); }
    // Fills the two editor fields, which may not be empty. Without this, an OK would stop at
    // message 12 on the General page before a test reached what it is about.
    void Valid(settingsWindow *w) {
        Text(w, 0, "-generalEditor")->SetText("vi");
        Text(w, 0, "-errorEditor")->SetText("vi +%l");
    }
    // A main project with a referenced project below it.
    project *TwoProjects() {
        // The second project is a child of the first one's root and lies in a directory of its
        // own. Messages from setting this up are dropped at the end, so a test sees just those it
        // causes itself.
        EXPECT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
        project *p = application->Project();
        ::mkdir((dir + "/sub").c_str(), 0755);
        EXPECT_NE(p->Root()->AddChild(kit::Path(dir + "/sub/lib.mak"), 0, 0, nullptr), nullptr);
        Settle();
        messages.clear();
        return p;
    }
};

TEST_F(SettingsDialog, OpensWithThreePagesFilledFromTheSettings) {
    Start();
    // The settings are changed before the dialog opens because the pages take their values as they
    // are loaded.
    Settings().editorGeneral = "emacs";
    Settings().editorError = "emacs +%l";
    Settings().logFile = false;
    Settings().logFileString = "old.log";
    Settings().bufferSize = 250;
    settingsWindow *w = Open();
    EXPECT_EQ(w->Title(), "Settings");
    EXPECT_EQ(w->Tag(), kit::Name("Settings dialog"));
    EXPECT_TRUE(w->IsModal());
    ASSERT_EQ(w->GetPageCount(), 3);
    EXPECT_EQ(w->GetNotebook()->PageTitles(), (std::vector<std::string>{"General", "Actions", "Project"}));
    // Compares the text on the window system's own tabs with the titles the notebook keeps, so the
    // two cannot drift apart unnoticed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wsys::TabText(w->GetNotebook()->Handle(), i), w->GetNotebook()->PageTitles()[i]);
    EXPECT_EQ(Text(w, 0, "-generalEditor")->GetText(), "emacs");
    EXPECT_EQ(Text(w, 0, "-errorEditor")->GetText(), "emacs +%l");
    EXPECT_EQ(Text(w, 1, "Buffer size")->GetText(), "250");
    EXPECT_EQ(Text(w, 1, "-logfile")->GetText(), "old.log");
    // The log name is filled in although logging is off; the field is merely disabled.
    EXPECT_FALSE(Text(w, 1, "-logfile")->IsEnabled());
    // The toggle enables the log name and its browse button.
    Toggle(w, 1, "-logfileControl")->SetValue(1);
    // The value is set by the program, so the item's observer is called by hand to bring the
    // dependent items up to date.
    Toggle(w, 1, "-logfileControl")->ObserveDialogItem();
    EXPECT_TRUE(Text(w, 1, "-logfile")->IsEnabled());
    EXPECT_TRUE(Page(w, 1)->FindItem("-logfileBrowser")->IsEnabled());
    // Without a project the Project page shows the toolset's values.
    EXPECT_EQ(Page(w, 2)->FindItem("Box item")->Title(), "No active project");
    // The field shows the list in its written form, which is why the expected value goes through
    // ExtensionText as well.
    EXPECT_EQ(Text(w, 2, "Extensions")->GetText(),
              ExtensionText(*application->Toolset()->GetToolsetProjectFilenameExtensions()));
    w->HandleCancel();
}

// Each row: what is typed into the pages, the messages in order; the dialog stays open and nothing
// is applied. An empty field that may not be (message 12) then has the keyboard focus, its page in
// front.
TEST_F(SettingsDialog, ChecksRefuseWithTheirMessagesAndApplyNothing) {
    struct Case {
        const char *name, *general, *error, *buffer;
        int logging;
        const char *logName;
        std::vector<shownMessage> shown;
        int focusPage;          // where the empty field lies, -1: no empty field
        const char *focusField;
    };
    // The General page stops at its first empty field, so two empty editors give one message. The
    // Actions page goes on after a bad buffer size, so 85 is followed by 12 for the empty log
    // name. "4x" starts with a digit and is still refused: the whole text has to be a number.
    const std::vector<Case> cases{
        {"both editors empty", "", "", "400", 0, "", {{1, 12, {}}}, 0, "-generalEditor"},
        {"error editor empty", "vi", "", "400", 0, "", {{1, 12, {}}}, 0, "-errorEditor"},
        {"buffer size not a number, log enabled and empty", "vi", "vi", "many", 1, "", {{1, 85, {}}, {1, 12, {}}},
         1, "-logfile"},
        {"buffer size not a number", "vi", "vi", "4x", 0, "", {{1, 85, {}}}, -1, nullptr},
    };
    Start();
    Settings().editorGeneral = "emacs";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settingsWindow *w = Open();
        // The user is on the last page, and the OK button has the focus as it is clicked.
        w->SelectPage(w->GetPage(2));
        // The focus starts outside the pages, so finding it on the empty field afterwards is the
        // work of the failed check.
        wsys::SetFocus(w->Handle());
        Text(w, 0, "-generalEditor")->SetText(c.general);
        Text(w, 0, "-errorEditor")->SetText(c.error);
        Text(w, 1, "Buffer size")->SetText(c.buffer);
        Toggle(w, 1, "-logfileControl")->SetValue(c.logging);
        Text(w, 1, "-logfile")->SetText(c.logName);
        // Differs from the stored value, so stopOnError still being true after the OK shows that
        // the Actions page was not applied.
        Toggle(w, 1, "Stop on error")->SetValue(0);
        if (c.logging)
            Toggle(w, 1, "-logfileControl")->ObserveDialogItem();
        messages.clear();
        w->HandleOk();
        EXPECT_EQ(messages, c.shown);
        EXPECT_TRUE(w->IsOpen());
        if (c.focusField) {
            EXPECT_EQ(wsys::GetFocus(), Text(w, c.focusPage, c.focusField)->Handle());
            EXPECT_EQ(w->GetCurrentPage(), w->GetPage(c.focusPage));
        }
        // In the last two cases the General page is valid and holds "vi", yet "emacs" stays:
        // nothing is applied before the checks of all pages have passed.
        EXPECT_EQ(Settings().editorGeneral, std::optional<std::string>("emacs"));
        EXPECT_TRUE(Settings().stopOnError);
        // Closes the dialog, so the next case opens it with fields loaded from the settings and
        // not with the texts typed here.
        w->HandleCancel();
    }
}

TEST_F(SettingsDialog, ConfirmingAppliesEveryPageAndKeepsADisabledLogName) {
    Start();
    Settings().logFile = true;
    Settings().logFileString = "old.log";
    settingsWindow *w = Open();
    Valid(w);
    // With the toggle off, the name typed on the next line is ignored: the flag is stored as false
    // and "old.log" stays for the next time logging is turned on.
    Toggle(w, 1, "-logfileControl")->SetValue(0);
    Text(w, 1, "-logfile")->SetText("new.log");
    Text(w, 1, "Buffer size")->SetText("1200");
    Toggle(w, 1, "Simulate build")->SetValue(1);
    Item<kitui::OptionMenu>(w, 0, "Show error window")->SetChosen(2);
    // Lowered after the dialog has opened, so it can be true at the end only if the OK raised it.
    Settings().editorToolsetChanged = false;
    w->HandleOk();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Settings().editorGeneral, std::optional<std::string>("vi"));
    EXPECT_EQ(Settings().editorError, std::optional<std::string>("vi +%l"));
    EXPECT_EQ(Settings().showErrorWindow, 2);
    EXPECT_FALSE(Settings().logFile);
    EXPECT_EQ(Settings().logFileString, "old.log");
    EXPECT_TRUE(Settings().simulateBuild);
    EXPECT_EQ(Settings().bufferSize, 1200);
    // The buffer size goes to two places, the setting and the output pane, and both must hold
    // 1200.
    EXPECT_EQ(application->Output().linesToShow, 1200);
    EXPECT_TRUE(Settings().editorToolsetChanged);
}

// The page is remembered even though the dialog is cancelled: Cancel drops the edited values, not
// the place where the user was.
TEST_F(SettingsDialog, ReopenedOnThePageThatWasCurrent) {
    Start();
    settingsWindow *w = Open();
    w->SelectPage(w->GetPage(1));
    w->HandleCancel();
    w = Open();
    EXPECT_EQ(w->GetPageIndex(w->GetCurrentPage()), 1);
    w->HandleCancel();
}

TEST_F(SettingsDialog, EditorListEditsReachTheApplicationOnlyWhenConfirmed) {
    Start();
    Settings().editorList = {"vi", "emacs"};
    Settings().editorError = "vi +%l";
    // The cancelled pass runs first because it leaves the list as it was; the confirmed one adds
    // "nano" for good.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        settingsWindow *w = Open();
        Valid(w);
        auto *browse = Page(w, 0)->FindItem("-errorEditorBrowser");
        static_cast<kitui::Button *>(browse)->Press();
        containerWindow *chooser = w->EditorWindow();
        ASSERT_TRUE(chooser && chooser->IsOpen());
        EXPECT_EQ(chooser->Title(), "Error Editor");
        EXPECT_EQ(chooser->GetContainer()->FindItem("Label")->Title(), "Select error editor:");
        // The chooser starts with the text in the page's field, here the one Valid typed.
        EXPECT_EQ(chooser->GetText(), std::optional<std::string>("vi +%l"));
        // One window is modal at a time: the settings dialog gives this up while the chooser is
        // open and has it again once the chooser is closed.
        EXPECT_FALSE(w->IsModal());
        // A new editor added with the container's Add button, then chosen.
        chooser->SetText("nano");
        static_cast<kitui::Button *>(chooser->GetContainer()->FindItem("Add button"))->Press();
        chooser->HandleOk();
        EXPECT_FALSE(chooser->IsOpen());
        EXPECT_TRUE(w->IsModal());
        // The chooser's OK writes to the field of the page. The application's own list and editor
        // change later, with the OK of the settings dialog, as the two outcomes below show.
        EXPECT_EQ(Text(w, 0, "-errorEditor")->GetText(), "nano");
        if (confirm)
            w->HandleOk();
        else
            w->HandleCancel();
        EXPECT_EQ(Settings().editorList, confirm ? (std::vector<std::string>{"vi", "emacs", "nano"})
                                                 : (std::vector<std::string>{"vi", "emacs"}));
        EXPECT_EQ(Settings().editorError, std::optional<std::string>(confirm ? "nano" : "vi +%l"));
        Settings().editorError = "vi +%l";
    }
}

// Three windows are stacked here: the settings dialog, the editor chooser and the file chooser.
// The modal state moves down with each one opened and comes back one step when the file chooser is
// cancelled.
TEST_F(SettingsDialog, EditorBrowseQuotesThePathAndHandsTheModalStateBack) {
    Start();
    settingsWindow *w = Open();
    static_cast<kitui::Button *>(Page(w, 0)->FindItem("-generalEditorBrowser"))->Press();
    containerWindow *chooser = w->EditorWindow();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->Title(), "General Editor");
    EXPECT_TRUE(chooser->IsModal());
    static_cast<kitui::Button *>(chooser->GetContainer()->FindItem("Browse button"))->Press();
    EXPECT_TRUE(w->GetBrowseOpened());
    EXPECT_FALSE(chooser->IsModal());
    pwbfilechsr *files = general::GetFileChooser();
    EXPECT_EQ(files->Title(), "Browse");
    EXPECT_TRUE(files->HandleApply(kit::Path("/opt/my editor/bin/edit")));
    // The path has a blank in it and is therefore put in quotes; an editor command may carry
    // arguments, so the bare blank would end the program's name.
    EXPECT_EQ(chooser->GetText(), std::optional<std::string>("\"/opt/my editor/bin/edit\""));
    CancelChooser();
    // Applying a path does not close the file chooser. The chooser below becomes modal again after
    // the cancel, not after the apply.
    EXPECT_TRUE(w->GetBrowseClosed());
    EXPECT_TRUE(chooser->IsModal());
    chooser->HandleOk();
    EXPECT_EQ(Text(w, 0, "-generalEditor")->GetText(), "\"/opt/my editor/bin/edit\"");
    w->HandleCancel();
}

TEST_F(SettingsDialog, BrowseButtonsQuoteTheChosenPathAndChooseDirectoriesForTheBuild) {
    Start();
    settingsWindow *w = Open();
    Toggle(w, 1, "-logfileControl")->SetValue(1);
    Toggle(w, 1, "-logfileControl")->ObserveDialogItem();
    static_cast<kitui::Button *>(Page(w, 1)->FindItem("-logfileBrowser"))->Press();
    pwbfilechsr *files = general::GetFileChooser();
    EXPECT_EQ(files->Title(), "Browser");
    // A log is a file, so the directory option has to be off here; the button for the build
    // directory turns it on for the same chooser further down.
    EXPECT_EQ(files->Options() & kitui::FileChooser::kChooseDirectory, 0u);
    EXPECT_FALSE(w->IsModal());
    EXPECT_TRUE(files->HandleApply(kit::Path(dir + "/my logs/build.log")));
    // Quoted because of the blank in "my logs"; the build directory "/out" below has none and is
    // taken over as it is.
    EXPECT_EQ(Text(w, 1, "-logfile")->GetText(), "\"" + dir + "/my logs/build.log\"");
    CancelChooser();
    EXPECT_TRUE(w->IsModal());
    static_cast<kitui::Button *>(Page(w, 2)->FindItem("-buildBrowser"))->Press();
    // The pointer taken for the log file is used again: there is one file chooser, and a browse
    // button sets it up anew for its own purpose.
    EXPECT_NE(files->Options() & kitui::FileChooser::kChooseDirectory, 0u);
    EXPECT_TRUE(files->HandleApply(kit::Path(dir + "/out")));
    EXPECT_EQ(Text(w, 2, "-build")->GetText(), dir + "/out");
    CancelChooser();
    w->HandleCancel();
}

// Each code of the project checks with and without a project: the message and its arguments.
TEST_F(SettingsDialog, ProjectPageCodesSelectTheirMessages) {
    Start();
    toolset *ts = application->Toolset();
    // An extension of a toolset macro's list (code 2).
    std::string macroExtension;
    // Takes the first extension of the first action that has a list which is not empty, so the
    // test does not depend on what the toolset names it.
    for (kit::Name actionTag : ts->GetActionTagList())
        if (auto list = ts->GetActionToolsetFilenameExtensions(actionTag); list && !list->empty()) {
            macroExtension = list->front();
            break;
        }
    // An empty extension would turn "@M" into nothing, and the case for code 2 would then test a
    // plain ".mak".
    ASSERT_FALSE(macroExtension.empty());
    // The member "without" is the message expected with no project open, "with" the one for an
    // open project. An empty braces entry has number 0 and means that the input is accepted.
    struct Case {
        const char *name, *extensions, *build;
        shownMessage without, with;
    };
    // "@" is the written form of the empty extension, so "@ @" counts as a duplicate just as ".x
    // .x" does. With a project the message names the project first. An empty extension list and an
    // empty build directory share message 80 there, while without a project the empty list gives
    // 12 and the empty directory is accepted.
    const std::vector<Case> cases{
        {"twice", ".mak .x .x", "b", {1, 109, {".x"}}, {1, 79, {"main.mak", ".x"}}},
        {"empty twice", ".mak @ @", "b", {1, 109, {"@"}}, {1, 79, {"main.mak", "@"}}},
        {"toolset macro extension", ".mak @M", "b", {1, 77, {"@M"}}, {1, 78, {"main.mak", "@M"}}},
        {"options folder extension", ".mak .opt", "b", {1, 112, {".opt"}}, {1, 111, {"main.mak", ".opt"}}},
        {"no extension", "", "b", {1, 12, {}}, {1, 80, {"main.mak", "@"}}},
        {"makefile extension missing", ".prj", "b", {}, {1, 81, {"main.mak", ".mak"}}},
        {"empty build directory", ".mak", "", {}, {1, 80, {"main.mak", "@"}}},
    };
    // Puts the extension found above in place of the marker: ".mak @M" becomes ".mak " followed by
    // that extension. A lone "@" is not the marker and stays.
    auto typed = [&](const char *text) {
        std::string s = text;
        if (std::size_t at = s.find("@M"); at != std::string::npos)
            s.replace(at, 2, macroExtension);
        return s;
    };
    // Takes the message by value, so the table keeps its marker for the second pass.
    auto expected = [&](shownMessage m) {
        for (std::string &a : m.arguments)
            if (a == "@M")
                a = macroExtension;
        return m;
    };
    // The pass without a project has to come first, since the project made for the second one
    // stays open.
    for (bool withProject : {false, true}) {
        if (withProject) {
            ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
            Settle();
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withProject ? " with a project" : " without"));
            const shownMessage &m = withProject ? c.with : c.without;
            // Set again for each case because an accepted one stores the "vi" that Valid typed.
            Settings().editorGeneral = "emacs";
            settingsWindow *w = Open();
            Valid(w);
            Text(w, 2, "Extensions")->SetText(typed(c.extensions));
            Text(w, 2, "-build")->SetText(c.build);
            messages.clear();
            w->HandleOk();
            if (m.number == 0) {
                // An accepted case stores its build directory in the toolset, which would
                // otherwise be the starting value of the cases after it.
                EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
                // Put the toolset back as it was.
                if (!w->IsOpen())
                    ts->SetToolsetBuildDirectory("");
            } else {
                EXPECT_EQ(messages, std::vector<shownMessage>{expected(m)});
                EXPECT_TRUE(w->IsOpen());
                if (m.number == 12) {
                    // Message 12 carries no arguments, so the focus is what tells the user which
                    // field is meant.
                    EXPECT_EQ(wsys::GetFocus(), Text(w, 2, "Extensions")->Handle()) << "the empty field";
                }
                // The pages before the failing one are not applied either.
                EXPECT_EQ(Settings().editorGeneral, std::optional<std::string>("emacs"));
                w->HandleCancel();
            }
        }
    }
}

TEST_F(SettingsDialog, ProjectListKeepsEditsPerProjectUntilApplied) {
    Start();
    project *p = TwoProjects();
    toolset *ts = application->Toolset();
    // A project's tag is its file name without the directory: "sub/lib.mak" is known as "lib.mak".
    const kit::Name mainTag = p->Tag(), subTag = kit::Name("lib.mak");
    // Read before the dialog opens, to show at the end that editing one project left the other
    // alone.
    const std::string oldSubBuild = ts->GetProjectBuildDirectoryString(subTag);
    settingsWindow *w = Open();
    projectList *list = Item<projectList>(w, 2, "Project list");
    ASSERT_EQ(list->GetList()->RowCount(), 2);
    EXPECT_EQ(list->FindRow(subTag), 1);
    EXPECT_EQ(list->GetSelectedRow(), 0);
    EXPECT_EQ(Page(w, 2)->FindItem("Box item")->Title(), "Project selected: main.mak");
    EXPECT_EQ(Page(w, 2)->FindItem("Build label")->Title(), "Build directory (default)");
    Valid(w);
    // Typed while row 0 is current, so this and the path choice below belong to main.mak.
    Text(w, 2, "-build")->SetText("made");
    Item<kitui::OptionMenu>(w, 2, "Paths")->SetChosen(0);
    // The user selects the referenced project: the edits of the first stay in its record.
    list->GetList()->SelectRow(1, kitui::kSelectByUser);
    // The change of row saves the items into the record of the project being left and then fills
    // them from the record of the new one.
    EXPECT_EQ(list->CurrentRow(), 1);
    EXPECT_EQ(Page(w, 2)->FindItem("Box item")->Title(), "Project selected: lib.mak");
    EXPECT_EQ(Text(w, 2, "-build")->GetText(), oldSubBuild);
    // A selection made by the program is no user's: the items stay.
    list->GetList()->SelectRow(0);
    // CurrentRow tells whose values the items show and can differ from the selected row: here row
    // 0 is selected while the items still belong to row 1.
    EXPECT_EQ(list->CurrentRow(), 1);
    w->HandleOk();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The OK came while lib.mak was shown, so "made" was taken from the record kept for main.mak
    // and not from the items.
    EXPECT_EQ(ts->GetProjectBuildDirectoryString(mainTag), "made");
    EXPECT_EQ(ts->GetProjectMakefilePathType(mainTag), 0);
    EXPECT_EQ(ts->GetProjectBuildDirectoryString(subTag), oldSubBuild);
}

TEST_F(SettingsDialog, ApplyingWithoutChangesCallsNoSetter) {
    Start();
    TwoProjects();
    toolset *ts = application->Toolset();
    // Making the two projects may have marked the toolset as modified, so the mark is cleared
    // before the dialog opens.
    ts->SetModified(0);
    std::vector<int> codes;
    application->onStateChange = [&](const kit::ClientEvent &e) { codes.push_back(static_cast<int>(e.code)); };
    settingsWindow *w = Open();
    // The editor texts do change here, but they belong to the application's settings; neither the
    // toolset nor its projects may be touched by them.
    Valid(w);
    w->HandleOk();
    // Lets events that are still waiting arrive, so that an empty list of codes means that none
    // were sent.
    Settle();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(ts->IsModified(), 0);
    EXPECT_TRUE(codes.empty()) << ::testing::PrintToString(codes);
}

TEST_F(SettingsDialog, RemovedMakefileExtensionFailsWithThatExtension) {
    Start();
    TwoProjects();
    settingsWindow *w = Open();
    Valid(w);
    projectList *list = Item<projectList>(w, 2, "Project list");
    // The referenced project loses ".mak" from its list.
    list->GetList()->SelectRow(1, kitui::kSelectByUser);
    // This goes to lib.mak because the row was selected as a user would do it; a selection by the
    // program would have left main.mak's items in place. The text replaces the whole list, so
    // ".mak" is gone and the message names lib.mak although main.mak is the main project.
    Text(w, 2, "Extensions")->SetText(".prj");
    w->HandleOk();
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 81, {"lib.mak", ".mak"}}}));
    EXPECT_TRUE(w->IsOpen());
    w->HandleCancel();
}

TEST(ExtensionText, ReadAndWritten) {
    struct Case {
        const char *text;
        ExtensionList list;
    };
    // In the first row "c" gains its dot, "@" becomes the empty extension and ".H" keeps its case.
    // In the second the quotes hold the blank inside one extension, giving ".a b". Runs of blanks
    // part entries without making empty ones.
    const std::vector<Case> cases{
        {"c @ .H", {".c", "", ".H"}},
        {".\"a b\" .mak", {".a b", ".mak"}},
        {"  .c   .h ", {".c", ".h"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseExtensions(c.text), c.list) << c.text;
    // Written with a blank after each entry, the last one too, and with "@" for the empty
    // extension, so the text can be read back.
    EXPECT_EQ(ExtensionText({"", ".mak"}), "@ .mak ");
    // Order does not count, so moving extensions about is no change; the last check has lists of
    // equal length that differ in one member.
    EXPECT_FALSE(ListsDiffer({".a", ".b"}, {".b", ".a"}));
    EXPECT_TRUE(ListsDiffer({".a", ".b"}, {".a"}));
    EXPECT_TRUE(ListsDiffer({".a", ".c"}, {".a", ".b"}));
}

// Cutting the final "Browser" off a button's tag gives the tag of the field it fills, so the two
// must be named alike in the layout. "Browse" lacks the last letter and stays whole.
TEST(BrowserTags, TheTargetTagIsTheButtonsWithoutBrowser) {
    EXPECT_EQ(ItemTagOfBrowser("-generalEditorBrowser"), "-generalEditor");
    EXPECT_EQ(ItemTagOfBrowser("-buildBrowser"), "-build");
    EXPECT_EQ(ItemTagOfBrowser("Browse"), "Browse");
}

// A damaged preference file, in each form a user's hand or a cut-short copy leaves: pwbmake starts on
// the defaults and says, once its window shows, which file, which line and what is wrong; the file is
// left as it is by every write until the user saves the settings, which writes it anew. (One start
// per case.)
struct DamagedFile {
    const char *name, *text;
    const char *fault; // "line N: ..." as the box says it
};
// GoogleTest prints a parameter with this operator, so a failing case shows its name and not the
// bytes of the structure.
std::ostream &operator<<(std::ostream &out, const DamagedFile &c) { return out << c.name; }

// Takes the dialog helpers from SettingsDialog, while the second base adds GetParam.
class DamagedPreferences : public SettingsDialog, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedPreferences, GiveTheDefaultsAndAreKeptUntilTheSettingsAreSaved) {
    const DamagedFile &c = GetParam();
    const std::string store = dir + "/pwbmake.vr";
    // The file has to be there before Start reads it. The stream is a temporary, so it is flushed
    // and closed at the end of this statement.
    std::ofstream(store, std::ios::trunc) << c.text;
    Start();
    messages.clear();
    SayUnreadPreferences();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              (shownMessage{3, 130, {store, std::string(c.fault) + "; the defaults are used, and the file is kept "
                                                                    "as it is until the settings are saved"}}));
    // The defaults of the settings record.
    EXPECT_EQ(Settings().bufferSize, 400);
    // Some of the files hold a valid buffer size of 900 ahead of the fault, yet 400 is expected:
    // one fault drops the whole file, not just the entry it is in.
    EXPECT_TRUE(Settings().stopOnError);
    EXPECT_EQ(Settings().logFileString, "pwbmake.log");
    EXPECT_EQ(Settings().showPathMode, "Relative path");
    // Written on the way (a window stored, the exit): refused with the reason, once; the file stays.
    messages.clear();
    SavePreferences();
    WritePreferences();
    WritePreferences();
    // Three calls ran and one message came, so the refusal is not repeated at each write.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 132);
    EXPECT_NE(messages[0].arguments.at(1).find(std::string("damaged (") + c.fault + ")"), std::string::npos)
        << messages[0].arguments.at(1);
    // The whole text is compared, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(Read(store), c.text);
    // Saved through the Settings dialog: written anew, and it reads back whole.
    settingsWindow *w = Open();
    // The editor fields have to be filled for the OK to pass; it is this OK that allows the file
    // to be replaced.
    Valid(w);
    w->HandleOk();
    EXPECT_FALSE(w->IsOpen());
    messages.clear();
    SavePreferences();
    WritePreferences();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // Reads the new file with the same check of the stored values and compares it with the
    // dictionary in memory, so an entry lost or altered on the way would show.
    EXPECT_EQ(kit::ParseResourceText(Read(store), store, CheckStoredPreference), app->Prefs().Dict());
}

INSTANTIATE_TEST_SUITE_P(
    SettingsDialog, DamagedPreferences,
    ::testing::Values(
        DamagedFile{"unbalanced brace", "\"Stop on error\" = false\n\"buttonBar\" = {\n    \"Visible\" = true\n",
                    "line 4: '}' expected"},
        DamagedFile{"integer out of range", "\"Buffer size preference\" = 900\n\"Maximized\" = 4294967296\n",
                    "line 2: bad number \"4294967296\""},
        DamagedFile{"bad escape in a text", "\"Log file string\" = \"build\\q.log\"\n", "line 1: unknown escape \\q"},
        DamagedFile{"button record whose Name is a dictionary",
                    "\"Buffer size preference\" = 900\n\"qp44\" = {\n    \"buttonBar\" = dicts [\n        {\n"
                    "            \"Name\" = {\n                \"x\" = 1\n            }\n        }\n    ]\n}\n",
                    "line 5: \"Name\" must be a text"},
        DamagedFile{"a number where a text belongs", "\"Show path mode\" = 3\n",
                    "line 1: \"Show path mode\" must be a text"},
        DamagedFile{"a text where a flag belongs", "\"Stop on error\" = \"no\"\n",
                    "line 1: \"Stop on error\" must be true or false"},
        DamagedFile{"a tip delay no timer takes", "\"buttonBar\" = {\n    \"TipDelayTenths\" = -3\n}\n",
                    "line 2: \"TipDelayTenths\" must lie between 0 and 9"},
        DamagedFile{"button records that are no list", "\"qp44\" = {\n    \"buttonBar\" = 1\n}\n",
                    "line 2: \"buttonBar\" must be a list of records (dicts [...])"},
        DamagedFile{"a text cut short at the end", "\"editor general\" = \"vi", "line 1: unterminated text"}),
    [](const ::testing::TestParamInfo<DamagedFile> &info) {
        // Test names may not contain blanks, so "unbalanced brace" becomes "unbalanced_brace". The
        // names must still differ from one another after this change.
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
} // namespace pwb
