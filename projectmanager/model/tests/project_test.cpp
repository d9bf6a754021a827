/*
 * Drives a project's element tree (a root, modules below it, sources below each module) and checks
 * what it answers, how it orders its children and what it tells the user. A test starts with New,
 * which binds a fresh project to the toolset and the recording view, and then grows the tree with
 * Add. Files are real ones in a scratch folder, so checks of existence, age and access go to the
 * disk. Messages, beeps and events land in the shared recording shell. They pile up there, so a
 * test clears them before it compares a whole list, or looks only at the last one.
 */
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/projelem.h"
#include "recordingview.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pwb;
using kit::Name;
using pwbtest::RecordingView;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

// Creates the file if it is missing, then sets its times, so a test can fix the age of a file
// exactly without waiting. An existing file keeps its contents.
void Touch(const kit::Path &path, int64_t seconds) {
    if (!path.Exists())
        kit::WriteWholeFile(path, "x\n");
    // The first entry is the access time, the second the modification time; both get whole seconds
    // with no nanoseconds.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.ToString().c_str(), times, 0);
}

// Holds one project at a time in the folder "w" below the scratch directory. Paths beside "w" can
// thus serve as paths outside the project.
class Projects : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        stub = std::make_unique<pwbtest::StubHandle>("pmstub_full");
        Make();
        ::mkdir(dir.Join("w").ToString().c_str(), 0700);
        work = dir.Join("w");
    }
    // The project goes first, as it was given a bare pointer to the toolset; then the stub handle,
    // and the base fixture's state last.
    void TearDown() override {
        p.reset();
        stub.reset();
        ToolsetTest::TearDown();
    }
    // Replaces the project in p, so a reference from an earlier call dangles afterwards. The
    // toolset is set before InitNewProject. The capital in the default name lets the tests see
    // that tags keep their case.
    project &New(const char *makefile = "App.mak") {
        p = std::make_unique<project>(&view);
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join(makefile), 0);
        return *p;
    }
    // Takes a name relative to the project folder, with subfolders allowed. The result is null
    // when the parent refuses the child, so tests check it before use. This goes straight to
    // AddChild, past the check for equal base names in other modules that AddElementCallback
    // applies.
    projectElement *Add(projectElement *parent, const char *name) {
        return parent->AddChild(work.Join(name), 0, 0, nullptr);
    }
    std::unique_ptr<pwbtest::StubHandle> stub;
    // Declared before p, so it is destroyed after it: the project was given the address of this
    // view.
    RecordingView view;
    kit::Path work;
    std::unique_ptr<project> p;
};

