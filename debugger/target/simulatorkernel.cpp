/*
 * Drives a simulator process over a message link for a target space. Requests with an answer go
 * through Transact, which waits for the message bearing the request's tag and stores an event
 * arriving meanwhile in a one-message buffer; Post sends those without an answer. HandleEvent
 * takes the buffered event first, otherwise one from the link, and turns it into a handler call.
 * Requests share one send and one receive buffer, so a reply has to be decoded or copied before
 * the next request. Breakpoints are counted per address, and the stop flags sort out stops,
 * resumes and late answers.
 */
#include "debugger/target/simulatorkernel.h"

#include "debugger/exec/events.h"
#include "support/base/numbers.h"
#include "support/base/trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace simlink;

namespace {
constexpr const char *kCommsFailed = "comms to simulator failed";
} // namespace

// The arguments are evaluated only while the kernel trace is on, so they must not have side
// effects the code relies on. The do/while makes the macro one statement, usable under an if
// without braces.
#define KTRACE(...)                                                                                          \
    do {                                                                                                     \
        if (Tracing())                                                                                       \
            InfoPrintf(__VA_ARGS__);                                                                         \
    } while (0)

// ---- SimulatorLink

int SimulatorLink::HandleEvent(WaitHandle) {
    // Reads one message into the buffer that messageTarget points at, so whoever expects a message
    // sets messageTarget first and finds the size in messageLength. Once failed is set, a later
    // successful read does not clear it.
    std::uint32_t length = 0;
    const int ok = ReadMessage(messageTarget, kMaxDebuggerBody, &length);
    messageLength = length;
    failed = failed || !ok;
    return ok;
}

// ---- SimulatorKernel

SimulatorKernel::SimulatorKernel(SpaceEventHandler *handlers, int replySeconds)
    : Kernel(handlers, kLargestBlock), replySeconds_(replySeconds) {}

SimulatorKernel::~SimulatorKernel() { DeleteLink(); }

void SimulatorKernel::DeleteLink() {
    if (!link_)
        return;
    link_.reset();
}

// Returns 0 so that callers can pass it on as their own failure. The link is deleted before the
// report, so a handler that calls back into the kernel finds no link and its requests return 0
// instead of using a broken one.
int SimulatorKernel::CommsFailed() {
    if (link_) {
        link_->SetEndWait(0); // a broken simulator is not waited for
        DeleteLink();
    }
    ReportError(1, kCommsFailed);
    return 0;
}

// Code 7 marks a refused request: the handler is told, but the kernel and its link stay.
int SimulatorKernel::RefuseTrace() {
    ReportError(7, "tracing - not supported on simulator");
    return 0;
}

int SimulatorKernel::GetHandles(WaitHandle *handles, int max) {
    return link_ ? link_->GetHandles(handles, max) : 0;
}

int SimulatorKernel::SendRequest(std::uint32_t length) {
    if (!link_)
        return 0;
    return link_->WriteMessage(length, sendBuffer_.data()) ? 1 : CommsFailed();
}

int SimulatorKernel::ReceiveMessage(std::uint32_t *length) {
    *length = 0;
    if (!link_)
        return 0;
    return link_->ReadMessage(receiveBuffer_.data(), kMaxDebuggerBody, length) ? 1 : CommsFailed();
}

// Sends a one-byte request that gets no answer. The link may take in a message while it writes, so
// messageTarget is pointed at bufferedEvent_ beforehand and such a message lands where HandleEvent
// looks for it.
int SimulatorKernel::Post(std::uint8_t tag) {
    if (!link_)
        return 0;
    sendBuffer_[0] = tag;
    link_->messageTarget = bufferedEvent_.data();
    link_->messageLength = 0;
    if (!SendRequest(1))
        return 0;
    // messageLength was zeroed before the write, so a value other than 0 means an event came in
    // during it. Otherwise bufferedLength_ keeps its value, and with it an event still waiting to
    // be handled.
    if (link_->messageLength)
        bufferedLength_ = link_->messageLength;
    return 1;
}

// On entry *length is the size of the request, on success the size of the reply. The caller has
// encoded the body in sendBuffer_ already; only the tag byte is written here. The reply, tag
// included, stays in receiveBuffer_ until the next request overwrites it.
int SimulatorKernel::Transact(std::uint8_t tag, std::uint32_t *length) {
    if (!link_)
        return 0;
    sendBuffer_[0] = tag;
    link_->messageTarget = receiveBuffer_.data();
    link_->messageLength = 0;
    if (!SendRequest(*length))
        return 0;
    // A message taken in during the write counts as an event without a look at its tag. It has to
    // leave receiveBuffer_ now, because the loop below reads the reply into the same place.
    if (link_->messageLength) {
        std::memcpy(bufferedEvent_.data(), receiveBuffer_.data(), link_->messageLength);
        bufferedLength_ = link_->messageLength;
    }
    // Each wait gets the full reply time again, so the limit runs from the last message and not
    // from the request.
    for (;;) {
        if (!link_)
            return 0;
        if (!WaitForMessage())
            return CommsFailed();
        link_->messageLength = 0;
        if (!link_->HandleEvent(kNoWaitHandle))
            return CommsFailed();
        const std::uint32_t got = link_->messageLength;
        if (got == 0)
            continue;
        // Events and replies come in one stream and the tag tells them apart. If a memory read is
        // pending and SIMEVT_STOPPED arrives first, the stop is stored for HandleEvent and the
        // loop waits on for the SIMREQ_READ_MEMORY reply.
        if (receiveBuffer_[0] != tag) {
            KTRACE("SimulatorKernel::Received event whilst awaiting synchronous op\n");
            std::memcpy(bufferedEvent_.data(), receiveBuffer_.data(), got);
            bufferedLength_ = got;
            continue;
        }
        *length = got;
        return 1;
    }
}

