/*
 * Places a debug trap handler in a target's memory and then works with it through a block of words
 * kept there. Install reads an optional handler file, finds the debug segment and either writes
 * handler and vectors itself or passes on to InstallDataBlock, which also lays down the shared
 * block. From then on the host keeps a copy of that block: Refresh loads it, SetRegister edits it,
 * WriteBack sends the edits and Resume releases the handler, in that order. Peripheral accesses go
 * through RunCommand, which posts a command in the block and polls for its completion. A failed
 * installation or command leaves its reason in errorText_.
 */
#include "platform/trapsvc/trapsvc.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "support/base/searchpath.h"

#include "support/base/byteorder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {
struct KnownType {
    const char *name;
    const char *description;
};
// NewTrapHandler accepts only these names. The same strings are compared in SavedRegisters,
// Install and InstallDataBlock, so a new type needs its case there as well as a row here.
const KnownType kKnownTypes[] = {
    {"c1th", "QP44-C1 debug trap handler"},
    {"c2th", "QP44-C2/C4 debug trap handler"},
};

// Shared by all handlers in the process. While it is not empty, Install fails with this text
// before it opens a file or touches target memory.
std::string forcedFailure;
void (*installObserver)(const TrapHandler &) = nullptr;

// The built-in C2/C4 handler: the trap-return instruction.
const unsigned char kTrapReturn[] = {0x60, 0xFB};
// Default trap vector table: a block of eight words per priority and trap group, 32 bytes apart;
// the breakpoint group is 0 and the low-priority blocks follow the four high-priority ones.
constexpr std::uint32_t kTrapBase = 0x80000040u;
constexpr std::uint32_t kBlockBytes = 32;
// Each priority's handler gets a workspace in the segment with 20 bytes below it.
constexpr std::uint32_t kWorkspaceOffset[2] = {24, 48};
// Room for the second workspace pointer at offset 48 and 16 bytes above it. The first pointer, 24,
// less its 20 bytes reaches down to 4, which stays clear of the two-byte handler at offset 0.
constexpr std::uint32_t kMinimumSegment = 64;
// The built-in C1 handler: an exception block of eight words (the saved registers, then the
// handler's entry) followed by the exception-return instruction, entered through the breakpoint
// level's vector.
const unsigned char kExceptionReturn[] = {0x23, 0xF2};
constexpr std::uint32_t kC1BlockBytes = 32;
constexpr std::uint32_t kC1BreakpointVector = 0x8000003Cu;

// The format must take a string first and then, if at all, an unsigned number. Callers with only a
// number therefore start the format with %s and pass "". Text beyond 511 characters is cut off.
std::string Format(const char *format, const std::string &a, std::uint32_t n = 0) {
    char text[512];
    std::snprintf(text, sizeof text, format, a.c_str(), static_cast<unsigned>(n));
    return text;
}

// The registers each type saves: those the core's debugger and simulator know, in their order.
const std::vector<const char *> kC2Registers = {
    "areg",    "breg",   "creg",     "wptr",      "iptr",     "fptr0",  "bptr0",  "status",
    "enables", "fptr1",  "bptr1",    "timer0",    "timer1",   "shareg", "shbreg", "shcreg",
    "shwptr",  "shiptr", "shstatus", "shenables", "priority", "clock0", "clock1",
};
const std::vector<const char *> kC1Registers = {"areg", "breg",   "creg",  "wptr",
                                                "iptr", "status", "tdesc", "ioreg"};
// SavedRegisters returns a reference, so even the empty list for other types has to be an object
// that outlives the call.
const std::vector<const char *> kNoRegisters;

// How long the host waits for the handler to carry out a peripheral command.
std::chrono::milliseconds commandWait{5000};
} // namespace

// A position in the returned list is at once the index into copy_.registers, the word after
// kRegisters in the target's block and the bit in copy_.changed. For c2th, wptr is at position 3,
// so it uses the word at kRegisters + 12 and bit 3. A reordered list would no longer match the
// block a handler fills in.
const std::vector<const char *> &trapblock::SavedRegisters(const std::string &type) {
    if (type == "c2th")
        return kC2Registers;
    if (type == "c1th")
        return kC1Registers;
    return kNoRegisters;
}

