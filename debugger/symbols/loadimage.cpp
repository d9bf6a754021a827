/*
 * Puts a linked unit into the memory of an address space and sets the state it starts from, for
 * the commands that load, restart, reset or leave a target. The load command finds or makes a
 * DebugProgram, whose LoadImage has LoadLkuImage check and write the sections, then places the
 * arguments and a first frame at the top of the region and sets iptr and wptr. Symbols come after
 * the image, and their errors do not stop a load. Once the target's state is new, the tasks are
 * brought up to date before the space's events are armed again. LoadImage sets bits 0x20 and 0x80
 * of the command table's state and reset clears them.
 */
#include "debugger/symbols/loadimage.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "platform/trapsvc/trapsvc.h"
#include "support/base/byteorder.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

const char kLoadHelp[] =
    "load lku [\"args\"]\n  load the linked unit into the current address space and set its start state\n";
const char kRestartHelp[] =
    "restart [spaceid] -full\n  reinitialise the address space, reload its programs and start it\n";
const char kResetHelp[] = "reset [spaceid] -full\n  reset the address space\n";
const char kDisconnectHelp[] = "disconnect\n  disconnect from the current address space\n";
const char kTraphandlerHelp[] = "traphandler [name] -rcu name -code value -data value\n"
                                "  list the trap handler types and the space's trap handler\n";

namespace {

constexpr std::uint32_t kC1InstructionSet = 0x10110008;
constexpr std::uint32_t kC2InstructionSet = 0x0E1E66FF;
constexpr std::uint32_t kImageMode = 0x7E042;
// Sizes the word table for the argument string of load. The unit's name is argument 0 and does not
// come from that table.
constexpr int kMaxArguments = 1022;
// For an option that takes no value: giving it just sets its flag.
constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

// Does not return, so callers go on to use the header or section without a further test.
[[noreturn]] void NotAnImage(const char *name) { DebugError(31, ": %s is not an lku file", name); }

CommandTable &Commands() { return *theDebugger->commandTable; }

} // namespace

// The mode has to match before the instruction set counts: a known instruction set with another
// mode still gives 0.
int LkuCoreKind(const LkuHeader &header) {
    if (header.mode != kImageMode)
        return 0;
    if (header.instructionSet == kC1InstructionSet)
        return 1;
    if (header.instructionSet == kC2InstructionSet)
        return 2;
    return 0;
}

const char *LkuCoreName(int kind) {
    switch (kind) {
    case 1:
        return "C1";
    case 2:
    case 3:
        return "C2";
    default:
        return "UNKNOWN";
    }
}

// Sections are written one by one as they are read. A format error found late therefore raises
// with the earlier sections already in target memory. The four results are handed out before the
// first write, and registers are left to the caller.
void LoadLkuImage(const char *name, AddressSpace *space, std::uint32_t *regionSize,
                  std::uint32_t *regionStart, std::uint32_t *firstSectionAddress,
                  std::uint32_t *entryAddress) {
    CpuCore *core = space->GetCore(); // its own errors travel out
    if (!core)
        DebugError(40, "address space not connected");
    std::string why;
    std::unique_ptr<LkuStream> stream = lkuopen(name, &why);
    if (!stream)
        DebugError(21, "can't open file %s: %s", name, why.c_str());
    int err = 0;
    std::unique_ptr<LkuHeader> header = lkureadheader(*stream, &err);
    if (err)
        NotAnImage(name);
    // A C4 core takes images built for C2, so its kind is mapped before the comparison and the
    // error text names it C2.
    int target = core->GetKind() == CpuCore::kC4 ? CpuCore::kC2 : core->GetKind();
    int image = LkuCoreKind(*header);
    if (image == 0)
        DebugError(45, ": %s is built for an unknown core type", name);
    if (image != target)
        DebugError(45, ": Attempt to load %s (built for a %s core) onto a target with a %s core", name,
                   LkuCoreName(image), LkuCoreName(target));
    header.reset();

    std::unique_ptr<LkuSection> section = lkureadsection(*stream, &err);
    // The first section must be of the kind with flags 2, because its load text carries the start
    // and size of the region.
    if (!section || err || !lkuisfirst(*section))
        NotAnImage(name);
    // The region start and size are the words at 2w and 3w of the first load text.
    const auto w = static_cast<std::size_t>(space->WordSize());
    // Four bytes are read at 3w whatever the word size, hence 3w + 4. With w = 4 the text needs at
    // least 16 bytes: the start is in bytes 8 to 11 and the size in bytes 12 to 15.
    if (section->loadText.size() < 3 * w + 4)
        NotAnImage(name);
    *regionStart = GetU32LE(section->loadText.data() + 2 * w);
    *regionSize = GetU32LE(section->loadText.data() + 3 * w);
    *firstSectionAddress = section->address;
    *entryAddress = section->entryAddress;

    MemoryInterface *memory = space->memory;
    // The first section is still in hand and goes through the same writing as those after it.
    while (section) {
        if (err)
            NotAnImage(name);
        if (lkuisend(*section))
            break;
        // Sections of other kinds, and those with nothing to write, are passed over without an
        // error.
        if ((lkuiscode(*section) || lkuisfirst(*section) || lkuisdata(*section) || lkuisconstant(*section)) &&
            !section->loadText.empty()) {
            memory->PokeBytes(section->address, static_cast<std::uint32_t>(section->loadText.size()),
                              section->loadText.data(), 0);
        } else if (lkuiszeroed(*section) && section->size > 0) {
            memory->MemSet(section->address, section->size, 0, 0);
        }
        section = lkureadsection(*stream, &err);
    }
    // A null section ends the loop both at the end of the unit and on a format error; err tells
    // the two apart.
    if (err)
        NotAnImage(name);
}