bool SimulatorKernel::WaitForMessage() {
    // One message per wake: a dispatcher's pass would serve a ready link repeatedly and read
    // several messages into the one buffer.
    if (link_->IsReady())
        return true;
    std::array<WaitHandle, 2> handles;
    const int count = link_->GetHandles(handles.data(), static_cast<int>(handles.size()));
    if (count < 1)
        return false;
    // The limit is held in seconds and the wait takes milliseconds: 10 becomes 10000. A negative
    // result makes Transact give the link up.
    const int ready =
        WaitAny(std::span(handles.data(), static_cast<std::size_t>(count)), replySeconds_ * 1000);
    // A simulator that has ended shows on its process handle: the read then fails.
    return ready >= 0;
}

int SimulatorKernel::Connect(const char *connectText) {
    KTRACE("SimulatorKernel::Connect(%s)\n", connectText);
    link_ = std::make_unique<SimulatorLink>();
    if (!link_->Open(connectText)) {
        char text[kErrorTextSize];
        // The link owns its error text, so the message is formatted before link_ is reset.
        // SetError keeps it without calling the handler; the caller learns of the failure from the
        // 0.
        std::snprintf(text, sizeof text, "creating process %s - %s\n", connectText, link_->ErrorText());
        SetError(1, text);
        link_->SetEndWait(0);
        link_.reset();
        return 0;
    }
    connected_ = 1;
    // An exit left pending by an earlier session would otherwise disconnect this one at the next
    // IsReady or IsConnected.
    exitPending_ = 0;
    return 1;
}

// Uses the register list request as a sign of life. The handler is taken away meanwhile, so a
// failure inside Transact is recorded but not reported; the caller sees only the 0 and the text
// set below. On success the list stays in registers_ for later register accesses.
int SimulatorKernel::ConfirmLink() {
    SpaceEventHandler *reporting = handlers;
    handlers = nullptr;
    const bool answered = link_ && LoadRegisters();
    handlers = reporting;
    if (answered)
        return 1;
    SetError(1, "the simulator ended before the link was up");
    DeleteLink();
    connected_ = 0;
    return 0;
}

int SimulatorKernel::IsConnected() {
    // The program has ended its session: the connection ends when it is next looked at, whichever
    // comes first, the dispatcher's readiness poll or a command.
    if (exitPending_) {
        Disconnect();
        exitPending_ = 0;
    }
    // The simulator counts as lost only when nothing it sent is left to handle, neither a buffered
    // event nor a message on the link, so its last reports are still served after it has ended.
    if (connected_ && link_ && bufferedLength_ == 0 && !link_->IsReady() && link_->PeerHasEnded()) {
        SetError(1, kCommsFailed);
        link_->SetEndWait(0); // a broken simulator is not waited for
        DeleteLink();
        connected_ = 0;
        linkLost = true;
    }
    return connected_;
}

// Asks the simulator to end but does not delete the link unless the write fails, so ReapEndedPeer
// can still wait for the process. The kernel counts as disconnected whether or not the request
// went out.
void SimulatorKernel::Disconnect() {
    KTRACE("SimulatorKernel::Disconnect()\n");
    if (link_)
        Post(SIMREQ_EXIT);
    connected_ = 0;
}

int SimulatorKernel::Reset(int) {
    KTRACE("SimulatorKernel::Reset()\n");
    Post(SIMREQ_RESTART);
    // The restart has no answer, and a report the simulator sent before serving it (the stop of the
    // run it ended, a step's or a breakpoint's) may still be on its way: one answered request after
    // it brings every such report in ahead of its answer, and they go with the buffer.
    std::uint32_t length = 1;
    Transact(SIMREQ_LIST_REGISTERS, &length);
    bufferedLength_ = 0;
    // With stoppedAt_ empty the next Go looks for a breakpoint at the start address, which it
    // would not do after a reported stop.
    stopped_ = 1;
    stoppedAt_.reset();
    // The counts and the round have to change together. With the counts cleared alone, an old
    // event would still pass Holds, and removing it could drop the reference that a new event has
    // since taken on the same address.
    for (BreakpointSlot &slot : breakpointAddresses_)
        slot.count = 0;
    // The restarted simulator holds no breakpoint and no watch.
    NewArmRound();
    return 0;
}

int SimulatorKernel::IsReady() {
    if (exitPending_) {
        Disconnect();
        exitPending_ = 0;
        return 1;
    }
    // A buffered event has already left the link, so its handles no longer announce it; this
    // answer is what brings the dispatcher to HandleEvent.
    return bufferedLength_ != 0 ? 1 : 0;
}

