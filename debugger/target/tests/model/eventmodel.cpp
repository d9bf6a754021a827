// The event model test: seeded random sequences of what users do with events, typed into
// `qp44run -d`, against a model of the program and of the debugger's event rules that predicts
// every stop (which events report it, in which order, where) and the table that `events` lists at
// the end. The test compares the debugger's words with the model's, and checks that the space is
// still connected and that no error or warning was printed on the way.
//
// Three programs and targets:
//   eventmodel sim QASM QP44RUN MODEL.S [SEEDS [FIRST]]
//       model.s on the simulator: an endless loop through RAM-declared code and ROM, reading and
//       writing two workspace words; no debug information.
//   eventmodel unit UNITEMU UNITIMAGE QP44RUN MODEL.BOARD [SEEDS [FIRST]]
//       the same loop as a board script on the emulated JTAG unit: breakpoints below 0x80000100 are
//       patches, the others the debug unit's comparators.
//   eventmodel prog WINDOWSPROG QP44RUN [SEEDS [FIRST]] [-with KINDS] [-without KINDS]
//       windowsprog's program (debug information, calls main -> f -> h, a global g read and
//       written) on the simulator: breakpoints on addresses, lines and functions, watches of whole
//       and partial words, source and instruction steps, stepout, and the command kinds named by
//       the switches below.
// SEEDS sequences (default 16) from seed FIRST (default 1). On a difference the test shrinks the
// sequence to its shortest form that still differs (dropping commands while the model and the
// debugger keep disagreeing), prints the seed, that script and both transcripts, and ends with 1.
//
// Command kinds behind switches (-with / -without a comma-separated list), each off by default
// (the ctest entries turn on those each target takes):
//   restart   `restart` (the program runs again from its start, every user event re-armed)
//   load      `load windows.lku` of the program again (the start state of its entry)
//   frames    breakpoints bound to a frame of the call stack (`-f N`) and `stepout`
//   timer     a one-shot `timer` waited for while the target is stopped
//   reset     `reset` (the target back at its boot address, every user event armed again)
//   session   `session` written, the space deleted (`space -d`) and the session read back with
//             `include` (a new connection, the user's events as they were)
//   stop      `stop` typed while the target runs (breakpoints hit, steps under way, `-continue`
//             breakpoints told and run on), and `-continue` breakpoints: the stop's answer is
//             awaited by the `wait` after it, never a time; where it lands is the target's, so the
//             model runs on one instruction at a time until its lines are the debugger's (every hit
//             processed on the way as the rules say, the stop told once, at an instruction, the
//             steps under way ended), or tells the difference
//   ctrlc     Ctrl-C during the wait for a run, where `stop` is typed otherwise: the script is
//             typed at qp44run on a terminal, and SIGINT goes to qp44run alone once a timer's
//             `when` action has marked the wait from inside it (see DriveTerminal); answered as
//             the `stop` is, or, where the run stopped on its own first, by the wait itself
//   running   commands typed while the target runs, after `go` or a step and before its `wait`:
//             `restart`, `load`, `step` and `stepout` are refused ("address space not stopped",
//             "task not stopped") and leave the run as it was; breakpoints set, and events
//             enabled, disabled and deleted, change the table the run stops by (see RunChanged);
//             with `session`, the space deleted while the target runs (the run goes with it)
//   end       runs to the program's end (windowsprog's program ends the simulator): a `go`, or a
//             step still under way there, ends as the program does: the link to the simulator is
//             lost (the wait, or an asynchronous report before it, says so), the space is not
//             connected, its events are gone, and a `wait` after it has nothing to wait for
//
// The rules the model follows (those of the debugger's event table and hit processing):
// - A run executes the instruction at the position first, whatever event is set there, unless the
//   target was just (re)started at that position; after each instruction the target reports a
//   data access that a watch covers (its range overlaps the accessed word, and its kind, read,
//   write or access, fits the access), then a code breakpoint where execution goes on. Both
//   reports are processed, data first; each one walks the event table newest first.
// - An event counts a hit when it is enabled and matches; a counted event stops on its n-th hit
//   and on every hit after (a `-continue` one is told and runs on); a one-shot event goes after its
//   stop; a step goes once its stop is told, and any stop ends the steps under way (they go).
// - A source step stops at the first instruction outside its statement (into calls; `step -o`
//   over them); `step -i` after one instruction (`step -i -o` over calls); `stepout` where the
//   function returns into its caller's frame.
// - A frame is told by its base, as the program's records give it: at a function's closing `ajw`,
//   which windowsprog's records put outside the workspace block, the base is one word off and no
//   caller is found (one frame known; a frame-bound breakpoint counts there only if bound there).
// - A `stop` (or Ctrl-C) stops the run once: where the run comes to a stop of its own first (a
//   breakpoint, a one-shot breakpoint, a step's end) and stays there, that stop, told as it comes,
//   is the stop's answer, and nothing more is told ("by stop command" only where the stop itself
//   stopped the run, a `-continue` breakpoint's run included).
// - The events changed while the target runs (breakpoints set, events enabled, disabled, deleted)
//   reach it where the run has come to; a report of the target's is processed when the run is
//   waited for, against the table as the changes left it: one of an event since deleted or
//   disabled is claimed by nothing and stops nothing, and the run goes on to where the changed
//   table stops it.
// Nothing waits on a time: every `go` and `step` is followed by `wait`, which the model knows
// ends.
#include "platform/os/process.h"
#include "debugger/target/tests/unitaddress.h"
#include "tests/tools/windowsprog/windowsprog.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// ---- The machines: what the program does, one instruction at a time ----

struct Access {
    std::uint32_t address; // the accessed word
    bool write;
};

struct Executed {
    std::vector<Access> accesses;
    bool ended = false; // the program ended (the simulator's exit operation)
};

class Machine {
  public:
    virtual ~Machine() = default;
    virtual std::unique_ptr<Machine> Clone() const = 0;
    virtual std::uint32_t Iptr() const = 0;
    virtual std::uint32_t Wptr() const = 0;
    virtual Executed Step() = 0;
    // The calls under way, outermost first: where each returns to and the caller's wptr there.
    struct Call {
        std::uint32_t returnIptr;
        std::uint32_t callerWptr;
    };
    virtual const std::vector<Call> &Calls() const = 0;
    // Where a step over the instruction at the position goes on (calls passed over).
    virtual bool AtCall() const = 0;
};

// A script of instructions in order: each one at its address, with the words it reads and writes;
// after the last one the script goes on at the loop's start.
struct ScriptedInstruction {
    std::uint32_t address;
    std::optional<std::uint32_t> reads;
    std::optional<std::uint32_t> writes;
};

class ScriptMachine : public Machine {
  public:
    ScriptMachine(const std::vector<ScriptedInstruction> &program, std::size_t loopStart)
        : program_(program), loopStart_(loopStart) {}
    std::unique_ptr<Machine> Clone() const override { return std::make_unique<ScriptMachine>(*this); }
    std::uint32_t Iptr() const override { return program_[position_].address; }
    std::uint32_t Wptr() const override { return 0; }
    Executed Step() override {
        Executed done;
        const ScriptedInstruction &i = program_[position_];
        if (i.reads)
            done.accesses.push_back({*i.reads, false});
        if (i.writes)
            done.accesses.push_back({*i.writes, true});
        position_ = position_ + 1 < program_.size() ? position_ + 1 : loopStart_;
        return done;
    }
    const std::vector<Call> &Calls() const override { return calls_; }
    bool AtCall() const override { return false; }

  private:
    std::vector<ScriptedInstruction> program_;
    std::size_t loopStart_;
    std::size_t position_ = 0;
    std::vector<Call> calls_;
};

// A C2 processor for the few instructions windowsprog's program uses, on the bytes of its image:
// the direct functions with their prefixes, `add`, `ret` and the simulator's exit operation.
class C2Machine : public Machine {
  public:
    C2Machine(std::map<std::uint32_t, std::uint8_t> bytes, std::uint32_t iptr, std::uint32_t wptr)
        : bytes_(std::move(bytes)), iptr_(iptr), wptr_(wptr) {}
    std::unique_ptr<Machine> Clone() const override { return std::make_unique<C2Machine>(*this); }
    std::uint32_t Iptr() const override { return iptr_; }
    std::uint32_t Wptr() const override { return wptr_; }
    const std::vector<Call> &Calls() const override { return calls_; }

    struct Decoded {
        int function;
        std::int32_t operand;
        std::uint32_t next;
    };
    Decoded Decode(std::uint32_t at) const {
        std::uint32_t operand = 0;
        for (;;) {
            const std::uint8_t byte = ByteAt(at++);
            const int function = byte >> 4;
            operand |= byte & 0xFu;
            if (function == 0x2) // pfix
                operand <<= 4;
            else if (function == 0x6) // nfix
                operand = ~operand << 4;
            else
                return {function, static_cast<std::int32_t>(operand), at};
        }
    }
    bool AtCall() const override { return Decode(iptr_).function == 0x9; }

    Executed Step() override {
        Executed done;
        const Decoded d = Decode(iptr_);
        std::uint32_t next = d.next;
        const std::uint32_t n = static_cast<std::uint32_t>(d.operand);
        auto push = [&](std::uint32_t v) {
            c_ = b_;
            b_ = a_;
            a_ = v;
        };
        auto pop = [&] {
            a_ = b_;
            b_ = c_;
        };
        switch (d.function) {
        case 0x0: // j
            next += n;
            break;
        case 0x1: // ldlp
            push(wptr_ + 4 * n);
            break;
        case 0x3: // ldnl
            a_ = Read(a_ + 4 * n, &done);
            break;
        case 0x4: // ldc
            push(n);
            break;
        case 0x5: // ldnlp
            a_ += 4 * n;
            break;
        case 0x7: // ldl
            push(Read(wptr_ + 4 * n, &done));
            break;
        case 0x8: // adc
            a_ += n;
            break;
        case 0x9: { // call
            const std::uint32_t caller = wptr_;
            wptr_ -= 16;
            Write(wptr_, next, &done);
            Write(wptr_ + 4, a_, &done);
            Write(wptr_ + 8, b_, &done);
            Write(wptr_ + 12, c_, &done);
            a_ = next;
            calls_.push_back({next, caller});
            next += n;
            break;
        }
        case 0xA: // cj
            if (a_ == 0)
                next += n;
            else
                pop();
            break;
        case 0xB: // ajw
            wptr_ += 4 * n;
            break;
        case 0xC: // eqc
            a_ = a_ == n ? 1 : 0;
            break;
        case 0xD: // stl
            Write(wptr_ + 4 * n, a_, &done);
            pop();
            break;
        case 0xE: // stnl
            Write(a_ + 4 * n, b_, &done);
            a_ = c_;
            break;
        case 0xF:           // opr
            if (n == 0x5) { // add
                a_ = b_ + a_;
                b_ = c_;
            } else if (n == 0x20) { // ret
                next = Read(wptr_, &done);
                wptr_ += 16;
                if (!calls_.empty())
                    calls_.pop_back();
            } else { // the simulator's exit operation
                done.ended = true;
            }
            break;
        default:
            done.ended = true;
            break;
        }
        iptr_ = next;
        return done;
    }

  private:
    std::uint8_t ByteAt(std::uint32_t address) const {
        auto word = words_.find(address & ~3u);
        if (word != words_.end())
            return static_cast<std::uint8_t>(word->second >> (8 * (address & 3u)));
        auto byte = bytes_.find(address);
        return byte == bytes_.end() ? 0 : byte->second;
    }
    std::uint32_t Read(std::uint32_t address, Executed *done) {
        done->accesses.push_back({address, false});
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | ByteAt(address + static_cast<std::uint32_t>(k));
        return value;
    }
    void Write(std::uint32_t address, std::uint32_t value, Executed *done) {
        done->accesses.push_back({address, true});
        words_[address & ~3u] = value;
    }

    std::map<std::uint32_t, std::uint8_t> bytes_;
    std::map<std::uint32_t, std::uint32_t> words_;
    std::uint32_t iptr_, wptr_;
    std::uint32_t a_ = 0, b_ = 0, c_ = 0;
    std::vector<Call> calls_;
};

// ---- What the program's debug information says of an address ----

struct Statement {
    std::uint32_t low, high;
    std::string path;     // "<main.c 16 0>"
    std::string function; // "main"
    std::string spec;     // how `break` names it ("<main.c 16>"), or empty
};

