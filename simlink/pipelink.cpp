/*
 * Links a debugger and a simulator process through two one-way byte pipes in one shared memory
 * mapping. Open creates the mapping and both pipes and starts the simulator, which calls Attach to
 * adopt the same descriptors with the two directions swapped. Each pipe keeps its unread bytes at
 * the front of a buffer, with their count beside it; a lock guards both, and two events say
 * whether there is data to read or room to write. Waits also watch the other process, so its end
 * breaks them off with an error. PipeLink adds messages with a length word on top.
 */
#include "simlink/pipelink.h"

#include "platform/os/library.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <unistd.h>

using simlink::kPipeBufferSize;
using simlink::PipeRecord;

namespace {
// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string SystemFailure(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The count lies in shared memory and WaitingBytes reads it without the lock, so every access goes
// through an atomic reference.
std::atomic_ref<std::uint32_t> CountOf(PipeRecord *record) {
    return std::atomic_ref<std::uint32_t>(record->count);
}
} // namespace

// ---- Pipe

int Pipe::Fail(const std::string &text) {
    // Without an error buffer the text is dropped. The result is always 0, so a caller can return
    // it directly as its own failure.
    if (error_)
        *error_ = text;
    return 0;
}

int Pipe::Create(PipeRecord *record, std::string *errorBuffer) {
    record_ = record;
    error_ = errorBuffer;
    // Both events are manual-reset because they describe a state, not a single signal: a partly
    // filled buffer has both set. A new pipe is empty, so it starts with room to write and nothing
    // to read.
    readyToWrite_ = Event(EventReset::kManual, true);
    if (!readyToWrite_.IsValid())
        return Fail(SystemFailure("eventfd readyToWriteEvent"));
    readyToRead_ = Event(EventReset::kManual, false);
    if (!readyToRead_.IsValid())
        return Fail(SystemFailure("eventfd readyToReadEvent"));
    lock_ = SharedLock::Create();
    if (!lock_.IsValid())
        return Fail(SystemFailure("eventfd lockMutex"));
    // The record carries bare descriptor numbers. They mean something to the child only because
    // Open has it inherit these descriptors under the same numbers.
    record->readyToWriteEvent = readyToWrite_.Descriptor();
    record->readyToReadEvent = readyToRead_.Descriptor();
    record->lockMutex = static_cast<std::uint32_t>(lock_.Descriptor());
    CountOf(record).store(0);
    record->errorText = 0;
    return 1;
}

// The list of taken descriptors is shared by both pipes and starts with the mapping's own, so one
// number cannot be adopted twice and later closed twice.
int Pipe::Adopt(PipeRecord *record, std::string *errorBuffer, std::vector<int> *taken) {
    record_ = record;
    error_ = errorBuffer;
    const std::array<std::uint32_t, 3> numbers{record->readyToWriteEvent, record->readyToReadEvent,
                                               record->lockMutex};
    for (std::uint32_t n : numbers) {
        const int fd = static_cast<int>(n);
        // Refuses numbers that do not fit an int, the standard streams 0 to 2, repeats, and
        // descriptors that are not events.
        if (n > 0x7fffffffu || fd <= 2 || std::find(taken->begin(), taken->end(), fd) != taken->end() ||
            !IsEventDescriptor(fd)) {
            errno = EBADF;
            return Fail("adopting descriptor " + std::to_string(n) + ": " + std::strerror(EBADF));
        }
        taken->push_back(fd);
    }
    // Adoption starts only after all three numbers have passed, so a bad third number does not
    // leave the first two already owned by this pipe.
    readyToWrite_ = Event::Adopt(static_cast<int>(numbers[0]), EventReset::kManual);
    readyToRead_ = Event::Adopt(static_cast<int>(numbers[1]), EventReset::kManual);
    lock_ = SharedLock::Adopt(static_cast<int>(numbers[2]));
    if (!readyToWrite_.IsValid() || !readyToRead_.IsValid() || !lock_.IsValid())
        return Fail(SystemFailure("adopting the pipe's events"));
    return 1;
}

void Pipe::Close() {
    readyToWrite_ = Event();
    readyToRead_ = Event();
    lock_ = SharedLock();
    record_ = nullptr;
}

