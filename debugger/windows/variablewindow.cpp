/*
 * Keeps a list of watched expressions, reads their values from the engine and shows them as a tree
 * in two parallel lists, names and values. m_Variables owns the top-level items and they own their
 * members; m_Display is a flat list of raw pointers into that tree, and a list line is an index
 * into it. So RebuildDisplay has to run after members come or go, and before RedisplayContents
 * walks the list. m_Current is the item that menu and key actions work on. The manager and the
 * code window's methods at the end open windows, bring hidden ones back and send selected source
 * text in as new watches.
 */
#include "debugger/windows/variablewindow.h"

#include <algorithm>
#include <cctype>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"

namespace {

// Set by the manager's constructor and cleared by its destructor; it does not own the manager,
// which InstallVariableWindows hands to the registry.
VariableManager *variableManager = nullptr;

// Text of nothing but blanks gives an empty string, which callers take as nothing entered. For "
// a + b\n" start is 2 and end is 6, so 5 characters are kept: "a + b".
std::string Trimmed(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// Relies on the numeric order of the type constants: 1 to 4 are the arrays and structures, while a
// scalar (0) and a pointer (5) fall outside. A new type has to be numbered with this range in
// mind.
bool Expandable(const VariableItem &item) { return item.type >= kVarOneLineArray && item.type <= kVarStructArray; }

// Appends the item, then each member's whole subtree, so a parent stands directly above its
// members. An item a with members b and c, where b has a member d, gives a, b, d, c.
void AddDisplayed(std::vector<VariableItem *> &display, VariableItem *item) {
    display.push_back(item);
    for (const auto &member : item->members)
        AddDisplayed(display, member.get());
}

// The options' context given to an item and all its members (Change Context...).
void ApplyContextTo(VariableItem &item, const WindowOptions &settings) {
    // The same settings go down to every member, so without the parent test each member would take
    // the name of the whole expression.
    if (!settings.variable.empty() && !item.parent)
        item.name = Trimmed(settings.variable);
    // Zero elements, format 0 and an empty scope mean "leave as it is"; callers use this to change
    // only the context.
    if (settings.elements > 0)
        item.elementCount = settings.elements;
    if (settings.format > 0)
        item.format = settings.format;
    // These four are copied even when they are -1, so a setting without a frame or task unbinds
    // the item from the one it had.
    item.frame = settings.frame;
    item.space = settings.space;
    item.program = settings.program;
    item.task = settings.task;
    if (!settings.scope.empty())
        item.scope = settings.scope;
    for (const auto &member : item.members)
        ApplyContextTo(*member, settings);
}

} // namespace

// Maps a format to its menu item. The answer 0 means no such format, and SetFormat then changes
// nothing.
int VarFormatItem(int format) {
    switch (format) {
    case kVarHex:
        return kVarMenuHex;
    case kVarDecimal:
        return kVarMenuDecimal;
    case kVarAscii:
        return kVarMenuAscii;
    case kVarBinary:
        return kVarMenuBinary;
    case kVarOctal:
        return kVarMenuOctal;
    default:
        return 0;
    }
}

// ---- VariableWindow

VariableWindow::VariableWindow() = default;

VariableWindow::~VariableWindow() = default;

int VariableWindow::Create(const WindowOptions &settings) {
    // Without a layout there is nothing to initialise, so the caller gets 0 and the state stays
    // untouched.
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    Reset();
    return 1;
}

// Brings the window back to its starting state: no watches, no context, decimal format, updated on
// events. It can also run before the layout exists; then only the data is reset.
void VariableWindow::Reset() {
    m_CodeWindow = nullptr;
    m_Current = nullptr;
    m_Format = kVarDecimal;
    m_UpdateMode = kVarUpdateOnEvent;
    visible = 0;
    // Emptied before m_Variables, because its pointers lead into the items freed on the next line.
    m_Display.clear();
    m_Variables.clear();
    m_TopLine = 0;
    space.Clear();
    task.Clear();
    program.Clear();
    location.Clear();
    frameId = -1;
    if (!m_UI)
        return;
    // The five format entries act as one choice: exactly the decimal one is switched on, in step
    // with m_Format above.
    for (int item : {kVarMenuHex, kVarMenuDecimal, kVarMenuAscii, kVarMenuBinary, kVarMenuOctal})
        window->SetMenuToggle(item, item == kVarMenuDecimal);
    Element(kVarElemOnEvent).SetToggle(1);
    Element(kVarElemFixed).SetToggle(0);
    Element(kVarElemValue).SetToggle(1);
    Element(kVarElemRtosView).SetToggle(1);
    Element(kVarElemScope).Clear();
    // (The element's ClearItems empties drop-downs only.)
    m_UI->names->DeleteAllItems();
    m_UI->values->DeleteAllItems();
    UpdateMenuStates();
}

// The code window is stored first, and the settings are passed on so that the update takes over
// their space, task, program and frame before reading any watch.
void VariableWindow::Open(WindowOptions &settings, CodeWindow *codeWindow) {
    m_CodeWindow = codeWindow;
    DebuggerWindow::Initialise(settings);
    UpdateContents(&settings);
}

// Hides the window but keeps its watches, which is what lets ShowClosed bring it back later. With
// forget set, the code window is told to let go of it as well.
void VariableWindow::Close(int forget) {
    if (visible)
        DebuggerWindow::Hide();
    visible = 0;
    if (contextChooser) {
        contextChooser->Hide();
        // The pointer doubles as the sign that a chooser is open: OnListClick tests it to decide
        // whether the chooser follows the selection.
        contextChooser = nullptr;
    }
    if (forget && m_CodeWindow)
        m_CodeWindow->ForgetWindow(this);
}

void VariableWindow::CheckOwner() { KeepCodeWindow(*this, m_CodeWindow); }

// Rereads every watch and redraws. A hidden window or one in fixed mode returns at once, before
// the settings are looked at; null settings keep the window's present context.
void VariableWindow::UpdateContents(const WindowOptions *settings) {
    if (!visible || m_UpdateMode != kVarUpdateOnEvent)
        return;
    if (settings) {
        space.id = settings->space;
        program.id = settings->program;
        task.id = settings->task;
        // An empty scope keeps the present location, whereas space, program, task and frame are
        // replaced even by -1.
        if (!settings->scope.empty())
            location.Parse(settings->scope, 0);
        frameId = settings->frame;
    }
    GuardedRegion([&] { space.Refresh(); });
    if (space.state == GuiSpace::kNotConnected) {
        // Nothing can be read in a space that is no longer connected: the watches stay, without the
        // values of the last stop.
        for (const auto &variable : m_Variables)
            variable->ForgetValue();
        SetTitles();
        RedisplayContents();
        return;
    }
    SetTitles();
    for (const auto &variable : m_Variables) {
        // Must come before the read: a watch still without a task gets its task and frame here,
        // and its locals can then be found in the same update.
        FollowWindowContext(*variable);
        variable->fullRead = 1;
        Read(*variable);
    }
    RedisplayContents();
}

void VariableWindow::FollowWindowContext(VariableItem &item) {
    // A watch added while no task was stopped (before the first Go, or restored from a session)
    // has no frame to find locals in: it takes the window's task, frame and scope once the window
    // has them, as a watch added at the stop does.
    if (item.task != -1 || task.id == -1)
        return;
    WindowOptions settings;
    GetContext(settings);
    std::string label = location.GetLabel();
    // Only a label that begins with "<" is passed on as a scope. Any other becomes empty, which
    // ApplyContextTo takes as "keep the item's own scope".
    settings.scope = label.rfind("<", 0) == 0 ? label : std::string();
    settings.frame = frameId;
    // Neutral values, so that the call below changes the context alone and leaves the expression,
    // element count and format as they were.
    settings.variable.clear();
    settings.elements = 0;
    settings.format = 0;
    ApplyContextTo(item, settings);
    // Has to follow ApplyContextTo, which has just assigned the window's frame; a global loses it
    // again here. Its task stays set, so the test at the top skips the watch on later updates.
    GuardedRegion([&] { item.UnbindFromFrameWhenStatic(); });
}

void VariableWindow::SetTitles() {
    Element(kVarElemMessage).SetText(FormatText("Space %d", space.id).c_str(), 0);
    Element(kVarElemTitle).SetText(FormatText("Variables[%d]", m_Number).c_str(), 0);
}

// The second argument has the item push its own context around the read, so watches of different
// tasks or spaces can stand side by side in one window.
void VariableWindow::Read(VariableItem &item) {
    GuardedRegion([&] { item.ReadValue(id, 1); });
}

void VariableWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindVariable;
    settings.kindName = "variable";
    settings.owner = m_CodeWindow ? m_CodeWindow->id : 0;
    settings.updateOn = m_UpdateMode;
}

