/*
 * Drives the debugger's code windows: each pairs a space, task, program and frame with a location
 * and shows that location as source text or instructions, with the execution mark and event
 * markers. An update runs through Update, LocateExecution, Refresh and LoadSource in that order,
 * and they hand decisions on through m_UpdateReason, m_KeepSelection, m_ModuleState and
 * m_InstructionView, so code that enters at LocateExecution has to set the first two itself.
 * Engine requests that may throw run inside GuardedRegion, whose nonzero result means failure and
 * often ends in NoSpace, which empties the window. A window also refreshes its child and
 * associated windows with its context and takes them down when it is hidden. CodeManager hides
 * windows instead of deleting them and picks hidden ones up again when one is opened.
 */
#include "debugger/windows/codewindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "debugger/gui/locator.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/windows/routines.h"
#include "debugger/windows/variableitem.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

namespace {

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// The current entry of a location: its innermost level.
GuiLocation::Entry &Current(GuiLocation &location) {
    // The clamp keeps the index valid for a cleared location and for a count beyond the array:
    // count 0 gives entry 0, count 3 gives entry 2. Callers write through the reference, so they
    // change the location itself.
    int index = std::clamp(location.count, 1, static_cast<int>(location.entries.size())) - 1;
    return location.entries[static_cast<std::size_t>(index)];
}

// The part of a path up to its last '/' or '\'; empty without one.
std::string DirectoryOf(const std::string &path) {
    // "/src/a.c" gives "/src". A file directly in the root, "/a.c", gives an empty string just
    // like a bare "a.c", because the part before the slash is empty.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The module names of a program ("modules" in its context), one per line's first word.
std::vector<std::string> ReadModuleNames(int windowId) {
    CommandOutput output;
    // A refused request throws instead of returning an empty list, which a caller could not tell
    // from a program without a matching module. Callers therefore run this inside a GuardedRegion.
    if (!cmdManager.Request(windowId, "modules", output, 0))
        ThrowException(kGuiNoEngineData);
    std::vector<std::string> names;
    for (const std::string &line : output.lines) {
        // A line such as "  main.c 12" yields "main.c", and a line of blanks yields no name.
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        std::size_t end = line.find_first_of(" \t", start);
        names.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return names;
}

// The first module of the list that names the file.
const std::string *FindModule(const std::vector<std::string> &names, const std::string &file, bool onlyOneDot) {
    // The result points into the caller's list, so it has to be used or copied before that list
    // goes away; a null result means no module matched.
    for (const std::string &name : names)
        if (ModuleNameMatches(name, file, onlyOneDot))
            return &name;
    return nullptr;
}

} // namespace

// A name without a separator has to equal the path's last part; one with a separator has to be the
// end of the path. Leading dots go first: "./src/a.c" becomes "/src/a.c" and matches
// "/home/src/a.c". For "../src/a.c" onlyOneDot leaves "./src/a.c", which no longer matches that
// path, while stripping both dots does match.
bool ModuleNameMatches(std::string_view moduleName, std::string_view path, bool onlyOneDot) {
    std::string_view name = moduleName;
    if (onlyOneDot) {
        if (!name.empty() && name.front() == '.')
            name.remove_prefix(1);
    } else {
        while (!name.empty() && name.front() == '.')
            name.remove_prefix(1);
    }
    // Without this check a name made up of dots would be left empty and would equal the empty last
    // part of a path that ends in a slash.
    if (name.empty())
        return false;
    if (name.find_first_of("/\\") == std::string_view::npos) {
        std::size_t slash = path.find_last_of("/\\");
        std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
        return base == name;
    }
    // The length is compared first because the sizes are unsigned: a name longer than the path
    // would make the subtraction wrap to a huge offset.
    return path.size() >= name.size() && path.substr(path.size() - name.size()) == name;
}

// ---- CodeWindow: construction and the base's operations

CodeWindow::CodeWindow() : m_Serial(nextSerial++) { Reset(0); }

CodeWindow::~CodeWindow() = default;

// Returns 0 with the half-built controls released when the layout fails; OpenWindow then takes the
// window off its list again.
int CodeWindow::Create(const WindowOptions &settings) {
    if (!BuildWindowLayout(*this, m_UI, settings)) {
        m_UI.reset();
        return 0;
    }
    Reset(0);
    RefreshProgramMenu();
    RefreshTaskMenu();
    return 1;
}

// With keepContext set, the space, task, visibility and the links to other windows survive, while
// program, location, frame and follow mode are reset in either case. ModuleSelected relies on this
// to change the file inside a window that stays open.
void CodeWindow::Reset(int keepContext) {
    m_PendingCaretLine = 0;
    m_TabSize = m_CaretInfoShown = m_Reusable = m_State = m_ModuleState = m_UpdateReason = m_KeepSelection = 0;
    m_FollowMode = kFollowEvents;
    program.Clear();
    location.Clear();
    frameId = -1;
    m_HomeSpace = -1;
    location.entries[0].line = 1;
    if (m_UI && m_UI->sourceView) {
        SetExecMark(-1);
        m_UI->sourceView->SelectLine(1);
    }
    m_ShownFile.clear();
    m_LogFile.clear();
    m_MissingSourceFile.clear();
    m_Logging = m_InstructionView = m_ShowInstructions = m_SourceMissing = 0;
    if (keepContext)
        return;
    space.Clear();
    task.Clear();
    visible = 0;
    m_ExecNoSource = 0;
    // The links are only dropped here, and no window is closed through them. Taking the other
    // windows down is the work of Hide and NoSpace.
    m_AssociatedWindows.clear();
    m_SymbolWindow = m_MapWindow = m_CallstackWindow = nullptr;
}

// Prepares a new or reused window for its settings. They are applied while visible is still 0, so
// a file among them is recorded but not loaded yet, and Show has to precede Update, which returns
// at once for a hidden window.
void CodeWindow::Initialise(WindowOptions &settings) {
    Reset(0);
    Element(kCodeElemInstructions).SetText("Instructions", 0);
    SetTitleText("");
    Element(kCodeElemSource).Clear();
    ShowFollowMode();
    settings.id = id;
    ApplySettings(settings);
    // Remembered apart from space.id because NoSpace clears the space first and still needs this
    // number to close the other windows of that space.
    m_HomeSpace = space.id;
    if (task.id == -1 && space.id != -1 && space.taskId != -1) {
        task.id = space.taskId;
        GuardedRegion([&] { task.Refresh(1); });
    }
    Show();
    Update(1, -1, 0, 0, 0);
    if (CodeManager *manager = TheCodeManager())
        manager->UpdateCloseSensitivity();
    m_SymbolWindow = m_CallstackWindow = nullptr;
}

// A line still waiting in m_PendingCaretLine wins over the caret, so settings taken before the
// file is loaded don't lose it. An instruction view saves 0, because its rows are not source
// lines, and ApplySettings ignores a 0.
void CodeWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindCode;
    settings.kindName = "code";
    settings.file = m_ShownFile;
    // The caret's line, which a restored session puts the caret on again (the top line would move
    // it to the file's start).
    settings.currentLine = m_PendingCaretLine > 0                ? m_PendingCaretLine
                           : m_UI && m_UI->sourceView && !m_InstructionView ? m_UI->sourceView->GetCaretLine(1)
                                                                             : 0;
    settings.instructions = m_ShowInstructions;
}

// Describes what the window shows, not where the task stands: scope and address come from the
// shown location, and the frame is the chosen one or -1. The scope, address and frame already in
// the settings are overwritten.
void CodeWindow::GetContext(WindowOptions &settings) {
    DebuggerWindow::GetContext(settings);
    settings.scope = location.GetLabel();
    settings.address = location.addressText;
    settings.frame = frameId;
}

int CodeWindow::ApplySettings(WindowOptions &settings) {
    DebuggerWindow::ApplySettings(settings);
    m_ShowInstructions = settings.instructions;
    // The line can't be applied yet, as its file may not be loaded, so it waits for
    // PlacePendingCaret. A 0 leaves an earlier waiting line alone.
    if (settings.currentLine > 0)
        m_PendingCaretLine = settings.currentLine;
    if (!settings.file.empty()) {
        location.SetFile(settings.file);
        // This reason makes the load treat the file as shown for its own sake, so it can appear
        // without a space or a program.
        m_UpdateReason = kReasonSettingsFile;
        // A file given to a window that shows already (a session's data line, `window -data -file`)
        // is shown at once, as a file opened from the menu is; a window being opened shows it when
        // it is first drawn.
        if (visible)
            Update(0, -1, 0, kReasonSettingsFile, 0);
    }
    PlacePendingCaret();
    return 1;
}

void CodeWindow::PlacePendingCaret() {
    if (m_PendingCaretLine <= 0 || !m_UI || !m_UI->sourceView || m_InstructionView ||
        m_UI->sourceView->lineCount < m_PendingCaretLine)
        return;
    const int line = m_PendingCaretLine;
    m_PendingCaretLine = 0;
    m_UI->sourceView->LocateTo(line);
    m_UI->sourceView->SelectLine(line);
}

void CodeWindow::Redraw() {
    int failed = GuardedRegion([&] {
        // PushContext reports success as 0, hence the comparison. PopContext may follow only a
        // push that succeeded, so the result is kept until the drawing is done.
        int pushed = PushContext(0) == 0;
        DebuggerWindow::Redraw();
        if (pushed)
            PopContext();
    });
    // When drawing with the present context fails, a full update reads the space, task and program
    // anew.
    if (failed)
        Update();
}

void CodeWindow::UpdateWith(WindowOptions &settings, int) {
    ApplyContext(settings);
    Update();
}

void CodeWindow::Hide() {
    for (DebuggerWindow **child : {&m_SymbolWindow, &m_MapWindow, &m_CallstackWindow}) {
        if (*child)
            (*child)->Hide();
        *child = nullptr;
    }
    std::vector<DebuggerWindow *> associated;
    // The list is emptied before the windows are closed, so a Close that comes back through
    // ForgetWindow can't disturb the loop.
    associated.swap(m_AssociatedWindows);
    for (DebuggerWindow *other : associated)
        other->Close(0);
    DebuggerWindow::Hide();
    frameId = -1;
    // The manager is told after the base class has hidden the window, because both the choice of a
    // first window and the Close buttons depend on which windows are still visible.
    if (CodeManager *manager = TheCodeManager()) {
        if (manager->firstWindow == this)
            manager->ChooseFirstWindow();
        manager->UpdateCloseSensitivity();
    }
}

// ---- Settings of the view

void CodeWindow::SetExecMark(int line) {
    // The source view's marker line: the execution point's mark, none for -1.
    if (!m_UI || !m_UI->sourceView)
        return;
    // The location arrow shows where a task is: a window without one (no space, a program not
    // started, a plain text file) shows none.
    m_UI->sourceView->showCurrentLine = task.id != -1 && m_ModuleState != 3;
    m_UI->sourceView->locatedLine = line;
    m_UI->sourceView->RedrawMarkers();
}

// Update alone is enough to redraw the text: LoadSourceFile compares the stored size with the
// m_TabSize the text was loaded with and reads the file again when they differ.
void CodeWindow::SetTabSize(int size) {
    StoreTabSize(size);
    Update();
}

void CodeWindow::SetLocationFile(const char *path) {
    const std::string name = path ? path : "";
    // A name that stands for no regular file (a named pipe, a device, a directory) is never opened:
    // the window stays as it was.
    if (RefusedFileName(id, name))
        return;
    location.SetFile(name);
    m_ShowInstructions = 0;
    Update(0, -1, 0, 1, 0);
}

void CodeWindow::RefreshProgramMenu() {
    if (m_UI)
        ProgramOptMenu::FillAndTake(m_UI->programMenu, program, space.id);
}

void CodeWindow::RefreshTaskMenu() {
    if (m_UI)
        TaskOptMenu::FillAndTake(m_UI->taskMenu, task, space);
}

void CodeWindow::ShowModuleName(const char *text) {
    std::string shown;
    if (text && *text)
        shown = text;
    else if (m_InstructionView)
        shown = Current(location).module.empty() ? "(No module)" : Current(location).module;
    else
        shown = m_ShownFile.empty() ? "(No module)" : m_ShownFile;
    // The drop-down lists the modules of the window's program, read again when the program
    // changes, and the text shown (a plain text or an include file is no module of it).
    const std::string listed = program.id == -1 ? std::string() : program.GetLabel();
    // The label is remembered before the request is made, so a request that fails leaves an empty
    // list and is not repeated on each redraw, only when the program changes.
    if (listed != m_ListedProgram) {
        m_ListedProgram = listed;
        m_ListedModules.clear();
        CommandOutput output;
        int read = 0;
        if (program.id != -1)
            GuardedRegion([&] {
                read = cmdManager.Request(id, FormatText("%s %d", "modules", program.id), output, 0);
            });
        if (read)
            m_ListedModules = output.lines;
    }
    GuiElement &module = Element(kCodeElemModule);
    module.ClearItems();
    for (const std::string &name : m_ListedModules)
        module.AddItem(name.c_str());
    // Text that is no module of the program is added as an item of its own, so that the selection
    // below finds it.
    if (std::find(m_ListedModules.begin(), m_ListedModules.end(), shown) == m_ListedModules.end())
        module.AddItem(shown.c_str());
    module.SelectText(shown.c_str());
}

// Clears the follow toggles and sets the one for the current mode. The loop walks the ids from
// kCodeElemFollowEvents to kCodeElemFixed, so the follow elements must stay consecutive, with no
// other element between them.
void CodeWindow::ShowFollowMode() {
    for (int element = kCodeElemFollowEvents; element <= kCodeElemFixed; ++element)
        Element(element).SetToggle(0);
    int shown = m_FollowMode == kFollowFixed          ? kCodeElemFixed
                : m_FollowMode == kFollowEvents       ? kCodeElemFollowEvents
                : m_FollowMode == kFollowTaskWindow   ? kCodeElemFollowTaskWindow
                                                      : kCodeElemFollowThisTask;
    Element(shown).SetToggle(1);
}

// An element that is none of the three tested here selects kFollowEvents, the mode Reset starts
// with.
void CodeWindow::SetFollowMode(int element) {
    m_FollowMode = element == kCodeElemFollowThisTask     ? kFollowThisTask
                   : element == kCodeElemFollowTaskWindow ? kFollowTaskWindow
                   : element == kCodeElemFixed            ? kFollowFixed
                                                          : kFollowEvents;
    ShowFollowMode();
}

// Removes the link without closing the window; a window that is not in the list changes nothing.
void CodeWindow::ForgetWindow(DebuggerWindow *other) { std::erase(m_AssociatedWindows, other); }

void CodeWindow::UpdateAssociatedWindows(int skip) {
    if (skip)
        return;
    // The loop runs over a copy, since updating another window may add to or remove from the list.
    // Settings are built anew for each window because UpdateWith takes them by a reference it may
    // change.
    for (DebuggerWindow *other : std::vector<DebuggerWindow *>(m_AssociatedWindows)) {
        WindowOptions settings;
        GetContext(settings);
        // An execution window takes the context with its second argument 0, as every other kind.
        other->UpdateWith(settings, 0);
    }
}

// Opens a window of another kind on this window's context, or does nothing without a space.
// GetContext overwrites the address in the settings, so a caller that wants its own address passes
// it separately and it is put back afterwards. With record set, the opened window joins the
// associated ones, which are updated and closed together with this window.
void CodeWindow::OpenWithContext(KindManager &manager, WindowOptions &settings, bool record,
                                 const std::string *address) {
    if (space.id == -1)
        return;
    GetContext(settings);
    if (address)
        settings.address = *address;
    manager.OpenWindow(settings);
    if (record)
        Associate(manager.GetWindow(settings.id));
}

// Null and windows already listed are ignored, so repeated calls are harmless. The list stays
// sorted by id: adding 5 to 3 and 7 places it before 7.
void CodeWindow::Associate(DebuggerWindow *opened) {
    if (!opened || std::find(m_AssociatedWindows.begin(), m_AssociatedWindows.end(), opened) != m_AssociatedWindows.end())
        return;
    auto at = std::find_if(m_AssociatedWindows.begin(), m_AssociatedWindows.end(),
                           [&](DebuggerWindow *other) { return other->id > opened->id; });
    m_AssociatedWindows.insert(at, opened);
}

// The memory and register windows know this window as their code window; a memory window opens at
// the address the settings hold (none: at a word selected in a window).
void CodeWindow::OpenMemoryWindow(WindowOptions &settings) {
    // Copied out first because GetContext replaces settings.address with the location's own. An
    // empty address is passed on as empty, so the window doesn't open at the caret by accident.
    std::string address = settings.address;
    settings.owner = id;
    OpenWithContext(Managers()->Memory(), settings, true, &address);
}
// The symbol and symbol map windows are children: one of each, raised when it exists, opened with
// this window as parent. Settings passed in (the `window` command's) get this window's space; the
// menus' open with this window's whole context.
void CodeWindow::OpenChild(DebuggerWindow *&child, KindManager &manager, WindowOptions &settings) {
    // An existing child is raised as it is, without applying the settings, but its id is still
    // written back so that the caller learns which window it got.
    if (child) {
        child->BringForward();
        settings.id = child->id;
        return;
    }
    settings.owner = id;
    manager.OpenWindow(settings);
    // An id of 0 or less counts as a failed opening; the pointer then stays null and the next call
    // tries again.
    child = settings.id > 0 ? manager.GetWindow(settings.id) : nullptr;
}
void CodeWindow::OpenSymbolWindow(WindowOptions &settings) {
    settings.space = space.id;
    OpenChild(m_SymbolWindow, Managers()->Symbol(), settings);
}
void CodeWindow::OpenSymbolWindow() {
    WindowOptions settings;
    GetContext(settings);
    OpenChild(m_SymbolWindow, Managers()->Symbol(), settings);
}
void CodeWindow::OpenRegisterWindow(WindowOptions &settings) {
    settings.owner = id;
    OpenWithContext(Managers()->Register(), settings, true);
}
void CodeWindow::OpenEventWindow(WindowOptions &settings) { OpenWithContext(Managers()->Event(), settings, false); }
// The trace and trace generation windows know this window as their owner.
void CodeWindow::OpenTraceWindow(WindowOptions &settings) {
    settings.owner = id;
    settings.kind = kKindTrace;
    OpenWithContext(Managers()->Trace(), settings, true);
}
void CodeWindow::OpenTraceGenWindow(WindowOptions &settings) {
    settings.owner = id;
    settings.kind = kKindTraceGen;
    OpenWithContext(Managers()->TraceGen(), settings, true);
}
void CodeWindow::OpenVariableWindow(WindowOptions &settings) {
    settings.owner = id;
    OpenWithContext(Managers()->Variable(), settings, true);
}
void CodeWindow::OpenExecWindow(WindowOptions &settings) {
    settings.owner = id;
    OpenWithContext(Managers()->Execution(), settings, true);
}
void CodeWindow::OpenTaskWindow() {
    WindowOptions settings;
    OpenWithContext(Managers()->Task(), settings, false);
}
void CodeWindow::OpenMapWindow(WindowOptions &settings) {
    settings.space = space.id;
    OpenChild(m_MapWindow, Managers()->Map(), settings);
}
void CodeWindow::OpenMapWindow() {
    WindowOptions settings;
    GetContext(settings);
    OpenChild(m_MapWindow, Managers()->Map(), settings);
}
void CodeWindow::OpenProfileWindow(WindowOptions &settings) {
    OpenWithContext(Managers()->Profile(), settings, false);
}

// The "core" command makes a new space and returns its number as the result. A code window is
// opened on that space and the trace window is opened from it, so the trace belongs to the new
// window and not to this one.
void CodeWindow::LoadTraceInNewSpace(const char *path) {
    if (RefusedFileName(id, path ? path : ""))
        return;
    CommandOutput output;
    if (!cmdManager.Request(id, "core", output, 1))
        return;
    std::string name = path ? path : "";
    std::string directory = DirectoryOf(name);
    if (!directory.empty())
        AddSearchDirectory(directory.c_str());
    WindowOptions settings;
    settings.space = output.result;
    CodeManager *codes = TheCodeManager();
    CodeWindow *opened = codes ? codes->OpenWindow(settings, 1) : nullptr;
    UpdateAllWindows(-1);
    if (!opened)
        return;
    // The settings went through OpenWindow for the code window, which fills in defaults. The
    // position and size are set back to -1 so that the trace window doesn't take over the code
    // window's place.
    settings.x = settings.y = settings.width = settings.height = -1;
    settings.traceFile = guitext::Cut(name, 511);
    opened->OpenTraceWindow(settings);
}

// Opening with reuseEmpty set fills a visible window that has no space, or else uses a hidden or
// new one. It does not raise a window that already shows the same task.
void CodeWindow::OpenCodeWindow() {
    if (space.id == -1)
        return;
    WindowOptions settings;
    GetContext(settings);
    if (CodeManager *manager = TheCodeManager())
        manager->OpenWindow(settings, 1);
}

// Reads the first word of the caret's line as a hexadecimal number, with or without "0x":
// "0x401000 ..." gives 0x401000. A result of 0 stands for no view, no line, no word, or a word
// that starts with no hexadecimal digit.
std::uint32_t CodeWindow::GetCaretAddress() {
    if (!m_UI || !m_UI->sourceView)
        return 0;
    int start = 0;
    std::optional<std::string> line = m_UI->sourceView->GetCurrentLineText(&start, 1);
    if (!line)
        return 0;
    char word[32];
    if (!FirstWord(line->c_str(), sizeof word, word) || !*word)
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(word, nullptr, 16));
}

