// Gw dialogs over the layer's dialogs, message boxes and choosers.
#include "debugger/gui/gw/gw.h"

#include <cmath>
#include <cstdlib>

using namespace wsys;

namespace {

// Control ids shared by the two item tables and the dialog procedures, which find their controls
// by these numbers; a changed id has to agree in both places. kPromptText serves in both
// templates.
constexpr int kPromptField = 15000, kListItems = 15001, kListChosen = 15002, kPromptText = 15003;
constexpr std::uint32_t kDialogStyle = kDialogPopup | kDialogCaption | kDialogSystemMenu | kDialogModalFrame;

constexpr DialogItem kListItemsTable[] = {
    {kListItems, DialogControl::kListBox, "", 9, 6, 155, 82,
     kStyleBorder | kStyleVScroll | kStyleScrollAlways},
    {kPromptText, DialogControl::kStatic, "", 9, 98, 154, 13, 0},
    {kListChosen, DialogControl::kStatic, "", 9, 115, 154, 16, kStyleSunken},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 28, 145, 50, 14, 0},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 94, 145, 50, 14, 0},
};
constexpr DialogItem kPromptItemsTable[] = {
    {kPromptText, DialogControl::kStatic, "Enter text:", 7, 14, 172, 11, 0},
    {kPromptField, DialogControl::kEdit, "", 7, 30, 172, 16, kStyleBorder},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 21, 56, 50, 14, 0},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 118, 56, 50, 14, 0},
};

// Holds bare pointers, so a registered template must outlive its last lookup. As a static inside
// the function, the list exists from the first call on, even when a registration runs during
// static initialisation.
std::vector<const DialogTemplate *> &Registered() {
    static std::vector<const DialogTemplate *> templates;
    return templates;
}

// The limit counts bytes without a terminator: Cut("abcdef", 4) gives "abcd". A null text gives an
// empty string.
std::string Cut(const char *text, std::size_t limit) {
    return text ? std::string(std::string_view(text).substr(0, limit)) : std::string();
}

// Ties a dialog window to its object. The init message brings the object's address in lParam,
// which is kept as the window's user data and read back for later messages; the object's handle is
// set here as well. T must be the class whose `this` was passed on creating the dialog, as the
// address travels as a plain number. The procedures ignore messages for which this gives null.
template <class T> T *ObjectOf(Handle dialog, MessageType type, Word lParam) {
    if (type == kMsgInitDialog) {
        SetUserData(dialog, lParam);
        auto *self = reinterpret_cast<T *>(lParam);
        self->handle = dialog;
        return self;
    }
    return reinterpret_cast<T *>(GetUserData(dialog));
}

// Keeps "no value" apart from an empty text: the first gives null, the second a new text of length
// zero. The receiver owns the copy and releases it with free(), as GwNewText allocates with
// malloc().
char *CopyOrNull(const std::optional<std::string> &text) { return text ? GwNewText(*text) : nullptr; }

} // namespace

const DialogTemplate gwListDialogTemplate = {"GW_LIST_DLG", "Select Item",   173, 166, "MS Sans Serif", 8,
                                             kDialogStyle,  kListItemsTable, 5};
const DialogTemplate gwPromptDialogTemplate = {
    "GW_PROMPT_DLG", "Enter Text", 186, 77, "MS Sans Serif", 8, kDialogStyle, kPromptItemsTable, 4};

// A null pointer is ignored, and so is a name that is already known: the first registration wins,
// and the two built-in templates can't be replaced.
void GwRegisterDialog(const DialogTemplate *dialog) {
    if (dialog && !GwFindDialog(dialog->name))
        Registered().push_back(dialog);
}

// The built-in templates are searched before the registered ones. Names must match exactly, and an
// unknown name gives null.
const DialogTemplate *GwFindDialog(std::string_view name) {
    for (const DialogTemplate *t : {&gwListDialogTemplate, &gwPromptDialogTemplate})
        if (name == t->name)
            return t;
    for (const DialogTemplate *t : Registered())
        if (name == t->name)
            return t;
    return nullptr;
}