class Program {
  public:
    std::vector<Statement> statements;
    // Where the debug information misleads the frames: a function's closing `ajw`, which the
    // records put outside the function's workspace block. There the debugger takes the workspace
    // pointer, one word below the frame's own, as the frame's base, finds no caller above it, and
    // knows one frame only: the function's, frame 0.
    std::vector<std::uint32_t> framesLost;
    bool FramesLost(std::uint32_t address) const {
        return std::find(framesLost.begin(), framesLost.end(), address) != framesLost.end();
    }
    const Statement *At(std::uint32_t address) const {
        for (const Statement &s : statements)
            if (s.low <= address && address <= s.high)
                return &s;
        return nullptr;
    }
    std::string Location(std::uint32_t address) const {
        const Statement *s = At(address);
        return s ? s->path : Hex(address);
    }
};

// ---- The event table as the debugger keeps it ----

enum class Kind { kCode, kWatch, kStep, kStepOut, kFrameDone };
enum class Watch { kRead, kWrite, kAccess };

struct Event {
    int id = 0;
    Kind kind = Kind::kCode;
    std::uint32_t address = 0; // code address, or where a stepout stops
    std::uint32_t high = 0;    // a watch's range
    Watch watch = Watch::kWrite;
    std::string expression;                    // a watch given by the variable's name
    std::uint32_t rangeLow = 0, rangeHigh = 0; // a step's code
    bool over = false, instruction = false;    // a step's mode
    int depth = 0;                             // calls under way where a step started
    std::optional<std::uint32_t> wptr;         // a stepout's or a frame's workspace
    int frame = -1;                            // a breakpoint bound to that frame
    bool frameLost = false;                    // bound where the frames were lost (see Program)
    int owner = -1;                            // the breakpoint whose frame's return a kFrameDone waits for
    bool unit = false;                         // a code breakpoint asked of the debug unit (-h)
    bool enabled = true;
    bool oneShot = false;
    bool continueAfter = false; // told at each hit, the target running on
    int count = 1;
    bool complete = false; // a step that ended
    bool User() const { return kind == Kind::kCode || kind == Kind::kWatch; }
};

struct Target {
    const char *name;
    const char *connection; // the target's name in the debugger
    bool steps;             // instruction steps (the code is real instructions, decoded by the debugger)
    // How many watches and ROM breakpoints may be in the table at once (the debug unit's resources);
    // 0 for no bound.
    int watches;
    int romBreakpoints;
    std::uint32_t romFrom; // code from here is ROM (the debug unit's breakpoints)
    // A breakpoint is hit when the processor executes it (a patch) or fetches it (a comparator),
    // not when the instruction before it ends: a `stop` may be served in between, and the target
    // then stands on the breakpoint's address with its hit not reported (a run from there executes
    // that instruction first, as from any stop). On the simulator the breakpoints are tested at
    // the end of each instruction, before a request is looked at.
    bool stopBeforeHit = false;
    // Where a stop is reported by a line that spans several instructions, the run prints the
    // instruction pointer after the stop's answer: where the stop came decides what follows.
    bool revealsStop = false;
    // Whether the breakpoint takes one of the debug unit's code resources: in ROM, or asked for.
    bool OnUnit(const Event &e) const {
        return romBreakpoints && e.kind == Kind::kCode && (e.unit || e.address >= romFrom);
    }
};

class Model {
  public:
    Model(const Target &target, const Program &program, std::unique_ptr<Machine> machine)
        : target_(target), program_(program), machine_(std::move(machine)) {}
    Model(const Model &other)
        : target_(other.target_), program_(other.program_), machine_(other.machine_->Clone()),
          events_(other.events_), atStart_(other.atStart_), ended_(other.ended_), lost_(other.lost_) {}
    // Takes the other's state (of the same target and program).
    void Adopt(const Model &other) {
        machine_ = other.machine_->Clone();
        events_ = other.events_;
        atStart_ = other.atStart_;
        ended_ = other.ended_;
        lost_ = other.lost_;
    }

    Machine &M() { return *machine_; }
    const Machine &M() const { return *machine_; }
    const Program &Prog() const { return program_; }
    bool Ended() const { return ended_; }

    int FreeId() const {
        for (int id = 0;; ++id)
            if (!Find(id))
                return id;
    }
    Event *Find(int id) {
        for (Event &e : events_)
            if (e.id == id)
                return &e;
        return nullptr;
    }
    const Event *Find(int id) const {
        for (const Event &e : events_)
            if (e.id == id)
                return &e;
        return nullptr;
    }
    void Add(Event e) { events_.insert(events_.begin(), e); }
    // A breakpoint bound to a frame takes the event that waits for that frame's return with it.
    void Remove(int id) {
        events_.erase(std::remove_if(events_.begin(), events_.end(),
                                     [id](const Event &e) { return e.id == id || e.owner == id; }),
                      events_.end());
    }
    std::vector<Event> &Events() { return events_; }
    const std::vector<Event> &Events() const { return events_; }

    // The program starts again from the machine given (restart, reset, or the start state of a
    // load): every event but the user's goes with the run it belonged to, the user's stay as they
    // are.
    // A breakpoint bound to a frame of the old run cannot be found again: when enabled, it is
    // said, newest first, and disabled (a disabled one has nothing more to say).
    // A session read back into a new connection, after the space was deleted: the target starts
    // afresh; the user's events come back oldest first, each with the lowest free id (so numbered
    // from 0 in the order they had), enabled or disabled, one-shot and counted as they were; a
    // session line names no frame, so a breakpoint bound to one comes back unbound.
    void Restore(std::unique_ptr<Machine> machine, std::vector<Event> saved) {
        machine_ = std::move(machine);
        std::sort(saved.begin(), saved.end(), [](const Event &a, const Event &b) { return a.id < b.id; });
        events_.clear();
        for (Event &e : saved) {
            e.id = FreeId();
            e.frame = -1;
            e.frameLost = false;
            Add(e);
        }
        atStart_ = true;
        ended_ = false;
    }
    std::vector<Event> UserEvents() const {
        std::vector<Event> user;
        std::copy_if(events_.begin(), events_.end(), std::back_inserter(user),
                     [](const Event &e) { return e.User(); });
        return user;
    }

    std::vector<std::string> Restart(std::unique_ptr<Machine> machine) {
        machine_ = std::move(machine);
        events_.erase(
            std::remove_if(events_.begin(), events_.end(), [](const Event &e) { return !e.User(); }),
            events_.end());
        std::vector<std::string> warnings;
        for (Event &e : events_)
            if (e.frame >= 0 && e.enabled) {
                warnings.push_back("warning: can't update event " + std::to_string(e.id));
                e.enabled = false;
            }
        atStart_ = true;
        ended_ = false;
        return warnings;
    }

    // The target runs on; the notifications of the stop it comes to, or "ended" when the program
    // ends first, or "never" when it never stops.
    // The lines told before the program's end, in *told.
    std::vector<std::string> Run(std::vector<std::string> *told = nullptr) {
        std::vector<std::string> lines;
        if (StartReport(&lines))
            return lines;
        for (int guard = 0; guard < 20000; ++guard) {
            if (StepOnce(&lines)) {
                if (told)
                    *told = lines;
                return ended_ ? std::vector<std::string>{"ended"} : lines;
            }
        }
        return {"never"};
    }
    // Where the target was (re)started, a breakpoint there is reported at once: true when it
    // stopped the target. Steps count from the first instruction run.
    bool StartReport(std::vector<std::string> *lines) {
        if (!atStart_)
            return false;
        atStart_ = false;
        if (CodeReport(machine_->Iptr(), lines, true)) {
            EndSteps();
            return true;
        }
        return false;
    }
    // One instruction and the reports after it: true when the target stopped (or the program
    // ended).
    // Without the code report (codeReport false): the instruction and its data report only, the
    // target standing on the next one as a `stop` served before that one's hit leaves it.
    bool StepOnce(std::vector<std::string> *lines, bool codeReport = true) {
        const Executed done = machine_->Step();
        if (done.ended) {
            ended_ = true;
            return true;
        }
        return Report(done, lines, codeReport);
    }
    // A run during which the user's events change (commands typed after the run began, the
    // change given as a function of the model): the change reaches the target after `at`
    // instructions, or sooner, where the target comes to a report of the table it runs with and
    // stands there. The debugger processes a report when it waits for the run, after the commands:
    // against the table as they left it. A report that no event of that table claims (a
    // breakpoint deleted or disabled since the target met it) stops nothing; the target runs on.
    // The lines of the stop, or "ended" or "never" as Run says; *reached tells whether the change
    // came before `at` (every later `at` plays the same).
    std::vector<std::string> RunChanged(int at, const std::function<void(Model &)> &change, bool *reached) {
        std::vector<std::string> lines;
        bool changed = false;
        *reached = false;
        auto apply = [&](bool early) {
            if (changed)
                return;
            changed = true;
            *reached = early;
            change(*this);
        };
        if (at == 0)
            apply(false);
        else if (atStart_ && ReportsCode(machine_->Iptr(), true))
            apply(true);
        if (StartReport(&lines))
            return lines;
        for (int n = 1; n <= 20000; ++n) {
            const Executed done = machine_->Step();
            if (done.ended) {
                ended_ = true;
                return {"ended"};
            }
            if (!changed && (n >= at || Reports(done)))
                apply(n < at);
            if (Report(done, &lines))
                return lines;
        }
        return {"never"};
    }
    // Whether the target reports after the instruction done: an enabled event that fits the
    // access or the place, whatever its count or frame make of the report.
    bool Reports(const Executed &done) const {
        return std::any_of(done.accesses.begin(), done.accesses.end(), [&](const Access &a) { return WatchArmed(a); }) ||
               ReportsCode(machine_->Iptr(), false);
    }
    bool ReportsCode(std::uint32_t at, bool breakpointsOnly) const {
        return std::any_of(events_.begin(), events_.end(), [&](const Event &e) {
            if (!e.enabled || e.complete || (breakpointsOnly && e.kind != Kind::kCode))
                return false;
            switch (e.kind) {
            case Kind::kCode:
                return e.address == at;
            case Kind::kFrameDone:
                return e.address == at && machine_->Wptr() == *e.wptr;
            case Kind::kStep:
            case Kind::kStepOut:
                return StepDone(e, at);
            default:
                return false;
            }
        });
    }
    // The program ended the simulator: the link to it is lost, and the space's events with it.
    void LoseLink() {
        events_.clear();
        lost_ = true;
        ended_ = false;
    }
    bool Lost() const { return lost_; }
    // The reports after one instruction (see StepOnce).
    bool Report(const Executed &done, std::vector<std::string> *lines, bool codeReport = true) {
        bool stops = false;
        for (const Access &a : done.accesses)
            if (WatchArmed(a)) {
                stops = DataReport(a, lines);
                break;
            }
        if (codeReport)
            stops = CodeReport(machine_->Iptr(), lines) || stops;
        if (stops)
            EndSteps();
        return stops;
    }
    // The answer to a `stop` (the target stands where it is; the steps under way end with it).
    std::string StopText() const {
        return "task 0 \"unknown\" stopped at " + program_.Location(machine_->Iptr()) + " by stop command";
    }

  private:
    static bool Fits(const Event &e, const Access &a) {
        return e.kind == Kind::kWatch && e.address <= a.address + 3 && a.address <= e.high &&
               (e.watch == Watch::kAccess || (e.watch == Watch::kWrite) == a.write);
    }
    bool WatchArmed(const Access &a) const {
        return std::any_of(events_.begin(), events_.end(),
                           [&](const Event &e) { return e.enabled && Fits(e, a); });
    }
    // Where a step or stepout event stops.
    bool StepDone(const Event &e, std::uint32_t at) const {
        if (e.kind == Kind::kStepOut)
            return at == e.address && machine_->Wptr() == *e.wptr;
        const int depth = static_cast<int>(machine_->Calls().size());
        if (e.instruction)
            return !e.over || depth <= e.depth;
        return (at < e.rangeLow || at > e.rangeHigh) && (!e.over || depth <= e.depth);
    }
    // A breakpoint bound to a frame counts where that frame is the innermost one of the call
    // stack, wherever its function has moved the workspace pointer since it began: the frame of
    // call depth `frame` (main's, the outermost, is never entered again). The debugger tells the
    // frame by its base: where the frames are lost that base is one word off, so a breakpoint bound
    // there counts only where they are lost again at that depth, and one bound elsewhere never
    // counts there.
    bool Qualifies(const Event &e) const {
        if (e.frame < 0)
            return true;
        return static_cast<int>(machine_->Calls().size()) == e.frame &&
               program_.FramesLost(machine_->Iptr()) == e.frameLost;
    }

