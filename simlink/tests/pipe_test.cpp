#include "simlink/pipelink.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using simlink::kPipeBufferSize;
using simlink::PipeRecord;

// One pipe pair in a shared mapping, with both pipes made here (the debugger's side).
struct PipePair {
    std::string failure;
    std::string error;
    SharedMemory memory = SharedMemory::Create(simlink::kPipePairSize, &failure);
    Pipe pipe;
    PipeRecord *record = reinterpret_cast<PipeRecord *>(memory.Data());

    PipePair() {
        EXPECT_TRUE(memory.IsValid()) << failure;
        EXPECT_EQ(pipe.Create(record, &error), 1) << error;
    }
    bool Signalled(std::uint32_t descriptor) {
        Event probe =
            Event::Adopt(static_cast<int>(::dup(static_cast<int>(descriptor))), EventReset::kManual);
        return probe.IsSignalled();
    }
};

// Waits (guarded) until the pipe holds the count.
bool AwaitCount(const Pipe &pipe, std::uint32_t count) {
    for (int i = 0; i < 60000; ++i) {
        if (pipe.WaitingBytes() == count)
            return true;
        ::usleep(1000);
    }
    return false;
}

TEST(Pipe, ALongWriteFillsTheBufferAndEndsOnlyAfterTheReaderMadeRoom) {
    PipePair p;
    std::vector<unsigned char> data(10000);
    std::iota(data.begin(), data.end(), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        ::_exit(p.pipe.Write(data.data(), data.size()) == 1 ? 0 : 1);

    // The writer stores the count, then (still holding the pipe's lock) says full and readable: the
    // events are looked at once both have been set, not at the moment the count is seen.
    ASSERT_TRUE(AwaitCount(p.pipe, kPipeBufferSize));
    bool full = false;
    for (int i = 0; i < 60000 && !full; ++i) {
        full = !p.Signalled(p.record->readyToWriteEvent) && p.Signalled(p.record->readyToReadEvent);
        if (!full)
            ::usleep(1000);
    }
    EXPECT_TRUE(full) << "a full pipe must stop its writer and wake its reader";
    std::vector<unsigned char> got(10000);
    // 1,000 taken: the writer fills the room again and still has 808 bytes to go.
    ASSERT_EQ(p.pipe.Read(got.data(), 1000), 1);
    ASSERT_TRUE(AwaitCount(p.pipe, kPipeBufferSize));
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0);
    // 808 more: now the writer can finish.
    ASSERT_EQ(p.pipe.Read(got.data() + 1000, 808), 1);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(p.pipe.Read(got.data() + 1808, 10000 - 1808), 1);
    EXPECT_EQ(got, data);
    EXPECT_EQ(p.pipe.WaitingBytes(), 0u);
}

TEST(Pipe, APartialReadMovesTheRestToTheFrontAndAnEmptyingOneResetsTheEvent) {
    PipePair p;
    const unsigned char ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(p.pipe.Write(ten, 10), 1);
    unsigned char four[4];
    ASSERT_EQ(p.pipe.Read(four, 4), 1);
    EXPECT_EQ(four[3], 3);
    EXPECT_EQ(p.record->count, 6u);
    EXPECT_EQ(p.record->buffer[0], 4);
    EXPECT_EQ(p.record->buffer[5], 9);
    EXPECT_TRUE(p.pipe.IsReadable());
    unsigned char six[6];
    ASSERT_EQ(p.pipe.Read(six, 6), 1);
    EXPECT_EQ(six[5], 9);
    EXPECT_FALSE(p.pipe.IsReadable());
    EXPECT_TRUE(p.Signalled(p.record->readyToWriteEvent));
}

TEST(Pipe, AWaitEndsWhenThePeerHasEnded) {
    PipePair p;
    ChildProcess peer = ChildProcess::Start({"sleep", "0"}, ChildStreams{});
    ASSERT_TRUE(peer.IsValid());
    p.pipe.WatchPeer(peer.Handle(), "the simulator");
    unsigned char byte;
    EXPECT_EQ(p.pipe.Read(&byte, 1), 0);
    EXPECT_EQ(p.error, "the simulator has ended");
    // Data already there is still taken.
    ASSERT_EQ(p.pipe.Write("ab", 2), 1);
    EXPECT_EQ(p.pipe.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'a');
    peer.Wait();
}

TEST(Pipe, AdoptRefusesDescriptorsThatAreNoEventsOrTakenTwice) {
    PipePair p;
    std::string error;
    Pipe other;
    PipeRecord copy = *p.record;
    copy.lockMutex = copy.readyToReadEvent; // the same number twice
    std::vector<int> taken;
    EXPECT_EQ(other.Adopt(&copy, &error, &taken), 0);
    copy = *p.record;
    copy.readyToWriteEvent = 1; // standard output
    taken.clear();
    EXPECT_EQ(other.Adopt(&copy, &error, &taken), 0);
}

class NullLink : public PipeLink {
  public:
    int HandleEvent(WaitHandle) override { return 0; }
};

TEST(PipeLink, OpenOfAMissingProgramNamesTheCallAndTheReason) {
    NullLink link;
    EXPECT_EQ(link.Open("no-such-simulator-program -c2 app.hex"), 0);
    EXPECT_STREQ(link.ErrorText(), "posix_spawnp no-such-simulator-program: No such file or directory");
}

TEST(PipeLink, AttachRefusesABadHandleText) {
    for (const char *text : {"", "abc", "12x", "-4", "1", "99999999999"}) {
        NullLink link;
        EXPECT_EQ(link.Attach(text), 0) << text;
        EXPECT_NE(std::string(link.ErrorText()), "") << text;
    }
}

} // namespace
