/*
 * Drives demangle through exact-text checks and through mass input where only its return contract
 * is checked. ExpectRows compares each row of the two tables with the expected text and result,
 * and the mutation test takes the same rows as seeds, so a new row widens both kinds of check. The
 * length and in-place tests cover the edges of the 1,024-byte area. CheckContract serves the
 * mutated and the very repetitive names, whose right text is not known in advance: it asks for 0
 * or -1, a terminated output and, on -1, the name itself.
 */
#include "support/demangle/demangle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// A null text stands for the whole failure contract: ExpectRows then wants -1 and the name handed
// back, so such a row needs no expected output of its own.
struct Row {
    const char *name;
    const char *text; // nullptr: not decoded
};

// The reference table of link names and their texts.
const Row kReference[] = {
    {"foo", "foo"},
    {"foo__Fi", "foo(int)"},
    {"foo__FPc", "foo(char *)"},
    {"foo__Fi_v", "void foo(int)"},
    {"foo__Fv", "foo()"},
    {"foo__Fve", "foo(...)"},
    {"foo__Fie", "foo(int, ...)"},
    {"foo__Fiv", "foo(int, void)"},
    {"foo__FiT1", "foo(int, int)"},
    {"foo__FiN21", "foo(int, int, int)"},
    {"foo__FUiUcSc", "foo(unsigned int, unsigned char, signed char)"},
    {"foo__FPVCi", "foo(volatile const int *)"},
    {"foo__FRCPCc", "foo(const char *const &)"},
    {"foo__FPFi_v", "foo(void (*)(int))"},
    {"foo__FRA10_i", "foo(int (&)[10])"},
    {"foo__FA0_i", "foo(int [])"},
    {"foo__FM3BarFv_i", "foo(int (Bar::*)())"},
    {"foo__FM3Bari", "foo(int Bar::*)"},
    {"foo__3BarFv", "Bar::foo()"},
    {"foo__3BarCFv", "Bar::foo() const"},
    {"foo__3BarSFv", "Bar::foo()"},
    {"x__3Bar", "Bar::x"},
    {"foo__Q2_3Bar3BazFv", "Bar::Baz::foo()"},
    {"__ct__3BarFv", "Bar::Bar()"},
    {"__ct__Q2_3Bar3BazFv", "Bar::Baz::Baz()"},
    {"__dt__3BarFv", "Bar::~Bar()"},
    {"__pl__3BarFRC3Bar", "Bar::operator +(const Bar &)"},
    {"__cl__3BarFv", "Bar::operator ()()"},
    {"__nw__FUi", "operator new(unsigned int)"},
    {"__opPc__3BarCFv", "Bar::operator char *() const"},
    {"x__L1__foo__Fv", "foo()[block 1]::x"},
    {"x__L0__foo__Fv", "foo()::x"},
    {"Vec__pt__2_i", "Vec<int>"},
    {"size__15Vec__pt__4_3FooFv", "Vec<Foo>::size()"},
    {"max__tm__2_i__FZ1ZZ1Z", "max<int>(int, int)"},
    {"f__tm__5_i3Foo__FZ1ZZ2Z", "f<int, Foo>(int, Foo)"},
    {"h__tm__2_i__FZ1Z_Z1Z", "int h<int>(int)"},
    {"g__tm__6_XCiL13__Fv", "g<(int)3>()"},
    {"f__tm__2_i__FZ1_2Z", "f<int>(U1)"},
    {"Arr__pt__6_XCiL12", "Arr<(int)2>"},
    {"Arr__pt__6_XCbL11", "Arr<true>"},
    {"Arr__pt__6_XCbL10", "Arr<false>"},
    {"A__pt__9_XCPi3foo", "A<&foo>"},
    {"__vtbl__3Bar", "virtual function table for Bar"},
    {"__vtbl__3Bar__3Baz", "virtual function table for Bar in Baz"},
    {"__vtbl__3Bar__A__3Baz", "virtual function table for Bar (ambiguous) in Baz"},
    {"__vtbl__7Q2_1A1B", "virtual function table for A::B"},
    {"__Q2_3Bar3Baz", "Bar::Baz"},
    {"__CBI__foo__Fv", "can-be-instantiated flag for foo()"},
    {"__LSG__x__3Bar", "initialization guard variable for Bar::x"},
    {"__T_3Bar", "typeinfo for Bar"},
    {"__TID_3Bar", "type identifier for Bar"},
    {"__VFE__3Bar__foo__3BazFv", "surrogate in class Bar for Baz::foo()"},
    {"__STV__foo__bar", "foo"},
    {"__STF__foo__Fv__x", "foo()"},
    {"__1foo", "foo"},
    {"__1_2_foo", "foo"},
    {"__b_foo__Fi", "foo(int)"},
    {"foo__Fe", nullptr},
    {"foo__Fvi", nullptr},
    {"foo__Fix", nullptr},
    {"foo__FiT2", nullptr},
    {"foo__FN31", nullptr},
};

