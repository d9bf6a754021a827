// The code window: one source file, plain text file or instruction listing of an address space,
// with the execution point, breakpoints and watchpoints marked; it follows the program as it stops.
// Each window is bound to one space and, within it, to a program, a task and a source location; the
// code manager opens, finds, updates and closes the windows of the kind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/optionmenus.h"
#include "debugger/windows/element.h"
#include "debugger/windows/guievent.h"

class CodeWindow;
struct CommandOutput;

// Why an update runs (CodeWindow::m_UpdateReason).
enum CodeUpdateReason {
    kReasonSettingsFile = 1,
    kReasonEnterInclude = 2,
    kReasonExitInclude = 3,
    kReasonFrame = 4,
    kReasonProgram = 5,
    kReasonModule = 6,
    kReasonTask = 7,
    kReasonGoto = 8,
    kReasonFindProcedure = 9,
    kReasonLocateExec = 10,
    kReasonNone = 11,
    kReasonInstructions = 12,
};

// The follow modes (CodeWindow::m_FollowMode).
inline constexpr int kFollowFixed = 1, kFollowThisTask = 3, kFollowEvents = 4, kFollowTaskWindow = 5;

// The code window's menu item ids.
enum CodeMenuId {
    kCodeMap = 10001,
    kCodeSymbols = 10002,
    kCodeCallstack = 10003,
    kCodeFollowThisTask = 10004,
    kCodeFollowEvents = 10005,
    kCodeFollowTaskWindow = 10006,
    kCodeLoadProgram = 10007,
    kCodeClose = 10008,
    kCodeEnterInclude = 10009,
    kCodeExitInclude = 10010,
    kCodeExit = 10011,
    kCodeExitNoSave = 10012,
    kCodeOpenText = 10013,
    kCodeInstructions = 10014,
    kCodeRestoreSession = 10015,
    kCodeSaveSession = 10016,
    kCodeRestart = 10017,
    kCodeCommandConsole = 10018,
    kCodeTargets = 10019,
    kCodeEvents = 10020,
    kCodeTask = 10021,
    kCodeTrace = 10022,
    kCodeTraceGen = 10023,
    kCodeProfile = 10024,
    kCodeCode = 10025,
    kCodeVariable = 10026,
    kCodeMemory = 10027,
    kCodeRegister = 10028,
    kCodeExecution = 10029,
    kCodeSaveDefault = 10030,
    kCodeSaveAllDefault = 10031,
    kCodeBackground = 10032,
    kCodeTextColour = 10033,
    kCodeFont = 10034,
    kCodeLabelFont = 10035,
    kCodeAddDirectory = 10036,
    kCodeIncludeCfg = 10037,
    kCodeSetTabSize = 10038,
    kCodeFindProcedure = 10039,
    kCodeLocateExec = 10040,
    kCodeGo = 10041,
    kCodeStop = 10042,
    kCodeStepOptions = 10043,
    kCodeStep = 10044,
    kCodeStepOver = 10045,
    kCodeStepOut = 10046,
    kCodeStepTo = 10047,
    kCodeStepInstruction = 10048,
    kCodeStepMinimal = 10049,
    kCodeStepThruMinimal = 10050,
    kCodeStepLine = 10051,
    kCodeSetBreakpoint = 10052,
    kCodeBreakOnTask = 10053,
    kCodeBreakOnFrame = 10054,
    kCodeBreakOptions = 10055,
    kCodePrintString = 10056,
    kCodeDeleteBreakpoint = 10057,
    kCodeDeleteAll = 10058,
    kCodeDisplayVariable = 10059,
    kCodePrintVariable = 10060,
    kCodePrintIndirect = 10061,
    kCodeLoadCore = 10062,
    kCodeLoadTrace = 10063,
    kCodeSaveCore = 10064,
    kCodeLoadDbg = 10065,
    kCodeIdentifyRuntime = 10099,
    kCodeSelectLogFile = 10100,
    kCodeLogging = 10101,
    kCodeChangeExecLine = 10102,
    kCodeGotoLine = 10103,
    kCodeVariableOptions = 10104,
    kCodeCoreOptions = 10105,
    kCodeLogOptions = 10106,
    kCodeSessionOptions = 10107,
    kCodeBreakTraceOn = 10108,
    kCodeBreakTraceOff = 10109,
    kCodeFixed = 10112,
};

