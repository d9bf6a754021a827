#include "toolsetplugin/qp44o18.h"

#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

using namespace pwb;
using kit::Name;

namespace {

// A project over a source tree written by the test, with a fake root directory.
class Dependencies : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qp44o18_deps.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        for (const char *d : {"w", "w/inc", "sys", "root", "root/lib", "root/include", "root/stdcfg", "home"})
            ::mkdir(dir.Join(d).ToString().c_str(), 0700);
        work = dir.Join("w");
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        ::setenv("QP44ROOT", dir.Join("root").ToString().c_str(), 1);
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("app.mak"), 0);
        ts->SetProjectSystemDependenciesPathsList({{dir.Join("sys").ToString(), 1}}, p->Tag(), 0);
        module = p->Root()->AddChild(work.Join("app.lku"), 0, 1, nullptr);
    }
    void TearDown() override {
        p.reset();
        ts.reset();
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    void Write(const std::string &name, const std::string &text) {
        kit::WriteWholeFile(dir.Join(name), text);
    }
    // Runs the tree generator in a directory below the test's.
    void Generate(const std::string &where, const std::string &arguments) {
        std::string command = std::string(MKPROJECT) + " '" + dir.Join(where).ToString() + "' " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void SetOption(projectElement *e, const char *tool, const char *option, Value value) {
        optionSet &set = *ts->GetOptionSet(Name(tool));
        if (!set.HasValueTable(p->Tag()))
            set.SetValueTable(p->Tag(), *set.GetValueTable(p->Tag()), 0, 0);
        ValueArray values = *set.GetValueTable(e->GetOptionTag());
        values[static_cast<size_t>(set.GetSingleOptionPosition(Name(option)))] = std::move(value);
        set.SetValueTable(e->GetOptionTag(), values, 0, 0);
    }
    std::vector<std::string> Deps(projectElement *e, const char *action, bool makefile) {
        PathList list;
        int r = makefile ? ts->GetActionMakefileDependencies(p.get(), e, Name(action), &list)
                         : ts->GetActionDisplayDependencies(p.get(), e, Name(action), &list);
        EXPECT_EQ(r, 0);
        std::vector<std::string> names;
        for (const kit::Path &path : list)
            names.push_back(p->GetAbsolutePath(path).RelativeTo(dir).ToString());
        return names;
    }
    RecordingShell shell;
    kit::Path dir, work;
    std::unique_ptr<toolset> ts;
    std::unique_ptr<project> p;
    projectElement *module = nullptr;
};

TEST_F(Dependencies, IncludeScan) {
    Generate("w", "includes");
    Generate(".", "root");
    ::setenv("QP44ROOT", dir.Join("root").ToString().c_str(), 1);
    ts->SetProjectSystemDependenciesPathsList({{work.Join("sys").ToString(), 1}}, p->Tag(), 0);
    projectElement *a = module->AddChild(work.Join("a.c"), 0, 1, nullptr);
    SetOption(a, "C_COMPILER", "-I", work.Join("sys").ToString()); // <sys.h> is found in a system directory
    EXPECT_EQ(Deps(a, "C Compile", false),
              (std::vector<std::string>{"w/x.h", "w/y.h", "root/include/std.h", "w/missing.h"}));
    // A second call finds every entry marked again; the makefile form lists existing files only.
    EXPECT_EQ(Deps(a, "C Compile", true), (std::vector<std::string>{"w/x.h", "w/y.h", "root/include/std.h"}));

    // "-nostdinc" keeps system includes out of the root; "-I" directories come before it.
    projectElement *b = module->AddChild(work.Join("b.c"), 0, 1, nullptr);
    SetOption(b, "C_COMPILER", "-nostdinc", "-nostdinc");
    EXPECT_TRUE(Deps(b, "C Compile", true).empty());
    SetOption(b, "C_COMPILER", "-I", "inc");
    EXPECT_EQ(Deps(b, "C Compile", true), std::vector<std::string>{"w/inc/std.h"});
}

TEST_F(Dependencies, DeepChain) {
    const int depth = 10000;
    Generate("w", "chain 10000");
    projectElement *deep = module->AddChild(work.Join("deep.c"), 0, 1, nullptr);
    std::vector<std::string> deps = Deps(deep, "C Compile", true);
    ASSERT_EQ(deps.size(), static_cast<size_t>(depth));
    EXPECT_EQ(deps.back(), "w/h9999.h");
}

TEST_F(Dependencies, OptionFilesAndStartupFiles) {
    Write("w/s.c", "");
    module->AddChild(work.Join("s.c"), 0, 1, nullptr);
    Generate(".", "root");
    Write("home/qp44.rc", "");
    ::setenv("HOME", dir.Join("home").ToString().c_str(), 1);
    SetOption(module, "LINKER", "-runtime", "c2");
    SetOption(module, "LINKER", "libraries", "libc.a");
    EXPECT_EQ(Deps(module, "Link", true),
              (std::vector<std::string>{"w/app.dir/s.zob", "root/lib/libc.a", "root/stdcfg/c2lku.cfg",
                                        "root/qp44rc", "home/qp44.rc"}));
    SetOption(module, "LINKER", "-romimage", "-romimage");
    SetOption(module, "LINKER", "-nolibsearch", "-nolibsearch");
    EXPECT_EQ(Deps(module, "Link", false),
              (std::vector<std::string>{"w/libc.a", "root/stdcfg/c2rom.cfg", "root/qp44rc", "home/qp44.rc"}));
    ::unsetenv("QP44ROOT");
    std::vector<std::string> noRoot = Deps(module, "Link", false);
    EXPECT_EQ(std::count(noRoot.begin(), noRoot.end(), "home/qp44.rc"), 0);
    EXPECT_EQ(std::count(noRoot.begin(), noRoot.end(), "root/qp44rc"), 0);
    PathList list;
    EXPECT_EQ(ts->GetActionMakefileDependencies(p.get(), module, Name("Simulate"), &list), 21);
}

} // namespace

