// Watches and the windows around them on a served simulator running the windows' program: a watch
// added inside a function outlives that function's frame without a box, a watch of a global is bound
// to no frame, a watch that cannot be read says why, every window shows what a write from any window
// left in the target, and the event window lists the user's events only, however often one steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "debugger/gui/commandwindow.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

class WatchesTest : public ServedCodeTest {
  protected:
    void SetUp() override {
        ServedCodeTest::SetUp();
        VariableWindow::nextNumber = 0;
    }
    // The code window's Step (into calls).
    void StepLine() {
        window->Step(kCodeElemStep);
        Console("wait");
        Pass();
    }
    void StepOut() {
        window->StepOut();
        Console("wait");
        Pass();
    }
    // The first shown window of the kind.
    template <class Window> static Window *ShownOf(int kind) { return Shown<Window>(kind); }
    // Every shown window of the kind.
    template <class Window> static std::vector<Window *> AllShown(int kind) {
        std::vector<Window *> shown;
        GwListIterator it(static_cast<DebuggerWindowManager *>(Managers()->Get(kind))->windows);
        while (GwObject *object = it.Next())
            if (auto *window = dynamic_cast<Window *>(object); window && window->visible)
                shown.push_back(window);
        return shown;
    }
    static VariableItem *Watched(VariableWindow *w, const std::string &name) {
        for (const auto &variable : w->m_Variables)
            if (variable->name == name)
                return variable.get();
        ADD_FAILURE() << "no watch of " << name;
        return nullptr;
    }
    // A line typed into the command console, as the user types it.
    void Type(const std::string &line) {
        auto *console = dynamic_cast<CommandWindow *>(cmdManager.commandWindow);
        ASSERT_NE(console, nullptr);
        if (!console->visible)
            Console("window command");
        console->SubmitCommand(line.c_str());
        Pass();
    }
    // The boxes shown, without the prompts a test answered.
    std::vector<std::string> UnansweredBoxes() {
        std::vector<std::string> boxes = TakeBoxes();
        std::erase_if(boxes, [](const std::string &box) { return box.rfind("Enter Text:", 0) == 0; });
        return boxes;
    }
    // The value the engine prints for the expression (its first line).
    std::string Printed(const std::string &expression) {
        std::string text = Console("print " + expression);
        return text.substr(0, text.find('\n'));
    }
};

// Stopped in f (three steps from main, as in the first steps), the Variables window opened there
// watches g, n and rec; after Out, a step, a console command and Go it shows them without a single
// box, the globals bound to no frame from the start.
TEST_F(WatchesTest, AWatchAddedInsideAFunctionOutlivesItsFrameWithoutABox) {
    LaunchServed();
    RunTo("<main.c 15>");
    StepLine();
    ASSERT_NE(Console("where").find("f at <util.c 3 0>"), std::string::npos)
        << Console("where") << Console("events");
    Choose(kCodeVariable);
    VariableWindow *w = ShownOf<VariableWindow>(kKindVariable);
    ASSERT_NE(w, nullptr);
    for (const char *name : {"g", "n", "rec"})
        w->AddVariable(name);
    ASSERT_EQ(w->m_Variables.size(), 3u);
    for (const char *global : {"g", "rec"}) {
        SCOPED_TRACE(global);
        VariableItem *item = Watched(w, global);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->frame, -1);
        EXPECT_EQ(item->ScopeText().find("Frame:"), std::string::npos) << item->ScopeText();
    }
    EXPECT_EQ(Watched(w, "g")->value, Printed("g"));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});

    const struct {
        const char *name;
        std::function<void()> act;
    } actions[] = {
        {"Out", [&] { StepOut(); }},
        {"Step", [&] { StepLine(); }},
        {"console command", [&] { Type("where"); }},
        {"Go", [&] { RunTo("<main.c 16>"); }},
        {"Go again", [&] { RunTo("<main.c 16>"); }},
    };
    for (const auto &action : actions) {
        SCOPED_TRACE(action.name);
        action.act();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
        EXPECT_EQ(Watched(w, "g")->value, Printed("g"));
        EXPECT_EQ(Watched(w, "rec")->value, "{...}");
    }
    // f's frame is gone: the watch of its argument no longer asks for it.
    EXPECT_EQ(Watched(w, "n")->frame, -1);
}

