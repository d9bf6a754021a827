// The memory window's UI description: menus, popup menu, element table, layout, the dialogs'
// templates and answers.
#include <cstdlib>
#include <cstring>

#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/dialogstyle.h"
#include "debugger/windows/memorywindow.h"

namespace {

// ---- Finding the window of a callback

MemWindow *Window(int windowId) {
    // Callbacks carry a window id, not a pointer, so the window is looked up afresh on each call.
    // The manager may not be installed, and the callers test for null and then do nothing.
    MemManager *manager = TheMemManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// ---- Menu callbacks

void FileMenuCB(int windowId, int itemId) {
    MemWindow *window = Window(windowId);
    if (!window)
        return;
    // The three dialog items just open a dialog. The work follows in SaveAnswered, DumpAnswered or
    // FillAnswered, once the dialog hands over its answer.
    switch (itemId) {
    case kMemSaveContents:
        window->Element(kMemElemSaveDialog).ShowDialog();
        break;
    case kMemDump:
        window->Element(kMemElemDumpDialog).ShowDialog();
        break;
    case kMemFill:
        window->Element(kMemElemFillDialog).ShowDialog();
        break;
    case kMemClose:
        window->Close(1);
        break;
    default:
        break;
    }
}

// Ties a menu bar id and its popup twin to the constant that SetFormat or SetSize takes.
// ShowPopupMenu pairs these records with kFormatRows and kSizeRows by index, so both tables must
// keep the same order.
struct IdValue {
    int id;
    int twin;
    int value;
};
// The format and size items with their popup twins.
constexpr IdValue kFormatItems[] = {{kMemHex, 10025, kMemFormatHex},          {kMemDecimal, 10026, kMemFormatDecimal},
                                    {kMemUnsigned, 10027, kMemFormatUnsigned}, {kMemAscii, 10028, kMemFormatAscii},
                                    {kMemBinary, 10029, kMemFormatBinary},     {kMemOctal, 10030, kMemFormatOctal}};
// kMemLongLong has no popup twin and therefore no record here; ViewSizeCB handles that id by
// itself. The order must stay that of kSizeRows.
constexpr IdValue kSizeItems[] = {{kMemChar, 10031, kMemSizeChar},         {kMemShort, 10032, kMemSizeShort},
                                  {kMemLong, 10033, kMemSizeLong},         {kMemFloat, 10034, kMemSizeFloat},
                                  {kMemDouble, 10035, kMemSizeDouble},     {kMemInstructions, 10036, kMemSizeInstruction},
                                  {kMemStrings, 10037, kMemSizeString},    {kMemStatements, 10038, kMemSizeStatement}};

// Serves the bar and the popup alike, since either id of a record selects its value. For example,
// 10028 matches the twin of the Ascii record, so SetFormat gets kMemFormatAscii and a request to
// redisplay. An id in neither column is reported and changes nothing.
void ViewFormatCB(int windowId, int itemId) {
    MemWindow *window = Window(windowId);
    if (!window)
        return;
    for (const IdValue &item : kFormatItems)
        if (item.id == itemId || item.twin == itemId) {
            GwBusyCursor busy;
            window->SetFormat(item.value, 1);
            return;
        }
    gwErrorReporter.Error("ViewFormatCB - unknown Id %d\n", itemId);
}

void ViewSizeCB(int windowId, int itemId) {
    MemWindow *window = Window(windowId);
    if (!window)
        return;
    // -1 stands for "no match", because 0 is a real size (kMemSizeChar). The long long id is
    // settled before the search, as kSizeItems has no record for it.
    int size = itemId == kMemLongLong ? kMemSizeLongLong : -1;
    for (const IdValue &item : kSizeItems)
        if (item.id == itemId || item.twin == itemId)
            size = item.value;
    if (size < 0) {
        gwErrorReporter.Error("ViewSizeCB - unknown Id %d\n", itemId);
        return;
    }
    GwBusyCursor busy;
    window->SetSize(size, 1);
}

// The item id is ignored, so the bar row and its popup twin can share this callback. LocateCB and
// EditSelectionCB work the same way.
void ChangeContextCB(int windowId, int) {
    if (MemWindow *window = Window(windowId))
        window->OpenContextChooser(1);
}

void LocateCB(int windowId, int) {
    if (MemWindow *window = Window(windowId))
        window->LocateToSource();
}

void EditSelectionCB(int windowId, int) {
    if (MemWindow *window = Window(windowId))
        window->EditSelection();
}

void SetMemoryCB(int windowId, int) {
    if (MemWindow *window = Window(windowId))
        window->Element(kMemElemMemSetDialog).ShowDialog();
}

void SaveDefaultCB(int windowId, int) {
    if (MemWindow *window = Window(windowId))
        window->SaveAsDefault();
}

// The flag is read back from the menu item through IsMenuSensitive, the same call ShowPopupMenu
// uses to copy a check mark to the popup. GetMenuSensitivity is the one asked whether a row is
// offered. BuildLayout sets the toggle to 1 to agree with the initial m_FollowDimension.
void FollowDimensionCB(int windowId, int itemId) {
    if (MemWindow *window = Window(windowId); window && window->window)
        window->m_FollowDimension = window->window->IsMenuSensitive(itemId);
}

} // namespace

// The breakpoint items of the bar and of the popup menu.
void CommandBreakCB(int windowId, int itemId) {
    MemWindow *window = Window(windowId);
    if (!window)
        return;
    // The bar id and the popup id of a row lead to the same call; the argument 1 asks for a data
    // breakpoint, 0 for an ordinary one.
    if (itemId == kMemSetBreakpoint || itemId == kMemPopupSetBreakpoint)
        window->SetBreakpoint(0);
    else if (itemId == kMemSetDataBreakpoint || itemId == kMemPopupSetDataBreakpoint)
        window->SetBreakpoint(1);
    else
        gwErrorReporter.Error("CommandBreakCB - unknown Id %d\n", itemId);
}

namespace {

constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
// The menu tables are passed without a count, so this row has to close each of them, including the
// one ShowPopupMenu builds at run time.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kMemSaveContents, "Save Contents...", 'S', kMenuCommand, FileMenuCB, 0, "Save window display contents to a file"},
    kSeparator,
    {kMemDump, "Dump Memory...", 'D', kMenuCommand, FileMenuCB, 0, "Dump memory area to a file"},
    {kMemFill, "Fill Memory...", 'F', kMenuCommand, FileMenuCB, 0, "Fill memory area from a file"},
    kSeparator,
    {kMemClose, "Close", 'C', kMenuCommand, FileMenuCB, 0, "Close this window"},
    kEnd,
};

// The View rows; the popup twins repeat them with their own ids.
constexpr MenuItemDef kFormatRows[] = {
    {kMemHex, "Hexadecimal", 'H', kMenuToggle, ViewFormatCB, 0, "Display memory as hexadecimal"},
    {kMemDecimal, "Decimal", 'm', kMenuToggle, ViewFormatCB, 0, "Display memory as signed decimal"},
    {kMemUnsigned, "Unsigned Decimal", 'U', kMenuToggle, ViewFormatCB, 0, "Display memory as unsigned decimal"},
    {kMemAscii, "Ascii", 'A', kMenuToggle, ViewFormatCB, 0, "Display memory as ASCII characters"},
    {kMemBinary, "Binary", 'B', kMenuToggle, ViewFormatCB, 0, "Display memory as binary"},
    {kMemOctal, "Octal", 'O', kMenuToggle, ViewFormatCB, 0, "Display memory as octal"},
};
// Shared by the View menu and the popup. A new row also needs a record at the same index in
// kSizeItems, an entry in kViewMenu and a higher count in the toggles call of ShowPopupMenu.
constexpr MenuItemDef kSizeRows[] = {
    {kMemChar, "Char", 'C', kMenuToggle, ViewSizeCB, 0, "Display memory as 1 byte integers"},
    {kMemShort, "Short", 'S', kMenuToggle, ViewSizeCB, 0, "Display memory as 2 byte integers"},
    {kMemLong, "Long", 'L', kMenuToggle, ViewSizeCB, 0, "Display memory as 4 byte integers"},
    {kMemFloat, "Float", 'F', kMenuToggle, ViewSizeCB, 0, "Display memory as 4 byte IEEE reals"},
    {kMemDouble, "Double", 'D', kMenuToggle, ViewSizeCB, 0, "Display memory as 8 byte IEEE reals"},
    {kMemInstructions, "Instructions", 'I', kMenuToggle, ViewSizeCB, 0, "Display memory as instructions"},
    {kMemStrings, "Strings", 'r', kMenuToggle, ViewSizeCB, 0, "Display memory as null-terminated strings"},
    {kMemStatements, "Statements", 't', kMenuToggle, ViewSizeCB, 0,
     "Interpret memory as addresses of statement references"},
};
// Kept apart from the View menu because the popup adds a twin of it as its last entry.
constexpr MenuItemDef kChangeContextRow = {kMemChangeContext, "Change Context...", 'x', kMenuCommand, ChangeContextCB,
                                           0, "Change data context of window"};

// The rows are picked by index, not taken as a whole array, so a row added to kFormatRows or
// kSizeRows does not appear on the bar until it is listed here.
constexpr MenuItemDef kViewMenu[] = {
    kChangeContextRow, kSeparator,    kFormatRows[0], kFormatRows[1], kFormatRows[2], kFormatRows[3],
    kFormatRows[4],    kFormatRows[5], kSeparator,    kSizeRows[0],   kSizeRows[1],   kSizeRows[2],
    kSizeRows[3],      kSizeRows[4],  kSizeRows[5],   kSizeRows[6],   kSizeRows[7],   kEnd,
};

// The commands that act on the selection, shared with the popup. ShowPopupMenu matches them by
// index with its own list of twin ids, so reordering these rows means reordering that list.
constexpr MenuItemDef kCommandRows[] = {
    {kMemSetBreakpoint, "Set Breakpoint", 'B', kMenuCommand, CommandBreakCB, 0, "Set breakpoint on highlighted address"},
    {kMemSetDataBreakpoint, "Set Data Breakpoint", 'D', kMenuCommand, CommandBreakCB, 0,
     "Set data breakpoint on highlighted address"},
    {kMemLocate, "Locate to source", 'L', kMenuCommand, LocateCB, 0, "Locate highlighted address in source window"},
    {kMemEditSelection, "Edit selection...", 'E', kMenuCommand, EditSelectionCB, 0, "Edit highlighted text"},
};

// Set Memory is written here and not in kCommandRows because it takes its address from a dialog
// instead of the selection, and so has no place among the popup's selection commands.
constexpr MenuItemDef kCommandMenu[] = {
    kCommandRows[0], kCommandRows[1], kSeparator, kCommandRows[2], kSeparator, kCommandRows[3],
    {kMemSetMemory, "Set Memory...", 'S', kMenuCommand, SetMemoryCB, 0, "Set memory to byte value"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kMemSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for memory window"},
    {kMemFollowDimension, "Follow dimension", 'F', kMenuToggle, FollowDimensionCB, 0,
     "Number of rows and columns follows window dimension"},
    kEnd,
};

constexpr MenuBarDef kMemMenuBar[] = {
    {"File", 'F', kFileMenu, "Save, and close options"},
    {"View", 'V', kViewMenu, "Change format to display"},
    {"Command", 'C', kCommandMenu, "Set breakpoints & watchpoints on address"},
    {"Preferences", 'P', kPreferencesMenu, "Save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The static is built on the first call and then shared by the memory windows created later, so
// the menu tables are constructed once.
const GwMenuTables &MemMenuBar() {
    static const GwMenuTables tables(kMemMenuBar);
    return tables;
}

// A popup twin of a bar row: its own id, no mnemonic.
MenuItemDef Twin(const MenuItemDef &row, int id) {
    // Label, callback and help text are copied, so the callback receives the twin id and has to
    // accept it or ignore it. The mnemonic is cleared because ShowPopupMenu reuses that field to
    // mark a checked row.
    MenuItemDef twin = row;
    twin.id = id;
    twin.mnemonic = kNoMnemonic;
    return twin;
}

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (MemWindow *window = Window(windowId))
        window->Close(1);
}

// The control passes ownership of the text, which is freed at once because ApplyEntries gets no
// text, just the flag to add the entry to the history. The owner pointer is the MemWindowUI that
// BuildLayout gave to the combo box, so the cast must name that type.
void AddressEntered(GwForm *, char *text, void *owner) {
    std::free(text);
    GwBusyCursor busy;
    static_cast<MemWindowUI *>(owner)->owner->ApplyEntries(1);
}

// Shared by the Lines and Cols fields. It applies the entries like AddressEntered but passes 0, so
// a changed count does not ask for a history entry.
void CountEntered(int windowId, int, const char *) {
    if (MemWindow *window = Window(windowId)) {
        GwBusyCursor busy;
        window->ApplyEntries(0);
    }
}

// The callback's arguments do not tell which way to page, so the kind is fixed at compile time and
// each button gets its own instance. Kinds 1 to 4 are those of BuildDisplayCommand: previous page,
// next page, one row back, one row forward.
template <int Kind> void PageButton(int windowId, int, const char *) {
    if (MemWindow *window = Window(windowId))
        window->Display(Kind);
}

// The text is released before the search, since Find takes no argument; Enter in the field and the
// button beside it (FindButton) thus run the same search.
void FindEntered(GwForm *, char *text, void *owner) {
    std::free(text);
    GwBusyCursor busy;
    static_cast<MemWindowUI *>(owner)->owner->Find();
}

void FindButton(int windowId, int, const char *) {
    if (MemWindow *window = Window(windowId)) {
        GwBusyCursor busy;
        window->Find();
    }
}

// The size is passed on whether or not "Follow dimension" is checked; no test of m_FollowDimension
// is made at this point.
void PaneResized(int windowId, int width, int height) {
    if (MemWindow *window = Window(windowId))
        window->DimensionChange(width, height);
}

void RightButton(int windowId, int, int x, int y, int) {
    if (MemWindow *window = Window(windowId))
        window->m_UI->ShowPopupMenu(x, y);
}

// ---- Dialog answers

MemWindow *Owner(std::intptr_t client) { return reinterpret_cast<MemWindowUI *>(client)->owner; }

// The file and prompt dialogs hand over a new text, freed here.
int SaveAnswered(std::intptr_t client, int result, void *value, int) {
    // The text is freed on acceptance and on cancel alike, and freeing null does nothing.
    // SaveContents must be done with the pointer when it returns. EditAnswered follows the same
    // rule for Modify.
    if (result == kGwAccepted && value)
        Owner(client)->SaveContents(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

int EditAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->Modify(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

// The answers of a data dialog by control id, and the type letter of the chosen radio button.
struct Answers {
    // These pointers borrow the text of the dialog's result and must not be kept after the answer
    // callback. A field the dialog does not have stays null: Fill has no length, Set Memory no
    // file. A type of 0 means that no radio button was on.
    const char *file = nullptr, *address = nullptr, *length = nullptr, *byte = nullptr;
    int type = 0;
    explicit Answers(void *value) {
        // The result is an array closed by a record with id 0; a null result leaves the defaults
        // in place.
        for (const auto *result = static_cast<const GwDataResult *>(value); result && result->id; ++result) {
            // A radio button reports its state as text, and a leading 'T' means on. The flag is
            // worked out for edit fields too but is used just for the three type buttons, so an
            // address that starts with 'T' has no effect on the type.
            bool on = result->text && result->text[0] == 'T';
            switch (result->id) {
            case 15006:
                file = result->text;
                break;
            case 15005:
                address = result->text;
                break;
            case 15007:
                length = result->text;
                break;
            case 15014:
                byte = result->text;
                break;
            case 15009:
                // A button that is off keeps what an earlier one set, so the order of the records
                // does not matter. With Binary chosen, Hex leaves 0, Binary sets 'b' and S-record
                // leaves 'b'.
                type = on ? 'h' : type;
                break;
            case 15010:
                type = on ? 'b' : type;
                break;
            case 15011:
                type = on ? 's' : type;
                break;
            default:
                break;
            }
        }
    }
};

// Unlike SaveAnswered, this does not free the value; the strings in Answers point into it and are
// used during the call to Dump. A cancelled dialog has no effect.
int DumpAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted) {
        Answers answers(value);
        Owner(client)->Dump(answers.type, answers.file, answers.address, answers.length);
    }
    return 0;
}

int FillAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted) {
        Answers answers(value);
        Owner(client)->Fill(answers.type, answers.file, answers.address);
    }
    return 0;
}

int MemSetAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted) {
        Answers answers(value);
        Owner(client)->MemSet(answers.address, answers.byte, answers.length);
    }
    return 0;
}

