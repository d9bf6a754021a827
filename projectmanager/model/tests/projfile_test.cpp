#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/project.h"

#include <sys/stat.h>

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

} // namespace
