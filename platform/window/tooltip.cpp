// Tool tips: one popup window per owner, with tools (a window, or a rectangle of it, and a text).
// The layer watches the pointer: after it has rested on a tool for the initial delay the tip shows
// the tool's text 20 pixels below the pointer, kept on the screen; it hides when the pointer leaves
// the tool, on a press or a key, and after the hide delay. Moving to another tool while a tip shows
// shows the next one at once.
#include "platform/window/layer.h"

namespace wsys {

namespace {

struct Tool {
    Handle window = 0;
    Rect rect; // empty: the whole window
    int id = 0;
    std::string text;
};

} // namespace

struct TipState {
    std::vector<Tool> tools;
    int initial = 500, hide = 5000;
    int current = -1;        // the tool under the pointer
    bool shown = false;
    bool suppressed = false; // a press or key hid the tip: not again until the pointer leaves the tool
    Point screen, local;     // where the pointer rests
    std::string shownText;
};

std::shared_ptr<TipState> MakeTipState() { return std::make_shared<TipState>(); }

namespace {

constexpr int kInitialTimer = 1, kHideTimer = 2;

TipState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->tip ? w->tip.get() : nullptr;
}

std::vector<Handle> Tips() {
    std::vector<Handle> tips;
    for (Handle t : Sys().topLevels)
        if (StateOf(t))
            tips.push_back(t);
    return tips;
}

void Hide(Handle tip) {
    TipState *t = StateOf(tip);
    if (!t)
        return;
    KillTimer(tip, kInitialTimer);
    KillTimer(tip, kHideTimer);
    if (t->shown) {
        t->shown = false;
        t->shownText.clear();
        ShowWindow(tip, Show::kHide);
    }
}

void ShowTip(Handle tip) {
    TipState *t = StateOf(tip);
    if (!t || t->current < 0)
        return;
    Tool tool = t->tools[t->current];
    std::string text = tool.text;
    if (text == kToolTipTextOnDemand) {
        NotifyData n;
        n.from = tip;
        n.id = tool.id;
        n.code = kNotifyGetTipText;
        n.item = tool.id;
        n.point = t->local;
        SendMessage(tool.window, kMsgNotify, tool.id, reinterpret_cast<Word>(&n));
        text = n.text;
        t = StateOf(tip); // the window asked may have changed the tools, or gone
        if (!t || !IsWindow(tool.window))
            return;
    }
    if (text.empty()) {
        Hide(tip);
        return;
    }
    Font font = StockLabelFont();
    int width = TextWidth(font, text) + 8, height = GetFontMetrics(font).height + 6;
    Point screen = ScreenSize();
    int x = std::clamp(t->screen.x, 0, std::max(0, screen.x - width));
    int y = t->screen.y + 20;
    if (y + height > screen.y)
        y = std::max(0, t->screen.y - height - 4);
    MoveWindow(tip, x, y, width, height);
    SetText(tip, text);
    t = StateOf(tip);
    if (!t)
        return;
    t->shown = true;
    t->shownText = text;
    ShowWindow(tip, Show::kShow);
    RaiseWindow(tip);
    SetTimer(tip, kHideTimer, t->hide, false);
}

int ToolAt(const TipState &t, Handle window, Point local) {
    for (std::size_t i = 0; i < t.tools.size(); ++i) {
        const Tool &tool = t.tools[i];
        if (tool.window == window && (tool.rect.Empty() || tool.rect.Contains(local)))
            return static_cast<int>(i);
    }
    return -1;
}

int FindTool(const TipState &t, Handle window, int id) {
    for (std::size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].window == window && t.tools[i].id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void ToolTipsPointer(Handle window, Point local) {
    for (Handle tip : Tips()) {
        TipState *t = StateOf(tip);
        if (!t)
            continue;
        int tool = ToolAt(*t, window, local);
        t->local = local;
        t->screen = ClientToScreen(window, local);
        if (tool < 0) {
            t->current = -1;
            t->suppressed = false;
            Hide(tip);
            continue;
        }
        if (tool == t->current) {
            if (!t->shown && !t->suppressed)
                SetTimer(tip, kInitialTimer, t->initial, false); // it must rest for the whole delay
            continue;
        }
        bool wasShown = t->shown;
        t->current = tool;
        t->suppressed = false;
        if (wasShown) {
            KillTimer(tip, kHideTimer);
            ShowTip(tip);
        } else {
            SetTimer(tip, kInitialTimer, t->initial, false);
        }
    }
}

void ToolTipsHideAll() {
    for (Handle tip : Tips()) {
        if (TipState *t = StateOf(tip); t && (t->shown || HasTimer(tip, kInitialTimer))) {
            t->suppressed = t->current >= 0;
            Hide(tip);
        }
    }
}

void ToolTipsForget(Handle window) {
    for (Handle tip : Tips()) {
        TipState *t = StateOf(tip);
        bool current = t->current >= 0 && t->tools[t->current].window == window;
        if (current) {
            t->current = -1;
            Hide(tip);
        }
        std::erase_if(t->tools, [window](const Tool &tool) { return tool.window == window; });
    }
}

void PaintToolTip(WindowData &w, Canvas &canvas) {
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.FillRect(area, Rgb(255, 255, 225));
    canvas.FrameRect(area, Rgb(0, 0, 0));
    canvas.SetFont(StockLabelFont());
    canvas.SetTextColour(Rgb(0, 0, 0));
    canvas.Text({4, 0, area.right - 2, area.bottom}, w.text, kTextLeft | kTextVCentre);
}

Word ToolTipProcedure(WindowData &w, MessageType type, Word wp, Word) {
    if (type != kMsgTimer)
        return 0;
    Handle tip = w.handle;
    if (wp == kInitialTimer)
        ShowTip(tip);
    else if (wp == kHideTimer) {
        if (TipState *t = StateOf(tip))
            t->suppressed = t->current >= 0;
        Hide(tip);
    }
    return 0;
}

Handle ToolTipCreate(Handle owner) {
    if (!IsWindow(owner))
        return 0;
    WindowSpec spec;
    spec.kind = Kind::kPopup;
    spec.windowClass = WindowClass::kToolTip;
    spec.owner = owner;
    spec.rect = RectXYWH(0, 0, 10, 10);
    spec.style = kStyleTopmost;
    return CreateWindow(spec);
}

bool ToolTipAddTool(Handle tip, Handle window, Rect rect, int id, std::string_view text) {
    TipState *t = StateOf(tip);
    if (!t || !IsWindow(window))
        return false;
    int i = FindTool(*t, window, id);
    if (i >= 0) {
        t->tools[i].rect = rect;
        t->tools[i].text = text;
        return true;
    }
    t->tools.push_back({window, rect, id, std::string(text)});
    return true;
}

bool ToolTipRemoveTool(Handle tip, Handle window, int id) {
    TipState *t = StateOf(tip);
    int i = t ? FindTool(*t, window, id) : -1;
    if (i < 0)
        return false;
    if (t->current == i) {
        t->current = -1;
        Hide(tip);
    } else if (t->current > i) {
        --t->current;
    }
    t->tools.erase(t->tools.begin() + i);
    return true;
}

bool ToolTipSetText(Handle tip, Handle window, int id, std::string_view text) {
    TipState *t = StateOf(tip);
    int i = t ? FindTool(*t, window, id) : -1;
    if (i < 0)
        return false;
    t->tools[i].text = text;
    return true;
}

void ToolTipSetDelays(Handle tip, int initial, int hide) {
    if (TipState *t = StateOf(tip)) {
        t->initial = std::max(1, initial);
        t->hide = std::max(1, hide);
    }
}

std::string ToolTipShownText(Handle tip) {
    TipState *t = StateOf(tip);
    return t ? t->shownText : std::string();
}

} // namespace wsys