TrapHandler::TrapHandler(MemoryInterface *memory, std::string type, MemorySegmentList *segments,
                         TrapHandlerLoadedCallback loaded, void *user)
    : memory_(memory), type_(std::move(type)), segments_(segments), loaded_(loaded), user_(user) {}

TrapHandler::~TrapHandler() = default;

// Returns 0 so that an installer can record the reason and leave in one statement.
int TrapHandler::Fail(const std::string &text) {
    errorText_ = text;
    installed_ = 0;
    return 0;
}

// IsRangeMapped gets the last address of the range, not the one after it: 4 bytes at 0x8000003C
// are checked up to 0x8000003F. The length must not be 0, since the end would then fall below the
// start. Without a segment list nothing counts as mapped.
bool TrapHandler::Mapped(std::uint32_t address, std::uint32_t length) const {
    return segments_ && segments_->IsRangeMapped(address, address + length - 1);
}

// The observer runs before the first check, so it also sees attempts that go on to fail. The
// checks of each path come before its first write, so a refused installation leaves target memory
// as it was.
int TrapHandler::Install(int) {
    if (installObserver)
        installObserver(*this);
    if (!forcedFailure.empty())
        return Fail(forcedFailure);
    // A named handler file is read first, so that a missing file is what the error names.
    std::vector<unsigned char> bytes;
    if (!trapFileName.empty()) {
        std::string path;
        std::FILE *f = OpenOnSearchPath(trapFileName.c_str(), "rb", &path);
        if (!f)
            return Fail("cannot open trap handler file " + trapFileName);
        unsigned char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        // fread returns 0 at the end of the file and on an error alike; only ferror tells them
        // apart, and it has to be asked before the file is closed.
        bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed)
            return Fail("cannot read trap handler file " + trapFileName);
    }
    MemorySegment *debug = nullptr;
    // The first segment with the debug attribute wins, in list order; later ones are ignored.
    for (MemorySegment *s = segments_ ? segments_->First() : nullptr; s && !debug; s = s->next)
        if (s->attribute == MemorySegment::kDebug)
            debug = s;
    if (!debug)
        return Fail("no DEBUG memory segment to hold the trap handler");

    // The data block layout has its own placement and size rules, so the plain paths below are
    // only for handlers without a block.
    if (dataBlock_)
        return InstallDataBlock(debug, bytes);
    // A handler from a file is copied to the start of the segment as it is. No vector is written
    // on this path.
    if (!trapFileName.empty()) {
        if (bytes.size() > debug->size)
            return Fail(Format("trap handler file %s does not fit into its segment of %u bytes", trapFileName,
                               debug->size));
        if (!bytes.empty())
            memory_->PokeBytes(debug->lowestAddress, static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                               1);
    } else if (type_ == "c2th") {
        if (debug->size < kMinimumSegment)
            return Fail(Format("DEBUG segment %s is too small for the trap handler", debug->name));
        std::uint32_t handler = debug->lowestAddress;
        // Both blocks are checked before either is written, so that one priority is never set up
        // without the other. With 32 * 4 bytes between them they lie at 0x80000040 and 0x800000C0.
        for (int priority = 0; priority < 2; ++priority) {
            std::uint32_t block = kTrapBase + kBlockBytes * 4 * priority;
            if (!Mapped(block, 16))
                return Fail(Format("%strap vector words at 0x%08x are not in target memory", "", block));
        }
        memory_->PokeBytes(handler, sizeof kTrapReturn, kTrapReturn, 1);
        for (int priority = 0; priority < 2; ++priority) {
            std::uint32_t block = kTrapBase + kBlockBytes * 4 * priority;
            memory_->PokeWord(block, 0xFFFF0000u, 1);                              // enables
            memory_->PokeWord(block + 4, 0x80000000u, 1);                          // status
            // With the handler at 0x80001000 the two workspaces are 0x80001018 and 0x80001030, so
            // one priority's handler does not write over the other's words.
            memory_->PokeWord(block + 8, handler + kWorkspaceOffset[priority], 1); // W
            memory_->PokeWord(block + 12, handler, 1);                             // I
        }
    } else if (type_ == "c1th") {
        // An exception block whose handler returns at once, for the breakpoint level (-1).
        if (debug->size < kC1BlockBytes + sizeof kExceptionReturn)
            return Fail(Format("DEBUG segment %s is too small for the trap handler", debug->name));
        if (!Mapped(kC1BreakpointVector, 4))
            return Fail(
                Format("%strap vector words at 0x%08x are not in target memory", "", kC1BreakpointVector));
        // Word 7, at block + 28, holds the address of the instruction at block + 32, which is why
        // the segment needs 32 + 2 bytes. The vector is written last, once the block it leads to
        // is complete. It holds the block's address with the low bit set: 0x80001000 is stored as
        // 0x80001001.
        const std::uint32_t block = debug->lowestAddress;
        memory_->PokeWord(block + kC1BlockBytes - 4, block + kC1BlockBytes, 1); // the handler's entry
        memory_->PokeBytes(block + kC1BlockBytes, sizeof kExceptionReturn, kExceptionReturn, 1);
        memory_->PokeWord(kC1BreakpointVector, block | 1u, 1);
    }
    installed_ = 1;
    errorText_.clear();
    // The callback gets the file name, or the type for a built-in handler, then the load address.
    // The zero after it stands where InstallDataBlock passes its block address.
    if (loaded_)
        loaded_(user_, trapFileName.empty() ? type_.c_str() : trapFileName.c_str(), debug->lowestAddress, 0,
                0);
    return 1;
}

