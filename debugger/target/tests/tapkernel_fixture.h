// The JTAG kernel's test fixture: a kernel connected through a module object to the in-process
// interface-unit emulator, a scripted trap handler and a recording space.
#pragma once

#include "debugger/target/tapkernel.h"
#include "platform/trapsvc/trapsvc.h"
#include "support/base/trace.h"
#include "targetmodules/monitor/tapmonitorservice.h"
#include "tests/tools/unitemu/unitemulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The second-generation manager, made and deleted where its header is included (the events' header
// and the managers' codes cannot share a file).
DCUManager *NewSecondGenerationManager();
void DeleteManager(DCUManager *manager);

inline constexpr std::uint32_t kBase = 0x3000;
inline constexpr std::uint32_t kControl = 0x3004;

inline std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A trap handler whose target side the test plays: it holds the processor with the registers and
// entry count the test sets, and records what the kernel asks of it.
class ScriptedTrapHandler : public TrapHandler {
  public:
    ScriptedTrapHandler() : TrapHandler(nullptr, "c2th", nullptr, nullptr, nullptr) {}

    int Install(int resetDone) override {
        calls.push_back(Format("Install(%d)", resetDone));
        installed = true;
        return 1;
    }
    int IsInstalled() const override { return installed ? 1 : 0; }
    void Invalidate() override {
        calls.push_back("Invalidate");
        installed = false;
    }
    int GetRegisterSet() override { return 2; }
    const char *GetRegisterName(int index) override { return index == 0 ? "iptr" : "wptr"; }
    void Resume() override {
        calls.push_back("Resume");
        holding = false;
        entries = 0;
    }
    int IsHolding() override { return holding ? 1 : 0; }
    int GetEntryCount() override { return entries; }
    std::uint32_t GetEntryCause() override { return cause; }
    void SetStarted(int on) override { calls.push_back(Format("SetStarted(%d)", on)); }
    void DisableInforms(int flag) override {
        calls.push_back(Format("DisableInforms(%d)", flag));
        informs = flag == 0;
    }
    int InformsEnabled() override { return informs ? 1 : 0; }
    void WriteBack() override { calls.push_back("WriteBack"); }
    void Refresh() override { calls.push_back("Refresh"); }
    int GetRegister(const char *name, std::uint32_t *value) const override {
        auto it = registers.find(name);
        if (it == registers.end())
            return 0;
        *value = it->second;
        return 1;
    }
    int SetRegister(const char *name, std::uint32_t value) override {
        if (registers.find(name) == registers.end())
            return 0;
        registers[name] = value;
        return 1;
    }
    std::uint32_t PeekPeripheral(std::uint32_t address, int size) override {
        calls.push_back(Format("PeekPeripheral(%x,%d)", address, size));
        return 0x5A;
    }
    // A sized write the processor makes for the debugger: what it does to memory is the test's.
    void PokePeripheral(std::uint32_t address, int size, std::uint32_t value) override {
        calls.push_back(Format("PokePeripheral(%x,%d,0x%x)", address, size, value));
        if (poke)
            poke(address, size, value);
    }

    // The processor enters the handler at the address.
    void Enter(std::uint32_t iptr, int count = 1) {
        registers["iptr"] = iptr;
        holding = true;
        entries = count;
    }

    bool installed = false, holding = false, informs = false;
    int entries = 0;
    // What the handler tells of why it was entered (untold unless the test sets it).
    std::uint32_t cause = trapblock::kCauseUntold;
    // The processor's sized write into memory (none: the write changes nothing).
    std::function<void(std::uint32_t, int, std::uint32_t)> poke;
    std::map<std::string, std::uint32_t> registers{{"iptr", 0}, {"wptr", 0}, {"dcubaseaddr", 0}};
    std::vector<std::string> calls;
};

// The space's side: records every report as one line.
class RecordingHandlers : public SpaceEventHandler {
  public:
    void HandleTrigger(int reason) override { reports.push_back(Format("trigger %d", reason)); }
    void HandleError(const char *text) override { reports.push_back(std::string("error ") + text); }
    int HandleInform(std::uint32_t address, int *exited) override {
        reports.push_back(Format("inform 0x%x", address));
        *exited = exitOnInform;
        return 1;
    }
    void HandleStopped() override { reports.push_back("stopped"); }
    void HandleTraceDownload(std::int32_t id, int kind) override {
        reports.push_back(Format("trace %d %d", id, kind));
    }
    void HandleBreakpoint(int kind, std::int32_t id, std::uint32_t address) override {
        reports.push_back(Format("breakpoint %d %d 0x%x", kind, id, address));
    }
    void HandleKernelError(int drop) override { reports.push_back(Format("kernel error %d", drop)); }
    TrapHandler *GetTrapHandler() override { return trapHandler; }
    DCUManager *GetDcuManager() override { return dcu; }

