// KO/44 on the C1 core: the executing process and the queue of task descriptors of c1tdesc, joined
// with the KO/44 kernel model, for which it supplies how the C1 core keeps the kernel's task queue
// state, the software timer list, exceptions and nested interrupts.
#pragma once

#include <memory>

#include "osaware/ko44.h"

class C1Ko44Task : public Ko44Task {
  public:
    // The KO/44 line, the register lines, then the descriptor line when the descriptor is valid.
    void PrintRegisters(std::string &out) override;
    std::unique_ptr<Ko44Task> Copy() const override;

    std::uint32_t descriptor = 0xdeadbeef;
    bool descriptorValid = false;

  protected:
    void PrintExceptionLine(std::string &out) const override;
};

class C1Ko44Interface : public C1TdescInterface, public Ko44Core {
  public:
    C1Ko44Interface(TargetServices *target, CommandServices *commands, int verbose);

    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    void EndTaskIteration() override {}
    // The KO/44 object printers (the C1 core has no channels).
    int Print(const char *typeName, std::uint32_t address) override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

    Ko44Kernel &Kernel() { return kernel_; }

    // Ko44Core
    Ko44Task *CreateNodeTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;
    std::unique_ptr<Ko44Task> NewTaskNode() override;
    bool ExceptionValid(int n) override;
    int ExceptionCount() override;
    int FirstInterrupt() override { return 7; }
    std::string ExceptionName(int n) override;
    Ko44QueueState ReadQueueState(std::uint32_t base, int priority) override;
    Ko44Descriptor ReadDescriptor(std::uint32_t tdesc) override;
    Ko44Exception ReadException(int n, bool first, bool trace) override;
    Ko44Process ReadProcess(std::uint32_t wdesc, Ko44ProcessKind kind) override;
    bool ValidProcess(std::uint32_t wdesc) override;
    bool Interrupted(std::uint32_t status) override { return (status & 0x380000u) != 0; }
    void ExceptionHandler(bool first, int n, std::uint32_t stackBase, std::uint32_t stackSize) override;

  protected:
    void SetDescriptor(RtosTask *task, std::uint32_t descriptor) override;

    // The model's update with the C1 core's own lists: the task queue state, the software timer
    // list and the interrupts nested over the executing process.
    void UpdateAllTasks();
    void UpdateTaskQueueState();
    void UpdateTimerList();
    void UpdateNestedInterrupts();
    // The vector of exception n, read with its warning; false when it cannot be read.
    bool ReadVector(int n, std::uint32_t *vector);

    Ko44Kernel kernel_;
};
