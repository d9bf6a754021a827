// The host I/O bridge: the simulator's own host I/O service, reached by the INFORM escape and by a
// stand-alone write at debug-unit base + 2052, with callbacks over the simulator's console and its
// untraced memory accesses.
#pragma once

#include "hostio/hostio.h"

#include <cstdint>
#include <cstdio>

class Simulator;

class SimulatorHostIo final : public HostIoCallbacks {
  public:
    explicit SimulatorHostIo(Simulator &sim) : sim_(sim) {}

    void ProgramExit(std::int32_t status) override;
    std::uint32_t RemoteExecute(std::uint32_t length, std::uint32_t address, std::uint32_t argument3,
                                std::uint32_t argument4, std::uint32_t &result) override;
    int RequestLine(std::uint32_t length) override;
    int RequestKey() override;
    int PollKey(int &key) override;
    void WriteOut(std::uint32_t length, const char *text) override;
    void WriteError(std::uint32_t length, const char *text) override;
    bool ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) override;
    bool WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) override;

    // The console the target program uses (tests give streams of their own).
    std::FILE *input = stdin;
    std::FILE *output = stdout;
    std::FILE *error = stderr;

  private:
    // Whether every byte of the range is simulated memory that an untraced access reaches without
    // a report (so that a bad address in a request fails that request, not the run).
    bool Reachable(std::uint32_t address, std::uint32_t length, int kind) const;
    // How many of the length bytes from the address lie in one segment or binding (0: none).
    std::uint32_t ReachableAt(std::uint32_t address, std::uint32_t length, int kind) const;
    void Unsupported(const char *what);

    Simulator &sim_;
};
