// The callstack window's UI description: menus, element table, layout and callbacks.
#include "debugger/windows/callstackwindow.h"

namespace {

// Turns the window id a callback receives into its callstack window, or null when there is no
// manager or the lookup finds nothing. Each caller tests the pointer first, so an event without a
// window does nothing.
CallstWindow *Window(int windowId) {
    CallstManager *manager = TheCallstManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// ---- Menu callbacks

void CloseCB(int windowId, int) {
    if (CallstWindow *window = Window(windowId))
        window->Hide();
}

void SaveDefaultCB(int windowId, int) {
    if (CallstWindow *window = Window(windowId))
        window->SaveAsDefault();
}

// The three View toggles share this callback, and the item id picks the element. The sum works
// because the mode ids and the mode elements run in the same order without gaps:
// kCallstInstructionsMode is 10005, so 6 + (10005 - 10003) gives 8, kCallstElemInstructionsMode.
// Keep both enums in step when adding a mode.
void ViewChoiceCB(int windowId, int itemId) {
    if (CallstWindow *window = Window(windowId))
        window->SetViewChoice(kCallstElemCodeMode + (itemId - kCallstCodeMode));
}

void ChangeContextCB(int windowId, int) {
    if (CallstWindow *window = Window(windowId))
        window->OpenContextChooser(1);
}

void StepOutCB(int windowId, int) {
    if (CallstWindow *window = Window(windowId))
        window->StepOut();
}

void ChangeFrameCB(int windowId, int) {
    if (CallstWindow *window = Window(windowId))
        window->ChangeFrame();
}

// Shared rows for the menu tables below. Each item table finishes with kEnd, so new items go
// before it.
constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kCallstClose, "Close", 'C', kMenuCommand, CloseCB, 0, "Close this window"},
    kEnd,
};

constexpr MenuItemDef kViewMenu[] = {
    {kCallstCodeMode, "Code Window's mode", 'F', kMenuToggle, ViewChoiceCB, 0,
     "Follow Code window's source/insruction mode"},
    {kCallstSourceMode, "Source Code mode", 'S', kMenuToggle, ViewChoiceCB, 0, "Display callstack"},
    {kCallstInstructionsMode, "Instructions mode", 'I', kMenuToggle, ViewChoiceCB, 0, "Display machine stack"},
    kSeparator,
    {kCallstChangeContext, "Change Context...", 'x', kMenuCommand, ChangeContextCB, 0, "Change data context of window"},
    kEnd,
};

constexpr MenuItemDef kCommandMenu[] = {
    {kCallstStepOut, "Step Out", 'S', kMenuCommand, StepOutCB, 0, "Step out to selected frame"},
    {kCallstChangeFrame, "Change Frame", 'C', kMenuCommand, ChangeFrameCB, 0, "Change to selected frame"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kCallstSaveDefault, "Save as Default", 'S', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for callstack window"},
    kEnd,
};

// The row with a null title ends the bar, so a new menu must be placed above it.
constexpr MenuBarDef kCallstMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"View", 'V', kViewMenu, "Change display mode"},
    {"Command", 'C', kCommandMenu, "Debugger commands"},
    {"Preferences", 'P', kPreferencesMenu, "Save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built on the first call and then shared by every callstack window, so nothing
// specific to one window belongs in them.
const GwMenuTables &CallstMenuBar() {
    static const GwMenuTables tables(kCallstMenuBar);
    return tables;
}

// ---- Controls' callbacks

void CloseBox(int windowId, int, int) {
    if (CallstWindow *window = Window(windowId))
        window->Hide();
}

// The selection argument is not used: ShowSelectedFrame takes no parameter and works from the
// window's own state.
void FrameChosen(int windowId, int, GwListSelection *) {
    if (CallstWindow *window = Window(windowId))
        window->ShowSelectedFrame();
}

// ---- Element table

constexpr ElementRow<CallstWindowUI> kCallstElements[] = {
    {kCallstElemMessage, ElementMessageLine, 0, nullptr, -1, -1},
    {kCallstElemTitle, ElementTitle, 0, nullptr, -1, -1},
    {kCallstElemList, ElementControl, kSubList, Field<&CallstWindowUI::frames>, -1, -1},
    {kCallstElemStepOut, ElementControl, kSubMenuItem, nullptr, kCallstStepOut, -1},
    {kCallstElemChangeFrame, ElementControl, kSubMenuItem, nullptr, kCallstChangeFrame, -1},
    {kCallstElemCodeMode, ElementControl, kSubMenuItem, nullptr, kCallstCodeMode, -1},
    {kCallstElemSourceMode, ElementControl, kSubMenuItem, nullptr, kCallstSourceMode, -1},
    {kCallstElemInstructionsMode, ElementControl, kSubMenuItem, nullptr, kCallstInstructionsMode, -1},
};

} // namespace

// Returns 1 once the window and its list are built, or 0 when no window could be made. In that
// case it leaves before the list is allocated, and frames keeps its null value.
int CallstWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Callstack", 500, 220, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &CallstMenuBar());
    if (!window)
        return 0;
    element.window = window;
    // The list has no size of its own: attached to the window's bottom, it fills the window.
    frames = new GwListSubwindow(gwWindowManager.NextId());
    // Create comes before the steps below, since the list's handle is passed on as the window's
    // keys control. Manage is called last, when the list is already in place.
    frames->Create(window, 0, 0,
                   {26, "Callstack", 3, "Stack for current thread", 13, kGwAttachForm, 1, FrameChosen, 0});
    window->AddChild(frames);
    window->SetKeysControl(frames->handle);
    window->Manage(1);
    return 1;
}

// Looks the index up in the element table. The list row goes through the frames member, which
// BuildLayout fills, while the rows for commands and modes carry a menu item id instead.
GuiElement &CallstWindowUI::MapElement(int index) {
    return MapElementFrom<CallstWindowUI>(*this, kCallstElements, index);
}
