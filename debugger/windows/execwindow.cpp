/*
 * Runs debugger commands that the user typed into one pane and shows what they print in another,
 * inside a data context that belongs to the window. Create builds the controls, then Open attaches
 * the code window and the starting context. From there a script reaches Submit in two ways: from
 * the menus through ExecMenuCB, or from Update when the window is visible and enabled. Submit
 * brackets the run with PushContext and PopContext, so the debugger's current context is changed
 * just for the script. Toolkit callbacks carry a window id, which is looked up through the manager
 * held in execManager.
 */
#include "debugger/windows/execwindow.h"

#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"
#include "support/base/trace.h"

namespace {

// Set by the ExecManager constructor and cleared by its destructor; TheExecManager reads it.
ExecManager *execManager = nullptr;

// Turns the id that a callback receives into a window. The result is null when there is no manager
// or the lookup finds nothing, so every callback tests it before use.
ExecWindow *Window(int windowId) {
    ExecManager *manager = TheExecManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// Serves both the menu bar and the popup menu. The popup rows have ids of their own, so an action
// offered in both places needs both case labels here.
void ExecMenuCB(int windowId, int itemId) {
    ExecWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kExecClose:
        // The argument 1 makes Close tell the owning code window to forget this window.
        window->Close(1);
        break;
    case kExecClearCommand:
    case kExecPopupClearCommand:
        window->m_Commands->Clear();
        break;
    case kExecClearOutput:
    case kExecPopupClearOutput:
        window->m_Output->Clear();
        break;
    case kExecChangeContext:
    case kExecPopupChangeContext:
        window->ChangeContext(1);
        break;
    case kExecSubmit:
    case kExecPopupSubmit:
        // The script may write the target: every window shows what it holds now.
        window->Submit();
        RefreshAfterTargetWrite();
        break;
    case kExecToggle:
    case kExecPopupToggle:
        window->ToggleEnabled();
        break;
    case kExecSaveDefault:
        window->SaveAsDefault();
        break;
    default:
        gwErrorReporter.Error("ExecMenuCB - unknown Id %d\n", itemId);
        break;
    }
}

// Shared by the menu bar tables and by the rows that PopupMenu builds.
constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
// Closes every row table. The tables are handed over as bare pointers without a count, so a table
// that lacks this row has no end.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kExecClose, "Close", 'C', kMenuCommand, ExecMenuCB, 0, "Close this window and cancel command"},
    kEnd,
};
constexpr MenuItemDef kViewMenu[] = {
    {kExecClearCommand, "Clear command", 'C', kMenuCommand, ExecMenuCB, 0, "Clear command from the window"},
    {kExecClearOutput, "Clear output", 'l', kMenuCommand, ExecMenuCB, 0, "Clear output from the window"},
    kSeparator,
    {kExecChangeContext, "Change Context...", 'x', kMenuCommand, ExecMenuCB, 0,
     "Change data context of window"},
    kEnd,
};
// The "Disable" label suits a window that starts enabled. UpdateTitle rewrites it through the
// kExecToggle id whenever the state may have changed.
constexpr MenuItemDef kCommandMenu[] = {
    {kExecSubmit, "Submit", 'S', kMenuCommand, ExecMenuCB, 0, "Submit commands now (even if disabled)"},
    kSeparator,
    {kExecToggle, "Disable", 'a', kMenuCommand, ExecMenuCB, 0, "Enable/Disable submission of commands"},
    kEnd,
};
constexpr MenuItemDef kPreferencesMenu[] = {
    {kExecSaveDefault, "Save as Default", 'D', kMenuCommand, ExecMenuCB, 0,
     "Save window settings as default for command window"},
    kEnd,
};
constexpr MenuBarDef kExecMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"View", 'V', kViewMenu, "Clear window options"},
    {"Command", 'C', kCommandMenu, "Enable and disable command submission"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built on the first call and then shared by all windows of this kind, so state
// that belongs to one window must not be kept in them.
const GwMenuTables &ExecMenuBar() {
    static const GwMenuTables tables(kExecMenuBar);
    return tables;
}

// The order matters: the selected index is 0 for Append and 1 for Replace, and both Replacing and
// ApplySettings rely on those positions.
constexpr GwButtonEntry kModeButtons[] = {{kExecAppend, "Append"}, {kExecReplace, "Replace"}, {0, nullptr}};
constexpr GwButtonTable kModeTable = {1, 2, kModeButtons};

void CloseBox(int windowId, int, int) {
    if (ExecWindow *window = Window(windowId))
        window->Close(1);
}

void RightButton(int windowId, int, int x, int y, int) {
    if (ExecWindow *window = Window(windowId))
        window->PopupMenu(x, y);
}

} // namespace

