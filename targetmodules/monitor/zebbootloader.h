// The client of the resident loader of the Ethernet and USB interface units: it asks for a pending
// error, asks which image runs, terminates an image of the wrong identity and loads the monitor image
// from the host. One client per module library; a device link binds it to its transport for one
// boot sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Loader commands.
enum BootCommand : std::uint32_t {
    kBootLoadImage = 0,
    kBootQueryImage = 1,
    kBootTerminate = 2,
    kBootQueryError = 5,
    kBootWaitReady = 8,
    kBootClose = 9,
};

struct BootIdentity {
    std::uint32_t id = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

class ZebBootLoader {
  public:
    static constexpr int kCommandSize = 128;
    static constexpr int kHeaderSize = 72;
    static constexpr int kReplySize = 532;
    static constexpr int kTextSize = 512;

    // Each moves the whole length: the count moved, 0 when the connection ended, negative on failure.
    using ReadFunction = std::function<int(void *buffer, int length)>;
    using WriteFunction = std::function<int(const void *buffer, int length)>;
    using CloseFunction = std::function<void()>;

    // Binds the transport; false with "Already connected" while connected.
    bool Connect(ReadFunction read, WriteFunction write, CloseFunction close);
    bool SendCommand(std::uint32_t number);
    // Exactly 532 bytes decode into the reply; else status 1 with "Comms failure", or "Connection
    // closed" when nothing came. True when the status is 0.
    bool ReadReply();
    // Command 5: the unit's text when an error is pending (code set), else none.
    const char *QueryError(int *code);
    // Command 1: the identity of the running image; its text when one runs, else none.
    const char *QueryImage(BootIdentity *identity);
    bool Terminate();
    bool WaitReady(int seconds);
    bool LoadImage(const char *path);
    // Command 9 and its reply when asked (and connected), then the transport's close.
    void Disconnect(bool sendClose);

    bool Connected() const { return connected_; }
    const char *Message() const { return message_; }
    void SetMessage(const char *format, ...) __attribute__((format(printf, 2, 3)));

    std::uint32_t status = 0;
    std::uint32_t words[4] = {};

  private:
    bool connected_ = false;
    ReadFunction read_;
    WriteFunction write_;
    CloseFunction close_;
    unsigned char command_[kCommandSize] = {};
    char message_[kTextSize] = {};
};

// The client of this library.
ZebBootLoader &BootLoaderClient();

// How the module ends a boot and words its failures.
enum class BootFlavour { kParallel, kUsb, kSocket };

// The boot sequence over a client that connect binds to its transport: 0 on success, else the
// link error code (-9 to -12) with its text in text.
int RunBootSequence(ZebBootLoader &client, const std::function<bool(ZebBootLoader &)> &connect,
                    const char *resource, const char *imagePath, BootIdentity expected, BootFlavour flavour,
                    std::string *text);

// Binds the client to a TCP connection to the loader's port of the resource (a dotted IPv4 address,
// else a host name); every read and write waits at most timeoutSeconds (negative: no limit).
bool ConnectBootLoaderOverTcp(ZebBootLoader &client, const char *resource, int port, int timeoutSeconds);

// A connected IPv4 TCP socket (close-on-exec) to the resource's port: -1 when the name does not
// resolve (unknownHost set) or the connection fails.
int ConnectTcp(const char *resource, int port, bool *unknownHost);
