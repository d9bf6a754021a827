// The symbol, module and search-path commands: symbols, modules, searchpath, sizeof, addressof.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/statement.h"
#include "debugger/symbols/symbols.h"
#include "memory/memorysegment.h"
#include "support/base/byteorder.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"

const char kSymbolsHelp[] = "symbols [partname] -f[unctions] -v[ariables] -m[odule] module\n"
                            "  list the linker symbols of the current program\n";
const char kModulesHelp[] = "modules [programid] [module] -a[ll] -d[ebuginfo] -r[awdebuginfo]\n"
                            "  list the modules of a program, or the details of one module\n";
const char kSearchpathHelp[] = "searchpath [pathname] -r[eset] -c[lear]\n"
                               "  add a directory to the search path, list, reset or clear it\n";
const char kSizeofHelp[] = "sizeof name -q[uiet]\n  size in bytes of a memory segment, section or object\n";
const char kStatementHelp[] =
    "statement address\n  source position and function of the code at the address\n";
const char kAddressofHelp[] = "addressof name -i[gnoreerror] -q[uiet]\n"
                              "  address of a number, memory segment, section or object\n";

namespace {

// An option spec with no argument: only its presence is recorded. In the tables below the short
// and long spellings of an option name the same variable, so the handlers test one value whichever
// was typed.
constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

// The context program, or none.
DebugProgram *ContextProgram() {
    // A null result has three causes: no context, a context without a program, or an id that the
    // program list does not know. Callers test for null rather than for an id of -1.
    int id = -1;
    DebugContext *context = Spaces().context.get();
    return context && context->GetProgram(&id) ? Programs().Find(id) : nullptr;
}

// The first address and the size of a statement's code in the context program.
void StatementCode(const char *text, std::uint32_t *first, std::uint32_t *size) {
    ScopePath position = ParseStatement(text);
    std::uint32_t last = 0;
    std::int32_t scu = -1, block = -1;
    // StatementRange gives the last address as part of the code, hence the + 1 below: a first of
    // 0x100 and a last of 0x10f make a size of 0x10.
    Programs().Current()->StatementRange(position, first, &last, &scu, &block);
    *size = last - *first + 1;
}

// A program section of the context program by name: its start and size. Without a context program
// error 4 (the argument names no memory segment either).
ProgramSection *ContextSection(const char *name) {
    DebugProgram *program = ContextProgram();
    // This relies on DebugError not returning, because the next line dereferences program. A null
    // return therefore means only that the program has no section of that name, and the callers go
    // on to evaluate the name instead.
    if (!program)
        DebugError(4, "can't find memory segment %s", name);
    return program->FindSectionByName(name);
}

} // namespace

// Walks the linker symbols in name order and collects one line for each that passes two filters,
// first the kind and then the name prefix or module. The text is printed once at the end, so a
// database error part way through prints no partial list.
void SymbolsCommand() {
    std::int32_t functions = 0, variables = 0, hasModule = 0;
    const char *module = nullptr;
    const char *part = nullptr;
    const CLArgSpec partSpec[] = {{kCLArgString, &part}};
    const CLArgForm forms[] = {{0, nullptr}, {1, partSpec}};
    const CLOption options[] = {
        {"f", &functions, kFlag},
        {"functions", &functions, kFlag},
        {"v", &variables, kFlag},
        {"variables", &variables, kFlag},
        {"m", &hasModule, {kCLArgString, &module}},
        {"module", &hasModule, {kCLArgString, &module}},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    // clparseargs returns the index of the form that matched, so 1 is the form with a partname.
    // Only then has part been given a value.
    bool partGiven = clparseargs(&descriptor, 0, nullptr) == 1;
    theDebugger->commandTable->EnterCommand("symbols");
    DebugProgram *program = Programs().Current();
    program->RequireSymbols();
    // Naming neither kind means both; otherwise every symbol would be filtered out below.
    if (!functions && !variables)
        functions = variables = 1;

    std::int32_t count = IddSymbolCount(program->lkuId);
    std::string text;
    const char *previous = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        SymbolEntry symbol{};
        if (!IddSymbolByNameOrder(program->lkuId, i, &symbol))
            RaiseDatabaseError();
        // Any kind other than kCodeSymbol counts as a variable here.
        if (!(symbol.kind == kCodeSymbol ? functions : variables))
            continue;
        const char *source = SymbolSource(symbol);
        // A partname takes precedence over -module, which is then ignored. The partname is a
        // case-sensitive prefix: "print_" lists print_a and print_b. A symbol without a source
        // can't match a module.
        bool listed = partGiven   ? std::strncmp(symbol.name, part, std::strlen(part)) == 0
                      : hasModule ? source != nullptr && std::strcmp(source, module) == 0
                                  : true;
        if (!listed)
            continue;
        // Function names that already carry a parameter list are left alone: "main" is shown as
        // "main()", while "calc(int)" gets no suffix.
        const char *suffix = symbol.kind == kCodeSymbol && !std::strchr(symbol.name, '(') ? "()" : "";
        // Name order puts equal names next to each other, so comparing with the last listed name
        // is enough. The first of a group is printed bare and the later ones get their source: two
        // functions named helper give "helper()" and then "helper:util.c()", if the second comes
        // from util.c.
        if (previous && std::strcmp(previous, symbol.name) == 0 && source)
            text += FormatText("%s:%s%s\n", symbol.name, source, suffix);
        else
            text += FormatText("%s%s\n", symbol.name, suffix);
        // Only the pointer is kept, so the name must stay valid after the next symbol has been
        // fetched. Symbols that were filtered out don't reach this line and don't count as the
        // previous one.
        previous = symbol.name;
    }
    DebugOutput(text);
}

