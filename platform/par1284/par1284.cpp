/*
 * Carries out parallel port requests in one of two ways behind the same Control call. EmulatedPort
 * packs the control code and input into a packet, sends it and blocks until an answer comes or the
 * time is up; PpdevPort turns each request into ioctls, reads and writes on the kernel's device.
 * OpenPar1284 picks one when the port is opened, and the choice holds for the life of the object.
 * A false return means that the call itself failed and errno says why, while a request that the
 * kernel driver refused still returns true, with a nonzero status in the output.
 */
#include "platform/par1284/par1284.h"

#include "platform/unitwire/unitwire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void PutU16(unsigned char *p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Stores the low byte first whatever the machine's own order: 0x00162030, the code of WRITE,
// becomes 30 20 16 00.
void PutU32(unsigned char *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t GetU16(const void *p) {
    const auto *b = static_cast<const unsigned char *>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// Copies an output of the given bytes, as far as the caller's area holds it.
bool Answer(const unsigned char *bytes, std::size_t size, void *output, std::size_t outputSize,
            std::size_t *returned) {
    // A short output area is no error: an 8-byte answer for a 4-byte area copies 4 bytes and
    // reports 4. When nothing fits, the copy is skipped, so a null output with size 0 is fine.
    std::size_t n = std::min(size, outputSize);
    if (n > 0)
        std::memcpy(output, bytes, n);
    *returned = n;
    return true;
}

// ---- The emulated driver: each request goes to the emulator and its answer comes back ----

class EmulatedPort : public Par1284Device {
  public:
    bool Open(const std::string &name) { return unit_.Open(name); }

    bool Control(unsigned code, const void *input, std::size_t inputSize, void *output,
                 std::size_t outputSize, std::size_t *returned) override {
        *returned = 0;
        int request = Par1284RequestOf(code);
        std::string packet(4, '\0');
        PutU32(reinterpret_cast<unsigned char *>(packet.data()), code);
        Par1284Transfer transfer{nullptr, 0};
        if (request == kParRead || request == kParWrite) {
            // The buffer is this process's: the count travels, and a write's bytes with it.
            if (inputSize < sizeof transfer) {
                errno = EINVAL;
                return false;
            }
            std::memcpy(&transfer, input, sizeof transfer);
            // The margin of 64 leaves room for the 8 bytes of code and count that go before a
            // write's data. A larger transfer is shortened, not refused.
            transfer.count = std::min<std::uint32_t>(transfer.count, unitwire::kMaxPacket - 64);
            unsigned char count[4];
            PutU32(count, transfer.count);
            packet.append(reinterpret_cast<char *>(count), 4);
            if (request == kParWrite)
                packet.append(static_cast<const char *>(transfer.buffer), transfer.count);
        } else if (inputSize > 0) {
            packet.append(static_cast<const char *>(input), inputSize);
        }
        std::string answer;
        {
            // The request packet has no sequence number to match an answer to it. An answer that
            // came after its request had timed out would still be queued, and the wait below would
            // take it for the new one, so the queue is emptied before sending.
            std::unique_lock lock(unit_.Mutex());
            while (unit_.TakeAnswerLocked(&answer)) {
            } // answers of requests given up on
        }
        if (!unit_.Send(unitwire::kRequest, packet.data(), packet.size())) {
            errno = EIO;
            return false;
        }
        std::unique_lock lock(unit_.Mutex());
        bool answered = false;
        // Once an answer is taken, the flag keeps a further run of the condition from taking
        // another one over it.
        unit_.WaitLocked(lock, kAnswerMilliseconds,
                         [&] { return answered || (answered = unit_.TakeAnswerLocked(&answer)); });
        if (!answered) {
            errno = ETIMEDOUT;
            return false;
        }
        if (request == kParRead && answer.size() >= 8) {
            // The output, then the bytes read.
            std::size_t data = std::min<std::size_t>(answer.size() - 8, transfer.count);
            std::memcpy(transfer.buffer, answer.data() + 8, data);
            answer.resize(8);
        }
        return Answer(reinterpret_cast<const unsigned char *>(answer.data()), answer.size(), output,
                      outputSize, returned);
    }

  private:
    static constexpr int kAnswerMilliseconds = 10000;
    unitwire::UnitConnection unit_;
};

// ---- The Linux parallel-port driver ----

class PpdevPort : public Par1284Device {
  public:
    // Takes ownership of the descriptor, which the destructor closes.
    explicit PpdevPort(int fd) : fd_(fd) {}
    ~PpdevPort() override {
        if (claimed_)
            ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }

    bool Control(unsigned code, const void *input, std::size_t inputSize, void *output,
                 std::size_t outputSize, std::size_t *returned) override {
        // The output is the status in bytes 0 and 1, two bytes that stay zero unless INPUT_PORT
        // uses them, and a 32-bit result from byte 4. Requests without a result return only the
        // first 2 bytes.
        unsigned char out[8] = {};
        std::uint16_t status = 0;
        std::size_t size = 2;
        auto failed = [&](bool ok) {
            if (!ok)
                status = 1;
        };
        switch (Par1284RequestOf(code)) {
        case kParSetOperationalInfo:
        case kParOpenPort:
        case kParClosePort:
            break; // the device is open; nothing more to set
        case kParSetTimeoutInfo: {
            // The input is not looked at; the driver's timeout becomes 100 ms.
            timeval t{0, 100 * 1000};
            failed(::ioctl(fd_, PPSETTIME, &t) == 0);
            break;
        }
        case kParAcquirePort:
            // Remembered so that the destructor releases a port that the caller left claimed.
            claimed_ = ::ioctl(fd_, PPCLAIM) == 0;
            failed(claimed_);
            break;
        case kParReleasePort:
            failed(::ioctl(fd_, PPRELEASE) == 0);
            claimed_ = false;
            break;
        case kParCancelSetMode:
        case kParCancelWrite:
        case kParCancelRead:
            status = kParNoOperationInProgress; // nothing stays in progress between calls
            break;
        case kParDetectCapabilities: {
            unsigned int modes = 0;
            failed(::ioctl(fd_, PPGETMODES, &modes) == 0);
            PutU32(out + 4, (modes & PARPORT_MODE_ECP) ? kParCapabilityEcr : 0);
            size = 8;
            break;
        }
        case kParSetMode: {
            if (inputSize < 2)
                return errno = EINVAL, false;
            // A mode other than ECP asks for compatible mode. The status stays 0 even when
            // negotiation fails; the result tells the mode instead, so a refused ECP request
            // answers 0 (compatible) and not 2.
            bool ecp = GetU16(input) == kParModeEcp;
            int mode = ecp ? IEEE1284_MODE_ECP : IEEE1284_MODE_COMPAT;
            bool negotiated = ::ioctl(fd_, PPNEGOT, &mode) == 0;
            PutU32(out + 4, negotiated && ecp ? kParModeEcp : kParModeCompatible);
            size = 8;
            break;
        }
        case kParRead:
        case kParWrite: {
            Par1284Transfer transfer;
            if (inputSize < sizeof transfer)
                return errno = EINVAL, false;
            std::memcpy(&transfer, input, sizeof transfer);
            ssize_t n = Par1284RequestOf(code) == kParRead ? ::read(fd_, transfer.buffer, transfer.count)
                                                           : ::write(fd_, transfer.buffer, transfer.count);
            // A read or write that would block or was interrupted counts as success with 0 bytes
            // moved; other errors set the status, also with a count of 0.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                status = 1;
            PutU32(out + 4, n > 0 ? static_cast<std::uint32_t>(n) : 0);
            size = 8;
            break;
        }
        case kParInputPort: {
            unsigned char value = 0;
            failed(::ioctl(fd_, PPRCONTROL, &value) == 0);
            out[2] = value;
            size = 4;
            break;
        }
        case kParOutputPort: {
            if (inputSize < 3)
                return errno = EINVAL, false;
            // The register's value is the third byte of the input, the same place where INPUT_PORT
            // puts it in the output.
            unsigned char value = static_cast<const unsigned char *>(input)[2];
            failed(::ioctl(fd_, PPWCONTROL, &value) == 0);
            break;
        }
        default:
            errno = EINVAL;
            return false;
        }
        PutU16(out, status);
        return Answer(out, size, output, outputSize, returned);
    }

  private:
    int fd_;
    bool claimed_ = false;
};

} // namespace

std::unique_ptr<Par1284Device> OpenPar1284(int port) {
    if (port < 1) {
        errno = ENODEV;
        return nullptr;
    }
    std::string name = "lpt" + std::to_string(port);
    std::string path = unitwire::UnitPath(name);
    struct stat st;
    // Once a socket is there, the emulator is the only choice: a failed connection ends in
    // ECONNREFUSED and does not fall through to the real port.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        auto emulated = std::make_unique<EmulatedPort>();
        if (!emulated->Open(name)) {
            errno = ECONNREFUSED;
            return nullptr;
        }
        return emulated;
    }
    // Ports count from 1 and the kernel's devices from 0, so lpt1 is /dev/parport0. If open fails,
    // its errno is left for the caller.
    std::string device = "/dev/parport" + std::to_string(port - 1);
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PpdevPort>(fd);
}
