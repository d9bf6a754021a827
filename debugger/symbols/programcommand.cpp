// The `program` command and the hooks through which the engine reaches programs.
#include <cstring>
#include <strings.h>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/loadimage.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/statement.h"
#include "debugger/symbols/symbols.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

// The option spellings are written as prefixes: a bracketed tail such as n[ew] stands for the two
// entries "n" and "new" in the option table of ProgramCommand, so a change to one needs a change
// to the other.
const char kProgramHelp[] =
    "program [programid] -a[ll] -detail\n  list information on the specified, current or all programs\n"
    "program -n[ew] file [-code addr] [-data addr] [-bss addr]\n  add the program of a .lku or .dbg file\n"
    "program [programid] -u[pdate]\n  reload the debug information of a program\n"
    "program [programid] -d[elete] -a[ll]\n  delete programs\n"
    "program [programid] [-dbg file] [-uid id] -enable -disable -current\n"
    "  enable, disable or select a program\n";

namespace {

constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

// Dereferences the context pointer of the space table unchecked, so the context must be in place
// before a program command runs.
DebugContext &Context() { return *Spaces().context; }

// The selection forms: -enable, -disable and -current.
void SelectProgram(bool named, std::int32_t id, const char *dbg, bool byUid, std::int32_t uid, int enable,
                   int disable, int current) {
    // At least one criterion is required here; the current program is not taken as a default,
    // unlike in the update, delete and listing forms.
    if (!named && !dbg && !byUid) {
        DebugOutput("Must specify program id, -dbg or -uid with any of -enable, -disable and -current\n");
        clsetresultint(-1);
        return;
    }
    if (dbg) {
        std::size_t length = std::strlen(dbg);
        // The length test comes first so that dbg + length - 4 cannot point before the string. For
        // "a.dbg" the length is 5 and the comparison starts at offset 1.
        if (length < 4 || strcasecmp(dbg + length - 4, ".dbg") != 0) {
            DebugOutput(FormatText("Filename [%s] not valid - extension must be '.dbg'", dbg));
            clsetresultint(-1);
            return;
        }
    }
    // Takes the disabled programs too; otherwise -enable could not reach the programs it is meant
    // for.
    std::vector<DebugProgram *> all = Programs().Programs(false);
    for (DebugProgram *program : all) {
        std::uint32_t unique = 0;
        // The criteria are alternatives, not a conjunction: the first program in programid order
        // that meets any of them is taken. UniqueId is called only for -uid, and a program without
        // an identifier word does not match. The -dbg text may be any part of the debug file name,
        // so "lo.dbg" finds "hello.dbg", with case respected.
        bool match = (named && program->programid == id) ||
                     (byUid && program->UniqueId(&unique) && unique == static_cast<std::uint32_t>(uid)) ||
                     (dbg && program->debugFileName.find(dbg) != std::string::npos);
        if (!match)
            continue;
        // When several of the flags are given, -enable wins over -current and -current over
        // -disable. Selecting a program also enables it.
        if (enable) {
            program->enabled = 1;
        } else if (current) {
            program->enabled = 1;
            Context().SetCurrentProgram(program->programid);
        } else if (disable) {
            program->enabled = 0;
        }
        clsetresultint(program->programid);
        return;
    }
    // Reached only when nothing matched. The result is -1 even for an empty list, which gets no
    // message; otherwise the message names one criterion, in the order id, unique id, file name.
    clsetresultint(-1);
    if (all.empty())
        return;
    if (named)
        DebugOutput(FormatText("Can't find program id [%d]\n", id));
    else if (byUid)
        DebugOutput(FormatText("Can't find program with unique id [0x%x]\n", static_cast<unsigned>(uid)));
    else
        DebugOutput(FormatText("Can't find program with filename [%s]\n", dbg));
}

} // namespace

