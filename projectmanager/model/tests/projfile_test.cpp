#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"

#include "tests/tools/childrun.h"
#include "tests/tools/filesizelimit.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pwb;
using pwbtest::ToolsetTest;

namespace {

using Message = RecordingShell::Message;

class NewProjects : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        stub = std::make_unique<pwbtest::StubHandle>("pmstub_full");
        Make();
        shell.activeToolset = ts.get();
    }
    void TearDown() override {
        shell.SetCurrentProject(nullptr);
        stub.reset();
        ToolsetTest::TearDown();
    }
    std::unique_ptr<pwbtest::StubHandle> stub;
};

TEST_F(NewProjects, Cases) {
    struct Case {
        const char *name;
        const char *existing; // content of a file already there, or null
        int answer;           // to question 4,34
        int result;
        const char *tag; // of the current project after the command, or null
        std::vector<Message> messages;
    } cases[] = {
        {"demo", nullptr, 1, 1, "demo.mak", {}},
        {"demo.mak", nullptr, 1, 1, "demo.mak", {}},
        {"demo.txt", nullptr, 1, 0, nullptr, {{3, 35, {".txt"}}}},
        {"demo.opt", nullptr, 1, 0, nullptr, {{3, 8, {"@/demo.opt"}}}},
        {"demo.mak", "old\n", 1, 1, "demo.mak", {{4, 34, {"@/demo.mak"}}}},
        {"demo.mak", "old\n", 0, 0, nullptr, {{4, 34, {"@/demo.mak"}}}},
    };
    ts->SetToolsetProjectFilenameExtensions({".mak", ".opt"});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(c.existing ? " existing" : ""));
        kit::Path work = dir.Join("w" + std::to_string(n++));
        ::mkdir(work.ToString().c_str(), 0700);
        if (c.existing)
            kit::WriteWholeFile(work.Join(c.name), c.existing);
        shell.SetCurrentProject(nullptr);
        shell.messages.clear();
        shell.answers = {c.answer};
        EXPECT_EQ(NewProject(nullptr, work.Join(c.name), std::nullopt), c.result);
        std::vector<Message> expected = c.messages;
        for (Message &m : expected)
            for (std::string &a : m.arguments)
                if (a.starts_with("@"))
                    a = work.ToString() + a.substr(1);
        EXPECT_EQ(shell.messages, expected);
        if (c.tag) {
            ASSERT_NE(shell.CurrentProject(), nullptr);
            EXPECT_EQ(shell.CurrentProject()->Tag().Text(), c.tag);
            EXPECT_TRUE(shell.CurrentProject()->IsModified(0));
        } else {
            EXPECT_EQ(shell.CurrentProject(), nullptr);
        }
        if (c.existing) {
            EXPECT_EQ(work.Join("demo.bmk").Exists(), c.result == 1);
            EXPECT_EQ(work.Join("demo.mak").Exists(), c.result == 0);
        }
    }
}

TEST_F(NewProjects, RefusedWhileAProjectIsOpen) {
    ASSERT_EQ(NewProject(nullptr, dir.Join("a.mak"), std::nullopt), 1);
    project *first = shell.CurrentProject();
    EXPECT_EQ(NewProject(nullptr, dir.Join("b.mak"), std::nullopt), 0);
    EXPECT_EQ(shell.CurrentProject(), first);
    EXPECT_EQ(first->Tag().Text(), "a.mak");
}

// New applies the template's options folder to the new project.
TEST_F(NewProjects, TemplateOptionsAreApplied) {
    kit::WriteWholeFile(dir.Join("tpl.mak"), "#BEGIN_RESERVED\nPWB_INCLUDE=tpl.opt\n#END_RESERVED\n");
    kit::WriteWholeFile(dir.Join("tpl.opt"), "PWB_VERSION= 2.10\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n"
                                             "PWB_USER_DEFINED_MACRO_LIST= ROOT \nROOT= /opt/tools\n");
    ASSERT_EQ(NewProject(nullptr, dir.Join("a.mak"), dir.Join("tpl.mak")), 1);
    std::optional<NamedValues> macros = ts->GetProjectUserDefinedMacro(N("a.mak"), 0);
    ASSERT_TRUE(macros);
    EXPECT_EQ(*macros, (NamedValues{{"ROOT", std::string("/opt/tools")}}));
}

