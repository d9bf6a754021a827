/*
 * Checks the C2/C4 core by running short assembled programs a counted number of instructions and
 * comparing registers, memory, traps and messages with expected values. The usual path is to boot
 * a processor type, load source at kCode, set registers or core fields by hand, run, then read
 * state back by numeric tag. The boot comes first, because the loaded code, the trap vectors and
 * the poked fields belong to the core it sets up. The later cases call scheduler and escape
 * functions directly, and build process workspaces and queues in simulated memory. Labels are
 * looked up in the symbols that loading the source leaves behind.
 */
#include "corefixture.h"

#include "simulator/cores/decoder.h"
#include "simulator/cores/escapes.h"

#include <cstdint>
#include <limits>

namespace {

// The pattern the core puts into a register whose value is undefined. The tests compare with it
// exactly, so a register that merely kept its old value fails.
constexpr std::uint32_t kU = 0xCCCCCCCCu;
// Serves as an address to recognise in iptr. No code is loaded here, since each test stops as soon
// as the trap has been entered.
constexpr std::uint32_t kHandler = 0x80020000u;
// Must differ from the real types 1, 2 and 3, because a row's type is compared with both.
constexpr int kAllTypes = 0;

// Reduces a signed 64-bit value modulo 2^32 to register form: W(-2) is 0xFFFFFFFE, and a product
// of 0x100000000 becomes 0.
std::uint32_t W(std::int64_t v) { return static_cast<std::uint32_t>(v); }

class C2C4 : public CoreFixture {
  protected:
    // Points the illegal-instruction trap of high priority at a handler address and enables it,
    // so that "the trap was raised" shows as iptr = kHandler.
    void CatchIllegal() {
        // The last argument picks one of four words of the vector: 2 is the handler's workspace
        // and 3 its iptr. The argument before it is 0 for the words a handler starts from and 1
        // for those saved from the trapped process.
        sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 2, 0, 0), 0xFFFF0000u);
        sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 2, 0, 1), 0x80000000u);
        sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 2, 0, 2), kWorkspace);
        sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 2, 0, 3), kHandler);
        // Replaces the whole mask, so the overflow trap stays disabled and arithmetic errors show
        // up in the error flag alone, without a jump to kHandler.
        core().p[0].trapEnables = c2c4::kTrapIllegal;
    }
};

// One instruction with the registers before and after it. error is the expected error flag. When
// trap is true the out values are not compared.
struct OpCase {
    const char *source;
    int type; // kAllTypes, or the one processor type the row is for
    std::uint32_t a, b, c;
    std::uint32_t outA, outB, outC;
    bool error;
    bool trap;
};