TEST_F(Projects, PathsAndFiles) {
    project &pr = New("app.mak");
    EXPECT_EQ(pr.Tag(), N("app.mak"));
    EXPECT_EQ(pr.GetOptionsFolder()->LastElement(), "app.opt");
    EXPECT_EQ(pr.MakeDefaultBuildDirectory().ToString(), "app.dir");
    // With no extension to replace, the suffix is appended, whereas app.mak above became app.opt.
    EXPECT_EQ(project::MakeOptionsFolderPath(kit::Path("/x/makefile")).ToString(), "/x/makefile.opt");
    EXPECT_EQ(pr.IsValidProjectFile(kit::Path("makefile")), 1);
    EXPECT_EQ(pr.IsValidProjectFile(kit::Path("x.opt")), 0);
    EXPECT_EQ(pr.IsValidProjectFile(kit::Path("other.mak")), 1);
    EXPECT_STREQ(pr.GetEOL(0), "\n");
    // Format 2 alone among those tried here ends lines with CR LF; 0 and 3 use a bare LF.
    EXPECT_STREQ(pr.GetEOL(2), "\r\n");
    EXPECT_STREQ(pr.GetEOL(3), "\n");
    // This text already holds one CR LF and comes back unchanged, the bare LF after "b" included.
    // The text with LF only, below, gets both of its line ends converted.
    std::string crlf = "a\r\nb\n";
    pr.ConvertEOL(crlf, 2);
    EXPECT_EQ(crlf, "a\r\nb\n");
    std::string lf = "a\nb\n";
    pr.ConvertEOL(lf, 2);
    EXPECT_EQ(lf, "a\r\nb\r\n");
    // Conversion is in place, so the input here is the CR LF text the call before left behind.
    pr.ConvertEOL(lf, 1);
    EXPECT_EQ(lf, "a\nb\n");
    std::string sep = "a\\b/c";
    EXPECT_EQ(pr.ConvertSeparators(sep, 1), "a/b/c");
    EXPECT_EQ(pr.PathFromString("src\\x.c", 2).ToString(), "src/x.c");

    // The second path lies beside the project folder, so its relative form needs one step up.
    std::string inside = work.Join("src/a.c").ToString(), outside = dir.Join("lib/x.a").ToString();
    // Type 0 makes a path absolute, type 1 relative even when it leaves the project, and type 2
    // relative only inside it. So the outside library becomes ../lib/x.a under type 1 but stays
    // absolute under type 2. An empty path stays empty.
    struct Case {
        std::string path;
        int type;
        std::string normal;
    } cases[] = {
        {"", 0, ""},
        {"src/a.c", 0, inside},
        {inside, 1, "src/a.c"},
        {outside, 1, "../lib/x.a"},
        {inside, 2, "src/a.c"},
        {outside, 2, outside},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pr.NormalizePathType(c.path, c.type), c.normal) << c.path << " " << c.type;
    // The leading "./" is dropped, and the blank in the folder name calls for quotes.
    EXPECT_EQ(project::GetMakefilePathString(kit::Path("./a b/c")), "\"a b/c\"");
    EXPECT_EQ(project::StripExtension("a.b.c"), "a.b");
    EXPECT_EQ(pr.SetView(&view), 0);
    // Asking twice for one name must give the same table, not a new one with equal contents, so
    // the pointers are compared.
    EXPECT_EQ(pr.GetDependencyTable("m"), pr.GetDependencyTable("m"));
    EXPECT_NE(pr.GetDependencyTable("m"), pr.GetDependencyTable("n"));
}

TEST_F(Projects, BuildDirectory) {
    project &pr = New();
    EXPECT_EQ(pr.EnsureBuildDirectory(), 1); // made
    EXPECT_TRUE(work.Join("App.dir").IsDirectory());
    EXPECT_EQ(pr.EnsureBuildDirectory(), 1); // there and writable
    // A plain file now holds the name of the build directory; that case has its own message, 57,
    // apart from the 38 for a directory that cannot be made or written.
    kit::WriteWholeFile(work.Join("file"), "");
    ts->SetProjectBuildDirectory(pr.Tag(), "file", 0);
    EXPECT_EQ(pr.EnsureBuildDirectory(), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 57, {"file"}}));
    // a folder of several levels is made with its parents, as make's recipes make it (mkdir -p);
    // one that cannot be made, below a file, says so
    ts->SetProjectBuildDirectory(pr.Tag(), "bld/objs", 0);
    EXPECT_EQ(pr.EnsureBuildDirectory(), 1);
    EXPECT_TRUE(work.Join("bld/objs").IsDirectory());
    ts->SetProjectBuildDirectory(pr.Tag(), "file/objs", 0);
    EXPECT_EQ(pr.EnsureBuildDirectory(), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 38, {"file/objs"}}));
    if (::geteuid() != 0) { // root writes everywhere
        ::mkdir(work.Join("ro").ToString().c_str(), 0500);
        // The directory exists, but mode 0500 lacks the write bit. Existence is therefore not
        // enough: EnsureBuildDirectory also needs to be able to write there.
        ts->SetProjectBuildDirectory(pr.Tag(), "ro", 0);
        EXPECT_EQ(pr.EnsureBuildDirectory(), 0);
        EXPECT_EQ(shell.messages.back(), (Message{3, 38, {"ro"}}));
    }
}

