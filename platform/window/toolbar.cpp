// The tool bar: a row of image buttons and separators docked at the top of its parent. A button is
// flat until the pointer is over it, sunken while pressed or checked, its image greyed while
// disabled. A press and a release on the same enabled button post the command to the parent; the
// button under the pointer is told to the parent (kNotifyToolHot), and its tip shows as a tool tip.
#include "platform/window/layer.h"

#include <utility>

namespace wsys {

namespace {

// One entry of the bar. Width counts only for a separator, since a button takes its width from the
// image list. For a separator, command holds the caller's id, which Find never matches.
struct Item {
    bool separator = false;
    int command = 0, image = -1, width = 0;
    bool enabled = true, checked = false;
    std::string prompt, tip;
};

} // namespace

// Hot and pressed are indices into items, with -1 for none. They stay valid because items are only
// ever appended; removing or inserting one would have to adjust both.
struct ToolBarState {
    ImageList images = 0;
    std::vector<Item> items;
    int hot = -1, pressed = -1;
    Handle tip = 0;
};

std::shared_ptr<ToolBarState> MakeToolBarState() { return std::make_shared<ToolBarState>(); }

namespace {

constexpr int kBorder = 2;

// Null for an unknown handle and for a window that is not a tool bar, which the public functions
// turn into false, 0 or an empty result.
ToolBarState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->toolBar ? w->toolBar.get() : nullptr;
}

// Buttons are square. Images of 16 pixels or less give 23, and 24 pixel images give 31.
int ButtonSize(const ToolBarState &t) { return std::max(16, ImageListSize(t.images)) + 7; }

// The index must be valid. With 16 pixel images, a button, a separator of width 8 and another
// button start at x = 2, 25 and 33.
Rect ItemRect(const ToolBarState &t, int index) {
    int x = kBorder;
    for (int i = 0; i < index; ++i)
        x += t.items[i].separator ? t.items[i].width : ButtonSize(t);
    int width = t.items[index].separator ? t.items[index].width : ButtonSize(t);
    return RectXYWH(x, kBorder, width, ButtonSize(t));
}

int ButtonAt(const ToolBarState &t, Point p) {
    for (int i = 0; i < static_cast<int>(t.items.size()); ++i)
        if (!t.items[i].separator && ItemRect(t, i).Contains(p))
            return i;
    return -1;
}

// The first button wins when several share a command, so later ones can't be reached by command.
int Find(const ToolBarState &t, int command) {
    for (int i = 0; i < static_cast<int>(t.items.size()); ++i)
        if (!t.items[i].separator && t.items[i].command == command)
            return i;
    return -1;
}

void NotifyHot(Handle h, int command) {
    WindowData *w = Sys().Find(h);
    if (!w || !w->parent)
        return;
    NotifyData n;
    n.from = h;
    n.id = w->id;
    n.code = kNotifyToolHot;
    n.item = command;
    n.cause = kCauseMouse;
    SendMessage(w->parent, kMsgNotify, w->id, reinterpret_cast<Word>(&n));
}

void SetHot(Handle h, int index) {
    ToolBarState *t = StateOf(h);
    // Returning when nothing changed keeps the parent to one notification per change, however many
    // moves arrive over the same button.
    if (!t || t->hot == index)
        return;
    t->hot = index;
    Invalidate(h);
    // Command 0 tells the parent that no button is under the pointer. The new index is stored
    // first, so a handler that looks at the bar sees the current state.
    NotifyHot(h, index >= 0 ? t->items[index].command : 0);
}

// The tips follow the buttons' places and texts.
void UpdateTools(Handle h) {
    ToolBarState *t = StateOf(h);
    if (!t)
        return;
    for (int i = 0; i < static_cast<int>(t->items.size()); ++i) {
        const Item &item = t->items[i];
        if (item.separator)
            continue;
        // The tip window is made only once some button has a tip text.
        if (!t->tip && !item.tip.empty())
            t->tip = ToolTipCreate(h);
        // The tool tip finds a tool by window and id, so a repeated call updates the entry instead
        // of adding a second. Empty texts are passed too, so that clearing a tip replaces the old
        // text.
        if (t->tip)
            ToolTipAddTool(t->tip, h, ItemRect(*t, i), item.command, item.tip);
    }
}

} // namespace

void PaintToolBar(WindowData &w, Canvas &canvas) {
    ToolBarState &t = *w.toolBar;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.FillRect(area, kFaceColour);
    canvas.FillRect({0, area.bottom - 1, area.right, area.bottom}, kShadowColour);
    int size = ImageListSize(t.images);
    for (int i = 0; i < static_cast<int>(t.items.size()); ++i) {
        const Item &item = t.items[i];
        Rect r = ItemRect(t, i);
        if (item.separator) {
            int x = (r.left + r.right) / 2 - 1;
            canvas.DrawEdge({x, r.top + 2, x + 2, r.bottom - 2}, Edge::kEtched);
            continue;
        }
        // A pressed button pops back up while the pointer is dragged off it, showing that a
        // release there does nothing.
        bool down = item.checked || (i == t.pressed && i == t.hot);
        if (item.checked)
            canvas.FillRect(r, kLightColour);
        if (down)
            canvas.DrawEdge(r, Edge::kSunken);
        else if (i == t.hot && item.enabled)
            canvas.DrawEdge(r, Edge::kRaised);
        // The image moves one pixel right and down with a sunken button: a 16 pixel image in a 23
        // pixel button sits at 3, or at 4 when down.
        int offset = down ? 1 : 0;
        Point at{r.left + (r.Width() - size) / 2 + offset, r.top + (r.Height() - size) / 2 + offset};
        ImageListDraw(canvas, t.images, item.image, at, item.enabled ? ImageListStyle::kNormal : ImageListStyle::kGreyed);
    }
}