// Handles at most one event a call. The result is 1 when one was taken through its case, 0 when
// there was none, the link failed or a register the case needs could not be read.
int SimulatorKernel::HandleEvent(WaitHandle) {
    if (Tracing()) {
        if (bufferedLength_)
            InfoPrintf("SimulatorKernel::HandleEvent()- bufferedEvent %d\n",
                       static_cast<int>(bufferedLength_));
        else
            InfoPrintf("SimulatorKernel::HandleEvent()\n");
    }
    std::uint32_t length = 0;
    if (bufferedLength_) {
        // Copied out and the length cleared before the event is handled, because the register
        // requests below may put a further event into bufferedEvent_.
        std::memcpy(receiveBuffer_.data(), bufferedEvent_.data(), bufferedLength_);
        length = bufferedLength_;
        bufferedLength_ = 0;
    } else {
        if (!link_)
            return 0;
        if (!link_->IsReady()) {
            // A simulator that has ended shows on its process handle, not on the pipe.
            if (link_->PeerHasEnded())
                return CommsFailed();
            return 0;
        }
        link_->messageTarget = receiveBuffer_.data();
        if (!link_->HandleEvent(kNoWaitHandle))
            return CommsFailed();
        length = link_->messageLength;
    }
    if (length == 0)
        return 0;
    // Kept for the late answer to an overtaken stop, which must leave the run state as it found
    // it.
    const int wasStopped = stopped_;
    // An event is first taken to mean that the target has halted, and the cases where it runs on
    // set this back. The register reads below are made in that halted state.
    stopped_ = 1;
    const Body body(receiveBuffer_.data(), length);
    // Compared as a signed byte here, so 0xFF counts as -1, whereas Transact compares the unsigned
    // byte.
    const int tag = static_cast<std::int8_t>(receiveBuffer_[0]);
    switch (tag) {
    case SIMEVT_ERROR_FLAG:
        KTRACE("SimulatorKernel::Error flag set()\n");
        handlers->HandleError("Error flag set");
        break;
    case SIMEVT_SIMULATION_ERROR: {
        KTRACE("SimulatorKernel::SimulationError()\n");
        const std::string text = *DecodeSimulationError(body);
        handlers->HandleError(text.c_str());
        break;
    }
    case SIMEVT_INFORM:
    case SIMEVT_INFORM_VALUE: {
        KTRACE("SimulatorKernel::InformEvent()\n");
        std::uint32_t address = 0;
        // One form of the request carries its address in the message, the other leaves it in areg,
        // which has to be fetched with a request of its own.
        if (tag == SIMEVT_INFORM_VALUE) {
            const auto event = DecodeInformValue(body);
            if (!event)
                return CommsFailed();
            address = event->value;
        } else if (!GetRegister("areg", &address)) {
            return 0;
        }
        // The target counts as running while the handler serves the request. A Stop made by the
        // handler shows afterwards in stopPosted_.
        stopped_ = 0;
        int exited = 0;
        handlers->HandleInform(address, &exited);
        // The disconnect is left to the next IsReady or IsConnected instead of being made inside
        // this event. Unless a stop was asked for, the target is still resumed below.
        if (exited) {
            exitPending_ = 1;
            removeRequested = 1;
        }
        // A stop asked for meanwhile keeps the target where it is: the simulator has answered it.
        std::uint32_t iptr = 0;
        // No report is made here: the SIMEVT_STOPPED answering the request calls HandleStopped
        // when it is handled.
        if (stopPosted_) {
            stopped_ = 1;
        } else if (!exited && GetRegister("iptr", &iptr) && HoldsBreakpointAt(iptr)) {
            // The request's instruction came to a breakpoint: a run from here would execute the
            // instruction there before it could stop.
            stopped_ = 1;
            stoppedAt_ = iptr;
            handlers->HandleBreakpoint(kStopCode, kNoHardwareId, iptr);
        } else {
            // Resume and not Go, because the breakpoint check at the iptr has just been made.
            Resume();
        }
        break;
    }
    case SIMEVT_STOPPED: {
        KTRACE("SimulatorKernel::Stopped()\n");
        stopPosted_ = false;
        // Example: Stop sets stopPosted_, a Go before the answer sets stopOvertaken_ and clears
        // stopped_, and then the answer arrives. It is swallowed here and stopped_ goes back to 0,
        // so the handler never hears of a stop in a running target.
        if (std::exchange(stopOvertaken_, false)) {
            // The answer to a stop that a later go or step has undone: the simulator runs.
            stopped_ = wasStopped;
            break;
        }
        std::uint32_t iptr = 0;
        // Remembered so that the next Go leaves this address even when a breakpoint is set on it.
        if (GetRegister("iptr", &iptr))
            stoppedAt_ = iptr;
        handlers->HandleStopped();
        break;
    }
    case SIMEVT_BREAKPOINT:
    case SIMEVT_WATCHPOINT:
    case SIMEVT_STEPPED: {
        std::optional<WatchpointEvent> watch;
        // Decoded before the registers are read, since their replies overwrite the receiveBuffer_
        // that body refers to.
        if (tag == SIMEVT_WATCHPOINT && !(watch = DecodeWatchpoint(body)))
            return CommsFailed();
        std::uint32_t wptr = 0, iptr = 0;
        if (!GetRegister("wptr", &wptr) || !GetRegister("iptr", &iptr))
            return 0;
        wptr &= ~1u;
        // Set before the handler is called, so that a Go made from it runs on instead of reporting
        // the breakpoint at this address a second time.
        stoppedAt_ = iptr;
        if (tag == SIMEVT_BREAKPOINT) {
            KTRACE("SimulatorKernel::Breakpoint 0x%08x wptr 0x%08x\n", static_cast<unsigned>(iptr),
                   static_cast<unsigned>(wptr));
            handlers->HandleBreakpoint(kStopCode, kNoHardwareId, iptr);
        } else if (tag == SIMEVT_STEPPED) {
            KTRACE("SimulatorKernel::Stepped iptr 0x%08x wptr 0x%08x\n", static_cast<unsigned>(iptr),
                   static_cast<unsigned>(wptr));
            // A finished step goes out as the same report as a breakpoint, a code stop at the
            // iptr; only the trace text differs.
            handlers->HandleBreakpoint(kStopCode, kNoHardwareId, iptr);
        } else {
            KTRACE("SimulatorKernel::Watchpoint iptr 0x%08x wptr 0x%08x\n", static_cast<unsigned>(iptr),
                   static_cast<unsigned>(wptr));
            // The watched access, and a breakpoint where execution goes on: the simulator reports
            // the watch, the breakpoint set there is this kernel's to tell.
            StopReport reports[2];
            reports[0].kind = kStopData;
            reports[0].unitId = kNoHardwareId;
            reports[0].address = watch->address;
            reports[0].length = watch->length;
            reports[0].access = watch->access;
            int count = 1;
            if (HoldsBreakpointAt(iptr)) {
                reports[1].kind = kStopCode;
                reports[1].unitId = kNoHardwareId;
                reports[1].address = iptr;
                count = 2;
            }
            // Both reports go in one call with the data access first. With a watched write and a
            // breakpoint at the iptr after it the count is 2, without the breakpoint 1.
            handlers->HandleReports(std::span<const StopReport>(reports, static_cast<std::size_t>(count)));
        }
        break;
    }
    default:
        // Code 1, not 7: the handler is told to drop the kernel, since a message with an unknown
        // tag cannot be served.
        ReportError(1, "received unknown eventtag");
        break;
    }
    return 1;
}

