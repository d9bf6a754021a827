// The librarian's readers: the input is an object, linked unit or library given to qp44libr, which
// reads its records (module headers, symbols, descriptors, expressions, the index of a library)
// and writes a library from it. Seeds: the librarian's zobjgen fixtures.
#include "toolchain/librarian/librarian.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string directory = [] {
        char pattern[] = "/tmp/qp44-librarian-fuzz-XXXXXX";
        const char *made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    std::string input = directory + "/input.zob", output = directory + "/output.lib";
    std::FILE *file = std::fopen(input.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Reports go nowhere; the library, when one is written, is removed again.
    static std::FILE *sink = std::fopen("/dev/null", "w");
    const char *words[] = {"qp44libr", "-O", output.c_str(), input.c_str()};
    Librarian librarian(sink);
    librarian.Run(4, words);
    std::remove(output.c_str());
    return 0;
}
