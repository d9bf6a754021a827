// The kit's image reader on any text read as one picture resource: it either gives an image whose
// rows and palette hold together, or raises the argument exception; never more than it checked.
#include "platform/kit/exceptions.h"
#include "platform/kitui/graphics.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    kit::ResDict picture;
    try {
        picture = kit::ParseResourceText(text, "fuzz.vr");
    } catch (const kit::ResourceFormatError &) {
        return 0;
    }
    try {
        kitui::Image image = kitui::Image::FromResource(picture, "fuzz");
        if (image.Width() != picture.GetInteger("Width") || image.Height() != picture.GetInteger("Height"))
            std::abort();
        // Every pixel is readable, and the masked form keeps the size and the transparency.
        kitui::Image grey = image.Masked();
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                if (grey.IsTransparent(x, y) != image.IsTransparent(x, y))
                    std::abort();
    } catch (const kit::ArgumentError &) {
    }
    return 0;
}
