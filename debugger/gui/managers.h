// The seam between the framework and the window kinds. Every kind has one manager; the framework
// reaches each through KindManager, and the windows library registers its managers in the registry
// at start-up, in place of stand-ins that serve a kind until then. A stand-in is a manager without
// windows whose open operation fails with "window type <word> not available".
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "debugger/gui/debuggerwindow.h"

// A code window as its owned windows and the `window` command see it: the operations that open a
// window owned by it from a settings record (the new window's id is stored in the record).
class CodeWindowBase : public DebuggerWindow {
  public:
    virtual void OpenMemoryWindow(WindowOptions &settings) = 0;
    virtual void OpenSymbolWindow(WindowOptions &settings) = 0;
    virtual void OpenRegisterWindow(WindowOptions &settings) = 0;
    virtual void OpenTraceWindow(WindowOptions &settings) = 0;
    virtual void OpenTraceGenWindow(WindowOptions &settings) = 0;
    virtual void OpenVariableWindow(WindowOptions &settings) = 0;
    virtual void OpenExecWindow(WindowOptions &settings) = 0;
    virtual void OpenCallstackWindow(WindowOptions &settings) = 0;
    virtual void OpenMapWindow(WindowOptions &settings) = 0;
    int GetKind() override { return kKindCode; }
};

// The manager of one window kind, with the operations the framework calls. The kind-specific
// updates use the base's slots: the code manager's Update (window, locate, task, force) is Update4,
// the trace manager's Update (space, window, trace-off) is Update3, the task manager's Update (id,
// flag) is Update2.
class KindManager : public DebuggerWindowManager {
  public:
    explicit KindManager(int kind) : DebuggerWindowManager(kind) {}

    // Opens (or shows again) a window of the kind from the settings and stores its id in them. A
    // stand-in raises the `window` command's error "window type <word> not available".
    virtual void OpenWindow(WindowOptions &settings);
    // The code manager's open that reuses a shown code window; the open operation elsewhere.
    virtual void OpenOrReuseWindow(WindowOptions &settings) { OpenWindow(settings); }
    // The code window with the id, or none (with complain, a message says so).
    virtual CodeWindowBase *GetCodeWindow(int id, int complain);
    // Offer the user to save unsaved trace or profile data before a session is saved.
    virtual void SaveUnsavedTraces() {}
    virtual void SaveProfileOption() {}

    // The kind's word ("memory"), or its kind name for kinds without one.
    const char *KindWord() const;
};

// One manager per kind, created when the windowed front end starts and destroyed before the window
// layer shuts down. The command kind's manager is the command manager itself.
class ManagerRegistry {
  public:
    // Stand-ins for every kind but the command kind.
    ManagerRegistry();
    ~ManagerRegistry();
    ManagerRegistry(const ManagerRegistry &) = delete;
    ManagerRegistry &operator=(const ManagerRegistry &) = delete;

    // The manager of kind 1 to 17; the command manager for kind 1; none for another number.
    KindManager *Get(int kind);
    // Puts the kind's own manager in place of its stand-in; the registry owns it.
    void Register(int kind, std::unique_ptr<KindManager> manager);
    // True while the kind is served by its stand-in.
    bool IsStandIn(int kind) const;

    KindManager &Command() { return *Get(kKindCommand); }
    KindManager &Memory() { return *Get(kKindMemory); }
    KindManager &Code() { return *Get(kKindCode); }
    KindManager &Symbol() { return *Get(kKindSymbol); }
    KindManager &Register() { return *Get(kKindRegister); }
    KindManager &Target() { return *Get(kKindTarget); }
    KindManager &Task() { return *Get(kKindTask); }
    KindManager &Profile() { return *Get(kKindProfile); }
    KindManager &Trace() { return *Get(kKindTrace); }
    KindManager &TraceGen() { return *Get(kKindTraceGen); }
    KindManager &Variable() { return *Get(kKindVariable); }
    KindManager &Event() { return *Get(kKindEvent); }
    KindManager &Execution() { return *Get(kKindExecution); }
    KindManager &Callstack() { return *Get(kKindCallstack); }
    KindManager &Context() { return *Get(kKindContext); }
    KindManager &Map() { return *Get(kKindMap); }

  private:
    std::array<std::unique_ptr<KindManager>, kKindMap + 1> managers_;
    std::array<bool, kKindMap + 1> standIn_{};
};

// The registry of the running front end, none before StartManagers and after StopManagers.
ManagerRegistry *Managers();
void StartManagers();
void StopManagers();

// ---- The routines of the windows library that the framework calls

struct WindowRoutines {
    // Submits "quit" and ends the application.
    void (*quitDebugger)() = nullptr;
    // Adds the directory to the source search path unless it is there.
    void (*addSearchDirectory)(const char *directory) = nullptr;
    // The current context space id, -1 on failure; and making a space current.
    int (*getContextSpace)() = nullptr;
    void (*setContextSpace)(int id) = nullptr;
    // The lines of "modules <name>" in the program's context joined by newlines, or none.
    std::optional<std::string> (*moduleInfoQuery)(const char *name, int programId, int flag) = nullptr;
};
// The routines as the windows library filled them (each empty until then).
WindowRoutines &Routines();
// QuitDebugger through its hook; nothing while it is empty.
void QuitDebugger();
// Until the code window's own close and exit are built, closing the last shown window (command,
// target or code window) runs QuitDebugger, so that the debugger never goes on without a window.
void QuitWhenNoWindowShown();
