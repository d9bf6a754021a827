/*
 * Merges the C2 hardware walk with the KO/44 kernel model. FindTasks updates the model, adding the
 * task queue and channel waiters, then runs the inherited phase machine and moves the registers it
 * read into the matching nodes; CurrentTask and NextTask then iterate over those nodes. The model
 * reaches the decoders here through Ko44Core. Process words carry a priority in bit 0 that is
 * cleared before they serve as addresses, and several layouts depend on whether the kernel is
 * version 1. The interrupt exec register is read on the first ExceptionHandler call and reused by
 * later ones.
 */
#include "osaware/c2ko44.h"

#include "osaware/ko44print.h"

#include <cstdio>

namespace {

// Trap handler blocks, the interrupt handler words and the interrupt controller's exec register.
constexpr std::uint32_t kTrapBlocks = 0x80000040u;
constexpr std::uint32_t kInterruptWords = 0x20000000u;
constexpr std::uint32_t kExecRegister = 0x20000100u;
// Exceptions 0 to 7 are traps, and from 8 on they are interrupts counted from 0.
constexpr int kTraps = 8;

std::uint32_t ClearBit0(std::uint32_t word) { return word & ~1u; }

} // namespace

// ---- C2Ko44Task ----

std::unique_ptr<Ko44Task> C2Ko44Task::Copy() const {
    // Creating the C2 type keeps this class's PrintExceptionLine in force for the copy.
    auto task = std::make_unique<C2Ko44Task>();
    CopyInto(*task);
    return task;
}

void C2Ko44Task::PrintExceptionLine(std::string &out) const {
    char line[96];
    // Exception 10 prints as Interrupt 2. A priority other than 0 or 1 adds no label, just the
    // line end.
    if (exception >= kTraps) {
        std::snprintf(line, sizeof line, "KO/44 : Interrupt %d", static_cast<int>(exception - kTraps));
        out += line;
        out += interruptPriority == 0   ? " (High priority)\n"
               : interruptPriority == 1 ? " (Low priority)\n"
                                        : "\n";
    } else {
        // The trap number splits into a priority (above 3 is low) and a group in its low two bits:
        // trap 6 is low priority, group 2.
        std::snprintf(line, sizeof line, "KO/44 : Trap handler (%s priority, group %d)\n",
                      exception > 3 ? "Low" : "High", static_cast<int>(exception & 3));
        out += line;
    }
}

// ---- C2Ko44Interface ----

C2Ko44Interface::C2Ko44Interface(TargetServices *target, CommandServices *commands, int verbose)
    : C2RtlMultiInterface(target, commands), kernel_(*target, *this, verbose) {
    maxIterations_ = kernel_.MaxIterations();
    static const char *const kChannelSymbols[2][2] = {{"chan_class:chan_c.c", "chan_class_create"},
                                                      {"chan_class:channel.c", "chan_class_init"}};
    for (std::size_t row = 0; row < channelClasses_.size(); ++row) {
        // Stays unresolved when the symbol is missing; no warning is printed. The column of the
        // name table is picked by the kernel version, 0 for version 1 and 1 for the rest.
        channelClasses_[row] = Ko44ClassTable::kUnresolved;
        const char *symbol = kChannelSymbols[row][kernel_.Version() == 1 ? 0 : 1];
        std::uint32_t address = 0;
        if (kernel_.Lookup(symbol, &address)) {
            channelClasses_[row] = address;
            kernel_.Trace("c2ko44 : Symbol %s has address %lx\n", symbol,
                          static_cast<unsigned long>(address));
        }
    }
}

Ko44Task *C2Ko44Interface::CreateNodeTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) {
    return kernel_.CreateTask(iptr, wptr, state);
}

std::unique_ptr<RtosTask> C2Ko44Interface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                      const char *state) {
    // The node remains in the kernel model and the caller gets its own copy.
    return CreateNodeTask(iptr, wptr, state)->Copy();
}

std::unique_ptr<RtosTask> C2Ko44Interface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    return kernel_.IdentifyTask("c2ko44", iptr, wptr);
}

