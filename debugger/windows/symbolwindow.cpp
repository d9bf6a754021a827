/*
 * Runs the symbol window: a module list, a symbol list, the details of both, and actions on the
 * selected entry. Menu and control callbacks receive a window id, look the window up again and
 * call a SymbolWindow method. Selecting a module refills the symbol list, selecting a symbol
 * queries its details, and both end by recomputing which commands are enabled from m_Module,
 * m_Symbol and the program. Engine work runs in InContext, which pairs the context push and pop
 * and catches raises; a failure gets one refill through Retry before the window is hidden.
 * SetSymbolBreakpoint stands apart from the window class and takes any DebuggerWindow.
 */
#include "debugger/windows/symbolwindow.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guivalues.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/variableitem.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"

namespace {

// Set and cleared by the manager's constructor and destructor, and passed to RegisteredManager by
// TheSymManager.
SymManager *symManager = nullptr;

// Null when there is no manager or no window with this id, so each callback tests the result
// before using it.
SymbolWindow *Window(int windowId) {
    SymManager *manager = TheSymManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// The symbol's entry names a place the code window can go to (library code shows in parentheses).
bool Locatable(const SymbolInfo &symbol) { return !symbol.entryText.starts_with("("); }

// ---- Menu callbacks

void SymMenuCB(int windowId, int itemId) {
    // The menu bar and the popup have separate ids for the same action; both ids share a case, so
    // the two menus can't drift apart.
    SymbolWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kSymClose:
        window->Hide();
        break;
    case kSymLocateModule:
    case kSymPopupLocateModule:
        window->LocateModule();
        break;
    case kSymLocateSymbol:
    case kSymPopupLocateSymbol:
        window->LocateSymbol();
        break;
    case kSymSetBreakpoint:
    case kSymPopupSetBreakpoint:
        window->SetBreakpoint();
        break;
    case kSymMemory:
    case kSymPopupMemory:
        window->OpenMemoryWindow();
        break;
    case kSymVariable:
    case kSymPopupVariable:
        window->AddToVariableWindow();
        break;
    case kSymSaveDefault:
        window->SaveAsDefault();
        break;
    default:
        gwErrorReporter.Error("SymMenuCB - unknown Id %d\n", itemId);
        break;
    }
}

// Placed between rows of a table, while kEnd closes it; a table without kEnd has nothing to mark
// its last row.
constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kSymClose, "Close", 'C', kMenuCommand, SymMenuCB, 0, "Close this window"},
    kEnd,
};
constexpr MenuItemDef kCommandMenu[] = {
    {kSymLocateModule, "Locate Module", 'M', kMenuCommand, SymMenuCB, 0, "Locate parent Code window to module"},
    {kSymLocateSymbol, "Locate Symbol", 'S', kMenuCommand, SymMenuCB, 0, "Locate parent Code window to symbol"},
    kSeparator,
    {kSymSetBreakpoint, "Set Breakpoint", 'B', kMenuCommand, SymMenuCB, 0,
     "Set breakpoint or data breakpoint on selected symbol"},
    kEnd,
};
constexpr MenuItemDef kWindowsMenu[] = {
    {kSymMemory, "Memory...", 'M', kMenuCommand, SymMenuCB, 0, "Open Memory window on symbol"},
    {kSymVariable, "Variable...", 'V', kMenuCommand, SymMenuCB, 0, "Add symbol to Variable window"},
    kEnd,
};
constexpr MenuItemDef kPreferencesMenu[] = {
    {kSymSaveDefault, "Save as Default", 'D', kMenuCommand, SymMenuCB, 0,
     "Save window settings as default for symbol window"},
    kEnd,
};
constexpr MenuBarDef kSymMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"Command", 'C', kCommandMenu, "Commands for selected module/symbol"},
    {"Windows", 'W', kWindowsMenu, "Open selected Windows"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built once, on the first call, and every symbol window shares them.
const GwMenuTables &SymMenuBar() {
    static const GwMenuTables tables(kSymMenuBar);
    return tables;
}

// The popup's rows, each shown when its menu-bar twin is enabled.
struct PopupRow {
    // The menu-bar id whose enabled state decides whether this row appears. Only the bar's items
    // are enabled and disabled, so the popup needs no state of its own.
    int twin;
    MenuItemDef row;
};
// PopupMenu depends on this order: the locate rows come before the breakpoint row, and that comes
// before the memory and variable rows.
constexpr PopupRow kPopupRows[] = {
    {kSymLocateModule,
     {kSymPopupLocateModule, "Locate Module", kNoMnemonic, kMenuCommand, SymMenuCB, 0,
      "Locate parent Code window to module"}},
    {kSymLocateSymbol,
     {kSymPopupLocateSymbol, "Locate Symbol", kNoMnemonic, kMenuCommand, SymMenuCB, 0,
      "Locate parent Code window to symbol"}},
    {kSymSetBreakpoint,
     {kSymPopupSetBreakpoint, "Set Breakpoint", kNoMnemonic, kMenuCommand, SymMenuCB, 0,
      "Set breakpoint or data breakpoint on selected symbol"}},
    {kSymMemory,
     {kSymPopupMemory, "Memory...", kNoMnemonic, kMenuCommand, SymMenuCB, 0, "Open Memory window on symbol"}},
    {kSymVariable,
     {kSymPopupVariable, "Variable...", kNoMnemonic, kMenuCommand, SymMenuCB, 0, "Add symbol to Variable window"}},
};

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (SymbolWindow *window = Window(windowId))
        window->Hide();
}

