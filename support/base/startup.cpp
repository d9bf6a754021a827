#include "support/base/startup.h"

#include "support/base/searchpath.h"
#include "support/base/stringops.h"

#include <cstdlib>
#include <cstring>
#include <optional>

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
    std::FILE *file = RejectDirectory(std::fopen(path.c_str(), "r"));
    if (!file)
        return 0;
    std::fclose(file);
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