std::unique_ptr<RtosTask> C2Ko44Interface::IdentifyTask() {
    kernel_.Trace("c2ko44 : IdentifyTask(void)\n");
    kernel_.SetIdentify();
    std::unique_ptr<RtosTask> task = CurrentProcess(nullptr, nullptr, true);
    kernel_.Trace("c2ko44 : IdentifyTask: completed\n\n");
    return task;
}

void C2Ko44Interface::FindTasks() {
    kernel_.Trace("c2ko44 : FindTasks\n");
    UpdateAllTasks();
    kernel_.Trace("c2ko44 : FindTasks: looking at hardware list\n");
    C2RtlMultiInterface::FindTasks();
    // PhaseCurrent and PhaseNext step the hardware walk. CurrentTask and NextTask would step the
    // kernel's nodes instead.
    while (std::unique_ptr<RtosTask> task = PhaseCurrent()) {
        // The registers the phase machine read belong to the node, not only to its copy.
        auto *found = static_cast<RegisterTask *>(task.get());
        // Registers the walk did not read are left alone, so the node keeps any it had.
        if (found->registersValid)
            if (Ko44Task *node = kernel_.Find(task->Wptr()))
                node->SetWorkRegisters(found->registers[2].value, found->registers[3].value,
                                       found->registers[4].value);
        PhaseNext();
    }
    // Started after the walk, so that the iteration hands out nodes whose registers are already
    // filled in.
    kernel_.StartIteration();
    kernel_.Trace("c2ko44 : FindTasks: completed\n\n");
}

std::unique_ptr<RtosTask> C2Ko44Interface::CurrentTask() { return kernel_.CurrentCopy(); }

int C2Ko44Interface::Print(const char *typeName, std::uint32_t address) {
    return Ko44Printer(*this, *target_, kernel_, &channelClasses_).Print(typeName, address);
}

void C2Ko44Interface::NextTask() { kernel_.NextNode(); }

// ---- The C2 core's queues ----

void C2Ko44Interface::UpdateAllTasks() {
    // The model is brought up to date before the queue and channel passes, which then adjust task
    // states on top of it.
    kernel_.UpdateAllTasks();
    UpdateTaskQueue();
    UpdateChannels();
}

void C2Ko44Interface::UpdateTaskQueue() {
    std::uint32_t base = 0;
    if (!kernel_.Lookup("TaskQueue:kernel.c", &base)) {
        target_->Printf("Warning: Symbol TaskQueue:kernel.c not found in symbol table.\n");
        target_->Printf("         Unable to read task queue.\n");
        target_->Printf("         Task states may be incorrect.\n");
        // Without the queue the preempted tasks are not updated, but the channel pass still runs.
        return;
    }
    kernel_.UpdatePreempted(base);
}

void C2Ko44Interface::UpdateChannels() {
    const bool version1 = kernel_.Version() == 1;
    std::uint32_t address = 0;
    bool warned = false;
    std::uint32_t channel = 0;
    if (!kernel_.Lookup(version1 ? "ko44_chan_head" : "chan_list", &address)) {
        target_->Printf("Warning: Symbol chan_list not found in symbol table.\n");
        target_->Printf("         Unable to read channel list.\n");
        warned = true;
    } else if (!kernel_.ReadWord(address, &channel)) {
        target_->Printf("Warning: Unable to identify first channel in channel list.\n");
        warned = true;
        // A zero channel keeps the loop below from running after the failed read.
        channel = 0;
    }
    for (int count = 1; channel != 0; ++count) {
        // Stops a damaged list whose links never reach zero.
        if (kernel_.Bounded(count, "channel list")) {
            warned = true;
            break;
        }
        std::uint32_t words[4] = {};
        if (!kernel_.ReadWords(channel, 4, words)) {
            target_->Printf("Warning: Unable to read KO/44 channel data (chan_t) for channel 0x%08lx.\n",
                            static_cast<unsigned long>(channel));
            warned = true;
            break;
        }
        // The channel layout depends on the version: version 1 keeps the pointer in word 1 and the
        // next channel in word 3, the others keep them in words 2 and 1.
        std::uint32_t pointer = version1 ? words[1] : words[2];
        // A soft channel points into its own structure. For a channel at 0x80004000 that is
        // 0x80004008 in version 1 and 0x8000400C otherwise. The flag does no more than choose the
        // warning text.
        bool soft = pointer == channel + (version1 ? 8u : 12u);
        std::uint32_t waiting = kNoProcess;
        if (!kernel_.ReadWord(pointer, &waiting)) {
            target_->Printf("Warning: Unable to read channel pointer of channel 0x%08lx.\n",
                            static_cast<unsigned long>(channel));
            if (soft) {
                target_->Printf(
                    "         Cannot determine whether a task is waiting on a soft channel, assuming "
                    "empty channel.\n");
                target_->Printf("         A task's state may be incorrect.\n");
            } else {
                target_->Printf("         Cannot identify address of hard channel, using 0x%08lx.\n",
                                static_cast<unsigned long>(kNoProcess));
            }
            warned = true;
            // Treated as an empty channel, so the walk goes on to the next one instead of
            // stopping.
            waiting = kNoProcess;
        }
        // Bit 0 is not part of the address, so it is left out of the comparison; the full word
        // goes to ReadProcess, which clears the bit itself.
        if (ClearBit0(waiting) != kNoProcess) {
            // The kind affects just the link; wptr and iptr come out the same for either kind.
            Ko44Process process = ReadProcess(waiting, Ko44ProcessKind::Hardware);
            if (process.read)
                kernel_.UpdateTaskFromProcess(process, "channel");
        }
        channel = version1 ? words[3] : words[1];
    }
    if (warned)
        target_->Printf("         Task(s) waiting on a channel may not be displayed as channel waiting.\n");
}

