/*
 * Shows the tasks of one address space in a list with a details pane, and starts or stops
 * execution from its menus. GUI callbacks carry only a window id, which is looked up through the
 * manager before a window method runs. Update reads the space and its tasks inside the window's
 * data context, then FillList redraws the rows and details and UpdateSensitivity sets the menus
 * and title from the result. The list m_Tasks, the selected task and the space are shared by these
 * steps, so the redraw has to follow the read. The manager keeps the windows and brings forward
 * one already visible for a space instead of opening a second.
 */
#include "debugger/windows/taskwindow.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guivalues.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/trace.h"

namespace {

// Set by the constructor and cleared by the destructor of the same manager; TheTaskManager passes
// it on.
TaskManager *taskManager = nullptr;

// Gives null when there is no manager or the lookup finds no window, so each callback tests the
// result before using it.
TaskWindow *Window(int windowId) {
    TaskManager *manager = TheTaskManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// The menu bar and the popup share this callback; their separate ids for the same command meet in
// one case.
void TaskMenuCB(int windowId, int itemId) {
    TaskWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kTaskClose:
        window->Hide();
        break;
    case kTaskCode:
    case kTaskPopupCode:
        window->OpenCodeWindow();
        break;
    case kTaskGo:
    case kTaskPopupGo:
        window->Go();
        break;
    case kTaskStop:
    case kTaskPopupStop:
        window->Stop();
        break;
    case kTaskRefresh:
    case kTaskPopupRefresh: {
        // The braces of this case keep the object alive until Refresh has returned.
        GwBusyCursor busy;
        window->Refresh();
        break;
    }
    case kTaskSaveDefault:
        window->SaveAsDefault();
        break;
    default:
        gwErrorReporter.Error("TaskMenuCB - unknown Id %d\n", itemId);
        break;
    }
}

constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kTaskClose, "Close", 'C', kMenuCommand, TaskMenuCB, 0, "Close this window"},
    kEnd,
};
constexpr MenuItemDef kCommandMenu[] = {
    {kTaskGo, "Go", 'G', kMenuCommand, TaskMenuCB, 0, "Start execution"},
    {kTaskStop, "Stop", 'S', kMenuCommand, TaskMenuCB, 0, "Stop execution"},
    kSeparator,
    {kTaskRefresh, "Refresh", 'R', kMenuCommand, TaskMenuCB, 0, "Refresh status of tasks"},
    kEnd,
};
constexpr MenuItemDef kWindowsMenu[] = {
    {kTaskCode, "Code...", 'C', kMenuCommand, TaskMenuCB, 0, "Open or raise Code window centred on selected task"},
    kEnd,
};
constexpr MenuItemDef kPreferencesMenu[] = {
    {kTaskSaveDefault, "Save as Default", 'D', kMenuCommand, TaskMenuCB, 0,
     "Save window settings as default for task window"},
    kEnd,
};
constexpr MenuBarDef kTaskMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"Command", 'C', kCommandMenu, "Submit debugger commands"},
    {"Windows", 'W', kWindowsMenu, "Open related windows"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built on the first call and the same object serves later windows.
const GwMenuTables &TaskMenuBar() {
    static const GwMenuTables tables(kTaskMenuBar);
    return tables;
}

void CloseBox(int windowId, int, int) {
    if (TaskWindow *window = Window(windowId))
        window->Hide();
}

void ListPicked(int windowId, int, GwListSelection *selection) {
    if (TaskWindow *window = Window(windowId))
        window->TaskSelected(selection);
}

void RightButton(int windowId, int, int x, int y, int) {
    if (TaskWindow *window = Window(windowId))
        window->PopupMenu(x, y);
}

} // namespace

// ---- TaskWindow

TaskWindow::TaskWindow() : m_Tasks(std::make_unique<GwObjectList>()) { Reset(); }

TaskWindow::~TaskWindow() = default;

