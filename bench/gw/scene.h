// The benchmarks' window: a Gw window with a menu bar, a status bar and framed subwindows.
#pragma once

#include "debugger/gui/gw/gw.h"

#include <benchmark/benchmark.h>

namespace gwbench {

inline int chosen = 0;
inline void OnMenu(int, int, std::intptr_t) { ++chosen; }

inline const GwMenuDesc kFile[] = {
    {10001, "Open", 'O', kGwMenuPush, OnMenu, 0, "Opens"},
    {10002, "Trace", 'T', kGwMenuToggle, OnMenu, 0, "Traces"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
inline const GwMenuBarDesc kBar[] = {{"File", 'F', kFile, "File"}, {nullptr, 0, nullptr, nullptr}};

class Panel : public GwSubwindow {
  public:
    Panel(GwWindow *w, int width, int height, GwArgList args) : GwSubwindow(gwWindowManager.NextId()) {
        GwArgReader reader(GwArgs(args.begin(), args.size()), "Panel - unrecognised ArgType %d");
        while (int argType = reader.Next())
            TakeBaseArgType(argType, reader);
        Create(w, width, height, 1, 1);
        w->AddChild(this);
    }
};

// A window of width x height with `panels` framed subwindows stacked in rows of two.
inline GwWindow *MakeScene(int width, int height, int panels) {
    GwWindowDesc descs[] = {{gwWindowManager.NextId(), "Bench", width + 50, height, 10, 10, kBar, nullptr, 1},
                            {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
    gwApplication.CreateWindows(descs);
    GwWindow *w = gwWindowManager.First();
    int rows = (panels + 1) / 2;
    for (int i = 0; i < panels; ++i) {
        int row = i / 2;
        new Panel(w, 100, 100,
                  {26, "Panel", 14, (i % 2) * 50, 15, (i % 2) * 50 + 50, 11, kGwAttachNone, 16,
                   row * 100 / rows, 17, (row + 1) * 100 / rows, 13, kGwAttachNone, 12, kGwAttachNone, 0});
    }
    w->SetMessageText("Ready");
    return w;
}

// One page scroll of a list of `rows` rows and its repaint, at the top (0), the middle (1) or the end
// (2): each iteration scrolls a page down or back up, alternately, and paints.
inline void ListPageScroll(benchmark::State &state, GwWindow *w) {
    int rows = static_cast<int>(state.range(0)), where = static_cast<int>(state.range(1));
    auto *list = new GwListSubwindow(gwWindowManager.NextId());
    list->Create(w, 300, 300, {26, "List", 0});
    w->AddChild(list);
    std::string item(40, 'i');
    for (int i = 0; i < rows; ++i)
        list->AppendItem(item.c_str());
    int visible = wsys::ListVisibleRows(list->handle);
    int top = where == 0 ? 0 : where == 1 ? rows / 2 : rows - 2 * visible;
    wsys::ListSetTop(list->handle, top);
    wsys::UpdateWindow(w->handle);
    bool down = true;
    for (auto _ : state) {
        wsys::SendMessage(list->handle, wsys::kMsgVScroll, down ? wsys::kScrollPageDown : wsys::kScrollPageUp,
                          0);
        wsys::UpdateWindow(w->handle);
        wsys::Flush();
        down = !down;
    }
    wsys::DestroyWindow(list->handle);
    wsys::DestroyWindow(list->frame);
    w->children.Remove(list);
    state.SetLabel(std::string(where == 0 ? "top" : where == 1 ? "middle" : "end"));
}

// 1,000,000 AppendItem calls of 40-character items into a new list.
inline void ListFill(benchmark::State &state, GwWindow *w) {
    std::string item(40, 'i');
    for (auto _ : state) {
        auto *list = new GwListSubwindow(gwWindowManager.NextId());
        list->Create(w, 300, 300, {26, "List", 0});
        w->AddChild(list);
        for (int i = 0; i < 1000000; ++i)
            list->AppendItem(item.c_str());
        state.PauseTiming();
        wsys::DestroyWindow(list->handle);
        wsys::DestroyWindow(list->frame);
        w->children.Remove(list);
        state.ResumeTiming();
    }
}

} // namespace gwbench
