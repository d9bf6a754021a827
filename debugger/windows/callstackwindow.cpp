/*
 * Shows either the frames of a task's backtrace or the machine stack around its workspace pointer,
 * as a window that normally belongs to a code window. Update is the centre: it settles the display
 * mode, refreshes space and task, and fills the list through ShowFrames or ShowMachineStack, while
 * Recover deals with a context that vanished meanwhile. While the window follows its parent, the
 * chosen frame travels both ways: a selected line goes to the parent through FrameSelected, and
 * the frame reached here returns through outFrame. The manager creates the windows, and the code
 * window's functions at the end keep at most one open for each code window.
 */
#include "debugger/windows/callstackwindow.h"

#include <algorithm>
#include <cctype>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"

namespace {

// Set by the manager's constructor and cleared by its destructor; the manager registry owns the
// object.
CallstManager *callstManager = nullptr;

// The longest part of the workspace pointer's line that the machine stack keeps before its mark.
constexpr std::size_t kMarkedLineKept = 63;
// The machine stack read around the workspace pointer: words from it on, and words before it.
constexpr int kStackWordsAfter = 256, kStackWordsBefore = 10;

// The frame number a line starts with when its first word is all digits; -1 otherwise.
int FrameNumberOf(const std::string &line) {
    std::string_view rest = line;
    std::string_view word = guitext::NextWord(rest);
    // "12" passes, while "12:" and an empty line give -1, unlike BacktraceFrameNumber, which reads
    // a leading number with atoi. The cast matters because isdigit is undefined for negative char
    // values.
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return -1;
    return ParseDecimal(std::string(word).c_str());
}

bool HasScope(const std::string &line) { return line.find(" at <") != std::string::npos; }

} // namespace

// ---- CallstWindow

CallstWindow::CallstWindow() = default;

CallstWindow::~CallstWindow() = default;

int CallstWindow::Create(const WindowOptions &settings) {
    // Reset comes after the layout has been built, so a failed build returns with the fields
    // untouched.
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    Reset();
    return 1;
}

void CallstWindow::Reset() {
    FreeFrameLines();
    visible = 0;
    m_DisplayMode = kCallstFrames;
    m_ViewChoice = kCallstFollowCode;
    m_FollowParent = 1;
    space.Clear();
    task.Clear();
    program.Clear();
    location.Clear();
    frameId = -1;
    contextChooser = nullptr;
}

void CallstWindow::FreeFrameLines() {
    m_FrameLines.clear();
    // The count goes with the lines; loops over m_FrameLines use it as their bound.
    m_FrameCount = 0;
}

void CallstWindow::Open(WindowOptions &settings, CodeWindow *parent) {
    // The caller learns the window's id through its own settings. No frames are read here beyond
    // what Show does; CodeWindow::OpenCallstackWindow calls Update once it has stored the child.
    settings.id = id;
    SetGeometry(settings);
    m_FollowParent = 1;
    space.id = settings.space;
    task.id = settings.task;
    frameId = settings.frame;
    m_Parent = parent;
    for (int element : {kCallstElemCodeMode, kCallstElemSourceMode, kCallstElemInstructionsMode})
        Element(element).SetToggle(element == kCallstElemCodeMode);
    Show();
}

void CallstWindow::Hide() {
    if (contextChooser) {
        // The chooser is hidden with its window and the pointer dropped, as later updates would
        // otherwise try to reopen it.
        contextChooser->Hide();
        contextChooser = nullptr;
    }
    DebuggerWindow::Hide();
    // The parent is told so that it does not go on treating this window as its open call stack.
    if (m_Parent)
        m_Parent->ForgetCallstackWindow();
    FreeFrameLines();
}

void CallstWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindCallstack;
    settings.kindName = "callstack";
    if (m_Parent)
        settings.owner = m_Parent->id;
}

