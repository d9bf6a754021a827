/*
 * Models the KO/44 kernel of a stopped or running target as a list of task nodes, built by reading
 * the kernel's own structures through symbols and target memory. The constructor settles the
 * interface version first, because symbol names, word positions and state numbers in later reads
 * depend on it. A refresh clears the nodes and fills them from the kernel's task list and
 * exception table; an update then adds why processes wait, from joins, semaphores and exception
 * handlers. Whatever depends on the processor goes through the core object, which creates nodes
 * and reads processes, descriptors and queue records. Nodes outlive a refresh, so names and
 * numbers stay with their tasks, and tasks are handed out as copies.
 */
#include "osaware/ko44.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kUnread = 0xdeadbeefu;
// The state text ends at this length.
constexpr std::size_t kStateCut = 80;

// Names of tasks found by no task_t are numbered across every awareness object of the process.
int unknownCounter = 0;

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The result is cut to 511 characters, since vsnprintf keeps the last of the 512 bytes for the
// terminator. Longer text is shortened without notice.
std::string Format(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool StartsWith(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A null symbol name means the class has no symbol under that interface version; Resolve then
// leaves the row unresolved.
struct ClassRow {
    const char *kind;
    const char *version1;
    const char *version2;
    Ko44ClassTable::Group group;
};

using G = Ko44ClassTable::Group;
// Row i belongs to addresses_[i] of the class table, so the two must keep the same length and
// order. Several rows may share a kind, one for each way the class can be set up.
constexpr ClassRow kClassRows[22] = {
    {"task", "task_class_create:create.c", "task_class_create", G::Task},
    {"task", "task_class_init:task.c", "task_class_init", G::Task},
    {"fifo semaphore", "semaphore_fifo_class:fifo_c.c", "semaphore_class_fifo_create", G::HardwareSemaphore},
    {"fifo semaphore", "semaphore_fifo_class:fifo.c", "semaphore_class_fifo_init", G::HardwareSemaphore},
    {"priority semaphore", "semaphore_priority_class:prio_c.c", "semaphore_class_priority_create",
     G::HardwareSemaphore},
    {"priority semaphore", "semaphore_priority_class:prio.c", "semaphore_class_priority_init",
     G::HardwareSemaphore},
    {"fifo immortal semaphore", nullptr, "semaphore_class_fifo_immortal_create", G::HardwareSemaphore},
    {"fifo immortal semaphore", nullptr, "semaphore_class_fifo_immortal_init", G::HardwareSemaphore},
    {"fifo timeout semaphore", "semaphore_fifo_timeout_class:fifo_ct.c",
     "semaphore_class_fifo_timeout_create", G::SoftwareSemaphore},
    {"fifo timeout semaphore", "semaphore_fifo_timeout_class:fifo_t.c", "semaphore_class_fifo_timeout_init",
     G::SoftwareSemaphore},
    {"priority timeout semaphore", "semaphore_priority_timeout_class:prio_ct.c",
     "semaphore_class_priority_timeout_create", G::SoftwareSemaphore},
    {"priority timeout semaphore", "semaphore_priority_timeout_class:prio_t.c",
     "semaphore_class_priority_timeout_init", G::SoftwareSemaphore},
    {"binary semaphore", nullptr, "semaphore_class_binary_create", G::SoftwareSemaphore},
    {"binary semaphore", nullptr, "semaphore_class_binary_init", G::SoftwareSemaphore},
    {"message queue", "message_queue_class:mes_c.c", "message_queue_class_create", G::MessageQueue},
    {"message queue", "message_queue_class_s:message.c", "message_queue_class_init", G::MessageQueue},
    {"fixed partition", "partition_block_class:fixed.c", "partition_class_fixed_create", G::Partition},
    {"fixed partition", "partition_block_class:fixed.c", "partition_class_fixed_init", G::Partition},
    {"heap partition", "partition_heap_class:heap.c", "partition_class_heap_create", G::Partition},
    {"heap partition", "partition_heap_class:heap.c", "partition_class_heap_init", G::Partition},
    {"simple partition", "partition_fast_class:simple.c", "partition_class_simple_create", G::Partition},
    {"simple partition", "partition_fast_class:simple.c", "partition_class_simple_init", G::Partition},
};

const char *const kCorrupted =
    "         This may cause task lists and other KO/44 objects to appear corrupted.\n";

} // namespace

int Ko44MaxIterations(const char *text) {
    // strtol would accept leading blanks and a sign, so the first character must be a digit: " 5"
    // and "+5" both give the default.
    if (!text || *text < '0' || *text > '9')
        return kMaxIterations;
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be one number from 1 to INT_MAX. "500" gives 500, while "12x", "0" and a
    // value that overflows long fall back to the default. errno has to be cleared before the call,
    // because strtol sets it on overflow but does not reset it.
    if (errno != 0 || *end != '\0' || value < 1 || value > INT_MAX)
        return kMaxIterations;
    return static_cast<int>(value);
}

// ---- Ko44Task ----

void Ko44Task::SetStateText(std::string text) {
    // state points into stateText_, so both must change together. Assigning stateText_ alone could
    // leave state pointing at freed characters.
    stateText_ = std::move(text);
    state = stateText_.c_str();
}

void Ko44Task::SetNameText(std::string text) {
    // The text is stored in the task before its pointer is passed on, so the characters do not
    // vanish with the argument when this call returns.
    nameText_ = std::move(text);
    SetName(nameText_.c_str());
}

// The heading depends on what the node stands for, tested in this order: an exception handler,
// then a process without a kernel priority (-1), then a task of the kernel. A process with
// priority -1 that is not marked high priority gets no heading, only the registers.
void Ko44Task::PrintRegisters(std::string &out) {
    if (exception != -1) {
        PrintExceptionLine(out);
    } else if (priority == -1) {
        if (highPriorityProcess)
            out += Format("KO/44 : High Priority Process : task = 0x%08lx\n",
                          static_cast<unsigned long>(taskAddress));
    } else {
        out += Format("KO/44 : task = 0x%08lx, tdesc = 0x%08lx\n", static_cast<unsigned long>(taskAddress),
                      static_cast<unsigned long>(descriptorAddress));
        out += Format("KO/44 : priority = %d\n", static_cast<int>(priority));
    }
    RegisterTask::PrintRegisters(out);
}

void Ko44Task::CopyInto(Ko44Task &task) const {
    // The pointers are copied only as a pair, and the three work registers only as a group. If one
    // member still holds kUnread, the setter is not called and the target keeps what it had.
    if (registers[0].value != kUnread && registers[1].value != kUnread)
        task.SetPointers(registers[0].value, registers[1].value);
    if (registers[2].value != kUnread && registers[3].value != kUnread && registers[4].value != kUnread)
        task.SetWorkRegisters(registers[2].value, registers[3].value, registers[4].value);
    task.SetStackRange(stackLow, stackHigh);
    // The texts go through the setters so that the copy's state points at its own string and not
    // at the string of the node it came from.
    task.SetStateText(stateText_);
    task.SetNameText(nameText_);
    task.lowPriority = lowPriority;
    task.taskAddress = taskAddress;
    task.descriptorAddress = descriptorAddress;
    task.highPriorityProcess = highPriorityProcess;
    task.priority = priority;
    task.exception = exception;
    task.exceptionData = exceptionData;
    task.channelState = channelState;
    task.taskState = taskState;
    task.seen = seen;
    task.waitingProcess = waitingProcess;
    task.interruptPriority = interruptPriority;
}

// ---- Ko44ClassTable ----

void Ko44ClassTable::Resolve(TargetServices &target, int version, bool trace) {
    // Each slot is reset before its lookup, so resolving again for another version cannot leave an
    // address from the earlier one.
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        addresses_[i] = kUnresolved;
        const char *symbol = version == 1 ? kClassRows[i].version1 : kClassRows[i].version2;
        std::uint32_t address = 0;
        if (symbol && target.LookupSymbol(symbol, &address)) {
            addresses_[i] = address;
            if (trace)
                std::printf("ko44Rtl: Symbol %s has address %lx\n", symbol,
                            static_cast<unsigned long>(address));
        }
    }
}

