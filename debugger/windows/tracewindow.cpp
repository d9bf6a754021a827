/*
 * Shows the jump trace of one space, a page of 1000 records at a time, as parallel index, from and
 * to lists beside a pane with the source or instructions of the selected address. FetchPage asks
 * the engine by text command for the word count, the stored address kinds and the page's words;
 * DisplayPage turns them into rows. Paging, scrolling and stepping share m_Page, m_WordsPerPage
 * and m_Position, which counts words, not records. Closed windows are hidden and reused by the
 * manager; a new one needs Create, then InitMembers, before settings are applied and it is shown.
 */
#include "debugger/windows/tracewindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guilocation.h"
#include "debugger/gui/guitext.h"
#include "debugger/gui/locator.h"
#include "debugger/windows/codewindow.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"

namespace {

// Set by the constructor and cleared by the destructor of TraceManager; TheTraceManager hands it
// to RegisteredManager rather than returning it directly.
TraceManager *traceManager = nullptr;

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// Callbacks carry a window id rather than a pointer, so each looks its window up again and gives
// up on null, which also covers there being no manager.
TraceWindow *Window(int windowId) {
    TraceManager *manager = TheTraceManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Strips the whole run of trailing line ends, so "0x10\r\n" becomes "0x10"; text inside the line
// is untouched, and an empty string stays empty.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// ---- Callbacks

void FileMenuCB(int windowId, int itemId) {
    TraceWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kTraceNew:
        window->m_ExistingDialog->Display();
        break;
    case kTraceLoad:
        // The answer callback given to the dialog in Create does the loading; the text that
        // Display returns is only released here. The save, source and go-to dialogs follow the
        // same pattern.
        std::free(window->m_LoadDialog->Display());
        break;
    case kTraceSave:
        std::free(window->m_SaveDialog->Display());
        break;
    case kTraceLoadSource:
        std::free(window->m_LoadSourceDialog->Display());
        break;
    case kTraceClose:
        TheTraceManager()->Close(window);
        break;
    default:
        break;
    }
}

void SaveDefaultCB(int windowId, int) {
    if (TraceWindow *window = Window(windowId))
        window->SaveAsDefault();
}

void ButtonCB(int windowId, int buttonId, std::intptr_t) {
    TraceWindow *window = Window(windowId);
    if (!window)
        return;
    switch (buttonId) {
    case kTraceFirstPage:
        window->FirstPage();
        break;
    case kTracePreviousPage:
        window->PreviousPage();
        break;
    case kTraceNextPage:
        window->NextPage();
        break;
    case kTraceLastPage:
        window->LastPage();
        break;
    case kTraceGoTo:
        std::free(window->m_GoToPrompt->Display());
        break;
    case kTracePreviousRecord:
        window->PreviousRecord();
        break;
    case kTraceNextRecord:
        window->NextRecord();
        break;
    case kTraceRefresh:
        window->Refresh();
        break;
    default:
        break;
    }
}

void CloseBox(int windowId, int, int) {
    if (TraceWindow *window = Window(windowId))
        TheTraceManager()->Close(window);
}

// Each check box acts only on its own label.
void StatementsCB(int windowId, int state, const char *label) {
    TraceWindow *window = Window(windowId);
    if (window && label && std::strcmp(label, "Statements") == 0)
        window->SetStatements(state);
}

void InstructionsCB(int windowId, int state, const char *label) {
    TraceWindow *window = Window(windowId);
    if (window && label && std::strcmp(label, "Instructions") == 0)
        window->SetInstructionMode(state);
}

void ListSelected(int windowId, int listId, GwListSelection *selection) {
    TraceWindow *window = Window(windowId);
    if (!window)
        return;
    // The toolkit reports its own list id, so it is matched against the three lists to find the
    // kTrace constant that SelectRecord expects.
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        if (window->List(list)->id == listId)
            window->SelectRecord(list, selection);
}

// The user scrolled one list: its new top row is passed on so that SyncScroll can bring the other
// two level with it.
void ListScrolled(int windowId, int listId, int) {
    TraceWindow *window = Window(windowId);
    if (!window)
        return;
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        if (window->List(list)->id == listId)
            window->SyncScroll(listId, window->List(list)->GetScrollPosition());
}

// Installed as the source pane's markerCallback in Create, so that the location marker is put back
// whenever the pane asks for its markers.
void MarkerRepaint(int windowId) {
    if (TraceWindow *window = Window(windowId))
        window->DrawMarker();
}

constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
// Closes a menu's item list. The tables carry no length, so each menu array has to finish with
// this entry.
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kTraceNew, "New Trace...", 'N', kMenuCommand, FileMenuCB, 0,
     "Resets tracing in preparation for a new trace to                          be generated"},
    kSeparator,
    {kTraceLoad, "Load Trace...", 'L', kMenuCommand, FileMenuCB, 0, "Loads a previously saved trace"},
    {kTraceSave, "Save Trace...", 'S', kMenuCommand, FileMenuCB, 0, "Saves the current trace"},
    kSeparator,
    {kTraceLoadSource, "Load Source...", 'T', kMenuCommand, FileMenuCB, 0, "Loads a source file"},
    kSeparator,
    {kTraceClose, "Close", 'C', kMenuCommand, FileMenuCB, 0, "Close this window"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kTraceSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for trace window"},
    kEnd,
};

constexpr MenuBarDef kTraceMenuBar[] = {
    {"File", 'F', kFileMenu, "Load, save and reset tracing"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// Built on the first call and then shared by all trace windows, since the tables hold only
// constant labels and callbacks that take the window id.
const GwMenuTables &TraceMenuBar() {
    static const GwMenuTables tables(kTraceMenuBar);
    return tables;
}

const GwButtonEntry kButtonEntries[] = {
    {kTraceFirstPage, " Start "}, {kTracePreviousPage, "  <<=  "}, {kTraceNextPage, "  =>>  "},
    {kTraceLastPage, " End   "},  {kTraceGoTo, " Go To "},         {kTracePreviousRecord, "Prev"},
    {kTraceNextRecord, "Next"},   {kTraceRefresh, "Refresh"},       {0, nullptr}};
// The 8 is the number of real entries in kButtonEntries, without the closing {0, nullptr}; it has
// to change when a button is added or removed.
const GwButtonTable kButtonTable = {1, 8, kButtonEntries};

// ---- Dialog answers: the client data is the window

TraceWindow *Owner(std::intptr_t client) { return reinterpret_cast<TraceWindow *>(client); }

// This dialog yields no text, so there is no value to release, unlike in the file and go-to
// answers below.
int ExistingAnswered(std::intptr_t client, int result, void *, int) {
    if (result == kGwAccepted)
        Owner(client)->ResetTrace();
    return 0;
}

// The member function is a template argument, so one callback body serves both LoadTrace and
// SaveTrace while still having the plain function type the dialog needs. The value is released
// whether or not the answer was accepted; the action takes it as a std::string and so works on its
// own copy.
template <int (TraceWindow::*Action)(const std::string &)>
int FileAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        (Owner(client)->*Action)(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

// Program -1 marks a file the user picked, as opposed to one named by a trace record; LoadSource
// then gives the reason when the file cannot be opened.
int LoadSourceAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->LoadSource(static_cast<const char *>(value), -1);
    std::free(value);
    return 0;
}

int GoToAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->GoToRecord(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

} // namespace

// Gives the name without a final ".trc", as LoadTrace needs to build both file names: "run.trc"
// and "run" both give "run". The size test leaves a path that is nothing but ".trc" unchanged.
std::string TraceFileBase(const std::string &path) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".trc") == 0)
        return path.substr(0, path.size() - 4);
    return path;
}

