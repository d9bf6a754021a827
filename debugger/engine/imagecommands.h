// The commands that move memory between spaces and files: `fill` (hex, S-record or binary file into
// memory), `dump` (a memory range into such a file), `copy` and `compare` (memory and cpu registers
// of two spaces), and the saving half of `core`.
#pragma once

class AddressSpace;

void FillCommand();
void DumpCommand();
void CopyCommand();
void CompareCommand();

// `core -save name`: writes the space's core-dump script and hex image.
void SaveCoreDump(AddressSpace *space, const char *name);

extern const char kFillHelp[];
extern const char kDumpHelp[];
extern const char kCopyHelp[];
extern const char kCompareHelp[];
