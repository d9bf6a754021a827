// The windows that belong to a code window (memory, register, variable and execution windows) when
// the window command checks their owner: a window without one takes the code window of its space
// and keeps it; a window on no space keeps none and stays.
#include <gtest/gtest.h>

#include <string_view>

#include "debugger/engine/textformat.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

// One kind: its window opened by its manager for the settings without a code window, and the code
// window the window holds.
struct OwnedKind {
    const char *name;
    DebuggerWindow *(*open)(WindowOptions &settings);
    CodeWindow *(*owner)(DebuggerWindow *window);
};

const OwnedKind kOwnedKinds[] = {
    {"memory", [](WindowOptions &s) -> DebuggerWindow * { return TheMemManager()->OpenWindow(s, nullptr); },
     [](DebuggerWindow *w) { return static_cast<MemWindow *>(w)->m_CodeWindow; }},
    {"register", [](WindowOptions &s) -> DebuggerWindow * { return TheRegManager()->OpenWindow(s, nullptr); },
     [](DebuggerWindow *w) { return static_cast<RegWindow *>(w)->m_CodeWindow; }},
    {"variable",
     [](WindowOptions &s) -> DebuggerWindow * { return TheVariableManager()->OpenWindow(s, nullptr); },
     [](DebuggerWindow *w) { return static_cast<VariableWindow *>(w)->m_CodeWindow; }},
    {"execution",
     [](WindowOptions &s) -> DebuggerWindow * { return TheExecManager()->OpenWindow(s, nullptr); },
     [](DebuggerWindow *w) { return static_cast<ExecWindow *>(w)->m_Owner; }},
};

class CodeOwnerTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        LoadWindowsDump();
    }
    static DebuggerWindow *Open(const OwnedKind &kind) {
        WindowOptions settings;
        settings.space = 0;
        settings.task = 0;
        settings.program = 0;
        DebuggerWindow *window = kind.open(settings);
        EXPECT_NE(window, nullptr);
        return window;
    }
};

TEST_F(CodeOwnerTest, AWindowWithoutACodeWindowTakesTheOneOfItsSpaceAndKeepsIt) {
    for (const OwnedKind &kind : kOwnedKinds) {
        SCOPED_TRACE(kind.name);
        DebuggerWindow *window = Open(kind);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(kind.owner(window), nullptr);
        Run(FormatText("window %d -data", window->id));
        CodeWindow *code = kind.owner(window);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->space.id, 0);
        EXPECT_EQ(TheCodeManager()->OpenOnSpace(0), code) << "the space's own code window";
        EXPECT_NE(window->visible, 0);
        Run(FormatText("window %d -data", window->id));
        EXPECT_EQ(kind.owner(window), code);
        window->Close(1);
        TakeBoxes();
    }
}

// A window opened on no space (`window execution` typed with no space, restored from a session with
// its script) belongs to no code window: its data line leaves it shown, and unowned. (The memory and
// register windows take the current space when the window command opens them.)
TEST_F(CodeOwnerTest, AWindowOnNoSpaceStaysShownWithoutACodeWindow) {
    for (const OwnedKind &kind : kOwnedKinds) {
        if (std::string_view(kind.name) == "memory" || std::string_view(kind.name) == "register")
            continue;
        SCOPED_TRACE(kind.name);
        WindowOptions settings;
        DebuggerWindow *window = kind.open(settings);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->space.id, -1);
        Run(FormatText("window %d -data", window->id));
        window->CheckOwner();
        EXPECT_EQ(kind.owner(window), nullptr);
        EXPECT_NE(window->visible, 0);
        window->Close(1);
        TakeBoxes();
    }
}

} // namespace
