// The C1 core on the in-process fixture: instructions as (registers, status, memory) before and
// after, with the pre-condition each reports; the status word; tasks, queues, exceptions and
// interrupts; the filter instructions against references computed here from their formulas.
#include "corefixture.h"

#include "isa/instructions.h"
#include "simulator/cores/c1.h"

#include <random>

namespace {

// Bits 16 to 18 are the result flags that the register cases compare. The constants below cover
// modes and scheduling, and kAccept is a pair of bits, 14 and 15, so a test that needs both must
// compare the masked value with kAccept instead of checking for non-zero.
constexpr std::uint32_t kPositive = 1u << 16, kNegative = 1u << 17, kCarry = 1u << 18;
constexpr std::uint32_t kUser = 1u << 19, kInterruptMode = 1u << 20, kExceptionMode = 1u << 21,
                        kIdle = 1u << 22, kReschedule = 1u << 24, kAccept = 3u << 14;
// Front word of an empty queue, and the value a dequeue returns when there is nothing to take.
// SetUp also writes it to the exception vectors, where it means that a level has no handler.
constexpr std::uint32_t kNotProcess = 0x80000000u;

// Boots the fixture and clears the low words that hold the scheduling queue and the vectors, so a
// test starts with no ready task and installs just the handlers it needs. Tests set registers and
// status first, then call Exec, or use LoadC1 with Run when labels are needed before the first
// step.
class C1Core : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        Boot(4);
        // An empty scheduling queue and no exception handlers.
        for (std::uint32_t a = 0x80000000u; a < 0x80000440u; a += 4)
            sim.PokeWord(a, kNotProcess);
    }
    // Assembles for the C1 family and copies the bytes into simulated memory without touching
    // registers, status or the instruction pointer. ASSERT_TRUE needs a void function and leaves
    // only this one, so a caller carries on after a failed assembly with the previous program and
    // symbols.
    void LoadC1(const std::string &source, std::uint32_t at = kCode) {
        qasm::Options options;
        options.family = isa::CoreFamily::C1;
        qasm::Result r = qasm::Assemble(".org " + std::to_string(at) + "\n" + source, options);
        ASSERT_TRUE(r.ok) << r.error;
        for (const auto &[address, byte] : r.image.bytes)
            sim.PokeByte(address, byte);
        // Labels belong to the program loaded last. A test that needs a label address must read it
        // after its own load and before a load of different source.
        symbols = r.image.symbols;
    }
    // Runs the instructions of the source from the code address, one step each.
    void Exec(const std::string &source, int steps = 1) {
        // Only the code bytes and the instruction pointer change here. Registers, status and
        // workspace carry over from one Exec to the next, which lets tests chain instructions and
        // check the state that builds up.
        LoadC1(source);
        sim.SetState(kTagIptr, kCode);
        Run(steps);
    }
    c1::State &c1() { return sim.coreState.c1; }
    std::uint32_t Status() { return sim.GetState(kTagStatus); }
    // With the value 0 a failed pre-condition is printed and the instruction still completes, so a
    // test can check both the message and the result.
    void Warnings() { setenv("RSIM_ASSERT", "0", 1); }
    // An exception block at the address, its entry the label's address; the descriptor has bit 0.
    std::uint32_t ExceptionBlock(std::uint32_t block, std::uint32_t entry) {
        sim.PokeWord(block + c1::kHandlerEntry, entry);
        // Bit 0 tells an exception block from a user task in a vector, so the block address must
        // have that bit free. Block 0x80074000 becomes descriptor 0x80074001, while a plain task
        // address such as 0x80076000 is queued as a task.
        return block | 1u;
    }
};

// ---- instructions as tables of cases

struct RegisterCase {
    const char *source;
    // Registers and extra status bits before the instruction. The loop ORs kUser into the status,
    // so rows give only the flags that matter to them.
    std::uint32_t a, b, c, status;
    std::uint32_t A, B, C, flags; // flags: the positive, negative and carry bits after
    const char *report;           // the pre-condition reported, or none
};

