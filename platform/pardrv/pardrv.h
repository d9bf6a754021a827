/* The parallel port driver interface: one port per process, reached through the VL_ functions.
 *
 * Every function answers 0 for success unless noted; on failure VL_GetLastError tells why (the codes
 * of the driver's error table). VL_Read and VL_Write complete later: they reset the driver's read or
 * write event and signal it once the transfer is done. The three event handles are event descriptors
 * (manual reset) that stay signalled until the next transfer of their kind starts.
 *
 * This library is the toolset's stand-in for the unit maker's driver: it reaches only the emulated
 * units published under $QP44_UNITS (see README.md beside it). A driver library with the same
 * interface can take its place without a rebuild. */
#ifndef QP44_PARDRV_H
#define QP44_PARDRV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VL_EXPORT __attribute__((visibility("default")))

/* Driver parameters. */
VL_EXPORT int VL_GetDriverParam(int parameter, int *value);
VL_EXPORT int VL_SetDriverParam(int parameter, int value);
/* Opens the port named by the resource ("lpt1"): a non-zero handle, 0 on failure. */
VL_EXPORT intptr_t VL_Open(const char *resource);
/* The status event (a unit reset completed), the read event and the write event. */
VL_EXPORT int VL_GetEventObjectHandles(int *status, int *read, int *write);
/* Counted reads: a read completes with one packet, whose first little-endian 16-bit word plus 2
 * is its length; without them a read completes with the bytes asked for. */
VL_EXPORT int VL_CountedReadOff(void);
VL_EXPORT int VL_CountedReadOn(void);
/* Byte 0: low four bits the port mode (0 auto detect, 1 nibble, 2 byte, 3 EPP), high four bits the
 * access mode (0 auto detect, 1 polled, 2 interrupt, 3 synchronous). */
VL_EXPORT int VL_PortMode(char *buffer, int size);
VL_EXPORT int VL_GetDriverVersion(char *buffer, int size);
/* Starts a read (a null buffer with 0 cancels the read in progress). */
VL_EXPORT int VL_Read(void *buffer, int size);
/* Starts a write (a null buffer with 0 cancels the write in progress). */
VL_EXPORT int VL_Write(const void *buffer, int size);
/* Synchronous transfers: wait at most the milliseconds and answer the bytes moved (0 to 65,535),
 * or -1 on failure. */
VL_EXPORT int VL_SyncRead(void *buffer, int size, int milliseconds);
VL_EXPORT int VL_SyncWrite(const void *buffer, int size, int milliseconds);
/* Low 16 bits: the bytes waiting to be read. */
VL_EXPORT int VL_GetReadStatus(uint32_t *status);
/* Starts a unit reset; the status event is signalled when it has completed. */
VL_EXPORT int VL_Reset(void);
VL_EXPORT int VL_GetLastError(void);
VL_EXPORT int VL_Close(void);

/* The driver's error codes. */
enum {
    VL_SUCCESS = 0,
    VL_ERR_PORT_CLOSED = 1,
    VL_ERR_NOT_AVAILABLE = 2,
    VL_ERR_READ_INCOMPLETE = 5,
    VL_ERR_WRITE_INCOMPLETE = 6,
    VL_ERR_INVALID_PARAMETERS = 9,
    VL_ERR_IN_PROGRESS = 11,
    VL_ERR_OUT_OF_RANGE = 23,
    VL_ERR_CANNOT_OPEN = 35,
    VL_ERR_CANNOT_CREATE_EVENT = 36,
    VL_ERR_GENERAL = -3,
};

#ifdef __cplusplus
}
#endif

#endif