TEST_F(C2C4, IntegerInstructions) {
    // A is the right-hand operand: sub gives B - A, and div with A=2, B=-7 gives -3, rounding
    // towards zero, with remainder -1. For wcnt, -5 splits into word -2 and byte 3, as -2 * 4 + 3
    // = -5. For xword, A holds the sign bit: 0xFF with 0x80 becomes -1, while 0x100 is out of
    // range and gives kU. Instructions that take one operand off the stack leave kU in C.
    const OpCase cases[] = {
        {"adc 1", kAllTypes, 0x7FFFFFFF, 2, 3, 0x80000000u, 2, 3, true, false},
        {"adc -1", kAllTypes, 0x80000000u, 2, 3, 0x7FFFFFFF, 2, 3, true, false},
        {"adc 5", kAllTypes, W(-2), 2, 3, 3, 2, 3, false, false},
        {"add", kAllTypes, 1, 0x7FFFFFFF, 9, 0x80000000u, 9, kU, true, false},
        {"sum", kAllTypes, 1, 0x7FFFFFFF, 9, 0x80000000u, 9, kU, false, false},
        {"sub", kAllTypes, 1, 0x80000000u, 9, 0x7FFFFFFF, 9, kU, true, false},
        {"diff", kAllTypes, 1, 0x80000000u, 9, 0x7FFFFFFF, 9, kU, false, false},
        {"prod", kAllTypes, 0x10000, 0x10000, 9, 0, 9, kU, false, false},
        {"mul", kAllTypes, 0x10000, 0x10000, 9, 0, 9, kU, true, false},
        {"mul", kAllTypes, W(-2), 3, 9, W(-6), 9, kU, false, false},
        {"div", kAllTypes, W(-1), 0x80000000u, 9, kU, 9, kU, true, false},
        {"div", kAllTypes, 0, 5, 9, kU, 9, kU, true, false},
        {"div", kAllTypes, 2, W(-7), 9, W(-3), 9, kU, false, false},
        {"rem", kAllTypes, 0, 5, 9, kU, 9, kU, true, false},
        {"rem", kAllTypes, W(-1), 0x80000000u, 9, 0, 9, kU, false, false},
        {"rem", kAllTypes, 2, W(-7), 9, W(-1), 9, kU, false, false},
        {"shl", kAllTypes, 32, 1, 9, kU, 9, kU, false, false},
        {"shl", kAllTypes, 31, 3, 9, 0x80000000u, 9, kU, false, false},
        {"shr", kAllTypes, 32, 1, 9, kU, 9, kU, false, false},
        {"shr", kAllTypes, W(-1), 1, 9, kU, 9, kU, false, false},
        {"shr", kAllTypes, 4, 0xF0, 9, 0xF, 9, kU, false, false},
        {"csub0", kAllTypes, 0, 0, 9, 0, 9, kU, true, false},
        {"csub0", kAllTypes, 5, 4, 9, 4, 9, kU, false, false},
        {"ccnt1", kAllTypes, 5, 0, 9, 0, 9, kU, true, false},
        {"ccnt1", kAllTypes, 5, 5, 9, 5, 9, kU, false, false},
        {"ccnt1", kAllTypes, 5, 6, 9, 6, 9, kU, true, false},
        {"xword", kAllTypes, 0x80, 0xFF, 9, W(-1), 9, kU, false, false},
        {"xword", kAllTypes, 0x80, 0x100, 9, kU, 9, kU, false, false},
        {"xword", kAllTypes, 0x80, 0x7F, 9, 0x7F, 9, kU, false, false},
        {"xword", kAllTypes, 3, 1, 9, kU, 9, kU, false, false},
        {"xword", kAllTypes, 0x80000000u, 0x1234, 9, 0x1234, 9, kU, false, false},
        {"csngl", kAllTypes, W(-1), W(-1), 9, W(-1), 9, kU, false, false},
        {"csngl", kAllTypes, 5, W(-1), 9, 5, 9, kU, true, false},
        {"cword", kAllTypes, 0x80, 0x7F, 9, 0x7F, 9, kU, false, false},
        {"cword", kAllTypes, 0x80, W(-0x80), 9, W(-0x80), 9, kU, false, false},
        {"cword", kAllTypes, 0x80, 0x80, 9, 0x80, 9, kU, true, false},
        {"cb", kAllTypes, 128, 1, 2, 128, 1, 2, true, false},
        {"cb", kAllTypes, W(-128), 1, 2, W(-128), 1, 2, false, false},
        {"cbu", kAllTypes, 255, 1, 2, 255, 1, 2, false, false},
        {"cs", kAllTypes, 32768, 1, 2, 32768, 1, 2, true, false},
        {"csu", kAllTypes, W(-1), 1, 2, W(-1), 1, 2, true, false},
        {"cir", kAllTypes, 1, 10, 5, 5, kU, kU, false, false},
        {"cir", kAllTypes, 1, 10, 11, 11, kU, kU, true, false},
        {"ciru", kAllTypes, 1, W(-1), 5, 5, kU, kU, false, false},
        {"gt", kAllTypes, 1, W(-1), 9, 0, 9, kU, false, false},
        {"gtu", kAllTypes, 1, W(-1), 9, 1, 9, kU, false, false},
        {"wcnt", kAllTypes, W(-5), 7, 9, W(-2), 3, 7, false, false},
        {"xdble", kAllTypes, W(-1), 7, 9, W(-1), W(-1), 7, false, false},
        {"bcnt", kAllTypes, 3, 7, 9, 12, 7, 9, false, false},
        {"wsub", kAllTypes, 0x100, 2, 9, 0x108, 9, kU, false, false},
        {"wsubdb", kAllTypes, 0x100, 2, 9, 0x110, 9, kU, false, false},
        {"ssub", kAllTypes, 0x100, 2, 9, 0x104, 9, kU, false, false},
        {"bsub", kAllTypes, 0x100, 2, 9, 0x102, 9, kU, false, false},
        {"and", kAllTypes, 0xC, 0xA, 9, 0x8, 9, kU, false, false},
        {"or", kAllTypes, 0xC, 0xA, 9, 0xE, 9, kU, false, false},
        {"xor", kAllTypes, 0xC, 0xA, 9, 0x6, 9, kU, false, false},
        {"not", kAllTypes, 0, 1, 2, 0xFFFFFFFF, 1, 2, false, false},
        {"rev", kAllTypes, 1, 2, 3, 2, 1, 3, false, false},
        {"dup", kAllTypes, 1, 2, 3, 1, 1, 2, false, false},
        {"mint", kAllTypes, 1, 2, 3, 0x80000000u, 1, 2, false, false},
        {"ldc 16", kAllTypes, 1, 2, 3, 16, 1, 2, false, false},
        {"eqc 3", kAllTypes, 3, 2, 1, 1, 2, 1, false, false},
        {"eqc 3", kAllTypes, 4, 2, 1, 0, 2, 1, false, false},
        {"ldnlp -2", kAllTypes, 0x100, 2, 1, 0xF8, 2, 1, false, false},
        {"ldpri", kAllTypes, 1, 2, 3, 0, 1, 2, false, false},
        {"testerr", kAllTypes, 1, 2, 3, 1, 1, 2, false, false},
        {"fptesterr", kAllTypes, 1, 2, 3, 1, 1, 2, false, false},
        {"ldprodid", kAllTypes, 1, 2, 3, 0x05200011u, 1, 2, false, false},
        {"nop", kAllTypes, 1, 2, 3, 1, 2, 3, false, false},
        {"seterr", kAllTypes, 1, 2, 3, 1, 2, 3, true, false},
        {"pop", 3, 1, 2, 3, 2, 3, 1, false, false},
        {"pop", 2, 1, 2, 3, 2, 3, kU, false, false},
        {"pop", 1, 1, 2, 3, 2, 3, kU, false, false},
        {"lddevid", 3, 1, 2, 3, 1, 2, 3, false, true},
        {"lddevid", 2, 1, 2, 3, 0x05200011u, 1, 2, false, false},
        {"lddevid", 1, 1, 2, 3, 0x05200011u, 1, 2, false, false},
        {"timerdisableh", kAllTypes, 1, 2, 3, 1, 2, 3, false, true},
        {"testj0break", kAllTypes, 1, 2, 3, 1, 2, 3, false, true},
        {"fpldnldb", kAllTypes, 1, 2, 3, 1, 2, 3, false, true},
        {"opr 0x1FF", kAllTypes, 1, 2, 3, 1, 2, 3, false, true},
        {"opr -1000", kAllTypes, 1, 2, 3, 1, 2, 3, false, true},
    };
    // Each row runs on all three types unless it names one; pop, for example, rotates A into C on
    // type 3 but leaves C undefined on types 1 and 2.
    for (int type : {1, 2, 3}) {
        for (const OpCase &c : cases) {
            if (c.type != kAllTypes && c.type != type)
                continue;
            SCOPED_TRACE(std::string(c.source) + " on type " + std::to_string(type));
            // A new boot for each row keeps an error flag or a taken trap from reaching the next
            // one.
            Boot(type);
            // Silences the warning that an unknown operate code prints before it traps.
            sim.quiet = true;
            Load(c.source);
            CatchIllegal();
            SetABC(c.a, c.b, c.c);
            // A step is a whole instruction with its prefixes, so the three bytes of opr 0x1FF
            // count as one.
            Run(1);
            // Tag 61 is the error flag. It is checked for trap rows too, where an illegal
            // instruction must leave it clear.
            EXPECT_EQ(sim.GetState(61), c.error ? 1u : 0u);
            if (c.trap) {
                EXPECT_EQ(sim.GetState(kTagIptr), kHandler);
                continue;
            }
            // A row that expects no trap must fail if the instruction was taken as illegal, even
            // when its registers happen to match.
            EXPECT_NE(sim.GetState(kTagIptr), kHandler);
            EXPECT_EQ(A(), c.outA);
            EXPECT_EQ(B(), c.outB);
            EXPECT_EQ(C(), c.outC);
        }
    }
}

