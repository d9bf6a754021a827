// An address space: the debuggee as the commands see it (a core dump held in host memory, or a
// target reached through a kernel). Every command reaches the space through its primary interface
// and six secondary interfaces; the kernels behind target spaces implement the same secondary
// interfaces, so that a target space can forward each call.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/engine/cpucore.h"
#include "debugger/engine/registerinterface.h"
#include "debugger/engine/registers.h"
#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "osaware/rtos.h"
#include "support/events/dispatcher.h"

class AddressSpace;
class CommandServices;
class DCUManager;
class DebugEvent;
class DebugTask;
class KernelInterface;
class ProfileState;
class SpaceTraceConfig;
class TrapHandler;

// The primary interface. The first operations are those of an event object.
class SpaceInterface : public EventObject {
  public:
    virtual int Connect(const char *text) = 0;
    // The `reset` command passes level 1.
    virtual int Reset(int level) = 0;
    virtual std::uint32_t JtagControl(int operation, std::uint32_t value) = 0;
    virtual int GetPrivateId(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId1) = 0;
    virtual std::uint32_t GetDeviceId() = 0;
    virtual void Disconnect() = 0;
    virtual int IsConnected() = 0;
    virtual int CheckTrapHandlerInstalled() = 0;
    virtual void RunConnectProcedure() = 0;
    virtual void Reinitialise() = 0;
    virtual CpuCore *GetCore() = 0;
    // The space takes the trap handler object (none removes it).
    virtual void SetTrapHandler(TrapHandler *handler) = 0;
    virtual void SetInforms(int enabled) = 0;
    // The space's trap handler, or none (also for a space kind without trap handlers).
    virtual TrapHandler *SelectTrapHandler() = 0;
    virtual DCUManager *GetDcuManager() = 0;
    virtual MemorySegmentList *GetSegmentList() = 0;
    virtual void PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) = 0;
    virtual void DefineMemorySegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size,
                                     const char *attributeName) = 0;
    virtual void DefineRegister(const char *name, std::uint32_t address, int size, int access,
                                RegisterGroup *group, const char *procedure) = 0;
    virtual void List(int detail) = 0;
    virtual void ReportKernelError(int dropKernel) = 0;
    virtual void WriteSession(const char *name, std::FILE *file) = 0;
    virtual void SetProfileData(ProfileState *data) = 0;
    virtual ProfileState *GetProfileData() = 0;
    virtual KernelInterface *GetKernel() = 0;
};

class ExecutionInterface {
  public:
    virtual ~ExecutionInterface() = default;
    virtual int Go() = 0;
    virtual int Stop() = 0;
    virtual int Step() = 0;
    // The known state.
    virtual int IsStopped() = 0;
    // Asks the target itself.
    virtual int QueryStopped() = 0;
};

class ProfileInterface {
  public:
    virtual ~ProfileInterface() = default;
    virtual int ProfileSendTree(const unsigned char *data, std::uint32_t size) = 0;
    virtual int ProfileGetTree(unsigned char **data, std::uint32_t *size) = 0;
    virtual int ProfileStop() = 0;
    virtual int ProfileStart() = 0;
};

class EventInterface {
  public:
    virtual ~EventInterface() = default;
    virtual int Set(DebugEvent *event) = 0;
    virtual int Remove(DebugEvent *event) = 0;
    virtual int Enable(DebugEvent *event) = 0;
    virtual int Disable(DebugEvent *event) = 0;
};

class TraceInterface {
  public:
    virtual ~TraceInterface() = default;
    // Six words of jump-trace settings.
    virtual void SetJumpTrace(const std::uint32_t *words) = 0;
    virtual void TraceOn() = 0;
    virtual void TraceOff() = 0;
    virtual int TraceGetTrace(unsigned char *buffer, std::uint32_t size) = 0;
    virtual void TraceReset() = 0;
    virtual int IsTraceBufferSetup() = 0;
    virtual int GetTraceState() = 0;
};

struct PluginServices;

// What the kernel-awareness plug-in reads the target of a space through. No operation raises: a
// failure inside gives the failure result.
class SpaceTargetServices : public TargetServices {
  public:
    explicit SpaceTargetServices(PluginServices &owner) : owner_(owner) {}
    SpaceTargetServices(const SpaceTargetServices &) = delete;
    SpaceTargetServices &operator=(const SpaceTargetServices &) = delete;

