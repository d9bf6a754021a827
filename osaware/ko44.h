// The model of the KO/44 real-time kernel that the KO/44 variants share: the kernel's interface
// version and configuration learnt from target symbols, the class table that tells kernel objects
// apart, and a list of task nodes (one per kernel task and per exception handler) rebuilt from the
// kernel's task list and exception stacks, with the tasks waiting on semaphores, channels and other
// tasks marked. How a core stores queues, traps and interrupts is the core's own: the model reaches
// it through Ko44Core.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "osaware/variants.h"

// A task node of the model, and the copies of it handed to the debugger: a task matched by its stack
// range on either core. The C1 flavour adds the task descriptor of the core's TdescTask.
class Ko44Task : public PriorityTask {
  public:
    Ko44Task() : PriorityTask(Match::ByRange) {}

    // The KO/44 line, then the register lines.
    void PrintRegisters(std::string &out) override;
    // A new task of the same flavour carrying this node's information.
    virtual std::unique_ptr<Ko44Task> Copy() const = 0;

    void SetStateText(std::string text);
    void SetNameText(std::string text);
    const std::string &StateText() const { return stateText_; }
    const std::string &NameText() const { return nameText_; }

    std::uint32_t taskAddress = 0;
    std::uint32_t descriptorAddress = 0;
    bool highPriorityProcess = false;
    std::int32_t priority = -1;
    std::int32_t exception = -1;
    std::uint32_t exceptionData = 0;
    bool channelState = false;
    bool taskState = false;
    bool seen = false;
    std::uint32_t waitingProcess = 0;
    std::int32_t interruptPriority = -1;

  protected:
    // The core's line for an exception handler node.
    virtual void PrintExceptionLine(std::string &out) const = 0;
    // Copies this node's information into a new task of the flavour.
    void CopyInto(Ko44Task &task) const;

  private:
    std::string stateText_;
    std::string nameText_;
};

// The kinds of kernel objects by their class word.
class Ko44ClassTable {
  public:
    enum class Group { Task, HardwareSemaphore, SoftwareSemaphore, MessageQueue, Partition };
    static constexpr std::uint32_t kUnresolved = 0xffffffffu;

    // Resolves every row for the interface version; `trace` prints each address found.
    void Resolve(TargetServices &target, int version, bool trace);
    // The kind text of the class word among the rows of the group, or none.
    const char *Find(Group group, std::uint32_t classWord) const;

  private:
    std::array<std::uint32_t, 22> addresses_{};
};

// What the per-core readers give.
struct Ko44Descriptor {
    bool read = false;
    std::int32_t priority = -1;
    std::uint32_t iptr = kNoProcess;
    std::uint32_t wptr = kNoProcess;
};

struct Ko44Process {
    bool read = false;
    std::uint32_t iptr = kNoProcess;
    std::uint32_t wptr = kNoProcess;
    std::uint32_t link = kNoProcess;
};

// The kernel's record of one priority: whether it holds a preempted task, and that task's registers.
struct Ko44QueueState {
    bool read = false;
    bool preempted = false;
    std::uint32_t iptr = kNoProcess;
    std::uint32_t wptr = kNoProcess;
    std::array<std::uint32_t, 3> work{};
};

struct Ko44Exception {
    bool read = false;
    std::uint32_t iptr = kNoProcess;
    std::uint32_t wptr = kNoProcess;
    std::int32_t interruptPriority = -1;
    // The interrupt's handler block (C2), or the exception block (C1).
    std::array<std::uint32_t, 13> block{};
    // The raw exception vector (C1).
    std::uint32_t vector = 0;
};

enum class Ko44ProcessKind { Hardware = 1, Software = 2 };