// Reads one value for each number it knows, which keeps the reader in step with the list. On false
// the value has not been read, and the caller decides what to do with it.
bool GwDialog::TakeCommon(int argType, GwArgReader &reader) {
    switch (argType) {
    case 1:
        callback = reader.Function<GwDialogCallback>();
        return true;
    case 2:
        clientData = reader.Value().Word();
        return true;
    case 26:
        title = Cut(reader.Text(), 255);
        return true;
    case 61:
        returnMode = reader.Number();
        return true;
    default:
        return false;
    }
}

// ---- GwMessageDialog

void GwMessageDialog::Initialise(GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwMessageDialog::Initialise - unrecognised ArgType %d");
    // Next() answering 0 ends the list. Options are applied in the order given, so a repeated one
    // replaces the earlier value.
    while (int argType = reader.Next()) {
        if (argType == 58)
            buttons = reader.Number();
        else if (argType == 59) {
            const char *given = reader.Text();
            text = given && *given ? given : " ";
        } else
            TakeCommon(argType, reader); // anything else is skipped without its value
    }
}

// Blocks until the box is answered. The answer is returned in return mode; otherwise it goes to
// the callback, and the return value is kGwCancelled whatever was pressed.
int GwMessageDialog::Display() {
    // The owner can be entered again while the box is up; a second call then answers cancelled
    // without opening another box.
    if (showing_)
        return kGwCancelled;
    BoxButtons set = BoxButtons::kOk;
    BoxIcon icon = BoxIcon::kNone;
    // The option number picks buttons and icon together. The default, 23, leaves the single OK
    // button and adds the exclamation mark; a number not listed gives OK with no icon.
    switch (buttons) {
    case 20:
        set = BoxButtons::kYesNo, icon = BoxIcon::kQuestion;
        break;
    case 21:
        set = BoxButtons::kYesNoCancel, icon = BoxIcon::kQuestion;
        break;
    case 22:
        set = BoxButtons::kOkCancel, icon = BoxIcon::kQuestion;
        break;
    case 23:
        icon = BoxIcon::kExclamation;
        break;
    default:
        break;
    }
    showing_ = true;
    int answer = MessageBox(OwnerHandle(), text, title, set, icon, true);
    showing_ = false;
    // Yes and OK both become 0 and No becomes 1. Whatever else the box answers counts as
    // cancelled, 2.
    result = answer == kIdYes || answer == kIdOk ? kGwAccepted : answer == kIdNo ? kGwNo : kGwCancelled;
    if (returnMode)
        return result;
    if (callback)
        callback(clientData, result, nullptr, 0);
    return kGwCancelled;
}

// ---- GwListDialog

void GwListDialog::Initialise(GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwListDialog::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        if (argType == 59)
            prompt = Cut(reader.Text(), 255);
        else if (argType == 63)
            modal = reader.Number();
        else
            TakeCommon(argType, reader);
    }
}

// Runs in one of three ways: return mode hands back the chosen text, modal mode calls the callback
// after the dialog has ended, and modeless mode returns at once and leaves the callback to
// Finish().
char *GwListDialog::Display(const char *const *list) {
    if (Showing())
        return nullptr;
    // The array is not copied. The init message reads it, so it has to stay valid until the list
    // has been filled.
    items = list;
    chosen.reset();
    // Return mode runs the dialog modally even when modal is 0, because the answer must be known
    // before this method returns.
    if (modal || returnMode) {
        int code =
            RunDialog(gwListDialogTemplate, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true);
        // The init message set the handle; it is cleared once the dialog has ended, so that
        // Showing() lets the next Display() through.
        handle = 0;
        // Finish() ends the dialog with 0 or 2, so a negative code can stand for a dialog that
        // could not be run.
        if (code < 0) {
            gwErrorReporter.Error("GwListDialog::Display - DialogBox() failed\n");
            return nullptr;
        }
        if (returnMode)
            return CopyOrNull(chosen);
        // The callback receives its own copy of the text, which it must free, or null after a
        // cancel. The dialog is already gone, so the callback's return value is not used here.
        if (callback)
            callback(clientData, code, CopyOrNull(chosen), 0);
        return nullptr;
    }
    if (!CreateDialog(gwListDialogTemplate, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true)) {
        handle = 0;
        gwErrorReporter.Error("GwListDialog::Display - CreateDialog() failed\n");
    }
    return nullptr;
}

