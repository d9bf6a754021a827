// The fast path changes nothing observable: programs end with the same registers, memory, output,
// instruction count and exit status with it on and forced off. Besides the example program, each
// program here is built to reach one of the places where the fast path must hand over to the
// full one.
#include "simfixture.h"

#include "isa/processor.h"
#include "qasm.h"
#include "support/base/byteorder.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

struct Outcome {
    int status = -1;
    double instructions = 0;
    std::vector<std::uint32_t> registers;
    std::string messages, trace;
    double cycles = 0;  // the statistics' total
    std::string report; // the statistics report, when one is written
    std::vector<unsigned char> ram;
    std::uint32_t maskValue = 0;
    bool directFetches = false;           // the fast path made a code window
    std::vector<std::uint32_t> libraries; // per library: the digest and the count of its calls
    // Served with breakpoints: the instruction count and the state items at each stop.
    std::vector<std::vector<std::uint32_t>> stops;
};

struct Program {
    const char *what;
    std::string source;
    std::vector<std::string> options;
    std::string iptr;                                          // RSIM_IPTR, when not booted
    std::vector<std::pair<std::uint32_t, std::uint8_t>> pokes; // bytes put into RAM before the run
    std::string events = {};                                   // an event file's lines, when given
    std::string config = {}; // configuration statements (the fixture module is PERIPH), when given
    // Breakpoints ("label" or "label+offset"): the program then runs as if served, resumed at each
    // stop until it ends.
    std::vector<std::string> breakAt = {};
    bool c1 = false; // a C1 program (assembled for and run on the C1 core)
};

// The state items the comparison reads, the clocks' step counter and the low tick countdown.
std::vector<std::uint32_t> StateItems(Simulator &sim) {
    static const std::vector<int> c2c4Tags = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                              16, 17, 18, 19, 20, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34,
                                              35, 36, 37, 38, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
                                              53, 54, 55, 56, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68, 69};
    static const std::vector<int> c1Tags = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 21,
                                            22, 27, 31, 32, 36, 37, 38, 44, 45, 58};
    std::vector<std::uint32_t> items;
    for (int tag : sim.ProcessorType == 4 ? c1Tags : c2c4Tags)
        items.push_back(sim.GetState(tag));
    const c2c4::State &core = sim.coreState.c2c4;
    items.push_back(static_cast<std::uint32_t>(core.clockStep));
    items.push_back(static_cast<std::uint32_t>(core.LowTickCountdown));
    return items;
}

// The address of "label" or "label+offset".
std::uint32_t SymbolAddress(const qasm::Result &r, const std::string &name) {
    const std::size_t plus = name.find('+');
    const std::uint32_t offset =
        plus == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(name.substr(plus + 1)));
    return r.image.symbols.at(name.substr(0, plus)) + offset;
}

// Runs the configuration statements from the temporary directory, without the start-up files.
void Configure(Simulator &sim, const TempDir &dir, std::string text) {
    const std::string module = std::string(QP44_PERIPH_DIR) + "/periph.so";
    for (std::size_t at; (at = text.find("PERIPH")) != std::string::npos;)
        text.replace(at, 6, module);
    dir.Write("qp44sim.cfg", text);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    setenv("RSIM_LNOSTD", "1", 1);
    sim.RunConfigurationScripts();
    unsetenv("RSIM_LNOSTD");
    std::filesystem::current_path(previous);
}

Outcome RunProgram(const Program &p, bool forceSlow) {
    TempDir dir;
    qasm::Options assembly;
    if (p.c1)
        assembly.family = isa::CoreFamily::C1;
    qasm::Result r = qasm::Assemble(p.source, assembly);
    EXPECT_TRUE(r.ok) << r.error;
    std::string hex = dir.Write("prog.hex", qasm::HexText(r.image));
    if (!p.iptr.empty())
        setenv("RSIM_IPTR", p.iptr.c_str(), 1);
    CapturedStream err, trace;
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> noInput(std::fopen("/dev/null", "r"),
                                                                   &std::fclose);
    Outcome o;
    {
        Simulator sim;
        CaptureSimulator(sim, err, trace);
        sim.coreState.fast.forceSlow = forceSlow;
        std::vector<std::string> words = {"qp44sim", p.c1 ? "-c1" : "-c2", "-q", "-wptr", "%100000"};
        words.insert(words.end(), p.options.begin(), p.options.end());
        if (!p.events.empty()) {
            words.push_back("-ev");
            words.push_back(dir.Write("events.txt", p.events));
        }
        words.push_back(hex);
        try {
            TranslateCommandLine(sim, words);
            sim.ReadSettings();
            if (!p.config.empty())
                Configure(sim, dir, p.config);
            sim.BuildDefaultMemoryMap();
            sim.peripherals.InitialisePeripherals();
            sim.ClearControllerRegisters();
            sim.InstallHostIoCallbacks();
            sim.hostIoCallbacks->output = trace.stream;
            sim.hostIoCallbacks->error = err.stream;
            sim.hostIoCallbacks->input = noInput.get();
            sim.StartupSequence();
            sim.stats.ApplyStatSetting(sim); // -stat, -ac
            for (auto [address, byte] : p.pokes)
                sim.PokeByte(address, byte);
            sim.cleanupEntered = true; // keep the memory for the comparison
            if (p.breakAt.empty()) {
                sim.RunLoop();
            } else {
                // Served without a link: each run ends at a breakpoint (or an escape's stop) and
                // the next resumes there, until the program ends the simulation.
                sim.startedByDebugger = true;
                for (const std::string &name : p.breakAt)
                    sim.breakpoints.push_back(SymbolAddress(r, name));
                for (int stop = 0; stop < 10000; ++stop) {
                    sim.runState = kRunGo;
                    sim.RunLoop();
                    std::vector<std::uint32_t> items = StateItems(sim);
                    items.push_back(static_cast<std::uint32_t>(sim.runState));
                    items.push_back(static_cast<std::uint32_t>(sim.instructionCount));
                    o.stops.push_back(std::move(items));
                }
            }
        } catch (const SimulatorExit &e) {
            o.status = e.status;
        }
        o.instructions = sim.instructionCount;
        o.registers = StateItems(sim);
        o.cycles = sim.stats.TotalCycles();
        sim.stats.PrintStats(sim); // (the run kept its memory and made no report)
        if (std::ifstream in(CycleStatistics::ReportName(sim.bootFileName)); in) {
            std::ostringstream text;
            text << in.rdbuf();
            o.report = text.str();
        }
        if (SimSegment *ram = sim.segments.FindSegment(0x80000000u); ram && ram->backing)
            o.ram.assign(ram->backing, ram->backing + ram->size);
        o.maskValue = sim.controller.maskValue;
        o.directFetches = sim.coreState.fast.code.size != 0;
        for (const auto &library : sim.peripherals.Libraries())
            for (const char *what : {"p_digest", "p_events", "p_polls"}) {
                auto f =
                    reinterpret_cast<std::uint32_t (*)(std::uintptr_t)>(dlsym(library->module->handle, what));
                o.libraries.push_back(f ? f(library->user) : 0);
            }
        try {
            sim.peripherals.ClosePeripherals();
        } catch (const SimulatorExit &) {
        }
    }
    unsetenv("RSIM_IPTR");
    o.messages = err.Text();
    o.trace = trace.Text();
    return o;
}

std::string Source(const char *relative) {
    std::string text, error;
    // (A missing program would otherwise show as an odd failure far from here.)
    if (!qasm::ReadSource(TestSourceRoot() + "/" + relative, text, error))
        throw std::runtime_error("cannot read the test program " + std::string(relative) + ": " + error);
    return text;
}

class FastPath : public SimTest {};

// 300 prefixes of nothing: with the instruction after them, longer than a decoded step records.
std::string LongPrefixChain() {
    std::string chain;
    for (int i = 0; i < 300; ++i)
        chain += "pfix 0\n";
    return chain;
}

// C1 code that rewrites itself in RAM, where it runs after a byte copy from ROM: each round (3, 2,
// 1) stores the first byte of `site` (ldc 2r + 1), later in the same block, and of `site2`
// (ldc r + 1), a block after a conditional jump that round 1 takes before it; each site adds its
// ldc and 3 to local 1: 10 + 8 + 6 and 7 + 6, 37 in local 2 at the end (a block of `site`
// decoded before its store would add 4 in round 3).
std::string C1SelfModifyingCode() {
    return ".equ RAM, 0x80001000\n"
           ".org 0x7FFF0000\n"
           "start: ajw -8\nldc 0\nstl 1\nldc 3\nstl 0\n"
           "ldc code - h1\nldpi\nh1: stl 4\nldc RAM\nstl 5\nldc codeend - code\nstl 6\n"
           "copy: ldl 4\nlbinc\narot\nstl 4\nldl 5\nsbinc\nrev\nstl 5\n"
           "ldl 6\nadc -1\ndup\nstl 6\ncj copied\nj copy\n"
           "copied: ldc RAM\njab\n"
           "code: ldl 0\nldl 0\nadd\nadc 0x41\nldc RAM + site - code\nsbinc\n"
           "site: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\n"
           "ldl 0\nadc 0x41\nldc RAM + site2 - code\nsbinc\n"
           "ldl 0\nadc -1\ndup\nstl 0\ncj out\n"
           "site2: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\nj code\n"
           "out: ldl 1\nstl 2\nopr 5015\n"
           "codeend:\n"
           ".boot start\n";
}

