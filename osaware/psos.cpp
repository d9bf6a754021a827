/*
 * Presents pSOS+ tasks to the debugger by reading the kernel's object table, on top of the KO/44
 * interface. The constructor follows symbols and pointers to that table; ReadObjectTable lists its
 * entries, and Collect turns the selected ones into records with control block words and waiters.
 * Task records are kept in records_, a snapshot shared by CreateTask and the iteration, and
 * dropped by IdentifyTask and EndTaskIteration so that the next use reads the target again. Where
 * the records give no task, the KO/44 tasks are tried or a synthesized task stands in.
 */
#include "osaware/psos.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osaware/psoscommands.h"

namespace {

// The object table: 16 bucket heads after four words; each entry is 5 words.
constexpr int kBuckets = 16;
// A byte offset: the four words before the heads take 4 * 4 = 16 bytes.
constexpr std::uint32_t kBucketHeads = 16;
// The longest chain and wait list walked.
constexpr std::uint32_t kMostEntries = 32767;
// Where the system data keeps the object table's holder.
constexpr std::uint32_t kHolderOffset = 2160;
// Word n of the block lies at byte 4 * n, so the name word, word 11, is at 44. The highest word
// used here is 48.
constexpr int kTcbWords = 81;

// The synthesized task, for a target on which no task can be found.
constexpr std::uint32_t kSynthesizedLow = 0x40300000u;
constexpr std::uint32_t kSynthesizedHigh = 0x40301000u;
constexpr std::uint32_t kSynthesizedTcb = 0x40302000u;
constexpr std::uint32_t kSynthesizedName = 0x3f3f3f3fu;

// The size of each type's control block in words. Code that indexes a record's words depends on
// it: word 11 of a queue needs the 14, word 15 of a region the 18. Types without a case, Any among
// them, get 0 and so an empty record.
int ControlBlockWords(PsosType type) {
    switch (type) {
    case PsosType::Task:
        return kTcbWords;
    case PsosType::Queue:
        return 14;
    case PsosType::Semaphore:
        return 6;
    case PsosType::Region:
        return 18;
    case PsosType::Partition:
        return 13;
    default:
        return 0;
    }
}

// These control blocks begin with the two words that WaitList reads as the ends of the list.
bool HasWaitList(PsosType type) {
    return type == PsosType::Queue || type == PsosType::Semaphore || type == PsosType::Region;
}

bool Negative(std::uint32_t word) { return (word & 0x80000000u) != 0; }

} // namespace

// ---- PsosTask ----

std::string PsosName(std::uint32_t word) {
    // The characters lie lowest byte first and stop at a zero byte: 0x00006261 gives "ab". A name
    // of four characters has no zero after it.
    std::string name;
    for (int b = 0; b < 4; ++b) {
        char c = static_cast<char>(word >> (8 * b) & 0xff);
        if (c == '\0')
            break;
        name += c;
    }
    return name;
}

void PsosTask::SetNameWord(std::uint32_t word) { SetNameText(PsosName(word)); }

void PsosTask::SetState(const char *text) {
    // Null removes the state altogether; any other text is copied by SetStateText, so the caller's
    // string may go away.
    if (!text) {
        state = nullptr;
        return;
    }
    SetStateText(text);
    // Marking a task as executing also zeroes the word behind debug_. Copies made by Copy carry
    // the same pointer and so act on the same word.
    if (std::strcmp(text, "executing") == 0 && debug_)
        *debug_ = 0;
}

void PsosTask::PrintRegisters(std::string &out) {
    char line[64];
    std::snprintf(line, sizeof line, "pSOS  : task tcb = 0x%08lx\n", static_cast<unsigned long>(tcb));
    out += line;
    std::snprintf(line, sizeof line, "pSOS  : priority = %d\n", psosPriority);
    out += line;
    // Names the base version directly, which passes over Ko44Task's and its KO/44 line; the pSOS
    // lines above take that place.
    RegisterTask::PrintRegisters(out);
}

std::unique_ptr<Ko44Task> PsosTask::Copy() const {
    auto task = std::make_unique<PsosTask>(debug_);
    CopyInto(*task);
    // A task without a state must stay without one after CopyInto. The tcb and the pSOS priority
    // are copied here as Ko44Task does not know them.
    if (!state)
        task->state = nullptr;
    task->tcb = tcb;
    task->psosPriority = psosPriority;
    return task;
}