namespace {

TEST_F(Dependencies, ImportedOptions) {
    projectElement *source = module->AddChild(work.Join("src/main.c"), 0, 1, nullptr);
    std::optional<ImportedOptionList> records;
    qp44o18::ImportOptions(ts.get(), nullptr, nullptr, nullptr, nullptr, 0, &records); // reset
    EXPECT_FALSE(records);
    CommandLines lines = {
        "qp44cc -o app.lku main.zob extra.zob -L lib",
        "/opt/qp44/bin/qp44cc -c -g src/main.c -DX=1",
        "cc -c other.c",
        "qp44libr app.lku main.zob -r",
    };
    records = ts->ImportOptions(p.get(), module, source, &lines, static_cast<int>(lines.size()));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);           // the librarian's line is not one of this module's
    EXPECT_EQ((*records)[0].element, source); // the second element's line goes first
    EXPECT_EQ((*records)[0].toolTag, Name("C_COMPILER"));
    EXPECT_EQ((*records)[0].optionString, "-g -DX=1 ");
    EXPECT_EQ((*records)[1].toolTag, Name("LINKER"));
    EXPECT_EQ((*records)[1].optionString, "extra.zob -Llib "); // the option and its value one word
    projectElement *library = p->Root()->AddChild(work.Join("mylib.lib"), 0, 1, nullptr);
    CommandLines librarian = {"qp44libr mylib.lib main.zob -r app.lku"};
    records = ts->ImportOptions(p.get(), library, nullptr, &librarian, 1);
    ASSERT_TRUE(records && records->size() == 1u);
    EXPECT_EQ((*records)[0].toolTag, Name("LIBRARIAN"));
    // app.lku was collected from the linker's line, but here it is the value of the librarian's -r
    EXPECT_EQ((*records)[0].optionString, "main.zob '-r' app.lku ");
    EXPECT_FALSE(ts->ImportOptions(nullptr, nullptr, nullptr, nullptr, 0));
}