// A C1 loop through the instructions the C1 fast path runs itself, with accesses that take the
// full path (statusclr), smacloop with its coefficients in RAM and in the code's window, fcall and
// jab; it prints its sum and ends with EXIT_SERVER.
std::string C1InstructionMix() {
    return R"(
        .org 0x7FFF0000
start:  ajw -16
        ldc 0x0544
        smacinit
        ldc 0
        stl 1
        ldc 20
        stl 2
loop:   ldc 0x80004000
        stl 3
        ldl 2
        ldl 3
        stnl 1
        ldl 3
        ldnl 1
        ldc 7
        mul
        adc 0x7FFFFFF0
        ldc 3
        shl
        ldc 0x12345678
        xor
        ldc 5
        ashr
        not
        ldc 0x0F0F
        and
        ldc 0x100
        or
        dup
        swap32
        rev
        rot
        arot
        ldc 3
        bitmask
        ldc 1
        ldc 4
        bitst
        ldc 2
        bitld
        ldc 0x80
        xbword
        ldc 0x8000
        xsword
        gt
        ldc 9
        gtu
        ldc 0xFFFFFFFF
        ldc 1
        addc
        ldc 5
        subc
        ldc 3
        ldc 7
        ldc 11
        mac
        ldc 3
        ldc 0xFFFFFFF0
        ldc 11
        umac
        ldc 300
        ldc 200
        smul
        ldc 0xFFFFFFFF
        ldc 1
        unsign
        saturate
        ldc 7
        ldc 3
        order
        orderu
        ldl 3
        lwinc
        ldc 0x80004008
        swinc
        statustst
        ldtdesc
        ldpi
        nop
        ldc 0
        ldc 0x80004000
        ldc 0x80004000
        smacloop
        ldc 0
        ldc 0x7FFF0000
        ldc 0x80004000
        smacloop
        ldl 1
        add
        ldc 0x30000
        statusclr
        stl 1
        fcall sub
        ldl 2
        adc -1
        stl 2
        ldl 2
        eqc 0
        cj loop
        ldl 1
        ldc 4
        ldlp 1
        opr 5012
        opr 5015
sub:    ldl 0
        jab
        .boot start
)";
}

// A loop through the instructions the fast path runs itself, with operands that take the full
// path (overflows, division by zero, a breakpoint, an over-long prefix chain, a call and return),
// with both clocks running so that high and low ticks fall between them.
std::string InstructionMix() {
    std::string chain;
    for (int i = 0; i < 33; ++i)
        chain += "pfix 0\n";
    return ".org 0x7FFF0000\n"
           "start: ajw -16\nldc 3\nopr 5017\nstl 15\nldc 300\nstl 0\n"
           "loop: ldc 0x7FFFFFFF\nadc 1\nldc 0x7FFFFFFF\nldc 1\nadd\nldc 0x80000000\nldc 1\nsub\n"
           "ldc 5\nldc 7\nrev\ndiff\nstl 1\nldc 3\nldc 4\nbsub\nldc -3\nldc 1000\nprod\ngt\nstl 2\n"
           "ldl 0\nldlp 2\nwsub\nstl 3\n"
           "mid: ldpi\nnot\nldc 0x1234\nxor\nbcnt\nldc 33\nshr\nldc 31\nldc 1\nshl\n"
           "mint\nand\nldc 6\nor\nldc 9\nsum\ndup\ngtu\npop\nldc 7\nldc 5\nwsubdb\nldc 2\nssub\nnop\n"
           "ldc 12\nldc 5\nadd\nldc 7\nsub\nldc 2\nadc 40\nldc -7\nldc 3\nmul\n"
           "ldc 4\nldc 0\ndiv\nldc 100000\nldc 100000\nmul\nldlp 4\nldnlp 1\nldnl 0\nldl 1\nstl 5\n"
           "ldc 0x12345678\nldlp 6\nstnl 0\nldc -100000\nstl 7\ncall sub\n"
           "back: eqc 9\ncj skip\nldc 1\nstl 8\n"
           "skip: ldl 0\neqc 150\ncj nobreak\nj brk\nbrk: " +
           chain +
           "opr 0\n"
           "nobreak: ldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\n"
           "done: opr 5015\n"
           "sub: ajw -4\nldc 9\nstl 0\nldl 0\najw 4\nret\n"
           "\n        .boot start\n";
}

// Straight-line code that stores every result of the instructions a counted run executes itself
// into a local of its own (so that a wrong result shows in memory): each two-operand instruction
// over pairs of operands that reach the sign, carry and shift edges, the stack shuffles, the loads
// and stores, eqc, adc, cj both ways, call and return.
std::string EveryPlainResult() {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"7", "5"}, {"1000", "-3"}, {"0x80000000", "1"}, {"7", "7"}, {"-1", "31"}, {"0x12345678", "40"}};
    const std::vector<std::string> reducing = {"diff", "bsub", "gt", "gtu", "wsub", "wsubdb", "xor",
                                                "and", "or", "sum", "shr", "shl", "add", "sub"};
    std::string code = ".org 0x7FFF0000\nstart: ajw -400\nldc 0\nstl 0\n";
    int local = 1;
    const auto store = [&](int values) {
        for (int i = 0; i < values; ++i)
            code += "stl " + std::to_string(local++) + "\n";
    };
    for (const auto &[b, a] : pairs) {
        const std::string load = "ldc 99\nldc " + b + "\nldc " + a + "\n";
        for (const std::string &op : reducing) {
            code += load + op + "\n";
            store(2);
            code += "stl 0\n";
        }
        for (const char *op : {"rev", "dup", "pop"}) {
            code += load + op + "\n";
            store(3);
        }
        for (const char *op : {"not", "bcnt", "ldpi"}) {
            code += load + op + "\n";
            store(3);
        }
        code += "ldc " + a + "\neqc " + b + "\n";
        store(1);
        code += "ldc " + a + "\nadc " + b + "\n";
        store(1);
        code += "ldc " + b + "\nldc " + a + "\ncj 1\nldc 3\n";
        store(2);
    }
    code += "mint\nldlp 5\nldnlp 2\nldl 1\nldlp 1\nstnl 3\nldlp 1\nldnl 3\n";
    store(4);
    code += "ldc 11\nldc 22\nldc 33\ncall sub\n";
    store(3);
    code += "opr 5015\nsub: ldl 1\nldl 2\nldl 3\nadd\nadd\nstl 1\nret\n.boot start\n";
    return code;
}

// Code that rewrites itself in RAM, where it runs after a copy from ROM (the data window then
// holds it as well as the code window): each round (3, 2, 1) stores a word of new instructions
// over the four at `site`, later in the same straight line, and over the four at `site2`, after a
// conditional jump; the sums of what ran add up in local 1. (The `ldc 0` lines put both sites on
// words.)
std::string SelfModifyingCode() {
    return ".equ RAM, 0x80001000\n"
           ".org 0x7FFF0000\n"
           "start: ajw -8\nldc 0\nstl 1\nldc 3\nstl 0\n"
           "ldc code - h1\nldpi\nh1: ldc RAM\nldc codeend - code\nmove\nldc RAM\ngcall\n"
           ".align 4\n"
           "code: ldl 0\nldc RAM + table - code\nwsub\nldnl 0\nldc RAM + site - code\nstnl 0\n"
           "ldc 0\nldc 0\nldc 0\nldc 0\n"
           "site: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\n"
           "ldl 0\nldc RAM + table2 - code\nwsub\nldnl 0\nldc RAM + site2 - code\nstnl 0\nldc 0\n"
           "ldl 0\nadc -1\ndup\nstl 0\ncj out\n"
           "site2: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\nj code\n"
           "out: ldl 1\nstl 2\nopr 5015\n"
           ".align 4\n"
           "table: .word 0, 0x81818142, 0x82828243, 0x83838345\n"
           "table2: .word 0, 0x84848441, 0x85858541, 0x86868641\n"
           "codeend:\n"
           ".boot start\n";
}

// Code rewritten by block moves, which the full path runs: each round copies one of three
// instruction words over `site` and runs it (5 + 3 * 3, 3 + 3 * 2 and 2 + 3 * 1 added in rounds
// 3, 2 and 1: 28). A block of `site` decoded in the first round and run again would add 14 every
// round.
std::string CodeRewrittenByMoves() {
    return ".equ RAM, 0x80001000\n"
           ".org 0x7FFF0000\n"
           "start: ajw -8\nldc 0\nstl 1\nldc 3\nstl 0\n"
           "ldc code - h1\nldpi\nh1: ldc RAM\nldc codeend - code\nmove\nldc RAM\ngcall\n"
           ".align 4\n"
           "code: ldl 0\nldc RAM + table - code\nwsub\nldc RAM + site - code\nldc 4\nmove\n"
           "site: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\n"
           "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj code\n"
           "out: ldl 1\nstl 2\nopr 5015\n"
           ".align 4\n"
           "table: .word 0, 0x81818142, 0x82828243, 0x83838345\n"
           "codeend:\n"
           ".boot start\n";
}

// Code at the top of RAM that writes its own last word, which is the last word of the segment:
// the first two rounds write what is there, the third puts a prefix into the segment's last
// byte, so that the fetch after `stl 3` runs past the end of memory and stops the simulation
// with the registers at the start of `stl 3`. (The run loop leaves such writes to the full path.)
std::string WritesToTheLastWordOfTheCode() {
    return ".equ SNIP, 0x801FFFF5\n"
           ".org 0x7FFF0000\n"
           "start: ajw -65536\nldc 3\nstl 0\n"
           "ldc snip - h1\nldpi\nh1: ldc SNIP\nldc snipend - snip\nmove\nldc 0x801FFFFC\nstl 5\n"
           "loop: ldl 0\neqc 1\ncj normal\nldc 0x2022D343\nstl 4\nj go\n"
           "normal: ldc 0xF022D343\nstl 4\n"
           "go: call SNIP\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\n"
           "out: opr 5015\n"
           "snip: ldl 8\nldl 9\nstnl 0\nldc 1\nstl 1\nldc 2\nstl 2\nldc 3\nstl 3\nret\n"
           "snipend:\n"
           ".boot start\n";
}

// A loop whose straight line is longer than a decoded block holds, so that blocks end at their size
// limits with the prefetch buffer part full and in the middle of the load sequences the cost model
// names (ldl ldl ldl, stl ldc, ldnl ldl ...), with multi-byte operands, a conditional jump to the
// instruction after it and one that leaves the line, a block entered both from the one before it
// and by a jump, and loads and stores `far` from the workspace.
// `at`: where it runs (copied there from ROM when that is RAM); in the page-mode range the far
// accesses move the page that the code's fetches find.
std::string LongStraightLines(std::uint32_t at, std::uint32_t far) {
    // A block of 16 steps whose successor `x` is also reached by a jump (on every other round).
    std::string body = "ldl 0\nldc 1\nand\ncj x\n";
    for (int i = 0; i < 12; ++i)
        body += "ldc 2\n";
    body += "x: ";
    for (int i = 0; i < 5; ++i) {
        body += "ldl 1\nldl 2\nldl 3\nsum\nsum\nstl 4\nldc " + std::to_string(0x1234 * i) +
                "\nldl 5\nstnl " + std::to_string(i) + "\nldl 5\nldnl " + std::to_string(i) +
                "\nldl 1\nldl 2\nadd\nstl 6\nldc 1\ncj n" + std::to_string(i) + "\nn" + std::to_string(i) +
                ": ldl 6\nldc 0\ncj m" + std::to_string(i) + "\nm" + std::to_string(i) +
                ": stl 2\nldlp 3\nldnlp 1\nstl 7\n";
        if (i == 2)
            body += "ldl 0\neqc 7\ncj k2\nldc 100\nstl 3\nk2: ldl 3\nadc 1\nstl 3\n";
    }
    const std::string copy = at >= 0x80000000u ? "ldc code - h1\nldpi\nh1: ldc " + std::to_string(at) +
                                                     "\nldc codeend - code\nmove\nldc " + std::to_string(at) +
                                                     "\ngcall\n"
                                               : "j code\n";
    return ".org 0x7FFF0000\n"
           "start: ajw -16\nldc 1\nstl 1\nldc 2\nstl 2\nldc 3\nstl 3\nldc " +
           std::to_string(far) + "\nstl 5\nldc 40\nstl 0\n" + copy +
           ".align 4\ncode: " + body +
           "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj code\nout: ldl 2\nstl 8\nopr 5015\ncodeend:\n.boot start\n";
}

