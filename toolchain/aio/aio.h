// The abstract i/o library: every byte the librarian and the lister read or write, every line they
// print and every block they allocate goes through a handle. A handle bundles a stream with the
// functions that work on it, allocation hooks, an error test and an error function, so the same
// code reads a C stream or a block of memory and every failure is reported in one place.
//
// Every operation answers AIO_SUCCESS, AIO_FAILURE (already reported through the handle's error
// function) or, where input can end, AIO_END.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int AIO_SUCCESS = 1;
inline constexpr int AIO_FAILURE = 2;
inline constexpr int AIO_END = 3;

// Severities of a report.
inline constexpr int AIO_INFORMATION = 0;
inline constexpr int AIO_WARNING = 1;
inline constexpr int AIO_ERROR = 2;
inline constexpr int AIO_SERIOUS = 3;
inline constexpr int AIO_FATAL = 4;

// The library's version text, and that of the lister's build, which adds the bounded seek.
inline constexpr const char *kAioVersion = "1.00.02";
inline constexpr const char *kAioBoundedSeekVersion = "1.00.04";

// A composed report is at most this long, terminator included; a longer one is cut.
inline constexpr std::size_t kAioReportSize = 200;

// The word of a severity ("Information" ... "Fatal"), none outside 0..4.
const char *aioseverityname(int severity);

// Allocation hooks; the context is the handle's allocation context.
using AioAllocateHook = int (*)(void *context, std::size_t size, void **result);
using AioReallocateHook = int (*)(void *context, void *old, std::size_t oldsize, std::size_t newsize,
                                  void **result);
using AioReleaseHook = int (*)(void *context, void *block, std::size_t size);

// The installed functions; each works on the handle's stream and may be absent.
struct AioFunctions {
    int (*readbyte)(void *stream) = nullptr;           // byte 0..255, or -1
    int (*writebyte)(int byte, void *stream) = nullptr; // the byte, or -1
    std::size_t (*readblock)(void *buffer, std::size_t size, std::size_t count, void *stream) = nullptr;
    std::size_t (*writeblock)(const void *buffer, std::size_t size, std::size_t count, void *stream) = nullptr;
    int (*print)(void *stream, const char *format, ...) = nullptr;
    int (*vprint)(void *stream, const char *format, va_list args) = nullptr;
    int (*end)(void *stream) = nullptr;     // non-zero once the end of input was met
    long (*tell)(void *stream) = nullptr;   // the position, -1 on failure
    int (*seek)(void *stream, long offset, int origin) = nullptr; // 0 on success
    int (*ioerrfn)(void *stream) = nullptr; // non-zero once the stream failed; asked after every transfer
    const char *(*reason)(void *stream) = nullptr; // why the last transfer failed
};

// The functions over a C stream, and over a buffer descriptor.
const AioFunctions &aiocstreamfunctions();
const AioFunctions &aiobufferfunctions();

using AioErrorFunction = void (*)(int severity, const char *message, void *userdata);

struct AioHandle;

// The lister's extension: a seek that refuses positions outside the file. The hook finds the file
// size on first use (cache -1) and keeps it in the cache.
struct AioBoundedSeek {
    int (*seek)(AioHandle *handle, long offset, int origin, long *sizecache) = nullptr;
    long filesize = -1; // the cache the length checks share; reset it when the stream changes
};

// The bounded-seek hook over the handle's installed tell and seek: refuses an absolute target
// below 0 or above the size, a relative target outside 0..size and any seek from the end other
// than to the end itself (result 1, errno EINVAL).
int aioboundedseekhook(AioHandle *handle, long offset, int origin, long *sizecache);

struct AioHandle {
    void *context = nullptr;
    AioAllocateHook allocate = nullptr;
    AioReallocateHook reallocate = nullptr;
    AioReleaseHook release = nullptr;
    void *stream = nullptr;
    AioFunctions functions;
    void *extension = nullptr; // the lister's AioBoundedSeek; unused elsewhere
    AioErrorFunction errorfunction = nullptr;
    void *errordata = nullptr;
    void *decoderstate = nullptr; // the instruction decoder's state, released with the handle
    std::size_t decoderstatesize = 0;
};

// Creating and closing handles. A hook given as none gets the default (C heap) hooks.
int aiocreate(AioHandle **result, AioAllocateHook allocate, void *context);
int aioinstall(AioHandle **result, AioAllocateHook allocate, AioReallocateHook reallocate, void *context,
               void *stream, const AioFunctions &functions, AioReleaseHook release,
               AioErrorFunction errorfunction, void *errordata, void *extension);
int aioopenfile(AioHandle **result, std::FILE *stream, AioAllocateHook allocate, void *context,
                AioErrorFunction errorfunction, void *errordata, void *extension);