// ---- Element table

template <auto Member> GwObject *Owned(const MemWindowUI &ui) { return (ui.*Member).get(); }

// A menu item has no field in MemWindowUI, so its row carries the bar's item id in place of an
// accessor.
constexpr ElementRow<MemWindowUI> Item(int index, int id) {
    return {index, ElementControl, kSubMenuItem, nullptr, id, -1};
}

// Maps an element index to a control, dialog or menu item. Controls are raw pointers read through
// Field, while dialogs are held by unique_ptr and need Owned. Indexes 14 to 27 have no names in
// MemElementIndex, and they do not follow the menu's order: 17 is Double and 18 is Float.
constexpr ElementRow<MemWindowUI> kMemElements[] = {
    {kMemElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kMemElemTitle, ElementTitle, 0, nullptr, -1, -1},
    {kMemElemContents, ElementControl, kSubRichText, Field<&MemWindowUI::contents>, -1, -1},
    {kMemElemAddress, ElementControl, kSubComboBox, Field<&MemWindowUI::addressCombo>, -1, -1},
    {kMemElemFind, ElementControl, kSubComboBox, Field<&MemWindowUI::findCombo>, -1, -1},
    {kMemElemLines, ElementControl, kSubEdit, Field<&MemWindowUI::linesEdit>, -1, -1},
    {kMemElemCols, ElementControl, kSubEdit, Field<&MemWindowUI::colsEdit>, -1, -1},
    {kMemElemSaveDialog, ElementControl, kSubFileDialog, Owned<&MemWindowUI::saveDialog>, -1, -1},
    {kMemElemDumpDialog, ElementControl, kSubDataDialog, Owned<&MemWindowUI::dumpDialog>, -1, -1},
    {kMemElemFillDialog, ElementControl, kSubDataDialog, Owned<&MemWindowUI::fillDialog>, -1, -1},
    {kMemElemMemSetDialog, ElementControl, kSubDataDialog, Owned<&MemWindowUI::memSetDialog>, -1, -1},
    {kMemElemEditPrompt, ElementControl, kSubPromptDialog, Owned<&MemWindowUI::editPrompt>, -1, -1},
    Item(14, kMemChar),
    Item(15, kMemShort),
    Item(16, kMemLong),
    Item(17, kMemDouble),
    Item(18, kMemFloat),
    Item(19, kMemInstructions),
    Item(20, kMemStrings),
    Item(21, kMemStatements),
    Item(22, kMemAscii),
    Item(23, kMemBinary),
    Item(24, kMemHex),
    Item(25, kMemOctal),
    Item(26, kMemDecimal),
    Item(27, kMemUnsigned),
    Item(kMemElemEditSelection, kMemEditSelection),
};