// Looks at the first ".trc" only and drops it when it ends the path. "run.trc" gives "run", but
// "a.trc.trc" is kept whole, because its first match at 1 ends at 5 and not at 9.
std::string TraceSaveName(const std::string &path) {
    std::size_t at = path.find(".trc");
    if (at != std::string::npos && at + 4 == path.size())
        return path.substr(0, at);
    return path;
}

// Compares the start of the text after the last dot, so "x.lib" and "x.lib2" both count as object
// files. The match is case-sensitive, and a name without a dot is never one.
bool IsObjectFileName(const std::string &path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string_view extension = std::string_view(path).substr(dot + 1);
    for (const char *kind : {"lib", "lku", "dbg", "zob"})
        if (StartsWith(extension, kind))
            return true;
    return false;
}

// ---- TraceWindow

TraceWindow::TraceWindow() = default;
TraceWindow::~TraceWindow() = default;

// Runs the region with this window's engine context pushed and pops it again even if the region
// throws. The result is nonzero when something was thrown, including when the push itself failed
// and the region never ran. A plain return inside the region leaves only the region and counts as
// success, which is why callers keep a separate `done` flag.
template <class Region> int TraceWindow::InContext(Region &&region) {
    bool pushed = false;
    int failed = GuardedRegion([&] {
        if (PushContext(0) != 0) {
            ThrowException(kGuiNoEngineData);
        }
        pushed = true;
        region();
    });
    // Popping without a successful push would remove a context that belongs to someone else.
    if (pushed)
        PopContext();
    return failed;
}

// Builds the toolkit window, its panes and its dialogs, and returns 0 if the main window could not
// be made. The members that describe the trace are not ready yet: InitMembers must follow before a
// page is shown.
int TraceWindow::Create(const WindowOptions &settings) {
    WindowOptions sized = settings;
    if (sized.width == -1)
        sized.width = 550;
    if (sized.height == -1)
        sized.height = 700;
    GwWindowDesc desc{0, "Trace", 550, 700, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, sized, &TraceMenuBar());
    if (!window) {
        std::fputs("TraceWindow::TraceWindow(): Failed to create main window.\n", stdout);
        return 0;
    }
    id = window->id;
    space.id = settings.space;
    program.id = settings.program;

    // The panes are attached to one another by pointer, so the order of creation matters: the
    // toggles hang on the buttons, the lists on the toggles and on the list before them, and the
    // source pane on the from list.
    m_Buttons = new GwButtonWindow(gwWindowManager.NextId());
    m_Buttons->Init(window, 440, 50,
                    {36, static_cast<const void *>(&kButtonTable), 1, ButtonCB, 26, "Browse Commands", 3,
                     "Commands for this task", 0});
    window->AddChild(m_Buttons);
    m_Toggles = new GwForm(gwWindowManager.NextId());
    m_Toggles->Create(this, window, 1, 539, 40,
                      {3, "Toggles", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(m_Buttons), 0});
    window->AddChild(m_Toggles);
    m_StatementsBox = new GwToggle(gwWindowManager.NextId());
    m_StatementsBox->Initialise(m_Toggles, 100, 30, {26, "Statements", 51, 10, 52, 0, 1, StatementsCB, 0});
    m_InstructionsBox = new GwToggle(gwWindowManager.NextId());
    m_InstructionsBox->Initialise(m_Toggles, 100, 30, {26, "Instructions", 51, 130, 52, 0, 1, InstructionsCB, 0});
    m_PageLabel = new GwStatic(gwWindowManager.NextId());
    m_PageLabel->Initialise(m_Toggles, 75, 20, {26, "Current Page:", 51, 310, 52, 14, 0});
    m_PageBox = new GwEdit(gwWindowManager.NextId());
    m_PageBox->Initialise(m_Toggles, 110, 22, {51, 387, 52, 9, 53, 0, 0});

    auto *toggles = static_cast<GwSubwindow *>(m_Toggles);
    m_IndexList = new GwListSubwindow(gwWindowManager.NextId());
    m_IndexList->Create(window, 70, 0,
                        {26, "Index", 3, "Index of Jump Record", 12, kGwAttachWidget, 20, toggles, 11,
                         kGwAttachNone, 15, 22, 13, kGwAttachNone, 17, 55, 31, 19, 1, ListSelected, 32,
                         ListScrolled, 0});
    window->AddChild(m_IndexList);
    window->SetKeysControl(m_IndexList->handle);
    m_FromList = new GwListSubwindow(gwWindowManager.NextId());
    m_FromList->Create(window, 115, 0,
                       {26, "Jump From Address", 3, "Address from which jump occurred. Click to locate source", 12,
                        kGwAttachWidget, 20, toggles, 10, kGwAttachWidget, 18,
                        static_cast<GwSubwindow *>(m_IndexList), 11, kGwAttachNone, 15, 61, 13, kGwAttachNone, 17,
                        55, 31, 0, 1, ListSelected, 32, ListScrolled, 0});
    window->AddChild(m_FromList);
    m_ToList = new GwListSubwindow(gwWindowManager.NextId());
    m_ToList->Create(window, 115, 0,
                     {26, "Jump To Address", 3, "Address to which jump occurred. Click to locate source", 12,
                      kGwAttachWidget, 20, toggles, 10, kGwAttachWidget, 18, static_cast<GwSubwindow *>(m_FromList),
                      13, kGwAttachNone, 17, 55, 31, 0, 1, ListSelected, 32, ListScrolled, 0});
    window->AddChild(m_ToList);
    m_Source = new GwSourceWindow(gwWindowManager.NextId());
    m_Source->Initialise(window, 520, 0,
                         {26, "Source Code", 3, "Source code.", 12, kGwAttachWidget, 20,
                          static_cast<GwSubwindow *>(m_FromList), 13, kGwAttachForm, 0});
    window->AddChild(m_Source);
    window->Manage(1);
    m_Source->markerCallback = MarkerRepaint;

    // The dialogs hand this pointer back as client data, and the answer callbacks cast it to a
    // TraceWindow without any check. The window owns the dialogs, so they do not outlive it.
    const void *self = static_cast<const void *>(this);
    m_ExistingDialog = std::make_unique<GwMessageDialog>(&gwApplication);
    m_ExistingDialog->Initialise(
        window, {26, "Existing Trace", 59, "Delete existing trace ?", 58, 20, 1, ExistingAnswered, 2, self, 0});
    m_LoadDialog = std::make_unique<GwFileDialog>(&gwApplication);
    m_LoadDialog->Initialise(
        window, {26, "Load Trace", 57, "*.trc", 1, FileAnswered<&TraceWindow::LoadTrace>, 2, self, 0});
    m_SaveDialog = std::make_unique<GwFileDialog>(&gwApplication);
    m_SaveDialog->Initialise(
        window, {26, "Save Trace", 57, "*.trc", 58, 25, 1, FileAnswered<&TraceWindow::SaveTrace>, 2, self, 0});
    m_LoadSourceDialog = std::make_unique<GwFileDialog>(&gwApplication);
    m_LoadSourceDialog->Initialise(window, {26, "LoadSource", 1, LoadSourceAnswered, 2, self, 0});
    m_GoToPrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    m_GoToPrompt->Initialise(window, {26, "Go To Record", 59, "Record location :", 1, GoToAnswered, 2, self, 0});

    // With no slots, FetchPage can store no words; InitMembers gives the vector its real size.
    m_PageWords.clear();
    m_TotalWords = 0;
    return 1;
}

