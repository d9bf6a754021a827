// Debug events: everything that can stop or notify the debugger while a target runs (breakpoints,
// watchpoints, triggers, step and step-out completions, frame completions), the one event table that
// owns and numbers them, the pseudo event ids under which `when` statements see asynchronous
// happenings, and the processing of a breakpoint report against the table.
#pragma once

#include "debugger/target/dcu/dcucodes.h"

#include <cstdint>
#include <span>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class AddressSpace;
class DebugProgram;
class DebugTask;
class ScopePath;

// The part of an event that kernels and debug-unit managers read when the event is armed.
class TargetEvent {
  public:
    virtual ~TargetEvent() = default;

    std::int32_t wptrLow = static_cast<std::int32_t>(0x80000000u);
    std::int32_t wptrHigh = 0x7fffffff;
    std::int32_t count = 1;
    int hardware = 0;
    int enabled = 1;
    int inverted = 0;
    int range = 0;
    int repeatableOn = 0;
    int repeatableOff = 0;
    std::uint32_t low = 0x80000000u;
    std::uint32_t high = 0x80000000u;
    std::int32_t dataValue = 0;
    std::uint32_t reserved1 = 0x80000000u;
    std::uint32_t reserved2 = 0x80000000u;
    std::int32_t hwId = -992;
    std::int32_t enableHwId = -992;
    std::int32_t disableHwId = -992;
    std::uint32_t action = 2;
    std::uint32_t type = 0;
    std::uint32_t triggerOut = 0;
    // What a kernel holds for the event: the round of the kernel's requests in which it was set (0
    // when nothing is held) and the address it was set on. The event interfaces keep them, so that
    // nothing is taken out of a kernel twice, or out of one that never had it, and so that a
    // changed event takes out what was set (its address, range and type), not what it now names.
    std::int32_t armedRound = 0;
    std::uint32_t armedLow = 0;
    std::uint32_t armedHigh = 0;
    std::uint32_t armedType = 0;
};

// Event actions (kActionStop, kActionTraceStart, kActionTraceStop) are the debug unit's, from
// dcucodes.h; event types:
enum : std::uint32_t { kEventCode = 0, kEventRead, kEventWrite, kEventAccess, kEventValue, kEventTrigger };
// The debug-unit resource id that names none.
constexpr std::int32_t kNoHardwareId = -992;

class DebugEvent : public TargetEvent {
  public:
    DebugEvent() = default;
    ~DebugEvent() override = default;
    DebugEvent(const DebugEvent &) = delete;
    DebugEvent &operator=(const DebugEvent &) = delete;

    // 1 for events made by `break` and `watch`.
    virtual int IsUserBreakpoint() { return 0; }
    // A qualifying hit: 1 stops here, 0 lets the target run on.
    virtual int Hit(DebugTask *task) = 0;
    // 1 when the event is set on that address.
    virtual int MatchesAddress(std::uint32_t) { return 0; }
    // 1 when the event is set on that source statement.
    virtual int MatchesStatement(const ScopePath &location) = 0;
    // Prints the one-line description (verbose: with detail lines) through DebugPrintf.
    virtual void Describe(int verbose) = 0;
    // The short name of stop notifications into the buffer; its length.
    virtual int FormatName(char *buffer, int size) = 0;
    // Recomputes the event after its program was reloaded; 0 when that failed.
    virtual int Update() { return 1; }
    // Writes the event as a command line of a session file.
    virtual void WriteSession(const char *, std::FILE *) {}
    // 0 while the event takes no part in hit processing (a step that has completed).
    virtual int TakesHits() { return 1; }
    // Another event stopped the target of the event's space.
    virtual void Interrupted() {}
    // Whether a hit of the (stopped and backtraced) task counts: its workspace pointer (0x80000000
    // without a task) lies in wptrLow..wptrHigh.
    virtual bool Qualifies(const DebugTask *task) const;

