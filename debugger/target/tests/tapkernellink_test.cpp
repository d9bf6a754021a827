// The JTAG kernel's profile operations against the emulated unit's server memory, and a unit that
// goes away while the kernel waits for it.
#include "debugger/target/tests/tapkernel_fixture.h"

#include <cstdlib>
#include <vector>

namespace {

TEST_F(TapKernelTest, ProfileTreesTravelThroughTheUnitsServerMemory) {
    AttachManager();
    const std::vector<unsigned char> sent{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_EQ(kernel->ProfileSendTree(sent.data(), static_cast<std::uint32_t>(sent.size())), 1);
    EXPECT_EQ(kernel->ProfileStart(), 1);
    EXPECT_EQ(kernel->ProfileStop(), 1);
    for (int round = 0; round < 2; ++round) {
        unsigned char *tree = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(kernel->ProfileGetTree(&tree, &size), 1) << kernel->ErrorText();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(tree, tree + size), sent);
        // The caller's own copy, released as every kernel's tree is.
        std::free(tree);
    }
}

TEST_F(TapKernelTest, AUnitThatGoesAwayEndsTheConnection) {
    WaitHandle handle;
    ASSERT_EQ(kernel->GetHandles(&handle, 1), 1);
    kernel->HandleEvent(handle);
    EXPECT_TRUE(handlers.reports.empty());
    unit->Stop();
    kernel->HandleEvent(handle);
    EXPECT_EQ(handlers.reports, Reports{"kernel error 1"});
    EXPECT_STREQ(kernel->ErrorText(), "target is not responding");
}

} // namespace