// Puts the window back to an empty first page, for a new window, for a reused one and after a
// reset. Null settings, as ResetTrace passes, keep the space, the program and the geometry as they
// are.
void TraceWindow::InitMembers(const WindowOptions *settings) {
    if (settings) {
        space.id = settings->space;
        program.id = settings->program;
        WindowOptions sized = *settings;
        if (sized.width == -1)
            sized.width = 550;
        if (sized.height == -1)
            sized.height = 700;
        SetGeometry(sized);
    }
    m_RecordsPerPage = 1000;
    // Zero words per page means "not known yet". FetchPage calls ReadTraceParameters, which sets
    // the value, before it divides the trace into pages.
    m_Page = m_Position = m_WordsPerPage = 0;
    m_StoreFrom = 1;
    m_StoreTo = 0;
    m_Statements = 0;
    m_SourceFile.clear();
    m_TraceFile.clear();
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        List(list)->DeleteAllItems();
    m_Source->Clear();
    m_StatementsBox->SetState(0);
    m_InstructionsBox->SetState(0);
    m_InstructionMode = 0;
    // -1 stands for no marked line; DrawMarker draws only for lines above 0.
    m_MarkerLine = -1;
    ShowSpace();
    m_Source->mode = 1;
    // A record takes two words when both its addresses are stored, so the largest page is 2 * 1000
    // = 2000 words.
    m_PageWords.assign(static_cast<std::size_t>(2 * m_RecordsPerPage), std::nullopt);
    m_TotalWords = 0;
    // FetchPage throws when the engine does not answer; the guard keeps that from ending the
    // setup, and the window then simply starts out empty.
    GuardedRegion([&] { FetchPage(); });
}

// Hides the window without destroying it. It stays in the manager's list, where DisplayTrace can
// pick it up for another space. The owner is told only on request.
void TraceWindow::Close(int removeFromOwner) {
    if (visible)
        Hide();
    if (removeFromOwner && m_Owner)
        m_Owner->ForgetWindow(this);
}

void TraceWindow::Dump() {
    if (!Tracing())
        return;
    InfoPrintf("TraceWindow %d: m_Title='%s', m_bVisible=%d m_Deleted=%d m_Space.GetId()=%d \n", id, m_Title.c_str(),
               visible, m_Deleted, space.id);
    InfoPrintf("\t--------\n");
}

void TraceWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindTrace;
    settings.kindName = "trace";
    settings.traceFile = m_TraceFile;
    settings.file = m_SourceFile;
    settings.showStatements = m_StatementsBox->GetState();
    settings.instructions = m_InstructionsBox->GetState();
    // Selections are saved counting from 1, so row 4 becomes 5 and -1 means none. The to selection
    // is saved only when the from list has none.
    int from = SelectedRow(kTraceFromList);
    settings.fromSelect = from >= 0 ? from + 1 : -1;
    int to = SelectedRow(kTraceToList);
    settings.toSelect = from < 0 && to >= 0 ? to + 1 : -1;
    if (m_Owner)
        settings.owner = m_Owner->id;
}

void TraceWindow::Initialise(WindowOptions &settings) {
    space.id = settings.space;
    // The refresh talks to the engine and may throw; the window is still shown afterwards as long
    // as it has a space.
    GuardedRegion([&] { space.Refresh(); });
    if (space.id != -1)
        Show();
}

// Loads the named files, then sets the check boxes and, separately, the modes behind them:
// SetState concerns the box, while SetStatements and SetInstructionMode change what the window
// displays.
int TraceWindow::ApplySettings(WindowOptions &settings) {
    DebuggerWindow::ApplySettings(settings);
    if (!settings.file.empty())
        LoadSource(settings.file, -1);
    if (!settings.traceFile.empty())
        LoadTrace(settings.traceFile);
    m_StatementsBox->SetState(settings.showStatements != 0);
    SetStatements(settings.showStatements != 0);
    m_InstructionsBox->SetState(settings.instructions != 0);
    SetInstructionMode(settings.instructions != 0);
    return 1;
}

// Maps a kTrace list constant to its widget; a value other than the index or from constant gives
// the to list.
GwListSubwindow *TraceWindow::List(int list) const {
    return list == kTraceIndexList ? m_IndexList : list == kTraceFromList ? m_FromList : m_ToList;
}

// The first selected row on the current page, counting from 0, or -1 when nothing is selected. It
// is a row of the page, not a record number.
int TraceWindow::SelectedRow(int list) const {
    GwListSelection *selection = List(list)->GetSelection();
    return selection->count > 0 ? selection->indices[0] : -1;
}

// Rounds up so that a part-filled last page counts: 2500 words at 1000 a page give (2500 + 999) /
// 1000 = 3. It is 0 while the page size is unknown.
int TraceWindow::Pages() const {
    return m_WordsPerPage > 0 ? (m_TotalWords + m_WordsPerPage - 1) / m_WordsPerPage : 0;
}

