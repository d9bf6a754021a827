/*
 * Moves bytes to and from the parallel interface unit through the VL_ driver calls. Open asks the
 * driver for its access mode and picks a matching pair of functions, which Read and Write then
 * call through member pointers: one pair waits on driver events, the other makes short synchronous
 * calls. Reads are plain (exactly the size asked for) or counted (one packet led by its length),
 * and kStartCounted switches to the latter once the unit is booted. In synchronous mode Run polls
 * on its own thread to signal arrivals, sharing driverLock_ with the transfers and handing over
 * through readEvent_ and wakeUpEvent_.
 */
#include "targetmodules/zoplinks/ppilink.h"

#include "platform/pardrv/pardrv.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <thread>

namespace {

struct DriverError {
    int code;
    const char *text;
};

// The codes have gaps and negative values, so the table is searched by code and not indexed: 28 is
// followed by 35, and 30 finds no entry.
constexpr DriverError kDriverErrors[] = {
    {0, "Success"},
    {1, "Operation attempted on closed port"},
    {2, "Driver or parallel port not available"},
    {3, "Device is not a communications port"},
    {4, "A VCOMM service failed"},
    {5, "The read operation did not complete properly"},
    {6, "The write operation did not complete properly"},
    {7,
     "Could not locate or initialise parallel port device:\n  Please ensure ZOP is connected up correctly."},
    {8, "A kernel service failed"},
    {9, "Invalid parameters"},
    {10, "Call made to asynchronous service without supplying an overlapped I/O structure"},
    {11, "Call made to a service which already has an overlapped I/O operation in progress"},
    {12, "IO error output not valid after timeout"},
    {13, "IO error input not valid after timeout"},
    {14, "Incompatible registry options"},
    {15, "Nibble port type with interrupt access mode selected"},
    {16, "ECP mode not supported on this PC"},
    {17, "EPP submode of ECP port not supported on this PC"},
    {18, "BYTE submode of ECP port not supported on this PC"},
    {19, "EPP mode not supported on this PC"},
    {20, "Byte mode not supported on this PC"},
    {21, "SPP mode not supported on this PC"},
    {22, "No interrupt detected and interrupt mode specified in registry"},
    {23, "Parameter out of range"},
    {24, "No IRQ in linked list"},
    {25, "IRQ virtualisation failed"},
    {26, "Returned when interrupt was lost"},
    {27, "ReadBlock has nothing to read"},
    {28, "WriteBlock cannot start writing"},
    {35, "Cannot open PPI device driver"},
    {36, "Cannot create event"},
    {37, "Driver call failed"},
    {-1, "An overlapped I/O operation has been initiated"},
    {-2,
     "Unknown driver function called:\n  Please ensure correct version of the parallel port driver has been "
     "installed.\n  Refer to delivery manual for details on installing the parallel port driver."},
    {-3, "General failure"},
};

const char *LastErrorText() { return DriverErrorText(VL_GetLastError()); }

// The driver's events are manual-reset event descriptors.
WaitHandle DriverEvent(int fd) { return WaitHandle{fd, WaitKind::kManualResetEvent}; }

// With a single handle in the span, result 0 means that this event was signalled; a time-out or a
// failed wait gives false.
bool WaitDriverEvent(int fd, int milliseconds) {
    WaitHandle handle = DriverEvent(fd);
    return WaitAny(std::span(&handle, 1), milliseconds) == 0;
}

// Waits for a read that the driver completes on a thread of its own into the buffer it was given.
// The event only says that the read is done: waiting on a descriptor orders no memory between
// threads, so the buffer's bytes could be read before the driver's writes to them are seen. The
// driver publishes the completion under its lock; asking for its read status goes through that
// lock, after which the bytes are the ones it wrote.
bool WaitCompletedRead(int fd, int milliseconds) {
    if (!WaitDriverEvent(fd, milliseconds))
        return false;
    // The value of status is not used; the call is made for the lock it passes through.
    std::uint32_t status = 0;
    VL_GetReadStatus(&status);
    return true;
}

// Clears a signal left from earlier, so that the next wait ends only on one given after this
// point.
void ResetDriverEvent(int fd) {
    eventfd_t value;
    ::eventfd_read(fd, &value);
}

// Turns the seconds of the link interface into the milliseconds used below: 15 becomes 15000, and
// a negative time-out means no limit.
int Milliseconds(int timeoutSeconds) { return timeoutSeconds < 0 ? kWaitInfinite : timeoutSeconds * 1000; }

using Clock = std::chrono::steady_clock;

// The time left of a wait that started at start (kWaitInfinite stays so).
int Left(Clock::time_point start, int milliseconds) {
    if (milliseconds < 0)
        return kWaitInfinite;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Cut off at 0 because callers take a negative result as no limit: 1000 ms with 1200 spent
    // gives 0, not -200.
    return static_cast<int>(std::max<long long>(0, milliseconds - spent));
}

// Milliseconds: the longest single synchronous driver call, and also the sleep between polls once
// Run has found nothing for a while.
constexpr int kPause = 250;
// With the gap below, 1000 empty polls cover at least 20 ms before Run falls back to the long
// pause.
constexpr int kQuickPolls = 1000;
constexpr auto kQuickPollGap = std::chrono::microseconds(20);
// Once a transfer has begun, what it waits at least for its remaining bytes.
constexpr int kRestMilliseconds = 5000;

// Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void PutWord(unsigned char *p, std::uint32_t w) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(w >> (8 * i));
}

} // namespace