// Serves two kinds of settings. Without an expression they describe the window itself; with one
// they are a watch to add, such as the data records that WriteSession writes after the window's
// own.
int VariableWindow::ApplySettings(WindowOptions &settings) {
    if (settings.variable.empty()) {
        DebuggerWindow::ApplySettings(settings);
        // Any value other than fixed counts as updating on events, so an unknown setting still
        // gives a valid mode.
        SetUpdateMode(settings.updateOn == kVarUpdateFixed ? kVarUpdateFixed : kVarUpdateOnEvent);
    } else {
        // A watch that names no space or program (a session's) is read in the window's own.
        auto item = std::make_unique<VariableItem>(nullptr, settings.variable, ' ', settings.scope, settings.task,
                                                   settings.format > 0 ? settings.format : kVarDecimal,
                                                   settings.frame, nullptr,
                                                   settings.space != -1 ? settings.space : space.id,
                                                   settings.program != -1 ? settings.program : program.id);
        if (settings.elements > 0)
            item->elementCount = settings.elements;
        // Done before the first read, so that a global is read without a frame from the start. The
        // item is added to the list only after both steps.
        GuardedRegion([&] { item->UnbindFromFrameWhenStatic(); });
        Read(*item);
        Add(std::move(item));
    }
    RebuildDisplay();
    SetTitles();
    RedisplayContents();
    return 1;
}