// ---- memory

int SimulatorKernel::ReadMemory(std::uint32_t address, std::uint32_t count, unsigned char *destination) {
    // The count travels in 16 bits, so callers have to split larger requests, as PeekBytes does
    // with largestBlock.
    EncodeReadMemory(sendBuffer_.data(), address, static_cast<std::uint16_t>(count));
    std::uint32_t length = kReadMemoryLength;
    if (!Transact(SIMREQ_READ_MEMORY, &length))
        return 0;
    // A reply is the tag byte and then the data: 4 bytes asked for make a length of 5, with the
    // data starting at index 1.
    if (length != count + 1) {
        // Never hand back stale bytes: a reply of the wrong length breaks the link.
        std::printf("Error on read expected %d received %d\n", static_cast<int>(count + 1),
                    static_cast<int>(length));
        std::fflush(stdout);
        return CommsFailed();
    }
    std::memcpy(destination, receiveBuffer_.data() + 1, count);
    return 1;
}

int SimulatorKernel::WriteMemory(std::uint32_t address, std::uint32_t count, const unsigned char *source) {
    // Success means that the simulator answered; the content of the answer is not looked at.
    std::uint32_t length = EncodeWriteMemory(sendBuffer_.data(), address, {source, count});
    return Transact(SIMREQ_WRITE_MEMORY, &length);
}

void SimulatorKernel::PeekBytes(std::uint32_t address, std::uint32_t count, unsigned char *buffer, int) {
    KTRACE("SimulatorKernel::PeekBytes(0x%08x,%d,)\n", static_cast<unsigned>(address),
           static_cast<int>(count));
    // Callers send at most largestBlock bytes at once; a larger request goes in such pieces.
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(largestBlock, count - done);
        if (!ReadMemory(address + done, piece, buffer + done)) {
            // The failed piece and everything after it read as 0, the pieces before it stay. With
            // pieces of 1024 bytes, a count of 3000 and a failure in the second piece, bytes 1024
            // to 2999 are zeroed.
            std::memset(buffer + done, 0, count - done);
            return;
        }
        done += piece;
    }
}

void SimulatorKernel::PokeBytes(std::uint32_t address, std::uint32_t count, const unsigned char *buffer,
                                int) {
    KTRACE("SimulatorKernel::PokeBytes(0x%08x,%d,)\n", static_cast<unsigned>(address),
           static_cast<int>(count));
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(largestBlock, count - done);
        // Pieces before the failed one stay written and the rest is not tried; the caller gets no
        // result.
        if (!WriteMemory(address + done, piece, buffer + done))
            return;
        done += piece;
    }
}

std::uint32_t SimulatorKernel::PeekWord(std::uint32_t address, int) {
    KTRACE("SimulatorKernel::PeekWord 0x%08x\n", static_cast<unsigned>(address));
    unsigned char word[4] = {};
    // A failed read gives 0 as well, so the value alone does not tell it from a word that holds 0.
    if (!ReadMemory(address, 4, word))
        return 0;
    return GetU32LE(word);
}

