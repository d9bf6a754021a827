// The debug-record loader: each input becomes the debug-record bytes of one compilation unit inside
// a fixed, valid debug file written with the fixture generator's library. The first byte chooses how
// many of the following bytes become the unit's patch bytes (0 to 15). The unit is loaded through
// the real path (IddLoad, then a query that loads it); every block and type is walked, the address,
// position and file queries run on a few values, both listings are printed to a discarding stream,
// and everything is unloaded again. Seeded by the units of the fixtures in
// debugger/symbols/tests/fixtures.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "debugger/symbols/idd/idd.h"
#include "support/base/error.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

std::string Hex(const std::uint8_t *data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
        text += ' ';
    }
    return text;
}

std::string Description(const std::string &patch, std::size_t patchLength, const std::string &records) {
    return "DEBUG_FILE\nSTART_MODULE 1 0x7E042 2 \"1st\"\nHEADER_SECTION \"h\" 0x80000000\nRAW_DEBUG \"r\" "
           "<>\n"
           "PATCH_BYTES \"p\" <" +
           patch +
           ">\nSECTION_TABLE \"s\"\nROW 0 \".text\" 0x80000000 0x100 6\nROW 1 \".data\" 0x80000100 0x40 3\n"
           "END_TABLE\nSYMBOL_TABLE \"y\"\nROW 0x100 \"main\" 0 1 \"\" 0 0\nROW 0x100 \"f\" 0 2 \"\" 0 0x40\n"
           "ROW 0x200 \"v\" 0 3 \"\" 1 4\nEND_TABLE\nMODULE_MAP \"m\"\nROW \"u.zob\" \"\" \"u.c\" \"\" \"\" "
           "\"\" @unit " +
           (patchLength ? "0 " + std::to_string(patchLength) : std::string("-1 0")) +
           " 0 0 0xff\nEND_TABLE\nSTART_MODULE 1 2 2 \"u\"\nMARK unit\nDEBUG_RECORDS\nREC <" + records +
           ">\nEND_RECORDS\nEND_MODULE\nEND_MODULE\n";
}

void Discard(const char *, va_list) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t patchLength = std::min<std::size_t>(data[0] & 15, size - 1);
    std::string description = Description(Hex(data + 1, patchLength), patchLength,
                                          Hex(data + 1 + patchLength, size - 1 - patchLength));
    static const std::string path = "/tmp/idd_unit_fuzz_" + std::to_string(::getpid()) + ".dbg";
    {
        zobjgen::Generator generator;
        zobjgen::Bytes bytes = generator.Render(description);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::FILE *sink = std::fopen("/dev/null", "w");
    ErrorSetPrinter(Discard);
    std::int32_t lku = IddLoad(path.c_str());
    if (lku < 0)
        return 0;
    IddScuInfo unit{};
    SectionEntry text{};
    IddScuByIndex(lku, 0, &unit);
    IddSectionByIndex(lku, 1, &text);
    if (IddLoadUnit(unit.scuId)) {
        for (const DebugBlock *b = IddBlockFirst(unit.scuId); b; b = IddBlockNext(unit.scuId, b))
            IddFileOfPosition(unit.scuId, b->position);
        for (const DebugType *t = IddTypeFirst(unit.scuId); t; t = IddTypeNext(unit.scuId, t)) {
            DebugType copy;
            IddType(unit.scuId, t->id, &copy);
        }
        for (std::int32_t offset : {0, 1, 8, 0x40, 0xff})
            IddBlockOfAddress(unit.scuId, text.id, offset);
        const std::int32_t lines[] = {3, 7, 12};
        for (std::int32_t count = 0; count <= 3; ++count) {
            ScopePath position("u.c", lines, count, count & 1);
            IddBlockOfPosition(unit.scuId, position);
            IddFileOfPosition(unit.scuId, position);
        }
        SymbolEntry symbol{};
        for (std::int32_t i = 0; IddSymbolByNameOrder(lku, i, &symbol); ++i)
            IddFunctionBlockOfSymbol(symbol);
        IddDumpBlocks(unit.scuId);
    }
    IddDumpRecords(unit.scuId, sink);
    IddUnload(lku);
    ErrorSetPrinter(nullptr);
    return 0;
}