    bool Hit(Event &e, std::vector<int> *gone, std::vector<std::string> *lines) {
        if (!Qualifies(e))
            return false;
        if (e.count != 0 && --e.count != 0)
            return false;
        if (e.oneShot)
            gone->push_back(e.id);
        if (e.continueAfter) {
            // Told, and the target runs on.
            lines->push_back("Notification: task 0 \"unknown\" hit event at " +
                             program_.Location(machine_->Iptr()) + " by breakpoint " + std::to_string(e.id));
            return false;
        }
        // A step leaves the table once its stop is told.
        if (e.kind == Kind::kStep)
            gone->push_back(e.id);
        lines->push_back("task 0 \"unknown\" stopped at " + program_.Location(machine_->Iptr()) + " by " +
                         (e.User() ? "breakpoint " + std::to_string(e.id) : std::string("step completion")));
        return true;
    }
    bool DataReport(const Access &a, std::vector<std::string> *lines) {
        bool stopped = false;
        std::vector<int> gone;
        for (Event &e : events_)
            if (e.enabled && Fits(e, a))
                stopped = Hit(e, &gone, lines) || stopped;
        for (int id : gone)
            Remove(id);
        return stopped;
    }
    bool CodeReport(std::uint32_t at, std::vector<std::string> *lines, bool breakpointsOnly = false) {
        bool stopped = false;
        std::vector<int> gone;
        for (Event &e : events_) {
            if (!e.enabled || e.complete || (breakpointsOnly && e.kind != Kind::kCode))
                continue;
            if (e.kind == Kind::kFrameDone) {
                // The bound frame returned into its caller: the breakpoint goes, and the run goes
                // on.
                if (!breakpointsOnly && e.address == at && machine_->Wptr() == *e.wptr)
                    gone.push_back(e.owner);
                continue;
            }
            if (e.kind == Kind::kCode ? e.address != at : e.kind == Kind::kWatch || !StepDone(e, at))
                continue;
            stopped = Hit(e, &gone, lines) || stopped;
        }
        for (int id : gone)
            Remove(id);
        return stopped;
    }
  public:
    // A stop ends the steps under way: they leave the table.
    void EndSteps() {
        events_.erase(std::remove_if(events_.begin(), events_.end(),
                                     [](const Event &e) { return e.kind == Kind::kStepOut || e.kind == Kind::kStep; }),
                      events_.end());
    }

  private:

    const Target &target_;
    const Program &program_;
    std::unique_ptr<Machine> machine_;
    std::vector<Event> events_; // newest first
    bool atStart_ = false;
    bool ended_ = false;
    bool lost_ = false;
};

std::string Describe(const Event &e, const Program &program) {
    std::string words = std::string(e.enabled ? "" : "disabled ") + (e.oneShot ? "oneshot " : "") +
                        (e.continueAfter ? "continue " : "");
    switch (e.kind) {
    case Kind::kCode: {
        std::string text = words + "code breakpoint " + std::to_string(e.id);
        if (const Statement *s = program.At(e.address))
            text += " at " + s->path + " in " + s->function;
        return text + " address " + Hex(e.address);
    }
    case Kind::kWatch: {
        static const char *const kWords[] = {"read ", "write ", "access "};
        std::string text =
            words + "data " + kWords[static_cast<int>(e.watch)] + "breakpoint " + std::to_string(e.id);
        if (!e.expression.empty())
            text += " on " + e.expression + " <main.c 5 0>";
        return text + " range " + Hex(e.address) + " - " + Hex(e.high);
    }
    case Kind::kStep:
        return words + "steprange " + std::to_string(e.id) + " " + Hex(e.rangeLow) + "-" + Hex(e.rangeHigh);
    case Kind::kStepOut:
        return words + "stepout " + std::to_string(e.id) + " " + Hex(e.address);
    case Kind::kFrameDone:
        return words + "frame completion breakpoint " + std::to_string(e.id) + " " + Hex(e.address) +
               " for event " + std::to_string(e.owner) + " wsrange " + Hex(*e.wptr) + "-" + Hex(*e.wptr);
    }
    return {};
}

// ---- What a generator may use ----

struct Switches {
    bool restart = false;
    bool load = false;
    bool frames = false;
    bool timer = false;
    bool reset = false;
    bool session = false;
    bool stop = false;
    bool ctrlc = false;
    bool running = false;
    bool end = false;
    // Runs may be interrupted (a `stop` typed, or Ctrl-C during the wait).
    bool Interrupts() const { return stop || ctrlc; }
};

// The wait that Ctrl-C interrupts: a one-shot timer's `when` action writes the mark "ctrlc" from
// inside the wait, which the harness waits for before it sends SIGINT to the debugger. The wait is
// for an id that no event holds: only the interrupt, or a stop of the target, ends it.
// The unit's refusal of an event it has no comparator for.
const char kUnitResourceText[] = "cannot add breakpoint: resource in use or not available";
const char kCtrlCWait[] = "timer -c 10 -o; when (3000) { write (\"ctrl\" + \"c\") }; wait 2999";
const char kCtrlCMark[] = "ctrlc";
const char kCtrlCTimerLine[] = "oneshot timer event 3000 period 10 milliseconds";

// Where code breakpoints may go, how they are named, and where the watched words lie.
struct Places {
    std::vector<std::uint32_t> code;                          // instruction addresses
    std::vector<std::pair<std::string, std::uint32_t>> named; // functions and statements by name
    std::vector<std::uint32_t> words;                         // words the program reads or writes
    std::optional<std::string> wordName;                      // the variable of words[0], when named
    bool partial = false;                                     // partial-word watches
    bool accessKinds = false;                                 // read and access watches too
    int patchStride = 1;                                      // RAM breakpoints every n-th instruction
    // Code where the debug information does not tell the frames: a function's closing statement,
    // whose first instruction (the `ajw` that gives the workspace back) the program's records put
    // outside the function's workspace block. No stepout or frame-bound breakpoint starts there.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> framesUnknown;
};

// ---- One sequence: the commands typed and the lines they must print ----

struct Sequence {
    std::vector<std::string> commands;
    std::vector<std::string> expected;
};

struct Setup {
    const Target *target;
    const Program *program;
    std::function<std::unique_ptr<Machine>()> start; // the program at its start
    std::function<std::unique_ptr<Machine>()> entry; // the start state a `load` gives, when any
    Places places;
    Switches switches;
    std::string loadPath; // the linked unit `load` names
};

// Whether the debugger can tell the task's frames where the program stands.
bool FramesKnown(const Setup &setup, const Model &model) {
    const std::uint32_t at = model.M().Iptr();
    return std::none_of(setup.places.framesUnknown.begin(), setup.places.framesUnknown.end(),
                        [at](const auto &range) { return range.first <= at && at <= range.second; });
}

// Parses a number as the commands write it.
std::uint32_t Number(const std::string &text) {
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0));
}

// Where the lines of a stop fit in more than one place (a counted breakpoint's hits are not told, so
// the same stop may come a loop later), which of those places each stop played against the
// debugger's answers takes: the first unless asked otherwise (see Play).
struct Choices {
    std::vector<std::size_t> take; // by the stops in their order: which fitting place
    std::size_t met = 0;           // the stops played
    bool missing = false;          // a stop had fewer fitting places than asked
};

