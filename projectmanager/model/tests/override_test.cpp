#include "projectmanager/model/option.h"
#include "projectmanager/model/override.h"

#include "testdesc.h"

#include <gtest/gtest.h>

using namespace pwb;
using pwbtest::Entry;
using pwbtest::ListEntry;

namespace {

TEST(ValueOverride, FlagFollowsUpdateUntilReset) {
    auto text = option::Create(Entry("-o", 1, "-o"));
    valueOverride r;
    EXPECT_EQ(r.Combine(*text, "p", "q"), "q");
    r.Update(*text, "p", "q");
    EXPECT_EQ(r.IsSet(), 1);
    EXPECT_EQ(r.Combine(*text, "p", "q"), "p");
    // The project changes to p as well: not written as an addition, the flag stays.
    EXPECT_EQ(r.Refresh(*text, "p", "p"), 0);
    EXPECT_EQ(r.IsSet(), 1);
    r.Update(*text, "p", "p");
    EXPECT_EQ(r.IsSet(), 1);
    r.Reset();
    EXPECT_EQ(r.IsSet(), 0);
    EXPECT_EQ(r.Clone()->IsSet(), 0);

    auto sw = option::Create(Entry("-g", 0, "-g"));
    struct Case {
        const option *opt;
        Value own, inherited;
        int needsFull;
    } cases[] = {
        {sw.get(), std::nullopt, "-g", 1}, // switched off against the project
        {sw.get(), "-g", std::nullopt, 0}, {sw.get(), "", std::nullopt, 0}, // no difference
        {text.get(), "a", "b", 1}, // replaces a value the project writes
        {text.get(), "a", "", 0},          {text.get(), "a", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        valueOverride o;
        o.Update(*c.opt, c.own, c.inherited);
        EXPECT_EQ(o.NeedsFullString(*c.opt, c.own, c.inherited), c.needsFull)
            << c.own.value_or("<none>") << "/" << c.inherited.value_or("<none>");
    }
    valueOverride o;
    EXPECT_EQ(o.NeedsFullString(*sw, std::nullopt, "-g"), 0); // not overridden
    o.Update(*sw, "-g", std::nullopt);
    std::string s;
    o.AppendAddition(*sw, "-g", s);
    EXPECT_EQ(s, "-g ");
}

TEST(SelectionOverride, EntriesFollowTheProjectUnlessChosen) {
    auto list = option::Create(ListEntry("l", 0x010, {"a", "b", "c"}));
    selectionOverride r(3);
    r.Update(*list, "a c", "a");
    EXPECT_EQ(r.Flags(), (Selection{0, 0, 1}));
    EXPECT_EQ(r.Combine(*list, "a c", "a b"), "a b c");
    std::string s;
    r.AppendAddition(*list, "a c", s);
    EXPECT_EQ(s, "c ");
    EXPECT_EQ(r.NeedsFullString(*list, "a c", "a"), 0);
    EXPECT_EQ(r.Refresh(*list, "a c", "a c"), 1);
    EXPECT_EQ(r.IsSet(), 0);

    selectionOverride drop(3);
    drop.Update(*list, "b", "a");
    EXPECT_EQ(drop.NeedsFullString(*list, "b", "a"), 1); // leaves out what the project chooses
    drop.Reset();
    EXPECT_EQ(drop.IsSet(), 0);

    auto letters = option::Create(Entry("-W", 0x020, "-Wabc"));
    auto mixed = option::Create(Entry("-W", 0x060, "-Wabc"));
    selectionOverride l(3);
    EXPECT_EQ(l.NeedsFullString(*letters, "a", "a"), 1); // Type exactly 0x020: always the full string
    EXPECT_EQ(l.NeedsFullString(*mixed, "a", "a"), 0);
}

TEST(WordListOverride, AddedAndRemovedWords) {
    auto words = option::Create(Entry("-I", 3, "-I"));
    struct Case {
        Value inherited, own;
        std::vector<std::string> added, removed;
        Value combinedWith;
        Value combined;
        int needsFull;
    } cases[] = {
        {"x y", "y z", {"z"}, {"x"}, "x y w", "y w z ", 1},
        {"x y", "x y z", {"z"}, {}, "x y", "x y z ", 0},
        // a word given again is an addition: the tool gets it as often as the element has it
        {"x", "x x", {"x"}, {}, "x", "x x ", 0},
        {"x x", "x x x", {"x"}, {}, "x x", "x x x ", 0},
        {"x y", "x y x", {"x"}, {}, "x y", "x y x ", 0},
        // words in another order than the project's are the element's own value
        {"x y", "y x", {}, {}, "x y", "y x", 1},
        {"x y", "y x y", {"y"}, {}, "x y", "y x y", 1},
        {"x", "", {}, {"x"}, "x", std::nullopt, 1}, // an empty result is no value
    };
    for (const Case &c : cases) {
        wordListOverride r;
        r.Update(*words, c.own, c.inherited);
        std::vector<std::string> added, removed;
        for (kit::Name n : r.Added())
            added.push_back(n.Text());
        for (kit::Name n : r.Removed())
            removed.push_back(n.Text());
        EXPECT_EQ(added, c.added) << c.own.value_or("");
        EXPECT_EQ(removed, c.removed) << c.own.value_or("");
        EXPECT_EQ(r.Combine(*words, c.own, c.combinedWith), c.combined) << c.own.value_or("");
        EXPECT_EQ(r.NeedsFullString(*words, c.own, c.inherited), c.needsFull);
        EXPECT_EQ(r.Clone()->IsSet(), r.IsSet());
    }

    wordListOverride r;
    r.Update(*words, "x y z", "x y");
    std::string s;
    r.AppendAddition(*words, "x y z", s);
    EXPECT_EQ(s, "-Iz ");
    // The project gains z: the element's z is still its addition, written after the project's words.
    EXPECT_EQ(r.Refresh(*words, "x y z z", "x y z"), 1);
    EXPECT_EQ(r.Combine(*words, "x y z", "x y z"), "x y z z ");
    s.clear();
    r.AppendAddition(*words, "x y z z", s);
    EXPECT_EQ(s, "-Iz ");

    // A word taken back leaves the removed list.
    wordListOverride back;
    back.Update(*words, "y", "x y");
    back.Update(*words, "x y", "x y");
    EXPECT_TRUE(back.Removed().empty());
}

TEST(OverrideHelpers, ValuesWordsAndPositions) {
    EXPECT_EQ(ValuesDiffer(std::nullopt, ""), 0);
    EXPECT_EQ(ValuesDiffer("a", "a"), 0);
    EXPECT_EQ(ValuesDiffer("a", "A"), 1);
    EXPECT_EQ(ValuesDiffer("a", std::nullopt), 1);
    EXPECT_FALSE(SplitWords(""));
    EXPECT_FALSE(SplitWords(std::nullopt));
    auto w = SplitWords("a \"b c\" a");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->size(), 3u);
    EXPECT_EQ((*w)[1].Text(), "\"b c\"");
    size_t pos = 99;
    EXPECT_EQ(FindWord(*w, kit::Name("a"), pos), 1);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(FindWord(*w, kit::Name("z"), pos), 0);
}

} // namespace
