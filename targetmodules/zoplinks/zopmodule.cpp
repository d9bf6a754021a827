/*
 * Builds the link stack from the bottom up: boot image, device link, framed transport, then the
 * monitor protocol over it. Each failure sets an error text and returns 0 before the old link is
 * replaced.
 */
#include "targetmodules/zoplinks/zopmodule.h"

#include "targetmodules/monitor/modulelibrary.h"

#include <new>

int ZopModule::Connect(const char *resource, const char *parameters) {
    std::string image = FindOnSearchPath("tapmntrs.btl");
    if (image.empty()) {
        SetError("cannot find tapmntrs.btl");
        return 0;
    }
    std::unique_ptr<DeviceLink> device = MakeLink(image.c_str());
    if (!device) {
        SetErrorf("cannot create %s", LinkClass());
        return 0;
    }
    if (!device->Open(resource)) {
        SetError("cannot open link");
        return 0;
    }
    StartReceiving(*device);
    // Taken before the device is moved into the transport, which is given the same handle below.
    WaitHandle handle = device->GetEventHandle();
    auto *transport = new (std::nothrow) TransportLink(std::move(device), std::make_unique<PacketFramer>());
    if (!transport) {
        SetError("cannot create TransportLink");
        return 0;
    }
    transport->GetFramer()->Open();
    transport->SetEventHandle(handle);
    delete link;
    link = transport;
    linkOpened = 1;
    return TapMonitorService::Connect(resource, parameters);
}
