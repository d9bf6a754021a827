/*
 * Turns a line-based description of an embedded kernel's state into a memory image and writes that
 * image in one of two output forms. Build first parses the whole text into a Description, then
 * lays it out through a Layout, which hands out rising RAM addresses and records words, strings
 * and symbols in the Image. Order matters there: tasks come before the queues and handlers that
 * name them, pSOS+ and uC/OS tasks come later, and explicit registers and omitted symbols are
 * applied last. FuzzInput and DebuggerForm read a finished Image without changing it. Text that
 * does not parse ends in a DescriptionError, as do references that Build cannot resolve.
 */
#include "tests/tools/mkkernel/mkkernel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "memory/imagefiles.h"
#include "support/base/byteorder.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace mkkernel {
namespace {

// Marks an empty queue and ends a hardware queue's links. The number is also the first RAM
// address, so a link with this value means "no process" and not a block at the start of RAM.
constexpr std::uint32_t kNoProcess = 0x80000000u;
// Base of the C2 trap blocks, 32 bytes each: trap n's block is at 0x80000040 + 32n, so trap 7 ends
// at 0x80000140, inside the reserved words that Build maps and below Layout's first address.
constexpr std::uint32_t kTrapBlocks = 0x80000040u;
// One word per interrupt level, 32 of them, which end at 0x20000080 and so stay clear of
// kExecRegister at offset 0x100.
constexpr std::uint32_t kInterruptWords = 0x20000000u;
// Bit n is set while the handler of interrupt level n runs, on C2. The C1 core shows the same in
// bit 0 of the exception vector.
constexpr std::uint32_t kExecRegister = 0x20000100u;
// Where nothing is mapped: damaged links point here.
constexpr std::uint32_t kUnmapped = 0x7ff00000u;
// Default size of a described task's stack, and the fixed size of handler stacks and of the stacks
// LayStack makes. Workspaces and handler blocks are put at the middle, 0x200 above the base.
constexpr std::uint32_t kStackSize = 0x400;
// The C1 core's exception vectors, the status bits of an active interrupt level and of an interrupted
// task, and its number of traps.
constexpr std::uint32_t kC1Vectors = 0x80000024u;
constexpr std::uint32_t kC1InterruptLevel = 0x100000u;
constexpr std::uint32_t kC1TaskLevel = 0x80000u;
// Interrupt levels are numbered as exceptions after the traps, so level 0 is exception 7 on C1; on
// C2, with its 8 traps, it is exception 8.
constexpr std::uint32_t kC1Traps = 7;

// Ties a class word of the description language to the symbol that stands for the class in an
// image. The address of that symbol's word is what a semaphore's word 0 holds.
struct SemaphoreClass {
    const char *name;
    // Chooses the shape of the wait queue: software queues end at the semaphore itself, hardware
    // ones at kNoProcess, and the two link through different words.
    bool software;
    // Null where version 1 has no such class; Build refuses a description that asks for one.
    const char *version1;
    const char *version2;
};

// SemaphoreSpec keeps pointers to these entries, and Build uses the pointers as map keys to share
// one class word among the semaphores of a class. The entries therefore need static storage and
// one entry per name.
constexpr SemaphoreClass kSemaphoreClasses[] = {
    {"fifo", false, "semaphore_fifo_class:fifo_c.c", "semaphore_class_fifo_create"},
    {"priority", false, "semaphore_priority_class:prio_c.c", "semaphore_class_priority_create"},
    {"fifo_immortal", false, nullptr, "semaphore_class_fifo_immortal_create"},
    {"fifo_timeout", true, "semaphore_fifo_timeout_class:fifo_ct.c", "semaphore_class_fifo_timeout_create"},
    {"priority_timeout", true, "semaphore_priority_timeout_class:prio_ct.c",
     "semaphore_class_priority_timeout_create"},
    {"binary", true, nullptr, "semaphore_class_binary_create"},
};

// Converts a whole word of the description or throws with its line number. Used for positional
// arguments and for option values alike, so a numeric option given without a number is refused
// here too.
std::uint32_t Number(const std::string &text, int line) {
    char *end = nullptr;
    // Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16, while "010" gives 8.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Empty text needs its own test, as strtoul would return 0 for it with end at the terminator.
    // The second test refuses trailing characters, as in "12k".
    if (text.empty() || *end != '\0')
        throw DescriptionError("line " + std::to_string(line) + ": not a number: " + text);
    // The rest of the code computes in 32-bit target addresses and words, whatever the width of
    // unsigned long on the host.
    return static_cast<std::uint32_t>(value);
}

// A KO/44 task as described, before it has an address. Build turns it into a task block, a stack
// and, unless refused, a descriptor, and files the result under the name.
struct TaskSpec {
    std::string name;
    // Goes to word 1 of the task block in version 1 and to word 2 in version 2, where the two
    // versions swap the state and the list link.
    std::uint32_t state = 1;
    std::uint32_t priority = 1;
    // Without a descriptor, word 3 of the task block stays 0, and the C1 queues, which link
    // descriptors, refuse the task.
    bool descriptor = true;
    // In bytes. The workspace starts at half of it, so a small size leaves little room between the
    // name at the bottom and the saved words below the workspace.
    std::uint32_t size = kStackSize;
    std::uint32_t data = 0;
    // Name of another task. Build resolves it after all KO/44 tasks are laid, so the joiner may be
    // described further down.
    std::string joiner;
    // When false, only the text at the bottom of the stack is left out; other statements still
    // find the task by its name.
    bool named = true;
};

// A semaphore as described; its position among the semaphores gives it the object name
// "semaphore0", "semaphore1" and so on.
struct SemaphoreSpec {
    const SemaphoreClass *kind = nullptr;
    // In queue order, the front first. These are task names, looked up when the queue is laid.
    std::vector<std::string> waiters;
};

// A message queue with its two embedded semaphores: one that tasks wait on for a free message, one
// for a sent message.
struct MessageQueueSpec {
    // Selects the software-linked timeout class for both embedded semaphores, and with it the form
    // of both wait queues.
    bool timeout = false;
    // Number of message blocks that are laid and linked, whereas free only sets the count word of
    // the free-message semaphore.
    std::uint32_t sent = 0;
    std::uint32_t free = 0;
    std::vector<std::string> receivers;
    std::vector<std::string> freeWaiters;
};

// A memory partition of one of three kinds; the kind decides which of the fields below are read
// and what free means.
struct PartitionSpec {
    std::string kind; // fixed, simple, heap
    std::uint32_t size = 0x100;
    // Read for fixed partitions only; the heap kind spaces its blocks 16 bytes apart whatever is
    // given here.
    std::uint32_t blockSize = 0x10;
    // A number of blocks for the fixed and heap kinds, but a number of bytes for the simple kind.
    std::uint32_t free = 0;
};

// A channel, which points either at a word inside itself (soft) or at a word elsewhere (hard).
struct ChannelSpec {
    bool soft = true;
    std::string waiter;
    // For a hard channel, makes the pointer lead to unmapped memory. Build throws if it is set on
    // a soft one, whose word is part of the channel.
    bool unreadable = false;
};

// A handler on an interrupt level. Several fields depend on the core: low is used on C2 only and
// nested on C1 only.
struct InterruptSpec {
    int level = 0;
    bool low = false;
    bool exec = false;
    // Name of the task the handler interrupted. On C1 it takes precedence over nested when both
    // are given.
    std::string interrupted;
    // Level of the handler that this one interrupted, or -1 for none. That handler must be
    // described as well, before or after this one.
    int nested = -1;
};

// Stands for "no index given" in the pSOS+ specs, since 0 is a real index for regions.
constexpr std::uint32_t kNoIndex = 0xffffffffu;

// pSOS+ objects. A task, queue, semaphore, region or partition takes the next index of its type
// unless one is given.
struct PsosTaskSpec {
    std::string name;
    std::uint32_t index = kNoIndex;
    // Only the low 16 bits survive, as the value is shifted into the upper half of tcb word 4. The
    // awaited field is treated the same way in word 80.
    std::uint32_t flags = 0;
    // The low byte is kept and stored twice in the tcb, in bytes 0 and 1 of word 9.
    std::uint32_t priority = 10;
    std::uint32_t mode = 0;
    std::uint32_t awaited = 0;
    std::uint32_t ticks = 0;
    std::uint32_t events = 0;
    // Number of timer elements to lay on the tcb's own timer list, not a time.
    std::uint32_t timers = 0;
    // If several tasks set this, the one described last wins, because each overwrites the same two
    // words.
    bool running = false;
};

// Length of one message of a variable-length queue. The two lengths are kept apart so that the
// length word can disagree with the bytes that are there: "16/40" lays 16 bytes and claims 40.
struct PsosMessageSpec {
    std::uint32_t laid = 16;    // bytes laid out
    std::uint32_t claimed = 16; // the length word
};

// One record for the four pSOS+ object types; kind tells which groups of fields LayPsos reads. The
// name serves for the object table, for pvariable and for variable statements.
struct PsosObjectSpec {
    std::string kind; // queue, semaphore, region, partition
    std::string name;
    std::uint32_t index = kNoIndex;
    // Names of pSOS+ tasks in list order. Partitions have no wait list, so they ignore it.
    std::vector<std::string> waiters;
    bool priority = false;
    bool deleteOverride = false;
    // Queues.
    std::uint32_t own = 0;
    // Only the low 8 bits reach the queue's word 12, beside the flag bits.
    std::uint32_t limit = 0;
    bool variable = false;
    std::vector<PsosMessageSpec> messages;
    // Semaphores.
    std::uint32_t count = 0;
    // Regions: the unit map's segments (negative: in use) and bytes past the last unit.
    std::uint32_t unitSize = 0x100;
    // Consecutive segments in units. For example "4,-2,10" is a region of 16 units: 4 free, 2 in
    // use and 10 free.
    std::vector<std::int32_t> map;
    std::uint32_t tail = 0;
    // Partitions.
    std::uint32_t bufferSize = 0x40;
    // Gives the partition's size together with bufferSize. The free count is written as described
    // and is not derived from this.
    std::uint32_t buffers = 8;
    std::uint32_t free = 8;
};

// The pSOS+ part of a description. Its tasks and objects are collected by their own statements but
// are laid only if a "psos" statement sets enabled.
struct PsosSpec {
    bool enabled = false;
    bool prepc = false;
    bool pna = false;
    // Number of message buffers in the configuration table. The queue-overflow damage builds on
    // it: a queue then claims one message more than this.
    std::uint32_t messageBuffers = 32;
    std::vector<PsosTaskSpec> tasks;
    std::vector<PsosObjectSpec> objects;
    bool clock = false;
    std::uint32_t year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    std::uint32_t tickRate = 100, ticks = 0;
    std::string versionSymbol;
    std::string version;
    std::vector<std::pair<std::string, std::string>> variables;
    // The next three fields are damage: an anchor that leads to unmapped memory, a bucket chain of
    // the object table that runs in a circle, and queues that claim more messages than there are
    // buffers.
    bool unreadableNode = false;
    bool loopingBucket = false;
    bool queueOverflow = false;
};

// A uC/OS task. The priority is its identity: it indexes both 64-entry tables and gives the name,
// so priority 5 is the task "T5".
struct UcosTaskSpec {
    std::uint32_t priority = 0;
    std::uint32_t state = 0;
    std::uint32_t status = 0;
};

// The parsed description. The defaults stand for statements that are absent: a C2 core, version 2,
// 16 priorities and 8 interrupt levels. Parse fills it without laying anything, so Build can treat
// the core and version as settled before the first word is placed.
struct Description {
    bool c1 = false;
    // The layout to use, 1 or 2, as opposed to versionWord, the number stored in the image.
    // "version 7" stores 7 and lays the structures as version 2.
    int version = 2;
    bool versionSymbol = true;
    std::uint32_t versionWord = 2;
    // Stored in the image as given, while the number of task queue records laid is capped at 64.
    // The interrupt levels below are treated likewise.
    std::uint32_t priorities = 16;
    std::uint32_t levels = 8;
    std::vector<TaskSpec> tasks;
    std::vector<SemaphoreSpec> semaphores;
    std::vector<ChannelSpec> channels;
    // Task queue priority and task name. The priority is checked in Build against the number of
    // records.
    std::vector<std::pair<std::uint32_t, std::string>> preempted;
    std::vector<int> traps;
    std::vector<InterruptSpec> interrupts;
    // Kind and task name in the order of the description, which becomes the order of the ready and
    // timer queues.
    std::vector<std::pair<std::string, std::string>> processes;
    std::vector<std::pair<std::string, std::uint32_t>> registers;
    // Interrupt level of the C1 handler whose state is in the registers, or -1 for none.
    int handling = -1;
    // Damage to the task list; if unmappedTask is set as well, cyclic wins for a list that has
    // tasks.
    bool cyclic = false;
    bool unmappedTask = false;
    bool unmappedSemaphore = false;
    bool unmappedChannel = false;
    bool illegalClass = false;
    // Symbols taken out of the image at the very end; the memory they pointed at stays.
    std::vector<std::string> omitted;
    std::vector<MessageQueueSpec> messageQueues;
    // Typed variables over kernel objects: name, alias type name, object.
    std::vector<std::array<std::string, 3>> variables;
    std::vector<PartitionSpec> partitions;
    PsosSpec psos;
    bool ucos = false;
    std::vector<UcosTaskSpec> ucosTasks;
};

// "a,b,c" as its parts.
std::vector<std::string> List(const std::string &text) {
    // Cuts at commas only. Text without characters gives no parts, "a,,b" gives an empty middle
    // part, and a comma at the end adds nothing.
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    return parts;
}

// "key=value" or a bare flag.
std::pair<std::string, std::string> Option(const std::string &word) {
    // The first '=' divides, so a value may itself contain one: "map=4,-2" becomes {"map",
    // "4,-2"}.
    std::size_t equals = word.find('=');
    if (equals == std::string::npos)
        return {word, ""};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

// Reads one statement per line. The first word selects the branch, which checks the form and fills
// the matching part of the result. Checks that need the core, the version or a task name are left
// to Build, so most statements can come in whatever order suits; order counts where statements
// form a list, and a repeated setting replaces the earlier one.
Description Parse(const std::string &text) {
    Description d;
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    while (std::getline(lines, raw)) {
        ++line;
        // Cut before the words are split, so that a comment may follow a statement. The messages
        // of bad() show the line without its comment.
        if (std::size_t hash = raw.find('#'); hash != std::string::npos)
            raw.erase(hash);
        std::istringstream in(raw);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        // Blank and comment lines are skipped after the count was raised, which keeps the line
        // numbers in messages right.
        if (words.empty())
            continue;
        // Builds the exception but leaves the throw to the caller. It reads line and raw by
        // reference, so the message is about the line being parsed.
        auto bad = [&]() {
            return DescriptionError("line " + std::to_string(line) + ": cannot read: " + raw);
        };
        // The count includes the statement word: need(2) asks for one argument. It has to run
        // before words[1] or a later word is used.
        auto need = [&](std::size_t count) {
            if (words.size() < count)
                throw bad();
        };
        const std::string &what = words[0];
        if (what == "core") {
            need(2);
            if (words[1] != "c1" && words[1] != "c2")
                throw bad();
            d.c1 = words[1] == "c1";
        } else if (what == "version") {
            need(2);
            // Drops the version symbol and leaves the layout as it was, which is version 2 unless
            // another statement chose otherwise.
            if (words[1] == "none") {
                d.versionSymbol = false;
            } else {
                d.versionWord = Number(words[1], line);
                // Any number but 1 is laid out as version 2, while the number itself is kept for
                // the image.
                d.version = d.versionWord == 1 ? 1 : 2;
            }
        } else if (what == "priorities") {
            need(2);
            d.priorities = Number(words[1], line);
        } else if (what == "levels") {
            need(2);
            d.levels = Number(words[1], line);
        } else if (what == "task") {
            need(2);
            TaskSpec task;
            task.name = words[1];
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "state")
                    task.state = Number(value, line);
                else if (key == "priority")
                    task.priority = Number(value, line);
                else if (key == "nodesc")
                    task.descriptor = false;
                else if (key == "size")
                    task.size = Number(value, line);
                else if (key == "data")
                    task.data = Number(value, line);
                else if (key == "joiner")
                    task.joiner = value;
                else if (key == "noname")
                    task.named = false;
                else
                    throw bad();
            }
            // A repeated name makes a second task in the list, but lookups by name find the later
            // one.
            d.tasks.push_back(task);
        } else if (what == "semaphore") {
            need(2);
            SemaphoreSpec semaphore;
            // The table's names are C strings, but words[1] is a std::string, so == compares the
            // characters.
            for (const SemaphoreClass &kind : kSemaphoreClasses)
                if (words[1] == kind.name)
                    semaphore.kind = &kind;
            // No table entry matched, and Build dereferences kind without a test.
            if (!semaphore.kind)
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key != "waiters")
                    throw bad();
                std::istringstream names(value);
                for (std::string name; std::getline(names, name, ',');)
                    semaphore.waiters.push_back(name);
            }
            d.semaphores.push_back(semaphore);
        } else if (what == "channel") {
            need(2);
            ChannelSpec channel;
            if (words[1] != "soft" && words[1] != "hard")
                throw bad();
            channel.soft = words[1] == "soft";
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "waiter")
                    channel.waiter = value;
                else if (key == "unreadable")
                    channel.unreadable = true;
                else
                    throw bad();
            }
            d.channels.push_back(channel);
        } else if (what == "variable") {
            need(4);
            d.variables.push_back({words[1], words[2], words[3]});
        } else if (what == "mqueue") {
            MessageQueueSpec queue;
            // This statement has no positional argument, so its options start at word 1 instead of
            // 2.
            for (std::size_t i = 1; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "timeout")
                    queue.timeout = true;
                else if (key == "sent")
                    queue.sent = Number(value, line);
                else if (key == "free")
                    queue.free = Number(value, line);
                else if (key == "receivers")
                    queue.receivers = List(value);
                else if (key == "freewaiters")
                    queue.freeWaiters = List(value);
                else
                    throw bad();
            }
            d.messageQueues.push_back(queue);
        } else if (what == "partition") {
            need(2);
            PartitionSpec partition;
            partition.kind = words[1];
            // Checked here because Build takes whatever is neither fixed nor simple to be a heap.
            if (partition.kind != "fixed" && partition.kind != "simple" && partition.kind != "heap")
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "size")
                    partition.size = Number(value, line);
                else if (key == "blocksize")
                    partition.blockSize = Number(value, line);
                else if (key == "free")
                    partition.free = Number(value, line);
                else
                    throw bad();
            }
            d.partitions.push_back(partition);
        } else if (what == "preempted") {
            need(3);
            d.preempted.emplace_back(Number(words[1], line), words[2]);
        } else if (what == "trap") {
            need(2);
            std::uint32_t n = Number(words[1], line);
            // The wider bound of the C2 core. The C1 limit of 6 is tested in Build, because the
            // core statement may follow this one.
            if (n > 7)
                throw bad();
            d.traps.push_back(static_cast<int>(n));
        } else if (what == "interrupt") {
            need(2);
            InterruptSpec interrupt;
            interrupt.level = static_cast<int>(Number(words[1], line));
            // 32 levels fit the 32 interrupt words and the 32 bits of the exec register. The
            // configured number of levels is a separate limit, tested when the stack is recorded.
            if (interrupt.level > 31)
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "low")
                    interrupt.low = true;
                else if (key == "exec")
                    interrupt.exec = true;
                else if (key == "interrupted")
                    interrupt.interrupted = value;
                else if (key == "nested")
                    interrupt.nested = static_cast<int>(Number(value, line));
                else
                    throw bad();
            }
            d.interrupts.push_back(interrupt);
        } else if (what == "executing" || what == "interrupted" || what == "scheduled" || what == "timer") {
            need(2);
            // The statement word is stored as the kind, and Build and LayC1Processes branch on it:
            // a new kind needs a branch in both, as their last else takes the rest for "timer".
            d.processes.emplace_back(what, words[1]);
        } else if (what == "handling") {
            need(2);
            d.handling = static_cast<int>(Number(words[1], line));
        } else if (what == "register") {
            need(3);
            // The name is not checked against the known registers. FuzzInput writes only those in
            // kRegisters, the debugger script every one.
            d.registers.emplace_back(words[1], Number(words[2], line));
        } else if (what == "psos") {
            d.psos.enabled = true;
            for (std::size_t i = 1; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "prepc")
                    d.psos.prepc = true;
                else if (key == "pna")
                    d.psos.pna = true;
                else if (key == "nmsgbuf")
                    d.psos.messageBuffers = Number(value, line);
                else
                    throw bad();
            }
        } else if (what == "ptask") {
            need(2);
            PsosTaskSpec task;
            task.name = words[1];
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "index")
                    task.index = Number(value, line);
                else if (key == "flags")
                    task.flags = Number(value, line);
                else if (key == "priority")
                    task.priority = Number(value, line);
                else if (key == "mode")
                    task.mode = Number(value, line);
                else if (key == "awaits")
                    task.awaited = Number(value, line);
                else if (key == "ticks")
                    task.ticks = Number(value, line);
                else if (key == "events")
                    task.events = Number(value, line);
                else if (key == "timers")
                    task.timers = Number(value, line);
                else if (key == "running")
                    task.running = true;
                else
                    throw bad();
            }
            d.psos.tasks.push_back(task);
        } else if (what == "pqueue" || what == "psemaphore" || what == "pregion" || what == "ppartition") {
            need(2);
            PsosObjectSpec object;
            // Drops the leading 'p', so "pqueue" becomes "queue", the word LayPsos compares with.
            object.kind = what.substr(1);
            object.name = words[1];
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "index")
                    object.index = Number(value, line);
                else if (key == "waiters")
                    object.waiters = List(value);
                else if (key == "prio")
                    object.priority = true;
                else if (key == "deleteoverride")
                    object.deleteOverride = true;
                else if (key == "own")
                    object.own = Number(value, line);
                else if (key == "limit")
                    object.limit = Number(value, line);
                else if (key == "variable")
                    object.variable = true;
                else if (key == "messages")
                    for (const std::string &message : List(value)) {
                        // With no slash, find gives npos, substr then takes the whole entry, and
                        // the claimed length equals the laid one: "16" means 16 and 16, "16/40"
                        // means 16 laid and 40 claimed.
                        std::size_t slash = message.find('/');
                        PsosMessageSpec spec;
                        spec.laid = Number(message.substr(0, slash), line);
                        spec.claimed =
                            slash == std::string::npos ? spec.laid : Number(message.substr(slash + 1), line);
                        object.messages.push_back(spec);
                    }
                else if (key == "count")
                    object.count = Number(value, line);
                else if (key == "unitsize")
                    object.unitSize = Number(value, line);
                else if (key == "map")
                    for (const std::string &entry : List(value))
                        object.map.push_back(
                            static_cast<std::int32_t>(std::strtol(entry.c_str(), nullptr, 0)));
                else if (key == "tail")
                    object.tail = Number(value, line);
                else if (key == "bufsize")
                    object.bufferSize = Number(value, line);
                else if (key == "buffers")
                    object.buffers = Number(value, line);
                else if (key == "free")
                    object.free = Number(value, line);
                else
                    throw bad();
            }
            d.psos.objects.push_back(object);
        } else if (what == "pclock") {
            // Set by the bare statement as well; the date and time then keep their zeros.
            d.psos.clock = true;
            for (std::size_t i = 1; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                unsigned a = 0, b = 0, c = 0;
                // The scan is part of the condition, so a malformed value falls through the other
                // keys to the last else and is reported as unreadable. "time=10:20:30" fills all
                // three numbers, "time=10:20" just two.
                if (key == "date" && std::sscanf(value.c_str(), "%u-%u-%u", &a, &b, &c) == 3) {
                    d.psos.year = a, d.psos.month = b, d.psos.day = c;
                } else if (key == "time" && std::sscanf(value.c_str(), "%u:%u:%u", &a, &b, &c) == 3) {
                    d.psos.hours = a, d.psos.minutes = b, d.psos.seconds = c;
                } else if (key == "tickrate") {
                    d.psos.tickRate = Number(value, line);
                } else if (key == "ticks") {
                    d.psos.ticks = Number(value, line);
                } else {
                    throw bad();
                }
            }
        } else if (what == "pversion") {
            need(3);
            if (words[1] != "KF_VER" && words[1] != "psos_id")
                throw bad();
            d.psos.versionSymbol = words[1];
            // The version text may contain blanks, so it is taken from the raw line and not from
            // the split words. It runs from the first place where the third word's text occurs to
            // the last character that is no blank, tab or carriage return.
            std::size_t at = raw.find(words[2]);
            d.psos.version = raw.substr(at, raw.find_last_not_of(" \t\r") + 1 - at);
        } else if (what == "pvariable") {
            need(3);
            d.psos.variables.emplace_back(words[1], words[2]);
        } else if (what == "ucos") {
            d.ucos = true;
        } else if (what == "utask") {
            need(2);
            UcosTaskSpec task;
            task.priority = Number(words[1], line);
            // Both uC/OS tables have 64 entries, and LayUcos indexes them with the priority
            // without another test.
            if (task.priority >= 64)
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "state")
                    task.state = Number(value, line);
                else if (key == "status")
                    task.status = Number(value, line);
                else
                    throw bad();
            }
            d.ucosTasks.push_back(task);
        } else if (what == "damage") {
            need(2);
            // "omit" lacking its symbol name fails its condition and ends in the throw below, like
            // an unknown kind of damage.
            if (words[1] == "cyclic")
                d.cyclic = true;
            else if (words[1] == "omit" && words.size() >= 3)
                d.omitted.push_back(words[2]);
            else if (words[1] == "unmapped-task")
                d.unmappedTask = true;
            else if (words[1] == "unmapped-semaphore")
                d.unmappedSemaphore = true;
            else if (words[1] == "unmapped-channel")
                d.unmappedChannel = true;
            else if (words[1] == "illegal-class")
                d.illegalClass = true;
            else if (words[1] == "unreadable-node")
                d.psos.unreadableNode = true;
            else if (words[1] == "looping-bucket")
                d.psos.loopingBucket = true;
            else if (words[1] == "queue-overflow")
                d.psos.queueOverflow = true;
            else
                throw bad();
        } else {
            throw bad();
        }
    }
    return d;
}

