// The template chooser of "New project" and "Import project", the save-as chooser, their browse
// buttons and the path label, driven through the main window's commands on the headless backend.
#include "projectmanager/shell/tests/appfixture.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/optfolder.h"

#include <sys/stat.h>

namespace pwb {
namespace {

// Checks how what is entered in the project dialogs turns into an open project, a changed default
// template, a written makefile or a numbered message. The dialog tests go through Start, then a
// command that opens a window, then set its items and call its handlers directly, so no user input
// is needed. They read the outcome from the window, the application's current project, the
// settings and the recorded messages. The command has to come before the window's items are used,
// and the path shortening rule is tested separately without the application.
class TemplateDialogs : public DialogTest {
  protected:
    // The checks are EXPECT rather than ASSERT because ASSERT cannot be used in a function that
    // returns a value. A failure is therefore recorded and the pointer still goes back to the
    // caller.
    chooseTemplateWindow *OpenNewProject() {
        EXPECT_TRUE(Command("New project"));
        chooseTemplateWindow *w = Dialogs().TemplateChooser();
        EXPECT_TRUE(w && w->IsOpen());
        return w;
    }
};

TEST_F(TemplateDialogs, NewProjectOpensTheResetChooserUnderItsTitleAndTag) {
    // The default template decides how the chooser opens. With none set, the template box is
    // unticked and the five template items below are disabled.
    Settings().defaultTemplate.reset();
    Start();
    chooseTemplateWindow *w = OpenNewProject();
    EXPECT_EQ(w->Title(), "New project");
    EXPECT_EQ(w->FindItem("ProjectLabel")->Title(), "New project");
    EXPECT_EQ(w->Tag(), kit::Name("New project dialog"));
    EXPECT_TRUE(w->IsModal());
    EXPECT_EQ(wsys::GetFocus(), w->ProjectEdit()->Handle());
    EXPECT_EQ(w->CheckTemplate()->GetValue(), 0);
    for (const char *tag : {"TemplateBrowse", "TemplateEdit", "TemplateLabel", "TemplateSave", "TemplateSaveLabel"})
        EXPECT_FALSE(w->FindItem(tag)->IsEnabled()) << tag;
    // A previous command's path does not come back.
    w->ProjectEdit()->SetText("old.mak");
    w->HandleCancel();
    // The keys are back in the main window, with its control that had them.
    EXPECT_EQ(wsys::GetActiveWindow(), application->Main()->Handle());
    // The focus belongs to a control inside the main window, not to the window itself, so the
    // parents are followed upwards until there is none left.
    wsys::Handle top = wsys::GetFocus();
    while (wsys::GetParent(top))
        top = wsys::GetParent(top);
    EXPECT_EQ(top, application->Main()->Handle());
    // The same window object serves both commands, so w stays usable after the cancel. Opening it
    // again sets the title and tag, clears the project path and reads the default template afresh,
    // which is why a setting changed after Start shows up here.
    Settings().defaultTemplate = dir + "/default.tpl";
    ASSERT_TRUE(Command("Import project"));
    EXPECT_EQ(w->Title(), "Import project");
    EXPECT_EQ(w->Tag(), kit::Name("Import project dialog"));
    EXPECT_EQ(w->ProjectEdit()->GetText(), "");
    EXPECT_EQ(w->CheckTemplate()->GetValue(), 1);
    EXPECT_EQ(w->TemplateEdit()->GetText(), dir + "/default.tpl");
    EXPECT_TRUE(w->FindItem("TemplateSaveLabel")->IsEnabled());
    // Unticking the box greys the template part out.
    w->CheckTemplate()->SetValue(0);
    // The handler is called by hand to deliver the change of value to the dialog. It is what greys
    // out the template items.
    w->CheckTemplate()->ObserveDialogItem();
    EXPECT_FALSE(w->TemplateEdit()->IsEnabled());
    w->HandleCancel();
}

// Each row: what is typed, the template box and text, the messages shown, and the project made (its
// path relative to the test directory, empty: none and the dialog stays open).
TEST_F(TemplateDialogs, NewProjectChecksThePathsTypedBeforeMakingTheProject) {
    struct Case {
        const char *name, *project;
        int checkTemplate;
        const char *templateText;
        std::vector<shownMessage> shown;
        const char *made;
    };
    // Message 93 carries the name of the field left empty, while 94 and 95 have no arguments. A
    // directory that is missing and one that cannot be examined both give 94. The template is
    // checked just when its box is ticked, so "nodir/none.tpl" does no harm in the unticked row.
    const std::vector<Case> cases{
        {"empty project path", "", 0, "", {{1, 93, {"project"}}}, ""},
        {"missing directory", "nodir/p.mak", 0, "", {{1, 94, {}}}, ""},
        {"directory that cannot be examined", "loop/p.mak", 0, "", {{1, 94, {}}}, ""},
        {"template box ticked, empty", "p.mak", 1, "", {{1, 93, {"template"}}}, ""},
        {"missing template", "p.mak", 1, "none.tpl", {{1, 95, {}}}, ""},
        {"template unticked, whatever it holds", "p.mak", 0, "nodir/none.tpl", {}, "p.mak"},
        {"relative path, capitals kept", "Sub/Main.mak", 0, "", {}, "Sub/Main.mak"},
        {"absolute path, file not there yet", "@/abs.mak", 0, "", {}, "abs.mak"},
        {"with a template", "t.mak", 1, "tpl.mak", {}, "t.mak"},
    };
    Start();
    ::mkdir((dir + "/Sub").c_str(), 0755);
    // The link points to itself, so resolving it fails with too many levels of links instead of
    // "no such file". That gives a directory entry which is there but cannot be examined.
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
    // A makefile written by the model serves as the template.
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/tpl.mak"), std::nullopt), 1);
    ASSERT_EQ(application->Project()->Save(nullptr), 1);
    // The project that wrote the template is closed and cleared, because the refused rows expect
    // no current project at all.
    application->Project()->Close(0);
    application->SetCurrentProject(nullptr);
    Settle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chooseTemplateWindow *w = OpenNewProject();
        std::string typed = c.project;
        // The test directory is known at run time but not in the table, so a leading "@" stands
        // for it: "@/abs.mak" becomes dir + "/abs.mak". The other paths are typed as they are and
        // resolve against the test directory.
        if (typed.starts_with("@"))
            typed = dir + typed.substr(1);
        w->ProjectEdit()->SetText(typed);
        w->CheckTemplate()->SetValue(c.checkTemplate);
        w->TemplateEdit()->SetText(c.templateText);
        // Messages from opening the dialog or from the previous row must not count towards this
        // one, since the whole list is compared.
        messages.clear();
        w->HandleOk();
        Settle();
        EXPECT_EQ(messages, c.shown);
        // An empty string in made starts with the terminating zero, so this test picks the rows
        // where a project is expected.
        if (*c.made) {
            ASSERT_NE(application->Project(), nullptr);
            EXPECT_EQ(application->Project()->GetDirectory()->Join(application->Project()->Tag().Text()).ToString(),
                      dir + "/" + c.made);
            // A template is recorded on the project just when the box was ticked, whatever text
            // the template field held.
            EXPECT_EQ(application->Project()->GetTemplate().has_value(), c.checkTemplate == 1);
            EXPECT_FALSE(w->IsOpen());
            // Each successful row has to leave no project behind, or the next refused row would
            // find this one still current.
            application->Project()->Close(0);
            application->SetCurrentProject(nullptr);
            Settle();
        } else {
            EXPECT_EQ(application->Project(), nullptr);
            EXPECT_TRUE(w->IsOpen());
            // A refused dialog stays open, so it is cancelled here to let the next row start from
            // a fresh opening.
            w->HandleCancel();
        }
    }
}

// Without search permission on a directory, the check answers with message 94 instead of ending the
// program (as root every directory can be searched, so the case is left out there).
TEST_F(TemplateDialogs, UnsearchableDirectoryIsAnsweredWithAMessage) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    Start();
    ::mkdir((dir + "/locked").c_str(), 0755);
    ::mkdir((dir + "/locked/sub").c_str(), 0755);
    ::chmod((dir + "/locked").c_str(), 0);
    chooseTemplateWindow *w = OpenNewProject();
    // The directory sub does exist, made before its parent lost all permissions. Looking it up
    // fails with a permission error rather than "not found", and the dialog has to answer both in
    // the same way.
    w->ProjectEdit()->SetText(dir + "/locked/sub/p.mak");
    w->HandleOk();
    EXPECT_EQ(messages, (std::vector<shownMessage>{{1, 94, {}}}));
    EXPECT_TRUE(w->IsOpen());
    w->HandleCancel();
}

