#include "mapview/pwbmem/memoryview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A unit with one segment per region given as (name, start, end).
struct Map {
    struct Range {
        const char *name, *start, *end;
    };
    explicit Map(std::vector<Range> segments, std::vector<Range> sections = {}) {
        auto *root = new mapEntryOrdered("unit", "0", false, 0);
        for (const Range &r : segments)
            root->AddInRange(new mapEntry(r.name, r.start, r.end, false, 1));
        for (const Range &r : sections)
            root->AddInRange(new mapEntry(r.name, r.start, r.end, false, 2));
        auto *symbol = new mapEntry("sym", "0x80000000", true, 3);
        if (!root->AddInRange(symbol)) // no region of the level holds it
            delete symbol;
        document.SetTree(root);
        document.AddView(&view);
        view.Resize(400, 340); // 300 pixels available between the margins
    }
    void Show(const std::string &name) { document.UpdateAllViews(nullptr, name, false); }
    std::vector<int> stored;
    CMapDoc document;
    CMemoryView view{document, [this](int command) { stored.push_back(command); }};
};

struct Recorder : MapDocView {
    std::vector<std::string> hints;
    void OnUpdate(MapDocView *, const std::string &hint, bool) override { hints.push_back(hint); }
};

} // namespace

TEST(MemoryDiagram, OneRegionFillsTheAvailableHeightInEveryScaleAndZoom) {
    Map map({{"only", "0x80000000", "0x80001000"}});
    for (int command : {kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic}) {
        map.view.OnCommand(command);
        map.Show("unit");
        EXPECT_EQ(map.view.BandHeights(), std::vector<int>{300}) << command;
    }
}

TEST(MemoryDiagram, BandHeightsByScale) {
    struct Case {
        const char *what;
        int scale;
        std::vector<Map::Range> regions;
        std::vector<int> heights;
        std::vector<int> kinds;
    } cases[] = {
        {"fixed: region, gap, region as 2 : 1 : 2", kCommandScaleFixed,
         {{"a", "0x80000000", "0x80000100"}, {"b", "0x80001000", "0x80001100"}}, {120, 60, 120}, {1, 0, 1}},
        {"logarithmic: 1, 10, 100 weigh 1, 2, 3", kCommandScaleLogarithmic,
         {{"a", "0x80000000", "0x80000001"}, {"b", "0x80000001", "0x8000000b"}, {"c", "0x8000000b", "0x8000006f"}},
         {50, 100, 150}, {1, 1, 1}},
        {"touching regions have no gap band", kCommandScaleLinear,
         {{"a", "0x80000000", "0x80000100"}, {"b", "0x80000100", "0x80000300"}}, {100, 200}, {1, 1}},
        {"a size-0 region counts as 1", kCommandScaleLinear,
         {{"a", "0x80000000", "0x80000000"}, {"b", "0x80000000", "0x80000010"}}, {24, 384}, {1, 1}},
    };
    for (const Case &c : cases) {
        Map map(c.regions);
        map.view.OnCommand(c.scale);
        map.Show("unit");
        EXPECT_EQ(map.view.BandHeights(), c.heights) << c.what;
        EXPECT_EQ(map.view.BandKinds(), c.kinds) << c.what;
    }
}

TEST(MemoryDiagram, ATinyRegionGetsTheMinimumHeightAndTheBarGrows) {
    Map map({{"tiny", "0x80000000", "0x80000001"}, {"huge", "0x80000001", "0x80100001"}});
    map.view.OnCommand(kCommandScaleLinear);
    map.Show("unit");
    ASSERT_EQ(map.view.BandHeights().size(), 2u);
    EXPECT_EQ(map.view.BandHeights()[0], 24);
    map.view.Paint(16, 8);
    EXPECT_GT(map.view.TotalHeight(), 300);
}

TEST(MemoryDiagram, ZoomStopsAtOneAndBeforeOverflow) {
    Map map({{"a", "0x80000000", "0x80000100"}, {"b", "0x80001000", "0x80001100"}});
    map.Show("unit");
    map.view.OnCommand(kCommandZoomOut);
    EXPECT_EQ(map.view.Zoom(), 1);
    map.view.OnCommand(kCommandZoomIn);
    EXPECT_EQ(map.view.Zoom(), 2);
    EXPECT_EQ(map.view.BandHeights(), (std::vector<int>{240, 120, 240}));
    for (int i = 0; i < 64; ++i)
        map.view.OnCommand(kCommandZoomIn);
    for (int height : map.view.BandHeights())
        EXPECT_GT(height, 0);
    EXPECT_LT(map.view.Zoom(), 1 << 30);
    EXPECT_TRUE(map.stored.empty()); // zoom is not a setting
}

