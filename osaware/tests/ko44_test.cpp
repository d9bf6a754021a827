/*
 * Checks the KO/44 awareness plug-in from outside: a test describes a kernel in text, mkkernel
 * builds an image from it, and the plug-in reads that image through a fake target. Kernel holds
 * the image, the target and the awareness object, which comes into being at the first call that
 * needs it, so a test can still alter memory, registers or the environment beforehand. Results
 * come back on three paths: task states and register text from an iteration, warnings and object
 * text gathered in target.printed, and traces on standard output. The first part runs the C2
 * variant, the second the C1 variant with the same helpers. Expected addresses are taken from the
 * image, not written as constants.
 */
#include "osaware/ko44.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "osaware/c1ko44.h"
#include "osaware/c2ko44.h"
#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A generated kernel in a fake target, and the awareness object of a KO/44 variant over it.
struct Kernel {
    // Builds and loads the image but creates no awareness object yet. Tests rely on the gap to
    // overwrite or erase target words that the plug-in then meets on its first read.
    explicit Kernel(const std::string &description, const char *variant = "c2ko44")
        : image(mkkernel::Build(description)), variant(variant) {
        // The maps are copied, so later changes to target.words leave the image as built, and a
        // test can still look up the original addresses in it.
        LoadImage(target, image);
    }
    // Creates the awareness object once and then returns the same one, so what it learned in an
    // earlier iteration is still there in a later one.
    RtosInterface &Awareness() {
        if (!rtos) {
            // Googletest allows only one capture of standard output at a time. This one is closed
            // before the function returns, so that a caller may start its own afterwards.
            testing::internal::CaptureStdout();
            rtos.reset(CreateRTOSIF(&target, nullptr, variant, 0));
            construction = testing::internal::GetCapturedStdout();
        }
        return *rtos;
    }
    // Gives the kernel model behind either variant. The pointer cast yields null for a C2 object
    // and falls through; the reference cast then throws std::bad_cast if the object is of neither
    // kind.
    Ko44Kernel &Model() {
        if (auto *c1 = dynamic_cast<C1Ko44Interface *>(&Awareness()))
            return c1->Kernel();
        return dynamic_cast<C2Ko44Interface &>(Awareness()).Kernel();
    }
    // Every task of one iteration, by name.
    std::map<std::string, std::unique_ptr<RtosTask>> Tasks() {
        // Must come before the capture below: it makes sure rtos is set, and on first use it opens
        // a capture itself, which would clash with one already open.
        Awareness();
        testing::internal::CaptureStdout();
        // The iteration has a fixed order: FindTasks, then CurrentTask and NextTask in turn until
        // CurrentTask gives null, then EndTaskIteration.
        rtos->FindTasks();
        std::map<std::string, std::unique_ptr<RtosTask>> tasks;
        while (std::unique_ptr<RtosTask> task = rtos->CurrentTask()) {
            std::string name = task->name;
            // Equal names share one entry and the last task wins, so the size of this map counts
            // distinct names, not steps of the iteration.
            tasks[name] = std::move(task);
            rtos->NextTask();
        }
        rtos->EndTaskIteration();
        // Replaces the text of the previous iteration; stdoutText therefore belongs to the latest
        // call only, while target.printed keeps growing until a test clears it.
        stdoutText = testing::internal::GetCapturedStdout();
        return tasks;
    }
    // Every task's state, by name.
    std::map<std::string, std::string> States() {
        std::map<std::string, std::string> states;
        for (auto &[name, task] : Tasks()) {
            // A new string for each task keeps one task's state out of the next one's text.
            std::string state;
            task->PrintState(state);
            states[name] = state;
        }
        return states;
    }
    // Formats the workspace address as the plug-in prints it: 0x and eight digits, 10 characters
    // plus the terminator in a buffer of 16. A task name that is not in the image throws
    // std::out_of_range.
    std::string Wptr(const std::string &task) const {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", image.tasks.at(task).wptr);
        return text;
    }

    mkkernel::Image image;
    // Kept as a bare pointer, so the caller's string must live until the awareness object has been
    // created; the tests pass literals.
    const char *variant;
    // Declared before rtos on purpose: members are destroyed in reverse order, so the awareness
    // object goes first, while the target it was given by address still exists. For the same
    // reason a Kernel must stay where it is once Awareness has run.
    FakeTargetServices target;
    std::unique_ptr<RtosInterface> rtos;
    // Standard output from creating the awareness object. Warnings sent through the target's
    // Printf are not in here.
    std::string construction;
    std::string stdoutText;
};

// Collects the register text in a fresh string, so two calls for the same task give results that
// can be compared on their own.
std::string Registers(RtosTask &task) {
    std::string text;
    task.PrintRegisters(text);
    return text;
}

const char *const kVersion2 = "version 2\ntask main state=1\n";

TEST(Ko44Construction, WarnsForWhatItCannotLearnAndFallsBack) {
    // Removes the variable for this scope, since a value inherited from the shell could add trace
    // text and break the check for empty standard output at the end.
    ScopedEnv debug("KO44Debug", nullptr);
    struct Case {
        const char *description;
        std::vector<std::string> printed;
        int version;
        int priorities;
    };
    const char *const corrupted =
        "         This may cause task lists and other KO/44 objects to appear corrupted.\n";
    // An unknown version is reported as found (-1 or 7), yet the model goes on as version 2. The
    // symbol that gives the number of priorities depends on the version: task_priorities for 2,
    // ko44_num_task_priorities for 1. Without it the count is 16.
    const Case cases[] = {
        {"version none\n",
         {"Warning: Unable to locate KO/44 interface version number.\n",
          "Warning: Incompatible KO/44 interface version number found.\n",
          "         Found version -1, expected version 2.\n", corrupted},
         2,
         16},
        {"version 7\n",
         {"Warning: Incompatible KO/44 interface version number found.\n",
          "         Found version 7, expected version 2.\n", corrupted},
         2,
         16},
        {"version 1\npriorities 8\n", {}, 1, 8},
        {"version 2\npriorities 32\n", {}, 2, 32},
        {"version 2\ndamage omit task_priorities\n",
         {"Warning: Unable to determine number of KO/44 priorities. Using default 16.\n"},
         2,
         16},
        {"version 1\ndamage omit ko44_num_task_priorities\n",
         {"Warning: Unable to determine number of KO/44 priorities. Using default 16.\n"},
         1,
         16},
    };
    for (const Case &c : cases) {
        Kernel kernel(c.description);
        Ko44Kernel &model = kernel.Model();
        EXPECT_EQ(model.Version(), c.version) << c.description;
        EXPECT_EQ(model.Priorities(), c.priorities) << c.description;
        // The lines are looked up one by one, so their order in the output is not part of this
        // check.
        for (const std::string &line : c.printed)
            EXPECT_THAT(kernel.target.printed, HasSubstr(line)) << c.description;
        // An empty list in the table stands for "no warning at all", which a loop over no lines
        // would not check.
        if (c.printed.empty()) {
            EXPECT_EQ(kernel.target.printed, "") << c.description;
        }
        EXPECT_EQ(kernel.construction, "") << c.description;
    }
}

// With the variable set before the object exists, traces appear in both phases: those of creation
// land in construction, those of the task iteration in stdoutText. The prefix tells the source,
// ko44Rtl for the common part and c2ko44 for the variant.
TEST(Ko44Construction, DebugFlagTracesOnStandardOutput) {
    ScopedEnv debug("KO44Debug", "");
    Kernel kernel(kVersion2);
    kernel.Awareness();
    EXPECT_THAT(kernel.construction, HasSubstr("Installed debugging support for KO/44\n"));
    EXPECT_THAT(kernel.construction, HasSubstr("ko44Rtl: Found KO/44 interface version number 2\n"));
    EXPECT_THAT(kernel.construction, HasSubstr("ko44Rtl: Symbol task_class_create has address"));
    EXPECT_THAT(kernel.construction, HasSubstr("c2ko44 : Symbol chan_class_create has address"));
    kernel.Tasks();
    EXPECT_THAT(kernel.stdoutText, HasSubstr("c2ko44 : FindTasks\n"));
    EXPECT_THAT(kernel.stdoutText, HasSubstr("c2ko44 : FindTasks: completed\n\n"));
}

