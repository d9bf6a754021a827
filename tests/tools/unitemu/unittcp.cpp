#include "tests/tools/unitemu/unittcp.h"

#include "support/base/byteorder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether Ctrl-C or a termination waits on a program that holds them back (unitemu does while its
// unit starts and serves).
bool Interrupted() {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

// The unit's ports are fixed, so only one emulated unit at a time can serve an address, and another
// run of the tests on the machine (the same suite run again beside this one) uses the same addresses
// for the same cases. A lock file per address, shared by the whole machine, makes a unit wait until
// the one before it on that address has ended, instead of failing to listen (or a program of one run
// reaching the other run's unit). After the bound, or an interrupt, the address is tried anyway. The
// lock (-1 when none) is held until the unit stops.
int ClaimAddress(const std::string &address) {
    in_addr checked{};
    if (::inet_pton(AF_INET, address.c_str(), &checked) != 1)
        return -1; // only a dotted address names a lock file
    // The lock files stay (removing one could part two units waiting on it), in a folder of their
    // own that every user of the machine may add to, as /tmp itself.
    constexpr const char *kFolder = "/tmp/qp44-units";
    if (::mkdir(kFolder, 01777) == 0)
        ::chmod(kFolder, 01777); // the umask held back the others' write
    const int folder = ::open(kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    // Not blocking: a pipe put there by someone else must not hold the unit at its opening; only a
    // plain file is a lock.
    const int fd =
        ::openat(folder, address.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    ::close(folder);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(15);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > bound ||
            Interrupted()) {
            ::close(fd);
            return -1;
        }
        ::usleep(50000);
    }
    return fd;
}

int Listen(const std::string &address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly n bytes (false when the peer closed or nothing came within 10 seconds).
bool ReadAll(int fd, void *buffer, std::size_t n) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 10000) <= 0)
            return false;
        ssize_t got = ::recv(fd, p + done, n - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void *buffer, std::size_t n) {
    const auto *p = static_cast<const unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        ssize_t put = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool WriteMessage(int fd, const Bytes &m, int pauseMilliseconds = 0) {
    unsigned char word[4];
    PutU32LE(word, static_cast<std::uint32_t>(m.size()));
    if (!WriteAll(fd, word, 4))
        return false;
    if (pauseMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    return m.empty() || WriteAll(fd, m.data(), m.size());
}

} // namespace

UnitTcpServer::UnitTcpServer(const std::string &address)
    : claim_(ClaimAddress(address)), loaderListener_(Listen(address, 9735)), dataListener_(Listen(address, 9737)) {
    thread_ = std::thread([this] { Serve(); });
}

UnitTcpServer::~UnitTcpServer() { Stop(); }

void UnitTcpServer::Stop() {
    stop_ = true;
    wake_.Set();
    if (thread_.joinable())
        thread_.join();
    // The address is given up after its listeners.
    for (int *fd : {&loaderListener_, &dataListener_, &claim_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void UnitTcpServer::SetLoader(const LoaderBehaviour &behaviour) {
    std::lock_guard lock(mutex_);
    loader_ = behaviour;
}

std::vector<LoaderLogEntry> UnitTcpServer::LoaderLog() {
    std::lock_guard lock(mutex_);
    return loaderLog_;
}

std::vector<std::vector<unsigned char>> UnitTcpServer::Records() {
    std::lock_guard lock(mutex_);
    return records_;
}

int UnitTcpServer::DataConnections() {
    std::lock_guard lock(mutex_);
    return dataConnections_;
}

void UnitTcpServer::WithEngine(const std::function<void(UnitEngine &)> &change) {
    std::lock_guard lock(mutex_);
    change(engine_);
}

std::vector<UnitLogEntry> UnitTcpServer::Log() {
    std::lock_guard lock(mutex_);
    return engine_.log;
}

bool UnitTcpServer::WaitForLog(std::size_t count, int guardSeconds) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, std::chrono::seconds(guardSeconds),
                            [&] { return engine_.log.size() >= count; });
}

void UnitTcpServer::AddFault(UnitFault fault) {
    std::lock_guard lock(mutex_);
    engine_.AddFault(std::move(fault));
}

void UnitTcpServer::SendDcuMessage(Bytes message, int pauseMilliseconds) {
    {
        std::lock_guard lock(mutex_);
        unsolicited_.emplace_back(std::move(message), pauseMilliseconds);
    }
    wake_.Set();
}

bool UnitTcpServer::WaitForHostGone(int guardMilliseconds) {
    for (int waited = 0; hostConnected_; waited += 5) {
        if (waited >= guardMilliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void UnitTcpServer::LoadBoard(BoardDescription description) {
    {
        std::lock_guard lock(mutex_);
        engine_.target = nullptr;
        board_ = std::make_unique<EmulatedBoard>(std::move(description), engine_);
        engine_.target = board_.get();
    }
    wake_.Set();
}

std::vector<std::string> UnitTcpServer::BoardLog() {
    std::lock_guard lock(mutex_);
    return board_ ? board_->Log() : std::vector<std::string>{};
}

bool UnitTcpServer::TurnBoard(std::vector<Bytes> *messages) {
    std::lock_guard lock(mutex_);
    if (!board_)
        return true;
    board_->Turn();
    *messages = engine_.TakeUnsolicited();
    return !board_->TakeConnectionEnd() && !board_->Vanished();
}

bool UnitTcpServer::SendAll(int fd, const std::vector<Bytes> &messages) {
    for (const Bytes &m : messages)
        if (!WriteMessage(fd, m))
            return false;
    return true;
}

void UnitTcpServer::SendUnsolicited(int fd) {
    std::vector<std::pair<Bytes, int>> messages;
    {
        std::lock_guard lock(mutex_);
        messages.swap(unsolicited_);
    }
    for (auto &[body, pause] : messages) {
        Bytes m{0x28, 0, 0, 0, 0};
        PutU32LE(m.data() + 1, static_cast<std::uint32_t>(body.size()));
        m.insert(m.end(), body.begin(), body.end());
        WriteMessage(fd, m, pause);
    }
}

void UnitTcpServer::Serve() {
    while (!stop_) {
        pollfd fds[4] = {{loaderListener_, POLLIN, 0},
                         {dataListener_, POLLIN, 0},
                         {static_cast<int>(wake_.Descriptor()), POLLIN, 0},
                         {dataFd_, POLLIN, 0}};
        bool runnable;
        {
            std::lock_guard lock(mutex_);
            runnable = board_ && board_->Runnable();
        }
        // A running board turns whenever the link is quiet; otherwise the loop waits for the host.
        int ready = ::poll(fds, 4, runnable ? 1 : -1);
        if (ready < 0)
            continue;
        if (ready == 0) {
            std::vector<Bytes> messages;
            bool open = TurnBoard(&messages);
            if (dataFd_ >= 0 && (!SendAll(dataFd_, messages) || !open)) {
                ::close(dataFd_);
                dataFd_ = -1;
                hostConnected_ = false;
            }
            std::lock_guard lock(mutex_);
            if (board_ && board_->Vanished())
                break;
            continue;
        }
        if (fds[2].revents) {
            wake_.Reset();
            if (stop_)
                break;
            if (dataFd_ >= 0)
                SendUnsolicited(dataFd_);
        }
        if (fds[0].revents) {
            int fd = ::accept4(loaderListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ServeLoader(fd);
                ::close(fd);
            }
        }
        if (fds[1].revents) {
            int fd = ::accept4(dataListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (dataFd_ >= 0) {
                    // What the host sent on its old connection (its disconnect) is served first.
                    pollfd old{dataFd_, POLLIN, 0};
                    while (::poll(&old, 1, 0) > 0 && (old.revents & POLLIN) && ServeData(dataFd_))
                        old.revents = 0;
                    ::close(dataFd_);
                    fds[3].revents = 0;
                }
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                dataFd_ = fd;
                hostConnected_ = true;
                std::vector<unsigned char> record(120);
                bool ok = ReadAll(fd, record.data(), record.size());
                std::lock_guard lock(mutex_);
                ++dataConnections_;
                if (ok)
                    records_.push_back(record);
            }
        }
        if (dataFd_ >= 0 && fds[3].revents && !ServeData(dataFd_)) {
            ::close(dataFd_);
            dataFd_ = -1;
            hostConnected_ = false;
            std::lock_guard lock(mutex_);
            if (board_ && board_->Vanished())
                break;
        }
    }
    if (dataFd_ >= 0)
        ::close(dataFd_);
    dataFd_ = -1;
    // A board that vanished takes its listeners with it, as a unit switched off.
    if (!stop_) {
        for (int *fd : {&loaderListener_, &dataListener_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
}

bool UnitTcpServer::ServeData(int fd) {
    unsigned char word[4];
    if (!ReadAll(fd, word, 4))
        return false;
    std::uint32_t length = GetU32LE(word);
    if (length > 8192)
        return false;
    Bytes message(length);
    if (length > 0 && !ReadAll(fd, message.data(), length))
        return false;
    std::vector<UnitOutput> outputs;
    {
        std::lock_guard lock(mutex_);
        outputs = engine_.Handle(message.data(), message.size());
    }
    logged_.notify_all();
    // A host that has closed its end may still have sent requests (its disconnect): they are read
    // and served until the connection ends, though no answer reaches it.
    bool answered = true;
    for (const UnitOutput &output : outputs) {
        if (output.delayMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(output.delayMilliseconds));
        answered = answered && WriteMessage(fd, output.bytes);
    }
    std::vector<Bytes> messages;
    bool alive = TurnBoard(&messages);
    if (answered)
        SendAll(fd, messages);
    return alive;
}

void UnitTcpServer::ServeLoader(int fd) {
    std::vector<LoaderLogEntry> log;
    LoaderBehaviour behaviour;
    std::size_t base;
    {
        std::lock_guard lock(mutex_);
        behaviour = loader_;
        base = loaderLog_.size();
    }
    LoaderEngine loader(behaviour, log);
    bool open = true;
    while (open && !loader.Closed()) {
        unsigned char buffer[4096];
        pollfd pfd{fd, POLLIN, 0};
        ssize_t got = ::poll(&pfd, 1, 10000) > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
        open = got > 0;
        std::vector<unsigned char> out;
        if (open)
            loader.Feed(buffer, static_cast<std::size_t>(got), &out);
        {
            // The test may change the loader between commands; what the loader changed goes back.
            std::lock_guard lock(mutex_);
            loader_.running = behaviour.running;
            loaderLog_.resize(base);
            loaderLog_.insert(loaderLog_.end(), log.begin(), log.end());
        }
        if (!out.empty() && !WriteAll(fd, out.data(), out.size()))
            open = false;
    }
}
