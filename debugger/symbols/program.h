// Programs: linked units known to the debugger in an address space, with their sections as they
// lie in the space's memory and their symbolic information in the debug-information database; and
// the one program list, whose slot index is a program's programid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"
#include "support/base/inputfiles.h"

class AddressSpace;
class DebugProgram;

// A section of a program in its space's memory.
class ProgramSection {
  public:
    // The compilation unit and the range block of the address: 1, or 0 when either is unknown.
    int LocateCode(std::uint32_t address, std::int32_t *scuId, std::int32_t *blockId) const;
    // The source position of the address and the name of its outermost function ("" when none): 1,
    // or 0 when the address has no position. A block that is no line range gives the unit's object
    // file without lines.
    int LocateAddress(std::uint32_t address, ScopePath *position, std::string *function) const;
    // Moves the section to a new start; the end moves by the same amount.
    void Relocate(std::uint32_t newStart);
    // "section: %s 0x%08lx - 0x%08lx\n" (name, start, end).
    std::string Describe() const;

    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0; // the first address after the section
    int code = 0;          // a code section
    std::int32_t sectionId = -1;
    DebugProgram *program = nullptr;
};

class DebugProgram {
  public:
    // A name holding ".lku" is the lku name, and its debug file name is the name up to that ".lku"
    // followed by ".dbg"; a name holding ".dbg" is both. Any other name is error 31.
    DebugProgram(const char *name, AddressSpace *space, int argumentCount = 0,
                 const char *const *arguments = nullptr);
    // Unloads the debug information, removes the program's events and makes the tasks forget the
    // frames in its sections.
    ~DebugProgram();
    DebugProgram(const DebugProgram &) = delete;
    DebugProgram &operator=(const DebugProgram &) = delete;

    // Loads the debug file into the database and makes one section per database section: error 22
    // with the database's text on failure.
    void LoadSymbols();
    // Loads the image and start state again when the program was started, then the debug
    // information (under a new lku id). dropSymbolErrors: a failure to load the debug information
    // leaves the program without it instead of raising (load and restart).
    void Reload(bool dropSymbolErrors = false);
    // Unloads the debug information and loads it again; see Reload.
    void ReloadSymbols(bool dropSymbolErrors);
    // Writes the image and the start state: the argument block, the frame words, iptr and wptr.
    void LoadImage();

    // The listing line of the program; with detail its unique id and enabled state.
    std::string Describe(int detail);
    // 1 and the word at "_QV_ProgramIdentifier" (exact name), or 0.
    int UniqueId(std::uint32_t *id);

    ProgramSection *FindSectionByName(const char *name);
    // Error 30 when the program has no section of that id.
    ProgramSection *FindSectionById(std::int32_t sectionId);
    std::uint32_t SectionBase(std::int32_t sectionId);
    // The section holding the address when the program belongs to the space of that id.
    ProgramSection *FindSectionAt(int spaceId, std::uint32_t address);
    // The first compilation unit with exactly that source file: error 9 when none.
    std::int32_t FindScuBySource(const char *sourceFile);

    // A name, an exact name, or the only symbol whose short name begins with it; "name\N" takes the
    // N-th of those. Several candidates are listed and are error 47. 1, or 0 for no symbol.
    int LookupSymbol(const char *name, SymbolEntry *symbol);
    int FindSymbolExact(const char *name, SymbolEntry *symbol);
    // The address, code flag and size of a symbol.
    void SymbolInfo(const SymbolEntry &symbol, std::uint32_t *address, int *code, std::uint32_t *size);
    // LookupSymbol and SymbolInfo; no symbol is error 4.
    void FindSymbol(const char *name, std::uint32_t *address, int *code, std::uint32_t *size);

    // The code of a statement: first and last address, compilation unit and line block. Error 9 for
    // an unknown file, error 6 "no code here" for a line without code.
    void StatementRange(const ScopePath &position, std::uint32_t *first, std::uint32_t *last,
                        std::int32_t *scuId, std::int32_t *blockId);
    // The block that begins at or after the position in its file: the earliest line range or
    // definition not before it (a function's body scope); error 6 when there is none.
    void FindBlockAtPosition(const ScopePath &position, std::int32_t *scuId, std::int32_t *blockId);
    // The function or static variable defined at the symbol.
    void FunctionBlockOfSymbol(const SymbolEntry &symbol, std::int32_t *scuId, std::int32_t *blockId);

    // Error 39 without debug information.
    void RequireSymbols() const;

    std::vector<std::unique_ptr<ProgramSection>> sections; // in the database's section order
    int programid = -1;
    std::int32_t lkuId = -1;
    std::string lkuName;
    std::string debugFileName;
    AddressSpace *space = nullptr;
    int started = 0;
    int symbolsLoaded = 0;
    std::vector<std::string> arguments;
    int enabled = 1;
    // The image and the debug file, which a restart reads again: no command writes over them while
    // the program is known.
    InputFileMark imageMark;
    InputFileMark debugFileMark;
};

class ProgramList {
  public:
    ProgramList() = default;
    ProgramList(const ProgramList &) = delete;
    ProgramList &operator=(const ProgramList &) = delete;

    // Takes the first empty slot, else a new one; the slot index becomes the programid.
    void Add(std::unique_ptr<DebugProgram> program);
    // Error 0 "%d" when there is no such program.
    DebugProgram *Get(int programid) const;
    DebugProgram *Find(int programid) const;
    // The context program; error 0 "program not defined" without one.
    DebugProgram *Current() const;
    // Error 0 "%d" when absent; clears the current program selection when it names the program.
    void Delete(int programid);
    void DeleteCurrent();
    void DeleteAll();
    void DeleteSpace(AddressSpace *space);

    // The programs in programid order; enabled only: the enabled ones, the selected program first.
    std::vector<DebugProgram *> Programs(bool enabledOnly) const;
    // The innermost section of the space's enabled programs that holds the address.
    ProgramSection *FindSection(int spaceId, std::uint32_t address) const;

    int Count() const { return static_cast<int>(slots_.size()); }

  private:
    std::vector<std::unique_ptr<DebugProgram>> slots_;
};

// The one program list.
ProgramList &Programs();

// Error 22 "database error" with the text of the database's last error.
[[noreturn]] void RaiseDatabaseError();

// Called by the trap handler service when it has loaded a trap handler program: user is the
// address space. The program of that debug file name is reused, else made; then each non-zero base
// relocates its "def_code", "def_data" or "def_bss" section.
void TrapHandlerProgramLoaded(void *user, const char *name, std::uint32_t codeBase, std::uint32_t dataBase,
                              std::uint32_t bssBase);

// Relocates the program's "def_code", "def_data" and "def_bss" sections to the non-zero bases; a
// missing section prints a warning.
// The source file of a symbol's compilation unit; null when it has none. A symbol named like the
// one before it in name order is told from it by this file ("name:file"), as the symbol listings
// and the list of candidates for an incomplete name show it.
const char *SymbolSource(const SymbolEntry &symbol);

void RelocateDefaultSections(DebugProgram &program, std::uint32_t codeBase, std::uint32_t dataBase,
                             std::uint32_t bssBase);