// Gathers the units that have code and a source name, then either lists their names in sorted
// order or prints the details of those whose source equals the given module. A module that matches
// no unit prints nothing and raises no error here.
void ModulesCommand() {
    std::int32_t id = 0, all = 0;
    const char *module = nullptr;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgSpec moduleSpec[] = {{kCLArgString, &module}};
    const CLArgSpec bothSpec[] = {{kCLArgInt, &id}, {kCLArgString, &module}};
    // The order matters, since the handler tests the returned index: 0 no argument, 1 a programid,
    // 2 a module, 3 both.
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}, {1, moduleSpec}, {2, bothSpec}};
    std::int32_t debugInfo = 0, rawDebugInfo = 0;
    const CLOption options[] = {{"a", &all, kFlag},          {"all", &all, kFlag},
                                {"d", &debugInfo, kFlag},    {"debuginfo", &debugInfo, kFlag},
                                {"r", &rawDebugInfo, kFlag}, {"rawdebuginfo", &rawDebugInfo, kFlag}};
    const CLArgDescriptor descriptor = {4, forms, static_cast<int>(std::size(options)), options};
    int form = clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("modules");
    // Only forms 1 and 3 set id. For the other two it still holds its initial 0, which must not be
    // taken for a request for program 0.
    DebugProgram *program = form == 1 || form == 3 ? Programs().Get(id) : Programs().Current();
    program->RequireSymbols();

    std::vector<IddScuInfo> units;
    std::int32_t count = IddScuCount(program->lkuId);
    for (std::int32_t i = 0; i < count; ++i) {
        IddScuInfo unit{};
        if (!IddScuByIndex(program->lkuId, i, &unit))
            RaiseDatabaseError();
        // Dropping units without a source name here lets the code below build strings from
        // sourceFile and compare it with no null check.
        if (unit.codeSize != 0 && unit.sourceFile)
            units.push_back(unit);
    }
    if (!module) {
        std::vector<std::string> names;
        for (const IddScuInfo &unit : units)
            names.emplace_back(unit.sourceFile);
        // Sorted as byte strings, so upper-case names come before lower-case ones. Duplicates
        // stay: two units with the same source give two lines.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string &name : names)
            text += name + "\n";
        DebugOutput(text);
        return;
    }
    // A leading '<' marks a statement, which can also carry a position inside the module. Any
    // other text is taken whole as the module name.
    ScopePath position = module[0] == '<' ? ParseStatement(module) : ScopePath(module, nullptr, 0, 0);
    const char *name = position.Name() ? position.Name() : "";
    for (const IddScuInfo &unit : units) {
        // The search goes on after a match, so several units built from one source each print
        // their own block.
        if (std::strcmp(unit.sourceFile, name) != 0)
            continue;
        const char *source = IddFileOfPosition(unit.scuId, position);
        IddVersion version{};
        IddScuVersion(unit.scuId, &version);
        static const char *const kLevels[] = {"full", "minimal", "none"};
        std::string text = FormatText("source: %s\n", source ? source : "<NULL>");
        // A level outside 0 to 2 is shown as "none" rather than indexing past the table: 1 gives
        // "minimal", 7 gives kLevels[2].
        text += FormatText("debug info: %s\n",
                           kLevels[version.level >= 0 && version.level <= 2 ? version.level : 2]);
        text += FormatText("object: %s\n", unit.objectFile ? unit.objectFile : "");
        text += FormatText("code size: %d bytes\n", unit.codeSize);
        if (unit.commandDirectory && unit.commandDirectory[0] != '\0')
            text += FormatText("directory: %s\n", unit.commandDirectory);
        if (unit.commandLine && unit.commandLine[0] != '\0')
            text += std::string("command: ") + unit.commandLine + "\n";
        DebugOutput(text);
        // With both options given, -debuginfo wins and the raw records are not dumped.
        if (debugInfo) {
            IddDumpBlocks(unit.scuId);
        } else if (rawDebugInfo) {
            // The raw listing goes to the process's standard output: what the debugger printed so
            // far comes first.
            std::fflush(stdout);
            IddDumpRecords(unit.scuId, stdout);
            // Flushing again keeps the listing from waiting in the stdio buffer while the details
            // of a further matching unit are printed.
            std::fflush(stdout);
        }
    }
}

