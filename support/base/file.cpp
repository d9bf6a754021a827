/*
 * Reads one process-wide input stream and turns its failures into ErrorFatal. The reading and
 * positioning calls do their work first and then pass through FileCheckError, which inspects the
 * stream's state, so callers need no result checks of their own.
 */
#include "support/base/file.h"

#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/searchpath.h"

#include <cstdio>

#include <sys/stat.h>

namespace {
std::FILE *current = nullptr;
const char *currentName = nullptr;
} // namespace

int FileOpen(const char *name) {
    FileClose();
    current = OpenOnSearchPath(name, "rb");
    if (!current)
        return 0;
    // FileClose leaves this name in place, so a message raised after closing still names the file
    // last opened.
    currentName = AllocPoolString(name);
    return 1;
}

void FileClose() {
    if (current)
        std::fclose(current);
    current = nullptr;
}

const char *FileCurrentName() { return currentName ? currentName : AllocPoolString(nullptr); }

void FileCheckError() {
    if (!current)
        ErrorFatal(1, "%s: File read/write error", FileCurrentName());
    // The end-of-file flag is set by a read that runs past the end, so reading exactly the last
    // byte passes.
    if (std::feof(current))
        ErrorFatal(1, "%s: Read past end of file", FileCurrentName());
    if (std::ferror(current))
        ErrorFatal(1, "%s: File read/write error", FileCurrentName());
}

void FileSeek(long offset) {
    if (current)
        std::fseek(current, offset, SEEK_SET);
    FileCheckError();
}

void FileSkip(long offset) {
    if (offset == 0)
        return;
    if (current)
        std::fseek(current, offset, SEEK_CUR);
    FileCheckError();
}

int FileGetc() {
    int c = current ? std::fgetc(current) : EOF;
    FileCheckError();
    return c;
}

void FileRead(void *buffer, std::size_t count) {
    // The count fread returns is not needed: a short read sets the end-of-file or the error flag,
    // which the check below sees.
    if (current && count)
        std::fread(buffer, 1, count, current);
    FileCheckError();
}

long FileTell() { return current ? std::ftell(current) : -1; }

void FileCheckRemaining(long count) {
    if (!current)
        FileCheckError();
    struct stat status;
    if (::fstat(::fileno(current), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    long position = std::ftell(current);
    // In a 100-byte file at position 90, a count of 10 passes and 11 raises the error.
    if (position >= 0 && count > static_cast<long>(status.st_size) - position)
        ErrorFatal(1, "%s: Read past end of file", FileCurrentName());
}
