// The Gw source view.
#include "debugger/gui/gw/gw.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace wsys;

namespace {

// The click state shared by all source views: whether the number column has the focus.
bool clickInNumbers = false;

// The names go in pairs, picture first and its silhouette right after. Initialise loads them in
// this order, and DrawMarker takes the silhouette at the picture's index plus one, so a change of
// order here needs the same change in kMarkerBitmap.
constexpr const char *kBitmapNames[8] = {"bmBreakpoint", "bmBreakSil", "bmSelection",  "bmSelectSil",
                                         "bmLocation",   "bmLocSil",   "bmWatchpoint", "bmWatchSil"};
// Per kind (1 to 4): the bitmap's index in the table above and its x in the marker column.
constexpr int kMarkerBitmap[5] = {-1, 0, 2, 4, 6};
// Kinds 1 and 4 stand at x 0, kinds 2 and 3 at x 16, so a breakpoint and the location arrow on one
// line are drawn side by side.
constexpr int kMarkerX[5] = {0, 0, 16, 16, 0};
constexpr char kNulPlaceholder = '?';

} // namespace

// Argument type 35 is taken here and every other type goes to the base class; the loop ends when
// the reader returns 0.
void GwSourceWindow::Initialise(GwWindow *window, int w, int h, GwArgs args) {
    GwArgReader reader(args, "GwSourceWindow::Initialise - unrecognised ArgType %d");
    while (int argType = reader.Next()) {
        if (argType == 35)
            mouseOverCallback = reader.Function<GwMouseOverCallback>();
        else
            TakeBaseArgType(argType, reader);
    }
    // The base class makes the frame and sets ownerWindow and the layout, which the panes' placing
    // in Resize depends on.
    GwSubwindow::Create(window, w, h, 1, 1);
    // The three panes are children of the window, not of the frame, and share this subwindow's id.
    // The user data carries the object, which is how the static PaneProcedure finds its view.
    auto pane = [&](WindowClass c, std::uint32_t style) {
        WindowSpec spec;
        spec.windowClass = c;
        spec.parent = window->handle;
        spec.id = id;
        spec.style = kStyleVisible | style;
        Handle made = CreateWindow(spec);
        SetFont(made, gwApplication.fixedFont, false);
        SetUserData(made, reinterpret_cast<Word>(this));
        return made;
    };
    numberPane = pane(WindowClass::kTextPane, kStyleAlignRight | kStyleMouseNotify);
    markerPane = pane(WindowClass::kPlain, 0);
    // The source pane is a tab stop: Tab reaches it from the window's fields.
    handle = pane(WindowClass::kTextPane,
                  kStyleTabStop | kStyleVScroll | kStyleHScroll | kStyleScrollAlways | kStyleMouseNotify);
    // The procedures are replaced after the handles and the user data are stored, because
    // PaneProcedure tells the panes apart by comparing handles. Each returned procedure is kept,
    // since messages not taken here are passed on to it.
    oldNumberProcedure = SetProcedure(numberPane, PaneProcedure);
    oldMarkerProcedure = SetProcedure(markerPane, PaneProcedure);
    oldSourceProcedure = SetProcedure(handle, PaneProcedure);
    for (int i = 0; i < 8; ++i)
        bitmaps[i] = gwApplication.ResourceImage(kBitmapNames[i]);
    // The panes were made without a position; this first Resize gives them one. It has to follow
    // the creation of the source pane, as Resize places no panes while handle is 0.
    Resize(window->width, window->height);
    Clear();
}