// Hands out image memory from a rising address and records what is written. Blocks are not given
// back, so addresses depend on the order of the calls, and two blocks allocated in a row are
// adjacent.
class Layout {
  public:
    explicit Layout(Image &image) : image_(image) {}

    // Returns a 16-byte aligned block of zeroed words: a request for 20 bytes takes 32. Callers
    // rely on the zeros, for instance for links that end a list. A request for 0 bytes maps
    // nothing and returns the address the next block will get.
    std::uint32_t Allocate(std::uint32_t bytes) {
        std::uint32_t at = next_;
        next_ += (bytes + 15) & ~15u;
        // The whole rounded block is mapped, as the kernel's allocator would leave it.
        for (std::uint32_t offset = 0; offset < ((bytes + 15) & ~15u); offset += 4)
            image_.words.emplace(at + offset, 0);
        return at;
    }
    // Sets a word whether or not it was allocated, so the processor's reserved words can be
    // written the same way. A later write to the address replaces the earlier one.
    void Word(std::uint32_t address, std::uint32_t value) { image_.words[address] = value; }
    // Lays the text as little-endian words and also files it under its address in the image's
    // strings. "abcd" becomes 0x64636261.
    void String(std::uint32_t address, const std::string &text) {
        image_.strings[address] = text;
        // The <= adds a terminating zero word when the length is a multiple of 4; other lengths
        // have their zero in the last word already. The write may reach past the text's own bytes,
        // which the rounding in Allocate leaves room for.
        for (std::size_t i = 0; i <= text.size(); i += 4) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4 && i + b < text.size(); ++b)
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + b])) << (8 * b);
            Word(address + static_cast<std::uint32_t>(i), word);
        }
    }
    // A name used twice moves to the later address, so callers that share a class word look the
    // symbol up first.
    void Symbol(const std::string &name, std::uint32_t address) { image_.symbols[name] = address; }

  private:
    // A reference: the image must outlive the layout, and others may write to the image between
    // calls, as Build does.
    Image &image_;
    // Just above the 0x1000 bytes of reserved processor words that Build maps from 0x80000000.
    std::uint32_t next_ = 0x80001000u;
};