// Only a whole, positive number is taken: "250" gives 250, while "0", "-5", "abc" and "12x" with
// its trailing letter fall back to 1000, as does an unset variable, passed as null.
TEST(Ko44Construction, MaximumIterationsIsAStrictPositiveNumber) {
    const std::pair<const char *, int> cases[] = {{nullptr, 1000}, {"1", 1},      {"250", 250},  {"0", 1000},
                                                  {"-5", 1000},    {"abc", 1000}, {"12x", 1000}, {"", 1000}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Ko44MaxIterations(text), expected) << (text ? text : "(none)");
}

// The bound is tested before an element is handled, so with a bound of 1 a walk warns without
// having entered anything. The description puts something into the task, semaphore and channel
// lists and adds a trap, so these walks have work to stop at.
TEST(Ko44Bounds, OneIterationStopsEveryWalkBeforeItsFirstElement) {
    ScopedEnv bound("KO44MaxLoopIterations", "1");
    Kernel kernel("version 2\ntask a\ntask b\nsemaphore fifo waiters=b\nchannel soft waiter=a\ntrap 2\n");
    std::map<std::string, std::string> states = kernel.States();
    for (const char *walk : {"task list", "semaphore list", "channel list", "task queue", "exception list"})
        EXPECT_THAT(kernel.target.printed,
                    HasSubstr(std::string("Warning: Reached maximum iteration count (") + walk + ")\n"));
    // The warning reaches the user on two paths, through the target's Printf and on standard
    // output; the loop above sees only the first.
    EXPECT_THAT(kernel.stdoutText, HasSubstr("Warning: Reached maximum iteration count (task list)\n"));
    // Uses count because operator[] would insert an empty entry for "a" and so hide whether it had
    // been there.
    EXPECT_EQ(states.count("a"), 0u);
}

// The damage makes the list run in a circle, so only the bound ends the walk. With the variable
// unset that is 1,000 steps. The two tasks come out once by name, because repeated visits do not
// add further names.
TEST(Ko44Bounds, CyclicTaskListEndsAtTheDefaultBound) {
    Kernel kernel("version 2\ntask a\ntask b\ndamage cyclic\n");
    std::map<std::string, std::string> states = kernel.States();
    EXPECT_THAT(kernel.target.printed, HasSubstr("Warning: Reached maximum iteration count (task list)\n"
                                                 "         The task list may be corrupted.\n"));
    EXPECT_EQ(states.size(), 2u);
}

// Both counts are read from target memory and are 2,147,483,647 here. Loops that took them at face
// value would hardly end, so they are held to the bound, lowered to 20 to keep the test quick.
TEST(Ko44Bounds, CountsFromTheTargetAreBounded) {
    ScopedEnv bound("KO44MaxLoopIterations", "20");
    Kernel kernel("version 2\npriorities 0x7fffffff\nlevels 0x7fffffff\n");
    // Run for its warnings only; the returned tasks are dropped.
    kernel.Tasks();
    EXPECT_THAT(kernel.target.printed, HasSubstr("Warning: Reached maximum iteration count (task queue)\n"));
    EXPECT_THAT(kernel.target.printed,
                HasSubstr("Warning: Reached maximum iteration count (exception list)\n"));
}

// The same state word means different things in the two interface versions: 3 is "active" in
// version 1 and "terminated" in version 2. A change to either table has to be made by version.
TEST(Ko44Tasks, StateWordsOfBothVersions) {
    struct Case {
        int version;
        const char *state;
        const char *expected;
    };
    const Case cases[] = {
        {1, "0", "created"},    {1, "1", "active"},
        {1, "2", "terminated"}, {1, "3", "active"},
        {1, "4", "active"},     {1, "7", "illegal state"},
        {2, "0x01", "active"},  {2, "0x82", "terminating (zombie)"},
        {2, "3", "terminated"}, {2, "5", "illegal state"},
    };
    for (const Case &c : cases) {
        Kernel kernel("version " + std::to_string(c.version) + "\ntask t state=" + c.state + "\n");
        // If the task were not found, operator[] would give an empty string, which matches none of
        // the expected words, so the case fails instead of passing unnoticed.
        EXPECT_EQ(kernel.States()["t"], c.expected) << c.version << " " << c.state;
    }
}

// A task with a descriptor shows its address, descriptor and priority; one without is introduced
// as a high priority process, with no descriptor on that line.
TEST(Ko44Tasks, KernelLinesOfATask) {
    Kernel kernel("version 2\ntask plain priority=5\ntask fast nodesc\n");
    auto tasks = kernel.Tasks();
    char line[80];
    // The pattern ends at "tdesc = 0x", so the task address is checked here and the descriptor's
    // value is left open.
    std::snprintf(line, sizeof line, "KO/44 : task = 0x%08x, tdesc = 0x",
                  kernel.image.tasks["plain"].taskAddress);
    EXPECT_THAT(Registers(*tasks["plain"]), HasSubstr(line));
    EXPECT_THAT(Registers(*tasks["plain"]), HasSubstr("KO/44 : priority = 5\n"));
    EXPECT_THAT(Registers(*tasks["plain"]), HasSubstr("wptr = " + kernel.Wptr("plain")));
    std::snprintf(line, sizeof line, "KO/44 : High Priority Process : task = 0x%08x\n",
                  kernel.image.tasks["fast"].taskAddress);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with this line". Later tests use the same form.
    EXPECT_EQ(Registers(*tasks["fast"]).rfind(line, 0), 0u);
    // The range comes back in signed integers. An address with the top bit set, such as
    // 0x80000000, is negative there, hence the casts to unsigned before comparing. The upper end
    // is base plus size, one past the last byte.
    std::int32_t low = 0, high = 0;
    tasks["plain"]->GetStackRange(&low, &high);
    EXPECT_EQ(static_cast<std::uint32_t>(low), kernel.image.tasks["plain"].stackBase);
    EXPECT_EQ(static_cast<std::uint32_t>(high),
              kernel.image.tasks["plain"].stackBase + kernel.image.tasks["plain"].stackSize);
}

TEST(Ko44Tasks, UnreadableNameKeepsTheNumberedName) {
    Kernel kernel("version 2\ntask anon noname\n");
    auto tasks = kernel.Tasks();
    // A fatal check, since the next line dereferences begin(), which an empty map does not allow.
    ASSERT_EQ(tasks.size(), 1u);
    // The number in the name is not fixed by the description, so the test takes the name as it
    // came and then requires the warning to quote that same name.
    const std::string name = tasks.begin()->first;
    EXPECT_EQ(name.rfind("Unknown[", 0), 0u);
    char line[128];
    std::snprintf(line, sizeof line, "Warning: Unable to read name of task 0x%08x. Using \"%s\".\n",
                  kernel.image.tasks["anon"].taskAddress, name.c_str());
    EXPECT_THAT(kernel.target.printed, HasSubstr(line));
}

