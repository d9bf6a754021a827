/*
 * Counts calls and records their order to check that a ScopeExit runs its callable once when its
 * scope ends, normally or by an exception, and that later guards run first.
 */
#include "support/base/scopeexit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(ScopeExit, RunsOnceWhenTheScopeEndsNormally) {
    int runs = 0;
    {
        ScopeExit guard([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, RunsWhileAnExceptionTravelsThrough) {
    int runs = 0;
    auto body = [&] {
        ScopeExit guard([&] { ++runs; });
        throw std::runtime_error("leaving");
    };
    // The catch happens outside body, so guard is already destroyed when runs is read.
    EXPECT_THROW(body(), std::runtime_error);
    EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, GuardsEndInReverseOrder) {
    std::string order;
    {
        ScopeExit first([&] { order += "1"; });
        ScopeExit second([&] { order += "2"; });
    }
    EXPECT_EQ(order, "21");
}
