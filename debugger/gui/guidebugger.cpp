#include "debugger/gui/guidebugger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "debugger/engine/startup.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/gui/windowcommand.h"
#include "mapview/dbgview/dbgview.h"
#include "platform/window/inputgate.h"
#include "support/base/exceptions.h"
#include "support/base/startup.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

namespace {

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

void QuitFromMenu(int, int, std::intptr_t) { QuitDebugger(); }

// Until the windows library installs its own, quitting submits "quit" and ends the application, so
// that the windows can always end the debugger.
void PlainQuit() {
    cmdManager.Submit(0, "quit");
    gwApplication.Terminate(0);
}
void QuitFromCloseBox(int, int, int) { QuitDebugger(); }

const GwMenuDesc kFileEntries[] = {
    {10001, "Exit qp44run", 'x', kGwMenuPush, QuitFromMenu, 0, "Exit the application"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuBarDesc kMainMenuBar[] = {
    {"File", 'F', kFileEntries, "Exit qp44run"},
    {nullptr, 0, nullptr, nullptr},
};

void (*windowsInstaller)() = nullptr;

// The start-up output window, once there was a start-up error; released at exit.
std::unique_ptr<BannerWindow> banner;

} // namespace

GwWindowDesc mainWindowDescription[2] = {
    {0, "QP44RUN startup...", 500, 220, -1, -1, kMainMenuBar, QuitFromCloseBox, 0},
    {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0},
};

void SetWindowsInstaller(void (*install)()) { windowsInstaller = install; }

// ---- The message hooks

int DbgviewMessageHooks::FilterMessage(WindowMessage *message) {
    // While a `wait` serves the windows, the console's interrupt keys interrupt it.
    if (message && cmdManager.waiting && IsInterruptMessage(*message)) {
        TakeInterrupt(*message);
        return 1;
    }
    return dbgviewApplication::FilterMessage(message);
}

namespace {

using namespace wsys;

wsys::Handle TopLevelOf(wsys::Handle window) {
    for (int depth = 0; window && depth < 64; ++depth) {
        wsys::Handle parent = wsys::GetParent(window);
        if (!parent)
            return window;
        window = parent;
    }
    return window;
}

// Messages that only draw, place or show windows: served while a command runs.
bool IsPassiveMessage(const WindowMessage &m) {
    switch (m.type) {
    case kMsgSize:
    case kMsgActivate:
    case kMsgSetFocus:
    case kMsgKillFocus:
    case kMsgPaint:
    case kMsgMove:
    case kMsgShowState:
    case kMsgHitTest:
    case kMsgDestroy:
        return true;
    default:
        // The layer's own messages to no window (its loop sources) are served too.
        return m.window == 0 && m.type != kMsgQuit;
    }
}

bool IsKeyMessage(const WindowMessage &m) {
    return m.type == kMsgKeyDown || m.type == kMsgKeyUp || m.type == kMsgChar;
}

// While a command runs, keys are read only when they may interrupt it: the others stay unread, in
// order, for the windows they were typed for once the command is over.
bool MayInterrupt(const InputEvent &e) {
    if (e.type != InputEvent::kKeyDown && e.type != InputEvent::kKeyUp)
        return true;
    return e.key == kKeyEscape || (e.key == 'C' && (e.modifiers & kModControl) && !(e.modifiers & kModAlt));
}

bool IsInputMessage(const WindowMessage &m) {
    switch (m.type) {
    case kMsgKeyDown:
    case kMsgChar:
    case kMsgLeftDown:
    case kMsgLeftDouble:
    case kMsgRightDown:
    case kMsgRightDouble:
    case kMsgMiddleDown:
    case kMsgWheel:
    case kMsgSysCommand:
    case kMsgClose:
        return true;
    default:
        return false;
    }
}

GUIDebugger *RunningFrontEnd() { return dynamic_cast<GUIDebugger *>(theDebugger); }

// The control that had the keys when the running command began (the command console's entry, where
// it was typed): a press on the Stop button, which takes them to the code window, gives them back.
wsys::Handle keysHolder = 0;

void KeepKeysHolder() { keysHolder = wsys::GetFocus(); }

// The main loop's dispatcher: when it waits again, the command that ran is over.
class MainDispatcher : public GuiEventDispatcher {
  public:
    using GuiEventDispatcher::GuiEventDispatcher;
    int Wait(int seconds) override {
        if (cmdManager.requestDepth == 0 && !cmdManager.waiting && !cmdManager.serving)
            GuardedRegion([] { cmdManager.SetCommandRunning(0); });
        return GuiEventDispatcher::Wait(seconds);
    }
};

void ServiceHook() {
    if (GUIDebugger *frontEnd = RunningFrontEnd())
        frontEnd->ServeWhileRunning();
}

} // namespace

void TakeInterrupt(const WindowMessage &m) {
    cmdManager.NoteInterrupt();
    if (m.type != wsys::kMsgLeftDown || !keysHolder || !wsys::IsWindow(keysHolder))
        return;
    // The press made the button's window the active one, with the keys: they go back where they
    // were, and that window comes to the front again, so that the user types on where he typed.
    const wsys::Handle top = TopLevelOf(keysHolder);
    if (top == TopLevelOf(m.window))
        return;
    wsys::SetActiveWindow(top);
    wsys::SetFocus(keysHolder);
    wsys::RaiseWindow(top);
}

bool IsInterruptMessage(const WindowMessage &m) {
    using namespace wsys;
    if (m.type == kMsgLeftDown)
        return cmdManager.IsInterruptControl(m.window);
    if (m.type != kMsgKeyDown)
        return false;
    const bool escape = m.w == kKeyEscape;
    const bool controlC = m.w == 'C' && (m.l & kModControl) && !(m.l & kModAlt);
    if (!escape && !controlC)
        return false;
    CommandWindowBase *console = cmdManager.commandWindow;
    GwWindow *window = console ? console->window : nullptr;
    return window && window->handle && TopLevelOf(m.window) == window->handle;
}

void GUIDebugger::ServeWhileRunning() {
    if (serving_ || !started_ || cmdManager.bookkeeping)
        return;
    serving_ = true;
    ++cmdManager.serving;
    bool refused = false;
    // What is neither drawing nor input the command refuses (a menu entry's command posted before
    // the command began, a button's release, a window's own posted message, a key read before it
    // began) waits for the command's end.
    std::vector<WindowMessage> kept;
    wsys::SetInputGate(MayInterrupt);
    GuardedRegion([&] {
        // The command runs long enough to be interrupted: the Stop buttons say so.
        if (!cmdManager.commandRunning) {
            KeepKeysHolder();
            cmdManager.SetCommandRunning(1);
        }
        while (pump_.IsMessagePending()) {
            WindowMessage *message = pump_.TakeMessage();
            if (!message)
                break;
            if (IsInterruptMessage(*message)) {
                TakeInterrupt(*message);
            } else if (IsPassiveMessage(*message)) {
                pump_.TranslateAndDispatch(message);
            } else if (IsInputMessage(*message) && !IsKeyMessage(*message)) {
                refused = true;
            } else if (message->type != wsys::kMsgTimer) {
                // A timer falls due again by itself.
                kept.push_back(*message);
            }
        }
        // What was drawn goes out now: the loop may not sleep for a while.
        (void)pump_.Handle();
    });
    wsys::SetInputGate(nullptr);
    wsys::ReturnMessages(kept);
    if (refused && !clinterruptrequested())
        wsys::Beep();
    --cmdManager.serving;
    serving_ = false;
}

int DbgviewMessageHooks::PerformIdle(int count) { return dbgviewApplication::PerformIdle(count); }

// ---- GUIDebugger

GUIDebugger::GUIDebugger(int *argc, char **argv) {
    clremovecommand("window");
    InstallWindowCommand();
    mainWindowDescription[0].id = gwWindowManager.NextId();
    gwApplication.showCommand = kGwShowNormal;
    gwApplication.Initialise("qp44run", argc, argv);
    if (gwApplication.terminateRequested)
        return;
    dbgviewApplication::InitApplication(gwApplication.resourceLibraryFile.c_str(), "qp44run");
    gwApplication.CreateWindows(mainWindowDescription);
    StartManagers();
    if (windowsInstaller)
        windowsInstaller();
    if (!Routines().quitDebugger)
        Routines().quitDebugger = PlainQuit;
    cmdManager.CreateCommandWindow();
    if (auto *target = dynamic_cast<TargetManager *>(Managers()->Get(kKindTarget)))
        target->CreateWindow();
    dispatcher = std::make_unique<MainDispatcher>(pump_, &hooks_);
    SetTargetEndHook(TargetEnded);
    clsetservicehook(ServiceHook);
    ticker_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(tickerMutex_);
        while (!tickerWake_.wait_for(lock, std::chrono::milliseconds(kCLServiceMilliseconds),
                                     [this] { return tickerStop_; }))
            clrequestservice();
    });
    started_ = true;
}

