/*
 * Shows the events of one debugged space as a list and lets the selected one be viewed, edited,
 * enabled, disabled or deleted in the panes beside it. RefreshList asks the debugger for its
 * listing and rebuilds m_Events, whose positions match the list lines; OnSelection turns a
 * position into m_Current, ShowEvent fills the panes from it, and ApplyEdits reads them back into
 * a copy and sends that. An event being added lives in m_NewEvent with id -1 and m_Adding set
 * until it is made or cancelled. After a change the list is read again rather than patched, so
 * pointers into m_Events do not outlive a refresh. The manager brings forward a shown window of a
 * space before it opens another.
 */
#include "debugger/windows/eventwindow.h"

#include <algorithm>
#include <cstdlib>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"

namespace {

// Set by the EventManager constructor and handed to RegisteredManager by TheEventManager; null
// while no manager exists.
EventManager *eventManager = nullptr;

// The leading decimal number of a text, or -1 when it does not begin with one.
int LeadingNumber(const std::string &text) {
    // Testing the first character keeps out the blanks and signs strtol would accept: "12 [main]"
    // gives 12, but " 12" and "-3" give -1.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// A number field: ParseNumber's value; a text that is no number, or 0, gives -1.
int FieldNumber(const std::string &text) {
    std::int32_t value = 0;
    if (!ParseNumber(text.c_str(), &value) || value == 0)
        return -1;
    return value;
}

// The counterpart of FieldNumber: an unset -1 is shown as an empty field and read back as -1, so
// showing an event and reading it again does not make it look edited.
std::string Decimal(int value) { return value == -1 ? std::string() : std::to_string(value); }

// The first item whose text begins with the decimal number (1-based), 0 when none.
int ItemWithNumber(const std::vector<std::string> &items, int number) {
    // An item such as "any task" has the leading number -1 and would match a number of -1, so
    // callers handle -1 before they come here.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (LeadingNumber(items[i]) == number)
            return static_cast<int>(i) + 1;
    return 0;
}

// Relies on the three data access kinds being consecutive constants; Data Watch is not one of
// them.
bool IsDataAccessKind(int kind) { return kind >= kConditionRead && kind <= kConditionAccess; }

} // namespace

// ---- EventWindow

EventWindow::EventWindow() { Reset(); }

EventWindow::~EventWindow() {
    if (contextChooser)
        contextChooser->ContextChooserClosed();
}

// Puts the flags at their start values without touching the events or m_Current. Interrupts count
// as enabled only until QueryInterruptMode has an answer, and visible at 0 makes the next
// RefreshContents show the window.
void EventWindow::Reset() {
    m_InterruptsEnabled = 1;
    contextChooser = nullptr;
    visible = 0;
    m_Adding = 0;
}

// Returns 0 when the layout cannot be built, before the panes are used. No events are loaded yet,
// so the event drop-downs start with "none" alone.
int EventWindow::Create(const WindowOptions &settings) {
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    FillChoices();
    Reset();
    return 1;
}

// Points the window at the space, program and scope of the settings and fills it.
// EventManager::Open calls it for new and reused windows alike, so it must not count on a fresh
// state.
void EventWindow::Initialise(WindowOptions &settings) {
    space.id = settings.space;
    program.id = settings.program;
    location.Parse(settings.scope, 0);
    // A file given in the settings replaces the module of the first location entry, cut to 255
    // characters; a scope that parses to no entries has nowhere to put it.
    if (!settings.file.empty() && !location.entries.empty())
        location.entries[0].module = guitext::Cut(settings.file, 255);
    // Guarded on its own so that a failing refresh still leaves the title set and the fill
    // attempted.
    GuardedRegion([&] { space.Refresh(); });
    SetTitle();
    int failed = GuardedRegion([&] {
        // Expression can be typed only during an add. A reused window may have been hidden in the
        // middle of one, and Hide does not lock this field again, so it is done here.
        m_UI->SetSensitive(kEventElemExpression, 0);
        m_UI->SetSensitive(kEventElemList, 1);
        RefreshContents();
    });
    if (failed)
        OnFillError();
}

// Blanks the text fields and scrolls to the top after a failed fill, so that values of an earlier
// event do not stay on show.
void EventWindow::OnFillError() {
    for (int index : {kEventElemValue, kEventElemExpression, kEventElemSize, kEventElemCount})
        m_UI->SetText(index, "");
    m_UI->list->SetTopIndex(0);
}

void EventWindow::SetTitle() {
    std::string title = space.id == -1 ? FormatText("Events[%d]: Disconnected", m_Serial)
                                       : FormatText("Events[%d]: %s", m_Serial, space.GetLabel(1).c_str());
    m_UI->SetText(kEventElemTitle, title.c_str());
    m_UI->SetText(kEventElemMessage, FormatText("Space %d", space.id).c_str());
}

// A hidden window is skipped, since opening it again runs Initialise, which fills it anew. An open
// context chooser is given the present context without being raised.
void EventWindow::Update() {
    if (!visible)
        return;
    if (contextChooser)
        OpenContextChooser(0);
    // The title names the space as it is now: a space whose program ended is no longer connected.
    GuardedRegion([&] { space.Refresh(); });
    SetTitle();
    RefreshContents();
}

// Shows the window if needed, then fills it. The list comes before the frames because a changed
// selection can change the task shown, and the frames are those of that task.
void EventWindow::RefreshContents() {
    if (!visible) {
        window->Show();
        visible = 1;
    }
    m_UI->SetText(kEventElemMessage, FormatText("Space %d", space.id).c_str());
    RefreshList();
    FillFrameChoices();
    QueryInterruptMode();
}

// The chooser goes even when the window is already hidden. Hiding also abandons an add: m_Current
// points into m_NewEvent, so both are cleared together, and the list that StartAdd locked is
// opened again.
void EventWindow::Hide() {
    if (contextChooser) {
        contextChooser->Hide();
        contextChooser = nullptr;
    }
    if (!visible)
        return;
    window->Hide();
    visible = 0;
    m_Adding = 0;
    if (m_Current && m_Current->id == -1) {
        m_NewEvent.reset();
        m_Current = nullptr;
        m_UI->SetSensitive(kEventElemList, 1);
    }
}

void EventWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindEvent;
    settings.kindName = "event";
}

