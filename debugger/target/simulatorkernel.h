// The simulator kernel: drives a `qp44sim` process that it starts, over the simulator link. Every
// request but go, step and stop waits for its reply on the link alone (no other event object is
// served meanwhile); an event that arrives meanwhile is held (the last one) and handled by the main loop
// later.
#pragma once

#include "debugger/target/kernel.h"
#include "simlink/pipelink.h"
#include "simlink/protocol.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimulatorLink : public PipeLink {
  public:
    // Reads one message into messageTarget: 1, or 0 when the link failed or the message is longer
    // than a body may be (the link is then broken).
    int HandleEvent(WaitHandle which) override;

    unsigned char *messageTarget = nullptr; // at least kMaxDebuggerBody bytes
    std::uint32_t messageLength = 0;
    bool failed = false;
};

class SimulatorKernel : public Kernel {
  public:
    static constexpr std::size_t kBreakpointSlots = 512;

    // replySeconds: how long Transact waits for a reply before the link counts as broken.
    explicit SimulatorKernel(SpaceEventHandler *handlers, int replySeconds = 100);
    ~SimulatorKernel() override;

    // KernelInterface.
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override;
    int HandleEvent(WaitHandle which) override;
    int Connect(const char *connectText) override;
    // After Connect: the link is up once the simulator answers its first request (the register
    // list, which every session asks for first). 0 when the simulator ended before that (a boot
    // file it cannot open, a configuration it refuses: it has printed its reason), the error text
    // set, the link deleted and the kernel not connected; no kernel error is reported.
    int ConfirmLink();
    int Reset(int level) override;
    std::uint32_t JtagCtrl(int, std::uint32_t) override { return 0; }
    int GetPrivateID(std::uint32_t *, std::uint32_t *, std::uint32_t *) override { return 0; }
    std::uint32_t GetDeviceId() override { return 0; }
    void Disconnect() override;
    // 0 also once the simulator has ended without a word (killed) and nothing it wrote waits: the
    // link is then deleted, the error text set and linkLost noted, so that a command finds the space
    // not connected before the main loop has polled the simulator's process handle.
    int IsConnected() override;
    int CheckTrapHandler() override { return 1; }

    // MemoryInterface.
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    std::uint32_t PeekWord(std::uint32_t address, int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    // Reads accesses whose bytes adjoin or overlap in one READ_MEMORY of at most largestBlock bytes;
    // a gap between two accesses starts a new request, so no byte outside an access is read.
    std::size_t PeekSizedWords(std::span<const SizedRead> reads, const SizedValueSink &take) override;
    std::size_t PeekPeripherals(std::span<const SizedRead> reads, const SizedValueSink &take) override {
        return PeekSizedWords(reads, take);
    }

    // RegisterInterface.
    int GetRegisterSet() override;
    // The simulator's memory map (LIST_SEGMENTS).
    bool MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) override;
    const char *GetRegisterName(int index) override;
    int SetRegister(const char *name, std::uint32_t value) override;
    int GetRegister(const char *name, std::uint32_t *value) override;

    // ExecutionInterface.
    int Go() override;
    int Stop() override;
    int Step() override;
    int IsStopped() override { return stopped_; }
    int QueryStopped() override { return stopped_; }

    // ProfileInterface.
    int ProfileSendTree(const unsigned char *data, std::uint32_t size) override;
    int ProfileGetTree(unsigned char **data, std::uint32_t *size) override;
    int ProfileStop() override;
    int ProfileStart() override;

    // EventInterface.
    int Set(DebugEvent *event) override;
    int Remove(DebugEvent *event) override;
    int Enable(DebugEvent *event) override;
    int Disable(DebugEvent *event) override;
    void ReapEndedPeer() override;

    // TraceInterface: every operation is refused.
    void SetJumpTrace(const std::uint32_t *) override { RefuseTrace(); }
    void TraceOn() override { RefuseTrace(); }
    void TraceOff() override { RefuseTrace(); }
    int TraceGetTrace(unsigned char *, std::uint32_t) override { return RefuseTrace(); }
    void TraceReset() override { RefuseTrace(); }
    int IsTraceBufferSetup() override { return RefuseTrace(); }
    int GetTraceState() override { return RefuseTrace(); }

    // The request operations: each returns 1, or 0 after the link failed (and was reported).
    int SendRequest(std::uint32_t length);
    int ReceiveMessage(std::uint32_t *length);
    int Post(std::uint8_t tag);
    int Transact(std::uint8_t tag, std::uint32_t *length);

    // For tests: the simulator's process id (-1 without a link), the held event's length.
    int SimulatorId() const { return link_ ? link_->ChildId() : -1; }
    std::uint32_t BufferedEventLength() const { return bufferedLength_; }
    SimulatorLink *Link() const { return link_.get(); }

  private:
    struct Register {
        std::string name;
        std::uint8_t tag;
    };
    struct BreakpointSlot {
        std::uint32_t address = 0;
        std::uint32_t count = 0;
    };

    int RefuseTrace();
    // Why a code breakpoint cannot be set in the simulator (a range, an inverted one), or none.
    static const char *UnimplementedCodeBreakpoint(DebugEvent &event);
    // Lets the simulator run on from where it stands.
    int Resume();
    // Before a go: when the target's state was set since its last stop (a reset, a start state, a
    // new iptr) and a code breakpoint is set at the address it would run from, the stop there is
    // held as the simulator's next report and true is answered. The simulator itself only tests
    // the addresses it reaches, so a go passes over the breakpoint at the resume address; that is
    // right only when the target stopped there.
    bool HoldStopAtResume();
    // Deletes the link and reports "comms to simulator failed"; 0.
    int CommsFailed();
    void DeleteLink();
    // Waits (at most the reply time) until a message or the simulator's end can be read; false
    // when the time ran out or the wait failed.
    bool WaitForMessage();
    bool LoadRegisters();
    const Register *FindRegister(const char *name);
    // Takes a reference on the address: 1 when it is new, 0 when known, -1 when no slot is free.
    int TakeReference(std::uint32_t address);
    // Drops one: 1 when the address is released, 0 when still referenced, -1 when unknown.
    int DropReference(std::uint32_t address);
    // Whether a breakpoint is set at the address.
    bool HoldsBreakpointAt(std::uint32_t address) const;
    int ReadMemory(std::uint32_t address, std::uint32_t count, unsigned char *destination);
    int WriteMemory(std::uint32_t address, std::uint32_t count, const unsigned char *source);

    std::unique_ptr<SimulatorLink> link_;
    std::array<unsigned char, simlink::kMaxDebuggerBody> sendBuffer_{};
    std::array<unsigned char, simlink::kMaxDebuggerBody> receiveBuffer_{};
    std::array<unsigned char, simlink::kMaxDebuggerBody> bufferedEvent_{};
    std::uint32_t bufferedLength_ = 0;
    int stopped_ = 1;
    // A stop was posted and its answer has not come yet; a go or step posted after it (the answer
    // then tells of a stop that is over: the simulator runs again).
    bool stopPosted_ = false;
    bool stopOvertaken_ = false;
    // The iptr of the target's last stop; none once its iptr was set since (or before any stop).
    std::optional<std::uint32_t> stoppedAt_;
    std::array<BreakpointSlot, kBreakpointSlots> breakpointAddresses_{};
    std::vector<Register> registers_;
    int connected_ = 0;
    int exitPending_ = 0;
    int replySeconds_;
};