GUIDebugger::~GUIDebugger() {
    clsetservicehook(nullptr);
    if (ticker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(tickerMutex_);
            tickerStop_ = true;
        }
        tickerWake_.notify_all();
        ticker_.join();
    }
    SetTargetEndHook(nullptr);
    StopManagers();
    banner.reset();
}

namespace {

// The dispatcher of a `wait` in the windowed program: the windows are served (drawn, their menus and
// buttons work, so that a Stop can end the wait), while the command console refuses new lines.
class WaitingDispatcher : public GuiEventDispatcher {
  public:
    WaitingDispatcher(MessagePump &pump, MessageHooks *hooks) : GuiEventDispatcher(pump, hooks) {
        if (cmdManager.waiting++ == 0 && !cmdManager.commandRunning)
            KeepKeysHolder();
    }
    ~WaitingDispatcher() override {
        if (--cmdManager.waiting > 0 || !cmdManager.lineKeptWhileWaiting)
            return;
        cmdManager.lineKeptWhileWaiting = 0;
        if (CommandElement *status =
                cmdManager.commandWindow ? cmdManager.commandWindow->MapElement(kElementStatus) : nullptr)
            status->SetText("", 0);
    }
};

} // namespace

std::unique_ptr<EventDispatcher> GUIDebugger::MakeWaitDispatcher() {
    return std::make_unique<WaitingDispatcher>(pump_, &hooks_);
}

