/*
 * Pins what CpuCore reports for core kinds 1, 2 and 3: constants, instruction texts, the address
 * where execution goes next, state saved in target memory and the registers written at reset.
 * Instruction bytes are literals or come from Encode, which is the inverse of the prefix decoding
 * behind Disassemble. Stepping cases go through RunNext, which lays out the same three registers
 * and two memory words each time. The state tests poke words into a MapMemory and check what the
 * core makes of them. Kinds 2 and 3 share one name table, one set of save areas and one reset
 * sequence.
 */
#include "debugger/engine/cpucore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "debugger/engine/output.h"
#include "debugger/engine/registerinterface.h"
#include "debugger/engine/tests/mapmemory.h"
#include "isa/instructions.h"
#include "memory/memoryinterface.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"

namespace {

// Records every SetRegister call in order.
class RecordingRegisters : public RegisterInterface {
  public:
    int GetRegisterSet() override { return static_cast<int>(sets.size()); }
    // The index must be below GetRegisterSet(), as nothing checks it. The pointer refers into a
    // recorded string and is good only until the next SetRegister, which may move the vector's
    // storage.
    const char *GetRegisterName(int index) override {
        return sets[static_cast<std::size_t>(index)].first.c_str();
    }
    int SetRegister(const char *name, std::uint32_t value) override {
        sets.emplace_back(name, value);
        return 1;
    }
    int GetRegister(const char *, std::uint32_t *) override { return 0; }