// With a region from 0x1000 of size 0x1000 and the arguments "a.lku" and "x", the strings take 6 +
// 2 bytes and the block 4 * 3 + 8 = 20. Its base is 0x2000 - 20 - 4 = 0x1FE8, rounded down to a
// multiple of 4, and wptr is 0x1FD8. The pointers in the block are 0x1FF4, 0x1FFA and 0.
void DebugProgram::LoadImage() {
    std::uint32_t regionSize = 0, regionStart = 0, first = 0, entry = 0;
    LoadLkuImage(lkuName.c_str(), space, &regionSize, &regionStart, &first, &entry);

    // The argument block: argc + 1 pointers, then the strings with their zero bytes.
    const auto argc = static_cast<std::uint32_t>(arguments.size());
    std::uint64_t strings = 0;
    for (const std::string &argument : arguments)
        strings += argument.size() + 1;
    // Summed in 64 bits, so that long arguments or a region ending at the top of the address range
    // do not wrap.
    const std::uint64_t length = 4ull * (argc + 1) + strings;
    // The block and the frame below it must lie inside the region, above its start.
    const std::uint64_t top = std::uint64_t{regionStart} + regionSize;
    // The first test keeps the unsigned subtractions in the second from wrapping: past it at least
    // 16 bytes remain, and rounding down to 4 keeps them.
    if (top < length + 4 + 16 || ((top - length - 4) & ~std::uint64_t{3}) - 16 < regionStart)
        DebugError(32, ": arguments do not fit in the region of %s", lkuName.c_str());
    const auto base = static_cast<std::uint32_t>((top - length - 4) & ~std::uint64_t{3});
    std::vector<unsigned char> block(static_cast<std::size_t>(length));
    // Offset in the block of the next string, starting just past the pointers. The pointers stored
    // are target addresses, so base is added.
    std::uint32_t text = 4 * (argc + 1);
    for (std::uint32_t i = 0; i < argc; ++i) {
        PutU32LE(&block[4 * i], base + text);
        std::memcpy(&block[text], arguments[i].c_str(), arguments[i].size() + 1);
        text += static_cast<std::uint32_t>(arguments[i].size() + 1);
    }
    PutU32LE(&block[4 * argc], 0);
    space->memory->PokeBytes(base, static_cast<std::uint32_t>(length), block.data(), 0);

    // The frame is the 16 bytes below the block. With 4-byte words it holds the first section's
    // address at wptr + 4, argc at wptr + 8 and the address of the pointers at wptr + 12.
    const std::uint32_t wptr = base - 16;
    const auto w = static_cast<std::uint32_t>(space->WordSize());
    space->memory->PokeWord(wptr + w, first, 0);
    space->memory->PokeWord(wptr + 2 * w, argc, 0);
    space->memory->PokeWord(wptr + 3 * w, base, 0);
    space->registerInterface->SetRegister("iptr", entry);
    space->registerInterface->SetRegister("wptr", wptr);
    Commands().state |= 0x20 | 0x80;
    // Makes Reload write the image again on a restart.
    started = 1;
}

namespace {

// The target's state was set anew under the space's events (a restart, a reset, a start state): the
// user's breakpoints and watches follow their program locations and are armed again, since a kernel
// that was reset holds none; every other event of the space goes with the run it belonged to. An
// event that cannot be found again (one bound to a frame that is gone) is said and disabled.
void RearmSpaceEvents(AddressSpace *space) {
    for (int event : programHooks.updateSpaceEvents(space))
        DebugOutput("warning: can't update event " + std::to_string(event) + "\n");
    programHooks.purgeEvents();
}

// After a program's start state: the stopped task stands where the program starts.
void StartStateSet(AddressSpace *space) {
    RefreshStoppedTask(space);
    RearmSpaceEvents(space);
}

} // namespace