Debugger *CreateGUIDebugger(int *argc, char **argv) {
    auto *frontEnd = new GUIDebugger(argc, argv);
    if (frontEnd->Started())
        return frontEnd;
    delete frontEnd;
    return nullptr;
}

void GUIDebugger::Write(std::string_view text) {
    // Each line goes out with its newline, so that an empty line of output stays a line.
    std::string_view rest = text;
    for (;;) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            std::string line = pendingLine ? *pendingLine : std::string();
            line.append(rest);
            pendingLine = std::move(line);
            return;
        }
        std::string line = pendingLine ? std::move(*pendingLine) : std::string();
        pendingLine.reset();
        line.append(rest.substr(0, end + 1));
        cmdManager.DisplayText(line, 0);
        rest.remove_prefix(end + 1);
    }
}

void GUIDebugger::Notify(std::string_view text) {
    LogText(text);
    cmdManager.EventNotify(text);
}

void GUIDebugger::TargetEnded() {
    // No stop is reported for a program that ended, a simulator that ended with it or a link that
    // broke; the windows would go on showing the space executing.
    ManagerRegistry *managers = Managers();
    if (!managers || cmdManager.eventsSuppressed)
        return;
    GuardedRegion([&] {
        UpdateAllWindows(-1);
        managers->Execution().Update(-1);
    });
}

int GUIDebugger::InputFn(const char **) {
    if (Tracing())
        InfoPrintf("GUIDebugger::InputFn called... now what do I do?\n");
    return 0;
}

void GUIDebugger::ErrorFn(int, int, int) {
    if (Tracing())
        InfoPrintf("GUIDebugger::ErrorFn called... now what do I do?\n");
}

