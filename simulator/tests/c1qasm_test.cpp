// The C1 set of the test assembler (`qasm -c1`) against the simulator's C1 decoding: minimal
// encodings, and every C1 name assembled, loaded in both output forms and read back through
// DecodeInstruction and InstructionNameAt with the C1 table active.
#include "simfixture.h"

#include "isa/instructions.h"
#include "qasm.h"
#include "simulator/cores/decoder.h"

namespace {

qasm::Options C1() {
    qasm::Options o;
    o.family = isa::CoreFamily::C1;
    return o;
}

std::vector<std::uint8_t> Bytes(const qasm::Result &r) {
    std::vector<std::uint8_t> out;
    for (const auto &[address, byte] : r.image.bytes)
        out.push_back(byte);
    return out;
}

TEST(QasmC1, MinimalEncodings) {
    const struct {
        const char *source;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"fcall n\nn:", {0x90}},                // relative to the next instruction
        {"l: fcall l", {0x60, 0x9E}},           // backwards: nfix, then -2
        {"fcall 0x20\n", {0x21, 0x9E}},         // from address 0: the next instruction is at 2
        {"rev", {0xF0}},                        // operate 0
        {"breakpoint", {0xFF}},                 // 15: the largest without a prefix
        {"addc", {0x21, 0xF0}},                 // 16
        {"smacloop", {0x21, 0xF6}},             // 0x16
        {"opr 63", {0x23, 0xFF}},               // the last C1 operate code
        {"opr 64", {0x24, 0xF0}},               // any code: the core finds it unknown
        {"opr 5015", {0x21, 0x23, 0x29, 0xF7}}, // EXIT_SERVER
        {"ldc -1\najw 4\ngajw", {0x60, 0x4F, 0xB4, 0x23, 0xFB}},
        {"ldprodid", {0x23, 0xFC}}, // a C1 operate (0x3C), not the C2/C4 negative code
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        qasm::Result r = qasm::Assemble(c.source, C1());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Bytes(r), c.bytes);
    }
    // The C2/C4 names that C1 lacks are unknown with -c1, and `fcall` without it.
    EXPECT_FALSE(qasm::Assemble("tret", C1()).ok);
    EXPECT_FALSE(qasm::Assemble("fcall 0").ok);
}

class QasmC1Load : public SimTest {
  protected:
    // The default C1 map with the boot file's image in ROM.
    void Load(const std::string &file) {
        sim.ReadSettings();
        sim.SetProcessorType(4);
        sim.memoryConfig.bootFileGiven = true;
        sim.BuildDefaultMemoryMap();
        sim.bootFileName = file;
        ASSERT_EQ(ExitStatus([&] { sim.LoadBootFile(); }), -1) << err.Text();
    }
    TempDir dir;
};

// Every C1 name with an operand that needs a prefix: the direct functions (the jumps to a label)
// and the 64 operate codes, at consecutive addresses.
struct Listing {
    std::string source;
    std::vector<std::pair<std::string, std::int32_t>> expected; // name, operand (jumps: none)
};

Listing EveryC1Name() {
    Listing l;
    l.source = ".org 0x7FFF0000\nstart:\n";
    for (int f = 0; f < 16; ++f) {
        const std::string name = isa::DirectName(isa::CoreFamily::C1, f);
        if (name == "pfix" || name == "nfix" || name == "opr")
            continue;
        const bool jump = name == "j" || name == "cj" || name == "fcall";
        l.source += name + (jump ? " start\n" : " 300\n");
        l.expected.emplace_back(name, jump ? INT32_MIN : 300);
    }
    for (const isa::OperateRow &row : isa::OperateRows(isa::CoreFamily::C1)) {
        l.source += std::string(row.name) + "\n";
        l.expected.emplace_back(row.name, row.code);
    }
    l.source += ".boot start\n";
    return l;
}

TEST_F(QasmC1Load, EveryNameReadsBackInBothOutputForms) {
    const Listing l = EveryC1Name();
    ASSERT_EQ(l.expected.size(), 13u + 64u);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary image" : "hex text");
        qasm::Options options = C1();
        options.binary = binary;
        qasm::Result r = qasm::Assemble(l.source, options);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string file = binary ? dir.Write("every.btl", qasm::BinaryImage(r.image))
                                        : dir.Write("every.hex", qasm::HexText(r.image));
        Load(file);
        std::uint32_t address = binary ? r.image.loadAddress : 0x7FFF0000u;
        for (const auto &[name, operand] : l.expected) {
            SCOPED_TRACE(name);
            int function = 0;
            std::uint32_t value = 0;
            EXPECT_STREQ(InstructionNameAt(sim, address, &function, &value), name.c_str());
            std::uint32_t length = 0;
            int prefixes = 0;
            EXPECT_EQ(DecodeInstruction(sim, address, &length, &value, &prefixes), function);
            if (operand != INT32_MIN)
                EXPECT_EQ(static_cast<std::int32_t>(value), operand);
            else // a jump to the start, relative to the next instruction
                EXPECT_EQ(address + length + value, binary ? r.image.loadAddress : 0x7FFF0000u);
            address += length;
        }
    }
}

} // namespace
