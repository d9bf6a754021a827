// The debugger server: attaching to the link, the request loop, the stop reports, the breakpoint
// and watch lists, polling during a run, and the profiler.
#include "simulator/server.h"

#include "simulator/simulator.h"

#include <algorithm>
#include <cstring>

using namespace simlink;

namespace {
constexpr const char *kProgram = "qp44sim";
// The run loop polls the link at every kPollInterval-th step; the parent process is looked at on
// every kPeerCheckInterval-th poll.
constexpr int kPeerCheckInterval = 1000;

// The core's hook gets only the simulator, so this free function finds the server through it; the
// test covers a simulator running without one.
void ProfileHitHook(Simulator &sim, std::uint32_t iptr) {
    if (sim.server)
        sim.server->ProfileHit(iptr);
}
} // namespace

// ---- the simulator's side of the run loop

void Simulator::AttachToParent() {
    // Without this setting no server is made, and the simulator runs on its own.
    const auto handle = GetSetting(kChildOfOption);
    startedByDebugger = handle.has_value();
    if (!startedByDebugger)
        return;
    server = std::make_unique<DebugServer>(*this);
    // The result is not looked at here: a failed attach is kept in attached_ and ends the program
    // at the first receive or send.
    server->Attach(*handle);
    coreState.hooks.ProfileHit = &ProfileHitHook;
}

bool Simulator::CheckBreakpointHit(std::uint32_t iptr, std::uint32_t old) {
    // A watch hit by the instruction is reported as such, also where a breakpoint waits at the next
    // one: the debugger learns of that breakpoint from its own table, so both are reported.
    if (runState == kRunWatch)
        return true;
    // A breakpoint counts only when iptr differs from old, so an instruction pointer that has not
    // moved does not stop at its own address again.
    if (startedByDebugger && iptr != old && !breakpoints.empty() &&
        std::find(breakpoints.begin(), breakpoints.end(), iptr) != breakpoints.end()) {
        // A host I/O request made by the instruction is reported first: the debugger serves it and
        // then learns of the breakpoint where execution goes on from its own table.
        if (runState != kRunInform)
            runState = kRunBreakpoint;
        return true;
    }
    return runState == kRunWatch;
}

bool Simulator::PollDuringRun() {
    if (!startedByDebugger)
        return false;
    // Most calls end at this counter, which keeps the link test out of the cost of a single step.
    if (++pollCounter_ < kPollInterval)
        return false;
    pollCounter_ = 0;
    return server && server->PollDuringRun();
}

bool Simulator::CountFastSteps(std::int64_t steps) {
    // Steps made in a batch count together. The counter then restarts at 0 without keeping the
    // surplus, so a batch longer than several intervals still causes one poll.
    pollCounter_ += steps;
    if (pollCounter_ < kPollInterval)
        return false;
    pollCounter_ = 0;
    // True means that a stop or restart request was served and the run has to end.
    return server && server->PollDuringRun();
}

bool Simulator::WatchHit(std::uint32_t address, std::uint32_t length, bool isWrite) {
    // The first hit is kept: later accesses of the same instruction do not overwrite the recorded
    // address, length and direction.
    if (runState == kRunWatch)
        return true;
    // The accessed bytes, address .. last, against each range (signed, as the debugger's addresses).
    const std::int64_t first = static_cast<std::int32_t>(address);
    // A length of 0 is taken as one byte. An access of 4 bytes at 0x100 covers 0x100 to 0x103 and
    // so hits a range from 0x102 to 0x105.
    const std::int64_t last = first + (length ? length : 1) - 1;
    for (const WatchRange &w : watches) {
        // Kind 0 matches reads, 1 matches writes and 2 matches both.
        const bool kindMatches = w.kind == 2 || w.kind == (isWrite ? 1 : 0);
        if (kindMatches && static_cast<std::int32_t>(w.low) <= last && first <= static_cast<std::int32_t>(w.high)) {
            runState = kRunWatch;
            watchAddress = address;
            watchLength = length;
            watchWrite = isWrite;
            return true;
        }
    }
    return false;
}

// ---- the link object

int ServerLink::HandleEvent(WaitHandle) { return server_.QueueIncomingMessage(); }

