// The register window's UI description: menus, popup menu, element table, layout and the
// add-register template.
#include <cstdlib>

#include "debugger/windows/dialogstyle.h"
#include "debugger/windows/registerwindow.h"

namespace {

// Callbacks carry a window id rather than a pointer, so the window is looked up at each event. The
// result is null when there is no manager or no such window, and callers must test it.
RegWindow *Window(int windowId) {
    RegManager *manager = TheRegManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// ---- Menu callbacks

void RegFileMenuCB(int windowId, int itemId) {
    RegWindow *window = Window(windowId);
    if (!window)
        return;
    // Close comes with notify 1, so the owning code window forgets this window; nothing touches it
    // afterwards.
    if (itemId == kRegClose)
        window->Close(1);
    else if (itemId == kRegSave)
        window->Element(kRegElemSaveDialog).ShowDialog();
    else
        gwErrorReporter.Error("RegFileMenuCB - unknown Id %d\n", itemId);
}

// Serves the View menu and the popup menu, whose ids form two runs of five in radix order. Popup
// id 10013 less 10011 gives 2, octal, just as 10003 less 10001 does. Both runs must stay unbroken
// and in the order of the radix table.
void RegDisplayMenuCB(int windowId, int itemId) {
    RegWindow *window = Window(windowId);
    if (!window)
        return;
    if (itemId >= kRegBinary && itemId <= kRegUnsigned)
        window->SetRadix(itemId - kRegBinary);
    else if (itemId >= kRegPopupBinary && itemId < kRegPopupBinary + 5)
        window->SetRadix(itemId - kRegPopupBinary);
    else
        gwErrorReporter.Error("RegDisplayMenuCB - unknown Id %d\n", itemId);
}

void RegEditMenuCB(int windowId, int itemId) {
    RegWindow *window = Window(windowId);
    if (!window)
        return;
    // The menu bar and the popup have separate ids for the same edit. Edit and delete do nothing
    // by themselves when no register name is selected, so no test is needed here.
    switch (itemId) {
    case kRegEditSelected:
    case kRegPopupEdit:
        window->EditSelected();
        break;
    case kRegAdd:
        window->Element(kRegElemAddDialog).ShowDialog();
        break;
    case kRegDelete:
        window->DeleteRegister();
        break;
    default:
        gwErrorReporter.Error("RegEditMenuCB - unknown Id %d\n", itemId);
        break;
    }
}

void SaveDefaultCB(int windowId, int) {
    if (RegWindow *window = Window(windowId))
        window->SaveAsDefault();
}

constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
// Menu tables are passed without a length, so each has to end with this row.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kRegSave, "Save...", 'S', kMenuCommand, RegFileMenuCB, 0, "Save contents to a file"},
    kSeparator,
    {kRegClose, "Close", 'C', kMenuCommand, RegFileMenuCB, 0, "Close this window"},
    kEnd,
};

// Indexed by radix, so the order must match the radix numbers. It has no end row because its rows
// are copied into the View menu and, with other ids, into the popup menu.
constexpr MenuItemDef kRadixRows[] = {
    {kRegBinary, "Binary", 'B', kMenuToggle, RegDisplayMenuCB, 0, "Display as binary values"},
    {kRegHex, "Hexadecimal", 'H', kMenuToggle, RegDisplayMenuCB, 0, "Display as hex values"},
    {kRegOctal, "Octal", 'O', kMenuToggle, RegDisplayMenuCB, 0, "Display as octal values"},
    {kRegSigned, "Signed Decimal", 'S', kMenuToggle, RegDisplayMenuCB, 0, "Display as signed decimal values"},
    {kRegUnsigned, "Unsigned Decimal", 'U', kMenuToggle, RegDisplayMenuCB, 0, "Display as unsigned decimal values"},
};

// The ids stay those of the menu bar, which RegWindow::Create and SetRadix use to tick the current
// radix.
constexpr MenuItemDef kViewMenu[] = {kRadixRows[0], kRadixRows[1], kRadixRows[2], kRadixRows[3], kRadixRows[4], kEnd};

constexpr MenuItemDef kEditMenu[] = {
    {kRegEditSelected, "Edit selected...", 'E', kMenuCommand, RegEditMenuCB, 0, "Edit value of selected register"},
    {kRegAdd, "Add...", 'A', kMenuCommand, RegEditMenuCB, 0, "Add a register to the list"},
    {kRegDelete, "Delete", 'D', kMenuCommand, RegEditMenuCB, 0, "Delete a register from the list"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kRegSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for register window"},
    kEnd,
};

// The row with a null title ends the table.
constexpr MenuBarDef kRegMenuBar[] = {
    {"File", 'F', kFileMenu, "Save and Close commands"},
    {"View", 'V', kViewMenu, "Register display options (radix)"},
    {"Edit", 'E', kEditMenu, "Edit register values and register list"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// Built at the first call and then shared by the register windows. It is static because
// BuildLayout hands out its address.
const GwMenuTables &RegMenuBar() {
    static const GwMenuTables tables(kRegMenuBar);
    return tables;
}

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (RegWindow *window = Window(windowId))
        window->Close(1);
}

// The text belongs to this callback and is freed here, which is possible because GroupChosen keeps
// its own copy in m_Group. The owner pointer is the one BuildLayout stores in the combo.
void GroupPicked(GwForm *, char *text, void *owner) {
    static_cast<RegWindowUI *>(owner)->owner->GroupChosen(text);
    std::free(text);
}

// The selection passes through unchanged; SelectRegister handles a null or empty one.
void ListSelected(int windowId, int, GwListSelection *selection) {
    if (RegWindow *window = Window(windowId))
        window->SelectRegister(selection);
}

// Does the same as Delete in the Edit menu, including doing nothing when no register name is
// selected.
void DeleteKey(int windowId, int, int) {
    if (RegWindow *window = Window(windowId))
        window->DeleteRegister();
}

void RightButton(int windowId, int, int x, int y, int) {
    if (RegWindow *window = Window(windowId))
        window->m_UI->ShowPopupMenu(x, y);
}

// ---- Dialog answers

RegWindowUI *UI(std::intptr_t client) { return reinterpret_cast<RegWindowUI *>(client); }

// The client value is the RegWindowUI pointer given when the dialog was set up. The answer is
// freed whether or not it was accepted, and freeing null is harmless.
int SaveAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        UI(client)->owner->SaveContents(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

// An empty answer that was accepted still goes to ModifyRegister; just a null one is held back.
// The text is freed after the command has been built from it.
int EditAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        UI(client)->owner->ModifyRegister(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

// The add-register answers: a refused address or missing field opens the dialog again with what was
// typed, so that the user can mend it.
int AddAnswered(std::intptr_t client, int result, void *value, int) {
    if (result != kGwAccepted)
        return 1;
    // These point into the answers rather than copying them, so they hold only as long as value
    // does.
    const char *name = "", *address = "", *group = "";
    std::string size, access;
    // The answers end at the entry with id 0, and a null array is treated as having none.
    for (const auto *answer = static_cast<const GwDataResult *>(value); answer && answer->id; ++answer) {
        // A chosen radio button answers with text starting with 'T'. For the edit fields this is
        // computed but plays no part.
        bool on = answer->text && answer->text[0] == 'T';
        switch (answer->id) {
        case 15015:
            name = answer->text;
            break;
        case 15016:
            address = answer->text;
            break;
        case 15017:
            group = answer->text;
            break;
        // Each button sets its option when on and otherwise keeps what an earlier one set, so the
        // order of the answers does not matter. Word and Default have no case here and add no
        // option. Half word with Readonly gives " -s -readonly".
        case 15018:
            size = on ? " -c" : size;
            break;
        case 15019:
            size = on ? " -s" : size;
            break;
        case 15022:
            access = on ? " -readonly" : access;
            break;
        case 15023:
            access = on ? " -writeonly" : access;
            break;
        default:
            break;
        }
    }
    RegWindowUI *ui = UI(client);
    int added = ui->owner->AddRegister(name, address, group, size + access);
    if (added)
        return 0;
    // Modal: the dialog has ended; it is shown again with the answers as they were.
    GwListIterator it(ui->addDialog->dataItems);
    // Matches answers to dialog items by id and makes each answer its item's starting value, radio
    // buttons included. Items without an answer keep what they have.
    while (GwObject *object = it.Next()) {
        auto *item = static_cast<GwDataItem *>(object);
        for (const auto *answer = static_cast<const GwDataResult *>(value); answer && answer->id; ++answer)
            if (answer->id == item->id) {
                item->initialValue = answer->text ? answer->text : "";
                item->hasInitialValue = true;
            }
    }
    // A new attempt from this showing is answered by AddAnswered again, before this call goes on.
    ui->addDialog->Display();
    // The starting values are taken back so that the next Add... from the menu does not open with
    // the refused answers.
    GwListIterator again(ui->addDialog->dataItems);
    while (GwObject *object = again.Next()) {
        auto *item = static_cast<GwDataItem *>(object);
        item->initialValue.clear();
        item->hasInitialValue = false;
    }
    return 1;
}

// ---- Element table

template <auto Member> GwObject *Owned(const RegWindowUI &ui) { return (ui.*Member).get(); }

// The rows follow RegElementIndex from 0 to 8. Edit and Delete have no object of their own and are
// found by menu item id instead. Raw pointers are read through Field and the dialogs held by
// unique_ptr through Owned.
constexpr ElementRow<RegWindowUI> kRegElements[] = {
    {kRegElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kRegElemTitle, ElementTitle, 0, nullptr, -1, -1},
    {kRegElemEdit, ElementControl, kSubMenuItem, nullptr, kRegEditSelected, -1},
    {kRegElemDelete, ElementControl, kSubMenuItem, nullptr, kRegDelete, -1},
    {kRegElemGroup, ElementControl, kSubComboControl, Field<&RegWindowUI::groupCombo>, -1, -1},
    {kRegElemList, ElementControl, kSubList, Field<&RegWindowUI::list>, -1, -1},
    {kRegElemSaveDialog, ElementControl, kSubFileDialog, Owned<&RegWindowUI::saveDialog>, -1, -1},
    {kRegElemAddDialog, ElementControl, kSubDataDialog, Owned<&RegWindowUI::addDialog>, -1, -1},
    {kRegElemEditPrompt, ElementControl, kSubPromptDialog, Owned<&RegWindowUI::editPrompt>, -1, -1},
};

// ---- The add-register template, in dialog units

using namespace dialogstyle;

// The edit and button ids are the ones AddAnswered switches on; the labels and frames take no
// answer and have -1. The group flag on Word and Default starts a new set of radio buttons, so
// size and access are chosen independently of each other. The "Address:" label ends at 18 + 30 =
// 48, clear of the edit at 54.
constexpr DialogItem kAddItems[] = {
    {15015, DialogControl::kEdit, "", 54, 18, 115, 14, kEditStyle},
    {-1, DialogControl::kStatic, "Name:", 18, 21, 22, 8, 0},
    {15016, DialogControl::kEdit, "", 54, 36, 115, 14, kEditStyle},
    // Two units wider than 28, which is a pixel short of "Address:" in the interface face; the
    // edit beside it starts at 54.
    {-1, DialogControl::kStatic, "Address:", 18, 39, 30, 8, 0},
    {15017, DialogControl::kEdit, "", 54, 54, 115, 14, kEditStyle},
    {-1, DialogControl::kStatic, "Group:", 18, 57, 22, 8, 0},
    {-1, DialogControl::kGroupBox, "", 18, 79, 159, 26, 0},
    {15020, DialogControl::kRadioButton, "Word", 26, 87, 33, 10, kStyleGroup | kStyleTabStop},
    {15019, DialogControl::kRadioButton, "Half word", 72, 87, 46, 10, 0},
    {15018, DialogControl::kRadioButton, "Char", 131, 87, 31, 10, 0},
    {-1, DialogControl::kGroupBox, "", 18, 111, 159, 26, 0},
    {15021, DialogControl::kRadioButton, "Default", 24, 119, 39, 10, kStyleGroup | kStyleTabStop},
    {15022, DialogControl::kRadioButton, "Readonly", 72, 119, 46, 10, 0},
    {15023, DialogControl::kRadioButton, "Writeonly", 127, 119, 45, 10, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 50, 151, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 116, 151, 50, 14, kStyleTabStop},
};

// The item count comes from the array, so a new item needs no change here. The name is what
// BuildLayout uses to find the template.
constexpr DialogTemplate kAddDialog = {"DUI_ADD_REGISTER_DLG", "Add", 217, 180, "MS Sans Serif", 8, kDialogStyle,
                                       kAddItems, static_cast<int>(std::size(kAddItems))};

} // namespace

// Called at installation and again for each layout that is built, so the static initialiser makes
// sure the template is registered just once.
void RegisterRegisterDialogs() {
    static const bool registered = [] {
        GwRegisterDialog(&kAddDialog);
        return true;
    }();
    (void)registered;
}

RegWindowUI::~RegWindowUI() = default;

// Builds from the outside in: window, group form, combo inside the form, list, then the dialogs.
// If the window cannot be made it returns 0 before creating anything else. The form, combo and
// list are plain pointers that this class does not delete; the dialogs are its own.
int RegWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Registers", 310, 300, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &RegMenuBar());
    if (!window)
        return 0;
    // Tied to the window before RegWindow::Create greys the menu items through MapElement.
    element.window = window;

    groupForm = new GwForm(gwWindowManager.NextId());
    groupForm->Create(this, window, 1, 300, 42, {26, "Register group", 3, "Select the register group to display", 0});
    window->AddChild(groupForm);
    groupCombo = new GwComboControl(gwWindowManager.NextId());
    // GroupPicked casts its owner argument back to RegWindowUI, so this must be exactly that
    // pointer.
    groupCombo->owner = this;
    groupCombo->Create(groupForm, 0, {26, "Group:", 56, 140, 1, GroupPicked, 0});
    list = new GwListSubwindow(gwWindowManager.NextId());
    // The list is attached to the group form, which therefore has to exist by now.
    list->Create(window, 300, 200,
                 {26, "Registers", 3, "Registers at last event", 12, kGwAttachWidget, 20,
                  static_cast<GwSubwindow *>(groupForm), 13, kGwAttachForm, 1, ListSelected, 29, DeleteKey, 0});
    window->AddChild(list);
    // Keys go to the list, which is how the Delete key reaches DeleteKey.
    window->SetKeysControl(list->handle);

    saveDialog = std::make_unique<GwFileDialog>(&gwApplication);
    // The dialogs get this object's address as client data, and the answer callbacks cast it back.
    // The object must not move while they exist; its copy operations are deleted.
    saveDialog->Initialise(window, {26, "Save Contents", 58, 25, 1, SaveAnswered, 2, static_cast<const void *>(this), 0});
    editPrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    editPrompt->Initialise(window, {26, "Edit", 1, EditAnswered, 2, static_cast<const void *>(this), 0});
    // The template has to be registered before the add dialog names it below.
    RegisterRegisterDialogs();
    addDialog = std::make_unique<GwDataDialog>(&gwApplication);
    // The ids repeat those of kAddItems and of the switch in AddAnswered, so a new field has to be
    // added in all three places.
    addDialog->Init(window, {26, "Add a register", 66, "DUI_ADD_REGISTER_DLG", 63, 1, 70, 15015, 71, "Name:", 70, 15016,
                             71, "Address:", 70, 15017, 71, "Group:", 68, 0, 69, 15020, 71, "Word", 69, 15019, 71,
                             "Half word", 69, 15018, 71, "Char", 68, 0, 69, 15021, 71, "Default", 69, 15022, 71,
                             "Readonly", 69, 15023, 71, "Writeonly", 1, AddAnswered, 2,
                             static_cast<const void *>(this), 0});

    window->Manage(1);
    list->contextCallback = RightButton;
    return 1;
}

GuiElement &RegWindowUI::MapElement(int index) { return MapElementFrom<RegWindowUI>(*this, kRegElements, index); }

void RegWindowUI::SetEditEnabled(int on) {
    editEnabled = on != 0;
    MapElement(kRegElemEdit).SetSensitive(on);
}

// The rows are collected anew at each right click, so they reflect the current selection and
// radix. The edit row is left out, not greyed, when nothing can be edited.
void RegWindowUI::ShowPopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    if (editEnabled) {
        rows.push_back({kRegPopupEdit, "Edit selected...", kNoMnemonic, kMenuCommand, RegEditMenuCB, 0,
                        "Edit selected register"});
        rows.push_back(kSeparator);
    }
    for (int radix = 0; radix <= 4; ++radix) {
        // A copy, since the table is constant. Octal's id changes from 10003 to 10013, which
        // RegDisplayMenuCB maps back to radix 2. The mnemonic is 'x' for the radix in use and none
        // for the others.
        MenuItemDef row = kRadixRows[radix];
        row.id = kRegPopupBinary + radix;
        row.mnemonic = radix == owner->m_Radix ? 'x' : kNoMnemonic;
        rows.push_back(row);
    }
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}