TEST(Ko44Tasks, IdentifyingAnUnknownWorkspaceMakesTheNextNumberedTask) {
    Kernel kernel("version 2\ntask a\ntask anon noname\n");
    // Of the two tasks only the nameless one is called something other than "a"; its generated
    // name is found by exclusion.
    std::string anon;
    for (auto &[name, task] : kernel.Tasks())
        if (name != "a")
            anon = name;
    // Skips the eight characters of "Unknown[" and lets atoi stop at the bracket. If the name is
    // "Unknown[3]", before is 3 and the next numbered task must be "Unknown[4]".
    int before = std::atoi(anon.c_str() + 8);
    int readsBefore = kernel.target.reads;
    // No task of the image has this workspace, so the plug-in first reads the target again in case
    // the task is new, and then makes up a task.
    std::unique_ptr<RtosTask> task = kernel.rtos->IdentifyTask(0x40000000u, 0x90000000u);
    EXPECT_GT(kernel.target.reads, readsBefore) << "the list is refreshed once";
    EXPECT_EQ(task->name, "Unknown[" + std::to_string(before + 1) + "]");
    std::string state;
    task->PrintState(state);
    // A task handed out by IdentifyTask starts with no state of its own, hence this text and not
    // "active".
    EXPECT_EQ(state, "unknown state");

    // A known workspace needs no read at all.
    readsBefore = kernel.target.reads;
    // The match is by workspace alone: the instruction pointer passed here is 0, and the name is
    // still found from what the earlier iteration left behind.
    std::unique_ptr<RtosTask> known = kernel.rtos->IdentifyTask(0, kernel.image.tasks["a"].wptr);
    EXPECT_EQ(known->name, "a");
    EXPECT_EQ(kernel.target.reads, readsBefore);
}

TEST(Ko44Tasks, StatesJoinCutAndDelete) {
    Kernel kernel("version 2\ntask a joiner=b\ntask b\nsemaphore fifo waiters=b\n");
    // States are joined with "and" in the order in which the walks find them: the join on a is
    // noted before the semaphore queue.
    EXPECT_EQ(kernel.States()["b"], "active and task waiting and semaphore waiting");

    // A long state ends in "..." at 80 characters.
    Ko44Kernel &model = kernel.Model();
    const std::uint32_t wptr = kernel.image.tasks["a"].wptr;
    // CreateTask on a workspace already known adds to that task's state. Starting from "active" (6
    // characters) each call adds " and semaphore waiting" (22): three calls give 72 and a fourth
    // would give 94, so the seven calls here go well past the limit.
    for (int i = 0; i < 6; ++i)
        model.CreateTask(0, wptr, "semaphore waiting");
    Ko44Task *node = model.CreateTask(0, wptr, "semaphore waiting");
    // 80 characters kept plus the three dots make 83, and calls after the cut do not lengthen the
    // text.
    EXPECT_EQ(node->StateText().size(), 83u);
    EXPECT_EQ(node->StateText().substr(80), "...");

    // A task gone from the kernel's list between two updates.
    kernel.target.words[kernel.image.symbols["task_list"]] = kernel.image.tasks["b"].taskAddress;
    // The list head now points at b, so the walk no longer meets a. Its entry from the first
    // update stays and is reported as deleted instead of vanishing from the iteration.
    auto states = kernel.States();
    EXPECT_EQ(states["a"], "DELETED");
}

// Queues with and without timeout must mark their waiters alike in both interface versions. The
// two priority semaphores have no waiters; they are there to show that walking them causes no
// warning.
TEST(Ko44Semaphores, QueuesOfBothKindsMarkTheirWaiters) {
    for (int version : {1, 2}) {
        Kernel kernel("version " + std::to_string(version) +
                      "\ntask a\ntask b\ntask c\ntask d\ntask idle\n"
                      "semaphore fifo waiters=a,b\nsemaphore fifo_timeout waiters=c,d\n"
                      "semaphore priority\nsemaphore priority_timeout\n");
        auto states = kernel.States();
        for (const char *name : {"a", "b", "c", "d"})
            EXPECT_EQ(states[name], "active and semaphore waiting") << version << name;
        // The task in no queue guards against marking too many.
        EXPECT_EQ(states["idle"], "active") << version;
        EXPECT_EQ(kernel.target.printed, "") << version;
    }
}

// The walk gives up at a semaphore whose class it does not know and leaves its queue unread, so
// the waiter stays plain "active". The warning has to say that the list may be incomplete.
TEST(Ko44Semaphores, IllegalClassStopsTheWalk) {
    Kernel kernel("version 2\ntask a\nsemaphore fifo waiters=a\ndamage illegal-class\n");
    auto states = kernel.States();
    EXPECT_EQ(states["a"], "active");
    char line[128];
    // The semaphore's address is read through the list head in target memory. Checking count first
    // avoids inserting a symbol entry with operator[] when the image has none.
    std::snprintf(line, sizeof line, "Warning: Semaphore at 0x%08x has illegal class 0x00001234,\n",
                  kernel.image.symbols.count("semaphore_list")
                      ? kernel.target.words[kernel.image.symbols["semaphore_list"]]
                      : 0);
    EXPECT_THAT(
        kernel.target.printed,
        HasSubstr(std::string(line) + "         stopping search, semaphore list may be incomplete.\n"));
}

// The mark goes to the task that waits, not to the one waited for: boss joins worker, so boss is
// "task waiting". A terminated task keeps its bare state even when it is entered as its own
// joiner.
TEST(Ko44Joins, WaitersOfATaskAndTerminatedTasks) {
    Kernel kernel("version 2\ntask worker joiner=boss\ntask boss\ntask done state=3 joiner=done\n");
    auto states = kernel.States();
    EXPECT_EQ(states["boss"], "active and task waiting");
    EXPECT_EQ(states["worker"], "active");
    EXPECT_EQ(states["done"], "terminated");
}

TEST(Ko44Exceptions, NamesAndCountOnTheC2Core) {
    Kernel kernel("version 2\nlevels 8\n");
    // Exception names and counts belong to Ko44Core, a different base of the same object, so a
    // cross cast is needed; it throws if the variant does not derive from it.
    Ko44Core &probe = dynamic_cast<Ko44Core &>(kernel.Awareness());
    // Eight traps come before the interrupts, so 8 levels give 16 exceptions. Traps 0 to 3 are
    // high and 4 to 7 low priority, four groups each: 6 is low, group 2. Interrupt n has number 8
    // + n, which makes 9 Interrupt[1].
    EXPECT_EQ(probe.ExceptionCount(), 16);
    EXPECT_EQ(probe.ExceptionName(3), "Trap[High][Scheduler]");
    EXPECT_EQ(probe.ExceptionName(4), "Trap[Low][Breakpoint]");
    EXPECT_EQ(probe.ExceptionName(6), "Trap[Low][System]");
    EXPECT_EQ(probe.ExceptionName(9), "Interrupt[1]");
}

// Handlers are listed as tasks of their own under their exception names, and an interrupt marked
// as executing leads on to the task it stopped.
TEST(Ko44Exceptions, HandlersAndTheTasksTheyInterrupted) {
    Kernel kernel("version 2\ntask victim\ntrap 3\ninterrupt 0 low\ninterrupt 1 exec interrupted=victim\n");
    auto tasks = kernel.Tasks();
    std::string state;
    tasks["Interrupt[0]"]->PrintState(state);
    EXPECT_EQ(state, "inactive");
    EXPECT_EQ(Registers(*tasks["Interrupt[0]"]).rfind("KO/44 : Interrupt 0 (Low priority)\n", 0), 0u);
    EXPECT_EQ(Registers(*tasks["Interrupt[1]"]).rfind("KO/44 : Interrupt 1 (High priority)\n", 0), 0u);
    EXPECT_EQ(Registers(*tasks["Trap[High][Scheduler]"])
                  .rfind("KO/44 : Trap handler (High priority, group 3)\n", 0),
              0u);
    // The string is used again, so the handler's text has to go first.
    state.clear();
    tasks["victim"]->PrintState(state);
    EXPECT_EQ(state, "active and interrupted");
    // These register values belong to the process the interrupt stopped. The executing process has
    // 0xa2 and so on in its place, so a mix-up of the two sources would show.
    EXPECT_THAT(Registers(*tasks["victim"]),
                HasSubstr("areg = 0x000000a1\nbreg = 0x000000b1\ncreg = 0x000000c1\n"));
    EXPECT_EQ(kernel.target.printed, "");
}