    std::int32_t eventid = -1;
    const char *reason = "breakpoint";
    DebugProgram *program = nullptr;
    DebugTask *task = nullptr;
    AddressSpace *space = nullptr;
    int suspend = 0;
    int removed = 0;
    int oneShot = 0;
    int continueAfter = 0;
    std::int32_t enableId = -1;
    std::int32_t disableId = -1;
    DebugEvent *next = nullptr;
    std::uint32_t reserved = 0;
};

// The pseudo event ids: command-language variables that `when` statements name and `wait` returns.
struct PseudoEvent {
    const char *name;
    std::int32_t id;
};
inline constexpr PseudoEvent kPseudoEvents[] = {
    {"exit", 0x7fffffff},         {"error", 0x7ffffffe},   {"debugstop", 0x7ffffffd},
    {"triggered", 0x7ffffffc},    {"traceon", 0x7ffffffb}, {"traceoff", 0x7ffffffa},
    {"tracefull", 0x7ffffff9},    {"stopped", 0x7ffffff8}, {"userbreak", 0x7ffffff7},
    {"disconnected", 0x7ffffff6},
};
constexpr std::int32_t kEventExit = 0x7fffffff;
constexpr std::int32_t kEventError = 0x7ffffffe;
constexpr std::int32_t kEventDebugStop = 0x7ffffffd;
constexpr std::int32_t kEventTriggered = 0x7ffffffc;
constexpr std::int32_t kEventTraceOn = 0x7ffffffb;
constexpr std::int32_t kEventTraceOff = 0x7ffffffa;
constexpr std::int32_t kEventTraceFull = 0x7ffffff9;
constexpr std::int32_t kEventStopped = 0x7ffffff8;
constexpr std::int32_t kEventUserBreak = 0x7ffffff7;
constexpr std::int32_t kEventDisconnected = 0x7ffffff6;

// Defines the ten pseudo-event variables (the target event handler does, when it is made).
void DefinePseudoEventVariables();

// What a breakpoint report comes to: whether some event matched, and whether the target is to be
// resumed.
// One report of a stop: its kind (1 code, 2 data, 3 trigger), the debug-unit id and the address;
// for a data access the kernel may also tell the access's length in bytes (0: not told) and whether
// it wrote (1) or read (0; -1: not told), so that only the watches it fits take it.
struct StopReport {
    int kind = 1;
    std::int32_t unitId = -992;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    int access = -1;
};

struct HitResult {
    bool matched = false;
    bool resume = false;
    // Some event stopped the target (it is then not resumed, whatever the other events asked).
    bool stopped = false;
};

// The one event table: the events newest first, their ids, the state a `wait` waits on, and a
// protected walk during which deletions are only marked.
class EventTable {
  public:
    EventTable() = default;
    ~EventTable();
    EventTable(const EventTable &) = delete;
    EventTable &operator=(const EventTable &) = delete;

    // Resolves the links, arms the event on its space (an error there leaves it out), numbers it
    // (the lowest id no event holds) and puts it first. The table owns it from then on.
    void Add(DebugEvent *event);
    // Re-resolves the links of an event in the table and arms it again when enabled.
    void Modify(DebugEvent *event);
    DebugEvent *Find(std::int32_t eventid) const;
    // Deletes the event of that id (during a walk or a purge it is only marked); every link that
    // names it is cleared. 1 when it existed.
    int Remove(std::int32_t eventid);
    void RemoveSpaceEvents(AddressSpace *space);
    void RemoveProgramEvents(DebugProgram *program);
    void RemoveTaskEvents(DebugTask *task);
    // Deletes every marked event.
    void Purge();

    // The newest event, for a look over the list (through each event's next) that leaves the
    // plain iteration's cursor where it is.
    DebugEvent *Head() const { return head_; }
    // Plain iteration.
    DebugEvent *First();
    DebugEvent *Current() const { return cursor_; }
    DebugEvent *Next();
    void End() { cursor_ = nullptr; }

