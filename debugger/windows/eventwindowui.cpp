// The event window's UI description: menus, the Commands row, the radio groups, the element table
// and its operations, the layout and the callbacks.
#include <cstdlib>

#include "debugger/gui/guitext.h"
#include "debugger/windows/eventwindow.h"
#include "support/base/trace.h"

namespace {

// Callbacks are given a window id rather than a pointer, and the window is looked up afresh on
// every call. An id the manager does not know is reported by GetEventWindow and comes back as
// null, as does a call made while there is no event manager, so callers test the result before
// using it.
EventWindow *Window(int windowId) {
    EventManager *manager = TheEventManager();
    return manager ? manager->GetEventWindow(windowId) : nullptr;
}

// The window found without a complaint, for the callbacks that stay silent.
EventWindow *SilentWindow(int windowId) {
    EventManager *manager = TheEventManager();
    // GetWindow returns the general window type, so the dynamic_cast is needed to reach
    // EventWindow's methods; it gives null both for a missing window and for one of another type.
    return manager ? dynamic_cast<EventWindow *>(manager->GetWindow(windowId)) : nullptr;
}

// ---- Menu and control callbacks

void EventCloseCB(int windowId, int, int) {
    // Closing goes to Hide, the same path as File/Close and the window's own Close, so what has to
    // happen on closing belongs in Hide.
    if (EventWindow *window = Window(windowId))
        window->Hide();
}

void EventContextMenuCB(int windowId, int) {
    if (EventWindow *window = SilentWindow(windowId))
        window->OpenContextChooser(1);
}

void EventInterruptMenuCB(int windowId, int) {
    // The callback is not told the toggle's new state, so ToggleInterruptMode has to work out the
    // new mode itself and set the menu mark to match through SetState.
    if (EventWindow *window = SilentWindow(windowId))
        window->ToggleInterruptMode();
}

void EventSaveDefaultCB(int windowId, int) {
    if (EventWindow *window = SilentWindow(windowId))
        window->SaveAsDefault();
}

// Turns the toolkit's selection into list positions, which are not event ids. A null selection or
// a count of 0 still calls OnSelection, with an empty vector, so the window also hears that
// nothing is selected any more.
void EventListSelectCB(int windowId, int, GwListSelection *selection) {
    EventWindow *window = Window(windowId);
    if (!window)
        return;
    std::vector<int> positions;
    for (int i = 0; selection && i < selection->count; ++i)
        positions.push_back(selection->indices[i]);
    window->OnSelection(positions);
}

// The list's delete key ends in the same DeleteSelected as the Delete button and menu item, but an
// unknown window id is passed over silently here.
void EventListDeleteKeyCB(int windowId, int, int) {
    if (EventWindow *window = SilentWindow(windowId))
        window->DeleteSelected();
}

// Turns a type button into a 0-based condition kind by subtracting the first type id:
// kEvtTypeWatch is 10014, so 10014 - 10009 gives kind 5. This needs the seven type ids to stay
// consecutive and in the order of the kinds. An id outside 10009 to 10015 is ignored.
void EventTypeCB(int windowId, int buttonId, std::intptr_t) {
    EventWindow *window = Window(windowId);
    if (window && buttonId >= kEvtTypeCode && buttonId <= kEvtTypeTrigger)
        window->SetFieldStates(buttonId - kEvtTypeCode);
}

// Works like EventTypeCB for the trace buttons: ids 10022 to 10024 become trace actions 0 to 2,
// where 0 is No Trace, the one for which SetActionStates leaves Break and Continue usable.
void EventTraceCB(int windowId, int buttonId, std::intptr_t) {
    EventWindow *window = Window(windowId);
    if (window && buttonId >= kEvtNoTrace && buttonId <= kEvtTraceOff)
        window->SetActionStates(buttonId - kEvtNoTrace);
}

// The frames offered depend on the chosen task, so a new task choice refills the frame drop-down.
// The text is heap memory owned by this callback and is freed first, since FillFrameChoices takes
// no argument. The owner is the EventWindow pointer that BuildLayout gave to the task drop-down.
void EventTaskChoiceCB(GwForm *, char *text, void *owner) {
    std::free(text);
    if (owner)
        static_cast<EventWindow *>(owner)->FillFrameChoices();
}

// Drops the button row's third argument so that buttons and menu items share ButtonsCB. That works
// because a button and its menu item have the same id.
void ButtonRowCB(int windowId, int id, std::intptr_t) { ButtonsCB(windowId, id); }

// The controls whose values are read only when Update is pressed.
void IgnoredGroupCB(int, int, std::intptr_t) {}
void IgnoredControlCB(int, int, const char *) {}
// Although the choice is ignored, the callback still owns the text it is handed and must free it,
// or each selection would leak a string.
void IgnoredChoiceCB(GwForm *, char *text, void *) { std::free(text); }

// The menu tables are passed without a length, so each must finish with this entry; a new item
// goes above it.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kEvtClose, "Close", 'C', kMenuCommand, EventFileMenuCB, 0, "Close this window"},
    kEnd,
};

