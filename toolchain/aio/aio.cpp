/*
 * Gives binary and text i/o one interface over exchangeable streams: each transfer checks the
 * handle, calls a function from its table on its stream, and turns the result into AIO_SUCCESS,
 * AIO_END or AIO_FAILURE. Two tables are supplied, one over C streams and one over a memory block
 * that can grow, whose position just past its size records that a read met the end. Memory for
 * handles, counted texts and buffer blocks comes from hooks kept in the handle, with the C heap as
 * default. Failures are reported through the handle's error function, if it has one. Buffer
 * descriptors borrow the hooks of their owner handle, so that handle must outlive them.
 */
#include "toolchain/aio/aio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

const char *const kInvalidHandle = "Invalid abstract i/o handle, NULL or missing installed values";
const char *const kInvalidParameter = "Invalid parameter value";
const char *const kUnexpectedEnd = "Unexpected end of input";

// ---- default hooks: the C heap ----

int DefaultAllocate(void *, std::size_t size, void **result) {
    // malloc(0) may return null, which aioalloc would take for a failure, so an empty request asks
    // for one byte.
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return AIO_FAILURE;
    *result = block;
    return AIO_SUCCESS;
}

// A failed realloc leaves the old block valid, and *result is not written then, so the caller
// still owns what it had. A new size of 0 becomes 1 because realloc with size 0 may free the block
// and return null.
int DefaultReallocate(void *, void *old, std::size_t, std::size_t newsize, void **result) {
    void *block = old == nullptr ? std::malloc(newsize == 0 ? 1 : newsize)
                                 : std::realloc(old, newsize == 0 ? 1 : newsize);
    if (block == nullptr)
        return AIO_FAILURE;
    *result = block;
    return AIO_SUCCESS;
}

int DefaultRelease(void *, void *block, std::size_t) {
    std::free(block);
    // Release hooks signal failure with 0 and success with any other value; aiofree and aioclose
    // test for 0, not for AIO_SUCCESS as with the allocation hooks.
    return 1;
}

// ---- C stream functions ----

int CReadByte(void *stream) { return std::fgetc(static_cast<std::FILE *>(stream)); }
int CWriteByte(int byte, void *stream) { return std::fputc(byte, static_cast<std::FILE *>(stream)); }
std::size_t CReadBlock(void *buffer, std::size_t size, std::size_t count, void *stream) {
    return std::fread(buffer, size, count, static_cast<std::FILE *>(stream));
}
std::size_t CWriteBlock(const void *buffer, std::size_t size, std::size_t count, void *stream) {
    return std::fwrite(buffer, size, count, static_cast<std::FILE *>(stream));
}
int CVPrint(void *stream, const char *format, va_list args) {
    return std::vfprintf(static_cast<std::FILE *>(stream), format, args);
}
int CPrint(void *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = CVPrint(stream, format, args);
    va_end(args);
    return n;
}
// feof turns true after a read has tried to pass the end, not when the last byte is consumed.
// BufEnd follows the same rule, which lets ReadShort treat both kinds of stream alike.
int CEnd(void *stream) { return std::feof(static_cast<std::FILE *>(stream)); }
long CTell(void *stream) { return std::ftell(static_cast<std::FILE *>(stream)); }
int CSeek(void *stream, long offset, int origin) {
    return std::fseek(static_cast<std::FILE *>(stream), offset, origin);
}
int CError(void *stream) { return std::ferror(static_cast<std::FILE *>(stream)); }
// The stream is ignored: the text describes errno, so it fits the failure only as long as no other
// call has changed errno in between.
const char *CReason(void *) { return std::strerror(errno); }

// ---- buffer functions ----

BufDescriptor *Buf(void *stream) { return static_cast<BufDescriptor *>(stream); }

// Turns the end mark (position size + 1) back into the real end, size. Code that computes an
// address or a remaining length goes through this first, since size - position would wrap around
// with the mark in place.
std::size_t Clamped(const BufDescriptor *b) { return b->position > b->size ? b->size : b->position; }

// Grows the block so that it reaches at least `need` bytes, by whole increments (at least one).
bool Grow(BufDescriptor *b, std::size_t need) {
    // No error code is set here: callers test for a zero increment first and record the code that
    // fits their own operation.
    if (b->increment == 0)
        return false;
    // With size 100, increment 64 and need 230, the shortfall is 130, which takes 3 steps (2 whole
    // ones and a remainder), so the block becomes 292 bytes.
    std::size_t shortfall = need > b->size ? need - b->size : 0;
    std::size_t steps = shortfall / b->increment + (shortfall % b->increment != 0 ? 1 : 0);
    if (steps == 0)
        steps = 1;
    // Keeps size + steps * increment from overflowing; a wrapped sum would shrink the block while
    // the caller believes it has grown.
    if (steps > (std::numeric_limits<std::size_t>::max() - b->size) / b->increment) {
        b->errorcode = 4;
        return false;
    }
    return bufextend(b, b->size + steps * b->increment) == AIO_SUCCESS;
}

int BufReadByte(void *stream) {
    BufDescriptor *b = Buf(stream);
    // Position equal to size means all bytes are consumed but the end has not been met yet. The
    // failing read sets size + 1, and that is what BufEnd looks for.
    if (b->position >= b->size || b->block == nullptr) {
        b->position = b->size + 1;
        return -1;
    }
    return b->block[b->position++];
}