// A watch that cannot be read shows the engine's short reason, never "(undefined error)": on the
// dump without a program, iptr cannot be printed ("program must be set").
TEST_F(WatchesTest, AWatchThatCannotBeReadShowsWhy) {
    for (const char *name : {"demo.in", "demo.hex"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / name, work / name);
    Launch({"-c", "demo.in"});
    window = TheCodeManager()->Visible().at(0);
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0, "print iptr", output, 0), 0);
    ASSERT_NE(cmdManager.lastErrorText.value_or("").find("program must be set"), std::string::npos);
    Choose(kCodeVariable);
    VariableWindow *w = ShownOf<VariableWindow>(kKindVariable);
    ASSERT_NE(w, nullptr);
    w->AddVariable("iptr");
    ASSERT_EQ(w->m_Variables.size(), 1u);
    const std::string value = w->m_Variables[0]->value;
    EXPECT_NE(value, "(undefined error)");
    EXPECT_EQ(value.front(), '(');
    EXPECT_NE(value.find("program must be set"), std::string::npos) << value;
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// Every way a window writes the target's memory, and every window that shows it: after each write
// the Variables window, the code window's memory window and a memory window of its own (opened by
// the window command) show the value written.
TEST_F(WatchesTest, EveryWindowShowsWhatAnyWindowWrote) {
    LaunchServed();
    RunTo("<main.c 16>");
    const std::string g = "0x80004800";
    window->DisplayInVariableWindow("g", "");
    auto *variables = ShownOf<VariableWindow>(kKindVariable);
    ASSERT_NE(variables, nullptr);
    WindowOptions at;
    at.address = g;
    window->OpenMemoryWindow(at);
    MemWindow *owned = TheMemManager()->Lookup(at.id, 0);
    ASSERT_NE(owned, nullptr);
    Console("window memory -address " + g);
    MemWindow *own = nullptr;
    for (MemWindow *memory : AllShown<MemWindow>(kKindMemory))
        if (memory != owned)
            own = memory;
    ASSERT_NE(own, nullptr);
    Choose(kCodeExecution);
    auto *exec = ShownOf<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    TakeBoxes();

    auto answer = [&](const std::string &typed) {
        driver->AnswerNextWith([&, typed] {
            driver->TypeInto(15000, typed);
            driver->Press(wsys::kIdOk);
        });
    };
    const int valueStart = static_cast<int>((g + " ").size());
    const struct Writer {
        const char *name;
        unsigned value;
        std::function<void(unsigned)> write;
    } writers[] = {
        {"memory window Edit selection", 0x1111,
         [&](unsigned v) {
             wsys::TextSetSelection(owned->m_UI->contents->handle, valueStart, valueStart + 2);
             answer(FormatText("%u", v));
             owned->EditSelection();
         }},
        {"memory window memset", 0x22,
         [&](unsigned v) { own->MemSet(g.c_str(), FormatText("%u", v).c_str(), "4"); }},
        {"variable window edit", 0x3333,
         [&](unsigned v) {
             answer(FormatText("%u", v));
             Drive().ClickRow(variables->m_UI->values->handle, 0);
         }},
        {"console command", 0x4444, [&](unsigned v) { Type(FormatText("modify %s %u", g.c_str(), v)); }},
        {"execution window script", 0x5555,
         [&](unsigned v) {
             exec->m_Commands->Clear();
             exec->m_Commands->AppendText(FormatText("modify %s %u", g.c_str(), v).c_str(), 2);
             ASSERT_TRUE(Drive().ChooseMenu(exec->window->handle, kExecSubmit));
         }},
    };
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.name);
        // memset fills every byte of the word with the value.
        const unsigned word = writer.value < 0x100 ? writer.value * 0x01010101u : writer.value;
        writer.write(writer.value);
        Pass();
        ASSERT_EQ(Printed("g"), std::to_string(word)) << "the write itself";
        EXPECT_EQ(variables->m_Variables.at(0)->value, std::to_string(word));
        const std::string hex = FormatText("0x%08x", word);
        for (MemWindow *memory : {owned, own})
            EXPECT_NE(memory->m_UI->contents->GetText().value_or("").find(hex), std::string::npos)
                << memory->m_UI->contents->GetText().value_or("");
        EXPECT_EQ(UnansweredBoxes(), std::vector<std::string>{});
    }
}

// A register written from the register window or the console shows in every register window, the
// one the code window opened and one of its own.
TEST_F(WatchesTest, EveryRegisterWindowShowsWhatAnyWindowWrote) {
    LaunchServed();
    RunTo("<main.c 16>");
    Choose(kCodeRegister);
    RegWindow *owned = ShownOf<RegWindow>(kKindRegister);
    ASSERT_NE(owned, nullptr);
    Console("window register");
    RegWindow *own = nullptr;
    for (RegWindow *shown : AllShown<RegWindow>(kKindRegister))
        if (shown != owned)
            own = shown;
    ASSERT_NE(own, nullptr);
    auto rows = [](RegWindow *w) {
        std::string text;
        for (int i = 0; i < w->m_UI->list->GetItemCount(); ++i)
            text += w->m_UI->list->GetItemText(i).value_or("") + "\n";
        return text;
    };
    auto shows = [&](RegWindow *w, unsigned value) {
        return rows(w).find(FormatText("0x%08x", value)) != std::string::npos;
    };
    const struct {
        const char *name;
        unsigned value;
        std::function<void(unsigned)> write;
    } writers[] = {
        {"register window edit", 0x1234abcd,
         [&](unsigned v) {
             owned->m_SelectedName = "areg";
             owned->ModifyRegister(FormatText("0x%x", v).c_str());
         }},
        {"console command", 0x5678ef01,
         [&](unsigned v) { Type(FormatText("modify -register areg 0x%x", v)); }},
    };
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer.name);
        writer.write(writer.value);
        Pass();
        for (RegWindow *w : {owned, own})
            EXPECT_TRUE(shows(w, writer.value)) << rows(w);
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    }
}

// The steps of a session leave no step events behind: `events` and the event window list the user's
// breakpoint alone, after every step (into f and back).
TEST_F(WatchesTest, TheEventWindowListsNoStepEvents) {
    LaunchServed();
    Console("break <main.c 18>");
    RunTo("<main.c 14>");
    Choose(kCodeEvents);
    auto *events = ShownOf<EventWindow>(kKindEvent);
    ASSERT_NE(events, nullptr);
    for (int step = 0; step < 3; ++step) {
        StepLine();
        events->RefreshList();
        ASSERT_EQ(events->m_Events.size(), 1u) << Console("events");
        EXPECT_EQ(Console("events").find("steprange"), std::string::npos) << "a step that ended is gone";
        EXPECT_EQ(events->m_UI->list->GetItemCount(), 1);
    }
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

} // namespace