TEST_F(C1Core, RegisterInstructions) {
    // The pattern the core takes for an undefined register. Instructions that only move registers
    // accept it, while add reports it and still computes U + 3.
    const std::uint32_t U = 0xCCCCCCCCu;
    // Two-operand instructions work as B op A: sub with A = 5 and B = 3 gives 3 - 5 = 0xFFFFFFFE.
    // They mostly pop the stack, leaving old C in B and old A in C. Carry is an input as well as
    // an output: addc of 1 and 0xFFFFFFFF with carry set gives 1 and carry again, and subc of A =
    // 1 from B = 5 with carry set gives 3. The add, sub and adc rows wrap their result on signed
    // overflow and set the positive or negative flag.
    const RegisterCase cases[] = {
        {"rev", U, U, 7, 0, U, U, 7, 0, nullptr}, // undefined registers: no pre-condition
        {"dup", 1, 2, 3, 0, 1, 1, 2, 0, nullptr},
        {"rot", 1, 2, 3, 0, 2, 3, 1, 0, nullptr},
        {"arot", 1, 2, 3, 0, 3, 1, 2, 0, nullptr},
        {"add", 2, 3, 9, 0, 5, 9, 2, 0, nullptr},
        {"add", 1, 0x7FFFFFFF, 9, 0, 0x80000000u, 9, 1, kPositive, nullptr},
        {"add", U, 3, 9, 0, U + 3, 9, U, 0, "Areg must be defined"},
        {"sub", 1, 0x80000000u, 0, 0, 0x7FFFFFFF, 0, 1, kNegative, nullptr},
        {"sub", 5, 3, 0, 0, 0xFFFFFFFEu, 0, 5, 0, nullptr},
        {"mul", 0x10000, 0x10000, 4, 0, 0, 4, 0x10000, kPositive, nullptr},
        {"mul", 0xFFFFFFFDu, 7, 4, 0, 0xFFFFFFEBu, 4, 0xFFFFFFFDu, 0, nullptr},
        {"wsub", 0x100, 3, 4, 0, 0x10C, 4, 0x100, 0, nullptr},
        {"not", 0x0F0F0F0F, 1, 2, 0, 0xF0F0F0F0u, 1, 2, 0, nullptr},
        {"and", 0xFF00, 0x0FF0, 1, 0, 0x0F00, 1, 0xFF00, 0, nullptr},
        {"or", 0xFF00, 0x0FF0, 1, 0, 0xFFF0, 1, 0xFF00, 0, nullptr},
        {"xor", 0xFF00, 0x0FF0, 1, 0, 0xF0F0, 1, 0xFF00, 0, nullptr},
        {"shl", 4, 1, 9, 0, 16, 9, 1, 0, nullptr},
        {"shl", 32, 1, 9, 0, 1, 9, 1, 0, "Areg must be in range 0 to 31"}, // shifts by 0
        {"shr", 4, 0x80000000u, 9, 0, 0x08000000u, 9, 0x80000000u, 0, nullptr},
        {"ashr", 4, 0x80000000u, 9, 0, 0xF8000000u, 9, 0x80000000u, 0, nullptr},
        {"addc", 1, 0xFFFFFFFFu, 9, kCarry, 1, 9, 1, kCarry, nullptr},
        {"addc", 1, 2, 9, 0, 3, 9, 1, 0, nullptr},
        {"subc", 1, 0, 9, 0, 0xFFFFFFFFu, 9, 1, kCarry, nullptr},
        {"subc", 1, 5, 9, kCarry, 3, 9, 1, 0, nullptr},
        {"subc", 0xFFFFFFFFu, 0xFFFFFFFFu, 9, kCarry, 0xFFFFFFFFu, 9, 0xFFFFFFFFu, kCarry, nullptr},
        {"smul", 0xFFFFFFFDu, 1000, 4, 0, static_cast<std::uint32_t>(-3000), 4, 0xFFFFFFFDu, 0, nullptr},
        {"smul", 40000, 2, 4, 0, 80000, 4, 40000, 0, "Areg must be valid signed 16-bit value"},
        {"smul", 2, 0xFFFF0000u, 4, 0, 0xFFFE0000u, 4, 2, 0, "Breg must be valid signed 16-bit value"},
        {"unsign", static_cast<std::uint32_t>(-5), 1, 4, 0, 0, 5, 4, 0, nullptr},
        {"unsign", 5, 1, 4, 0, 1, 5, 4, 0, nullptr},
        {"unsign", 5, 2, 4, 0, 2, 5, 4, 0, "Breg must be 0 or 1"},
        {"saturate", 3, 1, 2, kPositive | kNegative, 0x7FFFFFFF, 1, 2, 0, nullptr},
        {"saturate", 3, 1, 2, kNegative, 0x80000000u, 1, 2, 0, nullptr},
        {"saturate", 3, 1, 2, kCarry, 3, 1, 2, kCarry, nullptr},
        {"gt", 1, 0xFFFFFFFFu, 7, 0, 0, 7, 1, 0, nullptr},
        {"gtu", 1, 0xFFFFFFFFu, 7, 0, 1, 7, 1, 0, nullptr},
        {"order", 1, 0xFFFFFFFFu, 7, 0, 0xFFFFFFFFu, 1, 7, 0, nullptr},
        {"order", 0xFFFFFFFFu, 1, 7, 0, 0xFFFFFFFFu, 1, 7, 0, nullptr},
        {"orderu", 0xFFFFFFFFu, 1, 7, 0, 1, 0xFFFFFFFFu, 7, 0, nullptr},
        {"xbword", 0x1280, 1, 2, 0, 0xFFFFFF80u, 1, 2, 0, nullptr},
        {"xsword", 0x17FFF, 1, 2, 0, 0x7FFF, 1, 2, 0, nullptr},
        {"bitld", 3, 8, 9, 0, 1, 9, 8, 0, nullptr},
        {"bitst", 4, 1, 0x100, 0, 0x110, 0x100, 1, 0, nullptr},
        {"bitst", 8, 0, 0x1FF, 0, 0x0FF, 0x1FF, 0, 0, nullptr},
        {"bitst", 4, 2, 0, 0, 0, 0, 2, 0, "Breg must be 0 or 1"},
        {"bitmask", 5, 1, 2, 0, 32, 1, 2, 0, nullptr},
        {"bitmask", 37, 1, 2, 0, 32, 1, 2, 0, "Areg must be in range 0 to 31"},
        {"swap32", 0x11223344, 1, 2, 0, 0x44332211, 1, 2, 0, nullptr},
        {"eqc 5", 5, 1, 2, 0, 1, 1, 2, 0, nullptr},
        {"eqc 5", 6, 1, 2, 0, 0, 1, 2, 0, nullptr},
        {"adc 1", 0x7FFFFFFF, 1, 2, 0, 0x80000000u, 1, 2, kPositive, nullptr},
        {"adc -1", 0x80000000u, 1, 2, 0, 0x7FFFFFFF, 1, 2, kNegative, nullptr},
        {"adc -1", 0x80000000u, 1, 2, kPositive, 0x7FFFFFFF, 1, 2, kPositive, nullptr}, // first wins
        {"ldc 7", 1, 2, 3, 0, 7, 1, 2, 0, nullptr},
        {"ldnlp 3", 0x100, 2, 3, 0, 0x10C, 2, 3, 0, nullptr},
        {"nop", U, U, U, 0, U, U, U, 0, nullptr},
    };
    // Needed because several rows break a pre-condition on purpose and then check the result,
    // which requires the instruction to go on.
    Warnings();
    for (const RegisterCase &c : cases) {
        SCOPED_TRACE(c.source + std::string(" A=") + std::to_string(c.a));
        // Each row must see only its own report, and rows without one expect no output at all.
        err.Clear();
        SetABC(c.a, c.b, c.c);
        // Overwrites the whole status word, so flags left by the previous row cannot reach this
        // one.
        sim.SetState(kTagStatus, kUser | c.status);
        Exec(c.source);
        EXPECT_EQ(A(), c.A);
        EXPECT_EQ(B(), c.B);
        EXPECT_EQ(C(), c.C);
        EXPECT_EQ(Status() & (kPositive | kNegative | kCarry), c.flags);
        // The search text includes the separator before the message and the line ending after it,
        // so a longer or shorter message does not match.
        if (c.report)
            EXPECT_NE(err.Text().find(std::string(": ") + c.report + "\n\r"), std::string::npos)
                << err.Text();
        else
            EXPECT_EQ(err.Text(), "");
    }
}

