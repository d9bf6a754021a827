// The tree view: items under items, expanded and collapsed with buttons and keys, with dotted lines,
// images from an image list, one selected item, and tips with the full text of clipped items.
// The rows that show are the expanded part of the tree in order; they are laid out again (once)
// after a change, and only the rows in view are painted.
#include "platform/window/layer.h"

#include <unordered_map>

namespace wsys {

namespace {

// The links hold item handles, not pointers, with 0 ending a chain. Siblings form a doubly linked
// list, and first and last are the ends of this item's own child list.
struct Node {
    TreeItem parent = 0, first = 0, last = 0, next = 0, previous = 0;
    std::string text;
    int image = -1, selectedImage = -1;
    Word data = 0;
    // hasChildren is the owner's claim that children can be supplied later. It gives an item a
    // button while first is still 0, and Expand drops it when the owner supplies none.
    bool hasChildren = false, expanded = false;
    // Set once at insertion as the parent's depth plus one. No operation here moves an item to
    // another parent, so it stays right.
    int depth = 0;
};

} // namespace

struct TreeState {
    // Indexing with [] adds an empty node for an unknown handle, so use it only with handles known
    // to exist and Find for those that come from a caller.
    std::unordered_map<TreeItem, Node> nodes;
    TreeItem first = 0, last = 0; // the top-level items
    // Counts up and is not reset even by TreeDeleteAll, so the handle of a deleted item is not
    // given to a new one and fails in Find. Starting at 1 leaves 0 free to mean none.
    TreeItem nextItem = 1;
    TreeItem selection = 0;
    ImageList images = 0;
    int indent = 19;
    // The rows that show, laid out again when dirty.
    std::vector<TreeItem> rows;
    bool dirty = true;
    // An index into rows. It may be out of range for a while after a deletion, a collapse or a
    // wheel turn, until MakeAreas clamps it.
    int top = 0;     // the first row in view
    int scrollX = 0; // pixels
    // Painting raises it as wider rows come into view, and TreeDeleteAll sets it back to 0.
    int extent = 0;  // the widest row seen, for the horizontal bar
    Handle tip = 0;  // the info tips' tip window
    // The item the tip tool stands for now, 0 for none. UpdateInfoTip compares against it, so
    // pointer moves over the same item do no work.
    TreeItem tipItem = 0;

