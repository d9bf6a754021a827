// Reading a debug file's tables into a linked unit, and the database's ids and index tables.
#include <algorithm>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "debugger/symbols/idd/debugrecords.h"
#include "debugger/symbols/idd/iddunits.h"
#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/fatal.h"
#include "support/base/file.h"
#include "support/base/searchpath.h"
#include "support/base/userfile.h"
#include "support/demangle/demangle.h"
#include "support/zobj/zobj.h"

namespace {

// Loading takes a debug file through two steps: its tables are read into plain rows, then the rows
// become a linked unit with database-wide ids, sorted symbols and rings of split compilation
// units. Both steps run in one guarded region, so a malformed file makes the load return -1 before
// anything joins the database. Ids inside a file start again for each file; the bases kept in the
// one database shift them so that several files can be held together. The index tables hold bare
// pointers into the linked units, so they are rebuilt whenever a linked unit is added or removed,
// before the next lookup.
constexpr int kFormatError = 4;
constexpr std::int32_t kStartModuleTag = 2;
constexpr std::int32_t kSetLoadPointTag = 4;
constexpr std::int32_t kLoadTextTag = 6;
constexpr std::int32_t kSectionTag = 11;
constexpr std::int32_t kDebugFileTag = 32;
constexpr std::size_t kNameMax = 1023;

const char kVxLinkCommand[] = "VX-Link module, information not available";
const char kLinkerGenerated[] = "Linker generated";

// A row of the file's section table.
struct FileSection {
    std::int32_t id;
    const char *name;
    std::int32_t address;
    std::int32_t size;
    std::int32_t type;
};

// A row of the file's symbol table. The module and section are still numbers local to the file;
// MakeLinkedUnit turns them into database ids.
struct FileSymbol {
    std::int32_t usage;
    const char *name;
    std::int32_t flags; // the '%'-suffix flag
    std::int32_t module;
    std::int32_t section;
    std::int32_t offset;
};

// A row of the file's module map. The code offsets are inclusive, and the patch offset and length
// count bytes within the table's patch data, with an offset of -1 for none.
struct FileModule {
    const char *objectFile, *path, *sourceFile, *debugFile, *commandLine, *commandDirectory;
    std::int32_t debugOffset, patchOffset, patchLength, section, codeStart, codeEnd;
};

// What ReadDebugFileTables reads: the tables of one debug file.
struct DebugFileTables {
    std::vector<FileSection> sections; // reverse file order
    std::vector<FileSymbol> symbols;
    std::vector<FileModule> modules;
    std::vector<unsigned char> patch;
    std::int32_t wordSize = 0;
    std::int32_t startCodeAddress = 0;
    // Stays -1 when the file has no sections, so that IddLoad then raises the section base by 0.
    std::int32_t highestSection = -1;

