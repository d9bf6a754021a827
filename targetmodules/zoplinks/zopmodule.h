// The module object of both parallel interface unit kinds: it finds the monitor image, opens the
// kind's device link (which resets the unit and boots the image), puts the packet framing over it and
// runs the monitor protocol. The zop units answer no private identity.
#pragma once

#include "targetmodules/monitor/tapmonitorservice.h"

#include <memory>

class ZopModule : public TapMonitorService {
  public:
    explicit ZopModule(DcuMessageSink *sink) : TapMonitorService(sink) { privateIdSupported = 0; }

    int Connect(const char *resource, const char *parameters) override;

  protected:
    // The kind's device link over the boot image (null when it cannot be made) and its class name.
    virtual std::unique_ptr<DeviceLink> MakeLink(const char *image) = 0;
    virtual const char *LinkClass() const = 0;
    // What the kind does with the opened link before the transport is built.
    virtual void StartReceiving(DeviceLink &) {}
};