DebugServer::DebugServer(Simulator &sim) : sim_(sim), link_(std::make_unique<ServerLink>(*this)) {}

bool DebugServer::Attach(const std::string &handleText) {
    attached_ = link_->Attach(handleText.c_str()) == 1;
    return attached_;
}

// The callers go straight on after this call without a test, so they count on ExitSimulator not
// coming back.
void DebugServer::ServerRequestFailed() {
    sim_.SimInfo("\n%s: FATAL ERROR Server request failed %s", kProgram, link_->ErrorText());
    sim_.ExitSimulator(1);
}

// Runs from the link's event handler and only stores the message; it is served later by
// ReceiveFromUserInterface. Returns 0 when the read fails and 1 when a message was queued.
int DebugServer::QueueIncomingMessage() {
    std::vector<unsigned char> slot(kMaxRequestBody);
    std::uint32_t length = 0;
    if (!link_->ReadMessage(slot.data(), kMaxRequestBody, &length))
        return 0;
    slot.resize(length); // a slot of the message's own length
    incoming_.push_back(std::move(slot));
    return 1;
}

// The buffer must have room for kMaxRequestBody bytes, as the link is told that size. The result
// is the message's length and can be 0.
std::uint32_t DebugServer::ReceiveFromUserInterface(unsigned char *buffer) {
    if (!attached_)
        ServerRequestFailed();
    // Queued messages arrived earlier than anything still in the link, so they go first; reading
    // the link before them would serve requests out of order.
    if (!incoming_.empty()) {
        const std::vector<unsigned char> &slot = incoming_.front();
        const auto length = static_cast<std::uint32_t>(slot.size());
        if (length)
            std::memcpy(buffer, slot.data(), length);
        incoming_.pop_front();
        return length;
    }
    std::uint32_t length = 0;
    if (!link_->ReadMessage(buffer, kMaxRequestBody, &length))
        ServerRequestFailed();
    return length;
}

void DebugServer::SendToUserInterface(std::uint32_t length, const unsigned char *bytes) {
    if (!attached_)
        ServerRequestFailed();
    if (!link_->WriteMessage(length, bytes))
        ServerRequestFailed();
}

void DebugServer::SendTagOnly(std::uint8_t tag) { SendToUserInterface(1, &tag); }

void DebugServer::Serve() {
    // One buffer serves all requests. The loop has no exit of its own: the program ends through
    // ExitSimulator, by an exit request or a failed link.
    std::vector<unsigned char> buffer(kMaxRequestBody);
    for (;;)
        DispatchUserInterfaceMessage(buffer.data());
}

// Serves at most one request and returns its tag, 0 when nothing waits, or -1 for an empty
// message.
int DebugServer::PollUserInterface() {
    if (incoming_.empty() && !link_->IsReady())
        return 0;
    std::vector<unsigned char> buffer(kMaxRequestBody);
    return DispatchUserInterfaceMessage(buffer.data());
}

bool DebugServer::PollDuringRun() {
    // Looking at the parent is done on every 1000th poll only. Without it a run would go on after
    // the debugger has died, since no request would come to stop it.
    if (++pollsSincePeerCheck_ >= kPeerCheckInterval) {
        pollsSincePeerCheck_ = 0;
        if (link_->PeerHasEnded()) {
            link_->SetErrorText("the debugger has ended");
            ServerRequestFailed();
        }
    }
    // The cheap test first: a word of the shared record, no system call.
    if (incoming_.empty() && !link_->InputWaiting())
        return false;
    const int tag = PollUserInterface();
    // Other requests, such as a memory read, are answered in the middle of the run, which then
    // goes on.
    return tag == SIMREQ_STOP || tag == SIMREQ_RESTART;
}

void DebugServer::BadRequest(int tag) {
    // Tags 14 to 19 get a warning of their own before the fatal message that every bad tag ends
    // in.
    if (tag >= 14 && tag <= 19)
        sim_.SimWarning("Unexpected tag %d from user interface\r\n", tag);
    sim_.SimFatal("ERROR in message from user interface. Unknown code: %d. Exiting ...\n\r", tag);
}

