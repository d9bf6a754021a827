/*
 * Drives a profiler from a window by turning menu choices into `profile` command text and showing
 * what the command prints. Menu and button callbacks carry only a window id, which is looked up
 * through the manager. Dialog answers carry the window pointer itself. Options are kept in plain
 * members and go to the debugger only when a start or stop command is built. After either command,
 * Update asks for the profiler's status and sets the Start and Stop controls from the reply. The
 * unsaved flag links stopping, loading, saving and clearing, so that a fresh report is offered for
 * saving before it is replaced.
 */
#include "debugger/windows/profilewindow.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/engine/userfiles.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "support/base/exceptions.h"
#include "support/base/replacefile.h"
#include "support/base/trace.h"

namespace {

// Set by the manager's constructor and cleared by its destructor. It does not own the manager:
// InstallProfileWindows hands that to the registry.
ProfileManager *profileManager = nullptr;

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// Null when there is no manager or it knows no such window, so each callback tests the result
// before using it.
ProfileWindow *Window(int windowId) {
    ProfileManager *manager = TheProfileManager();
    return manager ? manager->Lookup(windowId, 0) : nullptr;
}

// ---- Menu and button callbacks

void FileMenuCB(int windowId, int itemId) {
    ProfileWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kProfNew:
        window->AskClear();
        break;
    case kProfLoad:
        window->AskLoad();
        break;
    case kProfSave:
        window->AskSave();
        break;
    // Closing only hides the window, so the object stays in the manager's list and can be shown
    // again.
    case kProfClose:
        TheProfileManager()->Close(window);
        break;
    default:
        break;
    }
}

// Commands act at once. Any other id goes to SetToggle, which ignores the ids it does not know, so
// a new toggle needs a case there as well as a row in the menu table.
void OptionsMenuCB(int windowId, int itemId) {
    ProfileWindow *window = Window(windowId);
    if (!window)
        return;
    switch (itemId) {
    case kProfStart:
        window->ProfileStart();
        break;
    case kProfStop:
        window->ProfileStop();
        break;
    case kProfPeriod:
        window->AskSamplingPeriod();
        break;
    case kProfIdleSize:
        window->AskIdleTraceSize();
        break;
    default:
        // A toggle: its new check state.
        window->SetToggle(itemId, window->window->IsMenuSensitive(itemId));
        break;
    }
}

void SaveDefaultCB(int windowId, int) {
    if (ProfileWindow *window = Window(windowId))
        window->SaveAsDefault();
}

void ButtonCB(int windowId, int buttonId, std::intptr_t) {
    ProfileWindow *window = Window(windowId);
    if (!window)
        return;
    if (buttonId == kProfStartButton)
        window->ProfileStart();
    else if (buttonId == kProfStopButton)
        window->ProfileStop();
}

void CloseBox(int windowId, int, int) {
    if (ProfileWindow *window = Window(windowId))
        TheProfileManager()->Close(window);
}

// Shared rows for the tables below. A menu table must finish with kEnd, as it carries no count of
// its rows.
constexpr MenuItemDef kSeparator = {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr};
constexpr MenuItemDef kEnd = {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr};

constexpr MenuItemDef kFileMenu[] = {
    {kProfNew, "New...", 'N', kMenuCommand, FileMenuCB, 0, "Clears the results display"},
    kSeparator,
    {kProfLoad, "Load Profile...", 'L', kMenuCommand, FileMenuCB, 0, "Loads a previously saved profile"},
    {kProfSave, "Save Profile...", 'S', kMenuCommand, FileMenuCB, 0, "Saves the current results"},
    kSeparator,
    {kProfClose, "Close", 'C', kMenuCommand, FileMenuCB, 0, "Close this window"},
    kEnd,
};