void ModuleTyped(int windowId, int, const char *text) {
    if (SymbolWindow *window = Window(windowId))
        window->FindModule(text);
}

void SymbolTyped(int windowId, int, const char *text) {
    if (SymbolWindow *window = Window(windowId))
        window->FindSymbol(text);
}

void ModulePicked(int windowId, int, GwListSelection *selection) {
    if (SymbolWindow *window = Window(windowId))
        window->ModuleSelected(selection);
}

void SymbolPicked(int windowId, int, GwListSelection *selection) {
    if (SymbolWindow *window = Window(windowId))
        window->SymbolSelected(selection);
}

void LocateModuleButton(int windowId, int, const char *) {
    if (SymbolWindow *window = Window(windowId))
        window->LocateModule();
}

void LocateModuleCloseButton(int windowId, int, const char *) {
    if (SymbolWindow *window = Window(windowId)) {
        // Locating comes first, while the window is still open and linked to its parent; Hide
        // makes the parent forget it.
        window->LocateModule();
        window->Hide();
    }
}

void LocateSymbolButton(int windowId, int, const char *) {
    if (SymbolWindow *window = Window(windowId))
        window->LocateSymbol();
}

void LocateSymbolCloseButton(int windowId, int, const char *) {
    if (SymbolWindow *window = Window(windowId)) {
        window->LocateSymbol();
        window->Hide();
    }
}

void RightButton(int windowId, int, int x, int y, int) {
    if (SymbolWindow *window = Window(windowId))
        window->PopupMenu(x, y);
}

// ---- Element table

constexpr ElementRow<SymbolWindowUI> kSymElements[] = {
    {kSymElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kSymElemStatus, ElementStatusLine, 0, nullptr, -1, -1},
    {kSymElemTitle, ElementTitle, 0, nullptr, -1, -1},
    {kSymElemModuleField, ElementControl, kSubEdit, Field<&SymbolWindowUI::moduleField>, -1, -1},
    {kSymElemSymbolField, ElementControl, kSubEdit, Field<&SymbolWindowUI::symbolField>, -1, -1},
    {kSymElemModules, ElementControl, kSubList, Field<&SymbolWindowUI::modules>, -1, -1},
    {kSymElemSymbols, ElementControl, kSubList, Field<&SymbolWindowUI::symbols>, -1, -1},
    {kSymElemModuleDetails, ElementControl, kSubRichText, Field<&SymbolWindowUI::moduleDetails>, -1, -1},
    {kSymElemSymbolDetails, ElementControl, kSubRichText, Field<&SymbolWindowUI::symbolDetails>, -1, -1},
    {kSymElemLocateModule, ElementControl, kSubButton, Field<&SymbolWindowUI::locateModule>, -1, -1},
    {kSymElemLocateModuleClose, ElementControl, kSubButton, Field<&SymbolWindowUI::locateModuleClose>, -1, -1},
    {kSymElemLocateSymbol, ElementControl, kSubButton, Field<&SymbolWindowUI::locateSymbol>, -1, -1},
    {kSymElemLocateSymbolClose, ElementControl, kSubButton, Field<&SymbolWindowUI::locateSymbolClose>, -1, -1},
    {kSymElemMenuLocateModule, ElementControl, kSubMenuItem, nullptr, kSymLocateModule, -1},
    {kSymElemMenuLocateSymbol, ElementControl, kSubMenuItem, nullptr, kSymLocateSymbol, -1},
    {kSymElemMenuSetBreakpoint, ElementControl, kSubMenuItem, nullptr, kSymSetBreakpoint, -1},
    {kSymElemMenuMemory, ElementControl, kSubMenuItem, nullptr, kSymMemory, -1},
    {kSymElemMenuVariable, ElementControl, kSubMenuItem, nullptr, kSymVariable, -1},
};

} // namespace

