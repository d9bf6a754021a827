// The fixture of the windowed front end's tests: the Gw application on the headless backend, the
// engine behind the test front end, a test window in the place of the command window, and commands
// that print and fail as a test needs.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "debugger/engine/tests/testfrontend.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/gw/tests/gwfixture.h"
#include "support/cl/cl.h"

// The kIdOk of a box's OK button.
inline constexpr int kBoxOk = 1;

// A window of no particular kind over a Gw window of its own; in the command window's place it
// records what is appended to its output.
class TestWindow : public CommandWindowBase {
  public:
    explicit TestWindow(GwWindow *gwWindow) {
        window = gwWindow;
        id = window->id;
        visible = 1;
    }
    void Update() override { ++updates; }
    void AppendOutput(std::string_view text) override { output.append(text); }
    int updates = 0;
    std::string output;
};

// The test front end with the windowed front end's routing: output goes to the command window in
// whole lines, events to the command manager.
class GuiFrontEnd : public TestFrontEnd {
  public:
    void Write(std::string_view text) override {
        TestFrontEnd::Write(text);
        pending.append(text);
        std::size_t end = pending.rfind('\n');
        if (end == std::string::npos || !cmdManager.commandWindow)
            return;
        cmdManager.commandWindow->AppendOutput(std::string_view(pending).substr(0, end + 1));
        pending.erase(0, end + 1);
    }
    // As the windowed front end does: the command manager echoes the event, nothing is written.
    void Notify(std::string_view text) override {
        notified.append(text);
        LogText(text);
        cmdManager.EventNotify(text);
    }
    std::string pending; // output not yet ended by a newline
};

// What the test commands saw and are to answer.
struct TestCommands {
    std::vector<std::vector<std::string>> calls; // the words of each `window` and `words` call
    std::vector<std::string> symbolRequests;     // the symbols `sym` was given
    std::string nestedText;                      // what `nested` requests
    CommandOutput nestedOutput;
    // The scripted stand-ins of engine commands: the lines they print and the error they fail with,
    // looked up by the whole command ("task 3") first, then by its name ("task").
    struct Answer {
        std::vector<std::string> lines;
        std::string error; // empty: success
    };
    std::map<std::string, Answer> answers;
    std::vector<std::string> requests; // every scripted command as it arrived, words joined by blanks
};
inline TestCommands testCommands;

// `failwith <text> [lines...]`: prints the lines, then fails with the text.
inline void FailWithCommand() {
    int count = clargcount();
    for (int i = 2; i <= count; ++i)
        DebugPrintf("%s\n", clargstring(i));
    clraise("%s", clargstring(1));
}
// `printlines <n>`: prints "line 0" to "line n-1".
inline void PrintLinesCommand() {
    int count = clargint(1);
    for (int i = 0; i < count; ++i)
        DebugPrintf("line %d\n", i);
}
// `window ...` and `words ...`: record their words.
inline void RecordWordsCommand() {
    std::vector<std::string> words;
    for (int i = 1; i <= clargcount(); ++i)
        words.emplace_back(clargstring(i));
    testCommands.calls.push_back(words);
}
// `nested`: prints a line, makes a request of its own, prints another.
inline void NestedCommand() {
    DebugOutput("outer 1\n");
    testCommands.nestedOutput.Clear();
    cmdManager.Request(0, testCommands.nestedText, testCommands.nestedOutput, 0);
    DebugOutput("outer 2\n");
}
// `sym <name>`: "ab" and "ab2" are ambiguous (candidates listed after "> "), any other name is found.
inline void SymbolCommand() {
    std::string name = clargstring(1);
    testCommands.symbolRequests.push_back(name);
    if (name == "ab") {
        DebugOutput("  > abc\n  > ab2\nend of list\n  > never\n");
        clraise("incomplete symbol %s", name.c_str());
    }
    if (name == "ab2") {
        DebugOutput("1 > ab21\n2 > ab22\n");
        clraise("incomplete symbol %s", name.c_str());
    }
    if (name == "none")
        clraise("incomplete symbol %s", name.c_str());
    DebugPrintf("found %s\n", name.c_str());
}

