// The callstack window on the real engine: the windows' program on a core dump, stopped in h called
// from f called from main, the window opened from a code window of space 0. The request log shows
// the command texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/windows/backtrace.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

class CallstackWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        CallstWindow::nextNumber = 0;
    }
    void OpenCode(bool processes = false) {
        LoadWindowsDump(processes);
        code = TheCodeManager()->OpenOnSpace(0);
        ASSERT_NE(code, nullptr);
        TakeBoxes();
    }
    CallstWindow *Open() {
        code->OpenCallstackWindow();
        auto *window = dynamic_cast<CallstWindow *>(code->m_CallstackWindow);
        EXPECT_NE(window, nullptr);
        return window;
    }
    static std::vector<std::string> Items(CallstWindow *w) { return WindowsTest::Items(w->m_UI->frames); }
    static int Selected(CallstWindow *w) {
        GwListSelection *selection = w->m_UI->frames->GetSelection();
        return selection->count ? selection->indices[0] : -1;
    }
    static std::string Title(CallstWindow *w) { return wsys::GetText(w->window->handle); }
    static bool Enabled(CallstWindow *w, int item) { return w->window->GetMenuSensitivity(item) != 0; }
    static bool Checked(CallstWindow *w, int item) { return w->window->IsMenuSensitive(item) != 0; }
    // The frame number a row starts with.
    static int FrameOf(const std::string &row) { return std::atoi(row.c_str()); }
    // The row whose function is the name ("2 h(...)" for "h").
    static int RowOf(CallstWindow *w, const std::string &function) {
        std::vector<std::string> items = Items(w);
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string_view row = items[i];
            row.remove_prefix(std::min(row.find(' ') + 1, row.size()));
            if (row.substr(0, function.size()) == function &&
                (row.size() == function.size() || row[function.size()] == '(' || row[function.size()] == ' '))
                return static_cast<int>(i);
        }
        return -1;
    }

    CodeWindow *code = nullptr;
    RequestLog log;
};

TEST_F(CallstackWindowTest, OpenedFromTheCodeWindowItListsTheFramesAndTheCodeWindowTakesTheTopOne) {
    OpenCode();
    log.texts.clear();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(log.Sent("where -a -r")) << ::testing::PrintToString(log.texts);
    std::vector<std::string> items = Items(w);
    ASSERT_EQ(items.size(), 3u) << ::testing::PrintToString(items);
    EXPECT_EQ(RowOf(w, "h"), 0) << ::testing::PrintToString(items);
    EXPECT_EQ(RowOf(w, "f"), 1);
    EXPECT_EQ(RowOf(w, "main"), 2);
    for (const std::string &row : items)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(row[0]))) << "leading blanks removed: " << row;
    // The top row is selected without the selection's callback: the code window still shows the
    // execution point, and reads the frame through the window.
    EXPECT_EQ(Selected(w), 0);
    EXPECT_NE(code->m_UpdateReason, kReasonFrame);
    EXPECT_EQ(w->GetFrame(), FrameOf(items[0]));
    EXPECT_EQ(code->frameId, FrameOf(items[0]));
    EXPECT_EQ(Title(w), "Callstack[0]: task " + code->task.GetLabel());
    EXPECT_EQ(wsys::StatusGetText(w->window->statusBar, 1), "Space 0");
    EXPECT_TRUE(Checked(w, kCallstCodeMode));
    EXPECT_TRUE(Enabled(w, kCallstStepOut));
    EXPECT_TRUE(Enabled(w, kCallstChangeFrame));
    // A second open raises the same child.
    code->OpenCallstackWindow();
    EXPECT_EQ(code->m_CallstackWindow, w);
    EXPECT_EQ(TheCallstManager()->CountVisible(), 1);
}