// ---- SymbolWindowUI

int SymbolWindowUI::BuildLayout(const WindowOptions &settings) {
    // Children are created in the order of their attachments: the symbol list refers to the module
    // list, and the detail panes refer to the lists and to the locate form, so those must exist
    // first. Manage follows once all of them are in place. Returns 0 when the window itself can't
    // be made.
    GwWindowDesc desc{0, "Symbols", 500, 450, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &SymMenuBar());
    if (!window)
        return 0;
    element.window = window;
    // Unset widths such as -1 fall back to 500, which makes the find form 490 wide.
    const int width = settings.width > 0 ? settings.width : 500;

    findForm = new GwForm(gwWindowManager.NextId());
    findForm->Create(this, window, 1, width - 10, 50, {3, "Find modules and symbols", 0});
    window->AddChild(findForm);
    moduleLabel = new GwStatic(gwWindowManager.NextId());
    moduleLabel->Initialise(findForm, 80, 20, {26, "Find Module:", 51, 10, 52, 20, 0});
    moduleField = new GwEdit(gwWindowManager.NextId());
    moduleField->Initialise(findForm, 110, 25, {51, 90, 52, 15, 77, ModuleTyped, 0});
    symbolLabel = new GwStatic(gwWindowManager.NextId());
    symbolLabel->Initialise(findForm, 80, 20, {26, "Find Symbol:", 51, 240, 52, 20, 0});
    symbolField = new GwEdit(gwWindowManager.NextId());
    symbolField->Initialise(findForm, 110, 25, {51, 320, 52, 15, 77, SymbolTyped, 0});
    // Typing finds a symbol: the field has the keys when the window opens.
    window->SetKeysControl(symbolField->handle);

    auto *above = static_cast<GwSubwindow *>(findForm);
    modules = new GwListSubwindow(gwWindowManager.NextId());
    modules->Create(window, 240, 200,
                    {26, "Modules", 3, "Modules for the current program", 12, kGwAttachWidget, 20, above, 11,
                     kGwAttachNone, 15, 50, 13, kGwAttachNone, 17, 60, 1, ModulePicked, 0});
    window->AddChild(modules);
    symbols = new GwListSubwindow(gwWindowManager.NextId());
    symbols->Create(window, 240, 200,
                    {26, "Symbols", 3, "Symbols for the selected module", 12, kGwAttachWidget, 20, above, 10,
                     kGwAttachWidget, 18, static_cast<GwSubwindow *>(modules), 13, kGwAttachNone, 17, 60, 1,
                     SymbolPicked, 0});
    window->AddChild(symbols);

    locateForm = new GwForm(gwWindowManager.NextId());
    locateForm->Create(this, window, 1, 490, 45,
                       {3, "Locate on parent Code window", 12, kGwAttachBottomAligned, 13, kGwAttachForm, 0});
    window->AddChild(locateForm);
    struct ButtonPlace {
        // Pointer to the member that receives the button, so that one loop can fill four different
        // fields.
        GwIconButton *SymbolWindowUI::*field;
        const char *label;
        int width, x;
        GwControlCallback callback;
    };
    // Each close button starts where its partner ends: 40 + 90 = 130 and 290 + 90 = 380. A change
    // to one width needs a change to the neighbour's x.
    const ButtonPlace buttons[] = {
        {&SymbolWindowUI::locateModule, "Locate module", 90, 40, LocateModuleButton},
        {&SymbolWindowUI::locateModuleClose, "&& Close", 50, 130, LocateModuleCloseButton},
        {&SymbolWindowUI::locateSymbol, "Locate symbol", 90, 290, LocateSymbolButton},
        {&SymbolWindowUI::locateSymbolClose, "&& Close", 50, 380, LocateSymbolCloseButton},
    };
    for (const ButtonPlace &place : buttons) {
        auto *button = new GwIconButton(gwWindowManager.NextId());
        button->Create(locateForm, place.width, 25, {26, place.label, 51, place.x, 52, 12, 1, place.callback, 0});
        // The element table reaches the buttons through these fields, so UpdateSensitivity relies
        // on them being set here.
        this->*place.field = button;
    }

    auto *form = static_cast<GwSubwindow *>(locateForm);
    moduleDetails = new GwRichTextSubwindow(gwWindowManager.NextId());
    moduleDetails->Create(window, 240, 75,
                          {26, "Module details", 3, "Selected Module's details", 12, kGwAttachWidget, 20,
                           static_cast<GwSubwindow *>(modules), 13, kGwAttachWidget, 21, form, 11, kGwAttachNone, 15,
                           50, 53, 0, 0});
    window->AddChild(moduleDetails);
    symbolDetails = new GwRichTextSubwindow(gwWindowManager.NextId());
    symbolDetails->Create(window, 240, 75,
                          {26, "Symbol details", 3, "Selected Symbol's details", 12, kGwAttachWidget, 20,
                           static_cast<GwSubwindow *>(symbols), 13, kGwAttachWidget, 21, form, 10, kGwAttachWidget, 18,
                           static_cast<GwSubwindow *>(moduleDetails), 53, 0, 0});
    window->AddChild(symbolDetails);

    window->Manage(1);
    // The same right-button handler is set on every pane, so the popup opens wherever the pointer
    // is among them.
    for (GwSubwindow *subwindow : std::initializer_list<GwSubwindow *>{findForm, modules, symbols, moduleDetails,
                                                                        symbolDetails, locateForm})
        subwindow->contextCallback = RightButton;
    return 1;
}

