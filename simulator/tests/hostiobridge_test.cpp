// The host I/O bridge: requests raised by INFORM or by a write at debug-unit base + 2052 are served
// by the simulator's own service stand-alone, over its console and its untraced memory accesses;
// served by a debugger they only stop the run.
#include "simfixture.h"

#include "simulator/cores/escapes.h"

namespace {

constexpr std::uint32_t kBlock = 0x80002000u;
constexpr std::uint32_t kData = 0x80003000u;
constexpr std::uint32_t kRamEnd = 0x80200000u;   // the default 2 MiB of RAM
constexpr std::uint32_t kUnmapped = 0x40000000u; // no segment

class HostIoBridge : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        DefaultMap();
        sim.InstallHostIoCallbacks();
        sim.hostIoCallbacks->output = out.stream;
        sim.hostIoCallbacks->error = errorOut.stream;
        err.Clear(); // the default map's notes
    }
    void TearDown() override {
        if (input)
            std::fclose(input);
        SimTest::TearDown();
    }
    void Input(const std::string &text) {
        inputText = text;
        input = inputText.empty() ? std::fopen("/dev/null", "r")
                                  : fmemopen(inputText.data(), inputText.size(), "r");
        sim.hostIoCallbacks->input = input;
    }
    // A request in the block: its code and arguments 1 and 2, the request word set.
    void Request(std::uint32_t code, std::uint32_t argument1, std::uint32_t argument2) {
        sim.PokeWord(kBlock + 24, code);
        sim.PokeWord(kBlock + 28, argument1);
        sim.PokeWord(kBlock + 32, argument2);
        sim.PokeWord(kBlock + 44, 0);
        sim.PokeWord(kBlock + 20, 1);
    }
    void Words(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) {
            sim.PokeWord(address, w);
            address += 4;
        }
    }
    void Text(std::uint32_t address, const std::string &text) {
        for (char c : text)
            sim.PokeByte(address++, static_cast<unsigned char>(c));
    }
    std::string Bytes(std::uint32_t address, std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes.push_back(static_cast<char>(sim.PeekByte(address + static_cast<std::uint32_t>(i))));
        return bytes;
    }
    std::uint32_t RequestWord() { return sim.PeekWord(kBlock + 20); }
    std::uint32_t Result() { return sim.PeekWord(kBlock + 32); }
    std::uint32_t Status() { return sim.PeekWord(kBlock + 44); }

    CapturedStream out, errorOut;
    std::string inputText;
    std::FILE *input = nullptr;
};

// A console line (code 23) read from standard input: at most length - 1 characters; only a newline
// that ends the line is dropped (a NUL takes its place and it still counts).
TEST_F(HostIoBridge, ConsoleLinesKeepEveryCharacterButTheirNewline) {
    struct Case {
        const char *what, *input;
        std::uint32_t length;
        std::string destination; // the first bytes there after the reply ('x' was there before)
        std::uint32_t result;
    } const cases[] = {
        {"a line with its newline", "abc\nnext\n", 256, std::string("abc\0x", 5), 4},
        {"a last line without one", "abc", 256, "abcx", 3},
        {"a line cut at length - 1", "abcdef\n", 4, "abcx", 3},
        {"a length below 2", "ab\n", 1, "xxxx", 0},
        {"the end of the input", "", 256, "xxxx", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (input)
            std::fclose(input);
        Input(c.input);
        Text(kData, std::string(16, 'x'));
        Request(23, c.length, kData);
        sim.InformRequest(kBlock);
        EXPECT_EQ(RequestWord(), 0u);
        EXPECT_EQ(Status(), 34u);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Bytes(kData, c.destination.size()), c.destination);
    }
}

TEST_F(HostIoBridge, KeysAndDebuggerCommandsAreNotSupported) {
    const struct {
        std::uint32_t code;
        const char *warning;
    } cases[] = {
        {30, "WARNING : debuggetkey is not supported by the simulator\n"},
        {31, "WARNING : debugpollkey is not supported by the simulator\n"},
        {18, "WARNING : debugcommand is not supported by the simulator\n"},
    };
    Text(kData, "help");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        out.Clear();
        Request(c.code, 4, kData);
        sim.InformRequest(kBlock);
        EXPECT_EQ(out.Text(), c.warning);
        EXPECT_EQ(Status(), 35u);
        EXPECT_EQ(RequestWord(), 0u);
    }
}

