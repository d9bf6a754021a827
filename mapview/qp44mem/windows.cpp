// The plug-in's windows: the properties dialogs (111 for segments and sections, 112 for symbols) and
// the size window (125), each showing its contents as the entries and DisplaySymbolSize leave them.
#include "mapview/gfxdialog.h"
#include "mapview/qp44mem/qp44mem.h"

using namespace wsys;

namespace {

constexpr int kButtonP = 104, kListSources = 1015, kListModules = 1016, kListSymbols = 1024, kFieldTotal = 1013;
// For labels that no code looks up. Several controls of one dialog share it, so it cannot be used
// to find one of them.
constexpr int kNoId = -1;

// Each value box starts one unit above its label and is two units higher (7 and 11 against 8 and
// 9), so both are centred on the same line; rows are 14 units apart. The value boxes are empty
// until ShowPropertiesWindow writes to them by id.
constexpr DialogItem kSegmentItems[] = {
    {kButtonP, DialogControl::kOwnerDrawButton, "P", 4, 4, 10, 10, 0},
    {1003, DialogControl::kStatic, "Name: ", 22, 8, 40, 9, 0},
    {1004, DialogControl::kStatic, "Address: ", 22, 22, 40, 9, 0},
    {1005, DialogControl::kStatic, "Size:", 22, 36, 40, 9, 0},
    {1006, DialogControl::kStatic, "Type:", 22, 50, 40, 9, 0},
    {1007, DialogControl::kStatic, "Segment:", 22, 64, 40, 9, 0},
    {1008, DialogControl::kStatic, "SB:", 22, 78, 40, 9, 0},
    {kFieldName, DialogControl::kStatic, "", 66, 7, 126, 11, kStyleBorder},
    {kFieldAddress, DialogControl::kStatic, "", 66, 21, 126, 11, kStyleBorder},
    {kFieldSize, DialogControl::kStatic, "", 66, 35, 126, 11, kStyleBorder},
    {kFieldType, DialogControl::kStatic, "", 66, 49, 126, 11, kStyleBorder},
    {kFieldSegment, DialogControl::kStatic, "", 66, 63, 126, 11, kStyleBorder},
    {kFieldSB, DialogControl::kStatic, "", 66, 77, 126, 11, kStyleBorder},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 75, 96, 50, 14, 0},
};
// "Properties" is only a first title, since ShowPropertiesWindow sets the one in the contents. The
// item count comes from the array, so a control added there needs no change here.
constexpr DialogTemplate kSegmentDialog = {
    "111", "Properties", 200, 116, "MS Sans Serif", 8, kDialogPopup | kDialogCaption | kDialogSystemMenu,
    kSegmentItems, static_cast<int>(std::size(kSegmentItems))};

// The lists stand side by side, from 8 to 108 and from 112 to 212 of the 220 units. They carry
// kStyleHScroll because a path can be wider than the 100 units each list has.
constexpr DialogItem kSymbolItems[] = {
    {kButtonP, DialogControl::kOwnerDrawButton, "P", 4, 4, 10, 10, 0},
    {kNoId, DialogControl::kStatic, "Symbol:", 22, 8, 34, 9, 0},
    {kFieldSymbol, DialogControl::kEdit, "", 58, 6, 154, 12, kStyleBorder | kStyleReadOnly},
    {kNoId, DialogControl::kStatic, "sources:", 8, 24, 100, 9, 0},
    {kListSources, DialogControl::kListBox, "", 8, 34, 100, 72, kStyleBorder | kStyleVScroll | kStyleHScroll},
    {kNoId, DialogControl::kStatic, "modules/libraries:", 112, 24, 100, 9, 0},
    {kListModules, DialogControl::kListBox, "", 112, 34, 100, 72, kStyleBorder | kStyleVScroll | kStyleHScroll},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 85, 112, 50, 14, 0},
};
constexpr DialogTemplate kSymbolDialog = {
    "112", "Properties", 220, 132, "MS Sans Serif", 8, kDialogPopup | kDialogCaption | kDialogSystemMenu,
    kSymbolItems, static_cast<int>(std::size(kSymbolItems))};

constexpr DialogItem kSizeItems[] = {
    {kNoId, DialogControl::kStatic, "Symbol list:", 8, 6, 150, 9, 0},
    {kListSymbols, DialogControl::kListBox, "", 8, 16, 150, 80, kStyleBorder | kStyleVScroll},
    {kNoId, DialogControl::kStatic, "Total size:", 8, 102, 44, 9, 0},
    {kFieldTotal, DialogControl::kStatic, "", 54, 101, 104, 11, kStyleBorder},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 58, 118, 50, 14, 0},
};
// This title stays as it is: ShowSymbolSizeWindow sets the list and the total but no title.
constexpr DialogTemplate kSizeDialog = {
    "125", "Size", 166, 138, "MS Sans Serif", 8, kDialogPopup | kDialogCaption | kDialogSystemMenu, kSizeItems,
    static_cast<int>(std::size(kSizeItems))};