GuiElement &SymbolWindowUI::MapElement(int index) {
    return MapElementFrom<SymbolWindowUI>(*this, kSymElements, index);
}

// ---- SymbolWindow

SymbolWindow::SymbolWindow() { Reset(); }

SymbolWindow::~SymbolWindow() = default;

// Runs the body with the window's context pushed and returns nonzero when anything raised. A
// failed push is turned into a raise inside the region, so callers have a single failure path. The
// pop comes after the region and therefore also runs when the body raised, but not when the push
// failed, which would unbalance the context stack.
template <class F> int SymbolWindow::InContext(F body) {
    bool pushed = false;
    int failed = GuardedRegion([&] {
        if (PushContext(1) != 0)
            ThrowException(kGuiNoEngineData);
        pushed = true;
        body();
    });
    if (pushed)
        PopContext();
    return failed;
}

// Also drops the filled mark, so that the next Update with settings doesn't take the lists for
// current. The parent link and the retry flag are not touched.
void SymbolWindow::Reset() {
    visible = 0;
    m_Filled = 0;
    m_Symbol.Reset();
    m_Module = ModuleInfo();
}

// The layout comes first; if it fails, the window's state is left as it was and the caller gets 0.
int SymbolWindow::Create(const WindowOptions &settings) {
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    Reset();
    return 1;
}

// Every way of closing ends here, so the parent's link is dropped whether the user closed the
// window or a failure did.
void SymbolWindow::Hide() {
    DebuggerWindow::Hide();
    if (m_Parent)
        m_Parent->ForgetSymbolWindow();
}

void SymbolWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindSymbol;
    settings.kindName = "symbol";
    if (m_Parent)
        settings.owner = m_Parent->id;
}

// Show precedes Update, which does nothing for a window that isn't visible. The parent is set
// before Update so that a Hide caused by a failed fill can already tell it.
void SymbolWindow::Open(WindowOptions &settings, CodeWindow *parent) {
    settings.id = id;
    SetGeometry(settings);
    Show();
    int failed = GuardedRegion([&] {
        m_Symbol.Reset();
        m_Module = ModuleInfo();
        m_Parent = parent;
        Update(&settings);
    });
    if (failed)
        Hide();
}

// Passing null to Update bypasses the unchanged-program test, so the lists are read again.
int SymbolWindow::ApplySettings(WindowOptions &settings) {
    DebuggerWindow::ApplySettings(settings);
    Update(nullptr);
    return 1;
}

void SymbolWindow::Raise() {
    if (window)
        window->Raise();
}

// Refills once after a failure. If that refill fails too, Update comes back here with the flag set
// and the window is hidden, which ends the recursion.
void SymbolWindow::Retry() {
    if (m_Retrying) {
        Hide();
        return;
    }
    m_Retrying = 1;
    Update(nullptr);
    m_Retrying = 0;
}