// Puts the directory from the module information in front of the name: "directory: /src" and "a.c"
// give "/src/a.c", cut to 511 characters. Without the query, its answer or a directory entry the
// name comes back unchanged. As a side effect the context program becomes programId and stays so.
std::string CodeWindow::ResolveSourcePath(const char *path, int programId) {
    std::string name = path ? path : "";
    SetContextProgram(programId);
    std::optional<std::string> info;
    if (Routines().moduleInfoQuery)
        info = Routines().moduleInfoQuery(name.c_str(), programId, 0);
    if (!info)
        return name;
    std::size_t at = info->find("directory:");
    if (at == std::string::npos)
        return name;
    std::size_t start = at + std::strlen("directory:");
    std::size_t end = info->find('\n', start);
    std::string directory = info->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!directory.empty() && directory.front() == ' ')
        directory.erase(0, 1);
    directory = directory.substr(0, 510);
    std::string joined = directory + "/" + name;
    return joined.substr(0, 511);
}

// ---- The update cycle

void CodeWindow::Update(int locateExec, int taskId, int forceUpdate, int reason, int updateOnError) {
    // A hidden window keeps its old state; it is brought up to date when Initialise shows it
    // again.
    if (!visible)
        return;
    if (Tracing())
        InfoPrintf("--- CodeWindow::Update( LocateExec= %d, TaskId= %d, ForceUpdate= %d, UpdateOnErr= %d)\n", locateExec,
                   taskId, forceUpdate, updateOnError);
    // The task window's refresh passes -2: no task.
    if (taskId < -1)
        taskId = -1;
    // A fixed window keeps its file and line: its space, task and program are refreshed and the
    // controls follow, but LocateExecution is not run. forceUpdate gets past this.
    if (m_FollowMode == kFollowFixed && !forceUpdate) {
        int failed = GuardedRegion([&] {
            space.Refresh();
            program.Refresh();
            task.Refresh(1);
        });
        if (failed) {
            NoSpace();
            return;
        }
        m_State = 1;
        UpdateSensitivity();
        UpdateAssociatedWindows(0);
        return;
    }
    // The given task replaces the window's own only after it could be read, when it belongs to the
    // window's space and the window follows events. It is read into a temporary, so a task that
    // fails any of these tests leaves the window's task untouched.
    if (taskId != -1) {
        GuiTask given;
        given.id = taskId;
        int failed = GuardedRegion([&] { given.Refresh(1); });
        if (!failed && given.id != -1 && given.spaceId == space.id && m_FollowMode == kFollowEvents)
            task = given;
    }
    // 0 asks for a move to the execution point, 1 for staying at the shown location.
    // LocateExecution may still turn 1 into 0 when there is nothing to stay at.
    m_KeepSelection = locateExec ? 0 : 1;
    m_UpdateReason = reason ? reason : kReasonNone;
    LocateExecution(taskId, updateOnError);
    // This comes after LocateExecution because the other windows are handed the location and frame
    // it has just settled.
    UpdateAssociatedWindows(0);
}

