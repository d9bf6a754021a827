// The command console and the windows around it as a user meets them on a served simulator: a long
// output keeps its newest lines in every window whose output pane is trimmed, a history entry clicked
// again is unpicked from the entry too, the console opened from the Windows menu without a window
// manager stands beside the code window, and the windows a start-up file opens show the space they
// work in.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/windows/commandlayout.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/tests/code/codefixture.h"

namespace {

using namespace wsys;

class ConsoleServedTest : public ServedCodeTest {
  protected:
    static CommandWindowUI &ConsoleUI() {
        return *static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    }
};

// The loop of a long output, and the line it writes for i.
const std::string kTail = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
std::string LongLoop(int count) {
    return "for (i = 0; i < " + std::to_string(count) + "; i++) { write \"line\" (i) \"" + kTail + "\" }";
}

// One output pane's text after the long output, without carriage returns: from its first line, which
// says how many lines went before the first one shown, every line of the output to its last is there
// and whole, and the next text starts on a line of its own.
void ExpectNewestKept(const std::string &name, const std::string &pane, const std::function<std::string(int)> &line,
                      int count, const std::string &next) {
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(pane);
        for (std::string l; std::getline(in, l);)
            all.push_back(l);
        return all;
    }();
    ASSERT_GT(lines.size(), 2u) << name;
    int dropped = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "[%d earlier lines dropped]", &dropped), 1) << name << ": " << lines[0];
    // The first output line shown, found after whatever came before the output.
    std::size_t at = 1;
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (lines[at] == line(i))
            first = i;
    while (first < 0 && ++at < lines.size())
        for (int i = 0; i < count && first < 0; ++i)
            if (lines[at] == line(i))
                first = i;
    ASSERT_GE(first, 0) << name << ": no output line shown";
    EXPECT_GT(first, 0) << name << ": the output had to be trimmed";
    if (at == 1) {
        EXPECT_GE(dropped, first) << name << ": the lines said dropped";
    }
    for (int i = first; i < count; ++i)
        ASSERT_EQ(lines.at(at + static_cast<std::size_t>(i - first)), line(i)) << name << ": line " << i;
    EXPECT_EQ(lines.at(at + static_cast<std::size_t>(count - first)), next) << name;
}

// A long output in the console and in a Command Execution window: its newest lines stay, the first
// line says that lines went, and the next command's line and output follow on lines of their own.
TEST_F(ConsoleServedTest, ALongOutputKeepsItsNewestLinesInEveryTrimmedPane) {
    LaunchServed();
    const int count = 5000;
    std::vector<std::string> expected(count);
    for (int i : {0, 1, count - 1}) {
        expected[i] = Console("write \"line\" (" + std::to_string(i) + ") \"" + kTail + "\"");
        ASSERT_FALSE(expected[i].empty());
        expected[i].pop_back();
    }
    // "line0xxx...": the number between the word and the tail.
    const std::string head = expected[0].substr(0, expected[0].find('0'));
    const std::string rest = expected[0].substr(expected[0].find('0') + 1);
    ASSERT_EQ(head + "1" + rest, expected[1]);
    auto line = [&](int i) { return head + std::to_string(i) + rest; };
    ASSERT_EQ(line(count - 1), expected[count - 1]);

    // The console, typed in.
    cmdManager.DisplayText("", 1);
    Typed(LongLoop(count));
    Typed("write done");
    ExpectNewestKept("console", ConsoleText(), line, count, "> write done");
    EXPECT_NE(ConsoleText().find(line(count - 1) + "\n> write done\ndone\n"), std::string::npos);

    // A Command Execution window, its script submitted twice (appended).
    Choose(kCodeExecution);
    auto *exec = Shown<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    exec->m_Mode->SetSelected(0);
    ASSERT_EQ(exec->Replacing(), 0) << "appending";
    exec->m_Commands->Clear();
    exec->m_Commands->AppendText(LongLoop(count).c_str(), 0);
    exec->Submit();
    exec->m_Commands->Clear();
    exec->m_Commands->AppendText("write done", 0);
    exec->Submit();
    std::string output = exec->m_Output->GetText().value_or("");
    std::erase(output, '\r');
    ExpectNewestKept("Command Execution", output, line, count, "done");
}