namespace {
// The bytes an access of that size covers, and its value from them (as PeekPeripheral reads it).
std::uint32_t AccessWidth(int size) { return size == 1 ? 1 : size == 2 ? 2 : 4; }
std::uint32_t AccessValue(const unsigned char *bytes, int size) {
    switch (size) {
    case 1:
        // Bytes are sign extended and halfwords are not: 0x80 becomes 0xFFFFFF80, but 0x8000 stays
        // 0x00008000.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[0])));
    case 2:
        return GetU16LE(bytes);
    default:
        return GetU32LE(bytes);
    }
}
} // namespace

// Joins neighbouring reads into one memory request and hands each value to take under its index.
// The reads are worked through in the order given, without sorting. The result is the number of
// values delivered; fewer than reads.size() means that the request for the read at that index
// failed.
std::size_t SimulatorKernel::PeekSizedWords(std::span<const SizedRead> reads, const SizedValueSink &take) {
    std::array<unsigned char, kMaxDebuggerBody> block{};
    const std::uint64_t largest = std::min<std::uint64_t>(largestBlock, block.size());
    std::size_t done = 0;
    while (done < reads.size()) {
        // Held in 64 bits so that an end past the top of memory does not wrap: a word at
        // 0xFFFFFFFC ends at 0x100000000, not at 0.
        std::uint64_t low = reads[done].address;
        std::uint64_t high = low + AccessWidth(reads[done].size);
        std::size_t end = done + 1;
        for (; end < reads.size(); ++end) {
            const std::uint64_t from = reads[end].address;
            const std::uint64_t to = from + AccessWidth(reads[end].size);
            // A read joins when it overlaps or just touches the span. Words at 0x100 and 0x104
            // make the span 0x100 to 0x108; a third at 0x10C begins beyond 0x108 and starts the
            // next request.
            if (from > high || to < low)
                break;
            // The span is measured with the new read included and before low and high change, so
            // it cannot outgrow the local block or the largest request.
            if (std::max(high, to) - std::min(low, from) > largest)
                break;
            low = std::min(low, from);
            high = std::max(high, to);
        }
        const auto count = static_cast<std::uint32_t>(high - low);
        KTRACE("SimulatorKernel::PeekBytes(0x%08x,%d,)\n", static_cast<unsigned>(low),
               static_cast<int>(count));
        if (!ReadMemory(static_cast<std::uint32_t>(low), count, block.data()))
            return done;
        // The values come from the local block and not from receiveBuffer_, so a request made
        // inside take does not disturb those still to be delivered.
        for (; done < end; ++done)
            take(done, AccessValue(block.data() + (reads[done].address - low), reads[done].size));
    }
    return done;
}

void SimulatorKernel::PokeWord(std::uint32_t address, std::uint32_t value, int) {
    KTRACE("SimulatorKernel::PokeWord(0x%08x,0x%08x)\n", static_cast<unsigned>(address),
           static_cast<unsigned>(value));
    unsigned char word[4];
    PutU32LE(word, value);
    WriteMemory(address, 4, word);
}

bool SimulatorKernel::MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) {
    std::uint32_t length = 1;
    if (!Transact(SIMREQ_LIST_SEGMENTS, &length))
        return false;
    const auto map = DecodeSegmentList(Body(receiveBuffer_.data(), length));
    // A list that cannot be decoded ends the link, and the expression then gives false. The
    // caller's ranges are cleared only after this point, so a failure leaves them as they were.
    if (!map)
        return CommsFailed() != 0;
    ranges->clear();
    for (const MappedRange &range : *map)
        ranges->emplace_back(range.base, range.size);
    return true;
}

// ---- registers

bool SimulatorKernel::LoadRegisters() {
    // The list is fetched once and kept, and Reset leaves it in place. While it is empty, each
    // call asks the simulator again.
    if (!registers_.empty())
        return true;
    std::uint32_t length = 1;
    if (!Transact(SIMREQ_LIST_REGISTERS, &length))
        return false;
    const auto list = DecodeRegisterList(Body(receiveBuffer_.data(), length));
    if (!list) {
        CommsFailed();
        return false;
    }
    for (const RegisterEntry &entry : *list)
        registers_.push_back(Register{entry.name, entry.tag});
    return true;
}

const SimulatorKernel::Register *SimulatorKernel::FindRegister(const char *name) {
    if (!LoadRegisters())
        return nullptr;
    // The name has to match exactly, case included. The pointer returned leads into registers_,
    // which LoadRegisters fills only while it is empty, so it stays valid across later lookups.
    for (const Register &r : registers_)
        if (r.name == name)
            return &r;
    return nullptr;
}

int SimulatorKernel::GetRegisterSet() {
    LoadRegisters();
    return static_cast<int>(registers_.size());
}

const char *SimulatorKernel::GetRegisterName(int index) {
    LoadRegisters();
    // Also covers a list that could not be loaded: with no registers, every index gives the empty
    // name.
    if (index < 0 || static_cast<std::size_t>(index) >= registers_.size())
        return "";
    return registers_[static_cast<std::size_t>(index)].name.c_str();
}

