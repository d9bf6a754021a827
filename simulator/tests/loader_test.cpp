#include "simfixture.h"

namespace {
class Loader : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        DefaultMap(true); // the map has no ROM: the loaders make "ROM_default"
        err.Clear();
    }
    int Load(const std::string &file) {
        sim.bootFileName = file;
        return ExitStatus([&] { sim.LoadBootFile(); });
    }
    // Follows the three boot jumps from the start iptr.
    std::uint32_t FollowBootJumps() {
        std::uint32_t iptr = 0x7FFFFFFEu;
        for (int i = 0; i < 3; ++i) { // the top, the landing place, the ROM base
            sim.SetState(kTagIptr, iptr);
            int function = 0;
            std::uint32_t operand = 0;
            sim.FetchInstruction(&function, &operand);
            EXPECT_EQ(function, 0x00) << "a jump at step " << i;
            iptr = sim.GetState(kTagIptr) + operand;
        }
        return iptr;
    }
    TempDir dir;
};
} // namespace

TEST_F(Loader, HexTextImage) {
    ASSERT_EQ(Load(dir.Write("app.hex", "7FFFF000 01 02\n7FFFF010 ff\n")), -1) << err.Text();
    SimSegment *rom = sim.segments.FindByName("ROM_default");
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->attribute, kAttrRom);
    EXPECT_EQ(rom->base, 0x7FFFF000u);
    EXPECT_EQ(rom->size, 0x11u);
    EXPECT_EQ(sim.PeekByte(0x7FFFF000u), 0x01u);
    EXPECT_EQ(sim.PeekByte(0x7FFFF001u), 0x02u);
    EXPECT_EQ(sim.PeekByte(0x7FFFF010u), 0xFFu);
    EXPECT_EQ(sim.PeekByte(0x7FFFF002u), 0xCCu); // untouched bytes hold the undefined word
    EXPECT_EQ(err.Text(), "");
}

TEST_F(Loader, UpperCaseExtensionAndOtherNames) {
    ASSERT_EQ(Load(dir.Write("APP.HEX", "80000100 aa\n")), -1) << err.Text();
    EXPECT_EQ(sim.PeekByte(0x80000100u), 0xAAu); // inside RAM: no ROM segment is needed
    EXPECT_EQ(sim.segments.FindByName("ROM_default"), nullptr);
}

TEST_F(Loader, BinaryImagesJumpToTheirCode) {
    for (std::size_t size : {std::size_t(10), std::size_t(100 * 1024)}) {
        SCOPED_TRACE(size);
        Simulator fresh;
        std::swap(fresh.segments, sim.segments);
        sim.segments.FreeSegments();
        DefaultMap(true);
        std::string image = std::string("\x03hdr", 4);
        for (std::size_t i = 0; i < size; ++i)
            image.push_back(static_cast<char>(0x40 | (i % 16)));
        ASSERT_EQ(Load(dir.Write("app.btl", image)), -1) << err.Text();
        const MemoryConfig &m = sim.memoryConfig;
        EXPECT_EQ(m.romBase % 4, 0u);
        EXPECT_EQ(m.romBase + m.romSize - 1 >= 0x7FFFFFFCu, true);
        EXPECT_EQ(sim.PeekByte(m.romBase + 40), 0x40u);
        EXPECT_EQ(sim.PeekByte(m.romBase + 40 + static_cast<std::uint32_t>(size) - 1), 0x40u | ((size - 1) % 16));
        EXPECT_EQ(sim.PeekWord(0x7FFFFFF8u), 0x7FFFFFA8u);
        EXPECT_EQ(FollowBootJumps(), m.romBase + 40) << std::hex << m.romBase;
    }
}

TEST_F(Loader, Failures) {
    EXPECT_EQ(Load(dir.path + "/missing.btl"), 1);
    EXPECT_NE(err.Text().find("Cannot open boot file '" + dir.path + "/missing.btl'"), std::string::npos);
    err.Clear();
    EXPECT_EQ(Load(dir.Write("short.btl", std::string("\x09xy", 3))), 1);
    EXPECT_NE(err.Text().find("reading boot file, exiting .. \n"), std::string::npos);
    err.Clear();
    // An image larger than the positive address range cannot be placed below the ROM top; its size
    // must not be cut to 32 bits (a 4 GiB + 16 byte file would load as 16 bytes).
    std::string huge = dir.Write("huge.btl", std::string(1, '\0'));
    std::filesystem::resize_file(huge, (std::uintmax_t(1) << 32) + 17);
    EXPECT_EQ(Load(huge), 1);
    EXPECT_NE(err.Text().find("reading boot file, exiting .. \n"), std::string::npos);
    err.Clear();
    sim.bootFileName.clear();
    sim.memoryConfig.bootFileGiven = true;
    EXPECT_EQ(ExitStatus([&] { sim.LoadBootFile(); }), 1);
    EXPECT_NE(err.Text().find("boot filename not provided\n"), std::string::npos);
}
