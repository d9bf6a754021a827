/*
 * Emulates an interface unit behind a parallel port: a serving thread takes driver requests from a
 * local connection, answers them with a status and logs them. Bytes of WRITE requests feed a
 * loader engine until it closes, and after that the CRC message handling; what either produces
 * waits in output_ until READ requests fetch it. An open-port request starts this over with a new
 * loader and empty streams. The logs, port settings and engine are shared with the test's threads
 * under mutex_, while the serving loop uses host_ and listener_ without it.
 */
#include "tests/tools/unitemu/zebparunit.h"

#include "platform/par1284/par1284.h"
#include "support/base/byteorder.h"
#include "tests/tools/unitemu/crcmessages.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ZebParUnit::ZebParUnit(const std::string &directory, const std::string &name, ParPortBehaviour port,
                       LoaderBehaviour loader)
    : path_(directory + "/" + name), port_(port), loaderBehaviour_(loader) {
    // Replaces the loaded identity in the caller's behaviour; its other settings stay as given.
    loaderBehaviour_.loadedIdentity = {256, 1, 964};
    engine_.polled = true;
    listener_ = std::make_unique<unitwire::UnitListener>(path_);
    if (listener_->IsListening())
        serving_.Start([this] { Serve(); });
}

ZebParUnit::~ZebParUnit() { Stop(); }

// The thread is stopped first because Serve uses host_ and listener_ without the lock; closing
// them earlier would pull descriptors out from under its poll.
void ZebParUnit::Stop() {
    if (!serving_.Stop())
        return;
    if (host_ >= 0)
        ::close(host_);
    host_ = -1;
    listener_.reset();
}

void ZebParUnit::SetPort(const ParPortBehaviour &port) {
    std::lock_guard lock(mutex_);
    port_ = port;
}

std::uint8_t ZebParUnit::ControlRegister() {
    std::lock_guard lock(mutex_);
    return control_;
}

void ZebParUnit::SetControlRegister(std::uint8_t value) {
    std::lock_guard lock(mutex_);
    control_ = value;
}

void ZebParUnit::WithEngine(const std::function<void(UnitEngine &)> &change) {
    std::lock_guard lock(mutex_);
    change(engine_);
}

void ZebParUnit::HoldDcuMessage(Bytes message) {
    std::lock_guard lock(mutex_);
    engine_.QueueDcuMessage(std::move(message));
}

std::vector<ParRequestLogEntry> ZebParUnit::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<LoaderLogEntry> ZebParUnit::LoaderLog() {
    std::lock_guard lock(mutex_);
    return loaderLog_;
}

std::vector<UnitLogEntry> ZebParUnit::MonitorLog() {
    std::lock_guard lock(mutex_);
    return engine_.log;
}

// The test runs with mutex_ held, so it must judge by the vector it is given and not call methods
// such as Requests(), which lock the same non-recursive mutex. It runs once before waiting and
// again when Serve signals a handled request.
bool ZebParUnit::WaitFor(const std::function<bool(const std::vector<ParRequestLogEntry> &)> &test,
                         int guardSeconds) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return test(requests_); });
}

void ZebParUnit::Serve() {
    while (!serving_.Stopping()) {
        pollfd p[3] = {
            {serving_.WakeDescriptor(), POLLIN, 0}, {listener_->Descriptor(), POLLIN, 0}, {host_, POLLIN, 0}};
        if (::poll(p, host_ >= 0 ? 3 : 2, -1) < 0)
            continue;
        // A wake can only mean the end here: no method of this class wakes the thread for a queued
        // message, as held messages wait for the host's poll.
        if (p[0].revents)
            return;
        if (p[1].revents & POLLIN) {
            int fd = listener_->Accept();
            if (fd >= 0) {
                if (host_ >= 0)
                    ::close(host_);
                host_ = fd;
                // The length is passed explicitly because the text begins with a zero byte: 1 + 8
                // characters make 9.
                unitwire::SendPacket(host_, unitwire::kHello, "\x00zeb unit", 9);
            }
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
            if (type != unitwire::kRequest)
                continue;
            std::string answer;
            bool idle;
            {
                std::lock_guard lock(mutex_);
                answer = Answer(bytes);
                // Answer logs the request as the last entry, so back() shows whether it was a READ
                // that moved nothing. The result is kept in a flag so that the pause below runs
                // without the lock.
                idle =
                    !requests_.empty() && requests_.back().request == kParRead && requests_.back().moved == 0;
                logged_.notify_all();
            }
            // A read that finds nothing takes the port's time-out (shortened) before it answers.
            if (idle)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            unitwire::SendPacket(host_, unitwire::kAnswer, answer.data(), answer.size());
        }
    }
}

