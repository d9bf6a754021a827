// The "qp44" toolset with its plug-in saving projects for make and importing projects from the
// traces of make runs, checked against GNU make itself.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "platform/os/process.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/tests/pipewriter.h"
#include "projectmanager/model/tests/recordingview.h"
#include "projectmanager/model/toolset.h"
#include "support/base/stringops.h"
#include "toolsetplugin/tests/standincalls.h"
#include "support/base/userfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pwb;
using kit::Name;

namespace {

bool HaveMake() { return std::system("make --version > /dev/null 2>&1") == 0; }

class ProjectFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pm_files_test.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
        // the recording stand-ins first on PATH
        bin = dir.Join("bin");
        ::mkdir(bin.ToString().c_str(), 0700);
        for (const char *name : {"qp44cc", "qp44libr"})
            ::symlink(TOOLSTANDIN, bin.Join(name).ToString().c_str());
        work = dir.Join("w");
    }
    void TearDown() override {
        if (project *p = shell.CurrentProject())
            p->Close(0);
        shell.SetCurrentProject(nullptr);
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    // Runs a command in the work directory with the stand-ins on PATH; its exit status.
    // Runs a shell command in the work directory. The variables a make that runs these tests
    // passes down are dropped, so that the make run here behaves as one started by a user (no
    // "Entering directory" lines, no inherited flags).
    int Run(const std::string &command) {
        std::string line = "unset MAKEFLAGS MAKELEVEL MFLAGS; cd '" + work.ToString() + "' && PATH='" +
                           bin.ToString() + "':\"$PATH\" QP44_STANDIN_LOG='" +
                           dir.Join("tools.log").ToString() + "' " + command;
        return std::system(line.c_str());
    }
    void Generate(const std::string &arguments) {
        ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + work.ToString() + "' " + arguments).c_str()),
                  0);
    }
    // The tree as "tag(child child)" texts, containers left out, referenced projects shown inside.
    static std::string Tree(projectElement *e) {
        std::string text = e->GetTag().Text();
        std::string children;
        projectElement *first = e->FirstChild();
        if (projectReference *r = projectReference::CastDown(e); r && r->GetProject())
            first = r->GetProject()->Root()->FirstChild();
        for (projectElement *c = first; c; c = c->Next())
            if (!c->IsContainer())
                children += (children.empty() ? "" : " ") + Tree(c);
        return children.empty() ? text : text + "(" + children + ")";
    }
    projectElement *Find(project *p, const char *module, const char *source) {
        for (projectElement *m = p->Root()->FirstChild(); m; m = m->Next())
            if (m->GetTag().Text() == module)
                for (projectElement *s = m->FirstChild(); s; s = s->Next())
                    if (s->GetTag().Text() == source)
                        return s;
        return nullptr;
    }
    std::string Options(projectElement *e) {
        return ts->GetOptionSet(Name("C_COMPILER"))->GetOptionString(e->GetOptionTag(), 0);
    }

    RecordingShell shell;
    kit::Path dir, bin, work;
    std::unique_ptr<toolset> ts;
};

const char *kForeignTree = "trace.mak(util.lib(util.c) app.lku(main.c common.c) tool.lku(tool.c common.c))";

// Every form of trace of the foreign tree imports to the same project, its compiler options on the
// elements and the most common ones on the project.
TEST_F(ProjectFiles, TracesOfOneTreeImportAlike) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Generate("foreign");
    struct Case {
        const char *name;
        std::string make; // empty: the trace is made otherwise
    } cases[] = {
        {"verbose", "make -n -B -r --debug=v -f Makefile > trace.txt 2>&1"},
        {"debug", "make -n -B -r -d -f Makefile > trace.txt 2>&1"},
        {"older form", ""},
        {"indented", ""},
        {"real run", "make -B -r -d -f Makefile > trace.txt 2>&1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make.empty()) {
            ASSERT_EQ(Run(c.make), 0) << kit::ReadWholeFile(work.Join("trace.txt"));
        } else if (std::string(c.name) == "older form") {
            ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > new.txt 2>&1"), 0);
            Generate("oldtrace '" + work.Join("new.txt").ToString() + "' '" +
                     work.Join("trace.txt").ToString() + "'");
            std::string old = kit::ReadWholeFile(work.Join("trace.txt"));
            ASSERT_NE(old.find("was considered already."), std::string::npos);
            ASSERT_NE(old.find("Finished dependencies of target file `"), std::string::npos);
        } else {
            Generate("mstrace");
        }
        shell.messages.clear();
        shell.statuses.clear();
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages) << kit::ReadWholeFile(work.Join("trace.txt"));
        project *p = shell.CurrentProject();
        EXPECT_EQ(Tree(p->Root()), kForeignTree);
        EXPECT_EQ(shell.statuses, (std::vector<int>{48, 24}));
        EXPECT_EQ(shell.messages.front(),
                  (RecordingShell::Message{4,
                                           58,
                                           {work.Join("trace.txt").ToString(),
                                            c.name == std::string("indented") ? "Microsoft" : "GNU"}}));
        EXPECT_EQ(Options(Find(p, "app.lku", "main.c")), "-Iinc -DMAIN -g ");
        EXPECT_EQ(Options(Find(p, "tool.lku", "tool.c")), "-Iinc -g ");
        EXPECT_EQ(ts->GetOptionSet(Name("C_COMPILER"))->GetOptionString(p->Tag(), 0), "-g ");
        p->Close(0);
        shell.SetCurrentProject(nullptr);
    }
    // the real run made every object and program through the stand-ins
    for (const char *made : {"obj/main.zob", "obj/common.zob", "util.lib", "app.lku", "tool.lku"})
        EXPECT_TRUE(work.Join(made).Exists()) << made;
}

// On a partly built tree the trace without -B shows up-to-date objects without commands: they are
// dropped with their sources; with -B the project is the same as on a clean tree.
TEST_F(ProjectFiles, PartlyBuiltTree) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Generate("foreign");
    ASSERT_EQ(Run("make -r -s -f Makefile > /dev/null 2>&1"), 0);
    ASSERT_EQ(Run("sleep 1 && touch tool.c"), 0);
    ASSERT_EQ(Run("make -n -r --debug=v -f Makefile > trace.txt 2>&1"), 0);
    ASSERT_NE(kit::ReadWholeFile(work.Join("trace.txt")).find("Prerequisite '"), std::string::npos);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    // app.lku keeps its place, empty: its module child util.lib counts as handled at module level
    EXPECT_EQ(Tree(shell.CurrentProject()->Root()), "trace.mak(app.lku tool.lku(tool.c))");
    shell.CurrentProject()->Close(0);
    shell.SetCurrentProject(nullptr);
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1);
    EXPECT_EQ(Tree(shell.CurrentProject()->Root()), kForeignTree);
}

