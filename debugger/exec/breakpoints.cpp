/*
 * Turns a `break` command line into a breakpoint, watchpoint or trigger-in event, and keeps it
 * usable across reloads, returning frames and saved sessions. BreakCommand fills a new or existing
 * BreakpointEvent, has Resolve turn the expression into addresses and a type, lays the given
 * options over that result and hands the event to Events(). Update repeats Resolve later from the
 * stored expression and BreakpointScope. An event tied to a frame can get a FrameCompletionEvent
 * where the caller resumes; owner and completion point at each other, and the one destroyed first
 * clears the other's pointer. A failed -modify is rolled back from a SavedBreakpoint.
 */
#include "debugger/exec/breakpoints.h"

#include <memory>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/stepping.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/statement.h"
#include "debugger/values/evaluate.h"
#include "debugger/values/expression.h"
#include "debugger/values/frames.h"
#include "debugger/values/task.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

const char kBreakHelp[] = "break condition expression options action\n"
                          "  set a break condition and associated action\n"
                          "condition:\n"
                          "  -[h]ardwarebreakpoint\n"
                          "  -[b]reakpoint\n"
                          "  -[r]ead\n"
                          "  -[w]rite\n"
                          "  -[d]atavalue value\n"
                          "  -[a]cess\n"
                          "  -ti\n"
                          "  -triggerin\n"
                          "expression\n"
                          "  statement\n"
                          "  cexpr\n"
                          "  symbol\n"
                          "  address\n"
                          "options\n"
                          "  -m[odify] eventid\n"
                          "  -s[pace] spaceid\n"
                          "  -p[rogram] programid\n"
                          "  -scope statement\n"
                          "  -t[ask] t\n"
                          "  -f[rame] f\n"
                          "  -o[neshot]\n"
                          "  -c[ounter] value\n"
                          "  -disabled\n"
                          "  -i[nvertedbreakrange]\n"
                          "  -l[ength] numbytes\n"
                          "action\n"
                          "  -stop\n"
                          "  -continue\n"
                          "  -triggeroutpulse\n"
                          "  -triggeroutlevel\n"
                          "  -traceon\n"
                          "  -traceoff\n"
                          "  -enable eventid\n"
                          "  -disable eventid\n";
const char kWatchHelp[] = "synonym for break - try help break\n";

namespace {

DebugContext &Context() { return *theDebugger->spaceTable->context; }

// The section of the event's program (or, without one, of any enabled program of the space) that
// holds the address.
ProgramSection *SectionAt(const DebugEvent &event, std::uint32_t address) {
    // The lookups below need the space's id, so an event without a space has no section. Resolve
    // takes a null section as "not code" and turns an expression there into a write watch.
    if (!event.space)
        return nullptr;
    if (event.program)
        return event.program->FindSectionAt(event.space->spaceid, address);
    return Programs().FindSection(event.space->spaceid, address);
}

std::string Hex(std::uint32_t value) { return FormatHex32(value); }

// The words before an event's name. Each ends in a space, so the caller appends the name directly:
// a disabled one-shot event gives "disabled oneshot ". Being enabled is the normal state and adds
// no word. Trigger-in and frame-completion events pass false and leave out "continue".
std::string StateWords(const DebugEvent &event, bool withContinue) {
    std::string words = event.enabled ? "" : "disabled ";
    if (event.oneShot)
        words += "oneshot ";
    if (withContinue && event.continueAfter)
        words += "continue ";
    return words;
}

// An error raised again as it was recorded.
struct RecordedError {
    int code = 0;
    std::string text;

    // Reads the code and text that the last failed guarded region left behind. Call it before
    // another guarded region runs, since a second error could replace them.
    static RecordedError Take() { return {DebugErrorCode(), DebugErrorText()}; }
    [[noreturn]] void Raise() const {
        std::string message = std::string(DebugErrorMessage(code)) + " ";
        // The rfind with position 0 is a starts-with test. Text that already begins with the
        // standard message for the code loses that part, so that the message is not given twice
        // when the error is raised again.
        std::string detail = text.rfind(message, 0) == 0 ? text.substr(message.size()) : text;
        // The detail goes through "%s" because it may hold user text, and a percent sign in it
        // must not be read as a format.
        DebugError(code, "%s", detail.c_str());
    }
};

} // namespace

// ---- BreakpointScope ----

void BreakpointScope::SetPath(const ScopePath &statement) {
    // The program has to be set before this call, and scopeDefined before Reset: without either of
    // them Reset returns early and derives no range from the new path.
    path = statement;
    scopeDefined = 1;
    Reset();
}

