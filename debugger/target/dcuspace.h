// Target spaces of real chips reached through a JTAG interface unit. `DcuSpace` adds what such a
// chip needs to a target space: the JTAG kernel, the manager of the chip's on-chip debug unit
// (chosen from command-language variables when the core is first asked for) and the trap handler
// that the service in platform/trapsvc writes into target memory. `TapSpace` adds software code
// breakpoints: a breakpoint byte patched over an instruction, hidden from memory reads, recognised
// when the processor stops after it and stepped over when the target is resumed from it.
#pragma once

#include "debugger/target/tapkernel.h"
#include "debugger/target/targetspace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DCUManager;
class TapMonitor;
class TrapHandler;

class DcuSpace : public TargetSpace {
  public:
    // Base of the second-generation unit's register window.
    static constexpr std::uint32_t kSecondGenerationBase = 0x3000;

    explicit DcuSpace(const TargetDefinition *definition);
    // The kernel goes first (disconnected when still connected), then the trap handler and the
    // manager it used.
    ~DcuSpace() override;

    // The core; on the first call with a connected kernel also the debug-unit manager: DCUType[n]
    // "DCU3" gives the third-generation manager at DCUBase[n], anything else the second-generation
    // manager at 0x3000. The kernel learns the manager, the core kind, the generation and the base.
    CpuCore *GetCore() override;
    // Takes the object (deleting the one held so far) and hands it to the kernel.
    void SetTrapHandler(TrapHandler *handler) override;
    void SetInforms(int enabled) override;
    // The trap handler object, made on first need from TrapHandlerType[n] (none while that is not
    // defined or the space has no core); TrapHandler[n] and InformHandler[n] name its files.
    TrapHandler *SelectTrapHandler() override;
    // The manager, after asking for the core; none when the space has no core.
    DCUManager *GetDcuManager() override;

    // Connects over a module object that the caller made with the kernel as its message sink
    // (Connect makes it from the connect text through the module loader).
    int ConnectMonitor(std::unique_ptr<TapMonitor> monitor, const char *name, const char *parameters);
    // The JTAG kernel, none after a disconnect.
    TapKernel *JtagKernel() const { return static_cast<TapKernel *>(KernelObject()); }

  private:
    // The text of the space's element of a command-language array: false when it is not defined.
    bool SpaceVariable(const char *array, std::string *text) const;
    void ChooseManager(const CpuCore &core);

    std::unique_ptr<TrapHandler, void (*)(TrapHandler *)> trapHandler_;
    std::unique_ptr<DCUManager> manager_;
};

class TapSpace : public DcuSpace {
  public:
    explicit TapSpace(const TargetDefinition *definition);
    // The patches are forgotten, not taken out of target memory.
    ~TapSpace() override = default;

