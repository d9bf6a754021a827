// The client of the host link library: it loads the library by name, resolves its fifteen wirio_Dy
// entry points, allows one connection per process and traces every call on standard output.
//
// The library "tcp" is the file tcpwire.so, any other name <name>.so; it is looked for as the
// target modules are. Each function answers the library's result code (0 success).
#pragma once

#include <string>

// The text of a library result code.
std::string WirioResultText(int code);

// The trace is switched on by WIRDebug at open, or by this call.
void wirio_SetTrace(bool on);
bool wirio_TraceOn();

int wirio_Open(const char *libraryName, const char *resource, void **descriptor);
int wirio_SetMode(void *descriptor, int mode);
int wirio_CopyFileToLink(void *descriptor, const char *path, long *written);
int wirio_SetCountedReadBuf(void *descriptor, void *buffer, int maxSize);
// The count read when positive.
int wirio_CountedRead(void *descriptor);
// The library takes the packet's length from the packet itself.
int wirio_CountedWrite(void *descriptor, const void *buffer);
int wirio_GetWaitObject(void *descriptor, int *handle);
int wirio_Reset(void *descriptor);
int wirio_Close(void *descriptor);
// The word access entry points, called untraced.
int wirio_Peek(void *descriptor, int width, unsigned address, void *buffer, int count);
int wirio_Poke(void *descriptor, int width, unsigned address, const void *values, int count);
