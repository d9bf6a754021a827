// Gw subwindows and their layout.
#include "debugger/gui/gw/gw.h"

#include "support/base/trace.h"

using namespace wsys;

namespace {

// a ÷ b truncated toward zero, then a half added and truncated toward zero again.
int RoundedQuotient(int a, int b) {
    // b must not be 0; Compute makes sure of that by returning early for an empty area.
    int q = a / b;
    // Results from 0 up are simply cut, 999 / 100 giving 9, while negative ones move one up: -350
    // / 100 is cut to -3 and gives -2.
    return q >= 0 ? q : q + 1;
}

} // namespace

// ---- GwLayout

void GwLayout::Reset() { *this = GwLayout{}; }

// Finds the four edges as percentages of the area, then turns them into pixels. A neighbour's
// percentages are read as they stand, so a neighbour must be computed first for its new place to
// count.
void GwLayout::Compute(int W, int H) {
    areaWidth = W;
    areaHeight = H;
    // An empty area, such as that of a minimised window, would be a divisor below; the last
    // position is kept.
    if (W == 0 || H == 0)
        return;
    // Local copies, because an attachment may set the fixed size aside for this calculation while
    // the fields stay for the next one.
    bool fixedW = fixedWidth != 0, fixedH = fixedHeight != 0, bottomAligned = false;
    // A kind without a case keeps the percentage it has, for example one given through
    // SetPosition.
    switch (topKind) {
    case kGwAttachForm:
        topPercent = 0;
        break;
    case kGwAttachWidget:
        if (topWidget)
            topPercent = topWidget->layout.bottomPercent;
        break;
    case kGwAttachBottomAligned:
        bottomAligned = true;
        break;
    case kGwAttachPosition:
        topPercent = RoundedQuotient(topPosition * 100, H);
        break;
    }
    switch (bottomKind) {
    case kGwAttachForm:
        bottomPercent = 100;
        // With H 500 and a fixed height of 80, the top is (500 - 80 - 20) * 100 / 500 = 80
        // percent. The height below then comes out as 100 - 20 = 80 again, above the status bar.
        if (bottomAligned && fixedH)
            topPercent = RoundedQuotient((H - fixedHeight - 20) * 100, H);
        fixedH = false;
        break;
    case kGwAttachNone:
        fixedH = false;
        break;
    case kGwAttachWidget:
        if (bottomWidget)
            bottomPercent = bottomWidget->layout.topPercent;
        fixedH = false;
        break;
    // Unlike the other kinds this leaves fixedH alone, so a fixed height still wins and
    // bottomPercent is worked out again below. The right side does the same with the width.
    case kGwAttachPosition:
        bottomPercent = RoundedQuotient(bottomPosition * 100, H);
        break;
    }
    switch (rightKind) {
    case kGwAttachForm:
        rightPercent = 100;
        fixedW = false;
        break;
    case kGwAttachNone:
        fixedW = false;
        break;
    case kGwAttachWidget:
        if (rightWidget)
            rightPercent = rightWidget->layout.leftPercent;
        fixedW = false;
        break;
    case kGwAttachPosition:
        rightPercent = RoundedQuotient(rightPosition * 100, W);
        break;
    }
    switch (leftKind) {
    case kGwAttachForm:
        leftPercent = 0;
        break;
    case kGwAttachWidget:
        if (leftWidget)
            leftPercent = leftWidget->layout.rightPercent;
        break;
    case kGwAttachPosition:
        // Positions are pixels but are kept as whole percentages, so they can shift a little: 50
        // in a width of 400 becomes 12 percent, and x is 48.
        leftPercent = RoundedQuotient(leftPosition * 100, W);
        break;
    }
    x = RoundedQuotient(W * leftPercent, 100);
    y = RoundedQuotient(H * topPercent, 100);
    if (fixedW) {
        width = fixedWidth;
        // The extra 300 is 3 pixels that make up for the cut percentage. With x 40, width 110 and
        // W 400 the edge is 38 percent, so a neighbour starts at 152; without them it would be 37
        // percent and 148, inside this subwindow.
        rightPercent = RoundedQuotient(100 * (x + fixedWidth) + 300, W);
    } else {
        width = RoundedQuotient((rightPercent - leftPercent) * W, 100);
    }
    if (fixedH) {
        height = fixedHeight;
        // The same allowance as for the width, here 4 pixels.
        bottomPercent = RoundedQuotient(100 * (y + fixedHeight) + 400, H);
    } else {
        height = RoundedQuotient((bottomPercent - topPercent) * H, 100);
        if (bottomKind == kGwAttachForm)
            height -= 20; // the status bar
    }
}