// Ends a modal dialog with its result, or reports a modeless one to the callback. Both ways the
// choice is dropped first unless the dialog was accepted.
void GwListDialog::Finish(int result) {
    if (result != kGwAccepted)
        chosen.reset();
    // A local copy, because the callback may destroy this object; after the callback this method
    // uses nothing but locals.
    Handle dialog = handle;
    // RunDialog() then returns the result in Display(), which calls the callback or returns the
    // text. Calling the callback here too would report the choice twice.
    if (modal || returnMode) {
        EndDialog(dialog, result);
        return;
    }
    // Modeless: the callback decides whether the dialog stays.
    int keep = callback ? callback(clientData, result, CopyOrNull(chosen), 0) : 0;
    // The callback may have closed the dialog itself, so the window is checked before it is ended.
    if (!keep && IsWindow(dialog))
        EndDialog(dialog, result);
}

// Answers 1 for the messages it has dealt with and 0 for the rest. For commands, w carries the
// control's id in its low half and the notification code in its high half.
Word GwListDialog::Procedure(Handle dialog, MessageType type, Word w, Word l) {
    auto *self = ObjectOf<GwListDialog>(dialog, type, l);
    if (!self)
        return 0;
    if (type == kMsgInitDialog) {
        wsys::SetText(dialog, self->title);
        wsys::SetText(FindChild(dialog, kPromptText), self->prompt);
        Handle list = FindChild(dialog, kListItems);
        // Stops at the null entry that ends the array; a null array leaves the list empty.
        for (const char *const *item = self->items; item && *item; ++item)
            ListAddItem(list, *item);
        return 1;
    }
    if (type != kMsgCommand)
        return 0;
    int id = LowUnsigned(w), code = HighUnsigned(w);
    if (id == kListItems && code == kNotifySelectionChanged) {
        std::string text;
        Handle list = FindChild(dialog, kListItems);
        // Copies the selected line into the text field below the list. If no item text can be had,
        // the field keeps what it shows.
        if (ListItemText(list, ListCurrent(list), text))
            wsys::SetText(FindChild(dialog, kListChosen), text);
        return 1;
    }
    if (id == kIdOk) {
        // The choice is taken from the text field and not from the list. The field starts empty,
        // so OK without a selection counts as a cancel, and so does OK on an item with an empty
        // text. With "main" selected, chosen becomes "main" and the result 0.
        std::string text = wsys::GetText(FindChild(dialog, kListChosen));
        if (text.empty()) {
            self->Finish(kGwCancelled);
        } else {
            self->chosen = text;
            self->Finish(kGwAccepted);
        }
        return 1;
    }
    if (id == kIdCancel) {
        self->Finish(kGwCancelled);
        return 1;
    }
    return 0;
}

// ---- GwPromptDialog

void GwPromptDialog::Initialise(GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwPromptDialog::Initialise - unrecognised ArgType %d");
    // Option 62 gives the text the field starts with and 59 the line above it; both are cut to 255
    // bytes.
    while (int argType = reader.Next()) {
        if (argType == 59)
            prompt = Cut(reader.Text(), 255);
        else if (argType == 62)
            defaultText = Cut(reader.Text(), 255);
        else if (argType == 63)
            modal = reader.Number();
        else
            TakeCommon(argType, reader);
    }
}

