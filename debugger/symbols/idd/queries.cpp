// The database's queries over linked units, compilation units, sections and linker symbols.
#include <algorithm>
#include <cstring>

#include "debugger/symbols/idd/debugrecords.h"
#include "debugger/symbols/idd/iddunits.h"
#include "support/base/error.h"

namespace {

LinkedUnit *Lku(std::int32_t lkuId) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        ErrorSet(7, "Invalid lku id (%d)", lkuId);
    return lku;
}

SourceUnit *Scu(std::int32_t scuId) {
    SourceUnit *unit = FindSourceUnit(scuId);
    if (!unit)
        ErrorSet(7, "Invalid SCU id (%d)", scuId);
    return unit;
}

void Summary(const SourceUnit &unit, IddScuInfo *info) {
    *info = {unit.scuId, unit.objectFile,       unit.linkedUnit->fileName, unit.sourceFile, unit.codeSize,
             0,          unit.commandDirectory, unit.commandLine};
}

// The run of symbols in name order whose short name begins with the prefix. A prefix holding '('
// matches no short name. Otherwise the matching names all begin with the prefix and hold no '('
// within its length, so they are one run of the byte-wise name order.
std::pair<std::size_t, std::size_t> PrefixRun(const LinkedUnit &lku, const char *prefix) {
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

std::int32_t IddScuCount(std::int32_t lkuId) {
    LinkedUnit *lku = Lku(lkuId);
    return lku ? static_cast<std::int32_t>(lku->units.size()) : 0;
}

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

int IddScuVersion(std::int32_t scuId, IddVersion *version) {
    SourceUnit *unit = Scu(scuId);
    if (!unit)
        return 0;
    if (!unit->headerRead)
        IddReadUnitHeader(*unit); // a failure leaves level 2, language 1
    *version = unit->version;
    version->scuId = unit->scuId;
    return 1;
}

const char *IddFileOfPosition(std::int32_t scuId, const ScopePath &position) {
    SourceUnit *unit = Scu(scuId);
    if (!unit || position.count >= 2)
        return nullptr;
    return unit->sourceFile;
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
    if (it == byId.end() || (*it)->id != sectionId) {
        ErrorSet(7, "Invalid Section id (%d)", sectionId);
        return 0;
    }
    *entry = **it;
    return 1;
}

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
        std::int64_t last = std::int64_t{s->address} + s->size - 1;
        if (address == s->address || address <= last)
            return s->id;
    }
    return -1;
}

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

const SymbolEntry *IddSymbolTable(std::int32_t lkuId, std::int32_t *count) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        return nullptr;
    *count = static_cast<std::int32_t>(lku->byName.size());
    return lku->byName.data();
}

std::int32_t IddSymbolByName(std::int32_t lkuId, const char *name, SymbolEntry *entry) {
    LinkedUnit *lku = Lku(lkuId);
    if (!lku)
        return -1;
    const std::vector<SymbolEntry> &names = lku->byName;
    auto it = std::lower_bound(names.begin(), names.end(), name, [](const SymbolEntry &s, const char *n) {
        return std::strcmp(s.name, n) < 0;
    });
    if (it == names.end() || std::strcmp(it->name, name) != 0) {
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

const SymbolEntry *IddSymbolAt(std::int32_t lkuId, std::int32_t sectionId, std::int32_t offset) {
    LinkedUnit *lku = FindLinkedUnit(lkuId);
    if (!lku)
        return nullptr;
    const std::vector<SymbolEntry> &names = lku->byName;
    const std::vector<std::int32_t> &byAddress = lku->byAddress;
    auto at = [&](std::int32_t i) -> const SymbolEntry & { return names[static_cast<std::size_t>(i)]; };
    auto after =
        std::upper_bound(byAddress.begin(), byAddress.end(), std::make_pair(sectionId, offset),
                         [&](const std::pair<std::int32_t, std::int32_t> &key, std::int32_t i) {
                             const SymbolEntry &s = at(i);
                             return key.first != s.section ? key.first < s.section : key.second < s.start;
                         });
    // Of the symbols starting at or below the offset, the latest that still holds it.
    for (auto it = after; it != byAddress.begin();) {
        const SymbolEntry &s = at(*--it);
        if (s.section != sectionId)
            break;
        if (offset <= s.end)
            return &s;
        if (s.start != at(*std::prev(after)).start)
            break;
    }
    return nullptr;
}
