/*
 * Reads a board's text description and plays that board towards the debugging host. ParseBoard
 * fills the description; EmulatedBoard then runs either a script of steps or the program in
 * memory, with Run calling Step for one instruction at a time. What an instruction does is shown
 * to the debug unit, whose merged Outcome becomes a status message and perhaps a stop in
 * EnterHandler. Host writes arrive in HostWrote, after the data is in memory, and can lead through
 * ServeCommand to Resume. held_, skipCheck_ and hostIoBlock_ tie the two sides together.
 */
#include "tests/tools/unitemu/emuboard.h"

#include "platform/trapsvc/trapsvc.h"
#include "qasm.h"
#include "tests/tools/unitemu/dcu2unit.h"
#include "tests/tools/unitemu/dcu3unit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

bool Number(const std::string &text, std::uint32_t *value) {
    if (text.empty())
        return false;
    char *end = nullptr;
    // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. Anything
    // left after the digits, or a value beyond 32 bits, is refused.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// "A:V" into its two numbers.
bool Pair(const std::string &text, std::pair<std::uint32_t, std::uint32_t> *pair) {
    // Split at the first colon. The first number may already be stored when the second fails, so
    // the pair counts only on a true result.
    std::size_t colon = text.find(':');
    return colon != std::string::npos && Number(text.substr(0, colon), &pair->first) &&
           Number(text.substr(colon + 1), &pair->second);
}

// Two digits make one byte: "10ff" gives 0x10, 0xFF. Bytes before a bad pair stay in the vector,
// so callers drop it on failure.
bool HexBytes(const std::string &text, Bytes *bytes) {
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint32_t v;
        if (!Number("0x" + text.substr(i, 2), &v))
            return false;
        bytes->push_back(static_cast<unsigned char>(v));
    }
    return true;
}

bool ParseStepItem(const std::string &item, ProcessorStep *step) {
    // The assignment's value, true, doubles as the sign that the item was understood.
    if (item == "trigger")
        return step->trigger = true;
    if (item == "reenter")
        return step->reenter = true;
    if (item == "vanish")
        return step->vanish = true;
    std::size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    // The key ends at the first equals sign. A key that matches none of the names below is taken
    // as a register name, without a check that such a register exists.
    std::string key = item.substr(0, equals), value = item.substr(equals + 1);
    std::uint32_t n = 0;
    std::pair<std::uint32_t, std::uint32_t> pair;
    if (key == "read") {
        if (!Number(value, &n))
            return false;
        step->reads.push_back(n);
    } else if (key == "write" || key == "poke") {
        if (!Pair(value, &pair))
            return false;
        (key == "write" ? step->writes : step->pokes).push_back(pair);
    } else if (key == "jump" || key == "hostio") {
        if (!Number(value, &n))
            return false;
        (key == "jump" ? step->jump : step->hostIo) = n;
    } else if (key == "unitstatus") {
        // Limited to 255 because the status travels as a single byte.
        if (!Number(value, &n) || n > 255)
            return false;
        step->status = static_cast<std::uint8_t>(n);
    } else if (key == "message") {
        Bytes bytes;
        if (!HexBytes(value, &bytes))
            return false;
        step->messages.push_back(std::move(bytes));
    } else {
        // A register the instruction changes; iptr is the step's own address.
        if (key == "iptr" || !Number(value, &n))
            return false;
        step->registers.emplace_back(key, n);
    }
    return true;
}

// The simulator's undefined word 0xCCCCCCCC, a byte at a time.
constexpr std::uint8_t kUndefinedByte = 0xCC;

// A byte of code that is neither core's breakpoint instruction.
unsigned char CodeFill(std::uint32_t address) { return static_cast<unsigned char>(0x20 | (address & 0x0F)); }

} // namespace

