// The windows' test fixture: the framework's fixture (the real engine, the Gw application on the
// headless backend, the registry of managers, a fresh working and home directory) with the windows
// library installed, the log of every text the windows submit, and the engine's fixtures: the
// typed-value core dump, the C2 call chain of the frames fixture and the in-process test target.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/gui/tests/framework_fixture.h"
#include "debugger/symbols/program.h"
#include "debugger/target/targetspace.h"
#include "debugger/values/task.h"
#include "debugger/windows/install.h"
#include "debugger/windows/tests/emulatorboard.h"
#include "debugger/windows/tests/requestlog.h"
#include "osaware/rtos.h"
#include "debugger/engine/textformat.h"
#include "support/base/searchpath.h"
#include "tests/tools/windowsprog/windowsprog.h"

// The lines of a transcript's expected output (the engine forms), so that a parser test reads what
// the engine prints and fails with the transcript when the engine changes.
inline std::vector<std::string> FormLines(const std::string &name) {
    std::ifstream in(std::string(WINDOWS_FORMS_DIR) + "/" + name + ".out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
// The first line of the form that starts with the text (empty when none).
inline std::string FormLine(const std::string &name, const std::string &start) {
    for (const std::string &line : FormLines(name))
        if (line.rfind(start, 0) == 0)
            return line;
    return {};
}

class WindowsTest : public FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        InstallWindows();
        Routines().quitDebugger = RecordQuit;
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        ClearSearchDirectories();
        AddSearchDirectoryPath(VALUES_FIXTURES);
        AddSearchDirectoryPath(SYMBOLS_FIXTURES);
        AddSearchDirectoryPath(WINDOWS_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
    }
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        SetCommandLayoutHook(nullptr);
        SetQueryBacktraceHook(nullptr);
        FrameworkTest::TearDown();
    }
    // Runs command lines as the console does; the test fails when one fails.
    void Run(const std::string &lines) { frontEnd.Ok(lines); }

    // The texts of the boxes shown since the last call, error boxes without their title.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts = TakeBoxes();
        for (std::string &text : texts)
            if (text.rfind("Error Message: ", 0) == 0)
                text.erase(0, 15);
        return texts;
    }
    // The texts of the error boxes shown since the last call, without their title.
    std::vector<std::string> ErrorBoxes() {
        std::vector<std::string> texts;
        for (const std::string &text : TakeBoxes())
            if (text.rfind("Error Message: ", 0) == 0)
                texts.push_back(text.substr(15));
        return texts;
    }
    // The list's lines ("?" for one that cannot be read).
    static std::vector<std::string> Items(GwListSubwindow *list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->GetItemCount(); ++i)
            items.push_back(list->GetItemText(i).value_or("?"));
        return items;
    }
    // The rows of the popup menu the window shows at (10, 10), separators as "---"; none when it
    // shows no menu. The menu is left without a choice.
    template <class Window> std::vector<std::string> Popup(Window *window) {
        backend->ClearModals();
        driver->AnswerNext(0);
        window->PopupMenu(10, 10);
        std::vector<std::string> rows;
        if (backend->Modals().empty())
            return rows;
        wsys::Handle menu = window->window->popupMenu.handle;
        for (int i = 0; i < wsys::GetMenuItemCount(menu); ++i) {
            wsys::MenuEntryInfo entry = wsys::GetMenuEntry(menu, i);
            rows.push_back(entry.separator ? "---" : entry.label);
        }
        backend->ClearModals();
        return rows;
    }

    // The typed-value fixture on a core dump with its globals written.
    void LoadValuesDump() {
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new values.dbg");
        std::ifstream setup(std::string(VALUES_SETUP));
        std::string script, line;
        while (std::getline(setup, line))
            if (line.rfind("modify", 0) == 0)
                script += line + "\n";
        Run(script);
    }
    // The C2 call chain of the frames fixture on a core dump: main calls helper calls print_a.
    void LoadFramesDump() {
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\nruntime "
            "c2rtl\n"
            "modify -register status 0x80000000\nmodify -register iptr 0x80000044\n"
            "modify -register wptr 0x80001000\nmodify 0x80001000 0x80000029\nmodify 0x80001010 0x80000011\n"
            "modify 0x80001014 1\nmodify 0x80001024 3\nmodify 0x80001028 0x80001100\n"
            "modify 0x80001100 0x80002000\ntask -update\ncontext -t 0");
    }
    // The windows' program on a core dump, stopped in h called from f called from main (h's first
    // instruction, each caller's return address at its callee's call workspace); runtime c2rtl
    // gives task 0.
    // With processes, runtime c2rtlmulti also lists a second process, descheduled in h's body (at
    // line 11) on a call chain of its own.
    void LoadWindowsDump(bool processes = false) {
        const std::map<std::string, std::uint32_t> labels = windowsprog::Build().labels;
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload windows.lku");
        // main's body workspace: f called from it, h called from f; h's call workspace.
        auto chain = [&](std::uint32_t mainBody) {
            const std::uint32_t fCall = mainBody - 16, fBody = fCall - 4, hCall = fBody - 16;
            Run(FormatText("modify %u %u\nmodify %u 3\nmodify %u %u\nmodify %u 3\nmodify %u 3", hCall,
                           labels.at("f5ret"), hCall + 4, fCall, labels.at("m16"), fCall + 4, fBody));
            return hCall;
        };
        const std::uint32_t hCall = chain(0x80007f00u);
        Run(FormatText("modify -register status 0x80000000\nmodify -register iptr %u\nmodify -register wptr %u",
                       labels.at("h"), hCall));
        if (!processes) {
            Run("runtime c2rtl\ntask -update\ncontext -t 0");
            return;
        }
        // The other process: its workspace below h's ajw, its resume address and the end of the
        // queue in the words below it.
        const std::uint32_t other = chain(0x80007c00u) - 4;
        Run(FormatText("modify %u %u\nmodify %u 0x80000000\nmodify -register fptr0 %u\nmodify -register bptr0 %u\n"
                       "modify -register fptr1 0x80000000\nmodify -register timer0 0x80000000\n"
                       "modify -register timer1 0x80000000\nruntime c2rtlmulti\ntask -update\ncontext -t 0",
                       other - 4, labels.at("h11"), other - 8, other, other));
    }
    // The interface-unit emulator's JTAG board (the line board of the trace tests) connected as
    // target z of space 0, when the test runs under unitemu (emulatorboard.h). False elsewhere.
    bool ConnectEmulatorBoard() {
        std::optional<std::string> board = EmulatorBoardScript(work);
        if (!board)
            return false;
        Run(*board);
        return true;
    }
    // The in-process test target with scopes.dbg, stopped in print_a: it takes breakpoints.
    TestTarget *LoadTarget() {
        auto *target = new TestTarget;
        frontEnd.spaceTable->Add(target);
        frontEnd.spaceTable->context->SetSpace(target->spaceid);
        Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg\nruntime c2rtl");
        target->PokeWord(0x80001000, 0x80000029, 0);
        target->PokeWord(0x80001010, 0x80000011, 0);
        target->MoveTo({0x80000044, 0x80001000});
        return target;
    }
};

// The windows with the target layer installed for the whole suite (target spaces, simulator link,
// target modules).
class TargetWindowsTest : public WindowsTest {
  protected:
    static void SetUpTestSuite() {
        WindowsTest::SetUpTestSuite();
        InstallTarget();
    }
};

// The windows on a served simulator connected to the windows' program (loaded, not started); the
// simulator is found in the build tree's bin folder.
class ServedWindowsTest : public TargetWindowsTest {
  protected:
    void SetUp() override {
        TargetWindowsTest::SetUp();
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        Run("target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" \"simulatorconfig qp44c2\"\n"
            "connect sim\nload windows.lku");
    }
};