// Builds the list before the details pane, because the pane's attachment names the list as its
// neighbour. Returns 1 when the window is complete and 0 when the window or the pane could not be
// made.
int TaskWindow::Create(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Current Tasks", 450, 400, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &TaskMenuBar());
    if (!window)
        return 0;
    id = window->id;
    m_List = new GwListSubwindow(gwWindowManager.NextId());
    m_List->Create(window, 300, 200,
                   {26, "Tasks", 3, "Space's tasks - select raises existing Code window", 13, kGwAttachNone, 17, 60, 1,
                    ListPicked, 0});
    window->AddChild(m_List);
    window->SetKeysControl(m_List->handle);
    m_Details = new GwRichTextSubwindow(gwWindowManager.NextId());
    m_Details->Create(window, 300, 100,
                      {26, "Task details", 3, "Selected Task details", 12, kGwAttachWidget, 20,
                       static_cast<GwSubwindow *>(m_List), 13, kGwAttachForm, 53, 0, 0});
    // The pane is not yet a child of the window at this point, so it is deleted here. The window
    // is taken off the window manager's list and the pointer cleared before the failure is
    // returned.
    if (!m_Details->handle) {
        delete m_Details;
        m_Details = nullptr;
        gwWindowManager.windowList.Remove(window);
        window = nullptr;
        return 0;
    }
    window->AddChild(m_Details);
    // A right click in either pane opens the same popup.
    m_List->contextCallback = RightButton;
    m_Details->contextCallback = RightButton;
    window->Manage(0);
    return 1;
}

void TaskWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindTask;
    settings.kindName = "task";
}

void TaskWindow::Initialise(WindowOptions &settings) {
    // A size of -1 means none was given; the defaults match the 450 by 400 in Create.
    if (settings.width == -1)
        settings.width = 450;
    if (settings.height == -1)
        settings.height = 400;
    // The window opens without a selected task, and the update at the end fills the list.
    settings.task = -1;
    DebuggerWindow::Initialise(settings);
    Update(1);
}

int TaskWindow::ApplySettings(WindowOptions &settings) {
    // Program, frame, address and scope are dropped before the base class sees the settings; space
    // and task are left as they came.
    settings.program = -1;
    settings.frame = -1;
    settings.address.clear();
    settings.scope.clear();
    return DebuggerWindow::ApplySettings(settings);
}

void TaskWindow::Update(int flag) {
    if (!visible)
        return;
    if (traceFlags & kTraceWindows)
        InfoPrintf("TaskWindow::Update()\n");
    // The id is saved before task.Clear() wipes it and is put back only when a task list has been
    // read.
    const int selected = task.id;
    // Starting from a new empty list means a space that is not connected, or a failed read, does
    // not leave the previous rows on show.
    m_Tasks = std::make_unique<GwObjectList>();
    task.Clear();
    int failed = InWindowContext(*this, [&] {
        // The space is refreshed first because the test below depends on its current state.
        space.Refresh();
        // A space that is no longer connected runs no task: the tasks of its last stop do not show.
        if (space.state == GuiSpace::kNotConnected)
            return;
        std::unique_ptr<GwObjectList> tasks = ReadTaskList(space.id, flag, 1);
        if (tasks && tasks->count > 0) {
            m_Tasks = std::move(tasks);
            task.id = selected;
            task.Refresh(1);
        }
    });
    if (failed && !m_Retrying) {
        // One plain update after a failure; a second failure leaves the list empty.
        m_Retrying = 1;
        // The nested call takes its selection from task.id, so the id must be restored first: with
        // task 5 selected, task.Clear() has wiped it and without this line the retry would lose
        // the selection. The nested call also does the redraw, hence the return after it.
        task.id = selected;
        Update(0);
        m_Retrying = 0;
        return;
    }
    FillList();
    UpdateSensitivity();
}

// Returns 0 when the details were shown and nonzero when the body failed; the callers answer a
// failure with a plain update.
int TaskWindow::ShowDetails() {
    int failed = InWindowContext(*this, [&] {
        // The lines are read before the pane is cleared, so a read that raises leaves the pane's
        // present text alone.
        std::vector<std::string> lines = task.ReadDetails(id);
        m_Details->Clear();
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        m_Details->AppendText(text.c_str(), 1);
    });
    return failed;
}

