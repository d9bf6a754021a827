#include "platform/os/library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRegularFile(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string RunningProgramDirectory() {
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FindLibrary(const std::string &name, std::span<const std::string> searchDirectories) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return name;
    auto tryIn = [&name](const std::string &directory) -> std::string {
        if (directory.empty())
            return {};
        std::string candidate = directory;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        return IsRegularFile(candidate) ? candidate : std::string();
    };
    if (const char *root = std::getenv("QP44ROOT"); root && *root) {
        if (std::string found = tryIn(std::string(root) + "/lib"); !found.empty())
            return found;
    }
    if (std::string program = RunningProgramDirectory(); !program.empty()) {
        if (std::string found = tryIn(program + "/../lib"); !found.empty())
            return found;
    }
    for (const std::string &directory : searchDirectories) {
        if (std::string found = tryIn(directory); !found.empty())
            return found;
    }
    return {};
}

void *OpenLibrary(const std::string &path, std::string *reason) {
    ::dlerror();
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && reason) {
        const char *text = ::dlerror();
        *reason = text ? text : "";
    }
    return library;
}

void *LibrarySymbol(void *library, const char *name) { return library ? ::dlsym(library, name) : nullptr; }
