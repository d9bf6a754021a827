/*
 * Builds the awareness variants by name and gives them their ways of finding tasks. CurrentTask
 * returns the task at the walk's present position, or null at the end; NextTask, or in part of
 * c2rtlws CurrentTask itself, moves on. c2rtl, c1rtl and sc1rtl list just the processor's own
 * process, while c2rtlmulti, c2rtlws and c1tdesc also follow linked lists in target memory.
 * Derived classes change the task type by overriding CreateTask, which the base methods call
 * virtually. Target memory may hold a cycle, so each list walk counts its steps and stops with a
 * warning at a limit.
 */
#include "osaware/variants.h"

#include "osaware/c1ko44.h"
#include "osaware/c2ko44.h"
#include "osaware/psos.h"
#include "osaware/ucos.h"

#include <cstdio>
#include <cstring>

namespace {

bool Negative(std::uint32_t word) { return (word & 0x80000000u) != 0; }

std::uint32_t ClearBit0(std::uint32_t word) { return word & ~1u; }

void AppendFormat(std::string &out, const char *format, unsigned long value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    out += line;
}

// Every pair written back by its own name.
void SetEveryPair(RtosInterface &rtos, RtosTask *task) {
    for (const RegisterPair &pair : task->registers)
        rtos.SetRegister(pair.name, pair.value);
}

} // namespace

std::unique_ptr<RtosInterface> MakeVariant(TargetServices *target, CommandServices *commands,
                                           const char *name, int verbose) {
    if (std::strcmp(name, "c2rtl") == 0)
        return std::make_unique<C2RtlInterface>(target, commands);
    if (std::strcmp(name, "c1rtl") == 0)
        return std::make_unique<C1RtlInterface>(target, commands);
    if (std::strcmp(name, "sc1rtl") == 0)
        return std::make_unique<SC1RtlInterface>(target, commands);
    if (std::strcmp(name, "c2rtlmulti") == 0)
        return std::make_unique<C2RtlMultiInterface>(target, commands);
    if (std::strcmp(name, "c2ko44") == 0)
        return std::make_unique<C2Ko44Interface>(target, commands, verbose);
    if (std::strcmp(name, "c1ko44") == 0)
        return std::make_unique<C1Ko44Interface>(target, commands, verbose);
    if (std::strcmp(name, "c2rtlws") == 0)
        return std::make_unique<C2RtlWsInterface>(target, commands);
    if (std::strcmp(name, "c1tdesc") == 0)
        return std::make_unique<C1TdescInterface>(target, commands);
    if (std::strcmp(name, "c2psos") == 0) {
        bool ok = false;
        // A constructor cannot return a failure, so it reports through ok; when that is false the
        // new object is destroyed on return and the caller sees null.
        auto made = std::make_unique<C2PsosInterface>(target, commands, verbose, ok);
        return ok ? std::move(made) : nullptr;
    }
    if (std::strcmp(name, "c2ucos") == 0) {
        bool ok = false;
        auto made = std::make_unique<C2UcosInterface>(target, commands, ok);
        return ok ? std::move(made) : nullptr;
    }
    return nullptr;
}

// ---- Task classes ----

void PriorityTask::PrintRegisters(std::string &out) {
    RegisterTask::PrintRegisters(out);
    out += std::string("priority = ") + (lowPriority ? "low" : "high") + "\n";
}

// When match_ is neither ByWptr nor ByRange, every task counts as the same. Those two modes need a
// PriorityTask; another type gives a null cast and counts as different.
int PriorityTask::SameTask(RtosTask *other) {
    auto *task = dynamic_cast<PriorityTask *>(other);
    switch (match_) {
    case Match::ByWptr:
        return task && task->Wptr() == Wptr();
    case Match::ByRange:
        return task && task->stackLow == stackLow && task->stackHigh == stackHigh;
    default:
        return 1;
    }
}

int PriorityTask::Matches(std::uint32_t key) {
    switch (match_) {
    case Match::ByWptr:
        return key == Wptr();
    case Match::ByRange: {
        auto k = static_cast<std::int32_t>(key);
        return stackLow <= k && k <= stackHigh;
    }
    default:
        return 1;
    }
}

void TdescTask::PrintRegisters(std::string &out) {
    RegisterTask::PrintRegisters(out);
    if (descriptorValid)
        AppendFormat(out, "tdesc = 0x%08lx\n", descriptor);
}

