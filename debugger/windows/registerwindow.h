// The register window: the registers of one register group of its address space, one row each with
// its value, in a chosen radix. The user picks the group, edits the selected register's value, adds
// and deletes register definitions and saves the list. The register manager keeps the kind's
// windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "debugger/windows/element.h"

class CodeWindow;
class RegWindow;

// The register window's menu item ids.
enum RegMenuId {
    kRegClose = 10000,
    kRegBinary = 10001,
    kRegHex = 10002,
    kRegOctal = 10003,
    kRegSigned = 10004,
    kRegUnsigned = 10005,
    kRegSaveDefault = 10006,
    kRegSave = 10007,
    kRegEditSelected = 10008,
    kRegAdd = 10009,
    kRegDelete = 10010,
    kRegPopupBinary = 10011,
    kRegPopupEdit = 10016,
};

// The element indexes of the register window.
enum RegElementIndex {
    kRegElemMessage = 0,
    kRegElemTitle = 1,
    kRegElemEdit = 2,
    kRegElemDelete = 3,
    kRegElemGroup = 4,
    kRegElemList = 5,
    kRegElemSaveDialog = 6,
    kRegElemAddDialog = 7,
    kRegElemEditPrompt = 8,
};

// The radix's option letter for `display -register` ('\0' for hexadecimal, the default; '?' outside
// the table).
char RegRadixLetter(int radix);
// The list row of a line of `display -register`: the name padded to 9 characters, a blank and the
// rest of the line; none for a line to skip.
std::optional<std::string> RegRow(const std::string &line);

// The register window's UI description: the window with its menu bar, the group form with its
// drop-down, the register list and the dialogs.
class RegWindowUI {
  public:
    explicit RegWindowUI(RegWindow &owner) : owner(&owner) {}
    ~RegWindowUI();
    RegWindowUI(const RegWindowUI &) = delete;
    RegWindowUI &operator=(const RegWindowUI &) = delete;

    int BuildLayout(const WindowOptions &settings);
    // The element of the index (0 to 8).
    GuiElement &MapElement(int index);
    // Enables or greys "Edit selected..." (element 2), remembering it for the popup menu.
    void SetEditEnabled(int on);
    void ShowPopupMenu(int x, int y);

    GwWindow *window = nullptr;
    GwForm *groupForm = nullptr;
    GwComboControl *groupCombo = nullptr;
    GwListSubwindow *list = nullptr;
    std::unique_ptr<GwFileDialog> saveDialog;
    std::unique_ptr<GwPromptDialog> editPrompt;
    std::unique_ptr<GwDataDialog> addDialog;
    RegWindow *owner;
    int editEnabled = 0;
    GuiElement element;
};

// The add-register template, registered once with the window layer.
void RegisterRegisterDialogs();

class RegWindow : public DebuggerWindow {
  public:
    RegWindow();
    ~RegWindow() override;

    void Open(WindowOptions &settings, CodeWindow *codeWindow);
    void Close(int notify) override;
    void Hide() override { Close(0); }
    void Update() override { Update(nullptr); }
    void Update(int) override { Update(nullptr); }
    void UpdateWith(WindowOptions &settings, int) override { Update(&settings); }
    void Update(const WindowOptions *settings);
    void GetSettings(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    void CheckOwner() override;
    int GetKind() override { return kKindRegister; }
    void Reset();
    int Create(const WindowOptions &settings);

    void Refresh();
    void SetTitle();
    void SetRadix(int radix);
    void SelectRegister(GwListSelection *selection);
    void EditSelected();
    void ModifyRegister(const char *value);
    void DeleteRegister();
    // 1 when the register was added or the error is another than the two the dialog explains.
    int AddRegister(const char *name, const char *address, const char *group, const std::string &options);
    void SaveContents(const char *fileName);
    void GroupChosen(const char *group);

    GuiElement &Element(int index) { return m_UI->MapElement(index); }

    std::unique_ptr<RegWindowUI> m_UI;
    int m_Number = 0;
    int m_Radix = 1;
    CodeWindow *m_CodeWindow = nullptr;
    std::optional<std::string> m_SelectedName;
    int m_ValueColumn = -1;
    int m_SelectedRow = -1;
    std::string m_Group;

    static inline int nextNumber = 0;

  private:
    void Message(const char *text) { gwErrorReporter.Message(id, "%s", text); }
    // The request with the window's data context pushed: its answer, 0 when the push failed.
    int RequestInContext(const std::string &text);
};

class RegManager : public WindowManagerOf<RegWindow> {
  public:
    RegManager();
    ~RegManager() override;

    void OpenWindow(WindowOptions &settings) override;
    RegWindow *OpenWindow(WindowOptions &settings, CodeWindow *codeWindow);
    int CloseWindow(int id) override;
    int Update(int id) override;
};

RegManager *TheRegManager();
// Registers the register manager in place of the kind's stand-in, and the dialog's template.
void InstallRegisterWindows();