    // A sequence and not a map, so that ResetRegisters can be checked for order and repeated
    // writes as well as for values.
    std::vector<std::pair<std::string, std::uint32_t>> sets;
};

// Codes are unsigned, so a negative operand appears in its 32-bit form: -132 is written
// 0xffffff7c.
struct Entry {
    std::uint32_t code;
    const char *name;
};

// The operation names the debugger shows, exactly.
const Entry kC1Names[] = {
    {0x0u, "rev"},        {0x1u, "dup"},       {0x2u, "rot"},        {0x3u, "arot"},
    {0x4u, "add"},        {0x5u, "sub"},       {0x6u, "mul"},        {0x7u, "wsub"},
    {0x8u, "not"},        {0x9u, "and"},       {0xau, "or"},         {0xbu, "shl"},
    {0xcu, "shr"},        {0xdu, "jab"},       {0xeu, "timeslice"},  {0xfu, "breakpoint"},
    {0x10u, "addc"},      {0x11u, "subc"},     {0x12u, "mac"},       {0x13u, "umac"},
    {0x14u, "smul"},      {0x15u, "smacinit"}, {0x16u, "smacloop"},  {0x17u, "biquad"},
    {0x18u, "divstep"},   {0x19u, "unsign"},   {0x1au, "saturate"},  {0x1bu, "gt"},
    {0x1cu, "gtu"},       {0x1du, "order"},    {0x1eu, "orderu"},    {0x1fu, "ashr"},
    {0x20u, "xor"},       {0x21u, "xbword"},   {0x22u, "xsword"},    {0x23u, "bitld"},
    {0x24u, "bitst"},     {0x25u, "bitmask"},  {0x26u, "statusset"}, {0x27u, "statusclr"},
    {0x28u, "statustst"}, {0x29u, "rmw"},      {0x2au, "lbinc"},     {0x2bu, "sbinc"},
    {0x2cu, "lsinc"},     {0x2du, "lsxinc"},   {0x2eu, "ssinc"},     {0x2fu, "lwinc"},
    {0x30u, "swinc"},     {0x31u, "ecall"},    {0x32u, "eret"},      {0x33u, "run"},
    {0x34u, "stop"},      {0x35u, "signal"},   {0x36u, "wait"},      {0x37u, "enqueue"},
    {0x38u, "dequeue"},   {0x39u, "ldtdesc"},  {0x3au, "ldpi"},      {0x3bu, "gajw"},
    {0x3cu, "ldprodid"},  {0x3du, "io"},       {0x3eu, "swap32"},    {0x3fu, "nop"},
};

// Negative codes come first, then those from 0 up. The gaps matter as much as the rows: a code
// absent here, such as 0x11 or 0x14, must read as an illegal opcode.
const Entry kC2Names[] = {
    {0xffffff7cu, "ldprodid"},
    {0xffffff7du, "reboot"},
    {0xffffffbcu, "stclock"},
    {0xffffffbdu, "ldclock"},
    {0xffffffbeu, "clockdis"},
    {0xffffffbfu, "clockenb"},
    {0xffffffc0u, "nop"},
    {0xffffffd4u, "devmove"},
    {0xffffffdeu, "restart"},
    {0xffffffdfu, "causeerror"},
    {0xffffffefu, "iret"},
    {0xfffffff0u, "swapqueue"},
    {0xfffffff1u, "swaptimer"},
    {0xfffffff2u, "insertqueue"},
    {0xfffffff3u, "timeslice"},
    {0xfffffff4u, "signal"},
    {0xfffffff5u, "wait"},
    {0xfffffff6u, "trapdis"},
    {0xfffffff7u, "trapenb"},
    {0xfffffffbu, "tret"},
    {0xfffffffcu, "ldshadow"},
    {0xfffffffdu, "stshadow"},
    {0x0u, "rev"},
    {0x1u, "lb"},
    {0x2u, "bsub"},
    {0x3u, "endp"},
    {0x4u, "diff"},
    {0x5u, "add"},
    {0x6u, "gcall"},
    {0x7u, "in"},
    {0x8u, "prod"},
    {0x9u, "gt"},
    {0xau, "wsub"},
    {0xbu, "out"},
    {0xcu, "sub"},
    {0xdu, "startp"},
    {0xeu, "outbyte"},
    {0xfu, "outword"},
    {0x10u, "seterr"},
    {0x12u, "resetch"},
    {0x13u, "csub0"},
    {0x15u, "stopp"},
    {0x16u, "ladd"},
    {0x17u, "stlb"},
    {0x18u, "sthf"},
    {0x19u, "norm"},
    {0x1au, "ldiv"},
    {0x1bu, "ldpi"},
    {0x1cu, "stlf"},
    {0x1du, "xdble"},
    {0x1eu, "ldpri"},
    {0x1fu, "rem"},
    {0x20u, "ret"},
    {0x21u, "lend"},
    {0x22u, "ldtimer"},
    {0x24u, "devmove"},
    {0x29u, "testerr"},
    {0x2au, "testpranal"},
    {0x2bu, "tin"},
    {0x2cu, "div"},
    {0x2eu, "dist"},
    {0x2fu, "disc"},
    {0x30u, "diss"},
    {0x31u, "lmul"},
    {0x32u, "not"},
    {0x33u, "xor"},
    {0x34u, "bcnt"},
    {0x35u, "lshr"},
    {0x36u, "lshl"},
    {0x37u, "lsum"},
    {0x38u, "lsub"},
    {0x39u, "runp"},
    {0x3au, "xword"},
    {0x3bu, "sb"},
    {0x3cu, "gajw"},
    {0x3du, "savel"},
    {0x3eu, "saveh"},
    {0x3fu, "wcnt"},
    {0x40u, "shr"},
    {0x41u, "shl"},
    {0x42u, "mint"},
    {0x43u, "alt"},
    {0x44u, "altwt"},
    {0x45u, "altend"},
    {0x46u, "and"},
    {0x47u, "enbt"},
    {0x48u, "enbc"},
    {0x49u, "enbs"},
    {0x4au, "move"},
    {0x4bu, "or"},
    {0x4cu, "csngl"},
    {0x4du, "ccnt1"},
    {0x4eu, "talt"},
    {0x4fu, "ldiff"},
    {0x50u, "sthb"},
    {0x51u, "taltwt"},
    {0x52u, "sum"},
    {0x53u, "mul"},
    {0x54u, "sttimer"},
    {0x55u, "stoperr"},
    {0x56u, "cword"},
    {0x57u, "clrhalterr"},
    {0x58u, "sethalterr"},
    {0x59u, "testhalterr"},
    {0x5au, "dup"},
    {0x5bu, "move2dinit"},
    {0x5cu, "move2dall"},
    {0x5du, "move2dnonzero"},
    {0x5eu, "move2dzero"},
    {0x5fu, "gtu"},
    {0x63u, "unpacksn"},
    {0x64u, "slmul"},
    {0x65u, "sulmul"},
    {0x68u, "satadd"},
    {0x69u, "satsub"},
    {0x6au, "satmul"},
    {0x6cu, "postnormsn"},
    {0x6du, "roundsn"},
    {0x6eu, "ldtraph"},
    {0x6fu, "sttraph"},
    {0x71u, "ldinf"},
    {0x72u, "fmul"},
    {0x73u, "cflerr"},
    {0x74u, "crcword"},
    {0x75u, "crcbyte"},
    {0x76u, "bitcnt"},
    {0x77u, "bitrevword"},
    {0x78u, "bitrevnbits"},
    {0x79u, "pop"},
    {0x7eu, "ldmemstartval"},
    {0x81u, "wsubdb"},
    {0x9cu, "fptesterr"},
    {0xb0u, "settimeslice"},
    {0xb8u, "xbword"},
    {0xb9u, "lbx"},
    {0xbau, "cb"},
    {0xbbu, "cbu"},
    {0xc1u, "ssub"},
    {0xc4u, "intdis"},
    {0xc5u, "intenb"},
    {0xc6u, "ldtrapped"},
    {0xc7u, "cir"},
    {0xc8u, "ss"},
    {0xcau, "ls"},
    {0xcbu, "sttrapped"},
    {0xccu, "ciru"},
    {0xcdu, "gintdis"},
    {0xceu, "gintenb"},
    {0xf0u, "devlb"},
    {0xf1u, "devsb"},
    {0xf2u, "devls"},
    {0xf3u, "devss"},
    {0xf4u, "devlw"},
    {0xf5u, "devsw"},
    {0xf8u, "xsword"},
    {0xf9u, "lsx"},
    {0xfau, "cs"},
    {0xfbu, "csu"},
    {0x17cu, "lddevid"},
};

// The shortest prefix sequence for a function and its operand.
void Encode(std::vector<unsigned char> &out, int function, std::int32_t value) {
    // An instruction byte carries four operand bits, so values from 16 up send their higher bits
    // ahead as prefixes. The recursion runs before the push below, which puts the most significant
    // nibble first: opr with 0x17c becomes 0x21 0x27 0xFC.
    if (value >= 16) {
        Encode(out, isa::kPfix, value >> 4);
    } else if (value < 0) {
        // nfix complements the operand built so far, so the complement is what must be sent. For
        // -132, ~value is 131 and 131 >> 4 is 8, giving 0x68 and then the low nibble 0xC. As
        // ~value is not negative here, one nfix is enough for any value.
        Encode(out, isa::kNfix, ~value >> 4);
    }
    // The mask suits negative values too, because it keeps the low bits of the two's complement
    // form. The function must fit in four bits.
    out.push_back(static_cast<unsigned char>(function << 4 | (value & 15)));
}

// Takes the bytes by value so that a test can pass a braced list. A decimal of 1 asks for decimal
// operands, 0 for hexadecimal ones.
std::string Disassemble(const CpuCore &core, std::uint32_t address, std::vector<unsigned char> bytes,
                        int decimal, std::uint32_t *next) {
    return core.Disassemble(address, next, bytes.data(), static_cast<std::uint32_t>(bytes.size()), decimal);
}

} // namespace