// ---- Ko44Core, C2 forms ----

std::unique_ptr<Ko44Task> C2Ko44Interface::NewTaskNode() { return std::make_unique<C2Ko44Task>(); }

int C2Ko44Interface::ExceptionCount() { return kernel_.ExceptionCount(kTraps); }

std::string C2Ko44Interface::ExceptionName(int n) {
    static const char *const kKinds[] = {"Breakpoint", "Error", "System", "Scheduler"};
    char name[64];
    // Trap 6 gives Trap[Low][System], since 6 is above 3 and 6 & 3 is 2; 8 gives Interrupt[0].
    if (n < kTraps)
        std::snprintf(name, sizeof name, "Trap[%s][%s]", n > 3 ? "Low" : "High", kKinds[n & 3]);
    else
        std::snprintf(name, sizeof name, "Interrupt[%d]", n - kTraps);
    return name;
}

Ko44QueueState C2Ko44Interface::ReadQueueState(std::uint32_t base, int priority) {
    // 14 words: word 2 set when the priority has a preempted task, words 5 to 9 its wptr, iptr, areg,
    // breg and creg.
    Ko44QueueState record;
    std::uint32_t words[14] = {};
    // Records are 56 bytes apart, so priority 1 starts at base + 56. On failure the read flag
    // stays unset.
    if (!kernel_.ReadWords(base + 56u * static_cast<std::uint32_t>(priority), 14, words))
        return record;
    record.read = true;
    record.preempted = words[2] != 0;
    record.wptr = words[5];
    record.iptr = words[6];
    record.work = {words[7], words[8], words[9]};
    return record;
}

Ko44Descriptor C2Ko44Interface::ReadDescriptor(std::uint32_t tdesc) {
    Ko44Descriptor descriptor;
    std::uint32_t words[6] = {};
    if (!kernel_.ReadWords(tdesc, 6, words))
        return descriptor;
    descriptor.read = true;
    descriptor.wptr = words[1];
    descriptor.iptr = words[2];
    // The priority is the low byte of word 4.
    descriptor.priority = static_cast<std::int32_t>(words[4] & 0xffu);
    return descriptor;
}

Ko44Process C2Ko44Interface::ReadProcess(std::uint32_t wdesc, Ko44ProcessKind kind) {
    Ko44Process process;
    std::uint32_t wptr = ClearBit0(wdesc);
    std::uint32_t words[10] = {};
    // The read starts 24 bytes below the workspace and ends 16 above it. For wdesc 0x80001001,
    // wptr is 0x80001000 and the read begins at 0x80000FE8: word 5, the iptr, is at 0x80000FFC and
    // word 4, the hardware link, at 0x80000FF8.
    if (!kernel_.ReadWords(wptr - 24, 10, words))
        return process;
    process.read = true;
    process.wptr = wptr;
    process.iptr = words[5];
    if (kind == Ko44ProcessKind::Hardware)
        process.link = words[4];
    else
        process.link = kernel_.Version() == 1 ? words[8] : words[9];
    return process;
}

