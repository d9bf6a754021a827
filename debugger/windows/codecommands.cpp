// The code window's commands: breakpoints, running and stepping, going to lines, addresses and
// procedures, include files, loading, core dumps, logging, sessions, closing and exit. Each builds
// its command texts and runs them through the command manager in the window's data context.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/output.h"
#include "debugger/engine/startup.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/routines.h"
#include "debugger/windows/taskwindow.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"

namespace {

// Stop and Restart repeat a submission that a lost connection or a rebuilt context ended, at most
// this many times in all, so that a connection that stays lost never hangs the window.
constexpr int kMostSubmissions = 3;
// The include levels a location holds (GuiLocation::AddLine keeps no more).
constexpr int kMostIncludeLevels = 99;

// The text without its leading blanks.
std::string WithoutLeadingBlanks(const std::string &text) {
    std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The path as the user typed it, its blanks kept (a folder "sp ace" is not "space"), those before
// and after it left out as the file chooser leaves them out; empty when nothing but blanks was typed.
std::string TypedPath(const char *path) {
    std::string text = path ? path : "";
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The part of a path up to its last '/' or '\'; empty without one.
std::string DirectoryPart(const std::string &path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void AddDirectoryOf(const std::string &path) {
    std::string directory = DirectoryPart(path);
    if (!directory.empty())
        AddSearchDirectory(directory.c_str());
}

// Every code window without locating, and the event windows, after a breakpoint changed.
void BreakpointUpdates(bool trace) {
    if (CodeManager *manager = TheCodeManager())
        manager->Update4(-1, 0, -1, 0);
    if (ManagerRegistry *managers = Managers()) {
        managers->Event().Update(-1);
        if (trace)
            managers->TraceGen().Update(-1);
    }
}

// The warnings a command printed that set the target anew (an event that could not be found again
// and was disabled) are said where the user looks: in one box, titled by the command's dialog.
void SayWarnings(GwWindow *owner, const CommandOutput &output, const char *title) {
    std::string text;
    for (const std::string &line : output.lines)
        if (line.rfind("warning: ", 0) == 0)
            text += (text.empty() ? "" : "\n") + line;
    if (text.empty())
        return;
    GwMessageDialog box(&gwApplication);
    box.Initialise(owner, {26, title, 59, text.c_str(), 58, 23, 0});
    box.Display();
}

// The task windows show their stopped tasks as executing once a run command was submitted, whatever
// its outcome: the next stop's notification brings them up to date.
void MarkTaskWindowsExecuting() {
    if (TaskManager *tasks = TheTaskManager())
        tasks->MarkExecuting();
}

} // namespace

// ---- Submitting

int CodeWindow::Submit(const std::function<void()> &requests, bool withContext) {
    int pushed = 0;
    int failed = GuardedRegion([&] {
        if (withContext) {
            pushed = PushContext(1) == 0;
            if (!pushed)
                return;
        }
        requests();
    });
    if (pushed)
        PopContext();
    return failed;
}

int CodeWindow::Send(const std::string &text, int showError, CommandOutput *answer, int windowId) {
    CommandOutput output;
    const int shownIn = windowId == -1 ? id : windowId;
    int done = 0;
    const int raised = GuardedRegion(
        [&] { done = cmdManager.Request(shownIn, text, answer ? *answer : output, showError); });
    if (raised == 0)
        return done;
    // A command run for the user that the engine refused for want of a connection says so in the
    // console's words, as its other errors do, before the window goes on to the connection's loss.
    if (showError && raised == kGuiNotConnected)
        cmdManager.DisplayLastError(shownIn);
    ThrowException(raised);
}

void CodeWindow::RunStarted() {
    GuardedRegion([&] { space.Refresh(); });
    m_State = 5;
    UpdateSensitivity();
    SetTitle();
}

// ---- Breakpoints

void CodeWindow::SetBreakpoint(int element) {
    GwBusyCursor busy;
    std::string option;
    if (element == kCodeElemBreakOnTask && task.id != -1)
        option = FormatText("-t %d", task.id);
    else if (element == kCodeElemBreakOnFrame && task.id != -1)
        option = FormatText("-f %d", frameId);
    else if (element == kCodeElemBreakTraceOn)
        option = "-traceon";
    else if (element == kCodeElemBreakTraceOff)
        option = "-traceoff";
    option = option.substr(0, 127);
    std::string selected = WithoutLeadingBlanks(Element(kCodeElemSource).TakeSelectedText().value_or(""));
    if (m_InstructionView && selected.rfind("0x", 0) != 0)
        selected.clear();
    std::string label = location.GetLabel();
    std::string text;
    if (!selected.empty()) {
        // The selection as one quoted word whatever it holds.
        text = FormatText("%s %s %s", "break", QuoteCommandString(selected).c_str(), option.c_str());
        if (!m_InstructionView)
            text += FormatText(" -scope %s", label.c_str());
    } else if (!m_InstructionView) {
        text = FormatText("%s %s -breakpoint %s", "break", option.c_str(), label.c_str());
    } else if (std::uint32_t address = GetCaretAddress()) {
        text = FormatText("%s -breakpoint %u %s", "break", address, option.c_str());
    }
    int ok = 0;
    int failed = Submit([&] { ok = Send(text, 1); });
    if (ok)
        BreakpointUpdates(element == kCodeElemBreakTraceOn || element == kCodeElemBreakTraceOff);
    if (failed)
        Update();
}

void CodeWindow::DeleteBreakpoint() {
    GwBusyCursor busy;
    std::string text =
        m_InstructionView ? "delete -address " + location.addressText : "delete -s " + location.GetLabel();
    int failed = Submit([&] {
        Send(text, 1);
        RefreshEvents();
    });
    BreakpointUpdates(false);
    if (failed)
        Update();
}

void CodeWindow::DeleteAllBreakpoints() {
    GwBusyCursor busy;
    int failed = Submit([&] { Send(FormatText("%s -space %d", "delete", space.id), 1); }, false);
    if (failed) {
        NoSpace();
        return;
    }
    BreakpointUpdates(false);
}

void CodeWindow::ToggleBreakpointAtLine() {
    if (m_InstructionView || m_ModuleState == 0 || m_ModuleState == 3)
        return;
    GwBusyCursor busy;
    std::string label = location.GetLabel();
    bool done = false;
    int failed = Submit([&] {
        CommandOutput events;
        if (!Send(FormatText("%s -space %d -statement %s", "events", space.id, label.c_str()), 1, &events))
            return;
        if (!UserEventLines(events.lines).empty())
            Send(FormatText("%s -statement %s", "delete", label.c_str()), 1);
        else
            Send(FormatText("%s -breakpoint %s", "break", label.c_str()), 1);
        done = true;
    });
    if (done)
        BreakpointUpdates(false);
    if (failed)
        Update();
}

// ---- Running and stepping

void CodeWindow::Run(const std::string &text) {
    int failed = Submit([&] {
        if (Send(text, 1))
            RunStarted();
    });
    MarkTaskWindowsExecuting();
    if (failed)
        Update();
}

void CodeWindow::Go() { Run("go"); }

void CodeWindow::Step(int element) {
    if (m_InstructionView && element != kCodeElemOver)
        element = kCodeElemStepInstruction;
    const char *option = "";
    switch (element) {
    case kCodeElemOver:
        option = m_InstructionView ? "-i -o" : "-o";
        break;
    case kCodeElemStepInstruction:
        option = "-i";
        break;
    case kCodeElemStepMinimal:
        option = "-m";
        break;
    case kCodeElemStepThruMinimal:
        option = "-t";
        break;
    case kCodeElemStepLine:
        option = "-l";
        break;
    default:
        break;
    }
    int failed = Submit([&] {
        if (Send(FormatText("%s %s", "step", option), 0)) {
            RunStarted();
        } else if (cmdManager.lastErrorCode == kErrorNotInScope) {
            Element(kCodeElemMessage)
                .SetText(("Invalid iptr address\n" + cmdManager.lastErrorText.value_or("")).c_str(), 0);
        } else {
            cmdManager.DisplayLastError(0);
        }
    });
    MarkTaskWindowsExecuting();
    if (failed)
        Update();
}

void CodeWindow::StepOut() {
    // A frame chosen in the callstack child below the two innermost rows is the frame to return to;
    // otherwise the step leaves the innermost frame.
    auto *callstack = dynamic_cast<CallstWindow *>(m_CallstackWindow);
    if (callstack && callstack->GetSelectedFrame() > 1) {
        int frame = ParseDecimal(callstack->GetSelectedText().c_str());
        if (frame == -1)
            return;
        Run(FormatText("%s -f %d", "stepout", frame));
        return;
    }
    Run("stepout");
}

void CodeWindow::StepTo() {
    std::string place = m_InstructionView ? location.addressText : location.GetLabel();
    int failed = Submit([&] {
        if (Send(FormatText("%s -breakpoint %s -oneshot", "break", place.c_str()), 1) && Send("go", 1))
            RunStarted();
    });
    MarkTaskWindowsExecuting();
    if (failed)
        Update();
}

void CodeWindow::Stop() {
    for (int submission = 1; submission <= kMostSubmissions; ++submission) {
        if (Submit([&] { Send("stop", 1); }) == 0)
            return;
        if (space.id == -1)
            NoSpace();
    }
}

void CodeWindow::Restart(int yes) {
    if (!yes)
        return;
    GwBusyCursor busy;
    // After the program's end the space has no target to restart: say how to run it again instead
    // of the engine's refusal.
    GuardedRegion([&] { space.Refresh(); });
    if (space.id != -1 && space.state == GuiSpace::kNotConnected) {
        // `connect` makes a new space, into which the program is read again: the words name both
        // commands as the user types them, with the target and the program this window knew, the
        // program read by the command that reads its kind of file (a debug file is read by
        // `program -new`, for the target loads the image itself).
        const std::string target = m_ConnectedTarget.empty() ? std::string("TARGET") : m_ConnectedTarget;
        const std::string file = program.name.empty() ? std::string("PROGRAM") : program.name;
        const std::string text =
            FormatText("The program of space %d has ended and its target is not connected.\n"
                       "Connect to the target again and load the program (connect %s and then %s %s in the "
                       "command window) to run the program anew.",
                       space.id, QuoteCommandWord(target).c_str(), ProgramFileCommand(file),
                       QuoteCommandWord(file).c_str());
        GwMessageDialog box(&gwApplication);
        box.Initialise(window, {26, "Restart target", 59, text.c_str(), 58, 23, 0});
        box.Display();
        return;
    }
    for (int submission = 1; submission <= kMostSubmissions; ++submission) {
        CommandOutput output;
        int failed = Submit([&] {
            if (Send("restart", 1, &output))
                if (CodeManager *manager = TheCodeManager())
                    manager->ForgetShownFiles();
        });
        SayWarnings(window, output, "Restart target");
        if (failed != kGuiSpaceVanished)
            break;
    }
    RefreshAfterTargetWrite();
}

void CodeWindow::ChangeExecLine() {
    std::string label = location.GetLabel();
    if (label.empty())
        return;
    int ok = 0;
    int failed = Submit([&] { ok = Send(FormatText("%s -s %s", "alter", label.c_str()), 1); });
    // The task's registers changed: the execution point and every value shown.
    if (ok)
        RefreshAfterTargetWrite();
    if (failed)
        Update();
}

// ---- Going to and finding

void CodeWindow::GotoLine(const char *text) {
    int line = ParseDecimal(text ? text : "");
    if (line <= 0) {
        Element(kCodeElemMessage).SetText("Invalid line number entered", 0);
        return;
    }
    int lines = m_UI ? m_UI->sourceView->lineCount : 0;
    line = std::max(1, std::min(line, lines));
    GotoLocation(FormatText("<%s %d>", m_ShownFile.c_str(), line).c_str());
}

void CodeWindow::GotoAddress(const char *address) {
    std::string text = std::string(address ? address : "").substr(0, 255);
    std::string found;
    int failed = Submit([&] {
        CommandOutput output;
        if (Send(FormatText("%s %s", "statement", text.c_str()), 0, &output)) {
            if (output.LineCount() > 0)
                found = output.lines[0];
        } else {
            // A refused address is shown whole in a box, as other refused input is, and in the
            // message line.
            std::string error = cmdManager.lastErrorCode == kErrorArgumentCount
                                    ? std::string("statement error - wrong address format")
                                    : cmdManager.lastErrorText.value_or("");
            Element(kCodeElemMessage).SetText(error.c_str(), 0);
            gwErrorReporter.Message(id, "%s", error.c_str());
        }
    });
    if (failed) {
        Update();
        return;
    }
    if (!found.empty())
        GotoLocation(found.c_str());
}

void CodeWindow::GotoAnswered(const char *text, int address) {
    std::string given = text ? text : "";
    if (given.size() >= 2 && given.front() == '<' && given.back() == '>')
        GotoLocation(given.c_str());
    else if (address)
        GotoAddress(given.c_str());
    else
        GotoLine(given.c_str());
}

void CodeWindow::FindProcedure() {
    std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText();
    if (!selected || selected->empty())
        return;
    GwBusyCursor busy;
    std::string first;
    int failed = Submit([&] {
        CommandOutput output;
        int chosen = 0;
        if (!cmdManager.RequestSymbol(id, "entry ", QuoteCommandString(*selected).c_str(), nullptr, output, 1,
                                      &chosen) ||
            output.LineCount() == 0)
            return;
        if (chosen)
            Element(kCodeElemSource).ClearSelection();
        first = output.lines[0];
    });
    if (failed) {
        Update();
        return;
    }
    GuiLocation parsed;
    parsed.Parse(first, 1);
    if (first.empty() || !parsed.valid || parsed.addressForm)
        return;
    location = parsed;
    m_UpdateReason = kReasonFindProcedure;
    m_KeepSelection = 1;
    LocateExecution(-1, 0);
}

void CodeWindow::FindText() {
    GuiElement &find = Element(kCodeElemFind);
    std::string text = WithoutLeadingBlanks(find.GetText().value_or(""));
    if (text.empty() || !m_UI)
        return;
    find.AddItem(text.c_str());
    find.SelectText(text.c_str());
    m_UI->sourceView->FindText(text.c_str());
}

void CodeWindow::EnterInclude() {
    if (location.count >= kMostIncludeLevels) {
        Element(kCodeElemMessage)
            .SetText(FormatText("Maximum number of nested files (%d) reached", kMostIncludeLevels).c_str(),
                     0);
        return;
    }
    std::string name;
    if (m_UI) {
        int start = 0;
        std::optional<std::string> line = m_UI->sourceView->GetCurrentLineText(&start, 1);
        if (line && line->find("include") != std::string::npos) {
            std::size_t open = line->find('<');
            if (open == std::string::npos)
                open = line->find('"');
            if (open != std::string::npos) {
                std::size_t end = line->find_first_of("\">", open + 1);
                name = line->substr(open + 1, end == std::string::npos ? std::string::npos : end - open - 1);
            }
        }
    }
    if (name.empty()) {
        Element(kCodeElemMessage).SetText("No include file on this line", 0);
        return;
    }
    GwBusyCursor busy;
    location.AddLine(1);
    location.ResolveModule();
    GuiLocation::Entry &level = location.entries[static_cast<std::size_t>(location.count - 1)];
    // The engine names the file from the line records; a file it does not know keeps the line's name.
    if (level.module.empty())
        level.module = name;
    SetExecMark(-1);
    m_UI->sourceView->SelectLine(level.line);
    m_UpdateReason = kReasonEnterInclude;
    m_KeepSelection = 1;
    LocateExecution(-1, 0);
    Element(kCodeElemInstructions).SetSensitive(0);
}

void CodeWindow::ExitInclude() {
    if (location.count < 2)
        return;
    GwBusyCursor busy;
    int execCount = std::clamp(task.location.count, 1, static_cast<int>(task.location.entries.size()));
    SetExecMark(task.location.entries[static_cast<std::size_t>(execCount - 1)].line);
    --location.count;
    location.entries.resize(static_cast<std::size_t>(location.count));
    if (m_UI)
        m_UI->sourceView->SelectLine(location.entries.back().line);
    m_UpdateReason = kReasonExitInclude;
    m_KeepSelection = 1;
    LocateExecution(-1, 0);
}

void CodeWindow::FrameSelected(const char *row) {
    if (!row || !*row) {
        frameId = -1;
        return;
    }
    m_KeepSelection = 2;
    int failed = GuardedRegion([&] {
        GuiLocation parsed;
        GuiProgram rowProgram;
        int frame = -1;
        ParseBacktraceLine(space.id, row, parsed, rowProgram, &frame);
        if (parsed.addressForm && !m_InstructionView) {
            m_KeepSelection = 0;
            m_ShownFile.clear();
        } else {
            program = rowProgram;
        }
        frameId = frame;
        location = parsed;
        m_UpdateReason = kReasonFrame;
        LocateExecution(-1, 0);
    });
    if (failed)
        NoSpace();
}

// ---- Files and sessions

void CodeWindow::LoadProgram(const char *path) {
    GwBusyCursor busy;
    std::string file = path ? path : "";
    if (space.id == -1)
        return;
    // The base name as one word, whatever the chooser's name holds; the answer is sent to the
    // command window.
    LoadProgramFile(file, FormatText("%s ", "load"), 0);
}

void CodeWindow::LoadDebugInfo(const char *path) {
    std::string file = TypedPath(path);
    if (file.empty())
        return;
    GwBusyCursor busy;
    LoadProgramFile(file, FormatText("%s -new ", "program"), -1);
}

void CodeWindow::LoadProgramFile(const std::string &file, const std::string &command, int windowId) {
    // The file's directory joins the search path only for a file the command can read.
    if (RefusedFileName(windowId == -1 ? id : windowId, file))
        return;
    bool ok = false;
    int loaded = -1;
    CommandOutput output;
    int failed = Submit([&] {
        AddDirectoryOf(file);
        ok = Send(command + QuoteCommandWord(BaseName(file.c_str())), 1, &output, windowId);
        loaded = output.result;
    });
    SayWarnings(window, output, "Load Program");
    if (failed) {
        Update();
        return;
    }
    if (!ok)
        return;
    // The window shows the new program from its start.
    location.Clear();
    m_ShownFile.clear();
    program.id = loaded;
    RefreshAfterTargetWrite();
}

void CodeWindow::LoadCore(const char *path) {
    GwBusyCursor busy;
    GuardedRegion([&] { LoadCoreDump(id, path ? path : ""); });
}

void CodeWindow::SaveCore(const char *path) {
    std::string file = TypedPath(path);
    if (file.empty())
        return;
    GwBusyCursor busy;
    if (Submit([&] { Send(FormatText("%s -save %s", "core", QuoteCommandWord(file).c_str()), 1); }))
        Update();
}

void CodeWindow::AddDirectory() {
    char *directory = AskFileName(&gwApplication, window, "Select Directory to Add", "");
    if (!directory)
        return;
    AddSearchDirectory(directory);
    std::free(directory);
}

void CodeWindow::SetLogFile(const char *path, int overwrite) {
    m_LogFile.clear();
    std::string file = path ? path : "";
    if (!file.empty()) {
        int failed = Submit(
            [&] {
                std::string text = FormatText("%s %s", "log", QuoteCommandWord(file).c_str());
                if (overwrite)
                    text += " -c";
                if (Send(text, 1)) {
                    m_LogFile = file.substr(0, 511);
                    m_Logging = 1;
                }
            },
            false);
        if (failed)
            NoSpace();
    }
    UpdateSensitivity();
}

void CodeWindow::ToggleLogging() {
    const char *word = m_Logging ? "off" : "on";
    m_Logging = m_Logging ? 0 : 1;
    if (Submit([&] { Send(FormatText("%s -%s", "log", word), 1); }, false))
        NoSpace();
    Element(kCodeElemLogging).SetToggle(m_Logging);
}

void CodeWindow::IncludeConfig(const char *path) {
    GwBusyCursor busy;
    GuardedRegion([&] {
        Send(FormatText("%s %s", "include", QuoteCommandWord(path ? path : "").c_str()), 1, nullptr, 0);
    });
    RefreshAfterTargetWrite();
}

void CodeWindow::SaveSessionAnswered(const char *name) {
    GwBusyCursor busy;
    std::string file = TypedPath(name);
    int saved = 0;
    if (!file.empty())
        GuardedRegion([&] { saved = cmdManager.SaveSession(file); });
    if (!saved)
        cmdManager.quitAfterSaving = 0;
}

void CodeWindow::RestoreSession(const char *path) {
    GwBusyCursor busy;
    std::string file = path ? path : "";
    // A session that cannot be read (not a regular file, say a named pipe) leaves everything as it is.
    std::string why;
    if (!SessionStatements(file, &why)) {
        gwErrorReporter.Message(cmdManager.CommandWindowId(), "Cannot restore the session %s: %s",
                                file.c_str(), why.c_str());
        return;
    }
    // The user's spaces are torn down only for a session that builds spaces of its own; one that
    // cannot (saved on a core dump) would otherwise leave no space at all, and brings its windows
    // back on the current space. The windows the session replaces are closed either way.
    int current = -1;
    if (!SessionSpaceIds(file).empty()) {
        GuardedRegion([&] {
            std::unique_ptr<GwObjectList> spaces = ReadSpaceList();
            for (int i = 0; spaces && i < spaces->count; ++i)
                static_cast<GuiSpace *>(spaces->At(i))->Delete(0);
        });
    } else {
        cmdManager.DisplayText(
            FormatText("Session %s builds no address space: the current spaces are kept\n", file.c_str()), 1);
        GuardedRegion([&] { current = ReadContextSpaceId(); });
    }
    GuardedRegion([&] { Send(FormatText("%s -close", "window"), 1, nullptr, 0); });
    cmdManager.RunSession(file, current);
    CodeManager *manager = TheCodeManager();
    if (manager && manager->CountVisible() == 0)
        GuardedRegion([&] {
            CommandOutput output;
            cmdManager.Request(0, FormatText("%s code", "window"), output, 1);
        });
}

// ---- Closing and leaving

void CodeWindow::RequestClose() {
    CodeManager *manager = TheCodeManager();
    std::vector<CodeWindow *> shown = manager ? manager->Visible() : std::vector<CodeWindow *>{this};
    if (shown.size() <= 1) {
        if (manager)
            manager->Exit();
        else
            QuitDebugger();
        return;
    }
    long onSpace =
        std::count_if(shown.begin(), shown.end(), [&](CodeWindow *w) { return w->space.id == space.id; });
    if (onSpace > 1 || space.id == -1) {
        Hide();
        return;
    }
    GwMessageDialog question(&gwApplication);
    question.Initialise(window, {26, "Close Code window", 59,
                                 "Closing this window will delete the target. Close ?", 58, 20, 0});
    question.Display();
    if (question.result != kGwAccepted)
        return;
    if (space.Delete(id) != 1)
        return;
    int home = m_HomeSpace;
    if (manager)
        manager->CloseSpaceWindows(id, home);
    Hide();
    UpdateAllWindows(-1);
}

void CodeWindow::AskExit() {
    // The question's answer goes to ExitDebugger through the dialog's callback.
    if (m_UI && m_UI->exitDialog)
        m_UI->exitDialog->Display();
}

void CodeWindow::ExitDebugger(int save) {
    cmdManager.quitAfterSaving = save;
    if (save) {
        if (CodeManager *manager = TheCodeManager())
            manager->SaveSessionFromFirstWindow();
        return;
    }
    QuitDebugger();
}

void CodeManager::Exit() {
    ChooseFirstWindow();
    if (promptOnExit && firstWindow) {
        firstWindow->AskExit();
        return;
    }
    QuitDebugger();
}

void CodeManager::SaveSessionFromFirstWindow() {
    std::vector<CodeWindow *> shown = Visible();
    if (shown.empty())
        return;
    shown.front()->Raise();
    shown.front()->Element(kCodeElemSaveSession).ShowDialog();
}

void CodeManager::SetPreferences(int, int prompt, const char *startup, const char *exit) {
    promptOnExit = prompt;
    startupSessionFile = std::string(startup ? startup : "").substr(0, 511);
    exitSessionFile = std::string(exit ? exit : "").substr(0, 511);
}
