// The file module: one current input file with checked reads. Every end-of-file or stream error
// becomes exception code 1 with a message that names the file, so a reader's caller catches one
// code for a damaged file.
#pragma once

#include <cstddef>

// Closes the current file if any, then opens the name for binary reading along the search path.
// Returns 1 and records the pooled name on success, 0 when it cannot be opened.
int FileOpen(const char *name);
// Closes the current file, if any.
void FileClose();
// The pooled name of the current file.
const char *FileCurrentName();
// Positions to an absolute offset.
void FileSeek(long offset);
// Moves forward by offset; 0 does nothing.
void FileSkip(long offset);
// The next byte.
int FileGetc();
// Reads count bytes.
void FileRead(void *buffer, std::size_t count);
// Raises code 1 with "<name>: Read past end of file" or "<name>: File read/write error".
void FileCheckError();
// The current read position.
long FileTell();
// Raises code 1 with "<name>: Read past end of file" when fewer than count bytes are left after the
// read position, without reading anything. Lets a reader check a length taken from the file before
// it allocates a buffer of that size. Streams whose size is unknown (pipes) pass; their reads
// check as they go.
void FileCheckRemaining(long count);