// Serves one request, both from Serve between runs and from PollDuringRun inside a run, so a case
// may find the run loop active further up the stack. The returned tag is what lets the run loop
// notice a stop or restart.
int DebugServer::DispatchUserInterfaceMessage(unsigned char *buffer) {
    const std::uint32_t length = ReceiveFromUserInterface(buffer);
    const Body body(buffer, length);
    // An empty message has no tag; buffer[0] would still hold a byte of the request before it.
    if (length == 0) {
        BadRequest(-1);
        return -1;
    }
    // The tag is read as a signed byte, so 0xFF becomes -1.
    const int tag = static_cast<std::int8_t>(buffer[0]);
    // A request too short for its fields is refused like an unknown one.
    auto refuse = [&] {
        BadRequest(tag);
        return tag;
    };
    switch (tag) {
    case SIMREQ_READ_MEMORY:
        // ReadMemory decodes the body again and uses the result without a test, so this check is
        // its precondition.
        if (!DecodeReadMemory(body))
            return refuse();
        ReadMemory(body);
        break;
    case SIMREQ_WRITE_MEMORY: {
        const auto request = DecodeWriteMemory(body);
        if (!request)
            return refuse();
        // DebuggerTransfer takes a writable buffer for both directions, so the request's bytes are
        // copied first. A write of no bytes is still acknowledged.
        std::vector<unsigned char> data(request->data.begin(), request->data.end());
        if (!data.empty())
            DebuggerTransfer(request->address, data.data(), static_cast<std::uint32_t>(data.size()),
                             kPrivilegedWrite);
        SendTagOnly(SIMREQ_WRITE_MEMORY);
        break;
    }
    case SIMREQ_GET_REGISTER: {
        const auto registerTag = DecodeGetRegister(body);
        if (!registerTag)
            return refuse();
        const int item = static_cast<std::int8_t>(*registerTag);
        // A register this processor does not have reads as the undefined value; the debugger gets
        // its reply in either case and does not wait in vain.
        std::uint32_t value = sim_.UndefinedValue;
        if (ValidRegisterTag(item))
            value = item == 19 && sim_.GetState(kTagPriority) == 1 ? 0 : sim_.GetState(item);
        unsigned char reply[kGetRegisterReplyLength];
        SendToUserInterface(EncodeGetRegisterReply(reply, value), reply);
        break;
    }
    case SIMREQ_SET_REGISTER: {
        const auto request = DecodeSetRegister(body);
        if (!request)
            return refuse();
        const int item = static_cast<std::int8_t>(request->registerTag);
        // An unknown register is ignored but acknowledged. A write to kTagWptr goes to
        // kTagWorkspace with its two low bits cleared, so 0x1007 sets 0x1004.
        if (ValidRegisterTag(item)) {
            if (item == kTagWptr)
                sim_.SetState(kTagWorkspace, request->value & ~3u);
            else
                sim_.SetState(item, request->value);
        }
        SendTagOnly(SIMREQ_SET_REGISTER);
        break;
    }
    case SIMREQ_SET_BREAKPOINT: {
        const auto address = DecodeAddressRequest(body, SIMREQ_SET_BREAKPOINT);
        if (!address)
            return refuse();
        std::vector<std::uint32_t> &list = sim_.breakpoints;
        // The address must lie in a mapped segment, the list must have room and the address must
        // not be in it yet. Otherwise a warning is given, and the acknowledgement follows all the
        // same, so it does not prove that the breakpoint was set.
        if (sim_.segments.FindSegment(*address) && list.size() < kMaxListEntries &&
            std::find(list.begin(), list.end(), *address) == list.end())
            list.push_back(*address);
        else
            sim_.SimWarning("breakpoint at address 0x%x not set\n", static_cast<unsigned>(*address));
        SendTagOnly(SIMREQ_SET_BREAKPOINT);
        break;
    }
    case SIMREQ_CLEAR_BREAKPOINT: {
        const auto address = DecodeAddressRequest(body, SIMREQ_CLEAR_BREAKPOINT);
        if (!address)
            return refuse();
        std::vector<std::uint32_t> &list = sim_.breakpoints;
        // Since a breakpoint is stored once, erasing one entry removes it. An address that is not
        // in the list is acknowledged without a warning.
        if (auto at = std::find(list.begin(), list.end(), *address); at != list.end())
            list.erase(at);
        SendTagOnly(SIMREQ_CLEAR_BREAKPOINT);
        break;
    }
    case SIMREQ_SET_WATCH: {
        const auto request = DecodeSetWatch(body);
        if (!request)
            return refuse();
        // Only the two ends must be mapped; a gap between them is accepted. Equal entries are not
        // filtered out, so a watch set twice has to be cleared twice.
        if (sim_.segments.FindSegment(request->low) && sim_.segments.FindSegment(request->high) &&
            sim_.watches.size() < kMaxListEntries)
            sim_.watches.push_back(WatchRange{request->low, request->high, request->kind});
        else
            sim_.SimWarning("watch address range 0x%x-0x%x not set\n", static_cast<unsigned>(request->low),
                            static_cast<unsigned>(request->high));
        SendTagOnly(SIMREQ_SET_WATCH);
        break;
    }
    case SIMREQ_CLEAR_WATCH: {
        const auto request = DecodeClearWatch(body);
        if (!request)
            return refuse();
        // The entry named whole (its range and kind), or, by an address alone, the first whose low
        // or high it is: two watches of different kinds on one range are told apart.
        auto &list = sim_.watches;
        // With watches 0x100-0x103 of kind 0 and of kind 1, a request naming kind 1 removes the
        // second, while the bare address 0x103 removes the first.
        auto at = std::find_if(list.begin(), list.end(), [&](const WatchRange &w) {
            if (request->entry)
                return w.low == request->entry->low && w.high == request->entry->high &&
                       w.kind == request->entry->kind;
            return w.low == request->address || w.high == request->address;
        });
        if (at != list.end())
            list.erase(at);
        SendTagOnly(SIMREQ_CLEAR_WATCH);
        break;
    }
    case SIMREQ_CLEAR_ALL:
        sim_.breakpoints.clear();
        sim_.watches.clear();
        SendTagOnly(SIMREQ_CLEAR_ALL);
        break;
    case SIMREQ_GO:
    case SIMREQ_STEP:
        // During a run this case is reached through the poll inside RunLoop. Starting again would
        // nest one run loop in another, so the request only warns and gets no stop event of its
        // own.
        if (running_)
            sim_.SimWarning("%s request during a run ignored\n", tag == SIMREQ_GO ? "go" : "step");
        else
            RunForUserInterface(tag);
        break;
    case SIMREQ_STOP:
        // The stopped event is sent at once, also when nothing is running. ReportStop has no event
        // for kRunStopped, so the end of the run does not send it a second time.
        sim_.runState = kRunStopped;
        SendTagOnly(SIMEVT_STOPPED);
        break;
    case SIMREQ_EXIT:
        sim_.ExitSimulator(0);
    case SIMREQ_RESTART:
        // Both lists are emptied, so the debugger has to set its breakpoints and watches anew. No
        // reply is sent.
        sim_.StartupSequence();
        sim_.breakpoints.clear();
        sim_.watches.clear();
        // A restart served during a run ends it without a stop event.
        sim_.runState = kRunStopped;
        break;
    case SIMREQ_PROFILE_OFF:
        sim_.profilingOn = false;
        break;
    case SIMREQ_PROFILE_ON:
        sim_.profilingOn = true;
        break;
    case SIMREQ_LOAD_PROFILE: {
        // The request carries only the total size; the tree itself follows in further messages,
        // which LoadProfile reads.
        const auto total = DecodeLoadProfile(body);
        if (!total)
            return refuse();
        LoadProfile(*total);
        break;
    }
    case SIMREQ_UPLOAD_PROFILE:
        UploadProfile();
        break;
    case SIMREQ_LIST_REGISTERS:
        ListRegisters();
        break;
    case SIMREQ_LIST_SEGMENTS:
        ListSegments();
        break;
    default:
        return refuse();
    }
    return tag;
}

