/*
 * Turns the text lines the engine prints about spaces, programs and tasks into value objects and
 * formats them back into labels and rows for the windows. Data comes in through requests to the
 * shared cmdManager. A Parse method takes one line apart, Refresh asks again by the stored id and
 * parses the answer, and the list readers parse line by line and filter by space. An id of -1
 * stands for no object throughout. Requests that may raise are mostly run inside GuardedRegion, so
 * that the object can be cleared or the context restored before the caller hears of the failure.
 */
#include "debugger/gui/guivalues.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"

using guitext::Contains;
using guitext::Cut;
using guitext::NextWord;

namespace {

// The first limit holds for status, target, state, detail and register texts as well as space
// names, the second for program and task names. The third matches the longest label a GuiLocation
// can produce.
constexpr std::size_t kTextLimit = 255, kNameLimit = 511, kLocationLimit = 543;

// Null until SetQueryBacktraceHook is called; QueryBacktrace tests it before each use.
QueryBacktraceHook queryBacktraceHook = nullptr;

// The text after "connected to": its third word from there on (after "connected" and "to").
std::string ConnectedTarget(std::string_view from) {
    // NextWord moves the view it is given. The parameter is a copy, so the caller's view stays
    // where it was. "connected to hostA port" gives "hostA", and a text that ends after "to" gives
    // an empty target.
    NextWord(from);
    NextWord(from);
    return Cut(NextWord(from), kTextLimit);
}

// The text from the phrase to the end of its line, without trailing blanks.
std::string StatusFrom(std::string_view from) {
    // Without a newline find answers npos, and substr then keeps the whole text.
    from = from.substr(0, from.find('\n'));
    return Cut(guitext::TrimEnd(from), kTextLimit);
}

} // namespace

// ---- GuiSpace

GuiSpace &GuiSpace::operator=(const GuiSpace &other) {
    // The base class is not assigned as a whole: of the GwObject part only the id is copied, so
    // the target keeps its own handle. A field added to the class must be added here too, or
    // copies will lack it.
    id = other.id;
    name = other.name;
    statusText = other.statusText;
    targetText = other.targetText;
    state = other.state;
    taskId = other.taskId;
    return *this;
}

void GuiSpace::Clear() {
    name.clear();
    statusText.clear();
    targetText.clear();
    // Refresh refuses to run with this id, and GetLabel goes by the state kNone set below.
    id = -1;
    state = kNone;
    taskId = -1;
}

// The line is cut from its right end: first the target, then the task number, then the status, and
// only then are id and name read from the left. For "space 1 demo stopped by task 3 connected to
// hostA" the target is "hostA", the task 3, the status "stopped by", the id 1 and the name "demo".
// The results wait in locals until the line has proved to be a space line, so a refused line
// leaves the object cleared.
int GuiSpace::Parse(std::string_view line) {
    Clear();
    int newState = kNone;
    std::string target;
    if (std::size_t at = line.find("connected to"); at != line.npos) {
        newState = kExecuting;
        target = ConnectedTarget(line.substr(at));
        if (Contains(target, "core"))
            newState = kCoreDump;
        // With the target cut off, words in it can't be mistaken for "by task" or a status below.
        line = line.substr(0, at);
    }
    int newTaskId = -1;
    if (std::size_t at = line.find("by task"); at != line.npos) {
        std::string_view rest = line.substr(at);
        NextWord(rest);
        NextWord(rest);
        std::string_view number = NextWord(rest);
        newTaskId = guitext::Decimal(number);
        // The text ends after "by": a stop by a task keeps "stopped by" as its status.
        line = line.substr(0, at + 2);
    }
    std::string status;
    // "stopped" is tested before "not connected", so it wins when a line holds both. A line with
    // neither counts as executing.
    if (std::size_t at = line.find("stopped"); at != line.npos) {
        newState = kStopped;
        status = StatusFrom(line.substr(at));
    } else if (std::size_t off = line.find("not connected"); off != line.npos) {
        newState = kNotConnected;
        status = StatusFrom(line.substr(off));
    } else {
        newState = kExecuting;
        status = "executing";
    }
    std::string_view words = line;
    if (NextWord(words) != "space")
        return 0;
    std::string_view number = NextWord(words);
    if (number.empty())
        return 0;
    id = guitext::Decimal(number);
    name = Cut(NextWord(words), kTextLimit);
    statusText = status;
    targetText = target;
    state = newState;
    taskId = newTaskId;
    return 1;
}

