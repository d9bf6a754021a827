// What the address spaces and the context need from the program, task, event and profile lists.
// Those lists live in libraries above the engine, which must not be included here: each service is
// one entry of the hook table below. Every entry starts as a stub that answers "none" (no program,
// no task, nothing to delete); the library that owns the list sets its entries at start-up. The
// engine calls the services through the plain functions at the end of this file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "osaware/rtos.h"

class AddressSpace;
class DebugTask;

class ProfileState;
class ScopePath;

struct SpaceHooks {
    // Remove the tasks, the events and the programs of a space that is being deleted.
    void (*deleteSpaceTasks)(AddressSpace *space);
    void (*deleteSpaceEvents)(AddressSpace *space);
    void (*deleteSpacePrograms)(AddressSpace *space);

    // The id of a task.
    int (*taskIdOf)(const DebugTask *task);
    // Frees profile data that a space owns.
    void (*deleteProfileData)(ProfileState *data);

    // Whether a program, a task or a frame of a task (-1 for none) of that id exists.
    bool (*programExists)(int programId);
    bool (*taskExists)(int taskId);
    bool (*frameExists)(int taskId, int frameId);

    // Looks a symbol up in the loaded programs of the space with that id: 1 and the address, else 0.
    int (*lookupProgramSymbol)(AddressSpace *space, int programId, const char *name, std::uint32_t *address);
    // Enters a task object of the kernel-awareness plug-in into the task table (which owns it from
    // then on) and gives its one-line description.
    std::string (*describeSpaceTask)(AddressSpace *space, std::unique_ptr<RtosTask> task);

    // The `session` lines of the programs of a space.
    void (*writeSpaceSessionPrograms)(AddressSpace *space, std::FILE *file);
    // Once every space and program is written: the `session` lines of the events of every space,
    // oldest id first, so that read back each takes its id again; each line names its space by the
    // variable of the space's line when nameSpaces is set (more than one space written).
    void (*writeSessionEvents)(std::FILE *file, bool nameSpaces);
    // The `.lku` file names of the programs of the space, in program-list order (for a dump's
    // "program -new" lines).
    std::vector<std::string> (*spaceProgramFiles)(AddressSpace *space);

    // Reads a statement ("<file line, line statement>") into a position: true when it names one.
    // Raises error 11 for a malformed statement.
    bool (*parseStatement)(const char *text, ScopePath *position);
    // The source position text and the function of a target address in the space's programs: true
    // when a program locates it.
    bool (*locateProgramAddress)(AddressSpace *space, std::uint32_t address, std::string *location,
                                 std::string *function);
    // After `modify -r` of a cpu register: the space's stopped task takes the value into its saved
    // register of that name and is backtraced again.
    void (*updateStoppedTaskRegister)(AddressSpace *space, const char *name, std::uint32_t value);
    // After the target was set anew (a reset, a program's start state): the space's stopped task
    // takes the target's registers as they are now and forgets its frames, so that `where`, `step`
    // and the events bound to frames start from there.
    void (*refreshStoppedTask)(AddressSpace *space);
};

// The one hook table. A library sets only its own entries, once, before the debugger runs commands.
extern SpaceHooks spaceHooks;

// The engine's calls, each through its entry of the table.
inline void DeleteSpaceTasks(AddressSpace *space) { spaceHooks.deleteSpaceTasks(space); }
inline void DeleteSpaceEvents(AddressSpace *space) { spaceHooks.deleteSpaceEvents(space); }
inline void DeleteSpacePrograms(AddressSpace *space) { spaceHooks.deleteSpacePrograms(space); }
inline int TaskIdOf(const DebugTask *task) { return spaceHooks.taskIdOf(task); }
inline void DeleteProfileData(ProfileState *data) { spaceHooks.deleteProfileData(data); }
inline bool ProgramExists(int programId) { return spaceHooks.programExists(programId); }
inline bool TaskExists(int taskId) { return spaceHooks.taskExists(taskId); }
inline bool FrameExists(int taskId, int frameId) { return spaceHooks.frameExists(taskId, frameId); }
inline int LookupProgramSymbol(AddressSpace *space, int programId, const char *name, std::uint32_t *address) {
    return spaceHooks.lookupProgramSymbol(space, programId, name, address);
}
inline std::string DescribeSpaceTask(AddressSpace *space, std::unique_ptr<RtosTask> task) {
    return spaceHooks.describeSpaceTask(space, std::move(task));
}
inline void WriteSpaceSessionPrograms(AddressSpace *space, std::FILE *file) {
    spaceHooks.writeSpaceSessionPrograms(space, file);
}
inline void WriteSessionEvents(std::FILE *file, bool nameSpaces) {
    spaceHooks.writeSessionEvents(file, nameSpaces);
}
inline void RefreshStoppedTask(AddressSpace *space) { spaceHooks.refreshStoppedTask(space); }
inline std::vector<std::string> SpaceProgramFiles(AddressSpace *space) {
    return spaceHooks.spaceProgramFiles(space);
}
inline bool ParseStatementText(const char *text, ScopePath *position) {
    return spaceHooks.parseStatement(text, position);
}
inline bool LocateProgramAddress(AddressSpace *space, std::uint32_t address, std::string *location,
                                 std::string *function) {
    return spaceHooks.locateProgramAddress(space, address, location, function);
}
