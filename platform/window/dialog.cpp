// Dialogs: a template of controls placed in dialog units of the template's font, run modal (the
// layer's nested loop, ending with a code) or modeless (served by the main loop), with the dialog
// keys: Tab and Shift+Tab among tab stops, arrows within a radio group, Enter for the default button
// and Escape for Cancel, Alt with a control's mnemonic for that control.
#include "platform/window/layer.h"

#include <cctype>
#include <cmath>

namespace wsys {

namespace {

struct DialogFont {
    Font font = 0;
    int unitX = 0, unitY = 0; // average character width and character height
};

DialogFont MakeDialogFont(const DialogTemplate &t) {
    DialogFont f;
    int pixels = -static_cast<int>(std::lround(t.fontPoints * 96.0 / 72.0));
    f.font = CreateFont(t.fontFace ? t.fontFace : "MS Sans Serif", pixels);
    FontMetrics m = GetFontMetrics(f.font ? f.font : StockLabelFont());
    f.unitX = std::max(1, m.averageCharWidth);
    f.unitY = std::max(1, m.height);
    return f;
}

int Scale(int units, int base, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}

Rect ToPixels(const DialogFont &f, const Rect &u) {
    int x = Scale(u.left, f.unitX, 4), y = Scale(u.top, f.unitY, 8);
    return RectXYWH(x, y, Scale(u.Width(), f.unitX, 4), Scale(u.Height(), f.unitY, 8));
}

DialogState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->dialog ? w->dialog.get() : nullptr;
}

Word DialogWindowProcedure(Handle h, MessageType type, Word wp, Word lp) {
    DialogState *d = StateOf(h);
    if (!d)
        return DefaultProcedure(h, type, wp, lp);
    if ((type == kMsgSysCommand && wp == kSysClose) || type == kMsgClose) {
        // Closing the dialog is its Cancel.
        SendMessage(h, kMsgCommand, MakeWord(kIdCancel, kNotifyClicked), 0);
        return 0;
    }
    if (type == kMsgDestroy && d->font) {
        DeleteFont(d->font);
        d->font = 0;
    }
    if (d->procedure)
        if (Word answer = d->procedure(h, type, wp, lp))
            return type == kMsgInitDialog ? 0 : answer;
    return DefaultProcedure(h, type, wp, lp);
}

// Whether a control can take the keys: it and every window it lies in shown and enabled.
bool TakesKeys(Handle control) {
    auto &s = Sys();
    for (WindowData *w = s.Find(control); w; w = s.Find(w->parent))
        if (!w->visible || !w->enabled)
            return false;
    return s.Find(control) != nullptr;
}

// The controls in Tab order (creation order) with whether each is a tab stop; a combo box stands by
// its edit field. Deep: also the controls inside the children (frames, forms, panes), each after
// the window that holds it.
void CollectTabOrder(Handle parent, bool deep, std::vector<std::pair<Handle, bool>> &out) {
    auto &s = Sys();
    for (Handle c : s.Find(parent)->children) {
        WindowData *w = s.Find(c);
        bool usable = deep ? TakesKeys(c) : w->visible && w->enabled;
        if (w->combo && w->combo->edit) {
            out.emplace_back(w->combo->edit, usable);
            continue;
        }
        out.emplace_back(c, usable && (w->style & kStyleTabStop));
        if (deep)
            CollectTabOrder(c, deep, out);
    }
}

std::vector<std::pair<Handle, bool>> TabOrder(Handle parent, bool deep = false) {
    std::vector<std::pair<Handle, bool>> out;
    CollectTabOrder(parent, deep, out);
    return out;
}

// The radio buttons of the group of a button (the group runs from a kStyleGroup control to the next).
std::vector<Handle> GroupOf(Handle button) {
    auto &s = Sys();
    WindowData *w = s.Find(button);
    const std::vector<Handle> &siblings = s.Find(w->parent)->children;
    auto at = std::find(siblings.begin(), siblings.end(), button);
    auto first = at;
    while (first != siblings.begin() && !(s.Find(*first)->style & kStyleGroup))
        --first;
    std::vector<Handle> group;
    for (auto it = first; it != siblings.end(); ++it) {
        WindowData *c = s.Find(*it);
        if (it != first && (c->style & kStyleGroup))
            break;
        if (c->windowClass == WindowClass::kRadioButton && c->enabled && c->visible)
            group.push_back(*it);
    }
    return group;
}

// Where a tab stop takes the keys: a radio group at its checked button (where the arrows left the
// choice), any other control itself.
Handle GroupStop(Handle control) {
    if (GetClass(control) == WindowClass::kRadioButton)
        for (Handle button : GroupOf(control))
            if (ButtonGetCheck(button))
                return button;
    return control;
}

// Gives a control the focus as Tab does: a radio group takes it at its checked button, an edit
// field with its text selected.
void FocusControl(Handle control) {
    control = GroupStop(control);
    SetFocus(control);
    if (GetClass(control) == WindowClass::kEdit)
        EditSetSelection(control, 0, -1);
}

// Alt with a letter or digit: the first visible, enabled control whose label has it as mnemonic.
// A button is pressed (a check box or radio button also takes the focus); a static text or group
// box hands the focus to the next tab stop after it. False when no control has the mnemonic.
bool MnemonicKey(Handle dialog, int letter) {
    auto &s = Sys();
    const std::vector<Handle> &children = s.Find(dialog)->children;
    const auto order = TabOrder(dialog); // (one entry per child, in the same order)
    for (std::size_t i = 0; i < children.size(); ++i) {
        WindowData *w = s.Find(children[i]);
        if (!w->visible || !w->enabled || MnemonicOf(w->text) != letter)
            continue;
        switch (w->windowClass) {
        case WindowClass::kPushButton:
            SendMessage(children[i], kMsgKeyDown, kKeySpace, 0);
            return true;
        case WindowClass::kCheckBox:
        case WindowClass::kRadioButton:
            SetFocus(children[i]);
            SendMessage(children[i], kMsgKeyDown, kKeySpace, 0);
            return true;
        case WindowClass::kStatic:
        case WindowClass::kGroupBox:
            for (std::size_t k = i + 1; k < order.size(); ++k)
                if (order[k].second) {
                    FocusControl(order[k].first);
                    return true;
                }
            return true;
        default:
            break; // (other controls' texts are their contents, not labels)
        }
    }
    return false;
}

Handle FirstTabStop(Handle dialog) {
    for (auto &[control, stop] : TabOrder(dialog))
        if (stop)
            return control;
    return 0;
}

// The tab stop after `from` (back: before it) in the Tab order, wrapping around and passing over the
// rest of the radio group `from` is in; from a window not in the order, the first (or last). 0 when
// none can take the keys.
Handle StepTabStop(Handle top, Handle from, bool back, bool deep) {
    auto order = TabOrder(top, deep);
    int n = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (order[i].first == from)
            at = i;
    int step = back ? n - 1 : 1;
    // Tab leaves a radio group as a whole.
    std::vector<Handle> group;
    if (from && GetClass(from) == WindowClass::kRadioButton)
        group = GroupOf(from);
    if (at < 0)
        at = back ? 0 : n - 1;
    for (int k = 1; k <= n; ++k) {
        int i = (at + step * k) % n;
        if (order[i].second && std::find(group.begin(), group.end(), order[i].first) == group.end())
            return order[i].first;
    }
    return 0;
}

// Tab and Shift+Tab from the focused control (a tab stop or not) to the next tab stop; the arrow
// keys move the choice round the focused radio button's group. True when taken.
bool MoveKeys(Handle top, Handle focus, int key, int modifiers, bool deep) {
    if (key == kKeyTab) {
        if (Handle next = StepTabStop(top, focus, (modifiers & kModShift) != 0, deep))
            FocusControl(next);
        return true;
    }
    if (!focus || GetClass(focus) != WindowClass::kRadioButton)
        return false;
    std::vector<Handle> group = GroupOf(focus);
    auto at = std::find(group.begin(), group.end(), focus);
    if (group.size() < 2 || at == group.end())
        return true;
    int n = static_cast<int>(group.size());
    int step = key == kKeyLeft || key == kKeyUp ? n - 1 : 1;
    Handle next = group[(static_cast<int>(at - group.begin()) + step) % n];
    SetFocus(next);
    SendMessage(next, kMsgKeyDown, kKeySpace, 0);
    return true;
}

// Builds the dialog window and its controls; the procedure gets kMsgInitDialog.
Handle Build(const DialogTemplate &t, Handle owner, DialogProcedure procedure, Word parameter, bool topmost,
             bool modal) {
    auto &s = Sys();
    DialogFont font = MakeDialogFont(t);
    Rect client = ToPixels(font, {0, 0, t.width, t.height});
    Handle ownerTop = owner ? s.TopOf(owner) : 0;
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = t.title ? t.title : "";
    spec.owner = ownerTop;
    spec.style = topmost ? kStyleTopmost : 0;
    spec.rect = PlaceOverOwner(owner, client.Width(), client.Height());
    Handle dialog = CreateWindow(spec);
    if (!dialog) {
        if (font.font)
            DeleteFont(font.font);
        return 0;
    }
    s.Find(dialog)->opener = s.active;
    auto state = std::make_shared<DialogState>();
    state->procedure = procedure;
    state->modal = modal;
    state->font = font.font;
    s.Find(dialog)->dialog = state;
    s.Find(dialog)->font = font.font;
    SetProcedure(dialog, DialogWindowProcedure);
    for (int i = 0; i < t.itemCount; ++i) {
        const DialogItem &item = t.items[i];
        WindowSpec c;
        c.parent = dialog;
        c.id = item.id;
        c.text = item.text ? item.text : "";
        c.rect = ToPixels(font, RectXYWH(item.x, item.y, item.width, item.height));
        c.style = kStyleVisible | item.style;
        switch (item.control) {
        case DialogControl::kStatic:
            c.windowClass = WindowClass::kStatic;
            break;
        case DialogControl::kEdit:
            c.windowClass = WindowClass::kEdit;
            c.style |= kStyleTabStop;
            break;
        case DialogControl::kPushButton:
            c.windowClass = WindowClass::kPushButton;
            c.style |= kStyleTabStop;
            break;
        case DialogControl::kDefaultPushButton:
            c.windowClass = WindowClass::kPushButton;
            c.style |= kStyleTabStop | kStyleDefaultButton;
            break;
        case DialogControl::kOwnerDrawButton:
            // A tab stop only when the template says so: Enter on a drawn mark that does nothing
            // would leave the default button unpressed.
            c.windowClass = WindowClass::kPushButton;
            c.style |= kStyleOwnerDraw;
            break;
        case DialogControl::kCheckBox:
            c.windowClass = WindowClass::kCheckBox;
            c.style |= kStyleTabStop;
            break;
        case DialogControl::kRadioButton:
            c.windowClass = WindowClass::kRadioButton;
            break;
        case DialogControl::kGroupBox:
            c.windowClass = WindowClass::kGroupBox;
            break;
        case DialogControl::kListBox:
            c.windowClass = WindowClass::kListBox;
            c.style |= kStyleTabStop;
            break;
        case DialogControl::kComboBox:
            c.windowClass = WindowClass::kComboBox;
            c.style |= kStyleTabStop;
            break;
        }
        Handle control = CreateWindow(c);
        SetFont(control, font.font, false);
    }
    Handle first = FirstTabStop(dialog);
    SendMessage(dialog, kMsgInitDialog, static_cast<Word>(first), parameter);
    if (!IsWindow(dialog))
        return 0;
    if (!GetFocus() || s.TopOf(GetFocus()) != dialog)
        if (first)
            FocusControl(first);
    ShowWindow(dialog, Show::kShow);
    if (!GetFocus() || s.TopOf(GetFocus()) != dialog)
        SetFocus(dialog);
    return dialog;
}

} // namespace