TEST_F(Projects, ElementsTagsAndLabels) {
    project &pr = New();
    projectRoot *root = pr.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(projectElement::CastDown(nullptr), nullptr);
    // A tree item that is not a projectElement: CastDown answers null for it, as it does for a
    // null pointer.
    htreeItem foreign;
    EXPECT_EQ(projectElement::CastDown(&foreign), nullptr);
    projectElement *module = Add(root, "Main.lku");
    ASSERT_NE(module, nullptr);
    // The folder, the capitals and the two dots each matter below: the extension is only the last
    // part, ".c", and the tag keeps folder and case.
    projectElement *source = Add(module, "Src/Lib.a.c");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetExtension(), ".c");
    // The cast binds the temporary string to a const reference so that its address can be taken;
    // the string lives until the whole expression ends, which covers the call.
    EXPECT_EQ(projectElement::GetNameExtension(&static_cast<const std::string &>(std::string("makefile"))),
              "");
    // the option tag keeps the case of every tag in it: names that differ only in case are other files
    EXPECT_EQ(source->GetOptionTag(), N("App.mak@Main.lku@Src/Lib.a.c"));
    EXPECT_EQ(source->GetTag(), N("Src/Lib.a.c"));
    // FindElement is the way back from an option tag, project@module@source, to the element.
    EXPECT_EQ(pr.FindElement(N("App.mak@Main.lku@Src/Lib.a.c")), source);
    EXPECT_EQ(pr.GetModuleList(0), std::vector<projectElement *>{module});
    EXPECT_EQ(source->GetName(), "Src/Lib.a.c");
    // Mode 2 shows only the last part of the path. UpdateLabel is called before the name is read,
    // to bring the label in line with the new mode.
    SetPathDisplayMode(2);
    source->UpdateLabel(std::nullopt);
    EXPECT_EQ(source->GetName(), "Lib.a.c");
    // Marks are kept by option set name, and the star stays while one is left. With two set,
    // clearing C_COMPILER keeps it and clearing OTHER removes it.
    source->SetSpecificOptionsMark(1, N("C_COMPILER"));
    source->SetSpecificOptionsMark(1, N("OTHER"));
    EXPECT_EQ(source->GetName(), "Lib.a.c*");
    source->SetSpecificOptionsMark(0, N("C_COMPILER"));
    EXPECT_EQ(source->GetName(), "Lib.a.c*");
    source->SetSpecificOptionsMark(0, N("OTHER"));
    EXPECT_EQ(source->GetName(), "Lib.a.c");
    SetPathDisplayMode(1);
    EXPECT_EQ(source->GetStatusString(), "NE- ");
    // The source's file was never written, hence NE above. The module's file exists from this line
    // on, so its status reports it as present, readable and writable.
    kit::WriteWholeFile(work.Join("Main.lku"), "");
    EXPECT_EQ(module->GetStatusString(), "E-RW-");

    // The stand-in plug-in gives one display dependency: a "Dependencies" node, modified flag kept.
    projectElement *container = source->Container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetName(), "Dependencies");
    ASSERT_NE(container->FirstChild(), nullptr);
    EXPECT_EQ(*container->FirstChild()->GetPath(), work.Join("shown.h"));
    // The flag is cleared first, so the check shows that loading the dependencies again does not
    // count as a change to the project.
    pr.ClearModified(0);
    source->LoadDependencies(0);
    EXPECT_EQ(pr.ModifiedFlag(), 0);
    // No build action for the extension: no node.
    projectElement *text = Add(module, "notes.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Container(), nullptr);

    // Commands.
    EXPECT_EQ(source->IsCommandEnabled(N("Rename"), 1), 0);
    EXPECT_EQ(shell.messages.back(), (Message{3, 21, {}}));
    EXPECT_EQ(source->IsCommandEnabled(N("C Compile"), 0), 1);
    EXPECT_EQ(source->IsCommandEnabled(N("Link"), 0), 0);
    EXPECT_EQ(module->IsCommandEnabled(N("Link"), 0), 1);
    EXPECT_EQ(root->AcceptsAction(N("Link")), 1);
    EXPECT_EQ(source->GetOptionsWindowTitle(N("C Compile"), "C compiler"),
              "C compiler: Src/Lib.a.c [Main.lku]");
}

