/*
 * Converts static menu tables into Gw menus, carries operations on a window's elements to the
 * controls behind them, and creates and looks up windows. A menu choice comes back from Gw as a
 * window id and an item id, and the row's own callback is found under that pair in one of two
 * tables shared by all windows, one for bars and one for popups. A bar's callbacks can therefore
 * be registered once its window has an id, which MakeKindWindow does last. GuiElement picks a
 * control's class from kind and subkind with static casts, so these fields must match the object
 * the pointer really refers to.
 */
#include "debugger/windows/element.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "debugger/gui/ctxwindow.h"

// ---- Menu tables

namespace {

using CallbackTable = std::map<std::pair<int, int>, MenuCallback>;
// The callbacks of the menu bars' rows and of the last popup menu, by (window id, item id).
CallbackTable &BarCallbacks() {
    // Built on first use, so static objects elsewhere may register menus during start-up whatever
    // the order of initialisation.
    static CallbackTable table;
    return table;
}
CallbackTable &PopupCallbacks() {
    static CallbackTable table;
    return table;
}

// The lookup uses find, so an unknown pair adds no entry. The iterator is not touched after the
// call, so a callback may itself open a popup, which erases entries from the popup table.
void Dispatch(CallbackTable &table, int windowId, int itemId) {
    auto found = table.find({windowId, itemId});
    if (found != table.end() && found->second)
        found->second(windowId, itemId);
}
void BarEntryChosen(int windowId, int itemId, std::intptr_t) { Dispatch(BarCallbacks(), windowId, itemId); }
void PopupEntryChosen(int windowId, int itemId, std::intptr_t) {
    Dispatch(PopupCallbacks(), windowId, itemId);
}

// The id Gw's cascade end carries (Gw ends a menu at id 0, a cascade at its end entry).
constexpr int kCascadeEndId = -1;

// The separator test comes first because a separator is marked by its id, whatever its kind says.
// Kinds not named here become plain push entries. Gw is handed the shared callback, never the
// row's own, and a row without a callback gets none.
GwMenuDesc ConvertMenuRow(const MenuItemDef &row, GwMenuCallback chosen) {
    int kind = row.id == kMenuSeparator   ? kGwMenuSeparator
               : row.kind == kMenuToggle  ? kGwMenuToggle
               : row.kind == kMenuCascade ? kGwMenuCascade
                                          : kGwMenuPush;
    return {row.id, row.label, row.mnemonic, kind, row.callback ? chosen : nullptr, 0, row.help};
}

} // namespace

// Works in two passes: the first converts each menu's rows into menus_, the second builds the bar
// entries that point at them. A null bar or a null items pointer is accepted and gives an empty
// bar or menu.
GwMenuTables::GwMenuTables(const MenuBarDef *bar) {
    for (const MenuBarDef *menu = bar; menu && menu->label; ++menu) {
        std::vector<GwMenuDesc> rows;
        bool inCascade = false;
        for (const MenuItemDef *row = menu->items; row; ++row) {
            // An id of 0 closes the open cascade first and the menu second. For the rows cascade
            // A, item B, 0, item C, 0 the result is A, B, cascade end, C, menu end. The state is a
            // flag and not a depth, so a table may nest cascades one level deep.
            if (row->id == kMenuEnd) {
                if (!inCascade)
                    break;
                rows.push_back({kCascadeEndId, nullptr, ' ', kGwMenuCascadeEnd, nullptr, 0, nullptr});
                inCascade = false;
                continue;
            }
            rows.push_back(ConvertMenuRow(*row, BarEntryChosen));
            if (row->callback)
                callbacks_.emplace_back(row->id, row->callback);
            if (row->kind == kMenuCascade)
                inCascade = true;
        }
        // The loop stops before copying the table's last row, so the menu's own end row is added
        // here.
        rows.push_back({0, nullptr, ' ', 0, nullptr, 0, nullptr});
        menus_.push_back(std::move(rows));
    }
    // The first pass made one entry per labelled menu, so index i names the same menu in both
    // arrays. bar_ keeps raw pointers into the rows, so menus_ must not change after this; a
    // copied object would point into the rows of its source.
    for (std::size_t i = 0; i < menus_.size(); ++i)
        bar_.push_back({bar[i].label, bar[i].mnemonic, menus_[i].data(), bar[i].help});
    // The row without a label ends the bar, and it keeps bar_ from being empty, so Bar() has an
    // element to point at even for an empty table.
    bar_.push_back({nullptr, 0, nullptr, nullptr});
}