// The exception type tells a missing name from other failures: nothing at the path gives
// NameError, while the self-referring link gives FileSystemError. The dialog tests above show
// message 94 for a missing directory as well as for such a link.
TEST_F(TemplateDialogs, ExaminationFailuresAreNameOrFileSystemExceptions) {
    Start();
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
    EXPECT_NO_THROW(ExamineFile(kit::Path(dir)));
    EXPECT_THROW(ExamineFile(kit::Path(dir + "/none")), kit::NameError);
    EXPECT_THROW(ExamineFile(kit::Path(dir + "/loop")), kit::FileSystemError);
}

TEST_F(TemplateDialogs, TickingTemplateSaveReplacesTheDefaultAtOnce) {
    Settings().defaultTemplate = dir + "/old.tpl";
    Start();
    chooseTemplateWindow *w = OpenNewProject();
    w->TemplateEdit()->SetText("Mine.tpl");
    w->TemplateSave()->SetValue(1);
    // Handling the tick stores the template text in the settings straight away, without waiting
    // for OK. That is why the cancel further down does not bring old.tpl back.
    w->TemplateSave()->ObserveDialogItem();
    EXPECT_EQ(Settings().defaultTemplate, std::optional<std::string>("Mine.tpl"));
    // Unticking does nothing; cancelling keeps the change.
    w->TemplateSave()->SetValue(0);
    w->TemplateSave()->ObserveDialogItem();
    w->HandleCancel();
    EXPECT_EQ(Settings().defaultTemplate, std::optional<std::string>("Mine.tpl"));
    // An empty template removes the default: the next opening is unticked and greyed out.
    w = OpenNewProject();
    w->TemplateEdit()->SetText("");
    w->TemplateSave()->SetValue(1);
    w->TemplateSave()->ObserveDialogItem();
    EXPECT_FALSE(Settings().defaultTemplate.has_value());
    w->HandleCancel();
    w = OpenNewProject();
    EXPECT_EQ(w->CheckTemplate()->GetValue(), 0);
    EXPECT_FALSE(w->TemplateEdit()->IsEnabled());
    // The save box was left ticked when the dialog was cancelled, so a value of 0 shows that
    // opening resets it.
    EXPECT_EQ(w->TemplateSave()->GetValue(), 0);
    w->HandleCancel();
}

