/*
 * Carries out the commands for address spaces, the default context, memory segments, registers,
 * JTAG signals, sessions and core dumps. Each command describes its arguments and options to
 * clparseargs in local tables, and then acts on the locals the parser filled in. The long and
 * short spellings of an option share one local. The space table and the command state are reached
 * through theDebugger, so it must be set up before a command runs.
 */
#include "debugger/engine/spacecommands.h"

#include <cstdio>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/coredump.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/imagecommands.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/userfiles.h"
#include "memory/memorysegment.h"
#include "support/base/replacefile.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

const char kSpaceHelp[] = "space [spaceid]\n  list information on specified address space\nspace [spaceid] "
                          "-deviceid\n  returns deviceid "
                          "of connected address space\nspace -a[ll]\n  display information on all known "
                          "address spaces\nspace [spaceid] "
                          "-d[elete] -all\n  delete information on all known address spaces\n";
const char kContextHelp[] =
    "context\n  show default context\ncontext -n[ew]\n  create new default context and push old one\ncontext "
    "-d[elete]\n  delete default context and restore old one\ncontext options:\n  -s[pace] id set default "
    "address "
    "space\n  -p[rogram] id set default program\n  -t[ask] id set default task\n  -f[rame] id set default "
    "frame\n  "
    "-l[ocation] statement set default location\n  -a[ddress] addr set default address\n";
const char kPrivateidHelp[] = "privateid reads device PRIVATE_ID OPTION_ID and EXTRA_ID1\n";
const char kJtagHelp[] =
    "jtag -on -off -set\n  manually control JTAG signals\n  -on         turns manual JTAG control "
    "on\n  -off        turns manual JTAG control off\n  -set s      set and get JTAG signals\n  "
    "-get        get JTAG signals\n  -clock      automatically clock tck\n";
const char kSessionHelp[] = "session filespec \n  saves current debug session to filespec \n";
const char kMemoryHelp[] =
    "memory segmentName lowestAddress size attribute\n  add a memory segment to default space\n  "
    "attributes are ROM, RAM, DEVICE, DEBUG, PERIPHERAL\n";
const char kRegisterHelp[] =
    "register name [address] [-c[har]] [-s[hort]] [-r[eadonly]] [-w[riteonly]] [-g[roup] group] "
    "[-p[rocedure] "
    "proc]\n  define a register of the default space\nregister name -cpu\n  define a cpu register\nregister "
    "[name] -l[ist] [-a[ll]]\n  list register groups, a group, a register or all registers\nregister [name] "
    "-d[elete] [-a[ll]]\n  delete a register, a group or all registers and groups\n";
const char kCoreHelp[] =
    "core\n  create an empty core dump address space\ncore -l[oad] corefile\n  load a core dump "
    "into a new address space\ncore -s[ave] corefile\n  save the default address space as a "
    "core dump\n";

// Returns a reference without a check: theDebugger and its space table must exist by the time a
// command is called.
SpaceTable &Spaces() { return *theDebugger->spaceTable; }

AddressSpace *CurrentSpace() { return Spaces().Current(); }

namespace {

// For options that take no value: only their presence is recorded, so there is no place to store
// an argument.
constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

CommandTable &Commands() { return *theDebugger->commandTable; }

} // namespace