TEST(CpuCoreKinds, KindsNamesAndConstants) {
    struct Case {
        int kind;
        const char *name;
        std::uint32_t memstart;
        unsigned char breakpoint;
    };
    const Case cases[] = {
        {1, "qp44c1", 0x80000000u, 0xFF},
        {2, "qp44c2", 0x80000140u, 0x00},
        {3, "qp44c4", 0x80000140u, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto core = CpuCore::Create(c.kind);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->GetKind(), c.kind);
        EXPECT_STREQ(core->GetName(), c.name);
        EXPECT_EQ(core->wordSize, 4);
        EXPECT_EQ(core->memstart, c.memstart);
        EXPECT_EQ(core->mint, 0x80000000u);
        EXPECT_EQ(core->maxint, 0x7FFFFFFFu);
        EXPECT_EQ(core->BreakpointByte(), c.breakpoint);
    }
    EXPECT_EQ(CreateCpuCore("qp44c4")->GetKind(), 3);
    EXPECT_EQ(CreateCpuCore("qp44c1")->GetKind(), 1);
    // An unknown name, a null name and the kinds just outside 1 to 3 must all give a null pointer
    // and not raise an error.
    EXPECT_EQ(CreateCpuCore("qp44c9"), nullptr);
    EXPECT_EQ(CreateCpuCore(nullptr), nullptr);
    EXPECT_EQ(CpuCore::Create(0), nullptr);
    EXPECT_EQ(CpuCore::Create(4), nullptr);
    EXPECT_STREQ(CpuCore::KindName(0), "UNKNOWN");
}

