// The IEEE-1284 parallel port driver's request layer: a port opened by number, and requests, each
// with its number, its input and its output.
//
// Two backends, chosen by the port: the emulated driver when $QP44_UNITS/lpt<N> is a socket that
// the interface-unit emulator published, else the Linux parallel-port driver on /dev/parport<N-1>
// (ppdev). The requests travel as the control codes 0x162000 + 4 × n; every output starts with a
// 16-bit status, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum Par1284Request : int {
    kParSetOperationalInfo = 2,
    kParSetTimeoutInfo = 3,
    kParOpenPort = 4,
    kParClosePort = 5,
    kParAcquirePort = 6,
    kParReleasePort = 7,
    kParSetMode = 8,
    kParCancelSetMode = 10,
    kParWrite = 12,
    kParCancelWrite = 13,
    kParRead = 15,
    kParCancelRead = 17,
    kParInputPort = 21,
    kParOutputPort = 22,
    kParDetectCapabilities = 23,
};

constexpr unsigned Par1284Code(int request) { return 0x162000u + 4u * static_cast<unsigned>(request); }
constexpr int Par1284RequestOf(unsigned code) { return static_cast<int>((code - 0x162000u) / 4u); }

// The status of a cancel with nothing in progress.
inline constexpr std::uint16_t kParNoOperationInProgress = 23;
// Capability bit 0: an extended control register (ECP) is present.
inline constexpr std::uint32_t kParCapabilityEcr = 1;
// Port modes of SET_MODE.
inline constexpr std::uint16_t kParModeCompatible = 0;
inline constexpr std::uint16_t kParModeEcp = 2;
// The control register.
inline constexpr std::uint16_t kParControlRegister = 2;

// The input of READ and WRITE: the buffer and the byte count.
struct Par1284Transfer {
    void *buffer;
    std::uint32_t count;
};

class Par1284Device {
  public:
    virtual ~Par1284Device() = default;
    // One request by control code: false (errno set) when the call itself fails; else the output and
    // the bytes of it returned.
    virtual bool Control(unsigned code, const void *input, std::size_t inputSize, void *output,
                         std::size_t outputSize, std::size_t *returned) = 0;
};

// Opens the driver of the port (1 for lpt1): null with errno set when it cannot be opened.
std::unique_ptr<Par1284Device> OpenPar1284(int port);
