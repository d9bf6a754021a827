// Menu windows: the rectangle, "Maximized" and "ShowMessage" kept in the preferences, items found one
// level inside containers, tips shown in the message bar, the "Last project" history, and the logo.
#include "projectmanager/widgets/menuwindow.h"
#include "widgetfixture.h"

namespace pwb {
namespace {

// One window layout serves all the tests. "File" has two entries, so its history starts at index
// 2. "Plain" is there to be given no tip, and "More" opens a submenu. "Inner" lies in one
// container and "Deep" in two, to mark how far FindItem looks.
constexpr const char *kLayouts = R"("Main" = {
    "Title" = "Main"
    "Size" = ints [400, 300]
    "ItemList" = {
        "Objects" = dicts [
            {
                "Class" = "menubar"
                "Tag" = "Menu Bar"
                "Menus" = dicts [
                    {
                        "Title" = "&File"
                        "Tag" = "File"
                        "Entries" = dicts [
                            { "Title" = "&Open" "Tag" = "Open" "Command" = "Open" },
                            { "Title" = "E&xit" "Tag" = "Exit" "Command" = "Exit" }
                        ]
                    },
                    {
                        "Title" = "&Tools"
                        "Tag" = "Tools"
                        "Entries" = dicts [
                            { "Title" = "&Build" "Tag" = "Build" "Command" = "Build" },
                            { "Title" = "&Plain" "Tag" = "Plain" "Command" = "Plain" },
                            { "Title" = "&More" "Tag" = "More" "Entries" = dicts [
                                { "Title" = "&Lint" "Tag" = "Lint" "Command" = "Lint" } ] }
                        ]
                    }
                ]
            },
            { "Class" = "label" "Tag" = "Status Bar" "Title" = "Ready" "Rect" = ints [0, 0, 400, 20]
              "Stretch" = ints [1, 7] },
            { "Class" = "container" "Tag" = "Outer" "Rect" = ints [0, 20, 400, 280] "Stretch" = ints [1, 5]
              "ItemList" = { "Objects" = dicts [
                { "Class" = "label" "Tag" = "Inner" "Title" = "one level" "Rect" = ints [0, 260, 100, 20] },
                { "Class" = "container" "Tag" = "Nested" "Rect" = ints [0, 200, 150, 60] "ItemList" = { "Objects" = dicts [
                    { "Class" = "label" "Tag" = "Deep" "Title" = "two levels" "Rect" = ints [0, 40, 100, 20] } ] } } ] } }
        ]
    }
}
)";

// The expected positions in these tests are worked out for a screen of 1000x800, which is set
// before any window is loaded. The windows belong to the fixture: clearing its list destroys them,
// which stores their state and leaves earlier pointers to them dangling.
class MenuWindows : public WindowWidgetsTest {
  protected:
    std::string ExtraResources() override { return kLayouts; }
    void SetUp() override {
        WindowWidgetsTest::SetUp();
        backend->SetScreenSize({1000, 800});
    }
    // Each call loads another window from the same layout, so a test can have several at once, all
    // sharing the "Main" entry in the preferences.
    menuWindow *Main() { return Load<menuWindow>("Main"); }
    std::string StatusText(menuWindow &w) { return w.StatusBar()->Title(); }
    // The pointer on an entry, on the entry that opens a submenu, or off the entries.
    void Highlight(menuWindow &w, kitui::MenuEntry *entry) {
        // An ordinary entry is named by its id alone.
        wsys::SendMessage(w.Handle(), wsys::kMsgMenuSelect, static_cast<wsys::Word>(entry->Id()), 0);
    }
    // An entry that opens a submenu is named by its position in the parent menu, with the popup
    // flag in the bits above the low 16 and the parent's handle as the second word. "More" in
    // "Tools" is position 2, so the first word is 2 | flag << 16.
    void HighlightParent(menuWindow &w, kitui::Menu &parent, int position) {
        wsys::SendMessage(w.Handle(), wsys::kMsgMenuSelect,
                          static_cast<wsys::Word>(position | wsys::kMenuSelectPopup << 16),
                          static_cast<wsys::Word>(parent.Handle()));
    }
    void Release(menuWindow &w) { wsys::SendMessage(w.Handle(), wsys::kMsgMenuClosed, 0, 0); }
};

