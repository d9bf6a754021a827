// The database's queries over linked units, compilation units, sections and linker symbols.
#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

#include "debugger/symbols/idd/debugrecords.h"
#include "debugger/symbols/idd/iddunits.h"
#include "support/base/error.h"

namespace {

// Queries look up a linked unit or compilation unit by id, search its sorted tables and hand back
// a copy, an id or a pointer into the database. Questions about linked units, sections and symbols
// are mostly answered from tables built when the debug file was loaded, while types and blocks
// first bring in the compilation unit's debug information. Address searches share one pattern:
// find the first entry starting beyond the offset, then step back to one that holds it. Returned
// pointers stay good only as long as the unit they point into.
LinkedUnit *Lku(std::int32_t lkuId) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        ErrorSet(7, "Invalid lku id (%d)", lkuId);
    return lku;
}

// Finds the unit without loading its debug information; queries that need types, blocks or
// includes go through LoadedSourceUnit instead.
SourceUnit *Scu(std::int32_t scuId) {
    SourceUnit *unit = FindSourceUnit(scuId);
    if (!unit)
        ErrorSet(7, "Invalid SCU id (%d)", scuId);
    return unit;
}

// The strings are shared with the unit, not copied, and some are null for linker-generated
// modules.
void Summary(const SourceUnit &unit, IddScuInfo *info) {
    *info = {unit.scuId, unit.objectFile,       unit.linkedUnit->fileName, unit.sourceFile, unit.codeSize,
             0,          unit.commandDirectory, unit.commandLine};
}

// The run of symbols in name order whose short name begins with the prefix. A prefix holding '('
// matches no short name. Otherwise the matching names all begin with the prefix and hold no '('
// within its length, so they are one run of the byte-wise name order.
std::pair<std::size_t, std::size_t> PrefixRun(const LinkedUnit &lku, const char *prefix) {
    // The comparison is limited to the prefix's length, so all names that begin with it count as
    // equal to it and the two bounds enclose them. An empty prefix compares equal to every name
    // and gives the whole table.
    std::size_t length = std::strlen(prefix);
    if (std::strchr(prefix, '(') != nullptr)
        return {0, 0};
    const std::vector<SymbolEntry> &names = lku.byName;
    auto first =
        std::lower_bound(names.begin(), names.end(), prefix, [&](const SymbolEntry &s, const char *p) {
            return std::strncmp(s.name, p, length) < 0;
        });
    auto last = std::upper_bound(first, names.end(), prefix, [&](const char *p, const SymbolEntry &s) {
        return std::strncmp(p, s.name, length) < 0;
    });
    return {static_cast<std::size_t>(first - names.begin()), static_cast<std::size_t>(last - names.begin())};
}

} // namespace

int IddLinkedUnit(std::int32_t lkuId, IddLinkedUnitInfo *info) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return 0;
    *info = {lku->lkuId, lku->fileName, lku->wordSize, 0};
    return 1;
}

// 0 can mean an empty linked unit or an unknown id; the latter also sets the database error.
std::int32_t IddScuCount(std::int32_t lkuId) {
    LinkedUnit *lku = Lku(lkuId);
    return lku ? static_cast<std::int32_t>(lku->units.size()) : 0;
}

// The index follows the module map, and ids were given in that order: if index 0 has SCU id 10,
// index 2 has 12.
int IddScuByIndex(std::int32_t lkuId, std::int32_t index, IddScuInfo *info) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return 0;
    if (index < 0 || static_cast<std::size_t>(index) >= lku->units.size()) {
        ErrorSet(8, "Invalid SCU index (%d)", index);
        return 0;
    }
    Summary(*lku->units[static_cast<std::size_t>(index)], info);
    return 1;
}

int IddScu(std::int32_t scuId, IddScuInfo *info) {
    SourceUnit *unit = Scu(scuId);
    if (!unit)
        return 0;
    Summary(*unit, info);
    return 1;
}

