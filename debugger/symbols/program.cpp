/*
 * Keeps the programs known to the debugger and answers questions about their code by joining the
 * debug-information database with the place of each section in the target. A DebugProgram loads
 * its debug file under the id lkuId and makes a ProgramSection for each section there; the
 * database works with offsets in a section, and adding the section's start gives a target address.
 * Symbols must be loaded before lookups that use lkuId, which RequireSymbols checks. ProgramList
 * owns the programs in slots whose index is the program id, and programHooks passes word to the
 * event and frame code when a program or its sections go.
 */
#include "debugger/symbols/program.h"

#include <algorithm>
#include <cstring>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/programhooks.h"
#include "support/base/byteorder.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/trace.h"

// Until other functions are assigned, the event and frame hooks do nothing and report no failed
// events, so programs can be made and deleted without them. Evaluating an address has no harmless
// default and raises error 19. The initialisers must stay in the order of the members'
// declaration.
ProgramHooks programHooks = {
    .removeProgramEvents = [](DebugProgram *) {},
    .updateProgramEvents = [](DebugProgram *) { return std::vector<int>(); },
    .forgetProgramFrames = [](DebugProgram *) {},
    .updateSpaceEvents = [](AddressSpace *) { return std::vector<int>(); },
    .purgeEvents = [] {},
    .evaluateAddress = [](const char *, std::uint32_t *, std::uint32_t *) { DebugError(19); },
};

// The message goes in as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void RaiseDatabaseError() { DebugError(22, "%s", ErrorMessage); }

// ---- ProgramSection ----

void ProgramSection::Relocate(std::uint32_t newStart) {
    // The end has to be worked out first, while start still holds the old value. A section 0x100 -
    // 0x180 moved to 0x400 ends at 0x480.
    end = newStart + (end - start);
    start = newStart;
}

std::string ProgramSection::Describe() const {
    return "section: " + name + " " + FormatHex32(start) + " - " + FormatHex32(end) + "\n";
}

// The database is asked by offset from start, so it needs no change when the section is relocated.
// The address should lie in the section, as the subtraction does not check it. On 0 neither output
// has been written.
int ProgramSection::LocateCode(std::uint32_t address, std::int32_t *scuId, std::int32_t *blockId) const {
    auto offset = static_cast<std::int32_t>(address - start);
    std::int32_t scu = IddScuOfAddress(sectionId, offset);
    if (scu == -1)
        return 0;
    std::int32_t block = IddBlockOfAddress(scu, sectionId, offset);
    if (block == -1)
        return 0;
    *scuId = scu;
    *blockId = block;
    return 1;
}

// Returns 0 when the database has no unit or block for the address, and raises when a block it
// named cannot be read. Outside a line range the position names just the object file. The function
// name is empty when no enclosing block is a function definition.
int ProgramSection::LocateAddress(std::uint32_t address, ScopePath *position, std::string *function) const {
    std::int32_t scu = -1, id = -1;
    if (!LocateCode(address, &scu, &id))
        return 0;
    DebugBlock block;
    if (!IddBlock(scu, id, &block))
        RaiseDatabaseError();
    if (block.kind == DebugBlock::kLineRange) {
        *position = block.position;
    } else {
        IddScuInfo unit{};
        IddScu(scu, &unit);
        const std::int32_t none = 0;
        *position = ScopePath(unit.objectFile, &none, 0, 0);
    }
    // The outermost function on the way to the root.
    function->clear();
    for (std::int32_t parent = block.parent; parent >= 0;) {
        DebugBlock up;
        if (!IddBlock(scu, parent, &up))
            return 0;
        // Each function met on the way up overwrites the one before, so the last to be stored is
        // the outermost. For a block in g, itself nested in f, the name is first "g" and then "f".
        if (up.kind == DebugBlock::kDefinition && up.definition == DebugBlock::kFunctionDef)
            *function = up.name ? up.name : "";
        parent = up.parent;
    }
    return 1;
}

// ---- DebugProgram ----

DebugProgram::DebugProgram(const char *name, AddressSpace *space_, int argumentCount, const char *const *args)
    : space(space_) {
    // Everything from the first ".lku" on is replaced: "demo.lku" has its debug information in
    // "demo.dbg". A name with ".dbg" alone serves for both files, and then one file mark is
    // enough. Symbols are not loaded here; that is left to the code that makes the program.
    std::string text = name;
    if (std::size_t at = text.find(".lku"); at != std::string::npos) {
        lkuName = text;
        debugFileName = text.substr(0, at) + ".dbg";
    } else if (text.find(".dbg") != std::string::npos) {
        lkuName = debugFileName = text;
    } else {
        DebugError(31, "only .lku and .dbg file extensions supported");
    }
    imageMark = InputFileMark(lkuName, "program file");
    if (debugFileName != lkuName)
        debugFileMark = InputFileMark(debugFileName, "debug information file");
    for (int i = 0; i < argumentCount; ++i)
        arguments.emplace_back(args[i]);
}