// Windows that share one table get separate entries because the window id is part of the key. If
// two rows of a bar have the same item id, the later callback replaces the earlier one.
void GwMenuTables::Register(int windowId) const {
    for (const auto &[itemId, callback] : callbacks_)
        BarCallbacks()[{windowId, itemId}] = callback;
}

void ShowPopupMenu(GwWindow *window, int x, int y, const MenuItemDef *rows) {
    if (!window || !rows)
        return;
    std::vector<GwMenuDesc> descs;
    // Drops what this window's previous popup registered, so its item ids cannot reach old
    // callbacks; the entries of other windows stay.
    std::erase_if(PopupCallbacks(), [&](const auto &entry) { return entry.first.first == window->id; });
    // Unlike in a bar, the first id 0 ends the whole popup, so rows placed after a cascade's end
    // row would not be shown.
    for (const MenuItemDef *row = rows; row->id != kMenuEnd; ++row) {
        descs.push_back(ConvertMenuRow(*row, PopupEntryChosen));
        if (row->callback)
            PopupCallbacks()[{window->id, row->id}] = row->callback;
    }
    // The pointers are collected after descs is complete, since a push_back may move its elements.
    // No end row is needed because the count is passed; both arrays are locals and last until this
    // function returns.
    std::vector<const GwMenuDesc *> entries;
    for (const GwMenuDesc &desc : descs)
        entries.push_back(&desc);
    window->PopupMenu(x, y, entries.data(), static_cast<int>(entries.size()));
}

// ---- GuiElement

void GuiElement::Reset() {
    control = nullptr;
    kind = subkind = 0;
    container = nullptr;
    containerKind = 0;
    // None is -1 here because 0 is a usable value: SetSensitive takes itemId as a button's
    // position from 0 on.
    itemId = mirrorId = -1;
}

void GuiElement::SetText(const char *text, int mode) {
    if (!text || !Mapped())
        return;
    // ElementControl is 0 and falls through to the switch on subkind below. The title, message
    // line and status line need the window and can work without a control.
    switch (kind) {
    case ElementTitle:
        if (window)
            window->SetTitle(text);
        return;
    case ElementMessageLine:
        if (window)
            window->SetMessageText(text);
        return;
    case ElementStatusLine:
        if (window)
            window->SetStatusText(text, control ? control->id : 0, 1);
        return;
    default:
        break;
    }
    switch (subkind) {
    case kSubEdit:
        if (auto *edit = As<GwEdit>(kSubEdit))
            edit->SetText(text);
        break;
    case kSubStatic:
        if (auto *label = As<GwStatic>(kSubStatic))
            label->SetText(text);
        break;
    case kSubList:
    case kSubSource:
        // The qualified name calls the base class's SetText, even if the list or source class has
        // one of its own.
        if (auto *frame = As<GwSubwindow>(subkind))
            frame->GwSubwindow::SetText(text);
        break;
    case kSubMenuItem:
        // A menu item has no control, so As would give null; it is reached through the window by
        // itemId instead.
        if (window && kind == ElementControl)
            window->SetMenuLabel(itemId, text);
        break;
    case kSubComboBox:
        if (auto *combo = As<GwComboBox>(kSubComboBox))
            combo->SetText(text);
        break;
    case kSubRichText:
        if (auto *pane = As<GwRichTextSubwindow>(kSubRichText))
            pane->AppendText(text, mode == 1 || mode == 2 ? mode : 0);
        break;
    case kSubEntry:
        if (auto *entry = As<GwEntrySubwindow>(kSubEntry))
            entry->SetText(text);
        break;
    default:
        break;
    }
}