constexpr MenuItemDef kViewMenu[] = {
    {kEvtChangeContext, "Change Context...", 'x', kMenuCommand, EventContextMenuCB, 0,
     "Change data context of new symbols entered on window"},
    kEnd,
};

// The first seven items carry the ids of the Commands buttons, which lets SetSensitive grey a
// button and its item with one id. The order may differ from the button row, as it does for Update
// and Add, because dispatch goes by id and not by position. The toggle at the end has no button
// and its own callback.
constexpr MenuItemDef kCommandMenu[] = {
    {kEvtEnable, "Enable Event", 'n', kMenuCommand, ButtonsCB, 0, "Enable Event"},
    {kEvtDisable, "Disable Event", 'D', kMenuCommand, ButtonsCB, 0, "Disable Event"},
    {kEvtDelete, "Delete Event", 'l', kMenuCommand, ButtonsCB, 0, "Delete Event"},
    {kEvtUpdate, "Update Event", 'U', kMenuCommand, ButtonsCB, 0, "Update Event"},
    {kEvtAdd, "Add Event", 'A', kMenuCommand, ButtonsCB, 0, "Add Event"},
    {kEvtCancel, "Cancel Add", 'C', kMenuCommand, ButtonsCB, 0, "Cancel Add"},
    {kEvtLocate, "Locate source", 'L', kMenuCommand, ButtonsCB, 0, "Locate Source"},
    {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr},
    {kEvtDisableGlobal, "Disable global", 'g', kMenuToggle, EventInterruptMenuCB, 0,
     "Disable/Enable global interrupts on restart from event"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kEvtSaveDefault, "Save as Default", 'D', kMenuCommand, EventSaveDefaultCB, 0,
     "Save window settings as default for event window"},
    kEnd,
};

