// The resource library qp44res.so: the toolset's window icons and the source view's marker bitmaps,
// loaded by name at run time. One exported lookup answers an image by name.
//
// Markers are drawn in two steps over any background: the silhouette with merge-paint (destination
// OR NOT source; the silhouette is black on the shape and white around it, so the shape turns white
// and the rest stays), then the bitmap with AND (its colours on the shape, white around it).
#pragma once

#include <cstdint>

extern "C" {

// Pixels are row by row, red in the low byte, then green, then blue.
struct Qp44ResImage {
    int width;
    int height;
    const std::uint32_t *pixels;
};

// The image with that name, or null.
const Qp44ResImage *qp44res_image(const char *name);
}

// The name of the exported lookup, for dlsym.
inline constexpr const char *kQp44ResLookup = "qp44res_image";
using Qp44ResLookup = const Qp44ResImage *(*)(const char *);
