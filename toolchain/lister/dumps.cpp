// Hex and code dumps of a file range, and ROM hex images.
#include "toolchain/lister/lister.h"

// Not written yet: a dump prints nothing.
int dumpfile(AioHandle *, AioHandle *, ListerOptions *) { return AIO_SUCCESS; }

// Not written yet: no file is taken for a ROM hex image.
int listromhex(AioHandle *, AioHandle *, int, int, RomHexResult *) { return 0; }