// The code window's element indexes that its code names.
enum CodeElement {
    kCodeElemMessage = 1,
    kCodeElemStatus = 2,
    kCodeElemTitle = 3,
    kCodeElemGo = 4,
    kCodeElemLoc = 5,
    kCodeElemStep = 6,
    kCodeElemOver = 7,
    kCodeElemOut = 8,
    kCodeElemTo = 9,
    kCodeElemStop = 10,
    kCodeElemFind = 11,
    kCodeElemModule = 12,
    kCodeElemBackground = 13,
    kCodeElemOpenFile = 14,
    kCodeElemPreferences = 15,
    kCodeElemIncludeCfg = 16,
    kCodeElemTabSize = 17,
    kCodeElemLoadDbg = 18,
    kCodeElemLoadCore = 19,
    kCodeElemLoadProgram = 20,
    kCodeElemLoadTrace = 21,
    kCodeElemLogFile = 22,
    kCodeElemGoto = 23,
    kCodeElemRestart = 24,
    kCodeElemRestoreSession = 25,
    kCodeElemSaveCore = 26,
    kCodeElemSaveSession = 27,
    kCodeElemTextColour = 28,
    kCodeElemSetBreakpoint = 29,
    kCodeElemDeleteBreakpoint = 30,
    kCodeElemDeleteAll = 31,
    kCodeElemBreakOnFrame = 32,
    kCodeElemBreakOnTask = 33,
    kCodeElemBreakTraceOn = 34,
    kCodeElemBreakTraceOff = 35,
    kCodeElemCallstack = 36,
    kCodeElemChangeExecLine = 37,
    kCodeElemClose = 38,
    kCodeElemCode = 39,
    kCodeElemDisplayVariable = 40,
    kCodeElemEnterInclude = 41,
    kCodeElemEvents = 42,
    kCodeElemExecution = 43,
    kCodeElemExitInclude = 44,
    kCodeElemFindProcedure = 45,
    kCodeElemGotoLine = 46,
    kCodeElemIdentifyRuntime = 47,
    kCodeElemInstructions = 48,
    kCodeElemLoadProgramItem = 49,
    kCodeElemLoadDbgItem = 50,
    kCodeElemLogging = 51,
    kCodeElemMemory = 52,
    kCodeElemOpenText = 53,
    kCodeElemPrintVariable = 54,
    kCodeElemPrintIndirect = 55,
    kCodeElemPrintString = 56,
    kCodeElemProfile = 57,
    kCodeElemRegister = 58,
    kCodeElemRestartItem = 59,
    kCodeElemSaveCoreItem = 61,
    kCodeElemStepInstruction = 62,
    kCodeElemStepMinimal = 63,
    kCodeElemStepThruMinimal = 64,
    kCodeElemStepLine = 65,
    kCodeElemSymbols = 66,
    kCodeElemMap = 67,
    kCodeElemTask = 68,
    kCodeElemFollowEvents = 69,
    kCodeElemFollowThisTask = 70,
    kCodeElemFollowTaskWindow = 71,
    kCodeElemFixed = 72,
    kCodeElemTrace = 73,
    kCodeElemTraceGen = 74,
    kCodeElemVariable = 75,
    kCodeElemSource = 76,
};

// The code window's UI description: the window with its menu bar, the context and execution forms
// with their controls, the source view and the dialogs, and the element table over them.
class CodeWindowUI {
  public:
    explicit CodeWindowUI(CodeWindow &owner) : owner(&owner) {}
    ~CodeWindowUI();
    CodeWindowUI(const CodeWindowUI &) = delete;
    CodeWindowUI &operator=(const CodeWindowUI &) = delete;