int EventWindow::ApplySettings(WindowOptions &settings) {
    // The window follows a space, not a task, so a task in the settings is dropped; the caller's
    // own settings change too, as they come by reference.
    settings.task = -1;
    DebuggerWindow::ApplySettings(settings);
    RefreshList();
    return 1;
}

// Takes the program and scope chosen for new expressions but keeps the window on its own space.
// Calling the base ApplySettings directly avoids the list refresh of the override above.
void EventWindow::SetDataContext(const WindowOptions &chosen) {
    WindowOptions settings = chosen;
    settings.space = space.id;
    settings.task = -1;
    DebuggerWindow::ApplySettings(settings);
    location.Parse(settings.scope, 0);
}

void EventWindow::OpenContextChooser(int raise) {
    WindowOptions settings;
    settings.space = space.id;
    settings.program = program.id;
    settings.scope = location.GetLabel();
    settings.ctxProgram = settings.ctxLocation = 1;
    ShowContextChooser(*this, settings, "Context of: Expression on events window", raise);
}

// ---- The list and the panes

void EventWindow::SetCommands(int enable, int disable, int remove, int update, int locate, int add, int cancel) {
    m_UI->SetSensitive(kEventElemEnable, enable);
    m_UI->SetSensitive(kEventElemDisable, disable);
    m_UI->SetSensitive(kEventElemDelete, remove);
    m_UI->SetSensitive(kEventElemUpdate, update);
    m_UI->SetSensitive(kEventElemLocate, locate);
    m_UI->SetSensitive(kEventElemAdd, add);
    m_UI->SetSensitive(kEventElemCancel, cancel);
}

// Copies the 0-based selected positions out of the list, so a caller can go on using them while
// the list changes. No selection object means an empty result.
std::vector<int> EventWindow::SelectedPositions() {
    GwListSelection *selection = m_UI->list->GetSelection();
    std::vector<int> positions;
    for (int i = 0; selection && i < selection->count; ++i)
        positions.push_back(selection->indices[i]);
    return positions;
}

