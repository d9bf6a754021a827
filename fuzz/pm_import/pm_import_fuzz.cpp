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
#include <string_view>

namespace {

// The option set's text for the option text, parsed as the options folder's reader parses it.
std::string Reparsed(pwb::optionSet &set, kit::Name tag, const std::string &text) {
    pwb::optionStringParser parser(set, 0);
    set.SetValueTable(tag, parser.Parse(text, tag, 2100), 0, 0);
    return set.GetOptionString(tag, 0);
}

// The words of a line as the shell reads its commands: each word split where an operator of the
// shell (; & | < > ( )) stands outside quotes, command substitutions and backslashes.
std::vector<pwb::shellWord> CommandWords(const std::string &line) {
    std::vector<pwb::shellWord> out;
    int substitution = 0;
    bool backquoted = false;
    for (const pwb::shellWord &w : pwb::SplitShellWords(line, true)) {
        std::string piece;
        auto flush = [&] {
            for (const pwb::shellWord &p : pwb::SplitShellWords(piece))
                out.push_back(p);
            piece.clear();
        };
        char quote = 0;
        for (size_t i = 0; i < w.text.size(); ++i) {
            const char c = w.text[i];
            if (quote == '\'') {
                quote = c == quote ? 0 : quote;
            } else if (c == '\\' && i + 1 < w.text.size()) {
                piece += c;
                piece += w.text[++i];
                continue;
            } else if (c == '`') {
                backquoted = !backquoted;
            } else if (c == '$' && i + 1 < w.text.size() && w.text[i + 1] == '(') {
                ++substitution;
            } else if (c == ')' && substitution > 0) {
                --substitution;
            } else if (quote == '"') {
                quote = c == quote ? 0 : quote;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (!backquoted && substitution == 0 &&
                       std::string_view(";&|<>()").find(c) != std::string_view::npos) {
                flush();
                continue;
            }
            piece += c;
        }
        if (piece == w.text)
            out.push_back(w);
        else
            flush();
    }
    return out;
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
        std::vector<pwb::shellWord> words = CommandWords(l);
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