int TrapHandler::InstallDataBlock(MemorySegment *debug, const std::vector<unsigned char> &program) {
    using namespace trapblock;
    const auto &names = SavedRegisters(type_);
    const bool c1 = type_ == "c1th";
    // A handler file takes precedence over the built-in instruction. For c1th without a file the
    // code stays empty, and the range check and the write of the code are skipped.
    std::vector<unsigned char> code = program;
    if (trapFileName.empty() && !c1)
        code.assign(kTrapReturn, kTrapReturn + sizeof kTrapReturn);
    // A base of 0 means not set. The block then starts the segment and the code follows kEntry
    // bytes later.
    const std::uint32_t block = dataBase_ ? dataBase_ : debug->lowestAddress;
    const std::uint32_t entry = codeBase_ ? codeBase_ : debug->lowestAddress + kEntry;
    // The segment's size matters only when both parts are placed in it by default. Once a base is
    // given, the Mapped checks below decide.
    if (!dataBase_ && !codeBase_ && debug->size < kEntry + code.size())
        return Fail(
            Format("DEBUG segment %s is too small for the trap handler and its data block", debug->name));
    if (!Mapped(block, kEntry) || (!code.empty() && !Mapped(entry, static_cast<std::uint32_t>(code.size()))))
        return Fail(
            Format("%strap handler at 0x%08x is not in target memory", "", dataBase_ ? block : entry));
    if (c1 ? !Mapped(kC1Vector, 4) : !Mapped(kC2Vectors[0], 16) || !Mapped(kC2Vectors[1], 16))
        return Fail(Format("%strap vector words at 0x%08x are not in target memory", "",
                           c1 ? kC1Vector : kC2Vectors[0]));
    if (!code.empty())
        memory_->PokeBytes(entry, static_cast<std::uint32_t>(code.size()), code.data(), 1);
    if (c1) {
        // The breakpoint exception's block: the handler's workspace, its iptr in word 7.
        memory_->PokeWord(block + kWorkspace + 7 * 4, entry, 1);
        memory_->PokeWord(kC1Vector, (block + kWorkspace) | 1u, 1);
    } else {
        for (std::uint32_t vector : kC2Vectors) {
            memory_->PokeWord(vector, 0xFFFF0000u, 1);                   // enables
            memory_->PokeWord(vector + 4, 0x80000000u, 1);               // status
            memory_->PokeWord(vector + 8, block + kWorkspace + 0x20, 1); // W
            memory_->PokeWord(vector + 12, entry, 1);                    // I
        }
    }
    // Registers set before the installation (the core's reset values) stay in the copy, marked
    // changed, so that the first write-back hands them to the program.
    copy_.entries = 0;
    copy_.holding = 0;
    copy_.cause = 0;
    copy_.informs = informsDisabled_ ? 0 : 1;
    // resize keeps the values already set and fills only the new places with 0, so registers set
    // before the installation go into the image too.
    copy_.registers.resize(names.size(), 0);
    // The block is built on the host and sent in one write; words not filled in below go out as 0.
    std::vector<unsigned char> image(kRegisters + 4 * names.size(), 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        PutU32LE(&image[kRegisters + 4 * i], copy_.registers[i]);
    PutU32LE(&image[kVersionWord], kVersion);
    PutU32LE(&image[kInformsEnabled], copy_.informs);
    PutU32LE(&image[kRegisterCount], static_cast<std::uint32_t>(names.size()));
    PutU32LE(&image[kDcuBase], dcuBase_);
    memory_->PokeBytes(block, static_cast<std::uint32_t>(image.size()), image.data(), 1);
    // Refresh, WriteBack, Resume and RunCommand use this address, and take it as valid only while
    // installed_ is set.
    blockAddress_ = block;
    installed_ = 1;
    errorText_.clear();
    if (loaded_)
        loaded_(user_, trapFileName.empty() ? type_.c_str() : trapFileName.c_str(), entry, block, 0);
    return 1;
}

int TrapHandler::RegisterIndex(const char *name) const {
    if (!dataBlock_ || !name)
        return -1;
    const auto &names = trapblock::SavedRegisters(type_);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (std::strcmp(names[i], name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Forgets the installation on the host side only; target memory is not touched. The register
// values stay in the copy, but with no change marks WriteBack will not send them.
void TrapHandler::Invalidate() {
    installed_ = 0;
    copy_.holding = 0;
    copy_.entries = 0;
    copy_.cause = 0;
    copy_.changed = 0;
}

// Returns the number of registers, so valid indexes for GetRegisterName run from 0 to one less.
// Without a data block it is 0.
int TrapHandler::GetRegisterSet() {
    return dataBlock_ ? static_cast<int>(trapblock::SavedRegisters(type_).size()) : 0;
}

const char *TrapHandler::GetRegisterName(int index) {
    const auto &names = trapblock::SavedRegisters(type_);
    if (!dataBlock_ || index < 0 || static_cast<std::size_t>(index) >= names.size())
        return nullptr;
    return names[static_cast<std::size_t>(index)];
}

// Replaces the whole copy with what the target holds. Register changes not yet sent by WriteBack
// are lost, so call that first.
void TrapHandler::Refresh() {
    using namespace trapblock;
    if (!dataBlock_ || !installed_)
        return;
    const std::size_t count = SavedRegisters(type_).size();
    std::vector<unsigned char> image(kRegisters + 4 * count);
    memory_->PeekBytes(blockAddress_, static_cast<std::uint32_t>(image.size()), image.data(), 1);
    if (GetU32LE(&image[kVersionWord]) != kVersion) {
        // Overwritten by the program: nothing in it can be trusted, and nothing is held.
        errorText_ = Format("trap handler data block at 0x%08x is overwritten", "", blockAddress_);
        copy_.entries = 0;
        copy_.holding = 0;
        copy_.cause = 0;
        return;
    }
    copy_.entries = GetU32LE(&image[kEntryCount]);
    copy_.holding = GetU32LE(&image[kHolding]);
    copy_.informs = GetU32LE(&image[kInformsEnabled]);
    copy_.cause = GetU32LE(&image[kEntryCause]);
    copy_.registers.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        copy_.registers[i] = GetU32LE(&image[kRegisters + 4 * i]);
    copy_.changed = 0;
}

// Sends one run of words from the lowest to the highest changed register. With bits 1 and 4 set,
// first is 1 and last is 5: 16 bytes go to kRegisters + 4, and registers 2 and 3 are rewritten
// with the values in the copy. The early return on no changes is also what lets both searches end.
void TrapHandler::WriteBack() {
    if (!dataBlock_ || !installed_ || copy_.changed == 0)
        return;
    std::size_t first = 0, last = copy_.registers.size();
    while (!(copy_.changed >> first & 1))
        ++first;
    while (!(copy_.changed >> (last - 1) & 1))
        --last;
    std::vector<unsigned char> image(4 * (last - first));
    for (std::size_t i = first; i < last; ++i)
        PutU32LE(&image[4 * (i - first)], copy_.registers[i]);
    memory_->PokeBytes(blockAddress_ + trapblock::kRegisters + static_cast<std::uint32_t>(4 * first),
                       static_cast<std::uint32_t>(image.size()), image.data(), 1);
    copy_.changed = 0;
}

// Sends no register changes itself, so WriteBack has to come before it. The local state is cleared
// at once, without waiting for the handler to take the command.
void TrapHandler::Resume() {
    if (!dataBlock_ || !installed_)
        return;
    memory_->PokeWord(blockAddress_ + trapblock::kCommand, trapblock::kResume, 1);
    copy_.holding = 0;
    copy_.entries = 0;
    copy_.cause = 0;
}

// Before an installation the choice is only remembered; InstallDataBlock then puts it into the
// block's first contents.
void TrapHandler::DisableInforms(int flag) {
    informsDisabled_ = flag != 0;
    if (!dataBlock_ || !installed_)
        return;
    copy_.informs = informsDisabled_ ? 0 : 1;
    memory_->PokeWord(blockAddress_ + trapblock::kInformsEnabled, copy_.informs, 1);
}

// Once installed, the answer is read from the target's word and not from the remembered flag.
int TrapHandler::InformsEnabled() {
    if (!dataBlock_ || !installed_)
        return informsDisabled_ ? 0 : 1;
    copy_.informs = memory_->PeekWord(blockAddress_ + trapblock::kInformsEnabled, 1);
    return copy_.informs ? 1 : 0;
}

// Works only while the handler is holding, because it is the handler that carries the command out.
// The command word is also the reply signal: the host sets it and waits until it reads kNoCommand
// again.
bool TrapHandler::RunCommand(std::uint32_t command, std::uint32_t address, int size, std::uint32_t value,
                             std::uint32_t *result) {
    using namespace trapblock;
    if (!IsHolding()) {
        errorText_ = "trap handler not running";
        return false;
    }
    unsigned char arguments[12];
    PutU32LE(arguments, address);
    PutU32LE(arguments + 4, static_cast<std::uint32_t>(size));
    PutU32LE(arguments + 8, value);
    memory_->PokeBytes(blockAddress_ + kArgumentAddress, sizeof arguments, arguments, 1);
    // The command word last, so the handler never sees a command with old arguments.
    memory_->PokeWord(blockAddress_ + kCommand, command, 1);
    // A steady clock keeps the limit right when the system time is changed. The deadline is tested
    // after the answer, so even a wait of 0 gets one look at the block.
    const auto deadline = std::chrono::steady_clock::now() + commandWait;
    for (int polls = 0;; ++polls) {
        // Spans the command word through the result word, so one read brings the signal and the
        // value together.
        unsigned char answer[kResult + 4 - kCommand];
        memory_->PeekBytes(blockAddress_ + kCommand, sizeof answer, answer, 1);
        if (GetU32LE(answer) == kNoCommand) {
            *result = GetU32LE(answer + (kResult - kCommand));
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Withdrawn, so that a late handler does not carry it out after the host gave up.
            memory_->PokeWord(blockAddress_ + kCommand, kNoCommand, 1);
            errorText_ = "trap handler does not answer";
            return false;
        }
        // The first ten polls follow one another directly, so a quick answer costs no sleep; after
        // that there is a millisecond between polls.
        if (polls >= 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A failed command also gives 0, the same as a register that reads as 0.
std::uint32_t TrapHandler::PeekPeripheral(std::uint32_t address, int size) {
    std::uint32_t result = 0;
    return RunCommand(trapblock::kPeripheralRead, address, size, 0, &result) ? result : 0;
}

void TrapHandler::PokePeripheral(std::uint32_t address, int size, std::uint32_t value) {
    std::uint32_t result = 0;
    RunCommand(trapblock::kPeripheralWrite, address, size, value, &result);
}

// The name dcubaseaddr is no saved register: it is accepted without a data block and reaches the
// target when InstallDataBlock writes its image. Other names change only the copy until WriteBack.
// Returns 0 for a name that is not known.
int TrapHandler::SetRegister(const char *name, std::uint32_t value) {
    if (name && std::strcmp(name, "dcubaseaddr") == 0) {
        dcuBase_ = value;
        dcuBaseSet_ = true;
        return 1;
    }
    int index = RegisterIndex(name);
    if (index < 0)
        return 0;
    // Before the first installation or Refresh the copy is empty. It is sized for the full list,
    // not just up to this index, so later names find their place too.
    if (copy_.registers.size() <= static_cast<std::size_t>(index))
        copy_.registers.resize(trapblock::SavedRegisters(type_).size());
    copy_.registers[static_cast<std::size_t>(index)] = value;
    // The 64-bit one is needed because the mask has 64 bits; the longest list, with 23 names, fits
    // in it.
    copy_.changed |= std::uint64_t{1} << index;
    return 1;
}

// Answers from the copy without reading the target, so the value is as old as the last Refresh or
// SetRegister. A known register gives 0 while the copy is still empty.
int TrapHandler::GetRegister(const char *name, std::uint32_t *value) const {
    if (name && std::strcmp(name, "dcubaseaddr") == 0) {
        *value = dcuBase_;
        return 1;
    }
    int index = RegisterIndex(name);
    if (index < 0)
        return 0;
    *value = static_cast<std::size_t>(index) < copy_.registers.size()
                 ? copy_.registers[static_cast<std::size_t>(index)]
                 : 0;
    return 1;
}

// The caller owns the result and gives it back through DeleteTrapHandler. An unknown or null type
// gives a null pointer.
TrapHandler *NewTrapHandler(MemoryInterface *memory, const char *type, MemorySegmentList *segments,
                            TrapHandlerLoadedCallback loaded, void *user) {
    for (const KnownType &t : kKnownTypes)
        if (type && std::strcmp(type, t.name) == 0)
            return new TrapHandler(memory, type, segments, loaded, user);
    return nullptr;
}

void DeleteTrapHandler(TrapHandler *handler) { delete handler; }

void ListTrapHandler(TrapHandlerOutput output) {
    for (const KnownType &t : kKnownTypes)
        output((std::string("trap handler ") + t.name + ": " + t.description + "\n").c_str());
}

// The text is a local string, so the output function must use or copy it before it returns.
void ListTrapHandlerDetails(TrapHandlerOutput output, const TrapHandler *handler) {
    if (!handler)
        return;
    std::string text = "trap handler type " + handler->Type() + ", file " +
                       (handler->trapFileName.empty() ? std::string("(built in)") : handler->trapFileName) +
                       ", inform file " +
                       (handler->informFileName.empty() ? std::string("(none)") : handler->informFileName);
    char bases[64];
    // A base of 0 means the default place in the debug segment, so it is left out of the listing.
    if (handler->CodeBase() != 0) {
        std::snprintf(bases, sizeof bases, ", code 0x%08x", static_cast<unsigned>(handler->CodeBase()));
        text += bases;
    }
    if (handler->DataBase() != 0) {
        std::snprintf(bases, sizeof bases, ", data 0x%08x", static_cast<unsigned>(handler->DataBase()));
        text += bases;
    }
    text += handler->IsInstalled() ? ", installed\n" : ", not installed\n";
    output(text.c_str());
}

// An empty text switches the forced failure off again.
void SetTrapHandlerForcedFailure(const std::string &text) { forcedFailure = text; }

// Applies to every handler in the process; a null pointer removes the observer.
void SetTrapHandlerInstallObserver(void (*observer)(const TrapHandler &handler)) {
    installObserver = observer;
}

// Takes effect with the next command, since RunCommand works out its deadline when it starts to
// wait.
void SetTrapHandlerCommandWait(int milliseconds) { commandWait = std::chrono::milliseconds(milliseconds); }