bool PsosSelection::Selects(const PsosEntry &entry) const {
    switch (by) {
    case By::Id:
        return entry.index == index;
    case By::Name: {
        // The name's characters, then its end, against the name word's bytes: "ab" selects a
        // name word holding "ab" and two zero bytes.
        for (std::size_t b = 0; b < 4; ++b) {
            // Past its end the name counts as zero bytes. Only four bytes are compared, so "abcde"
            // selects an object named "abcd".
            char want = b < name.size() ? name[b] : '\0';
            char have = static_cast<char>(entry.nameWord >> (8 * b) & 0xff);
            if (want != have)
                return false;
            // Both sides have ended, so any bytes after the zero are ignored.
            if (want == '\0')
                return true;
        }
        return true;
    }
    default:
        return true;
    }
}

// ---- Construction ----

C2PsosInterface::C2PsosInterface(TargetServices *target, CommandServices *commands, int verbose, bool &ok)
    : C2Ko44Interface(target, commands, verbose) {
    // The variable's presence is enough; even an empty value turns the trace on.
    trace_ = std::getenv("PSOSDebug") != nullptr;
    // Set first, so that each early return below reports failure.
    ok = false;
    auto failed = [] { std::fputs("target sanity checks failed\n", stdout); };
    if (!LookupSymbol("anchor", &anchor_)) {
        std::fputs("psos awareness can't access \"anchor\"\n", stdout);
        return;
    }
    if (verbose)
        std::printf("Anchor address at %08lX\n", static_cast<unsigned long>(anchor_));
    // The addresses form a chain: "anchor" leads to the node table, whose word at byte 8 gives the
    // pSOS table. The object table is reached separately, from the system data through the holder.
    if (!target_->ReadWord(anchor_, &nodeTable_, 0)) {
        failed();
        return;
    }
    if (verbose)
        target_->Printf("Node config table address at %08lX\n", static_cast<unsigned long>(nodeTable_));
    // A failed read of the pSOS table does not end construction at once: the remaining addresses
    // are still read and reported, and `good` makes it fail at the end.
    bool good = true;
    if (!target_->ReadWord(nodeTable_ + 8, &psosTable_, 0)) {
        failed();
        good = false;
    } else if (verbose) {
        target_->Printf("PSOS config table address at %08lX\n", static_cast<unsigned long>(psosTable_));
    }
    std::uint32_t globalEnd = 0;
    if (!LookupSymbol("psos_global_data_end", &globalEnd)) {
        std::fputs("psos awareness can't access \"psos_global_data_end\"\n", stdout);
        return;
    }
    // The system data starts one word after the address of the symbol.
    systemData_ = globalEnd + 4;
    if (verbose) {
        target_->Printf("last_global_data_address = %08lX\n", static_cast<unsigned long>(globalEnd));
        target_->Printf("system_data_address = %08lX\n", static_cast<unsigned long>(systemData_));
    }
    if (!target_->ReadWord(systemData_ + kHolderOffset, &holder_, 0)) {
        failed();
        return;
    }
    if (verbose)
        target_->Printf("OST table address at %08lX\n", static_cast<unsigned long>(holder_));
    if (!target_->ReadWord(holder_, &objectTable_, 0)) {
        failed();
        return;
    }
    if (verbose)
        target_->Printf("OST address at %08lX\n", static_cast<unsigned long>(objectTable_));
    if (!good)
        return;
    ok = true;
    // Commands are registered only for an interface that is ready for use, and registered_ tells
    // the destructor whether there is anything to remove.
    if (commands_) {
        PsosCommands::Register(*commands_, this);
        registered_ = true;
    }
}

C2PsosInterface::~C2PsosInterface() {
    if (registered_)
        PsosCommands::Remove(*commands_);
}