// Copies whole items and returns how many. The two error returns leave the position alone, so
// unless an earlier read had already met the end, ReadShort sees a failure there and not the end
// of input.
std::size_t BufReadBlock(void *buffer, std::size_t size, std::size_t count, void *stream) {
    BufDescriptor *b = Buf(stream);
    if (size == 0 || count == 0)
        return 0;
    if (buffer == nullptr) {
        b->errorcode = 7;
        return 0;
    }
    if (b->block == nullptr) {
        b->errorcode = 6;
        return 0;
    }
    std::size_t pos = Clamped(b);
    // Division drops a partial item. With 10 bytes left, size 4 and count 3, n is 2 and 8 bytes
    // are copied; the position then goes to the end mark, so the last 2 bytes are passed over.
    std::size_t left = (b->size - pos) / size;
    std::size_t n = left < count ? left : count;
    std::memcpy(buffer, b->block + pos, n * size);
    b->position = pos + n * size;
    if (n < count)
        b->position = b->size + 1;
    return n;
}

int BufEnd(void *stream) { return Buf(stream)->position > Buf(stream)->size ? 1 : 0; }

int BufWriteByte(int byte, void *stream) {
    BufDescriptor *b = Buf(stream);
    // Writing after a read that met the end appends at size, not one byte beyond it.
    b->position = Clamped(b);
    if (b->position >= b->size) {
        if (b->increment == 0) {
            b->errorcode = 5;
            return -1;
        }
        if (!Grow(b, b->position + 1))
            return -1;
    }
    b->block[b->position++] = static_cast<unsigned char>(byte);
    return byte & 0xFF;
}

std::size_t BufWriteBlock(const void *buffer, std::size_t size, std::size_t count, void *stream) {
    BufDescriptor *b = Buf(stream);
    if (size == 0 || count == 0)
        return 0;
    if (buffer == nullptr) {
        b->errorcode = 7;
        return 0;
    }
    b->position = Clamped(b);
    std::size_t room = b->size - b->position;
    std::size_t n = count;
    // Tested before any multiplication: it guarantees that both count * size and position + count
    // * size fit in size_t for the code below.
    if (count > (std::numeric_limits<std::size_t>::max() - b->position) / size) {
        b->errorcode = 4;
        return 0;
    }
    // A fixed block takes as many whole items as fit and records code 5, and aiowriteblock turns
    // the short count into an error. A growing block takes the whole write or none of it.
    if (b->increment == 0) {
        if (count * size > room) {
            n = room / size;
            b->errorcode = 5;
        }
    } else if (count * size >= room && !Grow(b, b->position + count * size)) {
        return 0;
    }
    if (n > 0)
        std::memcpy(b->block + b->position, buffer, n * size);
    b->position += n * size;
    return n;
}

// Reports size when the end mark is set, so a position saved here can be given back to BufSeek
// without growing the block.
long BufTell(void *stream) { return static_cast<long>(Clamped(Buf(stream))); }

// Moves the position, and in a block with an increment a target past the end first extends it with
// zero bytes. A failed seek leaves the position as it was; a successful one also clears the end
// mark, as the target is at most size by then.
int BufSeek(void *stream, long offset, int origin) {
    BufDescriptor *b = Buf(stream);
    long base;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<long>(Clamped(b));
        break;
    case SEEK_END:
        base = static_cast<long>(b->size);
        break;
    default:
        b->errorcode = 3;
        return 1;
    }
    // Checks the sum without forming it, because signed overflow is undefined.
    if ((offset < 0 && base < std::numeric_limits<long>::min() - offset) ||
        (offset > 0 && base > std::numeric_limits<long>::max() - offset)) {
        b->errorcode = offset < 0 ? 2 : 1;
        return 1;
    }
    long target = base + offset;
    if (target < 0) {
        b->errorcode = 2;
        return 1;
    }
    if (static_cast<std::size_t>(target) > b->size) {
        if (b->increment == 0) {
            b->errorcode = 1;
            return 1;
        }
        if (!Grow(b, static_cast<std::size_t>(target)))
            return 1;
    }
    b->position = static_cast<std::size_t>(target);
    return 0;
}

// Formats straight into the block, which is not extended here even when it has an increment, so
// the room must be there beforehand.
int BufVPrint(void *stream, const char *format, va_list args) {
    BufDescriptor *b = Buf(stream);
    std::size_t pos = Clamped(b);
    std::size_t room = b->block == nullptr ? 0 : b->size - pos;
    int n = room == 0 ? -1 : std::vsnprintf(reinterpret_cast<char *>(b->block + pos), room, format, args);
    // vsnprintf returns the full length it wanted, without the terminator. Five characters need a
    // room of 6; with a room of 5 the call fails and the position stays, though the bytes after it
    // may have been overwritten.
    if (n < 0 || static_cast<std::size_t>(n) + 1 > room) {
        b->errorcode = 5;
        return -1;
    }
    // Stops on the terminator, so the next write replaces it and successive prints join into one
    // text.
    b->position = pos + static_cast<std::size_t>(n);
    return n;
}

int BufPrint(void *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = BufVPrint(stream, format, args);
    va_end(args);
    return n;
}

const char *BufReason(void *stream) { return bufreasontext(Buf(stream)->errorcode); }

// ---- checks and reports ----

bool Usable(AioHandle *h) { return h != nullptr && h->stream != nullptr; }

// A null handle may be passed here: aioerror returns at once for it, and the caller just gets the
// failure status.
int Invalid(AioHandle *h) {
    aioerror(h, AIO_FATAL, kInvalidHandle, 0, 0);
    return AIO_FAILURE;
}

