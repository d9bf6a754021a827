// The TCP role of the emulated interface unit: its loader on port 9735 of one address and its data
// port 9737, where the host first sends a 120-byte identification record and then length-framed
// monitor messages for the unit engine.
#pragma once

#include "platform/os/event.h"
#include "tests/tools/unitemu/emuboard.h"
#include "tests/tools/unitemu/loaderengine.h"
#include "tests/tools/unitemu/unitengine.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class UnitTcpServer {
  public:
    // Listens on address:9735 and address:9737; Listening() tells whether both could be bound. A unit
    // on the machine that serves the same address (of this process or another) is waited for first.
    explicit UnitTcpServer(const std::string &address);
    ~UnitTcpServer();
    UnitTcpServer(const UnitTcpServer &) = delete;
    UnitTcpServer &operator=(const UnitTcpServer &) = delete;

    bool Listening() const { return loaderListener_ >= 0 && dataListener_ >= 0; }

    void SetLoader(const LoaderBehaviour &behaviour);
    std::vector<LoaderLogEntry> LoaderLog();
    // The identification records received, one per data connection.
    std::vector<std::vector<unsigned char>> Records();
    int DataConnections();

    void WithEngine(const std::function<void(UnitEngine &)> &change);
    std::vector<UnitLogEntry> Log();
    bool WaitForLog(std::size_t count, int guardSeconds = 20);
    void AddFault(UnitFault fault);
    // A debug-unit message sent unasked; with pauseMilliseconds above 0 its length word goes first
    // and its body after the pause.
    void SendDcuMessage(Bytes message, int pauseMilliseconds = 0);
    // Ends the unit at once: every connection and listener closes (an emulator killed).
    void Stop();

    // Waits (at most the guard) until the host's data connection has closed and everything it sent
    // before has been served; false after the guard.
    bool WaitForHostGone(int guardMilliseconds);

    // Puts a board behind the unit: its processor then runs in turns of the serving loop.
    void LoadBoard(BoardDescription description);
    std::vector<std::string> BoardLog();

  private:
    void Serve();
    void ServeLoader(int fd);
    bool ServeData(int fd);
    void SendUnsolicited(int fd);
    // The board's turn and the messages it queued (under the lock); false when the host's connection
    // is to close (the board vanished, or its program ended the run).
    bool TurnBoard(std::vector<Bytes> *messages);
    bool SendAll(int fd, const std::vector<Bytes> &messages);

    int claim_ = -1; // before the listeners: the address is claimed first
    int loaderListener_ = -1;
    int dataListener_ = -1;
    int dataFd_ = -1;
    std::atomic<bool> hostConnected_{false};
    Event wake_{EventReset::kAuto};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable logged_;
    LoaderBehaviour loader_;
    std::vector<LoaderLogEntry> loaderLog_;
    std::vector<std::vector<unsigned char>> records_;
    int dataConnections_ = 0;
    UnitEngine engine_;
    std::unique_ptr<EmulatedBoard> board_;
    std::vector<std::pair<Bytes, int>> unsolicited_;
    std::thread thread_;
};
