// The narrow interface through which the simulator drives a core: fifteen operations, and state
// tags that name every register and internal item.
#pragma once

#include "simulator/cores/c1.h"
#include "simulator/cores/c2c4.h"
#include "simulator/cores/decoder.h"
#include "simulator/cores/fastpath.h"

#include <array>
#include <cstdint>
#include <vector>

class Simulator;

// Register and state-item tags the generic code relies on.
enum StateTag : int {
    kTagAreg = 1,
    kTagBreg = 2,
    kTagCreg = 3,
    kTagWptr = 4,
    kTagIptr = 5,
    kTagStatus = 8,
    kTagPriority = 23,
    kTagWorkspace = 27, // workspace pointer without the priority bit
    kTagStartIptr = 31,
    kTagStartWptr = 32,
    kTagTrapEnablesHigh = 40,
    kTagTrapEnablesLow = 41,
    kTagOperand = 58,
};
inline constexpr int kStateTagCount = 70; // tags 0 .. 69

struct RegisterRow {
    int tag;
    const char *name;
};

struct CoreOperations {
    std::uint32_t (*GetState)(Simulator &sim, int tag);
    void (*SetState)(Simulator &sim, int tag, std::uint32_t value);
    bool (*ProcessActive)(Simulator &sim);
    void (*ResetCore)(Simulator &sim);
    void (*ExecuteInstruction)(Simulator &sim, int function, std::uint32_t operand);
    int (*DirectNameCount)();
    int (*OperateNameCount)();
    int (*NegativeNameCount)();
    const char *(*DirectName)(int index);
    const char *(*OperateName)(int index);
    const char *(*NegativeName)(int magnitude);
    int (*ScheduleStep)(Simulator &sim, std::uint32_t iptr);
    bool (*RaiseTrap)(Simulator &sim, std::uint32_t cause);
    bool (*RaiseBreakpointTrap)(Simulator &sim);
    void (*GetRegisterTable)(int *count, const RegisterRow **rows);
};

// The tables of the two cores: the C2/C4 core (processor types 1-3) and the C1 core (type 4).
extern const CoreOperations kC2C4CoreOperations;
extern const CoreOperations kC1CoreOperations;

// Calls from the cores into services that later parts of the simulator provide (peripheral
// libraries, the profiler, the host I/O service); each does nothing while it is not set.
struct CoreHooks {
    void (*NotifyPeripherals)(Simulator &sim, int event, std::uint32_t value) = nullptr;
    void (*ProfileHit)(Simulator &sim, std::uint32_t iptr) = nullptr;
    void (*InformRequest)(Simulator &sim, std::uint32_t address) = nullptr;
    // Offers an external channel transfer (direction 0 out, 1 in) to the libraries; true when one
    // accepts it and will report its completion through DoneIo.
    bool (*ExternalChannelRequest)(Simulator &sim, int direction, std::uint32_t channel, std::uint32_t pointer,
                                   std::int32_t count, int priority) = nullptr;
};

// The parameters of the C2/C4 core's two-dimensional moves (`move2dinit`); they belong to no
// state tag, and neither a reset nor a reboot touches them.
struct Move2DParameters {
    std::int32_t rows = 0;
    std::uint32_t destinationStride = 0;
    std::uint32_t sourceStride = 0;
};

// The register state the cores keep: the C2/C4 state record and the C1 state record.
struct CoreStateRecord {
    c2c4::State c2c4{};
    c1::State c1{};
    CoreHooks hooks{};
    DecoderCache decoder{};
    FastPathState fast{};
    Move2DParameters move2d{};
    // The channels whose external transfers the libraries have reported complete (DoneIo).
    std::vector<std::uint32_t> doneIo;
    // Every write into simulated memory calls this, so that no decoded instruction or block
    // outlives the code it was decoded from.
    void Written(std::uint32_t address, std::uint32_t length) {
        decoder.Invalidate(address, length);
        fast.blocks.Written(address, length);
    }
};