// One procedure serves all three panes. Returning 0 keeps a message from the pane; a break hands
// it to the procedure the pane had before.
Word GwSourceWindow::PaneProcedure(Handle pane, MessageType message, Word wParam, Word lParam) {
    auto *self = reinterpret_cast<GwSourceWindow *>(GetUserData(pane));
    if (!self)
        return DefaultProcedure(pane, message, wParam, lParam);
    Procedure previous = pane == self->handle       ? self->oldSourceProcedure
                         : pane == self->numberPane ? self->oldNumberProcedure
                                                    : self->oldMarkerProcedure;
    int windowId = self->ownerWindow ? self->ownerWindow->id : 0;
    switch (message) {
    case kMsgPaint:
        // The text panes paint themselves. For the marker pane, wParam carries the canvas, which
        // is cleared to the window colour before the markers are drawn.
        if (pane == self->markerPane) {
            auto *canvas = reinterpret_cast<Canvas *>(wParam);
            canvas->FillRect(GetClientRect(pane), GetSystemColour(SystemColour::kWindow));
            self->PaintMarkers(*canvas);
            return 0;
        }
        break;
    case kMsgMouseMove:
        // The pointer gives no keys: they stay where a click or Tab put them.
        if (gwApplication.lastHelpControl != pane) {
            // Over the source pane a mouseOverCallback takes the place of the help text; the other
            // two panes show the help text.
            if (pane == self->handle && self->mouseOverCallback)
                self->mouseOverCallback(windowId, 0, 0);
            else
                self->ShowHelp();
            // Remembering the pane makes this run once when the pointer enters it, not on each
            // movement inside it.
            gwApplication.lastHelpControl = pane;
        }
        break;
    case kMsgLeftDown:
    case kMsgLeftDouble:
        // A press gives its pane the keys before the view is told of it: a press in the number
        // column is known as one.
        if (pane != self->markerPane)
            SetFocus(pane);
        break;
    case kMsgKeyDown:
    case kMsgKeyUp:
        // A key that SourceKey takes is not passed on, otherwise the pane would act on it a second
        // time.
        if (pane == self->handle &&
            self->SourceKey(message, static_cast<int>(wParam), static_cast<int>(lParam)))
            return 0;
        break;
    case kMsgRightDown:
        // In the source the press first puts the caret on the line clicked (unless inside the
        // selection), as a click does, so that the popup's entries act on that line.
        if (pane == self->handle) {
            // The pane's own procedure must run first, as CaretPlacedByClick reads the caret it
            // has just placed. The return below then keeps the same press from being passed on
            // twice.
            CallProcedure(previous, pane, message, wParam, lParam);
            self->CaretPlacedByClick();
        }
        // With the capture held, the release comes to this pane even when the pointer has left it
        // by then.
        SetCapture(pane);
        self->ContextClick(pane, LowHalf(lParam), HighHalf(lParam));
        return 0;
    case kMsgRightUp:
        // A release counts only while the pane still has the capture from the press. The last
        // argument tells the owner which it is: 1 from ContextClick for the press, 0 here for the
        // release.
        if (GetCapture() == pane) {
            ReleaseCapture();
            if (self->contextCallback)
                self->contextCallback(windowId, self->id, 0, 0, 0);
        }
        return 0;
    default:
        break;
    }
    return CallProcedure(previous, pane, message, wParam, lParam);
}

void GwSourceWindow::CaretPlacedByClick() {
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    // The pane counts lines from 0, while currentLine counts from 1.
    currentLine = TextLineOf(handle, end) + 1;
    // A click below the last line puts the caret at the end of the last line: the text's final line
    // end is followed by no line of the file.
    if (lineCount > 0 && currentLine > lineCount) {
        currentLine = lineCount;
        if (start == end)
            TextSetSelection(handle, EndOfFile(), EndOfFile());
    }
    // currentLine is settled and its marker drawn before the owner is called, so the callback can
    // read the new line.
    RepaintMarkersNow();
    if (lineCallback)
        lineCallback(ownerWindow ? ownerWindow->id : 0, 0, 0, 0, 0);
}

// The handles are 0 until the panes are made, so without the test for 0 a message with no sender
// would match them.
int GwSourceWindow::ContainsControl(std::uint32_t control) {
    return control != 0 && (control == handle || control == numberPane || control == markerPane);
}

// Both text panes must have the same font, or the numbers would no longer stand level with their
// lines. The markers follow by themselves, as DrawMarker asks for the source pane's font each
// time.
void GwSourceWindow::FixedFontChanged() {
    SetFont(numberPane, gwApplication.fixedFont, false);
    SetFont(handle, gwApplication.fixedFont, false);
}

void GwSourceWindow::Resize(int areaWidth, int areaHeight) {
    GwSubwindow::Resize(areaWidth, areaHeight);
    if (!handle)
        return;
    // The layout is fresh from the base class here. The panes start below the caption and end 5
    // pixels above the layout's bottom.
    const int y = layout.y + InnerTop(), h = layout.height - InnerTop() - 5;
    // The columns stand side by side: numbers from 6 to 48, markers from 49 to 82, and the text
    // from kTextLeft, 83. A change to one width has to be carried through to the others and to
    // kTextLeft.
    MoveWindow(numberPane, 6, y, 42, h);
    MoveWindow(markerPane, 49, y, 33, h);
    MoveWindow(handle, kTextLeft, y, clientArea.Width() - kTextLeft, h);
}