// ---- GwSubwindow

GwSubwindow::GwSubwindow(int subwindowId) { id = subwindowId; }

GwSubwindow::~GwSubwindow() = default;

void GwSubwindow::Dump() { GwObject::Dump(); }

void GwSubwindow::ContextClick(std::uint32_t, int x, int y) {
    if (contextCallback)
        contextCallback(ownerWindow ? ownerWindow->id : 0, id, x, y, 1);
}

// This changes the frame's text but not the caption field. CaptionNeed measures the frame's text,
// while CaptionDrop goes by the field.
void GwSubwindow::SetText(const char *text) { wsys::SetText(frame, text ? text : ""); }

Word GwSubwindow::HandleMessage(MessageType message, Word wParam, Word lParam) {
    // A context request is this subwindow's only when it came from its frame or its controls.
    if (message == kMsgContextMenu) {
        auto source = static_cast<std::uint32_t>(wParam);
        // A derived class with several controls is covered through its own ContainsControl.
        if (source != frame && !ContainsControl(source))
            return -1;
        ContextClick(source, LowHalf(lParam), HighHalf(lParam));
        return 0;
    }
    return -1;
}

void GwSubwindow::LabelFontChanged() { SetFont(frame, gwApplication.labelFont); }

Brush GwSubwindow::ContainedColour(Canvas *dc, std::uint32_t) {
    const int *t = gwApplication.textColour, *b = gwApplication.backgroundColour;
    Colour text = Rgb(t[0], t[1], t[2]), back = Rgb(b[0], b[1], b[2]);
    // The canvas is changed only where its colours differ from the application's.
    if (dc->TextColour() != text)
        dc->SetTextColour(text);
    if (dc->BackColour() != back)
        dc->SetBackColour(back);
    return gwApplication.backgroundBrush;
}

Brush GwSubwindow::OwnColour(Canvas *dc) {
    dc->SetBackColour(GetSystemColour(SystemColour::kButtonFace));
    dc->SetTextColour(GetSystemColour(SystemColour::kButtonText));
    return GetSystemBrush(SystemColour::kButtonFace);
}

void GwSubwindow::Resize(int areaWidth, int areaHeight) {
    // While Create is making the frame there is nothing to move yet, and Create computes the
    // layout itself.
    if (creating)
        return;
    // Must come before Compute, which reads the fixed height that this sets.
    HoldCaption();
    layout.Compute(areaWidth, areaHeight);
    // The frame stands 2 pixels inside the layout on each side, hence 4 off both sizes.
    MoveWindow(frame, layout.x + 2, layout.y + 2, layout.width - 4, layout.height - 4);
    clientArea = GetClientRect(frame);
}

int GwSubwindow::CaptionNeed() const {
    // A frame draws its caption from 10 pixels in to 8 before its right edge; it stands 2 pixels
    // inside the layout.
    const std::string text = frame ? GetText(frame) : std::string();
    // The 22 is 10 before the text, 8 after it and 2 for the inset on either side.
    return text.empty() ? 0 : TextWidth(GetFont(frame), text) + 22;
}

void GwSubwindow::HoldCaption() {
    // The height is built from madeHeight_ each time, not from the current height, so repeated
    // calls and font changes do not add up.
    if (madeHeight_ > 0 && !placesOwnContent_)
        layout.fixedHeight = height = madeHeight_ + CaptionDrop();
}

Point GwSubwindow::Need() {
    constexpr int kMargin = 2; // the frame's inset
    // The least size is the caption's width and the two insets; the controls below can only raise
    // it.
    Point need{std::max(2 * kMargin, CaptionNeed()), 2 * kMargin};
    // Takes a rectangle measured from the layout's corner. A control ending at 100 inside the
    // frame is passed as 102 and asks for a width of 104.
    auto take = [&](const Rect &r) {
        need.x = std::max(need.x, r.right + kMargin);
        need.y = std::max(need.y, r.bottom + kMargin);
    };
    if (!frame)
        return need;
    // The frame stands 2 pixels inside the layout; its controls are placed in it.
    for (Handle control : GetChildren(frame))
        take(GetWindowRect(control).Offset(2, 2));
    // Controls placed beside the frame, in the window, lie inside its etched lines (2 pixels).
    if (ownerWindow)
        for (Handle control : GetChildren(ownerWindow->handle))
            if (control != frame && ContainsControl(control))
                take(GetWindowRect(control).Offset(-layout.x + 2, -layout.y + 2));
    return need;
}

