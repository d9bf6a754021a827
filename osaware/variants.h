// The bare run-time variants: the tasks are the processes the processor's own scheduler knows, read
// from the processor registers and the hardware process queues. They are also the bases of the
// kernel variants.
#pragma once

#include <memory>

#include "osaware/rtos.h"

// The variant of that name (in the variant table's order), or none when the name is no variant or
// its construction failed.
std::unique_ptr<RtosInterface> MakeVariant(TargetServices *target, CommandServices *commands,
                                           const char *name, int verbose);

// The mark of "no process".
constexpr std::uint32_t kNoProcess = 0x80000000u;
// Every walk over a list read from the target stops after this many steps.
constexpr int kMaxIterations = 1000;

class PriorityTask : public RegisterTask {
  public:
    enum class Match { One, ByWptr, ByRange };
    explicit PriorityTask(Match match = Match::One) : match_(match) {}
    void PrintRegisters(std::string &out) override;
    int SameTask(RtosTask *other) override;
    int Matches(std::uint32_t key) override;

    std::uint32_t lowPriority = 0;

  private:
    Match match_;
};

class TdescTask : public RegisterTask {
  public:
    explicit TdescTask(bool byDescriptor = false) : byDescriptor_(byDescriptor) {}
    void PrintRegisters(std::string &out) override;
    int SameTask(RtosTask *other) override;
    int Matches(std::uint32_t key) override;

    std::uint32_t descriptor = 0xdeadbeef;
    bool descriptorValid = false;

  private:
    bool byDescriptor_;
};

class GptrTask : public RegisterTask {
  public:
    void PrintRegisters(std::string &out) override;
    std::uint32_t gptr = 0xdeadbeef;
};

class C2RtlInterface : public RtosInterface {
  public:
    using RtosInterface::RtosInterface;
    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void SetTaskRegisters(RtosTask *task) override;
    void FindTasks() override { done_ = 0; }
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override {}
    void EndTaskIteration() override {}
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  protected:
    // The executing process (state `executing`), else, when `shadow`, the interrupted one.
    std::unique_ptr<RtosTask> CurrentProcess(const char *executing, const char *interrupted, bool shadow);
    // Stores a process's priority in the task: the low-priority flag of the C2 task.
    virtual void SetPriority(RtosTask *task, std::uint32_t priority);
    // The warning printed when a walk reaches its bound.
    void WarnBound(const char *what);

    int done_ = 0;
};

class C2RtlMultiInterface : public C2RtlInterface {
  public:
    using C2RtlInterface::C2RtlInterface;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  protected:
    std::unique_ptr<PriorityTask> MakePriorityTask(PriorityTask::Match match, std::uint32_t iptr,
                                                   std::uint32_t wptr, const char *state);
    // The phase machine over the processor's processes and hardware queues, apart from the
    // iteration operations so that a derived variant can run it inside its own iteration.
    std::unique_ptr<RtosTask> PhaseCurrent();
    void PhaseNext();

    // The bound of each hardware queue walk.
    int maxIterations_ = kMaxIterations;
    int phase_ = 0;
    std::uint32_t end_ = kNoProcess;
    std::uint32_t cursor_ = kNoProcess;
    int second_ = 0;
    int steps_ = 0;
};

class C2RtlWsInterface : public C2RtlMultiInterface {
  public:
    C2RtlWsInterface(TargetServices *target, CommandServices *commands);
    ~C2RtlWsInterface() override;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    int Print(const char *typeName, std::uint32_t address) override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  private:
    static void Command(std::intptr_t self);
    // A process waiting at q: its task, made from its saved iptr.
    std::unique_ptr<RtosTask> Waiting(std::uint32_t q, const char *state);

    int processorDone_ = 0;
    std::uint32_t channelCursor_ = 0;
    std::uint32_t semaphoreCursor_ = 0;
    std::uint32_t queueCursor_ = kNoProcess;
    std::uint32_t queueBack_ = kNoProcess;
    int channelSteps_ = 0;
    int semaphoreSteps_ = 0;
    int queueSteps_ = 0;
};

class C1RtlInterface : public RtosInterface {
  public:
    using RtosInterface::RtosInterface;
    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void SetTaskRegisters(RtosTask *task) override;
    void FindTasks() override { done_ = 0; }
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override {}
    void EndTaskIteration() override {}
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  protected:
    // Stores the task descriptor in a task of the variant (a TdescTask here).
    virtual void SetDescriptor(RtosTask *task, std::uint32_t descriptor);

    int done_ = 0;
};

class C1TdescInterface : public C1RtlInterface {
  public:
    using C1RtlInterface::C1RtlInterface;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  protected:
    // The bound of the descriptor queue walk.
    int maxIterations_ = kMaxIterations;

  private:
    std::uint32_t back_ = kNoProcess;
    std::uint32_t cursor_ = kNoProcess;
    int steps_ = 0;
};

class SC1RtlInterface : public RtosInterface {
  public:
    using RtosInterface::RtosInterface;
    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void SetTaskRegisters(RtosTask *task) override;
    void FindTasks() override { done_ = 0; }
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override {}
    void EndTaskIteration() override {}
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  private:
    int done_ = 0;
};
