/*
 * Checks how a GuiLocation reads the engine's position texts, how it writes them back as a label,
 * where its stored fields stop growing and which differences between two locations count. Each
 * test builds its own objects and calls Parse, SetFile or AddLine on them directly, so there is no
 * shared state and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "debugger/gui/guilocation.h"

namespace {

TEST(GuiLocation, ParsesTheEngineTextsAndLabelsThemBack) {
    struct Case {
        const char *text;
        int valid, addressForm, count;
        const char *module;
        int line0, tail;
        const char *label;
    };
    // In "at <fir.c 27, 5, 9 1> in space 0" the three comma-separated parts give count 3, and the
    // number after the last blank is the tail, 1. A text without a line number leaves the first
    // line at 1. Of a number longer than nine digits the first nine are kept, so 12345678901
    // becomes 123456789. The libc.lib case parses its numbers but leaves them out of the label.
    const Case cases[] = {
        {"<main.c>", 1, 0, 1, "main.c", 1, 0, "<main.c 1 0>"},
        {"<fir.c 27>", 1, 0, 1, "fir.c", 27, 0, "<fir.c 27 0>"},
        {"<main.c 20, 3 2>", 1, 0, 2, "main.c", 20, 2, "<main.c 20, 3 2>"},
        {"at <fir.c 27, 5, 9 1> in space 0", 1, 0, 3, "fir.c", 27, 1, "<fir.c 27, 5, 9 1>"},
        {"<libc.lib 12, 40 0>", 1, 0, 2, "libc.lib", 12, 0, "<libc.lib>"},
        {"0x80000044 in space 0", 1, 1, 1, "", 1, 0, "0x80000044"},
        {"stopped somewhere", 0, 0, 1, "", 1, 0, "(No scope data)"},
        {"<big.c 12345678901, 2 7>", 1, 0, 2, "big.c", 123456789, 7, "<big.c 123456789, 2 7>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GuiLocation location;
        location.Parse(c.text, 0);
        EXPECT_EQ(location.valid, c.valid);
        EXPECT_EQ(location.addressForm, c.addressForm);
        EXPECT_EQ(location.count, c.count);
        EXPECT_EQ(location.entries[0].module, c.module);
        EXPECT_EQ(location.entries[0].line, c.line0);
        EXPECT_EQ(location.tail, c.tail);
        EXPECT_EQ(location.GetLabel(), c.label);
    }
}

TEST(GuiLocation, StaysWithinItsFields) {
    // 600 letters and 151 line numbers overrun both limits: the module is cut to 511 characters
    // and count stops at kMaxEntries.
    std::string text = "<" + std::string(600, 'm') + " 1";
    for (int i = 0; i < 150; ++i)
        text += ", 2";
    text += " 0>";
    GuiLocation location;
    location.Parse(text, 0);
    EXPECT_EQ(location.entries[0].module.size(), 511u);
    EXPECT_EQ(location.count, GuiLocation::kMaxEntries);
    EXPECT_LE(location.GetLabel().size(), 543u);
    location.AddLine(4);
    EXPECT_EQ(location.count, GuiLocation::kMaxEntries);

    GuiLocation address;
    address.Parse("0x" + std::string(400, '1'), 0);
    EXPECT_EQ(address.addressText.size(), 255u);
}

TEST(GuiLocation, AddsLinesUpToNinetyNineEntries) {
    GuiLocation location;
    location.SetFile("file");
    EXPECT_EQ(location.GetLabel(), "<file 1 0>");
    location.AddLine(7);
    EXPECT_EQ(location.GetLabel(), "<file 1, 7 0>");
    // Two entries exist here and each call adds one, so the loop ends at 99; the next AddLine must
    // change nothing.
    while (location.count < 99)
        location.AddLine(1);
    GuiLocation before = location;
    location.AddLine(5);
    EXPECT_FALSE(location.Differs(before));
    EXPECT_EQ(location.count, 99);
}

TEST(GuiLocation, TailsMatterForSourcePositionsOnly) {
    auto parse = [](const char *text) {
        GuiLocation location;
        location.Parse(text, 0);
        return location;
    };
    EXPECT_TRUE(parse("<m.c 1 0>").Differs(parse("<m.c 1 1>")));
    EXPECT_TRUE(parse("<m.c 1 0>").Differs(parse("<n.c 1 0>")));
    EXPECT_TRUE(parse("<m.c 1, 2 0>").Differs(parse("<m.c 1, 3 0>")));
    EXPECT_FALSE(parse("<m.c 1, 2 0>").Differs(parse("<m.c 1, 2 0>")));
    GuiLocation a = parse("0x10 x"), b = parse("0x10 y");
    // Both texts are addresses, so neither the unequal tails nor the words after the address make
    // a difference; another address does.
    b.tail = 4;
    EXPECT_FALSE(a.Differs(b));
    EXPECT_TRUE(a.Differs(parse("0x11")));
}

} // namespace