// Counterpart of the test above: without the exec mark the handler is still listed, but the
// interrupted task recorded with it is not followed and gets no mark.
TEST(Ko44Exceptions, ClearExecBitGivesOnlyTheHandler) {
    Kernel kernel("version 1\ntask victim\ninterrupt 2 interrupted=victim\n");
    auto states = kernel.States();
    EXPECT_EQ(states["Interrupt[2]"], "inactive");
    EXPECT_EQ(states["victim"], "active");
}

TEST(Ko44Channels, SoftAndHardChannels) {
    struct Case {
        const char *channel;
        const char *state;
        std::vector<std::string> printed;
    };
    const char *const closing =
        "         Task(s) waiting on a channel may not be displayed as channel waiting.\n";
    // A channel whose hardware address cannot be read is not an error for the whole update: a
    // substitute address is used, two lines of warning are printed and the task keeps its plain
    // state.
    const Case cases[] = {
        {"channel soft", "active", {}},
        {"channel soft waiter=a", "active and channel waiting", {}},
        {"channel hard waiter=a", "active and channel waiting", {}},
        {"channel hard unreadable",
         "active",
         {"         Cannot identify address of hard channel, using 0x80000000.\n", closing}},
    };
    for (int version : {1, 2}) {
        for (const Case &c : cases) {
            Kernel kernel("version " + std::to_string(version) + "\ntask a\n" + c.channel + "\n");
            EXPECT_EQ(kernel.States()["a"], c.state) << version << c.channel;
            for (const std::string &line : c.printed)
                EXPECT_THAT(kernel.target.printed, HasSubstr(line)) << version << c.channel;
            // Cases without expected lines must be silent, which the loop above cannot tell.
            if (c.printed.empty()) {
                EXPECT_EQ(kernel.target.printed, "") << version << c.channel;
            }
        }
    }
}

TEST(Ko44TaskQueue, PreemptedTasksAndAMissingQueue) {
    Kernel kernel("version 2\ntask a\npreempted 3 a\nchannel soft waiter=a\n");
    auto tasks = kernel.Tasks();
    std::string state;
    tasks["a"]->PrintState(state);
    // The task queue is walked before the channels, which fixes the order of the two marks. The
    // low digit of the register values below is the priority of the queue the task was found in,
    // here 3.
    EXPECT_EQ(state, "active and preempted and channel waiting");
    EXPECT_THAT(Registers(*tasks["a"]),
                HasSubstr("areg = 0xa0000003\nbreg = 0xb0000003\ncreg = 0xc0000003\n"));

    // Leaves out the symbol of the task queue. The update must go on past it: the preempted mark
    // is lost, but the channel waiter and the trap handler are still found.
    Kernel missing(
        "version 2\ntask a\npreempted 3 a\nchannel soft waiter=a\ntrap 0\ndamage omit TaskQueue:kernel.c\n");
    auto states = missing.States();
    EXPECT_THAT(missing.target.printed,
                HasSubstr("Warning: Symbol TaskQueue:kernel.c not found in symbol table.\n"
                          "         Unable to read task queue.\n"
                          "         Task states may be incorrect.\n"));
    EXPECT_EQ(states["a"], "active and channel waiting");
    EXPECT_EQ(states["Trap[High][Breakpoint]"], "inactive");
}

// Four sources outside the kernel's lists add to tasks already known from them: the executing
// process, the interrupted one, the run queue and the timer queue. The C2 text is "timer-wait",
// unlike "timer waiting" on the C1 core.
TEST(Ko44Processor, HardwareProcessesJoinTheKernelTasks) {
    Kernel kernel("version 2\ntask run\ntask shadow\ntask ready\ntask sleeper\n"
                  "executing run\ninterrupted shadow\nscheduled ready\ntimer sleeper\n");
    auto states = kernel.States();
    EXPECT_EQ(states["run"], "active and executing");
    EXPECT_EQ(states["shadow"], "active and interrupted");
    EXPECT_EQ(states["ready"], "active and scheduled");
    EXPECT_EQ(states["sleeper"], "active and timer-wait");
}

TEST(Ko44Processor, IdentifyTaskOfTheStoppedProcessor) {
    Kernel kernel("version 2\ntask run\nexecuting run\n");
    // Fills the model first, so that the process on the processor can be matched to a task with a
    // name.
    kernel.Tasks();
    std::unique_ptr<RtosTask> task = kernel.Awareness().IdentifyTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "run");
    std::string state;
    task->PrintState(state);
    // Asking for the current process starts its state afresh, although the iteration knew it as
    // executing. Its registers still come from the processor.
    EXPECT_EQ(state, "unknown state");
    EXPECT_THAT(Registers(*task), HasSubstr("areg = 0x000000a2\n"));
}

// With shstatus set as here, writing back a task goes to the registers with the sh prefix, and the
// plain iptr must stay untouched.
TEST(Ko44Processor, SetTaskRegistersWritesTheShadowSetOfAnInterruptedProcess) {
    Kernel kernel("version 2\ntask a\nregister shstatus 0x80000000\n");
    auto tasks = kernel.Tasks();
    tasks["a"]->FindRegister("iptr")->value = 0x1234;
    kernel.rtos->SetTaskRegisters(tasks["a"].get());
    EXPECT_EQ(kernel.target.registers["shiptr"], 0x1234u);
    EXPECT_EQ(kernel.target.registers["shwptr"], kernel.image.tasks["a"].wptr);
    // The fake creates an entry on any write, so an absent key proves that nothing was written;
    // operator[] would have created one itself.
    EXPECT_EQ(kernel.target.registers.count("iptr"), 0u);
}

// What Print printed (the warnings, then the text and its line end); Print must answer 1.
std::string Printed(Kernel &kernel, const char *type, std::uint32_t address) {
    // Creating the object may print warnings into the same buffer. It has to happen before the
    // clear, or they would be taken for output of Print.
    kernel.Awareness();
    kernel.target.printed.clear();
    // Only the target's text matters here, so standard output is captured and dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kernel.rtos->Print(type, address), 1) << type;
    testing::internal::GetCapturedStdout();
    return kernel.target.printed;
}

// Same form as the addresses in the plug-in's text: eight digits with leading zeros.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

