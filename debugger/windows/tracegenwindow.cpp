/*
 * Turns the controls of the trace generation window into "tracebuffer", "trace" and "events"
 * engine commands, and turns the replies back into control states. Toolkit callbacks carry a
 * window id, which is looked up through the manager before a window method runs. Applying reads
 * the controls into members, checks them, sends one command and then updates, so the window ends
 * up showing what the engine reports. Closing a window only hides it, and the manager reuses a
 * hidden window before it makes a new one. A window must go through Create before InitMembers,
 * because the latter writes to controls that Create makes.
 */
#include "debugger/windows/tracegenwindow.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/guievent.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/trace.h"

namespace {

// Set by the manager's constructor and cleared by its destructor; code outside those two reaches
// it through TheTraceGenManager.
TraceGenManager *traceGenManager = nullptr;

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// Gives null when there is no manager, so a callback that arrives then does nothing. Each callback
// below tests the result for that reason.
TraceGenWindow *Window(int windowId) {
    TraceGenManager *manager = TheTraceGenManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// substr from position 0 cannot throw and clamps its length, so a text shorter than the prefix
// simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Sizes in words, in the order the combo box lists them. The box counts items from 1, so entry i
// is item i + 1: "64" is at index 3 and is selected as item 4.
constexpr const char *kSizes[] = {"1", "2", "16", "64", "256", "1024", "4096", "16384"};

// ---- Callbacks

void FileMenuCB(int windowId, int) {
    if (TraceGenWindow *window = Window(windowId))
        window->Close(1);
}

void ViewMenuCB(int windowId, int) {
    if (TraceGenWindow *window = Window(windowId))
        window->ChangeContext(1);
}

void SaveDefaultCB(int windowId, int) {
    if (TraceGenWindow *window = Window(windowId))
        window->SaveAsDefault();
}

void CloseBox(int windowId, int, int) {
    if (TraceGenWindow *window = Window(windowId))
        window->Close(1);
}

void ApplyCB(int windowId, int, const char *) {
    if (TraceGenWindow *window = Window(windowId))
        window->Apply();
}

void CloseCB(int windowId, int, const char *) {
    if (TraceGenWindow *window = Window(windowId))
        window->Close(1);
}

void StartNowCB(int windowId, int, const char *) {
    if (TraceGenWindow *window = Window(windowId))
        window->StartNow();
}

void StopNowCB(int windowId, int, const char *) {
    if (TraceGenWindow *window = Window(windowId))
        window->StopNow();
}

constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kTraceGenClose, "Close", 'C', kMenuCommand, FileMenuCB, 0, "Close this window"},
    kEnd,
};

