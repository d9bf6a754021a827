/*
 * Exercises the pSOS+ awareness object over kernels generated from short text descriptions, with
 * fake target and command services in place of real ones. A fixture builds the image, loads it
 * into the fake target and creates the object, which registers its commands with the fake
 * services. Tests then call the object directly or run a command by name, and compare the printed
 * text, the error text or the returned value. Failures are provoked by erasing words from the fake
 * target's memory or by adding a damage line to the description. Make has to come before Run,
 * since construction is what registers the commands.
 */
#include "osaware/psos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// A kernel with an object of every kind, a task in several states and a KO/44 task beside them.
const char kKernel[] = "task ko44\n"
                       "psos prepc pna nmsgbuf=40\n"
                       "ptask ROOT priority=240 running\n"
                       "ptask TSK1 flags=0x20 awaits=1\n"
                       "ptask TSK2 flags=0x4000\n"
                       "pqueue QUE1 own=8 limit=8 messages=16 waiters=TSK1\n"
                       "psemaphore SEM1 count=2\n"
                       "pregion RGN0 map=2,-1\n"
                       "ppartition PRT1\n"
                       "pversion KF_VER pSOS+ test\n";

// A generated kernel in a fake target, the c2psos awareness object over it and the commands it
// registered.
struct Psos {
    explicit Psos(const std::string &description) : image(mkkernel::Build(description)) {
        LoadImage(target, image);
    }
    // The awareness object (none when its construction failed), with what it printed.
    C2PsosInterface *Make(int verbose = 0) {
        // Construction failures and the anchor line go to stdout, so they are captured here; the
        // other verbose lines land in target.printed and are read from there.
        testing::internal::CaptureStdout();
        rtos.reset(CreateRTOSIF(&target, &commands, "c2psos", verbose));
        construction = testing::internal::GetCapturedStdout();
        // The fixture keeps ownership. A null result stays null through the cast, so callers can
        // test the returned pointer.
        return static_cast<C2PsosInterface *>(rtos.get());
    }
    // A command's output; a failure's text lands in `error`.
    std::string Run(const std::string &command, std::vector<std::string> args = {}) {
        // The argument records hold bare c_str() pointers, so the strings have to live in a member
        // that stays unchanged while the command runs and as long as the records remain in use.
        texts = std::move(args);
        commands.arguments.clear();
        for (const std::string &text : texts) {
            CLValueRecord value;
            value.kind = 1;
            value.text = text.c_str();
            commands.arguments.push_back(value);
        }
        // Both outputs are emptied first, so what a test reads afterwards belongs to this command
        // alone and not to construction or an earlier run.
        commands.error.clear();
        target.printed.clear();
        try {
            // A failing command leaves by exception. Swallowing it here lets the caller still get
            // whatever was printed before the failure.
            commands.Run(command);
        } catch (const FakeCommandServices::CommandError &) {
        }
        return target.printed;
    }
    // The address of word n of the node configuration table.
    std::uint32_t NodeWord(int n) {
        // The word at the anchor holds the table's address, so this reads it and steps 4 bytes per
        // word: n = 2 gives the table's address plus 8.
        return target.words[image.symbols.at("anchor")] + 4u * static_cast<std::uint32_t>(n);
    }
    // Word 2 of the node table points to this second table, so two reads are needed before
    // stepping: n = 7 gives that table's address plus 28.
    std::uint32_t ConfigWord(int n) { return target.words[NodeWord(2)] + 4u * static_cast<std::uint32_t>(n); }
    // Follows two pointers: the word 2160 bytes into the system data, which starts 4 bytes after
    // psos_global_data_end, then the word it points to. The heads begin 16 bytes past the address
    // found there.
    std::uint32_t BucketHeads() {
        std::uint32_t system = image.symbols.at("psos_global_data_end") + 4;
        return target.words[target.words[system + 2160]] + 16;
    }

    mkkernel::Image image;
    // The awareness object is given the addresses of target and commands, so both are declared
    // before rtos: members are destroyed in reverse order, and the object goes while they still
    // exist.
    FakeTargetServices target;
    FakeCommandServices commands;
    std::unique_ptr<RtosInterface> rtos;
    std::string construction;
    std::vector<std::string> texts;
};

