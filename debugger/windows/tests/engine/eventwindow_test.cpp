// The event window on the real engine: a served simulator running the windows' program, whose
// events are set through `break` and read back through `events`. Command texts are read in the
// request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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
    static std::vector<std::string> Lines(EventWindow *window) { return Items(window->m_UI->list); }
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
    // The first text sent that starts with the word.
    std::string First(const std::string &start) {
        for (const std::string &text : log.texts)
            if (text.rfind(start, 0) == 0)
                return text;
        return {};
    }
    static std::string Message(EventWindow *window) { return wsys::StatusGetText(window->window->statusBar, 1); }
    static std::string EventId(EventWindow *window) {
        return wsys::GetText(window->m_UI->eventIdText->handle);
    }

    RequestLog log;
};

TEST_F(EventWindowTest, ASpaceWithoutEventsOffersOnlyAdd) {
    EventWindow *window = Open();
    EXPECT_TRUE(Lines(window).empty());
    EXPECT_EQ(Commands(window), "0000010");
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Events[0]: ", 0), 0u);
    EXPECT_EQ(Message(window), "Space 0");
    EXPECT_TRUE(log.Sent("events -space 0"));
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
    EXPECT_TRUE(log.Sent("enable -space 0 0"));
    EXPECT_TRUE(log.Sent("enable -space 0 2"));
    EXPECT_EQ(log.Count("enable"), 2);
    EXPECT_EQ(window->SelectedPositions(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Lines(window)[0].substr(0, 5), "Y    ");
    EXPECT_EQ(Lines(window)[2].substr(0, 5), "Y    ");
    // Disable sends only for the enabled ones.
    log.texts.clear();
    Select(window, {1, 2});
    window->DisableSelected();
    EXPECT_EQ(log.Count("disable"), 2);
    log.texts.clear();
    window->DisableSelected();
    EXPECT_EQ(log.Count("disable"), 0);
}

TEST_F(EventWindowTest, TheDeleteKeyDeletesEverySelectedEvent) {
    Run("break f\nbreak h\nbreak main");
    EventWindow *window = Open();
    Select(window, {0, 1});
    driver->Key(wsys::kKeyDelete);
    EXPECT_TRUE(log.Sent("delete -space 0 0"));
    EXPECT_TRUE(log.Sent("delete -space 0 1"));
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
    EXPECT_TRUE(log.Sent("break -modify 0 -b -o -stop -c 5")) << log.texts.front();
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
    EXPECT_TRUE(log.Sent("action -e"));
    EXPECT_FALSE(log.Sent("action -d"));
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
        // The simulator sets no code range (its refusal is the box case below the table).
        {1, "h", "", "", 0, 0, 1, "break -space 0  h  -hardwarebreakpoint -continue", "continue code"},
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

// One control of the driver's dump: "<kind> <id> <x>,<y> <w>x<h> '<text>' ...", with its depth
// (children of a form are indented once more).
struct DumpedControl {
    int depth = 0;
    std::string kind, text;
    int id = 0, x = 0, y = 0, width = 0, height = 0;
};

std::vector<DumpedControl> DumpedControls(const std::string &dump) {
    std::vector<DumpedControl> controls;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        DumpedControl c;
        std::size_t indent = line.find_first_not_of(' ');
        char kind[32] = {};
        if (indent == std::string::npos ||
            std::sscanf(line.c_str() + indent, "%31s %d %d,%d %dx%d", kind, &c.id, &c.x, &c.y, &c.width,
                        &c.height) != 6)
            continue;
        c.depth = static_cast<int>(indent) / 2;
        c.kind = kind;
        std::size_t open = line.find('\''), close = line.find('\'', open + 1);
        if (open != std::string::npos && close != std::string::npos)
            c.text = line.substr(open + 1, close - open - 1);
        controls.push_back(c);
    }
    return controls;
}

// The dump of the headless window against the layout and menu tables: the menus with their
// mnemonics, the button row's order, the radio labels, the Event Data form's controls in creation
// order at their positions, and the edges attached to 26 %, 74 % and the window's sides.
TEST_F(EventWindowTest, TheDumpFollowsTheLayoutAndMenuTables) {
    EventWindow *window = Open();
    const std::string dump = driver->Dump(window->window->handle);

    // Menus: each item's id, its text and the first marked character, the mnemonic.
    struct Item {
        const char *menu;
        int id;
        const char *label;
        char mnemonic;
    };
    const Item items[] = {
        {"File", 10000, "Close", 'C'},          {"View", 10026, "Change Context...", 'x'},
        {"Command", 10002, "Enable Event", 'n'}, {"Command", 10003, "Disable Event", 'D'},
        {"Command", 10004, "Delete Event", 'l'}, {"Command", 10005, "Update Event", 'U'},
        {"Command", 10006, "Add Event", 'A'},    {"Command", 10007, "Cancel Add", 'C'},
        // Delete Event marks 'l' before it: Locate source marks the next letter no entry marks.
        {"Command", 10008, "Locate source", 'o'}, {"Command", 10025, "Disable global", 'g'},
        {"Preferences", 10001, "Save as Default", 'D'},
    };
    std::map<int, std::pair<std::string, char>> menuItems;
    std::vector<std::string> menus;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        std::size_t open = line.find('\''), close = line.rfind('\'');
        const bool menuLine = line.rfind("  '", 0) == 0 || line.rfind("    1", 0) == 0;
        if (open == std::string::npos || close <= open || !menuLine)
            continue;
        std::string marked = line.substr(open + 1, close - open - 1), text;
        char mnemonic = 0;
        for (std::size_t i = 0; i < marked.size(); ++i) {
            if (marked[i] == '&' && i + 1 < marked.size()) {
                if (!mnemonic)
                    mnemonic = marked[i + 1];
                continue;
            }
            text += marked[i];
        }
        if (line.rfind("  '", 0) == 0) {
            menus.push_back(text + " " + mnemonic);
        } else {
            menuItems[std::atoi(line.c_str() + 4)] = {text, mnemonic};
        }
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"File F", "View V", "Command C", "Preferences P"}));
    for (const Item &item : items) {
        SCOPED_TRACE(item.label);
        ASSERT_EQ(menuItems.count(item.id), 1u) << dump;
        EXPECT_EQ(menuItems[item.id].first, item.label);
        EXPECT_EQ(menuItems[item.id].second, item.mnemonic);
    }
    EXPECT_NE(dump.find("    10008 'L&ocate s&ource' grey\n    ---\n    10025 "), std::string::npos) << dump;

    const std::vector<DumpedControl> controls = DumpedControls(dump);
    auto texts = [&](const char *kind, int first, int last) {
        std::vector<std::string> found;
        for (const DumpedControl &c : controls)
            if (c.kind == kind && c.id >= first && c.id <= last)
                found.push_back(c.text);
        return found;
    };
    EXPECT_EQ(texts("button", 10002, 10008),
              (std::vector<std::string>{"Enable", "Disable", "Delete", "Add", "Update", "Cancel", "Locate"}));
    EXPECT_EQ(texts("radio", 10009, 10015), (std::vector<std::string>{"Code", "Code (H/W)", "Data Read", "Data Write",
                                                                      "Data Access", "Data Watch", "Trigger-In"}));
    EXPECT_EQ(texts("radio", 10016, 10017), (std::vector<std::string>{"Break", "Continue"}));
    EXPECT_EQ(texts("radio", 10019, 10021),
              (std::vector<std::string>{"No Trigger-Out", "Pulse Trigger-Out", "Level Trigger-Out"}));
    EXPECT_EQ(texts("radio", 10022, 10024), (std::vector<std::string>{"No Trace", "Trace On", "Trace Off"}));

    // The forms and groups by caption; the window is 580 wide.
    auto group = [&](const char *caption) {
        for (const DumpedControl &c : controls)
            if (c.kind == "group" && c.text == caption)
                return c;
        ADD_FAILURE() << "no group " << caption << "\n" << dump;
        return DumpedControl{};
    };
    const DumpedControl list = group("Events"), commands = group("Commands"), eventId = group("Event Id"),
                        type = group("Event Type"), data = group("Event Data"), action = group("Action Response"),
                        trace = group("Trace Response"), trigger = group("Trigger Response");
    const int right = list.x + list.width; // the window's right edge inside its border (groups may sit 1 in)
    EXPECT_GE(right, 574);
    EXPECT_EQ(commands.y, list.y + list.height + 5) << "Commands below the list";
    EXPECT_EQ(eventId.y, data.y);
    EXPECT_GT(eventId.y, commands.y + commands.height - 1);
    EXPECT_NEAR(eventId.x + eventId.width, 580 * 26 / 100, 4);
    EXPECT_EQ(type.x, eventId.x);
    EXPECT_GT(type.y, eventId.y + eventId.height - 1);
    EXPECT_EQ(type.y + type.height, data.y + data.height) << "both reach the window's bottom";
    EXPECT_NEAR(data.x + data.width, 580 * 74 / 100, 4);
    EXPECT_GT(data.x, eventId.x + eventId.width);
    for (const DumpedControl *g : {&action, &trace, &trigger}) {
        EXPECT_NEAR(g->x + g->width, right, 2) << g->text;
        EXPECT_GT(g->x, data.x + data.width) << g->text;
    }
    EXPECT_EQ(action.y, data.y);
    EXPECT_GT(trace.y, action.y + action.height - 1);
    EXPECT_GT(trigger.y, trace.y + trace.height - 1);
    EXPECT_EQ(trigger.y + trigger.height, data.y + data.height);

    // Inside Event Data, in creation order: the Part's positions and widths (the Expression label
    // 85 and the Enable and Disable drop-downs 60 wide, so that their texts show whole); the toolkit
    // gives check boxes and drop-downs their own heights.
    struct Inside {
        const char *kind, *text;
        int x, y, width, height; // height 0: the toolkit's
    };
    const Inside inside[] = {
        {"static", "Expression", 10, 22, 85, 20}, {"edit", "", 100, 20, 135, 20},
        {"static", "Value", 10, 49, 50, 20},      {"edit", "", 100, 47, 70, 20},
        {"static", "Size", 10, 72, 50, 20},       {"edit", "", 100, 70, 70, 20},
        {"static", "Count", 10, 97, 50, 20},      {"edit", "", 100, 95, 70, 20},
        {"check", "One Shot", 8, 130, 85, 0},     {"check", "Invert", 173, 130, 72, 0},
        {"static", "Enable", 10, 174, 50, 20},    {"static", "Disable", 131, 174, 52, 20},
        {"static", "Task", 10, 208, 50, 20},      {"static", "Frame", 10, 242, 50, 20},
        {"combo", nullptr, 62, 240, 120, 0},      {"combo", nullptr, 62, 205, 120, 0},
        {"combo", nullptr, 62, 170, 60, 0},       {"combo", nullptr, 185, 170, 60, 0},
    };
    std::vector<DumpedControl> children;
    bool inData = false;
    for (const DumpedControl &c : controls) {
        if (c.kind == "group" && c.depth == 1)
            inData = c.text == "Event Data";
        else if (inData && c.depth == 2)
            children.push_back(c);
    }
    ASSERT_EQ(children.size(), std::size(inside)) << dump;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Inside &want = inside[i];
        const DumpedControl &got = children[i];
        SCOPED_TRACE(std::to_string(i) + " " + got.kind + " '" + got.text + "'");
        EXPECT_EQ(got.kind, want.kind);
        if (want.text) {
            EXPECT_EQ(got.text, want.text);
        }
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        if (want.height) {
            EXPECT_EQ(got.height, want.height);
        }
    }
    // The Event Id text in its form.
    EXPECT_NE(dump.find("    static 6 10,20 50x15 "), std::string::npos) << dump;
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

