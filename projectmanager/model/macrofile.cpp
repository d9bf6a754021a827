// The imported macro file reader: make-style macro definitions, include lines, and the checks that
// keep imported macros apart from the project manager's own.
#include "projectmanager/model/toolset.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/userfiles.h"

#include <cctype>
#include <memory>
#include <unordered_set>

namespace pwb {

namespace {

using KnownPairs = std::vector<std::pair<std::string, std::string>>;

// The casts matter: isspace is undefined for a negative char, which a non-ASCII byte may be.
std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

MacroList AsMacroList(const NamedValues *macros) {
    MacroList list;
    if (macros)
        for (const auto &[name, value] : *macros)
            list.emplace_back(name, value.value_or(std::string()));
    return list;
}

// Environment macros are expanded in the result of the first expansion, so references that a
// macro's value brings in are seen too.
std::string Expand(const std::string &text, const NamedValues *macros) {
    return ExpandEnvironmentMacros(ExpandMacros(text, AsMacroList(macros)));
}

// The canonical form lets ReadLines recognise an open file by comparing paths, however the include
// line spelled it.
kit::Path AbsoluteForm(const project *p, const std::string &name) {
    kit::Path path(name);
    return (p ? p->GetAbsolutePath(path) : path.Absolute()).Canonical();
}

// compare stops at the end of a shorter text, so "PWB" is no match, and neither is none.
bool BeginsWithReservedPrefix(const Value &text) { return text && text->compare(0, 4, "PWB_") == 0; }

// Appends definitions in reading order, an included file's at the place of its include line. Names
// defined further up can therefore be used in an include name, and duplicates stay for
// ValidateImportedMacros to settle. The stack holds the files now open, outermost first.
void ReadLines(kit::File &file, const project *p, NamedValues &macros, std::vector<kit::Path> &stack) {
    Shell &shell = GetShell();
    std::string line;
    while (file.ReadLine(line)) {
        if (Value include = toolset::GetIncludeFileName(line)) {
            std::string expanded = Expand(*include, &macros);
            // Reached for a bare "include" as well as for a name that expands to nothing; reading
            // goes on with the next line.
            if (expanded.empty()) {
                shell.Display(1, 14, {*include});
                continue;
            }
            kit::Path absolute = AbsoluteForm(p, expanded);
            // Only open files count: a file included twice in succession is read twice, while one
            // that includes itself, directly or through others, is refused. The depth limit
            // includes the outermost file.
            bool recursive = stack.size() >= toolset::kMaxMacroIncludeDepth;
            for (const kit::Path &open : stack)
                recursive = recursive || open == absolute;
            if (recursive) {
                shell.Display(1, 123, {absolute.ToString()});
                continue;
            }
            try {
                std::unique_ptr<kit::File> included = OpenUserFileLines(absolute);
                // Pushed only after the file has opened, so a failed open leaves the stack as it
                // was.
                stack.push_back(absolute);
                ReadLines(*included, p, macros, stack);
                stack.pop_back();
            } catch (const kit::FileSystemError &error) {
                if (!ReportRefusedFile(error))
                    shell.Display(1, 14, {*include});
            }
            continue;
        }
        std::string name, value;
        if (toolset::ParseMacroLine(line, name, value))
            macros.emplace_back(std::move(name), std::move(value));
    }
}

} // namespace

// None means the line is no include line; an empty text means an include without a name. "
// include defs.mk " gives "defs.mk", while "includes = x" and "include=x" give none and go on to
// ParseMacroLine.
Value toolset::GetIncludeFileName(const std::string &line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (line.compare(i, 7, "include") != 0)
        return std::nullopt;
    i += 7;
    if (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        return std::nullopt;
    return Trim(line.substr(i));
}

// Splits at the first "=", so "A = b=c" gives "A" and "b=c". On 0 the outputs are left untouched.
int toolset::ParseMacroLine(const std::string &line, std::string &name, std::string &value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return 0;
    std::string n = Trim(line.substr(0, eq)), v = Trim(line.substr(eq + 1));
    if (n.empty() || n[0] == '#' || v.empty())
        return 0;
    name = std::move(n);
    value = std::move(v);
    return 1;
}

// Works in two passes: the first settles duplicates and reserved prefixes among the rows
// themselves, the second drops rows that clash with known macros.
void toolset::ValidateImportedMacros(NamedValues &macros, const NamedValues *knownMacros,
                                     const KnownPairs *knownPairs) {
    Shell &shell = GetShell();
    // From the last row: reserved names and values go; the last definition of a name wins.
    NamedValues kept;
    std::unordered_set<std::string> defined;
    for (size_t i = macros.size(); i-- > 0;) {
        auto &[name, value] = macros[i];
        // Only accepted rows enter defined. With A=1 followed by A=PWB_X, the later row is refused
        // and A=1 is kept; in the opposite order the PWB_X row is skipped without a message.
        if (defined.count(name))
            continue;
        if (BeginsWithReservedPrefix(name)) {
            shell.Display(1, 102, {name});
            continue;
        }
        if (BeginsWithReservedPrefix(value)) {
            shell.Display(1, 101, {*value});
            continue;
        }
        // Must come before the move, since name refers into the row that is moved away.
        defined.insert(name);
        kept.push_back(std::move(macros[i]));
    }
    // kept was filled backwards, so it is reversed into file order: A=1, B=2, A=3 becomes B=2,
    // A=3.
    macros.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));