// Works in the same three ways as GwListDialog::Display(). Here an accepted empty field is a real
// answer: return mode then gives an empty text, and null means cancelled or failed.
char *GwPromptDialog::Display() {
    if (Showing())
        return nullptr;
    entered.reset();
    if (modal || returnMode) {
        int code =
            RunDialog(gwPromptDialogTemplate, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true);
        handle = 0;
        if (code < 0) {
            gwErrorReporter.Error("GwPromptDialog::Display - DialogBox() failed\n");
            return nullptr;
        }
        if (returnMode)
            return CopyOrNull(entered);
        if (callback)
            callback(clientData, code, CopyOrNull(entered), 0);
        return nullptr;
    }
    if (!CreateDialog(gwPromptDialogTemplate, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true)) {
        handle = 0;
        gwErrorReporter.Error("GwPromptDialog::Display - CreateDialog() failed\n");
    }
    return nullptr;
}

// Doesn't clear the entered text on a cancel as the list dialog does; the procedure has to reset
// it before calling this.
void GwPromptDialog::Finish(int result) {
    Handle dialog = handle;
    if (modal || returnMode) {
        EndDialog(dialog, result);
        return;
    }
    // Everything after this call works on locals, since the callback may close the dialog or
    // destroy the object.
    int keep = callback ? callback(clientData, result, CopyOrNull(entered), 0) : 0;
    if (!keep && IsWindow(dialog))
        EndDialog(dialog, result);
}

Word GwPromptDialog::Procedure(Handle dialog, MessageType type, Word w, Word l) {
    auto *self = ObjectOf<GwPromptDialog>(dialog, type, l);
    if (!self)
        return 0;
    if (type == kMsgInitDialog) {
        // The field takes the focus with its default text; Enter in it is the dialog's OK.
        wsys::SetText(dialog, self->title);
        Handle field = FindChild(dialog, kPromptField);
        wsys::SetText(field, self->defaultText);
        SetFocus(field);
        // From 0 to -1 selects the whole text, in the Windows manner, so the first key typed
        // replaces the default.
        EditSetSelection(field, 0, -1);
        wsys::SetText(FindChild(dialog, kPromptText), self->prompt);
        // By the Windows dialog convention, 0 tells the dialog code that the focus was set by
        // hand; 1 would let it choose the first control.
        return 0;
    }
    if (type != kMsgCommand)
        return 0;
    int id = LowUnsigned(w);
    if (id == kIdOk) {
        // Taken over even when empty, which makes the value present and so different from a
        // cancel.
        self->entered = wsys::GetText(FindChild(dialog, kPromptField));
        self->Finish(kGwAccepted);
        return 1;
    }
    if (id == kIdCancel) {
        self->entered.reset();
        self->Finish(kGwCancelled);
        return 1;
    }
    return 0;
}

// ---- GwFileDialog

void GwFileDialog::Initialise(GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwFileDialog::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        if (argType == 57)
            pattern = Cut(reader.Text(), 255);
        else if (argType == 58)
            mode = reader.Number();
        else if (argType == 75)
            ownerDialog = static_cast<const GwObject *>(reader.Pointer());
        else
            TakeCommon(argType, reader);
    }
}

// Blocks while the chooser is open. Return mode gives the path as a new text; otherwise the
// callback gets the result and its own copy, and this returns null.
char *GwFileDialog::Display() {
    // The chooser leaves the object's handle unset, so Showing() could not detect a second call; a
    // flag of its own does.
    if (showing_)
        return nullptr;
    FileChooser chooser;
    // A window takes precedence over a dialog as owner. The dialog is used when this chooser is
    // opened from a data dialog, which passes itself by option 75.
    chooser.owner = ownerWindow ? ownerWindow->handle : ownerDialog ? ownerDialog->handle : 0;
    chooser.title = title;
    // The caller's pattern comes first in the list and doubles as its own label: "*.exe" is shown
    // as "*.exe". Without a pattern just the entry for all files remains.
    if (!pattern.empty())
        chooser.filters.push_back({pattern, pattern});
    chooser.filters.push_back({"All files (*.*)", "*.*"});
    chooser.save = mode == 25;
    chooser.overwritePrompt = true;
    chooser.namesWritten = namesWritten;
    chooser.width = gwApplication.fileDialogWidth;
    chooser.height = gwApplication.fileDialogHeight;
    showing_ = true;
    bool chosen = ChooseFile(chooser);
    showing_ = false;
    path.reset();
    if (chosen)
        path = chooser.path;
    if (returnMode)
        return CopyOrNull(path);
    if (callback)
        callback(clientData, chosen ? kGwAccepted : kGwCancelled, CopyOrNull(path), 0);
    return nullptr;
}

