// The board's differential test: seeded sequences of what users type (breakpoints patched and in the
// debug unit's comparators, counted, one-shot, disabled, on adjacent instructions, on lines and on
// functions; watches; go, step, step -i, step -i -o, step -o, stepout; where, print, events;
// enable, disable, delete; reset, restart, load; sessions written, the space deleted and the session
// read back) run on the simulator, the oracle, and on the emulated JTAG unit whose board executes
// the same program from its memory. Every line the two print must be the same.
//
//   boarddiff PROGRAM GENERATOR QP44RUN UNITEMU UNITIMAGE BOARD SEEDS FIRST
//
// PROGRAM is windows (windowsprog's program), loop (loopprog's, ending through host I/O) or recurse
// (recurseprog's); GENERATOR the program that writes its files into the working directory. A
// sequence is first played on the simulator alone: where a run ends the program (its end, the
// simulator's exit) the sequence is cut before that run, so that both targets play only what a
// program under a debugger does on either. On a difference the test prints the seed, the script and
// both transcripts side by side from the first line that differs, and ends with 1.
//
// Expected differences, left out of the comparison:
// - "qp44sim: FATAL ERROR Server request failed the debugger has ended": the simulator sometimes
//   prints it on standard error as the debugger quits (its link closes before the simulator has
//   taken the debugger's last request); it is no line of the debugger's and no target's answer.
//   Its first line is blank, and that blank line may come out alone: blank lines at the end of
//   either transcript are left out too.
#include "platform/os/process.h"
#include "tests/tools/loopprog/loopprog.h"
#include "tests/tools/recurseprog/recurseprog.h"
#include "tests/tools/windowsprog/windowsprog.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A new file for a run's output. The file of the run before is unlinked rather than truncated: a
// simulator of that run can outlive its debugger and still write its last words at its own offset,
// which in a truncated file would come out as a run of zero bytes ahead of them.
int OpenOutput(const std::string &output) {
    ::unlink(output.c_str());
    return ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int Run(const std::vector<std::string> &arguments, const std::string &input, const std::string &output) {
    int in = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int out = output.empty() ? -1 : OpenOutput(output);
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

// The places of a program that the sequences name.
struct Places {
    std::string lku;                      // the linked unit `load` and `restart` use
    std::vector<std::string> specs;       // lines and functions, as users type them
    std::vector<std::uint32_t> code;      // instruction starts, in address order
    std::vector<std::string> variables;   // what `print` asks for
    std::vector<std::uint32_t> words;     // watched words
    std::string sentinel;                 // the last statement: every run stops there at the latest
};

// The instruction starts of C2 code: a prefix chain belongs to the instruction it ends in.
std::vector<std::uint32_t> InstructionStarts(const std::map<std::uint32_t, std::uint8_t> &bytes,
                                             std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> starts;
    bool inChain = false;
    for (std::uint32_t at = from; at < to; ++at) {
        auto it = bytes.find(at);
        if (it == bytes.end())
            break;
        if (!inChain)
            starts.push_back(at);
        const int function = it->second & 0xF0;
        inChain = function == 0x20 || function == 0x60;
    }
    return starts;
}

// The bytes of qasm's hex text by address.
std::map<std::uint32_t, std::uint8_t> HexImage(const std::string &text) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::istringstream hex(text);
    for (std::string line; std::getline(hex, line);) {
        std::istringstream fields(line);
        std::string address;
        fields >> address;
        std::uint32_t at = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        for (std::string byte; fields >> byte;)
            bytes[at++] = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
    }
    return bytes;
}

Places WindowsPlaces() {
    const windowsprog::Program built = windowsprog::Build();
    const std::map<std::uint32_t, std::uint8_t> bytes = HexImage(built.hexText);
    const auto &l = built.labels;
    Places p;
    p.lku = "windows.lku";
    p.specs = {"main", "f", "h", "<main.c 14>", "<main.c 15>", "<main.c 16>", "<main.c 18>", "<util.c 5>",
               "<util.c 6>", "<util.c 11>", "<util.c 12>"};
    p.code = InstructionStarts(bytes, l.at("main"), l.at("m19"));
    for (std::uint32_t at : InstructionStarts(bytes, l.at("f"), l.at("wlen")))
        p.code.push_back(at);
    p.variables = {"i", "g", "n", "t", "v", "rec.in.y", "table[4]", "*prec", "text"};
    p.words = {l.at("g"), l.at("rec") + 4};
    p.sentinel = "<main.c 19>";
    return p;
}

Places LoopPlaces() {
    const loopprog::Program built = loopprog::Build(loopprog::Ending::kHostExit);
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (std::size_t k = 0; k < built.code.size(); ++k)
        bytes[loopprog::kCodeBase + static_cast<std::uint32_t>(k)] = built.code[k];
    const auto &l = built.labels;
    Places p;
    p.lku = "loop.lku";
    p.specs = {"main", "f", "<loop.c 5>", "<loop.c 6>", "<loop.c 7>", "<loop.c 8>", "<loop.c 9>", "<loop.c 15>",
               "<loop.c 16>"};
    p.code = InstructionStarts(bytes, l.at("main"), l.at("m10"));
    for (std::uint32_t at : InstructionStarts(bytes, l.at("f"), l.at("fend")))
        p.code.push_back(at);
    p.variables = {"i", "k", "g", "t"};
    p.words = {l.at("g")};
    p.sentinel = "<loop.c 10>";
    return p;
}

// recurse.c: fact(4) calling itself down to fact(1), a parameter read in a nested block beside a
// local. No global: its watches are on the words of main's and fact's frames.
Places RecursePlaces() {
    const recurseprog::Program built = recurseprog::Build();
    const std::map<std::uint32_t, std::uint8_t> bytes = HexImage(built.hexText);
    const auto &l = built.labels;
    Places p;
    p.lku = "recurse.lku";
    p.specs = {"main", "fact", "<recurse.c 5>", "<recurse.c 7>", "<recurse.c 8>", "<recurse.c 9>",
               "<recurse.c 11>", "<recurse.c 12>", "<recurse.c 17>"};
    p.code = InstructionStarts(bytes, l.at("main"), l.at("m18"));
    for (std::uint32_t at : InstructionStarts(bytes, l.at("fact"), l.at("codeend")))
        p.code.push_back(at);
    p.variables = {"n", "r", "k", "v", "fact"};
    // The workspace words the calls write, below the region's top where the program starts.
    p.words = {recurseprog::kRegionTop - 0x20, recurseprog::kRegionTop - 0x40, recurseprog::kRegionTop - 0x60};
    p.sentinel = "<recurse.c 18>";
    return p;
}

// A sequence: the commands users type, each run followed by `wait` and the questions after it.
std::vector<std::string> Generate(const Places &p, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<std::string> c = {"load " + p.lku, "break " + p.sentinel, "break main -o", "go", "wait", "where"};
    int ids = 2;             // events made so far (the sentinel is 0 and stays)
    bool unitCode = false;   // the debug unit has one code comparator pair to give
    bool unitWatch = false;  // and one watchpoint
    const int length = 12 + static_cast<int>(pick(14));
    for (int k = 0; k < length; ++k) {
        const std::size_t choice = pick(20);
        if (choice < 5) {
            std::string line = "break ";
            const std::size_t what = pick(6);
            if (what == 0 && !unitWatch) {
                unitWatch = true;
                const std::uint32_t word = p.words[pick(p.words.size())];
                static const char *const kKinds[] = {" -r", " -w", " -a"};
                const std::uint32_t offset = pick(3) == 0 ? static_cast<std::uint32_t>(pick(4)) : 0;
                line += Hex(word + offset) + kKinds[pick(3)] + " -l " + std::to_string(offset ? 1 : 4);
            } else if (what <= 2) {
                line += p.specs[pick(p.specs.size())];
            } else {
                const std::size_t index = pick(p.code.size());
                line += Hex(p.code[index]);
                // Adjacent: the next instruction too.
                if (what == 3 && index + 1 < p.code.size()) {
                    c.push_back(line);
                    ++ids;
                    line = "break " + Hex(p.code[index + 1]);
                }
            }
            if (line.find(" -l ") == std::string::npos && !unitCode && pick(4) == 0) {
                unitCode = true;
                line += " -h";
            }
            switch (pick(6)) {
            case 0:
                line += " -o";
                break;
            case 1:
                line += " -c " + std::to_string(2 + pick(2));
                break;
            case 2:
                line += " -disabled";
                break;
            default:
                break;
            }
            c.push_back(line);
            ++ids;
        } else if (choice < 13) {
            static const char *const kRuns[] = {"go", "step", "step -o", "step -i", "step -i -o", "stepout", "step"};
            c.push_back(kRuns[pick(std::size(kRuns))]);
            c.push_back("wait");
            c.push_back("where");
            c.push_back("print " + p.variables[pick(p.variables.size())]);
        } else if (choice < 15) {
            c.push_back("print " + p.variables[pick(p.variables.size())]);
        } else if (choice == 15 && ids > 1) {
            const std::string id = std::to_string(1 + pick(static_cast<std::size_t>(ids - 1)));
            static const char *const kChanges[] = {" -d", " -e", " -r"};
            c.push_back("events " + id + kChanges[pick(3)]);
        } else if (choice == 16) {
            c.push_back("restart");
            c.push_back("wait");
            c.push_back("where");
        } else if (choice == 17) {
            c.push_back("reset");
            c.push_back("load " + p.lku);
            c.push_back("where");
        } else if (choice == 18) {
            c.push_back("session s.ses");
            c.push_back("space -d");
            c.push_back("include s.ses");
            c.push_back("where");
        } else {
            c.push_back("events");
        }
    }
    c.push_back("events");
    return c;
}

bool IsRun(const std::string &command) {
    return command == "go" || command.rfind("step", 0) == 0 || command == "restart";
}

struct Targets {
    std::string qp44run, unitemu, board;
    unsigned network = 0; // the program's block of addresses
    unsigned runs = 0;
};

// The script of one target: its connection, then the commands, each after a mark line.
std::string Script(const std::string &connect, const std::vector<std::string> &commands) {
    std::string script = connect;
    for (std::size_t k = 0; k < commands.size(); ++k)
        script += "write \"@@ " + std::to_string(k) + "\"\n" + commands[k] + "\n";
    return script + "quit\n";
}

// Whether the output tells that the program has ended (its exit, or the simulator gone with it).
bool Ended(const std::string &line) {
    return line.find("exit(") != std::string::npos || line.find("comms to simulator failed") != std::string::npos ||
           line.find("not connected") != std::string::npos;
}

// probe: the debugger is ended as soon as its output tells that the program has ended, since what
// follows may wait for a stop that never comes.
std::string PlaySimulator(Targets &t, const std::vector<std::string> &commands, bool probe = false) {
    std::ofstream("sim.in") << Script("target sim qp44sim \"qp44sim -c2 -q\" \"simulatorconfig qp44c2\"\n"
                                      "connect sim\n",
                                      commands);
    if (!probe) {
        Run({t.qp44run, "-d"}, "sim.in", "sim.out");
        return ReadFile("sim.out");
    }
    const int in = ::open("sim.in", O_RDONLY | O_CLOEXEC);
    const int out = OpenOutput("sim.out");
    ChildStreams streams;
    streams.input = in;
    streams.output = out;
    streams.error = out;
    ChildProcess child = ChildProcess::Start({t.qp44run, "-d"}, streams, nullptr, {}, ProcessGroup::kOwn);
    ::close(in);
    ::close(out);
    for (int status = 0; child.IsValid() && !child.TryWait(&status);) {
        const std::vector<std::string> lines = Lines(ReadFile("sim.out"));
        if (std::any_of(lines.begin(), lines.end(), Ended)) {
            child.KillGroup(SIGKILL);
            child.Wait();
            break;
        }
        ::usleep(20000); // between looks at the output
    }
    return ReadFile("sim.out");
}

std::string PlayUnit(Targets &t, const std::vector<std::string> &commands) {
    // A unit of its own for each sequence, on an address of its own: 127.44.P.N, P the program's and
    // the range's, N the sequence's.
    const unsigned n = t.runs++;
    const std::string address =
        "127.44." + std::to_string(t.network + n / 250 % 10) + "." + std::to_string(n % 250 + 1);
    std::ofstream("unit.in") << Script("proc board {\n"
                                       "    processor qp44c2\n"
                                       "    memory vectors 0x80000000 0x100 RAM\n"
                                       "    memory code 0x80000100 0x1F00 RAM\n"
                                       "    memory ram 0x80002000 0xE000 RAM\n"
                                       "    memory handler 0x80020000 0x400 DEBUG\n"
                                       "    TrapHandlerType[spaceid] = \"c2th\"\n"
                                       "    runtime c2rtl\n"
                                       "}\n"
                                       "target emu tap \"zeb " +
                                           address + "\" board\nconnect emu\n",
                                       commands);
    Run({t.unitemu, "--tcp", address, "--board", t.board, "--", t.qp44run, "-d"}, "unit.in", "unit.out");
    return ReadFile("unit.out");
}

// The index of the first command whose output ends the program on the simulator, or the count.
std::size_t ProgramEnd(const std::vector<std::string> &commands, const std::string &output) {
    std::size_t command = 0;
    for (const std::string &line : Lines(output)) {
        if (line.rfind("@@ ", 0) == 0) {
            command = static_cast<std::size_t>(std::stoul(line.substr(3)));
            continue;
        }
        if (Ended(line)) {
            // Back to the run that ended it.
            while (command > 0 && !IsRun(commands[command]))
                --command;
            return command;
        }
    }
    return commands.size();
}

int Usage() {
    std::fprintf(stderr, "usage: boarddiff windows|loop|recurse PROGRAM-GENERATOR QP44RUN UNITEMU UNITIMAGE BOARD SEEDS FIRST\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 8)
        return Usage();
    const std::string program = args[0];
    Places places;
    std::vector<std::string> generate = {args[1], "."};
    if (program == "windows") {
        places = WindowsPlaces();
    } else if (program == "recurse") {
        places = RecursePlaces();
    } else if (program == "loop") {
        places = LoopPlaces();
        generate.push_back("-hostexit");
    } else {
        return Usage();
    }
    if (Run(generate, "", "generator.out") != 0 || Run({args[4], "tmzeb.rcu"}, "", "unitimage.out") != 0) {
        std::fprintf(stderr, "boarddiff: the program's files or the unit's boot image were not written\n");
        return 1;
    }
    Targets t{args[2], args[3], args[5], program == "windows" ? 10u : program == "loop" ? 20u : 30u, 0};
    const unsigned seeds = static_cast<unsigned>(std::atoi(args[6].c_str()));
    const unsigned first = static_cast<unsigned>(std::atoi(args[7].c_str()));
    t.runs = first - 1;
    int failures = 0;
    for (unsigned seed = first; seed < first + seeds; ++seed) {
        std::vector<std::string> commands = Generate(places, seed);
        commands.resize(ProgramEnd(commands, PlaySimulator(t, commands, true)));
        commands.push_back("events");
        std::vector<std::string> sim = Lines(PlaySimulator(t, commands));
        for (std::size_t j = 0; j < sim.size();) {
            if (sim[j].rfind("qp44sim: FATAL ERROR Server request failed the debugger has ended", 0) != 0) {
                ++j;
                continue;
            }
            // With the blank line the message starts with.
            const std::size_t from = j > 0 && sim[j - 1].empty() ? j - 1 : j;
            sim.erase(sim.begin() + static_cast<std::ptrdiff_t>(from), sim.begin() + static_cast<std::ptrdiff_t>(j) + 1);
            j = from;
        }
        std::vector<std::string> unit = Lines(PlayUnit(t, commands));
        // The blank line that message starts with can come out alone at the end.
        for (std::vector<std::string> *lines : {&sim, &unit})
            while (!lines->empty() && lines->back().empty())
                lines->pop_back();
        std::size_t k = 0;
        while (k < sim.size() && k < unit.size() && sim[k] == unit[k])
            ++k;
        if (k == sim.size() && k == unit.size())
            continue;
        ++failures;
        std::printf("seed %u: the unit differs from the simulator at line %zu\n--- script\n", seed, k + 1);
        for (const std::string &command : commands)
            std::printf("%s\n", command.c_str());
        std::printf("--- simulator | unit\n");
        for (std::size_t j = k; j < std::max(sim.size(), unit.size()) && j < k + 40; ++j)
            std::printf("%-60s | %s\n", j < sim.size() ? sim[j].c_str() : "", j < unit.size() ? unit[j].c_str() : "");
    }
    std::printf("%u sequences, %d differ\n", seeds, failures);
    return failures ? 1 : 0;
}