TEST_F(TemplateDialogs, BrowseFillsTheTargetAndTheDialogIsModalAgainAfterwards) {
    Start();
    chooseTemplateWindow *w = OpenNewProject();
    w->CheckTemplate()->SetValue(1);
    auto *button = templateBrowseButton::CastDown(w->FindItem("TemplateBrowse"));
    ASSERT_NE(button, nullptr);
    button->Press();
    // The dialog gives up being modal while the file chooser is up, and takes it back once the
    // chooser has gone.
    EXPECT_FALSE(w->IsModal());
    pwbfilechsr *chooser = general::GetFileChooser();
    EXPECT_EQ(chooser->Title(), "New project");
    EXPECT_EQ(chooser->ActiveFilter(), "Project");
    // Applying a file writes it to the field this button belongs to and leaves the other field
    // empty. The space in the directory name has to come through unchanged.
    EXPECT_TRUE(chooser->HandleApply(kit::Path(dir + "/my dir/a.tpl")));
    EXPECT_EQ(w->TemplateEdit()->GetText(), dir + "/my dir/a.tpl");
    EXPECT_EQ(w->ProjectEdit()->GetText(), "");
    CancelChooser();
    EXPECT_TRUE(w->IsModal());
    w->HandleCancel();
}

TEST_F(TemplateDialogs, ImportProjectImportsAMakeTraceThroughTheChooser) {
    Start();
    const std::string work = dir + "/work";
    // The single quotes keep the directory one shell word even if its path contains spaces. Both
    // steps work on the same directory and must exit with 0 before the trace is imported.
    ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + work + "' foreign").c_str()), 0);
    ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + work + "' mstrace").c_str()), 0);
    ASSERT_TRUE(Command("Import project"));
    chooseTemplateWindow *w = Dialogs().TemplateChooser();
    w->ProjectEdit()->SetText(work + "/trace.txt");
    w->HandleOk();
    Settle();
    // If the import was refused, the printed messages give the reason.
    ASSERT_NE(application->Project(), nullptr) << ::testing::PrintToString(messages);
    EXPECT_FALSE(w->IsOpen());
    // A child under the root shows that the trace filled the project, and did not just create an
    // empty one.
    EXPECT_NE(application->Project()->Root()->FirstChild(), nullptr);
}