constexpr MenuItemDef kViewMenu[] = {
    {kTraceGenChangeContext, "Change Context...", 'x', kMenuCommand, ViewMenuCB, 0, "Change data context of window"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kTraceGenSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for tracegen window"},
    kEnd,
};

constexpr MenuBarDef kTraceGenMenuBar[] = {
    {"File", 'F', kFileMenu, "File options"},
    {"View", 'V', kViewMenu, "Change data context of window"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// Built on the first call and then shared by every trace window; being static, the tables outlive
// the windows that are given their address.
const GwMenuTables &TraceGenMenuBar() {
    static const GwMenuTables tables(kTraceGenMenuBar);
    return tables;
}

// The position of an entry is the number the radio reports and the value kept in m_FullAction: 0
// wraps, 1 extracts and goes on, 2 stops. ReadBufferSettings, ShowTraceEvents and
// ApplyTraceSettings rely on this order.
const GwButtonEntry kActionEntries[] = {{kTraceGenWrapOnFull, "Wrap on full      "},
                                        {kTraceGenExtractAndGo, "Extract and go    "},
                                        {kTraceGenStopOnFull, "Stop on full      "},
                                        {0, nullptr}};
const GwButtonTable kActionTable = {1, 3, kActionEntries};

// Zeroing the buffer first means that it reads as an empty string if nothing is written to it.
std::string BoxText(GwEdit *edit) {
    char buffer[80] = {};
    edit->GetText(buffer);
    return buffer;
}

} // namespace

// Reads hexadecimal after 0x, octal after a leading 0, and decimal otherwise: "0x1F" gives 31,
// "017" gives 15 and "19" gives 19. An empty text or a character outside the base gives nullopt,
// as in "019" or a number followed by a blank. The caller takes nullopt as a cue to try the text
// as a symbol. A null pointer counts as empty.
std::optional<long> ParseLocationNumber(const char *text) {
    std::string value = guitext::Cut(text ? text : "", 80);
    std::size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    if (value.empty())
        return std::nullopt;
    // False when no character is left from the given position, which is what rejects a bare "0x".
    // The cast to unsigned char matters because the ctype functions are undefined for negative
    // values.
    auto all = [&](std::size_t from, int (*digit)(int)) {
        if (from >= value.size())
            return false;
        for (std::size_t i = from; i < value.size(); ++i)
            if (!digit(static_cast<unsigned char>(value[i])))
                return false;
        return true;
    };
    auto octal = [](int c) { return c >= '0' && c <= '7' ? 1 : 0; };
    unsigned long long number = 0;
    if (value.size() > 1 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        if (!all(2, [](int c) { return std::isxdigit(c); }))
            return std::nullopt;
        for (std::size_t i = 2; i < value.size(); ++i)
            number = (number * 16 + static_cast<unsigned>(HexDigitValue(value[i]))) & 0xffffffffffULL;
    } else if (value[0] == '0') {
        // A lone "0" has no further digits to check; it skips this test and the loop, leaving the
        // number at 0.
        if (value.size() > 1 && !all(1, octal))
            return std::nullopt;
        for (std::size_t i = 1; i < value.size(); ++i)
            number = (number * 8 + static_cast<unsigned>(value[i] - '0')) & 0xffffffffffULL;
    } else {
        if (!all(0, [](int c) { return std::isdigit(c); }))
            return std::nullopt;
        for (char c : value)
            number = (number * 10 + static_cast<unsigned>(c - '0')) & 0xffffffffffULL;
    }
    // Keeping 40 bits in the loops prevents overflow of the 64-bit product on long input and does
    // not disturb the low 32 bits, which are what is returned. "0x100000004" therefore gives 4.
    return static_cast<long>(number & 0xffffffffULL);
}

// One-shot takes precedence over the wrap flag, and with neither jump direction chosen the command
// asks for no recording. Size 64, location 4096, action 0, wrap 1, stall 0, froms 1 and tos 0 give
// "tracebuffer -size 64 -location 4096 -wrap -nostall -from" and a newline.
std::string TraceBufferCommand(int size, int location, int fullAction, int wrap, int stall, int froms, int tos) {
    std::string command = FormatText("%s -size %d -location %d", "tracebuffer", size, location);
    command += fullAction == 2 ? " -oneshot" : wrap ? " -wrap" : " -nowrap";
    command += stall ? " -stall" : " -nostall";
    command += froms && tos ? " -from -to" : froms ? " -from" : tos ? " -to" : " -norecord";
    return command + "\n";
}

// ---- TraceGenWindow

TraceGenWindow::TraceGenWindow() = default;
TraceGenWindow::~TraceGenWindow() = default;

// Returns 0 before any control is made if the toolkit window cannot be created; DisplayTrace then
// drops the object. The forms are made in an order set by their attachments, since each attachment
// needs a pointer to a form that already exists.
int TraceGenWindow::Create(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Trace Generation", 445, 405, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &TraceGenMenuBar());
    if (!window)
        return 0;
    // The object takes over the toolkit window's id, and the engine requests below are issued
    // under it.
    id = window->id;
    space.id = settings.space;
    program.id = settings.program;

    m_SizeForm = new GwForm(gwWindowManager.NextId());
    m_SizeForm->Create(this, window, 1, 434, 43, {3, "Size and location of buffer", 0});
    window->AddChild(m_SizeForm);
    m_SizeLabel = new GwStatic(gwWindowManager.NextId());
    m_SizeLabel->Initialise(m_SizeForm, 80, 20, {26, "Size (words):", 51, 5, 52, 16, 0});
    m_SizeList = new GwComboBox(gwWindowManager.NextId());
    m_SizeList->Create(this, m_SizeForm, 60, 25, {51, 90, 52, 12, 53, 0, 0});
    m_SizeList->SetItems(kSizes, static_cast<int>(std::size(kSizes)));
    m_LocationLabel = new GwStatic(gwWindowManager.NextId());
    m_LocationLabel->Initialise(m_SizeForm, 60, 20, {26, "Location:", 51, 178, 52, 16, 0});
    m_LocationBox = new GwEdit(gwWindowManager.NextId());
    // The three edit boxes share ApplyCB with the Apply button, so a callback from one of them
    // applies the whole window and not just that field.
    m_LocationBox->Initialise(m_SizeForm, 133, 22, {51, 240, 52, 12, 1, ApplyCB, 0});

    m_OptionsForm = new GwForm(gwWindowManager.NextId());
    m_OptionsForm->Create(this, window, 1, 434, 40,
                          {3, "Trace options", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(m_SizeForm), 0});
    window->AddChild(m_OptionsForm);
    m_FromsBox = new GwToggle(gwWindowManager.NextId());
    m_FromsBox->Initialise(m_OptionsForm, 100, 20, {26, "Jump Froms", 51, 20, 52, 14, 0});
    m_TosBox = new GwToggle(gwWindowManager.NextId());
    m_TosBox->Initialise(m_OptionsForm, 100, 20, {26, "Jump Tos  ", 51, 160, 52, 14, 0});
    m_StallBox = new GwToggle(gwWindowManager.NextId());
    m_StallBox->Initialise(m_OptionsForm, 80, 20, {26, "Stall", 51, 280, 52, 14, 0});

    m_ActionRadio = new GwRadioWindow(gwWindowManager.NextId());
    m_ActionRadio->Init(window, 434, 55,
                        {36, static_cast<const void *>(&kActionTable), 26, "Action when full", 3,
                         "Action to perform when full", 55, 110, 12, kGwAttachWidget, 20,
                         static_cast<GwSubwindow *>(m_OptionsForm), 0});
    window->AddChild(m_ActionRadio);

    m_CommenceForm = new GwForm(gwWindowManager.NextId());
    m_CommenceForm->Create(this, window, 1, 392, 75,
                           {26, "Commence", 3, "Trace commence", 12, kGwAttachWidget, 20,
                            static_cast<GwSubwindow *>(m_ActionRadio), 0});
    window->AddChild(m_CommenceForm);
    m_CommenceBox = new GwEdit(gwWindowManager.NextId());
    m_CommenceBox->Initialise(m_CommenceForm, 362, 20, {51, 8, 52, 18, 53, 0, 1, ApplyCB, 0});
    m_StartNowButton = new GwIconButton(gwWindowManager.NextId());
    m_StartNowButton->Create(m_CommenceForm, 80, 20, {26, "Start Now", 51, 8, 52, 43, 1, StartNowCB, 0});

    // Made before the halt form, although it is attached to the bottom edge, because the halt form
    // is attached to both the commence form and this one.
    m_ButtonForm = new GwForm(gwWindowManager.NextId());
    m_ButtonForm->Create(this, window, 1, 434, 40,
                         {3, "Apply and Close buttons", 12, kGwAttachBottomAligned, 13, kGwAttachForm, 0});
    window->AddChild(m_ButtonForm);
    m_ApplyButton = new GwIconButton(gwWindowManager.NextId());
    m_ApplyButton->Create(m_ButtonForm, 80, 20, {26, "Apply", 51, 70, 52, 12, 1, ApplyCB, 0});
    m_CloseButton = new GwIconButton(gwWindowManager.NextId());
    m_CloseButton->Create(m_ButtonForm, 80, 20, {26, "Close", 51, 245, 52, 12, 1, CloseCB, 0});

    m_HaltForm = new GwForm(gwWindowManager.NextId());
    m_HaltForm->Create(this, window, 1, 392, 80,
                       {26, "Halt", 3, "Trace halt", 12, kGwAttachWidget, 20,
                        static_cast<GwSubwindow *>(m_CommenceForm), 13, kGwAttachWidget, 21,
                        static_cast<GwSubwindow *>(m_ButtonForm), 0});
    window->AddChild(m_HaltForm);
    m_HaltBox = new GwEdit(gwWindowManager.NextId());
    m_HaltBox->Initialise(m_HaltForm, 362, 20, {51, 8, 52, 18, 53, 0, 1, ApplyCB, 0});
    m_StopNowButton = new GwIconButton(gwWindowManager.NextId());
    m_StopNowButton->Create(m_HaltForm, 80, 20, {26, "Stop Now", 51, 8, 52, 43, 1, StopNowCB, 0});
    window->Manage(1);
    return 1;
}

// Binds a new or reused window to a space, clears what it showed before and loads the engine's
// state. The settings are then overwritten with the displayed values, so when DisplayTrace passes
// them on to ApplySettings, that call repeats the engine's values and does not restore older ones.
void TraceGenWindow::InitMembers(WindowOptions &settings) {
    space.id = settings.space;
    program.id = settings.program;
    // Guarded so that a failed refresh costs only the title; the resets and the Update below still
    // run.
    GuardedRegion([&] {
        space.Refresh();
        SetTitle();
    });
    m_Wrap = m_Stall = m_RecordFroms = m_RecordTos = 0;
    m_FromsBox->SetState(0);
    m_TosBox->SetState(0);
    m_StallBox->SetState(0);
    // 3 matches no radio entry and stands for "no action reported". ShowBufferSettings moves the
    // radio only for values below 3, so the selection stays as it is until a reply names an
    // action.
    m_FullAction = 3;
    Update();
    // What the window shows now, the engine's settings, replaces what the caller passed.
    settings.traceBufferLocation = LocationText();
    settings.recordFroms = m_FromsBox->GetState();
    settings.recordTos = m_TosBox->GetState();
    settings.stallForTrace = m_StallBox->GetState();
    settings.traceBufferSize = ShownSize();
    settings.traceFullAction = m_ActionRadio->GetSelected();
}

// Gives 0 when the box has no text or the text is not a number, and ApplyTraceSettings refuses
// that size. The text belongs to the caller and has to be released with free, which accepts null.
int TraceGenWindow::ShownSize() {
    char *text = m_SizeList->GetText();
    int size = text ? std::atoi(text) : 0;
    std::free(text);
    return size;
}

std::string TraceGenWindow::LocationText() { return BoxText(m_LocationBox); }

// The object stays in the manager's list, hidden, ready for DisplayTrace to reuse. An open context
// chooser is put away first and its pointer cleared, so a later Update does not try to refresh it.
// Passing 0 leaves the owning code window's record of this window alone.
void TraceGenWindow::Close(int removeFromOwner) {
    if (contextChooser) {
        contextChooser->Hide();
        contextChooser = nullptr;
    }
    if (visible)
        Hide();
    if (removeFromOwner && m_Owner)
        m_Owner->ForgetWindow(this);
}

// The base class fills in the common fields first, then the trace fields are added. Values come
// from the controls and not the members, so edits that have not been applied yet are included.
void TraceGenWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindTraceGen;
    settings.kindName = "tracegen";
    if (m_Owner)
        settings.owner = m_Owner->id;
    settings.traceBufferLocation = LocationText();
    settings.traceBufferSize = ShownSize();
    settings.recordFroms = m_FromsBox->GetState();
    settings.recordTos = m_TosBox->GetState();
    settings.stallForTrace = m_StallBox->GetState();
    settings.traceFullAction = m_ActionRadio->GetSelected();
}

// Changes the controls only; nothing reaches the engine until Apply. A size that is not in kSizes
// leaves the current selection: 1024 selects item 6, while 100 matches no entry. An action outside
// 0 to 2 likewise leaves the radio as it was.
int TraceGenWindow::ApplySettings(WindowOptions &settings) {
    m_LocationBox->SetText(settings.traceBufferLocation.c_str());
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i)
        if (std::atoi(kSizes[i]) == settings.traceBufferSize)
            m_SizeList->SelectItem(i + 1);
    m_FromsBox->SetState(settings.recordFroms != 0);
    m_TosBox->SetState(settings.recordTos != 0);
    m_StallBox->SetState(settings.stallForTrace != 0);
    if (settings.traceFullAction >= 0 && settings.traceFullAction <= 2)
        m_ActionRadio->SetSelected(settings.traceFullAction);
    return 1;
}

