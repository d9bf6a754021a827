// The message box: a text, an icon and a set of buttons, modal over every window of the program.
#include "platform/window/layer.h"

#include <algorithm>
#include <cctype>

namespace wsys {

namespace {

struct BoxState {
    std::vector<std::string> lines;
    BoxIcon icon = BoxIcon::kNone;
    std::vector<int> ids;
    std::vector<std::string> labels; // the buttons' labels, as ids
    int cancelId = 0;
    // What Escape answers: Cancel, the only button, or No in a box of Yes and No (0: nothing).
    int escapeId = 0;
    int result = 0;
    bool done = false;
};

constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 8, kIconSize = 32;

std::vector<std::pair<int, const char *>> ButtonsOf(BoxButtons set) {
    switch (set) {
    case BoxButtons::kOk:
        return {{kIdOk, "OK"}};
    case BoxButtons::kOkCancel:
        return {{kIdOk, "OK"}, {kIdCancel, "Cancel"}};
    case BoxButtons::kYesNo:
        return {{kIdYes, "&Yes"}, {kIdNo, "&No"}};
    case BoxButtons::kYesNoCancel:
        return {{kIdYes, "&Yes"}, {kIdNo, "&No"}, {kIdCancel, "Cancel"}};
    }
    return {};
}

BoxState *StateOf(Handle h) { return reinterpret_cast<BoxState *>(GetUserData(h)); }

void End(BoxState *state, int id) {
    if (!state->done) {
        state->result = id;
        state->done = true;
    }
}

Word BoxProcedure(Handle h, MessageType type, Word w, Word l) {
    BoxState *state = StateOf(h);
    if (!state)
        return DefaultProcedure(h, type, w, l);
    switch (type) {
    case kMsgCommand:
        if (HighUnsigned(w) == kNotifyClicked) {
            End(state, LowUnsigned(w));
            return 0;
        }
        break;
    case kMsgSysCommand:
        if (w == kSysClose) {
            // A box without Cancel closes only through its buttons.
            if (state->cancelId)
                End(state, state->cancelId);
            return 0;
        }
        break;
    case kMsgPaint: {
        DefaultProcedure(h, type, w, l);
        auto &canvas = *reinterpret_cast<Canvas *>(w);
        int x = 16;
        if (state->icon != BoxIcon::kNone) {
            static constexpr const char *kGlyph[] = {"", "!", "?", "i"};
            static constexpr Colour kTint[] = {0, Rgb(230, 180, 0), Rgb(0, 90, 200), Rgb(0, 90, 200)};
            Rect icon = RectXYWH(16, 16, kIconSize, kIconSize);
            canvas.FillRect(icon, kTint[static_cast<int>(state->icon)]);
            canvas.SetTextColour(kLightColour);
            canvas.Text(icon, kGlyph[static_cast<int>(state->icon)], kTextCentre | kTextVCentre);
            x += kIconSize + 12;
        }
        canvas.SetTextColour(Rgb(0, 0, 0));
        int lineHeight = GetFontMetrics(canvas.GetFont()).height;
        int y = 20;
        for (const std::string &line : state->lines) {
            canvas.Text(RectXYWH(x, y, 10000, lineHeight), line, kTextLeft);
            y += lineHeight;
        }
        return 0;
    }
    default:
        break;
    }
    return DefaultProcedure(h, type, w, l);
}

} // namespace

bool BoxKey(Handle top, const WindowMessage &m) {
    if (GetProcedure(top) != BoxProcedure)
        return false;
    BoxState *state = StateOf(top);
    if (!state)
        return false;
    if (m.type == kMsgChar)
        return true; // the box takes no text
    const int key = static_cast<int>(m.w), modifiers = static_cast<int>(m.l);
    std::vector<Handle> buttons;
    for (int id : state->ids)
        buttons.push_back(FindChild(top, id));
    const int n = static_cast<int>(buttons.size());
    const auto at = std::find(buttons.begin(), buttons.end(), GetFocus());
    const int focused = at == buttons.end() ? -1 : static_cast<int>(at - buttons.begin());
    auto move = [&](int step) { SetFocus(buttons[((focused < 0 ? 0 : focused) + step + n) % n]); };
    if (modifiers & kModControl)
        return true;
    switch (key) {
    case kKeyTab:
        move(modifiers & kModShift ? -1 : 1);
        return true;
    case kKeyRight:
    case kKeyDown:
        move(1);
        return true;
    case kKeyLeft:
    case kKeyUp:
        move(-1);
        return true;
    case kKeyEnter:
        End(state, state->ids[focused < 0 ? 0 : focused]);
        return true;
    case kKeyEscape:
        if (state->escapeId)
            End(state, state->escapeId);
        return true;
    case kKeySpace:
        return (modifiers & kModAlt) != 0; // the focused button takes its Space itself
    default:
        break;
    }
    // A button's mnemonic, with Alt or alone (the box takes no text), presses it.
    if (key < 128 && std::isalnum(key))
        for (std::size_t i = 0; i < state->ids.size(); ++i)
            if (MnemonicOf(state->labels[i]) == std::toupper(key)) {
                End(state, state->ids[i]);
                break;
            }
    return true;
}

int MessageBox(Handle owner, std::string_view text, std::string_view title, BoxButtons buttons, BoxIcon icon,
               bool topmost) {
    auto &s = Sys();
    auto set = ButtonsOf(buttons);
    BoxState state;
    state.icon = icon;
    for (auto &[id, label] : set) {
        state.ids.push_back(id);
        state.labels.emplace_back(label);
    }
    state.cancelId = set.size() == 1 ? set.front().first : 0;
    for (auto &[id, label] : set)
        if (id == kIdCancel)
            state.cancelId = kIdCancel;
    // A question of Yes and No alone is left unanswered by No: Escape gives that answer.
    state.escapeId = state.cancelId ? state.cancelId : buttons == BoxButtons::kYesNo ? kIdNo : 0;

    ModalInfo info{"box", std::string(title), std::string(text), state.ids, state.cancelId};
    std::optional<ModalAnswer> answer = s.backend->Respond(info);
    if (answer && !answer->drive)
        return answer->id;

    Font font = StockLabelFont();
    int lineHeight = std::max(1, GetFontMetrics(font).height);
    int iconWidth = icon == BoxIcon::kNone ? 0 : kIconSize + 12;
    int buttonsWidth = static_cast<int>(set.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    // The text wrapped within a reading measure of about 64 characters (never wider than three
    // quarters of the screen), and as many lines as three quarters of its height hold (the last one
    // shown ends in "…"), so that the whole box, its buttons included, is on the screen and no
    // wider than the windows it speaks for.
    const Point screen = ScreenSize();
    const int measure = TextWidth(font, std::string(64, 'n'));
    const int wrapWidth = std::max(100, std::min(measure, screen.x * 3 / 4 - iconWidth - 40));
    const int mostLines = std::max(1, (screen.y * 3 / 4 - (20 + 20 + kButtonHeight + 16)) / lineHeight);
    const std::string wrapped =
        WrapText(text, wrapWidth, [font](std::string_view t) { return TextWidth(font, t); });
    for (std::size_t start = 0;;) {
        std::size_t nl = wrapped.find('\n', start);
        if (static_cast<int>(state.lines.size()) == mostLines) {
            // The line with "…" after it, or cut shorter for it.
            state.lines.back() = EllipsisText(font, state.lines.back() + "\u2026", wrapWidth);
            break;
        }
        state.lines.emplace_back(wrapped.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    int textWidth = 0;
    for (auto &line : state.lines)
        textWidth = std::max(textWidth, TextWidth(font, line));
    int width = std::max({200, textWidth + iconWidth + 40, buttonsWidth + 40});
    int textHeight =
        std::max(static_cast<int>(state.lines.size()) * lineHeight, icon == BoxIcon::kNone ? 0 : kIconSize);
    int height = 20 + textHeight + 20 + kButtonHeight + 16;

    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = title;
    spec.owner = s.TopOf(owner);
    spec.style = topmost ? kStyleTopmost : 0;
    spec.rect = PlaceOverOwner(owner, width, height);
    Handle box = CreateWindow(spec);
    if (WindowData *b = s.Find(box))
        b->opener = s.active;
    SetUserData(box, reinterpret_cast<Word>(&state));
    SetProcedure(box, BoxProcedure);
    int x = (width - buttonsWidth) / 2;
    for (auto &[id, label] : set) {
        WindowSpec b;
        b.windowClass = WindowClass::kPushButton;
        b.text = label;
        b.parent = box;
        b.id = id;
        // Each button a tab stop; the first is the default one and starts with the keys.
        b.style = kStyleVisible | kStyleTabStop | (id == set.front().first ? kStyleDefaultButton : 0);
        b.rect = RectXYWH(x, height - kButtonHeight - 12, kButtonWidth, kButtonHeight);
        CreateWindow(b);
        x += kButtonWidth + kButtonGap;
    }
    // Modal over every window of the program.
    std::vector<Handle> disabled;
    for (Handle t : s.topLevels)
        if (t != box && IsEnabled(t)) {
            EnableWindow(t, false);
            disabled.push_back(t);
        }
    ShowWindow(box, Show::kShow);
    SetFocus(FindChild(box, state.ids.front()));
    if (answer && answer->drive)
        answer->drive();
    RunModalLoop(state.done, [&] { End(&state, state.cancelId ? state.cancelId : state.ids.front()); });
    for (Handle t : disabled)
        EnableWindow(t, true);
    SetUserData(box, 0);
    DestroyWindow(box);
    return state.result;
}

} // namespace wsys
