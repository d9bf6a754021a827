/*
 * Joins a device link and a framer into one link that carries whole messages. Open prepares the
 * framer and then the device; Read and Write hand the device to the framer, which makes the
 * transport calls itself. Error codes climb the same path back, from device to framer to this
 * link, so a caller needs to ask only the outermost object.
 */
#include "targetmodules/monitor/devicelink.h"

#include "targetmodules/monitor/framers.h"

#include <sys/eventfd.h>

namespace {

// Keeps the eventfd calls away from plain descriptors: on a socket, the eight-byte counter would
// enter the data stream.
bool IsEvent(WaitHandle handle) {
    return handle.IsValid() &&
           (handle.kind == WaitKind::kAutoResetEvent || handle.kind == WaitKind::kManualResetEvent);
}

} // namespace

void DeviceLink::SignalEvent() {
    if (IsEvent(eventHandle_))
        ::eventfd_write(eventHandle_.fd, 1);
}

void DeviceLink::ClearEvent() {
    // Events are non-blocking: reading an unsignalled one fails at once and changes nothing.
    eventfd_t value;
    if (IsEvent(eventHandle_))
        ::eventfd_read(eventHandle_.fd, &value);
}

TransportLink::TransportLink(std::unique_ptr<DeviceLink> device, std::unique_ptr<Framer> framer)
    : device_(std::move(device)), framer_(std::move(framer)) {}

TransportLink::~TransportLink() = default;

WaitHandle TransportLink::GetEventHandle() {
    // The device link may change its handle while open (a reconnecting socket); ask it each time.
    return device_ ? device_->GetEventHandle() : DeviceLink::GetEventHandle();
}

int TransportLink::Open(const char *resource) {
    if (!device_ || !framer_) {
        SetError(kLinkNoStorage);
        return 0;
    }
    // The framer goes first, so its failure is reported before the device is touched.
    if (!framer_->Open()) {
        TakeError(*framer_);
        return 0;
    }
    if (!device_->Open(resource)) {
        TakeError(*device_);
        return 0;
    }
    // SignalEvent and ClearEvent work on the stored handle, not on GetEventHandle, so they need
    // this copy.
    SetEventHandle(device_->GetEventHandle());
    return 1;
}

int TransportLink::Close() {
    if (!device_ || !framer_) {
        SetError(kLinkNoStorage);
        return 0;
    }
    // The framer is closed whatever the device answers, but only the device's result is returned.
    int closed = device_->Close();
    framer_->Close();
    return closed;
}

int TransportLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!device_ || !framer_) {
        SetError(kLinkNoStorage);
        return 0;
    }
    int n = framer_->Read(*device_, buffer, size, timeoutSeconds, mode);
    // An armed read also returns 0, so a caller using kReadArm must not take 0 alone for a
    // failure.
    if (n == 0)
        TakeError(*framer_);
    return n;
}

int TransportLink::Write(const void *buffer, int size, int timeoutSeconds, int mode) {
    if (!device_ || !framer_) {
        SetError(kLinkNoStorage);
        return 0;
    }
    int n = framer_->Write(*device_, buffer, size, timeoutSeconds, mode);
    if (n == 0)
        TakeError(*framer_);
    return n;
}

// Control codes bypass the framer. Without a device the answer is 0, which for
// kControlSignalsArrivals means that arrivals are not signalled.
int TransportLink::Control(int code, int value) { return device_ ? device_->Control(code, value) : 0; }