// ---- The dialogs' templates, in dialog units

using namespace dialogstyle;

// The control ids are a contract with Answers and with the list passed to dumpDialog->Init. An id
// changed here alone would fall into the default case of Answers and its field would stay null.
// The group style on Hex and again on OK marks off the three radio buttons as one group.
constexpr DialogItem kDumpItems[] = {
    {15030, DialogControl::kStatic, "File :", 15, 12, 48, 13, 0},
    {15006, DialogControl::kEdit, "", 72, 9, 134, 16, kEditStyle},
    {15008, DialogControl::kPushButton, "Browse...", 215, 9, 50, 16, kStyleTabStop},
    {15031, DialogControl::kStatic, "Address :", 15, 33, 48, 13, 0},
    {15005, DialogControl::kEdit, "", 72, 30, 89, 16, kEditStyle},
    {15032, DialogControl::kStatic, "Length :", 15, 54, 48, 13, 0},
    {15007, DialogControl::kEdit, "", 72, 51, 89, 16, kEditStyle},
    {15033, DialogControl::kGroupBox, "File type :", 15, 82, 251, 30, 0},
    {15009, DialogControl::kRadioButton, "Hex", 26, 96, 68, 11, kStyleGroup | kStyleTabStop},
    {15010, DialogControl::kRadioButton, "Binary", 107, 96, 68, 11, 0},
    {15011, DialogControl::kRadioButton, "S-record", 188, 96, 68, 11, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 81, 129, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 147, 129, 50, 14, kStyleTabStop},
};

