/*
 * A background thread answers requests arriving on one end of a socket pair, while the caller
 * takes the other end and talks to it as to a device. Each request passes from the framer to the
 * engine, whose outputs return through the same framer. The engine and its log are shared with
 * calling threads under one mutex. Link reads and writes stay on the serving thread, so other
 * threads queue messages and signal an event instead of writing.
 */
#include "tests/tools/unitemu/unitemulator.h"

#include "tests/tools/unitemu/seqpacketlink.h"

#include <chrono>
#include <poll.h>

std::unique_ptr<Framer> MakeFramer(FramerKind kind) {
    switch (kind) {
    case FramerKind::kCrc:
        return std::make_unique<CrcFramer>();
    case FramerKind::kLength:
        return std::make_unique<LengthFramer>();
    case FramerKind::kPacket:
        return std::make_unique<PacketFramer>();
    }
    return nullptr;
}

const char *FramerName(FramerKind kind) {
    switch (kind) {
    case FramerKind::kCrc:
        return "Crc";
    case FramerKind::kLength:
        return "Length";
    case FramerKind::kPacket:
        return "Packet";
    }
    return "";
}

UnitEmulator::UnitEmulator(FramerKind framer, bool signalsArrivals)
    : framerKind_(framer), signalsArrivals_(signalsArrivals) {
    int fds[2] = {-1, -1};
    MakeSeqPacketPair(fds);
    hostLink_ = std::make_unique<SeqPacketLink>(fds[0], signalsArrivals);
    unitLink_ = std::make_unique<SeqPacketLink>(fds[1], true);
    unitFramer_ = MakeFramer(framer);
    unitFramer_->Open();
    unitLink_->Open("unit");
    // Started last, because the thread uses the framer and link opened above at once.
    thread_ = std::thread([this] { Serve(); });
}

UnitEmulator::~UnitEmulator() { Stop(); }

void UnitEmulator::Stop() {
    // The flag must be set before the wake, since the thread rechecks it on waking from a poll
    // without timeout. Joining before the close keeps the link open while the thread may still use
    // it.
    stop_ = true;
    wake_.Set();
    if (thread_.joinable())
        thread_.join();
    if (unitLink_)
        unitLink_->Close();
}

// The link is moved out, so a later call, or one after TakeHostTransport, gets null.
std::unique_ptr<DeviceLink> UnitEmulator::TakeHostLink() { return std::move(hostLink_); }

std::unique_ptr<TransportLink> UnitEmulator::TakeHostTransport() {
    auto transport = std::make_unique<TransportLink>(TakeHostLink(), MakeFramer(framerKind_));
    transport->Open("unit");
    return transport;
}

void UnitEmulator::WithEngine(const std::function<void(UnitEngine &)> &change) {
    std::lock_guard lock(mutex_);
    // The callback runs with the mutex held, so it must not call other methods here that lock it,
    // such as Log.
    change(engine_);
}

void UnitEmulator::SendDcuMessage(Bytes message) {
    {
        std::lock_guard lock(mutex_);
        engine_.QueueDcuMessage(std::move(message));
    }
    wake_.Set();
}

void UnitEmulator::AddFault(UnitFault fault) {
    std::lock_guard lock(mutex_);
    engine_.AddFault(std::move(fault));
}

std::vector<UnitLogEntry> UnitEmulator::Log() {
    std::lock_guard lock(mutex_);
    return engine_.log;
}

bool UnitEmulator::WaitForLog(std::size_t count, int guardSeconds) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, std::chrono::seconds(guardSeconds),
                            [&] { return engine_.log.size() >= count; });
}

void UnitEmulator::SendUnsolicited() {
    std::vector<Bytes> messages;
    {
        std::lock_guard lock(mutex_);
        messages = engine_.TakeUnsolicited();
    }
    for (const Bytes &m : messages)
        unitFramer_->Write(*unitLink_, m.data(), static_cast<int>(m.size()), 5, kReadPlain);
}

void UnitEmulator::Serve() {
    auto *link = static_cast<SeqPacketLink *>(unitLink_.get());
    Bytes buffer(8192);
    while (!stop_) {
        pollfd fds[2] = {{link->Descriptor(), POLLIN, 0}, {static_cast<int>(wake_.Descriptor()), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents) {
            // Polling does not consume the signal. Resetting before the queue is taken lets a
            // message queued later wake the thread again.
            wake_.Reset();
            if (stop_)
                break;
            SendUnsolicited();
        }
        if (!fds[0].revents)
            continue;
        int n = unitFramer_->Read(*link, buffer.data(), static_cast<int>(buffer.size()), 5, kReadPlain);
        if (n == 0) {
            if (link->GetErrorCode() == kLinkClosed)
                break;
            continue;
        }
        std::vector<UnitOutput> outputs;
        {
            std::lock_guard lock(mutex_);
            outputs = engine_.Handle(buffer.data(), static_cast<std::size_t>(n));
        }
        // Waiters wake before the replies are written, so WaitForLog returning true does not mean
        // the reply has been sent.
        logged_.notify_all();
        for (const UnitOutput &output : outputs) {
            // Delays add up: outputs with 50 and 100 ms leave after about 50 and 150 ms.
            if (output.delayMilliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(output.delayMilliseconds));
            unitFramer_->Write(*link, output.bytes.data(), static_cast<int>(output.bytes.size()), 5,
                               kReadPlain);
        }
        // A connection made in event mode lets held messages go out now.
        SendUnsolicited();
    }
}
