// The event model test: seeded random sequences of breakpoints (RAM and ROM, counted, one-shot,
// disabled), write watches, disable, enable, delete, go, instruction steps and wait, typed into
// `qp44run -d` on a simulator target running model.s, or on a JTAG target whose emulated board
// runs the same loop. A small model of the program and of the event
// table predicts every stop (which events report it, in which order, where) and the table that
// `events` lists at the end; the test compares the debugger's words with it and checks that the
// space is still connected and that no error or warning was printed on the way.
//
// eventmodel sim QASM QP44RUN MODEL.S [SEEDS [FIRST]] runs them on the simulator; eventmodel unit
// UNITEMU UNITIMAGE QP44RUN MODEL.BOARD [SEEDS [FIRST]] on the JTAG kernel against the emulated unit
// (model.board: the same loop as a script). SEEDS sequences (default 16) from seed FIRST (default
// 1); on a difference it prints the seed, the script and both transcripts, and ends with 1.
// Nothing waits on a time: every `go` and `step` is followed by `wait`, which the model knows ends.
#include "platform/os/process.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- The programs: their instructions in order (from the start, then the loop), their writes ----

struct Instruction {
    std::uint32_t address;
    std::optional<std::uint32_t> writes;
};

// What the model knows of a target: the program, where its loop starts, the words it writes and how
// the target reports an instruction that wrote a watched word when a breakpoint waits where it goes
// on (the simulator reports the breakpoint and drops the watch; the debug unit reports the watch).
struct TargetKind {
    const char *name;
    const char *connection; // the target's name in the debugger
    std::vector<Instruction> program;
    std::size_t loopStart;
    std::uint32_t words[2];
    bool watchFirst;
    bool steps;          // instruction steps (the code is real instructions, decoded by the debugger)
    bool countedInRom;   // counted breakpoints where the debug unit would count (see below)
    // How many watches and ROM breakpoints may be in the table at once (the debug unit's resources,
    // held also while disabled); 0 for no bound.
    int watches;
    int romBreakpoints;
    // RAM breakpoints on every n-th instruction of the loop only (1: on every one).
    int patchStride;
};

// model.s on the simulator: the loop runs from 0x7FFE0002; the debugger declares the code below
// 0x7FFE0100 as RAM and the rest stays ROM. Every instruction but the jumps is one byte.
const TargetKind kSimulator = {
    "simulator",
    "sim",
    {{0x7FFE0000u, {}}, {0x7FFE0001u, 0x80000144u}, {0x7FFE0002u, {}}, {0x7FFE0003u, {}},
     {0x7FFE0004u, 0x80000144u}, {0x7FFE0005u, {}}, {0x7FFE0006u, {}}, {0x7FFE0007u, {}},
     {0x7FFE0008u, {}}, {0x7FFE0100u, {}}, {0x7FFE0101u, {}}, {0x7FFE0102u, 0x80000148u},
     {0x7FFE0103u, {}}, {0x7FFE0104u, {}}},
    2,
    {0x80000144u, 0x80000148u},
    false,
    true,
    true,
    0,
    0,
    1,
};

// model.board on the emulated JTAG unit: the same loop, one scripted instruction every four bytes;
// breakpoints below 0x80000100 are patches, the others the debug unit's. The unit's comparators
// count their hits from their last arming, so that a stop in between starts the count again: counted
// breakpoints are left to the patches there. Its second-generation unit has one watchpoint, and two
// breakpoints may share one pair of registers, whose disabling it then refuses (the refusal is that
// request's error): one ROM breakpoint at a time keeps the model simple. Going on from a patch whose
// next instruction holds a patch too never stops again there (the step over the first patch is not
// followed by a stop at the second): patches are kept one instruction apart.
const TargetKind kUnit = {
    "unit",
    "z",
    {{0x80000000u, {}}, {0x80000004u, 0x80001804u}, {0x80000008u, {}}, {0x8000000Cu, {}},
     {0x80000010u, 0x80001804u}, {0x80000014u, {}}, {0x80000018u, {}}, {0x8000001Cu, {}},
     {0x80000020u, {}}, {0x80000100u, {}}, {0x80000104u, {}}, {0x80000108u, 0x80001808u},
     {0x8000010Cu, {}}, {0x80000110u, {}}},
    2,
    {0x80001804u, 0x80001808u},
    true,
    false,
    false,
    1,
    1,
    2,
};