    Node *Find(TreeItem item) {
        auto it = nodes.find(item);
        return it == nodes.end() ? nullptr : &it->second;
    }
};

std::shared_ptr<TreeState> MakeTreeState() { return std::make_shared<TreeState>(); }

namespace {

constexpr int kButtonSize = 9;

// Null when the window is gone or is no tree. The owner may change or destroy the tree while it is
// being notified, so a pointer obtained here must be fetched again after a Notify before it is
// used.
TreeState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->tree ? w->tree.get() : nullptr;
}

Font FontOf(const WindowData &w) { return w.font ? w.font : StockLabelFont(); }

// The font's height plus 2, or the image size plus 1 if that is more: a 14 pixel font with 16
// pixel images gives max(16, 17) = 17.
int RowHeight(const WindowData &w) {
    int height = GetFontMetrics(FontOf(w)).height + 2;
    if (int size = ImageListSize(w.tree->images))
        height = std::max(height, size + 1);
    return height;
}

void Layout(TreeState &t) {
    if (!t.dirty)
        return;
    t.dirty = false;
    t.rows.clear();
    // Depth first over the expanded items, without recursion (trees may be deep).
    std::vector<TreeItem> stack;
    // Siblings are pushed from last to first so that the first is popped first. With A (expanded,
    // children a1 and a2) and B, the stack starts as B, A; popping A pushes a2, a1, and the rows
    // come out A, a1, a2, B.
    for (TreeItem i = t.last; i; i = t.nodes[i].previous)
        stack.push_back(i);
    while (!stack.empty()) {
        TreeItem item = stack.back();
        stack.pop_back();
        t.rows.push_back(item);
        const Node &n = t.nodes[item];
        if (n.expanded)
            for (TreeItem c = n.last; c; c = t.nodes[c].previous)
                stack.push_back(c);
    }
}

// Brings the layout up to date, then searches the rows one by one. It gives -1 for an item under a
// collapsed ancestor as well as for an unknown one.
int RowOf(TreeState &t, TreeItem item) {
    Layout(t);
    auto it = std::find(t.rows.begin(), t.rows.end(), item);
    return it == t.rows.end() ? -1 : static_cast<int>(it - t.rows.begin());
}

Rect Inner(const WindowData &w) {
    Rect r{0, 0, w.rect.Width(), w.rect.Height()};
    // Keeps the rows and bars off the sunken edge that PaintTree draws around a bordered tree.
    if (w.style & kStyleBorder)
        r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    return r;
}

// The bars and the text area beside them.
struct Areas {
    Rect text;
    ScrollBar vertical, horizontal;
};

// Besides computing rectangles, this brings the rows up to date and clamps top and scrollX in the
// state. Callers rely on that, so call it before reading either of them or the rows.
Areas MakeAreas(WindowData &w) {
    TreeState &t = *w.tree;
    Layout(t);
    Rect inner = Inner(w);
    int height = RowHeight(w);
    int rows = static_cast<int>(t.rows.size());
    // The product is taken in 64 bits so that a very long tree cannot overflow it.
    bool needV = static_cast<long long>(rows) * height > inner.Height();
    bool needH = t.extent > inner.Width() - (needV ? kScrollBarWidth : 0);
    // A horizontal bar takes height and can make a vertical one necessary. Ten rows of 17 pixels
    // (170) fit a height of 175, but not the 159 left above a 16 pixel bar.
    if (needH && !needV)
        needV = static_cast<long long>(rows) * height > inner.Height() - kScrollBarWidth;
    Areas a;
    a.text = {inner.left, inner.top, inner.right - (needV ? kScrollBarWidth : 0),
              inner.bottom - (needH ? kScrollBarWidth : 0)};
    // Counts whole rows, and at least one, so that paging and clamping still work in a tree lower
    // than a row.
    int visible = std::max(1, a.text.Height() / height);
    // The last page stays full: with 20 rows of which 8 show, top is at most 12.
    t.top = std::clamp(t.top, 0, std::max(0, rows - visible));
    t.scrollX = std::clamp(t.scrollX, 0, std::max(0, t.extent - a.text.Width()));
    if (needV)
        a.vertical = MakeScrollBar({a.text.right, inner.top, inner.right, a.text.bottom}, true, rows, visible, t.top);
    if (needH)
        a.horizontal = MakeScrollBar({inner.left, a.text.bottom, a.text.right, inner.bottom}, false, t.extent,
                                     a.text.Width(), t.scrollX);
    return a;
}

int VisibleRows(WindowData &w) { return std::max(1, MakeAreas(w).text.Height() / RowHeight(w)); }

// The level of an item: its depth, plus one when the top-level items have lines and buttons.
int Level(const WindowData &w, const Node &n) {
    // The root style counts only together with lines or buttons; alone it would indent the
    // top-level items for nothing.
    bool atRoot = (w.style & kTreeLinesAtRoot) && (w.style & (kTreeHasLines | kTreeHasButtons));
    return n.depth + (atRoot ? 1 : 0);
}

// At level 0 there is no indent column to the left of the item, so a top-level item has a button
// only with kTreeLinesAtRoot.
bool ShowsButton(const WindowData &w, const Node &n) {
    return (w.style & kTreeHasButtons) && Level(w, n) > 0 && (n.first || n.hasChildren);
}

struct RowGeometry {
    Rect row, button, image, text;
};

// Painting, hit testing, tips and TreeItemRect take their positions from here, so what is drawn
// and what is clicked agree. The row must be the item's index in the current layout, and the areas
// must come from the same state.
RowGeometry Geometry(WindowData &w, const Areas &a, int row, TreeItem item) {
    TreeState &t = *w.tree;
    const Node &n = t.nodes[item];
    int height = RowHeight(w);
    RowGeometry g;
    int y = a.text.top + (row - t.top) * height;
    g.row = {a.text.left, y, a.text.right, y + height};
    // x is where the item's content starts. With indent 19, level 1 and no scrolling or border it
    // is 19.
    int x = a.text.left - t.scrollX + Level(w, n) * t.indent;
    int centreY = y + height / 2;
    if (ShowsButton(w, n)) {
        // The button is centred in the indent column before the content: for x = 19 and indent 19,
        // cx is 10 and the button spans 6 to 15.
        int cx = x - t.indent / 2;
        g.button = {cx - kButtonSize / 2, centreY - kButtonSize / 2, cx - kButtonSize / 2 + kButtonSize,
                    centreY - kButtonSize / 2 + kButtonSize};
    }
    // Room is kept when either image is set, so the text does not shift when selecting the item
    // switches between them.
    if (int size = ImageListSize(t.images); size && (n.image >= 0 || n.selectedImage >= 0)) {
        g.image = RectXYWH(x + 1, y + (height - size) / 2, size, size);
        // One pixel before the image and two after it: from x = 19 with 16 pixel images, the image
        // spans 20 to 36 and the text starts at 38.
        x += size + 3;
    }
    // Two pixels of margin on each side of the text, inside the highlight.
    int textWidth = TextWidth(FontOf(w), n.text) + 4;
    g.text = {x, y, x + textWidth, y + height};
    return g;
}

// Tells the owner; the answer (nonzero refuses where it may).
Word Notify(Handle h, int code, TreeItem item, TreeItem other, int cause) {
    WindowData *w = Sys().Find(h);
    // Without a parent there is nobody to ask, and the 0 counts as consent.
    if (!w || !w->parent)
        return 0;
    NotifyData n;
    n.from = h;
    n.id = w->id;
    n.code = code;
    n.item = item;
    n.other = other;
    n.cause = cause;
    // The data is that of item, not of other. It stays 0 when item is 0 or already removed.
    if (TreeState *t = w->tree.get())
        if (Node *node = t->Find(item))
            n.data = node->data;
    // The notification lives on this stack frame, so the receiver may use the pointer only until
    // it returns.
    return SendMessage(w->parent, kMsgNotify, w->id, reinterpret_cast<Word>(&n));
}

// Moves top by the least that brings the row into view. With top 3 and 5 visible rows, row 9 gives
// top 5 and so shows rows 5 to 9. An item hidden by a collapsed ancestor leaves the view as it is.
void ScrollIntoView(WindowData &w, TreeItem item) {
    TreeState &t = *w.tree;
    int row = RowOf(t, item);
    if (row < 0)
        return;
    int visible = VisibleRows(w);
    if (row < t.top)
        t.top = row;
    else if (row >= t.top + visible)
        t.top = row - visible + 1;
    Invalidate(w.handle);
}

// Asks the owner, changes the selection, then tells the owner. Item 0 clears the selection.
// Selecting what is already selected succeeds without a notification.
bool Select(Handle h, TreeItem item, int cause) {
    TreeState *t = StateOf(h);
    if (!t || (item && !t->Find(item)))
        return false;
    TreeItem old = t->selection;
    if (old == item)
        return true;
    if (Notify(h, kNotifyTreeSelChanging, item, old, cause))
        return false;
    t = StateOf(h); // the owner may have changed the tree, or destroyed it
    if (!t || (item && !t->Find(item)))
        return false;
    t->selection = item;
    if (item)
        ScrollIntoView(*Sys().Find(h), item);
    Invalidate(h);
    // Sent last, when the state is complete: the owner may do anything to the tree in reply, so
    // the state is not touched after this.
    Notify(h, kNotifyTreeSelChanged, item, old, cause);
    return true;
}

// Climbs the parent links. It ends at a top-level item, whose parent 0 is not found. An item does
// not count as its own ancestor.
bool IsAncestor(TreeState &t, TreeItem ancestor, TreeItem item) {
    for (Node *n = t.Find(item); n; n = t.Find(n->parent))
        if (n->parent == ancestor)
            return true;
    return false;
}

// Answers true when the state changed, false when there was nothing to do, the owner refused or no
// children turned up. The buttons, the keys and TreeExpand all come through here, so the owner is
// asked each time.
bool Expand(Handle h, TreeItem item, bool expand, int cause) {
    TreeState *t = StateOf(h);
    Node *n = t ? t->Find(item) : nullptr;
    if (!n || n->expanded == expand || (expand && !n->first && !n->hasChildren))
        return false;
    // The owner may refuse, and may fill or empty the item's children while it is asked.
    if (Notify(h, kNotifyTreeExpanding, item, expand ? 1 : 0, cause))
        return false;
    t = StateOf(h);
    n = t ? t->Find(item) : nullptr;
    if (!n)
        return false;
    // An item with only the hasChildren claim gets this far so that the owner can insert children
    // while handling kNotifyTreeExpanding. If it inserted none, the item stays collapsed.
    if (expand && !n->first) {
        n->hasChildren = false; // nothing to show: the button goes
        t->dirty = true;
        Invalidate(h);
        return false;
    }
    n->expanded = expand;
    t->dirty = true;
    Invalidate(h);
    if (!expand && t->selection && IsAncestor(*t, item, t->selection)) {
        // The selection was hidden: it moves to the collapsed item.
        if (!Select(h, item, cause))
            return true;
    }
    Notify(h, kNotifyTreeExpanded, item, expand ? 1 : 0, cause);
    return true;
}

// Closes the gap in the sibling list and corrects the ends held by the parent, or by the tree for
// a top-level item. The node and its children stay in the map; Remove erases them.
void Unlink(TreeState &t, TreeItem item) {
    Node &n = t.nodes[item];
    Node *parent = t.Find(n.parent);
    TreeItem &first = parent ? parent->first : t.first;
    TreeItem &last = parent ? parent->last : t.last;
    if (n.previous)
        t.nodes[n.previous].next = n.next;
    else
        first = n.next;
    if (n.next)
        t.nodes[n.next].previous = n.previous;
    else
        last = n.previous;
}

// Removes an item and its subtree; answers whether the selection went with them.
bool Remove(TreeState &t, TreeItem item) {
    bool selection = false;
    Unlink(t, item);
    std::vector<TreeItem> stack{item};
    while (!stack.empty()) {
        TreeItem i = stack.back();
        stack.pop_back();
        // The children are collected before the node is erased, since its links are the way to
        // them. Using a stack instead of recursion keeps deep trees from exhausting the call
        // stack.
        for (TreeItem c = t.nodes[i].first; c; c = t.nodes[c].next)
            stack.push_back(c);
        selection |= i == t.selection;
        if (i == t.tipItem)
            t.tipItem = 0;
        t.nodes.erase(i);
    }
    // Cleared without telling the owner; the caller does that once the whole subtree is gone.
    if (selection)
        t.selection = 0;
    t.dirty = true;
    return selection;
}

TreeHit HitTest(WindowData &w, Point p) {
    TreeState &t = *w.tree;
    Areas a = MakeAreas(w);
    TreeHit hit;
    // Points on the bars or the border hit no item.
    if (!a.text.Contains(p))
        return hit;
    int row = t.top + (p.y - a.text.top) / RowHeight(w);
    if (row < 0 || row >= static_cast<int>(t.rows.size()))
        return hit;
    hit.item = t.rows[row];
    RowGeometry g = Geometry(w, a, row, hit.item);
    // The button takes clicks 2 pixels beyond each side and over the full height of the row: one
    // drawn from 6 to 15 answers from 4 up to, but not including, 17.
    if (!g.button.Empty() && p.x >= g.button.left - 2 && p.x < g.button.right + 2)
        hit.part = TreePart::kButton;
    else if (!g.image.Empty() && p.x >= g.image.left && p.x < g.image.right)
        hit.part = TreePart::kImage;
    else if (p.x >= g.text.left && p.x < g.text.right)
        hit.part = TreePart::kText;
    else if (p.x < g.text.left)
        hit.part = TreePart::kIndent;
    else
        hit.part = TreePart::kNowhere;
    return hit;
}

void DottedLine(Canvas &c, Point a, Point b) {
    c.SetPen(kShadowColour, 1, PenStyle::kDotted);
    c.Line(a, b);
}

// Info tips: the tree's tool is the clipped item under the pointer.
void UpdateInfoTip(WindowData &w, Point p) {
    TreeState &t = *w.tree;
    Handle h = w.handle;
    TreeHit hit = HitTest(w, p);
    TreeItem item = 0;
    Rect textRect;
    if (hit.item && (hit.part == TreePart::kText || hit.part == TreePart::kImage)) {
        Areas a = MakeAreas(w);
        textRect = Geometry(w, a, RowOf(t, hit.item), hit.item).text;
        // Only text that runs past the left or right edge of the text area needs a tip.
        if (textRect.right > a.text.right || textRect.left < a.text.left)
            item = hit.item;
    }
    if (item == t.tipItem)
        return;
    t.tipItem = item;
    if (!t.tip)
        t.tip = ToolTipCreate(h);
    // The tree has one tool, with id 1. Adding it again under that id replaces the previous item's
    // rectangle and text.
    if (!item) {
        ToolTipRemoveTool(t.tip, h, 1);
        return;
    }
    ToolTipAddTool(t.tip, h, textRect, 1, t.nodes[item].text);
}

} // namespace