void BreakpointScope::Reset() {
    resolved = 0;
    // Both ends at 0xffffffff stand for "no range". They stay that way when there is no scope or
    // no program, or when the statement lookup fails.
    low = high = 0xffffffffu;
    word1 = 0;
    word2 = 0x80000000u;
    if (!scopeDefined || !program)
        return;
    std::uint32_t first = 0, last = 0;
    std::int32_t scu = -1, block = -1;
    // A scope without code of its own keeps no range; the expression is still read in it.
    if (GuardedRegion([&] { program->StatementRange(path, &first, &last, &scu, &block); }) == 0) {
        // The lookup writes to locals and the fields are set on success, so a lookup that fails
        // halfway cannot leave one new end beside one old one.
        low = first;
        high = last;
    }
    resolved = 1;
}

// Builds the evaluation scope afresh from the stored settings. Task and frame are passed on as
// ids, not pointers, so a scope that outlives its task still holds nothing dangling; whether they
// still exist is for Update to find out.
ExpressionScope BreakpointScope::Make() const {
    ExpressionScope made;
    made.program = program;
    made.hasTask = taskDefined != 0;
    made.taskid = taskId;
    made.hasFrame = frameDefined != 0;
    made.frameid = frameId;
    // A position means something only inside a program. Without one the expression is read with
    // just the task and frame, and the block ids are left as ExpressionScope sets them.
    if (scopeDefined && program) {
        made.hasPosition = true;
        made.position = path;
        program->FindBlockAtPosition(path, &made.scuId, &made.blockId);
        made.resolved = true;
    }
    return made;
}

// ---- BreakpointEvent ----

BreakpointEvent::~BreakpointEvent() {
    clremovewhens(eventid);
    if (FrameCompletionEvent *companion = completion) {
        // Both links are cut before the companion is removed. Otherwise its destructor would write
        // to the completion field of this half-destroyed event.
        completion = nullptr;
        companion->owner = nullptr;
        Events().Remove(companion->eventid);
    }
    Disarm(this);
}

int BreakpointEvent::MatchesStatement(const ScopePath &position) {
    // Two positions without a name must not count as equal, or a breakpoint on a bare address
    // would match a stop that has no source position.
    if (!position.HasName() || !location.HasName())
        return 0;
    return SamePosition(position, location) ? 1 : 0;
}

void BreakpointEvent::Describe(int verbose) {
    std::string text;
    switch (type) {
    case kEventCode:
        text = StateWords(*this, true) + FormatText("code breakpoint %d", eventid);
        if (location.HasName())
            text += " at " + location.Format();
        if (!function.empty())
            text += " in " + function;
        // Range is tested before inverted, and a plain breakpoint shows just its low address even
        // though high may be set: a numeric address also gets a high end one word further.
        if (range)
            text += " range " + Hex(low) + " - " + Hex(high);
        else if (inverted)
            text += " inverted " + Hex(low) + " - " + Hex(high);
        else
            text += " address " + Hex(low);
        break;
    case kEventRead:
    case kEventWrite:
    case kEventAccess:
    case kEventValue: {
        // Indexed by the event type, so the order of the entries must follow the values of the
        // read, write, access and value types. A value watch has an empty word here and is told
        // apart by the "for value" text below.
        static const char *const kKinds[] = {"", "read ", "write ", "access ", ""};
        text = StateWords(*this, true) + "data " + kKinds[type] + FormatText("breakpoint %d", eventid);
        if (!exprText.empty())
            text += " on " + exprText + " " + location.Format(); // "<>" for an object without a position
        if (range)
            text += " range " + Hex(low) + " - " + Hex(high);
        else if (type == kEventValue)
            text += " address " + Hex(low) + FormatText(" for value %d", dataValue);
        else
            text += " address " + Hex(low);
        break;
    }
    default:
        text = StateWords(*this, false) + FormatText("trigger in %d", eventid);
        break;
    }
    if (verbose) {
        if (hardware)
            text += "\nhardware implemented";
        if (inverted)
            text += "\ninverted range";
        if (frameSpecific)
            text += FormatText("\non frame %d", frame);
        if (task)
            text += FormatText("\nspecific to task %d", task->taskid);
        // A count of 1 is what BreakCommand stores without -counter, so it isn't worth a line. The
        // links below use -1 for "none" in the same way.
        if (count > 1)
            text += FormatText("\ncounter value %d", count);
        if (enableId != -1)
            text += FormatText("\nenable event %d", enableId);
        if (disableId != -1)
            text += FormatText("\ndisable event %d", disableId);
        if (triggerOut == 1)
            text += "\ntrigger-out pulse";
        else if (triggerOut == 2)
            text += "\ntrigger-out level";
        if (action == kActionTraceStart)
            text += "\nstart tracing";
        else if (action == kActionTraceStop)
            text += "\nstop tracing";
    }
    DebugOutput(text);
}