// The stored rectangle would reach 900 + 300 = 1200 across and 700 + 200 = 900 up. It keeps its
// size and is moved back to x = 1000 - 300 = 700 and y = 800 - 200 = 600. The 800 passed to
// SetRect is the screen's height.
TEST_F(MenuWindows, AStoredRectangleIsLimitedToTheScreenAndNoneIsCentred) {
    menuWindow *w = Main();
    kitui::Rect r = w->GetRect();
    EXPECT_EQ(r.x, (1000 - r.width) / 2) << "without a stored rectangle the window is centred";
    app->Prefs().SetRect("Main", {900, 700, 300, 200}, 800);
    menuWindow *again = Main();
    EXPECT_EQ(again->GetRect(), (kitui::Rect{700, 600, 300, 200}));
    EXPECT_EQ(again->LastRect(), again->GetRect());
}

// A stored size is the user's: kept, held only to the screen (1000x800; a window manager's frame is
// the window layer's to hold) and to the least size its layout holds; the window's top-left corner
// stays where it was stored (100 from the screen's left and top edges, kit coordinates growing
// upwards) unless the window would leave the screen there. The held size is the one written back.
TEST_F(MenuWindows, AStoredSizeIsKeptHeldOnlyToTheScreenAndTheLeastSizeAndWrittenBackSo) {
    // The least size comes from the layout, so it is measured on a window of its own. That window
    // is destroyed before the cases begin; whatever rectangle it stores is replaced by the SetRect
    // of the first case.
    const wsys::Point least = [&] {
        menuWindow *w = Main();
        const wsys::Point l = wsys::GetMinimumSize(w->Handle());
        windows.clear();
        return l;
    }();
    // The cases rest on these bounds: the 1x1 rectangle has to be too small, and the 600 wide one
    // must not be widened.
    ASSERT_GT(least.x, 1);
    ASSERT_LT(least.x, 600);
    // The expected top is the stored y plus height, limited to the screen: 300 + 400 = 700 in the
    // third case. The last one would end at 900 + 520 = 1420, so its left edge moves to 1000 - 520
    // = 480, while its top of 100 + 410 = 510 fits and stays.
    struct Case {
        kitui::Rect stored;
        int width, height, left, top;
    } cases[] = {{{100, 699, 1, 1}, least.x, least.y, 100, 700},
                 {{100, 650, 100, 50}, std::max(100, least.x), std::max(50, least.y), 100, 700},
                 {{100, 300, 600, 400}, 600, 400, 100, 700},
                 {{0, 0, 20000, 20000}, 1000, 800, 0, 800},
                 {{50, 60, 520, 410}, 520, 410, 50, 470},
                 {{900, 100, 520, 410}, 520, 410, 480, 510}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.width) + "x" + std::to_string(c.stored.height));
        app->Prefs().SetRect("Main", c.stored, 800);
        {
            menuWindow *w = Main();
            const kitui::Rect r = w->GetRect();
            EXPECT_EQ(r.width, c.width);
            EXPECT_EQ(r.height, c.height);
            EXPECT_EQ(r.x, c.left);
            // The top edge is compared and not y: when a window is made taller than stored, its
            // top stays and y goes down.
            EXPECT_EQ(r.Top(), c.top);
            windows.clear(); // destroyed: the state is stored
        }
        kit::ResDict stored = Stored();
        EXPECT_EQ(stored.GetDict("Main").GetInteger("Width"), c.width);
        EXPECT_EQ(stored.GetDict("Main").GetInteger("Height"), c.height);
    }
}

