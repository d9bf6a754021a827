/*
 * Resolves a directory name to an absolute path by editing text, then steps through the entries
 * with readdir. OpenDirectory reads the first entry ahead, so a directory that yields nothing
 * fails at the open, and ReadDirectory hands that entry out before it reads more. One record
 * serves the whole listing and each new entry overwrites the last name in it, so a caller must
 * copy what it wants to keep. The caller owns the record until CloseDirectory.
 */
#include "support/base/directory.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t CountLeading(std::string_view text, bool (*test)(char)) {
    std::size_t n = 0;
    while (n < text.size() && test(text[n]))
        ++n;
    return n;
}

bool IsDot(char c) { return c == '.'; }

// The absolute path of the directory that the name means, with a trailing '/'; false when the
// current directory cannot be read.
bool DirectoryPath(std::string_view rest, std::string &path) {
    // While it is built, path has no trailing '/', so the root is the empty string: a current
    // directory of "/" loses its only character here.
    bool root = false;
    if (!rest.empty() && IsSeparator(rest[0])) {
        path.clear();
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        root = std::strcmp(cwd, "/") == 0;
        path = cwd;
        if (!path.empty() && path.back() == '/')
            path.pop_back();
    }

    // In the root a leading run of dots that is a whole component cannot go anywhere.
    if (std::size_t dots = CountLeading(rest, IsDot);
        root && dots && (dots == rest.size() || IsSeparator(rest[dots])))
        rest.remove_prefix(dots);
    // Leading separators go, and so does a run of dots between two of them.
    while (std::size_t separators = CountLeading(rest, IsSeparator)) {
        // With "/../x" the first pass drops "/" and "..", the second drops "/" and stops at "x".
        rest.remove_prefix(separators);
        std::size_t dots = CountLeading(rest, IsDot);
        if (!dots || dots == rest.size() || !IsSeparator(rest[dots]))
            break;
        rest.remove_prefix(dots);
    }

    while (!rest.empty()) {
        std::size_t length = 0;
        while (length < rest.size() && !IsSeparator(rest[length]))
            ++length;
        std::string_view component = rest.substr(0, length);
        rest.remove_prefix(length);
        rest.remove_prefix(CountLeading(rest, IsSeparator));
        // The component is never empty, because the separators before it are already gone, so
        // size() - 1 cannot wrap. From "/a/b", the name "../c" has two dots, goes up one level to
        // "/a" and ends as "/a/c/".
        if (CountLeading(component, IsDot) == component.size()) {
            // n dots go up n - 1 levels, never above the root.
            for (std::size_t up = component.size() - 1; up > 0 && !path.empty(); --up)
                path.erase(path.rfind('/'));
        } else {
            path += '/';
            path += component;
        }
    }
    path += '/';
    return true;
}

// Writes the entry's name after the directory's path.
void SetEntry(DirectoryListing *listing, const dirent *entry) {
    // namePosition is below PATH_MAX, which leaves room in path for a name of NAME_MAX characters
    // and its terminator.
    std::strcpy(listing->path + listing->namePosition, entry->d_name);
    listing->fullPath = listing->path;
    listing->name = listing->path + listing->namePosition;
}

} // namespace

DirectoryListing *OpenDirectory(const char *name) {
    if (!name) {
        errno = ENOENT;
        return nullptr;
    }
    auto *listing = new (std::nothrow) DirectoryListing{};
    if (!listing) {
        errno = ENOMEM;
        return nullptr;
    }
    std::string path;
    if (!DirectoryPath(name, path)) {
        delete listing;
        return nullptr;
    }
    if (path.size() >= PATH_MAX) {
        delete listing;
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(listing->path, path.c_str(), path.size() + 1);
    listing->namePosition = path.size();

    listing->handle = opendir(listing->path);
    const dirent *first = listing->handle ? readdir(listing->handle) : nullptr;
    if (!first) {
        if (listing->handle)
            closedir(listing->handle);
        delete listing;
        // errno is set last, since closedir and delete may change it.
        errno = ENOENT;
        return nullptr;
    }
    SetEntry(listing, first);
    listing->firstPending = 1;
    return listing;
}

DirectoryListing *ReadDirectory(DirectoryListing *listing) {
    if (!listing)
        return nullptr;
    if (listing->firstPending) {
        listing->firstPending = 0;
        return listing;
    }
    // The end of the directory does not free the listing; CloseDirectory is still due.
    const dirent *entry = readdir(listing->handle);
    if (!entry)
        return nullptr;
    SetEntry(listing, entry);
    return listing;
}

int CloseDirectory(DirectoryListing *listing) {
    if (listing) {
        closedir(listing->handle);
        delete listing;
    }
    return 0;
}
