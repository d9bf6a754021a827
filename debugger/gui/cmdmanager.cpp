/*
 * Runs the command lines that the debugger's windows send to the engine and turns the engine's
 * error text into a code, a name and a message for the user. A request goes through one channel:
 * it is recorded, checked for length and for a command being served, run with its output captured,
 * and on failure classified into the last-error fields. Those fields are shared state that the
 * next request resets, so they must be read or kept before another one runs. A request for an
 * ambiguous symbol repeats with the user's pick from a dialog. Engine events arrive by a separate
 * path, which decides which window managers to update.
 */
#include "debugger/gui/cmdmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "debugger/engine/debugger.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

CmdManager cmdManager;

namespace {

// The engine's error phrases and the codes they stand for, in the order they are tested.
struct ErrorRow {
    // Rows may share a code and still differ in name: "not in scope" and "invalid type expression"
    // both give kErrorNotInScope.
    int code;
    // Becomes lastErrorName, the wording that can be shown to the user; it need not equal the
    // phrase.
    const char *name;
    // Searched for anywhere in the engine's text, so it must match the engine's wording exactly:
    // "not a symbol" is what yields the name "unknown symbol".
    const char *phrase;
};
// The search stops at the first phrase found, so when a text could hold two of them, the order of
// the rows decides the code.
constexpr ErrorRow kErrorRows[] = {
    {kErrorNoDebugData, "debug data not loaded", "debug data not loaded"},
    {kErrorUnknownProgram, "unknown program", "unknown program"},
    {kErrorUnknownTask, "unknown task", "unknown task"},
    {kErrorCantLocateSymbol, "can't locate to symbol", "can't locate to symbol"},
    {kErrorMinimalDebugging, "minimal debugging", "minimal debugging"},
    {kErrorIncompleteSymbol, "incomplete symbol", "incomplete symbol"},
    {kErrorNotInScope, "not in scope", "not in scope"},
    {kErrorNotInScope, "invalid type expression", "invalid type expression"},
    {kErrorOptimisedAway, "optimised away", "optimised away"},
    {kErrorCannotLocate, "cannot locate", "locate to database section"},
    {kErrorNotInMemoryRange, "not in memory range", "not in memory range"},
    {kErrorNotAModule, "not a module", "not a module"},
    {kErrorUnknownFrame, "unknown frame", "unknown frame"},
    {kErrorNoBacktrace, "no backtrace", "Can't print without backtrace"},
    {kErrorUnknownSymbol, "unknown symbol", "not a symbol"},
    {kErrorNotOnSimulator, "not on simulator", "not supported on simulator"},
    {kErrorArgumentCount, "incorrect number of arguments", "incorrect number of arguments"},
    {kErrorRegisterArgument, "register argument error", "register error-argument error try help register"},
};

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

} // namespace

// An error raised inside one of the toolset's own files (a procedure of its qp44run.cfg, say) names
// the file by its name alone, on every line (the procedure that raised it and those that called
// it), not by where the installation lies on this machine, unless the request itself named the file.
void HideToolsetPath(std::string &error, const std::string &request) {
    // The path exactly as the engine reports it; the replacement below needs this spelling, while
    // the resolved form serves for the comparison alone.
    const char *file = cllasterrorfile();
    const char *root = GetRootDirectory();
    if (!file || !*file || !root)
        return;
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    if (name.empty() || request.find(name) != std::string::npos)
        return;
    // The error_code overloads keep a file system failure from throwing while an error is already
    // being handled; on failure the text stays unchanged.
    std::error_code rootFailed, fileFailed;
    const std::filesystem::path installation = std::filesystem::weakly_canonical(root, rootFailed);
    const std::filesystem::path where = std::filesystem::weakly_canonical(path, fileFailed);
    if (rootFailed || fileFailed || installation.empty())
        return;
    // Paths are compared component by component, not as strings: with the installation at
    // /opt/tool, the file /opt/toolkit/a.cfg stops at "tool" against "toolkit" and is not taken as
    // inside.
    auto [inRoot, inFile] =
        std::mismatch(installation.begin(), installation.end(), where.begin(), where.end());
    if (inRoot != installation.end())
        return;
    // The bracket ties the match to a file position, so "/t/a.cfg(3)" becomes "a.cfg(3)". The
    // search resumes after the inserted name and bracket, here 6 characters on; without that step,
    // a file reported by its bare name would be replaced by itself for ever.
    const std::string shown = std::string(file) + "(";
    for (std::size_t at = error.find(shown); at != std::string::npos; at = error.find(shown, at + name.size() + 1))
        error.replace(at, shown.size(), name + "(");
}

