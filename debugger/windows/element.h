// What every window kind of the windowed front end shares: its menu tables (MenuItemDef rows turned
// into Gw menus), the GuiElement through which window code shows texts, fills lists, greys menu
// items and runs dialogs without touching a control, the element tables that map an index onto a
// GuiElement, the making of a kind's Gw window, and the manager pattern (one manager per kind with a
// lookup by id that may complain).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "debugger/gui/commandwindow.h"
#include "debugger/gui/gw/gw.h"
#include "debugger/gui/managers.h"
#include "support/base/exceptions.h"

class CodeWindow;

// ---- Menu tables

// A menu callback: (window id, menu item id).
using MenuCallback = void (*)(int windowId, int itemId);

// Row kinds and the special ids of MenuItemDef.
inline constexpr int kMenuCommand = 0, kMenuToggle = 1, kMenuCascade = 3;
inline constexpr int kMenuEnd = 0, kMenuSeparator = 1, kNoMnemonic = 32;

// One item of a menu; the rows of a menu follow each other up to a row with id 0. A cascade row is
// followed by its submenu's rows up to the next row with id 0.
struct MenuItemDef {
    int id;
    const char *label;
    int mnemonic;
    int kind;
    MenuCallback callback;
    std::intptr_t clientData;
    const char *help;
};

// One menu of a bar; a row of zeros ends the bar.
struct MenuBarDef {
    const char *label;
    int mnemonic;
    const MenuItemDef *items;
    const char *help;
};

// A menu bar converted to the Gw descriptions once; each window made with it registers the rows'
// callbacks under its id, where the Gw entries (which hand over the window and item ids) find them.
class GwMenuTables {
  public:
    explicit GwMenuTables(const MenuBarDef *bar);
    GwMenuTables(const GwMenuTables &) = delete;
    GwMenuTables &operator=(const GwMenuTables &) = delete;
    const GwMenuBarDesc *Bar() const { return bar_.data(); }
    // The rows' callbacks for the window with the id.
    void Register(int windowId) const;

  private:
    std::vector<std::vector<GwMenuDesc>> menus_;
    std::vector<GwMenuBarDesc> bar_;
    std::vector<std::pair<int, MenuCallback>> callbacks_;
};

// Popup rows (up to id 0) shown at (x, y) of the window: a row whose mnemonic is not a blank shows
// checked when it is a toggle. The chosen row's callback gets (window id, item id).
void ShowPopupMenu(GwWindow *window, int x, int y, const MenuItemDef *rows);

// ---- GuiElement

inline constexpr int ElementControl = 0, ElementTitle = 1, ElementMessageLine = 2, ElementStatusLine = 3;
inline constexpr int kSubEdit = 1, kSubStatic = 2, kSubComboControl = 6, kSubList = 7, kSubFileDialog = 8,
                     kSubDataDialog = 9, kSubPromptDialog = 10, kSubMenuItem = 11, kSubComboBox = 12,
                     kSubSource = 13, kSubColourDialog = 14, kSubMessageDialog = 15, kSubButton = 16,
                     kSubRichText = 17, kSubEntry = 18;
inline constexpr int kContainerButtonRow = 5;
// The longest line GetLine copies, its terminating zero included.
inline constexpr int kElementLineSize = 128;

// One element of a window: a control or dialog, the title, a status bar part or a menu item. Each
// operation acts on the subkinds it names and does nothing (or answers its "none" value) on the
// others, and on a reset element.
class GuiElement : public CommandElement {
  public:
    GuiElement() { Reset(); }
    // Everything but the window: no control, kind and subkind 0, no container, ids -1.
    void Reset();

