#include "simfixture.h"
#include "simulator/bootfile.h"
#include "support/base/userfile.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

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
    EXPECT_NE(err.Text().find("reading boot file, exiting .. " + huge + ": it is larger than 67108864 bytes\n"),
              std::string::npos)
        << err.Text();
    err.Clear();
    // What is no regular file is refused before anything is read: /dev/zero would be read without
    // end, a named pipe would wait for a writer.
    const std::string pipe = dir.path + "/pipe.hex";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"/dev/zero", "it is a device, not a regular file"},
        {pipe, "it is a named pipe, not a regular file"},
        {dir.path, "it is a directory"},
    };
    for (const auto &[name, why] : refused) {
        EXPECT_EQ(Load(name), 1) << name;
        EXPECT_NE(err.Text().find("Cannot open boot file '" + name + "': " + why + "\n"), std::string::npos)
            << err.Text();
        err.Clear();
    }
    sim.bootFileName.clear();
    sim.memoryConfig.bootFileGiven = true;
    EXPECT_EQ(ExitStatus([&] { sim.LoadBootFile(); }), 1);
    EXPECT_NE(err.Text().find("boot filename not provided\n"), std::string::npos);
}

// Hex boot files that cannot be loaded as written: each is refused whole, naming the file and the
// line, and nothing of it reaches memory.
TEST_F(Loader, HexFilesThatCannotBeLoadedAreRefusedWhole) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"7FFFF000 01\n17FFFF000 02\n", "line 2: address 17FFFF000 has more than 32 bits"},
        {"7FFFF000 01 100\n", "line 1: byte value 100 is above ff"},
        {"7FFFF000 01 1FFFFFFFFF\n", "line 1: byte value 1FFFFFFFFF is above ff"},
        {"7FFFF000 01 zz 02\n", "line 1: 'zz' is not a hexadecimal number"},
        {"7FFFF000 01 0x02\n", "line 1: '0x02' is not a hexadecimal number"},
        {"\n7FFFF000 01\n\nnot hex\n", "line 4: 'not' is not a hexadecimal number"},
        {"7FFFFFFE 01 02 03\n", "line 1: bytes run past 7fffffff"},
        {"7FFFFFFF 01\n7FFFFFFF 01 02\n", "line 2: bytes run past 7fffffff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        err.Clear();
        std::string file = dir.Write("bad.hex", c.text);
        EXPECT_EQ(Load(file), 1);
        EXPECT_NE(err.Text().find("boot file '" + file + "' " + c.message + "\n"), std::string::npos) << err.Text();
        EXPECT_EQ(sim.segments.FindByName("ROM_default"), nullptr);
    }
}

// Lines that no segment holds and the ROM cannot take: the file and the line are named, and no
// ROM is made for them.
TEST_F(Loader, HexLinesOutsideTheMemoryMapAreRefused) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"FFFFFFFF 01\n", "line 1: bytes at ffffffff to ffffffff lie outside the memory map"},
        {"7FFFF000 01\n\nF0000000 02 03\n", "line 3: bytes at f0000000 to f0000001 lie outside the memory map"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        err.Clear();
        std::string file = dir.Write("outside.hex", c.text);
        EXPECT_EQ(Load(file), 1);
        EXPECT_NE(err.Text().find("boot file '" + file + "' " + c.message + "\n"), std::string::npos) << err.Text();
        EXPECT_EQ(sim.segments.FindByName("ROM_default"), nullptr);
    }
}

// Lines in RAM go to RAM; only the others make the ROM, which then spans them alone.
TEST_F(Loader, TheRomSpansOnlyTheLinesOutsideTheMap) {
    ASSERT_EQ(Load(dir.Write("mixed.hex", "80000100 aa\n7FFFFFF0 01 02\n")), -1) << err.Text();
    SimSegment *rom = sim.segments.FindByName("ROM_default");
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->base, 0x7FFFFFF0u);
    EXPECT_EQ(rom->size, 2u);
    EXPECT_EQ(sim.PeekByte(0x80000100u), 0xAAu);
    EXPECT_EQ(sim.PeekByte(0x7FFFFFF1u), 0x02u);
}

TEST(HexBootText, LinesAddressesAndBytes) {
    HexBootImage image;
    HexBootError error;
    // Blanks, tabs and carriage returns separate; a line with only an address or nothing loads
    // nothing; an image in on-chip memory may run up to the top and on from address 0.
    ASSERT_TRUE(ParseHexBootText("  7ffffffe\t0a  Bc\r\n80000000\n\nFFFFFFFF 1 2\n7FFFFFFF ff", image, error))
        << error.reason;
    ASSERT_EQ(image.lines.size(), 3u);
    EXPECT_EQ(image.lines[0].address, 0x7FFFFFFEu);
    EXPECT_EQ(image.lines[0].count, 2u);
    EXPECT_EQ(image.lines[1].address, 0xFFFFFFFFu);
    EXPECT_EQ(image.lines[1].first, 2u);
    EXPECT_EQ(image.lines[2].address, 0x7FFFFFFFu);
    EXPECT_EQ(image.bytes, (std::vector<unsigned char>{0x0A, 0xBC, 0x01, 0x02, 0xFF}));
    EXPECT_TRUE(ParseHexBootText("", image, error));
    EXPECT_TRUE(image.lines.empty());
}

// Ctrl-C or SIGTERM while a boot file is read: the break handler gives up the read, and the run
// ends as a break ends it (status 1), without a failure of the file reported.
TEST_F(Loader, ABreakGivesUpTheReadOfTheBootFile) {
    std::string text;
    for (int line = 0; line < 4000; ++line)
        text += "7FFF0000 01 02 03 04\n";
    const std::string file = dir.Write("long.hex", text);
    g_breakRequested = 1;
    InterruptUserFileReads();
    const int status = Load(file);
    ResumeUserFileReads();
    g_breakRequested = 0;
    EXPECT_EQ(status, 1) << err.Text();
    EXPECT_EQ(err.Text().find("FATAL"), std::string::npos) << err.Text();
}