void GuiSpace::Refresh() {
    // A raise inside the region ends only the region. That gives the code after it the chance to
    // clear the object before raising kGuiNoEngineData to the caller.
    int failed = GuardedRegion([&] {
        if (id == -1)
            ThrowException(kGuiNoEngineData);
        CommandOutput output;
        if (!cmdManager.Request(0, FormatText("%s %d", "space", id), output, 1) || output.LineCount() == 0)
            return;
        if (!Parse(output.lines[0]))
            ThrowException(kGuiNoEngineData);
        // The first line may already name the target. The detail lines are searched only when it
        // does not.
        if (!targetText.empty())
            return;
        for (std::size_t i = 1; i < output.lines.size(); ++i) {
            const std::string &text = output.lines[i];
            if (!Contains(text, "connect"))
                continue;
            if (std::size_t at = text.find("connected to"); at != std::string::npos) {
                targetText = ConnectedTarget(std::string_view(text).substr(at));
                if (Contains(targetText, "core"))
                    state = kCoreDump;
                break;
            }
            if (Contains(text, "not connected")) {
                state = kNotConnected;
                break;
            }
        }
    });
    if (failed) {
        Clear();
        ThrowException(kGuiNoEngineData);
    }
}

std::string GuiSpace::FormatLine() const {
    // The status as the engine printed it: a stop by a task names the task after "stopped by",
    // and a core dump, which never runs, shows no run state before what it is connected to.
    std::string status = statusText;
    // The size test comes first because size() is unsigned and the subtraction would wrap for a
    // status shorter than two characters. With task 3, "stopped by" becomes "stopped by task 3".
    if (taskId != -1 && status.size() >= 2 && status.compare(status.size() - 2, 2, "by") == 0)
        status += FormatText(" task %d", taskId);
    else if (status == "executing" && Contains(targetText, "core"))
        status.clear();
    std::string line = FormatText(" %2d %-12s", id, name.c_str());
    if (!status.empty())
        line += " " + status;
    if (!targetText.empty())
        line += " connected to " + targetText;
    return line;
}

std::string GuiSpace::GetLabel(int withId) const {
    if (state == kNone)
        return "(No Space)";
    // Space 2 named "demo" with target "hostA" reads "2 demo => hostA", or "demo => hostA" without
    // the id. A space that is not connected shows "(no connect)" in place of a target.
    std::string label = withId ? FormatText("%d %s", id, name.c_str()) : name;
    if (state == kNotConnected)
        label += "(no connect)";
    else if (!targetText.empty())
        label += " => " + targetText;
    return label;
}

std::vector<std::string> GuiSpace::Describe() {
    std::vector<std::string> lines;
    // The commands below carry no id and so describe the engine's current space. The current one
    // is therefore noted before the switch and selected again at the end.
    int current = ReadContextSpaceId();
    if (!SelectContextSpace(id))
        return lines;
    // The guard keeps a raise in either request from skipping the restoration of the context
    // below. Lines gathered before the raise are still returned.
    GuardedRegion([&] {
        CommandOutput output;
        if (cmdManager.Request(0, "space", output, 1))
            for (const std::string &text : output.lines)
                lines.push_back(text + "\n");
        CommandOutput runtime;
        if (cmdManager.Request(0, "runtime", runtime, 0) && runtime.LineCount() > 0)
            lines.push_back("Runtime: " + runtime.lines[0]);
    });
    if (current != -1)
        SelectContextSpace(current);
    return lines;
}

