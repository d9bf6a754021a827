// Direct word access to the image running on a parallel interface unit (its boot monitor or the
// loop-back image), besides the packet transport.
#pragma once

#include <cstdint>

class WordAccess {
  public:
    virtual ~WordAccess() = default;
    // 1, or 0 on failure.
    virtual int PokeWords(std::uint32_t address, int count, const std::uint32_t *values) = 0;
    virtual int PeekWords(std::uint32_t address, int count, std::uint32_t *buffer) = 0;
};
