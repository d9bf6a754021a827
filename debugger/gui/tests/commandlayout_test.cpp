/*
 * Checks that a command window layout supplied through a hook is built on request and that its
 * controls reach the window's handlers. RecordingLayout is the hook: it makes a form with a
 * history box, an entry, a button and three option menus, each wired to a small callback. The
 * callbacks pass the user's action to a RecordingHandlers object, which notes it as one line of
 * text. The test drives the controls one after another and compares the whole list, so a missing,
 * extra or misplaced call shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/gui/commandwindow.h"
#include "debugger/gui/optionmenus.h"
#include "debugger/gui/tests/guifixture.h"

namespace {

// What a command window's handlers were called with.
class RecordingHandlers : public CommandWindowHandlers {
  public:
    void HistorySelected(const char *text) override { calls.push_back(std::string("history ") + text); }
    void SubmitCommand(const char *text) override { calls.push_back(std::string("submit ") + text); }
    void SpaceSelected(const char *text) override { calls.push_back(std::string("space ") + text); }
    void ProgramSelected(const char *text) override { calls.push_back(std::string("program ") + text); }
    void TaskSelected(const char *text) override { calls.push_back(std::string("task ") + text); }
    void CloseWindow() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

// A layout of Gw controls whose callbacks reach the handlers, as the windows library's will.
RecordingHandlers *current = nullptr;
// These three are kept here because the test has to drive them itself, while the option menus are
// reached through the CommandLayout.
GwComboBox *history = nullptr;
GwEdit *entry = nullptr;
GwIconButton *closeButton = nullptr;

// The picked text belongs to the callback, which has to free it once the handler has copied it;
// the texts of the other callbacks are const and are left alone.
void HistoryPicked(GwForm *, char *text, void *) {
    current->HistorySelected(text);
    std::free(text);
}
void EntryDone(int, int, const char *text) { current->SubmitCommand(text); }
void ClosePressed(int, int, const char *) { current->CloseWindow(); }
// The option menus pass an owner, so these callbacks need no global. The cast holds because the
// form was created with a CommandWindowHandlers pointer, the very type named here.
void SpacePicked(void *owner, const char *text) { static_cast<CommandWindowHandlers *>(owner)->SpaceSelected(text); }
void ProgramPicked(void *owner, const char *text) {
    static_cast<CommandWindowHandlers *>(owner)->ProgramSelected(text);
}
void TaskPicked(void *owner, const char *text) { static_cast<CommandWindowHandlers *>(owner)->TaskSelected(text); }

int RecordingLayout(GwWindow *window, const WindowOptions &, CommandWindowHandlers &handlers, CommandLayout &made) {
    auto *form = new GwForm(gwWindowManager.NextId());
    form->Create(&handlers, window, 1, 500, 300, {26, "Command", 13, kGwAttachNone, 0});
    window->AddChild(form);
    history = new GwComboBox(gwWindowManager.NextId());
    history->Create(&handlers, form, 200, 25, {1, HistoryPicked, 51, 10, 52, 60, 53, 0, 0});
    entry = new GwEdit(gwWindowManager.NextId());
    entry->Initialise(form, 200, 25, {1, EntryDone, 51, 10, 52, 100, 26, "", 0});
    closeButton = new GwIconButton(gwWindowManager.NextId());
    closeButton->Create(form, 90, 25, {1, ClosePressed, 51, 10, 52, 140, 26, "Close", 0});
    made.spaceMenu = new SpaceOptMenu(form, gwWindowManager.NextId(), 51, 160, 0, 0, SpacePicked);
    made.programMenu = new ProgramOptMenu(form, gwWindowManager.NextId(), 51, 320, 0, 0, ProgramPicked);
    made.taskMenu = new TaskOptMenu(form, gwWindowManager.NextId(), 14, 0, 0, 0, TaskPicked);
    return 1;
}

class CommandLayoutTest : public ScriptedTest {
  protected:
    void TearDown() override {
        // The hook outlives a single test, so it is removed here, where it also happens after a
        // failed ASSERT.
        SetCommandLayoutHook(nullptr);
        ScriptedTest::TearDown();
    }
};

TEST_F(CommandLayoutTest, EveryControlOfTheLayoutReachesItsHandler) {
    RecordingHandlers handlers;
    current = &handlers;
    CommandLayout layout;
    GwWindow *window = MakeWindow(600, 400);
    // Without a hook the result is 0 and the layout stays as it was, its menu pointers still null.
    EXPECT_EQ(BuildCommandLayout(window, WindowOptions(), handlers, layout), 0) << "no hook, no layout";
    EXPECT_EQ(layout.spaceMenu, nullptr);

    SetCommandLayoutHook(RecordingLayout);
    ASSERT_EQ(BuildCommandLayout(window, WindowOptions(), handlers, layout), 1);
    Answer("space -all", {"space 0 sim0 stopped"});
    Answer("program -all", {"1 fir in space 0"});
    Answer("task -all", {"task 2 \"t2\" stopped at 0x10 in space 0"});
    int chosen = 0;
    layout.spaceMenu->Fill(0, &chosen);
    layout.programMenu->Fill(1, &chosen, 0);
    layout.taskMenu->Fill(2, &chosen, 0);
    const char *items[] = {"print x"};
    history->SetItems(items, 1);

    driver->ChooseInCombo(history->handle, 0);
    // The click puts the focus on the entry before the typing. The newline ends the input and is
    // not part of the text, so "go\n" is submitted as "go".
    driver->Click(entry->handle);
    driver->Type("go\n");
    driver->ChooseInCombo(layout.spaceMenu->handle, 0);
    driver->ChooseInCombo(layout.programMenu->handle, 0);
    driver->ChooseInCombo(layout.taskMenu->handle, 0);
    driver->Click(closeButton->handle);
    // The menus hand over the id and name cut from the engine's line: "task 2 \"t2\" stopped at
    // 0x10 in space 0" gives "2 t2".
    EXPECT_EQ(handlers.calls, (std::vector<std::string>{"history print x", "submit go", "space 0 sim0",
                                                        "program 1 fir", "task 2 t2", "close"}));
    // The handlers are local to this test, so the global must not keep pointing at them after it
    // ends.
    current = nullptr;
}

} // namespace
