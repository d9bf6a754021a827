// qasm: assembles a qp44 test program into hex text or a bootable binary image.
// Usage: qasm [-c1] [-b] [-o output] source
#include "qasm.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>


int main(int argc, char **argv) {
    qasm::Options options;
    std::string output, source;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-c1")) {
            options.family = isa::CoreFamily::C1;
        } else if (!std::strcmp(argv[i], "-b")) {
            options.binary = true;
        } else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
            output = argv[++i];
        } else if (argv[i][0] == '-' || !source.empty()) {
            std::fprintf(stderr, "usage: qasm [-c1] [-b] [-o output] source\n");
            return 2;
        } else {
            source = argv[i];
        }
    }
    if (source.empty()) {
        std::fprintf(stderr, "usage: qasm [-c1] [-b] [-o output] source\n");
        return 2;
    }
    std::string text, error;
    if (!qasm::ReadSource(source, text, error)) {
        std::fprintf(stderr, "qasm: %s\n", error.c_str());
        return 1;
    }
    qasm::Result result = qasm::Assemble(text, options);
    if (!result.ok) {
        std::fprintf(stderr, "%s:%s\n", source.c_str(), result.error.c_str() + 4);
        return 1;
    }
    std::string bytes = options.binary ? qasm::BinaryImage(result.image) : qasm::HexText(result.image);
    if (output.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "qasm: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