constexpr MenuItemDef kOptionsMenu[] = {
    {kProfStart, "Start", 'S', kMenuCommand, OptionsMenuCB, 0, "Starts profiling"},
    {kProfStop, "Stop", 'T', kMenuCommand, OptionsMenuCB, 0, "Stops profiling"},
    kSeparator,
    {kProfPeriod, "Period...", 'P', kMenuCommand, OptionsMenuCB, 0, "Sets sampling period"},
    kSeparator,
    {kProfSample, "Sample", 'A', kMenuToggle, OptionsMenuCB, 0, "Enables sampling"},
    {kProfIdle, "Idle", 'I', kMenuToggle, OptionsMenuCB, 0, "Enables busy/idle analysis"},
    kSeparator,
    {kProfFlatInfo, "Flat Info", 'F', kMenuToggle, OptionsMenuCB, 0, "Displays only flat graph"},
    {kProfCallInfo, "Call Info", 'C', kMenuToggle, OptionsMenuCB, 0, "Displays only call graph"},
    {kProfIdleInfo, "Idle Info", 'D', kMenuToggle, OptionsMenuCB, 0, "Displays only call graph"},
    kSeparator,
    {kProfWrapIdle, "Wrap Idle Trace", 'W', kMenuToggle, OptionsMenuCB, 0, "Force idle trace to wrap when full"},
    {kProfIdleSize, "Idle Size...", 'Z', kMenuCommand, OptionsMenuCB, 0, "Sets maximum size of idle trace"},
    kEnd,
};

constexpr MenuItemDef kPreferencesMenu[] = {
    {kProfSaveDefault, "Save as Default", 'D', kMenuCommand, SaveDefaultCB, 0,
     "Save window settings as default for profile window"},
    kEnd,
};