TEST(Ko44Print, BadObjectsAndUnknownTypes) {
    Kernel kernel("version 2\ntask main\nsemaphore fifo\nchannel soft\npartition simple\nmqueue\n");
    const std::uint32_t task = kernel.image.tasks.at("main").taskAddress;
    const std::uint32_t semaphore = kernel.image.objects.at("semaphore0");
    const std::uint32_t queue = kernel.image.objects.at("mqueue0");
    // Two kinds of bad address: at the first no word can be read, while the second reads as zeros.
    // An unreadable object is "invalid" with a warning; a zero class word is "deleted /
    // uninitialised" without one.
    const std::uint32_t unmapped = 0x7f000000u, zeros = 0x80000200u;
    // Runs through null, unreadable, zeroed and mistaken addresses. In the last group a valid
    // object is printed as a different type: its first word is its class, which the warning
    // quotes. For a message queue the class named is that of a semaphore.
    const struct {
        const char *type;
        std::uint32_t address;
        std::string printed;
    } cases[] = {
        {"task_t", 0, "KO/44 task: no memory allocated for task control data (task_t)\n"},
        {"semaphore_t", 0, "KO/44 semaphore: no memory allocated for semaphore data (semaphore_t)\n"},
        {"message_queue_t", 0,
         "KO/44 message queue: no memory allocated for message queue data (message_queue_t)\n"},
        {"chan_t", 0, "KO/44 channel: no memory allocated for channel data (chan_t)\n"},
        {"partition_t", 0, "KO/44 partition: no memory allocated for partition data (partition_t)\n"},
        {"task_t", unmapped,
         "Warning: Unable to read KO/44 task control data (task_t) for task 0x7f000000.\nKO/44 task: "
         "invalid\n"},
        {"semaphore_t", unmapped,
         "Warning: Unable to read KO/44 semaphore data (semaphore_t) for semaphore 0x7f000000.\n"
         "KO/44 semaphore: invalid\n"},
        {"partition_t", unmapped,
         "Warning: Unable to read KO/44 partition data (partition_t) for partition 0x7f000000.\n"
         "KO/44 partition: invalid\n"},
        {"chan_t", zeros, "KO/44 channel: deleted / uninitialised\n"},
        {"message_queue_t", zeros, "KO/44 message queue: deleted / uninitialised\n"},
        {"task_t", queue,
         "Warning: Task class " + Hex(kernel.target.words[queue]) +
             " not found in symbol table.\nKO/44 task: deleted / uninitialised\n"},
        {"message_queue_t", semaphore,
         "Warning: Semaphore class " + Hex(kernel.target.words[semaphore]) +
             " not found in symbol table.\nKO/44 message queue: deleted / uninitialised\n"},
        {"chan_t", task,
         "Warning: Channel class " + Hex(kernel.target.words[task]) +
             " not found in symbol table.\nKO/44 channel: deleted / uninitialised\n"},
        {"partition_t", queue,
         "Warning: Partition class " + Hex(kernel.target.words[queue]) +
             " not found in symbol table.\nKO/44 partition: deleted / uninitialised\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Printed(kernel, c.type, c.address), c.printed) << c.type << " " << std::hex << c.address;
    kernel.target.printed.clear();
    // A type name the plug-in does not handle gives 0 and no text. The buffer is cleared just
    // before, because it still holds the last case's output.
    EXPECT_EQ(kernel.rtos->Print("struct task", task), 0);
    EXPECT_EQ(kernel.target.printed, "");
}

// The second line of a task's text comes from the fake's DescribeTask, which receives the task
// with its state; the first is the plug-in's own.
TEST(Ko44Print, Tasks) {
    Kernel kernel("version 2\ntask main priority=3 data=0x1234\ntask idle nodesc\nexecuting main\n");
    const mkkernel::Image::Task &main = kernel.image.tasks.at("main");
    EXPECT_EQ(Printed(kernel, "task_t", main.taskAddress),
              "KO/44 task: priority 3 iptr " + Hex(main.iptr) + " wptr " + Hex(main.wptr) +
                  " data 0x00001234\ntask wptr " + Hex(main.wptr) + " active and executing\n");
    EXPECT_EQ(Printed(kernel, "task_t", kernel.image.tasks.at("idle").taskAddress),
              "KO/44 task: no memory allocated for task descriptor data (tdesc_t)\n");
    // Word 12 bytes into the task is the address of its descriptor. Erasing the descriptor's
    // second word makes a block read over it fail, since the fake refuses a block with any word
    // absent.
    kernel.target.words.erase(kernel.target.words[main.taskAddress + 12] + 4);
    EXPECT_EQ(Printed(kernel, "task_t", main.taskAddress),
              "Warning: Unable to read KO/44 task descriptor data (tdesc_t) for task " +
                  Hex(main.taskAddress) + ".\nKO/44 task: invalid\n");

    // Without the task list the task cannot be matched to a process, so iptr, wptr and the
    // description line are left out; priority and data are still read from the descriptor. Only
    // the end is compared, as other warnings may come first.
    Kernel unlisted("version 2\ntask main priority=3 data=0x1234\ndamage omit task_list\n");
    const std::uint32_t t = unlisted.image.tasks.at("main").taskAddress;
    EXPECT_THAT(Printed(unlisted, "task_t", t),
                testing::EndsWith("Warning: Unable to find KO/44 task " + Hex(t) +
                                  " in task list.\nKO/44 task: priority 3 data 0x00001234\n"));
}

TEST(Ko44Print, SemaphoresAndTheirWaitingTasks) {
    Kernel kernel("version 2\ntask a\ntask b\ntask c\nsemaphore fifo\nsemaphore fifo_timeout\n"
                  "semaphore fifo waiters=a,b,c\nsemaphore fifo_timeout waiters=a,b,c\n");
    // Describes a waiter as the fake prints it. The state is just "semaphore waiting", without
    // "active", because Print makes the task for this line from the queue.
    auto line = [&](const char *task) {
        return "task wptr " + Hex(kernel.image.tasks.at(task).wptr) + " semaphore waiting";
    };
    const std::string three = "tasks waiting \n" + line("a") + "\n" + line("b") + "\n" + line("c") + "\n";
    EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore0")),
              "KO/44 fifo semaphore: count 0 \nno tasks waiting \n");
    EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore1")),
              "KO/44 fifo timeout semaphore: count 0 \nno tasks waiting \n");
    EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore2")),
              "KO/44 fifo semaphore: count 0 \n" + three);
    EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore3")),
              "KO/44 fifo timeout semaphore: count 0 \n" + three);
    // A waiter whose iptr cannot be read ends the list.
    kernel.target.words.erase(kernel.image.tasks.at("b").wptr - 4);
    const std::uint32_t s = kernel.image.objects.at("semaphore2");
    EXPECT_EQ(Printed(kernel, "semaphore_t", s),
              "Warning: Unable to read iptr of task waiting on semaphore " + Hex(s) +
                  ".\n         Cannot identify task.\n"
                  "         List of tasks waiting on the semaphore may be incomplete.\n"
                  "KO/44 fifo semaphore: count 0 \ntasks waiting \n" +
                  line("a") + "\n???\n");
}

TEST(Ko44Print, MessageQueues) {
    // Covers a queue with nothing in it, one with far more messages than fit, and one with
    // messages, free entries and a receiver together.
    Kernel kernel("version 2\ntask r\nmqueue\nmqueue sent=200\nmqueue sent=3 free=4 receivers=r\n");
    EXPECT_EQ(Printed(kernel, "message_queue_t", kernel.image.objects.at("mqueue0")),
              "KO/44 message queue:\nNo messages sent, no tasks waiting to receive messages\n"
              "0 free messages, no tasks waiting \n");
    // 200 messages stop where fewer than 750 of the 1,024 characters are left.
    std::string many = Printed(kernel, "message_queue_t", kernel.image.objects.at("mqueue1"));
    EXPECT_THAT(many, HasSubstr("\n...\nno tasks waiting to receive messages"));
    // Counts line ends to show that the cut came early: 200 messages, yet fewer than 40 lines.
    EXPECT_LT(std::count(many.begin(), many.end(), '\n'), 40);
    const std::uint32_t m = kernel.image.objects.at("mqueue2");
    std::string three = Printed(kernel, "message_queue_t", m);
    EXPECT_THAT(three, HasSubstr("tasks waiting to receive messages\ntask wptr " +
                                 Hex(kernel.image.tasks.at("r").wptr) +
                                 " send message queue waiting\n"
                                 "4 free messages, no tasks waiting \n"));
    // A link that cannot be read ends the list with question marks.
    kernel.target.words.erase(kernel.target.words[m + 40]);
    EXPECT_THAT(Printed(kernel, "message_queue_t", m),
                HasSubstr("Warning: Unable to read address of sent message.\n"
                          "         Sent message queue may be incomplete.\n"));
    // Printed leaves its text in the target, so a second pattern can be checked against the same
    // output without printing again.
    EXPECT_THAT(kernel.target.printed, HasSubstr("\n???\ntasks waiting to receive messages"));
}

