// The command window's layout through the framework's hook, with a recording owner in the command
// window's place.
#include <gtest/gtest.h>

#include "debugger/gui/tests/guifixture.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/install.h"

namespace {

using namespace wsys;

// A missing text becomes "(none)", so a failed read shows up as an ordinary mismatch instead of an
// access to an empty optional.
std::string Opt(const std::optional<std::string> &text) { return text ? *text : "(none)"; }

// Stands in for the command window and appends one line to calls for each handler reached, the
// handler's word followed by the text it was given. Tests compare the whole vector, so a missing,
// doubled or misordered call fails them. CloseWindow only records: it neither hides nor destroys
// anything, which lets a test see what the layout does by itself when it is closed.
class RecordingOwner : public CommandWindowHandlers {
  public:
    void HistorySelected(const char *text) override { calls.push_back(std::string("history ") + text); }
    void SubmitCommand(const char *text) override { calls.push_back(std::string("submit ") + text); }
    void SpaceSelected(const char *text) override { calls.push_back(std::string("space ") + text); }
    void ProgramSelected(const char *text) override { calls.push_back(std::string("program ") + text); }
    void TaskSelected(const char *text) override { calls.push_back(std::string("task ") + text); }
    void CloseWindow() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

class CommandLayoutTest : public ScriptedTest {
  protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        // The base fixture has to be up before the windows are installed; TearDown undoes this in
        // the opposite order.
        InstallWindows();
    }
    void TearDown() override {
        // Assigning an empty layout lets go of the UI object held in keep while the framework is
        // still running. The hook is cleared next, so that it does not stay set for tests that
        // follow.
        layout = CommandLayout();
        SetCommandLayoutHook(nullptr);
        ScriptedTest::TearDown();
    }
    // The layout holds its UI without its type, so the cast relies on keep having been filled by
    // BuildCommandLayout. Call this only after a build has answered 1; before that it would
    // dereference null.
    CommandWindowUI &UI() { return *static_cast<CommandWindowUI *>(layout.keep.get()); }

    // BuildCommandLayout receives the owner by reference. Declared before layout, it is also
    // destroyed after it.
    RecordingOwner owner;
    CommandLayout layout;
};

TEST_F(CommandLayoutTest, TheConsoleIsLaidOutWithItsMenusAndElements) {
    ASSERT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, layout), 1);
    ASSERT_NE(layout.window, nullptr);
    GwWindow *w = layout.window;
    EXPECT_EQ(CommandWindowUI::Find(w->id), &UI());
    EXPECT_FALSE(IsVisible(w->handle)) << "not shown at creation";
    const CommandWindowUI &ui = UI();
    // Ids are drawn at run time, so the expected dump is put together from the ids of the controls
    // just made. A labelled control appears twice under one id, once as its group frame and once
    // as the control itself.
    auto id = [](const GwObject *o) { return std::to_string(o->id); };
    // The three drop-downs end at 5+146=151, 155+132=287 and 291+132=423, all within the 430
    // pixels. A change to one width or gap moves the ones after it, and this text has to change
    // with them.
    EXPECT_EQ(driver->Dump(w->handle), "window 'Command Console' 0,0 430x560 hidden\n"
                                       "menu\n"
                                       "  '&File'\n"
                                       "    10001 '&Close'\n"
                                       "  '&Preferences'\n"
                                       "    10002 'Save as &Default'\n"
                                       "  status 0 2,520 428x20 '' parts 330:'' -1:''\n"
                                       "  group " +
                                           id(ui.topForm) +
                                           " 2,2 426x38 ''\n"
                                           // The three menus share the 430-pixel console.
                                           "    combo " +
                                           id(ui.spaceMenu) +
                                           " 5,12 146x21 '' items 0 current -1\n"
                                           "    combo " +
                                           id(ui.programMenu) +
                                           " 155,12 132x21 '' items 0 current -1\n"
                                           "    combo " +
                                           id(ui.taskMenu) +
                                           " 291,12 132x21 '' items 0 current -1\n"
                                           "  group " +
                                           id(ui.history) +
                                           " 2,45 426x114 'Command History'\n"
                                           "  list " +
                                           id(ui.history) +
                                           " 5,63 420x93 '' rows 0 top 0 selected\n"
                                           "  group " +
                                           id(ui.entry) +
                                           " 2,164 426x41 'Command'\n"
                                           "  edit " +
                                           id(ui.entry) +
                                           " 5,182 420x20 ''\n"
                                           "  group " +
                                           id(ui.messages) +
                                           " 2,212 426x305 'Messages'\n"
                                           "  text " +
                                           id(ui.messages) + " 5,230 420x284 ''\n");
    // The history list ends at 30 % of the client height.
    EXPECT_EQ(ui.history->layout.bottomPercent, 30);
    // The messages pane ends at the bottom edge (the status bar below it).
    EXPECT_EQ(ui.messages->layout.bottomPercent, 100);

    // The elements 1 to 6; 0 and 7 leave the cursor reset.
    EXPECT_EQ(UI().MapElement(4).control, ui.history);
    EXPECT_EQ(UI().MapElement(5).control, ui.entry);
    EXPECT_EQ(UI().MapElement(6).control, ui.messages);
    for (int index : {0, 7}) {
        // An index with nothing behind it still answers an element: kind 0 and no control, but
        // with the window filled in.
        GuiElement &e = UI().MapElement(index);
        EXPECT_EQ(e.kind, 0);
        EXPECT_EQ(e.control, nullptr) << index;
        EXPECT_EQ(e.window, w);
    }
    // Each text goes through the layout's element table, not the UI object, and must arrive at its
    // own place. In the status bar, the status lands in the first part and the message in the
    // last, the one listed as -1.
    layout.elements[kElementTitle]->SetText("Command Console - space 0", 0);
    layout.elements[kElementMessage]->SetText("a message", 0);
    layout.elements[kElementStatus]->SetText("stopped", 0);
    layout.elements[kElementHistory]->AddItem("go");
    layout.elements[kElementEntry]->SetText("print x", 0);
    // Mode 2 appends here: both lines are in the pane afterwards. The text control gives "\n" back
    // as "\r\n", which the comparison below allows for.
    layout.elements[kElementOutput]->SetText("out 1\n", 2);
    layout.elements[kElementOutput]->SetText("out 2\n", 2);
    std::string dump = driver->Dump(w->handle);
    for (const char *shown :
         {"window 'Command Console - space 0'", "parts 330:'stopped' -1:'a message'", "rows 1", "'print x'"})
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << " in\n" << dump;
    EXPECT_EQ(TextGet(ui.messages->handle), "out 1\r\nout 2\r\n");
    EXPECT_EQ(Opt(layout.elements[kElementHistory]->GetItem(0)), "go");
    EXPECT_EQ(Opt(layout.elements[kElementEntry]->GetText()), "print x");
}

