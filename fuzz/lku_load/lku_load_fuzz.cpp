// Linked-unit images (.lku): the header and every section through the image reader, then the whole
// image through LoadLkuImage into a small core-dump space with a C2 core and 64 KB of RAM. Seeded by
// the .lku fixtures of debugger/symbols/tests/fixtures.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/lkuread.h"
#include "debugger/symbols/loadimage.h"
#include "support/base/exceptions.h"

namespace {

AddressSpace *Space() {
    static std::unique_ptr<SilentDebugger> frontEnd;
    if (!frontEnd) {
        frontEnd = std::make_unique<SilentDebugger>();
        frontEnd->Execute("core\nCPUType[0] = \"qp44c2\"\nmemory ram 0x80000000 0x10000 RAM\n");
    }
    return Spaces().Find(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string path = "/tmp/lku_load_fuzz_" + std::to_string(::getpid()) + ".lku";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    if (std::unique_ptr<LkuStream> stream = lkuopen(path.c_str())) {
        int err = 0;
        lkureadheader(*stream, &err);
        for (int sections = 0; sections < 100000; ++sections) {
            err = 0;
            if (!lkureadsection(*stream, &err) || err)
                break;
        }
    }
    AddressSpace *space = Space();
    std::uint32_t regionSize = 0, regionStart = 0, first = 0, entry = 0;
    GuardedRegion([&] { LoadLkuImage(path.c_str(), space, &regionSize, &regionStart, &first, &entry); });
    return 0;
}