// A loop whose blocks the accounting's plans cover, with what their memory model keeps apart from
// the statistics object: the workspace pointer moved inside a block (and moved back before any
// access), loads and stores through A into the workspace cache's words and far from them, an stl
// followed by a load of the word it stored (alone and in a sequence), sequences whose later reads
// miss the data window (the window is in ROM after a load of the table there), accesses in
// page-mode memory, a call and a return, and the high clock read after every few blocks into a
// table in memory (so that a tick made at another step shows).
std::string WorkspaceCacheLoop(std::uint32_t far) {
    return ".org 0x7FFF0000\n"
           "start: ajw -32\nldc 0\nsttimer\nldc 1\nstl 1\nldc 2\nstl 2\nldc 3\nstl 3\nldc " +
           std::to_string(far) + "\nstl 5\nldc " + std::to_string(far + 0x1000) + "\nstl 11\nldc 30\nstl 0\n"
           "loop: ldl 1\najw -4\nldl 6\nstl 7\najw 4\nldl 2\nadd\nstl 1\n"
           "ajw -8\najw 8\nldl 1\nldl 2\nldl 3\nsum\nsum\nstl 4\n"
           "ldlp 3\nldnl 0\nldlp 4\nstnl 0\nldl 5\nldnl 1\nldl 5\nstnl 2\n"
           "ldlp 3\nldc 7\nstl 3\nldnl 0\nstl 9\nldl 9\nstl 8\nldl 8\nldl 8\nsum\nstl 8\n"
           "ldtimer\nldl 11\nstnl 0\nldl 11\nadc 4\nstl 11\n"
           "ldc table\nldnl 1\nldl 1\nldl 2\nsum\nsum\nstl 6\nldl 6\nldl 4\nldc 3\nand\nsum\nstl 6\n"
           "ldc 5\ncall sub\nstl 10\n"
           "ldtimer\nldl 11\nstnl 0\nldl 11\nadc 4\nstl 11\n"
           "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\n"
           "out: ldl 1\nstl 2\nopr 5015\n"
           "sub: ldl 1\nldl 2\nadd\nldc 1\nadd\nstl 1\nret\n"
           ".align 4\ntable: .word 0, 0x11, 0x22\n.boot start\n";
}

// A routine called from two places in a loop (its return goes back to either), and blocks that
// are entered from two others (a conditional jump taken every other round, and not), so that the
// block after a block is not always the same one, nor entered with the same prefetch buffer.
std::string SharedRoutineLoop() {
    return ".org 0x7FFF0000\n"
           "start: ajw -16\nldc 40\nstl 0\nldc 0\nstl 1\nstl 4\n"
           "loop: ldc 3\ncall sub\nstl 2\nldl 2\nldl 1\nadd\nstl 1\n"
           "ldc 5\nldc 6\ncall sub\nstl 3\nldl 0\nldc 1\nand\ncj even\nldl 3\nstl 4\n"
           "even: ldl 1\nldl 4\nsum\nstl 1\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\n"
           "out: ldl 1\nstl 5\nopr 5015\n"
           "sub: ldl 1\nldl 2\nsum\nldc 1\nsum\nstl 1\nldl 1\nldc 3\nand\ncj odd\nldl 2\nstl 3\n"
           "odd: ldl 1\nret\n.boot start\n";
}

// A loop through two blocks that take the same entry of the block cache (at 0x7FFF0100 and
// 0x7FFF0901), each made of instructions that no sequence names: each block's plan is made again
// for the other in the same place while a run goes on.
std::string CollidingBlocksLoop() {
    return ".org 0x7FFF0000\nstart: ajw -16\nldc 60\nstl 0\nldc 0\nj first\n"
           ".org 0x7FFF0100\nfirst: adc 1\ndup\nnot\nadc 7\nrev\nadc 2\nsum\nj second\n"
           ".org 0x7FFF0901\nsecond: adc 3\neqc 9\nadc 5\nnot\nnot\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj first\n"
           "out: stl 1\nopr 5015\n.boot start\n";
}

// A loop through three blocks, the second and third of which take the same entry of the block
// cache (at 0x7FFF0100 and 0x7FFF0901): each round the first block jumps to the second, whose
// entry and plan were made again for the third in the round before.
std::string BlockTakenByAnotherLoop() {
    return ".org 0x7FFF0000\nstart: ajw -16\nldc 60\nstl 0\nldc 0\nj first\n"
           ".org 0x7FFF0100\nsecond: adc 1\ndup\nnot\nadc 7\nrev\nadc 2\nsum\nj third\n"
           ".org 0x7FFF0410\nfirst: adc 5\nnot\nadc 3\nj second\n"
           ".org 0x7FFF0901\nthird: adc 3\neqc 9\nadc 5\nnot\nnot\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj first\n"
           "out: stl 1\nopr 5015\n.boot start\n";
}

// The two runs of a program, with the fast path on and forced off, end in the same state.
void ExpectSameEnd(const Outcome &fast, const Outcome &slow) {
    EXPECT_EQ(fast.status, slow.status);
    EXPECT_EQ(fast.instructions, slow.instructions);
    EXPECT_EQ(fast.cycles, slow.cycles);
    EXPECT_EQ(fast.report, slow.report);
    ASSERT_EQ(fast.registers.size(), slow.registers.size());
    for (std::size_t i = 0; i < fast.registers.size(); ++i)
        EXPECT_EQ(fast.registers[i], slow.registers[i]) << "state item " << i;
    EXPECT_EQ(fast.messages, slow.messages);
    EXPECT_EQ(fast.trace, slow.trace);
    EXPECT_TRUE(fast.ram == slow.ram);
}