// The hooks run while the sections and names still exist, since members are destroyed after this
// body.
DebugProgram::~DebugProgram() {
    if (symbolsLoaded)
        IddUnload(lkuId);
    programHooks.removeProgramEvents(this);
    programHooks.forgetProgramFrames(this);
}

// Sections are gathered in a local list and stored after the last has been read, so an error
// leaves the program's fields as they were. It does not release symbols loaded earlier;
// ReloadSymbols does that first.
void DebugProgram::LoadSymbols() {
    std::int32_t id = IddLoad(debugFileName.c_str());
    if (id < 0)
        RaiseDatabaseError();
    std::vector<std::unique_ptr<ProgramSection>> made;
    std::int32_t count = IddSectionCount(id);
    for (std::int32_t i = 0; i < count; ++i) {
        SectionEntry entry{};
        if (!IddSectionByIndex(id, i, &entry)) {
            // The id is not stored in the program yet, so nothing else would unload it.
            IddUnload(id);
            RaiseDatabaseError();
        }
        auto section = std::make_unique<ProgramSection>();
        section->name = entry.name;
        section->start = static_cast<std::uint32_t>(entry.address);
        // The end is exclusive: address 0x1000 with size 0x80 gives 0x1080, which is already
        // outside.
        section->end = section->start + static_cast<std::uint32_t>(entry.size);
        section->code = entry.kind == kCodeSectionKind;
        section->sectionId = entry.id;
        section->program = this;
        made.push_back(std::move(section));
    }
    lkuId = id;
    sections = std::move(made);
    symbolsLoaded = 1;
}

// The image is written again just for a program that LoadImage has started; others, such as trap
// handler programs, get fresh symbols alone.
void DebugProgram::Reload(bool dropSymbolErrors) {
    if (started)
        LoadImage();
    ReloadSymbols(dropSymbolErrors);
}

// The old symbols go before the new are read, so a failed load leaves the program without symbols
// or sections and RequireSymbols raises from then on. New sections stand at the debug file's
// addresses, so an earlier Relocate has to be done again.
void DebugProgram::ReloadSymbols(bool dropSymbolErrors) {
    if (symbolsLoaded) {
        IddUnload(lkuId);
        symbolsLoaded = 0;
        lkuId = -1;
    }
    // Frames must not keep the sections that go now.
    programHooks.forgetProgramFrames(this);
    sections.clear();
    if (!dropSymbolErrors)
        LoadSymbols();
    else
        GuardedRegion([&] { LoadSymbols(); });
}

std::string DebugProgram::Describe(int detail) {
    std::string head = FormatText("program %d %s in space %d", programid, lkuName.c_str(), space->spaceid);
    if (!detail)
        return head + "\n";
    std::uint32_t id = 0;
    std::string unique = UniqueId(&id) ? ", unique id " + FormatHex32(id) : ", unique id not present";
    return (enabled ? "" : "disabled ") + head + unique + "\n";
}

// Reads the word at the symbol _QV_ProgramIdentifier from target memory. Missing symbols, a
// missing name and a failed read all give 0 with *id unchanged, so Describe can say "not present"
// instead of raising.
int DebugProgram::UniqueId(std::uint32_t *id) {
    std::uint32_t word = 0;
    int found = 0;
    int failed = GuardedRegion([&] {
        SymbolEntry symbol{};
        // The exact search is used because LookupSymbol would also accept a longer name that
        // starts this way. The return leaves just the lambda, with found still 0.
        if (!FindSymbolExact("_QV_ProgramIdentifier", &symbol))
            return;
        std::uint32_t address = 0, size = 0;
        int code = 0;
        SymbolInfo(symbol, &address, &code, &size);
        word = space->memory->PeekWord(address, 0);
        found = 1;
    });
    if (failed || !found)
        return 0;
    *id = word;
    return 1;
}

ProgramSection *DebugProgram::FindSectionByName(const char *name) {
    for (const auto &section : sections)
        if (section->name == name)
            return section.get();
    return nullptr;
}