// Writes the window's own record first, then one record per top-level watch, tied to the window by
// its id. Members are not written; they come from expanding the watch again. A hidden window
// writes nothing.
void VariableWindow::WriteSession(SessionFile &file, int defaultsMode) {
    if (!visible)
        return;
    WindowOptions own;
    GetSettings(own);
    own.WriteSession(file, defaultsMode);
    // Defaults describe a window in general, so the watches are left out of them.
    if (defaultsMode)
        return;
    for (const auto &variable : m_Variables) {
        WindowOptions data;
        data.dataOnly = 1;
        data.id = id;
        data.kind = kKindVariable;
        data.kindName = "variable";
        data.variable = variable->name;
        data.format = variable->format;
        data.elements = variable->elementCount;
        // The window command restores no task: a frame without its task cannot be set again, so
        // the watch is restored without both and follows the window's context.
        data.frame = -1;
        data.space = variable->space;
        data.task = variable->task;
        data.scope = variable->scope;
        data.WriteSession(file, 0);
    }
}

// Gives the current item and everything below it a new context, and moves the window to that space
// too. Without a current item nothing changes.
void VariableWindow::SetDataContext(const WindowOptions &settings) {
    if (!m_Current)
        return;
    space.id = settings.space;
    ApplyContextTo(*m_Current, settings);
    std::vector<VariableItem *> items;
    // The display helper is reused to flatten the subtree, so each member is read again in the new
    // context and not just the item on top.
    AddDisplayed(items, m_Current);
    for (VariableItem *item : items)
        Read(*item);
    RedisplayContents();
}

// Takes ownership and gives the item the id by which DeleteCurrent finds it. The returned pointer
// stays good when the vector grows, since the items live on the heap and only their owners move.
VariableItem *VariableWindow::Add(std::unique_ptr<VariableItem> item) {
    item->id = gwWindowManager.NextId();
    m_Variables.push_back(std::move(item));
    return m_Variables.back().get();
}

