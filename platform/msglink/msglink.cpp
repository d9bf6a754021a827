/*
 * Turns a message into one length-prefixed frame and back. Sending builds the complete frame in
 * memory and then writes it in a loop; receiving reads the length word, the rest of the header and
 * the body in turn, checking each before relying on it. Nothing is remembered between calls, so
 * the position in the stream is the sole link between one message and the next, and a failed read
 * can leave it in the middle of a frame.
 */
#include "platform/msglink/msglink.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace msglink {

namespace {

// Works by shifting, so the byte order does not depend on the host: 0x0000010C is appended as 0C
// 01 00 00.
void PutWord(std::string &frame, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((word >> shift) & 0xFF);
}

// Needs four readable bytes. The casts come before the shifts because a byte of 0x80 or more,
// promoted to int, would not fit when shifted by 24.
uint32_t WordAt(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Writes every byte with SIGPIPE blocked on this thread, so that a reader that has gone gives EPIPE
// instead of ending the program. A SIGPIPE raised by the write is taken back out of the pending set.
bool WriteAll(int fd, const std::string &bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the write is not ours to consume, so it is remembered here
    // and left in place below.
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    bool ok = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // A pipe may accept part of the buffer; the next pass goes on from here.
        done += static_cast<std::size_t>(n);
    }
    // This must happen before the old mask returns, or the pending SIGPIPE would be delivered at
    // that moment. The zero time-out keeps the call from blocking when no signal is pending, for
    // example because SIGPIPE is ignored.
    if (!ok && errno == EPIPE && !wasPending) {
        timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// Reads exactly `size` bytes. False at the end of the stream, on an error or a time-out.
bool ReadAll(int fd, unsigned char *into, std::size_t size, int timeoutMilliseconds, ReadEnd &end) {
    std::size_t done = 0;
    while (done < size) {
        // A negative time-out skips the poll and lets read block. Otherwise the time applies to
        // each wait for more bytes, not to the whole read.
        if (timeoutMilliseconds >= 0) {
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, timeoutMilliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                // The other failures leave `end` alone, so the caller has to preset it.
                end = ReadEnd::kTimeout;
                return false;
            }
            if (ready < 0)
                return false;
        }
        ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

MessagePtr buildMessage(int32_t code, int32_t value, std::vector<std::string> arguments) {
    auto message = std::make_unique<Message>();
    message->code = code;
    message->value = value;
    message->arguments = std::move(arguments);
    return message;
}

std::string EncodeMessage(const Message &message) {
    if (message.arguments.size() > kMaxArguments)
        return {};
    // Counts the code, value and argument count, but not the length word itself. Arguments of 3
    // and 5 bytes give 12 + 7 + 9 = 28, in a frame of 32 bytes.
    std::size_t length = 12;
    for (const std::string &argument : message.arguments)
        length += 4 + argument.size();
    if (length > kMaxFrame)
        return {};
    std::string frame;
    frame.reserve(4 + length);
    PutWord(frame, static_cast<uint32_t>(length));
    PutWord(frame, static_cast<uint32_t>(message.code));
    PutWord(frame, static_cast<uint32_t>(message.value));
    PutWord(frame, static_cast<uint32_t>(message.arguments.size()));
    for (const std::string &argument : message.arguments) {
        PutWord(frame, static_cast<uint32_t>(argument.size()));
        frame += argument;
    }
    return frame;
}

bool sendMessage(int fd, const Message &message) {
    std::string frame = EncodeMessage(message);
    // An empty string can stand for a refused message because a real frame has at least 16 bytes.
    return !frame.empty() && WriteAll(fd, frame);
}

MessagePtr getMessage(int fd, int timeoutMilliseconds, ReadEnd *end) {
    ReadEnd ignored;
    ReadEnd &how = end ? *end : ignored;
    // Preset so that the early returns report the end of the stream; a time-out overwrites it, and
    // kMessage is set once everything has passed.
    how = ReadEnd::kEnd;
    unsigned char head[16];
    if (!ReadAll(fd, head, 4, timeoutMilliseconds, how))
        return nullptr;
    uint32_t length = WordAt(head);
    // The lower bound also protects the unsigned `length - 12` below from wrapping.
    if (length < 12 || length > kMaxFrame)
        return nullptr;
    if (!ReadAll(fd, head + 4, 12, timeoutMilliseconds, how))
        return nullptr;
    uint32_t count = WordAt(head + 12);
    // Every argument takes at least its length word.
    if (count > kMaxArguments || count > (length - 12) / 4)
        return nullptr;
    std::vector<unsigned char> body(length - 12);
    if (!body.empty() && !ReadAll(fd, body.data(), body.size(), timeoutMilliseconds, how))
        return nullptr;
    auto message = std::make_unique<Message>();
    message->code = static_cast<int32_t>(WordAt(head + 4));
    message->value = static_cast<int32_t>(WordAt(head + 8));
    message->arguments.reserve(count);
    std::size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // `at` never passes the end of the body, so this subtraction cannot wrap.
        if (body.size() - at < 4)
            return nullptr;
        uint32_t size = WordAt(body.data() + at);
        at += 4;
        // Compared with the room left instead of adding `size` to `at`, a sum that could overflow
        // for a huge length.
        if (size > body.size() - at)
            return nullptr;
        message->arguments.emplace_back(reinterpret_cast<const char *>(body.data() + at), size);
        at += size;
    }
    if (at != body.size())
        return nullptr;
    how = ReadEnd::kMessage;
    return message;
}

} // namespace msglink