// With the debugger's kept lines (actual), a `stop` typed while the target runs is played where the
// debugger says it came: the model runs on one instruction at a time, with every report, until its
// lines and the stop's answer are the debugger's (without them, or when none are, at once).
bool PlayInto(const Setup &setup, const std::vector<std::string> &commands, Model *model,
              std::vector<std::string> *out, const std::vector<std::string> *actual = nullptr,
              Choices *choices = nullptr) {
    const Program &program = *setup.program;
    int timers = 0;
    bool stopped = false;                    // the target stopped once: there is a task to step
    bool running = false;                    // a run waits for its `wait`
    bool atBoot = false;                     // reset and not run since
    // The debug unit has comparators for as many watches as the generator puts in the table: played
    // against the debugger's answers, the table may come to need more (a one-shot event went where
    // the generator's did not, and the ids after it moved), and the unit refuses an enabled watch
    // beyond them (a disabled one holds none). Its code comparators are more than the bound.
    auto refusedByUnit = [&](const Event &e) {
        const int bound = setup.target->watches;
        if (!actual || !bound || e.kind != Kind::kWatch || !e.enabled)
            return false;
        return std::count_if(model->Events().begin(), model->Events().end(), [&](const Event &x) {
                   return x.kind == Kind::kWatch && x.enabled && x.id != e.id;
               }) >= bound;
    };
    bool loaded = false;                     // a program was loaded: restart loads it again
    std::optional<std::vector<Event>> saved; // the events of the session written last
    bool deleted = false;                    // the space was deleted, the session not yet read back
    bool savedLoaded = false;                // the session written last holds that `load`
    bool stopTyped = false;                  // a `stop` was typed while the target ran
    bool refused = false;                    // the debugger refused the last run: still stopped
    std::vector<std::string> changes;        // event commands typed while the target runs
    std::optional<Model> changed;            // the table as those commands left it, when typed
    bool restarted = false;                  // the run is a restart's: the task stopped before is gone
    for (const std::string &command : commands) {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        std::vector<std::string> args;
        for (std::string w; words >> w;) {
            // A statement is one argument: "<main.c 14>".
            if (w[0] == '<' && w.back() != '>') {
                std::string rest;
                std::getline(words, rest, '>');
                w += rest + ">";
            }
            args.push_back(w);
        }
        if (model->Ended())
            return false;
        // A timer is waited for at once: where another command comes first, the timer's end is
        // the target's timing.
        if (timers && verb != "wait")
            return false;
        if (model->Lost()) {
            // The program ended the simulator: the space is not connected, nothing runs.
            if (verb == "wait")
                out->push_back("wait error-operation not available : nothing to wait for");
            else if (verb == "go" || verb == "step" || verb == "stepout" || verb == "restart" || verb == "load")
                out->push_back(verb + " error-command not valid address space not connected");
            else
                return false;
            continue;
        }
        if (running && setup.switches.running) {
            // A command that starts the target or sets it anew needs it stopped, and a step a
            // stopped task to step from: refused, the run goes on as it was.
            if (verb == "restart" || verb == "load") {
                out->push_back(verb + " error-address space not stopped ");
                continue;
            }
            if (verb == "step" || verb == "stepout") {
                // Before the first stop no task is known to step; a restart's run has left the
                // task of the stop before it behind (the task the context names is gone).
                out->push_back(verb + (!stopped     ? " error-unknown task task not defined"
                                       : restarted ? " error-unknown task 0"
                                                   : " error-task not stopped can only step stopped tasks"));
                continue;
            }
            // The table changes at once, as the command's lines say; the run meets the change
            // where it has come to (see RunChanged, played at the wait).
            if (verb == "break" || verb == "disable" || verb == "enable" || verb == "delete" || verb == "events") {
                if (command.find(" -f ") != std::string::npos || stopTyped)
                    return false;
                if (!changed)
                    changed.emplace(*model);
                if (!PlayInto(setup, {command}, &*changed, out))
                    return false;
                changes.push_back(command);
                continue;
            }
        }
        if (verb == "include") {
            // The session read back: a new space connected to a new target.
            if (!deleted || !saved)
                return false;
            // The session's lines make the programs again in their order: when one was loaded,
            // its `load` leaves the target in the start state of its entry.
            model->Restore(savedLoaded ? setup.entry() : setup.start(), *saved);
            std::vector<Event> listed = model->Events();
            for (auto e = listed.rbegin(); e != listed.rend(); ++e)
                out->push_back(Describe(*e, program));
            deleted = false;
            loaded = savedLoaded;
            stopped = false;
            atBoot = false;
            continue;
        }
        if (deleted)
            return false; // nothing but the session goes without a space
        if (verb == "session") {
            if (running)
                return false;
            saved = model->UserEvents();
            savedLoaded = loaded;
            continue;
        }
        if (verb == "space") {
            // space -d: the space goes with its events and its target, a run under way with them
            // (nothing is told of it).
            if (running && (!setup.switches.running || stopTyped || !changes.empty()))
                return false;
            running = false;
            deleted = true;
            continue;
        }
        if ((verb == "step" || verb == "stepout" || command.find(" -f ") != std::string::npos) && !stopped)
            return false;
        // At the boot address no frame is known: only an instruction step goes from there.
        if (atBoot && ((verb == "step" && command.find(" -i") == std::string::npos) || verb == "stepout" ||
                       command.find(" -f ") != std::string::npos))
            return false;
        // The generator names no frame where the program's records mislead the debugger; played
        // against the debugger's answers, a stop may have come there (the model knows what the
        // debugger makes of its frames: see Program).
        if ((verb == "stepout" || command.find(" -f ") != std::string::npos) && !actual &&
            !FramesKnown(setup, *model))
            return false;
        if (verb == "break") {
            Event e;
            e.id = model->FreeId();
            int unknownFrame = -1; // a frame the debugger does not know where the target stands
            const std::string &what = args[0];
            bool named = false;
            if (what[0] == '0') {
                e.address = Number(what);
            } else {
                for (const auto &n : setup.places.named)
                    if (n.first == what) {
                        e.address = n.second;
                        named = true;
                    }
                if (!named) {
                    if (!setup.places.wordName || what != *setup.places.wordName)
                        return false;
                    e.expression = what;
                    e.address = setup.places.words[0];
                }
            }
            for (std::size_t k = 1; k < args.size(); ++k) {
                const std::string &o = args[k];
                if (o == "-r" || o == "-w" || o == "-a") {
                    e.kind = Kind::kWatch;
                    e.watch = o == "-r" ? Watch::kRead : o == "-w" ? Watch::kWrite : Watch::kAccess;
                } else if (o == "-l") {
                    e.high = e.address + Number(args[++k]) - 1;
                } else if (o == "-h") {
                    e.unit = true;
                } else if (o == "-o") {
                    e.oneShot = true;
                } else if (o == "-c") {
                    e.count = static_cast<int>(Number(args[++k]));
                } else if (o == "-disabled") {
                    e.enabled = false;
                } else if (o == "-continue") {
                    e.continueAfter = true;
                } else if (o == "-f") {
                    // A frame of the call stack: 0 is main's, the outermost; each call adds one.
                    // Where the frames are lost, the debugger knows the innermost one only, as
                    // frame 0.
                    e.frame = static_cast<int>(Number(args[++k]));
                    const int depth = static_cast<int>(model->M().Calls().size());
                    e.frameLost = program.FramesLost(model->M().Iptr());
                    if (e.frame > (e.frameLost ? 0 : depth)) {
                        // Played against the debugger's answers, the stop may have come at a
                        // shallower call, or where the frames are lost: the frame is refused.
                        if (!actual)
                            return false;
                        unknownFrame = e.frame;
                    }
                    if (e.frameLost)
                        e.frame = depth;
                }
            }
            if (unknownFrame >= 0) {
                out->push_back("break error-unknown frame " + std::to_string(unknownFrame));
                continue;
            }
            // The debug unit's resources: more than the bound in the table is not generated. Played
            // against the debugger's answers, the table may hold more than the generator saw (the
            // stops came elsewhere, other one-shot events went): the unit has comparators for more
            // than the bound, and the debugger's lines say what it did with them.
            const Target &target = *setup.target;
            auto held = [&](auto which) {
                return std::count_if(model->Events().begin(), model->Events().end(), which);
            };
            if (!actual && e.kind == Kind::kWatch && target.watches &&
                held([](const Event &x) { return x.kind == Kind::kWatch; }) >= target.watches)
                return false;
            if (!actual && target.OnUnit(e) &&
                held([&](const Event &x) { return target.OnUnit(x); }) >= target.romBreakpoints)
                return false;
            if (e.frame > 0 && !e.frameLost) {
                // The event that waits for the bound frame's return into its caller is made first
                // (it takes the lower id); it ends the breakpoint there.
                const Machine::Call &call = model->M().Calls()[static_cast<std::size_t>(e.frame - 1)];
                Event done;
                done.id = e.id;
                done.kind = Kind::kFrameDone;
                done.oneShot = true;
                done.address = call.returnIptr;
                done.wptr = call.callerWptr;
                model->Add(done);
                e.id = model->FreeId();
                model->Events().front().owner = e.id;
            }
            if (refusedByUnit(e)) {
                out->push_back("break error-kernel error : " + std::string(kUnitResourceText));
                continue;
            }
            model->Add(e);
            out->push_back(Describe(e, program));
            continue;
        }
        if (verb == "go" || verb == "step" || verb == "stepout" || verb == "restart") {
            if (running)
                return false;
            running = true;
            if (verb != "step")
                atBoot = false;
            restarted = verb == "restart";
            if (verb == "restart") {
                // Restart loads every program of the space again: a program `load` brought in
                // gets its start state again, the entry, not the boot address.
                for (std::string &line : model->Restart(loaded ? setup.entry() : setup.start()))
                    out->push_back(line);
            } else if (verb == "step") {
                Event e;
                e.id = model->FreeId();
                e.kind = Kind::kStep;
                e.instruction = std::find(args.begin(), args.end(), "-i") != args.end();
                e.over = std::find(args.begin(), args.end(), "-o") != args.end();
                e.depth = static_cast<int>(model->M().Calls().size());
                const std::uint32_t at = model->M().Iptr();
                const Statement *s = e.instruction ? nullptr : program.At(at);
                e.rangeLow = s ? s->low : at;
                e.rangeHigh = s ? s->high : at;
                model->Add(e);
            } else if (verb == "stepout") {
                const auto &calls = model->M().Calls();
                if ((calls.empty() || program.FramesLost(model->M().Iptr())) && actual && stopped) {
                    // Played against the debugger's answers, an earlier stop may have come in
                    // main, where the generator's came in a call, or where the frames are lost:
                    // the innermost frame has no caller the debugger knows to return to, the step
                    // out is refused and the target stays stopped.
                    out->push_back("stepout error-unknown frame 0");
                    running = false;
                    refused = true;
                    continue;
                }
                if (calls.empty())
                    return false;
                Event e;
                e.id = model->FreeId();
                e.kind = Kind::kStepOut;
                e.oneShot = true;
                e.address = calls.back().returnIptr;
                e.wptr = calls.back().callerWptr;
                model->Add(e);
            }
            continue;
        }
        if (verb == "stop" && refused) {
            out->push_back("stop error-address space already stopped ");
            continue;
        }
        if (verb == "wait" && refused) {
            // The stop found the target stopped: the wait has nothing to report.
            refused = false;
            if (setup.target->revealsStop)
                out->push_back("iptr = " + Hex(model->M().Iptr()));
            continue;
        }
        if (command == kCtrlCWait && refused) {
            // The run was refused: the timer is made, and the wait, for an id the stopped target
            // cannot give, ends at once with nothing to wait for (the prompt is back before the
            // timer's mark, so no interrupt is sent).
            refused = false;
            out->push_back(kCtrlCTimerLine);
            out->push_back("wait error-operation not available : nothing to wait for");
            if (setup.target->revealsStop)
                out->push_back("iptr = " + Hex(model->M().Iptr()));
            continue;
        }
        refused = false;
        if (verb == "stop") {
            if (!running || stopTyped || !changes.empty())
                return false;
            stopTyped = true;
            continue;
        }
        // Ctrl-C during a wait for the run (the harness sends SIGINT once the timer's `when`
        // action has written its mark from inside the wait): answered as a `stop` typed while the
        // target runs. The wait is for an id no event holds, so that neither the timer nor a
        // `-continue` breakpoint's hit ends it. A run that stops on its own before the mark gets
        // no interrupt: the wait then answers, as for any id the stopped target cannot give, that
        // there is nothing to wait for (or "interrupted", when the interrupt was on its way as
        // the target stopped: a wait on a stopped target that is interrupted).
        const bool ctrlc = command == kCtrlCWait;
        if (ctrlc && (!running || stopTyped || timers || !changes.empty()))
            return false;
        if ((verb == "wait" && stopTyped) || ctrlc) {
            // A timer left pending across a run: which one the wait reports is the target's timing.
            if (timers)
                return false;
            // The timer's line comes when the wait's command runs: the run's first lines (a stop
            // where it was started, hits of `-continue` breakpoints) may come before or after it,
            // as the target's timing has it. It is left out of the search and put where it came.
            const std::vector<std::string> *against = actual;
            std::vector<std::string> adjusted;
            std::size_t timerAt = 0;
            if (ctrlc && actual) {
                for (std::size_t k = out->size(); k < actual->size(); ++k)
                    if ((*actual)[k] == kCtrlCTimerLine) {
                        timerAt = k - out->size();
                        adjusted = *actual;
                        adjusted.erase(adjusted.begin() + static_cast<std::ptrdiff_t>(k));
                        against = &adjusted;
                        break;
                    }
            }
            running = false;
            stopTyped = false;
            stopped = true;
            // A stop is not typed where the program would end first: whether the end or the stop
            // came first is the target's. Played against the debugger's answers, where the run
            // came to the stop first (the interrupt came while hits were told), that stop is
            // taken.
            const bool endsFirst = Model(*model).Run() == std::vector<std::string>{"ended"};
            if (endsFirst && !actual)
                return false;
            // Every place the stop may have come, in order: the first whose lines are the
            // debugger's is taken, else the first of all. The lines of the run so far are
            // compared once each (a run of `-continue` hits may tell thousands).
            const std::size_t base = out->size();
            std::size_t checked = 0;
            auto prefixFits = [&](const std::vector<std::string> &lines) {
                if (!against || against->size() < base + lines.size())
                    return false;
                for (; checked < lines.size(); ++checked)
                    if ((*against)[base + checked] != lines[checked])
                        return false;
                return true;
            };
            // Whether the tail lines follow the run's lines in the debugger's answer.
            auto tailFits = [&](const std::vector<std::string> &lines, const std::vector<std::string> &tail) {
                if (!prefixFits(lines) || against->size() < base + lines.size() + tail.size())
                    return false;
                return std::equal(tail.begin(), tail.end(),
                                  against->begin() + static_cast<std::ptrdiff_t>(base + lines.size()));
            };
            auto answer = [&](const Model &m) {
                std::vector<std::string> tail{m.StopText()};
                if (setup.target->revealsStop)
                    tail.push_back("iptr = " + Hex(m.M().Iptr()));
                return tail;
            };
            // The stop met by a stop of the target's own: nothing more is told.
            auto ownAnswer = [&](const Model &m) {
                std::vector<std::string> tail;
                if (setup.target->revealsStop)
                    tail.push_back("iptr = " + Hex(m.M().Iptr()));
                return tail;
            };
            auto joined = [](std::vector<std::string> lines, const std::vector<std::string> &tail) {
                lines.insert(lines.end(), tail.begin(), tail.end());
                return lines;
            };
            // Where the run stops on its own, Ctrl-C comes after that stop but for a target slower
            // than the timer: the generator (which has no answers) takes that stop.
            if (ctrlc && !against) {
                Model own(*model);
                std::vector<std::string> lines = own.Run();
                if (!lines.empty() && lines[0] != "never" && lines[0] != "ended") {
                    lines.push_back("wait error-operation not available : nothing to wait for");
                    if (setup.target->revealsStop)
                        lines.push_back("iptr = " + Hex(own.M().Iptr()));
                    lines.insert(lines.begin(), kCtrlCTimerLine);
                    model->Adopt(own);
                    for (std::string &line : lines)
                        out->push_back(line);
                    continue;
                }
            }
            std::optional<Model> chosen;
            std::vector<std::string> chosenLines;
            // The fitting place this stop takes, and the fitting places passed over so far.
            const std::size_t point = choices ? choices->met++ : 0;
            const std::size_t wanted = choices && point < choices->take.size() ? choices->take[point] : 0;
            std::size_t passed = 0;
            bool took = false;
            Model trial(*model);
            std::vector<std::string> lines;
            bool itself = trial.StartReport(&lines);
            // On the unit, the stop served on an instruction's breakpoint before its hit: taken
            // when the stop after the hit (the same lines where the hit only counts) does not fit.
            std::optional<Model> early;
            std::vector<std::string> earlyLines;
            // A run of `-continue` hits interrupted by Ctrl-C runs for the time the interrupt
            // takes to come: many more instructions than a typed `stop` lets pass.
            const int bound = ctrlc ? 5000000 : 20000;
            for (int n = 0; n <= bound; ++n) {
                if (ctrlc && itself) {
                    // The run stopped on its own. Where no interrupt came, the wait says why it
                    // ends.
                    std::vector<std::string> tail{"wait error-operation not available : nothing to wait for"};
                    if (against && against->size() > base + lines.size() &&
                        (*against)[base + lines.size()] == "wait error-interrupted")
                        tail[0] = "wait error-interrupted";
                    if (setup.target->revealsStop)
                        tail.push_back("iptr = " + Hex(trial.M().Iptr()));
                    const bool fits = tailFits(lines, tail);
                    if (!chosen || fits) {
                        chosen.emplace(trial);
                        chosenLines = joined(lines, tail);
                    }
                    // Where the interrupt came as the target stopped (the mark came first), its
                    // stop is answered as a `stop` then is: by the run's own stop, told once; the
                    // wait ends with nothing more said.
                    if (const std::vector<std::string> own = ownAnswer(trial);
                        !fits && tailFits(lines, own) && passed++ == wanted) {
                        took = true;
                        chosen.emplace(trial);
                        chosenLines = joined(lines, own);
                    }
                    break;
                }
                // Where the run stopped on its own, that stop (told once) is the answer: the
                // target's own answer to the request says nothing more.
                std::vector<std::string> tail = itself && !ctrlc ? ownAnswer(trial) : answer(trial);
                if (itself && !ctrlc) {
                    // The run stopped on its own before the `stop` came (typed at a terminal,
                    // the target's report may be read first): the stop is refused, and the wait
                    // has nothing more to report.
                    std::vector<std::string> refusal{"stop error-address space already stopped "};
                    if (setup.target->revealsStop)
                        refusal.push_back("iptr = " + Hex(trial.M().Iptr()));
                    if (tailFits(lines, refusal))
                        tail = refusal;
                }
                const bool fit = tailFits(lines, tail);
                if (fit && passed++ < wanted) {
                    // An earlier fitting place than the one asked for: the search goes on.
                } else if (!chosen || fit) {
                    took = took || fit;
                    chosen.emplace(trial);
                    chosen->EndSteps();
                    chosenLines = joined(lines, tail);
                    if (fit || !against)
                        break;
                }
                // The stop served before the hit, where the stop after it does not fit, is a fitting
                // place of its own: passed over like the others when a later place is asked for (its
                // lines may be those of a place a loop before, what it leaves differs: a counted
                // breakpoint's count).
                if (early) {
                    if (passed++ == wanted) {
                        took = true;
                        chosen.emplace(*early);
                        chosenLines = earlyLines;
                        break;
                    }
                    early.reset();
                }
                // Lines the debugger did not print end the search.
                if ((itself && !ctrlc) || trial.Ended() || (against && !prefixFits(lines)))
                    break;
                if (setup.target->stopBeforeHit && against) {
                    Model before(trial);
                    std::vector<std::string> extra;
                    if (!before.StepOnce(&extra, false) && !before.Ended()) {
                        const std::vector<std::string> beforeTail = joined(extra, answer(before));
                        if (tailFits(lines, beforeTail)) {
                            before.EndSteps();
                            early.emplace(before);
                            earlyLines = joined(lines, beforeTail);
                        }
                    }
                }
                itself = trial.StepOnce(&lines);
                if (trial.Ended())
                    break;
            }
            auto told = [&](const std::vector<std::string> &lines) {
                return against && against->size() >= base + lines.size() &&
                       std::equal(lines.begin(), lines.end(), against->begin() + static_cast<std::ptrdiff_t>(base));
            };
            if (early && !told(chosenLines) && passed++ == wanted) {
                took = true;
                chosen.emplace(*early);
                chosenLines = earlyLines;
            }
            // A run the program's end may have ended first is played only where the debugger
            // told its stop.
            if (endsFirst && !told(chosenLines))
                return false;
            if (wanted > 0 && !took) {
                choices->missing = true;
                return false;
            }
            if (ctrlc)
                chosenLines.insert(chosenLines.begin() + static_cast<std::ptrdiff_t>(std::min(timerAt, chosenLines.size())),
                                   kCtrlCTimerLine);
            model->Adopt(*chosen);
            for (std::string &line : chosenLines)
                out->push_back(line);
            continue;
        }
        if (verb == "wait") {
            // A timer and a run both pending: which one ends the wait is the target's timing. The
            // debugger's answer says which came: the other one is left for the next wait.
            const bool runFirst = timers && running && actual && actual->size() > out->size() &&
                                  (*actual)[out->size()] != "timer 3000 expired";
            if (timers && !runFirst) {
                out->push_back("timer 3000 expired");
                --timers;
                continue;
            }
            if (!running)
                return false;
            running = false;
            // The program's end: the link to the simulator is lost, told by the wait, or by an
            // asynchronous report as the next command came (the wait then has nothing to wait
            // for).
            const std::string lostLink = "error-kernel error : comms to simulator failed";
            auto endLines = [&] {
                if (actual && actual->size() > out->size() && (*actual)[out->size()] == "asynchronous event " + lostLink)
                    return std::vector<std::string>{"asynchronous event " + lostLink,
                                                    "wait error-operation not available : nothing to wait for"};
                return std::vector<std::string>{"wait " + lostLink};
            };
            const std::vector<std::string> endedRun{"ended"};
            std::vector<std::string> lines;
            if (!changes.empty()) {
                // Where the change met the run is the target's: played against the debugger's
                // answers, the first place whose lines are the debugger's is taken, else the
                // first of all; the generator takes the change at once.
                auto apply = [&](Model &m) {
                    std::vector<std::string> ignored;
                    PlayInto(setup, changes, &m, &ignored);
                };
                auto fits = [&](const std::vector<std::string> &told) {
                    return actual && actual->size() >= out->size() + told.size() &&
                           std::equal(told.begin(), told.end(), actual->begin() + static_cast<std::ptrdiff_t>(out->size()));
                };
                // Places whose lines fit may differ in what they leave (a counted breakpoint set
                // before or after the run passed it): which fitting place is taken is a choice
                // of Play's, as for a `stop` (see Choices).
                const std::size_t point = choices ? choices->met++ : 0;
                const std::size_t wanted = choices && point < choices->take.size() ? choices->take[point] : 0;
                std::size_t passed = 0;
                bool took = false;
                std::optional<Model> chosen;
                for (int at = 0; at <= 400; ++at) {
                    Model trial(*model);
                    bool reached = false;
                    std::vector<std::string> told = trial.RunChanged(at, apply, &reached);
                    const bool playable =
                        !(told.size() == 1 && (told[0] == "never" || (told[0] == "ended" && !setup.switches.end)));
                    // The generator types the changes only where the run stops wherever they
                    // meet it: not where it may run to the program's end or on for ever.
                    if (!actual && told.size() == 1 && (told[0] == "never" || told[0] == "ended"))
                        return false;
                    if (playable && !chosen) {
                        chosen.emplace(trial);
                        lines = told;
                    }
                    if (playable && fits(told == endedRun ? endLines() : told) && passed++ == wanted) {
                        chosen.emplace(trial);
                        lines = told;
                        took = true;
                        break;
                    }
                    if (reached)
                        break;
                }
                changes.clear();
                changed.reset();
                if (wanted > 0 && !took) {
                    choices->missing = true;
                    return false;
                }
                if (!chosen)
                    return false;
                model->Adopt(*chosen);
            } else {
                std::vector<std::string> told;
                lines = model->Run(&told);
                // A `-continue` breakpoint's hit on the way ends the wait while the target runs
                // on (see below).
                if (lines == endedRun && std::any_of(told.begin(), told.end(), [](const std::string &line) {
                        return line.rfind("Notification", 0) == 0;
                    }))
                    return false;
            }
            if (lines == endedRun && setup.switches.end) {
                for (const std::string &line : endLines())
                    out->push_back(line);
                model->LoseLink();
                stopped = false;
                continue;
            }
            if (lines.size() == 1 && (lines[0] == "never" || lines[0] == "ended"))
                return false;
            // A `-continue` breakpoint's hit ends the wait while the target runs on: what follows
            // is the target's timing, not the model's (such runs are stopped with `stop`).
            if (std::any_of(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind("Notification", 0) == 0; }))
                return false;
            for (std::string &line : lines)
                out->push_back(line);
            stopped = true;
            continue;
        }
        if (running)
            return false; // every other command waits for the stop
        if (verb == "load") {
            atBoot = false;
            loaded = true;
            for (std::string &line : model->Restart(setup.entry()))
                out->push_back(line);
            continue;
        }
        if (verb == "reset") {
            // Back at the boot address, two bytes below the top of memory, stopped with the
            // task the reset left.
            for (std::string &line : model->Restart(setup.start()))
                out->push_back(line);
            atBoot = true;
            continue;
        }
        if (verb == "timer") {
            // A timer made before the last one fired takes the next id: only one at a time.
            if (timers)
                return false;
            out->push_back("oneshot timer event 3000 period 10 milliseconds");
            ++timers;
            continue;
        }
        // disable, enable, delete, events N -d|-e|-r
        const int id = static_cast<int>(Number(verb == "events" ? args[0] : args[0]));
        Event *e = model->Find(id);
        // After a `stop` the events are where the debugger's answer put them: an id the generator
        // saw may be gone (a one-shot event that stopped the target first), and `events` with it
        // selects nothing.
        if (!e && verb == "events" && setup.switches.Interrupts())
            continue;
        if (!e)
            return false;
        const std::string what = verb == "events" ? args[1] : verb;
        if (what == "-d" || what == "disable")
            e->enabled = false;
        else if ((what == "-e" || what == "enable") && !e->enabled && refusedByUnit(*e))
            out->push_back(verb + " error-kernel error : " + kUnitResourceText);
        else if (what == "-e" || what == "enable")
            e->enabled = true; // a step that ended stays ended
        else
            model->Remove(id);
    }
    return !running && !deleted;
}

