// KO/44 on the C2 core: the processor's processes and hardware queues of c2rtlmulti, joined with
// the KO/44 kernel model, for which it supplies how the C2 core keeps the kernel's task queue,
// channels, traps and interrupts.
#pragma once

#include <array>
#include <memory>

#include "osaware/ko44.h"

class C2Ko44Task : public Ko44Task {
  public:
    std::unique_ptr<Ko44Task> Copy() const override;

  protected:
    void PrintExceptionLine(std::string &out) const override;
};

class C2Ko44Interface : public C2RtlMultiInterface, public Ko44Core {
  public:
    C2Ko44Interface(TargetServices *target, CommandServices *commands, int verbose);

    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) override;
    std::unique_ptr<RtosTask> IdentifyTask() override;
    void FindTasks() override;
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override;
    void EndTaskIteration() override {}
    // The KO/44 object printers.
    int Print(const char *typeName, std::uint32_t address) override;
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

    Ko44Kernel &Kernel() { return kernel_; }

    // Ko44Core
    Ko44Task *CreateNodeTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;
    std::unique_ptr<Ko44Task> NewTaskNode() override;
    bool ExceptionValid(int) override { return true; }
    int ExceptionCount() override;
    int FirstInterrupt() override { return 8; }
    std::string ExceptionName(int n) override;
    Ko44QueueState ReadQueueState(std::uint32_t base, int priority) override;
    Ko44Descriptor ReadDescriptor(std::uint32_t tdesc) override;
    Ko44Exception ReadException(int n, bool first, bool trace) override;
    Ko44Process ReadProcess(std::uint32_t wdesc, Ko44ProcessKind kind) override;
    bool ValidProcess(std::uint32_t wdesc) override { return wdesc != 0 && wdesc != kNoProcess; }
    bool Interrupted(std::uint32_t status) override { return (status & 0x80000000u) != 0; }
    void ExceptionHandler(bool first, int n, std::uint32_t stackBase, std::uint32_t stackSize) override;

  protected:
    // The model's update with the C2 core's own queues: the kernel's task queue and channel list.
    void UpdateAllTasks();
    void UpdateTaskQueue();
    void UpdateChannels();

    Ko44Kernel kernel_;
    // The channel class table.
    std::array<std::uint32_t, 2> channelClasses_{};
    // The interrupt controller's exec register, read once per exception walk.
    std::uint32_t execRegister_ = 0;
};