namespace {

// The space that a `connect` made after the program of the ended space had ended, on the same target:
// the first later space that is connected, runs no core dump and is shown by no other code window.
// -1 when there is none.
int SpaceConnectedAfterTheEnd(const CodeWindow &ended, const std::string &target) {
    std::unique_ptr<GwObjectList> spaces = ReadSpaceList();
    if (!spaces)
        return -1;
    CodeManager *manager = TheCodeManager();
    for (int i = 0; i < spaces->count; ++i) {
        const auto *candidate = static_cast<const GuiSpace *>(spaces->At(i));
        // Later spaces are recognised by a larger id, and only the stopped and executing states
        // count as connected here.
        if (candidate->id <= ended.space.id ||
            (candidate->state != GuiSpace::kStopped && candidate->state != GuiSpace::kExecuting))
            continue;
        // Targets are compared only when both are known, so a missing target text on either side
        // does not rule the space out.
        if (!target.empty() && !candidate->targetText.empty() && candidate->targetText != target)
            continue;
        bool shown = false;
        if (manager)
            for (CodeWindow *other : manager->Visible())
                shown = shown || (other != &ended && other->space.id == candidate->id);
        if (!shown)
            return candidate->id;
    }
    return -1;
}

} // namespace

// Brings the space, task, frame and program up to date in that order, since each can take its
// default from the one before, then chooses the location and lets Refresh draw it. Callers set
// m_UpdateReason and m_KeepSelection beforehand. A failure leads to one forced retry with
// updateOnError set; that run takes no frame from the call stack window or the task and gives up
// quietly if it fails too.
void CodeWindow::LocateExecution(int taskId, int updateOnError) {
    if (!visible)
        return;
    // A window without a space takes the first one in the list and makes it its home space.
    if (space.id == -1) {
        GuardedRegion([&] {
            std::unique_ptr<GwObjectList> spaces = ReadSpaceList();
            if (spaces && spaces->count > 0) {
                space.id = static_cast<GuiSpace *>(spaces->At(0))->id;
                m_HomeSpace = space.id;
            }
        });
    } else if (m_EndedSpace == space.id) {
        // The program of the window's space has ended; connecting to its target again makes a new
        // space, where the program runs anew (as Restart's advice says): the window goes with it.
        GuardedRegion([&] {
            const int next = SpaceConnectedAfterTheEnd(*this, m_ConnectedTarget);
            if (next == -1)
                return;
            // The home space moves along, so a later NoSpace closes the windows of the new space.
            // A home that was already given up stays at -1.
            space.id = next;
            if (m_HomeSpace != -1)
                m_HomeSpace = next;
            // The old task and program belong to the ended space. Clearing them lets the steps
            // below take both from the new one, and m_KeepSelection at 0 sends the view to its
            // execution point.
            task.Clear();
            program.id = -1;
            m_EndedSpace = -1;
            m_KeepSelection = 0;
        });
    }
    // A file opened from settings or chosen in the module list is shown for its own sake, so the
    // checks below let it pass without a space or a readable program.
    bool forFile = m_UpdateReason == kReasonSettingsFile || m_UpdateReason == kReasonModule;
    bool emptied = false;
    int failed = GuardedRegion([&] {
        // Guarded on its own so that a space that can't be read does not count as a failed update;
        // the id and state left afterwards decide what happens.
        GuardedRegion([&] { space.Refresh(); });
        if (space.id == -1 || space.state == GuiSpace::kNone) {
            if (!forFile) {
                NoSpace();
                emptied = true;
                return;
            }
        }
        if (space.state == GuiSpace::kNotConnected) {
            // A space that is no longer connected runs no task: no execution point shows.
            task.Clear();
            // A space seen connected before has lost its target: its program has ended (or the
            // link broke), which the message line says until the space is connected again.
            if (m_ConnectedSpace == space.id)
                m_EndedSpace = space.id;
            m_ConnectedSpace = -1;
        } else {
            // The space and its target are remembered while connected. This is how a later loss of
            // the connection is recognised and how a new space on the same target is found.
            if (space.state == GuiSpace::kStopped || space.state == GuiSpace::kExecuting) {
                m_ConnectedSpace = space.id;
                m_ConnectedTarget = space.targetText;
                m_EndedSpace = -1;
            }
            // The task passed in is used here only when the window has none, and again only if it
            // belongs to this space. Failing that, the space's own current task is taken.
            if (taskId != -1 && task.id == -1) {
                GuiTask given;
                given.id = taskId;
                if (GuardedRegion([&] { given.Refresh(1); }) == 0 && given.id != -1 &&
                    given.spaceId == space.id)
                    task = given;
            }
            if (task.id == -1 && space.taskId != -1)
                task.id = space.taskId;
        }
        // The frame is settled in steps: the one chosen in the call stack window, dropped again at
        // a new stop, then the one the task itself reports. Without a task it ends as -1.
        frameId = -1;
        if (m_CallstackWindow && !updateOnError)
            frameId = m_CallstackWindow->GetFrame();
        int read = 0;
        if (task.id != -1)
            read = GuardedRegion([&] { task.Refresh(1); }) == 0;
        if (read && task.id != -1) {
            // At a new stop the frames are those of the new stop: the number chosen before names
            // another call (frames count from the outermost one), so the innermost frame is shown.
            if (task.id != m_StopTask || task.location.addressText != m_StopAddress) {
                if (!updateOnError && m_UpdateReason != kReasonFrame && m_UpdateReason != kReasonProgram)
                    frameId = -1;
                m_StopTask = task.id;
                m_StopAddress = task.location.addressText;
            }
            if (frameId == -1 && !updateOnError)
                frameId = task.ReadWhere();
            // The task's program is taken when the window has none or moves to the execution
            // point. Otherwise a program the user chose stays.
            if (task.programId != -1 && (program.id == -1 || m_KeepSelection == 0))
                program.id = task.programId;
        }
        if (task.id == -1)
            frameId = -1;
        // An unreadable program ends the update through the failure path below, except for a file
        // that is shown for its own sake.
        if (GuardedRegion([&] { program.Refresh(); }) != 0 && !forFile)
            ThrowException(kGuiNoEngineData);
        // With no module to show, the window counts as a plain text file until LoadSourceFile
        // finds a module.
        if (Current(location).module.empty()) {
            m_ModuleState = 3;
            Element(kCodeElemSource).Clear();
            if (program.id != -1) {
                if (program.id == task.programId) {
                    // There is no location to stay at and the program is the task's own, so the
                    // view goes to the execution point after all.
                    if (m_KeepSelection == 1)
                        m_KeepSelection = 0;
                } else {
                    // The chosen program is not the one the task runs, and the instruction listing
                    // is made from the task's address, so the source view is used instead.
                    m_ShowInstructions = 0;
                }
            }
        }
        if (!forFile && (taskId == -1 || taskId == task.id) && m_KeepSelection == 0) {
            // The location is replaced here only when the module changes. Within the same module
            // LoadSourceFile brings the line up to date.
            if (task.id != -1 && Current(location).module != Current(task.location).module)
                location = task.location;
            // The task stands at an address without a source line. Unless instructions are wanted,
            // or the user has declined the missing source, the backtrace is searched for a frame
            // that has a source location, and that one is shown. The search ends at the first line
            // with a bracketed location, whether or not it can be used.
            if (!m_ShowInstructions && !m_SourceMissing && task.location.addressForm && task.id != -1) {
                std::vector<std::string> lines;
                int code = QueryBacktrace(task.id, lines, 1, 1);
                if (code == 0) {
                    for (const std::string &line : lines) {
                        if (line.find(" at <") == std::string::npos)
                            continue;
                        // The frame line names its location after " at ": "<module line ...>".
                        std::size_t at = line.find(" at <");
                        // The cut keeps both brackets. In "main at <a.c 12>" the match starts at 4
                        // and '>' is at 15, so 8 characters from position 8 give "<a.c 12>".
                        std::size_t end = line.find('>', at);
                        GuiLocation found;
                        found.Parse(line.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 3), 1);
                        if (found.valid && !found.addressForm) {
                            location = found;
                            // An empty m_ShownFile makes LoadSourceFile read the file again.
                            m_ShownFile.clear();
                            task.location = location;
                        }
                        break;
                    }
                } else if (code == 13) {
                    Element(kCodeElemMessage).SetText("Out of Memory Error", 0);
                } else if (code != 9) {
                    // Code 9 is passed over without a message; other codes that are neither 0 nor
                    // 13 show the engine's last error.
                    cmdManager.DisplayLastError(id);
                }
            }
        }
        // LoadSource falls back to instructions when m_ExecNoSource is set. The flag is taken from
        // whichever location will be shown: the task's when moving to it, otherwise the window's
        // own.
        if (m_KeepSelection == 0) {
            m_ExecNoSource = task.location.addressForm;
        } else {
            m_ExecNoSource = location.addressForm;
            m_KeepSelection = 2;
        }
        int pushed = PushContext(0) == 0;
        Refresh(1);
        if (pushed)
            PopContext();
    });
    // The retry forces the update, so it also gets past a fixed follow mode. Its last argument
    // stops a second failure from starting yet another one.
    if (failed && !emptied) {
        if (updateOnError)
            return;
        GuardedRegion([&] { Update(1, -1, 1, 0, 1); });
    }
}

