// The ZOBJ record listings of the lister (modes T, A, M, E, X, S, N and R).
#include "toolchain/lister/lister.h"

// Not written yet: an accepted ZOBJ file lists as nothing.
int listzobj(AioHandle *, AioHandle *, ListerOptions *) { return AIO_SUCCESS; }
