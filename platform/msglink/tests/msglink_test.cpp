/*
 * Exercises the message link over real pipes, including frames that the encoder would refuse to
 * make. Longer or raw input is written by a helper thread while the test thread reads, since a
 * pipe holds a limited amount and a single thread could block on its own write. The helper closes
 * the write end when done, which gives the reader its end of stream. The time-out and lost-reader
 * tests send directly from the test thread.
 */
#include "platform/msglink/msglink.h"
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using msglink::Message;
using msglink::ReadEnd;

// Owns both ends of a pipe. A descriptor of -1 means closed or handed over, so the destructor can
// run after either without closing a number twice.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_TRUE(MakePipe(fds)); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void CloseWrite() {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    // Writes the bytes from a thread (a frame may be larger than the pipe holds) and closes the
    // write end behind them.
    std::thread Feed(std::string bytes) {
        int fd = fds[1];
        // The thread owns the write end from here on and closes it itself. The caller must join
        // the returned thread, because destroying a joinable std::thread terminates the program.
        fds[1] = -1;
        return std::thread([fd, bytes = std::move(bytes)] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
};

// Builds raw little-endian words without EncodeMessage, so a test can state a length or count that
// does not match the content.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((w >> shift) & 0xFF);
    return bytes;
}

TEST(MessageLink, MessagesTravelWholeAndInOrder) {
    // The values cover a negative code, the smallest 32-bit integer, an empty argument, a NUL
    // inside an argument, an argument of 70000 bytes and the full number of arguments.
    const std::vector<Message> messages = {
        {1, 0, {}},
        {32, 42, {"\"/home/a b/main.c\"", "emacs +%l %f"}},
        {-7, -2147483647 - 1, {"", std::string("nul\0inside", 10), std::string(70000, 'x')}},
        {64, 0, std::vector<std::string>(msglink::kMaxArguments, "f")},
    };
    Pipe pipe;
    // All frames go into one stream, so reading a byte too many or too few in one message would
    // spoil the next.
    std::string stream;
    for (const Message &m : messages)
        stream += msglink::EncodeMessage(m);
    std::thread writer = pipe.Feed(stream);
    for (const Message &expected : messages) {
        ReadEnd end;
        msglink::MessagePtr got = msglink::getMessage(pipe.fds[0], -1, &end);
        ASSERT_TRUE(got);
        EXPECT_EQ(end, ReadEnd::kMessage);
        EXPECT_EQ(got->code, expected.code);
        EXPECT_EQ(got->value, expected.value);
        EXPECT_EQ(got->arguments, expected.arguments);
    }
    ReadEnd end;
    EXPECT_FALSE(msglink::getMessage(pipe.fds[0], -1, &end));
    EXPECT_EQ(end, ReadEnd::kEnd);
    writer.join();
}

TEST(MessageLink, TheLargestFrameIsReadAndALargerOneIsNeitherSentNorRead) {
    // One argument filling the frame to exactly its limit.
    Message largest{5, 0, {std::string(msglink::kMaxFrame - 16, 'a')}};
    std::string frame = msglink::EncodeMessage(largest);
    // The limit applies to the length word's value: 12 header bytes, 4 for the argument length and
    // kMaxFrame - 16 of text make exactly kMaxFrame. The length word adds the last 4 bytes.
    ASSERT_EQ(frame.size(), msglink::kMaxFrame + 4);
    Pipe pipe;
    std::thread writer = pipe.Feed(frame);
    msglink::MessagePtr got = msglink::getMessage(pipe.fds[0]);
    writer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->arguments[0].size(), msglink::kMaxFrame - 16);

    // One more byte makes the length kMaxFrame + 1. The sends below are refused before anything is
    // written, so no reader is needed. The 1025 empty arguments take 12 + 4100 bytes, far below
    // the size limit, so it is the count that refuses them.
    largest.arguments[0] += 'a';
    EXPECT_EQ(msglink::EncodeMessage(largest), "");
    Pipe other;
    EXPECT_FALSE(msglink::sendMessage(other.fds[1], largest));
    EXPECT_FALSE(msglink::sendMessage(
        other.fds[1], Message{64, 0, std::vector<std::string>(msglink::kMaxArguments + 1, "")}));
}