void CallstWindow::SetDataContext(const WindowOptions &settings) {
    m_FollowParent = settings.ctxFollow;
    // While following, the parent's task wins over the one in the settings; without a parent the
    // settings decide even then.
    int chosen = m_FollowParent && m_Parent ? m_Parent->task.id : settings.task;
    if (chosen != task.id) {
        // The frame and its location belonged to the other task: the new task's frames are read
        // from its own execution point.
        location.Clear();
        frameId = -1;
    }
    task.id = chosen;
    if (m_FollowParent && m_Parent) {
        // This comes after the reset above, so a following window ends up with the parent's
        // location and frame even when the task changed.
        location = m_Parent->location;
        frameId = m_Parent->frameId;
    }
    Update(nullptr, nullptr);
}

// A frame number means something to others only in the frame display of a following window;
// otherwise -1 is reported.
int CallstWindow::GetFrame() { return m_DisplayMode == kCallstFrames && m_FollowParent ? frameId : -1; }

int CallstWindow::GetSelectedFrame() {
    if (m_DisplayMode != kCallstFrames || !m_FollowParent || !m_UI)
        return -1;
    GwListSelection *selection = m_UI->frames->GetSelection();
    // The result is the first selected index of the list, not a number read from the line's text.
    return selection && selection->count > 0 ? selection->indices[0] : -1;
}

std::string CallstWindow::GetSelectedText() {
    if (!m_UI)
        return {};
    return m_UI->frames->GetSelectedText().value_or("");
}

void CallstWindow::Redraw() {
    if (window)
        window->Redraw();
}

void CallstWindow::Raise() {
    if (window)
        window->Raise();
}

void CallstWindow::SetTitle() {
    std::string title = FormatText("Callstack[%d]:", m_Number);
    if (task.id != -1)
        title += " task " + task.GetLabel();
    Element(kCallstElemTitle).SetText(title.c_str(), 0);
    Element(kCallstElemMessage).SetText(FormatText("Space %d", space.id).c_str(), 0);
}

void CallstWindow::UpdateSensitivity() {
    int on = frameId != -1 && m_DisplayMode == kCallstFrames && m_FollowParent;
    Element(kCallstElemStepOut).SetSensitive(on);
    Element(kCallstElemChangeFrame).SetSensitive(on);
}

void CallstWindow::Update(const WindowOptions *settings, int *outFrame) {
    // Set before the first return, so a hidden window also reports that it has no frame.
    if (outFrame)
        *outFrame = -1;
    if (!visible)
        return;
    if (contextChooser)
        OpenContextChooser(0);
    if (m_ViewChoice == kCallstFollowCode) {
        // In the follow choice the parent's view decides: its instruction view brings up the
        // machine stack, any other the frames. Without a parent the last mode stays.
        if (m_Parent)
            m_DisplayMode = m_Parent->m_InstructionView ? kCallstMachineStack : kCallstFrames;
    } else {
        m_DisplayMode = m_ViewChoice == kCallstInstructions ? kCallstMachineStack : kCallstFrames;
    }
    // The list is emptied before anything is read, so a failure below leaves no lines of an
    // earlier stop on show.
    m_UI->frames->DeleteAllItems();
    if (settings) {
        space.id = settings->space;
        // The space is taken over in any case, but a window that does not follow keeps its own
        // task.
        if (m_FollowParent)
            task.id = settings->task;
    }
    int failed = GuardedRegion([&] {
        space.Refresh();
        task.Refresh(1);
    });
    // A space the engine no longer knows hides the window (the space's read reports it as missing
    // engine data, with the engine's "unknown address space" as the last error).
    if (failed == kGuiUnknownSpace || (failed && cmdManager.lastErrorCode == kErrorUnknownSpace)) {
        Hide();
        return;
    }
    // A space that is no longer connected runs no task: no frame of its last stop shows.
    if (space.state == GuiSpace::kNotConnected) {
        task.Clear();
        frameId = -1;
        SetTitle();
        UpdateSensitivity();
        return;
    }
    SetTitle();
    // Exceptions from either display come back as a code, which Recover acts on after the context
    // has been left.
    failed = InWindowContext(*this, [&] {
        if (m_DisplayMode == kCallstMachineStack)
            ShowMachineStack(outFrame);
        else
            ShowFrames(settings, outFrame);
    });
    Recover(failed);
}

