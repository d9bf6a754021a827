// The debug-information database: the linked units read from debug files (.dbg), their sections,
// linker symbols and compilation units, and the queries every symbolic command goes through.
//
// Queries take and return plain ids and copies of fixed records, so that no caller holds on to the
// database's memory across a load. No query raises: a failing one returns its failure value and
// records the database error (ErrorSet: the code and the text in ErrorMessage). Codes: 1 to 4 file
// and format errors of the readers, 6 an unknown symbol name, 7 an invalid id, 8 an invalid index,
// 9 an internal inconsistency.
#pragma once

#include <cstdint>

// A linked unit's summary.
struct IddLinkedUnitInfo {
    std::int32_t lkuId;
    const char *fileName;  // the debug file name given to IddLoad
    std::int32_t wordSize; // bytes: 2 or 4, 0 when the file named neither
    std::int32_t reserved;
};

// A compilation unit's summary; strings may be empty pointers.
struct IddScuInfo {
    std::int32_t scuId;
    const char *objectFile;
    const char *debugFile; // the debug file of its linked unit
    const char *sourceFile;
    std::int32_t codeSize; // bytes
    std::int32_t reserved;
    const char *commandDirectory;
    const char *commandLine;
};

// A compilation unit's version words.
struct IddVersion {
    std::int32_t scuId;
    std::int32_t level;    // 0 full, 1 minimal, 2 none
    std::int32_t language; // 1, 2 or 3
    std::int32_t flag;     // bit 15 of the version record
};

// A section of a linked unit that has a kind; also the result row of the section queries.
struct SectionEntry {
    std::int32_t id;   // global section id
    std::int32_t kind; // 1 code, 2 to 7 further kinds
    std::int32_t lkuId;
    const char *name;
    std::int32_t size;
    std::int32_t address;
};

inline constexpr std::int32_t kCodeSectionKind = 1;

// A linker symbol; also the result row of the symbol queries.
struct SymbolEntry {
    std::int32_t kind; // 0 code symbol, 1 data symbol
    const char *name;
    std::int32_t scuId;   // -1 when the symbol belongs to no module
    std::int32_t section; // global section id
    std::int32_t start;   // offset inside the section
    std::int32_t end;     // last offset that belongs to the symbol
    std::int32_t flags;   // bit 0 usage bit 1, bit 1 the name had a '%' suffix, bit 2 usage bit 4
};

inline constexpr std::int32_t kCodeSymbol = 0;
inline constexpr std::int32_t kDataSymbol = 1;

// A source position: the file, the lines of the include chain (the last one in the innermost file)
// and the index of the code range of that line.
struct ScopePath {
    const char *fileName;
    const std::int32_t *lines;
    std::int32_t count;
    std::int32_t statementIndex;
};

// ---- Linked units ----

// Reads the debug file's tables into a new linked unit: its lku id, or -1 with the database error.
// A failed load leaves nothing behind but pooled names.
std::int32_t IddLoad(const char *debugFileName);
// 1, or 0 with code 7 "Invalid lku id (%d)".
int IddUnload(std::int32_t lkuId);

int IddLinkedUnit(std::int32_t lkuId, IddLinkedUnitInfo *info);

// ---- Compilation units ----

std::int32_t IddScuCount(std::int32_t lkuId);
// index: 0-based, in module-map order.
int IddScuByIndex(std::int32_t lkuId, std::int32_t index, IddScuInfo *info);
int IddScu(std::int32_t scuId, IddScuInfo *info);
// Reads the unit's version record first when it has not been read.
int IddScuVersion(std::int32_t scuId, IddVersion *version);
// The file of a position in the unit: its source file for a position of fewer than 2 lines.
const char *IddFileOfPosition(std::int32_t scuId, const ScopePath &position);

// ---- Sections ----

std::int32_t IddSectionCount(std::int32_t lkuId);
int IddSectionByIndex(std::int32_t lkuId, std::int32_t index, SectionEntry *entry);
int IddSection(std::int32_t sectionId, SectionEntry *entry);
// The global id of the section of the linked unit that holds the address, or -1.
std::int32_t IddSectionOfAddress(std::int32_t lkuId, std::int32_t address);
// The compilation unit whose code range holds the offset of the section, or -1.
std::int32_t IddScuOfAddress(std::int32_t sectionId, std::int32_t offset);

// ---- Linker symbols of one linked unit ----

std::int32_t IddSymbolCount(std::int32_t lkuId);
int IddSymbolByNameOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry);
int IddSymbolByAddressOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry);
// The name-ordered array itself and its length; none for an unknown lku id.
const SymbolEntry *IddSymbolTable(std::int32_t lkuId, std::int32_t *count);
// The name-order index of the first symbol with exactly that name, or -1.
std::int32_t IddSymbolByName(std::int32_t lkuId, const char *name, SymbolEntry *entry);
// The symbols whose short name (the name up to its first '(') begins with the prefix.
std::int32_t IddSymbolPrefixCount(std::int32_t lkuId, const char *prefix);
// 1 with the n-th (from 1) of them in name order, else 0.
int IddSymbolByPrefix(std::int32_t lkuId, const char *prefix, std::int32_t n, SymbolEntry *entry);
// The symbol whose range holds the offset of the section, or none.
const SymbolEntry *IddSymbolAt(std::int32_t lkuId, std::int32_t sectionId, std::int32_t offset);