// Writes to standard output, unlike the constructor's messages sent through the target's Printf.
void C2PsosInterface::Trace(const char *format, ...) {
    if (!trace_)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// ---- The kernel's tables ----

bool C2PsosInterface::ReadObjectTable(PsosType type, std::vector<PsosEntry> &entries) {
    entries.clear();
    std::uint32_t heads[kBuckets] = {};
    if (!ReadWords(objectTable_ + kBucketHeads, kBuckets, heads))
        return false;
    // Counted first (four words an entry), then collected (five): the same walk twice.
    std::uint32_t count = 0;
    // The count runs over all buckets together, so a chain that loops ends in failure after 32,767
    // entries instead of running on.
    for (std::uint32_t head : heads)
        for (std::uint32_t entry = head; entry != 0;) {
            std::uint32_t words[4] = {};
            if (++count > kMostEntries || !ReadWords(entry, 4, words))
                return false;
            entry = words[0];
        }
    entries.reserve(count);
    for (std::uint32_t head : heads)
        for (std::uint32_t entry = head; entry != 0 && entries.size() < count;) {
            std::uint32_t words[5] = {};
            if (!ReadWords(entry, 5, words))
                return false;
            // Word 3 holds two values: 0x00050001 gives type 1 from the low half, and the upper
            // half, 5, is stored separately.
            auto kind = static_cast<PsosType>(words[3] & 0xffff);
            if (type == PsosType::Any || kind == type)
                entries.push_back({words[2], kind, words[3] >> 16, words[4]});
            entry = words[0];
        }
    return true;
}

bool C2PsosInterface::WaitList(std::uint32_t block,
                               std::vector<std::pair<std::uint32_t, std::uint32_t>> &waiters) {
    waiters.clear();
    std::uint32_t ends[2] = {};
    if (!ReadWords(block, 2, ends))
        return false;
    // An empty list points back at its own block.
    if (ends[0] == block)
        return true;
    for (std::uint32_t tcb = ends[0];;) {
        // With this many waiters read and the last one not met, the list is given up as empty. The
        // result is still true, so Collect keeps the object.
        if (waiters.size() >= kMostEntries) {
            waiters.clear();
            return true;
        }
        std::uint32_t link = 0;
        std::uint32_t ident[2] = {};
        // Word 0 of a waiting task is the link; the pair stored is its words 11 and 12, the first
        // being the name word.
        if (!target_->ReadWord(tcb, &link, 0) || !ReadWords(tcb + 44, 2, ident))
            return false;
        waiters.emplace_back(ident[0], ident[1]);
        // The end is known by the block's second word, not by the link, which is not followed for
        // the last waiter.
        if (tcb == ends[1])
            return true;
        tcb = link;
    }
}

// Gives 0 both for an empty list and for one that cannot be read.
std::uint32_t C2PsosInterface::CountWaiters(std::uint32_t block) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiters;
    return WaitList(block, waiters) ? static_cast<std::uint32_t>(waiters.size()) : 0;
}

// All or nothing: one selected object that cannot be read, or has a count out of bounds, fails the
// whole call. Records gathered before the failure stay in `records`, so a caller has to check the
// result.
bool C2PsosInterface::Collect(PsosType type, const PsosSelection &selection, std::vector<PsosRecord> &records,
                              std::uint32_t messageBuffers) {
    records.clear();
    std::vector<PsosEntry> entries;
    if (!ReadObjectTable(type, entries))
        return false;
    const int words = ControlBlockWords(type);
    for (const PsosEntry &entry : entries) {
        if (!selection.Selects(entry))
            continue;
        PsosRecord record;
        record.entry = entry;
        record.words.resize(static_cast<std::size_t>(words));
        if (!ReadWords(entry.block, words, record.words.data()))
            return false;
        if (HasWaitList(type) && !WaitList(entry.block, record.waiters))
            return false;
        // Word 11 is compared with the number of message buffers that the caller gives; a queue
        // claiming more is refused.
        if (type == PsosType::Queue && record.words[11] > messageBuffers)
            return false;
        if (type == PsosType::Region && record.words[11] > kMostEntries)
            return false;
        records.push_back(std::move(record));
    }
    return true;
}