// The space in the choice is replaced by the window's own, so choosing a context cannot move the
// window to another space. The qualified call bypasses this class's ApplySettings, which would
// overwrite the trace controls.
void TraceGenWindow::SetDataContext(const WindowOptions &chosen) {
    WindowOptions settings = chosen;
    settings.space = space.id;
    DebuggerWindow::ApplySettings(settings);
}

void TraceGenWindow::ShowOnSpace(const WindowOptions &settings) {
    Show();
    space.id = settings.space;
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// Reloads the window from the engine within its own context. If the context cannot be entered or
// the space is not connected, the controls keep their values and only the title is redone.
void TraceGenWindow::Update() {
    if (Tracing())
        InfoPrintf("TraceGenWindow::Update() \n");
    // A failure can come before or after the context is pushed, so this flag tells whether there
    // is a push to undo at the end.
    bool pushed = false;
    int failed = GuardedRegion([&] {
        if (contextChooser)
            ChangeContext(0);
        // Throwing is used here to leave the guarded region early; the region then returns nonzero
        // and the title branch below runs.
        if (PushContext(0) != 0)
            ThrowException(42);
        pushed = true;
        space.Refresh();
        if (space.state == GuiSpace::kNotConnected)
            ThrowException(42);
        ShowBufferSettings();
    });
    // Has its own guard because building the title asks the space for its label; a throw from
    // there must not skip PopContext.
    if (failed)
        GuardedRegion([&] { SetTitle(); });
    if (pushed)
        PopContext();
}

// Resets most members before asking, because the parser changes only what the reply mentions.
// m_FullAction is not reset and keeps its earlier value if no line names an action. Returns 0 if
// the request is refused, and ShowBufferSettings then leaves the controls untouched.
int TraceGenWindow::ReadBufferSettings() {
    m_Stall = m_RecordTos = m_RecordFroms = 0;
    m_Wrap = 1;
    m_Size = 1;
    m_Location = 0x7fffffff;
    CommandOutput output;
    if (!cmdManager.Request(id, FormatText("%s -p\n", "tracebuffer"), output, 0))
        return 0;
    // Lines are recognised by how they begin, and the value is whatever follows the equals sign.
    // From "Size of trace buffer = 64", sscanf skips the blank and reads 64; a line without a
    // readable number keeps the default.
    for (const std::string &line : output.lines) {
        std::size_t equals = line.find('=');
        const char *value = equals == std::string::npos ? nullptr : line.c_str() + equals + 1;
        if (StartsWith(line, "Size of trace buffer")) {
            int size = 0;
            if (value && std::sscanf(value, "%d", &size) == 1)
                m_Size = size;
        } else if (StartsWith(line, "Base address of buffer")) {
            unsigned location = 0;
            if (value && std::sscanf(value, "%x", &location) == 1)
                m_Location = static_cast<int>(location);
        } else if (StartsWith(line, "Stalling to store trace addresses")) {
            m_Stall = 1;
        } else if (StartsWith(line, "Not stalling to store trace addresses")) {
            m_Stall = 0;
        } else if (StartsWith(line, "Downloading when jump-trace becomes full")) {
            // This reply sets only actions 0 and 1. One-shot is recognised later, in
            // ShowTraceEvents, from the "trace -p" reply.
            m_Wrap = 0;
            m_FullAction = 1;
        } else if (StartsWith(line, "Wrapping around when jump-trace becomes full")) {
            m_Wrap = 1;
            m_FullAction = 0;
        } else if (StartsWith(line, "Storing Jump-From addresses")) {
            m_RecordFroms = 1;
        } else if (StartsWith(line, "Storing Jump-To addresses")) {
            m_RecordTos = 1;
        }
    }
    return 1;
}

void TraceGenWindow::ShowBufferSettings() {
    if (ReadBufferSettings() != 1)
        return;
    m_LocationBox->SetText(FormatText("0x%.8x", static_cast<unsigned>(m_Location)).c_str());
    // A size that is not among those offered is shown as item 1.
    int item = 1;
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i)
        if (std::atoi(kSizes[i]) == m_Size)
            item = i + 1;
    m_SizeList->SelectItem(item);
    m_StallBox->SetState(m_Stall);
    m_FromsBox->SetState(m_RecordFroms);
    m_TosBox->SetState(m_RecordTos);
    // Must come before the radio is set, because it can change m_FullAction to 2 when the engine
    // reports a one-shot stop.
    ShowTraceEvents();
    if (m_FullAction < 3)
        m_ActionRadio->SetSelected(m_FullAction);
}

