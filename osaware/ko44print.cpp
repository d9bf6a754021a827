/*
 * Renders one KO/44 object from target memory as text for the debugger. Print picks a printer by
 * type name; each printer starts with Classify, which reads the object's words and finds its kind,
 * then appends to the shared text_, which Print sends out once at the end. Queues are followed
 * link by link under an iteration bound, and the printed ones are cut short with "..." when room
 * runs low. Warnings bypass text_ and so appear ahead of it. Nothing here empties text_, so a
 * second Print on the same printer would repeat the first text.
 */
#include "osaware/ko44print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The text of a printer is a 1,024-character buffer with its terminating zero.
constexpr std::size_t kTextSize = 1024;
// Marks an empty queue without timeout and a soft channel on which no task waits. An empty timeout
// queue is told differently: it points back at its own semaphore.
constexpr std::uint32_t kNoTask = 0x80000000u;

// The formats use %lx, which needs an unsigned long whatever that type's width on the host.
unsigned long U(std::uint32_t word) { return static_cast<unsigned long>(word); }

// vsnprintf cuts the result at 1,023 characters and still ends it with a zero, so an overlong line
// loses its tail. This holds for warnings as well as for the text.
std::string Vformat(const char *format, va_list args) {
    char text[kTextSize];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Accepts a null kind, which MessageQueue relies on when the class of its embedded semaphore is
// unknown.
bool Contains(const char *kind, const char *part) { return kind && std::strstr(kind, part) != nullptr; }

} // namespace

Ko44Printer::Ko44Printer(RtosInterface &rtos, TargetServices &target, Ko44Kernel &kernel,
                         const std::array<std::uint32_t, 2> *channelClasses)
    : rtos_(rtos), target_(target), kernel_(kernel), channelClasses_(channelClasses) {}

// Counts the terminating zero as room: an empty text gives 1,024, and one of 1,000 characters
// gives 24, of which Append uses 23. Append keeps the text within 1,023 characters, so the result
// stays at 1 or more.
std::size_t Ko44Printer::Left() const { return text_.size() < kTextSize ? kTextSize - text_.size() : 0; }

void Ko44Printer::Append(const std::string &text) {
    // One character of the buffer holds the terminating zero.
    const std::size_t room = Left() > 0 ? Left() - 1 : 0;
    // Whatever exceeds the room is dropped without a sign, so the walks test Left themselves to
    // end with a visible "...".
    text_.append(text, 0, room);
}

void Ko44Printer::Appendf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    Append(Vformat(format, args));
    va_end(args);
}

void Ko44Printer::Warn(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The finished warning goes through "%s", so a percent sign in it is not taken for a
    // conversion.
    target_.Printf("%s", Vformat(format, args).c_str());
    va_end(args);
}

// Asks the awareness object for the task at iptr and wptr, replaces its state with the caller's,
// and appends the debugger's line for it. When no task is identified, nothing is appended and the
// caller's walk simply goes on.
void Ko44Printer::Describe(std::uint32_t iptr, std::uint32_t wptr, const std::string &state) {
    std::unique_ptr<RtosTask> task = rtos_.IdentifyTask(iptr, wptr);
    if (!task)
        return;
    task->SetState(state.c_str());
    // The debugger keeps the task: its state must outlive this call.
    if (auto *node = dynamic_cast<Ko44Task *>(task.get()))
        node->SetStateText(state);
    Append(target_.DescribeTask(std::move(task)));
}

// Answers 1 once the type name is recognised, even when the object turns out null, unreadable or
// deleted, since the text says so. With 0 no object text is printed, as for "chan_t" when
// channelClasses_ is null.
int Ko44Printer::Print(const char *typeName, std::uint32_t address) {
    if (!typeName)
        return 0;
    const std::string type = typeName;
    kernel_.Trace("%s: Print(%s, 0x%08lx)\n", channelClasses_ ? "c2ko44p" : "c1ko44p", typeName, U(address));
    if (type == "task_t")
        Task(address);
    else if (type == "semaphore_t")
        Semaphore(address);
    else if (type == "message_queue_t")
        MessageQueue(address);
    else if (type == "partition_t")
        Partition(address);
    else if (type == "chan_t" && channelClasses_)
        Channel(address);
    else
        return 0;
    target_.Printf("%s\n", text_.c_str());
    return 1;
}