    void SetText(const char *text, int mode) override;
    void Clear() override;
    void AddItem(const char *text) override;
    void SetItems(const char *const *items, int count);
    void ClearItems();
    std::optional<std::string> GetText() override;
    // The edit's text into a buffer of 80 bytes; nothing for another element.
    void GetEditText(char *buffer);
    std::optional<std::string> GetItem(int n) override;
    // The list's selection; for another element an empty selection.
    GwListSelection *GetSelection();
    void SelectItem(int n, int notify);
    void SelectText(const char *text);
    void SelectItemByText(const char *text);
    void SetTopItem(int n);
    int GetScrollPosition();
    void SetScrollPosition(int value);
    void ScrollTo(int where) override;
    void SetRedraw(int on);
    void AppendLines(const char *const *lines, int count, int mode);
    // Line n (from 1) of a rich text pane, at most 127 characters: 1 when the line has any.
    int GetLine(char *buffer, int n);
    std::optional<std::string> TakeSelectedText();
    void CopySelectedText(std::string &buffer);
    void ClearSelection();
    void SetSensitive(int on);
    void SetToggle(int on);
    int IsSensitive();
    // Runs the dialog (a prompt takes the text as its initial text when given): the message
    // dialog's answer, 0 for the others.
    int ShowDialog(const char *text = nullptr);
    void SetPrompt(const char *initial, const char *prompt);

    GwWindow *window = nullptr;
    GwObject *control = nullptr;
    int kind = 0;
    int subkind = 0;
    GwObject *container = nullptr;
    int containerKind = 0;
    int itemId = -1;
    int mirrorId = -1;

  private:
    bool Mapped() const { return kind != 0 || subkind != 0 || containerKind != 0; }
    template <class T> T *As(int wanted) const {
        return kind == ElementControl && subkind == wanted && control ? static_cast<T *>(control) : nullptr;
    }
};

// ---- Element tables

// One row of a kind's element table. The control and the container are read from the UI
// description by the accessors (Field<&UI::member>).
template <class UI> struct ElementRow {
    int index;
    int kind;
    int subkind;
    GwObject *(*control)(const UI &);
    int itemId;
    int mirrorId;
    GwObject *(*container)(const UI &) = nullptr;
    int containerKind = 0;
};
template <auto Member, class UI> GwObject *Field(const UI &ui) { return ui.*Member; }

// Resets the UI's element cursor and fills it from the table row of the index; an index without a
// row leaves it reset.
template <class UI> GuiElement &MapElementFrom(UI &ui, std::span<const ElementRow<UI>> table, int index) {
    GuiElement &element = ui.element;
    element.window = ui.window;
    element.Reset();
    for (const ElementRow<UI> &row : table) {
        if (row.index != index)
            continue;
        element.kind = row.kind;
        element.subkind = row.subkind;
        element.control = row.control ? row.control(ui) : nullptr;
        element.itemId = row.itemId;
        element.mirrorId = row.mirrorId;
        element.container = row.container ? row.container(ui) : nullptr;
        element.containerKind = row.containerKind;
        break;
    }
    return element;
}

// ---- Making a kind's window

// Draws the window id, writes it and the settings' geometry (the parts that are set) into the
// description, creates the Gw window and appends it to the toolkit's list. None, and no window left
// behind, when the window layer could not make the window.
// The menu bar (when given) is the description's, and its callbacks are registered for the window.
GwWindow *MakeKindWindow(GwWindowDesc &desc, const WindowOptions &settings,
                         const GwMenuTables *menus = nullptr);

// ---- Managers

// The manager of one kind: its kind and default size, and the lookup by id named after the kind
// (the manager's name and the kind's name make its complaint).
class KindWindowManager : public KindManager {
  public:
    KindWindowManager(int kind, const char *managerName, const char *kindName, int width = -1,
                      int height = -1);
    // The first window of the list with the id; none otherwise, reported as
    // "<Manager>::Get<Kind>Window - unknown Id <id>" when complain is set.
    DebuggerWindow *LookupWindow(int id, int complain);

    const char *managerName;
    const char *kindName;
};

