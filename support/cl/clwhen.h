// `when` statements of the command language: pieces of program registered to run each time an
// event with a matching number is signalled.
//
// Executing `when (expr) decls {body}` records the event number (-1 for empty parentheses: any
// event), a deep copy of the current local scope in which the declarations then run, and a copy
// of the body; its value is the record's id. Signalling an event runs the matching bodies, oldest
// first, each in its own captured scope, which keeps its values from one run to the next.
#pragma once

#include "support/cl/cl.h"

#include <cstdint>

struct CLWhen {
    std::int32_t id = 0;
    std::int32_t event = -1; // -1: any event
    int active = 0;          // runs in progress
    int removePending = 0;
    CLTable *scope = nullptr;  // owned
    CLProgram *body = nullptr; // owned: a standalone copy ending in an end mark
    CLWhen *next = nullptr;    // the when-list, newest first
};

// Runs every record whose event number is event, or -1, or all when event is -1. *found (when
// given) is 1 when at least one ran. Non-zero when every run completed without error; errors in a
// body never leave it as exceptions.
int clsignalevent(std::int32_t event, int *found);
// Removes every record of the event (every record for -1); a running one is only marked and goes
// when its run ends. Non-zero when any record matched.
int clremovewhens(std::int32_t event);
// Removes the record whose id the text gives: 1 when one was found, 0 when the text is no number
// or names none. A running record raises error 15 "invalid command" with "when is active".
int clremovewhen(const char *idText);
// Non-zero while a `when` body is running.
int clinwhen();
// Marks the innermost running record for removal at the end of its run and returns it; none when
// no body runs.
CLWhen *clremovecurrentwhen();

// The `when` statement of the interpreter (installed by clinit).
CLInstruction *clwhenstatement(CLInstruction *control);