// ---- The common start ----

bool Ko44Printer::Classify(std::uint32_t address, std::uint32_t *words, int count, const char *noun,
                           const char *structure, const char *unreadable, const char *classNoun,
                           const char **kind, const char *(*find)(Ko44Printer &, std::uint32_t)) {
    // The order of the tests matters: address 0 must not be read, and `words` holds nothing to
    // classify until the read succeeds. After each failure the text is already complete, so the
    // callers just return.
    if (address == 0) {
        Appendf("KO/44 %s: no memory allocated for %s", noun, structure);
        return false;
    }
    if (!kernel_.ReadWords(address, count, words)) {
        Warn("Warning: Unable to read KO/44 %s for %s 0x%08lx.\n", unreadable, noun, U(address));
        Appendf("KO/44 %s: invalid", noun);
        return false;
    }
    // A class word of 0 is reported without a warning; an unknown non-zero one gets the same text
    // plus a warning that gives the word. `find` therefore never sees 0.
    if (words[0] == 0) {
        Appendf("KO/44 %s: deleted / uninitialised", noun);
        return false;
    }
    *kind = find(*this, words[0]);
    if (!*kind) {
        Warn("Warning: %s class 0x%08lx not found in symbol table.\n", classNoun, U(words[0]));
        Appendf("KO/44 %s: deleted / uninitialised", noun);
        return false;
    }
    return true;
}

// Null when the class is in neither group: Semaphore then reports a deleted object through
// Classify, while MessageQueue carries on without the kind.
const char *Ko44Printer::SemaphoreKind(std::uint32_t classWord) const {
    const Ko44ClassTable &classes = kernel_.Classes();
    if (const char *kind = classes.Find(Ko44ClassTable::Group::HardwareSemaphore, classWord))
        return kind;
    return classes.Find(Ko44ClassTable::Group::SoftwareSemaphore, classWord);
}

// ---- task_t ----

void Ko44Printer::Task(std::uint32_t t) {
    // Of the nine words, 0 is the class, 3 the descriptor's address and 7 the data value; the
    // others are not used here.
    std::uint32_t words[9] = {};
    const char *kind = nullptr;
    const char *structure = channelClasses_ ? "task control data (task_t)" : "control data (task_t)";
    if (!Classify(t, words, 9, "task", structure, "task control data (task_t)", "Task", &kind,
                  [](Ko44Printer &p, std::uint32_t c) {
                      return p.kernel_.Classes().Find(Ko44ClassTable::Group::Task, c);
                  }))
        return;
    const std::uint32_t tdesc = words[3];
    if (tdesc == 0) {
        Append("KO/44 task: no memory allocated for task descriptor data (tdesc_t)");
        return;
    }
    // The descriptor's layout depends on the core: six words with the priority in word 4 on the
    // C2, nine with the priority in word 7 on the C1.
    const int descriptorWords = channelClasses_ ? 6 : 9;
    std::uint32_t descriptor[9] = {};
    if (!kernel_.ReadWords(tdesc, descriptorWords, descriptor)) {
        Warn("Warning: Unable to read KO/44 task descriptor data (tdesc_t) for task 0x%08lx.\n", U(t));
        Append("KO/44 task: invalid");
        return;
    }
    // Only the low byte is the priority: 0x0000010f gives 15.
    const long priority = static_cast<long>(descriptor[channelClasses_ ? 4 : 7] & 0xff);

    // The task in the awareness object's own list.
    std::unique_ptr<RtosTask> found;
    // The iptr and wptr come from the awareness object's list, searched for the node whose
    // taskAddress is t. CurrentTask hands over ownership, so the match can be moved out and
    // outlives the iteration.
    rtos_.FindTasks();
    while (std::unique_ptr<RtosTask> task = rtos_.CurrentTask()) {
        auto *node = dynamic_cast<Ko44Task *>(task.get());
        // The cast passes over tasks that are not KO/44 nodes, which have no taskAddress to
        // compare.
        if (node && node->taskAddress == t) {
            found = std::move(task);
            break;
        }
        rtos_.NextTask();
    }
    // Reached after a match too, as the loop breaks instead of returning. The iteration has to be
    // over before Describe, which calls IdentifyTask on the same awareness object; the pSOS+
    // variant drops its record snapshot there.
    rtos_.EndTaskIteration();

    auto data = [&] {
        if (words[7] != 0)
            Appendf(" data 0x%08lx", U(words[7]));
    };
    // Kind, priority and data are known without the list, so only the pointers and the task line
    // are left out.
    if (!found) {
        Warn("Warning: Unable to find KO/44 task 0x%08lx in task list.\n", U(t));
        Appendf("KO/44 %s: priority %ld", kind, priority);
        data();
        return;
    }
    const std::uint32_t iptr = found->Iptr(), wptr = found->Wptr();
    Appendf("KO/44 %s: priority %ld iptr 0x%08lx wptr 0x%08lx", kind, priority, U(iptr), U(wptr));
    data();
    Append("\n");
    // A null state becomes an empty text, because a std::string cannot be built from a null
    // pointer.
    Describe(iptr, wptr, found->state ? found->state : "");
}