template <class Window> class WindowManagerOf : public KindWindowManager {
  public:
    using KindWindowManager::KindWindowManager;
    Window *Lookup(int id, int complain) { return dynamic_cast<Window *>(LookupWindow(id, complain)); }

  protected:
    // The window of ReuseOrCreate opened for the settings under the code window (none for a window
    // of its own); none when it cannot be made.
    Window *OpenUnder(WindowOptions &settings, const char *what, int width, int height, CodeWindow *owner) {
        Window *window = ReuseOrCreate(settings, what, width, height);
        if (window)
            window->Open(settings, owner);
        return window;
    }

    // The window that opens for the settings: the first hidden one of the list, reset, or else a
    // new one (width x height when the settings give no size), numbered in turn. None when it
    // cannot be made, reported as "<Manager>::OpenWindow: Unable to create|initialise new <what>"
    // with the settings' id -1.
    Window *ReuseOrCreate(WindowOptions &settings, const char *what, int width, int height) {
        GetDefaults(settings);
        for (Window *window : Listed())
            if (!window->visible) {
                window->Reset();
                return window;
            }
        std::unique_ptr<Window> made(new (std::nothrow) Window);
        if (!made) {
            gwErrorReporter.Error("%s::OpenWindow: Unable to create new %s", managerName, what);
            settings.id = -1;
            return nullptr;
        }
        if (settings.width == -1)
            settings.width = width;
        if (settings.height == -1)
            settings.height = height;
        if (!made->Create(settings)) {
            gwErrorReporter.Error("%s::OpenWindow: Unable to initialise new %s", managerName, what);
            settings.id = -1;
            return nullptr;
        }
        made->m_Number = Window::nextNumber++;
        // Window ids only grow, so appending keeps the list in ascending id.
        Window *window = made.release();
        windows.Append(window);
        return window;
    }

    // Closes the window with the id, or every shown one for -1; 0 for an unknown id.
    int CloseShown(int id) {
        if (id == -1) {
            for (Window *window : Listed())
                if (window->visible)
                    window->Close(1);
            return 1;
        }
        Window *window = Lookup(id, 0);
        if (!window)
            return 0;
        window->Close(1);
        return 1;
    }

    // Updates the window with the id when it is shown, or every shown one for -1; 0 for an
    // unknown id.
    int UpdateShown(int id) {
        if (id == -1) {
            for (Window *window : Listed())
                if (window->visible)
                    window->Update();
            return 1;
        }
        Window *window = Lookup(id, 0);
        if (!window)
            return 0;
        if (window->visible)
            window->Update();
        return 1;
    }

    // The manager's windows of this class, copied: closing or updating one may change the list.
    std::vector<Window *> Listed() {
        std::vector<Window *> listed;
        GwListIterator it(windows);
        while (GwObject *object = it.Next())
            if (auto *window = dynamic_cast<Window *>(object))
                listed.push_back(window);
        return listed;
    }
};

// The manager a kind's constructor recorded, or none while there is no registry or the registry
// still holds the kind's stand-in.
template <class Manager> Manager *RegisteredManager(int kind, Manager *recorded) {
    ManagerRegistry *managers = Managers();
    if (!managers || managers->IsStandIn(kind))
        return nullptr;
    return recorded;
}

// Makes a window's controls through its layout object and gives the window the shell's identity;
// false when the layout could not be made (the window system refused the window).
template <class Layout, class Window>
bool BuildWindowLayout(Window &owner, std::unique_ptr<Layout> &layout, const WindowOptions &settings) {
    layout = std::make_unique<Layout>(owner);
    if (!layout->BuildLayout(settings))
        return false;
    owner.window = layout->window;
    owner.id = layout->window->id;
    return true;
}

// The window of a callback: the manager's window with the id, or none, reported as
// "<callback> - unknown Id <id>".
DebuggerWindow *CallbackWindow(DebuggerWindowManager &manager, const char *callback, int id);

// ---- Data context

// Opens the window's context chooser for the settings under the caption or, when it has one
// already, refreshes it and brings it to the front when raise is set.
void ShowContextChooser(DebuggerWindow &window, WindowOptions &settings, const char *caption, int raise);

// Runs the step with the window's data context pushed (a failed push is reported and skips the
// step) and pops it on every path; the exception frame's code, nonzero when the step raised.
template <class Step> int InWindowContext(DebuggerWindow &window, Step &&step) {
    bool pushed = false;
    int failed = GuardedRegion([&] {
        if (window.PushContext(1) != 0)
            return;
        pushed = true;
        step();
    });
    if (pushed)
        window.PopContext();
    return failed;
}
