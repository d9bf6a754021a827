// The event window on the real engine: a served simulator running the windows' program, whose
// events are set through `break` and read back through `events`. Command texts are read in the
// request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

class EventWindowTest : public ServedWindowsTest {
  protected:
    void SetUp() override {
        ServedWindowsTest::SetUp();
        EventWindow::nextNumber = 0;
    }
    EventWindow *Open() {
        WindowOptions settings;
        settings.space = ReadContextSpaceId();
        settings.program = 0;
        EventWindow *window = TheEventManager()->Open(settings);
        EXPECT_NE(window, nullptr);
        return window;
    }
    static std::vector<std::string> Lines(EventWindow *window) {
        std::vector<std::string> lines;
        for (int i = 0; i < window->m_UI->list->GetItemCount(); ++i)
            lines.push_back(window->m_UI->list->GetItemText(i).value_or("?"));
        return lines;
    }
    // The positions selected by clicks, the first alone, the others with Ctrl held.
    void Select(EventWindow *window, std::vector<int> rows) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            driver->ClickRow(window->m_UI->list->handle, rows[i], i == 0 ? 0 : wsys::kModControl);
    }
    // Whether each of the seven command elements is usable: Enable, Disable, Delete, Update, Locate,
    // Add, Cancel; the button and the menu item must agree.
    static std::string Commands(EventWindow *window) {
        std::string states;
        for (int id : {kEvtEnable, kEvtDisable, kEvtDelete, kEvtUpdate, kEvtLocate, kEvtAdd,
                       kEvtCancel}) {
            int item = window->window->GetMenuSensitivity(id);
            wsys::Handle button = 0;
            GwListIterator it(window->m_UI->commands->buttons);
            while (GwObject *o = it.Next())
                if (o->id == id)
                    button = o->handle;
            EXPECT_EQ(item, wsys::IsEnabled(button) ? 1 : 0) << id;
            states += item ? '1' : '0';
        }
        return states;
    }
    bool Sent(const std::string &command) {
        for (const std::string &text : log.texts)
            if (text == command || text == command + "\n")
                return true;
        return false;
    }
    // The first text sent that starts with the word.
    std::string First(const std::string &start) {
        for (const std::string &text : log.texts)
            if (text.rfind(start, 0) == 0)
                return text;
        return {};
    }
    int CountSent(const std::string &start) {
        return static_cast<int>(std::count_if(log.texts.begin(), log.texts.end(),
                                              [&](const std::string &text) { return text.rfind(start, 0) == 0; }));
    }
    static std::string Message(EventWindow *window) { return wsys::StatusGetText(window->window->statusBar, 1); }
    static std::string EventId(EventWindow *window) { return wsys::GetText(window->m_UI->eventIdText->handle); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts = TakeBoxes();
        for (std::string &text : texts)
            if (text.rfind("Error Message: ", 0) == 0)
                text.erase(0, 15);
        return texts;
    }

    RequestLog log;
};

TEST_F(EventWindowTest, ASpaceWithoutEventsOffersOnlyAdd) {
    EventWindow *window = Open();
    EXPECT_TRUE(Lines(window).empty());
    EXPECT_EQ(Commands(window), "0000010");
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Events[0]: ", 0), 0u);
    EXPECT_EQ(Message(window), "Space 0");
    EXPECT_TRUE(Sent("events -space 0"));
}

TEST_F(EventWindowTest, TheListShowsTheListingReversedAndASelectionShowsItsEvent) {
    Run("break f\nbreak h\nbreak main\ndisable 1");
    EventWindow *window = Open();
    std::vector<std::string> lines = Lines(window);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Y    code breakpoint 0 at ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("N    disabled code breakpoint 1 at ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Y    code breakpoint 2 at ", 0), 0u) << lines[2];
    // The manager selected the first line.
    EXPECT_EQ(EventId(window), "0");
    Select(window, {1});
    EXPECT_EQ(EventId(window), "1");
    EXPECT_EQ(window->m_Current, window->m_Events[1].get());
    // A disabled event offers Enable, not Disable.
    EXPECT_EQ(Commands(window), "1011110");
    EXPECT_EQ(window->m_UI->GetState(kEventElemType), 0);
}

