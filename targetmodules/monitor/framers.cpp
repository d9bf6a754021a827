/*
 * Cuts messages into transport units and rebuilds them, in three wire formats. Each framer makes
 * its own calls on the device it is handed and copies the device's error code when such a call
 * fails. CrcFramer and PacketFramer loop until a unit marked as last, while LengthFramer reads a
 * length and then one body. Only the first device read of a message gets the caller's mode; what
 * follows is read plainly. CrcFramer must be opened before use because Open allocates its frames.
 */
#include "targetmodules/monitor/framers.h"

#include "support/base/byteorder.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

using CrcTable = std::array<std::uint32_t, 256>;

// Entry i: i in the top byte, then eight shifts left, each adding the polynomial when the bit
// shifted out was 1. Built once per process.
const CrcTable &Table() {
    // The once flag lets several threads ask for the table at the same time: one builds it and the
    // others wait until it is complete.
    static CrcTable table;
    static std::once_flag built;
    std::call_once(built, [] {
        for (std::uint32_t i = 0; i < 256; ++i) {
            // For i = 1 the bit reaches the top after seven shifts, and the eighth shifts it out,
            // leaving just the polynomial: table[1] is 0x04C11DB7.
            std::uint32_t entry = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                entry = (entry & 0x80000000u) ? (entry << 1) ^ CrcFramer::kPolynomial : entry << 1;
            table[i] = entry;
        }
    });
    return table;
}

std::uint32_t GetU32BE(const unsigned char *p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void PutU32BE(unsigned char *p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

} // namespace

// Each byte enters at the low end of the register, so the last four bytes of a frame are only
// XORed in and never index the table. If a zero CRC field leaves the register at R, the sender
// stores ~R; the receiver then ends at R ^ ~R, all ones, and the inversion gives 0.
std::uint32_t CrcFramer::Compute(std::span<const unsigned char> bytes) {
    const CrcTable &table = Table();
    std::uint32_t reg = kPreset;
    for (unsigned char b : bytes)
        reg = ((reg << 8) | b) ^ table[reg >> 24];
    return ~reg;
}

int CrcFramer::Open() {
    // A non-empty frame also serves as the mark that the framer is open; Read and Write test for
    // it, and Close empties both.
    receiveFrame_.assign(kFrameSize, 0);
    sendFrame_.assign(kFrameSize, 0);
    // Builds the table now, so that the first message does not have to wait for it.
    Table();
    return 1;
}

int CrcFramer::Close() {
    receiveFrame_ = {};
    sendFrame_ = {};
    return 1;
}

int CrcFramer::Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int) {
    if (sendFrame_.empty()) {
        SetError(kLinkNotOpen);
        return 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    int done = 0;
    // A message of 2,500 bytes leaves as three frames carrying 1,024, 1,024 and 452 bytes, and the
    // last word is 0x800001C4. A length of 0 sends no frame.
    while (done < length) {
        int n = std::min(length - done, kPayloadSize);
        bool last = done + n == length;
        unsigned char *frame = sendFrame_.data();
        std::memcpy(frame, bytes + done, static_cast<std::size_t>(n));
        PutU32BE(frame + kPayloadSize, static_cast<std::uint32_t>(n) | (last ? kLastFrame : 0));
        // The field still holds the previous frame's CRC and must be zero while the new one is
        // computed.
        PutU32BE(frame + kPayloadSize + 4, 0);
        PutU32BE(frame + kPayloadSize + 4, Compute(sendFrame_));
        if (device.Write(frame, kFrameSize, timeoutSeconds, kReadPlain) != kFrameSize) {
            TakeError(device);
            return 0;
        }
        done += n;
    }
    return length;
}

int CrcFramer::Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) {
    if (receiveFrame_.empty()) {
        SetError(kLinkNotOpen);
        return 0;
    }
    auto *out = static_cast<unsigned char *>(buffer);
    int total = 0;
    for (;;) {
        if (device.Read(receiveFrame_.data(), kFrameSize, timeoutSeconds, mode) != kFrameSize) {
            TakeError(device);
            return 0;
        }
        if (mode == kReadArm)
            return 0;
        // The check covers the whole frame, count word included, so it has to pass before that
        // word is used to size a copy.
        if (Compute(receiveFrame_) != 0) {
            SetError(kLinkCrcError);
            return 0;
        }
        std::uint32_t word = GetU32BE(receiveFrame_.data() + kPayloadSize);
        std::uint32_t n = word & ~kLastFrame;
        // A frame that announces more than its payload area is as damaged as one with a bad CRC.
        if (n > kPayloadSize) {
            SetError(kLinkCrcError);
            return 0;
        }
        // The limit is the space left after earlier frames, not the full size of the buffer.
        if (n > static_cast<std::uint32_t>(size - total)) {
            SetError(kLinkTooLarge);
            return 0;
        }
        std::memcpy(out + total, receiveFrame_.data(), n);
        total += static_cast<int>(n);
        if (word & kLastFrame)
            return total;
        // Arming or collecting concerns the first frame only; the rest of the message is read in
        // the ordinary way.
        mode = kReadPlain;
    }
}

int LengthFramer::Open() {
    pendingLength = 0;
    return 1;
}

