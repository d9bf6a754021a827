/*
 * Checks the tree of map entries and the name index beside it: how address texts compare, which
 * texts an entry keeps, where AddTail and AddInRange put a child, and which entry a name finds.
 * Entries are made with new and handed to a parent, which frees them when it is destroyed, so most
 * roots simply live on the stack. An entry that AddInRange refuses stays with the caller and is
 * deleted by the test. The index only points at entries, so the index tests keep them in vectors
 * of unique_ptr.
 */
#include "mapview/mapentry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Follows the sibling chain from the first child, so it lists direct children only, in their
// stored order. A null name is replaced because a std::string cannot be made from a null pointer.
std::vector<std::string> ChildNames(const mapEntry &parent) {
    std::vector<std::string> names;
    for (mapEntry *child = parent.GetChild(); child; child = child->GetSibling())
        names.push_back(child->GetName() ? child->GetName() : "(null)");
    return names;
}

// Counts live entries, so that a test sees every entry freed exactly once.
int liveEntries = 0;
// The tree deletes its children through mapEntry pointers; the virtual destructor makes each of
// those deletions count here.
class CountedEntry : public mapEntry {
  public:
    CountedEntry(const char *name, const char *address, const char *end, int level)
        : mapEntry(name, address, end, false, level) {
        ++liveEntries;
    }
    ~CountedEntry() override { --liveEntries; }
};

} // namespace

// Characters decide here, not values: "0x9" comes after "0x10" because '9' is greater than '1',
// and "0x1" comes before "0x10" because it is its beginning.
TEST(MapEntry, AddressTextsCompareAsTextsIgnoringCase) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"0X1A", "0x1a", 0}, {"0x9", "0x10", 1}, {"0x00000010", "0x00000009", 1}, {"0x1", "0x10", -1},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        int order = CompareAddressText(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only the sign of a comparison has a meaning.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " " << c.b;
    }
}

