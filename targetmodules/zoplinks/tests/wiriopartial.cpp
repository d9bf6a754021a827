// A host link library that lacks its last entry points: the client must refuse it.
#include <cstdint>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

PARTIAL_EXPORT int wirio_DyOpen(const char *, void **) { return 0; }
PARTIAL_EXPORT int wirio_DyMaxPkt(void *) { return 1032; }
PARTIAL_EXPORT int wirio_DySetMode(void *, int) { return 0; }