// Translates the class word at the start of a kernel object into a printable kind by comparing it
// with the resolved class addresses. The group restricts the match, so a partition class is not
// accepted for a semaphore. Null means no match.
const char *Ko44ClassTable::Find(Group group, std::uint32_t classWord) const {
    if (classWord == 0)
        return nullptr;
    // The first match is enough. For version 1 both "fixed partition" rows resolve the same
    // symbol, and both give the same kind.
    for (std::size_t i = 0; i < addresses_.size(); ++i)
        if (kClassRows[i].group == group && addresses_[i] == classWord)
            return kClassRows[i].kind;
    return nullptr;
}

// ---- Ko44Kernel: construction and target access ----

Ko44Kernel::Ko44Kernel(TargetServices &target, Ko44Core &core, int verbose)
    : target_(target), core_(core), verbose_(verbose != 0) {
    debug_ = std::getenv("KO44Debug") != nullptr;
    if (debug_)
        std::fputs("Installed debugging support for KO/44\n", stdout);

    std::uint32_t address = 0;
    std::int32_t found = -1;
    bool failed = false;
    // Either symbol may hold the version number. The second is tried only when the first is not
    // found.
    if (!Lookup("kernel_version_interface", &address) && !Lookup("ko44_interface_version", &address)) {
        target_.Printf("Warning: Unable to locate KO/44 interface version number.\n");
        failed = true;
    } else {
        std::uint32_t word = 0;
        if (ReadWord(address, &word))
            found = static_cast<std::int32_t>(word);
        else {
            target_.Printf("Warning: Unable to read KO/44 interface version number.\n");
            failed = true;
        }
    }
    // Only versions 1 and 2 are understood. A found value of 3, or the initial -1 after a failed
    // lookup or read, is reported and the model goes on with the version 2 layout.
    if (found == 1 || found == 2) {
        version_ = found;
        Trace("ko44Rtl: Found KO/44 interface version number %d\n", version_);
    } else {
        target_.Printf("Warning: Incompatible KO/44 interface version number found.\n");
        target_.Printf("         Found version %d, expected version %d.\n", static_cast<int>(found), 2);
        failed = true;
        version_ = 2;
    }
    if (failed)
        target_.Printf("%s", kCorrupted);

    std::uint32_t priorities = 0;
    // The count sets how many queue records UpdatePreempted visits. With a value of zero or below,
    // that loop does not run at all.
    if (Lookup(version_ == 1 ? "ko44_num_task_priorities" : "task_priorities", &address) &&
        ReadWord(address, &priorities)) {
        priorities_ = static_cast<std::int32_t>(priorities);
        Trace("ko44Rtl: Setting numPriorities to %d\n", priorities_);
    } else {
        target_.Printf("Warning: Unable to determine number of KO/44 priorities. Using default 16.\n");
        priorities_ = 16;
    }

    maxIterations_ = Ko44MaxIterations(std::getenv("KO44MaxLoopIterations"));
    Trace("ko44Rtl: Setting maxLoopIterations to %d\n", maxIterations_);

    // Must follow the choice of version_ and debug_, since the first selects the symbol column and
    // the second turns on the trace of what was found.
    classes_.Resolve(target_, version_, debug_);
}

