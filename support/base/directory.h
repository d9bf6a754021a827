// Directory listings: one entry at a time, with the entry's full path at hand.
#pragma once

#include <climits>
#include <cstddef>

#include <dirent.h>

// One open listing. fullPath and name point into path, which holds the listed directory's
// absolute path with a trailing '/', followed by the current entry's name.
struct DirectoryListing {
    const char *fullPath; // the full path of the current entry
    const char *name;     // the name of the current entry
    char path[PATH_MAX + NAME_MAX + 1];
    std::size_t namePosition; // where names are written in path
    DIR *handle;
    int firstPending; // the first entry has not been handed out yet
};

// Opens a listing of the named directory, positioned on its first entry (ReadDirectory hands that
// entry out first). The name is taken from the current directory, or from "/" when it starts with
// '/' or '\'; either separator is accepted, a component of n dots goes up n - 1 levels (never above
// "/"), and leading steps up from "/" are dropped. None, with errno: ENOMEM when the record cannot
// be allocated, ENAMETOOLONG when the path would be PATH_MAX characters or longer, ENOENT when the
// directory cannot be listed or holds nothing; none (errno as the platform left it) when the
// current directory cannot be read.
DirectoryListing *OpenDirectory(const char *name);
// The listing positioned on the next entry, or none at the end. Entries come in the platform's
// order, "." and ".." included.
DirectoryListing *ReadDirectory(DirectoryListing *listing);
// Ends the listing and frees it; 0.
int CloseDirectory(DirectoryListing *listing);