// Rebuilds the lines and m_Events together. Positions shift when events come and go, so the
// selection is carried over by id: with 3, 2, 1 listed and event 2 selected at position 1, a new
// event 4 moves it to position 2.
void EventWindow::RefreshList() {
    GwListSubwindow *list = m_UI->list;
    // 1. The scroll position and the ids of the selected lines.
    int scroll = list->GetScrollPosition();
    // A selected position with no event behind it is remembered as -1.
    std::vector<int> remembered;
    for (int position : SelectedPositions())
        remembered.push_back(position < static_cast<int>(m_Events.size()) ? m_Events[position]->id : -1);
    // 2. The lines and their events go; the event of the panes goes with them.
    list->DeleteAllItems();
    // m_Current points into m_Events and would dangle after the clear below. An event being added
    // is owned by m_NewEvent and survives, which keeps its unsaved panes alive.
    if (m_Current && m_Current->id != -1)
        m_Current = nullptr;
    m_Events.clear();
    InContext([&] {
        // 3. The listing, newest first; it is not tested: the list shows what was captured.
        CommandOutput output;
        cmdManager.Request(id, FormatText("%s -space %d\n", "events", space.id), output, 1);
        m_UI->SetListRedraw(0);
        // 4. The lines from the last to the first.
        std::vector<int> reselect;
        int index = 2;
        const std::vector<std::string> listed = UserEventLines(output.lines);
        for (auto line = listed.rbegin(); line != listed.rend(); ++line) {
            std::string text = *line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // If memory runs out for one event it is left out of both the list and m_Events, so
            // their positions still match.
            std::unique_ptr<GuiEvent> event(new (std::nothrow) GuiEvent(id, index++, text));
            if (!event)
                continue;
            event->space = space.id;
            // The size before the push_back is the position this event is about to take.
            if (std::find(remembered.begin(), remembered.end(), event->id) != remembered.end())
                reselect.push_back(static_cast<int>(m_Events.size()));
            list->AppendItem(FormatText(event->enabled ? "Y    %s" : "N    %s", text.c_str()).c_str());
            m_Events.push_back(std::move(event));
        }
        // 5. The commands for adding or not; the remembered events selected again.
        m_UI->SetListRedraw(1);
        // During an add the selection is left alone: OnSelection would clear the panes and
        // m_Current, and with them the event being entered.
        if (m_Adding) {
            SetCommands(0, 0, 0, 1, 0, 0, 1);
        } else {
            SetCommands(0, 0, 0, 0, 0, 1, 0);
            // When none of the remembered events is left, an empty selection is reported by hand
            // so that the panes of a vanished event are cleared.
            if (!reselect.empty())
                list->SelectItems(reselect.data(), static_cast<int>(reselect.size()), 1);
            else
                OnSelection({});
            list->SetTopIndex(scroll);
        }
    }); // 6. The context popped, on every path.
    // A space that is no longer connected takes no new event: only an add begun before can be cancelled.
    if (space.state == GuiSpace::kNotConnected)
        SetCommands(0, 0, 0, 0, 0, 0, m_Adding);
}

// Makes the selection current. None or several leaves no current event and empty panes, with
// Enable, Disable and Delete open only for several; exactly one is described and shown.
void EventWindow::OnSelection(const std::vector<int> &positions) {
    if (positions.size() != 1) {
        bool several = positions.size() > 1;
        m_UI->SetSensitive(kEventElemDisable, several);
        m_UI->SetSensitive(kEventElemEnable, several);
        m_UI->SetSensitive(kEventElemDelete, several);
        m_UI->SetSensitive(kEventElemUpdate, 0);
        m_UI->SetSensitive(kEventElemLocate, 0);
        ClearPanes();
        RestrictTypes(kConditionNone);
        SetFieldStates(kConditionNone);
        // Walks a range of element constants, so their order in the header matters here, as it
        // does in the similar loops below.
        for (int index = kEventElemBreak; index <= kEventElemTraceOff; ++index)
            m_UI->SetSensitive(index, 0);
        m_Current = nullptr;
        return;
    }
    int position = positions[0];
    // Set for one line in general; ShowEvent then closes either Enable or Disable. If the position
    // has no event, the commands still find nothing to act on, as they test the bounds or
    // m_Current.
    for (int index : {kEventElemDisable, kEventElemEnable, kEventElemDelete, kEventElemUpdate, kEventElemLocate})
        m_UI->SetSensitive(index, 1);
    if (position < 0 || position >= static_cast<int>(m_Events.size())) {
        m_Current = nullptr;
        return;
    }
    m_Current = m_Events[static_cast<std::size_t>(position)].get();
    m_Current->Describe();
    // Comes after m_Current is set, so the event's own number is left out, and before ShowEvent,
    // because it replaces the drop-down items that ShowEvent selects from.
    FillChoices();
    ShowEvent();
}