void PaintTree(WindowData &w, Canvas &canvas) {
    TreeState &t = *w.tree;
    int extentBefore = t.extent;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.FillRect(area, Rgb(255, 255, 255));
    if (w.style & kStyleBorder)
        canvas.DrawEdge(area, Edge::kSunken);
    Areas a = MakeAreas(w);
    PaintScrollBar(canvas, a.vertical);
    PaintScrollBar(canvas, a.horizontal);
    canvas.PushClip(a.text);
    int height = RowHeight(w);
    bool focused = Sys().focus == w.handle;
    int rows = static_cast<int>(t.rows.size());
    for (int row = t.top; row < rows; ++row) {
        TreeItem item = t.rows[row];
        RowGeometry g = Geometry(w, a, row, item);
        // A row partly below the edge is still painted, cut by the clip; the first one wholly
        // below ends the loop.
        if (g.row.top >= a.text.bottom)
            break;
        const Node &n = t.nodes[item];
        // The scroll offset is added back so that the extent does not depend on scrolling: text
        // ending at 150 in a view scrolled by 30 from left edge 0 makes an extent of 180.
        t.extent = std::max(t.extent, g.text.right + t.scrollX - a.text.left);
        int level = Level(w, n);
        int centreY = g.row.top + height / 2;
        if ((w.style & kTreeHasLines) && level > 0) {
            int x = a.text.left - t.scrollX + level * t.indent - t.indent / 2;
            // Down from the row above (its parent or previous sibling), across, and on to a next sibling.
            bool above = n.previous || n.parent;
            // The first top-level item has nothing above it, so its line starts at the row's
            // middle; a last sibling's line ends there.
            DottedLine(canvas, {x, above ? g.row.top : centreY}, {x, n.next ? g.row.bottom : centreY});
            DottedLine(canvas, {x, centreY}, {x + t.indent / 2, centreY});
            // The lines of ancestors that have siblings below.
            int ancestorLevel = level - 1;
            // Each ancestor has its own column one indent to the left. For an item at level 3 with
            // indent 19, its own line is at 48, its parent's at 29 and its grandparent's at 10.
            // Level 0 has no column, so the walk stops before it.
            for (const Node *p = t.Find(n.parent); p && ancestorLevel > 0; p = t.Find(p->parent), --ancestorLevel)
                if (p->next) {
                    int ax = a.text.left - t.scrollX + ancestorLevel * t.indent - t.indent / 2;
                    DottedLine(canvas, {ax, g.row.top}, {ax, g.row.bottom});
                }
            canvas.ResetPen();
        }
        if (!g.button.Empty()) {
            // Drawn after the lines, so that the white fill covers the dots that cross the button.
            canvas.FillRect(g.button, Rgb(255, 255, 255));
            canvas.FrameRect(g.button, kShadowColour);
            int cx = (g.button.left + g.button.right) / 2, cy = (g.button.top + g.button.bottom) / 2;
            // A five pixel minus sign; the upright bar added below makes it a plus for a collapsed
            // item.
            canvas.FillRect({cx - 2, cy, cx + 3, cy + 1}, Rgb(0, 0, 0));
            if (!n.expanded)
                canvas.FillRect({cx, cy - 2, cx + 1, cy + 3}, Rgb(0, 0, 0));
        }
        bool selected = item == t.selection;
        if (!g.image.Empty()) {
            // A selectedImage of -1 falls back to the ordinary image.
            int image = selected && n.selectedImage >= 0 ? n.selectedImage : n.image;
            ImageListDraw(canvas, t.images, image, {g.image.left, g.image.top}, ImageListStyle::kNormal);
        }
        Colour ink = w.enabled ? Rgb(0, 0, 0) : kGreyTextColour;
        if (selected && focused) {
            canvas.FillRect(g.text, kHighlightColour);
            ink = kLightColour;
        } else if (selected && (w.style & kTreeShowSelectionAlways)) {
            canvas.FillRect(g.text, kInactiveHighlightColour);
        }
        canvas.SetTextColour(ink);
        canvas.Text({g.text.left + 2, g.text.top, g.text.right, g.text.bottom}, n.text);
        if (selected && focused) {
            canvas.SetPen(Rgb(0, 0, 0), 1, PenStyle::kDotted);
            canvas.FrameRect(g.text);
            canvas.ResetPen();
        }
    }
    canvas.PopClip();
    // The widest row is learnt while painting: a wider one changes the horizontal bar, which this
    // paint drew before it knew.
    if (t.extent != extentBefore)
        Invalidate(w.handle);
}