// Called with mutex_ held. A packet is a four-byte little-endian request value and then the input.
// The answer opens with a two-byte status, zero unless a case sets it, and cases with a result
// raise size to include it. A READ for 64 bytes with 10 waiting gives 8 bytes, with the moved
// count 10 at offset 4, then the 10 data bytes: 18 in all.
std::string ZebParUnit::Answer(const std::string &packet) {
    if (packet.size() < 4)
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(packet.data());
    ParRequestLogEntry entry;
    entry.request = Par1284RequestOf(GetU32LE(p));
    Bytes input(p + 4, p + packet.size());
    unsigned char out[8] = {};
    std::size_t size = 2;
    std::string data;
    switch (entry.request) {
    case kParOpenPort:
        // A new conversation starts with the loader.
        loader_ = std::make_unique<LoaderEngine>(loaderBehaviour_, loaderLog_);
        input_.clear();
        output_.clear();
        break;
    case kParCancelSetMode:
    case kParCancelWrite:
    case kParCancelRead:
        PutU16LE(out, kParNoOperationInProgress);
        break;
    case kParDetectCapabilities:
        PutU32LE(out + 4, port_.capabilities);
        size = 8;
        break;
    case kParSetMode:
        // The mode reported after asking for ECP is the configured one; another mode, or input
        // shorter than two bytes, gives 0.
        mode_ = input.size() >= 2 && GetU16LE(input.data()) == kParModeEcp ? port_.ecpModeInForce : 0;
        PutU32LE(out + 4, mode_);
        size = 8;
        break;
    case kParInputPort:
        out[2] = control_;
        size = 4;
        break;
    case kParOutputPort:
        if (input.size() >= 3)
            control_ = input[2];
        break;
    case kParRead:
    case kParWrite: {
        entry.count = input.size() >= 4 ? GetU32LE(input.data()) : 0;
        // The minimum keeps the start inside an input shorter than the count. Of 12 input bytes, 8
        // become written, and the resize below leaves the 4 count bytes for the log.
        Bytes written(input.begin() + std::min<std::ptrdiff_t>(4, static_cast<std::ptrdiff_t>(input.size())),
                      input.end());
        input.resize(std::min<std::size_t>(input.size(), 4));
        if (!port_.stopMoving) {
            if (entry.request == kParWrite) {
                entry.moved = static_cast<std::uint32_t>(written.size());
                Received(written.data(), written.size());
            } else {
                entry.moved =
                    std::min<std::uint32_t>(entry.count, static_cast<std::uint32_t>(output_.size()));
                data.assign(output_.begin(), output_.begin() + entry.moved);
                output_.erase(output_.begin(), output_.begin() + entry.moved);
            }
        }
        PutU32LE(out + 4, entry.moved);
        size = 8;
        break;
    }
    default:
        break;
    }
    entry.input = std::move(input);
    requests_.push_back(std::move(entry));
    return std::string(reinterpret_cast<char *>(out), size) + data;
}

// Called with mutex_ held. One write may carry the end of the loader conversation and the first
// monitor bytes together, so what the loader leaves over moves to input_ and its frames are
// handled in the same call.
void ZebParUnit::Received(const unsigned char *data, std::size_t size) {
    if (loader_ && !loader_->Closed()) {
        loader_->Feed(data, size, &output_);
        if (!loader_->Closed())
            return;
        Bytes rest = loader_->TakeLeftover();
        input_.insert(input_.end(), rest.begin(), rest.end());
    } else {
        input_.insert(input_.end(), data, data + size);
    }
    RunFrames();
}

void ZebParUnit::RunFrames() { AnswerCrcMessages(input_, engine_, &output_, false); }
