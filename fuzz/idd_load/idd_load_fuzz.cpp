// Whole debug files (.dbg) through the debug-information database: the load, every query of its
// linked units, compilation units, sections and symbols on what loaded, the version record of each
// unit whose records lie in the same file, and the unload. Seeded by the rendered fixtures of
// debugger/symbols/tests/fixtures.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "debugger/symbols/idd/idd.h"
#include "debugger/symbols/idd/iddunits.h"

namespace {

// The input as a file: the database reads files by name.
const std::string &InputPath() {
    static const std::string path = "/tmp/idd_load_fuzz_" + std::to_string(::getpid()) + ".dbg";
    return path;
}

void Query(std::int32_t lku) {
    IddLinkedUnitInfo info{};
    IddLinkedUnit(lku, &info);
    std::int32_t units = IddScuCount(lku);
    for (std::int32_t i = 0; i <= units; ++i) {
        IddScuInfo unit{};
        if (!IddScuByIndex(lku, i, &unit))
            continue;
        IddScu(unit.scuId, &unit);
        const std::int32_t line = 1;
        IddFileOfPosition(unit.scuId, ScopePath{"f", &line, 1, 0});
        // Only records in the input itself: a unit may name any file of the host as its debug file.
        if (SourceUnit *source = FindSourceUnit(unit.scuId); source && source->debugFileDefaulted) {
            IddVersion version{};
            IddScuVersion(unit.scuId, &version);
        }
    }
    std::int32_t sections = IddSectionCount(lku);
    for (std::int32_t i = 0; i <= sections; ++i) {
        SectionEntry section{};
        if (!IddSectionByIndex(lku, i, &section))
            continue;
        IddSection(section.id, &section);
        IddSectionOfAddress(lku, section.address);
        IddScuOfAddress(section.id, 0);
        IddSymbolAt(lku, section.id, section.size / 2);
    }
    std::int32_t symbols = IddSymbolCount(lku);
    std::int32_t count = 0;
    IddSymbolTable(lku, &count);
    for (std::int32_t i = 0; i <= symbols && i < 4096; ++i) {
        SymbolEntry symbol{};
        IddSymbolByAddressOrder(lku, i, &symbol);
        if (!IddSymbolByNameOrder(lku, i, &symbol))
            continue;
        IddSymbolByName(lku, symbol.name, &symbol);
        std::string prefix(symbol.name, std::string(symbol.name).size() / 2);
        std::int32_t matches = IddSymbolPrefixCount(lku, prefix.c_str());
        IddSymbolByPrefix(lku, prefix.c_str(), matches, &symbol);
        IddSymbolAt(lku, symbol.section, symbol.start);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(InputPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::int32_t lku = IddLoad(InputPath().c_str());
    if (lku >= 0) {
        Query(lku);
        IddUnload(lku);
    }
    return 0;
}