// A program's statistics with the fast path on and forced off, under a definition file's lines
// (when given) and settings: the same end, a report (none with accurate clocks alone), no error,
// and the fast path taken.
void ExpectSameStatistics(const Program &p, const std::string &definitions,
                          const std::vector<std::pair<std::string, std::string>> &environment = {}) {
    TempDir dir;
    if (!definitions.empty())
        setenv("RSIM_STATDEF", dir.Write("def.cdf", definitions).c_str(), 1);
    for (const auto &[name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    Outcome fast = RunProgram(p, false);
    Outcome slow = RunProgram(p, true);
    unsetenv("RSIM_STATDEF");
    for (const auto &[name, value] : environment)
        unsetenv(name.c_str());
    ExpectSameEnd(fast, slow);
    EXPECT_GT(fast.cycles, 0.0);
    EXPECT_EQ(fast.report.empty(), p.options.front() == "-ac" || p.options.back() == "-ac");
    EXPECT_EQ(fast.messages.find("rror"), std::string::npos) << fast.messages;
    EXPECT_TRUE(fast.directFetches);
}

TEST_F(FastPath, ProgramsEndTheSameWithTheFastPathOnAndOff) {
    std::string sieve = Source("tests/programs/sieve.s");
    sieve.replace(sieve.find(".equ N, 65536"), 13, ".equ N, 2048");
    const std::string boot = "\n        .boot start\n";
    const Program programs[] = {
        {"the sieve", sieve, {}, "", {}, ""},
        // Groups that a decoded block runs as one step, left midway: an addition to a local
        // that overflows, and a pair of loads whose second leaves memory.
        {"instruction groups left midway",
         ".org 0x7FFF0000\nstart: ldc 0x80080000\ngajw\nldc 0x7FFFFFF0\nstl 0\nldc 40\nstl 1\n"
         "loop: ldl 0\nadc 1\nstl 0\nldl 1\nadc -1\nstl 1\nldl 1\ncj out\nj loop\n"
         "out: ldl 1\nldl 0x12345678\nstl 2\nopr 5015\n" +
             boot,
         {},
         "",
         {}},
        // ... an index by two locals whose second load leaves memory,
        {"an index by locals left midway",
         ".org 0x7FFF0000\nstart: ldc 0x80080000\ngajw\nldc 5\nstl 1\nldl 1\nldl 0x12345678\nwsub\nstl 2\n"
         "opr 5015\n" +
             boot,
         {},
         "",
         {}},
        // Tests followed by a conditional jump (eqc, gt and diff), both ways, with the values
        // below the test's operands flowing into a sum.
        {"tests and conditional jumps",
         ".org 0x7FFF0000\nstart: ajw -8\nldc 0\nstl 2\nldc 10\nstl 0\nloop: ldc 11\nldc 22\nldl 0\n"
         "ldc 4\ngt\ncj l1\nldl 2\nsum\nstl 2\nj l2\nl1: ldl 2\nsum\nsum\nstl 2\nl2: ldc 33\n"
         "ldc 44\nldl 0\neqc 7\ncj l3\nldl 2\nsum\nsum\nstl 2\nj l4\nl3: ldl 2\nsum\nsum\nsum\n"
         "stl 2\nl4: ldc 55\nldc 66\nldl 0\nldc 2\ndiff\ncj l5\nldl 2\nsum\nstl 2\nj l6\nl5: ldl 2\n"
         "sum\nsum\nstl 2\nl6: ldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\nout: ldl 2\nstl 3\n"
         "opr 5015\n" +
             boot,
         {},
         "",
         {}},
        // A group left at its store: an addition to a local in ROM, whose store the memory model
        // makes.
        {"an addition to a local in ROM without the memory check",
         ".org 0x7FFF0000\nstart: ldc data\ngajw\nloop: ldl 0\nadc 1\nstl 0\nldl 0\neqc 10\ncj loop\n"
         "opr 5015\n.align 4\ndata: .word 0, 0, 0, 0\n" +
             boot,
         {"-nomemcheck"},
         "",
         {}},
        {"a ROM write without the memory check",
         ".org 0x7FFF0000\nstart: ldc 0x1234\nldc data\nstnl 0\nldc data\nldnl 0\nldc 0x55\nstl 1\n"
         "opr 5015\n.align 4\ndata: .word 7\n" +
             boot,
         {"-nomemcheck"},
         "",
         {}},
        {"a controller register write",
         ".org 0x7FFF0000\nstart: ldc 0x21\nldc 0x200000C0\nstnl 0\nldc 9\nstl 0\nopr 5015\n" + boot,
         {},
         "",
         {}},
        {"a fetch across 0x7FFFFFFF",
         ".org 0x7FFFFFF8\nstart: ldc 5\nldc 7\nadd\nstl 2\npfix 1\npfix 2\n",
         {},
         "#7FFFFFF8",
         {{0x80000000u, 0x43},
          {0x80000001u, 0x21},
          {0x80000002u, 0x23},
          {0x80000003u, 0x29},
          {0x80000004u, 0xF7}}},
        {"a trace level changed by an escape",
         ".org 0x7FFF0000\nstart: ldc 1\nstl 0\nopr 5002\nldc 2\nstl 1\nldl 1\nopr 5000\nldc 3\nstl 2\nopr "
         "5015\n" +
             boot,
         {},
         "",
         {}},
        {"an out-of-range read without the memory check",
         ".org 0x7FFF0000\nstart: ldc 0x40000000\nldnl 0\nstl 0\nldc 0x40000000\nstnl 0\nopr 5015\n" + boot,
         {"-nomemcheck"},
         "",
         {}},
        {"a mix of instructions", InstructionMix(), {}, "", {}},
        {"a jump to where nothing is mapped",
         ".org 0x7FFF0000\nstart: ldc 1\nldc 2\nldc 3\nj 0x40000000\n" + boot,
         {},
         "",
         {}},
        {"a stopped process at the idle limit",
         ".org 0x7FFF0000\nstart: ldc 4\nstl 0\nseterr\nstoperr\n" + boot,
         {},
         "",
         {}},
        {"a prefix chain longer than a decoded step records",
         ".org 0x7FFF0000\nstart: ldc 3\nstl 0\nldc 3\nstl 1\nloop: " + LongPrefixChain() +
             "ldc 5\nldl 1\nadd\nstl 1\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\nout: opr 5015\n" + boot,
         {"-c4"},
         "",
         {},
         "interrupt 5000 0 RPC 0x7FFF0001\n"}, // (ends a run that goes astray)
    };
    std::vector<Program> all(std::begin(programs), std::end(programs));
    // Processes, channels, traps, bits, and runs interrupted by the events of an event file.
    all.push_back({"producer and consumer", Source("tests/programs/channels.s"), {}, "", {}, ""});
    all.push_back({"an illegal-instruction handler", Source("tests/programs/traps.s"), {}, "", {}, ""});
    all.push_back({"a checksum", Source("tests/programs/cksum.s"), {}, "", {}, ""});
    // Statistics switched on and off around a loop: the full path while they are on.
    all.push_back({"statistics around a loop",
                   ".org 0x7FFF0000\nstart: ajw -4\nldc 50\nstl 0\nopr 1000\n"
                   "loop: ldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\n"
                   "done: opr 1000\nldc 20\nstl 0\nagain: ldl 0\nadc -1\ndup\nstl 0\ncj out\nj again\n"
                   "out: ldc 0\nopr 5016\nstl 1\nopr 5015\n.boot start\n",
                   {},
                   "",
                   {},
                   ""});
    // Host I/O requests served at once, raised by INFORM and by the debug unit's word.
    all.push_back({"the trace switched by escapes", Source("tests/programs/trace.s"), {}, "", {}, ""});
    for (const char *file : {"hello", "dcuhello", "format", "echo"})
        all.push_back(
            {file, Source((std::string("tests/programs/hostio/") + file + ".s").c_str()), {}, "", {}, ""});
    for (const char *file : {"alternatives", "timers", "semaphores", "shadow", "timeslice"})
        all.push_back({file, Source((std::string("tests/programs/") + file + ".s").c_str()), {}, "", {}, ""});
    all.push_back({"self-modifying code", SelfModifyingCode(), {}, "", {}, ""});
    all.push_back({"code rewritten by block moves", CodeRewrittenByMoves(), {}, "", {}, ""});
    // A call of itself in RAM whose workspace runs down into it: the fourth call writes over its
    // own code (the next one must run what is there then). An event that is no interrupt stops
    // both runs at the same count whatever the code became.
    all.push_back({"a call that writes over itself",
                   ".equ RAM, 0x80001000\n.org 0x7FFF0000\n"
                   "start: ldc code - h1\nldpi\nh1: ldc RAM\nldc codeend - code\nmove\n"
                   "ldc RAM + 0x40\ngajw\nldc RAM\ngcall\n"
                   "code: call code\ncodeend:\n.boot start\n",
                   {},
                   "",
                   {},
                   "interrupt 600 0 RPC 0x7FFF0001\n"});
    all.push_back({"writes to the last word of the code's segment", WritesToTheLastWordOfTheCode(), {}, "", {}, ""});
    // A low-priority loop that runs while high priority waits for its timer: the run through
    // the ticks that only advance the clocks must end at the tick on which the timer is due.
    all.push_back({"a loop under a waiting timer",
                   ".org 0x7FFF0000\nstart: ajw -16\nldc 0\nsttimer\nldc low - h\nldpi\nh: ldc 0x80020000\n"
                   "stnl -1\nldc 0x80020001\nrunp\nldc 3\nstl 1\n"
                   "again: ldtimer\nadc 37\ntin\nldtimer\nstl 2\n"
                   "ldl 1\nadc -1\ndup\nstl 1\ncj done\nj again\n"
                   "done: ldc 0x80020000\nldnl -8\nstl 3\nopr 5015\n"
                   "low: ajw -8\nldc 0\nstl 0\nbusy: ldl 0\nadc 1\nstl 0\nj busy\n.boot start\n",
                   {},
                   "",
                   {},
                   ""});
    all.push_back({"timers ticked by an event file",
                   ".org 0x7FFF0000\nstart: ajw -16\nldc 0\nsttimer\nldc low - h\nldpi\nh: ldc 0x80020000\n"
                   "stnl -1\nldc 0x80020001\nrunp\nldtimer\nadc 3\ntin\nldtimer\nstl 0\nopr 5015\n"
                   "low: j low\n.boot start\n",
                   {},
                   "",
                   {},
                   "tick 30\ntick 31\ntick 200\ntick 250\nlotick 100\n"});
    all.push_back(
        {"an interrupted loop", Source("tests/programs/interrupt.s"), {}, "", {}, "interrupt 37 0 RPC 0\n"});
    all.push_back({"device events during a loop",
                   Source("tests/programs/interrupt.s"),
                   {},
                   "",
                   {},
                   "interrupt 30 0 DoneOut #80000004\ninterrupt 45 0 StatusReady #80000008\n"
                   "interrupt 50 0 AckReset #8000000C\ninterrupt 61 0 RPC 0\n"});
    // Peripheral libraries: a polled timer that raises an interrupt level, a library polled every
    // seventh step and one that only hears the core's events (both keep a digest of their calls),
    // a memory function bound inside RAM, an external channel acceptor.
    const std::string history =
        "simdll -file PERIPH -init p_init -close p_close -sig h_sig -poll 7 -parm hist\n"
        "simdll -file PERIPH -init p_init -close p_close -sig h_sig -siglevel 2 -parm core\n";
    all.push_back(
        {"interrupts raised by a library",
         Source("simulator/tests/fixtures/periph/irq.s"),
         {},
         "",
         {},
         "",
         "simdll -file PERIPH -init p_init -close p_close -sig t_sig -poll 100 -i 3 -parm \"timer 5\"\n" +
             history});
    all.push_back({"a memory function inside RAM",
                   ".org 0x7FFF0000\nstart: ajw -4\nldc 0\nstl 1\nldc 40\nstl 0\n"
                   "loop: ldc 0x80004000\nldnl 0\nldl 1\nadd\nstl 1\nldc 0x80004004\nldnl 0\nldc 0x80004100\n"
                   "stnl 0\nldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\ndone: opr 5015\n.boot start\n",
                   {},
                   "",
                   {},
                   "",
                   "simdll -file PERIPH -init p_init -close p_close -sig h_sig -poll 3 -parm dev\n"
                   "simmem 0x80004000 0x10 -mem d_mem\n"});
    all.push_back(
        {"an external channel served by a library",
         Source("simulator/tests/fixtures/periph/events.s"),
         {},
         "",
         {},
         "",
         "simdll -file PERIPH -init p_init -close p_close -sig c_sig -siglevel 4 -poll 5 -chan0 0x80000000 "
         "-parm \"chan 3\"\n" +
             history});
    for (const Program &p : all) {
        SCOPED_TRACE(p.what);
        Outcome fast = RunProgram(p, false);
        Outcome slow = RunProgram(p, true);
        ExpectSameEnd(fast, slow);
        EXPECT_EQ(fast.maskValue, slow.maskValue);
        EXPECT_EQ(fast.libraries, slow.libraries);
        EXPECT_EQ(fast.libraries.empty(), p.config.empty());
        EXPECT_GT(fast.instructions, 4.0);
        EXPECT_EQ(fast.directFetches, p.events.find("tick") == std::string::npos); // tick lines keep it off
        EXPECT_FALSE(slow.directFetches);
    }
    EXPECT_EQ(RunProgram(programs[0], false).trace, "309\n"); // the primes below 2,048
}

// The accounting of decoded blocks, worked out once for the state a block is entered with, is that
// of the step-by-step path: blocks entered with the prefetch buffer in several states and with a
// sequence pending, code in a page-mode range whose page the program's accesses move while a
// block runs, and cost rows that the plans must leave to the step-by-step accounting (cycles of
// an expression of the operand or of a register, a flush that depends on A), and jumps that
// timeslice, on a C2 and a C4, with the statistics and with the accurate clocks; and a loop over
// the workspace cache's words (WorkspaceCacheLoop) with caches of several sizes and a high clock
// that ticks at every cycle or every few, so that ticks fall inside blocks and inside sequences;
// and a loop whose blocks are followed by different blocks (SharedRoutineLoop).
TEST_F(FastPath, StatisticsOfLongStraightLinesAreThoseOfTheFullPath) {
    const std::string inRom = LongStraightLines(0x7FFF0000u, 0x80090000u);
    const std::string inPageModeRam = LongStraightLines(0x80010000u, 0x80090000u);
    const std::string besideTheCode = LongStraightLines(0x80010000u, 0x80010400u);
    // Two low-priority loops, whose jumps timeslice once the low clock has ticked often enough,
    // while high priority waits for its timer.
    const std::string timesliced =
        ".org 0x7FFF0000\nstart: ajw -16\nldc 0\nsttimer\n"
        "ldc low - h1\nldpi\nh1: ldc 0x80020000\nstnl -1\nldc 0x80020001\nrunp\n"
        "ldc low - h2\nldpi\nh2: ldc 0x80030000\nstnl -1\nldc 0x80030001\nrunp\n"
        "ldtimer\nadc 3000\ntin\nldc 0x80020000\nldnl 0\nstl 1\nldc 0x80030000\nldnl 0\nstl 2\nopr 5015\n"
        "low: ldc 0\nstl 0\nbusy: ldl 0\nadc 1\nstl 0\nldl 0\nldc 7\nand\nstl 1\nj busy\n.boot start\n";
    struct Case {
        const char *what;
        const std::string &source;
        std::vector<std::string> options;
        std::string definitions; // a definition file's lines, when given
        std::vector<std::pair<std::string, std::string>> environment = {}; // settings
        // Where given, a run for each of these counts, ended there by an event that is no interrupt
        // (the state after the step at the count is compared).
        std::vector<int> endAt = {};
    };
    const std::string cacheLoop = WorkspaceCacheLoop(0x80090000u);
    const std::string cacheLoopInPages = WorkspaceCacheLoop(0x80010000u);
    // The same loop with its workspace across the bound of a 16-bit and a 32-bit range (its local 2
    // is the first above it), so that a cache hit costs the transfers of its own word's range.
    std::string cacheLoopAcrossRanges = cacheLoop;
    cacheLoopAcrossRanges.insert(cacheLoopAcrossRanges.find("start: ") + 7, "ldc 0x80004078\ngajw\n");
    const std::string halfAndWholeWords = "addressCycles #80003fff other 2 1 16\naddressCycles #7fefffff other 3 2 32\n"
                                          "addressCycles #7fffffff other 3 2 16\n";
    const std::string sharedRoutine = SharedRoutineLoop();
    const std::string collidingBlocks = CollidingBlocksLoop();
    const std::string blockTakenByAnother = BlockTakenByAnotherLoop();
    // A loop in RAM whose first block jumps to `site`, which the loop's last block rewrites each
    // round (from `table`): the block that follows the first one is decoded again each round, and
    // a run that follows the first block with the block it found the round before runs the old
    // code.
    const std::string rewrittenSuccessor =
        ".equ RAM, 0x80001000\n.org 0x7FFF0000\n"
        "start: ajw -8\nldc 0\nstl 1\nldc 3\nstl 0\n"
        "ldc code - h1\nldpi\nh1: ldc RAM\nldc codeend - code\nmove\nldc RAM\ngcall\n"
        ".align 4\ncode: ldl 0\nadc 1\nstl 2\nj site\n"
        ".align 4\nsite: ldc 1\nadc 1\nadc 1\nadc 1\nldl 1\nadd\nstl 1\nj back\n"
        "back: ldl 0\nldc RAM + table - code\nwsub\nldnl 0\nldc RAM + site - code\nstnl 0\n"
        "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj code\n"
        "out: ldl 1\nstl 3\nopr 5015\n"
        ".align 4\ntable: .word 0, 0x81818142, 0x82828243, 0x83838345\ncodeend:\n.boot start\n";
    // A loop of 39 steps after 7, ended after each of its steps in turn: the registers at the start
    // of the last step (state items 36 to 38 and 32) are those it began with, whichever kind of
    // step it was.
    const std::string eachKindOfStep =
        ".org 0x7FFF0000\nstart: ajw -16\nldc 30\nstl 0\nldc table\nstl 2\nldc 9\nstl 1\n"
        "loop: ldc 4\nldl 0\nldl 2\nldnl 1\nsum\nstl 1\nldc 3\nldc 2\ncall sub\n"
        "ajw -4\najw 4\nldc 0\nldpi\nstl 3\n"
        "ldl 1\neqc 5\nldl 1\nrev\ndup\nnot\nbcnt\npop\nldnlp 2\nmint\nand\nldc 3\nshl\ngt\nstl 4\n"
        "ldl 0\nadc -1\nstl 0\nldl 0\ncj out\nj loop\n"
        "out: opr 5015\nsub: ldl 1\nadc 1\nstl 1\nret\n"
        ".align 4\ntable: .word 0, 0x11, 0x22\n.boot start\n";
    std::vector<int> afterEachStep;
    for (int k = 1; k <= 39; ++k)
        afterEachStep.push_back(7 + 39 * 3 + k);
    // An ldlp after an ldc and an stnl before a mint, which no cost sequence joins: each is
    // accounted for alone, though sequences name them.
    const std::string loneSequenceNames =
        ".org 0x7FFF0000\nstart: ajw -16\nldc 50\nstl 0\n"
        "loop: ldc 7\nldlp 3\nstnl 0\nmint\nldl 3\nadd\nstl 5\nldl 0\nadc -1\nstl 0\nldl 0\ncj out\nj loop\n"
        "out: opr 5015\n.boot start\n";
    const std::string ranges = "addressCycles #80003fff other 2 1 32\naddressCycles #7fefffff pmdram 4 2 32 16 1\n"
                               "addressCycles #7fffffff other 3 2 16\n";
    // Pages of 48 bytes (12 words), which no mask of the address finds.
    const std::string oddPages = "addressCycles #80003fff other 2 1 32\naddressCycles #7fefffff pmdram 4 2 32 12 1\n"
                                 "addressCycles #7fffffff other 3 2 16\n";
    const Case cases[] = {
        {"in ROM", inRom, {"-stat"}, ""},
        {"in ROM on a C4", inRom, {"-c4", "-stat"}, ""},
        {"in ROM, accurate clocks", inRom, {"-ac"}, ""},
        {"in page-mode RAM", inPageModeRam, {"-stat"}, ""},
        {"in page-mode RAM on a C4", inPageModeRam, {"-c4", "-stat"}, ""},
        {"beside the code in page-mode RAM", besideTheCode, {"-stat"}, ""},
        {"small pages, a 16-bit ROM", inPageModeRam, {"-stat"}, ranges},
        {"small pages, a 16-bit ROM, from ROM", inRom, {"-stat"}, ranges},
        {"cycles of the operand", inRom, {"-stat"}, ranges + "ldc Cycles = n&3 Flush = 0\n"},
        {"cycles of a register", inRom, {"-stat"}, ranges + "sum Cycles = A&3 Flush = 0\n"},
        {"a flush when A is 1", inPageModeRam, {"-stat"}, ranges + "stl Cycles = 1 Flush = (A=1)\n"},
        {"a flush at every ldc", inRom, {"-stat"}, ranges + "ldc Cycles = 2 Flush = 1\n"},
        {"low priority timesliced at its jumps", timesliced, {"-stat"}, ""},
        {"low priority timesliced at its jumps on a C4", timesliced, {"-c4", "-stat"}, ""},
        {"the workspace cache's words", cacheLoop, {"-stat"}, ""},
        {"the workspace cache's words, page-mode memory", cacheLoopInPages, {"-stat"}, ranges},
        {"the workspace cache's words on a C4", cacheLoop, {"-c4", "-stat"}, ""},
        {"the workspace cache's words in two ranges", cacheLoopAcrossRanges, {"-stat"}, halfAndWholeWords},
        {"the workspace cache's words in two ranges on a C4", cacheLoopAcrossRanges, {"-c4", "-stat"},
         halfAndWholeWords, {{"RSIM_WCACHE", "1"}}},
        {"a workspace cache on a C4", cacheLoop, {"-c4", "-stat"}, "", {{"RSIM_WCACHE", "1"}}},
        {"a workspace cache of 4 words", cacheLoop, {"-stat"}, "", {{"RSIM_WCACHESIZE", "4"}}},
        {"a workspace cache of 64 words", cacheLoop, {"-stat"}, "", {{"RSIM_WCACHESIZE", "64"}}},
        {"a workspace cache of 65 words", cacheLoop, {"-stat"}, "", {{"RSIM_WCACHESIZE", "65"}}},
        {"the high clock at every cycle", cacheLoop, {"-stat", "-clk", "1"}, ""},
        {"the high clock at every third cycle", cacheLoop, {"-stat", "-clk", "3"}, ""},
        {"the high clock at every cycle, accurate clocks", cacheLoop, {"-ac", "-clk", "1"}, ""},
        {"the high clock at every cycle, straight lines", inPageModeRam, {"-stat", "-clk", "1"}, ""},
        {"the high clock at every fifth cycle on a C4", cacheLoop, {"-c4", "-stat", "-clk", "5"}, ""},
        {"a routine called from two places", sharedRoutine, {"-stat"}, ""},
        {"a routine called from two places on a C4", sharedRoutine, {"-c4", "-stat"}, ""},
        {"a routine called from two places, the high clock at every third cycle", sharedRoutine,
         {"-stat", "-clk", "3"}, ""},
        {"a routine called from two places, a 16-bit ROM", sharedRoutine, {"-stat"}, ranges},
        {"two blocks in one entry of the block cache", collidingBlocks, {"-stat"}, ""},
        {"two blocks in one entry of the block cache on a C4", collidingBlocks, {"-c4", "-stat"}, ""},
        {"a block whose entry of the block cache another block took", blockTakenByAnother, {"-stat"}, ""},
        {"a block whose entry of the block cache another block took, on a C4", blockTakenByAnother,
         {"-c4", "-stat"}, ""},
        {"a jump to code rewritten each round", rewrittenSuccessor, {"-stat"}, ""},
        {"a jump to code rewritten each round on a C4", rewrittenSuccessor, {"-c4", "-stat"}, ""},
        {"ended after each kind of step", eachKindOfStep, {"-stat"}, "", {}, afterEachStep},
        {"ended after each kind of step on a C4", eachKindOfStep, {"-c4", "-stat"}, "", {}, afterEachStep},
        {"an ldlp and an stnl that no sequence joins", loneSequenceNames, {"-stat"}, ""},
        {"an ldlp and an stnl that no sequence joins, page-mode memory", loneSequenceNames, {"-stat"}, ranges},
        {"pages of 48 bytes", inPageModeRam, {"-stat"}, oddPages},
        {"pages of 48 bytes, the workspace cache's words", cacheLoopInPages, {"-stat"}, oddPages},
        {"pages of 48 bytes, an stnl that no sequence joins", loneSequenceNames, {"-stat"}, oddPages},
    };
    for (const Case &k : cases)
        for (std::size_t end = 0; end < std::max<std::size_t>(k.endAt.size(), 1); ++end) {
            SCOPED_TRACE(k.what);
            SCOPED_TRACE(k.endAt.empty() ? 0 : k.endAt[end]);
            const Program p{k.what, k.source, k.options, "", {},
                            k.endAt.empty() ? "" : "interrupt " + std::to_string(k.endAt[end]) + " 0 RPC 0x7FFF0001\n"};
            ExpectSameStatistics(p, k.definitions, k.environment);
        }
}

// The rewritten instructions are the ones that run: 14 + 9 + 5 at `site` (rounds 3, 2, 1; what
// the round before stored would give 4 + 14 + 9) and 19 + 16 at `site2` (rounds 3 and 2) make
// local 2 (at 0x800FFFE8).
TEST_F(FastPath, SelfModifyingCodeRunsWhatItStored) {
    const struct {
        const char *name;
        std::string source;
        std::uint32_t sum;
        bool c1;
    } cases[] = {{"stores", SelfModifyingCode(), 63, false},
                 {"block moves", CodeRewrittenByMoves(), 28, false},
                 {"C1 byte stores", C1SelfModifyingCode(), 37, true}};
    for (const auto &c : cases)
        for (bool forceSlow : {false, true}) {
            const Outcome o = RunProgram({c.name, c.source, {}, "", {}, "", "", {}, c.c1}, forceSlow);
            EXPECT_EQ(o.status, 0);
            ASSERT_GE(o.ram.size(), 0x100000u);
            EXPECT_EQ(GetU32LE(o.ram.data() + 0xFFFE8), c.sum) << c.name << ", forceSlow " << forceSlow;
        }
}

// Served runs stop at the same breakpoints with the same state with the fast path on and forced
// off: breakpoints reached in sequence, by a jump, a call, a conditional jump and a return, in
// processes that timeslice, communicate and trap; and breakpoints never reached at addresses
// that the fast path cannot tell from hot code at first sight.
TEST_F(FastPath, BreakpointsStopAtTheSameStepsWithTheFastPathOnAndOff) {
    std::string sieve = Source("tests/programs/sieve.s");
    sieve.replace(sieve.find(".equ N, 65536"), 13, ".equ N, 2048");
    const Program programs[] = {
        {"a mix of instructions",
         InstructionMix(),
         {},
         "",
         {},
         "",
         "",
         {"loop", "mid", "sub", "back", "skip", "nobreak"}},
        {"a breakpoint inside straight-line code",
         ".org 0x7FFF0000\nstart: ajw -4\nldc 200\nstl 0\n"
         "loop: ldl 0\nadc -1\nstl 0\nldc 1\nldc 2\nadd\ninside: ldc 3\nsum\nstl 1\nldl 0\ncj done\nj loop\n"
         "done: opr 5015\n.boot start\n",
         {},
         "",
         {},
         "",
         "",
         {"inside"}},
        {"addresses never reached",
         InstructionMix(),
         {},
         "",
         {},
         "",
         "",
         {"loop+4096", "mid+8192", "sub+4096"}},
        {"the sieve", sieve, {}, "", {}, "", "", {"count", "strike+4096"}},
        {"timesliced processes",
         Source("tests/programs/timeslice.s"),
         {},
         "",
         {},
         "",
         "",
         {"lower", "again", "joined"}},
        {"producer and consumer",
         Source("tests/programs/channels.s"),
         {},
         "",
         {},
         "",
         "",
         {"words", "back", "text"}},
        {"an illegal-instruction handler",
         Source("tests/programs/traps.s"),
         {},
         "",
         {},
         "",
         "",
         {"handler", "back"}},
    };
    for (const Program &p : programs) {
        SCOPED_TRACE(p.what);
        Outcome fast = RunProgram(p, false);
        Outcome slow = RunProgram(p, true);
        EXPECT_EQ(fast.status, 0);
        EXPECT_EQ(fast.status, slow.status);
        EXPECT_EQ(fast.instructions, slow.instructions);
        EXPECT_EQ(fast.registers, slow.registers);
        EXPECT_EQ(fast.stops.size(), slow.stops.size());
        EXPECT_TRUE(fast.stops == slow.stops);
        EXPECT_EQ(fast.messages, slow.messages);
        EXPECT_EQ(fast.trace, slow.trace);
        EXPECT_TRUE(fast.ram == slow.ram);
        EXPECT_EQ(fast.stops.empty(), std::string(p.what) == "addresses never reached");
    }
}

} // namespace

namespace {

// The C1 programs: the filters, exceptions, tasks, interrupts from the event file, escapes, and
// a loop through the instructions the C1 fast path runs itself.
TEST_F(FastPath, C1ProgramsEndTheSameWithTheFastPathOnAndOff) {
    std::vector<Program> all;
    for (const char *file : {"fir", "biquad", "c1exceptions", "c1tasks", "c1escapes", "c1asserts"})
        all.push_back({file,
                       Source((std::string("tests/programs/") + file + ".s").c_str()),
                       {},
                       "",
                       {},
                       "",
                       "",
                       {},
                       true});
    all.push_back({"C1 interrupts",
                   Source("tests/programs/c1interrupts.s"),
                   {},
                   "",
                   {},
                   "interrupt 3700 0 RPC 2\ninterrupt 4800 0 RPC 3\ninterrupt 5900 0 RPC 4\n",
                   "",
                   {},
                   true});
    all.push_back({"a C1 mix", C1InstructionMix(), {}, "", {}, "", "", {}, true});
    // Where a decoded block of the C1 core hands over to the full path, and code it must not run
    // from a stale block.
    const std::string boot = "\n        .boot start\n";
    const struct {
        const char *what;
        std::string source;
        std::vector<std::string> options;
        std::string events;
    } blocks[] = {
        // Groups left midway: additions to a local that saturate, a pair of loads whose second
        // leaves memory, ...
        {"C1 groups left midway",
         ".org 0x7FFF0000\nstart: ldc 0x80080000\ngajw\nldc 0x7FFFFFF0\nstl 0\nldc 40\nstl 1\n"
         "loop: ldl 0\nadc 1\nstl 0\nldl 1\nadc -1\nstl 1\nldl 1\ncj out\nj loop\n"
         "out: saturate\nstl 3\nldl 1\nldl 0x12345678\nstl 2\nopr 5015\n" + boot,
         {},
         ""},
        // ... an index by two locals whose second load leaves memory,
        {"a C1 index by locals left midway",
         ".org 0x7FFF0000\nstart: ldc 0x80080000\ngajw\nldc 5\nstl 1\nldl 1\nldl 0x12345678\nwsub\nstl 2\n"
         "opr 5015\n" + boot,
         {},
         ""},
        // ... an addition to a local in ROM, whose store the memory model makes.
        {"a C1 addition to a local in ROM",
         ".org 0x7FFF0000\nstart: ldc data\ngajw\nloop: ldl 0\nadc 1\nstl 0\nldl 0\neqc 10\ncj loop\n"
         "opr 5015\n.align 4\ndata: .word 0, 0, 0, 0\n" + boot,
         {"-nomemcheck"},
         ""},
        // Tests followed by a conditional jump (eqc, gt and sub, one that saturates), both ways,
        // with the registers below the test flowing into a sum.
        {"C1 tests and conditional jumps",
         ".org 0x7FFF0000\nstart: ajw -8\nldc 0\nstl 2\nldc 10\nstl 0\n"
         "loop: ldc 11\nldc 22\nldl 0\nldc 4\ngt\ncj l1\nldl 2\nadd\nstl 2\nj l2\n"
         "l1: ldl 2\nadd\nadd\nstl 2\n"
         "l2: ldc 33\nldc 44\nldl 0\neqc 7\ncj l3\nldl 2\nadd\nadd\nstl 2\nj l4\n"
         "l3: ldl 2\nadd\nadd\nadd\nstl 2\n"
         "l4: ldc 55\nldc 66\nldl 0\nldc 2\nsub\ncj l5\nldl 2\nadd\nstl 2\nj l6\n"
         "l5: ldl 2\nadd\nadd\nstl 2\n"
         "l6: ldc 0x80000000\nldl 0\nsub\ncj l7\nl7: saturate\nldl 2\nadd\nstl 2\n"
         "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\nout: ldl 2\nstl 3\nopr 5015\n" + boot,
         {},
         ""},
        // Halfwords and bytes through the windows, at odd addresses (the full path), and at last
        // outside memory.
        {"C1 halfwords and bytes",
         ".org 0x7FFF0000\nstart: ajw -8\nldc 0x80004000\nstl 0\nldc 0x1234ABCD\nldl 0\nstnl 0\n"
         "ldc 0\nstl 1\nldc 8\nstl 2\n"
         "loop: ldl 0\nlsinc\nldl 1\nadd\nstl 1\nldl 0\nlsxinc\nldl 1\nadd\nstl 1\n"
         "ldl 0\nlbinc\nldl 1\nadd\nstl 1\nldl 1\nldc 0x80004012\nssinc\nldc 0x5A\nldc 0x80004015\nsbinc\n"
         "ldl 1\nldc 0x80004020\nswinc\nldc 0x80004020\nlwinc\nldl 1\nadd\nstl 1\n"
         "ldl 0\nadc 1\nstl 0\nldl 2\nadc -1\ndup\nstl 2\ncj out\nj loop\n"
         "out: ldc 0x80004000\nldnl 4\nstl 3\nldc 0x12345676\nlsinc\nstl 4\nopr 5015\n" + boot,
         {},
         ""},
        {"C1 self-modifying code", C1SelfModifyingCode(), {}, ""},
        // A call in RAM whose workspace is its own code: it writes over itself, and what it wrote
        // runs next (an event that is no interrupt stops both runs at the same count).
        {"a C1 call that writes over itself",
         ".equ RAM, 0x80001000\n.org 0x7FFF0000\nstart: ldc 0x9E60\nldc RAM\nstnl 0\nldc RAM\ngajw\n"
         "ldc RAM\njab\n" + boot,
         {},
         "interrupt 600 0 RPC 0x7FFF0001\n"},
        {"a C1 prefix chain longer than a decoded step records",
         ".org 0x7FFF0000\nstart: ajw -4\nldc 3\nstl 0\nldc 3\nstl 1\nloop: " + LongPrefixChain() +
             "ldc 5\nldl 1\nadd\nstl 1\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\nout: opr 5015\n" + boot,
         {},
         ""},
    };
    // (An event that is no interrupt ends a run that goes astray.)
    for (const auto &b : blocks)
        all.push_back({b.what, b.source, b.options, "", {}, b.events.empty() ? "interrupt 20000 0 RPC 0x7FFF0001\n" : b.events,
                       "", {}, true});
    for (const Program &p : all) {
        SCOPED_TRACE(p.what);
        Outcome fast = RunProgram(p, false);
        Outcome slow = RunProgram(p, true);
        ExpectSameEnd(fast, slow);
        EXPECT_GT(fast.instructions, 4.0);
        EXPECT_TRUE(fast.directFetches);
        EXPECT_FALSE(slow.directFetches);
    }
}

// With cycle statistics (-stat, and -ac without the report) accesses and fetches go through the
// windows, recorded for the statistics: the report and the cycle count are those of the memory
// model's accesses, on both cores, in programs that reach the statistics' every kind of access
// (words, halfwords and bytes, fetches across a window's end, writes into the code, ROM) and
// switch them on and off by escapes.
TEST_F(FastPath, StatisticsAreThoseOfTheFullPath) {
    std::string sieve = Source("tests/programs/sieve.s");
    sieve.replace(sieve.find(".equ N, 65536"), 13, ".equ N, 2048");
    std::vector<Program> all = {
        {"the sieve", sieve, {"-stat"}, "", {}, ""},
        {"a mix of instructions", InstructionMix(), {"-stat"}, "", {}, ""},
        {"a mix of instructions on a C4", InstructionMix(), {"-c4", "-stat"}, "", {}, ""},
        {"every result of the plain instructions", EveryPlainResult(), {"-stat"}, "", {}, ""},
        {"every result of the plain instructions on a C4", EveryPlainResult(), {"-c4", "-stat"}, "", {}, ""},
        {"self-modifying code", SelfModifyingCode(), {"-ac"}, "", {}, ""},
        {"self-modifying code with the statistics", SelfModifyingCode(), {"-stat"}, "", {}, ""},
        {"code rewritten by block moves", CodeRewrittenByMoves(), {"-stat"}, "", {}, ""},
        {"writes to the last word of the code's segment", WritesToTheLastWordOfTheCode(), {"-stat"}, "", {}, ""},
        {"a controller register write",
         ".org 0x7FFF0000\nstart: ldc 0x21\nldc 0x200000C0\nstnl 0\nldc 9\nstl 0\nopr 5015\n.boot start\n",
         {"-stat"},
         "",
         {},
         ""},
        {"a call that writes over itself",
         ".equ RAM, 0x80001000\n.org 0x7FFF0000\n"
         "start: ldc code - h1\nldpi\nh1: ldc RAM\nldc codeend - code\nmove\n"
         "ldc RAM + 0x40\ngajw\nldc RAM\ngcall\n"
         "code: call code\ncodeend:\n.boot start\n",
         {"-stat"},
         "",
         {},
         "interrupt 600 0 RPC 0x7FFF0001\n"},
        {"producer and consumer", Source("tests/programs/channels.s"), {"-stat"}, "", {}, ""},
        {"timeslice", Source("tests/programs/timeslice.s"), {"-stat"}, "", {}, ""},
        {"timers", Source("tests/programs/timers.s"), {"-stat"}, "", {}, ""},
        {"alternatives", Source("tests/programs/alternatives.s"), {"-stat"}, "", {}, ""},
        {"semaphores on a C4", Source("tests/programs/semaphores.s"), {"-c4", "-stat"}, "", {}, ""},
        {"an illegal-instruction handler", Source("tests/programs/traps.s"), {"-stat"}, "", {}, ""},
        {"an interrupted loop", Source("tests/programs/interrupt.s"), {"-stat"}, "", {}, "interrupt 37 0 RPC 0\n"},
        {"a fetch across 0x7FFFFFFF",
         ".org 0x7FFFFFF8\nstart: ldc 5\nldc 7\nadd\nstl 2\npfix 1\npfix 2\n",
         {"-stat"},
         "#7FFFFFF8",
         {{0x80000000u, 0x43}, {0x80000001u, 0x21}, {0x80000002u, 0x23}, {0x80000003u, 0x29}, {0x80000004u, 0xF7}}},
        {"a C1 mix", C1InstructionMix(), {"-stat"}, "", {}, "", "", {}, true},
        {"C1 self-modifying code", C1SelfModifyingCode(), {"-stat"}, "", {}, "", "", {}, true},
        {"a C1 filter", Source("tests/programs/fir.s"), {"-stat"}, "", {}, "", "", {}, true},
        {"C1 tasks", Source("tests/programs/c1tasks.s"), {"-stat"}, "", {}, "", "", {}, true},
        {"C1 exceptions", Source("tests/programs/c1exceptions.s"), {"-ac"}, "", {}, "", "", {}, true},
    };
    all.push_back({"statistics around a loop",
                   ".org 0x7FFF0000\nstart: ajw -4\nldc 50\nstl 0\nopr 1000\n"
                   "loop: ldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\n"
                   "done: opr 1000\nldc 20\nstl 0\nagain: ldl 0\nadc -1\ndup\nstl 0\ncj out\nj again\n"
                   "out: ldc 0\nopr 5016\nstl 1\nopr 5015\n.boot start\n",
                   {"-stat"},
                   "",
                   {},
                   ""});
    // Workspace words read back from the C2's workspace cache inside straight lines of a loop's
    // body: a read right after a store to the same word costs its extra cycle, and records that
    // are not cache-aware pay for a hit.
    all.push_back({"workspace cache hits in a loop",
                   ".org 0x7FFF0000\nstart: ajw -8\nldc 40\nstl 0\n"
                   "loop: ldc 3\nstl 1\nldl 1\nstl 2\nldl 2\nldl 1\nadd\nstl 3\nldl 3\nldl 3\nxor\nstl 4\n"
                   "ldlp 1\nldnl 0\nldl 4\nor\nstl 5\nldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\n"
                   "done: ldc 0\nopr 5016\nstl 1\nopr 5015\n.boot start\n",
                   {"-stat"},
                   "",
                   {},
                   ""});
    for (const Program &p : all) {
        SCOPED_TRACE(p.what);
        Outcome fast = RunProgram(p, false);
        Outcome slow = RunProgram(p, true);
        ExpectSameEnd(fast, slow);
        EXPECT_GT(fast.cycles, 0.0);
        EXPECT_EQ(fast.report.empty(), p.options.back() == "-ac");
        EXPECT_TRUE(fast.directFetches);
    }
}

TEST_F(FastPath, ChannelRendezvousTraceAtLevel8) {
    std::string source = Source("tests/programs/channels.s");
    source.replace(source.find(".equ TRACE, 0"), 13, ".equ TRACE, 8");
    Outcome o = RunProgram({"producer and consumer traced", source, {}, "", {}, ""}, false);
    std::string schd;
    std::istringstream lines(o.trace);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("schd", 0) == 0)
            schd += line + "\n";
    const char *producer = "800fffc0", *consumer = "80007fc0";
    std::string expect;
    auto add = [&](const char *w, const char *what) {
        expect += std::string("schd W ") + w + " " + what + "\n";
    };
    add(producer, "descheduled out INT chan");
    add("80008000", "StartProcess");
    for (int i = 0; i < 3; ++i) { // two messages a round
        add(producer, "queued in INT chan");
        add(consumer, "descheduled in INT chan");
        add(producer, "StartProcess");
        add(consumer, "queued out INT chan");
        if (i < 2) {
            add(producer, "descheduled out INT chan");
            add(consumer, "StartProcess");
        }
    }
    add(consumer, "StartProcess");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(schd, expect);
}

} // namespace