void GuiElement::Clear() {
    if (!Mapped())
        return;
    // The title and the two lines are cleared by setting an empty text. Subkinds missing from the
    // switch below, menu items among them, are left as they are.
    if (kind != ElementControl) {
        SetText("", 0);
        return;
    }
    switch (subkind) {
    case kSubEdit:
    case kSubStatic:
    case kSubComboBox:
        SetText("", 0);
        break;
    case kSubEntry:
        if (auto *entry = As<GwEntrySubwindow>(kSubEntry))
            entry->Clear();
        break;
    case kSubList:
        if (auto *list = As<GwListSubwindow>(kSubList))
            list->DeleteAllItems();
        break;
    case kSubSource:
        if (auto *source = As<GwSourceWindow>(kSubSource)) {
            source->Clear();
            source->RedrawMarkers();
        }
        break;
    case kSubRichText:
        if (auto *pane = As<GwRichTextSubwindow>(kSubRichText))
            pane->Clear();
        break;
    default:
        break;
    }
}

void GuiElement::AddItem(const char *text) {
    if (!text)
        return;
    if (auto *combo = As<GwComboBox>(kSubComboBox))
        combo->AddItem(text);
    else if (auto *list = As<GwListSubwindow>(kSubList))
        list->AppendItem(text);
}

// A count of 0 changes nothing, so this cannot empty a list; Clear does that.
void GuiElement::SetItems(const char *const *items, int count) {
    if (auto *list = As<GwListSubwindow>(kSubList); list && items && count > 0)
        list->SetItems(items, count);
}

// For a combo box Clear blanks the text, while this removes the items.
void GuiElement::ClearItems() {
    if (auto *combo = As<GwComboBox>(kSubComboBox))
        combo->DeleteAllItems();
}

std::optional<std::string> GuiElement::GetText() {
    if (auto *combo = As<GwComboBox>(kSubComboBox)) {
        // The combo box returns an allocated string that belongs to the caller, so it is copied
        // and then freed. An empty text is still a value; a null pointer gives none.
        char *text = combo->GetText();
        if (!text)
            return std::nullopt;
        std::string copy = text;
        std::free(text);
        return copy;
    }
    if (auto *entry = As<GwEntrySubwindow>(kSubEntry))
        return entry->GetText();
    return std::nullopt;
}

void GuiElement::GetEditText(char *buffer) {
    if (auto *edit = As<GwEdit>(kSubEdit); edit && buffer)
        edit->GetText(buffer);
}

std::optional<std::string> GuiElement::GetItem(int n) {
    if (auto *list = As<GwListSubwindow>(kSubList))
        return list->GetItemText(n);
    return std::nullopt;
}

GwListSelection *GuiElement::GetSelection() {
    if (auto *list = As<GwListSubwindow>(kSubList))
        return list->GetSelection();
    // Static, so the pointer stays valid after the return. The fields are set again on each call
    // because every caller gets the same object and could have changed it.
    static GwListSelection empty;
    empty.count = 0;
    empty.indices = nullptr;
    return &empty;
}

void GuiElement::SelectItem(int n, int notify) {
    if (auto *list = As<GwListSubwindow>(kSubList))
        list->SetTopIndexKeep(n, notify, 0);
    else if (auto *combo = As<GwComboControl>(kSubComboControl))
        combo->SelectItem(n);
}

void GuiElement::SelectText(const char *text) {
    if (!text)
        return;
    if (auto *combo = As<GwComboControl>(kSubComboControl))
        combo->SelectText(text);
    else if (auto *box = As<GwComboBox>(kSubComboBox))
        box->SelectText(text);
}

void GuiElement::SelectItemByText(const char *text) {
    if (auto *list = As<GwListSubwindow>(kSubList); list && text)
        list->SelectItemByText(text, 0);
}

void GuiElement::SetTopItem(int n) {
    if (auto *list = As<GwListSubwindow>(kSubList))
        list->SetTopIndex(n);
}

int GuiElement::GetScrollPosition() {
    if (auto *list = As<GwListSubwindow>(kSubList))
        return list->GetScrollPosition();
    return -1;
}

void GuiElement::SetScrollPosition(int value) {
    if (auto *list = As<GwListSubwindow>(kSubList))
        list->SetScrollPosition(value, 0);
}