Word TreeProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    Handle h = w.handle;
    TreeState &t = *w.tree;
    if (type == kMsgLeftDown || type == kMsgLeftDouble || type == kMsgMouseMove || type == kMsgLeftUp) {
        Areas a = MakeAreas(w);
        // The scroll bars get the mouse messages first; one they take does not reach the rows.
        if (ScrollBarMouse(w, type, lp, a.vertical, a.horizontal))
            return 0;
    }
    Point p{LowHalf(lp), HighHalf(lp)};
    switch (type) {
    case kMsgLeftDown: {
        SetFocus(h);
        // Moving the focus runs other message procedures, which may destroy this window, so it is
        // looked up again before use.
        if (!Sys().Find(h))
            return 0;
        TreeHit hit = HitTest(*Sys().Find(h), p);
        if (hit.part == TreePart::kButton)
            Expand(h, hit.item, !t.nodes[hit.item].expanded, kCauseMouse);
        else if (hit.item)
            Select(h, hit.item, kCauseMouse);
        return 0;
    }
    case kMsgRightDown: {
        // A popup menu acts on the item under the pointer: it becomes the selection first.
        SetFocus(h);
        if (!Sys().Find(h))
            return 0;
        TreeHit hit = HitTest(*Sys().Find(h), p);
        if (hit.item && hit.part != TreePart::kButton)
            Select(h, hit.item, kCauseMouse);
        return 0;
    }
    case kMsgLeftDouble: {
        TreeHit hit = HitTest(w, p);
        if (!hit.item)
            return 0;
        // The second press of a quick pair arrives as a double click, so it toggles the button
        // again just as a separate click would.
        if (hit.part == TreePart::kButton) {
            Expand(h, hit.item, !t.nodes[hit.item].expanded, kCauseMouse);
            return 0;
        }
        TreeItem item = hit.item;
        if (!Select(h, item, kCauseMouse))
            return 0;
        if (Notify(h, kNotifyDoubleClick, item, 0, kCauseMouse))
            return 0; // the owner handled it
        // The owner has just been called, so both the tree and the item are looked up again.
        if (TreeState *s = StateOf(h))
            if (Node *n = s->Find(item))
                Expand(h, item, !n->expanded, kCauseMouse);
        return 0;
    }
    case kMsgMouseMove:
        if (w.style & kTreeInfoTips)
            UpdateInfoTip(w, p);
        return 0;
    case kMsgWheel: {
        int notches = HighHalf(wp) / 120;
        // Three rows per notch of 120: a delta of 240 moves the view up 6 rows. Only the start is
        // checked here; MakeAreas holds the other end when the tree is next laid out.
        t.top = std::max(0, t.top - 3 * notches);
        Invalidate(h);
        return 0;
    }
    case kMsgVScroll: {
        // Called before the row count is read, because it also brings the rows up to date.
        int visible = VisibleRows(w);
        int rows = static_cast<int>(t.rows.size());
        unsigned code = LowUnsigned(wp);
        if (auto to = ScrollStep(code, t.top, 1, visible, static_cast<int>(lp)))
            t.top = static_cast<int>(*to);
        else if (code == kScrollTop)
            t.top = 0;
        else if (code == kScrollBottom)
            t.top = rows;
        t.top = std::clamp(t.top, 0, std::max(0, rows - visible));
        Invalidate(h);
        return 0;
    }
    case kMsgHScroll: {
        if (auto to = ScrollStep(LowUnsigned(wp), t.scrollX, 10, MakeAreas(w).text.Width(), static_cast<int>(lp)))
            t.scrollX = static_cast<int>(*to);
        // The upper limit is applied by MakeAreas, which knows the width left beside the bars.
        t.scrollX = std::max(0, t.scrollX);
        Invalidate(h);
        return 0;
    }
    case kMsgKeyDown: {
        Layout(t);
        int rows = static_cast<int>(t.rows.size());
        if (rows == 0)
            return 0;
        int key = static_cast<int>(wp);
        // -1 when nothing is selected or the selection is hidden. Up and Down then both go to the
        // first row.
        int row = t.selection ? RowOf(t, t.selection) : -1;
        Node *n = t.Find(t.selection);
        // Clamping the target lets the keys below step past either end. It needs at least one row,
        // which the check above ensures.
        auto go = [&](int to) { Select(h, t.rows[std::clamp(to, 0, rows - 1)], kCauseKeyboard); };
        switch (key) {
        case kKeyUp:
            go(row < 0 ? 0 : row - 1);
            break;
        case kKeyDown:
            go(row + 1);
            break;
        case kKeyHome:
            go(0);
            break;
        case kKeyEnd:
            go(rows - 1);
            break;
        case kKeyPageUp:
            // A page moves by one row less than fits, keeping one row in common: with 10 visible
            // rows, Page Down from row 4 goes to row 13.
            go(row - VisibleRows(w) + 1);
            break;
        case kKeyPageDown:
            go(row + VisibleRows(w) - 1);
            break;
        case kKeyRight:
            // Right first expands a collapsed item, then on a further press goes to its first
            // child. Left mirrors this: it collapses first, then goes to the parent.
            if (n && !n->expanded && (n->first || n->hasChildren))
                Expand(h, t.selection, true, kCauseKeyboard);
            else if (n && n->expanded && n->first)
                Select(h, n->first, kCauseKeyboard);
            break;
        case kKeyLeft:
            if (n && n->expanded)
                Expand(h, t.selection, false, kCauseKeyboard);
            else if (n && n->parent)
                Select(h, n->parent, kCauseKeyboard);
            break;
        case '+':
        case '=': // the '+' key without Shift
            if (n && (key == '+' || (lp & kModShift)))
                Expand(h, t.selection, true, kCauseKeyboard);
            break;
        case '-':
            if (n)
                Expand(h, t.selection, false, kCauseKeyboard);
            break;
        default:
            break;
        }
        return 0;
    }
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    default:
        return 0;
    }
}