// A group state of -1 stands for no choice. Invert and the drop-downs are not touched here.
void EventWindow::ClearPanes() {
    m_UI->SetState(kEventElemOneShot, 0);
    for (int group : {kEventElemType, kEventElemTrace, kEventElemAction, kEventElemTrigger})
        m_UI->SetState(group, -1);
    for (int field : {kEventElemEventId, kEventElemValue, kEventElemExpression, kEventElemSize, kEventElemCount})
        m_UI->SetText(field, "");
}

// Fills the panes from m_Current, the reverse of ReadPanes. It changes only the controls, so it
// can be repeated.
void EventWindow::ShowEvent() {
    if (!m_Current)
        return;
    const GuiEvent &event = *m_Current;
    // 1 to 4: the id, One Shot, Count and Size, Value and Expression.
    m_UI->SetText(kEventElemEventId, Decimal(event.id).c_str());
    m_UI->SetState(kEventElemOneShot, event.oneshot);
    m_UI->SetText(kEventElemCount, Decimal(event.counter).c_str());
    m_UI->SetText(kEventElemSize, Decimal(event.length).c_str());
    m_UI->SetText(kEventElemValue, event.dataValue.c_str());
    m_UI->SetText(kEventElemExpression, event.expression.c_str());
    m_UI->SetText(kEventElemExpression, event.watchedExpression.c_str());
    // 5. The four groups.
    m_UI->SetState(kEventElemType, event.conditionKind);
    m_UI->SetState(kEventElemAction, event.continueAfter);
    m_UI->SetState(kEventElemTrace, event.traceAction);
    m_UI->SetState(kEventElemTrigger, event.triggerOut);
    // 6. The events it enables and disables.
    m_UI->SelectChoiceText(kEventElemEnableChoice,
                           event.enableEvent == -1 ? "none" : std::to_string(event.enableEvent).c_str());
    m_UI->SelectChoiceText(kEventElemDisableChoice,
                           event.disableEvent == -1 ? "none" : std::to_string(event.disableEvent).c_str());
    // 7. The task, then the frames of the task shown.
    if (event.task == -1)
        m_UI->SelectChoice(kEventElemTaskChoice, 1);
    else
        SelectNumberedChoice(kEventElemTaskChoice, event.task);
    // Reads the task from the drop-down rather than from the event, so the task must be selected
    // first; it may replace the frame items, so the frame is selected after it.
    FillFrameChoices();
    // 8. The frame.
    if (event.frame == -1)
        m_UI->SelectChoice(kEventElemFrameChoice, 1);
    else
        SelectNumberedChoice(kEventElemFrameChoice, event.frame);
    // 9. Enable against Disable.
    m_UI->SetSensitive(kEventElemEnable, !event.enabled);
    m_UI->SetSensitive(kEventElemDisable, event.enabled);
    // 10. The type family, the fields, the responses and Invert.
    RestrictTypes(event.conditionKind);
    SetFieldStates(event.conditionKind);
    for (int index = kEventElemNoTriggerOut; index <= kEventElemTraceOff; ++index)
        m_UI->SetSensitive(index, 1);
    SetActionStates(event.traceAction);
    m_UI->SetState(kEventElemInvert, event.inverted);
}

// Break and Continue can be chosen only with trace state 0; other states, including -1 for none,
// close both.
void EventWindow::SetActionStates(int traceAction) {
    m_UI->SetSensitive(kEventElemBreak, traceAction == 0);
    m_UI->SetSensitive(kEventElemContinue, traceAction == 0);
}