// ---- semaphore_t and the tasks waiting on a semaphore ----

void Ko44Printer::Semaphore(std::uint32_t s) {
    std::uint32_t words[6] = {};
    const char *kind = nullptr;
    if (!Classify(s, words, 6, "semaphore", "semaphore data (semaphore_t)", "semaphore data (semaphore_t)",
                  "Semaphore", &kind, [](Ko44Printer &p, std::uint32_t c) { return p.SemaphoreKind(c); }))
        return;
    // The words of the kind text decide how the queue is walked, so a change to those texts in the
    // class table changes the walk. Binary semaphores count as timeout ones.
    const bool timeout = Contains(kind, "timeout") || Contains(kind, "binary");
    // The count sits in word 1 for version 1 and word 2 otherwise, and is signed: 0xffffffff
    // prints as -1.
    Appendf("KO/44 %s: count %ld \n", kind,
            static_cast<long>(static_cast<std::int32_t>(words[kernel_.Version() == 1 ? 1 : 2])));
    WaitingTasks(words, s, "", "semaphore waiting", 80, timeout);
}

void Ko44Printer::WaitingTasks(const std::uint32_t *semaphore, std::uint32_t a, const char *text,
                               const char *state, std::size_t reserve, bool timeout) {
    // `semaphore` holds the words already read and `a` is the target address of that same
    // semaphore. Both are needed, because an empty timeout queue is known by its front and back
    // being equal to `a`.
    const bool version1 = kernel_.Version() == 1;
    const std::uint32_t front = semaphore[version1 ? 2 : 3];
    const std::uint32_t back = semaphore[version1 ? 3 : 4];
    if ((!timeout && front == kNoTask) || (timeout && front == a && back == a)) {
        Appendf("no tasks waiting %s", text);
        return;
    }
    Appendf("tasks waiting %s\n", text);
    const bool complete = channelClasses_ ? WaitingWorkspaces(a, front, back, state, reserve, timeout)
                                          : WaitingDescriptors(a, front, back, state, reserve, timeout);
    if (!complete) {
        Warn("         List of tasks waiting on the semaphore may be incomplete.\n");
        Append("???");
    }
}

