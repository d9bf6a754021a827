// The trap handler service: a trap handler object per core type that writes the debug trap handler
// into target memory through a MemoryInterface, placed in the first DEBUG segment of a segment list.
//
// Types: "c2th" (the C2/C4 cores) and "c1th" (the C1 core). Without a file name, "c2th" writes the
// two-byte handler `tret` at the DEBUG segment's base and points the breakpoint trap (group 0) of
// both priorities at it in the trap vector table, so that a breakpoint trap returns at once; "c1th"
// writes an exception block whose entry is an exception return right behind it, and points the
// breakpoint level's vector (0x8000003C) at the block with bit 0 set. With a trap file name set,
// the file's bytes go to the segment's base instead.
//
// A handler reached over JTAG keeps its state in a data block at the DEBUG segment's base instead
// (UseDataBlock, before Install): the saved registers, the entry count, the holding and inform
// flags and a command word through which the host resumes the program and reaches peripherals.
// README.md describes the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MemoryInterface;
class MemorySegmentList;

// Called after a handler has been written: the user value, the file (or the type when no file was
// named) and the bases of the handler's code, data and bss (0 when it has none).
using TrapHandlerLoadedCallback = void (*)(void *user, const char *file, std::uint32_t codeBase,
                                           std::uint32_t dataBase, std::uint32_t bssBase);

class TrapHandler {
  public:
    TrapHandler(MemoryInterface *memory, std::string type, MemorySegmentList *segments,
                TrapHandlerLoadedCallback loaded, void *user);
    virtual ~TrapHandler();
    TrapHandler(const TrapHandler &) = delete;
    TrapHandler &operator=(const TrapHandler &) = delete;

    // Writes the handler into target memory (resetDone: the target was just reset); non-zero on
    // success, else GetErrorText tells why.
    virtual int Install(int resetDone);
    virtual int IsInstalled() const { return installed_; }
    // Sets a named parameter; "dcubaseaddr" is the only one. 0 for a name it does not know.
    virtual int SetRegister(const char *name, std::uint32_t value);
    virtual int GetRegister(const char *name, std::uint32_t *value) const;
    virtual const char *GetErrorText() const { return errorText_.c_str(); }

    // What a kernel drives while the processor sits in the handler. Without the data block the
    // handler keeps no state in the target, so it never holds the processor and knows no
    // registers; with it these are answered from the host's copy of the block.
    // Forgets the installation and the copy (after a reset, at disconnect).
    virtual void Invalidate();
    virtual int GetRegisterSet();
    // The name of a saved register in the block's order; none outside the set.
    virtual const char *GetRegisterName(int index);
    // Leaves the handler into the program: the resume command; the copy no longer holds.
    virtual void Resume();
    virtual int IsHolding() { return dataBlock_ && installed_ && copy_.holding ? 1 : 0; }
    // How often the handler was entered without being left.
    virtual int GetEntryCount() { return dataBlock_ && installed_ ? static_cast<int>(copy_.entries) : 0; }
    // Why the processor entered the handler the last time (trapblock::kCause...): kCauseUntold
    // without the data block, or where the handler program does not tell.
    virtual std::uint32_t GetEntryCause() { return dataBlock_ && installed_ ? copy_.cause : 0; }
    virtual void SetStarted(int on) { started_ = on != 0; }
    // 1 stops the service of host I/O requests, 0 resumes it.
    virtual void DisableInforms(int flag);
    virtual int InformsEnabled();
    // Writes the changed registers to the target in one transfer before the handler is left.
    virtual void WriteBack();
    // Reads the block from the target in one transfer (after an entry).
    virtual void Refresh();
    // Peripheral accesses carried out by the holding handler; 0 (and an error text) when it does
    // not hold the processor or does not answer in time.
    virtual std::uint32_t PeekPeripheral(std::uint32_t address, int size);
    virtual void PokePeripheral(std::uint32_t address, int size, std::uint32_t value);

    // The set-code and set-data operations: where the handler's program and its data block go
    // (0: the DEBUG segment's layout). Only the data block layout uses them.
    virtual void SetCode(std::uint32_t address) { codeBase_ = address; }
    virtual void SetData(std::uint32_t address) { dataBase_ = address; }
    std::uint32_t CodeBase() const { return codeBase_; }
    std::uint32_t DataBase() const { return dataBase_; }

    // Lays the handler out with its data block, as a target reached over JTAG needs it. Without
    // this call the handler is the one the simulator installs.
    void UseDataBlock() { dataBlock_ = true; }
    bool UsesDataBlock() const { return dataBlock_; }
    // Where the block lies once installed (0 before).
    std::uint32_t DataBlockAddress() const { return installed_ && dataBlock_ ? blockAddress_ : 0; }
    bool Started() const { return started_; }

    const std::string &Type() const { return type_; }

    // The handler and inform handler files to load (empty: the built-in handler).
    std::string trapFileName;
    std::string informFileName;

