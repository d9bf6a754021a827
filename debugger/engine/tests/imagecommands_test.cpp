/*
 * Runs the dump, fill, core, copy and compare commands through a test front end and checks the
 * files they write, the memory and registers they change, and the exact error texts. The fixture
 * builds space 0 with a known byte pattern. Most tests write that space to files in a scratch
 * directory, load them into a second space and let compare or a direct peek judge the result.
 * Commands such as fill and dump act on the current space, which a plain core or a core load
 * changes, so the order of commands within a test matters. Refused commands are also checked for
 * what they leave behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/base/searchpath.h"
#include "tests/tools/filesizelimit.h"
#include "support/cl/cl.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRam = 0x80000000u;
constexpr std::uint32_t kRamSize = 0xA000; // 40,960 bytes

// Each test runs in a fresh working directory with one core dump (space 0) of a C2 core whose RAM
// at 0x80000000 holds a known pattern, with two of its cpu registers set.
class ImageCommandsTest : public testing::Test {
  protected:
    void SetUp() override {
        home = fs::current_path();
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // string, and tmpl holds the real directory name afterwards.
        std::string tmpl = (fs::temp_directory_path() / "imagecmds.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The tests use bare file names, and some count the entries of the current directory, so
        // each needs an empty one of its own.
        fs::current_path(dir);
        // The toolset's start-up procedures, among them `processor`, which core-dump scripts run.
        const char *source = std::getenv("QP44_TEST_SRC");
        // Stops the set-up before a null pointer is added to a std::string in the include command.
        ASSERT_NE(source, nullptr);
        Ok(std::string("include ") + source + "/stdcfg/qp44run.cfg");
        MakeDump();
        pattern.resize(kRamSize);
        // Byte i is 7i + 13(i / 256) + 1, modulo 256: offsets 0 to 3 hold 01 08 0f 16, while
        // offset 0x100 holds 0e. Each 256-byte page of the RAM starts with a different value, so
        // data loaded a page or more away from its place does not match.
        for (std::uint32_t i = 0; i < kRamSize; ++i)
            pattern[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13 + 1);
        Space(0)->memory->PokeBytes(kRam, kRamSize, pattern.data(), 0);
        // These two values differ from those of a space fresh from MakeDump, so compare reports
        // two registers until they are loaded, copied or set there too.
        Space(0)->registerInterface->SetRegister("iptr", 0x80000200u);
        Space(0)->registerInterface->SetRegister("areg", 5);
    }
    void TearDown() override {
        // Leaves the scratch directory before deleting it, so the process is not left in a
        // directory that is gone.
        fs::current_path(home);
        fs::remove_all(dir);
        // The variable and the search directories are not members of the fixture, so they are
        // cleared here to keep them from reaching the next test.
        clremovevariable("CPUType");
        ClearSearchDirectories();
    }

    // A new core dump with the same RAM, a DEVICE segment, the C2 cpu registers and one device
    // register; its spaceid.
    int MakeDump() {
        // Creating the space also makes it the current one, so the commands below, and those a
        // test runs after MakeDump, apply to the new space.
        int id = Result("core");
        Ok("processor qp44c2");
        Ok("memory ram 0x80000000 " + std::to_string(kRamSize) + " RAM");
        Ok("memory dev 0x20000000 64 DEVICE");
        Ok("register uart 0x20000000");
        return id;
    }
    AddressSpace *Space(int id) { return Spaces().Find(id); }

    // Ok returns the text a command printed and Result its integer value. Running compare through
    // both shows the difference: Ok gives the list of differences, Result gives 0 or 1.
    std::string Ok(const std::string &text) { return frontEnd.Ok(text); }
    std::string Fails(const std::string &text) { return frontEnd.Fails(text); }
    int Result(const std::string &text) { return frontEnd.Result(text); }
    // Reads in binary mode so that line ends and image bytes are compared unchanged. A file that
    // cannot be opened gives an empty string.
    static std::string ReadFile(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string &name, const std::string &text) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the next command reads it.
        std::ofstream(name, std::ios::binary) << text;
    }
    // A result of 0 means that the shell ran and its last command succeeded.
    static int Shell(const std::string &command) { return std::system(command.c_str()); }

    fs::path home;
    fs::path dir;
    std::vector<unsigned char> pattern;
    TestFrontEnd frontEnd;
};

TEST_F(ImageCommandsTest, DumpAndFillEveryKind) {
    Ok("dump -s f.srec 0x80000000 40000");
    Ok("dump f.hex 0x80000000 40000");
    Ok("dump -b f.bin 0x80000000 40000");
    Ok("dump -d -h f2.hex 0x80000000 40000");
    // Hex is the default kind, so naming it with -h, here together with -d, must give the same
    // bytes as no option.
    EXPECT_EQ(ReadFile("f2.hex"), ReadFile("f.hex"));
    EXPECT_EQ(ReadFile("f.bin"), std::string(pattern.begin(), pattern.begin() + 40000));
    std::string srec = ReadFile("f.srec");
    std::size_t pairs = 0;
    // A long S-record dump is written in pieces, each with its own S0 line; 40,000 bytes give
    // three.
    for (std::size_t at = srec.find("S0030000FC\n"); at != std::string::npos;
         at = srec.find("S0030000FC\n", at + 1))
        ++pairs;
    EXPECT_EQ(pairs, 3u);

    int second = MakeDump();
    Ok("fill -s f.srec");
    // The first 40,000 bytes arrived; the 960 bytes after them were not in the file.
    std::string differences = Ok("compare 0 " + std::to_string(second));
    EXPECT_EQ(differences.substr(0, differences.find('\n')), "address 80009c40 different");
    // Fresh RAM reads 0, so a tail byte whose pattern value is 0 is equal in both spaces and
    // prints no line. The expected count is 40,960 - 40,000 = 960, less those zeros, plus the
    // lines for iptr and areg.
    auto zero = std::count(pattern.begin() + 40000, pattern.end(), 0);
    EXPECT_EQ(std::count(differences.begin(), differences.end(), '\n'), 960 - zero + 2); // and two registers
    const struct {
        const char *command;
        // Where the data must land, as an offset from kRam. For S-records and hex, -a is added to
        // the addresses in the file; for binary, which has none, it is the address itself. The
        // third row also shows that a later kind option replaces an earlier one. The largest
        // offset still fits: 0x300 + 40,000 = 40,768, below 40,960.
        std::uint32_t at;
    } fills[] = {{"fill -s -a 0x100 f.srec", 0x100},
                 {"fill -h f.hex -a 0x200", 0x200},
                 {"fill -hex -address 0x80000300 -binary f.bin", 0x300},
                 {"fill -d f.hex", 0}};
    for (const auto &f : fills) {
        SCOPED_TRACE(f.command);
        std::vector<unsigned char> got(40000);
        // Clears what the previous fill loaded, so that a fill which does nothing cannot pass on
        // old bytes.
        Space(second)->memory->MemSet(kRam, kRamSize, 0, 0);
        Ok(f.command);
        Space(second)->memory->PeekBytes(kRam + f.at, 40000, got.data(), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pattern.begin()));
    }
}

TEST_F(ImageCommandsTest, PeerToolsReadAndWriteOurFiles) {
    Ok("dump -s f.srec 0x80000000 40000");
    Ok("dump -h f.hex 0x80000000 40000");
    Ok("dump -b f.bin 0x80000000 40000");
    // objcopy reads the S-records once the pieces are joined under one S0 and one S9.
    ASSERT_EQ(Shell("{ head -n 1 f.srec; grep -v -e '^S0' -e '^S9' f.srec; echo S9030000FC; } > j.srec && "
                    "objcopy -I srec -O binary j.srec j.bin"),
              0);
    EXPECT_EQ(ReadFile("j.bin"), ReadFile("f.bin"));
    // xxd seeks to each line's address, so the negative offset moves 0x80000000 to the start of
    // the output file. The column count matches the 32 values of a dump line.
    ASSERT_EQ(Shell("xxd -r -c 32 -s -0x80000000 f.hex > x.bin"), 0);
    EXPECT_EQ(ReadFile("x.bin"), ReadFile("f.bin"));

    // od's lines load into a second dump with the same segment.
    Ok("dump -b all.bin 0x80000000 40960");
    // Without -v, od replaces repeated lines with an asterisk. Its addresses start at 0, which is
    // why the fill below adds 0x80000000.
    ASSERT_EQ(Shell("od -A x -t x1 -v all.bin > od.hex"), 0);
    int second = MakeDump();
    Ok("fill -h -a 0x80000000 od.hex");
    // The od file carries memory alone, so the two registers from SetUp are set by hand before
    // compare can find no difference.
    Space(second)->registerInterface->SetRegister("iptr", 0x80000200u);
    Space(second)->registerInterface->SetRegister("areg", 5);
    EXPECT_EQ(Ok("compare 0 " + std::to_string(second)), "");

    // objcopy's own S-records: refused as they are, loaded once normalised.
    ASSERT_EQ(Shell("objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x80000000 f.bin t.srec"),
              0);
    EXPECT_EQ(Fails("fill -s t.srec"), "fill error-incorrect file format : t.srec is not an srecord file");
    // Swaps objcopy's header for the plain S0 line and drops its S7 end record. No S9 is added, so
    // the fill must also accept a file that ends after its data.
    ASSERT_EQ(Shell("{ echo S0030000FC; grep -v -e '^S0' -e '^S7' t.srec; } > n.srec"), 0);
    Ok("fill -s n.srec");
}

TEST_F(ImageCommandsTest, FillRefusals) {
    Ok("dump -s f.srec 0x80000000 256");
    Ok("dump -h f.hex 0x80000000 256");
    const std::string srec = ReadFile("f.srec");
    const std::string hex = ReadFile("f.hex");
    const std::size_t s3 = srec.find('\n') + 1; // the first S3 line
    const std::size_t hexLine2 = hex.find('\n') + 1;

    std::string badChecksum = srec;
    // Changes the last character of the first S3 line, which belongs to the checksum, and leaves
    // the data as it was.
    badChecksum[srec.find('\n', s3) - 1] ^= 1;
    std::string s1 = srec;
    s1.replace(s3, 2, "S1");
    std::string s7 = srec;
    // The record is well formed: its count is 05, its address is zero and its checksum is FF - 05
    // = FA. The refusal must therefore come from its type.
    s7.insert(s3, "S70500000000FA\n");
    std::string longLine = srec;
    // 70 blanks and the 10 characters of the S9 record make 80, one over the limit.
    longLine.insert(s3, std::string(70, ' ') + "S9030000FC\n");
    std::string many = hex;
    for (int i = 0; i < 33; ++i) // 32 values and 33 more
        many.insert(hex.find('\n', hexLine2), " 5a");
    std::string big = hex;
    // Skips the eight address digits and the blank to reach the first value of the second line,
    // and makes it 0x1ff, or 511, too large for a byte.
    big.replace(hexLine2 + 9, 2, "1ff");

    const struct {
        const char *what, *options;
        std::string text;
        const char *kind;
    } cases[] = {
        {"bad checksum", "-s", badChecksum, "an srecord"},
        {"S1 record", "-s", s1, "an srecord"},
        {"S7 record", "-s", s7, "an srecord"},
        {"data before any S0", "-s", srec.substr(s3), "an srecord"},
        {"line over 79 characters", "-s", longLine, "an srecord"},
        {"hex line with 65 values", "", many, "a hex"},
        {"hex value above 0xff", "-h", big, "a hex"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("bad", c.text);
        // An empty option string leaves the kind at its default, so that row must be refused as
        // hex.
        EXPECT_EQ(Fails(std::string("fill bad ") + c.options),
                  std::string("fill error-incorrect file format : bad is not ") + c.kind + " file");
    }

    // CRLF line ends load.
    std::string crlfHex, crlfSrec;
    for (char ch : hex)
        crlfHex += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (char ch : srec)
        crlfSrec += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteFile("crlf.hex", crlfHex);
    WriteFile("crlf.srec", crlfSrec);
    Ok("fill crlf.hex -a 0x100");
    Ok("fill crlf.srec -s -a 0x200");
    std::vector<unsigned char> got(256);
    // RAM already holds the pattern, but pages 1 and 2 start with 0e and 1b where the file starts
    // with 01, so a load that wrote nothing would fail this check.
    for (std::uint32_t at : {0x100u, 0x200u}) {
        Space(0)->memory->PeekBytes(kRam + at, 256, got.data(), 0);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pattern.begin())) << at;
    }

    Ok("dump -b f.bin 0x80000000 200");
    // Binary files hold no addresses, so the command has nowhere to put the bytes unless -a is
    // given.
    EXPECT_EQ(Fails("fill -b f.bin"),
              "fill error-argument error : must specify an address when filling a binary file");
    EXPECT_EQ(Fails("fill nothere.hex"),
              "fill error-file error : can't open file nothere.hex: there is no such file");
    Ok("fill -b f.bin -a 0x80000400");
    Space(0)->memory->PeekBytes(kRam + 0x400, 200, got.data(), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 200, pattern.begin()));
}

TEST_F(ImageCommandsTest, DumpFilesAndFailures) {
    // A length of 0 is valid and still creates the file.
    Ok("dump empty 0x80000000 0");
    EXPECT_TRUE(fs::exists("empty"));
    EXPECT_EQ(fs::file_size("empty"), 0u);
    EXPECT_EQ(Fails("dump no/such/dir/f 0x80000000 16"),
              "dump error-file error : can't write file no/such/dir/f: No such file or directory");
    EXPECT_EQ(Fails("dump f 0x10000000 16"),
              "dump error-address not in memory range address 0x10000000 not known");
    // A file is written where it is named, never into a search directory.
    fs::create_directory("search");
    AddSearchDirectoryPath((dir / "search").c_str());
    WriteFile("search/g.hex", "old");
    Ok("dump g.hex 0x80000000 4");
    EXPECT_EQ(ReadFile("search/g.hex"), "old");
    EXPECT_EQ(ReadFile("g.hex"), "80000000 01 08 0f 16\n");
}

// A dump of a range the space cannot give fails and leaves an earlier file of the name as it was,
// in each image kind.
TEST_F(ImageCommandsTest, ADumpOfABadRangeLeavesTheEarlierFile) {
    const struct {
        const char *range, *error;
    } cases[] = {
        {"0x80009ff0 64", "dump error-address not in memory range address 0x8000a000 not known"},
        {"0x10000000 16", "dump error-address not in memory range address 0x10000000 not known"},
        {"0xfffffff0 32", "dump error-argument error : range 0xfffffff0 + 32 runs past 0xffffffff"},
    };
    for (const auto &c : cases) {
        for (const char *kind : {"-h", "-s", "-b"}) {
            SCOPED_TRACE(std::string(kind) + " " + c.range);
            WriteFile("d.out", "old");
            EXPECT_EQ(Fails(std::string("dump ") + kind + " d.out " + c.range), c.error);
            EXPECT_EQ(ReadFile("d.out"), "old");
            // One entry means that d.out is alone: the failed dump left no partial or temporary
            // file.
            EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
        }
    }
}

TEST_F(ImageCommandsTest, CoreSaveNamesItsFiles) {
    fs::create_directory("sub.d");
    const struct {
        // A name without an extension gets .in for the script, and one with an extension is used
        // as given. The image takes .hex in place of the extension. The last row checks that the
        // dot in the directory name is not taken for one.
        const char *name, *script, *image;
    } cases[] = {{"snap", "snap.in", "snap.hex"},
                 {"snap.core", "snap.core", "snap.hex"},
                 {"sub.d/snap", "sub.d/snap.in", "sub.d/snap.hex"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ok(std::string("core -s ") + c.name);
        EXPECT_TRUE(fs::exists(c.script));
        EXPECT_TRUE(fs::exists(c.image));
        EXPECT_EQ(ReadFile(c.image).size(), ReadFile("snap.hex").size());
        // The image is named as it sits beside the script, and found there from any folder.
        std::string script = ReadFile(c.script);
        EXPECT_NE(script.find(std::string("\nfill ") + fs::path(c.image).filename().string() + "\n"),
                  std::string::npos);
        // The load also changes the current space, so the next round saves the copy just loaded.
        // Each copy must still equal space 0, so a loss in any round would show.
        const int space = Result(std::string("core -l ") + c.script);
        EXPECT_EQ(Result("compare 0 " + std::to_string(space)), 0);
    }
    EXPECT_EQ(Fails("core -save no/such/dir/snap"),
              "core error-file error : can't write file no/such/dir/snap.in: No such file or directory");

    // A name with a blank is quoted in the script, so the dump loads back.
    Ok("core -s \"my snap\"");
    EXPECT_NE(ReadFile("my snap.in").find("\nfill \"my snap.hex\"\n"), std::string::npos);
    const int loaded = Result("core -l \"my snap.in\"");
    // Space 0 and the three loads of the loop took ids 0 to 3.
    EXPECT_EQ(loaded, 4);
    EXPECT_EQ(Result("compare 0 " + std::to_string(loaded)), 0);
}

// A save or dump that cannot be written whole fails naming the file, and leaves the old files
// byte for byte as they were, with nothing beside them.
TEST_F(ImageCommandsTest, AFailedSaveOrDumpLeavesTheOldFiles) {
    const std::vector<std::pair<std::string, std::string>> old = {
        {"snap.in", "processor qp44c2\nfill snap.hex\n"}, {"snap.hex", "80000000 01\n"}, {"d.out", "old"}};
    for (const auto &[name, text] : old)
        WriteFile(name, text);
    {
        // The block keeps the limit to the commands under test; 4,096 bytes is far less than the
        // image or any of the three dumps needs.
        FileSizeLimit limit(4096);
        EXPECT_EQ(Fails("core -save snap"),
                  "core error-file error : can't write file snap.hex: File too large");
        for (const char *kind : {"-h", "-s", "-b"})
            EXPECT_EQ(Fails(std::string("dump ") + kind + " d.out 0x80000000 40000"),
                      "dump error-file error : can't write file d.out: File too large");
    }
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d.out", "snap.hex", "snap.in"}));
    for (const auto &[name, text] : old)
        EXPECT_EQ(ReadFile(name), text) << name;
}

TEST_F(ImageCommandsTest, CoreSaveRefusesAScriptThatWouldBeItsOwnImage) {
    // snap.hex as the name makes snap.hex both the script and the image: one would overwrite the
    // other, so nothing is written and the command fails.
    for (const char *name : {"snap.hex", "sub/../snap.hex"}) {
        // The second spelling names the same file by another path, so comparing the two names as
        // plain text would not catch it.
        SCOPED_TRACE(name);
        EXPECT_EQ(Fails(std::string("core -save ") + name),
                  std::string("core error-argument error : ") + name + " would be both script and image");
        EXPECT_FALSE(fs::exists("snap.hex"));
    }
    // A name that only begins with the same letters is a different file.
    Ok("core -save snap.hexa");
    EXPECT_TRUE(fs::exists("snap.hexa"));
    EXPECT_TRUE(fs::exists("snap.hex"));
}

TEST_F(ImageCommandsTest, ADumpWithoutAProcessorHasNoProcessorLine) {
    Result("core");
    Ok("memory ram 0x100 8 RAM");
    Ok("core -s bare");
    // The script is compared whole, so it must hold no register lines either. It pads addresses to
    // eight digits, while the image writes 0x100 as plain 100.
    EXPECT_EQ(ReadFile("bare.in"), "memory ram 0x00000100 8 RAM\nfill bare.hex\n");
    EXPECT_EQ(ReadFile("bare.hex"), "100 00 00 00 00 00 00 00 00\n");
}

TEST_F(ImageCommandsTest, CoreSaveWritesScriptAndImage) {
    Ok("memory rom 0x80010000 40 ROM");
    // Neither this CODE segment nor the DEVICE segment from MakeDump may appear in the script: the
    // expected text goes straight from ROM to the fill line.
    Ok("memory code 0x80020000 16 CODE");
    Ok("core -save snap");
    std::string expected = "processor qp44c2\n"
                           "memory ram 0x80000000 40960 RAM\n"
                           "memory rom 0x80010000 40 ROM\n"
                           "fill snap.hex\n";
    EXPECT_EQ(ReadFile("snap.in").substr(0, expected.size()), expected);
    // Every cpu register comes back with its value when the script is loaded.
    int loaded = Result("core -load snap.in");
    for (const char *reg :
         {"areg",    "breg",   "creg",     "wptr",      "iptr",     "fptr0",  "bptr0",  "status",
          "enables", "fptr1",  "bptr1",    "timer0",    "timer1",   "shareg", "shbreg", "shcreg",
          "shwptr",  "shiptr", "shstatus", "shenables", "priority", "clock0", "clock1"}) {
        std::uint32_t saved = 0, got = 0;
        ASSERT_TRUE(Space(0)->registerInterface->GetRegister(reg, &saved)) << reg;
        ASSERT_TRUE(Space(loaded)->registerInterface->GetRegister(reg, &got)) << reg;
        EXPECT_EQ(got, saved) << reg;
    }
    std::string image = ReadFile("snap.hex");
    // The loaded space is now current, so these dumps read the copy. Their joined text equals the
    // saved image only if both segments came back and were saved in this order.
    Ok("dump ram.hex 0x80000000 40960");
    Ok("dump rom.hex 0x80010000 40");
    EXPECT_EQ(image, ReadFile("ram.hex") + ReadFile("rom.hex"));
}

// A copy to a space whose core lacks one of the source's registers fails before it writes
// anything: the destination's memory and registers stay as they were.
TEST_F(ImageCommandsTest, ACopyThatCannotBeWholeChangesNothing) {
    int c1 = Result("core");
    Ok("processor qp44c1");
    // The same segment as in space 0, so memory gives no reason to refuse the copy. It reads 0
    // where the source has the pattern, so even a partial write would show.
    Ok("memory ram 0x80000000 " + std::to_string(kRamSize) + " RAM");
    std::vector<unsigned char> before(kRamSize), after(kRamSize);
    Space(c1)->memory->PeekBytes(kRam, kRamSize, before.data(), 0);
    std::uint32_t areg = 0;
    ASSERT_TRUE(Space(c1)->registerInterface->GetRegister("areg", &areg));
    const std::string error = Fails("copy 0 " + std::to_string(c1));
    // A result of 0 from rfind with position 0 means that the text starts with this prefix. The
    // name of the missing register is left open.
    EXPECT_EQ(error.rfind("copy error-unknown register register ", 0), 0u) << error;
    EXPECT_NE(error.find(" not in address space " + std::to_string(c1)), std::string::npos) << error;
    Space(c1)->memory->PeekBytes(kRam, kRamSize, after.data(), 0);
    EXPECT_EQ(after, before);
    std::uint32_t now = 0;
    ASSERT_TRUE(Space(c1)->registerInterface->GetRegister("areg", &now));
    EXPECT_EQ(now, areg);
}

TEST_F(ImageCommandsTest, CoreRoundTripCopyAndCompare) {
    Ok("core -s snap");
    EXPECT_EQ(Result("core -l snap.in"), 1);
    EXPECT_EQ(clgetintvariable("spaceid"), 1);
    EXPECT_EQ(Ok("compare 0 1"), "");
    EXPECT_EQ(Result("compare 0 1"), 0);
    EXPECT_EQ(Result("compare 1 0"), 0);
    EXPECT_EQ(Result("compare 0 0"), 0);

    unsigned char byte = 0x5A;
    // The pattern byte at offset 0x123 is 291 * 7 + 13 + 1 = 2051, or 03 modulo 256, so 5A is a
    // real change.
    Space(1)->memory->PokeBytes(kRam + 0x123, 1, &byte, 0);
    Space(1)->registerInterface->SetRegister("areg", 7);
    EXPECT_EQ(Ok("compare 0 1"), "address 80000123 different\nregister areg src 00000005 dst 00000007\n");
    // Two differences still give 1: the result says whether the spaces differ, not how often.
    EXPECT_EQ(Result("compare 0 1"), 1);
    Ok("copy 0 1");
    EXPECT_EQ(Ok("compare 0 1"), "");
    EXPECT_EQ(Result("compare 0 1"), 0);
    EXPECT_EQ(Fails("copy 0 9"), "copy error-unknown address space 9");
}

} // namespace