// Runs four instructions over all pairs of edge values and compares them with 64-bit host
// arithmetic. The largest product, 2^31 times 2^31, is 2^62, so the reference itself cannot
// overflow.
TEST_F(C2C4, ArithmeticAgreesWithHostArithmetic) {
    // The smallest 32-bit value is written as a subtraction because -0x80000000 is an unsigned
    // expression and would arrive here as +2147483648.
    const std::int64_t values[] = {0, 1, -1, 2, -7, 12345, 0x10000, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x40000000};
    struct Op {
        const char *name;
        // The reference: result and whether it is an error; nullopt result = undefined.
        std::pair<std::optional<std::int64_t>, bool> (*reference)(std::int64_t a, std::int64_t b);
    };
    auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // The reference lambdas must capture nothing to convert to function pointers. A static
    // variable can be used without a capture, a local one could not.
    static auto fitsStatic = fits;
    const Op ops[] = {
        {"add", [](std::int64_t a, std::int64_t b) { return std::pair{std::optional(a + b), !fitsStatic(a + b)}; }},
        {"sub", [](std::int64_t a, std::int64_t b) { return std::pair{std::optional(b - a), !fitsStatic(b - a)}; }},
        {"mul", [](std::int64_t a, std::int64_t b) { return std::pair{std::optional(a * b), !fitsStatic(a * b)}; }},
        {"div",
         [](std::int64_t a, std::int64_t b) {
             // Zero is tested first so that the host does not divide by it. The other error is
             // -2^31 / -1 = 2^31, one more than the largest 32-bit value.
             if (a == 0 || !fitsStatic(b / a))
                 return std::pair{std::optional<std::int64_t>(), true};
             return std::pair{std::optional(b / a), false};
         }},
        {"rem",
         [](std::int64_t a, std::int64_t b) {
             // Division by zero is the one error here. -2^31 % -1 is 0, which 64-bit arithmetic
             // computes without overflow.
             if (a == 0)
                 return std::pair{std::optional<std::int64_t>(), true};
             return std::pair{std::optional(b % a), false};
         }},
    };
    for (const Op &op : ops) {
        Boot(3);
        Load(op.name);
        for (std::int64_t a : values) {
            for (std::int64_t b : values) {
                SCOPED_TRACE(std::string(op.name) + " A=" + std::to_string(a) + " B=" + std::to_string(b));
                // The same loaded instruction serves all 100 operand pairs, so iptr goes back to
                // it and the error flag is cleared before each run.
                sim.SetState(kTagIptr, kCode);
                sim.SetState(61, 0);
                SetABC(W(a), W(b), 0);
                Run(1);
                auto [result, error] = op.reference(a, b);
                // An overflowing result is still defined, as its low 32 bits: 0x40000000 * 2 must
                // read 0x80000000 with the error flag set. An empty reference result stands for
                // kU.
                EXPECT_EQ(A(), result ? W(*result) : kU);
                EXPECT_EQ(sim.GetState(61), error ? 1u : 0u);
            }
        }
    }
}

