/*
 * Runs one simulator core against memory that belongs to the caller. The constructor binds the
 * whole address space to MemoryFunction, which forwards to the read and write callbacks, and then
 * resets the core. A caller looks at the coming instruction with Next, which changes nothing in
 * the core, and then either lets Execute run it or moves past it with Skip. Execute lends
 * MemoryFunction a list through accesses_, where the data accesses of that step are collected.
 */
#include "tests/tools/unitemu/boardprocessor.h"

#include "isa/processor.h"
#include "simulator/cores/coreops.h"
#include "simulator/cores/escapes.h"
#include "simulator/simulator.h"

#include <cstring>

namespace {

constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;
constexpr std::uint32_t kBootIptr = 0x7FFFFFFEu;

bool IsWrite(std::uint32_t kind) { return kind <= 3; }

} // namespace

BoardProcessor::BoardProcessor(bool c1, ReadBytes read, WriteBytes write)
    : c1_(c1), read_(std::move(read)), write_(std::move(write)), sim_(std::make_unique<Simulator>()),
      library_(std::make_unique<PeripheralLibrary>()) {
    Simulator &sim = *sim_;
    // Nothing the simulator would print belongs to a chip.
    quietStream_ = std::fopen("/dev/null", "w");
    if (quietStream_) {
        sim.errorStream = quietStream_;
        sim.traceStream = quietStream_;
    }
    sim.quiet = true;
    // A chip ignores the low bits of a misaligned word address; nothing is out of range.
    sim.memoryConfig.noMemoryCheck = sim.memoryConfig.noMemoryWarning = true;
    sim.controller.absent = true;
    sim.SetProcessorType(c1 ? isa::SimulatorProcessorType(isa::CoreModel::C1)
                            : isa::SimulatorProcessorType(isa::CoreModel::C2));
    sim.memoryConfig.memoryStart = c1 ? 0x80000080u : 0x80000140u;
    // Every access, fetches included, goes through the memory model, and the memory model hands
    // the whole address space (two halves) to the board's memory.
    sim.coreState.fast.forceSlow = true;
    // MemoryFunction is static and gets the object back from this value, so the object must stay
    // at one address while the simulator lives.
    library_->user = reinterpret_cast<std::uintptr_t>(this);
    for (std::uint32_t base : {0u, 0x80000000u}) {
        MemoryBinding binding;
        binding.base = base;
        binding.size = 0x80000000u;
        binding.flags = MemoryBinding::kMemoryFunction;
        binding.library = library_.get();
        binding.memoryFunction = &BoardProcessor::MemoryFunction;
        binding.memoryName = "board";
        sim.bindings.push_back(binding);
    }
    sim.memoryFunctionsBound = true;
    // Comes last because it uses the memoryStart chosen above as the C2 workspace pointer.
    Reset();
}

BoardProcessor::~BoardProcessor() {
    // The simulator goes first: it holds quietStream_ for its output, and its bindings point at
    // library_, which the implicit member destruction would otherwise free before it.
    sim_.reset();
    if (quietStream_)
        std::fclose(quietStream_);
}

std::uint32_t BoardProcessor::MemoryFunction(std::uintptr_t user, QP44StatusBlock *, std::uint32_t address,
                                             void *buffer, std::uint32_t length, std::uint32_t kind) {
    auto *self = reinterpret_cast<BoardProcessor *>(user);
    auto *bytes = static_cast<unsigned char *>(buffer);
    if (IsWrite(kind))
        self->write_(address, bytes, length);
    else
        self->read_(address, bytes, length);
    if (self->accesses_ && kind != kInstructionFetch) {
        Access access{address, length, IsWrite(kind), 0};
        // The buffer holds the bytes moved, read or written; the first four become the value, so
        // bytes 34 12 give 0x1234. A longer access keeps its full length but only those four
        // bytes.
        for (std::uint32_t i = 0; i < length && i < 4; ++i)
            access.value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        self->accesses_->push_back(access);
    }
    return 0;
}

void BoardProcessor::Reset() {
    Simulator &sim = *sim_;
    sim.startIptr = kBootIptr;
    // The C1 core has no workspace of its own after a reset, as on the simulator.
    sim.startWptr = c1_ ? sim.UndefinedValue : sim.memoryConfig.memoryStart;
    sim.runState = kRunGo;
    sim.ActiveCore.ResetCore(sim);
}

// Reads through read_ directly and bypasses the core. The bytes 0x21 0xF5 give function 0xF0,
// operand 0x15 and length 2; 0x60 0x4F gives function 0x40 and operand 0xFFFFFFFF, as the negative
// prefix inverts before it shifts.
BoardProcessor::Instruction BoardProcessor::Next() const {
    Instruction in;
    in.address = Iptr();
    std::uint32_t at = in.address;
    // A prefix chain is at most eight bytes long for a 32-bit operand; a longer one is decoded as
    // far as that.
    for (int i = 0; i < 16; ++i) {
        unsigned char byte = 0;
        read_(at++, &byte, 1);
        if (i == 0)
            in.firstByte = byte;
        in.operand |= byte & 0x0Fu;
        in.function = byte & 0xF0;
        if (in.function == kPfix)
            in.operand <<= 4;
        else if (in.function == kNfix)
            in.operand = ~in.operand << 4;
        else
            break;
    }
    in.length = at - in.address;
    in.escape = in.function == kOpr && std::strcmp(PseudoOpName(static_cast<std::int32_t>(in.operand)), "opr") != 0;
    return in;
}

std::vector<BoardProcessor::Access> BoardProcessor::Execute() {
    Simulator &sim = *sim_;
    std::vector<Access> accesses;
    // Points at a local, so it must be null again before the return; MemoryFunction logs nothing
    // while it is null.
    accesses_ = &accesses;
    sim.runState = kRunGo;
    // When the scheduler step returns true or no process is active, no instruction runs and the
    // list holds only what was accessed up to then.
    if (!sim.ActiveCore.ScheduleStep(sim, Iptr()) && sim.ActiveCore.ProcessActive(sim)) {
        int function = 0;
        std::uint32_t operand = 0;
        sim.FetchInstruction(&function, &operand);
        sim.ActiveCore.ExecuteInstruction(sim, function, operand);
    }
    accesses_ = nullptr;
    return accesses;
}

// The target comes from the instruction passed in, not from the present iptr, so it should be the
// result of a Next made at the current position.
void BoardProcessor::Skip(const Instruction &instruction) {
    sim_->SetState(kTagIptr, instruction.address + instruction.length);
}

bool BoardProcessor::Active() { return sim_->ActiveCore.ProcessActive(*sim_); }

std::uint32_t BoardProcessor::Iptr() const { return sim_->GetState(kTagIptr); }

// -1 means the core has no such register; Register then yields 0, which looks the same as a
// register holding 0, and SetRegister does nothing.
int BoardProcessor::Tag(const std::string &name) const {
    int count = 0;
    const RegisterRow *rows = nullptr;
    sim_->ActiveCore.GetRegisterTable(&count, &rows);
    for (int i = 0; i < count; ++i)
        if (name == rows[i].name)
            return rows[i].tag;
    return -1;
}

std::uint32_t BoardProcessor::Register(const std::string &name) const {
    int tag = Tag(name);
    return tag < 0 ? 0 : sim_->GetState(tag);
}

void BoardProcessor::SetRegister(const std::string &name, std::uint32_t value) {
    int tag = Tag(name);
    if (tag >= 0)
        sim_->SetState(tag, value);
}

void BoardProcessor::Written(std::uint32_t address, std::uint32_t length) { sim_->coreState.Written(address, length); }