// Reads the unit's header at the first need, without loading the whole unit. Failure to read it
// does not fail the query, which still returns 1.
int IddScuVersion(std::int32_t scuId, IddVersion *version) {
    SourceUnit *unit = Scu(scuId);
    if (!unit)
        return 0;
    if (!unit->headerRead)
        IddReadUnitHeader(*unit); // a failure leaves level 2, language 1
    *version = unit->version;
    // The copy carries the id asked for, whatever the header read left in the unit's version.
    version->scuId = unit->scuId;
    return 1;
}

// Finds the file a position lies in. A position of fewer than two levels is in the unit's own
// source file, which needs no loading; a deeper one is looked up among the includes.
const char *IddFileOfPosition(std::int32_t scuId, const ScopePath &position) {
    SourceUnit *unit = Scu(scuId);
    if (!unit)
        return nullptr;
    if (position.Count() < 2)
        return unit->sourceFile;
    if (!(unit = LoadedSourceUnit(scuId)))
        return nullptr;
    std::vector<std::int32_t> chain(position.Lines().begin(), position.Lines().end() - 1);
    auto it = unit->info->includes.find(chain);
    return it == unit->info->includes.end() ? nullptr : it->second;
}

std::int32_t IddSectionCount(std::int32_t lkuId) {
    LinkedUnit *lku = Lku(lkuId);
    return lku ? static_cast<std::int32_t>(lku->sections.size()) : 0;
}

int IddSectionByIndex(std::int32_t lkuId, std::int32_t index, SectionEntry *entry) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return 0;
    if (index < 0 || static_cast<std::size_t>(index) >= lku->sections.size()) {
        ErrorSet(8, "Invalid section  index (%d)", index);
        return 0;
    }
    *entry = lku->sections[static_cast<std::size_t>(index)];
    return 1;
}

int IddSection(std::int32_t sectionId, SectionEntry *entry) {
    const std::vector<const SectionEntry *> &byId = Database().sectionsById;
    auto it = std::lower_bound(byId.begin(), byId.end(), sectionId,
                               [](const SectionEntry *s, std::int32_t id) { return s->id < id; });
    // The lower bound is the first id not below the one wanted, so it may be a larger id or the
    // end; both mean the id is unknown.
    if (it == byId.end() || (*it)->id != sectionId) {
        ErrorSet(7, "Invalid Section id (%d)", sectionId);
        return 0;
    }
    *entry = **it;
    return 1;
}

// Returns the global id of the section holding the address, or -1 without setting an error. The
// search key is the pair of unit and address, matching the order of sectionsByUnit.
std::int32_t IddSectionOfAddress(std::int32_t lkuId, std::int32_t address) {
    const std::vector<const SectionEntry *> &sections = Database().sectionsByUnit;
    auto after =
        std::upper_bound(sections.begin(), sections.end(), std::make_pair(lkuId, address),
                         [](const std::pair<std::int32_t, std::int32_t> &key, const SectionEntry *s) {
                             return key.first != s->lkuId ? key.first < s->lkuId : key.second < s->address;
                         });
    // The candidates start at or below the address; of those at the same start any may hold it.
    for (auto it = after; it != sections.begin();) {
        const SectionEntry *s = *--it;
        if (s->lkuId != lkuId || s->address != (*std::prev(after))->address)
            break;
        // Computed in 64 bits, so a section near the top of the address range does not overflow.
        // An empty section ends before it starts, and the equality test below lets it still hold
        // its own start.
        std::int64_t last = std::int64_t{s->address} + s->size - 1;
        if (address == s->address || address <= last)
            return s->id;
    }
    return -1;
}

// Takes the last range that starts at or below the offset in the section and checks its inclusive
// end. A gap between ranges gives -1, and no error is set.
std::int32_t IddScuOfAddress(std::int32_t sectionId, std::int32_t offset) {
    const std::vector<const CodeRange *> &ranges = Database().codeRanges;
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(sectionId, offset),
                         [](const std::pair<std::int32_t, std::int32_t> &key, const CodeRange *r) {
                             return key.first != r->section ? key.first < r->section : key.second < r->first;
                         });
    if (after == ranges.begin())
        return -1;
    const CodeRange *r = *std::prev(after);
    return r->section == sectionId && offset <= r->last ? r->scuId : -1;
}