int BadParameter(AioHandle *h) {
    aioerror(h, AIO_FATAL, kInvalidParameter, 0, 0);
    return AIO_FAILURE;
}

// Asks the installed error test after an apparently successful transfer.
int CheckAfter(AioHandle *h, const char *text) {
    // A table without an error test, like the buffer one, is judged by the transfer's return value
    // alone.
    if (h->functions.ioerrfn != nullptr && h->functions.ioerrfn(h->stream) != 0) {
        aioerror(h, AIO_SERIOUS, text, 1, 1);
        return AIO_FAILURE;
    }
    return AIO_SUCCESS;
}

// A read that gave less than asked: the end of input, or a failure.
int ReadShort(AioHandle *h, int endiserror) {
    // Needs the stream's end test to tell the two cases apart; without one, a short read counts as
    // a failure. The caller gets AIO_END whether or not endiserror asks for a report.
    if (h->functions.end != nullptr && h->functions.end(h->stream) != 0) {
        if (endiserror)
            aioerror(h, AIO_SERIOUS, kUnexpectedEnd, 0, 0);
        return AIO_END;
    }
    aioerror(h, AIO_SERIOUS, "Read failed", 1, 0);
    return AIO_FAILURE;
}

// The bytes left in a C stream over a regular file: its size on disk less the stream's position.
// A pipe, a terminal or a stream in memory cannot tell.
bool FileLeft(std::FILE *stream, std::size_t *left) {
    // A stream with no file behind it gives a negative descriptor, and fstat then is not tried.
    // Only a regular file has a size that says how many bytes are still to come.
    int descriptor = ::fileno(stream);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // ftell gives the position the program has reached, without the bytes the stream has read
    // ahead into its own buffer; the position of the descriptor itself would count those as
    // consumed.
    long pos = std::ftell(stream);
    if (pos < 0)
        return false;
    *left = pos > info.st_size ? 0 : static_cast<std::size_t>(info.st_size - pos);
    return true;
}

// A read of up to this many bytes is allocated whole at once, whether or not the input can tell
// that its bytes are there.
constexpr std::size_t kCountedStep = 64 * 1024;

// How many bytes of input are left, when the stream can tell, for a read of need bytes: a buffer
// descriptor knows its size, a stream with the bounded seek knows the file's; a C stream over a
// regular file is asked (a system call) only for a read longer than kCountedStep, whose
// allocation is the one that matters.
bool InputLeft(AioHandle *h, std::size_t need, std::size_t *left) {
    // The installed reader identifies the kind of stream, so a handle with this function must have
    // a BufDescriptor as its stream.
    if (h->functions.readbyte == aiobufferfunctions().readbyte) {
        BufDescriptor *b = Buf(h->stream);
        *left = b->size - Clamped(b);
        return true;
    }
    // The extension is used as an AioBoundedSeek with no further test, so nothing else may be
    // installed there.
    auto *ext = static_cast<AioBoundedSeek *>(h->extension);
    if (ext == nullptr || ext->seek == nullptr || h->functions.tell == nullptr) {
        if (need > kCountedStep && h->functions.readblock == CReadBlock && h->functions.tell == CTell)
            return FileLeft(static_cast<std::FILE *>(h->stream), left);
        return false;
    }
    long pos = h->functions.tell(h->stream);
    if (pos < 0)
        return false;
    // A negative filesize means not measured yet. Seeking to the current position makes the hook
    // fill in the size without moving the stream, and later calls use the stored value.
    if (ext->filesize < 0 && ext->seek(h, pos, SEEK_SET, &ext->filesize) != 0)
        return false;
    if (ext->filesize < 0)
        return false;
    *left = pos > ext->filesize ? 0 : static_cast<std::size_t>(ext->filesize - pos);
    return true;
}

// Reads the n bytes of a counted text into a block of n + 1 bytes from the handle's hooks. When the
// input told how much is left (and so has the bytes) or the text is short, the block is
// allocated whole; otherwise it starts at kCountedStep bytes and doubles only as the bytes really
// arrive, so that a count far beyond the input meets the end of input without the whole count ever
// being allocated.
int ReadAllocated(AioHandle *h, std::size_t n, bool told, char **result) {
    // For n = 200000 with nothing told, the capacities are 65536, 131072 and then 200001, and the
    // reads take 65536, 65536 and 68928 bytes. For n = 0 one byte is allocated for the terminator
    // and the read of 0 bytes succeeds at once.
    std::size_t capacity = told || n <= kCountedStep ? n + 1 : kCountedStep;
    void *block = nullptr;
    if (aioalloc(h, capacity, &block) != AIO_SUCCESS)
        return AIO_FAILURE;
    // The capacity is below n until the last step, which makes it n + 1.
    for (std::size_t have = 0;;) {
        void *place = static_cast<char *>(block) + have;
        // The last byte of a block of n + 1 is kept for the terminator that aioreadcounted writes,
        // so the read stops at n.
        std::size_t want = (capacity > n ? n : capacity) - have;
        int status = aioreadblock(h, &place, 1, want, nullptr, 0, 1);
        if (status != AIO_SUCCESS) {
            aiofree(h, block, capacity);
            return status;
        }
        have += want;
        if (have == n)
            break;
        std::size_t next = capacity * 2 >= n ? n + 1 : capacity * 2;
        // Allocating, copying and freeing works for handles that have no reallocate hook, which
        // aioreadcounted does not ask for.
        void *larger = nullptr;
        if (aioalloc(h, next, &larger) != AIO_SUCCESS) {
            aiofree(h, block, capacity);
            return AIO_FAILURE;
        }
        std::memcpy(larger, block, have);
        aiofree(h, block, capacity);
        block = larger;
        capacity = next;
    }
    *result = static_cast<char *>(block);
    return AIO_SUCCESS;
}