// Traces that do not fit: the result code's message, and no project.
TEST_F(ProjectFiles, TracesThatDoNotFit) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Generate("foreign submake");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile all > real.txt 2>&1"), 0);
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile obj/util.zob > object.txt 2>&1"), 0);
    const std::string real = kit::ReadWholeFile(work.Join("real.txt"));
    auto without = [&](const std::string &text, const std::string &cut) {
        std::string out = text;
        size_t at = out.find(cut);
        if (at != std::string::npos)
            out.erase(at, cut.size());
        return out;
    };
    auto lines = [](const std::string &text) {
        return std::to_string(std::count(text.begin(), text.end(), '\n'));
    };
    const std::string object = kit::ReadWholeFile(work.Join("object.txt"));
    kit::WriteWholeFile(work.Join("cc.mk"), "app: main.o\n\tcc -o app main.o\nmain.o: main.c\n\tcc -c main.c\n");
    ASSERT_EQ(Run("make -n -B -d -f cc.mk > cc.txt 2>&1"), 0);
    const std::string ccTrace = kit::ReadWholeFile(work.Join("cc.txt"));
    const std::string modules = ".lku .lib"; // the extensions of programs and libraries, once each
    std::string noGoals = without(object, "Updating goal targets....\n");
    std::string otherName = object;
    const std::string marker = "Finished prerequisites of target file 'obj/util.zob'";
    size_t at = otherName.find(marker);
    ASSERT_NE(at, std::string::npos);
    otherName.replace(at, marker.size(), "Finished prerequisites of target file 'obj/xxxx.zob'");
    const std::string markerLine =
        std::to_string(std::count(object.begin(), object.begin() + static_cast<long>(at), '\n') + 1);
    const std::string path = work.Join("trace.txt").ToString();
    struct Case {
        const char *name;
        std::string text; // empty: the generator's damaged indented trace
        const char *damage;
        std::deque<int> answers;
        std::vector<RecordingShell::Message> messages; // after the question
    } cases[] = {
        {"sub-make", real, "", {}, {{3, 65, {path}}}},
        {"no goal line", noGoals, "", {}, {{3, 64, {path, lines(noGoals)}}}},
        {"another name", otherName, "", {}, {{3, 64, {path, markerLine}}}},
        // a trace of make: what it lacks is a program or a library
        {"no module", object, "", {}, {{3, 131, {path, modules}}}},
        {"an ordinary cc makefile", ccTrace, "", {}, {{3, 131, {path, modules}}}},
        {"makeflags", "MAKEFLAGS=-n\n", "", {}, {}},
        {"declined", real, "", {0}, {}},
        {"indent 1", "", "indent1", {}, {}},
        {"no second word", "", "noword", {}, {}},
        {"wrong star", "", "wrongstar", {}, {}},
        // Files that are no trace: no question, the message says what import reads.
        {"plain make output", "cc -c main.c\ncc -c util.c\ncc -o app main.o util.o\n", "", {}, {{3, 66, {path}}}},
        {"a makefile", "all: app\n\tcc -o app main.c\n", "", {}, {{3, 64, {path, "2"}}}},
        {"empty", "", "", {}, {{3, 66, {path}}}},
    };
    // The damaged line of an indented trace: the first that holds the text.
    auto lineOf = [](const std::string &text, const std::string &needle) {
        return std::to_string(
            std::count(text.begin(), text.begin() + static_cast<long>(text.find(needle)), '\n') + 1);
    };
    const std::map<std::string, std::string> damagedLines = {
        {"indent1", "\n obj/common.zob"}, {"noword", "    tool.lku\n"}, {"wrongstar", "obj/x.zob"}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text.empty() && *c.damage) {
            Generate(std::string("mstrace ") + c.damage);
            std::string trace = kit::ReadWholeFile(work.Join("trace.txt"));
            std::string needle = damagedLines.at(c.damage);
            std::string line = lineOf(trace, needle);
            if (needle[0] == '\n')
                line = std::to_string(std::stoi(line) + 1);
            c.messages = {{3, 64, {path, line}}};
        } else {
            kit::WriteWholeFile(work.Join("trace.txt"), c.text);
        }
        shell.messages.clear();
        shell.answers = c.answers;
        EXPECT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 0);
        EXPECT_EQ(shell.CurrentProject(), nullptr);
        ASSERT_FALSE(shell.messages.empty());
        if (std::string(c.name) == "makeflags") {
            EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{3, 59, {path}}}));
            continue;
        }
        // Only a GNU trace is asked about before it is read.
        const bool asked = c.text.rfind("GNU Make", 0) == 0;
        EXPECT_EQ(shell.messages.front().number == 58, asked);
        EXPECT_EQ(std::vector<RecordingShell::Message>(shell.messages.begin() + (asked ? 1 : 0), shell.messages.end()),
                  c.messages);
    }
    ImportProject(nullptr, work.Join("missing.txt"), std::nullopt);
    EXPECT_EQ(shell.messages.back(), (RecordingShell::Message{3, 14, {work.Join("missing.txt").ToString()}}));
    EXPECT_EQ(shell.CurrentProject(), nullptr);
}

// Every prefix of a real trace (and of an indented one) gives a result code and leaves no fault
// behind.
TEST_F(ProjectFiles, CutTraces) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Generate("foreign");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > gnu.txt 2>&1"), 0);
    Generate("mstrace");
    for (const char *name : {"gnu.txt", "trace.txt"}) {
        const std::string text = kit::ReadWholeFile(work.Join(name));
        for (size_t end = 0; end <= text.size(); end = text.find('\n', end + 1) == std::string::npos
                                                           ? text.size() + 1
                                                           : text.find('\n', end + 1)) {
            kit::WriteWholeFile(work.Join("cut.txt"), text.substr(0, std::min(end, text.size())));
            project p;
            p.SetToolset(ts.get());
            projectMakefile importer(&p, work.Join("cut.txt"), 1, kFormatSun);
            ASSERT_EQ(importer.OpenFile(nullptr), 1);
            int line = 0;
            int r = importer.ReadTrace(&line);
            EXPECT_TRUE(r == 0 || r == 3 || r == 4 || r == 6) << name << " " << end << " " << r;
        }
    }
}

// ---- the saved project under make ----

// Blank runs folded to one blank, none at the ends.
std::string Normalized(const std::string &text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\t' || ch == '\r')
            ch = ' ';
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos)
            e = text.size();
        // the tools' calls; a rule makes its object's folder first, which the own build does apart
        if (std::string l = Normalized(text.substr(p, e - p)); !l.empty() && !l.starts_with("mkdir -p "))
            lines.push_back(l);
        p = e + 1;
    }
    return lines;
}

class SavedProject : public ProjectFiles {
  protected:
    void SetUp() override {
        ProjectFiles::SetUp();
        ::mkdir(work.ToString().c_str(), 0700);
        kit::WriteWholeFile(work.Join("main.c"), "#include \"main.h\"\nint main;\n");
        kit::WriteWholeFile(work.Join("main.h"), "\n");
        kit::WriteWholeFile(work.Join("util.c"), "int util;\n");
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("demo.mak"), 0);
        module = p->Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        main = module->AddChild(work.Join("main.c"), 0, 0, nullptr);
        util = module->AddChild(work.Join("util.c"), 0, 0, nullptr);
        optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
        optionStringParser parser(cc, 0);
        cc.SetValueTable(p->Tag(), parser.Parse("-g ", p->Tag(), 2100), 0, 0);
        cc.SetValueTable(main->GetOptionTag(), parser.Parse("$(PWB_C_COMPILER) -DMAIN ", p->Tag(), 2100), 0,
                         0);
        ::mkdir(work.Join("demo.dir").ToString().c_str(), 0700);
    }
    void TearDown() override {
        if (p)
            p->Close(0);
        p.reset();
        ProjectFiles::TearDown();
    }
    void Save() {
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    }
    // The execute command line of an element's build action, its texts joined.
    std::string Execute(projectElement *e) {
        std::vector<CommandLines> lines;
        std::vector<std::string> pcOs;
        kit::DirectoryScope scope(work);
        EXPECT_EQ(ts->GetActionExecuteCommandLines(p.get(), e, e->GetBuildActionTag(), &lines, 0, &pcOs), 0);
        std::string text;
        for (const std::string &t : lines.at(0))
            text += t + " ";
        return Normalized(text);
    }
    std::vector<projectElement *> Collected() {
        BuildSteps steps;
        kit::DirectoryScope scope(work);
        p->CollectBuildSteps(steps, 1, p->Root());
        std::vector<projectElement *> elements;
        for (const auto &[e, action] : steps.rows)
            elements.push_back(e);
        return elements;
    }
    std::unique_ptr<project> p; // until it becomes the shell's current project
    projectElement *module = nullptr, *main = nullptr, *util = nullptr;
};