// ---- Operations

TreeItem TreeInsertItem(Handle tree, TreeItem parent, TreeItem after, const TreeItemSpec &spec) {
    TreeState *t = StateOf(tree);
    if (!t)
        return 0;
    Node *p = parent ? t->Find(parent) : nullptr;
    if (parent && !p)
        return 0;
    TreeItem &first = p ? p->first : t->first;
    TreeItem &last = p ? p->last : t->last;
    // Real handles are positive, while kTreeFirst and kTreeLast are negative. A handle must name a
    // child of the given parent, or nothing is inserted.
    Node *a = after > 0 ? t->Find(after) : nullptr;
    if (after > 0 && (!a || a->parent != parent))
        return 0;
    TreeItem item = t->nextItem++;
    Node n;
    n.parent = parent;
    n.text = spec.text;
    n.image = spec.image;
    n.selectedImage = spec.selectedImage;
    n.data = spec.data;
    n.hasChildren = spec.hasChildren;
    n.depth = p ? p->depth + 1 : 0;
    if (after == kTreeFirst) {
        n.next = first;
    } else if (after == kTreeLast || !a) {
        n.previous = last;
    } else {
        n.previous = after;
        n.next = a->next;
    }
    t->nodes.emplace(item, std::move(n));
    Node &inserted = t->nodes[item];
    // The new node already points at its neighbours; now they, or the ends of the list, are made
    // to point back at it.
    if (inserted.previous)
        t->nodes[inserted.previous].next = item;
    else
        (parent ? t->nodes[parent].first : t->first) = item;
    if (inserted.next)
        t->nodes[inserted.next].previous = item;
    else
        (parent ? t->nodes[parent].last : t->last) = item;
    // Only a change among the rows that show needs a new layout.
    if (!parent || (t->nodes[parent].expanded && RowOf(*t, parent) >= 0) || t->dirty)
        t->dirty = true;
    Invalidate(tree);
    return item;
}