// The library's own variadic call of an installed value-list print function.
int CallVPrint(AioHandle *h, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = h->functions.vprint(h->stream, format, args);
    va_end(args);
    return n;
}

} // namespace

// Returns null outside 0 to 4, which aiomessage uses to reject a bad severity.
const char *aioseverityname(int severity) {
    static const char *const names[] = {"Information", "Warning", "Error", "Serious", "Fatal"};
    return severity >= 0 && severity <= 4 ? names[severity] : nullptr;
}

// The entries are matched by position, so their order must follow the members of AioFunctions. The
// same holds for the buffer table.
const AioFunctions &aiocstreamfunctions() {
    static const AioFunctions functions{CReadByte, CWriteByte, CReadBlock, CWriteBlock, CPrint, CVPrint,
                                        CEnd,      CTell,      CSeek,      CError,      CReason};
    return functions;
}

const AioFunctions &aiobufferfunctions() {
    // The null entry is the error test. A descriptor's errorcode is not cleared by later
    // successful calls, so it serves to explain a failure and not to detect one.
    static const AioFunctions functions{BufReadByte, BufWriteByte, BufReadBlock, BufWriteBlock,
                                        BufPrint,    BufVPrint,    BufEnd,       BufTell,
                                        BufSeek,     nullptr,      BufReason};
    return functions;
}

// Refuses seeks outside the file, which a plain fseek would accept beyond the end. The size is
// measured once, when *sizecache is negative, and reused after that, so growth of the file goes
// unnoticed until the caller makes the cache negative again.
int aioboundedseekhook(AioHandle *h, long offset, int origin, long *sizecache) {
    if (h == nullptr || h->functions.tell == nullptr || h->functions.seek == nullptr || sizecache == nullptr)
        return 1;
    if (*sizecache < 0) {
        long here = h->functions.tell(h->stream);
        if (here < 0 || h->functions.seek(h->stream, 0, SEEK_END) != 0)
            return 1;
        long size = h->functions.tell(h->stream);
        // The seek back comes first in the condition, so the old position is restored even when
        // the size could not be told.
        if (h->functions.seek(h->stream, here, SEEK_SET) != 0 || size < 0)
            return 1;
        *sizecache = size;
    }
    long size = *sizecache;
    bool allowed = false;
    switch (origin) {
    case SEEK_SET:
        allowed = offset >= 0 && offset <= size;
        break;
    case SEEK_CUR: {
        long here = h->functions.tell(h->stream);
        // With size 100 and position 40, offsets from -40 to 60 pass.
        allowed = here >= 0 && offset >= -here && offset <= size - here;
        break;
    }
    case SEEK_END:
        allowed = offset == 0;
        break;
    default:
        break;
    }
    if (!allowed) {
        // No library call has failed here, so errno is set by hand to give CReason something to
        // describe.
        errno = EINVAL;
        return 1;
    }
    return h->functions.seek(h->stream, offset, origin) == 0 ? 0 : 1;
}

// ---- handles ----

int aiocreate(AioHandle **result, AioAllocateHook allocate, void *context) {
    if (result == nullptr)
        return AIO_FAILURE;
    *result = nullptr;
    void *block = nullptr;
    AioAllocateHook hook = allocate != nullptr ? allocate : DefaultAllocate;
    if (hook(context, sizeof(AioHandle), &block) != AIO_SUCCESS || block == nullptr)
        return AIO_FAILURE;
    AioHandle *h = new (block) AioHandle;
    h->context = context;
    h->allocate = hook;
    if (allocate == nullptr) {
        h->reallocate = DefaultReallocate;
        h->release = DefaultRelease;
    }
    *result = h;
    return AIO_SUCCESS;
}

// A null reallocate or release keeps what aiocreate chose: the C heap's functions with the default
// allocator, the handle's initial values with another one.
int aioinstall(AioHandle **result, AioAllocateHook allocate, AioReallocateHook reallocate, void *context,
               void *stream, const AioFunctions &functions, AioReleaseHook release,
               AioErrorFunction errorfunction, void *errordata, void *extension) {
    if (aiocreate(result, allocate, context) != AIO_SUCCESS)
        return AIO_FAILURE;
    AioHandle *h = *result;
    if (reallocate != nullptr)
        h->reallocate = reallocate;
    if (release != nullptr)
        h->release = release;
    h->stream = stream;
    h->functions = functions;
    h->errorfunction = errorfunction;
    h->errordata = errordata;
    h->extension = extension;
    return AIO_SUCCESS;
}

int aioopenfile(AioHandle **result, std::FILE *stream, AioAllocateHook allocate, void *context,
                AioErrorFunction errorfunction, void *errordata, void *extension) {
    return aioinstall(result, allocate, nullptr, context, stream, aiocstreamfunctions(), nullptr, errorfunction,
                      errordata, extension);
}

int aioopenbuffer(AioHandle **result, BufDescriptor *buffer, AioAllocateHook allocate, void *context,
                  AioErrorFunction errorfunction, void *errordata, void *extension) {
    return aioinstall(result, allocate, nullptr, context, buffer, aiobufferfunctions(), nullptr, errorfunction,
                      errordata, extension);
}