// A line that prints and then fails shows what it printed before its error, in the console and in a
// Command Execution window alike, as the terminal does: the candidates of an incomplete name, each
// told apart, then the refusal; a write before a failing command, then that command's error.
TEST_F(ConsoleServedTest, ALineThatFailsShowsWhatItPrintedBeforeItsError) {
    Script("twice.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload twice.lku\n");
    Launch({"-c", (work / "twice.in").string(), "-l", WINDOWS_TWICE_FIXTURES});
    ASSERT_FALSE(TheCodeManager()->Visible().empty());
    window = TheCodeManager()->Visible().at(0);
    Choose(kCodeCommandConsole);
    Pass();
    struct Case {
        const char *line;
        const char *printed; // what comes before the error
        const char *error;
    };
    const Case cases[] = {
        {"print \"&lo\"", "  lo\\1 => local\n  lo\\2 => local:util.c\n", "print error-incomplete symbol lo\n"},
        {"write \"before\"; print \"nosuch\"", "before\n", "print error-not a symbol nosuch in symbol table\n"},
    };
    Choose(kCodeExecution);
    auto *exec = Shown<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    exec->m_Mode->SetSelected(1);
    ASSERT_NE(exec->Replacing(), 0) << "replacing";
    for (const Case &c : cases) {
        EXPECT_EQ(Typed(c.line), "> " + std::string(c.line) + "\n" + c.printed + c.error) << "console";
        exec->m_Commands->Clear();
        exec->m_Commands->AppendText(c.line, 0);
        exec->Submit();
        std::string output = exec->m_Output->GetText().value_or("");
        std::erase(output, '\r');
        EXPECT_EQ(output, std::string(c.printed) + c.error) << "Command Execution";
    }
}

// A history entry picked puts its line into the entry; clicked again it is unpicked and the entry is
// cleared, so that Enter runs nothing. The cases follow each other as a user's clicks do: after a
// picked line ran, a click on the same entry picks it anew.
TEST_F(ConsoleServedTest, AHistoryEntryClickedAgainIsUnpickedFromTheEntry) {
    LaunchServed();
    cmdManager.DisplayText("", 1);
    Typed("write one");
    Typed("write two");
    CommandWindowUI &ui = ConsoleUI();
    ASSERT_EQ(ui.history->GetItemCount(), 2);
    struct Case {
        const char *name;
        std::vector<int> rows; // clicked in turn
        std::string entry;     // the entry afterwards
    };
    const Case cases[] = {
        {"picked", {0}, "write one"},
        {"picked again", {0, 0}, ""},
        {"another picked", {0, 1}, "write two"},
        {"the other picked again", {0, 1, 1}, ""},
        {"picked again, then picked", {1, 1, 0}, "write one"},
    };
    for (const Case &c : cases) {
        for (int row : c.rows)
            driver->ClickRow(ui.history->handle, row);
        EXPECT_EQ(ui.entry->GetText(), c.entry) << c.name;
        const std::size_t before = ConsoleText().size();
        driver->Click(ui.entry->handle);
        driver->Key(kKeyEnter);
        Pass();
        const std::string ran = ConsoleText().substr(before);
        EXPECT_EQ(ran, c.entry.empty() ? "" : "> " + c.entry + "\n" + c.entry.substr(6) + "\n") << c.name;
    }
}

// Without a window manager and without a place in the defaults, the console that the code window's
// Windows menu opens stands beside the code window, not over it; the keys go to the console.
TEST_F(ConsoleServedTest, TheConsoleOpenedWithoutAWindowManagerStandsBesideTheCodeWindow) {
    auto made = std::make_unique<HeadlessBackend>();
    made->SetSystemPlacesWindows(false);
    LaunchServed(std::move(made));
    ASSERT_FALSE(cmdManager.commandWindow->visible);
    Choose(kCodeCommandConsole);
    Pass();
    ASSERT_TRUE(cmdManager.commandWindow->visible);
    const Rect code = GetWindowRect(window->window->handle);
    const Rect console = GetWindowRect(cmdManager.commandWindow->window->handle);
    const bool overlap = console.left < code.right && code.left < console.right && console.top < code.bottom &&
                         code.top < console.bottom;
    EXPECT_FALSE(overlap) << "code " << code.left << "," << code.top << " " << code.Width() << "x" << code.Height()
                          << "; console " << console.left << "," << console.top << " " << console.Width() << "x"
                          << console.Height();
    EXPECT_EQ(GetFocus(), ConsoleUI().entry->handle);
}

// The windows a start-up file opens without -space, after the space was connected and stopped, show
// that space, as the code window's Windows menu opens them.
TEST_F(ConsoleServedTest, WindowsOpenedByAStartupFileWithoutASpaceShowTheCurrentOne) {
    Script("windows.in", "window task\nwindow event\nwindow profile\nwindow execution\nwindow variable\n"
                         "window register\nwindow memory\n");
    Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" "
                     "\"simulatorconfig qp44c2\"\nconnect sim\nload windows.lku\n");
    Launch({"-i", (work / "sim.in").string(), "-i", (work / "windows.in").string(), "-l", WINDOWS_FIXTURES});
    Pass();
    const int kinds[] = {kKindTask,     kKindEvent,    kKindProfile, kKindExecution,
                         kKindVariable, kKindRegister, kKindMemory};
    for (int kind : kinds) {
        auto *shown = Shown<DebuggerWindow>(kind);
        ASSERT_NE(shown, nullptr) << kind;
        EXPECT_EQ(shown->space.id, 0) << kind;
        EXPECT_EQ(StatusGetText(shown->window->statusBar, 1), "Space 0") << kind;
    }
}

} // namespace
