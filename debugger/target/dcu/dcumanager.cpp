/*
 * Carries out the debug-unit managers' register and memory access as requests to the attached
 * monitor. Word reads, writes and read-modify-writes share one monitor call and differ in their
 * masks and result pointer. Until SetMonitor supplies a monitor, writes are dropped and reads give
 * 0.
 */
#include "debugger/target/dcu/dcumanager.h"

#include "support/base/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

DCUManager::DCUManager() {
    // Only the presence of the variable counts, so DMDebug=0 turns tracing on too.
    if (std::getenv("DMDebug")) {
        debug_ = true;
        traceFlags |= kTraceDebugUnit;
    }
}

void DCUManager::Trace(const char *format, ...) const {
    if (!debug_)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    InfoPrintf("%s", text);
}

void DCUManager::SetMonitor(TapMonitor *monitor) {
    Trace("DCUManager::SetMonitor()\n");
    monitor_ = monitor;
}

int DCUManager::WordIO(std::uint32_t address, std::uint32_t clear, std::uint32_t set) {
    Trace("DCUManager::WordIO(0x%08x, 0x%08x, 0x%08x)\n", address, clear, set);
    if (monitor_)
        monitor_->SingleWordIO(address, clear, set, 0, nullptr);
    return 1;
}

void DCUManager::PokeWord(std::uint32_t address, std::uint32_t value) {
    Trace("DCUManager::PokeWord(0x%08x, 0x%08x)\n", address, value);
    // Clearing all 32 bits first turns the read-modify-write into a plain write.
    if (monitor_)
        monitor_->SingleWordIO(address, 0xFFFFFFFF, value, 0, nullptr);
}

std::uint32_t DCUManager::PeekWord(std::uint32_t address) {
    std::uint32_t word = 0;
    if (!monitor_ || !monitor_->SingleWordIO(address, 0, 0, 0, &word))
        word = 0;
    if (debug_)
        InfoPrintf("DCUManager::PeekWord(0x%08x) == 0x%08x\n", address, word);
    return word;
}

int DCUManager::PeekBytes(std::uint32_t address, std::uint32_t count, std::uint8_t *buffer, int flag) {
    Trace("DCUManager::PeekBytes(0x%08x, %d)\n", address, static_cast<int>(count));
    if (!monitor_)
        return 0;
    // A block size of 0 would leave the loop without progress, hence the minimum of 1. With count
    // 10 and blocks of 4 the requests are 4, 4 and 2 bytes.
    std::uint32_t block = static_cast<std::uint32_t>(std::max(1, monitor_->GetMaxBlockSize()));
    for (std::uint32_t done = 0; done < count;) {
        std::uint32_t n = std::min(block, count - done);
        if (!monitor_->PeekBytes(address + done, buffer + done, static_cast<int>(n), flag))
            return 0;
        done += n;
    }
    return 1;
}
