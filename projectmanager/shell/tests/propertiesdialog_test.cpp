// The properties of the project elements, filled into a recording target and into the real dialog
// through the "Properties" command, with the dialog following the selection in the project tree.
#include "projectmanager/shell/tests/appfixture.h"

#include "projectmanager/model/properties.h"
#include "projectmanager/shell/propertiesdialog.h"

#include <sys/stat.h>

namespace pwb {
namespace {

// Records what an element puts into its properties.
class recordingTarget : public propertiesTarget {
  public:
    // All the calls go into one list as text, so a comparison checks their order as well as their
    // content.
    void CreatePages(int set) override { calls.push_back("pages " + std::to_string(set)); }
    void AddProperty(kit::Name name, const std::string &text) override {
        calls.push_back(name.Text() + "=" + text);
    }
    void SetPropertiesTitle(const std::string &title) override { calls.push_back("title " + title); }
    bool IsPropertiesShown() const override { return shown; }
    // Setting the flag makes the target answer as an open dialog from here on.
    void ShowProperties() override {
        shown = true;
        calls.push_back("shown");
    }
    std::vector<std::string> calls;
    bool shown = false;
};

class Properties : public DialogTest {
  protected:
    // main.mak: prog.lku holding main.c (with a dependency main.h), and a referenced project sub/lib.mak.
    project *MakeTree() {
        // Only main.c and main.h are written to disk besides the project. prog.lku and sub/lib.mak
        // are just elements of the tree, which is why the module's properties later report a file
        // that does not exist.
        EXPECT_EQ(NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt), 1);
        project *p = application->Project();
        Write(dir + "/main.c", "int main(void) { return 0; }\n");
        Write(dir + "/main.h", "\n");
        projectElement *prog = p->Root()->AddChild(kit::Path(dir + "/prog.lku"), 0, 0, nullptr);
        source = prog->AddChild(kit::Path(dir + "/main.c"), 0, 0, nullptr);
        dependency = new projectDependency(kit::Path(dir + "/main.h"));
        source->InsertChild(dependency, 0);
        module = prog;
        ::mkdir((dir + "/sub").c_str(), 0755);
        reference = p->Root()->AddChild(kit::Path(dir + "/sub/lib.mak"), 0, 0, nullptr);
        // Click looks for an element among the rows of the list, so the nested ones need their
        // parents expanded.
        application->Main()->ProjectView()->ExpandAll();
        Settle();
        return p;
    }
    // Selects an element as a user would, by a click in the middle of its cell. The row is found
    // by comparing the element pointer in the first column, so equal names would not confuse it.
    void Click(projectElement *element) {
        projectView *view = application->Main()->ProjectView();
        kitui::List *list = view->GetList();
        int row = -1;
        for (int r = 0; r < list->RowCount(); ++r)
            if (kitui::CellPointer<htreeItem>(list->GetCellValue(r, 0)) == element)
                row = r;
        // The row stays at -1 when the element is not listed, for instance under a collapsed
        // parent.
        ASSERT_GE(row, 0) << element->GetTag().Text();
        kitui::Rect cell = view->CellRect({row, 0});
        driver->ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2});
        Settle();
    }
    projectElement *module = nullptr, *source = nullptr, *dependency = nullptr, *reference = nullptr;
};

