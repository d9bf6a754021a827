// GuiEvent: the listing lines and detail lines of the engine, the option tail and the command
// texts, the comparison of an edited copy, and the markers on a source view.
#include <gtest/gtest.h>

#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/gui/tests/guifixture.h"
#include "debugger/windows/guievent.h"
#include "debugger/windows/tests/requestlog.h"

namespace {

// The fields a parse fills, as one text.
std::string Fields(const GuiEvent &e) {
    // Only the fields Parse fills go in, so conditionKind is checked separately and the values
    // ReadDetail adds, such as counter or task, do not show up. An empty string leaves nothing
    // after its equals sign. An event without a valid location prints "-", and a location read
    // from "<main.c 40>" prints as "<main.c 40 0>".
    return FormatText(
        "id=%d enabled=%d oneshot=%d continue=%d type=%d access=%d address=%s high=%s length=%d "
        "procedure=%s watched=%s value=%s loc=%s",
        e.id, e.enabled, e.oneshot, e.continueAfter, e.type, e.access, e.address.c_str(),
        e.highAddress.c_str(), e.length, e.procedure.c_str(), e.watchedExpression.c_str(),
        e.dataValue.c_str(), e.location.valid ? e.location.GetLabel().c_str() : "-");
}

class GuiEventTest : public ScriptedTest {};

// Besides the well-formed lines, the table fixes what a partial or unknown line gives. Text
// missing from the line leaves the default: id 0, length -1, access 5 and empty addresses. A line
// with no known form still takes its leading number as the id and gets type 5.
TEST_F(GuiEventTest, ListingLinesOfEveryFormAreRead) {
    struct Case {
        std::string line;
        // The whole expected state as Fields prints it, so a field filled by mistake fails the
        // case as well as one left out.
        std::string fields;
        // The kind SetConditionKind derives, held apart because Fields does not print it.
        int condition;
    } cases[] = {
        {"disabled oneshot code breakpoint 12 at <main.c 40> in main address 0x80001000",
         "id=12 enabled=0 oneshot=1 continue=0 type=0 access=5 address=0x80001000 high= length=-1 "
         "procedure=main "
         "watched= value= loc=<main.c 40 0>",
         kConditionBreak},
        {"data read breakpoint 4 on count address 0x80000100 for value 7",
         "id=4 enabled=1 oneshot=0 continue=0 type=1 access=4 address=0x80000100 high= length=-1 procedure= "
         "watched=count value=7 loc=-",
         kConditionValue},
        {"code breakpoint 3 in sum(int a, int b) address 0x7ffe0010",
         "id=3 enabled=1 oneshot=0 continue=0 type=0 access=5 address=0x7ffe0010 high= length=-1 "
         "procedure=sum(int a, int b) watched= value= loc=-",
         kConditionBreak},
        {"code breakpoint 5 range 0x100 - 0x1ff",
         "id=5 enabled=1 oneshot=0 continue=0 type=0 access=5 address=0x100 high=0x1ff length=256 procedure= "
         "watched= value= loc=-",
         kConditionBreak},
        {"continue code breakpoint 6 address 0x7ffe0005",
         "id=6 enabled=1 oneshot=0 continue=1 type=0 access=5 address=0x7ffe0005 high= length=-1 procedure= "
         "watched= value= loc=-",
         kConditionBreak},
        {"data write breakpoint 7 range 0x80000100 - 0x80000103",
         "id=7 enabled=1 oneshot=0 continue=0 type=1 access=1 address=0x80000100 high=0x80000103 length=4 "
         "procedure= watched= value= loc=-",
         kConditionWrite},
        {"data access breakpoint 8 on g <main.c 12> address 0x80000200",
         "id=8 enabled=1 oneshot=0 continue=0 type=1 access=2 address=0x80000200 high= length=-1 procedure= "
         "watched=g value= loc=<main.c 12 0>",
         kConditionAccess},
        {"trigger in 9",
         "id=9 enabled=1 oneshot=0 continue=0 type=2 access=5 address= high= length=-1 procedure= watched= "
         "value= "
         "loc=-",
         kConditionTrigger},
        {"frame completion breakpoint 10 0x7ffe0020 for event 3 wsrange 0x80001000-0x80001100",
         "id=10 enabled=1 oneshot=0 continue=0 type=3 access=5 address= high= length=-1 procedure= watched= "
         "value= "
         "loc=-",
         kConditionNone},
        {"steprange 11 0x10 - 0x20",
         "id=11 enabled=1 oneshot=0 continue=0 type=4 access=5 address= high= length=-1 procedure= watched= "
         "value= "
         "loc=-",
         kConditionNone},
        {"42 something else",
         "id=42 enabled=1 oneshot=0 continue=0 type=5 access=5 address= high= length=-1 procedure= watched= "
         "value= "
         "loc=-",
         kConditionNone},
        {"code breakpoint",
         "id=0 enabled=1 oneshot=0 continue=0 type=0 access=5 address= high= length=-1 procedure= "
         "watched= value= loc=-",
         kConditionBreak},
    };
    for (const Case &c : cases) {
        // A new event for each line keeps fields of the previous parse from hiding one that this
        // line fails to set.
        GuiEvent event(0);
        event.Parse(c.line);
        // The condition is a second step after Parse, worked out from what was read. The line
        // "data read breakpoint 4 ... for value 7" has read access 4, yet its condition is
        // kConditionValue: a value takes precedence over the access.
        event.SetConditionKind();
        EXPECT_EQ(Fields(event), c.fields) << c.line;
        EXPECT_EQ(event.conditionKind, c.condition) << c.line;
    }
    // A procedure's parameter list is kept whole up to 511 characters.
    GuiEvent longer(0);
    // The procedure here is "f(", 600 letters and ")", 603 characters in all, so it must be cut at
    // the limit. The text after the parameter list is still well formed, which leaves the length
    // as the only unusual thing in the line.
    longer.Parse("code breakpoint 1 in f(" + std::string(600, 'x') + ") address 0x10");
    EXPECT_EQ(longer.procedure.size(), kEventProcedureLimit);
}

// Each detail line changes an event that already exists. Ranges count both ends, so "range 0x100 -
// 0x13f" gives 0x13f - 0x100 + 1 = 64. An unknown line must change nothing: counter, task, frame
// and length each stay at -1, which adds up to -4.
TEST_F(GuiEventTest, DetailLinesCompleteTheEvent) {
    struct Case {
        const char *line;
        // Picks the number to compare, so that one table can cover different fields. The hardware
        // case packs two into one: hardware * 10 + conditionKind is 11 when both are 1.
        std::function<int(const GuiEvent &)> field;
        int expected;
    } cases[] = {
        {"continue once hit", [](const GuiEvent &e) { return e.continueAfter; }, 1},
        {"start tracing", [](const GuiEvent &e) { return e.traceAction; }, 1},
        {"stop tracing", [](const GuiEvent &e) { return e.traceAction; }, 2},
        {"counter value 17", [](const GuiEvent &e) { return e.counter; }, 17},
        {"hardware implemented", [](const GuiEvent &e) { return e.hardware * 10 + e.conditionKind; }, 11},
        {"inverted range", [](const GuiEvent &e) { return e.inverted; }, 1},
        {"enable event 4", [](const GuiEvent &e) { return e.enableEvent; }, 4},
        {"disable event 5", [](const GuiEvent &e) { return e.disableEvent; }, 5},
        {"trigger-out pulse", [](const GuiEvent &e) { return e.triggerOut; }, 1},
        {"trigger-out level", [](const GuiEvent &e) { return e.triggerOut; }, 2},
        {"range 0x100 - 0x13f", [](const GuiEvent &e) { return e.length; }, 64},
        {"specific to task 3", [](const GuiEvent &e) { return e.task; }, 3},
        {"on frame 2", [](const GuiEvent &e) { return e.frame; }, 2},
        {"nothing known", [](const GuiEvent &e) { return e.counter + e.task + e.frame + e.length; }, -4},
    };
    for (const Case &c : cases) {
        GuiEvent event(0);
        // The type is set by hand because no line is parsed here. It has to be in place before
        // SetConditionKind, and both before ReadDetail, since "hardware implemented" changes the
        // condition of a code event but not that of a data event.
        event.type = kGuiEventCode;
        event.SetConditionKind();
        event.ReadDetail(c.line);
        EXPECT_EQ(c.field(event), c.expected) << c.line;
    }
    // The data value is text and does not fit the table of numbers. It keeps the spelling of the
    // line, so 0x2a is not turned into 42.
    GuiEvent data(0);
    data.ReadDetail("data value 0x2a");
    EXPECT_EQ(data.dataValue, "0x2a");
    // "hardware implemented" turns " -b" into " -hardwarebreakpoint".
    GuiEvent code(0);
    // The tail is taken before and after the detail line, which shows that AppendOptions works
    // from the current condition and keeps nothing from its first call.
    code.Parse("code breakpoint 2 address 0x7ffe0003");
    code.SetConditionKind();
    EXPECT_EQ(code.AppendOptions(), " -b -stop");
    code.ReadDetail("hardware implemented");
    EXPECT_EQ(code.AppendOptions(), " -hardwarebreakpoint -stop");
    // A data event the debug unit implements (the simulator's reads) stays a data event.
    GuiEvent read(0);
    // A data event must keep its read condition while the hardware flag is still set, so both are
    // checked.
    read.Parse("data read breakpoint 4 on g range 0x80004800 - 0x80004803");
    read.SetConditionKind();
    read.ReadDetail("hardware implemented");
    EXPECT_EQ(read.hardware, 1);
    EXPECT_EQ(read.conditionKind, kConditionRead);
    // Only the start of the tail is compared. The space after "-r" also demands that another
    // option follows it.
    EXPECT_EQ(read.AppendOptions().rfind(" -r ", 0), 0u) << read.AppendOptions();
}

// Most cases change one field of a fresh event, so the tail shows that field's option and its
// place relative to "-stop". The last case sets many at once to fix the order between them.
// Options at their initial value are left out, and the engine's action is one choice: "-stop"
// gives way to "-continue", "-traceon" or "-traceoff".
TEST_F(GuiEventTest, TheOptionTailFollowsItsTwelveStepsInOrder) {
    struct Case {
        const char *name;
        // Applies the change to a fresh event, which lets one case set two fields that act
        // together.
        std::function<void(GuiEvent &)> set;
        const char *tail;
    } cases[] = {
        {"none", [](GuiEvent &) {}, " -stop"},
        {"break", [](GuiEvent &e) { e.conditionKind = kConditionBreak; }, " -b -stop"},
        {"hardware", [](GuiEvent &e) { e.conditionKind = kConditionHardware; }, " -hardwarebreakpoint -stop"},
        {"read", [](GuiEvent &e) { e.conditionKind = kConditionRead; }, " -r -stop"},
        {"write", [](GuiEvent &e) { e.conditionKind = kConditionWrite; }, " -w -stop"},
        {"access", [](GuiEvent &e) { e.conditionKind = kConditionAccess; }, " -a -stop"},
        {"value",
         [](GuiEvent &e) {
             // This condition writes "-d" and the value text, and no access option beside it.
             e.conditionKind = kConditionValue;
             e.dataValue = "7";
         },
         " -d 7 -stop"},
        {"trigger", [](GuiEvent &e) { e.conditionKind = kConditionTrigger; }, " -stop"},
        {"task", [](GuiEvent &e) { e.task = 2; }, " -task 2 -stop"},
        {"oneshot", [](GuiEvent &e) { e.oneshot = 1; }, " -o -stop"},
        {"inverted", [](GuiEvent &e) { e.inverted = 1; }, " -invertedbreakrange -stop"},
        {"trace on and continue",
         [](GuiEvent &e) {
             // Tracing wins when both are set: the tail has neither "-continue" nor "-stop".
             e.traceAction = 1;
             e.continueAfter = 1;
         },
         " -traceon"},
        {"trace off", [](GuiEvent &e) { e.traceAction = 2; }, " -traceoff"},
        {"continue", [](GuiEvent &e) { e.continueAfter = 1; }, " -continue"},
        {"pulse", [](GuiEvent &e) { e.triggerOut = 1; }, " -stop -triggeroutpulse"},
        {"level", [](GuiEvent &e) { e.triggerOut = 2; }, " -stop -triggeroutlevel"},
        {"counter", [](GuiEvent &e) { e.counter = 3; }, " -stop -c 3"},
        {"length", [](GuiEvent &e) { e.length = 4; }, " -stop -l 4"},
        {"frame", [](GuiEvent &e) { e.frame = 1; }, " -stop -frame 1"},
        {"enable", [](GuiEvent &e) { e.enableEvent = 5; }, " -stop -enable 5"},
        {"disable", [](GuiEvent &e) { e.disableEvent = 6; }, " -stop -disable 6"},
        {"all in order",
         [](GuiEvent &e) {
             e.conditionKind = kConditionWrite;
             e.task = 1;
             e.oneshot = 1;
             e.inverted = 1;
             e.triggerOut = 2;
             e.counter = 2;
             e.length = 8;
             // Frame 0 is a real choice and must be written. The unset value is -1, so a test for
             // nonzero would lose it.
             e.frame = 0;
             e.enableEvent = 3;
             e.disableEvent = 4;
         },
         " -w -task 1 -o -invertedbreakrange -stop -triggeroutlevel -c 2 -l 8 -frame 0 -enable 3 -disable 4"},
    };
    for (const Case &c : cases) {
        GuiEvent event(0);
        c.set(event);
        // The tail begins with a space and is compared exactly, because the commands append it
        // directly to their own text.
        EXPECT_EQ(event.AppendOptions(), c.tail) << c.name;
    }
}

// The creating command puts the space, the expression and the option tail together, while the
// commands on an existing event name it by its id.
TEST_F(GuiEventTest, CommandTextsWithAndWithoutASpace) {
    GuiEvent event(0);
    event.id = 3;
    event.conditionKind = kConditionBreak;
    event.expression = "0x7ffe0003";
    // The doubled spaces belong to the exact text: the expression has its own space on both sides
    // and the tail begins with another.
    EXPECT_EQ(event.CreatingCommand(), "break  0x7ffe0003  -b -stop\n");
    event.conditionKind = kConditionTrigger;
    // A trigger has no option in the tail, so "-ti" stands where the expression would be. The
    // expression set above is still there but is not written.
    EXPECT_EQ(event.CreatingCommand(), "break  -ti  -stop\n");
    event.conditionKind = kConditionNone;
    // Without a condition the expression is dropped too, which leaves three spaces in a row.
    EXPECT_EQ(event.CreatingCommand(), "break   -stop\n");
    // From here the commands carry "-space 2". The initial value -1 means no space option, as the
    // texts above show.
    event.space = 2;
    event.conditionKind = kConditionBreak;
    EXPECT_EQ(event.CreatingCommand(), "break -space 2  0x7ffe0003  -b -stop\n");

    // No engine behind: each request fails (shown in a box), the log keeps what was sent.
    RequestLog log;
    // The enabled flag follows the call and not the engine's answer: it becomes 1 here, and 0
    // after Disable, although both requests fail.
    event.Enable();
    EXPECT_EQ(event.enabled, 1);
    event.Disable();
    EXPECT_EQ(event.enabled, 0);
    event.Delete();
    // Back to no space, so the next two commands must lose the option again.
    event.space = -1;
    event.Enable();
    // Modify sends the id and the whole option tail but not the expression, so it changes how an
    // event behaves and not where it is. The "-b" comes from the condition set further up.
    event.Modify();
    // The whole log is compared, so an extra request or a changed order fails too.
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"enable -space 2 3\n", "disable -space 2 3\n", "delete -space 2 3\n",
                                        "enable 3\n", "break -modify 3 -b -stop\n"}));
    // Takes away the boxes that the failed requests showed.
    TakeBoxes();
}