struct BufDescriptor;
int aioopenbuffer(AioHandle **result, BufDescriptor *buffer, AioAllocateHook allocate, void *context,
                  AioErrorFunction errorfunction, void *errordata, void *extension);
// Modes: 0 copies the template's installed functions and extension; 1 installs the buffer
// functions, 2 the C stream functions (both with the template's extension); 3 installs none.
int aioderive(AioHandle **result, void *stream, AioHandle *templatehandle, int mode);
// Releases the decoder state and the handle; neither the stream nor a buffer descriptor is closed.
int aioclose(AioHandle *handle);
int aiosetstream(AioHandle *handle, void *stream);
int aiogetstream(AioHandle *handle, void **result);
int aioseterrorfunction(AioHandle *handle, AioErrorFunction errorfunction);
int aioseterrordata(AioHandle *handle, void *errordata);
// The decoder state of the handle, allocated (cleared) through the handle's hooks on first use.
int aiodecoderstate(AioHandle *handle, std::size_t size, void **result);

// Transfers.
int aioreadbyte(AioHandle *handle, unsigned char *byte, int endiserror);
int aiowritebyte(AioHandle *handle, int byte);
// With allocate set, *buffer receives a block of size * count bytes from the allocate hook.
int aioreadblock(AioHandle *handle, void **buffer, std::size_t size, std::size_t count, std::size_t *countread,
                 int allocate, int endiserror);
int aiowriteblock(AioHandle *handle, const void *buffer, std::size_t size, std::size_t count,
                  std::size_t *countwritten);
int aioprintf(AioHandle *handle, int *count, const char *format, ...) __attribute__((format(printf, 3, 4)));
int aiovprintf(AioHandle *handle, int *count, const char *format, va_list args);
int aiotell(AioHandle *handle, long *position);
int aioseek(AioHandle *handle, long offset, int origin);
// The lister's seek through the extension hook; a sizecache of none uses the extension's own.
int aioseekbounded(AioHandle *handle, long offset, int origin, long *sizecache);
// Reads up to a newline (kept) or capacity - 1 bytes and appends a NUL; AIO_END when nothing was read.
int aioreadline(AioHandle *handle, char *buffer, std::size_t capacity);

// Counted texts: a length written by a length writer, then the bytes.
using AioLengthReader = int (*)(AioHandle *handle, std::int32_t *length);
using AioLengthWriter = int (*)(AioHandle *handle, std::int32_t length);
// With allocate set (or no text place) the text is allocated (length + 1 bytes); otherwise *length
// is the capacity of the caller's *text on entry. A NUL is appended; with no text place the text is
// read and released again.
int aioreadcounted(AioHandle *handle, AioLengthReader reader, std::int32_t *length, char **text, int allocate);
int aiowritecounted(AioHandle *handle, AioLengthWriter writer, std::int32_t length, const char *text);

// Memory through the handle's hooks.
int aioalloc(AioHandle *handle, std::size_t size, void **result);
int aiorealloc(AioHandle *handle, void *old, std::size_t oldsize, std::size_t newsize, void **result);
int aiofree(AioHandle *handle, void *block, std::size_t size);

// Reports. aioerror composes the text, " : detected by installed ioerrfn" when detected, and
// " : " with the stream's reason when withreason, and hands it to the error function.
void aioerror(AioHandle *handle, int severity, const char *text, int withreason, int detected);
// Prints "Severity[-program][-file[(line)]]- text\n" through the handle's print functions.
int aiomessage(AioHandle *handle, int severity, const char *program, const char *file, int line,
               const char *format, va_list args);
int aiomessagef(AioHandle *handle, int severity, const char *program, const char *file, int line,
                const char *format, ...) __attribute__((format(printf, 6, 7)));

// A memory block that serves as a stream. Reading ends at size; writing past it grows the block by
// the increment, or fails when the increment is 0.
struct BufDescriptor {
    AioHandle *owner = nullptr; // whose hooks grow and free the block
    unsigned char *block = nullptr;
    std::size_t size = 0;
    std::size_t position = 0; // size + 1 once the end of input was met
    std::size_t increment = 0;
    int errorcode = 0; // index into the reason texts
};

// The reason text of a descriptor's error code.
const char *bufreasontext(int code);
int bufcreate(AioHandle *owner, BufDescriptor **result, std::size_t size, std::size_t increment);
// bufcreate with the template as owner, then aioderive over the new descriptor; mode 2 is refused.
int bufopen(AioHandle **handle, BufDescriptor **result, std::size_t size, std::size_t increment,
            AioHandle *templatehandle, int mode);
int bufdelete(BufDescriptor *buffer);
int bufextend(BufDescriptor *buffer, std::size_t newsize);
