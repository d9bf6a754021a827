// The tree view: expansion asked of the owner, selection by keys and clicks, deletion, info tips,
// and a large tree that paints only what shows.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Plays the user through the driver and the owner through react, then checks the tree's state, its
// dump and the notices it sent. SetUp builds one small forest for each test: main.c over a and b,
// util.c, which claims children it does not have, and lib over x over y. A test sets react when
// the owner has to refuse, fill or destroy something, then clicks, types or calls the Tree
// functions. What the owner was told collects in log, which Notices() filters for comparison, so a
// test clears log after preparations whose notices it does not want.
class Tree : public Headless {
  public:
    void SetUp() override {
        Headless::SetUp();
        top = MakeTop(RectXYWH(0, 0, 400, 300));
        tree = MakeChild(top, WindowClass::kTreeView, 7, RectXYWH(10, 10, 200, 150),
                         kStyleTabStop | kStyleBorder | kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot);
        main = Insert(0, "main.c");
        a = Insert(main, "a");
        b = Insert(main, "b");
        // Claims children without inserting one, so the branch can be opened and the owner asked
        // to fill it.
        util = Insert(0, "util.c", true);
        lib = Insert(0, "lib");
        x = Insert(lib, "x");
        y = Insert(x, "y");
        // The queue is emptied before the log, so that nothing from building the tree turns up
        // among a test's notices.
        driver->Pump();
        log.clear();
    }
    // Items go in last under their parent, so the order of the calls is the order of the rows.
    TreeItem Insert(TreeItem parent, const char *text, bool hasChildren = false) {
        TreeItemSpec spec;
        spec.text = text;
        spec.hasChildren = hasChildren;
        return TreeInsertItem(tree, parent, kTreeLast, spec);
    }
    // Leaves out the command and context lines, so that the expected lists need to hold only the
    // remaining notices, in order.
    std::vector<std::string> Notices() {
        std::vector<std::string> lines;
        for (const std::string &line : TakeLog())
            if (!line.starts_with("command") && !line.starts_with("context"))
                lines.push_back(line);
        return lines;
    }
    // Item 0 becomes "none", so a failed comparison prints names instead of item numbers.
    std::string Name(TreeItem item) { return item ? TreeItemText(tree, item) : "none"; }

    Handle top = 0, tree = 0;
    TreeItem main = 0, a = 0, b = 0, util = 0, lib = 0, x = 0, y = 0;
};

TEST_F(Tree, ExpansionIsAskedOfTheOwnerWhoMayRefuseOrFillTheBranch) {
    react = [&](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        // Only a notify message carries a NotifyData in l, so the type is tested before n is read.
        if (type != kMsgNotify || n->code != kNotifyTreeExpanding)
            return 0;
        if (n->item == lib)
            return 1; // refused
        // Fills the branch only when other is 1, so that a notice with another value cannot insert
        // "filled" a second time.
        if (n->item == util && n->other == 1) {
            TreeItemSpec spec;
            spec.text = "filled";
            TreeInsertItem(tree, util, kTreeLast, spec);
        }
        return 0;
    };
    // The last argument asks for the point of the item's button; without it the point lies on the
    // row.
    driver->ClickAt(tree, driver->TreeItemPoint(tree, lib, true));
    EXPECT_FALSE(TreeIsExpanded(tree, lib));
    driver->ClickAt(tree, driver->TreeItemPoint(tree, util, true));
    EXPECT_TRUE(TreeIsExpanded(tree, util));
    // The refused lib stops after "expanding"; util.c gets "expanded" as well, after the owner has
    // filled it.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"expanding " + std::to_string(lib) + " 1 cause 1",
                                                   "expanding " + std::to_string(util) + " 1 cause 1",
                                                   "expanded " + std::to_string(util) + " 1 cause 1"}));
    std::string dump = DumpWindow(top);
    EXPECT_NE(dump.find("    0 + 'lib'"), std::string::npos) << "refused: still collapsed, with its button\n" << dump;
    // The number is the depth and the sign is the button: minus for an open branch, a dot for an
    // item with no button.
    EXPECT_NE(dump.find("    0 - 'util.c'\n    1 . 'filled'"), std::string::npos) << dump;
    TreeExpand(tree, util, false);
    EXPECT_EQ(DumpWindow(top).find("'filled'"), std::string::npos) << "collapsed: the children are hidden";
}

