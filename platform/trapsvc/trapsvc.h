// The trap handler service: a trap handler object per core type that writes the debug trap handler
// into target memory through a MemoryInterface, placed in the first DEBUG segment of a segment list.
//
// Types: "c2th" (the C2/C4 cores) and "c1th" (the C1 core). Without a file name, "c2th" writes the
// two-byte handler `tret` at the DEBUG segment's base and points the breakpoint trap (group 0) of
// both priorities at it in the trap vector table, so that a breakpoint trap returns at once; "c1th"
// writes an exception block whose entry is an exception return right behind it, and points the
// breakpoint level's vector (0x8000003C) at the block with bit 0 set. With a trap file name set, the file's bytes go to the segment's base instead.
#pragma once

#include <cstdint>
#include <string>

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

    // What a kernel drives while the processor sits in the handler. The handler written here keeps
    // no state in the target, so it never holds the processor and knows no registers; a handler
    // with a data block in target memory answers these from that block.
    // Forgets the installation (after a reset, at disconnect).
    virtual void Invalidate() { installed_ = 0; }
    virtual int GetRegisterSet() { return 0; }
    virtual const char *GetRegisterName(int) { return nullptr; }
    // Leaves the handler into the program.
    virtual void Resume() {}
    virtual int IsHolding() { return 0; }
    // How often the handler was entered without being left.
    virtual int GetEntryCount() { return 0; }
    virtual void SetStarted(int) {}
    // 1 stops the service of host I/O requests, 0 resumes it.
    virtual void DisableInforms(int flag) { informsDisabled_ = flag != 0; }
    virtual int InformsEnabled() { return informsDisabled_ ? 0 : 1; }
    // Writes changed registers to the target before the handler is left.
    virtual void WriteBack() {}
    // Reads the handler's state from the target after an entry.
    virtual void Refresh() {}
    virtual std::uint32_t PeekPeripheral(std::uint32_t, int) { return 0; }
    virtual void PokePeripheral(std::uint32_t, int, std::uint32_t) {}

    const std::string &Type() const { return type_; }

    // The handler and inform handler files to load (empty: the built-in handler).
    std::string trapFileName;
    std::string informFileName;

  private:
    int Fail(const std::string &text);
    bool Mapped(std::uint32_t address, std::uint32_t length) const;

    MemoryInterface *memory_;
    std::string type_;
    MemorySegmentList *segments_;
    TrapHandlerLoadedCallback loaded_;
    void *user_;
    std::uint32_t dcuBase_ = 0x3000;
    bool dcuBaseSet_ = false;
    int installed_ = 0;
    bool informsDisabled_ = false;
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

// For tests: while set, every Install fails with this text (an empty text ends it).
void SetTrapHandlerForcedFailure(const std::string &text);
// For tests: called with the object at the start of every Install (none ends it).
void SetTrapHandlerInstallObserver(void (*observer)(const TrapHandler &handler));