namespace {

// Bounds on what one response may write to the trace; the captured output itself is not shortened.
constexpr int kTracedLines = 50;
constexpr int kTracedLineLength = 2047;

} // namespace

CmdManager::CmdManager() : KindManager(kKindCommand) {}

// Gives 0 when there is no command window. Requests use the same 0 to mean "the command window",
// so both cases can pass through the id.
int CmdManager::CommandWindowId() const { return commandWindow ? commandWindow->id : 0; }

namespace {

// A static inside the function is built on first use, so a recorder can be set even during the
// start-up of another file's globals.
RequestRecorder &Recorder() {
    static RequestRecorder recorder;
    return recorder;
}

} // namespace

// The recorder takes the place of the previous one; an empty one turns recording off, since
// RecordRequest tests it first.
void SetRequestRecorder(RequestRecorder recorder) { Recorder() = std::move(recorder); }

void RecordRequest(std::string_view text) {
    if (Recorder())
        Recorder()(text);
}

// For a single command line, held to kMaxRequestLine characters without the newline.
int CmdManager::Request(int windowId, std::string_view text, CommandOutput &output, int report) {
    return RequestWithin(windowId, text, output, report, kMaxRequestLine);
}

// For text that may be longer than a command line: npos as the limit makes the length test
// impossible to fail.
int CmdManager::RequestStatement(int windowId, std::string_view text, CommandOutput &output, int report) {
    return RequestWithin(windowId, text, output, report, std::string_view::npos);
}

