// tcpwire.so: the host link library's stand-in, over the wire to an emulated unit.
#include "platform/tcpwire/tcpwire.h"

#include "platform/unitwire/unitwire.h"
#include "support/base/userfile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// C linkage keeps the plain function name, by which the loader looks the entry points up.
#define WIRIO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The limit includes the length word itself, so the largest length word that can be sent is 1030.
constexpr int kMaxPacket = 1032;
// How long a call waits for the unit: a reset, a packet, a peeked word.
constexpr int kUnitWaitMilliseconds = 15000;
constexpr std::size_t kFileBlock = 4096;

// What a caller's descriptor points to. The counted buffer belongs to the caller and is only
// borrowed, while the unit connection and the wait object end with the link.
struct Link {
    unitwire::UnitConnection unit;
    int waitObject = -1;
    int mode = WIRIO_MODE_RAW;
    unsigned char *countedBuffer = nullptr;
    int countedSize = 0;

    // The wait object is signalled while data bytes wait.
    void UpdateWaitObjectLocked() {
        // An eventfd read takes the whole counter, so one read clears the signal however many
        // writes came before. The callers below still hold the unit's mutex, so the signal matches
        // the count just tested.
        eventfd_t value;
        if (unit.AvailableLocked() > 0)
            ::eventfd_write(waitObject, 1);
        else
            ::eventfd_read(waitObject, &value);
    }
    // The unit is closed before the wait object because its notify callback writes to that
    // descriptor, whose number could otherwise already be closed or reused.
    ~Link() {
        unit.Close();
        if (waitObject >= 0)
            ::close(waitObject);
    }
};

// Nothing is checked here: the pointer must come from wirio_DyOpen and not have been closed yet.
// The entry points rule out only null.
Link *AsLink(void *descriptor) { return static_cast<Link *>(descriptor); }

bool SendWords(Link &link, const unsigned char *message, std::size_t size) {
    return link.unit.Send(unitwire::kData, message, size);
}

// Low byte first, whatever the host's byte order: 0x80000040 becomes 40 00 00 80.
void PutWord(unsigned char *p, std::uint32_t w) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(w >> (8 * i));
}

} // namespace

// The caller's descriptor is written only on success. Until then the unique_ptr owns the link, so
// each early return also releases the wait object and the connection.
WIRIO_EXPORT int wirio_DyOpen(const char *resource, void **descriptor) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (!resource || !unitwire::ValidUnitName(resource))
        return WIRIO_INVALID_NAME;
    auto link = std::make_unique<Link>();
    // Without EFD_NONBLOCK, clearing an already clear wait object would block with the unit's
    // mutex held.
    link->waitObject = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (link->waitObject < 0)
        return WIRIO_NO_WAIT_OBJECT;
    if (!link->unit.Open(resource))
        return WIRIO_INVALID_NAME;
    // The callback keeps a plain pointer, which stays right after release() because the object
    // itself does not move.
    Link *l = link.get();
    link->unit.SetNotify([l] { l->UpdateWaitObjectLocked(); });
    *descriptor = link.release();
    return WIRIO_SUCCESS;
}

WIRIO_EXPORT int wirio_DyMaxPkt(void *descriptor) { return descriptor ? kMaxPacket : WIRIO_INVALID_LINK; }

// The mode is looked at only by the two counted calls; the raw calls work in either mode.
WIRIO_EXPORT int wirio_DySetMode(void *descriptor, int mode) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (mode != WIRIO_MODE_RAW && mode != WIRIO_MODE_COUNTED)
        return WIRIO_INVALID_MODE;
    AsLink(descriptor)->mode = mode;
    return WIRIO_SUCCESS;
}

