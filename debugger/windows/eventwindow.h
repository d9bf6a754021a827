// The event window: the debugger events (breakpoints, watchpoints, trigger inputs) of one address
// space as the `events` listing shows them, one list line each. The user enables, disables, deletes,
// edits and adds events in the panes below the list, locates an event's line in a code window and
// switches the global-interrupt mode of a restart from an event. The window reads and changes the
// events only through command text: the listing, and the commands GuiEvent makes. The event manager
// keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/windows/element.h"
#include "debugger/windows/guievent.h"
#include "support/base/exceptions.h"

class EventWindow;

// The event window's menu item and button ids; a button of the Commands row has the id of the
// Command menu item it stands beside.
enum EventMenuId {
    kEvtClose = 10000,
    kEvtSaveDefault = 10001,
    kEvtEnable = 10002,
    kEvtDisable = 10003,
    kEvtDelete = 10004,
    kEvtUpdate = 10005,
    kEvtAdd = 10006,
    kEvtCancel = 10007,
    kEvtLocate = 10008,
    kEvtTypeCode = 10009,
    kEvtTypeHardware = 10010,
    kEvtTypeRead = 10011,
    kEvtTypeWrite = 10012,
    kEvtTypeAccess = 10013,
    kEvtTypeWatch = 10014,
    kEvtTypeTrigger = 10015,
    kEvtBreak = 10016,
    kEvtContinue = 10017,
    kEvtNoTriggerOut = 10019,
    kEvtPulseTriggerOut = 10020,
    kEvtLevelTriggerOut = 10021,
    kEvtNoTrace = 10022,
    kEvtTraceOn = 10023,
    kEvtTraceOff = 10024,
    kEvtDisableGlobal = 10025,
    kEvtChangeContext = 10026,
};

// The element indexes of the event window.
enum EventElementIndex {
    kEventElemMessage = 0,
    kEventElemTitle = 1,
    kEventElemValue = 2,
    kEventElemExpression = 3,
    kEventElemSize = 4,
    kEventElemCount = 5,
    kEventElemEnable = 6,
    kEventElemDisable = 7,
    kEventElemDelete = 8,
    kEventElemUpdate = 9,
    kEventElemLocate = 10,
    kEventElemAdd = 11,
    kEventElemCancel = 12,
    kEventElemType = 13,
    kEventElemAction = 14,
    kEventElemTrace = 15,
    kEventElemTrigger = 16,
    kEventElemBreak = 17,
    kEventElemContinue = 18,
    kEventElemNoTriggerOut = 19,
    kEventElemPulseTriggerOut = 20,
    kEventElemLevelTriggerOut = 21,
    kEventElemNoTrace = 22,
    kEventElemTraceOn = 23,
    kEventElemTraceOff = 24,
    kEventElemCode = 25,
    kEventElemHardware = 26,
    kEventElemTriggerIn = 27,
    kEventElemRead = 28,
    kEventElemWrite = 29,
    kEventElemAccess = 30,
    kEventElemWatch = 31,
    kEventElemInvert = 32,
    kEventElemOneShot = 33,
    kEventElemEnableChoice = 34,
    kEventElemDisableChoice = 35,
    kEventElemTaskChoice = 36,
    kEventElemFrameChoice = 37,
    kEventElemList = 38,
    kEventElemEventId = 39,
    kEventElemDisableGlobal = 40,
    kEventElemEnableLabel = 41,
    kEventElemDisableLabel = 42,
    kEventElemTaskLabel = 43,
    kEventElemFrameLabel = 44,
};

// What an element index stands for: its kind and the controls behind it.
struct EventElement {
    enum Kind {
        kNone,
        kMessageLine,
        kTitle,
        kEdit,          // an entry field with its label
        kCommand,       // a push button of the Commands row and its Command menu item
        kRadioGroup,    // a radio group
        kRadioButton,   // one button of a radio group
        kCheckBox,      // a toggle
        kChoice,        // a drop-down
        kList,          // the event list
        kStaticText,    // a static text
        kMenuToggle,    // a toggle item of the menu bar
    };
    Kind kind = kNone;
    int itemId = -1;
    GwEdit *edit = nullptr;
    GwStatic *label = nullptr;
    GwRadioWindow *group = nullptr;
    GwToggle *toggle = nullptr;
    GwComboBox *choice = nullptr;
};

// The event window's UI description: the window with its menu bar, the event list, the Commands
// row, the Event Id form, the four radio groups and the Event Data form with its fields, check boxes
// and drop-downs; and the element operations the event window acts through.
class EventWindowUI {
  public:
    explicit EventWindowUI(EventWindow &owner) : owner(&owner) {}
    EventWindowUI(const EventWindowUI &) = delete;
    EventWindowUI &operator=(const EventWindowUI &) = delete;

    // Makes the window and its controls: 1, or 0 when the window cannot be made.
    int BuildLayout(const WindowOptions &settings);
    // The element of the index (0 to 44); kNone for another.
    EventElement MapElement(int index);

    void SetText(int index, const char *text);
    // The entry field's text, at most 79 characters (empty for another element).
    std::string GetText(int index);
    void SetState(int index, int value);
    // A check box's state or a radio group's 0-based selection (-1 for none); -1 for another element.
    int GetState(int index);
    void SetSensitive(int index, int on);
    // New items of a drop-down; the text it showed stays selected while an item still has it.
    void SetChoices(int index, const std::vector<std::string> &items);
    // The text the drop-down shows, or none.
    std::optional<std::string> GetChoice(int index);
    // Selects the item n (1-based), or the item with the text.
    void SelectChoice(int index, int n);
    void SelectChoiceText(int index, const char *text);
    std::vector<std::string> ChoiceItems(int index);
    // Suspends (0) or resumes the event list's redrawing.
    void SetListRedraw(int on);