// An event's task and frame need not be listed (the task runs now): the panes show them by number,
// and an Update of another field sends them again instead of what the drop-downs showed before.
TEST_F(EventWindowTest, AnEventOfATaskNotListedKeepsItsTaskAndFrame) {
    Run("break h\ngo\nwait\nbreak f -task 0 -frame 1\nbreak g");
    EventWindow *window = Open();
    EventWindowUI &ui = *window->m_UI;
    ASSERT_EQ(Lines(window).size(), 4u);
    // The last line (event 3, on g, any task) is shown, then event 2 with no task listed.
    Select(window, {3});
    EXPECT_EQ(ui.GetChoice(kEventElemTaskChoice), "any task");
    ui.SetChoices(kEventElemTaskChoice, {"any task"});
    window->m_Current = window->m_Events[2].get();
    ASSERT_EQ(window->m_Current->id, 2);
    window->ShowEvent();
    EXPECT_EQ(ui.GetChoice(kEventElemTaskChoice), "0");
    EXPECT_EQ(ui.GetChoice(kEventElemFrameChoice), "1");
    log.texts.clear();
    window->ApplyEdits();
    EXPECT_EQ(log.Count("break"), 0) << testing::PrintToString(log.texts);
    ui.SetText(kEventElemCount, "2");
    window->ApplyEdits();
    EXPECT_EQ(First("break -modify"), "break -modify 2 -b -task 0 -stop -c 2 -frame 1\n");
}

