#include "debugger/gui/commandwindow.h"

#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/gui/optionmenus.h"
#include "support/base/exceptions.h"

namespace {

void CloseCommandWindow(int, int, int) { cmdManager.CloseWindow(); }

// The decimal value of the first blank-separated word of an option menu's item, or -1.
int LeadingId(const char *text) {
    std::string_view words = guitext::SkipBlanks(text ? text : "");
    std::string_view word = guitext::NextWord(words);
    if (word.empty())
        return -1;
    for (char c : word)
        if (!guitext::IsDigit(c))
            return -1;
    return guitext::Decimal(word);
}

} // namespace

// ---- CmdManager's window operations

void CmdManager::CreateCommandWindow() {
    defaults.kind = kKindCommand;
    defaults.width = 480;
    defaults.height = 560;
    auto *made = new CommandWindow;
    made->Create();
    Adopt(made);
    commandWindow = made;
}

void CmdManager::OpenWindow(WindowOptions &settings) {
    if (!commandWindow)
        return;
    if (commandWindow->visible) {
        settings.id = commandWindow->id;
        // A place or size given (a session restored while the console shows its messages, a typed
        // `window command -position`) is where the user wants it.
        commandWindow->SetGeometry(settings);
        commandWindow->BringForward();
        return;
    }
    // Closed before, it comes back as large as the user left it (and where it was: a hidden window
    // keeps its place); else at the console's defaults.
    if (settings.width == -1 && settings.height == -1) {
        settings.width = closedWidth;
        settings.height = closedHeight;
    }
    GetDefaults(settings);
    if (settings.width == -1)
        settings.width = 480;
    if (settings.height == -1)
        settings.height = 560;
    commandWindow->Initialise(settings);
    SetDefaults(settings);
}

void CmdManager::CloseWindow() {
    if (!commandWindow)
        return;
    if (commandWindow->visible) {
        WindowOptions left;
        commandWindow->GetSettings(left);
        closedWidth = left.width;
        closedHeight = left.height;
    }
    commandWindow->Hide();
    QuitWhenNoWindowShown();
}

void CmdManager::DisplayText(std::string_view text, int open) {
    if (!commandWindow)
        return;
    if (commandWindow->visible) {
        commandWindow->Raise();
    } else if (open) {
        // Opened as the menus open it: at the console's default place and size.
        WindowOptions settings;
        OpenWindow(settings);
    }
    commandWindow->AppendOutput(text);
}

// ---- CommandWindow

int CommandWindow::Create() {
    // The layout makes the window with its menus; without a layout the window is a bare one, so
    // that output still has a window to go to.
    WindowOptions settings;
    if (BuildCommandLayout(nullptr, settings, *this, layout) && layout.window) {
        window = layout.window;
        id = window->id;
        return 1;
    }
    layout = CommandLayout{};
    static GwWindowDesc desc[2] = {
        {0, "Command Console", 480, 560, -1, -1, nullptr, CloseCommandWindow, 0},
        {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0},
    };
    desc[0].id = gwWindowManager.NextId();
    int before = gwWindowManager.windowList.count;
    gwApplication.CreateWindows(desc);
    if (gwWindowManager.windowList.count == before)
        return 0;
    window = static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    id = window->id;
    return 0;
}

void CommandWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindCommand;
    settings.kindName = "command";
}

void CommandWindow::Initialise(WindowOptions &settings) {
    settings.scope.clear();
    settings.address.clear();
    settings.frame = -1;
    DebuggerWindow::Initialise(settings);
    Update();
}

void CommandWindow::Update() {
    UpdateSpaceMenu();
    UpdateProgramMenu();
    UpdateTaskMenu();
    int pushed = 1;
    GuardedRegion([&] { pushed = PushContext(0); });
    std::string title = "Command console: " + space.GetLabel(1);
    SetElementText(kElementTitle, title.c_str(), 0);
    if (window && !MapElement(kElementTitle))
        window->SetTitle(title.c_str());
    if (pushed == 0)
        PopContext();
}

void CommandWindow::UpdateSpaceMenu() {
    int chosen = space.id;
    if (layout.spaceMenu)
        layout.spaceMenu->Fill(space.id, &chosen);
    space.id = chosen;
    GuardedRegion([&] { space.Refresh(); });
}

