#include "simulator/hostiobridge.h"

#include "simulator/simulator.h"

#include <algorithm>
#include <string>
#include <vector>

void SimulatorHostIo::ProgramExit(std::int32_t status) { sim_.ExitSimulator(status); }

void SimulatorHostIo::Unsupported(const char *what) {
    std::fprintf(output, "WARNING : %s is not supported by the simulator\n", what);
    std::fflush(output);
}

std::uint32_t SimulatorHostIo::RemoteExecute(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                             std::uint32_t &) {
    Unsupported("debugcommand");
    return HOSTIO_FAILED;
}

int SimulatorHostIo::RequestLine(std::uint32_t length) {
    // At most length - 1 characters; only a newline that ends the line is dropped (its place
    // still counts in the length), so a last line without one or a line cut short keeps all
    // its characters.
    std::vector<char> line;
    if (length >= 2) {
        line.reserve(std::min<std::uint32_t>(length, HostIoChunk));
        std::fflush(output);
        for (int c; line.size() < length - 1 && (c = std::getc(input)) != EOF;) {
            line.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
    }
    const std::size_t count = line.size();
    if (count != 0 && line.back() == '\n')
        line.back() = '\0';
    sim_.hostIo.DeliverInformInput(line.data(), count);
    return static_cast<int>(count);
}

int SimulatorHostIo::RequestKey() {
    Unsupported("debuggetkey");
    return -1;
}

int SimulatorHostIo::PollKey(int &) {
    Unsupported("debugpollkey");
    return -1;
}

// The target's text is written as it stands: its bytes are never a format.
void SimulatorHostIo::WriteOut(std::uint32_t length, const char *text) {
    std::fwrite(text, 1, length, output);
    std::fflush(output);
}

void SimulatorHostIo::WriteError(std::uint32_t length, const char *text) {
    std::fflush(output);
    std::fwrite(text, 1, length, error);
    std::fflush(error);
}

std::uint32_t SimulatorHostIo::ReachableAt(std::uint32_t address, std::uint32_t length, int kind) const {
    const MemoryBinding *b = sim_.memoryFunctionsBound ? sim_.FindBinding(address, kind) : nullptr;
    std::uint64_t reach = 0; // how many bytes from the address
    if (b && (b->flags & MemoryBinding::kMemoryFunction)) {
        reach = std::uint64_t{b->base} + b->size - address;
    } else if (const SimSegment *s = sim_.segments.FindSegment(address)) {
        const std::uint64_t offset = address - s->base;
        reach = s->size - offset;
        if (s->attribute != kAttrDevice)
            reach = s->backing && s->backingBytes > offset ? std::min(reach, s->backingBytes - offset) : 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(reach, length));
}

bool SimulatorHostIo::Reachable(std::uint32_t address, std::uint32_t length, int kind) const {
    if (std::uint64_t{address} + length > 0x100000000u)
        return false;
    for (std::uint32_t done = 0, piece; done < length; done += piece)
        if ((piece = ReachableAt(address + done, length - done, kind)) == 0)
            return false;
    return true;
}

bool SimulatorHostIo::ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) {
    if (!Reachable(address, length, kPrivilegedRead))
        return false;
    // Untraced reads as PeekByte makes them, a piece inside one segment or binding at a time.
    auto *bytes = static_cast<unsigned char *>(buffer);
    for (std::uint32_t done = 0, piece; done < length; done += piece) {
        piece = ReachableAt(address + done, length - done, kPrivilegedRead);
        sim_.BlockTransfer(address + done, bytes + done, piece, kPrivilegedRead);
    }
    return true;
}

bool SimulatorHostIo::WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) {
    if (!Reachable(address, length, kPrivilegedWrite))
        return false;
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    for (std::uint32_t i = 0; i < length; ++i)
        sim_.PokeByte(address + i, bytes[i]);
    return true;
}

void Simulator::InstallHostIoCallbacks() {
    if (!hostIoCallbacks)
        hostIoCallbacks = std::make_unique<SimulatorHostIo>(*this);
    hostIo.InitInformService(hostIoCallbacks.get());
    coreState.hooks.InformRequest = [](Simulator &sim, std::uint32_t address) { sim.InformRequest(address); };
}

void Simulator::InformRequest(std::uint32_t address) {
    bool programEnded = false;
    hostIo.ProcessInformRequest(address, programEnded);
}
