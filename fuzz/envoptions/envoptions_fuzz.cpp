// Default options from an environment variable (QP44CCARG, QVEMIARG): the split at '|' and the
// option texts on either side, parsed against a table with every kind of row. The first byte picks
// the case style and how many command-line words stand between the two parts.
#include "support/base/envoptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int Accept(OptionText, OptionText, OptionData) { return 1; }
int Refuse(OptionText, OptionText, OptionData) { return 2; }

const OptionEntry kTable[] = {
    {"ab", OptionFlag, 0, Accept, 1, "a flag"},
    {"a", OptionNamedValue, 0, Accept, 1, "<v>|a value"},
    {"v", OptionValue, 0, Accept, 1, "a value"},
    {"stop", OptionFlag, 0, Refuse, 1, "fails"},
    {nullptr, OptionUnknown, 0, Refuse, 0, nullptr},
    {nullptr, OptionNoArguments, 0, Accept, 0, nullptr},
    {nullptr, OptionSyntaxError, 0, Refuse, 0, nullptr},
    {nullptr, OptionEnvironmentNotSet, 0, Accept, 0, nullptr},
    {nullptr, OptionFileError, 0, Refuse, 0, nullptr},
    {nullptr, OptionPlainWord, 0, Accept, 0, nullptr},
    {nullptr, OptionEnd, 0, Accept, 0, nullptr},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    int style = data[0] & 1 ? kOptionCaseSensitive : 0;
    const char *const words[] = {"-ab", "file", "-a", "x"};
    int count = (data[0] >> 1) % 5;
    // Option files named in the text are not opened: '@' is replaced.
    std::string value(reinterpret_cast<const char *>(data + 1), size - 1);
    for (char &c : value)
        if (c == '\0' || c == '@')
            c = ' ';
    setenv("QP44_FUZZ_OPTIONS", value.c_str(), 1);
    parseenvoptions(style, count, words, "QP44_FUZZ_OPTIONS", kTable);
    envoptions(style, "QP44_FUZZ_OPTIONS", kTable);
    return 0;
}