// A source whose base name a source of the project already has would write that source's object
// file: Add refuses it at once, naming both, wherever the other source is and whatever its
// extension; the file exists, and nothing says it does not. Other names are added.
TEST_F(Projects, SourcesOfOneBaseNameAreRefusedAtOnce) {
    project &pr = New();
    projectRoot *root = pr.Root();
    // Both extensions are listed so that lib/x.asm counts as a source and reaches the check of
    // base names.
    ts->SetProjectExtensionsOfMacro(N("C_COMPILE_FILENAME_EXTENSIONS"), pr.Tag(), ExtensionList{".c", ".asm"},
                                    0);
    projectElement *app = Add(root, "app.lku"), *lib = Add(root, "mylib.lku");
    for (const char *d : {"src", "lib"})
        ::mkdir(work.Join(d).ToString().c_str(), 0700);
    for (const char *f : {"src/x.c", "lib/x.c", "lib/x.asm", "x.c", "lib/y.c"})
        kit::WriteWholeFile(work.Join(f), "int x;\n");
    projectElement *x = Add(app, "src/x.c");
    ASSERT_NE(x, nullptr);
    // The start of the expected argument: the source already there between two line feeds. Each
    // case appends the refused file, giving for example "\nsrc/x.c\nlib/x.c".
    const std::string clash = "\n" + x->GetTag().Text() + "\n";
    struct Case {
        projectElement *module;
        const char *file;
        std::vector<Message> messages; // none: added
    } cases[] = {
        {lib, "lib/x.c", {{3, 72, {clash + "lib/x.c"}}}},     // another module, another directory
        {lib, "lib/x.asm", {{3, 72, {clash + "lib/x.asm"}}}}, // another extension
        {lib, "x.c", {{3, 72, {clash + "x.c"}}}},             // the project's directory
        {app, "lib/x.c", {{3, 44, {"x"}}}},                   // the same module: one of its sources is x
        {lib, "lib/y.c", {}},
    };
    auto holds = [](projectElement *module, const kit::Path &path) {
        // Looks at direct children only. A child may have no path, so the pointer is tested before
        // it is followed.
        for (projectElement *c = module->FirstChild(); c; c = c->Next())
            if (c->GetPath() && *c->GetPath() == path)
                return true;
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The shell keeps messages from the case before, and the whole list is compared below.
        shell.messages.clear();
        shell.answers = {1}; // a question, were one asked, answered yes
        const kit::Path path = work.Join(c.file);
        EXPECT_EQ(AddElementCallback(c.module, path), c.messages.empty() ? 1 : 0);
        EXPECT_EQ(shell.messages, c.messages);
        EXPECT_EQ(holds(c.module, path), c.messages.empty());
    }
    // A refused file leaves no pair behind. A pair is recorded only when both sources get into the
    // tree, as the next test does through Add.
    EXPECT_TRUE(pr.TargetPairs().empty());
}

