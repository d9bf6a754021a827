/*
 * Turns presses on a magnified grid into changes of single pixels in an image owned by the caller.
 * The grid and the swatch row keep no state of their own: they call the editor, which holds the
 * image pointer, the palette and the chosen index, and they read these back when they draw. A
 * press on a swatch changes the chosen index, and a press or drag on the grid writes that palette
 * entry into the image. A new image or a new colour also lays the window out again, since both
 * areas take their size from that state.
 */
#include "platform/kitui/imageeditor.h"

#include "platform/kitui/choosers.h"

#include <algorithm>

namespace kitui {

namespace {

// Transparency: white with a red diagonal.
void DrawTransparent(Graphics &g, const Rect &r) {
    g.SetColour(wsys::Rgb(255, 255, 255));
    g.FillRect(r);
    g.SetColour(wsys::Rgb(220, 0, 0));
    // The end point is one less each way because Right() and Top() lie just past the last pixel of
    // the cell.
    g.Line({r.x, r.y}, {r.Right() - 1, r.Top() - 1});
}

} // namespace

// The pixels, magnified; the left button paints.
class ImageEditor::PixelGrid : public Item {
  public:
    explicit PixelGrid(ImageEditor &editor) : editor_(editor) {}
    const char *ClassName() const override { return "imagegrid"; }
    void Draw(Graphics &g) override {
        const Image *image = editor_.GetImage();
        g.Push();
        g.SetColour(DetermineColour(kBackground));
        g.FillRect({0, 0, bounds_.width, bounds_.height});
        if (image)
            for (int y = 0; y < image->Height(); ++y)
                for (int x = 0; x < image->Width(); ++x) {
                    Rect cell = Cell(x, y);
                    if (image->IsTransparent(x, y)) {
                        DrawTransparent(g, cell);
                    } else {
                        g.SetColour(image->Pixel(x, y));
                        g.FillRect(cell);
                    }
                    g.SetColour(wsys::Rgb(160, 160, 160));
                    g.StrokeRect(cell);
                }
        g.Pop();
    }
    void ButtonDown(const PointerEvent &event) override {
        if (event.button == 1)
            PaintAt(event.at);
    }
    void Drag(const PointerEvent &event) override {
        if (event.button == 1)
            PaintAt(event.at);
    }

  private:
    Rect Cell(int x, int y) const {
        int rows = editor_.GetImage() ? editor_.GetImage()->Height() : 0;
        // Image rows count from the top but kit y grows upwards, so the row is flipped: with 8
        // rows, row 0 lies at y = 84 and row 7 at y = 0.
        return {x * kCell, (rows - 1 - y) * kCell, kCell, kCell};
    }
    void PaintAt(Point at) {
        const Image *image = editor_.GetImage();
        // Negative positions, which a drag out of the item can give, are refused before the
        // division: -5 / 12 is 0 and would paint column 0.
        if (!image || at.x < 0 || at.y < 0)
            return;
        // The inverse of Cell: with 8 rows a press at y = 90 gives 90 / 12 = 7, so row 8 - 1 - 7 =
        // 0.
        int x = at.x / kCell, y = image->Height() - 1 - at.y / kCell;
        if (x < image->Width() && y >= 0) {
            editor_.Paint(x, y);
            InvalidateRect(Cell(x, y));
        }
    }
    ImageEditor &editor_;
};

// The palette's swatches; a click chooses one.
class ImageEditor::Swatches : public Item {
  public:
    explicit Swatches(ImageEditor &editor) : editor_(editor) {}
    const char *ClassName() const override { return "imagepalette"; }
    void Draw(Graphics &g) override {
        g.Push();
        g.SetColour(DetermineColour(kBackground));
        g.FillRect({0, 0, bounds_.width, bounds_.height});
        const auto &palette = editor_.Palette();
        for (std::size_t i = 0; i < palette.size(); ++i) {
            Rect r{static_cast<int>(i) * kSwatch + 2, 2, kSwatch - 4, kSwatch - 4};
            if (palette[i]) {
                g.SetColour(*palette[i]);
                g.FillRect(r);
            } else {
                DrawTransparent(g, r);
            }
            g.SetColour(DetermineColour(kForeground));
            g.StrokeRect(r);
            if (static_cast<int>(i) == editor_.Chosen()) {
                g.SetLineWidth(2);
                // The frame goes 2 pixels out on each side and so fills the whole slot: swatch 1
                // starts at x = 20 and its frame spans 18 to 36.
                g.StrokeRect({r.x - 2, r.y - 2, r.width + 4, r.height + 4});
                g.SetLineWidth(1);
            }
        }
        g.Pop();
    }
    void ButtonDown(const PointerEvent &event) override {
        int index = event.at.x / kSwatch;
        if (event.button == 1 && index >= 0 && index < static_cast<int>(editor_.Palette().size()))
            editor_.Choose(index);
    }

