// The device link of the USB interface unit: the unit is booted through its loader over its boot
// pipes, then the data moves over its data pipes. Units are found in the platform's catalog and
// keep a stable name ("ZUN<n>") in the settings store; a resource names a unit by that name, by its
// serial number, or as "usb" when exactly one unit is present. The link signals arriving data.
#pragma once

#include "platform/os/event.h"
#include "platform/zunusb/zunusb.h"
#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/zebbootloader.h"

#include <string>

// One connection to a unit: a read pipe and a write pipe with their events, and two more events.
struct UsbConnection {
    zunusb::Pipe readPipe;
    zunusb::Pipe writePipe;
    Event readEvent;
    Event writeEvent;
    Event extra[2];
};

// The default and the largest piece of one pipe transfer.
inline constexpr int kDefaultMaximumTransferSize = 8192;

// The unit the resource names: its device path, or empty when none matches. Units seen for the
// first time are named and stored.
std::string LookUpUnit(const char *resource);
// The largest piece of one transfer (read from the store once per process).
int MaximumTransferSize();
// For the tests: read the store again on the next call.
void ForgetMaximumTransferSize();

bool OpenConnection(UsbConnection &connection, const char *resource, const char *readPipe,
                    const char *writePipe);
void CloseConnection(UsbConnection &connection);
// n, or 0 when a wait ran out (timeout 0: waits for ever), or -1 on a closed connection.
int ReadPipe(UsbConnection &connection, void *buffer, int n, int timeoutSeconds);
int WritePipe(UsbConnection &connection, const void *buffer, int n, int timeoutSeconds);

class ZunHostUSBLink : public DeviceLink {
  public:
    static constexpr int kBootSeconds = 60;

    ZunHostUSBLink(const char *bootImage, BootIdentity expected);
    ~ZunHostUSBLink() override;

    int Open(const char *resource) override;
    int Close() override;
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int code, int) override { return code == kControlSignalsArrivals ? 1 : 0; }

  private:
    UsbConnection data_;
    int opened_ = 0;
    std::string bootImage_;
    bool hasBootImage_;
    BootIdentity expected_;
    int armedCount_ = 0;
};
