/*
 * Emulates a USB interface unit whose four pipes are separate local listeners, served by one
 * thread. Data on pipe 3 feeds the loader, which answers on pipe 2; data on pipe 1 is handled as
 * CRC monitor messages, answered on pipe 0, where unasked messages go too. Received logs the
 * traffic and queues replies in outbox_ under mutex_, and Serve sends them after releasing it. The
 * descriptors in hosts_ belong to the serving thread until it has stopped.
 */
#include "tests/tools/unitemu/zunusbunit.h"

#include "support/base/byteorder.h"
#include "tests/tools/unitemu/crcmessages.h"

#include <algorithm>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The directory has to exist before the listeners can be created in it; a failure to create it is
// not reported here but shows in Listening(). The thread starts only when all four pipes are
// bound.
ZunUsbUnit::ZunUsbUnit(const std::string &directory, const std::string &instanceId, LoaderBehaviour loader)
    : directory_(directory + "/zun/" + instanceId), loaderBehaviour_(loader) {
    loaderBehaviour_.loadedIdentity = {258, 1, 964};
    std::error_code error;
    fs::create_directories(directory_, error);
    for (int i = 0; i < 4; ++i)
        listeners_[static_cast<std::size_t>(i)] =
            std::make_unique<unitwire::UnitListener>(directory_ + "/PIPE" + std::to_string(i));
    if (Listening())
        serving_.Start([this] { Serve(); });
}

ZunUsbUnit::~ZunUsbUnit() { Stop(); }

bool ZunUsbUnit::Listening() const {
    // The null check covers the time after Stop, which resets the listeners.
    return std::all_of(listeners_.begin(), listeners_.end(),
                       [](const auto &l) { return l && l->IsListening(); });
}

