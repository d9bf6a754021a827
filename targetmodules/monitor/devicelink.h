// Device links move bytes over one transport; a transport link joins one device link with the
// framer that cuts whole messages into the transport's units and puts them together again.
#pragma once

#include "platform/os/event.h"
#include "targetmodules/monitor/linkerror.h"

#include <memory>

class Framer;

// Read modes.
enum : int {
    kReadPlain = 0,   // an ordinary read
    kReadArm = 1,     // arm an asynchronous read and return 0 at once
    kReadCollect = 2, // collect an armed read (a link that cannot arm reads as in mode 0)
};

// Control codes.
enum : int {
    kControlSignalsArrivals = 1, // non-zero when the link signals arriving data through its event
};

// Time-outs are in seconds; kNoTimeout waits for ever.
inline constexpr int kNoTimeout = -1;

class DeviceLink : public LinkError {
  public:
    // The handle the debugger waits on; not valid until the link is opened.
    virtual WaitHandle GetEventHandle() { return eventHandle_; }
    ~DeviceLink() override = default;
    // 1 on success, else 0 with the error recorded.
    virtual int Open(const char *resource) = 0;
    virtual int Close() = 0;
    // The number of bytes read or written, 0 on failure.
    virtual int Read(void *buffer, int size, int timeoutSeconds, int mode) = 0;
    virtual int Write(const void *buffer, int size, int timeoutSeconds, int mode) = 0;
    virtual int Control(int code, int value) = 0;

    void SetEventHandle(WaitHandle handle) { eventHandle_ = handle; }
    // Set and reset the event when the handle is an event (nothing for a plain descriptor).
    void SignalEvent();
    void ClearEvent();

  private:
    WaitHandle eventHandle_;
};

class TransportLink : public DeviceLink {
  public:
    // Takes both components (either may be missing: Open then fails with -2).
    TransportLink(std::unique_ptr<DeviceLink> device, std::unique_ptr<Framer> framer);
    ~TransportLink() override;

    WaitHandle GetEventHandle() override;
    int Open(const char *resource) override;
    int Close() override;
    // One whole message per call.
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int code, int value) override;

    DeviceLink *Device() const { return device_.get(); }
    Framer *GetFramer() const { return framer_.get(); }

  private:
    std::unique_ptr<DeviceLink> device_;
    std::unique_ptr<Framer> framer_;
};
