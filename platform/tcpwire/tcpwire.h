/* The host link library interface: the wirio_Dy entry points, loaded by name at run time.
 *
 * Each answers one of the result codes below (0 success); wirio_DyCntRead and wirio_DyReadRaw answer
 * the count read when positive. This library is the toolset's stand-in for the unit maker's: it
 * reaches only the emulated units published under $QP44_UNITS (see platform/pardrv/README.md). */
#ifndef QP44_TCPWIRE_H
#define QP44_TCPWIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WIRIO_SUCCESS = 0,
    WIRIO_FAILED = -1,
    WIRIO_ALREADY_OPEN = -2,
    WIRIO_NOT_OPEN = -3,
    WIRIO_INVALID_NAME = -4,
    WIRIO_INVALID_LINK = -5,
    WIRIO_INVALID_MODE = -7,
    WIRIO_CANNOT_OPEN_FILE = -8,
    WIRIO_CANNOT_READ_FILE = -9,
    WIRIO_NO_WAIT_OBJECT = -10,
    WIRIO_PACKET_TOO_BIG = -11,
    WIRIO_TOO_BIG = -12,
    WIRIO_CTRL_EVENT = -13,
    WIRIO_INVALID_METHOD = -14,
    WIRIO_NO_DATABASE = -15,
};

/* Transfer modes: raw bytes, and counted packets (a packet's first little-endian 16-bit word plus 2
 * is its length). */
enum { WIRIO_MODE_RAW = 4, WIRIO_MODE_COUNTED = 10 };

typedef int (*wirio_DyOpen_t)(const char *resource, void **descriptor);
typedef int (*wirio_DyMaxPkt_t)(void *descriptor);
typedef int (*wirio_DySetMode_t)(void *descriptor, int mode);
typedef int (*wirio_DyCopyFile_t)(void *descriptor, const char *path, long *written);
typedef int (*wirio_DyReadRaw_t)(void *descriptor, void *buffer, int size);
typedef int (*wirio_DySetCntRead_t)(void *descriptor, void *buffer, int maxSize);
typedef int (*wirio_DyCntRead_t)(void *descriptor);
typedef int (*wirio_DyWriteRaw_t)(void *descriptor, const void *buffer, int size);
typedef int (*wirio_DyCntWrite_t)(void *descriptor, const void *packet);
typedef int (*wirio_DyGetWait_t)(void *descriptor, int *handle);
typedef int (*wirio_DyReset_t)(void *descriptor);
typedef int (*wirio_DyAnalyse_t)(void *descriptor);
typedef int (*wirio_DyPeek_t)(void *descriptor, int width, uint32_t address, void *buffer, int count);
typedef int (*wirio_DyPoke_t)(void *descriptor, int width, uint32_t address, const void *values, int count);
typedef int (*wirio_DyClose_t)(void *descriptor);

#ifdef __cplusplus
}
#endif

#endif
