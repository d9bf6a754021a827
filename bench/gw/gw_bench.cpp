// Gw over the headless backend: layout of many subwindows, and the message queue's throughput.
#include "platform/window/headless.h"
#include "scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

wsys::HeadlessBackend *Start() {
    auto backend = std::make_unique<wsys::HeadlessBackend>();
    wsys::HeadlessBackend *headless = backend.get();
    gwApplication.UseBackend(std::move(backend));
    char name[] = "gwbench";
    char *argv[] = {name};
    int argc = 1;
    gwApplication.resourceLibraryFile = "/nonexistent/qp44res.so"; // no box in the way
    gwApplication.Initialise("gwbench", &argc, argv);
    return headless;
}

// Goal: one size message to a window with 50 subwindows under 0.5 ms.
void Layout(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 50);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        wsys::SendMessage(w->handle, wsys::kMsgSize, 0, wsys::MakeWord(800 + flip, 600 - flip));
    }
    gwApplication.Shutdown();
}
BENCHMARK(Layout)->Unit(benchmark::kMicrosecond);

int received = 0;
wsys::Word Counting(wsys::Handle h, wsys::MessageType t, wsys::Word w, wsys::Word l) {
    if (t == wsys::kMsgUser) {
        ++received;
        return 0;
    }
    return wsys::DefaultProcedure(h, t, w, l);
}

// Goal: at least 2 million posted messages a second through the queue and the procedures.
void PostedMessages(benchmark::State &state) {
    Start();
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kTopLevel;
    spec.rect = wsys::RectXYWH(0, 0, 100, 100);
    wsys::Handle h = wsys::CreateWindow(spec);
    wsys::SetProcedure(h, Counting);
    constexpr int kMessages = 1000000;
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kMessages; ++i)
            wsys::PostMessage(h, wsys::kMsgUser, i, 0);
        WindowMessage m;
        while (wsys::TakeMessage(&m))
            wsys::TranslateAndDispatch(m);
        if (received != kMessages)
            state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    gwApplication.Shutdown();
}
BENCHMARK(PostedMessages)->Unit(benchmark::kMillisecond);

// Goal: 1,000,000 AppendItem calls with 40-character items under 0.5 s headless.
void ListFilling(benchmark::State &state) {
    Start();
    gwbench::ListFill(state, gwbench::MakeScene(800, 600, 0));
    gwApplication.Shutdown();
}
BENCHMARK(ListFilling)->Unit(benchmark::kMillisecond);

// Goal: 100,000 AppendText calls of an 80-character line in mode 2 into a trimmed pane under 1 s,
// at a flat cost per line.
void RichTextAppending(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    std::string line(79, 'r');
    line += '\n';
    for (auto _ : state) {
        auto *pane = new GwRichTextSubwindow(gwWindowManager.NextId());
        pane->Create(w, 300, 300, {26, "Output", 0});
        w->AddChild(pane);
        for (int i = 0; i < 100000; ++i)
            pane->AppendText(line.c_str(), 2);
        state.PauseTiming();
        w->children.Remove(pane);
        state.ResumeTiming();
    }
    gwApplication.Shutdown();
}
BENCHMARK(RichTextAppending)->Unit(benchmark::kMillisecond);

// Goals for a 100,000-line file of 4 MB: TakeText plus SetLineNumbers under 100 ms; FindAddress in
// the worst case under 20 ms.
void SourceLoading(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    auto *view = new GwSourceWindow(gwWindowManager.NextId());
    view->Initialise(w, 600, 500, {26, "Source", 0});
    w->AddChild(view);
    std::string text;
    char line[64];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(line, sizeof line, "0x%08x  %-28s  ; line %d\n", i * 4, "instruction operands", i);
        text += line;
    }
    for (auto _ : state) {
        std::FILE *f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        view->TakeText(f);
        view->SetLineNumbers(8);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    gwApplication.Shutdown();
}
BENCHMARK(SourceLoading)->Unit(benchmark::kMillisecond);

