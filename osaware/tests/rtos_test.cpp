#include "osaware/rtos.h"

#include <gtest/gtest.h>

TEST(KernelAwareness, NoRunTimeSystemIsSupportedYet) {
    EXPECT_EQ(CreateRTOSIF(nullptr, "c2ko44", 0), nullptr);
    DeleteRTOSIF(nullptr);
}
