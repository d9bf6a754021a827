/*
 * Checks a request against the segment list, then copies it from a cached block or moves it
 * through the kernel in pieces. A byte read runs from PeekBytes through ServeFromCache and
 * FillBlock to ReadFromTarget; PeekWord joins at ServeFromCache and otherwise uses the kernel's
 * own word read. The blocks in blocks_ are true only while the target stays stopped, so whatever
 * restarts it must call DropAll first. Writes check first, then drop the blocks, then reach the
 * kernel.
 */
#include "debugger/engine/memorycache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "support/base/byteorder.h"
#include "support/base/numbers.h"

namespace {

// A block size above this is taken as this: one block must stay a modest host allocation.
constexpr std::uint32_t kLargestBlockSize = 16u * 1024u * 1024u;

// The position of a target address in the signed order of the address range.
std::int64_t Position(std::uint32_t address) { return static_cast<std::int32_t>(address); }

std::uint32_t BlockSizeFromEnvironment() {
    const char *text = std::getenv("QP44RUN_CACHE_SZ");
    std::int32_t value = 0;
    // An unset variable, text that is not a number, zero and negative values all give the default.
    if (!text || !ParseNumber(text, &value) || value <= 0)
        return MemoryCache::kDefaultBlockSize;
    // A setting of 33554432, for example, comes back as 16777216.
    return std::min(static_cast<std::uint32_t>(value), kLargestBlockSize);
}

// The segment kinds that byte reads refuse. Word reads are less strict: CheckWordAccess turns away
// only peripheral segments.
bool Unreadable(const MemorySegment *segment) {
    return segment->attribute == MemorySegment::kDevice || segment->attribute == MemorySegment::kPeripheral ||
           segment->attribute == MemorySegment::kCode;
}

} // namespace

// A maxKernelBlock of 0 is stored as 1, because the transfer loops advance by at most that much
// and would never end with 0.
MemoryCache::MemoryCache(MemorySegmentList *segments, MemoryInterface *kernelMemory,
                         std::uint32_t maxKernelBlock, ExecutionInterface *kernelExecution,
                         AddressSpace *space)
    : segments_(segments), kernelMemory_(kernelMemory), maxKernelBlock_(maxKernelBlock ? maxKernelBlock : 1),
      blockSize_(BlockSizeFromEnvironment()), kernelExecution_(kernelExecution), space_(space) {}

MemoryCache::~MemoryCache() = default;

int MemoryCache::CanCache() {
    // The kernel's known state: only the debugger restarts a stopped target, and it drops the cache
    // first, so asking the target on every read would give the same bytes at one round trip each.
    return kernelExecution_ && kernelExecution_->IsStopped() ? 1 : 0;
}

int MemoryCache::CachedWordSize() { return space_ ? space_->WordSize() : 4; }

void MemoryCache::DropAll() { blocks_.clear(); }

void MemoryCache::ReadFromTarget(std::uint32_t address, std::uint32_t length, unsigned char *buffer,
                                 int device) {
    std::uint32_t done = 0;
    // With a largest block of 1024, a length of 2500 goes out as 1024, 1024 and 452 bytes; a
    // length of 0 makes no kernel call.
    while (done < length) {
        std::uint32_t piece = std::min(length - done, maxKernelBlock_);
        kernelMemory_->PeekBytes(address + done, piece, buffer + done, device);
        done += piece;
    }
}

void MemoryCache::WriteToTarget(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                                int device) {
    std::uint32_t done = 0;
    // Pieces go out in ascending order, so if a kernel call raises part-way, the earlier pieces
    // are already written.
    while (done < length) {
        std::uint32_t piece = std::min(length - done, maxKernelBlock_);
        kernelMemory_->PokeBytes(address + done, piece, buffer + done, device);
        done += piece;
    }
}

// The block starts at the requested address itself, without alignment, and runs for the block size
// or to the end of the contiguous segments, whichever comes first. With 1024-byte blocks, a 4-byte
// request at 0x80001000 whose contiguous range ends at 0x800011FF reads 512 bytes.
int MemoryCache::FillBlock(std::uint32_t address, std::uint32_t length, std::uint32_t *start,
                           std::uint32_t *count, std::unique_ptr<unsigned char[]> *data) {
    std::uint32_t high = 0;
    if (!segments_ || !segments_->HighestContiguous(address, &high))
        return 0;
    std::int64_t last = Position(address) + static_cast<std::int64_t>(length) - 1;
    // The request runs past the contiguous range; the caller then falls back to an uncached read.
    if (last > Position(high))
        return 0;
    std::int64_t remaining = Position(high) - Position(address) + 1;
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(blockSize_, remaining));
    // A request longer than a block gets a block of its own length: 4000 bytes with 1024-byte
    // blocks reads 4000. The check above keeps this within the contiguous range.
    n = std::max(n, length);
    auto bytes = std::make_unique<unsigned char[]>(n);
    ReadFromTarget(address, n, bytes.get(), 0);
    *start = address;
    *count = n;
    *data = std::move(bytes);
    return 1;
}