bool C2PsosInterface::UnitMap(const PsosRecord &region, std::vector<PsosSegment> &segments,
                              std::uint32_t &largest) {
    segments.clear();
    largest = 0;
    const std::uint32_t map = region.words[4];
    const std::uint32_t dataStart = region.words[6];
    const std::uint32_t dataEnd = region.words[7];
    const std::uint32_t unitSize = region.words[10];
    const std::uint32_t units = region.words[11];
    // The shift comes from the upper half of word 15. Keeping five bits limits it to 31, as
    // shifting a 32-bit value by 32 or more is undefined.
    const std::uint32_t shift = region.words[15] >> 16 & 31;
    if (units > kMostEntries)
        return false;
    // Each unit has a two-byte entry, rounded up to whole words: 5 units take 10 bytes and so 3
    // words.
    std::vector<std::uint32_t> words((units * 2 + 3) / 4);
    if (!words.empty() && !ReadWords(map, static_cast<int>(words.size()), words.data()))
        return false;
    // Starts at the data start, so a map without segments makes the whole area unusable.
    std::uint32_t end = dataStart;
    for (std::uint32_t unit = 0; unit < units;) {
        // Even units are in the low half of a word, odd ones in the upper half: unit 3 is the
        // upper half of word 1.
        auto entry = static_cast<std::int16_t>(words[unit / 2] >> (16 * (unit % 2)) & 0xffff);
        if (entry == 0) {
            ++unit;
            continue;
        }
        // The size of an entry is the segment's length in units, its sign the status. With unit
        // size 32 and shift 5, entry -3 at unit 4 is 96 bytes in use from offset 128, and the walk
        // goes on at unit 7.
        std::uint32_t count = static_cast<std::uint32_t>(entry < 0 ? -entry : entry);
        PsosSegment segment;
        segment.start = dataStart + (unit << shift);
        segment.length = count * unitSize;
        segment.status = entry < 0 ? "    In Use" : "     Free";
        // Only free segments count towards the largest.
        if (entry > 0 && segment.length > largest)
            largest = segment.length;
        segments.push_back(segment);
        end = segment.start + segment.length;
        unit += count;
    }
    if (end < dataEnd)
        segments.push_back({end, dataEnd - end, "   Unusable"});
    return true;
}

