/*
 * Serves a core dump's memory and registers from host buffers, so that commands can use it like a
 * stopped target. The constructor points all six secondary interfaces at the object itself, and
 * segments and registers have to be defined before they can be read or written. Memory traffic
 * goes through Access, which splits a request at segment borders: the word operations are built on
 * the byte operations, and MemSet on PokeBytes. Writes check their full range before they change
 * anything. Operations that need a live target raise error 38.
 */
#include "debugger/engine/coredump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debugger/engine/output.h"
#include "support/base/byteorder.h"
#include "support/base/stringops.h"

namespace {
// Being noreturn, it can be the whole body of functions that return int.
[[noreturn]] void NotConnected() { DebugError(38, ": connect to a target"); }
} // namespace

CoreSegment::CoreSegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size)
    : MemorySegment(name, lowestAddress, size) {}

// The cap is inclusive: exactly 256 MiB is accepted, one byte more raises error 32. An empty
// segment still asks for one byte, because calloc may return null for size 0 and that would be
// taken for a failure.
void CoreSegment::Allocate() {
    if (size > CoreDumpSpace::kMaxSegmentSize)
        DebugError(32, ": core segment size %u too large", static_cast<unsigned>(size));
    // Straight from the C allocator: a failure here is the user's error, not the fatal out-of-memory
    // path that the allocation operators take.
    data.reset(static_cast<unsigned char *>(std::calloc(size == 0 ? 1 : size, 1)));
    if (!data)
        DebugError(32, ": core segment size %u too large", static_cast<unsigned>(size));
}

// The pointers refer to this object and its own list, so they are valid for as long as the space
// is. Copying is disabled in the base class, so no copy can end up pointing into another space.
CoreDumpSpace::CoreDumpSpace() {
    memory = this;
    registerInterface = this;
    execution = this;
    profile = this;
    events = this;
    trace = this;
    segments = &coreSegments;
}

CoreDumpSpace::~CoreDumpSpace() = default;

// The level is ignored. Segments stay defined and registers keep their values; only the memory
// contents are cleared.
int CoreDumpSpace::Reset(int) {
    for (MemorySegment *s = coreSegments.First(); s; s = s->next) {
        auto *segment = static_cast<CoreSegment *>(s);
        if (segment->data)
            std::memset(segment->data.get(), 0, segment->size);
    }
    return 1;
}

int CoreDumpSpace::GetPrivateId(std::uint32_t *, std::uint32_t *, std::uint32_t *) { NotConnected(); }
int CoreDumpSpace::CheckTrapHandlerInstalled() { NotConnected(); }
// The base class version does nothing; a dump raises an error instead.
void CoreDumpSpace::Reinitialise() { NotConnected(); }

void CoreDumpSpace::DefineMemorySegment(const char *segmentName, std::uint32_t lowestAddress,
                                        std::uint32_t size, const char *attributeName) {
    // The segment joins the list only after its attribute was accepted and its buffer allocated,
    // so one that is refused never becomes visible to an access.
    auto segment = std::make_unique<CoreSegment>(segmentName, lowestAddress, size);
    if (!segment->SetAttribute(attributeName))
        DebugError(37, "memory type %s not supported", attributeName ? attributeName : "");
    segment->Allocate();
    coreSegments.Append(segment.release());
}

void CoreDumpSpace::DefineRegister(const char *regName, std::uint32_t address, int size, int access,
                                   RegisterGroup *group, const char *procedure) {
    // SetRegister and GetRegister cast what they find to CoreRegister, so this table must hold no
    // other kind of register.
    registers->Add(std::make_unique<CoreRegister>(regName, address, size, access, group, procedure));
}

void CoreDumpSpace::WriteSession(const char *variableName, std::FILE *file) {
    // The file name is quoted so that the command language reads it back as one word.
    if (hasDumpFile)
        std::fprintf(file, "%s = core -load %s\n", variableName, QuoteCommandWord(dumpFile).c_str());
    else
        std::fprintf(file, "%s = core\n", variableName);
}

void CoreDumpSpace::List(int detail) {
    AddressSpace::List(detail);
    DebugOutput("connected to core dump\n");
}

// Walks the request piece by piece through adjacent segments. Offsets and ends are 64-bit, so no
// access wraps around the top of the address range (0x7FFFFFFF) to its bottom (0x80000000).
template <class Copy> void CoreDumpSpace::Access(std::uint32_t address, std::uint32_t length, Copy &&copy) {
    // Signed position of the address in the target's range, from -2^31 to 2^31 - 1.
    std::int64_t position = static_cast<std::int32_t>(address);
    // A zero length never enters the loop, so it succeeds for any address, even an unknown one.
    std::uint64_t done = 0;
    while (done < length) {
        // Reached when a request runs over the top. Four bytes at 0x7FFFFFFE give a first piece of
        // at most 2, then the position is 0x80000000 and error 41 is raised instead of continuing
        // at the bottom.
        if (position > 0x7FFFFFFFll)
            DebugError(41, "address 0x%08x not known", static_cast<unsigned>(address + done));
        std::uint32_t current = static_cast<std::uint32_t>(position);
        auto *segment = static_cast<CoreSegment *>(coreSegments.FindByAddress(current));
        if (!segment)
            DebugError(41, "address 0x%08x not known", static_cast<unsigned>(current));
        // With a segment of 0x100 bytes at 0x80000000, a request for 8 bytes at 0x800000FC has
        // offset 0xFC and a first piece of 4; the next round looks up 0x80000100. Progress depends
        // on the lookup returning a segment that contains the address, which makes every piece at
        // least one byte.
        std::uint64_t offset = static_cast<std::uint32_t>(current - segment->lowestAddress);
        std::uint64_t piece = std::min<std::uint64_t>(length - done, segment->size - offset);
        // A segment that reaches the top ends there for an access.
        piece = std::min<std::uint64_t>(piece, static_cast<std::uint64_t>(0x80000000ll - position));
        copy(segment->data.get() + offset, done, piece);
        done += piece;
        position += static_cast<std::int64_t>(piece);
    }
}

