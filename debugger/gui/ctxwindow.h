// The data context chooser: the window in which the user picks the data context of one window, its
// owner (a program, task, source location, frame and address in the owner's space), or lets the owner
// follow its parent code window.
#pragma once

#include "debugger/gui/managers.h"

class CtxWindow : public DebuggerWindow {
  public:
    CtxWindow() { ResetState(); }

    // The Gw window with its radio buttons, its two forms and their controls: 1, or 0 when the
    // window cannot be made.
    int Create(const WindowOptions &settings);
    // Forgets the owner and goes back to "follow the parent" with no program and no task offered.
    void ResetState();

    void Hide() override;
    void GetSettings(WindowOptions &settings) override;
    void Open(WindowOptions &settings, DebuggerWindow *owner, const char *caption) override;
    int GetKind() override { return kKindContext; }
    // Fills the chooser from the settings (or as it is, without them) in its space.
    void Refresh(WindowOptions &settings, const char *caption) override;
    void Update() override;

    // The chosen context handed to the owner, or a reset record to follow its parent.
    void Apply();
    // The radio buttons and the rows enabled as the options allow.
    void UpdateControls();
    void OptionChosen(int buttonId);
    void TaskPicked(const char *text);

    GwRadioWindow *optionsRadio = nullptr;
    GwForm *selectionForm = nullptr;
    GwStatic *taskLabel = nullptr;
    GwComboBox *taskMenu = nullptr;
    GwStatic *programLabel = nullptr;
    GwComboBox *programMenu = nullptr;
    GwStatic *locationLabel = nullptr;
    GwEdit *locationEdit = nullptr;
    GwStatic *frameLabel = nullptr;
    GwEdit *frameEdit = nullptr;
    GwStatic *addressLabel = nullptr;
    GwEdit *addressEdit = nullptr;
    GwForm *applyForm = nullptr;
    GwIconButton *applyButton = nullptr;
    GwIconButton *closeButton = nullptr;
    DebuggerWindow *owner = nullptr;
    int ctxFollow = 1, ctxFollowAllowed = 1, ctxProgram = 0, ctxTask = 0, ctxLocation = 0, ctxFrame = 0,
        ctxAddress = 0;
    int noTasks = 1, noPrograms = 1;

  private:
    void Refill(WindowOptions *settings, const char *caption);
};

// The manager of the choosers: its windows in ascending id order, hidden ones reused.
class CtxManager : public KindManager {
  public:
    CtxManager() : KindManager(kKindContext) {}
    // Hides the chooser with the id (shown or not), or every shown one for -1.
    int CloseWindow(int id) override;
    // A chooser for the owner, opened with the settings and the title: a hidden one reused, else a
    // new one; none when it cannot be made.
    CtxWindow *OpenWindow(WindowOptions &settings, DebuggerWindow *owner, const char *title);
    // The chooser with the id, or none.
    CtxWindow *Chooser(int id) { return dynamic_cast<CtxWindow *>(GetWindow(id)); }
};

// The registry's chooser manager, or none before the front end starts.
CtxManager *Choosers();