// Loads the text and then brings everything around it into line: caret, names, title, child
// windows and controls. The order matters, because the later parts read what the load left in
// location, m_ModuleState and m_InstructionView.
void CodeWindow::Refresh(int reload) {
    bool forFile = m_UpdateReason == kReasonSettingsFile || m_UpdateReason == kReasonModule;
    if (space.id == -1 && !forFile) {
        NoSpace();
        return;
    }
    RefreshTaskMenu();
    RefreshProgramMenu();
    // Cleared before the load, so that a message found after SetTitle can only come from this
    // load.
    m_LoadMessage.clear();
    if (reload)
        LoadSource();
    PlacePendingCaret();
    // The load can end in NoSpace, which hides the window when others are visible; there is
    // nothing left to draw then.
    if (!visible)
        return;
    ShowModuleName(nullptr);
    if (m_UI && m_UI->programMenu)
        m_UI->programMenu->SelectText(program.GetLabel().c_str());
    GuiElement &source = Element(kCodeElemSource);
    if (m_InstructionView) {
        source.SetText("Instruction Code", 0);
    } else if (m_ModuleState == 3) {
        source.SetText("Text File", 0);
        SetExecMark(-1);
    } else {
        source.SetText("Source Code", 0);
        // A frame or program choice does not refresh the call stack window here, so the frame
        // chosen in it stays. In other cases it gets the new context first and is then asked which
        // frame it shows.
        if (m_UpdateReason != kReasonFrame && m_UpdateReason != kReasonProgram && m_CallstackWindow) {
            WindowOptions settings;
            GetContext(settings);
            m_CallstackWindow->UpdateWith(settings, 0);
            int frame = m_CallstackWindow->GetFrame();
            if (frame != -1)
                frameId = frame;
        }
    }
    SetTitle();
    // A message of the load (a listing refused, a file not opened) stays in the message line that
    // the title's "Space %d" would otherwise take.
    if (!m_LoadMessage.empty())
        Element(kCodeElemMessage).SetText(m_LoadMessage.c_str(), 0);
    // This must precede UpdateSensitivity, which reads the caret's line and m_CaretInfoShown to
    // decide on the breakpoint entries.
    ShowCaretInfo(1);
    // 0 means no space, 2 no task, 3 a plain text file and 1 a task with code. The tests run in
    // that order, so a text file shown without a task gets 2, not 3.
    m_State = space.id == -1 ? 0 : task.id == -1 ? 2 : m_ModuleState == 3 ? 3 : 1;
    UpdateSensitivity();
    RefreshEvents();
    for (DebuggerWindow *child : {m_SymbolWindow, m_MapWindow}) {
        if (!child)
            continue;
        WindowOptions settings;
        GetContext(settings);
        child->UpdateWith(settings, 0);
    }
}

void CodeWindow::LoadSource() {
    bool forFile = m_UpdateReason == kReasonSettingsFile || m_UpdateReason == kReasonModule;
    // A file shown for its own sake is always text. Otherwise a location without a source line
    // forces instructions, and failing that the user's own choice counts.
    m_InstructionView = forFile ? 0 : (m_ExecNoSource ? m_ExecNoSource : m_ShowInstructions);
    // The listing replaces the text in the view, so forgetting the file makes sure it is read
    // again on the way back to source.
    if (m_InstructionView)
        m_ShownFile.clear();
    if (space.id == -1 && !forFile) {
        NoSpace();
        return;
    }
    if (!m_InstructionView)
        LoadSourceFile(m_KeepSelection == 0);
    // Tested again instead of using an else, because LoadSourceFile turns m_InstructionView on
    // when the user declines to name a missing source file.
    if (m_InstructionView) {
        m_ModuleState = 0;
        DisplayInstructions();
    }
}

// Finds the module behind the location, reads its file if the view doesn't already hold it, then
// places the caret and the execution mark. locating is true when the view is to follow the
// execution point.
void CodeWindow::LoadSourceFile(bool locating) {
    bool forFile = m_UpdateReason == kReasonSettingsFile || m_UpdateReason == kReasonModule;
    GwSourceWindow *view = m_UI->sourceView;
    foundThroughMain_ = 0;
    // With a program but no task and nothing shown or chosen yet, the entry of "main" becomes the
    // starting location. An answer that begins with '(' is not taken as one.
    if (program.id != -1 && task.id == -1 && m_ShownFile.empty() && Current(location).module.empty()) {
        GuardedRegion([&] {
            CommandOutput output;
            if (cmdManager.RequestSymbol(id, "entry ", "\"main\"", nullptr, output, 0, nullptr) && output.LineCount() > 0 &&
                !output.lines[0].empty() && output.lines[0][0] != '(' && SetLocationFromText(output.lines[0].c_str()))
                foundThroughMain_ = 1;
        });
    }
    GuiLocation::Entry &entry = Current(location);
    // A file that is already in the view with the right tab size is not read again; then only the
    // caret and the mark move.
    bool needed = entry.module != m_ShownFile || (!m_ShownFile.empty() && GetTabSize() != m_TabSize);
    bool loaded = false;
    int foundProgram = program.id;
    if (needed) {
        // The file counts as plain text until a module is found: 1 means the window's own program
        // has it, 2 another program of the space.
        m_ModuleState = 3;
        // The directory of a file shown for its own sake joins the search path once the file was
        // read: a name refused leaves no trace in the search path or in a session saved later.
        const std::string fileDirectory = forFile ? DirectoryOf(entry.module) : std::string();
        // Only a location of a single level is searched by name. Deeper include levels are taken
        // as belonging to the program and go straight to 1.
        if (location.count <= 1 && !entry.module.empty()) {
            int failed = GuardedRegion([&] {
                if (program.id != -1) {
                    SetContextProgram(program.id);
                    std::vector<std::string> names = ReadModuleNames(id);
                    // The program's own spelling replaces the user's, so that later plain
                    // comparisons with the task's module succeed. entry refers into location, so
                    // the location itself changes here.
                    if (const std::string *name = FindModule(names, entry.module, false)) {
                        entry.module = *name;
                        m_ModuleState = 1;
                        return;
                    }
                }
                // The other programs are tried only after the window's own had no match, and with
                // the stricter rule that drops a single leading dot.
                std::unique_ptr<GwObjectList> programs = ReadProgramList(space.id);
                for (int i = 0; programs && i < programs->count; ++i) {
                    auto *other = static_cast<GuiProgram *>(programs->At(i));
                    if (other->id == program.id)
                        continue;
                    SetContextProgram(other->id);
                    std::vector<std::string> names = ReadModuleNames(id);
                    if (const std::string *name = FindModule(names, entry.module, true)) {
                        entry.module = *name;
                        m_ModuleState = 2;
                        foundProgram = other->id;
                        return;
                    }
                }
            });
            if (failed) {
                SetContextProgram(program.id);
                if (!forFile)
                    ThrowException(kGuiNoEngineData);
            }
        } else if (location.count > 1) {
            m_ModuleState = 1;
        }
        // The search may have left the context on another program, so it is put back before the
        // source file is looked for.
        SetContextProgram(program.id);
        view->showLineNumbers = 1;
        // The memory of a declined file holds for that module alone; any other module is looked
        // for afresh.
        if (m_MissingSourceFile != entry.module) {
            m_MissingSourceFile.clear();
            m_SourceMissing = 0;
        }
        int status = kSourceFound;
        std::string refused;
        std::FILE *file = entry.module.empty() ? nullptr
                                               : LocateSourceFile(entry.module.c_str(), foundProgram,
                                                                  foundThroughMain_ ? nullptr : this, &status,
                                                                  locating ? 1 : 0, &refused);
        // A program that was only just entered through "main" and has no source shows its symbols
        // instead of an error message.
        if (!file && foundThroughMain_) {
            OpenSymbolWindow();
            return;
        }
        // The user declined to name the source while the view was following execution. The switch
        // to instructions is picked up by LoadSource, and m_SourceMissing keeps the next update
        // from searching the backtrace for a source line again.
        if (!file && status == kSourceDeclined && locating) {
            m_InstructionView = 1;
            m_SourceMissing = 1;
            m_ShownFile.clear();
            m_MissingSourceFile = Current(task.location).module;
            return;
        }
        if (file && view->TakeText(file) > 0) {
            loaded = true;
            m_ShownFile = entry.module;
            // m_ShownFile has to be set first: GetTabSize looks the size up by the path of the
            // file shown.
            m_TabSize = GetTabSize();
            view->SetLineNumbers(m_TabSize);
            if (!fileDirectory.empty() && Routines().addSearchDirectory)
                Routines().addSearchDirectory(fileDirectory.c_str());
        }
        // With a declined file no message appears, as the user already knows. Otherwise the reason
        // for the refusal is added when there is one.
        if (!loaded && status != kSourceDeclined && !refused.empty())
            ShowLoadMessage(FormatText("Cannot open file: %s: %s", entry.module.c_str(), refused.c_str()));
        else if (!loaded && status != kSourceDeclined)
            ShowLoadMessage(FormatText("Cannot open file: %s", entry.module.c_str()));
    }
    GuiLocation::Entry &shown = Current(location);
    // The file was found in another program, so the window changes to that program now and treats
    // the module as its own from here on.
    if (m_ModuleState == 2) {
        program.id = foundProgram;
        GuardedRegion([&] { program.Refresh(); });
        m_ModuleState = 1;
    }
    const GuiLocation::Entry &exec = Current(task.location);
    if (m_ModuleState == 1) {
        // These four reasons bring a line of their own, which the execution line must not replace.
        // A freshly read file otherwise opens at the execution line if the task stands in it.
        bool keepsLine = m_UpdateReason == kReasonExitInclude || m_UpdateReason == kReasonFrame ||
                         m_UpdateReason == kReasonGoto || m_UpdateReason == kReasonFindProcedure;
        if (loaded && !keepsLine && shown.module == exec.module)
            shown.line = exec.line;
        // The source view takes the execution point only where it has a line: an address form
        // (a task the menu took after the location was read) would make the caret's label an
        // address that no statement is found for.
        if (locating && task.id != -1 && !task.location.addressForm)
            location = task.location;
    }
    // Fetched anew because location may have been replaced as a whole above, and the current level
    // can be a different one now.
    GuiLocation::Entry &current = Current(location);
    view->LocateTo(current.line);
    view->SelectLine(current.line);
    // -1 shows no mark. After a frame choice the mark goes to that frame's line; otherwise it
    // appears only when the shown file is the one the task stands in.
    int mark = -1;
    if (task.id != -1) {
        if (m_UpdateReason == kReasonFrame)
            mark = current.line;
        else if (!m_ShownFile.empty() && m_ShownFile == exec.module)
            mark = exec.line;
    }
    SetExecMark(mark);
}

