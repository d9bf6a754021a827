/*
 * Tests the trap handler service against simulated target memory: handlers are created by type,
 * installed in a DEBUG segment and, where they have a data block, exchange registers and commands
 * with the host. One memory class keeps the bytes written; a second adds a log of transfers and
 * acts as the handler on the target. Data block tests install first, then let the target enter the
 * handler, call Refresh, and compare the host's copy with the target's words. Forced failures and
 * the command wait are set outside any handler object, so they have to be undone after use.
 */
#include "platform/trapsvc/trapsvc.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace {
// Sparse memory: an address not written reads as 0 but has no entry in the map, so a test can tell
// untouched memory from a written zero.
class FakeMemory : public MemoryInterface {
  public:
    std::map<std::uint32_t, unsigned char> bytes;
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int) override {
        // The count is asked first because indexing the map would add an entry, and the checks for
        // untouched memory would then fail after a mere read.
        for (std::uint32_t i = 0; i < n; ++i)
            b[i] = bytes.count(a + i) ? bytes[a + i] : 0;
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int) override {
        for (std::uint32_t i = 0; i < n; ++i)
            bytes[a + i] = b[i];
    }
    std::uint32_t PeekWord(std::uint32_t a, int) override {
        unsigned char b[4];
        PeekBytes(a, 4, b, 1);
        // The top byte is made unsigned before the shift, since 0x80 shifted by 24 does not fit a
        // signed int. The bytes 00 00 02 80 give 0x80020000.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    void PokeWord(std::uint32_t a, std::uint32_t v, int) override {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        // This call is virtual, so in TargetMemory a word write is logged and can start a command
        // like any other write.
        PokeBytes(a, 4, b, 1);
    }
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override {}
};

void AddSegment(MemorySegmentList &list, const char *name, std::uint32_t base, std::uint32_t size,
                const char *attribute) {
    auto *s = new MemorySegment(name, base, size);
    s->SetAttribute(attribute);
    list.Append(s);
}

// What the loaded callback reported last, and how often it was called; 0 calls is the sign of a
// failed installation.
struct Loaded {
    int calls = 0;
    std::string file;
    std::uint32_t code = 0;
};
// The user pointer is the one handed to NewTrapHandler and must be a Loaded.
void OnLoaded(void *user, const char *file, std::uint32_t code, std::uint32_t, std::uint32_t) {
    auto *l = static_cast<Loaded *>(user);
    ++l->calls;
    l->file = file;
    l->code = code;
}

// The RAM segment covers 0x80000000 to 0x8000FFFF, where the trap vectors lie; the DEBUG segment
// covers 0x80020000 to 0x800203FF and receives the handler.
class TrapService : public ::testing::Test {
  protected:
    void SetUp() override {
        AddSegment(segments, "ram", 0x80000000, 0x10000, "RAM");
        AddSegment(segments, "dbg", 0x80020000, 0x400, "DEBUG");
    }
    // Runs even when an assertion has ended the test early, so a forced failure cannot reach the
    // next test.
    void TearDown() override { SetTrapHandlerForcedFailure(""); }
    FakeMemory memory;
    MemorySegmentList segments;
};
} // namespace

// Types are matched exactly, including case, and an unknown one gives null. Creating a handler
// only prepares it: nothing is written before Install.
TEST_F(TrapService, KnownTypesGiveObjectsWithoutTouchingMemory) {
    for (const char *type : {"c1th", "c2th"}) {
        TrapHandler *h = NewTrapHandler(&memory, type, &segments, nullptr, nullptr);
        ASSERT_NE(h, nullptr) << type;
        EXPECT_EQ(h->Type(), type);
        EXPECT_EQ(h->IsInstalled(), 0);
        DeleteTrapHandler(h);
    }
    EXPECT_EQ(NewTrapHandler(&memory, "c3th", &segments, nullptr, nullptr), nullptr);
    EXPECT_EQ(NewTrapHandler(&memory, "C2TH", &segments, nullptr, nullptr), nullptr);
    EXPECT_TRUE(memory.bytes.empty());
}

