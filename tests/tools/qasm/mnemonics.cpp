/*
 * Looks mnemonics up in the instruction tables of the chosen family: sixteen direct names by a
 * scan, operate names through a map kept between calls.
 */
#include "mnemonics.h"

#include "isa/instructions.h"

#include <map>

namespace qasm {
namespace {

const std::map<std::string, std::int32_t> &OperateCodes(isa::CoreFamily family) {
    static std::map<isa::CoreFamily, std::map<std::string, std::int32_t>> codes;
    auto &m = codes[family];
    // The map of a family is filled on its first lookup; emplace keeps the first row when a name
    // comes twice.
    if (m.empty())
        for (const isa::OperateRow &row : isa::OperateView(family, isa::kSimulatorList))
            m.emplace(row.name, row.code);
    return m;
}

} // namespace

std::optional<int> DirectFunction(const std::string &mnemonic, isa::CoreFamily family) {
    for (int f = 0; f < 16; ++f)
        if (mnemonic == isa::DirectName(family, f))
            return f << 4;
    return std::nullopt;
}

std::optional<std::int32_t> OperateCode(const std::string &mnemonic, isa::CoreFamily family) {
    const auto &codes = OperateCodes(family);
    auto it = codes.find(mnemonic);
    if (it == codes.end())
        return std::nullopt;
    return it->second;
}

} // namespace qasm