// Gives a status text of seven characters in every case, so that columns line up. The tests run
// from special to general, and a value that fits none is shown in hexadecimal after "Inv".
std::string C2PsosInterface::TaskStatus(std::uint32_t tcb, std::uint32_t flags) {
    flags &= 0xffff;
    // The task last identified as current comes first, whatever its flags; 0 stands for no such
    // task.
    if (tcb == *debugTask_ && tcb != 0)
        return "  Debug";
    // Bit 0x4000 is left out of this test, so a task with no other flag is running or ready. If
    // the running task cannot be read, it is shown as ready.
    if ((flags & 0xbfff) == 0) {
        std::uint32_t at = 0, running = 0;
        bool found = LookupSymbol("kd_runtcb", &at) && target_->ReadWord(at, &running, 0);
        return found && running == tcb ? "Running" : "  Ready";
    }
    // Has to come before the 0x8000 test, which 0xffff would also pass.
    if (flags == 0xffff)
        return "   Free";
    if (flags & 0x8000)
        return "inPROBE";
    // The low ten bits must match one value exactly; two wait bits at once end in the "Inv" text.
    switch (flags & 0x3ff) {
    case 0:
        break;
    case 1:
        return " Cpwait";
    case 16:
        return " Rpwait";
    case 32:
        return "  Qwait";
    case 64:
        return "  Mwait";
    case 128:
        return " Smwait";
    case 256:
        return "Created";
    case 512:
        return " Evwait";
    default:
        break;
    }
    if ((flags & 0x3ff) == 0) {
        // Reached with the low ten bits clear: 0x1000 gives "Evafter", and 0x5000, with bit 0x4000
        // added, "Evevery".
        switch (flags & 0x3c00) {
        case 0x400:
        case 0x1400:
            return " Evwhen";
        case 0xc00:
        case 0x1c00:
            return " Wkwhen";
        case 0x1000:
        case 0x2000:
        case 0x3000:
            return flags & 0x4000 ? "Evevery" : "Evafter";
        case 0x1800:
        case 0x2800:
        case 0x3800:
            return "Wkafter";
        default:
            break;
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "Inv%04X", static_cast<unsigned>(flags));
    return text;
}

// ---- Tasks ----

std::unique_ptr<PsosTask> C2PsosInterface::Synthesized() {
    auto task = NewTask();
    task->SetStackRange(static_cast<std::int32_t>(kSynthesizedLow),
                        static_cast<std::int32_t>(kSynthesizedHigh));
    task->SetPointers(GetRegister("iptr"), GetRegister("wptr"));
    task->SetWorkRegisters(GetRegister("areg"), GetRegister("breg"), GetRegister("creg"));
    task->SetNameWord(kSynthesizedName);
    task->SetStateText("Synthesized");
    task->tcb = kSynthesizedTcb;
    taskGiven_ = true;
    return task;
}

// Fills in what the control block tells of any task: words 47 and 48 bound the stack and the low
// byte of word 9 is the priority. Registers and state are left to the caller.
std::unique_ptr<PsosTask> C2PsosInterface::FromRecord(const PsosRecord &record) const {
    auto task = NewTask();
    task->SetNameWord(record.entry.nameWord);
    task->SetStackRange(static_cast<std::int32_t>(record.words[47]),
                        static_cast<std::int32_t>(record.words[48]));
    task->tcb = record.entry.block;
    task->psosPriority = static_cast<std::uint8_t>(record.words[9] & 0xff);
    return task;
}

bool C2PsosInterface::ReadTaskRecords() {
    haveRecords_ = Collect(PsosType::Task, PsosSelection{}, records_);
    // Collect may fail with some records already gathered, and a partial list must not pass for
    // the task list.
    if (!haveRecords_)
        records_.clear();
    return haveRecords_;
}

std::unique_ptr<RtosTask> C2PsosInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                      const char *state) {
    Trace("c2psos :   CreateTask(%08lx,%08lx)\n", static_cast<unsigned long>(iptr),
          static_cast<unsigned long>(wptr));
    // Uses the snapshot if there is one, so calls during an iteration do not read the table again.
    if (!haveRecords_ && !ReadTaskRecords()) {
        auto task = Synthesized();
        task->SetPointers(iptr, wptr);
        Trace("c2psos :   CreateTask: completed\n");
        return task;
    }
    const auto key = static_cast<std::int32_t>(wptr);
    const PsosRecord *match = nullptr;
    // Addresses compare as signed, so 0x80001000 lies below 0x40300000, and both ends of the range
    // count as inside. There is no break: if ranges overlap, the last record wins.
    for (const PsosRecord &record : records_)
        if (static_cast<std::int32_t>(record.words[47]) <= key &&
            key <= static_cast<std::int32_t>(record.words[48]))
            match = &record;
    std::unique_ptr<RtosTask> task;
    if (match) {
        auto made = FromRecord(*match);
        made->SetPointers(iptr, wptr);
        Trace("c2psos :     Matched task %08lx %s\n", static_cast<unsigned long>(made->tcb),
              made->name.c_str());
        task = std::move(made);
    } else {
        // Only the KO/44 interface is given `state`; a matched pSOS+ task leaves here without one.
        task = C2Ko44Interface::CreateTask(iptr, wptr, state);
        if (!task) {
            auto made = Synthesized();
            made->SetPointers(iptr, wptr);
            task = std::move(made);
        }
    }
    Trace("c2psos :   CreateTask: completed\n");
    return task;
}

std::unique_ptr<RtosTask> C2PsosInterface::IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) {
    std::unique_ptr<RtosTask> task = CreateTask(iptr, wptr, nullptr);
    // The snapshot is dropped so that a later call sees the target's new state. In the middle of
    // an iteration this would take away the records that CurrentTask reads.
    haveRecords_ = false;
    records_.clear();
    return task;
}