    // Searches in list order, which is reverse file order: were an id repeated, the row latest in
    // the file would be found. Symbols and modules are checked with it before their sections are
    // used.
    const FileSection *Section(std::int32_t id) const {
        for (const FileSection &s : sections)
            if (s.id == id)
                return &s;
        return nullptr;
    }
};

// Sums of numbers from the file wrap around as target words do, instead of overflowing.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The counterpart of Add, with the same wrapping. Signed overflow would be undefined, so the work
// is done on unsigned values.
std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The kind of a section type; 0 when the section has none.
std::int32_t SectionKind(std::int32_t type) {
    switch (type) {
    case 6:
        return 1;
    case 3:
        return 2;
    case 32768:
        return 3;
    case 16384:
        return 4;
    case 51:
        return 5;
    case 115:
        return 6;
    case 2:
        return 7;
    default:
        return 0;
    }
}

// Expects the next record of the current file to have that tag.
void ExpectRecord(RecordBuffer &record, std::int32_t tag, const char *text) {
    FileReadRecordHeader(record);
    if (record.tag != tag)
        ErrorFatal(kFormatError, "%s", text);
}

// Reads a table section at the current position: the table's bytes as a record whose read position
// is at the table's first field.
void ReadTableSection(RecordBuffer &table) {
    RecordBuffer record;
    ExpectRecord(record, kSectionTag, "expected SECTION_TAG");
    if (record.length > 0)
        FileSkip(record.length);
    ExpectRecord(record, kSetLoadPointTag, "expected SET_LOAD_POINT_TAG");
    if (record.length > 0)
        FileSkip(record.length);
    ExpectRecord(table, kLoadTextTag, "expected LOAD_TEXT_TAG");
    FileReadRecordBody(table);
    std::int32_t count = RecordReadNumber(table);
    // A negative count or one past the record's end is refused before it becomes the table's
    // limit. With a length of 100 and the position at 4, a count of 96 passes and 97 does not.
    if (count < 0 || count > table.length - table.position)
        ErrorFatal(kFormatError, "%s: Buffer overflow", FileCurrentName());
    table.length = table.position + count; // the fields end where the byte count says
}

// A table's row count, checked against the bytes left: every row takes rowBytes at least.
std::int32_t RowCount(RecordBuffer &table, std::int32_t rowBytes) {
    std::int32_t count = RecordReadNumber(table);
    if (count > (table.length - table.position) / rowBytes)
        ErrorFatal(kFormatError, "%s: Buffer overflow", FileCurrentName());
    return count < 0 ? 0 : count;
}

// A symbol-table name: cut to 1,023 characters, ended by '%', its '@' components demangled and
// joined with ':', pooled.
const char *SymbolName(RecordBuffer &table, std::int32_t &suffixFlag) {
    const char *text = nullptr;
    std::int32_t length = 0;
    RecordReadString(table, text, length);
    // The position moves past the whole string, not just the part kept, so that the next field is
    // read from the right place even when the name is cut.
    table.position += length;
    std::size_t used = std::min(static_cast<std::size_t>(length), kNameMax);
    std::string name;
    std::string component;
    suffixFlag = 0;
    // Demangles the component gathered so far in place and appends it. A component has at most
    // 1,023 characters, so the buffer must take 1,024 bytes with the terminator.
    auto flush = [&] {
        char out[kDemangleSize];
        std::memcpy(out, component.c_str(), component.size() + 1);
        demangle(out, out);
        name += out;
        component.clear();
    };
    std::size_t i = 0;
    // For "f@g%x" this gives the demangled f, a ':' and the demangled g, with the flag set to 1;
    // the text from '%' on is dropped. A zero byte ends the name too, but leaves the flag at 0.
    for (; i < used && text[i] != '\0'; ++i) {
        if (text[i] == '%') {
            suffixFlag = 1;
            break;
        }
        if (text[i] == '@') {
            flush();
            name += ':';
            continue;
        }
        component += text[i];
    }
    // The last component has no '@' after it, so it is still waiting here.
    flush();
    return AllocPoolString(name.c_str());
}

// Fills the tables from the named file. The first table gives the file offsets of the others, and
// each is sought before it is read. Sections come before modules because a module row is checked
// against them. The file is left open for IddLoad to close, whether or not the read succeeds.
void ReadDebugFileTables(const char *fileName, DebugFileTables &tables) {
    if (std::string why; !OpenDebugFile(fileName, why))
        ErrorFatal(2, "couldn't open \"%s\": %s", fileName, why.c_str());
    RecordBuffer record;
    FileReadRecordHeader(record);
    if (record.tag != kDebugFileTag)
        ErrorFatal(3, "%s: Not an debug file", fileName);
    if (record.length > 0)
        FileSkip(record.length);

    ExpectRecord(record, kStartModuleTag, "expected START_MODULE_TAG");
    FileReadRecordBody(record);
    RecordReadNumber(record);
    std::int32_t mode = RecordReadNumber(record);
    // Only the low three bits count: a mode of 10 leaves 2 and so a word size of 4 bytes. Values
    // other than 1 and 2 leave the size 0.
    tables.wordSize = (mode & 7) == 1 ? 2 : (mode & 7) == 2 ? 4 : 0;

    RecordBuffer table;
    ReadTableSection(table);
    RecordReadNumber(table); // the raw debug section, which the debugger does not use
    std::int32_t patchOffset = RecordReadNumber(table);
    std::int32_t moduleOffset = RecordReadNumber(table);
    std::int32_t symbolOffset = RecordReadNumber(table);
    std::int32_t sectionOffset = RecordReadNumber(table);
    tables.startCodeAddress = RecordReadNumber(table);

    FileSeek(sectionOffset);
    ReadTableSection(table);
    for (std::int32_t n = RowCount(table, 5); n > 0; --n) {
        FileSection s;
        s.id = RecordReadNumber(table);
        s.name = RecordReadPoolString(table);
        s.address = RecordReadNumber(table);
        s.size = RecordReadNumber(table);
        s.type = RecordReadNumber(table);
        tables.highestSection = std::max(tables.highestSection, s.id);
        tables.sections.push_back(s);
    }
    // This order carries over to the linked unit's sections, and so to the indexes that
    // IddSectionByIndex takes.
    std::reverse(tables.sections.begin(), tables.sections.end());

    FileSeek(symbolOffset);
    ReadTableSection(table);
    for (std::int32_t n = RowCount(table, 7); n > 0; --n) {
        FileSymbol s;
        s.usage = RecordReadNumber(table);
        s.name = SymbolName(table, s.flags);
        s.module = RecordReadNumber(table);
        RecordReadNumber(table); // the ZOBJ id
        // The string is not kept, but its length must be read to step over it to the section
        // number.
        const char *origin = nullptr;
        std::int32_t length = 0;
        RecordReadString(table, origin, length);
        table.position += length;
        s.section = RecordReadNumber(table);
        s.offset = RecordReadNumber(table);
        tables.symbols.push_back(s);
    }

    FileSeek(moduleOffset);
    ReadTableSection(table);
    for (std::int32_t n = RowCount(table, 12); n > 0; --n) {
        FileModule m;
        // The pooled pointers matter later: the ring search compares object file, source file and
        // path by pointer, so equal names must come from the pool as the same pointer.
        m.objectFile = RecordReadPoolString(table);
        m.path = RecordReadPoolString(table);
        m.sourceFile = RecordReadPoolString(table);
        m.debugFile = RecordReadPoolString(table);
        m.commandLine = RecordReadPoolString(table);
        m.commandDirectory = RecordReadPoolString(table);
        m.debugOffset = RecordReadNumber(table);
        m.patchOffset = RecordReadNumber(table);
        m.patchLength = RecordReadNumber(table);
        m.section = RecordReadNumber(table);
        m.codeStart = RecordReadNumber(table);
        m.codeEnd = RecordReadNumber(table);
        // MakeLinkedUnit reads the type of this section without testing for null, so an unknown id
        // has to end the load here.
        if (!tables.Section(m.section))
            ErrorFatal(kFormatError, "invalid sectionid %d for module %s ", m.section, m.objectFile);
        tables.modules.push_back(m);
    }

    FileSeek(patchOffset);
    ReadTableSection(table);
    tables.patch.assign(table.data.get() + table.position, table.data.get() + table.length);
}

// Makes the linked unit of the tables with the database's next ids (the counters are not moved).
std::unique_ptr<LinkedUnit> MakeLinkedUnit(const char *fileName, const DebugFileTables &tables) {
    IddDatabase &db = Database();
    auto lku = std::make_unique<LinkedUnit>();
    lku->lkuId = db.nextLkuId;
    lku->fileName = AllocPoolString(fileName);
    lku->wordSize = tables.wordSize;
    lku->startCodeAddress = tables.startCodeAddress;

    // Sections without a kind are left out of the linked unit, though symbols and modules may
    // still refer to them. Such an id is then not found by IddSection.
    for (const FileSection &s : tables.sections)
        if (std::int32_t kind = SectionKind(s.type))
            lku->sections.push_back({Add(s.id, db.sectionBase), kind, lku->lkuId, s.name, s.size, s.address});

    // Symbols: code symbols with a section and data symbols, without the "__" names.
    const auto moduleCount = static_cast<std::int32_t>(tables.modules.size());
    for (const FileSymbol &s : tables.symbols) {
        bool code = (s.usage & 0x100) != 0;
        if (!((code && s.section != -1) || (s.usage & 0x200)) || std::strncmp(s.name, "__", 2) == 0)
            continue;
        if (!tables.Section(s.section))
            ErrorFatal(kFormatError, "Cannot find section %d", s.section);
        // A module number outside the map (the linker writes -1) is no module, whatever the base.
        std::int32_t scu = s.module >= 0 && s.module < moduleCount ? s.module + db.scuBase : -1;
        // Bits 0 and 2 come straight from the usage word and bit 1 is the suffix flag: usage 0x105
        // with a suffix gives 1 | 2 | 4, which is 7.
        std::int32_t flags = (s.usage & 1) | (s.flags << 1) | (s.usage & 4);
        // The end is computed below; until then it holds the size of the symbol's section.
        lku->byName.push_back({code ? kCodeSymbol : kDataSymbol, s.name, scu, Add(s.section, db.sectionBase),
                               s.offset, tables.Section(s.section)->size, flags});
    }
    // The binary searches by name and by prefix need this byte-wise order. Among equal names the
    // lowest SCU id comes first, and that is the entry IddSymbolByName returns.
    std::sort(lku->byName.begin(), lku->byName.end(), [](const SymbolEntry &a, const SymbolEntry &b) {
        if (int c = std::strcmp(a.name, b.name))
            return c < 0;
        if (a.scuId != b.scuId)
            return a.scuId < b.scuId;
        if (a.section != b.section)
            return a.section < b.section;
        return a.kind < b.kind;
    });
    std::vector<std::int32_t> &byAddress = lku->byAddress;
    byAddress.resize(lku->byName.size());
    // The indexes are made after the name sort, since moving entries of byName later would make
    // them point at the wrong symbols.
    for (std::size_t i = 0; i < byAddress.size(); ++i)
        byAddress[i] = static_cast<std::int32_t>(i);
    const std::vector<SymbolEntry> &names = lku->byName;
    // The stable sort keeps symbols that share a start in name order.
    std::stable_sort(byAddress.begin(), byAddress.end(), [&](std::int32_t a, std::int32_t b) {
        const SymbolEntry &x = names[static_cast<std::size_t>(a)], &y = names[static_cast<std::size_t>(b)];
        return x.section != y.section ? x.section < y.section : x.start < y.start;
    });
    // Each symbol runs up to the next start in its section, and the last one to the section's end.
    // Of several with one start, all but the last cover just that offset. For starts 0, 0 and 16
    // in a section of size 40, the ends are 0, 15 and 39.
    for (std::size_t i = 0; i < byAddress.size(); ++i) {
        SymbolEntry &s = lku->byName[static_cast<std::size_t>(byAddress[i])];
        const SymbolEntry *next =
            i + 1 < byAddress.size() ? &names[static_cast<std::size_t>(byAddress[i + 1])] : nullptr;
        if (next && next->section == s.section)
            s.end = next->start == s.start ? s.start : Add(next->start, -1);
        else
            s.end = Add(s.end, -1); // the section's size - 1
    }
    // -1 stands for no function block, and IddFunctionBlockOfSymbol passes it on as its own
    // failure value.
    lku->functionBlocks.assign(lku->byName.size(), -1);

    // Compilation units, one per module-map entry.
    for (std::int32_t index = 0; index < moduleCount; ++index) {
        const FileModule &m = tables.modules[static_cast<std::size_t>(index)];
        auto unit = std::make_unique<SourceUnit>();
        unit->scuId = db.scuBase + index;
        unit->objectFile = m.objectFile;
        // A linker-generated module keeps null for its path, source file, command line and
        // directory, so users of these fields must allow for null.
        bool generated = std::strcmp(m.sourceFile, kLinkerGenerated) == 0;
        if (!generated) {
            unit->path = m.path;
            unit->sourceFile = m.sourceFile;
            unit->commandLine = m.commandLine;
            unit->commandDirectory = m.commandDirectory;
        }
        // The test reads the row and not the unit, whose command line may be null at this point.
        unit->vxLink = std::strcmp(m.commandLine, kVxLinkCommand) == 0;
        unit->debugFileDefaulted = m.debugFile[0] == '\0';
        unit->debugFile = unit->debugFileDefaulted ? lku->fileName : m.debugFile;
        unit->debugOffset = m.debugOffset;
        if (m.patchOffset != -1) {
            // The offset and length come from the file: they must lie inside the patch data.
            auto size = static_cast<std::int64_t>(tables.patch.size());
            // The sum is taken in 64 bits, as two large 32-bit values could wrap and pass the
            // test. With 100 bytes of patch data, offset 90 with length 10 passes and length 11
            // does not.
            if (m.patchOffset < 0 || m.patchLength < 0 || std::int64_t{m.patchOffset} + m.patchLength > size)
                ErrorFatal(kFormatError, "%s: Invalid patch data for module %s", fileName, m.objectFile);
            auto from = tables.patch.begin() + m.patchOffset;
            unit->patch.assign(from, from + m.patchLength);
        }
        std::int32_t section = Add(m.section, db.sectionBase);
        unit->ranges.push_back({unit->scuId, section, m.codeStart, m.codeEnd});
        // Just code sections give a code size; elsewhere it stays 0. Both offsets are inclusive,
        // hence the 1: code from 16 to 47 has a size of 32.
        if (SectionKind(tables.Section(m.section)->type) == kCodeSectionKind)
            unit->codeSize = Add(Sub(m.codeEnd, m.codeStart), 1);
        unit->startCodeAddress = tables.startCodeAddress;
        unit->wordBits = tables.wordSize * 8;
        unit->linkedUnit = lku.get();
        unit->version = {unit->scuId, 2, 1, 0};
        lku->units.push_back(std::move(unit));
    }

    // Rings: the units of one compilation unit that the linker split over several entries.
    for (std::size_t i = 0; i < lku->units.size(); ++i) {
        SourceUnit *first = lku->units[i].get();
        if (first->ring)
            continue;
        SourceUnit *last = first;
        for (std::size_t j = i + 1; j < lku->units.size(); ++j) {
            SourceUnit *u = lku->units[j].get();
            if (!u->ring && u->objectFile == first->objectFile && u->sourceFile == first->sourceFile &&
                u->path == first->path) {
                last->ring = u;
                last = u;
            }
        }
        last->ring = first;
    }
    return lku;
}

} // namespace