// An existing event may change its type only within its family: Code with Code (H/W), or the data
// accesses with Data Watch. Trigger-In stands alone, and kConditionNone opens nothing.
void EventWindow::RestrictTypes(int conditionKind) {
    for (int index = kEventElemCode; index <= kEventElemWatch; ++index)
        m_UI->SetSensitive(index, 0);
    if (conditionKind == kConditionBreak || conditionKind == kConditionHardware) {
        m_UI->SetSensitive(kEventElemCode, 1);
        m_UI->SetSensitive(kEventElemHardware, 1);
    } else if (conditionKind >= kConditionRead && conditionKind <= kConditionValue) {
        for (int index = kEventElemRead; index <= kEventElemWatch; ++index)
            m_UI->SetSensitive(index, 1);
    } else if (conditionKind == kConditionTrigger) {
        m_UI->SetSensitive(kEventElemTriggerIn, 1);
    }
}

void EventWindow::SetFieldStates(int conditionKind) {
    struct Row {
        int value, size, count, invert;
    };
    // Code and Trigger-In, Code (H/W), the three data accesses, Data Watch.
    static constexpr Row kRows[] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 0},
                                    {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // The kind is used directly as the row index, so the constants must start at 0 and keep the
    // order of the table, and a new kind needs its own row. This test keeps other values, such as
    // kConditionNone, from indexing outside it. For Code (H/W) the row {0, 1, 1, 1} opens Size,
    // Count and Invert but not Value.
    bool known = conditionKind >= kConditionBreak && conditionKind <= kConditionTrigger;
    Row row = known ? kRows[conditionKind] : Row{0, 0, 0, 0};
    m_UI->SetSensitive(kEventElemValue, row.value);
    m_UI->SetSensitive(kEventElemSize, row.size);
    m_UI->SetSensitive(kEventElemCount, row.count);
    m_UI->SetSensitive(kEventElemInvert, row.invert);
    for (int index : {kEventElemEnableChoice, kEventElemDisableChoice, kEventElemTaskChoice, kEventElemFrameChoice,
                      kEventElemEnableLabel, kEventElemDisableLabel, kEventElemTaskLabel, kEventElemFrameLabel})
        m_UI->SetSensitive(index, known);
    m_UI->SetSensitive(kEventElemOneShot, conditionKind != kConditionNone);
}

// Selects the item whose leading number is the number. The task or frame of an event need not be
// listed (a task running now is not, nor its frames): it is then added as its number alone, so that
// the panes show it and an Update sends it again instead of whatever was shown before.
void EventWindow::SelectNumberedChoice(int index, int number) {
    std::vector<std::string> items = m_UI->ChoiceItems(index);
    int item = ItemWithNumber(items, number);
    if (!item) {
        items.push_back(std::to_string(number));
        m_UI->SetChoices(index, items);
        // Items count from 1, so the size after the push is the number of the added item: "any
        // frame", "0", "1" plus a missing frame 4 gives item 4.
        item = static_cast<int>(items.size());
    }
    m_UI->SelectChoice(index, item);
}

// Reads the panes into an event, usually a copy of m_Current, so fields without a control keep
// their copied values.
void EventWindow::ReadPanes(GuiEvent &event) {
    event.oneshot = m_UI->GetState(kEventElemOneShot);
    event.inverted = m_UI->GetState(kEventElemInvert);
    event.conditionKind = m_UI->GetState(kEventElemType);
    event.expression = m_UI->GetText(kEventElemExpression);
    // Value and Size exclude each other: Data Watch takes the value and has its size unset, while
    // the other kinds take the size and keep the value they were copied with.
    if (event.conditionKind == kConditionValue) {
        event.dataValue = m_UI->GetText(kEventElemValue);
        event.length = -1;
    } else {
        event.length = FieldNumber(m_UI->GetText(kEventElemSize));
    }
    event.counter = FieldNumber(m_UI->GetText(kEventElemCount));
    event.continueAfter = m_UI->GetState(kEventElemAction);
    event.traceAction = m_UI->GetState(kEventElemTrace);
    event.triggerOut = m_UI->GetState(kEventElemTrigger);
    // An empty choice or the neutral first item gives -1; otherwise the leading number counts, so
    // "3 [main]" gives task 3.
    auto choice = [&](int index, const char *none) {
        std::string text = m_UI->GetChoice(index).value_or("");
        return text.empty() || text == none ? -1 : LeadingNumber(text);
    };
    event.enableEvent = choice(kEventElemEnableChoice, "none");
    event.disableEvent = choice(kEventElemDisableChoice, "none");
    event.task = choice(kEventElemTaskChoice, "any task");
    event.frame = choice(kEventElemFrameChoice, "any frame");
    // Only the button goes back to the current kind; the event read keeps the chosen one. With
    // Read current and Write chosen, the event says Write while the pane shows Read until it is
    // filled again.
    if (m_Current && IsDataAccessKind(m_Current->conditionKind) && IsDataAccessKind(event.conditionKind))
        m_UI->SetState(kEventElemType, m_Current->conditionKind);
}