// Sends the file as raw data in blocks, so 10,000 bytes go as 4096, 4096 and 1808. After a
// failure, written still tells how many bytes were sent before it.
WIRIO_EXPORT int wirio_DyCopyFile(void *descriptor, const char *path, long *written) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (written)
        *written = 0;
    std::string why; // only a regular file is sent, never a device that reads without end
    std::FILE *file = path ? OpenUserFile(path, why) : nullptr;
    if (!file)
        return WIRIO_CANNOT_OPEN_FILE;
    std::vector<unsigned char> block(kFileBlock);
    int result = WIRIO_SUCCESS;
    for (;;) {
        std::size_t n = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file)) {
            result = WIRIO_CANNOT_READ_FILE;
            break;
        }
        // A file whose size is a multiple of the block ends with a read of 0 bytes, for which
        // nothing is sent.
        if (n > 0 && !SendWords(*AsLink(descriptor), block.data(), n)) {
            result = WIRIO_FAILED;
            break;
        }
        if (written)
            *written += static_cast<long>(n);
        if (n < block.size())
            break;
    }
    std::fclose(file);
    return result;
}

// All or nothing: if the bytes asked for have not all arrived in time, none are taken and they
// stay waiting for a later call.
WIRIO_EXPORT int wirio_DyReadRaw(void *descriptor, void *buffer, int size) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (!buffer || size <= 0)
        return WIRIO_FAILED;
    Link &link = *AsLink(descriptor);
    std::unique_lock lock(link.unit.Mutex());
    std::size_t wanted = static_cast<std::size_t>(size);
    if (!link.unit.WaitLocked(lock, kUnitWaitMilliseconds,
                              [&] { return link.unit.AvailableLocked() >= wanted; }))
        return WIRIO_FAILED;
    int n = static_cast<int>(link.unit.TakeLocked(buffer, wanted));
    link.UpdateWaitObjectLocked();
    return n;
}

// Only the pointer is kept, so the buffer must stay alive until another one is set or the link is
// closed.
WIRIO_EXPORT int wirio_DySetCntRead(void *descriptor, void *buffer, int maxSize) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (!buffer || maxSize <= 0)
        return WIRIO_FAILED;
    AsLink(descriptor)->countedBuffer = static_cast<unsigned char *>(buffer);
    AsLink(descriptor)->countedSize = maxSize;
    return WIRIO_SUCCESS;
}

WIRIO_EXPORT int wirio_DyCntRead(void *descriptor) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    Link &link = *AsLink(descriptor);
    if (link.mode != WIRIO_MODE_COUNTED)
        return WIRIO_INVALID_MODE;
    if (!link.countedBuffer)
        return WIRIO_FAILED;
    std::unique_lock lock(link.unit.Mutex());
    std::size_t length = 0;
    bool whole = link.unit.WaitLocked(lock, kUnitWaitMilliseconds, [&] {
        unsigned char word[2];
        // Peeking leaves the length word in place, so this test can be repeated until the whole
        // packet is there. A word of 6 means 8 bytes, the word included, and those 8 bytes are
        // what the caller gets.
        if (link.unit.PeekLocked(word, 2) < 2)
            return false;
        length = static_cast<std::size_t>(word[0] | word[1] << 8) + 2;
        return link.unit.AvailableLocked() >= length;
    });
    if (!whole)
        return WIRIO_FAILED;
    int result;
    // The length word alone can announce up to 65,537 bytes, whatever size the caller gave.
    // Discarding exactly this packet leaves the next read at the start of the following one.
    if (length > static_cast<std::size_t>(link.countedSize)) {
        // Never copied past the caller's buffer: the packet is dropped.
        link.unit.DiscardLocked(length);
        result = WIRIO_PACKET_TOO_BIG;
    } else {
        result = static_cast<int>(link.unit.TakeLocked(link.countedBuffer, length));
    }
    link.UpdateWaitObjectLocked();
    return result;
}

WIRIO_EXPORT int wirio_DyWriteRaw(void *descriptor, const void *buffer, int size) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (!buffer || size < 0)
        return WIRIO_FAILED;
    return SendWords(*AsLink(descriptor), static_cast<const unsigned char *>(buffer),
                     static_cast<std::size_t>(size))
               ? WIRIO_SUCCESS
               : WIRIO_FAILED;
}