int TdescTask::SameTask(RtosTask *other) {
    if (!byDescriptor_)
        return 1;
    auto *task = dynamic_cast<TdescTask *>(other);
    return task && task->descriptor == descriptor;
}

int TdescTask::Matches(std::uint32_t key) { return byDescriptor_ ? key == descriptor : 1; }

void GptrTask::PrintRegisters(std::string &out) {
    RegisterTask::PrintRegisters(out);
    AppendFormat(out, "gptr = 0x%08lx\n", gptr);
}

// ---- c2rtl ----

void C2RtlInterface::WarnBound(const char *what) {
    target_->Printf("Warning: Reached maximum iteration count (%s)\n", what);
}

std::unique_ptr<RtosTask> C2RtlInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                     const char *state) {
    auto task = std::make_unique<PriorityTask>();
    task->SetPointers(iptr, ClearBit0(wptr));
    // The wptr packs two values: 0x2001 is workspace 0x2000 with bit 0 saying low priority, 0x2000
    // the same workspace at high priority.
    task->lowPriority = wptr & 1;
    task->SetState(state);
    return task;
}

std::unique_ptr<RtosTask> C2RtlInterface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    return CreateTask(iptr, wptr, nullptr);
}

// A running process wins over an interrupted one, which is looked at only when shadow is set; null
// means neither was found. The static_cast to RegisterTask puts a rule on subclasses: any
// CreateTask override reached from here must return a class derived from it.
std::unique_ptr<RtosTask> C2RtlInterface::CurrentProcess(const char *executing, const char *interrupted,
                                                         bool shadow) {
    if (Negative(GetRegister("status"))) {
        std::unique_ptr<RtosTask> made = CreateTask(GetRegister("iptr"), GetRegister("wptr"), executing);
        // The priority register replaces the value CreateTask took from bit 0 of wptr.
        SetPriority(made.get(), GetRegister("priority"));
        static_cast<RegisterTask *>(made.get())
            ->SetWorkRegisters(GetRegister("areg"), GetRegister("breg"), GetRegister("creg"));
        return made;
    }
    if (shadow && Negative(GetRegister("shstatus"))) {
        std::unique_ptr<RtosTask> made =
            CreateTask(GetRegister("shiptr"), GetRegister("shwptr"), interrupted);
        SetPriority(made.get(), 1);
        static_cast<RegisterTask *>(made.get())
            ->SetWorkRegisters(GetRegister("shareg"), GetRegister("shbreg"), GetRegister("shcreg"));
        return made;
    }
    return nullptr;
}

void C2RtlInterface::SetPriority(RtosTask *task, std::uint32_t priority) {
    if (auto *c2 = dynamic_cast<PriorityTask *>(task))
        c2->lowPriority = priority;
}

std::unique_ptr<RtosTask> C2RtlInterface::IdentifyTask() { return CurrentProcess(nullptr, nullptr, true); }

// The flag is set even when nothing runs, so a second call in the same walk gives null without
// reading the registers. Passing false for shadow keeps an interrupted process out of the list,
// though IdentifyTask does report it.
std::unique_ptr<RtosTask> C2RtlInterface::CurrentTask() {
    if (done_)
        return nullptr;
    done_ = 1;
    return CurrentProcess("executing", nullptr, false);
}

// Writes to the register set that is live: the plain one while a process runs, else the shadow one
// if a process was interrupted, else nothing. The choice rests on the status at the time of the
// call, not on the task.
void C2RtlInterface::SetTaskRegisters(RtosTask *task) {
    static const char *const kShadow[] = {"shiptr", "shwptr", "shareg", "shbreg", "shcreg"};
    if (Negative(GetRegister("status"))) {
        SetEveryPair(*this, task);
    } else if (Negative(GetRegister("shstatus"))) {
        // Shadow names are matched by position, so kShadow must keep the order of the task's
        // pairs: iptr, wptr, areg, breg, creg. The size test covers a task that has only its
        // pointers.
        for (std::size_t i = 0; i < task->registers.size() && i < 5; ++i)
            SetRegister(kShadow[i], task->registers[i].value);
    }
}

// ---- c2rtlmulti ----