// ---- ExecWindow

ExecWindow::ExecWindow() { Reset(); }

ExecWindow::~ExecWindow() = default;

// Puts the context back to "none" and drops the owner, but leaves the three control pointers, the
// enabled flag and the window itself alone. A frameId of -1 stands for no chosen frame.
void ExecWindow::Reset() {
    visible = 0;
    m_Owner = nullptr;
    contextChooser = nullptr;
    space.Clear();
    program.Clear();
    task.Clear();
    location.Clear();
    frameId = -1;
}

// Returns 1 when the window and its panes exist and 0 otherwise. It ends with a Reset, so an owner
// or context set before this call is lost; Open has to come afterwards.
int ExecWindow::Create(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Command Execution", 430, 490, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &ExecMenuBar());
    if (!window)
        return 0;
    id = window->id;
    // A width of zero or less in the settings falls back to 430, the same width as in the window
    // description above.
    const int width = settings.width > 0 ? settings.width : 430;
    m_Mode = new GwRadioWindow(gwWindowManager.NextId());
    m_Mode->Init(window, width, 60,
                 {26, "Update output", 3, "Method of updating command output", 36, &kModeTable, 55, 70, 0});
    window->AddChild(m_Mode);
    m_Commands = new GwRichTextSubwindow(gwWindowManager.NextId());
    m_Commands->editable = 1;
    m_Commands->Create(window, width, 150,
                       {26, "Commands", 3, "Commands to be submitted", 12, kGwAttachWidget, 20,
                        static_cast<GwSubwindow *>(m_Mode), 13, kGwAttachNone, 17, 50, 53, 1, 0});
    m_Output = new GwRichTextSubwindow(gwWindowManager.NextId());
    // The output pane is attached below the command pane, so it is created only once the command
    // pane has a handle.
    if (m_Commands->handle) {
        window->AddChild(m_Commands);
        m_Output->Create(window, width, 150,
                         {26, "Output", 3, "Output of submitted commands", 12, kGwAttachWidget, 20,
                          static_cast<GwSubwindow *>(m_Commands), 13, kGwAttachForm, 53, 0, 0});
    }
    // Reached when either pane has no handle. The output pane has not been added to the window at
    // this point, so it is deleted here directly, before the window leaves the manager's list.
    if (!m_Commands->handle || !m_Output->handle) {
        delete m_Output;
        m_Output = nullptr;
        gwWindowManager.windowList.Remove(window);
        window = nullptr;
        return 0;
    }
    window->AddChild(m_Output);
    // The commands to submit are typed into their pane.
    window->SetKeysControl(m_Commands->handle);
    window->Manage(1);
    // Control pointers survive this call, which is why the mode and the callbacks can still be set
    // on the lines below.
    Reset();
    m_Mode->SetSelected(0);
    // A right click in any of the three controls brings up the same popup menu.
    for (GwSubwindow *control : std::initializer_list<GwSubwindow *>{m_Mode, m_Commands, m_Output})
        control->contextCallback = RightButton;
    return 1;
}

// Gives 0 as well when the radio control has not been created.
int ExecWindow::Replacing() { return m_Mode && m_Mode->GetSelected() == 1; }

// With notify set to 0, as Hide passes it, the owner keeps its record of the window. A second
// Close skips the base class hiding because visible is already 0.
void ExecWindow::Close(int notify) {
    if (contextChooser)
        contextChooser->Hide();
    // The call is qualified on purpose: this class's own Hide calls Close, so a plain Hide() here
    // would recurse.
    if (visible)
        DebuggerWindow::Hide();
    visible = 0;
    if (m_Owner && notify)
        m_Owner->ForgetWindow(this);
}

void ExecWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindExecution;
    settings.kindName = "execution";
    if (m_Owner)
        settings.owner = m_Owner->id;
    std::string script = m_Commands->GetText().value_or("");
    std::size_t start = script.find_first_not_of(" \t");
    // With nothing but blanks and tabs typed, the function stops here and leaves cmd, disable and
    // replace as they were. A newline counts as content, so a script of one empty line is still
    // saved.
    if (start == std::string::npos)
        return;
    script.erase(0, start);
    // The erase above kept at least one character, so back() is valid. As an example, "  where" is
    // saved as "where\n".
    if (script.back() != '\n')
        script += '\n';
    settings.cmd = script;
    settings.disable = !m_Enabled;
    settings.replace = Replacing();
}