// The result is that of snprintf: the length the full name needs, which can be larger than what
// fitted in the buffer.
int BreakpointEvent::FormatName(char *buffer, int size) {
    return std::snprintf(buffer, static_cast<std::size_t>(size), "breakpoint %d", eventid);
}

void BreakpointEvent::WriteSession(const char *name, std::FILE *file) {
    std::fputs(SessionLine(name, "").c_str(), file);
}

// Writes the event as a `break` command that makes it again, in the order expression, condition,
// options, program, then the caller's text. A write watch made from the plain expression total in
// program 2, saved under the name event_3, gives `event_3 = break total -program (prog_2) `. The
// parts end in a space so that they can simply be joined.
std::string BreakpointEvent::SessionLine(const char *name, const std::string &where) const {
    std::string line = std::string(name) + " = break ";
    switch (exprKind) {
    case kStatement:
        line += location.Format() + " ";
        break;
    // An address given as a number has no text of its own; low is what the user typed, and Resolve
    // leaves it alone for this kind.
    case kAddress:
        line += Hex(low) + " ";
        break;
    case kExpression:
        // A C expression such as a[3] must come back as one word.
        line += QuoteCommandWord(exprText) + " ";
        break;
    default:
        line += "-triggerin ";
        break;
    }
    line += SessionCondition() + SessionOptions();
    // The program by the variable its session line set: read back, the names and statements
    // resolve in it whichever program was made last.
    if (program)
        line += FormatText("-program (prog_%d) ", program->programid);
    return line + where + "\n";
}

// Read back, a condition option overrides the type that Resolve picks. A code breakpoint needs
// none, and the -triggerin of a trigger event is written by SessionLine in place of an expression.
std::string BreakpointEvent::SessionCondition() const {
    switch (type) {
    case kEventValue:
        return FormatText("-datavalue %d ", dataValue);
    case kEventRead:
        return "-read ";
    case kEventWrite:
        // A variable's watch that `watch` made by itself (no range asked for) comes back the same
        // way: -write would ask for a range.
        return range || exprKind != kExpression ? "-write " : "";
    case kEventAccess:
        return "-access ";
    default:
        return "";
    }
}

std::string BreakpointEvent::SessionOptions() const {
    std::string line;
    if (oneShot)
        line += "-oneshot ";
    // Settings equal to what BreakCommand assumes without the option are left out: a counter of 1,
    // no length, enabled, and the stop action.
    if (count > 1)
        line += FormatText("-counter %d ", count);
    // What else the user gave, so that the event comes back as it was.
    if (length > 0)
        line += FormatText("-length %d ", length);
    if (inverted)
        line += "-invertedbreakrange ";
    if (!enabled)
        line += "-disabled ";
    if (continueAfter)
        line += "-continue ";
    if (suspend)
        line += "-suspend ";
    if (action == kActionTraceStart)
        line += "-traceon ";
    else if (action == kActionTraceStop)
        line += "-traceoff ";
    // The level is 2 and the pulse 1, the same numbers BreakCommand stores; the two exclude each
    // other, so one option is enough.
    if (triggerOut == 2)
        line += "-triggeroutlevel ";
    else if (triggerOut == 1)
        line += "-triggeroutpulse ";
    if (repeatableOn)
        line += "-repeatableon ";
    if (repeatableOff)
        line += "-repeatableoff ";
    if (hardware)
        line += "-hardwarebreakpoint ";
    return line;
}

std::string BreakpointEvent::SessionLinks(const char *name,
                                          const std::function<bool(std::int32_t)> &written) const {
    std::string links;
    // A link to an event that was not written is dropped, since its event_N variable would not be
    // set when the session is read back.
    if (enableId != -1 && written(enableId))
        links += FormatText("-enable (event_%d) ", enableId);
    if (disableId != -1 && written(disableId))
        links += FormatText("-disable (event_%d) ", disableId);
    if (links.empty())
        return {};
    // A change keeps the expression and takes every setting anew: they are all given again.
    return FormatText("break -modify (%s) ", name) + SessionCondition() + SessionOptions() + links + "\n";
}