Point GwSubwindow::FillNeed(Point inner) const {
    // The inner control lies 5 pixels in from the sides, below the caption (InnerRect); no more
    // than a size the subwindow was made with, where the caption's font lets.
    Point need{inner.x + 10, inner.y + InnerTop() + 5};
    // A size of 0 means none was given, and then nothing is capped. An inner width of 147 asks for
    // 157; made 120 wide it is held to 120, and a caption that needs 140 raises it to 140 again,
    // which is why the caption comes last.
    if (width > 0)
        need.x = std::min(need.x, width);
    if (height > 0)
        need.y = std::min(need.y, height);
    need.x = std::max(need.x, CaptionNeed());
    return need;
}

std::optional<std::string> GwSubwindow::QueryText() { return std::nullopt; }
Procedure GwSubwindow::GetOldProcedure() { return nullptr; }
// handle is 0 until a control is made, so 0 must not count as a match.
int GwSubwindow::ContainsControl(std::uint32_t control) { return control != 0 && control == handle; }
void GwSubwindow::FixedFontChanged() {}
void GwSubwindow::ColoursChanged() {}

// Derived classes call this before making their controls. It stores the size asked for, settles
// the layout and then makes the frame from it.
void GwSubwindow::Create(GwWindow *window, int w, int h, int visible, int) {
    ownerWindow = window;
    width = w;
    height = h;
    layout.fixedWidth = w;
    layout.fixedHeight = h;
    creating = 1;
    // The caption has to be cleared before HoldCaption, as the height it allows depends on whether
    // there is one.
    if (!visible)
        caption.clear();
    madeHeight_ = h;
    HoldCaption();
    layout.Compute(window->width, window->height);
    WindowSpec spec;
    spec.windowClass = WindowClass::kGroupBox;
    spec.parent = window->handle;
    spec.text = caption;
    spec.id = id;
    spec.style = kStyleClipChildren | (visible ? kStyleVisible : 0);
    spec.rect = RectXYWH(layout.x + 2, layout.y + 2, layout.width - 4, layout.height - 4);
    frame = CreateWindow(spec);
    SetFont(frame, gwApplication.labelFont);
    clientArea = GetClientRect(frame);
    creating = 0;
}

// The group tells TakeBaseArgType how to read the value: 1 a number for SetPosition, 2 any value
// for SetGeneral, 3 a number for SetAttachment. A new type needs an entry here as well as in its
// setter; 0 is reported as unrecognised.
int GwSubwindow::ArgTypeGroup(int argType) {
    switch (argType) {
    case 1:
    case 2:
    case 3:
    case 18:
    case 19:
    case 20:
    case 21:
    case 26:
        return 2;
    case 10:
    case 11:
    case 12:
    case 13:
        return 3;
    case 14:
    case 15:
    case 16:
    case 17:
    case 27:
    case 51:
    case 52:
    case 54:
        return 1;
    default:
        return 0;
    }
}

void GwSubwindow::SetAttachment(int argType, int kind) {
    // kGwAttachPosition is not among these: it is set through SetPosition together with its pixel
    // value. Other kinds leave the left or right side as it was.
    bool sideKind = kind == kGwAttachForm || kind == kGwAttachNone || kind == kGwAttachWidget ||
                    kind == kGwAttachBottomAligned;
    switch (argType) {
    case 10:
        if (sideKind)
            layout.leftKind = kind;
        break;
    case 11:
        if (sideKind)
            layout.rightKind = kind;
        break;
    case 12:
        // kGwAttachForm is not taken for the top, so topKind then keeps its value.
        if (kind == kGwAttachNone || kind == kGwAttachWidget || kind == kGwAttachBottomAligned)
            layout.topKind = kind;
        break;
    case 13:
        // The bottom differs from the other sides: any kind not listed attaches it to the form.
        layout.bottomKind = kind == kGwAttachNone || kind == kGwAttachWidget || kind == kGwAttachBottomAligned
                                ? kind
                                : kGwAttachForm;
        break;
    }
}

