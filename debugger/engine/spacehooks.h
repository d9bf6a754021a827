// What the address spaces and the context need from the program, task, event and profile lists.
// Those lists grow elsewhere in the engine; until they hold anything these answer "none".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class AddressSpace;
class DebugTask;
class ProfileTree;

// Removes the tasks, the events and the programs of a space that is being deleted.
void DeleteSpaceTasks(AddressSpace *space);
void DeleteSpaceEvents(AddressSpace *space);
void DeleteSpacePrograms(AddressSpace *space);

// The id of a task.
int TaskIdOf(const DebugTask *task);
// Frees profile data that a space owns.
void DeleteProfileData(ProfileTree *data);

// Whether a program, a task or a frame of a task (-1 for none) of that id exists.
bool ProgramExists(int programId);
bool TaskExists(int taskId);
bool FrameExists(int taskId, int frameId);

// Looks a symbol up in the loaded programs of the space with that id: 1 and the address, else 0.
int LookupProgramSymbol(AddressSpace *space, int programId, const char *name, std::uint32_t *address);
// The one-line description of the task for the word into buffer; its length, 0 when there is none.
int DescribeSpaceTask(AddressSpace *space, std::uint32_t taskWord, char *buffer, int size);

// The `session` lines of the programs of a space and of their events, and of the space's events
// that belong to no program.
void WriteSpaceSessionPrograms(AddressSpace *space, std::FILE *file);

// The `.lku` file names of the programs of the space, in program-list order (for a dump's
// "program -new" lines).
std::vector<std::string> SpaceProgramFiles(AddressSpace *space);

// The text of a context location (four words of a scope path).
std::string LocationText(const std::uint32_t *location);