TEST_F(Projects, AddingChecksAndMoves) {
    project &pr = New();
    projectRoot *root = pr.Root();
    projectElement *m1 = Add(root, "one.lku"), *m2 = Add(root, "two.lku");
    ts->SetProjectExtensionsOfMacro(N("C_COMPILE_FILENAME_EXTENSIONS"), pr.Tag(), ExtensionList{".c", ".asm"},
                                    0);
    int code;
    // CheckAddable returns 0 for a refusal and puts the reason in code: 13 for the name "all", 35
    // for an extension a module cannot build.
    EXPECT_EQ(m1->CheckAddable(work.Join("all"), &code), 0);
    EXPECT_EQ(code, 13);
    EXPECT_EQ(m1->CheckAddable(work.Join("x.txt"), &code), 0);
    EXPECT_EQ(code, 35);
    projectElement *a = Add(m1, "b.asm");
    ASSERT_NE(a, nullptr);
    // The same path again in the same module gives message 44 with the full path; a different file
    // with the same base name gives 44 with the base name alone.
    EXPECT_EQ(Add(m1, "b.asm"), nullptr);
    EXPECT_EQ(shell.messages.back(), (Message{3, 44, {work.Join("b.asm").ToString()}}));
    // The check only judges and reports. It adds nothing, so the Add of b.c below still starts
    // from an m2 without sources.
    EXPECT_EQ(m2->CheckAddable(work.Join("b.c"), &code), 0);
    EXPECT_EQ(code, 72);
    EXPECT_EQ(shell.messages.back(), (Message{3, 72, {"\nb.asm\nb.c"}}));
    // A makefile may hold both (an earlier version added them so): the pair is recorded for the check.
    projectElement *b = Add(m2, "b.c");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pr.TargetPairs().size(), 1u);
    shell.messages.clear();
    pr.CheckDuplicateTargets(); // the stand-in gives both the same target
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 72, {"\nb.asm"}}}));

    // Moves: the first child and the last source before the container refuse.
    projectElement *c = Add(m1, "c.c");
    shell.beeps = 0;
    EXPECT_EQ(a->MoveUp(1), 0);
    EXPECT_EQ(c->MoveDown(), 0);
    EXPECT_EQ(shell.beeps, 2);
    // Cleared so that the flag checked below can only come from the move.
    pr.ClearModified(0);
    EXPECT_EQ(c->MoveUp(1), 1);
    EXPECT_EQ(m1->FirstChild(), c);
    EXPECT_EQ(pr.ModifiedFlag(), 1);
    EXPECT_EQ(view.calls.back(), "moved c.c");

    // Sorting by name, then by extension and name; the container stays last.
    Add(m1, "a.c");
    // The children stand as c.c, b.asm, a.c after the move and the addition, so the order by name
    // is a real change.
    m1->Sort(0);
    std::vector<std::string> names;
    for (projectElement *e = m1->FirstChild(); e; e = e->Next())
        names.push_back(e->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"a.c", "b.asm", "c.c", "Dependencies"}));
    // With a single source there is nothing to reorder, yet the container must still come second.
    m2->Sort(0);
    EXPECT_TRUE(m2->FirstChild()->Next()->IsContainer());
    // Extension counts first: .asm sorts before .c, so b.asm leads, and a.c and c.c follow by
    // name.
    m1->Sort(1);
    names.clear();
    for (projectElement *e = m1->FirstChild(); e; e = e->Next())
        names.push_back(e->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"b.asm", "a.c", "c.c", "Dependencies"}));
}

TEST_F(Projects, BuildSteps) {
    project &pr = New();
    projectElement *module = Add(pr.Root(), "app.lku");
    projectElement *source = Add(module, "a.c");
    // In mode 1 a source is due when its target is missing or older than the source's timestamp or
    // a header. A header at 250 against a target at 200 makes a.c due. Its module is then due too,
    // although the module's own target, at 300, is newer than both. Mode 0 collects everything
    // whatever the times.
    struct Case {
        const char *what;
        int64_t source, header, sourceTarget, moduleTarget; // seconds; 0: missing
        int64_t stamp;                                      // the source's timestamp
        int mode;
        std::vector<std::string> collected;
    } cases[] = {
        {"all targets newer", 100, 100, 200, 300, 100, 1, {}},
        {"missing module target", 100, 100, 200, 0, 100, 1, {"app.lku"}},
        {"missing source target", 100, 100, 0, 300, 100, 1, {"a.c", "app.lku"}},
        {"newer header", 100, 250, 200, 300, 100, 1, {"a.c", "app.lku"}},
        {"timestamp newer than the target", 100, 100, 200, 300, 250, 1, {"a.c", "app.lku"}},
        {"mode 0", 100, 100, 200, 300, 100, 0, {"a.c", "app.lku"}},
    };
    for (const Case &c : cases) {
        Touch(work.Join("a.c"), c.source);
        Touch(work.Join("app.lku"), c.source);
        Touch(work.Join("dep.h"), c.header);
        // Both targets are unlinked first, as one left by the case before would otherwise stand
        // where a time of 0 asks for a missing file.
        for (auto [name, t] :
             {std::pair{"C Compile.out", c.sourceTarget}, std::pair{"Link.out", c.moduleTarget}}) {
            ::unlink(work.Join(name).ToString().c_str());
            if (t)
                Touch(work.Join(name), t);
        }
        // The timestamp is kept in the element, apart from the file's own time. One case relies on
        // this: the file is at 100, but a stamp of 250 is newer than the target at 200.
        source->SetTimestamp(kit::Date{c.stamp, 0}, kit::Name());
        module->SetTimestamp(kit::Date{c.source, 0}, kit::Name());
        BuildSteps steps;
        pr.Root()->Collect(steps, c.mode);
        std::vector<std::string> collected;
        // Rows are compared in order: a source has to come before the module that is linked from
        // it.
        for (auto &[e, action] : steps.rows)
            collected.push_back(e->GetName());
        EXPECT_EQ(collected, c.collected) << c.what;
    }
    ::unlink(work.Join("C Compile.out").ToString().c_str());
    // After the last case the targets were up to date by time, so only the compile target just
    // removed makes the source due, and the module with it. Mode 2 gathers their option tags,
    // which GetModifiedOptionTags must match.
    BuildSteps tags;
    pr.Root()->Collect(tags, 2);
    EXPECT_EQ(tags.optionTags, (std::vector<Name>{N("App.mak@app.lku@a.c"), N("App.mak@app.lku")}));
    EXPECT_EQ(pr.GetModifiedOptionTags(), tags.optionTags);
}

