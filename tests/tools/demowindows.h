#pragma once
// The demos' start of the window layer: headless (the dump drives it through its backend) or on an
// X display.

#include "platform/window/backend.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

#include <cstdio>
#include <memory>
#include <string>

// Starts the layer headless or on the display named (empty: $DISPLAY). Answers the headless backend
// (null on X) through `headlessBackend`; on failure prints "<program>: <error>" and answers false.
inline bool StartDemoWindows(const char *program, bool headless, const std::string &display,
                             wsys::HeadlessBackend **headlessBackend = nullptr) {
    std::unique_ptr<wsys::Backend> backend;
    wsys::HeadlessBackend *fake = nullptr;
    if (headless) {
        auto b = std::make_unique<wsys::HeadlessBackend>();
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
