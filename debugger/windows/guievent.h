// One debugger event as the windows see it: read from a line of the `events` listing and the detail
// lines of `events <id>`, edited field by field, and turned back into the command text that
// creates, modifies, enables, disables or deletes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/guilocation.h"
#include "debugger/gui/gw/gw.h"

// Types and data accesses of an event.
inline constexpr int kGuiEventCode = 0, kGuiEventData = 1, kGuiEventTrigger = 2, kGuiEventFrame = 3,
                     kGuiEventStepRange = 4, kGuiEventOther = 5;
inline constexpr int kAccessRead = 0, kAccessWrite = 1, kAccessBoth = 2, kAccessValue = 4, kAccessNone = 5;
// Condition kinds.
inline constexpr int kConditionNone = -1, kConditionBreak = 0, kConditionHardware = 1, kConditionRead = 2,
                     kConditionWrite = 3, kConditionAccess = 4, kConditionValue = 5, kConditionTrigger = 6;
// The longest procedure text a listing line gives.
inline constexpr std::size_t kEventProcedureLimit = 511;

// True for a listing line of an event the debugger makes for itself to carry out a step (a step
// range or a step out): no breakpoint of the user's, so no line of the event window.
bool IsStepEventLine(std::string_view line);
// The lines of an `events` listing without those of step events.
std::vector<std::string> UserEventLines(const std::vector<std::string> &lines);

class GuiEvent : public GwObject {
  public:
    // From a listing line: parsed, its condition kind derived, then completed from its details.
    GuiEvent(int parentWindowId, int eventIndex, std::string_view line);
    // An empty event, for a new one.
    explicit GuiEvent(int parentWindowId);
    // The editing copy of an event.
    GuiEvent(int parentWindowId, const GuiEvent &source);

    // Nonzero when every field but the id is the same.
    int Equals(const GuiEvent &other) const;
    // Reads one listing line into the fields.
    void Parse(std::string_view line);
    void SetConditionKind();
    // "events <id>": the first line parsed again, the detail lines read.
    void Describe();
    // The option tail of the break commands.
    std::string AppendOptions() const;
    // The text that creates the event.
    std::string CreatingCommand() const;

    // Each submits its command on behalf of the parent window: nonzero on success.
    int New();
    int Modify();
    int Enable();
    int Disable();
    int Delete();
    // Draws the event's marker in the view: a source view shows it on the location's line when
    // the file is the location's, an instruction view on the line of the event's address.
    void DrawMarker(GwSourceWindow *view, const char *fileName, int instructionView);
    void Dump() override;

    // The detail lines of a listing (the lines after the first of `events <id>`).
    void ReadDetail(const std::string &line);

    // id is the GwObject's id.
    int enabled = 1;
    std::string address;
    std::string highAddress;
    std::string procedure;
    std::string watchedExpression;
    GuiLocation location;
    int type = kGuiEventOther;
    int access = kAccessNone;
    int visible = 1;
    int parentWindowId = 0;
    int index = -1;
    int selected = 0;
    int task = -1;
    int space = -1;
    int oneshot = 0;
    int hardware = 0;
    int inverted = 0;
    int conditionKind = kConditionNone;
    int continueAfter = 0;
    int traceAction = 0;
    int triggerOut = 0;
    int enableEvent = -1;
    int disableEvent = -1;
    int length = -1;
    int counter = -1;
    int frame = -1;
    std::string dataValue;
    std::string expression;

  private:
    // "enable", "disable" or "delete" with the id (and the space when set).
    int SubmitWord(const char *word);
};