// An empty selection gives no value. The offsets count the pane's text, whose line ends are two
// characters, so they must not be used on fileText.
std::optional<std::string> GwSourceWindow::QueryText() {
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    if (start == end)
        return std::nullopt;
    return TextGet(handle).substr(start, end - start);
}

// Once given a file, this closes it on every path, so the caller must not close it again. The
// checks all come before Clear, so a failure leaves the text already held in place.
int GwSourceWindow::TakeText(std::FILE *file) {
    if (!file)
        return 0;
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0) {
        std::fclose(file);
        gwErrorReporter.Error("Problem getting file length information");
        return 0;
    }
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc &) {
        std::fclose(file);
        gwErrorReporter.Error("Cannot allocate memory to read file");
        return 0;
    }
    // A file that shrank since the size was taken ends at what was read.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    // Line ends are what is counted: "a\nb\n" gives 2, and a text without any takes the error path
    // below.
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (lines == 0) {
        gwErrorReporter.Error("File is empty");
        return 0;
    }
    // A NUL byte shows as a placeholder and does not cut the text.
    std::replace(text.begin(), text.end(), '\0', kNulPlaceholder);
    // Clear must come before the new values are stored, since it empties fileText and sets the
    // counts to 0.
    Clear();
    fileText = std::move(text);
    ownsText = 1;
    fileLength = static_cast<int>(fileText.size());
    lineCount = lines;
    return lines;
}

// Builds what the panes show from fileText, which itself stays unchanged. A tab becomes a fixed
// number of spaces whatever its column: with tabSize 4, "a\tb" has four spaces between the
// letters. A tabSize of 0 or less drops tabs.
void GwSourceWindow::SetLineNumbers(int tabSize) {
    if (fileText.empty())
        return;
    std::string shown;
    shown.reserve(fileText.size() + fileText.size() / 8);
    for (char c : fileText) {
        if (c == '\t')
            shown.append(static_cast<std::size_t>(std::max(0, tabSize)), ' ');
        else if (c == '\n')
            shown += "\r\n";
        else
            shown += c;
    }
    TextSet(handle, shown);
    // The text's final line end opens one more, empty line in the pane, which is not counted:
    // "a\nb\n" shows as 3 lines and gives 2.
    lineCount = TextLineCount(handle) - 1;
    firstVisible = 0;
    std::string numbers;
    if (showLineNumbers) {
        for (int i = 1; i <= lineCount; ++i)
            numbers += std::to_string(i) + "\r\n";
        // The blank lines make the number column longer than the source text, so that it does not
        // run out first when both are scrolled to the end.
        numbers += "\r\n\r\n";
    }
    TextSet(numberPane, numbers);
    RepaintMarkersNow();
}

// The entries are joined without a separator, so each must bring its own line end; a null entry
// adds nothing.
void GwSourceWindow::SetLines(const char *const *lines, int count) {
    std::string joined;
    for (int i = 0; i < count; ++i)
        joined += lines[i] ? lines[i] : "";
    AppendText(joined.c_str());
}

// The text goes to the source pane alone: fileText and the number column do not change, and a
// later SetLineNumbers with a non-empty fileText replaces what was added. Each '\n' gets a '\r'
// before it, so the input should have bare line ends.
void GwSourceWindow::AppendText(const char *text) {
    std::string added;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\n')
            added += '\r';
        added += *p;
    }
    // -256 stands for the end of the text, as in EndOfFile.
    TextReplace(handle, -256, -256, added);
    lineCount = TextLineCount(handle) - 1;
}

void GwSourceWindow::Clear() {
    fileText.clear();
    ownsText = 0;
    fileLength = 0;
    lineCount = firstVisible = locatedLine = currentLine = 0;
    // TakeText also comes through here, so an owner that wants no numbers must set this to 0 after
    // loading and before SetLineNumbers.
    showLineNumbers = 1;
    TextSet(handle, "");
    TextSet(numberPane, "");
    Invalidate(markerPane);
}

int GwSourceWindow::VisibleLines() { return TextVisibleLines(handle); }

