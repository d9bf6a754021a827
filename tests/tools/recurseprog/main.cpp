// recurseprog DIRECTORY: writes the recursive fixture program into the directory: recurse.lku,
// recurse.dbg, recurse.hex (for a simulator started on it) and recurse.c.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/tools/recurseprog/recurseprog.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recurseprog DIRECTORY\n");
        return 2;
    }
    try {
        std::string error;
        if (!recurseprog::WriteFiles(recurseprog::Build(), argv[1], error)) {
            std::fprintf(stderr, "recurseprog: %s\n", error.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "recurseprog: %s\n", failure.what());
        return 1;
    }
}
