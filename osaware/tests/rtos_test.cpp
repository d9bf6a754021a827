/*
 * Exercises the awareness variants end to end: a test creates one by name with CreateRTOSIF, over
 * a fake target and fake command services, and deletes it with DeleteRTOSIF. It fills the fake's
 * registers, symbols, words and strings to lay out a kernel's lists in memory, walks or identifies
 * tasks, then compares exact text. Warnings and errors gather in the target's printed string, so
 * it is cleared before a new message is checked. Tasks() shows the order a walk needs: FindTasks,
 * then CurrentTask and NextTask in turn, then EndTaskIteration.
 */
#include "osaware/rtos.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "osaware/tests/fakes.h"
#include "osaware/variants.h"

namespace {

// The fakes are declared before rtos because members are built in that order, and CreateRTOSIF is
// handed their addresses. The destructor body runs while both fakes still exist, which c2rtlws
// needs: its destructor calls back into the command services.
struct Awareness {
    explicit Awareness(const char *name) : rtos(CreateRTOSIF(&target, &commands, name, 0)) {}
    ~Awareness() { DeleteRTOSIF(rtos); }
    // Every task of an iteration as "state wptr".
    std::vector<std::string> Tasks() {
        std::vector<std::string> seen;
        rtos->FindTasks();
        while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
            std::string state;
            task->PrintState(state);
            char text[64];
            std::snprintf(text, sizeof text, "%s 0x%x", state.c_str(), static_cast<unsigned>(task->Wptr()));
            seen.push_back(text);
            rtos->NextTask();
            // A walk that never ends stops here, so a broken bound shows up as a wrong list rather
            // than a hanging test. The limit leaves room for a full cyclic queue plus the
            // processor's own tasks.
            if (seen.size() > 2 * kMaxIterations)
                break;
        }
        rtos->EndTaskIteration();
        return seen;
    }
    FakeTargetServices target;
    FakeCommandServices commands;
    RtosInterface *rtos;
};

std::string Registers(RtosTask &task) {
    std::string out;
    task.PrintRegisters(out);
    return out;
}

} // namespace

// Names are compared whole and with case, so "C2RTL" and "c2rtl " with its trailing blank give
// null just as an unknown name does. The fake target has no symbols, which makes c2ucos fail in
// its constructor.
TEST(Awareness, VariantNamesAreExact) {
    struct Case {
        const char *name;
        bool made;
    } cases[] = {{"c2rtl", true},   {"c1rtl", true},   {"sc1rtl", true},  {"c2rtlmulti", true},
                 {"c2rtlws", true}, {"c1tdesc", true}, {"C2RTL", false},  {"c2rtl ", false},
                 {"c2ucos", false}, // its tables are missing here
                 {"", false},       {"c2ko44", true},  {"c2psos", false}, {"nosuch", false}};
    for (const Case &c : cases) {
        FakeTargetServices target;
        FakeCommandServices commands;
        RtosInterface *rtos = CreateRTOSIF(&target, &commands, c.name, 0);
        EXPECT_EQ(rtos != nullptr, c.made) << c.name;
        DeleteRTOSIF(rtos);
    }
    DeleteRTOSIF(nullptr);
}

TEST(Awareness, ListsNineNamesWithoutC2rtlws) {
    // Static storage lets the lambda append to the string without capturing it; the clear on the
    // next line keeps a repeated run of the test in the same process from starting with old text.
    static std::string listed;
    listed.clear();
    ListRTOS([](const char *line) { listed += line; });
    EXPECT_EQ(listed, "c1rtl\nc2rtl\nc2rtlmulti\nc2ko44\nc1ko44\nc1tdesc\nc2psos\nsc1rtl\nc2ucos\n");
}

TEST(Awareness, ANewRegisterTask) {
    PriorityTask task;
    std::string text;
    task.Describe(text);
    EXPECT_EQ(text, " \"unknown\"");
    std::int32_t low = 0, high = 0;
    task.GetStackRange(&low, &high);
    EXPECT_EQ(static_cast<std::uint32_t>(low), 0x80000000u);
    EXPECT_EQ(high, 0x7fffffff);
    EXPECT_EQ(Registers(task), "priority = high\n"); // no register lines before they are read
}

