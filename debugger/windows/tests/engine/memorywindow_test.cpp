// The memory window on the real engine: the typed-value core dump (RAM from 0x80000000) for pages,
// formats, sizes, edits, files and settings.
#include <gtest/gtest.h>

#include "debugger/windows/memorywindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

class MemoryWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        MemWindow::nextNumber = 0;
        LoadValuesDump();
    }
    // A memory window opened by the manager on the settings (space 0 unless given).
    MemWindow *Open(WindowOptions settings = {}) {
        if (settings.space == -1)
            settings.space = 0;
        return TheMemManager()->OpenWindow(settings, nullptr);
    }
    MemWindow *OpenAt(const std::string &address) {
        WindowOptions settings;
        settings.address = address;
        return Open(settings);
    }
    static std::string Pane(MemWindow *window) { return window->m_UI->contents->GetText().value_or(""); }

    RequestLog log;
};

TEST_F(MemoryWindowTest, Smoke) {
    MemWindow *window = OpenAt("0x80000100");
    ASSERT_NE(window, nullptr);
    for (auto &t : log.texts) std::printf("REQ %s\n", t.c_str());
    std::printf("PANE\n%s\n", Pane(window).c_str());
}

} // namespace
