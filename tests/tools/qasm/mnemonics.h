// The mnemonics the test assembler knows: the direct functions and the named operate codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qasm {

// The function code (0x00-0xF0) of a direct-function mnemonic.
std::optional<int> DirectFunction(const std::string &mnemonic);
// The operate code of an operate mnemonic.
std::optional<std::int32_t> OperateCode(const std::string &mnemonic);

} // namespace qasm
