// One monitor message being built or read: an opcode byte, then fields without gaps. Words are
// 4 bytes little-endian, a boolean one byte (only 1 reads as true), a string its characters and a
// NUL, a byte block raw bytes whose length travelled before it as a word.
#pragma once

#include "targetmodules/monitor/linkerror.h"

#include <cstdint>
#include <vector>

class DeviceLink;

class MessageBuffer : public LinkError {
  public:
    static constexpr int kCapacity = 4096;

    MessageBuffer() : data(kCapacity, 0), capacity(kCapacity) {}

    // Each failure records its code and returns 0.
    int BeginWrite();
    int BeginRead();
    int PutByte(std::uint8_t value);
    int PutWord(std::uint32_t value);
    int PutBool(bool value);
    int PutString(const char *text);
    // Appends as many of the n bytes as fit and returns that count.
    int PutBytes(const void *source, int n);
    int GetByte(std::uint8_t *value);
    int GetWord(std::uint32_t *value);
    int GetBool(bool *value);
    // -5 when the string and its NUL need more than size bytes, -4 when it runs past the end.
    int GetString(char *destination, int size);
    // Copies as many of the n bytes as are left and returns that count.
    int GetBytes(void *destination, int n);

    // Writes the whole message through the link; 0 and the link's code on a short write.
    int Send(DeviceLink &link, int timeoutSeconds, int mode);
    // Reads one message of up to capacity bytes; its count becomes length (0 takes the link's code).
    int Receive(DeviceLink &link, int timeoutSeconds, int mode);

    const unsigned char *Data() const { return data.data(); }
    int Remaining() const { return length - readPos; }

    std::vector<unsigned char> data;
    int capacity;
    int length = 0;
    int writePos = 0;
    int readPos = 0;
    int bigEndian = 0;

  private:
    bool Fits(int n);
    bool Available(int n);
};