// ---- The commands

void EventWindow::UpdateOtherWindows() {
    if (ManagerRegistry *managers = Managers()) {
        managers->Code().Update4(-1, 0, -1, 0);
        managers->TraceGen().Update(-1);
    }
}

// Acts on the selected events that are still disabled. The refresh waits until the loop is over
// because it destroys the events and makes the positions stale.
void EventWindow::EnableSelected() {
    for (int position : SelectedPositions())
        if (position < static_cast<int>(m_Events.size()) && !m_Events[position]->enabled)
            m_Events[position]->Enable();
    RefreshList();
    UpdateOtherWindows();
}

void EventWindow::DisableSelected() {
    for (int position : SelectedPositions())
        if (position < static_cast<int>(m_Events.size()) && m_Events[position]->enabled)
            m_Events[position]->Disable();
    RefreshList();
    UpdateOtherWindows();
}

// Deletes through the event objects, which stay in m_Events until the refresh, so the positions
// hold for the whole loop. With no valid position nothing is refreshed.
void EventWindow::DeleteSelected() {
    bool held = false;
    for (int position : SelectedPositions())
        if (position < static_cast<int>(m_Events.size())) {
            m_Events[position]->Delete();
            held = true;
        }
    if (!held)
        return;
    RefreshList();
    UpdateOtherWindows();
}

// Starts a new Code event in the panes; a second call during an add does nothing, so text already
// entered is not lost.
void EventWindow::StartAdd() {
    if (m_Adding)
        return;
    m_UI->SetSensitive(kEventElemExpression, 1);
    ClearPanes();
    m_Adding = 1;
    m_NewEvent = std::make_unique<GuiEvent>(id);
    m_NewEvent->space = space.id;
    m_NewEvent->conditionKind = kConditionBreak;
    // m_NewEvent owns the event and m_Current only points to it, so the two must be cleared
    // together.
    m_Current = m_NewEvent.get();
    ShowEvent();
    // ShowEvent has just limited the types to the Code family, but a new event may be of another
    // type, so the whole range is opened afterwards.
    for (int index = kEventElemCode; index <= kEventElemWatch; ++index)
        m_UI->SetSensitive(index, 1);
    // A locked list keeps a click from replacing m_Current while the new event is being entered.
    m_UI->SetSensitive(kEventElemList, 0);
    SetCommands(0, 0, 0, 1, 0, 0, 1);
}

// An id of -1 marks the event being added; with an existing event or none there is nothing to
// cancel.
void EventWindow::CancelAdd() {
    if (!m_Current || m_Current->id != -1)
        return;
    EndAdd();
}

void EventWindow::EndAdd() {
    m_NewEvent.reset();
    m_Current = nullptr;
    // Must be cleared before RefreshList, which chooses between the commands for adding and the
    // normal ones by this flag and restores the selection only without it.
    m_Adding = 0;
    RefreshList();
    m_UI->SetSensitive(kEventElemList, 1);
    m_UI->SetSensitive(kEventElemExpression, 0);
}