TEST_F(EventWindowTest, CommandsOnSeveralEventsKeepTheirSelection) {
    Run("break f\nbreak h\nbreak main\ndisable 0\ndisable 2");
    EventWindow *window = Open();
    Select(window, {0, 2});
    EXPECT_EQ(Commands(window), "1110010");
    EXPECT_EQ(EventId(window), "");
    EXPECT_EQ(window->m_Current, nullptr);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtEnable));
    EXPECT_TRUE(Sent("enable -space 0 0"));
    EXPECT_TRUE(Sent("enable -space 0 2"));
    EXPECT_EQ(CountSent("enable"), 2);
    EXPECT_EQ(window->SelectedPositions(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Lines(window)[0].substr(0, 5), "Y    ");
    EXPECT_EQ(Lines(window)[2].substr(0, 5), "Y    ");
    // Disable sends only for the enabled ones.
    log.texts.clear();
    Select(window, {1, 2});
    window->DisableSelected();
    EXPECT_EQ(CountSent("disable"), 2);
    log.texts.clear();
    window->DisableSelected();
    EXPECT_EQ(CountSent("disable"), 0);
}

TEST_F(EventWindowTest, TheDeleteKeyDeletesEverySelectedEvent) {
    Run("break f\nbreak h\nbreak main");
    EventWindow *window = Open();
    Select(window, {0, 1});
    driver->Key(wsys::kKeyDelete);
    EXPECT_TRUE(Sent("delete -space 0 0"));
    EXPECT_TRUE(Sent("delete -space 0 1"));
    std::vector<std::string> lines = Lines(window);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("breakpoint 2 "), std::string::npos);
}

TEST_F(EventWindowTest, AddingSurvivesARefreshAndHideDropsTheNewEvent) {
    Run("break f");
    EventWindow *window = Open();
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtAdd));
    EXPECT_EQ(window->m_Adding, 1);
    EXPECT_EQ(Commands(window), "0001001");
    EXPECT_FALSE(wsys::IsEnabled(window->m_UI->list->handle));
    window->m_UI->SetText(kEventElemExpression, "h");
    window->m_UI->SetText(kEventElemCount, "2");
    // A stop of the target refreshes the window.
    Run("break main\ngo\nwait");
    window->Update();
    EXPECT_EQ(Commands(window), "0001001");
    EXPECT_EQ(window->m_UI->GetText(kEventElemExpression), "h");
    EXPECT_EQ(window->m_UI->GetText(kEventElemCount), "2");
    ASSERT_NE(window->m_Current, nullptr);
    EXPECT_EQ(window->m_Current->id, -1);
    // Adding twice changes nothing.
    GuiEvent *adding = window->m_Current;
    window->StartAdd();
    EXPECT_EQ(window->m_Current, adding);
    window->Hide();
    EXPECT_EQ(window->m_Current, nullptr);
    EXPECT_EQ(window->m_Adding, 0);
    EXPECT_TRUE(wsys::IsEnabled(window->m_UI->list->handle));
}

TEST_F(EventWindowTest, UpdateWithUnchangedPanesSendsNothingAndAChangeModifiesTheEvent) {
    Run("break f -c 3");
    EventWindow *window = Open();
    EXPECT_EQ(window->m_UI->GetText(kEventElemCount), "3");
    log.texts.clear();
    window->ApplyEdits();
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
    window->m_UI->SetText(kEventElemCount, "5");
    window->m_UI->SetState(kEventElemOneShot, 1);
    window->ApplyEdits();
    EXPECT_TRUE(Sent("break -modify 0 -b -o -stop -c 5")) << log.texts.front();
    EXPECT_EQ(window->m_UI->GetText(kEventElemCount), "5");
    EXPECT_NE(Lines(window).at(0).find("oneshot"), std::string::npos) << Lines(window).at(0);
}

TEST_F(EventWindowTest, TheEnableAndDisableChoicesNeverOfferTheEventShown) {
    Run("break f\nbreak h\nbreak main");
    EventWindow *window = Open();
    for (int row : {0, 1, 2}) {
        Select(window, {row});
        std::string shown = EventId(window);
        for (int choice : {kEventElemEnableChoice, kEventElemDisableChoice}) {
            std::vector<std::string> items = window->m_UI->ChoiceItems(choice);
            EXPECT_EQ(items.size(), 3u);
            EXPECT_EQ(items.at(0), "none");
            EXPECT_EQ(std::count(items.begin(), items.end(), shown), 0) << shown;
        }
    }
}

TEST_F(EventWindowTest, OpeningForASpaceWithAShownWindowRaisesIt) {
    EventWindow *first = Open();
    EventWindow *again = Open();
    EXPECT_EQ(first, again);
    // Closed, it is reused by the next open.
    driver->ChooseMenu(first->window->handle, kEvtClose);
    EXPECT_EQ(first->visible, 0);
    EventWindow *reused = Open();
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->visible, 1);
}

