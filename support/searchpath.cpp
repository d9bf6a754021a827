#include "support/searchpath.h"

#include <sys/stat.h>

std::FILE *RejectDirectory(std::FILE *stream) {
    if (!stream)
        return nullptr;
    // On Linux fopen of a directory succeeds; a directory is never a file to read.
    struct stat st;
    if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

std::FILE *OpenOnSearchPath(const char *name, const char *mode, std::string *path) {
    if (!name)
        return nullptr;
    if (std::FILE *f = std::fopen(name, mode)) {
        if (path)
            *path = name;
        return RejectDirectory(f);
    }
    return nullptr;
}
