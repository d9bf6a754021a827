// Option values: a text or none. None and the empty text count as the same value wherever values
// are compared.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pwb {

using Value = std::optional<std::string>;
using ValueArray = std::vector<Value>;
// A value array or none.
using OptValueArray = std::optional<ValueArray>;
// One selection flag per entry of a list option (per letter of a letter list).
using Selection = std::vector<int>;

inline bool IsEmptyValue(const Value &v) { return !v || v->empty(); }

} // namespace pwb
