// The layout check: a canvas that draws nothing and hears every text Canvas::Text measures.
#include "platform/window/layoutcheck.h"

#include "platform/window/layer.h"

#include <algorithm>
#include <tuple>

namespace wsys {

namespace {

// Turns a window's class into the words a fault line shows. The label flag only changes the answer
// for a tab control, a report list and the classes under default; the others give one name
// whatever is drawn. None of these names is "menu letter", the kind CheckMenuLetters writes
// itself.
std::string KindOf(Handle window, int align) {
    const bool label = (align & kTextLabel) != 0;
    switch (GetClass(window)) {
    case WindowClass::kStatic:
        return "static text";
    case WindowClass::kPushButton:
        return "button";
    case WindowClass::kCheckBox:
        return "check box";
    case WindowClass::kRadioButton:
        return "radio button";
    case WindowClass::kGroupBox:
        return "group box";
    case WindowClass::kTabControl:
        return label ? "tab" : "tab text";
    case WindowClass::kReportList:
        return label ? "column heading" : "list cell";
    case WindowClass::kListBox:
        return "list row";
    case WindowClass::kComboBox:
        return "drop-down";
    case WindowClass::kStatusBar:
        return "status text";
    case WindowClass::kMenuPopup:
        return "menu entry";
    case WindowClass::kTreeView:
        return "tree item";
    case WindowClass::kToolTip:
        return "tool tip";
    default:
        return label ? "label" : "text";
    }
}

// Climbs to the window without a parent and names it by its text, or by its number when the text
// is empty. A control adds its own part: "Properties: control 7", or "Properties: window 31" when
// its id is 0. A top-level window gives its title alone.
std::string WhereOf(Handle window) {
    Handle top = window;
    while (GetParent(top))
        top = GetParent(top);
    std::string where = GetText(top);
    if (where.empty())
        where = "window " + std::to_string(top);
    if (window != top) {
        where += ": ";
        const int id = GetId(window);
        where += id ? "control " + std::to_string(id) : "window " + std::to_string(window);
    }
    return where;
}

// Painting a window tree into this canvas runs the ordinary paint code, but the drawing hooks do
// nothing. Two hooks matter: DoBeginWindow notes whose paint follows, and DoMeasuredText tests
// each text for that window. The fault vector is held by reference, so it must outlive the canvas.
class MeasuringCanvas : public Canvas {
  public:
    MeasuringCanvas(std::vector<Handle> skip, std::vector<LayoutFault> &faults)
        : skip_(std::move(skip)), faults_(faults) {
        fresh_ = true;
    }

  protected:
    void DoFill(const Rect &, Colour) override {}
    void DoLine(Point, Point, Colour) override {}
    void DoText(const Rect &, Point, std::string_view, Font, Colour) override {}
    void DoImage(Point, const Image &, RasterOp) override {}
    void DoPenLine(Point, Point, Colour, int, PenStyle) override {}
    void DoPolyline(const std::vector<Point> &, Colour, int, PenStyle) override {}
    void DoStyledImage(const Rect &, const Image &, ImageStyle, Colour, Colour) override {}
    // A text is charged to the window begun last, so this must come before that window's texts.
    void DoBeginWindow(Handle window, bool) override { window_ = window; }
    void DoMeasuredText(const Rect &r, std::string_view text, int width, int align) override {
        LayoutFault fault;
        if (TextLayoutFault(window_, r, text, width, align, skip_, fault))
            faults_.push_back(std::move(fault));
    }

  private:
    std::vector<Handle> skip_;
    std::vector<LayoutFault> &faults_;
    Handle window_ = 0;
};

} // namespace

// Tells whether a text is too wide and fills the fault only when it answers true. A width equal to
// the room fits. With 80 pixels of text in 72 of room, a list cell cut with an ellipsis is no
// fault, while a column heading with the label flag is one.
bool TextLayoutFault(Handle window, const Rect &rect, std::string_view text, int width, int align,
                     const std::vector<Handle> &skip, LayoutFault &fault) {
    // Text cut with an ellipsis is shown as meant, except a control's label, which must fit.
    if (width <= rect.Width() || ((align & kTextEllipsis) && !(align & kTextLabel)))
        return false;
    // The climb through the parents makes one skipped dialog cover every control inside it.
    for (Handle h = window; h; h = GetParent(h))
        if (std::find(skip.begin(), skip.end(), h) != skip.end())
            return false;
    fault.window = window;
    fault.where = WhereOf(window);
    fault.kind = KindOf(window, align);
    fault.text = std::string(text);
    fault.width = width;
    // A rectangle whose right edge lies left of its left edge has a negative width; the report
    // shows that as no room.
    fault.room = std::max(0, rect.Width());
    return true;
}

std::string DescribeLayoutFault(const LayoutFault &fault) {
    // This text must stay the same as the kind CheckMenuLetters sets. Such a fault leaves width
    // and room at 0, so the pixel sentence below would say nothing about it.
    if (fault.kind == "menu letter")
        return fault.where + ": menu entry '" + fault.text + "' marks a letter another entry of its menu marks";
    return fault.where + ": " + fault.kind + " '" + fault.text + "' needs " + std::to_string(fault.width) +
           " pixels, has " + std::to_string(fault.room);
}

std::string LayoutReport(const std::vector<LayoutFault> &faults) {
    std::string report;
    for (const LayoutFault &f : faults)
        report += DescribeLayoutFault(f) + "\n";
    return report;
}

namespace {

// The entries of a menu (and of its cascades) that mark a letter an entry before them in the same
// menu marks: the letter chooses the first one only, so the user never reaches the others by keys.
void CheckMenuLetters(Handle top, Handle menu, const std::string &path, std::vector<LayoutFault> &faults) {
    // Each call has its own list, so a cascade may use a letter its parent menu uses without a
    // fault.
    std::vector<int> taken;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        const MenuEntryInfo e = GetMenuEntry(menu, i);
        if (e.separator)
            continue;
        // A label that marks no letter gives 0 and takes no part in the comparison.
        if (int letter = MnemonicOf(e.label)) {
            if (std::find(taken.begin(), taken.end(), letter) != taken.end()) {
                LayoutFault f;
                f.window = top;
                f.where = WhereOf(top) + path;
                f.kind = "menu letter";
                f.text = e.label;
                faults.push_back(f);
            }
            taken.push_back(letter);
        }
        // The path grows by one label for each level, as in ": menu > File > Recent", so a fault
        // deep in a cascade can be found.
        if (e.submenu)
            CheckMenuLetters(top, e.submenu, path + " > " + e.label, faults);
    }
}

} // namespace

