// unitimage: writes a fake boot image for the emulated interface unit.
#include "tests/tools/unitemu/bootimage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: unitimage OUT [CODE DATA REL CONS DES DBG] [--header-bytes N]\n"
                             "  writes a boot image with the given section sizes (default 64 0 0 0 0 0);\n"
                             "  --header-bytes below 72 cuts the file inside its header\n");
        return 2;
    }
    SectionSizes sizes{64, 0, 0, 0, 0, 0};
    int headerBytes = 72;
    int section = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--header-bytes" && i + 1 < argc)
            headerBytes = std::atoi(argv[++i]);
        else if (section < 6)
            sizes[static_cast<std::size_t>(section++)] =
                static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 0));
    }
    return WriteBootImage(argv[1], sizes, headerBytes) ? 0 : 1;
}