bool InRom(const TargetKind &target, std::uint32_t address) {
    return address >= target.program[static_cast<std::size_t>(target.loopStart + 7)].address;
}

// ---- The event table as the debugger keeps it ----

enum class Kind { kCode, kWatch, kStep };

struct Event {
    int id = 0;
    Kind kind = Kind::kCode;
    std::uint32_t address = 0; // code address, watched word, or where a step stops
    std::uint32_t stepFrom = 0;
    bool enabled = true;
    bool oneShot = false;
    int count = 1;
    bool complete = false; // a step that ended
};

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class Model {
  public:
    explicit Model(const TargetKind &target) : target_(target) {}
    std::size_t Next(std::size_t index) const {
        return index + 1 < target_.program.size() ? index + 1 : target_.loopStart;
    }

    // The lowest id no event holds.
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
    void Remove(int id) {
        events_.erase(std::remove_if(events_.begin(), events_.end(), [id](const Event &e) { return e.id == id; }),
                      events_.end());
    }
    std::vector<Event> &Events() { return events_; }

    // Whether running on from here is sure to stop: some enabled breakpoint or watch takes hits
    // (every address and both words are reached on each pass, and counts run out).
    bool RunStops() const {
        return std::any_of(events_.begin(), events_.end(),
                           [](const Event &e) { return e.enabled && e.kind != Kind::kStep; });
    }

    // The target runs from the stop at position; the notifications of the stop it comes to. As both
    // targets run: after each instruction they look where execution goes on (so the first
    // instruction of a run is never stopped at); of a watched write and a breakpoint there, one is
    // reported (which one, the target's kind says) and the other is lost.
    std::vector<std::string> Run() {
        for (int guard = 0; guard < 100000; ++guard) {
            const Instruction &done = target_.program[position_];
            position_ = Next(position_);
            const std::uint32_t at = target_.program[position_].address;
            const bool code = CodeSet(at), watch = done.writes && WatchSet(*done.writes);
            std::vector<std::string> lines;
            bool stops = false;
            if (watch && (target_.watchFirst || !code))
                stops = Report(*done.writes, true, &lines);
            else if (code)
                stops = Report(at, false, &lines);
            if (stops)
                return lines;
        }
        return {"model: the run never stops"};
    }

    std::size_t Position() const { return position_; }

  private:
    // Whether the simulator has a breakpoint at the address: an armed code event is set there.
    bool CodeSet(std::uint32_t address) const {
        return std::any_of(events_.begin(), events_.end(), [address](const Event &e) {
            return e.kind != Kind::kWatch && e.enabled && !e.complete && e.address == address;
        });
    }
    // Whether the simulator has a watch covering the word (an enabled watch is set there).
    bool WatchSet(std::uint32_t word) const {
        return std::any_of(events_.begin(), events_.end(),
                           [word](const Event &e) { return e.kind == Kind::kWatch && e.enabled && e.address == word; });
    }

    // A report of a code address or of a written word processed as the debugger's hit processing
    // does: every enabled event it matches, newest first. True when the target stays stopped.
    bool Report(std::uint32_t at, bool data, std::vector<std::string> *lines) {
        bool stopped = false;
        std::vector<int> gone;
        for (Event &e : events_) {
            if (!e.enabled || e.complete)
                continue;
            if (data ? e.kind != Kind::kWatch || e.address != at : e.kind == Kind::kWatch || e.address != at)
                continue;
            if (e.count != 0 && --e.count != 0)
                continue;
            if (e.oneShot)
                gone.push_back(e.id);
            if (e.kind == Kind::kStep)
                e.complete = true;
            stopped = true;
            lines->push_back("task 0 \"unknown\" stopped at " + Hex(target_.program[position_].address) + " by " +
                             (e.kind == Kind::kStep ? std::string("step completion")
                                                    : "breakpoint " + std::to_string(e.id)));
        }
        if (stopped) {
            // A step under way ends with the stop.
            for (Event &e : events_)
                if (e.kind == Kind::kStep)
                    e.complete = true;
            for (int id : gone)
                Remove(id);
        }
        return stopped;
    }

    const TargetKind &target_;
    std::vector<Event> events_; // newest first
    std::size_t position_ = 0;
};