// One action is carried out per call, and the order of the tests decides which: delete, deviceid,
// connected, all, and last the listing of a single space.
void SpaceCommand() {
    std::int32_t id = 0;
    std::int32_t all = 0, del = 0, deviceId = 0, connected = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLOption options[] = {
        {"a", &all, kFlag},      {"all", &all, kFlag},           {"d", &del, kFlag},
        {"delete", &del, kFlag}, {"deviceid", &deviceId, kFlag}, {"connected", &connected, kFlag},
    };
    // The counts are written by hand and must match the arrays, here two forms and six option
    // rows. A row added to either table needs its count raised as well.
    const CLArgDescriptor descriptor = {2, forms, 6, options};
    // The result is the index of the form that matched, so 1 means an id was given. This is what
    // tells an explicit id of 0 from no id, as id starts at 0.
    int form = clparseargs(&descriptor, 0, nullptr);
    bool named = form == 1;

    // Bit 0 of the command state must be set before spaces can be examined; CoreCommand sets it
    // after adding one. The arguments have been parsed by then in either case.
    if (!(Commands().state & 1))
        return;
    SpaceTable &spaces = Spaces();
    // -all wins over an id: "space 2 -delete -all" deletes every space, not just number 2.
    if (del) {
        if (all)
            spaces.DeleteAll();
        else if (!named)
            spaces.DeleteCurrent();
        else
            spaces.Delete(id);
        return;
    }
    if (deviceId) {
        AddressSpace *space = named ? spaces.Find(id) : spaces.Current();
        clsetresultint(static_cast<std::int32_t>(space->GetDeviceId()));
        return;
    }
    if (connected) {
        AddressSpace *space = named ? spaces.Find(id) : spaces.Current();
        clsetresultint(space->IsConnected());
        return;
    }
    if (all) {
        // The table can hold empty slots, which are passed over.
        for (AddressSpace *space : spaces.spaces)
            if (space)
                space->List(0);
        return;
    }
    AddressSpace *space = named ? spaces.Find(id) : spaces.Current();
    space->List(1);
}

// Options are applied in the fixed order of the code below, not in the order typed. With no option
// at all the context is only shown.
void ContextCommand() {
    std::int32_t push = 0, pop = 0, hasAddress = 0, hasProgram = 0, hasTask = 0, hasFrame = 0, hasSpace = 0,
                 hasLocation = 0;
    std::int32_t address = 0, program = 0, task = 0, frame = 0, space = 0;
    const char *location = nullptr;
    const CLOption options[] = {
        {"n", &push, kFlag},
        {"new", &push, kFlag},
        {"d", &pop, kFlag},
        {"delete", &pop, kFlag},
        {"a", &hasAddress, {kCLArgInt, &address}},
        {"address", &hasAddress, {kCLArgInt, &address}},
        {"p", &hasProgram, {kCLArgInt, &program}},
        {"program", &hasProgram, {kCLArgInt, &program}},
        {"t", &hasTask, {kCLArgInt, &task}},
        {"task", &hasTask, {kCLArgInt, &task}},
        {"f", &hasFrame, {kCLArgInt, &frame}},
        {"frame", &hasFrame, {kCLArgInt, &frame}},
        {"s", &hasSpace, {kCLArgInt, &space}},
        {"space", &hasSpace, {kCLArgInt, &space}},
        {"l", &hasLocation, {kCLArgString, &location}},
        {"location", &hasLocation, {kCLArgString, &location}},
    };
    const CLArgForm forms[] = {{0, nullptr}};
    const CLArgDescriptor descriptor = {1, forms, 16, options};
    clparseargs(&descriptor, 0, nullptr);

    DebugContext &context = *Spaces().context;
    if (!(push || pop || hasAddress || hasProgram || hasTask || hasFrame || hasSpace || hasLocation)) {
        context.Show();
        return;
    }
    // Pushing comes before the setters, so "context -new -program 3" sets the program in the new
    // context and leaves the old one for a later -delete.
    if (push)
        context.Push();
    // Popping also precedes the setters, so values given along with -delete go to the restored
    // context.
    if (pop)
        context.Pop();
    if (hasProgram)
        context.SetProgram(program);
    if (hasTask)
        context.SetTask(task);
    if (hasSpace)
        context.SetSpace(space);
    if (hasFrame)
        context.SetFrame(frame);
    // A text that ParseStatementText turns down leaves the location as it was, and an address
    // given in the same command is still set.
    if (hasLocation) {
        ScopePath position;
        if (ParseStatementText(location, &position))
            context.SetLocation(position);
    }
    // The parser stores a signed integer; the cast gives back the same 32 bits, so addresses from
    // 0x80000000 up survive.
    if (hasAddress)
        context.SetAddress(static_cast<std::uint32_t>(address));
}

