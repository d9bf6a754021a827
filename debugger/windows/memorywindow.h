// The memory window: a page of target memory read through `display`, shown as rows of elements of
// one size in one number format. The user pages and steps through memory, changes the format, size,
// rows and columns, edits one element, sets breakpoints on an element's address, finds text, saves
// the page, and dumps, fills and sets ranges of memory. The memory manager keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/engine/output.h"
#include "debugger/windows/element.h"

class CodeWindow;
class MemWindow;

// The memory window's menu item ids (the popup twins follow the bar's items).
enum MemMenuId {
    kMemSaveContents = 10000,
    kMemClose = 10001,
    kMemHex = 10002,
    kMemDecimal = 10003,
    kMemUnsigned = 10004,
    kMemAscii = 10005,
    kMemBinary = 10006,
    kMemOctal = 10007,
    kMemChar = 10008,
    kMemShort = 10009,
    kMemLong = 10010,
    kMemLongLong = 10011,
    kMemFloat = 10012,
    kMemDouble = 10013,
    kMemInstructions = 10014,
    kMemStrings = 10015,
    kMemStatements = 10016,
    kMemSetBreakpoint = 10017,
    kMemSetDataBreakpoint = 10018,
    kMemLocate = 10019,
    kMemEditSelection = 10020,
    kMemSaveDefault = 10021,
    kMemFollowDimension = 10022,
    kMemDump = 10023,
    kMemFill = 10024,
    kMemPopupHex = 10025,
    kMemPopupStatements = 10038,
    kMemPopupSetBreakpoint = 10039,
    kMemPopupSetDataBreakpoint = 10040,
    kMemPopupLocate = 10041,
    kMemPopupEditSelection = 10042,
    kMemSetMemory = 10043,
    kMemChangeContext = 10044,
    kMemPopupChangeContext = 10045,
};

// The element indexes of the memory window.
enum MemElementIndex {
    kMemElemMessage = 1,
    kMemElemTitle = 3,
    kMemElemContents = 4,
    kMemElemAddress = 5,
    kMemElemFind = 6,
    kMemElemLines = 7,
    kMemElemCols = 8,
    kMemElemSaveDialog = 9,
    kMemElemDumpDialog = 10,
    kMemElemFillDialog = 11,
    kMemElemMemSetDialog = 12,
    kMemElemEditPrompt = 13,
    kMemElemEditSelection = 28,
};

// The number formats and element sizes of the window.
inline constexpr int kMemFormatAscii = 0, kMemFormatBinary = 1, kMemFormatHex = 2, kMemFormatOctal = 3,
                     kMemFormatDecimal = 4, kMemFormatUnsigned = 5;
inline constexpr int kMemSizeChar = 0, kMemSizeShort = 1, kMemSizeLong = 2, kMemSizeLongLong = 3,
                     kMemSizeFloat = 4, kMemSizeDouble = 5, kMemSizeInstruction = 6, kMemSizeString = 7,
                     kMemSizeStatement = 8;

// The format's option letter for `display` ('?' for no format) and the size's type word (empty for
// a size without one).
char MemFormatLetter(int format);
const char *MemSizeWord(int size);

// One element shown in the pane: the value as `display` printed it, the element's address, and the
// position of the value's first character in the pane's text (a line break counts two). A row's
// address is kept as a record whose value is the address itself.
struct MemElement {
    std::string value;
    std::string address;
    int position = 0;
};

// The memory window's UI description: the window with its menu bar, the two forms with their
// controls, the contents pane, the dialogs, the element table and the element map of the pane.
class MemWindowUI {
  public:
    explicit MemWindowUI(MemWindow &owner) : owner(&owner) {}
    ~MemWindowUI();
    MemWindowUI(const MemWindowUI &) = delete;
    MemWindowUI &operator=(const MemWindowUI &) = delete;

    // Makes the window and its controls: 1, or 0 when the window or its pane cannot be made.
    int BuildLayout(const WindowOptions &settings);
    GuiElement &MapElement(int index);
    void ShowPopupMenu(int x, int y);

    void ClearElements() { elements.clear(); }
    void AddElement(const std::string &value, const std::string &address, int position) {
        elements.push_back({value, address, position});
    }
    // The record at the pane's selection start, newest first: its address, and its value when that
    // is not the address (a row's start).
    std::optional<std::string> ElementAddress();
    std::optional<std::string> ElementValue();