// Must follow a successful Create, because UpdateTitle uses the window. The owner is stored first,
// so that it is in place for whatever Initialise does with the settings.
void ExecWindow::Open(WindowOptions &settings, CodeWindow *owner) {
    m_Owner = owner;
    location.Parse(settings.scope, 0);
    location.addressText = guitext::Cut(settings.address, 255);
    frameId = settings.frame;
    DebuggerWindow::Initialise(settings);
    UpdateTitle();
}

// Takes over the saved script, mode and enabled state. It does not touch location or frameId; Open
// and SetDataContext set those.
int ExecWindow::ApplySettings(WindowOptions &settings) {
    // The owner's space overrides the one in the settings, and it is written back into the
    // caller's object.
    if (m_Owner)
        settings.space = m_Owner->space.id;
    DebuggerWindow::ApplySettings(settings);
    // Settings without a command leave the typed text as it is.
    if (settings.cmd) {
        m_Commands->Clear();
        m_Commands->AppendText(settings.cmd->c_str(), 1);
    }
    m_Enabled = !settings.disable;
    m_Mode->SetSelected(settings.replace ? 1 : 0);
    UpdateTitle();
    return 1;
}

// Calls the base class version of ApplySettings, not this class's own, so a new context does not
// disturb the commands, the mode or the enabled state. The space is pinned to the current one,
// whatever the chosen settings say. The copy is needed because ApplySettings takes a reference it
// may write to.
void ExecWindow::SetDataContext(const WindowOptions &chosen) {
    WindowOptions settings = chosen;
    settings.space = space.id;
    DebuggerWindow::ApplySettings(settings);
    location.Parse(settings.scope, 0);
    location.addressText = guitext::Cut(settings.address, 255);
    frameId = settings.frame;
}

void ExecWindow::CheckOwner() { KeepCodeWindow(*this, m_Owner); }

void ExecWindow::UpdateWith(WindowOptions &settings, int submit) {
    // The code window hands its context to its associated windows; this window keeps its own.
    (void)settings;
    Update(0, submit);
}

// The order counts: the task is restored first, so that both the chooser and the script see it,
// and the title comes last, after the script may have changed the space. The first parameter is
// not used.
void ExecWindow::Update(int, int submit) {
    if (!visible)
        return;
    // A window without a task (restored before any task was known, or whose task went with a
    // restart) starts again from its code window's, as it did when it was opened.
    if (task.id == -1 && m_Owner && m_Owner->task.id != -1 && m_Owner->space.id == space.id) {
        task.id = m_Owner->task.id;
        // Guarded so that an error while refreshing the task does not prevent the submission and
        // the title update that follow.
        GuardedRegion([&] { task.Refresh(1); });
    }
    // An open chooser is refilled with the current ids; 0 asks for it not to be raised.
    if (contextChooser)
        ChangeContext(0);
    // This is where the enabled flag takes effect. Submit does not test it, which lets the menu
    // item run the script in a disabled window.
    if (m_Enabled && submit)
        Submit();
    // The title names the space as it is now: a space whose program ended is no longer connected.
    GuardedRegion([&] { space.Refresh(); });
    UpdateTitle();
}

void ExecWindow::Submit() {
    // Replace mode clears the old output before the script is examined, so submitting a blank
    // script still empties the pane.
    if (Replacing())
        m_Output->Clear();
    std::string script = m_Commands->GetText().value_or("");
    std::size_t start = script.find_first_not_of(" \t");
    if (start == std::string::npos)
        return;
    script.erase(0, start);
    // Carriage returns become blanks, so "a\r\nb" runs as "a \nb" and the line structure is kept.
    for (char &c : script)
        if (c == '\r')
            c = ' ';
    // Records whether there is a context to restore, so that PopContext is called exactly when
    // PushContext succeeded.
    bool pushed = false;
    // A script that fails shows what it printed before its error, then the error on a line of its own.
    CommandOutput output;
    int failed = GuardedRegion([&] {
        // A nonzero result leaves the guarded region without running the script and without
        // raising an error.
        if (PushContext(1) != 0)
            return;
        // Set straight after the push, so an error raised by the script still leads to the pop at
        // the end.
        pushed = true;
        if (script.back() != '\n')
            script += '\n';
        if (traceFlags & kTraceWindows)
            InfoPrintf("%s", script.c_str());
        RecordRequest(script);
        theDebugger->ExecuteCapture(script, output);
    });
    if (!output.lines.empty())
        m_Output->AppendText(output.Text().c_str(), 2);
    if (failed) {
        // The error text is fetched before the chooser refresh and the pop below, which could run
        // guarded code of their own.
        std::string error = LastErrorText();
        HideToolsetPath(error, script);
        if (error.empty() || error.back() != '\n')
            error += '\n';
        m_Output->AppendText(error.c_str(), 2);
        if (contextChooser)
            ChangeContext(0);
    }
    if (pushed)
        PopContext();
}