// Type 4 has registers 1 to 8, 21 and 22; other types have 1 to 20 and 23 to 25. Tag 9 is thus
// unknown on type 4, and tag 21 is known only there.
bool DebugServer::ValidRegisterTag(int item) const {
    if (sim_.ProcessorType == 4)
        return (item >= 1 && item <= 8) || item == 21 || item == 22;
    return (item >= 1 && item <= 20) || (item >= 23 && item <= 25);
}

void DebugServer::ReadMemory(Body body) {
    const ReadMemoryRequest request = *DecodeReadMemory(body);
    // The reply is one tag byte and then the data, so a read of 16 bytes makes 17. The size is
    // capped before the count is checked, which keeps an oversized request from allocating its
    // full count.
    std::vector<unsigned char> reply(1 + std::min<std::uint32_t>(request.count, kMaxReadCount));
    if (request.count > kMaxReadCount) {
        sim_.SimWarning("read of %u bytes at 0x%x refused\n", static_cast<unsigned>(request.count),
                        static_cast<unsigned>(request.address));
        // A refused read is answered with the tag alone, so the debugger can tell it by the
        // missing data.
        reply.resize(1);
    } else if (request.count) {
        DebuggerTransfer(request.address, reply.data() + 1, request.count, kPrivilegedRead);
    }
    // The data already stands behind the tag byte, so the encoder is given none.
    EncodeReadMemoryReply(reply.data(), {});
    SendToUserInterface(static_cast<std::uint32_t>(reply.size()), reply.data());
}