// make runs the compiles before the link, with the toolset's own command lines, into the build
// directory; afterwards make and the Build collection agree on what is out of date.
TEST_F(SavedProject, MakeAndTheModelAgree) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    kit::WriteWholeFile(work.Join("demo.mak"),
                        "first: all\n#BEGIN_RESERVED\n#END_RESERVED\nafter:\n\techo tail\n");
    Save();
    Save(); // the user parts survive a second save
    ASSERT_EQ(Run("make -n -f demo.mak > n.txt 2>&1"), 0);
    EXPECT_EQ(Lines(kit::ReadWholeFile(work.Join("n.txt"))),
              (std::vector<std::string>{Execute(main), Execute(util), Execute(module)}));
    ASSERT_EQ(Run("make -f demo.mak > out.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("out.txt"));
    for (const char *made : {"demo.dir/main.zob", "demo.dir/util.zob", "app.lku"})
        EXPECT_TRUE(work.Join(made).Exists()) << made;
    ASSERT_EQ(Run("make -s -f demo.mak after > out.txt 2>&1"), 0);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("out.txt")), "tail\n");

    EXPECT_EQ(Run("make -q -f demo.mak app.lku"), 0);
    EXPECT_TRUE(Collected().empty());
    ASSERT_EQ(Run("sleep 1 && touch main.h && make -n -f demo.mak > n.txt 2>&1"), 0);
    EXPECT_EQ(Lines(kit::ReadWholeFile(work.Join("n.txt"))),
              (std::vector<std::string>{Execute(main), Execute(module)}));
    EXPECT_EQ(Collected(), (std::vector<projectElement *>{main, module}));
}