// Adds the typed expression as a watch. Blank text adds nothing, longer text is cut to 255
// characters, and the entry field is emptied whatever the outcome.
void VariableWindow::AddVariable(const std::string &text) {
    int failed = GuardedRegion([&] {
        WindowOptions settings;
        GetContext(settings);
        settings.scope = location.GetLabel();
        settings.frame = frameId;
        // The window's own context is filled in first, so whatever the code window sets here
        // replaces it: the new watch follows the place being looked at in the code.
        if (m_CodeWindow) {
            m_CodeWindow->GetContext(settings);
            if (m_CodeWindow->space.id == -1 || m_CodeWindow->space.state == GuiSpace::kNone)
                m_CodeWindow->space.Refresh();
        }
        ApplyContext(settings);
        if (settings.space != -1)
            space.Refresh();
        std::string name = Trimmed(text);
        if (!name.empty()) {
            settings.variable = guitext::Cut(name, 255);
            AddFromOptions(settings);
        }
    });
    // A failure here shows the error and closes the window, with the code window letting go of it.
    if (failed) {
        cmdManager.DisplayLastError(0);
        Close(1);
    }
    Element(kVarElemAdd).SetText("", 0);
}

// Shared by the entry field and by text selected in a code window. New watches start in decimal;
// settings.format is not consulted.
void VariableWindow::AddFromOptions(const WindowOptions &settings) {
    auto item = std::make_unique<VariableItem>(nullptr, settings.variable, ' ', settings.scope, settings.task,
                                               kVarDecimal, settings.frame, nullptr, settings.space,
                                               settings.program);
    GuardedRegion([&] { item->UnbindFromFrameWhenStatic(); });
    Read(*item);
    Add(std::move(item));
    // The new item has to be in m_Display before the lists are redrawn, as RedisplayContents looks
    // nowhere else.
    RebuildDisplay();
    SetTitles();
    RedisplayContents();
}

void VariableWindow::RebuildDisplay() {
    m_Display.clear();
    for (const auto &variable : m_Variables)
        AddDisplayed(m_Display, variable.get());
}

void VariableWindow::RedisplayContents() {
    if (!m_UI)
        return;
    // Taken before the lists are emptied below, so that the view can return to the same place
    // after refilling.
    m_TopLine = m_UI->names->GetScrollPosition();
    std::vector<std::string> names, values;
    names.reserve(m_Display.size());
    values.reserve(m_Display.size());
    int current = -1;
    for (std::size_t i = 0; i < m_Display.size(); ++i) {
        const VariableItem &item = *m_Display[i];
        // '+' marks an item that can be opened, '-' one that is open, and a blank one without
        // members to show. A closed array with a blank prefix whose display name is "buf" gives
        // the line "+  buf".
        char marker = !Expandable(item) ? ' ' : item.expanded ? '-' : '+';
        // The '$' prefix is shown as a blank, while '*' stands before the name.
        names.push_back(FormatText("%c %c%s", marker, item.prefix == '$' ? ' ' : item.prefix,
                                   item.QualifiedName(kNameDisplay).c_str()));
        values.push_back(FormatText(" %s", item.value.c_str()));
        if (m_Display[i] == m_Current)
            current = static_cast<int>(i);
    }
    // The returned pointers refer to the strings in names and values, so those two vectors must
    // stay alive and unchanged until SetItems has been called for both lists.
    auto pointers = [](const std::vector<std::string> &texts) {
        std::vector<const char *> p;
        for (const std::string &t : texts)
            p.push_back(t.c_str());
        return p;
    };
    std::vector<const char *> nameTexts = pointers(names), valueTexts = pointers(values);
    for (GwListSubwindow *list : {m_UI->names, m_UI->values}) {
        list->DeleteAllItems();
        list->SetItems(list == m_UI->names ? nameTexts.data() : valueTexts.data(), static_cast<int>(names.size()));
        // Keeps the top line within the new list: a saved top of 40 with 10 lines left becomes 9.
        // With no lines the inner minimum is -1, and the outer maximum turns it into 0.
        list->SetTopIndex(std::max(0, std::min(m_TopLine, static_cast<int>(names.size()) - 1)));
        if (current != -1)
            ShowSelected(list, current);
    }
}

