// The command window as the framework sees it: where event texts and command output go, the
// elements of its layout, and the handlers its controls reach. The layout itself (which controls,
// where) is made by the windows library through a hook, which answers no layout until it is filled.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/guivalues.h"

class SpaceOptMenu;
class ProgramOptMenu;
class TaskOptMenu;

// The elements of the command window.
inline constexpr int kElementMessage = 1, kElementStatus = 2, kElementTitle = 3, kElementHistory = 4,
                     kElementEntry = 5, kElementOutput = 6;

// One element of the layout as the command window uses it.
class CommandElement {
  public:
    virtual ~CommandElement() = default;
    // For the output pane mode 0 appends and 2 appends and scrolls to the end.
    virtual void SetText(const char *text, int mode) = 0;
    virtual void Clear() = 0;
    virtual void AddItem(const char *text) = 0;
    virtual std::optional<std::string> GetItem(int index) = 0;
    virtual std::optional<std::string> GetText() = 0;
    virtual void ScrollTo(int index) = 0;
};

// What the layout's controls call; the command window implements it.
class CommandWindowHandlers {
  public:
    virtual ~CommandWindowHandlers() = default;
    virtual void HistorySelected(const char *text) = 0;
    virtual void SubmitCommand(const char *text) = 0;
    virtual void SpaceSelected(const char *text) = 0;
    virtual void ProgramSelected(const char *text) = 0;
    virtual void TaskSelected(const char *text) = 0;
    // Close and the Command Console menu entries: CmdManager::CloseWindow of the command window.
    virtual void CloseWindow() = 0;
};

// What a layout made: the six elements (index 1 to 6) and the three option menus. Given no window,
// the layout makes the command window's Gw window itself (its id is then the command window's id).
struct CommandLayout {
    GwWindow *window = nullptr; // the window the layout made, when it was given none
    std::shared_ptr<void> keep; // what the layout keeps for its controls, released with the layout
    CommandElement *elements[7] = {};
    SpaceOptMenu *spaceMenu = nullptr;
    ProgramOptMenu *programMenu = nullptr;
    TaskOptMenu *taskMenu = nullptr;
};

// Makes the command window's controls in its Gw window (the title, two status parts, the history
// list, the command entry, the output pane and the three option menus): 1 when they were made.
using CommandLayoutHook = int (*)(GwWindow *window, const WindowOptions &settings, CommandWindowHandlers &handlers,
                                  CommandLayout &layout);
void SetCommandLayoutHook(CommandLayoutHook hook);
// The layout through the hook: 0 (no layout) while the hook is empty.
int BuildCommandLayout(GwWindow *window, const WindowOptions &settings, CommandWindowHandlers &handlers,
                       CommandLayout &layout);

class CommandWindowBase : public DebuggerWindow {
  public:
    // Appends the text to the output pane and scrolls to its end.
    virtual void AppendOutput(std::string_view text) = 0;
    int GetKind() override { return kKindCommand; }
    // The element 1 to 6 of the layout, or none.
    CommandElement *MapElement(int element) {
        return element >= kElementMessage && element <= kElementOutput ? layout.elements[element] : nullptr;
    }

    CommandLayout layout;
};

// The command window (kind 1): typed lines run in the space, program and task of its option menus;
// their output, the engine's other output and the event echoes appear in its output pane. It is
// made once, hidden, and only shown and hidden after that.
class CommandWindow : public CommandWindowBase, public CommandWindowHandlers {
  public:
    // Builds the controls through the layout: 1 when they were made.
    int Create();
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    // The three menus, then the title "Command console: " and the space's label.
    void Update() override;
    void AppendOutput(std::string_view text) override;

    void UpdateSpaceMenu();
    void UpdateProgramMenu();
    void UpdateTaskMenu();

    // The handlers of the layout's controls.
    void HistorySelected(const char *text) override;
    void SubmitCommand(const char *text) override;
    void SpaceSelected(const char *text) override;
    void ProgramSelected(const char *text) override;
    void TaskSelected(const char *text) override;
    void CloseWindow() override;

  private:
    // Takes up the space, program or task a typed command made current in the engine (the
    // context before and after it, inside the window's own).
    void TakeContext(const ContextIds &before, const ContextIds &after);
    // The text of an element, empty when the layout has no such element.
    std::string ElementText(int element);
    void SetElementText(int element, const char *text, int mode);
};

