// The code window's three data dialogs as templates in dialog units: Go to, Log File and General
// Preferences. Each has OK (1) and Cancel (2) of 50 x 14.
#include "debugger/windows/codewindow.h"
#include "debugger/windows/dialogstyle.h"

namespace {

using namespace dialogstyle;

// Each row gives id, control kind, caption, then x, y, width and height in dialog units, and
// style. Fixed parts that need no lookup carry -1. Row order matters: kStyleGroup on Line opens a
// group that runs until OK starts the next, so Line and Address exclude each other.
constexpr DialogItem kGotoItems[] = {
    {15003, DialogControl::kStatic, "Goto:", 16, 19, 18, 8, 0},
    // The entry reaches to the dialog's right margin: it shows an address or a location text whole.
    {15047, DialogControl::kEdit, "", 38, 16, 80, 14, kStyleBorder | kStyleTabStop},
    // The box holds its two choices clear of its frame lines.
    {-1, DialogControl::kGroupBox, "", 13, 43, 88, 19, 0},
    {15048, DialogControl::kRadioButton, "Line", 16, 49, 29, 10, kStyleGroup | kStyleTabStop},
    {15049, DialogControl::kRadioButton, "Address", 55, 49, 41, 10, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 7, 74, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 69, 74, 50, 14, kStyleTabStop},
};

// Append and Overwrite form one exclusive choice, closed by the group flag on OK. A row put
// between them with kStyleGroup would split the pair.
constexpr DialogItem kLogItems[] = {
    {-1, DialogControl::kStatic, "File :", 15, 12, 48, 13, 0},
    {15006, DialogControl::kEdit, "", 72, 9, 134, 16, kStyleBorder | kStyleTabStop},
    {15008, DialogControl::kPushButton, "Browse...", 215, 9, 50, 16, kStyleTabStop},
    {-1, DialogControl::kGroupBox, "Action :", 13, 34, 251, 30, 0},
    {15012, DialogControl::kRadioButton, "Append", 25, 47, 68, 11, kStyleGroup | kStyleTabStop},
    {15013, DialogControl::kRadioButton, "Overwrite", 105, 47, 68, 11, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 79, 82, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 145, 82, 50, 14, kStyleTabStop},
};

// The two frames stack without touching: Start up spans y 7 to 82, Exit 87 to 166, and the buttons
// begin at 178. A row added to either frame means moving everything below it.
constexpr DialogItem kPreferencesItems[] = {
    {15024, DialogControl::kCheckBox, "Save current window layout as the default layout", 16, 15, 245, 20,
     kStyleGroup | kStyleTabStop},
    {15046, DialogControl::kGroupBox, "Start up", 2, 7, 273, 75, 0},
    {15045, DialogControl::kStatic, "On start up load session from :", 13, 44, 250, 13, 0},
    {15044, DialogControl::kStatic, "File :", 39, 59, 26, 13, 0},
    {15027, DialogControl::kEdit, "", 70, 57, 134, 16, kStyleBorder | kStyleTabStop},
    {15029, DialogControl::kPushButton, "Browse...", 214, 57, 50, 16, kStyleTabStop},
    {15043, DialogControl::kGroupBox, "Exit", 2, 87, 273, 79, 0},
    {15025, DialogControl::kCheckBox, "On exit prompt to \"Save session\"", 15, 96, 245, 20, kStyleTabStop},
    {15042, DialogControl::kStatic, "On exit automatically save current session as :", 13, 126, 250, 13, 0},
    {15041, DialogControl::kStatic, "File :", 39, 144, 24, 13, 0},
    {15026, DialogControl::kEdit, "", 70, 141, 134, 16, kStyleBorder | kStyleTabStop},
    {15028, DialogControl::kPushButton, "Browse...", 214, 141, 50, 16, kStyleTabStop},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 81, 178, 50, 14, kStyleGroup | kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 147, 178, 50, 14, kStyleTabStop},
};

// Takes the array by reference so that its length is deduced at compile time: kGotoItems gives 7.
// A pointer would not compile, and an added row is counted without further edits.
template <std::size_t N> constexpr int Count(const DialogItem (&)[N]) { return static_cast<int>(N); }

// Width and height must enclose the rows: the buttons end at y 74 + 14 = 88, within 95. Dialog
// units scale with the font, so changing it resizes the whole layout.
constexpr DialogTemplate kGotoDialog = {"DUI_GOTO_DLG", "Go to", 128, 95, "MS Sans Serif", 8, kDialogStyle,
                                        kGotoItems, Count(kGotoItems)};
constexpr DialogTemplate kLogDialog = {"DUI_LOG_DATA_DLG", "Log File", 278, 106, "MS Sans Serif", 8, kDialogStyle,
                                       kLogItems, Count(kLogItems)};
// The lowest row ends at 178 + 14 = 192 of 199, leaving 7 units below the buttons.
constexpr DialogTemplate kPreferencesDialog = {"DUI_GEN_PREF_DATA_DLG", "General Preferences", 278, 199,
                                               "MS Sans Serif", 8, kDialogStyle, kPreferencesItems,
                                               Count(kPreferencesItems)};

} // namespace

// May be called repeatedly: the initialiser of the function's static registers the templates on
// the first call, and later calls skip it.
void RegisterCodeDialogs() {
    static const bool registered = [] {
        // The templates have static storage, so the pointers handed over stay valid until the
        // program ends.
        for (const DialogTemplate *dialog : {&kGotoDialog, &kLogDialog, &kPreferencesDialog})
            GwRegisterDialog(dialog);
        // The value only gives the static something to hold; the cast to void below keeps
        // compilers from reporting it as unused.
        return true;
    }();
    (void)registered;
}