// An unknown id raises, unlike an unknown name in FindSectionByName, so callers use the result
// without a test.
ProgramSection *DebugProgram::FindSectionById(std::int32_t sectionId) {
    for (const auto &section : sections)
        if (section->sectionId == sectionId)
            return section.get();
    DebugError(30, "to database section id %d", sectionId);
}

std::uint32_t DebugProgram::SectionBase(std::int32_t sectionId) {
    RequireSymbols();
    return FindSectionById(sectionId)->start;
}

ProgramSection *DebugProgram::FindSectionAt(int spaceId, std::uint32_t address) {
    if (space->spaceid != spaceId)
        return nullptr;
    // An empty section holds no address, as start equals end. The first section that fits is
    // taken, without the search for an inner one that ProgramList::FindSection makes.
    for (const auto &section : sections)
        if (section->start <= address && address < section->end)
            return section.get();
    return nullptr;
}

void DebugProgram::RequireSymbols() const {
    if (!symbolsLoaded)
        DebugError(39, "symbolic debug info not loaded");
}

// The name must match the recorded source name to the letter. Units without a source name are
// passed over, and no match raises error 9.
std::int32_t DebugProgram::FindScuBySource(const char *sourceFile) {
    RequireSymbols();
    std::int32_t count = IddScuCount(lkuId);
    for (std::int32_t i = 0; i < count; ++i) {
        IddScuInfo unit{};
        if (!IddScuByIndex(lkuId, i, &unit))
            RaiseDatabaseError();
        if (unit.sourceFile && std::strcmp(unit.sourceFile, sourceFile) == 0)
            return unit.scuId;
    }
    DebugError(9, "%s", sourceFile);
}

void DebugProgram::StatementRange(const ScopePath &position, std::uint32_t *first, std::uint32_t *last,
                                  std::int32_t *scuId, std::int32_t *blockId) {
    std::int32_t scu = FindScuBySource(position.Name() ? position.Name() : "");
    std::int32_t id = IddBlockOfPosition(scu, position);
    if (id == -1)
        DebugError(6, "no code here");
    DebugBlock block;
    if (!IddBlock(scu, id, &block))
        RaiseDatabaseError();
    // Block bounds are offsets in their section. With the section at 0x1000, offsets 0x10 and 0x1C
    // become 0x1010 and 0x101C, and a relocated section gives its new place.
    std::uint32_t base = SectionBase(block.section);
    *first = base + static_cast<std::uint32_t>(block.first);
    *last = base + static_cast<std::uint32_t>(block.last);
    *scuId = scu;
    *blockId = id;
}

// Finds the first code at or after the position, so a line without code leads to the next one that
// has some. With blocks at 10, 14 and 14, position 12 gives the second block at 14. When nothing
// follows, the error is raised with *blockId at -1.
void DebugProgram::FindBlockAtPosition(const ScopePath &position, std::int32_t *scuId,
                                       std::int32_t *blockId) {
    std::int32_t scu = FindScuBySource(position.Name() ? position.Name() : "");
    *scuId = scu;
    *blockId = -1;
    const DebugBlock *block = IddBlockFirst(scu);
    if (!block)
        DebugError(6, "no code here");
    const DebugBlock *best = nullptr;
    for (; block; block = IddBlockNext(scu, block)) {
        bool candidate = block->kind == DebugBlock::kLineRange || block->kind == DebugBlock::kDefinition;
        if (!candidate || !PrecedesOrEqual(position, block->position))
            continue;
        // The earliest position; of equal positions the later block.
        if (!best || PrecedesOrEqual(block->position, best->position))
            best = block;
    }
    // For a function definition the body is handed out in place of the definition block.
    if (!best)
        DebugError(6);
    *blockId = best->kind == DebugBlock::kDefinition && best->definition == DebugBlock::kFunctionDef
                   ? best->body
                   : best->id;
}

void DebugProgram::FunctionBlockOfSymbol(const SymbolEntry &symbol, std::int32_t *scuId,
                                         std::int32_t *blockId) {
    *scuId = symbol.scuId;
    *blockId = IddFunctionBlockOfSymbol(symbol);
}

