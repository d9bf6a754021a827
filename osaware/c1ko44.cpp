/*
 * Merges two views of a C1 target: the hardware walk inherited from C1TdescInterface and the KO/44
 * kernel model held in kernel_. FindTasks first updates the model's nodes, then walks the hardware
 * list and copies what it read into the matching nodes, and last starts the iteration that
 * CurrentTask and NextTask serve. The model gets this object as its Ko44Core and can ask it to
 * decode descriptors, queue records, exceptions and processes. Nodes are found by wptr. Readers
 * return a record whose read flag is set on success, so callers test that flag before using the
 * rest.
 */
#include "osaware/c1ko44.h"

#include "osaware/ko44print.h"

#include <cstdio>

namespace {

// Exception n's vector is the word at kVectors + 4·n; these two values mark an exception without a
// handler.
constexpr std::uint32_t kVectors = 0x80000024u;
constexpr std::uint32_t kNoVector = 0x80000000u;
constexpr std::uint32_t kNoVectorToo = 0x80000001u;
// Exceptions 0 to 6 are traps and 7 is interrupt 0, so this must agree with FirstInterrupt in the
// header.
constexpr int kTraps = 7;
// Status bits: an interrupt level is active (either of two), and the interrupted process was a task
// rather than another interrupt's handler.
constexpr std::uint32_t kInterruptLevels = 0x300000u;
// Together with kInterruptLevels this makes 0x380000, the mask that Interrupted tests.
constexpr std::uint32_t kTaskLevel = 0x80000u;
// A descriptor's word 5 links it into the software timer list, 20 bytes into the descriptor.
constexpr std::uint32_t kTimerLink = 20;
constexpr int kDescriptorWords = 9;
constexpr int kBlockWords = 13;

// Vectors carry a flag in bit 0, which has to go before the word is used as an address.
std::uint32_t ClearBit0(std::uint32_t word) { return word & ~1u; }

// The %lx conversions need an unsigned long, which std::uint32_t need not be.
unsigned long U(std::uint32_t word) { return static_cast<unsigned long>(word); }

} // namespace

// ---- C1Ko44Task ----

void C1Ko44Task::PrintRegisters(std::string &out) {
    Ko44Task::PrintRegisters(out);
    if (descriptorValid) {
        char line[32];
        std::snprintf(line, sizeof line, "tdesc = 0x%08lx\n", U(descriptor));
        out += line;
    }
}

// Builds the C1 type, so the copy keeps the C1 printing; CopyInto fills the shared part and the
// descriptor is added here.
std::unique_ptr<Ko44Task> C1Ko44Task::Copy() const {
    auto task = std::make_unique<C1Ko44Task>();
    CopyInto(*task);
    // The unset value needs no copying, as the new task starts with it and with an invalid flag.
    if (descriptor != 0xdeadbeef) {
        task->descriptor = descriptor;
        task->descriptorValid = descriptorValid;
    }
    return task;
}

void C1Ko44Task::PrintExceptionLine(std::string &out) const {
    char line[48];
    // Counts levels from the first interrupt: exception 9 prints level 2.
    std::snprintf(line, sizeof line, "KO/44 : Exception level %d\n", static_cast<int>(exception - kTraps));
    out += line;
}

// ---- C1Ko44Interface ----

C1Ko44Interface::C1Ko44Interface(TargetServices *target, CommandServices *commands, int verbose)
    : C1TdescInterface(target, commands), kernel_(*target, *this, verbose) {
    // Gives the inherited walk the same iteration limit as the kernel model.
    maxIterations_ = kernel_.MaxIterations();
}

Ko44Task *C1Ko44Interface::CreateNodeTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) {
    return kernel_.CreateTask(iptr, wptr, state);
}

std::unique_ptr<RtosTask> C1Ko44Interface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                      const char *state) {
    // The node stays with the kernel model; the caller owns a separate copy, so changes to one do
    // not reach the other.
    return CreateNodeTask(iptr, wptr, state)->Copy();
}

void C1Ko44Interface::SetDescriptor(RtosTask *task, std::uint32_t descriptor) {
    // The cast relies on tasks made here being C1Ko44Task, which NewTaskNode and Copy see to.
    auto *c1 = static_cast<C1Ko44Task *>(task);
    c1->descriptor = descriptor;
    c1->descriptorValid = true;
}

