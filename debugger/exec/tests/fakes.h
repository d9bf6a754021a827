// Test fixtures of the execution layer: a fake address space that logs what is asked of it, a fake
// kernel task, and a test event whose behaviour the test scripts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/coredump.h"
#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/symbols/statement.h"
#include "debugger/values/task.h"

// A core-dump space whose event interface logs every call (and can be made to fail), whose words
// are set by the test, and whose stopped state the test sets.
class FakeSpace : public CoreDumpSpace {
  public:
    int Set(DebugEvent *event) override {
        Log("Set", event);
        // The call is logged before this check, so a refused Set still shows in log.
        if (failSet)
            DebugError(27, "no free resource");
        return 1;
    }
    int Remove(DebugEvent *event) override {
        Log("Remove", event);
        return 1;
    }
    int Enable(DebugEvent *event) override {
        Log("Enable", event);
        // The flag lives on the event itself, so Enable and Disable change it here, while Set and
        // Remove leave it alone.
        event->enabled = 1;
        return 1;
    }
    int Disable(DebugEvent *event) override {
        Log("Disable", event);
        event->enabled = 0;
        return 1;
    }
    std::uint32_t PeekWord(std::uint32_t address, int) override {
        auto found = words.find(address);
        // An address the test did not set reads as 0, and looking it up with find does not add it
        // to words.
        return found == words.end() ? 0 : found->second;
    }
    int IsStopped() override { return stopped; }

    void Log(const char *what, DebugEvent *event) {
        log.push_back(FormatText("%s %d", what, event->eventid));
    }

    std::vector<std::string> log;
    std::map<std::uint32_t, std::uint32_t> words;
    bool failSet = false;
    int stopped = 1;
};

// A task at a fixed place. The iptr and wptr given are kept twice, in registers and in the private
// fields behind Iptr() and Wptr(), so a test that edits registers does not change what the
// accessors answer.
class FakeKernelTask : public RtosTask {
  public:
    FakeKernelTask(std::uint32_t iptr, std::uint32_t wptr, const char *taskName = "main",
                   bool canSuspend = true)
        : iptr_(iptr), wptr_(wptr), canSuspend_(canSuspend) {
        registers = {{"iptr", iptr}, {"wptr", wptr}};
        SetName(taskName);
        SetStackRange(0x1000, 0x2000);
        SetState("ready");
    }
    int SameTask(RtosTask *other) override { return other == this; }
    // Accepts whatever value it is given, so it cannot tell two tasks apart; SameTask does that,
    // by object identity.
    int Matches(std::uint32_t) override { return 1; }
    std::uint32_t Iptr() override { return iptr_; }
    std::uint32_t Wptr() override { return wptr_; }
    int CanSuspend() override { return canSuspend_; }
    void Suspend() override { suspended = true; }
    void NoOp() override {}

    bool suspended = false;

  private:
    std::uint32_t iptr_, wptr_;
    bool canSuspend_;
};

// An event whose hit answer, name and destructor the test decides.
class TestEvent : public DebugEvent {
  public:
    explicit TestEvent(AddressSpace *where, std::uint32_t at = 0x100) {
        space = where;
        low = at;
    }
    // onDestroy runs while the event's own members still exist, so a test can observe the moment
    // of deletion. An empty callback is skipped because calling an empty std::function throws.
    ~TestEvent() override {
        if (onDestroy)
            onDestroy();
    }
    int Hit(DebugTask *task) override {
        // Counted before onHit, so the callback already sees this hit in hits. hitAnswer is read
        // after it, so the callback can still change the answer to the same hit.
        ++hits;
        if (onHit)
            onHit(task);
        return hitAnswer;
    }
    int MatchesAddress(std::uint32_t address) override { return address == low; }
    // With no statement set, no location matches.
    int MatchesStatement(const ScopePath &location) override {
        return statement && SamePosition(*statement, location);
    }
    void Describe(int verbose) override {
        DebugPrintf("test event %d%s", eventid, verbose ? " (verbose)" : "");
    }
    int FormatName(char *buffer, int size) override {
        // The result is the full length of the name, which reaches or exceeds size when the text
        // was cut to fit.
        return std::snprintf(buffer, static_cast<std::size_t>(size), "test %d", eventid);
    }
    void WriteSession(const char *name, std::FILE *file) override { std::fprintf(file, "%s = test\n", name); }
    int Update() override { return updateAnswer; }
    int IsUserBreakpoint() override { return userBreakpoint; }

    std::optional<ScopePath> statement;
    int hitAnswer = 1;
    int updateAnswer = 1;
    int userBreakpoint = 0;
    int hits = 0;
    std::function<void(DebugTask *)> onHit;
    std::function<void()> onDestroy;
};