TEST_F(HostIoBridge, TargetTextIsWrittenAsItStands) {
    Text(kData, "%s%n");
    Request(10, 4, kData);
    sim.InformRequest(kBlock);
    Words(kBlock + 0x100, {2, 6, kData + 16});
    Text(kData + 16, std::string("%d%%\n\0", 6));
    Request(21, 12, kBlock + 0x100);
    sim.InformRequest(kBlock);
    EXPECT_EQ(out.Text(), "%s%n");
    EXPECT_EQ(errorOut.Text(), std::string("%d%%\n\0", 6));
    EXPECT_EQ(Result(), 6u);
}

TEST_F(HostIoBridge, ExitEndsTheSimulatorWithTheStatus) {
    Request(11, 0, 7);
    EXPECT_EQ(ExitStatus([&] { sim.InformRequest(kBlock); }), 7);
}

// A request whose text, data or parameter block lies outside simulated memory fails with 35; the
// run goes on without a simulation error.
TEST_F(HostIoBridge, TransfersOutsideMemoryFailTheRequestOnly) {
    const struct {
        const char *what;
        std::uint32_t code, argument1, argument2;
        std::initializer_list<std::uint32_t> parameters; // at kBlock + 0x100 when given
    } cases[] = {
        {"a text where nothing is mapped", 10, 4, kUnmapped, {}},
        {"a text across the end of memory", 10, 8, kRamEnd - 4, {}},
        {"a parameter block where nothing is mapped", 21, 12, kUnmapped, {}},
        {"write data across the end of memory", 21, 12, kBlock + 0x100, {1, 16, kRamEnd - 8}},
        {"a console-line destination across the end", 23, 16, kRamEnd - 2, {}},
        {"an environment buffer where nothing is mapped", 29, 16, kBlock + 0x100, {4, kData, 16, kUnmapped}},
    };
    Text(kData, "PATH");
    Input("a line\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.parameters.size())
            Words(kBlock + 0x100, c.parameters);
        Request(c.code, c.argument1, c.argument2);
        EXPECT_EQ(ExitStatus([&] { sim.InformRequest(kBlock); }), -1);
        EXPECT_EQ(Status(), 35u);
        EXPECT_EQ(RequestWord(), 0u);
    }
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(out.Text(), "");
}

TEST_F(HostIoBridge, ABlockThatCannotBeReadIsLeftAlone) {
    EXPECT_EQ(ExitStatus([&] { sim.InformRequest(kUnmapped); }), -1);
    EXPECT_EQ(ExitStatus([&] { sim.InformRequest(kRamEnd - 32); }), -1);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(out.Text(), "");
}

// Stand-alone, INFORM and a word written at debug-unit base + 2052 are served at once; under a
// debugger they stop the run (run states 5 and 8) and the block stays as it is.
TEST_F(HostIoBridge, InformAndTheDebugUnitWriteServeTheBlockStandAlone) {
    const std::uint32_t hostIoWord = sim.dcuBase + 2052;
    for (bool served : {false, true}) {
        SCOPED_TRACE(served ? "served" : "stand-alone");
        sim.startedByDebugger = served;
        for (int way = 0; way < 2; ++way) {
            out.Clear();
            Text(kData, "hi");
            Request(10, 2, kData);
            sim.runState = kRunGo;
            if (way == 0) {
                sim.SetState(kTagAreg, kBlock);
                EXPECT_EQ(EscapeInstruction(sim, kEscInform), 1);
            } else {
                sim.WriteWord(hostIoWord, kBlock);
            }
            if (served) {
                EXPECT_EQ(sim.runState, way == 0 ? kRunInform : kRunDebugUnitWrite);
                EXPECT_EQ(RequestWord(), 1u);
                EXPECT_EQ(out.Text(), "");
            } else {
                EXPECT_EQ(sim.runState, kRunGo);
                EXPECT_EQ(RequestWord(), 0u);
                EXPECT_EQ(out.Text(), "hi");
            }
        }
    }
    // Other words of the debug unit's window serve nothing.
    sim.startedByDebugger = false;
    Request(10, 2, kData);
    sim.WriteWord(hostIoWord + 4, kBlock);
    sim.WriteWord(hostIoWord - 4, kBlock);
    EXPECT_EQ(RequestWord(), 1u);
}

} // namespace
