// The far end of one monitor link, run in-process: a thread serves the unit's side of a packet
// socket pair with the unit engine, through the chosen framing. The other end becomes the host's
// device link.
#pragma once

#include "platform/os/event.h"
#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/framers.h"
#include "tests/tools/unitemu/unitengine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum class FramerKind { kCrc, kLength, kPacket };

std::unique_ptr<Framer> MakeFramer(FramerKind kind);
const char *FramerName(FramerKind kind);

class UnitEmulator {
  public:
    // The host's link signals arrivals (event mode) or not (polled mode).
    UnitEmulator(FramerKind framer, bool signalsArrivals);
    ~UnitEmulator();
    UnitEmulator(const UnitEmulator &) = delete;
    UnitEmulator &operator=(const UnitEmulator &) = delete;

    // The host's device link (once).
    std::unique_ptr<DeviceLink> TakeHostLink();
    // The host's transport link with the same framing, opened.
    std::unique_ptr<TransportLink> TakeHostTransport();

    // Runs a change of the unit's state under its lock.
    void WithEngine(const std::function<void(UnitEngine &)> &change);
    // A debug-unit message: sent at once in event mode, held in polled mode.
    void SendDcuMessage(Bytes message);
    void AddFault(UnitFault fault);
    // A copy of the log.
    std::vector<UnitLogEntry> Log();
    // Waits until the log holds at least count requests (false after the guard of seconds).
    bool WaitForLog(std::size_t count, int guardSeconds = 20);
    // Ends the unit: its end of the link closes.
    void Stop();

  private:
    void Serve();
    void SendUnsolicited();

    FramerKind framerKind_;
    bool signalsArrivals_;
    std::unique_ptr<DeviceLink> hostLink_;
    std::unique_ptr<DeviceLink> unitLink_;
    std::unique_ptr<Framer> unitFramer_;
    Event wake_{EventReset::kAuto};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable logged_;
    UnitEngine engine_;
    std::thread thread_;
};