// The reference rule builds a sub-project in its own directory through $(MAKE).
TEST_F(SavedProject, SubProjectsAreBuiltThroughMake) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    kit::Path lib = work.Join("lib");
    ::mkdir(lib.ToString().c_str(), 0700);
    ::mkdir(lib.Join("lib.dir").ToString().c_str(), 0700);
    kit::WriteWholeFile(lib.Join("lib.c"), "int lib;\n");
    shell.answers = {1};
    project *sub = p->OpenOrCreateSubProject(lib.Join("lib.mak"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(shell.messages.back(), (RecordingShell::Message{4, 84, {}}));
    ASSERT_NE(p->Root()->AddChild(lib.Join("lib.mak"), 0, 1, sub), nullptr);
    projectElement *libModule = sub->Root()->AddChild(lib.Join("lib.lku"), 0, 0, nullptr);
    libModule->AddChild(lib.Join("lib.c"), 0, 0, nullptr);
    Save();
    ASSERT_EQ(Run("make -f demo.mak > out.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("out.txt"));
    EXPECT_TRUE(lib.Join("lib.lku").Exists());
    EXPECT_TRUE(lib.Join("lib.dir/lib.zob").Exists());
    EXPECT_TRUE(work.Join("app.lku").Exists());
}

// A saved project traced by make imports back to its modules and sources, with the compiler options
// of its elements.
TEST_F(SavedProject, ClosedLoop) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Save();
    ASSERT_EQ(Run("make -n -B -r --debug=v -f demo.mak > trace.txt 2>&1"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *imported = shell.CurrentProject();
    EXPECT_EQ(Tree(imported->Root()), "trace.mak(app.lku(main.c util.c))");
    EXPECT_EQ(Options(Find(imported, "app.lku", "main.c")), Options(main));
    EXPECT_EQ(Options(Find(imported, "app.lku", "util.c")), Options(util));
    // its saves write a project file of its own beside the trace, which stays as make wrote it
    const std::string trace = kit::ReadWholeFile(work.Join("trace.txt"));
    for (int save = 0; save < 2; ++save) {
        imported->SetModified(1);
        ASSERT_EQ(imported->Save(nullptr), 1);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.txt")), trace);
        EXPECT_NE(kit::ReadWholeFile(work.Join("trace.mak")).find("#BEGIN_RESERVED"), std::string::npos);
    }
}

// With a project open, the selected element's project imports the trace as a sub-project that its
// root references.
TEST_F(SavedProject, ImportIntoTheCurrentProject) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    kit::Path foreign = work.Join("foreign");
    ASSERT_EQ(std::system((std::string(MKPROJECT) + " '" + foreign.ToString() + "' foreign").c_str()), 0);
    ASSERT_EQ(Run("cd foreign && make -n -B -r --debug=v -f Makefile > ../sub.mak 2>&1"), 0);
    pwbtest::RecordingView view;
    p->SetView(&view);
    shell.SetCurrentProject(std::move(p));
    project *current = shell.CurrentProject();
    // no selected element: nothing to import into
    EXPECT_EQ(ImportProject(nullptr, work.Join("sub.mak"), std::nullopt), 0);
    view.selected = module;
    shell.messages.clear();
    shell.statuses.clear();
    ASSERT_EQ(ImportProject(nullptr, work.Join("sub.mak"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    EXPECT_EQ(shell.statuses, (std::vector<int>{48, 24}));
    EXPECT_EQ(
        Tree(current->Root()),
        "demo.mak(app.lku(main.c util.c) sub_project.mak(util.lib(util.c) app.lku(main.c common.c) tool.lku(tool.c "
        "common.c)))");
    // the trace sub.mak is not the project file; a second import of it clashes
    shell.messages.clear();
    EXPECT_EQ(ImportProject(nullptr, work.Join("sub.mak"), std::nullopt), 0);
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{3, 76, {"sub_project.mak"}}}));
    current->Close(0); // before the view goes
    shell.SetCurrentProject(nullptr);
}

} // namespace

namespace {

using pwbtest::StandInCalls;

// Names that make, the shell or a reader of the makefile could take for something else. A project
// with them saved, opened again and saved again gives back the same tree and the same files; make
// reads the makefile, a dry run runs nothing and prints the rules' commands only, and a real run
// starts the tools with each name as one argument and nothing else.
TEST_F(SavedProject, HostileFileNames) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::vector<std::string> names = {"$(shell touch PWNED).c",
                                            "a;touch PWNED;b.c",
                                            "ha#sh.c",
                                            "q\"uo.c",
                                            "\"lead.c",
                                            "sp ace.c",
                                            "two  blanks.c",
                                            "co:lon.c",
                                            "per%cent.c",
                                            "eq=ual.c",
                                            "pi|pe.c",
                                            "back`touch PWNED`.c",
                                            "it's.c",
                                            "dol$$lar.c",
                                            "end$.c",
                                            "amp&touch PWNED.c",
                                            "${PWNED}x.c",
                                            "paren(s).c",
                                            "st*ar.c",
                                            "~tilde.c",
                                            "lt<gt>.c",
                                            "ex!cl.c",
                                            "$(PWB_C_COMPILER).c",
                                            "-ofoo.c",
                                            "-c.c",
                                            "$(MAKE).c",
                                            "${MAKE}.c",
                                            "x$(MAKE)${MAKE}y.c",
                                            "back\\slash.c",
                                            "x\\ y.c",
                                            "two\\\\.c"};
    for (const std::string &name : names)
        kit::WriteWholeFile(work.Join(name), "int x;\n");
    kit::WriteWholeFile(work.Join("ok2.c"), "int y;\n");
    std::vector<projectElement *> sources = {main, util};
    for (const std::string &name : names)
        sources.push_back(module->AddChild(work.Join(name), 0, 0, nullptr));
    sources.push_back(module->AddChild(work.Join("ok2.c"), 0, 0, nullptr));
    for (projectElement *s : sources)
        ASSERT_NE(s, nullptr);
    // options of their own for the names that hold a backslash (the folder names such an element)
    optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
    optionStringParser parser(cc, 0);
    std::map<std::string, std::string> options;
    for (projectElement *s : sources)
        if (s->GetTag().Text().find('\\') != std::string::npos) {
            cc.SetValueTable(s->GetOptionTag(), parser.Parse("$(PWB_C_COMPILER) -DBACK ", p->Tag(), 2100), 0,
                             0);
            options[s->GetTag().Text()] = Options(s);
        }
    ASSERT_FALSE(options.empty());
    const std::string tree = Tree(p->Root());
    Save();
    const std::string saved = kit::ReadWholeFile(work.Join("demo.mak"));

    ASSERT_EQ(Run("make -n -f demo.mak > n.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("n.txt")) << saved;
    EXPECT_FALSE(work.Join("PWNED").Exists()) << saved;
    EXPECT_FALSE(dir.Join("tools.log").Exists());
    EXPECT_EQ(Lines(kit::ReadWholeFile(work.Join("n.txt"))).size(), sources.size() + 1)
        << kit::ReadWholeFile(work.Join("n.txt"));

    ASSERT_EQ(Run("make -f demo.mak > out.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("out.txt")) << saved;
    EXPECT_FALSE(work.Join("PWNED").Exists()) << saved;
    EXPECT_TRUE(work.Join("app.lku").Exists());
    std::vector<std::vector<std::string>> calls = StandInCalls(dir.Join("tools.log"));
    ASSERT_EQ(calls.size(), sources.size() + 1);
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = sources[i]->GetTag().Text();
        const std::string object = "demo.dir/" + name.substr(0, name.rfind('.')) + ".zob";
        // a name that begins with '-' is given in the current directory, as no option
        EXPECT_EQ(std::count(calls[i].begin(), calls[i].end(), InCurrentDirectory(name)), 1)
            << ::testing::PrintToString(calls[i]);
        EXPECT_EQ(std::count_if(calls[i].begin(), calls[i].end(),
                                [](const std::string &w) { return w.starts_with('-') && w.ends_with(".c"); }),
                  0)
            << ::testing::PrintToString(calls[i]);
        EXPECT_EQ(std::count(calls[i].begin(), calls[i].end(), object), 1) << ::testing::PrintToString(calls[i]);
        EXPECT_TRUE(work.Join(object).Exists()) << object;
        EXPECT_EQ(std::count(calls.back().begin(), calls.back().end(), object), 1) << object;
    }
    EXPECT_EQ(Run("make -q -f demo.mak app.lku"), 0);

    project *raw = p.release();
    raw->Close(0);
    delete raw;
    shell.messages.clear();
    ASSERT_EQ(OpenProject(nullptr, work.Join("demo.mak")), 1) << ::testing::PrintToString(shell.messages);
    project *opened = shell.CurrentProject();
    EXPECT_EQ(Tree(opened->Root()), tree);
    EXPECT_TRUE(shell.messages.empty()) << ::testing::PrintToString(shell.messages);
    for (const auto &[name, text] : options) {
        projectElement *e = Find(opened, "app.lku", name.c_str());
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(Options(e), text) << name;
    }
    opened->SetModified(1);
    ASSERT_EQ(opened->Save(nullptr), 1);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.mak")), saved);
}

} // namespace

namespace {

// A text as one word of a POSIX shell's command line.
std::string ShellWord(const std::string &text) {
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Project names that make, the shell or a reader could take for something else. The name reaches the
// makefile, its options folder, the build directory named after the project and the command lines.
// make reads both files, a dry run prints the rules' commands only and starts no tool whatever the
// environment defines, a real run builds into the project's own build directory with each name as
// one argument, and the project opened again is the same project and saves to the same files.
TEST_F(ProjectFiles, HostileProjectNames) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::vector<std::string> names = {"d$(X)y",     "p $(shell touch PWNED)",
                                            "ha#sh",      "two  blanks",
                                            "it's",       "-dash",
                                            "$(MAKE)",    "x${X}y",
                                            "semi;colon", "back`touch PWNED`q",
                                            "\"q",        "amp&touch PWNED",
                                            "trail ",     "back\\slash"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        SCOPED_TRACE(name);
        work = dir.Join("p" + std::to_string(i));
        ::mkdir(work.ToString().c_str(), 0700);
        ::mkdir(work.Join(name + ".dir").ToString().c_str(), 0700);
        const std::vector<std::string> sources = {"ok.c", "-ofoo.c", "$(MAKE).c"};
        for (const std::string &source : sources)
            kit::WriteWholeFile(work.Join(source), "int x;\n");
        auto p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join(name + ".mak"), 0);
        projectElement *module = p->Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        ASSERT_NE(module, nullptr);
        for (const std::string &source : sources)
            ASSERT_NE(module->AddChild(work.Join(source), 0, 0, nullptr), nullptr);
        const std::string tree = Tree(p->Root());
        const std::optional<kit::Path> build = p->GetBuildDirectory();
        ASSERT_TRUE(build);
        EXPECT_EQ(build->ToString(), name + ".dir");
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        const std::string makefile = kit::ReadWholeFile(work.Join(name + ".mak"));
        const std::string folder = kit::ReadWholeFile(work.Join(name + ".opt"));
        const std::string make = "X=ZZZ make -f " + ShellWord(name + ".mak");

        ASSERT_EQ(Run(make + " -n > n.txt 2>&1"), 0)
            << kit::ReadWholeFile(work.Join("n.txt")) << makefile << folder;
        const std::string dry = kit::ReadWholeFile(work.Join("n.txt"));
        EXPECT_FALSE(work.Join("PWNED").Exists()) << makefile << folder;
        EXPECT_FALSE(dir.Join("tools.log").Exists()) << dry;
        EXPECT_EQ(Lines(dry).size(), sources.size() + 1) << dry;
        EXPECT_EQ(dry.find("ZZZ"), std::string::npos) << dry << folder;

        ASSERT_EQ(Run(make + " > out.txt 2>&1"), 0)
            << kit::ReadWholeFile(work.Join("out.txt")) << makefile << folder;
        EXPECT_FALSE(work.Join("PWNED").Exists()) << makefile << folder;
        std::vector<std::vector<std::string>> calls = StandInCalls(dir.Join("tools.log"));
        ASSERT_EQ(calls.size(), sources.size() + 1);
        for (size_t s = 0; s < sources.size(); ++s) {
            const std::string object =
                InCurrentDirectory(name + ".dir/" + sources[s].substr(0, sources[s].rfind('.')) + ".zob");
            EXPECT_TRUE(work.Join(object).Exists()) << object << kit::ReadWholeFile(work.Join("out.txt"));
            EXPECT_EQ(std::count(calls[s].begin(), calls[s].end(), object), 1)
                << ::testing::PrintToString(calls[s]);
            EXPECT_EQ(std::count(calls.back().begin(), calls.back().end(), object), 1)
                << ::testing::PrintToString(calls.back());
        }
        EXPECT_TRUE(work.Join("app.lku").Exists());
        std::remove(dir.Join("tools.log").ToString().c_str());
        // the project manager's own build hands every tool the words make's run handed it
        {
            kit::DirectoryScope scope(work);
            size_t call = 0;
            for (projectElement *e : {module->FirstChild(), module->FirstChild()->Next(),
                                      module->FirstChild()->Next()->Next(), module}) {
                std::vector<CommandLines> commands;
                std::vector<std::string> pcOs;
                ASSERT_EQ(ts->GetActionExecuteCommandLines(p.get(), e, e->GetBuildActionTag(), &commands, 0, &pcOs),
                          0);
                // each word as the tool runner makes it an argument
                std::vector<std::string> words;
                for (const std::string &w : commands.at(0)) {
                    std::vector<std::string> split = ::SplitCommandLine(w);
                    words.push_back(split.size() == 1 ? split[0] : w);
                }
                ASSERT_LT(call, calls.size());
                EXPECT_EQ(words, calls[call]) << e->GetTag().Text();
                ++call;
            }
        }

        // saved again built: no element left to build in the folder's list
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        const std::string built = kit::ReadWholeFile(work.Join(name + ".opt"));
        EXPECT_EQ(kit::ReadWholeFile(work.Join(name + ".mak")), makefile);
        p->Close(0);
        p.reset();
        shell.messages.clear();
        ASSERT_EQ(OpenProject(nullptr, work.Join(name + ".mak")), 1)
            << ::testing::PrintToString(shell.messages);
        project *opened = shell.CurrentProject();
        EXPECT_TRUE(shell.messages.empty()) << ::testing::PrintToString(shell.messages);
        EXPECT_EQ(Tree(opened->Root()), tree);
        EXPECT_EQ(opened->GetBuildDirectory(), build);
        opened->SetModified(1);
        ASSERT_EQ(opened->Save(nullptr), 1);
        EXPECT_EQ(kit::ReadWholeFile(work.Join(name + ".mak")), makefile);
        EXPECT_EQ(kit::ReadWholeFile(work.Join(name + ".opt")), built);
        opened->Close(0);
        shell.SetCurrentProject(nullptr);
    }
}

// A name that no makefile line can hold (a line end would start a line of its own: a rule, or a
// command) fails the save as a failed write does: message 1,41, and the files stay as they were.
TEST_F(SavedProject, NamesNoLineCanHoldFailTheSave) {
    Save();
    const std::string makefile = kit::ReadWholeFile(work.Join("demo.mak"));
    const std::string folder = kit::ReadWholeFile(work.Join("demo.opt"));
    for (const char *name : {"x.c\n\ttouch PWNED;y.c", "cr\r.c", "tab\t.c"}) {
        SCOPED_TRACE(name);
        kit::WriteWholeFile(work.Join(name), "int x;\n");
        projectElement *bad = module->AddChild(work.Join(name), 0, 0, nullptr);
        ASSERT_NE(bad, nullptr);
        shell.messages.clear();
        p->SetModified(1);
        EXPECT_EQ(p->Save(nullptr), 0);
        ASSERT_FALSE(shell.messages.empty());
        EXPECT_EQ(shell.messages.back().kind, 1);
        EXPECT_EQ(shell.messages.back().number, 41);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.mak")), makefile);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("demo.opt")), folder);
        ASSERT_EQ(bad->Remove(), 1);
    }
}

} // namespace

namespace {

// A trace is shell text that make has expanded already: the '$' that make printed were '$$' in the
// traced makefile. The imported project hands make that text back, so that make prints (and the
// shell gets) what the trace shows and a dry run runs nothing the text holds.
TEST_F(ProjectFiles, TracedTextReachesMakeAsTraced) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    ::mkdir(work.ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("b.c"), "int b;\n");
    kit::WriteWholeFile(work.Join("c.c"), "int c;\n");
    kit::WriteWholeFile(work.Join("Makefile"),
                        "app.lku: b.zob c.zob\n"
                        "\tqp44cc -o app.lku b.zob c.zob\n"
                        "b.zob: b.c\n"
                        "\tqp44cc -c -DV=$$(shell touch PWNED2) -I$$HOME/inc b.c -o b.zob\n"
                        "c.zob: c.c\n"
                        "\tqp44cc -c -I$$HOME/inc c.c -o c.zob\n");
    ASSERT_EQ(Run("make -n -B -r -d -f Makefile > trace.txt 2>&1"), 0);
    const std::string trace = kit::ReadWholeFile(work.Join("trace.txt"));
    ASSERT_NE(trace.find("-DV=$(shell touch PWNED2) -I$HOME/inc b.c"), std::string::npos) << trace;
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *p = shell.CurrentProject();
    EXPECT_EQ(Tree(p->Root()), "trace.mak(app.lku(b.c c.c))");
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    const std::string makefile = kit::ReadWholeFile(work.Join("trace.mak"));
    const std::string folder = kit::ReadWholeFile(work.Join("trace.opt"));
    ASSERT_EQ(Run("make -n -f trace.mak > n.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("n.txt"));
    const std::string dry = kit::ReadWholeFile(work.Join("n.txt"));
    EXPECT_FALSE(work.Join("PWNED2").Exists()) << makefile << folder;
    EXPECT_FALSE(dir.Join("tools.log").Exists()) << dry;
    std::vector<std::string> lines = Lines(dry);
    ASSERT_EQ(lines.size(), 3u) << dry;
    for (int i : {0, 1})
        EXPECT_NE(lines[i].find(" -I$HOME/inc "), std::string::npos) << dry << folder;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "qp44cc -c -I$HOME/inc -DV=$(shell touch PWNED2) b.c -o "
                                                     "b.zob"),
              1)
        << dry << folder;
    // the project manager's own build hands the compiler the words the shell makes of make's line,
    // $HOME expanded; the command the shell would run for $(...) it refuses to build, saying why
    kit::DirectoryScope scope(work);
    std::vector<CommandLines> commands;
    std::vector<std::string> pcOs;
    projectElement *c = Find(p, "app.lku", "c.c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ts->GetActionExecuteCommandLines(p, c, c->GetBuildActionTag(), &commands, 0, &pcOs), 0);
    const char *home = std::getenv("HOME");
    EXPECT_EQ(commands.at(0),
              (CommandLines{"qp44cc", "-c", "-I" + std::string(home ? home : "") + "/inc", "c.c", "-o", "c.zob"}));
    projectElement *b = Find(p, "app.lku", "b.c");
    ASSERT_NE(b, nullptr);
    shell.messages.clear();
    commands.clear();
    EXPECT_NE(ts->GetActionExecuteCommandLines(p, b, b->GetBuildActionTag(), &commands, 0, &pcOs), 0);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].number, 21);
    EXPECT_NE(shell.messages[0].arguments.at(0).find("$("), std::string::npos);
    EXPECT_FALSE(work.Join("PWNED2").Exists());
}

} // namespace

namespace {

// The project's own makefile quotes names for the shell; a trace of it splits its command lines as
// the shell does. Saved, traced by make, imported and saved again, a project keeps its sources and
// the options of each.
TEST_F(SavedProject, RoundTripThroughATrace) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::vector<std::string> names = {"a b.c", "it's.c", "back\\slash.c", "two  blanks.c"};
    optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
    optionStringParser parser(cc, 0);
    for (const std::string &name : names) {
        kit::WriteWholeFile(work.Join(name), "int x;\n");
        projectElement *e = module->AddChild(work.Join(name), 0, 0, nullptr);
        ASSERT_NE(e, nullptr) << name;
    }
    cc.SetValueTable(Find(p.get(), "app.lku", "a b.c")->GetOptionTag(),
                     parser.Parse("$(PWB_C_COMPILER) -DTWO=\"two words\" -Iinc ", p->Tag(), 2100), 0, 0);
    const std::string tree = Tree(p->Root());
    std::map<std::string, std::string> options;
    for (projectElement *s = module->FirstChild(); s; s = s->Next())
        if (!s->IsContainer())
            options[s->GetTag().Text()] = Options(s);
    Save();
    ASSERT_EQ(Run("make -n -B -d -f demo.mak > trace.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("trace.txt"));
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *imported = shell.CurrentProject();
    EXPECT_EQ(Tree(imported->Root()), "trace.mak(app.lku(main.c util.c a b.c it's.c back\\slash.c two  blanks.c))");
    for (const auto &[name, text] : options) {
        projectElement *e = Find(imported, "app.lku", name.c_str());
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(Options(e), text) << name;
    }
    imported->SetModified(1);
    ASSERT_EQ(imported->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    // make runs the saved import: each object where the trace had it, each name one word
    ASSERT_EQ(Run("make -B -f trace.mak > out.txt 2>&1"), 0) << kit::ReadWholeFile(work.Join("out.txt"))
                                                          << kit::ReadWholeFile(work.Join("trace.mak"));
    std::vector<std::vector<std::string>> calls = StandInCalls(dir.Join("tools.log"));
    ASSERT_EQ(calls.size(), names.size() + 3);
    for (const std::string &name : names) {
        const std::string object = "demo.dir/" + name.substr(0, name.rfind('.')) + ".zob";
        EXPECT_TRUE(work.Join(object).Exists()) << object;
        EXPECT_EQ(std::count(calls.back().begin(), calls.back().end(), object), 1) << object;
    }
    const auto compile = std::find_if(calls.begin(), calls.end(), [](const std::vector<std::string> &c) {
        return std::count(c.begin(), c.end(), "a b.c") == 1;
    });
    ASSERT_NE(compile, calls.end());
    EXPECT_EQ(std::count(compile->begin(), compile->end(), "-DTWO=two words"), 1)
        << ::testing::PrintToString(*compile);
}

} // namespace

namespace {

// A name that stands for a named pipe or a device, or a file larger than a reader holds: opening it
// as a project, importing it, loading it as an options folder or a macro file, and saving the
// configuration onto it are refused with the reason, without waiting and without reading it.
TEST_F(ProjectFiles, NamesThatAreNoRegularFiles) {
    ::mkdir(work.ToString().c_str(), 0700);
    const std::string pipe = work.Join("pipe.mak").ToString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = work.Join("large.mak").ToString();
    {
        int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kUserFileLimit) + 1), 0); // sparse: no disk taken
        ::close(fd);
    }
    struct Case {
        std::string path, why;
    } cases[] = {
        {pipe, "it is a named pipe, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        {large, "it is larger than " + std::to_string(kUserFileLimit) + " bytes"},
    };
    const std::string text = "#BEGIN_RESERVED\nPWB_VERSION=2.10\n#END_RESERVED\nall: x.lku\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const RecordingShell::Message refused{3, 130, {c.path, c.why}};
        auto check = [&](const char *what, const std::function<int()> &operation, int failed) {
            SCOPED_TRACE(what);
            std::optional<pipeWriter> writer;
            if (c.path == pipe)
                writer.emplace(pipe, text);
            shell.messages.clear();
            shell.answers = {1};
            EXPECT_EQ(operation(), failed);
            EXPECT_EQ(shell.CurrentProject(), nullptr);
            if (writer) {
                EXPECT_EQ(writer->Unread(), text);
            }
        };
        check("open", [&] { return OpenProject(nullptr, kit::Path(c.path)); }, 0);
        EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{refused}));
        check("import", [&] { return ImportProject(nullptr, kit::Path(c.path), std::nullopt); }, 0);
        EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{refused}));
        check("options folder", [&] {
            project p;
            p.SetToolset(ts.get());
            p.InitNewProject(work.Join("p.mak"), 0);
            ts->CreateMacroTable(p.Tag());
            return optionsFolder(&p, ts.get()).Load(kit::Path(c.path), 1, 0);
        }, 1);
        EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{refused}));
        check("macro file", [&] {
            NamedValues macros;
            return toolset::ReadImportedMacroFile(c.path, nullptr, &macros, nullptr, nullptr);
        }, 14);
        EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{refused}));
        if (c.path != large) {
            const kit::Path target(c.path);
            check("configuration", [&] { return ts->SaveConfiguration(&target); }, 0);
        }
    }
    EXPECT_EQ(std::filesystem::file_size(large), kUserFileLimit + 1);
}

} // namespace

