#include "debugger/engine/cpucore.h"

#include <string>

CpuCore::CpuCore(isa::CoreFamily family)
    : kind(isa::DebuggerCoreKind(family)),
      memstart(family == isa::CoreFamily::C1 ? 0x80000000u : 0x80000140u) {}

CpuCore::~CpuCore() = default;

const char *CpuCore::KindName(int kind) {
    if (auto family = isa::FamilyFromDebuggerCoreKind(kind))
        return isa::MachineName(*family);
    return "UNKNOWN";
}

std::unique_ptr<CpuCore> CreateCpuCore(const char *machineName) {
    if (!machineName)
        return nullptr;
    auto family = isa::FamilyFromMachineName(machineName);
    if (!family)
        return nullptr;
    return std::make_unique<CpuCore>(*family);
}
