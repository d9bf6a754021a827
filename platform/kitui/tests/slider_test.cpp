// The kit's slider and image editor.
#include "platform/kitui/imageeditor.h"
#include "platform/kitui/slider.h"
#include "platform/kitui/tests/fixture.h"

namespace kitui {
namespace {

constexpr const char *kLayout = R"("Sliding" = {
    "Title" = "Sliding"
    "Size" = ints [200, 60]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "slider" "Tag" = "Delay" "Rect" = ints [10, 20, 109, 20] "Minimum" = 0 "Maximum" = 50 "Value" = 5 "Step" = 5 }
    ] }
})";

class Sliding : public KitTest {};

TEST_F(Sliding, DragTrackClickAndArrowsMoveTheValueWithinItsRangeEachChangeObservedOnce) {
    StartWith(kLayout);
    Dialog *d = Load("Sliding");
    d->Open();
    driver->Pump();
    auto *slider = dynamic_cast<Slider *>(d->FindItem("Delay"));
    ASSERT_TRUE(slider);
    std::vector<int> seen;
    slider->observer = [&](Item &) { seen.push_back(slider->GetValue()); };
    EXPECT_EQ(slider->GetValue(), 5);
    EXPECT_EQ(slider->ThumbRect().x, 10) << "100 pixels of travel for 50 values";
    // The thumb dragged: 2 pixels a value, to the end of the track.
    Point grip{slider->ThumbRect().x + 4, 10};
    driver->Press(*slider, grip);
    driver->MoveTo(*slider, {grip.x + 40, 10});
    driver->MoveTo(*slider, {grip.x + 40, 12}); // no change of value: not observed
    driver->MoveTo(*slider, {grip.x + 90, 10});
    driver->Release(*slider, {grip.x + 90, 10});
    EXPECT_EQ(seen, (std::vector<int>{25, 50}));
    seen.clear();
    // The track beside the thumb: one step towards the click; at the end nothing changes.
    driver->ClickAt(*slider, {2, 10});
    EXPECT_EQ(seen, (std::vector<int>{45}));
    driver->ClickAt(*slider, {107, 10});
    driver->ClickAt(*slider, {107, 10}); // at the maximum already
    EXPECT_EQ(seen, (std::vector<int>{45, 50}));
    seen.clear();
    // Arrow keys, with the focus on the slider.
    driver->Key(wsys::kKeyLeft);
    driver->Key(wsys::kKeyLeft);
    driver->Key(wsys::kKeyRight);
    driver->Key(wsys::kKeyHome);
    driver->Key(wsys::kKeyLeft); // below the minimum: nothing
    EXPECT_EQ(seen, (std::vector<int>{49, 48, 49, 0}));
    slider->SetValue(99);
    EXPECT_EQ(slider->GetValue(), 50) << "held within the range";
    EXPECT_EQ(seen.size(), 4u) << "setting is not observed";
}

TEST_F(Sliding, TabReachesTheSliderAndItsFrameShowsWhileItHasTheKeys) {
    StartWith(kLayout);
    Dialog *d = Load("Sliding");
    auto *slider = dynamic_cast<Slider *>(d->FindItem("Delay"));
    ASSERT_EQ(d->TabStops(), std::vector<Item *>{slider});
    d->Open();
    EXPECT_EQ(wsys::GetFocus(), slider->Handle()) << "the dialog's only control has the keys";
    EXPECT_EQ(DottedLines(Shown("Sliding")), 1) << Shown("Sliding");
    Dialog other; // another window takes the keys, then gives them back
    other.SetTitle("Other");
    other.Open();
    EXPECT_EQ(DottedLines(Shown("Sliding")), 0) << Shown("Sliding");
    other.Close();
    driver->Key(wsys::kKeyTab);
    EXPECT_EQ(wsys::GetFocus(), slider->Handle());
    driver->Key(wsys::kKeyRight);
    EXPECT_EQ(slider->GetValue(), 6);
}

class ImageEditing : public KitTest {};

TEST_F(ImageEditing, PaintedPixelsAndAChosenColourStayInTheImage) {
    StartWith(R"("Nothing" = { })");
    Image image(4, 3, wsys::Rgb(0, 0, 255));
    image.SetPixel(3, 0, wsys::Rgb(0, 0, 0), true);
    ImageEditor editor;
    editor.SetImage(&image);
    ASSERT_EQ(editor.Palette().size(), 2u) << "transparent and blue";
    EXPECT_EQ(editor.Chosen(), 1);
    editor.Open();
    driver->Pump();
    // A colour from the chooser (answered by the driver) joins the palette and is chosen.
    driver->AnswerWith([&] {
        driver->Layer().Press(1200 + 16); // a basic swatch: pure red
        driver->Layer().Press(wsys::kIdOk);
    });
    driver->Click(*editor.ColourButton());
    ASSERT_EQ(editor.Palette().size(), 3u);
    EXPECT_EQ(editor.Palette()[2], wsys::Rgb(255, 0, 0));
    EXPECT_EQ(editor.Chosen(), 2);
    // Painting with the left button: pixel (1, 0), the top row, in red.
    Item &grid = *editor.Grid();
    driver->ClickAt(grid, {1 * ImageEditor::kCell + 3, 2 * ImageEditor::kCell + 3});
    // Transparency chosen on the palette, then pixel (0, 2) on the bottom row.
    driver->ClickAt(*editor.PaletteItem(), {3, 3});
    EXPECT_EQ(editor.Chosen(), 0);
    driver->ClickAt(grid, {3, 3});
    editor.Close();
    EXPECT_EQ(image.Pixel(1, 0), wsys::Rgb(255, 0, 0));
    EXPECT_FALSE(image.IsTransparent(1, 0));
    EXPECT_TRUE(image.IsTransparent(0, 2));
    EXPECT_EQ(image.Pixel(2, 1), wsys::Rgb(0, 0, 255)) << "the rest as it was";
    EXPECT_TRUE(image.IsTransparent(3, 0));
}

} // namespace
} // namespace kitui