// Uses the same ids as the dump dialog for file, address and type, so Answers reads both. There is
// no length control, and FillAnswered passes no length on.
constexpr DialogItem kFillItems[] = {
    {-1, DialogControl::kStatic, "File :", 15, 12, 48, 13, 0},
    {15006, DialogControl::kEdit, "", 72, 9, 134, 16, kEditStyle},
    {15008, DialogControl::kPushButton, "Browse...", 215, 9, 50, 16, kStyleTabStop},
    {-1, DialogControl::kStatic, "Address :", 15, 33, 48, 13, 0},
    {15005, DialogControl::kEdit, "", 72, 30, 89, 16, kEditStyle},
    {-1, DialogControl::kGroupBox, "File type :", 12, 57, 251, 30, 0},
    {15009, DialogControl::kRadioButton, "Hex", 23, 71, 68, 11, kStyleGroup | kStyleTabStop},
    {15010, DialogControl::kRadioButton, "Binary", 104, 71, 68, 11, 0},
    {15011, DialogControl::kRadioButton, "S-record", 185, 71, 68, 11, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 78, 105, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 144, 105, 50, 14, kStyleTabStop},
};

// Address and Length reuse the ids of the other dialogs, which is possible because Answers reads
// the result of one dialog at a time. 15014, the byte, occurs in this template alone.
constexpr DialogItem kMemSetItems[] = {
    {15034, DialogControl::kStatic, "Address :", 15, 9, 48, 13, 0},
    {15005, DialogControl::kEdit, "", 73, 9, 89, 16, kEditStyle},
    {15035, DialogControl::kStatic, "Byte:", 15, 31, 48, 13, 0},
    {15014, DialogControl::kEdit, "", 73, 31, 89, 16, kEditStyle},
    {15036, DialogControl::kStatic, "Length :", 15, 55, 48, 13, 0},
    {15007, DialogControl::kEdit, "", 73, 55, 89, 16, kEditStyle},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 28, 97, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 112, 97, 50, 14, kStyleTabStop},
};