// Asks the engine which addresses the trace stores and derives the page size in words from that.
// Paging methods call it before they calculate, because the buffer settings may have changed since
// the last page was shown.
void TraceWindow::ReadTraceParameters() {
    m_StoreFrom = m_StoreTo = 0;
    CommandOutput output;
    if (cmdManager.Request(id, FormatText("%s -p\n", "tracebuffer"), output, 0)) {
        for (const std::string &line : output.lines) {
            if (StartsWith(line, "Storing Jump-From addresses"))
                m_StoreFrom = 1;
            if (StartsWith(line, "Storing Jump-To addresses"))
                m_StoreTo = 1;
        }
        // A page stays at 1000 records: 2000 words when each record holds a from and a to address,
        // 1000 when it holds one. If neither is reported, the words are treated as from addresses,
        // so that one list is always in use.
        if (m_StoreFrom && m_StoreTo) {
            m_WordsPerPage = 2 * m_RecordsPerPage;
        } else if (m_StoreFrom || m_StoreTo) {
            m_WordsPerPage = m_RecordsPerPage;
        } else {
            m_WordsPerPage = m_RecordsPerPage;
            m_StoreFrom = 1;
        }
        return;
    }
    // Not being on a simulator is an expected case and passes without a message. After any failure
    // the window falls back to from addresses only, so m_WordsPerPage is still above 0 for the
    // divisions that follow.
    if (cmdManager.lastErrorCode != kErrorNotOnSimulator)
        Message("Unable to read the trace parameters");
    m_WordsPerPage = m_RecordsPerPage;
    m_StoreFrom = 1;
    m_StoreTo = 0;
}

// Reads the word count, then the parameters, then the words of page m_Page into m_PageWords. It
// throws if the status request fails, so it has to run inside InContext or a guarded region. The
// order matters: the dump command is built from the page size that the parameters give.
void TraceWindow::FetchPage() {
    if (space.id == -1)
        return;
    CommandOutput status;
    if (!cmdManager.Request(id, FormatText("%s -p\n", "trace"), status, 0))
        ThrowException(45);
    for (const std::string &line : status.lines)
        if (StartsWith(line, "Number of trace words uploaded")) {
            // The count follows the equals sign: "Number of trace words uploaded = 2500" gives
            // 2500, as atoi skips the blank. A line without the sign leaves the earlier count in
            // place.
            std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                m_TotalWords = std::atoi(line.c_str() + equals + 1);
            break;
        }
    ReadTraceParameters();
    if (m_TotalWords == 0)
        return;
    // Start and count are in words. With both addresses stored, page index 2 starts at 2 * 2000 =
    // 4000 and asks for 2000 words.
    std::string command = FormatText("%s %s -start %d -c %d\n", "tracedump", m_Statements ? "-s" : "",
                                     m_Page * m_WordsPerPage, m_WordsPerPage);
    bool done = false;
    int failed = GuardedRegion([&] {
        CommandOutput words;
        if (!cmdManager.Request(id, command, words, 1))
            return;
        // The reply may have more lines than there are slots; the surplus is ignored instead of
        // being written past the end.
        std::size_t limit = std::min(words.lines.size(), m_PageWords.size());
        for (std::size_t i = 0; i < limit; ++i)
            m_PageWords[i] = WithoutLineEnd(words.lines[i]);
        done = true;
    });
    // A refused request leaves the region by a plain return, which is not reported as a failure,
    // so both the flag and the result are tested.
    if (failed || !done)
        Message("Problem encountered whilst dumping trace.");
}

// Fetches the current page again and rebuilds the page box and the three lists from it. The
// changes of m_Page and m_Position have to be made first, as this method only reads them.
void TraceWindow::DisplayPage() {
    if (space.id == -1)
        return;
    InContext([&] { FetchPage(); });
    // m_Page counts from 0 and the box from 1, so page index 2 of 5 pages is shown as "3 of 5".
    m_PageBox->SetText(m_TotalWords == 0 ? "No Pages" : FormatText("%d of %d", m_Page + 1, Pages()).c_str());
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        List(list)->DeleteAllItems();
    if (m_TotalWords == 0 || m_WordsPerPage <= 0)
        return;
    // A full page if that many words remain, else the remainder: with 2500 words and 1000 a page,
    // page index 2 has 500 left and 2500 % 1000 = 500. The clamp keeps the count within the slots
    // of m_PageWords.
    int n = m_TotalWords - m_Page * m_WordsPerPage >= m_WordsPerPage ? m_WordsPerPage : m_TotalWords % m_WordsPerPage;
    n = std::clamp(n, 0, static_cast<int>(m_PageWords.size()));
    // With both addresses stored, a last word without its partner is dropped so that the from and
    // to lists keep the same length.
    bool both = m_StoreFrom && m_StoreTo;
    if (both && n % 2 == 1)
        --n;
    std::vector<std::string> index, from, to;
    auto text = [&](int i) { return guitext::Cut(m_PageWords[static_cast<std::size_t>(i)].value_or(""), 100); };
    // Record numbers start at 1 and run on across pages: page index 2 begins with 2 * 1000 + 1 =
    // 2001.
    long first = static_cast<long>(m_RecordsPerPage) * m_Page + 1;
    // `i` counts words and `k` counts rows. With both addresses stored, words 0 and 1 fill row 0,
    // words 2 and 3 fill row 1, and so on; otherwise each word is a row of the one list in use.
    for (int i = 0, k = 0; i < n; ++k) {
        index.push_back(FormatText("%9ld", first + k));
        if (both) {
            from.push_back(text(i++));
            if (i < n)
                to.push_back(text(i++));
        } else {
            (m_StoreTo ? to : from).push_back(text(i++));
        }
    }
    // Turns the word position into a row of this page. With two words a record, position 4010
    // gives 4010 % 2000 = 10 and 10 / 2 = row 5; with one word a record the divisor is 1.
    int top = (m_Position % m_WordsPerPage) / std::max(1, m_WordsPerPage / m_RecordsPerPage);
    for (auto [list, rows] : {std::pair{m_IndexList, &index}, {m_FromList, &from}, {m_ToList, &to}}) {
        if (rows->empty())
            continue;
        // These pointers refer to the strings in the row vectors, which stay alive and unchanged
        // until SetItems has been called.
        std::vector<const char *> items;
        for (const std::string &row : *rows)
            items.push_back(row.c_str());
        list->SetItems(items.data(), static_cast<int>(items.size()));
        list->SetTopIndex(top);
    }
}

void TraceWindow::FirstPage() {
    if (space.id == -1)
        return;
    m_Page = 0;
    m_Position = 0;
    DisplayPage();
}

