/*
 * Finds libraries and programs by trying a list of directories in order and returning the first
 * match. Both searches put the QP44ROOT directory first when that variable is set and not empty,
 * then a place relative to the running program. They differ on failure: a library that is not
 * found gives an empty string, a program gives its name back unchanged.
 */
#include "platform/os/library.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string ProgramDirectory() {
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length. A link to
    // /opt/x/bin/tool gives /opt/x/bin.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FindLibrary(std::string_view name, const std::vector<std::string> &searchDirectories) {
    if (name.empty())
        return {};
    auto exists = [](const std::string &path) { return ::access(path.c_str(), F_OK) == 0; };
    // A name with a slash is taken as a path: it is checked as it stands and no directory is
    // searched.
    if (name.find('/') != std::string_view::npos)
        return exists(std::string(name)) ? std::string(name) : std::string();
    std::vector<std::string> candidates;
    if (const char *root = std::getenv("QP44ROOT"); root && *root)
        candidates.push_back(std::string(root) + "/lib");
    if (std::string dir = ProgramDirectory(); !dir.empty())
        candidates.push_back(dir + "/../lib");
    candidates.insert(candidates.end(), searchDirectories.begin(), searchDirectories.end());
    for (const std::string &dir : candidates) {
        std::string path = dir + "/" + std::string(name);
        if (exists(path))
            return path;
    }
    return {};
}

std::string FindProgram(std::string_view name) {
    std::string program(name);
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    // Directories can carry the execute permission too, so a regular file is required as well.
    auto executable = [](const std::string &path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    std::vector<std::string> directories;
    if (const char *root = std::getenv("QP44ROOT"); root && *root)
        directories.push_back(std::string(root) + "/bin");
    if (std::string dir = ProgramDirectory(); !dir.empty())
        directories.push_back(dir);
    if (const char *path = std::getenv("PATH")) {
        // Splits at each colon and keeps empty entries: "/a::/b" gives "/a", "." and "/b". When no
        // colon is left, substr takes the whole rest and the loop ends.
        std::string_view rest = path;
        for (;;) {
            std::size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            directories.emplace_back(dir.empty() ? "." : dir); // an empty entry is the working directory
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const std::string &dir : directories) {
        std::string candidate = dir + "/" + program;
        if (executable(candidate))
            return candidate;
    }
    return program;
}
