// The parallel port driver's stand-in: the VL_ functions over the wire to an emulated unit.
#include "platform/pardrv/pardrv.h"
#include "platform/pardrv/pardrvhooks.h"

#include "platform/unitwire/unitwire.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr const char *kDriverVersion = "qp44 pardrv stand-in 1.0";
// The largest piece of a write in one packet of the wire.
constexpr std::size_t kWirePiece = 60 * 1024;

// Adds 1 to the eventfd's counter, which makes the descriptor readable until ResetEvent. Setting
// it twice still needs only one reset.
void SetEvent(int fd) { ::eventfd_write(fd, 1); }
// One read takes the whole counter back to zero. The events are created non-blocking, so resetting
// one that is not set returns at once instead of hanging.
void ResetEvent(int fd) {
    eventfd_t value;
    ::eventfd_read(fd, &value);
}

// The one port of the process.
struct Driver {
    std::mutex callMutex; // open and close
    unitwire::UnitConnection unit;
    std::atomic<bool> open{false};
    std::atomic<int> lastError{0};
    int parameter1 = 0;
    int statusEvent = -1;
    int readEvent = -1;
    int writeEvent = -1;
    // Under the unit connection's lock.
    bool counted = false;
    // True from VL_Read until the read completes, is cancelled or the port closes. During that
    // time readBuffer points into the caller's memory, which must stay valid because arriving data
    // is written there.
    bool readPending = false;
    unsigned char *readBuffer = nullptr;
    std::size_t readSize = 0;
    // Called before a cancel of a read takes effect (see pardrvhooks.h).
    void (*cancelHook)(void *) = nullptr;
    void *cancelContext = nullptr;

    // Completes the read in progress when its bytes have come.
    void TryCompleteLocked() {
        if (!readPending)
            return;
        std::size_t available = unit.AvailableLocked();
        if (counted) {
            unsigned char word[2];
            if (unit.PeekLocked(word, 2) < 2)
                return;
            // The count is stored low byte first and leaves out its own two bytes: 05 00 means 5 +
            // 2 = 7 bytes in all. Peeking leaves the count queued, so it reaches the caller's
            // buffer along with the data.
            std::size_t length = static_cast<std::size_t>(word[0] | word[1] << 8) + 2;
            if (available < length)
                return;
            // A packet longer than the read's buffer fills the buffer; the rest is dropped with it.
            std::size_t n = unit.TakeLocked(readBuffer, std::min(length, readSize));
            unit.DiscardLocked(length - n);
        } else {
            // Without counts a read completes only in full: with 5 bytes queued for a read of 8,
            // it stays pending until 3 more come.
            if (available < readSize)
                return;
            unit.TakeLocked(readBuffer, readSize);
        }
        readPending = false;
        SetEvent(readEvent);
    }

    // Installed by VL_Open as the connection's notifier. It uses the Locked functions without
    // taking the lock, so it must be called with the connection's lock held. Several resets found
    // together set the status event once.
    void Arrived() {
        TryCompleteLocked();
        if (unit.TakeResetsLocked() > 0)
            SetEvent(statusEvent);
    }

    // Copes with a partly created set, and the -1 left behind makes a second call harmless.
    void CloseEvents() {
        for (int *fd : {&statusEvent, &readEvent, &writeEvent}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

Driver &TheDriver() {
    static Driver driver;
    return driver;
}

// Records the code for VL_GetLastError and returns it. A code of 0 is returned as -1, so that a
// failure cannot be read as success.
int Fail(int code) {
    TheDriver().lastError = code;
    return code == 0 ? -1 : code;
}

bool IsOpen() { return TheDriver().open.load(); }

} // namespace

extern "C" {

int VL_GetDriverParam(int parameter, int *value) {
    if (parameter != 1 || !value)
        return Fail(VL_ERR_OUT_OF_RANGE);
    *value = TheDriver().parameter1;
    return 0;
}

int VL_SetDriverParam(int parameter, int value) {
    if (parameter != 1)
        return Fail(VL_ERR_OUT_OF_RANGE);
    TheDriver().parameter1 = value;
    return 0;
}

// Returns 1 on success and 0 on failure, with the reason left in VL_GetLastError. The events exist
// before the notifier is installed, because Arrived signals them, and the open flag is set last,
// because the other calls test it without taking callMutex.
intptr_t VL_Open(const char *resource) {
    Driver &d = TheDriver();
    std::lock_guard call(d.callMutex);
    if (d.open) {
        Fail(VL_ERR_CANNOT_OPEN);
        return 0;
    }
    if (!resource || !d.unit.Open(resource)) {
        Fail(VL_ERR_NOT_AVAILABLE);
        return 0;
    }
    d.statusEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d.readEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d.writeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.statusEvent < 0 || d.readEvent < 0 || d.writeEvent < 0) {
        d.unit.Close();
        d.CloseEvents();
        Fail(VL_ERR_CANNOT_CREATE_EVENT);
        return 0;
    }
    {
        // The driver object outlives a close, so the counted mode and any read left from an
        // earlier opening are cleared here.
        std::lock_guard lock(d.unit.Mutex());
        d.counted = false;
        d.readPending = false;
    }
    d.unit.SetNotify([&d] { d.Arrived(); });
    d.open = true;
    d.lastError = 0;
    return 1;
}

// Hands out the driver's own descriptors, not duplicates: VL_Close closes them, so the caller must
// neither close them nor use them afterwards.
int VL_GetEventObjectHandles(int *status, int *read, int *write) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    if (!status || !read || !write)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    *status = d.statusEvent;
    *read = d.readEvent;
    *write = d.writeEvent;
    return 0;
}

static int SetCounted(bool counted) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    // The lock is needed because Arrived reads this mode. A read already pending is judged by the
    // new mode when data next arrives.
    std::lock_guard lock(d.unit.Mutex());
    d.counted = counted;
    return 0;
}