// The line shown selected as the current one. A click on it is still a click on a line (the list
// takes a second click on the line it selected itself as a deselection): it expands or collapses
// the item again, or edits its value.
void VariableWindow::ShowSelected(GwListSubwindow *list, int line) {
    list->SelectItem(line, 0, 0);
    list->lastSelected = -1;
}

void VariableWindow::ShowScope() {
    GuiElement &pane = Element(kVarElemScope);
    pane.Clear();
    if (m_Current)
        pane.SetText(m_Current->ScopeText().c_str(), 0);
}

// Handles a pick in either list (0 is names, anything else values). It selects the same line in
// the other list, makes that item current, then expands or collapses it, and finally offers to
// edit its value.
void VariableWindow::OnListClick(int list) {
    GwBusyCursor busy;
    GwListSubwindow *clicked = list == 0 ? m_UI->names : m_UI->values;
    GwListSubwindow *other = list == 0 ? m_UI->values : m_UI->names;
    // A move by the keys (Up, Down, the page keys) only picks the line: a keyboard user walks the
    // members without opening or editing each one passed.
    const bool byKey = clicked->SelectionByKey();
    GwListSelection *selection = clicked->GetSelection();
    int line = selection && selection->count > 0 ? selection->indices[0] : -1;
    if (line != -1)
        ShowSelected(other, line);
    // A line without an entry in m_Display, or no selection at all (-1), leaves no current item;
    // the steps below all test for that.
    m_Current = line >= 0 && line < static_cast<int>(m_Display.size()) ? m_Display[static_cast<std::size_t>(line)]
                                                                        : nullptr;
    // The address is read only when an item is first picked, and kept from then on, which saves a
    // request for each watch that is never selected.
    if (m_Current && m_Current->address.empty())
        GuardedRegion([&] { m_Current->ReadAddress(1); });
    UpdateMenuStates();
    ShowScope();
    if (!byKey && m_Current && Expandable(*m_Current)) {
        VariableItem *item = m_Current;
        GuardedRegion([&] {
            if (item->expanded)
                item->Collapse();
            else
                item->Expand();
        });
        RebuildDisplay();
        RedisplayContents();
    }
    // An open chooser is refilled with the context of the newly picked item, so it does not go on
    // showing the previous one's.
    if (contextChooser)
        ChangeContext();
    // Only a mouse click in the value list opens the prompt, and only for an item that can be
    // edited; a click on a name never does.
    if (!byKey && list == 1 && m_Current && m_Current->IsEditable()) {
        GuiElement &prompt = Element(kVarElemValuePrompt);
        prompt.ShowDialog(m_Current->value.c_str());
    }
}

// False hands the key back to the caller; true means it was taken, even when it had no effect.
// Right opens a closed item, then steps to its first member; Left closes an open one, then steps
// up to its parent. Each press does one of these.
bool VariableWindow::OnTreeKey(int key) {
    if (key != wsys::kKeyRight && key != wsys::kKeyLeft)
        return false;
    if (!m_Current || !m_UI)
        return true;
    GwBusyCursor busy;
    VariableItem *item = m_Current;
    if (key == wsys::kKeyRight && Expandable(*item) && !item->expanded) {
        GuardedRegion([&] { item->Expand(); });
    } else if (key == wsys::kKeyRight && item->expanded && !item->members.empty()) {
        m_Current = item->members.front().get();
    } else if (key == wsys::kKeyLeft && item->expanded) {
        GuardedRegion([&] { item->Collapse(); });
    } else if (key == wsys::kKeyLeft && item->parent) {
        m_Current = item->parent;
    } else {
        return true;
    }
    RebuildDisplay();
    RedisplayContents();
    UpdateMenuStates();
    ShowScope();
    return true;
}

// One write can change what other expressions read, so the refresh after it is not limited to this
// item. The redraw does not depend on the update mode, so a fixed window shows the assigned text
// too.
void VariableWindow::AssignCurrent(const std::string &text) {
    if (!m_Current)
        return;
    GuardedRegion([&] { m_Current->Assign(text); });
    RefreshAfterTargetWrite();
    RedisplayContents();
}

