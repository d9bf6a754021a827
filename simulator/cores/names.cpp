// The simulator's names of the C2/C4 instructions, taken from the shared instruction table's
// simulator view: the direct functions, operate codes 0 to 383 and the negative operate codes 0 to
// -132. Codes the view does not name read "???" (0x24 among them: the simulator has no instruction
// there, whatever the other programs call it).
#include "simulator/cores/c2c4.h"

#include "isa/instructions.h"

#include <array>

namespace c2c4 {
namespace {

struct NameTables {
    std::array<const char *, 384> operate{};
    std::array<const char *, 133> negative{};
};

const NameTables &Names() {
    static const NameTables tables = [] {
        NameTables t;
        t.operate.fill("???");
        t.negative.fill("???");
        for (const isa::OperateRow &row : isa::OperateRows(isa::CoreFamily::C2)) {
            if (!(row.lists & isa::kSimulatorList))
                continue;
            if (row.code >= 0 && row.code < 384)
                t.operate[static_cast<std::size_t>(row.code)] = row.name;
            else if (row.code < 0 && row.code >= -132)
                t.negative[static_cast<std::size_t>(-row.code)] = row.name;
        }
        return t;
    }();
    return tables;
}

} // namespace

const char *DirectName(int index) { return isa::DirectName(isa::CoreFamily::C2, index); }
const char *OperateName(int index) {
    return index >= 0 && index < 384 ? Names().operate[static_cast<std::size_t>(index)] : nullptr;
}
const char *NegativeName(int magnitude) {
    return magnitude >= 0 && magnitude < 133 ? Names().negative[static_cast<std::size_t>(magnitude)] : nullptr;
}

} // namespace c2c4
