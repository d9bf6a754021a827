// The three framings of a monitor message on a byte transport.
//
// CrcFramer:    fixed 1,032-byte frames: a 1,024-byte payload area, a big-endian word (bit 31 on the
//               last frame of a message, bits 0-30 the bytes carried) and a big-endian CRC-32.
// LengthFramer: a 4-byte little-endian length, then the message.
// PacketFramer: packets of at most 1,032 bytes: a little-endian 16-bit N + 6, 0x8C, three reserved
//               bytes, 1 on the last packet of a message, one reserved byte, then N data bytes.
#pragma once

#include "targetmodules/monitor/devicelink.h"

#include <cstdint>
#include <span>
#include <vector>

class Framer : public LinkError {
  public:
    virtual int Open() = 0;
    virtual int Close() = 0;
    // The message length, 0 on failure or when nothing was read.
    virtual int Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) = 0;
    // The length, 0 on failure.
    virtual int Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int mode) = 0;
};

class CrcFramer : public Framer {
  public:
    static constexpr int kPayloadSize = 1024;
    static constexpr int kFrameSize = kPayloadSize + 8;
    static constexpr std::uint32_t kPolynomial = 0x04C11DB7;
    static constexpr std::uint32_t kPreset = 0xFFFFFFFF;
    static constexpr std::uint32_t kLastFrame = 0x80000000;

    int Open() override;
    int Close() override;
    int Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int mode) override;

    // The register after running the rule over the bytes, inverted: the CRC of a frame whose CRC
    // field is zero, and 0 for a received frame that checks. The table is built on first use.
    static std::uint32_t Compute(std::span<const unsigned char> bytes);

  private:
    std::vector<unsigned char> receiveFrame_;
    std::vector<unsigned char> sendFrame_;
};

class LengthFramer : public Framer {
  public:
    explicit LengthFramer(int minimumLength = 0) : minimumLength(minimumLength) {}

    int Open() override;
    int Close() override { return 1; }
    int Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int mode) override;

    // The length of a message whose body has not arrived yet (0 when none).
    std::uint32_t pendingLength = 0;
    // Shorter messages are padded up to it on the wire.
    int minimumLength;
};

class PacketFramer : public Framer {
  public:
    static constexpr int kHeaderSize = 8;
    static constexpr int kMaxData = 1024;
    static constexpr int kMaxPacket = kHeaderSize + kMaxData;
    static constexpr unsigned char kMarker = 0x8C;
    // Failed reads in a row that a message already begun survives.
    static constexpr int kMaxRetries = 3;

    int Open() override { return 1; }
    int Close() override { return 1; }
    int Read(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(DeviceLink &device, const void *data, int length, int timeoutSeconds, int mode) override;

    // One device call each, in mode 0; true when it moved more than 0 bytes. ReadPacket gives the
    // count read in received when asked.
    bool ReadPacket(DeviceLink &device, void *buffer, int size, int timeoutSeconds, int *received = nullptr);
    bool WritePacket(DeviceLink &device, const void *buffer, int size, int timeoutSeconds);
};