// Whether where the target stands may differ from what the generator's model says: after a `stop`,
// where the stop landed is the target's (the generator's model takes it at once). From there on
// every run is ended by a `stop` as well, so that each of its waits ends wherever the runs before
// it stopped: a run that stops by itself is then answered where it stopped.
// The same after a change of the events typed while the target ran: where the change met the run
// is the target's.
bool Diverges(const std::vector<std::string> &commands) {
    bool running = false;
    for (const std::string &c : commands) {
        if (c == "stop" || c == kCtrlCWait)
            return true;
        if (!running)
            running = c == "go" || c == "restart" || c.rfind("step", 0) == 0;
        else if (c == "wait")
            running = false;
        else if (c.rfind("break", 0) == 0 || c.rfind("events", 0) == 0 || c.rfind("enable", 0) == 0 ||
                 c.rfind("disable", 0) == 0 || c.rfind("delete", 0) == 0)
            return true;
    }
    return false;
}

// Whether a command of the list is typed while the target runs (between a run and its wait).
bool TypedWhileRunning(const std::vector<std::string> &commands) {
    bool running = false;
    for (const std::string &c : commands) {
        if (!running)
            running = c == "go" || c == "restart" || c.rfind("step", 0) == 0;
        else if (c == "wait" || c == kCtrlCWait)
            running = false;
        else if (c != "stop")
            return true;
    }
    return false;
}

// Commands typed while the target runs (the switch `running`): one to three of them, refused
// ones (a run's start, a load, a step) and changes of the user's events: a code breakpoint set
// (in RAM on the unit, whose debug unit has resources for few), an event disabled, enabled or
// deleted.
template <typename Pick>
std::vector<std::string> WhileRunning(const Setup &setup, const Model &model, Pick &pick) {
    std::vector<std::string> refused;
    if (setup.switches.restart)
        refused.push_back("restart");
    if (setup.switches.load && setup.entry)
        refused.push_back("load " + setup.loadPath);
    if (setup.target->steps)
        refused.insert(refused.end(), {"step", "step -i", "step -o", "stepout"});
    std::vector<int> ids;
    for (const Event &e : model.Events())
        if (e.User())
            ids.push_back(e.id);
    // A `-continue` breakpoint's hit ends the wait while the target runs on: where one is in the
    // table, the wait after a change would answer at the target's timing (such runs are stopped
    // with `stop`, and the table is not changed in them).
    const bool continues = std::any_of(model.Events().begin(), model.Events().end(),
                                       [](const Event &e) { return e.continueAfter; });
    std::vector<std::string> typed;
    for (int n = 1 + pick(3); n > 0; --n) {
        switch (continues ? 0 : pick(4)) {
        case 0:
            if (!refused.empty())
                typed.push_back(refused[static_cast<std::size_t>(pick(static_cast<int>(refused.size())))]);
            break;
        case 1: {
            const std::vector<std::uint32_t> &code = setup.places.code;
            std::size_t index = static_cast<std::size_t>(pick(static_cast<int>(code.size())));
            if (code[index] < setup.target->romFrom)
                index -= index % static_cast<std::size_t>(setup.places.patchStride);
            else if (setup.target->romBreakpoints)
                break;
            std::string line = "break " + Hex(code[index]);
            if (pick(3) == 0)
                line += " -o";
            else if (pick(3) == 0)
                line += " -c 2";
            typed.push_back(line);
            break;
        }
        default: {
            if (ids.empty())
                break;
            const std::size_t which = static_cast<std::size_t>(pick(static_cast<int>(ids.size())));
            const std::string id = std::to_string(ids[which]);
            static const char *const kChanges[][2] = {
                {"disable ", ""}, {"enable ", ""}, {"delete ", ""}, {"events ", " -d"}, {"events ", " -e"}, {"events ", " -r"}};
            const auto &change = kChanges[pick(static_cast<int>(std::size(kChanges)))];
            typed.push_back(change[0] + id + change[1]);
            if (typed.back().rfind("delete", 0) == 0 || typed.back().ends_with("-r"))
                ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(which));
            break;
        }
        }
    }
    return typed;
}

