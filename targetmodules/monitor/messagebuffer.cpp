/*
 * Builds and reads one message in a fixed-size buffer, with separate write and read positions.
 * Each Put appends at writePos and moves length along, so Send always transmits exactly what has
 * been put so far. Receive replaces the contents and rewinds the read position, after which the
 * Get calls consume fields in the order they were put. Success does not clear an earlier error, so
 * the code has meaning only after a call has reported a failure or a short count.
 */
#include "targetmodules/monitor/messagebuffer.h"

#include "support/base/byteorder.h"
#include "targetmodules/monitor/devicelink.h"

#include <cstring>

// Comparing with the remaining room avoids adding n to the position, which could overflow for a
// large n.
bool MessageBuffer::Fits(int n) {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return false;
    }
    if (n > capacity - writePos) {
        SetError(kLinkNoRoom);
        return false;
    }
    return true;
}

// The bound is length, not capacity, so bytes left over from an earlier, longer message are never
// read.
bool MessageBuffer::Available(int n) {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return false;
    }
    if (n > length - readPos) {
        SetError(kLinkNoRoom);
        return false;
    }
    return true;
}

int MessageBuffer::BeginWrite() {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return 0;
    }
    writePos = 0;
    length = 0;
    return 1;
}

int MessageBuffer::BeginRead() {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return 0;
    }
    // Leaves length alone, so the same message can be read again from its start.
    readPos = 0;
    return 1;
}

int MessageBuffer::PutByte(std::uint8_t value) {
    if (!Fits(1))
        return 0;
    data[static_cast<std::size_t>(writePos++)] = value;
    length = writePos;
    return 1;
}

int MessageBuffer::PutWord(std::uint32_t value) {
    if (!Fits(4))
        return 0;
    unsigned char *p = data.data() + writePos;
    // For 0x12345678 this branch stores 12 34 56 78 and the other 78 56 34 12. GetWord tests the
    // same flag, so it must not change between writing and reading a message.
    if (bigEndian) {
        p[0] = static_cast<unsigned char>(value >> 24);
        p[1] = static_cast<unsigned char>(value >> 16);
        p[2] = static_cast<unsigned char>(value >> 8);
        p[3] = static_cast<unsigned char>(value);
    } else {
        PutU32LE(p, value);
    }
    writePos += 4;
    length = writePos;
    return 1;
}

int MessageBuffer::PutBool(bool value) { return PutByte(value ? 1 : 0); }

int MessageBuffer::PutString(const char *text) {
    // A null text is sent as an empty string, a single NUL.
    if (!text)
        text = "";
    int n = static_cast<int>(std::strlen(text)) + 1;
    if (!Fits(n))
        return 0;
    std::memcpy(data.data() + writePos, text, static_cast<std::size_t>(n));
    writePos += n;
    length = writePos;
    return 1;
}

int MessageBuffer::PutBytes(const void *source, int n) {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return 0;
    }
    if (n <= 0)
        return 0;
    int room = capacity - writePos;
    // With 10 bytes of room and n = 16, ten bytes are stored, the error is recorded and 10 is
    // returned. The caller must compare the count with n, since a cut block does not return 0.
    if (n > room) {
        SetError(kLinkNoRoom);
        n = room;
    }
    std::memcpy(data.data() + writePos, source, static_cast<std::size_t>(n));
    writePos += n;
    length = writePos;
    return n;
}

int MessageBuffer::GetByte(std::uint8_t *value) {
    if (!Available(1))
        return 0;
    *value = data[static_cast<std::size_t>(readPos++)];
    return 1;
}

int MessageBuffer::GetWord(std::uint32_t *value) {
    if (!Available(4))
        return 0;
    const unsigned char *p = data.data() + readPos;
    *value = bigEndian ? (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                             (static_cast<std::uint32_t>(p[2]) << 8) | p[3]
                       : GetU32LE(p);
    readPos += 4;
    return 1;
}

int MessageBuffer::GetBool(bool *value) {
    std::uint8_t byte;
    if (!GetByte(&byte))
        return 0;
    *value = byte == 1;
    return 1;
}

int MessageBuffer::GetString(char *destination, int size) {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return 0;
    }
    const unsigned char *start = data.data() + readPos;
    // The search stops at the end of the message, so an unterminated string is refused instead of
    // running into old bytes.
    const void *end = std::memchr(start, 0, static_cast<std::size_t>(length - readPos));
    if (!end) {
        SetError(kLinkNoRoom);
        return 0;
    }
    int n = static_cast<int>(static_cast<const unsigned char *>(end) - start) + 1;
    // The position has not moved yet, so the caller can try again with a larger buffer.
    if (n > size) {
        SetError(kLinkTooLarge);
        return 0;
    }
    std::memcpy(destination, start, static_cast<std::size_t>(n));
    readPos += n;
    return 1;
}

int MessageBuffer::GetBytes(void *destination, int n) {
    if (capacity == 0) {
        SetError(kLinkNoStorage);
        return 0;
    }
    if (n <= 0)
        return 0;
    int left = length - readPos;
    // A short block is handled as in PutBytes: what is left is copied, the error is recorded and
    // the smaller count is returned.
    if (n > left) {
        SetError(kLinkNoRoom);
        n = left;
    }
    std::memcpy(destination, data.data() + readPos, static_cast<std::size_t>(n));
    readPos += n;
    return n;
}

int MessageBuffer::Send(DeviceLink &link, int timeoutSeconds, int mode) {
    // This relies on the link returning the message length itself, not the number of bytes that
    // framing or padding put on the wire.
    if (link.Write(data.data(), length, timeoutSeconds, mode) != length) {
        TakeError(link);
        return 0;
    }
    return 1;
}

int MessageBuffer::Receive(DeviceLink &link, int timeoutSeconds, int mode) {
    length = link.Read(data.data(), capacity, timeoutSeconds, mode);
    // Rewinding here makes a separate BeginRead unnecessary after a receive.
    readPos = 0;
    if (length == 0)
        TakeError(link);
    return length;
}
