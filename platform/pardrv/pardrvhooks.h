/* A point of the driver stand-in at which a test of the driver's users can act; no part of the
 * driver interface (a maker's driver has none).
 *
 * VLStandIn_SetCancelHook: the function is called with the context on the caller's thread when a
 * read in progress is cancelled (VL_Read with a null buffer and 0), before the cancel takes
 * effect; a null function calls none. Reads that complete meanwhile complete as they would. */
#ifndef QP44_PARDRVHOOKS_H
#define QP44_PARDRVHOOKS_H

#include "platform/pardrv/pardrv.h"

#ifdef __cplusplus
extern "C" {
#endif

VL_EXPORT void VLStandIn_SetCancelHook(void (*hook)(void *context), void *context);

#ifdef __cplusplus
}
#endif

#endif