// The operations a core supplies to the model.
class Ko44Core {
  public:
    virtual ~Ko44Core() = default;
    // The variant's CreateTask: the model's, with what the core adds.
    virtual Ko44Task *CreateNodeTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) = 0;
    virtual std::unique_ptr<Ko44Task> NewTaskNode() = 0;
    virtual bool ExceptionValid(int n) = 0;
    virtual int ExceptionCount() = 0;
    virtual int FirstInterrupt() = 0;
    virtual std::string ExceptionName(int n) = 0;
    virtual Ko44QueueState ReadQueueState(std::uint32_t base, int priority) = 0;
    virtual Ko44Descriptor ReadDescriptor(std::uint32_t tdesc) = 0;
    virtual Ko44Exception ReadException(int n, bool first, bool trace) = 0;
    virtual Ko44Process ReadProcess(std::uint32_t wdesc, Ko44ProcessKind kind) = 0;
    virtual bool ValidProcess(std::uint32_t wdesc) = 0;
    virtual bool Interrupted(std::uint32_t status) = 0;
    virtual void ExceptionHandler(bool first, int n, std::uint32_t stackBase, std::uint32_t stackSize) = 0;
};

class Ko44Kernel {
  public:
    enum class ExceptionMode { Refresh, Update };

    // Learns the kernel's configuration; never fails (what cannot be learnt gets a warning and a
    // default).
    Ko44Kernel(TargetServices &target, Ko44Core &core, int verbose);
    Ko44Kernel(const Ko44Kernel &) = delete;
    Ko44Kernel &operator=(const Ko44Kernel &) = delete;

    Ko44Task *CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state);
    // IdentifyTask(iptr, wptr) of the variant named in the trace lines.
    std::unique_ptr<RtosTask> IdentifyTask(const char *variant, std::uint32_t iptr, std::uint32_t wptr);
    int InterruptLevels();
    // The number of exceptions: the core's traps and the interrupt levels.
    int ExceptionCount(int traps);
    // Marks the preempted task of each priority in the kernel's task queue state at base.
    void UpdatePreempted(std::uint32_t base);
    void RefreshTaskList();
    void UpdateAllTasks();
    void UpdateTaskFromProcess(const Ko44Process &process, const char *state);
    void ExceptionListIterator(ExceptionMode mode, const char *text);

    // The iteration over the nodes.
    // Ends an update (UpdateAllTasks and what the core adds) and starts the iteration.
    void StartIteration() {
        fresh_ = false;
        cursor_ = nodes_.begin();
    }
    std::unique_ptr<RtosTask> CurrentCopy() const;
    void NextNode() {
        if (cursor_ != nodes_.end())
            ++cursor_;
    }
    void SetIdentify() { identify_ = true; }
    // The first node whose range holds the key, or none.
    Ko44Task *Find(std::uint32_t key);

    bool Debug() const { return debug_; }
    bool Verbose() const { return verbose_; }
    int Version() const { return version_; }
    int Priorities() const { return priorities_; }
    int MaxIterations() const { return maxIterations_; }
    const Ko44ClassTable &Classes() const { return classes_; }

    // Target reads that report success.
    bool ReadWord(std::uint32_t address, std::uint32_t *value);
    bool ReadWords(std::uint32_t address, int count, std::uint32_t *buffer);
    bool Lookup(const char *name, std::uint32_t *address);
    // A warning through Printf and again on standard output.
    void WarnTwice(const char *text);
    // Whether a walk whose count (from 1) is `count` has reached the bound; warns when so.
    bool Bounded(int count, const char *walk);
    // A trace line on standard output while KO44Debug is set.
    void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));

  private:
    Ko44Task &NewNode(std::uint32_t iptr, std::uint32_t wptr);
    Ko44Task *RefreshTaskFromTaskPtr(std::uint32_t task);
    void RefreshTaskFromException(int n, std::uint32_t stackBase, std::uint32_t stackSize);
    void UpdateJoins();
    void UpdateSemaphores();

    TargetServices &target_;
    Ko44Core &core_;
    bool debug_ = false;
    bool verbose_ = false;
    int priorities_ = 16;
    int maxIterations_ = kMaxIterations;
    int version_ = 2;
    std::list<std::unique_ptr<Ko44Task>> nodes_;
    std::list<std::unique_ptr<Ko44Task>>::iterator cursor_ = nodes_.end();
    int interruptLevels_ = 0;
    bool identify_ = false;
    // Set while an update runs on a list it has just refreshed.
    bool fresh_ = false;
    Ko44ClassTable classes_;
};

// The maximum loop iterations from the text of KO44MaxLoopIterations: a strict decimal number of at
// least 1, else the default.
int Ko44MaxIterations(const char *text);
