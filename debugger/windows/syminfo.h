// A module or a symbol of a program with its details read from the engine. The caller pushes its
// data context around a query, so every command runs in its space, program and task.
#pragma once

#include <optional>
#include <string>
#include <vector>

class ModuleInfo {
  public:
    ModuleInfo() = default;
    ModuleInfo(std::string_view moduleName, int program);
    // The lines of "modules <name>" each followed by a newline, or none (no program, no lines, or a
    // failed request).
    std::optional<std::string> Query(int windowId) const;

    std::string name; // at most 511 characters
    int programId = -1;
};

inline constexpr int kSymbolNone = 0, kSymbolFunction = 1, kSymbolData = 2;

class SymbolInfo {
  public:
    SymbolInfo() { Reset(); }
    void Reset();
    // The name from a symbol list's text: blanks trimmed, a trailing "()" makes it a function.
    void Set(int program, const char *text);
    std::optional<std::string> GetEntry() const;
    std::optional<std::string> GetAddress() const;
    // Reads entry, address and size: 1, or 0 when the entry fails with an unexpected error (shown in
    // the command window) or a data symbol has no address.
    int Query(const char *module, int windowId, int report);

    int kind = kSymbolNone;
    int programId = -1;
    std::string name;        // at most 511 characters
    std::string entryText;   // at most 543 characters
    std::string addressText; // at most 255 characters
    std::string sizeText;    // at most 255 characters
};