// Forms beyond the reference table whose text follows from the same rules.
const Row kFurther[] = {
    // declarators nest like C
    {"foo__Fi_PFc_v", "void (*foo(int))(char)"},
    {"foo__FPA3_i", "foo(int (*)[3])"},
    {"foo__FA2_A3_i", "foo(int [2][3])"},
    {"foo__FCPc", "foo(char *const)"},
    {"foo__FRCA3_i", "foo(const int (&)[3])"},
    {"foo__FM3BarCFv_i", "foo(int (Bar::*)() const)"},
    {"foo__FA_Z1Z_i", "foo(int [N1])"},
    // templates: a member function template, class templates inside arguments and parameters
    {"f__tm__2_i__3FooFZ1Z", "Foo::f<int>(int)"},
    {"max__tm__14_15Vec__pt__4_3Foo__FZ1Z", "max<Vec<Foo>>(Vec<Foo>)"},
    {"foo__FR15Vec__pt__4_3Foo", "foo(Vec<Foo> &)"},
    {"A__ps__2_i__pt__4_Z1Z", "A<int>"},
    {"h__FZ1_4ZZ3_3Z", "h(T_4_1, V3)"},
    // values
    {"f__tm__15_XCiOplZ1ZCiL11O__Fv", "f<(N1+(int)1)>()"},
    {"f__tm__9_XCiOmiZ1ZO__Fv", "f<(-N1)>()"},
    {"f__tm__13_XCiOcsiCcL11O__Fv", "f<((int)(char)1)>()"},
    {"f__tm__13_XCiOszPcO__Fv", "f<(sizeof(char *))>()"},
    {"A__pt__9_XCiL_3_123", "A<(int)123>"},
    {"A__pt__10_XCdL31d5", "A<(double)1.5>"},
    {"A__pt__12_XCM3BariLM0_L10_0", "A<(int Bar::*)0>"},
    {"A__pt__12_XCM3BariLM0_L13_0", "A<&Bar::virtual-function-3>"},
    {"A__pt__13_XCM3BariLM0_L1n_3bar", "A<&Bar::bar>"},
    // local names inside identifiers; a clause followed by more text
    {"g__FP18x__L1__foo__3BarFv", "g(Bar::foo()[block 1]::x *)"},
    {"x__L1__max__tm__2_i__FZ1ZZ1Z", "max<int>(int, int)[block 1]::x"},
    // each clause applies to its own name only
    {"f__tm__2_c__FZ1ZP28x__L1__max__tm__2_i__FZ1ZZ1Z", "f<char>(char, max<int>(int, int)[block 1]::x *)"},
    // a "__" that ends nothing stays in the identifier
    {"a__bar__Fv", "a__bar()"},
    {"__p_x__3Bar", "Bar::x"},
    // not decoded
    {"__ct__Fv", nullptr},
    {"foo__FT1", nullptr},
    {"foo__Fi_", nullptr},
    {"x__3Bar__y", nullptr},
    {"__1", nullptr},
    {"Vec__pt__99999_i", nullptr},
    {"__STV__foo", nullptr},
};

// The returned string is built up to the first zero in output, so this helper relies on demangle
// terminating the area on success and failure alike.
std::string Demangle(const std::string &name, int *result) {
    char output[kDemangleSize];
    *result = demangle(name.c_str(), output);
    return output;
}

