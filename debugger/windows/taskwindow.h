// The task window: the tasks of one address space as the engine lists them, the details of the
// selected one, and Go, Stop and Refresh for the space. Selecting a task raises the code window that
// shows it; "Code..." opens one on it. The task manager keeps one task window per space shown.
#pragma once

#include <memory>

#include "debugger/windows/element.h"

// The task window's menu item ids.
enum TaskMenuId {
    kTaskClose = 10000,
    kTaskCode = 10001,
    kTaskGo = 10002,
    kTaskStop = 10003,
    kTaskRefresh = 10004,
    kTaskSaveDefault = 10005,
    kTaskPopupCode = 10006,
    kTaskPopupGo = 10007,
    kTaskPopupStop = 10008,
    kTaskPopupRefresh = 10009,
};

// How often Stop sends its request when the request keeps failing.
inline constexpr int kTaskStopAttempts = 3;

class TaskWindow : public DebuggerWindow {
  public:
    TaskWindow();
    ~TaskWindow() override;

    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    int GetKind() override { return kKindTask; }
    void Close(int) override { Hide(); }
    void Update() override { Update(0); }
    void Update(int flag) override;

    void Reset() { visible = 0; }
    int Create(const WindowOptions &settings);
    void FillList();
    void TaskSelected(GwListSelection *selection);
    void OpenCodeWindow();
    void Go();
    void Stop();
    void Refresh();
    void MarkExecuting();
    void UpdateSensitivity();
    void SetTitle();
    void PopupMenu(int x, int y);

    int m_Number = 0;
    GwListSubwindow *m_List = nullptr;
    GwRichTextSubwindow *m_Details = nullptr;
    std::unique_ptr<GwObjectList> m_Tasks;

    static inline int nextNumber = 0;

  private:
    // The details of the selected task into the pane; 1 when reading them raised.
    int ShowDetails();
    int m_Retrying = 0;
};

class TaskManager : public WindowManagerOf<TaskWindow> {
  public:
    TaskManager();
    ~TaskManager() override;

    void OpenWindow(WindowOptions &settings) override;
    int CloseWindow(int id) override { return CloseShown(id); }
    // -1: every task window with a nonzero flag; an id: that window with the flag (1), 0 for none.
    int Update2(int id, int flag) override;
    int Update(int id) override { return Update2(id, 0); }
    void MarkExecuting();
};

TaskManager *TheTaskManager();
// Registers the task manager in place of the kind's stand-in.
void InstallTaskWindows();
