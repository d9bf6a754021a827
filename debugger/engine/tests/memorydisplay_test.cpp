#include "debugger/engine/memorydisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/engine/cpucore.h"
#include "debugger/engine/tests/mapmemory.h"
#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "support/base/byteorder.h"

namespace {

class DisplayTest : public ::testing::Test {
  protected:
    DisplayTest() {
        // RAM 0x80000000..0x80000FFF, a DATA segment right after it, a DEVICE segment after that.
        Add("ram", 0x80000000u, 0x1000, "RAM");
        Add("data", 0x80001000u, 0x100, "DATA");
        Add("dev", 0x80001100u, 0x100, "DEVICE");
        memory.Put(0x80000000u, {0x78, 0x56, 0x34, 0x12, 0xF0, 0xFF, 0x01, 0x80, 'H', 'i', '!', 0x00, 0x01,
                                 'o', 'k', 0x00});
    }
    void Add(const char *name, std::uint32_t low, std::uint32_t size, const char *attribute) {
        auto *segment = new MemorySegment(name, low, size);
        segment->SetAttribute(attribute);
        segments.Append(segment);
    }
    std::string Show(const DisplayRequest &request, const LocateFunction &locate = {}) {
        DisplayResult result;
        EXPECT_TRUE(DisplayMemory(memory, segments, request, core.get(), locate, &result));
        last = result;
        return result.text;
    }
    static DisplayRequest At(std::uint32_t address, std::int32_t num = 1) {
        DisplayRequest r;
        r.address = address;
        r.num = num;
        return r;
    }

    MemorySegmentList segments;
    MapMemory memory;
    std::unique_ptr<CpuCore> core = CpuCore::Create(2);
    DisplayResult last;
};

} // namespace

TEST_F(DisplayTest, RowsColumnsAndTheRegion) {
    EXPECT_EQ(Show(At(0x80000000u)), "0x80000000 0x12345678 \n");
    EXPECT_TRUE(last.hasValue);
    EXPECT_EQ(last.value, 0x12345678u);

    DisplayRequest r = At(0x80000000u, 4);
    r.columns = 4;
    EXPECT_EQ(Show(r), "0x80000000 0x12345678 0x8001fff0 0x00216948 0x006b6f01 \n");
    r.columns = 3;
    EXPECT_EQ(Show(r), "0x80000000 0x12345678 0x8001fff0 0x00216948 \n0x8000000c 0x006b6f01 \n");
    EXPECT_EQ(last.value, 0x006b6f01u);

    // The start is aligned down to the element size.
    EXPECT_EQ(Show(At(0x80000002u, 2)), "0x80000000 0x12345678 \n0x80000004 0x8001fff0 \n");

    // prenum elements before the address.
    r = At(0x80000008u, 1);
    r.prenum = 2;
    EXPECT_EQ(Show(r), "0x80000000 0x12345678 \n0x80000004 0x8001fff0 \n0x80000008 0x00216948 \n");
    // ... but never below the region.
    r.prenum = 100;
    int peeks = memory.peeks;
    EXPECT_EQ(Show(r).substr(0, 11), "0x80000000 ");
    EXPECT_EQ(memory.peeks, peeks + 1); // every display is one read

    r = At(0x80000000u, 1);
    r.noAddress = true;
    EXPECT_EQ(Show(r), "0x12345678 \n");
}

TEST_F(DisplayTest, TheRegionJoinsAdjacentMemoryAndStopsAtDevices) {
    // RAM and DATA join: 8 bytes across their border.
    EXPECT_EQ(Show(At(0x80000FFCu, 2)), "0x80000ffc 0x00000000 \n0x80001000 0x00000000 \n");
    // The DEVICE segment is left out: a range running into it is cut.
    EXPECT_EQ(Show(At(0x800010F8u, 4)), "0x800010f8 0x00000000 \n0x800010fc 0x00000000 \n");
    // A huge count is clipped to the region, never wrapped.
    DisplayRequest r = At(0x800010FCu, 0x7FFFFFFF);
    r.prenum = 0x7FFFFFFF;
    Show(r);
    EXPECT_EQ(memory.lastLength, 0x1100u);
    r = At(0x800010FCu, 0x7FFFFFFF);
    r.size = 8;
    r.format = kFormatFloat;
    EXPECT_EQ(Show(r), ""); // fewer bytes than one element
    // No memory, or only device memory, at the address.
    DisplayResult result;
    EXPECT_FALSE(DisplayMemory(memory, segments, At(0x80001100u), core.get(), {}, &result));
    EXPECT_FALSE(DisplayMemory(memory, segments, At(0x00001000u), core.get(), {}, &result));
}

