// The debugger server: when the debugger starts the simulator with -childof, the simulator serves
// its requests over the shared-memory link instead of running the boot file once. Requests are
// read one at a time and answered; a go or step request runs the program and ends with one stop
// event. During a run the link is polled every 501 steps, so that a stop request is seen.
#pragma once

#include "profiletree/profiletree.h"
#include "simlink/pipelink.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class Simulator;
class DebugServer;

// The simulator's end of the link: incoming messages that arrive while the simulator is about to
// send are parked in the server's queue (QueueIncomingMessage), so that it never blocks writing
// while the debugger is blocked writing too.
class ServerLink : public PipeLink {
  public:
    explicit ServerLink(DebugServer &server) : server_(server) {}
    // QueueIncomingMessage.
    int HandleEvent(WaitHandle which) override;
    using PipeLink::SetErrorText;

  private:
    DebugServer &server_;
};

// The collection of a call profile for the debugger over a profile tree it sent.
struct Profiler {
    std::unique_ptr<ProfileTree> tree;
    std::uint32_t nanosecondsPerCycle = 0;
    // The current node: a procedure of the tree, or none with `idle` telling which of the two
    // other nodes (outside any procedure, or idle).
    ProfileProcedure *current = nullptr;
    bool idle = false;
    bool outside = true;
    double cyclesAtLastUpdate = 0;
};

class DebugServer {
  public:
    static constexpr std::size_t kMaxListEntries = 512;

    explicit DebugServer(Simulator &sim);
    DebugServer(const DebugServer &) = delete;
    DebugServer &operator=(const DebugServer &) = delete;

    // PipeLink::Attach with the text of -childof: false when it failed.
    bool Attach(const std::string &handleText);

    // Serves requests for ever (the served RunOrServe).
    [[noreturn]] void Serve();
    // Receives one message into the buffer (at least kMaxRequestBody bytes) and serves it; the tag.
    int DispatchUserInterfaceMessage(unsigned char *buffer);
    // One waiting message dispatched (its tag), or 0 when none waits.
    int PollUserInterface();
    // Called at every 501st step of a run: true when a stop or restart request was served.
    bool PollDuringRun();

    // The oldest parked message, else the next from the link: its length.
    std::uint32_t ReceiveFromUserInterface(unsigned char *buffer);
    void SendToUserInterface(std::uint32_t length, const unsigned char *bytes);
    // Reads one incoming message into a new slot of the queue: 1, or 0 when the link failed.
    int QueueIncomingMessage();
    [[noreturn]] void ServerRequestFailed();

    void RunForUserInterface(int tag);
    void ReportStop(std::int32_t state);

    // The profiler's records.
    void ProfileStep(std::uint32_t iptr);
    void ProfileHit(std::uint32_t iptr);
    void ProfileIdle();

    bool Running() const { return running_; }
    std::size_t ParkedMessages() const { return incoming_.size(); }

  private:
    void ReadMemory(simlink::Body body);
    void LoadProfile(std::uint32_t total);
    void UploadProfile();
    void ListRegisters();
    // The memory map's segments as ranges a debugger may read (a core dump saves those alone).
    void ListSegments();
    // BlockTransfer for a memory request, leaving the run state as it was.
    void DebuggerTransfer(std::uint32_t address, unsigned char *buffer, std::uint32_t length, int kind);
    void SendTagOnly(std::uint8_t tag);
    // Whether the register tag is one the processor type has.
    bool ValidRegisterTag(int item) const;
    void BadRequest(int tag);
    // The profiler's bookkeeping of a step or interrupt record at iptr.
    void ProfileRecord(std::uint32_t iptr, bool fromStep);
    void ChargeCycles();

    Simulator &sim_;
    std::unique_ptr<ServerLink> link_;
    bool attached_ = false;
    bool running_ = false;
    std::deque<std::vector<unsigned char>> incoming_;
    std::unique_ptr<Profiler> profiler_;
    int pollsSincePeerCheck_ = 0;
};
