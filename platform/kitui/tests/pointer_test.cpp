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

// An item that writes down what it hears of the pointer.
class PointerLog : public Item {
  public:
    const char *ClassName() const override { return "pointerlog"; }
    void ButtonDown(const PointerEvent &e) override {
        log.push_back(std::string(e.doubleClick ? "double " : "down ") + Where(e));
        if (onDown)
            onDown();
    }
    std::function<void()> onDown;
    void Drag(const PointerEvent &e) override { log.push_back("drag " + Where(e)); }
    void ButtonUp(const PointerEvent &e) override { log.push_back("up " + Where(e)); }
    static std::string Where(const PointerEvent &e) { return std::to_string(e.at.x) + "," + std::to_string(e.at.y); }
    std::vector<std::string> log;
};

class Grab : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        StartWith(R"("Other" = {})");
        dialog = std::make_unique<Dialog>();
        dialog->SetClientSize(200, 100);
        auto a = std::make_unique<PointerLog>();
        a->SetBounds({10, 10, 50, 30});
        left = static_cast<PointerLog *>(dialog->AppendItem(std::move(a)));
        auto b = std::make_unique<PointerLog>();
        b->SetBounds({120, 10, 50, 30});
        right = static_cast<PointerLog *>(dialog->AppendItem(std::move(b)));
        dialog->Open();
        driver->Pump();
    }
    void TearDown() override {
        dialog.reset();
        KitTest::TearDown();
    }
    std::unique_ptr<Dialog> dialog;
    PointerLog *left = nullptr, *right = nullptr;
};

// A press on an item, moves and a release elsewhere (over the other item, below the window): the item
// pressed hears the drag and the release in its own coordinates, the other hears nothing; the pointer
// is free again after the release.
TEST_F(Grab, TheItemPressedHearsTheDragAndTheReleaseWhereverThePointerGoes) {
    struct Case {
        const char *where;
        Point to; // the release, in the left item's coordinates
    } cases[] = {{"over the other item", {125, 15}}, {"beside it", {70, 15}}, {"below the window", {20, -40}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        left->log.clear();
        right->log.clear();
        driver->Press(*left, {5, 5});
        driver->MoveTo(*left, {c.to.x / 2, 5});
        driver->MoveTo(*left, c.to);
        driver->Release(*left, c.to);
        std::string to = std::to_string(c.to.x) + "," + std::to_string(c.to.y);
        EXPECT_EQ(left->log, (std::vector<std::string>{"down 5,5", "drag " + std::to_string(c.to.x / 2) + ",5",
                                                       "drag " + to, "up " + to}));
        EXPECT_TRUE(right->log.empty());
        EXPECT_EQ(wsys::GetCapture(), wsys::Handle(0));
        driver->Click(*right);
        EXPECT_EQ(right->log, (std::vector<std::string>{"down 25,15", "up 25,15"}));
    }
}

TEST_F(Grab, ADoubleClickOnAnItemIsOneDoubleClick) {
    driver->DoubleClick(*left);
    EXPECT_EQ(left->log, (std::vector<std::string>{"down 25,15", "up 25,15", "double 25,15", "up 25,15"}));
}

// A press that opens a modal window: the modal window takes the pointer and the release, so the item
// pressed hears neither the moves nor a release after it; the next click goes where it is.
TEST_F(Grab, APressThatOpensAModalWindowLetsThePointerGo) {
    left->onDown = [&] {
        driver->AnswerWith([&] { driver->Key(wsys::kKeyEnter); });
        Notice("Asked from a press").Process(dialog.get());
    };
    driver->Press(*left, {5, 5});
    EXPECT_EQ(wsys::GetCapture(), wsys::Handle(0));
    driver->MoveTo(*left, {100, 5});
    driver->Click(*right);
    EXPECT_EQ(right->log, (std::vector<std::string>{"down 25,15", "up 25,15"}));
    EXPECT_EQ(left->log, (std::vector<std::string>{"down 5,5"}));
    EXPECT_EQ(wsys::GetCapture(), wsys::Handle(0));
}

} // namespace
} // namespace kitui