void CallstWindow::Recover(int failed) {
    // Update calls Recover again, so m_Rerunning limits this to one repetition. If the second run
    // also finds the space vanished, control falls to the branch below, which hides the window
    // only when no space is left.
    if (failed == kGuiSpaceVanished && !m_Rerunning) {
        // The data context had to be rebuilt: the update runs once more on what is left of it.
        if (contextChooser)
            OpenContextChooser(0);
        m_Rerunning = 1;
        Update(nullptr, nullptr);
        m_Rerunning = 0;
    } else if (failed == kGuiUnknownSpace || (failed == kGuiSpaceVanished && space.id == -1)) {
        Hide();
    }
}

void CallstWindow::ShowMachineStack(int *outFrame) {
    // A machine stack has no selected frame, and this also turns off the step-out and change-frame
    // buttons below.
    frameId = -1;
    Element(kCallstElemList).SetText("Stack", 0);
    GwListSubwindow *list = m_UI->frames;
    CommandOutput output;
    // The command carries both counts: a workspace pointer text of "100" gives "display 100 256
    // 10".
    std::string text = FormatText("%s %s %d %d", "display", task.location.wptrText.c_str(), kStackWordsAfter,
                                  kStackWordsBefore);
    if (cmdManager.Request(id, text, output, 1)) {
        char **lines = nullptr;
        int count = CmdManager::GetStringArrayFromDebOutput(output, &lines);
        list->SuspendRedraw();
        if (count > 0) {
            // The lines are copied because one of them is changed, while the array itself goes
            // back to FreeStringArray. The pointers in texts refer to these copies, so kept must
            // live until SetItems returns.
            std::vector<std::string> kept(lines, lines + count);
            if (count > kStackWordsBefore) {
                // Ten words before the pointer fill rows 0 to 9 at one word a line, which puts the
                // pointer's own word at row 10. With ten lines or fewer there is no such row and
                // nothing is marked.
                std::string &marked = kept[kStackWordsBefore];
                // An 80-character line keeps its first 63 characters, a shorter one everything
                // before its newline. When there is no newline, find returns the largest value and
                // the limit decides.
                marked = marked.substr(0, std::min(marked.find('\n'), kMarkedLineKept)) + " <== wptr\n";
            }
            std::vector<const char *> texts;
            for (const std::string &line : kept)
                texts.push_back(line.c_str());
            list->SetItems(texts.data(), count);
        }
        CmdManager::FreeStringArray(lines, count);
        list->ResumeRedraw();
    }
    if (list->GetItemCount() > kStackWordsBefore) {
        list->SelectItem(kStackWordsBefore, 0, 0);
        // The marked line shows third from the top.
        list->SetTopIndex(kStackWordsBefore - 2);
    }
    UpdateSensitivity();
    // A following parent is given frame 0 although this window itself holds none.
    if (outFrame && m_FollowParent)
        *outFrame = 0;
}