// The stand-in of an engine command: the name from the table, the answer from testCommands.
inline constexpr const char *kScriptedNames[] = {"space", "program", "task",  "context", "runtime",
                                                 "go",    "stop",    "where", "modules", "disconnect"};
template <int N> void ScriptedCommand() {
    std::string text = kScriptedNames[N];
    for (int i = 1; i <= clargcount(); ++i)
        text += std::string(" ") + clargstring(i);
    testCommands.requests.push_back(text);
    auto found = testCommands.answers.find(text);
    if (found == testCommands.answers.end())
        found = testCommands.answers.find(kScriptedNames[N]);
    if (found == testCommands.answers.end())
        return;
    for (const std::string &line : found->second.lines)
        DebugPrintf("%s\n", line.c_str());
    if (!found->second.error.empty())
        clraise("%s", found->second.error.c_str());
}
template <int... N> void AddScriptedCommands(std::integer_sequence<int, N...>) {
    (clremovecommand(kScriptedNames[N]), ...);
    (claddcommand(kScriptedNames[N], ScriptedCommand<N>, "scripted\n"), ...);
}

class GuiTest : public GwTest {
  protected:
    static void SetUpTestSuite() {
        static TestFrontEnd registrar; // the language is ready before the commands are added
        claddcommand("failwith", FailWithCommand, "failwith\n");
        claddcommand("printlines", PrintLinesCommand, "printlines\n");
        claddcommand("words", RecordWordsCommand, "words\n");
        claddcommand("nested", NestedCommand, "nested\n");
        claddcommand("sym", SymbolCommand, "sym\n");
    }
    void SetUp() override {
        GwTest::SetUp();
        Start();
        // The recording `window` in place of the real one, which the framework's tests put back.
        clremovecommand("window");
        claddcommand("window", RecordWordsCommand, "window\n");
        commandWindow = NewWindow();
        cmdManager.commandWindow = commandWindow;
        testCommands = TestCommands{};
    }
    void TearDown() override {
        cmdManager.commandWindow = nullptr;
        cmdManager.windows.Clear();
        cmdManager.defaults.Reset();
        cmdManager.defaults.kind = kKindCommand;
        cmdManager.defaults.kindName = "command";
        GwTest::TearDown();
    }
    // A shown test window at 10,20 of 300 x 200, held by the manager.
    TestWindow *NewWindow(DebuggerWindowManager &manager = cmdManager) {
        auto *made = new TestWindow(MakeWindow(300, 200, nullptr, 10, 20));
        manager.Adopt(made);
        return made;
    }
    // The texts of the boxes shown since the last call, which expected them.
    std::vector<std::string> TakeBoxes() {
        std::vector<std::string> texts = BoxTexts();
        backend->ClearModals();
        return texts;
    }
    // The items of a list control of the open dialog.
    std::vector<std::string> ListTexts(int controlId) {
        std::vector<std::string> texts;
        wsys::Handle list = driver->DialogControl(controlId);
        for (int i = 0; i < wsys::ListCount(list); ++i) {
            std::string text;
            wsys::ListItemText(list, i, text);
            texts.push_back(text);
        }
        return texts;
    }
    std::string DialogTitle() { return wsys::GetText(driver->ActiveDialog()); }
    // Answers the next n boxes with OK.
    void ExpectBoxes(int n) {
        for (int i = 0; i < n; ++i)
            driver->AnswerNext(kBoxOk);
    }

    GuiFrontEnd frontEnd;
    TestWindow *commandWindow = nullptr;
};

// GuiTest with scripted stand-ins for the engine commands the values and bases run.
class ScriptedTest : public GuiTest {
  protected:
    // After the front end, whose command table enters the engine's own `space` and `context`.
    void SetUp() override {
        GuiTest::SetUp();
        AddScriptedCommands(std::make_integer_sequence<int, std::size(kScriptedNames)>());
    }
    void Answer(const std::string &command, std::vector<std::string> lines, std::string error = {}) {
        testCommands.answers[command] = {std::move(lines), std::move(error)};
    }
};