    // The connect line of the target, then `reset`: read back, the session starts the target from
    // its start state, whatever the last connection left running.
    void WriteSession(const char *variableName, std::FILE *file) override;
    // Gives the patches' bytes back and forgets them and where the target stopped, resets the
    // target, then writes the core's register values after a reset (the start state of connect).
    int Reset(int level) override;
    // Target memory as it was before the patches: each patched byte reads as the byte it replaced.
    // The word reads are not corrected (a `peek` shows the breakpoint byte).
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    // From a patch where the target stopped (and the iptr was not set since): the replaced
    // instruction runs in one step with interrupts disabled, and the step's stop writes the patch
    // again and resumes. From anywhere else the target runs, so a patch at the resume address is
    // reported at once; so is a breakpoint of the unit there, without running, since the unit
    // does not compare the first instruction after a resume.
    int Go() override;
    // Writes over patched bytes keep the patches in memory (the one a go is stepping over gets the
    // byte written, the step running it); the bytes written are the ones the patches give back.
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    void PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) override;
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override;
    // A sized write made by the processor: a patch written over goes back, and the bytes written are
    // the ones it gives back. Refused, as the kernel refuses it, while the processor runs.
    void PokePeripheral(std::uint32_t address, int size, std::uint32_t value) override;
    // Setting the iptr forgets where the target stopped.
    int SetRegister(const char *name, std::uint32_t value) override;
    // Code events that are not hardware are patches; the other events go to the debug unit. The
    // patch of the instruction a go is stepping over goes into memory at the step's end.
    int Set(DebugEvent *event) override;
    int Remove(DebugEvent *event) override;
    int Enable(DebugEvent *event) override;
    int Disable(DebugEvent *event) override;
    // A stop just after the breakpoint instruction of a patch is reported at the patch, with
    // "iptr" set back onto it; so is one after a patch taken out while the target ran (its event
    // disabled or deleted), whose breakpoint instruction may have run before it went. The trap handler tells whether the processor ran one: a `stop` or a
    // comparator that lands one byte after a patch is reported where it landed; where the handler
    // does not tell, a stop one byte after a patch that no comparator claims counts as the
    // patch's. The stop that ends a step over a patch is not reported, unless execution then
    // stands at (or ran into) a further patch or a breakpoint of the unit, which is reported. A
    // watch is reported together with a breakpoint where execution goes on.
    void HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) override;
    // Where a `stop` landed: a patch there is stepped over by the next go as a breakpoint's.
    void StoppedByRequest() override;

    // One patched address: the references of the enabled events on it and the byte it replaced.
    struct SoftwareBreakpoint {
        std::uint32_t references;
        std::uint32_t address;
        unsigned char replaced;
    };
    const std::vector<SoftwareBreakpoint> &Breakpoints() const { return breakpoints_; }
    // Where the target stopped, while its iptr stays there; none while it runs, after a reset or
    // after the iptr was set.
    std::optional<std::uint32_t> StoppedAt() const { return stoppedAt_; }
    bool SteppingOver() const { return steppingOver_; }

  private:
    static bool IsSoftware(const DebugEvent *event);
    // Where the instruction at iptr goes on to when it runs from there now (a call into the called
    // function); none when that cannot be told (a register or the memory it needs is missing).
    std::optional<std::uint32_t> NextAfter(std::uint32_t iptr);
    // Whether an enabled breakpoint of the unit is set on the address.
    bool HardwareBreakpointAt(std::uint32_t address);
    // Whether an enabled code breakpoint the unit holds (an address, a range or an inverted range)
    // claims a stop at the address; without an address, whether the unit holds any.
    bool UnitBreakpointStopsAt(std::optional<std::uint32_t> address);
    std::vector<SoftwareBreakpoint>::iterator Find(std::uint32_t address);
    // Whether a patch lies in the range.
    bool Patched(std::uint32_t address, std::uint32_t length) const;
    // Whether memory holds the patch: all do but that of the instruction a go is stepping over,
    // which the step's end writes again.
    bool InMemory(const SoftwareBreakpoint &b) const;
    // The bytes written over the range become the ones the patches in it give back.
    void TakeWritten(std::uint32_t address, std::uint32_t length, const unsigned char *written);
    // A word written over a patch goes through PokeBytes, which keeps the patch: false when no
    // patch lies under it and the word is for the plain write.
    bool PokePatchedWord(std::uint32_t address, std::uint32_t value, int device);
    void WriteByte(std::uint32_t address, unsigned char byte);
    void WriteBreakpointByte(std::uint32_t address);

    std::vector<SoftwareBreakpoint> breakpoints_;
    // Patches taken out while the target ran: the processor may have run one's breakpoint
    // instruction before it went, and stand just after it until its stop is handled.
    std::vector<std::uint32_t> withdrawn_;
    std::optional<std::uint32_t> stoppedAt_;
    bool steppingOver_ = false;
    bool stoppingAtOnce_ = false; // a breakpoint of the unit at the start is being reported
    std::uint32_t steppedOver_ = 0;
    std::optional<std::uint32_t> stepNext_; // where the stepped-over instruction goes on to
};
