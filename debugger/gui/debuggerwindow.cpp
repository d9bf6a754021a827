/*
 * Holds what debugger windows have in common and the managers that keep one list of windows per
 * kind. A window carries its geometry and a context of space, program, task, location and frame;
 * GetSettings writes these into a WindowOptions record, and ApplySettings takes geometry and the
 * three ids back. PushContext sends the context to the engine as a command, and PopContext removes
 * it again. The many empty methods are defaults for kinds that have nothing to do there. Managers
 * filter on the visible flag, so Show and Hide must keep it right even when no toolkit window
 * exists.
 */
#include "debugger/gui/debuggerwindow.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "platform/window/window.h"
#include "support/base/exceptions.h"
#include "support/base/trace.h"

// ---- DebuggerWindow

void DebuggerWindow::Close(int) { Hide(); }

void DebuggerWindow::Hide() {
    if (window)
        window->Hide();
    visible = 0;
}

void DebuggerWindow::Dump() {
    if (traceFlags & kTraceWindows)
        InfoPrintf("Id= %d, m_bVisible= %d\n", id, visible);
}

// Without a toolkit window the geometry stays as the caller passed it, apart from the clamp: an x
// of -15, or an unset -1, becomes 0.
void DebuggerWindow::GetSettings(WindowOptions &settings) {
    settings.id = id;
    if (window)
        window->GetGeometry(&settings.x, &settings.y, &settings.width, &settings.height);
    // A window partly off the screen is written as held to it; one at the screen's edge keeps its
    // place, so that a session puts it back there.
    if (settings.x < 0)
        settings.x = 0;
    if (settings.y < 0)
        settings.y = 0;
    GetContext(settings);
}

void DebuggerWindow::GetContext(WindowOptions &settings) {
    settings.space = space.id;
    settings.task = task.id;
    settings.program = program.id;
}

void DebuggerWindow::Open(WindowOptions &, DebuggerWindow *, const char *) {}

void DebuggerWindow::InitialiseWith(WindowOptions &, std::intptr_t) {}

// Context and geometry are set before Show, so the window appears in its place. The id goes back
// to the caller in the settings.
void DebuggerWindow::Initialise(WindowOptions &settings) {
    ApplySettings(settings);
    Show();
    settings.id = id;
}

void DebuggerWindow::Show() {
    if (window) {
        window->Show();
        window->GiveKeys();
    }
    visible = 1;
}

void DebuggerWindow::Redraw() {
    if (window)
        window->Redraw();
}

int DebuggerWindow::ApplySettings(WindowOptions &settings) {
    ApplyContext(settings);
    SetGeometry(settings);
    return 1;
}

void DebuggerWindow::ResetView() {}

// A hidden window leaves no trace in the session.
void DebuggerWindow::WriteSession(SessionFile &file, int defaultsMode) {
    if (!visible)
        return;
    WindowOptions settings;
    GetSettings(settings);
    settings.WriteSession(file, defaultsMode);
}

// Goes through the command manager instead of writing anything itself: window 12 sends "window 12
// -savedefault".
void DebuggerWindow::SaveAsDefault() {
    CommandOutput output;
    cmdManager.Request(id, FormatText("window %d -savedefault", id), output, 1);
}