bool OpenDebugFile(const char *name, std::string &why) {
    // Looked at, then opened without waiting, before the file module opens it by the same name.
    std::string path = FindUserFileOnSearchPath(name);
    if (path.empty()) {
        why = "there is no such file";
        return false;
    }
    int fd = OpenUserFileDescriptor(path, why);
    if (fd < 0)
        return false;
    struct stat status {};
    // A size equal to the limit still passes. If fstat fails, the size is taken as acceptable and
    // FileOpen decides.
    const bool larger =
        ::fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) > kUserFileLimit;
    ::close(fd);
    if (larger) {
        why = "it is larger than " + std::to_string(kUserFileLimit) + " bytes";
        return false;
    }
    if (!FileOpen(name)) {
        why = "it could not be opened";
        return false;
    }
    return true;
}

IddDatabase &Database() {
    static IddDatabase database;
    return database;
}

LinkedUnit *FindLinkedUnit(std::int32_t lkuId) {
    for (const auto &lku : Database().units)
        if (lku->lkuId == lkuId)
            return lku.get();
    return nullptr;
}

// A binary search of the index table, so a unit can be found only once RebuildIndexTables has run
// with its linked unit in the list.
SourceUnit *FindSourceUnit(std::int32_t scuId) {
    const std::vector<SourceUnit *> &scus = Database().scus;
    auto it = std::lower_bound(scus.begin(), scus.end(), scuId,
                               [](const SourceUnit *u, std::int32_t id) { return u->scuId < id; });
    return it != scus.end() && (*it)->scuId == scuId ? *it : nullptr;
}