// mac and umac against the 64-bit formula: the product plus C as an unsigned word.
TEST_F(C1Core, MultiplyAccumulate) {
    // Zero, small values and the signed and unsigned extremes, in each pairing and for both signed
    // and unsigned forms.
    const std::uint32_t values[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x12345678, 0xFFFFFFFEu};
    for (bool isSigned : {true, false})
        for (std::uint32_t a : values)
            for (std::uint32_t b : values) {
                // The complement of a gives a C that varies with the case and is largest,
                // 0xFFFFFFFF, when a is 0.
                const std::uint32_t c = a ^ 0xFFFFFFFFu;
                const std::uint64_t product =
                    isSigned ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(a)} *
                                                          std::int64_t{static_cast<std::int32_t>(b)})
                             : std::uint64_t{a} * b;
                // Unsigned 64-bit addition makes a negative product wrap correctly. For a =
                // 0xFFFFFFFF, b = 1 and c = 0, mac expects all 64 bits set, so B is 0xFFFFFFFF,
                // while umac expects B = 0 with the same low word.
                const std::uint64_t expected = product + c;
                SetABC(a, b, c);
                Exec(isSigned ? "mac" : "umac");
                EXPECT_EQ(A(), static_cast<std::uint32_t>(expected)) << a << " " << b;
                EXPECT_EQ(B(), static_cast<std::uint32_t>(expected >> 32)) << a << " " << b;
                EXPECT_EQ(C(), a);
            }
}

// divstep: (B:C) shifted left four times, the low word reduced by A when it reaches it.
TEST_F(C1Core, Divstep) {
    // Each row is A, B, C. For {3, 0, 100} the low word goes 200-3, 394-3, 782-3, 1558-3 and ends
    // at 1555, with B = 15 from four set bits. With A = 0 the comparison always holds, so {0, 5,
    // 6} ends with B = 0x5F and C = 0x60 and no division by zero arises.
    const std::uint32_t cases[][3] = {
        {3, 0, 100}, {7, 0x1, 0xF0000000u}, {0x10, 0x80000000u, 0xFFFFFFFFu}, {1, 0, 0}, {0, 5, 6},
    };
    for (const auto &c : cases) {
        std::uint32_t high = c[1], low = c[2];
        for (int k = 0; k < 4; ++k) {
            // The top bit of the low word must move into the high word before the low word is
            // shifted, or it would be lost.
            high = high << 1 | low >> 31;
            low <<= 1;
            if (low >= c[0]) {
                low -= c[0];
                high |= 1;
            }
        }
        SetABC(c[0], c[1], c[2]);
        Exec("divstep");
        EXPECT_EQ(C(), low);
        EXPECT_EQ(B(), high);
    }
}

TEST_F(C1Core, StatusWordRoundTrips) {
    // The fixed seed makes each run test the same words, so a failure can be repeated.
    std::mt19937 random(44);
    for (int k = 0; k < 2000; ++k) {
        const std::uint32_t word = random();
        sim.SetState(kTagStatus, word);
        ASSERT_EQ(Status(), word);
    }
    // The extremes, bit 23 alone, and bits 26 to 31, which hold the timeslice countdown.
    for (std::uint32_t word : {0u, 0xFFFFFFFFu, 0x800000u, 0xFC000000u}) {
        sim.SetState(kTagStatus, word);
        EXPECT_EQ(Status(), word);
    }
}

TEST_F(C1Core, StatusInstructions) {
    sim.SetState(kTagStatus, kUser | 0x12);
    SetABC(0x30000, 1, 2);
    // A is a mask of bits to set and receives the status from before the change; statusclr below
    // works the same way with bits to clear. So 0x12 becomes 0x30012, and clearing 0x10002 from
    // that leaves 0x20010.
    Exec("statusset");
    EXPECT_EQ(A(), kUser | 0x12);
    EXPECT_EQ(Status(), kUser | 0x30012);
    SetABC(0x10002, 1, 2);
    Exec("statusclr");
    EXPECT_EQ(A(), kUser | 0x30012);
    EXPECT_EQ(Status(), kUser | 0x20010);
    SetABC(0xFFFF, 1, 2);
    // Returns status AND A and leaves the status alone: 0x20010 masked with 0xFFFF is 0x10.
    Exec("statustst");
    EXPECT_EQ(A(), 0x10u);
    // smacinit takes status bits 0-13 from A and clears C.
    SetABC(0xFFFFC000u | 0x2A05, 7, 8);
    Exec("smacinit");
    // The old 0x10 is gone because bits 0 to 13 are replaced, not ORed. The user bit and 0x20000
    // stay, and the high bits of A are ignored.
    EXPECT_EQ(Status(), kUser | 0x20000 | 0x2A05);
    EXPECT_EQ(A(), 7u);
    EXPECT_EQ(B(), 8u);
    EXPECT_EQ(C(), 0u);
}

// Two saturating additions in opposite directions keep the first flag; saturate gives its bound.
TEST_F(C1Core, FirstOverflowDirectionWins) {
    SetABC(0x7FFFFFFF, 0x7FFFFFFF, 0);
    Exec("add");
    SetABC(0x80000000u, 0x80000000u, 0);
    Exec("add");
    EXPECT_EQ(Status() & (kPositive | kNegative), kPositive);
    // The second addition wrapped to 0, so the bound can come only from the flag, not from the
    // value in A. Saturate also clears both flags, so a new calculation can record its own first
    // direction.
    Exec("saturate");
    EXPECT_EQ(A(), 0x7FFFFFFFu);
    EXPECT_EQ(Status() & (kPositive | kNegative), 0u);
}

