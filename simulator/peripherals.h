// Peripheral-model libraries: the libraries that `simdll` statements load, the events the
// simulator delivers to their signal functions, the actions their results request, and the memory
// ranges that `simmem -mem` binds to their memory functions.
#pragma once

#include "simulator/qp44periph.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Simulator;
struct MemoryBinding;

// A shared object, loaded once however many statements name it.
struct PeripheralModule {
    std::string path; // the resolved file, by which statements share the module
    void *handle = nullptr;
    struct Function {
        std::string name;
        void *address;
    };
    std::vector<Function> functions; // each name resolved once
};

// One `simdll` statement.
struct PeripheralLibrary {
    enum Flags : int { kController = 1, kSignal = 2, kAlu = 4 };
    PeripheralModule *module = nullptr;
    std::string file; // as the statement named it
    QP44InitFunction init = nullptr;
    std::string initName;
    QP44CloseFunction close = nullptr;
    std::string closeName;
    QP44SignalFunction signal = nullptr; // the signal or controller function
    std::string signalName;
    bool loadedHere = false;  // this statement loaded the module
    bool initialised = false; // its init function has been called (only then is it closed)
    std::string tag;
    std::string parameters;
    std::uintptr_t user = 0;
    int flags = 0;
    std::uint32_t interruptLevel = 511;
    std::uint32_t pollInterval = 0, countdown = 0;
    std::int32_t signalLevel = 0;
    std::vector<std::uint32_t> channels; // at most four
};

class PeripheralLibraries {
  public:
    static constexpr int kEventCount = 21; // events 1 .. 20

    explicit PeripheralLibraries(Simulator &sim) : sim_(sim) {}
    ~PeripheralLibraries();
    PeripheralLibraries(const PeripheralLibraries &) = delete;
    PeripheralLibraries &operator=(const PeripheralLibraries &) = delete;

    PeripheralLibrary *LoadPeripheralLibrary(const std::string &file, const std::string &init,
                                             const std::string &tag, const std::string &close,
                                             const std::string &parameters, std::uint32_t interruptLevel);
    void BindSignalFunction(PeripheralLibrary &library, const std::string &name, int flags,
                            std::uint32_t pollInterval, std::int32_t signalLevel);
    // The memory function of a `simmem -mem` binding, resolved in its library.
    QP44MemoryFunction ResolveMemoryFunction(PeripheralLibrary &library, const std::string &name);
    // The library with the tag, or none.
    PeripheralLibrary *LibraryWithTag(const std::string &tag);
    const std::vector<std::unique_ptr<PeripheralLibrary>> &Libraries() const { return libraries_; }

    void InitialisePeripherals();
    void ClosePeripherals();
    void NotifyPeripherals(int event, std::uint32_t value);
    std::uint32_t QueryPeripherals(std::uint32_t fallback, std::uint32_t argument1, std::uint32_t argument2);
    bool ExternalChannelRequest(int direction, std::uint32_t channel, std::uint32_t buffer,
                                std::uint32_t count, std::uint32_t priority);
    std::uint32_t PeripheralDeviceId();
    void CheckBootAddress(std::uint32_t startIptr);
    void PeripheralStep();
    void PeripheralIdle();
    void PeripheralMemoryAccess(std::uint32_t address, unsigned char *buffer, std::uint32_t length, int kind,
                                MemoryBinding &binding);

    // Whether any library receives the event (one test per step for the events of every step).
    bool Wants(int event) const { return wants_[static_cast<std::size_t>(event)]; }
    // Whether a library wants an event of every step (13, 17, 18): then no step may skip the full path.
    bool EveryStepWanted() const { return wants_[13] || wants_[17] || wants_[18]; }
    // How many steps may run with no per-step service between them: up to and including the next
    // step whose service calls a library (a poll falls on it, or bits are pending).
    std::int64_t StepsBeforeService() const;
    // The per-step service of `steps` (at most StepsBeforeService) steps run without it, of which
    // only the last may have called a library: the countdowns of the others, then the service of
    // the last.
    void ServiceAfterSteps(std::int64_t steps);
    // Whether a library function is running (an exit then must not unwind through its frames).
    bool InLibraryCall() const { return depth_ > 0; }

    QP44StatusBlock status{0, 0, 0, -1, -1, 0};
    std::uint32_t pending = 0; // report levels in bits 0-1, event bits from bit 2 as in a result

  private:
    std::uintptr_t Deliver(int event, std::uintptr_t value, std::uint32_t *answerBits);
    std::uint32_t CallSignal(PeripheralLibrary &library, int event, std::uintptr_t *slot);
    void Report(int level, const std::string &text);
    void CarryOut(std::uint32_t result, std::uintptr_t slot);
    void CarryOutCommon(std::uint32_t bits);
    void Outstanding(std::uint32_t bits);
    void *Resolve(PeripheralLibrary &library, const std::string &name);
    void ComputeReceivers();

    Simulator &sim_;
    std::vector<std::unique_ptr<PeripheralModule>> modules_;
    std::vector<std::unique_ptr<PeripheralLibrary>> libraries_;
    std::vector<PeripheralLibrary *> signalList_; // the controller first
    PeripheralLibrary *controller_ = nullptr;
    std::array<std::vector<PeripheralLibrary *>, 8> receivers_{}; // by event level
    std::array<bool, kEventCount> wants_{};
    std::vector<QP44ControllerEntry> controllerEntries_;
    QP44ControllerInfo controllerInfo_{0, nullptr};
    int depth_ = 0;
    bool prodidWarned_ = false;
    bool inOutstandingRound_ = false;
    bool initialised_ = false;
    // The C1 core's two watched values (ioreg, tdesc) at the previous per-step service.
    std::uint32_t watchedIoreg_ = 0, watchedTdesc_ = 0;
    bool watchStarted_ = false;
};
