/*
 * Feeds short configuration texts to the procedure readers and checks the result, the exact
 * message on standard output and the words stored. ReadText does the common work: it writes the
 * text to a temporary file, reads it with the given reader and hands everything back in a Read.
 * The name test makes its own temporary file because it calls FindProcedureName instead. The last
 * test sets the shared read-back data and asks for a parameter file whose default name must be
 * refused.
 */
#include "qvemi/model.h"
#include "qvemi/readback.h"
#include "qvemi/readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qvemi;

namespace {

// Both word vectors start out filled with NotSet, so a word that still holds NotSet afterwards
// shows that the reader stored nothing there.
struct Read {
    bool ok;
    std::string printed;
    std::vector<std::uint32_t> bank, general;
};

// Reads the lines as a procedure file with the reader.
Read ReadText(ProcedureReader &reader, const std::string &text) {
    char path[] = "/tmp/qvemi_reader_XXXXXX";
    // mkstemp replaces the X's in the array itself, so the same array then names the file for the
    // read and for the removal.
    int fd = mkstemp(path);
    std::FILE *file = fdopen(fd, "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    Read r{false, "", std::vector<std::uint32_t>(25, NotSet), std::vector<std::uint32_t>(13, NotSet)};
    testing::internal::CaptureStdout();
    r.ok = reader.ReadRegisters(r.bank, r.general, path);
    r.printed = testing::internal::GetCapturedStdout();
    std::remove(path);
    return r;
}

} // namespace

// Address 0x2000 is bank word 0, which is why each case needs only that word. The radix cases name
// the same address: 8192 and octal 020000 are both 0x2000, 4660 is 0x1234 and 0b101 is 5. An error
// does not undo earlier stores: "0x1234 ; 5" fails for the extra characters yet leaves 0x1234, and
// a second poke of one address fails and leaves the first value, 1.
TEST(ProcedureReaders, Lines) {
    struct Case {
        std::string text;
        bool ok;
        std::string printed;
        std::uint32_t word0; // BankWords 0 afterwards
    } cases[] = {
        {"proc p {\n  poke 0x2000 0x1234;\n}\n", true, "", 0x1234},
        {"proc p {\n  poke 0x2000 0x1234;;\n}\n", true, "", 0x1234},
        {"proc p {\n  poke 0x2000 0x1234;x\n}\n", false,
         "qvemi: Error reading configuration file: not a valid register value at line:2\n", NotSet},
        {"poke 0x2000 0x1234 ; 5\n", false,
         "qvemi: Error reading configuration file: extra characters at line: 1\n", 0x1234},
        {"poke 0x2000 0x12345\n", false,
         "qvemi: Error reading configuration file: not a valid register value at line:1\n", NotSet},
        {"poke 8192 4660\n", true, "", 0x1234},
        {"poke 020000 0b101\n", true, "", 5},
        {"poke 0x2000 1\npoke 0x2000 2\n", false,
         "qvemi: Error reading configuration file: wrong memory address at line:2\n", 1},
        {"poke 0x2100 1\n", false,
         "qvemi: Error reading configuration file: wrong memory address at line:1\n", NotSet},
        {"# a comment\n}\n\npoke 0x2000 7\n", true, "", 7},
        {"proc\n", false, "qvemi: Error reading configuration file: missing procedure name at line: 1\n",
         NotSet},
        {"poke\n", false, "qvemi: Error reading configuration file: missing register address at line:1\n",
         NotSet},
        {"poke zz 1\n", false,
         "qvemi: Error reading configuration file: not a valid register address at line: 1\n", NotSet},
        {"poke 0x2000\n", false,
         "qvemi: Error reading configuration file: missing register value at line:1\n", NotSet},
        {"peek 0x2000\n", false, "qvemi: Error reading configuration file: unrecognized token at line:1\n",
         NotSet},
        // The DRAM initialisation flag: a bad value is reported, not stored, and the read goes on.
        {"poke 0x2060 2\npoke 0x2000 3\n", false,
         "qvemi: Error reading configuration file: wrong DRAM init reg value at line: 1\n", 3},
    };
    for (const Case &c : cases) {
        // A new reader for each case, since the reader object has members for errors and for the
        // addresses already seen; no case may depend on the one before.
        ProcedureReader reader;
        Read r = ReadText(reader, c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.printed, c.printed) << c.text;
        EXPECT_EQ(r.bank[0], c.word0) << c.text;
    }
}

// With Base 0x1000, address 0x1100 is offset 0x100 and lands in bank word 0, 0x1258 in bank word
// 23 and 0x1038 in general word 6. The value 0x12345 also shows that the EMI4 reader takes values
// above 0xFFFF.
TEST(ProcedureReaders, Emi4AddressesAtTheBase) {
    Emi4ProcedureReader reader;
    reader.Base = 0x1000;
    Read r = ReadText(reader, "poke 0x1100 0x12345\npoke 0x1258 1\npoke 0x1038 0x220032\n");
    EXPECT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.bank[0], 0x12345u);
    EXPECT_EQ(r.bank[23], 1u);
    EXPECT_EQ(r.general[6], 0x220032u);
    // The offset without the base is not an address of this reader: 0x100 was accepted above only
    // as 0x1100.
    r = ReadText(reader, "poke 0x100 1\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.printed, "qvemi: Error reading configuration file: wrong memory address at line:1\n");
}

// A file without a "proc" line fails silently, while a "proc" without a name fails with a message.
// With two procedures the call fails too, but the first name, "a", has already been stored.
TEST(ProcedureReaders, ProcedureName) {
    const std::tuple<std::string, bool, std::string, std::string> cases[] = {
        {"# x\nproc configEmi {\n}\n", true, "configEmi", ""},
        {"poke 1 2\n", false, "", ""},
        {"proc\n", false, "", "qvemi: Error reading configuration file: missing procedure name at line: 1\n"},
        {"proc a {\n}\nproc b {\n}\n", false, "a",
         "qvemi: Error reading configuration file: unexpected second procedure name at line: 3\n"},
    };
    for (const auto &[text, found, name, printed] : cases) {
        char path[] = "/tmp/qvemi_reader_XXXXXX";
        int fd = mkstemp(path);
        std::FILE *file = fdopen(fd, "w");
        std::fputs(text.c_str(), file);
        std::fclose(file);
        std::string got;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ProcedureReader().FindProcedureName(path, &got), found) << text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), printed) << text;
        EXPECT_EQ(got, name) << text;
        std::remove(path);
    }
}

TEST(ParameterFile, DefaultNameMayNotLeaveTheDirectory) {
    // A procedure name holding '/' would make "<name>.dat" a path elsewhere: refused, nothing written.
    ReadFileData &d = readdata();
    d.FileName = "a.cfg";
    d.ProcedureName = "sub/x";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteParameterFile(std::nullopt));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "qvemi: Error: can't open parameter file sub/x.dat: its name comes from the procedure and holds '/'\n");
    EXPECT_EQ(std::fopen("sub/x.dat", "r"), nullptr);
    // The read-back data outlives the test, so it is reset to keep these names from later tests.
    d = ReadFileData{};
}