void Pipe::WatchPeer(WaitHandle peer, const char *peerName) {
    peer_ = peer;
    peerName_ = peerName;
}

// A snapshot taken without the lock: the other process may change the count at once. A closed pipe
// reports 0.
std::uint32_t Pipe::WaitingBytes() const {
    return record_ ? CountOf(record_).load(std::memory_order_relaxed) : 0;
}

void Pipe::AppendDescriptors(std::vector<int> *descriptors) const {
    descriptors->push_back(static_cast<int>(readyToWrite_.Descriptor()));
    descriptors->push_back(static_cast<int>(readyToRead_.Descriptor()));
    descriptors->push_back(lock_.Descriptor());
}

// On true the lock is held and the caller must release it through Finish; on false it is not held
// and the error text is set.
bool Pipe::WaitAndLock(const Event &event, const char *eventName) {
    std::array<WaitHandle, 2> handles{event.Handle(), peer_};
    // Without a valid peer handle only the event is watched, and the wait can last forever.
    const std::size_t count = peer_.IsValid() ? 2 : 1;
    // The event comes first: data or room that is there is used even when the peer has ended.
    const int ready = WaitAny(std::span(handles.data(), count), kWaitInfinite);
    if (ready == kWaitFailed) {
        Fail(SystemFailure((std::string("poll ") + eventName).c_str()));
        return false;
    }
    if (ready == 1) {
        Fail(std::string(peerName_) + " has ended");
        return false;
    }
    // The peer is watched here as well, so this wait ends even if the other process dies without
    // releasing the lock.
    switch (lock_.Lock(peer_)) {
    case SharedLock::kLocked:
        return true;
    case SharedLock::kWatchReady:
        Fail(std::string(peerName_) + " has ended");
        return false;
    default:
        Fail(SystemFailure("read lockMutex"));
        return false;
    }
}

bool Pipe::Finish(bool ok, const char *what) {
    if (!ok) {
        // The text is made before unlocking, since Unlock makes system calls of its own that can
        // overwrite errno.
        const std::string text = SystemFailure(what);
        lock_.Unlock();
        Fail(text);
        return false;
    }
    if (!lock_.Unlock()) {
        Fail(SystemFailure("write lockMutex"));
        return false;
    }
    return true;
}

// Returns 1 only when all n bytes have arrived, in as many rounds as needed, so n may exceed the
// buffer size. With n of 0 it returns without waiting. After a failure the bytes already copied
// are gone from the pipe.
int Pipe::Read(void *destination, std::size_t n) {
    auto *out = static_cast<unsigned char *>(destination);
    std::size_t done = 0;
    while (done < n) {
        if (!WaitAndLock(readyToRead_, "readyToReadEvent"))
            return 0;
        // The count is the other process's word too: never trust it past the buffer.
        const std::uint32_t count = std::min(CountOf(record_).load(), kPipeBufferSize);
        // A count of 0 gives a take of 0: nothing is copied, the read event is reset below and the
        // loop waits again.
        const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(n - done, count));
        std::memcpy(out + done, record_->buffer, take);
        done += take;
        bool ok = true;
        const char *what = "";
        // Unread bytes must start at offset 0 for the next round. With 10 bytes there and 4
        // wanted, the other 6 move to the front and the read event stays set; memmove is needed
        // because the ranges can overlap. When nothing is left, the event is reset instead.
        if (count > take) {
            std::memmove(record_->buffer, record_->buffer + take, count - take);
        } else if (!readyToRead_.Reset()) {
            ok = false;
            what = "read readyToReadEvent";
        }
        CountOf(record_).store(count - take);
        if (ok && !readyToWrite_.Set()) {
            ok = false;
            what = "write readyToWriteEvent";
        }
        if (!Finish(ok, what))
            return 0;
    }
    return 1;
}

