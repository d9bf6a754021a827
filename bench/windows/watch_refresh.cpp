// The code window's commands and its watch windows on the windowed debugger (headless) of a served
// simulator stopped in the windows' program: a step from its button to the next line shown, the
// line-number column's breakpoint toggle with 1,000 events in the space, the stop with a variable
// window of 1,000 watched scalars and a callstack window, and, on core dumps of their own, an array
// of 10,000 elements expanded in the variable window and the callstack window of a task 1,000 calls
// deep beside the `where` it reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <unistd.h>

#include "bench/windows/paired.h"
#include "bench/windows/servedgui.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/codecallbacks.h"
#include "debugger/windows/variablewindow.h"

namespace {

using servedgui::Fail;
using servedgui::Notify;
using servedgui::NotifyRounds;
using servedgui::Run;
using servedgui::WriteDebugFile;

const std::string kDirectory = "/tmp/watch_refresh_bench_" + std::to_string(::getpid());

CodeWindow &Window() {
    static CodeWindow *window = &servedgui::Start(kDirectory);
    return *window;
}

// Goal: median under 30 ms from a click on "Step" to the window showing the next line: the step
// submitted, the target stopped, and the stop's notification refreshing the window. Between steps
// the execution point goes back to line 16 (not timed).
void StepToRepaint(benchmark::State &state) {
    CodeWindow &window = Window();
    for (auto _ : state) {
        codecallbacks::StepButton(window.id, 0, nullptr);
        Run("wait");
        Notify();
        state.PauseTiming();
        if (window.m_ShownFile != "step.h")
            Fail("the step did not show step.h");
        Run("alter -s <main.c 16 0>");
        Notify();
        state.ResumeTiming();
    }
}
BENCHMARK(StepToRepaint)->Unit(benchmark::kMillisecond);

// Goal: under 150 ms for a click in the line-number column with 1,000 events in the space, to the
// markers drawn again (the toggle's requests and CodeWindow::RefreshEvents with its 1,000 GuiEvents).
void ToggleWithManyEvents(benchmark::State &state) {
    CodeWindow &window = Window();
    // The simulator kernel has 512 breakpoint addresses; two breakpoints share each of 500.
    for (int i = 0; i < 1000; ++i)
        Run("break " + std::to_string(0x80010000u + 4u * (i % 500)));
    GwSourceWindow &view = *window.m_UI->sourceView;
    auto click = [&] {
        view.SelectLine(18);
        window.ShowCaretInfo(1);
        window.ToggleBreakpointAtLine();
    };
    for (auto _ : state)
        click();
    if (window.m_EventList.size() < 1000)
        Fail("the events of the space are not in the margin");
    Run("delete -space 0");
    window.RefreshEvents();
}
BENCHMARK(ToggleWithManyEvents)->Unit(benchmark::kMillisecond);

// Goal: a variable window of 1,000 watched scalars read again at a stop under 300 ms (beside the code
// window and its callstack window); the requests are counted.
void StopWithWatchWindows(benchmark::State &state) {
    CodeWindow &window = Window();
    window.OpenCallstackWindow();
    WindowOptions settings;
    window.OpenVariableWindow(settings);
    VariableWindow *variables = TheVariableManager() ? TheVariableManager()->Lookup(settings.id, 0) : nullptr;
    if (!variables || !window.m_CallstackWindow)
        Fail("no variable or callstack window");
    for (int i = 0; i < 1000; ++i)
        variables->AddVariable("g");
    if (variables->m_Variables.size() != 1000)
        Fail("the variables are not watched");
    const int requests = NotifyRounds(state);
    state.counters["requests"] = requests;
    variables->Close(1);
    window.m_CallstackWindow->Hide();
}
BENCHMARK(StopWithWatchWindows)->Unit(benchmark::kMillisecond);

// A core space with the program and the setup's lines (each a request of its own), and a code window
// on it.
CodeWindow &CoreWindow(const std::string &program, const std::vector<std::string> &setup) {
    CommandOutput made = Run("core");
    const int space = made.result;
    Run("context -new -s " + std::to_string(space));
    Run("processor qp44c2\nmemory ram 0x80000000 0x100000 RAM\nprogram -new " + kDirectory + "/" + program);
    for (const std::string &line : setup)
        Run(line);
    Run("context -delete");
    CodeWindow *code = TheCodeManager()->OpenOnSpace(space);
    if (!code)
        Fail("no code window on the core space");
    return *code;
}

// Goal: the typed-value fixture's array of 10,000 structures expanded in a variable window with the
// element count set, and redisplayed, under 150 ms.
void LargeArray(benchmark::State &state) {
    static CodeWindow *code = [] {
        Window();
        WriteDebugFile(kDirectory, VALUES_DESCRIPTION, "large.dbg", "\"\" 30 41 2\n", "\"\" 30 41 10000\n");
        return &CoreWindow("large.dbg", {});
    }();
    WindowOptions settings;
    code->OpenVariableWindow(settings);
    VariableWindow *window = TheVariableManager()->Lookup(settings.id, 0);
    if (!window)
        Fail("no variable window");
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->m_Current = nullptr;
        window->m_Display.clear();
        window->m_Variables.clear();
        window->AddVariable("prs");
        if (window->m_Variables.empty())
            Fail("prs not watched");
        window->m_Current = window->m_Variables[0].get();
        state.ResumeTiming();
        window->SetArrayElements("10000");
        window->m_UI->names->SelectItem(0, 0, 1);
        window->OnListClick(0);
        shown = window->m_Display.size();
    }
    if (shown < 10000)
        Fail("the array shows " + std::to_string(shown) + " lines: " +
             (window->m_Variables.empty() ? std::string("none") : window->m_Variables[0]->value));
    state.counters["lines"] = static_cast<double>(shown);
    window->Close(1);
}
BENCHMARK(LargeArray)->Unit(benchmark::kMillisecond);