TEST_F(C1Core, MemoryInstructions) {
    const std::uint32_t d = 0x80020000u;
    // Words are little-endian: the byte at d is 0x11 and the one at d + 1 is 0x22, which is what
    // lbinc must fetch.
    sim.PokeWord(d, 0x44332211u);
    sim.PokeWord(d + 4, 0xF0F0F0F0u);
    SetABC(d + 1, 9, 8);
    Exec("lbinc");
    EXPECT_EQ(A(), 0x22u);
    EXPECT_EQ(B(), 9u);
    EXPECT_EQ(C(), d + 2);
    // sbinc stores the low byte of B and leaves B = old A + 1.
    SetABC(d + 2, 0x1AB, 5);
    Exec("sbinc");
    EXPECT_EQ(sim.PeekWord(d), 0x44AB2211u);
    EXPECT_EQ(A(), 5u);
    EXPECT_EQ(B(), d + 3);
    EXPECT_EQ(C(), 0x1ABu);
    SetABC(d + 2, 9, 8);
    Exec("lsxinc");
    // The half at d + 2 is 0x44AB after the sbinc above. Its top bit is clear, so sign extension
    // adds nothing; the half 0xF0F0 further down shows the negative case.
    EXPECT_EQ(A(), 0x000044ABu);
    SetABC(d + 4, 9, 8);
    Exec("lsinc");
    EXPECT_EQ(A(), 0xF0F0u);
    EXPECT_EQ(C(), d + 6);
    SetABC(d + 4, 9, 8);
    Exec("lsxinc");
    EXPECT_EQ(A(), 0xFFFFF0F0u);
    SetABC(d + 6, 0x12345, 8);
    Exec("ssinc");
    // Only the low half of B is stored, into the upper half of the word, and the neighbouring
    // 0xF0F0 must survive.
    EXPECT_EQ(sim.PeekWord(d + 4), 0x2345F0F0u);
    EXPECT_EQ(B(), d + 8);
    SetABC(d + 4, 9, 8);
    Exec("lwinc");
    EXPECT_EQ(A(), 0x2345F0F0u);
    EXPECT_EQ(C(), d + 8);
    SetABC(d + 8, 0xCAFE, 3);
    Exec("swinc");
    EXPECT_EQ(sim.PeekWord(d + 8), 0xCAFEu);
    EXPECT_EQ(A(), 3u);
    EXPECT_EQ(B(), d + 12);
    EXPECT_EQ(C(), 0xCAFEu);
    // rmw: word := (old AND NOT C) OR B; A := old, B := old A, C := old B.
    sim.PokeWord(d, 0xFF00FF00u);
    SetABC(d, 0x0000000Fu, 0x0F000000u);
    Exec("rmw");
    // 0xFF00FF00 with the C bits 0x0F000000 cleared is 0xF000FF00, and ORing in B = 0xF gives
    // 0xF000FF0F.
    EXPECT_EQ(sim.PeekWord(d), 0xF000FF0Fu);
    EXPECT_EQ(A(), 0xFF00FF00u);
    EXPECT_EQ(B(), d);
    EXPECT_EQ(C(), 0xFu);
    // Word-aligned addresses only: reported, then the memory model stops the unaligned access.
    Warnings();
    err.Clear();
    SetABC(d + 2, 0, 0);
    // The pre-condition only warns here, so the exit status of 1 comes from the memory access
    // itself.
    EXPECT_EQ(ExitStatus([&] { Exec("lwinc"); }), 1);
    const std::string text = err.Text();
    EXPECT_LT(text.find("Areg must be word-aligned"), text.find("not word aligned")) << text;
}

TEST_F(C1Core, WorkspaceAndJumps) {
    const std::uint32_t w = 0x80030000u;
    sim.SetState(kTagWptr, w);
    sim.PokeWord(w + 8, 77);
    SetABC(1, 2, 3);
    // Offsets count words: ldl 2 reads w + 8, ldlp 1 pushes the address w + 4, and stl 3 writes to
    // w + 12. The stored value moves round to C, which is why C ends as w + 4 and A is 77 again.
    Exec("ldl 2\nldlp 1\nstl 3\n", 3);
    EXPECT_EQ(sim.PeekWord(w + 12), w + 4);
    EXPECT_EQ(A(), 77u);
    EXPECT_EQ(B(), 1u);
    EXPECT_EQ(C(), w + 4);
    // stnl: word at A + 4n := B; A := old C, B := old A, C := old B.
    SetABC(w, 55, 6);
    Exec("stnl 5");
    EXPECT_EQ(sim.PeekWord(w + 20), 55u);
    EXPECT_EQ(A(), 6u);
    EXPECT_EQ(B(), w);
    EXPECT_EQ(C(), 55u);
    SetABC(w, 0, 0);
    Exec("ldnl 5");
    EXPECT_EQ(A(), 55u);
    // fcall stores I at W and jumps; jab returns: I := A, C := old I.
    Exec("fcall sub\nnop\nsub: ldl 0\njab\n", 3);
    EXPECT_EQ(sim.PeekWord(w), kCode + 1);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 1);
    EXPECT_EQ(C(), symbols["sub"] + 2);
    // cj: A = 0 jumps; otherwise A := old B, B := old C, C := old A.
    SetABC(4, 5, 6);
    Exec("cj away\nnop\naway: nop\n");
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 1);
    EXPECT_EQ(A(), 5u);
    EXPECT_EQ(B(), 6u);
    EXPECT_EQ(C(), 4u);
    SetABC(0, 5, 6);
    Exec("cj away\nnop\naway: nop\n");
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["away"]);
    // ajw and gajw.
    Exec("ajw 4");
    // The operand counts words, so 4 moves the workspace pointer by 16 bytes. The gajw that
    // follows swaps it with A, which brings it back to w.
    EXPECT_EQ(sim.GetState(kTagWptr), w + 16);
    SetABC(w, 1, 2);
    Exec("gajw");
    EXPECT_EQ(sim.GetState(kTagWptr), w);
    EXPECT_EQ(A(), w + 16);
    SetABC(1, 2, 3);
    Exec("ldpi"); // two bytes: I is past them
    EXPECT_EQ(A(), 1 + kCode + 2);
    Exec("ldprodid");
    EXPECT_EQ(A(), sim.GetDeviceId());
}

// io with B = 0 ORs the low half of A into ioreg; B selects the low bits to clear.
TEST_F(C1Core, Io) {
    // Tag 22 is ioreg. ORing 0x1234 into the low half 0x0001 gives 0x1235; the high half stays,
    // and A returns the whole old register.
    sim.SetState(22, 0xABCD0001u);
    SetABC(0x1234, 0, 9);
    Exec("io");
    EXPECT_EQ(sim.GetState(22), 0xABCD1235u);
    EXPECT_EQ(A(), 0xABCD0001u);
    EXPECT_EQ(B(), 9u);
    EXPECT_EQ(C(), 0x1234u);
    SetABC(0xFFFF0010u, 0x00FF, 9);
    Exec("io");
    // B = 0xFF clears the low byte first, 0x1235 to 0x1200, then 0x10 is ORed in. The 0xFFFF in
    // the high half of A has no effect.
    EXPECT_EQ(sim.GetState(22), 0xABCD1210u);
}

// ---- filter instructions against references computed from their formulas

struct Filter {
    std::uint32_t status;
    // Kept in 64 bits and not clamped, so the sum can pass the 2^37 limit and be noticed by Check.
    std::int64_t acc = 0;
    bool positive = false, negative = false;

