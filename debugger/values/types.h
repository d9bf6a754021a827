// Type helpers over the debug information of a compilation unit.
#pragma once

#include <cstdint>
#include <functional>

#include "debugger/symbols/idd/idd.h"

// The type with aliases (kind 10) and qualified types (kind 9) replaced by their targets: error 22
// when a type cannot be read.
DebugType ResolveType(std::int32_t scuId, const DebugType &type);
// The type of that id of the unit, resolved.
DebugType FetchResolvedType(std::int32_t scuId, std::int32_t typeId);
// The first alias type of the unit (in id order) with that name, resolved: 1, or 0 when none.
int FindTypeByName(std::int32_t scuId, const char *name, DebugType *type);
// The size of a value of the type in bits, -1 for a type without one. Aliases and qualified types
// are followed in the unit; a function counts as one word of the current space's processor.
std::int32_t TypeSizeBits(std::int32_t scuId, const DebugType &type);
// The same over types fetched by the caller, with the word size a function counts as.
std::int32_t TypeSizeBits(const DebugType &type, int wordSize,
                          const std::function<DebugType(std::int32_t)> &fetch);