    // Makes the window and its controls: 1, or 0 when the window cannot be made.
    int BuildLayout(const WindowOptions &settings);
    // The element of the index (1 to 76) in the cursor; any other index leaves it reset.
    GuiElement &MapElement(int index);
    // The popup menu at (x, y) of the window: the rows whose main items are enabled.
    void PopupMenu(int x, int y);

    GwWindow *window = nullptr;
    CodeWindow *owner;
    GuiElement element;
    GwSourceWindow *sourceView = nullptr;
    GwForm *execForm = nullptr;
    GwForm *contextForm = nullptr;
    GwStatic *findLabel = nullptr;
    GwComboBox *findCombo = nullptr;
    GwIconButton *findNextButton = nullptr;
    GwIconButton *goButton = nullptr;
    GwIconButton *stepButton = nullptr;
    GwIconButton *overButton = nullptr;
    GwIconButton *outButton = nullptr;
    GwIconButton *toButton = nullptr;
    GwIconButton *stopButton = nullptr;
    GwIconButton *locButton = nullptr;
    GwComboBox *moduleCombo = nullptr;
    ProgramOptMenu *programMenu = nullptr;
    TaskOptMenu *taskMenu = nullptr;
    std::unique_ptr<GwFileDialog> openFileDialog, loadProgramDialog, loadDbgDialog, saveSessionDialog,
        restoreSessionDialog, includeCfgDialog;
    std::unique_ptr<GwPromptDialog> tabSizeDialog;
    std::unique_ptr<GwDataDialog> gotoDialog;
    std::unique_ptr<GwMessageDialog> restartDialog;
    std::unique_ptr<GwColourDialog> backgroundDialog, textColourDialog;
    std::unique_ptr<GwFileDialog> loadCoreDialog, saveCoreDialog, loadTraceDialog;
    std::unique_ptr<GwDataDialog> logFileDialog, preferencesDialog;
    std::unique_ptr<GwMessageDialog> exitDialog;
};

// The three data dialogs' templates, registered once with the window layer.
void RegisterCodeDialogs();

class CodeWindow : public CodeWindowBase {
  public:
    CodeWindow();
    ~CodeWindow() override;