// On failure the board may be partly filled and must not be used; the error names the line, or the
// rule that the description breaks as a whole.
bool ParseBoard(const std::string &text, BoardDescription *board, std::string *error) {
    std::istringstream in(text);
    std::string line;
    int programStart = 0; // the line of an open `program`
    for (int number = 1; std::getline(in, line); ++number) {
        // Line numbers start at 1, so programStart serves both as the flag for an open program and
        // as the line to report if it is never closed.
        if (programStart) {
            // qasm's own text up to `end` (its comments start with ';').
            std::istringstream words(line);
            std::string word;
            // Only a line holding the single word `end` closes the program; a longer line that
            // starts with it is passed on as program text.
            if (words >> word && word == "end" && !(words >> word)) {
                programStart = 0;
                continue;
            }
            board->program += line + "\n";
            continue;
        }
        // Board comments start with '#'. Program lines were handled above and keep theirs.
        if (std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        bool ok = false;
        std::uint32_t a = 0, b = 0, c = 0;
        if (w[0] == "core" && w.size() == 2 && (w[1] == "c1" || w[1] == "c2")) {
            board->c1 = w[1] == "c1";
            ok = true;
        } else if (w[0] == "segment" && w.size() == 5 && Number(w[2], &a) && Number(w[3], &b) && b > 0) {
            board->segments.push_back({w[1], a, b, w[4]});
            ok = true;
        } else if (w[0] == "deviceid" && w.size() == 2 && Number(w[1], &a)) {
            board->deviceId = a;
            ok = true;
        } else if (w[0] == "privateid" && w.size() == 4 && Number(w[1], &a) && Number(w[2], &b) &&
                   Number(w[3], &c)) {
            board->privateIds[0] = a;
            board->privateIds[1] = b;
            board->privateIds[2] = c;
            ok = true;
        } else if ((w[0] == "dcu" || w[0] == "dcu3") && w.size() == 2 && Number(w[1], &a)) {
            board->dcuBase = a;
            board->dcuGeneration = w[0] == "dcu" ? 2 : 3;
            ok = true;
        } else if (w[0] == "processor" && w.size() == 2 && w[1] == "memory") {
            board->executing = true;
            ok = true;
        } else if (w[0] == "powerup" && w.size() == 2 && w[1] == "connect") {
            board->powerUpOnConnect = true;
            ok = true;
        } else if (w[0] == "program" && w.size() == 1) {
            programStart = number;
            ok = true;
        } else if (w[0] == "turn" && w.size() == 2 && Number(w[1], &a) && a > 0 && a < 100000) {
            board->stepsPerTurn = static_cast<int>(a);
            ok = true;
        } else if (w[0] == "step" && w.size() >= 2 && Number(w[1], &a)) {
            ProcessorStep step;
            step.address = a;
            ok = true;
            // Stops at the first bad item. The incomplete step is still stored, but the failed
            // line ends the parse just below.
            for (std::size_t i = 2; i < w.size() && ok; ++i)
                ok = ParseStepItem(w[i], &step);
            board->steps.push_back(std::move(step));
        }
        if (!ok) {
            *error = "board line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (programStart) {
        *error = "board line " + std::to_string(programStart) + ": program without end";
        return false;
    }
    // Checked after the last line, so the order in which the description gives its parts does not
    // matter.
    if (board->executing && !board->steps.empty()) {
        *error = "a board runs either the program in its memory or a script of steps, not both";
        return false;
    }
    if ((!board->program.empty() || board->powerUpOnConnect) && !board->executing) {
        *error = "a program is for the board that runs its memory (processor memory)";
        return false;
    }
    if (!board->program.empty()) {
        qasm::Options options;
        options.family = board->c1 ? isa::CoreFamily::C1 : isa::CoreFamily::C2;
        // A trial run whose image is thrown away: it reports errors while there is still a caller
        // to tell. PowerUpMemory assembles the same text with the same family later and does not
        // look at the result's ok flag.
        qasm::Result assembled = qasm::Assemble(board->program, options);
        if (!assembled.ok) {
            *error = "board program: " + assembled.error;
            return false;
        }
    }
    return true;
}

// The callbacks capture this, so the object must stay at its address while the unit and the
// processor live. The order matters too: the processor exists before PowerUpMemory tells it about
// new memory, and the reset comes last because it needs the unit, the processor and the memory.
EmulatedBoard::EmulatedBoard(BoardDescription description, UnitEngine &engine)
    : board_(std::move(description)), engine_(engine),
      savedRegisters_(trapblock::SavedRegisters(board_.c1 ? "c1th" : "c2th")) {
    auto read = [this](std::uint32_t a) { return engine_.ReadWord(a); };
    // The unit's own register updates go straight to memory, not through TargetWrite, so they
    // cause no messages to the host.
    auto write = [this](std::uint32_t a, std::uint32_t v) { engine_.WriteWord(a, v); };
    if (board_.dcuGeneration == 3)
        unit_ = std::make_unique<Dcu3Unit>(board_.dcuBase, read, write);
    else
        unit_ = std::make_unique<Dcu2Unit>(board_.dcuBase, read, write);
    engine_.deviceId = board_.deviceId;
    for (int i = 0; i < 3; ++i)
        engine_.privateIds[i] = board_.privateIds[i];
    if (board_.executing) {
        processor_ = std::make_unique<BoardProcessor>(
            board_.c1,
            [this](std::uint32_t a, unsigned char *b, std::uint32_t n) {
                for (std::uint32_t i = 0; i < n; ++i)
                    b[i] = engine_.ReadByte(a + i);
            },
            [this](std::uint32_t a, const unsigned char *b, std::uint32_t n) { ProgramWrite(a, b, n); });
        PowerUpMemory();
    } else {
        // A script has no real code bytes, but Step looks for breakpoint instructions in memory.
        // The fill gives 0x20 to 0x2F, for instance 0x23 at 0x1003, so nothing looks like one
        // until the host patches it. Segments above 1 MiB are left alone.
        for (const BoardSegment &s : board_.segments)
            if ((s.attribute == "CODE" || s.attribute == "ROM") && s.size <= (1u << 20))
                for (std::uint32_t i = 0; i < s.size; ++i)
                    engine_.WriteByte(s.base + i, CodeFill(s.base + i));
        // Steps outside the filled segments need the same care: a byte of 0 or 0xFF there would
        // stop the script as a breakpoint on one of the cores.
        for (const ProcessorStep &s : board_.steps)
            if (engine_.ReadByte(s.address) == 0 || engine_.ReadByte(s.address) == 0xFF)
                engine_.WriteByte(s.address, CodeFill(s.address));
    }
    ResetProcessor();
}

// Adds one line to the log; text beyond 255 characters is cut off.
void EmulatedBoard::Note(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_.emplace_back(text);
}

void EmulatedBoard::ResetProcessor() {
    // The unit comes out of its reset with the stall bit set, so the board runs nothing until the
    // host releases it.
    unit_->Reset();
    registers_.clear();
    if (processor_) {
        processor_->Reset();
        iptr_ = processor_->Iptr();
        exited_ = false;
    } else {
        for (const char *name : savedRegisters_)
            registers_[name] = 0;
        // next_ is the index of the step to run, and -1 says that there is none, which makes the
        // board idle.
        next_ = board_.steps.empty() ? -1 : 0;
        iptr_ = board_.steps.empty() ? 0 : board_.steps[0].address;
        registers_["iptr"] = iptr_;
    }
    held_ = false;
    skipCheck_ = false;
    hostIoBlock_.reset();
    // Memory survives a processor reset, and with it an installed handler. Its holding flag and
    // entry count are cleared to agree with held_ being false.
    if (HandlerInstalled()) {
        engine_.WriteWord(DebugBase() + trapblock::kHolding, 0);
        engine_.WriteWord(DebugBase() + trapblock::kEntryCount, 0);
    }
}

// The handler's data block, found as the handler finds it: through the debug trap's vector (C2:
// the breakpoint trap's workspace pointer; C1: the breakpoint exception's block). 0 without one.
std::uint32_t EmulatedBoard::DebugBase() const {
    using namespace trapblock;
    // Looked up afresh on each call, since the host can install or overwrite the handler in memory
    // at any time.
    std::uint32_t vector = engine_.ReadWord(board_.c1 ? kC1Vector : kC2Vectors[0] + 8);
    std::uint32_t block = board_.c1 ? (vector & ~1u) - kWorkspace : vector - (kWorkspace + 0x20);
    // The version word tells the handler's block from whatever else a vector may point to. A
    // vector of 0 ends the test before memory is read.
    return vector != 0 && engine_.ReadWord(block + kVersionWord) == kVersion ? block : 0;
}

bool EmulatedBoard::HandlerInstalled() const { return DebugBase() != 0; }

// The first step with the address wins, so a jump or resume to an address that several steps share
// goes to the earliest one. The result -1 leaves the board idle.
int EmulatedBoard::StepAt(std::uint32_t address) const {
    for (std::size_t i = 0; i < board_.steps.size(); ++i)
        if (board_.steps[i].address == address)
            return static_cast<int>(i);
    return -1;
}

std::uint32_t EmulatedBoard::RegisterValue(const std::string &name) const {
    if (processor_)
        return processor_->Register(name);
    auto it = registers_.find(name);
    // For a script, a register that no step or host has set reads as 0.
    return it == registers_.end() ? 0 : it->second;
}

EmulatedBoard::State EmulatedBoard::ProcessorState() const {
    // The order decides which state is told when several apply: a processor inside the handler
    // counts as held even if the unit's stall bit is set as well.
    if (held_)
        return State::kHeld;
    if (unit_->Stalled())
        return State::kStalled;
    if (hostIoBlock_)
        return State::kWaitingForHost;
    if (processor_)
        return exited_ ? State::kIdle : State::kRunning;
    return next_ < 0 ? State::kIdle : State::kRunning;
}

// ---- the host's side

void EmulatedBoard::HostWrote(std::uint32_t address, std::uint32_t length, int) {
    using namespace trapblock;
    if (processor_)
        processor_->Written(address, length);
    if (unit_->InWindow(address)) {
        // Goes word by word from the aligned address, so the unit gets aligned register offsets,
        // which its exact comparisons rely on. A write of 8 bytes at offset 0x204 is told as 0x204
        // and 0x208.
        for (std::uint32_t a = address & ~3u; a < address + length; a += 4) {
            Note("dcu 0x%02x = 0x%08x", a - unit_->Base(), engine_.ReadWord(a));
            unit_->HostWrote(a - unit_->Base());
        }
        // The request is taken out of the control register even while the processor is held; it
        // then has no further effect.
        if (unit_->TakeTrapRequest() && !held_)
            EnterHandler(iptr_, "take-trap", trapblock::kCauseRequest);
        return;
    }
    std::uint32_t block = DebugBase();
    // True when the write includes the first byte of the word at that offset.
    auto covers = [&](std::uint32_t offset) {
        return address <= block + offset && address + length > block + offset;
    };
    if (block != 0 && address < block + kBlockBytes && address + length > block) {
        // A write that covers the version word installs the block as a whole, so the command word
        // inside it is not carried out as a command.
        if (covers(kVersionWord)) {
            Note("handler block written");
            return;
        }
        if (covers(kInformsEnabled))
            Note("handler informs %u", engine_.ReadWord(block + kInformsEnabled));
        if (address + length > block + kRegisters)
            Note("handler registers written");
        // Commands are served within the host's write, and only while the handler holds the
        // processor; at other times the word just stays in memory.
        if (held_ && covers(kCommand))
            ServeCommand();
        return;
    }
    Note("write 0x%08x %u", address, length);
}

// Operations 1 and 2 switch manual mode on and off, 3 and 4 store the word. The stored word is the
// answer to any operation, known or not.
std::uint32_t EmulatedBoard::JtagControl(std::uint32_t operation, std::uint32_t value) {
    Note("jtag %u 0x%x", operation, value);
    switch (operation) {
    case 1:
        jtagManual = true;
        break;
    case 2:
        jtagManual = false;
        break;
    case 3:
    case 4:
        jtagWord = value;
        break;
    default:
        break;
    }
    return jtagWord;
}

void EmulatedBoard::CoreRequested(std::uint32_t kind, std::uint32_t generation, std::uint32_t base) {
    Note("core kind %u generation %u base 0x%x", kind, generation, base);
}

// Resets the processor and the unit but leaves memory alone, unlike a power-up.
void EmulatedBoard::ResetRequested() {
    Note("reset");
    ResetProcessor();
}

void EmulatedBoard::Disconnected() { Note("disconnect"); }

void EmulatedBoard::Connected() {
    // A board whose program ended the run starts again, as a simulator started for the connection.
    if (!board_.powerUpOnConnect && !exited_)
        return;
    Note("power up");
    // Needs processor_, which is there in both cases: ParseBoard allows connecting to power up a
    // board only with processor memory, and exited_ is set only by Execute. Memory comes before
    // the reset, which looks in it for a handler.
    PowerUpMemory();
    held_ = false;
    exited_ = false;
    ResetProcessor();
}

// Reading the flag clears it, so the end of a program is reported once.
bool EmulatedBoard::TakeConnectionEnd() { return std::exchange(connectionEnd_, false); }

void EmulatedBoard::PowerUpMemory() {
    // Memory powers up undefined: the board's segments hold the simulator's undefined word, so
    // that a variable read before it is written reads the same on both.
    for (const BoardSegment &s : board_.segments)
        if (s.size <= (1u << 20))
            for (std::uint32_t i = 0; i < s.size; ++i)
                engine_.WriteByte(s.base + i, kUndefinedByte);
    qasm::Options options;
    options.family = board_.c1 ? isa::CoreFamily::C1 : isa::CoreFamily::C2;
    if (!board_.program.empty())
        for (const auto &[address, byte] : qasm::Assemble(board_.program, options).image.bytes)
            engine_.WriteByte(address, byte);
    // All of memory may have changed without a host write, so the processor is told of the whole
    // address range.
    processor_->Written(0, 0xFFFFFFFFu);
}

// ---- the processor

bool EmulatedBoard::Runnable() const { return !vanished_ && ProcessorState() == State::kRunning; }

void EmulatedBoard::Turn() {
    if (!vanished_)
        Run(board_.stepsPerTurn);
}

void EmulatedBoard::Run(int n) {
    for (int i = 0; i < n && !vanished_; ++i) {
        // Checked before the state, because a waiting processor would otherwise leave the loop and
        // never notice the reply. The host is done when the word 20 bytes into the block is 0.
        if (hostIoBlock_ && engine_.ReadWord(*hostIoBlock_ + 20) == 0) {
            Note("host i/o 0x%08x done", *hostIoBlock_);
            hostIoBlock_.reset();
        }
        // Looked at again before each instruction, since the previous one may have entered the
        // handler, ended the program or begun a wait.
        if (ProcessorState() != State::kRunning)
            return;
        Step();
    }
}

// Carries out one instruction. Run calls it only in the running state, which for a script
// guarantees that next_ is a valid index.
void EmulatedBoard::Step() {
    if (processor_) {
        Execute();
        return;
    }
    const ProcessorStep &s = board_.steps[static_cast<std::size_t>(next_)];
    iptr_ = s.address;
    // A breakpoint instruction in memory runs wherever the processor meets it, also as the first
    // instruction after a resume: stepping over a patch is the debugger's work.
    if (engine_.ReadByte(iptr_) == (board_.c1 ? 0xFF : 0x00)) {
        // The breakpoint instruction is one byte; the processor stops after it.
        skipCheck_ = false;
        // At 0x1000 the handler is told 0x1001; the script stays on this step until a resume picks
        // one by address.
        EnterHandler(iptr_ + 1, "breakpoint", trapblock::kCauseBreakpoint);
        return;
    }
    if (CompareInstruction())
        return;
    skipCheck_ = false;
    for (const auto &[name, value] : s.registers)
        registers_[name] = value;
    // Collects what all events of the step ask for, so that the host gets one status message and
    // the handler one stop for them together.
    EmulatedDebugUnit::Outcome outcome;
    auto merge = [&outcome](const EmulatedDebugUnit::Outcome &o) { outcome.Merge(o); };
    for (std::uint32_t a : s.reads)
        merge(unit_->Access(a, false, engine_.ReadWord(a)));
    // Memory is written before the unit sees the access. These writes go straight into memory; a
    // step's pokes take the way through TargetWrite, which can turn them into messages.
    for (const auto &[a, v] : s.writes) {
        engine_.WriteWord(a, v);
        merge(unit_->Access(a, true, v));
    }
    for (const auto &[a, v] : s.pokes)
        TargetWrite(a, v);
    for (const Bytes &m : s.messages)
        engine_.QueueDcuMessage(m);
    if (s.status)
        StatusMessage(*s.status);
    if (s.trigger)
        merge(unit_->TriggerPulse());
    std::size_t index = static_cast<std::size_t>(next_);
    // A jump to an address without a step leaves next_ at -1, so the board goes idle with iptr_ at
    // the jump's target.
    if (s.jump) {
        merge(unit_->Jump(s.address, *s.jump));
        next_ = StepAt(*s.jump);
    } else {
        next_ = index + 1 < board_.steps.size() ? static_cast<int>(index + 1) : -1;
    }
    iptr_ =
        next_ >= 0 ? board_.steps[static_cast<std::size_t>(next_)].address : s.jump.value_or(s.address + 1);
    registers_["iptr"] = iptr_;
    // The wait starts even when TargetWrite sends no message because target pokes are disabled; it
    // ends with the host's reply, a resume at another address or a reset.
    if (s.hostIo) {
        Note("host i/o 0x%08x", *s.hostIo);
        hostIoBlock_ = *s.hostIo;
        TargetWrite(unit_->Base() + 0x804, *s.hostIo);
    }
    // Sent before the handler is entered, so the status message is queued ahead of the message
    // about the stop.
    Signal(outcome);
    if (s.reenter) {
        // Two entries in a row, as when the handler itself traps. The second finds held_ set and
        // only raises the entry count, so the registers saved first survive.
        EnterHandler(iptr_, "trap", trapblock::kCauseUntold);
        EnterHandler(iptr_, "trap", trapblock::kCauseUntold);
    } else if (outcome.stop) {
        EnterHandler(iptr_, "event", trapblock::kCauseUnit);
    } else if (unit_->SingleStepping()) {
        EnterHandler(iptr_, "step", trapblock::kCauseUnit);
    }
    if (s.vanish) {
        Note("vanish");
        vanished_ = true;
    }
}

// A word written by the target. Within the unit's window it does not change memory: it becomes a
// message of nine bytes, 0x10 followed by address and value with the low byte first, or just a log
// line while pokes are disabled.
void EmulatedBoard::TargetWrite(std::uint32_t address, std::uint32_t value) {
    if (!unit_->InWindow(address)) {
        engine_.WriteWord(address, value);
        return;
    }
    if (!unit_->TargetPokeEnabled()) {
        Note("target write 0x%08x = 0x%08x not signalled", address, value);
        return;
    }
    engine_.QueueDcuMessage(
        Bytes{0x10, static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
              static_cast<unsigned char>(address >> 16), static_cast<unsigned char>(address >> 24),
              static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

// A status message: kind 3 in bits 0-1; 0x04 an event matched, 0x08 the trace buffer is full,
// 0x10 the processor runs, 0x40 an error.
void EmulatedBoard::StatusMessage(std::uint8_t flags) {
    engine_.QueueDcuMessage(Bytes{static_cast<unsigned char>(flags | 3)});
}

void EmulatedBoard::Signal(const EmulatedDebugUnit::Outcome &outcome) {
    // A plain match sends 0x07 and one that comes with a full buffer 0x0F, kind bits included. A
    // full buffer without a signal sends nothing.
    if (outcome.signal)
        StatusMessage(static_cast<std::uint8_t>(0x04 | (outcome.traceFull ? 0x08 : 0)));
}

// ---- the target side of the trap handler

void EmulatedBoard::EnterHandler(std::uint32_t iptr, const char *why, std::uint32_t cause) {
    using namespace trapblock;
    Note("stop %s iptr=0x%08x", why, iptr);
    iptr_ = iptr;
    if (!HandlerInstalled()) {
        // No handler to enter: the unit holds the processor.
        unit_->Stall();
        Note("no trap handler: stalled");
        return;
    }
    std::uint32_t block = DebugBase();
    // Only the first entry saves registers and cause; a further one while held must not replace
    // the program's values. iptr is set before the loop, so the block shows the address given
    // here.
    if (!held_) {
        // Kept so that Resume can tell whether the host moved the program elsewhere.
        entryIptr_ = iptr;
        SetRegisterValue("iptr", iptr);
        for (std::size_t i = 0; i < savedRegisters_.size(); ++i)
            engine_.WriteWord(block + kRegisters + 4 * static_cast<std::uint32_t>(i),
                              RegisterValue(savedRegisters_[i]));
        engine_.WriteWord(block + kEntryCause, cause);
    }
    std::uint32_t entries = engine_.ReadWord(block + kEntryCount) + 1;
    engine_.WriteWord(block + kEntryCount, entries);
    engine_.WriteWord(block + kHolding, 1);
    held_ = true;
    // Comes last: by the time the host learns the entry count from this message, the block is
    // complete and commands are accepted.
    TargetWrite(unit_->Base() + 0x800, entries);
}

void EmulatedBoard::ServeCommand() {
    using namespace trapblock;
    std::uint32_t block = DebugBase();
    std::uint32_t command = engine_.ReadWord(block + kCommand);
    std::uint32_t address = engine_.ReadWord(block + kArgumentAddress);
    std::uint32_t size = engine_.ReadWord(block + kArgumentSize);
    // A size other than 1 or 2 is treated as a word. With size 2, a value of 0x12345678 is cut to
    // 0x5678.
    std::uint32_t mask = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    switch (command) {
    case kResume:
        // Returns early because Resume clears the command word itself.
        Resume();
        return;
    case kPeripheralRead: {
        std::uint32_t value = engine_.ReadWord(address) & mask;
        engine_.WriteWord(block + kResult, value);
        Note("peripheral read 0x%08x size %u = 0x%x", address, size, value);
        break;
    }
    case kPeripheralWrite: {
        std::uint32_t value = engine_.ReadWord(block + kArgumentValue) & mask;
        // Written byte by byte so that neighbouring bytes stay untouched: size 2 and value 0x1234
        // put 0x34 at the address and 0x12 after it.
        for (std::uint32_t i = 0; i < (size == 1 ? 1u : size == 2 ? 2u : 4u); ++i)
            engine_.WriteByte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
        Note("peripheral write 0x%08x size %u = 0x%x", address, size, value);
        break;
    }
    default:
        break;
    }
    // Clearing the command tells the host that it is finished, so this follows the storing of the
    // result. An unknown command is cleared too, without any other effect.
    engine_.WriteWord(block + kCommand, kNoCommand);
}

void EmulatedBoard::Resume() {
    using namespace trapblock;
    std::uint32_t block = DebugBase();
    // The registers come from the block, not from what was saved on entry, so changes the host
    // made there take effect now, a new iptr included.
    for (std::size_t i = 0; i < savedRegisters_.size(); ++i)
        SetRegisterValue(savedRegisters_[i], engine_.ReadWord(block + kRegisters + 4 * static_cast<std::uint32_t>(i)));
    iptr_ = RegisterValue("iptr");
    if (!processor_)
        next_ = StepAt(iptr_);
    // Moved elsewhere by the host, the program no longer waits for its host I/O reply.
    if (iptr_ != entryIptr_)
        hostIoBlock_.reset();
    engine_.WriteWord(block + kHolding, 0);
    engine_.WriteWord(block + kEntryCount, 0);
    engine_.WriteWord(block + kCommand, kNoCommand);
    held_ = false;
    // Without this, a comparator set on the resumed address would stop the processor again before
    // it moved.
    skipCheck_ = true;
    Note("resume iptr=0x%08x", iptr_);
}

void EmulatedBoard::SetRegisterValue(const std::string &name, std::uint32_t value) {
    if (processor_)
        processor_->SetRegister(name, value);
    else
        registers_[name] = value;
}

bool EmulatedBoard::CompareInstruction() {
    // The skipped instruction is not shown to the comparators at all, so it does not add to a pass
    // count either.
    if (skipCheck_)
        return false;
    EmulatedDebugUnit::Outcome compared = unit_->Instruction(iptr_);
    Signal(compared);
    // The instruction has not run yet, so the handler gets its own address, not the one after it.
    // A true result tells the caller to leave the instruction alone.
    if (compared.stop)
        EnterHandler(iptr_, "comparator", trapblock::kCauseUnit);
    return compared.stop;
}

// ---- the executing form

void EmulatedBoard::Execute() {
    BoardProcessor::Instruction next = processor_->Next();
    iptr_ = next.address;
    // The comparators see the instruction's address as it is fetched, before it runs: a comparator
    // that stops there (a single step's among them) stops before a breakpoint instruction too.
    if (CompareInstruction())
        return;
    skipCheck_ = false;
    // The breakpoint instruction is one byte; the processor stops after it.
    if (next.firstByte == (board_.c1 ? 0xFF : 0x00)) {
        // Moves past exactly one byte, whatever length was decoded, to agree with the address told
        // to the handler.
        processor_->Skip(BoardProcessor::Instruction{next.address, 1, 0, 0, next.firstByte, false});
        EnterHandler(iptr_ + 1, "breakpoint", trapblock::kCauseBreakpoint);
        return;
    }
    EmulatedDebugUnit::Outcome outcome;
    if (next.escape && next.operand == BoardProcessor::kExitServer) {
        processor_->Skip(next);
        iptr_ = processor_->Iptr();
        exited_ = true;
        // Picked up through TakeConnectionEnd. The exited_ flag beside it keeps the board idle
        // until a reset or the next connection.
        connectionEnd_ = true;
        Note("exit iptr=0x%08x", next.address);
        return;
    }
    if (next.escape && next.operand == BoardProcessor::kInform) {
        // What the run-time does on a chip: the block's address written into the unit's window.
        processor_->Skip(next);
        // areg holds the address of the host I/O block. hostIoBlock_ is not set here, so the
        // processor keeps running after the request.
        std::uint32_t block = processor_->Register("areg");
        Note("host i/o 0x%08x", block);
        TargetWrite(unit_->Base() + 0x804, block);
    } else {
        // The instruction has already run when its accesses are checked, so a watch stops the
        // processor after it, with iptr_ at the next one.
        for (const BoardProcessor::Access &a : processor_->Execute())
            outcome.Merge(unit_->Access(a.address, a.write, a.value, a.length));
    }
    std::uint32_t after = processor_->Iptr();
    // A jump shows as an iptr other than the following address. A two-byte instruction at 0x1000
    // that leaves 0x1002 is none, so a conditional jump not taken stays out of the trace.
    if (after != next.address + next.length)
        outcome.Merge(unit_->Jump(next.address, after));
    iptr_ = after;
    Signal(outcome);
    // A stop by an event takes precedence over single stepping, so the handler is entered once,
    // with the event as the reason.
    if (outcome.stop)
        EnterHandler(iptr_, "event", trapblock::kCauseUnit);
    else if (unit_->SingleStepping())
        EnterHandler(iptr_, "step", trapblock::kCauseUnit);
}

void EmulatedBoard::ProgramWrite(std::uint32_t address, const unsigned char *bytes, std::uint32_t length) {
    // A whole word written into the unit's window may have to become a message, so its bytes are
    // put together again, low byte first, for TargetWrite.
    if (unit_->InWindow(address) && length == 4) {
        TargetWrite(address, static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24);
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i)
        engine_.WriteByte(address + i, bytes[i]);
}
