// The option parsers: the first byte chooses an option string (parseoptionstring, case-sensitive or
// not) or an option file (written to a private temporary file and read through "@file"). A word
// starting with '@' would name any file of the machine, so '@' in the input becomes '#'.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/base/options.h"

namespace {

int Accept(OptionText, OptionText, OptionData) { return 1; }
int Refuse(OptionText, OptionText, OptionData) { return 2; }

const OptionEntry kTable[] = {
    {nullptr, OptionPlainWord, {}, Accept, 0, nullptr},
    {"v", OptionValue, {}, Accept, 1, "value|an option with a value"},
    {"f", OptionFlag, {}, Accept, 1, "a flag"},
    {"flag", OptionFlag, {}, Accept, 1, "a longer flag"},
    {"n", OptionNamedValue, {}, Accept, 1, "a named value"},
    {"x", OptionFlag, {}, Refuse, 1, "a failing flag"},
    {nullptr, OptionUnknown, {}, Accept, 0, nullptr},
    {nullptr, OptionSyntaxError, {}, Accept, 0, nullptr},
    {nullptr, OptionFileError, {}, Accept, 0, nullptr},
    {nullptr, OptionEnd, {}, Accept, 0, nullptr},
};

std::string TempFile() {
    char name[] = "/tmp/qp44-options-fuzz.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string file = TempFile();
    if (size == 0)
        return 0;
    int mode = data[0] % 3;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    for (char &c : text)
        if (c == '@')
            c = '#';
    if (mode < 2) {
        int count = 0;
        parseoptionstring(mode == 0 ? kOptionCaseSensitive : 0, text, kTable, &count);
        splitoptionwords(text);
        return 0;
    }
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    parseoptionstring(kOptionCaseSensitive, "@" + file, kTable, nullptr);
    return 0;
}