std::unique_ptr<PriorityTask> C2RtlMultiInterface::MakePriorityTask(PriorityTask::Match match,
                                                                    std::uint32_t iptr, std::uint32_t wptr,
                                                                    const char *state) {
    // The wptr is kept whole, bit 0 included, unlike in c2rtl's CreateTask, so matching by wptr
    // compares the value as the queue held it.
    auto task = std::make_unique<PriorityTask>(match);
    task->SetPointers(iptr, wptr);
    task->SetState(state);
    return task;
}

std::unique_ptr<RtosTask> C2RtlMultiInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                          const char *state) {
    return MakePriorityTask(PriorityTask::Match::ByWptr, iptr, wptr, state);
}

void C2RtlMultiInterface::FindTasks() {
    phase_ = 0;
    second_ = 0;
    steps_ = 0;
}

std::unique_ptr<RtosTask> C2RtlMultiInterface::CurrentTask() { return PhaseCurrent(); }

void C2RtlMultiInterface::NextTask() { PhaseNext(); }

// Phases run 0 running process, 1 interrupted process, 2 scheduling queues, 3 timer queues;
// second_ picks the first or second queue of a pair. A phase with nothing to show moves on inside
// the loop, so the caller sees null only at the very end. Returning a task leaves the position
// alone, and repeated calls give the same one.
std::unique_ptr<RtosTask> C2RtlMultiInterface::PhaseCurrent() {
    for (;;) {
        switch (phase_) {
        case 0:
            if (Negative(GetRegister("status")))
                return CurrentProcess("executing", nullptr, false);
            PhaseNext();
            continue;
        case 1:
            if (Negative(GetRegister("shstatus"))) {
                std::unique_ptr<RtosTask> made =
                    CreateTask(GetRegister("shiptr"), GetRegister("shwptr"), "interrupted");
                SetPriority(made.get(), 1);
                static_cast<RegisterTask *>(made.get())
                    ->SetWorkRegisters(GetRegister("shareg"), GetRegister("shbreg"), GetRegister("shcreg"));
                return made;
            }
            PhaseNext();
            continue;
        case 2:
            // The low two bits are masked off so that an empty mark carrying flag bits still ends
            // the queue. A process's saved iptr lies 4 bytes below its wptr.
            if ((cursor_ & ~3u) != kNoProcess)
                return CreateTask(ReadWord(cursor_ - 4, 0), cursor_, "scheduled");
            // Each queue gets its own step count, so a long first queue does not use up the second
            // one's limit.
            steps_ = 0;
            if (!second_) {
                second_ = 1;
                cursor_ = GetRegister("fptr1");
                end_ = GetRegister("bptr1");
            } else {
                phase_ = 3;
                second_ = 0;
                cursor_ = GetRegister("timer0");
                end_ = kNoProcess;
            }
            continue;
        case 3:
            if ((cursor_ & ~3u) != kNoProcess)
                return CreateTask(ReadWord(cursor_ - 4, 0), cursor_, "timer-wait");
            steps_ = 0;
            if (!second_) {
                second_ = 1;
                cursor_ = GetRegister("timer1");
                continue;
            }
            return nullptr;
        default:
            return nullptr;
        }
    }
}

void C2RtlMultiInterface::PhaseNext() {
    switch (phase_) {
    case 0:
        phase_ = 1;
        break;
    case 1:
        phase_ = 2;
        cursor_ = GetRegister("fptr0");
        end_ = GetRegister("bptr0");
        second_ = 0;
        steps_ = 0;
        break;
    case 2:
    case 3:
        // The first entry is shown before any step, so a cyclic queue yields maxIterations_
        // entries before the cursor is emptied. The walk then carries on with the next queue.
        if (++steps_ >= maxIterations_) {
            WarnBound(phase_ == 2 ? "scheduling queue" : "timer queue");
            cursor_ = kNoProcess;
        } else if (phase_ == 2) {
            // The link at wptr - 8 is read only when this is not the back of the queue, so the
            // back process's link need not hold an end mark. With fptr0 equal to bptr0 the queue
            // is one task.
            cursor_ = cursor_ == end_ ? kNoProcess : ReadWord(cursor_ - 8, 0);
        } else {
            // Timer queues have no back pointer; their link, at wptr - 16, ends with the empty
            // mark.
            cursor_ = ReadWord(cursor_ - 16, 0);
        }
        break;
    default:
        break;
    }
}

// ---- c2rtlws ----

