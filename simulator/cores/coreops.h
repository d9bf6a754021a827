// The narrow interface through which the simulator drives a core: fifteen operations, and state
// tags that name every register and internal item.
#pragma once

#include <array>
#include <cstdint>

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

// The register state the cores keep, one word per tag and core.
struct CoreStateRecord {
    std::array<std::uint32_t, kStateTagCount> c2c4{};
    std::array<std::uint32_t, kStateTagCount> c1{};
};
