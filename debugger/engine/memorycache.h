// The checked and cached memory interface of a target space. Every access is checked against the
// space's memory segments; while the target is stopped, reads of ordinary memory are served from
// blocks read once from the kernel. Any write drops every block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"

class AddressSpace;
class ExecutionInterface;

class MemoryCache : public MemoryInterface {
  public:
    static constexpr std::uint32_t kDefaultBlockSize = 1024;

    // kernelMemory moves at most maxKernelBlock bytes at once; kernelExecution tells whether the
    // target is stopped (none: nothing is cached); space gives the core's word size (may be none).
    // The block size comes from QP44RUN_CACHE_SZ, else 1,024 bytes.
    MemoryCache(MemorySegmentList *segments, MemoryInterface *kernelMemory, std::uint32_t maxKernelBlock,
                ExecutionInterface *kernelExecution, AddressSpace *space);
    ~MemoryCache() override;

    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    std::uint32_t PeekWord(std::uint32_t address, int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override;
    // 1 while the kernel knows the target to be stopped.
    virtual int CanCache();
    // The core's word size, 4 while the space has no core.
    virtual int CachedWordSize();

    // Reads a new block for the request: 1, or 0 when the request is not cacheable.
    int FillBlock(std::uint32_t address, std::uint32_t length, std::uint32_t *start, std::uint32_t *count,
                  std::unique_ptr<unsigned char[]> *data);
    // Reads through the kernel in pieces of at most its largest block.
    void ReadFromTarget(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device);
    // Discards every cached block.
    void DropAll();

    std::uint32_t BlockSize() const { return blockSize_; }
    std::size_t BlockCount() const { return blocks_.size(); }

  private:
    struct Block {
        std::uint32_t start;
        std::uint32_t count;
        std::unique_ptr<unsigned char[]> data;
    };
    // Copies a request from a block that holds it whole, reading a new block when none does: true
    // when the bytes were served.
    bool ServeFromCache(std::uint32_t address, std::uint32_t length, unsigned char *buffer);
    // Raises error 41 unless the whole range lies in the known segments.
    void CheckRangeMapped(std::uint32_t address, std::uint32_t length) const;
    // The PERIPHERAL refusal and the DEVICE rule of word accesses; the segment, or none.
    MemorySegment *CheckWordAccess(std::uint32_t address, int *device);
    void WriteToTarget(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int device);

    std::vector<Block> blocks_; // in the order they were read
    MemorySegmentList *segments_;
    MemoryInterface *kernelMemory_;
    std::uint32_t maxKernelBlock_;
    std::uint32_t blockSize_;
    ExecutionInterface *kernelExecution_;
    AddressSpace *space_;
};