void SymbolWindow::Update(const WindowOptions *settings) {
    if (!visible)
        return;
    if (settings) {
        space.id = settings->space;
        // Same program and already filled, or no program before and now: the lists and the
        // selection are kept, and only the title and the space text are refreshed.
        if (settings->program == program.id && (m_Filled || program.id == -1)) {
            SetTitle();
            return;
        }
        program.id = settings->program;
    }
    // The old contents and selection go before anything is read, so a failure below can't leave
    // entries of the previous program on show.
    m_UI->modules->DeleteAllItems();
    m_UI->symbols->DeleteAllItems();
    m_UI->moduleDetails->Clear();
    m_UI->symbolDetails->Clear();
    m_Symbol.Reset();
    m_Module = ModuleInfo();
    // Has its own region because the program is refreshed before any context is pushed. A failure
    // here hides the window without a retry.
    if (GuardedRegion([&] {
            program.Refresh();
            SetTitle();
        }) != 0) {
        Hide();
        return;
    }
    int failed = InContext([&] {
        // If no module list can be read, the list stays empty and the symbols are still filled in.
        if (std::optional<std::vector<ModuleInfo>> modules = SymManager::ReadModuleList())
            for (const ModuleInfo &module : *modules)
                m_UI->modules->AppendItem(module.name.c_str());
        FillSymbols();
        UpdateSensitivity();
        m_Filled = 1;
    });
    // FillSymbols may already have hidden the window, and a hidden window must not be refilled.
    if (failed && visible)
        Retry();
}

// Window 2 with the label "prog" is titled "Symbols[2]: prog", or "Symbols[2]:" without a label.
// The temporary strings live until the whole statement ends, so their c_str() pointers stay valid
// during SetText.
void SymbolWindow::SetTitle() {
    std::string label = program.GetLabel();
    Element(kSymElemTitle)
        .SetText(label.empty() ? FormatText("Symbols[%d]:", m_Number).c_str()
                               : FormatText("Symbols[%d]: %s", m_Number, label.c_str()).c_str(),
                 0);
    Element(kSymElemMessage).SetText(FormatText("Space %d", space.id).c_str(), 0);
}

// Lists the symbols of m_Module, or of the whole program when no module is chosen. It pushes no
// context itself: Update and ModuleSelected call it inside InContext.
void SymbolWindow::FillSymbols() {
    m_UI->symbols->DeleteAllItems();
    m_UI->symbolDetails->Clear();
    if (program.id == -1)
        return;
    // Catches raises itself, so a failure here hides the window and doesn't reach the caller's
    // retry.
    int failed = GuardedRegion([&] {
        // With the module m1 the command is "symbols -m" followed by the quoted name; without one
        // it is plain "symbols".
        std::string command = m_Module.name.empty()
                                  ? std::string("symbols")
                                  : FormatText("%s -m %s", "symbols", QuoteCommandWord(m_Module.name).c_str());
        CommandOutput output;
        if (cmdManager.Request(id, command, output, 1) && output.LineCount() > 0) {
            // Redrawing is held back while the rows are added, since a program can have very many
            // symbols.
            m_UI->symbols->SuspendRedraw();
            for (const std::string &line : output.lines)
                m_UI->symbols->AppendItem(line.c_str());
            m_UI->symbols->ResumeRedraw();
        }
        UpdateSensitivity();
    });
    if (failed)
        Hide();
}

// Must follow every change of m_Module, m_Symbol or the program. The popup reads these menu states
// as well, so they decide its rows too.
void SymbolWindow::UpdateSensitivity() {
    int module = !m_Module.name.empty() && program.id != -1;
    for (int index : {kSymElemMenuLocateModule, kSymElemLocateModule, kSymElemLocateModuleClose})
        Element(index).SetSensitive(module);
    // An entry in parentheses disables locating and the breakpoint, while Memory needs only an
    // address and Variable only a data symbol. A library function with an address thus keeps just
    // Memory, besides the module commands.
    int symbol = m_Symbol.kind != kSymbolNone && Locatable(m_Symbol) && program.id != -1;
    for (int index :
         {kSymElemMenuLocateSymbol, kSymElemLocateSymbol, kSymElemLocateSymbolClose, kSymElemMenuSetBreakpoint})
        Element(index).SetSensitive(symbol);
    Element(kSymElemMenuMemory).SetSensitive(!m_Symbol.addressText.empty());
    Element(kSymElemMenuVariable).SetSensitive(m_Symbol.kind == kSymbolData);
}