    // Status bits 11 and 12 choose a factor of 1, 16, 256 or 512. It multiplies instead of
    // shifting because the coefficient may be negative.
    std::int64_t Scale(std::int64_t coefficient) const {
        const int shifts[4] = {0, 4, 8, 9};
        return coefficient * (std::int64_t{1} << shifts[(status >> 11) & 3]);
    }
    // Latches the first direction in which the sum leaves the range -2^37 to 2^37 - 1. Once one
    // flag is set the other can no longer be, even if the sum later crosses the opposite limit.
    void Check() {
        if (acc >= (std::int64_t{1} << 37) && !negative)
            positive = true;
        if (acc < -(std::int64_t{1} << 37) && !positive)
            negative = true;
    }
};

// Advances a halfword pointer inside a cyclic block of 4 << n bytes, with n from status bits 8 to
// 10 and n = 0 meaning no wrap. Blocks start at multiples of their own size: with n = 2 the block
// is 16 bytes, so 0x8000000E goes back to 0x80000000 and not on to 0x80000010.
std::uint32_t Wrap(std::uint32_t status, std::uint32_t p) {
    const std::uint32_t n = (status >> 8) & 7;
    if (n == 0)
        return p + 2;
    const std::uint32_t block = 4u << n;
    return (p / block) * block + (p + 2) % block;
}

// Adds halfword access to simulated memory and a model of smacloop that reads the same memory as
// the core, so both work from identical data.
class C1Filters : public C1Core {
  protected:
    // kData is a multiple of 512, the largest cyclic block, so an offset added to it is also the
    // position inside the block.
    static constexpr std::uint32_t kData = 0x80040000u, kCoefficients = 0x80050000u;
    void Halves(std::uint32_t at, const std::vector<std::int16_t> &values) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Going through an unsigned type makes the shift for the high byte bring in zeros for
            // negative samples. The low byte is written first, matching the order in which Half
            // reads.
            const auto v = static_cast<std::uint16_t>(values[k]);
            sim.PokeByte(at + 2 * static_cast<std::uint32_t>(k), v & 0xFF);
            sim.PokeByte(at + 2 * static_cast<std::uint32_t>(k) + 1, v >> 8);
        }
    }
    std::int16_t Half(std::uint32_t at) {
        return static_cast<std::int16_t>(sim.PeekByte(at) | sim.PeekByte(at + 1) << 8);
    }

    // The reference smacloop over the memory as it stands.
    std::uint32_t ReferenceSmacloop(std::uint32_t status, std::uint32_t a, std::uint32_t b, std::int32_t c,
                                    std::uint32_t *endA, std::uint32_t *endB, std::uint32_t *flags) {
        Filter f{status};
        const bool wide = status & (1u << 13);
        // Flags already set in the status count as earlier overflow, so they decide the result
        // even if this loop stays within range.
        f.positive = status & kPositive;
        f.negative = status & kNegative;
        // Places the initial C above the fraction bits, 7 for 32-bit results and 23 for 16-bit
        // ones, and adds half a unit so that the final floor rounds to nearest.
        f.acc = wide ? std::int64_t{c} * 128 + 64 : std::int64_t{c} * (1 << 23) + (1 << 22);
        const unsigned count = (status & 0xFF) == 0 ? 256 : status & 0xFF;
        for (unsigned k = 0; k < count; ++k) {
            f.acc += std::int64_t{Half(a)} * f.Scale(Half(b));
            // Only the data pointer is cyclic; the coefficient pointer runs straight on.
            a = Wrap(status, a);
            b += 2;
            // Checked after each product, so a sum that leaves the range and comes back still
            // saturates.
            f.Check();
        }
        *endA = a;
        *endB = b;
        *flags = (f.positive ? kPositive : 0) | (f.negative ? kNegative : 0);
        if (f.positive)
            return wide ? 0x7FFFFFFFu : 0x7FFF;
        if (f.negative)
            return wide ? 0x80000000u : static_cast<std::uint32_t>(-0x8000);
        // Division truncates towards zero, so one is taken off when the remainder is negative, to
        // give a floor. With C = -77 in 32-bit mode and no products, acc is -9792; the quotient is
        // -76 with remainder -64, and the result is -77.
        const std::int64_t r = f.acc / (wide ? 128 : 1 << 23) - (f.acc % (wide ? 128 : 1 << 23) < 0 ? 1 : 0);
        return static_cast<std::uint32_t>(r);
    }
};

TEST_F(C1Filters, SmacloopMatchesTheFormula) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    struct Case {
        const char *what;
        std::uint32_t status; // count, cyclic size, scale, precision
        std::int32_t initial;
        std::uint32_t dataOffset;
        // A positive value bounds the random samples. Zero and negative are markers: zero makes
        // both arrays 32767, and negative pairs data of -32768 with coefficients of 32767.
        int range; // sample magnitude
    };
    // In the saturating rows one product scaled by 512 is about 2^39 in size, past the 2^37 limit
    // at the first step. In the 512-byte cyclic row the data starts at offset 500, so the pointer
    // wraps after six samples.
    const Case cases[] = {
        {"16-bit, 8 taps", 8, 0, 0, 3000},
        {"16-bit, count 0 runs 256 steps", 0, 5, 0, 32767},
        {"32-bit, scale 4", (1u << 13) | (1u << 11) | 16, -77, 0, 1000},
        {"cyclic 16 bytes, from the middle", (2u << 8) | 12, 3, 8, 500},
        {"cyclic 512 bytes, scale 9", (7u << 8) | (3u << 11) | 64, 0, 500, 32767},
        {"saturating 16-bit", (3u << 11) | 255, 0, 0, 0},
        {"saturating 32-bit, negative", (1u << 13) | (3u << 11) | 255, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 512 halves are 1024 bytes, enough for the largest start offset of 500 plus the 512 bytes
        // that 256 steps can read.
        std::vector<std::int16_t> data(512), coefficients(512);
        for (std::size_t k = 0; k < data.size(); ++k) {
            if (c.range == 0) {
                data[k] = 32767;
                coefficients[k] = 32767;
            } else if (c.range < 0) {
                data[k] = -32768;
                coefficients[k] = 32767;
            } else {
                // The remainder keeps the sign of the sample, so values lie between -range and
                // +range.
                data[k] = static_cast<std::int16_t>(sample(random) % (c.range + 1));
                coefficients[k] = static_cast<std::int16_t>(sample(random) % (c.range + 1));
            }
        }
        Halves(kData, data);
        Halves(kCoefficients, coefficients);
        std::uint32_t endA = 0, endB = 0, flags = 0;
        const std::uint32_t expected =
            ReferenceSmacloop(c.status, kData + c.dataOffset, kCoefficients, c.initial, &endA, &endB, &flags);
        sim.SetState(kTagStatus, kUser | c.status);
        SetABC(kData + c.dataOffset, kCoefficients, static_cast<std::uint32_t>(c.initial));
        Exec("smacloop");
        EXPECT_EQ(A(), expected);
        EXPECT_EQ(B(), endA);
        EXPECT_EQ(C(), endB);
        EXPECT_EQ(Status() & (kPositive | kNegative), flags);
    }
    // A count of 0 runs 256 steps: the coefficient pointer moves by 512 bytes.
    sim.SetState(kTagStatus, kUser);
    SetABC(kData, kCoefficients, 0);
    Exec("smacloop");
    EXPECT_EQ(C(), kCoefficients + 512);
}

