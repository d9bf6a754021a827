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
#include "debugger/values/task.h"
#include "debugger/windows/install.h"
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
    void LoadWindowsDump() {
        const std::map<std::string, std::uint32_t> labels = windowsprog::Build().labels;
        const std::uint32_t mainBody = 0x80007f00u, fCall = mainBody - 16, fBody = fCall - 4, hCall = fBody - 16;
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload windows.lku\nruntime c2rtl");
        Run(FormatText("modify -register status 0x80000000\nmodify -register iptr %u\nmodify -register wptr %u\n"
                       "modify %u %u\nmodify %u 3\nmodify %u %u\nmodify %u 3\nmodify %u 3\ntask -update\ncontext -t 0",
                       labels.at("h"), hCall, hCall, labels.at("f5ret"), hCall + 4, fCall, labels.at("m16"),
                       fCall + 4, fBody));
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