std::string Describe(const Event &e) {
    std::string words = std::string(e.enabled ? "" : "disabled ") + (e.oneShot ? "oneshot " : "");
    switch (e.kind) {
    case Kind::kCode:
        return words + "code breakpoint " + std::to_string(e.id) + " address " + Hex(e.address);
    case Kind::kWatch:
        return words + "data write breakpoint " + std::to_string(e.id) + " range " + Hex(e.address) + " - " +
               Hex(e.address + 3);
    case Kind::kStep:
        return words + "steprange " + std::to_string(e.id) + " " + Hex(e.stepFrom) + "-" + Hex(e.stepFrom);
    }
    return {};
}

// ---- One sequence: the script typed and the lines it must print ----

struct Sequence {
    std::string script;
    std::vector<std::string> expected;
};

Sequence Generate(const TargetKind &target, unsigned seed, int operations) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Model model(target);
    Sequence out;
    auto type = [&](const std::string &line) { out.script += line + "\n"; };
    auto userIds = [&] {
        std::vector<int> ids;
        for (const Event &e : model.Events())
            ids.push_back(e.id);
        return ids;
    };
    bool started = false;
    for (int n = 0; n < operations; ++n) {
        const int choice = pick(started ? 10 : 4);
        if (choice <= 2 || (choice == 3 && !model.RunStops())) {
            // A breakpoint or a watch, in one of its states.
            Event e;
            e.id = model.FreeId();
            std::string line = "break ";
            auto held = [&](auto which) {
                return static_cast<int>(std::count_if(model.Events().begin(), model.Events().end(), which));
            };
            const int watches = held([](const Event &x) { return x.kind == Kind::kWatch; });
            const int rom = held([&](const Event &x) { return x.kind == Kind::kCode && InRom(target, x.address); });
            if (pick(3) == 0) {
                if (target.watches && watches >= target.watches)
                    continue;
                e.kind = Kind::kWatch;
                e.address = target.words[pick(2)];
                line += Hex(e.address) + " -w -l 4";
            } else {
                const int loop = static_cast<int>(target.program.size() - target.loopStart);
                std::size_t index = target.loopStart + static_cast<std::size_t>(pick(loop));
                if (!InRom(target, target.program[index].address))
                    index -= (index - target.loopStart) % static_cast<std::size_t>(target.patchStride);
                e.address = target.program[index].address;
                if (target.romBreakpoints && InRom(target, e.address) && rom >= target.romBreakpoints)
                    continue;
                line += Hex(e.address);
            }
            int state = pick(5);
            if (state == 1 && e.kind == Kind::kCode && InRom(target, e.address) && !target.countedInRom)
                state = 4;
            switch (state) {
            case 0:
                e.oneShot = true;
                line += " -o";
                break;
            case 1:
                e.count = 2 + pick(2);
                line += " -c " + std::to_string(e.count);
                break;
            case 2:
                e.enabled = false;
                line += " -disabled";
                break;
            default:
                break;
            }
            type(line);
            model.Add(e);
            out.expected.push_back(Describe(e));
            continue;
        }
        if (choice == 3 || choice == 4) {
            if (!model.RunStops())
                continue;
            if (choice == 4 && started && target.steps) {
                // One instruction: a step event where the next instruction starts.
                Event e;
                e.id = model.FreeId();
                e.kind = Kind::kStep;
                e.stepFrom = target.program[model.Position()].address;
                e.address = target.program[model.Next(model.Position())].address;
                model.Add(e);
                type("step -i");
            } else {
                type("go");
            }
            type("wait");
            for (std::string &line : model.Run())
                out.expected.push_back(line);
            started = true;
            continue;
        }
        const std::vector<int> ids = userIds();
        if (ids.empty())
            continue;
        const int id = ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
        Event *e = model.Find(id);
        const bool byEvents = pick(2) == 0; // the events command, or the procedures the windows use
        const std::string number = std::to_string(id);
        switch (choice) {
        case 5:
        case 6:
            type(byEvents ? "events " + number + " -d" : "disable " + number);
            e->enabled = false;
            break;
        case 7:
            type(byEvents ? "events " + number + " -e" : "enable " + number);
            e->enabled = true; // a step that ended stays ended
            break;
        default:
            type(byEvents ? "events " + number + " -r" : "delete " + number);
            model.Remove(id);
            break;
        }
    }
    type("events");
    for (const Event &e : model.Events())
        out.expected.push_back(Describe(e));
    type("space");
    out.expected.push_back(std::string("connected to ") + target.connection);
    type("quit");
    return out;
}

