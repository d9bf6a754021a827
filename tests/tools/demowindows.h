#pragma once
// The demos' start of the window layer: headless (the dump drives it through its backend) or on an
// X display.

#include "platform/window/backend.h"
#include "platform/window/headless.h"
#include "platform/window/layoutcheck.h"
#include "platform/window/window.h"

#include <cstdio>
#include <memory>
#include <string>

// Starts the layer headless or on the display named (empty: $DISPLAY). Answers the headless backend
// (null on X) through `headlessBackend`; on failure prints "<program>: <error>" and answers false.
// Headless with `installedFonts`, text is measured with the installed fonts as the screen draws it
// (for the layout check).
inline bool StartDemoWindows(const char *program, bool headless, const std::string &display,
                             wsys::HeadlessBackend **headlessBackend = nullptr, bool installedFonts = false) {
    std::unique_ptr<wsys::Backend> backend;
    wsys::HeadlessBackend *fake = nullptr;
    if (headless) {
        auto b = std::make_unique<wsys::HeadlessBackend>();
        b->UseInstalledFonts(installedFonts);
        fake = b.get();
        backend = std::move(b);
    } else {
        backend = wsys::MakeX11Backend(display, program);
    }
    std::string error;
    if (!wsys::StartWindowSystem(std::move(backend), error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    if (headlessBackend)
        *headlessBackend = fake;
    return true;
}

// --check-layout: prints every text of the shown windows that is wider than its control (the layout
// check's lines) and answers the demo's exit status, 1 when there was any.
inline int ReportDemoLayout() {
    const std::string report = wsys::LayoutReport(wsys::CheckAllLayouts());
    std::fputs(report.c_str(), stdout);
    return report.empty() ? 0 : 1;
}

// Writes a captured window as a binary PPM picture; answers whether the whole file was written.
inline bool WriteDemoPpm(const char *path, const wsys::Image &image) {
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    for (wsys::Colour c : image.pixels) {
        unsigned char rgb[3] = {static_cast<unsigned char>(wsys::Red(c)), static_cast<unsigned char>(wsys::Green(c)),
                                static_cast<unsigned char>(wsys::Blue(c))};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}