void DebuggerWindow::SetGeometry(const WindowOptions &settings) {
    // A record with no geometry at all leaves the window where it is.
    if (settings.x == -1 && settings.y == -1 && settings.width == -1 && settings.height == -1)
        return;
    if (!window)
        return;
    // Held to the screen with the size the window will have.
    WindowOptions held;
    // Worked on in a copy, since the caller's settings are const and still needed below to see
    // which sizes were really given.
    held.x = settings.x;
    held.y = settings.y;
    held.width = settings.width;
    held.height = settings.height;
    int x = -1, y = -1, width = -1, height = -1;
    window->GetGeometry(&x, &y, &width, &height);
    // Holding to the screen needs real sizes, so a missing one is taken from the window as it
    // stands.
    if (held.width == -1)
        held.width = width;
    if (held.height == -1)
        held.height = height;
    held.HoldToScreen();
    // A size that was not asked for is passed on as -1, not as the borrowed value. With width -1
    // and a current width of 400, the hold reckons with 400 but the call still gets -1.
    const int keepWidth = settings.width == -1 ? -1 : held.width;
    const int keepHeight = settings.height == -1 ? -1 : held.height;
    // The direct move needs both coordinates; with either one missing, the toolkit window gets the
    // request even if placed is set.
    if (settings.placed && held.x != -1 && held.y != -1)
        wsys::MoveWindow(window->handle, held.x, held.y, keepWidth, keepHeight);
    else
        window->SetGeometry(held.x, held.y, keepWidth, keepHeight);
}

void DebuggerWindow::Raise() {
    if (window)
        window->Raise();
}

void DebuggerWindow::BringForward() {
    Raise();
    if (window)
        window->GiveKeys();
}

void DebuggerWindow::SetDataContext(const WindowOptions &) {}
// Called from CtxWindow::Hide. The pointer must go, because the hidden chooser may next be opened
// for a different owner.
void DebuggerWindow::ContextChooserClosed() { contextChooser = nullptr; }
void DebuggerWindow::CheckOwner() {}
int DebuggerWindow::GetFrame() { return frameId; }
int DebuggerWindow::GetKind() { return 0; }
void DebuggerWindow::Refresh(WindowOptions &, const char *) {}
void DebuggerWindow::RefreshFrom(WindowOptions &, int *) {}
void DebuggerWindow::UpdateWith(WindowOptions &, int) {}
void DebuggerWindow::UpdateText(WindowOptions &) {}
void DebuggerWindow::UpdateLocate(int, int, int, int, int) {}
void DebuggerWindow::UpdateBoth(int, int) {}
void DebuggerWindow::Update(int) {}
void DebuggerWindow::Update() {}

// An id of -1 means "keep the present one". The parts share one guarded region: if refreshing the
// space raises, the exception stops here, the new space id stays, and program and task are left as
// they were.
void DebuggerWindow::ApplyContext(const WindowOptions &settings) {
    GuardedRegion([&] {
        if (settings.space != -1) {
            space.id = settings.space;
            space.Refresh();
        }
        if (settings.program != -1) {
            program.id = settings.program;
            program.Refresh();
        }
        if (settings.task != -1) {
            task.id = settings.task;
            task.Refresh(1);
        }
    });
}

// Builds the command from the parts that are set. Space 2, task 5 and frame 0, with no program,
// address or location, give "context -new -s 2 -t 5 -f 0".
std::string DebuggerWindow::ContextText() const {
    std::string text = FormatText("%s -new", "context");
    if (space.id != -1)
        text += FormatText(" -s %d", space.id);
    if (program.id != -1)
        text += FormatText(" -p %d", program.id);
    if (task.id != -1)
        text += FormatText(" -t %d", task.id);
    if (!location.addressText.empty())
        text += " -a " + location.addressText;
    // A frame is a frame of a task: without the task (gone with a restart) the frame goes too.
    if (frameId != -1 && task.id != -1)
        text += FormatText(" -f %d", frameId);
    // A location in address form is not sent as a label. The "(No scope data)" label is text for
    // display and must not reach the engine as a location.
    if (!location.addressForm) {
        std::string label = location.GetLabel();
        if (!label.empty() && label != "(No scope data)")
            text += " -l " + label;
    }
    return text;
}