std::int32_t IddSymbolCount(std::int32_t lkuId) {
    LinkedUnit *lku = Lku(lkuId);
    return lku ? static_cast<std::int32_t>(lku->byName.size()) : 0;
}

int IddSymbolByNameOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return 0;
    if (index < 0 || static_cast<std::size_t>(index) >= lku->byName.size()) {
        ErrorSet(8, "Unknown symbol table index %d", index);
        return 0;
    }
    *entry = lku->byName[static_cast<std::size_t>(index)];
    return 1;
}

// The index is a place in address order; byAddress turns it into the place in byName, where the
// entries themselves are kept.
int IddSymbolByAddressOrder(std::int32_t lkuId, std::int32_t index, SymbolEntry *entry) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return 0;
    if (index < 0 || static_cast<std::size_t>(index) >= lku->byAddress.size()) {
        ErrorSet(8, "Unknown symbol table index %d", index);
        return 0;
    }
    *entry = lku->byName[static_cast<std::size_t>(lku->byAddress[static_cast<std::size_t>(index)])];
    return 1;
}

// Gives the table itself in name order, without a copy; it belongs to the linked unit. For an
// unknown id the count is left untouched and no error is set.
const SymbolEntry *IddSymbolTable(std::int32_t lkuId, std::int32_t *count) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        return nullptr;
    *count = static_cast<std::int32_t>(lku->byName.size());
    return lku->byName.data();
}

// Returns the symbol's index in name order, the same index IddSymbolByNameOrder takes, or -1. Of
// several symbols with the name, the first in that order is given.
std::int32_t IddSymbolByName(std::int32_t lkuId, const char *name, SymbolEntry *entry) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return -1;
    const std::vector<SymbolEntry> &names = lku->byName;
    auto it = std::lower_bound(names.begin(), names.end(), name, [](const SymbolEntry &s, const char *n) {
        return std::strcmp(s.name, n) < 0;
    });
    if (it == names.end() || std::strcmp(it->name, name) != 0) {
        // An empty symbol table gives -1 without reporting an unknown name.
        if (!names.empty())
            ErrorSet(6, "Unknown symbol name \"%s\"", name);
        return -1;
    }
    *entry = *it;
    return static_cast<std::int32_t>(it - names.begin());
}

std::int32_t IddSymbolPrefixCount(std::int32_t lkuId, const char *prefix) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        return 0;
    auto [first, last] = PrefixRun(*lku, prefix);
    return static_cast<std::int32_t>(last - first);
}

// Here n counts from 1: with a run of 3 matching names, 1 to 3 are valid and 4 returns 0. Failures
// set no error, so a caller may step n up until it gets 0.
int IddSymbolByPrefix(std::int32_t lkuId, const char *prefix, std::int32_t n, SymbolEntry *entry) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku || n <= 0)
        return 0;
    auto [first, last] = PrefixRun(*lku, prefix);
    if (static_cast<std::size_t>(n) > last - first)
        return 0;
    *entry = lku->byName[first + static_cast<std::size_t>(n) - 1];
    return 1;
}

