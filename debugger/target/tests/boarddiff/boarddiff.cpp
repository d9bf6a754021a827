// The board's differential test: seeded sequences of what users type (breakpoints patched and in the
// debug unit's comparators, counted, one-shot, disabled, on adjacent instructions, on lines and on
// functions; watches; go, step, step -i, step -i -o, step -o, stepout; where, print, events;
// enable, disable, delete; reset, restart, load; sessions written, the space deleted and the session
// read back) run on the simulator, the oracle, and on the emulated JTAG unit whose board executes
// the same program from its memory. Every line the two print must be the same.
//
//   boarddiff PROGRAM GENERATOR QP44RUN UNITEMU UNITIMAGE BOARD SEEDS FIRST [KIND]
//
// PROGRAM is windows (windowsprog's program), loop (loopprog's, ending through host I/O) or recurse
// (recurseprog's); GENERATOR the program that writes its files into the working directory. KIND:
//   mixed     (the default) SEEDS sequences from seed FIRST of everything above;
//   adjacent  SEEDS sequences around patches on neighbouring instructions: chains of breakpoints on
//             instructions that follow each other (counted, one-shot, -continue, disabled, one of
//             them now and then the unit's), and every kind of run from where they stop;
//   cases     SEEDS cases of the program's table from case FIRST (counted from 1): fixed sequences
//             around such patches (see RecurseCases).
//   states    SEEDS cases of the program's table of every execution command by every state of a
//             run from case FIRST (see StateTable; recurse and loop), the program's end included.
// A sequence is first played on the simulator alone: where a run ends the program (its end, the
// simulator's exit) the sequence is cut before that run, so that both targets play only what a
// program under a debugger does on either (a case of the table of patches that ends it fails). On a difference
// the test prints the seed, the script and both transcripts side by side from the first line that
// differs, and ends with 1.
//
// Expected differences, left out of the comparison:
// - "qp44sim: FATAL ERROR Server request failed the debugger has ended": the simulator sometimes
//   prints it on standard error as the debugger quits (its link closes before the simulator has
//   taken the debugger's last request); it is no line of the debugger's and no target's answer.
//   Its first line is blank, and that blank line may come out alone: blank lines at the end of
//   either transcript are left out too.
// - In the table of states, what is told between the lines "== timed" and "== told": the stops of
//   runs whose course is each target's timing (see StateTable).
#include "platform/os/process.h"
#include "tests/tools/loopprog/loopprog.h"
#include "tests/tools/recurseprog/recurseprog.h"
#include "debugger/target/tests/unitaddress.h"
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
    std::vector<std::string> locals;      // watched variables of a frame, as users type them
    std::string sentinel;                 // the last statement: every run stops there at the latest
    std::map<std::string, std::uint32_t> labels; // the program's labels, for the table of cases
    std::map<std::uint32_t, std::uint8_t> image;  // the bytes of the program's instructions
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

// The bytes from one address up to another.
std::map<std::uint32_t, std::uint8_t> ByteRange(const std::map<std::uint32_t, std::uint8_t> &bytes, std::uint32_t from,
                                            std::uint32_t to) {
    return {bytes.lower_bound(from), bytes.lower_bound(to)};
}

