#include "mnemonics.h"

#include "simulator/cores/c2c4.h"

#include <map>

namespace qasm {
namespace {

const std::map<std::string, std::int32_t> &OperateCodes() {
    static const std::map<std::string, std::int32_t> codes = [] {
        std::map<std::string, std::int32_t> m;
        for (int code = -132; code < 384; ++code) {
            const char *name = code < 0 ? c2c4::NegativeName(-code) : c2c4::OperateName(code);
            if (name && std::string(name) != "???")
                m.emplace(name, code);
        }
        return m;
    }();
    return codes;
}

} // namespace

std::optional<int> DirectFunction(const std::string &mnemonic) {
    for (int f = 0; f < 16; ++f)
        if (mnemonic == c2c4::DirectName(f))
            return f << 4;
    return std::nullopt;
}

std::optional<std::int32_t> OperateCode(const std::string &mnemonic) {
    auto it = OperateCodes().find(mnemonic);
    if (it == OperateCodes().end())
        return std::nullopt;
    return it->second;
}

} // namespace qasm