// A failed construction has to return null, print exactly one line and leave no command
// registered.
TEST(PsosConstruction, FailuresPrintTheirLineAndMakeNothing) {
    // Damage that the description can express goes in its text; the last row instead edits the
    // loaded memory through a function that runs before Make.
    const struct {
        const char *damage;
        std::function<void(Psos &)> after;
        const char *printed;
    } cases[] = {
        {"damage omit anchor", nullptr, "psos awareness can't access \"anchor\"\n"},
        {"damage omit psos_global_data_end", nullptr,
         "psos awareness can't access \"psos_global_data_end\"\n"},
        {"damage unreadable-node", nullptr, "target sanity checks failed\n"},
        {"", [](Psos &k) { k.target.words.erase(k.image.symbols.at("psos_global_data_end") + 4 + 2160); },
         "target sanity checks failed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        Psos kernel(std::string("psos\nptask ROOT\n") + c.damage + "\n");
        // An empty std::function tests false, so rows with nullptr skip this step.
        if (c.after)
            c.after(kernel);
        EXPECT_EQ(kernel.Make(), nullptr);
        EXPECT_EQ(kernel.construction, c.printed);
        EXPECT_TRUE(kernel.commands.commands.empty());
    }
}

TEST(PsosConstruction, VerboseAddressLinesAndTheTenCommands) {
    Psos kernel(kKernel);
    ASSERT_NE(kernel.Make(1), nullptr);
    EXPECT_THAT(kernel.construction, StartsWith("Anchor address at 8"));
    std::vector<std::string> lines;
    // Keeps the first word of each printed line, cutting at the first space, because the addresses
    // after it are not checked. Text after the last newline is ignored.
    for (std::size_t at = 0, end; (end = kernel.target.printed.find('\n', at)) != std::string::npos;
         at = end + 1)
        lines.push_back(kernel.target.printed.substr(at, kernel.target.printed.find(" ", at) - at));
    EXPECT_THAT(lines,
                ElementsAre("Node", "PSOS", "last_global_data_address", "system_data_address", "OST", "OST"));
    std::vector<std::string> names;
    for (const auto &[name, handler] : kernel.commands.commands)
        names.push_back(name);
    EXPECT_THAT(names, ElementsAre("qc", "qd", "qm", "qo", "qp", "qq", "qr", "qs", "qt", "qv"));
    EXPECT_EQ(kernel.commands.helps["qq"], "usage:\tqq\t[<queue-id> [nodata]]\n\n");
    // Destroying the object has to take its commands out of the services again.
    kernel.rtos.reset();
    EXPECT_TRUE(kernel.commands.commands.empty());
}

// Checks the fixed seven-character status text, padded on the left. Flags 0 give "Running" for
// ROOT, which the description marks as running, but "  Ready" for another task. Some bits outrank
// others: 0x1020 still reads "  Qwait" although 0x1000 alone is "Evafter". Combinations without a
// name, such as 0x2c00, become "Inv" with four hexadecimal digits.
TEST(PsosTasks, StatusTextOfEveryFlagValue) {
    Psos kernel(kKernel);
    C2PsosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    const std::uint32_t root = kernel.image.objects.at("ROOT");
    const std::uint32_t other = kernel.image.objects.at("TSK1");
    const struct {
        std::uint32_t tcb, flags;
        const char *text;
    } cases[] = {
        {root, 0, "Running"},       {other, 0, "  Ready"},      {other, 0x4000, "  Ready"},
        {other, 0xffff, "   Free"}, {other, 0x8001, "inPROBE"}, {other, 1, " Cpwait"},
        {other, 16, " Rpwait"},     {other, 32, "  Qwait"},     {other, 64, "  Mwait"},
        {other, 128, " Smwait"},    {other, 256, "Created"},    {other, 512, " Evwait"},
        {other, 0x400, " Evwhen"},  {other, 0x1400, " Evwhen"}, {other, 0xc00, " Wkwhen"},
        {other, 0x1c00, " Wkwhen"}, {other, 0x1000, "Evafter"}, {other, 0x5000, "Evevery"},
        {other, 0x2000, "Evafter"}, {other, 0x3000, "Evafter"}, {other, 0x1800, "Wkafter"},
        {other, 0x2800, "Wkafter"}, {other, 0x3800, "Wkafter"}, {other, 0x2c00, "Inv2C00"},
        {other, 3, "Inv0003"},      {other, 0x1020, "  Qwait"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rtos->TaskStatus(c.tcb, c.flags), c.text) << std::hex << c.flags;
}

TEST(PsosTasks, IterationGivesTheTasksThenTheKo44Ones) {
    Psos kernel(kKernel);
    RtosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    // The iteration protocol is FindTasks, then CurrentTask and NextTask in turn until CurrentTask
    // gives null, then EndTaskIteration. CurrentTask does not advance by itself, so leaving out
    // NextTask would repeat the same task forever.
    rtos->FindTasks();
    std::vector<std::string> seen;
    while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
        std::string state;
        task->PrintState(state);
        seen.push_back(task->name + ":" + state);
        rtos->NextTask();
    }
    rtos->EndTaskIteration();
    // 0x4000 is "Suspended" as the task's state (the commands show "  Ready" and "YES").
    EXPECT_THAT(seen, ElementsAre("ROOT:Running", "TSK1:  Qwait", "TSK2:Suspended", "ko44:active"));
}

TEST(PsosTasks, OneSynthesizedTaskWhenNothingElseIsFound) {
    Psos kernel("psos\n");
    RtosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    // The second round shows that the synthesized task is made afresh by each search, and exactly
    // once per iteration.
    for (int round = 0; round < 2; ++round) {
        rtos->FindTasks();
        // The tasks are moved into this vector so they can still be examined after the iteration
        // has ended.
        std::vector<std::unique_ptr<RtosTask>> tasks;
        while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
            tasks.push_back(std::move(task));
            rtos->NextTask();
        }
        rtos->EndTaskIteration();
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0]->name, "????");
        EXPECT_STREQ(tasks[0]->state, "Synthesized");
        // The stack's low bound lies 0x2000 bytes below the tcb address 0x40302000 printed further
        // down.
        EXPECT_EQ(static_cast<std::uint32_t>(tasks[0]->stackLow), 0x40300000u);
        std::string lines;
        tasks[0]->PrintRegisters(lines);
        EXPECT_THAT(lines, StartsWith("pSOS  : task tcb = 0x40302000\n"));
    }
}