void LoadCommand() {
    const char *name = nullptr;
    const char *args = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgSpec bothSpec[] = {{kCLArgString, &name}, {kCLArgString, &args}};
    const CLArgForm forms[] = {{1, nameSpec}, {2, bothSpec}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("load");
    AddressSpace *space = CurrentSpace();
    RequireStopped(space);
    ProgramList &programs = Programs();

    for (DebugProgram *program : programs.Programs(false)) {
        // Names are compared as text, so two spellings of one path make two programs.
        if (program->space != space || program->lkuName != name)
            continue;
        // The program named is loaded again whether or not it had been started.
        program->LoadImage();
        program->ReloadSymbols(true);
        StartStateSet(space);
        clsetresultint(program->programid);
        Spaces().context->SetProgram(program->programid);
        return;
    }

    std::vector<const char *> arguments{name};
    // The words are split in a writable copy, which must last until the constructor has copied
    // them into strings.
    std::string copy = args ? args : "";
    std::vector<char *> words(kMaxArguments + 1);
    if (args) {
        int count = 0;
        SplitWords(copy.data(), &count, kMaxArguments + 1, words.data());
        arguments.insert(arguments.end(), words.begin(), words.begin() + count);
    }
    auto program =
        std::make_unique<DebugProgram>(name, space, static_cast<int>(arguments.size()), arguments.data());
    // An error raised here deletes the program before the list has seen it, so no entry is left
    // for an image that failed to load.
    program->LoadImage();
    program->ReloadSymbols(true);
    // The bare pointer is taken before the move, and the id is valid after Add, which assigns it.
    DebugProgram *made = program.get();
    programs.Add(std::move(program));
    StartStateSet(space);
    Commands().state |= 0x40;
    clsetresultint(made->programid);
    Spaces().context->SetProgram(made->programid);
}

namespace {

// The space named by the optional spaceid of restart and reset.
AddressSpace *ParseSpaceCommand(const char *command) {
    std::int32_t id = 0, full = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLOption options[] = {{"full", &full, kFlag}};
    const CLArgDescriptor descriptor = {2, forms, 1, options};
    // The parser returns the index of the form that matched, and form 1 is the one with an id.
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    Commands().EnterCommand(command);
    return named ? Spaces().Find(id) : CurrentSpace();
}

} // namespace

// The order matters: the space is made new before images are written into it, and events are armed
// before the target runs. Disabled programs are reloaded too. Where several had been started, each
// LoadImage sets iptr and wptr, so the last in list order decides where the space starts.
void RestartCommand() {
    AddressSpace *space = ParseSpaceCommand("restart");
    RequireStopped(space);
    space->Reinitialise();
    for (DebugProgram *program : Programs().Programs(false))
        if (program->space == space)
            program->Reload(true);
    DeleteSpaceTasks(space);
    RearmSpaceEvents(space);
    if (space->execution)
        space->execution->Go();
}

void ResetCommand() {
    AddressSpace *space = ParseSpaceCommand("reset");
    space->Reset(1);
    // Takes back the bits LoadImage set. The started mark of the programs is not touched here, so
    // a later restart still writes their images.
    Commands().state &= ~std::uint32_t{0x80 | 0x20};
    // The reset target holds no breakpoint and no watch, and its task stands where the reset put it.
    RefreshStoppedTask(space);
    RearmSpaceEvents(space);
}

void DisconnectCommand() {
    AddressSpace *space = CurrentSpace();
    // Events are deleted while the space is still connected.
    DeleteSpaceEvents(space);
    space->Disconnect();
}

void TraphandlerCommand() {
    std::int32_t hasRcu = 0, hasCode = 0, hasData = 0, code = 0, data = 0;
    const char *rcu = nullptr;
    const char *name = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{0, nullptr}, {1, nameSpec}};
    const CLOption options[] = {
        {"rcu", &hasRcu, {kCLArgString, &rcu}},
        {"code", &hasCode, {kCLArgInt, &code}},
        {"data", &hasData, {kCLArgInt, &data}},
    };
    const CLArgDescriptor descriptor = {2, forms, 3, options};
    clparseargs(&descriptor, 0, nullptr);
    AddressSpace *space = CurrentSpace();
    auto output = [](const char *text) { DebugOutput(text); };
    // The listing appears when the command stands alone; a name or an option suppresses it.
    if (!name && !hasRcu && !hasCode && !hasData) {
        ListTrapHandler(output);
        if (TrapHandler *handler = space->SelectTrapHandler())
            ListTrapHandlerDetails(output, handler);
    }
    TrapHandler *handler = space->SelectTrapHandler();
    if (!handler)
        return;
    if (hasRcu)
        handler->trapFileName = rcu;
    // The flag is tested rather than the value, so that -code 0 or -data 0 can be set.
    if (hasCode)
        handler->SetCode(static_cast<std::uint32_t>(code));
    if (hasData)
        handler->SetData(static_cast<std::uint32_t>(data));
}