Rect DialogUnitsToPixels(const DialogTemplate &t, const Rect &units) {
    DialogFont font = MakeDialogFont(t);
    Rect r = ToPixels(font, units);
    if (font.font)
        DeleteFont(font.font);
    return r;
}

Handle CreateDialog(const DialogTemplate &t, Handle owner, DialogProcedure procedure, Word parameter,
                    bool topmost) {
    return Build(t, owner, procedure, parameter, topmost, false);
}

int RunDialog(const DialogTemplate &t, Handle owner, DialogProcedure procedure, Word parameter,
              bool topmost) {
    auto &s = Sys();
    std::vector<int> buttons;
    int cancelId = 0;
    for (int i = 0; i < t.itemCount; ++i)
        if (t.items[i].control == DialogControl::kPushButton ||
            t.items[i].control == DialogControl::kDefaultPushButton) {
            buttons.push_back(t.items[i].id);
            if (t.items[i].id == kIdCancel)
                cancelId = kIdCancel;
        }
    std::optional<ModalAnswer> answer =
        s.backend->Respond({"dialog", t.title ? t.title : "", t.name ? t.name : "", buttons, cancelId});

    Handle dialog = Build(t, owner, procedure, parameter, topmost, true);
    if (!dialog)
        return -1;
    std::shared_ptr<DialogState> state = s.Find(dialog)->dialog;
    std::vector<Handle> disabled;
    for (Handle top : s.topLevels)
        if (top != dialog && IsEnabled(top) && s.Find(top)->kind == Kind::kTopLevel) {
            EnableWindow(top, false);
            disabled.push_back(top);
        }
    auto press = [dialog](int id) {
        if (IsWindow(dialog))
            SendMessage(dialog, kMsgCommand, MakeWord(id, kNotifyClicked),
                        static_cast<Word>(FindChild(dialog, id)));
    };
    if (answer) {
        if (answer->drive)
            answer->drive();
        else if (!state->done)
            press(answer->id);
    }
    RunModalLoop(state->done, [&] {
        press(kIdCancel);
        if (!state->done) {
            state->done = true;
            state->code = kIdCancel;
        }
    });
    for (Handle top : disabled)
        EnableWindow(top, true);
    if (IsWindow(dialog)) {
        if (auto *w = s.Find(dialog))
            w->dialog.reset();
        DeleteFont(state->font);
        state->font = 0;
        DestroyWindow(dialog);
    }
    return state->code;
}