// Also writes the message line, which is why Refresh puts a load message back after calling this.
void CodeWindow::SetTitle() {
    if (space.id == -1) {
        Element(kCodeElemTitle).SetText(FormatText("Code[%d]: (No Space)", m_Serial).c_str(), 0);
        Element(kCodeElemMessage).SetText("No Space", 0);
        return;
    }
    // The end of the space's program is said where the user looks (the console, which says it too,
    // is often hidden), with what to do to run it again.
    const bool ended = m_EndedSpace == space.id && space.state == GuiSpace::kNotConnected;
    Element(kCodeElemMessage)
        .SetText(ended ? FormatText("The program of space %d has ended: its target is no longer connected. Connect to "
                                    "the target again to run the program anew.",
                                    space.id)
                             .c_str()
                       : FormatText("Space %d", space.id).c_str(),
                 0);
    if (m_ModuleState == 3) {
        Element(kCodeElemTitle).SetText(FormatText("Code[%d]: %s", m_Serial, m_ShownFile.c_str()).c_str(), 0);
        return;
    }
    // The title is put together from parts: with serial 2, module /src/main.c and task 5 it reads
    // "Code[2]: main.c : task 5 : ", then the space's label, then " : STOPPED" for a stopped
    // space.
    std::string head;
    const std::string &module = Current(location).module;
    if (m_InstructionView)
        head = FormatText("Code[%d]: Instructions : ", m_Serial);
    else if (!module.empty())
        head = FormatText("Code[%d]: %s : ", m_Serial, BaseName(module.c_str()));
    else
        head = FormatText("Code[%d]: ", m_Serial);
    std::string taskPart = task.id == -1 ? std::string("(No Task) : ") : FormatText("task %d : ", task.id);
    std::string title = head + taskPart + space.GetLabel(1);
    if (space.state == GuiSpace::kStopped)
        title += " : STOPPED";
    Element(kCodeElemTitle).SetText(title.c_str(), 0);
}

// The text is shown at once and also kept in m_LoadMessage, so that Refresh can restore it after
// SetTitle has written the space's message.
void CodeWindow::ShowLoadMessage(const std::string &text) {
    m_LoadMessage = text;
    Element(kCodeElemMessage).SetText(text.c_str(), 0);
}

void CodeWindow::SetTitleText(const char *text) {
    Element(kCodeElemTitle).SetText(FormatText("Code[%d]: %s", m_Serial, text ? text : "").c_str(), 0);
}

// Empties the window after its space is gone or the engine has failed to answer. The ids are
// cleared before the controls and the title are redrawn, as those read the ids to decide what to
// show.
void CodeWindow::NoSpace() {
    if (Tracing())
        InfoPrintf("--- CodeWindow::NoSpace()\n");
    location.Clear();
    task.Clear();
    program.Clear();
    space.Clear();
    frameId = -1;
    m_ModuleState = 0;
    if (m_UI && m_UI->sourceView) {
        SetExecMark(-1);
        m_UI->sourceView->SelectLine(1);
    }
    m_ShownFile.clear();
    m_InstructionView = m_ExecNoSource = m_CaretInfoShown = m_State = 0;
    // With m_State at 0 and no space this turns the space and step controls off and sends no
    // events query.
    UpdateSensitivity();
    m_EventList.clear();
    if (m_UI && m_UI->sourceView)
        m_UI->sourceView->RedrawMarkers();
    Element(kCodeElemSource).Clear();
    SetTitle();
    RefreshTaskMenu();
    RefreshProgramMenu();
    ShowModuleName(nullptr);
    for (DebuggerWindow *child : {m_SymbolWindow, m_MapWindow, m_CallstackWindow})
        if (child)
            child->Hide();
    std::vector<DebuggerWindow *> associated;
    // Emptied first for the same reason as in Hide: a closing window may come back to this list.
    associated.swap(m_AssociatedWindows);
    for (DebuggerWindow *other : associated)
        other->Close(0);
    CodeManager *manager = TheCodeManager();
    // m_HomeSpace still names the space after it was cleared above. The other windows on it are
    // closed once, and -1 keeps a repeated call from doing so again.
    if (m_HomeSpace != -1) {
        if (manager)
            manager->CloseSpaceWindows(id, m_HomeSpace);
        m_HomeSpace = -1;
    }
    // The last visible code window stays open, empty, while one of several is hidden.
    if (manager && visible && manager->CountVisible() > 1)
        Hide();
}

// ---- Printing the selection

std::string CodeWindow::PrintCommand(const std::string &expression, const char *prefix, int asString) {
    // Builds, for task 5, prefix "*", expression "x" and frame 2, a line like: print 5 *x -scope
    // <a.c 12> -f 2, with the words passed through QuoteCommandWord. The task and the frame are
    // left out when they are -1.
    std::string line = "print ";
    if (task.id != -1)
        line += FormatText("%d ", task.id);
    line += QuoteCommandWord(prefix + expression);
    // Only a label in angle brackets is a scope that can be sent; an empty label or any other form
    // is left out.
    std::string scope = location.GetLabel();
    if (!scope.empty() && scope[0] == '<')
        line += " -scope " + QuoteCommandWord(scope);
    if (frameId != -1)
        line += FormatText(" -f %d", frameId);
    if (asString)
        line += " -s";
    return line;
}