TEST_F(C1Filters, BiquadMatchesTheFormula) {
    const struct {
        std::uint32_t status;
        // Five coefficients: the first three go with the x samples and the last two with the y
        // samples.
        std::vector<std::int16_t> c, x, y;
        std::uint32_t flags;
    } cases[] = {
        {0, {1000, -2000, 3000, 4000, -5000}, {100, 200, -300}, {400, -500}, 0},
        {1u << 11, {32767, 32767, 32767, 0, 0}, {32767, 32767, 32767}, {0, 0}, 0},
        {3u << 11, {32767, 32767, 32767, 32767, 32767}, {32767, 32767, 32767}, {32767, 32767}, kPositive},
        {3u << 11,
         {-32768, -32768, -32768, -32768, -32768},
         {32767, 32767, 32767},
         {32767, 32767},
         kNegative},
    };
    for (const auto &c : cases) {
        // The two y samples are followed by the slot at y + 4, which receives the new output. B
        // and C come back advanced by one half, so a next call would see both windows moved on by
        // one sample.
        const std::uint32_t b = 0x80060002u, y = 0x80061002u;
        Halves(kCoefficients, c.c);
        Halves(b, c.x);
        Halves(y, c.y);
        Filter f{c.status};
        f.acc = 1 << 22;
        for (int k = 0; k < 3; ++k)
            f.acc += f.Scale(c.c[k]) * c.x[k];
        for (int k = 0; k < 2; ++k)
            f.acc += f.Scale(c.c[3 + k]) * c.y[k];
        // The range is tested once, after all five products, unlike the step-by-step test in
        // smacloop.
        f.Check();
        // Removing the low 23 bits first makes the division exact and so a floor for negative sums
        // too. In the second case three products of 32767 * 32767 * 16 plus the rounding term stay
        // below 2^37 and give 6144 with no flag.
        const std::int64_t expected = f.positive   ? 32767
                                      : f.negative ? -32768
                                                   : (f.acc - (f.acc & 0x7FFFFF)) / (1 << 23);
        sim.SetState(kTagStatus, kUser | c.status);
        SetABC(kCoefficients, b, y);
        Exec("biquad");
        EXPECT_EQ(Half(y + 4), expected);
        EXPECT_EQ(A(), kCoefficients);
        EXPECT_EQ(B(), b + 2);
        EXPECT_EQ(C(), y + 2);
        EXPECT_EQ(Status() & (kPositive | kNegative), c.flags);
    }
}

TEST_F(C1Filters, CyclicIncrementWrapsWithinTheBlock) {
    c1::C1Status st;
    for (std::uint32_t n = 0; n < 8; ++n) {
        // The pointers include the last half of an 8, a 16 and a 512-byte block. 0x80000006
        // returns to 0x80000000 for n = 1 but moves to 0x80000008 for n = 0 and for larger n.
        st.cyclicSize = n;
        for (std::uint32_t p : {0x80000000u, 0x80000006u, 0x8000000Eu, 0x800001FEu, 0x80000FFEu})
            EXPECT_EQ(c1::CyclicIncrement(st, p), Wrap(n << 8, p)) << n << " " << p;
    }
}

// ---- pre-condition reporting

TEST_F(C1Core, PreconditionReportingFollowsTheSetting) {
    // Absent: nothing.
    SetABC(U(), 1, 2);
    Exec("add");
    EXPECT_EQ(err.Text(), "");
    // "0": a warning with the instruction count, and the instruction goes on.
    c1().reporting = c1::Reporting::kUndecided;
    // Reporting was put back to kUndecided just before, so that the new value of RSIM_ASSERT is
    // taken into account.
    Warnings();
    // The warning must show this same number, so the failing instruction is not yet counted when
    // it is reported.
    sim.instructionCount = 41;
    SetABC(U(), 1, 2);
    Exec("add");
    EXPECT_EQ(err.Text(), "qp44sim: WARNING C1 pre-condition failed at icnt = 41 : Areg must be defined\n\r");
    EXPECT_EQ(A(), U() + 1);
    // Any other value: fatal.
    c1().reporting = c1::Reporting::kUndecided;
    setenv("RSIM_ASSERT", "1", 1);
    err.Clear();
    SetABC(U(), 1, 2);
    EXPECT_EQ(ExitStatus([&] { Exec("add"); }), 1);
    EXPECT_NE(err.Text().find("FATAL ERROR C1 pre-condition failed : Areg must be defined\n\r"),
              std::string::npos);
}

// -assert without a value leaves RSIM_ASSERT present and empty: failures are fatal.
TEST_F(C1Core, AssertWithoutAValueMakesFailuresFatal) {
    TempDir dir;
    EXPECT_EQ(Args({"-assert", "-q", dir.Write("prog.hex", "")}), -1);
    EXPECT_EQ(sim.GetSetting("RSIM_ASSERT").value_or("absent"), "");
    // Only B is undefined this time, so the message must name Breg.
    SetABC(1, U(), 2);
    EXPECT_EQ(ExitStatus([&] { Exec("add"); }), 1);
    EXPECT_NE(err.Text().find("FATAL ERROR C1 pre-condition failed : Breg must be defined"),
              std::string::npos);
}

// ---- tasks, queues, exceptions and interrupts

