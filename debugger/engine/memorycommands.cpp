/*
 * Implements the console commands that read and change a target's memory and registers, set its
 * start state, switch informs and name opcodes. Each handler describes its arguments in local
 * tables, lets clparseargs fill its variables, calls EnterCommand with its name and then acts on
 * the current space. The value from clparseargs is the index of the form that matched, so the
 * order of the forms matters. Text goes out through DebugOutput, while values meant for the
 * command language go through clsetresultint. The display command either passes a register name
 * down to DisplayRegisters or fills a DisplayRequest for DisplayMemory.
 */
#include "debugger/engine/memorycommands.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/cpucore.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/memorydisplay.h"
#include "debugger/engine/output.h"
#include "debugger/engine/registers.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "support/base/byteorder.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

const char kStartstateHelp[] = "startstate iptr [wptr]\n  set the start state of the default space\n";
const char kMemsetHelp[] = "memset address byte length [-d[evice]]\n  set length bytes of memory to byte\n";
const char kModifyHelp[] =
    "modify address value [-c[har]] [-s[hort]] [-d[evice]]\n  write value to memory\n"
    "modify -r[egister] name value [-c[har]] [-s[hort]]\n  write value to a register\n";
const char kDisplayHelp[] =
    "display address [num [prenum]] [type] [format] [-col numcols] [-noaddress] [-device]\n"
    "  display num elements of memory at address (and prenum before it)\n"
    "  types: -c[har] -s[hort] -l[ong] -f[loat] -double\n"
    "  formats: -x -d[ecimal] -u[nsigned] -o[ctal] -b[inary] -a[scii] -statement\n"
    "display address [num [prenum]] -i[nstruction] [-h[ide]]\n  disassemble num bytes of code\n"
    "display address [num [prenum]] -n[ullterminatedstring]\n  display the strings in num bytes\n"
    "display -r[egister] name|all [format] [-q[uiet]]\n  display a register, a register group, or every register (all)\n";
const char kPokeHelp[] = "poke address value [-d[evice]]\n  write a word to memory\n";
const char kPeekHelp[] = "peek address [-q[uiet]] [-d[evice]]\n  read a word from memory\n";
const char kInformsHelp[] =
    "informs -e[nable] | -d[isable]\n  enable or disable inform requests from the target\n";

namespace {

// Shared by the options that take no value; options with a value, such as -r and -col, carry their
// own spec.
constexpr CLArgSpec kFlag = {kCLArgFlag, nullptr};

// Dereferences theDebugger and its command table unchecked, so both must exist before a command
// runs.
CommandTable &Commands() { return *theDebugger->commandTable; }

// Replaces a saved register of the space's stopped task and backtraces it again.
void UpdateStoppedTaskRegister(AddressSpace *space, const char *name, std::uint32_t value) {
    // Called through a hook without a check, so the hook must be set before modify changes a
    // processor register.
    spaceHooks.updateStoppedTaskRegister(space, name, value);
}

// A name that begins with a digit or '-' and reads wholly as a number.
bool NumericName(const char *name, std::uint32_t *address) {
    // The first character is tested before parsing, so a name such as r0 is not a number whatever
    // ParseNumber would accept.
    if (!name || !((name[0] >= '0' && name[0] <= '9') || name[0] == '-')) {
        return false;
    }
    // Parsed as signed and then cast with its bits kept, so -1 becomes address 0xFFFFFFFF. On
    // failure the caller's address is left as it was.
    std::int32_t value = 0;
    if (!ParseNumber(name, &value)) {
        return false;
    }
    *address = static_cast<std::uint32_t>(value);
    return true;
}

// The result is null for a space without a register table, and the callers test for that.
RegisterTable *RegistersOf(AddressSpace *space) { return space->registers.get(); }

} // namespace