bool Ko44Kernel::ReadWord(std::uint32_t address, std::uint32_t *value) {
    return target_.ReadWord(address, value, 0) != 0;
}

bool Ko44Kernel::ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) {
    return target_.ReadWords(address, count, buffer) != 0;
}

bool Ko44Kernel::Lookup(const char *name, std::uint32_t *address) {
    return target_.LookupSymbol(name, address) != 0;
}

// The text goes both to the target's output and to stdout. It is passed through "%s", so a percent
// sign inside it is printed and not read as a format.
void Ko44Kernel::WarnTwice(const char *text) {
    target_.Printf("%s", text);
    std::fputs(text, stdout);
}

// Stops a walk over target data that may be damaged or circular. Callers count from 1 and ask
// before handling an element, so with a limit of 5 the counts 1 to 4 pass and the fifth element is
// not handled. The walk's name appears in the warning.
bool Ko44Kernel::Bounded(int count, const char *walk) {
    if (count < maxIterations_)
        return false;
    WarnTwice(Format("Warning: Reached maximum iteration count (%s)\n", walk).c_str());
    return true;
}

void Ko44Kernel::Trace(const char *format, ...) {
    if (!debug_)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

int Ko44Kernel::InterruptLevels() {
    // Zero stands for "not read yet", so the symbol is looked up once and the result kept. If the
    // target itself reports zero levels, it is asked again on the next call.
    if (interruptLevels_ != 0)
        return interruptLevels_;
    std::uint32_t address = 0;
    std::uint32_t levels = 8;
    if (!Lookup("InterruptLevels", &address)) {
        Trace("ko44Rtl: Symbol InterruptLevels not found, assuming 8 interrupt levels\n");
    } else if (!ReadWord(address, &levels)) {
        target_.Printf("Warning: Unable to read number of interrupt levels (assuming 8).\n");
        // Restores the default, since the failed read may have changed the variable it was given.
        levels = 8;
    }
    interruptLevels_ = static_cast<int>(levels);
    return interruptLevels_;
}

// Interrupt levels and the core's traps share one numbering, so the total is their sum: 8 levels
// and 6 traps give 14.
int Ko44Kernel::ExceptionCount(int traps) {
    // A damaged level count must not overflow; the walks over the exceptions are bounded anyway.
    long long count = static_cast<long long>(InterruptLevels()) + traps;
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// ---- Ko44Kernel: the node list ----

Ko44Task *Ko44Kernel::Find(std::uint32_t key) {
    for (const std::unique_ptr<Ko44Task> &node : nodes_)
        if (node->Matches(key))
            return node.get();
    return nullptr;
}

// Adds a node with a placeholder name, an empty state and an empty stack range at wptr. The
// counter advances even when the caller renames the node at once, so the numbers in "Unknown[n]"
// can have gaps. Nodes are held by unique_ptr, so pointers to earlier nodes stay good when the
// list grows.
Ko44Task &Ko44Kernel::NewNode(std::uint32_t iptr, std::uint32_t wptr) {
    std::unique_ptr<Ko44Task> node = core_.NewTaskNode();
    node->SetPointers(iptr, wptr);
    node->SetStateText("");
    node->SetNameText(Format("Unknown[%d]", unknownCounter++));
    auto at = static_cast<std::int32_t>(wptr);
    node->SetStackRange(at, at);
    nodes_.push_front(std::move(node));
    return *nodes_.front();
}

std::unique_ptr<RtosTask> Ko44Kernel::CurrentCopy() const {
    // The end of the list yields null, which tells the caller that the iteration is over.
    if (cursor_ == nodes_.end())
        return nullptr;
    return (*cursor_)->Copy();
}

// Finds or makes the node for wptr and adds one more reason to its state text. Calls for the same
// process accumulate: "active" followed by "semaphore waiting" becomes "active and semaphore
// waiting". The returned pointer still belongs to the list.
Ko44Task *Ko44Kernel::CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) {
    Ko44Task *node = Find(wptr);
    // During an update the list was just refreshed: another refresh would only wipe the states
    // the update has marked so far.
    if (!node && !fresh_) {
        RefreshTaskList();
        node = Find(wptr);
    }
    if (!node)
        node = &NewNode(iptr, wptr);
    // Done before the early returns below, so a repeated report still updates the pointers of a
    // known node.
    node->SetPointers(iptr, wptr);

    std::string text = state ? state : "unknown state";
    // A process can be reported several times in one update. The first text starting with
    // "channel" and the first starting with "task" are recorded, and later ones with the same
    // start leave the text alone. RefreshTaskList clears both marks.
    if (StartsWith(text.c_str(), "channel")) {
        if (node->channelState)
            return node;
        node->channelState = true;
    } else if (StartsWith(text.c_str(), "task")) {
        if (node->taskState)
            return node;
        node->taskState = true;
    }
    // Identification shows one process by itself, so states collected before are dropped and not
    // extended.
    if (identify_)
        node->SetStateText("");
    std::string current = node->StateText();
    // For an exception handler the new text replaces the old one, because "inactive" from the
    // refresh would contradict it.
    if (node->exception != -1) {
        current = text;
    } else if (current.size() >= kStateCut) {
        // Once the text has reached the limit, new reasons are dropped. A text of 85 characters
        // becomes 80 plus "...", 83 in all, and the next call cuts it back to the same 80, so it
        // does not grow. A text of 79 still takes one more reason in full.
        current.resize(kStateCut);
        current += "...";
    } else {
        if (!current.empty())
            current += " and ";
        current += text;
    }
    node->SetStateText(std::move(current));
    return node;
}

// The caller receives a copy it owns, detached from the node that later refreshes rewrite. The
// null state makes no claim about what the process is doing.
std::unique_ptr<RtosTask> Ko44Kernel::IdentifyTask(const char *variant, std::uint32_t iptr,
                                                   std::uint32_t wptr) {
    Trace("%s : IdentifyTask(iptr=%08lx, wptr=%08lx)\n", variant, static_cast<unsigned long>(iptr),
          static_cast<unsigned long>(wptr));
    identify_ = true;
    std::unique_ptr<RtosTask> task = core_.CreateNodeTask(iptr, wptr, nullptr)->Copy();
    Trace("%s : IdentifyTask: completed\n\n", variant);
    return task;
}

// ---- Ko44Kernel: refresh ----

void Ko44Kernel::RefreshTaskList() {
    for (const std::unique_ptr<Ko44Task> &node : nodes_) {
        node->seen = false;
        node->waitingProcess = 0;
        node->pointersValid = false;
        node->registersValid = false;
        node->SetStateText("");
        node->channelState = false;
        node->taskState = false;
    }
    identify_ = false;

    std::uint32_t address = 0;
    if (!Lookup(version_ == 1 ? "TaskListHead" : "task_list", &address)) {
        target_.Printf("Warning: Symbol task_list not found in symbol table.\n");
        target_.Printf("         Unable to read head of task list.\n");
    } else {
        bool corrupted = false;
        std::uint32_t task = 0;
        if (!ReadWord(address, &task)) {
            target_.Printf("Warning: Unable to identify first task in task list.\n");
            corrupted = true;
            task = 0;
        }
        for (int count = 1; task != 0; ++count) {
            if (Bounded(count, "task list")) {
                corrupted = true;
                break;
            }
            Ko44Task *node = RefreshTaskFromTaskPtr(task);
            // Marked before the second read below, so a task whose control data cannot be read is
            // not later shown as deleted.
            node->seen = true;
            std::uint32_t words[9] = {};
            if (!ReadWords(task, 9, words)) {
                WarnTwice(
                    Format("Warning: Unable to read KO/44 task control data (task_t) for task 0x%08lx.\n",
                           static_cast<unsigned long>(task))
                        .c_str());
                corrupted = true;
                break;
            }
            // The process word kept here is what UpdateJoins follows after the refresh. The link
            // to the next task is at word 2 in version 1 and at word 1 in version 2; zero ends the
            // list.
            node->waitingProcess = words[8];
            task = version_ == 1 ? words[2] : words[1];
        }
        if (corrupted)
            target_.Printf("         The task list may be corrupted.\n");
    }

    ExceptionListIterator(ExceptionMode::Refresh, "The interrupt or trap details may be incorrect.");

    // Only a task of the kernel's list or an exception handler can disappear from the kernel; a
    // node made for a bare process keeps the state its next CreateTask gives it.
    for (const std::unique_ptr<Ko44Task> &node : nodes_)
        if (!node->seen && (node->taskAddress != 0 || node->exception != -1))
            node->SetStateText("DELETED");
}

// Nodes are matched by the address of the task_t, because the workspace pointer changes while a
// task runs. Name and stack range are taken only when the node is made; descriptor, pointers and
// state are renewed on each call.
Ko44Task *Ko44Kernel::RefreshTaskFromTaskPtr(std::uint32_t task) {
    Ko44Task *node = nullptr;
    for (const std::unique_ptr<Ko44Task> &candidate : nodes_)
        if (candidate->taskAddress == task) {
            node = candidate.get();
            break;
        }
    std::uint32_t words[9] = {};
    bool read = ReadWords(task, 9, words);
    if (!read) {
        target_.Printf("Warning: Unable to read KO/44 task control data (task_t) for task 0x%08lx.\n",
                       static_cast<unsigned long>(task));
        target_.Printf("         Task displayed will be incomplete with no task descriptor.\n");
        // Clearing the descriptor word sends an unreadable task down the path without a descriptor
        // below.
        words[3] = 0;
    }
    if (!node) {
        node = &NewNode(0, 0);
        if (read) {
            std::string name;
            if (target_.ReadString(words[4], &name)) {
                if (name.size() > 255)
                    name.resize(255);
                node->SetNameText(std::move(name));
            } else {
                target_.Printf("Warning: Unable to read name of task 0x%08lx. Using \"%s\".\n",
                               static_cast<unsigned long>(task), node->NameText().c_str());
            }
            node->SetStackRange(static_cast<std::int32_t>(words[4]),
                                static_cast<std::int32_t>(words[4] + words[5]));
        }
        node->taskAddress = task;
    }
    node->descriptorAddress = words[3];

    if (words[3] != 0) {
        Ko44Descriptor descriptor = core_.ReadDescriptor(words[3]);
        std::uint32_t iptr = descriptor.iptr;
        std::uint32_t wptr = descriptor.wptr;
        // A zero iptr beside a nonzero wptr means that the descriptor does not hold the
        // instruction pointer itself. Both pointers are then taken from the process that wptr
        // refers to.
        if (descriptor.read && iptr == 0 && wptr != 0) {
            Ko44Process process = core_.ReadProcess(wptr, Ko44ProcessKind::Hardware);
            iptr = process.iptr;
            wptr = process.wptr;
        }
        node->SetPointers(iptr, wptr);
        node->priority = descriptor.priority;
        node->highPriorityProcess = false;
    } else {
        // Without a descriptor there is no process to point at, so both pointers get the "no
        // process" value.
        node->SetPointers(kNoProcess, kNoProcess);
        node->highPriorityProcess = true;
    }

    // A task_t that cannot be read has no state to show.
    if (read) {
        static const char *const kVersion1[] = {"created", "active", "terminated", "active", "active"};
        static const char *const kVersion2[] = {"created", "active", "terminating", "terminated"};
        std::string state;
        if (version_ == 1) {
            // Version 1 keeps the state as a whole word, and its numbers 1, 3 and 4 all read as
            // "active".
            state = words[1] <= 4 ? kVersion1[words[1]] : "illegal state";
        } else {
            // Version 2 keeps the state in the low four bits and a zombie flag in bit 7. A word of
            // 0x83 gives low = 3 and the flag set, so the text is "terminated (zombie)".
            std::uint32_t low = words[2] & 0xfu;
            state = low <= 3 ? kVersion2[low] : "illegal state";
            if (words[2] & 0x80u)
                state += " (zombie)";
        }
        node->SetStateText(std::move(state));
    }
    return node;
}

// Handlers are matched by exception number, so each keeps one node across refreshes. "inactive" is
// only a starting point, which CreateTask replaces if the handler turns out to be running or
// interrupted.
void Ko44Kernel::RefreshTaskFromException(int n, std::uint32_t stackBase, std::uint32_t stackSize) {
    Ko44Task *found = nullptr;
    for (const std::unique_ptr<Ko44Task> &node : nodes_)
        if (node->exception == n) {
            found = node.get();
            break;
        }
    if (!found) {
        found = &NewNode(0, 0);
        found->exception = n;
        found->SetNameText(core_.ExceptionName(n));
        found->SetStackRange(static_cast<std::int32_t>(stackBase),
                             static_cast<std::int32_t>(stackBase + stackSize));
    }
    found->SetStateText("inactive");
    found->seen = true;
}

// The caller names the object and this adds " waiting", so "semaphore" becomes "semaphore
// waiting".
void Ko44Kernel::UpdateTaskFromProcess(const Ko44Process &process, const char *state) {
    core_.CreateNodeTask(process.iptr, process.wptr, (std::string(state) + " waiting").c_str());
}

// One walk serves two purposes: Refresh keeps a node for each installed handler, and Update lets
// the core work out what each handler is doing. The text is the second line of the warning when a
// pair cannot be read, which also ends the walk.
void Ko44Kernel::ExceptionListIterator(ExceptionMode mode, const char *text) {
    const char *symbol = version_ == 1 ? "InterruptStack" : "exception_stack";
    std::uint32_t table = 0;
    if (!Lookup(symbol, &table)) {
        target_.Printf("Warning: Symbol %s not found in symbol table.\n", symbol);
        target_.Printf("         Unable to determine location of exception stacks.\n");
        return;
    }
    int count = core_.ExceptionCount();
    int levels = InterruptLevels();
    // The first exception the table describes, and how many pairs it holds.
    int firstInTable = version_ == 1 ? count - levels : 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        if (Bounded(i + 1, "exception list"))
            break;
        if (i < firstInTable)
            continue;
        std::uint32_t pairAddress = table + 8u * static_cast<std::uint32_t>(i - firstInTable);
        std::uint32_t pair[2] = {};
        if (!ReadWords(pairAddress, 2, pair)) {
            target_.Printf("Warning: Unable to read KO/44 exception data from exception stack 0x%08lx.\n",
                           static_cast<unsigned long>(pairAddress));
            target_.Printf("         %s\n", text);
            return;
        }
        // A zero stack base means that no handler is installed, so the entry is passed over in
        // both modes.
        if (pair[0] == 0 || !core_.ExceptionValid(i))
            continue;
        if (mode == ExceptionMode::Update) {
            core_.ExceptionHandler(first, i, pair[0], pair[1]);
            // Cleared only after a handler was really passed on, so skipped entries do not use up
            // the first call, at which the core can read state shared by the whole walk.
            first = false;
        } else {
            RefreshTaskFromException(i, pair[0], pair[1]);
        }
    }
}

