// The memory map viewer's diagram: one level of the map drawn as a vertical bar of bands, one per
// region (the segments of the unit, or the sections and regions of a segment) and one per gap
// between regions, each region labelled with its name and addresses. Band heights follow a fixed,
// linear or logarithmic scale. The layout and the drawing are computed here as numbers and a list
// of drawing operations; the window layer carries them out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mapview/mapdoc.h"

struct DiagramRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const DiagramRect &) const = default;
    // Whether the point lies inside, every edge excluded.
    bool HoldsStrictly(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
};

struct DiagramColour {
    int red = 255, green = 255, blue = 255;
    bool operator==(const DiagramColour &) const = default;
};

// One drawing operation: an outlined band filled with a colour, a name centred in a rectangle, or
// an address label (a white rectangle with the text left-aligned and centred vertically).
struct DiagramOp {
    enum Kind { Band, Name, Label } kind = Band;
    DiagramRect outline; // Band: the outline; Name and Label: the text's rectangle
    DiagramRect inside;  // Band only
    DiagramColour colour;
    std::string text;
};

enum DiagramCommand {
    kCommandScaleFixed = 32772,
    kCommandScaleLinear = 32773,
    kCommandScaleLogarithmic = 32774,
    kCommandZoomOut = 32775,
    kCommandZoomIn = 32776,
};

class CMemoryView : public MapDocView {
  public:
    struct Region {
        // Ends are computed in 64 bits: a region that reaches the top of the 32-bit space ends at
        // 0x100000000, not at 0.
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::uint64_t End() const { return start + size; }
        std::string name;
        mapEntry *entry = nullptr; // the entry it shows (names need not be unique)
        std::optional<DiagramRect> outline; // none until first drawn
        std::optional<DiagramRect> inside;
        bool highlighted = false;
    };
    enum Scale { Fixed = 0, Linear = 1, Logarithmic = 2 };

    static constexpr int kMargin = 20;
    static constexpr int kInset = 3;
    static constexpr int kBarWidth = 200;
    // A pane narrower than the bar and its address labels (the viewer's column is 192 pixels wide
    // at first) gets a narrower bar, down to this width, so that the labels stay inside it.
    static constexpr int kMinimumBarWidth = 64;
    // The bar's bands together are at most this high at zoom 1: a gap of gigabytes beside regions of
    // a byte (linear scale) would otherwise push the regions after it past what a scroll bar and the
    // End key reach. Only the tallest bands give up height, down to the same height.
    static constexpr int kMaximumBarHeight = 1 << 20;

    // `storeScale` keeps a scale command's id in the program's settings.
    CMemoryView(CMapDoc &document, std::function<void(int command)> storeScale)
        : document_(document), storeScale_(std::move(storeScale)) {}

    void OnUpdate(MapDocView *sender, const std::string &hint, bool rebuild) override;

    // The view's client area changed: lay out again.
    void Resize(int width, int height);
    // Zoom and scale commands.
    void OnCommand(int command);
    // Draws with the font's character height and average width: the operations in order, and the
    // scroll range (none while no level is shown).
    std::vector<DiagramOp> Paint(int characterHeight, int averageCharacterWidth);
    // A left button press at a point of the client area, with the scroll position.
    void OnMousePress(int x, int y, int scrollX, int scrollY);
    // Highlights a region and tells the other views, as a press on it does (nothing for the region
    // already highlighted or an index outside the regions).
    void SelectRegion(int index);
    // The keys' Up and Down: the region after (down) or before the highlighted one, the first or the
    // last when none is highlighted; the ends stay where they are.
    void SelectNextRegion(bool down);
    // The index of the highlighted region, or -1.
    int SelectedRegion() const { return selected_; }

    // The name of the highlighted region, or the empty text.
    std::string SelectedRegionName() const;
    // The entry of the highlighted region, or none.
    mapEntry *SelectedRegionEntry() const;
    bool HasContent() const { return content_; }
    Scale CurrentScale() const { return scale_; }
    int Zoom() const { return zoom_; }
    const std::vector<Region> &Regions() const { return regions_; }
    const std::vector<int> &BandHeights() const { return heights_; }
    const std::vector<int> &BandKinds() const { return kinds_; }
    int TotalHeight() const { return totalHeight_; }
    int TotalWidth() const { return totalWidth_; }
    // The bar's width as last drawn.
    int BarWidth() const { return barWidth_; }
    int MinimumBandHeight() const { return minimumBandHeight_; }
    std::optional<std::pair<int, int>> ScrollRange() const { return scrollRange_; }
    // How often the view asked to be redrawn (invalidated, or drawn at once).
    int Redraws() const { return redraws_; }

  private:
    void Empty();
    void ShowChildren(mapEntry *entry, mapEntry *highlight);
    void Layout();

    CMapDoc &document_;
    std::function<void(int)> storeScale_;
    std::vector<Region> regions_;
    int selected_ = -1;
    bool content_ = false;
    int minimumBandHeight_ = 24;
    int labelWidth_ = 120;
    int totalHeight_ = 0;
    int totalWidth_ = 0;
    int barWidth_ = kBarWidth;
    Scale scale_ = Fixed;
    int zoom_ = 1;
    std::vector<int> heights_;
    std::vector<int> kinds_; // 1 region, 0 gap
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    bool resized_ = false;
    std::optional<std::pair<int, int>> scrollRange_;
    int redraws_ = 0;
};
