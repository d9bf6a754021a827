// Projects imported from the traces of Makefiles as users write them: make run on the original
// Makefile with the recording stand-ins is the reference; the imported project, saved and run by make,
// must hand every product's tool the same meaning (the same inputs, the same options, the same
// output), and reopening and saving it must change nothing.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/tests/recordingview.h"
#include "projectmanager/model/toolset.h"
#include "toolsetplugin/tests/standincalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace pwb;
using kit::Name;

namespace tracedmaketest {

bool HaveMake() { return std::system("make --version > /dev/null 2>&1") == 0; }

// The options of the compiler driver and the librarian that take their value as the next word when
// it is not joined to them (the tools' own option tables say so).
const std::set<std::string> kValueOptions = {"-B",       "-D",          "-U",      "-I", "-L",
                                             "-T",       "-M",          "-e",      "-o", "-p",
                                             "-runtime", "-search-env", "-suffix", "-F", "-depend"};

// Those of them whose value names a file or a folder, from the folder the tool runs in.
const std::set<std::string> kPathOptions = {"-B", "-I", "-L", "-T", "-M", "-F", "-depend"};

// What a tool run means: the program, its output, its inputs in order and its options each with
// its value (joined or given as the next word: the same to the tool), in order.
struct Meaning {
    std::string program, output;
    std::vector<std::string> inputs, options;
    friend bool operator==(const Meaning &, const Meaning &) = default;
};

void PrintTo(const Meaning &m, std::ostream *os) {
    *os << m.program << " -o " << m.output << " inputs " << ::testing::PrintToString(m.inputs) << " options "
        << ::testing::PrintToString(m.options);
}

class TracedMakefile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pm_traced_test.XXXXXX";
        dir = kit::Path(::mkdtemp(pattern));
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        shell.activeToolset = ts.get();
        bin = dir.Join("bin");
        ::mkdir(bin.ToString().c_str(), 0700);
        // Each tool a script that notes the folder it runs in (a recipe may change folder), then
        // runs the recording stand-in under the tool's name.
        const kit::Path real = dir.Join("real");
        ::mkdir(real.ToString().c_str(), 0700);
        for (const char *name : {"qp44cc", "qp44libr"}) {
            ::symlink(TOOLSTANDIN, real.Join(name).ToString().c_str());
            kit::WriteWholeFile(bin.Join(name),
                                "#!/bin/sh\nprintf '%s\\n' \"$PWD\" >> \"$QP44_STANDIN_LOG.dirs\"\n"
                                "exec '" +
                                    real.Join(name).ToString() + "' \"$@\"\n");
            ::chmod(bin.Join(name).ToString().c_str(), 0700);
        }
        work = dir.Join("w");
        ::mkdir(work.ToString().c_str(), 0700);
    }
    void TearDown() override {
        if (project *p = shell.CurrentProject())
            p->Close(0);
        shell.SetCurrentProject(nullptr);
        ts.reset();
        std::system(("rm -rf '" + dir.ToString() + "'").c_str());
    }
    int Run(const std::string &command, const std::string &log) {
        std::string line = "unset MAKEFLAGS MAKELEVEL MFLAGS; cd '" + work.ToString() + "' && PATH='" +
                           bin.ToString() + "':\"$PATH\" QP44_STANDIN_LOG='" + dir.Join(log).ToString() +
                           "' " + command;
        return std::system(line.c_str());
    }
    void Files(const std::vector<std::string> &names) {
        for (const std::string &name : names) {
            kit::Path path = work.Join(name);
            std::filesystem::create_directories(path.Parent().ToString());
            kit::WriteWholeFile(path, name.ends_with(".h") ? "\n" : "int x;\n");
        }
    }
    // A path word of a call run in the folder as an absolute path.
    static std::string Absolute(const std::string &word, const std::string &folder) {
        std::filesystem::path p(word);
        if (p.is_relative() && !word.starts_with("~"))
            p = std::filesystem::path(folder) / p;
        return p.lexically_normal().string();
    }
    std::vector<Meaning> Meanings(const std::string &log) {
        std::vector<Meaning> meanings;
        // the folder each call ran in, in the order of the calls
        std::vector<std::string> folders;
        const kit::Path dirs = dir.Join(log + ".dirs");
        const std::string dirsText = dirs.Exists() ? kit::ReadWholeFile(dirs) : std::string();
        for (size_t p = 0, e; p < dirsText.size(); p = e + 1) {
            e = dirsText.find('\n', p);
            folders.push_back(dirsText.substr(p, e - p));
        }
        const std::vector<std::vector<std::string>> calls = pwbtest::StandInCalls(dir.Join(log));
        for (size_t n = 0; n < calls.size(); ++n) {
            const std::vector<std::string> &call = calls[n];
            const std::string folder = n < folders.size() ? folders[n] : work.ToString();
            auto Absolute = [&](const std::string &word) { return TracedMakefile::Absolute(word, folder); };
            Meaning m;
            m.program = kit::Path(call.at(0)).LastElement();
            for (size_t i = 1; i < call.size(); ++i) {
                const std::string &w = call[i];
                if (w.size() > 1 && w[0] == '-') {
                    std::string name = w, value;
                    for (const std::string &o : kValueOptions)
                        if (w.starts_with(o) && (w.size() == o.size() || o.size() == 2))
                            name = o, value = w.substr(o.size());
                    // the librarian reads its option names in either case: -O is its output
                    if (m.program == "qp44libr" && (name == "-O" || w.starts_with("-O")))
                        name = "-o", value = w.substr(2);
                    if (kValueOptions.count(name) && (w == name || (name == "-o" && w == "-O")) &&
                        i + 1 < call.size())
                        value = call[++i];
                    if (name == "-o")
                        m.output = Absolute(value);
                    else if (kPathOptions.count(name))
                        m.options.push_back(name + " " + Absolute(value));
                    else
                        m.options.push_back(kValueOptions.count(name) ? name + " " + value : w);
                } else {
                    m.inputs.push_back(Absolute(w));
                }
            }
            meanings.push_back(m);
        }
        std::sort(meanings.begin(), meanings.end(),
                  [](const Meaning &a, const Meaning &b) { return a.output < b.output; });
        return meanings;
    }
    // The options in a set: the order the project's option slots give them is not the point here.
    // The order of the inputs (libraries before or after the objects) neither, unless asked for.
    static std::vector<Meaning> Unordered(std::vector<Meaning> meanings, bool inputsToo = true) {
        for (Meaning &m : meanings) {
            std::sort(m.options.begin(), m.options.end());
            if (inputsToo)
                std::sort(m.inputs.begin(), m.inputs.end());
        }
        return meanings;
    }
    // The lines of the options folder, in their order, without the list of the elements changed
    // since the project was opened.
    static std::vector<std::string> FolderLines(const std::string &folder) {
        std::vector<std::string> lines;
        for (size_t p = 0, e; p < folder.size(); p = e + 1) {
            e = folder.find('\n', p);
            if (e == std::string::npos)
                e = folder.size();
            if (!folder.substr(p, e - p).starts_with("PWB_MODIFIED_LIST="))
                lines.push_back(folder.substr(p, e - p));
        }
        return lines;
    }
    // Imports the trace of the Makefile, saves the project, and checks that make on it runs what make
    // on the Makefile runs; then that a reopen and a save change nothing.
    // With jobs, the trace is that of a run of make -j4 (make -n shows no jobs). With ordered, each
    // tool's inputs must come in the reference's order.
    void Check(const std::string &makefile, const std::string &goal = "", bool jobs = false,
               bool ordered = false) {
        kit::WriteWholeFile(work.Join("Makefile"), makefile);
        ASSERT_EQ(Run("make -B -r -f Makefile " + goal + " > ref.out 2>&1", "ref.log"), 0)
            << kit::ReadWholeFile(work.Join("ref.out"));
        ASSERT_EQ(Run(std::string("make ") + (jobs ? "-j4" : "-n") + " -B -r --debug=v -f Makefile " + goal +
                          " > trace.txt 2>&1",
                      "none.log"),
                  0);
        shell.messages.clear();
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages);
        // the question whether to import, and nothing else
        EXPECT_EQ(shell.messages.size(), 1u) << ::testing::PrintToString(shell.messages);
        project *p = shell.CurrentProject();
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        const std::string saved = kit::ReadWholeFile(work.Join("trace.mak"));
        const std::string folder = kit::ReadWholeFile(work.Join("trace.opt"));
        ASSERT_EQ(Run("make -B -f trace.mak > out.txt 2>&1", "project.log"), 0)
            << kit::ReadWholeFile(work.Join("out.txt")) << saved << folder;
        EXPECT_EQ(Unordered(Meanings("project.log"), !ordered), Unordered(Meanings("ref.log"), !ordered))
            << saved << folder;
        // reopened and saved, the project's files stay as they are
        p->Close(0);
        shell.SetCurrentProject(nullptr);
        shell.messages.clear();
        ASSERT_EQ(OpenProject(nullptr, work.Join("trace.mak")), 1)
            << ::testing::PrintToString(shell.messages);
        EXPECT_TRUE(shell.messages.empty()) << ::testing::PrintToString(shell.messages);
        p = shell.CurrentProject();
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.mak")), saved);
        EXPECT_EQ(FolderLines(kit::ReadWholeFile(work.Join("trace.opt"))), FolderLines(folder));
        p->Close(0);
        shell.SetCurrentProject(nullptr);
    }

    RecordingShell shell;
    kit::Path dir, bin, work;
    std::unique_ptr<toolset> ts;
};