// Gives a fixed text for an unlisted code, so the result is never null and can go straight into a
// printf.
const char *DriverErrorText(int code) {
    for (const DriverError &e : kDriverErrors)
        if (e.code == code)
            return e.text;
    return "Unknown error code";
}

// A null image and an empty name are kept apart: null means that Open does not boot, while an
// empty name is still tried as a file and fails there.
PpiLink::PpiLink(const char *bootImage, int resetWaitMilliseconds)
    : bootImage_(bootImage ? bootImage : ""), hasBootImage_(bootImage != nullptr),
      resetWaitMilliseconds_(resetWaitMilliseconds) {}

PpiLink::~PpiLink() { Close(); }

// Returns 1 when the link is ready and booted if an image was given. The steps after VL_Open undo
// themselves through Close when they fail, except the boot, after which the driver stays open
// until Close or the destructor.
int PpiLink::Open(const char *resource) {
    int parameter = 0;
    if (VL_GetDriverParam(1, &parameter) == 0)
        VL_SetDriverParam(1, 3);
    handle_ = VL_Open(resource);
    if (!handle_) {
        int code = VL_GetLastError();
        std::fprintf(stderr, "vlink error (%d): %s\n", code, DriverErrorText(code));
        return 0;
    }
    if (VL_GetEventObjectHandles(&statusEvent_, &driverReadEvent_, &driverWriteEvent_) != 0) {
        std::fprintf(stderr, "Can't get event handles (%s)\n", LastErrorText());
        Close();
        return 0;
    }
    // A signal left over from earlier use would end the first wait before its transfer is done.
    ResetDriverEvent(driverReadEvent_);
    ResetDriverEvent(driverWriteEvent_);
    VL_CountedReadOff();
    readMode_ = 0;

    char mode[1024] = {};
    VL_PortMode(mode, sizeof mode);
    // One byte carries both modes: 0x21 gives port mode 1 (nibble) and access mode 2 (interrupt).
    // The array starts zeroed, so a driver that writes nothing gives 0 for both.
    int portMode = static_cast<unsigned char>(mode[0]) & 0x0F;
    accessMode_ = static_cast<unsigned char>(mode[0]) >> 4;
    // SynchronousRead serves plain and counted reads alike, so its pointer stays put later; in the
    // other modes SetReadMode swaps PlainRead and CountedRead.
    if (accessMode_ == kSynchronous) {
        readFunction_ = &PpiLink::SynchronousRead;
        writeFunction_ = &PpiLink::SynchronousWrite;
    } else {
        readFunction_ = &PpiLink::PlainRead;
        writeFunction_ = &PpiLink::EventWrite;
    }

    if (std::getenv("VLDebug")) {
        char version[1024] = {};
        VL_GetDriverVersion(version, sizeof version);
        static const char *const kPortModes[] = {"auto detect\n", "nibble\n", "byte\n", "EPP\n"};
        static const char *const kAccessModes[] = {"auto detect\n", "polled\n", "interrupt\n",
                                                   "synchronous\n"};
        std::printf("Using driver version %s\n", version);
        std::printf("port mode   : %s", portMode < 4 ? kPortModes[portMode] : "unknown\n");
        std::printf("access mode : %s", accessMode_ < 4 ? kAccessModes[accessMode_] : "unknown\n");
        std::fflush(stdout);
    }

    if (accessMode_ == kSynchronous) {
        // Synchronous calls signal no driver event here, so the link uses one of its own as its
        // wait handle, set by Run when data is waiting. Being auto-reset, one Set lets one wait
        // through.
        readEvent_ = Event(EventReset::kAuto);
        if (!readEvent_.IsValid()) {
            std::fprintf(stderr, "Can't create m_ReadEvent\n");
            Close();
            return 0;
        }
        wakeUpEvent_ = Event(EventReset::kAuto);
        if (!wakeUpEvent_.IsValid()) {
            std::fprintf(stderr, "Can't create m_WakeUpEvent\n");
            Close();
            return 0;
        }
        // Run is not needed while booting; kStartCounted starts the thread.
        readerThread_ = std::make_unique<Thread>(this, false);
        SetEventHandle(readEvent_.Handle());
    } else {
        // Here the driver's own read event announces arrivals and no thread is needed. A receive
        // buffer that already has a size is kept.
        SetEventHandle(DriverEvent(driverReadEvent_));
        if (receiveBuffer_.empty())
            Control(kReceiveBuffer, kDefaultReceiveBuffer);
    }
    return hasBootImage_ ? Boot(bootImage_.c_str()) : 1;
}