// The size stored has to be the normal 420x330 and not that of the maximized window, or the
// reopened window would have no smaller size to go back to. "Maximized" lies at the top level of
// the preferences, while the size lies in the window's own "Main" dictionary.
TEST_F(MenuWindows, AMaximizedWindowStoresItsSizeBeforeAndReopensMaximizedWithIt) {
    {
        menuWindow *w = Main();
        w->SetRect({100, 100, 420, 330});
        w->Open();
        driver->Pump();
        w->Maximize();
        driver->Pump();
        ASSERT_TRUE(w->IsMaximized());
        windows.clear(); // destroyed: the state is stored
    }
    kit::ResDict stored = Stored();
    EXPECT_EQ(stored.GetInteger("Maximized"), 1);
    EXPECT_EQ(stored.GetDict("Main").GetInteger("Width"), 420);
    EXPECT_EQ(stored.GetDict("Main").GetInteger("Height"), 330);
    RestartApplication();
    menuWindow *w = Main();
    // The new window is asked whether it is maximized only after it has been opened and its
    // messages have run.
    w->Open();
    driver->Pump();
    EXPECT_TRUE(w->IsMaximized());
    EXPECT_EQ(w->PreviousRect().width, 420) << "its normal size is the one stored";
}

// With remembering off, the window neither opens maximized from the stored 1 nor writes its own
// state over it. Its rectangle is still stored under "Main". The switch is set between loading and
// opening, before the stored value would take effect.
TEST_F(MenuWindows, AWindowThatDoesNotRememberMaximizedLeavesTheStoredValueAlone) {
    app->Prefs().Dict().Set(kit::Name("Maximized"), kit::ResValue(int32_t{1}));
    {
        menuWindow *w = Main();
        w->SetRememberMaximized(false);
        w->Open();
        driver->Pump();
        EXPECT_FALSE(w->IsMaximized());
        windows.clear();
    }
    EXPECT_EQ(Stored().GetInteger("Maximized"), 1);
    EXPECT_TRUE(Stored().Has("Main"));
}

// "Inner" sits directly in "Outer" and is found; "Deep" sits in "Nested" inside "Outer", one level
// too far, and the answer is null.
TEST_F(MenuWindows, FindItemLooksOneLevelIntoContainers) {
    menuWindow *w = Main();
    ASSERT_NE(w->FindItem("Inner"), nullptr);
    EXPECT_EQ(w->FindItem("Inner")->Title(), "one level");
    EXPECT_EQ(w->FindItem("Deep"), nullptr);
    EXPECT_EQ(w->FindItem("Status Bar"), w->StatusBar());
}

TEST_F(MenuWindows, TheHighlightedEntrysTipShowsInTheMessageBarAndReadyOtherwise) {
    menuWindow *w = Main();
    const menuWindow::TipPair tips[] = {{"Build", "Builds the module"}, {"More", "More tools"}, {"Lint", "Checks"}};
    // Tips are matched to entries by tag, also inside submenus, as "Lint" shows. The count has to
    // agree with the array's length.
    w->SetMenuTips(tips, 3);
    w->Open();
    driver->Pump();
    kitui::Menu *tools = w->GetMenuBar()->FindMenu(kit::Name("Tools"));
    ASSERT_NE(tipMenu::CastDown(tools), nullptr);
    Highlight(*w, tools->FindEntry(kit::Name("Build")));
    EXPECT_EQ(StatusText(*w), "Builds the module");
    // Moving to an entry without a tip must take the previous tip away; "Ready" is the bar's title
    // in the layout.
    Highlight(*w, tools->FindEntry(kit::Name("Plain")));
    EXPECT_EQ(StatusText(*w), "Ready");
    HighlightParent(*w, *tools, tools->IndexOf(tools->FindEntry(kit::Name("More"))));
    EXPECT_EQ(StatusText(*w), "More tools") << "the tip of the parent entry under the pointer";
    kitui::Menu *more = tools->FindEntry(kit::Name("More"))->Submenu();
    Highlight(*w, more->FindEntry(kit::Name("Lint")));
    EXPECT_EQ(StatusText(*w), "Checks");
    Release(*w);
    EXPECT_EQ(StatusText(*w), "Ready");

    // A disabled entry is not shown highlighted when the keys move onto it: no tip.
    tools->FindEntry(kit::Name("Build"))->SetEnabled(false);
    tools->FindEntry(kit::Name("More"))->SetEnabled(false);
    // Both entries had their tips shown above, so it is their disabled state that keeps "Ready" in
    // the bar, for a plain entry and for one that opens a submenu.
    Highlight(*w, tools->FindEntry(kit::Name("Build")));
    EXPECT_EQ(StatusText(*w), "Ready");
    HighlightParent(*w, *tools, tools->IndexOf(tools->FindEntry(kit::Name("More"))));
    EXPECT_EQ(StatusText(*w), "Ready");
}

