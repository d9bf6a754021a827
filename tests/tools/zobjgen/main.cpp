// zobjgen DESCRIPTION OUTPUT [DESCRIPTION OUTPUT ...]: writes the ZOBJ file that each description
// names record by record (many pairs in one run spare a test a process per object).
#include "tests/tools/zobjgen/zobjgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Renders the whole description before opening the output, so a description with an error leaves
// an existing output file as it was. Returns 0, or 1 after a message on stderr.
int Generate(const char *descriptionFile, const char *outputFile) {
    std::ifstream in(descriptionFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zobjgen: cannot read %s\n", descriptionFile);
        return 1;
    }
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        std::string base = std::filesystem::path(descriptionFile).parent_path().string();
        // A library's FILE members are looked up from the description's own directory. A bare file
        // name has an empty parent path, which stands for the current directory.
        zobjgen::Generator generator(base.empty() ? "." : base);
        zobjgen::Bytes bytes = generator.Render(description);
        std::ofstream out(outputFile, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "zobjgen: cannot write %s\n", outputFile);
            return 1;
        }
    } catch (const zobjgen::DescriptionError &e) {
        std::fprintf(stderr, "zobjgen: %s: %s\n", descriptionFile, e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // argc counts the program name, so whole pairs make it odd: two pairs give 5.
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: zobjgen DESCRIPTION OUTPUT [DESCRIPTION OUTPUT ...]\n");
        return 2;
    }
    // The first pair that fails ends the run; outputs written before it stay.
    for (int i = 1; i < argc; i += 2)
        if (const int status = Generate(argv[i], argv[i + 1]); status != 0)
            return status;
    return 0;
}
