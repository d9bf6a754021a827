/*
 * Checks three things about include tables: finding an entry by name, marking a range of entries
 * by index, and turning an entry's includes into a flat list of paths. The marks tie the last two
 * together: SetSearchable sets them, and a listing takes in what is marked and not yet listed, so
 * a second listing gives nothing until the marks are set again.
 */
#include "projectmanager/model/includetable.h"

#include "platform/kit/file.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pwb;

namespace {

std::vector<std::string> Listed(includeEntry &e, unsigned checkExists = 0) {
    std::vector<kit::Path> list;
    e.GetIncludeList(&list, checkExists);
    std::vector<std::string> names;
    for (const kit::Path &p : list)
        names.push_back(p.ToString());
    return names;
}

TEST(IncludeTable, SearchAndMarks) {
    includeTable t("p");
    EXPECT_EQ(t.SearchFor("a.h"), nullptr);
    EXPECT_EQ(t.SetSearchable(0, -1, 1), 0u);
    // With 101 entries the capacity reads 200; Clear below takes the count to 0 and leaves the
    // capacity.
    for (int i = 0; i < 101; ++i)
        t.AddEntry(new includeEntry("h" + std::to_string(i) + ".h", 1));
    EXPECT_EQ(t.Capacity(), 200);
    EXPECT_EQ(t.Count(), 101);
    EXPECT_EQ(t.SearchFor("h0.h"), t.EntryAt(0));
    EXPECT_EQ(t.SearchFor("h100.h"), t.EntryAt(100));
    t.AddEntry(new includeEntry("h0.h", 0));
    EXPECT_EQ(t.SearchFor("h0.h"), t.EntryAt(0)); // the first of a name
    // The last index is included: with 102 entries, 102 is out of range and 101 is accepted.
    EXPECT_EQ(t.SetSearchable(0, t.Count(), 1), 0u);
    EXPECT_EQ(t.SetSearchable(3, 2, 1), 0u);
    EXPECT_EQ(t.EntryAt(3)->mark, 0u);
    EXPECT_EQ(t.SetSearchable(0, t.Count() - 1, 1), 1u);
    EXPECT_EQ(t.EntryAt(101)->mark, 1u);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.SearchFor("h0.h"), nullptr);
    EXPECT_EQ(t.Capacity(), 200);

    includeEntry none("x.h", 0);
    includeEntry other("y.h", 0);
    // An entry made with 0 takes no includes.
    none.AddEntry(&other);
    EXPECT_EQ(none.Count(), 0);
}

TEST(IncludeTable, ListingEndsAtCyclesAndKeepsOrder) {
    includeTable t("p");
    auto *a = new includeEntry("a.h", 2), *b = new includeEntry("b.h", 2), *c = new includeEntry("c.h", 1);
    t.AddEntry(a);
    t.AddEntry(b);
    t.AddEntry(c);
    // c.h is reached through a and through b, yet listed once.
    a->AddEntry(b);
    a->AddEntry(c);
    b->AddEntry(a); // a and b include each other
    b->AddEntry(c);
    t.SetSearchable(0, 2, 1);
    EXPECT_EQ(Listed(*a), (std::vector<std::string>{"a.h", "b.h", "c.h"}));
    EXPECT_TRUE(Listed(*b).empty()); // already listed in this query
    t.SetSearchable(0, 2, 1);
    EXPECT_EQ(Listed(*b), (std::vector<std::string>{"b.h", "a.h", "c.h"}));

    // A missing file is not listed, its includes are.
    char pattern[] = "/tmp/pm_inc.XXXXXX";
    kit::Path dir(::mkdtemp(pattern));
    std::string present = dir.Join("present.h").ToString();
    kit::WriteWholeFile(kit::Path(present), "");
    includeEntry missing(dir.Join("missing.h").ToString(), 1), there(present, 0);
    missing.AddEntry(&there);
    // These entries are in no table, so their marks are set by hand.
    missing.mark = there.mark = 1;
    EXPECT_EQ(Listed(missing, 1), std::vector<std::string>{present});
    std::system(("rm -rf '" + dir.ToString() + "'").c_str());
}

TEST(IncludeTable, DeepChainListsInOrder) {
    includeTable t("p");
    // A walk that called itself for each include would be 10000 calls deep here.
    const int depth = 10000;
    std::vector<includeEntry *> chain;
    for (int i = 0; i < depth; ++i) {
        chain.push_back(new includeEntry("h" + std::to_string(i), 1));
        t.AddEntry(chain.back());
        if (i)
            chain[static_cast<size_t>(i - 1)]->AddEntry(chain.back());
    }
    t.SetSearchable(0, depth - 1, 1);
    std::vector<std::string> listed = Listed(*chain[0]);
    ASSERT_EQ(listed.size(), static_cast<size_t>(depth));
    EXPECT_EQ(listed.front(), "h0");
    EXPECT_EQ(listed.back(), "h9999");
}

} // namespace