// Sends what the panes say if it differs from m_Current. The edits go into a copy, so the original
// stays as the basis for comparison and is still there when an add fails.
void EventWindow::ApplyEdits() {
    if (!m_Current)
        return;
    // 1. The editing copy, read from the panes.
    GuiEvent copy(id, *m_Current);
    copy.space = space.id;
    ReadPanes(copy);
    // 2. Unchanged: nothing to send.
    if (copy.Equals(*m_Current))
        return;
    bool sent = true;
    if (copy.id == -1) {
        // 3. A new event, made in the window's data context.
        std::vector<int> listed;
        for (const std::unique_ptr<GuiEvent> &event : m_Events)
            listed.push_back(event->id);
        // Stays 0 if New reports nothing made or the context fails before it; the add then remains
        // open with its panes, and the other windows are not refreshed.
        int made = 0;
        bool failed = !InContext([&] { made = copy.New(); });
        if (made) {
            // Ends the add first because that rebuilds m_Events, where the new event is then
            // looked up. It also frees the event behind m_Current, but the copy is independent of
            // it.
            EndAdd();
            SelectNewEvent(listed);
        } else {
            sent = false;
        }
        if (failed)
            Update();
    } else {
        // 4. An existing event, changed in place.
        copy.Modify();
        // Read again whatever Modify achieved, so the list shows what the debugger holds rather
        // than what was typed.
        RefreshList();
    }
    // 5. The markers of the other windows follow.
    if (sent)
        UpdateOtherWindows();
}

// Finds the new event as the first id that was not listed before: with 2, 1 before and 3, 2, 1
// now, position 0 is selected. The old selection is dropped first, as the refresh may have
// restored it.
void EventWindow::SelectNewEvent(const std::vector<int> &listed) {
    for (std::size_t position = 0; position < m_Events.size(); ++position)
        if (std::find(listed.begin(), listed.end(), m_Events[position]->id) == listed.end()) {
            int line = static_cast<int>(position);
            m_UI->list->DeselectAll();
            m_UI->list->SelectItems(&line, 1, 1);
            return;
        }
}

// An event still being added has no place in the source yet, so it is ignored, as is a missing
// code manager.
void EventWindow::LocateSource() {
    if (!m_Current || m_Current->id == -1)
        return;
    if (CodeManager *codes = TheCodeManager())
        codes->ShowInFirstWindow(m_Current->location.GetLabel().c_str());
}

// ---- The drop-downs and the global-interrupt mode

void EventWindow::FillChoices() {
    std::vector<std::string> events = {"none"};
    // Leaves out the current event, so it is not offered as one it could enable or disable itself.
    for (const std::unique_ptr<GuiEvent> &event : m_Events)
        if (!m_Current || event->id != m_Current->id)
            events.push_back(std::to_string(event->id));
    m_UI->SetChoices(kEventElemEnableChoice, events);
    m_UI->SetChoices(kEventElemDisableChoice, events);
    std::vector<std::string> tasks = {"any task"};
    InContext([&] {
        CommandOutput output;
        cmdManager.Request(id, "task -all", output, 1);
        for (const std::string &line : output.lines) {
            // A stopped task reads "task <id> [<name>] stopped by <reason> at ..."; a running one
            // "task <id> [<name>] <state> last stopped at ...", whose " stopped " is no stop: it
            // gives no item.
            std::size_t stopped = line.find(" stopped ");
            if (stopped == std::string::npos || stopped < 5 || line.compare(stopped, 12, " stopped by ") != 0)
                continue;
            // The 5 skips "task ": in "task 3 [main] stopped by ..." the match is at 13, so 8
            // characters from 5 give "3 [main]". The test above for a match before 5 keeps this
            // length from going below zero.
            tasks.push_back(line.substr(5, stopped - 5));
        }
    });
    m_UI->SetChoices(kEventElemTaskChoice, tasks);
    // Frames belong to a task, so only the neutral item is offered until FillFrameChoices runs for
    // the task shown.
    m_UI->SetChoices(kEventElemFrameChoice, {"any frame"});
}