// Works from exprKind. A statement gives low and high through the program, an expression is
// evaluated to an address, and an address or trigger-in keeps the low it has. It may also change
// the type and create a completion event, so space, program and scope must be set first. Errors
// are raised to the caller: BreakCommand rolls a change back, Update reports failure.
void BreakpointEvent::Resolve() {
    if (exprKind == kStatement) {
        if (!program)
            DebugError(40, "program must be set");
        std::int32_t scu = -1, block = -1;
        program->StatementRange(location, &low, &high, &scu, &block);
    } else if (exprKind == kExpression) {
        ExpressionScope evaluation = scope ? scope->Make() : ExpressionScope();
        // Without a stored scope the expression is still read in the event's program, so its
        // globals and functions can be found.
        if (!scope)
            evaluation.program = program;
        std::uint32_t address = 0, size = 0;
        DebugType objectType;
        ScopePath position;
        bool hasPosition = false;
        EvaluateAddress(evaluation, exprText.c_str(), &address, &objectType, &size, &position, &hasPosition);
        // Taken before low is overwritten, because the span and the old condition decide below
        // whether this is a first resolution or a repeated one.
        const std::uint32_t previousLow = low, previousHigh = high, previousType = type;
        low = address;
        location = hasPosition ? position : ScopePath();
        // Only code makes a code breakpoint: an object in a data section, or outside every section
        // (a local in its workspace, a heap object), is watched for writes.
        ProgramSection *section = SectionAt(*this, low);
        if (!section || !section->code) {
            if (previousType >= kEventRead && previousType <= kEventValue) {
                // Resolved again (a restart, a reload): the condition and the length the user gave
                // stay, on the object where it now lies.
                high = low + (previousHigh - previousLow);
            } else {
                // First resolution: the watch covers exactly the object. A 4-byte variable at
                // 0x2000 gets high 0x2003, because high is the last address included.
                type = kEventWrite;
                high = low + size - 1;
            }
            // The test for an existing completion keeps a repeated Resolve from making a second
            // one, and leaves alone the one BreakCommand has just made for -frame.
            if (!completion && scope && scope->taskDefined) {
                // A local variable: the breakpoint goes when the frame that holds it returns.
                DebugTask *holder = Tasks().Get(scope->taskId);
                // No frame is found for an object that is not on this task's stack, such as a
                // global or a heap object; the watch then stays until it is deleted.
                if (Frame *frame = holder->FindCallerFrame(low))
                    MakeFrameCompletionEvent(this, holder, *frame);
            }
        }
    }
    // For code, position and function follow from the address, whichever way the address was
    // given. Both are cleared first, so an address outside every section is not described with the
    // place of an earlier one.
    if (type == kEventCode) {
        location = ScopePath();
        function.clear();
        if (ProgramSection *section = SectionAt(*this, low))
            section->LocateAddress(low, &location, &function);
    }
}

// Resolves again and arms the event, returning 1 on success and 0 when it could not be done. The
// scope's range comes first, as it was computed from the program as it was before.
int BreakpointEvent::Update() {
    if (scope)
        scope->Reset();
    auto resolveAndArm = [&] {
        Resolve();
        // A disabled event gets its new addresses but is not armed, so enabling it later finds
        // them up to date.
        if (enabled && space && space->events)
            space->events->Set(this);
    };
    if (GuardedRegion(resolveAndArm) == 0)
        return 1;
    // The task and frame of the scope are where the user stood when the expression was given. When
    // they are gone (the space was restarted, the program started again), a function or a global is
    // found without them; only an object of the vanished frame is not.
    if (!scope || !(scope->taskDefined || scope->frameDefined))
        return 0;
    const bool taskGone = scope->taskDefined && !TaskExists(scope->taskId);
    // A frame id has no meaning without a task to look it up in, so a frame without a task counts
    // as gone.
    const bool frameGone =
        scope->frameDefined && (!scope->taskDefined || !FrameExists(scope->taskId, scope->frameId));
    // Task and frame still exist, so they are not what made the expression fail, and trying
    // without them would only risk finding a different object of the same name.
    if (!taskGone && !frameGone)
        return 0;
    // The settings are dropped for good, not just for this attempt: later updates go straight to
    // the wider lookup, and Resolve no longer looks for a holding frame.
    scope->taskDefined = scope->frameDefined = 0;
    return GuardedRegion(resolveAndArm) == 0 ? 1 : 0;
}

bool BreakpointEvent::Qualifies(const DebugTask *task) const {
    // An event that is not bound to a frame, or a task with no last stop frame, falls back to the
    // general test of the base class.
    const Frame *innermost = task && frameSpecific ? task->LastStopFrame() : nullptr;
    if (!innermost)
        return DebugEvent::Qualifies(task);
    return innermost->frameBase == frameBase;
}

// ---- FrameCompletionEvent ----

FrameCompletionEvent::FrameCompletionEvent() {
    reason = "frame completed";
    oneShot = 1;
}

FrameCompletionEvent::~FrameCompletionEvent() {
    // When the owner goes first it has already cleared this pointer, and there is nothing left to
    // unlink.
    if (owner)
        owner->completion = nullptr;
    Disarm(this);
}

// Runs when the frame has returned: it removes the owning breakpoint, whose destructor in turn
// removes this event. The id is therefore read beforehand, and no member may be touched after the
// removal. It returns 0 where a user breakpoint returns 1, in keeping with FormatName, which
// treats a stop here as an error.
int FrameCompletionEvent::Hit(DebugTask *) {
    std::int32_t ownerId = owner ? owner->eventid : -1;
    if (!Events().Remove(ownerId))
        DebugError(17, "frame destructor can't delete event %d\n", ownerId);
    return 0;
}

