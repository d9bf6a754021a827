// Test doubles of the values tests.
#pragma once

#include <cstdint>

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
