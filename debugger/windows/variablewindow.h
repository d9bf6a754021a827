// The variable window: the watch window of the windowed debugger. The user types expressions; the
// window shows each with its value, expands structures and arrays into members and elements, shows
// values in several formats, dereferences pointers, shows a pointer as a string, edits values in
// place and opens a memory window on a variable. Every value is read and written through the
// engine's `print` (VariableItem); the window evaluates nothing itself. The variable manager keeps
// the kind's windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debugger/windows/element.h"
#include "debugger/windows/variableitem.h"

class CodeWindow;
class VariableWindow;

// The variable window's menu and popup item ids.
enum VarMenuId {
    kVarClose = 10000,
    kVarMenuHex = 10001,
    kVarMenuDecimal = 10002,
    kVarMenuAscii = 10003,
    kVarMenuBinary = 10004,
    kVarMenuOctal = 10005,
    kVarRtosView = 10006,
    kVarDereference = 10007,
    kVarString = 10008,
    kVarValue = 10009,
    kVarArrayElements = 10010,
    kVarDelete = 10011,
    kVarOnEvent = 10012,
    kVarFixed = 10013,
    kVarMemory = 10014,
    kVarSaveDefault = 10015,
    kVarPopupHex = 10016,
    kVarPopupDecimal = 10017,
    kVarPopupAscii = 10018,
    kVarPopupBinary = 10019,
    kVarPopupOctal = 10020,
    kVarPopupRtosView = 10021,
    kVarPopupValue = 10022,
    kVarPopupDereference = 10023,
    kVarPopupString = 10024,
    kVarPopupArrayElements = 10025,
    kVarPopupDelete = 10026,
    kVarPopupMemory = 10027,
    kVarChangeContext = 10028,
    kVarPopupChangeContext = 10029,
};

// The element indexes of the variable window.
enum VarElementIndex {
    kVarElemMessage = 1,
    kVarElemStatus = 2,
    kVarElemTitle = 3,
    kVarElemAdd = 4,
    kVarElemScope = 5,
    kVarElemNames = 6,
    kVarElemValues = 7,
    kVarElemArrayPrompt = 8,
    kVarElemValuePrompt = 9,
    kVarElemAscii = 10,
    kVarElemDecimal = 11,
    kVarElemHex = 12,
    kVarElemBinary = 13,
    kVarElemOctal = 14,
    kVarElemRtosView = 15,
    kVarElemDereference = 16,
    kVarElemString = 17,
    kVarElemValue = 18,
    kVarElemArrayElements = 19,
    kVarElemDelete = 20,
    kVarElemMemory = 21,
    kVarElemChangeContext = 22,
    kVarElemOnEvent = 23,
    kVarElemFixed = 24,
};

// Update modes (the `window` command's "fixed" and "event").
inline constexpr int kVarUpdateFixed = 1, kVarUpdateOnEvent = 2;

// The View menu item of a format (kVarMenuHex ... kVarMenuOctal); 0 for none.
int VarFormatItem(int format);

// The variable window's UI description: the window with its menu bar, the Add form, the Scope pane,
// the names and values lists and the two prompts.
class VariableWindowUI {
  public:
    explicit VariableWindowUI(VariableWindow &owner) : owner(&owner) {}
    ~VariableWindowUI();
    VariableWindowUI(const VariableWindowUI &) = delete;
    VariableWindowUI &operator=(const VariableWindowUI &) = delete;

    int BuildLayout(const WindowOptions &settings);
    GuiElement &MapElement(int index);
    // The popup of the lists at (x, y): the rows whose menu bar twin is enabled, grouped; nothing
    // when none is.
    void PopupMenu(int x, int y);
    // The rows PopupMenu would show (separators as kMenuSeparator), for the popup and its checks.
    std::vector<MenuItemDef> PopupRows();

    GwWindow *window = nullptr;
    GwForm *addForm = nullptr;
    GwStatic *addLabel = nullptr;
    GwEdit *addField = nullptr;
    GwRichTextSubwindow *scope = nullptr;
    GwListSubwindow *names = nullptr;
    GwListSubwindow *values = nullptr;
    std::unique_ptr<GwPromptDialog> valuePrompt;
    std::unique_ptr<GwPromptDialog> arrayPrompt;
    VariableWindow *owner;
    GuiElement element;
};

