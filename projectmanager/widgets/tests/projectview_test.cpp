// The project view on projects of the model: the element images, the referenced projects' trees,
// drops inside the project's rules, the selection, collapsing every tree and the held view.
#include "fixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/widgets/projectview.h"

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace pwb {
namespace {

using kit::Name;
using Message = RecordingShell::Message;

// Stands in for the application's shell: model code that asks for the main project view gets the
// widget under test. The pointer is borrowed from the fixture and stays null until SetUp fills it
// in.
class ViewShell : public RecordingShell {
  public:
    projectViewInterface *MainProjectView() override { return view; }
    projectView *view = nullptr;
};

class ProjectViews : public WidgetTest<projectView> {
  protected:
    std::string ResourceText() override { return kit::ReadWholeFile(kit::Path(WIDGETS_RESOURCES)); }
    void SetUp() override {
        WidgetTest::SetUp();
        shell = std::make_unique<ViewShell>();
        shell->view = view;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pm_widgets.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = kit::Path(pattern);
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        // The resources are changed in memory first. The file written below and the toolset built
        // from them then hold the same lists.
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        // A library list whose ".lku" the link action's executables have too.
        kit::ResDict &qp44 = resources.GetDict("qp44");
        kit::ResDict library;
        library.Set(Name("name"), kit::ResValue(Name("CREATE_LIBRARY_FILENAME_EXTENSIONS")));
        library.Set(Name("description"), kit::ResValue("Libraries"));
        // The list takes two entries under one name: this one declares it in the structure, and
        // the next statement gives its extensions.
        qp44.GetDict("structure").GetDicts("dependencies filename extensions").push_back(library);
        qp44.GetDict("dependencies filename extensions")
            .Set(Name("CREATE_LIBRARY_FILENAME_EXTENSIONS"), kit::ResValue(std::vector<std::string>{".lku", ".a"}));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell->activeToolset = ts.get();
        // Only these two sources exist on disk. prog.lku and tool.lku are never written, which the
        // image test relies on.
        for (const char *file : {"main.c", "util.c"})
            std::ofstream(dir.Join(file).ToString()) << "int x;\n";
        ASSERT_EQ(NewProject(nullptr, dir.Join("main.mak"), std::nullopt), 1);
        p = shell->CurrentProject();
        // The starting tree is prog.lku with main.c and util.c, then tool.lku with util.c alone.
        // Having util.c under both modules sets up the refused drop, while main.c is free to move
        // to tool.lku.
        prog = p->Root()->AddChild(dir.Join("prog.lku"), 0, 1, nullptr);
        mainC = prog->AddChild(dir.Join("main.c"), 0, 1, nullptr);
        utilC = prog->AddChild(dir.Join("util.c"), 0, 1, nullptr);
        tool = p->Root()->AddChild(dir.Join("tool.lku"), 0, 1, nullptr);
        toolUtil = tool->AddChild(dir.Join("util.c"), 0, 1, nullptr);
        ASSERT_TRUE(prog && mainC && utilC && tool && toolUtil);
        // Whatever the setup reported is dropped, so a test compares only the messages it causes
        // itself.
        shell->messages.clear();
    }
    // The project is let go through the shell rather than through p, because a test may have
    // opened another one since. That happens before the toolset is destroyed, as projects are
    // handed a plain pointer to it.
    void TearDown() override {
        shell->SetCurrentProject(nullptr);
        shell->currentProject = nullptr;
        shell->activeToolset = nullptr;
        ts.reset();
        shell.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
        WidgetTest::TearDown();
    }
    // A referenced project in a folder of its own, added to the main project's root.
    project *AddReference(const char *folder) {
        ::mkdir(dir.Join(folder).ToString().c_str(), 0700);
        // The new project gets its toolset, makefile and one child before it is attached, so its
        // tree already has part.lku when p's root takes the reference.
        auto *sub = new project(view, p);
        sub->SetToolset(ts.get());
        kit::Path makefile = dir.Join(folder).Join(std::string(folder) + ".mak");
        sub->InitNewProject(makefile, 0);
        sub->Root()->AddChild(dir.Join(folder).Join("part.lku"), 0, 1, nullptr);
        // ASSERT_NE works only in functions returning void, so a failed add is recorded here and
        // the caller still gets the project.
        EXPECT_NE(p->Root()->AddChild(makefile, 0, 1, sub), nullptr);
        return sub;
    }
    // Gives one string per shown row, from top to bottom, with "+" after an expanded one: an open
    // prog.lku reads "prog.lku+". A row whose item is no project element reads "?".
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int r = 0; r < view->TreeList()->RowCount(); ++r) {
            projectElement *e = projectElement::CastDown(view->TreeList()->GetItem(r));
            out.push_back((e ? e->GetName() : "?") + (view->TreeList()->GetRowState(r) ? "+" : ""));
        }
        return out;
    }
    int RowOf(projectElement *e) { return view->FindItemRow(e); }
    void Drag(projectElement *what, projectElement *onto) {
        // Moving the clock on keeps this press apart in time from an earlier one, so that two
        // drags in a row are not taken for a double click.
        backend->Advance(1000);
        kitui::Point from = LabelPoint(RowOf(what));
        driver->Press(*view, from);
        // A short move of 6 pixels down (y grows upwards here) comes first, so the drag begins
        // near its source before the pointer jumps to the target.
        driver->MoveTo(*view, {from.x, from.y - 6});
        driver->MoveTo(*view, LabelPoint(RowOf(onto)));
        driver->Release(*view, LabelPoint(RowOf(onto)));
    }
    // The main tree with both modules open.
    void Open() {
        // The order matters: the modules have no rows until the root is expanded. The cast gives
        // the braced list a single element type.
        for (projectElement *e : {static_cast<projectElement *>(p->Root()), prog, tool})
            view->Expand(e);
    }
    // A missing image becomes "none", so EXPECT_STREQ has text to compare and to print.
    const char *ImageName(projectElement *e) {
        const kitui::Image *image = view->GetItemImage(e);
        return image ? image->Name().c_str() : "none";
    }

    std::unique_ptr<ViewShell> shell;
    kit::Path dir;
    std::unique_ptr<toolset> ts;
    project *p = nullptr;
    // These point into p's tree and are not owned here. Once the project is closed they must not
    // be used; a test that reopens it looks its elements up again by path.
    projectElement *prog = nullptr, *mainC = nullptr, *utilC = nullptr, *tool = nullptr, *toolUtil = nullptr;
};