std::unique_ptr<RtosTask> C1Ko44Interface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    return kernel_.IdentifyTask("c1ko44", iptr, wptr);
}

std::unique_ptr<RtosTask> C1Ko44Interface::IdentifyTask() {
    kernel_.Trace("c1ko44 : IdentifyTask(void)\n");
    kernel_.SetIdentify();
    std::unique_ptr<RtosTask> task = C1RtlInterface::IdentifyTask();
    kernel_.Trace("c1ko44 : IdentifyTask: completed\n\n");
    return task;
}

void C1Ko44Interface::FindTasks() {
    kernel_.Trace("c1ko44 : FindTasks\n");
    UpdateAllTasks();
    kernel_.Trace("c1ko44 :   FindTasks: looking at hardware list\n");
    C1TdescInterface::FindTasks();
    // The base class is named on purpose: the overrides of CurrentTask and NextTask step through
    // the kernel's nodes, not the hardware list being walked here.
    while (std::unique_ptr<RtosTask> task = C1TdescInterface::CurrentTask()) {
        // The descriptor and registers the walk read belong to the node, not only to its copy.
        auto *found = static_cast<C1Ko44Task *>(task.get());
        if (Ko44Task *node = kernel_.Find(task->Wptr())) {
            auto *c1 = static_cast<C1Ko44Task *>(node);
            c1->descriptor = found->descriptor;
            c1->descriptorValid = found->descriptorValid;
            // Skipped when the walk read no registers, so that work registers the node already
            // holds are not overwritten with unread values.
            if (found->registersValid)
                node->SetWorkRegisters(found->registers[2].value, found->registers[3].value,
                                       found->registers[4].value);
        }
        C1TdescInterface::NextTask();
    }
    // Comes after the walk, so that CurrentTask and NextTask run over nodes that already have
    // their descriptors and registers.
    kernel_.StartIteration();
    kernel_.Trace("c1ko44 : FindTasks: completed\n\n");
}

std::unique_ptr<RtosTask> C1Ko44Interface::CurrentTask() { return kernel_.CurrentCopy(); }

void C1Ko44Interface::NextTask() { kernel_.NextNode(); }

int C1Ko44Interface::Print(const char *typeName, std::uint32_t address) {
    return Ko44Printer(*this, *target_, kernel_, nullptr).Print(typeName, address);
}

// ---- The C1 core's lists ----

void C1Ko44Interface::UpdateAllTasks() {
    // The model goes first and the nested interrupts last, because that step follows nodes already
    // present and the exceptionData that ExceptionHandler stored in them.
    kernel_.UpdateAllTasks();
    UpdateTaskQueueState();
    UpdateTimerList();
    UpdateNestedInterrupts();
}

void C1Ko44Interface::UpdateTaskQueueState() {
    std::uint32_t base = 0;
    // A kernel without the record is passed over silently.
    if (kernel_.Lookup("TaskQueueState:kernel.c", &base))
        kernel_.UpdatePreempted(base);
}

void C1Ko44Interface::UpdateTimerList() {
    std::uint32_t head = 0;
    bool warned = false;
    if (!kernel_.Lookup("timer_queue", &head)) {
        target_->Printf("Warning: Symbol timer_queue not found in symbol table.\n");
        target_->Printf("         Unable to identify head of timer list.\n");
        warned = true;
    } else {
        // The list is circular through the word at the symbol: it ends where it comes back there.
        std::uint32_t element = 0;
        if (!kernel_.ReadWord(head, &element) || element == 0) {
            target_->Printf("Warning: Unable to identify first task on timer list.\n");
            warned = true;
            // Starting at the head makes the loop below end at once, leaving just the warnings.
            element = head;
        }
        for (int count = 1; element != head; ++count) {
            // Bounds the walk, since a damaged ring might never lead back to the head.
            if (kernel_.Bounded(count, "swtimer list")) {
                warned = true;
                break;
            }
            // Links point at word 5 of a descriptor, not at its start: an element of 0x80010014
            // belongs to the descriptor at 0x80010000.
            const std::uint32_t tdesc = element - kTimerLink;
            std::uint32_t words[kDescriptorWords] = {};
            if (!kernel_.ReadWords(tdesc, kDescriptorWords, words)) {
                target_->Printf(
                    "Warning: Unable to read KO/44 task descriptor data (tdesc_t) for timer 0x%08lx.\n",
                    U(element));
                warned = true;
                break;
            }
            CreateNodeTask(words[2], words[1], "timer waiting");
            // The next link, which is either word 5 of another descriptor or the head itself.
            element = words[5];
        }
    }
    if (warned)
        target_->Printf("         Task(s) waiting on the timer may not be displayed as timer waiting.\n");
}