TEST_F(Projects, ModifiedStateAndClose) {
    project &pr = New();
    EXPECT_EQ(pr.IsModified(1), 0);
    Add(pr.Root(), "app.lku");
    EXPECT_EQ(pr.IsModified(1), 1);
    // An answer of -1 cancels the question that Close(1) asks about unsaved changes, so the
    // project must stay open and whole.
    shell.answers = {-1};
    EXPECT_EQ(pr.Close(1), 0);
    EXPECT_EQ(shell.messages.back(), (Message{5, 37, {}}));
    EXPECT_EQ(pr.HasRoot(), 1);
    EXPECT_EQ(shell.folderCloses, 0) << "a cancelled close leaves the folder window";
    shell.messages.clear();
    // With 0, Close asks nothing and drops the unsaved module.
    EXPECT_EQ(pr.Close(0), 1);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(pr.HasRoot(), 0);
    EXPECT_EQ(shell.folderCloses, 1) << "the top project with a view closes the options folder window";
    // Closing a project that is already closed succeeds and does not close the folder window a
    // second time.
    EXPECT_EQ(pr.Close(1), 1);
    EXPECT_EQ(shell.folderCloses, 1);
    // The toolset outlives the project, so closing has to take the project's macro table out of
    // it.
    EXPECT_EQ(ts->GetMacroTable(N("App.mak")), nullptr);
}