// A task 1,000 calls deep on a core dump (helper returning into helper, main outermost) and the code
// window on it with its callstack window.
CallstWindow &DeepStack() {
    static CallstWindow *window = [] {
        Window();
        WriteDebugFile(kDirectory, SCOPES_DESCRIPTION, "deep.dbg", "", "");
        std::vector<std::string> setup;
        const std::uint32_t base = 0x80010000;
        const int depth = 1000;
        for (int level = 0; level < depth; ++level)
            setup.push_back("modify " + std::to_string(base + 16u * level) + " " +
                            std::to_string(level + 1 < depth ? 0x80000029u : 0x80000011u));
        for (const char *line : {"modify -register iptr 0x80000024", "modify -register wptr 0x80010000",
                                 "modify -register status 0x80000000", "runtime c2rtl", "task -update"})
            setup.push_back(line);
        CodeWindow &code = CoreWindow("deep.dbg", setup);
        code.Update();
        code.OpenCallstackWindow();
        auto *made = dynamic_cast<CallstWindow *>(code.m_CallstackWindow);
        if (!made)
            Fail("no callstack window");
        // The frames, whatever view the code window chose.
        made->SetViewChoice(kCallstElemSourceMode);
        if (made->m_FrameCount != 1000)
            Fail("the callstack window shows " + std::to_string(made->m_FrameCount) + " frames, not 1,000");
        return made;
    }();
    return *window;
}

// The `where -a -r` the callstack window sends, alone in the window's data context; then the
// window's refresh with it. Goal: the window at most 20 % over the `where`.
void DeepStackWhere(benchmark::State &state) {
    CallstWindow &window = DeepStack();
    window.PushContext(0);
    std::size_t lines = 0;
    for (auto _ : state)
        lines = Run("where -a -r").LineCount();
    window.PopContext();
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(DeepStackWhere)->Unit(benchmark::kMillisecond);

void DeepStackRefresh(benchmark::State &state) {
    CallstWindow &window = DeepStack();
    WindowOptions settings;
    window.m_Parent->GetContext(settings);
    int requests = 0;
    for (auto _ : state) {
        servedgui::RequestCount counted;
        window.Update(&settings, nullptr);
        requests = counted.count;
    }
    state.counters["frames"] = window.m_FrameCount;
    state.counters["requests"] = requests;
}
BENCHMARK(DeepStackRefresh)->Unit(benchmark::kMillisecond);

// The two above alternated in every iteration, so that both meet the same load of the machine; the
// medians in milliseconds.
void DeepStackPaired(benchmark::State &state) {
    CallstWindow &window = DeepStack();
    WindowOptions settings;
    window.m_Parent->GetContext(settings);
    paired::Times times;
    for (auto _ : state) {
        window.PushContext(0);
        times.First([] { Run("where -a -r"); });
        window.PopContext();
        times.Second([&] { window.Update(&settings, nullptr); });
    }
    times.Report(state, "where_ms", "refresh_ms");
}
BENCHMARK(DeepStackPaired)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