// What the comparison looks at: stops, errors, warnings, the event listing and the connection.
bool Kept(const std::string &line) {
    static const char *const kMarks[] = {"stopped at",  "error",     "warning",          "not connected",
                                         "Notification", "breakpoint", "steprange",        "connected to",
                                         "comms",       "stepout",   "frame completion"};
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](const char *mark) { return line.find(mark) != std::string::npos; });
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Run(const std::vector<std::string> &arguments, const char *input, const char *output) {
    int in = input ? ::open(input, O_RDONLY | O_CLOEXEC) : -1;
    int out = output ? ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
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
                         "}\n"
                         "proc CacheControl { }\n"
                         "proc interrupts { }\n";

int Usage() {
    std::fprintf(stderr, "usage: eventmodel sim QASM QP44RUN MODEL.S [SEEDS [FIRST]]\n"
                         "       eventmodel unit UNITEMU UNITIMAGE QP44RUN MODEL.BOARD [SEEDS [FIRST]]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool unit = !args.empty() && args[0] == "unit";
    const std::size_t fixed = unit ? 5 : 4;
    if (args.size() < fixed || (!unit && args[0] != "sim"))
        return Usage();
    const int seeds = args.size() > fixed ? std::atoi(args[fixed].c_str()) : 16;
    const unsigned first = args.size() > fixed + 1 ? static_cast<unsigned>(std::atoi(args[fixed + 1].c_str())) : 1u;
    const TargetKind &target = unit ? kUnit : kSimulator;
    std::string qp44run;
    if (unit) {
        qp44run = args[3];
        if (Run({args[2], "tmzeb.rcu"}, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "eventmodel: no unit image\n");
            return 1;
        }
    } else {
        qp44run = args[2];
        if (Run({args[1], "-o", "prog.hex", args[3]}, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "eventmodel: the program did not assemble\n");
            return 1;
        }
        std::ofstream("sim.rc") << "proc modelconfig {\n"
                                   "    memory code 0x7FFE0000 0x100 RAM\n"
                                   "    simulatorconfig qp44c2\n"
                                   "}\n"
                                   "target sim qp44sim \"qp44sim -c2 -q prog.hex\" modelconfig\n"
                                   "connect sim\n";
    }
    int failures = 0;
    for (unsigned seed = first; seed < first + static_cast<unsigned>(seeds); ++seed) {
        const Sequence sequence = Generate(target, seed, 30);
        std::string script = sequence.script;
        std::vector<std::string> command;
        if (unit) {
            // A unit of its own for each sequence, on an address of its own.
            const std::string address = "127.0.53." + std::to_string(seed % 250 + 1);
            script = kUnitStart + ("target z tap \"zeb " + address + "\" board\nconnect z\nruntime c2rtl\n") + script;
            command = {args[1], "--tcp", address, "--board", args[4], "--", qp44run, "-d"};
        } else {
            command = {qp44run, "-d", "-i", "sim.rc"};
        }
        std::ofstream("script.in") << script;
        Run(command, "script.in", "script.out");
        std::vector<std::string> got;
        std::istringstream lines(ReadFile("script.out"));
        for (std::string line; std::getline(lines, line);)
            if (Kept(line))
                got.push_back(line);
        if (got == sequence.expected)
            continue;
        ++failures;
        std::printf("%s, seed %u: the debugger and the model differ\n--- script\n%s--- expected\n", target.name,
                    seed, script.c_str());
        for (const std::string &line : sequence.expected)
            std::printf("%s\n", line.c_str());
        std::printf("--- got\n");
        for (const std::string &line : got)
            std::printf("%s\n", line.c_str());
        std::printf("--- whole transcript\n%s\n", ReadFile("script.out").c_str());
    }
    std::printf("%s: %d of %d sequences as the model says\n", target.name, seeds - failures, seeds);
    return failures ? 1 : 0;
}