// A minimal option window that reports itself as shown, which is enough for the toolset to count
// it as open. The other overrides do nothing, as the test needs no more than its presence.
class FakeOptionWindow : public toolOptionWindow {
  public:
    bool IsShown() const override { return true; }
    kit::Name ElementTag() const override { return kit::Name("x.c"); }
    void RenameElement(kit::Name, kit::Name, const std::string &, kit::Name) override {}
    void Close() override {}
};

TEST_F(TemplateDialogs, SaveProjectAsWritesTheChosenFormatOrIsRefusedWhileAnOptionWindowIsOpen) {
    Start();
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
    Settle();
    struct Case {
        int entry;
        const char *file, *lineEnd;
    };
    // PC comes first and SUN last, so the project ends up in SUN format. The preset check after
    // the loop relies on this order.
    for (const Case &c : {Case{1, "pc.mak", "\r\n"}, Case{0, "sun.mak", "\n"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Command("Save project as"));
        saveProjectAsWindow *w = Dialogs().SaveProjectAsChooser();
        ASSERT_TRUE(w && w->IsOpen());
        EXPECT_EQ(w->Title(), "Save project As");
        EXPECT_EQ(w->Tag(), kit::Name("Save project as dialog"));
        EXPECT_EQ(w->ProjectEdit()->GetText(), "");
        EXPECT_EQ(w->ProjectFormat()->Entries(), (std::vector<std::string>{"SUN", "PC"}));
        w->ProjectEdit()->SetText(c.file);
        w->ProjectFormat()->SetChosen(c.entry);
        w->HandleOk();
        Settle();
        EXPECT_FALSE(w->IsOpen());
        // The project numbers its formats from 1 and the list its entries from 0, so SUN is entry
        // 0 and format 1, PC entry 1 and format 2.
        EXPECT_EQ(application->Project()->MakefileFormat(), c.entry + 1);
        std::string text = Read(dir + "/" + c.file);
        std::size_t newline = text.find('\n');
        ASSERT_NE(newline, std::string::npos);
        // Takes as many characters as the expected line end has, finishing with the first newline.
        // With the newline at position n, "\r\n" compares the two characters from n - 1, and "\n"
        // just the one at n.
        EXPECT_EQ(text.substr(newline + 1 - std::string(c.lineEnd).size(), std::string(c.lineEnd).size()),
                  c.lineEnd);
    }
    // The format of the project is preset.
    ASSERT_TRUE(Command("Save project as"));
    EXPECT_EQ(Dialogs().SaveProjectAsChooser()->GetProjectFormat(), 0);
    Dialogs().SaveProjectAsChooser()->HandleCancel();

    FakeOptionWindow option;
    toolset *ts = application->Toolset();
    kit::Name tool = ts->GetToolTagList(ts->GetActionTagList().front()).front();
    // The window is registered for the first tool of the first action, so the toolset must have at
    // least one of each. The object lives on the stack, so it is unregistered again at the end of
    // the test.
    ts->SetToolOptionWindow(&option, tool);
    messages.clear();
    Command("Save project as");
    // The command is refused with message 134 and the chooser stays closed.
    EXPECT_EQ(messages, (std::vector<shownMessage>{{3, 134, {}}}));
    EXPECT_FALSE(Dialogs().SaveProjectAsChooser()->IsOpen());
    ts->SetToolOptionWindow(nullptr, tool);
}

// Browse of "Save project as" starts on the project's own file, or on the name typed so far.
TEST_F(TemplateDialogs, SaveProjectAsBrowseStartsOnTheProjectsName) {
    Start();
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
    Settle();
    ::mkdir((dir + "/other").c_str(), 0700);
    struct Case {
        std::string typed;
        const char *directory, *name;
    } cases[] = {
        {"", "", "main.mak"},
        {dir + "/other/copy.mak", "/other", "copy.mak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(Command("Save project as"));
        saveProjectAsWindow *w = Dialogs().SaveProjectAsChooser();
        ASSERT_TRUE(w && w->IsOpen());
        // With nothing typed, the chooser starts on the project's own directory and main.mak. A
        // typed path is split instead, so dir + "/other/copy.mak" gives the directory dir +
        // "/other" and the name copy.mak.
        w->ProjectEdit()->SetText(c.typed);
        auto *button = saveProjectAsBrowseButton::CastDown(w->FindItem("ProjectBrowse"));
        ASSERT_NE(button, nullptr);
        button->Press();
        Settle();
        // Control 1101 of the file chooser shows the directory and 1105 the file name.
        EXPECT_EQ(wsys::GetText(driver->Layer().DialogControl(1101)), dir + c.directory);
        EXPECT_EQ(wsys::GetText(driver->Layer().DialogControl(1105)), c.name);
        CancelChooser();
        w->HandleCancel();
        Settle();
    }
}

TEST_F(TemplateDialogs, TheToolsetsOwnSaveAsLayoutIsUsedWhenItHasOne) {
    Start([](kit::ResDict &resources) {
        // The toolset's layout is the general one plus a label, stored under the same name in the
        // toolset's own dictionary. Finding the label in the window shows which layout was used,
        // and the remaining items are still there for the dialog to work with.
        kit::ResDict own = resources.GetDict("Save project as chooser");
        kit::ResDict note;
        note.Set(kit::Name("Class"), kit::ResValue(std::string("label")));
        note.Set(kit::Name("Tag"), kit::ResValue(std::string("Toolset note")));
        note.Set(kit::Name("Title"), kit::ResValue(std::string("qp44 projects")));
        note.Set(kit::Name("Rect"), kit::ResValue(std::vector<int32_t>{12, 50, 200, 20}));
        own.GetDict("ItemList").GetDicts("Objects").push_back(note);
        resources.GetDict("qp44").Set(kit::Name("Save project as chooser"), kit::ResValue(own));
    });
    ASSERT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
    ASSERT_TRUE(Command("Save project as"));
    saveProjectAsWindow *w = Dialogs().SaveProjectAsChooser();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->FindItem("Toolset note"), nullptr);
    EXPECT_NE(w->ProjectEdit(), nullptr);
    w->HandleCancel();
    // Asking again under the same toolset must return the same window, so pointers are compared.
    EXPECT_EQ(Dialogs().GetSaveProjectAsChooser(), w) << "made again without a toolset change";
}

// The label's text against a width counted in characters.
TEST(PathShortening, KeepsTheHeadAndAsManyTrailingElementsAsFit) {
    struct Case {
        const char *path;
        std::size_t width;
        const char *shown;
    };
    // The first two pieces between slashes and the last one are kept, and "..." replaces what is
    // dropped in between. The 25 characters of "/home/user/a/b/c/main.mak" do not fit in 24, but
    // "/home/.../a/b/c/main.mak" is exactly 24. The last element stays even where the result is
    // too wide, as with width 5, and "/a/b" has nothing to drop.
    const std::vector<Case> cases{
        {"/home/user/project/main.mak", 40, "/home/user/project/main.mak"},
        {"/home/user/a/b/c/main.mak", 24, "/home/.../a/b/c/main.mak"},
        {"/home/user/a/b/c/main.mak", 22, "/home/.../b/c/main.mak"},
        {"/home/user/a/b/c/main.mak", 20, "/home/.../c/main.mak"},
        {"/home/user/a/b/c/main.mak", 5, "/home/.../main.mak"},
        {"/a/b", 2, "/a/b"},
        {"rel/dir/xxxxx/yyyyy/z.mak", 23, "rel/dir/.../yyyyy/z.mak"},
        {"rel/dir/xxxxx/yyyyy/z.mak", 20, "rel/dir/.../z.mak"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortenPathText(c.path, [&](const std::string &s) { return s.size() <= c.width; }), c.shown)
            << c.path << " in " << c.width;
}

TEST_F(TemplateDialogs, PathLabelFitsItsPathToItsWidth) {
    Start();
    kitui::Dialog *d = Load<kitui::Dialog>("Template chooser");
    // The dialog takes ownership of the label, and the plain pointer is just for use while the
    // dialog exists.
    auto *label = static_cast<pathLabel *>(d->AppendItem(std::make_unique<pathLabel>()));
    const kitui::Font font = kitui::DefaultFont();
    const std::string longPath = "/home/user/projects/alpha/beta/gamma/delta/main.mak";
    // The label is made slightly wider than the full text, so the path is shown whole at first.
    label->SetBounds({0, 0, font.StringWidth(longPath) + 4, 20});
    label->SetPath(longPath);
    EXPECT_EQ(label->DisplayText(), longPath);
    EXPECT_EQ(label->Title(), longPath);
    // The width leaves room for the head and the last two elements but not for gamma as well.
    // Fitting again starts from the stored path, and the title follows the shortened text.
    label->FitTo(font.StringWidth("/home/.../delta/main.mak") + 1);
    EXPECT_EQ(label->DisplayText(), "/home/.../delta/main.mak");
    EXPECT_EQ(label->Title(), "/home/.../delta/main.mak");
}

} // namespace
} // namespace pwb