// Collects pointers to the units, ranges and sections where they lie, then sorts them for the
// binary searches. Growing a unit's ranges or a linked unit's sections afterwards could move the
// elements and leave the pointers dangling, so such a change needs another rebuild.
void RebuildIndexTables() {
    IddDatabase &db = Database();
    db.scus.clear();
    db.sectionsById.clear();
    db.codeRanges.clear();
    for (const auto &lku : db.units) {
        for (const auto &unit : lku->units) {
            db.scus.push_back(unit.get());
            for (const CodeRange &range : unit->ranges)
                db.codeRanges.push_back(&range);
        }
        for (const SectionEntry &section : lku->sections)
            db.sectionsById.push_back(&section);
    }
    std::sort(db.scus.begin(), db.scus.end(), [](auto *a, auto *b) { return a->scuId < b->scuId; });
    std::sort(db.sectionsById.begin(), db.sectionsById.end(), [](auto *a, auto *b) { return a->id < b->id; });
    // Starting from the table in id order, the stable sort leaves sections that share an address
    // in order of id.
    db.sectionsByAddress = db.sectionsById;
    std::stable_sort(db.sectionsByAddress.begin(), db.sectionsByAddress.end(),
                     [](auto *a, auto *b) { return a->address < b->address; });
    db.sectionsByUnit = db.sectionsById;
    std::stable_sort(db.sectionsByUnit.begin(), db.sectionsByUnit.end(), [](auto *a, auto *b) {
        return a->lkuId != b->lkuId ? a->lkuId < b->lkuId : a->address < b->address;
    });
    std::stable_sort(db.codeRanges.begin(), db.codeRanges.end(), [](auto *a, auto *b) {
        return a->section != b->section ? a->section < b->section : a->first < b->first;
    });
}

