// The board behind an emulated interface unit: its memory segments, identity, the on-chip debug
// unit and a processor that runs a script in virtual time, together with the target side of the
// debug trap handler. The board answers the unit engine's requests (UnitTarget) and logs what the
// host did to it and every stop, one line each, for the tests to read.
//
// The processor takes one of two forms. Executing (`processor memory`), it runs the program in the
// board's memory with the simulator's own core: it starts at the chip's boot address with the
// workspace the core resets to, carries out what the host loaded, filled or patched, stops after a
// breakpoint instruction it meets, and meets the debug unit's comparators as it goes. A host I/O
// request (the simulator's INFORM) becomes the target write of the block's address at base + 0x804,
// and the simulator's exit operation ends the run as on the simulator: the host's connection closes,
// and the next connection finds the board as it powers up. Scripted (`step`
// lines), it carries out a script of steps that ignores memory: for the tests that need what no
// program does (unit messages, a unit that vanishes, a handler entered twice).
//
// A board is described by a text, one statement a line ('#' starts a comment):
//   core c2|c1                       the processor (trap vectors, saved registers, breakpoint byte)
//   processor memory                 the executing form
//   powerup connect                  (executing form) every connection of the host finds the board
//                                    as it powers up (memory undefined, the program written again,
//                                    the processor reset), as a simulator started for each one would
//   program ... end                  (executing form) the lines between are assembled with qasm for
//                                    the core and written into memory as the board powers up
//   segment NAME BASE SIZE ATTRIBUTE  memory; in the executing form every segment powers up holding
//                                    the simulator's undefined word (0xCCCCCCCC), in the scripted
//                                    form CODE and ROM segments are filled with a non-zero pattern
//   deviceid ID                      privateid PRIVATE OPTION EXTRA
//   dcu BASE                          the second-generation debug unit's window (default 0x3000)
//   dcu3 BASE                         a third-generation debug unit at BASE instead
//   turn N                            steps per turn of the emulator's loop (default 8)
//   step ADDRESS [item...]            (scripted form) one instruction of the script, in order; items:
//       NAME=VALUE      a register the instruction changes (iptr is the step's address)
//       read=A          a data read        write=A:V   a data write of the word V
//       jump=A          a taken jump to the first step at A (the script's next step otherwise)
//       hostio=A        a host I/O request for the block at A (its address at base + 0x804);
//                       the processor waits until the block's request word is cleared
//       trigger         a pulse on the trigger input
//       unitstatus=V    a status message of the unit with the flag byte V
//       poke=A:V        a target write of V at A (in the unit's window: a message to the host)
//       message=HEX     a raw message of the unit, its bytes in hexadecimal
//       reenter         the debug trap is taken twice (the handler re-entered)
//       vanish          the unit goes away (its connections close)
// After the last step the processor idles.
#pragma once

#include "tests/tools/unitemu/boardprocessor.h"
#include "tests/tools/unitemu/debugunit.h"
#include "tests/tools/unitemu/unitengine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BoardSegment {
    std::string name;
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    std::string attribute;
};

struct ProcessorStep {
    std::uint32_t address = 0;
    std::vector<std::pair<std::string, std::uint32_t>> registers;
    std::vector<std::uint32_t> reads;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    std::optional<std::uint32_t> jump;
    std::optional<std::uint32_t> hostIo;
    bool trigger = false;
    std::optional<std::uint8_t> status;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pokes;
    std::vector<Bytes> messages;
    bool reenter = false;
    bool vanish = false;
};

struct BoardDescription {
    bool c1 = false;
    std::vector<BoardSegment> segments;
    std::uint32_t deviceId = 0x1044A02F;
    std::uint32_t privateIds[3] = {0x00440001, 0x0000C0DE, 0x12345678};
    std::uint32_t dcuBase = 0x3000;
    int dcuGeneration = 2;
    int stepsPerTurn = 8;
    std::vector<ProcessorStep> steps;
    bool executing = false;       // `processor memory`
    bool powerUpOnConnect = false; // `powerup connect`
    std::string program;          // the qasm text of `program ... end`
};

// Reads a board text; false with a message naming the line on a fault.
bool ParseBoard(const std::string &text, BoardDescription *board, std::string *error);

class EmulatedBoard : public UnitTarget {
  public:
    // Fills the engine's memory as the board powers up: stalled by the debug unit at the script's
    // first step.
    EmulatedBoard(BoardDescription description, UnitEngine &engine);

    // UnitTarget.
    void HostWrote(std::uint32_t address, std::uint32_t length, int flag) override;
    std::uint32_t JtagControl(std::uint32_t operation, std::uint32_t value) override;
    void CoreRequested(std::uint32_t kind, std::uint32_t generation, std::uint32_t base) override;
    void ResetRequested() override;
    void Disconnected() override;
    void Connected() override;
    void Turn() override;
    bool Runnable() const override;
    bool Vanished() const override { return vanished_; }
    bool TakeConnectionEnd() override;

    // The log: one line per register write, memory write, command of the handler and stop.
    const std::vector<std::string> &Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // Runs up to n steps now.
    void Run(int n);

    enum class State { kStalled, kRunning, kHeld, kWaitingForHost, kIdle };
    State ProcessorState() const;
    std::uint32_t Iptr() const { return iptr_; }
    std::uint32_t RegisterValue(const std::string &name) const;
    EmulatedDebugUnit &Unit() { return *unit_; }
    std::uint32_t jtagWord = 0;
    bool jtagManual = false;

  private:
    void Note(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Step();
    // The handler's entry: `why` names it in the log, `cause` is what the handler tells the host
    // (trapblock::kCause...).
    void EnterHandler(std::uint32_t iptr, const char *why, std::uint32_t cause);
    void Resume();
    void ServeCommand();
    // Sends what the unit signals: a target write in its window, a status message.
    void TargetWrite(std::uint32_t address, std::uint32_t value);
    void StatusMessage(std::uint8_t flags);
    void Signal(const EmulatedDebugUnit::Outcome &outcome);
    bool HandlerInstalled() const;
    std::uint32_t DebugBase() const;
    void ResetProcessor();
    // The executing form's memory as it powers up.
    void PowerUpMemory();
    int StepAt(std::uint32_t address) const;
    // The unit's comparators on the instruction at iptr, but for the first one after a resume:
    // true when one of them stopped the processor before it.
    bool CompareInstruction();
    // The executing form: one instruction of the program in memory.
    void Execute();
    // A write of the program: into the unit's window it is what the unit signals, else memory.
    void ProgramWrite(std::uint32_t address, const unsigned char *bytes, std::uint32_t length);
    void SetRegisterValue(const std::string &name, std::uint32_t value);

    BoardDescription board_;
    UnitEngine &engine_;
    std::unique_ptr<EmulatedDebugUnit> unit_;
    std::vector<const char *> savedRegisters_;
    std::map<std::string, std::uint32_t> registers_;
    std::uint32_t iptr_ = 0;
    int next_ = 0;           // the script step to carry out next; -1 past the end
    bool held_ = false;      // in the trap handler
    bool skipCheck_ = false; // the first instruction after a resume is not compared by the unit
    std::optional<std::uint32_t> hostIoBlock_;
    std::uint32_t entryIptr_ = 0; // where the processor entered the handler
    bool vanished_ = false;
    bool applyingOwnWrite_ = false;
    std::vector<std::string> log_;
    std::unique_ptr<BoardProcessor> processor_; // the executing form
    bool exited_ = false;                       // its program ended
    bool connectionEnd_ = false;                // the host's connection is to close
};
