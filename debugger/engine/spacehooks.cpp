/*
 * Gives the hook table its starting entries, so that the engine's inline wrappers, which make no
 * null check, can call through an entry that no library has set.
 */
#include "debugger/engine/spacehooks.h"

#include "osaware/rtos.h"

// An entry left out here would stay null until a library set it. The describeSpaceTask stub
// receives the task by value and so destroys it, which needs the complete RtosTask type.
SpaceHooks spaceHooks = {
    .deleteSpaceTasks = [](AddressSpace *) {},
    .deleteSpaceEvents = [](AddressSpace *) {},
    .deleteSpacePrograms = [](AddressSpace *) {},
    .taskIdOf = [](const DebugTask *) { return -1; },
    .deleteProfileData = [](ProfileState *) {},
    .programExists = [](int) { return false; },
    .taskExists = [](int) { return false; },
    .frameExists = [](int, int) { return false; },
    .lookupProgramSymbol = [](AddressSpace *, int, const char *, std::uint32_t *) { return 0; },
    .describeSpaceTask = [](AddressSpace *, std::unique_ptr<RtosTask>) { return std::string(); },
    .writeSpaceSessionPrograms = [](AddressSpace *, std::FILE *) {},
    .writeSessionEvents = [](std::FILE *, bool) {},
    .spaceProgramFiles = [](AddressSpace *) { return std::vector<std::string>(); },
    .parseStatement = [](const char *, ScopePath *) { return false; },
    .locateProgramAddress = [](AddressSpace *, std::uint32_t, std::string *, std::string *) { return false; },
    .updateStoppedTaskRegister = [](AddressSpace *, const char *, std::uint32_t) {},
    .refreshStoppedTask = [](AddressSpace *) {},
};