// Finding a child stays right as children come, go, move and change their names: after each step
// the program's and the module's lookups answer what their children now are.
TEST_F(Projects, ChildLookupAfterChanges) {
    project &pr = New();
    projectRoot *root = pr.Root();
    projectElement *one = Add(root, "one.lku");
    auto *two = static_cast<projectModule *>(Add(root, "two.lku"));
    // The step table holds addresses of projectElement pointers, so the module needs a second
    // pointer of that type, and "not found" needs a null one.
    projectElement *none = nullptr, *second = two;
    projectElement *a = Add(one, "a.c");
    projectElement *b = Add(one, "b.asm");
    auto names = [](projectElement *parent) {
        std::string text;
        for (projectElement *e = parent->FirstChild(); e; e = e->Next())
            text += (text.empty() ? "" : " ") + e->GetName();
        return text;
    };
    // Expected elements are held as pointers to the variables and read after the change. That way
    // the step that adds a.c again is checked against the new element, not the removed one.
    struct Step {
        const char *what;
        std::function<void()> change;
        // Names looked for with the element expected after the change.
        std::vector<std::pair<const char *, projectElement **>> rootFinds, oneFinds;
    } steps[] = {
        {"added",
         [] {},
         {{"one.lku", &one}, {"two.lku", &second}, {"x.lku", &none}},
         {{"a.c", &a}, {"a.asm", &a}, {"b.c", &b}, {"Dependencies", &none}}},
        {"renamed",
         [&] { ASSERT_EQ(two->RenameTo(work.Join("four.lku")), 1); },
         {{"two.lku", &none}, {"four.lku", &second}},
         {}},
        {"moved", [&] { ASSERT_EQ(b->MoveUp(0), 1); }, {{"four.lku", &second}}, {{"a.c", &a}, {"b.c", &b}}},
        {"removed", [&] { ASSERT_EQ(a->Remove(), 1); }, {}, {{"a.c", &none}, {"b.asm", &b}}},
        {"added again", [&] { a = Add(one, "a.c"); }, {}, {{"a.c", &a}, {"b.asm", &b}}},
        {"removed a program", [&] { pr.RemoveItem(two); }, {{"four.lku", &none}, {"one.lku", &one}}, {}},
    };
    // The steps build on one another, so their order matters: the module is renamed before it is
    // removed, and a.c is removed before it is added again.
    for (Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (auto &[name, element] : step.rootFinds)
            EXPECT_EQ(root->FindChild(work.Join(name)), *element) << name;
        // Within a module the lookup goes by base name: a.asm finds a.c, and b.c finds b.asm. The
        // Dependencies node is not found by its name.
        for (auto &[name, element] : step.oneFinds)
            EXPECT_EQ(one->FindChild(work.Join(name)), *element) << name;
    }
    // A source added after the changes comes before the dependencies, and a clash of base names
    // is still refused.
    ASSERT_NE(a, nullptr);
    // b.asm was moved up, and a.c went to the end of the sources when it came back, still ahead of
    // the container.
    EXPECT_EQ(names(one), "b.asm a.c Dependencies");
    // a.s shares its base name with a.c in the same module, so AddChild itself refuses it with
    // message 44.
    EXPECT_EQ(Add(one, "a.s"), nullptr);
    EXPECT_EQ(shell.messages.back().number, 44);
    // The name is free again, since the module that had it was renamed and then removed.
    EXPECT_NE(Add(root, "two.lku"), nullptr);
    EXPECT_EQ(names(root), "one.lku two.lku");
}

TEST_F(Projects, ModuleRenameKeepsSourceOptions) {
    project &pr = New();
    auto *module = static_cast<projectModule *>(Add(pr.Root(), "old.lku"));
    projectElement *source = Add(module, "s.c");
    optionSet &cc = *ts->GetOptionSet(N("C_COMPILER"));
    // A copy of the project's values. The two options are set in the copy and stored under the
    // source's tag, so the source has a table of its own to lose or keep.
    ValueArray values = *cc.GetValueTable(pr.Tag());
    values[static_cast<size_t>(cc.GetSingleOptionPosition(N("-g")))] = "-g";
    values[static_cast<size_t>(cc.GetSingleOptionPosition(N("-nostdinc")))] = "-nostdinc";
    cc.SetValueTable(source->GetOptionTag(), values, 0, 0);
    ASSERT_EQ(cc.HasValueTable(N("App.mak@old.lku@s.c")), 1);
    // Empties the recorded events, so the codes read at the end come from the rename alone.
    shell.TakeEvents();
    EXPECT_EQ(module->RenameTo(work.Join("new.lku")), 1);
    EXPECT_EQ(source->GetOptionTag(), N("App.mak@new.lku@s.c"));
    EXPECT_EQ(cc.HasValueTable(N("App.mak@new.lku@s.c")), 1);
    EXPECT_EQ(cc.HasValueTable(N("App.mak@old.lku@s.c")), 0);
    EXPECT_EQ(pr.FindElement(N("App.mak@new.lku@s.c")), source);
    // The rename may send other events as well, so code 8 is searched for instead of comparing the
    // whole list.
    std::vector<int> codes = shell.TakeEventCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 8), codes.end());
}

} // namespace
