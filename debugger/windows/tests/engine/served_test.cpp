// The event model and watched expressions on a served simulator running the windows' program: what
// GuiEvent makes, the engine lists, and GuiEvent reads back; the data watch of a watched expression;
// the members of a large array.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "debugger/engine/textformat.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/guievent.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "debugger/windows/variableitem.h"
#include "tests/tools/windowsprog/windowsprog.h"

namespace {

// The fields of an event the engine reports, as one text for the failure messages.
std::string Fields(const GuiEvent &e) {
    return FormatText("enabled=%d type=%d access=%d cond=%d oneshot=%d continue=%d trace=%d task=%d frame=%d "
                      "counter=%d length=%d address=%s high=%s watched='%s' procedure='%s' value='%s'",
                      e.enabled, e.type, e.access, e.conditionKind, e.oneshot, e.continueAfter, e.traceAction,
                      e.task, e.frame, e.counter, e.length, e.address.c_str(), e.highAddress.c_str(),
                      e.watchedExpression.c_str(), e.procedure.c_str(), e.dataValue.c_str());
}

class ServedTest : public ServedWindowsTest {
  protected:
    void SetUp() override {
        ServedWindowsTest::SetUp();
        parent = RecordingManager::NewGwWindow(WindowOptions{})->id;
    }
    // Runs the program to a one-shot breakpoint at the location and returns once the stop has been
    // reported.
    void RunTo(const std::string &location) {
        Run("break " + location + " -o\ngo\nwait");
        ASSERT_NE(frontEnd.Ok("where").find(" at "), std::string::npos);
    }
    // The listing line of the event with that id.
    std::string Listed(int id) {
        std::string listing = frontEnd.Ok("events");
        std::size_t start = 0;
        while (start < listing.size()) {
            std::size_t end = listing.find('\n', start);
            std::string line = listing.substr(start, end - start);
            if (line.find(" " + std::to_string(id) + " ") != std::string::npos ||
                line.find("breakpoint " + std::to_string(id)) != std::string::npos)
                return line;
            start = end == std::string::npos ? listing.size() : end + 1;
        }
        return {};
    }
    // The id of the newest event: the last number the engine handed out.
    int Newest() { return frontEnd.Result("events -all") - 1; }

    int parent = 0;
};

// Every kind of event the event window makes is created by GuiEvent::New, listed by the engine,
// and read back (listing and detail lines) into the same fields.
TEST_F(ServedTest, EachKindOfEventIsMadeListedAndReadBack) {
    struct Case {
        const char *name;
        std::function<void(GuiEvent &)> set;
    } cases[] = {
        {"code with counter", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "f", e.counter = 3; }},
        {"code for a task", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "h", e.task = 0; }},
        {"code in a frame", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "h", e.frame = 1; }},
        {"one-shot code", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "main", e.oneshot = 1; }},
        {"continuing code", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "f", e.continueAfter = 1; }},
        {"trace on", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "h", e.traceAction = 1; }},
        {"trace off", [](GuiEvent &e) { e.type = kGuiEventCode, e.expression = "h", e.traceAction = 2; }},
        {"read watch", [](GuiEvent &e) { e.type = kGuiEventData, e.access = kAccessRead, e.expression = "g"; }},
        {"write watch with a length",
         [](GuiEvent &e) { e.type = kGuiEventData, e.access = kAccessWrite, e.expression = "g", e.length = 4; }},
        {"access watch",
         [](GuiEvent &e) { e.type = kGuiEventData, e.access = kAccessBoth, e.expression = "rec", e.length = 8; }},
    };
    // Stopped in h, called from f called from main: task 0 and three frames.
    RunTo("h");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiEvent made(parent);
        c.set(made);
        made.SetConditionKind();
        ASSERT_EQ(made.New(), 1) << made.CreatingCommand() << cmdManager.lastErrorText.value_or("");
        int id = Newest();
        std::string line = Listed(id);
        ASSERT_FALSE(line.empty()) << frontEnd.Ok("events");
        GuiEvent back(parent, 0, line);
        EXPECT_EQ(back.id, id) << line;
        EXPECT_EQ(back.type, made.type) << line;
        // What was asked, put over a second reading of what the engine reported: nothing may change.
        GuiEvent expected(parent, 0, line);
        c.set(expected);
        expected.expression = back.expression;
        expected.SetConditionKind();
        EXPECT_TRUE(expected.Equals(back)) << frontEnd.Ok("events " + std::to_string(id)) << "asked: "
                                           << Fields(expected) << "\nread:  " << Fields(back);
        Run("events " + std::to_string(id) + " -r");
    }
}