// Prints the selected text in one of two ways: a hexadecimal number is taken as an address whose
// contents are described, anything else as an expression to evaluate. When both flags are set,
// indirect wins for an expression.
void CodeWindow::PrintSelection(int indirect, int asString) {
    std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText();
    if (!selected || selected->empty())
        return;
    const std::string &text = *selected;
    // "#1F", "0x1F" and "0X1F" count as addresses; "1F" does not and goes the way of an
    // expression.
    bool hex = text[0] == '#' || (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    if (!hex) {
        // A watched item of its own: "(task N) name = value", or the engine's error in brackets.
        const char prefix = indirect ? '*' : asString ? '$' : ' ';
        int failed = GuardedRegion([&] {
            VariableItem item(nullptr, text, prefix, location.GetLabel(), task.id, kVarDecimal, frameId, nullptr,
                              space.id, program.id);
            int pushed = item.PushContext(0, id);
            std::string shown = item.PrintText(id);
            if (pushed)
                item.PopContext();
            cmdManager.DisplayText(shown, 1);
        });
        if (failed)
            NoSpace();
        return;
    }
    int failed = GuardedRegion([&] {
        int pushed = PushContext(0) == 0;
        std::string described;
        int ran = MemManager::DescribeBytes(id, text.c_str(), 8, described, indirect);
        if (pushed)
            PopContext();
        if (ran)
            cmdManager.DisplayText(described + "\n", 1);
    });
    if (failed)
        Update();
}

// ---- Control states

void CodeWindow::UpdateCloseSensitivity() {
    // The last visible code window can't be closed, so the button works only with two or more of
    // them. The count covers other windows too, which is why the manager calls this on each
    // visible one.
    CodeManager *manager = TheCodeManager();
    Element(kCodeElemClose).SetSensitive(manager && manager->CountVisible() > 1);
}

// A running command keeps the button usable even in a window without a space, so this looks at
// more than the window's own state.
void CodeWindow::ShowStopButton() {
    if (!m_UI || !m_UI->stopButton)
        return;
    const bool executing = m_State != 0 && space.id != -1 && space.state == GuiSpace::kExecuting;
    m_UI->stopButton->SetSensitive(executing || cmdManager.commandRunning);
}

// Each state but executing will do, so a program whose target is no longer connected can be
// restarted too.
bool CodeWindow::CanRestart() const {
    return m_State != 0 && space.id != -1 && space.state != GuiSpace::kExecuting;
}

// Sets the controls from m_State, the caret information, the selection and the space's state, so
// those have to be settled first. It asks the engine about events and the trace buffer, so a call
// is not free.
void CodeWindow::UpdateSensitivity() {
    if (!m_UI)
        return;
    UpdateCloseSensitivity();
    bool hasSelection = false;
    if (std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText())
        hasSelection = !selected->empty();
    bool lineHasEvent = false;
    // In an instruction view the deletion of a breakpoint is offered without asking, as the query
    // below works with a source statement's label.
    if (m_InstructionView) {
        lineHasEvent = true;
    } else {
        std::string label = location.GetLabel();
        if (!label.empty() && label[0] != '(' && space.id != -1) {
            GuardedRegion([&] {
                CommandOutput output;
                lineHasEvent = cmdManager.Request(id, FormatText("%s -space %d -statement %s", "events", space.id,
                                                                 QuoteCommandWord(label).c_str()),
                                                  output, 0) &&
                               !UserEventLines(output.lines).empty();
            });
        }
    }
    GuiElement *logging = &Element(kCodeElemLogging);
    // Without a log file there is nothing to log to, so logging is switched off as well as greyed
    // out.
    if (m_LogFile.empty()) {
        logging->SetSensitive(0);
        m_Logging = 0;
    } else {
        logging->SetSensitive(1);
    }
    Element(kCodeElemLogging).SetToggle(m_Logging);
    Element(kCodeElemChangeExecLine).SetSensitive(m_CaretInfoShown && !m_InstructionView);
    Element(kCodeElemGotoLine).SetSensitive(!m_InstructionView);

    static constexpr int kSpaceActions[] = {kCodeElemStop, kCodeElemGo, kCodeElemRestartItem,
                                            kCodeElemIdentifyRuntime, kCodeElemLoadProgramItem, kCodeElemEvents,
                                            kCodeElemTask, kCodeElemTrace, kCodeElemTraceGen, kCodeElemProfile,
                                            kCodeElemCode, kCodeElemVariable, kCodeElemMemory, kCodeElemRegister,
                                            kCodeElemExecution, kCodeElemCallstack, kCodeElemSymbols, kCodeElemMap,
                                            kCodeElemDeleteAll, kCodeElemSaveCoreItem, kCodeElemLoadDbgItem};
    if (m_State == 0 || space.id == -1) {
        // The actions are switched as one group, and the branch below then corrects the few that
        // depend on the space's state. An action left out of the list keeps its old setting.
        for (int element : kSpaceActions)
            Element(element).SetSensitive(0);
    } else {
        for (int element : kSpaceActions)
            Element(element).SetSensitive(1);
        Element(kCodeElemGo).SetSensitive(space.state == GuiSpace::kStopped);
        Element(kCodeElemStop).SetSensitive(space.state == GuiSpace::kExecuting);
        Element(kCodeElemRestartItem).SetSensitive(CanRestart());
        if (space.targetText == "core")
            Element(kCodeElemLoadProgramItem).SetSensitive(0);
    }
    ShowStopButton();

    static constexpr int kStepControls[] = {kCodeElemOver, kCodeElemOut, kCodeElemStep, kCodeElemTo,
                                            kCodeElemStepInstruction, kCodeElemStepMinimal,
                                            kCodeElemStepThruMinimal, kCodeElemStepLine};
    // No stepping without a space, without a task or in a plain text file. The entries that work
    // on a file alone are then decided one by one.
    if (m_State == 0 || m_State == 2 || m_State == 3 || m_State == 5 || task.id == -1) {
        for (int element : kStepControls)
            Element(element).SetSensitive(0);
        Element(kCodeElemInstructions).SetSensitive(0);
        // Breakpoints and variables need no task, only a file on show, so they can be used before
        // the program runs.
        bool fileShown = (m_State == 2 || m_State == 5) && !m_ShownFile.empty();
        Element(kCodeElemSetBreakpoint).SetSensitive(fileShown && m_CaretInfoShown);
        Element(kCodeElemDeleteBreakpoint).SetSensitive(fileShown && lineHasEvent);
        for (int element : {kCodeElemDisplayVariable, kCodeElemPrintVariable, kCodeElemPrintIndirect,
                            kCodeElemPrintString})
            Element(element).SetSensitive(fileShown && hasSelection);
        Element(kCodeElemLoc).SetSensitive(m_State == 3 || m_State == 5);
        bool includes = m_State == 2 || m_State == 5;
        Element(kCodeElemEnterInclude).SetSensitive(includes);
        Element(kCodeElemExitInclude).SetSensitive(includes && location.count > 1);
        Element(kCodeElemFindProcedure).SetSensitive(m_State != 0);
    } else {
        // Both flags are tested: m_InstructionView is what the view shows now, m_ShowInstructions
        // what the user asked for.
        bool sourceMode = !m_InstructionView && !m_ShowInstructions;
        bool notExecuting = task.stateText != "executing";
        Element(kCodeElemSetBreakpoint).SetSensitive(m_CaretInfoShown);
        for (int element : {kCodeElemDisplayVariable, kCodeElemPrintVariable, kCodeElemPrintString,
                            kCodeElemPrintIndirect})
            Element(element).SetSensitive(sourceMode && hasSelection);
        Element(kCodeElemFindProcedure).SetSensitive(sourceMode);
        Element(kCodeElemEnterInclude).SetSensitive(sourceMode);
        Element(kCodeElemExitInclude).SetSensitive(sourceMode && location.count > 1);
        Element(kCodeElemLoc).SetSensitive(1);
        Element(kCodeElemOpenText).SetSensitive(1);
        Element(kCodeElemDeleteBreakpoint).SetSensitive(lineHasEvent);
        Element(kCodeElemOut).SetSensitive(sourceMode && notExecuting);
        for (int element : {kCodeElemTo, kCodeElemStep, kCodeElemOver, kCodeElemStepInstruction, kCodeElemStepMinimal,
                            kCodeElemStepThruMinimal, kCodeElemStepLine})
            Element(element).SetSensitive(notExecuting);
        GuiElement &instructions = Element(kCodeElemInstructions);
        // The button names the view it would switch to, not the one on show.
        instructions.SetText(m_ShowInstructions ? "Source code" : "Instructions", 0);
        // Where the execution point has no source line there is nothing to switch back to, so the
        // button is off.
        instructions.SetSensitive(Current(location).line >= 1 && !m_ExecNoSource);
    }

    if (Element(kCodeElemSetBreakpoint).IsSensitive()) {
        bool traceReady = false;
        // Declared outside the guarded region so that the context is popped even when the request
        // inside it fails.
        int pushed = 0;
        GuardedRegion([&] {
            pushed = PushContext(0) == 0;
            CommandOutput output;
            if (cmdManager.Request(id, FormatText("%s -p", "tracebuffer"), output, 0))
                for (const std::string &line : output.lines)
                    traceReady = traceReady || line.find("Buffer set up") != std::string::npos;
        });
        if (pushed)
            PopContext();
        Element(kCodeElemBreakTraceOn).SetSensitive(traceReady);
        Element(kCodeElemBreakTraceOff).SetSensitive(traceReady);
        Element(kCodeElemBreakOnTask).SetSensitive(task.id != -1);
        Element(kCodeElemBreakOnFrame).SetSensitive(frameId != -1);
    } else {
        // The loop needs the ids from kCodeElemBreakOnFrame to kCodeElemBreakTraceOff to stay
        // consecutive.
        for (int element = kCodeElemBreakOnFrame; element <= kCodeElemBreakTraceOff; ++element)
            Element(element).SetSensitive(0);
    }
}

// ---- Choosing and viewing

int CodeWindow::SetLocationFromText(const char *text) {
    // Parsed into a temporary, so a text that can't be used leaves the shown location as it was. A
    // bare address is refused as well, because callers want a source line.
    GuiLocation parsed;
    parsed.Parse(text ? text : "", 1);
    if (!parsed.valid || parsed.addressForm)
        return 0;
    location = parsed;
    return 1;
}

// Calls LocateExecution directly, so it also moves a window whose follow mode is fixed.
// kReasonGoto keeps the line of the text from being replaced by the execution line.
void CodeWindow::GotoLocation(const char *text) {
    if (!SetLocationFromText(text))
        return;
    m_ShowInstructions = 0;
    m_UpdateReason = kReasonGoto;
    m_KeepSelection = 1;
    LocateExecution(-1, 0);
}

// Accepts either a menu label or, with a null text, a program number. The present program and an
// unreadable number change nothing; a program that can't be read empties the window.
void CodeWindow::ProgramSelected(const char *text, int programId) {
    if (text) {
        if (program.GetLabel() == text)
            return;
        programId = ParseDecimal(text);
    }
    if (programId == -1 || programId == program.id)
        return;
    int failed = GuardedRegion([&] {
        program.id = programId;
        program.Refresh();
    });
    if (failed) {
        NoSpace();
        return;
    }
    if (m_ExecNoSource) {
        m_UpdateReason = kReasonProgram;
        m_KeepSelection = 0;
        LocateExecution(-1, 0);
    } else {
        // The old location belongs to the previous program. With it gone, LoadSourceFile can start
        // at the entry of "main" when there is no task.
        location.Clear();
        m_ShownFile.clear();
        Update(0, -1, 0, kReasonProgram, 0);
    }
}

// Names that begin with '(' are placeholders such as "(No module)" and are ignored, as is the file
// already shown. The name is copied before Reset clears the window's own strings, and the space
// and task survive that reset.
void CodeWindow::ModuleSelected(const char *fileName) {
    if (!fileName || *fileName == '(' || m_ShownFile == fileName)
        return;
    std::string name = fileName;
    Reset(1);
    m_ShowInstructions = 0;
    location.SetFile(name);
    m_UpdateReason = kReasonModule;
    m_KeepSelection = 1;
    LocateExecution(-1, 0);
}

// Takes the task whose number the label starts with and moves to its execution point. A task that
// can't be read empties the window instead of leaving it on a half-changed context.
void CodeWindow::TaskSelected(const char *text) {
    if (Tracing())
        InfoPrintf("--- CodeWindow::TaskSelected( %s )\n", text ? text : "");
    if (!text || task.GetLabel() == text)
        return;
    int taskId = ParseDecimal(text);
    if (taskId == -1)
        return;
    int failed = GuardedRegion([&] {
        task.id = taskId;
        task.Refresh(1);
    });
    if (failed) {
        NoSpace();
        return;
    }
    m_UpdateReason = kReasonTask;
    m_KeepSelection = 0;
    LocateExecution(-1, 0);
}

// Lists the instructions around an address in place of the source. The call stack window is
// updated first, except when the choice of a frame led here, since that window already shows the
// choice.
void CodeWindow::DisplayInstructions() {
    if (m_CallstackWindow && m_UpdateReason != kReasonFrame) {
        WindowOptions settings;
        GetContext(settings);
        settings.instructions = 1;
        m_CallstackWindow->UpdateWith(settings, 0);
    }
    if (task.id == -1)
        return;
    // After a frame choice the address of that frame is wanted, which is in location; otherwise
    // the task's own position is used.
    std::string address = m_UpdateReason == kReasonFrame ? location.addressText : task.location.addressText;
    int failed = GuardedRegion([&] {
        CommandOutput output;
        if (cmdManager.Request(id, FormatText("%s %s %d %d -instruction", "display", address.c_str(), 512, 512), output,
                               0)) {
            char **lines = nullptr;
            int count = CmdManager::GetStringArrayFromDebOutput(output, &lines);
            Element(kCodeElemSource).Clear();
            if (count == -1)
                return;
            if (count > 0)
                m_UI->sourceView->SetLines(lines, count);
            CmdManager::FreeStringArray(lines, count);
            // The rows are instructions, so line numbers are off. LoadSourceFile turns them on
            // again when it next reads a file.
            m_UI->sourceView->showLineNumbers = 0;
            m_UI->sourceView->LocateTo2(address.c_str());
            location.addressText = task.location.addressText;
        } else if (cmdManager.lastErrorCode == kErrorNotInScope) {
            // The command manager's class of the engine's text, not the engine's own error number.
            ShowLoadMessage("Invalid iptr address\n" + cmdManager.lastErrorText.value_or(""));
        } else {
            // Shown in the command window, and kept in this window's message line too: without a
            // command window the report lands in the first window, which the title would overwrite.
            cmdManager.DisplayLastError(0);
            ShowLoadMessage(cmdManager.lastErrorText.value_or(""));
        }
    });
    if (failed)
        NoSpace();
}

void CodeWindow::ToggleInstructionView() {
    if (!m_ShowInstructions) {
        m_ShowInstructions = 1;
        m_UI->sourceView->SelectLine(1);
        Element(kCodeElemInstructions).SetText("Source code", 0);
    } else {
        m_ShowInstructions = 0;
        m_UI->sourceView->SelectLine(1);
        Element(kCodeElemInstructions).SetText("Instructions", 0);
        // The view still holds the listing, so the file must be forgotten to have its text read
        // again.
        m_ShownFile.clear();
    }
    Update(0, -1, 0, kReasonInstructions, 0);
}

bool CodeWindow::NumberClickBelowText() {
    if (!m_UI)
        return false;
    const GwSourceWindow &view = *m_UI->sourceView;
    int start = 0, end = 0;
    wsys::TextGetSelection(view.numberPane, &start, &end);
    return wsys::TextLineOf(view.numberPane, end) + 1 > view.lineCount;
}

// Describes the caret's place in the status line: the value of a selection if there is one,
// otherwise the address and statement of the line. m_CaretInfoShown ends as 1 only when something
// was found, and it decides whether a breakpoint can be set.
void CodeWindow::ShowCaretInfo(int which) {
    if (!m_UI)
        return;
    // The caret's line becomes the location's line, so that labels, print scopes and the context
    // given to other windows refer to the line the user is on.
    Current(location).line = m_UI->sourceView->GetCaretLine(which ? 1 : 0);
    location.tail = 0;
    m_CaretInfoShown = 0;
    std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText();
    // A selection of nothing but spaces is skipped, and one without a value falls through to the
    // statement below.
    if (selected && selected->find_first_not_of(' ') != std::string::npos && ShowSelectionValue()) {
        m_CaretInfoShown = 1;
        return;
    }
    std::string label = location.GetLabel();
    GuiElement &status = Element(kCodeElemStatus);
    if (label.empty() || label[0] == '(' || m_InstructionView) {
        status.SetText("", 0);
        if (m_InstructionView) {
            m_CaretInfoShown = 1;
            int start = 0;
            if (std::optional<std::string> line = m_UI->sourceView->GetCurrentLineText(&start, 1)) {
                // In an instruction view the row's first word, if it starts with "0x", becomes the
                // location's address, so other windows opened from here start at that instruction.
                char word[21];
                if (FirstWord(line->c_str(), sizeof word, word) && std::strncmp(word, "0x", 2) == 0)
                    location.addressText = std::string(word).substr(0, 255);
            }
        }
        return;
    }
    std::string text;
    GuardedRegion([&] {
        int pushed = PushContext(0) == 0;
        CommandOutput output;
        // Two queries in a row: the label gives an address, and the address gives the statement it
        // belongs to. Only an answer to the second one sets m_CaretInfoShown.
        if (cmdManager.Request(id, FormatText("%s %s", "addressof", label.c_str()), output, 0)) {
            std::string address = output.LineCount() > 0 ? output.lines[0].substr(0, 255) : std::string();
            text = FormatText("%s : ", address.c_str());
            CommandOutput statement;
            if (cmdManager.Request(id, FormatText("%s %s", "statement", address.c_str()), statement, 1) &&
                statement.LineCount() > 0) {
                text += statement.lines[0];
                m_CaretInfoShown = 1;
            }
        } else {
            // The line has no address of its own, so the label appears alone and m_CaretInfoShown
            // stays 0.
            text = label;
        }
        if (pushed)
            PopContext();
    });
    status.SetText(text.c_str(), 0);
}

// Returns 0 when there is no value, which sends ShowCaretInfo on to the statement. On success the
// status line reads like "count == 5", with the first line of the engine's answer only.
int CodeWindow::ShowSelectionValue() {
    if (m_InstructionView || m_ModuleState == 0 || m_ModuleState == 3)
        return 0;
    std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText();
    if (!selected || selected->empty())
        return 0;
    std::string value;
    int failed = GuardedRegion([&] {
        int pushed = PushContext(0) == 0;
        CommandOutput output;
        int ran = cmdManager.Request(id, PrintCommand(*selected, "", 0), output, 0);
        if (pushed)
            PopContext();
        if (ran && output.LineCount() > 0) {
            value = output.lines[0];
        }
    });
    if (failed || value.empty())
        return 0;
    Element(kCodeElemStatus).SetText(FormatText("%s == %s", selected->c_str(), value.c_str()).c_str(), 0);
    return 1;
}

void CodeWindow::PrintVariable() {
    GwBusyCursor busy;
    PrintSelection(0, 0);
}

void CodeWindow::PrintIndirect() {
    GwBusyCursor busy;
    PrintSelection(1, 0);
}

void CodeWindow::PrintString() {
    GwBusyCursor busy;
    PrintSelection(0, 1);
}

// Goes to the execution point even in a fixed window, because it calls LocateExecution without
// passing through Update.
void CodeWindow::LocateExecLine() {
    GwBusyCursor busy;
    m_UpdateReason = kReasonLocateExec;
    m_KeepSelection = 0;
    LocateExecution(-1, 0);
}

// The caret's line and the controls are brought up to date before the menu opens, so that its
// entries fit the line under the caret.
void CodeWindow::ShowPopupMenu(int x, int y) {
    if (!m_UI)
        return;
    ShowCaretInfo(1);
    UpdateSensitivity();
    m_UI->PopupMenu(x, y);
}

// ---- Events in the margin

void CodeWindow::RefreshEvents() {
    // Cleared before the request, so a failure leaves an empty margin and no markers of an earlier
    // listing. Text files and windows without a space stop there.
    m_EventList.clear();
    if (m_ModuleState == 3 || space.id == -1) {
        if (m_UI)
            m_UI->sourceView->RedrawMarkers();
        return;
    }
    GuardedRegion([&] {
        CommandOutput output;
        if (!cmdManager.Request(id, FormatText("%s -space %d", "events", space.id), output, 1))
            return;
        // Counts only the events that are kept, so skipped lines leave no gap in the numbering.
        int index = 0;
        for (const std::string &line : UserEventLines(output.lines)) {
            // A line that is only a newline makes no event.
            if (line.empty() || line == "\n")
                continue;
            // The listing line names the event's kind, state and place, all the margin draws; its
            // details ("events <id>") are not read.
            auto event = std::make_unique<GuiEvent>(id);
            event->Parse(line);
            event->SetConditionKind();
            event->index = index++;
            m_EventList.push_back(std::move(event));
        }
    });
    if (m_UI)
        m_UI->sourceView->RedrawMarkers();
}

// Draws from the list RefreshEvents has read and sends no events query of its own, so a repaint
// stays cheap.
void CodeWindow::DrawEventMarkers() {
    if (!m_UI)
        return;
    const std::string &file = Current(location).module;
    for (const std::unique_ptr<GuiEvent> &event : m_EventList)
        event->DrawMarker(m_UI->sourceView, file.c_str(), m_InstructionView);
}

// ---- Tab size

namespace {

// The table of tab sizes by a source file's full path.
constexpr const char *kTabSizeTable = "_QV_global_TabSizeTbl";

// Makes sure the element of the path exists: the command files' procedure creates it with their
// default size.
void EnsureTabSizeElement(const std::string &path) {
    const char *words[] = {path.c_str()};
    clcallprocedure("_QV_SetTabSize", 1, words, nullptr);
}

} // namespace

// Backslashes become slashes, so that "C:\src\a.c" and "C:/src/a.c" share one entry in the table.
// The path depends on m_ShownFile, which has to name the file meant when this is called.
std::string CodeWindow::GetTabSizePath() {
    std::string path = ResolveSourcePath(m_ShownFile.c_str(), program.id);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string CodeWindow::GetTabSizeKey() {
    // The path as it is: clsetintvariable writes the key of a ["..."] name back quoted, so the
    // assignment names that element whatever the path holds.
    return "[\"" + GetTabSizePath() + "\"]";
}

// A negative size makes sure the entry exists but does not change its value.
void CodeWindow::StoreTabSize(int size) {
    std::string path = GetTabSizePath();
    EnsureTabSizeElement(path);
    if (size >= 0)
        clsetintvariable((kTabSizeTable + GetTabSizeKey()).c_str(), size);
}

// The entry may hold an integer or a string, and a string is read with base 0, so "8" and "0x8"
// both give 8. A missing or unset entry gives 0, and a size above 32 is returned as 32.
int CodeWindow::GetTabSize() {
    std::string path = GetTabSizePath();
    EnsureTabSizeElement(path);
    // The element is looked up by its key as it is: a path holding '"' or ']' is found too.
    int size = 0;
    CLVariable *table = clfindpath(clglobalscope(), kTabSizeTable);
    CLTable *elements = table && table->set ? table->value.table() : nullptr;
    if (CLVariable *element = elements ? cllookup(elements, path.c_str()) : nullptr; element && element->set) {
        if (element->value.type() == kCLInteger)
            size = element->value.integer();
        else if (element->value.type() == kCLString)
            size = static_cast<int>(std::strtol(element->value.text(), nullptr, 0));
    }
    return size > 32 ? 32 : size;
}

void CodeWindow::AskTabSize() {
    if (!m_UI || !m_UI->tabSizeDialog)
        return;
    std::string current = FormatText("%d", m_TabSize);
    Element(kCodeElemTabSize).ShowDialog(current.c_str());
}

// Reads a leading number and ignores the rest: "8 columns" gives 8, "abc" gives 0, and "-4"
// becomes -4, which StoreTabSize does not store.
void CodeWindow::TabSizeAnswered(const char *answer) {
    int size = 0;
    const char *p = answer ? answer : "";
    bool negative = *p == '-';
    if (negative)
        ++p;
    while (*p >= '0' && *p <= '9')
        size = size * 10 + (*p++ - '0');
    // Stored before m_ShownFile is cleared, because the table's key is made from that file's path.
    StoreTabSize(negative ? -size : size);
    m_ShownFile.clear();
    Update();
}

// ---- CodeManager

namespace {

// Set by the manager's constructor and handed to RegisteredManager by TheCodeManager. The
// destructor clears it only when it still points to the manager being destroyed, so a newer
// manager is left in place.
CodeManager *codeManager = nullptr;

// The main code window for the engine's include-level queries.
int MainCodeWindow() {
    // 0 stands for no main window.
    CodeManager *manager = TheCodeManager();
    return manager && manager->firstWindow ? manager->firstWindow->id : 0;
}

} // namespace

CodeManager::CodeManager() : WindowManagerOf<CodeWindow>(kKindCode, "CodeManager", "Code", 500, 650) {
    codeManager = this;
}

CodeManager::~CodeManager() {
    if (codeManager == this)
        codeManager = nullptr;
}

CodeManager *TheCodeManager() { return RegisteredManager(kKindCode, codeManager); }

// An owner of 0 or less means the settings name none, and the answer is then null.
CodeWindow *OwningCodeWindow(const WindowOptions &settings) {
    CodeManager *codes = TheCodeManager();
    return settings.owner > 0 && codes ? codes->Lookup(settings.owner, 0) : nullptr;
}

void KeepCodeWindow(DebuggerWindow &window, CodeWindow *&codeWindow) {
    // A window opened on no space (`window execution` before or beside any space) belongs to no code
    // window: it stays as the user has it.
    if (codeWindow || window.space.id == -1)
        return;
    // Looks for a code window on the same space and opens one if needed. A window that can't get
    // one is closed; otherwise it joins that code window, to be updated and closed with it.
    CodeManager *codes = TheCodeManager();
    codeWindow = codes && window.space.id != -1 ? codes->OpenOnSpace(window.space.id) : nullptr;
    if (!codeWindow) {
        window.Close(0);
        return;
    }
    codeWindow->Associate(&window);
}

void InstallCodeWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindCode, std::make_unique<CodeManager>());
    SetMainCodeWindowHook(MainCodeWindow);
    // A command that runs long enough to be interrupted, and its end, show on every Stop button.
    cmdManager.commandRunningHook = [] {
        if (CodeManager *codes = TheCodeManager())
            for (CodeWindow *window : codes->Visible())
                window->ShowStopButton();
    };
}