void StartstateCommand() {
    std::int32_t iptr = 0;
    std::int32_t wptr = 0;
    const CLArgSpec both[] = {{kCLArgInt, &iptr}, {kCLArgInt, &wptr}};
    // Both forms share one spec array: form 0 reads iptr and wptr, form 1 stops after iptr.
    const CLArgForm forms[] = {{2, both}, {1, both}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    int form = clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("startstate");
    AddressSpace *space = CurrentSpace();
    space->GetCore();
    space->registerInterface->SetRegister("iptr", static_cast<std::uint32_t>(iptr));
    // With iptr alone the workspace register keeps its value; the 0 in the local variable must not
    // be written.
    if (form == 0) {
        space->registerInterface->SetRegister("wptr", static_cast<std::uint32_t>(wptr));
    }
    Commands().state |= 0x80;
}

void MemsetCommand() {
    std::int32_t address = 0;
    std::int32_t byte = 0;
    std::int32_t length = 0;
    std::int32_t device = 0;
    const CLArgSpec specs[] = {{kCLArgInt, &address}, {kCLArgInt, &byte}, {kCLArgInt, &length}};
    const CLArgForm forms[] = {{3, specs}};
    const CLOption options[] = {{"d", &device, kFlag}, {"device", &device, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("memset");
    // Checked before the cast to unsigned char, which would silently turn 256 into 0.
    if (byte < 0 || byte > 255) {
        DebugError(32, "%d must be a byte", byte);
    }
    // A negative length would be taken as nearly 4 GiB and overwrite all memory from the address on.
    if (length < 0) {
        DebugError(36, ": length %d < 0", length);
    }
    AddressSpace *space = CurrentSpace();
    space->memory->MemSet(static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(length),
                          static_cast<unsigned char>(byte), device != 0);
}

// Writes memory by address, or a register when -r is given. A register name is resolved in a fixed
// order: the space's register table, then a number taken as a peripheral address, then a processor
// register. The first match decides, so a table entry hides a processor register of the same name.
void ModifyCommand() {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t isChar = 0;
    std::int32_t isShort = 0;
    std::int32_t isRegister = 0;
    std::int32_t device = 0;
    const char *name = nullptr;
    const CLArgSpec specs[] = {{kCLArgInt, &first}, {kCLArgInt, &second}};
    // Form 1, a single number, is there for -r, where the option itself takes the name.
    const CLArgForm forms[] = {{2, specs}, {1, specs}};
    const CLOption options[] = {
        {"c", &isChar, kFlag},
        {"char", &isChar, kFlag},
        {"s", &isShort, kFlag},
        {"short", &isShort, kFlag},
        {"r", &isRegister, {kCLArgString, &name}},
        {"register", &isRegister, {kCLArgString, &name}},
        {"d", &device, kFlag},
        {"device", &device, kFlag},
    };
    const CLArgDescriptor descriptor = {2, forms, 8, options};
    int form = clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("modify");
    AddressSpace *space = CurrentSpace();
    const int wordSize = space->WordSize();

    if (!isRegister) {
        // Without -r a single number is an address with no value to write.
        if (form == 1) {
            DebugError(36, "- try help modify");
        }
        unsigned char bytes[4];
        // The value is laid out low byte first, so a shorter length keeps the low end: 0x12345678
        // with -short writes 78 56.
        PutU32LE(bytes, static_cast<std::uint32_t>(second));
        // -char wins over -short. With neither, the length follows the core: 2 bytes for a word
        // size of 2, otherwise 4.
        std::uint32_t length = isChar ? 1 : (isShort || wordSize == 2) ? 2 : 4;
        space->memory->PokeBytes(static_cast<std::uint32_t>(first), length, bytes, device != 0);
        return;
    }

    // With -r the value is the last number given.
    auto value = static_cast<std::uint32_t>(form == 0 ? second : first);
    RegisterTable *table = RegistersOf(space);
    if (RegisterDef *reg = table ? table->FindRegister(name) : nullptr) {
        if (reg->access == RegisterDef::kReadOnly) {
            DebugError(50, "register defined to be readonly");
        }
        if (reg->access == RegisterDef::kCpu) {
            space->registerInterface->SetRegister(reg->name.c_str(), value);
            // The stopped task keeps its own saved copy of the registers, so it is updated along
            // with the processor's.
            UpdateStoppedTaskRegister(space, reg->name.c_str(), value);
            return;
        }
        // A listed register is written with its declared size; -char and -short have no effect on
        // it.
        space->memory->PokePeripheral(reg->address, reg->size, value);
        return;
    }
    std::uint32_t address = 0;
    if (NumericName(name, &address)) {
        // A bare address has no declared size, so the options choose it, or else the word size.
        int size = isChar ? 1 : isShort ? 2 : wordSize;
        space->memory->PokePeripheral(address, size, value);
        return;
    }
    // Any other name is the processor register of that name, as display reads it: a space whose
    // connect procedure defined no registers still has its processor's. One the space does not
    // know is said, never passed over; a warning rather than an error, so that a core snapshot
    // holding registers its new space has not defined still loads the rest of what it holds.
    std::uint32_t old = 0;
    // The old value is not used: the read only shows whether the name is known, and when it fails
    // the write is not attempted.
    if (!space->registerInterface->GetRegister(name, &old) || !space->registerInterface->SetRegister(name, value)) {
        DebugOutput(std::string("warning: register ") + name + " not known, not modified\n");
        return;
    }
    UpdateStoppedTaskRegister(space, name, value);
}

void PokeCommand() {
    std::int32_t address = 0;
    std::int32_t value = 0;
    std::int32_t device = 0;
    const CLArgSpec specs[] = {{kCLArgInt, &address}, {kCLArgInt, &value}};
    const CLArgForm forms[] = {{2, specs}};
    const CLOption options[] = {{"d", &device, kFlag}, {"device", &device, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("poke");
    // Numbers are parsed as signed and cast with their bits kept, so -2147483648 names address
    // 0x80000000.
    CurrentSpace()->PokeTargetWord(static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(value),
                                   device != 0);
}

void PeekCommand() {
    std::int32_t address = 0;
    std::int32_t quiet = 0;
    std::int32_t device = 0;
    const CLArgSpec specs[] = {{kCLArgInt, &address}};
    const CLArgForm forms[] = {{1, specs}};
    const CLOption options[] = {
        {"q", &quiet, kFlag}, {"quiet", &quiet, kFlag}, {"d", &device, kFlag}, {"device", &device, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("peek");
    std::uint32_t word =
        CurrentSpace()->memory->PeekTargetWord(static_cast<std::uint32_t>(address), device != 0);
    // The quiet form hands the word to the calling script as a signed number, so 0xFFFFFFFF
    // arrives as -1, and prints nothing.
    if (quiet) {
        clsetresultint(static_cast<std::int32_t>(word));
        return;
    }
    DebugOutput(FormatHex32(word) + "\n");
}

void InformsCommand() {
    std::int32_t enable = 0;
    std::int32_t disable = 0;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLOption options[] = {{"e", &enable, kFlag},
                                {"enable", &enable, kFlag},
                                {"d", &disable, kFlag},
                                {"disable", &disable, kFlag}};
    const CLArgDescriptor descriptor = {1, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);
    AddressSpace *space = CurrentSpace();
    Commands().EnterCommand("informs");
    // -enable is tested first, so it wins if both options are given.
    if (enable) {
        space->SetInforms(1);
    } else if (disable) {
        space->SetInforms(0);
    } else {
        DebugError(36, ": must specify either -enable or -disable");
    }
}

namespace {

// The settings of one display -r command. ShowRegisters copies them so that it can replace the
// space pointer before each step and leave the caller's settings alone.
struct RegisterDisplay {
    AddressSpace *space;
    int size;   // the display's element size
    int format; // the display's format
    bool quiet;
};

// FormatNumber knows no floating-point or statement format: registers show those in hexadecimal.
int RegisterFormat(int format) {
    return format == kFormatFloat || format == kFormatStatement ? kFormatHex : format;
}

void ShowValue(const RegisterDisplay &d, const std::string &head, std::uint32_t value, int size) {
    // In quiet mode the value becomes the command's result and head is not used.
    if (d.quiet) {
        clsetresultint(static_cast<std::int32_t>(value));
        return;
    }
    DebugOutput(head + FormatRegisterValue(value, size, RegisterFormat(d.format)) + "\n");
}

// A processor register's value; a register the space cannot read is an error, never a value of 0.
std::uint32_t ReadCpuRegister(AddressSpace *space, const char *name) {
    std::uint32_t value = 0;
    if (!space->registerInterface->GetRegister(name, &value)) {
        DebugError(42, "register %s not known", name);
    }
    return value;
}

// Picks the source of the value by the register's kind: the processor, a display procedure, or
// peripheral memory. The procedure case sets the result itself and returns; the other two end in
// ShowValue.
void ShowRegister(const RegisterDisplay &d, const RegisterDef &reg) {
    // Tested before anything else, so a write-only register is never read, even if it has a
    // display procedure.
    if (reg.access == RegisterDef::kWriteOnly) {
        DebugOutput(reg.name + " = writeonlyaccess\n");
        return;
    }
    std::uint32_t value = 0;
    if (reg.access == RegisterDef::kCpu) {
        value = ReadCpuRegister(d.space, reg.name.c_str());
    } else if (reg.hasProcedure) {
        // The procedure prints for itself; its result is the value.
        // Only a procedure name is pasted bare; the register name goes in as a quoted string.
        if (!clisidentifier(reg.procedure.c_str()))
            clraise("invalid display procedure %s", reg.procedure.c_str());
        // For a register Status with the procedure showStatus, the quiet call reads showStatus (1,
        // "Status", address), with the address in hexadecimal.
        std::string command = reg.procedure + " (" + (d.quiet ? "1" : "0") + ", " +
                              QuoteCommandString(reg.name) + ", " + FormatHex32(reg.address) + ")\n";
        std::int32_t result = 0;
        if (!clexecute(command.c_str(), &result)) {
            // The message is passed as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            clraise("%s", cllasterrormessage());
        }
        clsetresultint(result);
        return;
    } else {
        value = d.space->memory->PeekPeripheral(reg.address, reg.size);
    }
    ShowValue(d, reg.name + " = ", value, reg.size);
}

// A register whose value is read from target memory as it is (no display procedure, not a cpu
// register, readable).
bool PlainRegister(const RegisterDef &reg) {
    return reg.access != RegisterDef::kWriteOnly && reg.access != RegisterDef::kCpu && !reg.hasProcedure;
}

// Shows the named registers one after the other. A display procedure may redefine or delete
// registers, or delete the space itself, so the space and each register are looked up again before
// each one is shown; a register gone by then is skipped. Each run of plain registers between two
// others runs no procedure: its values are read in one batch (one transfer on a target that allows
// it), every row shown as soon as its value is known.
void ShowRegisters(const RegisterDisplay &d, const std::vector<std::string> &names) {
    const int id = d.space->spaceid;
    std::size_t next = 0;
    while (next < names.size()) {
        // A fresh copy for each step, so the space looked up below does not outlast it.
        RegisterDisplay current = d;
        current.space = Spaces().Find(id);
        RegisterTable *table = RegistersOf(current.space);
        RegisterDef *first = table ? table->FindRegister(names[next].c_str()) : nullptr;
        // A register that is not plain is shown alone, because its procedure may change the table;
        // the next pass looks everything up again.
        if (!first || !PlainRegister(*first)) {
            if (first)
                ShowRegister(current, *first);
            ++next;
            continue;
        }
        // The three vectors grow together except that reads is what goes to the target: index i
        // means the same register in each. The pointers in run stay good because no procedure runs
        // before the batch ends.
        std::vector<const RegisterDef *> run;
        std::vector<std::size_t> positions; // each register's place in names
        std::vector<SizedRead> reads;
        // For plain A, a deleted name, plain B and a processor register C, positions becomes 0 and
        // 2. The run stops at C, and the next pass starts at position 3.
        for (std::size_t i = next; i < names.size(); ++i) {
            const RegisterDef *reg = table->FindRegister(names[i].c_str());
            if (!reg)
                continue;
            if (!PlainRegister(*reg))
                break;
            run.push_back(reg);
            positions.push_back(i);
            reads.push_back({reg->address, reg->size});
        }
        // The callback's index counts within reads and so also within run. The returned number of
        // values shown is therefore the index of the first one that failed.
        const std::size_t shown =
            current.space->memory->PeekPeripherals(reads, [&](std::size_t index, std::uint32_t value) {
                ShowValue(current, run[index]->name + " = ", value, run[index]->size);
            });
        if (shown < run.size()) {
            // A read that failed quietly: read that register alone, which reports its error.
            ShowRegister(current, *run[shown]);
            // Rows already printed are not repeated. With positions 4, 5 and 7 and one value
            // shown, register 5 is read alone and the next pass starts at 6.
            next = positions[shown] + 1;
        } else {
            // positions cannot be empty here, since the register at next was found to be plain
            // before the run was collected.
            next = positions.back() + 1;
        }
    }
}

// Resolves the name in order: all, a group with members, a listed register, a numeric address, an
// empty group, and last a processor register. A group with members therefore hides a register of
// the same name.
void DisplayRegisters(const RegisterDisplay &d, const char *name) {
    RegisterTable *table = RegistersOf(d.space);
    if (table) {
        const bool all = std::string(name) == "all";
        // Names are gathered rather than pointers, because a display procedure may delete
        // registers while the list is being shown.
        std::vector<std::string> names;
        for (const auto &reg : table->Registers()) {
            if (all || (reg->group && reg->group->name == name)) {
                names.push_back(reg->name);
            }
        }
        // With all, an empty table shows nothing and ends here; otherwise the word all would be
        // looked up as a register.
        if (all || !names.empty()) {
            ShowRegisters(d, names);
            return;
        }
        if (RegisterDef *reg = table->FindRegister(name)) {
            ShowRegister(d, *reg);
            return;
        }
    }
    std::uint32_t address = 0;
    if (NumericName(name, &address)) {
        char head[16];
        // Eight digits, the three characters after them and the terminator take 12 of the 16
        // bytes.
        std::snprintf(head, sizeof head, "%08lx = ", static_cast<unsigned long>(address));
        ShowValue(d, head, d.space->memory->PeekPeripheral(address, d.size), d.size);
        return;
    }
    // A group with members was already shown above, so one found here has none and there is
    // nothing to print.
    if (table && table->FindGroup(name)) {
        return; // an empty group
    }
    // A processor register the table does not list is shown as a listed one is, named, so that one
    // register reads the same on every target whatever its connect procedure declared.
    ShowValue(d, std::string(name) + " = ", ReadCpuRegister(d.space, name), d.size);
}

} // namespace

// Turns the options into one size, one format and one kind of display, and rejects contradictions
// before memory is read. The steps depend on their order: types are applied after formats and may
// replace them, and registers branch off before the checks that concern only memory.
void DisplayCommand() {
    std::int32_t address = 0;
    std::int32_t num = 1;
    std::int32_t prenum = 0;
    std::int32_t isChar = 0, isShort = 0, isLong = 0, isLongLong = 0, isFloat = 0, isDouble = 0;
    std::int32_t hex = 0, decimal = 0, isUnsigned = 0, octal = 0, binary = 0, ascii = 0, statement = 0;
    std::int32_t instruction = 0, string = 0, isRegister = 0;
    std::int32_t hasColumns = 0, columns = 1, noAddress = 0, noAddressShort = 0, hide = 0, hideShort = 0;
    std::int32_t quiet = 0, device = 0;
    const char *registerName = nullptr;
    const CLArgSpec specs[] = {{kCLArgInt, &address}, {kCLArgInt, &num}, {kCLArgInt, &prenum}};
    // The forms run from longest to shortest over one spec array: index 0 is address, num and
    // prenum, 1 drops prenum, 2 is the address alone and 3 has no number.
    const CLArgForm forms[] = {{3, specs}, {2, specs}, {1, specs}, {0, nullptr}};
    const CLOption options[] = {
        {"c", &isChar, kFlag},
        {"char", &isChar, kFlag},
        {"s", &isShort, kFlag},
        {"short", &isShort, kFlag},
        {"l", &isLong, kFlag},
        {"long", &isLong, kFlag},
        {"longlong", &isLongLong, kFlag},
        {"f", &isFloat, kFlag},
        {"float", &isFloat, kFlag},
        {"double", &isDouble, kFlag},
        {"x", &hex, kFlag},
        {"d", &decimal, kFlag},
        {"decimal", &decimal, kFlag},
        {"u", &isUnsigned, kFlag},
        {"unsigned", &isUnsigned, kFlag},
        {"o", &octal, kFlag},
        {"octal", &octal, kFlag},
        {"b", &binary, kFlag},
        {"binary", &binary, kFlag},
        {"a", &ascii, kFlag},
        {"ascii", &ascii, kFlag},
        {"statement", &statement, kFlag},
        {"i", &instruction, kFlag},
        {"instruction", &instruction, kFlag},
        {"n", &string, kFlag},
        {"nullterminatedstring", &string, kFlag},
        {"r", &isRegister, {kCLArgString, &registerName}},
        {"register", &isRegister, {kCLArgString, &registerName}},
        {"col", &hasColumns, {kCLArgInt, &columns}},
        {"noaddress", &noAddress, kFlag},
        {"na", &noAddressShort, kFlag},
        {"hide", &hide, kFlag},
        {"h", &hideShort, kFlag},
        {"q", &quiet, kFlag},
        {"quiet", &quiet, kFlag},
        {"device", &device, kFlag},
    };
    // The option count is computed from the table, so an added entry is picked up by itself.
    const CLArgDescriptor descriptor = {4, forms, static_cast<int>(sizeof options / sizeof options[0]),
                                        options};
    int form = clparseargs(&descriptor, 0, nullptr);
    Commands().EnterCommand("display");
    AddressSpace *space = CurrentSpace();

    // 1. The forms.
    if (form == 2) {
        num = 1;
    }
    // Only a register display can do without an address.
    if (form == 3 && !isRegister) {
        DebugError(36, "try help display");
    }
    if (form != 0) {
        prenum = 0;
    }

    // 2. The format.
    DisplayRequest request;
    request.size = space->WordSize();
    request.wordSize = space->WordSize();
    int formats = 0;
    // Stores the format and counts it. The two spellings of an option share one variable, so
    // giving both -d and -decimal counts once.
    auto format = [&](std::int32_t flag, int code) {
        if (flag) {
            request.format = code;
            formats += 1;
        }
    };
    format(hex, kFormatHex);
    format(binary, kFormatBinary);
    format(decimal, kFormatSigned);
    format(octal, kFormatOctal);
    format(ascii, kFormatChar);
    format(isUnsigned, kFormatUnsigned);
    format(statement, kFormatStatement);
    // Characters are one byte unless a type says otherwise: -ascii with -short sets size 1 here
    // and size 2 below.
    if (ascii) {
        request.size = 1;
    }
    // By now request.format holds the last format in the list above, so more than one is refused
    // rather than one being picked silently.
    if (formats > 1) {
        DebugError(34, "multiple formats requested");
    }

    // 3. The type; -i and -n count as types too.
    int types = 0;
    if (isChar) {
        request.size = 1;
        types += 1;
    }
    if (isShort) {
        request.size = 2;
        types += 1;
    }
    if (isLong) {
        request.size = 4;
        types += 1;
    }
    if (isLongLong) {
        DebugError(19, "longlong not yet supported");
    }
    // The floating-point types replace the format chosen above without raising the formats error:
    // -x with -float ends as floating point with size 4.
    if (isDouble) {
        request.size = 8;
        request.format = kFormatFloat;
        types += 1;
    }
    if (isFloat) {
        request.size = 4;
        request.format = kFormatFloat;
        types += 1;
    }
    // Counting these two makes a mix such as -char with -instruction an error, just like -char
    // with -short.
    types += (instruction ? 1 : 0) + (string ? 1 : 0);
    if (types > 1) {
        DebugError(34, "multiple display types requested");
    }

    // 4. Registers.
    if (isRegister) {
        // The size chosen above matters for a numeric name or an unlisted processor register; a
        // listed register is shown with its own size.
        DisplayRegisters({space, request.size, request.format, quiet != 0}, registerName);
        return;
    }

    // 5.-6. Quiet, counts and columns.
    if (quiet) {
        DebugError(34, "quiet only available with -r option - try peek command");
    }
    if (num < 1) {
        DebugError(36, "number of elements %d <= 0", num);
    }
    if (hasColumns && columns < 1) {
        DebugError(36, "number of columns %d <= 0", columns);
    }

    // 7. The display.
    request.address = static_cast<std::uint32_t>(address);
    request.num = num;
    request.prenum = prenum;
    request.columns = hasColumns ? columns : 1;
    request.noAddress = noAddress || noAddressShort;
    request.hide = hide || hideShort;
    request.device = device != 0;
    const CpuCore *core = nullptr;
    if (instruction) {
        request.kind = DisplayRequest::kInstructions;
        // The core is fetched for disassembly only; for the other kinds DisplayMemory gets a null
        // core.
        core = space->GetCore();
    } else if (string) {
        request.kind = DisplayRequest::kString;
    }
    // Binds the symbol lookup to this space, so the display code can name code addresses without
    // knowing the space.
    LocateFunction locate = [space](std::uint32_t target, std::string *location, std::string *function) {
        return LocateProgramAddress(space, target, location, function);
    };
    DisplayResult result;
    MemorySegmentList *segments = space->GetSegmentList();
    // A missing segment list and a failed display raise the same error, and the text is printed
    // only once the whole display has succeeded.
    if (!segments || !DisplayMemory(*space->memory, *segments, request, core, locate, &result)) {
        DebugError(41, "address 0x%08x", static_cast<unsigned>(address));
    }
    DebugOutput(result.text);
    // Not every display yields a single value, so the command's result is set only when there is
    // one.
    if (result.hasValue) {
        clsetresultint(static_cast<std::int32_t>(result.value));
    }
}

const char kMnemonicHelp[] = "mnemonic name opcode\n  name the operation code for the disassembler\n";

void MnemonicCommand() {
    const char *name = nullptr;
    std::int32_t opcode = 0;
    const CLArgSpec specs[] = {{kCLArgString, &name}, {kCLArgInt, &opcode}};
    const CLArgForm forms[] = {{2, specs}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("mnemonic");
    // The name goes to the core of the current space. AddMnemonic takes the opcode first, the
    // reverse of the command's argument order.
    CurrentSpace()->GetCore()->AddMnemonic(static_cast<std::uint32_t>(opcode), name);
}