// "task -all" on a core dump lists its processes as running ("executing last stopped", "... last
// stopped"): none of them is a stopped task, so the Task drop-down offers "any task" alone.
class EventWindowOnACoreDumpTest : public WindowsTest {};

TEST_F(EventWindowOnACoreDumpTest, RunningTasksGiveNoTaskItem) {
    LoadWindowsDump(true);
    const std::string tasks = frontEnd.Ok("task -all");
    ASSERT_NE(tasks.find(" last stopped at "), std::string::npos) << tasks;
    WindowOptions settings;
    settings.space = ReadContextSpaceId();
    settings.program = 0;
    EventWindow *window = TheEventManager()->Open(settings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_UI->ChoiceItems(kEventElemTaskChoice), std::vector<std::string>{"any task"});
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
    EXPECT_EQ(log.Sent("events -space 1"), true);
}

// On the interface-unit emulator's line board, whose debug unit takes trigger-in events, when the
// test runs under unitemu (ctest windows.event-emulator): QP44_TRACE_UNIT names the unit's address
// and QP44_TRACE_UNIT_DIR the folder of its image.
class EventWindowOnTheEmulatorTest : public TargetWindowsTest {
  protected:
    void SetUp() override {
        TargetWindowsTest::SetUp();
        EventWindow::nextNumber = 0;
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        if (!ConnectEmulatorBoard())
            GTEST_SKIP() << "runs under unitemu (ctest windows.event-emulator)";
    }
    void TearDown() override {
        frontEnd.Run("disconnect\n");
        WindowsTest::TearDown();
    }
    RequestLog log;
};

