// Gw list and entry subwindows.
#include "debugger/gui/gw/gw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace wsys;

// Wraps three native controls, the list box, the edit field and the text pane, as subwindows that
// are configured by ArgType lists. Each Create reads its list, lets GwSubwindow set up the layout,
// makes the control at InnerRect, then installs its own Procedure and stores the object in the
// control's user data. Messages to the control reach that Procedure first, which finds the object
// again and passes what it does not consume to the saved procedure. List notifications arrive
// through HandleMessage instead and end in Report, which hands the callback this one selection
// object, shared by all lists and overwritten by the next report or query. Text for the pane goes
// through AppendText, which converts line ends and, where asked, drops the oldest lines before
// inserting.
GwListSelection gwListSelection;

namespace {
constexpr const char *kUnrecognised = "GwListSubwindow::Create - unrecognised ArgType %d";

} // namespace

// ---- GwListSubwindow

void GwListSubwindow::Create(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, kUnrecognised);
    // Each case must consume the value word of its ArgType, even when it has no use for it;
    // otherwise the next turn would take that value for an ArgType.
    while (int argType = reader.Next()) {
        switch (argType) {
        case 1:
            listCallback = reader.Function<GwListCallback>();
            break;
        case 29:
            deleteCallback = reader.Function<GwListKeyCallback>();
            break;
        case 30: {
            int mode = reader.Number();
            // Single browse is kept as plain single selection plus the browse flag, so later tests
            // of selectionMode need not know it. A mode outside the four leaves the selection mode
            // as it was.
            if (mode == kGwSingleBrowse) {
                selectionMode = kGwSingle;
                browse = 1;
            } else if (mode == kGwSingle || mode == kGwMultiple || mode == kGwExtended) {
                selectionMode = mode;
            }
            break;
        }
        case 31:
            scrollMode = reader.Number();
            break;
        case 32:
            caretCallback = reader.Function<GwListKeyCallback>();
            break;
        case 50:
            reader.Skip();
            break;
        case 54:
            frameVisible = reader.Number();
            break;
        case 60:
            tabStops = static_cast<const GwTabStops *>(reader.Pointer());
            break;
        default:
            TakeBaseArgType(argType, reader);
            break;
        }
    }
    GwSubwindow::Create(window, w, h, frameVisible, 1);
    WindowSpec spec;
    spec.windowClass = WindowClass::kListBox;
    spec.parent = window->handle;
    spec.id = id;
    // A scroll mode of 0 gives no scroll bars, 19 a vertical one alone, and any other value both.
    spec.style = kStyleVisible | kStyleBorder | kStyleTabStop |
                 (selectionMode == kGwMultiple ? kStyleMultipleSelection : 0) |
                 (selectionMode == kGwExtended ? kStyleExtendedSelection : 0) |
                 (scrollMode == 0    ? 0
                  : scrollMode == 19 ? kStyleVScroll | kStyleScrollAlways
                                     : kStyleVScroll | kStyleHScroll | kStyleScrollAlways);
    spec.rect = InnerRect();
    handle = CreateWindow(spec);
    SetFont(handle, gwApplication.fixedFont, false);
    // The positions are copied into a vector for the call; a missing array or a count of zero or
    // less keeps the control's own tab stops.
    if (tabStops && tabStops->count > 0 && tabStops->positions)
        ListSetTabStops(handle, std::vector<int>(tabStops->positions, tabStops->positions + tabStops->count));
    oldProcedure = SetProcedure(handle, Procedure);
    SetUserData(handle, reinterpret_cast<Word>(this));
}

