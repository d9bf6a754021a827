/*
 * Keeps an ordered table of directories and opens or locates files by name, first as given and
 * then under each directory in turn. The table is one file-wide state: searchTexts owns the
 * copies, searchDirectories exposes them as plain pointers, and searchCount says how many slots
 * are in use. InitSearchPath rebuilds it from the root directory, and whatever is added afterwards
 * is searched later. Opening goes through OpenCandidate, which picks the user-file reader or plain
 * fopen by the mode and gives the reason for a refusal.
 */
#include "support/base/searchpath.h"
#include "support/base/userfile.h"

#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {
// The search directories, in the order of addition. The table keeps its own copies of the texts.
std::unique_ptr<char[]> searchTexts[kSearchDirectoryLimit];
// One slot more than the limit, so that the array ends in a null pointer even when the table is
// full.
const char *searchDirectories[kSearchDirectoryLimit + 1];
int searchCount = 0;

// Asks about the open stream, not its name, so the answer concerns the very file that was opened.
// A failing fstat counts as "not a directory".
bool IsDirectory(std::FILE *stream) {
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// Frees the texts, so pointers obtained earlier through GetSearchDirectories must not be read
// after this.
void ClearSearchDirectories() {
    for (int i = 0; i < searchCount; ++i) {
        searchTexts[i].reset();
        searchDirectories[i] = nullptr;
    }
    searchCount = 0;
}

int FindSearchDirectory(const char *directory) {
    if (!directory)
        return 0;
    for (int i = 0; i < searchCount; ++i)
        if (std::strcmp(searchDirectories[i], directory) == 0)
            return 1;
    return 0;
}

int AddSearchDirectoryPath(const char *directory) {
    if (!directory)
        return 0;
    // Looked up before the limit is checked, so a text already present gives 1 even when the table
    // is full.
    if (FindSearchDirectory(directory))
        return 1;
    if (searchCount >= kSearchDirectoryLimit)
        return 0;
    std::size_t size = std::strlen(directory) + 1;
    searchTexts[searchCount] = std::make_unique<char[]>(size);
    std::memcpy(searchTexts[searchCount].get(), directory, size);
    searchDirectories[searchCount] = searchTexts[searchCount].get();
    // The count rises last, once both slots are filled. Starting from an empty table, adding "a",
    // "b" and "a" returns 1, 2 and 1.
    return ++searchCount;
}

const char *const *GetSearchDirectories(int *count) {
    if (count)
        *count = searchCount;
    return searchDirectories;
}

const char *GetRootDirectory() {
    const char *root = std::getenv("QP44ROOT");
    return root && *root ? root : nullptr;
}

void AddRootDirectory(const char *name) {
    const char *root = GetRootDirectory();
    if (!root || !name)
        return;
    std::string directory = root;
    // back() needs a non-empty text, which GetRootDirectory guarantees. A root of "/opt/q" or
    // "/opt/q/" gives "/opt/q/lib" for "lib".
    if (directory.back() != '/')
        directory += '/';
    directory += name;
    AddSearchDirectoryPath(directory.c_str());
}

void AddStdcfgDirectory() { AddRootDirectory("stdcfg"); }
void AddLibDirectory() { AddRootDirectory("lib"); }
void AddIncludeDirectory() { AddRootDirectory("include"); }

void InitSearchPath() {
    ClearSearchDirectories();
    AddStdcfgDirectory();
    AddLibDirectory();
    AddIncludeDirectory();
}

std::FILE *RejectDirectory(std::FILE *stream) {
    if (!stream)
        return nullptr;
    // On Linux fopen of a directory succeeds; a directory is never a file to read.
    if (IsDirectory(stream)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

namespace {

// "r" and "rb" only read; "r+", "w" and "a" may write and so bypass the user-file reader.
bool ReadingMode(const char *mode) {
    return std::strpbrk(mode, "wa+") == nullptr;
}

// Opens one candidate: for reading through the reader of user files, which says why it refused.
std::FILE *OpenCandidate(const std::string &name, const char *mode, std::string &why) {
    if (ReadingMode(mode))
        return OpenUserFileSeekable(name, why);
    std::FILE *f = RejectDirectory(std::fopen(name.c_str(), mode));
    why = f ? "" : "it cannot be opened";
    return f;
}

// Compared by content with the reader's reason: only this exact wording lets a failed read go on
// to the search directories.
constexpr const char *kNoSuchFile = "there is no such file";

} // namespace

std::FILE *OpenInSearchDirectories(const char *name, const char *mode, std::string *path, std::string *why) {
    // Set in advance and not cleared on success, so why has a meaning only when no stream is
    // returned.
    if (why)
        *why = kNoSuchFile;
    if (!name || !mode)
        return nullptr;
    std::size_t nameLength = std::strlen(name);
    std::string candidate;
    for (int i = 0; i < searchCount; ++i) {
        const char *directory = searchDirectories[i];
        // The 2 stands for the slash and the terminating NUL. With a directory of 1000 characters,
        // a name of 21 is tried and one of 22 is skipped.
        if (std::strlen(directory) + nameLength + 2 >= kSearchPathSize)
            continue;
        candidate = directory;
        candidate += '/';
        candidate += name;
        // What is no regular file does not end the search: it is not a file that opened.
        std::string refused;
        if (std::FILE *f = OpenCandidate(candidate, mode, refused)) {
            if (path)
                *path = candidate;
            return f;
        }
        // The first reason other than a missing file is kept; later refusals do not replace it.
        if (why && *why == kNoSuchFile && refused != kNoSuchFile)
            *why = refused;
    }
    return nullptr;
}

std::FILE *OpenOnSearchPath(const char *name, const char *mode, std::string *path, std::string *why) {
    if (why)
        why->clear();
    if (!name || !mode)
        return nullptr;
    std::string refused;
    if (std::FILE *f = OpenCandidate(name, mode, refused)) {
        if (path)
            *path = name;
        return f;
    }
    // Only reading stops here. A failed open for writing or appending goes on along the
    // directories.
    if (ReadingMode(mode) && refused != kNoSuchFile) {
        if (why)
            *why = refused;
        return nullptr; // it is there, but no file to read
    }
    return OpenInSearchDirectories(name, mode, path, why);
}

std::string FindUserFileOnSearchPath(const char *name) {
    if (!name || !*name)
        return {};
    struct stat status {};
    // The name as given is accepted even when it is a directory, unlike the joined candidates
    // below.
    if (::stat(name, &status) == 0)
        return name;
    std::size_t nameLength = std::strlen(name);
    for (int i = 0; i < searchCount; ++i) {
        const char *directory = searchDirectories[i];
        if (std::strlen(directory) + nameLength + 2 >= kSearchPathSize)
            continue;
        std::string candidate = std::string(directory) + '/' + name;
        if (::stat(candidate.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            return candidate;
    }
    return {};
}