C2RtlWsInterface::C2RtlWsInterface(TargetServices *target, CommandServices *commands)
    : C2RtlMultiInterface(target, commands) {
    // The command gets this object's address as its argument, so the object must stay where it is
    // until the destructor removes the command.
    if (commands_)
        commands_->RegisterCommand("c4rtlws", Command, "c4rtlws help\n",
                                   reinterpret_cast<std::intptr_t>(this));
}

C2RtlWsInterface::~C2RtlWsInterface() {
    if (commands_)
        commands_->RemoveCommand("c4rtlws");
}

void C2RtlWsInterface::Command(std::intptr_t self) {
    auto *rtos = reinterpret_cast<C2RtlWsInterface *>(self);
    CommandServices *commands = rtos->commands_;
    std::int32_t count = commands->ArgumentCount();
    rtos->target_->Printf("c4rtlwscommand called %d args\n", count);
    for (std::int32_t i = 0; i < count; ++i) {
        CLValueRecord value;
        commands->Argument(i, &value);
        if (value.kind == 1)
            rtos->target_->Printf("string arg %d %s\n", i, value.text ? value.text : "");
        else
            rtos->target_->Printf("number arg %d %d\n", i, value.integer);
    }
    CLValueRecord result;
    result.integer = count;
    commands->SetResult(0, result);
}

// Finds the owner of wptr by searching the target's task list for a workspace that holds it. If
// the symbol is absent, a read fails or nothing matches, the task keeps its default name and a
// range of just its own address.
std::unique_ptr<RtosTask> C2RtlWsInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                       const char *state) {
    std::unique_ptr<PriorityTask> task = MakePriorityTask(PriorityTask::Match::ByRange, iptr, wptr, state);
    auto at = static_cast<std::int32_t>(wptr);
    std::int32_t low = at, high = at;
    std::uint32_t list = 0;
    if (LookupSymbol("taskList", &list)) {
        std::uint32_t record = ReadWord(list, 0);
        for (int steps = 0; record != 0 && record != kNoProcess; ++steps) {
            if (steps >= kMaxIterations) {
                WarnBound("task list");
                break;
            }
            std::uint32_t words[5] = {};
            if (!ReadWords(record, 5, words))
                break;
            // A workspace reaches 12 bytes above the base in words[2] and is words[1] bytes long.
            // Base 0x2000 with size 0x100 gives 0x200c down to 0x1f0c. The subtraction is unsigned
            // so that it wraps instead of overflowing a signed value.
            std::int32_t recordHigh = static_cast<std::int32_t>(words[2] + 12);
            std::int32_t recordLow =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(recordHigh) - words[1]);
            if (recordLow <= at && at <= recordHigh) {
                std::string name = ReadString(words[0]);
                task->SetName(name.c_str());
                low = recordLow;
                high = recordHigh;
                break;
            }
            record = words[4];
        }
    }
    task->SetStackRange(low, high);
    return task;
}

void C2RtlWsInterface::FindTasks() {
    processorDone_ = 0;
    queueCursor_ = kNoProcess;
    std::uint32_t symbol = 0;
    // The symbol names a variable that points to the first record; a missing one gives 0, which
    // ends that list at once.
    channelCursor_ = LookupSymbol("channelList", &symbol) ? ReadWord(symbol, 0) : 0;
    semaphoreCursor_ = LookupSymbol("semaphoreList", &symbol) ? ReadWord(symbol, 0) : 0;
    channelSteps_ = semaphoreSteps_ = queueSteps_ = 0;
    C2RtlMultiInterface::FindTasks();
}

std::unique_ptr<RtosTask> C2RtlWsInterface::Waiting(std::uint32_t q, const char *state) {
    // Bit 0 of q is not part of the address, so it is cleared to reach the saved iptr, but the
    // task keeps q whole.
    return CreateTask(ReadWord(ClearBit0(q) - 4, 0), q, state);
}

