// The wire between a hardware stand-in (the parallel-port driver, the host link library) and an
// emulated interface unit.
//
// An emulated unit is published as a local packet socket named after its resource ("lpt1", "k910")
// in the directory that the environment variable QP44_UNITS names. Each packet on the socket starts
// with its type byte:
//
//   'H' unit -> host, first on every connection: the port mode byte (low four bits the port mode,
//       high four bits the access mode), then the text of the unit's driver version
//   'D' both ways: bytes of the unit's data stream, in order (an empty 'D' is a write of no bytes)
//   'R' host -> unit: reset the unit
//   'S' unit -> host: the reset has completed
//   'Q' host -> unit: a driver request: its number (4 bytes little-endian), then its input
//   'A' unit -> host: the answer to the last request: its output
//
// UnitConnection is the host's end: a thread receives the unit's packets, keeps its data bytes in
// order and tells the stand-in of every arrival, so the stand-in can complete its reads and signal
// its events.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace unitwire {

enum PacketType : unsigned char {
    kHello = 'H',
    kData = 'D',
    kReset = 'R',
    kResetDone = 'S',
    kRequest = 'Q',
    kAnswer = 'A',
};

// The largest packet either side sends (type byte included).
inline constexpr std::size_t kMaxPacket = 64 * 1024;

// A unit name holds letters, digits, '_', '-' and '.', and is neither "." nor "..": it names a file
// in the units directory and nothing else.
bool ValidUnitName(const std::string &name);
// The socket path of the unit: empty when QP44_UNITS is unset or the name is not valid.
std::string UnitPath(const std::string &name);

class UnitConnection {
  public:
    UnitConnection() = default;
    ~UnitConnection();
    UnitConnection(const UnitConnection &) = delete;
    UnitConnection &operator=(const UnitConnection &) = delete;

    // Connects to the published unit and waits (at most 5 s) for its hello; false when there is no
    // such unit or it does not greet.
    bool Open(const std::string &name);
    // The same for a socket named by its path.
    bool OpenPath(const std::string &path);
    // Ends the receiving thread and closes the socket.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Called on the receiving thread after each arrival (data, a completed reset, the unit gone),
    // with the connection's lock held: it may use the Locked functions below, and must not block.
    void SetNotify(std::function<void()> notify);

    // The port mode byte and the version text of the hello.
    std::uint8_t PortMode() const { return portMode_; }
    const std::string &Version() const { return version_; }

    // One packet of the type with the bytes; false when the unit has gone.
    bool Send(PacketType type, const void *data = nullptr, std::size_t size = 0);

    std::mutex &Mutex() { return mutex_; }
    // Waits with the lock held until the condition holds, the unit has gone or the milliseconds
    // (negative: for ever) have passed; the condition's last value (it is asked again at the end, so
    // one that takes something must remember that it did).
    bool WaitLocked(std::unique_lock<std::mutex> &lock, int milliseconds,
                    const std::function<bool()> &condition);

    // With the lock held: the data bytes waiting, taking and looking at them, the completed resets
    // counted since the last take, and whether the unit has gone.
    std::size_t AvailableLocked() const { return data_.size(); }
    std::size_t TakeLocked(void *buffer, std::size_t size);
    std::size_t PeekLocked(void *buffer, std::size_t size) const;
    void DiscardLocked(std::size_t size);
    int TakeResetsLocked();
    // The oldest answer not yet taken (false when none has come).
    bool TakeAnswerLocked(std::string *answer);
    bool GoneLocked() const { return gone_; }

  private:
    void Receive();

    int fd_ = -1;
    int stopFd_ = -1;
    std::uint8_t portMode_ = 0;
    std::string version_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<unsigned char> data_;
    int resets_ = 0;
    std::deque<std::string> answers_;
    bool gone_ = false;
    std::function<void()> notify_;
    std::thread thread_;
};

// The unit's end: accepts the hosts of one published unit.
class UnitListener {
  public:
    // Binds the socket at the path (an old socket there is replaced); IsListening() tells.
    explicit UnitListener(const std::string &path);
    ~UnitListener();
    UnitListener(const UnitListener &) = delete;
    UnitListener &operator=(const UnitListener &) = delete;

    bool IsListening() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // A connected host (close-on-exec), or -1.
    int Accept();

  private:
    int fd_ = -1;
    std::string path_;
};

// One packet on a connected unit socket: false when the peer has gone. ReceivePacket gives the type
// and the bytes behind it.
bool SendPacket(int fd, PacketType type, const void *data, std::size_t size);
bool ReceivePacket(int fd, unsigned char *type, std::string *bytes);

} // namespace unitwire
