// The driver's -make reader: the dependency list in the record after an object's first COMMENT,
// read from the object file with the record readers. Seeds: objects written by the compiler
// stand-in (tests/tools/toolstandin) and the librarian's zobjgen fixtures.
#include "toolchain/driver/driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string path = "/tmp/qp44-dependencylist-fuzz-" + std::to_string(::getpid()) + ".zob";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    readdependencylist(path);
    return 0;
}
