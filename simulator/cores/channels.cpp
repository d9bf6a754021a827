// Channels of the C2/C4 core. An internal (soft) channel is a word of target memory at or above
// the lowest soft channel address: the rendezvous and the copy happen here. A channel word below
// it is external: the transfer is offered to the peripheral-model libraries.
#include "simulator/cores/operations.h"

namespace c2c4 {
namespace {

void TraceLine(Simulator &sim, const char *format, std::uint32_t w) {
    if (sim.traceLevel == 8) // scheduler lines: level 8 alone
        std::fprintf(sim.traceStream, format, static_cast<unsigned>(w));
}

// Addresses compare signed: the soft channels start at the lowest soft channel address.
bool IsInternalChannel(const Simulator &sim, std::uint32_t channel) {
    return Signed(channel) >= Signed(sim.memoryConfig.lowestSoftChannel);
}

// The current process waits on the channel: the channel word names it, its iptr is saved and its
// state slot holds the message pointer.
void WaitOnChannel(Simulator &sim, std::uint32_t channel, std::uint32_t pointer, const char *format) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t w = c.W;
    ProgramWriteWord(sim, channel, Descriptor(s));
    SaveIptr(sim);
    ProgramWriteWord(sim, w - kStateSlot, pointer);
    TraceLine(sim, format, w);
    StopProcess(sim, s.priority);
}

// The partner process of a completed rendezvous goes on (unless the channel trap is taken).
void ReschedulePartner(Simulator &sim, std::uint32_t partner, const char *format) {
    const std::uint32_t w = partner & ~3u;
    const int q = static_cast<int>(partner & 1u);
    if (SchedulerTrap(sim, w, q, kTrapInternalChannel)) {
        TraceLine(sim, format, w);
        ScheduleProcess(sim, w, q);
    }
}

// The link number text of the warning for an external transfer that nobody took.
void IgnoredTransfer(Simulator &sim, int direction, std::uint32_t channel) {
    if (sim.quiet)
        return;
    const char *what = "address ";
    std::uint32_t number = channel;
    if (Signed(channel) <= Signed(0x8000001Cu)) {
        what = Signed(channel) <= Signed(0x8000000Cu) ? "external ChannelOut" : "external ChannelIn";
        number = channel >> 2 & 3u;
    }
    sim.SimWarning("ignoring \"%s\" to %s%x at icnt %.0f\n", direction == 0 ? "out" : "in", what,
                   static_cast<unsigned>(number), sim.instructionCount);
}

void ChannelOut(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t channel = c.B, pointer = c.C;
    const std::int32_t count = Signed(c.A);
    if (!IsInternalChannel(sim, channel)) {
        ExternalChannelIo(sim, 0, channel, pointer, count);
        return;
    }
    const std::uint32_t partner = ProgramReadWord(sim, channel);
    if (partner == NotProcess) {
        WaitOnChannel(sim, channel, pointer, "schd W %08x descheduled out INT chan\n");
        return;
    }
    const std::uint32_t partnerState = (partner & ~3u) - kStateSlot;
    const std::uint32_t state = ProgramReadWord(sim, partnerState);
    if (state == Enabling || state == Ready) {
        if (state == Enabling)
            ProgramWriteWord(sim, partnerState, Ready);
        WaitOnChannel(sim, channel, pointer, "schd W %08x descheduled out INT chan\n");
    } else if (state == Waiting) {
        ProgramWriteWord(sim, partnerState, Ready);
        WaitOnChannel(sim, channel, pointer, "schd W %08x descheduled out INT chan\n");
        ReschedulePartner(sim, partner, "schd W %08x queued out INT chan\n");
    } else {
        ProgramWriteWord(sim, channel, NotProcess);
        c.B = state;
        BlockMove(sim, pointer, state, count);
        ReschedulePartner(sim, partner, "schd W %08x queued out INT chan\n");
    }
}

void ChannelIn(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t channel = c.B, pointer = c.C;
    const std::int32_t count = Signed(c.A);
    if (!IsInternalChannel(sim, channel)) {
        ExternalChannelIo(sim, 1, channel, pointer, count);
        return;
    }
    const std::uint32_t partner = ProgramReadWord(sim, channel);
    if (partner == NotProcess) {
        WaitOnChannel(sim, channel, pointer, "schd W %08x descheduled in INT chan\n");
        return;
    }
    ProgramWriteWord(sim, channel, NotProcess);
    const std::uint32_t message = ProgramReadWord(sim, (partner & ~3u) - kStateSlot);
    c.B = pointer;
    c.C = message;
    BlockMove(sim, message, pointer, count);
    ReschedulePartner(sim, partner, "schd W %x queued in INT chan\n");
}

} // namespace

void ExternalChannelIo(Simulator &sim, int direction, std::uint32_t channel, std::uint32_t pointer,
                       std::int32_t count) {
    State &s = sim.coreState.c2c4;
    const CoreHooks &hooks = sim.coreState.hooks;
    if (sim.peripheralLibraryLoaded && hooks.ExternalChannelRequest &&
        hooks.ExternalChannelRequest(sim, direction, channel, pointer, count, s.priority)) {
        ProgramWriteWord(sim, channel, Descriptor(s));
        SaveIptr(sim);
        StopProcess(sim, s.priority);
        ServiceDoneIo(sim);
        return;
    }
    IgnoredTransfer(sim, direction, channel);
}

void In(Simulator &sim, State &, PriorityState &) { ChannelIn(sim); }
void Out(Simulator &sim, State &, PriorityState &) { ChannelOut(sim); }

// outbyte and outword: A goes into workspace word 0, and 1 or 4 bytes are sent from there.
void Outbyte(Simulator &sim, State &, PriorityState &c) {
    ProgramWriteWord(sim, c.W, c.A);
    c.A = 1;
    c.C = c.W;
    ChannelOut(sim);
}
void Outword(Simulator &sim, State &, PriorityState &c) {
    ProgramWriteWord(sim, c.W, c.A);
    c.A = 4;
    c.C = c.W;
    ChannelOut(sim);
}

void Resetch(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t channel = c.A;
    if (IsInternalChannel(sim, channel)) {
        c.A = ProgramReadWord(sim, channel);
        ProgramWriteWord(sim, channel, NotProcess);
        return;
    }
    const InterruptController &ic = sim.GetInterruptController();
    if (!ic.deviceEventsRead) {
        c.A = NotProcess;
        return;
    }
    const std::uint32_t old = ProgramReadWord(sim, channel);
    ProgramWriteWord(sim, channel, Enabling);
    for (const DeviceEvent &e : ic.deviceEvents) {
        if (e.event == kAckReset && e.channel == channel && e.count == sim.instructionCount) {
            ProgramWriteWord(sim, channel, NotProcess);
            c.A = old;
            return;
        }
    }
}

} // namespace c2c4
