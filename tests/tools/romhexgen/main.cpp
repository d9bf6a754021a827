// romhexgen: writes a ROM hex image, or a raw code file, for the lister's tests.
//   romhexgen [-c1] [-lines 3|4] [-base ADDRESS] [-fill] [-nocall] [-name TEXT]
//             [-short] [-nottop] [-forward] [-noentry] -o FILE      a ROM hex image
//   romhexgen -code [-c1] -o FILE          the image's program code as raw bytes
//   romhexgen -rows VARIANT -o FILE        one instruction per mnemonic row of a decoder variant
//   romhexgen -random SIZE -o FILE         code-like bytes for the benchmarks
#include "tests/tools/romhexgen/romhexgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: romhexgen [-c1] [-lines 3|4] [-base ADDRESS] [-fill] [-nocall] [-name TEXT]\n"
                 "                 [-short] [-nottop] [-forward] [-noentry] -o FILE\n"
                 "       romhexgen -code [-c1] -o FILE\n"
                 "       romhexgen -rows VARIANT -o FILE\n"
                 "       romhexgen -random SIZE -o FILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    romhexgen::Options options;
    std::string output, mode = "image";
    long number = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasvalue = i + 1 < argc;
        if (arg == "-c1") {
            options.core = isa::CoreFamily::C1;
        } else if (arg == "-lines" && hasvalue) {
            options.bootlines = std::atoi(argv[++i]);
        } else if (arg == "-base" && hasvalue) {
            options.base = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "-name" && hasvalue) {
            options.name = argv[++i];
        } else if (arg == "-fill") {
            options.fill = true;
        } else if (arg == "-nocall") {
            options.nocall = true;
        } else if (arg == "-short") {
            options.shortrun = true;
        } else if (arg == "-nottop") {
            options.nottop = true;
        } else if (arg == "-forward") {
            options.forward = true;
        } else if (arg == "-noentry") {
            options.noentry = true;
        } else if (arg == "-code") {
            mode = "code";
        } else if ((arg == "-rows" || arg == "-random") && hasvalue) {
            mode = arg.substr(1);
            number = std::strtol(argv[++i], nullptr, 0);
        } else if (arg == "-o" && hasvalue) {
            output = argv[++i];
        } else {
            return Usage();
        }
    }
    if (output.empty())
        return Usage();
    try {
        std::string bytes;
        if (mode == "image") {
            bytes = romhexgen::Image(options);
        } else {
            romhexgen::Bytes code = mode == "code" ? romhexgen::ProgramCode(options)
                                    : mode == "rows"
                                        ? romhexgen::TableRows(static_cast<int>(number))
                                        : romhexgen::RandomCode(static_cast<std::size_t>(number), 44);
            bytes.assign(code.begin(), code.end());
        }
        std::ofstream out(output, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "romhexgen: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const romhexgen::GenerationError &e) {
        std::fprintf(stderr, "romhexgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
