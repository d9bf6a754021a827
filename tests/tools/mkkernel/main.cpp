// mkkernel DESCRIPTION --fuzz OUTPUT: the kernel image of a description in the fuzz target's form.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/tools/mkkernel/mkkernel.h"

int main(int argc, char **argv) {
    if (argc != 4 || std::string(argv[2]) != "--fuzz") {
        std::fprintf(stderr, "usage: mkkernel DESCRIPTION --fuzz OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mkkernel: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        mkkernel::Image image = mkkernel::Build(text.str());
        std::ofstream out(argv[3], std::ios::binary);
        out << mkkernel::FuzzInput(image);
        if (!out) {
            std::fprintf(stderr, "mkkernel: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const mkkernel::DescriptionError &error) {
        std::fprintf(stderr, "mkkernel: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
