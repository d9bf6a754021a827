// windowsprog [--twice] DIRECTORY: writes the windows' fixture program into the directory: windows.lku,
// windows.dbg, windows.hex (for a simulator started on it), second.dbg and the source texts; with
// --twice the program with a name listed twice, as twice.lku, twice.dbg and its source texts.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/tools/windowsprog/windowsprog.h"

int main(int argc, char **argv) {
    const bool twice = argc == 3 && std::string(argv[1]) == "--twice";
    if (argc != 2 && !twice) {
        std::fprintf(stderr, "usage: windowsprog [--twice] DIRECTORY\n");
        return 2;
    }
    try {
        std::string error;
        const windowsprog::Kind kind = twice ? windowsprog::Kind::kNameListedTwice : windowsprog::Kind::kWindows;
        if (!windowsprog::WriteFiles(windowsprog::Build(kind), argv[argc - 1], error)) {
            std::fprintf(stderr, "windowsprog: %s\n", error.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "windowsprog: %s\n", failure.what());
        return 1;
    }
}