TEST(Ko44Print, Partitions) {
    Kernel kernel(
        "version 2\npartition fixed size=0x100 blocksize=0x10 free=1\npartition fixed blocksize=0\n"
        "partition simple size=0x100 free=0x40\npartition heap free=2\npartition heap size=0x800 free=100\n"
        "partition fixed size=0x100 blocksize=0x10 free=5\n");
    // Common start of a partition's text, with the base taken from the word at offset 32. The size
    // is fixed at 0x100, so it suits only the partitions of that size.
    auto head = [&](int n, const char *kind) {
        const std::uint32_t p = kernel.image.objects.at("partition" + std::to_string(n));
        return std::string("KO/44 ") + kind + " partition: base " + Hex(kernel.target.words[p + 32]) +
               " size 0x100";
    };
    // The number of blocks is size over block size: 0x100 / 0x10 = 16.
    EXPECT_EQ(Printed(kernel, "partition_t", kernel.image.objects.at("partition0")),
              head(0, "fixed") + " blocksize 0x10\n(16 blocks, 1 free blocks)\n");
    // A block size of zero must give 0 blocks, not a division by zero in the debugger's process.
    EXPECT_EQ(Printed(kernel, "partition_t", kernel.image.objects.at("partition1")),
              head(1, "fixed") + " blocksize 0x0\n(0 blocks, No free blocks)\n");
    EXPECT_EQ(Printed(kernel, "partition_t", kernel.image.objects.at("partition2")),
              head(2, "simple") + " free 0x40\n");
    // The two free blocks start at the base and 16 bytes on. Their sizes, 0x10 and 0x11, differ so
    // that swapped entries would be noticed.
    const std::uint32_t base = kernel.target.words[kernel.image.objects.at("partition3") + 32];
    EXPECT_EQ(Printed(kernel, "partition_t", kernel.image.objects.at("partition3")),
              head(3, "heap") + "\nBlocks free:\n(" + Hex(base) + ", 0x10)\n(" + Hex(base + 16) +
                  ", 0x11)\n");
    // A hundred free blocks are too many for the text, so the list is cut and closes with dots.
    EXPECT_THAT(Printed(kernel, "partition_t", kernel.image.objects.at("partition4")),
                testing::EndsWith("\n...\n"));
    EXPECT_EQ(Printed(kernel, "partition_t", kernel.image.objects.at("partition5")),
              head(5, "fixed") + " blocksize 0x10\n(16 blocks, 5 free blocks)\n");
}

TEST(Ko44Print, Channels) {
    Kernel kernel("version 2\ntask w\nchannel hard\nchannel soft\nchannel soft waiter=w\n");
    const std::uint32_t hard = kernel.image.objects.at("channel0");
    // The hardware address of a hard channel is the word at offset 8 of its data.
    EXPECT_EQ(Printed(kernel, "chan_t", hard),
              "KO/44 hard channel: address " + Hex(kernel.target.words[hard + 8]) + "\n");
    const std::uint32_t empty = kernel.image.objects.at("channel1");
    EXPECT_EQ(Printed(kernel, "chan_t", empty), "KO/44 soft channel: empty\n");
    EXPECT_EQ(Printed(kernel, "chan_t", kernel.image.objects.at("channel2")),
              "KO/44 soft channel: task waiting\ntask wptr " + Hex(kernel.image.tasks.at("w").wptr) +
                  " channel waiting\n");
}

// One absent symbol must not stop the others from being looked for: four lists are left out and
// the update still reaches the processor's own process.
TEST(Ko44Failures, MissingListsWarnAndTheProcessorStillCounts) {
    Kernel kernel("version 2\ntask run\nexecuting run\ndamage omit task_list\ndamage omit semaphore_list\n"
                  "damage omit chan_list\ndamage omit exception_stack\n");
    auto states = kernel.States();
    EXPECT_THAT(kernel.target.printed, HasSubstr("Warning: Symbol task_list not found in symbol table.\n"
                                                 "         Unable to read head of task list.\n"));
    EXPECT_THAT(kernel.target.printed,
                HasSubstr("         Task(s) waiting on a semaphore will not be displayed\n"
                          "         as semaphore waiting.\n"));
    EXPECT_THAT(kernel.target.printed,
                HasSubstr("Warning: Symbol exception_stack not found in symbol table.\n"));
    EXPECT_THAT(kernel.target.printed, HasSubstr("Warning: Symbol chan_list not found in symbol table.\n"));
    // The executing process is the only task left. Its name is not checked; its state lacks
    // "active", since that word comes from the kernel's task data.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.begin()->second, "executing");
}

// A list that leads out of readable memory ends with a warning, and what was found before stays:
// task a must still be reported as active.
TEST(Ko44Failures, StructuresOutsideMappedMemory) {
    const std::pair<const char *, const char *> cases[] = {
        {"damage unmapped-task",
         "Warning: Unable to read KO/44 task control data (task_t) for task 0x7ff00000.\n"},
        {"damage unmapped-semaphore",
         "Warning: Unable to read KO/44 semaphore data (semaphore_t) from semaphore 0x7ff00000.\n"
         "         Semaphore list may be incomplete.\n"},
        {"damage unmapped-channel",
         "Warning: Unable to read KO/44 channel data (chan_t) for channel 0x7ff00000.\n"},
    };
    for (const auto &[damage, warning] : cases) {
        Kernel kernel(std::string("version 2\ntask a\nsemaphore fifo\nchannel soft\n") + damage + "\n");
        auto states = kernel.States();
        EXPECT_THAT(kernel.target.printed, HasSubstr(warning)) << damage;
        EXPECT_EQ(states["a"], "active") << damage;
    }
}

} // namespace

