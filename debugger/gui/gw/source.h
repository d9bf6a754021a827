// The Gw source view: a read-only text pane with a line-number column and a marker column between
// them. Included by gw.h.
#pragma once

#include <cstdio>

using GwLineCallback = void (*)(int windowId, int subwindowId, int x, int y, int flag);
using GwMarkerCallback = void (*)(int windowId);
using GwMouseOverCallback = void (*)(int windowId, int, int);

// Marker kinds of GwSourceWindow::SetMarker.
inline constexpr int kGwMarkBreakpoint = 1, kGwMarkSelection = 2, kGwMarkLocation = 3, kGwMarkWatchpoint = 4;

class GwSourceWindow : public GwSubwindow {
  public:
    static constexpr int kTextLeft = 83; // the text pane's left, beside the number and marker panes
    explicit GwSourceWindow(int id) : GwSubwindow(id) {}
    void Initialise(GwWindow *window, int width, int height, GwArgs args);
    void Initialise(GwWindow *window, int width, int height, GwArgList args) {
        Initialise(window, width, height, GwArgs(args.begin(), args.size()));
    }

    wsys::Word HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    void Resize(int areaWidth, int areaHeight) override;
    // The number and marker panes whole, and a line of the text above its scroll bar.
    wsys::Point Need() override { return FillNeed({kTextLeft + 64, kGwRowAndScrollBar}); }
    std::optional<std::string> QueryText() override;
    wsys::Procedure GetOldProcedure() override { return oldSourceProcedure; }
    int ContainsControl(std::uint32_t control) override;
    void FixedFontChanged() override;

    // Reads the whole file and closes it: the number of lines, 0 on failure. Not shown yet.
    int TakeText(std::FILE *file);
    void SetLineNumbers(int tabSize);
    void SetLines(const char *const *lines, int count);
    void AppendText(const char *text);
    void Clear();
    void LocateTo(int line, int = 0);
    int FindAddress(const char *address);
    void LocateTo2(const char *address);
    int GetSelectedLines(const char *text);
    int FindText(const char *text) { return GetSelectedLines(text); }
    void SelectLine(int line);
    int GetFirstVisibleLine();
    // The caret's line, within the file (1 to lineCount).
    int GetCaretLine(int pane);
    // The line, kept within the file: a line past the last one is the last one.
    int InFile(int line) const;
    // The text position after the last character of the file's last line (the text's end while
    // there are no lines).
    int EndOfFile();
    std::optional<std::string> GetCurrentLineText(int *lineStart, int pane);
    void ClearSelection();
    void SetMarker(int kind, int line);
    void RedrawMarkers();
    void ScrollTo(int line);
    void ScrollBy(int delta);
    int VisibleLines();
    // The source pane's own keys (Ctrl+Home, Ctrl+End, the page keys, Up and Down at the edges): true
    // when taken.
    bool SourceKey(wsys::MessageType message, int key, int modifiers);

    std::string fileText;
    int ownsText = 0;
    int fileLength = 0;
    int lineCount = 0;
    int showLineNumbers = 1;
    int firstVisible = 0;
    bool controlHeld = false;
    int locatedLine = -1;
    int currentLine = 0;
    // Whether the location arrow stands at the current line: a view whose owner has no execution
    // point to show draws none, so that no line looks like the one the program stopped at.
    int showCurrentLine = 1;
    int mode = 1; // kept for the owner: 1 source text, 0 instruction listing
    GwMouseOverCallback mouseOverCallback = nullptr;
    wsys::Handle numberPane = 0;
    wsys::Handle markerPane = 0;
    GwLineCallback lineCallback = nullptr;
    GwMarkerCallback markerCallback = nullptr;
    wsys::Procedure oldSourceProcedure = nullptr, oldNumberProcedure = nullptr, oldMarkerProcedure = nullptr;
    const wsys::Image *bitmaps[8] = {};

  private:
    static wsys::Word PaneProcedure(wsys::Handle pane, wsys::MessageType message, wsys::Word wParam,
                                    wsys::Word lParam);
    void PaintMarkers(wsys::Canvas &canvas);
    void DrawMarker(wsys::Canvas &canvas, int kind, int line);
    void RepaintMarkersNow();
    // The caret was put by a click in the source: the current line and its marker follow, and the
    // owner is told (lineCallback).
    void CaretPlacedByClick();

    wsys::Canvas *paintCanvas_ = nullptr;
    std::vector<std::pair<int, int>> extraMarkers_;
};
