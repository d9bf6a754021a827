#include "support/base/startup.h"

#include "support/base/searchpath.h"
#include "support/base/stringops.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A malloc'ed copy of the text, or none when it is empty or cannot be allocated.
char *CopyScript(const std::string &text) {
    if (text.empty())
        return nullptr;
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

const char *GetHomeDirectory() {
    static std::optional<std::string> home;
    static bool made = false;
    if (!made) {
        made = true;
        if (const char *value = std::getenv("HOME")) {
            home = value;
        } else {
            const char *drive = std::getenv("HOMEDRIVE");
            const char *path = std::getenv("HOMEPATH");
            if (drive || path)
                home = std::string(drive ? drive : "") + (path ? path : "");
        }
    }
    return home ? home->c_str() : nullptr;
}

std::size_t IncludeLineIfExists(const char *directory, const char *name, std::string &text) {
    if (!name || (directory && !*directory))
        return 0;
    std::string path;
    if (directory) {
        path = directory;
        if (path.back() != '/')
            path += '/';
    }
    path += name;
    // Looked at, not opened: opening a named pipe would wait for a writer and stop the start. What
    // is there and may be read is included, and the include refuses what is not a regular file
    // with the reason.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return 0;
    std::size_t before = text.size();
    text += "include ";
    text += QuoteCommandWord(path);
    text += '\n';
    return text.size() - before;
}

char *RootStartupScript() {
    std::string text;
    if (const char *root = GetRootDirectory())
        IncludeLineIfExists(root, "qp44rc", text);
    return CopyScript(text);
}

char *UserStartupScript() {
    std::string text;
    if (const char *home = GetHomeDirectory())
        IncludeLineIfExists(home, "qp44.rc", text);
    IncludeLineIfExists(nullptr, "qp44.rc", text);
    return CopyScript(text);
}

char *StartupScript(const char *name) {
    std::string text;
    if (const char *root = GetRootDirectory())
        IncludeLineIfExists(root, name, text);
    if (const char *home = GetHomeDirectory())
        IncludeLineIfExists(home, name, text);
    return CopyScript(text);
}
