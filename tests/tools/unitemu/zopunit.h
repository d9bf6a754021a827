// The parallel interface unit (zop) of the emulator, published under a name in a units directory
// for the parallel port driver's and the host link library's stand-ins (platform/unitwire).
//
// After a reset the unit runs its boot monitor: it answers raw pokes {0, address, value} and raw
// peeks {1, address} (with the 4 bytes of the word) and takes an image stream, whose first word says
// which image it is. The monitor image then speaks the tap monitor protocol in packets of the packet
// framing; the loop-back image takes a control word and then runs the host tests (parameters
// messages, echoed or generated data) or answers the JTAG test with one boolean byte.
#pragma once

#include "platform/unitwire/unitwire.h"
#include "tests/tools/unitemu/bootimage.h"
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

// The address of the diagnostics area the dump reads.
inline constexpr std::uint32_t kZopDiagnosticsArea = 0x80001150;

struct ZopLogEntry {
    char what = 0;           // 'R' a reset, 'D' bytes written while booting, 'I' an image started
    std::size_t size = 0;    // 'D': the bytes of the write
    std::uint32_t image = 0; // 'I': the image's first word
};

struct ZopBehaviour {
    std::uint8_t portMode = 0x22; // interrupt access, byte port
    bool resetCompletes = true;   // false: a reset is never reported
    bool corrupting = false;      // the loop-back image changes a byte of what it sends
    bool jtagResult = true;       // the JTAG test's answer
    int answerLimit = -1;         // loop-back messages sent before the unit falls silent (-1: no limit)
};

class ZopUnit {
  public:
    // Publishes the unit as directory/name; Listening() tells whether it could.
    ZopUnit(const std::string &directory, const std::string &name, ZopBehaviour behaviour = {});
    ~ZopUnit();
    ZopUnit(const ZopUnit &) = delete;
    ZopUnit &operator=(const ZopUnit &) = delete;

    bool Listening() const { return listener_ && listener_->IsListening(); }
    void SetBehaviour(const ZopBehaviour &behaviour);

    // The unit's memory and monitor, changed under the unit's lock.
    void WithEngine(const std::function<void(UnitEngine &)> &change);
    // A debug-unit message the monitor sends unasked.
    void SendDcuMessage(Bytes message);
    std::vector<ZopLogEntry> Log();
    std::vector<UnitLogEntry> MonitorLog();
    int Connections();
    // Waits until the log holds an entry for which the test holds (false after the guard).
    bool WaitFor(const std::function<bool(const std::vector<ZopLogEntry> &)> &test, int guardSeconds = 20);
    // Ends the unit: the host's connection and the published name go.
    void Stop();

  private:
    enum class State { kBoot, kLoading, kMonitor, kLoopback, kDead };

    void Serve();
    void Accepted(int fd);
    void Received(const std::string &bytes);
    void Reset();
    void RunBootMonitor();
    void RunPackets();
    void OnMessage(const Bytes &message);
    void OnLoopbackMessage(const Bytes &message);
    void SendLoopback(Bytes data);
    // Queues a message in packets of the packet framing, or raw bytes; Flush sends what is queued
    // once the lock is given up.
    void QueueMessage(const Bytes &message, int delayMilliseconds = 0);
    void QueueData(Bytes bytes, int delayMilliseconds = 0);
    void Flush();

    std::string path_;
    std::unique_ptr<unitwire::UnitListener> listener_;
    int host_ = -1;
    std::mutex mutex_;
    std::condition_variable logged_;
    ZopBehaviour behaviour_;
    UnitEngine engine_;
    std::vector<ZopLogEntry> log_;
    int connections_ = 0;

    // The unit's state (the serving thread's, under the lock while it changes).
    State state_ = State::kBoot;
    Bytes input_;
    std::uint32_t loadingLeft_ = 0;
    std::uint32_t loadingImage_ = 0;
    Bytes message_;
    // The loop-back image.
    bool expectControl_ = true;
    bool testActive_ = false;
    int itersLeft_ = 0;
    int size_ = 0;
    bool doWrites_ = false;
    bool doReads_ = false;
    bool echo_ = false;
    unsigned char counter_ = 0;
    int loopbackSent_ = 0;
    std::vector<UnitOutput> outbox_;
    ServingThread serving_;
};
