// The windows of a run of decoded blocks, as the inner run loops of both cores test them.
//
// The code window (iptr is a pointer into it), and the data window as limits in words: a 4-byte
// read at offset o from the base is direct when o is a multiple of 4 and o / 4 < readWords, a
// write when o / 4 < writeWords (0 when the window may not be written directly, or when the
// decoder holds entries that a write must drop). Both tests are one comparison of the offset
// rotated right by 2 bits, in which an offset that is not a multiple of 4 is larger than any limit
// (so a window whose base is not a multiple of 4 has limits 0). An instruction that starts at
// offset o of the code window lies wholly inside it when o < fitLimit: the window's size, or 0
// when its last byte is a prefix (a prefix chain could then run past the end). A write that
// reaches the code window's last word could change that, so such writes are never direct: they are
// left to the full path, after which the run ends.
#pragma once

#include "simulator/cores/fastmemory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace c2c4 {

struct BurstWindows {
    std::uint32_t codeBase, codeSize, fitLimit;
    const unsigned char *code, *codeEnd, *fitEnd;
    std::uint32_t dataBase, readWords, writeWords;
    unsigned char *data;

    // (`dropsDecoded`: the caller's writes drop the look-ahead decoder's entries themselves.)
    [[gnu::always_inline]] void Load(const Simulator &sim, bool dropsDecoded = false) {
        const FastPathState &f = sim.coreState.fast;
        codeBase = f.code.base;
        codeSize = f.code.size;
        code = f.code.data;
        codeEnd = f.code.data + f.code.size;
        fitLimit = f.code.size != 0 && (f.code.data[f.code.size - 1] & 0xB0u) != 0x20u ? f.code.size : 0;
        fitEnd = f.code.data + fitLimit;
        dataBase = f.data.base;
        readWords = !(f.data.base & 3u) ? f.data.size / 4 : 0;
        writeWords = f.data.writable && (dropsDecoded || sim.coreState.decoder.empty) ? readWords : 0;
        data = f.data.data;
        // (The two windows are the same or apart: a window is a whole segment between bindings.)
        if (const std::uint32_t tail = f.code.base + (f.code.size >= 4 ? f.code.size - 4 : 0) - f.data.base;
            f.code.size != 0 && tail < f.data.size)
            writeWords = std::min(writeWords, tail / 4);
    }
    // The word at the address, when a direct read can take it.
    [[gnu::always_inline]] bool ReadWord(std::uint32_t address, std::uint32_t *value) const {
        const std::uint32_t word = std::rotr(address - dataBase, 2);
        if (word >= readWords)
            return false;
        *value = GetU32LE(data + 4 * std::size_t{word});
        return true;
    }
    // Whether a 4-byte write at the address, and `extra` words after it, may go directly, and
    // where its first byte is in the data window (`to`).
    [[gnu::always_inline]] bool DirectWords(std::uint32_t address, std::uint32_t extra, unsigned char *&to) const {
        const std::uint32_t word = std::rotr(address - dataBase, 2);
        if (word >= writeWords || word + extra >= writeWords)
            return false;
        to = data + 4 * std::size_t{word};
        return true;
    }
    // Where `length` bytes (1 or 2) at the address lie in the data window for a direct read
    // (`writing`: a write), aligned to their length; null when the memory model must make it.
    [[gnu::always_inline]] unsigned char *Part(std::uint32_t address, std::uint32_t length, bool writing) const {
        const std::uint32_t offset = address - dataBase;
        if (address & (length - 1) || std::uint64_t{offset} + length > 4 * std::uint64_t{writing ? writeWords : readWords})
            return nullptr;
        return data + offset;
    }
};

// A 4-byte read that missed the windows: the window search of the memory model (which has no
// effect outside the fast path's state), then the windows loaded again; false when the memory
// model must do the read.
[[gnu::noinline]] inline bool SlowReadWord(Simulator &sim, BurstWindows &win, std::uint32_t address,
                                           std::uint32_t *value) {
    if (address & 3u)
        return false;
    const FastWindow *w = DataWindow(sim, address, 4);
    win.Load(sim);
    if (!w)
        return false;
    *value = GetU32LE(w->data + (address - w->base));
    return true;
}
// A 4-byte write (and `extra` words after it) that missed: as SlowReadWord; where it goes, or null.
[[gnu::noinline]] inline unsigned char *SlowWritable(Simulator &sim, BurstWindows &win, std::uint32_t address,
                                                    std::uint32_t extra) {
    if (address & 3u)
        return nullptr;
    const FastWindow *w = DataWindow(sim, address, 4);
    win.Load(sim);
    unsigned char *to = nullptr;
    return w && win.DirectWords(address, extra, to) ? to : nullptr;
}
// A 1- or 2-byte access that missed: as SlowReadWord; where it goes, or null.
[[gnu::noinline]] inline unsigned char *SlowPart(Simulator &sim, BurstWindows &win, std::uint32_t address,
                                                std::uint32_t length, bool writing) {
    if (address & (length - 1))
        return nullptr;
    DataWindow(sim, address, length);
    win.Load(sim);
    return win.Part(address, length, writing);
}

} // namespace c2c4