Word GwListSubwindow::Procedure(Handle list, MessageType message, Word wParam, Word lParam) {
    auto *self = reinterpret_cast<GwListSubwindow *>(GetUserData(list));
    if (!self)
        return DefaultProcedure(list, message, wParam, lParam);
    int windowId = self->ownerWindow ? self->ownerWindow->id : 0;
    switch (message) {
    case kMsgVScroll: {
        // The callback follows the scroll.
        Word answer = CallProcedure(self->oldProcedure, list, message, wParam, lParam);
        if (self->caretCallback)
            self->caretCallback(windowId, self->id, ListCaret(list));
        return answer;
    }
    case kMsgKeyDown: {
        // A key that treeKeys takes is finished here: the list box never sees it, so it neither
        // moves the caret nor changes the selection.
        if (self->treeKeys && self->treeKeys(static_cast<int>(wParam)))
            return 0;
        // The flag is up just while the control works on the key, so code that runs inside that
        // call can tell a selection made by key from one made by mouse.
        self->selectingByKey = true;
        Word answer = CallProcedure(self->oldProcedure, list, message, wParam, lParam);
        // Handlers run during the call may have destroyed the object, so it is touched again only
        // if the control's user data still names it.
        if (GetUserData(list) == reinterpret_cast<Word>(self))
            self->selectingByKey = false;
        return answer;
    }
    // Key down has already moved the caret by now, so the callback gets the row the key led to. It
    // is told at every key release, whether or not the caret moved, and before the delete
    // callback.
    case kMsgKeyUp:
        if (self->caretCallback)
            self->caretCallback(windowId, self->id, ListCaret(list));
        if (wParam == kKeyDelete && self->deleteCallback)
            self->deleteCallback(windowId, self->id, 0);
        break;
    case kMsgMouseMove:
        GwShowHelpOnce(self, list);
        break;
    case kMsgRightDown:
        // The row under the pointer becomes the selection (the callback told) before the popup.
        CallProcedure(self->oldProcedure, list, message, wParam, lParam);
        if (GetUserData(list) == reinterpret_cast<Word>(self))
            self->ContextClick(list, LowHalf(lParam), HighHalf(lParam));
        // The control has already had this press; leaving through the call at the end would
        // deliver it a second time.
        return 0;
    default:
        break;
    }
    return CallProcedure(self->oldProcedure, list, message, wParam, lParam);
}

// The press comes in client coordinates of the list, while the base class is given screen
// coordinates.
void GwListSubwindow::ContextClick(std::uint32_t source, int x, int y) {
    Point screen = ClientToScreen(handle, {x, y});
    GwSubwindow::ContextClick(source, screen.x, screen.y);
}

// The selection passed on is the shared gwListSelection, and its indices point into its own
// storage. A callback that needs the rows later must copy them, because the next Report or
// GetSelection of any list replaces them. An empty report never asks the control; it sends a count
// of 0 and null indices.
void GwListSubwindow::Report(bool empty) {
    GwListSelection *selection = &gwListSelection;
    if (empty) {
        gwListSelection.storage.clear();
        gwListSelection.count = 0;
        gwListSelection.indices = nullptr;
    } else {
        selection = GetSelection();
    }
    if (listCallback)
        listCallback(ownerWindow ? ownerWindow->id : 0, id, selection);
}

// Takes the window's command message, whose low half of wParam is the control id and whose high
// half is the notification code. Anything but a selection change or cancellation of this list
// answers -1, meaning not handled here.
Word GwListSubwindow::HandleMessage(MessageType message, Word wParam, Word) {
    int code = HighUnsigned(wParam);
    if (message != kMsgCommand || LowUnsigned(wParam) != id ||
        (code != kNotifySelectionChanged && code != kNotifySelectionCancelled))
        return -1;
    int caret = ListCaret(handle);
    std::string text;
    // A caret on no row, or on a row without text, counts as handled but changes nothing:
    // lastSelected stays and no callback is made.
    if (!ListItemText(handle, caret, text) || text.empty())
        return 0;
    // With several rows selectable the control does the toggling itself; all that is left to find
    // out is whether any row remains selected.
    if (IsMultiple()) {
        if (!ListSelectedItems(handle).empty()) {
            lastSelected = caret;
            Report(false);
        } else {
            lastSelected = -1;
            Report(true);
        }
    } else if (ListCurrent(handle) < 0 || caret == lastSelected) {
        // A second click on the selected item deselects it.
        ListSetCurrent(handle, -1);
        lastSelected = -1;
        Report(true);
    } else {
        lastSelected = caret;
        Report(false);
    }
    return 0;
}

void GwListSubwindow::Resize(int areaWidth, int areaHeight) {
    GwSubwindow::Resize(areaWidth, areaHeight);
    // While the subwindow is still being created the control is not moved; Create places it from
    // InnerRect itself.
    if (creating)
        return;
    Rect r = InnerRect();
    MoveWindow(handle, r.left, r.top, r.Width(), r.Height());
}

void GwListSubwindow::FixedFontChanged() { SetFont(handle, gwApplication.fixedFont, false); }