// CreateTask finds the task from an instruction and a workspace pointer. TSK1's pair matches a
// pSOS+ task, ko44's pair is left to the other model, and a pair belonging to neither still yields
// a task, named "Unknown[...".
TEST(PsosTasks, CreateTaskFallsBackOnTheKo44Model) {
    Psos kernel(kKernel);
    RtosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    const mkkernel::Image::Task &tsk1 = kernel.image.tasks.at("TSK1");
    std::unique_ptr<RtosTask> task = rtos->CreateTask(tsk1.iptr, tsk1.wptr, "scheduled");
    EXPECT_EQ(task->name, "TSK1");
    EXPECT_EQ(task->state, nullptr); // a pSOS+ task takes no state here
    const mkkernel::Image::Task &ko44 = kernel.image.tasks.at("ko44");
    EXPECT_EQ(rtos->CreateTask(ko44.iptr, ko44.wptr, "scheduled")->name, "ko44");
    EXPECT_THAT(rtos->CreateTask(0x40000000, 0x7f000000, "scheduled")->name, StartsWith("Unknown["));
}

TEST(PsosTasks, IdentifyTheRunningTaskMakesItTheDebugTask) {
    Psos kernel(std::string(kKernel) + "executing ROOT\n");
    C2PsosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    // Identifying the task has a side effect: the object remembers ROOT's tcb as the debug task,
    // which turns its status for flags 0 from "Running" into "  Debug".
    std::unique_ptr<RtosTask> task = rtos->IdentifyTask();
    EXPECT_EQ(task->name, "ROOT");
    const std::uint32_t root = kernel.image.objects.at("ROOT");
    EXPECT_EQ(rtos->DebugTask(), root);
    EXPECT_EQ(rtos->TaskStatus(root, 0), "  Debug");
    // Setting a state on the identified task clears that memory, so DebugTask goes back to 0.
    task->SetState("executing");
    EXPECT_EQ(rtos->DebugTask(), 0u);
    // A task outlives its awareness object: setting its state then touches nothing freed.
    kernel.rtos.reset();
    task->SetState("executing");
}

TEST(PsosTables, WaitListsAndObjectTableWalks) {
    Psos kernel(kKernel);
    C2PsosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    EXPECT_EQ(rtos->CountWaiters(kernel.image.objects.at("SEM1")), 0u); // its first element is itself
    EXPECT_EQ(rtos->CountWaiters(kernel.image.objects.at("QUE1")), 1u);
    std::vector<PsosEntry> entries;
    EXPECT_TRUE(rtos->ReadObjectTable(PsosType::Any, entries));
    // Three tasks, a queue, a semaphore, a region and a partition make 7; the KO/44 task and the
    // version line add no entry.
    EXPECT_EQ(entries.size(), 7u);

    // A bucket chain that loops has to end the walk with false instead of hanging it.
    Psos looping(std::string(kKernel) + "damage looping-bucket\n");
    ASSERT_NE(looping.Make(), nullptr);
    EXPECT_FALSE(static_cast<C2PsosInterface *>(looping.rtos.get())->ReadObjectTable(PsosType::Any, entries));
}

