// The database's records: linked units, their compilation units and code ranges, and the index
// tables over all of them. Private to the database.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"

struct LinkedUnit;

// Makes the name, as given or along the search directories, the file module's current file
// (FileOpen) only when it is a regular file no larger than the bound of whole-file readers: a debug
// file name may stand for a named pipe or a device, which FileOpen would wait on or read without
// end. False with the reason otherwise.
bool OpenDebugFile(const char *name, std::string &why);

// The loaded debug information of a compilation unit, shared by the members of its ring.
struct LoadedUnit {
    std::map<std::int32_t, DebugType> types; // by type id
    struct PackedCopy {
        std::int32_t source, copy, bits;
    };
    std::vector<PackedCopy> packed;
    std::deque<DebugBlock> blocks; // by block id; pointers stay valid while the unit is loaded
    std::map<std::vector<std::int32_t>, const char *> includes; // include file under its line list
    std::vector<std::int32_t> lineBlocks;  // line-range blocks by position (full information)
    std::vector<std::int32_t> rangeBlocks; // range blocks by section, first and last offset
    int full = 0;
    std::int32_t nextSyntheticType = -1;
    std::size_t bytes = 0; // an estimate of the memory the unit holds
};

// One row of a unit's code: the section and the offsets (inclusive) its code occupies.
struct CodeRange {
    std::int32_t scuId;
    std::int32_t section; // global section id
    std::int32_t first;
    std::int32_t last;
};

// A source compilation unit: one entry of a debug file's module map.
struct SourceUnit {
    std::int32_t scuId = -1;
    const char *objectFile = nullptr;
    const char *path = nullptr;
    const char *sourceFile = nullptr;
    const char *commandLine = nullptr;
    const char *commandDirectory = nullptr;
    const char *debugFile = nullptr;
    int debugFileDefaulted = 0; // the module map named no debug file: the linked unit's own
    int vxLink = 0;
    std::int32_t debugOffset = 0;
    std::vector<unsigned char> patch; // empty when the module has none
    std::int32_t codeSize = 0;
    std::vector<CodeRange> ranges;
    std::int32_t startCodeAddress = 0;
    std::int32_t wordBits = 0;
    LinkedUnit *linkedUnit = nullptr;
    IddVersion version{-1, 2, 1, 0};
    int loaded = 0;
    std::shared_ptr<LoadedUnit> info; // while loaded
    int headerRead = 0;
    SourceUnit *ring = nullptr; // the next unit of its ring (itself when alone)
};

struct LinkedUnit {
    std::int32_t lkuId = -1;
    const char *fileName = nullptr;
    std::int32_t wordSize = 0;
    std::vector<std::unique_ptr<SourceUnit>> units; // module-map order
    std::vector<SectionEntry> sections;             // the sections with a kind, reverse file order
    std::vector<std::int32_t> functionBlocks;       // one per symbol, aligned with byName
    std::vector<SymbolEntry> byName;
    std::vector<std::int32_t> byAddress; // indexes into byName, by (section, start)
    std::int32_t startCodeAddress = 0;
};

struct IddDatabase {
    std::vector<std::unique_ptr<LinkedUnit>> units; // newest first
    // Index tables, rebuilt after every load and unload.
    std::vector<SourceUnit *> scus;                 // by SCU id
    std::vector<const SectionEntry *> sectionsById; // by global section id
    std::vector<const SectionEntry *> sectionsByAddress;
    std::vector<const SectionEntry *> sectionsByUnit; // by (lku id, address)
    std::vector<const CodeRange *> codeRanges;        // by (section, first offset)
    std::int32_t loadedCount = 0;
    std::size_t loadedBytes = 0; // held by loaded units
    std::size_t memoryLimit = 33554432;
    bool handlerInstalled = false;
    // Id counters and bases; they only rise.
    std::int32_t nextLkuId = 0;
    std::int32_t scuBase = 0;
    std::int32_t sectionBase = 0;
};

// The one database.
IddDatabase &Database();
// The linked unit of that id, or none.
LinkedUnit *FindLinkedUnit(std::int32_t lkuId);
// The compilation unit of that id, or none.
SourceUnit *FindSourceUnit(std::int32_t scuId);
// Rebuilds the index tables from the list of linked units.
void RebuildIndexTables();

// The unit of that id, loaded (a failed load gives none with the database error).
SourceUnit *LoadedSourceUnit(std::int32_t scuId);
// Unloads the unit and its ring: whether it was loaded.
bool IddUnloadUnit(SourceUnit &unit);
// Unloads the loaded unit of the highest SCU id: 1, or 0 when none is loaded.
int IddFreeSomeMemory();
// For tests: the bytes of loaded units above which a load first unloads others.
void IddSetMemoryLimit(std::size_t bytes);