TEST_F(CallstackWindowTest, ChoosingAFrameMovesTheCodeWindowThereAndAFrameWithoutScopeShowsTheNextOneBelow) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    const int f = RowOf(w, "f"), h = RowOf(w, "h");
    ASSERT_NE(f, -1);
    ASSERT_NE(h, -1);
    const std::vector<std::string> items = Items(w);
    driver->ClickRow(w->m_UI->frames->handle, f);
    EXPECT_EQ(code->m_UpdateReason, kReasonFrame);
    EXPECT_EQ(code->frameId, FrameOf(items[f]));
    EXPECT_EQ(w->frameId, FrameOf(items[f]));
    EXPECT_EQ(Selected(w), f);
    // f's line is the line of the frame row's location.
    GuiLocation rowLocation;
    GuiProgram rowProgram;
    int rowFrame = -1;
    ASSERT_EQ(ParseBacktraceLine(0, items[f], rowLocation, rowProgram, &rowFrame), 1);
    EXPECT_EQ(code->location.GetLabel(), rowLocation.GetLabel());

    // A frame without a source location: in source mode the code window is shown the first frame
    // below it that has one; with the search off (Source Code mode while the code window shows
    // instructions) the row itself.
    const std::vector<std::string> rows = {
        FormatText("%d h() windows.lku wptr 0x80007edc, iptr 0x8000403c", FrameOf(items[h])), items[f],
        items[RowOf(w, "main")]};
    auto show = [&](const std::vector<std::string> &lines) {
        w->m_FrameLines = lines;
        w->m_FrameCount = static_cast<int>(lines.size());
        w->m_UI->frames->DeleteAllItems();
        for (const std::string &line : lines)
            w->m_UI->frames->AppendItem(line.c_str());
    };
    show(rows);
    driver->ClickRow(w->m_UI->frames->handle, 0);
    EXPECT_EQ(code->location.GetLabel(), rowLocation.GetLabel()) << "f's line shown";
    EXPECT_EQ(code->frameId, FrameOf(items[h])) << "in the frame chosen";
    // Without a frame below that has a location, nothing is shown.
    code->frameId = 7;
    show({rows[0]});
    driver->ClickRow(w->m_UI->frames->handle, 0);
    EXPECT_EQ(code->frameId, 7);
}

// The backtrace lines the window is served in place of the engine's `where`.
std::vector<std::string> servedLines;
int ServeLines(int, std::vector<std::string> &lines, int, int) {
    lines = servedLines;
    return 0;
}

TEST_F(CallstackWindowTest, TheWindowsFrameIsFoundAmongTheLinesWithTheLocationAndProgramItLeaves) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> real = Items(w);
    ASSERT_EQ(real.size(), 3u);
    const std::string h = real[0], f = real[1], main = real[2];
    ASSERT_EQ(FrameOf(f), 1);
    GuiLocation unused;
    GuiProgram listed;
    listed.id = -1;
    ASSERT_EQ(ParseBacktraceLine(0, main, unused, listed, nullptr), 1);
    ASSERT_NE(listed.id, -1);
    const std::string name = listed.name;
    // A line whose program the space does not list; a frame without a location; a frame line whose
    // location part is not closed (it reads as no frame at all).
    auto other = [&](std::string line) { return line.replace(line.find(name), name.size(), "other.lku"); };
    const std::string noScope = "1 h() " + name + " wptr 0x80007edc, iptr 0x8000403c";
    const std::string unclosed = "1 f() at <util.c 5 0 " + name + " wptr 0x80007eec, iptr 0x80004044";
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        int frame, selected;
        std::string located; // the line whose location the window is left with
        int program;
    } cases[] = {
        {"the middle frame", {h, f, main}, 1, 1, f, listed.id},
        {"the last frame", {h, f, main}, 0, 2, main, listed.id},
        {"no line has the frame", {h, f, main}, 5, -1, main, listed.id},
        {"no line has the frame, the last names no listed program",
         {h, f, other(main)},
         7,
         -1,
         other(main),
         listed.id},
        {"a frame without location takes the program of a line above it",
         {h, noScope, main},
         1,
         1,
         noScope,
         listed.id},
        {"a line below the frame's gives no program", {other(h), noScope, main}, 1, 1, noScope, -1},
        {"an unclosed location is passed over", {unclosed, f, main}, 1, 1, f, listed.id},
    };
    struct Served {
        Served() { SetQueryBacktraceHook(ServeLines); }
        ~Served() { SetQueryBacktraceHook(BacktraceQuery); }
    } served;
    for (const Case &c : cases) {
        servedLines = c.lines;
        w->program.Clear();
        w->program.id = -1;
        WindowOptions settings;
        code->GetContext(settings);
        settings.frame = c.frame;
        int frame = -2;
        w->Update(&settings, &frame);
        EXPECT_EQ(Items(w), c.lines) << c.what;
        EXPECT_EQ(Selected(w), c.selected) << c.what;
        EXPECT_EQ(frame, c.frame) << c.what;
        GuiLocation expected;
        GuiProgram ignored;
        ParseBacktraceLine(0, c.located, expected, ignored, nullptr);
        EXPECT_EQ(w->location.GetLabel(), expected.GetLabel()) << c.what;
        EXPECT_EQ(w->location.addressText, expected.addressText) << c.what;
        EXPECT_EQ(w->program.id, c.program) << c.what;
    }
}

