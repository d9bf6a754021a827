/*
 * Checks the debugger commands that create, list and delete address spaces, declare their memory
 * segments and registers, keep context records and save a session. Each test sends command text
 * through the fixture's front end and compares the output, error or result number that comes back,
 * mostly as exact text. Commands within a test build on each other: space numbers, the current
 * space and register groups carry over, so adding or reordering a command changes what later lines
 * must expect. Some tests also look at the state behind the commands, through script variables,
 * Spaces() or the files written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/coredump.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"
#include "tests/tools/filesizelimit.h"

namespace {

// Runs a text through the front end from inside a command, then goes on printing and failing.
void NestedCommand() {
    // The output of this inner run must stay out of the outer command's capture; the two calls
    // after it show that capture and error reporting belong to the outer command again.
    theDebugger->Execute("register -l\n");
    DebugOutput("after\n");
    // Error 40 is the one reported as "command not valid", followed by the text given here.
    DebugError(40, "late");
}

// GoogleTest builds a new fixture object, and so a new front end, for each test. Ok gives back
// what a command printed, Fails its error text and Result its number.
class SpaceCommandsTest : public testing::Test {
  protected:
    // Runs while frontEnd still exists, since members are destroyed only after TearDown. It clears
    // the CPU types and search directories that tests set.
    void TearDown() override {
        clremovevariable("CPUType");
        ClearSearchDirectories();
    }
    std::string Ok(const std::string &text) { return frontEnd.Ok(text); }
    std::string Fails(const std::string &text) { return frontEnd.Fails(text); }
    int Result(const std::string &text) { return frontEnd.Result(text); }

    TestFrontEnd frontEnd;
};

// With no space at all, even a number that names nothing is accepted silently; once a space
// exists, the same "space 5" is an error, as the next test shows.
TEST_F(SpaceCommandsTest, SpaceBeforeAnyCoreDoesNothing) {
    EXPECT_EQ(Ok("space"), "");
    EXPECT_EQ(Ok("space 5"), "");
    EXPECT_EQ(Ok("space -a"), "");
}

TEST_F(SpaceCommandsTest, CoreMakesTheContextSpace) {
    // The command yields the number of the new space, which reaches x through the assignment and
    // spaceid because the new space becomes the current one.
    EXPECT_EQ(Result("x = core"), 0);
    EXPECT_EQ(clgetintvariable("x"), 0);
    EXPECT_EQ(clgetintvariable("spaceid"), 0);
    // The CPU type belongs after the number; none is set yet, so only the blank is printed.
    EXPECT_EQ(Ok("space"), "space 0 \nconnected to core dump\n");
    Ok("CPUType[0] = \"qp44c2\"");
    Ok("memory ram 0x80000000 0x1000 RAM");
    Ok("memory dev 0x80001000 0x100 DEVICE");
    // The end address is inclusive: 0x80000000 + 0x1000 - 1 = 0x80000fff.
    EXPECT_EQ(Ok("space"), "space 0 qp44c2 \nram RAM segment: 0x80000000 - 0x80000fff\n"
                           "dev DEVICE segment: 0x80001000 - 0x800010ff\nconnected to core dump\n");
    // A second declaration of a name replaces the first.
    Ok("memory ram 0x80002000 16 ROM");
    // The size 16 is decimal, so the segment ends at 0x8000200f. The replaced segment is now
    // listed after dev.
    EXPECT_EQ(Ok("space 0"), "space 0 qp44c2 \ndev DEVICE segment: 0x80001000 - 0x800010ff\n"
                             "ram ROM segment: 0x80002000 - 0x8000200f\nconnected to core dump\n");
    // Memory types are case-sensitive: RAM was accepted above, ram is not.
    EXPECT_EQ(Fails("memory x 0x80000000 16 ram"),
              "memory error-invalid memory attribute memory type ram not supported");
    EXPECT_EQ(Result("core"), 1);
    EXPECT_EQ(Ok("space -a"), "space 0 qp44c2 connected to core dump\nspace 1 connected to core dump\n");
    // A core dump space does not count as connected. These queries answer 0, while privateid below
    // fails for want of a target.
    EXPECT_EQ(Result("space -connected"), 0);
    EXPECT_EQ(Result("space 0 -deviceid"), 0);
    EXPECT_EQ(Fails("space 5"), "space error-unknown address space 5");
    EXPECT_EQ(Fails("privateid"),
              "privateid error-not connected - use connect command : connect to a target");
    EXPECT_EQ(Result("jtag -get"), 0);
    EXPECT_EQ(Result("jtag 0 -on -set 3 -clock -off"), 0);

    // Deletes the current space, 1. The context still names it, so a plain "space" fails instead
    // of falling back to space 0.
    Ok("space -d");
    EXPECT_EQ(Fails("space"), "space error-unknown address space 1");
    EXPECT_EQ(Ok("space -a"), "space 0 qp44c2 connected to core dump\n");
    // The emptied slot is used again.
    EXPECT_EQ(Result("core"), 1);
    // With -all the number does not limit the deletion: space 1 goes as well.
    Ok("space 0 -d -all");
    EXPECT_EQ(Ok("space -a"), "");
}

// Addresses are signed: nothing follows 0x7FFFFFFF, so a segment that would reach past it is refused
// and leaves a segment of the same name as it was.
TEST_F(SpaceCommandsTest, ASegmentMayNotRunPastTheTopOfTheAddressRange) {
    Ok("core");
    // Fills the range exactly to its end: 0x7FFFFF00 + 0x100 - 1 = 0x7FFFFFFF, the highest address
    // allowed.
    Ok("memory top 0x7FFFFF00 0x100 RAM");
    struct Case {
        const char *command, *error;
    };
    // The last bytes would be at 0x8000000F, 0x80000000 and 0x80000000, so the second and third
    // cases are too long by a single byte.
    const Case cases[] = {
        {"memory top 0x7FFFFFF0 0x20 RAM",
         "memory error-value is out of range top segment at 0x7ffffff0 with size 0x20 runs past the top of the "
         "address space"},
        {"memory top 0x7FFFFFFF 2 RAM",
         "memory error-value is out of range top segment at 0x7fffffff with size 0x2 runs past the top of the "
         "address space"},
        {"memory top 0 0x80000001 RAM",
         "memory error-value is out of range top segment at 0x00000000 with size 0x80000001 runs past the top "
         "of the address space"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Fails(c.command), c.error);
    EXPECT_EQ(Ok("space"), "space 0 \ntop RAM segment: 0x7fffff00 - 0x7fffffff\nconnected to core dump\n");
}

TEST_F(SpaceCommandsTest, ContextRecords) {
    EXPECT_EQ(Ok("context"), "");
    EXPECT_EQ(Fails("context -d"), "context error-command not valid no context to pop");
    Ok("core");
    // -n pushes a new record, and the other options of the same command fill it.
    Ok("context -n -s 0 -a 0x80000010");
    // Fields not set print as undefined, and the address prints in hexadecimal without 0x.
    EXPECT_EQ(Ok("context"), "spaceid = 0\nprogramid = undefined\ncurrent programid = undefined\n"
                             "taskid = undefined\nframeid = undefined\nlocation = undefined\n"
                             "address = 80000010\n");
    // A frame has meaning only within a task, so the record must have a task first. The failing
    // commands here push no record, as the count of pops below confirms.
    EXPECT_EQ(Fails("context -f 1"), "context error-command not valid can't set frame without task defined");
    EXPECT_EQ(Fails("context -p 3"), "context error-unknown program setting context");
    EXPECT_EQ(Fails("context -t 2"), "context error-unknown task setting context");
    EXPECT_EQ(Fails("context -s 4"), "context error-unknown address space 4");
    Ok("context -l main.c:10");
    Ok("context -n");
    // A pushed record starts empty rather than copying the one below it; -1 stands for no space.
    EXPECT_EQ(clgetintvariable("spaceid"), -1);
    EXPECT_EQ(Fails("space"), "space error-unknown address space address space not defined");
    Ok("context -d");
    EXPECT_EQ(clgetintvariable("spaceid"), 0);
    // Three pops succeed in all: two for the records pushed with -n and one for the record that
    // core left. The fourth finds nothing.
    Ok("context -d");
    Ok("context -d");
    EXPECT_EQ(Fails("context -d"), "context error-command not valid no context to pop");
    EXPECT_EQ(clgetintvariable("spaceid"), -1);
}

TEST_F(SpaceCommandsTest, RegisterDefinitionsAndListings) {
    // Argument errors come before the check for a space. The first three commands are malformed
    // and say so; "register -l" is well formed and gets as far as the missing space.
    EXPECT_EQ(Fails("register"), "register error-argument error try help register");
    EXPECT_EQ(Fails("register r1"), "register error-argument error try help register");
    EXPECT_EQ(Fails("register -a"), "register error-argument error try help register");
    EXPECT_EQ(Fails("register -l"), "register error-unknown address space address space not defined");
    Ok("core");
    // -s means halfword and -c byte access, with word as the default; -r means read-only and -w
    // write-only, with both allowed as the default.
    Ok("register r1 0x20000000 -s -r -g uart");
    EXPECT_EQ(Ok("register -l uart"), "r1(20000000) halfword accessed readonly in group uart\n");
    Ok("register iptr -cpu");
    Ok("register areg -cpu");
    Ok("register r2 0x20000004 -c -w -g uart -p showr2");
    Ok("register r3 0x20000008");
    // Registers declared with -cpu join the group cpu without -g and have no address.
    EXPECT_EQ(Ok("register -l cpu"), "iptr cpu register in group cpu\nareg cpu register in group cpu\n");
    // Without a name, -l lists the groups only, so r3, which has none, does not show.
    EXPECT_EQ(Ok("register -l"), "uart\ncpu\n");
    // With -a the registers themselves are listed in the order of their definition, whatever their
    // group.
    EXPECT_EQ(Ok("register -l -a"),
              "r1(20000000) halfword accessed readonly in group uart\n"
              "iptr cpu register in group cpu\nareg cpu register in group cpu\n"
              "r2(20000004) byte accessed writeonly in group uart display procedure showr2\n"
              "r3(20000008) word accessed readwrite\n");
    // The name after -l may be a group or a single register; an unknown one prints nothing and is
    // no error.
    EXPECT_EQ(Ok("register -l r3"), "r3(20000008) word accessed readwrite\n");
    EXPECT_EQ(Ok("register -l nothere"), "");

    // Redefinition in place, without naming a new group.
    Ok("register r1 0x20000010 -c -g cpu");
    // Nothing of the old definition survives: r1 was halfword and read-only in uart, and is now
    // byte and read-write in cpu because -r was not repeated.
    EXPECT_EQ(Ok("register -l r1"), "r1(20000010) byte accessed readwrite in group cpu\n");
    // Naming a group that does not exist yet: the group does not stay, the old line is printed.
    CommandOutput out = frontEnd.Run("register r1 0x20000020 -g timers\n");
    EXPECT_TRUE(frontEnd.failed);
    // Only the first line of the error is compared; text after a line break is ignored.
    EXPECT_EQ(frontEnd.error.substr(0, frontEnd.error.find('\n')),
              "register error-register usage error register name defined already");
    ASSERT_EQ(out.LineCount(), 1);
    EXPECT_EQ(out.lines[0], "r1(20000010) byte accessed readwrite in group cpu");
    EXPECT_EQ(Ok("register -l"), "uart\ncpu\n");

    // Without a name or -a, the deletion removes nothing.
    Ok("register -d");
    EXPECT_EQ(Ok("register -l"), "uart\ncpu\n");
    // Deleting a group deletes its registers too, so r2 goes with uart; r1 moved to cpu earlier
    // and is not affected.
    Ok("register -d uart");
    EXPECT_EQ(Ok("register -l"), "cpu\n");
    EXPECT_EQ(Ok("register -l r2"), "");
    Ok("register -d r3");
    EXPECT_EQ(Ok("register -l r3"), "");
    Ok("register -d -a");
    EXPECT_EQ(Ok("register -l -a"), "");
    EXPECT_EQ(Ok("register -l"), "");
}

TEST_F(SpaceCommandsTest, CoreLoadRunsTheScriptAndKeepsTheName) {
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("qp44-core-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The blank in the name makes the quotes in the core command necessary; dumpFile must hold the
    // name without them.
    auto script = dir / "my dump.in";
    {
        // The stream lives in its own block, so that the script is flushed and closed before core
        // reads it.
        std::ofstream out(script);
        // The script indexes CPUType by spaceid, so the new space must already be current when the
        // script runs; the listing below shows qp44c1 at space 1.
        out << "CPUType[spaceid] = \"qp44c1\"\nmemory ram 0x80000000 0x100 RAM\nregister areg -cpu\n";
    }
    Ok("core");
    EXPECT_EQ(Result("core -l \"" + script.string() + "\""), 1);
    AddressSpace *space = Spaces().Current();
    EXPECT_EQ(space->spaceid, 1);
    auto *dump = dynamic_cast<CoreDumpSpace *>(space);
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->dumpFile, script.string());
    EXPECT_EQ(Ok("space"),
              "space 1 qp44c1 \nram RAM segment: 0x80000000 - 0x800000ff\nconnected to core dump\n");
    EXPECT_EQ(Ok("register -l cpu"), "areg cpu register in group cpu\n");
    // A failing script fails the command; the space stays.
    EXPECT_NE(Fails("core -l nonexistent.in").find("cannot open \"nonexistent.in\""), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(SpaceCommandsTest, NestedExecutionGivesTheCallerItsCaptureAndErrors) {
    // The command is registered for this test alone and removed at its end.
    claddcommand("nested", NestedCommand, "nested\n");
    Ok("core");
    Ok("register r1 -cpu");
    CommandOutput out = frontEnd.Run("nested\n");
    EXPECT_TRUE(frontEnd.failed);
    // The error carries the name nested, not register, although register was the last command run
    // inside it.
    EXPECT_EQ(frontEnd.error.substr(0, frontEnd.error.find('\n')), "nested error-command not valid late");
    ASSERT_EQ(out.LineCount(), 1);
    EXPECT_EQ(out.lines[0], "after");
    // r1 is a CPU register, so the inner "register -l" prints the group cpu, and that goes to the
    // front end's written text instead of the capture.
    EXPECT_EQ(frontEnd.written, "cpu\n");
    clremovecommand("nested");
}

TEST_F(SpaceCommandsTest, SessionWritesSearchDirectoriesQuoted) {
    auto dir = std::filesystem::temp_directory_path() / ("qp44-session-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // One directory without a blank and one with: only the second may come out quoted.
    AddSearchDirectoryPath("/opt/qp44/stdcfg");
    AddSearchDirectoryPath("/home/a user/lib");
    Ok("core");
    auto file = dir / "s.cmd";
    Ok("session " + file.string());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The dump space made without a script is built again empty.
    EXPECT_EQ(text.str(), "searchpath /opt/qp44/stdcfg\nsearchpath \"/home/a user/lib\"\nspace_0 = core\n");
    // The directory "no" does not exist. Searching with rfind from position 0 tests only how the
    // message starts, leaving the system's reason open.
    EXPECT_EQ(Fails("session " + (dir / "no" / "such").string())
                  .rfind("session error-file error : can't write file", 0),
              0u);
    // A device is no session file to keep: refused by its name, before anything is written.
    if (std::filesystem::exists("/dev/full")) {
        // Writes to /dev/full fail with a full-disk error, so this message proves that the refusal
        // came from the file's type and not from a failed write.
        EXPECT_EQ(Fails("session /dev/full"),
                  "session error-file error : can't write file /dev/full: it is a device, not a regular file");
    }
    std::filesystem::remove_all(dir);
}

// A session that cannot be written whole (a full disk) is an error, and the session saved before
// stays byte for byte, with nothing left beside it.
TEST_F(SpaceCommandsTest, ASessionThatCannotBeWrittenLeavesTheOldFile) {
    auto dir = std::filesystem::temp_directory_path() / ("qp44-session-full-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "s.cmd").string(), old = "searchpath /the/old/session\n";
    // The temporary stream closes at the end of the statement, so the old session is on disk
    // before the command runs.
    std::ofstream(file) << old;
    AddSearchDirectoryPath("/opt/qp44/stdcfg");
    Ok("core");
    {
        // A limit of 0 bytes makes the write fail as a full disk would, with the system's text
        // "File too large". The block ends the limit before the checks that follow.
        FileSizeLimit limit(0);
        EXPECT_EQ(Fails("session " + file),
                  "session error-file error : can't write file " + file + ": File too large");
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), old);
    std::vector<std::string> names;
    // A temporary file left behind would show up as a second name. One name is expected, so the
    // unspecified order of the directory listing does not matter.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"s.cmd"});
    std::filesystem::remove_all(dir);
}

} // namespace
