/*
 * Drives the context chooser against scripted engine replies and checks what reaches the window
 * that opened it. The fixture makes an owner that records each context handed over, then scripts
 * the program and task lists from which the chooser fills its menus. Open turns a short list of
 * flags into window settings, so a test can vary which fields may be chosen. The tests then change
 * fields, call Apply and compare the owner's record, or look at how closed choosers are reused and
 * how the window is laid out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "debugger/gui/ctxwindow.h"
#include "debugger/gui/tests/guifixture.h"

namespace {

// A window whose data context is chosen: it records what the chooser hands it.
class OwnerWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;
    // Counting the calls beside keeping the last settings lets a test tell a refused Apply from
    // one that handed over the same values again.
    void SetDataContext(const WindowOptions &settings) override {
        ++applied;
        last = settings;
    }
    int applied = 0;
    WindowOptions last;
};

class ChooserTest : public ScriptedTest {
  protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        StartManagers();
        owner = new OwnerWindow(MakeWindow(300, 200, nullptr, 10, 20));
        cmdManager.Adopt(owner);
        // The replies must be scripted before a chooser opens, because its menus show what these
        // commands return: the program line "2 iir in space 1" appears as "2 iir".
        Answer("context", {"spaceid = 0"});
        Answer("program -all", {"1 fir in space 1", "2 iir in space 1"});
        Answer("task -all", {"task 3 \"t3\" stopped at 0x10 in space 1", "task 4 \"t4\" stopped at 0x20 in space 1"});
    }
    void TearDown() override {
        StopManagers();
        ScriptedTest::TearDown();
    }
    // The flags fill the fields below by position, and those left out keep their defaults: {0, 1,
    // 1} sets ctxFollow to 0 and ctxFollowAllowed and ctxProgram to 1. The list must hold no more
    // than seven values, one for each pointer in the array.
    CtxWindow *Open(std::vector<int> options, int task = -1, int frame = -1, const char *scope = "") {
        WindowOptions settings;
        settings.space = 1;
        settings.program = 2;
        settings.task = task;
        settings.frame = frame;
        settings.scope = scope;
        int *fields[] = {&settings.ctxFollow,   &settings.ctxFollowAllowed, &settings.ctxProgram, &settings.ctxTask,
                         &settings.ctxLocation, &settings.ctxFrame,         &settings.ctxAddress};
        for (std::size_t i = 0; i < options.size(); ++i)
            *fields[i] = options[i];
        return Choosers()->OpenWindow(settings, owner, nullptr);
    }
    static bool Enabled(GwControl *control) { return wsys::IsEnabled(control->handle); }
    std::string Text(GwEdit *edit) {
        char buffer[80];
        edit->GetText(buffer);
        return buffer;
    }

    OwnerWindow *owner = nullptr;
};

TEST_F(ChooserTest, TheOptionsDecideWhatCanBeChosen) {
    CtxWindow *chooser = Open({0, 0, 1, 1, 1, 1, 1}, -1, -1, "<main.c 20 0>");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->optionsRadio->GetSelected(), 1);
    EXPECT_EQ(Text(chooser->locationEdit), "<main.c 20 0>");
    EXPECT_TRUE(Enabled(chooser->programMenu));
    EXPECT_TRUE(Enabled(chooser->taskMenu));
    EXPECT_TRUE(Enabled(chooser->locationEdit));
    EXPECT_TRUE(Enabled(chooser->addressEdit));
    EXPECT_FALSE(Enabled(chooser->frameEdit)) << "no task yet";
    char *program = chooser->programMenu->GetText();
    EXPECT_STREQ(program, "2 iir");
    std::free(program);

    // Index 1 is the second scripted task line, hence task 4. Picking it also opens the frame
    // field, which the next step needs.
    driver->ChooseInCombo(chooser->taskMenu->handle, 1);
    EXPECT_EQ(chooser->task.id, 4);
    EXPECT_TRUE(Enabled(chooser->frameEdit)) << "a picked task enables the frame";

    // The blanks are dropped when the frame is read, so " 1 2" arrives at the owner as 12.
    chooser->frameEdit->SetText(" 1 2");
    chooser->Apply();
    ASSERT_EQ(owner->applied, 1);
    EXPECT_EQ(owner->last.task, 4);
    EXPECT_EQ(owner->last.program, 2);
    EXPECT_EQ(owner->last.frame, 12);
    EXPECT_EQ(owner->last.scope, "<main.c 20 0>");
    // The chooser was opened with space 1, yet the owner gets -1: the space is not part of what is
    // handed over here.
    EXPECT_EQ(owner->last.space, -1);

    struct Bad {
        GwEdit *field;
        const char *text;
        const char *message;
    } bad[] = {
        {chooser->frameEdit, "x1", "Invalid frame id.\nPlease enter a numeric id"},
        {chooser->locationEdit, "main.c 20", "Invalid location specified.\nPlease use format \"<module line>\""},
        {chooser->addressEdit, "abc", "Invalid address specified.\nPlease enter a numeric address"},
    };
    // Each round spoils one field and restores its text afterwards, so the next round meets a
    // single bad field and its message can only come from that one. The applied count stays at 1
    // from the good Apply above.
    for (const Bad &b : bad) {
        std::string before = Text(b.field);
        b.field->SetText(b.text);
        ExpectBoxes(1);
        chooser->Apply();
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{std::string("Error Message: ") + b.message}));
        EXPECT_EQ(owner->applied, 1) << "nothing applied";
        b.field->SetText(before.c_str());
    }
}

TEST_F(ChooserTest, FollowingTheParentDisablesEveryField) {
    CtxWindow *chooser = Open({1, 1, 1, 1, 1, 1, 1}, 3, 0);
    EXPECT_EQ(chooser->optionsRadio->GetSelected(), 0);
    for (GwControl *control : std::initializer_list<GwControl *>{chooser->programMenu, chooser->taskMenu,
                                                                 chooser->locationEdit, chooser->frameEdit,
                                                                 chooser->addressEdit, chooser->taskLabel})
        EXPECT_FALSE(Enabled(control));
    // With task 3 already set, 10004 opens the frame field at once; 10003 goes back to following
    // and closes it again. The Apply below therefore runs while following, and task 3 and frame 0
    // reach the owner as -1.
    chooser->OptionChosen(10004);
    EXPECT_TRUE(Enabled(chooser->frameEdit)) << "a task is set";
    chooser->OptionChosen(10003);
    EXPECT_FALSE(Enabled(chooser->frameEdit));

    chooser->Apply();
    ASSERT_EQ(owner->applied, 1);
    EXPECT_EQ(owner->last.task, -1);
    EXPECT_EQ(owner->last.program, -1);
    EXPECT_EQ(owner->last.frame, -1);
    EXPECT_EQ(owner->last.scope, "");
}

TEST_F(ChooserTest, ClosedChoosersAreReusedInIdOrder) {
    CtxWindow *first = Open({0, 1, 1});
    int firstId = first->id;
    first->Hide();
    // Hiding also clears the owner's pointer to its chooser, so the next Open starts without one
    // and can take the closed window back with its old id.
    EXPECT_EQ(owner->contextChooser, nullptr);
    CtxWindow *again = Open({0, 1, 1});
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->id, firstId);

    CtxWindow *second = Open({0, 1});
    CtxWindow *third = Open({0, 1});
    // Walks the manager's own list from the front, so the comparison checks the order of the
    // windows as well as their number.
    auto ids = [&] {
        std::vector<int> listed;
        GwListIterator next(Choosers()->windows);
        while (GwObject *o = next.Next())
            listed.push_back(o->id);
        return listed;
    };
    EXPECT_EQ(ids(), (std::vector<int>{firstId, second->id, third->id}));
    EXPECT_EQ(Choosers()->CloseWindow(second->id), 1);
    EXPECT_EQ(Open({0, 1}), second);
    EXPECT_EQ(Choosers()->CloseWindow(-5), 0);
}

TEST_F(ChooserTest, TheLayoutOfTheChooser) {
    CtxWindow *chooser = Open({0, 0, 1, 1, 1, 1, 1});
    std::string dump = driver->Dump(chooser->window->handle);
    std::string expected;
    // A missing file reads as an empty string, just like an empty one. In both cases the dump is
    // written beside it and FAIL ends the test, so a run without a stored layout never passes.
    std::ifstream in(std::string(GUI_TESTS_DIR) + "/chooser.layout");
    expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (expected.empty()) {
        std::ofstream(std::string(GUI_TESTS_DIR) + "/chooser.layout.new") << dump;
        FAIL() << "no stored layout; the dump is in chooser.layout.new";
    }
    EXPECT_EQ(dump, expected);
}

} // namespace
