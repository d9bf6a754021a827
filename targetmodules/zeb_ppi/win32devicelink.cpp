/*
 * Moves the monitor's data over the IEEE-1284 port and boots the unit through that same port. Open
 * brings up the port, then runs the boot sequence if an image was given, and sets opened_ once
 * both have succeeded; Close, Read and Write refuse to work without it. Failures leave a code
 * through SetError and return 0.
 */
#include "targetmodules/zeb_ppi/win32devicelink.h"

#include <cstring>

WIN32DeviceLink::WIN32DeviceLink(const char *bootImage, BootIdentity expected)
    : bootImage_(bootImage ? bootImage : ""), hasBootImage_(bootImage != nullptr), expected_(expected) {
    SetEventHandle(event_.Handle());
}

WIN32DeviceLink::~WIN32DeviceLink() { port_.Close(); }

int WIN32DeviceLink::Open(const char *resource) {
    if (opened_) {
        SetError(kLinkAlreadyOpen);
        return 0;
    }
    if (!port_.Open(resource)) {
        SetError(kLinkOpenFailed);
        return 0;
    }
    if (hasBootImage_) {
        // The loader speaks over the same connection, which stays open after the boot.
        auto connect = [this](ZebBootLoader &client) {
            return client.Connect(
                [this](void *buffer, int length) {
                    return port_.ReadBytes(buffer, length, kBootStallSeconds);
                },
                [this](const void *buffer, int length) {
                    return port_.WriteBytes(buffer, length, kBootStallSeconds);
                },
                [] {});
        };
        std::string text;
        int code = RunBootSequence(BootLoaderClient(), connect, resource, bootImage_.c_str(), expected_,
                                   BootFlavour::kParallel, &text);
        if (code != 0) {
            // Closed here directly, because opened_ is still 0 and Close would refuse.
            port_.Close();
            SetError(code, text.c_str());
            return 0;
        }
    }
    opened_ = 1;
    return 1;
}

int WIN32DeviceLink::Close() {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    port_.Close();
    opened_ = 0;
    return 1;
}

int WIN32DeviceLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    // There is nothing to arm on this port, so 0 comes back without an error being set.
    if (mode == kReadArm)
        return 0;
    int n;
    if (size < kUnit) {
        // The port moves at least a 32-byte unit.
        unsigned char unit[kUnit];
        // A 5-byte read moves 32 bytes, copies 5 and returns 5; the other 27 are dropped. A partly
        // moved unit counts as a failure.
        n = port_.ReadBytes(unit, kUnit, timeoutSeconds) == kUnit ? size : 0;
        if (n > 0)
            std::memcpy(buffer, unit, static_cast<std::size_t>(size));
    } else {
        n = port_.ReadBytes(buffer, size, timeoutSeconds);
    }
    if (n <= 0) {
        SetError(kLinkIoFailed);
        return 0;
    }
    return n;
}

int WIN32DeviceLink::Write(const void *buffer, int size, int timeoutSeconds, int) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    int n;
    if (size < kUnit) {
        // Zero-filled, so the padding sent after a short write is defined. The caller gets its own
        // size back, not 32.
        unsigned char unit[kUnit] = {};
        if (size > 0)
            std::memcpy(unit, buffer, static_cast<std::size_t>(size));
        n = port_.WriteBytes(unit, kUnit, timeoutSeconds) == kUnit ? size : 0;
    } else {
        n = port_.WriteBytes(buffer, size, timeoutSeconds);
    }
    if (n <= 0) {
        SetError(kLinkIoFailed);
        return 0;
    }
    return n;
}