void TaskWindow::FillList() {
    m_List->DeleteAllItems();
    if (!m_Tasks || m_Tasks->count == 0)
        return;
    // Stays -1 when the selected task is not in the list. With tasks 3, 7 and 9 and task 7
    // selected it becomes 1.
    int selectedRow = -1;
    GwListIterator it(*m_Tasks);
    for (int row = 0; GwObject *object = it.Next(); ++row) {
        auto *each = static_cast<GuiTask *>(object);
        m_List->AppendItem(each->FormatLine().c_str());
        if (task.id != -1 && each->id == task.id)
            selectedRow = row;
    }
    if (selectedRow >= 0)
        m_List->SetTopIndexKeep(selectedRow, 0, 0);
    // The test is on the task id, not on the row, so details are also requested for a selected
    // task that has no row.
    if (task.id != -1 && ShowDetails() && !m_Retrying)
        Update(0);
}

// Works back from the text of the picked row to a task. A null or empty selection clears the task
// and the details, and the menus are adjusted in either case.
void TaskWindow::TaskSelected(GwListSelection *selection) {
    m_Details->Clear();
    std::optional<std::string> text;
    if (selection && selection->count > 0)
        text = m_List->GetItemText(selection->indices[0]);
    if (!text) {
        task.Clear();
    } else {
        // The first word of the row is the task id: "  12 stopped" loses its leading blanks, is
        // cut at the next one to "12" and parses to 12. A result of -1 counts as no task.
        std::string_view rest = *text;
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        std::string word(rest.substr(0, rest.find(' ')));
        int taskId = ParseDecimal(word.c_str());
        task.Clear();
        if (taskId != -1) {
            // The id is set before the search, so the task keeps it even if no list entry matches;
            // a match replaces the whole object with a copy.
            task.id = taskId;
            for (GwListIterator it(*m_Tasks); GwObject *object = it.Next();)
                if (object->id == taskId)
                    task = *static_cast<GuiTask *>(object);
            if (ShowDetails()) {
                Update(0);
            } else if (CodeManager *codes = TheCodeManager()) {
                // The code windows hear of the selection only after the details were read without
                // failure.
                codes->TaskWindowSelected(taskId);
            }
        }
        Raise();
    }
    UpdateSensitivity();
}

void TaskWindow::OpenCodeWindow() {
    WindowOptions settings;
    settings.task = task.id;
    settings.space = space.id;
    if (CodeManager *codes = TheCodeManager())
        codes->OpenWindow(settings, 0);
}

void TaskWindow::Go() {
    if (space.id == -1)
        return;
    int failed = InWindowContext(*this, [&] {
        // The space is refreshed in the same context, and only when StartExecution reports
        // success, so that its state is current for the menus and title.
        if (StartExecution(id))
            space.Refresh();
    });
    if (failed)
        Update(0);
    MarkExecuting();
    if (CodeManager *codes = TheCodeManager())
        codes->MarkTasksExecuting();
}

void TaskWindow::Stop() {
    if (space.id == -1)
        return;
    // Another attempt is made only when the context run failed. The first run that goes through
    // ends the loop, whatever StopExecution returned.
    for (int attempt = 0; attempt < kTaskStopAttempts; ++attempt) {
        int failed = InWindowContext(*this, [&] { StopExecution(id); });
        if (!failed)
            return;
    }
}

void TaskWindow::Refresh() {
    Update(1);
    UpdateAllWindows(-2);
}

// Changes the state text in the stored list without asking the engine for the tasks again; the
// next Update replaces that list. Rows with a state other than exactly "stopped" keep it.
void TaskWindow::MarkExecuting() {
    if (!visible)
        return;
    for (GwListIterator it(*m_Tasks); GwObject *object = it.Next();) {
        auto *each = static_cast<GuiTask *>(object);
        if (each->stateText == "stopped")
            each->stateText = "executing";
    }
    FillList();
    UpdateSensitivity();
}

// Must run after a change of task or space state, since PopupMenu reads its choices back from
// these menu settings. Go and Stop need different space states, so at most one of them is enabled.
void TaskWindow::UpdateSensitivity() {
    window->SetMenuSensitive(kTaskCode, task.id != -1);
    window->SetMenuSensitive(kTaskGo, space.state == GuiSpace::kStopped);
    window->SetMenuSensitive(kTaskStop, space.state == GuiSpace::kExecuting);
    SetTitle();
}