namespace {

// ---- KO/44 on the C1 core ----

// A C1 kernel with a task in every state the C1 awareness reports.
const char *const kC1Kernel = "core c1\nversion 2\nlevels 8\n"
                              "task main priority=3\ntask worker priority=4 data=0x1234\ntask sender\n"
                              "task child joiner=worker\ntask idle priority=15\ntask victim\ntask sleeper\n"
                              "task napper\ntask ready\ntask patient\n"
                              "semaphore fifo waiters=sender\nsemaphore fifo_timeout waiters=patient\n"
                              "preempted 2 idle\ntrap 3\ninterrupt 0\ninterrupt 1 exec interrupted=victim\n"
                              "executing main\nscheduled ready\ntimer sleeper\ntimer napper\n";

TEST(C1Ko44, EveryTaskWithItsState) {
    Kernel kernel(kC1Kernel, "c1ko44");
    auto states = kernel.States();
    // The whole map is compared, so an entry too many fails as surely as one left out or one with
    // a wrong state.
    const std::map<std::string, std::string> expected = {
        {"Interrupt[0]", "inactive"},
        {"Interrupt[1]", "inactive"},
        {"Trap[Schedule Exception]", "inactive"},
        {"child", "active"},
        {"idle", "active and preempted"},
        // The executing process is entered through IdentifyTask, which starts its state afresh.
        {"main", "unknown state"},
        {"napper", "active and timer waiting"},
        {"patient", "active and semaphore waiting"},
        {"ready", "active and scheduled"},
        {"sender", "active and semaphore waiting"},
        {"sleeper", "active and timer waiting"},
        // Only an interrupt level in the status leads to the interrupted tasks.
        {"victim", "active"},
        {"worker", "active and task waiting"},
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(kernel.target.printed, "");
}

TEST(C1Ko44, TaskLines) {
    Kernel kernel(kC1Kernel, "c1ko44");
    auto tasks = kernel.Tasks();
    const mkkernel::Image::Task &main = kernel.image.tasks.at("main");
    // Compared in full, so the order of the lines counts too. On this core the descriptor follows
    // the registers as a line of its own.
    EXPECT_EQ(Registers(*tasks.at("main")),
              "KO/44 : task = " + Hex(main.taskAddress) + ", tdesc = " + Hex(main.descriptor) +
                  "\nKO/44 : priority = 3\niptr = " + Hex(main.iptr) + "\nwptr = " + Hex(main.wptr) +
                  "\nareg = 0x000000a2\nbreg = 0x000000b2\ncreg = 0x000000c2\ntdesc = " +
                  Hex(main.descriptor) + "\n");
    const mkkernel::Image::Task &ready = kernel.image.tasks.at("ready");
    EXPECT_THAT(Registers(*tasks.at("ready")), testing::EndsWith("tdesc = " + Hex(ready.descriptor) + "\n"));
    // The level printed is the exception's number less the 7 traps: Interrupt[0] is number 7 and
    // gives 0, the schedule exception is number 3 and gives 3 - 7 = -4.
    EXPECT_THAT(Registers(*tasks.at("Interrupt[0]")), testing::StartsWith("KO/44 : Exception level 0\n"));
    EXPECT_THAT(Registers(*tasks.at("Trap[Schedule Exception]")),
                testing::StartsWith("KO/44 : Exception level -4\n"));
    EXPECT_THAT(Registers(*tasks.at("idle")), HasSubstr("areg = 0xa0000002\n"));
}

TEST(C1Ko44, ExceptionCountAndNames) {
    Kernel kernel("core c1\nversion 2\nlevels 8\n", "c1ko44");
    auto &core = dynamic_cast<Ko44Core &>(kernel.Awareness());
    // Seven traps and 8 levels make 15, numbered 0 to 14, so interrupt n is exception 7 + n.
    EXPECT_EQ(core.ExceptionCount(), 15);
    EXPECT_EQ(core.FirstInterrupt(), 7);
    const std::pair<int, const char *> names[] = {
        {0, "Trap[Timeslice]"},          {1, "Trap[Stop]"},   {2, "Trap[Run]"},
        {3, "Trap[Schedule Exception]"}, {4, "Trap[Idle]"},   {5, "Trap[Illegal Instr]"},
        {6, "Trap[Breakpoint]"},         {7, "Interrupt[0]"}, {14, "Interrupt[7]"},
    };
    for (const auto &[n, name] : names)
        EXPECT_EQ(core.ExceptionName(n), name) << n;
}

TEST(C1Ko44, VectorsWithoutHandlers) {
    // Address of the vector of exception 7, the first interrupt: 0x80000024 + 28 = 0x80000040.
    const std::uint32_t vector = 0x80000024u + 4 * 7;
    // Either word in the vector means that no handler is installed, which is normal and must pass
    // without a warning.
    for (std::uint32_t word : {0x80000000u, 0x80000001u}) {
        Kernel kernel("core c1\nversion 2\ninterrupt 0\n", "c1ko44");
        kernel.target.words[vector] = word;
        auto states = kernel.States();
        EXPECT_EQ(states.count("Interrupt[0]"), 0u) << std::hex << word;
        EXPECT_EQ(kernel.target.printed, "");
    }
    Kernel unreadable("core c1\nversion 2\ninterrupt 0\n", "c1ko44");
    // With the word gone the read itself fails. The handler is left out as before, but this time a
    // warning names the exception by its number.
    unreadable.target.words.erase(vector);
    auto states = unreadable.States();
    EXPECT_EQ(states.count("Interrupt[0]"), 0u);
    EXPECT_THAT(unreadable.target.printed,
                HasSubstr("Warning: Unable to read exception vector for exception 7.\n"));
}

TEST(C1Ko44, TimerList) {
    const char *const closing =
        "         Task(s) waiting on the timer may not be displayed as timer waiting.\n";
    // Empty: the head word is the symbol's own address.
    Kernel empty("core c1\nversion 2\ntask a\n", "c1ko44");
    EXPECT_EQ(empty.States()["a"], "active");
    EXPECT_EQ(empty.target.printed, "");

    Kernel missing("core c1\nversion 2\ntask a\ntimer a\ndamage omit timer_queue\n", "c1ko44");
    EXPECT_EQ(missing.States()["a"], "active");
    // Compared in full, so the absent symbol may cause this one warning and nothing further.
    EXPECT_EQ(missing.target.printed, std::string("Warning: Symbol timer_queue not found in symbol table.\n"
                                                  "         Unable to identify head of timer list.\n") +
                                          closing);

    Kernel zero("core c1\nversion 2\ntask a\ntimer a\n", "c1ko44");
    // A head of zero is not an empty list, which would point back at the symbol itself, so it has
    // to be reported.
    zero.target.words[zero.image.symbols.at("timer_queue")] = 0;
    zero.States();
    EXPECT_EQ(zero.target.printed,
              std::string("Warning: Unable to identify first task on timer list.\n") + closing);

    // A list that never comes back to its head ends at the bound.
    ScopedEnv bound("KO44MaxLoopIterations", "20");
    Kernel cyclic("core c1\nversion 2\ntask a\ntask b\ntimer a\ntimer b\n", "c1ko44");
    // The lists link the words at descriptor + 20. Pointing b's link at a's makes a circle that
    // leaves out the head, the only place where the walk would stop.
    const std::uint32_t first = cyclic.image.tasks.at("a").descriptor + 20;
    cyclic.target.words[cyclic.image.tasks.at("b").descriptor + 20] = first;
    auto states = cyclic.States();
    // Each round adds the mark again, so only the start of the state is compared.
    EXPECT_THAT(states["a"], testing::StartsWith("active and timer waiting and timer waiting"));
    EXPECT_THAT(states["b"], testing::StartsWith("active and timer waiting and timer waiting"));
    EXPECT_THAT(
        cyclic.target.printed,
        HasSubstr(std::string("Warning: Reached maximum iteration count (swtimer list)\n") + closing));
}

TEST(C1Ko44, NestedInterrupts) {
    // The processor runs the handler of level 2, which interrupted the handler of level 1, which
    // interrupted a task.
    Kernel nested("core c1\nversion 2\ntask victim\ninterrupt 1 exec interrupted=victim\n"
                  "interrupt 2 exec nested=1\nhandling 2\n",
                  "c1ko44");
    auto tasks = nested.Tasks();
    std::string state;
    tasks.at("victim")->PrintState(state);
    EXPECT_EQ(state, "active and interrupted");
    EXPECT_THAT(Registers(*tasks.at("victim")), HasSubstr("areg = 0x000000a1\nbreg = 0x000000b1\n"));
    state.clear();
    tasks.at("Interrupt[1]")->PrintState(state);
    // A handler that was itself interrupted has no kernel state in front, so the text is the bare
    // mark.
    EXPECT_EQ(state, "interrupted");
    EXPECT_EQ(nested.target.printed, "");

    // A handler whose vector does not show it running ends the walk.
    Kernel inactive("core c1\nversion 2\ntask victim\ninterrupt 1 interrupted=victim\n"
                    "interrupt 2 exec nested=1\nhandling 2\n",
                    "c1ko44");
    // Level 1 lacks the exec mark here, so the walk from level 2 ends there and the victim behind
    // it gets no mark.
    EXPECT_EQ(inactive.States()["victim"], "active");

    // Two handlers that interrupted each other.
    ScopedEnv bound("KO44MaxLoopIterations", "20");
    Kernel cyclic(
        "core c1\nversion 2\nlevels 3\ninterrupt 1 exec nested=2\ninterrupt 2 exec nested=1\nhandling 2\n",
        "c1ko44");
    auto states = cyclic.States();
    EXPECT_EQ(states["Interrupt[1]"], "interrupted");
    // The executing handler is entered last, through IdentifyTask.
    EXPECT_EQ(states["Interrupt[2]"], "unknown state");
    // The walk goes round until the bound, but the two handlers remain two tasks.
    EXPECT_EQ(states.size(), 2u);
    EXPECT_THAT(cyclic.target.printed,
                HasSubstr("Warning: Reached maximum iteration count (interrupt nesting)\n"));
}

TEST(C1Ko44, UnreadableSoftwareProcessRecord) {
    // The record's last word is gone: the element itself is taken as the descriptor, here a record
    // whose words 1 and 2 are b's wptr and iptr.
    Kernel kernel("core c1\nversion 2\ntask a\ntask b\nsemaphore fifo_timeout waiters=a\n", "c1ko44");
    const std::uint32_t s = kernel.image.objects.at("semaphore0");
    // In interface version 2 the timeout queue's first record is found at offset 12 of the
    // semaphore.
    const std::uint32_t record = kernel.target.words.at(s + 12);
    // Takes away the fifth word of the record, which makes the plug-in fall back to reading the
    // record as a descriptor. The next two lines plant b's workspace and instruction pointer where
    // a descriptor has them.
    kernel.target.words.erase(record + 16);
    kernel.target.words[record + 4] = kernel.image.tasks.at("b").wptr;
    kernel.target.words[record + 8] = kernel.image.tasks.at("b").iptr;
    auto states = kernel.States();
    EXPECT_THAT(kernel.target.printed,
                HasSubstr("Warning: Unable to read workspace data for software process.\n"
                          "         Creating new process with tdesc == " +
                          std::to_string(record) + ".\n"));
    // The fallback marks whatever task the planted words name: b gets the mark, while a, the real
    // waiter, does not.
    EXPECT_EQ(states["a"], "active");
    EXPECT_EQ(states["b"], "active and semaphore waiting");
}

// On this core the changed iptr and the task's other values go to the plain registers. The values
// of idle stem from its place in the queue of priority 2, hence the final digit.
TEST(C1Ko44, SetTaskRegistersWritesEveryPair) {
    Kernel kernel(kC1Kernel, "c1ko44");
    auto tasks = kernel.Tasks();
    RtosTask &idle = *tasks.at("idle");
    idle.FindRegister("iptr")->value = 0x1234;
    kernel.rtos->SetTaskRegisters(&idle);
    const std::map<std::string, std::uint32_t> written = {{"iptr", 0x1234},
                                                          {"wptr", kernel.image.tasks.at("idle").wptr},
                                                          {"areg", 0xa0000002u},
                                                          {"breg", 0xb0000002u},
                                                          {"creg", 0xc0000002u}};
    for (const auto &[name, value] : written)
        EXPECT_EQ(kernel.target.registers[name], value) << name;
}

TEST(C1Ko44, Traces) {
    ScopedEnv debug("KO44Debug", "1");
    Kernel kernel("core c1\nversion 2\ntask main\nexecuting main\n", "c1ko44");
    kernel.Tasks();
    EXPECT_THAT(kernel.stdoutText, HasSubstr("c1ko44 : FindTasks\n"));
    // One unbroken pattern, so it also checks that the current process is identified inside
    // FindTasks, after the hardware step begins and before completion.
    EXPECT_THAT(kernel.stdoutText, HasSubstr("c1ko44 :   FindTasks: looking at hardware list\n"
                                             "c1ko44 : IdentifyTask(void)\n"
                                             "c1ko44 : IdentifyTask: completed\n\n"
                                             "c1ko44 : FindTasks: completed\n\n"));
}

// The C1 variant does not print channels: it answers 0 and writes nothing, where the C2 variant
// describes them. Its text for a null task also differs, without "task" before "control data".
TEST(C1Ko44Print, BadObjectsAndChannels) {
    Kernel kernel("core c1\nversion 2\ntask main\nchannel soft\n", "c1ko44");
    EXPECT_EQ(Printed(kernel, "task_t", 0), "KO/44 task: no memory allocated for control data (task_t)\n");
    kernel.target.printed.clear();
    EXPECT_EQ(kernel.rtos->Print("chan_t", kernel.image.objects.at("channel0")), 0);
    EXPECT_EQ(kernel.target.printed, "");
}

TEST(C1Ko44Print, Tasks) {
    // Priority 0x107 has bits above the low byte, so a reader that took the whole word would print
    // 263 instead of 7.
    Kernel kernel("core c1\nversion 1\ntask main priority=3 data=0x1234\ntask other priority=0x107\n"
                  "executing main\n",
                  "c1ko44");
    const mkkernel::Image::Task &main = kernel.image.tasks.at("main");
    EXPECT_EQ(Printed(kernel, "task_t", main.taskAddress),
              "KO/44 task: priority 3 iptr " + Hex(main.iptr) + " wptr " + Hex(main.wptr) +
                  " data 0x00001234\ntask wptr " + Hex(main.wptr) + " unknown state\n");
    // The priority is the low byte of descriptor word 7.
    EXPECT_THAT(Printed(kernel, "task_t", kernel.image.tasks.at("other").taskAddress),
                testing::StartsWith("KO/44 task: priority 7 iptr "));
}

TEST(C1Ko44Print, WaitingTasks) {
    // Both versions run through the same checks because the place of the queue in a semaphore
    // differs between them.
    for (int version : {1, 2}) {
        Kernel kernel("core c1\nversion " + std::to_string(version) +
                          "\ntask a\ntask b\ntask c\nsemaphore fifo waiters=a,b,c\n"
                          "semaphore fifo_timeout waiters=a,b,c\nsemaphore fifo\nsemaphore fifo_timeout\n"
                          "mqueue timeout receivers=b\n",
                      "c1ko44");
        auto line = [&](const char *task) {
            return "task wptr " + Hex(kernel.image.tasks.at(task).wptr) + " semaphore waiting";
        };
        const std::string three = "tasks waiting \n" + line("a") + "\n" + line("b") + "\n" + line("c") + "\n";
        EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore0")),
                  "KO/44 fifo semaphore: count 0 \n" + three)
            << version;
        EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore1")),
                  "KO/44 fifo timeout semaphore: count 0 \n" + three)
            << version;
        EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore2")),
                  "KO/44 fifo semaphore: count 0 \nno tasks waiting \n")
            << version;
        EXPECT_EQ(Printed(kernel, "semaphore_t", kernel.image.objects.at("semaphore3")),
                  "KO/44 fifo timeout semaphore: count 0 \nno tasks waiting \n")
            << version;
        EXPECT_THAT(Printed(kernel, "message_queue_t", kernel.image.objects.at("mqueue0")),
                    HasSubstr("tasks waiting to receive messages\ntask wptr " +
                              Hex(kernel.image.tasks.at("b").wptr) + " send message queue waiting\n"));

        // A waiter's descriptor that cannot be read, in each queue kind.
        kernel.target.words.erase(kernel.image.tasks.at("b").descriptor + 32);
        const std::string broken = "Warning: Unable to read KO/44 task descriptor data (tdesc_t) of task on "
                                   "semaphore.\n         List of tasks waiting on the semaphore may be "
                                   "incomplete.\n";
        for (const char *object : {"semaphore0", "semaphore1"})
            EXPECT_THAT(Printed(kernel, "semaphore_t", kernel.image.objects.at(object)),
                        testing::AllOf(testing::StartsWith(broken),
                                       testing::EndsWith("tasks waiting \n" + line("a") + "\n???\n")))
                << version << object;
        // A record of the timeout queue that cannot be read.
        const std::uint32_t s = kernel.image.objects.at("semaphore1");
        // The queue's first record is at offset 8 in version 1 and at offset 12 in version 2.
        const std::uint32_t record = kernel.target.words.at(s + (version == 1 ? 8 : 12));
        kernel.target.words.erase(record + 16);
        EXPECT_THAT(
            Printed(kernel, "semaphore_t", s),
            testing::StartsWith("Warning: Unable to read KO/44 workspace data " + Hex(record) + ".\n"))
            << version;
    }
}

} // namespace