TEST(MemoryDiagram, PaintingGeometryAndLabels) {
    Map map({{"a", "0x80000000", "0x80000100"}, {"b", "0x80001000", "0x80001100"}});
    map.Show("unit");
    std::vector<DiagramOp> ops = map.view.Paint(16, 8); // minimum band 24, labels 120 wide
    int x = (400 - 200 - 120 - 10) / 2;
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].outline, (DiagramRect{x, 20, x + 200, 140}));
    EXPECT_EQ(ops[0].inside, (DiagramRect{x + 3, 23, x + 197, 137}));
    std::vector<std::string> labels;
    for (const DiagramOp &op : ops)
        if (op.kind == DiagramOp::Label)
            labels.push_back(op.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"0x80000000", "0x80000100", "0x80001000", "0x80001100"}));
    EXPECT_EQ(ops[2].outline, (DiagramRect{x + 210, 13, x + 200 + 120, 27}));
    EXPECT_EQ(ops[3].colour, (DiagramColour{0, 150, 200})); // the gap band
    EXPECT_EQ(map.view.TotalWidth(), 200 + 120 + x + 10);
    EXPECT_EQ(map.view.ScrollRange(), (std::pair<int, int>{map.view.TotalWidth(), 300 + 40}));
}

// In a pane too narrow for the 200-pixel bar and its labels (the viewer's column at first start) the
// bar narrows so that the labels end inside the pane; never below its least width.
TEST(MemoryDiagram, ANarrowPaneNarrowsTheBarToKeepTheLabelsInside) {
    struct Case {
        int paneWidth, averageWidth, barWidth;
    } cases[] = {
        {192, 5, 192 - 75 - 16}, // labels 75 wide
        {192, 6, 192 - 90 - 16},
        {336, 8, 200},           // just room for all of it
        {100, 8, 64},            // the least bar: the labels need the scroll bar
    };
    for (const Case &c : cases) {
        Map map({{"a", "0x80000000", "0x80000100"}, {"b", "0x80001000", "0x80001100"}});
        map.view.Resize(c.paneWidth, 340);
        map.Show("unit");
        std::vector<DiagramOp> ops = map.view.Paint(16, c.averageWidth);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(map.view.BarWidth(), c.barWidth) << c.paneWidth << "/" << c.averageWidth;
        EXPECT_EQ(ops[0].outline.right - ops[0].outline.left, c.barWidth) << c.paneWidth;
        int rightmost = 0;
        for (const DiagramOp &op : ops)
            if (op.kind == DiagramOp::Label)
                rightmost = std::max(rightmost, op.outline.right);
        if (c.barWidth > CMemoryView::kMinimumBarWidth) {
            EXPECT_LE(rightmost, c.paneWidth) << c.paneWidth << "/" << c.averageWidth;
            EXPECT_LE(map.view.TotalWidth(), c.paneWidth);
        } else {
            EXPECT_GT(map.view.TotalWidth(), c.paneWidth);
        }
    }
}

TEST(MemoryDiagram, ClicksSelectRegionsAndBroadcastTheirNames) {
    Map map({{"a", "0x80000000", "0x80000100"}, {"b", "0x80001000", "0x80001100"}});
    Recorder recorder;
    map.document.AddView(&recorder);
    map.Show("unit");
    recorder.hints.clear();
    map.view.OnMousePress(100, 100, 0, 0); // before painting nothing is drawn: nothing found
    EXPECT_TRUE(recorder.hints.empty());
    map.view.Paint(16, 8);
    int x = (400 - 200 - 120 - 10) / 2;
    map.view.OnMousePress(x, 100, 0, 0); // on the outline's edge: outside
    EXPECT_TRUE(recorder.hints.empty());
    map.view.OnMousePress(x + 10, 150, 0, 100); // scrolled: the second region (200 to 320)
    EXPECT_EQ(recorder.hints, std::vector<std::string>{"b"});
    EXPECT_EQ(map.view.SelectedRegionName(), "b");
    map.view.OnMousePress(x + 10, 250, 0, 0); // the selected region again: nothing
    EXPECT_EQ(recorder.hints.size(), 1u);
}