TEST_F(CallstackWindowTest, ChangeFrameAltersTheFrameAndStepOutTakesTheChosenRowBelowTheFirstTwo) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> items = Items(w);
    const int mainRow = RowOf(w, "main");
    ASSERT_EQ(mainRow, 2);
    driver->ClickRow(w->m_UI->frames->handle, mainRow);
    log.texts.clear();
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstChangeFrame));
    EXPECT_TRUE(log.Sent(FormatText("alter -f %d", FrameOf(items[mainRow]))))
        << ::testing::PrintToString(log.texts);
    TakeBoxes();

    // Step Out from the callstack window runs the parent's: the row below the first two names the
    // frame; rows 0 and 1 leave the innermost frame. (On the core dump the step fails; the text
    // is what counts.)
    const struct {
        int row;
        std::string sent;
    } cases[] = {
        {mainRow, FormatText("stepout -f %d", FrameOf(items[mainRow]))},
        {1, "stepout"},
        {0, "stepout"},
    };
    for (const auto &c : cases) {
        w->m_UI->frames->SelectItem(c.row, 0, 1);
        log.texts.clear();
        ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstStepOut));
        EXPECT_TRUE(log.Sent(c.sent)) << c.row << ": " << ::testing::PrintToString(log.texts);
        TakeBoxes();
    }
}

TEST_F(CallstackWindowTest, InstructionsModeShowsTheMachineStackWithTheWorkspacePointerMarked) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    log.texts.clear();
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstInstructionsMode));
    EXPECT_TRUE(Checked(w, kCallstInstructionsMode));
    EXPECT_FALSE(Checked(w, kCallstCodeMode));
    const std::string wptr = w->task.location.wptrText;
    ASSERT_FALSE(wptr.empty());
    EXPECT_TRUE(log.Sent("display " + wptr + " 256 10")) << ::testing::PrintToString(log.texts);
    std::vector<std::string> items = Items(w);
    ASSERT_GT(items.size(), 11u);
    EXPECT_NE(items[10].find(" <== wptr"), std::string::npos) << items[10];
    EXPECT_EQ(items[9].find("<=="), std::string::npos);
    EXPECT_EQ(Selected(w), 10);
    EXPECT_EQ(w->m_UI->frames->GetScrollPosition(), 8);
    EXPECT_EQ(wsys::GetText(w->m_UI->frames->frame), "Stack");
    EXPECT_EQ(w->GetFrame(), -1);
    EXPECT_EQ(w->GetSelectedFrame(), -1);
    EXPECT_FALSE(Enabled(w, kCallstStepOut));
    EXPECT_FALSE(Enabled(w, kCallstChangeFrame));

    // Source Code mode shows the frames again; Code Window's mode follows the code window's view.
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstSourceMode));
    EXPECT_EQ(Items(w).size(), 3u);
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstCodeMode));
    EXPECT_EQ(Items(w).size(), 3u);
    code->ToggleInstructionView();
    ASSERT_EQ(code->m_InstructionView, 1);
    EXPECT_EQ(w->m_DisplayMode, kCallstMachineStack);
    EXPECT_GT(Items(w).size(), 11u);
    code->ToggleInstructionView();
    EXPECT_EQ(w->m_DisplayMode, kCallstFrames);
    EXPECT_EQ(Items(w).size(), 3u);
}