TEST(PsosTables, ANameSelectsByItsCharactersThenItsEnd) {
    // The name is packed with its first character in the lowest byte: 0x00006261 is "ab" and
    // 0x64636261 is "abcd".
    PsosEntry ab{0x00006261, PsosType::Task, 1, 0};
    PsosEntry abcd{0x64636261, PsosType::Task, 2, 0};
    PsosSelection selection;
    selection.by = PsosSelection::By::Name;
    selection.name = "ab";
    EXPECT_TRUE(selection.Selects(ab));
    // "ab" agrees with the first two bytes, but the entry goes on with 'c' where the name ends, so
    // a mere prefix does not select.
    EXPECT_FALSE(selection.Selects(abcd));
    selection.name = "abcd";
    EXPECT_TRUE(selection.Selects(abcd));
}

// The letter tells which check failed, and the same damage gives a different one depending on
// whether the object was chosen by ID, by quoted name or by listing everything: B, C and D for one
// partition word. G is reached through Print and is tested with it further down.
TEST(PsosCommands, SanityChecksFailWithTheirLetter) {
    // Each row damages the target after construction and runs one command.
    using Damage = std::function<void(Psos &)>;
    // The address is worked out only when the row runs, because each row has its own kernel and
    // the table is built before any of them exists.
    auto erase = [](std::function<std::uint32_t(Psos &)> where) {
        return Damage([where](Psos &k) { k.target.words.erase(where(k)); });
    };
    // Erases one word of a named object's block; word 12 of PRT1 is the one 48 bytes from its
    // start.
    auto block = [&](const char *name, int word) {
        return erase([name, word](Psos &k) {
            return k.image.objects.at(name) + 4u * static_cast<std::uint32_t>(word);
        });
    };
    Damage table = erase([](Psos &k) { return k.BucketHeads(); });
    Damage message = erase([](Psos &k) { return k.image.messages.at("QUE1"); });
    const struct {
        const char *command;
        std::vector<std::string> args;
        Damage damage;
        char letter;
    } cases[] = {
        {"qo", {}, table, 'A'},
        {"qp", {"0x10000"}, block("PRT1", 12), 'B'},
        {"qp", {"'PRT1"}, block("PRT1", 12), 'C'},
        {"qp", {}, block("PRT1", 12), 'D'},
        {"qq", {"0x10000"}, message, 'E'},
        {"qq", {"'QUE1"}, message, 'F'},
        {"qq", {"0x10000"}, block("QUE1", 13), 'H'},
        {"qq", {"'QUE1"}, block("QUE1", 13), 'I'},
        {"qq", {}, block("QUE1", 13), 'J'},
        {"qq", {}, erase([](Psos &k) { return k.ConfigWord(7); }), 'K'},
        {"qr", {"0"}, block("RGN0", 17), 'L'},
        {"qr", {"'RGN0"}, block("RGN0", 17), 'M'},
        {"qr", {}, block("RGN0", 17), 'N'},
        {"qs", {"0x10000"}, block("SEM1", 5), 'O'},
        {"qs", {"'SEM1"}, block("SEM1", 5), 'P'},
        {"qs", {}, block("SEM1", 5), 'Q'},
        {"qt", {}, table, 'R'},
        {"qt", {"0x10000"}, block("ROOT", 80), 'S'},
        {"qt", {"'ROOT"}, block("ROOT", 80), 'T'},
        {"qt", {}, block("ROOT", 80), 'U'},
        {"qv", {}, [](Psos &k) { k.target.strings.clear(); }, 'V'},
        {"qv", {}, erase([](Psos &k) { return k.image.symbols.at("anchor"); }), 'W'},
        {"qv", {}, erase([](Psos &k) { return k.NodeWord(5); }), 'X'},
        {"qv", {}, erase([](Psos &k) { return k.NodeWord(7); }), 'Y'},
        {"qc", {}, erase([](Psos &k) { return k.image.symbols.at("anchor"); }), 'Z'},
        {"qc", {"psos"}, erase([](Psos &k) { return k.NodeWord(2); }), '1'},
        {"qc", {"prepc"}, erase([](Psos &k) { return k.NodeWord(5); }), '2'},
        {"qc", {"pna"}, erase([](Psos &k) { return k.NodeWord(7); }), '3'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.letter);
        Psos kernel(kKernel);
        ASSERT_NE(kernel.Make(), nullptr);
        // Damage comes after Make, since a missing anchor, for one, would already stop
        // construction. A new kernel per row keeps one row's damage out of the next.
        c.damage(kernel);
        kernel.Run(c.command, c.args);
        EXPECT_EQ(kernel.commands.error, std::string("target sanity check ") + c.letter + " failed\n");
    }
    // A queue holding more messages than the system's message buffers fails the listing.
    Psos overflow(std::string(kKernel) + "damage queue-overflow\n");
    ASSERT_NE(overflow.Make(), nullptr);
    overflow.Run("qq");
    EXPECT_EQ(overflow.commands.error, "target sanity check J failed\n");
}