// Looks up a task laid so far; the name must come from an earlier laying step. The result refers
// into the image's map.
const Image::Task &Find(const Image &image, const std::string &name) {
    auto found = image.tasks.find(name);
    if (found == image.tasks.end())
        throw DescriptionError("no task named " + name);
    return found->second;
}

// The queue of tasks waiting on the semaphore at s: a hardware queue links at wptr - 8 and ends at
// 0x80000000; a software one links at wptr + 8 (version 1) or + 12 (version 2) and is empty, or
// ends, at the semaphore itself.
void LaySemaphoreQueue(Layout &layout, const Image &image, std::uint32_t s, bool software, bool v1,
                       const std::vector<std::string> &waiters) {
    // The ends of an empty queue: the semaphore for a software queue, kNoProcess for a hardware
    // one. They stay if there are no waiters.
    std::uint32_t front = software ? s : kNoProcess;
    std::uint32_t back = software ? s : kNoProcess;
    // The cast wraps -8 to 0xfffffff8, and adding it to a wptr in 32 bits subtracts 8. One
    // constant thus serves both directions.
    const std::uint32_t link = software ? (v1 ? 8u : 12u) : static_cast<std::uint32_t>(-8);
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        std::uint32_t w = Find(image, waiters[i]).wptr;
        if (i == 0)
            front = w;
        back = w;
        std::uint32_t next =
            i + 1 < waiters.size() ? Find(image, waiters[i + 1]).wptr : (software ? s : kNoProcess);
        // Two waiters a and b on a version 2 software semaphore s give a + 12 = b and b + 12 = s,
        // with s + 12 = a and s + 16 = b. The link word belongs to the task, so a task placed in
        // two queues of the same form keeps the link written last.
        layout.Word(w + link, next);
    }
    // Front and back are words 2 and 3 in version 1, words 3 and 4 in version 2, which has its
    // list link in word 1.
    layout.Word(s + (v1 ? 8 : 12), front);
    layout.Word(s + (v1 ? 12 : 16), back);
}

// The same queue on the C1 core: a hardware queue links the waiters' task descriptors through their
// word 0; a software one links 5-word records (word 0 the descriptor, word 3 the next record, the
// last one the semaphore) and is empty, or ends, at the semaphore itself.
void LayDescriptorQueue(Layout &layout, const Image &image, std::uint32_t s, bool software, bool v1,
                        const std::vector<std::string> &waiters) {
    std::uint32_t front = software ? s : kNoProcess;
    std::uint32_t back = software ? s : kNoProcess;
    // 0 means that no element was laid yet; allocated addresses start far above it.
    std::uint32_t previous = 0;
    for (const std::string &name : waiters) {
        const std::uint32_t tdesc = Find(image, name).descriptor;
        // This core queues descriptors, so a task described with "nodesc" has nothing to link.
        if (tdesc == 0)
            throw DescriptionError("a waiter without a descriptor: " + name);
        std::uint32_t element = tdesc;
        if (software) {
            // Each record is laid as if it were the last, with word 3 leading to the semaphore. If
            // another waiter follows, the next turn overwrites that link.
            element = layout.Allocate(5 * 4);
            layout.Word(element, tdesc);
            layout.Word(element + 12, s);
        }
        // The link is word 3 of the previous record in a software queue, but word 0 of the
        // previous descriptor in a hardware one. The first element becomes the front instead.
        if (previous)
            layout.Word(software ? previous + 12 : previous, element);
        else
            front = element;
        back = element;
        previous = element;
    }
    layout.Word(s + (v1 ? 8 : 12), front);
    layout.Word(s + (v1 ? 12 : 16), back);
}

// A task's stack and saved registers as the KO/44 tasks have them: the name at the bottom, the
// workspace in the middle with the iptr below it and empty queue links.
Image::Task LayStack(Layout &layout, std::uint32_t control, const std::string &name) {
    Image::Task task;
    // Address of the block that controls the task, a tcb here. It also goes into the iptr below,
    // which gives each task an iptr of its own.
    task.taskAddress = control;
    task.stackSize = kStackSize;
    task.stackBase = layout.Allocate(kStackSize);
    // The middle of the stack leaves room on both sides: the saved iptr and links lie just below
    // the wptr, and software queues link above it.
    task.wptr = task.stackBase + kStackSize / 2;
    task.iptr = 0x40000000u + control;
    // The word below the workspace holds the iptr; the ones at -8 and -16 are the links that the
    // ready queue and the timer queue use, here empty.
    layout.Word(task.wptr - 4, task.iptr);
    layout.Word(task.wptr - 8, kNoProcess);
    layout.Word(task.wptr - 16, kNoProcess);
    if (!name.empty())
        layout.String(task.stackBase, name);
    return task;
}

// The four characters of a name in a word, in memory order.
std::uint32_t NameWord(const std::string &name) {
    // Shorter names are filled with zero bytes and longer ones cut after four: "abcd" and "abcdef"
    // both give 0x64636261.
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4 && b < name.size(); ++b)
        word |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[b])) << (8 * b);
    return word;
}