// Fills the commence and halt boxes. A user event that starts or stops tracing wins; where there
// is none, the start or stop type from the engine's trace status is shown instead.
void TraceGenWindow::ShowTraceEvents() {
    CommandOutput events;
    if (!cmdManager.Request(id, FormatText("%s -space %d", "events", space.id), events, 0)) {
        // A refusal from the simulator counts as an empty event list. After any other failure both
        // boxes and m_StartImmediate keep their previous contents.
        if (cmdManager.lastErrorCode != kErrorNotOnSimulator) {
            Message("Unable to list events");
            return;
        }
        events.lines.clear();
    }
    std::string commence, halt;
    // If several events start tracing, the last one listed is shown; the same holds for those that
    // stop it.
    for (const std::string &line : UserEventLines(events.lines)) {
        std::string text = guitext::Cut(line, 256);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        GuiEvent event(id, -1, text);
        if (event.traceAction == 1)
            commence = text;
        else if (event.traceAction == 2)
            halt = text;
    }
    // Becomes 1 only if the status says the start is immediate and no user event starts tracing.
    // ApplyTraceSettings uses it to decide whether to turn tracing on again.
    m_StartImmediate = 0;
    if (commence.empty() || halt.empty()) {
        CommandOutput status;
        // The simulator's refusal is not shown; any other failure is.
        if (cmdManager.Request(id, FormatText("%s -p\n", "trace"), status, 0)) {
            for (const std::string &line : status.lines) {
                std::size_t equals = line.find('=');
                // Skips the equals sign and the blank after it, so "Start Type = NONE" yields
                // "NONE". The length test keeps substr from throwing when the line ends at the
                // equals sign.
                std::string value = equals == std::string::npos || equals + 2 > line.size() ? std::string()
                                                                                            : line.substr(equals + 2);
                while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                    value.pop_back();
                // Stays empty for a value not recognised below. The two flags are set while
                // commence or halt is still empty, which is why the texts are assigned only after
                // the value has been classified.
                std::string shown;
                if (value == "NONE") {
                    shown = "None";
                } else if (value == "IMMEDIATE") {
                    shown = "Immediate";
                    if (guitext::Contains(line, "Start Type") && commence.empty())
                        m_StartImmediate = 1;
                } else if (value == "ONE SHOT") {
                    shown = "Stop when buffer is full";
                    if (guitext::Contains(line, "Stop Type") && halt.empty())
                        m_FullAction = 2;
                }
                if (guitext::Contains(line, "Start Type") && commence.empty())
                    commence = shown;
                else if (guitext::Contains(line, "Stop Type") && halt.empty())
                    halt = shown;
            }
        } else if (cmdManager.lastErrorCode != kErrorNotOnSimulator) {
            cmdManager.DisplayLastError(id);
        }
    }
    m_CommenceBox->SetText(commence.c_str());
    m_HaltBox->SetText(halt.c_str());
}