void FrameCompletionEvent::Describe(int) {
    DebugOutput(StateWords(*this, false) + FormatText("frame completion breakpoint %d ", eventid) + Hex(low) +
                FormatText(" for event %d wsrange ", owner ? owner->eventid : -1) +
                Hex(static_cast<std::uint32_t>(wptrLow)) + "-" + Hex(static_cast<std::uint32_t>(wptrHigh)));
}

int FrameCompletionEvent::FormatName(char *, int) {
    DebugError(17, "shouldn't stop at a frame completion event");
}

void MakeFrameCompletionEvent(BreakpointEvent *owner, DebugTask *task, const Frame &frame) {
    task->FullBacktrace();
    // A caller is numbered one below the frame it called: for frame 3 it is frame 2. The full
    // backtrace comes first, since the list is searched for that number.
    Frame *caller = task->backtrace ? task->backtrace->Find(frame.frameid - 1) : nullptr;
    if (!caller)
        DebugError(2, "%d", frame.frameid - 1);
    auto event = std::make_unique<FrameCompletionEvent>();
    event->owner = owner;
    event->space = owner->space;
    event->low = caller->iptr;
    // Both ends are the caller's wptr, so the event matches just that activation. In a recursive
    // function another call returning to the same address has a different wptr and leaves the
    // breakpoint alone.
    event->wptrLow = event->wptrHigh = static_cast<std::int32_t>(caller->wptr);
    Events().Add(event.get());
    if (FrameCompletionEvent *old = owner->completion) {
        // Unlinked before removal, so that the old companion's destructor does not clear the
        // owner's completion field.
        old->owner = nullptr;
        Events().Remove(old->eventid);
    }
    // The pointer is given up only after Add has taken the event; from here on it is removed
    // through Events(), by its id.
    owner->completion = event.release();
}

// ---- The command ----

namespace {

// What `-modify` restores when the changed event cannot be armed.
struct SavedBreakpoint {
    // Copies the TargetEvent part in one go and the remaining settings one by one. A setting added
    // to the event that -modify can change has to be added here and in Restore as well, or a
    // failed change would leave its new value behind. The scope is copied in depth, because the
    // change may replace the event's own.
    explicit SavedBreakpoint(const BreakpointEvent &event)
        : target(event), program(event.program), task(event.task), space(event.space), suspend(event.suspend),
          oneShot(event.oneShot), continueAfter(event.continueAfter), enableId(event.enableId),
          disableId(event.disableId), exprKind(event.exprKind), exprText(event.exprText),
          scope(event.scope ? std::make_unique<BreakpointScope>(*event.scope) : nullptr),
          location(event.location), function(event.function), frameSpecific(event.frameSpecific),
          frame(event.frame), frameBase(event.frameBase), length(event.length), completion(event.completion) {
    }

    void Restore(BreakpointEvent &event) {
        // What the kernel holds for the event is as it is now, not as it was before the change.
        const std::int32_t armedRound = event.armedRound;
        const std::uint32_t armedLow = event.armedLow;
        static_cast<TargetEvent &>(event) = target;
        event.armedRound = armedRound;
        event.armedLow = armedLow;
        event.program = program;
        event.task = task;
        event.space = space;
        event.suspend = suspend;
        event.oneShot = oneShot;
        event.continueAfter = continueAfter;
        event.enableId = enableId;
        event.disableId = disableId;
        event.exprKind = exprKind;
        event.exprText = exprText;
        event.scope = scope ? std::make_unique<BreakpointScope>(*scope) : nullptr;
        event.location = location;
        event.function = function;
        event.frameSpecific = frameSpecific;
        event.frame = frame;
        event.frameBase = frameBase;
        event.length = length;
        // The saved pointer is used only for comparison: a companion that is the same as before
        // the change stays in place.
        if (event.completion != completion && event.completion) {
            // The change made a new companion: it goes with the change.
            FrameCompletionEvent *made = event.completion;
            // The owner is cleared first so that the companion's destructor does not reach back
            // into the event being restored.
            made->owner = nullptr;
            event.completion = nullptr;
            Events().Remove(made->eventid);
        }
    }

    TargetEvent target;
    DebugProgram *program;
    DebugTask *task;
    AddressSpace *space;
    int suspend, oneShot, continueAfter;
    std::int32_t enableId, disableId;
    int exprKind;
    std::string exprText;
    std::unique_ptr<BreakpointScope> scope;
    ScopePath location;
    std::string function;
    int frameSpecific;
    std::int32_t frame;
    std::uint32_t frameBase;
    std::int32_t length;
    FrameCompletionEvent *completion;
};

DebugProgram *ContextProgram() {
    int id = -1;
    // A program chosen explicitly in the context goes before the current one. The result can be
    // null, and BreakCommand checks for that.
    if (Context().GetProgram(&id) || Context().GetCurrentProgram(&id))
        return Programs().Find(id);
    return nullptr;
}

} // namespace