void TraceWindow::PreviousPage() {
    if (space.id == -1)
        return;
    // The page is only worked out inside the context. DisplayPage runs after it, since it pushes a
    // context of its own, and only if the page really changed.
    bool show = false;
    InContext([&] {
        ReadTraceParameters();
        if (m_Page > 0) {
            --m_Page;
            // Keeps the offset within the page, so the lists stay scrolled to the same row: at
            // 1000 words a page, position 2300 on page index 2 becomes 1300 on page index 1.
            m_Position = m_Page * m_WordsPerPage + m_Position % m_WordsPerPage;
            show = true;
        }
    });
    if (show)
        DisplayPage();
}

void TraceWindow::NextPage() {
    if (space.id == -1)
        return;
    bool show = false;
    InContext([&] {
        ReadTraceParameters();
        int pages = Pages();
        if (m_Page < pages - 1) {
            ++m_Page;
            m_Position = m_Page * m_WordsPerPage + m_Position % m_WordsPerPage;
            // The trace may have become shorter since the page was shown. The window then goes
            // back to what is now the last page, at its first row.
            show = true;
        } else if (pages > 0 && m_Page > pages - 1) {
            m_Page = pages - 1;
            m_Position = m_Page * m_WordsPerPage;
            show = true;
        }
    });
    if (show)
        DisplayPage();
}

void TraceWindow::LastPage() {
    if (space.id == -1)
        return;
    bool show = false;
    InContext([&] {
        ReadTraceParameters();
        // Aims for the last screenful instead of the top of the last page: 2500 words with 40
        // visible rows give position 2460, on page index 2 at 1000 words a page. If the whole
        // trace fits in the list, nothing moves.
        int p = m_TotalWords - m_IndexList->GetVisibleItemCount();
        if (p > 0) {
            m_Position = p;
            m_Page = p / m_WordsPerPage;
            show = true;
        }
    });
    if (show)
        DisplayPage();
}

// Takes a record number counting from 1, as the index list shows it. With two words a record,
// record 1500 becomes position 1499 * 2 = 2998, which is page index 1 and, in DisplayPage, row 998
// / 2 = 499.
void TraceWindow::GoToRecord(const char *text) {
    if (space.id == -1)
        return;
    bool show = false;
    InContext([&] {
        ReadTraceParameters();
        if (m_TotalWords == 0)
            return;
        // Text that is not a number leaves this at 0, which gives a negative position and so leads
        // to the first record.
        long record = 0;
        std::sscanf(text ? text : "", "%ld", &record);
        long position = (record - 1) * (m_WordsPerPage / m_RecordsPerPage);
        if (position < 0)
            position = 0;
        // Past the end, the position goes to two words before it, which is the start of the last
        // record when both addresses are stored.
        if (position >= m_TotalWords)
            position = m_TotalWords - 2;
        // A trace of one word: two words before its end lies before its start.
        if (position < 0)
            position = 0;
        m_Position = static_cast<int>(position);
        m_Page = m_Position / m_WordsPerPage;
        show = true;
    });
    if (show)
        DisplayPage();
}

void TraceWindow::Refresh() {
    InContext([&] { FetchPage(); });
}

// Returns 0 when nothing was attempted: an empty path, a file that cannot be opened, or no space.
// Once the engine has been asked it returns 1, even if the load failed and a message was shown.
int TraceWindow::LoadTrace(const std::string &path) {
    if (path.empty())
        return 0;
    std::string base = TraceFileBase(path);
    std::string data = base + ".trc", include = base + ".in";
    // Both must be regular files: looked at without waiting on a pipe or reading a device.
    for (const std::string &file : {data, include}) {
        std::string why;
        // Opened only to find out whether it can be; the engine reads the files itself from the
        // base name, so the descriptor is closed at once.
        int fd = OpenUserFileDescriptor(file, why);
        if (fd < 0) {
            Message(FormatText("Either %s, %s or both couldn't be opened\n%s: %s", data.c_str(),
                               include.c_str(), file.c_str(), why.c_str()));
            return 0;
        }
        ::close(fd);
    }
    if (space.id == -1)
        return 0;
    bool done = false;
    int failed = InContext([&] {
        CommandOutput output;
        // The command takes the name without extension, quoted so that a path with blanks remains
        // one word.
        if (!cmdManager.Request(id, FormatText("%s %s\n", "traceload", QuoteCommandWord(base).c_str()), output, 1))
            return;
        FetchPage();
        // A name here also marks the trace as being on file, so SaveUnsavedTrace will not ask
        // about it.
        m_TraceFile = guitext::Cut(base, 511);
        done = true;
    });
    if (failed || !done)
        Message("Problem encountered whilst loading trace.");
    UpdateAllWindows(-1);
    GuardedRegion([&] { SetTitle(); });
    m_Page = 0;
    FirstPage();
    return 1;
}

// The engine writes the file; this method only sends the command, with -s when the Statements box
// is ticked. It returns 1 in all cases and reports trouble by message.
int TraceWindow::SaveTrace(const std::string &path) {
    std::string name = TraceSaveName(path);
    bool done = false;
    int failed = InContext([&] {
        std::string command = m_StatementsBox->GetState()
                                  ? FormatText("%s %s -s\n", "tracedump", QuoteCommandWord(name).c_str())
                                  : FormatText("%s %s\n", "tracedump", QuoteCommandWord(name).c_str());
        CommandOutput output;
        if (!cmdManager.Request(id, command, output, 1))
            return;
        // Set only after the engine accepted the command, as SaveUnsavedTrace takes a non-empty
        // name to mean that the trace has been saved.
        m_TraceFile = guitext::Cut(name, 511);
        done = true;
    });
    if (failed || !done)
        Message("Problem encountered whilst saving trace.");
    return 1;
}

// Asks the engine to clear the trace, then resets the window whether or not that worked.
// DisplayPage fetches again, so the lists show what the engine still holds.
void TraceWindow::ResetTrace() {
    if (space.id == -1)
        return;
    int failed = InContext([&] {
        CommandOutput output;
        if (!cmdManager.Request(id, FormatText("%s -clear\n", "trace"), output, 1))
            Message("Problem encountered whilst resetting.");
    });
    if (failed)
        Message("Problem encountered whilst resetting.");
    InitMembers(nullptr);
    DisplayPage();
}

