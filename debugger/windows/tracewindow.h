// The trace window: the jump trace of one address space a page at a time, in three aligned lists
// (record number, jump-from address, jump-to address). It pages through the trace, loads, saves and
// clears it with the trace commands, steps record by record and shows where a selected address
// lies, as a source line or in an instruction listing. The trace manager keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/windows/element.h"

class CodeWindow;

// The ids of the trace window's menu items and buttons.
enum TraceMenuId {
    kTraceNew = 10000,
    kTraceLoad = 10001,
    kTraceSave = 10002,
    kTraceLoadSource = 10003,
    kTraceClose = 10004,
    kTraceSaveDefault = 10005,
};
enum TraceButtonId {
    kTraceFirstPage = 1000,
    kTracePreviousPage = 1001,
    kTraceNextPage = 1002,
    kTraceLastPage = 1003,
    kTraceGoTo = 1004,
    kTracePreviousRecord = 1005,
    kTraceNextRecord = 1006,
    kTraceRefresh = 1007,
};
// The three lists, as the selection of a record names them.
inline constexpr int kTraceIndexList = 0, kTraceFromList = 1, kTraceToList = 2;

// The base of a trace file name: the path without a final ".trc" (when longer than 4 characters).
std::string TraceFileBase(const std::string &path);
// The name a trace is saved under: the path cut at its first ".trc" when that ends it.
std::string TraceSaveName(const std::string &path);
// Whether a source file's extension (after its last '.') begins with "lib", "lku", "dbg" or "zob".
bool IsObjectFileName(const std::string &path);

class TraceWindow : public DebuggerWindow {
  public:
    TraceWindow();
    ~TraceWindow() override;

    // Builds the toolkit window, its controls and dialogs: 0 when the toolkit window could not be
    // made.
    int Create(const WindowOptions &settings);
    // Resets the page state and reads the trace again; with settings, takes their context and size.
    void InitMembers(const WindowOptions *settings);

    void Close(int removeFromOwner) override;
    void Dump() override;
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    int GetKind() override { return kKindTrace; }

    void ReadTraceParameters();
    // Raises 45 when the word count cannot be read.
    void FetchPage();
    void DisplayPage();
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void GoToRecord(const char *text);
    void Refresh();
    int LoadTrace(const std::string &path);
    int SaveTrace(const std::string &path);
    void ResetTrace();
    void SaveUnsavedTrace();
    void SetTitle();
    // The space read again: the title names it as it is now, and a new trace is offered only while
    // it is connected.
    void ShowSpace();
    void SetStatements(int on);

    // Record browsing.
    void SelectRecord(int list, GwListSelection *selection);
    void NextRecord();
    void PreviousRecord();
    void SyncScroll(int listId, int first);
    void SetInstructionMode(int on);
    int LoadSource(const std::string &path, int programId);
    void DrawMarker();

    GwListSubwindow *List(int list) const;
    // The first selected row of the list, -1 without one.
    int SelectedRow(int list) const;

    int m_Number = 0;
    GwButtonWindow *m_Buttons = nullptr;
    GwForm *m_Toggles = nullptr;
    GwToggle *m_StatementsBox = nullptr, *m_InstructionsBox = nullptr;
    GwStatic *m_PageLabel = nullptr;
    GwEdit *m_PageBox = nullptr;
    GwListSubwindow *m_IndexList = nullptr, *m_FromList = nullptr, *m_ToList = nullptr;
    GwSourceWindow *m_Source = nullptr;
    std::unique_ptr<GwMessageDialog> m_ExistingDialog;
    std::unique_ptr<GwFileDialog> m_LoadDialog, m_SaveDialog, m_LoadSourceDialog;
    std::unique_ptr<GwPromptDialog> m_GoToPrompt;
    CodeWindow *m_Owner = nullptr;
    std::string m_Title;
    int m_Position = 0;
    int m_Page = 0;
    int m_RecordsPerPage = 1000;
    int m_WordsPerPage = 0;
    int m_StoreFrom = 1, m_StoreTo = 0;
    int m_Statements = 0;
    std::string m_SourceFile;
    std::string m_TraceFile;
    int m_Deleted = 0;
    std::vector<std::optional<std::string>> m_PageWords;
    int m_TotalWords = 0;
    int m_InstructionMode = 0;
    // The source line marked for the selected address; -1 for none.
    int m_MarkerLine = -1;

    static inline int nextNumber = 0;
    // The last selected rows of the two address lists, shared by all trace windows.
    static inline int lastFromRow = -1, lastToRow = -1;

  private:
    void Message(const std::string &text) { gwErrorReporter.Message(id, "%s", text.c_str()); }
    // Runs the region with the window's data context pushed: nonzero when it raised or the push
    // failed.
    template <class Region> int InContext(Region &&region);
    int Pages() const;
    // Makes the row (at least 0) the first visible one of the Index list and of the lists of the
    // stored kinds; of all three with every list.
    void ScrollLists(int row, bool every);
    void LocateSource(long address);
    void LocateInstruction(long address);
};

class TraceManager : public WindowManagerOf<TraceWindow> {
  public:
    TraceManager();
    ~TraceManager() override;

    void OpenWindow(WindowOptions &settings) override;
    TraceWindow *DisplayTrace(WindowOptions &settings, CodeWindow *owner);
    void Close(TraceWindow *window);
    int CloseWindow(int id) override;
    void CloseOnSpace(int spaceId) override;
    // Every window of the space and id (-1: any) counts; restart sends it to its first page.
    int Update3(int spaceId, int windowId, int restart) override;
    int Update(int id) override { return Update3(-1, id, 0); }
    void SaveUnsavedTraces() override;
    std::vector<TraceWindow *> All();
};

TraceManager *TheTraceManager();
// Registers the trace manager in place of the kind's stand-in.
void InstallTraceWindows();