bool TreeDeleteItem(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    if (!t || !t->Find(item))
        return false;
    TreeItem old = t->selection;
    // The old handle is sent for comparison only: its node is gone, so its text and data can no
    // longer be asked for.
    if (Remove(*t, item))
        Notify(tree, kNotifyTreeSelChanged, 0, old, kCauseProgram);
    Invalidate(tree);
    return true;
}

void TreeDeleteChildren(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    if (!n)
        return;
    // Each deletion may notify the owner, who may change or destroy the tree, so the tree, the
    // item and its first child are looked up afresh every round.
    while (TreeState *s = StateOf(tree)) {
        Node *m = s->Find(item);
        if (!m || !m->first)
            break;
        TreeDeleteItem(tree, m->first);
    }
}

void TreeDeleteAll(Handle tree) {
    TreeState *t = StateOf(tree);
    if (!t)
        return;
    TreeItem old = t->selection;
    t->nodes.clear();
    t->first = t->last = 0;
    t->selection = t->tipItem = 0;
    t->dirty = true;
    t->top = t->scrollX = t->extent = 0;
    Invalidate(tree);
    // The owner is told after everything is reset, so it finds an empty, consistent tree and may
    // fill it again at once.
    if (old)
        Notify(tree, kNotifyTreeSelChanged, 0, old, kCauseProgram);
}