// An exact name wins over a prefix. Failing that, a prefix with a single match is accepted: "ma"
// finds "main" if nothing else starts so. No match gives 0, and several are listed before error 47
// is raised. A name such as "ma\2" picks the second match.
int DebugProgram::LookupSymbol(const char *name, SymbolEntry *symbol) {
    RequireSymbols();
    if (const char *slash = std::strchr(name, '\\')) {
        std::string prefix(name, slash);
        std::int32_t n = 0;
        ParseNumber(slash + 1, &n);
        if (!IddSymbolByPrefix(lkuId, prefix.c_str(), n, symbol))
            DebugError(4, "%s/%s in symbol table", prefix.c_str(), slash + 1);
        return 1;
    }
    if (IddSymbolByName(lkuId, name, symbol) >= 0)
        return 1;
    std::int32_t count = IddSymbolPrefixCount(lkuId, name);
    if (count == 1)
        return IddSymbolByPrefix(lkuId, name, 1, symbol);
    if (count == 0)
        return 0;
    std::string previous;
    // Numbers run from 1 and are printed in the form that the branch for the backslash accepts, so
    // a listed name can be typed back.
    for (std::int32_t n = 1; n <= count; ++n) {
        SymbolEntry candidate{};
        if (!IddSymbolByPrefix(lkuId, name, n, &candidate))
            continue;
        // Two candidates of one name (a static function named as a global one) are told apart.
        const char *source = previous == candidate.name ? SymbolSource(candidate) : nullptr;
        DebugOutput(FormatText("  %s\\%d => %s%s%s\n", name, n, candidate.name, source ? ":" : "",
                               source ? source : ""));
        previous = candidate.name;
    }
    DebugError(47, "%s", name);
}

// Null when the symbol belongs to no unit or the unit cannot be read, so callers must test the
// result.
const char *SymbolSource(const SymbolEntry &symbol) {
    IddScuInfo unit{};
    if (symbol.scuId != -1 && IddScu(symbol.scuId, &unit))
        return unit.sourceFile;
    return nullptr;
}

int DebugProgram::FindSymbolExact(const char *name, SymbolEntry *symbol) {
    RequireSymbols();
    return IddSymbolByName(lkuId, name, symbol) >= 0;
}

// A symbol's end is inclusive, unlike a section's: start 0x20 and end 0x2F give a size of 16. The
// address follows the section's present start, so it is right after a Relocate too.
void DebugProgram::SymbolInfo(const SymbolEntry &symbol, std::uint32_t *address, int *code,
                              std::uint32_t *size) {
    *address = SectionBase(symbol.section) + static_cast<std::uint32_t>(symbol.start);
    *code = symbol.kind == kCodeSymbol;
    *size = static_cast<std::uint32_t>(symbol.end) - static_cast<std::uint32_t>(symbol.start) + 1;
}

// Turns the 0 that LookupSymbol gives for an unknown name into error 4.
void DebugProgram::FindSymbol(const char *name, std::uint32_t *address, int *code, std::uint32_t *size) {
    SymbolEntry symbol{};
    if (!LookupSymbol(name, &symbol))
        DebugError(4, "%s in symbol table", name);
    SymbolInfo(symbol, address, code, size);
}

// ---- ProgramList ----

ProgramList &Programs() {
    // Never torn down at the end of the process: deleting a program unloads it from the debug
    // information and tells the event and task lists, which may be gone by then. Programs are
    // deleted with their spaces and by the commands; at the end the process takes what is left.
    static ProgramList *list = new ProgramList;
    return *list;
}

// The lowest empty slot is used again, so with programs 0 and 2 present the next gets id 1. An id
// can therefore come to name another program after a Delete.
void ProgramList::Add(std::unique_ptr<DebugProgram> program) {
    auto slot = std::find(slots_.begin(), slots_.end(), nullptr);
    // Growing the vector may move its storage, so the iterator returned by insert replaces the old
    // one.
    if (slot == slots_.end())
        slot = slots_.insert(slots_.end(), nullptr);
    program->programid = static_cast<int>(slot - slots_.begin());
    *slot = std::move(program);
}

// Null both for an id out of range and for a slot emptied by Delete.
DebugProgram *ProgramList::Find(int programid) const {
    if (programid < 0 || programid >= Count())
        return nullptr;
    return slots_[static_cast<std::size_t>(programid)].get();
}

DebugProgram *ProgramList::Get(int programid) const {
    DebugProgram *program = Find(programid);
    if (!program)
        DebugError(0, "%d", programid);
    return program;
}

DebugProgram *ProgramList::Current() const {
    int id = -1;
    DebugContext *context = Spaces().context.get();
    if (!context || !context->GetProgram(&id))
        DebugError(0, "program not defined");
    return Get(id);
}

// An unknown id raises before anything is changed. The selection is cleared first so that it does
// not point at an empty slot, and the slot itself stays, which keeps the ids of the other
// programs.
void ProgramList::Delete(int programid) {
    Get(programid);
    DebugContext *context = Spaces().context.get();
    int selected = -1;
    if (context && context->GetCurrentProgram(&selected) && selected == programid)
        context->ClearCurrentProgram();
    // The slot is emptied first, so that what the destructor calls no longer finds the program.
    std::unique_ptr<DebugProgram> program = std::move(slots_[static_cast<std::size_t>(programid)]);
}