TEST_F(ServedTest, EventsAreModifiedEnabledDisabledAndDeletedThroughTheProcedures) {
    GuiEvent made(parent);
    made.type = kGuiEventCode;
    made.expression = "f";
    made.SetConditionKind();
    ASSERT_EQ(made.New(), 1) << cmdManager.lastErrorText.value_or("");
    GuiEvent event(parent, 0, Listed(Newest()));
    // Modify: a counter appears in the details.
    event.counter = 5;
    ASSERT_EQ(event.Modify(), 1) << cmdManager.lastErrorText.value_or("");
    GuiEvent modified(parent, 0, Listed(event.id));
    EXPECT_EQ(modified.counter, 5) << frontEnd.Ok("events " + std::to_string(event.id));
    // Disable and enable through the procedures of qp44run.cfg.
    RequestLog log;
    ASSERT_EQ(event.Disable(), 1) << cmdManager.lastErrorText.value_or("");
    EXPECT_EQ(Listed(event.id).rfind("disabled ", 0), 0u) << Listed(event.id);
    ASSERT_EQ(event.Enable(), 1);
    EXPECT_EQ(Listed(event.id).rfind("code ", 0), 0u) << Listed(event.id);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"disable " + std::to_string(event.id) + "\n",
                                                   "enable " + std::to_string(event.id) + "\n"}));
    // With its space: the same procedures with -space.
    event.space = 0;
    ASSERT_EQ(event.Disable(), 1);
    EXPECT_EQ(log.texts.back(), "disable -space 0 " + std::to_string(event.id) + "\n");
    ASSERT_EQ(event.Delete(), 1);
    EXPECT_TRUE(Listed(event.id).empty());
    // An event that is gone: the procedure fails, the window shows why.
    EXPECT_EQ(event.Enable(), 0);
    TakeBoxes();
}

TEST_F(ServedTest, ABreakTheEngineRefusesAnswersZeroWithItsError) {
    // The simulator has no comparator for a data value.
    GuiEvent value(parent);
    value.type = kGuiEventData;
    value.access = kAccessValue;
    value.expression = "g";
    value.dataValue = "7";
    value.SetConditionKind();
    EXPECT_EQ(value.New(), 0);
    ASSERT_TRUE(cmdManager.lastErrorText.has_value());
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(*cmdManager.lastErrorText), std::string::npos) << boxes[0];
    // The same command succeeds on the interface-unit emulator's board (the datawatch form), where
    // it lists the watch this event describes.
    GuiEvent address(parent);
    address.type = kGuiEventData;
    address.access = kAccessValue;
    address.expression = "0x80001000";
    address.dataValue = "7";
    address.SetConditionKind();
    std::string command = address.CreatingCommand();
    std::ifstream script(std::string(WINDOWS_FORMS_DIR) + "/datawatch.in");
    bool sent = false;
    for (std::string line; std::getline(script, line);)
        sent = sent || line + "\n" == command;
    EXPECT_TRUE(sent) << command;
    GuiEvent listed(parent);
    listed.Parse(FormLines("datawatch").at(0));
    listed.SetConditionKind();
    EXPECT_EQ(listed.type, address.type);
    EXPECT_EQ(listed.conditionKind, address.conditionKind);
    EXPECT_EQ(listed.dataValue, address.dataValue);
    EXPECT_EQ(listed.address, address.expression);
    // A location the program does not have.
    GuiEvent nowhere(parent);
    nowhere.type = kGuiEventCode;
    nowhere.expression = "nosuchfunction";
    nowhere.SetConditionKind();
    EXPECT_EQ(nowhere.New(), 0);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(frontEnd.Ok("events"), "");
}

TEST_F(ServedTest, AWriteWatchOfAWatchedVariableStopsTheProgramWhereItWrites) {
    RunTo("f");
    VariableItem g(nullptr, "g", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    RequestLog log;
    EXPECT_EQ(g.SetWriteWatch(parent, nullptr), 1) << cmdManager.lastErrorText.value_or("");
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), "break -write \" g\"\n"), log.texts.end());
    std::string listing = frontEnd.Ok("events");
    EXPECT_EQ(listing.rfind("data write breakpoint 0 on  g <main.c 5 0>", 0), 0u) << listing;
    Run("go\nwait");
    // Stopped behind the first write of g: main.c line 16 (the include of step.h follows).
    EXPECT_EQ(frontEnd.Ok("where"), "   0 main at <main.c 17, 1 0> windows.lku\n");
}

TEST_F(ServedTest, AnArrayOfAHundredShowsItsElementsOrItsCount) {
    RunTo("h");
    // The engine prints the hundred ints on one line: all of them, or the element count.
    auto table = std::make_unique<VariableItem>(nullptr, "table", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    table->ReadValue(0, 1);
    EXPECT_EQ(table->type, kVarOneLineArray);
    table->elementCount = 10;
    table->Expand();
    ASSERT_EQ(table->members.size(), 10u) << table->value;
    EXPECT_EQ(table->members[9]->name, "[9]");
    EXPECT_EQ(table->members[9]->value, "27");
    table->Collapse();
    table->elementCount = 0;
    table->ReadValue(0, 1);
    table->Expand();
    ASSERT_EQ(table->members.size(), 100u);
    EXPECT_EQ(table->members[99]->value, "297");
    EXPECT_EQ(table->members[99]->QualifiedName(kNameCommand), "table[99]");
    // The structures of the program: a nested member, a pointer's target, an array of structures.
    auto rec = std::make_unique<VariableItem>(nullptr, "rec", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    rec->ReadValue(0, 1);
    EXPECT_EQ(rec->value, "{...}");
    rec->Expand();
    ASSERT_EQ(rec->members.size(), 2u);
    EXPECT_EQ(rec->members[1]->QualifiedName(kNameCommand), "rec.in");
    auto trio = std::make_unique<VariableItem>(nullptr, "trio", ' ', "", -1, kVarDecimal, -1, nullptr, 0, 0);
    trio->ReadValue(0, 1);
    trio->Expand();
    std::vector<std::string> names;
    for (auto &m : trio->members)
        names.push_back(m->name + "=" + m->value);
    EXPECT_EQ(names, (std::vector<std::string>{"[0].x=1", "[0].y=2", "[1].x=3", "[1].y=4", "[2].x=5", "[2].y=6"}));
}

} // namespace
