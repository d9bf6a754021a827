// The symbol window: the modules of the parent code window's program, the symbols of the selected
// module (or of the whole program), and the details of both. From it the user locates a module or a
// symbol in the parent code window, sets a breakpoint (or a write watchpoint on data), and opens a
// memory or variable window through the parent. The symbol manager keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/windows/element.h"
#include "debugger/windows/syminfo.h"

class CodeWindow;
class SymbolWindow;

// The symbol window's menu item ids (10007 to 10011 are the popup's).
enum SymMenuId {
    kSymClose = 10000,
    kSymLocateModule = 10001,
    kSymLocateSymbol = 10002,
    kSymSetBreakpoint = 10003,
    kSymMemory = 10004,
    kSymVariable = 10005,
    kSymSaveDefault = 10006,
    kSymPopupLocateModule = 10007,
    kSymPopupLocateSymbol = 10008,
    kSymPopupSetBreakpoint = 10009,
    kSymPopupMemory = 10010,
    kSymPopupVariable = 10011,
};

// The element indexes of the symbol window.
enum SymElementIndex {
    kSymElemMessage = 1,
    kSymElemStatus = 2,
    kSymElemTitle = 3,
    kSymElemModuleField = 4,
    kSymElemSymbolField = 5,
    kSymElemModules = 6,
    kSymElemSymbols = 7,
    kSymElemModuleDetails = 8,
    kSymElemSymbolDetails = 9,
    kSymElemLocateModule = 10,
    kSymElemLocateModuleClose = 11,
    kSymElemLocateSymbol = 12,
    kSymElemLocateSymbolClose = 13,
    kSymElemMenuLocateModule = 14,
    kSymElemMenuLocateSymbol = 15,
    kSymElemMenuSetBreakpoint = 16,
    kSymElemMenuMemory = 17,
    kSymElemMenuVariable = 18,
};

// The symbol window's UI description: the window, the find form with its two fields, the two lists,
// the two details panes and the locate form with its four buttons.
class SymbolWindowUI {
  public:
    explicit SymbolWindowUI(SymbolWindow &owner) : owner(&owner) {}
    SymbolWindowUI(const SymbolWindowUI &) = delete;
    SymbolWindowUI &operator=(const SymbolWindowUI &) = delete;

    int BuildLayout(const WindowOptions &settings);
    GuiElement &MapElement(int index);

    GwWindow *window = nullptr;
    SymbolWindow *owner;
    GwForm *findForm = nullptr;
    GwStatic *moduleLabel = nullptr;
    GwStatic *symbolLabel = nullptr;
    GwEdit *moduleField = nullptr;
    GwEdit *symbolField = nullptr;
    GwListSubwindow *modules = nullptr;
    GwListSubwindow *symbols = nullptr;
    GwRichTextSubwindow *moduleDetails = nullptr;
    GwRichTextSubwindow *symbolDetails = nullptr;
    GwForm *locateForm = nullptr;
    GwIconButton *locateModule = nullptr;
    GwIconButton *locateModuleClose = nullptr;
    GwIconButton *locateSymbol = nullptr;
    GwIconButton *locateSymbolClose = nullptr;
    GuiElement element;
};

class SymbolWindow : public DebuggerWindow {
  public:
    SymbolWindow();
    ~SymbolWindow() override;

    void Hide() override;
    void Close(int) override { Hide(); }
    void GetSettings(WindowOptions &settings) override;
    void Open(WindowOptions &settings, CodeWindow *parent);
    int ApplySettings(WindowOptions &settings) override;
    void Raise() override;
    int GetKind() override { return kKindSymbol; }
    void Update() override { Update(nullptr); }
    void Update(int) override { Update(nullptr); }
    void UpdateWith(WindowOptions &settings, int) override { Update(&settings); }
    void Update(const WindowOptions *settings);

    int Create(const WindowOptions &settings);
    void Reset();
    void SetTitle();
    void FillSymbols();
    void UpdateSensitivity();
    void ModuleSelected(GwListSelection *selection);
    void SymbolSelected(GwListSelection *selection);
    void FindModule(const char *text);
    void FindSymbol(const char *text);
    void LocateModule();
    void LocateSymbol();
    void SetBreakpoint();
    void OpenMemoryWindow();
    void AddToVariableWindow();
    void PopupMenu(int x, int y);

    GuiElement &Element(int index) { return m_UI->MapElement(index); }

    std::unique_ptr<SymbolWindowUI> m_UI;
    int m_Number = 0;
    CodeWindow *m_Parent = nullptr;
    ModuleInfo m_Module;
    SymbolInfo m_Symbol;
    int m_Filled = 0;

    static inline int nextNumber = 0;

  private:
    // The plain update run again after a failure, at most once from inside an update.
    void Retry();
    // Runs the body in the window's data context under an exception frame: 0 when it ran through,
    // 1 when it raised (or the context could not be pushed).
    template <class F> int InContext(F body);
    int m_Retrying = 0;
};

class SymManager : public WindowManagerOf<SymbolWindow> {
  public:
    SymManager();
    ~SymManager() override;

    void OpenWindow(WindowOptions &settings) override;
    SymbolWindow *OpenWindow(WindowOptions &settings, CodeWindow *parent);
    int CloseWindow(int id) override;
    int Update(int id) override { return UpdateShown(id); }

    // One record per line of "modules" for the current data context's program; none without one.
    static std::optional<std::vector<ModuleInfo>> ReadModuleList();
};

SymManager *TheSymManager();
// Registers the symbol manager in place of the kind's stand-in.
void InstallSymbolWindows();

// The break command of a symbol window or a symbol map window for a symbol: a function gets a
// breakpoint on its quoted name, a data symbol with an entry a write watchpoint through a variable
// item. 1 when it was set; the code and event windows are updated then.
int SetSymbolBreakpoint(DebuggerWindow &window, const SymbolInfo &symbol);