int LengthFramer::Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) {
    // Arming waits for the length word; with a body pending there is nothing to arm, and reading
    // the body here would hand it to a caller that ignores what an armed read returns.
    if (mode == kReadArm && pendingLength != 0)
        return 0;
    // A non-zero pendingLength means that an earlier call took the length word but did not get the
    // body, so this call goes straight to the body.
    if (pendingLength == 0) {
        unsigned char word[4];
        if (device.Read(word, 4, timeoutSeconds, mode) != 4) {
            TakeError(device);
            return 0;
        }
        if (mode == kReadArm)
            return 0;
        std::uint32_t length = GetU32LE(word);
        // The sign test comes first because a negative size would turn into a huge unsigned limit.
        if (size < 0 || length > static_cast<std::uint32_t>(size)) {
            SetError(kLinkTooLarge);
            return 0;
        }
        // An empty message has no body, and pendingLength stays 0 so that the next call expects a
        // new length word.
        if (length == 0)
            return 0;
        pendingLength = length;
    }
    int expected = static_cast<int>(pendingLength);
    // The body may be retried with a smaller buffer than the one the length was checked against.
    // The length stays pending, so a later call with enough room can still take the body.
    if (expected > size) {
        SetError(kLinkTooLarge);
        return 0;
    }
    if (device.Read(buffer, expected, timeoutSeconds, kReadPlain) != expected) {
        TakeError(device);
        return 0;
    }
    // Cleared only after the whole body has arrived; a failed read above leaves it set.
    pendingLength = 0;
    return expected;
}

// With a minimum of 64, a 10-byte message goes out as the length 64, the 10 bytes and 54 zeros.
// The result is still 10, because callers compare it with the length they passed.
int LengthFramer::Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int) {
    int n = std::max(length, minimumLength);
    unsigned char word[4];
    PutU32LE(word, static_cast<std::uint32_t>(n));
    if (device.Write(word, 4, timeoutSeconds, kReadPlain) != 4) {
        TakeError(device);
        return 0;
    }
    if (n == 0)
        return length;
    if (n == length) {
        if (device.Write(data, n, timeoutSeconds, kReadPlain) != n) {
            TakeError(device);
            return 0;
        }
        return length;
    }
    std::vector<unsigned char> padded(static_cast<std::size_t>(n), 0);
    if (length > 0)
        std::memcpy(padded.data(), data, static_cast<std::size_t>(length));
    if (device.Write(padded.data(), n, timeoutSeconds, kReadPlain) != n) {
        TakeError(device);
        return 0;
    }
    return length;
}

bool PacketFramer::ReadPacket(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int *received) {
    int n = device.Read(buffer, size, timeoutSeconds, kReadPlain);
    if (received)
        *received = n;
    return n > 0;
}

bool PacketFramer::WritePacket(DeviceLink &device, const void *buffer, int size, int timeoutSeconds) {
    return device.Write(buffer, size, timeoutSeconds, kReadPlain) > 0;
}

int PacketFramer::Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int) {
    if (length <= 0)
        return length;
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Zeroed once: the loop never writes the reserved bytes 3 to 5 and 7, so they stay 0 in each
    // packet.
    unsigned char packet[kMaxPacket] = {};
    int done = 0;
    while (done < length) {
        int n = std::min(length - done, kMaxData);
        // For 1,500 bytes the packets carry 1,024 and 476, with 1,030 and 482 in this field. The
        // field is two less than the packet's size.
        PutU16LE(packet, static_cast<std::uint16_t>(n + 6));
        packet[2] = kMarker;
        packet[6] = done + n == length ? 1 : 0;
        std::memcpy(packet + kHeaderSize, bytes + done, static_cast<std::size_t>(n));
        if (!WritePacket(device, packet, n + kHeaderSize, timeoutSeconds)) {
            TakeError(device);
            return 0;
        }
        done += n;
    }
    return length;
}

int PacketFramer::Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) {
    // This framer does not arm reads: it returns without touching the device.
    if (mode == kReadArm)
        return 0;
    auto *out = static_cast<unsigned char *>(buffer);
    unsigned char packet[kMaxPacket];
    int total = 0;
    int retries = 0;
    for (;;) {
        int received = 0;
        if (!ReadPacket(device, packet, kMaxPacket, timeoutSeconds, &received)) {
            TakeError(device);
            // Before any data the read simply failed; inside a message the next packet is awaited
            // again, a few times, and not at all once the link is gone: a unit that died inside a
            // message must not hold the reader for ever.
            int code = device.GetErrorCode();
            if (total == 0 || code == kLinkClosed || code == kLinkNotOpen || ++retries > kMaxRetries)
                return 0;
            continue;
        }
        // Only failures in a row count: three are survived and the fourth ends the read.
        retries = 0;
        int header = GetU16LE(packet);
        // A header out of range, or one announcing more than arrived, is refused before anything
        // is copied.
        if (received < kHeaderSize || header < 7 || header > kMaxData + 6 || header + 2 > received) {
            SetError(kLinkNoRoom);
            return 0;
        }
        // The range check above guarantees 1 to 1,024 data bytes here, so each accepted packet
        // moves the message forward.
        int n = header - 6;
        if (n > size - total) {
            SetError(kLinkTooLarge);
            return 0;
        }
        std::memcpy(out + total, packet + kHeaderSize, static_cast<std::size_t>(n));
        total += n;
        if (packet[6])
            return total;
    }
}
