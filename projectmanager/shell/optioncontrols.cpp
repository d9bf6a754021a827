/*
 * Separates the user's edits in option windows from values set by the program, and reports the
 * edits to the window. Toggles and menus compare their value with a saved one, which the program's
 * setters also update; text items report keys directly and check a paste later; the combo view
 * reports each flipped tick. Every report goes through MarkItemWindowModified, which finds the
 * window from the item's dialog. Browse buttons write a chosen path into their text item and
 * report it the same way.
 */
#include "projectmanager/shell/optioncontrols.h"

#include "platform/kitui/events.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/window.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/lists.h"
#include "projectmanager/widgets/messages.h"

namespace pwb {

namespace {

// The raw pointer is taken before the ownership moves to the dialog's sub-load registration;
// callers must not delete it.
template <class T> T *Attach(kitui::Dialog &place, kit::Name tag) {
    auto control = std::make_unique<T>();
    T *raw = control.get();
    raw->SetTag(tag);
    place.RegisterSubLoad(tag, std::move(control));
    return raw;
}

// Null both for an item without a dialog and for a dialog that takes no edit reports.
optionEditingWindow *EditingWindowOf(const kitui::Item &item) {
    return dynamic_cast<optionEditingWindow *>(item.DetermineDialog());
}

} // namespace

void MarkItemWindowModified(const kitui::Item &item) {
    if (optionEditingWindow *w = EditingWindowOf(item))
        w->MarkModified();
}

template <class Base> optionControlItem *optionItemBase<Base>::FindWindowItem(kit::Name tag) const {
    optionEditingWindow *w = EditingWindowOf(*this);
    return w ? w->FindOptionItem(tag) : nullptr;
}

// ---- optionToggle

optionToggle *optionToggle::AttachTo(kitui::Dialog &place, kit::Name tag) { return Attach<optionToggle>(place, tag); }

// Saves what the toggle holds after the call, so a value set by the program is not taken for a
// click later.
void optionToggle::SetControlValue(int value) {
    SetValue(value);
    savedValue_ = GetValue();
}

// The value at the press becomes the baseline that ControlCommand compares with, even if it was
// last changed by a plain SetValue.
void optionToggle::ButtonDown(const kitui::PointerEvent &event) {
    Toggle::ButtonDown(event);
    savedValue_ = GetValue();
}

void optionToggle::ControlCommand(int code) {
    Toggle::ControlCommand(code);
    // The layer reports a click only for a press released on the toggle (or its key).
    if (GetValue() != savedValue_) {
        // A click from 0 to 1 finds 1 against a saved 0, saves 1 and marks the window; a further
        // command with the value still 1 marks nothing.
        savedValue_ = GetValue();
        MarkItemWindowModified(*this);
    }
}

// ---- optionText

optionText *optionText::AttachTo(kitui::Dialog &place, kit::Name tag) { return Attach<optionText>(place, tag); }

bool optionText::KeyDown(const kitui::KeyEvent &event) {
    bool taken = TextItem::KeyDown(event);
    // The keys that leave the item (to the next item, or to the dialog's buttons) change nothing.
    if (event.key == wsys::kKeyTab || event.key == wsys::kKeyEnter || event.key == wsys::kKeyEscape ||
        event.key >= wsys::kKeyShift)
        return taken;
    // The texts are not compared: a key that gets this far marks the window even when it leaves
    // the text as it was. Text that cannot be modified is never marked from here.
    if (IsModifiable())
        MarkItemWindowModified(*this);
    return taken;
}

bool optionText::Press(const kitui::PointerEvent &event) {
    // Copied before the base handles the press, since that call may already change the text.
    std::string before = GetText();
    bool taken = TextItem::Press(event);
    if (event.binding == kit::Name("Drag"))
        if (kitui::EventLoop *loop = kitui::EventLoop::Main())
            loop->PostLater(std::make_unique<optionTextCheckEvent>(*this, std::move(before)),
                            optionTextCheckEvent::kDelay);
    return taken;
}

// The dialog is noted now because the item cannot be asked for it once it is gone.
optionTextCheckEvent::optionTextCheckEvent(optionText &item, std::string text)
    : item_(&item), dialog_(item.DetermineDialog()), text_(std::move(text)) {}

optionTextCheckEvent::~optionTextCheckEvent() = default;

void optionTextCheckEvent::Handle() {
    // The item may have gone with its window meanwhile: it is looked for among the living windows.
    bool alive = false;
    // The stored dialog pointer is just compared, never followed, as its window may no longer
    // exist.
    for (kitui::Window *w : kitui::Window::All())
        if (w == dialog_)
            alive = true;
    if (!alive || !dialog_)
        return;
    auto *text = dynamic_cast<optionText *>(item_);
    if (!text || text->DetermineDialog() != dialog_)
        return;
    if (text->GetText() != text_)
        MarkItemWindowModified(*text);
}

// ---- optionMenu

optionMenu *optionMenu::AttachTo(kitui::Dialog &place, kit::Name tag) { return Attach<optionMenu>(place, tag); }

// As with the toggle, the saved choice follows the program's setting, so ObserveDialogItem sees no
// difference until another entry is chosen.
void optionMenu::SetControlValue(int value) {
    SetChosen(value);
    savedValue_ = GetChosen();
}

void optionMenu::ButtonDown(const kitui::PointerEvent &event) {
    OptionMenu::ButtonDown(event);
    savedValue_ = GetChosen();
}

void optionMenu::ObserveDialogItem() {
    OptionMenu::ObserveDialogItem();
    // With entry 2 saved, choosing 2 again marks nothing; choosing 3 saves 3 and marks the window.
    if (GetChosen() != savedValue_) {
        savedValue_ = GetChosen();
        MarkItemWindowModified(*this);
    }
}

// ---- optionComboView

optionComboView *optionComboView::AttachTo(kitui::Dialog &place, kit::Name tag) {
    return Attach<optionComboView>(place, tag);
}

void optionComboView::SetCheckImage(const kitui::Image *image) {
    if (image)
        checkImage_ = *image;
}

// An empty optional takes the ticks away altogether, which differs from flags that are all 0. The
// window is not marked, since this is the program's setting.
void optionComboView::SetValueTable(std::optional<Selection> flags) {
    flags_ = std::move(flags);
    InvalidateView();
}

// A layout without "Entries" gives a list of no rows. Loading also drops the image and the flags,
// so both have to be set after it.
void optionComboView::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    ListView::LoadInit(entry, context);
    const std::vector<std::string> *entries = entry.FindStrings("Entries");
    auto list = std::make_unique<kitui::List>(entries ? static_cast<int>(entries->size()) : 0, 1);
    if (entries)
        for (std::size_t i = 0; i < entries->size(); ++i)
            list->SetCellValue(static_cast<int>(i), 0, (*entries)[i]);
    list->SetSelectMethod(kitui::kSelectOne);
    SetList(std::move(list));
    SetAllColumnWidths(Bounds().width);
    checkImage_.reset();
    flags_.reset();
}