// The digits are hexadecimal with or without the prefix, so "10" equals "0x10". A text is no
// number if it has no digits after "0x", has a sign, or needs more than 16 digits once leading
// zeros are dropped. Such texts come after all numbers and are compared among themselves as texts,
// ignoring case.
TEST(MapEntry, AddressTextsCompareAsTheNumbersTheyWrite) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"0X1A", "0x1a", 0},
        {"0x9", "0x10", -1},
        {"0xf0", "0x200", -1},
        {"0x00000010", "0x10", 0},
        {"0x00000010", "0x00000009", 1},
        {"10", "0x10", 0},
        {"0", "0x0", 0},
        {"0xfff", "0x1000", -1},
        {"0x100000000", "0xffffffff", 1},
        {"0x0000000000000000000000ff", "0xfe", 1}, // leading zeros beyond 16 digits
        {"0x1ffffffffffffffff", "0x1", 1},         // no number: after every number
        {"unknown symbol", "0xffffffff", 1},
        {"0x", "0x0", 1},
        {"-0x10", "0x10", 1},
        {"unknown symbol", "UNKNOWN SYMBOL", 0},
        {"abc", "abd", -1}, // "abc" is the number 0xabc
        {"xyz", "xyw", 1},  // two texts that are no numbers: as texts
    };
    for (const Case &c : cases) {
        int order = CompareAddress(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " " << c.b;
        // Swapping the arguments must turn the sign round, or a sort using this order could not be
        // relied on.
        int reverse = CompareAddress(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " " << c.a;
    }
}

// Children that arrive in any order are kept sorted, stable for equal addresses, and every entry
// goes into the child whose range holds it, whatever the number of digits of the texts.
TEST(MapEntry, ScatteredEntriesFindTheirPlaceByNumber) {
    constexpr int kCount = 2000;
    // Writes no leading zeros, so the texts differ in length, from "0x0" to "0x7cf00" for the
    // segment starts, and comparing them as texts would misplace them. The longest result, "0x"
    // with eight digits and the NUL, takes 11 of the 16 characters.
    auto hex = [](unsigned value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return std::string(text);
    };
    mapEntryOrdered root("root", "0", false, 0);
    // Segment i at 0x100 * i, 0x100 long, listed in a scattered order; every tenth one twice.
    std::vector<unsigned> order;
    // 7919 and 2000 have no common factor, so this visits each number from 0 to 1999 exactly once:
    // 0, 1919, 1838 and so on.
    for (unsigned i = 0; i < kCount; ++i)
        order.push_back(i * 7919 % kCount);
    for (unsigned i : order) {
        std::string name = "s" + std::to_string(i);
        ASSERT_TRUE(root.AddInRange(
            new mapEntry(name.c_str(), hex(0x100 * i).c_str(), hex(0x100 * i + 0x100).c_str(), false, 1)));
        // The twin has the same start and an end equal to it, so its range is empty. It is added
        // right after the other one and must stay behind it, as their addresses are equal.
        if (i % 10 == 0)
            ASSERT_TRUE(root.AddInRange(new mapEntry((name + "b").c_str(), hex(0x100 * i).c_str(),
                                                     hex(0x100 * i).c_str(), false, 1)));
    }
    std::vector<std::string> expected;
    for (unsigned i = 0; i < kCount; ++i) {
        expected.push_back("s" + std::to_string(i));
        if (i % 10 == 0)
            expected.push_back("s" + std::to_string(i) + "b");
    }
    ASSERT_EQ(ChildNames(root), expected);
    // Sections in the scattered order again: each in its segment (the empty "b" ones hold none).
    for (unsigned i : order)
        ASSERT_TRUE(
            root.AddInRange(new mapEntry(("t" + std::to_string(i)).c_str(), hex(0x100 * i + 0x10).c_str(),
                                         hex(0x100 * i + 0x20).c_str(), false, 2)));
    // Section ti starts at 0x10 into segment si, so each segment must hold exactly the section
    // with its own number. Only the names of the empty twins end in 'b'; the others end in a
    // digit.
    for (mapEntry *segment = root.GetChild(); segment; segment = segment->GetSibling()) {
        std::string name = segment->GetName();
        if (name.back() == 'b')
            EXPECT_EQ(segment->GetChild(), nullptr) << name;
        else
            EXPECT_EQ(ChildNames(*segment), std::vector<std::string>{"t" + name.substr(1)});
    }
    // Beyond every segment, and in the gap an empty one leaves: nowhere.
    auto *beyond =
        new mapEntry("beyond", hex(0x100 * kCount).c_str(), hex(0x100 * kCount + 1).c_str(), false, 2);
    // The address 0x7d000 is the end of the last segment, which the range excludes. The entry's
    // level differs from that of the segments, so it cannot become their sibling either.
    EXPECT_FALSE(root.AddInRange(beyond));
    delete beyond;
}

TEST(MapEntry, ConstructionCopiesTextsAndNamesUnknownAddresses) {
    // An entry made without arguments has null texts, whereas a null address passed to the other
    // constructors is replaced by a text.
    mapEntry unset;
    EXPECT_EQ(unset.GetName(), nullptr);
    EXPECT_EQ(unset.GetAddress(), nullptr);
    EXPECT_EQ(unset.GetLevel(), -1);
    EXPECT_TRUE(unset.IsFinal());

    char name[] = "main";
    // Changing the buffer afterwards shows that the entry holds a copy. This constructor takes no
    // end address, so the end stays null.
    mapEntry entry(name, nullptr, false, 3);
    name[0] = 'X';
    EXPECT_STREQ(entry.GetName(), "main");
    EXPECT_STREQ(entry.GetAddress(), "unknown symbol");
    EXPECT_EQ(entry.GetEndAddress(), nullptr);

    // Here an end address is passed, though a null one, and so it becomes "unknown symbol" as a
    // null start does. A null name stays null.
    mapEntry ranged(nullptr, "0x10", nullptr, false, 1);
    EXPECT_EQ(ranged.GetName(), nullptr);
    EXPECT_STREQ(ranged.GetEndAddress(), "unknown symbol");
    EXPECT_EQ(ranged.GetDimension(), 1);
    EXPECT_EQ(ranged.GetInfoAt(0), nullptr);
}

TEST(MapEntry, IsInRangeIncludesTheStartAndExcludesTheEnd) {
    mapEntry range("r", "0x10", "0x20", false, 1);
    // Without an end address an entry holds nothing, not even the address it starts at.
    mapEntry noEnd("n", "0x10", false, 1);
    struct Case {
        const char *address;
        bool inside;
    } cases[] = {{"0x10", true}, {"0x1F", true}, {"0x20", false}, {"0x0f", false}, {"0x1a", true}};
    for (const Case &c : cases) {
        mapEntry probe("p", c.address, true, 2);
        EXPECT_EQ(range.IsInRange(&probe), c.inside) << c.address;
        EXPECT_FALSE(noEnd.IsInRange(&probe));
    }
}

// The ordered entry's AddTail places a child by address and not at the end: "a" at 0x30 goes in
// first and ends up last. "b" and "d" share 0x10 and keep the order in which they were added.
TEST(MapEntry, OrderedChildrenAreSortedAndStable) {
    mapEntryOrdered root("root", "0", false, 0);
    const char *inserts[][2] = {{"a", "0x30"}, {"b", "0x10"}, {"c", "0x20"}, {"d", "0x10"}};
    for (auto &insert : inserts)
        root.AddTail(new mapEntry(insert[0], insert[1], false, 1));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b", "d", "c", "a"}));
    for (mapEntry *child = root.GetChild(); child; child = child->GetSibling())
        EXPECT_EQ(child->GetParent(), &root);
}

TEST(MapEntry, AddInRangeFindsThePlaceByLevelAndAddress) {
    mapEntryOrdered root("root", "0", false, 0);
    // The first entry goes in whatever its level and address.
    EXPECT_TRUE(root.AddInRange(new mapEntry("code", "0x00000000", "0x00001000", false, 1)));
    // Has the same level as "code", so it becomes its sibling and is not put below it.
    EXPECT_TRUE(root.AddInRange(new mapEntry("data", "0x00002000", "0x00003000", false, 1)));
    EXPECT_TRUE(root.AddInRange(new mapEntry("text", "0x00000000", "0x00000800", false, 2)));
    EXPECT_TRUE(root.AddInRange(new mapEntry("bss", "0x00002000", "0x00002100", false, 2)));
    // Goes down two steps: 0x10 lies in "code" (0x0 to 0x1000) and then in "text" (0x0 to 0x800),
    // which has no children yet and takes it as its first.
    EXPECT_TRUE(root.AddInRange(new mapEntry("main", "0x00000010", true, 3)));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"code", "data"}));
    mapEntry *code = root.GetChild();
    EXPECT_EQ(ChildNames(*code), (std::vector<std::string>{"text"}));
    EXPECT_EQ(ChildNames(*code->GetChild()), (std::vector<std::string>{"main"}));
    EXPECT_EQ(ChildNames(*code->GetSibling()), (std::vector<std::string>{"bss"}));

    // In no child's range below children of another level: left out, still the caller's.
    auto *stray = new mapEntry("stray", "0x00009000", "0x00009010", false, 2);
    EXPECT_FALSE(root.AddInRange(stray));
    EXPECT_EQ(stray->GetParent(), nullptr);
    delete stray;

    // An entry below a childless entry becomes its first child even outside its range.
    mapEntry lonely("lonely", "0x100", "0x200", false, 1);
    auto *outside = new mapEntry("far", "0x900", true, 3);
    EXPECT_TRUE(lonely.AddInRange(outside));
    EXPECT_EQ(lonely.GetChild(), outside);
    EXPECT_EQ(outside->GetParent(), &lonely);
}