void GUIDebugger::Startup(const char *errorText) {
    cmdManager.eventsSuppressed = 0;
    if (!cmdManager.defaultsIncluded) {
        if (Tracing())
            InfoPrintf("########## GUIDebugger::Startup() Including defaults file ############\n");
        cmdManager.defaultsIncluded = 1;
        if (char *script = StartupScript("qp44parm.def")) {
            std::string text = script;
            std::free(script);
            LogText(text);
            // A failing line of the defaults file is reported like any error of the main loop.
            if (GuardedRegion([&] { ExecuteScriptLine(text); }) != 0)
                ReportLastError();
        }
    }
    ManagerRegistry *managers = Managers();
    if (!errorText) {
        if (!managers)
            return;
        if (GuardedRegion([&] {
                if (managers->Code().CountVisible() == 0) {
                    WindowOptions settings;
                    managers->Code().OpenWindow(settings);
                    managers->Code().Update4(-1, 1, -1, 1);
                }
                std::unique_ptr<GwObjectList> spaces = ReadSpaceList();
                if (!spaces || spaces->count == 0) {
                    WindowOptions settings;
                    managers->Target().OpenWindow(settings);
                }
            }) != 0)
            ReportLastError();
        // A start-up file skipped is said in a box over the windows, whole, as well as in the
        // command window, which need not be shown.
        for (const std::string &skipped : SkippedStartupFiles())
            gwErrorReporter.Message(cmdManager.CommandWindowId(), "%s", skipped.c_str());
        return;
    }
    // The banner lives for the rest of the process.
    banner = std::make_unique<BannerWindow>();
    WindowOptions settings;
    if (!banner->Create(settings)) {
        // Nothing can show the error: say it where it can be read and end.
        std::fputs(errorText, stderr);
        std::fflush(stderr);
        ExitDebugger(1);
    }
    banner->Initialise(settings);
    banner->AddText(errorText);
}

// ---- BannerWindow

int BannerUi::Build(const WindowOptions &settings) {
    GwWindowDesc &desc = mainWindowDescription[0];
    int width = settings.width == -1 ? 500 : settings.width;
    int height = settings.height == -1 ? 220 : settings.height;
    desc.width = width;
    desc.height = height;
    desc.x = settings.x;
    desc.y = settings.y;
    auto *made = new GwWindow(&desc);
    if (!made->handle) {
        delete made;
        return 0;
    }
    // Centred on the screen as it was made (a window is made narrower than its description asks),
    // where the settings give no place.
    if ((settings.x == -1 || settings.y == -1) && gwApplication.screenWidth > 0 && gwApplication.screenHeight > 0) {
        int x = 0, y = 0, madeWidth = 0, madeHeight = 0;
        made->GetGeometry(&x, &y, &madeWidth, &madeHeight);
        desc.x = settings.x != -1 ? settings.x : (gwApplication.screenWidth - madeWidth) / 2;
        desc.y = settings.y != -1 ? settings.y : (gwApplication.screenHeight - madeHeight) / 2;
        made->SetGeometry(desc.x, desc.y, -1, -1);
    }
    gwWindowManager.windowList.Append(made);
    window = made;
    outputPane = new GwRichTextSubwindow(gwWindowManager.NextId());
    outputPane->Create(window, 0, 0, {3, "Startup output...", 13, 10, 34, 1, 0});
    window->AddChild(outputPane);
    window->Manage(1);
    return 1;
}

void BannerUi::SetElement(int element, const char *text) {
    if (!window)
        return;
    switch (element) {
    case 1:
        window->SetMessageText(text);
        break;
    case 2:
        window->SetTitle(text);
        break;
    case 3:
        if (outputPane)
            outputPane->AppendText(text, 0);
        break;
    default:
        break;
    }
}

void BannerWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindBanner;
    settings.kindName = "banner";
}

void BannerWindow::Initialise(WindowOptions &) {
    if (!ui.window)
        return;
    ui.window->Show();
    visible = 1;
}

void BannerWindow::Redraw() {
    if (ui.window)
        ui.window->Redraw();
}

void BannerWindow::Raise() {
    if (ui.window)
        ui.window->Raise();
}

int BannerWindow::Create(const WindowOptions &settings) {
    ui.owner = this;
    if (!ui.Build(settings))
        return 0;
    window = ui.window;
    id = window->id;
    return 1;
}

void BannerWindow::AddText(const char *text) { ui.SetElement(3, text); }
