// The variable window on a served simulator running the windows' program: a stop reads the watched
// variables again, a space that is not connected shows the watches without values, a closed window
// shows its watches again, and Memory... opens a memory window at the selected variable's address
// through the code window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "debugger/windows/memorywindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

class ServedVariablesTest : public ServedCodeTest {
  protected:
    void SetUp() override {
        ServedCodeTest::SetUp();
        VariableWindow::nextNumber = 0;
    }
    // The variable window of the code window's task with the expressions watched in the scope given.
    VariableWindow *Watch(const std::vector<std::string> &expressions, const std::string &scope = "") {
        for (const std::string &expression : expressions)
            window->DisplayInVariableWindow(expression, scope);
        VariableManager *manager = TheVariableManager();
        EXPECT_EQ(manager->CountVisible(), 1);
        for (DebuggerWindow *other : window->m_AssociatedWindows)
            if (auto *variables = dynamic_cast<VariableWindow *>(other))
                return variables;
        ADD_FAILURE() << "no variable window";
        return nullptr;
    }
    static std::vector<std::string> Values(VariableWindow *w) {
        std::vector<std::string> values;
        for (const auto &variable : w->m_Variables)
            values.push_back(variable->value);
        return values;
    }
    static int Prints(const std::vector<std::string> &sent) {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                              [](const std::string &text) { return text.rfind("print ", 0) == 0; }));
    }
};

TEST_F(ServedVariablesTest, AStopReadsTheVariablesAgainUnlessTheSpaceIsNotConnected) {
    LaunchServed();
    RunTo("<main.c 16>");
    VariableWindow *w = Watch({"i", "g"});
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> first = Values(w);
    EXPECT_EQ(first[0], "3");
    // The next pass of the loop: the stop's notification reads both again.
    std::vector<std::string> sent = Submitted([&] { RunTo("<main.c 16>"); });
    EXPECT_GE(Prints(sent), 2) << testing::PrintToString(sent);
    EXPECT_EQ(Values(w)[0], "2");
    EXPECT_NE(Values(w)[1], first[1]);

    // Fixed: a stop leaves the values alone.
    ASSERT_TRUE(Drive().ChooseMenu(w->window->handle, kVarFixed));
    const std::vector<std::string> fixed = Values(w);
    sent = Submitted([&] { RunTo("<main.c 16>"); });
    EXPECT_EQ(Prints(sent), 0) << testing::PrintToString(sent);
    EXPECT_EQ(Values(w), fixed);
    ASSERT_TRUE(Drive().ChooseMenu(w->window->handle, kVarOnEvent));

    // Not connected: the window asks nothing, and keeps its watches without the last stop's values.
    Console("disconnect");
    Pass();
    sent = Submitted([&] { TheVariableManager()->Update(-1); });
    EXPECT_EQ(Prints(sent), 0) << testing::PrintToString(sent);
    EXPECT_EQ(Values(w), std::vector<std::string>(2, kValueNotRetrieved));
    EXPECT_EQ(w->m_Variables.size(), 2u);
}

// Display Variable sends the stopped line as the scope: the local is read in the task's frame.
TEST_F(ServedVariablesTest, ALocalWatchedInTheScopeOfTheStoppedLineIsReadInTheTasksFrame) {
    LaunchServed();
    RunTo("<main.c 16>");
    VariableWindow *w = Watch({"i"}, "<main.c 16 0>");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Values(w), std::vector<std::string>{"3"});
}

// Closing the window only hides it: Windows > Variable... of the code window shows it again with
// its watches, read anew, however it was closed.
TEST_F(ServedVariablesTest, AClosedWindowShowsItsWatchesAgain) {
    LaunchServed();
    RunTo("<main.c 16>");
    struct Closing {
        const char *name;
        std::function<void(VariableWindow *)> close;
    } closings[] = {
        {"close box", [&](VariableWindow *w) { Drive().RequestClose(w->window->handle); }},
        {"File > Close",
         [&](VariableWindow *w) { ASSERT_TRUE(Drive().ChooseMenu(w->window->handle, kVarClose)); }},
    };
    VariableWindow *w = Watch({"i", "g", "rec"});
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> watched = Values(w);
    for (const Closing &c : closings) {
        SCOPED_TRACE(c.name);
        c.close(w);
        Pass();
        ASSERT_EQ(TheVariableManager()->CountVisible(), 0);
        Choose(kCodeVariable);
        VariableWindow *shown = Shown<VariableWindow>(kKindVariable);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Values(shown), watched);
        w = shown;
    }
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(ServedVariablesTest, MemoryOpensAMemoryWindowAtTheSelectedVariable) {
    LaunchServed();
    RunTo("<main.c 16>");
    VariableWindow *w = Watch({"rec"});
    ASSERT_NE(w, nullptr);
    Drive().ClickRow(w->m_UI->names->handle, 0);
    ASSERT_NE(w->m_Current, nullptr);
    ASSERT_FALSE(w->m_Current->address.empty());
    ASSERT_TRUE(Drive().ChooseMenu(w->window->handle, kVarMemory));
    MemManager *memories = TheMemManager();
    ASSERT_NE(memories, nullptr);
    ASSERT_EQ(memories->CountVisible(), 1);
    MemWindow *memory = nullptr;
    for (DebuggerWindow *other : window->m_AssociatedWindows)
        if (auto *m = dynamic_cast<MemWindow *>(other))
            memory = m;
    ASSERT_NE(memory, nullptr) << "the memory window is the code window's";
    EXPECT_EQ(memory->m_CodeWindow, window);
    EXPECT_EQ(memory->location.addressText, w->m_Current->address);
}

} // namespace