TEST_F(C2C4, DirectFunctionsAddressAndJump) {
    Boot(2);
    Load("ldlp 2\n"
         "stl -1\n"
         "ldc 0x1234\n"
         "stl 3\n"
         "ldl 3\n"
         "ldlp 0\n"
         "stnl 5\n"
         "ldlp 0\n"
         "ldnl 5\n"
         "call sub\n"
         "cj taken\n"
         "ldc 99\n"
         "taken: ajw -4\n"
         "ldc 7\n"
         "j end\n"
         "sub: ldc 0\n"
         "ret\n"
         "end: ldpi\n");
    // Runs up to and including the second ldnl operand fetch, just before the call. Offsets count
    // words: stl -1 writes at kWorkspace - 4, stl 3 at + 12, and stnl 5 through the address from
    // ldlp 0 at + 20.
    Run(9);
    EXPECT_EQ(sim.PeekWord(kWorkspace - 4), kWorkspace + 8);
    EXPECT_EQ(sim.PeekWord(kWorkspace + 12), 0x1234u);
    EXPECT_EQ(sim.PeekWord(kWorkspace + 20), 0x1234u);
    EXPECT_EQ(A(), 0x1234u);
    Run(1); // call: the return address is pushed, the old stack goes into the new frame
    // The new frame is four words long. Its word 1 holds the old A, at kWorkspace - 16 + 4 =
    // kWorkspace - 12.
    EXPECT_EQ(sim.GetState(kTagWorkspace), kWorkspace - 16);
    EXPECT_EQ(sim.PeekWord(kWorkspace - 12), 0x1234u);
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["sub"]);
    Run(2); // ldc 0; ret
    EXPECT_EQ(sim.GetState(kTagWorkspace), kWorkspace);
    EXPECT_EQ(A(), 0u);
    // cj jumps when A is 0 and then keeps A; had it fallen through, ldc 99 would be the next
    // instruction.
    Run(1); // cj taken: A stays 0
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["taken"]);
    EXPECT_EQ(A(), 0u);
    Run(3); // ajw -4; ldc 7; j end
    EXPECT_EQ(sim.GetState(kTagWorkspace), kWorkspace - 16);
    EXPECT_EQ(A(), kU); // j leaves the stack undefined
    Run(1);
    // ldpi adds the address of the following instruction to A, which the jump left at kU. The sum
    // wraps modulo 2^32.
    EXPECT_EQ(A(), kU + symbols["end"] + 2); // ldpi takes two bytes
}

TEST_F(C2C4, HaltOnErrorStopsTheRunOnce) {
    Boot(3);
    Load("sethalterr\nseterr\nseterr\n");
    // The limit of ten is not reached: the first seterr sets the flag while halting is enabled and
    // ends the run after two instructions.
    Run(10);
    EXPECT_EQ(sim.runState, kRunErrorFlag);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 4); // sethalterr and seterr take two bytes each
    // The halt leaves its state behind, so the run state is set back before the third instruction
    // can execute.
    sim.SetRunState(kRunGo);
    Run(1); // the flag was already set: no second halt
    EXPECT_EQ(sim.runState, kRunGo);
}

TEST_F(C2C4, JumpZeroEntersTheBreakpointHandlerOrLeavesTheStackUndefined) {
    // With the default map the trap handler is installed: j 0 enters it and tret comes back.
    DefaultMap(false);
    sim.startIptr = kCode;
    sim.startWptr = kWorkspace;
    sim.ActiveCore.ResetCore(sim);
    sim.InstallTrapHandlers();
    // The label directly after the jump makes its operand 0, the one-byte form that acts as a
    // breakpoint.
    Load("ldc 1\nj here\nhere: ldc 2\n");
    Run(2);
    // The handler is found through the attribute of its segment, so the test does not depend on
    // where the default map puts it.
    SimSegment *debug = sim.segments.WalkSegments([](const SimSegment &s) { return s.attribute == kAttrDebug; });
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(sim.GetState(kTagIptr), debug->base);
    Run(1); // tret
    // ldc 1 and j 0 take one byte each, so the return goes to the instruction after the jump and
    // not to the jump itself.
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 2);
    EXPECT_EQ(sim.GetState(kTagWorkspace), kWorkspace);
    // After the return, bit 31 again marks a running process and the low four status bits are
    // clear.
    EXPECT_EQ(sim.GetState(kTagStatus) & 0x8000000Fu, 0x80000000u);
    Run(1);
    EXPECT_EQ(A(), 2u);

    // Without a handler the trap is not enabled: the stack becomes undefined.
    Boot(3);
    Load("ldc 1\nj here\nhere: ldc 2\n");
    Run(2);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 2);
    EXPECT_EQ(A(), kU);
    EXPECT_EQ(B(), kU);
    EXPECT_EQ(C(), kU);
}

TEST_F(C2C4, IllegalInstructionMessages) {
    Boot(2);
    setenv("RSIM_TRAPINFO", "1", 1);
    Load("opr 0x1FF\nldc 4\n");
    Run(2);
    EXPECT_EQ(err.Text(), "qp44sim: WARNING Unknown C4 instruction opr 0x1ff, instructions executed = 2\n"
                          "WARNING: Trap set but not taken because it is not enabled.\n"
                          "Trap type: illegal opcode.\n\n");
    // With the trap not enabled the unknown instruction has no further effect, and the next one
    // runs normally.
    EXPECT_EQ(A(), 4u);
    // The overflow trap, not enabled, only sets the error flag: no message.
    err.Clear();
    // The result tells whether the trap was entered. False here means that execution would carry
    // on in the same process.
    EXPECT_FALSE(c2c4::RaiseTrap(sim, c2c4::kTrapOverflow));
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(sim.GetState(61), 1u);
}