// With 100000 siblings, a destructor that called itself for the next sibling would nest that deep
// and could exhaust the stack.
TEST(MapEntry, DestroyingTheRootFreesALongSiblingChainOnce) {
    // The counter is shared by the whole file, so it starts from zero here.
    liveEntries = 0;
    auto *root = new CountedEntry("root", "0", nullptr, 0);
    auto *section = new CountedEntry("section", "0x0", "0xffffffff", 1);
    root->AddTail(section);
    for (int i = 0; i < 100000; ++i)
        section->AddTail(new CountedEntry(nullptr, "0x1", nullptr, 2));
    // The root, the section and its 100000 children. After the deletion a count above zero would
    // mean entries left over, and one below zero entries freed twice.
    EXPECT_EQ(liveEntries, 100002);
    delete root;
    EXPECT_EQ(liveEntries, 0);
}

TEST(MapEntry, OverlappingRangesStillGoToTheFirstChildThatHoldsThem) {
    // A plain mapEntry keeps its children in the order they were added. The ranges of "a" and "b"
    // share 0x80000020 up to 0x80000030, and there "a" wins because it was added first.
    mapEntry root("root", "0", false, 0);
    root.AddInRange(new mapEntry("a", "0x80000010", "0x80000030", false, 1));
    root.AddInRange(new mapEntry("b", "0x80000020", "0x80000040", false, 1));
    // Disjoint at first (found through the search table), then overlapping ones come in.
    mapEntry scattered("scattered", "0", false, 0);
    // The end is worked out by skipping "0x", reading the digits as decimal and adding 10: "0x50"
    // gives 60 and so "0x60". The ranges are thus 0x50 to 0x60, 0x10 to 0x20 and 0x30 to 0x40.
    for (const char *range : {"0x50", "0x10", "0x30"})
        scattered.AddInRange(
            new mapEntry(range, range, ("0x" + std::to_string(std::stoi(range + 2) + 10)).c_str(), false, 1));
    auto *early = new mapEntry("0x15", "0x15", true, 2);
    ASSERT_TRUE(scattered.AddInRange(early));
    EXPECT_STREQ(early->GetParent()->GetName(), "0x10");
    scattered.AddInRange(new mapEntry("wide", "0x0", "0x100", false, 1));
    scattered.AddInRange(new mapEntry("low", "0x8", "0x18", false, 1));
    // "wide" and "low" stand last in the chain. So 0x12, which lies in three ranges, still goes to
    // "0x10", while 0x9 lies in both newcomers and goes to "wide", the earlier one.
    const char *placed[][2] = {{"0x12", "0x10"}, {"0x9", "wide"}, {"0x55", "0x50"}, {"0x99", "wide"}};
    for (auto &address : placed) {
        auto *symbol = new mapEntry(address[0], address[0], true, 2);
        ASSERT_TRUE(scattered.AddInRange(symbol));
        EXPECT_STREQ(symbol->GetParent()->GetName(), address[1]) << address[0];
    }
    // The addresses alternate on purpose of the check: 0x80000022 lies in both ranges and follows
    // a hit in "b", so a search that tried the last hit first would put it in the wrong place.
    const char *addresses[][2] = {
        {"0x80000025", "a"}, {"0x80000035", "b"}, {"0x80000022", "a"}, {"0x80000038", "b"}};
    for (auto &address : addresses) {
        auto *symbol = new mapEntry(address[0], address[0], true, 2);
        ASSERT_TRUE(root.AddInRange(symbol));
        EXPECT_STREQ(symbol->GetParent()->GetName(), address[1]) << address[0];
    }
}

