// loopprog DIRECTORY [-hostexit [STATUS]]: writes the stepping fixture loop.lku and loop.dbg into the
// directory; with -hostexit main ends with an exit through the host I/O service (STATUS 0 to 15,
// default 0).
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/loopprog/loopprog.h"

namespace {

bool Write(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::fprintf(stderr, "loopprog: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
    const bool hostExit = (argc == 3 || argc == 4) && std::string(argv[2]) == "-hostexit";
    if (argc != 2 && !hostExit) {
        std::fprintf(stderr, "usage: loopprog DIRECTORY [-hostexit [STATUS]]\n");
        return 2;
    }
    try {
        loopprog::Program program =
            loopprog::Build(hostExit ? loopprog::Ending::kHostExit : loopprog::Ending::kSimulatorExit,
                            argc == 4 ? std::stoi(argv[3]) : 0);
        const std::string directory = argv[1];
        return Write(directory + "/loop.lku", program.linkedUnit) &&
                       Write(directory + "/loop.dbg", program.debugFile)
                   ? 0
                   : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "loopprog: %s\n", error.what());
        return 1;
    }
}