void C1Ko44Interface::UpdateNestedInterrupts() {
    const std::uint32_t status = GetRegister("status");
    std::uint32_t wptr = GetRegister("wptr");
    if ((status & kInterruptLevels) == 0)
        return;
    // From the handler the processor executes, through each handler's exception block, down to the
    // task the outermost interrupt interrupted.
    for (int count = 1;; ++count) {
        if (kernel_.Bounded(count, "interrupt nesting"))
            break;
        const Ko44Task *handler = kernel_.Find(wptr);
        if (!handler) {
            kernel_.Trace("c1ko44 : IdentifyTask: unable to locate executing thread\n");
            break;
        }
        // ExceptionHandler stores the raw vector in exceptionData, bit 0 included. A node without
        // that bit has no exception block to follow, so the chain ends.
        if ((handler->exceptionData & 1u) == 0) {
            kernel_.Trace("c1ko44 : IdentifyTask: not a valid tdesc\n");
            break;
        }
        const std::uint32_t at = ClearBit0(handler->exceptionData);
        // Words 0 to 2 hold the interrupted process's work registers, word 3 its wptr, word 4 its
        // iptr and word 6 its status; word 7 is the handler's own iptr, used by ReadException.
        std::uint32_t block[kBlockWords] = {};
        if (!kernel_.ReadWords(at, kBlockWords, block)) {
            target_->Printf("Warning: Unable to read KO/44 exception block 0x%08lx.\n", U(at));
            break;
        }
        if (!Interrupted(block[6]))
            break;
        Ko44Task *interrupted = CreateNodeTask(block[4], block[3], "interrupted");
        interrupted->SetWorkRegisters(block[0], block[1], block[2]);
        // A task lies at the bottom of the nesting. With this bit clear, another handler was
        // interrupted, and its wptr leads to the next block.
        if (block[6] & kTaskLevel)
            break;
        wptr = block[3];
    }
}

// ---- Ko44Core, C1 forms ----

std::unique_ptr<Ko44Task> C1Ko44Interface::NewTaskNode() { return std::make_unique<C1Ko44Task>(); }

bool C1Ko44Interface::ReadVector(int n, std::uint32_t *vector) {
    // Vectors are consecutive words: exception 2 is read from 0x80000024 + 8 = 0x8000002C.
    if (kernel_.ReadWord(kVectors + 4u * static_cast<std::uint32_t>(n), vector))
        return true;
    target_->Printf("Warning: Unable to read exception vector for exception %d.\n", n);
    return false;
}

bool C1Ko44Interface::ExceptionValid(int n) {
    std::uint32_t vector = 0;
    // A vector that cannot be read counts as no handler, after ReadVector has printed its warning.
    return ReadVector(n, &vector) && vector != kNoVector && vector != kNoVectorToo;
}

int C1Ko44Interface::ExceptionCount() { return kernel_.ExceptionCount(kTraps); }

std::string C1Ko44Interface::ExceptionName(int n) {
    static const char *const kTrapNames[kTraps] = {
        "Timeslice", "Stop", "Run", "Schedule Exception", "Idle", "Illegal Instr", "Breakpoint"};
    char name[64];
    // The range test keeps the table index valid; 9 falls through and becomes Interrupt[2].
    if (n >= 0 && n < kTraps)
        std::snprintf(name, sizeof name, "Trap[%s]", kTrapNames[n]);
    else
        std::snprintf(name, sizeof name, "Interrupt[%d]", n - kTraps);
    return name;
}

