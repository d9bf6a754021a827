// The Command Execution window: a script of debugger commands that the user types, run on demand
// and, while the window is enabled, again after every stop, with the captured output below it. It
// runs in its own data context, which starts as its code window's and can be changed through the
// data context chooser. The exec manager keeps the kind's windows.
#pragma once

#include <string>

#include "debugger/windows/element.h"

class CodeWindow;

// The Command Execution window's menu and control ids.
enum ExecMenuId {
    kExecAppend = 10002,
    kExecReplace = 10003,
    kExecClose = 10004,
    kExecClearCommand = 10005,
    kExecClearOutput = 10006,
    kExecSubmit = 10007,
    kExecToggle = 10008,
    kExecSaveDefault = 10009,
    kExecPopupClearCommand = 10010,
    kExecPopupClearOutput = 10011,
    kExecPopupSubmit = 10012,
    kExecPopupToggle = 10013,
    kExecChangeContext = 10014,
    kExecPopupChangeContext = 10015,
};

class ExecWindow : public DebuggerWindow {
  public:
    ExecWindow();
    ~ExecWindow() override;

    void Close(int notify) override;
    void Hide() override { Close(0); }
    void GetSettings(WindowOptions &settings) override;
    void Open(WindowOptions &settings, CodeWindow *owner);
    int ApplySettings(WindowOptions &settings) override;
    void SetDataContext(const WindowOptions &settings) override;
    void CheckOwner() override;
    int GetKind() override { return kKindExecution; }
    void UpdateWith(WindowOptions &settings, int submit) override;
    void Update() override { Update(0, 1); }
    void Update(int) override { Update(0, 1); }
    void Update(int reason, int submit);

    void Reset();
    int Create(const WindowOptions &settings);
    void Submit();
    void ChangeContext(int raise);
    void ToggleEnabled();
    void SetTitle();
    void UpdateTitle();
    void PopupMenu(int x, int y);
    // The update mode: 1 for "Replace", 0 for "Append".
    int Replacing();

    int m_Number = 0;
    GwRadioWindow *m_Mode = nullptr;
    GwRichTextSubwindow *m_Commands = nullptr;
    GwRichTextSubwindow *m_Output = nullptr;
    int m_Enabled = 1;
    CodeWindow *m_Owner = nullptr;

    static inline int nextNumber = 0;
};

class ExecManager : public WindowManagerOf<ExecWindow> {
  public:
    ExecManager();
    ~ExecManager() override;

    void OpenWindow(WindowOptions &settings) override;
    ExecWindow *OpenWindow(WindowOptions &settings, CodeWindow *owner);
    int CloseWindow(int id) override;
    // -1: every shown window with submission; an id: that window when shown (1), 0 for no window.
    int Update(int id) override;
};

ExecManager *TheExecManager();
// Registers the exec manager in place of the kind's stand-in.
void InstallExecWindows();