TEST_F(C2C4, IllegalTrapOnC4AReturnsToTheInstruction) {
    for (int type : {1, 2}) {
        Boot(type);
        sim.quiet = true;
        Load("ldc 1\nopr 0x1FF\n");
        CatchIllegal();
        Run(1);
        sim.SetState(kTagStartIptr, kCode + 1); // what the run loop records for the instruction
        Run(1);
        // Type 1 saves the address of the illegal instruction, type 2 the address after it: one
        // byte for ldc 1 plus three for opr 0x1FF gives kCode + 4.
        EXPECT_EQ(sim.PeekWord(c2c4::TrapVectorAddress(sim, 0, 2, 1, 3)), type == 1 ? kCode + 1 : kCode + 4);
        // The group sits in bits 18 and 19: 0x80000 >> 18 = 2, the same group the vector address
        // is asked for.
        EXPECT_EQ(sim.GetState(kTagStatus) & 0xC0000u, 0x80000u); // handling group 2
        EXPECT_EQ(sim.PeekWord(c2c4::TrapVectorAddress(sim, 0, 2, 1, 1)) & 8u, 8u); // cause 8 saved
    }
}

TEST_F(C2C4, Escapes) {
    Boot(2);
    Load("ldc 5\n"
         "opr 5003\n"
         "opr 5000\n"
         "ldc -1\n"
         "ldc text\n"
         "opr 5012\n"
         "ldc 0\n"
         "ldc text\n"
         "opr 5012\n"
         "text: .asciz \"hello\"\n");
    // The last digit of 5000 and 5003 is the trace level they set.
    Run(2);
    EXPECT_EQ(sim.traceLevel, 3);
    Run(1);
    EXPECT_EQ(sim.traceLevel, 0);
    // PRINT takes the address from A and the length from B. With -1 the text is printed up to its
    // terminating zero.
    Run(3);
    EXPECT_EQ(trace.Text(), "hello");
    EXPECT_EQ(C(), 5u);
    // A length of 0 prints nothing, so the trace still holds a single hello.
    Run(3);
    EXPECT_EQ(trace.Text(), "hello");
    EXPECT_EQ(C(), 0u);

    // A length from the program is no size to allocate: the bytes are read as they come, and a read
    // that runs off memory ends the run without leaving anything behind.
    sim.PokeWord(0x801FFFFCu, 0x41414141u);
    // The word just written supplies four bytes that are not zero; the fifth, at 0x80200000,
    // cannot be read. The huge length would otherwise let the read go on.
    SetABC(0x801FFFFCu, 0x7FFFFFFFu, 0);
    // ExitStatus gives the status a callable tried to end the program with, so the test goes on
    // after a fatal error. None of the four bytes already read may appear in the trace.
    EXPECT_EQ(ExitStatus([&] { EscapeInstruction(sim, kEscPrint); }), 1);
    EXPECT_EQ(trace.Text(), "hello");

    // Codes next to the escapes are none: warning, then the illegal-instruction trap.
    for (std::int32_t code : {4999, 10001}) {
        err.Clear();
        EXPECT_EQ(UnknownInstruction(sim, code), 0);
        EXPECT_NE(err.Text().find("Unknown C4 instruction opr 0x"), std::string::npos);
    }
    sim.quiet = true;
    err.Clear();
    // Being quiet drops the message but not the result, which is 0 as before.
    EXPECT_EQ(UnknownInstruction(sim, 4999), 0);
    EXPECT_EQ(err.Text(), "");

    // LDTIMER, CLOCKENB, CYCLES.
    Boot(2);
    // CLOCKENB turns on both clock enables, tags 54 and 55, and leaves 0 in A.
    SetABC(3, 1, 2);
    EXPECT_EQ(EscapeInstruction(sim, kEscClockenb), 1);
    EXPECT_EQ(sim.GetState(54), 1u);
    EXPECT_EQ(sim.GetState(55), 1u);
    EXPECT_EQ(A(), 0u);
    core().p[0].Clock = 77;
    // LDTIMER pushes the clock: the 0 that CLOCKENB left in A moves to B, and the 1 from B moves
    // to C.
    EXPECT_EQ(EscapeInstruction(sim, kEscLdtimer), 1);
    EXPECT_EQ(A(), 77u);
    EXPECT_EQ(B(), 0u);
    EXPECT_EQ(C(), 1u);
    EXPECT_EQ(EscapeInstruction(sim, kEscCycles), 1);
    EXPECT_EQ(A(), 0u);

    // PTYPEC4 with the C1 table active switches back to the C2/C4 table; registers stay.
    sim.SetProcessorType(4);
    EXPECT_EQ(EscapeInstruction(sim, kEscPtypeC4), 1);
    EXPECT_EQ(sim.ProcessorType, 2);
    // Comparing one function pointer shows that the table of core operations was exchanged, not
    // just the type number.
    EXPECT_EQ(sim.ActiveCore.GetState, kC2C4CoreOperations.GetState);
    EXPECT_EQ(sim.GetState(kTagAreg), 0u);

    // STOP is fatal; EXIT_SERVER ends with status 0.
    EXPECT_EQ(ExitStatus([&] { EscapeInstruction(sim, kEscStop); }), 1);
    EXPECT_NE(err.Text().find("FATAL ERROR rsim halted by RSIM_STOP psuedo-op"), std::string::npos);
    EXPECT_EQ(ExitStatus([&] { EscapeInstruction(sim, kEscExitServer); }), 0);
    EXPECT_STREQ(PseudoOpName(5003), "TRACEON3");
    // A code outside the escapes falls back to the plain name of the direct function.
    EXPECT_STREQ(PseudoOpName(4999), "opr");
}

