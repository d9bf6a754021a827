// The processor core of an address space: its kind and the constants of its address space.
#pragma once

#include <cstdint>
#include <memory>

#include "isa/processor.h"

class CpuCore {
  public:
    // Kinds: 0 unknown, 1 C1, 2 C2, 3 C4 (a C4 behaves as a C2 in every respect).
    static constexpr int kUnknown = 0;
    static constexpr int kC1 = 1;
    static constexpr int kC2 = 2;
    static constexpr int kC4 = 3;

    explicit CpuCore(isa::CoreFamily family);
    virtual ~CpuCore();
    CpuCore(const CpuCore &) = delete;
    CpuCore &operator=(const CpuCore &) = delete;

    int GetKind() const { return kind; }
    // "UNKNOWN", "qp44c1", "qp44c2" or "qp44c4".
    const char *GetName() const { return KindName(kind); }
    static const char *KindName(int kind);

    int kind;
    int wordSize = 4;
    std::uint32_t memstart;
    std::uint32_t mint = 0x80000000u;
    std::uint32_t maxint = 0x7FFFFFFFu;
};

// The core object for a machine name of the CPUType variables ("qp44c1", "qp44c2", "qp44c4"), or
// none for any other name.
std::unique_ptr<CpuCore> CreateCpuCore(const char *machineName);