std::vector<LayoutFault> CheckLayout(Handle window, const std::vector<Handle> &skip) {
    std::vector<LayoutFault> faults;
    if (!IsVisible(window))
        return faults;
    // The canvas writes into faults while PaintTree runs, so the vector is made first and read
    // only afterwards.
    MeasuringCanvas canvas(skip, faults);
    Sys().PaintTree(window, canvas, nullptr, Rect{-100000, -100000, 100000, 100000});
    if (Handle bar = GetWindowMenu(window))
        CheckMenuLetters(window, bar, ": menu", faults);
    return faults;
}

namespace {

std::string Describe(Handle control, const Rect &r) {
    return WhereOf(control) + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

// Shared edges count as inside: a control that fills its parent's client area exactly is held by
// it.
bool Holds(const Rect &outer, const Rect &inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Where a group box's controls have their room: inside its etched frame lines (2 pixels) and below
// its caption's line, in the box's own coordinates as its parent places it.
Rect FramedRoom(Handle box, const Rect &r) {
    const FontMetrics m = GetFontMetrics(GetFont(box));
    // Without a caption the room starts just under a frame line at half the text height. For a
    // height of 16 that is 16 / 2 + 2 = 10 pixels down; with a caption it is the full 16.
    const int top = GetText(box).empty() ? m.height / 2 + 2 : m.height;
    return {r.left + 2, r.top + top, r.right - 2, r.bottom - 2};
}

// Walks the tree from the parent down and appends a line for each fault. A child's rectangle is
// compared directly with the client area and with its siblings, so both must be in the parent's
// client coordinates.
void CheckChildren(Handle parent, const std::vector<Handle> &skip, std::string &report) {
    const Rect client = GetClientRect(parent);
    std::vector<std::pair<Handle, Rect>> shown;
    for (Handle child : GetChildren(parent)) {
        // Leaving here also passes over the recursion at the end, so nothing inside a hidden or
        // skipped child is checked.
        if (!IsVisible(child) || std::find(skip.begin(), skip.end(), child) != skip.end())
            continue;
        const Rect r = GetWindowRect(child);
        if (r.Empty())
            report += Describe(child, r) + ": has no room\n";
        else if (!Holds(client, r))
            report += Describe(child, r) + ": reaches past its window's " + std::to_string(client.Width()) + "x" +
                      std::to_string(client.Height()) + "\n";
        // Only the siblings already seen are compared, so each pair is tested once and gives at
        // most one line.
        for (const auto &[other, o] : shown) {
            if (r.Intersect(o).Empty())
                continue;
            // A group box frames the controls that lie inside it, clear of its frame lines and caption.
            const bool otherFrames = GetClass(other) == WindowClass::kGroupBox && Holds(o, r);
            // Either of the two may be the box, since the children can come in any order.
            const bool childFrames = GetClass(child) == WindowClass::kGroupBox && Holds(r, o);
            if (otherFrames || childFrames) {
                const auto [box, boxRect, inner, innerRect] =
                    otherFrames ? std::tuple{other, o, child, r} : std::tuple{child, r, other, o};
                // Take a captioned box from 0,0 to 200,100 with text 16 high: its room is 2,16 to
                // 198,98. A control whose top is 12 lies inside the box but over its caption, and
                // is reported.
                if (!Holds(FramedRoom(box, boxRect), innerRect))
                    report += Describe(inner, innerRect) + ": reaches over the frame of " + Describe(box, boxRect) +
                              "\n";
                continue;
            }
            report += Describe(child, r) + ": overlaps " + Describe(other, o) + "\n";
        }
        shown.emplace_back(child, r);
        CheckChildren(child, skip, report);
    }
}

} // namespace

// The window's own place is not judged, only that of its descendants.
std::string CheckPlacement(Handle window, const std::vector<Handle> &skip) {
    std::string report;
    if (IsVisible(window))
        CheckChildren(window, skip, report);
    return report;
}

std::vector<LayoutFault> CheckAllLayouts(const std::vector<Handle> &skip) {
    std::vector<LayoutFault> faults;
    for (Handle top : GetTopLevelWindows()) {
        // A hidden window comes back with no faults, so no test for visibility is needed here.
        std::vector<LayoutFault> some = CheckLayout(top, skip);
        faults.insert(faults.end(), some.begin(), some.end());
    }
    return faults;
}

} // namespace wsys
