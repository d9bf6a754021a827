// The canvas's composite operations and the controls the layer draws itself: the plain window, the
// group-box frame, static text, the push button and the status bar.
#include "platform/window/layer.h"

namespace wsys {

// ---- Canvas

void Canvas::FillRect(const Rect &r, Colour c) {
    Rect s = r.Offset(origin_.x, origin_.y).Intersect(Clip());
    if (!s.Empty())
        DoFill(s, c);
}

void Canvas::Line(Point from, Point to, Colour c) {
    DoLine({from.x + origin_.x, from.y + origin_.y}, {to.x + origin_.x, to.y + origin_.y}, c);
}

void Canvas::FrameRect(const Rect &r, Colour c) {
    if (r.Empty())
        return;
    FillRect({r.left, r.top, r.right, r.top + 1}, c);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, c);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, c);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, c);
}

void Canvas::DrawEdge(const Rect &r, Edge edge) {
    if (r.Empty())
        return;
    auto bevel = [this](const Rect &b, Colour topLeft, Colour bottomRight) {
        FillRect({b.left, b.top, b.right, b.top + 1}, topLeft);
        FillRect({b.left, b.top, b.left + 1, b.bottom}, topLeft);
        FillRect({b.left, b.bottom - 1, b.right, b.bottom}, bottomRight);
        FillRect({b.right - 1, b.top, b.right, b.bottom}, bottomRight);
    };
    switch (edge) {
    case Edge::kRaised:
        bevel(r, kLightColour, kDarkColour);
        bevel({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFaceColour, kShadowColour);
        break;
    case Edge::kSunken:
        bevel(r, kShadowColour, kLightColour);
        bevel({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDarkColour, kFaceColour);
        break;
    case Edge::kEtched:
        FrameRect({r.left + 1, r.top + 1, r.right, r.bottom}, kLightColour);
        FrameRect({r.left, r.top, r.right - 1, r.bottom - 1}, kShadowColour);
        break;
    }
}

void Canvas::Text(const Rect &r, std::string_view text, int align) {
    if (text.empty())
        return;
    Rect clip = r.Offset(origin_.x, origin_.y).Intersect(Clip());
    if (clip.Empty())
        return;
    int width = TextWidth(text);
    int height = GetFontMetrics(font_).height;
    int x = r.left;
    if (align & kTextCentre)
        x = r.left + (r.Width() - width) / 2;
    else if (align & kTextRight)
        x = r.right - width;
    int y = (align & kTextVCentre) ? r.top + (r.Height() - height) / 2 : r.top;
    DoText(clip, {x + origin_.x, y + origin_.y}, text, font_ ? font_ : StockLabelFont(), textColour_);
}

int Canvas::TextWidth(std::string_view text) const { return wsys::TextWidth(font_, text); }

void Canvas::DrawImage(Point at, const Image &image, RasterOp op) {
    DoImage({at.x + origin_.x, at.y + origin_.y}, image, op);
}

void Canvas::PushClip(const Rect &r) {
    clips_.push_back(r.Offset(origin_.x, origin_.y).Intersect(Clip()));
    DoClipChanged();
}

void Canvas::PopClip() {
    if (!clips_.empty())
        clips_.pop_back();
    DoClipChanged();
}

// ---- Controls

// Asks the parent for the control's colours: the brush answered fills, the canvas's colours draw.
Colour AskColours(WindowData &w, Canvas &canvas, MessageType question) {
    canvas.SetTextColour(GetSystemColour(SystemColour::kButtonText));
    canvas.SetBackColour(kFaceColour);
    Handle asked = w.parent ? w.parent : w.owner;
    Brush brush = asked ? static_cast<Brush>(SendMessage(asked, question, reinterpret_cast<Word>(&canvas),
                                                         static_cast<Word>(w.handle)))
                        : 0;
    return brush ? BrushColour(brush) : kFaceColour;
}

static Rect StatusPartRect(const WindowData &w, std::size_t part) {
    int left = part == 0 ? 0 : w.parts[part - 1];
    int right = w.parts[part] < 0 ? w.rect.Width() : w.parts[part];
    return {left, 0, right, w.rect.Height()};
}

void PaintControl(WindowData &w, Canvas &canvas) {
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    switch (w.windowClass) {
    case WindowClass::kPlain:
        canvas.FillRect(GetClientRect(w.handle), kFaceColour);
        break;
    case WindowClass::kGroupBox: {
        Colour back = AskColours(w, canvas, kMsgColourStatic);
        int textHeight = GetFontMetrics(canvas.GetFont()).height;
        canvas.DrawEdge({0, textHeight / 2, area.right, area.bottom}, Edge::kEtched);
        if (!w.text.empty()) {
            Rect caption{8, 0, 8 + canvas.TextWidth(w.text) + 4, textHeight};
            canvas.FillRect(caption, back);
            canvas.Text({caption.left + 2, 0, caption.right, textHeight}, w.text, kTextLeft);
        }
        break;
    }
    case WindowClass::kStatic: {
        Colour back = AskColours(w, canvas, kMsgColourStatic);
        canvas.FillRect(area, back);
        if (w.style & kStyleSunken)
            canvas.DrawEdge(area, Edge::kSunken);
        if (!w.enabled)
            canvas.SetTextColour(kGreyTextColour);
        Rect inside =
            w.style & kStyleSunken ? Rect{area.left + 3, area.top, area.right - 3, area.bottom} : area;
        canvas.Text(inside, w.text, (w.style & kStyleAlignRight ? kTextRight : kTextLeft));
        break;
    }
    case WindowClass::kPushButton:
    case WindowClass::kCheckBox:
    case WindowClass::kRadioButton:
        PaintButton(w, canvas);
        break;
    case WindowClass::kComboBox:
        PaintCombo(w, canvas);
        break;
    case WindowClass::kStatusBar: {
        AskColours(w, canvas, kMsgColourStatic);
        canvas.FillRect(area, kFaceColour);
        for (std::size_t i = 0; i < w.parts.size(); ++i) {
            Rect part = StatusPartRect(w, i);
            canvas.DrawEdge({part.left, part.top + 2, part.right - 2, part.bottom}, Edge::kSunken);
            canvas.Text({part.left + 4, part.top + 2, part.right - 6, part.bottom}, w.partTexts[i]);
        }
        break;
    }
    case WindowClass::kMenuPopup:
        PaintMenuPopup(w, canvas);
        break;
    case WindowClass::kListBox:
        PaintList(w, canvas);
        break;
    case WindowClass::kEdit:
        PaintEdit(w, canvas);
        break;
    case WindowClass::kTextPane:
        PaintTextPane(w, canvas);
        break;
    }
}

Word ControlProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    if (w.windowClass == WindowClass::kListBox)
        return ListProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kEdit)
        return EditProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kTextPane)
        return TextPaneProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kComboBox)
        return ComboProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kPushButton || w.windowClass == WindowClass::kCheckBox ||
        w.windowClass == WindowClass::kRadioButton)
        return ButtonProcedure(w, type, wp, lp);
    return 0;
}

// ---- Status bar

void StatusSetParts(Handle bar, const std::vector<int> &rightEdges) {
    auto *w = Sys().Find(bar);
    if (!w || rightEdges.empty())
        return;
    w->parts = rightEdges;
    w->partTexts.resize(rightEdges.size());
    Invalidate(bar);
}

std::vector<int> StatusGetParts(Handle bar) {
    auto *w = Sys().Find(bar);
    return w ? w->parts : std::vector<int>{};
}

void StatusSetText(Handle bar, int part, std::string_view text) {
    auto *w = Sys().Find(bar);
    if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size()))
        return;
    w->partTexts[part] = text;
    Invalidate(bar);
}

std::string StatusGetText(Handle bar, int part) {
    auto *w = Sys().Find(bar);
    if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size()))
        return {};
    return w->partTexts[part];
}

} // namespace wsys