// A project with a module and a sub-project beside it, saved and closed, for the commands below.
class ProjectCommands : public NewProjects {
  protected:
    void SetUp() override {
        NewProjects::SetUp();
        ASSERT_EQ(NewProject(nullptr, dir.Join("demo.mak"), std::nullopt), 1);
        p = shell.CurrentProject();
        p->Root()->AddChild(dir.Join("prog.lku"), 0, 1, nullptr);
        shell.answers = {1};
        sub = p->OpenOrCreateSubProject(dir.Join("lib.mak"));
        ASSERT_NE(sub, nullptr);
        ASSERT_NE(p->Root()->AddChild(dir.Join("lib.mak"), 0, 1, sub), nullptr);
        p->SetModified(1);
        ASSERT_EQ(p->Save(nullptr), 1);
        shell.messages.clear();
        shell.statuses.clear();
    }
    project *p = nullptr, *sub = nullptr;
};

TEST_F(ProjectCommands, OpenProject) {
    // refused while a project is open
    EXPECT_EQ(OpenProject(nullptr, dir.Join("demo.mak")), 0);
    EXPECT_EQ(shell.CurrentProject(), p);
    p->Close(0);
    shell.SetCurrentProject(nullptr);
    // a file that is not there
    EXPECT_EQ(OpenProject(nullptr, dir.Join("none.mak")), 0);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 14, {dir.Join("none.mak").ToString()}}}));
    EXPECT_EQ(shell.statuses, (std::vector<int>{46, 24}));
    EXPECT_EQ(shell.CurrentProject(), nullptr);
    EXPECT_EQ(shell.blocks, 0);
    // a makefile without its reserved part: the project is closed and the right list emptied
    kit::WriteWholeFile(dir.Join("plain.mak"), "all:\n");
    shell.messages.clear();
    EXPECT_EQ(OpenProject(nullptr, dir.Join("plain.mak")), 0);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 17, {dir.Join("plain.mak").ToString()}}}));
    EXPECT_EQ(shell.rightListEmptied, 1);
    EXPECT_EQ(shell.commandStates.back(), 2);
    EXPECT_EQ(shell.CurrentProject(), nullptr);
    // the saved project opens with its sub-project, clean
    shell.messages.clear();
    ASSERT_EQ(OpenProject(nullptr, dir.Join("demo.mak")), 1) << ::testing::PrintToString(shell.messages);
    project *opened = shell.CurrentProject();
    EXPECT_EQ(opened->GetProjectTagList(), (std::vector<kit::Name>{N("demo.mak"), N("lib.mak")}));
    EXPECT_EQ(opened->IsModified(1), 0);
    EXPECT_EQ(shell.lastProjects.back(), dir.Join("demo.mak").ToString());
    EXPECT_EQ(shell.commandStates.back(), 3);
}

// An options folder of version 1.05 opens converted (message 1,97) and is saved as 2.10.
TEST_F(ProjectCommands, OldOptionsFolderIsConverted) {
    p->Close(0);
    shell.SetCurrentProject(nullptr);
    // names of the older version carry no "PWB_" prefix
    kit::WriteWholeFile(dir.Join("demo.opt"),
                        "PWB_VERSION= 1.05\nPWB_FORMAT= SUN\nPWB_TOOLSET= qp44\n"
                        "PWB_BUILD_DIRECTORY= demo.dir\nC_COMPILE_FILENAME_EXTENSIONS= .c \n"
                        "C_COMPILER= -g \n");
    ASSERT_EQ(OpenProject(nullptr, dir.Join("demo.mak")), 1);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 97, {}}}));
    project *opened = shell.CurrentProject();
    EXPECT_EQ(opened->IsConverted(1), 0);
    EXPECT_EQ(opened->IsModified(0), 1);
    EXPECT_EQ(ts->GetOptionSet(N("C_COMPILER"))->GetOptionString(opened->Tag(), 0), "-g ");
    ASSERT_EQ(opened->Save(nullptr), 1);
    std::string folder = kit::ReadWholeFile(dir.Join("demo.opt"));
    EXPECT_NE(folder.find("PWB_VERSION= 2.10\n"), std::string::npos);
    EXPECT_NE(folder.find("\nPWB_C_COMPILER= -g \n"), std::string::npos);
}