void TraceGenWindow::Apply() {
    InWindowContext(*this, [&] { ApplyTraceSettings(); });
}

// Checks the controls and sends them as one command. Each early return comes before SendSettings,
// so a rejected size or location leaves the engine's buffer settings as they were. The closing
// Update replaces the controls with what the engine then reports.
void TraceGenWindow::ApplyTraceSettings() {
    CommandOutput buffer;
    // This request only finds out whether the target is the simulator; its output is not used, and
    // other failures are left for SendSettings to report.
    if (!cmdManager.Request(id, FormatText("%s -p", "tracebuffer"), buffer, 0) &&
        cmdManager.lastErrorCode == kErrorNotOnSimulator) {
        Message("Can't setup buffer; tracing not supported on the simulator");
        return;
    }
    m_Size = ShownSize();
    // Without a size nothing can be set up, and the alignment has no divisor.
    if (m_Size <= 0) {
        Message("Unable to set the trace parameters");
        return;
    }
    std::string text = guitext::Cut(LocationText(), 79);
    std::size_t start = text.find_first_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start);
    long location = 0;
    // A number is tried first, so only text that does not parse as one is looked up as a symbol.
    // Hexadecimal needs its 0x: "abc" is taken as a symbol name.
    if (std::optional<long> number = ParseLocationNumber(text.c_str())) {
        location = *number;
    } else {
        CommandOutput output;
        bool found = false;
        // If several lines of the reply carry an address, the last one is used.
        if (cmdManager.RequestSymbol(id, "addressof ", text.c_str(), "", output, 0, nullptr))
            for (const std::string &line : output.lines) {
                unsigned value = 0;
                if (std::sscanf(line.c_str(), "0x%x", &value) == 1) {
                    location = value;
                    found = true;
                }
            }
        if (!found) {
            Message(FormatText("Location: unrecognised expression, %s", text.c_str()));
            return;
        }
    }
    // A word is 4 bytes and the buffer must start at a multiple of its own size. With 64 words
    // that is 256 bytes: 0x1100 is accepted, while 0x1080 leaves a remainder of 128 and is
    // refused.
    unsigned long bytes = 4ul * static_cast<unsigned long>(m_Size);
    if ((static_cast<unsigned long>(location) & 0xffffffffUL) % bytes != 0) {
        Message("Buffer location not size-aligned");
        return;
    }
    m_Location = static_cast<int>(static_cast<std::uint32_t>(location));
    m_RecordFroms = m_FromsBox->GetState();
    m_RecordTos = m_TosBox->GetState();
    m_Stall = m_StallBox->GetState();
    // Keeps the action and the wrap flag consistent before the command is built. With no button
    // selected the action becomes 3 and the command falls back to wrapping.
    switch (m_ActionRadio->GetSelected()) {
    case 0:
        m_FullAction = 0, m_Wrap = 1;
        break;
    case 1:
        m_FullAction = 1, m_Wrap = 0;
        break;
    case 2:
        m_FullAction = 2, m_Wrap = 0;
        break;
    default:
        m_FullAction = 3, m_Wrap = 1;
        break;
    }
    // Tracing is turned on again only if the settings went through and the last ShowTraceEvents
    // found an immediate start.
    if (SendSettings() == 1 && m_StartImmediate)
        TraceOn();
    Update();
}