void optionComboView::DrawCellContents(kitui::Graphics &g, kitui::Cell cell, bool selected, const kitui::Rect &r) {
    const std::string *text = GetList() ? kitui::CellText(GetList()->GetCellValue(cell.row, cell.column)) : nullptr;
    // Null means that the view has no flags. Otherwise it points to the row's flag, or to a
    // constant 0 for rows beyond the flags: with 3 flags and 5 rows, rows 3 and 4 are drawn as 0.
    const int *ticked = nullptr;
    static const int off = 0;
    if (flags_)
        ticked = cell.row >= 0 && static_cast<std::size_t>(cell.row) < flags_->size()
                     ? &(*flags_)[static_cast<std::size_t>(cell.row)]
                     : &off;
    DrawTickCell(g, *this, r, ticked, text ? *text : std::string(), selected);
}

// A cell at (0, 20) of 200 by 18 gives a box at (2, 22) of 14 by 14.
kitui::Rect optionComboView::TickArea(int row) const {
    kitui::Rect r = CellRect({row, 0});
    r = {r.x + 2, r.y + 2, r.width - 4, r.height - 4};
    r.width = r.height;
    return r;
}

void optionComboView::ButtonDown(const kitui::PointerEvent &event) {
    // The base runs first so that the selection read below already reflects this press.
    ListView::ButtonDown(event);
    if (!flags_ || event.button != 1 || !GetList())
        return;
    int row = GetList()->GetSelectedCell().row;
    if (row < 0 || static_cast<std::size_t>(row) >= flags_->size())
        return;
    kitui::Point at = LastPointerPosition();
    if (TickArea(row).Contains(at.x, at.y))
        FlipTick(row);
}

bool optionComboView::KeyDown(const kitui::KeyEvent &event) {
    // Space with Alt or Control goes to the base like other keys; plain Space counts as handled
    // even when no row has the keys.
    if (event.key != wsys::kKeySpace || (event.modifiers & (wsys::kModAlt | wsys::kModControl)))
        return optionItemBase<kitui::ListView>::KeyDown(event);
    if (kitui::Cell at = KeysCell(); !at.IsNone())
        FlipTick(at.row);
    return true;
}

// The range is tested here too because KeyDown passes its row unchecked. The window is told before
// the flag changes, so a MarkModified that reads the flags still sees the old value.
void optionComboView::FlipTick(int row) {
    if (!flags_ || row < 0 || static_cast<std::size_t>(row) >= flags_->size())
        return;
    MarkItemWindowModified(*this);
    int &flag = (*flags_)[static_cast<std::size_t>(row)];
    flag = flag == 0 ? 1 : 0;
    InvalidateCell({row, 0});
}

