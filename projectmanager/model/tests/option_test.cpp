/*
 * Checks options built by option::Create from small resource descriptions, without any window. The
 * type bits in a description pick the class, and that class then decides how a value is written as
 * switch text, recognised in a word, turned into selection flags and stored in a dictionary. An
 * optional value runs through all of it, and an absent value and an empty text are often treated
 * differently. The last test builds a whole optionSet to reach the matchers made from a tool's
 * aliases. Most tests are tables of rows, each row building its own option.
 */
#include "projectmanager/model/option.h"
#include "projectmanager/model/optset.h"

#include "platform/kit/exceptions.h"
#include "testdesc.h"

#include <gtest/gtest.h>

using namespace pwb;
using pwbtest::Entry;
using pwbtest::ListEntry;

namespace {

// AppendToOptionString adds to the string it is given, so starting from an empty one shows exactly
// what a single option contributes, including the blank that ends each written word.
std::string Written(const kit::ResDict &entry, const Value &v) {
    std::unique_ptr<option> o = option::Create(entry);
    std::string s;
    o->AppendToOptionString(v, s);
    return s;
}

// Where several type bits are set, the order of the checks decides. 0x101 has the text bit 0x001
// too but becomes a toggle text, 0x009 is a text although it has the menu bit 0x008, 0x018 is a
// menu before a list, and 0x030 is a list before a string list. With none of these bits, as in
// 0x000 or 0x040, the option is a plain switch.
TEST(OptionKinds, ChosenByTypeInOrder) {
    struct Case {
        int type;
        const char *kind;
    } cases[] = {{0x101, "toggleTextOption"}, {0x009, "textOption"},       {0x018, "menuOption"},
                 {0x030, "listOption"},       {0x020, "stringListOption"}, {0x000, "switchOption"},
                 {0x040, "switchOption"}};
    for (const Case &c : cases) {
        // Menu and list kinds need a list of entries, the others a switch text. 0x009 has the menu
        // bit but ends up a text, so the second test gives it a plain entry.
        kit::ResDict e =
            (c.type & 0x018) && !(c.type & 0x101) ? ListEntry("t", c.type, {"a"}) : Entry("t", c.type, "x");
        std::unique_ptr<option> o = option::Create(e);
        // The dynamic type's name may be mangled, so the class name is only searched for inside
        // it. The search is case-sensitive, which keeps "textOption" from being found in
        // toggleTextOption and "listOption" from being found in stringListOption.
        std::string name = typeid(*o).name();
        EXPECT_NE(name.find(c.kind), std::string::npos) << c.type << " " << name;
    }
    // A zero switch character and a missing Switch resource both fall back to a blank. Only the
    // missing Tag makes Create throw.
    kit::ResDict zero = Entry("z", 0, "-z", 0, '\0');
    EXPECT_EQ(option::Create(zero)->SwitchCharacter(), ' ');
    zero.Remove(kit::Name("Switch"));
    EXPECT_EQ(option::Create(zero)->SwitchCharacter(), ' ');
    EXPECT_EQ(option::Create(zero)->Options(), 0u);
    kit::ResDict noTag = zero;
    noTag.Remove(kit::Name("Tag"));
    EXPECT_THROW(option::Create(noTag), kit::MissingResourceError);
}

// In a word list (0x002) the switch is repeated for each word, so "a b" gives "-Ia -Ib "; type bit
// 0x040 or option flag 0x04 writes it once, giving "-Ia b ". An absent value usually writes
// nothing, but an empty text still writes its closing blank, and flag 0x08 makes the letter option
// write its bare switch. In a toggle word list, a word equal to the switch stands for the switch
// alone: "-X b" becomes "-X -Xb ".
TEST(OptionStrings, EveryWrittenForm) {
    struct Case {
        kit::ResDict entry;
        Value value;
        const char *written;
    } cases[] = {
        {Entry("-I", 0x003, "-I"), "a b", "-Ia -Ib "},
        {Entry("-I", 0x043, "-I"), "a b", "-Ia b "},
        {Entry("-I", 0x003, "-I", 0x04), "a b", "-Ia b "},
        {Entry("-I", 0x003, "-I", 0x20), "a b", "-I\"(a b)\" "},
        {Entry("-I", 0x003, "-I", 0x01), "a b", "a b "},
        {Entry("-I", 0x003, "-I", 0x21), "a b", "a b "}, // no parentheses without the switch
        {Entry("-I", 0x003, "-I", 0x02), "\"x y\" z", "\"x y\" z "},
        {Entry("-o", 0x001, "-o"), "x", "-ox "},
        {Entry("-o", 0x001, "-o"), "", " "},
        {Entry("-o", 0x001, "-o"), std::nullopt, ""},
        {Entry("-o", 0x001, "-o", 0x10), "x", ""},
        {Entry("-o", 0x001, "-o", 0x20), "x", "-o\"(x)\" "},
        {Entry("-o", 0x001, "-o", 0x01), "x", "x "},
        {Entry("-g", 0x000, "-g"), "-g", "-g "},
        {Entry("-g", 0x000, "-g"), std::nullopt, ""},
        {Entry("-g", 0x000, "-g", 0x01), "-g", ""},
        {ListEntry("m", 0x008, {"-O1", "-O2"}), "-O2", "-O2 "},
        {ListEntry("m", 0x008, {"-O1", "-O2"}), std::nullopt, ""},
        {ListEntry("l", 0x010, {"a", "b"}), "a b", "a b "},
        {Entry("-W", 0x020, "-Wabc"), "ac", "-Wac "},
        {Entry("-W", 0x020, "-Wabc"), std::nullopt, ""},
        {Entry("-W", 0x020, "-Wabc", 0x08), std::nullopt, "-W "},
        {Entry("-W", 0x020, "-Wabc", 0x08), "b", "-Wb "},
        // toggle texts: off, on without text, on with a text
        {Entry("-X", 0x101, "-X"), "", " "},
        {Entry("-X", 0x101, "-X"), "-X", "-X "},
        {Entry("-X", 0x101, "-X", 0x20), "-X", "-X\"()\" "},
        {Entry("-X", 0x101, "-X"), "file", "-Xfile "},
        {Entry("-X", 0x101, "-X"), std::nullopt, ""},
        {Entry("-X", 0x103, "-X"), "-X b", "-X -Xb "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.entry, c.value), c.written)
            << c.entry.GetName("Tag").Text() << " type " << c.entry.GetInteger("Type") << " value "
            << c.value.value_or("<none>");
}

// A switch ending in a blank takes its value from a separate word, so "-o " accepts "-o" but
// refuses "-ox". Parentheses are stripped only with flag 0x20 and only when they close: "-D(a b)"
// gives "a b", while "-D(x" keeps "(x".
TEST(OptionMatch, WordsAndValues) {
    struct Case {
        kit::ResDict entry;
        const char *word;
        // The option's own type on a match, 1024 when the word is not this option's. A plain
        // switch has type 0, so zero is a match and the result can't be tested as a boolean.
        int result;
        Value value;
    } cases[] = {
        {Entry("-D", 0x003, "-D", 0x20), "-D\"(a b)\"", 0x003, "a b"},
        {Entry("-D", 0x003, "-D", 0x20), "-D(a b)", 0x003, "a b"},
        {Entry("-D", 0x003, "-D", 0x20), "-D(x", 0x003, "(x"},
        {Entry("-D", 0x003, "-D"), "-D(a b)", 0x003, "(a b)"},
        {Entry("-D", 0x003, "-D"), "-D", 0x003, std::nullopt},
        {Entry("-o", 0x001, "-o "), "-o", 0x001, std::nullopt},
        {Entry("-o", 0x001, "-o "), "-ox", 1024, std::nullopt},
        {Entry("-o", 0x001, "-o"), "-I", 1024, std::nullopt},
        {Entry("-W", 0x020, "-Wabc"), "-Wb", 0x020, "b"},
        {Entry("-W", 0x020, "-Wabc"), "-X", 1024, std::nullopt},
        {Entry("-g", 0x000, "-g"), "-g", 0x000, std::nullopt},
        {Entry("-g", 0x000, "-g"), "-gg", 1024, std::nullopt},
        {ListEntry("m", 0x008, {"-O1", "-O2"}), "-O2", 0x008, std::nullopt},
        {ListEntry("m", 0x008, {"-O1", "-O2"}), "-O3", 1024, std::nullopt},
        {ListEntry("l", 0x010, {"a", "b"}), "b", 0x010, std::nullopt},
        {ListEntry("l", 0x010, {"a", "b"}), "c", 1024, std::nullopt},
        {Entry("-X", 0x101, "-X"), "-X", 0x101, "-X"},
        {Entry("-X", 0x101, "-X"), "-Xf", 0x101, "f"},
    };
    for (const Case &c : cases) {
        // Starts absent for each row, so an expected absent value can't be confused with one left
        // from the row before.
        Value v;
        EXPECT_EQ(option::Create(c.entry)->Match(c.word, v), c.result) << c.word;
        EXPECT_EQ(v, c.value) << c.word;
    }
}

// A selection holds one flag per entry, so the order of the words is lost: "b a" becomes {1, 1, 0}
// and reads back as "a b". Unknown words are dropped and doubled blanks skipped. An absent value
// and an empty text both give all zeros, which turn back into an empty text; only an absent
// selection gives an absent value.
TEST(OptionValues, SelectionsOfTheListKinds) {
    std::unique_ptr<option> list = option::Create(ListEntry("l", 0x010, {"a", "b", "c"}));
    EXPECT_EQ(list->SelectionToValue(list->ValueToSelection("b a")), "a b");
    EXPECT_EQ(list->SelectionToValue(list->ValueToSelection("b x")), "b");
    EXPECT_EQ(list->ValueToSelection(""), (Selection{0, 0, 0}));
    EXPECT_EQ(list->ValueToSelection(std::nullopt), (Selection{0, 0, 0}));
    EXPECT_EQ(list->ValueToSelection("a  c"), (Selection{1, 0, 1}));
    EXPECT_EQ(list->SelectionToValue(std::nullopt), std::nullopt);
    EXPECT_EQ(list->SelectionToValue(Selection{0, 0, 0}), "");
    // NameAt belongs to listOption, and the cast holds because type 0x010 creates that class. An
    // index past the last entry gives a null name.
    EXPECT_EQ(static_cast<listOption &>(*list).NameAt(2), kit::Name("c"));
    EXPECT_TRUE(static_cast<listOption &>(*list).NameAt(3).IsNull());

    // Here the entries are the single letters after the switch, so "ca" needs no blanks between
    // them and sets the flags for c and a.
    std::unique_ptr<option> letters = option::Create(Entry("-W", 0x020, "-Wabc"));
    EXPECT_EQ(letters->SelectionToValue(letters->ValueToSelection("ca")), "ac");

    // A menu holds one choice, so it works with an index instead of flags and has no selection to
    // give. 512 is the index for a value that is absent or not among the entries.
    std::unique_ptr<option> menu = option::Create(ListEntry("m", 0x008, {"x", "y"}));
    auto &m = static_cast<menuOption &>(*menu);
    EXPECT_EQ(m.IndexOf("y"), 1);
    EXPECT_EQ(m.IndexOf("z"), 512);
    EXPECT_EQ(m.IndexOf(std::nullopt), 512);
    EXPECT_EQ(m.CopyValueAt(5), std::nullopt);
    EXPECT_EQ(menu->ValueToSelection("x"), std::nullopt);

    // TextOf separates the text from the on state: absent or empty means off, and a value
    // beginning with the switch means on without a text, even "-Xy". Any other value is the text
    // itself.
    auto toggle = option::Create(Entry("-X", 0x101, "-X"));
    auto &t = static_cast<toggleTextOption &>(*toggle);
    EXPECT_EQ(t.TextOf(std::nullopt), std::nullopt);
    EXPECT_EQ(t.TextOf(""), std::nullopt);
    EXPECT_EQ(t.TextOf("-X"), "");
    EXPECT_EQ(t.TextOf("-Xy"), "");
    EXPECT_EQ(t.TextOf("y"), "y");
}

// What is loaded can differ from what was saved, because each kind stores its own form: lists come
// back in entry order, and an absent text comes back empty.
TEST(OptionValues, LoadAndSaveRoundTrips) {
    struct Case {
        kit::ResDict entry;
        Value saved, loaded;
    } cases[] = {
        {Entry("-g", 0x000, "-g"), "-g", "-g"},
        {Entry("-g", 0x000, "-g"), std::nullopt, std::nullopt},
        {Entry("-o", 0x001, "-o"), "x y", "x y"},
        {Entry("-o", 0x001, "-o"), std::nullopt, ""},
        {Entry("-X", 0x101, "-X"), "-X", ""}, // the switch text reads back as "on without a text"
        {Entry("-X", 0x101, "-X"), "f", "f"},
        {Entry("-X", 0x101, "-X"), "", std::nullopt},
        {ListEntry("m", 0x008, {"x", "y"}), "y", "y"},
        {ListEntry("m", 0x008, {"x", "y"}), "z", std::nullopt}, // saved as 512, no value
        {ListEntry("l", 0x010, {"a", "b", "c"}), "c a", "a c"},
        {ListEntry("l", 0x010, {"a", "b", "c"}), std::nullopt, ""},
        {Entry("-W", 0x020, "-Wabc"), "cb", "bc"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<option> o = option::Create(c.entry);
        kit::ResDict dict;
        o->SaveValue(c.saved, dict);
        EXPECT_EQ(o->LoadValue(dict), c.loaded) << o->Tag().Text() << " " << c.saved.value_or("<none>");
    }
    // The index 512 is really stored, which lets an unknown choice be told apart from a missing
    // entry; the latter loads as the first choice.
    auto menu = option::Create(ListEntry("m", 0x008, {"x", "y"}));
    kit::ResDict dict;
    menu->SaveValue("z", dict);
    EXPECT_EQ(dict.GetInteger("m"), 512);
    EXPECT_EQ(menu->LoadValue(kit::ResDict()), "x"); // missing: the first entry

    // Missing entries of the presence-tested kinds.
    EXPECT_EQ(option::Create(Entry("-o", 1, "-o"))->LoadValue(kit::ResDict()), "");
    EXPECT_EQ(option::Create(Entry("-g", 0, "-g"))->LoadValue(kit::ResDict()), std::nullopt);
    // A missing list loads as absent, whereas saving an absent value and loading it again gives an
    // empty text, as in the table above.
    EXPECT_EQ(option::Create(ListEntry("l", 0x010, {"a"}))->LoadValue(kit::ResDict()), std::nullopt);

    // A stored selection shorter than the entries leaves the rest unchosen.
    auto list = option::Create(ListEntry("l", 0x010, {"a", "b", "c"}));
    kit::ResDict shortDict;
    // Selections are stored under the tag as 32-bit integers, one per entry. Here {0, 1} covers a
    // and b, and c has no flag.
    shortDict.Set(kit::Name("l"), kit::ResValue(std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list->LoadValue(shortDict), "b");

    // Copies are of the same kind.
    auto copy = option::Create(Entry("-X", 0x101, "-X"))->Copy();
    EXPECT_NE(dynamic_cast<toggleTextOption *>(copy.get()), nullptr);
}

// The temporaries made in each check live until the end of its full expression, so the cast
// pointer may be compared with null there but not kept. The selection override is inspected
// further and is therefore held in a variable.
TEST(OptionOverrides, KindPerOption) {
    EXPECT_NE(dynamic_cast<wordListOverride *>(option::Create(Entry("-I", 3, "-I"))->CreateOverride().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<valueOverride *>(option::Create(Entry("-o", 1, "-o"))->CreateOverride().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<valueOverride *>(option::Create(Entry("-g", 0, "-g"))->CreateOverride().get()),
              nullptr);
    auto sel = option::Create(Entry("-W", 0x20, "-Wabc"))->CreateOverride();
    // Stops the test on a wrong kind, since the static_cast below would then be undefined. The
    // three flags are for the letters a, b and c.
    ASSERT_NE(dynamic_cast<selectionOverride *>(sel.get()), nullptr);
    EXPECT_EQ(static_cast<selectionOverride &>(*sel).Flags().size(), 3u);
}

// Matchers stand in the order of the aliases, so the numbers in the table index that list. A match
// reports the aliased option's type, tag and value; an alias with an index yields the entry at
// that index, so "--fast" with 1 gives "-O2".
TEST(ImportMatchers, AliasesOfEveryKind) {
    kit::ResDict tool =
        pwbtest::Tool({Entry("-g", 0, "-g"), Entry("-o", 1, "-o"), ListEntry("opt", 0x008, {"-O1", "-O2"}),
                       ListEntry("warn", 0x010, {"all", "extra"}), Entry("-D", 0x003, "-D", 0x20)},
                      {pwbtest::Alias("-g", "--debug"), pwbtest::Alias("opt", "--fast", 1),
                       pwbtest::Alias("warn", "-Wall", 0), pwbtest::Alias("opt", "--menu-no-index"),
                       pwbtest::Alias("-o", "--out="), pwbtest::Alias("-D", "--define="),
                       pwbtest::Alias("nothing", "--x", -2, 0)});
    optionSet set(tool, kit::Name("ts"), kit::Name("CC"));
    const auto &m = set.Matchers();
    // The table reaches matcher 6, so a shorter list must end the test before it is indexed.
    ASSERT_EQ(m.size(), 7u);
    struct Case {
        size_t matcher;
        const char *word;
        int result;
        Value value;
        const char *tag;
    } cases[] = {
        {0, "--debug", 0, "-g", "-g"}, // index -1 of a switch: its switch text
        {0, "--debugx", 1024, std::nullopt, ""},
        {1, "--fast", 0x008, "-O2", "opt"},
        {2, "-Wall", 0x010, "all", "warn"},
        {3, "--menu-no-index", 1024, std::nullopt, ""}, // a menu alias needs an index
        {4, "--out=x", 1, "x", "-o"},
        {5, "--define=(a b)", 0x003, "a b", "-D"}, // the described option's parentheses
        {6, "--x", 1024, std::nullopt, ""},        // names no option: never matches
    };
    for (const Case &c : cases) {
        Value v;
        // Fresh for each row; after a failed match the tag is expected to be still empty.
        kit::Name tag;
        EXPECT_EQ(m[c.matcher]->Match(c.word, v, tag), c.result) << c.word;
        EXPECT_EQ(v, c.value) << c.word;
        EXPECT_EQ(tag.Text(), c.tag) << c.word;
    }
    EXPECT_NE(dynamic_cast<textAliasMatcher *>(m[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<aliasMatcher *>(m[1].get()), nullptr);

    // An alias to an unknown option makes building the set throw. The "nothing" alias above is
    // accepted because of its extra arguments -2 and 0, the only difference between the two.
    kit::ResDict bad = pwbtest::Tool({Entry("-g", 0, "-g")}, {pwbtest::Alias("nothing", "--x")});
    EXPECT_THROW(optionSet(bad, kit::Name("ts"), kit::Name("CC")), kit::AbandonError);
}

} // namespace
