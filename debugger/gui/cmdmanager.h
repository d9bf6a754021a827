// The command manager: the windowed front end's one road to the engine. Every window runs command
// text through CmdManager::Request and reads the lines the command printed; a failing command's error
// text is classified into the small set of codes the windows test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/engine/output.h"
#include "debugger/gui/commandwindow.h"
#include "debugger/gui/managers.h"

// The codes of the last error.
inline constexpr int kErrorCantLocateSymbol = 1, kErrorNoDebugData = 2, kErrorMinimalDebugging = 3,
                     kErrorNotConnected = 4, kErrorNotInScope = 6, kErrorOptimisedAway = 7,
                     kErrorUnknownProgram = 8, kErrorUnknownSpace = 9, kErrorUnknownTask = 10,
                     kErrorIncompleteSymbol = 12, kErrorNotInMemoryRange = 14, kErrorUnknownFrame = 15,
                     kErrorNoBacktrace = 16, kErrorUnknownSymbol = 17, kErrorNotAModule = 18,
                     kErrorCannotLocate = 19, kErrorNotOnSimulator = 20, kErrorArgumentCount = 21,
                     kErrorRegisterArgument = 22, kErrorUndefined = 23;

// The longest request line, without its newline. A longer one is refused, never cut: a cut command
// is a different command.
inline constexpr std::size_t kMaxRequestLine = 511;
// The longest short error text.
inline constexpr std::size_t kShortErrorLimit = 79;

// The manager of the command window (kind 1), the request channel, the `window` command, window
// defaults and sessions, and the event notification that refreshes the windows.
class CmdManager : public KindManager {
  public:
    CmdManager();

    // The window with the id among the managers' windows (the data context chooser's excepted), or
    // none; 0 finds nothing.
    DebuggerWindow *FindWindowById(int id);
    // Every window redrawn: the command window first, the data context choosers last.
    void RedrawAllWindows();
    // The command window's session lines; any failure raises kGuiSessionWriteFailed.
    void WriteSession(SessionFile &file) override;
    // One event text of the engine: echoed in the command window, then the windows it concerns
    // refreshed (unless events are suppressed).
    void EventNotify(std::string_view text);

    // The handler of the `window` command.
    static void WindowCommand();
    // Takes new defaults when asked (from the window with the id, from the first shown window of
    // every kind, or of the settings' kind) and rewrites "qp44parm.def" in the home directory.
    void SaveWndDefaults(const WindowOptions &settings, int windowId, int take);
    // "window -savedefault" and "window -savesession <file>" through the request channel.
    void SaveDefaults();
    int SaveSession(const std::string &file);
    // A new text or background colour for every window: 1 when it changed.
    int SetColour(const int rgb[3], int background);
    // After a font chooser: the windows redrawn and the defaults rewritten.
    void FontsChanged();
    // The operations of the `window` command: -close, -update and -savesession.
    void CloseCommand(int id);
    void UpdateCommand(int id);
    void SaveSessionCommand(const std::string &name);
    // Runs a session file statement by statement, each as its own request, so that the windows it
    // makes keep their own handling of what the target cannot give them. A statement that fails is
    // shown in the command window in one line and the rest goes on; one that needs a name a failed
    // statement should have made is left out. A file that builds no address space brings its
    // windows back on currentSpace (none: -1).
    void RunSession(const std::string &path, int currentSpace);

    // Runs one command line captured into output (appended to, never cleared): 1 when it ran, 0
    // when it failed, with the last error set and, with report, shown in window windowId (0: the
    // command window). The connection errors raise instead: kGuiNotConnected and kGuiUnknownSpace,
    // without showing anything.
    int Request(int windowId, std::string_view text, CommandOutput &output, int report);
    // Request for a statement of a file the user keeps (a session's): what a save wrote is read back
    // whole, so the request line's length limit does not apply.
    int RequestStatement(int windowId, std::string_view text, CommandOutput &output, int report);
    // Request with the output discarded, the error shown.
    int Submit(int windowId, std::string_view text);
    // Runs prefix + symbol + suffix. When the engine lists the candidates of an ambiguous symbol,
    // the user chooses one and the line runs again with it in double quotes; chosen (when given)
    // tells whether that happened. 1 when the command ran; 0 on failure or a cancelled choice.
    int RequestSymbol(int windowId, const char *prefix, const char *symbol, const char *suffix,
                      CommandOutput &output, int report, int *chosen);
    // The last error in a few words, as a window shows it beside what could not be read: the name
    // of a recognised error, else the engine's own message (its first line, after the command's
    // "error-"), at most kShortErrorLimit characters.
    std::string ShortErrorText() const;
    // Runs the action (a request of its own, such as a context popped) and leaves the last error as
    // it was before it.
    void KeepingLastError(const std::function<void()> &action);
    // Shows the last error text in the window (0: the command window).
    void DisplayLastError(int windowId);
    // A new array of output.LineCount() new texts, each ending with a newline; 0 and no array for
    // no lines; -1 when memory ran out. Freed with FreeStringArray.
    static int GetStringArrayFromDebOutput(const CommandOutput &output, char ***lines);
    static void FreeStringArray(char **lines, int count);

