// unitimage: writes a fake boot image for the emulated interface unit.
#include "tests/tools/unitemu/bootimage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Picks one of two forms by the first argument and ends with 0 when the image is written, 1 when
// the writer fails and 2 after the usage text. In the --zop form, any kind but monitor or loopback
// gives the unknown image.
int main(int argc, char **argv) {
    if (argc >= 4 && std::string(argv[1]) == "--zop") {
        std::string kind = argv[2];
        ZopImage image = kind == "monitor"    ? ZopImage::kMonitor
                         : kind == "loopback" ? ZopImage::kLoopback
                                              : ZopImage::kUnknown;
        // Base 0 takes decimal and 0x forms alike, so 5000 and 0x1388 give the same size.
        std::uint32_t size = argc > 4 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0)) : 5000;
        return WriteZopImage(argv[3], image, size) ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: unitimage OUT [CODE DATA REL CONS DES DBG] [--header-bytes N]\n"
                             "  writes a boot image with the given section sizes (default 64 0 0 0 0 0);\n"
                             "  --header-bytes below 72 cuts the file inside its header\n"
                             "       unitimage --zop monitor|loopback|unknown OUT [SIZE]\n"
                             "  writes a fake image of the parallel interface unit (default 5,000 bytes)\n");
        return 2;
    }
    SectionSizes sizes{64, 0, 0, 0, 0, 0};
    int headerBytes = 72;
    int section = 0;
    // Sizes fill the sections by position, and --header-bytes with its value takes no position:
    // OUT 16 --header-bytes 20 8 gives 16, 8 and four zeros. Numbers after the sixth are ignored.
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