TEST_F(ProjectCommands, SaveAsRefusals) {
    ::mkdir(dir.Join("other").ToString().c_str(), 0700);
    struct Case {
        kit::Path path;
        int format;
        std::deque<int> answers;
        std::vector<Message> messages;
    } cases[] = {
        {dir.Join("lib.mak"), kFormatSun, {}, {{3, 73, {"lib.mak"}}}},
        {dir.Join("other/new.mak"), kFormatSun, {}, {{3, 36, {}}}},
        {dir.Join("new.txt"), kFormatSun, {}, {{3, 35, {}}}},
        {dir.Join("new.mak"), kFormatPc, {0}, {{4, 118, {}}}},
        {dir.Join("new.mak"), kFormatPc, {-1}, {{4, 118, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.ToString());
        shell.messages.clear();
        shell.statuses.clear();
        shell.answers = c.answers;
        EXPECT_EQ(SaveProjectAs(nullptr, c.path, c.format), 0);
        EXPECT_EQ(shell.messages, c.messages);
        EXPECT_EQ(shell.statuses, (std::vector<int>{47, 24}));
        EXPECT_EQ(p->Tag().Text(), "demo.mak");
        EXPECT_EQ(p->MakefileFormat(), kFormatSun);
        EXPECT_EQ(sub->MakefileFormat(), kFormatSun);
    }
    EXPECT_EQ(shell.blocks, 0);
    EXPECT_FALSE(dir.Join("new.mak").Exists());
}

// Save as onto a name that cannot take the project (a folder at the makefile's or the options
// folder's name, a device, a file the user may not write, a folder that takes no new file) is refused
// at once with the reason, without asking whether to replace it; the project keeps its name and
// closes as before (saved when asked, or not). The oracle for the rows of an ordinary user: a plain
// write of the refused name by that user.
TEST_F(ProjectCommands, SaveAsOntoANameThatCannotBeWritten) {
    ASSERT_EQ(p->Save(nullptr), 1);
    // The project's folder takes no new file of an ordinary user.
    ::chmod(dir.ToString().c_str(), 0755);
    const struct Case {
        const char *name;    // given to Save as
        const char *refused; // the name the refusal names
        const char *make;    // what stands there: "folder", "device", "file" (read-only), "none"
        const char *reason;  // the refusal's reason, or null: a plain write's answer
        bool ordinaryUser;   // run as an ordinary user (root may write any file), who cannot save
    } cases[] = {
        {"folder.mak", "folder.mak", "folder", "it is a directory", false},
        {"other.mak", "other.opt", "folder", "it is a directory", false},
        {"device.mak", "device.mak", "device", "it is a device, not a regular file", false},
        {"kept.mak", "kept.mak", "file", nullptr, true},
        {"new.mak", "new.mak", "none", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kit::Path refused = dir.Join(c.refused);
        const std::string make = c.make;
        if (make == "folder")
            ::mkdir(refused.ToString().c_str(), 0777);
        else if (make == "device")
            ASSERT_EQ(::symlink("/dev/full", refused.ToString().c_str()), 0);
        else if (make == "file") {
            kit::WriteWholeFile(refused, "kept\n");
            ::chmod(refused.ToString().c_str(), 0444);
        }
        std::string reason = c.reason ? c.reason : "";
        if (!c.reason) {
            reason = RunInChild(true, [&] {
                const int fd =
                    ::open(refused.ToString().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0644);
                if (fd < 0)
                    return std::string(std::strerror(errno));
                ::close(fd);
                ::unlink(refused.ToString().c_str());
                return std::string("written");
            });
            if (reason == "written")
                GTEST_SKIP() << "no ordinary user to give up root to";
        }
        // The save as, then a close that saves the changed project when the user may save it.
        const std::string shown = RunInChild(c.ordinaryUser, [&] {
            p->SetModified(0);
            shell.messages.clear();
            shell.answers.clear();
            std::string text = std::to_string(SaveProjectAs(nullptr, dir.Join(c.name), kFormatSun));
            for (const Message &m : shell.messages) {
                text += " " + std::to_string(m.kind) + "," + std::to_string(m.number);
                for (const std::string &a : m.arguments)
                    text += " [" + a + "]";
            }
            text += " " + p->Tag().Text();
            shell.messages.clear();
            shell.answers = {c.ordinaryUser ? 0 : 1};
            text += " close " + std::to_string(p->Close(1));
            for (const Message &m : shell.messages)
                text += " " + std::to_string(m.kind) + "," + std::to_string(m.number);
            if (!c.ordinaryUser)
                text += kit::ReadWholeFile(dir.Join("demo.mak")).find("demo.opt") != std::string::npos
                            ? " saved"
                            : " not saved";
            return text;
        });
        // The child's save was this project's own: the next case's save is not another program's.
        p->NoteFilesOnDisk();
        EXPECT_EQ(shown, "0 3,132 [" + refused.ToString() + "] [" + reason + "] demo.mak close 1 5,37" +
                             (c.ordinaryUser ? "" : " saved"));
        if (make == "file") {
            EXPECT_EQ(kit::ReadWholeFile(refused), "kept\n");
        }
        if (make == "none") {
            EXPECT_FALSE(refused.Exists());
        }
    }
}

// Save as under a new name and format converts the sub-project too and keeps the user parts.
TEST_F(ProjectCommands, SaveAsNewNameAndFormat) {
    std::string saved = kit::ReadWholeFile(dir.Join("demo.mak"));
    kit::WriteWholeFile(dir.Join("demo.mak"), "head:\n" + saved);
    shell.answers = {1};
    ASSERT_EQ(SaveProjectAs(nullptr, dir.Join("new.mak"), kFormatPc), 1)
        << ::testing::PrintToString(shell.messages);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{4, 118, {}}}));
    EXPECT_EQ(p->Tag().Text(), "new.mak");
    EXPECT_EQ(p->MakefileName(), "new.mak");
    EXPECT_EQ(sub->MakefileFormat(), kFormatPc);
    std::string text = kit::ReadWholeFile(dir.Join("new.mak"));
    EXPECT_TRUE(text.starts_with("head:\r\n#BEGIN_RESERVED\r\n")) << text;
    EXPECT_NE(text.find("PWB_INCLUDE=new.opt\r\n"), std::string::npos) << text;
    EXPECT_TRUE(dir.Join("new.opt").Exists());
    EXPECT_NE(kit::ReadWholeFile(dir.Join("lib.mak")).find("PWB_FORMAT=PC\r\n"), std::string::npos);
    EXPECT_EQ(p->GetOptionsFolderListString(), "new.opt ");
    EXPECT_EQ(shell.lastProjects.back(), dir.Join("new.mak").ToString());
}

