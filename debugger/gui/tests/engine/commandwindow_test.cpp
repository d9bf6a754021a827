#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "debugger/gui/tests/engine/startupfixture.h"

namespace {

using Texts = std::vector<std::string>;

class CommandWindowTest : public StartupTest {
  protected:
    TextElement &Element(int n) { return TestLayout::Element(n); }
    // Types the line into the entry and presses Enter.
    void Submit(const std::string &line) {
        Element(kElementEntry).text = line;
        Command()->SubmitCommand(nullptr);
    }
    void CoreSpaces(int count) {
        for (int i = 0; i < count; ++i) {
            CommandOutput output;
            cmdManager.Request(0, "core", output, 0);
        }
    }
};

TEST_F(CommandWindowTest, TypedCommandsRunAndGoIntoTheHistoryWhenTheySucceed) {
    Launch({});
    Element(kElementOutput).text.clear();
    Submit("");
    EXPECT_EQ(Output(), "") << "an empty entry does nothing";

    Submit("write \"hello\\n\"");
    Submit("nosuchcommand 1");
    EXPECT_EQ(Element(kElementHistory).items, Texts{"write \"hello\\n\""}) << "once, without its newline";
    EXPECT_EQ(Element(kElementEntry).text, "") << "the entry is cleared";
    std::string shown = Output();
    EXPECT_EQ(shown.substr(0, 24), "> write \"hello\\n\"\nhello\n");
    EXPECT_NE(shown.find("> nosuchcommand 1\n"), std::string::npos);
    EXPECT_NE(shown.find("nosuchcommand"), shown.rfind("nosuchcommand"))
        << "the error text follows: " << shown;
    EXPECT_EQ(TakeBoxes(), Texts{}) << "a failing command shows no box";

    // A history entry goes into the entry without running.
    Element(kElementOutput).text.clear();
    Command()->HistorySelected("space -all");
    EXPECT_EQ(Element(kElementEntry).text, "space -all");
    EXPECT_EQ(Output(), "");
}

TEST_F(CommandWindowTest, HiddenWindowsKeepTheirTextAndShownOnesAreRaised) {
    Launch({});
    cmdManager.CloseWindow(); // the target window stays: nothing quits
    ASSERT_EQ(Command()->visible, 0);
    cmdManager.DisplayText("quiet line\n", 0);
    EXPECT_EQ(Command()->visible, 0);
    EXPECT_NE(Output().find("quiet line\n"), std::string::npos);

    WindowOptions settings;
    cmdManager.OpenWindow(settings);
    EXPECT_EQ(Command()->visible, 1);
    EXPECT_EQ(settings.id, Command()->id);
    EXPECT_NE(Output().find("quiet line\n"), std::string::npos);

    // Shown: every output raises it (an iconified window comes back), and opening it again raises
    // it and reports its id.
    wsys::Handle handle = Command()->window->handle;
    wsys::ShowWindow(handle, wsys::Show::kIconify);
    cmdManager.DisplayText("loud line", 0);
    EXPECT_FALSE(wsys::IsIconic(handle));
    EXPECT_NE(Output().find("loud line\n"), std::string::npos) << "a newline is added";
    wsys::ShowWindow(handle, wsys::Show::kIconify);
    WindowOptions again;
    cmdManager.OpenWindow(again);
    EXPECT_EQ(again.id, Command()->id);
    EXPECT_FALSE(wsys::IsIconic(handle));
}

TEST_F(CommandWindowTest, TheOptionMenusChooseTheContextOfTypedCommands) {
    Launch({});
    EXPECT_EQ(Title(), "Command console: (No Space)");
    CoreSpaces(2);
    Command()->Update();
    CommandLayout &layout = Command()->layout;
    driver->ChooseInCombo(layout.spaceMenu->handle, 1);
    EXPECT_EQ(Command()->space.id, 1);
    EXPECT_EQ(Title().substr(0, 19), "Command console: 1 ");
    Element(kElementOutput).text.clear();
    Submit("context");
    EXPECT_NE(Output().find("spaceid = 1"), std::string::npos) << Output();
    driver->ChooseInCombo(layout.spaceMenu->handle, 0);
    Element(kElementOutput).text.clear();
    Submit("context");
    EXPECT_NE(Output().find("spaceid = 0"), std::string::npos) << Output();
}

// A typed command that makes another space current takes the console to it, as it would take the
// console front end: the next line runs there, and the menu and the title show it.
TEST_F(CommandWindowTest, ATypedCommandThatMakesAnotherSpaceCurrentTakesTheConsoleThere) {
    Launch({});
    CoreSpaces(2);
    Command()->Update();
    CommandLayout &layout = Command()->layout;
    driver->ChooseInCombo(layout.spaceMenu->handle, 0);
    ASSERT_EQ(Command()->space.id, 0);
    struct Case {
        const char *typed;
        int space;
    } cases[] = {{"core", 2}, {"write \"stays\\n\"", 2}, {"context -s 1", 1}, {"context -s 0", 0}};
    for (const Case &c : cases) {
        Submit(c.typed);
        EXPECT_EQ(Command()->space.id, c.space) << c.typed;
        EXPECT_EQ(Title().substr(0, 18), "Command console: " + std::to_string(c.space)) << c.typed;
        Element(kElementOutput).text.clear();
        Submit("context");
        EXPECT_NE(Output().find("spaceid = " + std::to_string(c.space)), std::string::npos)
            << c.typed << "\n"
            << Output();
    }
}

TEST_F(CommandWindowTest, AConnectionErrorIsShownAndRefreshesAllWindows) {
    Launch({});
    RecordingManager *task = nullptr;
    {
        auto made = std::make_unique<RecordingManager>(kKindTask);
        task = made.get();
        Managers()->Register(kKindTask, std::move(made));
    }
    managerCalls.clear();
    Element(kElementOutput).text.clear();
    Submit("go");
    EXPECT_NE(Output().find("unknown address space"), std::string::npos) << Output();
    EXPECT_EQ(Element(kElementHistory).items, Texts{});
    EXPECT_NE(std::find(managerCalls.begin(), managerCalls.end(), "task.Update2(-1,0)"), managerCalls.end())
        << testing::PrintToString(managerCalls);
    EXPECT_EQ(TakeBoxes(), Texts{});
    (void)task;
}

// `wait` typed in the console: after the target stopped it answers at once; while it waits the
// windows are served and the console takes no new line (the line stays in the entry). The one-shot
// timer 3000 ends a wait that would otherwise never end, so a hang shows as its id.
struct ServedDuringWait {
    static inline int calls = 0, waiting = 0;
    static inline std::string entryAfter, statusAfter;
    static wsys::Word Procedure(wsys::Handle window, wsys::MessageType type, wsys::Word w, wsys::Word l) {
        if (type != wsys::kMsgUser)
            return wsys::DefaultProcedure(window, type, w, l);
        ++calls;
        waiting = cmdManager.waiting;
        TestLayout::Element(kElementEntry).text = "write \"typed meanwhile\\n\"";
        static_cast<CommandWindow *>(cmdManager.commandWindow)->SubmitCommand(nullptr);
        entryAfter = TestLayout::Element(kElementEntry).text;
        statusAfter = TestLayout::Element(kElementStatus).text;
        return 0;
    }
};

TEST_F(CommandWindowTest, AWaitAnswersAtOnceWhenStoppedAndKeepsTheWindowsServed) {
    std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / "demo.hex", work / "demo.hex");
    Script("sim.cmd",
           "target sim qp44sim \"qp44sim -c2 -q demo.hex\" \"simulatorconfig qp44c2\"\nconnect sim\n");
    Launch({"-i", (work / "sim.cmd").string()});