// There is no check beforehand, so when a later piece is unknown the buffer already holds the
// earlier ones.
void CoreDumpSpace::PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) {
    Access(address, length, [buffer](unsigned char *data, std::uint64_t at, std::uint64_t n) {
        std::memcpy(buffer + at, data, n);
    });
}

// Walks the range with a copy step that does nothing, so it raises exactly where a real access
// would.
void CoreDumpSpace::CheckRange(std::uint32_t address, std::uint32_t length) {
    Access(address, length, [](unsigned char *, std::uint64_t, std::uint64_t) {});
}

void CoreDumpSpace::PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) {
    // The whole range is checked first, so that a write that fails changes nothing.
    CheckRange(address, length);
    Access(address, length, [buffer](unsigned char *data, std::uint64_t at, std::uint64_t n) {
        std::memcpy(data, buffer + at, n);
    });
}

// Words are little-endian: the bytes 78 56 34 12 read as 0x12345678. The address needs no
// alignment, and the word may straddle two adjacent segments.
std::uint32_t CoreDumpSpace::PeekWord(std::uint32_t address, int device) {
    unsigned char bytes[4];
    PeekBytes(address, 4, bytes, device);
    return GetU32LE(bytes);
}

void CoreDumpSpace::PokeWord(std::uint32_t address, std::uint32_t value, int device) {
    unsigned char bytes[4];
    PutU32LE(bytes, value);
    PokeBytes(address, 4, bytes, device);
}

void CoreDumpSpace::MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) {
    // PokeBytes checks only the block it is given, so without this check a long fill could fail
    // after earlier blocks were written.
    CheckRange(address, length);
    unsigned char block[1024];
    std::memset(block, byte, sizeof block);
    std::uint64_t done = 0;
    while (done < length) {
        // A length of 2500 is written as blocks of 1024, 1024 and 452 bytes.
        std::uint32_t piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, sizeof block));
        std::int64_t position =
            static_cast<std::int64_t>(static_cast<std::int32_t>(address)) + static_cast<std::int64_t>(done);
        if (position > 0x7FFFFFFFll)
            DebugError(41, "address 0x%08x not known", static_cast<unsigned>(address + done));
        PokeBytes(static_cast<std::uint32_t>(position), piece, block, device);
        done += piece;
    }
}

// An unknown name raises error 42 here, whereas GetRegister returns 0 and leaves the caller's
// value untouched.
int CoreDumpSpace::SetRegister(const char *regName, std::uint32_t value) {
    auto *reg = static_cast<CoreRegister *>(registers->FindRegister(regName));
    if (!reg)
        DebugError(42, "register %s not known", regName ? regName : "");
    reg->value = value;
    return 1;
}

int CoreDumpSpace::GetRegister(const char *regName, std::uint32_t *value) {
    auto *reg = static_cast<CoreRegister *>(registers->FindRegister(regName));
    if (!reg)
        return 0;
    *value = reg->value;
    return 1;
}

// A dump reports itself as stopped, so a caller that only requires a stopped space does get as far
// as these calls.
int CoreDumpSpace::Go() { NotConnected(); }
int CoreDumpSpace::Stop() { NotConnected(); }
int CoreDumpSpace::Step() { NotConnected(); }
int CoreDumpSpace::ProfileSendTree(const unsigned char *, std::uint32_t) { NotConnected(); }
int CoreDumpSpace::ProfileGetTree(unsigned char **, std::uint32_t *) { NotConnected(); }
int CoreDumpSpace::ProfileStop() { NotConnected(); }
int CoreDumpSpace::ProfileStart() { NotConnected(); }
int CoreDumpSpace::Set(DebugEvent *) { NotConnected(); }
int CoreDumpSpace::Remove(DebugEvent *) { NotConnected(); }
int CoreDumpSpace::Enable(DebugEvent *) { NotConnected(); }
int CoreDumpSpace::Disable(DebugEvent *) { NotConnected(); }

// The one trace operation that raises, since it would have to deliver data; the others do nothing
// or return 0.
int CoreDumpSpace::TraceGetTrace(unsigned char *, std::uint32_t) { DebugError(38, "connect to a target"); }