int GuiSpace::Disconnect(int windowId) {
    CommandOutput output;
    return cmdManager.Request(windowId, "disconnect", output, 1);
}

int GuiSpace::Delete(int windowId) {
    int result = 0;
    if (GuardedRegion([&] {
            CommandOutput output;
            result = cmdManager.Request(windowId, FormatText("%s %d -delete", "space", id), output, 1);
        }) != 0)
        return 1;
    return result;
}

// ---- GuiProgram

GuiProgram &GuiProgram::operator=(const GuiProgram &other) {
    id = other.id;
    spaceId = other.spaceId;
    name = other.name;
    return *this;
}

void GuiProgram::Clear() {
    name.clear();
    id = -1;
    spaceId = -1;
}

// The space number is taken first and the line cut after "in", then the words are read from the
// left. "program 2 demo in space 1" gives id 2, name "demo" and space 1; the leftover "in" is
// never read. Without "in space" the spaceId stays -1.
int GuiProgram::Parse(std::string_view line) {
    Clear();
    line = guitext::SkipBlanks(line);
    int newSpaceId = -1;
    if (std::size_t at = line.find("in space"); at != line.npos) {
        std::string_view rest = line.substr(at);
        NextWord(rest);
        NextWord(rest);
        newSpaceId = guitext::Decimal(NextWord(rest));
        line = line.substr(0, at + 2);
    }
    std::string_view words = line;
    std::string_view word = NextWord(words);
    if (word == "program")
        word = NextWord(words);
    if (word.empty())
        return 0;
    int newId = guitext::Decimal(word);
    std::string_view newName = NextWord(words);
    if (newName.empty())
        return 0;
    id = newId;
    name = Cut(newName, kNameLimit);
    spaceId = newSpaceId;
    return 1;
}

int GuiProgram::Refresh() {
    if (id == -1) {
        Clear();
        return 1;
    }
    // 0 covers two outcomes: the request failed or printed nothing, which leaves the fields as
    // they were, or the first line was no program line, which leaves them cleared by Parse.
    int result = 0;
    if (GuardedRegion([&] {
            CommandOutput output;
            if (cmdManager.Request(0, FormatText("%s %d", "program", id), output, 1) && output.LineCount() > 0)
                result = Parse(output.lines[0]);
        }) != 0) {
        Clear();
        ThrowException(kGuiNoEngineData);
    }
    return result;
}

std::string GuiProgram::GetLabel() const { return id == -1 ? name : FormatText("%d %s", id, name.c_str()); }

// ---- GuiTask

GuiTask &GuiTask::operator=(const GuiTask &other) {
    id = other.id;
    spaceId = other.spaceId;
    programId = other.programId;
    name = other.name;
    stateText = other.stateText;
    detailText = other.detailText;
    location = other.location;
    return *this;
}

void GuiTask::Clear() {
    id = -1;
    spaceId = -1;
    programId = -1;
    name.clear();
    stateText.clear();
    detailText.clear();
    location.Clear();
}

