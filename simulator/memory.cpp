// The memory model: every read, write and instruction fetch passes BlockTransfer.
#include "simulator/simulator.h"

#include "memory/memorysegment.h"
#include "support/base/byteorder.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsWrite(int kind) { return kind >= 0 && kind <= 3; }

bool InRange(std::uint32_t address, std::uint32_t base, std::uint32_t size) {
    return size != 0 && address - base < size;
}
} // namespace

void Simulator::BlockTransfer(std::uint32_t address, unsigned char *buffer, std::uint32_t length, int kind) {
    if (startedByDebugger && !watches.empty())
        WatchHit(address, length, IsWrite(kind));
    if (memoryFunctionsBound) {
        if (MemoryBinding *b = FindBinding(address, kind); b && (b->flags & MemoryBinding::kMemoryFunction)) {
            peripherals.PeripheralMemoryAccess(address, buffer, length, kind, *b);
            return;
        }
    }
    SimSegment *s = segments.FindSegment(address);
    if (!s) {
        if (!IsWrite(kind))
            std::memset(buffer, 0, length);
        OutOfRange(address, kind, false);
        return;
    }
    if (s->attribute == kAttrDevice) {
        // Served by a peripheral library; without one reads see zeros and writes are dropped.
        if (!IsWrite(kind))
            std::memset(buffer, 0, length);
        return;
    }
    std::uint64_t offset = address - s->base;
    std::uint64_t available = s->backing && s->backingBytes > offset ? s->backingBytes - offset : 0;
    std::uint32_t count = length;
    if (static_cast<std::uint64_t>(length) > available) {
        // The access runs past the end of the segment's group: report it, copy what is there.
        // A group that reaches the top of the address space is not reported, but is still bounded.
        if (s->backingEnd != 0x80000000u)
            OutOfRange(address + length - 1, kind, true);
        count = static_cast<std::uint32_t>(available);
    }
    if (IsWrite(kind)) {
        coreState.Written(address, length);
        if (s->attribute == kAttrRom && kind != kPrivilegedWrite)
            ReadOnlyReport(address);
        if (count)
            std::memcpy(s->backing + offset, buffer, count);
        if (length == 4) {
            std::uint32_t value = GetU32LE(buffer);
            if (InRange(address, memoryConfig.controllerBase, memoryConfig.controllerSize))
                ControllerRegisterWrite(address, value);
            else if (address - dcuBase >= 2048 && address - dcuBase <= 4091)
                DebugUnitWrite(address, value);
        }
    } else {
        if (count)
            std::memcpy(buffer, s->backing + offset, count);
        if (count < length)
            std::memset(buffer + count, 0, length - count);
    }
}

void Simulator::OutOfRange(std::uint32_t address, int kind, bool end) {
    if (!memoryConfig.noMemoryCheck) {
        ReportSimulationError(kind == kInstructionFetch ? 12 : end ? 10 : 9, address);
        if (kind != kPrivilegedWrite && kind != kPrivilegedRead)
            return;
    }
    if (!memoryConfig.noMemoryWarning)
        SimWarning("Illegal %smemory access, %saddress 0x%08x outside valid range\n",
                   kind == kInstructionFetch ? "instruction fetch " : "", end ? "end " : "",
                   static_cast<unsigned>(address));
}

void Simulator::ReadOnlyReport(std::uint32_t address) {
    if (!memoryConfig.noMemoryCheck)
        ReportSimulationError(13, address);
    else if (!memoryConfig.noMemoryWarning)
        SimWarning("Illegal memory access, attempt to write to readonly address 0x%08x\n",
                   static_cast<unsigned>(address));
}

std::uint32_t Simulator::AlignmentCheck(std::uint32_t address, int size) {
    std::uint32_t mask = size == 4 ? 3u : size == 2 ? 1u : 0u;
    if (address & mask) {
        if (!memoryConfig.noMemoryCheck)
            ReportSimulationError(size == 4 ? 7 : 8, address);
        else if (!memoryConfig.noMemoryWarning)
            SimWarning("Illegal memory access, address 0x%08x not %s aligned\n", static_cast<unsigned>(address),
                       size == 4 ? "word" : "half-word");
    }
    return address & ~mask;
}

void Simulator::ExternalMemoryCheck(std::uint32_t address) {
    if (!emiCheck || !AddressBelow(memoryConfig.internalMemoryTop, address))
        return;
    SimSegment *s = segments.FindSegment(address);
    if (!s || s->attribute == kAttrRom)
        return;
    if (!memoryConfig.noMemoryCheck)
        ReportSimulationError(11, address);
    else if (!memoryConfig.noMemoryWarning)
        SimWarning("Illegal external memory access to 0x%08x.\n    The emi configuration registers must be "
                   "configured before any external\n    memory accesses.\n    Use: -nomemwarn to stop this message "
                   "appearing.\n",
                   static_cast<unsigned>(address));
}

