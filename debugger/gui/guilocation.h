// A position in the target program as the engine prints it: a source position "<module l0, l1 t>"
// (a line in the module, then a line in each include level, then a tail number) or an address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class GuiLocation {
  public:
    static constexpr int kMaxEntries = 100;
    struct Entry {
        std::string module; // at most 511 characters
        int line = -1;
    };

    GuiLocation() { Clear(); }

    void Clear();
    // A whole source file from its start: entry 0 is {file, 1}, valid.
    void SetFile(std::string_view fileName);
    // One more include level with the line; nothing once 99 entries are held.
    void AddLine(int line);
    // Nonzero when the two differ: for a source position the tail, the count, the module and the
    // lines; for an address only the address text.
    int Differs(const GuiLocation &other) const;
    // "(No scope data)", the address text, "<lib>" for a library, else "<module l0, l1 tail>"; at
    // most 543 characters.
    std::string GetLabel() const;
    // Reads the engine's text; with resolve, the include levels of a source position are named.
    void Parse(std::string_view text, int resolve);
    // Names the module of every include level by asking the engine, until a level stays unnamed.
    void ResolveModule();

    std::string addressText; // at most 255 characters
    std::string wptrText;    // at most 255 characters
    // The entries in use (count of them, at most kMaxEntries): entry 0 the module and its line, then
    // one per include level.
    std::vector<Entry> entries;
    int count = 1;
    int addressForm = 0;
    int tail = 0;
    int valid = 0;
};

// The id of the window on whose behalf the include levels are resolved: the main code window once a
// code window kind fills the hook, else 0 (the command window).
using MainCodeWindowHook = int (*)();
void SetMainCodeWindowHook(MainCodeWindowHook hook);
int MainCodeWindowId();