// Returns 0 with the context pushed, and the caller then owes a PopContext. On 1, or when it
// throws, the record has already been popped and another pop would take someone else's.
int DebuggerWindow::PushContext(int report) {
    BookkeepingScope bookkeeping;
    for (;;) {
        // Rebuilt on each round, since the repairs below change the ids it is made from. If
        // program 4 and then frame 2 are unknown, the third request carries neither.
        std::string text = ContextText();
        int ran = 0;
        int failed = GuardedRegion([&] {
            CommandOutput output;
            ran = cmdManager.Request(id, text, output, 0);
        });
        if (failed) {
            // The request raised: the space is gone (or the connection with it). The record the
            // failed push left goes first, so the engine's context stack is as the caller had it.
            int code = cmdManager.lastErrorCode;
            PopKeepingError();
            // With the space gone, nothing inside it can be valid, so the whole context is
            // cleared. Each refresh has its own guard, so that one raising does not keep the rest
            // from being reset.
            if (code == kErrorUnknownSpace) {
                space.id = -1;
                task.id = -1;
                GuardedRegion([&] { task.Refresh(1); });
                program.id = -1;
                GuardedRegion([&] { program.Refresh(); });
                location.Clear();
                frameId = -1;
            }
            GuardedRegion([&] { space.Refresh(); });
            // Thrown for every raised request, whatever its code; only the clearing above depends
            // on the code.
            ThrowException(kGuiSpaceVanished);
        }
        if (ran)
            return 0;
        // The engine no longer knows a part of the context: that part is dropped and the push
        // repeated, but only when the part was in the text, so that a repeat always sends less.
        int code = cmdManager.lastErrorCode;
        bool repaired = false;
        if (code == kErrorUnknownProgram && program.id != -1) {
            program.id = -1;
            GuardedRegion([&] { program.Refresh(); });
            repaired = true;
        } else if (code == kErrorUnknownTask && (task.id != -1 || frameId != -1)) {
            // The frame goes along with its task, as it has no meaning without one.
            task.id = -1;
            GuardedRegion([&] { task.Refresh(1); });
            frameId = -1;
            repaired = true;
        } else if (code == kErrorUnknownFrame && frameId != -1) {
            frameId = -1;
            repaired = true;
        }
        if (!repaired) {
            // Shown before the pop, while the failed push is still the last command. The pop then
            // preserves the error, so the caller can read its code after a return of 1.
            if (report)
                cmdManager.DisplayLastError(0);
            PopKeepingError();
            return 1;
        }
        // A refused push leaves a record too. Without this pop, each repeat would leave one more
        // on the engine's stack.
        PopContext();
    }
}

// The pop is itself a request and could replace the last error, which callers still want to read.
void DebuggerWindow::PopKeepingError() {
    cmdManager.KeepingLastError([&] { PopContext(); });
}

void DebuggerWindow::PopContext() {
    BookkeepingScope bookkeeping;
    // A failing pop is swallowed, so it can run during clean-up without raising a second error
    // over the first.
    GuardedRegion([&] {
        CommandOutput output;
        cmdManager.Request(id, FormatText("%s -delete ", "context"), output, 0);
    });
}

// ---- DebuggerWindowManager

DebuggerWindowManager::DebuggerWindowManager(int kind) {
    defaults.kind = kind;
    // A kind without a row in the table keeps the record's initial name and size.
    if (const WindowKind *row = FindWindowKind(kind)) {
        defaults.kindName = row->name;
        defaults.width = row->width;
        defaults.height = row->height;
    }
}

namespace {

// Every window of the list in order, up to a node without a window.
template <class Visit> void ForEachWindow(const GwObjectList &windows, Visit visit) {
    // The visitor returns true to stop the walk. The next pointer is read after the visit, so a
    // visitor must not delete the node it is on.
    for (const GwObjectList::Node *node = windows.head; node && node->object; node = node->next)
        if (visit(static_cast<DebuggerWindow *>(node->object)))
            return;
}

} // namespace

// With -1 the step runs on all shown windows and the result is 1 even if there were none. For a
// single id, 0 means no such window; a hidden one gives 1 without running the step.
template <class Step> int DebuggerWindowManager::OnShown(int id, Step step) {
    if (id == -1) {
        ForEachWindow(windows, [&](DebuggerWindow *window) {
            if (window->visible)
                step(window);
            return false;
        });
        return 1;
    }
    DebuggerWindow *window = GetWindow(id);
    if (!window)
        return 0;
    if (window->visible)
        step(window);
    return 1;
}