// The properties dialogs: OK and the close box destroy them; the small "P" button only draws itself.
class PropertiesDialog : public CGfxDialog {
  public:
    using CGfxDialog::CGfxDialog;

  protected:
    // The id of the item is not checked, because each of the two properties templates has just one
    // owner-drawn control. The background is filled first, as the edge and the letter are drawn
    // over it.
    void OnDrawItem(const DrawItem &item) override {
        Canvas &canvas = *item.canvas;
        canvas.FillRect(item.rect, Rgb(212, 208, 200));
        canvas.DrawEdge(item.rect, item.pressed ? Edge::kSunken : Edge::kRaised);
        canvas.SetTextColour(Rgb(0, 0, 0));
        canvas.Text(item.rect, "P", kTextCentre | kTextVCentre);
    }
};

// The size window lives until the plug-in goes: OK and the close box empty and hide it.
class SizeDialog : public CGfxDialog {
  public:
    using CGfxDialog::CGfxDialog;

  protected:
    // Returning true reports the command as handled, which keeps this window from being destroyed
    // as the properties dialogs are. Other ids are reported as not handled.
    bool OnCommand(int id) override {
        if (id != kIdOk && id != kIdCancel)
            return false;
        CloseSymbolSizeWindow();
        return true;
    }
};

// One pointer for each window, null while there is none. Make sets it once the window exists and
// the matching hook below clears it, so a pointer that is set always has a window behind it.
CGfxDialog *segmentDialog = nullptr, *symbolDialog = nullptr, *sizeDialog = nullptr;

// The hooks the dialogs call when their windows are destroyed: the window and its contents are forgotten.
void ForgetSegmentWindow() {
    // Were the pointer left set, Make would go on returning a dialog whose window is gone.
    segmentDialog = nullptr;
    SegmentPropertiesWindow().reset();
}
void ForgetSymbolWindow() {
    symbolDialog = nullptr;
    SymbolPropertiesWindow().reset();
}
// Runs only when the window is really destroyed; OK and the close box merely hide it, and the
// pointer then stays set for the next use.
void ForgetSizeWindow() {
    sizeDialog = nullptr;
    SymbolSizeWindow().reset();
}

// Returns the dialog in the slot, or makes one and puts it there; null means that the window could
// not be made. For a dialog that already exists, the template and the hook are ignored.
template <class Dialog>
CGfxDialog *Make(CGfxDialog *&slot, const DialogTemplate &dialog, CGfxDialog::DestroyHook hook) {
    if (slot)
        return slot;
    auto *made = new Dialog(dialog, hook);
    // On failure the object is deleted and the slot stays null, so the next request tries again.
    // Once a window exists, this file never deletes its dialog but only forgets it in the hook.
    if (!made->CreateDialog()) {
        delete made;
        return nullptr;
    }
    slot = made;
    return slot;
}

} // namespace

// Makes the window if there is none and refreshes it otherwise. Every resource other than 112 is
// taken as the segment and section dialog.
void ShowPropertiesWindow(const MapPropertiesWindow &contents) {
    bool symbol = contents.resource == 112;
    CGfxDialog *dialog = symbol ? Make<PropertiesDialog>(symbolDialog, kSymbolDialog, ForgetSymbolWindow)
                                : Make<PropertiesDialog>(segmentDialog, kSegmentDialog, ForgetSegmentWindow);
    if (!dialog)
        return;
    SetText(dialog->Window(), contents.title);
    // Only the fields named in the contents are written, and a field left out keeps its old text.
    // An entry without a value must therefore supply an empty text, as a segment does for its SB
    // after a section was shown.
    for (const auto &[id, text] : contents.fields)
        dialog->SetItemText(id, text);
    // Only the symbol dialog has these two lists. They are emptied first because the window may
    // still hold the rows of the symbol shown before.
    if (symbol) {
        dialog->ClearList(kListSources);
        dialog->ClearList(kListModules);
        for (const std::string &source : contents.sources)
            dialog->AddListItem(kListSources, source);
        for (const std::string &module : contents.modules)
            dialog->AddListItem(kListModules, module);
    }
    // Comes last, so that a new window appears with its contents already in place.
    dialog->Show(contents.shown);
}

// The total arrives as finished text, so no sum is made here.
void ShowSymbolSizeWindow(const MapSizeWindow &contents) {
    CGfxDialog *dialog = Make<SizeDialog>(sizeDialog, kSizeDialog, ForgetSizeWindow);
    if (!dialog)
        return;
    dialog->ClearList(kListSymbols);
    for (const std::string &name : contents.names)
        dialog->AddListItem(kListSymbols, name);
    dialog->SetItemText(kFieldTotal, contents.total);
    dialog->Show(contents.shown);
}

// Gives 0 both for a window that does not exist and for an unknown resource. A hidden size window
// still gives its handle.
std::uint32_t PluginWindow(int resource) {
    CGfxDialog *dialog = resource == 111 ? segmentDialog : resource == 112 ? symbolDialog : resource == 125 ? sizeDialog : nullptr;
    return dialog ? dialog->Window() : 0;
}
