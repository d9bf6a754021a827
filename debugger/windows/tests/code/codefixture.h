// The code window's tests: the windowed debugger's real start-up with the windows library installed,
// in a working directory where a test writes the sources of the fixture program hello.lku.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "debugger/engine/awareness.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/commandwindow.h"
#include "debugger/gui/tests/engine/startupfixture.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/install.h"
#include "debugger/windows/tests/requestlog.h"
#include "osaware/rtos.h"
#include "tests/tools/windowsprog/windowsprog.h"

// What the command console's messages pane shows, without the pane's carriage returns.
inline std::string ConsoleText() {
    auto *console = static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    std::string text = console ? console->messages->GetText().value_or("") : std::string();
    std::erase(text, '\r');
    return text;
}

class CodeFixture : public StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        CodeWindow::nextSerial = 0;
        SetWindowsInstaller([] {
            startup_routines::Install();
            InstallWindows();
        });
    }
    // hello.c of 30 lines: the given line texts, every other line made by the filler.
    void WriteHello(const std::map<int, std::string> &lines, const std::string &filler) {
        std::ofstream hello(work / "hello.c");
        for (int line = 1; line <= 30; ++line) {
            auto given = lines.find(line);
            hello << (given != lines.end() ? given->second : filler + std::to_string(line)) << "\n";
        }
    }
  public:
    // Runs command lines as the console does.
    std::string Console(const std::string &lines) {
        CommandOutput output;
        EXPECT_EQ(cmdManager.Request(0, lines, output, 0), 1) << lines << "\n" << cmdManager.lastErrorText.value_or("");
        std::string joined;
        for (const std::string &line : output.lines)
            joined += line + "\n";
        return joined;
    }
    // Types the line into the command console and presses Enter; what the console shows after it.
    std::string Typed(const std::string &line) {
        const std::size_t before = ConsoleText().size();
        static_cast<CommandWindow *>(cmdManager.commandWindow)->SubmitCommand(line.c_str());
        return ConsoleText().substr(before);
    }
    // The texts the action submitted, without the data context's.
    std::vector<std::string> Submitted(const std::function<void()> &action) {
        RequestLog log;
        action();
        std::vector<std::string> texts;
        for (const std::string &text : log.texts)
            if (text.rfind("context ", 0) != 0)
                texts.push_back(text.substr(0, text.size() - 1));
        return texts;
    }
    static bool Sent(const std::vector<std::string> &texts, const std::string &text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The debugger started on a core dump holding the fixture program.
    void LaunchOnProgram() {
        Script("prog.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n");
        Launch({"-c", "prog.in", "-l", SYMBOLS_FIXTURES});
    }
};

// The code window on a served simulator running the windows' program.
class ServedCodeTest : public CodeFixture {
  public:
    void SetUp() override {
        CodeFixture::SetUp();
        // The simulator is found in the build tree's bin folder.
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    }
    // qp44run -gui connected to the simulator with the windows' program loaded, its sources on the
    // search path. A test may give its own headless backend.
    void LaunchServed(std::unique_ptr<wsys::HeadlessBackend> made = nullptr) {
        Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" "
                         "\"simulatorconfig qp44c2\"\nconnect sim\nload windows.lku\n");
        Launch({"-i", (work / "sim.in").string(), "-l", WINDOWS_FIXTURES}, std::move(made));
        ASSERT_FALSE(TheCodeManager()->Visible().empty());
        window = TheCodeManager()->Visible().at(0);
    }
    // Runs the program to a one-shot breakpoint at the location and passes the main loop until the
    // stop has reached the windows.
    void RunTo(const std::string &location) {
        Console("break " + location + " -o");
        Console("go\nwait");
        Pass();
    }

    // Passes of the main loop until the condition holds; false when the simulator has not got there
    // long before the test's alarm.
    bool PassUntil(const std::function<bool()> &holds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!holds() && std::chrono::steady_clock::now() < end) {
            ::usleep(10000);
            Pass();
        }
        return holds();
    }
    // Chooses the code window's menu item, as a click on it does.
    void Choose(int item) { ASSERT_TRUE(Drive().ChooseMenu(window->window->handle, item)) << item; }
    // The first shown window of the kind.
    template <class Window> static Window *Shown(int kind) {
        GwListIterator it(static_cast<DebuggerWindowManager *>(Managers()->Get(kind))->windows);
        while (GwObject *object = it.Next())
            if (auto *shown = dynamic_cast<Window *>(object); shown && shown->visible)
                return shown;
        return nullptr;
    }

    std::string TitleOf(CodeWindow *w = nullptr) { return wsys::GetText((w ? w : window)->window->handle); }
    std::string Caption() { return wsys::GetText(window->m_UI->sourceView->frame); }
    std::string Message() { return wsys::StatusGetText(window->window->statusBar, 1); }
    wsys::Driver &Drive() { return *driver; }
    GwSourceWindow &View() { return *window->m_UI->sourceView; }

    CodeWindow *window = nullptr;
    std::map<std::string, std::uint32_t> labels = windowsprog::Build().labels;
};
