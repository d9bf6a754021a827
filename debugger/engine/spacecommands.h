// The commands over address spaces, the context, memory segments and registers, and the `core`
// command that makes a core-dump space. Their rows sit in the command table at their places.
#pragma once

class AddressSpace;
class SpaceTable;

void SpaceCommand();
void ContextCommand();
void PrivateidCommand();
void JtagCommand();
void SessionCommand();
void MemoryCommand();
void RegisterCommand();
void CoreCommand();

extern const char kSpaceHelp[];
extern const char kContextHelp[];
extern const char kPrivateidHelp[];
extern const char kJtagHelp[];
extern const char kSessionHelp[];
extern const char kMemoryHelp[];
extern const char kRegisterHelp[];
extern const char kCoreHelp[];

// The debugger's space table (with the context beside it).
SpaceTable &Spaces();
// The current address space: error 3 without one.
AddressSpace *CurrentSpace();