// Parses the options, then runs the first form that applies: selection, -new, -update, -delete,
// -all, and last the listing of one program. Each branch returns, so flags of a later form are
// ignored, except that -delete reads -all itself. Without an id, update, delete and listing use
// the current program, and Current raises an error when there is none.
void ProgramCommand() {
    // The zeros matter: a flag is tested afterwards whether or not its option was given.
    std::int32_t id = 0, all = 0, add = 0, update = 0, del = 0, detail = 0, enable = 0, disable = 0,
                 current = 0;
    std::int32_t hasCode = 0, hasData = 0, hasBss = 0, hasDbg = 0, hasUid = 0;
    std::int32_t code = 0, data = 0, bss = 0, uid = 0;
    const char *file = nullptr;
    const char *dbg = nullptr;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    // The short and long spelling of an option share one flag variable, so the code below need not
    // tell them apart. Options with a value have a separate flag, because a value of 0 could not
    // show whether the option was present.
    const CLOption options[] = {
        {"a", &all, kFlag},
        {"all", &all, kFlag},
        {"n", &add, {kCLArgString, &file}},
        {"new", &add, {kCLArgString, &file}},
        {"code", &hasCode, {kCLArgInt, &code}},
        {"data", &hasData, {kCLArgInt, &data}},
        {"bss", &hasBss, {kCLArgInt, &bss}},
        {"u", &update, kFlag},
        {"update", &update, kFlag},
        {"d", &del, kFlag},
        {"delete", &del, kFlag},
        {"detail", &detail, kFlag},
        {"enable", &enable, kFlag},
        {"disable", &disable, kFlag},
        {"current", &current, kFlag},
        {"dbg", &hasDbg, {kCLArgString, &dbg}},
        {"uid", &hasUid, {kCLArgInt, &uid}},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    // The result 1 is the index of the form holding the id. The id cannot serve as its own marker,
    // since 0 is a real programid, that of the first slot.
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    theDebugger->commandTable->EnterCommand("program");
    ProgramList &programs = Programs();

    if (enable || disable || current) {
        SelectProgram(named, id, hasDbg ? dbg : nullptr, hasUid != 0, uid, enable, disable, current);
        return;
    }
    if (add) {
        AddressSpace *space = CurrentSpace();
        // The program stays owned here until its symbols are loaded and its sections moved. An
        // error raised in LoadSymbols therefore leaves the program list as it was.
        auto program = std::make_unique<DebugProgram>(file, space);
        program->LoadSymbols();
        // A base that was not given becomes 0, which RelocateDefaultSections takes as leaving that
        // section in place.
        auto base = [](std::int32_t given, std::int32_t value) {
            return given ? static_cast<std::uint32_t>(value) : 0u;
        };
        RelocateDefaultSections(*program, base(hasCode, code), base(hasData, data), base(hasBss, bss));
        // Kept because the move below empties program. The programid is -1 until Add assigns the
        // slot index, so it may be read only afterwards.
        DebugProgram *made = program.get();
        programs.Add(std::move(program));
        theDebugger->commandTable->state |= 0x40;
        Context().SetProgram(made->programid);
        clsetresultint(made->programid);
        return;
    }
    if (update) {
        DebugProgram *program = named ? programs.Get(id) : programs.Current();
        // Called with the default argument, so a failure to load the debug information raises and
        // the events are not touched. The events are recomputed after the reload, against the new
        // debug information.
        program->Reload();
        for (int event : programHooks.updateProgramEvents(program))
            DebugOutput(FormatText("warning: can't update event %d\n", event));
        return;
    }
    if (del) {
        // With -all the id is not looked at: "program 3 -d -a" deletes every program.
        if (all)
            programs.DeleteAll();
        else if (named)
            programs.Delete(id);
        else
            programs.DeleteCurrent();
        return;
    }
    if (all) {
        for (DebugProgram *program : programs.Programs(false))
            DebugOutput(program->Describe(detail));
        return;
    }
    DebugProgram *program = named ? programs.Get(id) : programs.Current();
    std::string text = program->Describe(detail);
    for (const auto &section : program->sections)
        text += section->Describe();
    DebugOutput(text);
}

// Connects the engine to the program list by filling the entries of spaceHooks, then registers the
// command handlers with their help texts. The lambdas capture nothing and fetch the list at each
// call, so they hold no program pointers that a deletion could leave dangling.
void InstallSymbols() {
    spaceHooks.deleteSpacePrograms = [](AddressSpace *space) { Programs().DeleteSpace(space); };
    spaceHooks.programExists = [](int id) { return Programs().Find(id) != nullptr; };
    spaceHooks.lookupProgramSymbol = [](AddressSpace *space, int id, const char *name,
                                        std::uint32_t *address) {
        DebugProgram *program = Programs().Find(id);
        if (!program || program->space != space)
            return 0;
        // Set as the last step inside the guarded region, so an error raised in LookupSymbol or
        // SymbolInfo leaves it 0 and the caller sees no symbol.
        int found = 0;
        // A program whose lookup raises is skipped.
        GuardedRegion([&] {
            SymbolEntry symbol{};
            if (!program->LookupSymbol(name, &symbol))
                return;
            std::uint32_t size = 0;
            int code = 0;
            program->SymbolInfo(symbol, address, &code, &size);
            found = 1;
        });
        return found;
    };
    spaceHooks.writeSpaceSessionPrograms = [](AddressSpace *space, std::FILE *file) {
        for (DebugProgram *program : Programs().Programs(false)) {
            if (program->space != space)
                continue;
            // A started program is written as a load command, any other as program -new. Program
            // 2, if started, gives a line beginning "prog_2 = load", followed by its quoted lku
            // name.
            std::fprintf(file, "prog_%d = %s %s\n", program->programid,
                         program->started ? "load" : "program -new",
                         QuoteCommandWord(program->lkuName).c_str());
        }
    };
    spaceHooks.spaceProgramFiles = [](AddressSpace *space) {
        std::vector<std::string> files;
        for (DebugProgram *program : Programs().Programs(false))
            if (program->space == space)
                files.push_back(program->lkuName);
        return files;
    };

    // Bad text does not give false: ParseStatement raises error 11 instead, and position then
    // keeps its old value.
    spaceHooks.parseStatement = [](const char *text, ScopePath *position) {
        *position = ParseStatement(text);
        return true;
    };
    spaceHooks.locateProgramAddress = [](AddressSpace *space, std::uint32_t address, std::string *location,
                                         std::string *function) {
        bool found = false;
        // A display goes on without the annotation when the debug information cannot be read.
        GuardedRegion([&] {
            // FindSection looks at enabled programs only, so addresses in a disabled program get
            // no annotation.
            ProgramSection *section = Programs().FindSection(space->spaceid, address);
            ScopePath position;
            if (section && section->LocateAddress(address, &position, function)) {
                *location = position.Format();
                found = true;
            }
        });
        return found;
    };

    SetCommandHandler("disconnect", DisconnectCommand, kDisconnectHelp);
    SetCommandHandler("reset", ResetCommand, kResetHelp);
    SetCommandHandler("restart", RestartCommand, kRestartHelp);
    SetCommandHandler("traphandler", TraphandlerCommand, kTraphandlerHelp);
    SetCommandHandler("load", LoadCommand, kLoadHelp);
    SetCommandHandler("program", ProgramCommand, kProgramHelp);
    SetCommandHandler("searchpath", SearchpathCommand, kSearchpathHelp);
    SetCommandHandler("statement", StatementCommand, kStatementHelp);
    SetCommandHandler("addressof", AddressofCommand, kAddressofHelp);
    SetCommandHandler("sizeof", SizeofCommand, kSizeofHelp);
    SetCommandHandler("modules", ModulesCommand, kModulesHelp);
    SetCommandHandler("symbols", SymbolsCommand, kSymbolsHelp);
}