// ---- GwSourceFileDialog and AskFileName

char *GwSourceFileDialog::Ask(GwWindow *owner, const char *title, const char *initialName) {
    FileChooser chooser;
    chooser.owner = owner ? owner->handle : 0;
    chooser.title = title ? title : "";
    chooser.initialName = Cut(initialName, 255);
    if (chooser.initialName.empty())
        chooser.initialName = "_"; // so that a directory can be picked and confirmed
    chooser.filters = {{"All files (*.*)", "*.*"},
                       {"C Files (*.c)", "*.c"},
                       {"C++ Files (*.cxx; *.cpp)", "*.cxx;*.cpp"},
                       {"Header Files (*.h)", "*.h"}};
    chooser.pathMustExist = true;
    chooser.width = gwApplication.fileDialogWidth;
    chooser.height = gwApplication.fileDialogHeight;
    path.reset();
    if (!ChooseFile(chooser))
        return nullptr;
    path = chooser.path;
    // "/home/a/x.c" gives "/home/a" and "/x.c" gives "/", where a plain cut would leave nothing. A
    // path without a slash is returned whole.
    std::size_t slash = path->rfind('/');
    if (slash == std::string::npos)
        return GwNewText(*path);
    return GwNewText(slash == 0 ? "/" : path->substr(0, slash));
}

char *AskFileName(GwApplication *, GwWindow *owner, const char *title, const char *initialName) {
    // The dialog object ends with this call, but the text it returned is a separate allocation and
    // stays valid for the caller.
    auto dialog = std::make_unique<GwSourceFileDialog>();
    return dialog->Ask(owner, title, initialName);
}

// ---- GwColourDialog

GwColourDialog::GwColourDialog() {
    // The sixteen custom colours start white; Display() then carries them from one use to the
    // next.
    for (Colour &c : customColours)
        c = Rgb(255, 255, 255);
}

void GwColourDialog::Initialise(GwApplication *, GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwColourDialog::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next())
        if (argType != 61)
            TakeCommon(argType, reader);
}

void GwColourDialog::Display() {
    if (showing_)
        return;
    ColourChooser chooser;
    chooser.owner = OwnerHandle();
    chooser.colour = Rgb(colour[0], colour[1], colour[2]);
    std::copy(std::begin(customColours), std::end(customColours), chooser.custom);
    showing_ = true;
    bool chosen = ChooseColour(chooser);
    showing_ = false;
    // Copied back before the answer is looked at, so custom colours mixed by the user are kept
    // even after a cancel.
    std::copy(std::begin(chooser.custom), std::end(chooser.custom), customColours);
    // A cancel leaves the chosen colour as it was and gives the callback a null value.
    if (!chosen) {
        if (callback)
            callback(clientData, kGwCancelled, nullptr, 0);
        return;
    }
    colour[0] = Red(chooser.colour);
    colour[1] = Green(chooser.colour);
    colour[2] = Blue(chooser.colour);
    // The value is the member array itself, three numbers in the order red, green, blue. It is not
    // a copy, so the callback must not free it.
    if (callback)
        callback(clientData, kGwAccepted, colour, 0);
}

// ---- GwDataDialog

