// The image editor: a window that edits one image in place. Its pixels are shown magnified on a grid;
// below them the palette (transparent first, then the image's colours and those added) with the colour
// chosen; the left button paints the chosen colour (or transparency) into the pixels pressed and
// dragged over; "Colour..." takes a new colour from the colour chooser into the palette. The image given
// holds every edit, also once the editor is closed.
#pragma once

#include "platform/kitui/items.h"
#include "platform/kitui/window.h"

#include <optional>
#include <vector>

namespace kitui {

class ImageEditor : public Dialog {
  public:
    static constexpr int kCell = 12, kSwatch = 18, kMargin = 6, kButtonWidth = 90;
    ImageEditor();
    ~ImageEditor() override;
    const char *ClassName() const override { return "imageeditor"; }

    // The image edited (not owned; it must outlive the editing). The palette starts from its colours.
    void SetImage(Image *image);
    Image *GetImage() const { return image_; }

    // The palette: none is transparency.
    const std::vector<std::optional<wsys::Colour>> &Palette() const { return palette_; }
    int Chosen() const { return chosen_; }
    void Choose(int index);
    // Adds the colour (once) and chooses it.
    void AddColour(wsys::Colour colour);
    // Asks the colour chooser for a colour and adds it; false when the chooser was cancelled.
    bool ChooseNewColour();
    // Paints a pixel of the image (its coordinates, row 0 on top) with the chosen entry.
    void Paint(int x, int y);

    // Opening; derived editors extend it (and closing through OnClosed).
    virtual void Open();

    // The grid's and the palette's items, and the button that adds a colour.
    Item *Grid() const { return grid_; }
    Item *PaletteItem() const { return paletteItem_; }
    Button *ColourButton() const { return colourButton_; }

  private:
    class PixelGrid;
    class Swatches;
    void Arrange();
    Image *image_ = nullptr;
    std::vector<std::optional<wsys::Colour>> palette_{std::nullopt};
    int chosen_ = 0;
    Item *grid_ = nullptr, *paletteItem_ = nullptr;
    Button *colourButton_ = nullptr;
};

} // namespace kitui