int DebuggerWindowManager::CloseWindow(int id) {
    return OnShown(id, [](DebuggerWindow *window) { window->Hide(); });
}

// Hidden windows on the space are passed over, so their Hide is not run a second time.
void DebuggerWindowManager::CloseOnSpace(int spaceId) {
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        if (window->visible && window->space.id == spaceId)
            window->Hide();
        return false;
    });
}

// The mirror of GetDefaults: -1 leaves a default alone. Settings with width 500 and the rest -1
// change just the width.
void DebuggerWindowManager::SetDefaults(const WindowOptions &settings) {
    if (settings.x != -1)
        defaults.x = settings.x;
    if (settings.y != -1)
        defaults.y = settings.y;
    if (settings.width != -1)
        defaults.width = settings.width;
    if (settings.height != -1)
        defaults.height = settings.height;
}

// Describes only the first shown window in list order, and is empty when none is shown.
std::optional<std::string> DebuggerWindowManager::GetWindowLine(int defaultsMode) {
    std::optional<std::string> line;
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        if (!window->visible)
            return false;
        WindowOptions settings;
        window->GetSettings(settings);
        line = settings.FormatWindowLine(defaultsMode);
        return true;
    });
    return line;
}

// When it returns 0, the caller's settings are untouched.
int DebuggerWindowManager::GetVisibleSettings(WindowOptions &settings) {
    int found = 0;
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        if (!window->visible)
            return false;
        window->GetSettings(settings);
        found = 1;
        return true;
    });
    return found;
}

int DebuggerWindowManager::CountOnSpace(const GuiSpace &space) {
    int count = 0;
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        // The condition adds 1 or 0, so the visitor can return false and go on to the end of the
        // list.
        count += window->visible && window->space.id == space.id;
        return false;
    });
    return count;
}

int DebuggerWindowManager::CountVisible() {
    int count = 0;
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        count += window->visible != 0;
        return false;
    });
    return count;
}

// Finds hidden windows as well; callers such as OnShown check visible themselves.
DebuggerWindow *DebuggerWindowManager::GetWindow(int id) {
    DebuggerWindow *found = nullptr;
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        if (window->id != id)
            return false;
        found = window;
        return true;
    });
    return found;
}

void DebuggerWindowManager::RedrawAll() {
    ForEachWindow(windows, [](DebuggerWindow *window) {
        window->Redraw();
        return false;
    });
}

void DebuggerWindowManager::WriteSession(SessionFile &file) {
    ForEachWindow(windows, [&](DebuggerWindow *window) {
        // Hidden windows need no test here, because the window's own WriteSession skips them.
        window->WriteSession(file, 0);
        return false;
    });
}

// Writes the record kept for the kind, not the state of an open window.
void DebuggerWindowManager::WriteDefaults(SessionFile &file) { defaults.WriteSession(file, 1); }

// These report success without doing anything, for kinds that do not take such updates.
int DebuggerWindowManager::Update4(int, int, int, int) { return 1; }
int DebuggerWindowManager::Update3(int, int, int) { return 1; }
int DebuggerWindowManager::Update2(int, int) { return 1; }

int DebuggerWindowManager::Update(int id) {
    return OnShown(id, [](DebuggerWindow *window) { window->Update(); });
}

// Values the caller has set win, and only those at -1 are filled. A default may itself be -1, so
// the result can still hold -1, which is why CtxManager::OpenWindow adds its own sizes afterwards.
void DebuggerWindowManager::GetDefaults(WindowOptions &settings) const {
    if (settings.x == -1)
        settings.x = defaults.x;
    if (settings.y == -1)
        settings.y = defaults.y;
    if (settings.width == -1)
        settings.width = defaults.width;
    if (settings.height == -1)
        settings.height = defaults.height;
}
