// The callstack window: a child of one code window that shows the call frames of its task, one line
// per frame as `where -a -r` prints them, or the machine stack around the task's workspace pointer.
// Choosing a frame makes the parent code window show it; the Command menu changes the data
// context's frame (`alter -f`) or steps out to the chosen frame through the parent. The callstack
// manager keeps the kind's windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debugger/windows/element.h"

class CodeWindow;
class CallstWindow;

// The callstack window's menu item ids.
enum CallstMenuId {
    kCallstClose = 10001,
    kCallstSaveDefault = 10002,
    kCallstCodeMode = 10003,
    kCallstSourceMode = 10004,
    kCallstInstructionsMode = 10005,
    kCallstChangeFrame = 10006,
    kCallstStepOut = 10007,
    kCallstChangeContext = 10008,
};

// The element indexes of the callstack window.
enum CallstElementIndex {
    kCallstElemMessage = 1,
    kCallstElemTitle = 2,
    kCallstElemList = 3,
    kCallstElemStepOut = 4,
    kCallstElemChangeFrame = 5,
    kCallstElemCodeMode = 6,
    kCallstElemSourceMode = 7,
    kCallstElemInstructionsMode = 8,
};

// The view choices (CallstWindow::m_ViewChoice) and display modes (m_DisplayMode).
inline constexpr int kCallstFollowCode = 0, kCallstSource = 1, kCallstInstructions = 2;
inline constexpr int kCallstFrames = 0, kCallstMachineStack = 1;

// The callstack window's UI description: the window with its menu bar and the one frame list.
class CallstWindowUI {
  public:
    explicit CallstWindowUI(CallstWindow &owner) : owner(&owner) {}
    CallstWindowUI(const CallstWindowUI &) = delete;
    CallstWindowUI &operator=(const CallstWindowUI &) = delete;

    int BuildLayout(const WindowOptions &settings);
    GuiElement &MapElement(int index);

    GwWindow *window = nullptr;
    CallstWindow *owner;
    GuiElement element;
    GwListSubwindow *frames = nullptr;
};

class CallstWindow : public DebuggerWindow {
  public:
    CallstWindow();
    ~CallstWindow() override;

    void Open(WindowOptions &settings, CodeWindow *parent);
    void Hide() override;
    void Close(int) override { Hide(); }
    void GetSettings(WindowOptions &settings) override;
    void SetDataContext(const WindowOptions &settings) override;
    int GetFrame() override;
    int GetKind() override { return kKindCallstack; }
    void Redraw() override;
    void Raise() override;
    // The parameterless updates are empty: the parent code window refreshes its callstack window.
    void Update() override {}
    void Update(int) override {}
    void UpdateWith(WindowOptions &settings, int) override { Update(&settings, nullptr); }
    // The refresh: the frames (or the machine stack) of the window's task read again. With settings
    // the space (and, while following the parent, the task and frame) are taken from them; the
    // frame the window ends on goes to outFrame when it is given and the parent is followed.
    void Update(const WindowOptions *settings, int *outFrame);

    int Create(const WindowOptions &settings);
    void Reset();
    // The selected frame line's index, -1 when none is selected or frames are not chosen here.
    int GetSelectedFrame();
    // The first selected line's text; empty when none is selected.
    std::string GetSelectedText();
    void SetTitle();
    void UpdateSensitivity();
    void ShowSelectedFrame();
    // The View toggles by element (kCallstElemCodeMode ... kCallstElemInstructionsMode).
    void SetViewChoice(int element);
    void ChangeFrame();
    void StepOut();
    void OpenContextChooser(int raise);

    GuiElement &Element(int index) { return m_UI->MapElement(index); }

    std::unique_ptr<CallstWindowUI> m_UI;
    int m_Number = 0; // the serial number of the title
    int m_DisplayMode = kCallstFrames;
    int m_FollowParent = 1;
    int m_ViewChoice = kCallstFollowCode;
    CodeWindow *m_Parent = nullptr;
    int m_FrameCount = 0;
    std::vector<std::string> m_FrameLines;

    static inline int nextNumber = 0;

  private:
    // The machine stack of the task into the list (display mode 1).
    void ShowMachineStack(int *outFrame);
    // The frame lines of the task into the list (display mode 0).
    void ShowFrames(const WindowOptions *settings, int *outFrame);
    void FreeFrameLines();
    // After a failed update or Change Frame: a rebuilt data context updates the window once more,
    // a space the engine no longer knows hides it.
    void Recover(int failed);
    int m_Rerunning = 0;
};

class CallstManager : public WindowManagerOf<CallstWindow> {
  public:
    CallstManager();
    ~CallstManager() override;

    // The `window callstack` open: the parent is the owner code window of the settings.
    void OpenWindow(WindowOptions &settings) override;
    CallstWindow *OpenWindow(WindowOptions &settings, CodeWindow *parent);
    int CloseWindow(int id) override;
};

// The callstack manager of the running front end, or none.
CallstManager *TheCallstManager();
// Registers the callstack manager in place of the kind's stand-in.
void InstallCallstackWindows();
