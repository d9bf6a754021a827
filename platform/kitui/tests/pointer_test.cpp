// What a window hears of the pointer over itself and its items, and popup windows, which open without
// taking the activation from the window under them.
#include "platform/kitui/items.h"
#include "platform/kitui/tests/fixture.h"

namespace kitui {
namespace {

constexpr const char *kLayout = R"("Pointer" = {
    "Title" = "Pointer"
    "Size" = ints [200, 100]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "container" "Tag" = "Box" "Rect" = ints [20, 30, 120, 60]
          "ItemList" = { "Objects" = dicts [
            { "Class" = "button" "Tag" = "Inner" "Title" = "Inner" "Rect" = ints [10, 5, 50, 20] } ] } }
    ] }
})";

class Watching : public Dialog {
  public:
    void PointerMoved(Point at) override { moves.push_back(at); }
    void PointerPressed(Point at) override { presses.push_back(at); }
    void Deactivated() override { ++deactivations; }
    std::vector<Point> moves, presses;
    int deactivations = 0;
};

class Pointer : public KitTest {};

TEST_F(Pointer, TheWindowHearsMotionAndPressesOverItselfAndItsItemsInItsOwnCoordinates) {
    StartWith(kLayout);
    auto *w = Load<Watching>("Pointer");
    w->Open();
    driver->Pump();
    Item *inner = driver->FindItem(*w, "Box/Inner");
    ASSERT_TRUE(inner);
    driver->MoveTo(*inner, {3, 4});
    ASSERT_FALSE(w->moves.empty());
    EXPECT_EQ(w->moves.back(), (Point{20 + 10 + 3, 30 + 5 + 4})) << "through the container";
    driver->ClickAt(*w, {150, 90});
    ASSERT_FALSE(w->presses.empty());
    EXPECT_EQ(w->presses.back(), (Point{150, 90}));
    w->presses.clear();
    driver->Click(*inner);
    EXPECT_EQ(w->presses.size(), 1u);

    // A popup opened over the window leaves it active; another window opened takes the activation.
    Window popup(wsys::Kind::kPopup);
    EXPECT_TRUE(popup.IsPopup());
    popup.SetRect({40, 40, 60, 20});
    popup.Open();
    driver->Pump();
    EXPECT_TRUE(popup.IsOpen() && popup.IsShown());
    EXPECT_EQ(wsys::GetActiveWindow(), w->Handle());
    EXPECT_EQ(w->deactivations, 0);
    popup.Close();
    Window other;
    other.Open();
    driver->Pump();
    EXPECT_EQ(w->deactivations, 1);
}

} // namespace
} // namespace kitui
