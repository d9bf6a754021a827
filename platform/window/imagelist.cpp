// Image lists: square images of one size with one transparent colour, cut from a strip or added.
#include "platform/window/layer.h"

namespace wsys {

// Cuts square images out of larger ones and draws them by index on a canvas. Each list lives in
// the window system's shared table under a handle, so the window system must be running before a
// call here. Creation fills a list from a strip, adding appends to it, and drawing picks the
// canvas operation by style, passing the list's one transparent colour. An unknown handle yields
// 0, -1 or no drawing.
struct ImageListData {
    int size = 0;
    Colour transparent = 0;
    std::vector<Image> images;
};

namespace {

ImageListData *Find(ImageList list) {
    auto it = Sys().imageLists.find(list);
    return it == Sys().imageLists.end() ? nullptr : it->second.get();
}

// The size x size square of the image whose left edge is at x.
Image Cut(const Image &from, int x, int size, std::string name) {
    Image image;
    image.name = std::move(name);
    image.width = image.height = size;
    image.pixels.reserve(static_cast<std::size_t>(size) * size);
    // Nothing is bounds-checked here: callers must ensure that x + size fits the width and size
    // the height.
    for (int y = 0; y < size; ++y)
        for (int i = 0; i < size; ++i)
            image.pixels.push_back(from.pixels[static_cast<std::size_t>(y) * from.width + x + i]);
    return image;
}

} // namespace

ImageList ImageListCreate(const Image &strip, int size, Colour transparent) {
    if (size < 1 || !ImageValid(strip) || size > strip.width || size > strip.height)
        return 0;
    auto data = std::make_shared<ImageListData>();
    data->size = size;
    data->transparent = transparent;
    // Only whole squares are cut: a strip 50 wide with size 16 gives images at 0, 16 and 32, and
    // the last 2 columns are dropped.
    for (int i = 0; (i + 1) * size <= strip.width; ++i)
        data->images.push_back(Cut(strip, i * size, size, strip.name + "[" + std::to_string(i) + "]"));
    ImageList list = Sys().NewHandle();
    Sys().imageLists[list] = std::move(data);
    return list;
}

// Creation always cuts at least one image, so 0 means the handle names no list.
int ImageListCount(ImageList list) {
    ImageListData *d = Find(list);
    return d ? static_cast<int>(d->images.size()) : 0;
}

int ImageListSize(ImageList list) {
    ImageListData *d = Find(list);
    return d ? d->size : 0;
}

int ImageListAdd(ImageList list, const Image &image) {
    ImageListData *d = Find(list);
    if (!d || !ImageValid(image) || image.width < d->size || image.height < d->size)
        return -1;
    // Only the top left square of a larger image is kept.
    d->images.push_back(Cut(image, 0, d->size, image.name));
    return static_cast<int>(d->images.size()) - 1;
}

void ImageListDestroy(ImageList list) { Sys().imageLists.erase(list); }

void ImageListDraw(Canvas &canvas, ImageList list, int index, Point at, ImageListStyle style) {
    ImageListData *d = Find(list);
    if (!d || index < 0 || index >= static_cast<int>(d->images.size()))
        return;
    const Image &image = d->images[index];
    switch (style) {
    case ImageListStyle::kNormal:
        canvas.DrawImageTransparent(at, image, d->transparent);
        break;
    case ImageListStyle::kSelected:
        canvas.DrawImageBlend(at, image, d->transparent, kHighlightColour);
        break;
    case ImageListStyle::kGreyed:
        canvas.DrawImageGrey(at, image, d->transparent);
        break;
    }
}

} // namespace wsys
