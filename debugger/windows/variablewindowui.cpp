// The variable window's UI description: menus, popup menu, element table, layout and callbacks.
#include <cstdlib>

#include "debugger/windows/variablewindow.h"

namespace {

// Builds the watch window's menus, panes and prompts, and turns what the user does there into
// calls on VariableWindow. Menu and control callbacks receive a window id and look the window up
// through the manager on each call, so an id the manager does not know ends in nothing. Popup rows
// go through the same callbacks as their menu bar twins and take their enabled and checked state
// from them. The two prompts differ: they hand back the VariableWindowUI pointer given to them in
// BuildLayout. BuildLayout has to succeed before the popup or the scroll callback can use the
// controls.
VariableWindow *Window(int windowId) {
    VariableManager *manager = TheVariableManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// ---- Menu callbacks

void FileMenuCB(int windowId, int) {
    if (VariableWindow *window = Window(windowId))
        window->Close(1);
}

void SaveDefaultCB(int windowId, int) {
    if (VariableWindow *window = Window(windowId))
        window->SaveAsDefault();
}

} // namespace

// Each case takes a menu bar id together with its popup twin, so both menus do the same thing. The
// action lands on the window's current item, not on anything passed in here.
void VarViewMenuCB(int windowId, int itemId) {
    VariableWindow *window = Window(windowId);
    if (!window)
        return;
    // The busy cursor object lives until SetFormat has returned, so it covers the whole change of
    // format.
    auto format = [&](int chosen) {
        GwBusyCursor busy;
        window->SetFormat(chosen);
    };
    switch (itemId) {
    case kVarMenuHex:
    case kVarPopupHex:
        format(kVarHex);
        break;
    case kVarMenuDecimal:
    case kVarPopupDecimal:
        format(kVarDecimal);
        break;
    case kVarMenuAscii:
    case kVarPopupAscii:
        format(kVarAscii);
        break;
    case kVarMenuBinary:
    case kVarPopupBinary:
        format(kVarBinary);
        break;
    case kVarMenuOctal:
    case kVarPopupOctal:
        format(kVarOctal);
        break;
    case kVarRtosView:
    case kVarPopupRtosView:
        window->ToggleRtosView();
        break;
    case kVarDereference:
    case kVarPopupDereference:
        window->Dereference('*');
        break;
    case kVarString:
    case kVarPopupString:
        // The same call as for Dereference; only the prefix tells them apart, '*' for the value
        // pointed to and '$' for a null-terminated string.
        window->Dereference('$');
        break;
    case kVarValue:
    case kVarPopupValue:
        window->ShowValue(1);
        break;
    case kVarArrayElements:
    case kVarPopupArrayElements:
        // This only shows the prompt. The number typed arrives in ElementsAnswered, which passes
        // it to SetArrayElements.
        window->Element(kVarElemArrayPrompt).ShowDialog();
        break;
    case kVarDelete:
    case kVarPopupDelete:
        window->DeleteCurrent();
        break;
    case kVarChangeContext:
    case kVarPopupChangeContext:
        window->ChangeContext();
        break;
    // An id without a case is reported and the window stays as it was, so a new View or popup item
    // needs a case here as well as its table row.
    default:
        gwErrorReporter.Error("VarViewMenuCB - unknown Id %d\n", itemId);
        break;
    }
}

// The two update modes have no popup twins, so only the menu bar ids are tested.
void VarOptsMenuCB(int windowId, int itemId) {
    VariableWindow *window = Window(windowId);
    if (!window)
        return;
    if (itemId == kVarOnEvent)
        window->SetUpdateMode(kVarUpdateOnEvent);
    else if (itemId == kVarFixed)
        window->SetUpdateMode(kVarUpdateFixed);
    else
        gwErrorReporter.Error("VarOptsMenuCB - unknown Id %d\n", itemId);
}

// Opens the memory window for both the Windows menu and the popup's Memory row, which is why the
// popup table names this callback and not VarViewMenuCB for that row.
void VarUpdateMenuCB(int windowId, int itemId) {
    VariableWindow *window = Window(windowId);
    if (!window)
        return;
    if (itemId == kVarMemory || itemId == kVarPopupMemory) {
        GwBusyCursor busy;
        window->OpenMemory();
    } else {
        gwErrorReporter.Error("VarUpdateMenuCB - unknown Id %d\n", itemId);
    }
}

namespace {

constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
// Closes each item table. PopupRows returns its rows without it, and PopupMenu appends it just
// before showing them.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kVarClose, "Close", 'C', kMenuCommand, FileMenuCB, 0, "Close this window"},
    kEnd,
};

// The popup reads the state of these items by id (PopupRow::twin), so an item removed or
// renumbered here must be changed in kPopupRows too.
constexpr MenuItemDef kViewMenu[] = {
    {kVarMenuHex, "Hexadecimal", 'H', kMenuToggle, VarViewMenuCB, 0, "Display as hex number"},
    {kVarMenuDecimal, "Decimal", 'D', kMenuToggle, VarViewMenuCB, 0, "Display as decimal number"},
    {kVarMenuAscii, "ASCII", 'A', kMenuToggle, VarViewMenuCB, 0, "Display as ASCII character"},
    {kVarMenuBinary, "Binary", 'B', kMenuToggle, VarViewMenuCB, 0, "Display as binary number"},
    {kVarMenuOctal, "Octal", 'O', kMenuToggle, VarViewMenuCB, 0, "Display as octal number"},
    kSeparator,
    {kVarRtosView, "Rtos View", 'R', kMenuToggle, VarViewMenuCB, 0, "Treat as RTOS variable"},
    kSeparator,
    {kVarValue, "Value", 'V', kMenuToggle, VarViewMenuCB, 0, "Show undereferenced value of selected variable"},
    {kVarDereference, "Dereference", 'f', kMenuToggle, VarViewMenuCB, 0, "Dereference selected variable"},
    {kVarString, "String", 'S', kMenuToggle, VarViewMenuCB, 0, "Dereference pointer as null-terminated string"},
    kSeparator,
    {kVarArrayElements, "Array Elements...", 'E', kMenuCommand, VarViewMenuCB, 0,
     "Number of array elements to display"},
    {kVarChangeContext, "Change Context...", 'x', kMenuCommand, VarViewMenuCB, 0, "Change data context of variable"},
    {kVarDelete, "Delete", 't', kMenuCommand, VarViewMenuCB, 0, "Deletes variable from display"},
    kEnd,
};

constexpr MenuItemDef kOptionsMenu[] = {
    {kVarOnEvent, "On Event", 'E', kMenuToggle, VarOptsMenuCB, 0, "Update values on events and commands"},
    {kVarFixed, "Fixed", 'F', kMenuToggle, VarOptsMenuCB, 0, "Do not update values automatically"},
    kEnd,
};

constexpr MenuItemDef kWindowsMenu[] = {
    {kVarMemory, "Memory...", 'M', kMenuCommand, VarUpdateMenuCB, 0, "Open memory window on selected variable"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kVarSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for variable window"},
    kEnd,
};

constexpr MenuBarDef kVarMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"View", 'V', kViewMenu, "View formats for selected variable"},
    {"Options", 'O', kOptionsMenu, "Update mode of window"},
    {"Windows", 'W', kWindowsMenu, "Display other windows"},
    {"Preferences", 'P', kPreferencesMenu, "Save window position and size"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built on the first call and shared by the variable windows after that. They hold
// no window of their own: the callbacks learn which window is meant from the id they receive.
const GwMenuTables &VarMenuBar() {
    static const GwMenuTables tables(kVarMenuBar);
    return tables;
}

// The popup rows, each with its menu bar twin, in the popup's groups (0 to 4).
struct PopupRow {
    // PopupRows puts a separator wherever this differs from the last row shown, so the rows of one
    // group must stand next to each other in kPopupRows.
    int group;
    MenuItemDef row;
    // The menu bar item whose enabled state decides whether the row appears and whose check mark
    // the row copies.
    int twin;
};
// The toggles carry no mnemonic because PopupRows uses that field for their check mark. Group 2
// holds the three ways to look at a pointer and has a rule of its own there: its rows appear only
// when at least two of them are enabled.
constexpr PopupRow kPopupRows[] = {
    {0, {kVarPopupHex, "Hexadecimal", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Display as hex number"}, kVarMenuHex},
    {0, {kVarPopupDecimal, "Decimal", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Display as decimal number"},
     kVarMenuDecimal},
    {0, {kVarPopupAscii, "ASCII", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Display as ASCII character"},
     kVarMenuAscii},
    {0, {kVarPopupBinary, "Binary", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Display as binary number"},
     kVarMenuBinary},
    {0, {kVarPopupOctal, "Octal", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Display as octal number"}, kVarMenuOctal},
    {1, {kVarPopupRtosView, "Rtos View", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0, "Treat as RTOS variable"},
     kVarRtosView},
    {2,
     {kVarPopupValue, "Value", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0,
      "Show undereferenced value of selected variable"},
     kVarValue},
    {2,
     {kVarPopupDereference, "Dereference", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0,
      "Dereference selected variable"},
     kVarDereference},
    {2,
     {kVarPopupString, "String", kNoMnemonic, kMenuToggle, VarViewMenuCB, 0,
      "Dereference pointer as null-terminated string"},
     kVarString},
    {3,
     {kVarPopupArrayElements, "Array Elements...", kNoMnemonic, kMenuCommand, VarViewMenuCB, 0,
      "Number of array elements to display"},
     kVarArrayElements},
    {3,
     {kVarPopupChangeContext, "Change Context...", kNoMnemonic, kMenuCommand, VarViewMenuCB, 0,
      "Change data context of variable"},
     kVarChangeContext},
    {3, {kVarPopupDelete, "Delete", kNoMnemonic, kMenuCommand, VarViewMenuCB, 0, "Deletes variable from display"},
     kVarDelete},
    {4,
     {kVarPopupMemory, "Memory...", kNoMnemonic, kMenuCommand, VarUpdateMenuCB, 0,
      "Open memory window on selected variable"},
     kVarMemory},
};

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (VariableWindow *window = Window(windowId))
        window->Close(1);
}

void AddEntered(int windowId, int, const char *text) {
    if (VariableWindow *window = Window(windowId)) {
        GwBusyCursor busy;
        // AddVariable takes a std::string, which must not be built from a null pointer, so a null
        // text becomes an empty one.
        window->AddVariable(text ? text : "");
    }
}

void NamesSelected(int windowId, int, GwListSelection *) {
    // The argument tells OnListClick which list was clicked: 0 for the names, 1 for the values.
    if (VariableWindow *window = Window(windowId))
        window->OnListClick(0);
}

void ValuesSelected(int windowId, int, GwListSelection *) {
    if (VariableWindow *window = Window(windowId))
        window->OnListClick(1);
}

// Either list scrolled: the other one shows the same first line.
void Scrolled(int windowId, int listId, int) {
    VariableWindow *window = Window(windowId);
    if (!window || !window->m_UI)
        return;
    VariableWindowUI &ui = *window->m_UI;
    // An id other than that of the names list is taken as the values list, so this callback may
    // only be attached to these two.
    GwListSubwindow *from = listId == ui.names->id ? ui.names : ui.values;
    GwListSubwindow *to = from == ui.names ? ui.values : ui.names;
    int top = from->GetScrollPosition();
    if (to->GetScrollPosition() != top)
        to->SetTopIndex(top);
}

void DeleteKey(int windowId, int, int) {
    if (VariableWindow *window = Window(windowId))
        window->DeleteCurrent();
}

void RightButton(int windowId, int, int x, int y, int) {
    if (VariableWindow *window = Window(windowId))
        window->m_UI->PopupMenu(x, y);
}

// Turns a prompt's client value back into the pointer BuildLayout passed as `this`. The type must
// stay the same on both sides, since the value travels as an untyped pointer.
VariableWindowUI *UI(std::intptr_t client) { return reinterpret_cast<VariableWindowUI *>(client); }

int ValueAnswered(std::intptr_t client, int result, void *value, int) {
    // A cancelled prompt, or one without a text, leaves the variable unchanged.
    if (result == kGwAccepted && value)
        UI(client)->owner->AssignCurrent(static_cast<const char *>(value));
    // The callback frees the text whatever the result, and free accepts null. AssignCurrent works
    // on a std::string made from the text, so the call has to come before this line.
    std::free(value);
    return 0;
}

// Follows the same ownership rule as ValueAnswered: the text is used only when accepted and freed
// in either case. It is passed on unparsed, so a text that is not a number reaches
// SetArrayElements as typed.
int ElementsAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value) {
        GwBusyCursor busy;
        UI(client)->owner->SetArrayElements(static_cast<const char *>(value));
    }
    std::free(value);
    return 0;
}

// ---- Element table

template <auto Member> GwObject *Owned(const VariableWindowUI &ui) { return (ui.*Member).get(); }

// Ties each VarElementIndex to what it stands for: controls and prompts are reached through a
// member of the UI, menu items through their menu bar id. Popup ids do not appear, as the popup
// has no state of its own. The rows follow the order of the enum.
constexpr ElementRow<VariableWindowUI> kVarElements[] = {
    {kVarElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kVarElemStatus, ElementStatusLine, 0, nullptr, -1, -1},
    {kVarElemTitle, ElementTitle, 0, nullptr, -1, -1},
    {kVarElemAdd, ElementControl, kSubEdit, Field<&VariableWindowUI::addField>, -1, -1},
    {kVarElemScope, ElementControl, kSubRichText, Field<&VariableWindowUI::scope>, -1, -1},
    {kVarElemNames, ElementControl, kSubList, Field<&VariableWindowUI::names>, -1, -1},
    {kVarElemValues, ElementControl, kSubList, Field<&VariableWindowUI::values>, -1, -1},
    {kVarElemArrayPrompt, ElementControl, kSubPromptDialog, Owned<&VariableWindowUI::arrayPrompt>, -1, -1},
    {kVarElemValuePrompt, ElementControl, kSubPromptDialog, Owned<&VariableWindowUI::valuePrompt>, -1, -1},
    {kVarElemAscii, ElementControl, kSubMenuItem, nullptr, kVarMenuAscii, -1},
    {kVarElemDecimal, ElementControl, kSubMenuItem, nullptr, kVarMenuDecimal, -1},
    {kVarElemHex, ElementControl, kSubMenuItem, nullptr, kVarMenuHex, -1},
    {kVarElemBinary, ElementControl, kSubMenuItem, nullptr, kVarMenuBinary, -1},
    {kVarElemOctal, ElementControl, kSubMenuItem, nullptr, kVarMenuOctal, -1},
    {kVarElemRtosView, ElementControl, kSubMenuItem, nullptr, kVarRtosView, -1},
    {kVarElemDereference, ElementControl, kSubMenuItem, nullptr, kVarDereference, -1},
    {kVarElemString, ElementControl, kSubMenuItem, nullptr, kVarString, -1},
    {kVarElemValue, ElementControl, kSubMenuItem, nullptr, kVarValue, -1},
    {kVarElemArrayElements, ElementControl, kSubMenuItem, nullptr, kVarArrayElements, -1},
    {kVarElemDelete, ElementControl, kSubMenuItem, nullptr, kVarDelete, -1},
    {kVarElemMemory, ElementControl, kSubMenuItem, nullptr, kVarMemory, -1},
    {kVarElemChangeContext, ElementControl, kSubMenuItem, nullptr, kVarChangeContext, -1},
    {kVarElemOnEvent, ElementControl, kSubMenuItem, nullptr, kVarOnEvent, -1},
    {kVarElemFixed, ElementControl, kSubMenuItem, nullptr, kVarFixed, -1},
};

} // namespace

// The prompts go with their unique_ptrs. The window and its panes are plain pointers and are not
// deleted here.
VariableWindowUI::~VariableWindowUI() = default;

// Creates the panes from top to bottom, because each one is attached to a pane made before it:
// scope to the form, both lists to scope, and values also to names. Returns 1 on success, or 0
// with `window` null when the window or the scope pane could not be made.
int VariableWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Variables", 450, 350, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &VarMenuBar());
    if (!window)
        return 0;
    element.window = window;

    addForm = new GwForm(gwWindowManager.NextId());
    addForm->Create(this, window, 1, 450, 40, {3, "Add variable to display", 0});
    window->AddChild(addForm);
    addLabel = new GwStatic(gwWindowManager.NextId());
    addLabel->Initialise(addForm, 80, 20, {26, "Add variable:", 51, 10, 52, 14, 0});
    addField = new GwEdit(gwWindowManager.NextId());
    addField->Initialise(addForm, 200, 25, {1, AddEntered, 51, 90, 52, 9, 0});
    window->SetKeysControl(addField->handle);

    // One line of scope: the pane has no scroll bars, which would leave it no room for the line.
    scope = new GwRichTextSubwindow(gwWindowManager.NextId());
    scope->Create(window, 450, 55,
                  {26, "Scope", 3, "Scope of selected variable", 12, kGwAttachWidget, 20,
                   static_cast<GwSubwindow *>(addForm), 53, 0, 31, 0, 0});
    if (!scope->handle) {
        delete scope;
        scope = nullptr;
        gwWindowManager.windowList.Remove(window);
        window = nullptr;
        return 0;
    }
    window->AddChild(scope);

    // The names list ends at half the window's width; the values list takes the rest.
    names = new GwListSubwindow(gwWindowManager.NextId());
    names->Create(window, 450, 0,
                  {26, "  Variables", 3, "Variable names list. Click to expand/shrink", 12, kGwAttachWidget, 20,
                   static_cast<GwSubwindow *>(scope), 11, kGwAttachNone, 15, 50, 13, kGwAttachForm, 30, kGwSingle,
                   1, NamesSelected, 29, DeleteKey, 32, Scrolled, 0});
    window->AddChild(names);
    values = new GwListSubwindow(gwWindowManager.NextId());
    // Needs `names` to exist already, since its left edge is attached to that list. It shares
    // DeleteKey and Scrolled with the names list, so Delete and scrolling work the same from
    // either side.
    values->Create(window, 450, 0,
                   {26, "Values", 3, "Variable values list. Click to edit", 12, kGwAttachWidget, 20,
                    static_cast<GwSubwindow *>(scope), 10, kGwAttachWidget, 18, static_cast<GwSubwindow *>(names), 13,
                    kGwAttachForm, 30, kGwSingle, 1, ValuesSelected, 29, DeleteKey, 32, Scrolled, 0});
    window->AddChild(values);
    // Both lists walk the variables as a tree: Up and Down move, Right and Left expand and collapse.
    const int windowId = window->id;
    for (GwListSubwindow *list : {names, values})
        list->treeKeys = [windowId](int key) {
            // Captures the id and looks the window up at each key press, so the handler holds no
            // pointer that could outlive the window. False means the key was not used here.
            VariableWindow *variables = Window(windowId);
            return variables && variables->OnTreeKey(key);
        };

    valuePrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    // The prompt keeps this object's address for ValueAnswered, so the UI must stay where it is
    // while the prompts exist; the class cannot be copied.
    valuePrompt->Initialise(window, {26, "Enter New Value", 59, "Value :", 1, ValueAnswered, 2,
                                     static_cast<const void *>(this), 0});
    arrayPrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    arrayPrompt->Initialise(window, {26, "Enter Array Elements", 59, "Number of array elements :", 1,
                                     ElementsAnswered, 2, static_cast<const void *>(this), 0});

    window->Manage(1);
    // The popup opens from the Add form and the scope pane as well as from the lists.
    for (GwSubwindow *pane : {static_cast<GwSubwindow *>(addForm), static_cast<GwSubwindow *>(scope),
                              static_cast<GwSubwindow *>(names), static_cast<GwSubwindow *>(values)})
        pane->contextCallback = RightButton;
    return 1;
}

GuiElement &VariableWindowUI::MapElement(int index) {
    return MapElementFrom<VariableWindowUI>(*this, kVarElements, index);
}

// Works in two passes, because whether a group 2 row appears depends on how many of that group are
// enabled. With Hexadecimal, Decimal, Value and Delete enabled, the first pass counts 1, so Value
// is left out and the result is Hexadecimal, Decimal, a separator and Delete.
std::vector<MenuItemDef> VariableWindowUI::PopupRows() {
    std::vector<MenuItemDef> rows;
    // (GwWindow's names: GetMenuSensitivity answers whether an item is enabled, IsMenuSensitive
    // whether it shows its check mark.)
    auto enabled = [&](int twin) { return window->GetMenuSensitivity(twin) != 0; };
    int dereferencing = 0;
    for (const PopupRow &p : kPopupRows)
        if (p.group == 2 && enabled(p.twin))
            ++dereferencing;
    int lastGroup = -1;
    for (const PopupRow &p : kPopupRows) {
        // A skipped row leaves lastGroup alone, so a group with nothing to show adds no separator.
        if (!enabled(p.twin) || (p.group == 2 && dereferencing < 2))
            continue;
        // The value -1 means that no row has been added yet, which keeps a separator from coming
        // first. As one is added only right before a row, none can come last either.
        if (lastGroup != -1 && p.group != lastGroup)
            rows.push_back(kSeparator);
        lastGroup = p.group;
        // A copy, because the table is constant and the check mark differs from one call to the
        // next.
        MenuItemDef row = p.row;
        // In a popup toggle the mnemonic field carries the check mark: 'x' when the twin is
        // checked, kNoMnemonic when it is not.
        if (row.kind == kMenuToggle)
            row.mnemonic = window->IsMenuSensitive(p.twin) ? 'x' : kNoMnemonic;
        rows.push_back(row);
    }
    return rows;
}

void VariableWindowUI::PopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows = PopupRows();
    // Tested before the end row is added; afterwards the list would never be empty.
    if (rows.empty())
        return;
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}
