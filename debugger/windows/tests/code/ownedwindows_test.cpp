// The memory and register windows a code window opens from its Windows menu, on the real start-up of
// the windowed debugger with the fixture program on a core dump.
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/windows/memorywindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/code/codefixture.h"

namespace {

// Checks that memory and register windows opened from a code window stay linked to it in both
// directions: each points back through m_CodeWindow, and the code window holds each in
// m_AssociatedWindows until it closes. The test drives the real menu first, then closes and
// reopens windows directly.
class OwnedWindowsTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        // The counters are static and outlive a test, so without this reset the numbers in titles
        // such as "Memory[0]" would depend on windows opened earlier in the process.
        MemWindow::nextNumber = 0;
        RegWindow::nextNumber = 0;
        WriteHello({}, "/* line */");
    }
    bool Associated(CodeWindow *code, DebuggerWindow *other) {
        // Compares pointers only, without reading the other window.
        return std::find(code->m_AssociatedWindows.begin(), code->m_AssociatedWindows.end(), other) !=
               code->m_AssociatedWindows.end();
    }
};

TEST_F(OwnedWindowsTest, MemoryAndRegisterOpenOnTheCodeWindowsSpaceAndKnowIt) {
    LaunchOnProgram();
    CodeWindow *code = TheCodeManager()->Visible().at(0);
    // The order of these two choices matters: the lookups below expect memory at index 0 and
    // registers at index 1.
    ASSERT_TRUE(driver->ChooseMenu(code->window->handle, kCodeMemory));
    ASSERT_TRUE(driver->ChooseMenu(code->window->handle, kCodeRegister));
    Pass();
    std::vector<std::string> shown = ShownTitles();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Memory[0]: "), shown.end()) << "no address, nothing selected";
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Registers[0]: space 0 qp44c2 => core"), shown.end())
        << testing::PrintToString(shown);

    MemWindow *memory = TheMemManager()->Lookup(code->m_AssociatedWindows.at(0)->id, 0);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_CodeWindow, code);
    EXPECT_EQ(memory->space.id, code->space.id);
    RegWindow *registers = TheRegManager()->Lookup(code->m_AssociatedWindows.at(1)->id, 0);
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(registers->m_CodeWindow, code);
    EXPECT_EQ(registers->m_Group, "cpu");

    // A given address is kept; closing tells the code window.
    WindowOptions settings;
    settings.address = "0x80000010";
    memory->Close(1);
    EXPECT_FALSE(Associated(code, memory));
    // The old pointer is checked afterwards, so this open must reuse the closed window object, not
    // create another.
    code->OpenMemoryWindow(settings);
    EXPECT_EQ(memory->location.addressText, "0x80000010");
    EXPECT_TRUE(Associated(code, memory));
    registers->Close(1);
    EXPECT_FALSE(Associated(code, registers));
}

} // namespace