namespace {

// The scheduler's lines ("schd", "tmrs") of a program from tests/programs with its trace on.
std::string SchedulerLines(const char *file, int level) {
    std::string source = Source((std::string("tests/programs/") + file + ".s").c_str());
    source.replace(source.find(".equ TRACE, 0"), 13, ".equ TRACE, " + std::to_string(level));
    Outcome o = RunProgram({file, source, {}, "", {}, ""}, false);
    EXPECT_EQ(o.status, 0);
    std::string lines;
    std::istringstream text(o.trace);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("schd", 0) == 0 || line.rfind("tmrs", 0) == 0)
            lines += line + "\n";
    return lines;
}

TEST_F(FastPath, SchedulerTraceOfTimersAlternativesAndTimeslices) {
    // tin: the first wait is woken while the idle core sits at low priority, so the alarm's
    // high-priority process preempts; the second alarm comes at the first idle step, still at
    // high priority, and only queues.
    EXPECT_EQ(SchedulerLines("timers", 8), "schd W 800fffc0 deschedule\n"
                                           "schd W 800fffc0 process queued\n"
                                           "schd - -------- TakeProcessInterrupt\n"
                                           "schd W 800fffc0 StartProcess\n"
                                           "schd W 800fffc0 deschedule\n"
                                           "schd W 800fffc0 process queued\n"
                                           "schd W 800fffc0 StartProcess\n"
                                           "schd W 80020000 StartProcess\n");
    EXPECT_EQ(SchedulerLines("timeslice", 8), "schd W 80020000 StartProcess\n"
                                              "schd W 80020000 timeslice\n"
                                              "schd W 80021000 StartProcess\n"
                                              "schd W 80021000 timeslice\n"
                                              "schd W 80020000 StartProcess\n"
                                              "schd W 80020000 timeslice\n"
                                              "schd W 80021000 StartProcess\n"
                                              "schd W 80021000 timeslice\n"
                                              "schd W 80020000 StartProcess\n"
                                              "schd W 80020000 timeslice\n"
                                              "schd W 80021000 StartProcess\n"
                                              "schd W 80021000 timeslice\n"
                                              "schd W 80020000 StartProcess\n"
                                              "schd W 80021000 StartProcess\n");
    const std::string alternatives =
        // a sender ready on the first channel: the pause, the sender's output, the alternative
        // ready at once, its input
        "schd W 800fffb0 deschedule\n"
        "schd W 80010000 StartProcess\n"
        "schd W 80010000 descheduled out INT chan\n"
        "schd W 800fffb0 process queued\n"
        "schd - -------- TakeProcessInterrupt\n"
        "schd W 800fffb0 StartProcess\n"
        "schd W 80010000 queued in INT chan\n"
        // no sender: the alternative waits on the timer queue and its alarm wakes it
        "schd W 800fff90 deschedule\n"
        "schd W 80010000 StartProcess\n"
        "schd W 800fff90 process queued\n"
        "schd - -------- TakeProcessInterrupt\n"
        "schd W 800fff90 StartProcess\n"
        // both channels ready
        "schd W 800fffb0 deschedule\n"
        "schd W 80010000 StartProcess\n"
        "schd W 80010000 descheduled out INT chan\n"
        "schd W 80011000 StartProcess\n"
        "schd W 80011000 descheduled out INT chan\n"
        "schd W 800fffb0 process queued\n"
        "schd - -------- TakeProcessInterrupt\n"
        "schd W 800fffb0 StartProcess\n"
        "schd W 80010000 queued in INT chan\n"
        "schd W 80011000 queued in INT chan\n"
        "schd W 80010000 StartProcess\n"
        "schd W 80011000 StartProcess\n"
        // an alternative without a timer waits in altwt for the late sender
        "schd W 80012000 StartProcess\n"
        "schd W 80012000 deschedule\n"
        "schd W 80012000 process queued\n"
        "schd - -------- TakeProcessInterrupt\n"
        "schd W 80012000 StartProcess\n"
        "schd W 80012000 descheduled out INT chan\n"
        "schd W 800fffc0 queued out INT chan\n"
        "schd W 800fffc0 StartProcess\n"
        "schd W 80012000 queued in INT chan\n";
    EXPECT_EQ(SchedulerLines("alternatives", 8), alternatives);
    // The scheduler's lines belong to level 8 alone.
    EXPECT_EQ(SchedulerLines("alternatives", 9), "");
    EXPECT_EQ(SchedulerLines("timeslice", 9), "");
}

} // namespace