// Returns 1 on success and 0 on failure, with the last-error fields filled in. A lost connection
// or an unknown address space leaves by ThrowException instead, after the fields are set, so a
// handler can still read them. The output is appended to, not cleared.
int CmdManager::RequestWithin(int windowId, std::string_view text, CommandOutput &output, int report,
                              std::size_t limit) {
    if (windowId == 0)
        windowId = CommandWindowId();
    std::string line(text);
    // The text as the window submitted it, before the channel adds its newline.
    RecordRequest(line.empty() || line.back() != '\n' ? line + "\n" : line);
    // The newline does not count towards the limit: "go\n" and "go" both have length 2. This has
    // to be worked out before the newline is added below.
    std::size_t length = line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0);
    // A text of several lines is run as one script: the last line gets its newline too.
    if (line.empty() || line.back() != '\n')
        line += '\n';

    // Reset ahead of the refusals below, so that no outcome carries over the error of an earlier
    // request; after a success the code stays 0.
    lastErrorCode = 0;
    lastErrorText.reset();
    lastErrorName.clear();

    if (length > limit) {
        lastErrorCode = kErrorUndefined;
        lastErrorName = "undefined error";
        lastErrorText = "command line too long (more than 511 characters)";
        if (report)
            ShowLastError(windowId);
        if (Tracing())
            InfoPrintf("%s\n", lastErrorText->c_str());
        return 0;
    }

    // While the windows are served inside a running command, nothing else runs.
    if (serving) {
        lastErrorCode = kErrorUndefined;
        lastErrorName = "undefined error";
        lastErrorText = "a command is running";
        return 0;
    }
    // The caller may pass output that already holds lines; the trace starts at the first one this
    // request adds.
    std::size_t first = output.lines.size();
    // An interrupt left from a `when` action that ran between requests is spent: it does not end
    // the next command.
    if (requestDepth++ == 0)
        clclearinterrupt();
    // GuardedRegion catches an error raised by the engine and returns nonzero, so the depth count
    // below is brought back down after a failure too.
    int failed = GuardedRegion([&] {
        if (Tracing())
            InfoPrintf("===================<REQUEST>---> %s", line.c_str());
        theDebugger->ExecuteCapture(line, output);
    });
    // An interrupt ends with the request it interrupted, and with it the command that ran.
    if (--requestDepth == 0) {
        // Done by the outermost request alone: a nested one that cleared the flag would hide the
        // interrupt from the command still running around it.
        clclearinterrupt();
        SetCommandRunning(0);
    }
    if (!failed) {
        if (Tracing())
            for (std::size_t i = first; i < output.lines.size() && i < first + kTracedLines; ++i)
                InfoPrintf("<RESPONSE>-->(%d) '%s'\n", static_cast<int>(i - first),
                           guitext::Cut(output.lines[i], kTracedLineLength).c_str());
        return 1;
    }

    // The fallback for a text that matches no known phrase. It is set before the text is fetched,
    // so running out of memory there still leaves a code and a name.
    lastErrorCode = kErrorUndefined;
    lastErrorName = "undefined error";
    try {
        lastErrorText = LastErrorText();
        HideToolsetPath(*lastErrorText, line);
    } catch (const std::bad_alloc &) {
        gwErrorReporter.Error("Out of Memory: Unable to report error string");
        return 0;
    }
    const std::string &error = *lastErrorText;

    // Connection errors are tested before the report and the table, so they reach the caller as an
    // exception and not as a message. If both phrases occur, "not connected" gives the name.
    if (guitext::Contains(error, "valid processor not defined") || guitext::Contains(error, "not connected")) {
        lastErrorCode = kErrorNotConnected;
        lastErrorName = guitext::Contains(error, "not connected") ? "not connected" : "valid processor not defined";
        if (Tracing())
            InfoPrintf("NO CONNECTION (%s) : Throwing exception\n", error.c_str());
        ThrowException(kGuiNotConnected);
    }
    if (guitext::Contains(error, "unknown address space")) {
        lastErrorCode = kErrorUnknownSpace;
        lastErrorName = "unknown address space";
        if (Tracing())
            InfoPrintf("NO CONNECTION error (%s) : Throwing exception\n", error.c_str());
        ThrowException(kGuiUnknownSpace);
    }
    // Shows the full text, so it does not depend on the classification that follows.
    if (report)
        ShowLastError(windowId);
    for (const ErrorRow &row : kErrorRows)
        if (guitext::Contains(error, row.phrase)) {
            lastErrorCode = row.code;
            lastErrorName = row.name;
            break;
        }
    if (Tracing()) {
        InfoPrintf("%s", error.c_str());
        InfoPrintf("\n");
    }
    return 0;
}

// For callers that want no output: the captured lines are dropped, and a failure is reported in
// the window.
int CmdManager::Submit(int windowId, std::string_view text) {
    CommandOutput discarded;
    return Request(windowId, text, discarded, 1);
}

void CmdManager::ShowLastError(int windowId) {
    // The text is passed as an argument to "%s" because engine errors may contain percent signs,
    // which would be read as format directives.
    gwErrorReporter.Message(windowId, "%s", lastErrorText ? lastErrorText->c_str() : "");
}

// The hook runs on a change of state, not on each call, and after the field is set, so it sees the
// new value.
void CmdManager::SetCommandRunning(int running) {
    if (commandRunning == running)
        return;
    commandRunning = running;
    if (commandRunningHook)
        commandRunningHook();
}

// Null handles and repeats are ignored, so a control may be registered again without harm.
void CmdManager::AddInterruptControl(wsys::Handle control) {
    if (control && !IsInterruptControl(control))
        interruptControls_.push_back(control);
}

bool CmdManager::IsInterruptControl(wsys::Handle control) const {
    return control && std::find(interruptControls_.begin(), interruptControls_.end(), control) !=
                          interruptControls_.end();
}

// Sets the request flag first; the status text is a courtesy that is skipped when the command
// window or its status element is absent.
void CmdManager::NoteInterrupt() {
    clrequestinterrupt();
    if (CommandElement *status = commandWindow ? commandWindow->MapElement(kElementStatus) : nullptr)
        status->SetText("interrupted", 0);
}

