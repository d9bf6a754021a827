// The trace generation window: sets up the jump-trace buffer of one address space's debug unit (its
// size, base address, the addresses stored, stalling and what happens when it is full) with one
// `tracebuffer` command, shows the events that start and stop tracing, and starts and stops tracing
// at once. The trace generation manager keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/windows/element.h"

class CodeWindow;

// The ids of the trace generation window's menu items and radio buttons.
enum TraceGenMenuId {
    kTraceGenWrapOnFull = 10000,
    kTraceGenExtractAndGo = 10001,
    kTraceGenStopOnFull = 10002,
    kTraceGenClose = 10003,
    kTraceGenSaveDefault = 10004,
    kTraceGenChangeContext = 10005,
};

// A location typed as a number: hexadecimal after "0x" or "0X" (at least one digit), octal after a
// leading 0, else decimal; the whole text (leading blanks aside) must be the number.
std::optional<long> ParseLocationNumber(const char *text);
// The buffer command of the settings: "tracebuffer -size S -location L" and the options.
std::string TraceBufferCommand(int size, int location, int fullAction, int wrap, int stall, int froms, int tos);

class TraceGenWindow : public DebuggerWindow {
  public:
    TraceGenWindow();
    ~TraceGenWindow() override;

    int Create(const WindowOptions &settings);
    void InitMembers(WindowOptions &settings);

    void Close(int removeFromOwner) override;
    void GetSettings(WindowOptions &settings) override;
    int ApplySettings(WindowOptions &settings) override;
    void SetDataContext(const WindowOptions &settings) override;
    void Update() override;
    void Update(int) override { Update(); }
    int GetKind() override { return kKindTraceGen; }
    void ShowOnSpace(const WindowOptions &settings);

    int ReadBufferSettings();
    void ShowBufferSettings();
    void ShowTraceEvents();
    void Apply();
    void ApplyTraceSettings();
    int SendSettings();
    void StartNow();
    void TraceOn();
    void StopNow();
    void ChangeContext(int raise);
    void SetTitle();

    // The size list's text as a number; 0 when it shows none.
    int ShownSize();
    std::string LocationText();

    int m_Number = 0;
    GwForm *m_SizeForm = nullptr, *m_OptionsForm = nullptr, *m_CommenceForm = nullptr, *m_HaltForm = nullptr,
           *m_ButtonForm = nullptr;
    GwStatic *m_SizeLabel = nullptr, *m_LocationLabel = nullptr;
    GwComboBox *m_SizeList = nullptr;
    GwEdit *m_LocationBox = nullptr, *m_CommenceBox = nullptr, *m_HaltBox = nullptr;
    GwToggle *m_FromsBox = nullptr, *m_TosBox = nullptr, *m_StallBox = nullptr;
    GwRadioWindow *m_ActionRadio = nullptr;
    GwIconButton *m_StartNowButton = nullptr, *m_StopNowButton = nullptr, *m_ApplyButton = nullptr,
                 *m_CloseButton = nullptr;
    CodeWindow *m_Owner = nullptr;
    std::string m_Title;
    int m_Wrap = 0, m_Stall = 0, m_RecordFroms = 0, m_RecordTos = 0;
    int m_Location = 0x7fffffff;
    int m_Size = 1;
    int m_StartImmediate = 0;
    int m_FullAction = 3;

    static inline int nextNumber = 0;

  private:
    void Message(const std::string &text) { gwErrorReporter.Message(id, "%s", text.c_str()); }
};

class TraceGenManager : public WindowManagerOf<TraceGenWindow> {
  public:
    TraceGenManager();
    ~TraceGenManager() override;

    void OpenWindow(WindowOptions &settings) override;
    TraceGenWindow *OpenWindow(WindowOptions &settings, CodeWindow *owner);
    TraceGenWindow *DisplayTrace(WindowOptions &settings, CodeWindow *owner);
    void Close(TraceGenWindow *window);
    int CloseWindow(int id) override;
    void CloseOnSpace(int spaceId) override;
    int Update(int id) override;
    std::vector<TraceGenWindow *> All();
};

TraceGenManager *TheTraceGenManager();
// Registers the trace generation manager in place of the kind's stand-in.
void InstallTraceGenWindows();