// Finds the symbol covering the offset, and with a name given, the one of that name among those
// covering it. Without a name, the last of several sharing a start is returned.
const SymbolEntry *IddSymbolAt(std::int32_t lkuId, std::int32_t sectionId, std::int32_t offset,
                               const char *name) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        return nullptr;
    const std::vector<SymbolEntry> &names = lku->byName;
    const std::vector<std::int32_t> &byAddress = lku->byAddress;
    auto at = [&](std::int32_t i) -> const SymbolEntry & { return names[static_cast<std::size_t>(i)]; };
    auto holds = [&](const SymbolEntry &s) {
        return s.section == sectionId && s.start <= offset && offset <= s.end;
    };
    auto after =
        std::upper_bound(byAddress.begin(), byAddress.end(), std::make_pair(sectionId, offset),
                         [&](const std::pair<std::int32_t, std::int32_t> &key, std::int32_t i) {
                             const SymbolEntry &s = at(i);
                             return key.first != s.section ? key.first < s.section : key.second < s.start;
                         });
    // Of the symbols starting at or below the offset, the latest that still holds it.
    auto found = byAddress.end();
    for (auto it = after; it != byAddress.begin();) {
        const SymbolEntry &s = at(*--it);
        if (s.section != sectionId)
            break;
        // With symbols at 0 and 0 ending at 0 and 15, offset 5 is held by the second alone. Offset
        // 0 is held by both: the second is found first, and the search by name below can step back
        // to the other.
        if (holds(s)) {
            found = it;
            break;
        }
        // A symbol with an earlier start ends before the next start in its section, so it cannot
        // hold the offset and the search may stop.
        if (s.start != at(*std::prev(after)).start)
            break;
    }
    if (found == byAddress.end())
        return nullptr;
    if (!name || std::strcmp(at(*found).name, name) == 0)
        return &at(*found);
    // The neighbours that still hold the offset, backwards first, for one of that name.
    for (auto it = found; it != byAddress.begin() && holds(at(*--it));)
        if (std::strcmp(at(*it).name, name) == 0)
            return &at(*it);
    for (auto it = found + 1; it != byAddress.end() && holds(at(*it)); ++it)
        if (std::strcmp(at(*it).name, name) == 0)
            return &at(*it);
    return nullptr;
}

// Returns the block id of the function the symbol names, or -1 when its unit cannot be loaded or
// no block is recorded.
std::int32_t IddFunctionBlockOfSymbol(const SymbolEntry &symbol) {
    SourceUnit *unit = LoadedSourceUnit(symbol.scuId);
    if (!unit)
        return -1;
    LinkedUnit &lku = *unit->linkedUnit;
    // The caller's entry may be a copy, so it cannot give an index by itself. Finding the
    // database's own entry makes the pointer difference below a valid index into functionBlocks,
    // which runs parallel to byName.
    const SymbolEntry *found = IddSymbolAt(lku.lkuId, symbol.section, symbol.start, symbol.name);
    return found ? lku.functionBlocks[static_cast<std::size_t>(found - lku.byName.data())] : -1;
}

// ---- Types and blocks ----

int IddType(std::int32_t scuId, std::int32_t typeId, DebugType *type) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit)
        return 0;
    auto it = unit->info->types.find(typeId);
    if (it == unit->info->types.end()) {
        ErrorSet(7, "Invalid Type id (%d)", typeId);
        return 0;
    }
    *type = it->second;
    return 1;
}

// Starts a walk over the unit's types in rising order of id. Null can mean a failed load or a unit
// without types.
const DebugType *IddTypeFirst(std::int32_t scuId) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit || unit->info->types.empty())
        return nullptr;
    return &unit->info->types.begin()->second;
}

// Continues from the id rather than from a stored iterator, so the given type may be the caller's
// own copy from IddType.
const DebugType *IddTypeNext(std::int32_t scuId, const DebugType *type) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit || !type)
        return nullptr;
    auto it = unit->info->types.upper_bound(type->id);
    return it == unit->info->types.end() ? nullptr : &it->second;
}

int IddBlock(std::int32_t scuId, std::int32_t blockId, DebugBlock *block) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit)
        return 0;
    // Block ids are positions in the deque, so this range test is the whole check.
    if (blockId < 0 || static_cast<std::size_t>(blockId) >= unit->info->blocks.size()) {
        ErrorSet(7, "Invalid Block id (%d) for SCU %d", blockId, scuId);
        return 0;
    }
    *block = unit->info->blocks[static_cast<std::size_t>(blockId)];
    return 1;
}

const DebugBlock *IddBlockFirst(std::int32_t scuId) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit || unit->info->blocks.empty())
        return nullptr;
    return &unit->info->blocks.front();
}

// Unlike IddBlockFirst, this does not load the unit. The block pointer belongs to the loaded
// information, so a unit unloaded in the middle of a walk is an error instead of a cause to load
// it afresh.
const DebugBlock *IddBlockNext(std::int32_t scuId, const DebugBlock *block) {
    SourceUnit *unit = FindSourceUnit(scuId);
    if (!unit || !unit->loaded) {
        ErrorSet(9, "IddBlockNext() called when SCU not loaded");
        return nullptr;
    }
    if (!block || static_cast<std::size_t>(block->id) + 1 >= unit->info->blocks.size())
        return nullptr;
    return &unit->info->blocks[static_cast<std::size_t>(block->id) + 1];
}