// Runs prefix, symbol and suffix as one line and, while the engine calls the symbol incomplete,
// asks the user to choose a candidate and tries again. Returns 1 once a request succeeds, 0 on
// another error or a cancelled choice. A null part counts as empty, and chosen, if given, becomes
// 1 as soon as a choice is made, even if the retry fails.
int CmdManager::RequestSymbol(int windowId, const char *prefix, const char *symbol, const char *suffix,
                              CommandOutput &output, int report, int *chosen) {
    if (chosen)
        *chosen = 0;
    if (windowId == 0)
        windowId = CommandWindowId();
    auto part = [](const char *text) { return std::string(text ? text : ""); };
    // The whole line goes to Request, which refuses one that is too long instead of running a cut.
    std::string line = part(prefix) + part(symbol) + part(suffix);
    for (;;) {
        // The candidates are read from this output, so lines left from the previous round would be
        // offered again.
        output.Clear();
        // Reporting is off here because an incomplete symbol leads to a dialog, not a message; the
        // exits below report when asked to.
        if (Request(windowId, line, output, 0))
            return 1;
        if (lastErrorCode != kErrorIncompleteSymbol || output.LineCount() == 0) {
            if (report)
                ShowLastError(windowId);
            return 0;
        }
        // The engine lists the candidates one per line, each after a '>'; the list ends at the
        // first line without one.
        std::vector<std::string> candidates;
        // Two characters are skipped, the mark and the one after it: "a> b" has its mark at 1 and
        // yields "b". For "a>" position 3 would lie past the end, where substr throws, so an empty
        // candidate is used.
        for (const std::string &text : output.lines) {
            std::size_t mark = text.find('>');
            if (mark == std::string::npos)
                break;
            candidates.push_back(mark + 2 <= text.size() ? text.substr(mark + 2) : std::string());
        }
        // The items point into the candidate strings, which must stay unchanged while the dialog
        // is open; the null entry ends the list.
        std::vector<const char *> items;
        for (const std::string &candidate : candidates)
            items.push_back(candidate.c_str());
        items.push_back(nullptr);
        GwWindow *owner = gwWindowManager.Find(windowId);
        char *choice = nullptr;
        // Without an owner window no dialog can open, and the request ends as if the user had
        // cancelled.
        if (owner) {
            GwListDialog dialog(&gwApplication);
            dialog.Initialise(owner, {26, "Ambiguous Symbol Specified", 59, "Select symbol :", 2,
                                      static_cast<const void *>(this), 61, 1, 0});
            choice = dialog.Display(items.data());
        }
        if (!choice) {
            if (report)
                ShowLastError(windowId);
            return 0;
        }
        if (chosen)
            *chosen = 1;
        // Built from the original prefix and suffix, so a second round replaces the earlier
        // choice: "print " and the choice f give print "f". The choice is heap memory owned here,
        // freed once it has been copied.
        line = part(prefix) + "\"" + choice + "\"" + part(suffix);
        std::free(choice);
    }
}

// Lets an action make requests of its own without changing the error a caller is about to show.
// The fields are copied by value because each request resets them.
void CmdManager::KeepingLastError(const std::function<void()> &action) {
    const int code = lastErrorCode;
    std::optional<std::string> text = lastErrorText;
    std::string name = lastErrorName;
    action();
    lastErrorCode = code;
    lastErrorText = std::move(text);
    lastErrorName = std::move(name);
}

// A classified error gives its name. An unclassified one gives the first line of its text, after
// "error-" if present: "error-bad value \r\nin f" becomes "bad value". If nothing remains, the
// name is used.
std::string CmdManager::ShortErrorText() const {
    if (lastErrorCode != kErrorUndefined || !lastErrorText)
        return lastErrorName;
    std::string_view text = *lastErrorText;
    text = text.substr(0, text.find('\n'));
    constexpr std::string_view kMarker = "error-";
    if (std::size_t at = text.find(kMarker); at != std::string_view::npos)
        text.remove_prefix(at + kMarker.size());
    std::string shortText = guitext::Cut(std::string(guitext::SkipBlanks(text)), kShortErrorLimit);
    // Trimming comes after the cut, which may itself end the text on a blank.
    while (!shortText.empty() && (shortText.back() == ' ' || shortText.back() == '\r'))
        shortText.pop_back();
    return shortText.empty() ? lastErrorName : shortText;
}