// A compiler line's words as the shell takes them: the object it names comes first in the option
// text, quoted as the option text holds a name, ahead of options whose quotes the option text cannot
// hold; an object whose name holds a double quote is not kept.
TEST_F(Dependencies, ImportedCompilerLines) {
    projectElement *source = module->AddChild(work.Join("a b.c"), 0, 1, nullptr);
    struct Case {
        const char *line, *options;
    } cases[] = {
        {"qp44cc -c -g 'a b.c' -o 'obj/a b.zob'", "-o \"obj/a b.zob\" -g "},
        {"qp44cc -c '-DQ=\"' a\\ b.c -o obj/ab.zob", "-o obj/ab.zob -DQ='\"' "},
        {"qp44cc -c -DX=\"two words\" \"a b.c\" -o 'obj/q\"uo.zob'", "-DX=\"two words\" "},
        // the text as typed, backslashes and '#' in it; a shell comment after the command is none
        {"qp44cc -c -DVERSION=\\\"1.0\\\" -DWIN=C:\\\\temp 'a b.c' -o ab.zob  # optimised",
         "-o ab.zob -DVERSION=\\\"1.0\\\" -DWIN=C:\\\\temp "},
        {"qp44cc -c '-DCOLOUR=\"#ff0000\"' -O2 a\\ b.c -o ab.zob #", "-o ab.zob -DCOLOUR='\"#ff0000\"' -O2 "},
        // lines joined by a backslash, in double quotes too, are one line of the shell
        {"qp44cc -c \"-DL=a\\\nb\" -DM=c\\\nd 'a b.c' -o ab.zob", "-o ab.zob -DL=ab -DM=cd "},
        // the source however its path is written
        {"qp44cc -c ./a\\ b.c -o ab.zob", "-o ab.zob "},
        {"qp44cc -c \"$PWD/../w/a b.c\" -o ab.zob", nullptr},
        {"qp44cc -c 'sub/../a b.c' -o ab.zob -v", "-o ab.zob -v "},
        // an option and its value given as two words: one word where the driver reads the joined word
        // so and the shell makes the same word of it, else the two words
        {"qp44cc -c -B /opt/qp44/bin -I ~/hinc -I ~ -D X=1 -M A 'a b.c' -o ab.zob",
         "-o ab.zob -B/opt/qp44/bin -I\"$HOME\"/hinc -I\"$HOME\" -DX=1 '-M' A "},
        {"qp44cc -c -I ~root/x -e dg -o ab.zob 'a b.c'", "-o ab.zob '-I' ~root/x '-e' dg "},
        // a quoted option word leads with its switch
        {"qp44cc -c \"-I/work dir/inc\" '-Zq' 'a b.c' -o ab.zob", "-o ab.zob -I/work\" dir/inc\" -Zq "},
        // the source only as an option's value: the line compiles another file and gives nothing
        {"qp44cc -c -D 'a b.c' foo", nullptr},
        {"qp44cc -c -T 'a b.c' n", nullptr},
        {"qp44cc -c -o 'a b.c' x.c", nullptr},
        // a command run in a folder, however it is named, is read as the shell runs it: its paths
        // taken from that folder
        {"cd . && qp44cc -c 'a b.c' -o ab.zob -g", "-o ab.zob -g "},
        {"cd ../w/ && qp44cc -c 'a b.c' -o ab.zob", "-o ab.zob "},
        {"cd sub && qp44cc -c '../a b.c' -o ../ab.zob -I../inc -I inc2", "-o ab.zob -Iinc -Isub/inc2 "},
        // a line of several commands: the tool's command with every word, where the others change
        // nothing the tool reads or writes
        {"cd . && qp44cc -c 'a b.c' -o ab.zob && echo done", "-o ab.zob "},
        {"cd . ; qp44cc -c 'a b.c' -o ab.zob", "-o ab.zob "},
        {"qp44cc -c 'a b.c' -o ab.zob; echo done", "-o ab.zob "},
        {"echo CC a\\ b.c&&qp44cc -c -DN1=1 'a b.c' -o ab.zob||true", "-o ab.zob -DN1=1 "},
        {"test -d obj || mkdir obj; (cd sub && qp44cc -c '../a b.c' -o ../ab.zob -I../inc)", "-o ab.zob -Iinc "},
        {"if test -d obj; then :; else mkdir -p obj; fi; qp44cc -c 'a b.c' -o ab.zob -g 2>&1", "-o ab.zob -g "},
        {"(cd sub); { qp44cc -c -Iinc 'a b.c' -o ab.zob; }", "-o ab.zob -Iinc "},
        {"qp44cc -c '-DS=a;b' 'a b.c' -o ab.zob \\; -DT=\"(\"", "-o ab.zob -DS=a';b' \\; -DT=\"(\" "},
        // or the import is refused, naming the line and the operator
        {"cd $HOME && qp44cc -c 'a b.c' -o ab.zob", "!cd $HOME"},
        {"qp44cc -c 'a b.c' -o ab.zob 2>errors.txt", "!\"2>\""},
        {"qp44cc -c 'a b.c' -o ab.zob > a.lst", "!\">\""},
        {"qp44cc -c 'a b.c' -o ab.zob | tee log", "!\"|\""},
        {"if test -f 'a b.c'; then qp44cc -c 'a b.c' -o ab.zob; fi", "!\"if\""},
        {"qp44cc -c 'a b.c' -o ab.zob && mv ab.zob obj/", "!mv"},
        {"QP44ROOT=/x qp44cc -c 'a b.c' -o ab.zob", "!QP44ROOT=/x"},
        {"qp44cc -c 'a b.c' -o ab.zob `echo ;` -DV=$(echo \"(\" ; x) \"$(y)\"",
         "-o ab.zob `echo ;` -DV=$(echo \"(\" ; x) \"$(y)\" "},
        // an operator after a group, a subshell or a compound command is the whole compound's: the
        // tool's output sent away from around it, or a pipe into or out of it
        {"{ qp44cc -c 'a b.c' -o ab.zob; } > a.lst", "!\">\""},
        {"{ echo CC; qp44cc -c 'a b.c' -o ab.zob;}>a.lst", "!\">\""},
        {"(cd . && qp44cc -c 'a b.c' -o ab.zob) 2>errors.txt", "!\"2>\""},
        {"{ { qp44cc -c 'a b.c' -o ab.zob; }; echo done; } >> a.lst", "!\">>\""},
        {"(qp44cc -c 'a b.c' -o ab.zob) | tee log", "!\"|\""},
        {"{ echo CC; qp44cc -c 'a b.c' -o ab.zob; } | tee log", "!\"|\""},
        {"echo -DX | { echo CC; qp44cc -c 'a b.c' -o ab.zob; }", "!\"|\""},
        {"printf x | (cd . && qp44cc -c 'a b.c' -o ab.zob)", "!\"|\""},
        {"for f in x; do :; done; { if :; then :; fi; qp44cc -c 'a b.c' -o ab.zob; } > a.lst", "!\">\""},
        {"while :; do qp44cc -c 'a b.c' -o ab.zob; done | cat", "!\"while\""},
        // and an operator after a command that is not the tool's is that command's alone: the
        // redirection binds to the command before it, a pipe before "&&", "||" and ";"
        {"qp44cc -c -g 'a b.c' -o ab.zob && echo done > done.txt", "-o ab.zob -g "},
        {"(qp44cc -c -g 'a b.c' -o ab.zob) || true > a.lst", "-o ab.zob -g "},
        {"qp44cc -c -g 'a b.c' -o ab.zob 2>&1; true 2> err.txt", "-o ab.zob -g "},
        {"(qp44cc -c -g 'a b.c' -o ab.zob) || true | cat", "-o ab.zob -g "},
        {"echo CC && qp44cc -c -g 'a b.c' -o ab.zob; echo \"(done)\" | cat", "-o ab.zob -g "},
        {"{ echo CC; } > log.txt; (echo x) >/dev/null; qp44cc -c -g 'a b.c' -o ab.zob", "-o ab.zob -g "},
        {"for f in a b; do echo $f; done; case x in x) echo y;; esac; qp44cc -c -g 'a b.c' -o ab.zob",
         "-o ab.zob -g "},
        {"test -d . || mkdir -p . && qp44cc -c -g 'a b.c' -o ab.zob", "-o ab.zob -g "},
        // a tool that runs only as another command's status decides, or never, is refused
        {"test -f ab.zob || qp44cc -c 'a b.c' -o ab.zob", "!\"||\""},
        {"[ -d obj ] && { qp44cc -c 'a b.c' -o ab.zob; }", "!\"&&\""},
        {"true || (qp44cc -c 'a b.c' -o ab.zob)", "!\"||\""},
        {"false && qp44cc -c 'a b.c' -o ab.zob", "!\"&&\""},
        {"qp44cc -c 'a b.c' -o ab.zob || qp44cc -c 'a b.c' -o ab.zob -g", "!\"||\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<ImportedOptionList> records;
        qp44o18::ImportOptions(ts.get(), nullptr, nullptr, nullptr, nullptr, 0, &records); // reset
        CommandLines lines = {c.line};
        records = ts->ImportOptions(p.get(), module, source, &lines, 1);
        if (!c.options) {
            EXPECT_TRUE(!records || records->empty());
            continue;
        }
        ASSERT_TRUE(records && records->size() == 1u);
        if (c.options[0] == '!') {
            // a record of no element: the reason, which names the line and what refuses it
            EXPECT_EQ((*records)[0].element, nullptr);
            EXPECT_NE((*records)[0].optionString.find(c.line), std::string::npos) << (*records)[0].optionString;
            EXPECT_NE((*records)[0].optionString.find(c.options + 1), std::string::npos)
                << (*records)[0].optionString;
            continue;
        }
        EXPECT_NE((*records)[0].element, nullptr);
        EXPECT_EQ((*records)[0].optionString, c.options);
    }
}

// A traced line that leaves a quote open is no command the shell runs (it refuses it): none of its
// words become options, which would take the words after them into the open quote.
TEST_F(Dependencies, ALineLeavingAQuoteOpenGivesNoOptions) {
    projectElement *source = module->AddChild(work.Join("a b.c"), 0, 1, nullptr);
    for (const char *line :
         {"qp44cc -c -g -DU=#\"'\"1' -O2 'a b.c' -o ab.zob", "qp44cc -c -g 'a b.c' -o ab.zob \"-DL=a\\"}) {
        SCOPED_TRACE(line);
        std::optional<ImportedOptionList> records;
        qp44o18::ImportOptions(ts.get(), nullptr, nullptr, nullptr, nullptr, 0, &records); // reset
        CommandLines lines = {line};
        records = ts->ImportOptions(p.get(), module, source, &lines, 1);
        EXPECT_TRUE(!records || records->empty());
    }
}

} // namespace

