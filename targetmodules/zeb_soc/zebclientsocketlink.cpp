#include "targetmodules/zeb_soc/zebclientsocketlink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Once a read has begun, how long it waits for the rest of the bytes at most when its caller gave
// no time-out of its own (time-out 0 or none): a unit that stops in the middle of a message must
// not hold the debugger.
constexpr int kRestOfReadSeconds = 5;

int PollSocket(int fd, int milliseconds) {
    pollfd pfd{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&pfd, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready;
}

void CopyField(unsigned char *field, const char *text) {
    std::memset(field, 0, 40);
    std::memcpy(field, text, std::min<std::size_t>(std::strlen(text), 39));
}

} // namespace

void MakeIdentificationRecord(unsigned char record[kIdentificationSize]) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    const char *user = std::getenv("USERNAME");
    if (!user)
        user = std::getenv("USER");
    if (!user)
        user = "user";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &local);
    CopyField(record, host);
    CopyField(record + 40, user);
    CopyField(record + 80, when);
}

SocketLink::~SocketLink() { Close(); }

int SocketLink::Close() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    opened_ = 0;
    // The closed socket's number is no longer ours (the next descriptor opened takes it): a wait
    // must not be handed it.
    SetEventHandle(kNoWaitHandle);
    return 1;
}

bool SocketLink::Usable() {
    if (!opened_) {
        SetError(kLinkNotOpen);
        return false;
    }
    if (socket_ < 0) {
        SetError(kLinkClosed);
        return false;
    }
    return true;
}

int SocketLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!Usable())
        return 0;
    if (mode == kReadArm)
        return 0;
    ClearEvent();
    if (timeoutSeconds == 0 && PollSocket(socket_, 0) <= 0) {
        SetError(kLinkNoData);
        return 0;
    }
    auto *p = static_cast<unsigned char *>(buffer);
    int done = 0;
    while (done < size) {
        int wait =
            timeoutSeconds > 0 ? timeoutSeconds : (done > 0 || timeoutSeconds == 0 ? kRestOfReadSeconds : -1);
        if (PollSocket(socket_, wait < 0 ? -1 : wait * 1000) <= 0) {
            SetError(kLinkIoFailed);
            return 0;
        }
        ssize_t n = ::recv(socket_, p + done, static_cast<std::size_t>(size - done), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0) {
            SetError(kLinkClosed);
            return 0;
        }
        done += static_cast<int>(n);
    }
    return size;
}

int SocketLink::Write(const void *buffer, int size, int, int) {
    if (!Usable())
        return 0;
    // A unit that has closed its end fails the write at once, not only after the data was lost.
    pollfd pfd{socket_, POLLRDHUP, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        SetError(kLinkIoFailed);
        return 0;
    }
    const auto *p = static_cast<const unsigned char *>(buffer);
    int done = 0;
    while (done < size) {
        // No SIGPIPE: a unit that has closed its end makes the write fail.
        ssize_t n = ::send(socket_, p + done, static_cast<std::size_t>(size - done), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0) {
            SetError(kLinkIoFailed);
            return 0;
        }
        done += static_cast<int>(n);
    }
    return size;
}

int ClientSocketLink::Open(const char *resource) {
    if (opened_) {
        SetError(kLinkAlreadyOpen);
        return 0;
    }
    SetError(kLinkNoError);
    if (!Boot(resource))
        return 0;
    bool unknownHost = false;
    int fd = ConnectTcp(resource, port_, &unknownHost);
    if (fd < 0) {
        if (unknownHost) {
            std::fprintf(stderr, "unknown host\n");
            SetError(kLinkUnknownHost);
        } else {
            SetError(kLinkOpenFailed);
        }
        return 0;
    }
    socket_ = fd;
    SetEventHandle(WaitHandle{fd, WaitKind::kDescriptor});
    opened_ = 1;
    unsigned char record[kIdentificationSize];
    MakeIdentificationRecord(record);
    return Write(record, kIdentificationSize, 5, kReadPlain) == kIdentificationSize ? 1 : 0;
}

int ZebClientSocketLink::Boot(const char *resource) {
    std::string text;
    int timeout = timeoutSeconds_;
    int code = RunBootSequence(
        BootLoaderClient(),
        [resource, timeout](ZebBootLoader &client) {
            return ConnectBootLoaderOverTcp(client, resource, kZebLoaderPort, timeout);
        },
        resource, imagePath_.c_str(), expected_, BootFlavour::kSocket, &text);
    if (code != 0) {
        SetError(code, text.c_str());
        return 0;
    }
    return 1;
}