// Unlike ShowLastError, this treats the absence of an error text as a mistake of the caller and
// reports it.
void CmdManager::DisplayLastError(int windowId) {
    if (windowId == 0)
        windowId = CommandWindowId();
    if (!lastErrorText) {
        gwErrorReporter.Error("CmdManager::DisplayLastError: No error to display");
        return;
    }
    ShowLastError(windowId);
}

// Copies the output into a C array that the caller owns and releases with FreeStringArray and the
// returned count. Empty output gives 0 and a failed allocation -1, both with a null array.
int CmdManager::GetStringArrayFromDebOutput(const CommandOutput &output, char ***lines) {
    *lines = nullptr;
    int count = output.LineCount();
    if (count == 0)
        return 0;
    auto **array = static_cast<char **>(std::calloc(static_cast<std::size_t>(count), sizeof(char *)));
    if (!array) {
        gwErrorReporter.Error("CmdManager::GetStringArrayFromDebOutput - no memory for strings\n");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const std::string &text = output.lines[static_cast<std::size_t>(i)];
        bool ended = text.find('\n') != std::string::npos;
        // Two extra bytes hold a newline and the terminator: "ab" takes 4 bytes, stored as a, b,
        // newline, zero.
        array[i] = static_cast<char *>(std::malloc(text.size() + 2));
        if (!array[i]) {
            // Entries 0 to i - 1 have been allocated at this point, so i is the count to free.
            FreeStringArray(array, i);
            gwErrorReporter.Error("CmdManager::GetStringArrayFromDebOutput - no memory for strings\n");
            return -1;
        }
        std::memcpy(array[i], text.c_str(), text.size() + 1);
        if (!ended)
            std::strcat(array[i], "\n");
    }
    *lines = array;
    return count;
}

// The count must be the one returned with the array, since the array has no end mark; a null array
// is accepted.
void CmdManager::FreeStringArray(char **lines, int count) {
    if (!lines)
        return;
    for (int i = 0; i < count; ++i)
        std::free(lines[i]);
    std::free(lines);
}

// ---- Lookups, redraws and refreshes across the managers

DebuggerWindow *CmdManager::FindWindowById(int id) {
    if (id == 0)
        return nullptr;
    ManagerRegistry *managers = Managers();
    // Before the managers are registered, only this manager's own windows can be searched.
    if (!managers)
        return GetWindow(id);
    for (int kind : {kKindCommand, kKindExecution, kKindTarget, kKindTask, kKindEvent, kKindRegister, kKindMemory,
                     kKindVariable, kKindProfile, kKindCode, kKindSymbol, kKindMap, kKindCallstack, kKindTrace,
                     kKindTraceGen})
        if (DebuggerWindow *window = managers->Get(kind)->GetWindow(id))
            return window;
    return nullptr;
}

void CmdManager::RedrawAllWindows() {
    // The command window is redrawn ahead of the registry test, so it works without one; its kind
    // is therefore not in the list below.
    if (commandWindow)
        commandWindow->Redraw();
    ManagerRegistry *managers = Managers();
    if (!managers)
        return;
    for (int kind : {kKindMemory, kKindCode, kKindSymbol, kKindMap, kKindCallstack, kKindRegister, kKindTarget,
                     kKindTask, kKindTrace, kKindVariable, kKindProfile, kKindEvent, kKindExecution, kKindContext})
        managers->Get(kind)->RedrawAll();
}

void CmdManager::WriteSession(SessionFile &file) {
    // An engine error during the write is caught here and becomes a single GUI exception, so
    // callers have one failure to handle.
    if (GuardedRegion([&] { DebuggerWindowManager::WriteSession(file); }) != 0)
        ThrowException(kGuiSessionWriteFailed);
}

// Only the code windows receive the task id; the other managers are updated with -1. Memory,
// register and variable windows are not addressed directly here, which is why
// RefreshAfterTargetWrite goes on to handle them.
void UpdateAllWindows(int taskId) {
    ManagerRegistry *managers = Managers();
    if (!managers)
        return;
    managers->Code().Update4(-1, 1, taskId, 0);
    cmdManager.Update(-1);
    managers->Task().Update2(-1, 0);
    managers->Target().Update(-1);
    managers->Trace().Update3(-1, -1, 0);
    managers->TraceGen().Update(-1);
    managers->Profile().Update(-1);
    managers->Event().Update(-1);
}