namespace {

// Where the page-mode RAM holds the code of PageMovesInsideBlocks, and where the code of
// PageMovedInABlockEnteredFromAnotherRange outside its page-mode range is.
constexpr std::uint32_t kPagedCode = 0x80010000u;
constexpr std::uint32_t kOtherCode = 0x80010800u;

// A loop in page-mode RAM whose straight lines move the page that the code's fetches find in the
// middle of their blocks: a load of a word of the code itself makes the code's page the current one
// (the fetches after it are page hits), and a store to the workspace, in another page of the same
// range, moves it away again (they miss); constants of several bytes after each make fetches that
// wait for the memory. The code is put into RAM as bytes (`pokes`) and reached from the boot code.
Program PageMovesInsideBlocks() {
    std::string code = ".org " + std::to_string(kPagedCode) + "\nloop: ";
    for (int i = 0; i < 4; ++i) {
        const std::string k = std::to_string(0x12340 + i);
        code += "ldl 4\nldnl " + std::to_string(i) + "\nldc " + k + "\nsum\nldc " + k + "\nsum\nstl 3\nldc " +
                k + "\nldl 1\nsum\nstl 1\n";
    }
    code += "ldl 0\nadc -1\ndup\nstl 0\ncj out\nj loop\nout: ldl 1\nstl 2\nopr 5015\ncodeend:\n";
    const qasm::Result ram = qasm::Assemble(code, qasm::Options{});
    EXPECT_TRUE(ram.ok) << ram.error;
    // (All of it in one page of the smallest pages below, 128 bytes.)
    EXPECT_LE(ram.image.symbols.at("codeend") - kPagedCode, 128u);
    Program p{"page moves inside blocks",
              ".org 0x7FFF0000\nstart: ajw -16\nldc 1\nstl 1\nldc 40\nstl 0\nldc " +
                  std::to_string(kPagedCode) + "\nstl 4\nldc " + std::to_string(kPagedCode) +
                  "\ngcall\n.boot start\n",
              {},
              "",
              {}};
    p.pokes.assign(ram.image.bytes.begin(), ram.image.bytes.end());
    return p;
}

// A loop whose code lies in two ranges of one memory segment: a block below the internal memory's
// top (no pages) jumps to one above it, in page-mode RAM, whose load of a word of its own code
// makes the code's page the current one in the middle of the block (as in PageMovesInsideBlocks),
// so that a run of planned steps that began in the lower block must see the page of the upper
// block's range move.
Program CodeAcrossRanges() {
    const std::string code = ".org 0x80003FE0\nlow: ldc 1\nadc 2\nadc 3\nrev\nj high\n"
                             ".org 0x80004000\nhigh: ldl 4\nldnl 0\nldc 74565\nsum\nldc 74566\nsum\nstl 3\n"
                             "ldc 74567\nldl 1\nsum\nstl 1\nldl 0\nadc -1\ndup\nstl 0\ncj out\nj low\n"
                             "out: ldl 1\nstl 2\nopr 5015\n";
    const qasm::Result ram = qasm::Assemble(code, qasm::Options{});
    EXPECT_TRUE(ram.ok) << ram.error;
    Program p{"code across two ranges",
              ".org 0x7FFF0000\nstart: ajw -16\nldc 1\nstl 1\nldc 40\nstl 0\nldc 0x80004000\nstl 4\n"
              "ldc 0x80003FE0\ngcall\n.boot start\n",
              {},
              "",
              {}};
    p.pokes.assign(ram.image.bytes.begin(), ram.image.bytes.end());
    return p;
}

// A loop of two blocks in two ranges of the same RAM (kTwoRanges): the one at kOtherCode, in a
// range without pages, counts and works out the address that the one in the page-mode range at
// kPagedCode reads: a word of its own page in three rounds of four (the page stays), of the page
// 1 KB above in the fourth (it moves). The workspace lies in a range without pages, so that only
// that read moves a page: a run goes on from one block into the other by the same path in every
// round, and the read moves the page of the second's code in the middle of it.
const std::string kTwoRanges = "addressCycles #8000ffff other 2 1 32\naddressCycles #800107ff pmdram 5 2 16 64 1\n"
                               "addressCycles #7fefffff other 3 2 32\naddressCycles #7fffffff other 7 5 32\n";
Program PageMovedInABlockEnteredFromAnotherRange() {
    const std::string code = ".org " + std::to_string(kPagedCode) +
                             "\nloop: ldl 5\nldnl 0\nldc 0x12345\nsum\nstl 7\nldc 0x12340\nldl 1\nsum\nstl 1\nj other\n"
                             "out: ldl 1\nstl 2\nopr 5015\n.org " +
                             std::to_string(kOtherCode) +
                             "\nother: ldl 0\nadc -1\ndup\nstl 0\ncj out\nldl 0\nldc 3\nand\neqc 0\nldc 10\nshl\n"
                             "ldl 4\nsum\nstl 5\nj loop\n";
    const qasm::Result ram = qasm::Assemble(code, qasm::Options{});
    EXPECT_TRUE(ram.ok) << ram.error;
    EXPECT_EQ(ram.image.symbols.at("other"), kOtherCode);
    Program p{"a page moved in a block entered from another range",
              ".org 0x7FFF0000\nstart: ajw -16\nldc 41\nstl 0\nldc 1\nstl 1\nldc " + std::to_string(kPagedCode) +
                  "\nstl 4\nldc " + std::to_string(kOtherCode) +
                  "\ngcall\n.boot start\n",
              {},
              "",
              {}};
    p.pokes.assign(ram.image.bytes.begin(), ram.image.bytes.end());
    return p;
}

} // namespace