// Every code from -0x200 to 0x3FF: the pinned names, "illegal opcode" for everything else (codes that
// only the simulator or the lister name included), and the same through an opr instruction.
TEST(CpuCoreTables, ExactlyThePinnedOperationNames) {
    struct Case {
        int kind;
        std::span<const Entry> entries;
    };
    const Case cases[] = {{1, kC1Names}, {2, kC2Names}, {3, kC2Names}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto core = CpuCore::Create(c.kind);
        std::map<std::uint32_t, std::string> expected;
        for (const Entry &e : c.entries) {
            expected[e.code] = e.name;
        }
        // The range reaches past the outermost rows, 0xffffff7c (-132) and 0x17c (380), on both
        // sides. ASSERT ends the test at the first wrong code, so a shifted table does not report
        // hundreds of failures.
        for (std::int32_t code = -0x200; code < 0x400; ++code) {
            auto u = static_cast<std::uint32_t>(code);
            auto it = expected.find(u);
            std::string name = it == expected.end() ? "illegal opcode" : it->second;
            ASSERT_EQ(core->LookupOperation(u), name) << code;
            std::vector<unsigned char> bytes;
            Encode(bytes, isa::kOpr, code);
            std::uint32_t next = 0;
            std::string text = Disassemble(*core, 0x80000100u, bytes, 1, &next);
            // The lookup and the instruction text part ways for one name: LookupOperation gives
            // the plain lddevid, while the disassembler adds the remark. On kind 1 the code 0x17c
            // has no row and stays illegal.
            if (c.kind != 1 && name == "lddevid") {
                name = "lddevid not supported on C2 core";
            }
            ASSERT_EQ(text, name) << code;
            // An illegal code still takes its whole prefix sequence; otherwise a listing would
            // fall out of step after it.
            ASSERT_EQ(next, 0x80000100u + bytes.size()) << code;
        }
    }
}

TEST(CpuCoreTables, TheDebuggerViewComesFromTheSharedTable) {
    // Every entry but the core's own spelling of 0x24 is a row of the disassembler's list in isa/.
    auto view = isa::OperateView(isa::CoreFamily::C2, isa::kDisassemblerList);
    for (const Entry &e : kC2Names) {
        // FindOperate takes the signed code, so 0xffffff7c goes in as -132. The row for 0x24 must
        // exist even though its name is not compared.
        const isa::OperateRow *row = isa::FindOperate(view, static_cast<std::int32_t>(e.code));
        ASSERT_NE(row, nullptr) << e.name;
        if (e.code != 0x24) {
            EXPECT_STREQ(row->name, e.name);
        }
    }
}

TEST(CpuCoreTables, UserMnemonicsComeFirst) {
    auto core = CpuCore::Create(2);
    std::uint32_t next = 0;
    // The bytes are pfix 1 and opr 1, that is 1 << 4 | 1 = 0x11, a code without a built-in name on
    // this core.
    EXPECT_EQ(Disassemble(*core, 0x80000000u, {0x21, 0xF1}, 1, &next), "illegal opcode");
    core->AddMnemonic(0x11, "myop");
    // A second name for the same code does not replace the first.
    core->AddMnemonic(0x11, "second");
    // 0x10 already has the built-in name seterr, and the added name must win over it.
    core->AddMnemonic(0x10, "mine");
    EXPECT_EQ(Disassemble(*core, 0x80000000u, {0x21, 0xF1}, 1, &next), "myop");
    EXPECT_EQ(core->LookupOperation(0x10), "mine");
    // Another core keeps the built-in names.
    EXPECT_EQ(CpuCore::Create(2)->LookupOperation(0x10), "seterr");
}

