/*
 * Runs a parallel port link through a driver, with one control call per operation and a 16-bit
 * status at the start of each answer. Open climbs from device handle to opened port to acquired
 * port and records each stage in state_; Close undoes just the stages reached, so a step that
 * fails after the handle is open can simply call it. Reads and writes share one loop, which moves
 * data in pieces and can give up when progress stops.
 */
#include "targetmodules/zeb_ppi/i12841284link.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One flag for all links in the process; each Open sets it anew from the environment.
bool traceOn = false;

void Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char *format, ...) {
    if (!traceOn)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void PutU16(unsigned char *p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t GetU16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t GetU32(const unsigned char *p) {
    // The top byte is widened to unsigned before its shift, because as an int a value of 0x80 or
    // more would run into the sign bit.
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

bool Trace1284() { return traceOn; }

bool I12841284Link::SyncDriverCall(int request, const void *input, std::size_t inputSize, void *output,
                                   std::size_t outputSize) {
    std::size_t returned = 0;
    if (!device_ ||
        !device_->Control(Par1284Code(request), input, inputSize, output, outputSize, &returned)) {
        Trace("SyncDriverCall - ioctl failed\n");
        return false;
    }
    // The answer must have exactly the expected size. Callers pass uninitialised buffers, so a
    // short answer would have them decode bytes the driver never wrote.
    if (returned != outputSize) {
        Trace("SyncDriverCall - dwActLen != sizeof(Out)\n");
        return false;
    }
    return true;
}

// Looks at the driver's own verdict, which is separate from whether the call itself went through;
// callers need both to succeed.
bool I12841284Link::Status(const char *name, const unsigned char *output) {
    std::uint16_t status = GetU16(output);
    if (status != 0) {
        Trace("%s failed (0x%x)\n", name, status);
        return false;
    }
    return true;
}

bool I12841284Link::SetOperationalInfo() {
    unsigned char in[8] = {};
    // Only the presence of the variable counts: setting it to 0 also selects 68.
    PutU32(in, std::getenv("_QV_1284_DMA") ? 68 : 64);
    unsigned char out[2];
    return SyncDriverCall(kParSetOperationalInfo, in, sizeof in, out, sizeof out) &&
           Status("SET_OPERATIONAL_INFO", out);
}

bool I12841284Link::SetTimeoutInfo(std::uint32_t first, std::uint32_t second) {
    unsigned char in[8];
    PutU32(in, first);
    PutU32(in + 4, second);
    unsigned char out[2];
    return SyncDriverCall(kParSetTimeoutInfo, in, sizeof in, out, sizeof out) &&
           Status("SET_TIMEOUT_INFO", out);
}

bool I12841284Link::OpenPort(std::uint16_t port) {
    unsigned char in[4];
    PutU16(in, port);
    PutU16(in + 2, 1);
    unsigned char out[2];
    return SyncDriverCall(kParOpenPort, in, sizeof in, out, sizeof out) && Status("OPEN_PORT", out);
}

bool I12841284Link::ClosePort() {
    unsigned char out[2];
    return SyncDriverCall(kParClosePort, nullptr, 0, out, sizeof out) && Status("CLOSE_PORT", out);
}

bool I12841284Link::AcquirePort() {
    unsigned char out[2];
    return SyncDriverCall(kParAcquirePort, nullptr, 0, out, sizeof out) && Status("ACQUIRE_PORT", out);
}

bool I12841284Link::ReleasePort() {
    unsigned char out[2];
    return SyncDriverCall(kParReleasePort, nullptr, 0, out, sizeof out) && Status("RELEASE_PORT", out);
}

bool I12841284Link::SetMode(std::uint16_t mode, std::uint32_t *inForce) {
    unsigned char in[2];
    PutU16(in, mode);
    unsigned char out[8];
    if (!SyncDriverCall(kParSetMode, in, sizeof in, out, sizeof out) || !Status("SET_MODE", out))
        return false;
    // The mode in force can differ from the one asked for even though the call succeeded, so a
    // caller that cares has to compare.
    if (inForce)
        *inForce = GetU32(out + 4);
    return true;
}

bool I12841284Link::DetectCapabilities(std::uint32_t *capabilities) {
    unsigned char out[8];
    if (!SyncDriverCall(kParDetectCapabilities, nullptr, 0, out, sizeof out) ||
        !Status("DETECT_CAPABILITIES", out))
        return false;
    *capabilities = GetU32(out + 4);
    return true;
}

bool I12841284Link::InputPort(std::uint16_t reg, std::uint8_t *value) {
    unsigned char in[2];
    PutU16(in, reg);
    unsigned char out[4];
    if (!SyncDriverCall(kParInputPort, in, sizeof in, out, sizeof out) || !Status("INPUT_PORT", out))
        return false;
    *value = out[2];
    return true;
}

bool I12841284Link::OutputPort(std::uint16_t reg, std::uint8_t value) {
    unsigned char in[4] = {};
    PutU16(in, reg);
    in[2] = value;
    unsigned char out[2];
    return SyncDriverCall(kParOutputPort, in, sizeof in, out, sizeof out) && Status("OUTPUT_PORT", out);
}

// True means only that the driver answered. Having nothing to cancel is normal, and other nonzero
// statuses are traced without failing the call.
bool I12841284Link::Cancel(int request, const char *nothing, const char *name) {
    unsigned char out[2];
    if (!SyncDriverCall(request, nullptr, 0, out, sizeof out))
        return false;
    std::uint16_t status = GetU16(out);
    if (status == kParNoOperationInProgress)
        Trace("%s", nothing);
    else if (status != 0)
        Trace("%s failed (0x%x)\n", name, status);
    return true;
}

bool I12841284Link::CancelWrite() {
    return Cancel(kParCancelWrite, "Cancel write PAR_NO_OPERATION_IN_PROGRESS\n", "CANCEL_WRITE");
}

bool I12841284Link::CancelRead() {
    return Cancel(kParCancelRead, "Cancel read PAR_NO_OPERATION_IN_PROGRESS\n", "CANCEL_READ");
}

bool I12841284Link::CancelSetMode() {
    return Cancel(kParCancelSetMode, "Cancel SetMode PAR_NO_OPERATION_IN_PROGRESS\n", "CANCEL_SET_MODE");
}

int I12841284Link::Open(const char *resource) {
    traceOn = std::getenv("_QV_1284_Debug") != nullptr;
    isNt_ = 1;
    int port = 0;
    // The match is case-sensitive and ignores what follows the number: "lpt1:" gives port 1, while
    // "LPT1" and "lpt0" are refused.
    if (!resource || std::sscanf(resource, "lpt%d", &port) != 1 || port < 1)
        return 0;
    device_ = OpenPar1284(port);
    if (!device_) {
        // Saved first, because the output in Trace may change errno.
        int error = errno;
        Trace("open : FAILED (errno = 0x%x (%d))\n", static_cast<unsigned>(error), error);
        Trace("I12841284Link::Open - OpenW9Driver failed\n");
        return 0;
    }
    state_ = kHandleOpen;
    // The opened bit is set only after this succeeds, so on failure Close drops the handle without
    // closing a port that never opened.
    if (!SetOperationalInfo() || !OpenPort(static_cast<std::uint16_t>(port))) {
        Close();
        return 0;
    }
    state_ |= kPortOpened;
    if (!AcquirePort()) {
        Close();
        return 0;
    }
    state_ |= kPortAcquired;
    std::uint32_t capabilities = 0;
    if (!DetectCapabilities(&capabilities)) {
        Close();
        return 0;
    }
    // The variable keeps the port out of ECP mode even where the capability is present.
    if (!std::getenv("_QV_1284_COMPATIBLE") && (capabilities & kParCapabilityEcr)) {
        Trace("ECR register found\n");
        std::uint32_t inForce = 0;
        if (!SetMode(kParModeEcp, &inForce)) {
            Close();
            return 0;
        }
        // Another mode in force is only traced, and the link still opens; only a failed SetMode
        // call ends the attempt.
        if (inForce != kParModeEcp)
            Trace("I12841284Link::Open - cannot set ECP mode\n");
    }
    if (!SetTimeoutInfo(100, 100)) {
        Close();
        return 0;
    }
    events_[0] = Event(EventReset::kManual);
    events_[1] = Event(EventReset::kManual);
    if (!events_[0].IsValid() || !events_[1].IsValid()) {
        Close();
        return 0;
    }
    return 1;
}

// Stages are undone in reverse order, since the port calls need the device handle. Results are
// ignored, so one failing step does not keep the later ones from running.
void I12841284Link::Close() {
    if (state_ & kPortAcquired) {
        CancelWrite();
        CancelRead();
        CancelSetMode();
        SetMode(kParModeCompatible, nullptr);
        // The control lines go back to what the printer port expects: bit 2 clear, bit 3 set.
        std::uint8_t control = 0;
        // Written only when the read succeeded, so that the other bits keep their values: 0x27
        // becomes 0x23 and then 0x2B.
        if (InputPort(kParControlRegister, &control))
            OutputPort(kParControlRegister, static_cast<std::uint8_t>((control & ~0x04) | 0x08));
        InputPort(kParControlRegister, &control);
        ReleasePort();
    }
    if (state_ & kPortOpened)
        ClosePort();
    if (state_ & kHandleOpen)
        device_.reset();
    // With no stage bits left, a second Close makes no driver calls.
    state_ = 0;
    events_[0] = Event();
    events_[1] = Event();
}

// Returns n when everything moved, otherwise -1, which does not tell how many bytes went through
// before the failure.
int I12841284Link::Transfer(int request, unsigned char *buffer, int n, int stallSeconds) {
    using Clock = std::chrono::steady_clock;
    int done = 0;
    while (done < n) {
        int piece = std::min(n - done, kPiece);
        int moved = 0;
        // The stall clock starts afresh with each piece and again whenever bytes move, so a slow
        // but steady transfer is not cut off.
        auto progress = Clock::now();
        while (moved < piece) {
            // Each retry asks only for the rest of the piece, starting right after the bytes
            // already moved.
            Par1284Transfer transfer{buffer + done + moved, static_cast<std::uint32_t>(piece - moved)};
            unsigned char out[8];
            if (!SyncDriverCall(request, &transfer, sizeof transfer, out, sizeof out) || GetU16(out) != 0)
                return -1;
            // Limits the driver's count to what was asked for: with 40 bytes outstanding, a
            // reported 50 counts as 40, so moved cannot pass piece.
            std::uint32_t count =
                std::min<std::uint32_t>(GetU32(out + 4), static_cast<std::uint32_t>(piece - moved));
            if (count > 0) {
                moved += static_cast<int>(count);
                // An answer with no bytes is retried at once. With stallSeconds at 0 or below this
                // never gives up, and the time is checked only between driver calls.
                progress = Clock::now();
            } else if (stallSeconds > 0 && Clock::now() - progress > std::chrono::seconds(stallSeconds)) {
                return -1;
            }
        }
        done += piece;
    }
    return n;
}

int I12841284Link::ReadBytes(void *buffer, int n, int stallSeconds) {
    return Transfer(kParRead, static_cast<unsigned char *>(buffer), n, stallSeconds);
}

int I12841284Link::WriteBytes(const void *buffer, int n, int stallSeconds) {
    // The driver reads from the buffer only.
    return Transfer(kParWrite, static_cast<unsigned char *>(const_cast<void *>(buffer)), n, stallSeconds);
}
