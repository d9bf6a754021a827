/*
 * Emulates a parallel interface unit as a state machine fed by one host connection: a reset leads
 * to the boot monitor, which loads an image, and the image's kind decides whether later packets go
 * to the monitor engine or to the loop-back tests. The serving thread changes the state under
 * mutex_ and queues replies in outbox_; Flush sends them after the lock is released. Partial input
 * stays in input_ and partial messages in message_, so the host may split its writes anywhere.
 */
#include "tests/tools/unitemu/zopunit.h"

#include "platform/unitwire/unitwire.h"
#include "support/base/byteorder.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int kPacketHeader = 8;
constexpr int kPacketData = 1024;

} // namespace

ZopUnit::ZopUnit(const std::string &directory, const std::string &name, ZopBehaviour behaviour)
    : path_(directory + "/" + name), behaviour_(behaviour) {
    listener_ = std::make_unique<unitwire::UnitListener>(path_);
    if (listener_->IsListening())
        serving_.Start([this] { Serve(); });
}

ZopUnit::~ZopUnit() { Stop(); }

// The serving thread must have ended before host_ and listener_ go, since it uses both without the
// lock.
void ZopUnit::Stop() {
    if (!serving_.Stop())
        return;
    if (host_ >= 0)
        ::close(host_);
    host_ = -1;
    listener_.reset(); // the published name goes with it
}

void ZopUnit::SetBehaviour(const ZopBehaviour &behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

void ZopUnit::WithEngine(const std::function<void(UnitEngine &)> &change) {
    std::lock_guard lock(mutex_);
    change(engine_);
}

// The message is queued before the wake, so the serving thread finds it when it looks. Unless the
// monitor image is running, it stays in the engine.
void ZopUnit::SendDcuMessage(Bytes message) {
    {
        std::lock_guard lock(mutex_);
        engine_.QueueDcuMessage(std::move(message));
    }
    serving_.Wake();
}

std::vector<ZopLogEntry> ZopUnit::Log() {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<UnitLogEntry> ZopUnit::MonitorLog() {
    std::lock_guard lock(mutex_);
    return engine_.log;
}

int ZopUnit::Connections() {
    std::lock_guard lock(mutex_);
    return connections_;
}

// The test is called with mutex_ held, so it must not call Log() or other locking methods of this
// unit. It receives the whole log, and false comes back if it still fails when the guard runs out.
bool ZopUnit::WaitFor(const std::function<bool(const std::vector<ZopLogEntry> &)> &test, int guardSeconds) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return test(log_); });
}

void ZopUnit::Serve() {
    while (!serving_.Stopping()) {
        pollfd p[3] = {
            {serving_.WakeDescriptor(), POLLIN, 0}, {listener_->Descriptor(), POLLIN, 0}, {host_, POLLIN, 0}};
        if (::poll(p, host_ >= 0 ? 3 : 2, -1) < 0)
            continue;
        if (p[0].revents) {
            // The wake descriptor serves two purposes: TakeWake returning true ends the loop,
            // otherwise a message may have been queued.
            if (serving_.TakeWake())
                return;
            std::unique_lock lock(mutex_);
            if (state_ == State::kMonitor)
                for (Bytes &m : engine_.TakeUnsolicited())
                    QueueMessage(m);
            // Flush takes the same non-recursive mutex, so the lock has to be released first.
            lock.unlock();
            Flush();
        }
        if (p[1].revents & POLLIN) {
            int fd = listener_->Accept();
            if (fd >= 0)
                Accepted(fd);
        }
        // Only events of the descriptor that was polled: a connection accepted above replaces it.
        if (host_ >= 0 && p[2].fd == host_ && p[2].revents) {
            unsigned char type = 0;
            std::string bytes;
            if (!unitwire::ReceivePacket(host_, &type, &bytes)) {
                ::close(host_);
                host_ = -1;
                continue;
            }
            std::unique_lock lock(mutex_);
            if (type == unitwire::kReset)
                Reset();
            else if (type == unitwire::kData)
                Received(bytes);
            logged_.notify_all();
            lock.unlock();
            Flush();
        }
    }
}

void ZopUnit::Accepted(int fd) {
    // A new host takes the unit over; the unit itself keeps its state.
    if (host_ >= 0)
        ::close(host_);
    host_ = fd;
    std::uint8_t portMode;
    {
        std::lock_guard lock(mutex_);
        ++connections_;
        portMode = behaviour_.portMode;
        // Replies queued for the previous host must not reach the new one.
        outbox_.clear();
    }
    std::string hello(1, static_cast<char>(portMode));
    hello += "emulated zop unit";
    unitwire::SendPacket(host_, unitwire::kHello, hello.data(), hello.size());
}