// Takes the item count from the array type at compile time, so adding a control to a template
// needs no second edit.
template <std::size_t N> constexpr int Count(const DialogItem (&)[N]) { return static_cast<int>(N); }

// The name is the key by which BuildLayout asks for this template, so it must stay equal to the
// string passed to dumpDialog->Init. The same holds for the two templates below.
constexpr DialogTemplate kDumpDialog = {"DUI_DUMP_DATA_DLG", "Dump Memory", 278, 150, "MS Sans Serif", 8,
                                        kDialogStyle, kDumpItems, Count(kDumpItems)};
constexpr DialogTemplate kFillDialog = {"DUI_FILL_DATA_DLG", "Dialog", 278, 129, "MS Sans Serif", 8,
                                        kDialogStyle, kFillItems, Count(kFillItems)};
constexpr DialogTemplate kMemSetDialog = {"DUI_MEMSET_DATA_DLG", "Set Memory", 190, 119, "MS Sans Serif", 8,
                                          kDialogStyle, kMemSetItems, Count(kMemSetItems)};

// The paging buttons: label, x, field, callback.
struct PageButtonPlace {
    // The member pointer tells BuildLayout's loop where to store the button it makes.
    const char *label;
    int x;
    GwIconButton *MemWindowUI::*field;
    GwControlCallback callback;
};
// The buttons are 30 wide, so the page pair at 5 and 35 touches and ends at 65. The row pair
// starts at 75, which leaves a gap of 10 between the pairs, and continues at 105.
constexpr PageButtonPlace kPageButtons[] = {
    {"<<", 5, &MemWindowUI::previousPageButton, PageButton<1>},
    {">>", 35, &MemWindowUI::nextPageButton, PageButton<2>},
    {"<", 75, &MemWindowUI::rowBackButton, PageButton<3>},
    {">", 105, &MemWindowUI::rowForwardButton, PageButton<4>},
};

} // namespace