// Each case decodes only the first instruction of its bytes, in both number bases. Names with an
// operand are padded to six columns, except fcall, which is followed by two spaces.
TEST(CpuCoreDisassemble, OperandFormsPrefixesAndTargets) {
    struct Case {
        int kind;
        std::uint32_t address;
        std::vector<unsigned char> bytes;
        // The two texts agree where the base has no say: operation names, jump and call targets,
        // which stay hexadecimal, and ajw, which stays decimal.
        const char *decimalText;
        const char *hexText;
        std::uint32_t length; // bytes taken
    };
    // Prefixes accumulate: 0x21 0x22 gives (1 << 4 | 2) << 4 = 288, shown as a pfix because the
    // bytes end there. A leading 0x20 leaves the operand at 0 and is shown alone, so only one byte
    // is taken. Targets count from the byte after the instruction: 0x21 0x93 at 0x80000010 gives
    // 0x80000012 + 0x13 = 0x80000025. After 0x28, six 0x20 bytes move the 8 up to bit 31; nine
    // 0x2F bytes push their upper bits out and leave 0xfffffff0 | 1 = -15.
    const Case cases[] = {
        {2, 0x80000000u, {0x21, 0xF0, 0x40}, "seterr", "seterr", 2},
        {2, 0x80000000u, {0x60, 0xB0}, "ajw   -16", "ajw   -16", 2},
        {2, 0x80000000u, {0x20, 0x21}, "pfix  0", "pfix  0x0", 1},
        {2, 0x80000000u, {0x21}, "pfix  16", "pfix  0x10", 1},
        {2, 0x80000000u, {0x21, 0x22}, "pfix  288", "pfix  0x120", 2},
        {2, 0x80000000u, {0x60}, "pfix  -16", "pfix  0xfffffff0", 1},
        {2, 0x80000000u, {0x60, 0x40}, "ldc   -16", "ldc   0xfffffff0", 2},
        {2,
         0x80000000u,
         {0x21, 0x27, 0xFC},
         "lddevid not supported on C2 core",
         "lddevid not supported on C2 core",
         3},
        {3,
         0x80000000u,
         {0x21, 0x27, 0xFC},
         "lddevid not supported on C2 core",
         "lddevid not supported on C2 core",
         3},
        {1, 0x80000000u, {0x21, 0x27, 0xFC}, "illegal opcode", "illegal opcode", 3},
        {2, 0x80000000u, {0x62, 0xF4}, "devmove", "devmove", 2},
        {2, 0x80000000u, {0x22, 0xF4}, "devmove", "devmove", 2},
        {2, 0x80000000u, {0x15}, "ldlp  5", "ldlp  0x5", 1},
        {2, 0x80000000u, {0x3F}, "ldnl  15", "ldnl  0xf", 1},
        {2, 0x80000000u, {0x53}, "ldnlp 3", "ldnlp 0x3", 1},
        {2, 0x80000000u, {0x71}, "ldl   1", "ldl   0x1", 1},
        {2, 0x80000000u, {0x8A}, "adc   10", "adc   0xa", 1},
        {2, 0x80000000u, {0xCB}, "eqc   11", "eqc   0xb", 1},
        {2, 0x80000000u, {0xD2}, "stl   2", "stl   0x2", 1},
        {2, 0x80000000u, {0xE4}, "stnl  4", "stnl  0x4", 1},
        {2, 0x80000000u, {0xBF}, "ajw   15", "ajw   15", 1},
        {2, 0x80000010u, {0x05}, "j     0x80000016", "j     0x80000016", 1},
        {2, 0x80000010u, {0x60, 0x0E}, "j     0x80000010", "j     0x80000010", 2},
        {2, 0x80000010u, {0x21, 0x93}, "call  0x80000025", "call  0x80000025", 2},
        {1, 0x80000010u, {0x21, 0x93}, "fcall  0x80000025", "fcall  0x80000025", 2},
        {2, 0x80000010u, {0xA0}, "cj    0x80000011", "cj    0x80000011", 1},
        // Targets and operands wrap in 32 bits.
        {2, 0xFFFFFFF0u, {0x21, 0x00}, "j     0x00000002", "j     0x00000002", 2},
        {2, 0x7FFFFFFFu, {0x00}, "j     0x80000000", "j     0x80000000", 1},
        {2,
         0x80000000u,
         {0x28, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x40},
         "ldc   -2147483648",
         "ldc   0x80000000",
         8},
        {2,
         0x80000000u,
         {0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x41},
         "ldc   -15",
         "ldc   0xfffffff1",
         10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimalText);
        auto core = CpuCore::Create(c.kind);
        std::uint32_t next = 0;
        EXPECT_EQ(Disassemble(*core, c.address, c.bytes, 1, &next), c.decimalText);
        EXPECT_EQ(next, c.address + c.length);
        // Cleared so that the second check cannot pass on the address left by the first call.
        next = 0;
        EXPECT_EQ(Disassemble(*core, c.address, c.bytes, 0, &next), c.hexText);
        EXPECT_EQ(next, c.address + c.length);
    }
}

TEST(CpuCoreDisassemble, TextsAreIndependentOfLaterCalls) {
    auto core = CpuCore::Create(2);
    const unsigned char a[] = {0x21, 0xF0};
    const unsigned char b[] = {0x40};
    std::uint32_t next = 0;
    std::string first = core->Disassemble(0, &next, a, 2, 1);
    std::string second = core->Disassemble(0, &next, b, 1, 1);
    EXPECT_EQ(first, "seterr");
    EXPECT_EQ(second, "ldc   0");
}

namespace {

constexpr std::uint32_t kBase = 0x80001000u;

// Asks where execution stands after one instruction (single is 1) or once it leaves the range of
// bytes (single is 0). With stepOver set, a call leads to the byte after it.
struct NextCase {
    const char *what;
    int kind;
    std::vector<unsigned char> bytes;
    int single;
    int stepOver;
    // The condition for cj, the target for jab and gcall, and the distance back for lend.
    std::uint32_t areg;
    std::uint32_t loopCount; // the word at breg + 4
    std::uint32_t expected;
};

// Builds the machine state for a case: the word after the one breg points at is the loop count,
// and wptr points at the return address that ret picks up. The code bytes are handed over as a
// buffer and are not put into the memory.
std::uint32_t RunNext(const NextCase &c, MapMemory &memory) {
    const std::uint32_t breg = 0x80003000u;
    const std::uint32_t wptr = 0x80004000u;
    memory.PokeWord(breg + 4, c.loopCount, 0);
    memory.PokeWord(wptr, 0x80005554u, 0);
    const RegisterValue registers[] = {{"areg", c.areg}, {"breg", breg}, {"wptr", wptr}};
    auto core = CpuCore::Create(c.kind);
    return core->NextInstruction(memory, kBase, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()),
                                 c.single, c.stepOver, registers);
}

} // namespace