TEST(PsosCommands, ALongMessageIsDumpedUpToItsBound) {
    // The first message claims 0x10000000 bytes but is given 65540, four more than the dump's
    // limit, so the dump ends at the limit and not for want of data.
    Psos kernel("psos\npqueue QUE1 variable messages=65540/0x10000000,3\n");
    ASSERT_NE(kernel.Make(), nullptr);
    std::string out = kernel.Run("qq", {"'QUE1"});
    EXPECT_EQ(kernel.commands.error, "");
    EXPECT_THAT(out, HasSubstr(" Message Number 1 of 268435456 bytes:\n       00 01"));
    // 65,536 bytes in lines of 16, then the line of dots; the next message follows.
    std::size_t first = out.find(" Message Number 1");
    std::size_t second = out.find(" Message Number 2 of 3 bytes:\n       10 11 12\n\n\n");
    ASSERT_NE(second, std::string::npos);
    std::string dump = out.substr(first, second - first);
    // One heading line, 65536 / 16 = 4096 lines of bytes, then the dots and an empty line.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1 + 4096 + 2);
    // The bytes count upwards and wrap after FF, so the last one shown, at offset 65535, is FF.
    EXPECT_THAT(dump, EndsWith(" FF\n      ...\n\n"));
}

TEST(PsosCommands, PrintShowsTheObjectOfAnId) {
    Psos kernel(kKernel);
    C2PsosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    // Print gets the address of an ID, not the ID itself, so each row stores its ID in this word
    // first. The upper 16 bits are the index: 0x00090000 asks for index 9.
    const std::uint32_t cell = 0x80000ff0; // a free word of the reserved area
    const struct {
        std::uint32_t id;
        int result;
        const char *starts;
    } cases[] = {
        {0x00020001, 1, "\n  Name      TID "},  // a task: one task of qt
        {0x00010002, 1, "\n  Name      TID "},  // index 1 is the first entry: a task too
        {0x00000004, 1, "\n                 "}, // region 0
        {0x00090000, 0, ""},                    // no object with index 9
    };
    for (const auto &c : cases) {
        kernel.target.words[cell] = c.id;
        kernel.target.printed.clear();
        EXPECT_EQ(rtos->Print("anything", cell), c.result) << std::hex << c.id;
        // For the row without an object the expected start is empty and matches any output, so
        // only the result 0 is really checked there.
        EXPECT_THAT(kernel.target.printed, StartsWith(c.starts));
    }
    // An unreadable ID is reported by the return value, with no exception.
    EXPECT_EQ(rtos->Print("anything", 0x7f000000), 0); // the ID cannot be read
}

TEST(PsosCommands, PrintOfAQueueDumpsItOrFails) {
    Psos kernel("psos\npqueue QUE1 messages=16\n");
    C2PsosInterface *rtos = kernel.Make();
    ASSERT_NE(rtos, nullptr);
    const std::uint32_t cell = 0x80000ff0;
    // The queue is this kernel's only described object, and index 1 reaches it.
    kernel.target.words[cell] = 0x00010000;
    EXPECT_EQ(rtos->Print("int", cell), 1);
    EXPECT_THAT(kernel.target.printed,
                HasSubstr("Message Queue:\n Message Number 1 of 16 bytes:\n       00 01"));
    kernel.target.words.erase(kernel.image.messages.at("QUE1"));
    // Print is called directly, without Run to catch the exception, so the failure reaches the
    // test. The same missing message gives E or F under qq, but G here.
    EXPECT_THROW(rtos->Print("int", cell), FakeCommandServices::CommandError);
    EXPECT_EQ(kernel.commands.error, "target sanity check G failed\n");
}

} // namespace