// Window 2 with a stopped space is titled "Tasks[2]: Address space STOPPED". Besides the stopped
// and the absent space, other states show the space's label.
void TaskWindow::SetTitle() {
    std::string title = FormatText("Tasks[%d]: ", m_Number);
    if (space.state == GuiSpace::kStopped)
        title += "Address space STOPPED";
    else if (space.state == GuiSpace::kNone)
        title += "No Address space";
    else
        title += space.GetLabel(1);
    window->SetTitle(title.c_str());
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// Offers just the commands that are enabled in the menu bar. With a task selected in an executing
// space and Refresh enabled, the rows are Stop, a separator, Refresh, a separator, Code... and the
// end mark.
void TaskWindow::PopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    if (window->GetMenuSensitivity(kTaskStop))
        rows.push_back({kTaskPopupStop, "Stop", kNoMnemonic, kMenuCommand, TaskMenuCB, 0, "Stop execution"});
    if (window->GetMenuSensitivity(kTaskGo))
        rows.push_back({kTaskPopupGo, "Go", kNoMnemonic, kMenuCommand, TaskMenuCB, 0, "Start execution"});
    if (!rows.empty())
        rows.push_back(kSeparator);
    if (window->GetMenuSensitivity(kTaskRefresh)) {
        rows.push_back(
            {kTaskPopupRefresh, "Refresh", kNoMnemonic, kMenuCommand, TaskMenuCB, 0, "Refresh status of tasks"});
        rows.push_back(kSeparator);
    }
    if (window->GetMenuSensitivity(kTaskCode))
        rows.push_back({kTaskPopupCode, "Code...", kNoMnemonic, kMenuCommand, TaskMenuCB, 0,
                        "Open or raise Code window centred on selected task"});
    if (rows.empty())
        return;
    // The rows are passed as a bare pointer without a count, so the end mark must close them.
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}

// ---- TaskManager

TaskManager::TaskManager() : WindowManagerOf<TaskWindow>(kKindTask, "TaskManager", "Task", 450, 400) {
    taskManager = this;
}

TaskManager::~TaskManager() {
    // The pointer is cleared only if it still names this manager; one constructed later has
    // already put itself there and must stay reachable.
    if (taskManager == this)
        taskManager = nullptr;
}

TaskManager *TheTaskManager() { return RegisteredManager(kKindTask, taskManager); }

void TaskManager::OpenWindow(WindowOptions &settings) {
    GetDefaults(settings);
    // Only a visible window for the same space counts as a match; its id goes back to the caller
    // in the settings. The defaults are merged in before this search, so the space compared is the
    // one they leave.
    for (GwListIterator it(windows); GwObject *object = it.Next();)
        if (auto *shown = dynamic_cast<TaskWindow *>(object); shown && shown->visible && shown->space.id == settings.space) {
            shown->BringForward();
            settings.id = shown->id;
            return;
        }
    TaskWindow *window = ReuseOrCreate(settings, "Task Window", 450, 400);
    if (!window)
        return;
    settings.task = -1;
    window->Initialise(settings);
}

// An id of -1 updates all task windows with flag 1, whatever flag was passed, and returns 1.
// Another id updates that window with the given flag, or returns 0 if it is not found. Hidden
// windows ignore the update.
int TaskManager::Update2(int id, int flag) {
    if (id == -1) {
        for (GwListIterator it(windows); GwObject *object = it.Next();)
            if (auto *window = dynamic_cast<TaskWindow *>(object))
                window->Update(1);
        return 1;
    }
    TaskWindow *window = Lookup(id, 0);
    if (!window)
        return 0;
    window->Update(flag);
    return 1;
}

void TaskManager::MarkExecuting() {
    for (GwListIterator it(windows); GwObject *object = it.Next();)
        if (auto *window = dynamic_cast<TaskWindow *>(object))
            window->MarkExecuting();
}

// Does nothing without a registry; otherwise the registry receives ownership of the new manager,
// whose constructor has already set taskManager.
void InstallTaskWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindTask, std::make_unique<TaskManager>());
}