TEST(Awareness, C2rtlTasks) {
    Awareness a("c2rtl");
    std::unique_ptr<RtosTask> task = a.rtos->IdentifyTask(0x1000, 0x2001);
    EXPECT_EQ(task->Wptr(), 0x2000u);
    EXPECT_EQ(Registers(*task), "iptr = 0x00001000\nwptr = 0x00002000\npriority = low\n");
    // Neither executing nor interrupted: no current task, no tasks.
    a.target.registers = {{"status", 0}, {"shstatus", 0}};
    EXPECT_EQ(a.rtos->IdentifyTask(), nullptr);
    EXPECT_TRUE(a.Tasks().empty());
    // Executing: the one task, once per iteration.
    a.target.registers = {{"status", 0x80000000u},
                          {"iptr", 0x10},
                          {"wptr", 0x5000},
                          {"priority", 0},
                          {"areg", 1},
                          {"breg", 2},
                          {"creg", 3}};
    EXPECT_EQ(a.Tasks(), std::vector<std::string>{"executing 0x5000"});
    // A changed wptr goes back into the processor.
    task = a.rtos->IdentifyTask();
    task->FindRegister("wptr")->value = 0x6000;
    a.rtos->SetTaskRegisters(task.get());
    EXPECT_EQ(a.target.registers["wptr"], 0x6000u);
}

// The walk visits the running process, the interrupted one, the two scheduling queues and then the
// two timer queues. The queue from 0x7000 stops at 0x7100 because bptr0 names it as the back, and
// 0x80000000 marks a queue with no process.
TEST(Awareness, C2rtlmultiQueues) {
    Awareness a("c2rtlmulti");
    a.target.registers = {
        {"status", 0x80000000u}, {"iptr", 0x10},     {"wptr", 0x5000},   {"shstatus", 0x80000000u},
        {"shiptr", 0x20},        {"shwptr", 0x6000}, {"fptr0", 0x7000},  {"bptr0", 0x7100},
        {"fptr1", 0x80000000u},  {"bptr1", 0},       {"timer0", 0x8000}, {"timer1", 0x80000000u}};
    a.target.Process(0x7000, 0x30, 0x7100);
    a.target.Process(0x7100, 0x40);
    a.target.Process(0x8000, 0x50, 0x80000000u, 0x80000000u);
    EXPECT_EQ(a.Tasks(),
              (std::vector<std::string>{"executing 0x5000", "interrupted 0x6000", "scheduled 0x7000",
                                        "scheduled 0x7100", "timer-wait 0x8000"}));
    // A queue whose back is its front gives one task; empty queues give none.
    a.target.registers["bptr0"] = 0x7000;
    a.target.registers["timer0"] = 0x80000000u;
    EXPECT_EQ(a.Tasks(),
              (std::vector<std::string>{"executing 0x5000", "interrupted 0x6000", "scheduled 0x7000"}));
    // A cyclic queue ends at the bound with a warning.
    a.target.registers["bptr0"] = 0x9999;
    // 0x7000 and 0x7100 now link to each other and the back pointer matches neither, so only the
    // step count can end the queue. The expected size is the executing and interrupted tasks plus
    // one entry for each permitted step.
    a.target.Process(0x7100, 0x40, 0x7000);
    EXPECT_EQ(a.Tasks().size(), 2u + kMaxIterations);
    EXPECT_EQ(a.target.printed, "Warning: Reached maximum iteration count (scheduling queue)\n");
}