// Asks the user about a visible window whose trace has words but no file name. Without words there
// is nothing to lose, and an old name is dropped so that it cannot make a later trace look saved.
void TraceWindow::SaveUnsavedTrace() {
    if (!visible)
        return;
    if (m_TotalWords == 0) {
        m_TraceFile.clear();
        return;
    }
    if (!m_TraceFile.empty())
        return;
    Raise();
    // These two dialogs have no answer callback; the reply is taken from Display's return value
    // instead. Declining the question or choosing no file leaves the trace unsaved.
    GwMessageDialog question(&gwApplication);
    question.Initialise(window, {58, 20, 26, "Unsaved Trace Exists", 59, "Save unsaved trace data ?", 61, 1, 0});
    if (question.Display() != kGwAccepted)
        return;
    GwFileDialog chooser(&gwApplication);
    chooser.Initialise(window, {26, "Save Trace Data", 57, "*.trc", 58, 25, 61, 1, 0});
    char *chosen = chooser.Display();
    if (!chosen)
        return;
    // Copied first, because the dialog's text is freed before SaveTrace uses the name.
    std::string name = chosen;
    std::free(chosen);
    SaveTrace(name);
}

void TraceWindow::SetTitle() {
    m_Title = space.id == -1 ? FormatText("Trace[%d]: Disconnected", m_Number)
                             : FormatText("Trace[%d]: %s", m_Number, space.GetLabel(1).c_str());
    m_Title = guitext::Cut(m_Title, 127);
    window->SetTitle(m_Title.c_str());
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// Refresh comes before SetTitle so that the title shows the current label; if it throws, the old
// title stays. New Trace is then disabled for a space that is not connected, in either case.
void TraceWindow::ShowSpace() {
    GuardedRegion([&] {
        space.Refresh();
        SetTitle();
    });
    window->SetMenuSensitive(kTraceNew, space.state != GuiSpace::kNotConnected);
}

void TraceWindow::SetStatements(int on) {
    m_Statements = on != 0;
    DisplayPage();
}

// ---- Record browsing

void TraceWindow::SelectRecord(int list, GwListSelection *selection) {
    // Row counted from 0, or -1 for no selection, in which case the code below still clears the
    // other list and the marker.
    int n = selection && selection->count > 0 ? selection->indices[0] : -1;
    // The index list is there to be read, not picked from: a click on it is undone, and the
    // selection in the address lists stays.
    if (list == kTraceIndexList) {
        m_IndexList->DeselectAll();
        return;
    }
    GwListSubwindow *chosen = List(list), *other = List(list == kTraceFromList ? kTraceToList : kTraceFromList);
    std::optional<std::string> text;
    if (n >= 0) {
        // Selecting a row may scroll the list, so its top row is noted first and put back
        // afterwards.
        int top = chosen->GetScrollPosition();
        chosen->SelectItem(n, 0, 1);
        chosen->SetTopIndex(top);
        text = chosen->GetItemText(n);
    }
    (list == kTraceFromList ? lastFromRow : lastToRow) = n;
    // At most one of the two address lists keeps a selection. NextRecord, PreviousRecord and
    // GetSettings depend on this to tell which half of a record is current, as they ask the from
    // list first.
    other->DeselectAll();
    m_MarkerLine = -1;
    m_Source->RedrawMarkers();
    if (!text || text->empty())
        return;
    unsigned long address = 0;
    // Rows are expected to start with a hexadecimal address such as "0x1f4"; any other text is
    // selected but leads nowhere.
    if (std::sscanf(text->c_str(), "0x%lx", &address) != 1 || space.id == -1)
        return;
    InContext([&] {
        if (m_InstructionMode)
            LocateInstruction(static_cast<long>(address));
        else
            LocateSource(static_cast<long>(address));
    });
}

// Finds the source line for an address in three steps: the statement at the address, the program
// that has a section covering it, and then the file. If any step finds nothing, the source pane
// stays as it is.
void TraceWindow::LocateSource(long address) {
    // Addresses travel as signed 32-bit decimal numbers.
    long value = static_cast<std::int32_t>(static_cast<std::uint32_t>(address));
    CommandOutput statement;
    if (!cmdManager.Request(id, FormatText("%s %li\n", "statement", value), statement, 0) || statement.lines.empty())
        return;
    // A reply that starts with "<>" is taken to mean that no statement belongs to the address.
    if (StartsWith(statement.lines[0], "<>"))
        return;
    CommandOutput programs;
    if (!cmdManager.Request(id, FormatText("%s -all\n", "program"), programs, 0))
        return;
    // The statement reply does not say which program it belongs to, so the sections of each
    // enabled program are searched, one request a program, up to the first that covers the
    // address.
    int found = -1;
    for (const std::string &line : programs.lines) {
        int programId = -1;
        if (StartsWith(line, "disabled ") || std::sscanf(line.c_str(), "program %d", &programId) != 1)
            continue;
        CommandOutput sections;
        if (!cmdManager.Request(id, FormatText("%s %d\n", "program", programId), sections, 0))
            continue;
        for (const std::string &section : sections.lines) {
            // The 255 in the format leaves room for the closing zero; the two numbers must change
            // together.
            char name[256];
            unsigned low = 0, high = 0;
            if (std::sscanf(section.c_str(), "section: %255s %x - %x", name, &low, &high) != 3)
                continue;
            // The bounds are made signed like `value`, so that high addresses compare correctly:
            // 0xfffffff0 becomes -16 on both sides. The lower bound belongs to the section, the
            // upper one does not.
            auto signedOf = [](unsigned v) { return static_cast<std::int32_t>(v); };
            if (signedOf(low) <= value && value < signedOf(high)) {
                found = programId;
                break;
            }
        }
        if (found != -1)
            break;
    }
    if (found == -1)
        return;
    // Done before the source is looked up, so that the engine context and the window agree on the
    // program found.
    SetContextProgram(found);
    program.id = found;
    GuiLocation location;
    location.Parse(WithoutLineEnd(statement.lines[0]), 0);
    if (location.count < 1 || location.entries.empty())
        return;
    std::string file = location.entries[0].module;
    int line = location.entries[0].line;
    m_Source->mode = 1;
    // Passing the program found, not -1, keeps LoadSource quiet when the source is simply not
    // there. The marker is set only once the file is in the pane, as its line number refers to
    // that text.
    if (!LoadSource(file, found))
        return;
    m_MarkerLine = line;
    m_Source->LocateTo(line);
    m_Source->RedrawMarkers();
}

// Selects the instruction in the listing already in the pane if it is there, and otherwise fetches
// a new listing around the address and searches again.
void TraceWindow::LocateInstruction(long address) {
    auto find = [&]() -> std::string {
        // Tries the address itself and then up to 4 below it: for 0x104 the search goes 0x104,
        // 0x103 and so on down to 0x100, and the first one listed is used.
        for (long back = 0; back <= 4; ++back) {
            std::string text = FormatText("0x%x", static_cast<unsigned>(address - back));
            if (m_Source->FindAddress(text.c_str()) > 0)
                return text;
        }
        return {};
    };
    std::string hit = find();
    if (hit.empty()) {
        long value = static_cast<std::int32_t>(static_cast<std::uint32_t>(address));
        CommandOutput listing;
        if (!cmdManager.Request(id, FormatText("%s %ld 512 512 -instruction \n", "display", value), listing, 0)) {
            m_Source->RedrawMarkers();
            return;
        }
        // The pane no longer holds a source file. If the name were kept, LoadSource would take
        // that file as already shown and leave the instructions in place.
        m_SourceFile.clear();
        m_Source->Clear();
        m_Source->mode = 0;
        std::string text;
        for (const std::string &line : listing.lines)
            text += guitext::Cut(WithoutLineEnd(line), 1022) + "\n";
        m_Source->AppendText(text.c_str());
        hit = find();
    }
    if (hit.empty())
        return;
    m_Source->LocateTo2(hit.c_str());
    m_Source->SelectLine(m_Source->FindAddress(hit.c_str()));
}

// Scrolls the lists to a row, or to 0 for a negative one. Callers pass the selected row minus 8,
// which keeps some rows above it in view: row 20 gives top row 12, row 3 gives 0. Without `every`,
// a list whose addresses are not stored is left alone.
void TraceWindow::ScrollLists(int row, bool every) {
    row = std::max(0, row);
    m_IndexList->SetTopIndex(row);
    if (every || m_StoreFrom)
        m_FromList->SetTopIndex(row);
    if (every || m_StoreTo)
        m_ToList->SetTopIndex(row);
}

// Steps through the jumps in the order they ran. With both addresses stored, a step goes from the
// from address to the to address of the same row, and then to the from address of the next row.
// Nothing happens without a selection to start from.
void TraceWindow::NextRecord() {
    int n = SelectedRow(kTraceFromList);
    bool fromRow = n >= 0;
    if (!fromRow)
        n = SelectedRow(kTraceToList);
    if (n < 0)
        return;
    bool both = m_StoreFrom && m_StoreTo;
    if (both && fromRow) {
        ++m_Position;
        ScrollLists(n - 8, true);
        m_ToList->SelectItem(n, 0, 1);
        SelectRecord(kTraceToList, m_ToList->GetSelection());
        return;
    }
    // Counts records, not words. With 2500 words and both addresses stored there are 1250 records,
    // so row 249 of page index 1 is the last: 1000 + 249 >= 1249 ends the walk.
    long records = both ? m_TotalWords / 2 : m_TotalWords;
    if (static_cast<long>(m_Page) * m_RecordsPerPage + n >= records - 1)
        return;
    // Wraps at the end of a page: from row 999 the next row is 0, and the branch below turns the
    // page before that row is selected.
    int next = (n + 1) % m_RecordsPerPage;
    if (n + 1 < m_RecordsPerPage) {
        ScrollLists(next - 8, false);
    } else {
        ++m_Page;
        m_Position = m_Page * m_WordsPerPage;
        DisplayPage();
    }
    int list = m_StoreFrom ? kTraceFromList : kTraceToList;
    List(list)->SelectItem(next, 0, 1);
    SelectRecord(list, List(list)->GetSelection());
}

// The mirror image of NextRecord: from a to address it goes to the from address of the same row,
// and from there to the to address of the row before.
void TraceWindow::PreviousRecord() {
    int n = SelectedRow(kTraceFromList);
    bool fromRow = n >= 0;
    if (!fromRow)
        n = SelectedRow(kTraceToList);
    if (n < 0)
        return;
    bool both = m_StoreFrom && m_StoreTo;
    if (both && !fromRow) {
        --m_Position;
        ScrollLists(n - 8, true);
        m_FromList->SelectItem(n, 0, 1);
        SelectRecord(kTraceFromList, m_FromList->GetSelection());
        return;
    }
    if (m_Page == 0 && n == 0)
        return;
    // Going back from row 0 lands on the last row of the page before, 999. That page is full,
    // since a later one exists, so the row is there once DisplayPage has filled the lists.
    int previous = n == 0 ? m_RecordsPerPage - 1 : n - 1;
    if (n != 0) {
        ScrollLists(previous - 8, false);
    } else {
        --m_Page;
        m_Position = m_Page * m_WordsPerPage;
        DisplayPage();
        ScrollLists(previous - 8, false);
    }
    // Walking backwards enters a two-address record by its to address; with one kind stored, the
    // list in use is taken.
    int list = both || !m_StoreFrom ? kTraceToList : kTraceFromList;
    List(list)->SelectItem(previous, 0, 1);
    SelectRecord(list, List(list)->GetSelection());
}

void TraceWindow::SyncScroll(int listId, int first) {
    if (listId != m_IndexList->id && listId != m_FromList->id && listId != m_ToList->id)
        return;
    first = std::max(0, first);
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        List(list)->SetTopIndex(first);
    // The inverse of the row calculation in DisplayPage: with 2000 words a page, row 5 of page
    // index 2 gives 4000 + 5 * 2000 / 1000 = 4010. Keeping it current lets a redraw return to the
    // same row.
    m_Position = m_Page * m_WordsPerPage + first * m_WordsPerPage / std::max(1, m_RecordsPerPage);
}

// Empties the pane and forgets the source file in both directions, since the old text does not
// suit the new mode. The selected address, if there is one, is then selected again, which fills
// the pane in the new form.
void TraceWindow::SetInstructionMode(int on) {
    m_InstructionMode = on != 0;
    if (m_InstructionMode) {
        m_SourceFile.clear();
        m_Source->mode = 0;
    }
    m_MarkerLine = -1;
    m_Source->RedrawMarkers();
    m_Source->Clear();
    if (!m_InstructionMode)
        m_SourceFile.clear();
    if (SelectedRow(kTraceFromList) >= 0)
        SelectRecord(kTraceFromList, m_FromList->GetSelection());
    else if (SelectedRow(kTraceToList) >= 0)
        SelectRecord(kTraceToList, m_ToList->GetSelection());
}

// Puts a source file into the pane and returns 1 if it is shown, 0 if not. A file that is already
// there is not read again, so stepping through records of one file only moves the marker.
int TraceWindow::LoadSource(const std::string &path, int programId) {
    if (path == m_SourceFile)
        return 1;
    // A location may name an object file instead of a source; its contents would be no use as
    // text, so it is turned down without a message.
    if (IsObjectFileName(path))
        return 0;
    int status = kSourceFound;
    std::string why;
    std::FILE *file = LocateSourceFile(path.c_str(), programId, this, &status, 1, &why);
    // A file pointer alone is not enough: if the status says the user declined or could not be
    // asked, the file is closed and not shown.
    if (!file || status == kSourceNoWayToAsk || status == kSourceDeclined) {
        if (file)
            std::fclose(file);
        // A name the user gave (no program to look for it in) that is not there or is no regular
        // file says why; a source a record names is looked for without a word when it is not there.
        if (status == kSourceRefused || (programId == -1 && status == kSourceNoWayToAsk && !why.empty()))
            Message(FormatText("Cannot open file: %s: %s", path.c_str(), why.c_str()));
        return 0;
    }
    m_Source->Clear();
    if (m_Source->TakeText(file) == 0)
        return 0;
    m_Source->SetLineNumbers(8);
    m_Source->mode = 1;
    m_SourceFile = guitext::Cut(path, 511);
    // The qualified call picks GwSubwindow's own SetText, whatever GwSourceWindow may declare
    // under that name.
    m_Source->GwSubwindow::SetText(FormatText("%s", path.c_str()).c_str());
    return 1;
}

// Marks the line LocateSource found. In instruction mode there is no marker, as the line number
// belongs to a source file and not to the listing.
void TraceWindow::DrawMarker() {
    if (m_MarkerLine > 0 && !m_InstructionMode)
        m_Source->SetMarker(kGwMarkLocation, m_MarkerLine);
}

// ---- TraceManager

TraceManager::TraceManager() : WindowManagerOf<TraceWindow>(kKindTrace, "TraceManager", "Trace", 550, 700) {
    traceManager = this;
}

// Clears the pointer only if it still refers to this manager. When a new manager takes over, it is
// built first, so the old one's end must not wipe out the new pointer.
TraceManager::~TraceManager() {
    if (traceManager == this)
        traceManager = nullptr;
}

TraceManager *TheTraceManager() { return RegisteredManager(kKindTrace, traceManager); }

// Returns a separate list of pointers, so callers can close windows while they loop without
// disturbing an iterator. The windows still belong to the manager's list.
std::vector<TraceWindow *> TraceManager::All() {
    std::vector<TraceWindow *> all;
    GwListIterator it(windows);
    while (GwObject *object = it.Next())
        if (auto *window = dynamic_cast<TraceWindow *>(object))
            all.push_back(window);
    return all;
}

void TraceManager::OpenWindow(WindowOptions &settings) {
    CodeWindow *owner = OwningCodeWindow(settings);
    GetDefaults(settings);
    DisplayTrace(settings, owner);
}

// Opens a trace window for a space, preferring a hidden window to a new one. It returns null, with
// settings.id at -1, if a visible window already shows the space or if a new one could not be
// made.
TraceWindow *TraceManager::DisplayTrace(WindowOptions &settings, CodeWindow *owner) {
    if (Tracing())
        InfoPrintf("TraceManager::DisplayTrace()\n");
    settings.id = -1;
    if (settings.width == -1)
        settings.width = 550;
    if (settings.height == -1)
        settings.height = 700;
    GetDefaults(settings);
    std::vector<TraceWindow *> all = All();
    for (TraceWindow *window : all)
        if (window->visible && window->space.id == settings.space) {
            if (Tracing())
                InfoPrintf("TraceManager::DisplayTrace window %x already displayed\n", window->id);
            return nullptr;
        }
    TraceWindow *chosen = nullptr;
    for (TraceWindow *window : all)
        if (!window->visible) {
            chosen = window;
            break;
        }
    if (chosen) {
        if (Tracing())
            InfoPrintf("TraceManager::DisplayTrace reusing window %x\n", chosen->id);
        chosen->space.id = settings.space;
        chosen->program.id = settings.program;
        // InitMembers runs even if the push fails, so a reused window does not keep the old
        // space's rows; the flag makes sure that only a successful push is popped.
        bool pushed = false;
        GuardedRegion([&] {
            pushed = chosen->PushContext(0) == 0;
            chosen->InitMembers(&settings);
        });
        if (pushed)
            chosen->PopContext();
    } else {
        // Held by the unique_ptr until Create has worked, so a failed window is destroyed on
        // return and never enters the list.
        auto made = std::make_unique<TraceWindow>();
        // A window whose toolkit window could not be made is not kept.
        if (!made->Create(settings)) {
            gwErrorReporter.Error("TraceManager::OpenWindow: Unable to create new Trace Window");
            settings.id = -1;
            return nullptr;
        }
        if (Tracing())
            InfoPrintf("TraceManager::DisplayTrace creating new window %x\n", made->id);
        chosen = made.release();
        // Window ids only grow, so appending keeps the list in ascending id.
        windows.Append(chosen);
        bool pushed = false;
        GuardedRegion([&] {
            pushed = chosen->PushContext(0) == 0;
            // Numbers are given to new windows only, starting at 0; a reused window keeps the one
            // it has in its title.
            chosen->m_Number = TraceWindow::nextNumber++;
            chosen->InitMembers(&settings);
        });
        if (pushed)
            chosen->PopContext();
    }
    chosen->m_Owner = owner;
    settings.id = chosen->id;
    // The settings go in first, then Initialise shows the window, and the last call fills the page
    // with the final modes in force.
    chosen->ApplySettings(settings);
    chosen->Initialise(settings);
    chosen->DisplayPage();
    return chosen;
}

void TraceManager::Close(TraceWindow *window) {
    if (Tracing())
        InfoPrintf("TraceManager::Close()\n");
    if (window)
        window->Close(1);
}

// With -1 all visible windows are closed and the result is 1 even if there were none. With an id,
// the result tells whether such a window exists, hidden or not.
int TraceManager::CloseWindow(int id) {
    if (id == -1) {
        for (TraceWindow *window : All())
            if (window->visible)
                window->Close(1);
        return 1;
    }
    for (TraceWindow *window : All())
        if (window->id == id) {
            window->Close(1);
            return 1;
        }
    return 0;
}

void TraceManager::CloseOnSpace(int spaceId) {
    for (TraceWindow *window : All())
        if (window->visible && window->space.id == spaceId)
            window->Close(1);
}

// Either id may be -1 to match all windows. The result is 1 if some window matched, even a hidden
// one. With `restart` the matching windows return to their first page, which also fetches the
// trace again.
int TraceManager::Update3(int spaceId, int windowId, int restart) {
    if (Tracing())
        InfoPrintf("TraceManager::Update(%d)\n", spaceId);
    int found = 0;
    for (TraceWindow *window : All()) {
        if ((spaceId != -1 && window->space.id != spaceId) || (windowId != -1 && window->id != windowId))
            continue;
        found = 1;
        if (restart)
            window->FirstPage();
        // A space whose program ended is no longer connected.
        if (window->visible)
            window->ShowSpace();
    }
    return found;
}

void TraceManager::SaveUnsavedTraces() {
    for (TraceWindow *window : All())
        window->SaveUnsavedTrace();
}

// The new manager sets traceManager while it is being constructed, before Register receives it.
// Without a registry nothing is created.
void InstallTraceWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindTrace, std::make_unique<TraceManager>());
}