// Flags 1, 0, 1 add " ticks 101"; without flags nothing is added.
std::string optionComboView::Describe() const {
    std::string s = ListView::Describe();
    if (flags_) {
        s += " ticks ";
        for (int f : *flags_)
            s += f ? '1' : '0';
    }
    return s;
}

// ---- browse buttons

std::string BrowsedPathText(const std::string &path) {
    return path.find(' ') != std::string::npos ? "\"" + path + "\"" : path;
}

// Appending the path /a b to the text x gives x "/a b"; replacing gives "/a b" alone, quotes
// included.
std::string BrowsedText(const std::string &oldText, const std::string &path, bool append) {
    return append ? oldText + " " + BrowsedPathText(path) : BrowsedPathText(path);
}

// Does nothing until the application has a file chooser. The derived button's OpenChooser decides
// between appending and replacing.
void optionBrowser::Press() {
    pwbfilechsr *chooser = general::IsStarted() ? general::GetFileChooser() : nullptr;
    if (!chooser)
        return;
    chooser->client = textItem_;
    OpenChooser(*chooser);
}

void optionBrowser::OpenWithHook(pwbfilechsr &chooser, bool append) {
    unsigned options = 0;
    if (auto *text = dynamic_cast<const textOption *>(description_))
        options = static_cast<unsigned>(text->BrowserOptions());
    // Copied into locals so that the hook does not need this button, which may go with its window
    // before a path is chosen.
    kitui::TextItem *target = textItem_;
    kitui::Dialog *dialog = DetermineDialog();
    chooser.OpenWith(
        1, 1, options, "Default",
        [target, dialog, append](pwbfilechsr &, const kit::Path &path) {
            // The window may have gone while the chooser was open.
            bool alive = false;
            for (kitui::Window *w : kitui::Window::All())
                alive = alive || w == dialog;
            if (!alive || !target)
                return true;
            // Setting the text from code reports no edit by itself, so the window is marked
            // explicitly afterwards.
            target->SetText(BrowsedText(target->GetText(), path.ToString(), append));
            MarkItemWindowModified(*target);
            return true;
        },
        "Browse", nullptr);
}

optionAppendBrowser *optionAppendBrowser::AttachTo(kitui::Dialog &place, kit::Name tag) {
    return Attach<optionAppendBrowser>(place, tag);
}

optionSubstituteBrowser *optionSubstituteBrowser::AttachTo(kitui::Dialog &place, kit::Name tag) {
    return Attach<optionSubstituteBrowser>(place, tag);
}

// ---- optionTextToggle

optionTextToggle *optionTextToggle::AttachTo(kitui::Dialog &place, kit::Name tag) {
    return Attach<optionTextToggle>(place, tag);
}

// An item that is null or of another kind is stored as null, and SetState then skips it.
void optionTextToggle::SetItems(kitui::Item *text, kitui::Item *button) {
    textItem_ = dynamic_cast<kitui::TextItem *>(text);
    button_ = dynamic_cast<kitui::Button *>(button);
}

// Switching off discards the text, so switching on again starts from an empty one. The saved value
// is updated as well, and the window is not marked here.
void optionTextToggle::SetState(int on) {
    SetValue(on);
    savedValue_ = GetValue();
    if (textItem_) {
        textItem_->SetEnabled(on != 0);
        if (!on)
            textItem_->SetText("");
    }
    if (button_)
        button_->SetEnabled(on != 0);
}

void optionTextToggle::ButtonDown(const kitui::PointerEvent &event) {
    Toggle::ButtonDown(event);
    savedValue_ = GetValue();
}

void optionTextToggle::ControlCommand(int code) {
    Toggle::ControlCommand(code);
    int value = GetValue();
    // Compared before SetState, which overwrites savedValue_; afterwards the difference would be
    // lost. SetState runs even without a change, to bring the text and button in line with the
    // toggle.
    bool changed = value != savedValue_;
    SetState(value);
    if (changed)
        MarkItemWindowModified(*this);
}

// Each name equals the ClassName of its class; a layout can name these kinds once this has run.
void RegisterOptionControlKinds() {
    kitui::KindRegistry::Register<optionToggle>("optionToggle");
    kitui::KindRegistry::Register<optionText>("optionText");
    kitui::KindRegistry::Register<optionMenu>("optionMenu");
    kitui::KindRegistry::Register<optionComboView>("optionComboView");
    kitui::KindRegistry::Register<optionAppendBrowser>("optionAppendBrowser");
    kitui::KindRegistry::Register<optionSubstituteBrowser>("optionSubstituteBrowser");
    kitui::KindRegistry::Register<optionTextToggle>("optionTextToggle");
}

// The body of FindWindowItem is visible in this source alone, so a new base class used with
// optionItemBase elsewhere needs a line here too.
template class optionItemBase<kitui::Toggle>;
template class optionItemBase<kitui::TextItem>;
template class optionItemBase<kitui::OptionMenu>;
template class optionItemBase<kitui::ListView>;

} // namespace pwb