// The planned runs of blocks cost the fetches after an access that moves the code's page as the
// step-by-step accounting does (a plan holds for the page it was made with), on a C2 and a C4,
// with ticks inside the blocks, with smaller pages on a narrower bus and with a flush after every
// constant (every fetch after one waits for the memory); and where the blocks of a run lie in two
// ranges, also where the run goes on into the block whose read moves its code's page from a block
// in the other range, after rounds in which the page stayed.
TEST_F(FastPath, StatisticsWhereAnAccessMovesTheCodesPageInsideABlock) {
    const std::string ranges = "addressCycles #80003fff other 2 1 32\n"
                               "addressCycles #7fefffff pmdram 5 2 16 64 1\n"
                               "addressCycles #7fffffff other 7 5 32\n";
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::string definitions; // a definition file's lines, when given
    };
    const Case cases[] = {
        {"on a C2", {"-stat"}, ""},
        {"on a C4", {"-c4", "-stat"}, ""},
        {"accurate clocks", {"-ac"}, ""},
        {"the high clock at every cycle", {"-stat", "-clk", "1"}, ""},
        {"the high clock at every third cycle", {"-stat", "-clk", "3"}, ""},
        {"the high clock at every fifth cycle on a C4", {"-c4", "-stat", "-clk", "5"}, ""},
        {"128-byte pages on a 16-bit bus", {"-stat"}, ranges},
        {"128-byte pages on a 16-bit bus on a C4", {"-c4", "-stat"}, ranges},
        {"a flush after every ldc", {"-stat"}, ranges + "ldc Cycles = 1 Flush = 1\n"},
    };
    for (const Program &program : {PageMovesInsideBlocks(), CodeAcrossRanges()})
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            SCOPED_TRACE(program.what);
            Program p = program;
            p.options = k.options;
            ExpectSameStatistics(p, k.definitions);
        }
    const Case entered[] = {
        {"on a C2", {"-stat"}, kTwoRanges},
        {"on a C4", {"-c4", "-stat"}, kTwoRanges},
        {"the high clock at every third cycle", {"-stat", "-clk", "3"}, kTwoRanges},
    };
    for (const Case &k : entered) {
        SCOPED_TRACE(k.what);
        Program p = PageMovedInABlockEnteredFromAnotherRange();
        p.options = k.options;
        ExpectSameStatistics(p, k.definitions);
    }
}