void PrivateidCommand() {
    const CLArgForm forms[] = {{0, nullptr}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    // Starting at 0 gives the line below defined values to print even if GetPrivateId stores
    // nothing.
    std::uint32_t privateId = 0, optionId = 0, extraId1 = 0;
    int result = CurrentSpace()->GetPrivateId(&privateId, &optionId, &extraId1);
    DebugPrintf("privateid = 0x%08x optionid = 0x%08x extraid1 = 0x%08x\n", static_cast<unsigned>(privateId),
                static_cast<unsigned>(optionId), static_cast<unsigned>(extraId1));
    // What GetPrivateId returned becomes the command's result; the line is printed whatever it
    // was.
    clsetresultint(result);
}

// Several options can be combined in one call. The first argument of JtagControl picks the
// operation: 1 turns manual control on, 2 turns it off, 3 sets signals, 4 sets them with the clock
// option, and 5 reads them.
void JtagCommand() {
    std::int32_t id = 0, set = 0, setValue = 0, get = 0, clock = 0, on = 0, off = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLOption options[] = {
        {"set", &set, {kCLArgInt, &setValue}},
        {"get", &get, kFlag},
        {"clock", &clock, kFlag},
        {"on", &on, kFlag},
        {"off", &off, kFlag},
    };
    const CLArgDescriptor descriptor = {2, forms, 5, options};
    int form = clparseargs(&descriptor, 0, nullptr);
    AddressSpace *space = form == 1 ? Spaces().Find(id) : CurrentSpace();
    // Turning control on comes first and turning it off last, so "jtag -on -set 5 -off" does all
    // three in a working order.
    if (on)
        space->JtagControl(1, 0);
    // -set wins when -get is given too, and -clock has an effect only together with -set.
    if (set)
        space->JtagControl(clock ? 4 : 3, static_cast<std::uint32_t>(setValue));
    else if (get)
        clsetresultint(static_cast<std::int32_t>(space->JtagControl(5, 0)));
    if (off)
        space->JtagControl(2, 0);
}

// Writes the session as text to be read back in the order it is written: search directories, then
// each space followed by its programs, then the events.
void SessionCommand() {
    const char *name = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, nameSpec}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);

    // Written beside the file and put in its place only once complete: a session that cannot be
    // written whole leaves the one saved before as it was.
    std::unique_ptr<ReplacingFile> out = ReplaceUserFile(name ? name : "");
    std::FILE *file = out->file();

    int count = 0;
    // Search directories go first, so they are in place again before the commands of any space are
    // read back. Quoting keeps a directory name with blanks in one word.
    const char *const *directories = GetSearchDirectories(&count);
    for (int i = 0; i < count; ++i)
        std::fprintf(file, "searchpath %s\n", QuoteCommandWord(directories[i]).c_str());
    SpaceTable &spaces = Spaces();
    int written = 0;
    for (AddressSpace *space : spaces.spaces) {
        if (!space)
            continue;
        // The name is made from the id, so the space with id 2 is written under "space_2" and two
        // spaces do not share a name.
        std::string spaceName = "space_" + std::to_string(space->spaceid);
        space->WriteSession(spaceName.c_str(), file);
        WriteSpaceSessionPrograms(space, file);
        // Counts the spaces really written, not the table's slots, because the events are told
        // below whether there was more than one.
        ++written;
    }
    // The events after every space and program: in the order of their ids whatever space or program
    // they belong to, so that read back into an empty table each takes the id it had.
    WriteSessionEvents(file, written > 1);
    // A session file that lost what was written to it (a full disk) is an error, not a saved session.
    CommitUserFile(*out);
}