// The size is taken from the packet's own first two bytes, so the caller's memory must really hold
// that many bytes plus 2. The length word is sent along with the rest.
WIRIO_EXPORT int wirio_DyCntWrite(void *descriptor, const void *packet) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    Link &link = *AsLink(descriptor);
    if (link.mode != WIRIO_MODE_COUNTED)
        return WIRIO_INVALID_MODE;
    if (!packet)
        return WIRIO_FAILED;
    const auto *bytes = static_cast<const unsigned char *>(packet);
    std::size_t length = static_cast<std::size_t>(bytes[0] | bytes[1] << 8) + 2;
    if (length > kMaxPacket)
        return WIRIO_PACKET_TOO_BIG;
    return SendWords(link, bytes, length) ? WIRIO_SUCCESS : WIRIO_FAILED;
}

// The link keeps ownership of the handle: the caller may wait on it but must not close it.
WIRIO_EXPORT int wirio_DyGetWait(void *descriptor, int *handle) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (!handle || AsLink(descriptor)->waitObject < 0)
        return WIRIO_NO_WAIT_OBJECT;
    *handle = AsLink(descriptor)->waitObject;
    return WIRIO_SUCCESS;
}

WIRIO_EXPORT int wirio_DyReset(void *descriptor) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    Link &link = *AsLink(descriptor);
    {
        std::lock_guard lock(link.unit.Mutex());
        // Drops completions left from earlier resets, which would otherwise be taken for the
        // answer to the request sent next.
        link.unit.TakeResetsLocked();
    }
    if (!link.unit.Send(unitwire::kReset))
        return WIRIO_FAILED;
    std::unique_lock lock(link.unit.Mutex());
    int resets = 0;
    link.unit.WaitLocked(lock, kUnitWaitMilliseconds, [&] {
        // The condition may be tested more than once, so the completions taken are added up and
        // the sum decides the result.
        resets += link.unit.TakeResetsLocked();
        return resets > 0;
    });
    return resets > 0 ? WIRIO_SUCCESS : WIRIO_FAILED;
}

WIRIO_EXPORT int wirio_DyAnalyse(void *descriptor) { return descriptor ? WIRIO_SUCCESS : WIRIO_INVALID_LINK; }

// Each word is asked for by a 1 and its address, then its 4 bytes are awaited before the next
// request; 3 words at 0x1000 ask for 0x1000, 0x1004 and 0x1008. The answer comes through the
// ordinary read queue, so no unread data may be waiting. On failure the words already read remain
// in the buffer.
WIRIO_EXPORT int wirio_DyPeek(void *descriptor, int width, uint32_t address, void *buffer, int count) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (width != 4 || !buffer || count < 0)
        return WIRIO_FAILED;
    auto *out = static_cast<unsigned char *>(buffer);
    for (int i = 0; i < count; ++i) {
        unsigned char message[5] = {1};
        PutWord(message + 1, address + 4u * static_cast<std::uint32_t>(i));
        if (!SendWords(*AsLink(descriptor), message, sizeof message))
            return WIRIO_FAILED;
        if (wirio_DyReadRaw(descriptor, out + 4 * i, 4) != 4)
            return WIRIO_FAILED;
    }
    return WIRIO_SUCCESS;
}

// Each word goes out as a 0, its address and its 4 bytes as they lie in the caller's memory. No
// answer is awaited, so success means only that the messages were sent.
WIRIO_EXPORT int wirio_DyPoke(void *descriptor, int width, uint32_t address, const void *values, int count) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    if (width != 4 || !values || count < 0)
        return WIRIO_FAILED;
    const auto *in = static_cast<const unsigned char *>(values);
    for (int i = 0; i < count; ++i) {
        unsigned char message[9] = {0};
        PutWord(message + 1, address + 4u * static_cast<std::uint32_t>(i));
        std::memcpy(message + 5, in + 4 * i, 4);
        if (!SendWords(*AsLink(descriptor), message, sizeof message))
            return WIRIO_FAILED;
    }
    return WIRIO_SUCCESS;
}

// The descriptor and the handle got from wirio_DyGetWait are both dead after this.
WIRIO_EXPORT int wirio_DyClose(void *descriptor) {
    if (!descriptor)
        return WIRIO_INVALID_LINK;
    delete AsLink(descriptor);
    return WIRIO_SUCCESS;
}
