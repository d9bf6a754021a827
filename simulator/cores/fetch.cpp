// Selecting the active core and decoding the prefixed instruction stream both cores share.
#include "simulator/cores/coreops.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

void Simulator::SetProcessorType(int type) {
    bool first = !coreSelected;
    if (first || type != ProcessorType) {
        const CoreOperations &table = type == 4 ? kC1CoreOperations : kC2C4CoreOperations;
        bool switched = !first;
        ActiveCore = table;
        ProcessorType = type;
        coreSelected = true;
        // The other core's direct writes do not report to the decoded blocks of the C2/C4 core.
        coreState.fast.blocks.NewEpoch();
        if (switched && traceLevel > 0)
            std::fprintf(traceStream, "qp44sim ptype changed to %s at icnt %.0f\n", type == 4 ? "C1" : "C4",
                         instructionCount);
    }
}

// The fetch of FetchInstruction straight from the code window, where only the statistics observe
// fetches (they count the bytes): false, with nothing changed, when the instruction does not lie
// wholly inside the window.
bool Simulator::FetchFromWindow(std::uint32_t iptr, int *function, std::uint32_t *operand) {
    FastPathState &f = coreState.fast;
    if (f.generation != segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = segments.Generation();
    }
    if (!c2c4::InWindow(f.code, iptr, 1)) {
        f.code = c2c4::MakeWindow(*this, iptr);
        if (!c2c4::InWindow(f.code, iptr, 1))
            return false;
    }
    const unsigned char *p = f.code.data + (iptr - f.code.base);
    const std::uint32_t left = f.code.size - (iptr - f.code.base);
    std::uint32_t value = 0;
    int prefixes = 0;
    for (std::uint32_t k = 0; k < left; ++k) {
        const unsigned byte = p[k];
        const int code = static_cast<int>(byte & 0xF0u);
        value |= byte & 0x0Fu;
        if (code == 0x20) {
            value <<= 4;
            if (ProcessorType == 3 && ++prefixes > 31) {
                *function = 0xF0;
                *operand = UndefinedValue;
            } else {
                continue;
            }
        } else if (code == 0x60) {
            value = ~value << 4;
            continue;
        } else {
            *function = code;
            *operand = value;
        }
        SetState(kTagStartIptr, iptr);
        SetState(kTagIptr, iptr + k + 1);
        memoryConfig.instructionFetchCount += k + 1;
        lastFetchLength = k + 1;
        CountInstruction();
        return true;
    }
    return false;
}

void Simulator::FetchInstruction(int *function, std::uint32_t *operand) {
    constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;
    *function = 0;
    *operand = 0;
    std::uint32_t iptr = GetState(kTagIptr);
    if (traceLevel < 6 && c2c4::OnlyStatisticsObserve(*this) && FetchFromWindow(iptr, function, operand))
        return;
    SetState(kTagStartIptr, iptr);
    const std::uint32_t start = iptr;
    int prefixes = 0;
    for (;;) {
        std::uint32_t byte = FetchByte(iptr, kInstructionFetch);
        *operand |= byte & 0x0F;
        *function = static_cast<int>(byte & 0xF0);
        iptr += 1; // 0x7FFFFFFF is followed by 0x80000000
        SetState(kTagIptr, iptr);
        if (*function == kPfix) {
            *operand <<= 4;
            if (ProcessorType == 3 && ++prefixes > 31) {
                *function = kOpr;
                *operand = UndefinedValue;
                break;
            }
        } else if (*function == kNfix) {
            *operand = ~*operand << 4;
        } else {
            break;
        }
    }
    lastFetchLength = iptr - start;
    CountInstruction();
}