// The bytes as hex text of the form `fill` reads: an address, then up to 16 bytes of a run.
std::string HexText(const std::map<std::uint32_t, std::uint8_t> &bytes) {
    std::string text;
    std::uint32_t next = 0;
    int inLine = 0;
    char piece[16];
    for (const auto &[at, byte] : bytes) {
        if (inLine == 16 || (inLine > 0 && at != next)) {
            text += "\n";
            inLine = 0;
        }
        if (inLine == 0) {
            std::snprintf(piece, sizeof piece, "%08X", at);
            text += piece;
        }
        std::snprintf(piece, sizeof piece, " %02X", byte);
        text += piece;
        next = at + 1;
        ++inLine;
    }
    return inLine > 0 ? text + "\n" : text;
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
    p.labels = l;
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
    p.labels = l;
    p.image = ByteRange(bytes, l.at("main"), l.at("fend"));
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
    p.variables = {"n", "r", "k", "v", "fact", "&n", "&r", "&k"};
    p.locals = {"r", "k", "n"};
    // The workspace words the calls write, below the region's top where the program starts.
    p.words = {recurseprog::kRegionTop - 0x20, recurseprog::kRegionTop - 0x40, recurseprog::kRegionTop - 0x60};
    p.sentinel = "<recurse.c 18>";
    p.labels = l;
    p.image = ByteRange(bytes, l.at("main"), l.at("codeend"));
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
            if (what == 0 && !unitWatch && !p.locals.empty() && pick(2) == 0) {
                // A local of the frame where the target stopped (gone when that frame returns).
                unitWatch = true;
                line = "watch " + p.locals[pick(p.locals.size())];
            } else if (what == 0 && !unitWatch) {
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
            if (line.find(" -l ") == std::string::npos && line.rfind("watch", 0) != 0 && !unitCode && pick(4) == 0) {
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

// The wait after a run where -continue breakpoints are set (their ids in the variables named):
// their notifications end a wait while the target runs on, so the run is awaited until a report
// that is not one of theirs (a bounded number of times, since a removed one's id may come back on
// an event that stops).
std::string AwaitPast(const std::vector<std::string> &continued) {
    if (continued.empty())
        return "wait";
    std::string notified;
    for (const std::string &k : continued)
        notified += (notified.empty() ? "w == " : " || w == ") + k;
    return "w = (wait)\nn = 0\nwhile ((" + notified + ") && n < 1000) { w = (wait); n = n + 1 }";
}

// A sequence around patches on neighbouring instructions: chains of two or three breakpoints on
// instructions that follow each other (patched, one of them now and then in the debug unit),
// counted, one-shot, -continue or disabled, with every kind of run from where they stop:
// go over one while the next is patched, step -i and step -i -o over a patched instruction whose
// neighbour is patched, source steps, stepout, restart and reset.
std::vector<std::string> GenerateAdjacent(const Places &p, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<std::string> c = {"load " + p.lku, "break " + p.sentinel, "break main -o", "go", "wait", "where"};
    int ids = 2;
    bool unitCode = false;
    std::vector<std::string> continued; // the variables holding the -continue breakpoints' ids
    auto await = [&] { c.push_back(AwaitPast(continued)); };
    auto chain = [&] {
        const std::size_t first = pick(p.code.size() - 1);
        const std::size_t length = std::min<std::size_t>(2 + pick(2), p.code.size() - first);
        for (std::size_t k = first; k < first + length; ++k) {
            std::string line = "break " + Hex(p.code[k]);
            switch (pick(9)) {
            case 0:
            case 1:
                line += " -c " + std::to_string(2 + pick(3));
                break;
            case 2:
                // Its id is kept: the wait after a run waits on past its notifications.
                line = "k" + std::to_string(continued.size()) + " = (" + line + " -continue)";
                continued.push_back("k" + std::to_string(continued.size()));
                break;
            case 3:
                line += " -o";
                break;
            case 4:
                if (!unitCode) {
                    unitCode = true;
                    line += " -h";
                }
                break;
            case 5:
                if (pick(3) == 0)
                    line += " -disabled";
                break;
            default:
                break;
            }
            c.push_back(line);
            ++ids;
        }
    };
    chain();
    const int length = 10 + static_cast<int>(pick(12));
    for (int k = 0; k < length; ++k) {
        const std::size_t choice = pick(20);
        if (choice < 11) {
            static const char *const kRuns[] = {"go", "go", "go", "step -i", "step -i -o", "step", "step -o", "stepout"};
            c.push_back(kRuns[pick(std::size(kRuns))]);
            await();
            c.push_back("where");
            c.push_back("print " + p.variables[pick(p.variables.size())]);
        } else if (choice < 13) {
            chain();
        } else if (choice == 13 && ids > 2) {
            const std::string id = std::to_string(2 + pick(static_cast<std::size_t>(ids - 2)));
            static const char *const kChanges[] = {" -d", " -e", " -r"};
            c.push_back("events " + id + kChanges[pick(3)]);
        } else if (choice == 14) {
            c.push_back("restart");
            await();
            c.push_back("where");
        } else if (choice == 15) {
            c.push_back("reset");
            c.push_back("load " + p.lku);
            c.push_back("where");
        } else {
            c.push_back("events");
        }
    }
    c.push_back("events");
    return c;
}

// The table of cases around patches on neighbouring instructions: a run from a patch while the next
// instruction is patched too (go, step -i, step -i -o, source steps, stepout), counted, one-shot,
// disabled and -continue neighbours, `when` actions that go on, a comparator of the unit beside a
// patch, a jump or a call that lands on or just after a patch, all again after restart and reset.
// Places are written %label%, %label+N% or %label-N%: the instruction N instructions after or
// before the label's. Each case starts with the program loaded and the sentinel set (event 0).
struct Case {
    std::string name;
    std::vector<std::string> commands;
};

std::vector<std::string> Repeat(int times, const std::vector<std::string> &commands) {
    std::vector<std::string> all;
    for (int k = 0; k < times; ++k)
        all.insert(all.end(), commands.begin(), commands.end());
    return all;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Case> RecurseCases() {
    const std::vector<std::string> goN = {"go", "wait", "where", "print n"};
    const std::vector<std::string> stepI = {"step -i", "wait", "where", "print n"};
    const std::string await0 = AwaitPast({"k0"});
    return {
        {"go over a patch onto its patched neighbour", Join({{"break %f5%", "break %f5+1%"}, Repeat(9, goN)})},
        {"a counted neighbour stops at its third hit", Join({{"break %f5%", "break %f5+1% -c 3"}, Repeat(6, goN)})},
        {"counted patches side by side", Join({{"break %f5% -c 2", "break %f5+1% -c 3"}, Repeat(4, goN)})},
        {"three in a row: plain, counted, -continue",
         Join({{"k0 = (break %f5+2% -continue)", "break %f5%", "break %f5+1% -c 2"},
               Repeat(6, {"go", await0, "where", "print n"})})},
        {"-continue neighbours told on every pass",
         Join({{"k0 = (break %f5% -continue)", "k1 = (break %f5+1% -continue)", "break %f9%"},
               Repeat(4, {"go", AwaitPast({"k0", "k1"}), "where", "print r"})})},
        {"step -i over a patch onto a patched neighbour",
         Join({{"break %f5%", "break %f5+1% -c 2", "break %f5+2%"}, goN, Repeat(5, stepI), Repeat(3, goN)})},
        {"step -i -o over a patched call onto its patched neighbour",
         Join({{"break %f8+2%", "break %f8ret% -c 2", "break %fact% -c 3"}, goN,
               Repeat(2, {"step -i -o", "wait", "where", "print n"}), Repeat(4, goN)})},
        {"step -i into a patched call",
         Join({{"break %f8+2%", "break %f8ret%", "break %fact%"}, goN, Repeat(3, stepI), Repeat(3, goN)})},
        {"a jump that lands just after a patch", Join({{"break %f5+3% -c 4", "break %f11-1%"}, Repeat(4, goN)})},
        {"step -i over a jump that lands just after a patch",
         Join({{"break %f5+3% -c 4", "break %f11-1%", "break %f11+1%"}, goN, Repeat(3, stepI), Repeat(3, goN)})},
        {"a comparator just after a patch", Join({{"break %f11% -h", "break %f11-1%"}, Repeat(4, goN)})},
        {"a counted comparator on a patch's neighbour", Join({{"break %f5%", "break %f5+1% -h -c 3"}, Repeat(6, goN)})},
        {"a comparator on the neighbour of a counted patch",
         Join({{"break %f5% -c 2", "break %f5+1% -h"}, Repeat(6, goN)})},
        {"neighbours after restart",
         Join({{"break %f5%", "break %f5+1% -c 2"}, Repeat(3, goN), {"restart", "wait", "where"}, Repeat(4, goN)})},
        {"neighbours after reset",
         Join({{"break %f5%", "break %f5+1% -c 3"}, Repeat(2, goN), {"reset", "load recurse.lku", "where"},
               Repeat(5, goN)})},
        {"source steps from a patch among patched neighbours",
         Join({{"break %f7%", "break %f7+1%", "break %f8%"}, goN,
               {"step", "wait", "where", "print n", "step -o", "wait", "where", "print r", "step -i", "wait", "where",
                "stepout", "wait", "where", "print n"},
               Repeat(3, goN)})},
        {"one-shot neighbours", Join({{"break %f5% -o", "break %f5+1% -o"}, Repeat(3, goN), {"events"}})},
        {"a disabled neighbour enabled at the stop",
         Join({{"break %f5%", "break %f5+1% -disabled"}, goN, {"events 2 -e"}, Repeat(3, goN), {"events 2 -d"},
               Repeat(2, goN)})},
        {"watches of a frame's locals in the recursion",
         Join({{"break %f7% -c 2"}, goN, {"print &n", "watch k", "print &k"}, Repeat(2, goN),
               {"stepout", "wait", "where", "print n", "print &n", "events"}})},
        {"step -o and stepout over the recursive call among patched neighbours",
         Join({{"break %f8+2%", "break %f8ret%", "break %fact% -c 2"}, goN,
               {"step -o", "wait", "where", "print n", "print &n", "stepout", "wait", "where", "print r"},
               Repeat(3, goN)})},
        {"a when action that goes on beside a counted neighbour",
         Join({{"hits = 0", "break %f5%", "when (1) { hits = hits + 1; go }", "break %f5+1% -c 3"},
               Repeat(2, {"go", AwaitPast({"1"}), "where", "print n", "write (hits)"})})},
    };
}

std::vector<Case> LoopCases() {
    const std::vector<std::string> goK = {"go", "wait", "where", "print k"};
    return {
        {"the jump back lands just after a patch", Join({{"break %spun-1% -c 3", "break %spin-1%"}, Repeat(4, goK)})},
        {"a counted comparator at the loop head just after a patch",
         Join({{"break %spin% -h -c 5", "break %spin-1%"}, Repeat(4, goK)})},
        {"step -i and step -i -o from a patch with a counted neighbour",
         Join({{"break %spin%", "break %spin+1% -c 50"}, goK,
               Repeat(3, {"step -i", "wait", "where", "print k", "step -i -o", "wait", "where", "print k"}),
               Repeat(3, goK)})},
    };
}

std::vector<Case> WindowsCases() {
    const std::vector<std::string> go = {"go", "wait", "where", "print i"};
    return {
        {"patched neighbours around the call of f",
         Join({{"break %f%", "break %f+1% -c 2", "break %f5ret%"}, Repeat(2, go),
               {"step -i", "wait", "where", "step -i -o", "wait", "where", "step -i -o", "wait", "where"},
               Repeat(3, go)})},
    };
}

// The table of every execution command by every state of a run: each state is reached from the
// program's start (stopped at a patch, at a comparator of the unit, by a stop one instruction past
// a patch, running, busy with counted hits,
// a step or a stepout under way, ended, after a reset, after a session read back), then the command
// is typed (a command typed right after a run meets the target running), and the same questions
// follow: the wait, where the task stands, a variable, and a run on to the end of the row. Where a
// command meets a running target it is refused before anything changes, or done whole; the unit
// must tell what the simulator tells. Among the commands, memory written while the target stands in
// each state: the program's own code written again (`fill`) over every patch, the instruction a go
// is stepping over among them, leaves the run as it was. Ctrl-C is typed at a terminal in the interrupt tests; steps
// with -h are left to the hardware step table (the simulator's steps do not use the debug unit).
// Where a `stop` lands in a run, and whether an event changed during a run (disabled, removed,
// disabled and enabled again) stopped the target before the change, is each target's timing: such
// a command typed while the target runs is followed by runs on to the program's last stop (the
// sentinel), and what is told up to that stop is left out of the comparison (between the lines
// "== timed" and "== told"); the stop it ended with, where the task stands, the program's result
// and the events left must agree.
struct StateRow {
    const char *name;
    std::vector<std::string> setup;
    bool running = false; // the setup ends with the target running
};

// probe: the questions after a command; settled: those after the last stop of the runs that follow
// a command whose stops are timed.
std::vector<Case> StateTable(const std::vector<StateRow> &rows, const std::string &lku,
                             const std::vector<std::string> &probe, const std::vector<std::string> &settled) {
    const std::vector<std::pair<const char *, std::vector<std::string>>> commands = {
        {"go", {"go"}},
        {"step", {"step"}},
        {"step -o", {"step -o"}},
        {"step -i", {"step -i"}},
        {"step -i -o", {"step -i -o"}},
        {"step -l", {"step -l"}},
        {"stepout", {"stepout"}},
        {"restart", {"restart"}},
        {"reset and load", {"reset", "load " + lku}},
        {"load", {"load " + lku}},
        {"stop", {"stop"}},
        {"wait", {"wait"}},
        // The program's own bytes over every patch and over the instruction a go is stepping over:
        // the run must go on as if nothing was written.
        {"the program's code written again", {"fill code.hex"}},
        {"an event disabled", {"events 1 -d"}},
        {"an event removed", {"events 1 -r"}},
        {"an event disabled and enabled again", {"events 1 -d", "events 1 -e"}},
        {"space -d", {"space -d", "space"}},
        {"quit", {"quit"}},
    };
    std::vector<Case> cases;
    auto timed = [](const std::string &name) { return name == "stop" || name.rfind("an event", 0) == 0; };
    // Until the sentinel (event 0) stops the target: a bounded number of runs.
    const std::vector<std::string> toLastStop = {"w = (wait)", "runs = 0",
                                                 "while (w != 0 && runs < 20) { go; w = (wait); runs = runs + 1 }"};
    for (const StateRow &row : rows)
        for (const auto &[name, typed] : commands) {
            Case c{std::string(name) + " " + row.name, row.setup};
            if (row.running && timed(name)) {
                c.commands.push_back("write \"== timed\"");
                c.commands.insert(c.commands.end(), typed.begin(), typed.end());
                c.commands.insert(c.commands.end(), toLastStop.begin(), toLastStop.end());
                c.commands.push_back("write \"== told\"");
                c.commands.push_back("write \"stopped by \" (w)");
                c.commands.insert(c.commands.end(), settled.begin(), settled.end());
            } else {
                c.commands.insert(c.commands.end(), typed.begin(), typed.end());
                c.commands.insert(c.commands.end(), probe.begin(), probe.end());
            }
            cases.push_back(std::move(c));
        }
    return cases;
}

std::vector<Case> RecurseStates() {
    const std::vector<std::string> atSeven = {"break %f7% -o", "go", "wait"};
    auto after = [&](std::vector<std::string> more) { return Join({atSeven, more}); };
    // A `stop` that lands one instruction past a patch whose instruction did not run: at line 10
    // of fact(2) (fact(1) ran line 11 already), line 12's first two bytes become `j` onto
    // themselves, so that the run reaches line 12 by the jump of line 10 and stays there for the
    // stop on both targets; line 11's last instruction, just before, is patched. The program's
    // bytes are then put back (ldl 0; ajw 1).
    const std::vector<std::string> pastPatch =
        Join({{"break %f10% -o", "go", "wait"},
              {"modify %f12% 0x60 -c", "modify %f12+1% 0x0e -c", "break %f12-1%"},
              {"go", "stop", "wait", "where"},
              {"modify %f12% 0x70 -c", "modify %f12+1% 0xb1 -c"}});
    return StateTable(
        {
            {"stopped at a patch", atSeven},
            {"stopped at a comparator", {"break %f7% -h -o", "go", "wait"}},
            {"stopped by a stop one instruction past a patch", pastPatch},
            {"while running", after({"break %f11%", "go"}), true},
            {"while busy with counted hits", after({"break %f5% -c 1000000", "go"}), true},
            {"with a step under way", after({"step -o"}), true},
            {"with an instruction step under way", after({"step -i"}), true},
            {"with a stepout under way", after({"stepout"}), true},
            // Runs that reach their patch at once: a stepout from a function's last line, a go onto
            // a one-shot breakpoint on the next line.
            {"with a stepout from the last line under way", {"break %f12% -o", "go", "wait", "stepout"}, true},
            {"running onto a one-shot breakpoint", after({"break %f8% -o", "go"}), true},
            {"after a reset", after({"reset", "load recurse.lku", "where"})},
            {"after a session read back",
             after({"break %f11%", "session s.ses", "space -d", "include s.ses", "where"})},
        },
        "recurse.lku", {"wait", "where", "print n", "events", "go", "wait", "where", "print v"},
        {"where", "print v"});
}

std::vector<Case> LoopStates() {
    // The sentinel (event 0) is on line 10, the program's last: a run from there ends it. The unit's
    // connection ends at the readiness poll after the end: a timer lets the debugger's loop turn. (A
    // command typed while a step runs into the end meets the end on each target's timing: the
    // transcript of that run awaits each report instead.)
    const std::vector<std::string> turn = {"timer -c 10 -o", "wait"};
    return StateTable(
        {
            {"stopped at the last line", {"go", "wait"}},
            {"ended by go", Join({{"go", "wait", "events 0 -d", "go", "wait", "wait"}, turn})},
            {"ended with a step under way", Join({{"go", "wait", "step -o", "wait", "wait"}, turn})},
        },
        // A run the command ends tells the exit, then the end of the session: a wait for each.
        "loop.lku", Join({{"wait", "wait", "where", "print g", "events"}, turn, {"go", "wait", "where"}}),
        {"where", "print g"});
}

// The case's commands with its places written as addresses.
std::vector<std::string> Resolve(const Places &p, const Case &c) {
    std::vector<std::uint32_t> code = p.code;
    std::sort(code.begin(), code.end());
    std::vector<std::string> commands = {"load " + p.lku, "break " + p.sentinel};
    for (std::string command : c.commands) {
        for (std::size_t open; (open = command.find('%')) != std::string::npos;) {
            const std::size_t close = command.find('%', open + 1);
            std::string place = command.substr(open + 1, close - open - 1);
            long step = 0;
            if (const std::size_t sign = place.find_first_of("+-"); sign != std::string::npos) {
                step = std::stol(place.substr(sign));
                place.erase(sign);
            }
            const auto at = std::find(code.begin(), code.end(), p.labels.at(place));
            if (at == code.end() || at - code.begin() + step < 0 || at - code.begin() + step >= static_cast<long>(code.size()))
                throw std::runtime_error(std::string("case \"") + c.name + "\": no instruction " + place);
            command.replace(open, close - open + 1, Hex(code[static_cast<std::size_t>(at - code.begin() + step)]));
        }
        commands.push_back(command);
    }
    commands.push_back("events");
    return commands;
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
    // A unit of its own for each sequence, on an address of its own: 127.A.P.N, P the program's and
    // the range's, N the sequence's. Another run of the same entry on the machine (a second test run
    // beside this one) may hold that address: the sequence then runs on the next A.
    const unsigned n = t.runs++;
    return unitaddress::OnFreeAddress(0, [&](int apart) {
        const std::string address = "127." + std::to_string(44 + apart) + "." +
                                    std::to_string(t.network + n / 250 % 10) + "." + std::to_string(n % 250 + 1);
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
    }, [](const std::string &output) { return output; });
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
    std::fprintf(stderr, "usage: boarddiff windows|loop|recurse PROGRAM-GENERATOR QP44RUN UNITEMU UNITIMAGE BOARD SEEDS FIRST "
                         "[mixed|adjacent|cases|states]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 8 && args.size() != 9)
        return Usage();
    const std::string kind = args.size() == 9 ? args[8] : "mixed";
    if (kind != "mixed" && kind != "adjacent" && kind != "cases" && kind != "states")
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
    // Each program and kind of sequences has its own block of unit addresses.
    Targets t{args[2], args[3], args[5],
              (program == "windows" ? 10u : program == "loop" ? 20u : 30u) +
                  (kind == "adjacent" ? 3u : kind == "cases" ? 6u : kind == "states" ? 9u : 0u),
              0};
    const unsigned seeds = static_cast<unsigned>(std::atoi(args[6].c_str()));
    const unsigned first = static_cast<unsigned>(std::atoi(args[7].c_str()));
    t.runs = first - 1;
    const bool table = kind == "cases" || kind == "states";
    std::vector<Case> cases;
    if (kind == "cases")
        cases = program == "recurse" ? RecurseCases() : program == "loop" ? LoopCases() : WindowsCases();
    else if (kind == "states" && program != "windows")
        cases = program == "recurse" ? RecurseStates() : LoopStates();
    // The program's instructions as `fill` reads them, for the table of states.
    if (kind == "states")
        std::ofstream("code.hex") << HexText(places.image);
    int failures = 0;
    unsigned played = 0;
    for (unsigned seed = first; seed < first + seeds; ++seed, ++played) {
        std::vector<std::string> commands;
        if (table) {
            // SEEDS cases of the table from case FIRST (counted from 1).
            if (seed > cases.size())
                break;
            std::printf("case %u: %s\n", seed, cases[seed - 1].name.c_str());
            commands = Resolve(places, cases[seed - 1]);
            // The states' table plays the end of loop's program (a host I/O exit) too; recurse's
            // ends by the simulator's exit operation, which the unit's board does not tell alike:
            // its cases stop short of that run.
            if (kind == "states" && program == "recurse") {
                commands.resize(ProgramEnd(commands, PlaySimulator(t, commands, true)));
                commands.push_back("events");
            } else if (kind == "cases" && ProgramEnd(commands, PlaySimulator(t, commands, true)) < commands.size()) {
                // A case is written to stay within the program: one that ends it tells nothing.
                ++failures;
                std::printf("case %u runs into the program's end on the simulator\n", seed);
                continue;
            }
        } else {
            commands = kind == "adjacent" ? GenerateAdjacent(places, seed) : Generate(places, seed);
            commands.resize(ProgramEnd(commands, PlaySimulator(t, commands, true)));
            commands.push_back("events");
        }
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
        // What a target tells on its own timing.
        for (std::vector<std::string> *lines : {&sim, &unit}) {
            const auto timed = std::find(lines->begin(), lines->end(), "== timed");
            const auto told = std::find(timed, lines->end(), "== told");
            if (timed != lines->end() && told != lines->end())
                lines->erase(timed, told + 1);
        }
        std::size_t k = 0;
        while (k < sim.size() && k < unit.size() && sim[k] == unit[k])
            ++k;
        if (k == sim.size() && k == unit.size())
            continue;
        ++failures;
        std::printf("%s %u: the unit differs from the simulator at line %zu\n--- script\n", table ? "case" : "seed", seed,
                    k + 1);
        for (const std::string &command : commands)
            std::printf("%s\n", command.c_str());
        std::printf("--- simulator | unit\n");
        for (std::size_t j = k; j < std::max(sim.size(), unit.size()) && j < k + 40; ++j)
            std::printf("%-60s | %s\n", j < sim.size() ? sim[j].c_str() : "", j < unit.size() ? unit[j].c_str() : "");
    }
    std::printf("%u %s, %d differ\n", played, table ? "cases" : "sequences", failures);
    return failures ? 1 : 0;
}
