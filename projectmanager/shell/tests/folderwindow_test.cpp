// The options folder window on the headless backend: the tree of projects and folders with its labels
// per path display mode, the command states and popup menu following the selected row, selecting,
// saving, adding and removing folders with their questions and refusals, and the reading of a folder
// into a project (events, reloaded option windows, a folder that cannot be read).
#include "projectmanager/shell/folderwindow.h"

#include "optionfixture.h"
#include "projectmanager/model/macrotable.h"
#include "projectmanager/model/optfolder.h"

namespace pwb {
namespace {

class FolderWindow : public OptionWindowsTest {
  protected:
    folderWindow *OpenWindow() {
        EXPECT_TRUE(Command("Options folder"));
        return application->FolderWindows()->Window();
    }
    // A project of one module saved in the directory, its folder demo.opt active, and a second folder
    // "other.opt" written and listed.
    project *ProjectWithTwoFolders() {
        project *p = OpenProject();
        EXPECT_EQ(p->Save(nullptr), 1);
        EXPECT_EQ(optionsFolder(p, &Tools()).Write(kit::Path(dir + "/other.opt")), 1);
        p->AddOptionsFolder(kit::Name(dir + "/other.opt"));
        Settle();
        return p;
    }
    // The rows of the tree: indented by depth, "+" for an expanded row, "[selected]" for the selection.
    std::vector<std::string> Rows(folderWindow &w) {
        std::vector<std::string> rows;
        htreeList *list = w.TreeView()->TreeList();
        for (int r = 0; r < list->RowCount(); ++r) {
            htreeItem *item = list->GetItem(r);
            rows.push_back(std::string(static_cast<std::size_t>(item->GetDepth()) * 2, ' ') + item->GetLabel() +
                           (list->GetRowState(r) ? " +" : "") + (list->IsSelected({r, 0}) ? " [selected]" : ""));
        }
        return rows;
    }
    // A click on the row whose label starts with the text.
    void ClickRow(folderWindow &w, const std::string &label, int button = 1) {
        folderWindowView *view = w.TreeView();
        htreeList *list = view->TreeList();
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->GetItem(r)->GetLabel().rfind(label, 0) == 0) {
                kitui::Rect cell = view->CellRect({r, 0});
                driver->ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2}, button);
                Settle();
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }
    std::string Enabled(folderWindow &w) {
        std::string on;
        for (const char *name : {"Select folder", "Save folder", "Save as folder", "Add folder", "Remove folder"}) {
            const bool *state = kitui::FindCommandState(&w, kit::Name(name));
            if (state && *state)
                on += std::string(on.empty() ? "" : ", ") + name;
        }
        return on;
    }
    std::string Popup(folderWindow &w) {
        kitui::Menu *menu = w.TreeView()->ContextMenu();
        std::string titles;
        for (int i = 0; menu && i < menu->EntryCount(); ++i)
            titles += std::string(titles.empty() ? "" : ", ") + menu->EntryAt(i)->Command().Text();
        return titles;
    }
    void ChangeOptions(project &p) {
        application->PostStateChange(kOptionsChanged, kit::Name(), kit::Name(), p.Tag());
        Settle();
    }
    bool Issue(folderWindow &w, const char *command) {
        bool done = w.IssueCommand(command);
        Settle();
        return done;
    }
    std::string Active(project &p) { return p.GetOptionsFolder() ? p.GetOptionsFolder()->ToString() : "<none>"; }
};

