// The profile window: runs the debugger's profiler on one address space with the options of its
// menus, shows the report `profile` prints when profiling stops, and loads and saves those reports
// as ".pro" text files. The profile manager keeps every profile window ever made, hidden ones
// included, and reuses hidden ones.
#pragma once

#include <memory>
#include <string>

#include "debugger/windows/element.h"

// The ids of the profile window's menu items and buttons.
enum ProfileMenuId {
    kProfSaveDefault = 10000,
    kProfStart = 10002,
    kProfStop = 10003,
    kProfPeriod = 10004,
    kProfSample = 10005,
    kProfIdle = 10006,
    kProfFlatInfo = 10007,
    kProfCallInfo = 10008,
    kProfIdleInfo = 10009,
    kProfLoad = 10010,
    kProfSave = 10011,
    kProfClose = 10012,
    kProfNew = 10013,
    kProfIdleSize = 10014,
    kProfWrapIdle = 10015,
    kProfStartButton = 10017,
    kProfStopButton = 10018,
};

// The start command: "profile  <mode> -period P -isize S -on" (the mode only when just one of idle
// and sample is set, " -iwrap" with wrap).
std::string ProfileStartCommand(int idle, int sample, int wrapIdle, int period, int idleSize);
// The stop command: "profile" with " -call", " -flat" or " -idle" (in that order of preference),
// none when all three or none are set.
std::string ProfileStopCommand(int callInfo, int flatInfo, int idleInfo);
// The ".pro" name rule: the name unchanged when it holds ".pro" anywhere, else with ".pro" added.
std::string ProfileFileName(const std::string &path);
// The leading decimal value of a prompt's answer; 0 without leading digits.
int LeadingNumber(const char *text);

class ProfileWindow : public DebuggerWindow {
  public:
    ProfileWindow();
    ~ProfileWindow() override;

    // Builds the toolkit window, its controls and dialogs: 0 when the toolkit window could not be
    // made.
    int Create(const WindowOptions &settings);
    void InitMembers(int spaceId);

    void Dump() override;
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    // The base settings, then the results of a named profile file.
    int ApplySettings(WindowOptions &settings) override;
    int RestoreStatus(WindowOptions &settings) { return ProfileWindow::ApplySettings(settings); }
    void Update() override;
    void Update(int) override { Update(); }
    int GetKind() override { return kKindProfile; }

    void ProfileStart();
    void ProfileStop();
    void SetTitle();
    void AskSamplingPeriod();
    void AskIdleTraceSize();
    void SamplingPeriodAnswered(const char *text) { m_SamplingPeriod = LeadingNumber(text); }
    void IdleTraceSizeAnswered(const char *text) { m_IdleTraceSize = LeadingNumber(text); }
    // The Clear question, and on yes the results emptied.
    void AskClear();
    void ClearResults();
    // Offers to save unsaved results, then the Load Profile chooser.
    void AskLoad();
    void AskSave();
    int LoadResults(const std::string &path);
    int SaveResults(const std::string &path);
    void SaveProfileData();
    // The pane's text with its line ends as "\n".
    std::string ResultsText();
    void SetToggle(int itemId, int on);

    int m_Number = 0;
    GwButtonWindow *m_Buttons = nullptr;
    GwRichTextSubwindow *m_Results = nullptr;
    std::unique_ptr<GwFileDialog> m_LoadDialog, m_SaveDialog;
    std::unique_ptr<GwMessageDialog> m_ClearDialog;
    std::unique_ptr<GwPromptDialog> m_PeriodPrompt, m_SizePrompt;
    std::string m_Title;
    std::string m_ProfileFile;
    int m_Unsaved = 0;
    int m_CallInfo = 0, m_FlatInfo = 0, m_IdleInfo = 0;
    int m_Idle = 0, m_WrapIdleTrace = 0, m_Sample = 0;
    int m_SamplingPeriod = 1000;
    int m_IdleTraceSize = 1000;

    static inline int nextNumber = 0;

  private:
    void Message(const std::string &text) { gwErrorReporter.Message(id, "%s", text.c_str()); }
    void SetRunning(int on);
};

class ProfileManager : public WindowManagerOf<ProfileWindow> {
  public:
    ProfileManager();
    ~ProfileManager() override;

    void OpenWindow(WindowOptions &settings) override;
    ProfileWindow *DisplayProfile(WindowOptions &settings);
    // Hides the window; every shown one without a window.
    void Close(ProfileWindow *window);
    int CloseWindow(int id) override;
    int Update(int id) override;
    void SaveProfileOption() override;
    void SaveSession(SessionFile &file) { WriteSession(file); }
    void SaveDefaults(SessionFile &file) { WriteDefaults(file); }
    void RedrawWindows() { RedrawAll(); }
    // The windows in creation order.
    std::vector<ProfileWindow *> All();
};

ProfileManager *TheProfileManager();
// Registers the profile manager in place of the kind's stand-in.
void InstallProfileWindows();
