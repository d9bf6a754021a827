// Packed profile trees, as the simulator or a target module sends them back: Unpack, then the
// lookups and a second Pack of what was read.
#include <cstddef>
#include <cstdint>

#include "profiletree/profiletree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::unique_ptr<ProfileTree> tree = ProfileTree::Unpack(data, size);
    tree->FindProcedure(0x80000000u);
    tree->IdleEntriesInOrder();
    std::vector<std::uint8_t> again = tree->Pack();
    ProfileTree::Unpack(again.data(), again.size());
    return 0;
}
