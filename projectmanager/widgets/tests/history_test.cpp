// Tip menus and history menus: tips kept per entry, the history's order and size, its shortened titles,
// and what it stores.
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/tipmenu.h"

#include <gtest/gtest.h>

namespace pwb {
namespace {

// A path of up to 33 characters comes back as it is. From a longer one, elements after the first
// give way to "..." one by one until the rest fits. The 34 characters of "/a/b/.../q" lose b, c
// and d: keeping d would still give 34, while starting at e gives 2 + 4 + 26 = 32. The file name
// is never cut, so the last case stays at 48 characters.
TEST(HistoryMenu, CompressKeepsTheStartAndAsMuchOfTheEndAsFitsIn33Characters) {
    struct Case {
        const char *path, *shown;
    } cases[] = {
        {"/data/projects/demo/src/lib/main.c", "/data/.../demo/src/lib/main.c"},        // 34 characters
        {"/data/projects/demo/src/lib/ma.c", "/data/projects/demo/src/lib/ma.c"},       // 33: unchanged
        {"/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q", "/a/.../e/f/g/h/i/j/k/l/m/n/o/p/q"},       // the first that fits
        // three elements: nothing to leave out
        {"/averyveryverylongdirectoryname/anotherlongname.c", "/averyveryverylongdirectoryname/anotherlongname.c"},
        {"/top/averyveryverylongdirectoryname/anotherlongname.c", "/top/.../anotherlongname.c"},
        {"/top/mid/averyveryverylongdirectory/anotherlongname.c", "/top/.../anotherlongname.c"},
        // none fits: the last candidate, the file name whole
        {"/top/mid/x/averyveryverylongdirectoryandfilename.c", "/top/.../averyveryverylongdirectoryandfilename.c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(historyMenu::Compress(c.path), c.shown) << c.path;
}

// Reads the whole menu, fixed entries included, so a comparison also shows that the history left
// "Open" and "Exit" in their places.
std::vector<std::string> Titles(const kitui::Menu &menu) {
    std::vector<std::string> titles;
    for (int i = 0; i < menu.EntryCount(); ++i)
        titles.push_back(menu.EntryAt(i)->Title());
    return titles;
}

// A menu with two fixed entries and an empty history behind them. The tests add with one tag and
// expect the newest path at index 2.
class History : public ::testing::Test {
  protected:
    void SetUp() override {
        menu.AppendEntry(std::make_unique<kitui::MenuEntry>("Open", kit::Name("Open")));
        menu.AppendEntry(std::make_unique<kitui::MenuEntry>("Exit", kit::Name("Exit")));
        // The history starts behind "Open" and "Exit". The index has to match the number of fixed
        // entries, as RemoveAll clears from there on and must leave those two.
        menu.SetFirstIndex(2);
    }
    historyMenu menu{"File", kit::Name("File")};
    const kit::Name tag{"Last project"};
};

// Five adds fill the history, newest first; the sixth pushes out "/p/1.mak". Adding "/p/3.mak"
// again finds it in the list, so it moves up and the count stays at five.
TEST_F(History, ASixthPathDropsTheOldestAndAKnownPathOnlyMovesToTheTop) {
    for (const char *p : {"/p/1.mak", "/p/2.mak", "/p/3.mak", "/p/4.mak", "/p/5.mak"})
        menu.Add(p, tag, true);
    menu.Add("/p/6.mak", tag, true);
    EXPECT_EQ(Titles(menu),
              (std::vector<std::string>{"Open", "Exit", "/p/6.mak", "/p/5.mak", "/p/4.mak", "/p/3.mak", "/p/2.mak"}));
    EXPECT_FALSE(menu.EntryAt(2)->IsEnabled()) << "the project just opened is shown disabled";
    // The third argument sets the state of a new entry only: "/p/3.mak" came in with true, which
    // disabled it, and this false doesn't enable it.
    menu.Add("/p/3.mak", tag, false);
    EXPECT_EQ(menu.Paths(), (std::vector<std::string>{"/p/3.mak", "/p/6.mak", "/p/5.mak", "/p/4.mak", "/p/2.mak"}));
    EXPECT_FALSE(menu.EntryAt(2)->IsEnabled()) << "a moved entry keeps its state";
    EXPECT_EQ(menu.EntryAt(2)->Tag(), tag);
    EXPECT_EQ(menu.EntryAt(2)->Command(), tag) << "chosen, the entry issues its tag's command";
    ASSERT_NE(menu.GetTip(menu.EntryAt(2)), nullptr);
    EXPECT_EQ(*menu.GetTip(menu.EntryAt(2)), "/p/3.mak") << "the full path is the entry's tip";
    EXPECT_EQ(menu.GetTip(menu.EntryAt(0)), nullptr);
}

// Load takes a stored list whole, even beyond the five that Add alone builds up. The first path
// counts as the newest, so the next Add drops "/p/7.mak" from the end and the count stays at seven
// instead of shrinking to five.
TEST_F(History, SevenLoadedPathsAllShowAndAnAddDropsOneFirst) {
    std::vector<std::string> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back("/p/" + std::to_string(i) + ".mak");
    menu.Load(seven, tag);
    EXPECT_EQ(menu.HistoryCount(), 7);
    for (int i = menu.FirstIndex(); i < menu.EntryCount(); ++i)
        EXPECT_EQ(menu.EntryAt(i)->Command(), tag);
    menu.Add("/p/new.mak", tag, false);
    EXPECT_EQ(menu.HistoryCount(), 7);
    EXPECT_EQ(menu.Paths().front(), "/p/new.mak");
    EXPECT_EQ(menu.Paths().back(), "/p/6.mak");
    menu.RemoveAll();
    EXPECT_EQ(Titles(menu), (std::vector<std::string>{"Open", "Exit"}));
}

// Store writes the paths newest first, but an empty history writes nothing, so clearing the menu
// doesn't erase the list saved earlier.
TEST_F(History, StoringAnEmptyHistoryKeepsTheStoredOne) {
    kit::ResDict prefs;
    menu.Add("/p/a.mak", tag, false);
    menu.Add("/p/b.mak", tag, false);
    menu.Store(prefs, "last project");
    EXPECT_EQ(prefs.GetStrings("last project"), (std::vector<std::string>{"/p/b.mak", "/p/a.mak"}));
    menu.RemoveAll();
    menu.Store(prefs, "last project");
    EXPECT_EQ(prefs.GetStrings("last project"), (std::vector<std::string>{"/p/b.mak", "/p/a.mak"}));
}

// The data gives each entry a tag and a label and no command; the menu uses the tag as the command
// too. The "&" stays in the title.
TEST(TipMenu, MadeFromTheModelsMenuDataItHasItsEntriesTagsTipsAndSubmenus) {
    kit::ResDict resource = kit::ParseResourceText(R"("m" = {
    "title" = "Actions"
    "items" = dicts [
        { "tag" = "Build" "label" = "&Build" },
        { "tag" = "More" "label" = "More" "submenu" = { "title" = "More" "items" = dicts [ { "tag" = "Lint" "label" = "Lint" } ] } }
    ]
})",
                                                   "menu.vr");
    std::unique_ptr<tipMenuData> data = tipMenuData::Load(resource.GetDict("m"));
    // Tips are added to the data by item index, and before the menu is made, because the
    // constructor takes them over from there. Once the menu exists, tips are added and looked up
    // by entry.
    data->AddTip(0, "Builds it");
    data->items[1].submenu->AddTip(0, "Checks it");
    tipMenu menu(*data);
    ASSERT_EQ(menu.EntryCount(), 2);
    EXPECT_EQ(menu.EntryAt(0)->Tag(), kit::Name("Build"));
    EXPECT_EQ(menu.EntryAt(0)->Title(), "&Build");
    EXPECT_EQ(menu.EntryAt(0)->Command(), kit::Name("Build"));
    ASSERT_NE(menu.GetTip(menu.EntryAt(0)), nullptr);
    EXPECT_EQ(*menu.GetTip(menu.EntryAt(0)), "Builds it");
    // Submenu answers a plain kitui::Menu, so the cast is what shows that nested menus are made as
    // tip menus and carry tips of their own.
    auto *sub = tipMenu::CastDown(menu.EntryAt(1)->Submenu());
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->EntryCount(), 1);
    EXPECT_EQ(*sub->GetTip(sub->EntryAt(0)), "Checks it");
    menu.AddTip(menu.EntryAt(0), "Newer");
    EXPECT_EQ(*menu.GetTip(menu.EntryAt(0)), "Newer") << "the newest tip of an entry counts";
}

} // namespace
} // namespace pwb
