// The spring layout: hosts, the changes the program makes to their solutions, and the rectangles
// that result.
#include "platform/kit/exceptions.h"
#include "platform/kitui/springs.h"

#include <gtest/gtest.h>

#include <functional>

namespace kitui {

void PrintTo(const Rect &r, std::ostream *os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }

namespace {

// A host of 400 x 300 with a tree above an output pane above a message bar (kit coordinates: y up),
// all three attached as a main window attaches them.
SpringDomain MainWindowLayout() {
    // 0: the bar, 20 high along the bottom; 1: the output pane above it; 2: the tree at the top.
    SpringDomain d = SpringSolution::FromRects({{0, 0, 400, 20}, {0, 20, 400, 100}, {0, 124, 400, 176}}, 400, 300)
                         .Edit();
    // The bar keeps its height at the bottom edge.
    d.SetStretches(0, 4, false);
    d.SetStretches(0, 7, true);
    d.SetStretches(0, 3, false);
    d.SetStretches(0, 1, true);
    // The pane sits on the bar's top edge and stretches; the tree above it stretches as well.
    d.Attach(1, 4, 0, kEdgeTop, 0);
    d.SetStretches(1, 4, false);
    d.Attach(1, 7, 2, kEdgeBottom, 4);
    d.SetStretches(1, 5, true);
    d.SetStretches(1, 3, false);
    d.SetStretches(1, 1, true);
    d.Attach(2, 4, 1, kEdgeTop, 4);
    d.SetStretches(2, 4, false);
    d.SetStretches(2, 5, true);
    d.SetStretches(2, 3, false);
    d.SetStretches(2, 1, true);
    return d;
}

struct Case {
    const char *what;
    std::function<SpringDomain()> make;
    std::function<void(SpringDomain &)> change; // may be empty
    int width, height;
    std::vector<Rect> expected;
};

TEST(Springs, HostsAndChangesGiveTheirRectangles) {
    const Case cases[] = {
        {"as loaded", MainWindowLayout, nullptr, 400, 300,
         {{0, 0, 400, 20}, {0, 20, 400, 100}, {0, 124, 400, 176}}},
        {"a taller host stretches the pane and the tree by their heights", MainWindowLayout, nullptr, 400, 576,
         {{0, 0, 400, 20}, {0, 20, 400, 200}, {0, 224, 400, 352}}},
        {"the pane attached at 4 to the host's edge 4 reaches the lower edge", MainWindowLayout,
         [](SpringDomain &d) { d.Attach(1, 4, kNoObject, kEdgeBottom); }, 400, 300,
         // The chain from the lower edge through pane and tree shares the bar's 20 pixels by height.
         {{0, 0, 400, 20}, {0, 0, 400, 107}, {0, 111, 400, 189}}},
        {"and attached back to the bar's edge 6 it sits on the bar again", MainWindowLayout,
         [](SpringDomain &d) {
             d.Attach(1, 4, kNoObject, kEdgeBottom);
             d.Attach(1, 4, 0, kEdgeTop);
         },
         400, 300, {{0, 0, 400, 20}, {0, 20, 400, 100}, {0, 124, 400, 176}}},
        {"a fixed base on the splitter gap moves the boundary between two stretching panes",
         MainWindowLayout, [](SpringDomain &d) { d.SetFixedBase(2, 4, d.Base(2, 4) + 50); }, 400, 300,
         // The gap grows by 50; pane and tree give it up in proportion to their heights.
         {{0, 0, 400, 20}, {0, 20, 400, 82}, {0, 156, 400, 144}}},
        {"a fixed height on connection 5", MainWindowLayout, [](SpringDomain &d) { d.SetFixedBase(0, 5, 32); },
         400, 300, {{0, 0, 400, 32}, {0, 32, 400, 96}, {0, 132, 400, 168}}},
    };
    for (const Case &c : cases) {
        SpringDomain d = c.make();
        if (c.change)
            c.change(d);
        EXPECT_EQ(d.Compile().Solve(c.width, c.height), c.expected) << c.what;
    }
}

// A container fitted into its host as the list windows fit theirs: its gaps to the host are fixed at
// 0, its sizes fixed at 0 and stretching.
TEST(Springs, AContainerWithFixedMarginsFollowsItsHostThroughResizes) {
    SpringDomain d = SpringSolution::FromRects({{10, 10, 50, 50}}, 200, 100).Edit();
    for (int c : {0, 3, 4, 7}) {
        d.Attach(0, c, kNoObject, c == 0 ? kEdgeLeft : c == 3 ? kEdgeRight : c == 4 ? kEdgeBottom : kEdgeTop);
        d.SetFixedBase(0, c, 0);
        d.SetStretches(0, c, false);
    }
    for (int c : {1, 2, 5, 6}) {
        d.SetFixedBase(0, c, 0);
        d.SetStretches(0, c, true);
    }
    SpringSolution s = d.Compile();
    EXPECT_EQ(s.Solve(200, 100), (std::vector<Rect>{{0, 0, 200, 100}}));
    EXPECT_EQ(s.Solve(640, 480), (std::vector<Rect>{{0, 0, 640, 480}}));
    EXPECT_EQ(s.Solve(90, 30), (std::vector<Rect>{{0, 0, 90, 30}}));
}

TEST(Springs, ItemsStayAtTheUpperLeftByDefault) {
    SpringSolution s = SpringSolution::FromRects({{10, 60, 30, 20}}, 100, 100);
    EXPECT_EQ(s.Solve(200, 150), (std::vector<Rect>{{10, 110, 30, 20}}));
}

TEST(Springs, CompileRefusesCirclesAndEdgesOfTheOtherAxis) {
    SpringDomain circle = SpringSolution::FromRects({{0, 0, 10, 10}, {20, 0, 10, 10}}, 100, 100).Edit();
    circle.Attach(0, 0, 1, kEdgeRight);
    circle.Attach(1, 0, 0, kEdgeRight);
    EXPECT_THROW(circle.Compile(), kit::ArgumentError);
    SpringDomain d = SpringSolution::FromRects({{0, 0, 10, 10}}, 100, 100).Edit();
    EXPECT_THROW(d.Attach(0, 4, kNoObject, kEdgeLeft), kit::ArgumentError);
    EXPECT_THROW(d.Attach(0, 0, 3, kEdgeLeft), kit::ArgumentError);
    EXPECT_THROW(d.SetFixedBase(1, 0, 5), kit::ArgumentError);
}

} // namespace
} // namespace kitui
