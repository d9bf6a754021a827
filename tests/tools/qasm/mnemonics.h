// The mnemonics the test assembler knows: the direct functions and the operate codes of the
// simulator's view of the shared instruction table, for the C2/C4 set or the C1 set.
#pragma once

#include "isa/processor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qasm {

// The function code (0x00-0xF0) of a direct-function mnemonic.
std::optional<int> DirectFunction(const std::string &mnemonic, isa::CoreFamily family);
// The operate code of an operate mnemonic.
std::optional<std::int32_t> OperateCode(const std::string &mnemonic, isa::CoreFamily family);

} // namespace qasm