namespace {

// Appends count texts (text(i) for each, a C string) in order: the widest one past the client area
// widens the horizontal extent, so that every row can be scrolled to its end. Appended items show
// the list's end, as after appending them one by one; a list's items set at once (`setItems`) are
// cut at their first new line and leave the view where it is.
template <class Text> void AppendTexts(GwListSubwindow &list, std::size_t count, Text text, bool setItems = false) {
    // Widths are measured with the font the list has now, so the font must be set before items are
    // added for the extent to fit them.
    Font font = GetFont(list.handle);
    const int averageWidth = GetFontMetrics(font).averageCharWidth;
    const int clientWidth = GetClientRect(list.handle).Width();
    for (std::size_t i = 0; i < count; ++i) {
        const char *chars = text(i);
        // A null text still adds an empty row, so that row numbers keep matching the caller's
        // array.
        std::string_view item = chars ? chars : "";
        if (setItems)
            item = item.substr(0, item.find('\n'));
        int width = TextWidth(font, item) + averageWidth;
        // One average character is added so the end of the text is not flush with the edge. With a
        // client width of 200 and an average of 8, a text 180 wide gives 188, which is over 185,
        // and becomes the extent; one 170 wide gives 178 and changes nothing. The extent only
        // grows here, and DeleteAllItems resets it.
        if (width > list.horizontalExtent && width > clientWidth - 15) {
            ListSetHorizontalExtent(list.handle, width);
            list.horizontalExtent = width;
        }
        ListAddItem(list.handle, item);
    }
    // This also clears the selection, without telling the callback, so appending to a list
    // deselects whatever was picked.
    if (!setItems)
        list.MakeItemVisible();
    if (list.scrollMode != 0)
        ListSetScrollRange(list.handle, ListCount(list.handle));
}

} // namespace

void GwListSubwindow::AppendItem(const char *text) {
    AppendTexts(*this, 1, [text](std::size_t) { return text; });
}

void GwListSubwindow::AppendItems(const std::vector<std::string> &texts) {
    // An empty vector must stop here, since even an append of nothing would clear the selection
    // and scroll to the end.
    if (!texts.empty())
        AppendTexts(*this, texts.size(), [&texts](std::size_t i) { return texts[i].c_str(); });
}

// The texts are added after the rows already present; to replace the contents, call DeleteAllItems
// first.
void GwListSubwindow::SetItems(const char *const *texts, int count) {
    if (count < 1 || !texts)
        return;
    AppendTexts(*this, static_cast<std::size_t>(count), [texts](std::size_t i) { return texts[i]; }, true);
}

void GwListSubwindow::DeleteAllItems() {
    // Without this reset, a click on the same row number after refilling the list would pass for a
    // second click and deselect the new item.
    lastSelected = -1;
    ListClear(handle);
    ListSetHorizontalExtent(handle, 0);
    horizontalExtent = 0;
}