// Direct jumps and calls are followed anywhere in a range. cj, jab, gcall, ret and lend depend on
// registers or memory that earlier instructions in the range may change, so they are followed only
// when they come first. Otherwise the answer is the address where that instruction starts, its
// prefix included.
TEST(CpuCoreNextInstruction, WhereExecutionGoes) {
    // For 0x60 0x0C the operand is -16 + 12 = -4, so the jump goes to kBase + 2 - 4 = kBase - 2.
    // lend goes back areg bytes from its end while the count is above 1 and falls through at 1. In
    // 0x01 0x40 0x41 the jump lands on the third byte, still inside the range, so the walk goes on
    // to kBase + 3. In 0x40 0x09 0x41 it lands outside, at kBase + 2 + 9, and that is the answer.
    const NextCase cases[] = {
        {"j", 2, {0x05}, 1, 0, 0, 0, kBase + 6},
        {"j backwards", 2, {0x60, 0x0C}, 1, 0, 0, 0, kBase - 2},
        {"call stepped into", 2, {0x21, 0x93}, 1, 0, 0, 0, kBase + 2 + 0x13},
        {"call stepped over", 2, {0x21, 0x93}, 1, 1, 0, 0, kBase + 2},
        {"fcall stepped into", 1, {0x93}, 1, 0, 0, 0, kBase + 4},
        {"fcall stepped over", 1, {0x93}, 1, 1, 0, 0, kBase + 1},
        {"cj taken with areg 0", 2, {0xA3}, 1, 0, 0, 0, kBase + 4},
        {"cj not taken with areg 1", 2, {0xA3}, 1, 0, 1, 0, kBase + 1},
        {"cj not first stops at its prefix", 2, {0x40, 0x21, 0xA0, 0x40}, 0, 0, 0, 0, kBase + 1},
        {"C1 cj not first", 1, {0x40, 0xA3}, 0, 0, 0, 0, kBase + 1},
        {"C1 jab", 1, {0xFD}, 1, 0, 0x80002000u, 0, 0x80002000u},
        {"C1 jab not first", 1, {0x40, 0xFD}, 0, 0, 0x80002000u, 0, kBase + 1},
        {"C2 opr 13 is no jump", 2, {0xFD}, 1, 0, 0x80002000u, 0, kBase + 1},
        {"gcall", 2, {0xF6}, 1, 0, 0x80002000u, 0, 0x80002000u},
        {"gcall not first", 2, {0x40, 0xF6}, 0, 0, 0x80002000u, 0, kBase + 1},
        {"C1 opr 6 is no jump", 1, {0xF6}, 1, 0, 0x80002000u, 0, kBase + 1},
        {"ret", 2, {0x22, 0xF0}, 1, 0, 0, 0, 0x80005554u},
        {"ret not first", 2, {0x40, 0x22, 0xF0}, 0, 0, 0, 0, kBase + 1},
        {"lend count 1 falls through", 2, {0x22, 0xF1}, 1, 0, 0x10, 1, kBase + 2},
        {"lend count 2 jumps back", 2, {0x22, 0xF1}, 1, 0, 0x10, 2, kBase + 2 - 0x10},
        {"lend count 3 jumps back", 2, {0x22, 0xF1}, 1, 0, 0x10, 3, kBase + 2 - 0x10},
        {"lend not first", 2, {0x40, 0x22, 0xF1}, 0, 0, 0x10, 3, kBase + 1},
        {"single stops after one", 2, {0x40, 0x41, 0x42}, 1, 0, 0, 0, kBase + 1},
        {"range runs to its end", 2, {0x40, 0x41, 0x42}, 0, 0, 0, 0, kBase + 3},
        {"range follows a jump inside", 2, {0x01, 0x40, 0x41}, 0, 0, 0, 0, kBase + 3},
        {"range leaves through a jump", 2, {0x40, 0x09, 0x41}, 0, 0, 0, 0, kBase + 11},
        {"range leaves backwards", 2, {0x40, 0x60, 0x00}, 0, 0, 0, 0, kBase - 13},
        {"range steps over a call", 2, {0x95, 0x40}, 0, 1, 0, 0, kBase + 2},
        {"range ends inside a prefix", 2, {0x40, 0x21}, 0, 0, 0, 0, kBase + 2},
    };
    for (const NextCase &c : cases) {
        SCOPED_TRACE(c.what);
        MapMemory memory;
        EXPECT_EQ(RunNext(c, memory), c.expected);
    }
}