int Pipe::Write(const void *source, std::size_t n) {
    const auto *in = static_cast<const unsigned char *>(source);
    std::size_t done = 0;
    while (done < n) {
        if (!WaitAndLock(readyToWrite_, "readyToWriteEvent"))
            return 0;
        // The limit also keeps the subtraction below from wrapping around when the shared count is
        // larger than the buffer.
        const std::uint32_t count = std::min(CountOf(record_).load(), kPipeBufferSize);
        const std::uint32_t take =
            static_cast<std::uint32_t>(std::min<std::size_t>(n - done, kPipeBufferSize - count));
        std::memcpy(record_->buffer + count, in + done, take);
        done += take;
        CountOf(record_).store(count + take);
        bool ok = true;
        const char *what = "";
        // The write event is cleared only when the buffer is full. With 25 bytes to write and room
        // for 10, the first round puts in 10 and clears it; the next waits until Read has made
        // room and set it again.
        if (count + take == kPipeBufferSize && !readyToWrite_.Reset()) {
            ok = false;
            what = "read readyToWriteEvent";
        }
        if (ok && !readyToRead_.Set()) {
            ok = false;
            what = "write readyToReadEvent";
        }
        if (!Finish(ok, what))
            return 0;
    }
    return 1;
}

// ---- PipeLink

PipeLink::~PipeLink() {
    // Our descriptors and view go first; the child holds its own.
    incoming_.Close();
    outgoing_.Close();
    mapping_ = SharedMemory();
    if (parentWatch_ >= 0)
        ::close(parentWatch_);
    // The child gets endWaitMilliseconds_ to end by itself. If it still runs after that, it is
    // killed, and the final Wait collects it so that no zombie stays behind.
    if (child_.IsValid()) {
        const WaitHandle handle = child_.Handle();
        if (handle.IsValid() && endWaitMilliseconds_ > 0)
            WaitAny(std::span(&handle, 1), endWaitMilliseconds_);
        int status = 0;
        if (!child_.TryWait(&status)) {
            child_.Kill(SIGKILL);
            child_.Wait();
        }
    }
}

void PipeLink::SetErrorText(std::string text) {
    // This cut applies only to texts set here; the pipes write to errorText_ directly through the
    // pointer they were given.
    if (text.size() > 511)
        text.resize(511);
    errorText_ = std::move(text);
}

int PipeLink::Open(const char *commandLine) {
    std::string failure;
    mapping_ = SharedMemory::Create(simlink::kPipePairSize, &failure);
    if (!mapping_.IsValid()) {
        SetErrorText(failure);
        return 0;
    }
    auto *records = reinterpret_cast<PipeRecord *>(mapping_.Data());
    // The debugger reads record 0 and writes record 1; Attach takes them the other way round.
    if (!incoming_.Create(&records[0], &errorText_) || !outgoing_.Create(&records[1], &errorText_))
        return 0;

    std::vector<std::string> arguments = SplitCommandLine(commandLine ? commandLine : "");
    if (arguments.empty()) {
        SetErrorText("posix_spawnp: no program named");
        return 0;
    }
    // The name as typed is kept for the error message, since arguments[0] becomes what FindProgram
    // returns.
    const std::string program = arguments[0];
    arguments[0] = FindProgram(program);
    // The child learns the mapping's descriptor number from these last two arguments. The number
    // holds there because the mapping is also in the keep list.
    arguments.push_back(std::string("-") + simlink::kChildOfOption);
    arguments.push_back(std::to_string(mapping_.Descriptor()));
    std::vector<int> keep{mapping_.Descriptor()};
    incoming_.AppendDescriptors(&keep);
    outgoing_.AppendDescriptors(&keep);
    // The simulator leads a process group of its own: the terminal's Ctrl-C reaches the debugger
    // (which interrupts what runs), not the simulator; it ends when the debugger does.
    child_ = ChildProcess::Start(arguments, childStreams_, nullptr, keep, ProcessGroup::kOwn);
    if (!child_.IsValid()) {
        SetErrorText("posix_spawnp " + program + ": " + std::strerror(child_.StartError()));
        return 0;
    }
    // Only now is there a process to watch; until the child exists, the pipes have no peer.
    incoming_.WatchPeer(child_.Handle(), "the simulator");
    outgoing_.WatchPeer(child_.Handle(), "the simulator");
    return 1;
}