    // True at the first clash, so a dropped row gives one message. A value clashes only when the
    // whole of it equals a known name; a pair's second text is compared with the row's name alone.
    auto clashes = [&](const std::pair<std::string, Value> &row) {
        const std::string value = row.second.value_or(std::string());
        if (knownMacros)
            for (const auto &known : *knownMacros) {
                if (row.first == known.first) {
                    shell.Display(1, 103, {row.first});
                    return true;
                }
                if (value == known.first) {
                    shell.Display(1, 104, {value});
                    return true;
                }
            }
        if (knownPairs)
            for (const auto &[first, second] : *knownPairs) {
                if (row.first == first) {
                    shell.Display(1, 103, {row.first});
                    return true;
                }
                if (value == first) {
                    shell.Display(1, 104, {value});
                    return true;
                }
                if (row.first == second) {
                    shell.Display(1, 103, {row.first});
                    return true;
                }
            }
        return false;
    };
    NamedValues clean;
    for (auto &row : macros)
        if (!clashes(row))
            clean.push_back(std::move(row));
    macros = std::move(clean);
}

// Returns 0, or 14 when the file cannot be opened and 122 when no macro is left. The caller's list
// is cleared first, so earlier contents never survive a failure.
int toolset::ReadImportedMacroFile(const std::string &fileName, const project *p, NamedValues *macros,
                                   const NamedValues *knownMacros, const KnownPairs *knownPairs) {
    macros->clear();
    Shell &shell = GetShell();
    std::string expanded = Expand(fileName, knownMacros);
    std::unique_ptr<kit::File> file;
    kit::Path absolute;
    if (!expanded.empty()) {
        absolute = AbsoluteForm(p, expanded);
        try {
            file = OpenUserFileLines(absolute);
        } catch (const kit::FileSystemError &error) {
            // A refusal that ReportRefusedFile has handled gets no message 14 on top; other
            // failures leave file null and share the path of an empty name.
            if (ReportRefusedFile(error))
                return 14;
        }
    }
    if (!file) {
        shell.Display(1, 14, {fileName});
        return 14;
    }
    // The file itself starts the stack, so an include line leading back to it is caught.
    std::vector<kit::Path> stack = {absolute};
    ReadLines(*file, p, *macros, stack);
    // Validated before the test for empty, so a file whose definitions were all dropped also ends
    // in 122.
    ValidateImportedMacros(*macros, knownMacros, knownPairs);
    if (macros->empty()) {
        shell.Display(1, 122, {fileName});
        return 122;
    }
    return 0;
}

} // namespace pwb
