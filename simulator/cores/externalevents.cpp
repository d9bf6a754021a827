// External channel events of the C2/C4 core: the device events of the event file, applied by the
// scheduling step at their instruction counts, and the completion reports of the libraries.
#include "simulator/cores/operations.h"

namespace c2c4 {
namespace {

constexpr std::size_t kMaxDoneIo = 1024;

// The process on an external channel goes on after its transfer (unless the trap is taken).
void ReleaseChannelProcess(Simulator &sim, std::uint32_t descriptor) {
    const std::uint32_t w = descriptor & ~3u;
    const int q = static_cast<int>(descriptor & 1u);
    if (SchedulerTrap(sim, w, static_cast<int>(descriptor & 3u), kTrapExternalChannel))
        ScheduleProcess(sim, w, q);
}

} // namespace

void DoneIo(Simulator &sim, std::uint32_t channel) {
    std::vector<std::uint32_t> &list = sim.coreState.doneIo;
    if (list.size() >= kMaxDoneIo) {
        sim.SimFatal("Maximum number of doneIO calls exceeded\n");
        return;
    }
    list.push_back(channel);
}

void ServiceDoneIo(Simulator &sim) {
    // Taken out first: a library may report again while the processes are scheduled.
    std::vector<std::uint32_t> list;
    list.swap(sim.coreState.doneIo);
    for (std::uint32_t channel : list)
        ReleaseChannelProcess(sim, ProgramReadWord(sim, channel));
}

void ProcessExternalEvents(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    InterruptController &ic = sim.GetInterruptController();
    const double now = sim.instructionCount;
    if (now == 1.0)
        return;
    bool traced = false; // the line of the current instruction, once per step
    for (DeviceEvent &e : ic.deviceEvents) {
        if (e.count != now)
            continue;
        const std::uint32_t word = ProgramReadWord(sim, e.channel);
        switch (e.event) {
        case kDoneIn:
        case kDoneOut:
            if (e.trace < 0 && !traced)
                traced = sim.TraceInstruction();
            if (word != NotProcess) {
                ProgramWriteWord(sim, e.channel, NotProcess);
                ReleaseChannelProcess(sim, word);
            }
            e.count = 0;
            break;
        case kReadyRequest:
            if (word != NotProcess) {
                const std::uint32_t state = (word & ~3u) - kStateSlot;
                const std::uint32_t value = ProgramReadWord(sim, state);
                if (value == Enabling) {
                    ProgramWriteWord(sim, state, Ready);
                } else if (value == Waiting) {
                    ProgramWriteWord(sim, state, Ready);
                    if (!(word & 1u))
                        s.priority = kHigh;
                    ReleaseChannelProcess(sim, word);
                }
            }
            e.count = 0;
            break;
        case kStatusReady:
            if (word != NotProcess && ProcessActiveC4(sim)) {
                if (word != Waiting)
                    ProgramWriteWord(sim, e.channel, Waiting);
                const std::uint32_t w = s.cur().W;
                if (ProgramReadWord(sim, w) != 0)
                    ProgramWriteWord(sim, w, 0);
                e.count = 0;
            }
            break;
        case kAckReset:
            if (word != NotProcess) {
                ProgramWriteWord(sim, e.channel, NotProcess);
                return;
            }
            break;
        default: // StatusNotReady lines have no effect
            break;
        }
    }
}

} // namespace c2c4