// The thread ends first because it polls these descriptors without the lock. The directory goes
// last, once the listeners in it are closed.
void ZunUsbUnit::Stop() {
    if (!serving_.Stop())
        return;
    for (int &fd : hosts_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    for (auto &l : listeners_)
        l.reset();
    std::error_code error;
    fs::remove_all(directory_, error);
}

void ZunUsbUnit::WithEngine(const std::function<void(UnitEngine &)> &change) {
    std::lock_guard lock(mutex_);
    change(engine_);
}

// Queues first and wakes afterwards, so that the serving thread finds the message and sends it on
// pipe 0.
void ZunUsbUnit::SendDcuMessage(Bytes message) {
    {
        std::lock_guard lock(mutex_);
        engine_.QueueDcuMessage(std::move(message));
    }
    serving_.Wake();
}

std::vector<PipeLogEntry> ZunUsbUnit::PipeLog() {
    std::lock_guard lock(mutex_);
    return pipeLog_;
}

std::vector<LoaderLogEntry> ZunUsbUnit::LoaderLog() {
    std::lock_guard lock(mutex_);
    return loaderLog_;
}

std::vector<UnitLogEntry> ZunUsbUnit::MonitorLog() {
    std::lock_guard lock(mutex_);
    return engine_.log;
}

void ZunUsbUnit::Serve() {
    while (!serving_.Stopping()) {
        // Entry 0 is the wake descriptor, 1 to 4 the listeners and 5 to 8 the hosts, so pipe 2
        // uses entries 3 and 7. A pipe without a host has descriptor -1, which poll ignores,
        // reporting no events for it.
        pollfd p[9];
        p[0] = {serving_.WakeDescriptor(), POLLIN, 0};
        for (int i = 0; i < 4; ++i) {
            p[1 + i] = {listeners_[static_cast<std::size_t>(i)]->Descriptor(), POLLIN, 0};
            p[5 + i] = {hosts_[static_cast<std::size_t>(i)], POLLIN, 0};
        }
        if (::poll(p, 9, -1) < 0)
            continue;
        if (p[0].revents) {
            if (serving_.TakeWake())
                return;
            // The frames are built under the lock, but sent after it is released.
            std::unique_lock lock(mutex_);
            Bytes out = CrcFrames(engine_.TakeUnsolicited());
            lock.unlock();
            SendOn(0, out);
        }
        for (int i = 0; i < 4; ++i) {
            int &host = hosts_[static_cast<std::size_t>(i)];
            if (p[1 + i].revents & POLLIN) {
                int fd = listeners_[static_cast<std::size_t>(i)]->Accept();
                if (fd >= 0) {
                    if (host >= 0)
                        ::close(host);
                    host = fd;
                    // The zero byte at the start of the text makes an explicit length necessary: 1
                    // + 3 characters.
                    unitwire::SendPacket(host, unitwire::kHello, "\x00zun", 4);
                    // A new connection on pipe 3 begins a new loader conversation; reconnecting
                    // the other pipes leaves the loader as it is.
                    if (i == 3) {
                        std::lock_guard lock(mutex_);
                        loader_ = std::make_unique<LoaderEngine>(loaderBehaviour_, loaderLog_);
                    }
                }
            }
            // Only events of the descriptor that was polled: a connection accepted above replaces it.
            if (host >= 0 && p[5 + i].fd == host && p[5 + i].revents) {
                unsigned char type = 0;
                std::string bytes;
                if (!unitwire::ReceivePacket(host, &type, &bytes)) {
                    ::close(host);
                    host = -1;
                    continue;
                }
                {
                    std::lock_guard lock(mutex_);
                    Received(i, type, bytes);
                }
                std::vector<std::pair<int, Bytes>> out;
                {
                    std::lock_guard lock(mutex_);
                    // Taking the whole queue at once lets the sends run without the lock, and a
                    // reply may go to a pipe other than the one just read.
                    out.swap(outbox_);
                }
                for (auto &[pipe, data] : out)
                    SendOn(pipe, data);
            }
        }
    }
}

// Drops the bytes if the pipe has no host, and sends no packet for empty data, such as a loader
// step without a reply.
void ZunUsbUnit::SendOn(int pipe, const Bytes &bytes) {
    int host = hosts_[static_cast<std::size_t>(pipe)];
    if (host >= 0 && !bytes.empty())
        unitwire::SendPacket(host, unitwire::kData, bytes.data(), bytes.size());
}

// Called with mutex_ held. A request carries a four-byte little-endian code and then its data, so
// 6 bytes give the code and 2 data bytes; it is logged before its two-byte zero status is sent
// directly on the same pipe. Data on pipes 0 and 2 is logged and otherwise ignored.
void ZunUsbUnit::Received(int pipe, unsigned char type, const std::string &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    PipeLogEntry entry;
    entry.pipe = pipe;
    entry.what = static_cast<char>(type);
    if (type == unitwire::kRequest && bytes.size() >= 4) {
        entry.code = GetU32LE(p);
        entry.bytes.assign(p + 4, p + bytes.size());
        pipeLog_.push_back(std::move(entry));
        unsigned char status[2] = {0, 0};
        unitwire::SendPacket(hosts_[static_cast<std::size_t>(pipe)], unitwire::kAnswer, status, 2);
        return;
    }
    if (type != unitwire::kData)
        return;
    entry.size = bytes.size();
    pipeLog_.push_back(std::move(entry));
    if (pipe == 3 && loader_) {
        Bytes out;
        loader_->Feed(p, bytes.size(), &out);
        outbox_.emplace_back(2, std::move(out));
    } else if (pipe == 1) {
        input_.insert(input_.end(), p, p + bytes.size());
        RunFrames();
    }
}

// Input stays in input_ between calls, so a frame may arrive over several writes.
void ZunUsbUnit::RunFrames() {
    Bytes out;
    AnswerCrcMessages(input_, engine_, &out, true);
    if (!out.empty())
        outbox_.emplace_back(0, std::move(out));
}