bool Ko44Printer::WaitingWorkspaces(std::uint32_t a, std::uint32_t front, std::uint32_t back,
                                    const char *state, std::size_t reserve, bool timeout) {
    // Each element is a workspace descriptor: the iptr below the workspace, the link of a hardware
    // queue at - 8 and of a software one at + 12.
    std::uint32_t e = front;
    for (int count = 1;; ++count) {
        if (kernel_.Bounded(count, "semaphore task list"))
            return false;
        // The low bit of the element is not part of the address: 0x40300101 gives workspace
        // 0x40300100, with the iptr at 0x403000fc and the link at 0x403000f8, or at 0x4030010c in
        // a timeout queue.
        const std::uint32_t workspace = e & ~1u;
        std::uint32_t iptr = 0;
        if (!kernel_.ReadWord(workspace - 4, &iptr)) {
            Warn("Warning: Unable to read iptr of task waiting on semaphore 0x%08lx.\n", U(a));
            Warn("         Cannot identify task.\n");
            return false;
        }
        Describe(iptr, e, state);
        // Tested before the link is read, so the last element's link is never followed.
        if (e == back)
            return true;
        // A list cut for room returns true: nothing went wrong, so the caller must not warn.
        if (Left() < reserve) {
            Append("\n...");
            return true;
        }
        std::uint32_t next = 0;
        if (!kernel_.ReadWord(timeout ? workspace + 12 : workspace - 8, &next)) {
            Warn("Warning: Unable to read wptr of task waiting on semaphore 0x%08lx.\n", U(a));
            return false;
        }
        Append("\n");
        e = next;
    }
}

bool Ko44Printer::WaitingDescriptors(std::uint32_t a, std::uint32_t front, std::uint32_t back,
                                     const char *state, std::size_t reserve, bool timeout) {
    // A hardware queue links task descriptors through their word 0; a timeout queue links workspace
    // records (word 0 the descriptor, word 3 the next record) and comes back to the semaphore.
    std::uint32_t e = front;
    for (int count = 1;; ++count) {
        if (kernel_.Bounded(count, "semaphore task list"))
            return false;
        // Without timeout the element is the descriptor itself; with timeout it is replaced below
        // by the one the record names.
        std::uint32_t tdesc = e;
        std::uint32_t next = 0;
        if (timeout) {
            std::uint32_t record[5] = {};
            if (!kernel_.ReadWords(e, 5, record)) {
                Warn("Warning: Unable to read KO/44 workspace data 0x%08lx.\n", U(e));
                return false;
            }
            tdesc = record[0];
            next = record[3];
        }
        std::uint32_t descriptor[9] = {};
        if (!kernel_.ReadWords(tdesc, 9, descriptor)) {
            Warn("Warning: Unable to read KO/44 task descriptor data (tdesc_t) of task on semaphore.\n");
            return false;
        }
        if (!timeout)
            next = descriptor[0];
        Describe(descriptor[2], descriptor[1], state);
        // The conditional binds looser than ||, so both later tests belong to the queue without
        // timeout, which ends at a zero link or at `back`. A timeout queue ends when the next
        // record is the semaphore, and `back` plays no part.
        if (timeout ? next == a : next == 0 || tdesc == back)
            return true;
        if (Left() < reserve) {
            Append("\n...");
            return true;
        }
        Append("\n");
        e = next;
    }
}

// ---- message_queue_t ----

