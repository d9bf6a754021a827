// Gw forms and their controls: static text, edit, icon button, toggle, combo box and combo control.
#include "debugger/gui/gw/gw.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace wsys;

namespace {

// Lengths in bytes without the terminator: a field text of 79 bytes fills a buffer of 80.
constexpr std::size_t kLabelLimit = 139, kItemLimit = 63, kFieldLimit = 79;

std::string Cut(const char *text, std::size_t limit) {
    return text ? std::string(std::string_view(text).substr(0, limit)) : std::string();
}

// Reads back the address stored as the window's user data, null when none was stored. MakeWindow()
// stores it as a GwControl while some procedures read it as a derived class, so the GwControl part
// has to lie at the start of the object.
template <class T> T *ObjectOf(Handle h) { return reinterpret_cast<T *>(GetUserData(h)); }

// The first line of an edit field, at most 79 characters.
std::string FieldText(Handle edit) {
    std::string text = wsys::GetText(edit);
    // "abc\r\ndef" gives "abc". Without a line break the search answers npos, and the whole text
    // is taken before the cut.
    return Cut(text.substr(0, text.find_first_of("\r\n")).c_str(), kFieldLimit);
}

} // namespace

// Allocates with malloc(), so whoever receives the text must release it with free() and not
// delete. An empty text still gives an allocation holding the terminator.
char *GwNewText(std::string_view text) {
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Hit tests repeat while the pointer stays over a control, so help is shown when the control
// differs from the last one. That last control is kept for the whole application: going to another
// control and back shows the help again.
void GwShowHelpOnce(GwSubwindow *subwindow, Handle control) {
    if (gwApplication.lastHelpControl != control) {
        subwindow->ShowHelp();
        gwApplication.lastHelpControl = control;
    }
}

// ---- GwControl

GwControl::~GwControl() {
    // At the process exit the window system may have ended before the windows' lists are freed.
    if (brush && WindowSystemRunning())
        DeleteBrush(brush);
}

void GwControl::Dump() { GwObject::Dump(); }

void GwControl::SetSensitive(int flag) { EnableWindow(handle, flag != 0); }

void GwControl::LabelFontChanged() {
    if (handle)
        SetFont(handle, gwApplication.labelFont);
}

// 0 means not handled, and the caller then passes the message on to the window's former procedure.
// Derived controls return 1 to stop it there.
int GwControl::MSWndMessage(MessageType, Word, Word) { return 0; }

// The number the control callbacks receive as their first argument; 0 when there is no form or the
// form has no owner window.
int GwControl::WindowId() const { return form && form->ownerWindow ? form->ownerWindow->id : 0; }

// Handles the options the controls have in common and reads the value of each one it accepts.
// False means that nothing was read, so the caller can report the number.
bool GwControl::TakeArgType(int argType, GwArgReader &reader) {
    switch (argType) {
    case 1:
        callback = reader.Value();
        return true;
    case 2:
        clientData = reader.Value().Word();
        return true;
    case 3:
        helpText = reader.Text();
        return true;
    case 26:
        label = Cut(reader.Text(), kLabelLimit);
        return true;
    case 37:
        // Places the control 10 to the right of another: with that one at 20 and 50 wide, x
        // becomes 80. The other control must have its place and width already. A null pointer
        // leaves x alone, and a later option 51 overrides the result.
        if (auto *left = static_cast<const GwControl *>(reader.Pointer()))
            x = left->x + left->width + 10;
        return true;
    case 51:
        x = reader.Number();
        return true;
    case 52:
        y = reader.Number();
        return true;
    default:
        // Accepted without effect. The value still has to be skipped, or it would be read as the
        // next option number.
        if ((argType >= 10 && argType <= 25) || argType == 27) {
            reader.Skip();
            return true;
        }
        return false;
    }
}

// Creates the window from the fields x, y, width, height and id, so callers set these first. It
// then gives the control its brush and enters it in the form's list.
void GwControl::MakeWindow(GwForm *owningForm, WindowClass windowClass, std::uint32_t style,
                           const std::string &text, bool attach) {
    form = owningForm;
    WindowSpec spec;
    spec.windowClass = windowClass;
    spec.parent = form ? form->frame : 0;
    spec.id = id;
    spec.text = text;
    spec.style = kStyleVisible | style;
    spec.rect = RectXYWH(x, y, width, height);
    handle = CreateWindow(spec);
    // Lets the window procedures get from the window to this object. A static text passes false,
    // as it handles no messages of its own.
    if (attach)
        SetUserData(handle, reinterpret_cast<Word>(this));
    // Owned by the control and deleted by its destructor.
    brush = CreateBrush(GetSystemColour(SystemColour::kButtonFace));
    if (form)
        form->AddControl(this);
}

// ---- GwStatic

void GwStatic::Initialise(GwForm *owningForm, int w, int h, GwArgs args) {
    // Options that TakeArgType() refuses are reported through the reader, with the message given
    // here.
    GwArgReader reader(args, "GwStatic::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next())
        if (!TakeArgType(argType, reader))
            reader.Unrecognised(argType);
    width = w;
    height = h;
    MakeWindow(owningForm, WindowClass::kStatic, 0, label, false);
    SetFont(handle, gwApplication.labelFont);
}

void GwStatic::SetText(const char *text) { wsys::SetText(handle, text ? text : ""); }

// ---- GwEdit

void GwEdit::Initialise(GwForm *owningForm, int w, int h, GwArgs args) {
    GwArgReader reader(args, "GwEdit::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        if (argType == 53)
            editable = reader.Number();
        else if (argType == 77)
            keyCallback = reader.Function<GwControlCallback>();
        else if (!TakeArgType(argType, reader))
            reader.Unrecognised(argType);
    }
    width = w;
    height = h;
    // The label option serves as the field's first text. With editable at 0 the field is made
    // read-only.
    MakeWindow(owningForm, WindowClass::kEdit,
               kStyleBorder | kStyleSunken | kStyleTabStop | (editable ? 0 : kStyleReadOnly), label, true);
    // MakeWindow() has already attached the object, so Procedure() finds it from its first message
    // on. The former procedure is kept, as it still does the actual editing.
    oldProcedure = SetProcedure(handle, Procedure);
    SetFont(handle, gwApplication.fixedFont);
}

void GwEdit::FixedFontChanged() { SetFont(handle, gwApplication.fixedFont); }

// Offers each message to the object first; a nonzero answer ends it there, and the rest goes to
// the edit's former procedure.
Word GwEdit::Procedure(Handle edit, MessageType message, Word wParam, Word lParam) {
    auto *self = ObjectOf<GwEdit>(edit);
    if (!self)
        return DefaultProcedure(edit, message, wParam, lParam);
    if (self->MSWndMessage(message, wParam, lParam))
        return 0;
    return CallProcedure(self->oldProcedure, edit, message, wParam, lParam);
}

// Reached in two ways: from Procedure() with the field's own messages, and from GwFormWndProc()
// with the command notifications sent to the form.
int GwEdit::MSWndMessage(MessageType message, Word wParam, Word lParam) {
    switch (message) {
    case kMsgCommand:
        if (HighUnsigned(wParam) == kNotifyEditOutOfSpace)
            gwErrorReporter.Error("GwEdit::MSWndMessage : Out Of Memory error");
        return 0;
    case kMsgChar: {
        bool enter = wParam == '\r';
        auto enterCallback = callback.Function<GwControlCallback>();
        // With no callback that wants this key, the edit handles it in the ordinary way.
        if (!keyCallback && !(enter && enterCallback))
            return 0;
        // The edit takes the character first, so that the text read next includes it: typing c
        // after "ab" reports "abc". Returning 1 below keeps Procedure() from entering the
        // character a second time. Enter is not passed to the edit at all.
        if (!enter)
            CallProcedure(oldProcedure, handle, message, wParam, lParam);
        std::string text = FieldText(handle);
        if (enter) {
            // The text is a local string, so a callback that needs it later must copy it.
            if (enterCallback)
                enterCallback(WindowId(), id, text.c_str());
        } else {
            keyCallback(WindowId(), id, text.c_str());
        }
        return 1;
    }
    case kMsgRightDown: {
        // The position comes packed in lParam relative to the field, while the context click wants
        // screen coordinates.
        Point screen = ClientToScreen(handle, {LowHalf(lParam), HighHalf(lParam)});
        if (form)
            form->ContextClick(handle, screen.x, screen.y);
        return 1;
    }
    default:
        return 0;
    }
}

// The buffer must have room for 80 bytes: up to 79 of text and the terminator.
void GwEdit::GetText(char *buffer) {
    std::string text = Cut(wsys::GetText(handle).c_str(), kFieldLimit);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void GwEdit::SetText(const char *text) { wsys::SetText(handle, Cut(text, kFieldLimit)); }

// ---- GwIconButton

void GwIconButton::Create(GwForm *owningForm, int w, int h, GwArgs args) {
    GwArgReader reader(args, "GwListSubwindow::Create - unrecognised ArgType %d");
    bool icon = false;
    while (int argType = reader.Next()) {
        // Value 27 asks for the icon; another value for this option switches it off again.
        if (argType == 78)
            icon = reader.Number() == 27;
        else if (!TakeArgType(argType, reader))
            reader.Unrecognised(argType);
    }
    width = w;
    height = h;
    MakeWindow(owningForm, WindowClass::kPushButton, kStyleTabStop, label, true);
    // A missing image is no error: the button is then left with its label.
    if (icon)
        if (const Image *image = gwApplication.ResourceImage("ICOEXEC"))
            ButtonSetImage(handle, image);
    SetFont(handle, gwApplication.labelFont);
}

// Called by the form's procedure for commands from this button. Notifications other than a click
// go back as not handled.
int GwIconButton::MSWndMessage(MessageType message, Word wParam, Word) {
    if (message != kMsgCommand || HighUnsigned(wParam) != kNotifyClicked)
        return 0;
    if (auto f = callback.Function<GwControlCallback>())
        f(WindowId(), id, label.c_str());
    return 1;
}

// ---- GwToggle

void GwToggle::Initialise(GwForm *owningForm, int w, int, GwArgs args) {
    GwArgReader reader(args, "GwToggle::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next())
        if (!TakeArgType(argType, reader))
            reader.Unrecognised(argType);
    // A y of 0 counts as not given, so an explicit 0 also becomes 15. The height is fixed, and the
    // one the caller passes is ignored.
    if (y == 0)
        y = 15;
    width = w;
    height = 15;
    MakeWindow(owningForm, WindowClass::kCheckBox, kStyleTabStop, label, true);
    SetFont(handle, gwApplication.labelFont);
}

int GwToggle::MSWndMessage(MessageType message, Word wParam, Word) {
    if (message != kMsgCommand || HighUnsigned(wParam) != kNotifyClicked)
        return 0;
    // The state is read from the window after the click and goes to the callback in the place
    // where other controls pass their id.
    state = ButtonGetCheck(handle) ? 1 : 0;
    if (auto f = callback.Function<GwControlCallback>())
        f(WindowId(), state, label.c_str());
    return 1;
}

int GwToggle::GetState() { return ButtonGetCheck(handle) ? 1 : 0; }

// Changes the check mark and the stored state together and doesn't call the callback itself.
void GwToggle::SetState(int flag, int) {
    ButtonSetCheck(handle, flag != 0);
    state = flag != 0;
}

// ---- GwComboBox

GwComboItem::GwComboItem(std::string_view itemText) : text(itemText.substr(0, kItemLimit)) {}

// Sets the place from the options, creates the window and, when editable, hooks the text field
// inside it. Options are applied in order, so the last one that sets x or y wins.
void GwComboBox::Create(void *comboOwner, GwForm *owningForm, int w, int, GwArgs args) {
    owner = comboOwner;
    form = owningForm;
    int layoutWidth = form ? form->layout.width : 0;
    bool yGiven = false;
    GwArgReader reader(args, "GwComboBox::Create - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        switch (argType) {
        case 1:
            callback = reader.Value();
            break;
        case 11:
            if (reader.Number() == 10)
                x = layoutWidth - 100;
            break;
        case 14:
            // A percentage of the form's width: 25 in a form 400 wide gives 100. Zero leaves x as
            // it was.
            if (int percent = reader.Number())
                x = layoutWidth * percent / 100;
            break;
        case 28:
            maxItems = reader.Number();
            break;
        case 37:
            if (auto *left = static_cast<const GwControl *>(reader.Pointer()))
                x = left->x + left->width + 10;
            break;
        case 39:
            // Places the box 5 below another control, which must have its place and height
            // already.
            if (auto *above = static_cast<const GwControl *>(reader.Pointer()))
                y = above->y + above->height + 5, yGiven = true;
            break;
        case 51:
            x = reader.Number();
            break;
        case 52:
            y = reader.Number();
            yGiven = true;
            break;
        case 53:
            editable = reader.Number();
            break;
        case 10:
        case 12:
        case 13:
        case 15:
        case 16:
        case 17:
        case 38:
        case 40:
        case 41:
        case 42:
        case 43:
            reader.Skip();
            break;
        default:
            break; // skipped without its value
        }
    }
    // A flag and not a test for 0, so that an explicit y of 0 is kept.
    if (!yGiven)
        y = 12;
    width = w;
    height = kComboDropHeight;
    MakeWindow(owningForm, WindowClass::kComboBox, kStyleTabStop | (editable ? 0 : kStyleDropDownList), "",
               true);
    SetFont(handle, gwApplication.labelFont);
    if (editable) {
        // The text field is a child window that the combo box makes itself, so it is found by a
        // point inside the box. It needs its own procedure because Enter is typed there and not in
        // the box.
        edit = ChildFromPoint(handle, {10, 10});
        if (edit) {
            editProcedure = SetProcedure(edit, EditProcedure);
            SetUserData(edit, reinterpret_cast<Word>(this));
        }
    }
}

// Turns Enter in the text field into the callback. The press calls it, once the text has been
// read; the release and the '\r' character are swallowed so that the same key has no second
// effect.
Word GwComboBox::EditProcedure(Handle field, MessageType message, Word wParam, Word lParam) {
    auto *self = ObjectOf<GwComboBox>(field);
    if (!self)
        return DefaultProcedure(field, message, wParam, lParam);
    bool enterKey = (message == kMsgKeyDown || message == kMsgKeyUp) && wParam == kKeyEnter;
    if (message == kMsgKeyDown && enterKey) {
        // The callback owns the new text and must free it.
        if (auto f = self->callback.Function<GwComboCallback>())
            f(self->form, GwNewText(FieldText(field)), self->owner);
        return 0;
    }
    if (enterKey || (message == kMsgChar && wParam == '\r'))
        return 0;
    return CallProcedure(self->editProcedure, field, message, wParam, lParam);
}

void GwComboBox::LabelFontChanged() { SetFont(handle, gwApplication.labelFont, true); }

int GwComboBox::MSWndMessage(MessageType message, Word wParam, Word) {
    if (message != kMsgCommand || HighUnsigned(wParam) != kNotifySelectionEnded)
        return 0;
    // The row number of the window is used as an index into items, so both must hold the same
    // texts in the same order. Methods that add or remove a text have to change both.
    auto *item = static_cast<GwComboItem *>(items.At(ComboCurrent(handle)));
    if (!item)
        return 0;
    // The typed text would otherwise stay in the field beside the new selection.
    if (editable)
        wsys::SetText(handle, item->text);
    if (auto f = callback.Function<GwComboCallback>())
        f(form, GwNewText(item->text), owner);
    return 1;
}

// Appends a text unless it is already there. The comparison is made after the cut to 63 bytes, so
// two longer texts with the same beginning count as one.
void GwComboBox::AddItem(const char *text) {
    std::string itemText = Cut(text, kItemLimit);
    if (index_.contains(itemText))
        return;
    // With a limit of 3 and a, b, c in the list, adding d drops a and leaves b, c, d. A limit
    // below 1 means no limit. The window's rows are trimmed separately below, by the same rule.
    if (maxItems >= 1 && items.count >= maxItems)
        RemoveOldest();
    items.Append(new GwComboItem(itemText));
    ++index_[itemText];
    if (maxItems >= 1 && ListCount(handle) >= maxItems)
        ListDeleteItem(handle, 0);
    ListAddItem(handle, itemText);
}

// Requires a list that isn't empty, which the test in AddItem() ensures. SetItems() can enter the
// same text twice, so the index counts copies and forgets a text when its last copy goes.
void GwComboBox::RemoveOldest() {
    auto *oldest = static_cast<GwComboItem *>(items.At(0));
    if (auto it = index_.find(oldest->text); it != index_.end() && --it->second == 0)
        index_.erase(it);
    items.Remove(oldest);
}

// Appends to what is there, without the check for duplicates and without the limit that AddItem()
// applies. A null array adds nothing.
void GwComboBox::SetItems(const char *const *texts, int count) {
    for (int i = 0; texts && i < count; ++i) {
        std::string itemText = Cut(texts[i], kItemLimit);
        items.Append(new GwComboItem(itemText));
        ++index_[itemText];
        ListAddItem(handle, itemText);
    }
}

// Counts from 1: SelectItem(1) selects row 0. A number outside the list changes nothing.
void GwComboBox::SelectItem(int n) {
    if (n >= 1 && n <= ListCount(handle))
        ComboSetCurrent(handle, n - 1);
}

// Selects the first row that begins with the text and answers 1; without a match the selection
// stays and the answer is 0.
int GwComboBox::SelectText(const char *text) {
    int found = ListFindPrefix(handle, 0, text ? text : "");
    if (found < 0)
        return 0;
    ComboSetCurrent(handle, found);
    return 1;
}

// An empty field gives null and not an empty text. Otherwise the caller owns the result and frees
// it.
char *GwComboBox::GetText() {
    std::string text = Cut(wsys::GetText(handle).c_str(), 511);
    return text.empty() ? nullptr : GwNewText(text);
}

void GwComboBox::SetText(const char *text) { wsys::SetText(handle, Cut(text, 127)); }

// The items, the index and the window's rows are three views of one list and have to be emptied
// together.
void GwComboBox::DeleteAllItems() {
    items.Clear();
    index_.clear();
    ListClear(handle);
}

// ---- GwComboControl

GwComboControl::~GwComboControl() {
    // The window system may already have ended at the process exit, as for the brush in the base
    // class.
    if (listWindow && WindowSystemRunning())
        DestroyWindow(listWindow);
}

// Can be called again to change the items. The first call creates the label and the list; later
// calls refill the existing list and do not move the windows.
void GwComboControl::Create(GwForm *owningForm, int rebuild, GwArgs args) {
    form = owningForm;
    int layoutWidth = form ? form->layout.width : 0;
    int leftKind = 0, rightKind = 0, percent = 0, placement = 18, count = 0;
    const char *const *array = nullptr;
    const GwControl *leftOf = nullptr;
    // Optional values keep an explicit 0 apart from an option that was not given, which takes the
    // default below.
    std::optional<int> givenX, givenY;
    std::vector<std::string> newItems;
    GwArgReader reader(args, "GwComboControl::Create - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        switch (argType) {
        case 1:
            callback = reader.Value();
            break;
        case 10:
            leftKind = reader.Number();
            break;
        case 11:
            rightKind = reader.Number();
            break;
        case 14:
            percent = reader.Number();
            break;
        case 26:
            label = Cut(reader.Text(), kLabelLimit);
            break;
        case 37:
            leftOf = static_cast<const GwControl *>(reader.Pointer());
            break;
        case 44:
            newItems.push_back(Cut(reader.Text(), kItemLimit));
            break;
        case 45:
            count = reader.Number();
            break;
        case 46:
            array = static_cast<const char *const *>(reader.Pointer());
            break;
        case 47:
            placement = reader.Number();
            break;
        case 51:
            givenX = reader.Number();
            break;
        case 52:
            givenY = reader.Number();
            break;
        case 56:
            comboWidth = reader.Number();
            break;
        case 12:
        case 13:
        case 15:
        case 16:
        case 17:
        case 40:
        case 41:
        case 42:
        case 43:
        case 48:
        case 49:
            reader.Skip();
            break;
        default:
            break; // skipped without its value
        }
    }
    // Handled after the options, as the array and its count may come in either order. These items
    // therefore follow the ones given singly by option 44.
    for (int i = 0; array && i < count; ++i)
        newItems.push_back(Cut(array[i], kItemLimit));
    bool labelLeft = placement != 19;
    bool alignRight = false;
    x = givenX.value_or(6);
    y = givenY.value_or(12);
    // The rules for x run from weakest to strongest: the given x, a percentage, the right edge of
    // the form, then a left neighbour. Each one replaces the result before it.
    if (percent)
        x = layoutWidth * percent / 100;
    if (rightKind == kGwAttachForm) {
        x = layoutWidth - 146;
        if (labelLeft) {
            // Makes room for the label, which is 60 wide. In a form 500 wide, x goes from 354 to
            // 294, and the list itself then starts at 354.
            x -= 60;
            alignRight = true;
        }
    }
    if (leftKind == 16 && leftOf)
        x = leftOf->x + leftOf->width + 10;

    bool exists = listWindow != 0;
    // An unchanged list is left alone so that its selection survives, since refilling clears it. A
    // nonzero rebuild forces the refill.
    if (exists && rebuild == 0 && newItems == items)
        return;
    items = std::move(newItems);
    if (!exists) {
        if (!label.empty()) {
            WindowSpec spec;
            spec.windowClass = WindowClass::kStatic;
            spec.parent = form ? form->frame : 0;
            spec.text = label;
            spec.style = kStyleVisible | (alignRight ? kStyleAlignRight : 0);
            spec.rect = labelLeft ? RectXYWH(x, y + 3, 60, 14) : RectXYWH(x, y, 60, 14);
            labelWindow = CreateWindow(spec);
            SetFont(labelWindow, gwApplication.labelFont);
        }
        WindowSpec spec;
        spec.windowClass = WindowClass::kComboBox;
        spec.parent = form ? form->frame : 0;
        spec.id = id;
        spec.style = kStyleVisible | kStyleTabStop | kStyleDropDownList | kStyleVScroll;
        // Beside the label the list starts 60 further right, even when the label is empty; below
        // it, 14 further down. The label was set 3 lower than the list to line up with its text.
        spec.rect = labelLeft ? RectXYWH(x + 60, y, comboWidth, kComboDropHeight)
                              : RectXYWH(x, y + 14, comboWidth, kComboDropHeight);
        // Cleared first, so that an error left by some earlier call isn't reported as this one's.
        // If creation fails without setting it, ENOENT stands in.
        errno = 0;
        listWindow = CreateWindow(spec);
        if (!listWindow) {
            int error = errno ? errno : ENOENT;
            MessageBox(0, std::strerror(error), "GetLastError", BoxButtons::kOk, BoxIcon::kInformation,
                       false);
            return;
        }
        // The inherited methods work through handle, so it names the same window as listWindow.
        handle = listWindow;
        width = comboWidth;
        // Read back from the window, as the height asked for above is the one for the open list.
        height = GetWindowRect(listWindow).Height();
        SetUserData(listWindow, reinterpret_cast<Word>(this));
        SetFont(listWindow, gwApplication.labelFont);
    }
    ListClear(listWindow);
    // No row is selected after a refill, so the caller has to select one again.
    ComboSetCurrent(listWindow, -1);
    for (const std::string &item : items)
        ListAddItem(listWindow, item);
    // Done on the first call alone; a repeat would enter the control in the form's list twice and
    // lose the first brush.
    if (!exists) {
        brush = CreateBrush(GetSystemColour(SystemColour::kButtonFace));
        if (form)
            form->AddControl(this);
    }
}

void GwComboControl::SetSensitive(int flag) { EnableWindow(listWindow, flag != 0); }

void GwComboControl::LabelFontChanged() {
    // There is no label window when the label was empty.
    if (labelWindow)
        SetFont(labelWindow, gwApplication.labelFont);
    SetFont(listWindow, gwApplication.labelFont);
}

int GwComboControl::MSWndMessage(MessageType message, Word wParam, Word) {
    if (message != kMsgCommand || HighUnsigned(wParam) != kNotifySelectionEnded)
        return 0;
    int current = ComboCurrent(listWindow);
    // Guards the index into items; a negative row means that nothing is selected.
    if (current < 0 || current >= static_cast<int>(items.size()))
        return 0;
    if (auto f = callback.Function<GwComboCallback>())
        f(form, GwNewText(items[current]), owner);
    return 1;
}

// Counts from 1 like GwComboBox::SelectItem(), but checks against the stored items and not the
// window's rows.
void GwComboControl::SelectItem(int n) {
    if (n >= 1 && n <= static_cast<int>(items.size()))
        ComboSetCurrent(listWindow, n - 1);
}

int GwComboControl::SelectText(const char *text) {
    int found = ListFindPrefix(listWindow, 0, text ? text : "");
    if (found < 0)
        return 0;
    ComboSetCurrent(listWindow, found);
    return 1;
}

// ---- GwForm

void GwForm::Create(void *formOwner, GwWindow *window, int flag, int w, int h, GwArgs args) {
    owner = formOwner;
    GwArgReader reader(args, "GwListSubwindow::Create - unrecognised ArgType %d");
    while (int argType = reader.Next())
        TakeBaseArgType(argType, reader);
    // Creates the frame, so the lines that hook the frame must follow it. Controls are added
    // later, with the frame as their parent.
    GwSubwindow::Create(window, w, h, 1, flag);
    handle = frame;
    oldProcedure = SetProcedure(frame, GwFormWndProc);
    SetUserData(frame, reinterpret_cast<Word>(this));
}

void GwForm::AddControl(GwControl *control) { controls.Append(control); }

// The controls take the new font first, because Arrange() measures each text in the font its
// window has at that moment.
void GwForm::LabelFontChanged() {
    GwListIterator it(controls);
    while (GwObject *o = it.Next())
        static_cast<GwControl *>(o)->LabelFontChanged();
    Arrange();
}

void GwForm::FixedFontChanged() {
    GwListIterator it(controls);
    while (GwObject *o = it.Next())
        static_cast<GwControl *>(o)->FixedFontChanged();
    Arrange();
}

namespace {

// The size a control window needs to show its text whole in the font it draws with; 0 where its
// text sets no need (a field or a list is as wide as it was made; a drop-down is as high as the
// window layer makes it for its font).
Point TextNeed(Handle control) {
    const Font font = GetFont(control);
    const FontMetrics m = GetFontMetrics(font);
    const int line = m.height + m.externalLeading;
    const std::string text = wsys::GetText(control);
    switch (GetClass(control)) {
    case WindowClass::kPushButton:
        return {ButtonWidthFor(WindowClass::kPushButton, font, text), line + 6};
    case WindowClass::kCheckBox:
    case WindowClass::kRadioButton:
        return {ButtonWidthFor(GetClass(control), font, text), line};
    case WindowClass::kStatic: {
        Point need{0, 0};
        // Measures line by line: the width is that of the widest line, and the height grows by one
        // line each time. "ab\ncd" runs from 0 to 2 and from 3 to 5, then stops at 6, giving two
        // lines. An empty text still counts as one line.
        for (std::size_t at = 0, end; at <= text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            need.x = std::max(need.x, TextWidth(font, std::string_view(text).substr(at, end - at)));
            need.y += line;
        }
        return need;
    }
    case WindowClass::kEdit:
        return {0, line + 6};
    case WindowClass::kComboBox:
        // Its present height, so that Arrange() doesn't squeeze a box the window layer has made
        // higher for its font.
        return {0, GetWindowRect(control).Height()};
    default:
        return {0, 0};
    }
}

// The ends are exclusive: 0 to 10 and 10 to 20 touch but do not overlap.
bool Overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

} // namespace

// Lays the controls out anew from the places where they were made, not from where they stand now.
// Repeated calls therefore don't add up, and returning to a smaller font brings the controls back.
// Answers whether a control or the form's height changed.
bool GwForm::Arrange() {
    if (!frame)
        return false;
    bool changed = false;
    struct Placed {
        Handle control;
        Rect made;
        Point size;  // the size it takes: as made, or more where its text needs more
        Point shift; // how far it moves on from where it was made
    };
    std::vector<Placed> placed;
    // Goes through the frame's child windows and not the list of controls, so that the label of a
    // combo control, which is a bare window, moves along too.
    for (Handle control : GetChildren(frame)) {
        // The first call that meets a window records its place as the made one. Moving a control
        // by other means later has no lasting effect, as the next call starts from the recorded
        // place.
        auto at = madeAt_.find(control);
        if (at == madeAt_.end()) {
            Rect made = GetWindowRect(control);
            // A drop-down is made as high as the window layer makes it for its font: as made for the
            // font of 8 points, it is as much lower as the font's line is higher.
            if (GetClass(control) == WindowClass::kComboBox) {
                const FontMetrics m = GetFontMetrics(GetFont(control));
                made.bottom -= std::max(0, m.height + m.externalLeading - kGwMadeLineHeight);
            }
            at = madeAt_.emplace(control, made).first;
        }
        const Rect &made = at->second;
        const Point need = TextNeed(control);
        placed.push_back(
            {control, made, {std::max(made.Width(), need.x), std::max(made.Height(), need.y)}, {}});
    }
    // Across: a control moves on by as much as the controls left of it on its row reach further than
    // they were made to; then down likewise below the controls above it where they now stand.
    auto order = [&](auto key) {
        std::vector<Placed *> sorted;
        for (Placed &p : placed)
            sorted.push_back(&p);
        // Stable, so that controls with the same edge keep the order in which the frame lists
        // them.
        std::stable_sort(sorted.begin(), sorted.end(), [&](Placed *a, Placed *b) { return key(a) < key(b); });
        return sorted;
    };
    // Below a caption whose line is higher than in the font of 8 points, every control moves down.
    for (Placed &p : placed)
        p.shift.y = CaptionDrop();
    std::vector<Placed *> done;
    // A made from 10 to 60 that now needs 70 reaches 20 further, so B made at 70 moves to 90 and
    // the gap of 10 remains. If B, made 50 wide, itself takes 55, a control right of it moves by
    // 25. Going from left to right means each neighbour's shift is final before it is used.
    for (Placed *p : order([](Placed *q) { return q->made.left; })) {
        for (Placed *left : done)
            if (left->made.right <= p->made.left &&
                Overlap(left->made.top, left->made.bottom, p->made.top, p->made.bottom))
                p->shift.x =
                    std::max(p->shift.x, left->made.left + left->shift.x + left->size.x - left->made.right);
        done.push_back(p);
    }
    done.clear();
    // Needs the finished shifts across, since it asks which controls overlap in width where they
    // now stand. With a caption drop of 2, a control made from 12 to 27 that takes 19 passes on 12
    // + 2 + 19 - 27 = 6 to the one below, in place of the plain 2.
    for (Placed *p : order([](Placed *q) { return q->made.top; })) {
        for (Placed *above : done)
            if (above->made.bottom <= p->made.top &&
                Overlap(above->made.left + above->shift.x, above->made.left + above->shift.x + above->size.x,
                        p->made.left + p->shift.x, p->made.left + p->shift.x + p->size.x))
                p->shift.y = std::max(p->shift.y,
                                      above->made.top + above->shift.y + above->size.y - above->made.bottom);
        done.push_back(p);
    }
    int madeBottom = 0, bottom = 0;
    for (const Placed &p : placed) {
        const Rect now = RectXYWH(p.made.left + p.shift.x, p.made.top + p.shift.y, p.size.x, p.size.y);
        // Windows already in place are not moved, and the answer stays false when nothing changes.
        if (GetWindowRect(p.control) != now) {
            MoveWindow(p.control, now.left, now.top, now.Width(), now.Height());
            changed = true;
        }
        madeBottom = std::max(madeBottom, p.made.bottom);
        bottom = std::max(bottom, now.bottom);
    }
    // The controls' own fields follow their windows (a drop-down keeps its list's height).
    GwListIterator it(controls);
    while (GwObject *o = it.Next()) {
        auto *control = static_cast<GwControl *>(o);
        // A combo control is passed over because its x and y are those of label and list together,
        // not those of its list window.
        if (dynamic_cast<GwComboControl *>(control) || !control->handle)
            continue;
        const Rect now = GetWindowRect(control->handle);
        control->x = now.left;
        control->y = now.top;
        control->width = now.Width();
        if (!dynamic_cast<GwComboBox *>(control))
            control->height = now.Height();
    }
    // A form of a fixed height holds its controls as it held them when made.
    if (formHeight_ < 0)
        formHeight_ = layout.fixedHeight;
    // formHeight_ keeps the height from before the first change, as layout.fixedHeight is
    // overwritten here. A value of 0 means no fixed height, and the form is then left alone.
    if (formHeight_ > 0) {
        // The form grows by as much as its lowest edge moved down: 40 high, with that edge going
        // from 35 to 41, gives 46. It does not become lower than it was made.
        const int held = std::max(formHeight_, formHeight_ + bottom - madeBottom);
        changed = changed || held != layout.fixedHeight;
        layout.fixedHeight = height = held;
    }
    return changed;
}

// Receives what the controls send to their parent and hands it to the control concerned. Messages
// that nobody takes go on to the frame's former procedure.
Word GwFormWndProc(Handle frame, MessageType message, Word wParam, Word lParam) {
    auto *form = ObjectOf<GwForm>(frame);
    if (!form)
        return DefaultProcedure(frame, message, wParam, lParam);
    switch (message) {
    case kMsgHitTest:
        GwShowHelpOnce(form, frame);
        break;
    case kMsgCommand: {
        int code = HighUnsigned(wParam);
        // Other notifications skip the lookup below and so can't raise its error for a window
        // without an object.
        if (code != kNotifyClicked && code != kNotifySelectionEnded && code != kNotifyEditOutOfSpace)
            break;
        // lParam carries the handle of the sending window, whose user data leads to the control.
        // The call below then reaches the derived class.
        auto *control = ObjectOf<GwControl>(static_cast<Handle>(lParam));
        if (!control) {
            gwErrorReporter.Error("GwFormWndProc : NULL GwControl pointer");
            break;
        }
        if (control->MSWndMessage(message, wParam, lParam))
            return 0;
        break;
    }
    case kMsgColourButton:
        // Buttons, check boxes and radio buttons stand on the form: their labels take its colours.
        return static_cast<Word>(form->OwnColour(reinterpret_cast<Canvas *>(wParam)));
    case kMsgColourEdit:
    case kMsgColourList:
        // With no brush from the form, the message falls through to the former procedure and its
        // default colours.
        if (Brush brush =
                form->ContainedColour(reinterpret_cast<Canvas *>(wParam), static_cast<std::uint32_t>(lParam)))
            return static_cast<Word>(brush);
        break;
    default:
        break;
    }
    return CallProcedure(form->oldProcedure, frame, message, wParam, lParam);
}