TEST_F(TrapService, BuiltInC2HandlerReturnsFromBreakpointTrapsOfBothPriorities) {
    Loaded loaded;
    TrapHandler *h = NewTrapHandler(&memory, "c2th", &segments, OnLoaded, &loaded);
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(memory.bytes[0x80020000], 0x60);
    EXPECT_EQ(memory.bytes[0x80020001], 0xFB);
    // One vector block of four words for each priority; the last word is the handler's entry
    // address, here the segment's base.
    for (std::uint32_t block : {0x80000040u, 0x800000C0u}) {
        EXPECT_EQ(memory.PeekWord(block, 1), 0xFFFF0000u);
        EXPECT_EQ(memory.PeekWord(block + 4, 1), 0x80000000u);
        // The handler's two bytes fill 0x80020000 and 0x80020001, so the lowest value that passes
        // is 0x80020002 + 20 = 0x80020016.
        std::uint32_t w = memory.PeekWord(block + 8, 1);
        EXPECT_GE(w - 20, 0x80020002u); // 20 bytes below W inside the segment, clear of the handler
        EXPECT_LT(w, 0x80020400u);
        EXPECT_EQ(memory.PeekWord(block + 12, 1), 0x80020000u);
    }
    EXPECT_EQ(h->IsInstalled(), 1);
    EXPECT_EQ(loaded.calls, 1);
    EXPECT_EQ(loaded.file, "c2th");
    EXPECT_EQ(loaded.code, 0x80020000u);
    delete h;
}

// The vector word points at a block at the start of the DEBUG segment. The block takes 32 bytes,
// its last word at offset 0x1C holding the entry address, so the code follows at 0x80020020.
TEST_F(TrapService, BuiltInC1HandlerIsABreakpointBlockThatReturnsAtOnce) {
    Loaded loaded;
    TrapHandler *h = NewTrapHandler(&memory, "c1th", &segments, OnLoaded, &loaded);
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(memory.PeekWord(0x8000003C, 1), 0x80020001u); // level -1: the block, bit 0 set
    EXPECT_EQ(memory.PeekWord(0x8002001C, 1), 0x80020020u); // entry right after the block
    EXPECT_EQ(memory.bytes[0x80020020], 0x23);               // eret
    EXPECT_EQ(memory.bytes[0x80020021], 0xF2);
    EXPECT_EQ(loaded.file, "c1th");
    // Without the RAM segment the vector word is no longer mapped; the second Install has to fail
    // and name that word's address.
    segments.RemoveByName("ram");
    EXPECT_EQ(h->Install(1), 0);
    EXPECT_NE(std::string(h->GetErrorText()).find("0x8000003c"), std::string::npos) << h->GetErrorText();
    delete h;
}

TEST_F(TrapService, NamedFileIsWrittenAtTheDebugSegment) {
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    const std::string file = ::testing::TempDir() + "trapsvc_handler-" + std::to_string(::getpid()) + ".bin";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    std::fputs("\x01\x02\x03", f);
    std::fclose(f);
    TrapHandler *h = NewTrapHandler(&memory, "c1th", &segments, nullptr, nullptr);
    h->trapFileName = file;
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(memory.bytes[0x80020000], 1);
    EXPECT_EQ(memory.bytes[0x80020002], 3);
    // Just the file's three bytes: with a file named for this type, Install writes neither a
    // vector nor a block of its own.
    EXPECT_EQ(memory.bytes.size(), 3u);
    DeleteTrapHandler(h);
    std::filesystem::remove(file);
}

