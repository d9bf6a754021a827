#include "mapview/pwbmem/memoryview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr DiagramColour kWhite{255, 255, 255};
constexpr DiagramColour kGap{0, 150, 200};
constexpr DiagramColour kHighlight{0, 200, 150};

// Coordinates are computed wide and kept within the 32-bit range a window takes.
int Clamp(std::int64_t value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string AddressText(std::uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(address));
    return text;
}

// An entry's address as a number: the 64-bit value of its text (an end may be 0x100000000), or, for
// a text that writes no number, what a hexadecimal reading of it gives.
std::uint64_t AddressNumber(const char *text) { return AddressValue(text).value_or(ReadHexAddress(text)); }

// Lowers the tallest heights to one common height so that all of them together are at most `limit`;
// no height goes below `least` (nor below where it was).
void HoldTotalHeight(std::vector<double> &heights, double limit, double least) {
    double total = 0;
    for (double h : heights)
        total += h;
    if (total <= limit)
        return;
    std::vector<double> sorted = heights;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    // Heights sorted[0..i) are cut to `cap`; the rest stay as they are.
    double rest = total, cap = sorted.front();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        rest -= sorted[i];
        double next = i + 1 < sorted.size() ? sorted[i + 1] : 0;
        double candidate = (limit - rest) / static_cast<double>(i + 1);
        if (candidate >= next) {
            cap = candidate;
            break;
        }
        cap = next;
    }
    cap = std::max(cap, least);
    for (double &h : heights)
        h = std::min(h, cap);
}

// The address labels of a paint, top to bottom. A label's text takes a line of the font, centred on
// its edge: a label whose line would cover part of the one above it (edges closer than a line, as
// at a small gap band of the fixed scale) is left out.
class Labels {
  public:
    Labels(std::vector<DiagramOp> &ops, int labelWidth, int characterHeight)
        : ops_(ops), labelWidth_(labelWidth), line_(std::max(14, characterHeight)) {}
    // The label of an address: a white rectangle 14 pixels high, centred vertically on the edge at
    // `y`, right of the bar.
    void Add(const DiagramRect &outline, int y, std::uint64_t address) {
        std::int64_t top = std::int64_t{y} - line_ / 2;
        if (lastBottom_ && top < *lastBottom_)
            return;
        lastBottom_ = top + line_;
        DiagramOp op;
        op.kind = DiagramOp::Label;
        op.outline = {Clamp(std::int64_t{outline.right} + 10), Clamp(std::int64_t{y} - 7),
                      Clamp(std::int64_t{outline.right} + labelWidth_), Clamp(std::int64_t{y} + 7)};
        op.colour = kWhite;
        op.text = AddressText(address);
        ops_.push_back(std::move(op));
    }

  private:
    std::vector<DiagramOp> &ops_;
    int labelWidth_, line_;
    std::optional<std::int64_t> lastBottom_;
};

} // namespace

void CMemoryView::Empty() {
    regions_.clear();
    selected_ = -1;
    zoom_ = 1;
    heights_.clear();
    kinds_.clear();
    content_ = false;
}

void CMemoryView::ShowChildren(mapEntry *entry, mapEntry *highlight) {
    Empty();
    for (mapEntry *child = entry->GetChild(); child; child = child->GetSibling()) {
        Region region;
        region.start = AddressNumber(child->GetAddress());
        std::uint64_t end = AddressNumber(child->GetEndAddress());
        region.size = end > region.start ? end - region.start : 0;
        region.name = child->GetName() ? child->GetName() : "";
        region.entry = child;
        region.highlighted = child == highlight;
        regions_.push_back(std::move(region));
    }
    // A map may list a level's regions in any order: the bar runs in address order, so that every
    // label stands at its own edge and every gap between them is drawn.
    std::stable_sort(regions_.begin(), regions_.end(),
                     [](const Region &a, const Region &b) { return a.start < b.start; });
    for (std::size_t i = 0; i < regions_.size(); ++i)
        if (regions_[i].highlighted)
            selected_ = static_cast<int>(i);
    content_ = true;
}

