/*
 * Carries typed packets between a host and an emulated unit over local packet sockets, one message
 * per packet with the type in its first byte. On the host's end, opening a connection reads the
 * unit's greeting on the caller's thread and then starts a receiving thread. That thread sorts
 * arrivals into data bytes, answers and a count of completed resets under one mutex, then runs the
 * notify callback and wakes waiters. The functions ending in Locked work on that shared state and
 * rely on the caller holding the mutex. The unit's end binds a socket file and hands out accepted
 * descriptors.
 */
#include "platform/unitwire/unitwire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace unitwire {

bool ValidUnitName(const std::string &name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

std::string UnitPath(const std::string &name) {
    const char *dir = std::getenv("QP44_UNITS");
    if (!dir || !*dir || !ValidUnitName(name))
        return {};
    return std::string(dir) + "/" + name;
}

namespace {

bool FillAddress(const std::string &path, sockaddr_un *address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the memset supplies: with a 108-byte
    // sun_path, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

} // namespace

bool SendPacket(int fd, PacketType type, const void *data, std::size_t size) {
    // The type byte counts towards the limit, so at most 65535 bytes of payload fit in one packet.
    if (size + 1 > kMaxPacket)
        return false;
    unsigned char typeByte = type;
    iovec parts[2] = {{&typeByte, 1}, {const_cast<void *>(data), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size > 0 ? 2 : 1;
    for (;;) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(size + 1))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool ReceivePacket(int fd, unsigned char *type, std::string *bytes) {
    // One buffer per thread, kept between calls, so receiving needs neither a lock nor a fresh 64
    // KiB allocation.
    thread_local std::vector<char> packet(kMaxPacket);
    ssize_t n;
    do
        n = ::recv(fd, packet.data(), packet.size(), 0);
    while (n < 0 && errno == EINTR);
    // Zero means the peer has closed. Past this check n is at least 1, so the type byte exists and
    // n - 1 cannot wrap.
    if (n <= 0)
        return false;
    *type = static_cast<unsigned char>(packet[0]);
    bytes->assign(packet.data() + 1, static_cast<std::size_t>(n - 1));
    return true;
}

// ---- The host's end ----

UnitConnection::~UnitConnection() { Close(); }

bool UnitConnection::Open(const std::string &name) {
    std::string path = UnitPath(name);
    return !path.empty() && OpenPath(path);
}

bool UnitConnection::OpenPath(const std::string &path) {
    // The old receiving thread must be joined first, because assigning to a joinable std::thread
    // terminates the process.
    Close();
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // The hello comes first.
    pollfd p{fd, POLLIN, 0};
    unsigned char type = 0;
    std::string bytes;
    if (::poll(&p, 1, 5000) != 1 || !ReceivePacket(fd, &type, &bytes) || type != kHello || bytes.empty()) {
        ::close(fd);
        return false;
    }
    portMode_ = static_cast<std::uint8_t>(bytes[0]);
    version_ = bytes.substr(1);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(fd);
        return false;
    }
    // Both descriptors must be in place before the thread starts, since Receive polls them at
    // once.
    fd_ = fd;
    data_.clear();
    answers_.clear();
    resets_ = 0;
    gone_ = false;
    thread_ = std::thread([this] { Receive(); });
    return true;
}

// The receiver is woken and joined before its descriptors are closed, so it cannot poll a number
// that has been reused. Don't call this from the notify callback or with the mutex held: the join
// would wait for a thread that cannot finish.
void UnitConnection::Close() {
    if (fd_ < 0)
        return;
    ::eventfd_write(stopFd_, 1);
    if (thread_.joinable())
        thread_.join();
    ::close(fd_);
    ::close(stopFd_);
    fd_ = stopFd_ = -1;
    std::lock_guard lock(mutex_);
    data_.clear();
    gone_ = true;
}

// Receive runs the callback under the same mutex, so once this returns the previous one is no
// longer running.
void UnitConnection::SetNotify(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

bool UnitConnection::Send(PacketType type, const void *data, std::size_t size) {
    return fd_ >= 0 && SendPacket(fd_, type, data, size);
}

void UnitConnection::Receive() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stop request wins over waiting packets, which stay unread.
        if (p[1].revents)
            return;
        unsigned char type = 0;
        std::string bytes;
        bool received = ReceivePacket(fd_, &type, &bytes);
        std::lock_guard lock(mutex_);
        if (!received) {
            gone_ = true;
        } else if (type == kData) {
            data_.insert(data_.end(), bytes.begin(), bytes.end());
        } else if (type == kResetDone) {
            ++resets_;
        } else if (type == kAnswer) {
            answers_.push_back(std::move(bytes));
        }
        if (notify_)
            notify_();
        changed_.notify_all();
        if (!received)
            return;
    }
    std::lock_guard lock(mutex_);
    gone_ = true;
    changed_.notify_all();
}

bool UnitConnection::WaitLocked(std::unique_lock<std::mutex> &lock, int milliseconds,
                                const std::function<bool()> &condition) {
    auto done = [&] { return condition() || gone_; };
    if (milliseconds < 0)
        changed_.wait(lock, done);
    else
        changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    // Asking again lets bytes that arrived before the unit went still satisfy the caller.
    return condition();
}

std::size_t UnitConnection::TakeLocked(void *buffer, std::size_t size) {
    // With 10 bytes waiting and room for 4, this copies 4, leaves 6 and returns 4.
    std::size_t n = PeekLocked(buffer, size);
    DiscardLocked(n);
    return n;
}

std::size_t UnitConnection::PeekLocked(void *buffer, std::size_t size) const {
    std::size_t n = std::min(size, data_.size());
    std::copy_n(data_.begin(), n, static_cast<unsigned char *>(buffer));
    return n;
}

void UnitConnection::DiscardLocked(std::size_t size) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(size, data_.size())));
}

bool UnitConnection::TakeAnswerLocked(std::string *answer) {
    if (answers_.empty())
        return false;
    *answer = std::move(answers_.front());
    answers_.pop_front();
    return true;
}

int UnitConnection::TakeResetsLocked() {
    int n = resets_;
    resets_ = 0;
    return n;
}

// ---- The unit's end ----

UnitListener::UnitListener(const std::string &path) : path_(path) {
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct stat st;
    // A leftover socket file would make bind fail. lstat does not follow links, so a link or an
    // ordinary file at the path is left alone and bind fails instead.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    // Set only after bind and listen succeed, so the destructor unlinks only a path this object
    // has bound.
    fd_ = fd;
}

UnitListener::~UnitListener() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

int UnitListener::Accept() {
    if (fd_ < 0)
        return -1;
    int fd;
    do
        fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace unitwire
