// The code window's Display Variable...: the selected expression goes to the variable window of the
// window's task, which opens when none is associated.
#include <gtest/gtest.h>

#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

class DisplayVariableTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        VariableWindow::nextNumber = 0;
        WriteHello({}, "counter = line");
    }
    void Select(CodeWindow *window, int line, int length) {
        wsys::Handle text = window->m_UI->sourceView->handle;
        int start = wsys::TextLineStart(text, line - 1);
        wsys::TextSetSelection(text, start, start + length);
        window->ShowCaretInfo(1);
        window->UpdateSensitivity();
    }
};

TEST_F(DisplayVariableTest, TheSelectionJoinsTheVariableWindowOfTheTask) {
    LaunchOnProgram();
    CodeWindow *window = TheCodeManager()->Visible().at(0);
    Select(window, 4, 7); // "counter"
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kCodeDisplayVariable));
    VariableManager *variables = TheVariableManager();
    ASSERT_NE(variables, nullptr);
    ASSERT_EQ(variables->CountVisible(), 1);
    VariableWindow *shown = nullptr;
    for (DebuggerWindow *other : window->m_AssociatedWindows)
        if (auto *v = dynamic_cast<VariableWindow *>(other))
            shown = v;
    ASSERT_NE(shown, nullptr) << "the opened window is recorded with the code window";
    EXPECT_EQ(shown->m_CodeWindow, window);
    ASSERT_EQ(shown->m_Variables.size(), 1u);
    EXPECT_EQ(shown->m_Variables[0]->name, "counter");
    EXPECT_EQ(shown->m_Variables[0]->value, "0");
    // A second expression joins the same window; so does one through Variable...'s window.
    Select(window, 5, 7);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kCodeDisplayVariable));
    EXPECT_EQ(variables->CountVisible(), 1);
    EXPECT_EQ(shown->m_Variables.size(), 2u);
    // File > Close forgets the window, which is only hidden: the next display shows it again, with
    // its watches and the new one.
    ASSERT_TRUE(driver->ChooseMenu(shown->window->handle, kVarClose));
    EXPECT_EQ(variables->CountVisible(), 0);
    Select(window, 4, 7);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kCodeDisplayVariable));
    EXPECT_EQ(variables->CountVisible(), 1);
    EXPECT_TRUE(shown->visible) << "the hidden window is reused";
    EXPECT_EQ(shown->m_Variables.size(), 3u) << "a closed window keeps its watches";
    EXPECT_EQ(wsys::GetText(shown->window->handle), "Variables[0]");
}

} // namespace