TEST(MemoryDiagram, UpdatesByLevel) {
    Map map({{"code", "0x80000000", "0x80001000"}, {"data", "0x80002000", "0x80003000"}},
            {{"text", "0x80000000", "0x80000800"}, {"rodata", "0x80000800", "0x80001000"}});
    map.Show("code");
    ASSERT_EQ(map.view.Regions().size(), 2u);
    EXPECT_EQ(map.view.Regions()[0].name, "text");
    map.Show("rodata"); // level 2: its siblings, itself highlighted
    EXPECT_EQ(map.view.SelectedRegionName(), "rodata");
    EXPECT_TRUE(map.view.Regions()[1].highlighted);
    map.Show("sym"); // a symbol changes nothing
    EXPECT_EQ(map.view.SelectedRegionName(), "rodata");
    map.document.SetTree(nullptr);
    map.Show("");
    EXPECT_FALSE(map.view.HasContent());
}

TEST(MemoryDiagram, ScaleCommandsAreStoredAndOthersKeepTheScale) {
    Map map({{"a", "0x80000000", "0x80000100"}});
    map.view.OnCommand(kCommandScaleLogarithmic);
    map.view.OnCommand(0);
    EXPECT_EQ(map.view.CurrentScale(), CMemoryView::Logarithmic);
    EXPECT_EQ(map.stored, (std::vector<int>{kCommandScaleLogarithmic, 0}));
}

namespace {

std::vector<std::string> LabelTexts(const std::vector<DiagramOp> &ops) {
    std::vector<std::string> labels;
    for (const DiagramOp &op : ops)
        if (op.kind == DiagramOp::Label)
            labels.push_back(op.text);
    return labels;
}

} // namespace

// Ends are 64-bit numbers in every scale: a region reaching the top of the 32-bit space ends at
// 0x100000000 (as the tree says), and sections listed with that one before one below it get no gap
// band from a wrapped end.
TEST(MemoryDiagram, TheTopOfTheAddressSpaceEndsAt0x100000000) {
    struct Case {
        const char *what;
        std::vector<Map::Range> regions;
        std::vector<int> kinds;
        std::vector<std::string> labels;
    } cases[] = {
        {"the top, then below", {{"top", "0xfffff000", "0x100000000"}, {"low", "0x1000", "0x2000"}}, {1, 0, 1},
         {"0x1000", "0x2000", "0xfffff000", "0x100000000"}},
        {"below, then the top", {{"low", "0x1000", "0x2000"}, {"top", "0xfffff000", "0x100000000"}}, {1, 0, 1},
         {"0x1000", "0x2000", "0xfffff000", "0x100000000"}},
    };
    for (int scale : {kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " scale " + std::to_string(scale));
            Map map({{"seg", "0x0", "0x100000000"}}, c.regions);
            map.view.OnCommand(scale);
            map.Show("seg");
            EXPECT_EQ(map.view.BandKinds(), c.kinds);
            std::vector<std::string> labels = LabelTexts(map.view.Paint(16, 8));
            EXPECT_EQ(labels, c.labels);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), "0"), 0);
        }
}