void Ko44Printer::MessageQueue(std::uint32_t m) {
    // Two semaphores lie inside these words: at word 4 the one for free messages, at word 12 the
    // one that receivers wait on. Words 10 and 11 are the first and last sent message.
    std::uint32_t words[20] = {};
    const char *kind = nullptr;
    if (!Classify(m, words, 20, "message queue", "message queue data (message_queue_t)",
                  "message queue data (message_queue_t)", "Semaphore", &kind,
                  [](Ko44Printer &p, std::uint32_t c) {
                      return p.kernel_.Classes().Find(Ko44ClassTable::Group::MessageQueue, c);
                  }))
        return;
    // The class of the first semaphore stands for both: the timeout answer found here steers both
    // waiting lists below.
    const char *semaphoreKind = SemaphoreKind(words[4]);
    const bool timeout = Contains(semaphoreKind, "timeout");
    // A plain fifo semaphore or an unknown class gets the short heading; a fifo kind with timeout
    // is still named.
    if (!semaphoreKind || (Contains(semaphoreKind, "fifo") && !timeout))
        Append("KO/44 message queue:");
    else
        Appendf("KO/44 message queue (using %ss):", semaphoreKind);

    if (words[10] == 0) {
        Append("\nNo messages sent, ");
    } else {
        Append("\nMessage(s) sent:");
        bool warned = false;
        std::uint32_t message = words[10];
        for (int count = 1;; ++count) {
            if (kernel_.Bounded(count, "sent message queue")) {
                warned = true;
                break;
            }
            Appendf("\n0x%08lx", U(message));
            // The message is printed before this test, so a queue of one, where words 10 and 11
            // are equal, shows it once and reads no link.
            if (message == words[11])
                break;
            // Less than 750 left means that more than 274 characters are used. Stopping here keeps
            // room for the two waiting lists, whose own limits drop to 550 and then 150.
            if (Left() < 750) {
                Append("\n...");
                break;
            }
            // Word 0 of a message is the address of the next. The address is passed by value, so
            // one variable can serve as source and result.
            if (!kernel_.ReadWord(message, &message)) {
                Warn("Warning: Unable to read address of sent message.\n");
                warned = true;
                break;
            }
        }
        if (warned) {
            Warn("         Sent message queue may be incomplete.\n");
            Append("\n???");
        }
        Append("\n");
    }
    // The word index and the byte offset must agree: 12 words are 48 bytes here, and 4 words are
    // 16 bytes in the second call.
    WaitingTasks(words + 12, m + 48, "to receive messages", "send message queue waiting", 550, timeout);
    // The free semaphore's count is the number of free messages: word 5 for version 1, word 6
    // otherwise.
    Appendf("\n%d free messages, ", static_cast<int>(words[4 + (kernel_.Version() == 1 ? 1 : 2)]));
    WaitingTasks(words + 4, m + 16, "", "free message queue waiting", 150, timeout);
}

// ---- chan_t (C2) ----

void Ko44Printer::Channel(std::uint32_t c) {
    std::uint32_t words[4] = {};
    const char *kind = nullptr;
    if (!Classify(c, words, 4, "channel", "channel data (chan_t)", "channel data (chan_t)", "Channel", &kind,
                  [](Ko44Printer &p, std::uint32_t word) -> const char * {
                      for (std::uint32_t known : *p.channelClasses_)
                          if (known == word)
                              return "channel";
                      return nullptr;
                  }))
        return;
    const bool version1 = kernel_.Version() == 1;
    const std::uint32_t pointer = words[version1 ? 1 : 2];
    const std::uint32_t softWord = c + (version1 ? 8u : 12u);
    // A soft channel's pointer holds the address of the channel's own word: in the later layout, a
    // channel at 0x40300000 has 0x4030000c there. Any other value is taken as a hard channel's
    // address, and no waiting task is looked up.
    if (pointer != softWord) {
        Appendf("KO/44 hard %s: address 0x%08lx", kind, U(pointer));
        return;
    }
    std::uint32_t waiting = kNoTask;
    if (!kernel_.ReadWord(softWord, &waiting)) {
        Warn("Warning: Unable to read channel pointer of channel 0x%08lx.\n", U(c));
        Warn("         Cannot determine if a task is waiting on the channel, assuming empty channel.\n");
        waiting = kNoTask;
    }
    if (waiting == kNoTask) {
        Appendf("KO/44 soft %s: empty", kind);
        return;
    }
    Appendf("KO/44 soft %s: task waiting", kind);
    std::uint32_t iptr = 0;
    // The low bit is cleared only to find the iptr below the workspace; Describe gets the whole
    // word. If the read fails, the text ends at "task waiting".
    if (!kernel_.ReadWord((waiting & ~1u) - 4, &iptr)) {
        Warn("Warning: Unable to read iptr of task waiting on channel 0x%08lx.\n", U(c));
        Warn("         Cannot identify task.\n");
        return;
    }
    Append("\n");
    Describe(iptr, waiting, "channel waiting");
}