TEST_F(EventWindowTest, TheGlobalInterruptModeFollowsTheActionProcedure) {
    // The procedure of qp44run.cfg fails on every target of the toolset: the item greys, silently.
    EventWindow *window = Open();
    EXPECT_EQ(window->window->GetMenuSensitivity(kEvtDisableGlobal), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Message(window), "Space 0");
    // Another failure is the user's to read.
    Run("proc action {\n    clerror \"the mode is out of order\"\n}");
    window->Update();
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("the mode is out of order"), std::string::npos) << boxes[0];
    EXPECT_EQ(window->window->GetMenuSensitivity(kEvtDisableGlobal), 1);
    // A mode that reports "disabled" checks the item; choosing it enables interrupts again.
    // (The listing of a disabled event stands in for the answer of such a target.)
    Run("break f\ndisable 0\nproc action {\n    if ($# == 0) {\n        events\n    }\n}");
    window->Update();
    EXPECT_EQ(frontEnd.Ok("action").rfind("disabled", 0), 0u);
    EXPECT_EQ(window->m_InterruptsEnabled, 0);
    EXPECT_EQ(window->window->IsMenuSensitive(kEvtDisableGlobal), 1);
    log.texts.clear();
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtDisableGlobal));
    EXPECT_TRUE(Sent("action -e"));
    EXPECT_FALSE(Sent("action -d"));
}

TEST_F(EventWindowTest, EventsOfTheCodeWindowOpensTheWindowOfItsSpace) {
    CodeWindow *code = TheCodeManager()->OpenOnSpace(ReadContextSpaceId());
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(driver->ChooseMenu(code->window->handle, kCodeEvents));
    ASSERT_EQ(TheEventManager()->windows.count, 1);
    auto *window = dynamic_cast<EventWindow *>(TheEventManager()->windows.At(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->visible, 1);
    EXPECT_EQ(window->space.id, code->space.id);
}

TEST_F(EventWindowTest, AddSendsTheBreakOfThePanesAndShowsTheNewEvent) {
    Run("break f\ngo\nwait\ndelete 0");
    EventWindow *window = Open();
    struct Case {
        int type;
        const char *expression, *size, *count;
        int oneShot, trace, action;
        const char *sent; // the start of the break command
        const char *listed; // a word of the new event's line
    };
    const Case cases[] = {
        {0, "f", "", "2", 1, 0, 0, "break -space 0  f  -b -o -stop -c 2", "oneshot code breakpoint"},
        {1, "h", "4", "", 0, 0, 1, "break -space 0  h  -hardwarebreakpoint -continue -l 4", "continue code"},
        {0, "<util.c 11>", "", "", 0, 1, 0, "break -space 0  <util.c 11>  -b -traceon", "code breakpoint"},
        {3, "g", "4", "", 0, 0, 0, "break -space 0  g  -w -stop -l 4", "data write breakpoint"},
        {2, "g", "4", "", 0, 2, 0, "break -space 0  g  -r -traceoff -l 4", "data read breakpoint"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        log.texts.clear();
        window->StartAdd();
        window->m_UI->SetState(kEventElemType, c.type);
        window->m_UI->SetText(kEventElemExpression, c.expression);
        window->m_UI->SetText(kEventElemSize, c.size);
        window->m_UI->SetText(kEventElemCount, c.count);
        window->m_UI->SetState(kEventElemOneShot, c.oneShot);
        window->m_UI->SetState(kEventElemTrace, c.trace);
        window->m_UI->SetState(kEventElemAction, c.action);
        window->m_UI->SetState(kEventElemTrigger, 0);
        ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtUpdate));
        std::string sent = First("break");
        EXPECT_EQ(sent.rfind(c.sent, 0), 0u) << sent;
        ASSERT_EQ(window->m_Adding, 0) << testing::PrintToString(TakeBoxes());
        std::vector<int> selected = window->SelectedPositions();
        ASSERT_EQ(selected.size(), 1u);
        std::string line = Lines(window).at(static_cast<std::size_t>(selected[0]));
        EXPECT_NE(line.find(c.listed), std::string::npos) << line;
        EXPECT_EQ(window->m_UI->GetState(kEventElemType), c.type);
        EXPECT_EQ(window->m_UI->GetText(kEventElemCount), c.count);
        EXPECT_EQ(window->m_UI->GetState(kEventElemTrace), c.trace);
        EXPECT_EQ(window->m_UI->GetState(kEventElemOneShot), c.oneShot);
    }
    // A type the simulator refuses keeps the window adding, with the panes as typed.
    window->StartAdd();
    window->m_UI->SetState(kEventElemType, 6);
    window->m_UI->SetState(kEventElemTrace, 0);
    window->m_UI->SetState(kEventElemAction, 0);
    window->m_UI->SetState(kEventElemTrigger, 0);
    window->ApplyEdits();
    EXPECT_EQ(window->m_Adding, 1);
    EXPECT_EQ(window->m_UI->GetState(kEventElemType), 6);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("cannot set trigger in - not supported on simulator"), std::string::npos) << boxes[0];
    window->CancelAdd();
    EXPECT_EQ(window->m_Adding, 0);
    EXPECT_TRUE(!window->m_Current || window->m_Current->id != -1);
}