namespace {

// An imported project has no project file yet: Save project as writes its files and reports nothing.
TEST_F(ProjectFiles, SaveAsAfterAnImport) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Generate("foreign");
    ASSERT_EQ(Run("make -n -B -r -d -f Makefile > trace.txt 2>&1"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    shell.messages.clear();
    kit::DirectoryScope scope(work);
    EXPECT_EQ(SaveProjectAs(nullptr, work.Join("board.mak"), kFormatSun), 1);
    EXPECT_TRUE(shell.messages.empty()) << ::testing::PrintToString(shell.messages);
    EXPECT_NE(kit::ReadWholeFile(work.Join("board.mak")).find("#BEGIN_RESERVED"), std::string::npos);
    EXPECT_TRUE(work.Join("board.opt").Exists());
    EXPECT_FALSE(work.Join("trace.mak").Exists());
}

} // namespace

namespace {

// Importing a program of many sources hands the plug-in each command line of the trace a bounded
// number of times: the link line, which names every object, goes once, not once with each source.
TEST_F(ProjectFiles, EachTracedCommandGoesToThePlugInOnce) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    for (int sources : {10, 300}) {
        SCOPED_TRACE(sources);
        work = dir.Join("w" + std::to_string(sources));
        Generate("bigforeign 2 " + std::to_string(sources));
        ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1"), 0);
        project p;
        p.SetToolset(ts.get());
        p.SetDirectory(work);
        long imported = 0;
        {
            projectMakefile importer(&p, work.Join("trace.txt"), 1, kFormatSun);
            kit::DirectoryScope scope(work);
            ASSERT_EQ(importer.Import(), 1) << ::testing::PrintToString(shell.messages);
            imported = importer.CommandLinesImported();
        }
        int elements = 0;
        for (projectElement *m = p.Root()->FirstChild(); m; m = m->Next())
            for (projectElement *s = m->FirstChild(); s; s = s->Next())
                elements += s->IsContainer() ? 0 : 1;
        EXPECT_EQ(elements, 2 * sources);
        const long commands = 2 * (sources + 1); // a compile per source, a link per program
        EXPECT_LE(imported, commands);
        // the link line's options: the objects and the output taken off, nothing left
        EXPECT_EQ(ts->GetOptionSet(Name("LINKER"))->GetOptionString(p.Root()->FirstChild()->GetOptionTag(), 0),
                  ts->GetOptionSet(Name("LINKER"))->GetOptionString(p.Tag(), 0));
        p.Close(0);
    }
}

} // namespace