// Each change must make a copy differ from the base in exactly one field. A field added to the
// comparison needs an entry in this table, or nothing notices when it is left out of Equals.
TEST_F(GuiEventTest, EqualsComparesEveryFieldButTheId) {
    GuiEvent base(0);
    // Each change below has to pick a value this line does not produce. The parse gives enabled 1,
    // type 0 and access 5, for example, so the table uses 0, data and read.
    base.Parse("code breakpoint 1 at <main.c 40> in main address 0x80001000");
    std::vector<std::pair<const char *, std::function<void(GuiEvent &)>>> changes = {
        {"enabled", [](GuiEvent &e) { e.enabled = 0; }},
        {"address", [](GuiEvent &e) { e.address = "0x1"; }},
        {"high address", [](GuiEvent &e) { e.highAddress = "0x2"; }},
        {"procedure", [](GuiEvent &e) { e.procedure = "f"; }},
        {"watched", [](GuiEvent &e) { e.watchedExpression = "g"; }},
        {"location", [](GuiEvent &e) { e.location.Parse("<main.c 41>", 0); }},
        {"type", [](GuiEvent &e) { e.type = kGuiEventData; }},
        {"access", [](GuiEvent &e) { e.access = kAccessRead; }},
        {"visible", [](GuiEvent &e) { e.visible = 0; }},
        {"index", [](GuiEvent &e) { e.index = 4; }},
        {"selected", [](GuiEvent &e) { e.selected = 1; }},
        {"oneshot", [](GuiEvent &e) { e.oneshot = 1; }},
        {"hardware", [](GuiEvent &e) { e.hardware = 1; }},
        {"inverted", [](GuiEvent &e) { e.inverted = 1; }},
        {"condition", [](GuiEvent &e) { e.conditionKind = kConditionRead; }},
        {"continue", [](GuiEvent &e) { e.continueAfter = 1; }},
        {"trace", [](GuiEvent &e) { e.traceAction = 1; }},
        {"trigger out", [](GuiEvent &e) { e.triggerOut = 1; }},
        {"counter", [](GuiEvent &e) { e.counter = 2; }},
        {"frame", [](GuiEvent &e) { e.frame = 1; }},
        {"length", [](GuiEvent &e) { e.length = 4; }},
        {"data value", [](GuiEvent &e) { e.dataValue = "1"; }},
        {"expression", [](GuiEvent &e) { e.expression = "x"; }},
        {"enable event", [](GuiEvent &e) { e.enableEvent = 1; }},
        {"disable event", [](GuiEvent &e) { e.disableEvent = 1; }},
        {"task", [](GuiEvent &e) { e.task = 1; }},
        {"space", [](GuiEvent &e) { e.space = 1; }},
    };
    // Copy and base are equal only because the base still has the editor's fields at their initial
    // values, which is also how a copy starts.
    GuiEvent copy(0, base);
    EXPECT_TRUE(copy.Equals(base));
    copy.id = 99;
    EXPECT_TRUE(copy.Equals(base)) << "the id is not compared";
    for (auto &[name, change] : changes) {
        // A new copy for each change, so that an earlier change cannot be the reason for the
        // difference.
        GuiEvent changed(0, base);
        change(changed);
        EXPECT_FALSE(changed.Equals(base)) << name;
    }
    // The copy takes the parsed fields, and starts the editor's fields at their initial values.
    base.counter = 5;
    base.dataValue = "9";
    // The window id comes from the argument, 7, and not from the base, which has 0. The data value
    // is not carried over either, although Parse can fill it from a line that ends in "for value
    // 7".
    GuiEvent edited(7, base);
    EXPECT_EQ(edited.parentWindowId, 7);
    EXPECT_EQ(edited.counter, -1);
    EXPECT_EQ(edited.dataValue, "");
    EXPECT_EQ(edited.location.GetLabel(), "<main.c 40 0>");
}