// The EXPECT checks let the loop go on after a mismatch, so one run reports every wrong row; the
// streamed name tells which row it was.
void ExpectRows(const Row *rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Row &row = rows[i];
        int result = 0;
        std::string text = Demangle(row.name, &result);
        EXPECT_EQ(result, row.text ? 0 : -1) << row.name;
        // Each name in the tables is far shorter than the area, so a name that is not decoded must
        // come back whole here; the shortened case belongs to LengthLimits.
        EXPECT_EQ(text, row.text ? row.text : row.name) << row.name;
    }
}
} // namespace

TEST(Demangle, ReferenceTable) { ExpectRows(kReference, std::size(kReference)); }

TEST(Demangle, FurtherForms) { ExpectRows(kFurther, std::size(kFurther)); }

TEST(Demangle, LengthLimits) {
    int result = -2;
    EXPECT_EQ(Demangle("", &result), "");
    EXPECT_EQ(result, 0);

    // With its terminating zero this name fills the 1,024 bytes exactly, which makes it the
    // longest one that is still decoded.
    std::string letters1023(1023, 'a');
    EXPECT_EQ(Demangle(letters1023, &result), letters1023);
    EXPECT_EQ(result, 0);

    // Too long to decode: the input comes back as far as the area holds it.
    std::string letters1024 = letters1023 + "__Fi";
    // The sum is 1,027 characters; resizing keeps 1,024, the 1,023 letters and one underscore,
    // which is the shortest length that is refused.
    letters1024.resize(1024);
    EXPECT_EQ(Demangle(letters1024, &result), letters1024.substr(0, 1023));
    EXPECT_EQ(result, -1);

    // A result that outgrows the area is cut, and still counts as decoded.
    std::string grows = std::string(1019, 'b') + "__Fi";
    // The name has 1019 + 4 = 1,023 characters and is accepted, while its text has 1019 + 5 =
    // 1,024, one too many, so just the closing parenthesis is lost.
    EXPECT_EQ(Demangle(grows, &result), (std::string(1019, 'b') + "(int)").substr(0, 1023));
    EXPECT_EQ(result, 0);

    // Cut inside a template clause: a pair whose value may be cut is not applied.
    std::string clause = std::string(987, 'c') + "__tm__5_iPc__FZ1ZZ2Z";
    // The arguments are i and Pc, int and char *. The first is put in place of T1, but T2 stays as
    // a placeholder. The final text has 987 + 18 = 1,005 characters and would fit, so the cut
    // falls in the longer text that still carries the clause.
    EXPECT_EQ(Demangle(clause, &result), std::string(987, 'c') + "<int, T2>(int, T2)");
    EXPECT_EQ(result, 0);
}

// The first name grows from 17 to 28 characters, so writing the text straight over the input would
// destroy characters not yet read. The second name is refused, and the shared area must then still
// hold it unchanged.
TEST(Demangle, OutputMayBeTheInput) {
    char area[kDemangleSize] = "__pl__3BarFRC3Bar";
    EXPECT_EQ(demangle(area, area), 0);
    EXPECT_STREQ(area, "Bar::operator +(const Bar &)");
    std::strcpy(area, "foo__Fvi");
    EXPECT_EQ(demangle(area, area), -1);
    EXPECT_STREQ(area, "foo__Fvi");
}

namespace {
// Runs one name from an exactly sized heap copy into an exactly sized heap area, so that the
// sanitizers see any access outside either, and checks the result contract.
void CheckContract(const std::string &name) {
    std::unique_ptr<char[]> input(new char[name.size() + 1]);
    std::memcpy(input.get(), name.c_str(), name.size() + 1);
    std::unique_ptr<char[]> output(new char[kDemangleSize]);
    // A non-zero fill makes the memchr below meaningful: a zero found there was written by
    // demangle and was not left over from the allocation.
    std::memset(output.get(), 0x7f, kDemangleSize);
    int result = demangle(input.get(), output.get());
    ASSERT_TRUE(result == 0 || result == -1) << name;
    // Must come before the comparison below, which builds a string from output and would read past
    // the area if no zero were there. A failed ASSERT leaves only this function, so the caller
    // goes on with its next name.
    ASSERT_NE(std::memchr(output.get(), '\0', kDemangleSize), nullptr) << name;
    if (result == -1) {
        ASSERT_EQ(std::string(output.get()), name.substr(0, kDemangleSize - 1)) << name;
    }
}
} // namespace