// Defines a segment of the current space, replacing one of the same name. The single form takes
// four arguments, so there is no shorter variant with defaults.
void MemoryCommand() {
    const char *segmentName = nullptr;
    const char *attribute = nullptr;
    std::int32_t lowest = 0, size = 0, pad = 0, padValue = 0, padRand = 0;
    const CLArgSpec specs[] = {
        {kCLArgString, &segmentName}, {kCLArgInt, &lowest}, {kCLArgInt, &size}, {kCLArgString, &attribute}};
    const CLArgForm forms[] = {{4, specs}};
    // The padding options are accepted and have no effect.
    const CLOption options[] = {
        {"padwith", &pad, {kCLArgInt, &padValue}},
        {"p", &pad, {kCLArgInt, &padValue}},
        {"padrand", &padRand, kFlag},
    };
    const CLArgDescriptor descriptor = {1, forms, 3, options};
    clparseargs(&descriptor, 0, nullptr);

    AddressSpace *space = CurrentSpace();
    // Addresses are signed: nothing follows 0x7FFFFFFF, so a segment that would run past it is
    // refused before it replaces a segment of the same name.
    if (RunsPastAddressTop(static_cast<std::uint32_t>(lowest), static_cast<std::uint32_t>(size)))
        DebugError(32, "%s segment at 0x%08x with size 0x%x runs past the top of the address space",
                   segmentName, static_cast<unsigned>(lowest), static_cast<unsigned>(size));
    // The old segment has to go before the new one is defined, since its name is what it is found
    // by. A space without a segment list skips this step.
    if (MemorySegmentList *list = space->GetSegmentList())
        list->RemoveByName(segmentName);
    space->DefineMemorySegment(segmentName, static_cast<std::uint32_t>(lowest),
                               static_cast<std::uint32_t>(size), attribute);
}

// Lists, deletes or defines registers of the current space, tested in that order, so -list
// together with -delete only lists. A space without a register table makes each of the three do
// nothing.
void RegisterCommand() {
    const char *regName = nullptr;
    std::int32_t address = 0;
    std::int32_t charSize = 0, shortSize = 0, readOnly = 0, writeOnly = 0, hasGroup = 0, hasProcedure = 0,
                 cpu = 0, list = 0, del = 0, all = 0;
    const char *groupName = nullptr;
    const char *procedure = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &regName}};
    const CLArgSpec nameAddressSpecs[] = {{kCLArgString, &regName}, {kCLArgInt, &address}};
    const CLArgForm forms[] = {{0, nullptr}, {1, nameSpec}, {2, nameAddressSpecs}};
    const CLOption options[] = {
        {"c", &charSize, kFlag},
        {"char", &charSize, kFlag},
        {"s", &shortSize, kFlag},
        {"short", &shortSize, kFlag},
        {"r", &readOnly, kFlag},
        {"readonly", &readOnly, kFlag},
        {"w", &writeOnly, kFlag},
        {"writeonly", &writeOnly, kFlag},
        {"g", &hasGroup, {kCLArgString, &groupName}},
        {"group", &hasGroup, {kCLArgString, &groupName}},
        {"p", &hasProcedure, {kCLArgString, &procedure}},
        {"procedure", &hasProcedure, {kCLArgString, &procedure}},
        {"cpu", &cpu, kFlag},
        {"l", &list, kFlag},
        {"list", &list, kFlag},
        {"d", &del, kFlag},
        {"delete", &del, kFlag},
        {"a", &all, kFlag},
        {"all", &all, kFlag},
    };
    const CLArgDescriptor descriptor = {3, forms, 19, options};
    int form = clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("register");
    bool named = form >= 1;
    // A definition needs a name, and a name alone is enough for a cpu register, which is not
    // reached through an address. Any other bare name is refused unless -list, -delete or -all
    // comes with it.
    if ((!named && !list && !del) || (form == 1 && !cpu && !list && !del && !all))
        DebugError(36, "try help register");

    AddressSpace *space = CurrentSpace();
    RegisterTable *table = space->registers.get();
    if (list) {
        if (!table)
            return;
        // A name may be that of a group or of a register, and one that is neither prints nothing.
        // With neither name nor -all, just the group names are listed.
        if (named)
            table->List(regName);
        else if (all)
            for (const auto &reg : table->Registers())
                reg->Print();
        else
            for (const auto &group : table->Groups())
                DebugOutput(group->name + "\n");
        return;
    }
    if (del) {
        if (!table)
            return;
        // "register -delete" with neither a name nor -all deletes nothing.
        if (named)
            table->Delete(regName);
        else if (all)
            table->Clear();
        return;
    }
    if (!table)
        return;

    // The size is the core's word size unless -char or -short changes it. -char wins over -short
    // and -readonly over -writeonly; for a cpu register all four are ignored.
    int size = space->WordSize();
    int access = RegisterDef::kReadWrite;
    if (cpu) {
        access = RegisterDef::kCpu;
        // Replaces any name given with -group, so registers defined with -cpu always go to this
        // group.
        groupName = "cpu";
    } else {
        if (charSize)
            size = 1;
        else if (shortSize)
            size = 2;
        if (readOnly)
            access = RegisterDef::kReadOnly;
        else if (writeOnly)
            access = RegisterDef::kWriteOnly;
    }
    if (!cpu && !hasGroup)
        groupName = nullptr;
    // Null, not an empty string, is what marks a register without a display procedure.
    const char *displayProcedure = hasProcedure ? procedure : nullptr;

    RegisterGroup *group = nullptr;
    bool created = false;
    if (groupName) {
        group = table->FindGroup(groupName);
        if (!group) {
            auto newGroup = std::make_unique<RegisterGroup>(groupName);
            // Taken before the move below, which leaves newGroup empty. The table owns the group
            // from then on.
            group = newGroup.get();
            table->AddGroup(std::move(newGroup));
            // Remembered so that a refused definition can take back the group it made.
            created = true;
        }
    }
    // An existing register is updated in place when no group was named or the group was already
    // there. If the group had to be created for it, the definition is refused instead.
    if (RegisterDef *existing = table->FindRegister(regName)) {
        if (!created) {
            existing->Set(static_cast<std::uint32_t>(address), size, access, group, displayProcedure);
            return;
        }
        // The new group has no members yet, so deleting it by name removes no register.
        table->Delete(groupName);
        // Shows the definition that stands before the error, which does not return, ends the
        // command.
        existing->Print();
        DebugError(50, "register name defined already");
    }
    space->DefineRegister(regName, static_cast<std::uint32_t>(address), size, access, group,
                          displayProcedure);
}

