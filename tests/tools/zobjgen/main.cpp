// zobjgen DESCRIPTION OUTPUT: writes the ZOBJ file that the description names record by record.
#include "tests/tools/zobjgen/zobjgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zobjgen DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zobjgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        std::string base = std::filesystem::path(argv[1]).parent_path().string();
        zobjgen::Generator generator(base.empty() ? "." : base);
        zobjgen::Bytes bytes = generator.Render(description);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "zobjgen: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const zobjgen::DescriptionError &e) {
        std::fprintf(stderr, "zobjgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
