/*
 * Lists and identifies uC/OS tasks by reading two tables in target memory, both indexed by
 * priority. WorkspaceRange tells whether a priority is in use and which stack addresses it owns.
 * CurrentTask walks the used priorities and fills a task from its control block, while CreateTask
 * goes the other way and finds the priority from a workspace pointer. Both symbol lookups in the
 * constructor must succeed first, since the table reads start from those addresses.
 */
#include "osaware/ucos.h"

#include <cstdio>
#include <string>

namespace {

const char *StateText(std::uint32_t state) {
    static const char *const kStates[] = {"ready",      "semaphore wait", "mailbox wait",
                                          "queue wait", "or wait",        "and wait"};
    // Only the low byte counts, so 0x101 reads as 1, "semaphore wait"; values from 6 up give the
    // fallback text.
    std::uint32_t byte = state & 0xff;
    return byte < std::size(kStates) ? kStates[byte] : "illegal status";
}

std::string TaskName(std::uint32_t priority) { return "T" + std::to_string(priority); }

} // namespace

void UcosTask::PrintRegisters(std::string &out) {
    RegisterTask::PrintRegisters(out);
    char line[32];
    std::snprintf(line, sizeof line, "status = 0x%08x\n", static_cast<unsigned>(status));
    out += line;
}

// Tasks are compared by stack range, not wptr, so a task still counts as the same after its wptr
// has moved.
int UcosTask::SameTask(RtosTask *other) {
    return other->stackLow == stackLow && other->stackHigh == stackHigh;
}

int UcosTask::Matches(std::uint32_t key) {
    auto k = static_cast<std::int32_t>(key);
    return stackLow <= k && k <= stackHigh;
}

C2UcosInterface::C2UcosInterface(TargetServices *target, CommandServices *commands, bool &ok)
    : C2RtlInterface(target, commands) {
    ok = true;
    if (!LookupSymbol("TaskWorkSpaceRanges", &ranges_)) {
        target_->Printf("ucos awareness error: addressof TaskWorkSpaceRanges failed\n");
        ok = false;
    }
    if (!LookupSymbol("OSTCBPrioTbl", &table_)) {
        target_->Printf("ucos awareness error: addressof OSTCBPrioTbl failed\n");
        ok = false;
    }
}

C2UcosInterface::Range C2UcosInterface::WorkspaceRange(std::uint32_t priority) {
    std::uint32_t words[3] = {0, 0, 0};
    if (!ReadWords(ranges_ + 12 * priority, 3, words))
        return {false, 0, 0};
    // An entry is three words: used flag, top address and size. Top 0x5100 with size 0x100 gives
    // the range 0x5000 to 0x5100, both ends included.
    return {words[0] != 0, static_cast<std::int32_t>(words[1] - words[2]),
            static_cast<std::int32_t>(words[1])};
}

std::unique_ptr<RtosTask> C2UcosInterface::CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                      const char *state) {
    auto task = std::make_unique<UcosTask>();
    task->SetPointers(iptr, wptr);
    task->SetState(state);
    auto at = static_cast<std::int32_t>(wptr);
    for (std::uint32_t priority = 0; priority < kPriorities; ++priority) {
        Range range = WorkspaceRange(priority);
        if (range.used && range.low <= at && at <= range.high) {
            task->SetStackRange(range.low, range.high);
            task->SetName(TaskName(priority).c_str());
            return task;
        }
    }
    task->SetStackRange(at, at);
    target_->Printf("ucos awareness error: Failed to find task with wptr %08x\n",
                    static_cast<unsigned>(wptr));
    return task;
}

void C2UcosInterface::SetPriority(RtosTask *task, std::uint32_t priority) {
    if (auto *ucos = dynamic_cast<UcosTask *>(task))
        ucos->status = priority;
}

std::unique_ptr<RtosTask> C2UcosInterface::CurrentTask() {
    // The index stays on the priority that is returned; NextTask must move it on, or the same task
    // comes back.
    for (; index_ < kPriorities; ++index_) {
        Range range = WorkspaceRange(index_);
        if (!range.used)
            continue;
        std::uint32_t block = ReadWord(table_ + 4 * index_, 0);
        std::uint32_t words[7] = {};
        ReadWords(block + 4, 7, words); // words 1 to 7 of the control block
        auto task = std::make_unique<UcosTask>();
        // The read began at word 1, so words[2] is word 3 of the block, the iptr, and words[1] is
        // word 2, the wptr.
        task->SetPointers(words[2], words[1]);
        task->SetWorkRegisters(words[3], words[4], words[5]);
        task->status = words[0];
        task->SetState(StateText(words[6]));
        task->SetStackRange(range.low, range.high);
        task->SetName(TaskName(index_).c_str());
        return task;
    }
    return nullptr;
}