// The generator: picks commands the model can play, from the seed.
std::vector<std::string> Generate(const Setup &setup, unsigned seed, int operations) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> commands;
    bool started = false;
    for (int n = 0; n < operations; ++n) {
        // The model after the commands so far, to choose what fits.
        Model model(*setup.target, *setup.program, setup.start());
        std::vector<std::string> ignored;
        if (!PlayInto(setup, commands, &model, &ignored) || model.Ended()) {
            // The command picked last is one the model cannot play where it came (a frame-bound
            // breakpoint after a reset): it goes, and another is picked.
            Model before(*setup.target, *setup.program, setup.start());
            std::vector<std::string> fewer(commands.begin(), commands.end() - (commands.empty() ? 0 : 1));
            if (commands.empty() || !PlayInto(setup, fewer, &before, &ignored) || before.Ended())
                break;
            commands = fewer;
            continue;
        }
        if (model.Lost())
            break; // the program ended: nothing runs after it
        const Places &places = setup.places;
        const int choice = pick(started ? (setup.switches.session ? 16 : 15) : 4);
        auto held = [&](auto which) {
            return static_cast<int>(std::count_if(model.Events().begin(), model.Events().end(), which));
        };
        if (choice <= 2) {
            std::string line = "break ";
            const bool watch = pick(3) == 0;
            if (watch) {
                if (setup.target->watches &&
                    held([](const Event &x) { return x.kind == Kind::kWatch; }) >= setup.target->watches)
                    continue;
                const std::uint32_t word =
                    places.words[static_cast<std::size_t>(pick(static_cast<int>(places.words.size())))];
                std::uint32_t low = word, length = 4;
                if (places.partial && pick(3) == 0) {
                    const std::uint32_t offset = static_cast<std::uint32_t>(pick(4));
                    low = word + offset;
                    length = 1 + static_cast<std::uint32_t>(pick(static_cast<int>(4 - offset)));
                }
                if (places.wordName && word == places.words[0] && low == word && pick(2) == 0)
                    line += *places.wordName;
                else
                    line += Hex(low);
                static const char *const kKinds[] = {" -r", " -w", " -a"};
                line += kKinds[places.accessKinds ? pick(3) : 1];
                line += " -l " + std::to_string(length);
            } else {
                std::uint32_t address;
                if (!places.named.empty() && pick(3) == 0) {
                    const auto &named =
                        places.named[static_cast<std::size_t>(pick(static_cast<int>(places.named.size())))];
                    line += named.first;
                    address = named.second;
                } else {
                    std::size_t index = static_cast<std::size_t>(pick(static_cast<int>(places.code.size())));
                    if (places.code[index] < setup.target->romFrom)
                        index -= index % static_cast<std::size_t>(places.patchStride);
                    address = places.code[index];
                    line += Hex(address);
                }
                Event asked;
                asked.address = address;
                // On the unit, a breakpoint in RAM may be asked of the debug unit too.
                if (setup.target->romBreakpoints && address < setup.target->romFrom && pick(4) == 0) {
                    line += " -h";
                    asked.unit = true;
                }
                if (setup.target->OnUnit(asked) && held([&](const Event &x) {
                                                       return setup.target->OnUnit(x);
                                                   }) >= setup.target->romBreakpoints)
                    continue;
            }
            switch (pick(setup.switches.Interrupts() ? 7 : 6)) {
            case 0:
                line += " -o";
                break;
            case 6:
                if (!watch)
                    line += " -continue";
                break;
            case 1:
                line += " -c " + std::to_string(2 + pick(2));
                break;
            case 2:
                line += " -disabled";
                break;
            case 3:
                if (setup.switches.frames && !watch && started && setup.program->At(model.M().Iptr()) &&
                    FramesKnown(setup, model))
                    line += " -f " + std::to_string(pick(static_cast<int>(model.M().Calls().size()) + 1));
                break;
            default:
                break;
            }
            commands.push_back(line);
            continue;
        }
        if (choice == 3 || choice == 4 || choice == 9 || choice == 10) {
            // A run: go, or a step of some kind once the program stands in its code.
            std::string run = "go";
            if (started && setup.target->steps && choice != 3) {
                const bool source = setup.program->At(model.M().Iptr()) != nullptr;
                switch (pick(source ? 5 : 2)) {
                case 0:
                    run = "step -i";
                    break;
                case 1:
                    run = "step -i -o";
                    break;
                case 2:
                    run = "step";
                    break;
                case 3:
                    run = "step -o";
                    break;
                default:
                    if (setup.switches.frames && !model.M().Calls().empty())
                        run = "stepout";
                    break;
                }
            }
            std::vector<std::string> trial = commands;
            trial.push_back(run);
            // Commands typed while the target runs; never in a script typed at a terminal (one
            // with a Ctrl-C), where the debugger may tell a stop between two commands.
            const bool atTerminal = std::find(commands.begin(), commands.end(), kCtrlCWait) != commands.end();
            const std::vector<std::string> typed =
                setup.switches.running && !atTerminal && pick(3) == 0 ? WhileRunning(setup, model, pick)
                                                                      : std::vector<std::string>{};
            // From the first of them on, no Ctrl-C: the whole script would be typed at a terminal.
            const bool typedWhileRunning = !typed.empty() || TypedWhileRunning(commands);
            const bool changes = std::any_of(typed.begin(), typed.end(), [](const std::string &c) {
                return c.rfind("restart", 0) != 0 && c.rfind("load", 0) != 0 && c.rfind("step", 0) != 0;
            });
            trial.insert(trial.end(), typed.begin(), typed.end());
            trial.push_back("wait");
            Model after(*setup.target, *setup.program, setup.start());
            std::vector<std::string> lines;
            const bool stops = PlayInto(setup, trial, &after, &lines);
            // Not where the program may end before the commands come (the run without them ends).
            std::vector<std::string> bare = commands;
            bare.push_back(run);
            bare.push_back("wait");
            Model plain(*setup.target, *setup.program, setup.start());
            std::vector<std::string> ignored;
            const bool bareEnds = PlayInto(setup, bare, &plain, &ignored) ? plain.Lost() : plain.Ended();
            if (!typed.empty() && (!stops || after.Lost() || bareEnds || (changes && Diverges(commands))))
                continue; // typed where the run may be over first, or where it may never stop
            if (after.Lost()) {
                // The program ends: a wait, and a run, after it.
                if (pick(3) != 0)
                    continue;
                trial.push_back("wait");
                trial.push_back(pick(2) ? "go" : "step");
                commands = trial;
                continue;
            }
            if (changes) {
                // The run stops where the changed table says: the wait is its answer.
                commands = trial;
                started = true;
                continue;
            }
            // A `stop` typed while the target runs (hits, steps and continued breakpoints being
            // processed): the wait that follows is the stop's answer. Not where the program would
            // end first: whether the end or the stop came first is the target's.
            // A `-continue` breakpoint's hit ends a wait for any event while the target runs on:
            // such a run is waited for through the answer of a `stop`.
            const bool notifies = std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
                return line.rfind("Notification", 0) == 0;
            });
            // Ctrl-C instead (half the time when `stop` is typed too): where the run stops on its
            // own before the interrupt can come, the wait tells so.
            const bool ctrlc = setup.switches.ctrlc && !typedWhileRunning && !after.Ended() &&
                               (!setup.switches.stop || pick(2) == 0) &&
                               (!stops || notifies || pick(3) == 0 || Diverges(commands));
            if (ctrlc) {
                trial.back() = kCtrlCWait;
                Model interrupted(*setup.target, *setup.program, setup.start());
                lines.clear();
                if (!PlayInto(setup, trial, &interrupted, &lines))
                    continue;
            } else if (setup.switches.stop && !after.Ended() &&
                (!stops || notifies || pick(3) == 0 || Diverges(commands))) {
                trial.insert(trial.end() - 1, "stop");
                Model stopped(*setup.target, *setup.program, setup.start());
                lines.clear();
                if (!PlayInto(setup, trial, &stopped, &lines))
                    continue;
            } else if (!stops) {
                continue; // it would never stop
            }
            commands = trial;
            started = true;
            continue;
        }
        if (choice == 11 && setup.switches.restart) {
            std::vector<std::string> trial = commands;
            trial.push_back("restart");
            trial.push_back("wait");
            Model after(*setup.target, *setup.program, setup.start());
            std::vector<std::string> lines;
            if (!PlayInto(setup, trial, &after, &lines))
                continue;
            if (setup.switches.Interrupts() && Diverges(commands)) {
                if (setup.switches.stop)
                    trial.insert(trial.end() - 1, "stop");
                else
                    trial.back() = kCtrlCWait;
                Model stopped(*setup.target, *setup.program, setup.start());
                lines.clear();
                if (!PlayInto(setup, trial, &stopped, &lines))
                    continue;
            }
            commands = trial;
            continue;
        }
        if (choice == 12 && setup.switches.load && setup.entry) {
            commands.push_back("load " + setup.loadPath);
            continue;
        }
        if (choice == 14 && setup.switches.reset) {
            commands.push_back("reset");
            continue;
        }
        if (choice == 15) {
            // The session written, the space deleted and the session read back; the space deleted
            // while the target runs, where commands are typed then (not where the program may end
            // before the deletion comes, nor at a terminal).
            std::vector<std::string> trial = commands;
            trial.push_back("session s.ses");
            if (setup.switches.running && pick(2) == 0 &&
                std::find(commands.begin(), commands.end(), kCtrlCWait) == commands.end()) {
                std::vector<std::string> bare = trial;
                bare.push_back("go");
                bare.push_back("wait");
                Model plain(*setup.target, *setup.program, setup.start());
                std::vector<std::string> ignored;
                if (!(PlayInto(setup, bare, &plain, &ignored) ? plain.Lost() : plain.Ended()))
                    trial.push_back("go");
            }
            trial.push_back("space -d");
            trial.push_back("include s.ses");
            commands = trial;
            continue;
        }
        if (choice == 13 && setup.switches.timer) {
            commands.push_back("timer -c 10 -o");
            commands.push_back("wait");
            continue;
        }
        std::vector<int> ids;
        for (const Event &e : model.Events())
            if (e.kind != Kind::kFrameDone)
                ids.push_back(e.id);
        if (ids.empty())
            continue;
        const int id = ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
        // The events command, or the procedures the windows use (which fail on an id that a stop's
        // run may have taken away).
        const bool byEvents = setup.switches.Interrupts() || pick(2) == 0;
        const std::string number = std::to_string(id);
        switch (choice) {
        case 5:
        case 6:
            commands.push_back(byEvents ? "events " + number + " -d" : "disable " + number);
            break;
        case 7:
            commands.push_back(byEvents ? "events " + number + " -e" : "enable " + number);
            break;
        default:
            commands.push_back(byEvents ? "events " + number + " -r" : "delete " + number);
            break;
        }
    }
    // The command picked last is checked as the others were: one the model cannot play goes.
    for (std::vector<std::string> ignored; !commands.empty(); commands.pop_back()) {
        Model model(*setup.target, *setup.program, setup.start());
        if (PlayInto(setup, commands, &model, &ignored) && !model.Ended())
            break;
    }
    return commands;
}

// Plays the commands on the model: the lines the debugger must print, as far as the comparison
// keeps them, or nothing when the model cannot play them (an id that is not there, a run that never
// stops or runs to the program's end), so that shrinking passes over such lists.
// Played against the debugger's answers, a stop whose lines fit in more than one place takes the
// first; where the lines after it then differ, the later places are tried, the last stop's first
// (a search of the places, a few dozen plays at most), and the first play is kept if none fits.
std::optional<std::vector<std::string>> Play(const Setup &setup, const std::vector<std::string> &commands,
                                             const std::vector<std::string> *actual = nullptr) {
    auto once = [&](Choices *choices) -> std::optional<std::vector<std::string>> {
        Model model(*setup.target, *setup.program, setup.start());
        std::vector<std::string> out;
        if (!PlayInto(setup, commands, &model, &out, actual, choices))
            return std::nullopt;
        for (const Event &e : model.Events())
            out.push_back(Describe(e, *setup.program));
        out.push_back(model.Lost() ? std::string("not connected") : std::string("connected to ") + setup.target->connection);
        return out;
    };
    Choices first;
    const std::optional<std::vector<std::string>> played = once(&first);
    if (!actual || (played && *played == *actual))
        return played;
    std::vector<std::size_t> take(first.met, 0);
    for (int tries = 0; tries < 64 && !take.empty(); ++tries) {
        ++take.back();
        Choices other{take};
        const std::optional<std::vector<std::string>> again = once(&other);
        if (other.missing) {
            take.pop_back(); // no more places for that stop: the one before it takes its next
            continue;
        }
        if (again && *again == *actual)
            return again;
        take.resize(std::max(take.size(), other.met), 0);
    }
    return played;
}