    // ---- The base's operations
    void Hide() override;
    void GetSettings(WindowOptions &settings) override;
    void GetContext(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    void Redraw() override;
    int ApplySettings(WindowOptions &settings) override;
    int GetKind() override { return kKindCode; }
    void UpdateLocate(int locate, int taskId, int force, int flag, int reason) override {
        Update(locate, taskId, force, reason, flag);
    }
    void Update() override { Update(1, -1, 1, 0, 0); }
    void Update(int) override { Update(); }
    void UpdateWith(WindowOptions &settings, int flag) override;

    // The windows of later kinds opened with this window's context.
    void OpenMemoryWindow(WindowOptions &settings) override;
    void OpenSymbolWindow(WindowOptions &settings) override;
    void OpenRegisterWindow(WindowOptions &settings) override;
    // The event window of this window's space, with its context; not one of its associated windows.
    void OpenEventWindow(WindowOptions &settings);
    void OpenTraceWindow(WindowOptions &settings) override;
    void OpenTraceGenWindow(WindowOptions &settings) override;
    void OpenVariableWindow(WindowOptions &settings) override;
    // Variable... and Display Variable: a variable window this window opened and the user closed is
    // only hidden, and shows again with its watches; else one opens (OpenVariableWindow).
    void ShowVariableWindow(WindowOptions &settings);
    void OpenExecWindow(WindowOptions &settings) override;
    void OpenCallstackWindow(WindowOptions &settings) override;
    void OpenMapWindow(WindowOptions &settings) override;
    // The profile window of this window's context (not recorded among the associated windows).
    void OpenProfileWindow(WindowOptions &settings);
    // "core" makes a new space; a code window opens on it, and its trace window loads the file.
    void LoadTraceInNewSpace(const char *path);
    // The callstack, symbol and symbol map children opened from the menus, with this window's context.
    void OpenCallstackWindow();
    void OpenSymbolWindow();
    void OpenMapWindow();
    // The task window of this window's space, with its context.
    void OpenTaskWindow();

    // ---- The model and its update cycle
    int Create(const WindowOptions &settings);
    void Update(int locateExec, int taskId, int forceUpdate, int reason, int updateOnError);
    void LocateExecution(int taskId, int updateOnError);
    void Refresh(int reload);
    void LoadSource();
    void Reset(int keepContext);
    void NoSpace();
    void SetTitle();
    void SetTitleText(const char *text);
    // A message of the source load, shown in the message line and kept there by the refresh.
    void ShowLoadMessage(const std::string &text);
    void SetTabSize(int size);
    void SetLocationFile(const char *path);
    // The execution line's mark in the source view; -1 removes it.
    void SetExecMark(int line);
    void RefreshProgramMenu();
    void RefreshTaskMenu();
    void ShowModuleName(const char *text);
    void ShowFollowMode();
    void SetFollowMode(int element);
    void ForgetWindow(DebuggerWindow *other);
    void ForgetSymbolWindow() { m_SymbolWindow = nullptr; }
    void ForgetMapWindow() { m_MapWindow = nullptr; }
    // Opens the child of the manager's kind (one at a time; raised when it exists) with the settings
    // and this window as parent, and records it.
    void OpenChild(DebuggerWindow *&child, KindManager &manager, WindowOptions &settings);
    void ForgetCallstackWindow() { m_CallstackWindow = nullptr; }
    void UpdateAssociatedWindows(int skip);
    void OpenCodeWindow();
    std::uint32_t GetCaretAddress();
    std::string ResolveSourcePath(const char *path, int programId);
    void PrintSelection(int indirect, int asString);
    // The print command of an expression in the window's task, scope and frame.
    std::string PrintCommand(const std::string &expression, const char *prefix, int asString);

    // ---- Control states
    void UpdateCloseSensitivity();
    void UpdateSensitivity();
    // The Stop button: enabled while the window's target runs, and while a command runs that it
    // interrupts (the menu's Stop follows the target only: menus take no input meanwhile).
    void ShowStopButton();
    // Restart is refused while the window's target runs, as the engine's `restart` is: the space
    // must be stopped, or have ended (then Restart says how to run the program again).
    bool CanRestart() const;

    // ---- Choosing and viewing
    int SetLocationFromText(const char *text);
    void GotoLocation(const char *text);
    void ProgramSelected(const char *text, int programId);
    void ModuleSelected(const char *fileName);
    void TaskSelected(const char *text);
    void DisplayInstructions();
    void ToggleInstructionView();
    void ShowCaretInfo(int which);
    // Whether the last click in the line-number column fell below the file's last line (the
    // column's blank rows after it), where the caret stands on no line of the file.
    bool NumberClickBelowText();
    int ShowSelectionValue();
    void PrintVariable();
    // Display Variable...: the selection (at most 255 characters) added to the variable window of
    // this window's task, one opened when none is associated (defined with the variable window).
    void DisplayVariable();
    void DisplaySelection();
    void DisplayInVariableWindow(const std::string &expression, const std::string &scope);
    void PrintIndirect();
    void PrintString();
    void LocateExecLine();
    void ShowPopupMenu(int x, int y);

    // ---- Events in the margin
    void RefreshEvents();
    void DrawEventMarkers();

    // ---- Tab size
    // The shown file's full path with forward slashes, and its element key ["<path>"].
    std::string GetTabSizePath();
    std::string GetTabSizeKey();
    void StoreTabSize(int size);
    int GetTabSize();
    void AskTabSize();
    void TabSizeAnswered(const char *answer);

    // ---- Breakpoints, running and stepping
    // Set Breakpoint and its variants by the element of the control used (29, 32, 33, 34, 35).
    void SetBreakpoint(int element);
    void DeleteBreakpoint();
    void DeleteAllBreakpoints();
    // A click in the line-number column: deletes the events of the caret's statement, or sets a
    // breakpoint there when it has none.
    void ToggleBreakpointAtLine();
    void Go();
    // Step and its variants by the element of the control used (6, 7, 62, 63, 64, 65).
    void Step(int element);
    void StepOut();
    void StepTo();
    void Stop();
    // The Restart question's answer: nonzero for Yes.
    void Restart(int yes);
    void ChangeExecLine();

    // ---- Going to and finding
    void GotoLine(const char *text);
    void GotoAddress(const char *address);
    // The Go to dialog's answer: the text, and whether Address was chosen.
    void GotoAnswered(const char *text, int address);
    void FindProcedure();
    void FindText();
    void EnterInclude();
    void ExitInclude();
    // A row of the call-stack window chosen (empty: none).
    void FrameSelected(const char *row);

    // ---- Files, sessions, closing
    void LoadProgram(const char *path);
    void LoadDebugInfo(const char *path);
    void LoadCore(const char *path);
    void SaveCore(const char *path);
    void AddDirectory();
    void SetLogFile(const char *path, int overwrite);
    void ToggleLogging();
    void IncludeConfig(const char *path);
    void SaveSessionAnswered(const char *name);
    void RestoreSession(const char *path);
    // The window's close request: the exit for the last code window, the question that deletes the
    // target for the last window of a space, else the window hides.
    void RequestClose();
    void AskExit();
    // The answer of the Exit question: 1 saves the session first (the debugger quits after the
    // save), 0 quits at once. (The engine has a function of that name: this one is the window's.)
    static void ExitDebugger(int save);

    // The element of the index in the window's UI.
    GuiElement &Element(int index) { return m_UI->MapElement(index); }

    std::unique_ptr<CodeWindowUI> m_UI;
    int m_Serial = 0;
    int m_Reusable = 0;
    int m_HomeSpace = -1;
    std::string m_ShownFile;
    int m_ModuleState = 0;
    int m_UpdateReason = 0;
    int m_KeepSelection = 0;
    // The caret line a session (or `window -data -currentline`) gave, put in place once the file
    // shows that line; 0: none.
    int m_PendingCaretLine = 0;
    void PlacePendingCaret();
    // The task and instruction pointer of the stop the window last located: a frame chosen in the
    // callstack window holds only while the task stays at that stop.
    int m_StopTask = -1;
    std::string m_StopAddress;
    std::string m_MissingSourceFile;
    // The modules of the program the module drop-down lists ("modules <id>"), and that program's
    // label: they are read again when the window's program changes.
    std::vector<std::string> m_ListedModules;
    std::string m_ListedProgram;
    std::string m_LogFile;
    int m_Logging = 0;
    // The events of the space as "events -space <n>" lists them, one per line.
    std::vector<std::unique_ptr<GuiEvent>> m_EventList;
    int m_CaretInfoShown = 0;
    int m_State = 0;
    // The space this window last saw connected (-1: none), and the space it then saw lose its
    // connection, the program's end, which the message line says until it is connected again.
    int m_ConnectedSpace = -1;
    int m_EndedSpace = -1;
    // The target the space was last seen connected to: named when the end says how to run again.
    std::string m_ConnectedTarget;
    int m_TabSize = 0;
    DebuggerWindow *m_SymbolWindow = nullptr;
    DebuggerWindow *m_MapWindow = nullptr;
    DebuggerWindow *m_CallstackWindow = nullptr;
    std::vector<DebuggerWindow *> m_AssociatedWindows;
    int m_FollowMode = kFollowEvents;
    int m_InstructionView = 0;
    int m_ShowInstructions = 0;
    int m_ExecNoSource = 0;
    int m_SourceMissing = 0;
    // The message the last load left in the message line (empty: none).
    std::string m_LoadMessage;

    // The serial of the next code window.
    static inline int nextSerial = 0;

  private:
    // The submission of the window's commands: a guarded region with the window's data context
    // around the requests (none without withContext); answers the region's failure code, 0 when
    // none was raised.
    int Submit(const std::function<void()> &requests, bool withContext = true);
    // One request in this window's name (windowId -1), or another's (0: the command window); the
    // answer's lines go into the record when one is given.
    int Send(const std::string &text, int showError, CommandOutput *answer = nullptr, int windowId = -1);
    // After a run command that succeeded: the space read again, the running state, the controls and
    // the title.
    void RunStarted();
    // A run command ("go", "stepout") in the window's context, with the run's updates on success.
    void Run(const std::string &text);
    // Loads a program file's base name with the command ("load ", "program -new "), its directory
    // put on the search path first; the window then shows the new program.
    void LoadProgramFile(const std::string &file, const std::string &command, int windowId);
    void LoadSourceFile(bool locating);
    // Opens another window kind with this window's context; recorded windows join the associated list.
    // With an address, the opened window takes it instead of this window's.
    void OpenWithContext(KindManager &manager, WindowOptions &settings, bool record,
                         const std::string *address = nullptr);
    // Records an opened window among the associated windows, in ascending id order, once.
    void Associate(DebuggerWindow *opened);
    friend void KeepCodeWindow(DebuggerWindow &window, CodeWindow *&codeWindow);
    int foundThroughMain_ = 0;
};

// Whether a module name of a program names the file: leading "." and ".." (only one "." with
// skipOneDot) are skipped; a name without a directory matches the file's base name, one with a
// directory the tail of the path of the same length.
bool ModuleNameMatches(std::string_view moduleName, std::string_view path, bool onlyOneDot);

class CodeManager : public WindowManagerOf<CodeWindow> {
  public:
    CodeManager();
    ~CodeManager() override;

