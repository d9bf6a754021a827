// The device link of tm_zeb_soc: one TCP connection to the data port of the Ethernet interface
// unit, booted through its loader first and announced by a 120-byte identification record.
//
// Three layers: SocketLink holds the socket and moves bytes; ClientSocketLink connects to a host and
// has the boot hook (nothing to boot at that layer); ZebClientSocketLink boots the unit through its
// loader. The link's wait handle is the socket itself, readable when data or a hang-up arrives.
#pragma once

#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/zebbootloader.h"

#include <string>

inline constexpr int kZebLoaderPort = 9735;
inline constexpr int kZebDataPort = 9737;
inline constexpr int kIdentificationSize = 120;

class SocketLink : public DeviceLink {
  public:
    ~SocketLink() override;
    // Not open: -14; no socket or closed: -11; mode 1 returns 0; a time-out of 0 with nothing
    // waiting: -7; nothing within the time-out: -1.
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    // Not open: -14; no socket: -11; a failed send records -1.
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Close() override;
    int Control(int code, int) override { return code == kControlSignalsArrivals ? 1 : 0; }

    int Socket() const { return socket_; }

  protected:
    // False (not open: -14; no socket: -11) when the link cannot move bytes.
    bool Usable();

    int socket_ = -1;
    int opened_ = 0;
};

class ClientSocketLink : public SocketLink {
  public:
    explicit ClientSocketLink(int port) : port_(port) {}
    // Boots, connects to the port of the resource and sends the identification record.
    int Open(const char *resource) override;
    // The unit's boot before the data connection: 1 when there is nothing to do.
    virtual int Boot(const char *) { return 1; }

  private:
    int port_;
};

class ZebClientSocketLink : public ClientSocketLink {
  public:
    ZebClientSocketLink(std::string imagePath, BootIdentity expected, int timeoutSeconds)
        : ClientSocketLink(kZebDataPort), imagePath_(std::move(imagePath)), expected_(expected),
          timeoutSeconds_(timeoutSeconds) {}
    // The loader's boot sequence on port 9735 of the same resource.
    int Boot(const char *resource) override;

  private:
    std::string imagePath_;
    BootIdentity expected_;
    int timeoutSeconds_;
};

// The identification record: host name, user (USERNAME, else USER, else "user"), the local time in
// the asctime layout; each in 40 bytes, cut to 39 characters, zero behind.
void MakeIdentificationRecord(unsigned char record[kIdentificationSize]);
