// The lister's further tables: the C1-based variant set and the floating-point entry codes.
#include "isa/instructions.h"

namespace isa {
namespace {

// Holds just the codes whose name differs from the C1 table. The rows must stay sorted by code,
// because C1VariantRows looks them up with the binary search of FindOperate.
constexpr OperateRow kC1VariantChanges[] = {
    {0xE, "ldgptr", kListerList},    {0x15, "longinit", kListerList}, {0x16, "dead1", kListerList},
    {0x17, "dead2", kListerList},    {0x26, "dead3", kListerList},    {0x27, "dead4", kListerList},
    {0x33, "lmulloop", kListerList}, {0x34, "lmulshr", kListerList},  {0x35, "ladda", kListerList},
    {0x36, "lsubba", kListerList},   {0x37, "lsubab", kListerList},   {0x38, "dead5", kListerList},
    {0x39, "dead6", kListerList},    {0x3D, "dead7", kListerList},
};

// Sorted by code for FindOperate, with gaps: 0xC has no row, so a search for it gives null. These
// codes are a numbering of their own and overlap those of the operate tables.
constexpr OperateRow kFloatingPointEntries[] = {
    {0x1, "fpusqrtfirst", kListerList}, {0x2, "fpusqrtstep", kListerList}, {0x3, "fpusqrtlast", kListerList},
    {0x4, "fpurp", kListerList},        {0x5, "fpurm", kListerList},       {0x6, "fpurz", kListerList},
    {0x7, "fpur32tor64", kListerList},  {0x8, "fpur64tor32", kListerList}, {0x9, "fpuexpdec32", kListerList},
    {0xA, "fpuexpinc32", kListerList},  {0xB, "fpuabs", kListerList},      {0xD, "fpunoround", kListerList},
    {0xE, "fpuchki32", kListerList},    {0xF, "fpuchki64", kListerList},   {0x11, "fpudivby2", kListerList},
    {0x12, "fpumulby2", kListerList},   {0x22, "fpurn", kListerList},      {0x23, "fpuseterr", kListerList},
    {0x9C, "fpuclrerr", kListerList},
};

} // namespace

std::span<const OperateRow> C1VariantChanges() { return kC1VariantChanges; }

// Copies the C1 rows and exchanges names in place, so codes, order and count stay those of the C1
// table. Code 0xE becomes "ldgptr", while 0x3C has no change row and keeps its C1 name.
std::vector<OperateRow> C1VariantRows() {
    std::vector<OperateRow> rows(OperateRows(CoreFamily::C1).begin(), OperateRows(CoreFamily::C1).end());
    for (OperateRow &row : rows) {
        // The mask is overwritten, not extended, so the copies carry the lister's bit alone
        // whatever lists the C1 row had.
        row.lists = kListerList;
        if (const OperateRow *changed = FindOperate(kC1VariantChanges, row.code))
            row.name = changed->name;
    }
    return rows;
}

// The span refers to a constant table with static storage, so it stays valid as long as the
// program runs.
std::span<const OperateRow> FloatingPointEntryRows() { return kFloatingPointEntries; }

} // namespace isa