TEST_F(ProjectViews, EachElementTakesTheImageOfItsKindExtensionAndFile) {
    projectElement *header = prog->AddChild(dir.Join("missing.h"), 0, 1, nullptr);
    // The element is added before its file is written, yet the image of an existing file is
    // expected. The state at the time of AddChild must therefore not be what decides.
    projectElement *notes = prog->AddChild(dir.Join("notes.txt"), 0, 1, nullptr);
    std::ofstream(dir.Join("notes.txt").ToString()) << "notes\n";
    projectElement *gone = prog->AddChild(dir.Join("gone.txt"), 0, 1, nullptr);
    // A module of the library action's own extension list (".lib" in the shipped configuration).
    projectElement *library = p->Root()->AddChild(dir.Join("util.lib"), 0, 1, nullptr);
    auto *container = new projectContainer(dir.Join("Dependencies"));
    mainC->InsertChild(container, 0);
    project *sub = AddReference("lib");
    projectElement *reference = nullptr;
    // AddReference returns the referenced project, not the element standing for it in the main
    // tree, so that element is found by its type.
    for (projectElement *c = p->Root()->FirstChild(); c; c = c->Next())
        if (c->GetObjectType() == kReferenceObject)
            reference = c;
    struct Case {
        const char *what;
        projectElement *element;
        const char *image;
    };
    // An image name starting with "ne" is expected where the file is not on disk. prog.lku matches
    // both the library and the executable extensions, and the library image wins.
    const Case cases[] = {
        {"the root", p->Root(), "projectImage"},
        {"a reference", reference, "projectReferenceImage"},
        {"a missing file of the library and the executable lists", prog, "neLibraryImage"},
        {"a source", mainC, "sourceImage"},
        {"a missing module of the library action's list", library, "neLibraryImage"},
        {"a missing header", header, "neHeaderImage"},
        {"an extension in no list", notes, "dependencyImage"},
        {"a missing file in no list", gone, "neDependencyImage"},
        {"the dependencies node", container, "Collapsed Branch"},
        {"the referenced project's root", sub->Root(), "projectImage"},
    };
    for (const Case &c : cases) {
        // Stops before a null element reaches the view, as when the loop above finds no reference.
        ASSERT_NE(c.element, nullptr) << c.what;
        EXPECT_STREQ(ImageName(c.element), c.image) << c.what;
    }
    EXPECT_EQ(view->GetItemImage(nullptr), nullptr);
}

