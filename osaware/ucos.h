// uC/OS on a C2 core: one task per priority, from the kernel's priority table of task control blocks
// and a table of workspace ranges that the target program provides.
#pragma once

#include "osaware/variants.h"

class UcosTask : public RegisterTask {
  public:
    void PrintRegisters(std::string &out) override;
    int SameTask(RtosTask *other) override;
    int Matches(std::uint32_t key) override;

    std::uint32_t status = 0;
};

class C2UcosInterface : public C2RtlInterface {
  public:
    static constexpr std::uint32_t kPriorities = 64;

    // Fails (ok false) when either table symbol is missing.
    C2UcosInterface(TargetServices *target, CommandServices *commands, bool &ok);
    void FindTasks() override { index_ = 0; }
    std::unique_ptr<RtosTask> CurrentTask() override;
    void NextTask() override { ++index_; }
    void EndTaskIteration() override { index_ = 0; }
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr, const char *state) override;

  protected:
    // The "priority" register lands in the status word.
    void SetPriority(RtosTask *task, std::uint32_t priority) override;

  private:
    struct Range {
        bool used;
        std::int32_t low, high;
    };
    Range WorkspaceRange(std::uint32_t priority);

    std::uint32_t ranges_ = 0;
    std::uint32_t table_ = 0;
    std::uint32_t index_ = 0;
};