void DebugServer::DebuggerTransfer(std::uint32_t address, unsigned char *buffer, std::uint32_t length,
                                   int kind) {
    // The debugger's own accesses stop nothing: an access outside memory only warns, and neither a
    // watch nor the debug-unit register window reacts to them.
    const std::int32_t state = sim_.runState;
    // WatchHit records its hit in these fields along with the run state. A stop still waiting to
    // be reported must come through a debugger access unchanged, so all four values are put back
    // at the end.
    const std::uint32_t watched = sim_.watchAddress, watchedLength = sim_.watchLength;
    const bool watchedWrite = sim_.watchWrite;
    // The simulator's own transfers lie in one segment; a block of the debugger's may run on over a
    // gap into further segments. Each such segment's bytes go to and from it: the block is cut at
    // every segment that starts inside it, and the piece before one (the bytes past a segment's end
    // or in a gap) is out of range as a whole access there would be.
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t at = address + done;
        std::uint32_t piece = length - done;
        for (const auto &segment : sim_.segments.List()) {
            // The subtraction is unsigned, so a segment starting below this address gives a huge
            // distance and does not cut. From 0x1000 with 0x300 bytes to go, a segment at 0x1200
            // cuts the piece to 0x200; the next round starts there and takes the last 0x100.
            // Skipping distance 0 keeps a piece from being empty, which would loop forever.
            const std::uint32_t distance = segment->base - at;
            if (distance != 0 && distance < piece)
                piece = distance;
        }
        sim_.BlockTransfer(at, buffer + done, piece, kind);
        done += piece;
    }
    sim_.runState = state;
    sim_.watchAddress = watched;
    sim_.watchLength = watchedLength;
    sim_.watchWrite = watchedWrite;
}

void DebugServer::ListRegisters() {
    int count = 0;
    const RegisterRow *rows = nullptr;
    sim_.ActiveCore.GetRegisterTable(&count, &rows);
    // The list is built from the active core's own table, so names and tags follow the processor
    // being simulated.
    std::vector<RegisterTag> list;
    for (int i = 0; i < count; ++i)
        list.push_back(RegisterTag{rows[i].name, static_cast<std::uint8_t>(rows[i].tag)});
    const std::vector<unsigned char> reply = EncodeRegisterList(list);
    SendToUserInterface(static_cast<std::uint32_t>(reply.size()), reply.data());
}

void DebugServer::ListSegments() {
    std::vector<MappedRange> ranges;
    // Sub-segments are left out because their ranges lie inside map segments already listed.
    // Segments of size 0 cover no address and are skipped.
    for (const auto &segment : sim_.segments.List())
        if (segment->size != 0)
            ranges.push_back(MappedRange{segment->base, segment->size});
    const std::vector<unsigned char> reply = EncodeSegmentList(ranges);
    SendToUserInterface(static_cast<std::uint32_t>(reply.size()), reply.data());
}