// A traced line the import cannot use (a command behind "cd ... &&") gives nothing to any other
// source: each source is compiled once, into its own object, with its own options.
TEST_F(TracedMakefile, ALineLeftOutGivesNothingToOtherSources) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"list.c", "crc.c", "e.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("app.lku: obj/list.zob obj/crc.zob obj/e.zob\n"
          "\tqp44cc -o app.lku obj/list.zob obj/crc.zob obj/e.zob\n"
          "obj/list.zob: list.c\n"
          "\tcd . && qp44cc -c list.c -o obj/list.zob\n"
          "obj/crc.zob: crc.c\n"
          "\tqp44cc -c crc.c -o obj/crc.zob\n"
          "obj/e.zob: e.c\n"
          "\tqp44cc -c -DE=1 e.c -o obj/e.zob\n");
}

// A recipe that changes folder ("cd DIR && COMMAND") runs its command there: the command keeps every
// word, its inputs and the files and folders its options name taken from that folder.
TEST_F(TracedMakefile, RecipesThatChangeFolder) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const struct {
        const char *what;
        std::string makefile;
    } rows[] = {
        {"a compile in a sub-folder", "CFLAGS = -I../inc -O2 -c1\n"
                                      "app.lku: obj/util.zob obj/main.zob\n"
                                      "\tqp44cc -o app.lku obj/util.zob obj/main.zob\n"
                                      "obj/util.zob: src/util.c\n"
                                      "\tcd src && qp44cc -c $(CFLAGS) -DN1=1 util.c -o ../obj/util.zob\n"
                                      "obj/main.zob: main.c\n"
                                      "\tqp44cc -c -Iinc main.c -o obj/main.zob\n"},
        {"sources of one base name, the second compiled in its folder",
         "app.lku: obj/io.zob obj/src_io.zob\n"
         "\tqp44cc -o app.lku obj/io.zob obj/src_io.zob\n"
         "obj/io.zob: io.c\n"
         "\tqp44cc -c -DTOP io.c -o obj/io.zob\n"
         "obj/src_io.zob: src/io.c\n"
         "\tcd src && qp44cc -c -DSRC -I ../inc io.c -o ../obj/src_io.zob\n"},
        {"two cds, an absolute folder, a library and a link made in other folders",
         "all: util.lib app.lku\n"
         "util.lib: obj/a.zob\n"
         "\tcd obj && qp44libr -o ../util.lib a.zob\n"
         "obj/a.zob: src/deep/a.c\n"
         "\tcd src && cd deep && qp44cc -c -I../../inc -DA a.c -o ../../obj/a.zob\n"
         "app.lku: obj/b.zob util.lib\n"
         "\tcd obj && qp44cc -o ../app.lku b.zob ../util.lib\n"
         "obj/b.zob: src/b.c\n"
         "\tcd $(CURDIR)/src && qp44cc -c -I$(CURDIR)/inc -DB=2 b.c -o ../obj/b.zob\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"main.c", "io.c", "src/io.c", "src/util.c", "src/b.c", "src/deep/a.c", "inc/h.h"});
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        Check(row.makefile);
        if (HasFatalFailure())
            return;
    }
}

