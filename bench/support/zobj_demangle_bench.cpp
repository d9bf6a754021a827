// The C++ name demangler and the ZOBJ number readers under load.
#include "support/base/file.h"
#include "support/demangle/demangle.h"
#include "support/zobj/zobj.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// Every heap allocation of the program is counted, so that the benchmark can show that decoding a
// name allocates nothing.
extern "C" void *__libc_malloc(std::size_t size);
// These are glibc's own entry points. The replacements below forward to them, since calling malloc
// from within malloc would recurse without end.
extern "C" void __libc_free(void *p);

namespace {
// Initialized at compile time, so allocations made before the program's constructors run are
// counted correctly. Relaxed order is enough because only the total matters.
std::atomic<long> heapAllocations{0};
} // namespace

extern "C" void *malloc(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

// Goes straight to __libc_malloc and not through the malloc above, which would count the same
// allocation twice.
void *operator new(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    // operator new must return a non-null pointer even for size 0, whereas malloc(0) may return
    // null, so at least one byte is requested.
    if (void *p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Counts through the single-object form, so it must not add to the counter itself.
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, std::size_t) noexcept { __libc_free(p); }

namespace {
const char *const kTable[] = {
    "foo",
    "foo__Fi",
    "foo__FPc",
    "foo__Fi_v",
    "foo__Fv",
    "foo__Fve",
    "foo__Fie",
    "foo__Fiv",
    "foo__FiT1",
    "foo__FiN21",
    "foo__FUiUcSc",
    "foo__FPVCi",
    "foo__FRCPCc",
    "foo__FPFi_v",
    "foo__FRA10_i",
    "foo__FA0_i",
    "foo__FM3BarFv_i",
    "foo__FM3Bari",
    "foo__3BarFv",
    "foo__3BarCFv",
    "foo__3BarSFv",
    "x__3Bar",
    "foo__Q2_3Bar3BazFv",
    "__ct__3BarFv",
    "__ct__Q2_3Bar3BazFv",
    "__dt__3BarFv",
    "__pl__3BarFRC3Bar",
    "__cl__3BarFv",
    "__nw__FUi",
    "__opPc__3BarCFv",
    "x__L1__foo__Fv",
    "x__L0__foo__Fv",
    "Vec__pt__2_i",
    "size__15Vec__pt__4_3FooFv",
    "max__tm__2_i__FZ1ZZ1Z",
    "f__tm__5_i3Foo__FZ1ZZ2Z",
    "h__tm__2_i__FZ1Z_Z1Z",
    "g__tm__6_XCiL13__Fv",
    "f__tm__2_i__FZ1_2Z",
    "Arr__pt__6_XCiL12",
    "Arr__pt__6_XCbL11",
    "Arr__pt__6_XCbL10",
    "A__pt__9_XCPi3foo",
    "__vtbl__3Bar",
    "__vtbl__3Bar__3Baz",
    "__vtbl__3Bar__A__3Baz",
    "__vtbl__7Q2_1A1B",
    "__Q2_3Bar3Baz",
    "__CBI__foo__Fv",
    "__LSG__x__3Bar",
    "__T_3Bar",
    "__TID_3Bar",
    "__VFE__3Bar__foo__3BazFv",
    "__STV__foo__bar",
    "__STF__foo__Fv__x",
    "__1foo",
    "__1_2_foo",
    "__b_foo__Fi",
    "foo__Fe",
    "foo__Fvi",
    "foo__Fix",
    "foo__FiT2",
    "foo__FN31",
};

// Puts the length in front of the text: "Map" becomes "3Map".
std::string Identifier(const std::string &text) { return std::to_string(text.size()) + text; }

// Class-template members and function templates of 40 to 200 characters.
std::vector<std::string> SyntheticNames() {
    std::vector<std::string> names;
    // The fixed seed yields the same names in each run, which keeps results comparable.
    std::mt19937 random(7);
    const char *words[] = {"Vector", "Map", "Allocator", "Node", "Iterator", "Buffer", "Channel", "Register"};
    // Names outside the length limits are dropped, so the loop may take more than 200 rounds to
    // gather 200.
    while (names.size() < 200) {
        std::string cls = words[random() % 8];
        std::string argument = Identifier(words[random() % 8]);
        // With Vector and Map, the argument is 3Map and the result Vector__pt__4_3Map. The count
        // covers the argument without the underscore before it.
        std::string inner = cls + "__pt__" + std::to_string(argument.size()) + "_" + argument;
        std::string name;
        if (random() % 2) {
            std::string member = std::string("method") + std::to_string(random() % 100);
            name = member + "__" + Identifier(inner) + "CFRC" + Identifier(inner) + "PCcUiT1";
        } else {
            std::string args = Identifier(inner);
            // An extra i goes in front of the class argument, before the size is taken. For
            // 18Vector__pt__4_3Map the arguments are 21 characters long.
            args.insert(args.begin(), 'i');
            name = std::string("transform") + "__tm__" + std::to_string(args.size()) + "_" + args +
                   "__FZ1ZRCZ2ZPFZ1Z_Z2Z_Z2Z";
        }
        if (name.size() >= 40 && name.size() <= 200)
            names.push_back(name);
    }
    return names;
}

// The corpus holds the table's 63 names four times and the 200 synthetic ones once, 452 in all, so
// the table's mostly short names outnumber the long ones.
void BM_Demangle(benchmark::State &state) {
    std::vector<std::string> corpus;
    for (int round = 0; round < 4; ++round)
        for (const char *name : kTable)
            corpus.emplace_back(name);
    for (const auto &name : SyntheticNames())
        corpus.push_back(name);
    char output[kDemangleSize];
    // Read after the corpus is built, so the strings made for it don't count as allocations of the
    // demangler.
    long before = heapAllocations.load();
    long calls = 0;
    for (auto _ : state) {
        for (const auto &name : corpus) {
            benchmark::DoNotOptimize(demangle(name.c_str(), output));
            // Makes the compiler assume that the output buffer is read, so writes to it can't be
            // dropped.
            benchmark::ClobberMemory();
        }
        calls += static_cast<long>(corpus.size());
    }
    long allocations = heapAllocations.load() - before;
    state.SetItemsProcessed(calls);
    state.counters["names/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["allocs/call"] = calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_Demangle);

// 10 MB of numbers in every encoding: mostly single bytes, then 1-, 2- and 4-byte forms and
// complemented (negative) values.
struct NumberData {
    std::vector<unsigned char> bytes;
    // Counts numbers, not bytes. The readers loop on it, because the length in bytes doesn't tell
    // how many numbers there are.
    long count = 0;
};

// Built on the first call and then shared, so both readers decode the same bytes. The callers
// fetch it before their timed loops.
const NumberData &Numbers() {
    static NumberData data = [] {
        NumberData d;
        std::mt19937 random(11);
        // Picks the shortest form: up to 250 the byte is the value itself, while 251, 252 and 253
        // announce 1, 2 or 4 bytes, lowest first. So 253 becomes 251 253, 300 becomes 252 44 1,
        // and 70000 becomes 253 112 17 1 0.
        auto put = [&d](std::uint32_t value) {
            if (value <= 250) {
                d.bytes.push_back(static_cast<unsigned char>(value));
            } else if (value <= 0xFF) {
                d.bytes.insert(d.bytes.end(), {251, static_cast<unsigned char>(value)});
            } else if (value <= 0xFFFF) {
                d.bytes.insert(d.bytes.end(), {252, static_cast<unsigned char>(value),
                                               static_cast<unsigned char>(value >> 8)});
            } else {
                d.bytes.insert(d.bytes.end(), {253, static_cast<unsigned char>(value),
                                               static_cast<unsigned char>(value >> 8),
                                               static_cast<unsigned char>(value >> 16),
                                               static_cast<unsigned char>(value >> 24)});
            }
        };
        while (d.bytes.size() < 10u * 1024 * 1024) {
            unsigned kind = random() % 100;
            std::uint32_t value = random();
            if (kind < 50) {
                put(value % 251);
            } else if (kind < 65) {
                // Gives 251 to 255, the values that fit in a byte but need a prefix because a bare
                // byte of that size would not stand for itself.
                put(251 + value % 5);
            } else if (kind < 80) {
                put(256 + value % 65000);
            } else if (kind < 92) {
                // The largest result is 0x7FFFFFFF, so the value still fits a signed 32-bit
                // integer.
                put(0x10000 + value % 0x7FFF0000u);
            } else {
                // The 255 marks the number after it as complemented: 255 4 stands for ~4, which is
                // -5. The pair counts as one number, and values up to 69999 bring every form of
                // put into use behind the mark.
                d.bytes.push_back(255);
                put(value % 70000);
            }
            ++d.count;
        }
        // The size is checked only between whole numbers, so the data never ends inside one. It
        // can pass 10 MB by up to 5 bytes.
        return d;
    }();
    return data;
}

void BM_RecordReadNumber(benchmark::State &state) {
    const NumberData &data = Numbers();
    RecordBuffer record;
    record.length = static_cast<std::int32_t>(data.bytes.size());
    record.data.reset(static_cast<unsigned char *>(std::malloc(data.bytes.size())));
    std::memcpy(record.data.get(), data.bytes.data(), data.bytes.size());
    for (auto _ : state) {
        // Each iteration has to start at the first byte again, since reading count numbers uses up
        // the whole record.
        record.position = 0;
        std::int32_t sum = 0;
        for (long i = 0; i < data.count; ++i)
            sum += RecordReadNumber(record);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(data.bytes.size()));
}
BENCHMARK(BM_RecordReadNumber)->Unit(benchmark::kMillisecond);

void BM_FileReadNumber(benchmark::State &state) {
    const NumberData &data = Numbers();
    std::string name =
        (std::filesystem::temp_directory_path() / ("qp44-zobj-bench-" + std::to_string(::getpid()))).string();
    // The temporary stream closes at the end of this statement, so the data is written out before
    // FileOpen.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.bytes.data()),
               static_cast<std::streamsize>(data.bytes.size()));
    if (FileOpen(name.c_str()) != 1) {
        state.SkipWithError("cannot open the number file");
        return;
    }
    for (auto _ : state) {
        // The file calls take no handle and work on the file opened above. Going back to the start
        // makes every iteration read the same numbers.
        FileSeek(0);
        std::int32_t sum = 0;
        for (long i = 0; i < data.count; ++i)
            sum += FileReadNumber();
        benchmark::DoNotOptimize(sum);
    }
    // Closed before the file is removed from the temporary directory.
    FileClose();
    std::filesystem::remove(name);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(data.bytes.size()));
}
BENCHMARK(BM_FileReadNumber)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
