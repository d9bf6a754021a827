// The processor cores of the qp44 family and the numbers and texts by which each program names them.
//
// Four numberings exist side by side and are converted only here:
//   the simulator's processor type   1 C4A, 2 C4B, 3 C2, 4 C1
//   the debugger's core kind         1 C1, 2 C2, 3 C4
//   the peripheral-library core      1 C1, 2 C2, 4 C4
//   the setting text                 "C1", "C2", "C4A", "C4B"
#pragma once

#include <optional>
#include <string>

namespace isa {

// A core family: what the debugger and the tools distinguish.
enum class CoreFamily { C1, C2, C4 };

// A core model: what the simulator distinguishes (the C4 comes in two revisions).
enum class CoreModel { C1, C2, C4A, C4B };

CoreFamily FamilyOf(CoreModel model);

// The simulator's processor type.
int SimulatorProcessorType(CoreModel model);
std::optional<CoreModel> ModelFromSimulatorProcessorType(int type);

// The debugger's core kind.
int DebuggerCoreKind(CoreFamily family);
std::optional<CoreFamily> FamilyFromDebuggerCoreKind(int kind);

// The number handed to a peripheral library's register callback.
int PeripheralCoreNumber(CoreFamily family);

// "qp44c1", "qp44c2", "qp44c4": the machine names of the command language's CPUType variables.
const char *MachineName(CoreFamily family);
std::optional<CoreFamily> FamilyFromMachineName(const std::string &name);

// "QP44-C1", "QP44-C2", "QP44-C4".
std::string DisplayName(CoreFamily family);

// The simulator's RSIM_PTYPE texts: "C1", "C2", "C4A", "C4B" (exact, case-sensitive).
const char *ProcessorTypeText(CoreModel model);
std::optional<CoreModel> ModelFromProcessorTypeText(const std::string &text);

} // namespace isa