void CMemoryView::OnUpdate(MapDocView *sender, const std::string &hint, bool) {
    if (sender == this)
        return;
    if (!sender && !document_.Root()) {
        Empty();
        ++redraws_;
        return;
    }
    if (mapEntry *entry = document_.HintEntry(hint)) {
        bool shown = true;
        if (entry->GetLevel() == 0 || entry->GetLevel() == 1)
            ShowChildren(entry, nullptr);
        else if (entry->GetLevel() == 2 && entry->GetParent())
            ShowChildren(entry->GetParent(), entry);
        else
            shown = false;
        if (shown)
            Layout();
    }
    ++redraws_;
}

void CMemoryView::Resize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    Layout();
    if (!resized_) {
        resized_ = true;
        scrollRange_ = content_ ? std::optional<std::pair<int, int>>(
                                      {totalWidth_, Clamp(std::int64_t{totalHeight_} + 2 * kMargin)})
                                : std::nullopt;
    }
}

void CMemoryView::Layout() {
    heights_.clear();
    kinds_.clear();
    if (regions_.empty())
        return;
    int available = Clamp(std::int64_t{clientHeight_} - 2 * kMargin);
    if (regions_.size() == 1) {
        heights_.push_back(available);
        kinds_.push_back(1);
        return;
    }
    // Raw heights: a region's size and a gap's size (fixed scale: 2 and 1). A raw height below 1
    // (a region of size 0) counts as 1, so that no weight is a division by zero.
    std::vector<double> raw;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const Region &region = regions_[i];
        raw.push_back(scale_ == Fixed ? 2.0 : static_cast<double>(region.size));
        kinds_.push_back(1);
        if (i + 1 == regions_.size())
            break;
        std::uint64_t end = region.End();
        std::uint64_t next = regions_[i + 1].start;
        if (end < next) {
            raw.push_back(scale_ == Fixed ? 1.0 : static_cast<double>(next - end));
            kinds_.push_back(0);
        }
    }
    for (double &r : raw)
        if (r < 1)
            r = 1;
    double unit = 1;
    std::size_t reference = 0;
    if (scale_ != Fixed) {
        unit = 1e16;
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (raw[i] < unit) {
                unit = raw[i];
                reference = i;
            }
    }
    std::vector<double> weights;
    double sum = 0;
    for (double r : raw) {
        double weight = scale_ == Logarithmic ? std::log10(10 * r / unit) : r / unit;
        weights.push_back(weight);
        sum += weight;
    }
    double referenceHeight = zoom_ * (available * weights[reference] / sum);
    std::vector<double> heights;
    for (double weight : weights) {
        double height;
        if (referenceHeight >= minimumBandHeight_)
            height = zoom_ * (available * weight / sum);
        else if (referenceHeight > 0)
            height = zoom_ * (minimumBandHeight_ / referenceHeight) * (available * weight / sum);
        else // no room at all: every band keeps its proportion to a reference of the minimum height
            height = minimumBandHeight_ * weight / weights[reference];
        if (std::isnan(height))
            height = 0;
        heights.push_back(height);
    }
    HoldTotalHeight(heights, static_cast<double>(zoom_) * kMaximumBarHeight, zoom_ * double(minimumBandHeight_));
    // Truncated toward zero; heights beyond the 32-bit range are kept within it.
    for (double height : heights)
        heights_.push_back(static_cast<int>(
            std::clamp(height, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
}

std::vector<DiagramOp> CMemoryView::Paint(int characterHeight, int averageCharacterWidth) {
    minimumBandHeight_ = characterHeight + characterHeight / 2;
    labelWidth_ = 15 * averageCharacterWidth;
    std::vector<DiagramOp> ops;
    if (regions_.empty()) {
        scrollRange_ = std::nullopt;
        return ops;
    }
    // The bar keeps its width where the pane has room for it, its labels and the least margin (3);
    // in a narrower pane it gives up what the labels need.
    barWidth_ = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{clientWidth_} - labelWidth_ - 10 - 2 * 3, kMinimumBarWidth, kBarWidth));
    int x = Clamp(std::max<std::int64_t>((std::int64_t{clientWidth_} - barWidth_ - labelWidth_ - 10) / 2, 3));
    totalWidth_ = Clamp(std::int64_t{barWidth_} + labelWidth_ + x + 10);
    Labels labels(ops, labelWidth_, characterHeight);
    std::int64_t top = 0;
    std::size_t region = 0;
    DiagramRect previous;
    for (std::size_t band = 0; band < heights_.size(); ++band) {
        DiagramOp op;
        std::int64_t bandTop = top + kMargin;
        op.outline = {x, Clamp(bandTop), Clamp(std::int64_t{x} + barWidth_), Clamp(bandTop + heights_[band])};
        op.inside = {op.outline.left + kInset, Clamp(std::int64_t{op.outline.top} + kInset), op.outline.right - kInset,
                     Clamp(std::int64_t{op.outline.bottom} - kInset)};
        if (kinds_[band] == 1) {
            Region &r = regions_[region];
            r.outline = op.outline;
            r.inside = op.inside;
            op.colour = r.highlighted ? kHighlight : kWhite;
            ops.push_back(op);
            ops.push_back({DiagramOp::Name, op.inside, {}, op.colour, r.name});
            labels.Add(op.outline, op.outline.top, r.start);
            previous = op.outline;
            ++region;
        } else {
            op.colour = kGap;
            ops.push_back(op);
            const Region &before = regions_[region - 1];
            labels.Add(previous, previous.bottom, before.End());
        }
        top += heights_[band];
    }
    const Region &last = regions_.back();
    labels.Add(previous, previous.bottom, last.End());
    totalHeight_ = Clamp(top);
    scrollRange_ = content_ ? std::optional<std::pair<int, int>>({totalWidth_, Clamp(top + 2 * kMargin)})
                            : std::nullopt;
    return ops;
}

