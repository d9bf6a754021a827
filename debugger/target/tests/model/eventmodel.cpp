// The event model test: seeded random sequences of breakpoints (RAM and ROM, counted, one-shot,
// disabled), write watches, disable, enable, delete, go, instruction steps and wait, typed into
// `qp44run -d` on a simulator target running model.s. A small model of the program and of the event
// table predicts every stop (which events report it, in which order, where) and the table that
// `events` lists at the end; the test compares the debugger's words with it and checks that the
// space is still connected and that no error or warning was printed on the way.
//
// eventmodel QASM QP44RUN MODEL.S [SEEDS [FIRST]]: SEEDS sequences (default 16) from seed FIRST
// (default 1). On a difference it prints the seed, the script and both transcripts, and ends with 1.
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

// ---- The program (model.s): its instructions in order, each one's successor and its writes ----

constexpr std::uint32_t kWord1 = 0x80000144u, kWord2 = 0x80000148u;

struct Instruction {
    std::uint32_t address;
    std::optional<std::uint32_t> writes;
};

// start, then the loop from index 2 back to index 2.
const std::vector<Instruction> kProgram = {
    {0x7FFE0000u, {}},     {0x7FFE0001u, kWord1}, {0x7FFE0002u, {}}, {0x7FFE0003u, {}},
    {0x7FFE0004u, kWord1}, {0x7FFE0005u, {}},     {0x7FFE0006u, {}}, {0x7FFE0007u, {}},
    {0x7FFE0008u, {}},     {0x7FFE0100u, {}},     {0x7FFE0101u, {}}, {0x7FFE0102u, kWord2},
    {0x7FFE0103u, {}},     {0x7FFE0104u, {}},
};
constexpr std::size_t kLoopStart = 2;

std::size_t Next(std::size_t index) { return index + 1 < kProgram.size() ? index + 1 : kLoopStart; }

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

    // The target runs from the stop at position; the notifications of the stop it comes to. As the
    // simulator runs: after each instruction it looks for a breakpoint where execution goes on (so
    // the first instruction of a run is never stopped at), and a breakpoint there is the stop even
    // when the instruction wrote a watched word (the watch is not reported then).
    std::vector<std::string> Run() {
        for (int guard = 0; guard < 100000; ++guard) {
            const Instruction &done = kProgram[position_];
            position_ = Next(position_);
            std::vector<std::string> lines;
            if (CodeSet(kProgram[position_].address)) {
                if (Report(kProgram[position_].address, false, &lines))
                    return lines;
            } else if (done.writes && WatchSet(*done.writes)) {
                if (Report(*done.writes, true, &lines))
                    return lines;
            }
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
            lines->push_back("task 0 \"unknown\" stopped at " + Hex(kProgram[position_].address) + " by " +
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

Sequence Generate(unsigned seed, int operations) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Model model;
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
            if (pick(3) == 0) {
                e.kind = Kind::kWatch;
                e.address = pick(2) ? kWord1 : kWord2;
                line += Hex(e.address) + " -w -l 4";
            } else {
                e.address = kProgram[kLoopStart + static_cast<std::size_t>(pick(static_cast<int>(kProgram.size() - kLoopStart)))].address;
                line += Hex(e.address);
            }
            switch (pick(5)) {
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
            if (choice == 4 && started) {
                // One instruction: a step event where the next instruction starts.
                Event e;
                e.id = model.FreeId();
                e.kind = Kind::kStep;
                e.stepFrom = kProgram[model.Position()].address;
                e.address = kProgram[Next(model.Position())].address;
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
    out.expected.push_back("connected to sim");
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

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: eventmodel QASM QP44RUN MODEL.S [SEEDS [FIRST]]\n");
        return 2;
    }
    const int seeds = argc > 4 ? std::atoi(argv[4]) : 16;
    const unsigned first = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1u;
    if (Run({argv[1], "-o", "prog.hex", argv[3]}, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "eventmodel: the program did not assemble\n");
        return 1;
    }
    std::ofstream("sim.rc") << "proc modelconfig {\n"
                               "    memory code 0x7FFE0000 0x100 RAM\n"
                               "    simulatorconfig qp44c2\n"
                               "}\n"
                               "target sim qp44sim \"qp44sim -c2 -q prog.hex\" modelconfig\n"
                               "connect sim\n";
    int failures = 0;
    for (unsigned seed = first; seed < first + static_cast<unsigned>(seeds); ++seed) {
        const Sequence sequence = Generate(seed, 30);
        std::ofstream("script.in") << sequence.script;
        Run({argv[2], "-d", "-i", "sim.rc"}, "script.in", "script.out");
        std::vector<std::string> got;
        std::istringstream lines(ReadFile("script.out"));
        for (std::string line; std::getline(lines, line);)
            if (Kept(line))
                got.push_back(line);
        if (got == sequence.expected)
            continue;
        ++failures;
        std::printf("seed %u: the debugger and the model differ\n--- script\n%s--- expected\n", seed,
                    sequence.script.c_str());
        for (const std::string &line : sequence.expected)
            std::printf("%s\n", line.c_str());
        std::printf("--- got\n");
        for (const std::string &line : got)
            std::printf("%s\n", line.c_str());
        std::printf("--- whole transcript\n%s\n", ReadFile("script.out").c_str());
    }
    std::printf("%d of %d sequences as the model says\n", seeds - failures, seeds);
    return failures ? 1 : 0;
}