namespace {

// What make and the own build find out of date once the files have the given times: every target
// make -q takes as out of date, and the targets of the elements Build collects.
class PrerequisitesMakeReads : public ProjectFiles {
  protected:
    // Every file of the work directory at one time, the targets later, then the touched file later
    // still, all after the elements' own times: no waiting on the clock.
    void Times(const std::vector<std::string> &targets, const std::string &touched) {
        const long base = static_cast<long>(std::time(nullptr)) + 1000;
        ASSERT_EQ(Run("find . -type f -exec touch -d @" + std::to_string(base) + " {} +"), 0);
        for (const std::string &t : targets)
            ASSERT_EQ(Run("touch -d @" + std::to_string(base + 100) + " '" + t + "'"), 0);
        ASSERT_EQ(Run("touch -d @" + std::to_string(base + 200) + " '" + touched + "'"), 0);
    }
    std::set<std::string> MakeOutOfDate(const std::string &makefile, const std::vector<std::string> &targets) {
        std::set<std::string> out;
        for (const std::string &t : targets)
            if (Run("make -q -f " + makefile + " '" + t + "' > /dev/null 2>&1") != 0)
                out.insert(t);
        return out;
    }
    std::set<std::string> BuildOutOfDate(project *p) {
        BuildSteps steps;
        kit::DirectoryScope scope(work);
        p->CollectBuildSteps(steps, 1, p->Root());
        std::set<std::string> out;
        for (const auto &[e, action] : steps.rows)
            if (std::optional<kit::Path> target = e->GetTargetPath())
                out.insert(target->ToString());
        return out;
    }
    project *Reopen(const std::string &makefile) {
        if (project *p = shell.CurrentProject())
            p->Close(0);
        shell.SetCurrentProject(nullptr);
        EXPECT_EQ(OpenProject(nullptr, work.Join(makefile)), 1) << ::testing::PrintToString(shell.messages);
        return shell.CurrentProject();
    }
};

// A trace whose object has a header its source does not include: once a file changes, the imported
// project's Build collects what make finds out of date, under the traced makefile and under the
// project's own once saved. Imported again and saved, the project keeps one copy of the imported rules.
TEST_F(PrerequisitesMakeReads, ImportedHeaders) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    ::mkdir(work.ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("m.c"), "int m;\n");
    kit::WriteWholeFile(work.Join("n.c"), "int n;\n");
    kit::WriteWholeFile(work.Join("f.h"), "\n");
    kit::WriteWholeFile(work.Join("g.h"), "\n");
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: m.zob n.zob\n\tqp44cc -o app.lku m.zob n.zob\n"
                                               "m.zob: m.c f.h\n\tqp44cc -c m.c -o m.zob\n"
                                               "n.zob: n.c g.h\n\tqp44cc -c n.c -o n.zob\n");
    ASSERT_EQ(Run("make -n -B -r -d -f Makefile > trace.txt 2>&1"), 0);
    const std::vector<std::string> targets = {"m.zob", "n.zob", "app.lku"};
    for (int import = 0; import < 2; ++import) {
        SCOPED_TRACE(import);
        if (project *open = shell.CurrentProject())
            open->Close(0);
        shell.SetCurrentProject(nullptr);
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages);
        project *p = shell.CurrentProject();
        ASSERT_EQ(Tree(p->Root()), "trace.mak(app.lku(m.c n.c))");
        for (int save = 0; save < 3; ++save) {
            SCOPED_TRACE(save);
            if (save > 0) {
                p->SetModified(1);
                ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
            }
            for (const char *touched : {"f.h", "g.h", "m.c", "n.zob"}) {
                SCOPED_TRACE(touched);
                Times(targets, touched);
                EXPECT_EQ(BuildOutOfDate(p), MakeOutOfDate(save ? "trace.mak" : "Makefile", targets));
            }
        }
        Times(targets, "f.h");
        EXPECT_EQ(BuildOutOfDate(p), (std::set<std::string>{"m.zob", "app.lku"}));
        const std::string makefile = kit::ReadWholeFile(work.Join("trace.mak"));
        size_t copies = 0;
        for (size_t at = 0; (at = makefile.find(kImportedRulesHeading, at)) != std::string::npos; ++at)
            ++copies;
        EXPECT_EQ(copies, 1u) << makefile;
    }
}