// Resets the unit and sends it the file in blocks of kBootBlock bytes, each with up to 60 seconds.
// Returns 0 if the file cannot be opened or a block is not written in full.
int PpiLink::Boot(const char *path) {
    Control(kReset, 0);
    std::string why;
    std::FILE *file = OpenUserFile(path ? path : "", why);
    if (!file) {
        std::fprintf(stderr, "PpiLink::Boot - Failed (Cannot open file: %s)\n", why.c_str());
        return 0;
    }
    std::vector<unsigned char> block(kBootBlock);
    for (;;) {
        int n = static_cast<int>(std::fread(block.data(), 1, block.size(), file));
        if (Write(block.data(), n, 60, kReadPlain) != n) {
            std::fprintf(stderr, "PpiLink::Boot - Write timed out\n");
            std::fclose(file);
            return 0;
        }
        // A block that is not full marks the end of the file. If the length is an exact multiple
        // of kBootBlock, the last pass reads 0 bytes and hands Write an empty block.
        if (n < kBootBlock)
            break;
    }
    std::fclose(file);
    return 1;
}

void PpiLink::ResetUnit() {
    // Must come before the reset: cleared afterwards, the unit's report could be lost, and not
    // cleared at all, an old signal would end the wait at once.
    ResetDriverEvent(statusEvent_);
    if (VL_Reset() != 0)
        std::fprintf(stderr, "Reset failed (%s)\n", LastErrorText());
    // A unit that does not report its reset still gets what follows.
    WaitDriverEvent(statusEvent_, resetWaitMilliseconds_);
}

// Only kControlSignalsArrivals answers 1. The other codes return 0 whether they did something or
// not, as does a closed link, so the result tells nothing about success.
int PpiLink::Control(int code, int value) {
    if (!IsOpen())
        return 0;
    switch (code) {
    case kControlSignalsArrivals:
        return 1;
    case kReset:
        ResetUnit();
        return 0;
    case kStartCounted:
        SetReadMode(kCountedReads);
        if (accessMode_ == kSynchronous) {
            // Set before the thread starts, as Run would otherwise find it false and return at
            // once.
            running_ = true;
            if (readerThread_ && !readerThread_->IsRunning())
                readerThread_->Start();
        } else {
            // Armed now, before anyone calls Read, so that the first packet can complete and
            // signal the driver's event for a caller that is only waiting.
            ArmCountedRead();
        }
        return 0;
    case kReceiveBuffer:
        // A read armed into the old buffer must not complete into freed storage.
        CancelDriverRead();
        // A negative size counts as 0. The buffer is then empty, and ArmCountedRead refuses to arm
        // it.
        receiveBuffer_.assign(static_cast<std::size_t>(std::max(value, 0)), 0);
        // The cancel above also withdrew the counted read, so without this no packet would
        // complete until the next Read arms one.
        if (readMode_ == kCountedReads && accessMode_ != kSynchronous)
            ArmCountedRead();
        return 0;
    default:
        return 0;
    }
}