// Returns the new linked unit's id, or -1 when the file could not be read or its tables were
// refused.
std::int32_t IddLoad(const char *debugFileName) {
    IddDatabase &database = Database();
    if (!database.handlerInstalled) {
        // Running out of memory first unloads compilation units.
        AllocSetOutOfMemory([](int) {
            if (!IddFreeSomeMemory())
                FatalError("Out of memory - Have freed all I can - sorry");
        });
        database.handlerInstalled = true;
    }
    // Declared outside the guarded region, so that the results can be used after it.
    std::unique_ptr<LinkedUnit> lku;
    DebugFileTables tables;
    int failed = GuardedRegion([&] {
        ReadDebugFileTables(debugFileName, tables);
        lku = MakeLinkedUnit(debugFileName, tables);
    });
    // Reached on success and failure alike, so the file module is not left with this file open.
    FileClose();
    if (failed)
        return -1;
    IddDatabase &db = Database();
    std::int32_t id = lku->lkuId;
    db.units.insert(db.units.begin(), std::move(lku));
    // The bases move past the ids just given out. After a first file with 3 modules and a highest
    // section id of 4, the next file's SCU ids start at 3 and its section ids at 5.
    db.scuBase += static_cast<std::int32_t>(tables.modules.size());
    db.sectionBase = Add(db.sectionBase, Add(tables.highestSection, 1));
    RebuildIndexTables();
    ++db.nextLkuId;
    return id;
}

// Returns 1, or 0 with the database error when the id is unknown. Pointers got from the linked
// unit, such as those of IddSymbolTable, are dead afterwards.
int IddUnload(std::int32_t lkuId) {
    IddDatabase &db = Database();
    auto it =
        std::find_if(db.units.begin(), db.units.end(), [&](const auto &lku) { return lku->lkuId == lkuId; });
    if (it == db.units.end()) {
        ErrorSet(7, "Invalid lku id (%d)", lkuId);
        return 0;
    }
    // The loaded information is given up while the units and their rings still exist. After the
    // erase the index tables point at destroyed objects, so no lookup may come before the rebuild.
    for (const auto &unit : (*it)->units)
        IddUnloadUnit(*unit);
    db.units.erase(it);
    RebuildIndexTables();
    return 1;
}
