// The import of foreign command lines: every line of the input is a command line for the project's
// module and source. The options imported keep their words: written as the options folder holds
// them and read back, and parsed again, they are the same option text, each of its words one the
// command line gave the tool.
#include "../pmproject.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/strutil.h"
#include "toolsetplugin/qp44o18.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The option set's text for the option text, parsed as the options folder's reader parses it.
std::string Reparsed(pwb::optionSet &set, kit::Name tag, const std::string &text) {
    pwb::optionStringParser parser(set, 0);
    set.SetValueTable(tag, parser.Parse(text, tag, 2100), 0, 0);
    return set.GetOptionString(tag, 0);
}

void CheckOptions(PmProject &f, const pwb::importedOption &record, const pwb::CommandLines &lines) {
    pwb::optionSet *set = f.ts->GetOptionSet(record.toolTag);
    if (!set)
        return;
    const kit::Name tag = f.p->Tag();
    const std::string text = Reparsed(*set, tag, record.optionString);
    // parsed again the same text; written as the options folder's line, read back and written again,
    // the same line
    if (Reparsed(*set, tag, text) != text)
        std::abort();
    const std::string line = pwb::projectMakefile::EscapeOptionText(text, true);
    const std::string back = Reparsed(*set, tag, pwb::projectMakefile::UnescapeOptionText(line));
    if (line.find('\n') != std::string::npos || pwb::projectMakefile::EscapeOptionText(back, true) != line)
        std::abort();
    // each of the compiler's words one of the command lines' words, or an option and its value
    // given as two words, a leading ~ of the value as the home directory (the linker's options
    // group words in parentheses)
    if (record.toolTag != kit::Name("C_COMPILER"))
        return;
    std::vector<std::string> given;
    for (const std::string &l : lines) {
        std::vector<pwb::shellWord> words = pwb::SplitShellWords(l, true);
        for (size_t i = 0; i < words.size(); ++i) {
            given.push_back(words[i].value);
            if (i + 1 < words.size()) {
                const std::string &next = words[i + 1].value;
                given.push_back(words[i].value + next);
                if (next == "~" || next.starts_with("~/"))
                    given.push_back(words[i].value + "$HOME" + next.substr(1));
            }
        }
    }
    for (const pwb::shellWord &w : pwb::SplitShellWords(text))
        if (std::find(given.begin(), given.end(), w.value) == given.end())
            std::abort();
}

} // namespace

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
    if (records)
        for (const pwb::importedOption &record : *records)
            CheckOptions(f, record, lines);
    qp44o18::ImportOptions(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &records);
    f.shell.messages.clear();
    return 0;
}