// Returns 1 also when the simulator refuses the command, without a message; 0 means that a failure
// was shown to the user.
int TraceGenWindow::SendSettings() {
    std::string command =
        TraceBufferCommand(m_Size, m_Location, m_FullAction, m_Wrap, m_Stall, m_RecordFroms, m_RecordTos);
    CommandOutput output;
    if (!cmdManager.Request(id, command, output, 0) && cmdManager.lastErrorCode != kErrorNotOnSimulator) {
        Message("Unable to set the trace parameters");
        return 0;
    }
    return 1;
}

// The controls are applied before tracing is turned on, and the final Update comes after it so
// that the start type shown reflects the new state.
void TraceGenWindow::StartNow() {
    InWindowContext(*this, [&] {
        ApplyTraceSettings();
        TraceOn();
        Update();
    });
}

void TraceGenWindow::TraceOn() {
    CommandOutput output;
    if (!cmdManager.Request(id, FormatText("%s -on\n", "trace"), output, 0) &&
        cmdManager.lastErrorCode != kErrorNotOnSimulator)
        Message("Could not start tracing immediately");
}

// Unlike TraceOn, this reports every refusal, including the simulator's.
void TraceGenWindow::StopNow() {
    InWindowContext(*this, [&] {
        CommandOutput output;
        if (!cmdManager.Request(id, FormatText("%s -off\n", "trace"), output, 0))
            Message("Could not stop tracing immediately");
        Update();
    });
}