void Simulator::TraceMemory(const char *label, std::uint32_t address, int size, std::uint32_t value) {
    std::uint32_t shift = size == 4 ? 0 : size == 2 ? (address & 2) * 8 : (address & 3) * 8;
    std::uint32_t first = size == 4 ? 0 : size == 2 ? (address & 2) : (address & 3);
    std::uint32_t placed = size == 4 ? value : value << shift;
    std::fprintf(traceStream, "%s A %08x D ", label, static_cast<unsigned>(address & ~3u));
    if (placed == UndefinedValue) {
        std::fputs("--------", traceStream);
    } else {
        for (int byte = 3; byte >= 0; --byte) {
            bool inAccess = static_cast<std::uint32_t>(byte) >= first &&
                            static_cast<std::uint32_t>(byte) < first + static_cast<std::uint32_t>(size);
            if (inAccess)
                std::fprintf(traceStream, "%02x", static_cast<unsigned>((placed >> (8 * byte)) & 0xFF));
            else
                std::fputs("--", traceStream);
        }
    }
    std::fputs("\n", traceStream);
}

std::uint32_t Simulator::ReadSized(std::uint32_t address, int size, int kind, const char *label, int level) {
    if (size > 1 && (kind == kProgramRead || kind == kPrivilegedRead))
        address = AlignmentCheck(address, size);
    unsigned char b[4] = {0, 0, 0, 0};
    BlockTransfer(address, b, static_cast<std::uint32_t>(size), kind);
    std::uint32_t value = size == 4 ? GetU32LE(b) : size == 2 ? GetU16LE(b) : b[0];
    if (kind == kProgramRead) {
        ExternalMemoryCheck(address);
        if (statisticsOn)
            stats.RecordMemoryAccess(address, size, kind);
    }
    if (label && traceLevel >= level)
        TraceMemory(label, address, size, value);
    return value;
}

void Simulator::WriteSized(std::uint32_t address, int size, std::uint32_t value, int kind, const char *label,
                           int level) {
    if (size > 1 && (kind == kProgramWrite || kind == kPrivilegedWrite))
        address = AlignmentCheck(address, size);
    if (kind == kProgramWrite) {
        ExternalMemoryCheck(address);
        if (statisticsOn)
            stats.RecordMemoryAccess(address, size, kind);
        if (traceLevel >= level)
            TraceMemory(label, address, size, value);
    }
    unsigned char b[4];
    PutU32LE(b, value);
    BlockTransfer(address, b, static_cast<std::uint32_t>(size), kind);
    if (kind == kDeviceWrite && traceLevel >= level)
        TraceMemory(label, address, size, value);
}

std::uint32_t Simulator::ReadWord(std::uint32_t a) { return ReadSized(a, 4, kProgramRead, "memr", 4); }
std::uint32_t Simulator::ReadHalf(std::uint32_t a) { return ReadSized(a, 2, kProgramRead, "memr", 4); }
std::uint32_t Simulator::ReadByte(std::uint32_t a) { return ReadSized(a, 1, kProgramRead, "memr", 4); }
void Simulator::WriteWord(std::uint32_t a, std::uint32_t v) { WriteSized(a, 4, v, kProgramWrite, "memw", 2); }
void Simulator::WriteHalf(std::uint32_t a, std::uint32_t v) { WriteSized(a, 2, v, kProgramWrite, "memw", 2); }
void Simulator::WriteByte(std::uint32_t a, std::uint32_t v) { WriteSized(a, 1, v, kProgramWrite, "memw", 2); }
std::uint32_t Simulator::PeekWord(std::uint32_t a) { return ReadSized(a, 4, kPrivilegedRead, nullptr, 0); }
std::uint32_t Simulator::PeekByte(std::uint32_t a) { return ReadSized(a, 1, kPrivilegedRead, nullptr, 0); }
void Simulator::PokeWord(std::uint32_t a, std::uint32_t v) { WriteSized(a, 4, v, kPrivilegedWrite, nullptr, 0); }
void Simulator::PokeByte(std::uint32_t a, std::uint32_t v) { WriteSized(a, 1, v, kPrivilegedWrite, nullptr, 0); }
std::uint32_t Simulator::ReadDeviceWord(std::uint32_t a) { return ReadSized(a, 4, kDeviceRead, "device memr", 4); }
std::uint32_t Simulator::ReadDeviceHalf(std::uint32_t a) { return ReadSized(a, 2, kDeviceRead, "device memr", 4); }
std::uint32_t Simulator::ReadDeviceByte(std::uint32_t a) { return ReadSized(a, 1, kDeviceRead, "device memr", 4); }
void Simulator::WriteDeviceWord(std::uint32_t a, std::uint32_t v) {
    WriteSized(a, 4, v, kDeviceWrite, "device memw", 2);
}
void Simulator::WriteDeviceHalf(std::uint32_t a, std::uint32_t v) {
    WriteSized(a, 2, v, kDeviceWrite, "device memw", 2);
}
void Simulator::WriteDeviceByte(std::uint32_t a, std::uint32_t v) {
    WriteSized(a, 1, v, kDeviceWrite, "device memw", 2);
}