namespace {
// A register name that is a number: it begins with a decimal digit and reads as one.
bool NumericName(const char *name, std::uint32_t *address) {
    std::int32_t value = 0;
    if (!std::isdigit(static_cast<unsigned char>(name[0])) || !ParseNumber(name, &value))
        return false;
    *address = static_cast<std::uint32_t>(value);
    return true;
}
} // namespace

// Gives 1 for a register of the simulator and 0 otherwise, even when a numeric name made the value
// go to memory: the name "256" writes the word at address 256. The target has to be stopped for
// either.
int SimulatorKernel::SetRegister(const char *name, std::uint32_t value) {
    KTRACE("SimulatorKernel::SetRegister(%s,0x%08x)\n", name, static_cast<unsigned>(value));
    if (!IsStopped()) {
        ReportError(7, "Simulator not stopped");
        return 0;
    }
    if (const Register *r = FindRegister(name)) {
        // Once the iptr is set the target no longer stands where it stopped, so the next Go
        // reports a breakpoint at the new address before running the instruction there.
        if (r->name == "iptr")
            stoppedAt_.reset();
        std::uint32_t length = EncodeSetRegister(sendBuffer_.data(), r->tag, value);
        Transact(SIMREQ_SET_REGISTER, &length);
        return 1;
    }
    std::uint32_t address = 0;
    if (link_ && NumericName(name, &address)) {
        PokeWord(address, value, 0);
        return 0;
    }
    // The lookup also fails when the link breaks during it, and CommsFailed has reported that
    // already. Only with the link still up is the name itself at fault.
    if (link_)
        ReportError(7, "Non existant register");
    return 0;
}

// Fills *value from a register and gives 1, or from the memory word at a numeric name and gives 0.
// On a failure *value is not written, so a result of 0 alone does not tell whether it holds
// anything.
int SimulatorKernel::GetRegister(const char *name, std::uint32_t *value) {
    KTRACE("SimulatorKernel::GetRegister(%s)=", name);
    int result = 0;
    std::uint32_t v = 0;
    if (const Register *r = FindRegister(name)) {
        std::uint32_t length = EncodeGetRegister(sendBuffer_.data(), r->tag);
        if (!Transact(SIMREQ_GET_REGISTER, &length))
            return 0;
        const auto reply = DecodeGetRegisterReply(Body(receiveBuffer_.data(), length));
        if (!reply)
            return CommsFailed();
        v = *reply;
        result = 1;
    } else if (std::uint32_t address = 0; link_ && NumericName(name, &address)) {
        v = PeekWord(address, 0);
    } else {
        if (link_)
            ReportError(7, "Non existant register");
        return 0;
    }
    KTRACE("0x%08x\n", static_cast<unsigned>(v));
    *value = v;
    return result;
}

// ---- execution

int SimulatorKernel::Go() {
    KTRACE("SimulatorKernel::Go()\n");
    // Nothing is sent when a stop is held. The target counts as running until HandleEvent takes
    // the buffered breakpoint event, so the caller sees the same sequence as after a real run.
    if (HoldStopAtResume()) {
        stopped_ = 0;
        return 1;
    }
    return Resume();
}

// Sends the go without looking for a breakpoint at the iptr. A stop that is still unanswered is
// marked as overtaken, so its answer will not be taken for a halt of this run.
int SimulatorKernel::Resume() {
    if (stopPosted_)
        stopOvertaken_ = true;
    Post(SIMREQ_GO);
    stopped_ = 0;
    return 1;
}

// Puts a breakpoint event into the buffer as if the simulator had sent it, because a run would
// execute the instruction at the iptr before it could stop. Example: after a Reset to an address
// with a breakpoint, the first Go sends nothing and the stop is reported there; handling it sets
// stoppedAt_, so the second Go really runs.
bool SimulatorKernel::HoldStopAtResume() {
    std::uint32_t iptr = 0;
    // A set stoppedAt_ means that the stop here is known already. An event still in the buffer
    // must not be overwritten by the one made below.
    if (stoppedAt_ || bufferedLength_ || !link_ || !GetRegister("iptr", &iptr))
        return false;
    for (const BreakpointSlot &slot : breakpointAddresses_)
        if (slot.count != 0 && slot.address == iptr) {
            KTRACE("SimulatorKernel::Breakpoint at the resume address 0x%08x\n", static_cast<unsigned>(iptr));
            bufferedLength_ = EncodeTagOnly(bufferedEvent_.data(), SIMEVT_BREAKPOINT);
            return true;
        }
    return false;
}

int SimulatorKernel::Step() {
    KTRACE("SimulatorKernel::Step()\n");
    // Unlike Go, a step does not look for a breakpoint at the iptr: the instruction there runs
    // even when one is set on it. A pending stop is overtaken just as by Resume.
    if (stopPosted_)
        stopOvertaken_ = true;
    Post(SIMREQ_STEP);
    stopped_ = 0;
    return 1;
}

// Only posts the request; stopped_ changes when the answer is handled. stopOvertaken_ is cleared
// because this stop is wanted, even if a go has overtaken an earlier one.
int SimulatorKernel::Stop() {
    KTRACE("SimulatorKernel::Stop()\n");
    stopPosted_ = true;
    stopOvertaken_ = false;
    Post(SIMREQ_STOP);
    return 1;
}