// The value 2 asks for the end of a pane, or for a list's item to be made visible; any other value
// goes to the top.
void GuiElement::ScrollTo(int where) {
    if (auto *list = As<GwListSubwindow>(kSubList)) {
        if (where == 2)
            list->MakeItemVisible();
        else
            list->ScrollToTop();
    } else if (auto *pane = As<GwRichTextSubwindow>(kSubRichText)) {
        if (where == 2)
            pane->ScrollToEnd();
        else
            pane->ScrollToTop();
    }
}

// Nothing here counts the calls, so the caller has to pair them: 0 before a batch of changes and
// nonzero after it, on early exits too.
void GuiElement::SetRedraw(int on) {
    if (auto *list = As<GwListSubwindow>(kSubList)) {
        if (on)
            list->ResumeRedraw();
        else
            list->SuspendRedraw();
    } else if (auto *pane = As<GwRichTextSubwindow>(kSubRichText)) {
        if (on)
            pane->EndUpdate();
        else
            pane->BeginUpdate();
    }
}

void GuiElement::AppendLines(const char *const *lines, int count, int mode) {
    if (auto *pane = As<GwRichTextSubwindow>(kSubRichText); pane && lines && count > 0)
        pane->AppendLines(lines, count, mode == 1 || mode == 2 ? mode : 0);
}

// The buffer must have room for kElementLineSize (128) bytes, since that limit is passed on
// whatever its real size. For other elements it is left unwritten.
int GuiElement::GetLine(char *buffer, int n) {
    if (auto *pane = As<GwRichTextSubwindow>(kSubRichText); pane && buffer)
        return pane->GetLine(n, buffer, kElementLineSize);
    return 0;
}

std::optional<std::string> GuiElement::TakeSelectedText() {
    std::optional<std::string> text;
    if (auto *source = As<GwSourceWindow>(kSubSource))
        text = source->QueryText();
    else if (auto *pane = As<GwRichTextSubwindow>(kSubRichText))
        text = pane->QueryText();
    // An empty selection becomes none, so callers have a single case to test.
    if (text && text->empty())
        text.reset();
    return text;
}

// A pane without selected text empties the buffer, whereas an element of another subkind leaves
// its old content in place.
void GuiElement::CopySelectedText(std::string &buffer) {
    if (auto *pane = As<GwRichTextSubwindow>(kSubRichText))
        buffer = pane->QueryText().value_or("");
}

void GuiElement::ClearSelection() {
    if (auto *source = As<GwSourceWindow>(kSubSource))
        source->ClearSelection();
}

void GuiElement::SetSensitive(int on) {
    if (!Mapped())
        return;
    // A menu item is finished here and does not go on to the mirror step at the end.
    if (kind == ElementControl && subkind == kSubMenuItem) {
        if (window)
            window->SetMenuSensitive(itemId, on);
        return;
    }
    // The subkind decides which base class the pointer is cast to, so a new subkind must go into
    // the group its class derives from. A control of an unlisted subkind is not changed, but its
    // mirror item still is.
    if (control) {
        switch (subkind) {
        case kSubList:
        case kSubSource:
        case kSubRichText:
        case kSubEntry:
            static_cast<GwSubwindow *>(control)->SetSensitive(on);
            break;
        case kSubEdit:
        case kSubStatic:
        case kSubComboControl:
        case kSubComboBox:
        case kSubButton:
            static_cast<GwControl *>(control)->SetSensitive(on);
            break;
        default:
            break;
        }
    } else if (containerKind == kContainerButtonRow && container && itemId >= 0) {
        // itemId is a position in the row, not an id: 2 picks the button at position 2, whose own
        // id is then passed on.
        auto *row = static_cast<GwButtonGroup *>(container);
        GwObject *button = row->buttons.At(itemId);
        if (!button)
            return;
        row->SetSensitivity(button->id, on);
    } else {
        return;
    }
    // Keeps the menu item that stands for the same action in step with the control or button.
    if (mirrorId != -1 && window)
        window->SetMenuSensitive(mirrorId, on);
}

void GuiElement::SetToggle(int on) {
    if (kind == ElementControl && subkind == kSubMenuItem && window)
        window->SetMenuToggle(itemId, on);
}