// What the comparison looks at: stops, errors, warnings, the event listing and the connection.
bool Kept(const std::string &line) {
    static const char *const kMarks[] = {
        "stopped at", "error",        "hung",  "warning", "not connected",    "Notification", "breakpoint",
        "steprange",  "connected to", "comms", "stepout", "frame completion", "timer",        "exit(",
        "iptr = "};
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](const char *mark) { return line.find(mark) != std::string::npos; });
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new file for a run's output. The file of the run before is unlinked rather than truncated: a
// simulator of that run can outlive its debugger and still write its last words at its own offset,
// which in a truncated file would come out as a run of zero bytes ahead of them.
int OpenOutput(const std::string &output) {
    ::unlink(output.c_str());
    return ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int Run(const std::vector<std::string> &arguments, const char *input, const char *output) {
    int in = input ? ::open(input, O_RDONLY | O_CLOEXEC) : -1;
    int out = output ? OpenOutput(output) : -1;
    ChildStreams streams;
    streams.input = in;
    streams.output = out;
    streams.error = out;
    ChildProcess child = ChildProcess::Start(arguments, streams);
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return child.IsValid() ? child.Wait() : -1;
}

const char kUnitStart[] = "proc board {\n"
                          "    CPUType[spaceid] = \"qp44c2\"\n"
                          "    TrapHandlerType[spaceid] = \"c2th\"\n"
                          "    memory code 0x80000000 0x100 RAM\n"
                          "    memory rom 0x80000100 0x100 ROM\n"
                          "    memory ram 0x80001000 0x1000 RAM\n"
                          "    memory debug 0x80020000 0x1000 DEBUG\n"
                          "    memory unit 0x3000 0x1000 DEVICE\n"
                          "    runtime c2rtl\n"
                          "}\n"
                          "proc CacheControl { }\n"
                          "proc interrupts { }\n";

int Usage() {
    std::fprintf(stderr,
                 "usage: eventmodel sim QASM QP44RUN MODEL.S [SEEDS [FIRST]]\n"
                 "       eventmodel unit UNITEMU UNITIMAGE QP44RUN MODEL.BOARD [SEEDS [FIRST]]\n"
                 "       eventmodel prog WINDOWSPROG QP44RUN [SEEDS [FIRST]] [-with K,..] [-without K,..]\n");
    return 2;
}

// The loop of model.s and of model.board, as a script of instructions from the start.
std::vector<ScriptedInstruction> Loop(std::uint32_t start, std::uint32_t far, std::uint32_t stride,
                                      std::uint32_t word1, std::uint32_t word2) {
    std::vector<ScriptedInstruction> p;
    for (std::uint32_t k = 0; k < 9; ++k)
        p.push_back({start + k * stride, {}, {}});
    for (std::uint32_t k = 0; k < 5; ++k)
        p.push_back({far + k * stride, {}, {}});
    p[1].writes = word1;  // stl 1
    p[2].reads = word1;   // ldl 1
    p[4].writes = word1;  // stl 1
    p[5].reads = word1;   // ldl 1
    p[11].writes = word2; // stl 2
    p[12].reads = word2;  // ldl 2
    return p;
}

// Runs one script on the debugger; the kept lines of its transcript, and the whole transcript.
struct Transcript {
    std::vector<std::string> kept;
    std::string whole;
};

// ---- Ctrl-C: the debugger typed at on a terminal ----
//
// SIGINT is taken by the debugger as the user's interrupt only when its input is a terminal, so a
// script with a Ctrl-C is typed at qp44run on a pseudo-terminal (its output still goes to the
// file), one line at a time as the prompt comes back, as a user types. At the Ctrl-C wait the
// driver waits for the mark that the timer's `when` action writes from inside the wait, and sends
// SIGINT to qp44run alone (not to its process group: the simulator and the unit never get it).
// When the mark comes only after the wait ended (the run stopped on its own first, the prompt is
// back), no interrupt is sent; the driver types on once the mark has shown, so that the timer and
// its `when` are spent before the next command.

// The pid of qp44run: the process itself, or a descendant of it (unitemu starts qp44run).
pid_t DebuggerPid(pid_t root) {
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "qp44run")
            return pid;
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        for (pid_t child; children >> child;)
            todo.push_back(child);
    }
    return -1;
}

// The lines of what a terminal showed as they look: backspaces applied, carriage returns dropped,
// the prompts ("> ", "- ") and the echo of the typed lines left out.
std::string AsShown(const std::string &raw, const std::vector<std::string> &typed) {
    std::string shown;
    std::istringstream lines(raw);
    for (std::string line; std::getline(lines, line);) {
        std::string text;
        for (char c : line)
            if (c == '\b') {
                if (!text.empty())
                    text.pop_back();
            } else if (c != '\r') {
                text.push_back(c);
            }
        while (text.rfind("> ", 0) == 0 || text.rfind("- ", 0) == 0)
            text.erase(0, 2);
        if (text == ">" || text == "-" ||
            std::find(typed.begin(), typed.end(), text) != typed.end())
            continue;
        shown += text + "\n";
    }
    return shown;
}

struct TerminalRun {
    int master = -1;
    std::thread driver;
    std::atomic<bool> over{false}; // the debugger ended (or was ended): the driver stops
    std::vector<std::string> typed;
    ~TerminalRun() {
        over = true;
        if (driver.joinable())
            driver.join();
        if (master >= 0)
            ::close(master);
    }
};

