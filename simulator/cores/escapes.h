// Escape instructions: operate codes far outside the instruction sets through which a target
// program talks to the simulator (trace level, processor type, printing, the clock, stopping and
// ending the run, host I/O requests). Both cores offer every operate code they do not implement
// to EscapeInstruction before they treat it as illegal.
#pragma once

#include <cstdint>

class Simulator;

enum EscapeCode : std::int32_t {
    kEscStattag = 1000,
    kEscTraceOff = 5000,
    kEscTraceOn9 = 5009,
    kEscPtypeC1 = 5010,
    kEscPtypeC4 = 5011,
    kEscPrint = 5012,
    kEscLdtimer = 5013,
    kEscStop = 5014,
    kEscExitServer = 5015,
    kEscCycles = 5016,
    kEscClockenb = 5017,
    kEscBreakpoint = 5018,
    kEscSignal = 5019,
    kEscInform = 10000,
};

// 1 when the code is an escape (and it has been carried out), 0 otherwise.
int EscapeInstruction(Simulator &sim, std::int32_t code);
// EscapeInstruction, with the "Unknown ... instruction" warning (unless quiet) when it is none.
int UnknownInstruction(Simulator &sim, std::int32_t code);
// The escape's name ("TRACEON3", "PRINT", ...), or "opr" for any other code.
const char *PseudoOpName(std::int32_t code);
// Stores the trace level and tells loaded peripheral libraries.
void SetTraceLevel(Simulator &sim, int level);