// The state is asked for menu items; any other element answers 1, even a control that SetSensitive
// has greyed.
int GuiElement::IsSensitive() {
    if (kind == ElementControl && subkind == kSubMenuItem && window)
        return window->GetMenuSensitivity(itemId);
    return 1;
}

int GuiElement::ShowDialog(const char *text) {
    if (auto *colour = As<GwColourDialog>(kSubColourDialog)) {
        colour->Display();
    } else if (auto *prompt = As<GwPromptDialog>(kSubPromptDialog)) {
        if (text)
            prompt->defaultText = text;
        // Display returns an allocated string; it is not passed on, so it is freed at once. free
        // accepts null, so no test is needed.
        std::free(prompt->Display());
    } else if (auto *file = As<GwFileDialog>(kSubFileDialog)) {
        std::free(file->Display());
    } else if (auto *data = As<GwDataDialog>(kSubDataDialog)) {
        data->Display();
    } else if (auto *message = As<GwMessageDialog>(kSubMessageDialog)) {
        message->Display();
        return message->result;
    }
    return 0;
}

// The two arguments treat null differently: a null prompt keeps the present one, a null initial
// text clears the old one.
void GuiElement::SetPrompt(const char *initial, const char *prompt) {
    if (auto *dialog = As<GwPromptDialog>(kSubPromptDialog)) {
        if (prompt)
            dialog->prompt = prompt;
        dialog->defaultText = initial ? initial : "";
    }
}

// ---- Making a kind's window

GwWindow *MakeKindWindow(GwWindowDesc &desc, const WindowOptions &settings, const GwMenuTables *menus) {
    desc.id = gwWindowManager.NextId();
    if (menus)
        desc.menu = menus->Bar();
    // A setting of -1 means not set and leaves the description's value. A 480 x 560 description
    // with width 600 and height -1 gives 600 x 560.
    if (settings.x != -1)
        desc.x = settings.x;
    if (settings.y != -1)
        desc.y = settings.y;
    if (settings.width != -1)
        desc.width = settings.width;
    if (settings.height != -1)
        desc.height = settings.height;
    // CreateWindows reads an array ended by a zero row. The description is copied into it, so all
    // changes to desc must be made before this line.
    GwWindowDesc list[2] = {desc, {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
    // A new window is appended, so the old count is its position: with 3 windows listed, the new
    // one is At(3).
    int before = gwWindowManager.windowList.count;
    gwApplication.CreateWindows(list);
    auto *window = static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    // A window whose handle was not made is already in the list, so it is taken out before the
    // failure is returned.
    if (window && !window->handle) {
        gwWindowManager.windowList.Remove(window);
        return nullptr;
    }
    if (window && menus)
        menus->Register(window->id);
    return window;
}

// ---- Managers

KindWindowManager::KindWindowManager(int kind, const char *manager, const char *kindWord, int width,
                                     int height)
    : KindManager(kind), managerName(manager), kindName(kindWord) {
    if (width != -1)
        defaults.width = width;
    if (height != -1)
        defaults.height = height;
}

DebuggerWindow *KindWindowManager::LookupWindow(int id, int complain) {
    // The qualified call runs the base class's lookup, even if a derived manager has its own
    // GetWindow.
    DebuggerWindow *window = DebuggerWindowManager::GetWindow(id);
    if (!window && complain)
        gwErrorReporter.Error("%s::Get%sWindow - unknown Id %d\n", managerName, kindName, id);
    return window;
}

DebuggerWindow *CallbackWindow(DebuggerWindowManager &manager, const char *callback, int id) {
    DebuggerWindow *window = manager.GetWindow(id);
    if (!window)
        gwErrorReporter.Error("%s - unknown Id %d\n", callback, id);
    return window;
}

// ---- Data context

void ShowContextChooser(DebuggerWindow &window, WindowOptions &settings, const char *caption, int raise) {
    if (!window.contextChooser) {
        // Without a chooser manager contextChooser stays null, so the next call tries again. This
        // path returns early, and raise has no effect on a first opening.
        if (CtxManager *choosers = Choosers())
            window.contextChooser = choosers->OpenWindow(settings, &window, caption);
        return;
    }
    window.contextChooser->Refresh(settings, caption);
    if (raise)
        window.contextChooser->BringForward();
}