// Parse and Refresh call each other: a bare number makes Parse call Refresh, which requests "task
// <id>" and hands the full task line back to Parse. A refused line leaves the task cleared, since
// the fields are written only after the last check.
int GuiTask::Parse(std::string_view line, int resolve) {
    Clear();
    std::size_t inSpace = line.find("in space");
    std::string_view words = line;
    std::string_view first = NextWord(words);
    if (first != "task") {
        if (first.empty() || !guitext::IsDigit(first[0]))
            return 0;
        int result = 0;
        int newId = guitext::Decimal(first);
        if (GuardedRegion([&] {
                // The id has to be set before Refresh, which builds its command from it. With the
                // -1 left by Clear, Refresh would answer 1 at once with an empty task.
                id = newId;
                result = Refresh(resolve);
            }) != 0 ||
            !result) {
            Clear();
            return 0;
        }
        return 1;
    }
    int newSpaceId = -1;
    if (inSpace != line.npos) {
        std::string_view rest = line.substr(inSpace);
        NextWord(rest);
        NextWord(rest);
        newSpaceId = guitext::Decimal(NextWord(rest));
        // words is the rest of line after "task", so the difference in size is its offset in line.
        // In a line where "in space" starts at 27, consumed is 4 and words becomes the 23
        // characters between them. The comparison keeps the unsigned subtraction from wrapping.
        std::size_t consumed = line.size() - words.size();
        words = inSpace > consumed ? line.substr(consumed, inSpace - consumed) : std::string_view();
    }
    std::string_view number = NextWord(words);
    if (number.empty() || !guitext::IsDigit(number[0]))
        return 0;
    int newId = guitext::Decimal(number);
    // The name is found by its quotes, not as a word, because it may contain blanks.
    std::size_t open = words.find('"');
    if (open == words.npos)
        return 0;
    std::size_t close = words.find('"', open + 1);
    if (close == words.npos)
        return 0;
    std::string newName = Cut(words.substr(open + 1, close - open - 1), kNameLimit);
    std::string_view rest = guitext::SkipBlanks(words.substr(close + 1));
    std::string_view stateWord = NextWord(rest);
    if (stateWord.empty())
        return 0;
    std::string_view detail = rest;
    // The blank before "at" is part of the pattern and is still there, since NextWord stops in
    // front of it. From " breakpoint 4 at <main 12 0>" the match is at 13, the location starts
    // four characters later at "<", and the detail is "breakpoint 4". An address is looked for
    // only when no source position is found.
    std::size_t at = detail.find(" at <");
    std::string_view where;
    if (at != detail.npos)
        where = detail.substr(at + 4);
    else if (at = detail.find(" at 0x"); at != detail.npos)
        where = detail.substr(at + 4);
    else
        return 0;
    location.Parse(Cut(where, kLocationLimit), resolve);
    detail = detail.substr(0, at);
    stateText = Cut(stateWord, kTextLimit);
    detailText = Cut(guitext::TrimEnd(guitext::SkipBlanks(detail)), kTextLimit);
    name = newName;
    id = newId;
    spaceId = newSpaceId;
    return 1;
}

int GuiTask::Refresh(int resolve) {
    if (id == -1) {
        Clear();
        return 1;
    }
    int result = 1;
    int failed = GuardedRegion([&] {
        // The answer may have no program line, and the number from an earlier read must not
        // survive.
        programId = -1;
        CommandOutput output;
        if (!cmdManager.Request(0, FormatText("%s %d", "task", id), output, 0)) {
            // A task that is gone is an expected answer and stays silent; other failures are
            // shown. Both clear the task and answer 0.
            if (cmdManager.lastErrorCode != kErrorUnknownTask)
                cmdManager.DisplayLastError(0);
            Clear();
            result = 0;
            return;
        }
        // The task line has to come before the iptr, wptr and program lines: Parse clears the
        // whole object, so values read earlier would be lost.
        for (const std::string &text : output.lines) {
            // Only the first word is needed here. word points into head, so head must live as long
            // as the tests on word below.
            std::string head = Cut(text, 19);
            std::string_view view = head;
            std::string_view word = NextWord(view);
            if (word == "task") {
                if (!Parse(text, resolve) && !Parse(text, resolve)) {
                    Clear();
                    result = 0;
                    return;
                }
            } else if (word == "iptr" || word == "wptr") {
                std::size_t equals = text.find('=');
                if (equals == std::string::npos)
                    continue;
                std::string value =
                    Cut(guitext::SkipBlanks(std::string_view(text).substr(equals + 1)), kTextLimit);
                (word == "iptr" ? location.addressText : location.wptrText) = value;
            } else if (word == "program") {
                std::string_view rest = text;
                NextWord(rest);
                std::string_view number = NextWord(rest);
                if (!number.empty())
                    programId = guitext::Decimal(number);
            }
        }
    });
    if (failed) {
        Clear();
        ThrowException(kGuiNoEngineData);
    }
    return result;
}