bool GwSourceWindow::SourceKey(MessageType message, int key, int modifiers) {
    // Control's press and release are both noted, and passed on, so that Home and End can tell
    // whether it is down even when the modifiers do not say so.
    if (key == kKeyControl) {
        controlHeld = message == kMsgKeyDown;
        return false;
    }
    if (message != kMsgKeyDown)
        return false;
    bool control = controlHeld || (modifiers & kModControl);
    switch (key) {
    case kKeyHome:
    case kKeyEnd:
        if (!control)
            return false;
        // ScrollTo cuts 50000 down to the last position of a shorter file. The caret is then set
        // to the matching end.
        ScrollTo(key == kKeyHome ? 0 : 50000);
        TextSetSelection(handle, key == kKeyHome ? 0 : EndOfFile(), key == kKeyHome ? 0 : EndOfFile());
        return true;
    case kKeyPageUp:
    case kKeyPageDown:
        // The page keys move the view and leave the caret where it is.
        ScrollBy(key == kKeyPageUp ? -VisibleLines() : VisibleLines());
        return true;
    case kKeyUp:
    case kKeyDown: {
        // At the edge the view scrolls a line first; the caret then moves as the pane moves it.
        int start = 0, end = 0;
        TextGetSelection(handle, &start, &end);
        FontMetrics m = GetFontMetrics(GetFont(handle));
        int height = m.height + m.externalLeading;
        int y = (TextLineOf(handle, end) - TextFirstVisibleLine(handle)) * height;
        // With 20 visible lines of 15 pixels, a caret on row 18 (from 0) has y 270 and leaves 15
        // pixels below it, so the view scrolls; on row 17 there are 30 and it does not.
        if (key == kKeyDown && VisibleLines() * height - (y + height) < 16)
            ScrollBy(1);
        else if (key == kKeyUp && y < height)
            ScrollBy(-1);
        // Not taken on purpose: the pane must still get the key to move the caret.
        return false;
    }
    default:
        return false;
    }
}

void GwSourceWindow::ScrollTo(int line) {
    // Lines count from 0 here. With 100 lines and 20 visible, the target is held to 0 to 81, so
    // the last position also shows the empty line after the file; a file that fits stays at 0.
    int target = std::clamp(line, 0, std::max(0, lineCount - VisibleLines() + 1));
    int first = TextFirstVisibleLine(handle);
    if (target != first) {
        // Each pane is moved by its own distance to the target, so the number column ends level
        // with the source even if it stood elsewhere.
        TextScrollLines(numberPane, target - TextFirstVisibleLine(numberPane));
        TextScrollLines(handle, target - first);
    }
    firstVisible = target;
    RepaintMarkersNow();
}

void GwSourceWindow::ScrollBy(int delta) { ScrollTo(TextFirstVisibleLine(handle) + delta); }

// The line counts from 1, and -1 means the first. A line already in view only has its markers
// repainted and the caret stays; currentLine is not touched in either case.
void GwSourceWindow::LocateTo(int line, int) {
    if (line == -1)
        line = 1;
    int first = TextFirstVisibleLine(handle), visible = VisibleLines();
    if (line - 1 >= first && line - 1 < first + visible) {
        RepaintMarkersNow();
        return;
    }
    ScrollTo(line - visible / 2 - 1);
    int start = TextLineStart(handle, line - 1);
    if (start >= 0)
        TextSetSelection(handle, start, start);
}

int GwSourceWindow::FindAddress(const char *address) {
    std::string key = address ? address : "";
    if (!key.empty() && key[0] == '#')
        key = "0x" + key.substr(1);
    key = key.substr(0, 19);
    int lines = TextLineCount(handle);
    // The bound leaves out the pane's last line, the empty one after the final line end.
    for (int line = 0; line + 1 < lines; ++line) {
        std::string text = TextLine(handle, line).substr(0, 200);
        if (text.compare(0, key.size(), key) == 0)
            return line + 1;
    }
    return -1;
}

void GwSourceWindow::LocateTo2(const char *address) {
    int line = FindAddress(address);
    if (line < 0) {
        gwErrorReporter.Error("GwSourceWindow::LocateTo2 - can't locate address %s", address ? address : "");
        return;
    }
    // Set before ScrollTo, which repaints the marker column and so draws the selection marker at
    // this line.
    locatedLine = line;
    int start = TextLineStart(handle, line - 1);
    TextSetSelection(handle, start, start);
    ScrollTo(line - VisibleLines() / 2);
}

