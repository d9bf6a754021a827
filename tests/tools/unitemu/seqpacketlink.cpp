/*
 * Carries device messages over a SOCK_SEQPACKET socket, where the kernel keeps packet borders, so
 * one send is met by one recv. Reading and writing work only between Open and Close. Close shuts
 * the connection down, so the peer notices, while the descriptor itself stays until the
 * destructor. Failing calls return 0 and leave the reason through SetError, since 0 alone does not
 * tell a time-out from a closed peer.
 */
#include "tests/tools/unitemu/seqpacketlink.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool MakeSeqPacketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0;
}

SeqPacketLink::SeqPacketLink(int fd, bool signalsArrivals) : fd_(fd), signalsArrivals_(signalsArrivals) {
    if (!signalsArrivals_)
        event_ = Event(EventReset::kManual);
}

SeqPacketLink::~SeqPacketLink() {
    if (fd_ >= 0)
        ::close(fd_);
}

int SeqPacketLink::Open(const char *) {
    if (opened_) {
        SetError(kLinkAlreadyOpen);
        return 0;
    }
    if (fd_ < 0) {
        SetError(kLinkOpenFailed);
        return 0;
    }
    opened_ = true;
    SetEventHandle(signalsArrivals_ ? WaitHandle{fd_, WaitKind::kDescriptor} : event_.Handle());
    return 1;
}

int SeqPacketLink::Close() {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    opened_ = false;
    ::shutdown(fd_, SHUT_RDWR);
    return 1;
}

int SeqPacketLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    if (mode == kReadArm)
        return 0;
    pollfd pfd{fd_, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&pfd, 1, timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        // Nothing there is an ordinary answer to a poll with time-out 0, but a failure after a
        // real wait, hence two codes.
        SetError(timeoutSeconds == 0 ? kLinkNoData : kLinkIoFailed);
        return 0;
    }
    ssize_t n;
    do
        n = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
    while (n < 0 && errno == EINTR);
    if (n == 0) {
        SetError(kLinkClosed);
        return 0;
    }
    if (n < 0) {
        SetError(errno == ECONNRESET ? kLinkClosed : kLinkIoFailed);
        return 0;
    }
    return static_cast<int>(n);
}

int SeqPacketLink::Write(const void *buffer, int size, int, int) {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return 0;
    }
    ssize_t n;
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would end the
    // process.
    do
        n = ::send(fd_, buffer, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n != size) {
        SetError(kLinkIoFailed);
        return 0;
    }
    return size;
}

int SeqPacketLink::Control(int code, int) {
    return code == kControlSignalsArrivals && signalsArrivals_ ? 1 : 0;
}
