// What the handlers of qvemi's option table share.
#pragma once

#include "qvemi/qvemi.h"

#include <string>
#include <string_view>

namespace qvemi {

// "%s: Warning: option -%s not supported by chip %s", printed only when a chip was named.
void NotSupported(const char *option);
// "%s: Warning: invalid %s entry for option %s".
void InvalidEntry(const std::string &value, const char *option);

// The handler of every parameter option: the row's name selects what it does.
int ParameterOption(OptionText name, OptionText value, OptionData data);
bool IsParameterOption(std::string_view name);

} // namespace qvemi