// Carries out `break` in stages: parse, reject contradictory options, pick or create the event,
// fill it in, then enter it or put back the old state. The option checks come before any event is
// touched, so a bad command line changes nothing.
void BreakCommand() {
    std::int32_t number = 0;
    const char *text = nullptr;
    std::int32_t hardwareOption = 0, codeOption = 0, readOption = 0, writeOption = 0, accessOption = 0,
                 valueOption = 0, value = 0, triggerIn = 0, hasSpace = 0, spaceId = 0, hasTask = 0,
                 taskId = 0, hasProgram = 0, programId = 0, hasFrame = 0, frameId = 0, oneShot = 0,
                 disabled = 0, hasCounter = 0, counter = 0, suspend = 0, modify = 0, modifyId = 0,
                 hasScope = 0, inverted = 0, hasLength = 0, length = 0, stop = 0, continueAfter = 0,
                 repeatableOn = 0, repeatableOff = 0, profileOn = 0, profileOff = 0, traceOn = 0,
                 traceOff = 0, triggerLevel = 0, triggerPulse = 0, hasEnable = 0, enableId = 0,
                 hasDisable = 0, disableId = 0;
    const char *scopeText = nullptr;
    const CLArgSpec numberSpec[] = {{kCLArgInt, &number}};
    const CLArgSpec textSpec[] = {{kCLArgString, &text}};
    // The index of the matching form is what clparseargs returns: 0 for no expression, 1 for a
    // number, 2 for text.
    const CLArgForm forms[] = {{0, nullptr}, {1, numberSpec}, {1, textSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"h", &hardwareOption, flag},
        {"hardwarebreakpoint", &hardwareOption, flag},
        {"b", &codeOption, flag},
        {"breakpoint", &codeOption, flag},
        {"r", &readOption, flag},
        {"read", &readOption, flag},
        {"w", &writeOption, flag},
        {"write", &writeOption, flag},
        {"a", &accessOption, flag},
        {"access", &accessOption, flag},
        {"d", &valueOption, {kCLArgInt, &value}},
        {"datavalue", &valueOption, {kCLArgInt, &value}},
        {"ti", &triggerIn, flag},
        {"triggerin", &triggerIn, flag},
        {"s", &hasSpace, {kCLArgInt, &spaceId}},
        {"space", &hasSpace, {kCLArgInt, &spaceId}},
        {"t", &hasTask, {kCLArgInt, &taskId}},
        {"task", &hasTask, {kCLArgInt, &taskId}},
        {"p", &hasProgram, {kCLArgInt, &programId}},
        {"program", &hasProgram, {kCLArgInt, &programId}},
        {"f", &hasFrame, {kCLArgInt, &frameId}},
        {"frame", &hasFrame, {kCLArgInt, &frameId}},
        {"o", &oneShot, flag},
        {"oneshot", &oneShot, flag},
        {"disabled", &disabled, flag},
        {"c", &hasCounter, {kCLArgInt, &counter}},
        {"counter", &hasCounter, {kCLArgInt, &counter}},
        {"suspend", &suspend, flag},
        {"m", &modify, {kCLArgInt, &modifyId}},
        {"modify", &modify, {kCLArgInt, &modifyId}},
        {"scope", &hasScope, {kCLArgString, &scopeText}},
        {"i", &inverted, flag},
        {"invertedbreakrange", &inverted, flag},
        {"l", &hasLength, {kCLArgInt, &length}},
        {"length", &hasLength, {kCLArgInt, &length}},
        {"stop", &stop, flag},
        {"continue", &continueAfter, flag},
        {"repeatableon", &repeatableOn, flag},
        {"repeatableoff", &repeatableOff, flag},
        {"profileon", &profileOn, flag},
        {"profileoff", &profileOff, flag},
        {"traceon", &traceOn, flag},
        {"traceoff", &traceOff, flag},
        {"triggeroutlevel", &triggerLevel, flag},
        {"triggeroutpulse", &triggerPulse, flag},
        {"enable", &hasEnable, {kCLArgInt, &enableId}},
        {"disable", &hasDisable, {kCLArgInt, &disableId}},
    };
    const CLArgDescriptor descriptor = {3, forms, static_cast<int>(std::size(options)), options};
    int form = clparseargs(&descriptor, 0, nullptr);
    bool isNumber = form == 1, isText = form == 2;

    // An expression may be missing in two cases: a trigger-in has none, and a change without one
    // keeps the expression the event has.
    if (form == 0 && !triggerIn && !modify)
        DebugError(36, ": invalid expression");
    if (hasCounter && counter < 1)
        DebugError(36, ": minimum counter value is 1");
    if (stop && continueAfter)
        DebugError(36, ": can't specify stop and continue flags");
    if (repeatableOn && repeatableOff)
        DebugError(36, ": can't specify repeatable on and off flags");
    if ((traceOn || traceOff) && (stop || continueAfter))
        DebugError(36, ": can't specify stop or continue flags with trace-on and trace-off events");
    if (hasEnable && hasDisable && enableId == disableId)
        DebugError(36, ": can't enable and disable the same event");
    // The options act as 0 or 1, so the sum is the number of conditions: -read with -write makes 2
    // and is refused. The hardware flag is not counted, because it can go with a condition.
    if (codeOption + readOption + writeOption + accessOption + valueOption + triggerIn > 1)
        DebugError(36, ": can't specify multiple conditions");

    SpaceTable &spaces = *theDebugger->spaceTable;
    AddressSpace *space = hasSpace ? spaces.Find(spaceId) : nullptr;
    BreakpointEvent *event = nullptr;
    std::unique_ptr<BreakpointEvent> made;
    std::unique_ptr<SavedBreakpoint> saved;
    DebugProgram *program = hasProgram ? Programs().Get(programId) : nullptr;
    if (modify) {
        DebugEvent *found = Events().Find(modifyId);
        if (!found)
            DebugError(18, "non existant event");
        if (!found->IsUserBreakpoint())
            DebugError(36, "event not a user breakpoint; can't update");
        event = static_cast<BreakpointEvent *>(found);
        // The copy has to be taken before the first field changes; the disarming and the clearing
        // of range that follow are already part of the change.
        saved = std::make_unique<SavedBreakpoint>(*event);
        if (!space)
            space = event->space;
        if (!hasProgram)
            program = event->program;
        // Disarmed while the fields still hold the old address, type and space. Done after the
        // change, the removal would go by the new settings.
        if (event->space && event->space->events)
            event->space->events->Remove(event);
        event->range = event->inverted = 0;
        if (isNumber)
            number = static_cast<std::int32_t>(event->low);
    } else {
        if (!space)
            space = spaces.Current();
        made = std::make_unique<BreakpointEvent>();
        event = made.get();
    }
    // Set before the fill-in step: Resolve looks up sections through the space, and a completion
    // event copies it from its owner.
    event->space = space;

    // A failure from here on leaves a changed event as it was.
    auto work = [&] {
        // Without a new expression the type stays, so changing just the counter of a read watch
        // leaves it a read watch, and Resolve keeps its span.
        if (isNumber || isText)
            event->type = kEventCode; // a new expression decides the type again
        if (triggerIn) {
            event->type = kEventTrigger;
            event->exprKind = BreakpointEvent::kTriggerIn;
        }
        DebugTask *task = nullptr;
        if (hasTask) {
            task = Tasks().Get(taskId);
            event->task = task;
            // Limits the event to workspace pointers within this task's stack. A frame given as
            // well narrows this further below.
            event->wptrHigh = static_cast<std::int32_t>(task->stackHigh);
            event->wptrLow = static_cast<std::int32_t>(task->stackLow);
        } else {
            event->task = nullptr;
            event->frameSpecific = 0;
            // The bounds are signed, so 0x80000000 is the lowest value and 0x7fffffff the highest:
            // together they admit every workspace pointer.
            event->wptrLow = static_cast<std::int32_t>(0x80000000u);
            event->wptrHigh = 0x7fffffff;
        }
        if (hasFrame) {
            if (!task) {
                int id = -1;
                if (!Context().GetTask(&id))
                    DebugError(40, "task must be set for frame specific events");
                task = Tasks().Get(id);
            }
            task->FullBacktrace();
            Frame *frame = task->backtrace ? task->backtrace->Find(frameId) : nullptr;
            if (!frame)
                DebugError(2, "%d", frameId);
            event->frameSpecific = 1;
            event->frame = frameId;
            event->wptrLow = event->wptrHigh = static_cast<std::int32_t>(frame->wptr);
            event->frameBase = frame->frameBase;
            // Frame 0 is the outermost and has no caller to return to, so no completion event can
            // be made for it.
            if (frameId != 0)
                MakeFrameCompletionEvent(event, task, *frame);
        }
        if (isNumber) {
            event->exprKind = BreakpointEvent::kAddress;
            event->low = static_cast<std::uint32_t>(number);
            event->range = 0;
            // One word, with high as its last address: at 0x80000100 with 4-byte words it is
            // 0x80000103. A data condition given with the address watches this word unless -length
            // says otherwise.
            event->high = event->low + static_cast<std::uint32_t>(space->WordSize()) - 1;
        } else if (isText) {
            if (!program)
                program = ContextProgram();
            if (!program)
                DebugError(40, "program must be set");
            event->program = program;
            // Statements are written in angle brackets, so the first character tells them from C
            // expressions.
            if (text[0] == '<') {
                event->exprKind = BreakpointEvent::kStatement;
                event->location = ParseStatement(text);
            } else {
                event->exprKind = BreakpointEvent::kExpression;
                event->exprText = text;
                auto scope = std::make_unique<BreakpointScope>();
                // The program goes in before SetPath, which needs it to compute the range.
                scope->program = program;
                ScopePath here;
                // For scope, task and frame alike, an option given on the command goes before the
                // debugger's context, and what neither supplies stays undefined.
                if (hasScope)
                    scope->SetPath(ParseStatement(scopeText));
                else if (Context().GetLocation(&here))
                    scope->SetPath(here);
                int id = -1;
                if (hasTask) {
                    scope->taskDefined = 1;
                    scope->taskId = taskId;
                } else if (Context().GetTask(&id)) {
                    scope->taskDefined = 1;
                    scope->taskId = id;
                }
                if (hasFrame) {
                    scope->frameDefined = 1;
                    scope->frameId = frameId;
                } else if (Context().GetFrame(&id)) {
                    scope->frameDefined = 1;
                    scope->frameId = id;
                }
                event->scope = std::move(scope);
            }
        }
        // Comes before the options below, because they refine its result: -length counts from the
        // low address found here, and a condition replaces the type chosen here.
        event->Resolve();

        event->suspend = suspend;
        event->repeatableOn = repeatableOn;
        event->repeatableOff = repeatableOff;
        event->triggerOut = triggerLevel ? 2 : triggerPulse ? 1 : 0;
        event->oneShot = oneShot;
        event->action = traceOn ? kActionTraceStart : traceOff ? kActionTraceStop : kActionStop;
        event->continueAfter = continueAfter;
        event->enabled = disabled ? 0 : 1;
        event->length = hasLength ? length : 0;
        if (hasLength) {
            event->range = 1;
            // The length replaces the object's own size. With -length 16 at 0x80000100 the last
            // address is 0x8000010f.
            event->high = event->low + static_cast<std::uint32_t>(length) - 1;
        }
        // Inversion keeps the two ends but clears range, as the two are alternatives for a code
        // breakpoint. The read, write and access conditions below set range again.
        if (inverted) {
            event->inverted = 1;
            event->range = 0;
        }
        event->count = hasCounter ? counter : 1;
        event->enableId = hasEnable && enableId != -1 ? enableId : -1;
        event->disableId = hasDisable && disableId != -1 ? disableId : -1;
        // Overrides the write watch that Resolve picks for a variable: `break -read total` ends as
        // a read watch on the same addresses.
        if (readOption) {
            event->range = 1;
            event->type = kEventRead;
        } else if (writeOption) {
            event->range = 1;
            event->type = kEventWrite;
        } else if (accessOption) {
            event->range = 1;
            event->type = kEventAccess;
        } else if (valueOption) {
            event->dataValue = value;
            // A value watch compares at a single address, so a range set by -length is dropped
            // here.
            event->range = 0;
            event->type = kEventValue;
        }
        if (hardwareOption)
            event->hardware = 1;
        else if (event->type == kEventCode)
            event->hardware = event->range || event->inverted || triggerLevel || triggerPulse ||
                              HardwareForAddress(space, event->low);
        else
            event->hardware = event->action == kActionTraceStart || event->action == kActionTraceStop;
    };

    if (made) {
        // A new event is filled in before it is entered, so an error leaves no half-made
        // breakpoint in the list; the unique_ptr still owns it until Add has succeeded.
        work();
        Events().Add(event);
        made.release();
    } else if (GuardedRegion([&] {
                   work();
                   Events().Modify(event);
               }) != 0) {
        // The change cannot be made: the old settings come back, and the command fails with the
        // error, so that the user sees that nothing changed.
        RecordedError error = RecordedError::Take();
        saved->Restore(*event);
        // Even the old settings may fail to arm again. The event is then removed rather than kept
        // in an unknown state, with a warning, and the first error is still raised. The id is
        // copied because the event may be gone after the removal.
        if (GuardedRegion([&] { Events().Modify(event); }) != 0) {
            std::int32_t id = event->eventid;
            Events().Remove(id);
            DebugOutput(FormatText("warning: event %d deleted\n", id));
        }
        error.Raise();
    }
    event->Describe(1);
    DebugOutput("\n");
    // The id becomes the command's result. Session lines of the form `event_3 = break ...` rely on
    // it, as later lines name the event by that variable.
    clsetresultint(event->eventid);
}