void PpiLink::SetReadMode(int mode) {
    int wanted = mode == kCountedReads ? kCountedReads : kPlainReads;
    if (wanted == readMode_)
        return;
    // A synchronous read holds this lock from start to end and tests readMode_ under it, so the
    // mode cannot change in the middle of a packet.
    driverLock_.Wait(-1);
    if (wanted == kCountedReads) {
        VL_CountedReadOn();
        if (accessMode_ != kSynchronous)
            readFunction_ = &PpiLink::CountedRead;
    } else {
        VL_CountedReadOff();
        // A counted read left armed could take the first plain bytes into receiveBuffer_, where no
        // plain read looks for them.
        CancelDriverRead();
        if (accessMode_ != kSynchronous)
            readFunction_ = &PpiLink::PlainRead;
    }
    readMode_ = wanted;
    driverLock_.Release();
}

// Offers the whole receive buffer to the driver and returns without waiting. readArmed_ records
// that a read is outstanding, so that CountedRead does not start a second one.
bool PpiLink::ArmCountedRead() {
    if (receiveBuffer_.empty())
        return false;
    readArmed_ = VL_Read(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size())) == 0;
    return readArmed_;
}

// A null buffer with size 0 withdraws the outstanding read. Afterwards the driver no longer holds
// a pointer to the buffer, which may then be freed or reused.
void PpiLink::CancelDriverRead() {
    if (IsOpen())
        VL_Read(nullptr, 0);
    readArmed_ = false;
}

// Returns the number of bytes delivered: size for a plain read, the packet's length for a counted
// one, 0 on failure or time-out. Arming has nothing to do here, because CountedRead arms the next
// read itself.
int PpiLink::Read(void *buffer, int size, int timeoutSeconds, int mode) {
    if (!IsOpen() || !readFunction_) {
        std::fprintf(stderr, "PpiLink::Read failed\n");
        return 0;
    }
    if (mode == kReadArm)
        return 0;
    return (this->*readFunction_)(buffer, size, Milliseconds(timeoutSeconds));
}

int PpiLink::PlainRead(void *buffer, int size, int milliseconds) {
    // The driver fills the caller's buffer directly, so the buffer must stay valid until the wait
    // succeeds or the read is withdrawn.
    if (VL_Read(buffer, size) != 0) {
        std::fprintf(stderr, "VL_Read failed (%d)\n", VL_GetLastError());
        return 0;
    }
    if (!WaitCompletedRead(driverReadEvent_, milliseconds)) {
        // The driver must not complete the read later into a buffer its caller has given up.
        CancelDriverRead();
        // It may have completed it after the wait gave up and before the cancel: the bytes are then
        // in the buffer and gone from the unit's stream, so they are this read's.
        if (!WaitCompletedRead(driverReadEvent_, 0))
            return 0;
    }
    return size;
}

int PpiLink::CountedRead(void *buffer, int size, int milliseconds) {
    // Normally a read is already armed by kStartCounted or the previous call; this covers the case
    // where that arming failed.
    if (!readArmed_ && !ArmCountedRead())
        return 0;
    // Unlike PlainRead, a time-out leaves the read armed: it fills the link's own buffer, so a
    // late packet is kept for the next call.
    if (!WaitCompletedRead(driverReadEvent_, milliseconds))
        return 0;
    readArmed_ = false;
    // The packet's length comes from the unit: one longer than either buffer is dropped, and
    // nothing is copied past them.
    int length = (receiveBuffer_[0] | receiveBuffer_[1] << 8) + 2;
    int n = 0;
    // The length word, low byte first, does not count itself: bytes 0A 01 give 266 + 2 = 268
    // bytes, copied together with the word. A dropped packet returns 0, just like a time-out.
    if (length <= static_cast<int>(receiveBuffer_.size()) && length <= size) {
        std::memcpy(buffer, receiveBuffer_.data(), static_cast<std::size_t>(length));
        n = length;
    }
    // Only after the copy, since the driver may write the next packet into the same buffer as soon
    // as it is armed.
    ArmCountedRead();
    return n;
}

