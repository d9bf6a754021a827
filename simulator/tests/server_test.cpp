// The debugger server, driven over the real link by a fake debugger: each test starts qp44sim on a
// small C2 program and checks the messages that come back and what the simulator prints.
#include "simfixture.h"

#include "profiletree/profiletree.h"
#include "qasm.h"
#include "simclient.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace simlink;

namespace {

// The program: a loop that reads `source`, writes `target` and calls `sub` five times, then an
// INFORM with areg 1, breg 2 and creg 3, a word written at the debug unit's base + 2052, and the
// end of the simulation. `spin` loops for ever.
const char *const kProgram = R"(
        .equ source, 0x80001000
        .equ target, 0x80001010
        .org 0x7FFE0000
start:  ajw -4
        ldc 5
        stl 0
loop:   ldc source
        ldnl 0
        ldc target
        stnl 0
        call sub
        ldl 0
        adc -1
        dup
        stl 0
        cj after
        j loop
after:  ldc 3
        ldc 2
        ldc 1
        opr 10000
        ldc 0x80004000
        ldc 0x3804
        stnl 0
        opr 5018
        opr 5015
sub:    ret
spin:   j spin
illegal: ldc 0x90000000
        ldnl 0
        opr 5015
        .boot start
)";

class Served : public ::testing::Test {
  protected:
    void SetUp() override { Assemble(kProgram); }
    void Assemble(const char *source) {
        qasm::Result r = qasm::Assemble(source);
        ASSERT_TRUE(r.ok) << r.error;
        symbols = r.image.symbols;
        hex = dir.Write("prog.hex", qasm::HexText(r.image));
    }

    // Starts the simulator with the options before the boot file; its standard error goes to a file.
    void Start(const std::string &options = "", const std::string &program = QP44_SIM, int output = -1) {
        ClearSimulatorEnvironment();
        setenv("QP44ROOT", QP44_ROOT, 1);
        // What the simulator writes stays in the test's folder (the test program goes back where it
        // was at the end: the folder is removed then, and the next test must not find itself there).
        if (previous.empty())
            previous = std::filesystem::current_path();
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
        errorFile = dir.path + "/stderr.txt";
        errorFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        client->SetChildStreams(ChildStreams{-1, output, errorFd});
        ASSERT_TRUE(client->Start(program + " -c2 -q -wptr %100000 " + options + " " + hex))
            << client->ErrorText();
    }
    void TearDown() override {
        // The simulator ends by itself on EXIT (also when polled during a run).
        if (client->WaitForEnd(0) < 0 && client->Send({SIMREQ_EXIT}))
            client->WaitForEnd();
        if (errorFd >= 0)
            ::close(errorFd);
        if (!previous.empty())
            std::filesystem::current_path(previous);
    }
    std::filesystem::path previous; // the folder the test program was in before Start