TEST(Awareness, C2rtlwsListsNamesAndPrints) {
    Awareness a("c2rtlws");
    ASSERT_EQ(a.commands.commands.count("c4rtlws"), 1u);
    EXPECT_EQ(a.commands.helps["c4rtlws"], "c4rtlws help\n");
    // A task record: name at 0x100, workspace of 0x40 bytes at base 0x1000, iptr 0x44, no next.
    a.target.symbols = {{"taskList", 0x200}, {"channelList", 0x300}, {"semaphoreList", 0x400}};
    a.target.words[0x200] = 0x500;
    for (std::uint32_t i = 0; i < 5; ++i)
        a.target.words[0x500 + 4 * i] = std::vector<std::uint32_t>{0x100, 0x40, 0x1000, 0x44, 0}[i];
    a.target.strings[0x100] = "worker";
    // The record gives a top of 0x1000 + 12 = 0x100c and a bottom of 0x100c - 0x40 = 0xfcc, so
    // wptr 0x1000 falls inside and takes the name. The stray 0x9000 below falls outside and gets a
    // range of just its own address.
    std::unique_ptr<RtosTask> named = a.rtos->CreateTask(0x44, 0x1000, nullptr);
    std::string text;
    named->Describe(text);
    EXPECT_EQ(text, " \"worker\"");
    std::unique_ptr<RtosTask> stray = a.rtos->CreateTask(0x44, 0x9000, nullptr);
    text.clear();
    stray->Describe(text);
    EXPECT_EQ(text, " \"unknown\"");
    EXPECT_EQ(stray->stackLow, 0x9000);
    EXPECT_EQ(stray->stackHigh, 0x9000);

    // A channel with nobody waiting, and one with a process waiting.
    a.target.words[0x300] = 0x600;
    // The first record holds the empty mark and links to 0x610; the second holds waiting process
    // 0x2001 and ends the list with 0.
    a.target.words[0x600] = 0x80000000u;
    a.target.words[0x604] = 0x610;
    a.target.words[0x610] = 0x2001;
    a.target.words[0x614] = 0;
    a.target.Process(0x2000, 0x60);
    a.target.words[0x400] = 0;
    a.target.registers = {{"status", 0},          {"shstatus", 0},         {"fptr0", 0x80000000u},
                          {"fptr1", 0x80000000u}, {"timer0", 0x80000000u}, {"timer1", 0x80000000u}};
    EXPECT_EQ(a.Tasks(), std::vector<std::string>{"channel-wait 0x2001"});

    // Print takes the address of a variable that points to the object, so 0x700 leads to the idle
    // channel at 0x600.
    a.target.words[0x700] = 0x600;
    EXPECT_EQ(a.rtos->Print("Channel", 0x700), 1);
    EXPECT_EQ(a.target.printed, "*empty*\n");
    a.target.printed.clear();
    EXPECT_EQ(a.rtos->Print("semaphore", 0x700), 0);
    EXPECT_EQ(a.target.printed, "");

    a.commands.arguments = {CLValueRecord{0, 1, nullptr}, CLValueRecord{1, 0, "abc"}};
    a.commands.Run("c4rtlws");
    EXPECT_EQ(a.target.printed, "c4rtlwscommand called 2 args\nnumber arg 0 1\nstring arg 1 abc\n");
    EXPECT_EQ(a.commands.result, 2);
}

TEST(Awareness, C2rtlwsWalksAreBounded) {
    Awareness a("c2rtlws");
    a.target.registers = {{"status", 0},          {"shstatus", 0},         {"fptr0", 0x80000000u},
                          {"fptr1", 0x80000000u}, {"timer0", 0x80000000u}, {"timer1", 0x80000000u}};
    a.target.symbols = {{"taskList", 0x200}, {"channelList", 0x300}, {"semaphoreList", 0x400}};
    // Each list is a record that links to itself.
    a.target.words[0x200] = 0x500;
    // The record covers -4 to 12 (base 0 + 12, less 0x10), so wptr 0x9000 never matches and the
    // search keeps following the link back to 0x500.
    for (std::uint32_t i = 0; i < 5; ++i)
        a.target.words[0x500 + 4 * i] = std::vector<std::uint32_t>{0x100, 0x10, 0x0, 0x44, 0x500}[i];
    a.target.words[0x300] = 0x600;
    a.target.words[0x600] = 0x80000000u;
    a.target.words[0x604] = 0x600;
    a.target.words[0x400] = 0x0;
    a.rtos->CreateTask(0, 0x9000, nullptr);
    EXPECT_EQ(a.target.printed, "Warning: Reached maximum iteration count (task list)\n");
    a.target.printed.clear();
    // The looping channel has no waiting process, so the walk yields no task and CreateTask never
    // runs; the channel warning is therefore the only one.
    a.Tasks();
    EXPECT_EQ(a.target.printed, "Warning: Reached maximum iteration count (channel list)\n");
}

