// The memory diagram on the window layer: a plain window with both scroll bars that carries out the
// diagram's drawing operations at the scroll offset and hands it sizes, commands and mouse presses.
#pragma once

#include <functional>

#include "mapview/pwbmem/memoryview.h"
#include "platform/window/window.h"

class MemoryDiagramWindow {
  public:
    // `pressed` is called after a press changed the diagram's selection or level.
    MemoryDiagramWindow(CMemoryView &view, wsys::Handle parent, int id, std::function<void()> pressed = {});
    ~MemoryDiagramWindow();
    MemoryDiagramWindow(const MemoryDiagramWindow &) = delete;
    MemoryDiagramWindow &operator=(const MemoryDiagramWindow &) = delete;

    wsys::Handle Window() const { return window_; }
    // Repaints when the view asked to be redrawn since the last paint.
    void RefreshIfChanged();
    wsys::Point ScrollOffset() const;

  private:
    static wsys::Word Procedure(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l);
    wsys::Word Dispatch(wsys::MessageType type, wsys::Word w, wsys::Word l);
    void Paint(wsys::Canvas &canvas);
    void OnKey(int key);
    // Scrolls the highlighted region into view.
    void RevealSelected();
    void UpdateScrollBars();
    void Scroll(bool vertical, int code, int position);
    void ScrollTo(bool vertical, int position);

    CMemoryView &view_;
    std::function<void()> pressed_;
    wsys::Handle window_ = 0;
    int seenRedraws_ = -1;
    wsys::Rect barsShown_{-1, -1, -1, -1}; // range width and height, page width and height
};
