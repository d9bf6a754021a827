/*
 * Keeps one process-wide registry that maps a window kind to its manager; the command kind has no
 * slot and is answered by the global cmdManager. StartManagers creates the registry, Register
 * swaps in a kind's own manager, and StopManagers destroys them all, so Managers() is null outside
 * that span. A flag for each slot tells whether a placeholder still serves the kind, and the quit
 * rule reads it for the code kind. The routines and the command layout hook are separate statics
 * that outlive the registry.
 */
#include "debugger/gui/managers.h"

#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/gui/targetwindow.h"
#include "support/cl/cl.h"

// ---- KindManager

void KindManager::OpenWindow(WindowOptions &) { clraise("window type %s not available", KindWord()); }

CodeWindowBase *KindManager::GetCodeWindow(int id, int) {
    if (defaults.kind != kKindCode)
        return nullptr;
    // The cast yields null for a window that is not a CodeWindowBase, so callers must check the
    // result.
    return dynamic_cast<CodeWindowBase *>(GetWindow(id));
}

const char *KindManager::KindWord() const {
    const WindowKind *row = FindWindowKind(defaults.kind);
    if (!row)
        return "";
    return row->word ? row->word : row->name;
}

// ---- The registry

namespace {

std::unique_ptr<ManagerRegistry> registry;

// The code kind's stand-in until code windows are built: a code window is opened as the command
// window, on the settings' space when they name one.
class CodeStandIn : public KindManager {
  public:
    CodeStandIn() : KindManager(kKindCode) {}
    void OpenWindow(WindowOptions &settings) override {
        cmdManager.OpenWindow(settings);
        CommandWindowBase *window = cmdManager.commandWindow;
        if (!window)
            return;
        // Space -1 means the settings name none, and the command window's context is then left
        // alone.
        if (settings.space != -1) {
            window->ApplyContext(settings);
            window->Update();
        }
        settings.id = window->id;
    }
};

} // namespace

ManagerRegistry::ManagerRegistry() {
    for (int kind = kKindMemory; kind <= kKindMap; ++kind) {
        managers_[kind] = std::make_unique<KindManager>(kind);
        standIn_[kind] = true;
    }
    managers_[kKindCode] = std::make_unique<CodeStandIn>();
    // The data context chooser and the target window are the framework's own kinds.
    managers_[kKindContext] = std::make_unique<CtxManager>();
    standIn_[kKindContext] = false;
    managers_[kKindTarget] = std::make_unique<TargetManager>();
    standIn_[kKindTarget] = false;
}

ManagerRegistry::~ManagerRegistry() = default;

KindManager *ManagerRegistry::Get(int kind) {
    if (kind == kKindCommand)
        return &cmdManager;
    if (kind < kKindMemory || kind > kKindMap)
        return nullptr;
    // Never null in this range: the constructor fills each slot and Register refuses a null
    // manager.
    return managers_[kind].get();
}

void ManagerRegistry::Register(int kind, std::unique_ptr<KindManager> manager) {
    if (kind < kKindMemory || kind > kKindMap || !manager)
        return;
    // The assignment destroys the former manager, so a pointer got earlier from Get for this kind
    // must not be used afterwards.
    managers_[kind] = std::move(manager);
    standIn_[kind] = false;
}

bool ManagerRegistry::IsStandIn(int kind) const {
    return kind >= kKindMemory && kind <= kKindMap && standIn_[kind];
}

ManagerRegistry *Managers() { return registry.get(); }

void StartManagers() {
    if (!registry)
        registry = std::make_unique<ManagerRegistry>();
}

void StopManagers() { registry.reset(); }

// ---- Routines

WindowRoutines &Routines() {
    static WindowRoutines routines;
    return routines;
}

void QuitDebugger() {
    if (Routines().quitDebugger)
        Routines().quitDebugger();
}

void QuitWhenNoWindowShown() {
    ManagerRegistry *managers = Managers();
    // Once the code windows are installed, their close and exit end the debugger, not this rule.
    if (!managers || !managers->IsStandIn(kKindCode))
        return;
    int shown = cmdManager.CountVisible();
    // The loop starts after the command kind, which is why its windows are counted separately
    // above.
    for (int kind = kKindMemory; kind <= kKindMap; ++kind)
        shown += managers->Get(kind)->CountVisible();
    if (shown == 0)
        QuitDebugger();
}

// ---- The command window's layout hook

namespace {

CommandLayoutHook commandLayoutHook = nullptr;

} // namespace

void SetCommandLayoutHook(CommandLayoutHook hook) { commandLayoutHook = hook; }

int BuildCommandLayout(GwWindow *window, const WindowOptions &settings, CommandWindowHandlers &handlers,
                       CommandLayout &layout) {
    return commandLayoutHook ? commandLayoutHook(window, settings, handlers, layout) : 0;
}