  private:
    // The host's copy of the data block.
    struct BlockCopy {
        std::uint32_t entries = 0;
        std::uint32_t holding = 0;
        std::uint32_t informs = 1;
        std::uint32_t cause = 0;
        std::vector<std::uint32_t> registers;
        std::uint64_t changed = 0; // a bit per register set since the last Refresh or WriteBack
    };

    int Fail(const std::string &text);
    bool Mapped(std::uint32_t address, std::uint32_t length) const;
    int InstallDataBlock(class MemorySegment *debug, const std::vector<unsigned char> &program);
    // The index of a saved register, -1 for a name the type does not save.
    int RegisterIndex(const char *name) const;
    // Hands a peripheral command to the holding handler and waits (bounded) for its answer.
    bool RunCommand(std::uint32_t command, std::uint32_t address, int size, std::uint32_t value,
                    std::uint32_t *result);

    MemoryInterface *memory_;
    std::string type_;
    MemorySegmentList *segments_;
    TrapHandlerLoadedCallback loaded_;
    void *user_;
    std::uint32_t dcuBase_ = 0x3000;
    bool dcuBaseSet_ = false;
    int installed_ = 0;
    bool informsDisabled_ = false;
    bool dataBlock_ = false;
    bool started_ = false;
    std::uint32_t blockAddress_ = 0;
    std::uint32_t codeBase_ = 0;
    std::uint32_t dataBase_ = 0;
    BlockCopy copy_;
    std::string errorText_;
};

// A handler object for a known type, none for an unknown one. Writes nothing to target memory.
TrapHandler *NewTrapHandler(MemoryInterface *memory, const char *type, MemorySegmentList *segments,
                            TrapHandlerLoadedCallback loaded, void *user);
void DeleteTrapHandler(TrapHandler *handler);

using TrapHandlerOutput = void (*)(const char *text);
// One line per known type.
void ListTrapHandler(TrapHandlerOutput output);
// The object's type, files and state.
void ListTrapHandlerDetails(TrapHandlerOutput output, const TrapHandler *handler);

// The data block (offsets in bytes from its start; every word little-endian).
namespace trapblock {
inline constexpr std::uint32_t kVersion = 0x54480001; // "TH", layout 1
inline constexpr std::uint32_t kVersionWord = 0x00;
inline constexpr std::uint32_t kEntryCount = 0x04;
inline constexpr std::uint32_t kHolding = 0x08;
inline constexpr std::uint32_t kInformsEnabled = 0x0C;
inline constexpr std::uint32_t kCommand = 0x10;
inline constexpr std::uint32_t kArgumentAddress = 0x14;
inline constexpr std::uint32_t kArgumentSize = 0x18;
inline constexpr std::uint32_t kArgumentValue = 0x1C;
inline constexpr std::uint32_t kResult = 0x20;
inline constexpr std::uint32_t kRegisterCount = 0x24;
inline constexpr std::uint32_t kDcuBase = 0x28;
inline constexpr std::uint32_t kEntryCause = 0x2C;
inline constexpr std::uint32_t kRegisters = 0x30;
// The block's room; the handler's workspace (C1: its exception block) and program follow it.
inline constexpr std::uint32_t kBlockBytes = 0x100;
inline constexpr std::uint32_t kWorkspace = 0x100;
inline constexpr std::uint32_t kEntry = 0x140;
// Commands: the handler clears the command word once it has carried one out.
inline constexpr std::uint32_t kNoCommand = 0;
inline constexpr std::uint32_t kResume = 1;
inline constexpr std::uint32_t kPeripheralRead = 2;
inline constexpr std::uint32_t kPeripheralWrite = 3;
// Entry causes: why the processor entered the handler, written by the handler on entry. A handler
// program that does not tell leaves the word as the host installed it (kCauseUntold).
inline constexpr std::uint32_t kCauseUntold = 0;
inline constexpr std::uint32_t kCauseBreakpoint = 1; // it ran a breakpoint instruction and stands after it
inline constexpr std::uint32_t kCauseRequest = 2;    // the debug unit's take-trap request (the host's stop)
inline constexpr std::uint32_t kCauseUnit = 3; // an event of the debug unit or its single step, before the
                                               // instruction at iptr runs (or after an access it watched)
// The C1 breakpoint exception's vector word (level -1) and the C2 breakpoint trap's vector blocks.
inline constexpr std::uint32_t kC1Vector = 0x8000003C;
inline constexpr std::uint32_t kC2Vectors[2] = {0x80000040, 0x800000C0};

// The registers a type saves, in the block's order (empty for an unknown type).
const std::vector<const char *> &SavedRegisters(const std::string &type);
} // namespace trapblock

// For tests: while set, every Install fails with this text (an empty text ends it).
void SetTrapHandlerForcedFailure(const std::string &text);
// For tests: how long a peripheral command waits for the handler (5 seconds by default).
void SetTrapHandlerCommandWait(int milliseconds);
// For tests: called with the object at the start of every Install (none ends it).
void SetTrapHandlerInstallObserver(void (*observer)(const TrapHandler &handler));