void GwDataDialog::Init(GwWindow *owner, GwArgs args) {
    ownerWindow = owner;
    GwArgReader reader(args, "GwDataDialog::Init - unrecognised ArgType %d");
    // Options 62, 71 and 76 belong to the item added last, so in the list they must follow the
    // control they describe.
    auto last = [this] {
        return static_cast<GwDataItem *>(dataItems.tail ? dataItems.tail->object : nullptr);
    };
    while (int argType = reader.Next()) {
        switch (argType) {
        case 63:
            modal = reader.Number();
            break;
        case 66:
            resourceName = Cut(reader.Text(), 255);
            break;
        case 67:
        case 68:
        case 69:
        case 70:
        case 72:
        case 73:
        case 74: {
            auto *item = new GwDataItem;
            item->kind = argType;
            item->id = reader.Number();
            dataItems.Append(item);
            // Counts the kinds for which Collect() produces a result; 68, 72 and 74 add an item
            // but no value.
            if (argType == 67 || argType == 69 || argType == 70 || argType == 73)
                ++valueCount;
            break;
        }
        case 62: {
            // Read before the check for an item, so that the reader moves past the value even when
            // the option has no control to go to.
            const char *value = reader.Text();
            if (GwDataItem *item = last()) {
                item->initialValue = Cut(value, 79);
                item->hasInitialValue = true;
            } else {
                gwErrorReporter.Error("GwDataDialog::Init - No control for GwInitDataType option\n");
            }
            break;
        }
        case 71:
        case 76: {
            GwArg value = reader.Value();
            if (GwDataItem *item = last()) {
                if (argType == 71)
                    item->label = Cut(value.Text(), 79);
                else
                    item->buttonId = value.Number();
            } else {
                gwErrorReporter.Error("GwDataDialog::Init - No control for option\n");
            }
            break;
        }
        default:
            TakeCommon(argType, reader); // anything else is skipped without its value
            break;
        }
    }
}

// The return value is 0 in each case. Results reach the program through the callback, after the
// dialog has ended when modal and from the procedure when modeless.
int GwDataDialog::Display() {
    if (Showing())
        return 0;
    if (resourceName.empty()) {
        gwErrorReporter.Error("GwDataDialog::Display: No resource name\n");
        return 0;
    }
    const DialogTemplate *dialog = GwFindDialog(resourceName);
    if (modal || returnMode) {
        // An unknown template name gives -1 and so takes the same error path as a dialog that
        // failed to run.
        int code =
            dialog ? RunDialog(*dialog, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true) : -1;
        handle = 0;
        if (code < 0) {
            gwErrorReporter.Error("GwDataDialog::Display - DialogBox() failed\n");
            return 0;
        }
        if (code == kGwAccepted && !returnMode)
            Deliver();
        resultTexts_.clear();
        resultPairs_.clear();
        return 0;
    }
    if (!dialog || !CreateDialog(*dialog, OwnerHandle(), Procedure, reinterpret_cast<Word>(this), true)) {
        handle = 0;
        gwErrorReporter.Error("GwDataDialog::Display - CreateDialog() failed\n");
    }
    return 0;
}

// Reads the controls in the order of the items and builds the array for the callback. It must run
// while the dialog's window still exists.
void GwDataDialog::Collect(std::vector<std::string> &texts, std::vector<GwDataResult> &pairs) {
    texts.clear();
    pairs.clear();
    std::vector<int> ids;
    GwListIterator it(dataItems);
    while (GwObject *o = it.Next()) {
        auto *item = static_cast<GwDataItem *>(o);
        Handle control = FindChild(handle, item->id);
        switch (item->kind) {
        case 67:
        case 70:
            texts.push_back(wsys::GetText(control));
            break;
        case 69:
        case 73:
            // Check states travel as text like the other values: "T" when checked, "F" when not.
            texts.push_back(ButtonGetCheck(control) ? "T" : "F");
            break;
        default:
            continue;
        }
        ids.push_back(item->id);
    }
    // The pairs point into the strings, so they are built after the last string is added; a
    // growing vector moves its strings and would leave earlier pointers dangling. ids and texts
    // have the same length, as skipped kinds add to neither.
    for (std::size_t i = 0; i < ids.size(); ++i)
        pairs.push_back({ids[i], texts[i].c_str()});
    pairs.push_back({0, nullptr});
}