// Lays a pSOS+ system in the image. Tasks come first because the wait lists of the objects link
// their tcbs; the object table comes after both, since it covers all of them; the variables
// follow, as they store ids assigned on the way. Build calls this after the KO/44 structures, so
// its tasks cannot be named by those.
void LayPsos(const PsosSpec &p, Layout &layout, Image &image) {
    // Allocates a block under a symbol and returns its address; unlike Build's helper of the same
    // name it takes a size and sets no value.
    auto global = [&](const std::string &name, std::uint32_t bytes) {
        std::uint32_t at = layout.Allocate(bytes);
        layout.Symbol(name, at);
        return at;
    };
    // The node table, the configuration tables and the anchor.
    std::uint32_t node = layout.Allocate(16 * 4);
    // A different filler for each word shows where a value was read: 0x103 is word 3 of the node
    // table. The configuration uses 0x200, the optional tables 0x300 and 0x400 in the same way.
    for (std::uint32_t i = 0; i < 16; ++i)
        layout.Word(node + 4 * i, 0x100 + i);
    std::uint32_t config = layout.Allocate(36 * 4);
    for (std::uint32_t i = 0; i < 36; ++i)
        layout.Word(config + 4 * i, 0x200 + i);
    // Real pointers replace the filler in words 2, 5 and 7. The last two are cleared because a 0
    // stands for an absent component, which the filler would hide.
    layout.Word(node + 8, config);
    layout.Word(node + 20, 0);
    layout.Word(node + 28, 0);
    if (p.prepc) {
        std::uint32_t table = layout.Allocate(16 * 4);
        for (std::uint32_t i = 0; i < 16; ++i)
            layout.Word(table + 4 * i, 0x300 + i);
        layout.Word(node + 20, table);
    }
    if (p.pna) {
        std::uint32_t table = layout.Allocate(27 * 4);
        for (std::uint32_t i = 0; i < 27; ++i)
            layout.Word(table + 4 * i, 0x400 + i);
        layout.Word(node + 28, table);
    }
    std::uint32_t anchor = global("anchor", 4);
    // The damaged form leaves the node table in memory but makes the anchor lead elsewhere.
    layout.Word(anchor, p.unreadableNode ? kUnmapped : node);
    layout.Word(config + 28, p.messageBuffers);
    layout.Word(config + 16, static_cast<std::uint32_t>(p.tasks.size()));

    // The system data after the last global word: the running task, the object table's holder.
    std::uint32_t globalEnd = global("psos_global_data_end", 4 + 2164);
    // The system data begins right after the symbol's own word. Its word 0 holds the running tcb,
    // and the last word of the block, at offset 2160, the object table's holder.
    std::uint32_t system = globalEnd + 4;
    std::uint32_t holder = layout.Allocate(4);
    std::uint32_t table = layout.Allocate(16 + 16 * 4);
    // Two steps lead to the object table: the system data points at the holder, and the holder at
    // the table.
    layout.Word(system + 2160, holder);
    layout.Word(holder, table);
    std::uint32_t runtcb = global("kd_runtcb", 4);

    // What the object table needs to know of a task or object, collected while they are laid so
    // that the table can be built in one go.
    struct Entry {
        std::uint32_t name, type, index, block;
    };
    std::vector<Entry> entries;
    std::map<std::string, std::uint32_t> tcbs, ids;
    // Region 0 is the kernel's own region: regions count from 0, the other types from 1.
    std::uint32_t nextIndex[6] = {0, 1, 1, 1, 0, 1};
    // Takes the given index or the next free one of the type, and goes on counting from there:
    // after "index=5" the next object without an index gets 6.
    auto index = [&](std::uint32_t type, std::uint32_t given) {
        std::uint32_t n = given != kNoIndex ? given : nextIndex[type];
        nextIndex[type] = n + 1;
        return n;
    };

    // Tasks: the tcb with its timers and a stack whose range is the workspace.
    for (const PsosTaskSpec &t : p.tasks) {
        std::uint32_t tcb = layout.Allocate(81 * 4);
        // The tcb takes the place of the KO/44 task block as the control address, and the name
        // goes to the bottom of the stack too.
        Image::Task task = LayStack(layout, tcb, t.name);
        std::uint32_t n = index(1, t.index);
        // An id has the index in the upper half and the type in the lower: task 3 is 0x00030001.
        std::uint32_t id = n << 16 | 1;
        auto w = [&](std::uint32_t word, std::uint32_t value) { layout.Word(tcb + 4 * word, value); };
        w(4, t.flags << 16);
        w(5, 0x20260101);
        w(6, 0x00123456);
        w(7, t.ticks);
        // Priority 10 gives 0x20000a0a: the same byte twice and the 0x2000 in the upper half.
        w(9, (t.priority & 0xff) | (t.priority & 0xff) << 8 | 0x2000u << 16);
        w(11, NameWord(t.name));
        w(12, id);
        w(13, t.events);
        w(14, 0x5a);
        w(18, t.mode | 0x0700u << 16);
        w(21, task.iptr);
        w(23, 0x40005000u);
        w(24, 0);
        w(31, task.wptr + 0x40);
        w(32, 0xff);
        w(33, 0x80000000u);
        // The saved workspace and iptr match what LayStack stored, and the registers after them
        // differ by task index: task 1 has 0xa1, 0xb1 and 0xc1.
        w(34, task.wptr);
        w(35, task.iptr);
        w(36, 0xa0 + n);
        w(37, 0xb0 + n);
        w(38, 0xc0 + n);
        for (std::uint32_t b = 0; b < 5; ++b)
            w(39 + b, 0xb000 + b);
        w(47, task.stackBase);
        // The upper end is the address of the last word and not the one past the stack, hence the
        // 4.
        w(48, task.stackBase + task.stackSize - 4);
        w(80, t.awaited << 16);
        // The timer list is circular through tcb word 16, whose address is the head. With no
        // timers, words 16 and 17 both hold that address.
        const std::uint32_t head = tcb + 64;
        w(16, head);
        w(17, head);
        std::uint32_t previous = 0;
        // Appends at the back: a new timer links to the head, the previous one or word 16 to the
        // new one, and word 17 follows the last. Two timers carry 100 and 200 in word 9 and
        // 0x10007 and 0x20007 in word 10.
        for (std::uint32_t k = 0; k < t.timers; ++k) {
            std::uint32_t timer = layout.Allocate(11 * 4);
            layout.Word(timer, head);
            layout.Word(timer + 36, 100 * (k + 1));
            layout.Word(timer + 40, 0x10000 * (k + 1) | 7);
            if (previous)
                layout.Word(previous, timer);
            else
                w(16, timer);
            w(17, timer);
            previous = timer;
        }
        // Both places that name the running task are kept equal. Without a running task both stay
        // 0.
        if (t.running) {
            layout.Word(system, tcb);
            layout.Word(runtcb, tcb);
        }
        image.tasks[t.name] = task;
        tcbs[t.name] = tcb;
        ids[t.name] = id;
        entries.push_back({NameWord(t.name), 1, n, tcb});
        // Filed as an object in addition to a task, and with its id, so that pvariable can look it
        // up among the ids.
        image.objects[t.name] = tcb;
        image.ids[t.name] = id;
    }

    // A control block's wait list: the first and last waiting tcb, linked through their word 0.
    auto waitList = [&](std::uint32_t block, const std::vector<std::string> &waiters) {
        // An empty list refers to the control block itself, as does the link of the last waiter.
        // The block's address is at the same time the address of its word 0.
        layout.Word(block, block);
        layout.Word(block + 4, block);
        for (std::size_t i = 0; i < waiters.size(); ++i) {
            auto found = tcbs.find(waiters[i]);
            if (found == tcbs.end())
                throw DescriptionError("no pSOS+ task named " + waiters[i]);
            if (i == 0)
                layout.Word(block, found->second);
            layout.Word(block + 4, found->second);
            layout.Word(found->second, i + 1 < waiters.size() ? tcbs[waiters[i + 1]] : block);
        }
    };

    std::uint32_t regionZero = 0;
    for (const PsosObjectSpec &o : p.objects) {
        // The numbers are used as indexes into nextIndex and as the type part of ids and table
        // entries. Whatever is left over is a partition, 5.
        std::uint32_t type = o.kind == "queue" ? 2 : o.kind == "semaphore" ? 3 : o.kind == "region" ? 4 : 5;
        std::uint32_t n = index(type, o.index);
        std::uint32_t block = 0;
        if (type == 2) {
            block = layout.Allocate(14 * 4);
            waitList(block, o.waiters);
            std::uint32_t previous = 0;
            // Start of the byte pattern of the next message. Byte i of message k is 0x10 * k + i
            // in its low 8 bits, so the second message begins with the word 0x13121110 and
            // messages can be told apart.
            std::uint32_t payload = 0;
            for (const PsosMessageSpec &m : o.messages) {
                // The link to the next message, and for variable queues the length word after it.
                std::uint32_t header = o.variable ? 8 : 4;
                // One word more than the message, as a byte read takes the word at its address.
                std::uint32_t buffer = layout.Allocate(header + (o.variable ? m.laid : 16) + 4);
                if (o.variable)
                    layout.Word(buffer + 4, m.claimed);
                // Messages of a fixed queue are 16 bytes long whatever length was described.
                std::uint32_t bytes = o.variable ? m.laid : 16;
                for (std::uint32_t i = 0; i < bytes; i += 4) {
                    std::uint32_t word = 0;
                    for (std::uint32_t b = 0; b < 4; ++b)
                        word |= ((payload + i + b) & 0xff) << (8 * b);
                    layout.Word(buffer + header + i, word);
                }
                payload += 0x10;
                if (previous)
                    layout.Word(previous, buffer);
                else
                    layout.Word(block + 16, buffer);
                // The image keeps the address of the first message's buffer, link word included,
                // under the queue's name.
                if (!previous)
                    image.messages[o.name] = buffer;
                previous = buffer;
            }
            auto queued = static_cast<std::uint32_t>(o.messages.size());
            layout.Word(block + 40, o.own);
            // Each queue claims the same excess when the damage is asked for: with the default 32
            // buffers the word is 33, however many messages are linked.
            layout.Word(block + 44, p.queueOverflow ? p.messageBuffers + 1 : queued);
            // The limit, a bit that the queue has buffers of its own, and the waiting order share
            // a word: limit=5 own=3 prio gives 0x00020105.
            layout.Word(block + 48, (o.limit & 0xff) | (o.own ? 1u << 8 : 0) | (o.priority ? 2u << 16 : 0));
            layout.Word(block + 52, o.variable ? 1 : 0);
        } else if (type == 3) {
            block = layout.Allocate(6 * 4);
            waitList(block, o.waiters);
            layout.Word(block + 8, o.count);
            layout.Word(block + 20, o.priority ? 2 : 0);
        } else if (type == 4) {
            // Adds up the map: "4,-2,10" gives 16 units, of which 2 are in use.
            std::uint32_t units = 0, used = 0;
            for (std::int32_t entry : o.map) {
                units += static_cast<std::uint32_t>(entry < 0 ? -entry : entry);
                if (entry < 0)
                    used += static_cast<std::uint32_t>(-entry);
            }
            std::uint32_t shift = 0;
            // Finds the smallest shift that reaches the unit size: 0x100 gives 8.
            while ((1u << shift) < o.unitSize)
                ++shift;
            // Region 0 gets 0x100 bytes allocated directly ahead of its control block, and their
            // start is kept for configuration word 1. An allocation placed between the two would
            // break the adjacency.
            std::uint32_t before = n == 0 ? layout.Allocate(0x100) : 0;
            block = layout.Allocate(18 * 4 + 0x20);
            // One halfword per unit, plus a spare word.
            std::uint32_t map = layout.Allocate(units * 2 + 4);
            std::uint32_t data = layout.Allocate(units * o.unitSize + o.tail);
            if (n == 0)
                regionZero = before;
            waitList(block, o.waiters);
            std::uint32_t unit = 0;
            for (std::int32_t entry : o.map) {
                // A segment's signed length goes into the halfword of its first unit, and the
                // halfwords of its other units stay 0. For "1,-2" unit 0 holds 1 and unit 1 holds
                // 0xfffe.
                std::uint32_t at = map + 2 * unit;
                // The image stores whole words, so the other halfword must be read and kept: in
                // the example above the two segments share the word 0xfffe0001.
                std::uint32_t word = image.words[at & ~3u];
                std::uint32_t shiftBits = 8 * (at & 3);
                word = (word & ~(0xffffu << shiftBits)) | (static_cast<std::uint32_t>(entry) & 0xffff)
                                                              << shiftBits;
                layout.Word(at & ~3u, word);
                unit += static_cast<std::uint32_t>(entry < 0 ? -entry : entry);
            }
            layout.Word(block + 16, map);
            layout.Word(block + 24, data);
            // The end of the data is exclusive and includes the tail, although the tail belongs to
            // no unit of the map.
            layout.Word(block + 28, data + units * o.unitSize + o.tail);
            layout.Word(block + 40, o.unitSize);
            layout.Word(block + 44, units);
            // Units in use in the lower half, the shift in the upper: 2 used units of 0x100 bytes
            // give 0x00080002.
            layout.Word(block + 60, used | shift << 16);
            // Bit 1 of the upper half is the waiting order and bit 2 the delete override, so both
            // together give 0x00060000. Partitions use the same bit 2.
            layout.Word(block + 64, ((o.priority ? 2u : 0) | (o.deleteOverride ? 4u : 0)) << 16);
            // Length from the control block to the end of the data. It counts on the block, the
            // map and the data having been allocated in this order.
            layout.Word(block + 68, data + units * o.unitSize + o.tail - block);
        } else {
            block = layout.Allocate(13 * 4);
            std::uint32_t area = layout.Allocate(o.bufferSize * o.buffers);
            // The buffers are allocated zeroed, and no list is threaded through them; the free
            // count is just a number in word 10.
            layout.Word(block, area);
            layout.Word(block + 16, o.bufferSize);
            layout.Word(block + 24, o.buffers);
            layout.Word(block + 40, o.free);
            layout.Word(block + 48, (o.deleteOverride ? 4u : 0) << 16);
        }
        entries.push_back({NameWord(o.name), type, n, block});
        image.objects[o.name] = block;
        image.ids[o.name] = n << 16 | type;
    }
    // Puts the filler 0x201 back when no region 0 was described, so the word then looks like its
    // neighbours.
    layout.Word(config + 4, regionZero ? regionZero : 0x200 + 1);

    // The object table: object k goes to bucket k modulo 16, each bucket a chain in order.
    std::uint32_t last[16] = {};
    std::uint32_t first[16] = {};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry &e = entries[k];
        // A table entry: word 0 the next entry, word 2 the name, word 3 the type and index in the
        // same form as an id, word 4 the control block.
        std::uint32_t at = layout.Allocate(5 * 4);
        layout.Word(at + 8, e.name);
        layout.Word(at + 12, e.type | e.index << 16);
        layout.Word(at + 16, e.block);
        // Objects 0, 16 and 32 share bucket 0. Tasks were collected first, so they come before the
        // other objects in this count.
        std::size_t bucket = k % 16;
        if (last[bucket])
            layout.Word(last[bucket], at);
        else
            first[bucket] = at;
        last[bucket] = at;
    }
    // The bucket words follow a 16-byte header; a bucket without objects holds 0.
    for (std::uint32_t b = 0; b < 16; ++b)
        layout.Word(table + 16 + 4 * b, first[b]);
    // Links the last entry of bucket 0 back to its first. With up to 16 objects that bucket has a
    // single entry, which then leads to itself. With no objects there is nothing to damage.
    if (p.loopingBucket && last[0])
        layout.Word(last[0], first[0]);

    // The clock, with the date and time words as the kernel keeps them.
    std::uint32_t todset = global("kd_todset", 4);
    // Tells whether the clock was set. The words below are laid in either case, so their symbols
    // exist without a pclock statement too.
    layout.Word(todset, p.clock ? 1 : 0);
    std::uint32_t date = global("kd_date", 4);
    // The year in the lower half, the month in byte 2 and the day in byte 3.
    layout.Word(date, (p.year & 0xffff) | (p.month & 0xff) << 16 | (p.day & 0xff) << 24);
    std::uint32_t time = global("kd_time", 4);
    // The time is kept as what remains: hours to 24, minutes and seconds to 60. 10:20:30 is stored
    // as 14, 40 and 30, the word 0x1e28000e.
    layout.Word(time, ((24 - p.hours) & 0xffff) | ((60 - p.minutes) & 0xff) << 16 |
                          ((60 - p.seconds) & 0xff) << 24);
    layout.Word(global("kd_tickrate", 4), p.tickRate);
    layout.Word(global("kd_ticks", 4), p.ticks);
    // Each variable gets a word of its own that holds the object's id, unlike the "variable"
    // statement, which puts a name on the object itself.
    for (const auto &[name, object] : p.variables) {
        auto found = image.ids.find(object);
        if (found == image.ids.end())
            throw DescriptionError("no pSOS+ object named " + object);
        std::uint32_t at = global(name, 4);
        layout.Word(at, found->second);
        image.variables.push_back({name, at, "int"});
    }
    if (p.versionSymbol == "KF_VER") {
        // The two symbols differ in where the text starts: at KF_VER itself, but 4 bytes after
        // psos_id. The sizes include the terminator and, for the latter, the leading word.
        layout.String(global("KF_VER", static_cast<std::uint32_t>(p.version.size()) + 1), p.version);
    } else if (p.versionSymbol == "psos_id") {
        std::uint32_t at = global("psos_id", static_cast<std::uint32_t>(p.version.size()) + 5);
        layout.String(at + 4, p.version);
    }
}