// Returns a separate list of pointers, so callers can hide or open windows while they walk it.
std::vector<CodeWindow *> CodeManager::Visible() {
    std::vector<CodeWindow *> shown;
    GwListIterator it(windows);
    while (GwObject *object = it.Next())
        if (auto *window = dynamic_cast<CodeWindow *>(object); window && window->visible)
            shown.push_back(window);
    return shown;
}

// Picks a window in order of preference: a visible one without a space if reuseEmpty is set, or
// one already showing the task if it is not; then a hidden one; then a new one. The window's id
// comes back in settings, and null means that no window could be made.
CodeWindow *CodeManager::OpenWindow(WindowOptions &settings, int reuseEmpty) {
    GetDefaults(settings);
    CodeWindow *chosen = nullptr;
    if (settings.space != -1 && reuseEmpty) {
        for (CodeWindow *window : Visible())
            if (window->space.id == -1) {
                chosen = window;
                break;
            }
    } else if (!reuseEmpty && settings.task != -1) {
        // A window that already shows the task is only raised and is not initialised again, so its
        // file and caret stay as they were.
        for (CodeWindow *window : Visible())
            if (window->task.id == settings.task) {
                window->BringForward();
                if (!firstWindow)
                    firstWindow = window;
                settings.id = window->id;
                return window;
            }
    }
    if (!chosen) {
        GwListIterator it(windows);
        while (GwObject *object = it.Next())
            if (auto *window = dynamic_cast<CodeWindow *>(object); window && !window->visible) {
                chosen = window;
                break;
            }
    }
    int failed = GuardedRegion([&] {
        if (!chosen) {
            auto *made = new CodeWindow;
            // Its id is 0 until its layout is built: it comes to the head of the list.
            windows.Prepend(made);
            chosen = made;
            // Without a layout the window can't be used, so it leaves the list and the function
            // returns null.
            if (!made->Create(settings)) {
                windows.Remove(made);
                chosen = nullptr;
                return;
            }
        }
        if (!firstWindow)
            firstWindow = chosen;
        chosen->Initialise(settings);
    });
    // A window that was chosen but could not be filled is still returned, emptied by NoSpace, and
    // its id is reported.
    if (failed && chosen) {
        settings.id = chosen->id;
        chosen->NoSpace();
    }
    return chosen;
}