    GwWindow *window = nullptr;
    GwListSubwindow *list = nullptr;
    GwButtonWindow *commands = nullptr;
    GwForm *eventIdForm = nullptr;
    GwStatic *eventIdText = nullptr;
    GwRadioWindow *typeGroup = nullptr;
    GwForm *dataForm = nullptr;
    GwStatic *valueLabel = nullptr, *expressionLabel = nullptr, *sizeLabel = nullptr, *countLabel = nullptr,
             *enableLabel = nullptr, *disableLabel = nullptr, *frameLabel = nullptr, *taskLabel = nullptr;
    GwEdit *valueEdit = nullptr, *expressionEdit = nullptr, *sizeEdit = nullptr, *countEdit = nullptr;
    GwToggle *oneShot = nullptr, *invert = nullptr;
    GwRadioWindow *actionGroup = nullptr, *traceGroup = nullptr, *triggerGroup = nullptr;
    GwComboBox *frameChoice = nullptr, *taskChoice = nullptr, *enableChoice = nullptr, *disableChoice = nullptr;
    EventWindow *owner;
};

class EventWindow : public DebuggerWindow {
  public:
    EventWindow();
    ~EventWindow() override;

    // ---- The base's operations
    void Hide() override;
    void Close(int) override { Hide(); }
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    void SetDataContext(const WindowOptions &settings) override;
    void Update() override;
    void Update(int) override { Update(); }
    void UpdateWith(WindowOptions &, int) override { Update(); }
    int GetKind() override { return kKindEvent; }

    int Create(const WindowOptions &settings);
    void Reset();
    void SetTitle();
    void RefreshContents();
    void OnFillError();
    void OpenContextChooser(int raise);

    // ---- The list and the panes
    void RefreshList();
    // The selected list positions.
    void OnSelection(const std::vector<int> &positions);
    void ClearPanes();
    void ShowEvent();
    void RestrictTypes(int conditionKind);
    void SetFieldStates(int conditionKind);
    // The action buttons (Break, Continue) usable for No Trace only.
    void SetActionStates(int traceAction);
    void ReadPanes(GuiEvent &event);

    // ---- The commands
    void EnableSelected();
    void DisableSelected();
    void DeleteSelected();
    void StartAdd();
    void CancelAdd();
    void ApplyEdits();
    void LocateSource();

    // ---- The drop-downs and the global-interrupt mode
    void FillChoices();
    void FillFrameChoices();
    // Selects the item of the drop-down whose leading number is the number, adding it when absent.
    void SelectNumberedChoice(int index, int number);
    void QueryInterruptMode();
    void ToggleInterruptMode();

    // The selected list positions of the event list.
    std::vector<int> SelectedPositions();

    std::unique_ptr<EventWindowUI> m_UI;
    // The number of the title, from a counter of the windows made that starts at 0 (the managers'
    // base numbers m_Number; m_Serial is its name here).
    int m_Number = 0;
    int &m_Serial = m_Number;
    int m_Adding = 0;
    int m_InterruptsEnabled = 1;
    // The event of the panes: a listed one (owned by m_Events) or the new one being added (owned by
    // the window until it is made or dropped).
    GuiEvent *m_Current = nullptr;
    std::vector<std::unique_ptr<GuiEvent>> m_Events;
    // The serial of the next event window.
    static inline int nextNumber = 0;

  private:
    // Runs the step with the window's data context pushed and pops it on every path: false when
    // the push failed or the step raised (the exception frame catches it).
    template <class Step> bool InContext(Step &&step) {
        bool pushed = false;
        int failed = GuardedRegion([&] {
            if (PushContext(1) != 0)
                return;
            pushed = true;
            step();
        });
        if (pushed)
            PopContext();
        return pushed && !failed;
    }
    // Enables or disables each of the seven command elements (Enable ... Cancel) at once.
    void SetCommands(int enable, int disable, int remove, int update, int locate, int add, int cancel);
    // Add mode ended: the new event dropped, the list refreshed and usable, Expression greyed.
    void EndAdd();
    // The code and trace generation windows updated, so that their markers follow.
    void UpdateOtherWindows();
    // After an add: the line of the event whose id is not among the ids listed before is selected
    // alone, so that the panes show the new event.
    void SelectNewEvent(const std::vector<int> &listed);
    std::unique_ptr<GuiEvent> m_NewEvent;
};

class EventManager : public WindowManagerOf<EventWindow> {
  public:
    EventManager();
    ~EventManager() override;
    void OpenWindow(WindowOptions &settings) override;
    EventWindow *Open(WindowOptions &settings);
    int CloseWindow(int id) override;
    int Update(int id) override;
    // The window with the id, or none, reported as "EventManager::GetEventWindow - unknown Id <id>".
    EventWindow *GetEventWindow(int id) { return Lookup(id, 1); }
};

// The event manager of the running front end, or none.
EventManager *TheEventManager();
// Registers the event manager in place of the kind's stand-in.
void InstallEventWindows();

// The callbacks of the Commands row and the Command menu, and of the File menu.
void ButtonsCB(int windowId, int id);
void EventFileMenuCB(int windowId, int id);
