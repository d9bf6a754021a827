// qasm: assembles a qp44 test program into hex text or a bootable binary image.
// Usage: qasm [-c1] [-b] [-o output] source
#include "qasm.h"
#include "support/base/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "qasm: cannot write the standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    // Written beside the old file and put in its place only when whole: a full disk or a file size
    // limit leaves the old file as it was and says so.
    switch (ReplaceFileContents(output, bytes)) {
    case ReplaceOutcome::kReplaced:
        return 0;
    case ReplaceOutcome::kNotOpened:
        std::fprintf(stderr, "qasm: cannot create a new file beside %s: %s\n", output.c_str(), std::strerror(errno));
        break;
    case ReplaceOutcome::kNotWritten:
        std::fprintf(stderr, "qasm: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        break;
    case ReplaceOutcome::kNotPutInPlace:
        std::fprintf(stderr, "qasm: cannot put the new %s in place: %s\n", output.c_str(), std::strerror(errno));
        break;
    }
    return 1;
}