// ---- Ko44Kernel: update ----

void Ko44Kernel::UpdateJoins() {
    // Collected first: CreateTask may add nodes to the list being walked.
    std::vector<std::pair<Ko44Task *, std::uint32_t>> joins;
    for (const std::unique_ptr<Ko44Task> &node : nodes_)
        if (core_.ValidProcess(node->waitingProcess))
            joins.emplace_back(node.get(), node->waitingProcess);
    for (const auto &[node, waiting] : joins) {
        Ko44Process process = core_.ReadProcess(waiting, Ko44ProcessKind::Hardware);
        // A task waiting on itself has terminated.
        if (node->Matches(process.wptr))
            continue;
        core_.CreateNodeTask(process.iptr, process.wptr, "task waiting");
    }
}

void Ko44Kernel::UpdateSemaphores() {
    std::uint32_t address = 0;
    bool headFailed = false;
    std::uint32_t semaphore = 0;
    if (!Lookup(version_ == 1 ? "ko44_semaphore_head" : "semaphore_list", &address)) {
        target_.Printf("Warning: Symbol semaphore_list not found in symbol table.\n");
        target_.Printf("         Unable to read head of semaphore list.\n");
        headFailed = true;
    } else if (!ReadWord(address, &semaphore)) {
        target_.Printf("Warning: Unable to identify first semaphore in semaphore list.\n");
        headFailed = true;
        semaphore = 0;
    }
    // A failed lookup or read leaves semaphore at zero, so this loop is skipped and only the
    // closing message follows.
    for (int count = 1; semaphore != 0; ++count) {
        if (Bounded(count, "semaphore list"))
            break;
        std::uint32_t words[6] = {};
        if (!ReadWords(semaphore, 6, words)) {
            target_.Printf(
                "Warning: Unable to read KO/44 semaphore data (semaphore_t) from semaphore 0x%08lx.\n",
                static_cast<unsigned long>(semaphore));
            target_.Printf("         Semaphore list may be incomplete.\n");
            break;
        }
        // The class decides how the waiting queue is linked. A class word found in neither group
        // means that the address is probably not a semaphore, and following its links would lead
        // nowhere useful, so the walk stops.
        Ko44ProcessKind kind = Ko44ProcessKind::Software;
        if (!classes_.Find(Ko44ClassTable::Group::SoftwareSemaphore, words[0])) {
            if (!classes_.Find(Ko44ClassTable::Group::HardwareSemaphore, words[0])) {
                target_.Printf("Warning: Semaphore at 0x%08lx has illegal class 0x%08lx,\n",
                               static_cast<unsigned long>(semaphore), static_cast<unsigned long>(words[0]));
                target_.Printf("         stopping search, semaphore list may be incomplete.\n");
                break;
            }
            kind = Ko44ProcessKind::Hardware;
        }
        std::uint32_t front = version_ == 1 ? words[2] : words[3];
        std::uint32_t back = version_ == 1 ? words[3] : words[4];
        // A hardware queue is empty when its front is the "no process" value. A software queue is
        // circular through the semaphore, so its front then points back at the semaphore itself.
        bool empty = kind == Ko44ProcessKind::Hardware ? front == kNoProcess : front == semaphore;
        if (!empty) {
            std::uint32_t element = front;
            for (int steps = 1;; ++steps) {
                if (Bounded(steps, "sempahore"))
                    break;
                Ko44Process process = core_.ReadProcess(element, kind);
                if (!process.read)
                    break;
                UpdateTaskFromProcess(process, "semaphore");
                // The end is recognised by the back pointer and not by the link, and it is tested
                // after the element was recorded. A queue with one process, where front equals
                // back, therefore still reports it.
                if (element == back)
                    break;
                element = process.link;
            }
        }
        semaphore = version_ == 1 ? words[5] : words[1];
    }
    if (headFailed) {
        target_.Printf("         Task(s) waiting on a semaphore will not be displayed\n");
        target_.Printf("         as semaphore waiting.\n");
    }
}

// Asks the core for the queue record of each priority below priorities_ and reports the process it
// holds as preempted. Records that are unreadable or hold no preempted process are passed over,
// and the walk continues with the next priority.
void Ko44Kernel::UpdatePreempted(std::uint32_t base) {
    for (int priority = 0; priority < priorities_; ++priority) {
        if (Bounded(priority + 1, "task queue"))
            break;
        Ko44QueueState record = core_.ReadQueueState(base, priority);
        if (!record.read || !record.preempted)
            continue;
        Ko44Task *node = core_.CreateNodeTask(record.iptr, record.wptr, "preempted");
        // The work registers come from the queue record, so they are set on the node after
        // CreateNodeTask has found or made it.
        node->SetWorkRegisters(record.work[0], record.work[1], record.work[2]);
    }
}

void Ko44Kernel::UpdateAllTasks() {
    RefreshTaskList();
    // Set after the refresh and before the steps that create nodes. Otherwise the first unknown
    // process would make CreateTask refresh again and erase the waiting states recorded up to
    // then.
    fresh_ = true;
    UpdateJoins();
    UpdateSemaphores();
    ExceptionListIterator(ExceptionMode::Update,
                          "Details of interrupts, trap or interrupted tasks may be corrupted.\n");
}