void EndDialog(Handle dialog, int code) {
    DialogState *d = StateOf(dialog);
    if (!d)
        return;
    if (d->modal) {
        d->done = true;
        d->code = code;
        ShowWindow(dialog, Show::kHide);
        return;
    }
    DestroyWindow(dialog);
}

bool IsDialog(Handle window) { return StateOf(window) != nullptr; }

bool DialogKey(Handle top, const WindowMessage &m) {
    if (!IsDialog(top))
        return false;
    auto &s = Sys();
    Handle focus = s.focus && s.TopOf(s.focus) == top ? s.focus : 0;
    WindowData *fw = s.Find(focus);
    bool multiLine = fw && fw->windowClass == WindowClass::kTextPane && (fw->style & kStyleEditable);
    if (m.type == kMsgChar) {
        // What the dialog keys would type goes nowhere.
        return (m.w == '\t' || m.w == 27 || (m.w == '\r' && !multiLine));
    }
    int key = static_cast<int>(m.w), modifiers = static_cast<int>(m.l);
    if ((modifiers & kModAlt) && !(modifiers & kModControl) && key < 128 && std::isalnum(key))
        return MnemonicKey(top, std::toupper(key));
    if (modifiers & (kModAlt | kModControl))
        return false;
    switch (key) {
    case kKeyTab:
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
        return MoveKeys(top, focus, key, modifiers, false);
    case kKeyEnter: {
        // A report list takes its Enter (it activates the focused item).
        if (multiLine || (fw && fw->windowClass == WindowClass::kReportList))
            return false;
        int id = kIdOk;
        Handle button = 0;
        if (fw && fw->windowClass == WindowClass::kPushButton) {
            button = focus;
        } else {
            for (Handle c : s.Find(top)->children)
                if (WindowData *w = s.Find(c);
                    w->windowClass == WindowClass::kPushButton && (w->style & kStyleDefaultButton))
                    button = c;
        }
        if (button) {
            if (!IsEnabled(button))
                return true;
            id = GetId(button);
        } else {
            button = FindChild(top, kIdOk);
        }
        SendMessage(top, kMsgCommand, MakeWord(id, kNotifyClicked), static_cast<Word>(button));
        return true;
    }
    case kKeyEscape:
        if (fw && fw->windowClass == WindowClass::kSplitter)
            return false; // a bar's drag is put back
        SendMessage(top, kMsgCommand, MakeWord(kIdCancel, kNotifyClicked),
                    static_cast<Word>(FindChild(top, kIdCancel)));
        return true;
    default:
        return false;
    }
}

void SetTabNavigation(Handle top, bool on) {
    if (WindowData *w = Sys().Find(top))
        w->tabNavigation = on;
}

Handle NextTabStop(Handle top, Handle from, bool back) {
    if (!Sys().Find(top))
        return 0;
    Handle next = StepTabStop(top, from, back, true);
    return next ? GroupStop(next) : 0;
}

bool NavigationKey(Handle top, const WindowMessage &m) {
    auto &s = Sys();
    WindowData *t = s.Find(top);
    if (!t || !t->tabNavigation || IsDialog(top))
        return false;
    if (m.type == kMsgChar)
        return m.w == '\t'; // what Tab would type goes nowhere
    int key = static_cast<int>(m.w), modifiers = static_cast<int>(m.l);
    if (modifiers & (kModAlt | kModControl))
        return false;
    if (key != kKeyTab && key != kKeyLeft && key != kKeyRight && key != kKeyUp && key != kKeyDown)
        return false;
    Handle focus = s.focus && s.TopOf(s.focus) == top ? s.focus : 0;
    return MoveKeys(top, focus, key, modifiers, true);
}

} // namespace wsys
