/*
 * Exercises memory, a lock and descriptors of the kind that processes share. The memory test forks
 * and checks writes in both directions, while the refusal checks hand over a descriptor of the
 * wrong size or kind. The process tests start real children and judge them by their exit status,
 * or by a descriptor that becomes ready when the process ends.
 */
#include "platform/os/process.h"
#include "platform/os/shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SharedMemory, ChildSeesTheParentsWritesThroughItsDescriptor) {
    std::string failure;
    SharedMemory mine = SharedMemory::Create(16424, &failure);
    ASSERT_TRUE(mine.IsValid()) << failure;
    // Index 16423 is the last of the 16424 bytes: the whole size must be mapped, and new memory
    // must read as zero.
    EXPECT_EQ(mine.Data()[16423], 0);
    std::strcpy(reinterpret_cast<char *>(mine.Data()), "hello");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A second mapping from a second descriptor of the same memfd, as an exec'd child makes it.
        std::string why;
        SharedMemory theirs = SharedMemory::Attach(::dup(mine.Descriptor()), 16424, &why);
        // The child reports through its exit status, since a gtest failure recorded in the forked
        // copy would not reach the parent's results.
        const bool ok =
            theirs.IsValid() && std::strcmp(reinterpret_cast<char *>(theirs.Data()), "hello") == 0;
        if (ok)
            theirs.Data()[100] = 42;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(mine.Data()[100], 42);
}

TEST(SharedMemory, AttachRefusesAWrongSizeOrDescriptor) {
    std::string failure;
    SharedMemory mine = SharedMemory::Create(4096, &failure);
    ASSERT_TRUE(mine.IsValid());
    SharedMemory wrong = SharedMemory::Attach(::dup(mine.Descriptor()), 16424, &failure);
    EXPECT_FALSE(wrong.IsValid());
    // The memory holds 4096 bytes and 16424 are asked for; the message has to mention fstat, the
    // call that reveals the size.
    EXPECT_NE(failure.find("fstat"), std::string::npos) << failure;
    int fds[2];
    ASSERT_TRUE(MakePipe(fds));
    SharedMemory notFile = SharedMemory::Attach(fds[0], 16424, &failure);
    EXPECT_FALSE(notFile.IsValid());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SharedLock, ExcludesAndReportsTheWatchedHandle) {
    SharedLock lock = SharedLock::Create();
    ASSERT_TRUE(lock.IsValid());
    ASSERT_EQ(lock.Lock(), SharedLock::kLocked);
    // Held: a second taker waits, and returns when its watched handle becomes ready instead.
    Event watch(EventReset::kManual, true);
    // The event was created already set, so this call returns at once although the lock is still
    // held.
    EXPECT_EQ(lock.Lock(watch.Handle()), SharedLock::kWatchReady);
    ASSERT_TRUE(lock.Unlock());
    // The watched event is still set here, which shows that a free lock is taken in preference to
    // reporting the watch.
    EXPECT_EQ(lock.Lock(watch.Handle()), SharedLock::kLocked);
    ASSERT_TRUE(lock.Unlock());
    // Only an eventfd may be adopted.
    int fds[2];
    ASSERT_TRUE(MakePipe(fds));
    EXPECT_FALSE(SharedLock::Adopt(fds[0]).IsValid());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ChildProcess, KeptDescriptorsPassUnderTheirOwnNumbers) {
    Event kept(EventReset::kManual);
    Event dropped(EventReset::kManual);
    ASSERT_TRUE(kept.IsValid() && dropped.IsValid());
    const int keep[] = {static_cast<int>(kept.Descriptor())};
    auto run = [&](const Event &event) {
        // Both events are open in the parent, but only the number of the first is in the keep
        // list. The child's exit status tells whether the number it was given is open there: 0 for
        // the kept one, 1 for the other.
        ChildProcess child = ChildProcess::Start(
            {QP44_EVENT_CHILD, "open", std::to_string(event.Descriptor())}, ChildStreams{}, nullptr, keep);
        EXPECT_TRUE(child.IsValid());
        return child.Wait();
    };
    EXPECT_EQ(run(kept), 0);
    EXPECT_EQ(run(dropped), 1);
}

TEST(ProcessDescriptor, TellsWhenAProcessHasEnded) {
    ChildProcess child = ChildProcess::Start({"sleep", "60"}, ChildStreams{});
    ASSERT_TRUE(child.IsValid());
    ASSERT_TRUE(child.Handle().IsValid());
    EXPECT_FALSE(ProcessHasEnded(child.Handle().fd));
    child.Kill(SIGKILL);
    WaitHandle handle = child.Handle();
    EXPECT_EQ(WaitAny(std::span(&handle, 1), 60000), 0);
    // Asked before Wait reaps the child: a process that has ended but has not been waited for must
    // already count as ended.
    EXPECT_TRUE(ProcessHasEnded(child.Handle().fd));
    child.Wait();
    // This test process's parent is there.
    const int parent = OpenParentProcessDescriptor();
    ASSERT_GE(parent, 0);
    EXPECT_FALSE(ProcessHasEnded(parent));
    ::close(parent);
}

} // namespace