// A row that does not exist and a row with empty text give the same answer, no value.
std::optional<std::string> GwListSubwindow::GetItemText(int index) {
    std::string text;
    if (!ListItemText(handle, index, text) || text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> GwListSubwindow::GetSelectedText() {
    int current = ListCurrent(handle);
    return current < 0 ? std::nullopt : GetItemText(current);
}

int GwListSubwindow::GetItemCount() { return ListCount(handle); }

GwListSelection *GwListSubwindow::GetSelection() {
    auto &s = gwListSelection;
    if (IsMultiple())
        s.storage = ListSelectedItems(handle);
    else if (int current = ListCurrent(handle); current >= 0)
        s.storage = {current};
    else
        s.storage.clear();
    s.count = static_cast<int>(s.storage.size());
    s.indices = s.storage.empty() ? nullptr : s.storage.data();
    return &s;
}

// The rows are added to those already selected, and only lists that allow several take part. With
// notify set, the callback gets the whole resulting selection rather than just the rows passed in.
void GwListSubwindow::SelectItems(const int *indices, int count, int notify) {
    if (!IsMultiple() || !indices)
        return;
    for (int i = 0; i < count; ++i)
        ListSelect(handle, indices[i], true);
    lastSelected = ListCaret(handle);
    if (notify)
        Report(false);
}

// Selects the row. With scroll at 0 it then puts the row that held the caret before at the top of
// the view. Storing the index in lastSelected makes a later click on that row count as the second
// one, which deselects it.
void GwListSubwindow::SetTopIndexKeep(int index, int notify, int scroll) {
    int caretBefore = ListCaret(handle);
    ListSetCurrent(handle, index);
    if (scroll == 0)
        ListSetTop(handle, caretBefore);
    lastSelected = index;
    if (notify)
        Report(false);
}

// Answers the row number plus one, or -1 when nothing matches, so the first row gives 1. The text
// need only be the start of the item, in exact case, and an empty text picks the first row.
int GwListSubwindow::SelectItemByText(const char *text, int notify) {
    std::string_view sought = text ? text : "";
    int found = -1;
    if (sought.empty()) {
        found = ListCount(handle) > 0 ? 0 : -1;
    } else {
        // Case-insensitive candidates from the list's own search, each compared exactly.
        int previous = -1;
        // The list's search wraps round at the end, so a candidate not beyond the previous one
        // means every match has been seen. With rows "Foo" and "foo1" and the text "foo", row 0
        // fails the exact comparison, row 1 passes and the answer is 2.
        for (int candidate = ListFindPrefix(handle, -1, sought); candidate > previous;
             candidate = ListFindPrefix(handle, candidate, sought)) {
            std::string item;
            ListItemText(handle, candidate, item);
            if (item.compare(0, sought.size(), sought) == 0) {
                found = candidate;
                break;
            }
            previous = candidate;
        }
    }
    if (found < 0)
        return -1;
    // A row that is already the last selected one is neither selected again nor reported, even
    // with notify set.
    if (found != lastSelected)
        SetTopIndexKeep(found, notify, 1);
    return found + 1;
}

void GwListSubwindow::DeselectAll() {
    if (IsMultiple())
        ListSelect(handle, -1, false);
    else
        ListSetCurrent(handle, -1);
    // Nothing is selected: the next click on any item picks it.
    lastSelected = -1;
}

void GwListSubwindow::MakeItemVisible(int) {
    DeselectAll();
    // The count is one past the last row, which asks for the furthest scroll position and so
    // brings the end of the list into view.
    ListSetTop(handle, ListCount(handle));
}

void GwListSubwindow::ScrollToTop() {
    DeselectAll();
    ListSetTop(handle, 0);
}

void GwListSubwindow::SetTopIndex(int index) { ListSetTop(handle, index); }
int GwListSubwindow::GetScrollPosition() { return ListTop(handle); }

// The rows the list shows: its text area's height over the row height (the fixed font's).
int GwListSubwindow::GetVisibleItemCount() { return ListVisibleRows(handle); }

void GwListSubwindow::SuspendRedraw() { ListSetRedraw(handle, false); }
void GwListSubwindow::ResumeRedraw() { ListSetRedraw(handle, true); }
void GwListSubwindow::SetSensitive(int flag) { EnableWindow(handle, flag != 0); }

// ---- GwEntrySubwindow

void GwEntrySubwindow::Create(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, kUnrecognised);
    while (int argType = reader.Next())
        TakeBaseArgType(argType, reader);
    GwSubwindow::Create(window, w, h, 1, 1);
    WindowSpec spec;
    spec.windowClass = WindowClass::kEdit;
    spec.parent = window->handle;
    spec.id = id;
    spec.style = kStyleVisible | kStyleBorder | kStyleTabStop;
    spec.rect = InnerRect();
    handle = CreateWindow(spec);
    EditSetLimit(handle, kLimit);
    SetFont(handle, gwApplication.fixedFont, false);
    oldProcedure = SetProcedure(handle, Procedure);
    SetUserData(handle, reinterpret_cast<Word>(this));
}

Word GwEntrySubwindow::Procedure(Handle edit, MessageType message, Word wParam, Word lParam) {
    auto *self = reinterpret_cast<GwEntrySubwindow *>(GetUserData(edit));
    if (!self)
        return DefaultProcedure(edit, message, wParam, lParam);
    return self->FieldMessage(message, wParam, lParam);
}

// What the field's own messages do: Enter activates, a move shows the help, the rest is the edit's.
Word GwEntrySubwindow::FieldMessage(MessageType message, Word wParam, Word lParam) {
    switch (message) {
    case kMsgContextMenu:
        // The context request goes to the subwindow's handling in place of the edit control's own.
        return GwSubwindow::HandleMessage(message, wParam, lParam);
    case kMsgChar:
        if (wParam == '\r') {
            Activate();
            // Enter is used up here, so the carriage return never reaches the edit control as a
            // character.
            return 0;
        }
        break;
    case kMsgMouseMove:
        GwShowHelpOnce(this, handle);
        break;
    default:
        break;
    }
    return CallProcedure(oldProcedure, handle, message, wParam, lParam);
}

Word GwEntrySubwindow::HandleMessage(MessageType message, Word wParam, Word lParam) {
    // What the window offers to every subwindow: only the context request can be the entry's.
    return GwSubwindow::HandleMessage(message, wParam, lParam);
}

void GwEntrySubwindow::Resize(int areaWidth, int areaHeight) {
    GwSubwindow::Resize(areaWidth, areaHeight);
    if (creating)
        return;
    Rect r = InnerRect();
    MoveWindow(handle, r.left, r.top, r.Width(), r.Height());
}

void GwEntrySubwindow::FixedFontChanged() { SetFont(handle, gwApplication.fixedFont, false); }

// The wsys qualifier is needed in these methods: inside the class the member names hide the window
// layer's functions of the same name.
std::string GwEntrySubwindow::GetText() { return wsys::GetText(handle); }

void GwEntrySubwindow::SetText(const char *text) { wsys::SetText(handle, text ? text : ""); }

void GwEntrySubwindow::Clear() { wsys::SetText(handle, ""); }

// ---- GwRichTextSubwindow

void GwRichTextSubwindow::Create(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, kUnrecognised);
    while (int argType = reader.Next()) {
        switch (argType) {
        case 31:
            scrollMode = reader.Number();
            break;
        case 33:
            resizeCallback = reader.Function<GwResizeCallback>();
            break;
        case 34:
            trimToLimit = reader.Number();
            break;
        case 53:
            editable = reader.Number();
            break;
        default:
            TakeBaseArgType(argType, reader);
            break;
        }
    }
    GwSubwindow::Create(window, w, h, 1, 1);
    WindowSpec spec;
    spec.windowClass = WindowClass::kTextPane;
    spec.parent = window->handle;
    spec.id = id;
    spec.style = kStyleVisible | kStyleBorder | kStyleTabStop |
                 (scrollMode ? kStyleVScroll | kStyleHScroll | kStyleScrollAlways : 0) |
                 (editable ? kStyleEditable : 0);
    spec.rect = InnerRect();
    handle = CreateWindow(spec);
    SetFont(handle, gwApplication.fixedFont, false);
    oldProcedure = SetProcedure(handle, Procedure);
    SetUserData(handle, reinterpret_cast<Word>(this));
}