// Searches for the text, selects the match and returns its offset, or -1 with the selection
// unchanged. The source pane gets the focus either way.
int GwSourceWindow::GetSelectedLines(const char *text) {
    SetFocus(handle);
    std::string_view sought = text ? text : "";
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    // Starting behind the selection makes a repeated search step to the next match. A bare caret
    // is not used as a start: the search then begins at the top.
    int from = start == end ? 0 : end;
    int found = TextFind(handle, from, sought);
    // Past the last match the search wraps round once; after a search from 0 that would only
    // repeat it.
    if (found < 0 && from != 0)
        found = TextFind(handle, 0, sought);
    if (found < 0)
        return -1;
    TextSetSelection(handle, found, found + static_cast<int>(sought.size()));
    int line = TextLineOf(handle, found);
    ScrollTo(line - VisibleLines() / 2);
    currentLine = line + 1;
    // ScrollTo has already repainted, but with the former currentLine, so the arrow needs this
    // second repaint.
    RepaintMarkersNow();
    return found;
}

int GwSourceWindow::EndOfFile() {
    if (lineCount <= 0)
        return -256;
    // For "a\r\nb\r\n" the last line starts at 3 and has one character, which gives 4, just before
    // the final line end.
    int start = TextLineStart(handle, lineCount - 1);
    return start < 0 ? -256 : start + static_cast<int>(TextLine(handle, lineCount - 1).size());
}

// Only the upper end is held: 0 stays 0, and with no lines loaded the line comes back as given.
int GwSourceWindow::InFile(int line) const { return lineCount > 0 && line > lineCount ? lineCount : line; }

// Moves the caret and currentLine without repainting the marker column; the arrow follows at its
// next repaint.
void GwSourceWindow::SelectLine(int line) {
    line = InFile(std::max(1, line));
    currentLine = line;
    int start = TextLineStart(handle, line - 1);
    if (start >= 0)
        TextSetSelection(handle, start, start);
}

int GwSourceWindow::GetFirstVisibleLine() { return TextFirstVisibleLine(handle) + 1; }

int GwSourceWindow::GetCaretLine(int pane) {
    // Only 1 means the source pane here, whereas GetCurrentLineText takes any value but 0 for it.
    Handle h = pane == 1 ? handle : numberPane;
    int start = 0, end = 0;
    TextGetSelection(h, &start, &end);
    return InFile(TextLineOf(h, end) + 1);
}

// The text is cut to 255 characters, and lineStart is an offset in the pane chosen, not in
// fileText.
std::optional<std::string> GwSourceWindow::GetCurrentLineText(int *lineStart, int pane) {
    Handle h = pane ? handle : numberPane;
    int start = 0, end = 0;
    TextGetSelection(h, &start, &end);
    int line = TextLineOf(h, end);
    if (lineStart)
        *lineStart = TextLineStart(h, line);
    return TextLine(h, line).substr(0, 255);
}

void GwSourceWindow::ClearSelection() {
    int start = 0, end = 0;
    TextGetSelection(handle, &start, &end);
    TextSetSelection(handle, end, end);
}

void GwSourceWindow::DrawMarker(Canvas &canvas, int kind, int line) {
    if (kind < 1 || kind > 4)
        return;
    int first = TextFirstVisibleLine(handle);
    if (line - 1 < first || line - 1 >= first + VisibleLines())
        return;
    const Image *bitmap = bitmaps[kMarkerBitmap[kind]], *silhouette = bitmaps[kMarkerBitmap[kind] + 1];
    if (!bitmap || !silhouette)
        return;
    FontMetrics m = GetFontMetrics(GetFont(handle));
    // The line's first character stands below the source pane's border.
    int y = 2 + (line - 1 - first) * (m.height + m.externalLeading);
    canvas.DrawImage({kMarkerX[kind], y}, *silhouette, RasterOp::kMergePaint);
    canvas.DrawImage({kMarkerX[kind], y}, *bitmap, RasterOp::kAnd);
}

