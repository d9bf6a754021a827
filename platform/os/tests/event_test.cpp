/*
 * Checks events and WaitAny within one thread, between threads, and across an exec into a child
 * test program. Pipes stand beside the events as plain descriptors, to test order, hang-ups and
 * refusals. The inheritance tests pass a descriptor's number as an argument to RunChild and judge
 * by the child's exit status and by the state the event is left in.
 */
#include "platform/os/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// Each end can be closed on its own; -1 marks it closed, so the destructor may close both again
// without harm.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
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
    void Write() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    WaitHandle ReadHandle() const { return WaitHandle{fds[0], WaitKind::kDescriptor}; }
};

// Runs the child test program with the arguments and returns its exit status (-1 when it did not
// exit normally).
int RunChild(const std::vector<std::string> &arguments) {
    // Everything is built before the fork, because RunChild may run while other threads exist and
    // the child should then do no more than exec or _exit. The pointers refer into program and
    // copy, neither of which changes after they are taken.
    std::vector<char *> argv;
    std::string program = QP44_EVENT_CHILD;
    argv.push_back(program.data());
    std::vector<std::string> copy = arguments;
    for (auto &argument : copy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // An exec that fails shows as 127, apart from the -1 for a failed fork, a failed wait or an
    // end by signal.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

// Both kinds run through the same steps, and signalledAfterWait holds the only difference: after
// one successful wait an auto-reset event is clear and a manual-reset one still set.
TEST(Event, ResetKindsDifferOnlyInWhatAWaitConsumes) {
    struct Case {
        EventReset reset;
        bool signalledAfterWait;
    };
    for (Case c : {Case{EventReset::kAuto, false}, Case{EventReset::kManual, true}}) {
        SCOPED_TRACE(c.reset == EventReset::kAuto ? "auto" : "manual");
        Event event(c.reset);
        ASSERT_TRUE(event.IsValid());
        EXPECT_FALSE(event.IsSignalled());
        EXPECT_EQ(event.Wait(0), kWaitTimedOut);

        // Setting twice is still one signal; testing does not consume it.
        EXPECT_TRUE(event.Set());
        EXPECT_TRUE(event.Set());
        EXPECT_TRUE(event.IsSignalled());
        EXPECT_TRUE(event.IsSignalled());
        EXPECT_EQ(event.Wait(0), 0);
        EXPECT_EQ(event.IsSignalled(), c.signalledAfterWait);
        // The second wait therefore times out for the auto-reset event and succeeds at once for
        // the manual-reset one.
        EXPECT_EQ(event.Wait(0), c.signalledAfterWait ? 0 : kWaitTimedOut);

        EXPECT_TRUE(event.Reset());
        EXPECT_FALSE(event.IsSignalled());
        EXPECT_TRUE(event.Reset()); // resetting a clear event is fine

        // A duplicate designates the same event.
        Event copy = event.Duplicate();
        ASSERT_TRUE(copy.IsValid());
        EXPECT_NE(copy.Descriptor(), event.Descriptor());
        EXPECT_TRUE(copy.Set());
        EXPECT_TRUE(event.IsSignalled());
    }
    EXPECT_TRUE(Event(EventReset::kManual, true).IsSignalled());
}

TEST(Event, EveryDescriptorIsCreatedCloseOnExec) {
    Event event(EventReset::kAuto);
    EXPECT_EQ(::fcntl(static_cast<int>(event.Descriptor()), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    Event copy = event.Duplicate();
    EXPECT_EQ(::fcntl(static_cast<int>(copy.Descriptor()), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST(Event, WaitWithoutSignalTakesAtLeastTheTimeOut) {
    Event event(EventReset::kManual);
    auto start = Clock::now();
    EXPECT_EQ(event.Wait(100), kWaitTimedOut);
    EXPECT_GE(Clock::now() - start, 100ms);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    Event event(EventReset::kAuto);
    std::thread setter([&] {
        // The pause makes it likely that the wait has begun, but the result does not depend on it:
        // a signal set earlier is kept until a wait takes it.
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_EQ(event.Wait(kWaitInfinite), 0);
    setter.join();
    EXPECT_FALSE(event.IsSignalled());
}

TEST(Event, OneSetOfAnAutoResetEventSatisfiesExactlyOneWaiter) {
    Event event(EventReset::kAuto);
    std::atomic<int> satisfied{0};
    std::vector<std::thread> waiters;
    // One waiter takes the signal and the other two run into their time-out, so the test lasts
    // about a second. The limit is what lets the losing threads be joined.
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(1000) == 0)
                ++satisfied;
        });
    event.Set();
    for (auto &waiter : waiters)
        waiter.join();
    EXPECT_EQ(satisfied.load(), 1);
}

TEST(WaitAny, ReportsTheFirstReadyHandleInTheOrderGiven) {
    struct Case {
        const char *name;
        bool pipeReady;
        bool eventSet;
        bool pipeClosed; // the writing end closed: a hang-up
        int expected;
    };
    // The pipe is handle 0 and the event handle 1, so expected is the index of the handle that
    // should be reported.
    const Case cases[] = {
        {"nothing ready", false, false, false, kWaitTimedOut},
        {"pipe readable", true, false, false, 0},
        {"event set", false, true, false, 1},
        {"both: the first wins", true, true, false, 0},
        {"hang-up counts as ready", false, true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        Event event(EventReset::kAuto);
        if (c.pipeReady)
            pipe.Write();
        if (c.pipeClosed)
            pipe.CloseWrite();
        if (c.eventSet)
            event.Set();
        const WaitHandle handles[] = {pipe.ReadHandle(), event.Handle()};
        auto start = Clock::now();
        EXPECT_EQ(WaitAny(handles, 50), c.expected);
        if (c.expected == kWaitTimedOut) {
            EXPECT_GE(Clock::now() - start, 50ms);
        }
        // Only an auto-reset event that was chosen is consumed.
        EXPECT_EQ(event.IsSignalled(), c.eventSet && c.expected != 1);
    }
}

TEST(WaitAny, ClosedOrInvalidDescriptorsFailTheWait) {
    Event event(EventReset::kManual, true);
    Pipe pipe;
    int closed = pipe.fds[0];
    pipe.CloseRead();
    // Confirms that the number is really unused; had it been taken again, the wait would test some
    // other file.
    ASSERT_LT(::fcntl(closed, F_GETFD), 0);
    // The signalled event stands first, so this also shows that a bad handle behind a ready one
    // still fails the whole wait.
    for (WaitHandle bad : {WaitHandle{closed, WaitKind::kDescriptor}, kNoWaitHandle}) {
        const WaitHandle handles[] = {event.Handle(), bad};
        errno = 0;
        EXPECT_EQ(WaitAny(handles, 0), kWaitFailed);
        EXPECT_EQ(errno, EBADF);
    }
    // An empty list fails too, rather than timing out.
    EXPECT_EQ(WaitAny({}, 0), kWaitFailed);
}

namespace {
void IgnoreSignal(int) {}
} // namespace

// A signal arrives about every 20 ms during a 300 ms wait. Returning early on EINTR would make
// waited too short, and starting the full time again after each signal would keep the wait from
// ending while the signals go on.
TEST(WaitAny, InterruptionsDoNotShortenTheWait) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the poll returns EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Event event(EventReset::kAuto);
    std::atomic<bool> done{false};
    int result = 0;
    Clock::duration waited{};
    std::thread waiter([&] {
        auto start = Clock::now();
        result = event.Wait(300);
        waited = Clock::now() - start;
        done = true;
    });
    pthread_t id = waiter.native_handle();
    // The thread is joined only after this loop, so its id stays valid for a signal sent just
    // after it finishes. The handler is put back after the join, when no more signals are sent.
    while (!done) {
        ::pthread_kill(id, SIGUSR1);
        std::this_thread::sleep_for(20ms);
    }
    waiter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(result, kWaitTimedOut);
    EXPECT_GE(waited, 300ms);
}

// Covers three refusals: an open descriptor that is no eventfd, a negative number, and a number
// that was open but has been closed.
TEST(Event, AdoptRejectsWhatIsNotAnOpenEvent) {
    Pipe pipe;
    EXPECT_FALSE(Event::Adopt(pipe.fds[0], EventReset::kManual).IsValid());
    EXPECT_FALSE(Event::Adopt(-1, EventReset::kManual).IsValid());
    int closed = pipe.fds[1];
    pipe.CloseWrite();
    EXPECT_FALSE(Event::Adopt(closed, EventReset::kManual).IsValid());
}

class InheritedEvent : public ::testing::Test {
  protected:
    static std::string Number(const Event &event) { return std::to_string(event.Descriptor()); }
};

// The child's "open" command exits with 0 when the number is open there and 1 when it is not. The
// last step shows that inheritance can be switched off again.
TEST_F(InheritedEvent, OnlyInheritableDescriptorsReachTheChild) {
    Event shared(EventReset::kManual);
    Event kept(EventReset::kManual);
    ASSERT_TRUE(shared.SetInheritable(true));
    EXPECT_EQ(RunChild({"open", Number(shared)}), 0);
    EXPECT_EQ(RunChild({"open", Number(kept)}), 1);
    ASSERT_TRUE(shared.SetInheritable(false));
    EXPECT_EQ(RunChild({"open", Number(shared)}), 1);
}

TEST_F(InheritedEvent, ChildSettingTheEventWakesTheParentsWait) {
    Event event(EventReset::kAuto);
    ASSERT_TRUE(event.SetInheritable(true));
    Pipe unrelated;
    // RunChild blocks until the child exits, so it gets a thread of its own while this one waits
    // for the signal.
    std::thread child([&] { EXPECT_EQ(RunChild({"event", Number(event), "auto", "set"}), 0); });
    // Nothing is written to the pipe, so only the child's set can end the wait, with index 1.
    const WaitHandle handles[] = {unrelated.ReadHandle(), event.Handle()};
    EXPECT_EQ(WaitAny(handles, kWaitInfinite), 1);
    child.join();
    EXPECT_FALSE(event.IsSignalled());
}

TEST_F(InheritedEvent, ChildResetsAndWaitsOnTheSameEventObject) {
    // Both events start signalled, so the child's waits find a signal at once. The manual one
    // needs the child's explicit reset to become clear; for the automatic one the wait is enough.
    Event manual(EventReset::kManual, true);
    Event automatic(EventReset::kAuto, true);
    ASSERT_TRUE(manual.SetInheritable(true));
    ASSERT_TRUE(automatic.SetInheritable(true));
    EXPECT_EQ(RunChild({"event", Number(manual), "manual", "wait", "reset"}), 0);
    EXPECT_FALSE(manual.IsSignalled());
    EXPECT_EQ(RunChild({"event", Number(automatic), "auto", "wait"}), 0);
    EXPECT_FALSE(automatic.IsSignalled()); // the child's wait consumed the signal
    // A descriptor that is not an event is refused by the child.
    Pipe pipe;
    // Clearing close-on-exec keeps the pipe open in the child, so status 2 comes from the kind of
    // descriptor and not from a closed number.
    EXPECT_EQ(::fcntl(pipe.fds[0], F_SETFD, 0), 0);
    EXPECT_EQ(RunChild({"event", std::to_string(pipe.fds[0]), "manual", "set"}), 2);
}