TEST_F(FolderWindow, ShowsProjectsAndFoldersWithTheActiveMarked) {
    ProjectWithTwoFolders();
    folderWindow *w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder + [selected]", "  demo.mak +",
                                                  "    demo.opt (active)", "    other.opt"}));
    const bool *open = kitui::FindCommandState(application->Main(), kit::Name("OpenFolderWindow"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(*open);

    // Closing empties the tree but for its root and disables "OpenFolderWindow"; opening builds it again.
    EXPECT_TRUE(Issue(*w, "Close folder window"));
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder + [selected]"}));
    EXPECT_FALSE(*kitui::FindCommandState(application->Main(), kit::Name("OpenFolderWindow")));
    EXPECT_FALSE(Command("OpenFolderWindow"));
    EXPECT_EQ(OpenWindow(), w);
    EXPECT_EQ(Rows(*w).size(), 4u);
}

TEST_F(FolderWindow, CommandStatesAndPopupFollowTheSelection) {
    project *p = ProjectWithTwoFolders();
    folderWindow *w = OpenWindow();
    struct Case {
        const char *row;
        bool optionsChanged;
        const char *enabled;
    } cases[] = {
        {"Options folder", false, ""},
        {"demo.mak", false, "Add folder"},
        {"other.opt", false, "Select folder, Add folder, Remove folder"},
        {"demo.opt", false, "Save as folder, Add folder"},
        {"demo.opt", true, "Save folder, Save as folder, Add folder"},
    };
    for (const Case &c : cases) {
        p->optionsFolderChanged = 0;
        if (c.optionsChanged)
            ChangeOptions(*p);
        ClickRow(*w, c.row);
        EXPECT_EQ(Enabled(*w), c.enabled) << c.row;
        // The popup offers the enabled commands in menu order ("Close folder window" is past the separator).
        EXPECT_EQ(Popup(*w), c.enabled) << c.row;
    }
}

TEST_F(FolderWindow, LabelsFollowThePathDisplayMode) {
    project *p = ProjectWithTwoFolders();
    ::mkdir((dir + "/sub").c_str(), 0755);
    ::mkdir((dir + "/../outside").c_str(), 0755);
    EXPECT_EQ(optionsFolder(p, &Tools()).Write(kit::Path(dir + "/sub/s.opt")), 1);
    p->AddOptionsFolder(kit::Name(dir + "/sub/s.opt"));
    const std::string outside = kit::Path(dir + "/../outside/o.opt").ToString();
    p->AddOptionsFolder(kit::Name(outside));
    folderWindow *w = OpenWindow();
    struct Case {
        const char *command;
        std::vector<std::string> rows;
    } cases[] = {
        {"Brief path", {"demo.mak", "demo.opt (active)", "other.opt", "s.opt", "o.opt"}},
        // Outside the project's directory a folder has no relative path: it is shown absolute.
        {"Relative path", {"demo.mak", "demo.opt (active)", "other.opt", "sub/s.opt", outside}},
        {"Full path",
         {dir + "/demo.mak", dir + "/demo.opt (active)", dir + "/other.opt", dir + "/sub/s.opt", outside}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(Command(c.command));
        std::vector<std::string> labels;
        htreeList *list = w->TreeView()->TreeList();
        for (int r = 1; r < list->RowCount(); ++r)
            labels.push_back(list->GetItem(r)->GetLabel());
        EXPECT_EQ(labels, c.rows) << c.command;
    }
    std::system(("rm -rf '" + dir + "/../outside'").c_str());
}

TEST_F(FolderWindow, RemovingAFolderKeepsTheExpansions) {
    project *p = ProjectWithTwoFolders();
    folderWindow *w = OpenWindow();
    ClickRow(*w, "demo.mak");
    w->TreeView()->Collapse(w->TreeView()->GetSelectedItem());
    w->TreeView()->Expand(w->TreeView()->GetSelectedItem());
    ClickRow(*w, "other.opt");
    p->ClearModified(0);
    EXPECT_TRUE(Issue(*w, "Remove folder"));
    EXPECT_TRUE(p->ModifiedFlag());
    EXPECT_EQ(p->OptionsFolderNames(), (std::vector<kit::Name>{kit::Name(dir + "/demo.opt")}));
    // The selected row was the last and is gone: the row above it is selected.
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder +", "  demo.mak +", "    demo.opt (active) [selected]"}));

    // A collapsed project row stays collapsed when the tree is built again.
    ClickRow(*w, "demo.mak");
    w->TreeView()->Collapse(w->TreeView()->GetSelectedItem());
    ChangeOptions(*p);
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder +", "  demo.mak [selected]"}));
    // The active folder is never removed.
    w->TreeView()->Expand(w->TreeView()->GetSelectedItem());
    ClickRow(*w, "demo.opt");
    EXPECT_TRUE(Issue(*w, "Remove folder"));
    EXPECT_EQ(p->OptionsFolderNames().size(), 1u);
}

TEST_F(FolderWindow, ARemovedFoldersNeighbourIsSelected) {
    project *p = ProjectWithTwoFolders();
    EXPECT_EQ(optionsFolder(p, &Tools()).Write(kit::Path(dir + "/third.opt")), 1);
    p->AddOptionsFolder(kit::Name(dir + "/third.opt"));
    Settle();
    folderWindow *w = OpenWindow();
    ClickRow(*w, "other.opt");
    EXPECT_TRUE(Issue(*w, "Remove folder"));
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder +", "  demo.mak +", "    demo.opt (active)",
                                                  "    third.opt [selected]"}));
    EXPECT_TRUE(Issue(*w, "Remove folder"));
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder +", "  demo.mak +", "    demo.opt (active) [selected]"}));
}