std::string GuiTask::GetLabel() const { return id == -1 ? name : FormatText("%d %s", id, name.c_str()); }

std::string GuiTask::FormatLine() const {
    // The literal or the text of stateText is used in place, which holds because stateText does
    // not change during the call. With an empty detail two blanks stand between state and
    // location.
    const char *shownState = stateText == "stopped" ? "STOPPED" : stateText.c_str();
    return FormatText(" %2d %-9s %s %s %s", id, name.c_str(), shownState, detailText.c_str(),
                      location.GetLabel().c_str());
}

std::vector<std::string> GuiTask::ReadDetails(int windowId) {
    if (id == -1)
        return {};
    CommandOutput output;
    if (!cmdManager.Request(windowId, FormatText("%s %d", "task", id), output, 1))
        return {};
    return output.lines;
}

int GuiTask::ReadWhere() {
    if (id == -1)
        return -1;
    int answer = -1;
    // The result of the region is not needed: a raise, a failed query, no lines, or a first word
    // that does not start with a digit all leave the answer at -1. A first line "12 main" gives
    // 12.
    GuardedRegion([&] {
        std::vector<std::string> lines;
        if (QueryBacktrace(id, lines, 1, 1) != 0 || lines.empty())
            return;
        char word[50];
        const char *first = FirstWord(lines[0].c_str(), sizeof word, word);
        if (first && guitext::IsDigit(first[0]))
            answer = guitext::Decimal(first);
    });
    return answer;
}

// ---- The backtrace hook

void SetQueryBacktraceHook(QueryBacktraceHook hook) { queryBacktraceHook = hook; }

int QueryBacktrace(int taskId, std::vector<std::string> &lines, int byTask, int shortForm) {
    // Cleared before the hook is tested, so that lines from an earlier query are gone on the
    // failure path too.
    lines.clear();
    if (!queryBacktraceHook)
        return kErrorUnknownSpace;
    return queryBacktraceHook(taskId, lines, byTask, shortForm);
}

// ---- Lists and the current data context

namespace {

// The lines of a list command, or none when it failed.
std::unique_ptr<CommandOutput> ListLines(const std::string &command) {
    auto output = std::make_unique<CommandOutput>();
    // Null tells a failed command from one that ran and printed nothing; the list readers pass
    // this difference on to their callers.
    if (!cmdManager.Request(0, command, *output, 1))
        return nullptr;
    return output;
}

// "context -<option> <id>"; the tolerated code fails silently, every other failure is shown.
int SetContext(char option, int id, int toleratedCode) {
    CommandOutput output;
    if (cmdManager.Request(0, FormatText("%s -%c %d", "context", option, id), output, 0))
        return 1;
    if (cmdManager.lastErrorCode != toleratedCode)
        cmdManager.DisplayLastError(0);
    return 0;
}

} // namespace

std::unique_ptr<GwObjectList> ReadSpaceList() {
    auto output = ListLines(FormatText("%s -all", "space"));
    if (!output)
        return nullptr;
    auto list = std::make_unique<GwObjectList>();
    for (const std::string &line : output->lines) {
        auto space = std::make_unique<GuiSpace>();
        // release hands the object to the owning list. A space whose line was refused is still
        // held by the unique_ptr and is freed at the end of the turn.
        if (space->Parse(line))
            list->Append(space.release());
    }
    return list;
}