// Hands the window's present context to the chooser. The follow flags are 0 because this window
// keeps its own context. The menus pass raise as 1, while Update and a failed Submit pass 0 to
// refresh a chooser that already exists.
void ExecWindow::ChangeContext(int raise) {
    WindowOptions settings;
    settings.ctxFollow = 0;
    settings.ctxFollowAllowed = 0;
    settings.ctxProgram = settings.ctxTask = settings.ctxLocation = settings.ctxFrame = settings.ctxAddress =
        1;
    settings.space = space.id;
    settings.program = program.id;
    settings.task = task.id;
    settings.frame = frameId;
    settings.scope = location.GetLabel();
    settings.address = location.addressText;
    ShowContextChooser(*this, settings, "Context of: Command Execution window", raise);
}

// Enabling does not run the script at once; the new state is consulted at the next Update that
// asks for submission.
void ExecWindow::ToggleEnabled() {
    m_Enabled = !m_Enabled;
    UpdateTitle();
}

// Window 2, when enabled, gets a title that starts "Command Execution[2]: (Enabled) ", followed by
// the space's label, with the whole cut to 127.
void ExecWindow::SetTitle() {
    std::string title =
        FormatText("Command Execution[%d]: %s", m_Number, m_Enabled ? "(Enabled) " : "(Disabled) ");
    title += space.GetLabel(1);
    window->SetTitle(guitext::Cut(title, 127).c_str());
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// The menu label names what choosing it will do, so it is the opposite of the state shown in the
// title.
void ExecWindow::UpdateTitle() {
    SetTitle();
    window->SetMenuLabel(kExecToggle, m_Enabled ? "Disable" : "Enable");
}

// Builds the rows afresh at each click, leaving out an action whose menu bar entry is insensitive.
// The two flags record whether a group received any row, so that no separator appears for an empty
// group. Change Context is offered in every case.
void ExecWindow::PopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    bool cleared = false, submitted = false;
    if (window->GetMenuSensitivity(kExecClearCommand)) {
        rows.push_back({kExecPopupClearCommand, "Clear command", kNoMnemonic, kMenuCommand, ExecMenuCB, 0,
                        "Clear command from the window"});
        cleared = true;
    }
    if (window->GetMenuSensitivity(kExecClearOutput)) {
        rows.push_back({kExecPopupClearOutput, "Clear output", kNoMnemonic, kMenuCommand, ExecMenuCB, 0,
                        "Clear output from the window"});
        cleared = true;
    }
    if (cleared)
        rows.push_back(kSeparator);
    if (window->GetMenuSensitivity(kExecSubmit)) {
        rows.push_back({kExecPopupSubmit, "Submit", kNoMnemonic, kMenuCommand, ExecMenuCB, 0,
                        "Submit commands now (even if disabled)"});
        submitted = true;
    }
    if (window->GetMenuSensitivity(kExecToggle)) {
        rows.push_back({kExecPopupToggle, m_Enabled ? "Disable" : "Enable", kNoMnemonic, kMenuCommand,
                        ExecMenuCB, 0, "Enable/Disable submission of commands"});
        submitted = true;
    }
    if (submitted)
        rows.push_back(kSeparator);
    rows.push_back({kExecPopupChangeContext, "Change Context...", kNoMnemonic, kMenuCommand, ExecMenuCB, 0,
                    "Change data context of window"});
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}

// ---- ExecManager

ExecManager::ExecManager() : WindowManagerOf<ExecWindow>(kKindExecution, "ExecManager", "Exec", 430, 490) {
    execManager = this;
}

ExecManager::~ExecManager() {
    // The test keeps a manager that is being destroyed from clearing the pointer to another one
    // built after it.
    if (execManager == this)
        execManager = nullptr;
}

ExecManager *TheExecManager() { return RegisteredManager(kKindExecution, execManager); }

// Finds the code window from the settings, then continues in the overload below, which callers
// that already know the owner can use directly.
void ExecManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

ExecWindow *ExecManager::OpenWindow(WindowOptions &settings, CodeWindow *owner) {
    return OpenUnder(settings, "Exec Window", 430, 490, owner);
}

int ExecManager::CloseWindow(int id) { return CloseShown(id); }

int ExecManager::Update(int id) { return UpdateShown(id); }

void InstallExecWindows() {
    // Without a registry nothing is created. Otherwise the registry receives ownership of the
    // manager, whose constructor has already set execManager.
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindExecution, std::make_unique<ExecManager>());
}
