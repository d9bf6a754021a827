#include "isa/instructions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace isa;

// The simulator names the operate codes of its own instruction set: the integer operations, the
// channel, interrupt and trap instructions, long arithmetic and bit operations, partword, device
// and block moves, processes, timers, queues and shadow registers, and ten codes it names without
// implementing them. It has no name at 0x24 and names `devmove` at -44 only.
TEST(SimulatorView, NamesItsOwnInstructionSet) {
    std::vector<OperateRow> view = OperateView(CoreFamily::C2, kSimulatorList);
    EXPECT_EQ(view.size(), 168u);
    std::set<std::string> names;
    for (const OperateRow &row : view) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        EXPECT_GE(row.code, -132);
        EXPECT_LE(row.code, 380);
    }
    auto name = [&](std::int32_t code) -> std::string {
        const OperateRow *row = FindOperate(view, code);
        return row ? row->name : "";
    };
    EXPECT_EQ(name(0x24), "");
    EXPECT_EQ(name(-44), "devmove");
    struct Named {
        std::int32_t code;
        const char *name;
    };
    for (Named n : {Named{7, "in"}, Named{0xB, "out"}, Named{0xE, "outbyte"}, Named{0xF, "outword"},
                    Named{18, "resetch"}, Named{122, "timerdisableh"}, Named{123, "timerdisablel"},
                    Named{124, "timerenableh"}, Named{125, "timerenablel"}, Named{132, "fpstnldb"},
                    Named{138, "fpldnldb"}, Named{177, "break"}, Named{178, "clrj0break"},
                    Named{179, "setj0break"}, Named{180, "testj0break"}, Named{-132, "ldprodid"},
                    Named{-5, "tret"}, Named{380, "lddevid"}, Named{0x6C, "postnormsn"},
                    Named{0x7E, "ldmemstartval"}})
        EXPECT_EQ(name(n.code), n.name);
    // The codes the simulator names but the disassembler does not.
    int simulatorOnly = 0;
    for (const OperateRow &row : view)
        simulatorOnly += !(row.lists & kDisassemblerList);
    EXPECT_EQ(simulatorOnly, 10);
    EXPECT_EQ(OperateView(CoreFamily::C1, kSimulatorList).size(), 64u);
}

TEST(ListerTables, VariantAndFloatingPointEntries) {
    std::vector<OperateRow> variant = C1VariantRows();
    ASSERT_EQ(variant.size(), 64u);
    auto c1 = OperateRows(CoreFamily::C1);
    int changed = 0;
    for (std::size_t i = 0; i < variant.size(); ++i) {
        EXPECT_EQ(variant[i].code, c1[i].code);
        changed += std::string(variant[i].name) != c1[i].name;
    }
    EXPECT_EQ(changed, 14);
    EXPECT_STREQ(FindOperate(variant, 0xE)->name, "ldgptr");
    EXPECT_STREQ(FindOperate(variant, 0x3D)->name, "dead7");
    EXPECT_STREQ(FindOperate(variant, 0x3C)->name, "ldprodid");

    auto entries = FloatingPointEntryRows();
    EXPECT_EQ(entries.size(), 19u);
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].code, entries[i].code);
    EXPECT_STREQ(FindOperate(entries, 0x22)->name, "fpurn");
    EXPECT_STREQ(FindOperate(entries, 0x9C)->name, "fpuclrerr");
    EXPECT_EQ(FindOperate(entries, 0xC), nullptr);
}