// Objects traced where the imported project's build folder puts them and objects traced elsewhere:
// the first save after the import writes each object as a reopen reads it back, so that a reopen and
// save changes neither file of the project.
TEST_F(PrerequisitesMakeReads, AReopenAndSaveAfterTheImportChangesNothing) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    ::mkdir(work.ToString().c_str(), 0700);
    ::mkdir(work.Join("trace.dir").ToString().c_str(), 0700);
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("m.c"), "int m;\n");
    kit::WriteWholeFile(work.Join("n.c"), "int n;\n");
    kit::WriteWholeFile(work.Join("Makefile"),
                        "app.lku: trace.dir/m.zob obj/n.zob\n\tqp44cc -o app.lku trace.dir/m.zob obj/n.zob\n"
                        "trace.dir/m.zob: m.c\n\tqp44cc -c -g m.c -o trace.dir/m.zob\n"
                        "obj/n.zob: n.c\n\tqp44cc -c -DN=1 n.c -o obj/n.zob\n");
    ASSERT_EQ(Run("make -n -B -r -d -f Makefile > trace.txt 2>&1"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    ASSERT_EQ(shell.CurrentProject()->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    const std::string makefile = kit::ReadWholeFile(work.Join("trace.mak"));
    const std::string folder = kit::ReadWholeFile(work.Join("trace.opt"));
    EXPECT_NE(makefile.find("obj/n.zob"), std::string::npos) << makefile;
    project *p = Reopen("trace.mak");
    ASSERT_NE(p, nullptr);
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.mak")), makefile);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.opt")), folder);
}