void CallstWindow::ShowFrames(const WindowOptions *settings, int *outFrame) {
    if (settings)
        frameId = settings->frame;
    Element(kCallstElemList).SetText("Callstack", 0);
    FreeFrameLines();
    std::vector<std::string> lines;
    // Neither a task nor the short form is asked for, so the backtrace is that of the current
    // task, which the surrounding window context has to establish.
    int code = QueryBacktrace(-1, lines, 0, 0);
    if (code != 0) {
        // Code 13 is the backtrace's own out-of-memory result and has no engine message to show.
        // Missing debug data and an unknown space or task leave the list empty without a message.
        if (code == 13)
            gwErrorReporter.Message(id, "%s", "Out of Memory Error");
        else if (code != kErrorNoDebugData && code != kErrorUnknownSpace && code != kErrorUnknownTask)
            cmdManager.DisplayLastError(id);
        frameId = -1;
        if (outFrame && m_FollowParent)
            *outFrame = -1;
        UpdateSensitivity();
        return;
    }
    m_FrameLines = std::move(lines);
    m_FrameCount = static_cast<int>(m_FrameLines.size());
    GwListSubwindow *list = m_UI->frames;
    list->SuspendRedraw();
    list->AppendItems(m_FrameLines);
    list->ResumeRedraw();
    // Without a chosen frame the first line is selected and its number becomes the frame. If its
    // location part is malformed, the frame stays -1.
    if (frameId == -1) {
        if (m_FrameCount > 0) {
            list->SelectItem(0, 0, 1);
            int frame = -1;
            if (ParseBacktraceLine(space.id, m_FrameLines[0], location, program, &frame))
                frameId = frame;
        }
    } else {
        // As if the lines were read in turn up to the frame's own: only a line that starts with the
        // frame's number can be the frame's, so only those are read in full. The location is then the
        // frame's line's (the last line's when no line has the frame), and the program the one named
        // by the last line up to there that names a program of the space.
        BacktraceLineReader reader(space.id);
        // found is the line whose full reading confirmed the frame, read the last line parsed.
        // They differ when a line has the right number but a malformed location part, since Parse
        // then reports frame -1 and the search goes on.
        int found = -1, read = -1;
        for (int index = 0; index < m_FrameCount && found == -1; ++index) {
            if (BacktraceFrameNumber(m_FrameLines[index]) != frameId)
                continue;
            int frame = -1;
            reader.Parse(m_FrameLines[index], location, program, &frame);
            read = index;
            if (frame == frameId)
                found = index;
        }
        const int end = found != -1 ? found : m_FrameCount - 1;
        // With five lines and no line for frame 7, end is 4 and read is -1, so the last line is
        // parsed for its location. A line already parsed is not read twice, and with no lines both
        // are -1 and nothing is parsed.
        if (end != read)
            reader.Parse(m_FrameLines[end], location, program, nullptr);
        // The work is done in the condition: it walks back from end and stops at the first line
        // whose program the space lists. If none matches, the program keeps its earlier value.
        for (int index = end; index >= 0 && !reader.TakeProgram(m_FrameLines[index], program); --index) {
        }
        if (found != -1) {
            list->SelectItem(found, 0, 0);
            // Leaves two lines of context above the frame: row 5 puts row 3 on top, and row 1 is
            // held at 0.
            list->SetTopIndex(std::max(found - 2, 0));
        }
    }
    if (outFrame && m_FollowParent)
        *outFrame = frameId;
    UpdateSensitivity();
}

void CallstWindow::ShowSelectedFrame() {
    std::string selected = GetSelectedText();
    // Rows of the machine stack are memory words and name no frame to pass on.
    if (m_DisplayMode == kCallstMachineStack)
        return;
    // With the source choice over a parent in its instruction view, the selected line is passed on
    // as it is, even without a source location.
    bool search = !(m_ViewChoice == kCallstSource && m_Parent && m_Parent->m_InstructionView);
    frameId = FrameNumberOf(selected);
    std::string shown = selected;
    if (frameId != -1 && search && !HasScope(selected)) {
        // A frame without a source location: the parent shows the first frame below it that has one.
        shown.clear();
        auto from = std::find_if(m_FrameLines.begin(), m_FrameLines.end(),
                                 [&](const std::string &line) { return FrameNumberOf(line) == frameId; });
        // If no line has the frame number, from is already the end and this search finds nothing.
        // shown then stays empty, and the parent is not called.
        auto found = std::find_if(from, m_FrameLines.end(), HasScope);
        if (found != m_FrameLines.end())
            shown = *found;
    }
    if (!m_Parent || shown.empty())
        return;
    m_Parent->FrameSelected(shown.c_str());
    // Passing the frame on can change the windows, so visibility is checked again before the
    // refresh.
    if (!visible)
        return;
    WindowOptions settings;
    // The parent's context is read after the selection, and its frame is the one ShowFrames then
    // selects.
    m_Parent->GetContext(settings);
    Update(&settings, nullptr);
}

