// The import of foreign command lines: every line of the input is a command line for the project's
// module and source.
#include "../pmproject.h"
#include "toolsetplugin/qp44o18.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PmProject &f = ThePmProject();
    std::string text(reinterpret_cast<const char *>(data), size);
    pwb::CommandLines lines;
    size_t pos = 0;
    while (pos <= text.size() && lines.size() < 64) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::optional<pwb::ImportedOptionList> records;
    qp44o18::ImportOptions(f.ts.get(), f.p.get(), f.module, f.source, &lines, static_cast<int>(lines.size()),
                           &records);
    qp44o18::ImportOptions(f.ts.get(), f.p.get(), f.module, f.source, &lines, static_cast<int>(lines.size()),
                           &records);
    qp44o18::ImportOptions(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &records);
    f.shell.messages.clear();
    return 0;
}
