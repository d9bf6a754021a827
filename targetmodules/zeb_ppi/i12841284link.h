// The client of the IEEE-1284 parallel port driver: it opens and configures the port (ECP mode when
// the port has an extended control register), moves bytes with the driver's READ and WRITE requests
// under a stall clock, and puts the port back when it closes. Every message goes to standard output
// only while the trace switch (_QV_1284_Debug, read at open) is on.
#pragma once

#include "platform/os/event.h"
#include "platform/par1284/par1284.h"

#include <cstdint>
#include <memory>

class I12841284Link {
  public:
    // State bits.
    static constexpr int kHandleOpen = 1;
    static constexpr int kPortOpened = 2;
    static constexpr int kPortAcquired = 4;
    static constexpr int kPiece = 4096;

    ~I12841284Link() { Close(); }

    // "lpt<N>" with N at least 1: 1, or 0 when the port cannot be opened and set up.
    int Open(const char *resource);
    void Close();
    // n, or -1 when a piece could not be moved: a request failed, or nothing moved for more than
    // stallSeconds (0 or less: wait for ever).
    int ReadBytes(void *buffer, int n, int stallSeconds);
    int WriteBytes(const void *buffer, int n, int stallSeconds);

    int State() const { return state_; }

    // One request: true when the call succeeded and returned exactly outputSize bytes.
    bool SyncDriverCall(int request, const void *input, std::size_t inputSize, void *output,
                        std::size_t outputSize);

    // The request wrappers: false when the call failed or the status was not 0 (printed).
    bool SetOperationalInfo();
    bool SetTimeoutInfo(std::uint32_t first, std::uint32_t second);
    bool OpenPort(std::uint16_t port);
    bool ClosePort();
    bool AcquirePort();
    bool ReleasePort();
    bool SetMode(std::uint16_t mode, std::uint32_t *inForce);
    bool DetectCapabilities(std::uint32_t *capabilities);
    bool InputPort(std::uint16_t reg, std::uint8_t *value);
    bool OutputPort(std::uint16_t reg, std::uint8_t value);
    // Status 23 means nothing was in progress; they fail only when the call fails.
    bool CancelWrite();
    bool CancelRead();
    bool CancelSetMode();

  private:
    bool Status(const char *name, const unsigned char *output);
    bool Cancel(int request, const char *nothing, const char *name);
    int Transfer(int request, unsigned char *buffer, int n, int stallSeconds);

    std::unique_ptr<Par1284Device> device_;
    int isNt_ = 1;
    int state_ = 0;
    Event events_[2];
};

// The trace switch of every link.
bool Trace1284();