// Called with mutex_ held. Half-received input and unsent replies are dropped before the reset is
// reported, so nothing from the earlier run follows the report. The engine, with its memory and
// log, is left alone.
void ZopUnit::Reset() {
    log_.push_back({'R', 0, 0});
    state_ = State::kBoot;
    input_.clear();
    message_.clear();
    expectControl_ = true;
    testActive_ = false;
    loopbackSent_ = 0;
    outbox_.clear();
    if (behaviour_.resetCompletes)
        unitwire::SendPacket(host_, unitwire::kResetDone, nullptr, 0);
}

// Called with mutex_ held. The log test comes before any processing, so the write that completes
// an image appears as 'D' ahead of its 'I'. The state checks run in sequence rather than as
// alternatives because one write may finish the image and already hold packets for it.
void ZopUnit::Received(const std::string &bytes) {
    // Writes are logged while the unit boots (an empty write, which ends a boot stream, always).
    if (state_ == State::kBoot || state_ == State::kLoading || state_ == State::kDead || bytes.empty())
        log_.push_back({'D', bytes.size(), 0});
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (state_ == State::kBoot || state_ == State::kLoading)
        RunBootMonitor();
    if (state_ == State::kMonitor || state_ == State::kLoopback)
        RunPackets();
    if (state_ == State::kDead)
        input_.clear();
}

