// Text pictures: what the reader takes and what it refuses before allocating, and how images are
// drawn (transparent pixels left out).
#include "platform/kit/exceptions.h"

#include "fixture.h"

#include <map>

namespace kitui {
namespace {

kit::ResDict Picture(std::string_view text) { return kit::ParseResourceText(text, "picture"); }

TEST(Images, APictureReadsWithItsPaletteAndTransparentPixels) {
    Image image = Image::FromResource(
        Picture(R"("Width" = 3 "Height" = 2 "Palette" = strings [". none", "r #ff0000", "b #0000FF"] "Rows" = strings ["r.b", "bbr"])"),
        "arrow");
    EXPECT_EQ(image.Name(), "arrow");
    EXPECT_EQ(image.Pixel(0, 0), wsys::Rgb(255, 0, 0));
    EXPECT_TRUE(image.IsTransparent(1, 0));
    EXPECT_EQ(image.Pixel(2, 1), wsys::Rgb(255, 0, 0));
    EXPECT_EQ(image.Pixel(0, 1), wsys::Rgb(0, 0, 255));
    Image grey = image.Masked();
    EXPECT_TRUE(grey.IsTransparent(1, 0));
    EXPECT_EQ(wsys::Red(grey.Pixel(0, 0)), wsys::Green(grey.Pixel(0, 0)));
}

TEST(Images, PicturesThatDoNotHoldTogetherRaiseTheArgumentExceptionNamingThem) {
    const char *bad[] = {
        R"("Height" = 1 "Palette" = strings ["# #000000"] "Rows" = strings ["#"])",
        R"("Width" = 0 "Height" = 1 "Palette" = strings ["# #000000"] "Rows" = strings [""])",
        R"("Width" = 1025 "Height" = 1 "Palette" = strings ["# #000000"] "Rows" = strings ["#"])",
        R"("Width" = 1 "Height" = 2 "Palette" = strings ["# #000000"] "Rows" = strings ["#"])",
        R"("Width" = 2 "Height" = 1 "Palette" = strings ["# #000000"] "Rows" = strings ["#"])",
        R"("Width" = 1 "Height" = 1 "Palette" = strings ["# #000000"] "Rows" = strings ["x"])",
        R"("Width" = 1 "Height" = 1 "Palette" = strings ["# #00000g"] "Rows" = strings ["#"])",
        R"("Width" = 1 "Height" = 1 "Palette" = strings ["# #000000", "# none"] "Rows" = strings ["#"])",
        R"("Width" = 1 "Height" = 1 "Palette" = strings [""] "Rows" = strings ["#"])",
    };
    for (const char *text : bad) {
        try {
            Image::FromResource(Picture(text), "broken");
            ADD_FAILURE() << "read: " << text;
        } catch (const kit::ArgumentError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("image 'broken'", 0), 0u) << e.what();
        }
    }
    EXPECT_FALSE(Image::Find(Picture(R"("other" = {})"), "absent"));
}

class Drawing : public KitTest {};

class Painted : public Item {
  public:
    const char *ClassName() const override { return "painted"; }
    void Draw(Graphics &g) override {
        g.DrawImage(image, {2, 2, 3, 1});
        g.SetColour(wsys::Rgb(0, 0, 0));
        g.Line({0, 0}, {4, 0});
    }
    Image image;
};

TEST_F(Drawing, ImagesLeaveTransparentPixelsOutAndYGrowsUpward) {
    Dialog d;
    d.SetClientSize(50, 40);
    auto item = std::make_unique<Painted>();
    item->image = Image::FromResource(
        Picture(R"("Width" = 3 "Height" = 1 "Palette" = strings [". none", "r #ff0000"] "Rows" = strings ["r.r"])"), "dots");
    item->SetBounds({10, 5, 20, 10});
    d.AppendItem(std::move(item));
    d.Open();
    driver->Pump();
    std::string list;
    for (wsys::SurfaceId id = 1; id < 50; ++id)
        if (const auto *s = backend->GetSurface(id); s && s->title == d.Title() && !s->popup)
            for (auto &line : s->displayList)
                list += line + "\n";
    // The item lies at the layer's rows 25 to 34: kit y 2 (one row high) is row 32, and the line at
    // kit y 0 row 34. The image is drawn as one, its transparent pixels in a colour it does not have.
    EXPECT_NE(list.find("image-transparent 12,32 dots #ff00ff"), std::string::npos) << list;
    EXPECT_NE(list.find("line 10,34 14,34 #000000"), std::string::npos) << list;
}

// A canvas of pixels: what each fill covered (the canvas draws images as fills of their runs).
class Pixels : public wsys::Canvas {
  public:
    std::map<int, wsys::Colour> at; // by x of the one row drawn

  protected:
    void DoFill(const wsys::Rect &r, wsys::Colour c) override {
        for (int x = r.left; x < r.right; ++x)
            at[x] = c;
    }
    void DoLine(wsys::Point, wsys::Point, wsys::Colour) override {}
    void DoText(const wsys::Rect &, wsys::Point, std::string_view, wsys::Font, wsys::Colour) override {}
    void DoImage(wsys::Point, const wsys::Image &, wsys::RasterOp) override {}
};

TEST(Images, TransparentPixelsAreLeftOutWhateverColoursTheImageHas) {
    struct Case {
        const char *palette;
        std::map<int, wsys::Colour> drawn;
    } cases[] = {
        {R"(". none", "a #ff0000")", {{0, wsys::Rgb(255, 0, 0)}, {2, wsys::Rgb(255, 0, 0)}}},
        // The image's own colours include the one that usually stands for the transparent pixels.
        {R"(". none", "a #ff00ff")", {{0, wsys::Rgb(255, 0, 255)}, {2, wsys::Rgb(255, 0, 255)}}},
        {R"(". #ff00ff", "a #ff00ff")", {{0, wsys::Rgb(255, 0, 255)}, {1, wsys::Rgb(255, 0, 255)}, {2, wsys::Rgb(255, 0, 255)}}},
    };
    for (const Case &c : cases) {
        Image image = Image::FromResource(
            Picture(std::string(R"("Width" = 3 "Height" = 1 "Palette" = strings [)") + c.palette +
                    R"(] "Rows" = strings ["a.a"])"),
            "dots");
        Pixels canvas;
        Graphics g(canvas, 1);
        g.DrawImage(image, {0, 0, 3, 1});
        EXPECT_EQ(canvas.at, c.drawn) << c.palette;
    }
}

} // namespace
} // namespace kitui