// Types the lines at the debugger as its prompts come back (see above).
void DriveTerminal(TerminalRun *run, const std::string &output, pid_t root) {
    const int in = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    // Waits for what the debugger shows to satisfy the condition: false once it ended.
    auto await = [&](auto condition) {
        for (;;) {
            char buffer[65536];
            ssize_t count;
            while (in >= 0 && (count = ::read(in, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(count));
            while (::read(run->master, buffer, sizeof buffer) > 0) {
            }
            if (condition())
                return true;
            if (run->over)
                return false;
            ::usleep(2000); // polled: the condition is the debugger's output
        }
    };
    auto prompted = [&](std::size_t from) {
        return [&text, from] {
            return text.size() > from && text.find('\n', from) != std::string::npos &&
                   (text.ends_with("> ") || text.ends_with("- "));
        };
    };
    auto type = [&](const std::string &line) {
        const std::string keys = line + "\r";
        return ::write(run->master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    };
    bool going = await([&] { return text.ends_with("> "); });
    for (std::size_t k = 0; going && k < run->typed.size(); ++k) {
        const std::size_t from = text.size();
        // A `stop` or the Ctrl-C wait after a run is typed with it, as a user types ahead: the
        // run's command does not wait for the target (which may stop on its own meanwhile).
        if (k + 1 < run->typed.size() && (run->typed[k + 1] == "stop" || run->typed[k + 1] == kCtrlCWait)) {
            if (!type(run->typed[k]))
                break;
            ++k;
        }
        const std::string &line = run->typed[k];
        if (!type(line))
            break;
        if (line == "quit")
            break;
        if (line == kCtrlCWait) {
            std::size_t mark = std::string::npos;
            going = await([&] { return (mark = text.find(kCtrlCMark, from)) != std::string::npos; });
            if (!going)
                break;
            // A prompt between the timer's line (the command ran up to its wait) and the mark:
            // the wait had ended.
            const std::size_t made = text.find("oneshot timer event", from);
            if (made < mark && text.substr(made, mark - made).find("\n> ") == std::string::npos) {
                const pid_t debugger = DebuggerPid(root);
                if (debugger > 0)
                    ::kill(debugger, SIGINT);
            }
            going = await(prompted(mark));
            continue;
        }
        going = await(prompted(from));
    }
    if (in >= 0)
        ::close(in);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::string mode = args[0];
    Switches switches;
    for (std::size_t k = 1; k + 1 < args.size();) {
        if (args[k] != "-with" && args[k] != "-without") {
            ++k;
            continue;
        }
        const bool on = args[k] == "-with";
        std::istringstream list(args[k + 1]);
        for (std::string kind; std::getline(list, kind, ',');) {
            if (kind == "restart")
                switches.restart = on;
            else if (kind == "load")
                switches.load = on;
            else if (kind == "frames")
                switches.frames = on;
            else if (kind == "timer")
                switches.timer = on;
            else if (kind == "reset")
                switches.reset = on;
            else if (kind == "session")
                switches.session = on;
            else if (kind == "stop")
                switches.stop = on;
            else if (kind == "ctrlc")
                switches.ctrlc = on;
            else if (kind == "running")
                switches.running = on;
            else if (kind == "end")
                switches.end = on;
            else
                return Usage();
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(k),
                   args.begin() + static_cast<std::ptrdiff_t>(k) + 2);
    }
    const std::size_t fixed = mode == "unit" ? 5 : mode == "sim" ? 4 : mode == "prog" ? 3 : 0;
    if (!fixed || args.size() < fixed)
        return Usage();
    const int seeds = args.size() > fixed ? std::atoi(args[fixed].c_str()) : 16;
    const unsigned first =
        args.size() > fixed + 1 ? static_cast<unsigned>(std::atoi(args[fixed + 1].c_str())) : 1u;

    static Target target;
    static Program program;
    Setup setup;
    setup.target = &target;
    setup.program = &program;
    setup.switches = switches;
    std::string qp44run;
    char cwd[4096];
    const std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::vector<std::string> command;
    if (mode == "sim") {
        target = {"simulator", "sim", true, 0, 0, 0x7FFE0100u};
        qp44run = args[2];
        if (Run({args[1], "-o", "prog.hex", args[3]}, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "eventmodel: the program did not assemble\n");
            return 1;
        }
        std::ofstream("sim.rc") << "proc modelconfig {\n"
                                   "    memory code 0x7FFE0000 0x100 RAM\n"
                                   "    simulatorconfig qp44c2\n"
                                   "}\n"
                                   "target sim qp44sim \"qp44sim -c2 -q " +
                                       here +
                                       "/prog.hex\" modelconfig\n"
                                       "connect sim\n";
        // model.s: one byte an instruction but the jumps, the loop from 0x7FFE0002, after the
        // simulator's two boot jumps.
        std::vector<ScriptedInstruction> loop = Loop(0x7FFE0000u, 0x7FFE0100u, 1, 0x80000144u, 0x80000148u);
        loop.insert(loop.begin(), {{0x7FFFFFFEu, {}, {}}, {0x7FFFFFA4u, {}, {}}});
        setup.start = [loop] { return std::make_unique<ScriptMachine>(loop, 4); };
        for (std::size_t k = 4; k < loop.size(); ++k)
            setup.places.code.push_back(loop[k].address);
        setup.places.words = {0x80000144u, 0x80000148u};
        setup.places.partial = true;
        setup.places.accessKinds = true;
        command = {qp44run, "-d", "-i", here + "/sim.rc"};
    } else if (mode == "unit") {
        target = {"unit", "z", false, 1, 1, 0x80000100u, true};
        qp44run = args[3];
        // The board's boot jump, then the loop from 0x80000008.
        std::vector<ScriptedInstruction> loop = Loop(0x80000000u, 0x80000100u, 4, 0x80001804u, 0x80001808u);
        loop.insert(loop.begin(), {0x7FFFFFFEu, {}, {}});
        setup.start = [loop] { return std::make_unique<ScriptMachine>(loop, 3); };
        for (std::size_t k = 3; k < loop.size(); ++k)
            setup.places.code.push_back(loop[k].address);
        setup.places.words = {0x80001804u, 0x80001808u};
        setup.places.partial = true;
        setup.places.accessKinds = true;
        command = {args[1], "--tcp", "ADDRESS", "--board", args[4], "--", qp44run, "-d"};
    } else {
        target = {"program", "sim", true, 0, 0, 0xFFFFFFFFu};
        target.revealsStop = true;
        qp44run = args[2];
        if (Run({args[1], "."}, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "eventmodel: windowsprog did not write its files\n");
            return 1;
        }
        const windowsprog::Program built = windowsprog::Build();
        std::map<std::uint32_t, std::uint8_t> bytes;
        std::istringstream hex(built.hexText);
        for (std::string line; std::getline(hex, line);) {
            std::istringstream fields(line);
            std::string address;
            fields >> address;
            std::uint32_t at = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
            for (std::string byte; fields >> byte;)
                bytes[at++] = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
        }
        const auto &l = built.labels;
        // The statements in address order: label, path, function, how `break` names it.
        struct Row {
            const char *label, *path, *function, *spec;
        } rows[] = {{"main", "<main.c 12 0>", "main", "main"},
                    {"m14", "<main.c 14 0>", "main", "<main.c 14>"},
                    {"m15", "<main.c 15 0>", "main", "<main.c 15>"},
                    {"m16", "<main.c 16 0>", "main", "<main.c 16>"},
                    {"s1", "<main.c 17, 1 0>", "main", ""},
                    {"m18", "<main.c 18 0>", "main", "<main.c 18>"},
                    {"m19", "<main.c 19 0>", "main", ""},
                    {"f", "<util.c 3 0>", "f", "f"},
                    {"f5", "<util.c 5 0>", "f", "<util.c 5>"},
                    {"f6", "<util.c 6 0>", "f", "<util.c 6>"},
                    {"f7", "<util.c 7 0>", "f", "<util.c 7>"},
                    {"h", "<util.c 9 0>", "h", "h"},
                    {"h11", "<util.c 11 0>", "h", "<util.c 11>"},
                    {"h12", "<util.c 12 0>", "h", "<util.c 12>"},
                    {"h13", "<util.c 13 0>", "h", "<util.c 13>"},
                    {"wlen", "", "", ""}};
        for (std::size_t k = 0; k + 1 < std::size(rows); ++k) {
            program.statements.push_back({l.at(rows[k].label), l.at(rows[k + 1].label) - 1, rows[k].path,
                                          rows[k].function, rows[k].spec});
            if (*rows[k].spec)
                setup.places.named.push_back({rows[k].spec, l.at(rows[k].label)});
        }
        // Every instruction of main, f and h (up to m19, whose exit ends the program).
        {
            C2Machine walk(bytes, l.at("main"), 0);
            for (std::uint32_t at = l.at("main"); at < l.at("wlen"); at = walk.Decode(at).next)
                if (at != l.at("m19"))
                    setup.places.code.push_back(at);
        }
        setup.places.framesUnknown = {{l.at("f7"), l.at("h") - 1}, {l.at("h13"), l.at("wlen") - 1}};
        program.framesLost = {l.at("f7"), l.at("h13")};
        setup.places.words = {l.at("g")};
        setup.places.wordName = "g";
        setup.places.partial = true;
        setup.places.accessKinds = true;
        // The simulator starts at its boot jumps; its start wptr does not matter to the model.
        setup.start = [bytes] { return std::make_unique<C2Machine>(bytes, 0x7FFFFFFEu, 0x80000140u); };
        // load's start state: the entry, wptr under the argument block at the region's top.
        const std::uint32_t entry = l.at("main");
        setup.loadPath = here + "/windows.lku";
        // The argument block holds two pointers and the program's name as `load` was given it.
        const std::uint32_t block = 4 * 2 + static_cast<std::uint32_t>(setup.loadPath.size()) + 1;
        setup.entry = [bytes, entry, block] {
            const std::uint32_t base = (0x80008000u - block - 4) & ~3u;
            return std::make_unique<C2Machine>(bytes, entry, base - 16);
        };
        std::ofstream("prog.rc") << "target sim qp44sim \"qp44sim -c2 -q " + here +
                                        "/windows.hex\" \"simulatorconfig qp44c2\"\n"
                                        "connect sim\n"
                                        "program -new " +
                                        here + "/windows.dbg\n";
        command = {qp44run, "-d", "-i", here + "/prog.rc"};
    }

    // The debugger runs in a folder of its own for each of a few sequences at once.
    constexpr int kWorkers = 4;
    for (int w = 0; w < kWorkers; ++w) {
        const std::string dir = "w" + std::to_string(w);
        ::mkdir(dir.c_str(), 0755);
        if (mode == "unit" && Run({args[2], dir + "/tmzeb.rcu"}, nullptr, nullptr) != 0)
            return 1;
    }
    // The terminal runs of the workers (scripts with a Ctrl-C).
    std::vector<std::unique_ptr<TerminalRun>> terminals(kWorkers);
    // Starts one command list on the debugger in the worker's folder.
    auto start = [&](const std::vector<std::string> &commands, unsigned, int worker, int apart = 0) {
        std::string script;
        std::vector<std::string> line = command;
        if (mode == "unit") {
            // A unit of its own for each run, on an address of its own: 127.A.P.N, P and N the
            // run's. Runs of the entries that share the machine (one seed range each) start on
            // addresses apart; a run whose address another test run holds goes again on the next A
            // (see unitaddress.h).
            static unsigned runs = (first - 1) * 250;
            const unsigned n = runs++; // never two runs on one address
            const std::string address = "127." + std::to_string(apart) + "." + std::to_string(53 + n / 250 % 100) +
                                        "." + std::to_string(n % 250 + 1);
            line[2] = address;
            // The connect procedure names the run-time, so that a session read back finds the task.
            script = kUnitStart + ("target z tap \"zeb " + address + "\" board\nconnect z\n");
        }
        for (std::size_t k = 0; k < commands.size(); ++k) {
            script += commands[k] + "\n";
            if (target.revealsStop &&
                ((k > 0 && commands[k] == "wait" && commands[k - 1] == "stop") || commands[k] == kCtrlCWait))
                script += "display -r iptr\n";
        }
        script += "events\nspace\nquit\n";
        const std::string dir = "w" + std::to_string(worker);
        std::ofstream(dir + "/script.in") << script;
        terminals[static_cast<std::size_t>(worker)].reset();
        const bool typed = std::find(commands.begin(), commands.end(), kCtrlCWait) != commands.end();
        std::unique_ptr<TerminalRun> run;
        int in = -1;
        if (typed) {
            // Typed at on a terminal (see DriveTerminal).
            run = std::make_unique<TerminalRun>();
            run->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (run->master >= 0 && ::grantpt(run->master) == 0 && ::unlockpt(run->master) == 0)
                in = ::open(::ptsname(run->master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::fcntl(run->master, F_SETFL, O_NONBLOCK);
            std::istringstream lines(script);
            for (std::string text; std::getline(lines, text);)
                run->typed.push_back(text);
        } else {
            in = ::open((dir + "/script.in").c_str(), O_RDONLY | O_CLOEXEC);
        }
        const int out = OpenOutput(dir + "/script.out");
        ChildStreams streams;
        streams.input = in;
        streams.output = out;
        streams.error = out;
        ChildProcess child = ChildProcess::Start(line, streams, dir.c_str(), {}, ProcessGroup::kOwn);
        ::close(in);
        ::close(out);
        if (run) {
            run->driver = std::thread(DriveTerminal, run.get(), dir + "/script.out", child.Id());
            terminals[static_cast<std::size_t>(worker)] = std::move(run);
        }
        return std::make_pair(script, std::move(child));
    };
    auto finish = [&](ChildProcess &child, int worker) {
        // A debugger that hangs (a `wait` that never ends) is a difference, not a hang of the test:
        // after a minute its process group goes.
        bool hung = false;
        for (int status = 0, polls = 0; child.IsValid() && !child.TryWait(&status); ++polls) {
            if (polls == 600) {
                child.KillGroup(SIGKILL);
                child.Wait();
                hung = true;
                break;
            }
            ::usleep(100000);
        }
        Transcript t;
        t.whole = ReadFile("w" + std::to_string(worker) + "/script.out");
        if (std::unique_ptr<TerminalRun> &run = terminals[static_cast<std::size_t>(worker)]) {
            const std::vector<std::string> typed = run->typed;
            run.reset(); // the driver stops
            t.whole = AsShown(t.whole, {});
            std::istringstream lines(AsShown(ReadFile("w" + std::to_string(worker) + "/script.out"), typed));
            for (std::string text; std::getline(lines, text);)
                if (Kept(text))
                    t.kept.push_back(text);
            if (hung) {
                t.whole += "model: the debugger hung and was ended\n";
                t.kept.push_back("model: the debugger hung");
            }
            return t;
        }
        if (hung)
            t.whole += "model: the debugger hung and was ended\n";
        std::istringstream lines(t.whole);
        for (std::string text; std::getline(lines, text);)
            if (Kept(text))
                t.kept.push_back(text);
        return t;
    };
    // A unit that could not listen on its address (another run on the machine holds it) is no
    // answer of the debugger: the run goes again on the next address, a few times at most.
    auto clash = [&](const Transcript &t) { return mode == "unit" && unitaddress::Taken(t.whole); };
    auto ended = [&](const Transcript &t) {
        return mode == "prog" && t.whole.find("comms to simulator failed") != std::string::npos;
    };
    // From the address apart `from` on (past those a first run found taken).
    auto onDebugger = [&](const std::vector<std::string> &commands, unsigned seed, int from = 0) {
        return unitaddress::OnFreeAddress(
            from,
            [&](int apart) {
                auto [script, child] = start(commands, seed, 0, apart);
                return std::make_pair(script, finish(child, 0));
            },
            [&](const std::pair<std::string, Transcript> &run) { return clash(run.second) ? run.second.whole : ""; });
    };

    int failures = 0;
    int unjudged = 0; // program sequences whose every run ended the simulator
    for (unsigned batch = first; batch < first + static_cast<unsigned>(seeds); batch += kWorkers) {
        struct Job {
            unsigned seed;
            std::vector<std::string> commands;
            std::string script;
            ChildProcess child;
        };
        std::vector<Job> jobs;
        for (unsigned seed = batch; seed < batch + kWorkers && seed < first + static_cast<unsigned>(seeds);
             ++seed) {
            Job job;
            job.seed = seed;
            job.commands = Generate(setup, seed, 30);
            auto [script, child] = start(job.commands, seed, static_cast<int>(jobs.size()));
            job.script = script;
            job.child = std::move(child);
            jobs.push_back(std::move(job));
        }
        std::vector<Transcript> results;
        for (std::size_t w = 0; w < jobs.size(); ++w)
            results.push_back(finish(jobs[w].child, static_cast<int>(w)));
        for (std::size_t w = 0; w < jobs.size(); ++w)
            if (clash(results[w]))
                std::tie(jobs[w].script, results[w]) = onDebugger(jobs[w].commands, jobs[w].seed, 1);
        for (std::size_t w = 0; w < jobs.size(); ++w) {
            std::vector<std::string> commands = jobs[w].commands;
            const unsigned seed = jobs[w].seed;
            auto expected = Play(setup, commands, &results[w].kept);
            std::string script = jobs[w].script;
            Transcript got = results[w];
            // The program ends the simulator itself: where stops came elsewhere than the
            // generator's, a run may reach that end, which the model does not play (the stops
            // decide it, not the debugger). Such a run is not judged; it goes again, a few times.
            for (int again = 0; again < 3 && !expected && ended(got); ++again) {
                std::tie(script, got) = onDebugger(commands, seed);
                expected = Play(setup, commands, &got.kept);
            }
            if (expected && got.kept == *expected)
                continue;
            if (!expected && ended(got)) {
                // Every try reached the end: the sequence says nothing of the debugger's stops.
                ++unjudged;
                continue;
            }
            ++failures;
            // Shrink: drop commands (pairs with their wait first) while the model can still play
            // the rest and the debugger still differs; a target that never connected is not
            // shrunk, and a few hundred tries are enough.
            int tries = got.whole.find("connect error") != std::string::npos   ? 0
                        : got.whole.find("debugger hung") != std::string::npos ? 40
                                                                               : 300;
            for (bool shrunk = true; shrunk && tries > 0;) {
                shrunk = false;
                for (std::size_t width : {std::size_t{2}, std::size_t{1}})
                    for (std::size_t k = 0; k + width <= commands.size() && tries > 0; ++k) {
                        std::vector<std::string> fewer = commands;
                        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(k),
                                    fewer.begin() + static_cast<std::ptrdiff_t>(k + width));
                        if (!Play(setup, fewer))
                            continue;
                        --tries;
                        auto [s, g] = onDebugger(fewer, seed);
                        auto e = Play(setup, fewer, &g.kept);
                        if (!e || g.kept == *e)
                            continue;
                        commands = fewer;
                        expected = e;
                        script = s;
                        got = g;
                        shrunk = true;
                        --k;
                    }
            }
            std::printf("%s, seed %u: the debugger and the model differ\n--- script\n%s--- expected\n",
                        target.name, seed, script.c_str());
            for (const std::string &line :
                 expected ? *expected : std::vector<std::string>{"(the model cannot play it)"})
                std::printf("%s\n", line.c_str());
            std::printf("--- got\n");
            for (const std::string &line : got.kept)
                std::printf("%s\n", line.c_str());
            std::printf("--- whole transcript\n%s\n", got.whole.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("%s: %d of %d sequences as the model says", target.name, seeds - failures - unjudged, seeds);
    if (unjudged)
        std::printf(", %d not judged (the program ended the simulator in every run)", unjudged);
    std::printf("\n");
    return failures ? 1 : 0;
}