TEST(CpuCoreNextInstruction, LoopsInsideTheRangeEnd) {
    // C2: a range of 2,000 ldc bytes stops after 1,024 bytes decoded.
    NextCase linear{"linear", 2, std::vector<unsigned char>(2000, 0x40), 0, 0, 0, 0, kBase + 1025};
    MapMemory memory;
    EXPECT_EQ(RunNext(linear, memory), kBase + 1025);
    // C1 follows the whole range.
    linear.kind = 1;
    EXPECT_EQ(RunNext(linear, memory), kBase + 2000);
    // A jump to itself never leaves the range; both cores give up on it.
    for (int kind : {1, 2}) {
        // The operand is -16 + 14 = -2, which cancels the two bytes of the instruction, so the
        // target is kBase again. Without a limit on the walk this call would not return.
        NextCase self{"self", kind, {0x60, 0x0E, 0x40}, 0, 0, 0, 0, kBase};
        EXPECT_EQ(RunNext(self, memory), kBase);
    }
}

TEST(CpuCoreNextInstruction, AMissingRegisterIsAnInternalError) {
    auto core = CpuCore::Create(2);
    MapMemory memory;
    const unsigned char lend[] = {0x22, 0xF1};
    const RegisterValue onlyAreg[] = {{"areg", 0}};
    // The bytes are opr 0x21, lend, which needs breg to find its loop count. The error leaves
    // NextInstruction without a result, and GuardedRegion turns it into a code.
    int code = GuardedRegion([&] { core->NextInstruction(memory, kBase, lend, 2, 1, 0, onlyAreg); });
    EXPECT_EQ(code, kDebuggerException);
    EXPECT_EQ(DebugErrorCode(), 17);
    EXPECT_EQ(DebugErrorText(), "internal error register breg missing");
    // An instruction that needs no register needs none.
    const unsigned char ldc[] = {0x40};
    // An empty register list is accepted because a register is missed only when the instruction
    // asks for it.
    EXPECT_EQ(core->NextInstruction(memory, kBase, ldc, 1, 1, 0, {}), kBase + 1);
}

// Both kinds read the return address from the word at wptr. They differ in the caller's wptr: kind
// 1 leaves it as it is, kind 2 gives it back 0x10 bytes, or four words, higher.
TEST(CpuCoreStates, CallerState) {
    MapMemory memory;
    memory.PokeWord(0x80002000u, 0x80000F00u, 0);
    std::uint32_t iptr = 0;
    std::uint32_t wptr = 0;
    CpuCore::Create(1)->CallerState(memory, 0x80002000u, &iptr, &wptr);
    EXPECT_EQ(iptr, 0x80000F00u);
    EXPECT_EQ(wptr, 0x80002000u);
    CpuCore::Create(2)->CallerState(memory, 0x80002000u, &iptr, &wptr);
    EXPECT_EQ(iptr, 0x80000F00u);
    EXPECT_EQ(wptr, 0x80002010u);
}

// Eight areas of 0x20 bytes, from 0x80000040 to 0x80000120, are searched for the one whose word at
// +8 equals the key. Bit 31 of its word at +0x14 decides whether the words at +0x1C and +0x18 are
// given as iptr and wptr.
TEST(CpuCoreStates, C2InterruptedStateSearchesTheSaveAreas) {
    struct Case {
        const char *what;
        std::uint32_t area; // 0: no area matches
        std::uint32_t status;
        std::uint32_t iptr;
        std::uint32_t wptr;
    };
    // With bit 31 clear both results are 0x80000000. Without a matching area the outputs keep what
    // the caller had in them, hence the distinctive start values. Using the first and the last
    // area catches a search that begins late or ends early.
    const Case cases[] = {
        {"first area, bit 31 set", 0x80000040u, 0x80000000u, 0x80000A00u, 0x80000B00u},
        {"last area, bit 31 set", 0x80000120u, 0xFFFFFFFFu, 0x80000A00u, 0x80000B00u},
        {"bit 31 clear", 0x800000A0u, 0x7FFFFFFFu, 0x80000000u, 0x80000000u},
        {"no match", 0, 0, 0x11111111u, 0x22222222u},
    };
    const std::uint32_t key = 0x80006000u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapMemory memory;
        // Every area holds another key; a word just past the last area holds the key but is no area.
        for (std::uint32_t area = 0x80000040u; area <= 0x80000120u; area += 0x20) {
            memory.PokeWord(area + 8, 0x80007000u, 0);
        }
        // The no match row depends on this word: a search that went one area too far would take it
        // for a hit.
        memory.PokeWord(0x80000140u + 8, key, 0);
        if (c.area) {
            memory.PokeWord(c.area + 8, key, 0);
            memory.PokeWord(c.area + 0x14, c.status, 0);
            memory.PokeWord(c.area + 0x1C, 0x80000A00u, 0);
            memory.PokeWord(c.area + 0x18, 0x80000B00u, 0);
        }
        std::uint32_t iptr = 0x11111111u;
        std::uint32_t wptr = 0x22222222u;
        for (int kind : {2, 3}) {
            CpuCore::Create(kind)->InterruptedState(memory, key, &iptr, &wptr);
            EXPECT_EQ(iptr, c.iptr);
            EXPECT_EQ(wptr, c.wptr);
        }
    }
}