// Collects exactly size bytes from as many driver calls as it takes. On false, part of the buffer
// may already be filled and those bytes are gone from the stream.
bool PpiLink::SynchronousReadAll(unsigned char *buffer, int size, int milliseconds) {
    auto start = Clock::now();
    int limit = milliseconds;
    int got = 0;
    while (got < size) {
        int left = Left(start, limit);
        // No call lasts longer than kPause, even without a limit, so the time left is worked out
        // again at least that often.
        int n = VL_SyncRead(buffer + got, size - got, left < 0 ? kPause : std::min(left, kPause));
        if (n < 0)
            return false;
        if (n > 0 && got == 0 && limit >= 0) {
            // Begun: the rest may take a little longer than the time left.
            start = Clock::now();
            // With 500 ms left when the first bytes come, the rest gets 5000 ms; with 58000 left
            // it keeps 58000. This happens once, as got is no longer 0 afterwards.
            limit = std::max(left, kRestMilliseconds);
        }
        got += n;
        // Gives up only when a call made with no time left brought nothing, so a time-out of 0
        // still collects bytes that are already waiting.
        if (got < size && n == 0 && left == 0)
            return false;
    }
    return true;
}

int PpiLink::SynchronousRead(void *buffer, int size, int milliseconds) {
    auto *out = static_cast<unsigned char *>(buffer);
    // Held for the whole read, so that Run's status polls do not come between the pieces of a
    // packet.
    driverLock_.Wait(-1);
    int result = 0;
    if (readMode_ == kCountedReads) {
        // A counted packet: its length word first, then the rest it announces.
        unsigned char word[2];
        if (SynchronousReadAll(word, 2, milliseconds)) {
            // At least 2, for a word of 0, when the second read below has nothing to fetch and
            // succeeds at once; at most 65537.
            int length = (word[0] | word[1] << 8) + 2;
            std::vector<unsigned char> packet(static_cast<std::size_t>(length));
            std::memcpy(packet.data(), word, 2);
            // The packet is read to its end before its length is compared with size. One too long
            // for the caller is dropped whole, and the next read starts at a length word again.
            if (SynchronousReadAll(packet.data() + 2, length - 2,
                                   milliseconds < 0 ? kWaitInfinite
                                                    : std::max(milliseconds, kRestMilliseconds)) &&
                length <= size) {
                std::memcpy(out, packet.data(), static_cast<std::size_t>(length));
                result = length;
            }
        }
    } else if (SynchronousReadAll(out, size, milliseconds)) {
        result = size;
    }
    driverLock_.Release();
    // Set after a failed read too, because Run waits for it without limit. The lock is released
    // first, since Run takes it for its next poll.
    wakeUpEvent_.Set();
    return result;
}

// Returns size when everything was written and 0 otherwise, so a partial write cannot be told from
// none. The mode argument is ignored.
int PpiLink::Write(const void *buffer, int size, int timeoutSeconds, int) {
    if (!IsOpen() || !writeFunction_) {
        std::fprintf(stderr, "PpiLink::Write failed\n");
        return 0;
    }
    return (this->*writeFunction_)(buffer, size, Milliseconds(timeoutSeconds));
}

int PpiLink::EventWrite(const void *buffer, int size, int milliseconds) {
    if (VL_Write(buffer, size) != 0) {
        std::fprintf(stderr, "TxAsync Write failed\n");
        return 0;
    }
    // VL_Write only starts the transfer; the driver's write event tells that it is done.
    if (!WaitDriverEvent(driverWriteEvent_, milliseconds)) {
        std::fprintf(stderr, "TxAsync Wait failed\n");
        return 0;
    }
    return size;
}

int PpiLink::SynchronousWrite(const void *buffer, int size, int milliseconds) {
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    // Taken before the lock, so time spent waiting for a read to finish counts against this
    // write's time-out.
    auto start = Clock::now();
    driverLock_.Wait(-1);
    int done = 0;
    while (done < size) {
        int left = Left(start, milliseconds);
        int n = VL_SyncWrite(bytes + done, size - done, left < 0 ? kPause : std::min(left, kPause));
        if (n < 0)
            break;
        done += n;
        // Progress keeps the loop alive: it stops for time only when a call with no time left
        // moved no byte.
        if (done < size && n == 0 && left == 0)
            break;
    }
    driverLock_.Release();
    return done == size ? size : 0;
}