// Brings buttons and toggles in line with m_Current, so it has to be called whenever the current
// item, its prefix or its type may have changed.
void VariableWindow::UpdateMenuStates() {
    if (!m_UI)
        return;
    Element(kVarElemRtosView).SetToggle(!m_Current || m_Current->rtosMark);
    if (!m_Current) {
        for (int element : {kVarElemDereference, kVarElemValue, kVarElemString, kVarElemMemory, kVarElemDelete,
                            kVarElemChangeContext})
            Element(element).SetSensitive(0);
        Element(kVarElemValue).SetToggle(1);
        Element(kVarElemDereference).SetToggle(0);
        Element(kVarElemString).SetToggle(0);
        return;
    }
    for (int element : {kVarElemMemory, kVarElemValue, kVarElemRtosView})
        Element(element).SetSensitive(1);
    // The prefix decides which of the three toggles is on: blank for the plain value, '*' for
    // dereferenced, '$' for string.
    Element(kVarElemValue).SetToggle(m_Current->prefix == ' ');
    Element(kVarElemDereference).SetToggle(m_Current->prefix == '*');
    Element(kVarElemString).SetToggle(m_Current->prefix == '$');
    // Dereferencing and string display are offered for pointers only.
    const int pointer = m_Current->type == kVarPointer;
    Element(kVarElemDereference).SetSensitive(pointer);
    Element(kVarElemString).SetSensitive(pointer);
    // A member exists only as part of its parent, so deleting and changing the context are offered
    // for top-level watches alone.
    const int topLevel = m_Current->parent == nullptr;
    Element(kVarElemDelete).SetSensitive(topLevel);
    Element(kVarElemChangeContext).SetSensitive(topLevel);
}

// Follows the parent links up to the watch the user added. A top-level item is its own answer, and
// null gives null.
VariableItem *VariableWindow::TopOf(VariableItem *item) {
    while (item && item->parent)
        item = item->parent;
    return item;
}

// ---- View actions

void VariableWindow::SetFormat(int format) {
    int item = VarFormatItem(format);
    if (!item)
        return;
    for (int each : {kVarMenuHex, kVarMenuDecimal, kVarMenuAscii, kVarMenuBinary, kVarMenuOctal})
        window->SetMenuToggle(each, each == item);
    m_Format = format;
    for (const auto &variable : m_Variables)
        variable->fullRead = 0;
    if (m_Current) {
        // The format belongs to the item, not to the whole window: other watches keep theirs.
        m_Current->format = format;
        m_Current->fullRead = 1;
        if (m_Current->parent)
            m_Current->parent->fullRead = 1;
    }
    UpdateContents(nullptr);
}

void VariableWindow::Dereference(char prefix) {
    if (!m_Current)
        return;
    VariableItem *item = m_Current;
    item->prefix = prefix;
    // The members of a dereferenced pointer are reached through "->" (with "." their prints would
    // name a member of the pointer itself).
    if (prefix == '*')
        item->pointerJoin = 1;
    Read(*item);
    // A pointer that now reads as a structure or array is opened right away, sparing a second
    // click.
    if (Expandable(*item) && !item->expanded) {
        GuardedRegion([&] { item->Expand(); });
        RebuildDisplay();
    }
    UpdateMenuStates();
    RedisplayContents();
}

// Returns the current item to its plain value. fullRead applies to this one read and is set back
// to 1 afterwards. An item locked by ToggleRtosView is left alone.
void VariableWindow::ShowValue(int fullRead) {
    if (!m_Current || m_Current->rtosLock)
        return;
    VariableItem *item = m_Current;
    item->fullRead = fullRead;
    item->prefix = ' ';
    // Members opened through the pointer are named with "->", which no longer fits the plain
    // value, so they are dropped before pointerJoin is cleared.
    if (item->expanded && item->pointerJoin)
        GuardedRegion([&] { item->Collapse(); });
    item->pointerJoin = 0;
    Read(*item);
    item->fullRead = 1;
    RebuildDisplay();
    UpdateMenuStates();
    RedisplayContents();
}