    // The id of the command window, 0 while there is none.
    int CommandWindowId() const;

    // The command window, made once (hidden) by the windowed front end; its defaults 480 x 560.
    void CreateCommandWindow();
    // Raises a shown command window, or initialises a hidden one from the settings and the
    // defaults, which then take the geometry used; the settings receive its id either way.
    void OpenWindow(WindowOptions &settings) override;
    using KindManager::CloseWindow;
    // Hides the command window.
    void CloseWindow();
    // Appends the text to the command window (hidden or not): a shown window is raised, a hidden
    // one is shown first when open is set.
    void DisplayText(std::string_view text, int open);

    int eventsSuppressed = 1;
    int defaultsIncluded = 0;
    CommandWindowBase *commandWindow = nullptr;
    int lastErrorCode = 0;
    std::optional<std::string> lastErrorText;
    std::string lastErrorName; // at most 39 characters
    int quitAfterSaving = 0;
    // How large the console was when it was last closed (-1 each until then): it comes back so when
    // it is opened again without a size of its own.
    int closedWidth = -1, closedHeight = -1;
    // The `wait` commands in progress; the command console runs no typed line meanwhile.
    int waiting = 0;
    // The console's status line tells of a line kept while a wait was in progress (cleared at its end).
    int lineKeptWhileWaiting = 0;
    // Non-zero while the windows are served inside a running command: no request runs then.
    int serving = 0;
    // Non-zero while the windows run requests of their own bookkeeping (see BookkeepingScope).
    int bookkeeping = 0;
    // Requests in progress (nested ones counted); an interrupt ends with the outermost.
    int requestDepth = 0;

    // Non-zero while a command has run long enough for the windows to be served meanwhile, until it
    // ends: the code windows' Stop buttons are enabled then, to interrupt it.
    int commandRunning = 0;
    // Sets commandRunning; a change is told to the hook (the code windows show their Stop buttons).
    void SetCommandRunning(int running);
    void (*commandRunningHook)() = nullptr;

    // Controls whose press interrupts a running command (the code windows' Stop buttons).
    void AddInterruptControl(wsys::Handle control);
    bool IsInterruptControl(wsys::Handle control) const;
    // Interrupts the running command and says so in the console's status line.
    void NoteInterrupt();

  private:
    std::vector<wsys::Handle> interruptControls_;
    void ShowLastError(int windowId);
    // Request with a line of more than limit characters refused.
    int RequestWithin(int windowId, std::string_view text, CommandOutput &output, int report, std::size_t limit);
};

// The one command manager.
extern CmdManager cmdManager;

// Held while the windows run a request of their own bookkeeping: a context pushed round a window's
// requests and popped after them, the context read round a typed line. The windows are not served
// meanwhile, so that no input is taken then: an interrupt typed during such a short request waits
// for the user's command it was meant for, and cannot cut the bookkeeping short (a context pushed and
// never popped, an internal command's error shown to the user).
class BookkeepingScope {
  public:
    BookkeepingScope() { ++cmdManager.bookkeeping; }
    ~BookkeepingScope() { --cmdManager.bookkeeping; }
    BookkeepingScope(const BookkeepingScope &) = delete;
    BookkeepingScope &operator=(const BookkeepingScope &) = delete;
};

// The error text with the toolset's own files (those under QP44ROOT, the last error's file) named
// by their names alone, unless the request named the file.
void HideToolsetPath(std::string &error, const std::string &request);

// A test's record of every text the windows submit (CmdManager::Request, and through it Submit and
// RequestSymbol) and of every script the Command Execution window runs (RecordRequest); none is set
// outside tests.
using RequestRecorder = std::function<void(std::string_view text)>;
void SetRequestRecorder(RequestRecorder recorder);
void RecordRequest(std::string_view text);

// The refresh after a change of the debuggee's state, every kind in turn; the code windows show the
// execution point of the task.
void UpdateAllWindows(int taskId);
// The refresh after the target's memory or registers were written, or may have been (a command
// line or a script ran): UpdateAllWindows, and every shown memory, register and variable window
// that it does not reach through a shown code window.
void RefreshAfterTargetWrite();

// A session file's name: "qp44.ses" after a final separator, ".ses" when the last part has no '.'.
std::string SessionFileName(std::string name);