    const struct {
        bool timer; // a one-shot timer of 2 seconds is made before the line
        const char *line;
        const char *shown;
    } answers[] = {
        {false, "write (wait)", "2147483640"},          // stopped without a known event
        {true, "write (wait (stopped))", "2147483640"}, // the same, asked by its id
        {false, "write (wait 3000)", "3000"},           // only the timer can end it: it does
        {true, "write (wait)", "3000"},                 // a running timer is an event a wait waits for
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.line);
        if (answer.timer)
            Submit("timer -c 2000 -o");
        Element(kElementOutput).text.clear();
        Submit(answer.line);
        EXPECT_NE(Output().find(std::string(answer.shown) + "\n"), std::string::npos) << Output();
    }
    Element(kElementOutput).text.clear();
    Submit("wait 77");
    EXPECT_NE(Output().find("nothing to wait for"), std::string::npos) << Output();

    // A message posted before the wait is served while it waits; the line typed meanwhile stays.
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kTopLevel;
    spec.rect = {0, 0, 10, 10};
    wsys::Handle other = wsys::CreateWindow(spec);
    wsys::SetProcedure(other, ServedDuringWait::Procedure);
    ServedDuringWait::calls = 0;
    Submit("timer -c 200 -o");
    wsys::PostMessage(other, wsys::kMsgUser);
    Element(kElementOutput).text.clear();
    Submit("write (wait 3000)");
    EXPECT_EQ(ServedDuringWait::calls, 1);
    EXPECT_EQ(ServedDuringWait::waiting, 1);
    EXPECT_EQ(ServedDuringWait::entryAfter, "write \"typed meanwhile\\n\"");
    EXPECT_EQ(ServedDuringWait::statusAfter, "waiting for an event");
    EXPECT_EQ(Element(kElementStatus).text, "") << "the wait is over";
    EXPECT_EQ(Output().find("typed meanwhile"), std::string::npos) << Output();
    EXPECT_NE(Output().find("3000\n"), std::string::npos) << Output();
    EXPECT_EQ(cmdManager.waiting, 0);
    wsys::DestroyWindow(other);
    EXPECT_EQ(TakeBoxes(), Texts{});
}

} // namespace
