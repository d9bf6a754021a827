// Loading the image of a linked unit into an address space, and the commands that bring a target
// back to a known state: load, restart, reset, disconnect and traphandler.
#pragma once

#include <cstdint>

#include "debugger/symbols/lkuread.h"

class AddressSpace;

// The core kind of an image: 1 C1, 2 C2, 0 unknown.
int LkuCoreKind(const LkuHeader &header);
// "C1" for 1, "C2" for 2 and 3, else "UNKNOWN".
const char *LkuCoreName(int kind);

// Checks the image against the space's core and writes its sections; hands out the region size and
// start, the first section's address and the entry address. Raises a numbered error on a failure.
void LoadLkuImage(const char *name, AddressSpace *space, std::uint32_t *regionSize,
                  std::uint32_t *regionStart, std::uint32_t *firstSectionAddress,
                  std::uint32_t *entryAddress);

void LoadCommand();
void RestartCommand();
void ResetCommand();
void DisconnectCommand();
void TraphandlerCommand();

extern const char kLoadHelp[];
extern const char kRestartHelp[];
extern const char kResetHelp[];
extern const char kDisconnectHelp[];
extern const char kTraphandlerHelp[];