// Does nothing when no program is selected, where Current would raise.
void ProgramList::DeleteCurrent() {
    int id = -1;
    DebugContext *context = Spaces().context.get();
    if (context && context->GetProgram(&id) && Find(id))
        Delete(id);
}

// Programs go one by one through Delete, so each destructor finds a consistent list. Clearing the
// slots afterwards makes ids start from 0 again.
void ProgramList::DeleteAll() {
    for (int id = 0; id < Count(); ++id)
        if (Find(id))
            Delete(id);
    slots_.clear();
    if (DebugContext *context = Spaces().context.get())
        context->ClearCurrentProgram();
}

// Programs hold a bare pointer to their space, so this must be done before the space is destroyed.
void ProgramList::DeleteSpace(AddressSpace *space) {
    for (int id = 0; id < Count(); ++id)
        if (DebugProgram *program = Find(id); program && program->space == space)
            Delete(id);
}

// With enabledOnly the selected program comes first, if it is enabled, and the others follow in id
// order; otherwise it is id order alone. The list holds bare pointers and is not kept up to date,
// so a program deleted during a walk must not be touched again.
std::vector<DebugProgram *> ProgramList::Programs(bool enabledOnly) const {
    std::vector<DebugProgram *> list;
    DebugProgram *selected = nullptr;
    int id = -1;
    DebugContext *context = Spaces().context.get();
    if (enabledOnly && context && context->GetCurrentProgram(&id) && (selected = Find(id)) &&
        selected->enabled)
        list.push_back(selected);
    for (const auto &slot : slots_) {
        DebugProgram *program = slot.get();
        if (program && program != selected && (!enabledOnly || program->enabled))
            list.push_back(program);
    }
    return list;
}

// Where sections overlap, the inner one is wanted. With 0x1000 - 0x2000 found first, 0x1400 -
// 0x1800 replaces it, but 0x1000 - 0x1800 does not, since it shares the start. In a tie the
// earlier candidate stays, which favours the selected program.
ProgramSection *ProgramList::FindSection(int spaceId, std::uint32_t address) const {
    ProgramSection *best = nullptr;
    for (DebugProgram *program : Programs(true)) {
        if (program->space->spaceid != spaceId)
            continue;
        for (const auto &section : program->sections) {
            if (!(section->start <= address && address < section->end))
                continue;
            // A later candidate wins only when it lies strictly inside the best one.
            if (!best || (section->start > best->start && section->end < best->end))
                best = section.get();
        }
    }
    return best;
}

// ---- Trap handler programs ----

void RelocateDefaultSections(DebugProgram &program, std::uint32_t codeBase, std::uint32_t dataBase,
                             std::uint32_t bssBase) {
    const struct {
        std::uint32_t base;
        const char *section;
        const char *warning;
    } rows[] = {
        {codeBase, "def_code", "warning: no code section\n"},
        {dataBase, "def_data", "warning: no data section\n"},
        {bssBase, "def_bss", "warning: no bss section\n"},
    };
    for (const auto &row : rows) {
        // A base of 0 means that the section is left where it is, without a warning.
        if (row.base == 0)
            continue;
        if (ProgramSection *section = program.FindSectionByName(row.section))
            section->Relocate(row.base);
        else
            InfoPrintf("%s", row.warning);
    }
}

// The user pointer must be the AddressSpace. A program already known for the space under this
// debug file is used again and just has its sections moved. No image is written here.
void TrapHandlerProgramLoaded(void *user, const char *name, std::uint32_t codeBase, std::uint32_t dataBase,
                              std::uint32_t bssBase) {
    auto *space = static_cast<AddressSpace *>(user);
    // The trap handler service calls from inside its own work: a program that cannot be made is
    // left out, its error recorded, rather than unwinding through the service.
    GuardedRegion([&] {
        DebugProgram *program = nullptr;
        for (DebugProgram *p : Programs().Programs(false))
            if (!program && p->space == space && p->debugFileName == name)
                program = p;
        if (!program) {
            auto made = std::make_unique<DebugProgram>(name, space);
            // Called directly, without ReloadSymbols(true), so that a failure leaves the guarded
            // region before Add and the list gets no program without symbols.
            made->LoadSymbols();
            program = made.get();
            Programs().Add(std::move(made));
        }
        RelocateDefaultSections(*program, codeBase, dataBase, bssBase);
    });
}