TEST(MessageLink, MalformedFramesCountAsTheEndOfThePipe) {
    // Each frame is built to fail at a particular check. With 1025 arguments the length is
    // consistent, so the argument limit has to catch it. A length of 16 leaves 4 bytes, room for
    // one argument length and not two. A length of 20 leaves 8, so after the length word an
    // argument of 5 finds 4 bytes. A length of 21 leaves one byte over after an argument of 4.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"longer than the limit", Words({msglink::kMaxFrame + 1, 1, 0, 0})},
        {"length of all ones", Words({0xFFFFFFFF, 1, 0, 0})},
        {"shorter than its header", Words({8, 1, 0})},
        {"too many arguments", Words({12 + 4 * 1025, 64, 0, 1025}) + std::string(4 * 1025, '\0')},
        {"more arguments than room for them", Words({16, 64, 0, 2, 0})},
        {"an argument past the end", Words({20, 64, 0, 1, 5}) + "abcd"},
        {"an argument length of all ones", Words({20, 64, 0, 1, 0xFFFFFFFF}) + "abcd"},
        {"bytes behind the last argument", Words({21, 64, 0, 1, 4}) + "abcde"},
    };
    for (const auto &c : cases) {
        Pipe pipe;
        // A good message behind the bad frame is never read: the stream ended at the bad one.
        std::thread writer = pipe.Feed(c.bytes + msglink::EncodeMessage(Message{1, 0, {}}));
        ReadEnd end;
        EXPECT_FALSE(msglink::getMessage(pipe.fds[0], -1, &end)) << c.what;
        EXPECT_EQ(end, ReadEnd::kEnd) << c.what;
        pipe.CloseRead();
        writer.join();
    }
    // Streams that stop early: the first promises 8 body bytes and delivers 6, the second ends
    // after one byte of the length word.
    for (std::string cut : {Words({20, 64, 0, 1, 4}) + "ab", std::string("\x10", 1)}) {
        Pipe pipe;
        std::thread writer = pipe.Feed(cut);
        ReadEnd end;
        EXPECT_FALSE(msglink::getMessage(pipe.fds[0], -1, &end));
        EXPECT_EQ(end, ReadEnd::kEnd);
        writer.join();
    }
}

TEST(MessageLink, ATimeOutIsToldFromTheEnd) {
    // The write end stays open, so silence is a time-out and not the end.
    Pipe pipe;
    ReadEnd end;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(msglink::getMessage(pipe.fds[0], 50, &end));
    EXPECT_EQ(end, ReadEnd::kTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // No byte was consumed by the timed-out read, so the stream is still at a frame boundary. The
    // 16-byte frame fits in the pipe, which lets one thread send and then receive.
    ASSERT_TRUE(msglink::sendMessage(pipe.fds[1], *msglink::buildMessage(17, 3)));
    msglink::MessagePtr got = msglink::getMessage(pipe.fds[0], 50, &end);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, 17);
    EXPECT_EQ(got->value, 3);
}

TEST(MessageLink, SendingToAReaderThatHasGoneFailsQuietly) {
    Pipe pipe;
    pipe.CloseRead();
    // Without the guard the program would end here by SIGPIPE.
    EXPECT_FALSE(msglink::sendMessage(pipe.fds[1], *msglink::buildMessage(5, 0)));
    // A second send goes through the signal handling again, starting from the mask and pending set
    // that the first one left.
    EXPECT_FALSE(msglink::sendMessage(pipe.fds[1], *msglink::buildMessage(5, 0)));
}

} // namespace