// Hands the results to the callback; they are freed after it, also when the callback closed the
// dialog.
void GwDataDialog::Deliver() {
    // Moving a vector hands over its storage without moving the strings, so the pointers in the
    // pairs stay valid. The locals keep the results alive even if the callback shows the dialog
    // again, which would clear the members.
    std::vector<std::string> texts = std::move(resultTexts_);
    std::vector<GwDataResult> pairs = std::move(resultPairs_);
    if (pairs.empty() || !callback)
        return;
    results = pairs.data();
    callback(clientData, kGwAccepted, pairs.data(), 0);
    results = nullptr;
}

Word GwDataDialog::Procedure(Handle dialog, MessageType type, Word w, Word l) {
    auto *self = ObjectOf<GwDataDialog>(dialog, type, l);
    if (!self)
        return 0;
    if (type == kMsgInitDialog) {
        wsys::SetText(dialog, self->title);
        bool groupStart = false;
        GwListIterator it(self->dataItems);
        while (GwObject *o = it.Next()) {
            auto *item = static_cast<GwDataItem *>(o);
            Handle control = FindChild(dialog, item->id);
            switch (item->kind) {
            case 67:
            case 70:
                // An item without an initial value keeps the text its template gave it, while an
                // empty initial value clears the field.
                if (item->hasInitialValue)
                    wsys::SetText(control, item->initialValue);
                break;
            // Marks the start of a group: the next item of kind 69 is checked whatever its initial
            // value. After 68, 69, 69 with no values, the first button is checked and the second
            // is not.
            case 68:
                groupStart = true;
                break;
            case 69:
                ButtonSetCheck(control,
                               groupStart || (!item->initialValue.empty() && item->initialValue[0] == 'T'));
                groupStart = false;
                break;
            default:
                break;
            }
        }
        return 1;
    }
    if (type != kMsgCommand)
        return 0;
    int id = LowUnsigned(w);
    bool runModal = self->modal || self->returnMode;
    if (id == kIdOk) {
        // Must come before EndDialog(), as the values are read from the controls. In a modal run
        // they wait in the members until Display() delivers them.
        self->Collect(self->resultTexts_, self->resultPairs_);
        if (runModal) {
            EndDialog(dialog, kGwAccepted);
            return 1;
        }
        // Callback, client data and results move into locals because the callback may close the
        // dialog and destroy the object with it.
        GwDialogCallback callback = self->callback;
        std::intptr_t clientData = self->clientData;
        std::vector<std::string> texts = std::move(self->resultTexts_);
        std::vector<GwDataResult> pairs = std::move(self->resultPairs_);
        self->results = pairs.data();
        int keep = callback ? callback(clientData, kGwAccepted, pairs.data(), 0) : 0;
        if (IsWindow(dialog)) {
            // The dialog (and so its object) is still there.
            self->results = nullptr;
            if (!keep)
                EndDialog(dialog, kGwAccepted);
        }
        return 1;
    }
    // A cancel closes the dialog without calling the callback, modal or not.
    if (id == kIdCancel) {
        EndDialog(dialog, kGwCancelled);
        return 1;
    }
    // Other commands may come from the browse button of a field of kind 70, which is found by the
    // item's buttonId.
    GwListIterator it(self->dataItems);
    while (GwObject *o = it.Next()) {
        auto *item = static_cast<GwDataItem *>(o);
        if (item->buttonId != id || item->kind != 70)
            continue;
        GwFileDialog chooser(self->application_);
        // Return mode (61, 1) makes Display() hand the path straight back. With no window given,
        // this dialog becomes the owner.
        chooser.Initialise(nullptr,
                           {61, 1, 26, "Select File", 58, 24, 75, static_cast<const GwObject *>(self), 0});
        // A cancelled chooser gives null and leaves the field as it was. The path is a new text,
        // released here once the field has its copy.
        if (char *path = chooser.Display()) {
            wsys::SetText(FindChild(dialog, item->id), path);
            std::free(path);
        }
        return 1;
    }
    return 0;
}