bool TreeExpand(Handle tree, TreeItem item, bool expand) { return Expand(tree, item, expand, kCauseProgram); }

bool TreeIsExpanded(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    return n && n->expanded;
}

bool TreeSelectItem(Handle tree, TreeItem item) { return Select(tree, item, kCauseProgram); }

TreeItem TreeSelection(Handle tree) {
    TreeState *t = StateOf(tree);
    return t ? t->selection : 0;
}

TreeItem TreeParent(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    return n ? n->parent : 0;
}

TreeItem TreeChild(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    if (!t)
        return 0;
    // Item 0 stands for the invisible root, which is how TreeRoot gets the first top-level item.
    if (!item)
        return t->first;
    Node *n = t->Find(item);
    return n ? n->first : 0;
}

TreeItem TreeNextSibling(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    return n ? n->next : 0;
}

TreeItem TreeRoot(Handle tree) { return TreeChild(tree, 0); }

Word TreeItemData(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    return n ? n->data : 0;
}

bool TreeSetItemData(Handle tree, TreeItem item, Word data) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    if (n)
        n->data = data;
    return n;
}

std::string TreeItemText(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    return n ? n->text : std::string();
}

// The rows and their order stay as they are, so no new layout is needed. A wider text reaches the
// horizontal bar when it is painted.
bool TreeSetItemText(Handle tree, TreeItem item, std::string_view text) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    if (!n)
        return false;
    n->text = text;
    Invalidate(tree);
    return true;
}