// Consumes whole commands from input_ and leaves an incomplete one for the next write; at counts
// the bytes used so far. The first byte separates pokes (0) and peeks (1) from an image, whose
// kind word starts with another value.
void ZopUnit::RunBootMonitor() {
    std::size_t at = 0;
    while (at < input_.size()) {
        const unsigned char *p = input_.data() + at;
        std::size_t left = input_.size() - at;
        if (state_ == State::kLoading) {
            std::size_t n = std::min<std::size_t>(left, loadingLeft_);
            at += n;
            loadingLeft_ -= static_cast<std::uint32_t>(n);
            if (loadingLeft_ == 0) {
                log_.push_back({'I', 0, loadingImage_});
                state_ = loadingImage_ == static_cast<std::uint32_t>(ZopImage::kMonitor) ? State::kMonitor
                                                                                         : State::kLoopback;
                // Bytes after the image belong to the image just started, so they stay in input_
                // for RunPackets.
                break;
            }
            continue;
        }
        if (p[0] == 0) { // poke {0, address, value}
            if (left < 9)
                break;
            engine_.WriteWord(GetU32LE(p + 1), GetU32LE(p + 5));
            at += 9;
        } else if (p[0] == 1) { // peek {1, address}
            if (left < 5)
                break;
            unsigned char word[4];
            PutU32LE(word, engine_.ReadWord(GetU32LE(p + 1)));
            // A peek's word goes out raw, without packet framing, because no image is running yet.
            QueueData(Bytes(word, word + 4));
            at += 5;
        } else { // an image: its kind and size first
            if (left < 8)
                break;
            std::uint32_t kind = GetU32LE(p);
            if (kind != static_cast<std::uint32_t>(ZopImage::kMonitor) &&
                kind != static_cast<std::uint32_t>(ZopImage::kLoopback)) {
                state_ = State::kDead; // an image the unit does not know runs and never answers
                // Returning here skips the erase at the end, whose offset would no longer fit the
                // emptied buffer.
                input_.clear();
                return;
            }
            loadingImage_ = kind;
            // The size includes the 8 header bytes, which are not consumed here but counted by the
            // loading branch; the lower bound of 8 makes sure they are swallowed. With size 100, a
            // first write of 60 bytes leaves 40 to come.
            loadingLeft_ = std::max<std::uint32_t>(GetU32LE(p + 4), 8);
            state_ = State::kLoading;
        }
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Joins packets into messages. The leading word counts the bytes after itself: 6 more header bytes
// and 1 to 1024 data bytes, hence the range 7 to 1030. A word of 1030 means 1032 bytes in all, 8
// of header and 1024 of data. A non-zero byte 6 marks the last packet of a message.
void ZopUnit::RunPackets() {
    std::size_t at = 0;
    while (input_.size() - at >= 2) {
        const unsigned char *p = input_.data() + at;
        int header = GetU16LE(p);
        if (header < 7 || header > kPacketData + 6) {
            // Not a packet: what is left of the stream cannot be followed.
            at = input_.size();
            message_.clear();
            break;
        }
        std::size_t length = static_cast<std::size_t>(header) + 2;
        if (input_.size() - at < length)
            break;
        message_.insert(message_.end(), p + kPacketHeader, p + length);
        bool last = p[6] != 0;
        at += length;
        if (last) {
            Bytes message = std::move(message_);
            message_.clear();
            OnMessage(message);
        }
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ZopUnit::OnMessage(const Bytes &message) {
    if (state_ == State::kLoopback) {
        OnLoopbackMessage(message);
        return;
    }
    for (UnitOutput &o : engine_.Handle(message.data(), message.size()))
        QueueMessage(o.bytes, o.delayMilliseconds);
    for (Bytes &m : engine_.TakeUnsolicited())
        QueueMessage(m);
}

// The first message after a reset is the control word; value 2 asks for the JTAG answer, and
// others are taken silently. After that, parameter messages and test data alternate, with
// testActive_ telling which is expected.
void ZopUnit::OnLoopbackMessage(const Bytes &message) {
    if (expectControl_) {
        expectControl_ = false;
        if (message.size() >= 4 && GetU32LE(message.data()) == 2)
            SendLoopback(Bytes{static_cast<unsigned char>(behaviour_.jtagResult ? 1 : 0)});
        return;
    }
    if (!testActive_) {
        // The parameters of the next test: size, iterations, doWrites, doReads, echo.
        if (message.size() < 11)
            return;
        size_ = static_cast<int>(GetU32LE(message.data()));
        itersLeft_ = static_cast<int>(GetU32LE(message.data() + 4));
        doWrites_ = message[8] == 1;
        doReads_ = message[9] == 1;
        echo_ = message[10] == 1;
        counter_ = 0;
        // Sizes above the signed range turn negative in the cast and are refused here too, which
        // bounds the buffers allocated below.
        if (size_ < 0 || size_ > 4096 || itersLeft_ <= 0)
            return;
        if (!doWrites_) {
            // Nothing comes: the unit sends its messages at once.
            for (; doReads_ && itersLeft_ > 0; --itersLeft_) {
                Bytes data(static_cast<std::size_t>(size_));
                for (unsigned char &b : data)
                    b = counter_++;
                SendLoopback(std::move(data));
            }
            return;
        }
        testActive_ = true;
        return;
    }
    if (doReads_) {
        Bytes data(static_cast<std::size_t>(size_));
        if (echo_) {
            // The reply has the agreed size whatever arrived: a longer message is cut, a shorter
            // one is padded with zeros.
            std::copy_n(message.begin(), std::min(message.size(), data.size()), data.begin());
        } else {
            for (unsigned char &b : data)
                b = counter_++;
        }
        SendLoopback(std::move(data));
    }
    if (--itersLeft_ <= 0)
        testActive_ = false;
}

// Counts the JTAG answer as well as test data. With a limit of 3, the fourth message is dropped.
// Corruption flips bits of the last byte, so 0x01 goes out as 0x5B.
void ZopUnit::SendLoopback(Bytes data) {
    if (behaviour_.answerLimit >= 0 && loopbackSent_ >= behaviour_.answerLimit)
        return;
    ++loopbackSent_;
    if (behaviour_.corrupting && !data.empty())
        data.back() ^= 0x5A;
    QueueMessage(data);
}

// Splits a message into packets of up to 1024 data bytes: 2500 bytes become 1024, 1024 and 452,
// with length words 1030, 1030 and 458 and the last mark on the third. The loop tests at its end
// so that an empty message still yields one packet. The delay applies to the first packet.
void ZopUnit::QueueMessage(const Bytes &message, int delayMilliseconds) {
    std::size_t done = 0;
    do {
        std::size_t n = std::min<std::size_t>(message.size() - done, kPacketData);
        Bytes packet(kPacketHeader + n, 0);
        PutU16LE(packet.data(), static_cast<std::uint16_t>(n + 6));
        packet[2] = 0x8C;
        packet[6] = done + n == message.size() ? 1 : 0;
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(done), n, packet.begin() + kPacketHeader);
        QueueData(std::move(packet), done == 0 ? delayMilliseconds : 0);
        done += n;
    } while (done < message.size());
}

void ZopUnit::QueueData(Bytes bytes, int delayMilliseconds) {
    outbox_.push_back({std::move(bytes), delayMilliseconds});
}

// The queue is swapped out under the lock, while the pauses and sends happen without it, so test
// threads can use the accessors meanwhile. Without a host the replies are discarded.
void ZopUnit::Flush() {
    std::vector<UnitOutput> out;
    {
        std::lock_guard lock(mutex_);
        out.swap(outbox_);
    }
    for (const UnitOutput &o : out) {
        if (o.delayMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMilliseconds));
        if (host_ >= 0)
            unitwire::SendPacket(host_, unitwire::kData, o.bytes.data(), o.bytes.size());
    }
}