void CommandWindow::UpdateProgramMenu() { ProgramOptMenu::FillAndTake(layout.programMenu, program, space.id); }

void CommandWindow::UpdateTaskMenu() { TaskOptMenu::FillAndTake(layout.taskMenu, task, space); }

void CommandWindow::SpaceSelected(const char *text) {
    space.id = LeadingId(text);
    Update();
}

void CommandWindow::ProgramSelected(const char *text) {
    program.id = LeadingId(text);
    Update();
}

void CommandWindow::TaskSelected(const char *text) {
    task.id = LeadingId(text);
    Update();
}

void CommandWindow::HistorySelected(const char *text) {
    SetElementText(kElementEntry, text ? text : "", 0);
}

void CommandWindow::SubmitCommand(const char *typed) {
    // While a command waits for the target the console reads nothing: the line stays in the entry.
    if (cmdManager.waiting) {
        SetElementText(kElementStatus, "waiting for an event", 0);
        cmdManager.lineKeptWhileWaiting = 1;
        wsys::Beep();
        return;
    }
    std::string text = typed ? typed : ElementText(kElementEntry);
    if (CommandElement *entry = MapElement(kElementEntry))
        entry->Clear();
    if (text.empty())
        return;
    std::string line = text + "\n";
    SetElementText(kElementStatus, "", 0);
    AppendOutput("> " + line);

    bool refresh = false;
    int pushed = 1;
    // The space, program or task a command made current (a `connect`, a `load`, a `context -s`):
    // the console goes with the user to it, as the console front end does, or the next line would
    // run where the option menus stood before it.
    ContextIds before, after;
    // What the line printed is shown whether it ends well or not: a line that fails shows what it
    // printed before its error (the candidates of an incomplete name, a write before a failing
    // command), as the terminal does.
    CommandOutput output;
    // Shown once: a failure that comes after the output was shown does not show it again.
    auto printed = [&] {
        if (!output.lines.empty())
            AppendOutput(output.Text());
        output.lines.clear();
    };
    int failed = GuardedRegion([&] {
        pushed = PushContext(0);
        if (pushed != 0)
            refresh = true;
        else
            before = after = ReadContextIds();
        if (cmdManager.Request(id, line, output, 0)) {
            if (pushed == 0)
                after = ReadContextIds();
            if (CommandElement *history = MapElement(kElementHistory)) {
                history->AddItem(text.c_str());
                history->ScrollTo(-1);
            }
            printed();
            refresh = true;
        } else {
            printed();
            AppendOutput(cmdManager.lastErrorText ? *cmdManager.lastErrorText : std::string());
        }
    });
    if (failed) {
        printed();
        AppendOutput(cmdManager.lastErrorText ? *cmdManager.lastErrorText : std::string());
        refresh = true;
    }
    if (pushed == 0)
        PopContext();
    if (after != before)
        TakeContext(before, after);
    // A command line may write the target's memory or registers.
    if (refresh)
        RefreshAfterTargetWrite();
}

void CommandWindow::TakeContext(const ContextIds &before, const ContextIds &after) {
    if (after.space != -1 && after.space != before.space) {
        // Another space: its program and task, or the first ones the menus offer there.
        space.id = after.space;
        program.id = after.program;
        task.id = after.task;
    } else {
        if (after.program != -1 && after.program != before.program)
            program.id = after.program;
        if (after.task != -1 && after.task != before.task)
            task.id = after.task;
    }
    Update();
}

void CommandWindow::CloseWindow() { cmdManager.CloseWindow(); }

void CommandWindow::AppendOutput(std::string_view text) {
    CommandElement *pane = MapElement(kElementOutput);
    if (!pane)
        return;
    std::string appended(text);
    if (!appended.empty() && appended.back() != '\n')
        appended += '\n';
    pane->SetText(appended.c_str(), 2);
}

std::string CommandWindow::ElementText(int element) {
    CommandElement *part = MapElement(element);
    if (!part)
        return {};
    return part->GetText().value_or(std::string());
}

void CommandWindow::SetElementText(int element, const char *text, int mode) {
    if (CommandElement *part = MapElement(element))
        part->SetText(text, mode);
}