// uC/OS: a workspace range record and a control block per used priority.
void LayUcos(const std::vector<UcosTaskSpec> &tasks, Layout &layout, Image &image) {
    // Both tables have an entry for each of the 64 priorities; the unused ones stay 0.
    std::uint32_t ranges = layout.Allocate(64 * 12);
    layout.Symbol("TaskWorkSpaceRanges", ranges);
    std::uint32_t table = layout.Allocate(64 * 4);
    layout.Symbol("OSTCBPrioTbl", table);
    for (const UcosTaskSpec &t : tasks) {
        // Gives the task a name that processes and variables can use; it is not written to the
        // stack.
        std::string name = "T" + std::to_string(t.priority);
        std::uint32_t tcb = layout.Allocate(8 * 4);
        Image::Task task = LayStack(layout, tcb, "");
        // Address of the last word of the stack. The record holds a 1, this address and the
        // distance down to the base, 0x3fc for a stack of 0x400 bytes.
        std::uint32_t high = task.stackBase + task.stackSize - 4;
        layout.Word(ranges + 12 * t.priority, 1);
        layout.Word(ranges + 12 * t.priority + 4, high);
        layout.Word(ranges + 12 * t.priority + 8, high - task.stackBase);
        layout.Word(table + 4 * t.priority, tcb);
        layout.Word(tcb + 4, t.status);
        layout.Word(tcb + 8, task.wptr);
        layout.Word(tcb + 12, task.iptr);
        layout.Word(tcb + 16, 0xa0 + t.priority);
        layout.Word(tcb + 20, 0xb0 + t.priority);
        layout.Word(tcb + 24, 0xc0 + t.priority);
        // The state is the last word, away from the status in word 1. In between are the saved
        // wptr, the iptr and registers that carry the priority: 0xa5, 0xb5 and 0xc5 for priority
        // 5.
        layout.Word(tcb + 28, t.state);
        image.tasks[name] = task;
    }
}

// The C1 core's processes: the executing task in the registers, the queue of task descriptors at
// 0x80000000 (front) and 0x80000004 (back) linked through descriptor word 0, and the kernel's software
// timer list at "timer_queue": circular through the word at the symbol, each element the word 5 of a
// descriptor, holding the next element.
void LayC1Processes(const Description &d, Layout &layout, Image &image) {
    const std::uint32_t timers = layout.Allocate(4);
    layout.Symbol("timer_queue", timers);
    // An empty list is the word pointing at itself. The symbol is laid even if no task waits for
    // the timer.
    layout.Word(timers, timers);
    // The two backs begin differently: 0 says that the ready queue has no descriptor yet, while
    // the timer list can append to its head like to an element.
    std::uint32_t queueBack = 0, timerBack = timers;
    for (const auto &[kind, name] : d.processes) {
        const Image::Task &task = Find(image, name);
        if (kind == "interrupted")
            throw DescriptionError("a C1 task is interrupted by a handler: interrupt L interrupted=TASK");
        if (kind == "executing") {
            image.registers["status"] = kC1TaskLevel;
            image.registers["iptr"] = task.iptr;
            image.registers["wptr"] = task.wptr;
            image.registers["areg"] = 0xa2;
            image.registers["breg"] = 0xb2;
            image.registers["creg"] = 0xc2;
            // A task without a descriptor may execute but shows kNoProcess in tdesc; being queued
            // is what requires one.
            image.registers["tdesc"] = task.descriptor ? task.descriptor : kNoProcess;
            continue;
        }
        if (task.descriptor == 0)
            throw DescriptionError("a queued task without a descriptor: " + name);
        if (kind == "scheduled") {
            // The first descriptor goes to the front word, later ones into word 0 of their
            // predecessor. The back word is rewritten each time, so it ends on the last.
            layout.Word(queueBack ? queueBack : 0x80000000u, task.descriptor);
            layout.Word(0x80000004u, task.descriptor);
            queueBack = task.descriptor;
        } else {
            // The list links the addresses of word 5, not of the descriptors. Descriptors a and b
            // give: symbol word to a + 20, that to b + 20, and that back to the symbol word.
            const std::uint32_t element = task.descriptor + 20;
            layout.Word(timerBack, element);
            layout.Word(element, timers);
            timerBack = element;
        }
    }
}

} // namespace

