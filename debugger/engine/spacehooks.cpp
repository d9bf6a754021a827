#include "debugger/engine/spacehooks.h"

void DeleteSpaceTasks(AddressSpace *) {}
void DeleteSpaceEvents(AddressSpace *) {}
void DeleteSpacePrograms(AddressSpace *) {}

int TaskIdOf(const DebugTask *) { return -1; }
void DeleteProfileData(ProfileTree *) {}

bool ProgramExists(int) { return false; }
bool TaskExists(int) { return false; }
bool FrameExists(int, int) { return false; }

int LookupProgramSymbol(AddressSpace *, int, const char *, std::uint32_t *) { return 0; }
int DescribeSpaceTask(AddressSpace *, std::uint32_t, char *, int) { return 0; }

void WriteSpaceSessionPrograms(AddressSpace *, std::FILE *) {}

std::string LocationText(const std::uint32_t *) { return std::string(); }

std::vector<std::string> SpaceProgramFiles(AddressSpace *) { return {}; }