void VariableWindow::ToggleRtosView() {
    if (!m_Current)
        return;
    VariableItem *item = m_Current;
    item->rtosView = !item->rtosView;
    item->rtosMark = !item->rtosMark;
    // Switching the view off discards the members it had and reads the item afresh; switching it
    // on keeps what is there.
    if (!item->rtosView) {
        item->members.clear();
        item->expanded = 0;
        Read(*item);
    }
    if (Expandable(*item) && !item->expanded)
        GuardedRegion([&] { item->Expand(); });
    if (item->prefix == '*') {
        // The lock makes the ShowValue(0) call below return at once. Without it, that call would
        // reset the prefix to blank and undo the dereferencing.
        item->rtosLock = 1;
        Dereference('*');
    } else {
        item->rtosLock = 0;
    }
    ShowValue(0);
    UpdateMenuStates();
}

// Empty text sets the count back to 0, meaning none is set. Only plain digits are accepted: " 20 "
// gives 20, while "12a" or "-5" leaves the old count in place.
void VariableWindow::SetArrayElements(const std::string &text) {
    if (!m_Current)
        return;
    std::string count = guitext::Cut(Trimmed(text), 79);
    if (count.empty())
        m_Current->elementCount = 0;
    else if (std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c); }))
        m_Current->elementCount = std::atoi(count.c_str());
    // Members already listed were made with the old count, so the array is closed and the next
    // expansion uses the new one.
    if (m_Current->expanded) {
        VariableItem *item = m_Current;
        GuardedRegion([&] { item->Collapse(); });
    }
    RebuildDisplay();
    UpdateContents(nullptr);
}

// Removes a top-level watch with all its members; a member cannot be removed alone.
void VariableWindow::DeleteCurrent() {
    if (!m_Current || m_Current->parent)
        return;
    auto at = std::find_if(m_Variables.begin(), m_Variables.end(),
                           [&](const auto &variable) { return variable->id == m_Current->id; });
    if (at == m_Variables.end())
        return;
    // Cleared before the erase, which frees the item it points to. The display list is rebuilt
    // before anything is redrawn from it.
    m_Current = nullptr;
    m_Variables.erase(at);
    ShowScope();
    RebuildDisplay();
    UpdateMenuStates();
    RedisplayContents();
}

// Fills the chooser from the item's own context rather than the window's, as the two can differ.
void VariableWindow::ChangeContext() {
    if (!m_Current)
        return;
    WindowOptions settings;
    settings.space = m_Current->space;
    settings.task = m_Current->task;
    settings.program = m_Current->program;
    settings.frame = m_Current->frame;
    settings.scope = m_Current->scope;
    settings.ctxFollow = settings.ctxFollowAllowed = settings.ctxAddress = 0;
    settings.ctxProgram = settings.ctxTask = settings.ctxLocation = settings.ctxFrame = 1;
    std::string caption = "Context of: " + m_Current->QualifiedName(kNamePlain);
    ShowContextChooser(*this, settings, caption.c_str(), 1);
}

// Uses the address already known, or tries once more to read it. When there is still none, or no
// code window to open the memory window from, nothing happens.
void VariableWindow::OpenMemory() {
    int failed = GuardedRegion([&] {
        if (!m_Current)
            return;
        if (m_Current->address.empty())
            m_Current->ReadAddress(1);
        if (!m_Current->address.empty() && m_CodeWindow) {
            WindowOptions settings;
            settings.address = m_Current->address;
            m_CodeWindow->OpenMemoryWindow(settings);
        }
    });
    if (failed) {
        cmdManager.DisplayLastError(0);
        Close(1);
    }
}

// The mode is stored even when there is no layout yet. Changing it reads nothing by itself;
// UpdateContents consults it on its next call.
void VariableWindow::SetUpdateMode(int mode) {
    m_UpdateMode = mode;
    if (!m_UI)
        return;
    Element(kVarElemOnEvent).SetToggle(mode == kVarUpdateOnEvent);
    Element(kVarElemFixed).SetToggle(mode == kVarUpdateFixed);
}

