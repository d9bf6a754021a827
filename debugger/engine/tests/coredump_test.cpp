/*
 * Checks the space that stands in for a target when a core dump is examined. Tests define memory
 * segments or registers, read and write through the space, and compare values or the text and code
 * of the error raised. Others cover the operations that need a live target, the choice of the core
 * from the CPUType variable, and the listing text captured by the test front end. The last test
 * follows the ownership of kernel awareness objects by counting their destructions.
 */
#include "debugger/engine/coredump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/engine/output.h"
#include "debugger/engine/awareness.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"

namespace {

// The error text of a call that must fail, "" when it succeeds.
std::string ErrorOf(const std::function<void()> &call) {
    // GuardedRegion gives 0 when the call ran without an error; otherwise the text of the error
    // just raised is fetched.
    if (GuardedRegion(call) == 0)
        return "";
    return DebugErrorText();
}

class CoreDumpTest : public testing::Test {
  protected:
    // The id selects the element of CPUType that belongs to the space, here CPUType[0], and
    // appears in the listing as "space 0".
    void SetUp() override { space.spaceid = 0; }
    // The variable lives in the command language and not in the fixture, so a test that set it
    // would otherwise pass its core on to the next one.
    void TearDown() override { clremovevariable("CPUType"); }

    // Members are built in this order and destroyed in reverse, so the front end exists for the
    // whole life of the space.
    TestFrontEnd frontEnd;
    CoreDumpSpace space;
};

TEST_F(CoreDumpTest, WordReadRunsIntoADirectlyAdjacentSegmentButNotIntoAGap) {
    space.DefineMemorySegment("a", 0x80000000, 0x100, "RAM");
    space.DefineMemorySegment("b", 0x80000100, 0x100, "DATA");
    space.DefineMemorySegment("c", 0x80001000, 0x100, "RAM");
    const unsigned char endOfA[2] = {0x11, 0x22};
    const unsigned char startOfB[2] = {0x33, 0x44};
    space.PokeBytes(0x800000FE, 2, endOfA, 0);
    space.PokeBytes(0x80000100, 2, startOfB, 0);
    // The word takes 11 22 from the end of a and 33 44 from the start of b; the lowest address
    // holds the lowest byte, which gives 0x44332211.
    EXPECT_EQ(space.PeekWord(0x800000FE, 0), 0x44332211u);

    // A write across the same boundary lands in both segments.
    space.PokeWord(0x800000FF, 0xA1B2C3D4, 0);
    // The lowest byte, D4, lands at 0x800000FF, the last byte of a, and is the top byte of the
    // word at 0x800000FC. C3, B2 and A1 follow at the start of b and read back as 0xA1B2C3.
    EXPECT_EQ(space.PeekWord(0x800000FC, 0) >> 24, 0xD4u);
    EXPECT_EQ(space.PeekWord(0x80000100, 0) & 0xFFFFFF, 0xA1B2C3u);

    // Segment c ends at 0x800010FF, so two bytes of the word exist. The error names the first
    // address that is missing, not the start of the access.
    EXPECT_EQ(ErrorOf([&] { space.PeekWord(0x800010FE, 0); }),
              "address not in memory range address 0x80001100 not known");
    EXPECT_EQ(ErrorOf([&] { space.PeekWord(0x90000000, 0); }),
              "address not in memory range address 0x90000000 not known");
    EXPECT_EQ(DebugErrorCode(), 41);
}

TEST_F(CoreDumpTest, AccessesStopAtTheTopOfTheAddressRange) {
    space.DefineMemorySegment("top", 0x7FFFFF00, 0x100, "RAM");
    // The last word that fits: its final byte is at 0x7FFFFFFF.
    space.PokeWord(0x7FFFFFFC, 0xCAFEF00D, 0);
    EXPECT_EQ(space.PeekWord(0x7FFFFFFC, 0), 0xCAFEF00Du);

    // Nothing follows 0x7FFFFFFF, even where a segment starts at 0x80000000.
    space.DefineMemorySegment("bottom", 0x80000000, 0x100, "RAM");
    EXPECT_EQ(ErrorOf([&] { space.PeekWord(0x7FFFFFFE, 0); }),
              "address not in memory range address 0x80000000 not known");
    // The first 16 bytes fit below the top and the other 16 would fall into "bottom", but the
    // range may not cross 0x80000000.
    EXPECT_EQ(ErrorOf([&] { space.MemSet(0x7FFFFFF0, 0x20, 0xAA, 0); }),
              "address not in memory range address 0x80000000 not known");
}

TEST_F(CoreDumpTest, MemSetCoversMoreThanOneBufferAcrossSegments) {
    space.DefineMemorySegment("a", 0x80000000, 0x800, "RAM");
    space.DefineMemorySegment("b", 0x80000800, 0x800, "RAM");
    // 3000 bytes from offset 0x10 end before offset 3016, so the fill crosses the segment border
    // at 2048. The loop below also checks that the bytes on both sides of the range stayed 0.
    space.MemSet(0x80000010, 3000, 0x5A, 0);
    std::vector<unsigned char> all(0x1000);
    space.PeekBytes(0x80000000, 0x1000, all.data(), 0);
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], (i >= 0x10 && i < 0x10 + 3000) ? 0x5A : 0) << i;

    // The reset clears the contents but keeps the segments, since the read after it still
    // succeeds.
    space.Reset(1);
    space.PeekBytes(0x80000000, 0x1000, all.data(), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0x1000);
}

