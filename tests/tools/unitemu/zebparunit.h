// The Ethernet interface unit on the parallel port, as the emulator publishes it for the IEEE-1284
// driver's request layer (platform/par1284): every driver request is answered with its status (and
// logged), the port reports the capabilities and mode it is told, and the data stream carries first
// the unit's loader conversation and then the monitor protocol in CRC frames, in polled mode.
#pragma once

#include "platform/unitwire/unitwire.h"
#include "tests/tools/unitemu/loaderengine.h"
#include "tests/tools/unitemu/servingthread.h"
#include "tests/tools/unitemu/unitengine.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ParRequestLogEntry {
    int request = 0;         // the request number n
    Bytes input;             // its input (READ and WRITE: the count only)
    std::uint32_t count = 0; // READ and WRITE: the bytes asked for
    std::uint32_t moved = 0; // READ and WRITE: the bytes moved
};

struct ParPortBehaviour {
    std::uint32_t capabilities = 1;   // bit 0: an extended control register
    std::uint32_t ecpModeInForce = 2; // the mode in force after SET_MODE(2)
    bool stopMoving = false;          // READ and WRITE move nothing
};

class ZebParUnit {
  public:
    // Publishes the unit as directory/name ("lpt1").
    ZebParUnit(const std::string &directory, const std::string &name, ParPortBehaviour port = {},
               LoaderBehaviour loader = {});
    ~ZebParUnit();
    ZebParUnit(const ZebParUnit &) = delete;
    ZebParUnit &operator=(const ZebParUnit &) = delete;

    bool Listening() const { return listener_ && listener_->IsListening(); }
    void SetPort(const ParPortBehaviour &port);
    std::uint8_t ControlRegister();
    void SetControlRegister(std::uint8_t value);

    void WithEngine(const std::function<void(UnitEngine &)> &change);
    // A debug-unit message the unit holds until it is polled.
    void HoldDcuMessage(Bytes message);
    std::vector<ParRequestLogEntry> Requests();
    std::vector<LoaderLogEntry> LoaderLog();
    std::vector<UnitLogEntry> MonitorLog();
    // Waits until the request log satisfies the test (false after the guard).
    bool WaitFor(const std::function<bool(const std::vector<ParRequestLogEntry> &)> &test,
                 int guardSeconds = 20);
    void Stop();

  private:
    void Serve();
    std::string Answer(const std::string &request);
    void Received(const unsigned char *data, std::size_t size);
    void RunFrames();

    std::string path_;
    std::unique_ptr<unitwire::UnitListener> listener_;
    int host_ = -1;
    std::mutex mutex_;
    std::condition_variable logged_;
    ParPortBehaviour port_;
    LoaderBehaviour loaderBehaviour_;
    std::vector<LoaderLogEntry> loaderLog_;
    std::unique_ptr<LoaderEngine> loader_;
    UnitEngine engine_;
    std::vector<ParRequestLogEntry> requests_;
    std::uint8_t control_ = 0x04;
    std::uint32_t mode_ = 0;
    Bytes input_;  // the host's bytes after the loader's conversation
    Bytes output_; // what the unit sends, waiting for READ requests
    ServingThread serving_;
};