  private:
    ImageEditor &editor_;
};

ImageEditor::ImageEditor() {
    SetTitle("Image editor");
    grid_ = AppendItem(std::make_unique<PixelGrid>(*this));
    paletteItem_ = AppendItem(std::make_unique<Swatches>(*this));
    auto button = std::make_unique<Button>();
    button->SetTitle("Colour...");
    button->observer = [this](Item &) { ChooseNewColour(); };
    colourButton_ = static_cast<Button *>(AppendItem(std::move(button)));
    // Needs all three items in place, because Arrange matches its rectangles to them by the order
    // of appending.
    Arrange();
}

ImageEditor::~ImageEditor() = default;

void ImageEditor::SetImage(Image *image) {
    image_ = image;
    // Entry 0 is always transparency; the opaque colours follow in the order they first appear,
    // row by row from the top.
    palette_.assign(1, std::nullopt);
    chosen_ = 0;
    if (image_)
        for (int y = 0; y < image_->Height(); ++y)
            for (int x = 0; x < image_->Width(); ++x)
                if (!image_->IsTransparent(x, y) &&
                    std::find(palette_.begin(), palette_.end(), image_->Pixel(x, y)) == palette_.end())
                    palette_.push_back(image_->Pixel(x, y));
    if (palette_.size() > 1)
        chosen_ = 1;
    Arrange();
    Invalidate();
}

void ImageEditor::Arrange() {
    int gridWidth = image_ ? image_->Width() * kCell : 8 * kCell;
    int gridHeight = image_ ? image_->Height() * kCell : 8 * kCell;
    // Four spare slots leave room beyond the present entries, and the row is never narrower than
    // the grid: one entry gives 5 * 18 = 90, which an empty editor's 96 pixel grid overrides.
    int paletteWidth = std::max<int>(static_cast<int>(palette_.size() + 4) * kSwatch, gridWidth);
    int width = std::max(paletteWidth, kButtonWidth) + 2 * kMargin;
    int height = gridHeight + kSwatch + 24 + 4 * kMargin;
    // In the order grid, palette, button, from the top down. With no image the height is 96 + 18 +
    // 24 + 4 * 6 = 162, which puts the grid at y = 60, the palette at 36 and the button at 6.
    std::vector<Rect> rects{{kMargin, height - kMargin - gridHeight, gridWidth, gridHeight},
                            {kMargin, 24 + 2 * kMargin, paletteWidth, kSwatch},
                            {kMargin, kMargin, kButtonWidth, 24}};
    SetClientSize(width, height);
    for (std::size_t i = 0; i < rects.size(); ++i)
        ItemAt(static_cast<int>(i))->SetBounds(rects[i]);
    SetSolution(SpringSolution::FromRects(rects, width, height));
}

void ImageEditor::Choose(int index) {
    // Keeps chosen_ a valid index, on which Paint and ChooseNewColour rely when they index the
    // palette unchecked.
    if (index < 0 || index >= static_cast<int>(palette_.size()))
        return;
    chosen_ = index;
    paletteItem_->Invalidate();
}

void ImageEditor::AddColour(wsys::Colour colour) {
    auto at = std::find(palette_.begin(), palette_.end(), std::optional<wsys::Colour>(colour));
    if (at == palette_.end()) {
        palette_.push_back(colour);
        // push_back may move the storage, so the iterator is taken afresh before the index is
        // worked out from it.
        at = palette_.end() - 1;
        Arrange();
    }
    Choose(static_cast<int>(at - palette_.begin()));
}

bool ImageEditor::ChooseNewColour() {
    ColourChooser chooser;
    // The chooser starts from the chosen colour; with transparency chosen there is none to give
    // it.
    if (palette_[static_cast<std::size_t>(chosen_)])
        chooser.SetColour(*palette_[static_cast<std::size_t>(chosen_)]);
    if (!chooser.Process())
        return false;
    AddColour(chooser.Colour());
    return true;
}

void ImageEditor::Paint(int x, int y) {
    if (!image_ || x < 0 || y < 0 || x >= image_->Width() || y >= image_->Height())
        return;
    const std::optional<wsys::Colour> &entry = palette_[static_cast<std::size_t>(chosen_)];
    // A transparent entry stores white under the transparent mark.
    image_->SetPixel(x, y, entry.value_or(wsys::Rgb(255, 255, 255)), !entry);
}

void ImageEditor::Open() { Dialog::Open(); }

} // namespace kitui