void RegisterMemoryDialogs() {
    // The initializer of a static local runs once, so later calls, one for each window built,
    // register nothing again. The templates have static storage, so the registered pointers stay
    // valid.
    static const bool registered = [] {
        for (const DialogTemplate *dialog : {&kDumpDialog, &kFillDialog, &kMemSetDialog})
            GwRegisterDialog(dialog);
        return true;
    }();
    (void)registered;
}

// Destroys the four dialogs' owners and the element list. The window, forms and controls are raw
// pointers and are not deleted here.
MemWindowUI::~MemWindowUI() = default;

// Builds from top to bottom, because the paging form is attached to the settings form and the pane
// to the paging form, so each must exist before the next. The dialogs come after the one late
// failure, that of the pane, and the window is managed once its contents are complete. After a
// return of 0, window is null.
int MemWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Memory:", 520, 290, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &MemMenuBar());
    if (!window)
        return 0;
    element.window = window;

    // Both forms are as wide as the window's default width; their bottom edges are free (their
    // heights fixed).
    settingsForm = new GwForm(gwWindowManager.NextId());
    settingsForm->Create(this, window, 1, 520, 42, {3, "Window display settings", 0});
    window->AddChild(settingsForm);
    pagingForm = new GwForm(gwWindowManager.NextId());
    pagingForm->Create(this, window, 1, 520, 40,
                       {3, "Page through memory", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(settingsForm), 0});
    window->AddChild(pagingForm);

    // Makes a label at a fixed place; in these argument lists x follows 51, y follows 52 and a 0
    // ends the list. The label is returned because the Find field is placed relative to its own.
    auto label = [&](GwForm *form, const char *text, int w, int h, int x, int y) {
        auto *made = new GwStatic(gwWindowManager.NextId());
        made->Initialise(form, w, h, {26, text, 51, x, 52, y, 0});
        return made;
    };
    addressLabel = label(settingsForm, "Address:", 53, 20, 5, 15);
    addressCombo = new GwComboBox(gwWindowManager.NextId());
    // The MemWindowUI passed first comes back as the owner argument of AddressEntered. The handle
    // used by the next statement is available only after this call.
    addressCombo->Create(this, settingsForm, 140, 32, {1, AddressEntered, 51, 60, 52, 10, 53, 1, 0});
    window->SetKeysControl(addressCombo->handle);
    // "Lines:" is 38 wide, so that its colon shows in the label font.
    linesLabel = label(settingsForm, "Lines:", 38, 20, 220, 15);
    linesEdit = new GwEdit(gwWindowManager.NextId());
    linesEdit->Initialise(settingsForm, 40, 25, {1, CountEntered, 51, 260, 52, 10, 0});
    colsLabel = label(settingsForm, "Cols:", 33, 20, 315, 15);
    colsEdit = new GwEdit(gwWindowManager.NextId());
    colsEdit->Initialise(settingsForm, 40, 25, {1, CountEntered, 51, 350, 52, 10, 0});

    // One loop makes the four paging buttons and stores each in its own field through the member
    // pointer.
    for (const PageButtonPlace &place : kPageButtons) {
        auto *button = new GwIconButton(gwWindowManager.NextId());
        button->Create(pagingForm, 30, 20, {26, place.label, 51, place.x, 52, 10, 1, place.callback, 0});
        this->*place.field = button;
    }
    findLabel = label(pagingForm, "Find:", 30, 18, 176, 15);
    findCombo = new GwComboBox(gwWindowManager.NextId());
    // The field starts 10 behind the label: a label at 176 that is 30 wide puts it at 216. With
    // its width of 140 it ends at 356, just before the Find button at 358.
    findCombo->Create(this, pagingForm, 140, 23,
                      {1, FindEntered, 51, findLabel->x + findLabel->width + 10, 52, 10, 53, 1, 28, 20, 0});
    findButton = new GwIconButton(gwWindowManager.NextId());
    findButton->Create(pagingForm, 30, 20, {26, ">>", 51, 358, 52, 10, 1, FindButton, 0});

    contents = new GwRichTextSubwindow(gwWindowManager.NextId());
    contents->Create(window, 510, 160,
                     {3, "Contents of memory", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(pagingForm), 13,
                      kGwAttachForm, 53, 0, 0});
    // A pane without a handle ends the build. Its pointer is cleared because ElementAtSelection
    // and ShowPopupMenu test contents for null, and the window is taken off the window list before
    // the failure is reported. The pane joins the window's children only after this test.
    if (!contents->handle) {
        delete contents;
        contents = nullptr;
        gwWindowManager.windowList.Remove(window);
        window = nullptr;
        return 0;
    }
    window->AddChild(contents);

    saveDialog = std::make_unique<GwFileDialog>(&gwApplication);
    // This object is handed over as the client value and comes back as an integer that Owner casts
    // straight to MemWindowUI. The pointer must therefore be passed as exactly this type, and the
    // object must stay at its address while the dialogs exist.
    saveDialog->Initialise(window, {26, "Save Contents", 58, 25, 1, SaveAnswered, 2, static_cast<const void *>(this), 0});
    // Must come before the Init calls below, which refer to the templates by name.
    RegisterMemoryDialogs();
    dumpDialog = std::make_unique<GwDataDialog>(&gwApplication);
    // In this list 70 introduces an edit field, 69 a radio button and 71 the label belonging to
    // it, with the ids of kDumpItems. A control's answer reaches DumpAnswered under that same id.
    dumpDialog->Init(window, {26, "Memory Dump to File", 66, "DUI_DUMP_DATA_DLG", 63, 1, 70, 15006, 71, "File :", 76,
                              15008, 70, 15005, 71, "Address :", 70, 15007, 71, "Length :", 69, 15009, 71, "Hex", 69,
                              15010, 71, "Binary", 69, 15011, 71, "S-record", 1, DumpAnswered, 2,
                              static_cast<const void *>(this), 0});
    fillDialog = std::make_unique<GwDataDialog>(&gwApplication);
    fillDialog->Init(window, {26, "Fill Memory from File", 66, "DUI_FILL_DATA_DLG", 63, 1, 70, 15006, 71, "File :", 76,
                              15008, 70, 15005, 71, "Address :", 69, 15009, 71, "Hex", 69, 15010, 71, "Binary", 69,
                              15011, 71, "S-record", 1, FillAnswered, 2, static_cast<const void *>(this), 0});
    memSetDialog = std::make_unique<GwDataDialog>(&gwApplication);
    memSetDialog->Init(window, {26, "Set Memory", 66, "DUI_MEMSET_DATA_DLG", 63, 1, 70, 15005, 71, "Address :", 70,
                                15014, 71, "Byte :", 70, 15007, 71, "Length :", 1, MemSetAnswered, 2,
                                static_cast<const void *>(this), 0});
    editPrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    editPrompt->Initialise(window, {26, "Edit", 1, EditAnswered, 2, static_cast<const void *>(this), 0});

    window->Manage(1);
    settingsForm->contextCallback = RightButton;
    contents->contextCallback = RightButton;
    // Set after Manage, so size changes of the pane during construction do not reach
    // DimensionChange.
    contents->resizeCallback = PaneResized;
    window->SetMenuToggle(kMemFollowDimension, 1);
    return 1;
}