// First runs the inherited phases, then channels, then each semaphore with its queue. In the
// second part the cursor moves before the task is returned, so each call consumes an entry: call
// it once per step, and NextTask does nothing there.
std::unique_ptr<RtosTask> C2RtlWsInterface::CurrentTask() {
    if (!processorDone_) {
        if (std::unique_ptr<RtosTask> task = C2RtlMultiInterface::CurrentTask())
            return task;
        processorDone_ = 1;
    }
    for (;;) {
        if (channelCursor_ != 0 && channelCursor_ != kNoProcess) {
            if (++channelSteps_ > kMaxIterations) {
                WarnBound("channel list");
                channelCursor_ = 0;
                continue;
            }
            std::uint32_t words[2] = {kNoProcess, 0};
            ReadWords(channelCursor_, 2, words);
            channelCursor_ = words[1];
            if (words[0] != kNoProcess)
                return Waiting(words[0], "channel-wait");
            continue;
        }
        // The queue of the semaphore read last is emptied before the next record is read, because
        // there is one queue cursor for all of them.
        if (queueCursor_ != kNoProcess) {
            std::uint32_t q = queueCursor_;
            if (++queueSteps_ > kMaxIterations) {
                WarnBound("semaphore queue");
                queueCursor_ = kNoProcess;
                continue;
            }
            queueCursor_ = q == queueBack_ ? kNoProcess : ReadWord(ClearBit0(q) - 8, 0);
            return Waiting(q, "semaphore-wait");
        }
        if (semaphoreCursor_ == 0 || semaphoreCursor_ == kNoProcess)
            return nullptr;
        if (++semaphoreSteps_ > kMaxIterations) {
            WarnBound("semaphore list");
            semaphoreCursor_ = 0;
            return nullptr;
        }
        // A semaphore record is count, front, back and link to the next record. The loop goes
        // round again after this, so the queue just loaded is walked next, and an empty one leads
        // to the next record.
        std::uint32_t words[4] = {0, kNoProcess, kNoProcess, 0};
        ReadWords(semaphoreCursor_, 4, words);
        semaphoreCursor_ = words[3];
        queueCursor_ = words[1];
        queueBack_ = words[2];
        queueSteps_ = 0;
    }
}

void C2RtlWsInterface::NextTask() {
    if (!processorDone_)
        C2RtlMultiInterface::NextTask();
}

// The address is that of a pointer to the object, not the object itself. Returns 0 without
// printing for a type name it does not know.
int C2RtlWsInterface::Print(const char *typeName, std::uint32_t address) {
    std::uint32_t object = ReadWord(address, 0);
    std::string text;
    if (std::strcmp(typeName, "Semaphore") == 0) {
        std::uint32_t words[4] = {0, kNoProcess, kNoProcess, 0};
        ReadWords(object, 4, words);
        char count[32];
        std::snprintf(count, sizeof count, "Count %ld ",
                      static_cast<long>(static_cast<std::int32_t>(words[0])));
        text = count;
        std::uint32_t q = words[1];
        if (q == kNoProcess) {
            text += "no waiting tasks";
        } else {
            text += "\n";
            int steps = 0;
            // The loop describes the processes before the back, and the line after it describes
            // the back itself. With front A linked to back B, the loop adds A and the last line B;
            // with one waiter the loop is skipped.
            while (q != words[2] && q != kNoProcess) {
                if (++steps > kMaxIterations) {
                    WarnBound("semaphore queue");
                    break;
                }
                text += DescribeTask(Waiting(q, "semaphore-wait")) + "\n";
                q = ReadWord(ClearBit0(q) - 8, 0);
            }
            text += DescribeTask(Waiting(words[2], "semaphore-wait"));
        }
    } else if (std::strcmp(typeName, "Channel") == 0) {
        std::uint32_t words[2] = {kNoProcess, 0};
        ReadWords(object, 2, words);
        text =
            words[0] == kNoProcess ? std::string("*empty*") : DescribeTask(Waiting(words[0], "channel-wait"));
    } else if (std::strcmp(typeName, "Task") == 0) {
        std::uint32_t words[5] = {};
        ReadWords(object, 5, words);
        std::string name = ReadString(words[0]);
        std::int32_t high = static_cast<std::int32_t>(words[2] + 12);
        std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) - words[1]);
        auto task = std::make_unique<PriorityTask>(PriorityTask::Match::ByRange);
        task->SetPointers(words[3], static_cast<std::uint32_t>(high));
        task->SetState("unknown");
        task->SetName(name.c_str());
        task->SetStackRange(low, high);
        text = DescribeTask(std::move(task));
    } else {
        return 0;
    }
    target_->Printf("%s\n", text.c_str());
    return 1;
}

// ---- c1rtl and c1tdesc ----

std::unique_ptr<RtosTask> C1RtlInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                     const char *state) {
    auto task = std::make_unique<TdescTask>();
    task->SetPointers(iptr, wptr);
    task->SetState(state);
    return task;
}