bool TreeSetItemImages(Handle tree, TreeItem item, int image, int selectedImage) {
    TreeState *t = StateOf(tree);
    Node *n = t ? t->Find(item) : nullptr;
    if (!n)
        return false;
    n->image = image;
    n->selectedImage = selectedImage;
    Invalidate(tree);
    return true;
}

bool TreeEnsureVisible(Handle tree, TreeItem item) {
    TreeState *t = StateOf(tree);
    if (!t || !t->Find(item))
        return false;
    // Handles are collected rather than node pointers, since expanding asks the owner, who may
    // delete items meanwhile.
    std::vector<TreeItem> ancestors;
    for (TreeItem p = t->nodes[item].parent; p; p = t->nodes[p].parent)
        ancestors.push_back(p);
    // From the outermost ancestor inwards, so that each one is already showing when it is
    // expanded.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (!TreeIsExpanded(tree, *it))
            Expand(tree, *it, true, kCauseProgram);
        t = StateOf(tree);
        if (!t || !t->Find(item))
            return false;
    }
    ScrollIntoView(*Sys().Find(tree), item);
    // False when the owner refused to expand an ancestor and the item therefore still has no row.
    return RowOf(*t, item) >= 0;
}

Rect TreeItemRect(Handle tree, TreeItem item, bool textOnly) {
    WindowData *w = Sys().Find(tree);
    if (!w || !w->tree || !w->tree->Find(item))
        return {};
    // Comes first, because it clamps top, against which the row is compared.
    Areas a = MakeAreas(*w);
    int row = RowOf(*w->tree, item);
    if (row < w->tree->top || row < 0)
        return {};
    RowGeometry g = Geometry(*w, a, row, item);
    if (g.row.top >= a.text.bottom)
        return {};
    return textOnly ? g.text : g.row;
}

TreeHit TreeHitTest(Handle tree, Point client) {
    WindowData *w = Sys().Find(tree);
    return w && w->tree ? HitTest(*w, client) : TreeHit{};
}

void TreeSetImageList(Handle tree, ImageList list) {
    if (TreeState *t = StateOf(tree)) {
        t->images = list;
        Invalidate(tree);
    }
}

void TreeSetIndent(Handle tree, int pixels) {
    if (TreeState *t = StateOf(tree)) {
        // Held between 4 and 200 pixels, whatever the caller asks for.
        t->indent = std::clamp(pixels, 4, 200);
        Invalidate(tree);
    }
}

int TreeVisibleCount(Handle tree) {
    WindowData *w = Sys().Find(tree);
    return w && w->tree ? VisibleRows(*w) : 0;
}

TreeItem TreeFirstVisible(Handle tree) {
    WindowData *w = Sys().Find(tree);
    if (!w || !w->tree)
        return 0;
    MakeAreas(*w);
    TreeState &t = *w->tree;
    return t.top < static_cast<int>(t.rows.size()) ? t.rows[t.top] : 0;
}

void TreeSetFirstVisible(Handle tree, TreeItem item) {
    WindowData *w = Sys().Find(tree);
    if (!w || !w->tree)
        return;
    int row = RowOf(*w->tree, item);
    if (row >= 0) {
        w->tree->top = row;
        // Near the end the item cannot become the first row: with 20 rows and 8 visible, asking
        // for row 18 leaves top at 12.
        MakeAreas(*w); // clamps
        Invalidate(tree);
    }
}

// The dump's lines: the rows in view with their depth, button, text and selection.
std::string DumpTree(Handle tree) {
    WindowData *w = Sys().Find(tree);
    if (!w || !w->tree)
        return {};
    TreeState &t = *w->tree;
    Areas a = MakeAreas(*w);
    // Counts whole rows, so a partly visible last row is painted but not dumped.
    int visible = std::max(1, a.text.Height() / RowHeight(*w));
    std::string out = " rows " + std::to_string(t.rows.size()) + " top " + std::to_string(t.top);
    for (int row = t.top; row < static_cast<int>(t.rows.size()) && row < t.top + visible; ++row) {
        const Node &n = t.nodes[t.rows[row]];
        out += "\n    " + std::to_string(n.depth) + " " +
               (ShowsButton(*w, n) ? (n.expanded ? "-" : "+") : ".") + " '" + n.text + "'" +
               (t.rows[row] == t.selection ? " selected" : "");
    }
    return out;
}

} // namespace wsys