// ---- VariableManager

VariableManager::VariableManager()
    : WindowManagerOf<VariableWindow>(kKindVariable, "VariableManager", "Variable", 450, 350) {
    variableManager = this;
}

VariableManager::~VariableManager() {
    // Only the manager currently registered here clears the pointer, so destroying an older one
    // does not cut off a newer one that has replaced it.
    if (variableManager == this)
        variableManager = nullptr;
}

VariableManager *TheVariableManager() { return RegisteredManager(kKindVariable, variableManager); }

void VariableManager::OpenWindow(WindowOptions &settings) {
    OpenWindow(settings, OwningCodeWindow(settings));
}

VariableWindow *VariableManager::OpenWindow(WindowOptions &settings, CodeWindow *codeWindow) {
    return OpenUnder(settings, "Variable Window", 450, 350, codeWindow);
}

// Brings back a hidden window instead of opening an empty one, so that its watches are kept. It
// must belong to the same code window, hold at least one watch and be in the requested space; the
// first match is taken, and null means there is none.
VariableWindow *VariableManager::ShowClosed(WindowOptions &settings, CodeWindow *codeWindow) {
    for (VariableWindow *window : Listed())
        if (!window->visible && window->m_CodeWindow == codeWindow && !window->m_Variables.empty() &&
            window->space.id == settings.space) {
            GetDefaults(settings);
            window->Open(settings, codeWindow);
            return window;
        }
    return nullptr;
}

int VariableManager::CloseWindow(int id) { return CloseShown(id); }

int VariableManager::Update(int id) { return UpdateShown(id); }

void InstallVariableWindows() {
    // The registry takes ownership of the manager; when there is no registry, none is created.
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindVariable, std::make_unique<VariableManager>());
}

// ---- The code window's side

void CodeWindow::ShowVariableWindow(WindowOptions &settings) {
    VariableManager *manager = TheVariableManager();
    // A hidden window is matched by space, so a code window without one goes straight to opening a
    // new window.
    if (manager && space.id != -1) {
        GetContext(settings);
        settings.owner = id;
        if (VariableWindow *closed = manager->ShowClosed(settings, this)) {
            // Closing may have made the code window let go of it; associated again, it is found by
            // DisplayInVariableWindow.
            Associate(closed);
            return;
        }
    }
    OpenVariableWindow(settings);
}

void CodeWindow::DisplayVariable() {
    GwBusyCursor busy;
    DisplaySelection();
}

void CodeWindow::DisplaySelection() {
    std::optional<std::string> selected = Element(kCodeElemSource).TakeSelectedText();
    if (!selected)
        return;
    std::string expression = guitext::Cut(Trimmed(*selected), 255);
    if (!expression.empty())
        DisplayInVariableWindow(expression, location.GetLabel());
}

// Prefers the first visible variable window associated with this code window that is on the same
// task, and opens one only when there is none.
void CodeWindow::DisplayInVariableWindow(const std::string &expression, const std::string &scope) {
    VariableWindow *shown = nullptr;
    for (DebuggerWindow *other : m_AssociatedWindows)
        if (auto *variables = dynamic_cast<VariableWindow *>(other);
            variables && variables->visible && variables->task.id == task.id) {
            shown = variables;
            break;
        }
    if (!shown) {
        WindowOptions settings;
        ShowVariableWindow(settings);
        VariableManager *manager = TheVariableManager();
        // The opened window is looked up by the id left in settings; an id of 0 or less means none
        // was opened, and the expression is then dropped.
        shown = manager && settings.id > 0 ? manager->Lookup(settings.id, 0) : nullptr;
    }
    if (!shown)
        return;
    // A fresh set of options, since those used for opening may have been altered on the way. The
    // code window's own frame goes along, so locals are read where the selection was made.
    WindowOptions settings;
    GetContext(settings);
    settings.variable = expression;
    settings.scope = scope;
    settings.frame = frameId;
    shown->AddFromOptions(settings);
}
