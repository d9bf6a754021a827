// The windowed front end of qp44run: the engine's output goes to the command window line by line,
// its events to the command manager, and its start-up ends by opening the first windows (or the
// start-up output window that shows why the start-up failed).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "debugger/engine/debugger.h"
#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/gw/pump.h"

// The application's first top-level window, followed by the terminating entry: "QP44RUN startup...",
// created hidden, its File menu and its close box quitting the debugger. The start-up output window
// is made from the same description.
extern GwWindowDesc mainWindowDescription[2];

// Hands every window message to the map display library before Gw sees it, and gives the library its
// idle pass after a batch of window input.
class DbgviewMessageHooks : public MessageHooks {
  public:
    int FilterMessage(WindowMessage *message) override;
    int PerformIdle(int count) override;
};

class GUIDebugger : public Debugger {
  public:
    // The program's path first, then one "-ztrace" per -ztrace option. When the window system does
    // not start, the front end is left without windows and dispatcher (Started() is false).
    GUIDebugger(int *argc, char **argv);
    // Closes every window and ends the managers while the front end and the libraries the windows
    // use are whole: left to the end of the process, they would go in no fixed order with them.
    ~GUIDebugger() override;

    // Engine output: whole lines to the command window, the unfinished last line kept.
    void Write(std::string_view text) override;
    void Notify(std::string_view text) override;
    int InputFn(const char **text) override;
    void ErrorFn(int fatal, int word1, int word2) override;
    // Includes the defaults file once, then opens the first windows, or shows the error.
    void Startup(const char *errorText) override;
    // A dispatcher that also serves the windows, while the command console takes no line.
    std::unique_ptr<EventDispatcher> MakeWaitDispatcher() override;
    // A target that ended or was lost between commands: every window shows the state it left.
    static void TargetEnded();

    bool Started() const { return started_; }

    std::optional<std::string> pendingLine;

    // While a command runs (called by the command language between its steps and while it waits):
    // the windows are drawn and resized, and Escape or Ctrl+C in the command console or a click on
    // an interrupting control (the Stop button) interrupts the command; other input is refused
    // with a beep, so no second command starts inside the first.
    void ServeWhileRunning();

  private:
    bool started_ = false;
    bool serving_ = false;
    GwMessagePump pump_;
    DbgviewMessageHooks hooks_;
    // Asks the command language for a service call every kCLServiceMilliseconds.
    std::thread ticker_;
    std::mutex tickerMutex_;
    std::condition_variable tickerWake_;
    bool tickerStop_ = false;
};

// Whether the message asks to interrupt the running command: Escape or Ctrl+C pressed in the
// command console, or a press on an interrupting control.
bool IsInterruptMessage(const WindowMessage &message);
// Interrupts the running command for such a message; a press on an interrupting control gives the
// keys back to the control that had them when the command began.
void TakeInterrupt(const WindowMessage &message);

// The front-end factory of the entry: a GUIDebugger, or none (deleted again) when the window system
// did not start.
Debugger *CreateGUIDebugger(int *argc, char **argv);

// What the windows library installs once the registry of managers exists: its managers, the command
// window's layout and the routines. Set by the program before the front end is made.
void SetWindowsInstaller(void (*install)());

// The start-up output window (kind 16): a rich text pane in a window made from
// mainWindowDescription. It lives for the rest of the process; no manager lists it.
class BannerWindow;

struct BannerUi {
    GwWindow *window = nullptr;
    BannerWindow *owner = nullptr;
    GwRichTextSubwindow *outputPane = nullptr;

    // 1 when the window was made.
    int Build(const WindowOptions &settings);
    // 1 the window's message text, 2 its title, 3 appended to the output pane; others nothing.
    void SetElement(int element, const char *text);
};

class BannerWindow : public DebuggerWindow {
  public:
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    void Redraw() override;
    void Raise() override;
    int GetKind() override { return kKindBanner; }

    // 1 when the window was built, 0 when its Gw window cannot be made.
    int Create(const WindowOptions &settings);
    void AddText(const char *text);

    BannerUi ui;
};
