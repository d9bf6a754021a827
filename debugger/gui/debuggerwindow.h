// The bases of the windowed front end's windows and of their managers. A window carries its own
// data context (space, task, program, location, frame) and reaches the engine only through command
// text; each window kind has one manager that keeps the kind's windows and default geometry.
#pragma once

#include "debugger/gui/guilocation.h"
#include "debugger/gui/guivalues.h"
#include "debugger/gui/gw/gw.h"
#include "debugger/gui/windowoptions.h"

class SessionFile;

// The window's id is the GwObject id it inherits: 0 until the derived class builds its GwWindow.
class DebuggerWindow : public GwObject {
  public:
    DebuggerWindow() = default;

    virtual void Close(int how);
    virtual void Hide();
    void Dump() override;
    virtual void GetSettings(WindowOptions &settings);
    virtual void GetContext(WindowOptions &settings);
    virtual void Open(WindowOptions &settings, DebuggerWindow *owner, const char *caption);
    virtual void InitialiseWith(WindowOptions &settings, std::intptr_t argument);
    // ApplySettings, Show, and the id written into the settings.
    virtual void Initialise(WindowOptions &settings);
    // Shows the window with the keys in its main field.
    virtual void Show();
    virtual void Redraw();
    // ApplyContext, then SetGeometry; 1.
    virtual int ApplySettings(WindowOptions &settings);
    virtual void ResetView();
    // A shown window writes its settings; a hidden one nothing.
    virtual void WriteSession(SessionFile &file, int defaultsMode);
    // Submits "window <id> -savedefault".
    virtual void SaveAsDefault();
    // Nothing when x, y, width and height are all -1; otherwise -1 keeps that part.
    virtual void SetGeometry(const WindowOptions &settings);
    virtual void Raise();
    // A window the user asked for that already shows: raised, with the keys in its main field.
    virtual void BringForward();
    virtual void SetDataContext(const WindowOptions &settings);
    virtual void ContextChooserClosed();
    virtual void CheckOwner();
    virtual int GetFrame();
    virtual int GetKind();
    virtual void Refresh(WindowOptions &settings, const char *caption);
    virtual void RefreshFrom(WindowOptions &settings, int *result);
    virtual void UpdateWith(WindowOptions &settings, int flag);
    virtual void UpdateText(WindowOptions &settings);
    virtual void UpdateLocate(int locate, int taskId, int force, int flag, int reason);
    virtual void UpdateBoth(int first, int second);
    virtual void Update(int flag);
    virtual void Update();

    // Takes the space, program and task of the settings and re-reads each; the first failing
    // re-read ends it silently.
    void ApplyContext(const WindowOptions &settings);
    // Makes the window's data context the engine's current one ("context -new ..."): 0 when it was
    // made (the caller pops it), 1 after another failure (reported when asked); raises
    // kGuiSpaceVanished when the window's space is gone. A failed push leaves no record behind.
    int PushContext(int report);
    // Removes the context PushContext made; never fails.
    void PopContext();
    // The text PushContext sends for the current data context.
    std::string ContextText() const;

    GwWindow *window = nullptr;
    int visible = 0;
    GuiSpace space;
    GuiTask task;
    GuiProgram program;
    GuiLocation location;
    int frameId = -1;
    DebuggerWindow *contextChooser = nullptr;

  private:
    // PopContext after a failed push, leaving the failure as the last error for the caller.
    void PopKeepingError();
};

class DebuggerWindowManager {
  public:
    // An empty owning list and reset defaults; the kind and its default size from the kinds table.
    explicit DebuggerWindowManager(int kind = 0);
    virtual ~DebuggerWindowManager() = default;
    DebuggerWindowManager(const DebuggerWindowManager &) = delete;
    DebuggerWindowManager &operator=(const DebuggerWindowManager &) = delete;

    virtual int CloseWindow(int id);
    virtual void CloseOnSpace(int spaceId);
    virtual void SetDefaults(const WindowOptions &settings);
    virtual std::optional<std::string> GetWindowLine(int defaultsMode);
    virtual int GetVisibleSettings(WindowOptions &settings);
    virtual int CountOnSpace(const GuiSpace &space);
    virtual int CountVisible();
    virtual DebuggerWindow *GetWindow(int id);
    virtual void RedrawAll();
    virtual void WriteSession(SessionFile &file);
    virtual void WriteDefaults(SessionFile &file);
    virtual int Update4(int a, int b, int c, int d);
    virtual int Update3(int a, int b, int c);
    virtual int Update2(int a, int b);
    virtual int Update(int id);

    // Fills each of x, y, width and height that is -1 in the settings from the defaults.
    void GetDefaults(WindowOptions &settings) const;
    // Appends a window to the list, which owns it from then on.
    void Adopt(DebuggerWindow *window) { windows.Append(window); }

    GwObjectList windows;
    WindowOptions defaults;

  private:
    // The step on every shown window for id -1, or on the window with the id when it is shown: 1,
    // or 0 for an unknown id.
    template <class Step> int OnShown(int id, Step step);
};
