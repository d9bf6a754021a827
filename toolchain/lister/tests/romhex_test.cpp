/*
 * Tests listromhex on ROM hex images made by romhexgen: which kind it detects, what it puts in the
 * result record and when it fails. ListRomHex wraps the text in a temporary file and a seekable
 * handle, then returns the function's answer and, on request, the number of reports. An answer of
 * 1 or 2 names the kind, 0 means no match and -1 a failure.
 */
#include "toolchain/lister/lister.h"

#include "tests/tools/romhexgen/romhexgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

void Silent(int, const char *, void *data) { ++*static_cast<int *>(data); }

// Runs listromhex over the text as the lister's input handle does.
int ListRomHex(const std::string &text, int kind, RomHexResult *result, int *reports = nullptr) {
    std::FILE *file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    AioBoundedSeek bounded;
    bounded.seek = aioboundedseekhook;
    int count = 0;
    AioHandle *in = nullptr;
    aioopenfile(&in, file, nullptr, nullptr, Silent, &count, &bounded);
    int answer = listromhex(in, nullptr, kind, 0, result);
    // The handle is closed while file, bounded and count still exist, as it was given pointers to
    // them.
    aioclose(in);
    std::fclose(file);
    if (reports != nullptr)
        *reports = count;
    return answer;
}

romhexgen::Options C1() {
    romhexgen::Options options;
    options.core = isa::CoreFamily::C1;
    return options;
}

} // namespace

TEST(RomHex, KindDetectionAndShapeChecks) {
    auto with = [](auto change) {
        romhexgen::Options options;
        change(options);
        return romhexgen::Image(options);
    };
    struct Case {
        const char *what;
        std::string text;
        int detected;
    } cases[] = {
        {"C4", romhexgen::Image({}), 2},
        {"C1", romhexgen::Image(C1()), 1},
        {"three boot lines", with([](auto &o) { o.bootlines = 3; }), 2},
        {"short last run", with([](auto &o) { o.shortrun = true; }), 0},
        {"not at the top", with([](auto &o) { o.nottop = true; }), 0},
        {"forward final jump", with([](auto &o) { o.forward = true; }), 0},
        {"entry line missing", with([](auto &o) { o.noentry = true; }), -1},
        {"plain text", "A text file.\n\tIt has two lines.\n", 0},
        {"no lines", "", 0},
        {"one long line", std::string(100000, '7') + "\n", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ListRomHex(c.text, 0, nullptr), c.detected) << c.what;
        // A detected kind is confirmed by asking for it by number. 3 - detected gives the other
        // one (1 for 2, 2 for 1), which must answer 0 and not a failure.
        if (c.detected > 0) {
            EXPECT_EQ(ListRomHex(c.text, c.detected, nullptr), c.detected) << c.what;
            EXPECT_EQ(ListRomHex(c.text, 3 - c.detected, nullptr), 0) << c.what;
        }
    }
}

TEST(RomHex, ResultRecord) {
    RomHexResult result{};
    ASSERT_EQ(ListRomHex(romhexgen::Image({}), 2, &result), 2);
    EXPECT_EQ(result.heapsize, 0x00012345u);
    EXPECT_EQ(result.heapbase, 0x80010000u);
    EXPECT_EQ(result.stacksize, 0x00000600u);
    EXPECT_EQ(result.stackbase, 0x80020000u);
    EXPECT_EQ(result.staticsize, 0x00001234u);
    EXPECT_EQ(result.staticbase, 0x80030000u);
    // The name is read as a C string at offset 40 of the boot block, so this also needs its
    // terminating null byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(result.bootblock + 40)), "prog.lku");
    EXPECT_EQ(result.minimum, 0x7FFF0000u);
    // Contiguous last four lines: the maximum is the address before the bootstrap "ldc".
    EXPECT_EQ(result.codesize, 0x7FFFFFBAll - 0x7FFF0000 + 1);

    // The last code line among the last four, apart from the boot area: its last address.
    romhexgen::Options split;
    split.bootlines = 3;
    ASSERT_EQ(ListRomHex(romhexgen::Image(split), 2, &result), 2);
    EXPECT_EQ(result.codesize, 0x21);
}

TEST(RomHex, MissingEntryLineIsAFailure) {
    romhexgen::Options options;
    options.noentry = true;
    int reports = 0;
    // Asked for kind 2 directly, an image without its entry line gives -1 and exactly one report,
    // unlike a wrong shape, which answers 0 in the table above.
    EXPECT_EQ(ListRomHex(romhexgen::Image(options), 2, nullptr, &reports), -1);
    EXPECT_EQ(reports, 1);
}
