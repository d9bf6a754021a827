/*
 * Builds the code window's controls, menus and dialogs and turns the user's actions on them into
 * calls on the owning CodeWindow. Two routes lead there: menu choices, button presses and clicks
 * in the source bring a window id, which is looked up through the code manager at each use, while
 * dialog answers and context-form choices bring a pointer to the CodeWindowUI. Constant tables
 * describe the menu bar, the popup menu, the execution buttons and the numbered elements through
 * which other code reaches a control or menu item. BuildLayout has to succeed before the rest is
 * usable, since it fills the pointers that the element table and the popup menu read. The popup
 * menu holds no enabled states of its own; it reads those of the main menu each time it opens.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/windows/codecallbacks.h"
#include "debugger/windows/codewindow.h"
#include "memory/imagefiles.h"
#include "support/base/trace.h"

namespace {

using namespace codecallbacks;

// ---- Finding the window of a callback

// The silent lookup of most menu entries.
CodeWindow *Window(int windowId) {
    // Null comes back when there is no code manager, and also when the cast fails because the
    // manager gave null or a window of another type. Every caller therefore tests the result, and
    // a menu choice for a window that has gone does nothing.
    CodeManager *manager = TheCodeManager();
    return manager ? dynamic_cast<CodeWindow *>(manager->GetWindow(windowId)) : nullptr;
}
// The lookup that reports an unknown id.
CodeWindow *WindowOrComplain(int windowId) {
    // The second argument of Lookup asks for the complaint. Without a manager the result is null
    // and nothing is reported here.
    CodeManager *manager = TheCodeManager();
    return manager ? manager->Lookup(windowId, 1) : nullptr;
}

// ---- Menu callbacks

// Open Text... and Close.
void SrcFileMenuCB(int windowId, int itemId) {
    // One callback serves two File items and tells them apart by id. Close takes the same path as
    // the window's close box (CloseBox), so both end in RequestClose and its choice between
    // exiting, asking and hiding.
    CodeWindow *window = WindowOrComplain(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kCodeClose:
        window->RequestClose();
        break;
    case kCodeOpenText:
        window->Element(kCodeElemOpenFile).ShowDialog();
        break;
    default:
        // Reached only when a menu row with some other id is bound to this callback; a new row
        // that uses it needs its own case above.
        gwErrorReporter.Error("SrcFileMenuCB - unknown button Id %d\n", itemId);
        break;
    }
}

// Goes through the window rather than straight to the prompt dialog, unlike Open Text. The answer
// comes back later through TabSizeAnswered.
void TabSizeMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->AskTabSize();
}

void IdentifyRuntimeMenuCB(int windowId, int) {
    // The second test matters because a code window can exist with space id -1, and then there is
    // no space whose runtime could be identified.
    if (CodeWindow *window = Window(windowId); window && window->space.id != -1)
        IdentifyRuntime(window);
}

void LocateExecMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->LocateExecLine();
}

void InstructionsMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        // The busy cursor object lives to the end of this block, so it covers the whole of the
        // toggle and goes away by itself on return.
        GwBusyCursor busy;
        window->ToggleInstructionView();
    }
}

void PrintMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // The popup rows have ids of their own, so each variant is tested under two numbers: 10061
    // from the menu bar and 10087 from the popup both mean the indirect print. Plain printing
    // (10060 and 10086) is the fallback, which means that a new print variant must be added here
    // under both ids or it prints as a plain variable.
    if (itemId == kCodePrintIndirect || itemId == 10087)
        window->PrintIndirect();
    else if (itemId == kCodePrintString || itemId == 10088)
        window->PrintString();
    else
        window->PrintVariable();
}

void FollowModeMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    // SetFollowMode takes an element index, not a menu id, so the id is translated first: 10004
    // (Follow This Task) becomes element 70, for example. An id that is not listed becomes Follow
    // Events, so a further mode needs its own arm here.
    window->SetFollowMode(itemId == kCodeFollowThisTask     ? kCodeElemFollowThisTask
                          : itemId == kCodeFollowTaskWindow ? kCodeElemFollowTaskWindow
                          : itemId == kCodeFixed            ? kCodeElemFixed
                                                            : kCodeElemFollowEvents);
}

// The console does not belong to one code window, so the window id is ignored and the settings go
// in as constructed.
void CommandConsoleMenuCB(int, int) {
    WindowOptions settings;
    cmdManager.OpenWindow(settings);
}

void TargetsMenuCB(int, int) {
    WindowOptions settings;
    // The registry can be absent, in which case the choice does nothing.
    if (ManagerRegistry *managers = Managers())
        managers->Target().OpenWindow(settings);
}

// Memory... (with no address) and Register...: windows of those kinds with this window's context.
void MemoryMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        // The settings start out fresh for each choice. The window's own method adds the context,
        // which is why these callbacks fill in nothing before the call.
        WindowOptions settings;
        window->OpenMemoryWindow(settings);
    }
}

void RegisterMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        WindowOptions settings;
        window->OpenRegisterWindow(settings);
    }
}

// Events...: the event window of this window's space.
void EventsMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        WindowOptions settings;
        window->OpenEventWindow(settings);
    }
}

// Trace..., Trace Generation... and Profile...: windows of those kinds with this window's context.
void TraceMenuCB(int windowId, int itemId) {
    CodeWindow *window = Window(windowId);
    if (!window)
        return;
    WindowOptions settings;
    // Profile is the fallback of this chain, so binding another item to this callback without a
    // test for it would open a profile window.
    if (itemId == kCodeTrace)
        window->OpenTraceWindow(settings);
    else if (itemId == kCodeTraceGen)
        window->OpenTraceGenWindow(settings);
    else
        window->OpenProfileWindow(settings);
}

void LoadTraceMenuCB(int windowId, int) {
    // Only shows the file chooser. The file is loaded later, when LoadTraceAnswered gets a path
    // and has it opened in a new space.
    if (CodeWindow *window = Window(windowId))
        window->Element(kCodeElemLoadTrace).ShowDialog();
}

// Variable... shows the variable window of this window (again, with its watches, when it was
// closed); Display Variable... (and its popup row) adds the selection to one.
void VariableMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        WindowOptions settings;
        window->ShowVariableWindow(settings);
    }
}

void DisplayVariableMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->DisplayVariable();
}

// Task... and Cmd Execution... with this window's context; Symbols... and Map... (the lookup
// complains of an unknown window) open its children.
void TaskMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->OpenTaskWindow();
}

void ExecMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId)) {
        WindowOptions settings;
        window->OpenExecWindow(settings);
    }
}

void SymbolsMenuCB(int windowId, int) {
    // The child openers called here take no settings, unlike the memory, register and execution
    // ones: the window supplies its context itself and keeps a pointer to the child.
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->OpenSymbolWindow();
}

void CallstackMenuCB(int windowId, int) {
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->OpenCallstackWindow();
}

void MapMenuCB(int windowId, int) {
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->OpenMapWindow();
}

void CodeMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->OpenCodeWindow();
}

void SaveDefaultMenuCB(int windowId, int) {
    if (CodeWindow *window = Window(windowId))
        window->SaveAsDefault();
}

void SaveAllDefaultMenuCB(int, int) { cmdManager.SaveDefaults(); }

void ColourMenuCB(int windowId, int itemId) {
    // Shows the chooser that belongs to this window, although the colour chosen there is handed to
    // the command manager and not to the window. Any item other than Background colour leads to
    // the text colour chooser.
    if (CodeWindow *window = Window(windowId))
        window->Element(itemId == kCodeBackground ? kCodeElemBackground : kCodeElemTextColour).ShowDialog();
}

// An unknown window does not end this callback: the font change then runs with a null window,
// because the fonts belong to the application and not to one code window.
void FontMenuCB(int windowId, int itemId) {
    CodeWindow *code = Window(windowId);
    GwWindow *window = code ? code->window : nullptr;
    {
        GwBusyCursor busy;
        if (itemId == kCodeFont)
            gwApplication.ChangeFixedFont(window);
        else if (itemId == kCodeLabelFont)
            gwApplication.ChangeLabelFont(window);
    }
    // Placed after the inner block so that the busy cursor object is already destroyed here. It
    // runs whatever came of the font change, whose outcome is not looked at.
    cmdManager.FontsChanged();
}

// ---- The menu bar

constexpr int kCascadeEnd = 0;

// A kMenuCascade row opens a submenu, and the rows after it belong to that submenu up to the next
// kCascadeEnd row; dropping that row would pull the following items into the submenu. Mnemonics
// are distinct within one level only: 'S' is Session options at the top level and again Save Core,
// Select Log File and Save Session inside the three submenus.
constexpr MenuItemDef kFileMenu[] = {
    {kCodeOpenText, "Open Text...", 'O', kMenuCommand, SrcFileMenuCB, 0, "Opens a text file"},
    {kCodeLoadProgram, "Load Program...", 'P', kMenuCommand, DialogMenuCB, 0, "Load program onto target"},
    {kCodeLoadDbg, "Load Dbg...", 'D', kMenuCommand, DialogMenuCB, 0, "Load symbolic debug information"},
    {kCodeLoadTrace, "Load Trace: new space...", 'T', kMenuCommand, LoadTraceMenuCB, 0,
     "Create new address space & load trace file"},
    {kCodeIncludeCfg, "Include cfg...", 'I', kMenuCommand, DialogMenuCB, 0, "Include a configuration file"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeSetTabSize, "Set tab size...", 'z', kMenuCommand, TabSizeMenuCB, 0,
     "Set the tab size for the current source file"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeAddDirectory, "Add Directory...", 'A', kMenuCommand, AddDirectoryMenuCB, 0, "Add directory to search path"},
    {kCodeIdentifyRuntime, "Identify runtime...", 'r', kMenuCommand, IdentifyRuntimeMenuCB, 0,
     "Identify runtime system for the target"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeCoreOptions, "Core options", 'n', kMenuCascade, nullptr, 0, "Core load & save options"},
    {kCodeLoadCore, "Load Core: new space...", 'L', kMenuCommand, DialogMenuCB, 0,
     "Load core file and go into core dump debug"},
    {kCodeSaveCore, "Save Core...", 'S', kMenuCommand, DialogMenuCB, 0, "Create core file from the target"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kCodeLogOptions, "Log options", 'g', kMenuCascade, nullptr, 0, "Debugger logging options"},
    {kCodeSelectLogFile, "Select Log File...", 'S', kMenuCommand, DialogMenuCB, 0, "Select file for log output"},
    {kCodeLogging, "Logging", 'L', kMenuToggle, LoggingMenuCB, 0, "Toggle logging on/off"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kCodeSessionOptions, "Session options", 'S', kMenuCascade, nullptr, 0, "Session load & save options"},
    {kCodeSaveSession, "Save Session...", 'S', kMenuCommand, DialogMenuCB, 0, "Save current session"},
    {kCodeRestoreSession, "Restore Session...", 'R', kMenuCommand, DialogMenuCB, 0, "Restore a saved session"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeEnterInclude, "Enter Include", 'E', kMenuCommand, IncludeMenuCB, 0, "Enters include file on selected line"},
    {kCodeExitInclude, "Exit Include", 'u', kMenuCommand, IncludeMenuCB, 0, "Exits the currently-displayed include file"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeClose, "Close", 'C', kMenuCommand, SrcFileMenuCB, 0, "Close this window"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeExit, "Exit qp44run...", 'x', kMenuCommand, ExitMenuCB, 0, "Exit the debugger"},
    {kCodeExitNoSave, "Exit: no save", 'v', kMenuCommand, ExitNoSaveMenuCB, 0, "Exit the debugger without saving the session"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// Locate Exec Line and Find Procedure also appear in the popup menu, which shows them only while
// the items here are enabled. Changing an id in this table therefore means changing the matching
// row of kPopupRows too.
constexpr MenuItemDef kViewMenu[] = {
    {kCodeGotoLine, "Goto line...", 'G', kMenuCommand, DialogMenuCB, 0, "Goto line"},
    {kCodeFindProcedure, "Find Procedure", 'P', kMenuCommand, FindProcedureMenuCB, 0,
     "Find highlighted procedure in the source file"},
    {kCodeLocateExec, "Locate Exec Line", 'L', kMenuCommand, LocateExecMenuCB, 0, "Locate to current execution line"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeInstructions, "Instructions", 'I', kMenuCommand, InstructionsMenuCB, 0,
     "Toggle code/instructions display mode"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// Five items share BreakMenuCB and six share StepMenuCB, and the item id passed to the callback is
// all that distinguishes them. Step Out and Step To have callbacks of their own, in line with the
// separate StepOut and StepTo methods of the window, while the other steps go through Step with an
// element index.
constexpr MenuItemDef kCommandMenu[] = {
    {kCodeGo, "Go", 'G', kMenuCommand, GoMenuCB, 0, "Start execution"},
    {kCodeStop, "Stop", 'S', kMenuCommand, StopMenuCB, 0, "Stop execution"},
    {kCodeRestart, "Restart...", 'R', kMenuCommand, RestartMenuCB, 0, "Restart the target"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeChangeExecLine, "Change Exec Line", 'E', kMenuCommand, ChangeExecMenuCB, 0, "Change execution point to selected line"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeBreakOptions, "Break options", 'B', kMenuCascade, nullptr, 0, "Breakpoint set & delete options"},
    {kCodeSetBreakpoint, "Set Breakpoint", 'S', kMenuCommand, BreakMenuCB, 0, "Set breakpoint on current selection line"},
    {kCodeBreakOnTask, "Set Break On Task", 'T', kMenuCommand, BreakMenuCB, 0,
     "Set task-specific breakpoint on current selection line"},
    {kCodeBreakOnFrame, "Set Break On Frame", 'F', kMenuCommand, BreakMenuCB, 0,
     "Set frame-specific breakpoint on current selection line"},
    {kCodeBreakTraceOn, "Set Break Trace On", 'n', kMenuCommand, BreakMenuCB, 0, "Begin tracing at current selection line"},
    {kCodeBreakTraceOff, "Set Break Trace Off", 'O', kMenuCommand, BreakMenuCB, 0, "End tracing at current selection line"},
    {kCodeDeleteBreakpoint, "Delete Breakpoint", 'D', kMenuCommand, DeleteBreakMenuCB, 0,
     "Delete breakpoint at current selection line"},
    {kCodeDeleteAll, "Delete All", 'A', kMenuCommand, DeleteAllMenuCB, 0, "Delete all breakpoints in this space"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kCodeStepOptions, "Step options", 'e', kMenuCascade, nullptr, 0, "Code stepping options"},
    {kCodeStep, "Step", 'S', kMenuCommand, StepMenuCB, 0, "Step one statement"},
    {kCodeStepLine, "Step Line", 'l', kMenuCommand, StepMenuCB, 0, "Step over line/or for loop"},
    {kCodeStepOver, "Step Over", 'v', kMenuCommand, StepMenuCB, 0, "Step over function call"},
    {kCodeStepOut, "Step Out", 'O', kMenuCommand, StepOutMenuCB, 0, "Step out of current frame"},
    {kCodeStepTo, "Step To", 'T', kMenuCommand, StepToMenuCB, 0, "Step to current selection line"},
    {kCodeStepInstruction, "Step Instruction", 'I', kMenuCommand, StepMenuCB, 0, "Single step a machine instruction"},
    {kCodeStepMinimal, "Step Minimal", 'M', kMenuCommand, StepMenuCB, 0, "Step into functions compiled with minimal debug"},
    {kCodeStepThruMinimal, "Step Thru Minimal", 'u', kMenuCommand, StepMenuCB, 0,
     "Step through functions compiled with minimal debug"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kCodeVariableOptions, "Variables options", 'V', kMenuCascade, nullptr, 0, "Variable display & print options"},
    {kCodeDisplayVariable, "Display Variable...", 'D', kMenuCommand, DisplayVariableMenuCB, 0,
     "Display highlighted in Variables window"},
    {kCodePrintVariable, "Print Variable", 'P', kMenuCommand, PrintMenuCB, 0, "Print highlighted in Command window"},
    {kCodePrintIndirect, "Print* Variable", 'V', kMenuCommand, PrintMenuCB, 0, "Print* highlighted in Command window"},
    {kCodePrintString, "Print String", 'S', kMenuCommand, PrintMenuCB, 0,
     "Print highlighted in Command window as string"},
    {kCascadeEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// The four modes exclude each other, yet each is a separate toggle row with the same callback. The
// table itself does not tie them together; the window's follow mode decides which one holds.
constexpr MenuItemDef kOptionsMenu[] = {
    {kCodeFollowEvents, "Follow Events", 'E', kMenuToggle, FollowModeMenuCB, 0,
     "Update on events, changing to stopped task"},
    {kCodeFollowThisTask, "Follow This Task", 'T', kMenuToggle, FollowModeMenuCB, 0,
     "Update on events for selected task"},
    {kCodeFollowTaskWindow, "Follow Task Window", 'W', kMenuToggle, FollowModeMenuCB, 0,
     "Update on events, use Task window selection"},
    {kCodeFixed, "Fixed", 'F', kMenuToggle, FollowModeMenuCB, 0, "Do not update on events"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// Command Console and Targets are the two items here whose callbacks ignore the window id, and the
// two that have no row in kCodeElements, so they cannot be reached as elements of the window. The
// other items can, each by its own index.
constexpr MenuItemDef kWindowsMenu[] = {
    {kCodeCommandConsole, "Command Console...", 'n', kMenuCommand, CommandConsoleMenuCB, 0,
     "Bring Command Console to the front"},
    {kCodeTargets, "Targets...", 'T', kMenuCommand, TargetsMenuCB, 0, "Open or Bring to the front the Targets window"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeEvents, "Events...", 'E', kMenuCommand, EventsMenuCB, 0, "Open the Events window"},
    {kCodeTask, "Task...", 'k', kMenuCommand, TaskMenuCB, 0, "Open the Task window"},
    {kCodeTrace, "Trace...", 'a', kMenuCommand, TraceMenuCB, 0, "Open a Trace window"},
    {kCodeTraceGen, "Trace Generation...", 'G', kMenuCommand, TraceMenuCB, 0, "Open a Trace Generation window"},
    // 'f': the only letters of "Map..." are taken by Memory, Trace and this entry.
    {kCodeProfile, "Profile...", 'f', kMenuCommand, TraceMenuCB, 0, "Open a Profile window"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeCode, "Code...", 'd', kMenuCommand, CodeMenuCB, 0, "Open a Code window"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeVariable, "Variable...", 'V', kMenuCommand, VariableMenuCB, 0, "Open a Variable window"},
    {kCodeMemory, "Memory...", 'M', kMenuCommand, MemoryMenuCB, 0, "Open a Memory window"},
    {kCodeRegister, "Register...", 'R', kMenuCommand, RegisterMenuCB, 0, "Open a Register window"},
    {kCodeExecution, "Cmd Execution...", 'x', kMenuCommand, ExecMenuCB, 0, "Open a Command Execution window"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeCallstack, "Callstack...", 'C', kMenuCommand, CallstackMenuCB, 0, "Open Callstack window"},
    {kCodeSymbols, "Symbols...", 'S', kMenuCommand, SymbolsMenuCB, 0, "Open Symbols window"},
    {kCodeMap, "Map...", 'p', kMenuCommand, MapMenuCB, 0, "Open Map window"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// Save as Default acts on the one window it was chosen in, while the save for all windows, the
// colours and the fonts go through the command manager or the application.
constexpr MenuItemDef kPreferencesMenu[] = {
    {kCodeSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultMenuCB, 0,
     "Save window settings as default for Code window"},
    {kCodeSaveAllDefault, "Save All as Default", 'A', kMenuCommand, SaveAllDefaultMenuCB, 0,
     "Save settings of all windows as default for their type"},
    {kMenuSeparator, nullptr, 0, kMenuCommand, nullptr, 0, nullptr},
    {kCodeBackground, "Background colour", 'B', kMenuCommand, ColourMenuCB, 0, "Set background colour of all windows"},
    {kCodeTextColour, "Text colour", 'T', kMenuCommand, ColourMenuCB, 0, "Set text colour of all windows"},
    {kCodeFont, "Code Font...", 'C', kMenuCommand, FontMenuCB, 0, "Change the code and output font"},
    {kCodeLabelFont, "Label Font...", 'L', kMenuCommand, FontMenuCB, 0, "Change the button and label font"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};

// The row of nulls ends the bar, just as a kMenuEnd row ends each of the menus it points to.
constexpr MenuBarDef kCodeMenuBar[] = {
    {"File", 'F', kFileMenu, "Open, load, save & close"},
    {"View", 'V', kViewMenu, "Locate, enter, instructions"},
    {"Command", 'C', kCommandMenu, "Submit debugger commands"},
    {"Options", 'O', kOptionsMenu, "Code display options"},
    {"Windows", 'W', kWindowsMenu, "Display windows"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

const GwMenuTables &CodeMenuBar() {
    // Built at the first call and then shared by all code windows, so the address that BuildLayout
    // passes on stays valid for the rest of the run. Nothing specific to one window may go into
    // these tables; callbacks learn their window from the id.
    static const GwMenuTables tables(kCodeMenuBar);
    return tables;
}

// ---- The popup menu: each row with the main item whose enabled state shows it, and its group

struct PopupRow {
    // Rows of one group must stand next to each other in kPopupRows, because PopupMenu takes every
    // change of this number as the start of a new group and may put a separator there.
    int group;
    // Copied into the menu as it stands. Its id differs from that of the main item, so a callback
    // that tells items apart by id has to know both numbers.
    MenuItemDef row;
    // The menu bar item with the same command. Its enabled state decides whether the row appears
    // at all, which saves keeping a second set of states for the popup.
    int mainId;
};

// The order here is the order on screen. For example, the row with id 10082 is shown while main
// item 10052 (Set Breakpoint) is enabled and runs the same BreakMenuCB. Enter Include and Exit
// Include must also pass a further test in PopupMenu.
constexpr PopupRow kPopupRows[] = {
    {1, {10086, "Print Variable", kNoMnemonic, kMenuCommand, PrintMenuCB, 0, "Print highlighted in Command window"},
     kCodePrintVariable},
    {1, {10087, "Print* Variable", kNoMnemonic, kMenuCommand, PrintMenuCB, 0, "Print* highlighted in Command window"},
     kCodePrintIndirect},
    {1,
     {10088, "Print String", kNoMnemonic, kMenuCommand, PrintMenuCB, 0, "Print highlighted in Command window as string"},
     kCodePrintString},
    {1,
     {10085, "Display Variable...", kNoMnemonic, kMenuCommand, DisplayVariableMenuCB, 0,
      "Display highlighted in Variables window"},
     kCodeDisplayVariable},
    {2, {10082, "Set Breakpoint", kNoMnemonic, kMenuCommand, BreakMenuCB, 0, "Set breakpoint on current selection line"},
     kCodeSetBreakpoint},
    {2,
     {10094, "Set Break On Task", kNoMnemonic, kMenuCommand, BreakMenuCB, 0,
      "Set task-specific breakpoint on current selection line"},
     kCodeBreakOnTask},
    {2,
     {10095, "Set Break On Frame", kNoMnemonic, kMenuCommand, BreakMenuCB, 0,
      "Set frame-specific breakpoint on current selection line"},
     kCodeBreakOnFrame},
    {2,
     {10110, "Set Break Trace On", kNoMnemonic, kMenuCommand, BreakMenuCB, 0, "Begin tracing at current selection line"},
     kCodeBreakTraceOn},
    {2,
     {10111, "Set Break Trace Off", kNoMnemonic, kMenuCommand, BreakMenuCB, 0, "End tracing at current selection line"},
     kCodeBreakTraceOff},
    {2,
     {10083, "Delete Breakpoint", kNoMnemonic, kMenuCommand, DeleteBreakMenuCB, 0, "Delete breakpoint at current selection line"},
     kCodeDeleteBreakpoint},
    {2, {10084, "Delete All", kNoMnemonic, kMenuCommand, DeleteAllMenuCB, 0, "Delete all breakpoints in this space"},
     kCodeDeleteAll},
    {3, {10073, "Enter Include", kNoMnemonic, kMenuCommand, IncludeMenuCB, 0, "Enters include file on selected line"},
     kCodeEnterInclude},
    {3,
     {10074, "Exit Include", kNoMnemonic, kMenuCommand, IncludeMenuCB, 0, "Exits the currently-displayed include file"},
     kCodeExitInclude},
    {4, {10075, "Locate Exec Line", kNoMnemonic, kMenuCommand, LocateExecMenuCB, 0, "Locate to current execution line"},
     kCodeLocateExec},
    {4,
     {10089, "Find Procedure", kNoMnemonic, kMenuCommand, FindProcedureMenuCB, 0, "Find highlighted procedure in the source file"},
     kCodeFindProcedure},
    {5, {10076, "Step", kNoMnemonic, kMenuCommand, StepMenuCB, 0, "Step one statement"}, kCodeStep},
    {5, {10093, "Step Line", kNoMnemonic, kMenuCommand, StepMenuCB, 0, "Step over line/or for loop"}, kCodeStepLine},
    {5, {10077, "Step Over", kNoMnemonic, kMenuCommand, StepMenuCB, 0, "Step over function call"}, kCodeStepOver},
    {5, {10078, "Step Out", kNoMnemonic, kMenuCommand, StepOutMenuCB, 0, "Step out of current frame"}, kCodeStepOut},
    {5, {10079, "Step To", kNoMnemonic, kMenuCommand, StepToMenuCB, 0, "Step to current selection line"}, kCodeStepTo},
    {5, {10090, "Step Instruction", kNoMnemonic, kMenuCommand, StepMenuCB, 0, "Single step a machine instruction"},
     kCodeStepInstruction},
    {5,
     {10091, "Step Minimal", kNoMnemonic, kMenuCommand, StepMenuCB, 0, "Step into functions compiled with minimal debug"},
     kCodeStepMinimal},
    {5,
     {10092, "Step Thru Minimal", kNoMnemonic, kMenuCommand, StepMenuCB, 0,
      "Step through functions compiled with minimal debug"},
     kCodeStepThruMinimal},
    {6, {10080, "Go", kNoMnemonic, kMenuCommand, GoMenuCB, 0, "Start execution"}, kCodeGo},
    {6, {10081, "Stop", kNoMnemonic, kMenuCommand, StopMenuCB, 0, "Stop execution"}, kCodeStop},
    {7, {10096, "Symbols...", kNoMnemonic, kMenuCommand, SymbolsMenuCB, 0, "Open Symbols window"}, kCodeSymbols},
    {7, {10097, "Callstack...", kNoMnemonic, kMenuCommand, CallstackMenuCB, 0, "Open Callstack window"}, kCodeCallstack},
};

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->RequestClose();
}

void LocButton(int windowId, int, const char *) {
    if (CodeWindow *window = Window(windowId))
        window->LocateExecLine();
}

// The owner pointer is cast without a check, so it has to be the CodeWindowUI; BuildLayout passes
// that object to the context form on which the menu is made. Only the program's text is known
// here, so -1 goes in place of a program id.
void ProgramPicked(void *owner, const char *text) {
    static_cast<CodeWindowUI *>(owner)->owner->ProgramSelected(text, -1);
}
void TaskPicked(void *owner, const char *text) { static_cast<CodeWindowUI *>(owner)->owner->TaskSelected(text); }
// The text belongs to this callback and is released with std::free once ModuleSelected returns.
// ModuleSelected must therefore copy what it wants to keep, and the text must not be released a
// second time elsewhere.
void ModulePicked(GwForm *, char *text, void *owner) {
    static_cast<CodeWindowUI *>(owner)->owner->ModuleSelected(text);
    std::free(text);
}

// Handles clicks in the source view, where the column clicked decides the effect: the line-number
// column changes breakpoints, the text only moves the caret and updates what depends on it.
void SourceLine(int windowId, int numberColumn, int, int, int pressed) {
    // The press in the line-number column is announced first (last argument set) and ignored; its
    // release (the column's id first) toggles the breakpoint of the line.
    if (pressed)
        return;
    CodeWindow *window = WindowOrComplain(windowId);
    if (!window)
        return;
    if (numberColumn) {
        // A click below the last line names no line of the file: it sets or deletes nothing.
        if (window->NumberClickBelowText())
            return;
        // The caret information is brought up to date before the toggle, which works on the
        // statement at the caret.
        window->ShowCaretInfo(0);
        window->ToggleBreakpointAtLine();
    } else {
        // A click in the text changes no breakpoint. The control states are worked out again after
        // it because the caret or the selection may have changed.
        window->ShowCaretInfo(1);
        window->UpdateSensitivity();
    }
}

// Serves both the source view and the context form, so a right click on either one opens the same
// popup menu.
void SourceRightButton(int windowId, int, int x, int y, int) {
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->ShowPopupMenu(x, y);
}

// Runs whenever the margin has to be painted again. The event marks are drawn over it by the
// window and would be missing after a repaint without this call.
void MarginRepaint(int windowId) {
    if (CodeWindow *window = WindowOrComplain(windowId))
        window->DrawEventMarkers();
}

// ---- Dialog answers

// The text answers are copies the answer owns.
using AnswerText = std::unique_ptr<char, decltype(&std::free)>;

// The text is put into its owner before anything is tested, so it is freed on every path,
// including an answer with a nonzero result that is otherwise ignored. The client value is the
// CodeWindowUI pointer that BuildLayout gave the dialog, turned back into a pointer here.
int OpenFileAnswered(std::intptr_t client, int result, void *value, int) {
    AnswerText text(static_cast<char *>(value), &std::free);
    if (result == 0 && text)
        reinterpret_cast<CodeWindowUI *>(client)->owner->SetLocationFile(text.get());
    return 0;
}

// Follows the same ownership rule as OpenFileAnswered. The path is valid only during the call,
// since the text is freed when this function returns.
int LoadTraceAnswered(std::intptr_t client, int result, void *value, int) {
    AnswerText text(static_cast<char *>(value), &std::free);
    if (result == 0 && text)
        reinterpret_cast<CodeWindowUI *>(client)->owner->LoadTraceInNewSpace(text.get());
    return 0;
}

int TabSizeAnswered(std::intptr_t client, int result, void *value, int) {
    AnswerText text(static_cast<char *>(value), &std::free);
    // Unlike the two file answers, this one does not test the text: an accepted prompt without
    // text reaches the window as a null pointer.
    if (result == 0)
        reinterpret_cast<CodeWindowUI *>(client)->owner->TabSizeAnswered(text.get());
    return 0;
}

// Both colour choosers: a colour equal to the other one is refused with a message.
template <int Background> int ColourAnswered(std::intptr_t client, int result, void *value, int) {
    // The value is read in place as three integers and is not freed, in contrast to the text
    // answers, because it does not belong to this function.
    if (result != 0 || !value)
        return 0;
    auto *ui = reinterpret_cast<CodeWindowUI *>(client);
    const int *colour = static_cast<const int *>(value);
    GwBusyCursor busy;
    // Picks the colour that is not being changed: a new background is compared with the current
    // text colour, and a new text colour with the current background.
    const int *other = Background ? gwApplication.textColour : gwApplication.backgroundColour;
    // Only an exact match in all three parts is refused, since text would then vanish into its
    // background. With text at 0, 0, 0 a background of 0, 0, 0 is refused, while 0, 0, 1 is
    // accepted.
    if (colour[0] == other[0] && colour[1] == other[1] && colour[2] == other[2]) {
        ui->owner->Element(kCodeElemMessage)
            .SetText("Cannot set background and text to the same colour\nPlease choose a different colour", 0);
        // Returns the same 0 as an accepted colour, so the dialog is not told of the refusal; the
        // user learns of it from the message line alone.
        return 0;
    }
    // The template argument doubles as the flag that says which of the two colours is meant: 1 for
    // the background, 0 for the text.
    cmdManager.SetColour(colour, Background);
    return 0;
}

// ---- Element table

template <auto Member> GwObject *Owned(const CodeWindowUI &ui) { return (ui.*Member).get(); }

// A button row carries both the control and the id of the menu item with the same command, such as
// goButton with kCodeGo. This pairing lets one element stand for both places where the command can
// be given.
constexpr ElementRow<CodeWindowUI> Button(int index, GwObject *(*control)(const CodeWindowUI &), int mirror) {
    return {index, ElementControl, kSubButton, control, -1, mirror};
}
// A menu item has no control object, so the row holds a null control and the item's id instead.
// Items that also have a button in the execution form are entered through Button and not here.
constexpr ElementRow<CodeWindowUI> Item(int index, int id) {
    return {index, ElementControl, kSubMenuItem, nullptr, id, -1};
}

// A row is identified by its index column and not by its position: there is no element 60, so 61
// is the sixtieth row. The control column holds a function that is given the UI, which allows the
// table to be constant and shared although each window has controls of its own. The source view
// appears twice, as the status line's control (2) and as the source element (76).
constexpr ElementRow<CodeWindowUI> kCodeElements[] = {
    {kCodeElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kCodeElemStatus, ElementStatusLine, 0, Field<&CodeWindowUI::sourceView>, -1, -1},
    {kCodeElemTitle, ElementTitle, 0, nullptr, -1, -1},
    Button(kCodeElemGo, Field<&CodeWindowUI::goButton>, kCodeGo),
    Button(kCodeElemLoc, Field<&CodeWindowUI::locButton>, kCodeLocateExec),
    Button(kCodeElemStep, Field<&CodeWindowUI::stepButton>, kCodeStep),
    Button(kCodeElemOver, Field<&CodeWindowUI::overButton>, kCodeStepOver),
    Button(kCodeElemOut, Field<&CodeWindowUI::outButton>, kCodeStepOut),
    Button(kCodeElemTo, Field<&CodeWindowUI::toButton>, kCodeStepTo),
    Button(kCodeElemStop, Field<&CodeWindowUI::stopButton>, kCodeStop),
    {kCodeElemFind, ElementControl, kSubComboBox, Field<&CodeWindowUI::findCombo>, -1, -1},
    {kCodeElemModule, ElementControl, kSubComboBox, Field<&CodeWindowUI::moduleCombo>, -1, -1},
    {kCodeElemBackground, ElementControl, kSubColourDialog, Owned<&CodeWindowUI::backgroundDialog>, -1, -1},
    {kCodeElemOpenFile, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::openFileDialog>, -1, -1},
    {kCodeElemPreferences, ElementControl, kSubDataDialog, Owned<&CodeWindowUI::preferencesDialog>, -1, -1},
    {kCodeElemIncludeCfg, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::includeCfgDialog>, -1, -1},
    {kCodeElemTabSize, ElementControl, kSubPromptDialog, Owned<&CodeWindowUI::tabSizeDialog>, -1, -1},
    {kCodeElemLoadDbg, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::loadDbgDialog>, -1, -1},
    {kCodeElemLoadCore, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::loadCoreDialog>, -1, -1},
    {kCodeElemLoadProgram, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::loadProgramDialog>, -1, -1},
    {kCodeElemLoadTrace, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::loadTraceDialog>, -1, -1},
    {kCodeElemLogFile, ElementControl, kSubDataDialog, Owned<&CodeWindowUI::logFileDialog>, -1, -1},
    {kCodeElemGoto, ElementControl, kSubDataDialog, Owned<&CodeWindowUI::gotoDialog>, -1, -1},
    {kCodeElemRestart, ElementControl, kSubMessageDialog, Owned<&CodeWindowUI::restartDialog>, -1, -1},
    {kCodeElemRestoreSession, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::restoreSessionDialog>, -1, -1},
    {kCodeElemSaveCore, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::saveCoreDialog>, -1, -1},
    {kCodeElemSaveSession, ElementControl, kSubFileDialog, Owned<&CodeWindowUI::saveSessionDialog>, -1, -1},
    {kCodeElemTextColour, ElementControl, kSubColourDialog, Owned<&CodeWindowUI::textColourDialog>, -1, -1},
    Item(kCodeElemSetBreakpoint, kCodeSetBreakpoint),
    Item(kCodeElemDeleteBreakpoint, kCodeDeleteBreakpoint),
    Item(kCodeElemDeleteAll, kCodeDeleteAll),
    Item(kCodeElemBreakOnFrame, kCodeBreakOnFrame),
    Item(kCodeElemBreakOnTask, kCodeBreakOnTask),
    Item(kCodeElemBreakTraceOn, kCodeBreakTraceOn),
    Item(kCodeElemBreakTraceOff, kCodeBreakTraceOff),
    Item(kCodeElemCallstack, kCodeCallstack),
    Item(kCodeElemChangeExecLine, kCodeChangeExecLine),
    Item(kCodeElemClose, kCodeClose),
    Item(kCodeElemCode, kCodeCode),
    Item(kCodeElemDisplayVariable, kCodeDisplayVariable),
    Item(kCodeElemEnterInclude, kCodeEnterInclude),
    Item(kCodeElemEvents, kCodeEvents),
    Item(kCodeElemExecution, kCodeExecution),
    Item(kCodeElemExitInclude, kCodeExitInclude),
    Item(kCodeElemFindProcedure, kCodeFindProcedure),
    Item(kCodeElemGotoLine, kCodeGotoLine),
    Item(kCodeElemIdentifyRuntime, kCodeIdentifyRuntime),
    Item(kCodeElemInstructions, kCodeInstructions),
    Item(kCodeElemLoadProgramItem, kCodeLoadProgram),
    Item(kCodeElemLoadDbgItem, kCodeLoadDbg),
    Item(kCodeElemLogging, kCodeLogging),
    Item(kCodeElemMemory, kCodeMemory),
    Item(kCodeElemOpenText, kCodeOpenText),
    Item(kCodeElemPrintVariable, kCodePrintVariable),
    Item(kCodeElemPrintIndirect, kCodePrintIndirect),
    Item(kCodeElemPrintString, kCodePrintString),
    Item(kCodeElemProfile, kCodeProfile),
    Item(kCodeElemRegister, kCodeRegister),
    Item(kCodeElemRestartItem, kCodeRestart),
    Item(kCodeElemSaveCoreItem, kCodeSaveCore),
    Item(kCodeElemStepInstruction, kCodeStepInstruction),
    Item(kCodeElemStepMinimal, kCodeStepMinimal),
    Item(kCodeElemStepThruMinimal, kCodeStepThruMinimal),
    Item(kCodeElemStepLine, kCodeStepLine),
    Item(kCodeElemSymbols, kCodeSymbols),
    Item(kCodeElemMap, kCodeMap),
    Item(kCodeElemTask, kCodeTask),
    Item(kCodeElemFollowEvents, kCodeFollowEvents),
    Item(kCodeElemFollowThisTask, kCodeFollowThisTask),
    Item(kCodeElemFollowTaskWindow, kCodeFollowTaskWindow),
    Item(kCodeElemFixed, kCodeFixed),
    Item(kCodeElemTrace, kCodeTrace),
    Item(kCodeElemTraceGen, kCodeTraceGen),
    Item(kCodeElemVariable, kCodeVariable),
    {kCodeElemSource, ElementControl, kSubSource, Field<&CodeWindowUI::sourceView>, -1, -1},
};

// The buttons of the execution form: label, x, element.
struct ButtonPlace {
    // Passed to the control as its label and also the text the user sees.
    const char *label;
    // Fixed position within the execution form. Buttons are made 30 wide, so Go at 5 ends where
    // Stop begins at 35, and To at 195 ends at 225, short of the Find label at 235.
    int x;
    // Tells the loop in BuildLayout which member of the UI receives the new button; the element
    // table reads the same member later.
    GwIconButton *CodeWindowUI::*field;
    // When nonzero, BuildLayout adds one more pair of arguments to the button. Loc is the only row
    // that sets it.
    int icon;
    void (*pressed)(int windowId, int, const char *);
};

// A further button needs a row here, a member in CodeWindowUI and a Button row in kCodeElements.
// Its place has to be chosen by hand because the positions are not computed from one another.
constexpr ButtonPlace kButtons[] = {
    {"Go", 5, &CodeWindowUI::goButton, 0, GoButton},      {"Stop", 35, &CodeWindowUI::stopButton, 0, StopButton},
    {"Loc", 70, &CodeWindowUI::locButton, 1, LocButton},  {"Step", 105, &CodeWindowUI::stepButton, 0, StepButton},
    {"Over", 135, &CodeWindowUI::overButton, 0, OverButton}, {"Out", 165, &CodeWindowUI::outButton, 0, OutButton},
    {"To", 195, &CodeWindowUI::toButton, 0, ToButton},
};

} // namespace

// Destroys the dialogs, which are held by unique_ptr and carry a pointer back to this object. The
// window, forms and controls are plain pointers and are not deleted here.
CodeWindowUI::~CodeWindowUI() = default;

// Works from the outside in: the window, its three areas from top to bottom, the controls inside
// the two forms, then the dialogs. The order matters because later parts take positions, handles
// or neighbours from earlier ones. When the window cannot be made, the function returns before
// creating anything else and the other pointers stay null.
int CodeWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Code", 500, 650, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &CodeMenuBar());
    if (!window)
        return 0;
    // The cursor needs the window for elements that have no control of their own, such as the
    // message line and the title, so this is set before an element can be asked for.
    element.window = window;

    contextForm = new GwForm(gwWindowManager.NextId());
    contextForm->Create(this, window, 1, 500, 42, {3, "Program / Module / Task context of this window", 0});
    // Gives the context form the same popup menu as the source text.
    contextForm->contextCallback = SourceRightButton;
    window->AddChild(contextForm);
    execForm = new GwForm(gwWindowManager.NextId());
    // Each area names the one above it as its neighbour: this form the context form, the source
    // view this form. The casts to GwSubwindow matter because the list takes untyped values, and
    // the pointer has to be of the base type before its static type is lost.
    execForm->Create(this, window, 1, 500, 42,
                     {3, "Locate exec / Step / Find options", 12, kGwAttachWidget, 20,
                      static_cast<GwSubwindow *>(contextForm), 0});
    window->AddChild(execForm);
    sourceView = new GwSourceWindow(gwWindowManager.NextId());
    sourceView->Initialise(window, 520, 0,
                           {26, "Source Code", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(execForm), 13,
                            kGwAttachForm, 0});
    window->AddChild(sourceView);
    // Needs the source view's handle, so it has to stay after the view has been initialised.
    window->SetKeysControl(sourceView->handle);

    // Made before the module list, which is placed 10 units to the right of this menu and reads
    // its position and width.
    programMenu = new ProgramOptMenu(contextForm, gwWindowManager.NextId(), 51, 5, 0, 0, ProgramPicked);
    moduleCombo = new GwComboBox(gwWindowManager.NextId());
    moduleCombo->Create(this, contextForm, 140, 400,
                        {1, ModulePicked, 51, programMenu->x + programMenu->width + 10, 52, 12, 53, 0, 0});
    // The task menu is placed by a percentage of the form's width (its only placement).
    int taskLeft = moduleCombo->x + moduleCombo->width + 10;
    // Keeps the divisor of the next statement at 1 or more if the form has no width yet.
    int formWidth = std::max(contextForm->layout.width, 1);
    // Adding half the width before dividing rounds to the nearest percent instead of down. With a
    // form 500 wide and a left edge of 333 this gives (33300 + 250) / 500 = 67, where plain
    // division would give 66.
    taskMenu = new TaskOptMenu(contextForm, gwWindowManager.NextId(), 51, (taskLeft * 100 + formWidth / 2) / formWidth,
                               0, 0, TaskPicked);

    for (const ButtonPlace &place : kButtons) {
        auto *button = new GwIconButton(gwWindowManager.NextId());
        // The arguments are gathered in a vector because their number varies: an optional pair may
        // be added before the callback.
        std::vector<GwArg> args = {26, place.label, 51, place.x, 52, 12};
        if (place.icon)
            args.insert(args.end(), {78, 27});
        args.insert(args.end(), {1, place.pressed});
        // The closing 0 has to come last, after the optional pair, as in the fixed argument lists
        // of this function.
        args.push_back(0);
        button->Create(execForm, 30, 20, GwArgs(args.data(), args.size()));
        // Stores the button through the member pointer of its row. The interrupt registration just
        // after the loop uses stopButton, so the table must contain a row that fills it.
        this->*place.field = button;
    }
    // A press on Stop also interrupts a command that runs meanwhile.
    cmdManager.AddInterruptControl(stopButton->handle);
    findLabel = new GwStatic(gwWindowManager.NextId());
    findLabel->Initialise(execForm, 25, 20, {26, "Find:", 51, 235, 52, 15, 0});
    findCombo = new GwComboBox(gwWindowManager.NextId());
    // The position is the label's 235 plus its width of 25 and a gap of 10, so 270. Moving the
    // label means changing this sum as well, and also the fixed 413 of the button that follows.
    findCombo->Create(this, execForm, 140, 400, {1, FindPicked, 51, 235 + 25 + 10, 52, 12, 53, 1, 0});
    findNextButton = new GwIconButton(gwWindowManager.NextId());
    findNextButton->Create(execForm, 30, 20, {26, ">>", 51, 413, 52, 12, 1, FindNextButton, 0});
    // Comes after the forms and their controls have been made, so the window is managed with its
    // contents complete. The dialogs are separate windows and follow afterwards.
    window->Manage(1);

    // Makes one file chooser. A null filter, a zero mode or a null callback leaves its arguments
    // out altogether instead of passing an empty value. The UI pointer goes along with the
    // callback and comes back as the client value of the answer, so this object must stay at its
    // address for as long as the dialogs exist; it owns them and cannot be copied.
    auto file = [&](const char *title, const char *filter, int mode, GwDialogCallback answered) {
        auto dialog = std::make_unique<GwFileDialog>(&gwApplication);
        std::vector<GwArg> args = {26, title};
        if (filter)
            args.insert(args.end(), {57, filter});
        if (mode)
            args.insert(args.end(), {58, mode});
        if (answered)
            args.insert(args.end(), {1, answered, 2, static_cast<const void *>(this)});
        args.push_back(0);
        dialog->Initialise(window, GwArgs(args.data(), args.size()));
        return dialog;
    };
    // The only chooser without a filter, since any text file may be opened.
    openFileDialog = file("Open File", nullptr, 0, OpenFileAnswered);
    loadProgramDialog = file("Load Program", "*.lku", 0, LoadProgramAnswered);
    // Save Session and Save Core are the two choosers that write files, and the only ones given a
    // mode and a namesWritten function.
    saveSessionDialog = file("Save Session", "*.ses", 25, SaveSessionAnswered);
    // The chooser asks about the files the save writes: the session with its ".ses" added, the
    // core's script and image.
    saveSessionDialog->namesWritten = [](const std::string &path) {
        return std::vector<std::string>{SessionFileName(path)};
    };
    restoreSessionDialog = file("Restore Session", "*.ses", 0, RestoreSessionAnswered);
    includeCfgDialog = file("Include Configuration File", "*.cfg", 0, IncludeCfgAnswered);
    tabSizeDialog = std::make_unique<GwPromptDialog>(&gwApplication);
    tabSizeDialog->Initialise(window, {26, "Set Tab Size", 59, "Enter new tab size", 1, TabSizeAnswered, 2,
                                       static_cast<const void *>(this), 0});
    // Must come before the first GwDataDialog is initialised, because the Go to, Log File and
    // General Preferences dialogs refer to their templates by name.
    RegisterCodeDialogs();
    gotoDialog = std::make_unique<GwDataDialog>(&gwApplication);
    gotoDialog->Init(window, {26, "Go to", 66, "DUI_GOTO_DLG", 63, 1, 70, 15047, 71, "Goto :", 68, 0, 69, 15048, 71,
                              "Line", 69, 15049, 71, "Address", 1, GotoAnswered, 2, static_cast<const void *>(this),
                              0});
    restartDialog = std::make_unique<GwMessageDialog>(&gwApplication);
    restartDialog->Initialise(window, {26, "Restart target", 59, "Restart the target ?", 58, 20, 1, RestartAnswered, 2,
                                       static_cast<const void *>(this), 0});
    loadDbgDialog = file("Load Debug Info", "*.dbg", 0, LoadDbgAnswered);
    loadCoreDialog = file("Load Core", "*.in", 0, LoadCoreAnswered);
    saveCoreDialog = file("Save Core", "*.in", 25, SaveCoreAnswered);
    saveCoreDialog->namesWritten = [](const std::string &path) {
        // One chosen path stands for two files here, so both names are returned and an existing
        // image is noticed even when the script is new.
        CoreDumpNames names = MakeCoreDumpNames(path);
        return std::vector<std::string>{names.script, names.image};
    };
    loadTraceDialog = file("Load Trace", "*.trc", 0, LoadTraceAnswered);
    // Both colour dialogs pass the same client pointer. What tells their answers apart is the
    // template argument of the callback, 1 here and 0 for the text colour.
    backgroundDialog = std::make_unique<GwColourDialog>();
    backgroundDialog->Initialise(&gwApplication, window, {26, "Select background colour", 1, ColourAnswered<1>, 2,
                                                          static_cast<const void *>(this), 0});
    textColourDialog = std::make_unique<GwColourDialog>();
    textColourDialog->Initialise(&gwApplication, window, {26, "Select text colour", 1, ColourAnswered<0>, 2,
                                                          static_cast<const void *>(this), 0});
    logFileDialog = std::make_unique<GwDataDialog>(&gwApplication);
    logFileDialog->Init(window, {26, "Log File", 66, "DUI_LOG_DATA_DLG", 63, 1, 70, 15006, 71, "File :", 76, 15008, 68, 0,
                                 69, 15012, 71, "Append", 69, 15013, 71, "Overwrite", 1, LogFileAnswered, 2,
                                 static_cast<const void *>(this), 0});
    preferencesDialog = std::make_unique<GwDataDialog>(&gwApplication);
    preferencesDialog->Init(window, {26, "General Preferences", 66, "DUI_GEN_PREF_DATA_DLG", 63, 1, 73, 15024, 71,
                                     "Save current window layout as the default layout", 70, 15027, 71, "File :", 76,
                                     15029, 73, 15025, 71, "On exit prompt to \"Save session\"", 70, 15026, 71,
                                     "File :", 76, 15028, 1, PreferencesAnswered, 2, static_cast<const void *>(this),
                                     0});
    exitDialog = std::make_unique<GwMessageDialog>(&gwApplication);
    exitDialog->Initialise(window, {26, "Exit qp44run", 59, "Save session prior to exit ?", 58, 21, 1, ExitAnswered, 2,
                                    static_cast<const void *>(this), 0});

    // The source view's callbacks are set last, when the controls and dialogs that a click can
    // lead to already exist.
    sourceView->lineCallback = SourceLine;
    sourceView->markerCallback = MarginRepaint;
    sourceView->contextCallback = SourceRightButton;
    return 1;
}

GuiElement &CodeWindowUI::MapElement(int index) {
    // The result is the UI's single cursor and not a new object, so a reference kept from one call
    // refers to another element after the next call. Use it at once, as in
    // Element(kCodeElemMessage).SetText(...), and ask again for each element.
    return MapElementFrom<CodeWindowUI>(*this, kCodeElements, index);
}

// Goes through kPopupRows once, keeps the rows that apply at this moment and puts separators
// between the groups that kept any. Rows that do not apply are left out, not shown disabled.
void CodeWindowUI::PopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    int group = 0;
    bool groupGave = false;
    // Adds a separator only after a group that kept at least one row, so groups without rows leave
    // no double lines. If groups 1, 4 and 7 keep rows, the menu has a separator after 1 and after
    // 4 and none for the groups between. Group 7 is the last one and gets none; a group added
    // after it would need the upper bound raised.
    auto closeGroup = [&] {
        if (groupGave && group >= 1 && group <= 6)
            rows.push_back({kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr});
        groupGave = false;
    };
    for (const PopupRow &popup : kPopupRows) {
        if (popup.group != group) {
            // Must run before the group number changes, because it looks at the number of the
            // group being left. For the first row that number is still 0 and no row was kept, so
            // nothing is added.
            closeGroup();
            group = popup.group;
        }
        if (!window->GetMenuSensitivity(popup.mainId))
            continue;
        // The main item alone does not decide this row: the caret's line must also contain
        // "include". It is a plain substring test that does not parse the line, and a view without
        // a current line drops the row.
        if (popup.mainId == kCodeEnterInclude) {
            int start = 0;
            std::optional<std::string> line = sourceView->GetCurrentLineText(&start, 1);
            if (!line || line->find("include") == std::string::npos)
                continue;
        }
        // Leaving an include file makes sense only from inside one, so the location needs a count
        // of at least 2; with a count of 1 the row is dropped.
        if (popup.mainId == kCodeExitInclude && owner->location.count <= 1)
            continue;
        rows.push_back(popup.row);
        // Set only for a row that was really added. Rows skipped above leave it alone, and that is
        // what keeps the separators right.
        groupGave = true;
    }
    // Closes the last group, which the loop cannot do because no change of number follows it. As
    // the table ends with group 7, this adds no row now.
    closeGroup();
    // With nothing to offer no menu opens. The test has to come before the end row is added, since
    // the list would no longer be empty after that.
    if (rows.empty())
        return;
    // ShowPopupMenu receives only a pointer to the first row and no count, so this end row is what
    // marks where the list stops.
    rows.push_back({kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr});
    ShowPopupMenu(window, x, y, rows.data());
}
