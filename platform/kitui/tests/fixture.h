// The headless set-up the kit's tests share: the layer on the headless backend, the application, and
// the kit's driver. A test fails when a notice, dialog or popup menu opened without a scripted answer,
// unless it says it expects that.
#pragma once

#include "platform/kitui/application.h"
#include "platform/kitui/driver.h"
#include "platform/kitui/layout.h"

#include <gtest/gtest.h>

namespace kitui {

class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto b = MakeBackend();
        // Texts measured with the fonts the screen draws them in, when a test checks the layout.
        b->UseInstalledFonts(installedFonts);
        backend = b.get();
        std::string error;
        ASSERT_TRUE(wsys::StartWindowSystem(std::move(b), error)) << error;
        app = std::make_unique<Application>();
        driver = std::make_unique<TestDriver>(*backend);
    }
    void TearDown() override {
        if (!expectUnexpectedModals) {
            EXPECT_EQ(backend->UnexpectedModals(), 0);
        }
        driver.reset();
        windows.clear();
        app.reset();
        wsys::StopWindowSystem();
    }
    // The backend the test runs on (a test of the loop may watch or time its looks for input).
    virtual std::unique_ptr<wsys::HeadlessBackend> MakeBackend() { return std::make_unique<wsys::HeadlessBackend>(); }
    // Starts the application on resources given as text.
    void StartWith(std::string_view resources, std::vector<const char *> argv = {"kittest"}) {
        app->Start(static_cast<int>(argv.size()), argv.data(), kit::ParseResourceText(resources, "test.vr"),
                   kit::Path());
    }
    // A dialog of the class T loaded from the layout of that name, kept until the test ends.
    template <class T = Dialog> T *Load(std::string_view name) {
        auto dialog = std::make_unique<T>();
        dialog->Load(FindLayout(app->Resources(), name), name);
        T *raw = dialog.get();
        windows.push_back(std::move(dialog));
        return raw;
    }

    // What the last paints of the shown window with the title drew, one line per drawing operation
    // (a frame drawn with a dotted pen, as the keys' frame is, gives a line ending in "dotted 1").
    std::string Shown(const std::string &title) const {
        driver->Pump();
        std::string list;
        for (wsys::SurfaceId id = 1; id < 1000; ++id)
            if (const auto *s = backend->GetSurface(id); s && s->title == title && s->visible && !s->popup)
                for (const std::string &line : s->displayList)
                    list += line + "\n";
        return list;
    }
    static int DottedLines(const std::string &shown) {
        int n = 0;
        for (std::size_t at = shown.find(" dotted "); at != std::string::npos; at = shown.find(" dotted ", at + 1))
            ++n;
        return n;
    }

    wsys::HeadlessBackend *backend = nullptr;
    std::unique_ptr<Application> app;
    std::unique_ptr<TestDriver> driver;
    std::vector<std::unique_ptr<Window>> windows;
    bool expectUnexpectedModals = false;
    // Set by a test's constructor that measures texts as the screen does (the layout check).
    bool installedFonts = false;
};

} // namespace kitui
