/*
 * Connects the code window's menus, buttons and dialogs to the methods of CodeWindow and
 * CodeManager. Menu and button callbacks get a window id and look the window up; dialog answers
 * get a client value that holds the CodeWindowUI pointer and reach the window through its owner.
 * Both ways can end in null, and then the window is left alone. Where several entries share one
 * callback, the item id is translated to an element index that tells the window which dialog,
 * breakpoint or step is meant. The callbacks keep no state of their own; the one shared flag they
 * touch is cmdManager.quitAfterSaving.
 */
#include "debugger/windows/codecallbacks.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "debugger/gui/cmdmanager.h"
#include "debugger/windows/codewindow.h"

namespace codecallbacks {

namespace {

// The window of a menu entry or button, looked up without complaint.
CodeWindow *Window(int windowId) {
    // The cast gives null both when the manager finds no window and when the window found is not a
    // CodeWindow, so callers need a single test.
    CodeManager *manager = TheCodeManager();
    return manager ? dynamic_cast<CodeWindow *>(manager->GetWindow(windowId)) : nullptr;
}

// The client value must be a CodeWindowUI pointer stored as an integer, because it is cast back
// unchecked. Zero gives null.
CodeWindow *Owner(std::intptr_t client) {
    auto *ui = reinterpret_cast<CodeWindowUI *>(client);
    return ui ? ui->owner : nullptr;
}

// A text answer: a copy the answer owns.
using AnswerText = std::unique_ptr<char, decltype(&std::free)>;

// The file answers: only OK acts, with the chosen name.
template <void (CodeWindow::*Action)(const char *)>
int FileAnswered(std::intptr_t client, int result, void *value) {
    // Takes ownership before anything is tested, so the text is freed on every path, also when the
    // dialog was cancelled or the window is gone. The action gets a pointer that is valid only
    // during its call; a null answer reaches it as an empty string.
    AnswerText text(static_cast<char *>(value), &std::free);
    if (CodeWindow *window = Owner(client); window && result == kGwAccepted)
        (window->*Action)(text ? text.get() : "");
    return 0;
}

// The value of a data dialog's control, and whether a radio button or check box is set.
const char *Value(void *value, int controlId) {
    // The results form an array that ends at the entry with id 0, and the first entry with the
    // wanted id wins. A null array or a missing control gives null.
    for (const auto *result = static_cast<const GwDataResult *>(value); result && result->id; ++result)
        if (result->id == controlId)
            return result->text;
    return nullptr;
}
bool IsSet(void *value, int controlId) {
    // Only the first character counts: a text starting with 'T' means set. A missing control or
    // null text reads as not set.
    const char *text = Value(value, controlId);
    return text && text[0] == 'T';
}

} // namespace

// ---- Menu entries and popup rows

void DialogMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // The 0 is only a placeholder: each case replaces it, and an unknown id returns before the
    // element is looked up.
    int element = 0;
    switch (itemId) {
    case kCodeLoadProgram:
        element = kCodeElemLoadProgram;
        break;
    case kCodeLoadDbg:
        element = kCodeElemLoadDbg;
        break;
    case kCodeIncludeCfg:
        element = kCodeElemIncludeCfg;
        break;
    case kCodeLoadCore:
        element = kCodeElemLoadCore;
        break;
    case kCodeSaveCore:
        element = kCodeElemSaveCore;
        break;
    case kCodeSelectLogFile:
        element = kCodeElemLogFile;
        break;
    case kCodeSaveSession:
        element = kCodeElemSaveSession;
        break;
    case kCodeRestoreSession:
        element = kCodeElemRestoreSession;
        break;
    case kCodeGotoLine:
        element = kCodeElemGoto;
        break;
    default:
        return;
    }
    window->Element(element).ShowDialog();
}

void AddDirectoryMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->AddDirectory();
}

void LoggingMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->ToggleLogging();
}

void IncludeMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // Two ids lead out of the include, kCodeExitInclude and 10074. Any other id that arrives here
    // enters one.
    if (itemId == kCodeExitInclude || itemId == 10074)
        window->ExitInclude();
    else
        window->EnterInclude();
}

void ExitMenuCB(int, int) {
    if (CodeManager *manager = TheCodeManager())
        manager->Exit();
}

// Calls QuitDebugger directly, whereas ExitMenuCB goes through the manager's Exit. It therefore
// works without a window or a manager.
void ExitNoSaveMenuCB(int, int) { QuitDebugger(); }

void FindProcedureMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->FindProcedure();
}

void GoMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->Go();
}

void StopMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->Stop();
}

// CanRestart is asked before the dialog is shown, so a window that cannot restart never puts up
// the question.
void RestartMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId); window && window->CanRestart())
        window->Element(kCodeElemRestart).ShowDialog();
}

void ChangeExecMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->ChangeExecLine();
}

void BreakMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // An ordinary breakpoint is the default, so an id not named below still sets one. The other
    // kinds each answer to two ids; 10095, for example, gives kCodeElemBreakOnFrame just as
    // kCodeBreakOnFrame does.
    int element = kCodeElemSetBreakpoint;
    if (itemId == kCodeBreakOnTask || itemId == 10094)
        element = kCodeElemBreakOnTask;
    else if (itemId == kCodeBreakOnFrame || itemId == 10095)
        element = kCodeElemBreakOnFrame;
    else if (itemId == kCodeBreakTraceOn || itemId == 10110)
        element = kCodeElemBreakTraceOn;
    else if (itemId == kCodeBreakTraceOff || itemId == 10111)
        element = kCodeElemBreakTraceOff;
    window->SetBreakpoint(element);
}

void DeleteBreakMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->DeleteBreakpoint();
}

void DeleteAllMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->DeleteAllBreakpoints();
}

void StepMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // Each kind of step has two ids that lead to the same element: kCodeStepOver and 10077 both
    // give kCodeElemOver. Unlike in BreakMenuCB there is no default kind, so an unknown id does
    // not step.
    int element = 0;
    switch (itemId) {
    case kCodeStep:
    case 10076:
        element = kCodeElemStep;
        break;
    case kCodeStepOver:
    case 10077:
        element = kCodeElemOver;
        break;
    case kCodeStepInstruction:
    case 10090:
        element = kCodeElemStepInstruction;
        break;
    case kCodeStepMinimal:
    case 10091:
        element = kCodeElemStepMinimal;
        break;
    case kCodeStepThruMinimal:
    case 10092:
        element = kCodeElemStepThruMinimal;
        break;
    case kCodeStepLine:
    case 10093:
        element = kCodeElemStepLine;
        break;
    default:
        return;
    }
    window->Step(element);
}

void StepOutMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->StepOut();
}

void StepToMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->StepTo();
}

// ---- Buttons and the Find drop-down

void GoButton(int windowId, int, const char *) { GoMenuCB(windowId, kCodeGo); }
void StopButton(int windowId, int, const char *) { StopMenuCB(windowId, kCodeStop); }
void StepButton(int windowId, int, const char *) {
    // Passes the element straight to Step, so the id translation in StepMenuCB is not needed.
    if (CodeWindow *window = Window(windowId))
        window->Step(kCodeElemStep);
}
void OverButton(int windowId, int, const char *) {
    if (CodeWindow *window = Window(windowId))
        window->Step(kCodeElemOver);
}
void OutButton(int windowId, int, const char *) { StepOutMenuCB(windowId, kCodeStepOut); }
void ToButton(int windowId, int, const char *) { StepToMenuCB(windowId, kCodeStepTo); }
void FindNextButton(int windowId, int, const char *) {
    if (CodeWindow *window = Window(windowId)) {
        // The busy object lives until the block ends and so spans the whole search. It is made
        // only when there is a window to search in.
        GwBusyCursor busy;
        window->FindText();
    }
}