    // Protected walk: deletions during it are only marked, and purged by EndWalk.
    DebugEvent *BeginWalk();
    DebugEvent *NextWalk();
    void DeferPurge() { purgePending_ = 1; }
    void EndWalk();
    bool Walking() const { return walking_ != 0; }

    // Releases a waiting `wait` with that id when it waits for it or for any event. A target's
    // report (every caller but the timers) is also kept as the last report, so that a `wait` that
    // starts after the target stopped can answer with it at once.
    void SignalWait(std::int32_t id, bool targetReport = true);

    // A breakpoint report of a space (kind 1 code, 2 data, 3 trigger; the debug-unit id; the
    // address) processed against the table, in the order the target event handler fixes. An error
    // raised inside ends the walk and travels on.
    HitResult ProcessHit(AddressSpace *space, DebugTask *task, int kind, std::int32_t unitId,
                         std::uint32_t address);
    // Several reports of one stop (a watched access and a breakpoint where execution goes on),
    // each processed in turn as above, as one stop: a step under way ends once, after all of them.
    HitResult ProcessHits(AddressSpace *space, DebugTask *task, std::span<const StopReport> reports);
    // Whether the event, armed, claims the reported stop (a code stop's address in its range, an
    // access overlapping a watch's bytes, the unit's trigger).
    bool Matches(DebugEvent *event, const StopReport &report);

    // Events withdrawn (deleted or disabled) since their space's target was last started. The
    // target may have met one before the change reached it; its report of that comes after,
    // claimed by no event, and is no stop of the program's own: the target is to run on, as the
    // changed table says. Whether every report of a stop is of such an event; the space forgets
    // them when its target starts again (or the space goes).
    void Withdraw(const DebugEvent *event);
    bool Withdrawn(const AddressSpace *space, std::span<const StopReport> reports) const;
    void ForgetWithdrawn(const AddressSpace *space);

    int waiting = 0;
    std::int32_t waitedId = -1;
    int satisfied = 0;
    // The id of the target's last stop: the first report of that stop (the one a waiting `wait`
    // ends with); none before the first, or once a stop was asked for and not yet told.
    std::optional<std::int32_t> lastReport;

  private:
    void ResolveLinks(DebugEvent *event);
    void Unlink(DebugEvent *event);
    void ClearLinksTo(std::int32_t eventid);
    void Destroy(DebugEvent *event);
    void Mark(DebugEvent *event);
    // Marks the events the predicate owns and purges them unless a walk is in progress.
    template <typename Owns> void RemoveWhere(Owns owns);
    // One event that a report matched: its qualifier, count, links, Hit, notification.
    void ProcessOne(DebugEvent *event, DebugTask *task, HitResult *result);

    // Where a withdrawn event claimed its stops (see Withdraw).
    struct WithdrawnPlace {
        const AddressSpace *space;
        std::uint32_t type;
        std::int32_t low, high;
        int range, inverted;
    };
    std::vector<WithdrawnPlace> withdrawn_;
    // Set while the reports of one stop are processed: its first report is the stop's answer.
    bool inStop_ = false;
    bool stopAnswered_ = false;
    DebugEvent *head_ = nullptr;
    DebugEvent *cursor_ = nullptr;
    std::int32_t nextId_ = 0;
    DebugEvent *walkCursor_ = nullptr;
    int walking_ = 0;
    int purgePending_ = 0;
    int purging_ = 0;
    std::unordered_map<std::int32_t, DebugEvent *> byId_;
    // Ids below nextId that no event holds, so that the lowest free id is found at once.
    std::set<std::int32_t> freeIds_;
};

EventTable &Events();

// Enables the event on its space (arms it again); an event that takes no more hits is only marked
// enabled.
void EnableEvent(DebugEvent *event);

// Runs the `when` statements of the event in the context of the task; 1 when one took the event.
int ExecuteWhen(std::int32_t eventid, DebugTask *task);