// A Save As that fails after the question whether to replace the file (a full disk) leaves the
// project as it was: its name and tag, its options folders, its build folder and the formats; the
// next save writes the project under its own name, and the file the Save As named keeps its text.
TEST_F(ProjectCommands, AFailedSaveAsChangesNothing) {
    kit::WriteWholeFile(dir.Join("new.mak"), "kept\n");
    const std::optional<kit::Path> build = p->GetBuildDirectory();
    const std::string folders = p->GetOptionsFolderListString();
    const std::optional<kit::Path> folder = p->GetOptionsFolder();
    const int format = p->MakefileFormat(), subFormat = sub->MakefileFormat();
    ASSERT_NE(format, kFormatPc);
    shell.answers = {1, 1};
    {
        FileSizeLimit full(1);
        EXPECT_EQ(SaveProjectAs(nullptr, dir.Join("new.mak"), kFormatPc), 0);
    }
    // after the question whether to replace the file
    EXPECT_NE(std::find(shell.messages.begin(), shell.messages.end(), Message{4, 34, {dir.Join("new.mak").ToString()}}),
              shell.messages.end());
    EXPECT_EQ(p->Tag().Text(), "demo.mak");
    EXPECT_EQ(p->MakefileName(), "demo.mak");
    EXPECT_EQ(p->GetOptionsFolderListString(), folders);
    EXPECT_EQ(p->GetOptionsFolder(), folder);
    EXPECT_EQ(p->GetBuildDirectory(), build);
    EXPECT_EQ(p->MakefileFormat(), format);
    EXPECT_EQ(sub->MakefileFormat(), subFormat);
    p->SetModified(1);
    ASSERT_EQ(p->Save(nullptr), 1) << ::testing::PrintToString(shell.messages);
    EXPECT_EQ(kit::ReadWholeFile(dir.Join("new.mak")), "kept\n");
    const std::string text = kit::ReadWholeFile(dir.Join("demo.mak"));
    EXPECT_NE(text.find("PWB_INCLUDE=demo.opt\n"), std::string::npos) << text;
}

TEST_F(ProjectCommands, SubProjects) {
    // a project of that name is already in the tree
    EXPECT_EQ(p->OpenOrCreateSubProject(dir.Join("lib.mak")), nullptr);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 76, {"lib.mak"}}}));
    EXPECT_EQ(p->OpenSubProject(dir.Join("demo.mak")), nullptr);
    // a new sub-project takes this project's settings (yes) or the toolset's (no)
    ts->SetProjectMakefilePathType(0, p->Tag(), 0);
    const int refreshes = shell.folderRefreshes;
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        std::string name = "s" + std::to_string(answer) + ".mak";
        shell.messages.clear();
        shell.answers = {answer};
        std::unique_ptr<project> s(p->OpenOrCreateSubProject(dir.Join(name)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(shell.messages, (std::vector<Message>{{4, 84, {}}}));
        EXPECT_EQ(ts->GetProjectMakefilePathType(s->Tag()), answer ? 0 : ts->GetToolsetMakefilePathType());
        EXPECT_EQ(s->IsModified(0), 1);
        EXPECT_EQ(s->Parent(), p);
        s->Close(0);
    }
    EXPECT_EQ(shell.folderRefreshes, refreshes + 2);
    shell.messages.clear();
    EXPECT_EQ(p->OpenOrCreateSubProject(dir.Join("x.opt")), nullptr);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{3, 8, {}}}));
}

} // namespace
