// The message link: messages of a code, an integer value and string arguments, sent whole over a
// pipe or any other byte stream between two processes.
//
// A frame is little-endian 32-bit words: the length of the rest of the frame, the code, the value,
// the argument count, then per argument its length and its bytes. A frame read from a peer is
// checked before anything is allocated for it: at most kMaxFrame bytes, at most kMaxArguments
// arguments, every argument inside the frame and nothing behind the last one. A frame that fails a
// check counts as the end of the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msglink {

inline constexpr uint32_t kMaxFrame = 1u << 20;
inline constexpr uint32_t kMaxArguments = 1024;

struct Message {
    int32_t code = 0;
    int32_t value = 0;
    std::vector<std::string> arguments;
};
using MessagePtr = std::unique_ptr<Message>;

MessagePtr buildMessage(int32_t code, int32_t value, std::vector<std::string> arguments = {});

// The frame of a message; empty when it would not pass a reader's checks.
std::string EncodeMessage(const Message &message);

// Writes the whole frame to a descriptor. False when the message is too large for a frame or the
// write fails (also when the reader has gone: that never raises SIGPIPE).
bool sendMessage(int fd, const Message &message);

enum class ReadEnd { kMessage, kEnd, kTimeout };

// Blocks until a whole message has been read. Null at the end of the stream, on a read error or on
// a malformed frame. With a time-out (milliseconds, -1 for none) the wait for each part of the
// frame is bounded; `end` tells a time-out from the end of the stream.
MessagePtr getMessage(int fd, int timeoutMilliseconds = -1, ReadEnd *end = nullptr);

} // namespace msglink