// ---- breakpoints and watches

int SimulatorKernel::TakeReference(std::uint32_t address) {
    // Gives 1 when the address is new and the simulator has to be told, 0 when it is shared, -1
    // when the table is full. The whole table is searched before a free slot is taken: with a free
    // slot ahead of the one holding 0x200, a single pass would enter 0x200 twice and split its
    // count.
    for (BreakpointSlot &slot : breakpointAddresses_)
        if (slot.count != 0 && slot.address == address) {
            ++slot.count;
            return 0;
        }
    for (BreakpointSlot &slot : breakpointAddresses_)
        if (slot.count == 0) {
            slot = BreakpointSlot{address, 1};
            return 1;
        }
    return -1;
}

bool SimulatorKernel::HoldsBreakpointAt(std::uint32_t address) const {
    return std::any_of(breakpointAddresses_.begin(), breakpointAddresses_.end(),
                       [&](const BreakpointSlot &slot) { return slot.count != 0 && slot.address == address; });
}

// Gives 1 when the last reference went and the simulator's breakpoint has to be cleared, 0 while
// others remain, -1 for an address not in the table. Two events on one address give 0 and then 1.
int SimulatorKernel::DropReference(std::uint32_t address) {
    for (BreakpointSlot &slot : breakpointAddresses_)
        if (slot.count != 0 && slot.address == address)
            return --slot.count == 0 ? 1 : 0;
    return -1;
}

// Gives the text of the refusal, or null for a plain address, which can be set. The combination of
// range and inverted is tested first because a processor step takes that form too, and
// IsUserBreakpoint then chooses between the two texts.
const char *SimulatorKernel::UnimplementedCodeBreakpoint(DebugEvent &event) {
    if (event.range && event.inverted)
        return event.IsUserBreakpoint() ? "cannot set inverted range breakpoint - not supported on simulator"
                                        : "cannot step the processor (-hardware) - not supported on simulator";
    if (event.inverted)
        return "cannot set inverted range breakpoint - not supported on simulator";
    if (event.range)
        return "cannot set range breakpoint - not supported on simulator";
    return nullptr;
}

int SimulatorKernel::Set(DebugEvent *event) {
    // Set again (a changed or reloaded event): what was set before comes out first.
    if (Holds(*event))
        Remove(event);
    // A disabled event holds nothing in the simulator; enabling it sets it.
    if (!event->enabled)
        return 1;
    switch (event->type) {
    case kEventCode: {
        KTRACE("SimulatorKernel::SetBreakPoint(0x%08x, 0x%08x, 0x%08x)\n", static_cast<unsigned>(event->low),
               static_cast<unsigned>(event->wptrLow), static_cast<unsigned>(event->wptrHigh));
        // The simulator stops only where the iptr equals one of its breakpoint addresses: a range,
        // or everything outside one (a hardware step among them), it cannot stop on.
        if (const char *refusal = UnimplementedCodeBreakpoint(*event)) {
            ReportError(7, refusal);
            return 0;
        }
        const int taken = TakeReference(event->low);
        if (taken < 0) {
            // The table is full: this request is refused, the link stays.
            ReportError(7, "ran out of break points");
            return 0;
        }
        // Only the first reference reaches the simulator; for a further event on the address the
        // count alone has gone up.
        if (taken == 1) {
            std::uint32_t length =
                EncodeAddressRequest(sendBuffer_.data(), SIMREQ_SET_BREAKPOINT, event->low);
            if (!Transact(SIMREQ_SET_BREAKPOINT, &length)) {
                // Gives the reference back, or the table would show a breakpoint that the
                // simulator did not confirm and a later event there would not be sent.
                DropReference(event->low);
                return 0;
            }
        }
        // Stamps the event with the address it was set at. If its low then changes from 0x100 to
        // 0x200, the next Set first removes 0x100 through armedLow and then sets 0x200.
        NoteHeld(*event);
        return 1;
    }
    case kEventRead:
    case kEventWrite:
    case kEventAccess:
    case kEventValue: {
        KTRACE("SimulatorKernel::SetWatchPoint(0x%08x, 0x%08x, 0x%08x, 0x%08x), op=%d\n",
               static_cast<unsigned>(event->low), static_cast<unsigned>(event->high),
               static_cast<unsigned>(event->wptrLow), static_cast<unsigned>(event->wptrHigh),
               static_cast<int>(event->type));
        const auto kind = WatchKindOfEventType(event->type);
        if (!kind) {
            ReportError(7, "cannot set data watch - not supported on simulator");
            return 0;
        }
        std::uint32_t length = EncodeSetWatch(sendBuffer_.data(), event->low, event->high, *kind);
        if (!Transact(SIMREQ_SET_WATCH, &length))
            return 0;
        NoteHeld(*event);
        return 1;
    }
    case kEventTrigger:
        KTRACE("SetKernelTriggerInEvent()\n");
        ReportError(7, "cannot set trigger in - not supported on simulator");
        return 0;
    default:
        // Other types are accepted without being marked as held, so a later Remove sends nothing
        // for them.
        return 1;
    }
}