void GwSourceWindow::PaintMarkers(Canvas &canvas) {
    // While this is set, SetMarker draws straight onto the canvas. That is how the owner's
    // markerCallback puts its markers in during a repaint.
    paintCanvas_ = &canvas;
    if (markerCallback)
        markerCallback(ownerWindow ? ownerWindow->id : 0);
    if (showCurrentLine)
        DrawMarker(canvas, kGwMarkLocation, InFile(currentLine));
    if (locatedLine != -1)
        DrawMarker(canvas, kGwMarkSelection, InFile(locatedLine));
    for (auto [kind, line] : extraMarkers_)
        DrawMarker(canvas, kind, line);
    // Markers set outside a repaint last for one painting. One that is to stay must be set again
    // by markerCallback each time.
    extraMarkers_.clear();
    // The canvas belongs to this painting alone; a later SetMarker must not draw on it.
    paintCanvas_ = nullptr;
}

void GwSourceWindow::SetMarker(int kind, int line) {
    if (paintCanvas_) {
        DrawMarker(*paintCanvas_, kind, line);
        return;
    }
    // Outside a repaint the marker column is repainted at once with this marker added.
    extraMarkers_.emplace_back(kind, line);
    RepaintMarkersNow();
}

// This only marks the column for a later repaint, while RepaintMarkersNow has it painted before it
// returns.
void GwSourceWindow::RedrawMarkers() { Invalidate(markerPane); }

void GwSourceWindow::RepaintMarkersNow() {
    Invalidate(markerPane);
    UpdateWindow(markerPane);
}

// 0 means the message was dealt with here, -1 that it was not.
Word GwSourceWindow::HandleMessage(MessageType message, Word wParam, Word lParam) {
    int windowId = ownerWindow ? ownerWindow->id : 0;
    switch (message) {
    case kMsgContextMenu:
        return GwSubwindow::HandleMessage(message, wParam, lParam);
    case kMsgCommand: {
        auto sender = static_cast<Handle>(lParam);
        if (!ContainsControl(sender))
            return -1;
        int code = HighUnsigned(wParam);
        if (code == kNotifySetFocus) {
            // The focus notice is what tells a number click from a source click. PaneProcedure
            // sets the focus before it passes a press on, so the flag is right when kMsgLeftDown
            // arrives.
            clickInNumbers = sender == numberPane;
            return 0;
        }
        if (code == kNotifyVScroll && sender == handle) {
            // The source pane has scrolled by itself, so the number column and the markers are
            // brought level with it.
            TextScrollLines(numberPane, TextFirstVisibleLine(handle) - TextFirstVisibleLine(numberPane));
            firstVisible = TextFirstVisibleLine(handle);
            RepaintMarkersNow();
        }
        return -1;
    }
    case kMsgVScroll:
        switch (static_cast<int>(wParam)) {
        case kScrollLineUp:
            ScrollBy(-1);
            return 0;
        case kScrollLineDown:
            ScrollBy(1);
            return 0;
        case kScrollPageUp:
            ScrollBy(-VisibleLines());
            return 0;
        case kScrollPageDown:
            ScrollBy(VisibleLines());
            return 0;
        case kScrollThumbPosition:
        case kScrollThumbTrack: {
            int maximum = std::max(1, lineCount);
            // The product is formed in a wider type so that a long file does not overflow it. With
            // 100 lines and a thumb at 50 the result is 102 * 50 / 100 = 51; maximum keeps the
            // divisor above 0 for an empty view.
            ScrollTo(static_cast<int>(static_cast<long long>(lineCount + 2) * lParam / maximum));
            return 0;
        }
        case kScrollTop:
            ScrollTo(0);
            TextSetSelection(handle, 0, 0);
            return 0;
        case kScrollBottom:
            ScrollTo(50000);
            TextSetSelection(handle, EndOfFile(), EndOfFile());
            return 0;
        case kScrollEnd:
            return 0;
        default:
            return -1;
        }
    case kMsgLeftDown:
        // The last argument is 1 with the point of the press, and 0 with no point at the release
        // below.
        if (clickInNumbers && lineCallback)
            lineCallback(windowId, id, LowHalf(lParam), HighHalf(lParam), 1);
        return clickInNumbers ? 0 : -1;
    case kMsgLeftUp:
        if (clickInNumbers) {
            if (lineCallback)
                lineCallback(windowId, id, 0, 0, 0);
            // The click may have selected numbers in the column; the selection is dropped.
            TextSetSelection(numberPane, 0, 0);
            RepaintMarkersNow();
            return 0;
        }
        // Without the focus in the source pane the release does not belong to a click in the text,
        // and the current line stays.
        if (GetFocus() == handle) {
            CaretPlacedByClick();
            return 0;
        }
        return -1;
    default:
        return -1;
    }
}