Ko44Exception C2Ko44Interface::ReadException(int n, bool, bool trace) {
    if (trace)
        kernel_.Trace("c2ko44 :         c2ko44Exception: for exception %d\n", n);
    Ko44Exception exception;
    if (n < kTraps) {
        // Trap blocks are 32 bytes each, so trap 3 is read from 0x80000040 + 0x60 = 0x800000A0.
        // This branch leaves the exception's block array untouched.
        std::uint32_t at = kTrapBlocks + 32u * static_cast<std::uint32_t>(n);
        if (trace)
            kernel_.Trace("c2ko44 :           Reading trap vector from %x\n", at);
        std::uint32_t words[4] = {};
        if (!kernel_.ReadWords(at, 4, words)) {
            target_->Printf("Warning: Unable to read trap handler for trap %d\n", n);
        } else {
            exception.read = true;
            exception.iptr = words[3];
            exception.wptr = words[2];
        }
    } else {
        // One word per interrupt: exception 10 is interrupt 2, read from 0x20000008 as a
        // peripheral and not as ordinary memory.
        std::uint32_t at = kInterruptWords + 4u * static_cast<std::uint32_t>(n - kTraps);
        if (trace)
            kernel_.Trace("c2ko44 :           Reading interrupt handler wdesc from %x\n", at);
        std::uint32_t wdesc = 0;
        if (!target_->ReadPeripheral(at, 4, &wdesc)) {
            target_->Printf("Warning: Unable to read interrupt base register for interrupt %d.\n",
                            n - kTraps);
        } else {
            if (trace)
                kernel_.Trace("c2ko44 :           Interrupt wdesc %x\n", wdesc);
            // The saved block starts 32 bytes below the handler's workspace. A wdesc of 0x80005021
            // gives 0x80005000, and word 7 at 0x8000501C is then the iptr just below the
            // workspace, where ReadProcess finds it too. If the block cannot be read, the
            // exception returns with read unset and no warning.
            std::uint32_t block = ClearBit0(wdesc) - 32;
            if (kernel_.ReadWords(block, 13, exception.block.data())) {
                exception.read = true;
                exception.iptr = exception.block[7];
                exception.wptr = block;
                // Bit 0 of the wdesc is the priority, 0 for high and 1 for low, as
                // PrintExceptionLine shows it.
                exception.interruptPriority = static_cast<std::int32_t>(wdesc & 1);
            }
        }
    }
    if (trace)
        kernel_.Trace("c2ko44 :         c2ko44Exception: complete\n");
    return exception;
}

void C2Ko44Interface::ExceptionHandler(bool first, int n, std::uint32_t, std::uint32_t) {
    // The register is cached for the whole pass, so the pass must begin with a call that has first
    // set; later calls use the stored value.
    if (first) {
        execRegister_ = 0;
        if (!target_->ReadPeripheral(kExecRegister, 4, &execRegister_)) {
            target_->Printf("Warning: Unable to read interrupt exec register.\n");
            // Cleared again after a failed read, so that no interrupt is taken as executing.
            execRegister_ = 0;
        }
    }
    Ko44Exception exception = ReadException(n, first, true);
    if (!exception.read)
        return;
    CreateNodeTask(exception.iptr, exception.wptr, "inactive");
    if (Ko44Task *node = kernel_.Find(exception.wptr))
        node->interruptPriority = exception.interruptPriority;
    int level = n - kTraps;
    // The two bounds on level keep the shift between 0 and 31. Exception 10 tests bit 2 of the
    // exec register, and the status saved in block word 0 must also show an interrupted process.
    if (n >= kTraps && level < 32 && (execRegister_ >> level & 1u) && Interrupted(exception.block[0])) {
        // This block holds the wptr in word 1, the iptr in word 2 and the work registers in words
        // 3 to 5, an order that differs from the C1 block.
        Ko44Task *interrupted = CreateNodeTask(exception.block[2], exception.block[1], "interrupted");
        interrupted->SetWorkRegisters(exception.block[3], exception.block[4], exception.block[5]);
    }
}