TEST_F(C2C4, DecoderRoundTripsTheAssembler) {
    Boot(2);
    const char *source = "ldc 16\nldc -1\nopr -132\najw -3\nadd\nj here\nhere: opr 5012\nstl 300\ntret\nlddevid\n";
    Load(source);
    struct Expect {
        const char *name;
        std::uint32_t operand;
        std::uint32_t length;
    };
    // For an operate instruction the operand is its code: 5 for add, -5 for tret. The lengths
    // follow from the hexadecimal digits: 300 is 0x12C and needs two prefixes, 5012 is 0x1394 and
    // needs three.
    const Expect expect[] = {{"ldc", 16, 2},          {"ldc", 0xFFFFFFFFu, 2}, {"ldprodid", W(-132), 2},
                             {"ajw", W(-3), 2},       {"add", 5, 1},           {"j", 0, 1},
                             {"PRINT", 5012, 4},      {"stl", 300, 3},         {"tret", W(-5), 2},
                             {"lddevid", 380, 3}};
    std::uint32_t at = kCode;
    for (const Expect &e : expect) {
        int function = 0;
        std::uint32_t operand = 0, length = 0;
        int prefixes = 0;
        EXPECT_STREQ(InstructionNameAt(sim, at, &function, &operand), e.name);
        EXPECT_EQ(operand, e.operand);
        DecodeInstruction(sim, at, &length, &operand, &prefixes);
        EXPECT_EQ(length, e.length);
        // Each byte before the last is a prefix, so a decoded length of 4 must come with 3
        // prefixes.
        EXPECT_EQ(prefixes, static_cast<int>(e.length) - 1);
        at += length;
    }
    sim.SetProcessorType(3);
    int function = 0;
    std::uint32_t operand = 0;
    // at has moved past the whole listing, so three bytes back lies lddevid, which type 3 does not
    // have.
    EXPECT_STREQ(InstructionNameAt(sim, at - 3, &function, &operand), "???");

    // A rewritten instruction is decoded again, not taken from the cache.
    EXPECT_STREQ(InstructionNameAt(sim, kCode + 4, &function, &operand), "ldprodid");
    // The two bytes nfix 8, opr 12 make -132. Changing the last one to opr 5 makes -139, a code
    // without a name.
    sim.PokeByte(kCode + 5, 0xF5);
    EXPECT_STREQ(InstructionNameAt(sim, kCode + 4, &function, &operand), "opr");

    // Kept instructions far apart: a write into the last byte of either, or into the first of the
    // lower one, is seen.
    sim.PokeByte(kCode + 0x400, 0x45); // ldc 5
    EXPECT_STREQ(InstructionNameAt(sim, kCode, &function, &operand), "ldc");
    EXPECT_STREQ(InstructionNameAt(sim, kCode + 0x400, &function, &operand), "ldc");
    sim.PokeByte(kCode + 0x400, 0x75);
    EXPECT_STREQ(InstructionNameAt(sim, kCode + 0x400, &function, &operand), "ldl");
    // Turns pfix 1, ldc 0 into pfix 1, ldl 0 by changing the second byte, so a check of the first
    // byte alone would miss it.
    sim.PokeByte(kCode + 1, 0x70);
    EXPECT_STREQ(InstructionNameAt(sim, kCode, &function, &operand), "ldl");
    sim.PokeByte(kCode, 0x60); // nfix 0; ldl 0
    EXPECT_STREQ(InstructionNameAt(sim, kCode, &function, &operand), "ldl");
    // nfix 0 complements 0 and shifts it left by four, which gives -16.
    EXPECT_EQ(operand, 0xFFFFFFF0u);
}

// ---- scheduler scenarios

class Scheduler : public CoreFixture {
  protected:
    // A process whose code loops forever at `loop`, with its workspace at w and its iptr saved.
    void MakeProcess(std::uint32_t w, const std::string &label) {
        // Load must come first, since the label is looked up in its symbols. The process is not
        // queued here; the caller does that.
        sim.PokeWord(w - c2c4::kIptrSlot, symbols[label]);
    }
};