// Offers the frames of the task in the drop-down and keeps the frame shown if it is still among
// them; otherwise item 1, "any frame", is selected. If the backtrace fails, the old items stay.
void EventWindow::FillFrameChoices() {
    InContext([&] {
        std::string shown = m_UI->GetChoice(kEventElemFrameChoice).value_or("");
        std::string taskText = m_UI->GetChoice(kEventElemTaskChoice).value_or("");
        int taskId = taskText.empty() || taskText == "any task" ? -1 : LeadingNumber(taskText);
        if (taskId == -1) {
            m_UI->SetChoices(kEventElemFrameChoice, {"any frame"});
        } else {
            std::vector<std::string> lines;
            if (QueryBacktrace(taskId, lines, 1, 1) == 0) {
                std::vector<std::string> frames = {"any frame"};
                for (const std::string &line : lines) {
                    std::string_view rest = line;
                    // Keeps only the first word of a backtrace line, at most 9 characters, as the
                    // item.
                    frames.emplace_back(guitext::Cut(std::string(guitext::NextWord(rest)), 9));
                }
                m_UI->SetChoices(kEventElemFrameChoice, frames);
            }
        }
        std::vector<std::string> items = m_UI->ChoiceItems(kEventElemFrameChoice);
        if (!shown.empty() && std::find(items.begin(), items.end(), shown) != items.end())
            m_UI->SelectChoiceText(kEventElemFrameChoice, shown.c_str());
        else
            m_UI->SelectChoice(kEventElemFrameChoice, 1);
    });
}

// Asks for the global mode and sets the toggle to match. A reply without lines, or an error, keeps
// the last known mode; only kErrorNotOnSimulator also closes the toggle.
void EventWindow::QueryInterruptMode() {
    bool available = true;
    InContext([&] {
        CommandOutput output;
        if (cmdManager.Request(id, "action", output, 0)) {
            if (!output.lines.empty())
                m_InterruptsEnabled = output.lines[0].find("disabled") == std::string::npos;
        } else if (cmdManager.lastErrorCode == kErrorNotOnSimulator) {
            available = false;
        } else {
            // The error is shown before the pop, whose own request would replace it.
            cmdManager.DisplayLastError(id);
        }
    });
    m_UI->SetSensitive(kEventElemDisableGlobal, available);
    // The toggle stands for disabling, so it is set when interrupts are not enabled.
    if (available)
        m_UI->SetState(kEventElemDisableGlobal, m_InterruptsEnabled == 0);
}

void EventWindow::ToggleInterruptMode() {
    int was = m_InterruptsEnabled;
    m_InterruptsEnabled = !was;
    InContext([&] {
        CommandOutput output;
        cmdManager.Request(id, was ? "action -d" : "action -e", output, 1);
    });
    // Asks again instead of relying on the request, so the toggle follows the mode the debugger
    // reports.
    QueryInterruptMode();
}

// ---- EventManager

EventManager::EventManager() : WindowManagerOf<EventWindow>(kKindEvent, "EventManager", "Event", 580, 562) {
    eventManager = this;
}

// Clears the pointer only if it is still this manager's, so destroying an old one does not unhook
// a newer one.
EventManager::~EventManager() {
    if (eventManager == this)
        eventManager = nullptr;
}

EventManager *TheEventManager() { return RegisteredManager(kKindEvent, eventManager); }

void EventManager::OpenWindow(WindowOptions &settings) { Open(settings); }

EventWindow *EventManager::Open(WindowOptions &settings) {
    // A shown window of the space comes to the front instead of a second one.
    GwListIterator it(windows);
    while (GwObject *object = it.Next())
        if (auto *shown = dynamic_cast<EventWindow *>(object); shown && shown->visible && shown->space.id == settings.space) {
            // The shown window keeps its own program, scope and any edits; of the settings only
            // the space was used, and the id is handed back to the caller.
            shown->BringForward();
            settings.id = shown->id;
            return shown;
        }
    EventWindow *chosen = ReuseOrCreate(settings, "Event Window", 580, 562);
    if (!chosen)
        return nullptr;
    settings.task = -1;
    settings.id = chosen->id;
    // Applied before Initialise, which then sets the space, program and location and fills the
    // window from them.
    chosen->ApplySettings(settings);
    chosen->Initialise(settings);
    int first = 0;
    // Selects the first line, the newest event, so the panes start filled; an empty list passes a
    // count of 0.
    chosen->m_UI->list->SelectItems(&first, chosen->m_UI->list->GetItemCount() > 0 ? 1 : 0, 1);
    chosen->m_UI->list->SetTopIndex(0);
    return chosen;
}

int EventManager::CloseWindow(int id) { return CloseShown(id); }

int EventManager::Update(int id) { return UpdateShown(id); }

// The registry takes ownership of the manager; without a registry no manager is made.
void InstallEventWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindEvent, std::make_unique<EventManager>());
}