// Parses the description, then lays the image in a fixed order: reserved words, globals, tasks,
// objects that name tasks, handlers, the other kernels, and the processor's registers and queues.
// Later steps look names up in what earlier ones filed, and since addresses come from a running
// counter, moving a step changes the addresses in the image. Throws DescriptionError where the
// parts do not fit together.
Image Build(const std::string &description) {
    Description d = Parse(description);
    Image image;
    Layout layout(image);
    const bool v1 = d.version == 1;

    // The processor's queues are empty unless described.
    if (d.c1) {
        image.processor = "qp44c1";
        // No interrupt or task level is set and no descriptor is current, which is what remains if
        // no process or handler is described.
        image.registers["status"] = 0;
        image.registers["tdesc"] = kNoProcess;
    } else {
        for (const char *name : {"fptr0", "bptr0", "fptr1", "bptr1", "timer0", "timer1"})
            image.registers[name] = kNoProcess;
        for (const char *name : {"status", "shstatus", "priority"})
            image.registers[name] = 0;
    }
    // Picks the queue form by core, for standalone semaphores and for those inside message queues.
    // LaySemaphoreQueue links workspaces, LayDescriptorQueue descriptors.
    const auto lay = [&](const std::vector<std::string> &waiters, std::uint32_t s, bool software) {
        if (d.c1)
            LayDescriptorQueue(layout, image, s, software, v1, waiters);
        else
            LaySemaphoreQueue(layout, image, s, software, v1, waiters);
    };

    // The trap blocks live in the processor's reserved words at the bottom of RAM.
    for (std::uint32_t offset = 0; offset < 0x1000; offset += 4)
        image.words[0x80000000u + offset] = 0;
    // The first eight reserved words start as empty links. Words 0 and 1 are the front and back of
    // the C1 ready queue, which LayC1Processes overwrites if tasks are scheduled.
    for (std::uint32_t i = 0; i < 8; ++i)
        image.words[0x80000000u + 4 * i] = kNoProcess;
    // Damaged counts stay small in memory: what lies past the laid records is unmapped.
    constexpr std::uint32_t kMostRecords = 64;
    // On C1 the exception vectors follow the descriptor queue's words; none has a handler unless
    // described.
    const std::uint32_t traps = d.c1 ? kC1Traps : 8;
    // Traps come first in the numbering, then the interrupt levels. With 8 levels there are 16
    // exceptions on C2 and 15 on C1; a large level count is cut to 64.
    const std::uint32_t exceptions = std::min(d.levels + traps, kMostRecords);
    if (d.c1)
        for (std::uint32_t n = 0; n < exceptions; ++n)
            image.words[kC1Vectors + 4 * n] = kNoProcess;

    // Gives a new word a value and a symbol and returns its address. Calling it again for the same
    // name would make a second word, so class symbols are looked up first where they may exist
    // already.
    auto global = [&](const std::string &name, std::uint32_t value) {
        std::uint32_t at = layout.Allocate(4);
        layout.Word(at, value);
        layout.Symbol(name, at);
        return at;
    };
    if (d.versionSymbol)
        global(v1 ? "ko44_interface_version" : "kernel_version_interface", d.versionWord);
    global(v1 ? "ko44_num_task_priorities" : "task_priorities", d.priorities);
    global("InterruptLevels", d.levels);
    // A class word's content is 0 and does not matter here: its address is the class, and word 0
    // of each task holds it. Channels use the next one likewise.
    std::uint32_t taskClass = global(v1 ? "task_class_create:create.c" : "task_class_create", 0);
    std::uint32_t channelClass = global(v1 ? "chan_class:chan_c.c" : "chan_class_create", 0);

    // Tasks: the task_t, the descriptor and the stack, whose first bytes hold the name.
    std::vector<std::uint32_t> taskAddresses;
    // First pass over the tasks, which gives each one its memory and address. Links between tasks
    // follow in separate passes, when the addresses are known.
    for (const TaskSpec &spec : d.tasks) {
        Image::Task task;
        task.taskAddress = layout.Allocate(9 * 4);
        task.stackSize = spec.size;
        task.stackBase = layout.Allocate(spec.size);
        task.wptr = task.stackBase + spec.size / 2;
        task.iptr = 0x40000000u + task.taskAddress;
        layout.Word(task.wptr - 4, task.iptr);
        layout.Word(task.wptr - 8, kNoProcess);
        layout.Word(task.wptr - 16, kNoProcess);
        if (spec.named)
            layout.String(task.stackBase, spec.name);
        std::uint32_t t = task.taskAddress;
        layout.Word(t, taskClass);
        // Words 1 and 2 change places between the versions: version 1 has the state before the
        // list link, version 2 after it.
        if (v1)
            layout.Word(t + 4, spec.state);
        else
            layout.Word(t + 8, spec.state);
        if (spec.descriptor) {
            // C2: 6 words, the priority in word 4; C1: 9 words, the priority in word 7.
            std::uint32_t tdesc = layout.Allocate((d.c1 ? 9 : 6) * 4);
            // Both cores have the workspace and iptr in words 1 and 2 of the descriptor and use
            // word 0 as a queue link. The longer C1 descriptor also has room for the timer link in
            // word 5.
            layout.Word(tdesc + 4, task.wptr);
            layout.Word(tdesc + 8, task.iptr);
            layout.Word(tdesc + (d.c1 ? 28 : 16), spec.priority);
            layout.Word(t + 12, tdesc);
            task.descriptor = tdesc;
        }
        layout.Word(t + 16, task.stackBase);
        layout.Word(t + 20, spec.size);
        layout.Word(t + 28, spec.data);
        // From here on queues, channels and handlers can find the task by its name.
        image.tasks[spec.name] = task;
        taskAddresses.push_back(t);
    }
    // Word 8 of the task names its joiner by descriptor on C1 and by workspace on C2, like the
    // wait queues of each core.
    for (const TaskSpec &spec : d.tasks)
        if (!spec.joiner.empty())
            layout.Word(image.tasks[spec.name].taskAddress + 32,
                        d.c1 ? Find(image, spec.joiner).descriptor : Find(image, spec.joiner).wptr);
    const std::uint32_t nextTask = v1 ? 8 : 4;
    for (std::size_t i = 0; i + 1 < taskAddresses.size(); ++i)
        layout.Word(taskAddresses[i] + nextTask, taskAddresses[i + 1]);
    // The last task's link is 0 from the allocation, which ends the list; damage replaces it. An
    // empty list has no link to replace, so for unmappedTask the head below leads to unmapped
    // memory instead.
    if (!taskAddresses.empty()) {
        std::uint32_t last = taskAddresses.back() + nextTask;
        if (d.cyclic)
            layout.Word(last, taskAddresses.front());
        else if (d.unmappedTask)
            layout.Word(last, kUnmapped);
    }
    global(v1 ? "TaskListHead" : "task_list",
           taskAddresses.empty() ? (d.unmappedTask ? kUnmapped : 0) : taskAddresses.front());

    // Semaphores with their queues: hardware queues link at wptr - 8, software ones at wptr + 8
    // (version 1) or + 12 (version 2), and an empty software queue's front is the semaphore itself.
    std::map<const SemaphoreClass *, std::uint32_t> classes;
    std::vector<std::uint32_t> semaphores;
    for (const SemaphoreSpec &spec : d.semaphores) {
        // The class symbol comes into being with the first semaphore of the class, so an image
        // holds only the classes it uses.
        if (!classes.count(spec.kind)) {
            const char *symbol = v1 ? spec.kind->version1 : spec.kind->version2;
            if (!symbol)
                throw DescriptionError(std::string("no version-1 class ") + spec.kind->name);
            classes[spec.kind] = global(symbol, 0);
        }
        std::uint32_t s = layout.Allocate(6 * 4);
        // The damaged value is not the address of a class word, as allocation starts at
        // 0x80001000.
        layout.Word(s, d.illegalClass ? 0x1234u : classes[spec.kind]);
        lay(spec.waiters, s, spec.kind->software);
        image.objects["semaphore" + std::to_string(semaphores.size())] = s;
        semaphores.push_back(s);
    }
    // The link is word 5 in version 1, after the queue words, and word 1 in version 2, ahead of
    // the count and the queue.
    const std::uint32_t nextSemaphore = v1 ? 20 : 4;
    for (std::size_t i = 0; i + 1 < semaphores.size(); ++i)
        layout.Word(semaphores[i] + nextSemaphore, semaphores[i + 1]);
    if (d.unmappedSemaphore && !semaphores.empty())
        layout.Word(semaphores.back() + nextSemaphore, kUnmapped);
    global(v1 ? "ko44_semaphore_head" : "semaphore_list",
           semaphores.empty() ? (d.unmappedSemaphore ? kUnmapped : 0) : semaphores.front());

    // Channels: a soft channel points at its own soft channel word, a hard one at a channel word.
    std::vector<std::uint32_t> channels;
    for (const ChannelSpec &spec : d.channels) {
        std::uint32_t c = layout.Allocate(4 * 4);
        layout.Word(c, channelClass);
        std::uint32_t waiter = spec.waiter.empty() ? kNoProcess : Find(image, spec.waiter).wptr;
        // The soft word is word 2 in version 1 and word 3 in version 2, and the pointer is the
        // word before it.
        std::uint32_t softWord = c + (v1 ? 8 : 12);
        std::uint32_t pointer = softWord;
        if (spec.soft) {
            layout.Word(softWord, waiter);
            if (spec.unreadable)
                throw DescriptionError("a soft channel's pointer is always readable");
        } else {
            // A hard channel's waiter is stored in a separate word. In the unreadable case there
            // is no such word, so a described waiter does not appear in memory.
            pointer = spec.unreadable ? kUnmapped : layout.Allocate(4);
            if (!spec.unreadable)
                layout.Word(pointer, waiter);
            layout.Word(softWord, kNoProcess);
        }
        layout.Word(c + (v1 ? 4 : 8), pointer);
        image.objects["channel" + std::to_string(channels.size())] = c;
        channels.push_back(c);
    }
    const std::uint32_t nextChannel = v1 ? 12 : 4;
    for (std::size_t i = 0; i + 1 < channels.size(); ++i)
        layout.Word(channels[i] + nextChannel, channels[i + 1]);
    if (d.unmappedChannel && !channels.empty())
        layout.Word(channels.back() + nextChannel, kUnmapped);
    global(v1 ? "ko44_chan_head" : "chan_list",
           channels.empty() ? (d.unmappedChannel ? kUnmapped : 0) : channels.front());

    // Message queues: the class word, the free-message semaphore at word 4, the sent messages at words
    // 10 and 11 (each message's word 0 links to the next) and the receive semaphore at word 12.
    for (std::size_t q = 0; q < d.messageQueues.size(); ++q) {
        const MessageQueueSpec &spec = d.messageQueues[q];
        std::uint32_t m = layout.Allocate(20 * 4);
        const char *queueClass = v1 ? "message_queue_class:mes_c.c" : "message_queue_class_create";
        // Queues share the class word: the first one creates it, the others find its symbol.
        layout.Word(m, image.symbols.count(queueClass) ? image.symbols[queueClass] : global(queueClass, 0));
        const char *semaphoreClass =
            spec.timeout
                ? (v1 ? "semaphore_fifo_timeout_class:fifo_ct.c" : "semaphore_class_fifo_timeout_create")
                : (v1 ? "semaphore_fifo_class:fifo_c.c" : "semaphore_class_fifo_create");
        std::uint32_t semaphoreWord =
            image.symbols.count(semaphoreClass) ? image.symbols[semaphoreClass] : global(semaphoreClass, 0);
        // The semaphores inside the queue have the same layout as standalone ones, class word,
        // count and wait queue, so lay serves for both. The first fits in the words before the
        // sent list at offset 40.
        for (std::uint32_t at : {m + 16, m + 48}) {
            layout.Word(at, semaphoreWord);
            // The timeout class is a software class and the plain one a hardware class, so the
            // option is passed on as the software flag.
            lay(at == m + 16 ? spec.freeWaiters : spec.receivers, at, spec.timeout);
        }
        // The count word of the free-message semaphore, word 1 of it in version 1 and word 2 in
        // version 2.
        layout.Word(m + 16 + (v1 ? 4 : 8), spec.free);
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < spec.sent; ++i) {
            std::uint32_t message = layout.Allocate(16);
            // Marks the messages in sending order: 0x1000, 0x1001 and so on. The last one's link
            // stays 0.
            layout.Word(message + 4, 0x1000 + i);
            if (previous)
                layout.Word(previous, message);
            else
                layout.Word(m + 40, message);
            layout.Word(m + 44, message);
            previous = message;
        }
        image.objects["mqueue" + std::to_string(q)] = m;
    }

    // Partitions: words 8 and 9 the base and size; a fixed one's block size at word 10 and its free
    // list (first and last block) at words 11 and 12; a simple one's allocation pointer at word 10; a
    // heap one's free list at words 11 and 12 as blocks of {next, size}.
    for (std::size_t n = 0; n < d.partitions.size(); ++n) {
        const PartitionSpec &spec = d.partitions[n];
        const std::string symbol =
            spec.kind == "fixed"    ? (v1 ? "partition_block_class:fixed.c" : "partition_class_fixed_create")
            : spec.kind == "simple" ? (v1 ? "partition_fast_class:simple.c" : "partition_class_simple_create")
                                    : (v1 ? "partition_heap_class:heap.c" : "partition_class_heap_create");
        // Partitions of a kind share their class word, found by its symbol.
        std::uint32_t classWord = image.symbols.count(symbol) ? image.symbols[symbol] : global(symbol, 0);
        std::uint32_t p = layout.Allocate(14 * 4);
        std::uint32_t base = layout.Allocate(spec.size);
        layout.Word(p, classWord);
        layout.Word(p + 32, base);
        layout.Word(p + 36, spec.size);
        if (spec.kind == "fixed") {
            layout.Word(p + 40, spec.blockSize);
            // The last `free` blocks are free, each linking to the next.
            std::uint32_t blocks = spec.blockSize ? spec.size / spec.blockSize : 0;
            // With size 0x100, block size 0x10 and free=3 there are 16 blocks; the free ones are
            // at 0xd0, 0xe0 and 0xf0. The last one's link is its own address plus the block size,
            // here the end of the area. Block size 0 gives no blocks and no division.
            for (std::uint32_t i = 0; i < spec.free && i < blocks; ++i) {
                std::uint32_t block = base + (blocks - spec.free + i) * spec.blockSize;
                if (i == 0)
                    layout.Word(p + 44, block);
                layout.Word(p + 48, block);
                layout.Word(block, block + spec.blockSize);
            }
        } else if (spec.kind == "simple") {
            // Memory is handed out upwards from the base, so the free bytes are those from the
            // pointer to the end: size 0x100 and free 0x40 put it at base + 0xc0.
            layout.Word(p + 40, base + spec.size - spec.free);
        } else {
            // The list head at word 11: a {first block, 0} pair; blocks of {next, size}.
            std::uint32_t head = layout.Allocate(8);
            // Word 11 leads to a separate two-word head here, whereas in a fixed partition it
            // leads straight to the first free block.
            layout.Word(p + 44, head);
            layout.Word(head + 4, spec.free ? 1 : 0);
            std::uint32_t previous = head;
            // The first turn writes the head's word 0, as previous starts there. With free=3 the
            // blocks are at base, base + 0x10 and base + 0x20 with sizes 0x10, 0x11 and 0x12,
            // different so that they can be told apart.
            for (std::uint32_t i = 0; i < spec.free; ++i) {
                std::uint32_t block = base + 16 * i;
                layout.Word(previous, block);
                layout.Word(block + 4, 0x10 + i);
                layout.Word(p + 48, block);
                previous = block;
            }
        }
        image.objects["partition" + std::to_string(n)] = p;
    }

    // The kernel's task queue: one record per priority, on C2 14 words (the preempted task's wptr,
    // iptr, areg, breg, creg from word 5), on C1 10 words (areg, breg, creg, wptr, iptr from word 3).
    std::uint32_t records = d.priorities < kMostRecords ? d.priorities : kMostRecords;
    const std::uint32_t recordSize = d.c1 ? 40 : 56;
    // Just as many records as were counted, at most 64, even when the priority count stored in the
    // image is larger.
    std::uint32_t queue = layout.Allocate(recordSize * records);
    layout.Symbol(d.c1 ? "TaskQueueState:kernel.c" : "TaskQueue:kernel.c", queue);
    for (const auto &[priority, name] : d.preempted) {
        // Keeps the record inside the block allocated above; priorities count from 0.
        if (priority >= records)
            throw DescriptionError("preempted priority out of range");
        const Image::Task &task = Find(image, name);
        std::uint32_t record = queue + recordSize * priority;
        layout.Word(record + 8, 1);
        // The cores order the two groups differently: on C1 the registers start at word 3 and the
        // pointers at word 6, on C2 the pointers at word 5 and the registers at word 7. Priority 5
        // shows as 0xa0000005, 0xb0000005 and 0xc0000005.
        const std::uint32_t pointers = d.c1 ? 24 : 20, work = d.c1 ? 12 : 28;
        layout.Word(record + pointers, task.wptr);
        layout.Word(record + pointers + 4, task.iptr);
        layout.Word(record + work, 0xa0000000u + priority);
        layout.Word(record + work + 4, 0xb0000000u + priority);
        layout.Word(record + work + 8, 0xc0000000u + priority);
    }

    // Exception stacks: version 2 one pair per exception, version 1 one per interrupt level only.
    std::uint32_t pairs = v1 ? std::min(d.levels, kMostRecords) : exceptions;
    std::uint32_t table = layout.Allocate(8 * pairs);
    layout.Symbol(v1 ? "InterruptStack" : "exception_stack", table);
    // Records the stack of exception n as base and size. Handlers of both cores go through it, so
    // the range tests here cover them.
    auto stackPair = [&](std::uint32_t n, std::uint32_t base) {
        // Version 1 has no pairs for traps, so interrupt levels count from 0: on C2 exception 10
        // uses pair 2. For a trap the subtraction wraps, which is why the next test comes before
        // the index is used.
        std::uint32_t index = v1 ? n - traps : n;
        if (v1 && n < traps)
            throw DescriptionError("version 1 keeps no trap stacks");
        if (index >= pairs)
            throw DescriptionError("exception outside the interrupt levels");
        layout.Word(table + 8 * index, base);
        layout.Word(table + 8 * index + 4, kStackSize);
    };
    // C1 handlers: exception n's vector holds the address of its 13-word block, inside the handler's
    // stack, with bit 0 set while the handler runs; the block's word 7 is the handler's iptr, words 0
    // to 4 the areg, breg, creg, wptr and iptr of what it interrupted and word 6 that one's status.
    std::map<int, std::uint32_t> handlers;
    // Gives exception n a stack, a block in its middle and a vector, and returns the block so that
    // the caller can fill in what was interrupted.
    const auto handler = [&](std::uint32_t n, std::uint32_t iptr) {
        if (n >= exceptions)
            throw DescriptionError("exception outside the interrupt levels");
        std::uint32_t base = layout.Allocate(kStackSize);
        stackPair(n, base);
        std::uint32_t block = base + kStackSize / 2;
        layout.Word(block + 28, iptr);
        layout.Word(kC1Vectors + 4 * n, block);
        return block;
    };
    // Traps are laid here for C1 and further down for C2; an empty list makes the loop of the
    // other core do nothing.
    for (int n : d.c1 ? d.traps : std::vector<int>{}) {
        if (n >= static_cast<int>(kC1Traps))
            throw DescriptionError("the C1 core has traps 0 to 6");
        handler(static_cast<std::uint32_t>(n), 0x40000100u + static_cast<std::uint32_t>(n));
    }
    // First of two passes: all handlers are laid before what they interrupted is filled in, so
    // that nested may name a handler described later.
    for (const InterruptSpec &spec : d.c1 ? d.interrupts : std::vector<InterruptSpec>{}) {
        const auto level = static_cast<std::uint32_t>(spec.level);
        std::uint32_t block = handler(kC1Traps + level, 0x40000200u + level);
        // The block is 16-byte aligned, which leaves bit 0 of its address free for the mark.
        if (spec.exec)
            layout.Word(kC1Vectors + 4 * (kC1Traps + level), block | 1);
        handlers[spec.level] = block;
    }
    for (const InterruptSpec &spec : d.c1 ? d.interrupts : std::vector<InterruptSpec>{}) {
        std::uint32_t block = handlers[spec.level];
        std::uint32_t wptr = 0, iptr = 0, status = 0;
        if (!spec.interrupted.empty()) {
            const Image::Task &task = Find(image, spec.interrupted);
            wptr = task.wptr, iptr = task.iptr, status = kC1TaskLevel;
        } else if (spec.nested >= 0) {
            auto found = handlers.find(spec.nested);
            if (found == handlers.end())
                throw DescriptionError("no handler of interrupt " + std::to_string(spec.nested));
            // To the nested handler, the interrupted one looks like a process with its block as
            // workspace and the iptr that the first pass gave it.
            wptr = found->second, iptr = 0x40000200u + static_cast<std::uint32_t>(spec.nested);
            status = kC1InterruptLevel;
        } else {
            // A handler that interrupted nothing keeps zeros in its saved words.
            continue;
        }
        for (std::uint32_t i = 0; i < 3; ++i)
            layout.Word(block + 4 * i, 0xa1u + 0x10 * i);
        layout.Word(block + 12, wptr);
        layout.Word(block + 16, iptr);
        layout.Word(block + 24, status);
    }
    // Puts a handler into the registers. LayC1Processes runs afterwards, so an "executing" task,
    // if given too, replaces these values.
    if (d.handling >= 0) {
        auto found = handlers.find(d.handling);
        if (!d.c1 || found == handlers.end())
            throw DescriptionError("no C1 handler of interrupt " + std::to_string(d.handling));
        image.registers["status"] = kC1InterruptLevel;
        image.registers["iptr"] = 0x40000200u + static_cast<std::uint32_t>(d.handling);
        image.registers["wptr"] = found->second;
        image.registers["areg"] = 0xa3;
        image.registers["breg"] = 0xb3;
        image.registers["creg"] = 0xc3;
    }
    // On C2 a trap's block is outside its stack, among the reserved words. Trap 3 has its block at
    // 0x800000a0, with the wptr in word 2 and the iptr in word 3.
    for (int n : d.c1 ? std::vector<int>{} : d.traps) {
        std::uint32_t base = layout.Allocate(kStackSize);
        stackPair(static_cast<std::uint32_t>(n), base);
        std::uint32_t block = kTrapBlocks + 32u * static_cast<std::uint32_t>(n);
        layout.Word(block + 8, base + kStackSize / 2);
        layout.Word(block + 12, 0x40000100u + static_cast<std::uint32_t>(n));
    }
    std::uint32_t exec = 0;
    // All 32 words are present even if unused, so a reader finds a 0 there and not a missing
    // address.
    for (std::uint32_t level = 0; level < 32; ++level)
        image.peripherals[kInterruptWords + 4 * level] = 0;
    for (const InterruptSpec &spec : d.c1 ? std::vector<InterruptSpec>{} : d.interrupts) {
        // A C2 handler records just an interrupted task, so the option is refused rather than
        // dropped.
        if (spec.nested >= 0)
            throw DescriptionError("nested handlers are laid on the C1 core only");
        std::uint32_t base = layout.Allocate(kStackSize);
        stackPair(8u + static_cast<std::uint32_t>(spec.level), base);
        std::uint32_t block = base + kStackSize / 2;
        // The handler's workspace starts after the eight saved words, and its iptr, at block + 28,
        // is thus the word below the wptr, as with tasks. The alignment leaves bit 0 free to mark
        // the low priority.
        std::uint32_t wdesc = (block + 32) | (spec.low ? 1u : 0u);
        image.peripherals[kInterruptWords + 4u * static_cast<std::uint32_t>(spec.level)] = wdesc;
        layout.Word(block + 28, 0x40000200u + static_cast<std::uint32_t>(spec.level));
        if (spec.exec)
            exec |= 1u << spec.level;
        if (!spec.interrupted.empty()) {
            const Image::Task &task = Find(image, spec.interrupted);
            // The order differs from C1: the status comes first, then wptr and iptr, and the
            // registers last.
            layout.Word(block, 0x80000000u);
            layout.Word(block + 4, task.wptr);
            layout.Word(block + 8, task.iptr);
            layout.Word(block + 12, 0xa1);
            layout.Word(block + 16, 0xb1);
            layout.Word(block + 20, 0xc1);
        }
    }
    image.peripherals[kExecRegister] = exec;

    // Both kernels file their tasks under their names, too late for the semaphores and handlers
    // above but in time for the processes and variables below.
    if (d.psos.enabled)
        LayPsos(d.psos, layout, image);
    if (d.ucos)
        LayUcos(d.ucosTasks, layout, image);

    // The processor's processes and queues.
    std::uint32_t back0 = kNoProcess;
    std::uint32_t timerBack = kNoProcess;
    if (d.c1)
        LayC1Processes(d, layout, image);
    // The C2 counterpart of LayC1Processes, which has just done this work for a C1 image.
    for (const auto &[kind, name] : d.c1 ? decltype(d.processes){} : d.processes) {
        const Image::Task &task = Find(image, name);
        if (kind == "executing" || kind == "interrupted") {
            // The interrupted process goes into the registers whose names begin with "sh"; both
            // kinds can be given, and each has its own set.
            const std::string prefix = kind == "executing" ? "" : "sh";
            image.registers[prefix + "status"] = 0x80000000u;
            image.registers[prefix + "iptr"] = task.iptr;
            image.registers[prefix + "wptr"] = task.wptr;
            image.registers[prefix + "areg"] = 0xa2;
            image.registers[prefix + "breg"] = 0xb2;
            image.registers[prefix + "creg"] = 0xc2;
        } else if (kind == "scheduled") {
            // Scheduled tasks a and b give fptr0 = a, a - 8 = b and bptr0 = b. The last link is
            // left as it was laid, empty unless a wait queue has used the same word.
            if (back0 == kNoProcess)
                image.registers["fptr0"] = task.wptr;
            else
                layout.Word(back0 - 8, task.wptr);
            back0 = task.wptr;
            image.registers["bptr0"] = task.wptr;
        } else {
            // Timer tasks link at wptr - 16 instead, so a task can be in this queue and in the
            // ready queue at once. Here a register holds the front only.
            if (timerBack == kNoProcess)
                image.registers["timer0"] = task.wptr;
            else
                layout.Word(timerBack - 16, task.wptr);
            timerBack = task.wptr;
        }
    }
    // Comes after everything that sets registers, so a described value replaces a derived one.
    for (const auto &[name, value] : d.registers)
        image.registers[name] = value;

    for (const auto &[name, type, object] : d.variables) {
        auto task = image.tasks.find(object);
        auto found = image.objects.find(object);
        if (task == image.tasks.end() && found == image.objects.end())
            throw DescriptionError("no object named " + object);
        // The variable lies on the object: its address is the task block or control block, not a
        // word that points there. A task is preferred to an object of the same name.
        const std::uint32_t at = task != image.tasks.end() ? task->second.taskAddress : found->second;
        image.variables.push_back({name, at, type});
        image.symbols[name] = at;
    }

    // Has to be last: the steps above look class symbols up to share them, and variables add
    // symbols too. A name that is not there is passed over.
    for (const std::string &name : d.omitted)
        image.symbols.erase(name);
    return image;
}