TEST(MapEntryIndex, NamesFindTheirLatestEntry) {
    // Declared before the index, so the entries outlive it. The vector may move its pointers as it
    // grows, but the entries stay where they are and the index's pointers remain valid.
    std::vector<std::unique_ptr<mapEntry>> entries;
    mapEntryIndex index;
    EXPECT_EQ(index.Find("none"), nullptr); // an empty index
    // Enough names to make the table grow several times.
    for (int i = 0; i < 5000; ++i) {
        entries.push_back(std::make_unique<mapEntry>(("s" + std::to_string(i)).c_str(), "0x0", true, 3));
        index.Insert(entries.back().get());
    }
    // Stands at entries[5000] and takes over the name from entries[17].
    entries.push_back(std::make_unique<mapEntry>("s17", "0x1", true, 3)); // the same name again
    index.Insert(entries.back().get());
    entries.push_back(std::make_unique<mapEntry>()); // no name: not entered
    index.Insert(entries.back().get());
    // Neither of the last two adds to the count: one replaces an entry of the same name and the
    // other has no name.
    EXPECT_EQ(index.Size(), 5000u);
    for (int i = 0; i < 5000; i += 499)
        EXPECT_EQ(index.Find("s" + std::to_string(i)), i == 17 ? entries[5000].get() : entries[static_cast<std::size_t>(i)].get())
            << i;
    EXPECT_EQ(std::string(index.Find("s17")->GetAddress()), "0x1");
    // The empty text, a mere beginning, the number just past the last name, and a name in the
    // wrong case: a name has to match whole and with its case.
    for (const char *missing : {"", "s", "s5000", "S1"})
        EXPECT_EQ(index.Find(missing), nullptr) << missing;
    // "s1" is in the index, so this finds nothing only if all three characters count and the
    // comparison does not stop at the NUL.
    EXPECT_EQ(index.Find(std::string_view("s1\0", 3)), nullptr); // a name holds no NUL
    index.Clear();
    EXPECT_EQ(index.Find("s1"), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

// Append only collects entries and Update enters them all, in the order they were appended. The
// later of two equal names wins, as it does with Insert.
TEST(MapEntryIndex, AppendedEntriesAreEnteredTogetherInTheirOrder) {
    std::vector<std::unique_ptr<mapEntry>> entries;
    for (const char *name : {"a", "b", "a", "c"})
        entries.push_back(std::make_unique<mapEntry>(name, "0x0", true, 3));
    entries.push_back(std::make_unique<mapEntry>()); // no name: not entered
    mapEntryIndex index;
    for (auto &entry : entries)
        index.Append(entry.get());
    EXPECT_EQ(index.Find("a"), nullptr); // not before the update
    index.Update();
    EXPECT_EQ(index.Size(), 3u);
    EXPECT_EQ(index.Find("a"), entries[2].get());
    // The later "a" stands at the earlier one's place; its own place holds none.
    std::vector<mapEntry *> places;
    for (std::size_t i = 0; i < index.Places(); ++i)
        places.push_back(index.At(i));
    // Four places for five entries, as the unnamed one gets none. The place of the second "a"
    // stays as null, so whoever walks the places has to expect null pointers.
    EXPECT_EQ(places, (std::vector<mapEntry *>{entries[2].get(), entries[1].get(), nullptr, entries[3].get()}));
    // The entry that was replaced comes back: the one entered last counts, not the one made last.
    index.Insert(entries[0].get()); // one by one as well
    EXPECT_EQ(index.Find("a"), entries[0].get());
    EXPECT_EQ(index.Size(), 3u);
}

TEST(MapEntry, TextsAreCopiesUpToTheirFirstNul) {
    // The length of 5 keeps the inner NUL in the std::string, but c_str hands over a C string that
    // ends at it, so the entry sees only "ab".
    std::string name("ab\0cd", 5);
    mapEntry entry(name.c_str(), "0x10", "0x20", false, 2);
    EXPECT_STREQ(entry.GetName(), "ab");
    EXPECT_STREQ(entry.GetAddress(), "0x10");
    EXPECT_STREQ(entry.GetEndAddress(), "0x20");
    mapEntry unnamed(nullptr, nullptr, nullptr, false, 1);
    EXPECT_EQ(unnamed.GetName(), nullptr);
    EXPECT_STREQ(unnamed.GetAddress(), "unknown symbol");
    EXPECT_STREQ(unnamed.GetEndAddress(), "unknown symbol");
}