int SimulatorKernel::Remove(DebugEvent *event) {
    // Only what was set in this round is taken out: a disabled event, one removed already, or one
    // set before the simulator restarted asks the simulator for nothing.
    if (!Holds(*event))
        return 1;
    // Released before the request goes out, so a second Remove does nothing even when this one
    // fails. The armed fields keep their values and are used below in place of the event's current
    // ones.
    NoteReleased(*event);
    const std::uint32_t address = event->armedLow;
    switch (event->armedType) {
    case kEventCode: {
        KTRACE("SimulatorKernel::RemoveBreakPoint(0x%08x)\n", static_cast<unsigned>(address));
        // While other events share the address the breakpoint stays in the simulator, and the
        // removal succeeds without a request.
        if (DropReference(address) == 1) {
            std::uint32_t length = EncodeAddressRequest(sendBuffer_.data(), SIMREQ_CLEAR_BREAKPOINT, address);
            return Transact(SIMREQ_CLEAR_BREAKPOINT, &length);
        }
        return 1;
    }
    case kEventRead:
    case kEventWrite:
    case kEventAccess:
    case kEventValue: {
        KTRACE("SimulatorKernel::RemoveWatchPoint(0x%08x, 0x%08x)\n", static_cast<unsigned>(address),
               static_cast<unsigned>(event->high));
        // The entry as it was set (range and kind), so that of two watches of different kinds on
        // one range the simulator takes out this one.
        const auto kind = WatchKindOfEventType(event->armedType);
        std::uint32_t length = kind ? EncodeClearWatch(sendBuffer_.data(), address, event->armedHigh, *kind)
                                    : EncodeAddressRequest(sendBuffer_.data(), SIMREQ_CLEAR_WATCH, address);
        return Transact(SIMREQ_CLEAR_WATCH, &length);
    }
    default:
        return 1;
    }
}

int SimulatorKernel::Enable(DebugEvent *event) {
    // Has to come before Set, which sends nothing for a disabled event.
    event->enabled = 1;
    return Holds(*event) ? 1 : Set(event);
}

int SimulatorKernel::Disable(DebugEvent *event) {
    // Remove goes by what is held and not by enabled. The event ends up disabled even when the
    // request fails, and the caller gets that failure as the result.
    const int result = Remove(event);
    event->enabled = 0;
    return result;
}

void SimulatorKernel::ReapEndedPeer() {
    if (link_ && link_->PeerHasEnded())
        link_->WaitForChild(0);
}

// ---- profiling

int SimulatorKernel::ProfileSendTree(const unsigned char *data, std::uint32_t size) {
    // Announces the size, then sends the tree as bare pieces of at most largestBlock bytes with
    // neither a tag nor an answer. No other request may come in between, and a size of 0 sends the
    // announcement alone.
    EncodeLoadProfile(sendBuffer_.data(), size);
    if (!SendRequest(kLoadProfileLength))
        return 0;
    for (std::uint32_t at = 0; at < size;) {
        const std::uint32_t piece = std::min(largestBlock, size - at);
        std::memcpy(sendBuffer_.data(), data + at, piece);
        if (!SendRequest(piece))
            return 0;
        at += piece;
    }
    return 1;
}

// The tree comes back in messages without a tag to match, so they are read with ReceiveMessage and
// not with Transact. On success the caller owns the buffer, which comes from std::malloc; on
// failure *data stays null and *size 0.
int SimulatorKernel::ProfileGetTree(unsigned char **data, std::uint32_t *size) {
    *data = nullptr;
    *size = 0;
    sendBuffer_[0] = SIMREQ_UPLOAD_PROFILE;
    std::uint32_t length = 0;
    if (!SendRequest(1) || !ReceiveMessage(&length))
        return 0;
    // The first four bytes give the size of the whole tree, those four included, and they are
    // copied into the result with the rest.
    const std::uint32_t total = length >= 4 ? GetU32LE(receiveBuffer_.data()) : 0;
    if (total < kMinProfileLength || total > kMaxProfileLength)
        return CommsFailed();
    auto *buffer = static_cast<unsigned char *>(std::malloc(total));
    if (!buffer)
        return CommsFailed();
    // The first message may be longer than the tree it announces; only total bytes are taken from
    // it.
    std::uint32_t have = std::min(length, total);
    std::memcpy(buffer, receiveBuffer_.data(), have);
    while (have < total) {
        if (!ReceiveMessage(&length)) {
            std::free(buffer);
            return 0;
        }
        if (length > total - have)
            break; // a chunk that would overflow the tree ends the transfer
        std::memcpy(buffer + have, receiveBuffer_.data(), length);
        have += length;
    }
    // Reached when an oversized chunk ended the transfer. With a total of 5000 and chunks of 2000,
    // 2000 and 1500, the third exceeds the 1000 bytes left, so those are zeroed and the call still
    // succeeds.
    if (have < total)
        std::memset(buffer + have, 0, total - have);
    *data = buffer;
    *size = total;
    return 1;
}

int SimulatorKernel::ProfileStop() {
    sendBuffer_[0] = SIMREQ_PROFILE_OFF;
    // The result tells only that the request was written; no answer is awaited, here or in
    // ProfileStart.
    return SendRequest(1);
}

int SimulatorKernel::ProfileStart() {
    sendBuffer_[0] = SIMREQ_PROFILE_ON;
    return SendRequest(1);
}
