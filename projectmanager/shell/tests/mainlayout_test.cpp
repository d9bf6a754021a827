// The main window's pane pieces: the right list following the left tree's selection (also after a
// removal, once it is done), and the caption ruler spanning the window's width.
#include "projectmanager/shell/mainlayout.h"

#include "platform/kitui/tests/fixture.h"
#include "projectmanager/widgets/containers.h"

namespace pwb {
namespace {

constexpr const char *kLayout = R"("Panes" = {
    "Title" = "Panes"
    "Size" = ints [400, 300]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "htree" "Tag" = "LeftList" "Rect" = ints [0, 0, 150, 280] "Stretch" = ints [5] },
        { "Class" = "listRulerItem" "Tag" = "RightList" "Rect" = ints [150, 0, 250, 280] "Stretch" = ints [1, 5]
          "ItemList" = { "Objects" = dicts [
            { "Class" = "listRuler" "Tag" = "Ruler" "Rect" = ints [0, 260, 250, 20] "Stretch" = ints [1, 4]
              "Items" = dicts [ { "Tag" = "File item" "Title" = "File" "Position" = 0 "Width" = 150 } ] },
            { "Class" = "ruledList" "Tag" = "Ruledlist" "Rect" = ints [0, 0, 250, 260] "Stretch" = ints [1, 5] } ] } },
        { "Class" = "fakeRuler" "Tag" = "Fake ruler" "Rect" = ints [0, 280, 400, 20] "Stretch" = ints [1, 4]
          "Items" = dicts [ { "Tag" = "Caption" "Title" = "Project" "Position" = 0 "Width" = 10 "MinimumWidth" = 120 } ] }
    ] }
})";

class MainLayout : public kitui::KitTest {
  protected:
    void SetUp() override {
        kitui::KitTest::SetUp();
        RegisterWidgetKinds();
        fakeRuler::CreateRegistered();
        kitui::KindRegistry::Register<htree>("htree");
        StartWith(kLayout);
        auto dialog = std::make_unique<kitui::Dialog>();
        left = dialog->RequestSubLoad<htree>(kit::Name("LeftList"));
        dialog->Load(kitui::FindLayout(app->Resources(), "Panes"), "Panes");
        window = dialog.get();
        windows.push_back(std::move(dialog));
        right = listRulerItem::CastDown(window->FindItem("RightList"));
        caption = fakeRuler::CastDown(window->FindItem("Fake ruler"));
        ASSERT_TRUE(right && caption);
        // Two folders with two and three files.
        auto make = [](const std::string &name, int type) {
            auto *item = new htreeItem;
            item->SetData(name);
            item->SetNodeType(type);
            return item;
        };
        root = make("root", htreeItem::kRootNode);
        left->InsertItem(nullptr, InsertPosition::Root(), root);
        for (const char *folder : {"src", "inc"}) {
            htreeItem *f = make(folder, htreeItem::kBranchNode);
            left->InsertItem(root, InsertPosition::Last(), f);
            for (int i = 0; i < (std::string(folder) == "src" ? 3 : 2); ++i)
                left->InsertItem(f, InsertPosition::Last(), make(std::string(folder) + std::to_string(i), 3));
        }
        left->Expand(root);
        left->GetList()->InstallObserver(std::make_unique<rightHtreeObserver>(left, right));
        window->Open();
        driver->Pump();
    }
    std::vector<std::string> RightRows() {
        std::vector<std::string> rows;
        for (int r = 0; r < right->List()->GetList()->RowCount(); ++r)
            rows.push_back(right->List()->RowAt(r)->GetText());
        return rows;
    }
    void Select(const std::string &name) {
        for (int r = 0; r < left->TreeList()->RowCount(); ++r)
            if (left->TreeList()->GetItem(r)->GetData() == name)
                left->GetList()->SelectCell({r, 0});
    }
    htreeItem *Child(const std::string &name) {
        for (htreeItem *c = root->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->GetData() == name)
                return c;
        return nullptr;
    }

    kitui::Dialog *window = nullptr;
    htree *left = nullptr;
    listRulerItem *right = nullptr;
    fakeRuler *caption = nullptr;
    htreeItem *root = nullptr;
};

TEST_F(MainLayout, TheRightListFollowsTheLeftSelectionAlsoAfterARemoval) {
    Select("src");
    EXPECT_EQ(RightRows(), (std::vector<std::string>{"src0", "src1", "src2"}));
    Select("inc");
    EXPECT_EQ(RightRows(), (std::vector<std::string>{"inc0", "inc1"}));
    // The selected folder removed: the right list is refreshed once the removal is done, for the
    // selection as it then stands (none).
    left->RemoveItem(Child("inc"));
    EXPECT_EQ(RightRows(), (std::vector<std::string>{"inc0", "inc1"})) << "not yet";
    EXPECT_TRUE(app->Loop().HasPostedEvents());
    driver->Pump();
    EXPECT_EQ(left->GetSelectedItem(), nullptr);
    EXPECT_TRUE(RightRows().empty());
    Select("src");
    EXPECT_EQ(RightRows().size(), 3u);
    // An emptied left list posts nothing.
    left->RemoveItem(root);
    root = nullptr;
    EXPECT_EQ(left->GetList()->RowCount(), 0);
    EXPECT_FALSE(app->Loop().HasPostedEvents());
}

// Rows inserted in the left list (an item added under the selection, a folder expanded, an import
// adding thousands) refresh the right list once the change is done: the
// right list then shows the selection's children as they stand.
TEST_F(MainLayout, InsertionsRefreshTheRightListOnceTheyAreDone) {
    Select("src");
    ASSERT_EQ(RightRows().size(), 3u);
    htreeItem *src = Child("src");
    left->Expand(src);
    driver->Pump();
    for (int i = 0; i < 200; ++i) {
        auto *item = new htreeItem;
        item->SetData("new" + std::to_string(i));
        item->SetNodeType(3);
        left->InsertItem(src, InsertPosition::Last(), item);
    }
    EXPECT_EQ(RightRows().size(), 3u) << "not yet";
    ASSERT_TRUE(app->Loop().HasPostedEvents());
    app->Loop().ProcessPending();
    EXPECT_FALSE(app->Loop().HasPostedEvents());
    std::vector<std::string> rows = RightRows();
    ASSERT_EQ(rows.size(), 203u);
    EXPECT_EQ(rows.back(), "new199");
}

TEST_F(MainLayout, TheCaptionSpansTheWindowAndStopsAtItsMinimum) {
    const kitui::RulerItem &item = caption->RulerItemAt(0);
    EXPECT_FALSE(item.highlight);
    EXPECT_EQ(item.position, 0);
    EXPECT_EQ(item.width, 400) << "the loaded width gives way to the ruler's";
    window->SetClientSize(520, 300);
    driver->Pump();
    EXPECT_EQ(caption->RulerItemAt(0).width, 520);
    // The caption's own minimum, in a window narrower than its layout holds.
    wsys::SetMinimumSize(window->Handle(), 0, 0);
    window->SetClientSize(90, 300);
    driver->Pump();
    EXPECT_EQ(caption->RulerItemAt(0).width, 120) << "never below the item's minimum";
    window->SetClientSize(300, 300);
    driver->Pump();
    caption->FitToWidth();
    EXPECT_EQ(caption->RulerItemAt(0).width, 300);
}

} // namespace
} // namespace pwb
