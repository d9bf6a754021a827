// The path list windows on the headless backend: a project's list edited and kept pending while
// another project is shown, then applied; equal lists, the toolset level and the model's question.
#include "projectmanager/shell/searchwindows.h"

#include "projectmanager/shell/extensionswindow.h"

#include "optionfixture.h"
#include "projectmanager/widgets/lists.h"

namespace pwb {
namespace {

class SearchWindows : public OptionWindowsTest {
  protected:
    searchWindow *OpenWindow(bool systemPaths) {
        EXPECT_TRUE(application->Main()->IssueCommand(systemPaths ? "System dependencies paths" : "Search paths"));
        Settle();
        return application->OptionWindows()->SearchWindow(systemPaths);
    }
    // Adds a path as the user does: typed into the field, then Add.
    void AddPath(searchWindow &w, const std::string &path) {
        w.SetText(path);
        auto *add = dynamic_cast<kitui::Button *>(w.GetContainer()->FindItem(kit::Name("Add button")));
        ASSERT_NE(add, nullptr);
        add->Press();
        Settle();
    }
};

TEST_F(SearchWindows, ProjectListsPendingThenApplied) {
    project *p = OpenProject();
    Select("demo.mak");
    searchWindow *w = OpenWindow(true);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ(w->Title(), "System dependencies paths: " + p->Tag().Text());
    AddPath(*w, dir + "/include");
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(p->Root()->GetLabel().back(), '*');

    // Another element shown: the edit waits; back again it is shown.
    w->ShowElement(kit::Name("other"), "other");
    EXPECT_TRUE(w->HasPending(p->Tag()));
    EXPECT_TRUE(w->ShownList().empty());
    w->ShowElement(p->Tag(), p->Tag().Text());
    ASSERT_EQ(w->ShownList().size(), 1u);
    w->ShowElement(kit::Name("other"), "other");

    // The row's Apply button.
    ASSERT_NE(w->RowButton(kitui::ConfirmDialog::kApplyId), nullptr);
    ASSERT_TRUE(w->RowButton(kitui::ConfirmDialog::kApplyId)->IsShown());
    w->RowButton(kitui::ConfirmDialog::kApplyId)->Press();
    Settle();
    EXPECT_TRUE(w->IsShown());
    const PathRecordList *stored = Tools().GetProjectSystemDependenciesPathsList(p->Tag());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, (PathRecordList{{dir + "/include", 1}}));
    EXPECT_NE(p->Root()->GetLabel().back(), '*');
    EXPECT_FALSE(w->HasPending(p->Tag()));
}

// The qp44 toolset names a search variable: a project's search paths applied are kept, the variable
// takes their ticked paths in order, and the project's options folder keeps the list.
TEST_F(SearchWindows, SearchPathsAppliedSetTheSearchVariable) {
    ASSERT_TRUE(Tools().SearchVariableName());
    const std::string variable = *Tools().SearchVariableName();
    project *p = OpenProject();
    Select("demo.mak");
    searchWindow *w = OpenWindow(false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Title(), "Search paths: " + p->Tag().Text());
    for (const char *path : {"/include", "/off", "/lib"})
        AddPath(*w, dir + path);
    auto *ticks = tickList::CastDown(w->GetContainer()->ListItem());
    ASSERT_NE(ticks, nullptr);
    ASSERT_EQ(w->ShownList().size(), 3u);
    for (int row = 0; row < 3; ++row)
        if (ticks->GetEntry(row)->text == dir + "/off")
            ticks->GetEntry(row)->ticked = 0;
    w->ListChanged();
    ASSERT_TRUE(w->Apply());
    Settle();

    const PathRecordList *stored = Tools().GetProjectSearchPathsList(p->Tag());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(*stored, w->ShownList());
    std::string expected;
    for (const pathRecord &r : *stored)
        if (r.enabled)
            expected += (expected.empty() ? "" : ";") + r.text;
    const char *value = std::getenv(variable.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(expected.find("/off"), std::string::npos);

    ASSERT_EQ(p->Save(nullptr), 1);
    ASSERT_TRUE(p->GetOptionsFolder());
    EXPECT_NE(Read(p->GetOptionsFolder()->ToString()).find("\nPWB_SEARCH= "), std::string::npos);
    ::unsetenv(variable.c_str());
}

// A list equal to the stored one stores nothing; the toolset level is stored without change events; a
// window of another name shows and stores nothing.
TEST_F(SearchWindows, EqualListsToolsetLevelAndOtherNames) {
    searchWindow *w = OpenWindow(true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentElement(), Tools().Tag());
    EXPECT_EQ(w->Title(), "System dependencies paths: " + *Tools().Description());
    AddPath(*w, "/usr/include");
    ASSERT_TRUE(w->Apply());
    Settle();
    ASSERT_NE(Tools().GetToolsetSystemDependenciesPathsList(), nullptr);
    EXPECT_EQ(*Tools().GetToolsetSystemDependenciesPathsList(), (PathRecordList{{"/usr/include", 1}}));

    Tools().SetModified(0);
    w->ListChanged();
    ASSERT_TRUE(w->Apply());
    EXPECT_FALSE(Tools().IsModified()) << "an equal list was stored again";

    // The tick off: a different list.
    auto *ticks = tickList::CastDown(w->GetContainer()->ListItem());
    ASSERT_NE(ticks, nullptr);
    ticks->GetEntry(0)->ticked = 0;
    w->ListChanged();
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(*Tools().GetToolsetSystemDependenciesPathsList(), (PathRecordList{{"/usr/include", 0}}));

    searchWindow other;
    other.Load(kitui::FindLayout(app->Resources(), "Container window"), "Container window");
    other.PlaceContainer<orderedListBrowseContainer>("UpDown Browse container");
    other.SetName("other window");
    other.SetToolset(&Tools());
    other.ShowElement(Tools().Tag(), "x");
    EXPECT_TRUE(other.ShownList().empty());
    EXPECT_EQ(other.Title(), "x");
    other.StoreValue(searchWindow::pathsValue({{"/x", 1}}), Tools().Tag());
    EXPECT_EQ(*Tools().GetToolsetSystemDependenciesPathsList(), (PathRecordList{{"/usr/include", 0}}));
}

// While the system dependencies paths window (or the filename extensions window) is shown, the
// project's elements are neither removed nor renamed.
TEST_F(SearchWindows, ShownSettingsWindowsKeepElementsFromRemoveAndRename) {
    project *p = OpenProject();
    Select("a.lku");
    EXPECT_EQ(p->IsSettingsWindowOpen(), 0);
    searchWindow *w = OpenWindow(true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(p->IsSettingsWindowOpen(), 1);
    messages.clear();
    EXPECT_EQ(p->RemoveSelected(), 0);
    p->RenameSelected();
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{"3,90", "3,91"}));
    EXPECT_NE(Element("a.lku"), nullptr);
    w->Close();
    EXPECT_EQ(p->IsSettingsWindowOpen(), 0);
    ASSERT_TRUE(application->Main()->IssueCommand("Filename extensions"));
    EXPECT_EQ(p->IsSettingsWindowOpen(), 1);
    // The search paths window is no such window.
    application->OptionWindows()->ExtensionsWindow()->Close();
    OpenWindow(false);
    EXPECT_EQ(p->IsSettingsWindowOpen(), 0);
}

} // namespace
} // namespace pwb