std::uint32_t Simulator::FetchByte(std::uint32_t address, int kind) {
    unsigned char b = 0;
    BlockTransfer(address, &b, 1, kind);
    if (kind != kPrivilegedRead) {
        ExternalMemoryCheck(address);
        if (traceLevel >= 6)
            TraceMemory("memf", address, 1, b);
        if (statisticsOn)
            memoryConfig.instructionFetchCount += 1;
    }
    return b;
}

// Controller bookkeeping writes straight into the store, so that no register write starts another.
void Simulator::StoreRaw(std::uint32_t address, std::uint32_t value) {
    SimSegment *s = segments.FindSegment(address);
    if (s && s->backing && s->backingBytes >= static_cast<std::uint64_t>(address - s->base) + 4) {
        PutU32LE(s->backing + (address - s->base), value);
        coreState.Written(address, 4);
    }
}

std::uint32_t Simulator::LoadRaw(std::uint32_t address) {
    SimSegment *s = segments.FindSegment(address);
    if (s && s->backing && s->backingBytes >= static_cast<std::uint64_t>(address - s->base) + 4)
        return GetU32LE(s->backing + (address - s->base));
    return 0;
}

void Simulator::ControllerRegisterWrite(std::uint32_t address, std::uint32_t value) {
    InterruptController &ic = controller;
    if (ic.absent)
        return;
    struct Group {
        const char *name;
        std::uint32_t plain, clear, set;
        std::uint32_t *value;
    };
    Group groups[] = {{"maskReg", ic.maskReg, ic.clearMaskReg, ic.setMaskReg, &ic.maskValue},
                      {"executingReg", ic.executingReg, ic.clearExecutingReg, ic.setExecutingReg, &ic.executingValue},
                      {"pendingReg", ic.pendingReg, ic.clearPendingReg, ic.setPendingReg, &ic.pendingValue}};
    for (Group &g : groups) {
        std::uint32_t current;
        if (address == g.clear) {
            current = LoadRaw(g.plain) & ~value;
            StoreRaw(g.plain, current);
            StoreRaw(g.clear, 0);
        } else if (address == g.set) {
            current = LoadRaw(g.plain) | value;
            StoreRaw(g.plain, current);
            StoreRaw(g.set, 0);
        } else if (address == g.plain) {
            current = value;
        } else {
            continue;
        }
        *g.value = current;
        ic.levelCheck = true;
        if (traceLevel >= 4)
            std::fprintf(traceStream, "icont - set interrupt controller %s = 0x%x\n", g.name,
                         static_cast<unsigned>(current));
        return;
    }
}

void Simulator::DebugUnitWrite(std::uint32_t address, std::uint32_t value) {
    if (address != dcuBase + 2052)
        return;
    if (startedByDebugger) {
        debugUnitWrite.address = address;
        debugUnitWrite.value = value;
        runState = kRunDebugUnitWrite;
    } else {
        // Stand-alone the word is the address of a host I/O request block.
        InformRequest(value);
    }
}

SimSegment *Simulator::MakeRomSegmentReady(bool withBacking) {
    if (SimSegment *rom = segments.WalkSegments([](const SimSegment &s) { return s.attribute == kAttrRom; }))
        return rom;
    SimSegment *covering = segments.FindSegment(memoryConfig.romBase);
    if (covering)
        return covering;
    SimSegment *rom =
        segments.InsertSegment(*this, segments.CreateSegment("ROM_default", kAttrRom, memoryConfig.romBase,
                                                             memoryConfig.romSize));
    if (rom && withBacking)
        segments.AllocateOwnStore(rom, UndefinedValue);
    return rom;
}