void SourceFindAddressWorstCase(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    auto *view = new GwSourceWindow(gwWindowManager.NextId());
    view->Initialise(w, 600, 500, {26, "Source", 0});
    w->AddChild(view);
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "0x" + std::to_string(10000000 + i) + "  instruction operands\n";
    std::FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    view->TakeText(f);
    view->SetLineNumbers(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(view->FindAddress("#nothere"));
    gwApplication.Shutdown();
}
BENCHMARK(SourceFindAddressWorstCase)->Unit(benchmark::kMillisecond);

// Goal: the 1,000,000-row median within 10% of the 1,000-row median (the paint covers the visible
// rows only).
void ListScrolling(benchmark::State &state) {
    Start();
    gwbench::ListPageScroll(state, gwbench::MakeScene(800, 600, 0));
    gwApplication.Shutdown();
}
BENCHMARK(ListScrolling)->ArgsProduct({{1000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// A 100,000-line source view of about 4 MB.
GwSourceWindow *LoadedSource(GwWindow *w) {
    auto *view = new GwSourceWindow(gwWindowManager.NextId());
    view->Initialise(w, 600, 500, {26, "Source", 0});
    w->AddChild(view);
    std::string text;
    char line[64];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(line, sizeof line, "0x%08x  %-28s  ; line %d\n", i * 4, "instruction operands", i);
        text += line;
    }
    std::FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    view->TakeText(f); // closes the file
    view->SetLineNumbers(8);
    return view;
}

// Goal: LocateTo line 90,000 plus the repaint under 3 ms (each iteration comes from the top).
void SourceLocate(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    GwSourceWindow *view = LoadedSource(w);
    wsys::UpdateWindow(w->handle);
    for (auto _ : state) {
        state.PauseTiming();
        view->ScrollTo(0);
        wsys::UpdateWindow(w->handle);
        state.ResumeTiming();
        view->LocateTo(90000);
        wsys::UpdateWindow(w->handle);
    }
    gwApplication.Shutdown();
}
BENCHMARK(SourceLocate)->Unit(benchmark::kMillisecond);

// Goal: Page Down held over the whole file, under 2 ms per frame (a key and its repaint).
void SourcePageDownHeld(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    GwSourceWindow *view = LoadedSource(w);
    wsys::SetFocus(view->handle);
    wsys::UpdateWindow(w->handle);
    int last = view->lineCount - view->VisibleLines();
    for (auto _ : state) {
        if (wsys::TextFirstVisibleLine(view->handle) >= last) {
            state.PauseTiming();
            view->ScrollTo(0);
            state.ResumeTiming();
        }
        wsys::SendMessage(view->handle, wsys::kMsgKeyDown, wsys::kKeyPageDown, 0);
        wsys::UpdateWindow(w->handle);
    }
    gwApplication.Shutdown();
}
BENCHMARK(SourcePageDownHeld)->Unit(benchmark::kMicrosecond);

// Goal: 10,000 GwComboBox::AddItem calls with the duplicate check under 50 ms in total.
void ComboFilling(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    auto *form = new GwForm(gwWindowManager.NextId());
    form->Create(nullptr, w, 1, 400, 300, {26, "Form", 0});
    w->AddChild(form);
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i)
        texts.push_back("item number " + std::to_string(i));
    for (auto _ : state) {
        auto *combo = new GwComboBox(100);
        combo->Create(nullptr, form, 150, 0, {0});
        for (const std::string &text : texts)
            combo->AddItem(text.c_str());
        state.PauseTiming();
        form->controls.Remove(combo);
        state.ResumeTiming();
    }
    gwApplication.Shutdown();
}
BENCHMARK(ComboFilling)->Unit(benchmark::kMillisecond);

// Goal: opening the drop-down of a combo box of 10,000 items, painted, under 5 ms.
void ComboDropDown(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    auto *form = new GwForm(gwWindowManager.NextId());
    form->Create(nullptr, w, 1, 400, 300, {26, "Form", 0});
    w->AddChild(form);
    auto *combo = new GwComboBox(100);
    combo->Create(nullptr, form, 150, 0, {53, 0, 0});
    for (int i = 0; i < 10000; ++i)
        combo->AddItem(("item number " + std::to_string(i)).c_str());
    combo->SelectItem(5000);
    for (auto _ : state) {
        wsys::ComboShowDropDown(combo->handle, true);
        wsys::UpdateWindow(wsys::GetParent(wsys::ComboDropDownList(combo->handle)));
        state.PauseTiming();
        wsys::ComboShowDropDown(combo->handle, false);
        state.ResumeTiming();
    }
    gwApplication.Shutdown();
}
BENCHMARK(ComboDropDown)->Unit(benchmark::kMicrosecond);

// Runs a modal dialog and measures from the call to its first paint; the dialog is then cancelled.
template <class Run> void TimeToFirstPaint(benchmark::State &state, wsys::HeadlessBackend *backend, Run run) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        backend->QueueAnswer(
            {0, [&] {
                 for (wsys::Handle top : wsys::GetTopLevelWindows())
                     if (wsys::IsDialog(top))
                         wsys::UpdateWindow(top);
                 state.SetIterationTime(
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                 for (wsys::Handle top : wsys::GetTopLevelWindows())
                     if (wsys::IsDialog(top))
                         wsys::SendMessage(top, wsys::kMsgCommand,
                                           wsys::MakeWord(wsys::kIdCancel, wsys::kNotifyClicked), 0);
             }});
        run();
    }
}

// Goal: the file chooser in a directory of 10,000 files with a filter, first paint under 100 ms.
void FileChooserOpening(benchmark::State &state) {
    wsys::HeadlessBackend *backend = Start();
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("gwbench-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    for (int i = 0; i < 10000; ++i)
        std::ofstream(directory / ("file" + std::to_string(i) + (i % 2 ? ".c" : ".h")));
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    TimeToFirstPaint(state, backend, [] {
        wsys::FileChooser chooser;
        chooser.filters = {{"C Files (*.c)", "*.c"}, {"All files (*.*)", "*.*"}};
        wsys::ChooseFile(chooser);
    });
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(directory);
    gwApplication.Shutdown();
}
BENCHMARK(FileChooserOpening)->UseManualTime()->Unit(benchmark::kMillisecond);

// Goal: a modal GW_LIST_DLG of 1,000 items from Display to its first paint under 10 ms.
void ListDialogOpening(benchmark::State &state) {
    wsys::HeadlessBackend *backend = Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 0);
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("choice " + std::to_string(i));
    std::vector<const char *> items;
    for (auto &t : texts)
        items.push_back(t.c_str());
    items.push_back(nullptr);
    TimeToFirstPaint(state, backend, [&] {
        GwListDialog dialog(&gwApplication);
        dialog.Initialise(w, {61, 1, 0});
        std::free(dialog.Display(items.data()));
    });
    gwApplication.Shutdown();
}
BENCHMARK(ListDialogOpening)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