// The row of nulls ends the menu bar, as kEnd ends a menu.
constexpr MenuBarDef kEventMenuBar[] = {
    {"File", 'F', kFileMenu, "Save and Close commands"},
    {"View", 'V', kViewMenu, "Change data context"},
    {"Command", 'C', kCommandMenu, "Event commands"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The tables are built on the first call and then shared by every event window. Being static, they
// outlive the windows, which matters because BuildLayout passes on their address.
const GwMenuTables &EventMenuBar() {
    static const GwMenuTables tables(kEventMenuBar);
    return tables;
}

// ---- The button row and the radio groups

constexpr GwButtonEntry kCommandButtons[] = {
    {kEvtEnable, "Enable"}, {kEvtDisable, "Disable"}, {kEvtDelete, "Delete"}, {kEvtAdd, "Add"},
    {kEvtUpdate, "Update"}, {kEvtCancel, "Cancel"}, {kEvtLocate, "Locate"},   {0, nullptr},
};
// One by seven buttons, with the closing {0, nullptr} entry not counted. A button added to the
// array needs the 7 changed as well.
constexpr GwButtonTable kCommandTable = {1, 7, kCommandButtons};

// The order matters twice: a button's 0-based place in the group is what GetState and SetState use
// for the type, and its id less kEvtTypeCode is what EventTypeCB passes on. Both give the same
// number now, for example 2 for Data Read, and must go on agreeing if a button is moved or added.
constexpr GwButtonEntry kTypeButtons[] = {
    {kEvtTypeCode, "Code"},         {kEvtTypeHardware, "Code (H/W)"}, {kEvtTypeRead, "Data Read"},
    {kEvtTypeWrite, "Data Write"},  {kEvtTypeAccess, "Data Access"},  {kEvtTypeWatch, "Data Watch"},
    {kEvtTypeTrigger, "Trigger-In"}, {0, nullptr},
};
constexpr GwButtonTable kTypeTable = {7, 1, kTypeButtons};

// The place in this table is the value seen through GetState and SetState: 0 for Break, 1 for
// Continue. Swapping the entries would swap the meaning of the stored selection.
constexpr GwButtonEntry kActionButtons[] = {{kEvtBreak, "Break"}, {kEvtContinue, "Continue"}, {0, nullptr}};
constexpr GwButtonTable kActionTable = {2, 1, kActionButtons};

// Places 0 to 2 match the numbers EventTraceCB derives from the ids, so a selection read from the
// group and one reported by the callback mean the same.
constexpr GwButtonEntry kTraceButtons[] = {
    {kEvtNoTrace, "No Trace"}, {kEvtTraceOn, "Trace On"}, {kEvtTraceOff, "Trace Off"}, {0, nullptr}};
constexpr GwButtonTable kTraceTable = {3, 1, kTraceButtons};

// Nothing reacts to a click in this group; its selection is read as a 0-based place, 0 being No
// Trigger-Out.
constexpr GwButtonEntry kTriggerButtons[] = {{kEvtNoTriggerOut, "No Trigger-Out"},
                                             {kEvtPulseTriggerOut, "Pulse Trigger-Out"},
                                             {kEvtLevelTriggerOut, "Level Trigger-Out"},
                                             {0, nullptr}};
constexpr GwButtonTable kTriggerTable = {3, 1, kTriggerButtons};

constexpr int kTabPositions[] = {30, 20, 64, 120};
// The 4 is the number of entries in kTabPositions and has to follow any change to that array.
constexpr GwTabStops kTabStops = {4, kTabPositions};

// ---- The element table

using Kind = EventElement::Kind;

// The fixed part of an element, the same for all event windows. An itemId of -1 marks an element
// that is not addressed by a button or menu id. The control pointers differ from window to window,
// so MapElement fills them in from the members.
struct ElementRow {
    Kind kind;
    int itemId;
};

// Indexes 0 to 44 in order; the controls are found from the kind and the index.
constexpr ElementRow kElements[] = {
    {Kind::kMessageLine, -1},
    {Kind::kTitle, -1},
    {Kind::kEdit, -1},
    {Kind::kEdit, -1},
    {Kind::kEdit, -1},
    {Kind::kEdit, -1},
    {Kind::kCommand, kEvtEnable},
    {Kind::kCommand, kEvtDisable},
    {Kind::kCommand, kEvtDelete},
    {Kind::kCommand, kEvtUpdate},
    {Kind::kCommand, kEvtLocate},
    {Kind::kCommand, kEvtAdd},
    {Kind::kCommand, kEvtCancel},
    {Kind::kRadioGroup, -1},
    {Kind::kRadioGroup, -1},
    {Kind::kRadioGroup, -1},
    {Kind::kRadioGroup, -1},
    {Kind::kRadioButton, kEvtBreak},
    {Kind::kRadioButton, kEvtContinue},
    {Kind::kRadioButton, kEvtNoTriggerOut},
    {Kind::kRadioButton, kEvtPulseTriggerOut},
    {Kind::kRadioButton, kEvtLevelTriggerOut},
    {Kind::kRadioButton, kEvtNoTrace},
    {Kind::kRadioButton, kEvtTraceOn},
    {Kind::kRadioButton, kEvtTraceOff},
    {Kind::kRadioButton, kEvtTypeCode},
    {Kind::kRadioButton, kEvtTypeHardware},
    {Kind::kRadioButton, kEvtTypeTrigger},
    {Kind::kRadioButton, kEvtTypeRead},
    {Kind::kRadioButton, kEvtTypeWrite},
    {Kind::kRadioButton, kEvtTypeAccess},
    {Kind::kRadioButton, kEvtTypeWatch},
    {Kind::kCheckBox, -1},
    {Kind::kCheckBox, -1},
    {Kind::kChoice, -1},
    {Kind::kChoice, -1},
    {Kind::kChoice, -1},
    {Kind::kChoice, -1},
    {Kind::kList, -1},
    {Kind::kStaticText, -1},
    {Kind::kMenuToggle, kEvtDisableGlobal},
    {Kind::kStaticText, -1},
    {Kind::kStaticText, -1},
    {Kind::kStaticText, -1},
    {Kind::kStaticText, -1},
};
// Catches a row added or left out, but not two rows exchanged. The rows follow EventElementIndex
// and not the menu ids: Trigger-In is element 27, ahead of Data Read at 28, although its id 10015
// is the last of the type ids.
static_assert(std::size(kElements) == kEventElemFrameLabel + 1);

} // namespace

// ---- Callbacks the window's tests reach too

void ButtonsCB(int windowId, int id) {
    // The one dispatcher for the Commands row and the Command menu. It passes no data along: each
    // command works from the window's own state, such as the selected lines and the contents of
    // the panes.
    EventWindow *window = Window(windowId);
    if (!window)
        return;
    switch (id) {
    case kEvtEnable:
        window->EnableSelected();
        break;
    case kEvtDisable:
        window->DisableSelected();
        break;
    case kEvtDelete:
        window->DeleteSelected();
        break;
    case kEvtUpdate:
        window->ApplyEdits();
        break;
    case kEvtAdd:
        window->StartAdd();
        break;
    case kEvtCancel:
        window->CancelAdd();
        break;
    case kEvtLocate:
        window->LocateSource();
        break;
    default:
        // An unknown id is mentioned only while window tracing is on and is otherwise dropped,
        // unlike EventFileMenuCB, which reports it as an error every time.
        if (traceFlags & kTraceWindows)
            InfoPrintf("ButtonsCB: Invalid button id (%d)\n", id);
        break;
    }
}

void EventFileMenuCB(int windowId, int id) {
    EventWindow *window = Window(windowId);
    if (!window)
        return;
    if (id == kEvtClose)
        window->Hide();
    else
        gwErrorReporter.Error("EventFileMenuCB - unknown Id %d\n", id);
}

// ---- EventWindowUI

EventElement EventWindowUI::MapElement(int index) {
    // Builds the description anew on each call from the table row and the current member pointers.
    // Those are null until BuildLayout has made the controls, and the operations use them without
    // a test, so they may be called only after BuildLayout has returned 1.
    EventElement element;
    // A bad index yields kind kNone with null pointers. The operations below choose by kind, so
    // such an index makes them do nothing or return their empty value.
    if (index < 0 || index > kEventElemFrameLabel)
        return element;
    element.kind = kElements[index].kind;
    element.itemId = kElements[index].itemId;
    switch (index) {
    case kEventElemValue:
        element.edit = valueEdit, element.label = valueLabel;
        break;
    case kEventElemExpression:
        element.edit = expressionEdit, element.label = expressionLabel;
        break;
    case kEventElemSize:
        element.edit = sizeEdit, element.label = sizeLabel;
        break;
    case kEventElemCount:
        element.edit = countEdit, element.label = countLabel;
        break;
    case kEventElemType:
        element.group = typeGroup;
        break;
    case kEventElemAction:
        element.group = actionGroup;
        break;
    case kEventElemTrace:
        element.group = traceGroup;
        break;
    case kEventElemTrigger:
        element.group = triggerGroup;
        break;
    case kEventElemInvert:
        element.toggle = invert;
        break;
    case kEventElemOneShot:
        element.toggle = oneShot;
        break;
    case kEventElemEnableChoice:
        element.choice = enableChoice;
        break;
    case kEventElemDisableChoice:
        element.choice = disableChoice;
        break;
    case kEventElemTaskChoice:
        element.choice = taskChoice;
        break;
    case kEventElemFrameChoice:
        element.choice = frameChoice;
        break;
    case kEventElemEventId:
        element.label = eventIdText;
        break;
    case kEventElemEnableLabel:
        element.label = enableLabel;
        break;
    case kEventElemDisableLabel:
        element.label = disableLabel;
        break;
    case kEventElemTaskLabel:
        element.label = taskLabel;
        break;
    case kEventElemFrameLabel:
        element.label = frameLabel;
        break;
    default:
        break;
    }
    // A radio button finds its group by its id, tested against the last id of each group in rising
    // order. For example, 10020 (Pulse Trigger-Out) is above kEvtContinue at 10017 but not above
    // 10021, so it belongs to triggerGroup, and 10023 (Trace On) to traceGroup.
    if (element.kind == Kind::kRadioButton) {
        element.group = element.itemId <= kEvtContinue      ? actionGroup
                        : element.itemId <= kEvtLevelTriggerOut ? triggerGroup
                        : element.itemId <= kEvtTraceOff        ? traceGroup
                                                                  : typeGroup;
        // The type ids 10009 to 10015 lie below kEvtContinue, so the chain above has just put them
        // in actionGroup; this test moves them to typeGroup. Without it, greying Data Read would
        // address the wrong group.
        if (element.itemId >= kEvtTypeCode && element.itemId <= kEvtTypeTrigger)
            element.group = typeGroup;
    }
    return element;
}

// Null text is shown as empty. For an entry field only the field changes, not its label. Kinds
// that have no settable text, such as drop-downs and buttons, are passed over; a drop-down is set
// by SelectChoiceText.
void EventWindowUI::SetText(int index, const char *text) {
    EventElement element = MapElement(index);
    const char *shown = text ? text : "";
    switch (element.kind) {
    case Kind::kTitle:
        window->SetTitle(shown);
        break;
    case Kind::kMessageLine:
        window->SetMessageText(shown);
        break;
    case Kind::kEdit:
        element.edit->SetText(shown);
        break;
    case Kind::kStaticText:
        element.label->SetText(shown);
        break;
    default:
        break;
    }
}

std::string EventWindowUI::GetText(int index) {
    EventElement element = MapElement(index);
    if (element.kind != Kind::kEdit)
        return {};
    // Room for 79 characters and the terminator; being zeroed, it reads as an empty string if
    // nothing is written to it.
    char buffer[80] = {};
    element.edit->GetText(buffer);
    return buffer;
}

// The value is on or off for a check box or menu toggle, but a 0-based place for a radio group. A
// single radio button has no state here; it is selected through its group.
void EventWindowUI::SetState(int index, int value) {
    EventElement element = MapElement(index);
    switch (element.kind) {
    case Kind::kCheckBox:
        element.toggle->SetState(value);
        break;
    case Kind::kRadioGroup:
        element.group->SetSelected(value);
        break;
    case Kind::kMenuToggle:
        window->SetMenuToggle(element.itemId, value);
        break;
    default:
        break;
    }
}

int EventWindowUI::GetState(int index) {
    EventElement element = MapElement(index);
    switch (element.kind) {
    case Kind::kCheckBox:
        return element.toggle->GetState();
    case Kind::kRadioGroup:
        return element.group->GetSelected();
    // A menu toggle can be set but not read back: it falls in here and gives -1, so the caller has
    // to remember its state.
    default:
        return -1;
    }
}

void EventWindowUI::SetSensitive(int index, int on) {
    EventElement element = MapElement(index);
    switch (element.kind) {
    case Kind::kEdit:
        // An entry field is greyed together with its label. Drop-downs are not: their labels are
        // elements of their own (41 to 44), so the caller has to make a second call for the label.
        element.edit->SetSensitive(on);
        element.label->SetSensitive(on);
        break;
    case Kind::kCommand:
        // The button and the menu item are changed together, so a command cannot be greyed in one
        // place and still usable in the other.
        commands->SetSensitivity(element.itemId, on);
        window->SetMenuSensitive(element.itemId, on);
        break;
    case Kind::kRadioButton:
        // Greys one button of the group, while the kRadioGroup case below acts on the group as a
        // whole. RestrictTypes-like limits need the first form, by item id.
        element.group->SetSensitivity(element.itemId, on);
        break;
    case Kind::kRadioGroup:
        element.group->SetSensitive(on);
        break;
    case Kind::kCheckBox:
        element.toggle->SetSensitive(on);
        break;
    case Kind::kChoice:
        element.choice->SetSensitive(on);
        break;
    case Kind::kList:
        list->SetSensitive(on);
        break;
    case Kind::kStaticText:
        element.label->SetSensitive(on);
        break;
    case Kind::kMenuToggle:
        window->SetMenuSensitive(element.itemId, on);
        break;
    default:
        break;
    }
}

void EventWindowUI::SetChoices(int index, const std::vector<std::string> &items) {
    EventElement element = MapElement(index);
    if (element.kind != Kind::kChoice)
        return;
    // The shown text must be read before the items are deleted. It is matched again by text and
    // not by place: if "2" was shown as the third item and the new items are "none" and "2", the
    // second one is selected.
    std::optional<std::string> shown = GetChoice(index);
    element.choice->DeleteAllItems();
    // No item is shown until one is selected.
    wsys::ComboSetCurrent(element.choice->handle, -1);
    // The pointers borrow from the strings in items, which stay unchanged and alive until SetItems
    // has returned.
    std::vector<const char *> texts;
    for (const std::string &item : items)
        texts.push_back(item.c_str());
    element.choice->SetItems(texts.data(), static_cast<int>(texts.size()));
    // If the old text is not among the new items, SelectChoiceText finds no match and makes no
    // selection.
    if (shown)
        SelectChoiceText(index, shown->c_str());
}

std::optional<std::string> EventWindowUI::GetChoice(int index) {
    EventElement element = MapElement(index);
    if (element.kind != Kind::kChoice)
        return std::nullopt;
    // The drop-down hands over a heap copy, which is freed once it is in the string. No text at
    // all gives nullopt, which callers can tell from an item with empty text.
    char *text = element.choice->GetText();
    if (!text)
        return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
}

void EventWindowUI::SelectChoice(int index, int n) {
    EventElement element = MapElement(index);
    if (element.kind == Kind::kChoice)
        element.choice->SelectItem(n);
}

// The comparison is exact, and with duplicate texts the first item wins. The vector counts from 0
// and SelectItem from 1, so a match at i = 2 selects item 3. Null text or no match leaves the
// selection as it was.
void EventWindowUI::SelectChoiceText(int index, const char *text) {
    std::vector<std::string> items = ChoiceItems(index);
    for (std::size_t i = 0; text && i < items.size(); ++i)
        if (items[i] == text) {
            SelectChoice(index, static_cast<int>(i) + 1);
            return;
        }
}

std::vector<std::string> EventWindowUI::ChoiceItems(int index) {
    EventElement element = MapElement(index);
    std::vector<std::string> items;
    if (element.kind != Kind::kChoice)
        return items;
    GwListIterator it(element.choice->items);
    // The cast is unchecked and relies on the drop-down's list holding nothing but GwComboItem
    // objects.
    while (GwObject *object = it.Next())
        items.push_back(static_cast<GwComboItem *>(object)->text);
    return items;
}

// A caller that suspends redrawing before refilling the list must resume it on every path out, or
// the list goes on showing its old picture.
void EventWindowUI::SetListRedraw(int on) {
    if (on)
        list->ResumeRedraw();
    else
        list->SuspendRedraw();
}

int EventWindowUI::BuildLayout(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Events", 580, 562, -1, -1, nullptr, EventCloseCB, 0};
    // If the window cannot be made, the function returns before any control is created, leaving
    // the control pointers null.
    window = MakeKindWindow(desc, settings, &EventMenuBar());
    if (!window)
        return 0;
    // The controls are made in the order of their attachments: Commands hangs on the list, Event
    // Id on Commands, Event Type on Event Id, Event Data on Commands and Event Id, and the
    // response groups on those before them. Each takes its neighbour's pointer at the moment it is
    // made, so moving a block above its neighbour would attach it to a null pointer.
    list = new GwListSubwindow(gwWindowManager.NextId());
    list->Create(window, 340, 150,
                 {26, "Events", 3, "Current Event List", 30, kGwExtended, 60, static_cast<const void *>(&kTabStops),
                  1, EventListSelectCB, 29, EventListDeleteKeyCB, 0});
    window->AddChild(list);
    window->SetKeysControl(list->handle);

    commands = new GwButtonWindow(gwWindowManager.NextId());
    commands->Init(window, 185, 50,
                   {26, "Commands", 3, "Event Commands", 36, static_cast<const void *>(&kCommandTable), 1,
                    ButtonRowCB, 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(list), 0});
    window->AddChild(commands);

    eventIdForm = new GwForm(gwWindowManager.NextId());
    eventIdForm->Create(this, window, 1, 160, 50,
                        {26, "Event Id", 3, "Unique Event Id allocated by the system", 12, kGwAttachWidget, 20,
                         static_cast<GwSubwindow *>(commands), 11, kGwAttachNone, 15, 26, 0});
    window->AddChild(eventIdForm);
    // Shows "0" until the text of kEventElemEventId is set for the first time.
    eventIdText = new GwStatic(gwWindowManager.NextId());
    eventIdText->Initialise(eventIdForm, 50, 15, {26, "0", 51, 10, 52, 20, 0});

    typeGroup = new GwRadioWindow(gwWindowManager.NextId());
    typeGroup->Init(window, 160, 150,
                    {26, "Event Type", 3, "Event Type selection", 36, static_cast<const void *>(&kTypeTable), 1,
                     EventTypeCB, 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(eventIdForm), 11,
                     kGwAttachNone, 15, 26, 13, kGwAttachForm, 0});
    window->AddChild(typeGroup);

    dataForm = new GwForm(gwWindowManager.NextId());
    dataForm->Create(this, window, 1, 250, 310,
                     {26, "Event Data", 3, "Event Data", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(commands),
                      10, kGwAttachWidget, 18, static_cast<GwSubwindow *>(eventIdForm), 11, kGwAttachNone, 15, 74, 13,
                      kGwAttachForm, 0});
    window->AddChild(dataForm);
    // Takes the member pointer by reference, so that making the label also stores it where
    // MapElement looks for it. Labels, fields, toggles and drop-downs have dataForm as parent and
    // are not added to the window itself.
    auto label = [&](GwStatic *&made, const char *text, int w, int x, int y) {
        made = new GwStatic(gwWindowManager.NextId());
        made->Initialise(dataForm, w, 20, {26, text, 51, x, 52, y, 0});
    };
    auto field = [&](GwEdit *&made, int w, int x, int y) {
        made = new GwEdit(gwWindowManager.NextId());
        made->Initialise(dataForm, w, 20, {1, IgnoredControlCB, 51, x, 52, y, 0});
    };
    // Wider than 60, so that "Expression" shows whole in the label font.
    label(expressionLabel, "Expression", 85, 10, 22);
    // The label runs from 10 to 10 + 85 = 95, so the field at 100 clears it; a wider label would
    // need the field moved.
    field(expressionEdit, 135, 100, 20);
    label(valueLabel, "Value", 50, 10, 49);
    field(valueEdit, 70, 100, 47);
    label(sizeLabel, "Size", 50, 10, 72);
    field(sizeEdit, 70, 100, 70);
    label(countLabel, "Count", 50, 10, 97);
    field(countEdit, 70, 100, 95);
    oneShot = new GwToggle(gwWindowManager.NextId());
    oneShot->Initialise(dataForm, 85, 20, {26, "One Shot", 1, IgnoredControlCB, 51, 8, 52, 130, 0});
    invert = new GwToggle(gwWindowManager.NextId());
    invert->Initialise(dataForm, 72, 22, {26, "Invert", 51, 173, 52, 130, 0});
    // Each label ends before the drop-down beside it.
    label(enableLabel, "Enable", 50, 10, 174);
    // Here the room is tight: the label ends at 131 + 52 = 183 and its drop-down starts at 185,
    // while the Enable drop-down to the left ends at 62 + 60 = 122.
    label(disableLabel, "Disable", 52, 131, 174);
    label(taskLabel, "Task", 50, 10, 208);
    label(frameLabel, "Frame", 50, 10, 242);
    // The owner is the pointer the drop-down's callback gets back as a void pointer.
    // IgnoredChoiceCB does not use it, hence the nullptr for three of the four.
    auto choice = [&](GwComboBox *&made, int w, int x, int y, GwComboCallback callback, void *owner) {
        made = new GwComboBox(gwWindowManager.NextId());
        made->Create(owner, dataForm, w, 25, {1, callback, 51, x, 52, y, 53, 0, 0});
    };
    choice(frameChoice, 120, 62, 240, IgnoredChoiceCB, nullptr);
    // Must be the EventWindow and not this UI object, because EventTaskChoiceCB casts the void
    // pointer straight back to EventWindow.
    choice(taskChoice, 120, 62, 205, EventTaskChoiceCB, owner);
    // Wider than 48, so that "none" shows whole beside the drop-down button.
    choice(enableChoice, 60, 62, 170, IgnoredChoiceCB, nullptr);
    choice(disableChoice, 60, 185, 170, IgnoredChoiceCB, nullptr);

    // The three response groups stand in a chain: each is attached to the one made before it, the
    // first to Commands, and all three to dataForm as well.
    actionGroup = new GwRadioWindow(gwWindowManager.NextId());
    actionGroup->Init(window, 130, 70,
                      {26, "Action Response", 3, "Event Response Action selection", 36,
                       static_cast<const void *>(&kActionTable), 1, IgnoredGroupCB, 12, kGwAttachWidget, 20,
                       static_cast<GwSubwindow *>(commands), 10, kGwAttachWidget, 18,
                       static_cast<GwSubwindow *>(dataForm), 0});
    window->AddChild(actionGroup);
    traceGroup = new GwRadioWindow(gwWindowManager.NextId());
    traceGroup->Init(window, 130, 100,
                     {26, "Trace Response", 3, "Event Response Trace selection", 36,
                      static_cast<const void *>(&kTraceTable), 1, EventTraceCB, 12, kGwAttachWidget, 20,
                      static_cast<GwSubwindow *>(actionGroup), 10, kGwAttachWidget, 18,
                      static_cast<GwSubwindow *>(dataForm), 0});
    window->AddChild(traceGroup);
    triggerGroup = new GwRadioWindow(gwWindowManager.NextId());
    triggerGroup->Init(window, 130, 130,
                       {26, "Trigger Response", 3, "Event Response Trigger selection", 36,
                        static_cast<const void *>(&kTriggerTable), 1, IgnoredGroupCB, 12, kGwAttachWidget, 20,
                        static_cast<GwSubwindow *>(traceGroup), 10, kGwAttachWidget, 18,
                        static_cast<GwSubwindow *>(dataForm), 13, kGwAttachForm, 0});
    window->AddChild(triggerGroup);

    // Comes last, once all the controls have been made and added.
    window->Manage(1);
    return 1;
}
