// The trace configuration over a JTAG kernel: the buffer settings reach the second-generation debug
// unit of the in-process interface-unit emulator through the real manager, and the words the unit
// stored in target memory arrive in the store in order.
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/dcu/dcu3manager.h"
#include "debugger/target/tests/kernelspace.h"
#include "debugger/target/tests/tapkernel_fixture.h"
#include "debugger/target/traceconfig.h"
#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBuffer = 0x80010000;

class TraceJtagTest : public TapKernelTest {
  protected:
    void SetUp() override {
        TapKernelTest::SetUp();
        AttachManager();
        space = std::make_unique<KernelSpace>(kernel.get());
        config = std::make_unique<TraceConfig>(space.get());
    }
    void TearDown() override {
        config.reset();
        space.reset();
        TapKernelTest::TearDown();
    }
    std::string Printed(void (TraceConfig::*print)()) {
        frontEnd.written.clear();
        (config.get()->*print)();
        return frontEnd.written;
    }
    // The unit stores the words from the buffer's start and moves its write pointer behind them.
    void Store(const std::vector<std::uint32_t> &words) {
        unit->WithEngine([&](UnitEngine &e) {
            for (std::size_t i = 0; i < words.size(); ++i)
                e.WriteWord(kBuffer + 4 * static_cast<std::uint32_t>(i), words[i]);
            e.WriteWord(dcu2::kJumpTraceAddr, kBuffer + 4 * static_cast<std::uint32_t>(words.size()));
        });
    }

    TestFrontEnd frontEnd;
    std::unique_ptr<KernelSpace> space;
    std::unique_ptr<TraceConfig> config;
};

TEST_F(TraceJtagTest, TheBufferIsSetUpAndItsWordsUploadedInOrder) {
    config->SetSize(1024);
    config->SetLocation(kBuffer);
    config->SetRecord(TraceConfig::kRecordFrom | TraceConfig::kRecordTo);
    config->SetWrap(false);
    config->SetJumpTrace();
    EXPECT_EQ(Printed(&TraceConfig::PrintBuffer), "Size of trace buffer   = 1024 words\n"
                                                  "Base address of buffer = 0x80010000\n"
                                                  "Storing Jump-From addresses\n"
                                                  "Storing Jump-To addresses\n"
                                                  "Not stalling to store trace addresses\n"
                                                  "Downloading when jump-trace becomes full\n"
                                                  "Buffer set up\n");
    kernel->PeekWord(kBase, 1); // a request answered after every queued one
    // The unit's buffer was filled with the fill word when it was set up.
    unit->WithEngine([](UnitEngine &e) { EXPECT_EQ(e.ReadWord(kBuffer + 4 * 1023), 0xDEADBEEFu); });

    Store({0x80000103, 0x80000200, 0x80000213, 0x80000100});
    config->Upload();
    Store({0x80000107, 0x80000300});
    config->Upload();
    EXPECT_EQ(config->WordsUploaded(), 4 + 2);
    EXPECT_EQ(config->BuffersUploaded(), 2);
    std::vector<std::uint32_t> words;
    TraceReader reader(&config->Store());
    for (; !reader.AtEnd(); reader.Advance())
        words.push_back(reader.Word());
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x80000103, 0x80000200, 0x80000213, 0x80000100, 0x80000107,
                                                 0x80000300}));

    const std::string verbose = Printed(&TraceConfig::PrintBufferVerbose);
    EXPECT_NE(verbose.find("DC JUMPTRACE ADDR reg     = 0x80010008\n"), std::string::npos) << verbose;
}

