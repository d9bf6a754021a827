/*
 * Checks how LocateSourceFile finds a source file in a launched debugger, and what it asks the
 * user when it can't. A test writes small files to disk, queues the answers to the coming
 * questions, then calls Locate and compares the open result, the status and the titles of the
 * boxes shown. Answers have to be queued before the call, because the boxes come up while it runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "debugger/gui/locator.h"
#include "debugger/gui/tests/engine/startupfixture.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// What the module query answers in these tests.
std::string moduleAnswer;
// An empty moduleAnswer stands for a query that failed, so a test that sets nothing gets no module
// information.
std::optional<std::string> ModuleAnswer(const char *, int, int) {
    if (moduleAnswer.empty())
        return std::nullopt;
    return moduleAnswer;
}

class LocatorTest : public StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        Launch({});
        // Set after Launch, because start-up installs the fixture's own query, which would replace
        // this one.
        Routines().moduleInfoQuery = ModuleAnswer;
        moduleAnswer.clear();
        // Counts the tests run in this process: the first gets names beginning f1_, the second
        // f2_, so no test meets a name another has already located or cancelled.
        static int serial = 0;
        prefix = "f" + std::to_string(++serial) + "_"; // the remembered list lives for the process
    }
    void Write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "int main;\n";
    }
    struct Found {
        bool open;
        int status;
    };
    Found Locate(const std::string &name, int program, bool owned, int remember) {
        // Starts at -1, which no test expects, so a status that was never written can't pass for
        // 0, 5 or 11.
        int status = -1;
        std::FILE *file = LocateSourceFile(name.c_str(), program, owned ? Command() : nullptr, &status, remember);
        if (file)
            std::fclose(file);
        return {file != nullptr, status};
    }
    // The next directory question is answered by typing the path into the chooser, or cancelled.
    void Answer(const fs::path &chosen) {
        // The path is captured by value, since the typing happens later, when the chooser is up.
        driver->AnswerNextWith([this, chosen] { driver->TypeInto(1105, chosen.string() + "\n"); });
    }
    void Cancel() { driver->AnswerNext(wsys::kIdCancel); }
    Texts Questions() {
        Texts titles;
        for (const auto &modal : backend->Modals())
            titles.push_back(modal.info.title);
        // Clearing the record makes each call report only the boxes shown since the previous one.
        backend->ClearModals();
        return titles;
    }
    // Each directory ends in a newline, so a search for a path plus newline can't match a longer
    // path that merely starts the same.
    std::string SearchPath() {
        CommandOutput output;
        cmdManager.Request(0, "searchpath", output, 0);
        std::string joined;
        for (const std::string &line : output.lines)
            joined += line + "\n";
        return joined;
    }

    std::string prefix;
};

TEST_F(LocatorTest, FilesAreFoundWithoutAskingWhereTheyCanBe) {
    Write(work / "sub" / (prefix + "a.c"));
    Write(work / "moduledir" / (prefix + "m.c"));
    struct Case {
        std::string name;
        std::string module;
        int program;
        Found found;
    };
    // The first name is found below the working directory, its backslash taken as a separator; the
    // second through the directory line of the module answer.
    const Case cases[] = {
        {"sub\\" + prefix + "a.c", "", -1, {true, 0}},
        {prefix + "m.c", "module " + prefix + "m.c\ndirectory: " + (work / "moduledir").string() + "\nsource: x\n", 0,
         {true, 0}},
        {prefix + "nowhere.c", "", -1, {false, 5}},
        {prefix + "nowhere.c", "", 0, {false, 5}},
    };
    for (const Case &c : cases) {
        moduleAnswer = c.module;
        // Only the last case runs without a window. The third has a window but program -1, the
        // fourth program 0 but no window, and both end in status 5 with no question.
        Found found = Locate(c.name, c.program, c.name.find("nowhere") == std::string::npos || c.program == -1, 1);
        EXPECT_EQ(found.open, c.found.open) << c.name;
        EXPECT_EQ(found.status, c.found.status) << c.name;
    }
    EXPECT_EQ(Questions(), Texts{}) << "nobody was asked";
}

TEST_F(LocatorTest, TheChosenDirectoryIsRememberedAndSearched) {
    fs::path chosen = configDir / "elsewhere";
    Write(chosen / (prefix + "a.c"));
    Answer(chosen / (prefix + "a.c"));
    // Remember is 0 here, yet the second call opens the file unasked: a chosen directory is kept
    // whatever the flag says.
    Found found = Locate("/old/host/" + prefix + "a.c", 0, true, 0);
    EXPECT_TRUE(found.open);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(Questions(), Texts{"Select directory for: /old/host/" + prefix + "a.c"});
    EXPECT_NE(SearchPath().find(chosen.string() + "\n"), std::string::npos);

    // The remembered path opens it now, without asking.
    found = Locate("/old/host/" + prefix + "a.c", 0, true, 0);
    EXPECT_TRUE(found.open);
    EXPECT_EQ(Questions(), Texts{});
}

TEST_F(LocatorTest, ADirectoryWithoutTheFileIsReportedAndAskedAgain) {
    fs::path empty = configDir / "empty";
    fs::path right = configDir / "right";
    fs::create_directories(empty);
    Write(empty / "placeholder.c");
    Write(right / (prefix + "b.c"));
    Answer(empty / "placeholder.c");
    // Answers are used in order: the first chooser, this OK for the error box, then the second
    // chooser.
    driver->AnswerNext(wsys::kIdOk);
    Answer(right / (prefix + "b.c"));
    Found found = Locate(prefix + "b.c", 0, true, 1);
    EXPECT_TRUE(found.open);
    std::string question = "Select directory for: " + prefix + "b.c";
    EXPECT_EQ(Questions(), (Texts{question, "Error Message", question}));
    bool reported = false;
    // The reported path joins the chosen directory with the wanted name, not with the placeholder
    // that was typed.
    for (const std::string &line : debug)
        reported = reported || line.find("Cannot open: " + (empty / (prefix + "b.c")).string()) != std::string::npos;
    EXPECT_TRUE(reported) << testing::PrintToString(debug);
}

TEST_F(LocatorTest, ACancelIsRememberedOnlyWhenAsked) {
    struct Case {
        int remember;
        Texts secondQuestions;
        int secondStatus;
    };
    const Case cases[] = {
        {1, {}, 11},
        {0, {"Select directory for: " + prefix + "r0.c"}, 11},
    };
    for (const Case &c : cases) {
        // Each case has its own name, r1.c or r0.c, so the cancel remembered in the first can't
        // silence the second.
        std::string name = prefix + "r" + std::to_string(c.remember) + ".c";
        Cancel();
        Found found = Locate(name, 0, true, c.remember);
        EXPECT_FALSE(found.open);
        EXPECT_EQ(found.status, 11);
        EXPECT_EQ(Questions().size(), 1u);
        // Only remember 0 leads to a second question, so only then is a second cancel queued.
        if (c.remember == 0)
            Cancel();
        found = Locate(name, 0, true, c.remember);
        EXPECT_EQ(found.status, c.secondStatus);
        EXPECT_EQ(Questions(), c.secondQuestions) << "remember " << c.remember;
    }
    // Without a window to own the question nothing is asked.
    EXPECT_EQ(Locate(prefix + "unowned.c", 0, false, 1).status, 5);
    EXPECT_EQ(Questions(), Texts{});
}

} // namespace