TEST_F(CoreDumpTest, AFailedWriteLeavesMemoryAsItWas) {
    space.DefineMemorySegment("a", 0x80000000, 0x800, "RAM");
    space.DefineMemorySegment("b", 0x80000800, 0x800, "RAM");
    space.DefineMemorySegment("c", 0x80002000, 0x10, "RAM");
    // Each write starts in defined memory and runs out of it, so a write done piece by piece would
    // leave traces. The word at 0x80000FFE has two bytes inside b, and the last fill has 8 of its
    // 16 bytes inside c.
    const struct {
        const char *what;
        std::function<void()> write;
    } cases[] = {
        {"a word past the end", [&] { space.PokeWord(0x80000FFE, 0x11223344, 0); }},
        {"bytes into a gap", [&] { std::vector<unsigned char> b(0x20, 0x77); space.PokeBytes(0x80000FF0, 0x20, b.data(), 0); }},
        {"memset past the end", [&] { space.MemSet(0x80000010, 0x1000, 0x5A, 0); }},
        {"memset past the top", [&] { space.MemSet(0x80002008, 0x10, 0x5A, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first 28 characters are the fixed part of the message; the address after them
        // differs from case to case.
        EXPECT_EQ(ErrorOf(c.write).substr(0, 28), "address not in memory range ");
        EXPECT_EQ(DebugErrorCode(), 41);
        std::vector<unsigned char> all(0x1000);
        space.PeekBytes(0x80000000, 0x1000, all.data(), 0);
        EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0x1000);
        // The buffer is reused for the 16 bytes of c, so the count below stops after those.
        space.PeekBytes(0x80002000, 0x10, all.data(), 0);
        EXPECT_EQ(std::count(all.begin(), all.begin() + 0x10, 0), 0x10);
    }
}

TEST_F(CoreDumpTest, SegmentDefinitionsAreCheckedBeforeAnythingIsKept) {
    EXPECT_EQ(ErrorOf([&] { space.DefineMemorySegment("x", 0x80000000, 0x100, "ram"); }),
              "invalid memory attribute memory type ram not supported");
    // The limit is 0x10000000 bytes, or 268435456: one more is refused here, and exactly that size
    // is accepted at the end of the test.
    EXPECT_EQ(ErrorOf([&] { space.DefineMemorySegment("x", 0x80000000, 0x10000001, "RAM"); }),
              "value is out of range : core segment size 268435457 too large");
    EXPECT_EQ(ErrorOf([&] { space.DefineMemorySegment("x", 0x80000000, 0xFFFFFFFF, "RAM"); }),
              "value is out of range : core segment size 4294967295 too large");
    // The refused definitions must leave the segment list empty.
    EXPECT_EQ(space.coreSegments.First(), nullptr);
    EXPECT_EQ(ErrorOf([&] { space.DefineMemorySegment("x", 0x80000000, 0x10000000, "ROM"); }), "");
}

TEST_F(CoreDumpTest, RegistersHoldTheirValues) {
    space.DefineRegister("areg", 0, 4, RegisterDef::kCpu, nullptr, nullptr);
    std::uint32_t value = 0;
    // Read before any write, so the value checked next is the one a register has from its
    // definition.
    EXPECT_EQ(space.GetRegister("areg", &value), 1);
    EXPECT_EQ(value, 0xFEEDFACEu);
    EXPECT_EQ(space.SetRegister("areg", 7), 1);
    EXPECT_EQ(space.GetRegister("areg", &value), 1);
    EXPECT_EQ(value, 7u);
    // An unknown name is treated differently by the two calls: reading answers 0, writing raises
    // an error.
    EXPECT_EQ(space.GetRegister("breg", &value), 0);
    EXPECT_EQ(ErrorOf([&] { space.SetRegister("breg", 1); }), "unknown register register breg not known");
}

TEST_F(CoreDumpTest, LiveTargetOperationsAreNotConnected) {
    std::uint32_t a, b, c;
    // Null arguments are enough here, because each call is expected to fail with the same "not
    // connected" error.
    const std::vector<std::function<void()>> calls = {
        [&] { space.Go(); },
        [&] { space.Stop(); },
        [&] { space.Step(); },
        [&] { space.GetPrivateId(&a, &b, &c); },
        [&] { space.CheckTrapHandlerInstalled(); },
        [&] { space.Reinitialise(); },
        [&] { space.ProfileSendTree(nullptr, 0); },
        [&] { space.ProfileGetTree(nullptr, nullptr); },
        [&] { space.ProfileStart(); },
        [&] { space.ProfileStop(); },
        [&] { space.Set(nullptr); },
        [&] { space.Remove(nullptr); },
        [&] { space.Enable(nullptr); },
        [&] { space.Disable(nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(ErrorOf(calls[i]), "not connected - use connect command : connect to a target") << i;
    // The state queries raise no error: a core dump counts as stopped and as not connected.
    EXPECT_EQ(space.IsStopped(), 1);
    EXPECT_EQ(space.QueryStopped(), 1);
    EXPECT_EQ(space.IsConnected(), 0);
}

TEST_F(CoreDumpTest, CoreComesFromTheCpuTypeVariable) {
    struct Case {
        const char *setting; // none: the variable is not defined
        const char *error;
        int kind;
        const char *name;
    };
    // A kind of 0 marks the cases that expect an error and no core; the others give the kind, name
    // and memory start to compare.
    const Case cases[] = {
        {nullptr, "operation not available : variable CPUType[0] not defined, use processor command", 0, ""},
        {"CPUType[0] = \"qp44c9\"\n", "operation not implemented Machine qp44c9", 0, ""},
        {"CPUType[0] = \"qp44c1\"\n", "", 1, "qp44c1"},
        {"CPUType[0] = \"qp44c2\"\n", "", 2, "qp44c2"},
        {"CPUType[0] = \"qp44c4\"\n", "", 3, "qp44c4"},
    };
    for (const Case &c : cases) {
        // GetCore keeps the core it made, so each case needs a space of its own to see its
        // setting.
        CoreDumpSpace fresh;
        fresh.spaceid = 0;
        clremovevariable("CPUType");
        if (c.setting) {
            ASSERT_EQ(clexecute(c.setting, nullptr), 1);
        }
        CpuCore *core = nullptr;
        EXPECT_EQ(ErrorOf([&] { core = fresh.GetCore(); }), c.error) << c.name;
        if (c.kind != 0) {
            ASSERT_NE(core, nullptr);
            EXPECT_EQ(core->GetKind(), c.kind);
            EXPECT_STREQ(core->GetName(), c.name);
            EXPECT_EQ(core->memstart, c.kind == 1 ? 0x80000000u : 0x80000140u);
            EXPECT_EQ(fresh.GetCore(), core); // made once
        }
    }
}

TEST_F(CoreDumpTest, ListingNamesTheCoreAndTheSegments) {
    space.DefineMemorySegment("ram", 0x80000000, 0x1000, "RAM");
    space.DefineMemorySegment("top", 0x7FFFF000, 0x1000, "ROM");
    // No CPUType is set yet, and the listing leaves the core name empty instead of failing.
    // Segments appear in the order of their definition with inclusive ends: 0x80000000 plus 0x1000
    // bytes ends at 0x80000fff.
    space.List(1);
    EXPECT_EQ(frontEnd.written, "space 0 \nram RAM segment: 0x80000000 - 0x80000fff\n"
                                "top ROM segment: 0x7ffff000 - 0x7fffffff\nconnected to core dump\n");
    // The front end collects all output, so the first listing must be removed before the second is
    // compared.
    frontEnd.written.clear();
    ASSERT_EQ(clexecute("CPUType[0] = \"qp44c2\"\n", nullptr), 1);
    // With 0 the segment lines are left out; the core name now comes from the variable.
    space.List(0);
    EXPECT_EQ(frontEnd.written, "space 0 qp44c2 connected to core dump\n");
}

} // namespace

namespace {

// An awareness object that counts its destruction.
class CountedAwareness : public RtosInterface {
  public:
    // The counter is held by reference and must outlive the object. The overrides below do
    // nothing, as the test looks at destruction alone.
    explicit CountedAwareness(int &deleted) : RtosInterface(nullptr, nullptr), deleted_(deleted) {}
    ~CountedAwareness() override { ++deleted_; }
    std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t, std::uint32_t) override { return nullptr; }
    std::unique_ptr<RtosTask> IdentifyTask() override { return nullptr; }
    void SetTaskRegisters(RtosTask *) override {}
    void FindTasks() override {}
    std::unique_ptr<RtosTask> CurrentTask() override { return nullptr; }
    void NextTask() override {}
    void EndTaskIteration() override {}
    int Print(const char *, std::uint32_t) override { return 0; }
    std::unique_ptr<RtosTask> CreateTask(std::uint32_t, std::uint32_t, const char *) override { return nullptr; }

  private:
    int &deleted_;
};

// The space owns the objects handed to it. Replacing the first brings the count to 1, the explicit
// release to 2, and the end of the inner block, which destroys the space with its third object, to
// 3.
TEST(KernelAwareness, ObjectsAreReleasedWhenReplacedAndWithTheirSpace) {
    TestFrontEnd frontEnd;
    int deleted = 0;
    {
        CoreDumpSpace space;
        space.SetKernelAwareness("c2ko44", new CountedAwareness(deleted));
        space.SetKernelAwareness("c2rtl", new CountedAwareness(deleted));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(space.awarenessName, "c2rtl");
        space.ReleaseKernelAwareness();
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(space.awareness, nullptr);
        space.SetKernelAwareness("c1rtl", new CountedAwareness(deleted));
    }
    EXPECT_EQ(deleted, 3);
}

} // namespace
