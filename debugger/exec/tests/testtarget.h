// An in-process test target: a C2 space whose memory and registers live in the host, and whose
// execution is a script of (iptr, wptr) points and data accesses. `Go` runs along the script to the
// first point that reaches an armed code event, or to an access inside an armed data range, and
// reports that stop as the target event handler does: the task the kernel awareness names, its
// stop frames, and the hit processing of the event table. Every call of the execution and event
// interfaces is logged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "debugger/engine/coredump.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/values/task.h"

class TestTarget : public CoreDumpSpace {
  public:
    struct Point {
        std::uint32_t iptr;
        std::uint32_t wptr;
        std::uint32_t access = 0; // a data address the instruction at this point writes (0: none)
        std::uint32_t areg = 0;
    };

    // Execution.
    int Go() override {
        log.push_back("Go");
        ++goCalls;
        running = true;
        Run();
        return 1;
    }
    int Stop() override {
        log.push_back("Stop");
        Halt("stop command");
        return 1;
    }
    int Step() override {
        log.push_back("Step");
        return 1;
    }
    int IsStopped() override { return running ? 0 : 1; }
    int QueryStopped() override { return IsStopped(); }

    // Events: the armed set.
    int Set(DebugEvent *event) override {
        log.push_back(FormatText("Set %d", event->eventid));
        ++setCalls;
        if (failSet || failNextSets > 0) {
            --failNextSets;
            DebugError(38, "can't arm");
        }
        armed.insert(event);
        return 1;
    }
    int Remove(DebugEvent *event) override {
        log.push_back(FormatText("Remove %d", event->eventid));
        ++removeCalls;
        armed.erase(event);
        return 1;
    }
    int Enable(DebugEvent *event) override {
        log.push_back(FormatText("Enable %d", event->eventid));
        event->enabled = 1;
        return 1;
    }
    int Disable(DebugEvent *event) override {
        log.push_back(FormatText("Disable %d", event->eventid));
        event->enabled = 0;
        return 1;
    }
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override {
        if (device == 1)
            ++codeReads; // a direct read: the code of a step
        CoreDumpSpace::PeekBytes(address, length, buffer, device);
    }

    // Puts the processor at a point and reports a stop by the named reason, as a stop request does.
    void Halt(const char *reason) {
        running = false;
        // The stopped task takes the registers of the new stop.
        if (stoppingTask)
            stoppingTask->SetExecuting(0);
        DebugTask *task = Tasks().IdentifyCurrentTask(this);
        if (!task)
            return;
        task->Backtrace();
        task->SetStopped(reason);
        stoppingTask = task;
    }
    void MoveTo(const Point &point) {
        SetRegister("iptr", point.iptr);
        SetRegister("wptr", point.wptr);
        SetRegister("areg", point.areg);
        SetRegister("status", 0x80000000u);
    }

    // The execution Go runs along from now on.
    void Script(std::vector<Point> points) {
        script = std::move(points);
        next = 0;
    }

    std::vector<Point> script;
    std::size_t next = 0; // the script position Go continues from
    std::vector<std::string> log;
    std::set<DebugEvent *> armed;
    bool failSet = false;
    int failNextSets = 0; // the next Set calls that fail
    bool running = false;
    int goCalls = 0, setCalls = 0, removeCalls = 0, codeReads = 0;

  private:
    bool CodeHit(const DebugEvent *e, std::uint32_t iptr) const {
        auto at = static_cast<std::int32_t>(iptr);
        auto low = static_cast<std::int32_t>(e->low), high = static_cast<std::int32_t>(e->high);
        if (e->type != kEventCode || !e->enabled)
            return false;
        if (e->range && !e->inverted)
            return low <= at && at <= high;
        if (e->inverted)
            return at < low || at > high;
        return low == at;
    }
    bool DataHit(const DebugEvent *e, std::uint32_t address) const {
        auto at = static_cast<std::int32_t>(address);
        return e->enabled && e->type >= kEventRead && e->type <= kEventAccess &&
               static_cast<std::int32_t>(e->low) <= at && at <= static_cast<std::int32_t>(e->high);
    }

    // Runs along the script until a stop that is not resumed, or to its end (the target then rests).
    void Run() {
        while (running && next < script.size()) {
            const Point &point = script[next++];
            MoveTo(point);
            int kind = 0;
            std::uint32_t address = 0;
            if (std::any_of(armed.begin(), armed.end(), [&](auto *e) { return CodeHit(e, point.iptr); })) {
                kind = 1;
                address = point.iptr;
            } else if (point.access && std::any_of(armed.begin(), armed.end(),
                                                   [&](auto *e) { return DataHit(e, point.access); })) {
                kind = 2;
                address = point.access;
            }
            if (!kind)
                continue;
            running = false;
            DebugTask *task = Tasks().IdentifyCurrentTask(this);
            if (task)
                task->Backtrace();
            stoppingTask = task;
            HitResult result = Events().ProcessHit(this, task, kind, kNoHardwareId, address);
            if (!result.matched && task) {
                task->SetStopped("user breakpoint");
                theDebugger->Notify(task->DescribeStop() + " by user breakpoint\n");
            }
            if (result.resume) {
                if (task)
                    task->SetExecuting(0);
                running = true;
            }
        }
        running = false;
    }
};