// The order is part of the fuzz form: FuzzInput writes one word per entry, 20 in all, without
// names. Moving or adding an entry shifts what follows for whoever reads it.
const std::vector<std::string> kRegisters = {
    "status", "iptr",   "wptr",   "areg",  "breg",  "creg",  "priority", "shstatus", "shiptr", "shwptr",
    "shareg", "shbreg", "shcreg", "fptr0", "bptr0", "fptr1", "bptr1",    "timer0",   "timer1", "tdesc"};

// Order and length are part of the form here as well. The list has the names of both versions, so
// an image fills some and leaves others absent. A laid symbol that is not listed does not reach
// the output.
const std::vector<std::string> kSymbols = {"kernel_version_interface",
                                           "ko44_interface_version",
                                           "ko44_num_task_priorities",
                                           "task_priorities",
                                           "TaskListHead",
                                           "task_list",
                                           "ko44_semaphore_head",
                                           "semaphore_list",
                                           "InterruptStack",
                                           "exception_stack",
                                           "InterruptLevels",
                                           "TaskQueue:kernel.c",
                                           "ko44_chan_head",
                                           "chan_list",
                                           "chan_class:chan_c.c",
                                           "chan_class_create",
                                           "task_class_create:create.c",
                                           "task_class_create",
                                           "semaphore_fifo_class:fifo_c.c",
                                           "semaphore_class_fifo_create",
                                           "semaphore_fifo_timeout_class:fifo_ct.c",
                                           "semaphore_class_fifo_timeout_create",
                                           "semaphore_class_binary_create",
                                           "semaphore_class_priority_create",
                                           "message_queue_class_create",
                                           "partition_class_fixed_create",
                                           "partition_class_heap_create",
                                           "partition_class_simple_create",
                                           "TaskQueueState:kernel.c",
                                           "timer_queue"};

