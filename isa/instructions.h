// The qp44 instruction tables, shared by every program that names instructions: the direct
// functions (the high nibble of an instruction byte) and the operate codes of the C1 and of the
// C2/C4 instruction sets.
//
// The programs do not all name the same operate codes: each row records the lists it belongs to,
// and each program takes the rows of its own list only. Where a program spells a code differently,
// it keeps its own spelling through an override in its own source; the row holds one name.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "isa/processor.h"

namespace isa {

// The direct functions.
enum DirectFunction : int {
    kJ = 0x0,
    kLdlp = 0x1,
    kPfix = 0x2,
    kLdnl = 0x3,
    kLdc = 0x4,
    kLdnlp = 0x5,
    kNfix = 0x6,
    kLdl = 0x7,
    kAdc = 0x8,
    kCall = 0x9, // `fcall` on the C1 core
    kCj = 0xA,
    kAjw = 0xB,
    kEqc = 0xC,
    kStl = 0xD,
    kStnl = 0xE,
    kOpr = 0xF,
};

// The name of direct function 0..15 ("call" on C2/C4, "fcall" on C1); null outside 0..15.
const char *DirectName(CoreFamily family, int function);

// The lists an operate row can belong to (a bit mask).
enum InstructionList : unsigned {
    kDisassemblerList = 1u << 0, // the debugger's disassembler
    kListerList = 1u << 1,       // the lister's instruction decoder
};

struct OperateRow {
    std::int32_t code; // negative codes are reached through nfix prefixes
    const char *name;
    unsigned lists;
};

// Every operate row of a family (C4 shares the C2 rows), sorted by code as a signed number.
std::span<const OperateRow> OperateRows(CoreFamily family);

// The rows of one list, in the same order.
std::vector<OperateRow> OperateView(CoreFamily family, unsigned list);

// Binary search in rows sorted by signed code: the row of that code, or null.
const OperateRow *FindOperate(std::span<const OperateRow> rows, std::int32_t code);

} // namespace isa