void GwSubwindow::SetPosition(int argType, int value) {
    switch (argType) {
    // Types 14 to 17 set a percentage directly, which lasts until an attachment kind overrides it
    // in Compute. Types 51 and 52 give pixels and switch the kind as well.
    case 14:
        layout.leftPercent = value;
        break;
    case 15:
        layout.rightPercent = value;
        break;
    case 16:
        layout.topPercent = value;
        break;
    case 17:
        layout.bottomPercent = value;
        break;
    case 51:
        layout.leftKind = kGwAttachPosition;
        layout.leftPosition = value;
        break;
    case 52:
        layout.topKind = kGwAttachPosition;
        layout.topPosition = value;
        break;
    // Types 27 and 54 end here: ArgTypeGroup accepts them, so their number is read, but it sets
    // nothing.
    default:
        break;
    }
}

void GwSubwindow::SetGeneral(int argType, const GwArg &value) {
    // The pointer is taken for a GwSubwindow without a check, and Compute follows it at every
    // resize, so the neighbour must live as long as this layout is in use.
    auto neighbour = [&] { return static_cast<GwSubwindow *>(const_cast<void *>(value.Pointer())); };
    switch (argType) {
    case 1:
        callback = value.Function<GwCallback>();
        break;
    case 2:
        clientData = value.Word();
        break;
    case 3:
        helpText = value.Text();
        break;
    case 18:
        layout.leftWidget = neighbour();
        break;
    case 19:
        layout.rightWidget = neighbour();
        break;
    case 20:
        layout.topWidget = neighbour();
        break;
    case 21:
        layout.bottomWidget = neighbour();
        break;
    case 26:
        // A null text becomes an empty caption, since a string cannot be assigned from null.
        caption = value.Text() ? value.Text() : "";
        break;
    default:
        break;
    }
}

// Derived classes pick out their own types first and pass the rest here.
void GwSubwindow::TakeBaseArgType(int argType, GwArgReader &reader) {
    switch (ArgTypeGroup(argType)) {
    case 1:
        SetPosition(argType, reader.Number());
        break;
    case 2:
        SetGeneral(argType, reader.Value());
        break;
    case 3:
        SetAttachment(argType, reader.Number());
        break;
    default:
        reader.Unrecognised(argType);
        break;
    }
}

void GwSubwindow::Activate() {
    if (callback)
        callback(ownerWindow ? ownerWindow->id : 0, id, clientData);
}

void GwSubwindow::Notify(int itemId, std::intptr_t data) {
    // The data is kept, so a later Activate passes on what the last Notify brought.
    clientData = data;
    if (callback)
        callback(ownerWindow ? ownerWindow->id : 0, itemId, data);
}

void GwSubwindow::ShowHelp() {
    if (ownerWindow)
        ownerWindow->SetStatusText(helpText, static_cast<int>(frame), 0);
}

void GwSubwindow::SetSensitive(int flag) {
    // The control is switched separately because it may stand beside the frame, as a child of the
    // window, and not inside it.
    EnableWindow(frame, flag != 0);
    if (handle)
        EnableWindow(handle, flag != 0);
}

int GwSubwindow::CaptionDrop() const {
    // The frame's room starts below its caption's line, or without a caption below its top line,
    // which is drawn through the middle of a line of its font.
    auto roomTop = [&](int line) { return caption.empty() ? line / 2 + 2 : line; };
    // Create asks before the frame exists; the label font is the one the frame is about to get, so
    // the answer is the same.
    const FontMetrics m = GetFontMetrics(frame ? GetFont(frame) : gwApplication.labelFont);
    return std::max(0, roomTop(m.height) - roomTop(kGwMadeLineHeight));
}

// The content starts 20 pixels down at the made font size. FillNeed, InnerRect and the source
// view's Resize share this value, so that the size asked for and the placing agree.
int GwSubwindow::InnerTop() const { return 20 + CaptionDrop(); }

// The result is in the window's coordinates. A layout of 200 by 100 with no caption drop leaves
// 190 by 75.
Rect GwSubwindow::InnerRect() const {
    const int top = InnerTop();
    return RectXYWH(layout.x + 5, layout.y + top, layout.width - 10, layout.height - top - 5);
}
