// Gw list and entry subwindows. Included by gw.h.
#pragma once

// The selection of a list, shared by all lists: refilled by every GwListSubwindow::GetSelection and
// valid until the next one. It owns its index array.
struct GwListSelection {
    int count = 0;
    int *indices = nullptr;
    std::vector<int> storage;
};
extern GwListSelection gwListSelection;

using GwListCallback = void (*)(int windowId, int listId, GwListSelection *selection);
using GwListKeyCallback = void (*)(int windowId, int listId, int value);

// ArgType 60: tab stops in dialog units.
struct GwTabStops {
    int count;
    const int *positions;
};

// List selection modes (ArgType 30).
inline constexpr int kGwSingle = 2, kGwMultiple = 3, kGwExtended = 4, kGwSingleBrowse = 5;

class GwListSubwindow : public GwSubwindow {
  public:
    explicit GwListSubwindow(int id) : GwSubwindow(id) {}
    void Create(GwWindow *window, int width, int height, GwArgs args);
    void Create(GwWindow *window, int width, int height, GwArgList args) {
        Create(window, width, height, GwArgs(args.begin(), args.size()));
    }

    void ContextClick(std::uint32_t source, int x, int y) override;
    wsys::Word HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    void Resize(int areaWidth, int areaHeight) override;
    wsys::Point Need() override { return FillNeed({64, kGwRowAndScrollBar}); } // a row
    wsys::Procedure GetOldProcedure() override { return oldProcedure; }
    void FixedFontChanged() override;

    void AppendItem(const char *text);
    // The items appended in order (each up to a NUL), as AppendItem of each would leave the list.
    void AppendItems(const std::vector<std::string> &texts);
    void SetItems(const char *const *texts, int count);
    void DeleteAllItems();
    std::optional<std::string> GetItemText(int index);
    std::optional<std::string> GetSelectedText();
    int GetItemCount();
    GwListSelection *GetSelection();
    void SelectItems(const int *indices, int count, int notify);
    void SetTopIndexKeep(int index, int notify, int scroll);
    void SelectItem(int index, int notify, int scroll) { SetTopIndexKeep(index, notify, scroll); }
    int SelectItemByText(const char *text, int notify);
    void DeselectAll();
    void MakeItemVisible(int = 0);
    void ScrollToTop();
    void SetTopIndex(int index);
    int GetScrollPosition();
    void SetScrollPosition(int, int) {}
    int GetVisibleItemCount();
    void SuspendRedraw();
    void ResumeRedraw();
    void SetSensitive(int flag);

    int lastSelected = -1;
    int selectionMode = kGwSingle;
    int browse = 0;
    GwListCallback listCallback = nullptr; // ArgType 1 of a list
    GwListKeyCallback caretCallback = nullptr;
    GwListKeyCallback deleteCallback = nullptr;
    int frameVisible = 1;
    const GwTabStops *tabStops = nullptr;
    int scrollMode = 8;
    wsys::Procedure oldProcedure = nullptr;
    int horizontalExtent = 0;
    // A list that shows a tree (a window of nested members): keys it takes before the list moves its
    // selection (Right and Left expand and collapse); true when taken.
    std::function<bool(int key)> treeKeys;
    // Whether the selection being reported was moved by a key (Up, Down, the page keys), not by a
    // click: a tree moves on such a move, and expands or collapses on a click.
    bool SelectionByKey() const { return selectingByKey; }

  private:
    bool selectingByKey = false;
    static wsys::Word Procedure(wsys::Handle list, wsys::MessageType message, wsys::Word wParam,
                                wsys::Word lParam);
    void Report(bool empty);
    bool IsMultiple() const { return selectionMode == kGwMultiple || selectionMode == kGwExtended; }
};

class GwEntrySubwindow : public GwSubwindow {
  public:
    static constexpr int kLimit = 512;
    explicit GwEntrySubwindow(int id) : GwSubwindow(id) {}
    void Create(GwWindow *window, int width, int height, GwArgs args);
    void Create(GwWindow *window, int width, int height, GwArgList args) {
        Create(window, width, height, GwArgs(args.begin(), args.size()));
    }

    wsys::Word HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    void Resize(int areaWidth, int areaHeight) override;
    wsys::Point Need() override { return FillNeed({64, 20}); } // a line
    wsys::Procedure GetOldProcedure() override { return oldProcedure; }
    void FixedFontChanged() override;

    // The whole text the field holds (at most its 512 characters): a command is run as typed.
    std::string GetText();
    void SetText(const char *text) override;
    void Clear();

    wsys::Procedure oldProcedure = nullptr;

  private:
    static wsys::Word Procedure(wsys::Handle edit, wsys::MessageType message, wsys::Word wParam,
                                wsys::Word lParam);
    wsys::Word FieldMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam);
};

using GwResizeCallback = void (*)(int windowId, int width, int height);

// The first line of a trimmed rich text pane: "[N earlier lines dropped]".
std::string FormatDropped(int lines);

class GwRichTextSubwindow : public GwSubwindow {
  public:
    static constexpr int kLimit = 204800;
    // The room a trim makes beyond what the new text needs.
    static constexpr int kTrimRoom = kLimit / 8;
    explicit GwRichTextSubwindow(int id) : GwSubwindow(id) {}
    void Create(GwWindow *window, int width, int height, GwArgs args);
    void Create(GwWindow *window, int width, int height, GwArgList args) {
        Create(window, width, height, GwArgs(args.begin(), args.size()));
    }

    void ContextClick(std::uint32_t source, int x, int y) override;
    wsys::Brush ContainedColour(wsys::Canvas *dc, std::uint32_t control) override;
    wsys::Brush OwnColour(wsys::Canvas *dc) override;
    void Resize(int areaWidth, int areaHeight) override;
    wsys::Point Need() override { return FillNeed({64, kGwRowAndScrollBar}); } // a row
    std::optional<std::string> QueryText() override;
    wsys::Procedure GetOldProcedure() override { return oldProcedure; }
    void FixedFontChanged() override;

    void Clear();
    // Mode 2 scrolls to the end, mode 1 puts the caret at the start. A trimmed pane keeps its newest
    // text within kLimit characters (see KeepNewest).
    void AppendText(const char *text, int mode);
    void AppendLines(const char *const *lines, int count, int mode);
    std::optional<std::string> GetText();
    // Line from 1: at most max - 1 characters without the line end; 1 when the line has any.
    int GetLine(int line, char *buffer, int max);
    int GetSelectionStart();
    // Finds the text after the selection (once more from the start) and selects it; -1 when absent.
    int GetSelectedText(const char *text);
    int FindText(const char *text) { return GetSelectedText(text); }
    void SetCaret(int position);
    void ScrollToTop();
    void ScrollToEnd();
    // Makes room for the new text (its newlines already carriage return and newline) in a trimmed
    // pane: the oldest lines go, of the pane and of the new text, and the pane's first line then
    // says how many went (FormatDropped).
    void KeepNewest(std::string &added);
    void BeginUpdate() {}
    void EndUpdate() {}

    GwResizeCallback resizeCallback = nullptr;
    int trimToLimit = 1;
    int editable = 0;
    int scrollMode = 8;
    wsys::Procedure oldProcedure = nullptr;

  private:
    static wsys::Word Procedure(wsys::Handle pane, wsys::MessageType message, wsys::Word wParam,
                                wsys::Word lParam);
};