namespace {

TEST_F(Dependencies, SearchOrders) {
    // A local include is looked for beside the source before the "-I" directories.
    for (const char *d : {"w/src", "w/other"})
        ::mkdir(dir.Join(d).ToString().c_str(), 0700);
    Write("w/src/h.h", "");
    Write("w/other/h.h", "");
    Write("w/src/a.c", "#include \"h.h\"\n");
    projectElement *a = module->AddChild(work.Join("src/a.c"), 0, 1, nullptr);
    SetOption(a, "C_COMPILER", "-I", "other");
    EXPECT_EQ(Deps(a, "C Compile", true), std::vector<std::string>{"w/src/h.h"});

    // "-L" directories, and a module of the project named by an option value.
    ::mkdir(dir.Join("w/mylib").ToString().c_str(), 0700);
    Write("w/mylib/liby.a", "");
    projectElement *other = p->Root()->AddChild(work.Join("other.lku"), 0, 1, nullptr);
    ASSERT_NE(other, nullptr);
    ::unsetenv("QP44ROOT");
    SetOption(module, "LINKER", "-L", "mylib");
    SetOption(module, "LINKER", "libraries", "liby.a other.lku");
    EXPECT_EQ(Deps(module, "Link", false), (std::vector<std::string>{"w/mylib/liby.a", "w/other.lku"}));
}

} // namespace