// With instructions off, the marker needs a location in the file shown; with instructions on, it
// needs a line that begins with the event's address. A disabled event draws nothing in either
// view.
TEST_F(GuiEventTest, MarkersGoOnTheLocationsLineOrTheAddresssLine) {
    GwWindow *window = MakeWindow(500, 400);
    window->SetTitle("Markers");
    const wsys::HeadlessBackend::Surface *surface = nullptr;
    // The surface is found by its title, since the window's surface id is not known here. The
    // search stops at the first match and gives up after id 99.
    for (wsys::SurfaceId id = 1; id < 100 && !surface; ++id)
        if (const auto *s = backend->GetSurface(id); s && s->title == "Markers")
            surface = s;
    ASSERT_NE(surface, nullptr);
    auto *view = new GwSourceWindow(gwWindowManager.NextId());
    view->Initialise(window, 480, 360, {26, "Source", 0});
    window->AddChild(view);
    // Each line starts with its address, which is what an event without a location is matched
    // against: 0x7ffe0003 is on the second line, and 0x7ffe0100 is on none.
    const char *lines[] = {"0x7ffe0000 ldc 1\n", "0x7ffe0003 ldc 2\n", "0x7ffe0006 ldc 3\n",
                           "0x7ffe0009 j 0\n"};
    // The count is written out and must follow the array above, here and in the loop below.
    view->SetLines(lines, 4);
    struct Case {
        const char *line;
        // Overrides what Parse read, because none of the lines says "disabled".
        int enabled;
        int instructions;
        // The source file the view is taken to show, null in the instruction cases. Case 3 differs
        // from case 1 in its id and this name, and "util.c" is enough to lose the marker.
        const char *file;
        const char *marker; // in the display list, none for no marker
    } cases[] = {
        {"code breakpoint 1 at <main.c 3> address 0x7ffe0006", 1, 0, "main.c", "bmBreakpoint"},
        {"data write breakpoint 2 on g <main.c 2> address 0x80000100", 1, 0, "main.c", "bmWatchpoint"},
        {"code breakpoint 3 at <main.c 3> address 0x7ffe0006", 1, 0, "util.c", nullptr},
        {"code breakpoint 4 at <main.c 3> address 0x7ffe0006", 0, 0, "main.c", nullptr},
        {"code breakpoint 5 address 0x7ffe0003", 1, 1, nullptr, "bmBreakpoint"},
        {"code breakpoint 6 address 0x7ffe0100", 1, 1, nullptr, nullptr},
        {"trigger in 7", 1, 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Clearing and refilling the view removes the previous marker. Cases without a marker
        // follow cases with one, so a leftover would fail them.
        view->Clear();
        view->SetLines(lines, 4);
        GuiEvent event(0);
        event.Parse(c.line);
        event.enabled = c.enabled;
        // Pending paints are handled first. The display list is read right after DrawMarker with
        // no further pump, so the marker has to be drawn at once.
        driver->Pump();
        event.DrawMarker(view, c.file, c.instructions);
        std::string painted;
        for (const std::string &op : surface->displayList)
            painted += op + "\n";
        // A case without a marker rejects any operation containing "bm", so a wrong bitmap fails
        // it as well as the expected one.
        if (c.marker)
            EXPECT_NE(painted.find(c.marker), std::string::npos) << c.line << "\n" << painted;
        else
            EXPECT_EQ(painted.find("bm"), std::string::npos) << c.line << "\n" << painted;
    }
}

} // namespace