// Each case gets its own segments, memory and handler. The empty memory at the end shows that the
// check failed before the first write, so a failed Install leaves nothing half done on the target.
TEST_F(TrapService, FailuresLeaveATextAndNoHandler) {
    struct Case {
        const char *what;
        void (*arrange)(MemorySegmentList &, TrapHandler &);
        const char *text;
    };
    const Case cases[] = {
        {"no DEBUG segment", [](MemorySegmentList &l, TrapHandler &) { l.RemoveByName("dbg"); },
         "no DEBUG memory segment"},
        {"vectors unmapped", [](MemorySegmentList &l, TrapHandler &) { l.RemoveByName("ram"); },
         "trap vector words at 0x80000040"},
        {"missing file", [](MemorySegmentList &, TrapHandler &h) { h.trapFileName = "no-such-trap.bin"; },
         "cannot open trap handler file no-such-trap.bin"},
        {"forced",
         [](MemorySegmentList &, TrapHandler &) { SetTrapHandlerForcedFailure("forced for a test"); },
         "forced for a test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemorySegmentList list;
        AddSegment(list, "ram", 0x80000000, 0x10000, "RAM");
        AddSegment(list, "dbg", 0x80020000, 0x400, "DEBUG");
        FakeMemory m;
        Loaded loaded;
        TrapHandler h(&m, "c2th", &list, OnLoaded, &loaded);
        // The change is made after the handler was constructed, so these cases also show that the
        // segments and the file are looked up at Install.
        c.arrange(list, h);
        EXPECT_EQ(h.Install(1), 0);
        EXPECT_NE(std::string(h.GetErrorText()).find(c.text), std::string::npos) << h.GetErrorText();
        EXPECT_EQ(loaded.calls, 0);
        EXPECT_TRUE(m.bytes.empty());
        SetTrapHandlerForcedFailure("");
    }
}

// Without a data block the handler still keeps this one value, 0x3000 until it is set. A name that
// merely resembles it is refused.
TEST_F(TrapService, OnlyTheDebugUnitBaseIsAParameter) {
    TrapHandler h(&memory, "c2th", &segments, nullptr, nullptr);
    std::uint32_t v = 0;
    EXPECT_EQ(h.GetRegister("dcubaseaddr", &v), 1);
    EXPECT_EQ(v, 0x3000u);
    EXPECT_EQ(h.SetRegister("dcubaseaddr", 0x4000), 1);
    EXPECT_EQ(h.GetRegister("dcubaseaddr", &v), 1);
    EXPECT_EQ(v, 0x4000u);
    EXPECT_EQ(h.SetRegister("dcubase", 1), 0);
}

TEST_F(TrapService, ListingsNameTypesFilesAndState) {
    // The listing takes a plain function, so the lambda can capture nothing; a static string is
    // reachable without a capture. It outlives the test, hence the clear before each use.
    static std::string out;
    out.clear();
    ListTrapHandler([](const char *t) { out += t; });
    EXPECT_EQ(out, "trap handler c1th: QP44-C1 debug trap handler\n"
                   "trap handler c2th: QP44-C2/C4 debug trap handler\n");
    out.clear();
    TrapHandler h(&memory, "c2th", &segments, nullptr, nullptr);
    h.trapFileName = "dcu3c2trap.bin";
    h.informFileName = "informdcu3c2.bin";
    ListTrapHandlerDetails([](const char *t) { out += t; }, &h);
    EXPECT_EQ(out,
              "trap handler type c2th, file dcu3c2trap.bin, inform file informdcu3c2.bin, not installed\n");
}

// ---- the data block of a handler reached over JTAG

namespace {
// Target memory that records every transfer and plays the handler's side of the data block: a
// command word written is carried out at once (peripherals from a map) unless the handler is deaf.
class TargetMemory : public FakeMemory {
  public:
    struct Transfer {
        char kind; // 'r' read, 'w' write
        std::uint32_t address;
        std::uint32_t length;
    };
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int device) override {
        transfers.push_back({'r', a, n});
        FakeMemory::PeekBytes(a, n, b, device);
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int device) override {
        transfers.push_back({'w', a, n});
        FakeMemory::PokeBytes(a, n, b, device);
        // True when the written range covers the first byte of the command word, so a larger write
        // across it counts too. The bytes are stored before this, and Command finds the arguments
        // in place. While block is 0, as during Install, nothing is carried out.
        if (block && a <= block + trapblock::kCommand && a + n > block + trapblock::kCommand)
            Command();
    }
    std::uint32_t PeekWord(std::uint32_t a, int) override {
        // Logged here once, as a read of 4 bytes; Word goes round the logging PeekBytes, which
        // would add a second entry.
        transfers.push_back({'r', a, 4});
        return Word(a);
    }
    // The target's own accesses, not recorded.
    std::uint32_t Word(std::uint32_t a) {
        unsigned char b[4];
        FakeMemory::PeekBytes(a, 4, b, 1);
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    // Writes straight into the map, so it neither appears in the log nor starts a command. Command
    // relies on this when it clears the command word.
    void SetWord(std::uint32_t a, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[a + static_cast<std::uint32_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    }

    // The processor enters the handler: registers saved, entry counted, holding.
    void Enter(std::uint32_t iptr, std::uint32_t wptr) {
        // Registers are stored as words in order, so iptr is number 4 at offset 16 and wptr number
        // 3 at offset 12. The block's address must be set before this is called.
        SetWord(block + trapblock::kRegisters + 4 * 4, iptr);
        SetWord(block + trapblock::kRegisters + 3 * 4, wptr);
        SetWord(block + trapblock::kEntryCount, Word(block + trapblock::kEntryCount) + 1);
        SetWord(block + trapblock::kHolding, 1);
    }

    // Where the installed data block lies; 0 until a test has installed one.
    std::uint32_t block = 0;
    bool deaf = false;
    // Values by address; an address not set reads as 0. The access size is not looked at.
    std::map<std::uint32_t, std::uint32_t> peripherals;
    std::vector<Transfer> transfers;

  private:
    void Command() {
        using namespace trapblock;
        std::uint32_t command = Word(block + kCommand);
        // Writing kNoCommand, as the host does to withdraw a command, also ends up here and must
        // do nothing.
        if (deaf || command == kNoCommand)
            return;
        std::uint32_t address = Word(block + kArgumentAddress);
        // A resume clears the entry count together with the holding flag, so the next entry counts
        // from 1 again. The comma keeps both writes under the one condition.
        if (command == kPeripheralRead)
            SetWord(block + kResult, peripherals[address]);
        else if (command == kPeripheralWrite)
            peripherals[address] = Word(block + kArgumentValue);
        else if (command == kResume)
            SetWord(block + kHolding, 0), SetWord(block + kEntryCount, 0);
        // Cleared last, once the result is in place: this is how the host learns that the command
        // is finished.
        SetWord(block + kCommand, kNoCommand);
    }
};

// Handlers made by a test are its local variables, so they are gone before the fixture's target
// and loaded, to which they hold pointers.
class DataBlock : public TrapService {
  protected:
    // A "c2th" handler laid out with its data block and installed at the DEBUG segment.
    std::unique_ptr<TrapHandler> Installed(const char *type = "c2th") {
        std::unique_ptr<TrapHandler> h(NewTrapHandler(&target, type, &segments, OnLoaded, &loaded));
        // The layout has to be chosen before Install, which otherwise puts the program itself at
        // the segment's base.
        h->UseDataBlock();
        h->SetRegister("dcubaseaddr", 0x3000);
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void.
        EXPECT_EQ(h->Install(1), 1) << h->GetErrorText();
        // Set only after the installation, so that Install's own writes are not taken for
        // commands. Clearing the log next lets the tests count transfers from 0.
        target.block = h->DataBlockAddress();
        target.transfers.clear();
        return h;
    }
    TargetMemory target;
    Loaded loaded;
};
} // namespace

TEST_F(DataBlock, InstallLaysOutBlockVectorsAndEntryPerCore) {
    using namespace trapblock;
    auto c2 = Installed("c2th");
    EXPECT_EQ(target.block, 0x80020000u);
    EXPECT_EQ(target.Word(0x80020000 + kVersionWord), kVersion);
    EXPECT_EQ(target.Word(0x80020000 + kRegisterCount), 23u);
    EXPECT_EQ(target.Word(0x80020000 + kInformsEnabled), 1u);
    EXPECT_EQ(target.Word(0x80020000 + kDcuBase), 0x3000u);
    EXPECT_EQ(target.bytes[0x80020000 + kEntry], 0x60); // the built-in handler: tret
    for (std::uint32_t vector : kC2Vectors) {
        EXPECT_EQ(target.Word(vector + 12), 0x80020000u + kEntry);
        // The workspace lies between the data block and the program, so W must fall in that gap.
        std::uint32_t w = target.Word(vector + 8);
        EXPECT_GE(w, 0x80020000u + kBlockBytes);
        EXPECT_LT(w, 0x80020000u + kEntry);
    }
    EXPECT_EQ(loaded.calls, 1);
    EXPECT_EQ(loaded.file, "c2th");
    EXPECT_EQ(loaded.code, 0x80020000u + kEntry);

    // A second memory is used so that the C2 installation above leaves no bytes for the C1 checks
    // to find.
    TargetMemory c1target;
    std::unique_ptr<TrapHandler> c1(NewTrapHandler(&c1target, "c1th", &segments, nullptr, nullptr));
    c1->UseDataBlock();
    ASSERT_EQ(c1->Install(0), 1) << c1->GetErrorText();
    EXPECT_EQ(c1target.Word(0x80020000 + kRegisterCount), 8u);
    // Bit 0 is set in the vector word, as in the layout without a data block, but the block now
    // lies in the workspace.
    EXPECT_EQ(c1target.Word(kC1Vector), (0x80020000u + kWorkspace) | 1u);
    EXPECT_EQ(c1target.Word(0x80020000 + kWorkspace + 28), 0x80020000u + kEntry);
    EXPECT_EQ(c1target.bytes.count(0x80020000 + kEntry), 0u); // no built-in program for C1
}

TEST_F(DataBlock, SegmentTooSmallForBlockAndProgramFails) {
    MemorySegmentList list;
    AddSegment(list, "ram", 0x80000000, 0x10000, "RAM");
    // Leaves room for a single byte after the data block and workspace, while the built-in C2
    // program has two.
    AddSegment(list, "dbg", 0x80020000, trapblock::kEntry + 1, "DEBUG");
    TrapHandler h(&target, "c2th", &list, nullptr, nullptr);
    h.UseDataBlock();
    EXPECT_EQ(h.Install(1), 0);
    EXPECT_NE(std::string(h.GetErrorText()).find("too small"), std::string::npos) << h.GetErrorText();
    EXPECT_TRUE(target.bytes.empty());
}

TEST_F(DataBlock, EntryIsReadInOneTransferAndChangedRegistersWrittenInOne) {
    using namespace trapblock;
    auto h = Installed();
    // The state is the host's copy, which changes with Refresh; that is why the target enters
    // first and is then read.
    EXPECT_EQ(h->IsHolding(), 0);
    target.Enter(0x80000121, 0x80001000);
    h->Refresh();
    ASSERT_EQ(target.transfers.size(), 1u);
    // The block's head and all 23 registers, 92 bytes, come in a single read, so the registers
    // belong to the same entry as the flags.
    EXPECT_EQ(target.transfers[0].length, kRegisters + 4 * 23);
    EXPECT_EQ(h->IsHolding(), 1);
    EXPECT_EQ(h->GetEntryCount(), 1);
    std::uint32_t v = 0;
    ASSERT_EQ(h->GetRegister("iptr", &v), 1);
    EXPECT_EQ(v, 0x80000121u);

    target.transfers.clear();
    ASSERT_EQ(h->SetRegister("iptr", 0x80000120), 1);
    ASSERT_EQ(h->SetRegister("areg", 7), 1);
    EXPECT_EQ(h->SetRegister("xreg", 7), 0);
    EXPECT_TRUE(target.transfers.empty()); // set in the copy only
    // The write runs from the first changed register to the last, 0 to 4, which is 20 bytes.
    // Registers 1 to 3 go along with the values read by Refresh, so wptr at offset 12 must come
    // out as it was.
    h->WriteBack();
    ASSERT_EQ(target.transfers.size(), 1u);
    EXPECT_EQ(target.transfers[0].address, target.block + kRegisters); // areg is register 0
    EXPECT_EQ(target.transfers[0].length, 5u * 4);                     // up to iptr, register 4
    EXPECT_EQ(target.Word(target.block + kRegisters + 16), 0x80000120u);
    EXPECT_EQ(target.Word(target.block + kRegisters + 12), 0x80001000u); // unchanged in between
    h->WriteBack();
    EXPECT_EQ(target.transfers.size(), 1u); // nothing changed since

    h->Resume();
    EXPECT_EQ(h->IsHolding(), 0);
    EXPECT_EQ(h->GetEntryCount(), 0);
    EXPECT_EQ(target.Word(target.block + kHolding), 0u); // the handler carried the resume out
}

// The entry cause is read with the entry: 0 (untold) as installed, until a handler writes one.
TEST_F(DataBlock, TheEntryCauseComesWithTheEntry) {
    using namespace trapblock;
    auto h = Installed();
    EXPECT_EQ(target.Word(target.block + kEntryCause), kCauseUntold);
    target.Enter(0x80000121, 0x80001000);
    h->Refresh();
    EXPECT_EQ(h->GetEntryCause(), kCauseUntold);
    h->Resume();
    for (std::uint32_t cause : {kCauseBreakpoint, kCauseRequest, kCauseUnit}) {
        target.Enter(0x80000121, 0x80001000);
        // Enter does not touch the cause, so it is set after the entry and before Refresh reads
        // the block.
        target.SetWord(target.block + kEntryCause, cause);
        h->Refresh();
        EXPECT_EQ(h->GetEntryCause(), cause);
        h->Resume();
        // Resume resets the host's copy as well, so an old cause is not reported between two
        // entries.
        EXPECT_EQ(h->GetEntryCause(), kCauseUntold);
    }
}

TEST_F(DataBlock, OverwrittenBlockHoldsNothing) {
    auto h = Installed();
    target.Enter(0x80000121, 0x80001000);
    // The first word of the block holds its version. Once it is wrong, the rest is not believed,
    // even though the holding flag in the target still says 1.
    target.SetWord(target.block, 0x12345678);
    h->Refresh();
    EXPECT_EQ(h->IsHolding(), 0);
    EXPECT_EQ(h->GetEntryCount(), 0);
    EXPECT_NE(std::string(h->GetErrorText()).find("overwritten"), std::string::npos);
}

// Register numbers run from 0 to 22, and a number outside them has no name rather than an error.
TEST_F(DataBlock, RegisterSetFollowsTheTypeAndInvalidateForgetsTheInstallation) {
    auto h = Installed();
    ASSERT_EQ(h->GetRegisterSet(), 23);
    EXPECT_STREQ(h->GetRegisterName(4), "iptr");
    EXPECT_STREQ(h->GetRegisterName(22), "clock1");
    EXPECT_EQ(h->GetRegisterName(23), nullptr);
    EXPECT_EQ(h->GetRegisterName(-1), nullptr);
    std::uint32_t v = 0;
    EXPECT_EQ(h->GetRegister("dcubaseaddr", &v), 1);
    EXPECT_EQ(v, 0x3000u);
    target.Enter(0x80000121, 0);
    h->Refresh();
    h->Invalidate();
    EXPECT_EQ(h->IsInstalled(), 0);
    EXPECT_EQ(h->IsHolding(), 0);
    EXPECT_EQ(h->DataBlockAddress(), 0u);
    // With the block forgotten there is no address to use, so neither Resume nor Refresh may make
    // a transfer.
    target.transfers.clear();
    h->Resume();
    h->Refresh();
    EXPECT_TRUE(target.transfers.empty());
}

TEST_F(DataBlock, InformFlagIsWrittenToAndReadFromTheBlock) {
    auto h = Installed();
    // The argument is the reverse of the flag: disabling with 1 writes 0 to the block.
    h->DisableInforms(1);
    EXPECT_EQ(target.Word(target.block + trapblock::kInformsEnabled), 0u);
    EXPECT_EQ(h->InformsEnabled(), 0);
    // Changed behind the host's back: the answer must come from the target, not from the value
    // last written.
    target.SetWord(target.block + trapblock::kInformsEnabled, 1); // the handler's own choice
    EXPECT_EQ(h->InformsEnabled(), 1);

    // Set before the installation, the flag goes into the new block.
    TargetMemory other;
    TrapHandler before(&other, "c2th", &segments, nullptr, nullptr);
    before.UseDataBlock();
    before.DisableInforms(1);
    ASSERT_EQ(before.Install(1), 1);
    EXPECT_EQ(other.Word(0x80020000 + trapblock::kInformsEnabled), 0u);
}

TEST_F(DataBlock, PeripheralsGoThroughTheHoldingHandlerWithABoundedWait) {
    auto h = Installed();
    target.peripherals[0x20000004] = 0x5A;
    // Not holding: refused without touching the target.
    EXPECT_EQ(h->PeekPeripheral(0x20000004, 4), 0u);
    EXPECT_STREQ(h->GetErrorText(), "trap handler not running");
    EXPECT_TRUE(target.transfers.empty());

    target.Enter(0x80000121, 0);
    // The target holds already, but peripherals are refused until Refresh has brought that news to
    // the host.
    h->Refresh();
    EXPECT_EQ(h->PeekPeripheral(0x20000004, 4), 0x5Au);
    h->PokePeripheral(0x20000008, 2, 0x1234);
    EXPECT_EQ(target.peripherals[0x20000008], 0x1234u);
    // The size is passed on to the handler as an argument; the target here stores the whole value
    // regardless.
    EXPECT_EQ(target.Word(target.block + trapblock::kArgumentSize), 2u);

    // A short wait, so the unanswered command below does not hold up the test. The longer one is
    // set again at the end for the tests that follow.
    SetTrapHandlerCommandWait(20);
    target.deaf = true;
    EXPECT_EQ(h->PeekPeripheral(0x20000004, 4), 0u);
    EXPECT_STREQ(h->GetErrorText(), "trap handler does not answer");
    // A command left standing could still be carried out later, when the host no longer waits for
    // it.
    EXPECT_EQ(target.Word(target.block + trapblock::kCommand), trapblock::kNoCommand); // withdrawn
    SetTrapHandlerCommandWait(5000);
}

TEST_F(DataBlock, SimulatorLayoutKnowsNoRegisters) {
    TrapHandler h(&target, "c2th", &segments, nullptr, nullptr);
    ASSERT_EQ(h.Install(1), 1);
    EXPECT_EQ(h.GetRegisterSet(), 0);
    EXPECT_EQ(h.SetRegister("iptr", 1), 0);
    EXPECT_EQ(h.IsHolding(), 0);
    EXPECT_EQ(target.bytes[0x80020000], 0x60); // the handler itself at the segment's base
}

TEST_F(DataBlock, RegistersSetBeforeTheInstallationReachTheProgram) {
    std::unique_ptr<TrapHandler> h(NewTrapHandler(&target, "c2th", &segments, nullptr, nullptr));
    h->UseDataBlock();
    // The status register is number 7, so its slot is at offset 28 of the saved registers.
    ASSERT_EQ(h->SetRegister("status", 0x80000001), 1); // the core's reset value
    ASSERT_EQ(h->Install(1), 1);
    target.block = h->DataBlockAddress();
    EXPECT_EQ(target.Word(target.block + trapblock::kRegisters + 7 * 4), 0x80000001u);
    // The processor enters the handler with its own registers; the write-back still hands it the
    // value set before.
    target.Enter(0x80000100, 0);
    // Stands for the processor saving its own status over the installed value. There is no Refresh
    // before the write-back, so the value has to come from what the host still holds as changed.
    target.SetWord(target.block + trapblock::kRegisters + 7 * 4, 0);
    target.transfers.clear();
    h->WriteBack();
    ASSERT_EQ(target.transfers.size(), 1u);
    EXPECT_EQ(target.Word(target.block + trapblock::kRegisters + 7 * 4), 0x80000001u);
}

TEST_F(DataBlock, SetCodeAndSetDataPlaceTheProgramAndTheBlock) {
    using namespace trapblock;
    std::unique_ptr<TrapHandler> h(NewTrapHandler(&target, "c2th", &segments, OnLoaded, &loaded));
    h->UseDataBlock();
    // Both addresses lie in the RAM segment, away from the DEBUG segment where the block and the
    // program go by default.
    h->SetCode(0x80000400);
    h->SetData(0x80000800);
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(h->DataBlockAddress(), 0x80000800u);
    EXPECT_EQ(target.Word(0x80000800), kVersion);
    EXPECT_EQ(target.bytes[0x80000400], 0x60);
    // The workspace moves with the data block, not with the program: W counts from 0x80000800,
    // while the entry word below it names 0x80000400.
    EXPECT_EQ(target.Word(kC2Vectors[0] + 8), 0x80000800u + kWorkspace + 0x20);
    EXPECT_EQ(target.Word(kC2Vectors[0] + 12), 0x80000400u);
    EXPECT_EQ(loaded.code, 0x80000400u);
    static std::string out;
    out.clear();
    ListTrapHandlerDetails([](const char *t) { out += t; }, h.get());
    EXPECT_EQ(
        out, "trap handler type c2th, file (built in), inform file (none), code 0x80000400, data 0x80000800, "
             "installed\n");
    // Outside target memory: refused before anything is written.
    TargetMemory other;
    TrapHandler far(&other, "c2th", &segments, nullptr, nullptr);
    far.UseDataBlock();
    // This address is in neither of the two segments.
    far.SetData(0x90000000);
    EXPECT_EQ(far.Install(1), 0);
    EXPECT_NE(std::string(far.GetErrorText()).find("not in target memory"), std::string::npos);
    EXPECT_TRUE(other.bytes.empty());
}