Word ToolBarProcedure(WindowData &w, MessageType type, Word, Word lp) {
    Handle h = w.handle;
    ToolBarState &t = *w.toolBar;
    Point p{LowHalf(lp), HighHalf(lp)};
    if (type == kMsgMouseLeave) {
        // During a press the capture keeps moves coming, and those set the hot button; the release
        // settles it afterwards.
        if (GetCapture() != h)
            SetHot(h, -1);
        return 0;
    }
    switch (type) {
    case kMsgMouseMove:
        SetHot(h, ButtonAt(t, p));
        return 0;
    case kMsgLeftDown:
    // The second press of a quick pair counts as an ordinary press, so fast clicking loses no
    // commands.
    case kMsgLeftDouble: {
        int i = ButtonAt(t, p);
        if (i < 0 || !t.items[i].enabled)
            return 0;
        t.pressed = i;
        SetCapture(h);
        Invalidate(h);
        return 0;
    }
    case kMsgLeftUp: {
        // The press ends whatever the outcome, so the old index is taken out before the tests
        // below.
        int pressed = std::exchange(t.pressed, -1);
        if (GetCapture() == h)
            ReleaseCapture();
        Invalidate(h);
        int i = ButtonAt(t, p);
        // Enabled is tested again because the button may have been disabled between press and
        // release.
        if (pressed >= 0 && i == pressed && t.items[i].enabled && w.parent)
            PostMessage(w.parent, kMsgCommand, MakeWord(t.items[i].command, 0), 0);
        if (i != t.hot)
            SetHot(h, i);
        return 0;
    }
    case kMsgSize:
        UpdateTools(h);
        return 0;
    default:
        return 0;
    }
}

std::string DumpToolBar(Handle bar) {
    ToolBarState *t = StateOf(bar);
    if (!t)
        return {};
    // A greyed button 5, a separator of width 8 and a checked button 7 give " buttons 5 grey |8 7
    // checked".
    std::string out = " buttons";
    for (const Item &item : t->items) {
        if (item.separator) {
            out += " |" + std::to_string(item.width);
            continue;
        }
        out += " " + std::to_string(item.command);
        if (!item.enabled)
            out += " grey";
        if (item.checked)
            out += " checked";
    }
    return out;
}

void ToolBarSetImageList(Handle bar, ImageList list) {
    if (ToolBarState *t = StateOf(bar)) {
        t->images = list;
        // Button size sets the bar's height, so the parent's docked windows are laid out anew
        // before the tip rectangles are renewed.
        FitDocked(GetParent(bar));
        UpdateTools(bar);
        Invalidate(bar);
    }
}

bool ToolBarAddButton(Handle bar, int command, int image) {
    ToolBarState *t = StateOf(bar);
    if (!t)
        return false;
    Item item;
    item.command = command;
    item.image = image;
    t->items.push_back(item);
    UpdateTools(bar);
    Invalidate(bar);
    return true;
}

bool ToolBarAddSeparator(Handle bar, int width, int id) {
    ToolBarState *t = StateOf(bar);
    if (!t || width < 0)
        return false;
    Item item;
    item.separator = true;
    item.width = std::min(width, 4096);
    item.command = id;
    t->items.push_back(item);
    // No tip update is needed: a separator goes at the end and moves no button.
    Invalidate(bar);
    return true;
}

Rect ToolBarItemRect(Handle bar, int index) {
    ToolBarState *t = StateOf(bar);
    return t && index >= 0 && index < static_cast<int>(t->items.size()) ? ItemRect(*t, index) : Rect{};
}

// Separators are counted too, so this is the upper bound for the index of ToolBarItemRect.
int ToolBarButtonCount(Handle bar) {
    ToolBarState *t = StateOf(bar);
    return t ? static_cast<int>(t->items.size()) : 0;
}

int ToolBarHeight(Handle bar) {
    ToolBarState *t = StateOf(bar);
    // The extra pixel holds the shadow line at the bottom: 23 + 4 + 1 = 28 for 16 pixel images.
    return t ? ButtonSize(*t) + 2 * kBorder + 1 : 0;
}

bool ToolBarEnable(Handle bar, int command, bool enable) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    if (i < 0)
        return false;
    t->items[i].enabled = enable;
    Invalidate(bar);
    return true;
}

bool ToolBarIsEnabled(Handle bar, int command) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    return i >= 0 && t->items[i].enabled;
}

bool ToolBarCheck(Handle bar, int command, bool check) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    if (i < 0)
        return false;
    t->items[i].checked = check;
    Invalidate(bar);
    return true;
}

bool ToolBarIsChecked(Handle bar, int command) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    return i >= 0 && t->items[i].checked;
}

bool ToolBarSetText(Handle bar, int command, std::string_view text) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    if (i < 0)
        return false;
    // The text splits at the first newline: "Open a file\nOpen" gives the prompt "Open a file" and
    // the tip "Open". Without a newline it is all prompt, and the tip becomes empty.
    std::size_t feed = text.find('\n');
    t->items[i].prompt = text.substr(0, feed);
    t->items[i].tip = feed == std::string_view::npos ? std::string() : std::string(text.substr(feed + 1));
    UpdateTools(bar);
    return true;
}

std::string ToolBarPrompt(Handle bar, int command) {
    ToolBarState *t = StateOf(bar);
    int i = t ? Find(*t, command) : -1;
    return i >= 0 ? t->items[i].prompt : std::string();
}

} // namespace wsys