Ko44QueueState C1Ko44Interface::ReadQueueState(std::uint32_t base, int priority) {
    // 10 words: word 2 set when the priority has a preempted task, words 3 to 7 its areg, breg, creg,
    // wptr and iptr.
    Ko44QueueState record;
    std::uint32_t words[10] = {};
    // Each priority has a 40-byte record, so priority 2 starts at base + 80. A failed read returns
    // the record without its read flag.
    if (!kernel_.ReadWords(base + 40u * static_cast<std::uint32_t>(priority), 10, words))
        return record;
    record.read = true;
    record.preempted = words[2] != 0;
    record.work = {words[3], words[4], words[5]};
    record.wptr = words[6];
    record.iptr = words[7];
    return record;
}

Ko44Descriptor C1Ko44Interface::ReadDescriptor(std::uint32_t tdesc) {
    Ko44Descriptor descriptor;
    std::uint32_t words[kDescriptorWords] = {};
    if (!kernel_.ReadWords(tdesc, kDescriptorWords, words))
        return descriptor;
    descriptor.read = true;
    descriptor.wptr = words[1];
    descriptor.iptr = words[2];
    // The priority is the low byte of word 7; the upper bits are masked off.
    descriptor.priority = static_cast<std::int32_t>(words[7] & 0xffu);
    return descriptor;
}

Ko44Exception C1Ko44Interface::ReadException(int n, bool, bool) {
    Ko44Exception exception;
    std::uint32_t vector = 0;
    if (!ReadVector(n, &vector) || vector == kNoVector || vector == kNoVectorToo)
        return exception;
    // Kept with bit 0 intact, because ExceptionHandler passes it on and UpdateNestedInterrupts
    // later tests that bit.
    exception.vector = vector;
    const std::uint32_t block = ClearBit0(vector);
    if (!kernel_.ReadWords(block, kBlockWords, exception.block.data())) {
        target_->Printf("Warning: Unable to read exception vector for exception %d.\n", n);
        return exception;
    }
    exception.read = true;
    // The block's address doubles as the handler's wptr, so the node can be found again under it.
    exception.wptr = block;
    exception.iptr = exception.block[7];
    return exception;
}

Ko44Process C1Ko44Interface::ReadProcess(std::uint32_t wdesc, Ko44ProcessKind kind) {
    Ko44Process process;
    // A hardware queue's element is the task descriptor itself; a software queue's is a record
    // whose word 0 is the descriptor and word 3 the link.
    std::uint32_t tdesc = wdesc;
    // Records whether the software record gave a link. A zero word 3 does not count, and the link
    // then comes from word 0 of the descriptor.
    bool linked = false;
    if (kind == Ko44ProcessKind::Software) {
        std::uint32_t record[5] = {};
        if (!kernel_.ReadWords(wdesc, 5, record)) {
            target_->Printf("Warning: Unable to read workspace data for software process.\n");
            // After a failed read tdesc still equals wdesc, so the element itself is tried as a
            // descriptor.
            target_->Printf("         Creating new process with tdesc == %ld.\n", static_cast<long>(wdesc));
        } else {
            tdesc = record[0];
            if (record[3] != 0) {
                process.link = record[3];
                linked = true;
            }
        }
    }
    std::uint32_t words[3] = {};
    if (!kernel_.ReadWords(tdesc, 3, words))
        return process;
    process.read = true;
    process.wptr = words[1];
    process.iptr = words[2];
    if (!linked)
        process.link = words[0];
    return process;
}

bool C1Ko44Interface::ValidProcess(std::uint32_t wdesc) {
    return wdesc != 0 && wdesc != kNoProcess && wdesc != 0x80000003u;
}

void C1Ko44Interface::ExceptionHandler(bool first, int n, std::uint32_t, std::uint32_t) {
    Ko44Exception exception = ReadException(n, first, true);
    if (!exception.read)
        return;
    CreateNodeTask(exception.iptr, exception.wptr, "inactive");
    // The node is looked up by the wptr just used to create it, so that it receives the vector the
    // nested interrupt walk needs.
    if (Ko44Task *node = kernel_.Find(exception.wptr))
        node->exceptionData = exception.vector;
}