    std::string Messages() {
        std::ifstream in(errorFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sends a body and returns the description of the next message.
    std::string Ask(SimClient::Message body) {
        if (!client->Send(body))
            return std::string("link failed: ") + client->ErrorText();
        return Next();
    }
    std::string Next() {
        auto m = client->Next();
        if (!m)
            return client->Failed() ? std::string("link failed: ") + client->ErrorText() : "no message";
        return DescribeMessage(*m);
    }
    SimClient::Message Body(std::uint32_t (*encode)(unsigned char *)) {
        SimClient::Message m(64);
        m.resize(encode(m.data()));
        return m;
    }
    std::string Address(const char *label, std::uint32_t to, std::uint8_t tag) {
        unsigned char body[8];
        return Ask(SimClient::Message(body, body + EncodeAddressRequest(body, tag, symbols.at(label) + to)));
    }
    std::string Get(std::uint8_t tag) {
        unsigned char body[4];
        return Ask(SimClient::Message(body, body + EncodeGetRegister(body, tag)));
    }
    std::string Read(std::uint32_t address, std::uint16_t count) {
        unsigned char body[8];
        return Ask(SimClient::Message(body, body + EncodeReadMemory(body, address, count)));
    }
    void Post(std::uint8_t tag) { ASSERT_TRUE(client->Send({tag})); }
    std::string Hex(std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
        return text;
    }

    TempDir dir;
    std::map<std::string, std::uint32_t> symbols;
    std::string hex, errorFile;
    int errorFd = -1;
    std::unique_ptr<SimClient> client = std::make_unique<SimClient>();
};

TEST_F(Served, AnswersTheRequestsOfTheTable) {
    Start();
    EXPECT_EQ(Ask({SIMREQ_LIST_REGISTERS}),
              "registers 23: areg=1 breg=2 creg=3 wptr=4 iptr=5 fptr0=6 bptr0=7 status=8 enables=9 fptr1=10 "
              "bptr1=11 timer0=12 timer1=13 shareg=14 shbreg=15 shcreg=16 shwptr=17 shiptr=18 shstatus=19 "
              "shenables=20 priority=23 clock0=24 clock1=25");
    // The core's table is the one the protocol header records.
    SimClient::Message list = EncodeRegisterList(kC2C4RegisterTags);
    ASSERT_TRUE(client->Send({SIMREQ_LIST_REGISTERS}));
    EXPECT_EQ(*client->Next(), list);
    // The memory map: RAM at 0x80000000 among its ranges, nothing at 0x90000000 (read below).
    ASSERT_TRUE(client->Send({SIMREQ_LIST_SEGMENTS}));
    const auto map = DecodeSegmentList(*client->Next());
    ASSERT_TRUE(map);
    auto mapped = [&](std::uint32_t address) {
        return std::any_of(map->begin(), map->end(),
                           [&](const MappedRange &r) { return address - r.base < r.size; });
    };
    EXPECT_TRUE(mapped(0x80000000u));
    EXPECT_FALSE(mapped(0x90000000u));

    ASSERT_TRUE(client->Send([] {
        SimClient::Message m(8);
        m.resize(EncodeReadMemory(m.data(), 0x80000000u, 1019));
        return m;
    }()));
    EXPECT_EQ(client->Next()->size(), 1020u);
    EXPECT_EQ(Read(0x90000000u, 16), "memory 16: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Get(21), "register 0xcccccccc");
    unsigned char body[8];
    EXPECT_EQ(Ask(SimClient::Message(body, body + EncodeSetRegister(body, kTagWptr, 0x80000103u))),
              "reply 3");
    EXPECT_EQ(Get(kTagWptr), "register 0x80000100");
    // The same breakpoint twice: the second draws the warning and is still answered.
    EXPECT_EQ(Address("start", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    EXPECT_EQ(Address("start", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    EXPECT_EQ(Address("start", 0, SIMREQ_CLEAR_BREAKPOINT), "reply 5");
    EXPECT_EQ(Ask({SIMREQ_CLEAR_ALL}), "reply 8");
    // A read of more than 2,047 bytes is answered by the tag alone.
    ASSERT_TRUE(client->Send({SIMREQ_READ_MEMORY, 0, 0, 0, 0x80, 0x00, 0x08}));
    EXPECT_EQ(client->Next()->size(), 1u);
    Post(SIMREQ_EXIT);
    EXPECT_EQ(client->WaitForEnd(), 0);
    const std::string messages = Messages();
    EXPECT_NE(messages.find("address 0x90000000 outside valid range"), std::string::npos) << messages;
    EXPECT_NE(messages.find("breakpoint at address 0x7ffe0000 not set"), std::string::npos) << messages;
}

// A block of the debugger's that runs past a segment's end over a gap into a further segment: the
// further segment's bytes are its own, written and read back; only the gap's bytes read as zeros.
TEST_F(Served, ABlockOverAGapReachesTheSegmentBeyondIt) {
    dir.Write("map.cfg", "memory ram 0x80000000 0x200000 RAM\n"
                         "memory hi 0x80200100 0x100 RAM\n"
                         "memory rom 0x7FF00000 0x100000 ROM\n");
    Start("-cfg " + dir.path + "/map.cfg");
    // The bytes of 0x801ffff8 to 0x80200107: 8 in ram, 0x100 in the gap, 8 in hi.
    constexpr std::uint32_t kFrom = 0x801ffff8u, kLength = 0x110;
    std::vector<unsigned char> pattern(kLength);
    for (std::uint32_t i = 0; i < kLength; ++i)
        pattern[i] = static_cast<unsigned char>(0x40 + i % 0x3f);
    // What a read of the whole block must give: the gap reads as zeros.
    std::vector<unsigned char> expected = pattern;
    std::fill(expected.begin() + 8, expected.begin() + 8 + 0x100, 0);
    std::vector<unsigned char> body(16 + kLength);
    body.resize(EncodeWriteMemory(body.data(), kFrom, pattern));
    EXPECT_EQ(Ask(body), "reply 1");
    // The reply's bytes (after its tag) of a read.
    auto read = [&](std::uint32_t address, std::uint32_t count) {
        unsigned char request[8];
        if (!client->Send(SimClient::Message(request, request + EncodeReadMemory(request, address, count))))
            return std::vector<unsigned char>();
        auto reply = client->Next();
        return reply && !reply->empty() ? std::vector<unsigned char>(reply->begin() + 1, reply->end())
                                        : std::vector<unsigned char>();
    };
    struct Case {
        const char *what;
        std::uint32_t address, count;
    } cases[] = {
        {"from ram over the gap into hi", kFrom, kLength},
        {"from the gap into hi", kFrom + 8, kLength - 8},
        {"from the last byte of ram to the first of hi", kFrom + 7, 0x102},
        {"from hi past its end", 0x802001f8u, 16},
    };
    // hi's last 8 bytes, untouched by the write, read back as their own; then 8 of nothing.
    std::vector<unsigned char> hiEnd = read(0x802001f8u, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> want;
        if (c.address == 0x802001f8u) {
            want = hiEnd;
            want.resize(16, 0);
        } else {
            want.assign(expected.begin() + (c.address - kFrom),
                        expected.begin() + (c.address - kFrom) + c.count);
        }
        EXPECT_EQ(read(c.address, c.count), want);
    }
    // Each part of the write reached its segment: read alone, they hold the pattern.
    EXPECT_EQ(read(kFrom, 8), std::vector<unsigned char>(pattern.begin(), pattern.begin() + 8));
    EXPECT_EQ(read(0x80200100u, 8), std::vector<unsigned char>(pattern.end() - 8, pattern.end()));
    Post(SIMREQ_EXIT);
    EXPECT_EQ(client->WaitForEnd(), 0);
    // Only the bytes in no segment are reported.
    const std::string messages = Messages();
    EXPECT_NE(messages.find("end address 0x802000ff outside valid range"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("0x80200107 outside"), std::string::npos) << messages;
}

TEST_F(Served, RunsEndWithTheirStopEvents) {
    Start();
    Post(SIMREQ_STEP);
    EXPECT_EQ(Next(), "stepped");
    EXPECT_EQ(Address("sub", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "breakpoint");
    EXPECT_EQ(Get(kTagIptr), "register " + Hex(symbols.at("sub")));
    EXPECT_EQ(Address("sub", 0, SIMREQ_CLEAR_BREAKPOINT), "reply 5");
    // A write watch: the reads of `source` do not stop the run, the write of `target` does.
    unsigned char body[16];
    EXPECT_EQ(
        Ask(SimClient::Message(body, body + EncodeSetWatch(body, 0x80001000u, 0x80001003u, kWatchWrites))),
        "reply 6");
    EXPECT_EQ(
        Ask(SimClient::Message(body, body + EncodeSetWatch(body, 0x80001010u, 0x80001013u, kWatchWrites))),
        "reply 6");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "watchpoint address 0x80001010");
    EXPECT_EQ(Ask({SIMREQ_CLEAR_ALL}), "reply 8");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "inform 0x00000001 0x00000002 0x00000003");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "inform value 0x80004000 address 0x00003804");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "breakpoint"); // the BREAKPOINT escape
    Post(SIMREQ_GO);
    EXPECT_EQ(client->WaitForEnd(), 0); // the program's EXIT_SERVER
}

TEST_F(Served, ErrorsAreReportedAndServingGoesOn) {
    Start();
    unsigned char body[8];
    EXPECT_EQ(Ask(SimClient::Message(body, body + EncodeSetRegister(body, kTagIptr, symbols.at("illegal")))),
              "reply 3");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "simulation error: \\nSimulation error at icnt = 3:\\nIllegal memory access, address "
                      "0x90000000 outside valid range\\n");
    EXPECT_EQ(Get(kTagIptr), "register " + Hex(symbols.at("illegal") + 9));
    // An event tag as a request: both warnings, no reply; the error is the next run's stop.
    ASSERT_TRUE(client->Send({SIMEVT_WATCHPOINT}));
    EXPECT_EQ(Get(kTagIptr), "register " + Hex(symbols.at("illegal") + 9));
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "simulation error: qp44sim reported fatal error\\n");
    Post(SIMREQ_EXIT);
    EXPECT_EQ(client->WaitForEnd(), 0);
    const std::string messages = Messages();
    EXPECT_NE(messages.find("WARNING Unexpected tag 15 from user interface\r\n"), std::string::npos)
        << messages;
    EXPECT_NE(
        messages.find("FATAL ERROR ERROR in message from user interface. Unknown code: 15. Exiting ...\n\r"),
        std::string::npos)
        << messages;
}

TEST_F(Served, AStopDuringALongRunIsAnsweredAndEndsItWithoutAnEvent) {
    Start();
    unsigned char body[8];
    EXPECT_EQ(Ask(SimClient::Message(body, body + EncodeSetRegister(body, kTagIptr, symbols.at("spin")))),
              "reply 3");
    Post(SIMREQ_GO);
    EXPECT_EQ(Ask({SIMREQ_STOP}), "stopped");
    // The next message answers the next request: no event followed the stop.
    EXPECT_EQ(Get(kTagIptr).substr(0, 9), "register ");
    // A stop while stopped is still answered.
    EXPECT_EQ(Ask({SIMREQ_STOP}), "stopped");
}

TEST_F(Served, RequestsSentWithGoAreServedAfterTheStopInOrder) {
    Start();
    EXPECT_EQ(Address("sub", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    unsigned char body[8];
    ASSERT_TRUE(client->Send({SIMREQ_GO}));
    ASSERT_TRUE(client->Send(SimClient::Message(body, body + EncodeGetRegister(body, kTagIptr))));
    ASSERT_TRUE(client->Send(SimClient::Message(body, body + EncodeGetRegister(body, kTagAreg))));
    ASSERT_TRUE(client->Send({SIMREQ_CLEAR_ALL}));
    EXPECT_EQ(Next(), "breakpoint");
    EXPECT_EQ(Next(), "register " + Hex(symbols.at("sub")));
    EXPECT_EQ(Next().substr(0, 9), "register ");
    EXPECT_EQ(Next(), "reply 8");
}

TEST_F(Served, ProfilesCountTheCalls) {
    Start();
    // Without a profile the upload is the empty tree.
    ASSERT_TRUE(client->Send({SIMREQ_UPLOAD_PROFILE}));
    auto empty = client->Next();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 56u);
    EXPECT_EQ(GetU32LE(empty->data()), 56u);

    ProfileTree tree;
    tree.AddProcedure(symbols.at("start"), symbols.at("sub") - 1, 0);
    tree.AddProcedure(symbols.at("sub"), symbols.at("sub"), 1);
    const std::vector<std::uint8_t> packed = tree.Pack();
    unsigned char body[8];
    ASSERT_TRUE(client->Send(SimClient::Message(body, body + EncodeLoadProfile(body, packed.size()))));
    ASSERT_TRUE(client->Send(SimClient::Message(packed.begin(), packed.begin() + 30)));
    ASSERT_TRUE(client->Send(SimClient::Message(packed.begin() + 30, packed.end())));
    EXPECT_EQ(Address("after", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "breakpoint");
    ASSERT_TRUE(client->Send({SIMREQ_UPLOAD_PROFILE}));
    auto first = client->Next();
    ASSERT_TRUE(first);
    std::vector<std::uint8_t> back = *first;
    while (back.size() < GetU32LE(first->data())) {
        auto more = client->Next();
        ASSERT_TRUE(more);
        back.insert(back.end(), more->begin(), more->end());
    }
    auto counted = ProfileTree::Unpack(back.data(), back.size());
    ASSERT_EQ(counted->ProcedureCount(), 2u);
    const ProfileProcedure &caller = *counted->Procedures()[0];
    const ProfileProcedure &sub = *counted->Procedures()[1];
    EXPECT_EQ(sub.reserved, 5u); // calls
    ASSERT_EQ(caller.arcs.size(), 1u);
    EXPECT_EQ(caller.arcs.front().callee, &sub);
    EXPECT_EQ(caller.arcs.front().count, 5u);
    EXPECT_EQ(caller.reserved, 1u); // entered once from the boot jumps
}

TEST_F(Served, RestartForgetsBreakpointsAndExitEnds) {
    Start();
    EXPECT_EQ(Address("sub", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    Post(SIMREQ_STEP);
    EXPECT_EQ(Next(), "stepped");
    Post(SIMREQ_RESTART);
    EXPECT_EQ(Get(kTagIptr), "register 0x7ffffffe");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "inform 0x00000001 0x00000002 0x00000003");
    Post(SIMREQ_EXIT);
    EXPECT_EQ(client->WaitForEnd(), 0);
}

TEST_F(Served, AProfilerUserInterfaceEndsWhenARunEndsWithoutAnEvent) {
    Start("-u profiler");
    unsigned char body[8];
    EXPECT_EQ(Ask(SimClient::Message(body, body + EncodeSetRegister(body, kTagIptr, symbols.at("spin")))),
              "reply 3");
    Post(SIMREQ_GO);
    EXPECT_EQ(Ask({SIMREQ_STOP}), "stopped");
    EXPECT_EQ(client->WaitForEnd(), 0);
}

// A debugger that dies ends the simulator with status 1 and the failure line, whether the simulator
// waits for a request, runs, or is blocked writing to a full pipe. The test process adopts the
// orphaned simulator (as a subreaper) to see its status.
TEST_F(Served, ADebuggerThatDiesEndsTheSimulator) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    char spin[64];
    std::snprintf(spin, sizeof spin, "set 5 %u\ngo\n", static_cast<unsigned>(symbols.at("spin")));
    struct Case {
        const char *what;
        std::string lines;
    };
    const Case cases[] = {
        {"waiting for a request", ""},
        {"running", spin},
        {"blocked writing", "hold\nraw 0 0 0 0 0x80 0xff 0x07\nraw 0 0 0 0 0x80 0xff 0x07\n"
                            "raw 0 0 0 0 0x80 0xff 0x07\nraw 0 0 0 0 0x80 0xff 0x07\n"
                            "raw 0 0 0 0 0x80 0xff 0x07\nfull\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearSimulatorEnvironment();
        setenv("QP44ROOT", QP44_ROOT, 1);
        int in[2], out[2];
        ASSERT_TRUE(MakePipe(in) && MakePipe(out));
        errorFile = dir.path + "/stderr.txt";
        const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ChildProcess debugger = ChildProcess::Start(
            {QP44_SIMCLIENT, std::string(QP44_SIM) + " -c2 -q -wptr %100000 " + hex}, {in[0], out[1], error});
        ASSERT_TRUE(debugger.IsValid());
        ::close(in[0]);
        ::close(out[1]);
        ::close(error);
        // The register list first: the simulator has attached when it answers.
        const std::string lines = "list\n" + c.lines + "pid\n";
        ASSERT_EQ(::write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        // The last line printed is the simulator's pid.
        std::string printed;
        pid_t simulator = 0;
        while (simulator == 0) {
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0) << printed;
            printed.append(buffer, static_cast<std::size_t>(n));
            if (printed.back() != '\n')
                continue;
            const std::size_t before = printed.rfind('\n', printed.size() - 2);
            const std::string last = printed.substr(before == std::string::npos ? 0 : before + 1);
            if (last.find_first_not_of("0123456789\n") == std::string::npos)
                simulator = std::atoi(last.c_str());
        }
        if (std::string(c.what) == "blocked writing") {
            EXPECT_NE(printed.find("full\n"), std::string::npos) << printed;
        }
        debugger.Kill(SIGKILL);
        debugger.Wait();
        int status = 0;
        ASSERT_EQ(::waitpid(simulator, &status, 0), simulator);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(Messages().find("qp44sim: FATAL ERROR Server request failed"), std::string::npos)
            << Messages();
        ::close(in[1]);
        ::close(out[0]);
    }
}

// Two low-priority processes on one code alternate by timeslicing: a breakpoint at the resume
// address after `timeslice` stops the run when the scheduling step selects the process resuming
// there (the first process, after both have printed their letter), not when it timeslices.
TEST_F(Served, ABreakpointAtATimeslicedProcessesResumeAddressStopsWhenItIsSelected) {
    std::string source;
    ASSERT_TRUE(qasm::ReadSource(TestSourceRoot() + "/tests/programs/timeslice.s",
                                 source, errorFile));
    const std::string marked = std::regex_replace(source, std::regex("timeslice\n"), "timeslice\nresume:\n",
                                                  std::regex_constants::format_first_only);
    Assemble(marked.c_str());
    const std::string outputFile = dir.path + "/stdout.txt";
    const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Start("", QP44_SIM, output);
    EXPECT_EQ(Address("resume", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "breakpoint");
    EXPECT_EQ(Get(kTagIptr), "register " + Hex(symbols.at("resume")));
    EXPECT_EQ(Get(kTagWptr), "register " + Hex(0x80020000u + 1)); // PA, low priority
    std::ifstream in(outputFile);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_EQ(printed.str(), "AB");
    ::close(output);
}

// A loop long enough for several polls: it sums into memory, then stops at the BREAKPOINT escape,
// loops again and ends.
const char *const kLongLoop = R"(
        .equ sum, 0x80002000
        .org 0x7FFE0000
start:  ajw -4
        ldc 0
        stl 1
        ldc 3000
        stl 0
loop:   ldl 0
        ldl 1
        add
        dup
        stl 1
        ldc sum
        stnl 0
        ldl 0
        adc -1
        dup
        stl 0
        cj half
        j loop
half:   opr 5018
        ldc 2000
        stl 0
again:  ldl 0
        adc -1
        dup
        stl 0
        cj done
        j again
done:   opr 5018
        opr 5015
        .boot start
)";

// The same served session on the fast path and on the full path gives the same messages: the
// requests that wait in the pipe when a run starts are served at the 501st and 1,002nd steps.
TEST_F(Served, TheFastPathPollsAtTheStepsOfTheFullPath) {
    Assemble(kLongLoop);
    auto session = [&](const std::string &program) {
        Start("", program);
        std::vector<std::string> seen;
        auto registers = [&] {
            for (std::uint8_t tag : {kTagAreg, kTagBreg, kTagCreg, kTagWptr, kTagIptr})
                seen.push_back(Get(tag));
            seen.push_back(Read(0x80002000u, 4));
        };
        // GO, a register request and STOP in one write: all wait in the pipe when the run starts.
        std::vector<unsigned char> burst;
        for (const SimClient::Message &m :
             {SimClient::Message{SIMREQ_GO}, SimClient::Message{SIMREQ_GET_REGISTER, kTagIptr},
              SimClient::Message{SIMREQ_STOP}}) {
            unsigned char word[4];
            PutU32LE(word, static_cast<std::uint32_t>(m.size()));
            burst.insert(burst.end(), word, word + 4);
            burst.insert(burst.end(), m.begin(), m.end());
        }
        EXPECT_EQ(client->Write(burst.size(), burst.data()), 1);
        seen.push_back(Next());
        seen.push_back(Next());
        registers();
        // On to the escape, then a breakpoint inside the second loop.
        Post(SIMREQ_GO);
        seen.push_back(Next());
        registers();
        seen.push_back(Address("again", 0, SIMREQ_SET_BREAKPOINT));
        Post(SIMREQ_GO);
        seen.push_back(Next());
        registers();
        seen.push_back(Address("again", 0, SIMREQ_CLEAR_BREAKPOINT));
        Post(SIMREQ_GO);
        seen.push_back(Next());
        registers();
        Post(SIMREQ_EXIT);
        EXPECT_EQ(client->WaitForEnd(), 0);
        return seen;
    };
    const std::vector<std::string> fast = session(QP44_SIM);
    client = std::make_unique<SimClient>();
    const std::vector<std::string> slow = session(QP44_SLOWSIM);
    EXPECT_EQ(fast, slow);
    ASSERT_GE(fast.size(), 2u);
    EXPECT_EQ(fast[1], "stopped");
    EXPECT_NE(fast[0], fast[2 + 4]); // the run went on between the two polls
}

} // namespace

// A C1 program: it makes a task ready and asks for a reschedule, so that the scheduler starts the
// task at its entry; the task ends the simulation.
const char *const kC1Tasks = R"(
        .equ T, 0x80008000
        .org 0x7FFF0000
start:  ldc 0x80000000              ; an empty queue, no handler for `run` (level -5)
        ldc 0x80000000
        stnl 0
        ldc 0x80000000
        ldc 0x8000002C
        stnl 0
        ldc 0x80010000              ; the task's W and entry
        ldc T
        stnl 1
        ldc task
        ldc T
        stnl 2
        ldc T
        run
        ldc 0x1000000               ; the reschedule request
        statusset
        j start
task:   ldc 7
        opr 5015
        .boot start
)";

TEST_F(Served, C1RegistersAndABreakpointAtATasksEntry) {
    qasm::Options c1;
    c1.family = isa::CoreFamily::C1;
    qasm::Result r = qasm::Assemble(kC1Tasks, c1);
    ASSERT_TRUE(r.ok) << r.error;
    symbols = r.image.symbols;
    hex = dir.Write("prog.hex", qasm::HexText(r.image));
    Start("-c1");
    EXPECT_EQ(Ask({SIMREQ_LIST_REGISTERS}),
              "registers 8: areg=1 breg=2 creg=3 wptr=4 iptr=5 status=8 tdesc=21 ioreg=22");
    // The packed status word: user mode, and bit 23 from the installed debug trap handler.
    EXPECT_EQ(Get(kTagStatus), "register 0x00880000");
    EXPECT_EQ(Get(21), "register 0xcccccccc");
    EXPECT_EQ(Address("task", 0, SIMREQ_SET_BREAKPOINT), "reply 4");
    Post(SIMREQ_GO);
    EXPECT_EQ(Next(), "breakpoint");
    EXPECT_EQ(Get(kTagIptr), "register " + Hex(symbols.at("task")));
    EXPECT_EQ(Get(21), "register 0x80008000");
    EXPECT_EQ(Get(kTagWptr), "register 0x80010000");
    EXPECT_EQ(Get(kTagStatus), "register " + Hex(0xFC880000u)); // the timeslice countdown at 63
    Post(SIMREQ_GO);
    EXPECT_EQ(client->WaitForEnd(), 0);
}