TEST_F(CommandLayoutTest, EveryControlReachesItsHandlerAndClosingOnlyHides) {
    ASSERT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, layout), 1);
    GwWindow *w = layout.window;
    w->Show();
    // The replies must be in place before the menus are filled from them. The handlers later get a
    // shortened form: "space 1 core1 stopped" arrives as "1 core1", "2 iir in space 0" as "2 iir",
    // and the reply for task 3 as "3 t3".
    Answer("space -all", {"space 0 sim0 stopped", "space 1 core1 stopped"});
    Answer("program -all", {"1 fir in space 0", "2 iir in space 0"});
    Answer("task -all",
           {"task 2 \"t2\" stopped at 0x10 in space 0", "task 3 \"t3\" stopped at 0x20 in space 0"});
    int chosen = 0;
    layout.spaceMenu->Fill(0, &chosen);
    layout.programMenu->Fill(1, &chosen, 0);
    layout.taskMenu->Fill(2, &chosen, 0);
    // With two rows, the click on row 1 must deliver "go"; a row counted from the wrong end or
    // base would deliver "print x" or nothing.
    layout.elements[kElementHistory]->AddItem("print x");
    layout.elements[kElementHistory]->AddItem("go");

    driver->ClickRow(UI().history->handle, 1);
    driver->Click(UI().entry->handle);
    // The newline submits the entry and is not part of the text the owner gets.
    driver->Type("step\n");
    driver->ChooseInCombo(layout.spaceMenu->handle, 1);
    driver->ChooseInCombo(layout.programMenu->handle, 1);
    // The task menu's arrow lies past the client's right edge (Gw makes a window 50 pixels narrower
    // than its description): it opens by a click on its text.
    driver->ClickAt(layout.taskMenu->handle, {20, 10});
    driver->ChooseInCombo(layout.taskMenu->handle, 1);
    // The menu item and the close box are two separate routes to CloseWindow, and each must add
    // exactly one "close".
    ASSERT_TRUE(driver->ChooseMenu(w->handle, kCommandClose));
    driver->RequestClose(w->handle);
    // One call for each user action, in the order of the actions. Filling the menus, adding
    // history rows and clicking into the entry must not call the owner at all.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"history go", "submit step", "space 1 core1",
                                                     "program 2 iir", "task 3 t3", "close", "close"}));
    EXPECT_TRUE(IsWindow(w->handle)) << "closing is the owner's: the window stays";
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kArrow) << "the busy cursor is gone after the command";
}

// A command typed longer than 79 characters is run whole, as typed: a cut one would run another
// command (an expression cut in a number, or one that loses its last terms).
TEST_F(CommandLayoutTest, ALongCommandIsSubmittedWhole) {
    ASSERT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, layout), 1);
    layout.window->Show();
    // "print g" has 7 characters and the 40 terms add 80; with the final "+1" the line is 89 long.
    // The other line has 8+90+2=100. Both are well beyond 79.
    std::string sum = "print g";
    for (int i = 0; i < 40; ++i)
        sum += "+g";
    for (const std::string &line : {"print 1+" + std::string(90, '7') + "+1", sum + "+1"}) {
        owner.calls.clear();
        // Text left from the previous round would run together with the newly typed line, so the
        // entry is emptied first.
        layout.elements[kElementEntry]->SetText("", 0);
        driver->Click(UI().entry->handle);
        driver->Type(line + "\n");
        EXPECT_EQ(owner.calls, std::vector<std::string>{"submit " + line});
    }
}