// The setting travels two ways: windows that already follow the leader are told at once, and a
// window loaded afterwards, which has no leader here, takes it from the preferences.
TEST_F(MenuWindows, HidingTheMessageBarReachesFollowingMenuWindowsAndIsStored) {
    menuWindow *leader = Main();
    menuWindow *follower = Main();
    follower->SetLeader(leader);
    leader->HideMessageBar();
    EXPECT_FALSE(follower->IsMessageBarShown());
    EXPECT_FALSE(follower->StatusBar()->IsShown());
    EXPECT_EQ(Stored().GetInteger("ShowMessage"), 0);
    menuWindow *later = Main();
    EXPECT_FALSE(later->IsMessageBarShown()) << "a window loaded later reads \"ShowMessage\"";
}

// The history goes into the preferences' dictionary and is then written out, both before the
// restart, so that the next application can read it. The new window gets it through
// RestoreLastProjects, with the full path and the "Last project" tag.
TEST_F(MenuWindows, ALastProjectSavedComesBackInTheNextWindow) {
    {
        menuWindow *w = Main();
        w->AddLastProject("/work/projects/demo.mak");
        historyMenu *h = w->FileHistory();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->FirstIndex(), 2);
        EXPECT_FALSE(h->EntryAt(2)->IsEnabled());
        w->SaveLastProjects(app->Prefs().Dict());
        std::string why;
        ASSERT_TRUE(app->Prefs().Write(why)) << why;
    }
    RestartApplication();
    menuWindow *w = Main();
    w->RestoreLastProjects(app->Prefs().Dict());
    EXPECT_EQ(w->FileHistory()->Paths(), (std::vector<std::string>{"/work/projects/demo.mak"}));
    EXPECT_EQ(w->FileHistory()->EntryAt(2)->Tag(), kit::Name("Last project"));
}

// A logo that counts its paints.
class CountingLogo : public logoDialog {
  public:
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override {
        // The paint is counted before the base class handles it, so whatever the base does in
        // answer already finds the count above zero.
        if (type == wsys::kMsgPaint)
            ++paints;
        return logoDialog::HandleMessage(type, w, l);
    }
    int paints = 0;
};

TEST_F(MenuWindows, TheLogosStartProcedureRunsOnceAfterItsFirstPaint) {
    auto *logo = new CountingLogo;
    logo->Load(kitui::FindLayout(app->Resources(), "Logo"), "Logo");
    int runs = 0;
    bool paintedBefore = false;
    // The procedure closes the logo, which then goes away by itself. The results are therefore
    // kept in locals, captured by reference, and the logo isn't touched after the loop has run.
    logo->StartWith([&](logoDialog &l) {
        ++runs;
        paintedBefore = static_cast<CountingLogo &>(l).paints > 0;
        l.Close();
    });
    EXPECT_EQ(runs, 0) << "nothing runs before the loop";
    EXPECT_TRUE(logo->IsBlocked());
    driver->Pump();
    // The second round would show a start procedure that runs again.
    driver->Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(paintedBefore);
}

// The logo goes once it has closed, also when it is closed through its base class.
TEST_F(MenuWindows, TheLogoGoesOnceClosedThroughItsBaseClass) {
    // Counts the logos among all open windows by their dynamic type, so the test can tell that the
    // logo is gone without using a pointer to it.
    auto logos = [] {
        int n = 0;
        for (kitui::Window *w : kitui::Window::All())
            n += dynamic_cast<logoDialog *>(w) != nullptr;
        return n;
    };
    auto *logo = new logoDialog;
    logo->Load(kitui::FindLayout(app->Resources(), "Logo"), "Logo");
    // The start procedure is empty, so that nothing but the test closes the logo.
    logo->StartWith([](logoDialog &) {});
    ASSERT_EQ(logos(), 1);
    kitui::Window &window = *logo;
    window.Close();
    // A second Close before the loop runs has to be harmless: the logo must still exist after the
    // first one and must not be removed twice.
    window.Close();
    driver->Pump();
    EXPECT_EQ(logos(), 0);
}

} // namespace
} // namespace pwb
