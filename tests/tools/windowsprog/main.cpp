// windowsprog DIRECTORY: writes the windows' fixture program into the directory: windows.lku,
// windows.dbg, windows.hex (for a simulator started on it), second.dbg and the source texts.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/tools/windowsprog/windowsprog.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: windowsprog DIRECTORY\n");
        return 2;
    }
    try {
        std::string error;
        if (!windowsprog::WriteFiles(windowsprog::Build(), argv[1], error)) {
            std::fprintf(stderr, "windowsprog: %s\n", error.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "windowsprog: %s\n", failure.what());
        return 1;
    }
}