TEST_F(Scheduler, LowPriorityProcessesAlternateByTimeslicing) {
    struct Case {
        const char *what;
        bool timeslicing;   // status bit 20 of the low priority
        int clockPeriods;   // timeslice periods passed before the jump
        bool alternate;
    };
    const Case cases[] = {
        {"two periods", true, 2, true},
        {"status bit 20 clear", false, 2, false},
        {"one period", true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boot(2);
        Load("p1: j p1\np2: j p2\n");
        const std::uint32_t w1 = 0x80080000u, w2 = 0x80090000u;
        MakeProcess(w1, "p1");
        MakeProcess(w2, "p2");
        // The high-priority process stops; two low processes are queued.
        c2c4::StopProcess(sim, c2c4::kHigh);
        // The queue is served from the front, so p1 runs first.
        c2c4::EnqueueProcess(sim, w1, c2c4::kLow);
        c2c4::EnqueueProcess(sim, w2, c2c4::kLow);
        core().priority = c2c4::kLow;
        Run(1); // selects p1 and runs its first jump
        ASSERT_EQ(sim.GetState(kTagWorkspace), w1);
        if (!c.timeslicing)
            core().p[1].status &= ~0x100000u;
        // The count is set directly instead of ticking the clock for so long. Two periods are
        // enough for a switch at the next jump, one is not.
        core().TimesliceCount = static_cast<std::uint32_t>(c.clockPeriods);
        Run(2); // the jump is a timeslice point; then the next process is selected
        EXPECT_EQ(sim.GetState(kTagWorkspace), c.alternate ? w2 : w1);
        if (c.alternate) {
            // p1 went back into the queue when p2 was taken out, and the count starts again for
            // the new process.
            EXPECT_EQ(core().p[1].Fptr, w1);
            EXPECT_EQ(core().TimesliceCount, 0u);
        }
    }
}

TEST_F(Scheduler, TimesliceCountFollowsTheLowClock) {
    Boot(2);
    Load("p: j p\n");
    sim.SetState(55, 1);
    core().LowTickCountdown = 1;
    for (int tick = 0; tick < 32; ++tick)
        c2c4::LowClockTick(sim);
    EXPECT_EQ(core().p[1].Clock, 32u);
    // 32 low ticks make two periods, which puts 16 ticks in each.
    EXPECT_EQ(core().TimesliceCount, 2u);
}

TEST_F(Scheduler, TickScheduleFiresInCountOrderWhateverTheFileOrder) {
    Boot(2);
    Load("p: j p\n");
    sim.SetState(54, 1);
    sim.SetState(55, 1);
    TempDir dir;
    // (A count that is not a whole number is refused: see EventCountsThatAreNotCountsAreRefused.)
    std::string file = dir.Write("events", "tick 30\ntick 10\nlotick 20\ntick 20\ntick 20\nlotick 5\n"
                                           "lotick 20\ntick 10\n");
    std::FILE *f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    sim.ReadEventFile(f, "events");
    std::fclose(f);
    // The file's ticks in sorted order. Equal counts stay separate entries, so two ticks at 10
    // must advance the clock twice.
    const std::vector<double> high = {10, 10, 20, 20, 30}, low = {5, 20, 20};
    auto upTo = [](const std::vector<double> &ticks, double count) {
        return static_cast<std::uint32_t>(std::count_if(ticks.begin(), ticks.end(), [&](double t) { return t <= count; }));
    };
    const std::uint32_t highStart = core().p[0].Clock;
    // The three low ticks of the file take the countdown to 97, far from the zero at which a low
    // clock tick would be taken.
    core().LowTickCountdown = 100; // counts the low ticks without taking one
    for (int count = 0; count <= 40; ++count) {
        sim.instructionCount = count;
        c2c4::AdvanceClocks(sim, 10);
        // Each high tick adds timeFactor to the clock. By count 20 four have fired, at 10, 10, 20
        // and 20.
        EXPECT_EQ(core().p[0].Clock - highStart, upTo(high, count) * static_cast<std::uint32_t>(sim.timeFactor))
            << count;
        EXPECT_EQ(core().LowTickCountdown, 100 - static_cast<std::int32_t>(upTo(low, count))) << count;
    }
    // A count that goes back (a restart) finds its ticks again.
    sim.instructionCount = 10;
    const std::uint32_t before = core().p[0].Clock;
    c2c4::AdvanceClocks(sim, 10);
    // Going back from 40 to 10 replays the two high ticks at count 10, and no later ones.
    EXPECT_EQ(core().p[0].Clock - before, 2u * static_cast<std::uint32_t>(sim.timeFactor));
}

TEST_F(Scheduler, ReadyHighPriorityProcessPreemptsOnlyWhenEnabled) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Boot(3);
        Load("low: j low\nhigh: j high\n");
        const std::uint32_t wl = 0x80080000u, wh = 0x80090000u;
        MakeProcess(wl, "low");
        MakeProcess(wh, "high");
        c2c4::StopProcess(sim, c2c4::kHigh);
        c2c4::EnqueueProcess(sim, wl, c2c4::kLow);
        core().priority = c2c4::kLow;
        Run(2);
        ASSERT_EQ(sim.GetState(kTagWorkspace), wl);
        if (!enabled)
            core().globalEnables &= ~1u;
        // Set on the low priority so that its copy in the high priority shows that the switch
        // carries the error flag over.
        core().p[1].ErrorFlag = 1;
        // The result is true when the new process takes over at once, which depends on bit 0 of
        // the global enables.
        EXPECT_EQ(c2c4::ScheduleProcess(sim, wh, c2c4::kHigh), enabled);
        Run(1);
        EXPECT_EQ(sim.GetState(kTagPriority), enabled ? 0u : 1u);
        EXPECT_EQ(sim.GetState(kTagWorkspace), enabled ? wh : wl);
        if (enabled) {
            EXPECT_EQ(core().p[0].ErrorFlag, 1u);
            EXPECT_NE(core().p[1].status & 0x80000000u, 0u); // the low process stays running
        } else {
            // Without preemption the process is not lost: it waits at the front of the
            // high-priority queue.
            EXPECT_EQ(core().p[0].Fptr, wh);
        }
    }
}

