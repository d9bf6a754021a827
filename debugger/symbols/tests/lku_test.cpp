/*
 * Exercises the reader of linked-unit files from single encoded numbers up to whole images, and
 * then the loading and restarting of programs through debugger commands. The reader tests work on
 * byte sequences written to a temporary file or on fixture files, whose header must be read before
 * the sections that follow it in the stream. The load tests share a fixture that installs the
 * symbols layer once, gives each test a core with RAM at 0x80000000, and checks the resulting
 * memory words and registers. Programs and search directories are global state, so they are
 * cleared after each load test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/engine/commands.h"
#include "debugger/engine/coredump.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/lkuread.h"
#include "debugger/symbols/loadimage.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/symbols.h"
#include "support/base/searchpath.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(SYMBOLS_FIXTURES) + "/" + name; }

// A file of these bytes, opened as an image.
struct BytesFile {
    // The process id keeps test processes that run at the same time apart, but every object in one
    // process uses the same path. A second BytesFile overwrites the contents of the first, so a
    // test must have finished reading one before it makes the next.
    explicit BytesFile(const std::vector<unsigned char> &bytes) {
        path = std::filesystem::temp_directory_path() / ("lku_bytes_" + std::to_string(::getpid()));
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before lkuopen reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        stream = lkuopen(path.c_str());
    }
    // The body runs before the members are destroyed, so the file is unlinked while stream still
    // has it open, which POSIX allows.
    ~BytesFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
    std::unique_ptr<LkuStream> stream;
};

// The first byte decides the form: 250 stands for itself, and 251, 252 and 253 announce one, two
// or four little-endian bytes. 255 complements the number after it, so {255, 251, 0xff} is ~0xff,
// or -256. The eight-byte form 254, a second 255 and input that runs out all fail with ok 0 and
// value 0.
TEST(LkuReadNumber, TheZobjInteger) {
    const struct {
        std::vector<unsigned char> bytes;
        int ok;
        std::uint32_t value;
    } cases[] = {
        {{250}, 1, 250},
        {{251, 0x10}, 1, 0x10},
        {{252, 0x34, 0x12}, 1, 0x1234},
        {{253, 0x78, 0x56, 0x34, 0x12}, 1, 0x12345678},
        {{255, 0}, 1, 0xffffffff},
        {{255, 251, 0xff}, 1, static_cast<std::uint32_t>(-256)},
        {{254, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {{253, 1, 2}, 0, 0}, // the file ends inside the number
        {{}, 0, 0},
        {{255, 255, 5}, 0, 0},
    };
    for (const auto &c : cases) {
        BytesFile file(c.bytes);
        ASSERT_TRUE(file.stream);
        // Starting at -1, a value that no case expects, shows that the reader sets ok on success
        // as well as on failure.
        int ok = -1;
        std::uint32_t value = lkureadnumber(*file.stream, &ok);
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.bytes);
    }
}

TEST(LkuReadString, ALengthTheFileCannotHoldAllocatesNothing) {
    // The length prefix claims 0xffffffff bytes but a single one follows. The reader must answer
    // null and ok 0 instead of trying to make a string of that size.
    BytesFile huge({253, 0xff, 0xff, 0xff, 0xff, 'a'});
    std::uint32_t length = 0;
    int ok = 1;
    EXPECT_EQ(lkureadstring(*huge.stream, &length, &ok), nullptr);
    EXPECT_EQ(ok, 0);
    BytesFile fine({3, 'a', 'b', 'c'});
    std::unique_ptr<std::string> text = lkureadstring(*fine.stream, &length, &ok);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "abc");
    EXPECT_EQ(length, 3u);
}

// The sections of an image as "flags:name" and the err flag.
std::string Sections(const std::string &name, int *headerErr = nullptr) {
    std::unique_ptr<LkuStream> stream = lkuopen(Fixture(name).c_str());
    EXPECT_TRUE(stream) << name;
    if (!stream)
        return "";
    int err = 0;
    // The reader works forward through the stream, so the header has to be consumed before the
    // first lkureadsection, even for callers that don't want its error flag.
    std::unique_ptr<LkuHeader> header = lkureadheader(*stream, &err);
    if (headerErr)
        *headerErr = err;
    std::string text;
    for (;;) {
        int sectionErr = 0;
        std::unique_ptr<LkuSection> section = lkureadsection(*stream, &sectionErr);
        // A null section with the flag clear is the normal end of the file; with the flag set,
        // "err" is added. A section that is returned along with an error is instead marked "!err"
        // after its name, and the reading stops there.
        if (!section) {
            if (sectionErr)
                text += "err";
            break;
        }
        char flags[16];
        std::snprintf(flags, sizeof flags, "%x", section->flags);
        text += std::string(flags) + ":" + section->name + (sectionErr ? "!err" : "") + " ";
        if (sectionErr)
            break;
    }
    return text;
}

// Each expected string lists the flags in hexadecimal, the name and any error mark, so it pins
// both the order of the sections and the place where a damaged file stops. In "6:!err" the name
// itself could not be read and is empty.
TEST(LkuReader, SectionsOfTheVariants) {
    int err = 0;
    EXPECT_EQ(Sections("hello.lku", &err), "2:region 6:.text 3:.data 33:.bss ");
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Sections("kinds.lku"),
              "2:region 73:virtual 10:sixteen 100:symbols 200:modules 400:patch 800:debug "
              "1000:sections 2000:header 42:constant 33:zeros 6:.text 3:.data ");
    EXPECT_EQ(Sections("end10.lku"), "2:region 6:.text a:end 6:.text2 ");
    EXPECT_EQ(Sections("badtext.lku"), "2:region 6:.text 6:.more!err ");
    EXPECT_EQ(Sections("badname.lku"), "2:region 6:!err ");
    EXPECT_EQ(Sections("truncated.lku"), "2:region 0:!err ");

    std::unique_ptr<LkuStream> stream = lkuopen(Fixture("hello.lku").c_str());
    err = 0;
    std::unique_ptr<LkuHeader> header = lkureadheader(*stream, &err);
    EXPECT_EQ(header->instructionSet, 0x0E1E66FFu);
    EXPECT_EQ(header->tool, "qp44link");
    EXPECT_EQ(header->originName, "origin");
    EXPECT_EQ(LkuCoreKind(*header), 2);
    std::unique_ptr<LkuSection> first = lkureadsection(*stream, &err);
    EXPECT_EQ(first->entryAddress, 0x80000000u);
    EXPECT_EQ(first->loadText.size(), 16u);
    std::unique_ptr<LkuSection> text = lkureadsection(*stream, &err);
    EXPECT_EQ(text->entrySymbolName, kLkuNotValid); // the entry point was the first section's
    // The comma expression reads two sections and keeps the second: .data is dropped and .bss
    // remains. The read that follows must then meet the end of the file.
    std::unique_ptr<LkuSection> bss = (lkureadsection(*stream, &err), lkureadsection(*stream, &err));
    EXPECT_EQ(bss->size, 0x40u);
    EXPECT_EQ(lkureadsection(*stream, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(LkuCoreName(3), "C2");
    EXPECT_STREQ(LkuCoreName(7), "UNKNOWN");
}

class LoadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InstallSymbols(); }
    // The environment variable QP44_TEST_SRC must be set, since a null from getenv can't be
    // appended to a string.
    void SetUp() override {
        AddSearchDirectoryPath(SYMBOLS_FIXTURES);
        // The toolset's start-up procedures, among them `processor`, which defines the registers.
        frontEnd.Ok(std::string("include ") + std::getenv("QP44_TEST_SRC") + "/stdcfg/qp44run.cfg");
        frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
    }
    void TearDown() override {
        Programs().DeleteAll();
        ClearSearchDirectories();
    }
    std::uint32_t Word(std::uint32_t address, int space = 0) {
        return Spaces().Find(space)->memory->PeekWord(address, 0);
    }

    TestFrontEnd frontEnd;
};

// The Part's example: region 0x80000000/0x1000 and two one-letter arguments give L = 16.
TEST_F(LoadTest, StartStateOfTheArgumentBlock) {
    const char *arguments[] = {"a", "b"};
    DebugProgram program("hello.lku", Spaces().Find(0), 2, arguments);
    ASSERT_EQ(GuardedRegion([&] { program.LoadImage(); }), 0) << DebugErrorText();
    // The block holds three pointer words (12 bytes) and the text "a\0b\0" (4 bytes), 16 in all.
    // Its base lies 20 bytes below the region's end at 0x80001000, and wptr another 16 bytes below
    // the base.
    const std::uint32_t base = 0x80000FEC, wptr = 0x80000FDC;
    std::uint32_t value = 0;
    Spaces().Find(0)->registerInterface->GetRegister("wptr", &value);
    EXPECT_EQ(value, wptr);
    Spaces().Find(0)->registerInterface->GetRegister("iptr", &value);
    EXPECT_EQ(value, 0x80000000u);
    EXPECT_EQ(Word(wptr + 4), 0x80000800u); // the first section's address
    // The argument count and the address of the pointer array follow. The array's entries point at
    // the texts at base + 12 and base + 14, and a zero word ends it.
    EXPECT_EQ(Word(wptr + 8), 2u);
    EXPECT_EQ(Word(wptr + 12), base);
    EXPECT_EQ(Word(base), base + 12);
    EXPECT_EQ(Word(base + 4), base + 14);
    EXPECT_EQ(Word(base + 8), 0u);
    // Read as a little-endian word, the bytes 61 00 62 00 give 0x00620061.
    EXPECT_EQ(Word(base + 12), 0x00620061u); // "a\0b\0"
    // Loading must leave both bits of the mask 0xa0 set; the reset below must clear both and also
    // wipe the memory.
    EXPECT_EQ(theDebugger->commandTable->state & 0xa0, 0xa0u);
    EXPECT_EQ(program.started, 1);
    frontEnd.Ok("reset");
    EXPECT_EQ(theDebugger->commandTable->state & 0xa0, 0u);
    EXPECT_EQ(Word(base), 0u);
}

TEST_F(LoadTest, LoadNamesOneProgramAndAlwaysWritesItsImage) {
    frontEnd.Ok("program -new hello.lku");
    // `program -new` leaves memory untouched, so the image word is still 0. The `load` that
    // follows writes it and reuses the existing program, which is why the count stays at 1.
    EXPECT_EQ(Word(0x80000100), 0u);
    EXPECT_EQ(frontEnd.Result("load hello.lku"), 0);
    EXPECT_EQ(Word(0x80000100), 0x12345eedu);
    EXPECT_EQ(Programs().Programs(false).size(), 1u);
    EXPECT_TRUE(Programs().Get(0)->symbolsLoaded);
    // The program of `program -new` has no arguments; one that `load` makes has its name as argument 0.
    std::uint32_t wptr = 0;
    Spaces().Find(0)->registerInterface->GetRegister("wptr", &wptr);
    EXPECT_EQ(Word(wptr + 8), 0u);
    frontEnd.Ok("program -d -all");
    EXPECT_EQ(frontEnd.Result("load hello.lku"), 0);
    Spaces().Find(0)->registerInterface->GetRegister("wptr", &wptr);
    EXPECT_EQ(Word(wptr + 8), 1u);
    // A failed image adds nothing.
    frontEnd.Fails("load c1.lku");
    EXPECT_EQ(Programs().Programs(false).size(), 1u);
}

TEST_F(LoadTest, WithoutCpuTypeTheCoreErrorIsReported) {
    frontEnd.Ok("core\nmemory ram 0x80000000 0x10000 RAM");
    // Only the first 30 characters are compared, which leaves the rest of the message free to
    // change.
    EXPECT_EQ(frontEnd.Fails("load hello.lku").substr(0, 30), "load error-operation not avail");
}

// A space whose Reinitialise and Go succeed, recording the steps of restart.
class RestartSpace : public CoreDumpSpace {
  public:
    void Reinitialise() override { Steps().push_back("reinitialise"); }
    int Go() override {
        Steps().push_back("go");
        return 1;
    }
    // The hook lambdas of the restart test capture nothing, so they need a record that can be
    // reached without an object.
    static std::vector<std::string> &Steps() {
        static std::vector<std::string> steps;
        return steps;
    }
};

TEST_F(LoadTest, RestartRunsItsStepsInOrder) {
    auto *space = new RestartSpace;
    Spaces().Add(space);
    // The commands below act on the context's space, so the new space has to be selected before it
    // gets its processor and memory.
    Spaces().context->SetSpace(space->spaceid);
    frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
    frontEnd.Ok("load hello.lku");
    std::int32_t lku = Programs().Get(0)->lkuId;
    // Spoils one word of the image. If it reads 0x12345eed at the end, restart really wrote the
    // image again.
    frontEnd.Ok("poke 0x80000100 0");
    // Drops whatever the set-up and the load recorded, so that the list holds the steps of restart
    // alone.
    RestartSpace::Steps().clear();
    // The hooks are global, so the old ones are kept and put back before the order is checked. The
    // EXPECT between doesn't leave the test on failure, so they are restored either way.
    auto *old = spaceHooks.deleteSpaceTasks;
    auto *oldUpdate = programHooks.updateSpaceEvents;
    auto *oldPurge = programHooks.purgeEvents;
    spaceHooks.deleteSpaceTasks = [](AddressSpace *) { RestartSpace::Steps().push_back("tasks"); };
    programHooks.updateSpaceEvents = [](AddressSpace *) {
        RestartSpace::Steps().push_back("events");
        return std::vector<int>{4};
    };
    programHooks.purgeEvents = [] { RestartSpace::Steps().push_back("purge"); };
    EXPECT_EQ(frontEnd.Ok("restart"), "warning: can't update event 4\n");
    spaceHooks.deleteSpaceTasks = old;
    programHooks.updateSpaceEvents = oldUpdate;
    programHooks.purgeEvents = oldPurge;
    EXPECT_EQ(RestartSpace::Steps(),
              (std::vector<std::string>{"reinitialise", "tasks", "events", "purge", "go"}));
    EXPECT_EQ(Word(0x80000100, space->spaceid), 0x12345eedu); // the image again
    EXPECT_GT(Programs().Get(0)->lkuId, lku);                 // the debug information again
}

} // namespace