std::unique_ptr<RtosTask> C2PsosInterface::IdentifyTask() {
    std::unique_ptr<RtosTask> task;
    std::uint32_t running = 0;
    std::uint32_t range[2] = {};
    // The first word of the system data is the running task's block; its words 47 and 48, from
    // byte 188, bound its stack.
    if (target_->ReadWord(systemData_, &running, 0) && ReadWords(running + 47 * 4, 2, range)) {
        // The processor's current process: the executing one, else the interrupted one.
        const bool executing = Negative(GetRegister("status"));
        const bool interrupted = !executing && Negative(GetRegister("shstatus"));
        if (executing || interrupted) {
            const char *prefix = executing ? "" : "sh";
            // The interrupted process is read from registers with the prefix "sh", so "iptr"
            // becomes "shiptr".
            auto reg = [&](const char *name) { return GetRegister((std::string(prefix) + name).c_str()); };
            auto made = NewTask();
            made->SetStackRange(static_cast<std::int32_t>(range[0]), static_cast<std::int32_t>(range[1]));
            made->SetPointers(reg("iptr"), reg("wptr"));
            made->SetWorkRegisters(reg("areg"), reg("breg"), reg("creg"));
            SetPriority(made.get(), executing ? GetRegister("priority") : 1);
            std::uint32_t ident[2] = {};
            // The workspace must lie in the running task's stack range; otherwise the processor is
            // in other code, and the task is left to the KO/44 interface.
            if (made->Matches(made->Wptr()) && ReadWords(running + 9 * 4, 1, &ident[0]) &&
                ReadWords(running + 11 * 4, 1, &ident[1])) {
                made->SetNameWord(ident[1]);
                made->psosPriority = static_cast<std::uint8_t>(ident[0] & 0xff);
                made->tcb = running;
                *debugTask_ = running;
                task = std::move(made);
            }
        }
    }
    if (!task) {
        task = C2Ko44Interface::IdentifyTask();
        if (!task) {
            auto made = Synthesized();
            *debugTask_ = made->tcb;
            task = std::move(made);
        }
    }
    haveRecords_ = false;
    records_.clear();
    return task;
}

void C2PsosInterface::FindTasks() {
    taskGiven_ = false;
    ko44Phase_ = false;
    cursor_ = 0;
    // Phase 0 walks the records. When they cannot be read, phase 1 starts with ko44Phase_ false,
    // and CurrentTask gives just the synthesized task.
    phase_ = ReadTaskRecords() ? 0 : 1;
    left_ = records_.size();
    if (phase_ == 0 && left_ == 0) {
        // No pSOS+ task: straight to the KO/44 model's tasks.
        phase_ = 1;
        ko44Phase_ = true;
        C2Ko44Interface::FindTasks();
    }
}

std::unique_ptr<RtosTask> C2PsosInterface::CurrentTask() {
    if (phase_ == 0) {
        if (cursor_ >= records_.size())
            return nullptr;
        const PsosRecord &record = records_[cursor_];
        auto task = FromRecord(record);
        const std::uint32_t flags = record.words[4] >> 16;
        // Bit 0x4000 takes precedence here, so a suspended task that also waits is shown as
        // suspended.
        task->SetStateText(flags & 0x4000 ? "Suspended" : TaskStatus(record.entry.block, flags));
        // The saved registers, not marked as read.
        task->registers[0].value = record.words[35];
        task->registers[1].value = record.words[34];
        task->registers[2].value = record.words[36];
        task->registers[3].value = record.words[37];
        task->registers[4].value = record.words[38];
        taskGiven_ = true;
        return task;
    }
    if (ko44Phase_) {
        if (std::unique_ptr<RtosTask> task = C2Ko44Interface::CurrentTask())
            return task;
    }
    // Synthesized sets taskGiven_, so the call after it gets null and the iteration ends.
    if (!taskGiven_)
        return Synthesized();
    return nullptr;
}

void C2PsosInterface::NextTask() {
    // left_ includes the current record. With two records, the first call moves to the second, and
    // the next one finds left_ at 1 and starts the KO/44 tasks.
    if (phase_ == 0 && left_ > 1) {
        ++cursor_;
        --left_;
    } else if (ko44Phase_) {
        C2Ko44Interface::NextTask();
    } else if (phase_ == 0) {
        phase_ = 1;
        ko44Phase_ = true;
        C2Ko44Interface::FindTasks();
    } else {
        // After the synthesized task of an iteration without records.
        taskGiven_ = true;
    }
}

void C2PsosInterface::EndTaskIteration() {
    haveRecords_ = false;
    records_.clear();
    ko44Phase_ = false;
    C2Ko44Interface::EndTaskIteration();
}

// The type name is ignored: the object is looked up by its address alone.
int C2PsosInterface::Print(const char *, std::uint32_t address) { return PsosCommands(*this).Print(address); }
