// pSOS+ on a C2 core: the kernel's own tables in target memory (the anchor, the node and pSOS+
// configuration tables, the object table and the control blocks of tasks, queues, semaphores,
// regions and partitions), tasks named by their four-character pSOS+ names, and the query commands
// qc to qv. Processes no pSOS+ task owns are handed to the KO/44 model of the C2 KO/44 variant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "osaware/c2ko44.h"

// The tcb of the task the debugger stopped in (0: none). The awareness object and every task it
// handed out share it, so a task set "executing" after its awareness object is gone touches nothing
// that was freed.
using PsosDebugTask = std::shared_ptr<std::uint32_t>;

class PsosTask : public C2Ko44Task {
  public:
    explicit PsosTask(PsosDebugTask debug) : debug_(std::move(debug)) {}

    // The name from the four bytes of a name word in memory order.
    void SetNameWord(std::uint32_t word);
    // Stores the text; "executing" also clears the "Debug" task.
    void SetState(const char *text) override;
    void PrintRegisters(std::string &out) override;
    std::unique_ptr<Ko44Task> Copy() const override;

    std::uint32_t tcb = 0;
    std::uint8_t psosPriority = 0;

  private:
    PsosDebugTask debug_;
};

// The four characters of a name word, up to its first zero byte.
std::string PsosName(std::uint32_t word);

// The kernel's object types in the object table.
enum class PsosType : std::uint32_t {
    Any = 0,
    Task = 1,
    Queue = 2,
    Semaphore = 3,
    Region = 4,
    Partition = 5
};

// An object table entry: the object's name word, type, index (the high half of its ID) and control
// block.
struct PsosEntry {
    std::uint32_t nameWord = 0;
    PsosType type = PsosType::Any;
    std::uint32_t index = 0;
    std::uint32_t block = 0;
};

// An object with its control block's words and, for the kinds that have one, its task wait list as
// {name word, object ID} pairs.
struct PsosRecord {
    PsosEntry entry;
    std::vector<std::uint32_t> words;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiters;
};

// Which objects of a type a command names.
struct PsosSelection {
    enum class By { All, Id, Name } by = By::All;
    std::uint32_t index = 0;
    std::string name;
    bool Selects(const PsosEntry &entry) const;
};

// A segment of a region's unit map.
struct PsosSegment {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    const char *status = "";
};

class C2PsosInterface : public C2Ko44Interface {
  public:
    // Fails (ok false) when the kernel's tables cannot be reached; then nothing is registered.
    C2PsosInterface(TargetServices *target, CommandServices *commands, int verbose, bool &ok);
    ~C2PsosInterface() override;

    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    void EndTaskIteration() override;
    int Print(const char *typeName, std::uint32_t address) override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

    // The status text of a task's 16 status flags.
    std::string TaskStatus(std::uint32_t tcb, std::uint32_t flags);
    // The object table's entries of a type (Any: all); false when a read fails or a chain runs past
    // 32,767 entries.
    bool ReadObjectTable(PsosType type, std::vector<PsosEntry> &entries);
    // The selected objects of a type with their control blocks; false when any read fails (or, for
    // queues, when one holds more messages than `messageBuffers`).
    bool Collect(PsosType type, const PsosSelection &selection, std::vector<PsosRecord> &records,
                 std::uint32_t messageBuffers = 0);
    // The number of tasks on a control block's wait list (0 when it cannot be walked).
    std::uint32_t CountWaiters(std::uint32_t block);
    // A region's unit map as segments, the largest free one in bytes; false when a read fails.
    bool UnitMap(const PsosRecord &region, std::vector<PsosSegment> &segments, std::uint32_t &largest);

    std::uint32_t DebugTask() const { return *debugTask_; }
    std::uint32_t Anchor() const { return anchor_; }
    std::uint32_t SystemData() const { return systemData_; }

  private:
    friend class PsosCommands;

    std::unique_ptr<PsosTask> NewTask() const { return std::make_unique<PsosTask>(debugTask_); }
    std::unique_ptr<PsosTask> Synthesized();
    std::unique_ptr<PsosTask> FromRecord(const PsosRecord &record) const;
    bool ReadTaskRecords();
    bool WaitList(std::uint32_t block, std::vector<std::pair<std::uint32_t, std::uint32_t>> &waiters);
    void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // PsosKernel: the tables' addresses.
    std::uint32_t anchor_ = 0;
    std::uint32_t nodeTable_ = 0;
    std::uint32_t psosTable_ = 0;
    std::uint32_t systemData_ = 0;
    std::uint32_t holder_ = 0;
    std::uint32_t objectTable_ = 0;

    PsosDebugTask debugTask_ = std::make_shared<std::uint32_t>(0);

    // The task iteration.
    bool haveRecords_ = false;
    std::vector<PsosRecord> records_;
    std::size_t cursor_ = 0;
    std::size_t left_ = 0;
    bool taskGiven_ = false;
    int phase_ = 0;
    bool ko44Phase_ = false;

    bool trace_ = false;
    bool registered_ = false;
};