// With -save the current space is written out and no space is created, even if -load is given as
// well. Otherwise a new core dump space is added, and -load then fills it by running the file as a
// command script.
void CoreCommand() {
    std::int32_t load = 0, save = 0;
    const char *loadFile = nullptr;
    const char *saveFile = nullptr;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLOption options[] = {
        {"l", &load, {kCLArgString, &loadFile}},
        {"load", &load, {kCLArgString, &loadFile}},
        {"s", &save, {kCLArgString, &saveFile}},
        {"save", &save, {kCLArgString, &saveFile}},
    };
    const CLArgDescriptor descriptor = {1, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);
    if (save) {
        SaveCoreDump(CurrentSpace(), saveFile);
        return;
    }

    SpaceTable &spaces = Spaces();
    auto *space = new CoreDumpSpace();
    spaces.Add(space);
    // Read after Add, since the id is the space's index in the table, as the check further down
    // relies on.
    int id = space->spaceid;
    // Done before the file is run, so that its commands, which act on the current space, reach the
    // new one.
    spaces.context->SetSpace(id);
    clsetresultint(id);
    // The same bit that SpaceCommand tests, so the new space can be listed from now on.
    Commands().state |= 1;
    if (load) {
        // A copy, because Execute parses further commands and loadFile points to text this
        // function does not own.
        std::string file = loadFile;
        theDebugger->Execute("include " + QuoteCommandWord(file) + "\n");
        // The script may have deleted the space again.
        if (id < spaces.Count() && spaces.spaces[static_cast<std::size_t>(id)] == space) {
            // Until the check above succeeds, the pointer has only been compared, never followed.
            // The id is tested against the count first, as the table may have become shorter.
            space->hasDumpFile = true;
            space->dumpFile = file;
        }
        // Set a second time because commands in the script can leave a result of their own.
        clsetresultint(id);
    }
}