// Recipe lines of several commands: the tool's command keeps every word where the line's other
// commands change nothing the tool reads or writes (echo, true, test, mkdir, cd and groups), on
// compile, link and librarian lines, with one program or two.
TEST_F(TracedMakefile, RecipeLinesWithShellOperators) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::string cflags = "CC = qp44cc\nCFLAGS = -Iinc -O2 -c1\n";
    const struct {
        const char *what;
        std::string makefile;
    } rows[] = {
        {"&& and ;", cflags + "app.lku: obj/main.zob obj/u.zob\n"
                              "\tqp44cc -o app.lku obj/main.zob obj/u.zob -M app.map ext.lib; echo linked\n"
                              "obj/main.zob: main.c\n"
                              "\t$(CC) -c $(CFLAGS) -DN1=1 main.c -o obj/main.zob && echo done\n"
                              "obj/u.zob: u.c\n"
                              "\techo CC $< ; qp44cc -c $(CFLAGS) -DU $< -o $@ || true\n"},
        {"a leading echo, if and test", cflags + "app.lku: obj/main.zob obj/u.zob\n"
                                                 "\t@echo LD $@ && qp44cc -o $@ $^ -M app.map ext.lib\n"
                                                 "obj/main.zob: main.c\n"
                                                 "\t@test -d obj || mkdir obj; qp44cc -c $(CFLAGS) main.c -o $@\n"
                                                 "obj/u.zob: u.c\n"
                                                 "\tif test -d obj; then :; else mkdir -p obj; fi; "
                                                 "qp44cc -c -DU=2 $< -o $@ 2>&1\n"},
        {"groups and a library", cflags + "all: util.lib app.lku\n"
                                          "util.lib: obj/u.zob\n"
                                          "\t(cd obj && qp44libr -o ../util.lib u.zob) && echo archived\n"
                                          "app.lku: obj/main.zob util.lib\n"
                                          "\t{ qp44cc -o app.lku obj/main.zob util.lib -M app.map; }\n"
                                          "obj/main.zob: main.c\n"
                                          "\tmkdir -p obj&&(cd obj; qp44cc -c -I../inc -DM ../main.c -o main.zob)\n"
                                          "obj/u.zob: u.c\n"
                                          "\ttrue; qp44cc -c $(CFLAGS) u.c -o obj/u.zob; echo \"done (u)\"\n"},
        {"two programs", cflags + "all: one.lku two.lku\n"
                                  "one.lku: obj/main.zob\n"
                                  "\tqp44cc -o one.lku obj/main.zob -M one.map && echo one\n"
                                  "two.lku: obj/u.zob\n"
                                  "\techo two; qp44cc -o two.lku obj/u.zob ext.lib\n"
                                  "obj/%.zob: %.c\n"
                                  "\tqp44cc -c $(CFLAGS) -D$* $< -o $@ && true\n"},
        // an operator after the line's last command, not the tool's, is that command's alone
        {"operators of the last command", cflags + "app.lku: obj/main.zob obj/u.zob\n"
                                                   "\tqp44cc -o app.lku obj/main.zob obj/u.zob -M app.map; true | cat\n"
                                                   "obj/main.zob: main.c\n"
                                                   "\t$(CC) -c $(CFLAGS) -DN1=1 $< -o $@ && echo done > done.txt\n"
                                                   "obj/u.zob: u.c\n"
                                                   "\t(qp44cc -c $(CFLAGS) -DU $< -o $@) || true 2> err.txt\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"main.c", "u.c", "inc/h.h", "ext.lib", "libext.lib"});
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        Check(row.makefile);
        if (HasFatalFailure())
            return;
    }
}

// A recipe line whose other commands or operators change what a tool reads or writes (its output
// sent to a file or a pipe, another program beside it, the tool run only when a test holds) is one
// the project's build cannot run alike: the import is refused, naming the line and the operator.
TEST_F(TracedMakefile, RecipeLinesTheImportRefuses) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const struct {
        std::string recipe, named;
    } rows[] = {
        {"qp44cc -c -DM main.c -o main.zob > main.lst", "\">\""},
        {"qp44cc -c -DM main.c -o main.zob 2> main.err", "\"2>\""},
        {"qp44cc -c -DM main.c -o main.zob | tee main.log", "\"|\""},
        {"qp44cc -c -DM main.c -o main.zob && mv main.zob main.zob", "mv"},
        {"if test -f main.c; then qp44cc -c main.c -o main.zob; fi", "\"if\""},
        // the operators after a group or a subshell are those of the tool inside it
        {"{ echo CC; qp44cc -c -DM main.c -o main.zob; } > main.lst", "\">\""},
        {"(cd . && qp44cc -c -DM main.c -o main.zob) | cat", "\"|\""},
        {"test -f main.zob || qp44cc -c -DM main.c -o main.zob", "\"||\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.recipe);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"main.c", "u.c"});
        kit::WriteWholeFile(work.Join("Makefile"), "app.lku: main.zob u.zob\n\tqp44cc -o app.lku main.zob u.zob\n"
                                                   "u.zob: u.c\n\tqp44cc -c u.c -o u.zob\n"
                                                   "main.zob: main.c\n\t" +
                                                       row.recipe + "\n");
        ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
        shell.messages.clear();
        EXPECT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 0);
        ASSERT_EQ(shell.messages.size(), 2u) << ::testing::PrintToString(shell.messages);
        const RecordingShell::Message &m = shell.messages.back();
        EXPECT_EQ(m.number, 21);
        ASSERT_EQ(m.arguments.size(), 1u);
        EXPECT_NE(m.arguments[0].find(row.recipe), std::string::npos) << m.arguments[0];
        EXPECT_NE(m.arguments[0].find(row.named), std::string::npos) << m.arguments[0];
        EXPECT_FALSE(work.Join("trace.mak").Exists());
        shell.SetCurrentProject(nullptr);
    }
}