Word GwRichTextSubwindow::Procedure(Handle pane, MessageType message, Word wParam, Word lParam) {
    auto *self = reinterpret_cast<GwRichTextSubwindow *>(GetUserData(pane));
    if (!self)
        return DefaultProcedure(pane, message, wParam, lParam);
    if (message == kMsgMouseMove) {
        // The pointer gives no keys: they stay where a click or Tab put them.
        GwShowHelpOnce(self, pane);
    } else if (message == kMsgRightDown) {
        self->ContextClick(pane, LowHalf(lParam), HighHalf(lParam));
        // Unlike in the list, the press is not passed on, so the pane's own handling cannot move
        // the caret or drop the selection the popup may be about.
        return 0;
    }
    return CallProcedure(self->oldProcedure, pane, message, wParam, lParam);
}

void GwRichTextSubwindow::ContextClick(std::uint32_t source, int x, int y) {
    Point screen = ClientToScreen(handle, {x, y});
    GwSubwindow::ContextClick(source, screen.x, screen.y);
}

Brush GwRichTextSubwindow::ContainedColour(Canvas *dc, std::uint32_t control) {
    const int *b = gwApplication.backgroundColour, *t = gwApplication.textColour;
    // The pane is given its text colours directly, on each colour request, so a change of the
    // application's colours takes effect at the next request; the base class then answers with the
    // brush.
    TextSetColours(handle, Rgb(t[0], t[1], t[2]), Rgb(b[0], b[1], b[2]));
    return GwSubwindow::ContainedColour(dc, control);
}

Brush GwRichTextSubwindow::OwnColour(Canvas *dc) {
    const int *b = gwApplication.backgroundColour, *t = gwApplication.textColour;
    TextSetColours(handle, Rgb(t[0], t[1], t[2]), Rgb(b[0], b[1], b[2]));
    return GwSubwindow::OwnColour(dc);
}