// An empty selection leaves m_Module empty, and FillSymbols then goes back to the symbols of the
// whole program. The chosen symbol is dropped because its list is about to be replaced.
void SymbolWindow::ModuleSelected(GwListSelection *selection) {
    GwBusyCursor busy;
    m_Module = ModuleInfo();
    m_Symbol.Reset();
    if (selection && selection->count > 0)
        if (std::optional<std::string> text = m_UI->modules->GetItemText(selection->indices[0]))
            m_Module = ModuleInfo(*text, program.id);
    m_UI->moduleDetails->Clear();
    int failed = InContext([&] {
        FillSymbols();
        if (!m_Module.name.empty())
            if (std::optional<std::string> details = m_Module.Query(id))
                m_UI->moduleDetails->AppendText(details->c_str(), 1);
    });
    if (failed && visible)
        Retry();
    UpdateSensitivity();
}

// Without a readable selection the symbol is reset and its commands are disabled; nothing is asked
// of the engine.
void SymbolWindow::SymbolSelected(GwListSelection *selection) {
    m_UI->symbolDetails->Clear();
    std::optional<std::string> text;
    if (selection && selection->count > 0)
        text = m_UI->symbols->GetItemText(selection->indices[0]);
    if (!text) {
        m_Symbol.Reset();
        UpdateSensitivity();
        return;
    }
    m_Symbol.Set(program.id, text->c_str());
    int failed = InContext([&] {
        // Passing the chosen module narrows the query to it; null leaves the module open.
        m_Symbol.Query(m_Module.name.empty() ? nullptr : m_Module.name.c_str(), id, 1);
        // The module pane may still describe the module of the symbol selected before, so it is
        // emptied before the new one is looked up.
        if (m_Module.name.empty())
            m_UI->moduleDetails->Clear();
        // Parts the query left empty are skipped. A data symbol shows its entry, address and size
        // on up to three lines, other kinds at most the first two.
        std::string details;
        if (!m_Symbol.entryText.empty())
            details += m_Symbol.entryText + "\n";
        if (!m_Symbol.addressText.empty())
            details += "Address: " + m_Symbol.addressText + "\n";
        if (m_Symbol.kind == kSymbolData)
            details += "Size Of: " + m_Symbol.sizeText;
        m_UI->symbolDetails->AppendText(details.c_str(), 1);
        // With no module chosen, a symbol's entry "<module ...>" still describes its module.
        if (m_Module.name.empty() && m_Symbol.entryText.starts_with("<")) {
            // For the entry "<m1 f 12>", dropping the first character gives "m1 f 12>", cutting at
            // '>' gives "m1 f 12" and cutting at the blank gives "m1". If a character isn't found,
            // npos makes substr keep the whole text.
            std::string name = m_Symbol.entryText.substr(1);
            name = name.substr(0, name.find('>'));
            name = name.substr(0, name.find(' '));
            if (std::optional<std::string> module = ModuleInfo(name, program.id).Query(id))
                m_UI->moduleDetails->AppendText(module->c_str(), 1);
        }
    });
    if (failed && visible)
        Retry();
    if (visible)
        UpdateSensitivity();
}

// A null text is searched for as an empty string.
void SymbolWindow::FindModule(const char *text) { m_UI->modules->SelectItemByText(text ? text : "", 1); }

void SymbolWindow::FindSymbol(const char *text) { m_UI->symbols->SelectItemByText(text ? text : "", 1); }

void SymbolWindow::LocateModule() {
    if (!m_Parent || m_Module.name.empty())
        return;
    m_Parent->ModuleSelected(m_Module.name.c_str());
    m_Parent->Raise();
}

void SymbolWindow::LocateSymbol() {
    // An entry of "<>" names no place but passes the test in UpdateSensitivity, so it is stopped
    // here.
    if (!m_Parent || m_Symbol.kind == kSymbolNone || !Locatable(m_Symbol) || m_Symbol.entryText == "<>")
        return;
    // Copied before the parent is called, so the text stays the same even if m_Symbol changes
    // meanwhile.
    std::string entry = m_Symbol.entryText;
    m_Parent->Raise();
    m_Parent->GotoLocation(entry.c_str());
}