void RefreshAfterTargetWrite() {
    ManagerRegistry *managers = Managers();
    if (!managers)
        return;
    UpdateAllWindows(-1);
    // A shown code window refreshes the windows it owns with its own context; the others of the
    // kinds that show target values are refreshed here.
    auto ownerShown = [&](int owner) {
        // An owner of 0 or less means the window belongs to no code window, so it counts as not
        // shown.
        DebuggerWindow *code = owner > 0 ? managers->Code().GetWindow(owner) : nullptr;
        return code && code->visible;
    };
    for (int kind : {kKindMemory, kKindRegister, kKindVariable}) {
        // The visible windows are collected first, so that no Update runs while the iterator is
        // still walking the manager's list.
        std::vector<DebuggerWindow *> shown;
        GwListIterator it(managers->Get(kind)->windows);
        while (GwObject *object = it.Next())
            if (auto *window = dynamic_cast<DebuggerWindow *>(object); window && window->visible)
                shown.push_back(window);
        for (DebuggerWindow *window : shown) {
            WindowOptions settings;
            window->GetSettings(settings);
            if (!ownerShown(settings.owner))
                window->Update();
        }
    }
}

// Shows an engine event in the command window, then works out from its wording what to refresh.
// Suppressing events stops the refresh but not the display.
void CmdManager::EventNotify(std::string_view text) {
    GwBusyCursor busy;
    std::string event(text);
    if (Tracing())
        InfoPrintf("<EVENT OCCURED>-->'%s'\n", event.c_str());
    if (commandWindow)
        commandWindow->AppendOutput(!event.empty() && event.back() == '\n' ? event : event + "\n");
    if (eventsSuppressed)
        return;

    bool traceOff = false;
    int spaceId = -1;
    // "space 2 traceoff" sets spaceId to 2; a text that does not begin with "space" and a number
    // leaves it at -1.
    if (guitext::Contains(event, "traceoff")) {
        traceOff = true;
        std::sscanf(event.c_str(), "space %d", &spaceId);
    }
    bool refresh = false;
    int taskId = -1;
    if (guitext::Contains(event, "address space stopped")) {
        refresh = true;
    } else {
        // The words are views into this string, so it has to outlive the parsing below.
        std::string cut = guitext::Cut(event, 511);
        std::string_view words = guitext::SkipBlanks(cut);
        if (guitext::NextWord(words) == "task") {
            refresh = true;
            std::string_view number = guitext::NextWord(words);
            // "task 3 stopped" gives taskId 3. A second word that is missing or not all digits
            // leaves -1, and the windows are still refreshed.
            bool digits = !number.empty();
            for (char c : number)
                digits = digits && guitext::IsDigit(c);
            if (digits)
                taskId = guitext::Decimal(number);
            // An engine error while the task is looked up ends this block alone; the window
            // updates further down still take place. The return inside it likewise leaves just the
            // lambda.
            GuardedRegion([&] {
                GuiTask task;
                task.id = taskId;
                task.Refresh(0);
                if (task.stateText != "stopped")
                    return;
                // One matching reason is enough, and the break keeps the update command from being
                // sent again for a second match.
                for (const char *reason : {"by breakpoint", "by user breakpoint", "by watchpoint", "stop command"})
                    if (guitext::Contains(task.detailText, reason)) {
                        CommandOutput output;
                        Request(0, "task -all -update", output, 1);
                        break;
                    }
            });
        }
    }
    ManagerRegistry *managers = Managers();
    if (!managers)
        return;
    if (refresh) {
        UpdateAllWindows(taskId);
        // UpdateAllWindows does not include the execution windows, so they are updated here.
        managers->Execution().Update(-1);
    }
    // Independent of the refresh above: an event that names a task and also contains "traceoff"
    // goes through both.
    if (traceOff) {
        managers->Trace().Update3(spaceId, -1, 1);
        managers->TraceGen().Update(-1);
        managers->Event().Update(-1);
        managers->Code().Update4(-1, 0, -1, 1);
    }
}