TEST_F(Tree, KeysAndClicksMoveTheSelectionAndToggleBranches) {
    TreeExpand(tree, main, true);
    TreeExpand(tree, lib, true);
    // Rows: main.c, a, b, util.c, lib, x.
    struct Case {
        const char *name;
        // A member pointer, resolved against the running fixture with this->*, as are selected and
        // toggled.
        TreeItem Tree::*start;
        std::function<void(Tree &)> act;
        TreeItem Tree::*selected;
        TreeItem Tree::*toggled; // whose expansion changed (nullptr: none)
    };
    // Each case starts with main.c and lib open and x closed. That is why Right on x opens it
    // while Right on main.c steps to a, and why End lands on x and not on y.
    const Case cases[] = {
        {"down", &Tree::a, [](Tree &t) { t.driver->Key(kKeyDown); }, &Tree::b, nullptr},
        {"up from the first child", &Tree::a, [](Tree &t) { t.driver->Key(kKeyUp); }, &Tree::main, nullptr},
        {"home", &Tree::b, [](Tree &t) { t.driver->Key(kKeyHome); }, &Tree::main, nullptr},
        {"end", &Tree::a, [](Tree &t) { t.driver->Key(kKeyEnd); }, &Tree::x, nullptr},
        {"page down", &Tree::main, [](Tree &t) { t.driver->Key(kKeyPageDown); }, &Tree::x, nullptr},
        {"right expands", &Tree::x, [](Tree &t) { t.driver->Key(kKeyRight); }, &Tree::x, &Tree::x},
        {"right into the child", &Tree::main, [](Tree &t) { t.driver->Key(kKeyRight); }, &Tree::a, nullptr},
        {"left collapses", &Tree::main, [](Tree &t) { t.driver->Key(kKeyLeft); }, &Tree::main, &Tree::main},
        {"left to the parent", &Tree::b, [](Tree &t) { t.driver->Key(kKeyLeft); }, &Tree::main, nullptr},
        {"minus", &Tree::lib, [](Tree &t) { t.driver->Key('-', 0, "-"); }, &Tree::lib, &Tree::lib},
        {"plus", &Tree::x, [](Tree &t) { t.driver->Key('+', kModShift, "+"); }, &Tree::x, &Tree::x},
        {"click on a row", &Tree::a, [](Tree &t) { t.driver->ClickAt(t.tree, t.driver->TreeItemPoint(t.tree, t.util)); },
         &Tree::util, nullptr},
        {"click on a button", &Tree::a,
         [](Tree &t) { t.driver->ClickAt(t.tree, t.driver->TreeItemPoint(t.tree, t.lib, true)); }, &Tree::a, &Tree::lib},
        {"double click on a row", &Tree::a,
         [](Tree &t) { t.driver->DoubleClickAt(t.tree, t.driver->TreeItemPoint(t.tree, t.lib)); }, &Tree::lib,
         &Tree::lib},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before toggled: "left collapses" leaves main.c closed and "plus"
        // leaves x open.
        TreeExpand(tree, main, true);
        TreeExpand(tree, lib, true);
        TreeExpand(tree, x, false);
        TreeSelectItem(tree, this->*c.start);
        SetFocus(tree);
        std::map<TreeItem, bool> before;
        for (TreeItem i : {main, lib, x})
            before[i] = TreeIsExpanded(tree, i);
        // TreeSelectItem above sends notices with cause 0, which would fail the check for a user's
        // cause below.
        log.clear();
        c.act(*this);
        EXPECT_EQ(Name(TreeSelection(tree)), Name(this->*c.selected));
        // The expansion must differ from before for the toggled item and for no other of the
        // three. With toggled null the right side is false before the member pointer is used.
        for (TreeItem i : {main, lib, x})
            EXPECT_EQ(TreeIsExpanded(tree, i) != before[i], c.toggled && i == this->*c.toggled) << Name(i);
        // A move tells the owner with the user's cause.
        for (const std::string &line : Notices())
            if (line.starts_with("sel")) {
                // Cause 1 comes with the mouse and cause 2 with the keyboard.
                EXPECT_TRUE(line.ends_with("cause 1") || line.ends_with("cause 2")) << line;
            }
    }
}

TEST_F(Tree, TheOwnerTellsProgramChangesFromUserChangesAndMayRefuse) {
    TreeSelectItem(tree, main);
    SetFocus(tree);
    driver->Key(kKeyDown); // main.c is collapsed: util.c follows
    // Each line gives the new item, the one selected before (0 for none) and the cause: 0 for the
    // program's call, 2 for the key.
    EXPECT_EQ(Notices(), (std::vector<std::string>{
                             "selchanging " + std::to_string(main) + " 0 cause 0",
                             "selchanged " + std::to_string(main) + " 0 cause 0",
                             "selchanging " + std::to_string(util) + " " + std::to_string(main) + " cause 2",
                             "selchanged " + std::to_string(util) + " " + std::to_string(main) + " cause 2"}));
    // A nonzero answer to the "changing" notice refuses the move.
    react = [](Handle, MessageType type, Word, Word l) -> Word {
        return type == kMsgNotify && reinterpret_cast<NotifyData *>(l)->code == kNotifyTreeSelChanging;
    };
    // Without the refusal the selection would go on from util.c to lib.
    driver->Key(kKeyDown);
    EXPECT_EQ(TreeSelection(tree), util);
}