// One action is taken per call, in the order path, reset, clear, list. A pathname together with
// -clear therefore only adds the directory.
void SearchpathCommand() {
    std::int32_t reset = 0, clear = 0;
    const char *path = nullptr;
    const CLArgSpec pathSpec[] = {{kCLArgString, &path}};
    const CLArgForm forms[] = {{0, nullptr}, {1, pathSpec}};
    const CLOption options[] = {
        {"r", &reset, kFlag}, {"reset", &reset, kFlag}, {"c", &clear, kFlag}, {"clear", &clear, kFlag}};
    const CLArgDescriptor descriptor = {2, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("searchpath");
    if (path) {
        AddSearchDirectoryPath(path);
    } else if (reset) {
        InitSearchPath();
    } else if (clear) {
        ClearSearchDirectories();
    } else {
        int count = 0;
        const char *const *directories = GetSearchDirectories(&count);
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(directories[i]) + "\n";
        DebugOutput(text);
    }
}

// Resolves the name in a fixed order: a statement if it starts with '<', a memory segment, a
// program section, and last an expression given to evaluateAddress. A segment thus hides a section
// of the same name. Without a context program ContextSection raises, so the expression is
// evaluated only when there is one.
void SizeofCommand() {
    std::int32_t quiet = 0;
    const char *name = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, nameSpec}};
    const CLOption options[] = {{"q", &quiet, kFlag}, {"quiet", &quiet, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("sizeof");

    std::uint32_t size = 0;
    if (name[0] == '<') {
        std::uint32_t first = 0;
        StatementCode(name, &first, &size);
    } else if (MemorySegment *segment = CurrentSpace()->GetSegmentList()->FindByName(name)) {
        size = segment->size;
    } else if (ProgramSection *section = ContextSection(name)) {
        // end is the first address past the section: 0x80001000 to 0x80001040 gives 0x40.
        size = section->end - section->start;
    } else {
        std::uint32_t address = 0;
        programHooks.evaluateAddress(name, &address, &size);
    }
    if (!quiet)
        DebugOutput(FormatText("%d\n", static_cast<std::int32_t>(size)));
    // The result is set even with -quiet, which suppresses only the printed line. It is a signed
    // integer, so a size of 0x80000000 or more comes out negative in both places.
    clsetresultint(static_cast<std::int32_t>(size));
}

// Tries a plain number first, then the same order of lookups as SizeofCommand, taking the start of
// whatever is found.
void AddressofCommand() {
    std::int32_t ignore = 0, quiet = 0;
    const char *name = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, nameSpec}};
    const CLOption options[] = {{"i", &ignore, kFlag},
                                {"ignoreerror", &ignore, kFlag},
                                {"q", &quiet, kFlag},
                                {"quiet", &quiet, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("addressof");

    std::uint32_t address = 0;
    std::int32_t number = 0;
    if (ParseNumber(name, &number)) {
        // The parsed number is signed and the cast keeps its bits, so -1 becomes address
        // 0xffffffff.
        address = static_cast<std::uint32_t>(number);
    } else if (name[0] == '<') {
        std::uint32_t size = 0;
        StatementCode(name, &address, &size);
    } else {
        if (MemorySegment *segment = CurrentSpace()->GetSegmentList()->FindByName(name)) {
            address = segment->lowestAddress;
        } else if (ProgramSection *section = ContextSection(name)) {
            address = section->start;
        } else {
            std::uint32_t size = 0;
            // -ignoreerror covers this evaluation alone: a failure then gives address 0, while
            // without it the caught exception is thrown again. Errors from a statement or from a
            // missing context program are raised outside the guard and still end the command.
            int failed = GuardedRegion([&] { programHooks.evaluateAddress(name, &address, &size); });
            if (failed && !ignore)
                ThrowException(failed);
            // The evaluation may have stored something before it failed, so the address is put
            // back to 0.
            if (failed)
                address = 0;
        }
    }
    if (!quiet)
        DebugOutput(FormatHex32(address) + "\n");
    clsetresultint(static_cast<std::int32_t>(address));
}

// Finds the section of the current space that holds the address and asks it for the source
// position and function. An address in no section is an error; one in a section without a known
// position still prints a line, built from an empty position.
void StatementCommand() {
    std::int32_t address = 0;
    const CLArgSpec addressSpec[] = {{kCLArgInt, &address}};
    const CLArgForm forms[] = {{1, addressSpec}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("statement");
    AddressSpace *space = CurrentSpace();
    auto target = static_cast<std::uint32_t>(address);
    ProgramSection *section = Programs().FindSection(space->spaceid, target);
    if (!section)
        DebugError(30, "to code at %08x", static_cast<unsigned>(target));
    ScopePath position;
    std::string function;
    // A failed lookup may leave position partly filled, so it is replaced by an empty one before
    // it is formatted.
    if (!section->LocateAddress(target, &position, &function))
        position = ScopePath();
    std::string text = position.Format();
    if (!function.empty())
        text += " in " + function;
    DebugOutput(text + "\n");
}