void SymbolWindow::SetBreakpoint() {
    // The context is needed because SetSymbolBreakpoint sends its request without pushing one. A
    // breakpoint that is merely refused causes no retry; only a raise does.
    int failed = InContext([&] { SetSymbolBreakpoint(*this, m_Symbol); });
    if (failed && visible)
        Retry();
}

// The parent opens the window, so nothing happens without one. The address is cut to 255
// characters.
void SymbolWindow::OpenMemoryWindow() {
    if (m_Symbol.addressText.empty() || !m_Parent)
        return;
    WindowOptions settings;
    settings.address = m_Symbol.addressText.substr(0, 255);
    m_Parent->OpenMemoryWindow(settings);
}

void SymbolWindow::AddToVariableWindow() {
    // The symbol joins the parent's variable window of its task (one opens when there is none),
    // scoped by its entry unless the entry is a placeholder in parentheses.
    std::string name = m_Symbol.name.substr(0, 255);
    std::string scope;
    // Name and scope are cut to 255 and 543 characters; shorter texts pass unchanged, and an empty
    // entry gives an empty scope.
    if (Locatable(m_Symbol))
        scope = m_Symbol.entryText.substr(0, 543);
    if (m_Parent)
        GuardedRegion([&] { m_Parent->DisplayInVariableWindow(name, scope); });
}

void SymbolWindow::PopupMenu(int x, int y) {
    std::vector<MenuItemDef> rows;
    bool locate = false;
    for (const PopupRow &popup : kPopupRows) {
        // Added before the breakpoint row's own state is tested, so the locate rows are set off
        // from Memory and Variable even when that row is left out. With everything enabled the
        // popup reads: two locate rows, separator, breakpoint, separator, Memory, Variable.
        if (popup.twin == kSymSetBreakpoint && locate)
            rows.push_back(kSeparator);
        if (!window->GetMenuSensitivity(popup.twin))
            continue;
        rows.push_back(popup.row);
        if (popup.twin == kSymLocateModule || popup.twin == kSymLocateSymbol)
            locate = true;
        if (popup.twin == kSymSetBreakpoint)
            rows.push_back(kSeparator);
    }
    // Tested before kEnd is added, since afterwards the vector would never be empty and a popup
    // without rows could open.
    if (rows.empty())
        return;
    rows.push_back(kEnd);
    ::ShowPopupMenu(window, x, y, rows.data());
}

// ---- The breakpoint of a symbol

int SetSymbolBreakpoint(DebuggerWindow &window, const SymbolInfo &symbol) {
    int set = 0;
    if (symbol.kind == kSymbolData && Locatable(symbol)) {
        VariableItem item(nullptr, symbol.name, ' ', symbol.entryText, window.task.id, 4, window.frameId, nullptr,
                          window.space.id, window.program.id);
        set = item.SetWriteWatch(window.id, nullptr) != 0;
    } else if (symbol.kind == kSymbolFunction) {
        CommandOutput output;
        set = cmdManager.Request(window.id,
                                 FormatText("%s %s %s", "break", "-breakpoint", QuoteCommandString(symbol.name).c_str()),
                                 output, 1);
    }
    if (set)
        if (ManagerRegistry *managers = Managers()) {
            // The code and event windows are refreshed only after success, so that they take in
            // the new breakpoint.
            managers->Code().Update4(-1, 0, -1, 0);
            managers->Event().Update(-1);
        }
    return set;
}

// ---- SymManager

SymManager::SymManager() : WindowManagerOf<SymbolWindow>(kKindSymbol, "SymManager", "Symbol", 500, 450) {
    symManager = this;
}

SymManager::~SymManager() {
    // Clears the pointer only if it is still this manager's: InstallSymbolWindows constructs a new
    // manager before Register receives it, so an older one can be destroyed after the pointer has
    // moved on.
    if (symManager == this)
        symManager = nullptr;
}

SymManager *TheSymManager() { return RegisteredManager(kKindSymbol, symManager); }

void SymManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

// The size repeats the default given to the constructor and used in BuildLayout; keep the three in
// step.
SymbolWindow *SymManager::OpenWindow(WindowOptions &settings, CodeWindow *parent) {
    return OpenUnder(settings, "Symbol Window", 500, 450, parent);
}

int SymManager::CloseWindow(int id) { return CloseShown(id); }

void InstallSymbolWindows() {
    // Without a registry nothing is constructed, so symManager stays as it was.
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindSymbol, std::make_unique<SymManager>());
}
