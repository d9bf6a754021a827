// Option strings of 10,000 element tables written and parsed back, and the cost of storing and
// reading the last element's table as the number of tables grows.
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/shell.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace pwb;

namespace {

// Makes the resource dictionary of one option. The "Options" key is stored only for a non-zero
// value, so in Tool() just the -D entries, which pass 0x04, carry it. The string argument is a
// resource value because some options have a single string and others a list of them.
kit::ResDict Entry(const std::string &tag, int type, kit::ResValue string, int options = 0) {
    kit::ResDict d;
    d.Set(kit::Name("Tag"), kit::ResValue(kit::Name(tag)));
    d.Set(kit::Name("Switch"), kit::ResValue('-'));
    d.Set(kit::Name("Type"), kit::ResValue(int32_t(type)));
    if (options)
        d.Set(kit::Name("Options"), kit::ResValue(int32_t(options)));
    d.Set(kit::Name("String"), std::move(string));
    return d;
}

// 40 options, every kind several times.
kit::ResDict Tool() {
    std::vector<kit::ResDict> opts;
    for (int k = 0; k < 5; ++k) {
        std::string n = std::to_string(k);
        // The eight entries of a round have to keep the order of the eight pushes in
        // ElementValues(), because a value belongs to its option by position alone. Five rounds of
        // eight give the 40 options.
        opts.push_back(Entry("-I" + n, 0x003, "-I" + n + "="));
        opts.push_back(Entry("-o" + n, 0x001, "-o" + n + "="));
        opts.push_back(Entry("-g" + n, 0x000, "-g" + n));
        opts.push_back(Entry("opt" + n, 0x008, std::vector<std::string>{"-O" + n + "a", "-O" + n + "b"}));
        opts.push_back(Entry("warn" + n, 0x010, std::vector<std::string>{"-W" + n + "a", "-W" + n + "b"}));
        opts.push_back(Entry("-f" + n, 0x060, "-f" + n + "xyz"));
        opts.push_back(Entry("-X" + n, 0x101, "-X" + n + "="));
        opts.push_back(Entry("-D" + n, 0x003, "-D" + n + "=", 0x04));
    }
    kit::ResDict tool;
    tool.Set(kit::Name("option"), kit::ResValue(std::move(opts)));
    return tool;
}

// Gives one value for each option of Tool(), in the same order. For e = 1 the first eight are
// "inc1 common", "out1", "-g0", "-O0a", "-W0a", "xz", "t1" and "d1 e1". Neighbouring elements
// differ in most places but share some values, such as "xz".
ValueArray ElementValues(int e) {
    ValueArray v;
    for (int k = 0; k < 5; ++k) {
        std::string n = std::to_string(e + k);
        v.push_back("inc" + n + " common");
        v.push_back("out" + n);
        // An even e + k leaves the switch without a value, which is not the same as the empty
        // string used for the -X option below.
        v.push_back((e + k) % 2 ? Value("-g" + std::to_string(k)) : std::nullopt);
        v.push_back("-O" + std::to_string(k) + ((e + k) % 2 ? "a" : "b"));
        v.push_back("-W" + std::to_string(k) + "a");
        v.push_back("xz");
        // When e + k is a multiple of 3 the value is present but empty, so tables hold all three
        // cases: text, empty text and no value.
        v.push_back((e + k) % 3 ? Value("t" + n) : Value(""));
        v.push_back("d" + n + " e" + n);
    }
    return v;
}

// The members are built in the order they are declared: the shell and the project name exist
// before the option set and outlive it. With elements = 0 only the project's table is stored and
// tags stays empty.
struct Fixture {
    explicit Fixture(int elements) : set(Tool(), kit::Name("qp44"), kit::Name("CC")) {
        set.ReadDefaults(kit::ResDict());
        // The project's own table takes the values of element -1, a number that no element in the
        // loop below uses.
        set.SetValueTable(project, ElementValues(-1), 0, 0);
        for (int e = 0; e < elements; ++e) {
            tags.push_back(kit::Name("p@m@src" + std::to_string(e) + ".c"));
            set.SetValueTable(tags.back(), ElementValues(e), 0, 0);
        }
    }
    RecordingShell shell;
    kit::Name project{"p"};
    optionSet set;
    std::vector<kit::Name> tags;
};

void WriteOptionStrings(benchmark::State &state) {
    Fixture f(10000);
    for (auto _ : state) {
        // Adding up the lengths gives every string a use, so the calls cannot be dropped as dead
        // work.
        size_t bytes = 0;
        for (kit::Name t : f.tags)
            bytes += f.set.GetOptionString(t, 0).size();
        benchmark::DoNotOptimize(bytes);
    }
    // The 10000 repeats the fixture's size; change both together or the rate per item is wrong.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(WriteOptionStrings)->Unit(benchmark::kMillisecond);

void ParseOptionStrings(benchmark::State &state) {
    Fixture f(10000);
    std::vector<std::string> strings;
    // The strings are formed before the timed loop, so only the parsing is measured.
    for (kit::Name t : f.tags)
        strings.push_back(f.set.GetOptionString(t, 0));
    for (auto _ : state) {
        for (size_t i = 0; i < strings.size(); ++i) {
            // A new parser is made for each string, so its construction is part of the time per
            // item.
            optionStringParser parser(f.set, 0);
            benchmark::DoNotOptimize(parser.Parse(strings[i], f.tags[i], 2100));
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ParseOptionStrings)->Unit(benchmark::kMillisecond);

// Storing values that alternate between two arrays, and reading them back, on the last table.
void SetAndGetLastTable(benchmark::State &state) {
    // The count must be at least 1, since tags.back() needs an element.
    Fixture f(static_cast<int>(state.range(0)));
    kit::Name last = f.tags.back();
    ValueArray a = ElementValues(1), b = ElementValues(2);
    bool flip = false;
    for (auto _ : state) {
        // The first pass stores b and the next a. As the two differ, no store repeats the values
        // already in the table.
        f.set.SetValueTable(last, flip ? a : b, 0, 0);
        benchmark::DoNotOptimize(f.set.GetValueTable(last));
        flip = !flip;
    }
}
BENCHMARK(SetAndGetLastTable)->Arg(100)->Arg(10000);

// One options line of many words read back as a project is opened: the include folders, macro
// definitions and plain words of a long generated line. The time must grow with the words, no faster.
void ParseLongOptionLine(benchmark::State &state) {
    Fixture f(0);
    const int words = static_cast<int>(state.range(0));
    std::string line;
    // Twelve bytes a word is an estimate and not a limit: "-D0=N100000 " takes exactly 12,
    // "-I0=inc1999999 " takes 15. A longer line just makes the string grow.
    line.reserve(static_cast<size_t>(words) * 12);
    for (int w = 0; w < words; ++w) {
        const std::string n = std::to_string(w);
        // The line begins "-I0=inc0 -D0=N1 -zz2 ". The first two match options of Tool() for k =
        // 0, while no option there begins with -zz.
        switch (w % 3) {
        case 0: line += "-I0=inc" + n; break;
        case 1: line += "-D0=N" + n; break;
        default: line += "-zz" + n; break;
        }
        line += ' ';
    }
    for (auto _ : state) {
        optionStringParser parser(f.set, 0);
        benchmark::DoNotOptimize(parser.Parse(line, f.project, 2100));
    }
    state.SetItemsProcessed(state.iterations() * words);
}
// The second size is four times the first, so a parse linear in the words takes about four times
// as long. One pass is enough at these sizes.
BENCHMARK(ParseLongOptionLine)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