namespace {

// Whether the block examined beats the best so far: the innermost, latest source line.
bool Beats(const DebugBlock &candidate, const DebugBlock &best) {
    const ScopePath &a = candidate.position, &b = best.position;
    // Two blocks on the same lines are told apart by the statement index, and the higher one wins.
    if (a.Count() == b.Count() && a.Lines() == b.Lines())
        return a.statementIndex > b.statementIndex;
    std::size_t n = std::max(a.Lines().size(), b.Lines().size());
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t x = i < a.Lines().size() ? a.Lines()[i] : 0, y = i < b.Lines().size() ? b.Lines()[i] : 0;
        if (x != y)
            return x > y;
    }
    return true; // all equal: the later one wins
}

} // namespace

// Returns the id of the block whose code range holds the offset, or -1. With full information
// several nested or neighbouring ranges may hold it, and Beats picks one by source position.
std::int32_t IddBlockOfAddress(std::int32_t scuId, std::int32_t sectionId, std::int32_t offset) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit)
        return -1;
    const LoadedUnit &info = *unit->info;
    const std::vector<std::int32_t> &ranges = info.rangeBlocks;
    auto block = [&](std::int32_t id) -> const DebugBlock & {
        return info.blocks[static_cast<std::size_t>(id)];
    };
    auto holds = [&](const DebugBlock &b) {
        return b.section == sectionId && b.first <= offset && offset <= b.last;
    };
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(sectionId, offset),
                         [&](const std::pair<std::int32_t, std::int32_t> &key, std::int32_t id) {
                             const DebugBlock &b = block(id);
                             return key.first != b.section ? key.first < b.section : key.second < b.first;
                         });
    // The end iterator stands for not found.
    auto found = ranges.end();
    for (auto it = after; it != ranges.begin();) {
        const DebugBlock &b = block(*--it);
        if (b.section != sectionId)
            break;
        if (holds(b)) {
            found = it;
            break;
        }
        if (b.first != block(*std::prev(after)).first)
            break;
    }
    if (found == ranges.end())
        return -1;
    // Without full information the first holder found is the answer, with no comparison of source
    // positions.
    if (!info.full)
        return *found;
    const DebugBlock *best = &block(*found);
    // The search spreads from the block found, backwards and then forwards, each way until a range
    // that does not hold the offset. For ranges 10 to 50 and 20 to 30, offset 25 finds the second,
    // and stepping back adds the first to the comparison.
    for (auto it = found; it != ranges.begin() && holds(block(*--it));)
        if (Beats(block(*it), *best))
            best = &block(*it);
    for (auto it = found + 1; it != ranges.end() && holds(block(*it)); ++it)
        if (Beats(block(*it), *best))
            best = &block(*it);
    return best->id;
}

// Finds the block at exactly this source position; a near match gives -1. The list of line blocks
// belongs to full information, so a unit loaded without it also gives -1.
std::int32_t IddBlockOfPosition(std::int32_t scuId, const ScopePath &position) {
    SourceUnit *unit = LoadedSourceUnit(scuId);
    if (!unit || !unit->info->full)
        return -1;
    const LoadedUnit &info = *unit->info;
    // Compares the number of levels first, then the lines, then the statement index; lineBlocks
    // must be sorted the same way for the binary search. The tuple refers to the path's lines
    // instead of copying them, so it must not outlive the path.
    auto key = [&](const ScopePath &p) {
        return std::make_tuple(p.Count(), std::cref(p.Lines()), p.statementIndex);
    };
    auto it = std::lower_bound(info.lineBlocks.begin(), info.lineBlocks.end(), position,
                               [&](std::int32_t id, const ScopePath &p) {
                                   return key(info.blocks[static_cast<std::size_t>(id)].position) < key(p);
                               });
    if (it == info.lineBlocks.end() ||
        key(info.blocks[static_cast<std::size_t>(*it)].position) != key(position))
        return -1;
    return *it;
}