// A window that OpenOnSpace opened is handed out once to the next request for the same space,
// which avoids a second window. Clearing the flag makes the request after that open its own.
void CodeManager::OpenOrReuseWindow(WindowOptions &settings) {
    for (CodeWindow *window : Visible())
        if (window->m_Reusable && window->space.id == settings.space) {
            settings.id = window->id;
            window->m_Reusable = 0;
            return;
        }
    OpenWindow(settings, 1);
}

// An existing window on the space is returned without being marked reusable; only one opened here
// gets the mark.
CodeWindow *CodeManager::OpenOnSpace(int spaceId) {
    for (CodeWindow *window : Visible())
        if (window->space.id == spaceId)
            return window;
    WindowOptions settings;
    settings.space = spaceId;
    CodeWindow *window = OpenWindow(settings, 1);
    if (window)
        window->m_Reusable = 1;
    return window;
}

// Closing only hides the window: it stays in the list and OpenWindow can use it again. -1 stands
// for all visible windows, and an unknown id gives 0.
int CodeManager::CloseWindow(int id) {
    if (id == -1) {
        for (CodeWindow *window : Visible())
            window->Hide();
        return 1;
    }
    CodeWindow *window = Lookup(id, 0);
    if (!window)
        return 0;
    window->Hide();
    return 1;
}

int CodeManager::Update4(int id, int locateExec, int taskId, int forceUpdate) {
    if (id == -1) {
        GwListIterator it(windows);
        // The pointers are collected first because an update can open or hide windows while the
        // list is being walked. Hidden ones are included, but their Update returns at once.
        std::vector<CodeWindow *> all;
        while (GwObject *object = it.Next())
            if (auto *window = dynamic_cast<CodeWindow *>(object))
                all.push_back(window);
        for (CodeWindow *window : all)
            window->Update(locateExec, taskId, forceUpdate, 0, 0);
        return 1;
    }
    CodeWindow *window = Lookup(id, 0);
    if (!window)
        return 0;
    window->Update(locateExec, taskId, forceUpdate, 0, 0);
    return 1;
}

void CodeManager::TaskWindowSelected(int taskId) {
    if (taskId == -1)
        return;
    for (CodeWindow *window : Visible())
        if (window->m_FollowMode == kFollowTaskWindow && window->task.id != taskId) {
            // Set directly because Update takes over a given task only in the follow-events mode,
            // and these windows follow the task window.
            window->task.id = taskId;
            window->Update(1, taskId, 0, 0, 0);
        }
    // A second pass, since the updates above may have changed which windows show the task. Only
    // the first match is raised.
    for (CodeWindow *window : Visible())
        if (window->task.id == taskId) {
            window->Raise();
            break;
        }
}

void CodeManager::UpdateCloseSensitivity() {
    for (CodeWindow *window : Visible())
        window->UpdateCloseSensitivity();
}

// Takes the first visible window, or null when none is left; OpenWindow then makes the next opened
// window the first one.
void CodeManager::ChooseFirstWindow() {
    std::vector<CodeWindow *> shown = Visible();
    firstWindow = shown.empty() ? nullptr : shown.front();
}

// Changes only the remembered text, without asking the engine. The step controls follow at the
// next UpdateSensitivity, and the next refresh of the task reads its real state.
void CodeManager::MarkTasksExecuting() {
    for (CodeWindow *window : Visible())
        if (window->task.stateText == "stopped")
            window->task.stateText = "executing";
}

// The exception is the window that is asking: NoSpace deals with its own window itself after this
// call.
void CodeManager::CloseSpaceWindows(int exceptId, int spaceId) {
    for (CodeWindow *window : Visible())
        if (window->id != exceptId && window->space.id == spaceId)
            window->Hide();
    // Task, profile and event windows are opened without being associated to a code window, so
    // hiding the code windows does not reach them and they are closed by space here.
    if (ManagerRegistry *managers = Managers())
        for (KindManager *manager : {&managers->Task(), &managers->Trace(), &managers->TraceGen(),
                                     &managers->Profile(), &managers->Event()})
            manager->CloseOnSpace(spaceId);
}

// Nothing is redrawn at this point; the next load finds no file remembered and reads the text from
// disk again.
void CodeManager::ForgetShownFiles() {
    for (CodeWindow *window : Visible())
        window->m_ShownFile.clear();
}

// Uses the first visible window, which need not be the one firstWindow points to. A text that is
// no source location leaves its view alone, but the window is still raised.
void CodeManager::ShowInFirstWindow(const char *locationText) {
    std::vector<CodeWindow *> shown = Visible();
    if (shown.empty())
        return;
    shown.front()->GotoLocation(locationText);
    shown.front()->Raise();
}