// Linear scale, regions of a byte beside gaps of gigabytes: every region is drawn at least as high as a
// band may be, one below the other, inside the scroll range, where the End key and the scroll bar reach.
TEST(MemoryDiagram, RegionsAfterAHugeGapStayWithinTheScrollRange) {
    Map map({{"a", "0x0", "0x1"}, {"b", "0x10", "0x11"}, {"c", "0xfffffff0", "0xfffffff1"},
             {"d", "0xfffffffe", "0xffffffff"}});
    map.view.OnCommand(kCommandScaleLinear);
    map.Show("unit");
    map.view.Paint(16, 8);
    ASSERT_TRUE(map.view.ScrollRange());
    const int range = map.view.ScrollRange()->second;
    EXPECT_LE(range, CMemoryView::kMaximumBarHeight + 2 * CMemoryView::kMargin);
    int previousBottom = 0;
    for (const CMemoryView::Region &region : map.view.Regions()) {
        SCOPED_TRACE(region.name);
        ASSERT_TRUE(region.outline);
        EXPECT_GE(region.outline->bottom - region.outline->top, 24);
        EXPECT_GE(region.outline->top, previousBottom);
        EXPECT_LE(region.outline->bottom + CMemoryView::kMargin, range);
        previousBottom = region.outline->bottom;
    }
    // The small gaps keep their proportion to the regions; only the huge one gave up height.
    const std::vector<int> &heights = map.view.BandHeights();
    ASSERT_EQ(heights.size(), 7u);
    EXPECT_EQ(heights[1], 15 * 24);
    EXPECT_EQ(heights[5], 13 * 24);
    // Zoomed in, the regions are still inside the range.
    map.view.OnCommand(kCommandZoomIn);
    map.view.Paint(16, 8);
    EXPECT_LE(map.view.Regions().back().outline->bottom + CMemoryView::kMargin, map.view.ScrollRange()->second);
}

// A level whose map lists its regions out of address order is drawn in address order: each label at
// its own region's edge, every gap drawn with the end before it, the last end at the bottom; a click
// and a highlight still name the region's own entry.
TEST(MemoryDiagram, RegionsListedOutOfOrderAreDrawnInAddressOrderWithEveryGap) {
    for (int scale : {kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic}) {
        SCOPED_TRACE(scale);
        Map map({{"seg", "0x40000000", "0x40010000"}},
                {{"sdata", "0x40008000", "0x40010000"}, {"data", "0x40000000", "0x40001000"}});
        map.view.OnCommand(scale);
        map.Show("seg");
        EXPECT_EQ(map.view.BandKinds(), (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(LabelTexts(map.view.Paint(16, 8)),
                  (std::vector<std::string>{"0x40000000", "0x40001000", "0x40008000", "0x40010000"}));
        ASSERT_EQ(map.view.Regions().size(), 2u);
        EXPECT_EQ(map.view.Regions()[0].name, "data");
        EXPECT_EQ(map.view.Regions()[1].name, "sdata");
        EXPECT_EQ(map.view.Regions()[1].start, 0x40008000u);
        EXPECT_EQ(map.view.Regions()[1].entry->GetName(), std::string("sdata"));
        // Showing a region highlights it in its place in address order.
        map.Show("sdata");
        EXPECT_EQ(map.view.SelectedRegionName(), "sdata");
    }
}

// Address labels never overlap: at the least band heights (a gap of the fixed scale is half a
// region's least height) and with a font taller than the 14-pixel label, a label whose line would
// cover the one above it is left out.
TEST(MemoryDiagram, AddressLabelsThatDoNotFitAreLeftOutNeverDrawnOverAnother) {
    for (int characterHeight : {16, 24, 40})
        for (int scale : {kCommandScaleFixed, kCommandScaleLinear, kCommandScaleLogarithmic}) {
            SCOPED_TRACE("font " + std::to_string(characterHeight) + " scale " + std::to_string(scale));
            Map map({{"a", "0x1000", "0x2000"}, {"b", "0x3000", "0x3010"}, {"c", "0x8000", "0x9000"},
                     {"d", "0x9000", "0x9001"}, {"e", "0x40000000", "0x40000004"}});
            map.view.Resize(400, 120); // every band at its least height
            map.view.OnCommand(scale);
            map.view.Paint(characterHeight, 8); // measures the font: the least band height follows it
            map.Show("unit");
            std::vector<DiagramOp> ops = map.view.Paint(characterHeight, 8);
            // Each label's text: a line of the font (at least the 14-pixel label) centred on its edge.
            int line = std::max(14, characterHeight);
            std::vector<std::pair<int, int>> drawn;
            for (const DiagramOp &op : ops)
                if (op.kind == DiagramOp::Label) {
                    int edge = (op.outline.top + op.outline.bottom) / 2;
                    std::pair<int, int> text{edge - line / 2, edge - line / 2 + line};
                    for (auto [top, bottom] : drawn)
                        EXPECT_TRUE(text.first >= bottom || text.second <= top)
                            << op.text << " overlaps a label above it";
                    drawn.push_back(text);
                }
            EXPECT_GE(drawn.size(), 3u);
        }
}