void FindPicked(GwForm *, char *text, void *owner) {
    // The picked text belongs to this callback and is freed on return, whether or not a search
    // runs. It is not handed on, as FindText takes no argument.
    AnswerText freed(text, &std::free);
    if (auto *ui = static_cast<CodeWindowUI *>(owner); ui && ui->owner) {
        GwBusyCursor busy;
        ui->owner->FindText();
    }
}

// ---- Dialog answers

int LoadProgramAnswered(std::intptr_t client, int result, void *value, int) {
    // The method is a template argument, so each file dialog gets a plain function while
    // FileAnswered keeps the shared rules on ownership and acceptance.
    return FileAnswered<&CodeWindow::LoadProgram>(client, result, value);
}
int LoadDbgAnswered(std::intptr_t client, int result, void *value, int) {
    return FileAnswered<&CodeWindow::LoadDebugInfo>(client, result, value);
}
int LoadCoreAnswered(std::intptr_t client, int result, void *value, int) {
    return FileAnswered<&CodeWindow::LoadCore>(client, result, value);
}
int SaveCoreAnswered(std::intptr_t client, int result, void *value, int) {
    return FileAnswered<&CodeWindow::SaveCore>(client, result, value);
}
int IncludeCfgAnswered(std::intptr_t client, int result, void *value, int) {
    return FileAnswered<&CodeWindow::IncludeConfig>(client, result, value);
}
int SaveSessionAnswered(std::intptr_t client, int result, void *value, int) {
    // Written out instead of using FileAnswered because a refused answer also needs a step here.
    // The text is still owned from the start and freed on both branches.
    AnswerText text(static_cast<char *>(value), &std::free);
    CodeWindow *window = Owner(client);
    if (window && result == kGwAccepted)
        window->SaveSessionAnswered(text ? text.get() : "");
    else
        // A save that does not happen never quits.
        cmdManager.quitAfterSaving = 0;
    return 0;
}
int RestoreSessionAnswered(std::intptr_t client, int result, void *value, int) {
    return FileAnswered<&CodeWindow::RestoreSession>(client, result, value);
}

int GotoAnswered(std::intptr_t client, int result, void *value, int) {
    // The values are read from the result array only after acceptance. Value can give null here,
    // and unlike in the file answers it is passed on as null.
    if (CodeWindow *window = Owner(client); window && result == kGwAccepted)
        window->GotoAnswered(Value(value, 15047), IsSet(value, 15049));
    return 0;
}

int LogFileAnswered(std::intptr_t client, int result, void *value, int) {
    if (CodeWindow *window = Owner(client); window && result == kGwAccepted)
        window->SetLogFile(Value(value, 15006), IsSet(value, 15013));
    return 0;
}

int PreferencesAnswered(std::intptr_t client, int result, void *value, int) {
    // The owner serves only as a check that the dialog still has a window; the preferences go to
    // the manager, not to that one window. Mind the argument order: control 15027 comes before
    // 15026.
    if (Owner(client) && result == kGwAccepted)
        if (CodeManager *manager = TheCodeManager())
            manager->SetPreferences(IsSet(value, 15024), IsSet(value, 15025), Value(value, 15027), Value(value, 15026));
    return 0;
}

int RestartAnswered(std::intptr_t client, int result, void *, int) {
    // Restart is called for a refusal too, with 0, so the window hears about both outcomes.
    if (CodeWindow *window = Owner(client))
        window->Restart(result == kGwAccepted ? 1 : 0);
    return 0;
}

int ExitAnswered(std::intptr_t client, int result, void *, int) {
    if (!Owner(client))
        return 0;
    // There are three outcomes: accepting exits with 1, No exits with 0, and any other result,
    // such as a cancel, leaves the debugger running.
    if (result == kGwAccepted)
        CodeWindow::ExitDebugger(1);
    else if (result == kGwNo)
        CodeWindow::ExitDebugger(0);
    return 0;
}

} // namespace codecallbacks