TEST_F(Scheduler, TimerQueue) {
    Boot(2);
    Load("p: j p\n");
    const std::uint32_t w[] = {0x80080000u, 0x80081000u, 0x80082000u};
    // The insertion works on the current process, so each workspace is first made to look like the
    // running one, with bit 31 of the status set. Inserting takes it off the processor, hence the
    // bit is set anew each time.
    auto insert = [&](std::uint32_t workspace, std::uint32_t time) {
        core().p[0].W = workspace;
        core().p[0].I = symbols["p"];
        core().p[0].status |= 0x80000000u;
        c2c4::TimerQueueInsert(sim, time);
    };
    insert(w[0], 50);
    insert(w[1], 50); // equal times: the later insertion goes first
    insert(w[2], 40); // earlier: the new front
    EXPECT_EQ(core().p[0].Tptr, w[2]);
    // TNext holds the time of the front entry, so it must drop from 50 to 40 along with the new
    // front.
    EXPECT_EQ(core().p[0].TNext, 40u);
    EXPECT_EQ(sim.PeekWord(w[2] - c2c4::kTimerLinkSlot), w[1]);
    EXPECT_EQ(sim.PeekWord(w[1] - c2c4::kTimerLinkSlot), w[0]);
    EXPECT_EQ(sim.PeekWord(w[0] - c2c4::kTimerLinkSlot), c2c4::NotProcess);
    EXPECT_FALSE(sim.ActiveCore.ProcessActive(sim));

    // The clock passes 50: all three wake in queue order.
    core().p[0].Clock = 50;
    c2c4::ServiceTimerQueue(sim, 0);
    EXPECT_EQ(core().p[0].Tptr, c2c4::NotProcess);
    // The woken processes form the run queue w[2], w[1], w[0], linked through a different slot
    // from the timer queue, with Bptr at the last one.
    EXPECT_EQ(core().p[0].Fptr, w[2]);
    EXPECT_EQ(sim.PeekWord(w[2] - c2c4::kLinkSlot), w[1]);
    EXPECT_EQ(core().p[0].Bptr, w[0]);
    EXPECT_EQ(sim.PeekWord(w[1] - c2c4::kStateSlot), c2c4::Ready);

    // Deleting from the empty queue warns and changes nothing.
    err.Clear();
    core().p[0].W = w[0];
    // A copy of the whole core state, taken before the call, to compare with afterwards.
    c2c4::State before = core();
    c2c4::TimerQueueDelete(sim);
    EXPECT_EQ(err.Text(), "WARNING - trying to delete process (Wdesc=80080000) from empty timer queue\n");
    EXPECT_EQ(core().p[0].Tptr, before.p[0].Tptr);
    EXPECT_EQ(core().p[0].TimerArmed, before.p[0].TimerArmed);
}

TEST_F(Scheduler, ResetAndRebootStates) {
    Boot(2);
    EXPECT_EQ(sim.GetState(19), 0x00100000u);
    EXPECT_EQ(sim.GetState(43), 0x80100000u);
    EXPECT_EQ(sim.GetState(9), 0xFFFF0000u);
    EXPECT_EQ(sim.GetState(4), kWorkspace);
    EXPECT_EQ(sim.GetState(6), c2c4::NotProcess);
    c2c4::RebootCore(sim);
    // A reboot leaves a different status from the reset above, and starts two bytes below
    // 0x80000000 with the workspace tag at the start of memory.
    EXPECT_EQ(sim.GetState(19), 0x00200000u);
    EXPECT_EQ(sim.GetState(kTagIptr), 0x7FFFFFFEu);
    EXPECT_EQ(sim.GetState(17), sim.memoryConfig.memoryStart);
}

TEST_F(Scheduler, StateTags) {
    Boot(2);
    core().priority = 1;
    core().p[1].W = 0x80001000u;
    // The workspace is read with the priority in bit 0: 0x80001000 at priority 1 gives 0x80001001.
    EXPECT_EQ(sim.GetState(4), 0x80001001u);
    EXPECT_EQ(sim.GetState(30), 0x80001001u);
    sim.SetState(20, 0x00FF0003u);
    // The word written to tag 20 can be read in parts: 0x00FF0003 gives its low half 3 in tag 41,
    // its high half 0xFF in tag 60, and the high half left in place in tag 42.
    EXPECT_EQ(sim.GetState(41), 3u);
    EXPECT_EQ(sim.GetState(60), 0x00FFu);
    EXPECT_EQ(sim.GetState(42), 0x00FF0000u);
    sim.SetState(kTagPriority, 7);
    // Writing 7 reads back as 1, so the priority can still be used as an index of the two register
    // sets.
    EXPECT_EQ(sim.GetState(kTagPriority), 1u);
    // Tag 21 cannot be read and tag 36 cannot be written. Both attempts end the run with status 1
    // and name the tag.
    EXPECT_EQ(ExitStatus([&] { sim.GetState(21); }), 1);
    EXPECT_NE(err.Text().find("Illegal call to GetStateC4 with tag value=21"), std::string::npos);
    EXPECT_EQ(ExitStatus([&] { sim.SetState(36, 0); }), 1);
    EXPECT_NE(err.Text().find("Illegal call to SetStateC4 with tag value=36"), std::string::npos);
}

} // namespace