TEST_F(EventWindowTest, TheElementOperationsActOnTheirControls) {
    Run("break f");
    EventWindow *window = Open();
    EventWindowUI &ui = *window->m_UI;
    ui.SetState(kEventElemType, -1);
    EXPECT_EQ(ui.GetState(kEventElemType), -1);
    EXPECT_EQ(ui.GetState(kEventElemValue), -1);
    EXPECT_EQ(ui.GetState(kEventElemList), -1);
    ui.SetSensitive(kEventElemEnable, 0);
    EXPECT_EQ(window->window->GetMenuSensitivity(kEvtEnable), 0);
    ui.SetSensitive(kEventElemExpression, 0);
    EXPECT_FALSE(wsys::IsEnabled(ui.expressionLabel->handle));
    EXPECT_FALSE(wsys::IsEnabled(ui.expressionEdit->handle));
    ui.SetChoices(kEventElemEnableChoice, {"none", "3", "4"});
    ui.SelectChoiceText(kEventElemEnableChoice, "3");
    ui.SetChoices(kEventElemEnableChoice, {"none", "2", "3"});
    EXPECT_EQ(ui.GetChoice(kEventElemEnableChoice), "3");
    ui.SetChoices(kEventElemEnableChoice, {"none", "2"});
    EXPECT_EQ(ui.GetChoice(kEventElemEnableChoice), std::nullopt);
    // An id outside the row does nothing; an unknown File item is reported and the window stays.
    log.texts.clear();
    ButtonsCB(window->id, 10001);
    EXPECT_TRUE(log.texts.empty());
    EventFileMenuCB(window->id, 10026);
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("EventFileMenuCB - unknown Id 10026"), std::string::npos) << boxes[0];
    EXPECT_EQ(window->visible, 1);
}

TEST_F(EventWindowTest, TheFieldsFollowTheTypeAndAnExistingEventKeepsItsFamily) {
    // Value, Size, Count and Invert by type; the drop-downs for every type.
    struct Case {
        int type;
        const char *fields; // Value, Size, Count, Invert, the Task drop-down, One Shot
    } cases[] = {
        {0, "001011"}, {1, "011111"}, {2, "010011"}, {3, "010011"}, {4, "010011"},
        {5, "100011"}, {6, "001011"}, {-1, "000000"},
    };
    EventWindow *window = Open();
    EventWindowUI &ui = *window->m_UI;
    for (const Case &c : cases) {
        window->SetFieldStates(c.type);
        std::string fields;
        for (wsys::Handle control : {ui.valueEdit->handle, ui.sizeEdit->handle, ui.countEdit->handle,
                                     ui.invert->handle, ui.taskChoice->handle, ui.oneShot->handle})
            fields += wsys::IsEnabled(control) ? '1' : '0';
        EXPECT_EQ(fields, c.fields) << c.type;
        EXPECT_EQ(wsys::IsEnabled(ui.taskLabel->handle), c.type != -1) << c.type;
    }
    // A data watchpoint cannot become a code breakpoint: only the data types are offered.
    Run("break g -w -l 4\nbreak f");
    window->Update();
    Select(window, {0});
    EXPECT_EQ(ui.GetState(kEventElemType), 3);
    std::string types;
    for (int index = kEventElemCode; index <= kEventElemWatch; ++index)
        types += wsys::IsEnabled(ui.typeGroup->buttons.At(index - kEventElemCode)->handle) ? '1' : '0';
    EXPECT_EQ(types, "0011110");
    // Picking Data Read in the panes and Update sends the read; the buttons show the event's kind
    // again until the refreshed listing shows the new one.
    ui.SetState(kEventElemType, 2);
    log.texts.clear();
    window->ApplyEdits();
    EXPECT_EQ(First("break -modify").rfind("break -modify 0 -r ", 0), 0u) << First("break -modify");
    EXPECT_NE(Lines(window).at(0).find("data read"), std::string::npos) << Lines(window).at(0);
}

