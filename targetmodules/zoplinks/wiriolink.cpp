/*
 * Carries monitor packets and word access over one connection_ of the host link library, turning
 * its result codes into the 1-or-0 answers of a link. Open connects and, given an image, boots it;
 * the first Read or Write then switches to counted transfers. transferMode_ remembers that switch,
 * so Boot knows when it must go back to raw mode.
 */
#include "targetmodules/zoplinks/wiriolink.h"

#include "targetmodules/zoplinks/wirio.h"

#include <cstring>
#include <vector>

WirioLink::WirioLink(const char *bootImage)
    : bootImage_(bootImage ? bootImage : ""), hasBootImage_(bootImage != nullptr) {}

WirioLink::~WirioLink() { Close(); }

int WirioLink::Open(const char *resource) {
    if (connection_)
        return 0;
    // A new connection has not been switched yet; a 1 left from an earlier one would make
    // CountedTransfers skip the switch.
    transferMode_ = 0;
    if (wirio_Open("tcp", resource, &connection_) != 0) {
        connection_ = nullptr;
        return 0;
    }
    int handle = -1;
    if (wirio_GetWaitObject(connection_, &handle) == 0)
        SetEventHandle(WaitHandle{handle, WaitKind::kManualResetEvent});
    return hasBootImage_ ? Boot(bootImage_.c_str()) : 1;
}

int WirioLink::Boot(const char *path) {
    Control(kReset, 0);
    // Straight after Open the mode is still 0 and no switch is made; only a boot after counted
    // traffic needs one.
    if (transferMode_ != 0) {
        if (wirio_SetMode(connection_, kRawMode) != 0)
            return 0;
        transferMode_ = 0;
    }
    long written = 0;
    return wirio_CopyFileToLink(connection_, path, &written) == 0 ? 1 : 0;
}

bool WirioLink::CountedTransfers() {
    if (transferMode_ == 1)
        return true;
    if (wirio_SetMode(connection_, kCountedMode) != 0)
        return false;
    transferMode_ = 1;
    return true;
}

int WirioLink::Read(void *buffer, int size, int, int mode) {
    if (!connection_ || mode == kReadArm)
        return 0;
    if (!CountedTransfers())
        return 0;
    if (wirio_SetCountedReadBuf(connection_, buffer, size) != 0)
        return 0;
    int n = wirio_CountedRead(connection_);
    return n > 0 ? n : 0;
}

int WirioLink::Write(const void *buffer, int size, int, int) {
    if (!connection_ || !CountedTransfers())
        return 0;
    // The size is not passed on, only handed back as the count written.
    return wirio_CountedWrite(connection_, buffer) == 0 ? size : 0;
}

int WirioLink::Control(int code, int) {
    if (!connection_)
        return 0;
    switch (code) {
    case kControlSignalsArrivals:
        return 1;
    case kReset:
        return wirio_Reset(connection_) == 0 ? 1 : 0;
    case kTrace:
        wirio_SetTrace(true);
        return 0;
    default:
        return 0;
    }
}

int WirioLink::Close() {
    if (!connection_)
        return 0;
    wirio_Close(connection_);
    connection_ = nullptr;
    SetEventHandle(kNoWaitHandle);
    return 1;
}

int WirioLink::PokeWords(std::uint32_t address, int count, const std::uint32_t *values) {
    if (!connection_)
        return 0;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 4);
    // Lowest byte first whatever the host's order: 0x11223344 goes out as 44 33 22 11.
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<std::size_t>(4 * i + b)] = static_cast<unsigned char>(values[i] >> (8 * b));
    return wirio_Poke(connection_, 4, address, bytes.data(), count) == 0 ? 1 : 0;
}

int WirioLink::PeekWords(std::uint32_t address, int count, std::uint32_t *buffer) {
    if (!connection_)
        return 0;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 4);
    if (wirio_Peek(connection_, 4, address, bytes.data(), count) != 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char *w = &bytes[static_cast<std::size_t>(4 * i)];
        // The top byte is widened before its shift, since as an int a value of 0x80 or more would
        // reach the sign bit.
        buffer[i] = static_cast<std::uint32_t>(w[0] | w[1] << 8 | w[2] << 16) |
                    static_cast<std::uint32_t>(w[3]) << 24;
    }
    return 1;
}