void CallstWindow::SetViewChoice(int element) {
    m_ViewChoice = element == kCallstElemSourceMode         ? kCallstSource
                   : element == kCallstElemInstructionsMode ? kCallstInstructions
                                                            : kCallstFollowCode;
    // The three buttons act as one choice: setting each from the comparison switches the other two
    // off.
    for (int item : {kCallstElemCodeMode, kCallstElemSourceMode, kCallstElemInstructionsMode})
        Element(item).SetToggle(item == element);
    Update(nullptr, nullptr);
}

void CallstWindow::ChangeFrame() {
    if ((frameId == -1 && space.state == GuiSpace::kNotConnected) || !m_FollowParent)
        return;
    int failed = InWindowContext(*this, [&] {
        CommandOutput output;
        // For frame 3 the command is "alter -f 3". Other views are refreshed only when the request
        // succeeds.
        if (cmdManager.Request(id, FormatText("%s -f %d", "alter", frameId), output, 1))
            RefreshAfterTargetWrite();
    });
    Recover(failed);
}

void CallstWindow::StepOut() {
    if (m_FollowParent && m_Parent)
        m_Parent->StepOut();
}

void CallstWindow::OpenContextChooser(int raise) {
    WindowOptions settings;
    settings.ctxFollowAllowed = 1;
    // The user may switch following on or off and choose a task; program, location, frame and
    // address are not offered.
    settings.ctxFollow = m_FollowParent;
    settings.ctxProgram = settings.ctxLocation = settings.ctxFrame = settings.ctxAddress = 0;
    settings.ctxTask = 1;
    settings.space = space.id;
    settings.task = task.id;
    ShowContextChooser(*this, settings, "Context of: Callstack window", raise);
}

// ---- CallstManager

CallstManager::CallstManager()
    : WindowManagerOf<CallstWindow>(kKindCallstack, "CallstManager", "Callstack", 500, 220) {
    callstManager = this;
}

CallstManager::~CallstManager() {
    // The pointer is cleared only if it still names this object, so destroying an older manager
    // does not disconnect a newer one.
    if (callstManager == this)
        callstManager = nullptr;
}

CallstManager *TheCallstManager() { return RegisteredManager(kKindCallstack, callstManager); }

void CallstManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

CallstWindow *CallstManager::OpenWindow(WindowOptions &settings, CodeWindow *parent) {
    return OpenUnder(settings, "Callstack Window", 500, 220, parent);
}

int CallstManager::CloseWindow(int id) { return CloseShown(id); }

void InstallCallstackWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindCallstack, std::make_unique<CallstManager>());
}

// ---- The code window's side

void CodeWindow::OpenCallstackWindow(WindowOptions &settings) {
    if (m_CallstackWindow) {
        // An existing child is brought forward instead of opening a second one, and its id is
        // still reported to the caller.
        m_CallstackWindow->BringForward();
        settings.id = m_CallstackWindow->id;
        return;
    }
    CallstManager *manager = TheCallstManager();
    if (!manager || space.id == -1)
        return;
    WindowOptions context;
    GetContext(context);
    context.instructions = m_InstructionView;
    // Options passed in (the `window` command's) keep their geometry; the context is this window's.
    WindowOptions opened = settings;
    opened.space = context.space;
    opened.task = context.task;
    opened.program = context.program;
    opened.frame = context.frame;
    opened.instructions = context.instructions;
    opened.owner = id;
    CallstWindow *child = manager->OpenWindow(opened, this);
    // Copied back because the manager worked on the local copy, not on the caller's settings.
    settings.id = opened.id;
    if (!child)
        return;
    // Stored before the update, because Update may hide the child, and Hide calls this window's
    // ForgetCallstackWindow. Storing it afterwards would bring back the pointer to a hidden
    // window.
    m_CallstackWindow = child;
    int frame = -1;
    child->Update(&context, &frame);
    // A child without a frame reports -1, and the code window then keeps the frame it had.
    if (frame != -1)
        frameId = frame;
}

void CodeWindow::OpenCallstackWindow() {
    WindowOptions settings;
    OpenCallstackWindow(settings);
}