TEST_F(EventWindowTest, TheTaskChoiceListsStoppedTasksAndItsFramesFollow) {
    Run("break h\ngo\nwait");
    EventWindow *window = Open();
    EventWindowUI &ui = *window->m_UI;
    std::vector<std::string> tasks = ui.ChoiceItems(kEventElemTaskChoice);
    ASSERT_EQ(tasks.size(), 2u) << testing::PrintToString(tasks);
    EXPECT_EQ(tasks[0], "any task");
    EXPECT_EQ(tasks[1].rfind("0 ", 0), 0u) << tasks[1];
    // The task picked: "any frame" and the numbers of its backtrace (h, f and main).
    ui.SelectChoice(kEventElemTaskChoice, 2);
    window->FillFrameChoices();
    std::vector<std::string> frames = ui.ChoiceItems(kEventElemFrameChoice);
    // (The backtrace lists the outermost frame first.)
    EXPECT_EQ(frames, (std::vector<std::string>{"any frame", "2", "1", "0"}));
    EXPECT_EQ(ui.GetChoice(kEventElemFrameChoice), "any frame");
    // A frame shown before stays selected.
    ui.SelectChoiceText(kEventElemFrameChoice, "1");
    window->FillFrameChoices();
    EXPECT_EQ(ui.GetChoice(kEventElemFrameChoice), "1");
    // An event of that task and frame shows them (the engine adds the frame's completion event
    // before it: the event is the third line).
    Run("break f -task 0 -frame 1");
    window->Update();
    ASSERT_EQ(Lines(window).size(), 3u);
    Select(window, {2});
    EXPECT_EQ(ui.GetChoice(kEventElemTaskChoice), tasks[1]) << Lines(window)[2];
    EXPECT_EQ(ui.GetChoice(kEventElemFrameChoice), "1");
}

TEST_F(EventWindowTest, ChangeContextOpensTheChooserAndItsApplyKeepsTheSpace) {
    EventWindow *window = Open();
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtChangeContext));
    auto *chooser = static_cast<CtxWindow *>(window->contextChooser);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(wsys::GetText(chooser->window->handle), "Context of: Expression on events window");
    EXPECT_EQ(chooser->ctxProgram, 1);
    EXPECT_EQ(chooser->ctxLocation, 1);
    EXPECT_EQ(chooser->ctxTask, 0);
    chooser->locationEdit->SetText("<util.c 11>");
    chooser->Apply();
    EXPECT_EQ(window->space.id, 0);
    EXPECT_EQ(window->task.id, -1);
    EXPECT_NE(window->location.GetLabel().find("util.c 11"), std::string::npos) << window->location.GetLabel();
    window->Hide();
    EXPECT_EQ(window->contextChooser, nullptr);
}

TEST_F(EventWindowTest, LocateShowsTheEventsLineInTheFirstCodeWindow) {
    CodeWindow *code = TheCodeManager()->OpenOnSpace(ReadContextSpaceId());
    ASSERT_NE(code, nullptr);
    Run("break <util.c 11>");
    EventWindow *window = Open();
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtLocate));
    EXPECT_EQ(code->m_ShownFile, "util.c");
    TakeBoxes();
}

TEST_F(EventWindowTest, ASessionFileOpensTheWindowOnItsSpace) {
    EventWindow *window = Open();
    CommandOutput output;
    const std::string file = (std::filesystem::current_path() / "events.ses").string();
    ASSERT_EQ(cmdManager.Request(0, "window -savesession " + file, output, 0), 1) << cmdManager.lastErrorText.value_or("");
    std::ifstream in(file);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("= window event "), std::string::npos) << saved;
    window->Hide();
    // The session connects the simulator again, as space 1, and opens the window on it.
    ASSERT_EQ(cmdManager.Request(0, "include " + file, output, 0), 1) << cmdManager.lastErrorText.value_or("");
    EXPECT_EQ(window->visible, 1);
    EXPECT_EQ(window->space.id, 1) << saved;
    EXPECT_EQ(Sent("events -space 1"), true);
}

} // namespace