void GwRichTextSubwindow::Resize(int areaWidth, int areaHeight) {
    // The old size is read before the base class lays the subwindow out, so that the callback is
    // told only of real changes.
    int oldWidth = layout.width, oldHeight = layout.height;
    GwSubwindow::Resize(areaWidth, areaHeight);
    if (creating)
        return;
    Rect r = InnerRect();
    MoveWindow(handle, r.left, r.top, r.Width(), r.Height());
    if ((layout.width != oldWidth || layout.height != oldHeight) && resizeCallback)
        resizeCallback(ownerWindow ? ownerWindow->id : 0, layout.width, layout.height);
}

void GwRichTextSubwindow::FixedFontChanged() {
    SetFont(handle, gwApplication.fixedFont, false);
    // The size stays the same but the lines and columns that fit do not, so the callback is made
    // without a comparison. The height passed is one less than Resize would pass.
    if (resizeCallback)
        resizeCallback(ownerWindow ? ownerWindow->id : 0, layout.width, layout.height - 1);
}

// Gives the selected part of the line in which the selection ends, looking at no more than its
// first 255 characters. With a line starting at 100 and a selection from 104 to 107, it returns
// the 3 characters at offset 4. No selection, one that began on an earlier line, or one that
// starts past the part looked at gives an empty string.
std::optional<std::string> GwRichTextSubwindow::QueryText() {
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    int line = TextLineOf(handle, end);
    int lineStart = TextLineStart(handle, line);
    std::string text = TextLine(handle, line).substr(0, 255);
    if (start < lineStart || start >= end || start - lineStart >= static_cast<int>(text.size()))
        return std::string();
    return text.substr(start - lineStart, end - start);
}

void GwRichTextSubwindow::Clear() { TextSet(handle, ""); }

void GwRichTextSubwindow::AppendText(const char *text, int mode) {
    // Each newline becomes a carriage return and a newline, line by line rather than character by
    // character: a Command Execution window appends hundreds of lines at a time.
    std::string_view rest = text ? text : "";
    std::string added;
    added.reserve(rest.size() + rest.size() / 8);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        added.append(rest.substr(0, end));
        added.append("\r\n");
    }
    added.append(rest);
    // Trimming comes after the line ends are converted, so the added carriage returns count
    // towards the limit, and before the insertion, because it may shorten both the pane and the
    // new text.
    if (trimToLimit)
        KeepNewest(added);
    TextReplace(handle, -256, -256, added);
    // Mode 2 follows the output to the end, mode 1 returns the caret to the start, and other
    // values set no selection of their own.
    if (mode == 2) {
        TextSetSelection(handle, -256, -256);
        ScrollToEnd();
    } else if (mode == 1) {
        SetCaret(0);
    }
    TextScrollCaretIntoView(handle);
}

namespace {

// The lines a trimmed pane's first line says were dropped before it; 0 when it says none.
int DroppedBefore(Handle pane) {
    int lines = 0;
    const std::string first = TextLine(pane, 0);
    // The number alone is not enough: output beginning "[12 errors]" also reads as 12, but differs
    // from the full notice for 12 and so counts as 0.
    return std::sscanf(first.c_str(), "[%d ", &lines) == 1 && lines > 0 && first == FormatDropped(lines) ? lines : 0;
}

} // namespace

// DroppedBefore recognises a notice by building it again here and by its leading bracket, number
// and space, so a new wording must keep that beginning. The longest notice, with a ten-digit
// count, is 34 characters and fits the buffer.
std::string FormatDropped(int lines) {
    char text[64];
    std::snprintf(text, sizeof text, lines == 1 ? "[%d earlier line dropped]" : "[%d earlier lines dropped]", lines);
    return text;
}