class VariableWindow : public DebuggerWindow {
  public:
    VariableWindow();
    ~VariableWindow() override;

    void Close(int forget) override;
    void Hide() override { Close(0); }
    void GetSettings(WindowOptions &settings) override;
    void Open(WindowOptions &settings, CodeWindow *codeWindow);
    int ApplySettings(WindowOptions &settings) override;
    void WriteSession(SessionFile &file, int defaultsMode) override;
    void SetDataContext(const WindowOptions &settings) override;
    void CheckOwner() override;
    int GetKind() override { return kKindVariable; }
    void Update() override { UpdateContents(nullptr); }
    void Update(int) override { UpdateContents(nullptr); }
    void UpdateWith(WindowOptions &settings, int) override { UpdateContents(&settings); }
    // Gives an item added without a task the window's task, frame and scope when the window has a task.
    void FollowWindowContext(VariableItem &item);
    void UpdateContents(const WindowOptions *settings);

    int Create(const WindowOptions &settings);
    void Reset();
    void AddVariable(const std::string &text);
    void AddFromOptions(const WindowOptions &settings);
    void RedisplayContents();
    void RebuildDisplay();
    void ShowScope();
    void SetTitles();
    void OnListClick(int list);
    // Right expands the current item (or, expanded, goes to its first member), Left collapses it (or
    // goes to the item it is a member of); true when the key was one of them.
    bool OnTreeKey(int key);
    void UpdateMenuStates();

    // The View actions on the current item.
    void SetFormat(int format);
    void Dereference(char prefix);
    void ShowValue(int fullRead);
    void ToggleRtosView();
    void SetArrayElements(const std::string &text);
    void DeleteCurrent();
    void ChangeContext();
    void OpenMemory();
    void SetUpdateMode(int mode);
    // The text typed into Enter New Value, for the current item.
    void AssignCurrent(const std::string &text);

    GuiElement &Element(int index) { return m_UI->MapElement(index); }
    // The top-level variable that holds the item (the item itself for a top-level one).
    static VariableItem *TopOf(VariableItem *item);

    std::unique_ptr<VariableWindowUI> m_UI;
    int m_Number = 0; // the serial number of the title
    CodeWindow *m_CodeWindow = nullptr;
    VariableItem *m_Current = nullptr;
    std::vector<std::unique_ptr<VariableItem>> m_Variables;
    std::vector<VariableItem *> m_Display;
    int m_Format = kVarDecimal;
    int m_UpdateMode = kVarUpdateOnEvent;
    // The names list's first visible line, kept across a redisplay.
    int m_TopLine = 0;

    static inline int nextNumber = 0;

  private:
    // Re-reads an item in its own context (failures show in its value).
    void Read(VariableItem &item);
    void ShowSelected(GwListSubwindow *list, int line);
    VariableItem *Add(std::unique_ptr<VariableItem> item);
};

class VariableManager : public WindowManagerOf<VariableWindow> {
  public:
    VariableManager();
    ~VariableManager() override;

    void OpenWindow(WindowOptions &settings) override;
    VariableWindow *OpenWindow(WindowOptions &settings, CodeWindow *codeWindow);
    // Closing a window only hides it: the window the code window opened on the settings' space, when
    // it was closed with watches, shows again with them. None when there is no such window.
    VariableWindow *ShowClosed(WindowOptions &settings, CodeWindow *codeWindow);
    int CloseWindow(int id) override;
    int Update(int id) override;
};

// The menu callbacks (window id, item id); an unknown id is reported with the callback's name.
void VarViewMenuCB(int windowId, int itemId);
void VarOptsMenuCB(int windowId, int itemId);
void VarUpdateMenuCB(int windowId, int itemId);

VariableManager *TheVariableManager();
// Registers the variable manager in place of the kind's stand-in.
void InstallVariableWindows();