// Watches for arrivals in synchronous mode and signals readEvent_, but reads no data itself. After
// a handover it polls again, so bytes still waiting raise the event once more.
void PpiLink::Run() {
    int polls = 0;
    while (running_) {
        std::uint32_t status = 0;
        driverLock_.Wait(-1);
        VL_GetReadStatus(&status);
        // Released before the handover: SynchronousRead needs this lock, and holding it while
        // waiting for that read would block both threads.
        driverLock_.Release();
        if (status & 0xFFFF) {
            // Hand over to the reader of the link and wait until it has read.
            wakeUpEvent_.Reset();
            readEvent_.Set();
            wakeUpEvent_.Wait(kWaitInfinite);
            polls = 0;
        } else if (++polls > kQuickPolls) {
            // An idle line costs about four polls a second, at the price that the first arrival
            // after a quiet spell may be noticed up to 250 ms late.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPause));
        } else {
            // The quick polls give the port a moment each, so that they cover the time a unit
            // takes to answer instead of passing in a fraction of it.
            std::this_thread::sleep_for(kQuickPollGap);
        }
    }
}

// Clears only the flag. A thread waiting for a reader inside Run also needs wakeUpEvent_ set,
// which Close does.
void PpiLink::Stop() { running_ = false; }

// Also cleans up after an Open that failed halfway. Returns 0 when the driver is not open, so a
// repeated call does nothing more.
int PpiLink::Close() {
    if (readerThread_) {
        // The thread goes first, since it uses the driver and both events. The flag is cleared
        // before the wake-up, so that a released thread finds its loop ended.
        running_ = false;
        wakeUpEvent_.Set();
        readerThread_->Stop();
        readerThread_.reset();
    }
    readEvent_ = Event();
    wakeUpEvent_ = Event();
    if (!IsOpen())
        return 0;
    // Both directions are withdrawn before the receive buffer is freed and the driver closed, as
    // an armed read still points into that buffer.
    CancelDriverRead();
    VL_Write(nullptr, 0);
    receiveBuffer_.clear();
    receiveBuffer_.shrink_to_fit();
    VL_CountedReadOff();
    VL_Close();
    handle_ = 0;
    readMode_ = 0;
    // Open chooses both again, since the access mode may differ the next time.
    readFunction_ = nullptr;
    writeFunction_ = nullptr;
    SetEventHandle(kNoWaitHandle);
    return 1;
}

// Writes each word with a 9-byte message: a 0 byte, the address, the value. Value 1 at 0x1000 goes
// out as 00 00 10 00 00 01 00 00 00. No answer is read, and after a failure the earlier words have
// already been sent.
int PpiLink::PokeWords(std::uint32_t address, int count, const std::uint32_t *values) {
    // The link stays in plain mode afterwards; counted packets need kStartCounted again.
    SetReadMode(kPlainReads);
    for (int i = 0; i < count; ++i, address += 4) {
        unsigned char message[9] = {0};
        PutWord(message + 1, address);
        PutWord(message + 5, values[i]);
        if (Write(message, sizeof message, 15, kReadPlain) != static_cast<int>(sizeof message)) {
            std::fprintf(stderr, "PpiLink::PokeWords - Write failed\n");
            return 0;
        }
    }
    return 1;
}

// Sends a 1 byte and the address for each word, then reads 4 bytes back before asking for the
// next. On failure, the entries before the failing one are already filled.
int PpiLink::PeekWords(std::uint32_t address, int count, std::uint32_t *buffer) {
    // The answer is four bare bytes; a counted read would take the first two as a packet length.
    SetReadMode(kPlainReads);
    for (int i = 0; i < count; ++i, address += 4) {
        unsigned char message[5] = {1};
        PutWord(message + 1, address);
        if (Write(message, sizeof message, 15, kReadPlain) != static_cast<int>(sizeof message)) {
            std::fprintf(stderr, "PpiLink::PeekWords - Write failed\n");
            return 0;
        }
        unsigned char word[4];
        if (Read(word, 4, 15, kReadPlain) != 4) {
            std::fprintf(stderr, "PpiLink::PeekWords - Read failed\n");
            return 0;
        }
        // The top byte is widened to unsigned before its shift, because a value such as 0x80
        // shifted by 24 does not fit a signed int. The other three bytes fit.
        buffer[i] = static_cast<std::uint32_t>(word[0] | word[1] << 8 | word[2] << 16) |
                    static_cast<std::uint32_t>(word[3]) << 24;
    }
    return 1;
}