TEST_F(EventWindowOnTheEmulatorTest, AddWithTriggerInAndAPulseTriggerOutListsTheNewEvent) {
    WindowOptions settings;
    settings.space = 0;
    settings.program = -1;
    EventWindow *window = TheEventManager()->Open(settings);
    ASSERT_NE(window, nullptr);
    EventWindowUI &ui = *window->m_UI;
    window->StartAdd();
    ui.SetState(kEventElemType, kConditionTrigger);
    ui.SetState(kEventElemAction, 0);
    ui.SetState(kEventElemTrace, 0);
    ui.SetState(kEventElemTrigger, 1);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kEvtUpdate));
    std::string sent;
    for (const std::string &text : log.texts)
        if (text.rfind("break", 0) == 0)
            sent = text;
    // " -ti" is the short form of -triggerin.
    EXPECT_EQ(sent, "break -space 0  -ti  -stop -triggeroutpulse\n");
    EXPECT_EQ(window->m_Adding, 0) << testing::PrintToString(TakeBoxes());
    ASSERT_EQ(ui.list->GetItemCount(), 1);
    EXPECT_EQ(ui.list->GetItemText(0).value_or(""), "Y    trigger in 0");
    EXPECT_EQ(window->SelectedPositions(), std::vector<int>{0});
    EXPECT_EQ(ui.GetState(kEventElemType), kConditionTrigger);
    EXPECT_EQ(ui.GetState(kEventElemTrigger), 1);
}

} // namespace
