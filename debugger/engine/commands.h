// The debugger's commands: one table of rows registered with the command language, and the general
// help topic.
#pragma once

#include <cstdint>

#include "support/cl/cl.h"

class CommandTable {
  public:
    // Registers every row in table order and the general help topic; clears the state word.
    CommandTable();

    // Called by handlers with their own name once their arguments are parsed; does nothing.
    void EnterCommand(const char *) {}

    // Bit 0: an address space was created.
    std::uint32_t state = 0;
};

// The general help topic, printed by `help` after the language's own topics.
extern const char *const kGeneralHelpText;

// Supplies the handler and help text of a row whose command a library above the engine implements
// (the row keeps its place in the registration order). Called at start-up, before the first command
// table is made; false when the table has no such row. A row never supplied stays unregistered, so
// its name fails as an unknown command does.
bool SetCommandHandler(const char *name, CLHandler handler, const char *help);