std::unique_ptr<GwObjectList> ReadProgramList(int spaceId) {
    auto output = ListLines(FormatText("%s -all", "program"));
    if (!output)
        return nullptr;
    auto list = std::make_unique<GwObjectList>();
    for (const std::string &line : output->lines) {
        auto program = std::make_unique<GuiProgram>();
        // A program whose line names no space has spaceId -1, so it appears only when all programs
        // are asked for.
        if (program->Parse(line) && (spaceId == -1 || spaceId == program->spaceId))
            list->Append(program.release());
    }
    return list;
}

// With resolve, every source position in the list may cause further requests to the engine for its
// include levels, so a long list costs more than the one command.
std::unique_ptr<GwObjectList> ReadTaskList(int spaceId, int update, int resolve) {
    auto output = ListLines(update ? FormatText("%s -all -update", "task") : FormatText("%s -all", "task"));
    if (!output)
        return nullptr;
    return TaskListFromLines(output->lines, spaceId, resolve);
}

std::unique_ptr<GwObjectList> TaskListFromLines(const std::vector<std::string> &lines, int spaceId, int resolve) {
    // A list of ten thousand tasks makes a few allocations, not several for each line: the tasks
    // and the list's nodes each come from one block.
    auto list = std::make_unique<GwObjectList>();
    // One slot for each line is the most that can be needed, as a line yields at most one task.
    std::shared_ptr<GuiTask[]> tasks(new GuiTask[lines.size()]);
    // The list's entries are pointers into this block, so the list must share its ownership for
    // them to outlive this function.
    list->KeepBlock(tasks);
    list->ReserveNodes(static_cast<int>(lines.size()));
    std::size_t used = 0;
    for (const std::string &line : lines) {
        // A line that is no task of the space leaves its slot to the next (Parse clears it first).
        GuiTask &task = tasks[used];
        if (task.Parse(line, resolve) && (spaceId == -1 || spaceId == task.spaceId)) {
            list->Append(&task);
            // The slot counts as taken only once its task is in the list. With three lines of
            // which the second is refused, the third line is parsed into slot 1 again and the list
            // holds slots 0 and 1.
            ++used;
        }
    }
    return list;
}

int UpdateTaskList() {
    int ran = 0;
    GuardedRegion([&] {
        CommandOutput output;
        ran = cmdManager.Request(0, FormatText("%s -all -update", "task"), output, 1);
    });
    return ran;
}

// This and the next function each send their own "context" request. A caller that needs more than
// one id gets them from a single answer with ReadContextIds.
int ReadContextSpaceId() { return ReadContextIds().space; }

int ReadContextProgramId() { return ReadContextIds().program; }

ContextIds ReadContextIds() {
    BookkeepingScope bookkeeping;
    ContextIds ids;
    CommandOutput output;
    if (!cmdManager.Request(0, "context", output, 1))
        return ids;
    for (const std::string &line : output.lines) {
        std::string_view text(line);
        std::size_t equals = text.find(" = ");
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = text.substr(0, equals), value = text.substr(equals + 3);
        // Only these three keys have a slot; other lines are passed over. "taskid = 7" sets task
        // to 7, while a value that does not start with a digit leaves the -1.
        int *slot = key == "spaceid" ? &ids.space : key == "programid" ? &ids.program : key == "taskid" ? &ids.task : nullptr;
        if (slot && !value.empty() && guitext::IsDigit(value[0]))
            *slot = guitext::Decimal(value);
    }
    return ids;
}

int SelectContextSpace(int id) { return id == -1 ? 1 : SetContext('s', id, kErrorUnknownSpace); }

int SetContextProgram(int id) { return SetContext('p', id, kErrorUnknownProgram); }

// No code for an unknown task is tolerated here, so unlike the two functions above this one also
// shows that failure.
int SetContextTask(int id) { return SetContext('t', id, -1); }

int StartExecution(int windowId) {
    CommandOutput output;
    return cmdManager.Request(windowId, "go", output, 1);
}

int StopExecution(int windowId) {
    CommandOutput output;
    return cmdManager.Request(windowId, "stop", output, 1);
}
