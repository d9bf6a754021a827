// qasm: assembles a qp44 test program into hex text or a bootable binary image.
// Usage: qasm [-c1] [-b] [-o output] source
#include "qasm.h"
#include "support/base/inputfiles.h"
#include "support/base/replacefile.h"
#include "support/base/standardoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>


int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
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
    InputFiles read;
    std::string text, error;
    if (!qasm::ReadSource(source, text, error, &read)) {
        std::fprintf(stderr, "qasm: %s\n", error.c_str());
        return 1;
    }
    // The image written over its source or a file it includes would lose that file.
    if (std::string why = read.Refusal(output); !output.empty() && !why.empty()) {
        std::fprintf(stderr, "qasm: cannot write %s: %s\n", output.c_str(), why.c_str());
        return 1;
    }
    qasm::Result result = qasm::Assemble(text, options);
    if (!result.ok) {
        std::fprintf(stderr, "%s:%s\n", source.c_str(), result.error.c_str() + 4);
        return 1;
    }
    std::string bytes = options.binary ? qasm::BinaryImage(result.image) : qasm::HexText(result.image);
    if (output.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout); // a failure is told at the exit
        return 0;
    }
    // Written beside the old file and put in its place only when whole: a full disk or a file size
    // limit leaves the old file as it was and says so.
    // An image is a build output: a read-only one is replaced, as the GNU linker replaces its output.
    std::string why;
    const ReplaceOutcome outcome = ReplaceFileContents(output, bytes, ReplaceRule::kBuildOutput, &why);
    if (outcome == ReplaceOutcome::kReplaced)
        return 0;
    std::fprintf(stderr, "qasm: cannot write %s: %s\n", output.c_str(), why.c_str());
    return 1;
}