constexpr MenuBarDef kProfileMenuBar[] = {
    {"File", 'F', kFileMenu, "Load, save and reset tracing"},
    {"Options", 'O', kOptionsMenu, "Set optional parameters"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// Built on the first call and then shared by every profile window, so the tables outlive any one
// of them.
const GwMenuTables &ProfileMenuBar() {
    static const GwMenuTables tables(kProfileMenuBar);
    return tables;
}

const GwButtonEntry kButtonEntries[] = {{kProfStartButton, " Start "}, {kProfStopButton, " Stop  "}, {0, nullptr}};
const GwButtonTable kButtonTable = {1, 2, kButtonEntries};

// ---- Dialog answers: the client data is the window

ProfileWindow *Owner(std::intptr_t client) { return reinterpret_cast<ProfileWindow *>(client); }

// The answer text belongs to the callback, which frees it whether or not the dialog was accepted.
// The window's methods must therefore copy what they want to keep.
int LoadAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->LoadResults(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

int SaveAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->SaveResults(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

int ClearAnswered(std::intptr_t client, int result, void *, int) {
    if (result == kGwAccepted)
        Owner(client)->ClearResults();
    return 0;
}

int PeriodAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->SamplingPeriodAnswered(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

int SizeAnswered(std::intptr_t client, int result, void *value, int) {
    if (result == kGwAccepted && value)
        Owner(client)->IdleTraceSizeAnswered(static_cast<const char *>(value));
    std::free(value);
    return 0;
}

} // namespace

// With idle and wrapIdle set, period 1000 and size 500, the result is "profile  -prof i -iwrap
// -period 1000 -isize 500 -on". The two blanks come from the format's own blank and the one that
// starts each option. Idle and sample both set give the same text as neither set: no -prof option.
std::string ProfileStartCommand(int idle, int sample, int wrapIdle, int period, int idleSize) {
    std::string mode = idle && !sample ? " -prof i" : sample && !idle ? " -prof s" : "";
    if (wrapIdle)
        mode += " -iwrap";
    std::string numbers = FormatText(" -period %d -isize %d", period, idleSize);
    return FormatText("%s %s%s -on\n", "profile", mode.c_str(), numbers.c_str());
}

// The tests run in order, so with two views set the earlier one wins: flatInfo and idleInfo give "
// -flat". All three set is tested first, otherwise it would come out as " -call".
std::string ProfileStopCommand(int callInfo, int flatInfo, int idleInfo) {
    const char *view = callInfo && flatInfo && idleInfo ? ""
                       : callInfo                      ? " -call"
                       : flatInfo                      ? " -flat"
                       : idleInfo                      ? " -idle"
                                                       : "";
    return FormatText("%s %s\n", "profile", view);
}

std::string ProfileFileName(const std::string &path) {
    return path.find(".pro") != std::string::npos ? path : path + ".pro";
}

// Reading stops at the first character that is not a digit: "250us" gives 250, while "-5" and " 5"
// give 0. A null text is read as an empty one.
int LeadingNumber(const char *text) {
    long value = 0;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for non-ASCII text.
    for (const char *p = text ? text : ""; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > 0x7fffffffL)
            value = 0x7fffffffL;
    }
    return static_cast<int>(value);
}

// ---- ProfileWindow

ProfileWindow::ProfileWindow() = default;
ProfileWindow::~ProfileWindow() = default;

// The toolkit window comes first because the controls and dialogs are all attached to it. On
// failure nothing else has been built, and DisplayProfile drops the object.
int ProfileWindow::Create(const WindowOptions &settings) {
    GwWindowDesc desc{0, "Profile", 625, 620, -1, -1, nullptr, CloseBox, 0};
    window = MakeKindWindow(desc, settings, &ProfileMenuBar());
    if (!window) {
        std::fputs("ProfileWindow::ProfileWindow(): Failed to create main window.\n", stdout);
        return 0;
    }
    // The window takes the toolkit window's id, the one the callbacks look it up by and under
    // which its commands are sent.
    id = window->id;
    m_Buttons = new GwButtonWindow(gwWindowManager.NextId());
    m_Buttons->Init(window, 440, 50,
                    {36, static_cast<const void *>(&kButtonTable), 1, ButtonCB, 26, "Profile Commands", 3,
                     "Commands for this task", 0});
    window->AddChild(m_Buttons);
    // Made after the buttons because its layout is attached to that control.
    m_Results = new GwRichTextSubwindow(gwWindowManager.NextId());
    m_Results->Create(window, 440, 0,
                      {26, "Profile Results", 3, "Profile results.", 12, kGwAttachWidget, 20,
                       static_cast<GwSubwindow *>(m_Buttons), 13, kGwAttachForm, 53, 0, 0});
    window->AddChild(m_Results);
    window->Manage(1);

    // The dialogs hand this pointer back as client data. It is made from a ProfileWindow pointer,
    // which is the type Owner casts back to; a base class pointer could hold another address. The
    // window owns these dialogs, so they do not outlive it.
    const void *self = static_cast<const void *>(this);
    m_LoadDialog = std::make_unique<GwFileDialog>(&gwApplication);
    m_LoadDialog->Initialise(window, {26, "Load Profile", 57, "*.pro", 1, LoadAnswered, 2, self, 0});
    m_SaveDialog = std::make_unique<GwFileDialog>(&gwApplication);
    m_SaveDialog->Initialise(window, {26, "Save Results", 57, "*.pro", 58, 25, 1, SaveAnswered, 2, self, 0});
    m_ClearDialog = std::make_unique<GwMessageDialog>(&gwApplication);
    m_ClearDialog->Initialise(window, {26, "Clear", 59, "Clear results ?", 58, 20, 1, ClearAnswered, 2, self, 0});
    m_PeriodPrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    m_PeriodPrompt->Initialise(window, {26, "Sampling Period", 59, "Enter sampling period (microseconds): ", 1,
                                        PeriodAnswered, 2, self, 0});
    m_SizePrompt = std::make_unique<GwPromptDialog>(&gwApplication);
    m_SizePrompt->Initialise(window, {26, "Idle Trace Size", 59, "Enter maximum idle trace size: ", 1, SizeAnswered,
                                      2, self, 0});
    InitMembers(settings.space);
    return 1;
}

// Sets the option members back to their defaults without touching the menu's check marks, the
// number or the title.
void ProfileWindow::InitMembers(int spaceId) {
    space.id = spaceId;
    m_CallInfo = m_FlatInfo = m_IdleInfo = 0;
    m_Idle = m_WrapIdleTrace = m_Sample = 0;
    m_SamplingPeriod = m_IdleTraceSize = 1000;
    m_ProfileFile.clear();
    m_Unsaved = 0;
}

void ProfileWindow::Dump() {
    if (!Tracing())
        return;
    InfoPrintf("ProfileWindow %d: m_Title='%s', m_bVisible=%d m_Space.GetId() =%d \n", id, m_Title.c_str(), visible,
               space.id);
    InfoPrintf("\t--------\n");
}

// The base class fills its part first, so the kind and file set here are the ones that stay. The
// file name recorded here is what ApplySettings loads again later.
void ProfileWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindProfile;
    settings.kindName = "profile";
    settings.profileFile = m_ProfileFile;
}

// InitMembers is not called here, so a hidden window that is reused keeps its toggles, period and
// trace size.
void ProfileWindow::Initialise(WindowOptions &settings) {
    DebuggerWindow::Initialise(settings);
    Update();
}

// Returns 1 even if the named file cannot be loaded; LoadResults has then already shown the
// message. An empty name leaves the pane as it is.
int ProfileWindow::ApplySettings(WindowOptions &settings) {
    DebuggerWindow::ApplySettings(settings);
    if (!settings.profileFile.empty())
        LoadResults(settings.profileFile);
    return 1;
}

void ProfileWindow::SetToggle(int itemId, int on) {
    // Reduced to 0 or 1, because the value is stored as a flag and compared with the menu's own
    // state below.
    on = on != 0;
    switch (itemId) {
    case kProfSample:
        m_Sample = on;
        break;
    case kProfIdle:
        m_Idle = on;
        break;
    case kProfFlatInfo:
        m_FlatInfo = on;
        break;
    case kProfCallInfo:
        m_CallInfo = on;
        break;
    case kProfIdleInfo:
        m_IdleInfo = on;
        break;
    case kProfWrapIdle:
        m_WrapIdleTrace = on;
        break;
    default:
        return;
    }
    // The menu is touched only when its check mark differs. A click on the item has already
    // changed the mark, so nothing is set then; a call from elsewhere brings the menu into line.
    if (window && window->IsMenuSensitive(itemId) != on)
        window->SetMenuToggle(itemId, on);
}

// The options are read at this moment, so changing a toggle, the period or the size during a run
// takes effect at the next start. Without an address space (id -1) no command is sent.
void ProfileWindow::ProfileStart() {
    if (Tracing())
        InfoPrintf("ProfileWindow::ProfileStart()\n");
    if (space.id != -1) {
        std::string command = ProfileStartCommand(m_Idle, m_Sample, m_WrapIdleTrace, m_SamplingPeriod, m_IdleTraceSize);
        // The start command's output is not collected here. The Update below asks for the status,
        // so the controls follow what the profiler reports and not what was requested.
        int failed = InWindowContext(*this, [&] { cmdManager.Submit(id, command); });
        if (failed)
            Message("Problem encountered while starting.");
    }
    Update();
}

// Uses Request where ProfileStart uses Submit, because the report is the command's output and has
// to be captured for the pane.
void ProfileWindow::ProfileStop() {
    if (Tracing())
        InfoPrintf("ProfileWindow::ProfileStop()\n");
    if (space.id != -1) {
        std::string command = ProfileStopCommand(m_CallInfo, m_FlatInfo, m_IdleInfo);
        int failed = InWindowContext(*this, [&] {
            CommandOutput output;
            // When the request does not succeed, the pane and the unsaved flag stay as they were.
            if (!cmdManager.Request(id, command, output, 1))
                return;
            std::string text;
            for (const std::string &line : output.lines) {
                text += line;
                // Lines may arrive with or without their newline. One is added only where it is
                // lacking, so no extra empty lines appear in the report.
                if (line.empty() || line.back() != '\n')
                    text += '\n';
            }
            // Appended, not replaced: reports of several runs collect in the pane until it is
            // cleared or a file is loaded.
            m_Results->AppendText(text.c_str(), 2);
            m_Unsaved = 1;
        });
        if (failed)
            Message("Problem encountered whilst stopping.");
    }
    Update();
}

// Each command exists both as a button and as a menu item, and the pair must change together.
// Start is enabled exactly when Stop is not.
void ProfileWindow::SetRunning(int on) {
    m_Buttons->SetSensitivity(kProfStartButton, !on);
    window->SetMenuSensitive(kProfStart, !on);
    m_Buttons->SetSensitivity(kProfStopButton, on);
    window->SetMenuSensitive(kProfStop, on);
}

// Works in steps that fail separately: a failure to refresh the space or title hides the window,
// while a failed status query only shows a message.
void ProfileWindow::Update() {
    if (!window)
        return;
    if (GuardedRegion([&] {
            space.Refresh();
            SetTitle();
        }) != 0) {
        Hide();
        return;
    }
    if (space.id == -1)
        return;
    // Remembers whether the push worked, so that PopContext below undoes only a push that took
    // place. The status is asked for either way.
    bool pushed = false;
    GuardedRegion([&] { pushed = PushContext(0) == 0; });
    int failed = GuardedRegion([&] {
        CommandOutput output;
        if (!cmdManager.Request(id, FormatText("%s -status\n", "profile"), output, 0))
            return;
        // The first line that holds either word decides, and " on" is tested before " off". The
        // leading blank keeps words that merely end in "on", such as "option", from matching. If
        // no line matches, the controls keep their state.
        for (const std::string &line : output.lines) {
            if (guitext::Contains(line, " on")) {
                SetRunning(1);
                break;
            }
            if (guitext::Contains(line, " off")) {
                SetRunning(0);
                break;
            }
        }
    });
    if (failed)
        Message("Problem encountered while getting profiling status.");
    if (pushed)
        PopContext();
    // A space that is no longer connected runs no program to profile: neither Start nor Stop.
    if (space.state == GuiSpace::kNotConnected) {
        SetRunning(0);
        // Must follow SetRunning(0), which has just enabled Start.
        m_Buttons->SetSensitivity(kProfStartButton, 0);
        window->SetMenuSensitive(kProfStart, 0);
    }
}

// A window numbered 2 without a space is titled "Profile[2]: Disconnected"; with one, the space's
// label follows the colon. The title is cut to 127.
void ProfileWindow::SetTitle() {
    m_Title = space.id == -1 ? FormatText("Profile[%d]: Disconnected", m_Number)
                             : FormatText("Profile[%d]: %s", m_Number, space.GetLabel(1).c_str());
    m_Title = guitext::Cut(m_Title, 127);
    window->SetTitle(m_Title.c_str());
    window->SetMessageText(FormatText("Space %d", space.id).c_str());
}

// The prompt opens with the current value each time. The answer comes back through PeriodAnswered,
// and the new period is used by the next start command.
void ProfileWindow::AskSamplingPeriod() {
    m_PeriodPrompt->defaultText = FormatText("%d", m_SamplingPeriod);
    std::free(m_PeriodPrompt->Display());
}

// Works as AskSamplingPeriod does, with SizeAnswered taking the answer.
void ProfileWindow::AskIdleTraceSize() {
    m_SizePrompt->defaultText = FormatText("%d", m_IdleTraceSize);
    std::free(m_SizePrompt->Display());
}

void ProfileWindow::AskClear() { m_ClearDialog->Display(); }

// The offer to save has to come before the pane is emptied, since SaveResults takes its text from
// the pane.
void ProfileWindow::ClearResults() {
    if (m_Unsaved == 1)
        SaveProfileData();
    m_Results->Clear();
}

// The offer to save comes first because a load replaces the pane. The chooser opens whatever the
// user answers.
void ProfileWindow::AskLoad() {
    SaveProfileData();
    std::free(m_LoadDialog->Display());
}

void ProfileWindow::AskSave() { std::free(m_SaveDialog->Display()); }

int ProfileWindow::LoadResults(const std::string &path) {
    // Only a regular file no larger than the bound of whole-file readers: a pipe would hold every
    // window until a writer came, a device would fill the pane without end.
    std::string why;
    std::FILE *file = OpenBoundedUserFile(path, why);
    // Returning here leaves the old results, file name and unsaved flag untouched. The pane is
    // cleared only once the new file is open.
    if (!file) {
        Message(FormatText("Unable to open file %s: %s\n", path.c_str(), why.c_str()));
        return 0;
    }
    m_ProfileFile = guitext::Cut(path, 511);
    m_Results->Clear();
    // Pieces of at most 999 characters, appended as read.
    char piece[1000];
    // fgets stops after a newline or at 999 characters. A longer line arrives in several pieces,
    // which join again in the pane because nothing is put between them.
    while (std::fgets(piece, sizeof piece, file))
        m_Results->AppendText(piece, 0);
    std::fclose(file);
    // The pane now shows what is already on disk, so there is nothing to offer for saving.
    m_Unsaved = 0;
    return 1;
}

// Dropping every '\r' turns "\r\n" into "\n". A pane that yields no text gives an empty string.
std::string ProfileWindow::ResultsText() {
    std::string text;
    for (char c : m_Results->GetText().value_or(""))
        if (c != '\r')
            text += c;
    return text;
}

// Every line of the pane is written whole, empty lines included, up to its last line: the report
// holds empty lines between its parts, which must survive a save and load.
int ProfileWindow::SaveResults(const std::string &path) {
    // From here on the completed name is used, so messages and the remembered file show the name
    // actually written: "run" becomes "run.pro".
    std::string name = ProfileFileName(path);
    std::string text = ResultsText();
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // Written beside the file and put in its place once whole: a failed save keeps the old profile.
    // Only a regular file (or none yet) is written: a device or a pipe is no file to keep.
    std::string why = UserFileWriteRefusal(name);
    std::string failure;
    if (why.empty() && ReplaceFileContents(name, text, ReplaceRule::kDocument, &failure) != ReplaceOutcome::kReplaced)
        // The system's words, or the folder's reason where the folder takes no new file.
        why = failure.find(" may not be written (") != std::string::npos ? failure : std::strerror(errno);
    // On failure the unsaved flag is left as it was, so a report not yet saved can still be
    // offered again.
    if (!why.empty()) {
        Message(FormatText("Unable to open file %s: %s\n", name.c_str(), why.c_str()));
        return 0;
    }
    m_ProfileFile = guitext::Cut(name, 511);
    m_Unsaved = 0;
    return 1;
}

// Asks only for a visible window with unsaved results. Unlike the window's other dialogs, the two
// here have no callback: the answer is what Display returns.
void ProfileWindow::SaveProfileData() {
    if (Tracing())
        InfoPrintf("ProfileWindow::SaveProfileData()");
    if (!visible || m_Unsaved != 1)
        return;
    Raise();
    GwMessageDialog question(&gwApplication);
    question.Initialise(window,
                        {58, 20, 26, "Unsaved Profile Exists", 59, "Save unsaved profile data ?", 61, 1, 0});
    int answer = question.Display();
    // Answering No also forgets the file name, so GetSettings records none and a later
    // ApplySettings has nothing to load.
    if (answer == kGwNo) {
        m_ProfileFile.clear();
        return;
    }
    // Any answer other than yes or no leaves the results and the file name alone.
    if (answer != kGwAccepted)
        return;
    GwFileDialog chooser(&gwApplication);
    chooser.Initialise(window, {26, "Save Profile", 57, "*.pro", 58, 25, 61, 1, 0});
    char *chosen = chooser.Display();
    if (!chosen)
        return;
    // Copied before the chooser's text is freed, as the name is still needed below.
    std::string name = chosen;
    std::free(chosen);
    m_ProfileFile = guitext::Cut(name, 511);
    SaveResults(name);
}

// ---- ProfileManager

ProfileManager::ProfileManager() : WindowManagerOf<ProfileWindow>(kKindProfile, "ProfileManager", "Profile", 625, 620) {
    profileManager = this;
}

ProfileManager::~ProfileManager() {
    // The test matters when one manager replaces another: the new one is constructed, and sets the
    // pointer, before the old one is destroyed. Clearing it unconditionally would then lose the
    // new manager.
    if (profileManager == this)
        profileManager = nullptr;
}

ProfileManager *TheProfileManager() { return RegisteredManager(kKindProfile, profileManager); }

// Returns a separate vector of pointers, so callers can loop over it without holding an iterator
// on the list. The windows still belong to the manager's side and must not be deleted by the
// caller.
std::vector<ProfileWindow *> ProfileManager::All() {
    std::vector<ProfileWindow *> all;
    GwListIterator it(windows);
    while (GwObject *object = it.Next())
        if (auto *window = dynamic_cast<ProfileWindow *>(object))
            all.push_back(window);
    return all;
}

void ProfileManager::OpenWindow(WindowOptions &settings) {
    settings.kind = kKindProfile;
    GetDefaults(settings);
    DisplayProfile(settings);
}

// Picks a window in this order: one already shown for the same space, then the first hidden one
// whatever its former space, then a new one. Returns null without a space or when a new window
// cannot be built.
ProfileWindow *ProfileManager::DisplayProfile(WindowOptions &settings) {
    if (Tracing())
        InfoPrintf("ProfileManager::DisplayProfile()\n");
    if (settings.space == -1)
        return nullptr;
    // A width or height of -1 means unset, and the default size is filled in before Create or
    // Initialise sees the settings.
    if (settings.width == -1)
        settings.width = 625;
    if (settings.height == -1)
        settings.height = 620;
    std::vector<ProfileWindow *> all = All();
    for (ProfileWindow *window : all)
        if (window->visible && window->space.id == settings.space) {
            // The shown window is only raised. The settings are not applied to it, but they
            // receive its id.
            window->BringForward();
            settings.id = window->id;
            return window;
        }
    ProfileWindow *chosen = nullptr;
    for (ProfileWindow *window : all)
        if (!window->visible) {
            chosen = window;
            break;
        }
    if (!chosen) {
        auto made = std::make_unique<ProfileWindow>();
        // A window whose toolkit window could not be made is not kept.
        if (!made->Create(settings))
            return nullptr;
        // Numbered only after Create has succeeded, so a failed attempt leaves no gap in the
        // numbers shown in the titles.
        made->m_Number = ProfileWindow::nextNumber++;
        chosen = made.release();
        windows.Append(chosen);
    }
    // Reused and new windows both pass through here, which gives a reused one its new settings and
    // refreshes its title and controls.
    chosen->Initialise(settings);
    return chosen;
}

void ProfileManager::Close(ProfileWindow *window) {
    if (window) {
        window->Hide();
        return;
    }
    for (ProfileWindow *each : All())
        if (each->visible)
            each->Hide();
}

// An id of -1 hides all windows and reports 1 even if none was shown. For a single id, a window
// that is already hidden counts as not found and gives 0.
int ProfileManager::CloseWindow(int id) {
    if (id == -1) {
        Close(nullptr);
        return 1;
    }
    for (ProfileWindow *window : All())
        if (window->visible && window->id == id) {
            window->Hide();
            return 1;
        }
    return 0;
}

// Hidden windows are updated as well. An id of -1 selects all of them, and 0 means that no window
// matched.
int ProfileManager::Update(int id) {
    int updated = 0;
    for (ProfileWindow *window : All())
        if (id == -1 || window->id == id) {
            window->Update();
            updated = 1;
        }
    return updated;
}

// Each visible window with unsaved results puts its own question, so several may follow one
// another.
void ProfileManager::SaveProfileOption() {
    for (ProfileWindow *window : All())
        window->SaveProfileData();
}

// Does nothing when there is no registry. Otherwise the registry takes ownership of the new
// manager.
void InstallProfileWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindProfile, std::make_unique<ProfileManager>());
}