TEST_F(ProjectViews, AReferencedProjectsTreeComesAfterTheTreesAlreadyShown) {
    Open();
    project *lib = AddReference("lib");
    project *gfx = AddReference("gfx");
    // The references end the main tree; the referenced trees follow it, the first one first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "main.c", "util.c", "Dependencies", "tool.lku+", "util.c",
                                                 "Dependencies", "lib/lib.mak", "gfx/gfx.mak", "lib.mak", "gfx.mak"}));
    view->Expand(lib->Root());
    view->Expand(gfx->Root());
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "main.c", "util.c", "Dependencies", "tool.lku+", "util.c",
                                                 "Dependencies", "lib/lib.mak", "gfx/gfx.mak", "lib.mak+", "part.lku", "gfx.mak+",
                                                 "part.lku"}));
    // Collapsing every tree leaves the roots, and the selected cell by its name.
    view->GetList()->SelectCell({RowOf(gfx->Root()), 0});
    // The root of gfx moves from row 12 to row 2, so keeping the cell's old coordinates would lose
    // the selection.
    view->ShowFirstLevel();
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak", "lib.mak", "gfx.mak"}));
    EXPECT_EQ(view->GetSelectedElement(), gfx->Root());
}

TEST_F(ProjectViews, ASourceDroppedWhereItsFileAlreadyIsIsRefusedWithABeepAndMessage44) {
    Open();
    Drag(utilC, tool);
    // The whole list is compared, so a second message would fail the test as well.
    EXPECT_EQ(shell->messages, (std::vector<Message>{{3, 44, {utilC->GetName()}}}));
    EXPECT_EQ(backend->Beeps(), 1);
    EXPECT_EQ(utilC->Parent(), prog);
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "main.c", "util.c", "Dependencies", "tool.lku+", "util.c", "Dependencies"}));
    EXPECT_EQ(backend->CurrentCursor(), wsys::Cursor::kArrow);
    // Onto its own parent: taken, as the first child.
    Drag(utilC, prog);
    // Still the one message from the refused drop.
    EXPECT_EQ(shell->messages.size(), 1u);
    EXPECT_EQ(prog->FirstChild(), utilC);
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "util.c", "main.c", "Dependencies", "tool.lku+", "util.c", "Dependencies"}));
}

TEST_F(ProjectViews, AnAcceptedDropMovesTheSourceMarksTheProjectAndIsSavedUnderItsNewModule) {
    Open();
    // Building the tree in SetUp changes the project too. Clearing the mark first lets the later
    // check see the drop alone.
    p->ClearModified(1);
    kit::Name oldTag = mainC->GetOptionTag();
    Drag(mainC, tool);
    EXPECT_TRUE(shell->messages.empty());
    EXPECT_EQ(mainC->Parent(), tool);
    EXPECT_NE(mainC->GetOptionTag(), oldTag);
    EXPECT_NE(p->IsModified(0), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "util.c", "Dependencies", "tool.lku+", "main.c", "util.c", "Dependencies"}));
    ASSERT_EQ(p->Save(nullptr), 1);
    // Opened again, the file sits under tool.lku.
    shell->SetCurrentProject(nullptr);
    // With no current project left, the checks below read what Save wrote and not the elements
    // still in memory.
    shell->currentProject = nullptr;
    ASSERT_EQ(OpenProject(nullptr, dir.Join("main.mak")), 1);
    project *again = shell->CurrentProject();
    ASSERT_NE(again, nullptr);
    projectElement *toolAgain = again->Root()->FindChild(dir.Join("tool.lku"));
    ASSERT_NE(toolAgain, nullptr);
    EXPECT_NE(toolAgain->FindChild(dir.Join("main.c")), nullptr);
    EXPECT_EQ(again->Root()->FindChild(dir.Join("prog.lku"))->FindChild(dir.Join("main.c")), nullptr);
}

