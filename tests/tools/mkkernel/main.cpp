// mkkernel DESCRIPTION --fuzz OUTPUT: the kernel image of a description in the KO/44 fuzz target's
// form; --fuzz-psos OUTPUT: in the form of the pSOS+ and uC/OS target.
// mkkernel DESCRIPTION --dump NAME: the image as a core dump for the debugger: the dump script NAME
// (`core -load NAME`), its hex image NAME.hex, and the program NAME.lku with its debug file NAME.dbg
// (`program -new NAME.lku`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/mkkernel/mkkernel.h"

namespace {

bool Write(const std::string &path, const void *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::fprintf(stderr, "mkkernel: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

bool Write(const std::string &path, const std::string &text) { return Write(path, text.data(), text.size()); }

bool Write(const std::string &path, const std::vector<unsigned char> &bytes) {
    return Write(path, bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char **argv) {
    const std::string form = argc == 4 ? argv[2] : "";
    if (form != "--fuzz" && form != "--fuzz-psos" && form != "--dump") {
        std::fprintf(stderr, "usage: mkkernel DESCRIPTION --fuzz|--fuzz-psos OUTPUT\n"
                             "       mkkernel DESCRIPTION --dump NAME\n");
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
        const std::string out = argv[3];
        if (form == "--fuzz")
            return Write(out, mkkernel::FuzzInput(image)) ? 0 : 1;
        if (form == "--fuzz-psos")
            return Write(out, mkkernel::FuzzInput(image, mkkernel::kPsosSymbols)) ? 0 : 1;
        const std::string hexName = std::filesystem::path(out).filename().string() + ".hex";
        mkkernel::DebuggerFiles files = mkkernel::DebuggerForm(image, hexName);
        bool ok = Write(out, files.script) && Write(out + ".hex", files.hex) &&
                  Write(out + ".lku", files.linkedUnit) && Write(out + ".dbg", files.debugFile);
        return ok ? 0 : 1;
    } catch (const mkkernel::DescriptionError &error) {
        std::fprintf(stderr, "mkkernel: %s: %s\n", argv[1], error.what());
        return 1;
    }
}