// Makes a handle for another stream with t's memory hooks and error reporting. Mode 0 takes t's
// functions, 1 the buffer ones, 2 the C stream ones; mode 3 leaves functions and extension unset
// for the caller to fill in. In the other modes the extension pointer is shared with t, not copied
// in depth.
int aioderive(AioHandle **result, void *stream, AioHandle *t, int mode) {
    if (result == nullptr || t == nullptr)
        return Invalid(t);
    if (mode < 0 || mode > 3)
        return BadParameter(t);
    // aiocreate has no handle to report through, so the failure is reported through t.
    if (aiocreate(result, t->allocate, t->context) != AIO_SUCCESS) {
        aioerror(t, AIO_SERIOUS, "Failed memory allocation", 0, 0);
        return AIO_FAILURE;
    }
    AioHandle *h = *result;
    h->reallocate = t->reallocate;
    h->release = t->release;
    h->errorfunction = t->errorfunction;
    h->errordata = t->errordata;
    h->stream = stream;
    if (mode == 0)
        h->functions = t->functions;
    else if (mode == 1)
        h->functions = aiobufferfunctions();
    else if (mode == 2)
        h->functions = aiocstreamfunctions();
    if (mode != 3)
        h->extension = t->extension;
    return AIO_SUCCESS;
}

// Frees the decoder state and the handle itself. The stream is left alone: closing the file or
// deleting the buffer remains the caller's task.
int aioclose(AioHandle *h) {
    if (h == nullptr)
        return AIO_SUCCESS;
    int status = AIO_SUCCESS;
    // Must come before the handle is destroyed, because aiofree works through the handle's own
    // hooks.
    if (h->decoderstate != nullptr) {
        status = aiofree(h, h->decoderstate, h->decoderstatesize);
        h->decoderstate = nullptr;
    }
    AioReleaseHook release = h->release;
    if (release == nullptr && h->allocate == DefaultAllocate)
        release = DefaultRelease;
    // Without a release hook the handle is neither destroyed nor given back.
    if (release == nullptr)
        return status;
    // The context and the hook are copied out first, as the members may not be read after the
    // destructor has run.
    void *context = h->context;
    h->~AioHandle();
    if (release(context, h, sizeof(AioHandle)) == 0)
        return AIO_FAILURE; // the handle is gone: nothing left to report through
    return status;
}

int aiosetstream(AioHandle *h, void *stream) {
    if (h == nullptr)
        return AIO_FAILURE;
    h->stream = stream;
    return AIO_SUCCESS;
}

int aiogetstream(AioHandle *h, void **result) {
    if (h == nullptr)
        return AIO_FAILURE;
    if (result == nullptr)
        return BadParameter(h);
    *result = h->stream;
    return AIO_SUCCESS;
}

int aioseterrorfunction(AioHandle *h, AioErrorFunction errorfunction) {
    if (h == nullptr)
        return AIO_FAILURE;
    h->errorfunction = errorfunction;
    return AIO_SUCCESS;
}

int aioseterrordata(AioHandle *h, void *errordata) {
    if (h == nullptr)
        return AIO_FAILURE;
    h->errordata = errordata;
    return AIO_SUCCESS;
}

// Gives a decoder a zeroed block that lives as long as the handle. The first call fixes the size;
// later calls return the same block and ignore their size, so users of one handle must agree on
// it.
int aiodecoderstate(AioHandle *h, std::size_t size, void **result) {
    if (h == nullptr)
        return AIO_FAILURE;
    if (result == nullptr || size == 0)
        return BadParameter(h);
    if (h->decoderstate == nullptr) {
        void *block = nullptr;
        if (aioalloc(h, size, &block) != AIO_SUCCESS)
            return AIO_FAILURE;
        std::memset(block, 0, size);
        h->decoderstate = block;
        h->decoderstatesize = size;
    }
    *result = h->decoderstate;
    return AIO_SUCCESS;
}

// ---- transfers ----

int aioreadbyte(AioHandle *h, unsigned char *byte, int endiserror) {
    if (!Usable(h) || h->functions.readbyte == nullptr)
        return Invalid(h);
    int c = h->functions.readbyte(h->stream);
    if (c < 0)
        return ReadShort(h, endiserror);
    // A null byte pointer reads one byte and drops it.
    if (byte != nullptr)
        *byte = static_cast<unsigned char>(c);
    return CheckAfter(h, "Read failed");
}

