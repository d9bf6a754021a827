// The USB interface unit as the emulator publishes it for the USB platform (platform/zunusb): a
// directory $QP44_UNITS/zun/<instance id>/ with its four pipes. The loader speaks over the boot
// pipes (PIPE3 in, PIPE2 out); the monitor over the data pipes (PIPE1 in, PIPE0 out) in CRC frames,
// announcing debug-unit messages itself. Every pipe request and every write is logged.
#pragma once

#include "platform/unitwire/unitwire.h"
#include "tests/tools/unitemu/loaderengine.h"
#include "tests/tools/unitemu/servingthread.h"
#include "tests/tools/unitemu/unitengine.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PipeLogEntry {
    int pipe = 0;         // 0 to 3
    char what = 0;        // 'Q' a request, 'D' a write
    unsigned code = 0;    // 'Q': the request's code
    Bytes bytes;          // 'Q': its input
    std::size_t size = 0; // 'D': the bytes written
};

class ZunUsbUnit {
  public:
    // Publishes the unit under directory/zun/instanceId.
    ZunUsbUnit(const std::string &directory, const std::string &instanceId, LoaderBehaviour loader = {});
    ~ZunUsbUnit();
    ZunUsbUnit(const ZunUsbUnit &) = delete;
    ZunUsbUnit &operator=(const ZunUsbUnit &) = delete;

    bool Listening() const;
    void WithEngine(const std::function<void(UnitEngine &)> &change);
    // A debug-unit message sent unasked on the data pipe.
    void SendDcuMessage(Bytes message);
    std::vector<PipeLogEntry> PipeLog();
    std::vector<LoaderLogEntry> LoaderLog();
    std::vector<UnitLogEntry> MonitorLog();
    // Ends the unit: its pipes and its directory go.
    void Stop();

  private:
    void Serve();
    void Received(int pipe, unsigned char type, const std::string &bytes);
    void SendOn(int pipe, const Bytes &bytes);
    void RunFrames();

    std::string directory_;
    std::array<std::unique_ptr<unitwire::UnitListener>, 4> listeners_;
    std::array<int, 4> hosts_{-1, -1, -1, -1};
    std::mutex mutex_;
    LoaderBehaviour loaderBehaviour_;
    std::vector<LoaderLogEntry> loaderLog_;
    std::unique_ptr<LoaderEngine> loader_;
    UnitEngine engine_;
    std::vector<PipeLogEntry> pipeLog_;
    Bytes input_;
    std::vector<std::pair<int, Bytes>> outbox_;
    ServingThread serving_;
};