// The list for the other target: pSOS+ and uC/OS symbols, followed by a few names of the version 2
// KO/44 layout.
const std::vector<std::string> kPsosSymbols = {"anchor",
                                               "psos_global_data_end",
                                               "kd_runtcb",
                                               "kd_todset",
                                               "kd_date",
                                               "kd_time",
                                               "kd_tickrate",
                                               "kd_ticks",
                                               "KF_VER",
                                               "psos_id",
                                               "TaskWorkSpaceRanges",
                                               "OSTCBPrioTbl",
                                               "kernel_version_interface",
                                               "task_priorities",
                                               "task_list",
                                               "InterruptLevels",
                                               "TaskQueue:kernel.c",
                                               "chan_list"};

std::string FuzzInput(const Image &image) { return FuzzInput(image, kSymbols); }

// Writes the registers, then the symbols, then address and value pairs to the end. The first two
// parts have the length of their lists, and no count precedes the pairs, so a reader must know the
// lists to find where the pairs start. With kSymbols that is after 50 words, byte 200.
std::string FuzzInput(const Image &image, const std::vector<std::string> &symbols) {
    std::string out;
    // Little-endian whatever the host's byte order.
    auto word = [&](std::uint32_t value) {
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>(value >> (8 * b) & 0xff);
    };
    for (const std::string &name : kRegisters) {
        auto found = image.registers.find(name);
        word(found == image.registers.end() ? 0 : found->second);
    }
    for (const std::string &name : symbols) {
        auto found = image.symbols.find(name);
        // An absent symbol is 0xffffffff, while an absent register above is 0.
        word(found == image.symbols.end() ? 0xffffffffu : found->second);
    }
    // Peripheral words first, then memory, each group in rising address order because the maps are
    // sorted.
    for (const auto &[address, value] : image.peripherals) {
        word(address);
        word(value);
    }
    for (const auto &[address, value] : image.words) {
        word(address);
        word(value);
    }
    return out;
}

namespace {

constexpr std::uint32_t kRamBase = 0x80000000u;
// Covers the 32 interrupt words and the exec register at offset 0x100.
constexpr std::uint32_t kPeripheralSize = 0x200;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The bytes of a range of words, zero where nothing is laid.
std::vector<unsigned char> Bytes(const std::map<std::uint32_t, std::uint32_t> &words, std::uint32_t base,
                                 std::uint32_t size) {
    std::vector<unsigned char> bytes(size);
    // Starts at the first word not below the base, so the unsigned difference cannot wrap. A word
    // that would stick out past the end is left out, as it would overrun the buffer.
    for (auto at = words.lower_bound(base); at != words.end() && at->first - base < size; ++at)
        if (at->first - base + 4 <= size)
            PutU32LE(&bytes[at->first - base], at->second);
    return bytes;
}

// The debug records of kernel.c: an alias of int for each type name the variables use, then the
// variables, static at their offsets from the start of RAM.
std::string VariableRecords(const Image &image) {
    std::ostringstream d;
    d << "DEBUG_RECORDS\nVersion 0 6\nFilename 1 \"kernel.c\"\nLineMark 2 1\n";
    // Record numbers continue after the two written in the header; typedefs and variables share
    // the count.
    int record = 3;
    std::map<std::string, int> types = {{"int", 4}};
    // The type number is computed before the name is inserted, so the first new name gets 40 and
    // the next 41. emplace reports whether the name was new, which keeps it to one Typedef per
    // name; "int" is there from the start and gets none.
    for (const Image::Variable &v : image.variables)
        if (types.emplace(v.type, 40 + static_cast<int>(types.size()) - 1).second)
            d << "Typedef " << record++ << " " << types[v.type] << " \"" << v.type << "\" 35 4 0\n";
    for (const Image::Variable &v : image.variables)
        d << "Variable " << record++ << " " << types[v.type] << " 1 0 " << Hex(v.address - kRamBase) << " \""
          << v.name << "\"\n";
    d << "END_RECORDS\n";
    return d.str();
}

// The debug file: one data section over the RAM segment; module 0 is kernel.c, every other file
// named by a "name:file" symbol is a module of its own (the symbol's static "name@file").
std::string DebugDescription(const Image &image, std::uint32_t ramSize) {
    // The position in this list is the module number used in the symbol rows, the module map and
    // the module bodies, so the three must go by the same list.
    std::vector<std::string> files = {"kernel.c"};
    for (const auto &[name, address] : image.symbols)
        if (std::size_t colon = name.find(':'); colon != std::string::npos) {
            std::string file = name.substr(colon + 1);
            // Several symbols may come from the same file, which must still be one module.
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
        }
    std::ostringstream d;
    d << "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
      << "HEADER_SECTION \"header\" " << Hex(kRamBase) << "\n"
      << "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
      << "SECTION_TABLE \"sections\"\nROW 0 \".data\" " << Hex(kRamBase) << " " << Hex(ramSize)
      << " 3\nEND_TABLE\nSYMBOL_TABLE \"symbols\"\n";
    int id = 1;
    for (const auto &[name, address] : image.symbols) {
        // Rows hold offsets into the data section, so symbols outside it have no place. The first
        // comparison keeps the subtraction from wrapping.
        if (address < kRamBase || address - kRamBase >= ramSize)
            continue;
        std::string text = name;
        std::size_t module = 0;
        if (std::size_t colon = name.find(':'); colon != std::string::npos) {
            text = name.substr(0, colon) + "@" + name.substr(colon + 1);
            module = static_cast<std::size_t>(std::find(files.begin(), files.end(), name.substr(colon + 1)) -
                                              files.begin());
        }
        d << "ROW 0x200 \"" << text << "\" " << module << " " << id++ << " \"\" 0 " << Hex(address - kRamBase)
          << "\n";
    }
    d << "END_TABLE\nMODULE_MAP \"modules\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The extension is replaced: "fifo_c.c" gives "fifo_c.zob".
        std::string object = files[i].substr(0, files[i].rfind('.')) + ".zob";
        // "@m" and the number refer to the mark of the same name that the loop below sets in the
        // module's body.
        d << "ROW \"" << object << "\" \"/kernel\" \"" << files[i] << "\" \"\" \"\" \"/kernel\" @m" << i
          << " -1 0 0 0 0\n";
    }
    d << "END_TABLE\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        d << "START_MODULE 0x0E1E66FF 0x7E042 2 \"m" << i << "\"\nMARK m" << i << "\n";
        // The variables belong to kernel.c, and an image without variables gets no record block.
        if (i == 0 && !image.variables.empty())
            d << VariableRecords(image);
        d << "END_MODULE\n";
    }
    d << "END_MODULE\n";
    return d.str();
}

// The linked unit: its region record names the RAM segment, which its data section fills.
std::string LinkedUnitDescription(std::uint32_t ramSize) {
    // Writes a number as four hex bytes in little-endian order: 0x80000000 becomes " 00 00 00 80".
    // Each piece is a blank, two digits and the terminator, which fills the buffer exactly.
    auto bytes = [](std::uint32_t value) {
        std::string text;
        char piece[4];
        for (int b = 0; b < 4; ++b) {
            std::snprintf(piece, sizeof piece, " %02x", value >> (8 * b) & 0xff);
            text += piece;
        }
        return text;
    };
    std::ostringstream d;
    // The text of the region record ends with the base and size of RAM. Its own section is
    // addressed at kRamBase + ramSize, just past the segment, so it does not overlap the data
    // section.
    d << "LINKED_UNIT\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nVERSION \"qp44link\" \"kernel\"\n"
      << "SYMBOL 0x82 \"origin\"\nSECTION 2 0 \"region\" " << Hex(kRamBase + ramSize) << " :region\n"
      << "SET_LOAD_POINT $region\nLOAD_TEXT <00 00 00 00 00 00 00 00" << bytes(kRamBase) << bytes(ramSize)
      << ">\nDEFINE_SYMBOL 0 " << Hex(kRamBase) << "\nDEFINE_MAIN 0\n"
      << "SECTION 0x33 0 \".data\" " << Hex(kRamBase) << " :data\nSET_LOAD_POINT $data\nADJUST_POINT "
      << Hex(ramSize) << "\nEND_MODULE\n";
    return d.str();
}

} // namespace

// Makes the four texts from one image. The script refers to the hex image by imageName, so the
// caller must store the hex text under that name. The memory lines, the hex image, the debug file
// and the linked unit use the same RAM size.
DebuggerFiles DebuggerForm(const Image &image, const std::string &imageName) {
    std::uint32_t ramEnd = kRamBase;
    // The map is sorted, so the last word visited sets the end of RAM.
    for (auto at = image.words.lower_bound(kRamBase); at != image.words.end(); ++at)
        ramEnd = at->first + 4;
    // Rounded up to 4 KiB: an end at 0x80005010 gives 0x6000. The gap after the last word reads as
    // zeros here, while the fuzz form lists just the laid words.
    const std::uint32_t ramSize = ((ramEnd - kRamBase) + 0xfff) & ~0xfffu;

    DebuggerFiles files;
    std::vector<unsigned char> ram = Bytes(image.words, kRamBase, ramSize);
    std::vector<unsigned char> peripherals = Bytes(image.peripherals, kInterruptWords, kPeripheralSize);
    // Both ranges go into one hex text, with the same bases and sizes as the script's memory
    // lines.
    FormatHexRecords(files.hex, kInterruptWords, peripherals.data(), peripherals.size());
    FormatHexRecords(files.hex, kRamBase, ram.data(), ram.size());

    std::ostringstream script;
    script << "processor " << image.processor << "\n"
           << "memory ram " << Hex(kRamBase) << " " << ramSize << " RAM\n"
           << "memory peripheral " << Hex(kInterruptWords) << " " << kPeripheralSize << " PERIPHERAL\n"
           << "fill " << imageName << "\n";
    // Only registers the image has are set, so on C2 there is no tdesc line unless one was
    // described.
    for (const auto &[name, value] : image.registers)
        script << "modify -register " << name << " " << Hex(value) << "\n";
    files.script = script.str();

    zobjgen::Generator generator;
    files.debugFile = generator.Render(DebugDescription(image, ramSize));
    files.linkedUnit = generator.Render(LinkedUnitDescription(ramSize));
    return files;
}

} // namespace mkkernel
