#include "platform/trapsvc/trapsvc.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {
class FakeMemory : public MemoryInterface {
  public:
    std::map<std::uint32_t, unsigned char> bytes;
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int) override {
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
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    void PokeWord(std::uint32_t a, std::uint32_t v, int) override {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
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

struct Loaded {
    int calls = 0;
    std::string file;
    std::uint32_t code = 0;
};
void OnLoaded(void *user, const char *file, std::uint32_t code, std::uint32_t, std::uint32_t) {
    auto *l = static_cast<Loaded *>(user);
    ++l->calls;
    l->file = file;
    l->code = code;
}

class TrapService : public ::testing::Test {
  protected:
    void SetUp() override {
        AddSegment(segments, "ram", 0x80000000, 0x10000, "RAM");
        AddSegment(segments, "dbg", 0x80020000, 0x400, "DEBUG");
    }
    void TearDown() override { SetTrapHandlerForcedFailure(""); }
    FakeMemory memory;
    MemorySegmentList segments;
};
} // namespace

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
    for (std::uint32_t block : {0x80000040u, 0x800000C0u}) {
        EXPECT_EQ(memory.PeekWord(block, 1), 0xFFFF0000u);
        EXPECT_EQ(memory.PeekWord(block + 4, 1), 0x80000000u);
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

TEST_F(TrapService, BuiltInC1HandlerIsABreakpointBlockThatReturnsAtOnce) {
    Loaded loaded;
    TrapHandler *h = NewTrapHandler(&memory, "c1th", &segments, OnLoaded, &loaded);
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(memory.PeekWord(0x8000003C, 1), 0x80020001u); // level -1: the block, bit 0 set
    EXPECT_EQ(memory.PeekWord(0x8002001C, 1), 0x80020020u); // entry right after the block
    EXPECT_EQ(memory.bytes[0x80020020], 0x23);               // eret
    EXPECT_EQ(memory.bytes[0x80020021], 0xF2);
    EXPECT_EQ(loaded.file, "c1th");
    segments.RemoveByName("ram");
    EXPECT_EQ(h->Install(1), 0);
    EXPECT_NE(std::string(h->GetErrorText()).find("0x8000003c"), std::string::npos) << h->GetErrorText();
    delete h;
}

TEST_F(TrapService, NamedFileIsWrittenAtTheDebugSegment) {
    const std::string file = ::testing::TempDir() + "trapsvc_handler.bin";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    std::fputs("\x01\x02\x03", f);
    std::fclose(f);
    TrapHandler *h = NewTrapHandler(&memory, "c1th", &segments, nullptr, nullptr);
    h->trapFileName = file;
    ASSERT_EQ(h->Install(1), 1) << h->GetErrorText();
    EXPECT_EQ(memory.bytes[0x80020000], 1);
    EXPECT_EQ(memory.bytes[0x80020002], 3);
    EXPECT_EQ(memory.bytes.size(), 3u);
    DeleteTrapHandler(h);
    std::filesystem::remove(file);
}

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
        {"forced", [](MemorySegmentList &, TrapHandler &) { SetTrapHandlerForcedFailure("forced for a test"); },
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
        c.arrange(list, h);
        EXPECT_EQ(h.Install(1), 0);
        EXPECT_NE(std::string(h.GetErrorText()).find(c.text), std::string::npos) << h.GetErrorText();
        EXPECT_EQ(loaded.calls, 0);
        EXPECT_TRUE(m.bytes.empty());
        SetTrapHandlerForcedFailure("");
    }
}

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
    EXPECT_EQ(out, "trap handler type c2th, file dcu3c2trap.bin, inform file informdcu3c2.bin, not installed\n");
}
