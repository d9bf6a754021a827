/*
 * Checks how typed values are read out of memory and laid out as text. Each case of a table builds
 * a type and fills the memory of a fresh Reading, whose Print reads and formats in one go and
 * turns a failure into text, so values and errors are compared alike. The tests after the table
 * also look at the transfer and device counters and at the bound on elements of no size. The last
 * test formats values made by hand, with no reader involved. Some expected texts contain type ids,
 * so the order in which a case makes its types matters.
 */
#include "debugger/values/typedvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "debugger/engine/output.h"
#include "debugger/values/tests/typebuilder.h"
#include "support/base/exceptions.h"

namespace {

// Not zero, because the reader refuses address 0. Several expected texts contain addresses derived
// from it.
constexpr std::uint32_t kBase = 0x1000;

// The text of the value of a type at an address, or "error N text" when reading fails.
struct Reading {
    TypeTable types;
    // Readable addresses run from 0x1000 to 0x17ff; 0x1800 is the first that fails.
    ByteMemory memory{kBase, 0x800};
    ReadOptions read;
    FormatOptions format;

    // Each call makes a new reader, so no cached bytes pass from one call to the next, while the
    // counters in the memory keep adding up. The reader has no address space, which rules out
    // function lookup, kernel awareness and clipping to memory segments.
    std::string Print(std::int32_t type, std::uint32_t address = kBase) {
        std::string text;
        int failed = GuardedRegion([&] {
            ValueReader reader(nullptr, &memory, 0, 4, &types);
            reader.options = read;
            text = FormatTypedValue(reader.Read(types[type], address, 0), format);
        });
        // The error text is a general phrase for the code followed by the detail given where it
        // was raised, which is why expected texts hold both.
        return failed ? "error " + std::to_string(DebugErrorCode()) + " " + DebugErrorText() : text;
    }
};

struct Case {
    const char *name;
    // Builds the type and the memory, and sets the options; answers the type.
    std::function<std::int32_t(Reading &)> build;
    const char *expected;
};

// Takes two ids, the integer's first; only the structure's is returned.
std::int32_t Pair(TypeTable &t) {
    std::int32_t integer = t.Integer(32, true);
    return t.Struct("pair", 8, 0, {{"a", integer, 0, 32}, {"b", integer, 32, 32}});
}

// The names become test names, so they must be unique and made of letters, digits and underscores.
// One of them is also compared in the test body.
const Case kCases[] = {
    {"NegativeInt",
     [](Reading &r) {
         r.memory.Set(kBase, static_cast<std::uint32_t>(-5));
         return r.types.Integer(32, true);
     },
     "-5"},
    {"NegativeIntHex",
     [](Reading &r) {
         r.memory.Set(kBase, static_cast<std::uint32_t>(-5));
         r.format.format = kHexFormat;
         return r.types.Integer(32, true);
     },
     "0xfffffffb"},
    {"CharHexIsCutToItsSize",
     [](Reading &r) {
         // The byte is read as -1 and extended to 0xffffffff, but hex output is cut to the one
         // byte of the type.
         r.memory.SetBytes(kBase, {0xff});
         r.format.format = kHexFormat;
         return r.types.Integer(8, true);
     },
     "0xff"},
    {"UnsignedShort",
     [](Reading &r) {
         r.memory.SetBytes(kBase, {0xff, 0xff});
         return r.types.Integer(16, false);
     },
     "65535"},
    {"Octal",
     [](Reading &r) {
         // Octal output carries a leading 0, so 8 gives 010.
         r.memory.SetBytes(kBase, {8});
         r.format.format = kOctalFormat;
         return r.types.Integer(8, false);
     },
     "010"},
    {"Binary",
     [](Reading &r) {
         r.memory.SetBytes(kBase, {5, 0});
         r.format.format = kBinaryFormat;
         return r.types.Integer(16, true);
     },
     "101"},
    {"Character",
     [](Reading &r) {
         r.memory.SetBytes(kBase, {'q'});
         r.format.format = kCharFormat;
         return r.types.Integer(8, true);
     },
     "q"},
    {"UnprintableCharacter",
     [](Reading &r) {
         // Byte 7 has no printable form and is shown as a dot.
         r.memory.SetBytes(kBase, {7});
         r.format.format = kCharFormat;
         return r.types.Integer(8, true);
     },
     "."},
    {"EnumMember",
     [](Reading &r) {
         r.memory.Set(kBase, 5);
         return r.types.Enum(32, {{"red", 0}, {"blue", 5}});
     },
     "\"blue\""},
    {"EnumWithoutMember",
     [](Reading &r) {
         r.memory.Set(kBase, static_cast<std::uint32_t>(-2));
         return r.types.Enum(32, {{"red", 0}});
     },
     "\"unknown enum value -2\""},
    {"ByteEnumIsUnsigned",
     [](Reading &r) {
         // An enumeration of one byte is extended with zeros, so 0xfe is 254 and not -2.
         r.memory.SetBytes(kBase, {0xfe});
         return r.types.Enum(8, {{"red", 0}});
     },
     "\"unknown enum value 254\""},
    {"HalfWordEnumIsSigned",
     [](Reading &r) {
         // Two bytes are extended by sign: 0xfffe becomes -2 and finds the member.
         r.memory.SetBytes(kBase, {0xfe, 0xff});
         return r.types.Enum(16, {{"m", -2}});
     },
     "\"m\""},
    {"EnumOfOtherSize",
     [](Reading &r) {
         // The size is refused before any byte is read.
         return r.types.Enum(24, {{"red", 0}});
     },
     "error 10 invalid type expression unknown type"},
    {"StructurePretty",
     [](Reading &r) {
         r.memory.Set(kBase, 1);
         r.memory.Set(kBase + 4, 2);
         return Pair(r.types);
     },
     "{\n  a = 1,\n  b = 2\n}"},
    {"StructureUgly",
     [](Reading &r) {
         r.memory.Set(kBase, 1);
         r.memory.Set(kBase + 4, 2);
         r.format.pretty = false;
         return Pair(r.types);
     },
     "{a = 1, b = 2}"},
    {"StructureNotExpanded",
     [](Reading &r) {
         // Expansion concerns only the text; the members are still read.
         r.format.expand = false;
         return Pair(r.types);
     },
     "{...}"},
    {"NestedStructureIndents",
     [](Reading &r) {
         std::int32_t pair = Pair(r.types);
         // Bit offset 64 of member z is byte 8, just behind the pair.
         r.memory.Set(kBase + 8, 9);
         return r.types.Struct("outer", 12, 0,
                               {{"p", pair, 0, 64}, {"z", r.types.Integer(32, true), 64, 32}});
     },
     "{\n  p = {\n    a = 0,\n    b = 0\n  },\n  z = 9\n}"},
    {"IntArrayOnOneLineWhenPretty",
     [](Reading &r) {
         for (std::uint32_t i = 0; i < 3; ++i)
             r.memory.Set(kBase + 4 * i, i + 1);
         return r.types.Array(r.types.Integer(32, true), 32, 3);
     },
     "[1, 2, 3]"},
    {"ArrayOfStructuresOneElementALine",
     [](Reading &r) {
         r.memory.Set(kBase, 1);
         // The second pair starts at byte 8 and its b lies 4 further, which makes 12.
         r.memory.Set(kBase + 12, 4);
         return r.types.Array(Pair(r.types), 64, 2);
     },
     "[\n  {\n    a = 1,\n    b = 0\n  },\n  {\n    a = 0,\n    b = 4\n  }\n]"},
    {"ArrayOfStructuresUgly",
     [](Reading &r) {
         r.format.pretty = false;
         return r.types.Array(Pair(r.types), 64, 2);
     },
     "[{a = 0, b = 0}, {a = 0, b = 0}]"},
    {"ElementLimitBelowTheCount",
     [](Reading &r) {
         r.memory.Set(kBase + 4, 7);
         // A limit of 0 or more replaces the array's count, here 2 for 10.
         r.read.elementLimit = 2;
         return r.types.Array(r.types.Integer(32, true), 32, 10);
     },
     "[0, 7]"},
    {"ElementLimitAboveTheCount",
     [](Reading &r) {
         // The limit also reaches beyond the count: the third word lies outside the declared array
         // of one element and is still shown.
         r.memory.Set(kBase + 8, 7);
         r.read.elementLimit = 3;
         return r.types.Array(r.types.Integer(32, true), 32, 1);
     },
     "[0, 0, 7]"},
    {"ZeroLengthArray", [](Reading &r) { return r.types.Array(r.types.Integer(32, true), 32, 0); }, "[...]"},
    {"CharArrayAsString",
     [](Reading &r) {
         // The zero ends the string, so the c behind it does not appear.
         r.memory.SetBytes(kBase, {'a', 'b', 0, 'c'});
         r.read.strings = true;
         return r.types.Array(r.types.Integer(8, true), 8, 4);
     },
     "\"ab\""},
    {"CharArrayStringStopsAtTheCount",
     [](Reading &r) {
         r.memory.SetBytes(kBase, {'a', 'b', 'c', 'd'});
         r.read.strings = true;
         // There is no zero within the count of 3, so the count ends the string and d is left out.
         return r.types.Array(r.types.Integer(8, false), 8, 3);
     },
     "\"abc\""},
    {"CharPointer",
     [](Reading &r) {
         // With string display left off, a pointer to characters is shown as its address.
         r.memory.Set(kBase, kBase + 8);
         return r.types.Pointer(r.types.Integer(8, true));
     },
     "0x00001008"},
    {"CharPointerAsString",
     [](Reading &r) {
         r.memory.Set(kBase, kBase + 8);
         // The newline counts as printable and goes into the text as it is, without an escape.
         r.memory.SetBytes(kBase + 8, {'h', 'i', '\n', 0});
         r.read.strings = true;
         return r.types.Pointer(r.types.Integer(8, true));
     },
     "\"hi\n\""},
    {"StringStopsAtAnUnprintableByte",
     [](Reading &r) {
         r.memory.Set(kBase, kBase + 8);
         // Behind a pointer, a byte that is not printable ends the string quietly, without an
         // error.
         r.memory.SetBytes(kBase + 8, {'h', 'i', 0x80, 'x'});
         r.read.strings = true;
         return r.types.Pointer(r.types.Integer(8, true));
     },
     "\"hi\""},
    {"StringAtNull",
     [](Reading &r) {
         // Memory is all zeros, so the pointer itself reads well as 0 and the error comes from
         // following it.
         r.read.strings = true;
         return r.types.Pointer(r.types.Integer(8, true));
     },
     "error 10 invalid type expression tried to access null"},
    {"IntPointerIgnoresStringDisplay",
     [](Reading &r) {
         // The target is 32 bits wide and so no character; 0x1234 is never followed, though it
         // lies outside the memory's usual contents.
         r.memory.Set(kBase, 0x1234);
         r.read.strings = true;
         return r.types.Pointer(r.types.Integer(32, true));
     },
     "0x00001234"},
    {"ShortPointer",
     [](Reading &r) {
         // Only the first two bytes belong to the pointer; the 0xff bytes would show if four were
         // read.
         r.memory.SetBytes(kBase, {0x34, 0x12, 0xff, 0xff});
         return r.types.Pointer(r.types.Integer(32, true), 16);
     },
     "0x1234"},
    {"PointerOfOtherSize", [](Reading &r) { return r.types.Pointer(r.types.Integer(32, true), 24); },
     "error 10 invalid type expression pointer size 3"},
    {"BitFields",
     [](Reading &r) {
         r.memory.Set(kBase, 0xabed); // lo 5, mid -3, hi 0xab
         // Both types are 32 bits wide. The reader takes the width from the member and the sign
         // from the type.
         std::int32_t u = r.types.Integer(32, false), s = r.types.Integer(32, true);
         return r.types.Struct("bits", 4, 0, {{"lo", u, 0, 3}, {"mid", s, 3, 5}, {"hi", u, 8, 8}});
     },
     "{\n  lo = 5,\n  mid = -3,\n  hi = 171\n}"},
    {"BitFieldAcrossBytes",
     [](Reading &r) {
         // The field starts at bit 4 and is 6 bits wide, so two bytes are needed: 0x3f0 shifted
         // right by 4 is 0x3f, which is 63.
         r.memory.Set(kBase, 0x3f0); // bits 4 to 9 set
         r.format.pretty = false;
         return r.types.Struct("f", 4, 0, {{"x", r.types.Integer(32, false), 4, 6}});
     },
     "{x = 63}"},
    {"Union",
     [](Reading &r) {
         // Both members start at bit 0: the whole word is 321 and its low byte 0x41 is 65.
         r.memory.Set(kBase, 0x141);
         r.format.pretty = false;
         return r.types.Struct(
             "u", 4, 1, {{"a", r.types.Integer(32, true), 0, 32}, {"b", r.types.Integer(8, true), 0, 8}});
     },
     "{a = 321, b = 65}"},
    {"ClassWithBaseClass",
     [](Reading &r) {
         r.memory.Set(kBase, 7);
         r.memory.Set(kBase + 4, 8);
         std::int32_t integer = r.types.Integer(32, true);
         std::int32_t base = r.types.Struct("Base", 4, 2, {{"m", integer, 0, 32}});
         // The part's members appear in place of the part. The prefix Base comes from the name of
         // its type, not from the member's name.
         return r.types.Struct("Cls", 8, 2, {{"Base", base, 0, 32}, {"n", integer, 32, 32}});
     },
     "{\n  Base::m = 7,\n  Cls::n = 8\n}"},
    {"ClassUgly",
     [](Reading &r) {
         r.format.pretty = false;
         std::int32_t integer = r.types.Integer(32, true);
         std::int32_t base = r.types.Struct("Base", 4, 2, {{"m", integer, 0, 32}});
         return r.types.Struct("Cls", 8, 2, {{"Base", base, 0, 32}, {"n", integer, 32, 32}});
     },
     "{Base::m = 0, Cls::n = 0}"},
    {"ClassInAStructureKeepsItsBraces",
     [](Reading &r) {
         std::int32_t integer = r.types.Integer(32, true);
         // As a member of a plain structure the class is not merged into its surroundings, so it
         // keeps braces of its own.
         std::int32_t cls = r.types.Struct("Cls", 4, 2, {{"n", integer, 0, 32}});
         return r.types.Struct("s", 4, 0, {{"c", cls, 0, 32}});
     },
     "{\n  c = {\n    Cls::n = 0\n  }\n}"},
    {"EmptyStructure", [](Reading &r) { return r.types.Struct("e", 0, 0, {}); }, "{...}"},
    {"StructureHoldingItself",
     [](Reading &r) {
         // The integer is an argument and takes id 40, which leaves 41 for the structure named in
         // the error.
         std::int32_t loop = r.types.Struct("loop", 8, 0, {{"v", r.types.Integer(32, true), 0, 32}});
         r.types.AddMember(loop, {"self", loop, 32, 64});
         return loop;
     },
     "error 22 database error type chain loops at type 41"},
    {"ArrayOfStructureHoldingItself",
     [](Reading &r) {
         // The structure is made empty first because the array needs its id. Reading starts at the
         // array, 41, passes through the structure, 40, and meets 41 again.
         std::int32_t loop = r.types.Struct("loop", 8, 0, {});
         std::int32_t array = r.types.Array(loop, 64, 2);
         r.types.AddMember(loop, {"inner", array, 0, 128});
         return array;
     },
     "error 22 database error type chain loops at type 41"},
    {"ArrayOfItself",
     [](Reading &r) {
         // The target 0 only holds the place until the array's own id is known.
         std::int32_t array = r.types.Array(0, 32, 2);
         r.types.SetTarget(array, array);
         return array;
     },
     "error 22 database error type chain loops at type 40"},
    {"MemberTypeMissing",
     [](Reading &r) {
         // The structure's bytes can be read; the error comes from looking up the member's type.
         return r.types.Struct("s", 4, 0, {{"x", 999, 0, 32}});
     },
     "error 22 database error Invalid type id (999)"},
    {"Float",
     [](Reading &r) {
         r.memory.Set(kBase, 0x3fc00000);
         return r.types.Float(32);
     },
     "1.5"},
    {"Double",
     [](Reading &r) {
         // The upper half of a little-endian double is its second word, so the low word stays 0
         // and 0x40040000 alone gives 2.5.
         r.memory.Set(kBase + 4, 0x40040000);
         return r.types.Float(64);
     },
     "2.5"},
    {"FloatOfOtherSize", [](Reading &r) { return r.types.Float(16); },
     "error 10 invalid type expression unknown type"},
    {"FunctionWithoutProgram", [](Reading &r) { return r.types.Function(); },
     "error 10 invalid type expression can't locate to function pointer 0x00001000"},
    {"VoidIsTheWord",
     [](Reading &r) {
         r.memory.Set(kBase, 0xcafe);
         return r.types.Void();
     },
     "0x0000cafe"},
    {"UndefinedIsTheAddress", [](Reading &) { return std::int32_t{0}; }, "0x00001010"},
    {"AliasReadsItsTarget",
     [](Reading &r) {
         // Without an address space no plug-in is asked about the name, and the alias reads as its
         // target.
         r.memory.Set(kBase, 3);
         return r.types.Alias("Semaphore", r.types.Integer(32, true));
     },
     "3"},
    {"OtherKind", [](Reading &r) { return r.types.Other(12); },
     "error 10 invalid type expression unknown type"},
    {"ReadOutsideMemory", [](Reading &r) { return r.types.Array(r.types.Integer(32, true), 32, 600); },
     "error 41 address not in memory range address 0x00001800 not known"},
};

class ReadTypedValueTest : public testing::TestWithParam<Case> {};

TEST_P(ReadTypedValueTest, ReadsAndFormats) {
    Reading reading;
    std::int32_t type = GetParam().build(reading);
    std::uint32_t address = kBase;
    // This case expects the address itself as its value, so it is read away from the base to tell
    // the two apart. The id 0 its builder answers is replaced here.
    if (std::string(GetParam().name) == "UndefinedIsTheAddress")
        address = kBase + 0x10, type = reading.types.Undefined();
    EXPECT_EQ(reading.Print(type, address), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Types, ReadTypedValueTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST(ReadTypedValue, ADeviceQualifierMakesExactlyOneDeviceRead) {
    Reading reading;
    std::int32_t integer = reading.types.Integer(32, true);
    // Flag 0x10 is the one the reader acts on; 0x2 stands for a qualifier without effect on
    // reading.
    std::int32_t device = reading.types.Qualified(integer, 0x10);
    std::int32_t plain = reading.types.Qualified(integer, 0x2);
    std::int32_t pair = reading.types.Struct("s", 8, 0, {{"d", device, 0, 32}, {"p", integer, 32, 32}});
    reading.memory.Set(kBase, 42);
    EXPECT_EQ(reading.Print(device), "42");
    EXPECT_EQ(reading.memory.devices, 1);
    EXPECT_EQ(reading.Print(plain), "42");
    EXPECT_EQ(reading.memory.devices, 1);
    // Inside a structure the member's read goes past the cached copy to the device.
    reading.format.pretty = false;
    // The structure is first fetched whole by an ordinary transfer. Member d then sets the device
    // flag and is read again from the device, which adds one device read; p is an ordinary read.
    EXPECT_EQ(reading.Print(pair), "{d = 42, p = 0}");
    EXPECT_EQ(reading.memory.devices, 2);
}

TEST(ReadTypedValue, AnArrayIsOneTransferAndReadsElementByElementWhenThatFails) {
    Reading reading;
    std::int32_t pair = Pair(reading.types);
    reading.read.elementLimit = 40; // 320 bytes from the base: the whole range is readable
    reading.format.pretty = false;
    std::string all = reading.Print(reading.types.Array(pair, 64, 1));
    // The 40 pairs and their members are all served from the bytes of that one transfer.
    EXPECT_EQ(reading.memory.transfers, 1);
    // Past the end of memory: the elements are read one by one until the first that fails.
    reading.memory.transfers = 0;
    reading.read.elementLimit = 3;
    // Three pairs from 0x17f0 would end at 0x1808, past the end at 0x1800. The pairs at 0x17f0 and
    // 0x17f8 can be read and the one at 0x1800 fails, so the error names the element's address and
    // not the array's.
    EXPECT_EQ(reading.Print(reading.types.Array(pair, 64, 1), kBase + 0x7f0),
              "error 41 address not in memory range address 0x00001800 not known");
    EXPECT_EQ(reading.memory.transfers, 4); // the whole range, then each element up to the third
}

TEST(ReadTypedValue, EmptyValuesReadNothing) {
    Reading reading;
    EXPECT_EQ(reading.Print(reading.types.Struct("e", 0, 0, {})), "{...}");
    EXPECT_EQ(reading.Print(reading.types.Array(reading.types.Integer(32, true), 32, 0)), "[...]");
    EXPECT_EQ(reading.memory.transfers, 0);
}

TEST(ReadTypedValue, ElementsOfNoSizeAreBounded) {
    Reading reading;
    reading.format.pretty = false;
    reading.memory.Set(kBase, 5);
    std::int32_t integer = reading.types.Integer(32, true);
    // A few elements of no size are each the value at the array's address.
    EXPECT_EQ(reading.Print(reading.types.Array(integer, 0, 3)), "[5, 5, 5]");
    std::int32_t empty = reading.types.Struct("e", 0, 0, {});
    EXPECT_EQ(reading.Print(reading.types.Array(empty, 0, 2)), "[{...}, {...}]");
    // A damaged count is not built element by element: memory never ends such an array.
    for (std::int32_t element : {integer, empty}) {
        std::int32_t huge = reading.types.Array(element, 0, 0x7fffffff);
        // The reader is used directly, since Print gives only text and the number of elements is
        // wanted here.
        ValueReader reader(nullptr, &reading.memory, 0, 4, &reading.types);
        TypedValue value = reader.Read(reading.types[huge], kBase, 0);
        EXPECT_EQ(value.elements.size(), 1024u);
    }
}

TEST(FormatTypedValue, LayoutsOfTheKinds) {
    FormatOptions pretty;
    TypedValue shown;
    shown.kind = TypedValue::kShown;
    // A value the plug-in has already shown adds nothing to the text.
    EXPECT_EQ(FormatTypedValue(shown, pretty), "");
    TypedValue name;
    name.kind = TypedValue::kName;
    name.text = "main";
    EXPECT_EQ(FormatTypedValue(name, pretty), "main");
    // A two-byte pointer is masked to 16 bits and printed with four digits.
    EXPECT_EQ(FormatTypedValue(TypedValue::Pointer(0x12345, 2), pretty), "0x2345");
    EXPECT_EQ(FormatTypedValue(TypedValue::Integer(0xffffffffu, 4, false), pretty), "4294967295");
    TypedValue pointers;
    pointers.kind = TypedValue::kArray;
    pointers.elements = {TypedValue::Pointer(1, 4), TypedValue::Pointer(2, 4)};
    // Only arrays whose first element is an integer stay on one line; pointers take a line each.
    EXPECT_EQ(FormatTypedValue(pointers, pretty), "[\n  0x00000001,\n  0x00000002\n]");
    FormatOptions wide;
    wide.indent = 4;
    TypedValue structure;
    structure.kind = TypedValue::kStruct;
    // The names run parallel to the elements, so both lists need the same length.
    structure.names = {"p"};
    structure.elements = {pointers};
    // Each level adds the full indent: p stands at 4 columns, the pointers at 8, and the array's
    // closing bracket returns to 4.
    EXPECT_EQ(FormatTypedValue(structure, wide),
              "{\n    p = [\n        0x00000001,\n        0x00000002\n    ]\n}");
}

} // namespace