TEST_F(C1Core, QueuesAndSemaphores) {
    // A queue is two words, front at q and back at q + 4, and tasks are linked through their own
    // first word. Taking the last task puts kNotProcess back in the front word, which alone marks
    // the queue as empty.
    const std::uint32_t q = 0x80070000u, t1 = 0x80071000u, t2 = 0x80072000u;
    sim.PokeWord(q, kNotProcess);
    c1::TaskEnqueue(sim, q, t1);
    c1::TaskEnqueue(sim, q, t2);
    EXPECT_EQ(sim.PeekWord(q), t1);
    EXPECT_EQ(sim.PeekWord(q + 4), t2);
    EXPECT_EQ(sim.PeekWord(t1), t2);
    EXPECT_EQ(c1::TaskDequeue(sim, q), t1);
    EXPECT_EQ(c1::TaskDequeue(sim, q), t2);
    EXPECT_EQ(sim.PeekWord(q), kNotProcess);
    // enqueue / dequeue instructions.
    SetABC(q, t2, 0);
    Exec("enqueue");
    EXPECT_EQ(A(), U());
    SetABC(q, 0, 0);
    // A tells whether a task was taken, and B holds the task only when A is 1.
    Exec("dequeue");
    EXPECT_EQ(A(), 1u);
    EXPECT_EQ(B(), t2);
    SetABC(q, 0, 0);
    Exec("dequeue");
    EXPECT_EQ(A(), 0u);
    // A semaphore {count, front, back}: wait takes the count, then queues tdesc; signal releases.
    const std::uint32_t sem = 0x80073000u;
    // The count is followed by an ordinary queue at sem + 4, which needs its own empty marker
    // before the first wait.
    sim.PokeWord(sem, 1);
    sim.PokeWord(sem + 4, kNotProcess);
    sim.SetState(21, t1);
    SetABC(sem, 0, 0);
    Exec("wait");
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(sim.PeekWord(sem), 0u);
    SetABC(sem, 0, 0);
    // The count is already 0, so the current task from tag 21 joins the semaphore's queue and A =
    // 1 reports that it has to wait.
    Exec("wait");
    EXPECT_EQ(A(), 1u);
    EXPECT_EQ(sim.PeekWord(sem + 4), t1);
    SetABC(sem, 0, 0);
    // With a task waiting, signal hands it back in B and leaves the count alone. Only the second
    // signal, which finds no waiter, raises the count to 1.
    Exec("signal");
    EXPECT_EQ(A(), 1u);
    EXPECT_EQ(B(), t1);
    SetABC(sem, 0, 0);
    Exec("signal");
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(sim.PeekWord(sem), 1u);
    // Queue pre-conditions.
    Warnings();
    err.Clear();
    EXPECT_EQ(c1::TaskDequeue(sim, q), kNotProcess);
    EXPECT_NE(err.Text().find("Queue must be non-empty"), std::string::npos);
    c1::TaskEnqueue(sim, q + 2, t1);
    EXPECT_NE(err.Text().find("Queue structure must be word-aligned"), std::string::npos);
}

// ecall of a level with a handler enters it; eret restores the caller's registers.
TEST_F(C1Core, EcallAndEret) {
    const std::uint32_t w = 0x80030000u, block = 0x80074000u, word = 0x80075000u;
    LoadC1("start: ldc 5\necall\nback: nop\nhandler: ldc 0x55\nldc " + std::to_string(word) +
           "\nstnl 0\neret\n");
    // Must follow the load, because the entry address comes from the handler label.
    sim.PokeWord(c1::VectorAddress(5), ExceptionBlock(block, symbols["handler"]));
    sim.SetState(kTagWptr, w);
    sim.SetState(kTagIptr, kCode);
    SetABC(11, 22, 33);
    // ldc makes the stack 5, 11, 22 and drops 33. ecall then rotates the level out of A, so the
    // saved registers are 11, 22, 5, the values expected again after eret.
    Run(2); // ldc 5, ecall
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["handler"]);
    EXPECT_EQ(sim.GetState(kTagWptr), block);
    EXPECT_EQ(Status() & (kExceptionMode | kUser), kExceptionMode);
    EXPECT_EQ(sim.PeekWord(block + c1::kSavedA), 11u); // rotated: A := old B ...
    // Two ldc, stnl and eret. A long ldc with its prefixes counts as one step, and the handler's
    // changes to A and B must not reach the caller.
    Run(4);
    EXPECT_EQ(sim.PeekWord(word), 0x55u);
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["back"]);
    EXPECT_EQ(sim.GetState(kTagWptr), w);
    EXPECT_EQ(A(), 11u);
    EXPECT_EQ(B(), 22u);
    EXPECT_EQ(C(), 5u);
    EXPECT_EQ(Status() & (kExceptionMode | kUser), kUser);
    // Without a handler ecall only rotates.
    SetABC(6, 7, 8);
    Exec("ecall");
    EXPECT_EQ(A(), 7u);
    EXPECT_EQ(B(), 8u);
    EXPECT_EQ(C(), 6u);
    // ecall takes two bytes, so without a handler execution simply goes on after it.
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 2);
    // A level outside -7 to 255 is reported and has no handler: only the rotation.
    Warnings();
    err.Clear();
    SetABC(300, 7, 8);
    Exec("ecall");
    EXPECT_EQ(A(), 7u);
    EXPECT_EQ(C(), 300u);
    EXPECT_NE(err.Text().find("Areg must be in range\n"), std::string::npos) << err.Text();
}

// run queues a task, stop saves the current one and reschedules; an empty queue makes the core
// idle without a level -3 handler.
TEST_F(C1Core, RunStopAndIdle) {
    const std::uint32_t t1 = 0x80076000u, t2 = 0x80077000u;
    LoadC1("main: ldc " + std::to_string(t2) + "\nrun\nstop\nafter: nop\nother: ldc 9\nstop\n");
    // A task that has not run yet needs its saved workspace and instruction pointers filled in,
    // since the scheduling step loads them from the descriptor.
    sim.PokeWord(t2 + c1::kTaskW, 0x80078000u);
    sim.PokeWord(t2 + c1::kTaskI, symbols["other"]);
    sim.SetState(21, t1);
    sim.SetState(kTagWptr, 0x80079000u);
    sim.SetState(kTagIptr, kCode);
    // stop saves t1 at the label after it but does not queue it, so t2 is alone at the front. The
    // switch itself is only requested through kReschedule and happens at the next step.
    Run(3); // ldc, run, stop
    EXPECT_EQ(sim.PeekWord(c1::kSchedulingQueue), t2);
    EXPECT_EQ(sim.PeekWord(t1 + c1::kTaskW), 0x80079000u);
    EXPECT_EQ(sim.PeekWord(t1 + c1::kTaskI), symbols["after"]);
    EXPECT_TRUE(Status() & kReschedule);
    Run(1); // the scheduling step starts t2 and runs its ldc
    EXPECT_EQ(sim.GetState(21), t2);
    EXPECT_EQ(sim.GetState(kTagWptr), 0x80078000u);
    EXPECT_EQ(A(), 9u);
    EXPECT_EQ(Status() >> 26, 63u); // the timeslice countdown
    Run(2);                         // stop, then the empty queue
    EXPECT_EQ(Status() & (kIdle | kAccept | kUser), kIdle | kAccept);
    EXPECT_FALSE(sim.ActiveCore.ProcessActive(sim));
}