    CodeWindowBase *GetCodeWindow(int id, int complain) override { return Lookup(id, complain); }
    // The framework's open (start-up, connect, a loaded core) reuses an empty window.
    void OpenWindow(WindowOptions &settings) override { OpenWindow(settings, 1); }
    CodeWindow *OpenWindow(WindowOptions &settings, int reuseEmpty);
    void OpenOrReuseWindow(WindowOptions &settings) override;
    CodeWindow *OpenOnSpace(int spaceId);
    int CloseWindow(int id) override;
    int Update4(int id, int locateExec, int taskId, int forceUpdate) override;
    void TaskWindowSelected(int taskId);
    void UpdateCloseSensitivity();
    void ChooseFirstWindow();
    void MarkTasksExecuting();
    void CloseSpaceWindows(int exceptId, int spaceId);
    void ForgetShownFiles();
    void ShowInFirstWindow(const char *locationText);
    // Leaving the debugger: the Exit question of the first window with prompt on exit, else quit.
    void Exit();
    void SaveSessionFromFirstWindow();
    // The General Preferences answer: the layout check box (unused), prompt on exit and the start-up
    // and exit session files (stored).
    void SetPreferences(int saveLayout, int prompt, const char *startupFile, const char *exitFile);

    // The visible code windows, from the head of the list.
    std::vector<CodeWindow *> Visible();

    CodeWindow *firstWindow = nullptr;
    int promptOnExit = 1;
    std::string startupSessionFile;
    std::string exitSessionFile;
};

// The code manager of the running front end, or none.
CodeManager *TheCodeManager();
// The code window that owns a window opened with the settings (settings.owner), or none.
CodeWindow *OwningCodeWindow(const WindowOptions &settings);
// For a window that belongs to a code window: when it has none, the code window of its space
// (opened when the space shows none); with none to be had, the window closes.
void KeepCodeWindow(DebuggerWindow &window, CodeWindow *&codeWindow);
// Registers the code manager in place of the code kind's stand-in.
void InstallCodeWindows();