TEST(Demangle, MalformedNamesStayInBounds) {
    // The fixed seed gives the same sequence on every run, so a failing name can be reproduced.
    // Adding or moving a table row shifts the sequence and changes the names made after it.
    std::mt19937 random(20240611u);
    // Mostly characters that the encoding itself uses, so that a replacement tends to turn one
    // construct into another instead of into plain identifier text.
    const std::string alphabet = "_0123456789FLQZSXCVPRMAOTNevicslLfdrbwUptmSabcdn";
    std::vector<std::string> seeds;
    for (const Row &row : kReference)
        seeds.push_back(row.name);
    for (const Row &row : kFurther)
        seeds.push_back(row.name);

    for (const std::string &seed : seeds) {
        // Cut short at every length.
        for (std::size_t n = 0; n <= seed.size(); ++n)
            CheckContract(seed.substr(0, n));
        // Characters replaced.
        for (int round = 0; round < 200; ++round) {
            std::string name = seed;
            // One to three replacements; they may hit the same position or pick the same
            // character, so a round can leave the seed as it was. The modulo below needs a
            // non-empty seed, which every table row provides.
            int changes = 1 + static_cast<int>(random() % 3);
            for (int c = 0; c < changes; ++c)
                name[random() % name.size()] = alphabet[random() % alphabet.size()];
            CheckContract(name);
        }
        // Counts raised past the input length: each digit run in turn.
        for (std::size_t i = 0; i < seed.size(); ++i) {
            // Passes only the first digit of a run, so that a run such as 15 is replaced once as a
            // whole. The cast is needed because isdigit is undefined for negative char values.
            if (!std::isdigit(static_cast<unsigned char>(seed[i])) ||
                (i > 0 && std::isdigit(static_cast<unsigned char>(seed[i - 1]))))
                continue;
            std::size_t j = i;
            while (j < seed.size() && std::isdigit(static_cast<unsigned char>(seed[j])))
                ++j;
            // The last two values exceed a 32-bit signed and a 64-bit unsigned integer, so they
            // test overflow while a count is read, and 4096 exceeds any accepted name length.
            for (const char *raised : {"9", "99", "4096", "2147483648", "99999999999999999999"}) {
                // For "Vec__pt__2_i", i is 9 and j is 10, which gives "Vec__pt__9_i" and so on:
                // the count grows while the text after it stays the same.
                std::string name = seed.substr(0, i) + raised + seed.substr(j);
                CheckContract(name);
            }
        }
    }
}

TEST(Demangle, DeepAndRepetitiveNamesEndQuickly) {
    // Each name stays below 1,024 characters, since a longer one would be refused for its length
    // before any decoding. No time is measured; runaway work would show as a test that does not
    // finish.
    std::vector<std::string> names;
    names.push_back("f__F" + std::string(1000, 'P') + "i");
    std::string functions = "f__F";
    while (functions.size() < 1000)
        functions += "PF";
    names.push_back(functions + "i");
    std::string nested = "f__F";
    for (int i = 0; i < 150; ++i)
        nested += "PFPFi_v_v";
    // 150 units of 9 characters would pass the limit, so the cut at 1,020 leaves the last unit
    // incomplete.
    names.push_back(nested.substr(0, 1020));
    // The clause claims 999 characters but only 612 follow, and the 600 operators nest inside one
    // value.
    names.push_back("f__tm__999_XCiO" + std::string(600, 'p') + "Z1ZO__Fv");
    std::string repeats = "f__Fi";
    while (repeats.size() < 1020)
        repeats += "N91";
    // N91 repeats the first parameter nine times, so 339 of them ask for 3,052 parameters from
    // 1,022 characters, far more text than the area holds.
    names.push_back(repeats);
    std::string qualified = "x__Q200_";
    while (qualified.size() < 1020)
        qualified += "1a";
    // Declares 200 qualifiers but supplies 506, so input is left over after the declared count.
    names.push_back(qualified);
    for (const std::string &name : names)
        CheckContract(name);
}