TEST_F(ProjectViews, MovingAnExpandedModulesRowsMovesItsWholeBlock) {
    Open();
    view->GetList()->UnselectAll();
    EXPECT_EQ(view->GetSelectedProject(), nullptr);
    view->GetList()->SelectCell({RowOf(tool), 0});
    EXPECT_EQ(view->GetSelectedProject(), p);
    p->ClearModified(1);
    // Up means past the previous sibling, not by one row: tool.lku's three rows jump over
    // prog.lku's four, from row 5 to row 1.
    ASSERT_EQ(p->MoveSelectedUp(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "tool.lku+", "util.c", "Dependencies", "prog.lku+", "main.c", "util.c", "Dependencies"}));
    EXPECT_NE(p->IsModified(0), 0);
    EXPECT_EQ(view->GetSelectedElement(), tool);
}

TEST_F(ProjectViews, RowsInsertedWhileTheModelHoldsTheViewArriveAsOneRefresh) {
    Open();
    int width = view->ColumnWidth(0);
    // Sixty characters make the new row wider than the column, so the refresh shows in the
    // column's width.
    std::string longName(60, 'n');
    p->HoldView();
    projectElement *added = prog->AddChild(dir.Join(longName + ".c"), 0, 1, nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(view->ColumnWidth(0), width); // no refresh yet
    p->ReleaseView();
    EXPECT_GT(view->ColumnWidth(0), width);
    // The width is the label's text, its indent and a fixed 26, the same as the 8 + 18 in the tree
    // tests.
    EXPECT_EQ(view->ColumnWidth(0), view->DetermineFont().StringWidth(added->GetLabel()) + view->GetIndent(added) + 26);
}

TEST_F(ProjectViews, APressSelectsTheRowUnderThePointerAndEnsureSelectionTakesRowZero) {
    view->GetList()->UnselectAll();
    view->EnsureSelection();
    EXPECT_EQ(view->GetSelectedElement(), p->Root());
    Open();
    driver->ClickAt(*view, LabelPoint(RowOf(mainC)));
    EXPECT_EQ(view->GetSelectedElement(), mainC);
    // An existing selection stays: row 0 is taken only when nothing is selected.
    view->EnsureSelection();
    EXPECT_EQ(view->GetSelectedElement(), mainC);
}

TEST_F(ProjectViews, RemovingTheSelectedElementSelectsTheNextRowElseThePreviousOne) {
    Open();
    // The fixture keeps no pointer to this node. With the tree open it is the row after prog.lku's
    // util.c, row 4.
    projectElement *progDependencies = projectElement::CastDown(view->TreeList()->GetItem(RowOf(utilC) + 1));
    ASSERT_NE(progDependencies, nullptr);
    const struct {
        projectElement *removed, *selected;
    } cases[] = {
        {mainC, utilC},            // the row after it
        {tool, progDependencies},  // the last block: the row before it
    };
    // The cases share one tree and depend on their order. With main.c gone, tool.lku's block
    // starts at row 4 and ends the list, so the selection falls back to row 3.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.removed->GetName());
        driver->ClickAt(*view, LabelPoint(RowOf(c.removed)));
        ASSERT_EQ(view->GetSelectedElement(), c.removed);
        ASSERT_EQ(p->RemoveSelected(), 1);
        EXPECT_EQ(view->GetSelectedElement(), c.selected);
        // The keyboard focus has to follow the selection to its new row.
        EXPECT_EQ(view->FocusCell().row, RowOf(c.selected));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"main.mak+", "prog.lku+", "util.c", "Dependencies"}));
    // An element removed while another is selected leaves the selection alone.
    driver->ClickAt(*view, LabelPoint(RowOf(prog)));
    // Removed through the element itself and not through RemoveSelected, so the selected prog.lku
    // is not involved.
    utilC->Remove();
    EXPECT_EQ(view->GetSelectedElement(), prog);
}

} // namespace
} // namespace pwb