    int ReadWord(std::uint32_t address, std::uint32_t *value, int device) override;
    int WriteWord(std::uint32_t address, std::uint32_t value, int device) override;
    int ReadPeripheral(std::uint32_t address, int size, std::uint32_t *value) override;
    int ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) override;
    int LookupSymbol(const char *name, std::uint32_t *address) override;
    int GetRegister(const char *name, std::uint32_t *value) override;
    int SetRegister(const char *name, std::uint32_t value) override;
    int ReadString(std::uint32_t address, std::string *text) override;
    std::string DescribeTask(std::unique_ptr<RtosTask> task) override;
    void Printf(const char *format, ...) override __attribute__((format(printf, 2, 3)));
    void SelectProgram(int id) override;

  private:
    PluginServices &owner_;
};

// Handed to the kernel-awareness plug-in when it is created; one per space.
struct PluginServices {
    explicit PluginServices(AddressSpace *space);
    SpaceTargetServices targetServices;
    CommandServices *commandServices;
    AddressSpace *space;
    int selectedProgram = -1;
};

// The text of a space's element of a command-language array (CPUType[id] and the like), an
// integer in decimal: false when the element is not defined.
bool SpaceVariableText(const char *array, int id, std::string *text);

class AddressSpace : public SpaceInterface {
  public:
    AddressSpace();
    ~AddressSpace() override;
    AddressSpace(const AddressSpace &) = delete;
    AddressSpace &operator=(const AddressSpace &) = delete;

    // Base behaviours of the primary interface.
    int Connect(const char *) override { return 0; }
    std::uint32_t JtagControl(int, std::uint32_t) override { return 0; }
    std::uint32_t GetDeviceId() override { return 0; }
    void Disconnect() override {}
    int IsConnected() override { return 0; }
    void RunConnectProcedure() override {}
    void Reinitialise() override {}
    // Made on first use from the command-language variable CPUType[spaceid]: error 20 when it is
    // not defined, error 19 for an unknown machine.
    CpuCore *GetCore() override;
    void SetTrapHandler(TrapHandler *) override {}
    void SetInforms(int) override {}
    TrapHandler *SelectTrapHandler() override { return nullptr; }
    DCUManager *GetDcuManager() override { return nullptr; }
    MemorySegmentList *GetSegmentList() override { return segments; }
    void PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) override;
    // "space %ld " and what follows; with detail the segment lines.
    void List(int detail) override;
    void ReportKernelError(int) override {}
    void SetProfileData(ProfileState *data) override;
    ProfileState *GetProfileData() override { return profileData; }
    KernelInterface *GetKernel() override { return nullptr; }

    // The ranges (base, size) the target itself has memory in, when it can tell (a simulator can):
    // true with the ranges; false when it cannot, and every segment is taken as it stands.
    virtual bool MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) {
        (void)ranges;
        return false;
    }

    // GetCore without raising: the core, or none when CPUType[spaceid] names none.
    CpuCore *CoreIfKnown();
    // The core's word size, 4 while the space has no core object.
    int WordSize() const { return core ? core->wordSize : 4; }

    // Replaces the kernel-awareness object (the old one is released) and keeps a copy of the name.
    void SetKernelAwareness(const char *name, RtosInterface *object);
    void ReleaseKernelAwareness();

    // The secondary interfaces, set by the derived space.
    MemoryInterface *memory = nullptr;
    RegisterInterface *registerInterface = nullptr;
    ExecutionInterface *execution = nullptr;
    ProfileInterface *profile = nullptr;
    EventInterface *events = nullptr;
    TraceInterface *trace = nullptr;

    std::unique_ptr<SpaceTraceConfig> traceConfig; // none when it could not be made
    int spaceid = -1;
    bool hasName = false;
    std::string name;
    DebugTask *stoppingTask = nullptr;
    std::unique_ptr<PluginServices> services;
    MemorySegmentList *segments = nullptr; // set by the derived space
    ProfileState *profileData = nullptr;   // owned
    std::unique_ptr<RegisterTable> registers;
    std::unique_ptr<CpuCore> core;
    RtosInterface *awareness = nullptr; // owned, released through the awareness plug-in
    bool hasAwarenessName = false;
    std::string awarenessName;
};

// A command that starts the target or sets it anew (go, restart, a program's start state) meets a
// stopped target only: one that runs is refused with error 14 ("address space not stopped") before
// anything of it changes, whatever the kind of target. A space without execution is left to the
// command.
void RequireStopped(AddressSpace *space);