TEST_F(DisplayTest, EveryFormatAndSize) {
    memory.Put(0x80000020u, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF});
    struct Case {
        std::uint32_t address;
        std::int32_t num;
        int size;
        int format;
        const char *text;
    };
    const Case cases[] = {
        {0x80000004u, 2, 1, kFormatHex, "0x80000004 0xf0 \n0x80000005 0xff \n"},
        {0x80000004u, 2, 1, kFormatSigned, "0x80000004  -16 \n0x80000005   -1 \n"},
        {0x80000004u, 2, 1, kFormatUnsigned, "0x80000004 240 \n0x80000005 255 \n"},
        {0x80000004u, 1, 1, kFormatOctal, "0x80000004 0360 \n"},
        {0x80000004u, 1, 1, kFormatBinary, "0x80000004 11110000 \n"},
        {0x80000004u, 1, 2, kFormatHex, "0x80000004 0xfff0 \n"},
        {0x80000004u, 1, 2, kFormatSigned, "0x80000004    -16 \n"},
        {0x80000004u, 1, 2, kFormatUnsigned, "0x80000004 65520 \n"},
        {0x80000004u, 1, 2, kFormatOctal, "0x80000004 0177760 \n"},
        {0x80000004u, 1, 2, kFormatBinary, "0x80000004 1111111111110000 \n"},
        {0x80000004u, 1, 4, kFormatSigned, "0x80000004 -2147352592 \n"},
        {0x80000004u, 1, 4, kFormatUnsigned, "0x80000004 2147614704 \n"},
        {0x80000004u, 1, 4, kFormatOctal, "0x80000004 020000377760 \n"},
        {0x80000004u, 1, 4, kFormatBinary, "0x80000004 10000000000000011111111111110000 \n"},
        {0x80000004u, 1, 4, kFormatStatement, "0x80000004 0x8001fff0 \n"},
        {0x80000008u, 2, 4, kFormatChar, "0x80000008 Hi!.\n0x8000000c .ok.\n"},
        {0x80000008u, 4, 1, kFormatChar, "0x80000008 H\n0x80000009 i\n0x8000000a !\n0x8000000b .\n"},
        {0x80000020u, 1, 4, kFormatFloat, "0x80000020               1 \n"},
        {0x80000024u, 1, 8, kFormatFloat, "0x80000024              -1 \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DisplayRequest r = At(c.address, c.num);
        r.size = c.size;
        r.format = c.format;
        EXPECT_EQ(Show(r), c.text);
    }
}

TEST_F(DisplayTest, InstructionsAndStrings) {
    memory.Put(0x80000100u, {0x21, 0xF0, 0x60, 0xB0, 0x21, 0x27, 0xFC, 0x20, 0x05});
    DisplayRequest r = At(0x80000100u, 8);
    r.kind = DisplayRequest::kInstructions;
    EXPECT_EQ(Show(r), "0x80000100 seterr\n"
                       "0x80000102 ajw   -16\n"
                       "0x80000104 lddevid not supported on C2 core\n"
                       "0x80000107 pfix  0\n");
    // Byte counts, not aligned; a last instruction cut by the count ends inside its prefix.
    r = At(0x80000101u, 2);
    r.kind = DisplayRequest::kInstructions;
    r.prenum = 1;
    r.noAddress = true;
    EXPECT_EQ(Show(r), " seterr\n pfix  -16\n");

    // Jump targets are annotated with their location unless hidden.
    r = At(0x80000108u, 1);
    r.kind = DisplayRequest::kInstructions;
    LocateFunction locate = [](std::uint32_t address, std::string *location, std::string *function) {
        if (address != 0x8000010Eu) {
            return false;
        }
        *location = "main.c:12";
        *function = "main";
        return true;
    };
    EXPECT_EQ(Show(r, locate), "0x80000108 j     0x8000010e    ## main.c:12 in main\n");
    r.hide = true;
    EXPECT_EQ(Show(r, locate), "0x80000108 j     0x8000010e\n");
    r = At(0x80000004u, 1);
    r.format = kFormatStatement;
    memory.Put(0x80000004u, {0x0E, 0x01, 0x00, 0x80});
    EXPECT_EQ(Show(r, locate), "0x80000004 0x8000010e main.c:12 in main() \n");

    // Strings: the runs of printable bytes; the byte after the last one asked for is not shown.
    r = At(0x80000008u, 7);
    r.kind = DisplayRequest::kString;
    EXPECT_EQ(Show(r), "0x80000008 \"Hi!\"\n0x8000000d \"ok\"\n");
    r.num = 6;
    EXPECT_EQ(Show(r), "0x80000008 \"Hi!\"\n0x8000000d \"o\"\n");
    r.noAddress = true;
    EXPECT_EQ(Show(r), "\"Hi!\"\n\"o\"\n");

    // At the end of the region there is no byte after the last one asked for: every byte asked
    // for is shown.
    memory.Put(0x800010FEu, {'x', 'y'});
    r = At(0x800010FEu, 2);
    r.kind = DisplayRequest::kString;
    EXPECT_EQ(Show(r), "0x800010fe \"xy\"\n");
    r = At(0x800010FFu, 100);
    r.kind = DisplayRequest::kString;
    r.prenum = 1;
    EXPECT_EQ(Show(r), "0x800010fe \"xy\"\n");
}