TEST_F(FolderWindow, SelectingAFolderAsksToSaveChangedOptions) {
    struct Case {
        int answer;
        const char *active;
        bool saved;
    } cases[] = {
        {1, "/other.opt", true},
        {0, "/other.opt", false},
        {-1, "/demo.opt", false}, // cancelled: nothing changes
    };
    project *p = ProjectWithTwoFolders();
    folderWindow *w = OpenWindow();
    for (const Case &c : cases) {
        p->SetOptionsFolder(kit::Path(dir + "/demo.opt"), 1);
        Write(dir + "/demo.opt", "stale\n");
        ChangeOptions(*p);
        ClickRow(*w, "other.opt");
        messages.clear();
        answers = {c.answer};
        EXPECT_TRUE(Issue(*w, "Select folder"));
        EXPECT_EQ(MessageLines().at(0), "5,3") << c.answer;
        EXPECT_EQ(Active(*p), dir + c.active) << c.answer;
        EXPECT_EQ(Read(dir + "/demo.opt") != "stale\n", c.saved) << c.answer;
        if (c.answer == -1) {
            EXPECT_EQ(p->optionsFolderChanged, 1);
        }
    }
}

TEST_F(FolderWindow, SaveAsRefusesProjectFilesAndListedFolders) {
    project *p = ProjectWithTwoFolders();
    Write(dir + "/kept.opt", "kept\n");
    folderWindow *w = OpenWindow();
    struct Case {
        std::string path;
        std::vector<int> answers;
        std::vector<std::string> messages;
        bool accepted;
    } cases[] = {
        {dir + "/demo.mak", {}, {"1,8"}, false},
        {dir + "/x.mak", {}, {"1,8"}, false},
        {dir + "/other.opt", {}, {"3,82 " + dir + "/other.opt"}, false},
        {dir + "/kept.opt", {0}, {"4,34 " + dir + "/kept.opt"}, false},
        // A write that fails (the directory named is a file) says so, with the system's reason, and
        // keeps the chooser open.
        {dir + "/kept.opt/inner.opt", {}, {"1,41 " + dir + "/kept.opt/inner.opt Not a directory"}, false},
        {dir + "/new.opt", {}, {}, true},
    };
    for (const Case &c : cases) {
        ClickRow(*w, "demo.opt");
        EXPECT_TRUE(Issue(*w, "Save as folder"));
        pwbfilechsr *chooser = general::GetFileChooser();
        ASSERT_TRUE(chooser->IsOpen());
        EXPECT_EQ(chooser->Title(), "Save options folder as");
        messages.clear();
        answers = c.answers;
        EXPECT_EQ(chooser->HandleApply(kit::Path(c.path)), c.accepted) << c.path;
        CancelChooser();
        std::vector<std::string> lines = MessageLines();
        EXPECT_EQ(lines, c.messages) << c.path;
        if (!c.accepted) {
            EXPECT_EQ(Active(*p), dir + "/demo.opt") << c.path;
        }
    }
    EXPECT_EQ(Read(dir + "/kept.opt"), "kept\n");
    EXPECT_EQ(Active(*p), dir + "/new.opt");
    EXPECT_NE(Read(dir + "/new.opt").find("PWB_TOOLSET"), std::string::npos);
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Options folder +", "  demo.mak +", "    demo.opt [selected]",
                                                  "    other.opt", "    new.opt (active)"}));
}

