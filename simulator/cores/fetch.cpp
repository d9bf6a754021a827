// Selecting the active core and decoding the prefixed instruction stream both cores share.
#include "simulator/cores/coreops.h"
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

void Simulator::FetchInstruction(int *function, std::uint32_t *operand) {
    constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;
    *function = 0;
    *operand = 0;
    std::uint32_t iptr = GetState(kTagIptr);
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