void DebugServer::RunForUserInterface(int tag) {
    // A simulation error raised between runs is the stop of this one, which does not run.
    if (sim_.runState != kRunSimulationError) {
        // RunLoop reads its mode from runState and leaves the reason for the stop in the same
        // field, so the mode must be set before the call.
        sim_.runState = tag == SIMREQ_GO ? kRunGo : kRunStep;
        // This flag makes go and step requests that arrive during the run warn instead of starting
        // another.
        running_ = true;
        sim_.RunLoop();
        running_ = false;
    }
    const std::int32_t state = sim_.runState;
    // The state is reset before the report, so a simulation error is reported once and the next go
    // or step runs again.
    sim_.runState = kRunStopped;
    ReportStop(state);
}

// Turns the final run state into at most one event. The order of the tests is a priority: a
// breakpoint or a finished step is reported as such, and the error flag comes ahead of the states
// in the switch, including a watch hit.
void DebugServer::ReportStop(std::int32_t state) {
    unsigned char message[16];
    std::uint32_t length = 0;
    if (state == kRunBreakpoint) {
        length = EncodeTagOnly(message, SIMEVT_BREAKPOINT);
    } else if (state == kRunStep) {
        length = EncodeTagOnly(message, SIMEVT_STEPPED);
    } else if (sim_.ProcessorType != 4 && sim_.GetState(61) != 0 && sim_.GetState(65) != 0) {
        length = EncodeTagOnly(message, SIMEVT_ERROR_FLAG);
    } else {
        switch (state) {
        case kRunWatch:
            length = EncodeWatchpoint(message, sim_.GetState(kTagStartIptr), sim_.watchAddress, sim_.watchLength,
                                      sim_.watchWrite);
            // The hit has been sent, so the address goes back to its empty value.
            sim_.watchAddress = kNoWatchAddress;
            break;
        case kRunSimulationError: {
            // The error text varies in length and may not fit the 16-byte message, so this event
            // is sent from its own vector.
            const std::vector<unsigned char> event = EncodeSimulationError(sim_.simulationErrorText);
            SendToUserInterface(static_cast<std::uint32_t>(event.size()), event.data());
            return;
        }
        case kRunInform:
            length = EncodeInform(message, sim_.GetState(kTagAreg), sim_.GetState(kTagBreg),
                                  sim_.GetState(kTagCreg));
            break;
        case kRunDebugUnitWrite:
            length = EncodeInformValue(message, sim_.debugUnitWrite.value, sim_.debugUnitWrite.address);
            break;
        default:
            // States without an event, such as kRunStopped, end here. Under the PROFILER interface
            // the end of the run ends the program; otherwise nothing is sent.
            if (sim_.userInterface == "PROFILER")
                sim_.ExitSimulator(0);
            return;
        }
    }
    SendToUserInterface(length, message);
}

// ---- profiler

