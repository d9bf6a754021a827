// An address space whose memory and registers live in host memory: a loaded core dump. Reading
// works as on a stopped target; everything that needs a live target fails with "not connected".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "debugger/engine/addressspace.h"

// A segment with its contents in a host buffer (zeroed when it is made).
class CoreSegment : public MemorySegment {
  public:
    CoreSegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size);
    // Allocates the contents: error 32 when the size is above the cap or the host has no memory.
    void Allocate();

    struct FreeBytes {
        void operator()(unsigned char *bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, FreeBytes> data;
};

// A register with its value, 0xFEEDFACE until set.
class CoreRegister : public RegisterDef {
  public:
    CoreRegister(const char *name, std::uint32_t address, int size, int access, RegisterGroup *group,
                 const char *procedure)
        : RegisterDef(name, address, size, access, group, procedure) {}

    std::uint32_t value = 0xFEEDFACEu;
};

class CoreDumpSpace : public AddressSpace,
                      public MemoryInterface,
                      public RegisterInterface,
                      public ExecutionInterface,
                      public ProfileInterface,
                      public EventInterface,
                      public TraceInterface {
  public:
    // The largest core segment accepted.
    static constexpr std::uint32_t kMaxSegmentSize = 256u * 1024u * 1024u;

    CoreDumpSpace();
    ~CoreDumpSpace() override;

    // Primary interface.
    int GetHandles(WaitHandle *, int) override { return 0; }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override { return 0; }
    // Zeroes every segment's contents.
    int Reset(int level) override;
    int GetPrivateId(std::uint32_t *, std::uint32_t *, std::uint32_t *) override;
    int CheckTrapHandlerInstalled() override;
    void Reinitialise() override;
    void DefineMemorySegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size,
                             const char *attributeName) override;
    void DefineRegister(const char *name, std::uint32_t address, int size, int access, RegisterGroup *group,
                        const char *procedure) override;
    void List(int detail) override;
    // The statement that builds the space again: the dump's script loaded into a new dump space, or
    // an empty one for a space made without a script.
    void WriteSession(const char *variableName, std::FILE *file) override;

    // Memory interface: accesses may run across directly adjacent segments.
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    std::uint32_t PeekWord(std::uint32_t address, int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override;

    // Register interface.
    int GetRegisterSet() override { return 0; }
    const char *GetRegisterName(int) override { return nullptr; }
    int SetRegister(const char *name, std::uint32_t value) override;
    int GetRegister(const char *name, std::uint32_t *value) override;

    // Execution interface: a dump is always stopped.
    int Go() override;
    int Stop() override;
    int Step() override;
    int IsStopped() override { return 1; }
    int QueryStopped() override { return 1; }

    // Profile and event interfaces: not connected.
    int ProfileSendTree(const unsigned char *, std::uint32_t) override;
    int ProfileGetTree(unsigned char **, std::uint32_t *) override;
    int ProfileStop() override;
    int ProfileStart() override;
    int Set(DebugEvent *) override;
    int Remove(DebugEvent *) override;
    int Enable(DebugEvent *) override;
    int Disable(DebugEvent *) override;

    // Trace interface.
    void SetJumpTrace(const std::uint32_t *) override {}
    void TraceOn() override {}
    void TraceOff() override {}
    int TraceGetTrace(unsigned char *, std::uint32_t) override;
    void TraceReset() override {}
    int IsTraceBufferSetup() override { return 0; }
    int GetTraceState() override { return 0; }

    MemorySegmentList coreSegments;
    bool hasDumpFile = false;
    std::string dumpFile;

  private:
    template <class Copy> void Access(std::uint32_t address, std::uint32_t length, Copy &&copy);
    // Raises error 41 unless every byte of the range lies in a segment (below the top).
    void CheckRange(std::uint32_t address, std::uint32_t length);
};