int aiowritebyte(AioHandle *h, int byte) {
    if (!Usable(h) || h->functions.writebyte == nullptr)
        return Invalid(h);
    if (h->functions.writebyte(byte, h->stream) < 0) {
        aioerror(h, AIO_SERIOUS, "Write failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Write failed");
}

// With allocate set, *buffer receives a new block of size * count bytes, which the caller releases
// through aiofree with that size. Otherwise *buffer must already point to enough room.
int aioreadblock(AioHandle *h, void **buffer, std::size_t size, std::size_t count, std::size_t *countread,
                 int allocate, int endiserror) {
    if (!Usable(h) || h->functions.readblock == nullptr || (allocate && h->allocate == nullptr))
        return Invalid(h);
    if (countread != nullptr)
        *countread = 0;
    if (buffer == nullptr)
        return BadParameter(h);
    // An empty read succeeds without touching *buffer, so with allocate set there is no block to
    // expect.
    if (size == 0 || count == 0)
        return AIO_SUCCESS;
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return BadParameter(h);
    if (allocate) {
        std::size_t left = 0;
        if (InputLeft(h, size * count, &left) && size * count > left) {
            // The read could only come up short: answer as it would, without the allocation.
            if (endiserror)
                aioerror(h, AIO_SERIOUS, kUnexpectedEnd, 0, 0);
            return AIO_END;
        }
        if (aioalloc(h, size * count, buffer) != AIO_SUCCESS)
            return AIO_FAILURE;
    } else if (*buffer == nullptr) {
        return BadParameter(h);
    }
    std::size_t n = h->functions.readblock(*buffer, size, count, h->stream);
    if (countread != nullptr)
        *countread = n;
    int status = n < count ? ReadShort(h, endiserror) : CheckAfter(h, "Read failed");
    // A block allocated here does not survive a short read: its bytes are lost, although
    // *countread still tells how many had arrived. A caller that wants the partial data must bring
    // its own buffer.
    if (status != AIO_SUCCESS && allocate) {
        aiofree(h, *buffer, size * count);
        *buffer = nullptr;
    }
    return status;
}

int aiowriteblock(AioHandle *h, const void *buffer, std::size_t size, std::size_t count,
                  std::size_t *countwritten) {
    if (!Usable(h) || h->functions.writeblock == nullptr)
        return Invalid(h);
    if (countwritten != nullptr)
        *countwritten = 0;
    if (size == 0 || count == 0)
        return AIO_SUCCESS;
    if (buffer == nullptr)
        return BadParameter(h);
    std::size_t n = h->functions.writeblock(buffer, size, count, h->stream);
    if (countwritten != nullptr)
        *countwritten = n;
    if (n < count) {
        aioerror(h, AIO_SERIOUS, "Write failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Write failed");
}

int aiovprintf(AioHandle *h, int *count, const char *format, va_list args) {
    if (!Usable(h) || h->functions.vprint == nullptr)
        return Invalid(h);
    if (format == nullptr)
        return BadParameter(h);
    int n = h->functions.vprint(h->stream, format, args);
    // Stored before the test, so after a failed print *count holds the negative result.
    if (count != nullptr)
        *count = n;
    if (n < 0) {
        aioerror(h, AIO_SERIOUS, "Print failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Print failed");
}

int aioprintf(AioHandle *h, int *count, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int status = aiovprintf(h, count, format, args);
    va_end(args);
    return status;
}

int aiotell(AioHandle *h, long *position) {
    if (!Usable(h) || h->functions.tell == nullptr)
        return Invalid(h);
    if (position == nullptr)
        return BadParameter(h);
    long pos = h->functions.tell(h->stream);
    if (pos < 0) {
        aioerror(h, AIO_SERIOUS, "Tell failed", 1, 0);
        return AIO_FAILURE;
    }
    *position = pos;
    return CheckAfter(h, "Tell failed");
}

int aioseek(AioHandle *h, long offset, int origin) {
    if (!Usable(h) || h->functions.seek == nullptr)
        return Invalid(h);
    if (h->functions.seek(h->stream, offset, origin) != 0) {
        aioerror(h, AIO_SERIOUS, "Seek failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Seek failed");
}

// With a null sizecache the size is kept in the extension's filesize, the same value InputLeft
// consults, so measuring once serves both.
int aioseekbounded(AioHandle *h, long offset, int origin, long *sizecache) {
    auto *ext = h != nullptr ? static_cast<AioBoundedSeek *>(h->extension) : nullptr;
    if (!Usable(h) || ext == nullptr || ext->seek == nullptr)
        return Invalid(h);
    if (ext->seek(h, offset, origin, sizecache != nullptr ? sizecache : &ext->filesize) != 0) {
        aioerror(h, AIO_SERIOUS, "Seek failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Seek failed");
}

// Reads up to and including a newline and ends the text with a zero byte. A longer line comes in
// pieces: with capacity 4, "abcdef" and its newline arrive as "abc", "def" and the newline alone.
int aioreadline(AioHandle *h, char *buffer, std::size_t capacity) {
    if (!Usable(h) || h->functions.readbyte == nullptr)
        return Invalid(h);
    if (buffer == nullptr || capacity < 2)
        return BadParameter(h);
    std::size_t n = 0;
    while (n + 1 < capacity) {
        unsigned char byte = 0;
        int status = aioreadbyte(h, &byte, 0);
        if (status == AIO_END)
            break;
        if (status != AIO_SUCCESS) {
            buffer[n] = '\0';
            return status;
        }
        buffer[n++] = static_cast<char>(byte);
        if (byte == '\n')
            break;
    }
    buffer[n] = '\0';
    // A last line without a newline still counts as success; AIO_END means that not one byte was
    // read.
    return n == 0 ? AIO_END : AIO_SUCCESS;
}

// Reads a length through reader, then that many bytes, and adds a zero byte. Without allocate,
// *length is the capacity of *text on entry and the text's length on return. An allocated text
// takes n + 1 bytes, the size to give aiofree. A null text reads the bytes and drops them.
int aioreadcounted(AioHandle *h, AioLengthReader reader, std::int32_t *length, char **text, int allocate) {
    if (text == nullptr)
        allocate = 1;
    if (!Usable(h) || h->functions.readblock == nullptr || (allocate && h->allocate == nullptr) ||
        reader == nullptr)
        return Invalid(h);
    if (!allocate && length == nullptr)
        return BadParameter(h);
    std::int32_t capacity = allocate ? 0 : *length;
    std::int32_t n = 0;
    int status = reader(h, &n);
    if (status != AIO_SUCCESS)
        return status;
    if (n < 0)
        return BadParameter(h);
    // The terminator needs a byte of its own, so a capacity of 8 holds a text of at most 7. The
    // length has been consumed by now, so a refusal leaves the stream at the first byte of the
    // text.
    if (!allocate && (*text == nullptr || capacity < 1 || n > capacity - 1))
        return BadParameter(h);
    std::size_t left = 0;
    const bool told = InputLeft(h, static_cast<std::size_t>(n), &left);
    // Once a length has been read its bytes are owed, so running out here is reported as an error,
    // unlike an end met at a record boundary.
    if (told && static_cast<std::size_t>(n) > left) {
        // The bytes are not there: the short read this would become, without the allocation.
        aioerror(h, AIO_SERIOUS, kUnexpectedEnd, 0, 0);
        return AIO_END;
    }
    char *buffer = allocate ? nullptr : *text;
    if (allocate) {
        status = ReadAllocated(h, static_cast<std::size_t>(n), told, &buffer);
    } else {
        void *place = buffer;
        status = aioreadblock(h, &place, 1, static_cast<std::size_t>(n), nullptr, 0, 1);
    }
    if (status != AIO_SUCCESS)
        return status;
    buffer[n] = '\0';
    if (length != nullptr)
        *length = n;
    // ReadAllocated ends with a block of exactly n + 1 bytes on every path, so this size matches
    // the allocation.
    if (text == nullptr)
        return aiofree(h, buffer, static_cast<std::size_t>(n) + 1);
    *text = buffer;
    return AIO_SUCCESS;
}

int aiowritecounted(AioHandle *h, AioLengthWriter writer, std::int32_t length, const char *text) {
    if (!Usable(h) || writer == nullptr)
        return Invalid(h);
    if (length < 0 || (length > 0 && text == nullptr))
        return BadParameter(h);
    // The length goes out first, so if the text then fails the stream already holds a length with
    // no complete text behind it. A length of 0 is finished here and may come with a null text.
    int status = writer(h, length);
    if (status != AIO_SUCCESS || length == 0)
        return status;
    return aiowriteblock(h, text, 1, static_cast<std::size_t>(length), nullptr);
}

// ---- memory ----

int aioalloc(AioHandle *h, std::size_t size, void **result) {
    if (h == nullptr || h->allocate == nullptr)
        return Invalid(h);
    if (result == nullptr)
        return BadParameter(h);
    void *block = nullptr;
    // A hook that claims success but gives no block counts as failed. *result is written on
    // success only, so the caller's pointer survives a failure.
    if (h->allocate(h->context, size, &block) != AIO_SUCCESS || block == nullptr) {
        aioerror(h, AIO_SERIOUS, "Failed memory allocation", 0, 0);
        return AIO_FAILURE;
    }
    *result = block;
    return AIO_SUCCESS;
}

int aiorealloc(AioHandle *h, void *old, std::size_t oldsize, std::size_t newsize, void **result) {
    if (h == nullptr || h->reallocate == nullptr)
        return Invalid(h);
    if (result == nullptr)
        return BadParameter(h);
    void *block = nullptr;
    if (h->reallocate(h->context, old, oldsize, newsize, &block) != AIO_SUCCESS || block == nullptr) {
        aioerror(h, AIO_SERIOUS, "Failed memory allocation", 0, 0);
        return AIO_FAILURE;
    }
    *result = block;
    return AIO_SUCCESS;
}

// The hook is given the size, so the caller must pass the one the block was allocated with. A null
// block is accepted, but only after the handle has been found to have a release hook.
int aiofree(AioHandle *h, void *block, std::size_t size) {
    if (h == nullptr || h->release == nullptr)
        return Invalid(h);
    if (block == nullptr)
        return AIO_SUCCESS;
    if (h->release(h->context, block, size) == 0) {
        aioerror(h, AIO_SERIOUS, "Failed memory release", 0, 0);
        return AIO_FAILURE;
    }
    return AIO_SUCCESS;
}

// ---- reports ----

void aioerror(AioHandle *h, int severity, const char *text, int withreason, int detected) {
    if (h == nullptr || h->errorfunction == nullptr)
        return;
    std::string report = text != nullptr ? text : "";
    if (detected)
        report += " : detected by installed ioerrfn";
    if (withreason && h->functions.reason != nullptr && h->stream != nullptr) {
        const char *reason = h->functions.reason(h->stream);
        report += " : ";
        report += reason != nullptr ? reason : "";
    }
    // Cut so that the text and its terminator fit in kAioReportSize bytes.
    if (report.size() > kAioReportSize - 1)
        report.resize(kAioReportSize - 1);
    // The text belongs to a local string, so an error function that wants to keep it must copy it.
    h->errorfunction(severity, report.c_str(), h->errordata);
}

int aiomessage(AioHandle *h, int severity, const char *program, const char *file, int line,
               const char *format, va_list args) {
    if (!Usable(h) || (h->functions.print == nullptr && h->functions.vprint == nullptr))
        return Invalid(h);
    const char *word = aioseverityname(severity);
    if (word == nullptr || format == nullptr)
        return BadParameter(h);
    std::string text = word;
    if (program != nullptr)
        text.append("-").append(program);
    if (file != nullptr) {
        text.append("-").append(file);
        if (line >= 0)
            text.append("(").append(std::to_string(line)).append(")");
    }
    text += "- ";
    // The arguments are walked twice, once to measure and once to format, and a va_list may not be
    // reused after the first walk.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::string body(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(body.data(), body.size(), format, args);
        body.resize(static_cast<std::size_t>(n));
        text += body;
    }
    text += "\n";
    // The finished text is passed as an argument to "%s", because a percent sign in it would be
    // read as a conversion if it were the format itself.
    int printed = h->functions.print != nullptr ? h->functions.print(h->stream, "%s", text.c_str())
                                                : CallVPrint(h, "%s", text.c_str());
    if (printed < 0) {
        aioerror(h, AIO_SERIOUS, "Print failed", 1, 0);
        return AIO_FAILURE;
    }
    return CheckAfter(h, "Print failed");
}

int aiomessagef(AioHandle *h, int severity, const char *program, const char *file, int line,
                const char *format, ...) {
    va_list args;
    va_start(args, format);
    int status = aiomessage(h, severity, program, file, line, format, args);
    va_end(args);
    return status;
}

// ---- buffer descriptors ----

const char *bufreasontext(int code) {
    // The index is the errorcode that the buffer functions store, so a text may not be moved
    // without changing those numbers.
    static const char *const texts[] = {"No reason for error",
                                        "Attempted a seek past end of buffer",
                                        "Attempted a seek before the start of buffer",
                                        "Seek 'from' parameter invalid",
                                        "Failed to extend a buffer",
                                        "Attempt to write past end of buffer",
                                        "No buffer in buffer descriptor",
                                        "Invalid parameter to library routine"};
    return code >= 0 && code <= 7 ? texts[code] : texts[7];
}

// Takes the descriptor and its block from the owner's hooks. Size 0 starts with no block, and the
// first write allocates one if increment is not 0; an increment of 0 fixes the size for good.
int bufcreate(AioHandle *owner, BufDescriptor **result, std::size_t size, std::size_t increment) {
    if (owner == nullptr || owner->allocate == nullptr)
        return Invalid(owner);
    if (result == nullptr)
        return BadParameter(owner);
    *result = nullptr;
    void *place = nullptr;
    if (aioalloc(owner, sizeof(BufDescriptor), &place) != AIO_SUCCESS)
        return AIO_FAILURE;
    BufDescriptor *b = new (place) BufDescriptor;
    b->owner = owner;
    b->increment = increment;
    if (size != 0) {
        void *block = nullptr;
        if (aioalloc(owner, size, &block) != AIO_SUCCESS) {
            aiofree(owner, b, sizeof(BufDescriptor));
            return AIO_FAILURE;
        }
        std::memset(block, 0, size);
        b->block = static_cast<unsigned char *>(block);
        b->size = size;
    }
    *result = b;
    return AIO_SUCCESS;
}

int bufopen(AioHandle **handle, BufDescriptor **result, std::size_t size, std::size_t increment,
            AioHandle *t, int mode) {
    if (t == nullptr)
        return AIO_FAILURE;
    // Mode 2 is refused because it would put C stream functions over a descriptor. Mode 0 copies
    // t's functions, so t must be a handle whose functions work on a BufDescriptor.
    if (handle == nullptr || result == nullptr || mode == 2 || mode < 0 || mode > 3)
        return BadParameter(t);
    if (bufcreate(t, result, size, increment) != AIO_SUCCESS)
        return AIO_FAILURE;
    if (aioderive(handle, *result, t, mode) != AIO_SUCCESS) {
        bufdelete(*result);
        *result = nullptr;
        return AIO_FAILURE;
    }
    return AIO_SUCCESS;
}

// Frees the block and then the descriptor, trying the second even if the first fails. A handle
// opened over the descriptor is not closed by this and must not be used for transfers afterwards.
int bufdelete(BufDescriptor *b) {
    if (b == nullptr)
        return AIO_SUCCESS;
    AioHandle *owner = b->owner;
    int status = AIO_SUCCESS;
    if (b->block != nullptr && aiofree(owner, b->block, b->size) != AIO_SUCCESS)
        status = AIO_FAILURE;
    b->~BufDescriptor();
    if (aiofree(owner, b, sizeof(BufDescriptor)) != AIO_SUCCESS)
        status = AIO_FAILURE;
    return status;
}

// Resizes the block through the owner's hook and zeroes what was added. The block may move, so
// pointers into the old one are no longer valid.
int bufextend(BufDescriptor *b, std::size_t newsize) {
    if (b == nullptr)
        return AIO_FAILURE;
    AioHandle *owner = b->owner;
    void *block = nullptr;
    // The hook is called directly and not through aiorealloc: the failure is kept as code 4, and
    // the handle whose write or seek needed the room reports it with that reason.
    if (owner == nullptr || owner->reallocate == nullptr ||
        owner->reallocate(owner->context, b->block, b->size, newsize, &block) != AIO_SUCCESS ||
        block == nullptr) {
        b->errorcode = 4;
        return AIO_FAILURE;
    }
    if (newsize > b->size)
        std::memset(static_cast<unsigned char *>(block) + b->size, 0, newsize - b->size);
    b->block = static_cast<unsigned char *>(block);
    b->size = newsize;
    // After shrinking below the position, the descriptor stands at the end mark, as if a read had
    // met the end.
    if (b->position > newsize)
        b->position = newsize + 1;
    return AIO_SUCCESS;
}