// The rules the user writes around the reserved part, in the forms make reads: for each changed
// prerequisite, Build collects what make -q finds out of date.
TEST_F(PrerequisitesMakeReads, UserRules) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    ::mkdir(work.ToString().c_str(), 0700);
    ::mkdir(work.Join("demo.dir").ToString().c_str(), 0700);
    for (const char *file : {"main.c", "util.c", "extra.h", "a b.h", "link.ld", "order.h", "later.h", "other.h",
                             "hash#.h", "comment.h"})
        kit::WriteWholeFile(work.Join(file), "\n");
    {
        project p;
        p.SetToolset(ts.get());
        p.InitNewProject(work.Join("demo.mak"), 0);
        projectElement *module = p.Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        module->AddChild(work.Join("main.c"), 0, 0, nullptr);
        module->AddChild(work.Join("util.c"), 0, 0, nullptr);
        p.SetModified(1);
        ASSERT_EQ(p.Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        p.Close(0);
    }
    const std::string saved = kit::ReadWholeFile(work.Join("demo.mak"));
    const std::vector<std::string> targets = {"demo.dir/main.zob", "demo.dir/util.zob", "app.lku"};
    struct Case {
        const char *head, *tail, *touched;
    } cases[] = {
        {"", "demo.dir/main.zob : extra.h\n", "extra.h"},
        {"", "demo.dir/main.zob: extra.h\n", "extra.h"},
        {"demo.dir/util.zob: extra.h\n", "", "extra.h"},
        {"", "$(PWB_BUILD_DIRECTORY)/util.zob : a\\ b.h\n", "a b.h"},
        {"", "app.lku: link.ld\n", "link.ld"},
        {"", "demo.dir/main.zob demo.dir/util.zob: \\\n  later.h\n", "later.h"},
        {"", "demo.dir/main.zob: extra.h ; @true\n", "extra.h"},
        {"", "demo.dir/main.zob: | order.h\n", "order.h"},
        {"", "demo.dir/main.zob: extra.h # comment.h\n", "comment.h"},
        {"", "demo.dir/main.zob: hash\\#.h\n", "hash#.h"},
        {"", "NAME := demo.dir/main.zob: other.h\n", "other.h"},
        {"", "NAME = demo.dir/main.zob: other.h\n", "other.h"},
        {"", "define TEXT\ndemo.dir/main.zob: other.h\nendef\n", "other.h"},
        {"", "%.zob: other.h\n", "other.h"},
        {"", "demo.dir/main.zob: $(NOT_SET) other.h\n", "other.h"},
    };
    const size_t begin = saved.find("#BEGIN_RESERVED");
    ASSERT_NE(begin, std::string::npos);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.head) + c.tail);
        kit::WriteWholeFile(work.Join("demo.mak"), saved.substr(0, begin) + c.head + saved.substr(begin) + c.tail);
        project *p = Reopen("demo.mak");
        ASSERT_NE(p, nullptr);
        Times(targets, c.touched);
        EXPECT_EQ(BuildOutOfDate(p), MakeOutOfDate("demo.mak", targets));
    }
}

} // namespace

namespace {

// Sources whose names differ only in case are two files with options of their own, in the options
// folder and on their command lines; the folder's list of modified elements is make text that
// expands to the names, also where the makefile exports every variable.
TEST_F(ProjectFiles, NamesDifferingOnlyInCase) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    ::mkdir(work.ToString().c_str(), 0700);
    const std::string name = "p $(shell touch PWNED)";
    ::mkdir(work.Join(name + ".dir").ToString().c_str(), 0700);
    for (const char *source : {"A.c", "a.c", "$(shell touch PWNED).c"})
        kit::WriteWholeFile(work.Join(source), "int x;\n");
    auto p = std::make_unique<project>();
    p->SetToolset(ts.get());
    p->InitNewProject(work.Join(name + ".mak"), 0);
    projectElement *module = p->Root()->AddChild(work.Join("prog.lku"), 0, 0, nullptr);
    projectElement *upper = module->AddChild(work.Join("A.c"), 0, 0, nullptr);
    projectElement *lower = module->AddChild(work.Join("a.c"), 0, 0, nullptr);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(module->AddChild(work.Join("$(shell touch PWNED).c"), 0, 0, nullptr), nullptr);
    optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
    optionStringParser parser(cc, 0);
    cc.SetValueTable(upper->GetOptionTag(), parser.Parse("$(PWB_C_COMPILER) -O2 -DUPPER ", p->Tag(), 2100), 0, 0);
    const std::string upperOptions = Options(upper), lowerOptions = Options(lower);
    EXPECT_NE(upperOptions.find("-DUPPER"), std::string::npos);
    EXPECT_EQ(lowerOptions.find("-DUPPER"), std::string::npos);
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    // a makefile of the user's that exports every variable to the commands
    const kit::Path makefile = work.Join(name + ".mak");
    kit::WriteWholeFile(makefile, "export\n" + kit::ReadWholeFile(makefile));
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    const std::string folder = kit::ReadWholeFile(work.Join(name + ".opt"));
    EXPECT_NE(folder.find("#PWB_C_COMPILER__prog.lku@A.c="), std::string::npos) << folder;
    EXPECT_EQ(folder.find("#PWB_C_COMPILER__prog.lku@a.c="), std::string::npos) << folder;
    EXPECT_NE(folder.find("PWB_MODIFIED_LIST= prog.lku@A.c prog.lku@a.c prog.lku@$$(shell\\ touch\\ PWNED).c prog.lku \n"),
              std::string::npos)
        << folder;

    ASSERT_EQ(Run("make -f " + ShellWord(name + ".mak") + " > out.txt 2>&1"), 0)
        << kit::ReadWholeFile(work.Join("out.txt")) << folder;
    EXPECT_FALSE(work.Join("PWNED").Exists()) << folder;
    std::vector<std::vector<std::string>> calls = StandInCalls(dir.Join("tools.log"));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::count(calls[0].begin(), calls[0].end(), "-DUPPER"), 1) << ::testing::PrintToString(calls[0]);
    EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "-DUPPER"), 0) << ::testing::PrintToString(calls[1]);

    // opened again, each keeps its own options
    p->Close(0);
    p.reset();
    shell.messages.clear();
    ASSERT_EQ(OpenProject(nullptr, makefile), 1) << ::testing::PrintToString(shell.messages);
    project *opened = shell.CurrentProject();
    EXPECT_EQ(Options(Find(opened, "prog.lku", "A.c")), upperOptions);
    EXPECT_EQ(Options(Find(opened, "prog.lku", "a.c")), lowerOptions);
    opened->Close(0);
    shell.SetCurrentProject(nullptr);
}

// Options folders of earlier versions name elements lower-cased: they read as before.
TEST_F(ProjectFiles, LowerCasedNamesOfEarlierFoldersStillRead) {
    ::mkdir(work.ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("Main.c"), "int x;\n");
    {
        project p;
        p.SetToolset(ts.get());
        p.InitNewProject(work.Join("old.mak"), 0);
        projectElement *module = p.Root()->AddChild(work.Join("Prog.lku"), 0, 0, nullptr);
        ASSERT_NE(module->AddChild(work.Join("Main.c"), 0, 0, nullptr), nullptr);
        p.SetModified(1);
        ASSERT_EQ(p.Save(nullptr), 1);
        p.Close(0);
    }
    // the folder as an earlier version wrote it: the element lower-cased
    std::string folder = kit::ReadWholeFile(work.Join("old.opt"));
    const std::string line = "#PWB_C_COMPILER__prog.lku@main.c= $(PWB_C_COMPILER) -DOLD \n";
    const size_t linker = folder.find("PWB_LINKER_CMD=");
    ASSERT_NE(linker, std::string::npos);
    folder.insert(linker, line);
    kit::WriteWholeFile(work.Join("old.opt"), folder);
    ASSERT_EQ(OpenProject(nullptr, work.Join("old.mak")), 1) << ::testing::PrintToString(shell.messages);
    project *opened = shell.CurrentProject();
    projectElement *main = Find(opened, "Prog.lku", "Main.c");
    ASSERT_NE(main, nullptr);
    EXPECT_NE(Options(main).find("-DOLD"), std::string::npos) << Options(main);
    opened->Close(0);
    shell.SetCurrentProject(nullptr);
}

} // namespace