    GwWindow *window = nullptr;
    MemWindow *owner;
    std::vector<MemElement> elements;
    std::unique_ptr<GwFileDialog> saveDialog;
    std::unique_ptr<GwDataDialog> dumpDialog, fillDialog, memSetDialog;
    std::unique_ptr<GwPromptDialog> editPrompt;
    GwForm *settingsForm = nullptr;
    GwForm *pagingForm = nullptr;
    GwRichTextSubwindow *contents = nullptr;
    GwStatic *addressLabel = nullptr, *linesLabel = nullptr, *colsLabel = nullptr, *findLabel = nullptr;
    GwComboBox *addressCombo = nullptr, *findCombo = nullptr;
    GwEdit *linesEdit = nullptr, *colsEdit = nullptr;
    GwIconButton *findButton = nullptr, *previousPageButton = nullptr, *nextPageButton = nullptr,
                 *rowBackButton = nullptr, *rowForwardButton = nullptr;
    GuiElement element;

  private:
    const MemElement *ElementAtSelection();
};

// The breakpoint items of the bar and their popup twins; another id is reported.
void CommandBreakCB(int windowId, int itemId);

// The dump, fill and set-memory templates, registered once with the window layer.
void RegisterMemoryDialogs();

class MemWindow : public DebuggerWindow {
  public:
    MemWindow();
    ~MemWindow() override;

    // ---- The base's operations
    void Open(WindowOptions &settings, CodeWindow *codeWindow);
    void Close(int notify) override;
    void Hide() override { Close(0); }
    void Update() override;
    void Update(int) override { Update(); }
    void UpdateWith(WindowOptions &, int) override { Update(); }
    void GetSettings(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    void SetDataContext(const WindowOptions &settings) override;
    void CheckOwner() override;
    int GetKind() override { return kKindMemory; }

    void OpenContextChooser(int raise);
    void Reset();
    int Create(const WindowOptions &settings);

    // ---- The page
    // Fills command, address and tail of the display of the kind (0 from the start text, 1 the
    // previous page, 2 the next page, 3 one row back, 4 one row forward): false when it cannot be
    // built (a query of kinds 3 and 4 failed or printed too little).
    bool BuildDisplayCommand(int kind, std::string &command, std::string &address, std::string &tail);
    void Display(int kind);
    // The rows of the output, with the element map rebuilt.
    std::vector<std::string> ComposeRows(const std::vector<std::string> &lines);
    void ApplyEntries(int addToHistory);
    void SetFormat(int format, int redisplay);
    void SetSize(int size, int redisplay);
    void UpdateSensitivity();
    void DimensionChange(int width, int height);

    // ---- The selected element and what is done with it
    bool SelectedAddress(std::string &address);
    std::optional<std::string> SelectedValue();
    void EditSelection();
    void Modify(const char *value);
    void SetBreakpoint(int data);
    void LocateToSource();
    void Find();

    // ---- Files and ranges
    void SaveContents(const char *fileName);
    void Dump(int type, const char *file, const char *address, const char *length);
    void Fill(int type, const char *file, const char *address);
    void MemSet(const char *address, const char *byte, const char *length);

    GuiElement &Element(int index) { return m_UI->MapElement(index); }
    // Elements per page: the rows for instructions, strings and statements, else rows x columns.
    int PageElements() const;
    // Elements per row: 1 for instructions, strings and statements.
    int RowElements() const;

    std::unique_ptr<MemWindowUI> m_UI;
    CodeWindow *m_CodeWindow = nullptr;
    int m_Number = 0;
    std::string m_Expression;
    std::string m_NextPage;
    std::string m_LastGood;
    int m_Columns = 4;
    int m_Rows = 8;
    std::string m_EditAddress;
    int m_FollowDimension = 1;
    int m_Format = kMemFormatHex;
    int m_Size = kMemSizeLong;
    int m_RowWidth = 0;

    // The serial of the next memory window.
    static inline int nextNumber = 0;

  private:
    // A message to the user, in a box and in the window's message line.
    void Message(const char *text) { gwErrorReporter.Message(id, "%s", text); }
    // Runs a request with the window's data context pushed: the request's answer, 0 when the push
    // failed; an exception runs Update.
    int RequestInContext(const std::string &text, CommandOutput &output);
};

class MemManager : public WindowManagerOf<MemWindow> {
  public:
    MemManager();
    ~MemManager() override;

    void OpenWindow(WindowOptions &settings) override;
    MemWindow *OpenWindow(WindowOptions &settings, CodeWindow *codeWindow);
    int CloseWindow(int id) override;
    int Update(int id) override;

    // "<expression>: " and the bytes at the expression (or, dereferenced, at the pointer it holds),
    // within 255 characters: 1, or 0 for no expression, a count below 1 or a failed request.
    static int DescribeBytes(int windowId, const char *expression, int count, std::string &text,
                             int dereference);
};

// The memory manager of the running front end, or none.
MemManager *TheMemManager();
// Registers the memory manager in place of the kind's stand-in, and the dialogs' templates.
void InstallMemoryWindows();
