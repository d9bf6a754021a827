// The set-up of the windows' benchmarks: the engine's commands installed, requests that end the
// program when they fail, the typed-value fixtures' debug files, and the windowed debugger:
// `qp44run -gui` started headless in a folder of its own, connected to a served simulator running the
// windows' program and stopped at line 16 of main.c, with main.c lengthened to 10,000 lines and util.c
// to 100,000.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/install.h"
#include "osaware/rtos.h"
#include "platform/window/headless.h"
#include "tests/tools/windowsprog/windowsprog.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace servedgui {

[[noreturn]] inline void Fail(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), cmdManager.lastErrorText.value_or("").c_str());
    std::abort();
}

inline CommandOutput Run(const std::string &text) {
    CommandOutput output;
    if (!cmdManager.Request(0, text, output, 0))
        Fail(text);
    return output;
}

// The commands of the symbols, execution and target layers, the RTOS awareness, the window layer's
// debug output dropped, and QP44ROOT at the build tree.
inline void Install() {
    InstallSymbols();
    InstallExec();
    InstallTarget();
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    GwSetDebugSink([](std::string_view) {});
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
}

// A debug file of a typed-value fixture with an edit of its description (none when from is empty),
// in the folder.
inline void WriteDebugFile(const std::string &directory, const char *source, const std::string &name,
                           const std::string &from, const std::string &to) {
    std::ifstream in(source);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!from.empty()) {
        std::size_t at = text.find(from);
        if (at == std::string::npos)
            Fail("no " + from + " in " + source);
        text.replace(at, from.size(), to);
    }
    zobjgen::Bytes bytes = zobjgen::Generator().Render(text);
    std::ofstream(directory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The fixture's source with filler lines after its own up to the count, about 40 bytes a line.
inline void Lengthen(const std::string &directory, const std::string &name, const std::string &text, int lines) {
    std::ofstream out(directory + "/" + name);
    out << text;
    int have = 0;
    for (char c : text)
        have += c == '\n';
    for (int line = have + 1; line <= lines; ++line)
        out << "/* filler line " << line << " of the long file */\n";
}

// Starts the debugger in the folder (removed at exit) and answers its first code window, which shows
// the long main.c at the stop.
inline CodeWindow &Start(const std::string &directory) {
    Install();
    std::filesystem::create_directories(directory);
    static std::string removed;
    removed = directory;
    std::atexit([] { std::filesystem::remove_all(removed); });
    std::string error;
    windowsprog::Program program = windowsprog::Build();
    if (!windowsprog::WriteFiles(program, directory, error))
        Fail(error);
    Lengthen(directory, "main.c", program.sources.at("main.c"), 10000);
    Lengthen(directory, "util.c", program.sources.at("util.c"), 100000);
    std::ofstream(directory + "/sim.in")
        << "target sim qp44sim \"qp44sim -c2 -q " << directory << "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        << "connect sim\nload windows.lku\n";
    gwApplication.UseBackend(std::make_unique<wsys::HeadlessBackend>());
    SetGuiFrontEndFactory(CreateGUIDebugger);
    SetWindowsInstaller(InstallWindows);
    std::vector<std::string> words = {"qp44run", "-gui", "-i", directory + "/sim.in", "-l", directory};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    DebuggerStartup(static_cast<int>(words.size()), argv.data());
    Run("break <main.c 16>\ngo\nwait");
    CodeManager *manager = TheCodeManager();
    if (!manager || manager->Visible().empty())
        Fail("no code window");
    CodeWindow *made = manager->Visible().front();
    made->Update();
    if (made->m_ShownFile != "main.c" || made->m_UI->sourceView->lineCount != 10000)
        Fail("the window does not show the long main.c");
    return *made;
}

// The engine requests of the windows while it lives.
struct RequestCount {
    RequestCount() {
        SetRequestRecorder([this](std::string_view) { ++count; });
    }
    ~RequestCount() { SetRequestRecorder(nullptr); }
    int count = 0;
};

// The stop's notification as the engine sends it, to the windows refreshed.
inline void Notify() { cmdManager.EventNotify("task 0 stopped by breakpoint\n"); }

// The stop's notification in every round of the benchmark; answers the engine requests of the last.
inline int NotifyRounds(benchmark::State &state) {
    int requests = 0;
    for (auto _ : state) {
        RequestCount counted;
        Notify();
        requests = counted.count;
    }
    return requests;
}

// Ends the windowed debugger as quitting does: its spaces (the served simulator told to end) first,
// then the front end with its windows, while everything they use is still whole.
inline void End() {
    if (!theDebugger)
        return;
    ShutdownSpaces();
    delete theDebugger;
}

// The benchmarks' main: every benchmark asked for, then the debugger ended.
inline int Main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    End();
    return 0;
}

} // namespace servedgui