// Whether a binding with a library memory function covers part of the segment.
bool Simulator::ServedByMemoryFunction(const SimSegment &segment) const {
    for (const MemoryBinding &b : bindings)
        if ((b.flags & MemoryBinding::kMemoryFunction) && b.size != 0 &&
            (b.base - segment.base < segment.size || segment.base - b.base < b.size))
            return true;
    return false;
}

void Simulator::BuildDefaultMemoryMap() {
    MemoryConfig &m = memoryConfig;
    bool typeC1 = ProcessorType == 4;
    if (m.internalMemoryTop == 0)
        m.internalMemoryTop = typeC1 ? 0x80002000u : 0x80004000u;
    if (m.memoryStart == UndefinedValue)
        m.memoryStart = typeC1 ? 0x80000080u : 0x80000140u;

    bool wasEmpty = segments.Empty();
    if (wasEmpty) {
        segments.CreateSegmentUnlessCovered(*this, "RAM_default", kAttrRam, 0x80000000u, m.memorySize);
        if (!m.bootFileGiven)
            MakeRomSegmentReady(false);
    }
    if (SimSegment *first = segments.FirstSegment(); first && first->base != 0x80000000u) {
        std::uint32_t top = AddressBelow(m.memoryStart, first->base) ? m.memoryStart : first->base;
        segments.CreateSegmentUnlessCovered(*this, "RESERVED_default", kAttrRam, 0x80000000u, top - 0x80000000u);
    }
    for (const auto &s : segments.List()) {
        if (s->attribute == kAttrDevice && !ServedByMemoryFunction(*s)) {
            s->attribute = kAttrRam;
            if (!quiet)
                SimWarning("type of memory segment %s converted from DEVICE to RAM because no associated dll "
                           "memory function\n",
                           s->name.c_str());
        }
    }
    InterruptController &ic = controller;
    ic.interruptedLow = false;
    ic.levelCheck = false;
    ic.nextEvent = 0;
    ic.maskValue = ic.pendingValue = ic.executingValue = 0;
    if (GetSetting("RSIM_NOIC")) {
        ic.absent = true;
        ic.raisedLevel = -1;
        ic.pendingValue = static_cast<std::uint32_t>(-1);
    } else {
        segments.CreateSegmentUnlessCovered(*this, "DEV_INTERRUPT_default", kAttrRam, m.controllerBase,
                                            m.controllerSize);
    }
    segments.CreateSegmentUnlessCovered(*this, "DEV_EMI_default", kAttrRam, m.emiBase, m.emiTop - m.emiBase + 1);
    segments.CreateSegmentUnlessCovered(*this, "DCU_default", kAttrRam, dcuBase, 4096);

    bool hasDebug = segments.WalkSegments([](const SimSegment &s) { return s.attribute == kAttrDebug; });
    if ((wasEmpty || GetSetting("RSIM_DBGSEG")) && !hasDebug) {
        const auto &list = segments.List();
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::int64_t end = list[i]->Last() + 1;
            if (i + 1 == list.size() || list[i + 1]->First() - end >= 5120) {
                std::uint32_t base = static_cast<std::uint32_t>(end + 4096);
                const char *name = "TRAPHANDLER";
                segments.CreateSegmentUnlessCovered(*this, name, kAttrDebug, base, 1024);
                if (!quiet)
                    SimWarning("created default DEBUG memory segment %s, address 0x%x, length %d\n", name,
                               static_cast<unsigned>(base), 1024);
                break;
            }
        }
    }
    if (SimSegment *rom = segments.WalkSegments([](const SimSegment &s) { return s.attribute == kAttrRom; })) {
        m.romBase = rom->base;
        m.romSize = rom->size;
    }
    segments.AllocateBackingStores(UndefinedValue);
}

void Simulator::ClearControllerRegisters() {
    InterruptController &ic = controller;
    if (!ic.absent) {
        const std::uint32_t groups[3][3] = {{ic.setPendingReg, ic.clearPendingReg, ic.pendingReg},
                                            {ic.setMaskReg, ic.clearMaskReg, ic.maskReg},
                                            {ic.setExecutingReg, ic.clearExecutingReg, ic.executingReg}};
        for (const auto &g : groups)
            for (std::uint32_t reg : g)
                PokeWord(reg, 0);
        ic.levelCheck = false;
    }
    if (dcuType != 2) {
        PokeWord(0x3004, 0);
        for (std::uint32_t i = 0; i <= 4; ++i)
            PokeWord(0x300C + 32 * i, 0);
    }
}

void Simulator::FreeMemory() { segments.FreeSegments(); }

std::uint32_t Simulator::GetDeviceId() {
    return peripheralLibraryLoaded ? peripherals.PeripheralDeviceId() : deviceId;
}
