// The code window's tests: the windowed debugger's real start-up with the windows library installed,
// in a working directory where a test writes the sources of the fixture program hello.lku.
#pragma once

#include <map>
#include <string>

#include "debugger/gui/tests/engine/startupfixture.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/install.h"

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
    // The debugger started on a core dump holding the fixture program.
    void LaunchOnProgram() {
        Script("prog.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n");
        Launch({"-c", "prog.in", "-l", SYMBOLS_FIXTURES});
    }
};