void CMemoryView::OnCommand(int command) {
    constexpr int kMax = std::numeric_limits<int>::max();
    switch (command) {
    case kCommandZoomIn: {
        // Doubling stops where a height or the total would leave the 32-bit range.
        if (zoom_ > kMax / 2 || totalHeight_ > kMax / 2)
            return;
        for (int height : heights_)
            if (height > kMax / 2)
                return;
        zoom_ *= 2;
        for (int &height : heights_)
            height *= 2;
        totalHeight_ *= 2;
        ++redraws_;
        return;
    }
    case kCommandZoomOut:
        if (zoom_ < 2)
            return;
        zoom_ /= 2;
        for (int &height : heights_)
            height /= 2;
        totalHeight_ /= 2;
        ++redraws_;
        return;
    default:
        break;
    }
    if (storeScale_)
        storeScale_(command);
    if (command == kCommandScaleFixed)
        scale_ = Fixed;
    else if (command == kCommandScaleLinear)
        scale_ = Linear;
    else if (command == kCommandScaleLogarithmic)
        scale_ = Logarithmic;
    Layout();
    ++redraws_;
}

void CMemoryView::OnMousePress(int x, int y, int scrollX, int scrollY) {
    x += scrollX;
    y += scrollY;
    int found = -1;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        if (!regions_[i].outline)
            break;
        if (regions_[i].outline->HoldsStrictly(x, y)) {
            found = static_cast<int>(i);
            break;
        }
    }
    SelectRegion(found);
}

void CMemoryView::SelectRegion(int index) {
    if (index < 0 || index >= static_cast<int>(regions_.size()) || index == selected_)
        return;
    if (selected_ >= 0)
        regions_[static_cast<std::size_t>(selected_)].highlighted = false;
    regions_[static_cast<std::size_t>(index)].highlighted = true;
    selected_ = index;
    ++redraws_;
    // A copy: the broadcast may show another level, which replaces the regions.
    std::string name = regions_[static_cast<std::size_t>(index)].name;
    document_.UpdateAllViews(this, name, false);
}

void CMemoryView::SelectNextRegion(bool down) {
    if (regions_.empty())
        return;
    int last = static_cast<int>(regions_.size()) - 1;
    if (selected_ < 0)
        SelectRegion(down ? 0 : last);
    else
        SelectRegion(std::clamp(selected_ + (down ? 1 : -1), 0, last));
}

std::string CMemoryView::SelectedRegionName() const {
    return selected_ >= 0 ? regions_[static_cast<std::size_t>(selected_)].name : std::string();
}

mapEntry *CMemoryView::SelectedRegionEntry() const {
    return selected_ >= 0 ? regions_[static_cast<std::size_t>(selected_)].entry : nullptr;
}