void DebugServer::LoadProfile(std::uint32_t total) {
    // The size comes from the request, so its limits are checked before memory is reserved for it.
    if (total < kMinProfileLength || total > kMaxProfileLength) {
        link_->SetErrorText("a profile tree of " + std::to_string(total) + " bytes");
        ServerRequestFailed();
    }
    std::vector<unsigned char> packed;
    packed.reserve(total);
    std::vector<unsigned char> chunk(kMaxRequestBody);
    // The tree arrives in messages of varying length, read until the announced total is reached.
    // They must be taken here even if a profile exists already, or the request loop would read
    // them as requests.
    while (packed.size() < total) {
        const std::uint32_t length = ReceiveFromUserInterface(chunk.data());
        // Bytes beyond the total are dropped: with 900 of 1000 bytes held, a message of 200 adds
        // 100.
        const std::size_t take = std::min<std::size_t>(length, total - packed.size());
        packed.insert(packed.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
    }
    // The tree is unpacked only when no profile is active. A second load before an upload keeps
    // the tree and its counts and just restarts the measuring below.
    if (!profiler_) {
        profiler_ = std::make_unique<Profiler>();
        profiler_->tree = ProfileTree::Unpack(packed.data(), packed.size());
        profiler_->tree->Sort();
        // The division drops the fraction: a clock rate of 30 gives 33. A rate of 0 gives 0
        // instead of dividing by zero.
        profiler_->nanosecondsPerCycle =
            sim_.clockRate > 0 ? static_cast<std::uint32_t>(1000 / sim_.clockRate) : 0;
        profiler_->tree->tickTime = profiler_->nanosecondsPerCycle;
        profiler_->cyclesAtLastUpdate = 0;
        profiler_->current = nullptr;
        profiler_->outside = true;
        profiler_->idle = false;
    }
    sim_.stats.StatsOnWhole(sim_);
    sim_.stats.ResetAccessRecords();
    // Read after the statistics calls above, so the first charge covers only cycles spent from
    // here on.
    profiler_->cyclesAtLastUpdate = sim_.stats.TotalCycles();
    sim_.profilingOn = true;
}

void DebugServer::UploadProfile() {
    // Without a profile the empty tree goes back, so that the debugger's read always ends.
    std::vector<std::uint8_t> packed = profiler_ ? profiler_->tree->Pack() : ProfileTree().Pack();
    // The pieces carry no tag, and the last one may be shorter than the rest.
    for (std::size_t at = 0; at < packed.size(); at += kMaxDebuggerBody) {
        const std::size_t piece = std::min<std::size_t>(kMaxDebuggerBody, packed.size() - at);
        SendToUserInterface(static_cast<std::uint32_t>(piece), packed.data() + at);
    }
    sim_.profilingOn = false;
    // Dropping the profiler lets the next load unpack a new tree, and ProfileRecord and
    // ProfileIdle do nothing until then.
    profiler_.reset();
}

// Charges the cycles since the last update to where execution has been until now. It must
// therefore run before current or idle changes, or the time would go to the new place. The
// profiler must exist.
void DebugServer::ChargeCycles() {
    Profiler &p = *profiler_;
    const double now = sim_.stats.TotalCycles();
    const auto cycles = static_cast<std::uint32_t>(now - p.cyclesAtLastUpdate);
    p.cyclesAtLastUpdate = now;
    // A known procedure comes first, then idle time; what is left belongs to code outside the
    // tree.
    if (p.current)
        p.current->count += cycles;
    else if (p.idle)
        p.tree->idleCount += cycles;
    else
        p.tree->unknownCount += cycles;
}

void DebugServer::ProfileRecord(std::uint32_t iptr, bool fromStep) {
    if (!profiler_)
        return;
    ChargeCycles();
    Profiler &p = *profiler_;
    ProfileProcedure *procedure = p.tree->FindProcedure(iptr);
    // A call is counted only when a step lands on the procedure's first address. A step from A to
    // the start of B adds 1 to the arc from A to B and 1 to B's call count. Coming from outside
    // the tree only B's count grows, and a jump back to A's own start counts as A calling itself.
    if (procedure && fromStep && iptr == procedure->low) {
        if (p.current) {
            auto &arcs = p.current->arcs;
            auto arc = std::find_if(arcs.begin(), arcs.end(),
                                    [&](const ProfileArc &a) { return a.callee == procedure; });
            ProfileArc *a = arc != arcs.end() ? &*arc : p.tree->AddArc(p.current, procedure);
            ++a->count;
        }
        ++procedure->reserved; // the procedure's call count
    }
    // From now on cycles belong to this procedure, or to the unknown count if the address is in
    // none.
    p.current = procedure;
    p.outside = procedure == nullptr;
    p.idle = false;
}

void DebugServer::ProfileStep(std::uint32_t iptr) { ProfileRecord(iptr, true); }

// Moves the charging to the procedure at this address but counts no call, even at its first
// address.
void DebugServer::ProfileHit(std::uint32_t iptr) { ProfileRecord(iptr, false); }

void DebugServer::ProfileIdle() {
    if (!profiler_)
        return;
    // The cycles so far still belong to the procedure that was running; later ones go to the idle
    // count until the next ProfileRecord.
    ChargeCycles();
    profiler_->current = nullptr;
    profiler_->outside = false;
    profiler_->idle = true;
}