TEST_F(TraceJtagTest, PrintVerboseReadsTheUnitsRegisterWindow) {
    unit->WithEngine([](UnitEngine &e) {
        e.WriteWord(kBase + 0x20, 0x80000400);
        e.WriteWord(kBase + 0x84, 0x80000123);
    });
    const std::string text = Printed(&TraceConfig::PrintVerbose);
    EXPECT_NE(text.find("DC BREAKPOINT 1 reg       = 0x80000400\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DC FROM reg               = 0x80000123\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 17);
}

} // namespace

namespace {

constexpr std::uint32_t kUnit3 = 0x100000;
constexpr std::uint32_t kBuffer3 = 0x20000;

// The same over the third-generation manager, whose buffer holds compressed jump records.
class TraceJtag3Test : public TapKernelTest {
  protected:
    void SetUp() override {
        TapKernelTest::SetUp();
        // A unit of one trigger input, the jump-trace engine and two comparator units.
        unit->WithEngine([](UnitEngine &e) {
            e.WriteWord(kUnit3 + dcu3::kCapability, 1 | 1u << 5 | 2u << 6);
            e.WriteWord(kUnit3 + dcu3::kSequence, 1 | 1u << 5 | 2u << 6 | 1u << 16 | 1u << 21 | 2u << 22);
        });
        manager3 = std::make_unique<DCU3Manager>(kUnit3, kernel->Monitor());
        kernel->SetCore(manager3.get(), 2, 3, kUnit3);
        space = std::make_unique<KernelSpace>(kernel.get());
        config = std::make_unique<TraceConfig>(space.get());
    }
    void TearDown() override {
        config.reset();
        space.reset();
        kernel.reset();
        manager3.reset();
        TapKernelTest::TearDown();
    }
    // Encodes n jumps into the engine's buffer of size words as the unit leaves it; the jumps as
    // from and to words.
    std::vector<std::uint32_t> Record(int n, std::uint32_t size) {
        JumpTraceEncoder encoder(jumptrace::kStoreFrom | jumptrace::kStoreTo);
        std::vector<std::uint32_t> jumps;
        std::uint32_t address = 0x80001000;
        for (int i = 0; i < n; ++i) {
            JumpTraceRecord r;
            r.from = address + 8;
            r.to = i % 3 == 0 ? 0x80100000u + 0x10u * static_cast<std::uint32_t>(i) : r.from + 0x400;
            encoder.Add(r);
            jumps.push_back(r.from);
            jumps.push_back(r.to);
            address = r.to;
        }
        const std::vector<std::uint32_t> words = encoder.Words();
        const bool wrapped = words.size() > size;
        kernel->PeekWord(kBase, 1); // every queued request has reached the unit
        unit->WithEngine([&](UnitEngine &e) {
            for (std::size_t i = 0; i < words.size(); ++i)
                e.WriteWord(kBuffer3 + 4 * static_cast<std::uint32_t>(i % size), words[i]);
            const std::uint32_t status =
                (encoder.Status() & (3u << 20)) | 0x60 | 1 | (wrapped ? dcu3::kJtWrapped : 0);
            e.WriteWord(kUnit3 + dcu3::kJumpTrace, status);
            const std::size_t end = wrapped ? words.size() % size : words.size();
            e.WriteWord(kUnit3 + dcu3::kWritePointer, kBuffer3 + 4 * static_cast<std::uint32_t>(end));
            e.WriteWord(kUnit3 + dcu3::kPartialWord, encoder.PartialWord());
            e.WriteWord(kUnit3 + dcu3::kLastJump, encoder.LastAddress());
        });
        return jumps;
    }

    TestFrontEnd frontEnd;
    std::unique_ptr<DCU3Manager> manager3;
    std::unique_ptr<KernelSpace> space;
    std::unique_ptr<TraceConfig> config;
};

TEST_F(TraceJtag3Test, AWrappedCompressedBufferDumpsItsJumpsOldestFirst) {
    config->SetSize(64);
    config->SetLocation(kBuffer3);
    config->SetRecord(TraceConfig::kRecordFrom | TraceConfig::kRecordTo);
    config->SetWrap(true);
    config->SetJumpTrace();
    const std::vector<std::uint32_t> jumps = Record(300, 64);
    config->Upload();
    const auto got = static_cast<std::size_t>(config->WordsUploaded());
    // The newest jumps that the buffer still held, oldest first, ending with the last one.
    ASSERT_GT(got, 64u);
    ASSERT_LT(got, jumps.size());
    ASSERT_EQ(got % 2, 0u);
    std::string expected;
    for (std::size_t i = jumps.size() - got; i < jumps.size(); i += 2)
        expected += FormatText("0x%08x\n0x%08x\n", jumps[i] - 1, jumps[i + 1]);
    frontEnd.written.clear();
    config->Dump(nullptr, false, 0, -1);
    EXPECT_EQ(frontEnd.written, expected);
}

} // namespace