// After the import the build folder changes (the project's settings, or Save As under a new name):
// every object name the project holds follows the folder. The link names the objects of the new
// folder once each, in the trace's order among its libraries, in make's build and in the own build's
// commands; a touched header remakes its object in the new folder for make (make -q) and for the own
// build's up-to-date check.
TEST_F(TracedMakefile, ObjectNamesFollowAChangedBuildFolder) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const struct {
        const char *what, *folder, *makefile;
        std::function<void(project *)> change;
    } rows[] = {
        {"the build folder set", "out.dir", "trace.mak",
         [&](project *p) {
             ts->SetProjectBuildDirectory(p->Tag(), "out.dir", 1);
             p->FollowBuildFolder();
             ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
         }},
        {"Save As", "imp.dir", "imp.mak",
         [&](project *) {
             ASSERT_EQ(SaveProjectAs(nullptr, work.Join("imp.mak"), kFormatSun), 1)
                 << ::testing::PrintToString(shell.messages);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/* '" + dir.ToString() + "'/*.log*").c_str());
        Files({"main.c", "util.c", "inc/h.h", "ext/libm.lib"});
        ::mkdir(work.Join("trace.dir").ToString().c_str(), 0700);
        kit::WriteWholeFile(work.Join("Makefile"),
                            "app.lku: trace.dir/main.zob trace.dir/util.zob ext/libm.lib\n"
                            "\tqp44cc -o app.lku ext/libm.lib trace.dir/main.zob trace.dir/util.zob\n"
                            "trace.dir/%.zob: %.c\n\tqp44cc -c -Iinc $< -o $@\n"
                            "trace.dir/main.zob: inc/h.h\n");
        ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages);
        project *p = shell.CurrentProject();
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1);
        row.change(p);
        if (HasFatalFailure())
            return;
        const std::string folder = row.folder;
        const std::vector<std::string> inputs = {work.Join("ext/libm.lib").ToString(),
                                                 work.Join(folder + "/main.zob").ToString(),
                                                 work.Join(folder + "/util.zob").ToString()};
        // make on the saved project
        ::mkdir(work.Join(folder).ToString().c_str(), 0700);
        ASSERT_EQ(Run("make -B -f " + std::string(row.makefile) + " > out.txt 2>&1", "project.log"), 0)
            << kit::ReadWholeFile(work.Join("out.txt"));
        bool linked = false;
        for (const Meaning &m : Meanings("project.log"))
            if (m.output == work.Join("app.lku").ToString()) {
                EXPECT_EQ(m.inputs, inputs) << kit::ReadWholeFile(work.Join(row.makefile));
                linked = true;
            }
        EXPECT_TRUE(linked);
        // the own build's link
        projectElement *module = p->Root()->FirstChild();
        std::vector<CommandLines> commands;
        std::vector<std::string> pcOs;
        {
            kit::DirectoryScope scope(work);
            ASSERT_EQ(ts->GetActionExecuteCommandLines(p, module, module->GetBuildActionTag(), &commands, 0, &pcOs),
                      0);
        }
        ASSERT_EQ(commands.size(), 1u);
        std::vector<std::string> ownInputs;
        for (size_t i = 1; i < commands[0].size(); ++i)
            if (commands[0][i] == "-o")
                ++i;
            else
                ownInputs.push_back(work.Join(commands[0][i]).ToString());
        EXPECT_EQ(ownInputs, inputs) << ::testing::PrintToString(commands[0]);
        // a touched header: make -q finds the project out of date, the own build's check remakes
        // the object in the new folder
        EXPECT_EQ(Run("make -q -f " + std::string(row.makefile) + " > out.txt 2>&1", "q.log"), 0)
            << kit::ReadWholeFile(work.Join("out.txt"));
        EXPECT_EQ(Run("touch -d @$(( $(date +%s) + 5 )) inc/h.h && make -q -f " + std::string(row.makefile) +
                          " > out.txt 2>&1",
                      "q.log") != 0,
                  true);
        const std::vector<kit::Path> *more = p->MakefilePrerequisites(work.Join(folder + "/main.zob"));
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(*more, std::vector<kit::Path>{work.Join("inc/h.h")});
        p->Close(0);
        shell.SetCurrentProject(nullptr);
    }
}

// A project-level output file of the compiler makes every source that takes the project's options
// write one file: the save and the own build refuse it, naming the file and two of its makers, and
// nothing is written.
TEST_F(TracedMakefile, TwoRulesWritingOneFileAreRefused) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"main.c", "util.c", "n.c", "m.c"});
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: main.zob util.zob\n\tqp44cc -o app.lku main.zob util.zob\n"
                                               "%.zob: %.c\n\tqp44cc -c $< -o $@\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *p = shell.CurrentProject();
    // a program added since, whose sources take the project's options
    projectElement *module = p->Root()->AddChild(work.Join("tool.lku"), 1, 1, nullptr);
    ASSERT_NE(module, nullptr);
    for (const char *source : {"n.c", "m.c"})
        ASSERT_NE(module->AddChild(work.Join(source), 1, 1, nullptr), nullptr);
    optionSet &set = *ts->GetOptionSet(Name("C_COMPILER"));
    ValueArray values = *set.GetValueTable(p->Tag());
    values[static_cast<size_t>(set.GetSingleOptionPosition(Name("outputfile")))] = "a";
    set.SetValueTable(p->Tag(), values, 0, 0);
    p->SetModified(1);
    shell.messages.clear();
    EXPECT_EQ(p->Save(nullptr), 0);
    EXPECT_FALSE(work.Join("trace.mak").Exists());
    std::vector<CommandLines> commands;
    std::vector<std::string> pcOs;
    {
        kit::DirectoryScope scope(work);
        EXPECT_NE(ts->GetActionExecuteCommandLines(p, module, module->GetBuildActionTag(), &commands, 0, &pcOs), 0);
    }
    ASSERT_EQ(shell.messages.size(), 2u) << ::testing::PrintToString(shell.messages);
    for (const RecordingShell::Message &m : shell.messages) {
        EXPECT_EQ(m.number, 21);
        ASSERT_EQ(m.arguments.size(), 1u);
        for (const char *named : {" a:", "n.c", "m.c"})
            EXPECT_NE(m.arguments[0].find(named), std::string::npos) << named << ": " << m.arguments[0];
    }
}

// Sources make finds along vpath or VPATH are the files make compiled ("using VPATH name ..."), the
// headers it found so too.
TEST_F(TracedMakefile, SourcesFoundAlongVpath) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::string rules = "app.lku: obj/util.zob obj/main.zob obj/b.zob\n"
                              "\tqp44cc -o app.lku obj/util.zob obj/main.zob obj/b.zob\n"
                              "obj/%.zob: %.c\n"
                              "\tqp44cc -c -DV $< -o $@\n"
                              "obj/b.zob: b.c h.h\n"
                              "\tqp44cc -c -Iinc -DB $< -o $@\n";
    const struct {
        const char *what;
        std::string makefile;
    } rows[] = {
        {"vpath", "vpath %.c src lib\nvpath %.h inc\n" + rules},
        {"VPATH", "VPATH = src:lib:inc\n" + rules},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"main.c", "src/util.c", "lib/b.c", "inc/h.h"});
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        Check(row.makefile);
        if (HasFatalFailure())
            return;
    }
}

// Dependency files that the Makefile includes (each object's rule again, with its source and its
// headers, as compilers write them): each rule read again adds its prerequisites to its object;
// every source is once in its program, with no message, and built and linked once.
TEST_F(TracedMakefile, DependencyFilesIncluded) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"main.c", "src/main.c", "src/u.c", "inc/h.h", "inc/k.h"});
    std::filesystem::create_directories(work.Join("obj/src").ToString());
    kit::WriteWholeFile(work.Join("obj/main.d"), "obj/main.zob: main.c inc/h.h\ninc/h.h:\n");
    kit::WriteWholeFile(work.Join("obj/src/main.d"), "obj/src/main.zob: src/main.c inc/h.h \\\n inc/k.h\n");
    kit::WriteWholeFile(work.Join("obj/src/u.d"), "obj/src/u.zob: src/u.c\n");
    Check("OBJS = obj/main.zob obj/src/main.zob obj/src/u.zob\n"
          "app.lku: $(OBJS)\n"
          "\tqp44cc -o app.lku $(OBJS)\n"
          "obj/%.zob: %.c\n"
          "\tqp44cc -c -Iinc $< -o $@\n"
          "-include $(OBJS:.zob=.d)\n");
}

// The librarian's output option, in either case, before or after the objects: the words after it
// keep their places, and the library is the one written.
TEST_F(TracedMakefile, TheLibrariansOutputOption) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"c.c", "d.c", "m.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("all: util.lib two.lib app.lku\n"
          "util.lib: obj/c.zob\n"
          "\tqp44libr -O util.lib obj/c.zob\n"
          "two.lib: obj/d.zob\n"
          "\tqp44libr obj/d.zob -O $@\n"
          "app.lku: obj/m.zob util.lib two.lib\n"
          "\tqp44cc obj/m.zob util.lib two.lib -o app.lku\n"
          "obj/%.zob: %.c\n"
          "\tqp44cc -c $< -o $@\n");
}

// A link's inputs reach the linker in the trace's order: libraries before the objects, between
// them and after them, beside a program whose libraries follow its objects; through a reopen and a
// save too.
TEST_F(TracedMakefile, TheLinksInputsKeepTheirOrder) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::string rules = "libutil.lib: obj/u.zob\n"
                              "\tqp44libr -o libutil.lib obj/u.zob\n"
                              "two.lib: obj/t.zob\n"
                              "\tqp44libr -o two.lib obj/t.zob\n"
                              "obj/%.zob: %.c\n"
                              "\tqp44cc -c $< -o $@\n";
    const struct {
        const char *what;
        std::string makefile;
    } rows[] = {
        {"a library before the object", "all: libutil.lib app.lku\n"
                                        "app.lku: obj/m.zob libutil.lib\n"
                                        "\tqp44cc libutil.lib obj/m.zob -o app.lku\n" +
                                            rules},
        {"a library between the objects, another after",
         "all: libutil.lib two.lib app.lku\n"
         "app.lku: obj/m.zob obj/n.zob libutil.lib two.lib\n"
         "\tqp44cc -o app.lku obj/m.zob libutil.lib -Llib obj/n.zob two.lib\n" +
             rules},
        {"the objects in another order than the rule's", "all: libutil.lib app.lku\n"
                                                         "app.lku: obj/m.zob obj/n.zob libutil.lib\n"
                                                         "\tqp44cc libutil.lib obj/n.zob obj/m.zob -o $@\n" +
                                                             rules},
        {"two programs, the libraries first and last", "all: libutil.lib two.lib app.lku tool.lku\n"
                                                       "app.lku: obj/m.zob libutil.lib\n"
                                                       "\tqp44cc libutil.lib obj/m.zob -o app.lku\n"
                                                       "tool.lku: obj/n.zob two.lib\n"
                                                       "\tqp44cc obj/n.zob two.lib -o tool.lku\n" +
                                                           rules},
        {"a link in the objects' folder", "all: libutil.lib app.lku\n"
                                          "app.lku: obj/m.zob obj/n.zob libutil.lib\n"
                                          "\tcd obj && qp44cc ../libutil.lib m.zob n.zob -o ../app.lku\n" +
                                              rules},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"m.c", "n.c", "u.c", "t.c"});
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        ::mkdir(work.Join("lib").ToString().c_str(), 0700);
        Check(row.makefile, "", false, true);
        if (HasFatalFailure())
            return;
    }
}

// The objects a program's libraries keep where the libraries stand before them are that program's:
// a program added to the project afterwards links its own object and the project's libraries, not
// the first program's object.
TEST_F(TracedMakefile, AProgramAddedLaterLinksNoOtherProgramsObject) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"m.c", "n.c", "u.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    kit::WriteWholeFile(work.Join("Makefile"), "all: libutil.lib app.lku\n"
                                               "libutil.lib: obj/u.zob\n\tqp44libr -o libutil.lib obj/u.zob\n"
                                               "app.lku: obj/m.zob libutil.lib\n"
                                               "\tqp44cc libutil.lib obj/m.zob -o app.lku\n"
                                               "obj/%.zob: %.c\n\tqp44cc -c $< -o $@\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *p = shell.CurrentProject();
    projectElement *added = p->Root()->AddChild(work.Join("tool.lku"), 1, 1, nullptr);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->AddChild(work.Join("n.c"), 1, 1, nullptr), nullptr);
    std::vector<CommandLines> commands;
    std::vector<std::string> pcOs;
    kit::DirectoryScope scope(work);
    ASSERT_EQ(ts->GetActionExecuteCommandLines(p, added, added->GetBuildActionTag(), &commands, 0, &pcOs), 0);
    ASSERT_EQ(commands.size(), 1u);
    for (const std::string &w : commands[0])
        EXPECT_EQ(w.find("m.zob"), std::string::npos) << ::testing::PrintToString(commands[0]);
    ASSERT_EQ(ts->GetActionExecuteCommandLines(p, p->Root()->FirstChild()->Next(),
                                               p->Root()->FirstChild()->Next()->GetBuildActionTag(), &commands, 0,
                                               &pcOs),
              0);
    ASSERT_EQ(commands.size(), 1u);
    const std::vector<std::string> link(commands[0].begin() + 1, commands[0].end());
    EXPECT_EQ(link, (std::vector<std::string>{"libutil.lib", "obj/m.zob", "-o", "app.lku"}));
}

// A source removed from a program takes its object out of the program's link: where the libraries
// stand before or between the objects, the imported link keeps the objects among the libraries'
// words, and the removed source's object leaves them too. make on the saved project (make -B, as
// after every removal) and the own build link what make links with the source left out of the
// Makefile.
TEST_F(TracedMakefile, ARemovedSourceLeavesItsProgramsLink) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::string rules = "libutil.lib: obj/u.zob\n"
                              "\tqp44libr -o libutil.lib obj/u.zob\n"
                              "obj/%.zob: %.c\n"
                              "\tqp44cc -c $< -o $@\n";
    const struct {
        const char *what, *link, *without;
        std::vector<std::string> ownLink;
    } rows[] = {
        {"the objects first", "obj/m.zob obj/n.zob libutil.lib", "obj/m.zob libutil.lib",
         {"obj/m.zob", "libutil.lib", "-o", "app.lku"}},
        {"the library first", "libutil.lib obj/m.zob obj/n.zob", "libutil.lib obj/m.zob",
         {"libutil.lib", "obj/m.zob", "-o", "app.lku"}},
        {"the library between the objects", "obj/n.zob libutil.lib obj/m.zob", "libutil.lib obj/m.zob",
         {"libutil.lib", "obj/m.zob", "-o", "app.lku"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/* '" + dir.ToString() + "'/*.log*").c_str());
        Files({"m.c", "n.c", "u.c"});
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        auto makefile = [&](const std::string &objects, const std::string &inputs) {
            return "all: libutil.lib app.lku\napp.lku: " + objects + " libutil.lib\n\tqp44cc " + inputs +
                   " -o app.lku\n" + rules;
        };
        kit::WriteWholeFile(work.Join("Makefile"), makefile("obj/m.zob obj/n.zob", row.link));
        kit::WriteWholeFile(work.Join("Without"), makefile("obj/m.zob", row.without));
        ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
        ASSERT_EQ(Run("make -B -r -f Without > ref.out 2>&1", "ref.log"), 0);
        ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
            << ::testing::PrintToString(shell.messages);
        project *p = shell.CurrentProject();
        pwbtest::RecordingView view;
        p->SetView(&view);
        projectElement *program = p->FindElement(Name(p->Tag().Text() + "@app.lku"));
        ASSERT_NE(program, nullptr);
        for (projectElement *c = program->FirstChild(); c; c = c->Next())
            if (c->GetName() == "n.c")
                view.selected = c;
        ASSERT_NE(view.selected, nullptr);
        shell.answers = {1};
        ASSERT_EQ(p->RemoveSelected(), 1);
        ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
        ASSERT_EQ(Run("make -B -f trace.mak > out.txt 2>&1", "project.log"), 0)
            << kit::ReadWholeFile(work.Join("out.txt"));
        EXPECT_EQ(Unordered(Meanings("project.log"), false), Unordered(Meanings("ref.log"), false))
            << kit::ReadWholeFile(work.Join("trace.mak")) << kit::ReadWholeFile(work.Join("trace.opt"));
        std::vector<CommandLines> commands;
        std::vector<std::string> pcOs;
        {
            kit::DirectoryScope scope(work);
            ASSERT_EQ(ts->GetActionExecuteCommandLines(p, program, program->GetBuildActionTag(), &commands, 0,
                                                       &pcOs),
                      0);
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(std::vector<std::string>(commands[0].begin() + 1, commands[0].end()), row.ownLink);
        p->SetView(nullptr);
        p->Close(0);
        shell.SetCurrentProject(nullptr);
    }
}

// A compile whose source the compiler takes as the value of an option before it ("-D src.c foo"
// defines src.c and compiles foo, as the driver and make read it) gives the source nothing: the
// import says so, naming the source, the command and the option; an option's value given as the
// next word ("-D X=1") is the option's.
TEST_F(TracedMakefile, AnOptionsValueInTheNextWord) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"a.c", "src.c", "foo"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("app.lku: obj/a.zob\n"
          "\tqp44cc -o app.lku obj/a.zob\n"
          "obj/a.zob: a.c\n"
          "\tqp44cc -c -D X=1 -U Y -I inc a.c -D Z -o obj/a.zob\n");
    if (HasFatalFailure())
        return;
    std::system(("rm -rf '" + work.ToString() + "'/trace.*").c_str());
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: src.zob a.zob\n\tqp44cc -o app.lku src.zob a.zob\n"
                                               "src.zob: src.c\n\tqp44cc -c -D src.c foo\n"
                                               "a.zob: a.c\n\tqp44cc -c -DA a.c -o a.zob\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    shell.messages.clear();
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    ASSERT_EQ(shell.messages.size(), 2u) << ::testing::PrintToString(shell.messages);
    const RecordingShell::Message &m = shell.messages.back();
    EXPECT_EQ(m.kind, 3);
    EXPECT_EQ(m.number, 21);
    ASSERT_EQ(m.arguments.size(), 1u);
    for (const char *named : {"src.c", "qp44cc -c -D src.c foo", "the value of -D"})
        EXPECT_NE(m.arguments[0].find(named), std::string::npos) << named << ": " << m.arguments[0];
}

// An option whose single quotes keep a backslash and a line end cannot be an option of the project:
// the import refuses the trace, naming the source and the option.
TEST_F(TracedMakefile, AQuotedLineEndInAnOptionIsRefused) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"a.c", "b.c"});
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: a.zob b.zob\n\tqp44cc -o app.lku a.zob b.zob\n"
                                               "a.zob: a.c\n\tqp44cc -c -DA a.c -o a.zob\n"
                                               "b.zob: b.c\n\tqp44cc -c '-DX=a\\\nb' b.c -o b.zob\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    shell.messages.clear();
    EXPECT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 0);
    ASSERT_EQ(shell.messages.size(), 2u) << ::testing::PrintToString(shell.messages);
    const RecordingShell::Message &m = shell.messages.back();
    EXPECT_EQ(m.kind, 3);
    EXPECT_EQ(m.number, 21);
    ASSERT_EQ(m.arguments.size(), 1u);
    EXPECT_NE(m.arguments[0].find("b.c"), std::string::npos) << m.arguments[0];
    EXPECT_NE(m.arguments[0].find("'-DX=a\\\\nb'"), std::string::npos) << m.arguments[0];
    EXPECT_FALSE(work.Join("trace.mak").Exists());
}

// An output name that begins with '-' ("-o-") is one the project cannot hold as an object: written
// apart from its option it would be read as an option and the rest as an input of every compile.
// The import is refused, naming the source and the option.
TEST_F(TracedMakefile, AnOutputNameReadAsAnOptionIsRefused) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"a.c", "src.c"});
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: a.zob src.zob\n\tqp44cc -o app.lku a.zob src.zob\n"
                                               "a.zob: a.c\n\tqp44cc -c -DA a.c -o a.zob\n"
                                               "src.zob: src.c\n\tqp44cc -o- -c -DX=1 src.c\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    shell.messages.clear();
    EXPECT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 0);
    ASSERT_EQ(shell.messages.size(), 2u) << ::testing::PrintToString(shell.messages);
    const RecordingShell::Message &m = shell.messages.back();
    EXPECT_EQ(m.number, 21);
    ASSERT_EQ(m.arguments.size(), 1u);
    for (const char *named : {"src.c", "-o-"})
        EXPECT_NE(m.arguments[0].find(named), std::string::npos) << named << ": " << m.arguments[0];
    EXPECT_FALSE(work.Join("trace.mak").Exists());
}

// The trace of make -j, which considers the goal again while recipes run, gives the project make
// ran: every object with its command, the programs and the library with theirs.
TEST_F(TracedMakefile, TheTraceOfAParallelMake) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"a.c", "b.c", "c.c", "d.c", "u.c", "inc/h.h"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("all: util.lib app.lku two.lku\n"
          "util.lib: obj/u.zob\n"
          "\tqp44libr -o util.lib obj/u.zob\n"
          "app.lku: obj/a.zob obj/b.zob obj/c.zob util.lib\n"
          "\tqp44cc -o app.lku obj/a.zob obj/b.zob obj/c.zob util.lib\n"
          "two.lku: obj/d.zob\n"
          "\tqp44cc -o two.lku obj/d.zob\n"
          "obj/b.zob: inc/h.h\n"
          "obj/%.zob: %.c\n"
          "\tqp44cc -c -D$(*F) $< -o $@\n",
          "", true);
}

// Recipe lines continued with a backslash, outside quotes and inside double quotes, are one command
// as the shell joins them.
TEST_F(TracedMakefile, ContinuedRecipeLines) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"d.c", "e.c", "parse.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("app.lku: obj/d.zob obj/e.zob obj/parse.zob\n"
          "\tqp44cc -o app.lku obj/d.zob obj/e.zob obj/parse.zob\n"
          "obj/d.zob: d.c\n"
          "\tqp44cc -c \"-DA=x\\\n y\" -DB=1 d.c -o obj/d.zob\n"
          "obj/e.zob: e.c\n"
          "\tqp44cc -c -DE=2 e.c -o obj/e.zob\n"
          "obj/parse.zob: parse.c\n"
          "\tqp44cc -c \\\n\tparse.c -o obj/parse.zob -DP=3\n");
}

// A source named another way on its command line than in its rule is the same source.
TEST_F(TracedMakefile, SourcesNamedAnotherWay) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"disp.c", "dot.c", "sub/in.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("app.lku: obj/disp.zob obj/dot.zob obj/in.zob\n"
          "\tqp44cc -o app.lku obj/disp.zob obj/dot.zob obj/in.zob\n"
          "obj/disp.zob: disp.c\n"
          "\tqp44cc -c \"$(CURDIR)/disp.c\" -o obj/disp.zob\n"
          "obj/dot.zob: dot.c\n"
          "\tqp44cc -c ./dot.c -o obj/dot.zob -DDOT\n"
          "obj/in.zob: sub/in.c\n"
          "\tqp44cc -c sub/../sub/in.c -o obj/in.zob\n");
}

// Options the tools know and options they do not, given joined or as two words, quoted or not:
// each reaches its tool with its meaning; no option's value becomes an input or a prerequisite.
TEST_F(TracedMakefile, EveryOptionKeepsItsMeaning) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"a.c", "u.c", "inc/a.h"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check(
        "app.lku: obj/a.zob util.lib\n"
        "\tqp44cc -v -B /opt/qp44/bin -Zlink -o app.lku obj/a.zob util.lib\n"
        "obj/a.zob: a.c\n"
        "\tqp44cc -c \"-I$(CURDIR)/inc\" -I ~/hinc -v -Zcomp -D X=1 '-DY=a b' -T t.ld -M m a.c -o obj/a.zob\n"
        "util.lib: obj/u.zob\n"
        "\tqp44libr -I obj/u.zob -o util.lib\n"
        "obj/u.zob: u.c\n"
        "\tqp44cc -c u.c -o obj/u.zob\n");
}

// Two sources of one base name, in two programs and in one program, keep their own objects and
// rules.
TEST_F(TracedMakefile, SourcesOfOneBaseName) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"calc.c", "src/calc.c", "parse.c", "lib/parse.c"});
    ::mkdir(work.Join("obj").ToString().c_str(), 0700);
    Check("all: app.lku tool.lku two.lku\n"
          "app.lku: obj/calc.zob\n"
          "\tqp44cc -o app.lku obj/calc.zob\n"
          "tool.lku: obj/src_calc.zob\n"
          "\tqp44cc -o tool.lku obj/src_calc.zob\n"
          "two.lku: obj/parse.zob obj/lib_parse.zob\n"
          "\tqp44cc -o two.lku obj/parse.zob obj/lib_parse.zob\n"
          "obj/calc.zob: calc.c\n"
          "\tqp44cc -c calc.c -o obj/calc.zob -DTOP\n"
          "obj/src_calc.zob: src/calc.c\n"
          "\tqp44cc -c src/calc.c -o obj/src_calc.zob -DSRC\n"
          "obj/parse.zob: parse.c\n"
          "\tqp44cc -c parse.c -o obj/parse.zob\n"
          "obj/lib_parse.zob: lib/parse.c\n"
          "\tqp44cc -c lib/parse.c -o obj/lib_parse.zob -DLIB\n");
}

// Objects in sub-folders of the project's build folder (the imported project "trace" builds in
// trace.dir), where the project writes them through the folder's macro: sources of one base name in
// one program and in two, by pattern rules and by rules of their own, and a source whose object
// lies in a sub-folder alone, each keep their object through the import, a reopen and a save.
TEST_F(TracedMakefile, ObjectsInSubFoldersOfTheBuildFolder) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    const std::string patterns = "trace.dir/%.zob: %.c\n"
                                 "\tqp44cc -c $(FLAGS) $< -o $@\n"
                                 "trace.dir/src/%.zob: src/%.c\n"
                                 "\tqp44cc -c $(FLAGS) $< -o $@\n";
    const struct {
        const char *what;
        std::string makefile;
    } rows[] = {
        {"one program, pattern rules", "app.lku: trace.dir/src/calc.zob trace.dir/calc.zob\n"
                                       "\tqp44cc trace.dir/src/calc.zob trace.dir/calc.zob -o app.lku\n"
                                       "trace.dir/src/calc.zob: FLAGS = -DSRC\n"
                                       "trace.dir/calc.zob: FLAGS = -DTOP\n" +
                                           patterns},
        {"two programs, pattern rules", "all: app.lku tool.lku\n"
                                        "app.lku: trace.dir/calc.zob\n"
                                        "\tqp44cc trace.dir/calc.zob -o app.lku\n"
                                        "tool.lku: trace.dir/src/calc.zob\n"
                                        "\tqp44cc trace.dir/src/calc.zob -o tool.lku\n" +
                                            patterns},
        {"one program, rules of their own", "app.lku: trace.dir/calc.zob trace.dir/src/calc.zob\n"
                                            "\tqp44cc trace.dir/calc.zob trace.dir/src/calc.zob -o app.lku\n"
                                            "trace.dir/calc.zob: calc.c\n"
                                            "\tqp44cc -c calc.c -o trace.dir/calc.zob -DTOP\n"
                                            "trace.dir/src/calc.zob: src/calc.c\n"
                                            "\tqp44cc -c src/calc.c -o trace.dir/src/calc.zob\n"},
        {"one program, the other object outside the build folder",
         "app.lku: trace.dir/calc.zob obj/calc.zob\n"
         "\tqp44cc trace.dir/calc.zob obj/calc.zob -o app.lku\n"
         "trace.dir/calc.zob: src/calc.c\n"
         "\tqp44cc -c src/calc.c -o trace.dir/calc.zob -DSRC\n"
         "obj/calc.zob: calc.c\n"
         "\tqp44cc -c calc.c -o obj/calc.zob\n"},
        {"a source alone in a sub-folder", "app.lku: trace.dir/src/main.zob\n"
                                           "\tqp44cc trace.dir/src/main.zob -o app.lku\n" +
                                               patterns},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + work.ToString() + "'/*").c_str());
        Files({"calc.c", "src/calc.c", "src/main.c"});
        std::filesystem::create_directories(work.Join("trace.dir/src").ToString());
        std::filesystem::create_directories(work.Join("obj").ToString());
        Check(row.makefile);
        if (HasFatalFailure())
            return;
    }
}

// Objects where the project's own build folder (trace.dir for trace.mak) puts them, beside objects
// elsewhere, and sources whose options are all the project's: the first reopen and save after the
// import changes neither file.
TEST_F(TracedMakefile, TheFirstReopenAfterTheImportChangesNothing) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    struct Case {
        const char *what, *makefile;
    };
    const Case cases[] = {
        {"one object in the build folder", "app.lku: trace.dir/a.zob\n"
                                           "\tqp44cc trace.dir/a.zob -o app.lku\n"
                                           "trace.dir/a.zob: a.c\n"
                                           "\tqp44cc -c -v a.c -o trace.dir/a.zob\n"},
        {"two objects in the build folder, one of the project's options only",
         "app.lku: trace.dir/a.zob trace.dir/b.zob\n"
         "\tqp44cc trace.dir/a.zob trace.dir/b.zob -o app.lku\n"
         "trace.dir/a.zob: a.c\n"
         "\tqp44cc -c -O2 a.c -o trace.dir/a.zob\n"
         "trace.dir/b.zob: b.c\n"
         "\tqp44cc -c -O2 -DB=1 b.c -otrace.dir/b.zob\n"},
        {"objects in the build folder and in another", "all: app.lku two.lku\n"
                                                       "app.lku: trace.dir/a.zob obj/b.zob\n"
                                                       "\tqp44cc trace.dir/a.zob obj/b.zob -o app.lku\n"
                                                       "two.lku: trace.dir/c.zob\n"
                                                       "\tqp44cc trace.dir/c.zob -o two.lku\n"
                                                       "trace.dir/a.zob: a.c\n"
                                                       "\tqp44cc -c -g a.c -o trace.dir/a.zob\n"
                                                       "obj/b.zob: b.c\n"
                                                       "\tqp44cc -c -g b.c -o obj/b.zob\n"
                                                       "trace.dir/c.zob: c.c\n"
                                                       "\tqp44cc -c -g -DC c.c -o trace.dir/c.zob\n"},
        {"an object elsewhere whose options are all the project's, before another source's",
         "all: util.lib app.lku\n"
         "util.lib: obj/a.zob\n"
         "\tqp44libr -o util.lib obj/a.zob\n"
         "obj/a.zob: a.c\n"
         "\tqp44cc -c -v a.c -o obj/a.zob\n"
         "app.lku: obj/b.zob\n"
         "\tqp44cc obj/b.zob -o app.lku\n"
         "obj/b.zob: b.c\n"
         "\tqp44cc -c -UY -v b.c -o obj/b.zob\n"},
    };
    Files({"a.c", "b.c", "c.c"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + work.ToString() + "'/trace.* '" + work.ToString() + "'/obj").c_str());
        ::mkdir(work.Join("obj").ToString().c_str(), 0700);
        ::mkdir(work.Join("trace.dir").ToString().c_str(), 0700);
        Check(c.makefile);
    }
}

// Importing a trace again over the project imported from it before replaces the project's files
// (and the options the user gave its elements since) only when the user says so.
TEST_F(TracedMakefile, ImportingAgainAsksFirst) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    Files({"main.c"});
    kit::WriteWholeFile(work.Join("Makefile"), "app.lku: main.zob\n\tqp44cc -o app.lku main.zob\n"
                                               "main.zob: main.c\n\tqp44cc -c main.c -o main.zob\n");
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    project *p = shell.CurrentProject();
    projectElement *main = p->Root()->FirstChild()->FirstChild();
    while (main && main->IsContainer())
        main = main->Next();
    ASSERT_NE(main, nullptr);
    optionSet &cc = *ts->GetOptionSet(Name("C_COMPILER"));
    OptValueArray values = cc.GetValueTable(main->GetOptionTag());
    ASSERT_TRUE(values);
    (*values)[static_cast<size_t>(cc.GetSingleOptionPosition(Name("-D")))] = "MY_EDIT=1";
    cc.SetValueTable(main->GetOptionTag(), values, 1, 0);
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    p->Close(0);
    shell.SetCurrentProject(nullptr);
    const std::string makefile = kit::ReadWholeFile(work.Join("trace.mak"));
    const std::string folder = kit::ReadWholeFile(work.Join("trace.opt"));
    ASSERT_NE(folder.find("-DMY_EDIT=1"), std::string::npos) << folder;
    // declined: nothing imported, nothing changed
    shell.messages.clear();
    shell.answers = {0};
    EXPECT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 0);
    EXPECT_EQ(shell.CurrentProject(), nullptr);
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages.front(), (RecordingShell::Message{4, 34, {work.Join("trace.mak").ToString()}}));
    EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.mak")), makefile);
    EXPECT_EQ(kit::ReadWholeFile(work.Join("trace.opt")), folder);
    // accepted: imported afresh
    shell.messages.clear();
    shell.answers = {1, 1};
    ASSERT_EQ(ImportProject(nullptr, work.Join("trace.txt"), std::nullopt), 1)
        << ::testing::PrintToString(shell.messages);
    EXPECT_EQ(shell.messages.front(), (RecordingShell::Message{4, 34, {work.Join("trace.mak").ToString()}}));
}

// The command lines of a trace are split and joined as make and /bin/sh run them: recipes of
// generated words (quotes of both kinds, backslashes, '#' inside and after words, "$$", lines
// continued outside quotes, between words and inside double quotes, a comment at the end) are run
// by make with the recording stand-in, and each object's traced command, split into words, must be
// the argument vector the stand-in got.
TEST_F(TracedMakefile, TracedCommandsAreTheShellsWords) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    // pieces of recipe text (make text: "$$" is one '$' for the shell)
    const std::vector<std::string> pieces = {"-DA=1",        "'-DS=a b'",     "\"-DD=x \\\" \\\\ \\$$y\"",
                                             "-DE=a\\ b",    "'-DH=#x'",      "\"-DI=#y\"",
                                             "-DJ=a#b",      "\\\n\t-DC=1",   "\"-DK=x\\\n y\"",
                                             "'-DM=$$HOME'", "-DN=\\$$x",     "-DP=\\'q\\'",
                                             "\"\"",         "-DQ='a'\"b\"c", "-DT=\\\\",
                                             "\\\n -DU=2"};
    std::mt19937 random(145);
    std::string makefile = "app.lku:";
    std::string rules;
    const int count = 40;
    for (int n = 0; n < count; ++n) {
        const std::string name = "s" + std::to_string(n);
        Files({name + ".c"});
        makefile += " " + name + ".zob";
        std::string recipe = "\tqp44cc -c";
        const int words = static_cast<int>(random() % 6);
        for (int w = 0; w < words; ++w)
            recipe += " " + pieces[random() % pieces.size()];
        recipe += " " + name + ".c -o " + name + ".zob";
        if (random() % 4 == 0)
            recipe += " # a comment 'with\" quotes";
        rules += name + ".zob: " + name + ".c\n" + recipe + "\n";
    }
    makefile += "\n\tqp44cc -o app.lku\n" + rules;
    kit::WriteWholeFile(work.Join("Makefile"), makefile);
    ASSERT_EQ(Run("make -B -r -f Makefile > ref.out 2>&1", "ref.log"), 0)
        << kit::ReadWholeFile(work.Join("ref.out"));
    ASSERT_EQ(Run("make -n -B -r --debug=v -f Makefile > trace.txt 2>&1", "none.log"), 0);
    std::map<std::string, std::vector<std::string>> reference;
    for (const std::vector<std::string> &call : pwbtest::StandInCalls(dir.Join("ref.log")))
        if (call.size() > 2) {
            reference[call.back()] = call;
            reference[call.back()][0] = kit::Path(call[0]).LastElement();
        }
    ASSERT_EQ(reference.size(), static_cast<size_t>(count + 1));
    project p;
    p.SetToolset(ts.get());
    p.SetDirectory(work);
    projectMakefile importer(&p, work.Join("trace.txt"), 1, kFormatSun);
    ASSERT_EQ(importer.OpenFile(nullptr), 1);
    int line = 0;
    ASSERT_EQ(importer.ReadTrace(&line), 0) << line;
    int compared = 0;
    for (targetNode *module = importer.TargetTree()->FirstChild(); module; module = module->NextSibling())
        for (targetNode *object = module->FirstChild(); object; object = object->NextSibling()) {
            ASSERT_EQ(object->CommandCount(), 1) << object->Name();
            std::vector<std::string> words;
            for (const shellWord &w : SplitShellWords(object->Commands()[0], true))
                words.push_back(w.value);
            EXPECT_EQ(words, reference[object->Name()]) << object->Commands()[0];
            ++compared;
        }
    EXPECT_EQ(compared, count);
    p.Close(0);
}

// The indented trace joins a command continued with a backslash as make's debug trace does.
TEST_F(TracedMakefile, ContinuedCommandsOfAnIndentedTrace) {
    kit::WriteWholeFile(work.Join("trace.txt"), "Indented build trace of Makefile\n"
                                                "        obj/a.zob  target\n"
                                                "            a.c  source\n"
                                                "* a.c source of obj/a.zob\n"
                                                "\tqp44cc -c \"-DA=x\\\n y\" \\\n\ta.c -o obj/a.zob\n"
                                                "    app.lku  target\n"
                                                "\tqp44cc -o app.lku obj/a.zob\n"
                                                "  all  target\n");
    project p;
    p.SetToolset(ts.get());
    p.SetDirectory(work);
    projectMakefile importer(&p, work.Join("trace.txt"), 1, kFormatSun);
    ASSERT_EQ(importer.OpenFile(nullptr), 1);
    int line = 0;
    ASSERT_EQ(importer.ReadTrace(&line), 0) << line;
    targetNode *module = importer.TargetTree()->FirstChild();
    ASSERT_NE(module, nullptr);
    targetNode *object = module->FirstChild();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->CommandCount(), 1);
    std::vector<std::string> words;
    for (const shellWord &w : SplitShellWords(object->Commands()[0], true))
        words.push_back(w.value);
    EXPECT_EQ(words, (std::vector<std::string>{"qp44cc", "-c", "-DA=x y", "a.c", "-o", "obj/a.zob"}));
    p.Close(0);
}

} // namespace tracedmaketest
