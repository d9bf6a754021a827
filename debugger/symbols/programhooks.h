// What programs need from the libraries above them (the event table, the task list, the expression
// evaluator): one table of hook functions. Each entry starts as a stub that does nothing (or, for
// the address of an expression, fails with error 19); the library that owns the service sets its
// entries at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class AddressSpace;
class DebugProgram;

struct ProgramHooks {
    // Removes the events bound to a program that is being deleted.
    void (*removeProgramEvents)(DebugProgram *program);
    // Recomputes the events bound to a reloaded program; disables each that cannot be recomputed
    // and answers their event ids.
    std::vector<int> (*updateProgramEvents)(DebugProgram *program);
    // Makes every task forget its frames that lie in the program's sections.
    void (*forgetProgramFrames)(DebugProgram *program);
    // After `restart`: recomputes the space's events that follow program locations (disabling each
    // that cannot be recomputed, whose event ids it answers) and marks the others.
    std::vector<int> (*updateSpaceEvents)(AddressSpace *space);
    // Removes the deleted events from the event table.
    void (*purgeEvents)();
    // The address and the size in bytes of the object an expression denotes (raises on failure).
    void (*evaluateAddress)(const char *expression, std::uint32_t *address, std::uint32_t *size);
};

// The one hook table.
extern ProgramHooks programHooks;