std::unique_ptr<RtosTask> C1RtlInterface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    return CreateTask(iptr, wptr, nullptr);
}

std::unique_ptr<RtosTask> C1RtlInterface::IdentifyTask() {
    // Any one of three status bits, 19 to 21, is enough to count as a current process; 0x80000
    // alone is bit 19.
    if ((GetRegister("status") & 0x380000u) == 0)
        return nullptr;
    std::unique_ptr<RtosTask> made = CreateTask(GetRegister("iptr"), GetRegister("wptr"), nullptr);
    SetDescriptor(made.get(), GetRegister("tdesc"));
    static_cast<RegisterTask *>(made.get())
        ->SetWorkRegisters(GetRegister("areg"), GetRegister("breg"), GetRegister("creg"));
    return made;
}

void C1RtlInterface::SetDescriptor(RtosTask *task, std::uint32_t descriptor) {
    auto *tdesc = static_cast<TdescTask *>(task);
    tdesc->descriptor = descriptor;
    tdesc->descriptorValid = true;
}

// Writes the register pairs without a status test. The descriptor is a separate field and is not
// written.
void C1RtlInterface::SetTaskRegisters(RtosTask *task) { SetEveryPair(*this, task); }

std::unique_ptr<RtosTask> C1RtlInterface::CurrentTask() {
    if (done_)
        return nullptr;
    done_ = 1;
    return IdentifyTask();
}

std::unique_ptr<RtosTask> C1TdescInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                       const char *state) {
    // Passing true selects matching by descriptor, so a task made from pointers alone gets the
    // empty mark as its descriptor until SetDescriptor replaces it.
    auto task = std::make_unique<TdescTask>(true);
    task->SetPointers(iptr, wptr);
    task->SetState(state);
    task->descriptor = kNoProcess;
    task->descriptorValid = true;
    auto at = static_cast<std::int32_t>(wptr);
    task->SetStackRange(at, at);
    return task;
}

void C1TdescInterface::FindTasks() {
    cursor_ = ReadWord(0x80000000u, 0);
    back_ = ReadWord(0x80000004u, 0);
    done_ = 0;
    steps_ = 0;
}

std::unique_ptr<RtosTask> C1TdescInterface::CurrentTask() {
    if (cursor_ == kNoProcess)
        return C1RtlInterface::CurrentTask();
    std::unique_ptr<RtosTask> made =
        CreateTask(ReadWord(cursor_ + 8, 0), ReadWord(cursor_ + 4, 0), "scheduled");
    SetDescriptor(made.get(), cursor_);
    return made;
}

void C1TdescInterface::NextTask() {
    if (cursor_ == kNoProcess)
        return;
    // Stopping at the limit empties the cursor but does not end the walk: the running process
    // still follows.
    if (++steps_ >= maxIterations_) {
        target_->Printf("Warning: Reached maximum iteration count (%s)\n", "task descriptor queue");
        cursor_ = kNoProcess;
        return;
    }
    cursor_ = cursor_ == back_ ? kNoProcess : ReadWord(cursor_, 0);
}

// ---- sc1rtl ----

std::unique_ptr<RtosTask> SC1RtlInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                      const char *state) {
    auto task = std::make_unique<GptrTask>();
    task->SetPointers(iptr, wptr);
    task->SetState(state);
    task->gptr = kNoProcess;
    return task;
}

std::unique_ptr<RtosTask> SC1RtlInterface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    return CreateTask(iptr, wptr, nullptr);
}

std::unique_ptr<RtosTask> SC1RtlInterface::IdentifyTask() {
    // Unlike the c1 and c2 versions this has no status test, so it never returns null.
    std::unique_ptr<RtosTask> made = CreateTask(GetRegister("iptr"), GetRegister("wptr"), nullptr);
    auto *task = static_cast<GptrTask *>(made.get());
    task->gptr = GetRegister("gptr");
    task->SetWorkRegisters(GetRegister("areg"), GetRegister("breg"), GetRegister("creg"));
    return made;
}

void SC1RtlInterface::SetTaskRegisters(RtosTask *task) { SetEveryPair(*this, task); }

std::unique_ptr<RtosTask> SC1RtlInterface::CurrentTask() {
    // done_ is what ends the walk here, since IdentifyTask always gives a task.
    if (done_)
        return nullptr;
    done_ = 1;
    return IdentifyTask();
}
