// The command window's UI description: the "Command Console" window with its two menus, the space,
// program and task option menus, the history list, the command entry and the messages pane. The
// command window of the framework reaches it through the command layout hook.
#pragma once

#include "debugger/gui/optionmenus.h"
#include "debugger/windows/element.h"

class CommandWindowUI {
  public:
    explicit CommandWindowUI(CommandWindowHandlers &handlers);
    ~CommandWindowUI();
    CommandWindowUI(const CommandWindowUI &) = delete;
    CommandWindowUI &operator=(const CommandWindowUI &) = delete;

    // Makes the window (or takes the one given) and its controls: 1, or 0 without a window.
    int BuildLayout(const WindowOptions &settings, GwWindow *given = nullptr);
    // The element of index 1 to 6 in the cursor; any other index leaves it reset.
    GuiElement &MapElement(int index);

    // The UI description of the live command window with the id, or none.
    static CommandWindowUI *Find(int windowId);

    GwWindow *window = nullptr;
    CommandWindowHandlers *owner;
    GwForm *topForm = nullptr;
    GwRichTextSubwindow *messages = nullptr;
    GwEntrySubwindow *entry = nullptr;
    GwListSubwindow *history = nullptr;
    ProgramOptMenu *programMenu = nullptr;
    SpaceOptMenu *spaceMenu = nullptr;
    TaskOptMenu *taskMenu = nullptr;
    GuiElement element;
    // The six elements the command window holds at once (CommandLayout::elements).
    GuiElement elements[7];
};

// The command layout hook's function: the layout of a new command window.
int MakeCommandLayout(GwWindow *window, const WindowOptions &settings, CommandWindowHandlers &handlers,
                      CommandLayout &layout);

// The menu ids of the command window.
inline constexpr int kCommandClose = 10001, kCommandSaveDefault = 10002;