// MemWindow::Element forwards here, which is how the menu callbacks reach the dialogs by index.
GuiElement &MemWindowUI::MapElement(int index) { return MapElementFrom<MemWindowUI>(*this, kMemElements, index); }

// Finds the record under the selection in two passes: first an exact match of the start position,
// then a match behind a value's leading blanks. Positions count a line break as two characters, so
// the selection start has to be counted the same way. The pointer refers into elements and is good
// until that list changes.
const MemElement *MemWindowUI::ElementAtSelection() {
    if (!contents)
        return nullptr;
    int start = contents->GetSelectionStart();
    // Searches from the back, so of two records at one position the one added last wins.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (it->position == start)
            return &*it;
    // A value the engine padded on the left (decimal and octal numbers): a selection of its digits
    // starts behind the blanks.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        // A record whose value is its address marks the start of a row, not a padded number, so it
        // takes no part in this pass.
        if (it->value == it->address)
            continue;
        // For a value "    17" at position 40 there are 4 blanks, so a selection starting at 44
        // finds it. An empty or blank value yields npos and never matches, and a value without
        // leading blanks was already covered by the first pass.
        std::size_t blanks = it->value.find_first_not_of(' ');
        if (blanks != std::string::npos && blanks > 0 && it->position + static_cast<int>(blanks) == start)
            return &*it;
    }
    return nullptr;
}

