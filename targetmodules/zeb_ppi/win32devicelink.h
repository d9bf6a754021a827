// The device link of the Ethernet interface unit on the parallel port: the IEEE-1284 link, the
// unit booted through its loader over the same connection when the link opens, and data moved in
// units of at least 32 bytes. It cannot signal arriving data: its event is set by the module's
// polling thread. (The class keeps the name its messages carry.)
#pragma once

#include "platform/os/event.h"
#include "targetmodules/monitor/devicelink.h"
#include "targetmodules/monitor/zebbootloader.h"
#include "targetmodules/zeb_ppi/i12841284link.h"

#include <string>

class WIN32DeviceLink : public DeviceLink {
  public:
    static constexpr int kUnit = 32;
    static constexpr int kBootStallSeconds = 2;

    // Without a boot image the link opens without booting.
    WIN32DeviceLink(const char *bootImage, BootIdentity expected);
    ~WIN32DeviceLink() override;

    // -13 already open, -9 when the port does not open, else the boot's code and text.
    int Open(const char *resource) override;
    // -14 when not open.
    int Close() override;
    // The time-out is the stall limit (-1: none). -14 when not open, -1 when the transfer fails.
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int, int) override { return 0; }

    I12841284Link &Port() { return port_; }

  private:
    I12841284Link port_;
    int opened_ = 0;
    std::string bootImage_;
    bool hasBootImage_;
    BootIdentity expected_;
    Event event_{EventReset::kManual};
};