    TrapHandler *trapHandler = nullptr;
    DCUManager *dcu = nullptr;
    int exitOnInform = 0;
    std::vector<std::string> reports;
};

using Reports = std::vector<std::string>;

inline Bytes TargetWrite(std::uint32_t address, std::uint32_t data) {
    return Bytes{0x10,
                 static_cast<unsigned char>(address),
                 static_cast<unsigned char>(address >> 8),
                 static_cast<unsigned char>(address >> 16),
                 static_cast<unsigned char>(address >> 24),
                 static_cast<unsigned char>(data),
                 static_cast<unsigned char>(data >> 8),
                 static_cast<unsigned char>(data >> 16),
                 static_cast<unsigned char>(data >> 24)};
}

// The unit's log entries of one request kind.
inline std::vector<UnitLogEntry> RequestsOfUnit(UnitEmulator &unit, int opcode) {
    std::vector<UnitLogEntry> out;
    for (UnitLogEntry &e : unit.Log())
        if (e.opcode == opcode)
            out.push_back(std::move(e));
    return out;
}

// Requests that are not waited for reach the unit a little later (guarded wait).
inline bool LastRequestOfUnitBecomes(UnitEmulator &unit, int opcode) {
    for (int i = 0; i < 5000; ++i) {
        auto log = unit.Log();
        if (!log.empty() && log.back().opcode == opcode)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A JTAG kernel connected through a module object to the in-process interface-unit emulator, with
// the second-generation manager at 0x3000 and a scripted trap handler.
class TapKernelTest : public testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("HKDebug");
        ::unsetenv("DMDebug");
        ::unsetenv("TMDebug");
        traceFlags &= ~kTraceKernel;
        unit = std::make_unique<UnitEmulator>(FramerKind::kLength, true);
        kernel = std::make_unique<TapKernel>(&handlers);
        auto tm = std::make_unique<TapMonitorService>(kernel.get());
        tm->link = unit->TakeHostTransport().release();
        tm->linkOpened = 1;
        tm->privateIdSupported = 1;
        ASSERT_EQ(kernel->ConnectMonitor(std::move(tm), "unit", ""), 1) << kernel->ErrorText();
        handlers.trapHandler = &trapHandler;
    }
    void TearDown() override {
        kernel.reset();
        unit.reset();
    }
    // Gives the kernel the manager, as the space does when the core is first asked for.
    void AttachManager() {
        manager.reset(NewSecondGenerationManager());
        handlers.dcu = manager.get();
        kernel->SetCore(manager.get(), 2, 1, kBase);
    }
    // The debug unit holds the processor (as after a reset).
    void StallProcessor() {
        unit->WithEngine([](UnitEngine &e) { e.WriteWord(kControl, e.ReadWord(kControl) | 0x80000000u); });
    }
    // Waits (guarded) until the kernel is ready, then lets it handle what arrived.
    void Pump() {
        for (int i = 0; i < 20 && !kernel->IsReady(); ++i)
            kernel->Monitor()->WaitForEvents(1);
        kernel->HandleEvent(kNoWaitHandle);
    }
    // Starts the program from the unit's stall: the start confirmation comes in answer to the
    // take-trap request.
    void Start() {
        StallProcessor();
        ASSERT_EQ(kernel->CheckTrapHandler(), 1);
        kernel->IsStopped(); // sends what the installation queued
        unit->AddFault(UnitFault::DcuFirst(8, TargetWrite(kBase + 0x800, 0)));
        ASSERT_EQ(kernel->Go(), 1) << kernel->ErrorText();
    }
    void EnterHandler(std::uint32_t iptr, int count = 1) {
        trapHandler.Enter(iptr, count);
        unit->SendDcuMessage(TargetWrite(kBase + 0x800, 0));
        Pump();
    }
    // Requests that are not waited for reach the unit a little later (guarded wait).
    bool LastRequestBecomes(int opcode) { return LastRequestOfUnitBecomes(*unit, opcode); }
    std::vector<UnitLogEntry> Requests(int opcode) { return RequestsOfUnit(*unit, opcode); }

    std::unique_ptr<UnitEmulator> unit;
    RecordingHandlers handlers;
    ScriptedTrapHandler trapHandler;
    std::unique_ptr<DCUManager, void (*)(DCUManager *)> manager{nullptr, DeleteManager};
    std::unique_ptr<TapKernel> kernel;
};
