// proftree OUTPUT-DIR: writes packed profile trees for the fuzz corpus, made by the tree's own Pack:
// an empty tree, one procedure, a tree with arcs and a wrapped idle ring, and a larger one.
#include <fstream>
#include <string>

#include "profiletree/profiletree.h"

namespace {

void Write(const std::string &path, ProfileTree &tree) {
    std::vector<std::uint8_t> packed = tree.Pack();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(packed.data()),
                                                static_cast<std::streamsize>(packed.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    std::string dir = argv[1];
    ProfileTree empty;
    Write(dir + "/empty.bin", empty);
    ProfileTree one;
    one.AddProcedure(0x80000000u, 0x8000000fu, 0)->count = 5;
    Write(dir + "/one.bin", one);
    ProfileTree arcs;
    std::vector<ProfileProcedure *> p;
    for (std::uint32_t i = 0; i < 8; ++i)
        p.push_back(arcs.AddProcedure(0x80000000u + 16 * i, 0x80000000u + 16 * i + 15, i));
    for (std::uint32_t i = 0; i + 1 < 8; ++i)
        arcs.AddArc(p[i], p[i + 1])->count = i;
    arcs.AddArc(p[7], p[0])->count = 1;
    arcs.idleCapacity = 3;
    arcs.IdleTrace() = {{1, 2}, {3, 4}, {5, 6}};
    arcs.idleEntries = 3;
    arcs.idleStart = 1;
    arcs.sampleMode = 1;
    arcs.samplePeriod = 1000;
    Write(dir + "/arcs.bin", arcs);
    ProfileTree large;
    for (std::uint32_t i = 0; i < 200; ++i)
        large.AddProcedure(0x80000000u + 32 * i, 0x80000000u + 32 * i + 31, i)->count = i * 3;
    Write(dir + "/large.bin", large);
    return 0;
}