// ---- partition_t ----

void Ko44Printer::Partition(std::uint32_t p) {
    // Words 8 and 9 are base and size for each kind, but the meaning of words 10 to 12 depends on
    // the kind text tested below.
    std::uint32_t words[14] = {};
    const char *kind = nullptr;
    if (!Classify(p, words, 14, "partition", "partition data (partition_t)", "partition data (partition_t)",
                  "Partition", &kind, [](Ko44Printer &printer, std::uint32_t c) {
                      return printer.kernel_.Classes().Find(Ko44ClassTable::Group::Partition, c);
                  }))
        return;
    const std::uint32_t base = words[8], size = words[9];
    Appendf("KO/44 %s: base 0x%08lx size 0x%x", kind, U(base), static_cast<unsigned>(size));
    if (Contains(kind, "fixed")) {
        const std::uint32_t blockSize = words[10];
        Appendf(" blocksize 0x%x", static_cast<unsigned>(blockSize));
        // A block size of 0 makes 0 blocks.
        const long blocks = blockSize ? static_cast<long>(size / blockSize) : 0;
        if (words[11] == 0) {
            Appendf("\n(%ld blocks, No free blocks)", blocks);
            return;
        }
        // Starts at 1 because the loop stops on reaching the last block without counting it: for
        // A, B, C it reads two links and ends with 3.
        long free = 1;
        bool warned = false;
        // Ten times the usual bound, since this walk only counts and prints no line per block.
        const int bound = 10 * kernel_.MaxIterations();
        for (std::uint32_t block = words[11]; block != words[12];) {
            if (free >= bound) {
                kernel_.WarnTwice("Warning: Reached maximum iteration count (free block count)\n");
                warned = true;
                break;
            }
            if (!kernel_.ReadWord(block, &block)) {
                Warn("Warning: Unable to read address of free block.\n");
                warned = true;
                break;
            }
            ++free;
        }
        if (warned)
            Warn("         Number of free blocks may be incorrect.\n");
        Appendf("\n(%ld blocks, %ld free blocks)", blocks, free);
    } else if (Contains(kind, "simple")) {
        // Word 10 is where the unused part begins: base 0x1000, size 0x400 and word 10 at 0x1100
        // leave 0x300 free.
        Appendf(" free 0x%x", static_cast<unsigned>(base + size - words[10]));
    } else {
        // Word 11 points at a list head, whose word leads to the first block. A zero in that
        // block's second word means an empty list, so it is checked before the heading is printed.
        std::uint32_t first = 0, start = 0;
        bool readable = kernel_.ReadWord(words[11], &first);
        if (!readable)
            Warn("Warning: Unable to read first free block.\n");
        else if (!(readable = kernel_.ReadWord(first + 4, &start)))
            Warn("Warning: Unable to read start of free block list.\n");
        if (!readable) {
            Warn("         Free block list cannot be printed.\n");
            return;
        }
        if (start == 0) {
            Append("\nNo free blocks");
            return;
        }
        Append("\nBlocks free:");
        bool warned = false;
        std::uint32_t b = words[11];
        for (int count = 1;; ++count) {
            if (kernel_.Bounded(count, "free block list")) {
                warned = true;
                break;
            }
            // The link is read before anything is printed, because `b` starts at the list head,
            // which is not a free block itself.
            if (!kernel_.ReadWord(b, &b)) {
                Warn("Warning: Unable to read free block.\n");
                warned = true;
                break;
            }
            std::uint32_t blockSize = 0;
            if (!kernel_.ReadWord(b + 4, &blockSize)) {
                Warn("Warning: Unable to read size of free block 0x%08lx.\n", U(b));
                warned = true;
                break;
            }
            Appendf("\n(0x%08lx, 0x%x)", U(b), static_cast<unsigned>(blockSize));
            if (Left() < 35) {
                Append("\n...");
                break;
            }
            if (b == words[12])
                break;
        }
        if (warned) {
            Warn("         Free block list may be incomplete.\n");
            Append("\n???");
        }
    }
}