int VL_CountedReadOff(void) { return SetCounted(false); }
int VL_CountedReadOn(void) { return SetCounted(true); }

int VL_PortMode(char *buffer, int size) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    if (!buffer || size < 1)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    buffer[0] = static_cast<char>(d.unit.PortMode());
    return 0;
}

int VL_GetDriverVersion(char *buffer, int size) {
    if (!buffer || size < 1)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    std::string version = kDriverVersion;
    if (IsOpen() && !TheDriver().unit.Version().empty())
        version += " (" + TheDriver().unit.Version() + ")";
    // One byte is kept for the terminator: a size of 5 gives "qp44" and a zero.
    std::size_t n = std::min(version.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, version.data(), n);
    buffer[n] = 0;
    return 0;
}

// Starts a read and returns 0 without waiting; the read event is set when the read completes. A
// null buffer with size 0 cancels the pending read instead, leaving queued bytes where they are,
// and also returns 0 when there is none.
int VL_Read(void *buffer, int size) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    // Runs before the lock is taken, so the hook may itself wait for data or call functions that
    // need the lock.
    if (!buffer && size == 0 && d.cancelHook)
        d.cancelHook(d.cancelContext);
    std::lock_guard lock(d.unit.Mutex());
    if (!buffer && size == 0) {
        d.readPending = false;
        return 0;
    }
    if (!buffer || size <= 0)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    if (d.readPending)
        return Fail(VL_ERR_IN_PROGRESS);
    // Must come before the attempt to complete below: enough bytes may already be queued, and a
    // later reset would wipe out that signal.
    ResetEvent(d.readEvent);
    d.readBuffer = static_cast<unsigned char *>(buffer);
    d.readSize = static_cast<std::size_t>(size);
    d.readPending = true;
    d.TryCompleteLocked();
    return 0;
}

int VL_Write(const void *buffer, int size) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    if (!buffer && size == 0)
        return 0; // every write completes before VL_Write returns: nothing to cancel
    if (!buffer || size < 0)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    ResetEvent(d.writeEvent);
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    std::size_t done = 0, total = static_cast<std::size_t>(size);
    // A write of 150000 bytes goes out as 61440, 61440 and 27120. The body runs at least once, so
    // a size of 0 with a buffer sends one empty packet. If a piece fails, earlier ones have
    // already gone and the write event stays unset.
    do {
        std::size_t n = std::min(total - done, kWirePiece);
        if (!d.unit.Send(unitwire::kData, bytes + done, n))
            return Fail(VL_ERR_WRITE_INCOMPLETE);
        done += n;
    } while (done < total);
    SetEvent(d.writeEvent);
    return 0;
}

int VL_SyncRead(void *buffer, int size, int milliseconds) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED), -1;
    if (!buffer || size < 0)
        return Fail(VL_ERR_INVALID_PARAMETERS), -1;
    std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(size), 0xFFFF);
    std::unique_lock lock(d.unit.Mutex());
    d.unit.WaitLocked(lock, milliseconds, [&] { return d.unit.AvailableLocked() >= wanted; });
    // Takes whatever is there when the wait ends, so a timeout gives a short count, possibly 0,
    // and not an error; -1 is kept for a closed port or bad arguments.
    return static_cast<int>(d.unit.TakeLocked(buffer, wanted));
}

int VL_SyncWrite(const void *buffer, int size, int) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED), -1;
    if (!buffer || size < 0)
        return Fail(VL_ERR_INVALID_PARAMETERS), -1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), 0xFFFF);
    if (!d.unit.Send(unitwire::kData, buffer, n))
        return Fail(VL_ERR_WRITE_INCOMPLETE), -1;
    return static_cast<int>(n);
}

// Reports the bytes queued without taking them, with a ceiling of 65535: 70000 waiting bytes are
// reported as 65535.
int VL_GetReadStatus(uint32_t *status) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    if (!status)
        return Fail(VL_ERR_INVALID_PARAMETERS);
    std::lock_guard lock(d.unit.Mutex());
    *status = static_cast<uint32_t>(std::min<std::size_t>(d.unit.AvailableLocked(), 0xFFFF));
    return 0;
}

int VL_Reset(void) {
    Driver &d = TheDriver();
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    {
        // Earlier resets are forgotten before the request is sent, so the status event then stands
        // for a reset that came after this point. Holding the lock keeps Arrived from setting the
        // event between the two steps.
        std::lock_guard lock(d.unit.Mutex());
        d.unit.TakeResetsLocked();
        ResetEvent(d.statusEvent);
    }
    if (!d.unit.Send(unitwire::kReset))
        return Fail(37);
    return 0;
}

int VL_GetLastError(void) { return TheDriver().lastError; }

void VLStandIn_SetCancelHook(void (*hook)(void *context), void *context) {
    TheDriver().cancelHook = hook;
    TheDriver().cancelContext = context;
}

int VL_Close(void) {
    Driver &d = TheDriver();
    std::lock_guard call(d.callMutex);
    if (!d.open)
        return Fail(VL_ERR_PORT_CLOSED);
    // Cleared first so that new calls are turned away while the rest is taken down. The events are
    // closed after the notifier is removed, since Arrived writes to them.
    d.open = false;
    d.unit.Close();
    d.unit.SetNotify(nullptr);
    d.CloseEvents();
    std::lock_guard lock(d.unit.Mutex());
    d.readPending = false;
    return 0;
}

} // extern "C"