TEST_F(CommandLayoutTest, SaveAsDefaultReachesOnlyAWindowTheCommandManagerKnows) {
    ASSERT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, layout), 1);
    GwWindow *w = layout.window;
    // No manager has adopted this window yet, so the choice must neither send a command nor show a
    // box.
    ASSERT_TRUE(driver->ChooseMenu(w->handle, kCommandSaveDefault));
    EXPECT_TRUE(testCommands.calls.empty());
    EXPECT_TRUE(BoxTexts().empty());

    // TestWindow wraps the same GwWindow, so the id that comes with the menu choice now finds an
    // entry in the command manager. The command sent carries that id first and the option after
    // it.
    auto *known = new TestWindow(w);
    cmdManager.Adopt(known);
    ASSERT_TRUE(driver->ChooseMenu(w->handle, kCommandSaveDefault));
    EXPECT_EQ(testCommands.calls,
              (std::vector<std::vector<std::string>>{{std::to_string(w->id), "-savedefault"}}));
}

TEST_F(CommandLayoutTest, AGivenWindowIsFilledAndARefusedWindowMakesNoLayout) {
    GwWindow *given = MakeWindow(480, 560);
    ASSERT_EQ(BuildCommandLayout(given, WindowOptions(), owner, layout), 1);
    // layout.window names only a window the layout made itself. When one is given it stays null,
    // and the UI object points at the given window instead.
    EXPECT_EQ(layout.window, nullptr);
    EXPECT_EQ(UI().window, given);
    EXPECT_NE(driver->Dump(given->handle).find("'Command History'"), std::string::npos);

    CommandLayout refused;
    // Counted after the given window exists, so only the refused build could change the number. A
    // failed build must leave no half-made window in the list.
    int windows = gwWindowManager.windowList.count;
    backend->RefuseSurfaces(true);
    EXPECT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, refused), 0);
    backend->RefuseSurfaces(false);
    EXPECT_EQ(refused.window, nullptr);
    EXPECT_EQ(refused.keep, nullptr);
    EXPECT_EQ(gwWindowManager.windowList.count, windows);
}

} // namespace

namespace {

// The console made at 430 pixels and widened to its description's 480, by the program or by the
// server (a window manager, xdotool): what shows afterwards is what a fresh paint of the whole
// window shows, with no part of the narrower layout left on the right.
TEST_F(CommandLayoutTest, AConsoleWidenedFrom430ShowsWhatAFreshPaintShows) {
    for (const bool byServer : {false, true}) {
        SCOPED_TRACE(byServer ? "by the server" : "by the program");
        CommandLayout made;
        ASSERT_EQ(BuildCommandLayout(nullptr, WindowOptions(), owner, made), 1);
        GwWindow *w = made.window;
        w->Show();
        driver->Pump();
        wsys::SurfaceId surface = 0;
        // The backend knows surfaces by its own ids, so the window's surface is found by its title
        // among the visible ones. Zero means not found yet, and the loop stops at the first match.
        for (wsys::SurfaceId id = 1; id < 100 && !surface; ++id)
            if (const auto *s = backend->GetSurface(id); s && s->visible && s->title == wsys::GetText(w->handle))
                surface = id;
        ASSERT_NE(surface, 0u);
        wsys::Rect wide = wsys::GetWindowRect(w->handle);
        ASSERT_EQ(wide.Width(), 430);
        wide.right = wide.left + 480;
        if (byServer) {
            backend->Move(surface, wide, false); // the server resizes it: no place given
            // Moving the surface alone does not go through the window's own code; the configure
            // event then reports the new rectangle, as it arrives when a window manager resizes
            // the window.
            wsys::InputEvent configure;
            configure.type = wsys::InputEvent::kConfigure;
            configure.surface = surface;
            configure.rect = wide;
            backend->Feed(configure);
        } else {
            wsys::MoveWindow(w->handle, -1, -1, 480, -1);
        }
        // The resize and the painting it causes have to be worked off before the display list is
        // read.
        driver->Pump();
        ASSERT_EQ(wsys::GetWindowRect(w->handle).Width(), 480);
        // This is a copy, because the forced repaint below changes the surface's own list. Had the
        // resize painted too little or left old pieces behind, the two lists would differ.
        const std::vector<std::string> shown = backend->GetSurface(surface)->displayList;
        wsys::Invalidate(w->handle);
        driver->Pump();
        EXPECT_EQ(shown, backend->GetSurface(surface)->displayList);
        // The surface search goes by title and visibility, so this window must be hidden before
        // the next round shows another with the same title.
        w->Hide();
        driver->Pump();
    }
}

} // namespace