void GwRichTextSubwindow::KeepNewest(std::string &added) {
    const int present = TextLength(handle);
    const long long total = present + static_cast<long long>(added.size());
    if (total <= kLimit)
        return;
    // The oldest text goes: n characters of the present text followed by the new one, and the rest
    // of the line they end in, so that the pane starts at a line; the newest text stays whole, its
    // last line ended as it was. The first line then says how many lines went. Writing that line
    // copies the pane, so a trim makes room for an eighth of the limit: a pane that output keeps
    // full is copied once per that much output, and appending stays at a flat, low cost per line.
    const long long n = total - kLimit + kTrimRoom;
    // Say the limit were 8000 and the room 1000: a pane of 7900 characters taking 300 more totals
    // 8200, so n is 1200 and the cut falls at the start of the line after the one holding
    // character 1200.
    const int before = DroppedBefore(handle);
    // The lines dropped, the line saying so of an earlier trim not counted.
    long long lines = before - (before > 0 ? 1 : 0);
    std::size_t keptFrom = 0; // of the new text
    // A cut equal to the present length means the whole pane goes. That is also the outcome when
    // no line starts after the one holding character n.
    int presentCut = present;
    if (n < present) {
        const int next = TextLineStart(handle, TextLineOf(handle, static_cast<int>(n)) + 1);
        if (next >= 0)
            presentCut = next;
    }
    if (presentCut < present) {
        lines += TextLineOf(handle, presentCut);
    } else if (present > 0) {
        // All of it, its last line counted also when not ended.
        const int last = TextLineCount(handle) - 1;
        lines += last + (TextLine(handle, last).empty() ? 0 : 1);
    }
    // The present text alone does not make enough room, so the remainder is taken from the front
    // of the new text, up to the end of the line it falls in.
    if (n >= present) {
        const std::size_t skip = static_cast<std::size_t>(n - present);
        const std::size_t newline = added.find('\n', skip);
        // A line longer than what the pane keeps is kept from its middle, and counted as dropped.
        keptFrom = newline == std::string::npos ? skip : newline + 1;
        lines += std::count(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(keptFrom), '\n') +
                 (newline == std::string::npos ? 1 : 0);
    }
    // The count carries over from trim to trim, so it is held at the largest int instead of
    // overflowing.
    const std::string notice = FormatDropped(static_cast<int>(std::min<long long>(lines, std::numeric_limits<int>::max()))) + "\r\n";
    // When part of the pane survives, the notice goes in at its front and the new text is left for
    // AppendText to insert. Otherwise the pane is emptied and the notice travels at the head of
    // the new text, so one insertion writes both.
    if (presentCut < present) {
        TextDropFront(handle, presentCut);
        TextReplace(handle, 0, 0, notice);
    } else {
        TextSet(handle, "");
        added = notice + added.substr(keptFrom);
    }
}

// All lines are joined first, so trimming, insertion and scrolling happen once for the whole
// batch. A null line becomes an empty one, and a line that already ends in a newline gets no
// second.
void GwRichTextSubwindow::AppendLines(const char *const *lines, int count, int mode) {
    std::string joined;
    for (int i = 0; i < count; ++i) {
        std::string_view line = lines[i] ? lines[i] : "";
        joined += line;
        if (line.empty() || line.back() != '\n')
            joined += '\n';
    }
    AppendText(joined.c_str(), mode);
}

std::optional<std::string> GwRichTextSubwindow::GetText() {
    std::string text = TextGet(handle);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Lines are numbered from 1. The buffer is zeroed in full and at most max - 1 characters are
// copied, so the result is terminated: with max at 8, a line of 9 characters yields its first 7.
// An empty line answers 0, as does a bad buffer.
int GwRichTextSubwindow::GetLine(int line, char *buffer, int max) {
    if (!buffer || max <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(max));
    std::string text = TextLine(handle, line - 1);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(max - 1));
    std::memcpy(buffer, text.data(), n);
    return n > 0;
}

int GwRichTextSubwindow::GetSelectionStart() {
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    return start;
}

// Searches for the text and selects the match, answering its position or -1 with the selection
// left alone. Since the search starts at the end of the current selection, repeated calls step
// from match to match.
int GwRichTextSubwindow::GetSelectedText(const char *text) {
    SetFocus(handle);
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    int from = start == end ? 0 : end;
    int found = TextFind(handle, from, text ? text : "");
    // Nothing was found after the selection, so the search starts over once from the top; a search
    // that began at 0 has already covered everything.
    if (found < 0 && from != 0)
        found = TextFind(handle, 0, text ? text : "");
    if (found < 0)
        return -1;
    TextSetSelection(handle, found, found + static_cast<int>(std::strlen(text)));
    TextScrollCaretIntoView(handle);
    return found;
}

void GwRichTextSubwindow::SetCaret(int position) {
    TextSetSelection(handle, position, position);
    TextScrollCaretIntoView(handle);
}

void GwRichTextSubwindow::ScrollToTop() {
    TextSetSelection(handle, 0, 0);
    TextScrollLines(handle, -TextFirstVisibleLine(handle));
}

void GwRichTextSubwindow::ScrollToEnd() {
    int visible = TextVisibleLines(handle);
    int lines = TextLineCount(handle), first = TextFirstVisibleLine(handle);
    if (lines - first > visible)
        TextScrollLines(handle, lines - visible - first);
}