TEST_F(Properties, EachKindFillsItsPageSetAndEntries) {
    Start();
    project *p = MakeTree();
    // The expected date is formatted from the file's own time, so the test does not depend on when
    // it runs.
    const std::string date = PropertyDateText(kit::Path(dir + "/main.c").ModifiedTime());
    // The page set depends on the kind: 3 for modules and sources, 2 for dependencies, and 1 for
    // the root and a referenced project. The title comes first, then the pages, then the entries
    // that fill them, and showing comes last.
    struct Case {
        const char *name;
        projectElement *element;
        std::vector<std::string> calls;
    };
    const std::string attributes = "E-RW-";
    const std::vector<Case> cases{
        {"module", module,
         {"title Properties of prog.lku", "pages 3", "Filename=" + dir + "/prog.lku", "Attributes=NE- ",
          "LastModifiedDate=The file does not exist              ", "Type=Module", "Options=No specific options set",
          "shown"}},
        {"source", source,
         {"title Properties of main.c", "pages 3", "Filename=" + dir + "/main.c", "Attributes=" + attributes,
          "LastModifiedDate=" + date, "Type=Source", "Options=No specific options set", "shown"}},
        {"dependency", dependency,
         {"title Properties of main.h", "pages 2", "Filename=" + dir + "/main.h", "Attributes=" + attributes,
          "LastModifiedDate=" + PropertyDateText(kit::Path(dir + "/main.h").ModifiedTime()), "Type=Dependency",
          "shown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new target: one already shown would get no "shown" call at the end.
        recordingTarget target;
        c.element->SetPropertiesTitle(target);
        // The module's dependencies (if the toolset finds any) come last; the entries before are fixed.
        std::vector<std::string> calls = target.calls;
        std::erase_if(calls, [](const std::string &s) { return s.starts_with("Dependencies="); });
        EXPECT_EQ(calls, c.calls);
    }
    // The root: its build directory and options folder, and the referenced project by its path.
    recordingTarget root;
    // FillProperties alone neither sets a title nor shows the target, so the first call here is
    // the one that makes the pages.
    p->Root()->FillProperties(root);
    ASSERT_GE(root.calls.size(), 4u);
    EXPECT_EQ(root.calls[0], "pages 1");
    EXPECT_EQ(root.calls[1], "Filename=" + dir + "/main.mak");
    EXPECT_NE(std::find(root.calls.begin(), root.calls.end(), "Dependencies=" + dir + "/sub/lib.mak"),
              root.calls.end());
    // Only the start of the build directory is checked: it has to be an absolute path.
    EXPECT_NE(std::find_if(root.calls.begin(), root.calls.end(),
                           [](const std::string &s) { return s.starts_with("BuildDirectory=/"); }),
              root.calls.end());
    // A shown target is not shown again.
    recordingTarget shown;
    // Marks the target as open beforehand, like a dialog that is following the selection.
    shown.shown = true;
    reference->SetPropertiesTitle(shown);
    // The referenced project is titled with its path relative to the main project's directory, not
    // with the bare file name as in the cases above.
    EXPECT_EQ(shown.calls.front(), "title Properties of sub/lib.mak");
    EXPECT_EQ(std::count(shown.calls.begin(), shown.calls.end(), "shown"), 0);
    EXPECT_EQ(shown.calls[1], "pages 1");
}

TEST_F(Properties, TheDialogFollowsTheSelectionWhileOpen) {
    Start();
    MakeTree();
    Click(dependency);
    ASSERT_TRUE(Command("Properties"));
    // The same window object is used through closing and reopening, so this pointer serves for the
    // whole test.
    propertyWindow *w = Dialogs().PropertyWindow();
    ASSERT_TRUE(w && w->IsOpen());
    EXPECT_EQ(w->Tag(), kit::Name("Properties dialog"));
    EXPECT_EQ(w->Title(), "Properties of main.h");
    // Page set 2 is a single page, while set 3, used for the source below, has a page for the file
    // and one for its dependencies.
    EXPECT_EQ(w->GetNotebook()->PageTitles(), (std::vector<std::string>{"Dependency"}));
    EXPECT_EQ(w->FindPageItem(kit::Name("Type"))->Title(), "Dependency");
    // The label keeps the full path as a value, which is checked here instead of the text it
    // displays.
    EXPECT_EQ(pathLabel::CastDown(w->FindPageItem(kit::Name("Filename")))->GetPath()->ToString(), dir + "/main.h");
    // Another element selected: the pages are made anew.
    Click(source);
    EXPECT_EQ(w->Title(), "Properties of main.c");
    EXPECT_EQ(w->GetNotebook()->PageTitles(), (std::vector<std::string>{"File", "Dependencies"}));
    EXPECT_EQ(w->FindPageItem(kit::Name("Type"))->Title(), "Source");
    // Closed: other selections do not reopen it; the command does.
    w->Close();
    // Closing removes the pages as well, so the next click would show up in this count if it still
    // filled the window.
    EXPECT_EQ(w->GetNotebook()->PageCount(), 0);
    Click(module);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(w->GetNotebook()->PageCount(), 0);
    // The command takes the element selected now, so the click made while the window was closed
    // decides what it shows.
    ASSERT_TRUE(Command("Properties"));
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(w->Title(), "Properties of prog.lku");
    w->Close();
}

// A double click on a row of a list of properties opens that file with the general editor, here the
// editor server's stand-in, found first on PATH, which logs what it is sent.
TEST_F(Properties, ADoubleClickOnADependencyRowOpensItInTheEditor) {
    // The link gives the program the name that is looked up on PATH, and its directory goes in
    // front so that it wins over an installed one.
    ASSERT_EQ(::symlink(PWBSRV, (dir + "/pwbsrv").c_str()), 0);
    // The old value is copied because setenv may invalidate the pointer from getenv. PATH is put
    // back from this copy at the end.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    ::setenv("PWBSRV_LOG", (dir + "/log").c_str(), 1);
    ::unsetenv("PWBSRV_CONTROL");
    Start();
    Settings().editorGeneral = "edit-general %f";
    project *p = MakeTree();
    // The root lists the referenced project as its only dependency, which gives the single row
    // checked below.
    Click(p->Root());
    ASSERT_TRUE(Command("Properties"));
    propertyWindow *w = Dialogs().PropertyWindow();
    auto *list = editListView::CastDown(w->FindPageItem(kit::Name("Dependencies")));
    ASSERT_TRUE(list && list->GetList());
    ASSERT_EQ(list->GetList()->RowCount(), 1);
    // The list is on the second page, which has to be in front before a click can reach its row.
    w->GetNotebook()->SelectPage(1);
    Settle();
    kitui::Rect cell = list->CellRect({0, 0});
    driver->DoubleClickAt(*list, {cell.x + cell.width / 2, cell.y + cell.height / 2});
    Settle();
    std::string logged;
    // Another process writes the log, so it is read again every 20 ms, for about 4 seconds at
    // most, until the path turns up.
    for (int i = 0; i < 200 && logged.find("/sub/lib.mak") == std::string::npos; ++i) {
        ::usleep(20000);
        logged = Read(dir + "/log");
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    // The log holds the file, a tab and the editor command with its "%f" still in place, so the
    // command is passed on unexpanded.
    EXPECT_NE(logged.find(dir + "/sub/lib.mak\tedit-general %f"), std::string::npos) << logged;
    w->Close();
}

// A tag on two pages is filled on the first; list properties come as rows in call order.
TEST_F(Properties, AddPropertyFillsTheFirstItemOfTheTag) {
    Start();
    kit::ResDict resources = app->Resources();
    // Adds the fourth object of the element page, the "Type" item, to the dependencies page as
    // well. Page set 3 then has that tag on both of its pages.
    resources.GetDict("ProjectDependenciesPropertyPage")
        .GetDict("ItemList")
        .GetDicts("Objects")
        .push_back(resources.GetDict("ProjectElementPropertyPage").GetDict("ItemList").GetDicts("Objects")[3]);
    propertyWindow w(resources, nullptr);
    w.CreatePages(3);
    ASSERT_EQ(w.GetNotebook()->PageCount(), 2);
    kitui::Item *second = w.GetNotebook()->PageAt(1)->FindItem("Type");
    ASSERT_NE(second, nullptr);
    w.AddProperty(kit::Name("Type"), "Module");
    EXPECT_EQ(w.GetNotebook()->PageAt(0)->FindItem("Type")->Title(), "Module");
    // The second item stays empty: the search stops at the first page that has the tag.
    EXPECT_EQ(second->Title(), "");
    // The names are out of alphabetical order on purpose, so a list that sorted its rows would
    // have "a.h" in row 0 and fail.
    for (const char *d : {"b.h", "a.h", "c.h"})
        w.AddProperty(kit::Name("Dependencies"), d);
    // Repeated calls with the same tag add rows to a list, where a plain item such as "Type" holds
    // one text.
    kitui::List *rows = editListView::CastDown(w.FindPageItem(kit::Name("Dependencies")))->GetList();
    ASSERT_EQ(rows->RowCount(), 3);
    EXPECT_EQ(*kitui::CellText(rows->GetCellValue(0, 0)), "b.h");
    EXPECT_EQ(*kitui::CellText(rows->GetCellValue(2, 0)), "c.h");
    w.ClearPages();
    EXPECT_EQ(w.GetNotebook()->PageCount(), 0);
}

} // namespace
} // namespace pwb