// Kind 1 keeps wptr at +0xC, iptr at +0x10 and its status at +0x18; kind 2 keeps its flag word at
// the block itself, wptr at +4 and iptr at +8. On both, a flag that is not set turns the two
// results into 0x80000000, whatever the other words hold.
TEST(CpuCoreStates, SavedStateOfBothCores) {
    const std::uint32_t block = 0x80008000u;
    struct Case {
        const char *what;
        int kind;
        std::uint32_t flagWord; // C1: status at +0x18; C2: the word at the block
        bool interrupted;
    };
    // 0x80000 and 0x200000 are bits 19 and 21, and either alone is enough. 0xFFC7FFFF has bits 19
    // to 21 clear and all others set, so none of those others may count. For kind 2 the rows are
    // bit 31 alone and everything but bit 31.
    const Case cases[] = {
        {"C1 bit 0x80000", 1, 0x80000u, true},         {"C1 bit 0x200000", 1, 0x200000u, true},
        {"C1 other bits only", 1, 0xFFC7FFFFu, false}, {"C2 bit 31 set", 2, 0x80000000u, true},
        {"C2 bit 31 clear", 2, 0x7FFFFFFFu, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapMemory memory;
        memory.PokeWord(block + (c.kind == 1 ? 0x18 : 0), c.flagWord, 0);
        memory.PokeWord(block + (c.kind == 1 ? 0x10 : 8), 0x80000A00u, 0);
        memory.PokeWord(block + (c.kind == 1 ? 0xC : 4), 0x80000B00u, 0);
        std::uint32_t iptr = 0;
        std::uint32_t wptr = 0;
        auto core = CpuCore::Create(c.kind);
        core->SavedState(memory, block, &iptr, &wptr);
        EXPECT_EQ(iptr, c.interrupted ? 0x80000A00u : 0x80000000u);
        EXPECT_EQ(wptr, c.interrupted ? 0x80000B00u : 0x80000000u);
        if (c.kind == 1) {
            // On C1 a trap handler's interrupted state is read the same way.
            iptr = wptr = 0;
            // The second argument is the address of the block here, whereas on kinds 2 and 3 it is
            // the key to search for.
            core->InterruptedState(memory, block, &iptr, &wptr);
            EXPECT_EQ(iptr, c.interrupted ? 0x80000A00u : 0x80000000u);
        }
    }
}

TEST(CpuCoreStates, ResetRegisters) {
    RecordingRegisters c1;
    CpuCore::Create(1)->ResetRegisters(c1);
    EXPECT_EQ(c1.sets, (std::vector<std::pair<std::string, std::uint32_t>>{{"status", 0x880000u}}));
    // The order is part of the expectation. wptr starts at 0x80000140, the memstart of these
    // kinds, and the timers and the fptr and bptr registers start at 0x80000000, which is mint.
    const std::vector<std::pair<std::string, std::uint32_t>> c2Order = {
        {"iptr", 0x7FFFFFFEu},   {"wptr", 0x80000140u},      {"enables", 0xFFFF8001u},
        {"status", 0x80000001u}, {"shenables", 0xFFFF8001u}, {"timer0", 0x80000000u},
        {"timer1", 0x80000000u}, {"fptr0", 0x80000000u},     {"bptr0", 0x80000000u},
        {"fptr1", 0x80000000u},  {"bptr1", 0x80000000u},
    };
    for (int kind : {2, 3}) {
        // One recorder for each kind, as entries add up and a shared one would hold both
        // sequences.
        RecordingRegisters c2;
        CpuCore::Create(kind)->ResetRegisters(c2);
        EXPECT_EQ(c2.sets, c2Order);
    }
}
