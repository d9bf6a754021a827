// Test doubles of the values tests.
#pragma once

#include <cstdint>
#include <memory>

#include "osaware/rtos.h"

// A kernel task whose iptr and wptr are its saved register pairs, so that what alters them moves it.
class PairTask : public RtosTask {
  public:
    PairTask(std::uint32_t iptr, std::uint32_t wptr) {
        registers = {{"iptr", iptr}, {"wptr", wptr}, {"areg", 0}};
    }
    int SameTask(RtosTask *other) override { return other == this; }
    int Matches(std::uint32_t) override { return 1; }
    std::uint32_t Iptr() override { return FindRegister("iptr") ? FindRegister("iptr")->value : 0x80000000u; }
    std::uint32_t Wptr() override { return FindRegister("wptr") ? FindRegister("wptr")->value : 0x80000000u; }
    int CanSuspend() override { return 0; }
    void Suspend() override {}
    void NoOp() override {}
};

// An awareness object that records the tasks whose registers it was given.
class RecordingAwareness : public RtosInterface {
  public:
    RecordingAwareness() : RtosInterface(nullptr, nullptr) {}
    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t, std::uint32_t) override { return nullptr; }
    std::unique_ptr<RtosTask> IdentifyTask() override { return nullptr; }
    void SetTaskRegisters(RtosTask *task) override { ++*updates, lastIptr = task->Iptr(); }
    void FindTasks() override {}
    std::unique_ptr<RtosTask> CurrentTask() override { return nullptr; }
    void NextTask() override {}
    void EndTaskIteration() override {}
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t, std::uint32_t, const char *) override {
        return nullptr;
    }

    int *updates = nullptr; // counted by the test, which outlives the object
    std::uint32_t lastIptr = 0;
};