TEST_F(CallstackWindowTest, AnotherTaskChosenInTheChooserShowsItsFramesWithoutTheCommands) {
    OpenCode(true);
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> own = Items(w);
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstChangeContext));
    ASSERT_NE(w->contextChooser, nullptr);
    WindowOptions chosen;
    chosen.ctxFollow = 0;
    chosen.task = 2; // the descheduled process (task 1 is the interrupted state, without frames)
    log.texts.clear();
    w->SetDataContext(chosen);
    EXPECT_EQ(w->task.id, 2);
    EXPECT_TRUE(log.Sent("where -a -r"));
    EXPECT_FALSE(Items(w).empty()) << ::testing::PrintToString(log.texts);
    EXPECT_NE(Items(w), own) << "the other process is descheduled in h's body";
    EXPECT_EQ(w->GetFrame(), -1);
    EXPECT_FALSE(Enabled(w, kCallstStepOut));
    EXPECT_FALSE(Enabled(w, kCallstChangeFrame));
    EXPECT_NE(Title(w).find(" task 2"), std::string::npos) << Title(w);
    // Following the parent again takes the code window's task.
    chosen.ctxFollow = 1;
    w->SetDataContext(chosen);
    EXPECT_EQ(w->task.id, code->task.id);
    EXPECT_EQ(Items(w), own);
    EXPECT_TRUE(Enabled(w, kCallstStepOut));
}

TEST_F(CallstackWindowTest, ClosedItIsReusedWithItsNumberAndADeletedSpaceHidesIt) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstClose));
    EXPECT_FALSE(w->visible);
    EXPECT_EQ(code->m_CallstackWindow, nullptr);
    EXPECT_EQ(w->m_FrameCount, 0);
    CallstWindow *again = Open();
    EXPECT_EQ(again, w) << "the hidden window is reused";
    EXPECT_TRUE(again->visible);
    EXPECT_EQ(Title(again).rfind("Callstack[0]:", 0), 0u) << Title(again);

    // The space deleted: the next update hides the window.
    Run("space -delete 0");
    WindowOptions settings;
    settings.space = 0;
    settings.task = 0;
    again->Update(&settings, nullptr);
    EXPECT_FALSE(again->visible);
    EXPECT_EQ(code->m_CallstackWindow, nullptr);
    TakeBoxes();
}

TEST_F(CallstackWindowTest, ATaskWithoutFramesGivesAnEmptyListAndNoCommands) {
    OpenCode();
    // The task stopped outside every function: "where" prints its registers line only.
    Run("modify -register iptr 0x8000f000\ntask -update");
    code->Update();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    // (The code window shows the listing there; the frames are asked for in Source Code mode.)
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kCallstSourceMode));
    EXPECT_TRUE(Items(w).empty()) << ::testing::PrintToString(Items(w));
    EXPECT_EQ(w->frameId, -1);
    EXPECT_FALSE(Enabled(w, kCallstStepOut));
    EXPECT_FALSE(Enabled(w, kCallstChangeFrame));
    TakeBoxes();
}

TEST_F(CallstackWindowTest, ASessionWritesTheWindowWithItsOwnerCodeWindow) {
    OpenCode();
    CallstWindow *w = Open();
    ASSERT_NE(w, nullptr);
    WindowOptions settings;
    w->GetSettings(settings);
    EXPECT_EQ(settings.kind, kKindCallstack);
    EXPECT_EQ(settings.owner, code->id);
    std::optional<std::string> line = settings.FormatWindowLine(0);
    ASSERT_TRUE(line.has_value());
    EXPECT_NE(line->find("window callstack"), std::string::npos) << *line;
    EXPECT_NE(line->find(FormatText(" -owner (wnd_%d)", code->id)), std::string::npos) << *line;
}

} // namespace
