// The resource library as a loader sees it: loaded by path, looked up by name.
#include "platform/qp44res/qp44res.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(ResourceLibrary, AnswersEveryNamedImageWithMarkersFittingTheColumn) {
    void *library = ::dlopen(QP44RES_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto lookup = reinterpret_cast<Qp44ResLookup>(::dlsym(library, kQp44ResLookup));
    ASSERT_NE(lookup, nullptr);
    for (const char *icon : {"qp44run", "ICOEXEC"}) {
        const Qp44ResImage *image = lookup(icon);
        ASSERT_NE(image, nullptr) << icon;
        EXPECT_GT(image->width, 0);
    }
    const char *pairs[][2] = {{"bmBreakpoint", "bmBreakSil"},
                              {"bmWatchpoint", "bmWatchSil"},
                              {"bmLocation", "bmLocSil"},
                              {"bmSelection", "bmSelectSil"}};
    for (auto &[bitmap, silhouette] : pairs) {
        const Qp44ResImage *b = lookup(bitmap), *s = lookup(silhouette);
        ASSERT_TRUE(b && s) << bitmap;
        EXPECT_EQ(b->width, s->width);
        EXPECT_EQ(b->height, s->height);
        EXPECT_LE(b->width, 16); // two markers side by side in the 33-pixel column
        // Drawn with merge-paint then AND, the background stays: white around the shape in both.
        for (int i = 0; i < b->width * b->height; ++i) {
            bool shape = s->pixels[i] == 0;
            EXPECT_TRUE(shape || (s->pixels[i] == 0xFFFFFF && b->pixels[i] == 0xFFFFFF))
                << bitmap << " " << i;
        }
    }
    EXPECT_EQ(lookup("bmNothing"), nullptr);
    EXPECT_EQ(lookup(nullptr), nullptr);
    ::dlclose(library);
}

} // namespace