bool MemoryCache::ServeFromCache(std::uint32_t address, std::uint32_t length, unsigned char *buffer) {
    // Positions are 64-bit, so adding a length cannot wrap as it could in a 32-bit address.
    std::int64_t first = Position(address);
    std::int64_t last = first + static_cast<std::int64_t>(length) - 1;
    for (const Block &block : blocks_) {
        std::int64_t start = Position(block.start);
        // A request that straddles the end of a block is not pieced together from two blocks. With
        // 1024 bytes held from 0x80000000, 4 bytes at 0x800003FE end two bytes too far, so a new,
        // overlapping block is read.
        if (start <= first && start + static_cast<std::int64_t>(block.count) - 1 >= last) {
            std::memcpy(buffer, block.data.get() + (first - start), length);
            return true;
        }
    }
    Block block;
    if (!FillBlock(address, length, &block.start, &block.count, &block.data))
        return false;
    std::memcpy(buffer, block.data.get(), length);
    // Stored only after the whole read returned, so an interrupted read adds no block.
    blocks_.push_back(std::move(block));
    return true;
}

void MemoryCache::PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) {
    MemorySegment *segment = segments_ ? segments_->FindByAddress(address) : nullptr;
    // DebugError has to leave the function here, since the next check dereferences segment. Both
    // checks come before the zero-length return, so an empty read of an unknown address is still
    // an error.
    if (!segment)
        DebugError(41, "address 0x%08x not in known range", static_cast<unsigned>(address));
    if (Unreadable(segment))
        DebugError(37, "can't read from address 0x%08x in %s segment", static_cast<unsigned>(address),
                   segment->GetAttributeName());
    if (length == 0)
        return;
    if (CanCache() && device == 0 && ServeFromCache(address, length, buffer))
        return;
    std::int64_t last = Position(address) + static_cast<std::int64_t>(length) - 1;
    // 0x7FFFFFFF is the highest position. Four bytes from 0x7FFFFFFE would end at 0x80000001,
    // which the cast below would turn into the lowest addresses, so that is refused first.
    if (last > 0x7FFFFFFFll || !segments_->IsRangeMapped(address, static_cast<std::uint32_t>(last)))
        DebugError(41, "address range 0x%08x - 0x%08x not known", static_cast<unsigned>(address),
                   static_cast<unsigned>(address + length - 1));
    ReadFromTarget(address, length, buffer, device);
}

// A write is refused whole unless every byte of it lies in the known segments, so that a failed
// write changes nothing.
void MemoryCache::CheckRangeMapped(std::uint32_t address, std::uint32_t length) const {
    std::int64_t last = Position(address) + static_cast<std::int64_t>(length) - 1;
    if (last > 0x7FFFFFFFll || !segments_->IsRangeMapped(address, static_cast<std::uint32_t>(last)))
        DebugError(41, "address range 0x%08x - 0x%08x not known", static_cast<unsigned>(address),
                   static_cast<unsigned>(address + length - 1));
}

void MemoryCache::PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                            int device) {
    if (!segments_ || !segments_->FindByAddress(address))
        DebugError(41, "address 0x%08x not in known range", static_cast<unsigned>(address));
    if (length == 0)
        return;
    CheckRangeMapped(address, length);
    // Dropped before writing, so that a write failing half-way leaves no stale block behind.
    DropAll();
    WriteToTarget(address, length, buffer, device);
}

// An address outside the segments is no error here, unlike in byte accesses: the word access then
// goes straight to the kernel.
MemorySegment *MemoryCache::CheckWordAccess(std::uint32_t address, int *device) {
    MemorySegment *segment = segments_ ? segments_->FindByAddress(address) : nullptr;
    if (segment) {
        if (segment->attribute == MemorySegment::kPeripheral)
            DebugError(37, "can't access address %08x in PERIPHERAL segment - use register",
                       static_cast<unsigned>(address));
        // Device registers are always accessed directly.
        if (*device == 0 && segment->attribute == MemorySegment::kDevice)
            *device = 1;
    }
    return segment;
}

std::uint32_t MemoryCache::PeekWord(std::uint32_t address, int device) {
    MemorySegment *segment = CheckWordAccess(address, &device);
    // Tested after CheckWordAccess, which may have set device to 1 and so ruled out the cache.
    if (segment && device == 0 && CanCache()) {
        std::uint32_t n = CachedWordSize() == 4 ? 4 : 2;
        unsigned char bytes[4] = {0, 0, 0, 0};
        // The target is little-endian: bytes 78 56 34 12 give 0x12345678, and with a 2-byte word
        // 34 12 gives 0x1234.
        if (ServeFromCache(address, n, bytes))
            return n == 4 ? GetU32LE(bytes) : GetU16LE(bytes);
    }
    return kernelMemory_->PeekWord(address, device);
}

void MemoryCache::PokeWord(std::uint32_t address, std::uint32_t value, int device) {
    // Called for its refusal and for its change to device; the segment itself is not needed.
    CheckWordAccess(address, &device);
    DropAll();
    kernelMemory_->PokeWord(address, value, device);
}

void MemoryCache::MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int) {
    if (length == 0)
        return;
    if (!segments_ || !segments_->FindByAddress(address))
        DebugError(41, "address 0x%08x not in known range", static_cast<unsigned>(address));
    CheckRangeMapped(address, length);
    DropAll();
    // The fill is one kernel request, not split into pieces as byte writes are.
    kernelMemory_->MemSet(address, length, byte, 0);
}