TEST_F(Tree, DeletingTheSelectedItemLeavesNoSelectionAndTellsTheOwner) {
    TreeExpand(tree, main, true);
    TreeSelectItem(tree, b);
    log.clear();
    // The selected b goes with its parent, so the selection is lost through the branch and not by
    // deleting b itself.
    TreeDeleteItem(tree, main);
    EXPECT_EQ(TreeSelection(tree), 0);
    // There is no "selchanging" before it: the owner is told of the loss but not asked.
    EXPECT_EQ(Notices(), (std::vector<std::string>{"selchanged 0 " + std::to_string(b) + " cause 0"}));
    EXPECT_EQ(TreeItemText(tree, a), "");
    EXPECT_EQ(TreeRoot(tree), util);
    EXPECT_FALSE(TreeSelectItem(tree, a)) << "a deleted item is no item";
    TreeDeleteChildren(tree, lib);
    EXPECT_EQ(TreeChild(tree, lib), 0);
}

TEST_F(Tree, AnOwnerThatDestroysTheTreeWhileToldOfASelectionIsSafe) {
    react = [&](Handle, MessageType type, Word, Word l) -> Word {
        // The tree is destroyed inside the notice it is still sending, in the middle of handling
        // the click.
        if (type == kMsgNotify && reinterpret_cast<NotifyData *>(l)->code == kNotifyTreeSelChanged)
            DestroyWindow(tree);
        return 0;
    };
    driver->ClickAt(tree, driver->TreeItemPoint(tree, lib));
    EXPECT_FALSE(IsWindow(tree));
    // No expectation follows; the run has to get through one more key and the queue with the tree
    // gone.
    driver->Key(kKeyDown);
    driver->Pump();
}

TEST_F(Tree, AClippedItemShowsItsFullTextAsATipAfterTheDelay) {
    // Only 80 wide, so that the long text is clipped and "short" fits.
    Handle tips = MakeChild(top, WindowClass::kTreeView, 8, RectXYWH(220, 10, 80, 100), kTreeInfoTips);
    TreeItemSpec spec;
    spec.text = "a rather long name that is clipped";
    TreeItem longItem = TreeInsertItem(tips, 0, kTreeLast, spec);
    spec.text = "short";
    TreeItem shortItem = TreeInsertItem(tips, 0, kTreeLast, spec);
    driver->Pump();
    // The text of the first visible tip among the top-level windows, or "none".
    auto shown = [&] {
        for (Handle t : GetTopLevelWindows())
            if (GetClass(t) == WindowClass::kToolTip && IsVisible(t))
                return GetText(t);
        return std::string("none");
    };
    driver->Hover(tips, driver->TreeItemPoint(tips, longItem));
    // Tests both sides of the limit: nothing at 499, the tip at 499 + 1 = 500.
    driver->AdvanceClock(499);
    EXPECT_EQ(shown(), "none");
    driver->AdvanceClock(1);
    EXPECT_EQ(shown(), "a rather long name that is clipped");
    EXPECT_NE(DumpWindow(top).find("tip 'a rather long name that is clipped'"), std::string::npos);
    // The clock does not advance here, so the old tip has to go with the move itself.
    driver->Hover(tips, driver->TreeItemPoint(tips, shortItem));
    EXPECT_EQ(shown(), "none") << "a text that fits has no tip";
}

TEST_F(Tree, AHundredThousandItemsInOneBranchPaintOnlyTheRowsThatShow) {
    TreeItem big = Insert(0, "big");
    for (int i = 0; i < 100000; ++i)
        Insert(big, ("item " + std::to_string(i)).c_str());
    TreeExpand(tree, big, true);
    TreeEnsureVisible(tree, TreeChild(tree, big));
    std::vector<std::string> texts = DrawnWith(top, "text ");
    int rows = TreeVisibleCount(tree);
    // One more than the visible count is allowed, for a last row that shows only in part.
    EXPECT_LE(static_cast<int>(texts.size()), rows + 1);
    // Keeps the bound above meaningful: a tree that showed next to no rows would meet it too.
    EXPECT_GE(rows, 8);
    SetFocus(tree);
    TreeSelectItem(tree, TreeChild(tree, big));
    // big is the last root and is open, so the last row is its last child: 100000 items counted
    // from 0 end at 99999.
    driver->Key(kKeyEnd);
    EXPECT_EQ(TreeItemText(tree, TreeSelection(tree)), "item 99999");
    EXPECT_FALSE(TreeItemRect(tree, TreeSelection(tree)).Empty()) << "scrolled into view";
}

} // namespace
} // namespace wsys::testing
