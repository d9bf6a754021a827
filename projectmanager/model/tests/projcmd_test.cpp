/*
 * Runs the project commands the way a user reaches them: a test sets the selection in the
 * recording view, calls the command, then checks the element tree, the modified flag and the
 * messages kept by the recording shell. Questions are answered from shell.answers, and file
 * choosers are played by calling the callback that the command left in shell.chooser. The fixture
 * builds a fresh project with one module and three sources for each test. Tests of project
 * references hang a second project below the root.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/projelem.h"
#include "recordingview.h"

#include <sys/stat.h>

using namespace pwb;
using kit::Name;
using pwbtest::RecordingView;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

// Claims to be on screen, which is what makes the project refuse to remove or rename elements
// while it is registered with the toolset. The other methods do nothing.
class ShownWindow : public toolOptionWindow {
  public:
    bool IsShown() const override { return true; }
    Name ElementTag() const override { return Name(); }
    void RenameElement(Name, Name, const std::string &, Name) override {}
    void Close() override {}
};

class Commands : public ToolsetTest {
  protected:
    // The base class goes first, since the directory and the toolset used below come from it. The
    // project gets its toolset before InitNewProject, and the shell learns of both before the
    // module and its sources are added.
    void SetUp() override {
        ToolsetTest::SetUp();
        stub = std::make_unique<pwbtest::StubHandle>("pmstub_full");
        Make();
        work = dir.Join("w");
        ::mkdir(work.ToString().c_str(), 0700);
        p = std::make_unique<project>(&view);
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("app.mak"), 0);
        shell.currentProject = p.get();
        shell.activeToolset = ts.get();
        module = p->Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        // Added out of alphabetical order, so that sorting has something to change; tests that do
        // not sort rely on the order c, a, b.
        for (const char *s : {"c.c", "a.c", "b.c"})
            module->AddChild(work.Join(s), 0, 0, nullptr);
    }
    // The shell's plain pointer is cleared before the project is destroyed, and the project goes
    // before the base class is torn down, because it points to the toolset.
    void TearDown() override {
        shell.currentProject = nullptr;
        p.reset();
        stub.reset();
        ToolsetTest::TearDown();
    }
    // Lists direct children only, in sibling order. The "Dependencies" container counts as a child
    // and comes after the sources.
    std::vector<std::string> Children(projectElement *e) {
        std::vector<std::string> names;
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            names.push_back(c->GetName());
        return names;
    }
    std::unique_ptr<pwbtest::StubHandle> stub;
    RecordingView view;
    kit::Path work;
    std::unique_ptr<project> p;
    // Points into the tree owned by p, so it must not be used once p is reset.
    projectElement *module = nullptr;
};

TEST_F(Commands, NothingSelected) {
    std::vector<std::function<void()>> commands = {
        [&] { p->AddToSelected(); },       [&] { p->RemoveSelected(); },   [&] { p->RenameSelected(); },
        [&] { p->MoveSelectedUp(); },      [&] { p->MoveSelectedDown(); }, [&] { p->SortSelected(0); },
        [&] { p->UpdateDependencies(0); },
    };
    for (auto &c : commands) {
        // Cleared in each round, so that the comparison proves exactly one message per command and
        // no leftovers.
        shell.messages.clear();
        c();
        EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 11, {}}}));
    }
    // With nothing selected, this falls back to the root.
    p->EnsureSelection();
    EXPECT_EQ(p->GetSelectedElement(), p->Root());
}

TEST_F(Commands, RemoveAndRename) {
    // The second child, "a.c".
    projectElement *a = module->FirstChild()->Next();
    view.selected = a;
    ShownWindow window;
    ts->SetToolOptionWindow(&window, N("C_COMPILER"));
    EXPECT_EQ(p->RemoveSelected(), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 90, {}}));
    view.selected = module;
    p->RenameSelected();
    EXPECT_EQ(shell.messages.back(), (Message{3, 91, {}}));
    // The window is a local variable and the toolset outlives it, so it has to be unregistered
    // before the test ends. It also lifts the refusal for the steps below.
    ts->SetToolOptionWindow(nullptr, N("C_COMPILER"));

    view.selected = a;
    // Answers the confirmation with no: the element stays, and the four children are the three
    // sources and the container.
    shell.answers = {0};
    EXPECT_EQ(p->RemoveSelected(), 0);
    EXPECT_EQ(shell.messages.back(), (Message{4, 42, {"a.c"}}));
    EXPECT_EQ(Children(module).size(), 4u);
    p->ClearModified(0);
    // An old time and a cleared flag are set beforehand, so that the newer time and the flag seen
    // afterwards can only come from the removal.
    module->SetTimestamp(kit::Date{1, 0}, Name());
    shell.answers = {1};
    EXPECT_EQ(p->RemoveSelected(), 1);
    EXPECT_EQ(Children(module), (std::vector<std::string>{"c.c", "b.c", "Dependencies"}));
    EXPECT_GT(module->Timestamp(), (kit::Date{1, 0}));
    EXPECT_EQ(p->ModifiedFlag(), 1);
    // The full tag joins project, module and source with "@"; the removed element can no longer be
    // found by it.
    EXPECT_EQ(p->FindElement(N("app.mak@app.lku@a.c")), nullptr);

    view.selected = module->FirstChild();
    shell.messages.clear();
    p->RenameSelected();
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 21, {}}})); // sources are not renamed
    view.selected = p->Root();
    // The root cannot be removed.
    EXPECT_EQ(p->RemoveSelected(), 0);
}

TEST_F(Commands, SortMoveAndPathMode) {
    view.selected = module;
    p->SortSelected(0);
    EXPECT_EQ(Children(module), (std::vector<std::string>{"a.c", "b.c", "c.c", "Dependencies"}));
    // Sorting refreshes the view once, not once per moved row.
    EXPECT_EQ(view.observer.refreshes, 1);
    EXPECT_EQ(view.observer.flags & 2, 0);
    view.selected = module->FirstChild();
    // The selection is still "a.c", so moving it down puts "b.c" first, and moving it up restores
    // the sorted order.
    EXPECT_EQ(p->MoveSelectedDown(), 1);
    EXPECT_EQ(Children(module).front(), "b.c");
    EXPECT_EQ(p->MoveSelectedUp(), 1);

    // A referenced project relabels with the rest.
    auto *sub = new project(&view, p.get());
    sub->SetToolset(ts.get());
    ::mkdir(work.Join("sub").ToString().c_str(), 0700);
    sub->InitNewProject(work.Join("sub/lib.mak"), 0);
    // The reference takes the project along: the test never deletes sub, and removing the
    // reference below closes it.
    projectElement *ref = p->Root()->AddChild(work.Join("sub/lib.mak"), 0, 0, sub);
    ASSERT_NE(ref, nullptr);
    projectElement *subModule = sub->Root()->AddChild(work.Join("sub/x.lku"), 0, 0, nullptr);
    EXPECT_EQ(p->GetProjectTagList(), (std::vector<Name>{N("app.mak"), N("lib.mak")}));
    EXPECT_EQ(p->FindProject(N("lib.mak")), sub);
    int refreshes = view.observer.refreshes;
    p->SetPathMode(1);
    EXPECT_EQ(view.observer.refreshes, refreshes); // already the mode
    // Mode 0 labels rows with full paths, in the referenced project as well; mode 1 goes back to
    // the short names.
    p->SetPathMode(0);
    EXPECT_EQ(subModule->GetName(), work.Join("sub/x.lku").ToString());
    EXPECT_EQ(module->GetName(), work.Join("app.lku").ToString());
    p->SetPathMode(1);
    EXPECT_EQ(module->GetName(), "app.lku");
    // Counts the module of the referenced project together with the main project's own.
    EXPECT_EQ(p->GetModuleList(0).size(), 2u);

    // Removing the reference closes its project and posts 13.
    shell.TakeEvents();
    // Only the last event is compared, as the removal may post others before it.
    p->RemoveItem(ref);
    std::vector<int> codes = shell.TakeEventCodes();
    EXPECT_EQ(codes.back(), 13);
    EXPECT_EQ(p->GetProjectTagList(), std::vector<Name>{N("app.mak")});
}

TEST_F(Commands, UpdateDependencies) {
    projectElement *a = module->FirstChild()->Next();
    a->Container()->Remove(); // containers refuse to be removed
    ASSERT_NE(a->Container(), nullptr);
    // Goes through the project, which does take a container out, unlike the element's own Remove.
    p->RemoveItem(a->Container());
    EXPECT_EQ(a->Container(), nullptr);
    view.selected = a;
    // Cleared so that the flag checked below comes from the update and not from the removal before
    // it.
    p->ClearModified(0);
    p->UpdateDependencies(0);
    EXPECT_NE(a->Container(), nullptr);
    EXPECT_EQ(p->ModifiedFlag(), 1);

    p->RemoveItem(a->Container());
    p->RemoveItem(module->Container());
    // From the root the update reaches the whole tree, so the containers of the source and of the
    // module both come back.
    view.selected = p->Root();
    view.expanded.insert(p->Root());
    p->UpdateDependencies(0);
    EXPECT_NE(a->Container(), nullptr);
    EXPECT_NE(module->Container(), nullptr);
    // Rows are expanded where the parent's row shows: the module under the expanded root.
    EXPECT_TRUE(view.expanded.count(module));
    EXPECT_FALSE(view.expanded.count(a));
}

TEST_F(Commands, AddThroughTheChooser) {
    view.selected = module;
    // The command only fills in the chooser; the tree changes when the callback runs, which
    // returns 1 for an accepted file and 0 for a refused one.
    p->AddToSelected();
    EXPECT_EQ(shell.chooser.title, "Add source");
    EXPECT_EQ(shell.chooser.filter, "source");
    EXPECT_EQ(shell.chooser.start, work) << "the project's folder";
    EXPECT_EQ(shell.chooser.name, "");
    EXPECT_EQ(shell.chooser.callback(work.Join("d.c")), 1);
    // Index 3 follows the three sources from the fixture, so the new one stands before the
    // container.
    EXPECT_EQ(Children(module)[3], "d.c");
    shell.messages.clear();
    // The same file a second time is refused, and the message names it without its extension.
    EXPECT_EQ(shell.chooser.callback(work.Join("d.c")), 0);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 44, {"d"}}}));
    EXPECT_EQ(shell.chooser.callback(work.Join("x.txt")), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 35, {"x"}}));

    view.selected = p->Root();
    p->AddToSelected();
    EXPECT_EQ(shell.chooser.title, "Add module or project reference");
    EXPECT_EQ(shell.chooser.start, work);
    EXPECT_EQ(shell.chooser.name, "");
    EXPECT_EQ(shell.chooser.callback(work.Join("all")), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 13, {work.Join("all").ToString()}}));
    // A source under the project itself: refused, saying where sources belong; another file by its
    // extension.
    EXPECT_EQ(shell.chooser.callback(work.Join("e.c")), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 129, {work.Join("e.c").ToString()}}));
    EXPECT_EQ(shell.chooser.callback(work.Join("notes.txt")), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 35, {work.Join("notes.txt").ToString()}}));
    EXPECT_EQ(shell.chooser.callback(work.Join("two.lku")), 1);

    // Rename a module through its chooser.
    view.selected = module;
    p->RenameSelected();
    EXPECT_EQ(shell.chooser.title, "Rename module");
    EXPECT_EQ(shell.chooser.start, work) << "on the module's own file";
    EXPECT_EQ(shell.chooser.name, "app.lku");
    // A module cannot take the name of a source file; the chooser's callback refuses it and the
    // module keeps its name until the next call.
    EXPECT_EQ(shell.chooser.callback(work.Join("new.c")), 0);
    EXPECT_EQ(shell.chooser.callback(work.Join("renamed.lku")), 1);
    EXPECT_EQ(module->GetTag(), N("renamed.lku"));

    // Filters follow the selected project's lists; extensions are case-sensitive.
    EXPECT_EQ(SourceFileFilter(kit::Path("x.c")), 1);
    EXPECT_EQ(SourceFileFilter(kit::Path("x.C")), 0);
    EXPECT_EQ(ModuleFileFilter(kit::Path("x.lku")), 1);
    EXPECT_EQ(ModuleFileFilter(kit::Path("x.mak")), 1);
    EXPECT_EQ(ModuleFileFilter(kit::Path("x.c")), 0);
    EXPECT_EQ(ProjectFileFilter(kit::Path("x.mak")), 1);
    // Project files are still accepted with nothing selected.
    view.selected = nullptr;
    EXPECT_EQ(ProjectFileFilter(kit::Path("x.mak")), 1);
}

} // namespace

namespace {

TEST_F(Commands, ExtensionsOfTheTree) {
    std::vector<std::string> list;
    EXPECT_EQ(p->AddProjectFileExtensions(list), 1);
    EXPECT_EQ(list, std::vector<std::string>{".mak"});
    // The extension is already in the list, so nothing is added and 0 is returned.
    EXPECT_EQ(p->AddProjectFileExtensions(list), 0);
    list.clear();
    EXPECT_EQ(p->CollectActionExtensions(N("C_COMPILE_FILENAME_EXTENSIONS"), list), 1);
    // Three sources with the same extension give one entry.
    EXPECT_EQ(list, std::vector<std::string>{".c"});
    std::string offending;
    using Settings = std::vector<std::pair<std::vector<std::string>, Name>>;
    // Pairs each proposed extension list with the setting it is meant for. The result is 0 when
    // the files in the tree still fit, otherwise 4 with the first misfit in offending: ".c" once
    // only ".cc" is allowed for sources.
    Settings fine = {{{".c"}, N("C_COMPILE_FILENAME_EXTENSIONS")}, {{".lku"}, N("LINK_FILENAME_EXTENSIONS")}};
    EXPECT_EQ(p->FindDisallowedExtension(fine, &offending), 0);
    Settings noC = {{{".cc"}, N("C_COMPILE_FILENAME_EXTENSIONS")}, {{".lku"}, N("LINK_FILENAME_EXTENSIONS")}};
    EXPECT_EQ(p->FindDisallowedExtension(noC, &offending), 4);
    EXPECT_EQ(offending, ".c");
    Settings noModule = {{{".c"}, N("C_COMPILE_FILENAME_EXTENSIONS")},
                         {{".abs"}, N("LINK_FILENAME_EXTENSIONS")}};
    EXPECT_EQ(p->FindDisallowedExtension(noModule, &offending), 4);
    EXPECT_EQ(offending, ".lku");
}

} // namespace

namespace {

TEST_F(Commands, ReferencedProjects) {
    auto *sub = new project(&view, p.get());
    sub->SetToolset(ts.get());
    ::mkdir(work.Join("sub").ToString().c_str(), 0700);
    sub->InitNewProject(work.Join("sub/lib.mak"), 0);
    projectElement *ref = p->Root()->AddChild(work.Join("sub/lib.mak"), 0, 0, sub);
    ASSERT_NE(ref, nullptr);
    projectElement *subModule = sub->Root()->AddChild(work.Join("sub/x.lku"), 0, 1, nullptr);
    // Mode 0 collects the referenced project's steps too, in that project's directory.
    BuildSteps steps;
    // Starts at the main root; the loop below then looks for the module that belongs to the
    // referenced project.
    p->CollectBuildSteps(steps, 0, p->Root());
    bool found = false;
    for (auto &[e, action] : steps.rows)
        found = found || e == subModule;
    EXPECT_TRUE(found);
    BuildSteps tags;
    p->CollectBuildSteps(tags, 2, ref);
    EXPECT_TRUE(tags.optionTags.empty());

    // Update dependencies on a reference: with all the referenced tree reloads, without nothing.
    view.selected = ref;
    sub->RemoveItem(subModule->Container()); // the root loaded it when the module was added
    // Both the container and the flag are reset, so that the update with 0 can be seen to leave
    // the referenced project alone and the one with 1 to reload it.
    sub->ClearModified(0);
    p->UpdateDependencies(0);
    EXPECT_EQ(sub->ModifiedFlag(), 0);
    EXPECT_EQ(subModule->Container(), nullptr);
    p->UpdateDependencies(1);
    EXPECT_EQ(sub->ModifiedFlag(), 1);
    EXPECT_NE(subModule->Container(), nullptr);
    EXPECT_EQ(p->IsModified(1), 1);
}

} // namespace
