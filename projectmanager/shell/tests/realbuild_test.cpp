// A real build with GNU make through the tool execution: a project of the "qp44" toolset saved by the
// model, its makefile run with the stand-in compiler failing one source, the output parsed by the
// toolset's plug-in and a message opened in the editor server's stand-in.
#include "platform/kit/file.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/errorhandover.h"
#include "projectmanager/shell/errortexts.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/tests/testloop.h"
#include "projectmanager/shell/toolparse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pwb {
namespace {

// A status of 0 means that a shell ran and make exited with success, so a machine without make
// skips the test instead of failing it.
bool HaveMake() { return std::system("make --version > /dev/null 2>&1") == 0; }

// A file that cannot be opened gives an empty list just as an empty file does, so callers check
// the size or the content of what comes back.
std::vector<std::string> FileLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RealBuild, AFailingCompileFromMakeToTheEditor) {
    if (!HaveMake())
        GTEST_SKIP() << "no make";
    // The make started here behaves as one a user starts, whatever make runs the tests.
    for (const char *name : {"MAKEFLAGS", "MAKELEVEL", "MFLAGS"})
        ::unsetenv(name);
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/pwbshell_build.XXXXXX";
    kit::Path dir(::mkdtemp(pattern));
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    kit::Path bin = dir.Join("bin"), work = dir.Join("w");
    ::mkdir(bin.ToString().c_str(), 0700);
    ::mkdir(work.ToString().c_str(), 0700);
    for (const char *name : {"qp44cc", "qp44libr"})
        ASSERT_EQ(::symlink(TOOLSTANDIN, bin.Join(name).ToString().c_str()), 0);
    ASSERT_EQ(::symlink(PWBSRV, bin.Join("pwbsrv").ToString().c_str()), 0);
    // Copied into a string at once: the pointer from getenv may no longer be valid after setenv
    // changes PATH, and the old value is needed again at the end.
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin.ToString() + ":" + oldPath).c_str(), 1);
    ::setenv("PWBSRV_LOG", dir.Join("server.log").ToString().c_str(), 1);
    ::unsetenv("PWBSRV_CONTROL");
    ::setenv("QP44_STANDIN_FAIL", "main.c", 1);
    ::setenv("QP44_STANDIN_FAIL_PRINT", "\"main.c\", line 12: error: undefined symbol x", 1);

    RecordingShell shell;
    RecordingApplication application;
    application.mainProject = true;
    testLoop loop;
    kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
    {
        toolset ts(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        // The shell is given the address of a local object, so it is set back to nullptr before
        // this block ends and the toolset is destroyed.
        shell.activeToolset = &ts;
        kit::WriteWholeFile(work.Join("main.c"), "int main;\n");
        kit::WriteWholeFile(work.Join("util.c"), "int util;\n");
        ::mkdir(work.Join("demo.dir").ToString().c_str(), 0700);
        project p;
        p.SetToolset(&ts);
        p.InitNewProject(work.Join("demo.mak"), 0);
        projectElement *module = p.Root()->AddChild(work.Join("app.lku"), 0, 0, nullptr);
        module->AddChild(work.Join("util.c"), 0, 0, nullptr);
        module->AddChild(work.Join("main.c"), 0, 0, nullptr);
        p.SetModified(1);
        // make reads demo.mak from the disk, so the save has to succeed before the run starts.
        ASSERT_EQ(p.Save(nullptr), 1);

        outputText output;
        output.Clear();
        std::string log = "pwbmake.log";
        {
            kit::DirectoryScope scope(work); // the caller's push of the project's directory
            execute run(&output, application, loop);
            run.Run({{"make", "-f", "demo.mak"}}, true, true, true, log, false, std::nullopt);
            // The run goes on while the loop turns, and its end is known by "EndExecution" being
            // the last command issued. The check for an empty list comes first because back() on
            // an empty container is undefined.
            ASSERT_TRUE(loop.RunUntil([&] {
                return !application.issued.empty() && application.issued.back().first == "EndExecution";
            }));
            EXPECT_EQ(run.RunFlags(), execute::runFailed);
        }
        // The pane and the log: the recipe lines, the error line and make's own failure line.
        std::vector<std::string> pane = SplitLines(output.Text());
        // A blank follows each argument, the last one too: "make", "-f", "demo.mak" become "make
        // -f demo.mak ".
        EXPECT_EQ(pane.front(), "make -f demo.mak ");
        EXPECT_EQ(pane.back(), "******** Action failed ********");
        // Looks for a part of a line, since the recipe lines and make's failure line carry further
        // text around the part that is checked.
        auto has = [](const std::vector<std::string> &lines, const std::string &part) {
            for (const std::string &line : lines)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        };
        // The log was named without a directory, so it lies in the work directory that was current
        // during the run.
        std::vector<std::string> logged = FileLines(work.Join(log).ToString());
        for (const std::vector<std::string> *lines : {&pane, &logged}) {
            EXPECT_TRUE(has(*lines, "qp44cc -c")) << ::testing::PrintToString(*lines);
            EXPECT_TRUE(has(*lines, "\"main.c\", line 12: error: undefined symbol x"));
            EXPECT_TRUE(has(*lines, "make: *** ["));
        }
        // The closing line with the asterisks belongs to the pane alone; the log keeps what the
        // commands printed.
        EXPECT_FALSE(has(logged, "Action failed"));

        // The error browser's hand-over, parsed by the plug-in.
        ASSERT_EQ(application.IssuedSelectors(), (std::vector<std::string>{"OpenErrorBrowser", "EndExecution"}));
        // Index 0 is the browser's command because the assertion above fixed the order of the two
        // selectors.
        const commandAttributes &browse = application.issued[0].second;
        // any_cast throws unless the stored type is exactly the one named, so these casts also
        // check the types of the attributes handed over.
        std::optional<toolOutputErrors> parsed =
            ParseCommandOutput(ts, kit::Name("C Compile"), std::any_cast<int>(browse.at("ToolIndex")),
                               std::any_cast<std::string>(browse.at("LastCommandLine")),
                               std::any_cast<std::vector<std::string>>(browse.at("LastOutputCommand")),
                               std::any_cast<std::string>(browse.at("BaseDirectory")));
        ASSERT_TRUE(parsed);
        const toolOutputErrors &record = *parsed;
        EXPECT_TRUE(ErrorWindowWanted(record, 1));
        // The same output for a tool index without parse settings gives nothing to show.
        EXPECT_FALSE(ParseCommandOutput(ts, kit::Name("C Compile"), 7, record.commandLine, {}, record.baseDirectory));
        // Two blanks stand before "Errors" because the command line keeps its own trailing blank.
        EXPECT_EQ(CommandNodeText(record), " Command: make -f demo.mak  Errors: 1 Warnings: 0");
        std::vector<std::string> messages;
        // Items of type kNone are lines in which no message was recognised; they get no row here.
        for (const errorItem &item : record.Items())
            if (item.type != errorItem::kNone)
                messages.push_back(MessageNodeText(item));
        EXPECT_EQ(messages, std::vector<std::string>{" Error -  File: main.c Line: 12 Description: undefined symbol x"});

        // A double click on the message row opens the source below the run's directory.
        std::optional<errorRowTarget> target =
            TargetOfErrorRow(messages.at(0), record.baseDirectory, application.HasMainProject());
        ASSERT_TRUE(target);
        {
            editorClient client(application, loop);
            EXPECT_EQ(client.EditFile(2, target->file, target->line ? target->line->c_str() : nullptr), 0);
        }
        std::vector<std::string> server = FileLines(dir.Join("server.log").ToString());
        // The second line is read next, so a shorter log must stop the test here. That line has
        // fields parted by tabs: the 12 comes from the message row, and the path is main.c joined
        // to the run's directory.
        ASSERT_GE(server.size(), 2u);
        EXPECT_EQ(server[1], "32\t12\t" + work.Join("main.c").ToString() + "\tedit-error +%l %f");
        p.Close(0);
        shell.activeToolset = nullptr;
    }
    // The environment belongs to the whole process, so these settings would otherwise reach tests
    // that run later.
    for (const char *name : {"QP44_STANDIN_FAIL", "QP44_STANDIN_FAIL_PRINT", "PWBSRV_LOG"})
        ::unsetenv(name);
    ::setenv("PATH", oldPath.c_str(), 1);
    std::system(("rm -rf '" + dir.ToString() + "'").c_str());
}

} // namespace
} // namespace pwb
