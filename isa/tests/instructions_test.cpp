/*
 * Checks the instruction tables through their public functions: the direct names, the membership
 * of operate rows in the lists, and the binary search. The tests share no state, so each can run
 * alone. Exact row counts and sample rows pin the tables down, so adding or removing a row in a
 * counted list means changing the number here.
 */
#include "isa/instructions.h"

#include <gtest/gtest.h>

#include <string>

using namespace isa;

TEST(InstructionTables, DirectNamesDifferOnlyInTheCallFunction) {
    for (int f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        if (f == kCall) {
            EXPECT_STREQ(DirectName(CoreFamily::C1, f), "fcall");
            EXPECT_STREQ(DirectName(CoreFamily::C2, f), "call");
        } else {
            EXPECT_STREQ(DirectName(CoreFamily::C1, f), DirectName(CoreFamily::C2, f));
        }
    }
    EXPECT_STREQ(DirectName(CoreFamily::C4, kPfix), "pfix");
    EXPECT_STREQ(DirectName(CoreFamily::C2, kOpr), "opr");
    // -1 and 16 lie just outside the sixteen functions and must give null instead of reading
    // beyond the names.
    EXPECT_EQ(DirectName(CoreFamily::C2, -1), nullptr);
    EXPECT_EQ(DirectName(CoreFamily::C2, 16), nullptr);
}

TEST(InstructionTables, EachListTakesOnlyItsOwnRows) {
    // The C4 core shares the C2 rows.
    EXPECT_EQ(OperateRows(CoreFamily::C4).data(), OperateRows(CoreFamily::C2).data());
    EXPECT_EQ(OperateView(CoreFamily::C1, kListerList).size(), 64u);
    EXPECT_EQ(OperateView(CoreFamily::C1, kDisassemblerList).size(), 64u);
    EXPECT_EQ(OperateView(CoreFamily::C2, kListerList).size(), 270u);
    EXPECT_EQ(OperateView(CoreFamily::C2, kDisassemblerList).size(), 159u);

    struct Case {
        std::int32_t code;
        const char *name;
        unsigned lists;
    };
    // The samples mix negative and positive codes, and rows of both lists with rows of the lister
    // alone. The mask is compared as a whole, so an extra list bit fails as well as a missing one.
    const Case cases[] = {
        {-0x84, "ldprodid", kDisassemblerList | kListerList},
        {-0x2C, "devmove", kDisassemblerList | kListerList},
        {-0x30, "fdca", kListerList},
        {0x24, "testlde", kDisassemblerList | kListerList},
        {0x7A, "timerdisableh", kListerList},
        {0x17C, "lddevid", kDisassemblerList | kListerList},
        {0x1FF, "start", kListerList},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OperateRow *row = FindOperate(OperateRows(CoreFamily::C2), c.code);
        // The fatal form ends the test here, because the next checks dereference the row.
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->lists, c.lists);
    }
}

TEST(InstructionTables, SearchFindsBothEndsAndMissesGaps) {
    auto c2 = OperateRows(CoreFamily::C2);
    EXPECT_EQ(FindOperate(c2, c2.front().code), &c2.front());
    EXPECT_EQ(FindOperate(c2, c2.back().code), &c2.back());
    // 0x11 is a gap inside the table, while -0x85 and 0x200 are the direct neighbours of the
    // existing codes -0x84 and 0x1FF. A search that returned the nearest row would fail on them.
    EXPECT_EQ(FindOperate(c2, 0x11), nullptr);
    EXPECT_EQ(FindOperate(c2, -0x85), nullptr);
    EXPECT_EQ(FindOperate(c2, 0x200), nullptr);
    EXPECT_EQ(FindOperate({}, 0), nullptr);

    auto view = OperateView(CoreFamily::C2, kDisassemblerList);
    // 0x7A exists among the C2 rows but belongs to the lister alone, so a view of the disassembler
    // list must miss it. The view keeps the code order, which lets the same binary search work on
    // it.
    EXPECT_EQ(FindOperate(view, 0x7A), nullptr);
    ASSERT_NE(FindOperate(view, 0x10), nullptr);
    EXPECT_STREQ(FindOperate(view, 0x10)->name, "seterr");

    auto c1 = OperateRows(CoreFamily::C1);
    EXPECT_STREQ(FindOperate(c1, 0xD)->name, "jab");
    EXPECT_EQ(FindOperate(c1, 0x40), nullptr);
    EXPECT_EQ(FindOperate(c1, -1), nullptr);
}