TEST(Awareness, C1Variants) {
    Awareness rtl("c1rtl");
    rtl.target.registers = {{"status", 0x80000}, {"iptr", 0x10}, {"wptr", 0x5000}, {"tdesc", 0x9000},
                            {"areg", 1},         {"breg", 2},    {"creg", 3}};
    std::unique_ptr<RtosTask> task = rtl.rtos->IdentifyTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(Registers(*task), "iptr = 0x00000010\nwptr = 0x00005000\nareg = 0x00000001\nbreg = 0x00000002\n"
                                "creg = 0x00000003\ntdesc = 0x00009000\n");
    task->FindRegister("areg")->value = 7;
    rtl.rtos->SetTaskRegisters(task.get());
    EXPECT_EQ(rtl.target.registers["areg"], 7u);

    Awareness tdesc("c1tdesc");
    tdesc.target.registers = rtl.target.registers;
    // The front pointer is read from address 0x80000000 itself; here its content is the empty
    // mark, so just the running process is listed, with no state text.
    tdesc.target.words[0x80000000u] = 0x80000000u;
    EXPECT_EQ(tdesc.Tasks(), std::vector<std::string>{" 0x5000"});
    // Two descriptors queued, then the executing process.
    tdesc.target.words[0x80000000u] = 0x100;
    tdesc.target.words[0x80000004u] = 0x200;
    for (auto [at, link, wptr, iptr] :
         std::vector<std::array<std::uint32_t, 4>>{{0x100, 0x200, 0x6000, 0x60}, {0x200, 0, 0x7000, 0x70}}) {
        // A descriptor holds its link at +0, wptr at +4 and iptr at +8. The link of 0x200 is never
        // followed, since 0x200 is the back of the queue.
        tdesc.target.words[at] = link;
        tdesc.target.words[at + 4] = wptr;
        tdesc.target.words[at + 8] = iptr;
    }
    EXPECT_EQ(tdesc.Tasks(), (std::vector<std::string>{"scheduled 0x6000", "scheduled 0x7000", " 0x5000"}));

    Awareness sc1("sc1rtl");
    sc1.target.registers = {{"iptr", 0x10}, {"wptr", 0x5000}, {"gptr", 0x1234}};
    task = sc1.rtos->IdentifyTask();
    EXPECT_NE(Registers(*task).find("gptr = 0x00001234\n"), std::string::npos);
}

TEST(Awareness, UcosTasksByPriority) {
    FakeTargetServices target;
    FakeCommandServices commands;
    // Without the priority table: the error line, and no object even with the ranges.
    target.symbols = {{"TaskWorkSpaceRanges", 0x1000}};
    EXPECT_EQ(CreateRTOSIF(&target, &commands, "c2ucos", 0), nullptr);
    EXPECT_EQ(target.printed, "ucos awareness error: addressof OSTCBPrioTbl failed\n");

    target.printed.clear();
    target.symbols["OSTCBPrioTbl"] = 0x2000;
    for (std::uint32_t p = 0; p < 64; ++p)
        for (std::uint32_t w = 0; w < 3; ++w)
            target.words[0x1000 + 12 * p + 4 * w] = 0;
    // Priorities 3 and 10 in use: workspaces 0x5000 - 0x5100 and 0x6000 - 0x6100.
    for (auto [p, high, block, state] :
         std::vector<std::array<std::uint32_t, 4>>{{3, 0x5100, 0x3000, 1}, {10, 0x6100, 0x3100, 6}}) {
        target.words[0x1000 + 12 * p] = 1;
        target.words[0x1000 + 12 * p + 4] = high;
        target.words[0x1000 + 12 * p + 8] = 0x100;
        target.words[0x2000 + 4 * p] = block;
        // Word 1 is the status, 2 the wptr, 3 the iptr, 4 to 6 the work registers and 7 the state;
        // state 6 is past the last known value, 5, and so reads as illegal.
        std::uint32_t tcb[8] = {0, 0x77, high - 0x10, 0x40 + p, 1, 2, 3, state};
        for (std::uint32_t w = 0; w < 8; ++w)
            target.words[block + 4 * w] = tcb[w];
    }
    RtosInterface *rtos = CreateRTOSIF(&target, &commands, "c2ucos", 0);
    ASSERT_NE(rtos, nullptr);
    std::vector<std::string> seen;
    rtos->FindTasks();
    while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
        std::string text;
        task->Describe(text);
        task->PrintState(text);
        seen.push_back(text);
        rtos->NextTask();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{" \"T3\"semaphore wait", " \"T10\"illegal status"}));
    // No range holds 0x9000, so the task stays unnamed and an error is printed; 0x6050 below lies
    // between 0x6000 and 0x6100 and is priority 10.
    std::unique_ptr<RtosTask> stray = rtos->IdentifyTask(0x10, 0x9000);
    std::string text;
    stray->Describe(text);
    EXPECT_EQ(text, " \"unknown\"");
    EXPECT_EQ(target.printed, "ucos awareness error: Failed to find task with wptr 00009000\n");
    std::unique_ptr<RtosTask> found = rtos->IdentifyTask(0x10, 0x6050);
    text.clear();
    found->Describe(text);
    EXPECT_EQ(text, " \"T10\"");
    DeleteRTOSIF(rtos);
}