// Returns a copy, which stays usable after ClearElements empties the list for a new page.
std::optional<std::string> MemWindowUI::ElementAddress() {
    const MemElement *found = ElementAtSelection();
    return found ? std::optional<std::string>(found->address) : std::nullopt;
}

// No value is returned at a row's start, where the text is an address and not memory contents.
// ElementAddress still answers there, so a caller can have an address without a value.
std::optional<std::string> MemWindowUI::ElementValue() {
    const MemElement *found = ElementAtSelection();
    if (!found || found->value == found->address)
        return std::nullopt;
    return found->value;
}

// Builds the popup from the bar's current state, so it offers what UpdateSensitivity last enabled.
// With no selection in ASCII format the sizes are disabled, which leaves six formats, a separator,
// Change Context (if enabled) and the end row.
void MemWindowUI::ShowPopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    // Adds a separator after a group only if the group put in a row, so an empty group leaves no
    // stray separator.
    auto group = [&](auto take) {
        std::size_t before = rows.size();
        take();
        if (rows.size() > before)
            rows.push_back(kSeparator);
    };
    // 1. The element's commands, only over a selection.
    std::optional<std::string> selected = contents ? contents->QueryText() : std::nullopt;
    // A selection made up of blanks counts as none, which leaves out the element commands.
    if (selected && !guitext::SkipBlanks(*selected).empty())
        group([&] {
            // In the order of kCommandRows, since the loop below pairs the two by index.
            constexpr int twins[] = {kMemPopupSetBreakpoint, kMemPopupSetDataBreakpoint, kMemPopupLocate,
                                     kMemPopupEditSelection};
            // Sensitivity is asked under the bar's id, because the state is kept on the bar's
            // items and not on the twins. Edit selection, for instance, drops out when the size is
            // above kMemSizeLong.
            for (int i = 0; i < 4; ++i)
                if (window->GetMenuSensitivity(kCommandRows[i].id))
                    rows.push_back(Twin(kCommandRows[i], twins[i]));
        });
    // 2 and 3. The formats and sizes, checked as on the bar.
    auto toggles = [&](const MenuItemDef *bar, const IdValue *items, int count) {
        // bar[i] supplies the text and callback, items[i] the twin id, so the two tables must run
        // in step and count must not exceed either.
        group([&] {
            for (int i = 0; i < count; ++i) {
                if (!window->GetMenuSensitivity(bar[i].id))
                    continue;
                MenuItemDef twin = Twin(bar[i], items[i].twin);
                // The popup row shows its check mark through the mnemonic field, which Twin has
                // just cleared.
                if (window->IsMenuSensitive(bar[i].id))
                    twin.mnemonic = 'x';
                rows.push_back(twin);
            }
        });
    };
    // The counts here and in the next call are written out and must follow the length of the
    // tables.
    toggles(kFormatRows, kFormatItems, 6);
    toggles(kSizeRows, kSizeItems, 8);
    // 4. Change Context...
    if (window->GetMenuSensitivity(kMemChangeContext))
        rows.push_back(Twin(kChangeContextRow, kMemPopupChangeContext));
    // Tested before the end row goes in, since after that the list is never empty. The data
    // pointer is taken after the last push_back, which may move the rows, and the leading ::
    // selects the free function instead of this method.
    if (rows.empty())
        return;
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}

void MemWindow::UpdateSensitivity() {
    if (!window)
        return;
    // The format values are distinct, so exactly the row equal to m_Format is checked and the
    // others are cleared. The popup copies this state, so it needs no update of its own.
    for (const IdValue &item : kFormatItems) {
        window->SetMenuToggle(item.id, item.value == m_Format);
        window->SetMenuSensitive(item.id, 1);
    }
    for (const IdValue &item : kSizeItems) {
        // With long long as the size no row is checked, as kSizeItems has no record for it.
        window->SetMenuToggle(item.id, item.value == m_Size);
        // ASCII format disables the sizes, but the check mark stays on m_Size, so the size in
        // force is still visible when another format enables them again.
        window->SetMenuSensitive(item.id, m_Format != kMemFormatAscii);
    }
    // Relies on the order of the size constants: char, short and long (0 to 2) can be edited,
    // while long long, the reals, instructions, strings and statements (3 to 8) cannot. A new size
    // must be numbered with this comparison in mind.
    window->SetMenuSensitive(kMemEditSelection, m_Size <= kMemSizeLong);
}