int PipeLink::Attach(const char *handleText) {
    const std::string text = handleText ? handleText : "";
    char *end = nullptr;
    // strtol reports an overflow through errno and leaves it alone on success, so an old value has
    // to be cleared first.
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The whole text must be one number: "12x" fails at the 'x', and numbers below 3 would be the
    // standard streams.
    if (text.empty() || *end != '\0' || errno != 0 || number < 3 || number > 0x7fffffff) {
        SetErrorText("mmap " + text + ": " + std::strerror(EBADF));
        return 0;
    }
    std::string failure;
    mapping_ = SharedMemory::Attach(static_cast<int>(number), simlink::kPipePairSize, &failure);
    if (!mapping_.IsValid()) {
        SetErrorText(failure);
        return 0;
    }
    auto *records = reinterpret_cast<PipeRecord *>(mapping_.Data());
    std::vector<int> taken{mapping_.Descriptor()};
    if (!incoming_.Adopt(&records[1], &errorText_, &taken) ||
        !outgoing_.Adopt(&records[0], &errorText_, &taken))
        return 0;
    parentWatch_ = OpenParentProcessDescriptor();
    // A debugger that ended before this process attached has left it to another parent, which
    // does not hold the link.
    if (parentWatch_ >= 0 && !ParentSharesDescriptor(mapping_.Descriptor())) {
        SetErrorText("the debugger has ended");
        return 0;
    }
    const WaitHandle parent{parentWatch_, WaitKind::kDescriptor};
    incoming_.WatchPeer(parent, "the debugger");
    outgoing_.WatchPeer(parent, "the debugger");
    return 1;
}

int PipeLink::Write(std::size_t n, const void *source) {
    // Incoming messages are served until none is waiting, because the write below no longer looks
    // at the incoming pipe.
    while (IsReady())
        if (!HandleEvent(kNoWaitHandle))
            return 0;
    return outgoing_.Write(source, n);
}

int PipeLink::ReadMessage(unsigned char *destination, std::uint32_t capacity, std::uint32_t *length) {
    *length = 0;
    unsigned char word[4];
    if (!Read(4, word))
        return 0;
    // The bytes 5, 0, 0, 0 announce a body of 5 bytes. A length above the capacity fails with the
    // body still in the pipe, so the next read would take body bytes for a length word.
    const std::uint32_t n = GetU32LE(word);
    if (n > capacity) {
        SetErrorText("a message of " + std::to_string(n) + " bytes");
        return 0;
    }
    if (n && !Read(n, destination))
        return 0;
    *length = n;
    return 1;
}

int PipeLink::WriteMessage(std::uint32_t length, const unsigned char *body) {
    // The length word and the body go in one write: the incoming messages are served before it,
    // never between the two. Were the body a write of its own, each side could have put its
    // length word in while the other did too, and then each would wait, serving the other's
    // message, for a body that the other sends only once its own wait ends.
    std::vector<unsigned char> message(4 + static_cast<std::size_t>(length));
    PutU32LE(message.data(), length);
    // An empty message is just its length word, and body may then be null.
    if (length)
        std::memcpy(message.data() + 4, body, length);
    return Write(message.size(), message.data());
}

// The first handle signals incoming data, the second the end of the child. The attached side has
// no child and gets one handle at most; without a pipe record the result is 0.
int PipeLink::GetHandles(WaitHandle *handles, int max) {
    if (!handles || max < 1 || !incoming_.Record())
        return 0;
    handles[0] = incoming_.ReadableHandle();
    if (max >= 2 && child_.IsValid() && child_.Handle().IsValid()) {
        handles[1] = child_.Handle();
        return 2;
    }
    return 1;
}

int PipeLink::WaitForChild(int milliseconds) {
    if (!child_.IsValid())
        return childStatus_;
    const WaitHandle handle = child_.Handle();
    // Index 0 is the child's handle, so any other result means that it has not ended within the
    // time, and the call returns -1.
    if (handle.IsValid() && WaitAny(std::span(&handle, 1), milliseconds) != 0)
        return -1;
    int status = -1;
    if (child_.TryWait(&status))
        childStatus_ = status;
    return childStatus_;
}

// The debugger's side asks about the child, the simulator's side about its parent. With no handle
// to ask, the answer is false.
bool PipeLink::PeerHasEnded() const {
    if (child_.IsValid())
        return child_.Handle().IsValid() && ProcessHasEnded(child_.Handle().fd);
    return parentWatch_ >= 0 && ProcessHasEnded(parentWatch_);
}