// An interrupt whose vector is a user task queues it; one whose vector is an exception block runs
// the handler in interrupt mode; a level -4 handler receives the task through 0x80000008.
TEST_F(C1Core, InterruptsByVector) {
    const std::uint32_t task = 0x80076000u, block = 0x80074000u;
    LoadC1("loop: j loop\nhandler: eret\nready: eret\n");
    sim.SetState(kTagWptr, 0x80079000u);
    sim.SetState(kTagIptr, kCode);
    sim.SetState(kTagStatus, kUser | kAccept);
    sim.SetState(21, 0x8007A000u);
    // Raises the level, opens the mask and calls the scheduling step directly. No instruction
    // runs, so the checks see the state just after the interrupt is taken, with the interrupted
    // address still kCode.
    auto interrupt = [&](int level) {
        sim.raiseInterrupt(level);
        sim.WriteDeviceWord(sim.controller.setMaskReg, 0xFFFFFFFFu);
        sim.ActiveCore.ScheduleStep(sim, sim.GetState(kTagIptr));
    };
    sim.PokeWord(c1::VectorAddress(2), task);
    interrupt(2);
    EXPECT_EQ(sim.PeekWord(c1::kSchedulingQueue), task);
    EXPECT_EQ(Status() & kUser, kUser); // the interrupted task goes on
    EXPECT_EQ(sim.GetState(kTagIptr), kCode);
    sim.PokeWord(c1::VectorAddress(3), ExceptionBlock(block, symbols["handler"]));
    interrupt(3);
    EXPECT_EQ(Status() & (kInterruptMode | kUser), kInterruptMode);
    // While the handler runs, tag 21 holds the full descriptor with bit 0 set; eret puts the
    // interrupted task's descriptor back.
    EXPECT_EQ(sim.GetState(21), block | 1u);
    Run(1); // eret
    EXPECT_EQ(Status() & (kInterruptMode | kUser), kUser);
    EXPECT_EQ(sim.GetState(21), 0x8007A000u);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode);
    // Installed only now, because the first interrupt at level 2 had to find no such handler and
    // put the task in the scheduling queue instead.
    sim.PokeWord(c1::VectorAddress(c1::kLevelTaskReady), ExceptionBlock(block, symbols["ready"]));
    interrupt(2);
    EXPECT_EQ(sim.PeekWord(c1::kReadyTaskWord), task);
    EXPECT_EQ(Status() & kExceptionMode, kExceptionMode);
}

TEST_F(C1Core, UnknownOperateEntersTheIllegalHandler) {
    const std::uint32_t block = 0x80074000u;
    Exec("opr 64\nnop\nhandler: nop\n");
    EXPECT_NE(err.Text().find("Unknown C1 instruction opr 0x40, instructions executed"), std::string::npos);
    // The label comes from the load above. The next Exec assembles the same source, so the address
    // stays valid.
    sim.PokeWord(c1::VectorAddress(c1::kLevelIllegal), ExceptionBlock(block, symbols["handler"]));
    Exec("opr 64\nnop\nhandler: nop\n");
    EXPECT_EQ(sim.GetState(kTagIptr), symbols["handler"]);
    // LDTIMER pushes 0 as the clock; CLOCKENB does nothing on C1.
    SetABC(5, 6, 7);
    Exec("opr 5013");
    // Pushing moves 5 and 6 down one place and drops the old C, 7.
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(B(), 5u);
    EXPECT_EQ(C(), 6u);
    Exec("opr 5017");
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(B(), 5u);
    EXPECT_EQ(C(), 6u);
    // opr 5011 switches to the C2/C4 table.
    Exec("opr 5011");
    EXPECT_EQ(sim.ProcessorType, 2);
}

// Tags 6/10/44 and 7/11/45 are the scheduling queue's words; 10 and 11 may not be written.
TEST_F(C1Core, QueueTagsAndIllegalTags) {
    sim.SetState(6, 0x80001000u);
    sim.SetState(45, 0x80002000u);
    // The value was written through tag 6, so reading it through 10 and 44 shows that these are
    // views of one word and not separate copies.
    EXPECT_EQ(sim.GetState(10), 0x80001000u);
    EXPECT_EQ(sim.GetState(44), 0x80001000u);
    EXPECT_EQ(sim.GetState(11), 0x80002000u);
    EXPECT_EQ(ExitStatus([&] { sim.SetState(10, 0); }), 1);
    EXPECT_NE(err.Text().find("Illegal call to SetStateC1 with tag value=10\n"), std::string::npos);
    EXPECT_EQ(ExitStatus([&] { sim.GetState(23); }), 1);
    EXPECT_NE(err.Text().find("Illegal call to GetStateC1 with tag value=23\n"), std::string::npos);
}

TEST_F(C1Core, TimesliceDeschedulesAtCountdownZero) {
    const std::uint32_t t1 = 0x80076000u;
    sim.SetState(21, t1);
    sim.SetState(kTagWptr, 0x80079000u);
    // The countdown occupies the top six bits, so 1 << 26 sets it to 1, one tick away from the end
    // of the slice.
    sim.SetState(kTagStatus, kUser | (1u << 25) | (1u << 26) | kPositive);
    SetABC(1, 2, 3);
    Exec("timeslice"); // countdown 1: only clears the MAC flags and the registers
    EXPECT_EQ(Status() & kPositive, 0u);
    EXPECT_EQ(A(), U());
    c1::TimesliceTick(sim);
    // The first tick takes the countdown from 1 to 0. A second one must not borrow and turn it
    // into 63, which would give the task a new slice.
    c1::TimesliceTick(sim); // stays at 0
    EXPECT_EQ(Status() >> 26, 0u);
    Exec("timeslice");
    EXPECT_EQ(sim.PeekWord(c1::kSchedulingQueue), t1);
    // The saved address is the one after the one-byte timeslice, so the task continues there when
    // it is scheduled again.
    EXPECT_EQ(sim.PeekWord(t1 + c1::kTaskI), kCode + 1);
    EXPECT_TRUE(Status() & kReschedule);
    EXPECT_TRUE(Status() & (1u << 15));
}

} // namespace