// The View menu passes 1 for raise; Update passes 0 when a chooser is already open. Following is
// switched off, and program and task are switched on in the settings given to the chooser.
void TraceGenWindow::ChangeContext(int raise) {
    WindowOptions settings;
    settings.ctxFollow = 0;
    settings.ctxFollowAllowed = 0;
    settings.ctxProgram = settings.ctxTask = 1;
    settings.space = space.id;
    settings.program = program.id;
    ShowContextChooser(*this, settings, "Context of: Trace Generation window", raise);
}

// A space id of -1 is shown as disconnected, for example "Trace Generation[2]: Disconnected".
// Otherwise the space supplies its label, so the caller should have refreshed it first.
void TraceGenWindow::SetTitle() {
    m_Title = space.id == -1 ? FormatText("Trace Generation[%d]: Disconnected", m_Number)
                             : FormatText("Trace Generation[%d]: %s", m_Number, space.GetLabel(1).c_str());
    m_Title = guitext::Cut(m_Title, 127);
    window->SetTitle(m_Title.c_str());
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// ---- TraceGenManager

TraceGenManager::TraceGenManager()
    : WindowManagerOf<TraceGenWindow>(kKindTraceGen, "TraceGenManager", "TraceGen", 445, 405) {
    traceGenManager = this;
}

TraceGenManager::~TraceGenManager() {
    // The comparison keeps the destruction of one manager from clearing the pointer to another
    // that was created after it.
    if (traceGenManager == this)
        traceGenManager = nullptr;
}

TraceGenManager *TheTraceGenManager() { return RegisteredManager(kKindTraceGen, traceGenManager); }

// Copies the pointers out of the list, so callers can act on windows without holding an iterator
// on it. The windows still belong to the manager.
std::vector<TraceGenWindow *> TraceGenManager::All() {
    std::vector<TraceGenWindow *> all;
    GwListIterator it(windows);
    while (GwObject *object = it.Next())
        if (auto *window = dynamic_cast<TraceGenWindow *>(object))
            all.push_back(window);
    return all;
}

void TraceGenManager::OpenWindow(WindowOptions &settings) {
    OpenWindow(settings, OwningCodeWindow(settings));
}

TraceGenWindow *TraceGenManager::OpenWindow(WindowOptions &settings, CodeWindow *owner) {
    if (settings.kind != kKindTraceGen)
        return nullptr;
    GetDefaults(settings);
    return DisplayTrace(settings, owner);
}

// Shows a trace window for the space in the settings, with at most one visible per space. Null
// does not always mean failure: it is also returned when such a window was already up and has
// merely been brought forward.
TraceGenWindow *TraceGenManager::DisplayTrace(WindowOptions &settings, CodeWindow *owner) {
    settings.id = -1;
    if (settings.width == -1)
        settings.width = 445;
    if (settings.height == -1)
        settings.height = 405;
    GetDefaults(settings);
    if (settings.space == -1)
        return nullptr;
    std::vector<TraceGenWindow *> all = All();
    for (TraceGenWindow *window : all)
        if (window->visible && window->space.id == settings.space) {
            window->BringForward();
            if (Tracing())
                InfoPrintf("TraceGenManager::DisplayTrace window %x already displayed\n", window->id);
            return nullptr;
        }
    TraceGenWindow *chosen = nullptr;
    // The first hidden window is taken over, keeping its id and its number in the title.
    for (TraceGenWindow *window : all)
        if (!window->visible) {
            chosen = window;
            break;
        }
    if (chosen) {
        if (Tracing())
            InfoPrintf("TraceManager::DisplayTraceGen window %x - InitMembers\n", chosen->id);
        chosen->InitMembers(settings);
    } else {
        auto made = std::make_unique<TraceGenWindow>();
        // A window whose toolkit window could not be made is not kept.
        if (!made->Create(settings)) {
            gwErrorReporter.Error("TraceGenManager::OpenWindow: Unable to create new Trace Generation Window");
            settings.id = -1;
            return nullptr;
        }
        if (Tracing())
            InfoPrintf("TraceManager::DisplayTraceGen created new window %x \n", made->id);
        // From here the manager's list holds the window; until this point a failed Create lets the
        // unique_ptr delete it.
        chosen = made.release();
        // Window ids only grow, so appending keeps the list in ascending id.
        windows.Append(chosen);
        // The number must be set before InitMembers, which puts it in the title.
        chosen->m_Number = TraceGenWindow::nextNumber++;
        chosen->InitMembers(settings);
    }
    // By now InitMembers has put the engine's values into the settings. The id is written back so
    // that the caller learns which window was used, and the window is shown last, once its
    // controls are filled.
    chosen->m_Owner = owner;
    settings.id = chosen->id;
    chosen->ApplySettings(settings);
    chosen->DebuggerWindow::Initialise(settings);
    chosen->ShowOnSpace(settings);
    return chosen;
}

void TraceGenManager::Close(TraceGenWindow *window) {
    if (Tracing())
        InfoPrintf("TraceGenManager::Close()\n");
    if (window)
        window->Close(1);
}

// With -1 the first visible window is closed and no other; with a real id the match is closed even
// if it is hidden. Returns 0 when nothing matched.
int TraceGenManager::CloseWindow(int id) {
    for (TraceGenWindow *window : All()) {
        if (id == -1 ? !window->visible : window->id != id)
            continue;
        window->Close(1);
        return 1;
    }
    return 0;
}

void TraceGenManager::CloseOnSpace(int spaceId) {
    for (TraceGenWindow *window : All())
        if (window->visible && window->space.id == spaceId)
            window->Close(1);
}

// An id of -1 updates every visible window. Hidden ones are passed over even when their id
// matches, since InitMembers reloads a window when it is reused.
int TraceGenManager::Update(int id) {
    if (Tracing())
        InfoPrintf("TraceGenManager::Update(%d)\n", id);
    int updated = 0;
    for (TraceGenWindow *window : All())
        if (window->visible && (id == -1 || window->id == id)) {
            window->Update();
            updated = 1;
        }
    return updated;
}

// Does nothing without a registry. Otherwise the registry receives ownership of the manager, whose
// constructor has already set the pointer used by TheTraceGenManager.
void InstallTraceGenWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindTraceGen, std::make_unique<TraceGenManager>());
}
