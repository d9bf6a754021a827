// The main layout windows: the splitter bars at their stored places and their places stored, the
// output pane following the message bar, and the right list following the tree.
#include "projectmanager/shell/tests/barfixture.h"

namespace pwb {
namespace {

class LayoutWindows : public BarTest {};

TEST_F(LayoutWindows, StoredSplitterPlacesMoveTheBarsAndNoneOrZeroLeaveTheLayout) {
    // An empty optional leaves the entry out of the preferences, while 0 writes an entry with the
    // value 0, so the two cases can be told apart.
    struct Stored {
        std::optional<int> h, v;
    };
    // Each call tears down the windows, then the application, then the window system, and starts
    // again with the given entries. Pointers from an earlier call must not be used after the next
    // one.
    auto open = [&](Stored stored) {
        windows.clear();
        app.reset();
        wsys::StopWindowSystem();
        kitui::KitTest::SetUp();
        Start([&](kit::ResDict &, kit::ResDict &prefs) {
            if (stored.h)
                prefs.Set(kit::Name("HAdjuster"), kit::ResValue(static_cast<int32_t>(*stored.h)));
            if (stored.v)
                prefs.Set(kit::Name("VAdjuster"), kit::ResValue(static_cast<int32_t>(*stored.v)));
        });
        ::unlink((dir + "/prefs.vr").c_str());
        return Window<adjustWindow>();
    };
    adjustWindow *w = open({});
    // These rectangles are copies, so they outlive the restarts below and serve as the default
    // layout that later places are measured against.
    kitui::Rect h = BoundsOf(*w, "HAdjuster"), v = BoundsOf(*w, "VAdjuster");
    kitui::Rect output = BoundsOf(*w, "Output"), right = BoundsOf(*w, "RightList"), left = BoundsOf(*w, "LeftList");
    // Coordinates grow upwards: the horizontal bar rests on the top of the output pane, and the
    // right list begins where the bar ends.
    EXPECT_EQ(h.Top(), output.Top() + h.height);
    EXPECT_EQ(right.y, h.Top());
    EXPECT_EQ(v.x, left.Right());

    w = open({0, 0});
    EXPECT_EQ(BoundsOf(*w, "HAdjuster"), h);
    EXPECT_EQ(BoundsOf(*w, "VAdjuster"), v);

    // 30 moves the horizontal bar up, making the output pane 30 taller; -40 moves the vertical bar
    // left, making the left list 40 narrower.
    w = open({30, -40});
    EXPECT_EQ(BoundsOf(*w, "HAdjuster").y, h.y + 30);
    EXPECT_EQ(BoundsOf(*w, "Output").height, output.height + 30);
    EXPECT_EQ(BoundsOf(*w, "RightList").y, right.y + 30);
    EXPECT_EQ(BoundsOf(*w, "VAdjuster").x, v.x - 40);
    EXPECT_EQ(BoundsOf(*w, "LeftList").width, left.width - 40);
    // Displacement counts from the default layout, so a restored bar reports its stored value and
    // not 0.
    EXPECT_EQ(w->HorizontalBar()->Displacement(), 30);
    EXPECT_EQ(w->VerticalBar()->Displacement(), -40);
}

TEST_F(LayoutWindows, ClosingStoresWhereTheBarsWereDragged) {
    Start();
    adjustWindow *w = Window<adjustWindow>();
    adjusterItem *h = w->HorizontalBar();
    ASSERT_TRUE(h && w->VerticalBar());
    EXPECT_EQ(h->PaneA(), w->FindItem("RightList"));
    EXPECT_EQ(h->PaneB(), w->FindItem("Output"));
    EXPECT_EQ(w->VerticalBar()->PaneA(), w->FindItem("LeftList"));
    // The drag starts 3 units above the bar's lower edge. Only the difference between the points
    // counts: 23 - 3 = 20.
    kitui::Point mid{h->Bounds().width / 2, 3};
    driver->Press(*h, mid);
    driver->MoveTo(*h, {mid.x, mid.y + 20});
    driver->Release(*h, {mid.x, mid.y + 20});
    EXPECT_EQ(h->Displacement(), 20);
    Destroy(w);
    ASSERT_TRUE(Prefs().FindInteger("HAdjuster"));
    EXPECT_EQ(*Prefs().FindInteger("HAdjuster"), 20);
    // A bar that was not dragged still gets an entry, 0, which loads as the default layout.
    EXPECT_EQ(*Prefs().FindInteger("VAdjuster"), 0);
    // And written to the store with the window's other state.
    kit::ResDict written = kit::ReadResourceFile(kit::Path(dir + "/prefs.vr"));
    EXPECT_EQ(written.GetInteger("HAdjuster"), 20);
}

TEST_F(LayoutWindows, TheOutputPaneEndsAboveTheMessageBarOrAtTheWindowsEdge) {
    Start();
    adjustWindow *w = Window<adjustWindow>();
    kitui::Rect shown = BoundsOf(*w, "Output");
    EXPECT_EQ(shown.y, BoundsOf(*w, "Status Bar").Top());
    w->HideMessageBar();
    driver->Pump();
    kitui::Rect hidden = BoundsOf(*w, "Output");
    EXPECT_EQ(hidden.y, 0);
    EXPECT_EQ(hidden.Top(), shown.Top()) << "only the lower edge moves";
    // Resizing runs the layout again, which shows that the pane is now attached to the window's
    // edge and was not just moved there once.
    w->SetClientSize(420, 340);
    driver->Pump();
    EXPECT_EQ(BoundsOf(*w, "Output").y, 0) << "and stays there when the window is resized";
    w->ShowMessageBar();
    driver->Pump();
    EXPECT_EQ(BoundsOf(*w, "Output").y, BoundsOf(*w, "Status Bar").Top());
    w->SetOutputAttachment(3); // no such mode: nothing changes
    EXPECT_EQ(BoundsOf(*w, "Output").y, BoundsOf(*w, "Status Bar").Top());
    // A window loaded while the message bar is stored hidden starts with the pane at the edge.
    Destroy(w);
    w = Window<adjustWindow>();
    // The bar was shown again before the first Destroy, so it comes back shown. Hiding it before
    // the second Destroy is what makes the next window start without it.
    EXPECT_TRUE(w->IsMessageBarShown());
    w->HideMessageBar();
    Destroy(w);
    w = Window<adjustWindow>();
    EXPECT_FALSE(w->IsMessageBarShown());
    EXPECT_EQ(BoundsOf(*w, "Output").y, 0);
}

TEST_F(LayoutWindows, TheRightListShowsTheChildrenOfTheTreesSelection) {
    Start();
    adjustWindow *w = Window<adjustWindow>();
    auto *tree = dynamic_cast<htree *>(w->Tree());
    ASSERT_TRUE(tree && w->RightList() && w->Output());
    auto make = [](const std::string &name, int type) {
        auto *item = new htreeItem;
        item->SetData(name);
        item->SetNodeType(type);
        return item;
    };
    htreeItem *root = make("root", htreeItem::kRootNode);
    tree->InsertItem(nullptr, InsertPosition::Root(), root);
    htreeItem *src = make("src", htreeItem::kBranchNode);
    // A parent goes in before its children, because InsertItem takes the parent item.
    tree->InsertItem(root, InsertPosition::Last(), src);
    for (const char *file : {"a.c", "b.c"})
        tree->InsertItem(src, InsertPosition::Last(), make(file, 3));
    // Expanding the root gives src a row of its own: root is row 0 and src is row 1, the cell
    // selected next.
    tree->Expand(root);
    tree->GetList()->SelectCell({1, 0});
    ruledList *rows = w->RightList()->List();
    // Only the two files are listed, not src itself. The check is fatal because row 0 is
    // dereferenced next.
    ASSERT_EQ(rows->GetList()->RowCount(), 2);
    EXPECT_EQ(rows->RowAt(0)->GetText(), "a.c");
    // The caption ruler spans the window after the rulers are restored.
    w->SetClientSize(500, 300);
    driver->Pump();
    w->RestoreRulers();
    EXPECT_EQ(fakeRuler::CastDown(w->FindItem("Fake ruler"))->RulerItemAt(0).width, 500);
}

} // namespace
} // namespace pwb
