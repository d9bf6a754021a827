/*
 * Asks the engine about modules and symbols and keeps the replies as text cut to fixed lengths.
 * ReadModuleList turns each output line into a ModuleInfo stamped with the context's program id,
 * which its later Query needs. A SymbolInfo is first given its name and kind by Set; its Query
 * then reads entry, address and, for data, size into the same object, and the getters return what
 * was stored.
 */
#include "debugger/windows/syminfo.h"

#include "debugger/windows/symbolwindow.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guivalues.h"
#include "support/base/stringops.h"

namespace {

// An error shown as an entry gets two parentheses, so 541 characters of error name plus 2 just
// fill the 543 of kEntryLimit.
constexpr std::size_t kNameLimit = 511, kEntryLimit = 543, kErrorLimit = 541, kTextLimit = 255;

// The request errors after which an entry shows the error and the query goes on.
bool EntryErrorShown(int code) {
    switch (code) {
    case kErrorCantLocateSymbol:
    case kErrorMinimalDebugging:
    case kErrorNotInScope:
    case kErrorOptimisedAway:
    case kErrorNotInMemoryRange:
    case kErrorUnknownFrame:
    case kErrorNoBacktrace:
    case kErrorUnknownSymbol:
    case kErrorNotAModule:
    case kErrorCannotLocate:
        return true;
    default:
        return false;
    }
}

} // namespace

ModuleInfo::ModuleInfo(std::string_view moduleName, int program)
    : name(moduleName.substr(0, kNameLimit)), programId(program) {}

std::optional<std::string> ModuleInfo::Query(int windowId) const {
    if (programId == -1)
        return std::nullopt;
    CommandOutput output;
    if (!cmdManager.Request(windowId, FormatText("%s %s", "modules", QuoteCommandWord(name).c_str()), output,
                            1) ||
        output.lines.empty())
        return std::nullopt;
    std::string text;
    for (const std::string &line : output.lines)
        text += line + "\n";
    return text;
}

void SymbolInfo::Reset() {
    kind = kSymbolNone;
    programId = -1;
    name.clear();
    entryText.clear();
    addressText.clear();
    // This text stays for functions and when the size request fails or returns no line.
    sizeText = "(unknown)";
}

void SymbolInfo::Set(int program, const char *text) {
    Reset();
    if (!text)
        return;
    std::string trimmed = text;
    // For "  main() " the two erases leave "main()", which becomes the function "main". Text of
    // blanks only is emptied by the first erase, and the second then starts at npos + 1, which is
    // 0.
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    if (trimmed.empty())
        return;
    programId = program;
    name = trimmed.substr(0, kNameLimit);
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "()") == 0) {
        name.resize(name.size() - 2);
        kind = kSymbolFunction;
    } else {
        kind = kSymbolData;
    }
}

std::optional<std::string> SymbolInfo::GetEntry() const {
    if (kind == kSymbolNone)
        return std::nullopt;
    return entryText;
}

std::optional<std::string> SymbolInfo::GetAddress() const {
    if (kind == kSymbolNone || addressText.empty())
        return std::nullopt;
    return addressText;
}

int SymbolInfo::Query(const char *, int windowId, int report) {
    if (kind == kSymbolNone || programId == -1)
        return 0;
    std::string quoted = QuoteCommandString(name);
    CommandOutput output;
    bool entryFailed = false;
    if (cmdManager.RequestSymbol(windowId, "entry ", quoted.c_str(), nullptr, output, 0, nullptr)) {
        if (!output.lines.empty()) {
            entryText = output.lines[0].substr(0, kEntryLimit);
            // In an entry that mentions ".lib" the first pair of angle brackets becomes
            // parentheses: "a.lib<b>" is kept as "a.lib(b)".
            if (entryText.find(".lib") != std::string::npos) {
                std::size_t open = entryText.find('<');
                if (open != std::string::npos)
                    entryText[open] = '(';
                std::size_t close = entryText.find('>');
                if (close != std::string::npos)
                    entryText[close] = ')';
            }
        }
    } else if (EntryErrorShown(cmdManager.lastErrorCode)) {
        // The error name takes the place of the entry and the query goes on; entryFailed then
        // forces the report argument of the address request to 0.
        entryText = "(" + cmdManager.lastErrorName.substr(0, kErrorLimit) + ")";
        entryFailed = true;
    } else {
        cmdManager.DisplayLastError(0);
        return 0;
    }

    output.Clear();
    if (cmdManager.RequestSymbol(windowId, "addressof ", quoted.c_str(), nullptr, output,
                                 !entryFailed && report ? 1 : 0, nullptr)) {
        if (!output.lines.empty())
            addressText = output.lines[0].substr(0, kTextLimit);
    } else if (kind != kSymbolFunction) {
        // Data fails here with entryText already filled, while a function goes on without an
        // address and GetAddress then returns none.
        return 0;
    }
    if (kind != kSymbolData)
        return 1;

    output.Clear();
    if (cmdManager.Request(windowId, FormatText("%s %s", "sizeof", quoted.c_str()), output, 1) &&
        !output.lines.empty())
        sizeText = output.lines[0].substr(0, kTextLimit);
    return 1;
}

std::optional<std::vector<ModuleInfo>> SymManager::ReadModuleList() {
    int program = ReadContextProgramId();
    if (program == -1)
        return std::nullopt;
    CommandOutput output;
    // A failed request gives no list, but a successful one without lines gives an empty list, so
    // callers can tell the two apart.
    if (!cmdManager.Request(0, "modules", output, 1))
        return std::nullopt;
    std::vector<ModuleInfo> modules;
    for (const std::string &line : output.lines)
        modules.emplace_back(line, program);
    return modules;
}