TEST_F(FolderWindow, AddingAFolderOfAnotherToolsetReloadsOptionWindows) {
    project *p = ProjectWithTwoFolders();
    // The linker's map file of a.lku applied as "a.map" and written into a folder of another toolset;
    // then "a.map2" applied and "a.map23" left pending in the open option window.
    Select("a.lku");
    optionWindow *linker = Open("LINKER");
    ASSERT_NE(linker, nullptr);
    Type(*linker, "-M", "a.map");
    Press(*linker, kitui::ConfirmDialog::kApplyId);
    ASSERT_EQ(optionsFolder(p, &Tools()).Write(kit::Path(dir + "/older.opt")), 1);
    std::string text = Read(dir + "/older.opt");
    ASSERT_NE(text.find("PWB_TOOLSET= qp44"), std::string::npos) << text;
    text.replace(text.find("PWB_TOOLSET= qp44"), 17, "PWB_TOOLSET= older");
    Write(dir + "/older.opt", text);
    Type(*linker, "-M", "2");
    Press(*linker, kitui::ConfirmDialog::kApplyId);
    Type(*linker, "-M", "3");
    const kit::Name a = Element("a.lku")->GetOptionTag();
    ASSERT_TRUE(linker->IsModified());
    ASSERT_EQ(Item<optionText>(*linker, "-M")->GetText(), "a.map23");

    folderWindow *w = OpenWindow();
    ClickRow(*w, "demo.mak");
    EXPECT_TRUE(Issue(*w, "Add folder"));
    pwbfilechsr *chooser = general::GetFileChooser();
    ASSERT_TRUE(chooser->IsOpen());
    EXPECT_EQ(chooser->Title(), "Open options folder");
    // A listed folder is refused.
    messages.clear();
    EXPECT_FALSE(chooser->HandleApply(kit::Path(dir + "/other.opt")));
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,82 " + dir + "/other.opt"}));

    std::vector<int> events;
    application->onStateChange = [&](const kit::ClientEvent &e) { events.push_back(e.code); };
    messages.clear();
    EXPECT_TRUE(chooser->HandleApply(kit::Path(dir + "/older.opt")));
    CancelChooser();
    ASSERT_FALSE(MessageLines().empty());
    EXPECT_EQ(MessageLines()[0].rfind("4,26 ", 0), 0u) << MessageLines()[0];
    EXPECT_EQ(Active(*p), dir + "/older.opt");
    // Read from another toolset: the options count as changed (no code 6); the tree and the setting
    // windows follow.
    EXPECT_EQ(std::count(events.begin(), events.end(), 6), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), 13), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), 14), events.end());
    EXPECT_EQ(p->optionsFolderChanged, 1);
    EXPECT_EQ(Rows(*w).back(), "    older.opt (active)");
    // The option window dropped its pending edit and shows the folder's value.
    EXPECT_FALSE(linker->IsModified());
    EXPECT_FALSE(linker->HasPending(a));
    EXPECT_EQ(Item<optionText>(*linker, "-M")->GetText(), "a.map");
    EXPECT_EQ(Own("LINKER", a, "-M"), Value("a.map"));
    EXPECT_NE(Label("a.lku").back(), '*');
}

TEST_F(FolderWindow, AFolderThatCannotBeReadChangesNothing) {
    project *p = ProjectWithTwoFolders();
    std::optional<macroEditLists> lists = Tools().GetProjectMacroEditLists(p->Tag());
    ASSERT_TRUE(lists);
    lists->userDefined.push_back({"MINE", Value(std::string("1"))});
    Tools().SetProjectMacros(p->Tag(), *lists, 0);
    Write(dir + "/other.opt", "# no toolset named here\n");
    folderWindow *w = OpenWindow();
    ClickRow(*w, "other.opt");
    std::vector<int> events;
    application->onStateChange = [&](const kit::ClientEvent &e) { events.push_back(e.code); };
    messages.clear();
    EXPECT_TRUE(Issue(*w, "Select folder"));
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"1,27 " + dir + "/other.opt"}));
    EXPECT_EQ(Active(*p), dir + "/demo.opt");
    EXPECT_TRUE(events.empty());
    // The project keeps its own macros.
    std::optional<macroEditLists> after = Tools().GetProjectMacroEditLists(p->Tag());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->userDefined, lists->userDefined);
}

} // namespace
} // namespace pwb
