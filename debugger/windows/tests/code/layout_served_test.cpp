// Every window and dialog of `qp44run -gui` at its default size, measured with the fonts the screen
// draws in: no static text, button, check box, radio button, tab or column heading may be wider than
// its control. Also the console's context menus, which must all lie inside the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/commandwindow.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/tracewindow.h"
#include "debugger/windows/variablewindow.h"
#include "platform/window/layoutcheck.h"

namespace {

class LayoutServedTest : public ServedCodeTest {
  protected:
    void LaunchMeasured() {
        auto made = std::make_unique<wsys::HeadlessBackend>();
        made->UseInstalledFonts(true);
        LaunchServed(std::move(made));
    }
    // The first shown window of the kind, or null.
    static DebuggerWindow *Shown(int kind) {
        if (kind == kKindCommand) // the console is the command manager's own
            return cmdManager.commandWindow && cmdManager.commandWindow->visible ? cmdManager.commandWindow
                                                                                 : nullptr;
        GwListIterator it(static_cast<DebuggerWindowManager *>(Managers()->Get(kind))->windows);
        while (GwObject *object = it.Next())
            if (auto *shown = dynamic_cast<DebuggerWindow *>(object);
                shown && shown->visible && shown->window)
                return shown;
        return nullptr;
    }
    // The console and every window kind the code window's Windows menu opens, at a stop, filled
    // with the program's data (a task in the tool rows).
    void OpenEveryKindAtAStop() {
        OpenConsoleByOutput();
        const int items[] = {kCodeTargets,  kCodeEvents,    kCodeTask,      kCodeTrace,
                             kCodeTraceGen, kCodeProfile,   kCodeVariable,  kCodeMemory,
                             kCodeRegister, kCodeExecution, kCodeCallstack, kCodeSymbols};
        for (int item : items)
            Choose(window, item);
        RunTo("<main.c 16>");
    }
    // Output opens the console at the size it was made with.
    void OpenConsoleByOutput() {
        cmdManager.DisplayText("output\n", 1);
        Pass();
    }
    // Chooses a menu item of a window, as a click on it does.
    void Choose(DebuggerWindow *on, int item) {
        ASSERT_TRUE(Drive().ChooseMenu(on->window->handle, item)) << item;
        Pass();
    }
    // The faults of a shown window: texts cut (the code window's source view clips its lines by
    // design) and controls without their own room; each line begins with `when`. Made smaller than its
    // default, a window's lists show their rows as far as they reach (their scroll bars show the rest),
    // but every label, button and caption stays whole.
    std::string Check(DebuggerWindow *shown, const std::string &when = "", bool rowsMayBeCut = false) {
        std::vector<wsys::Handle> skip;
        if (auto *code = dynamic_cast<CodeWindow *>(shown))
            skip.push_back(code->m_UI->sourceView->handle);
        const wsys::Handle top = shown->window->handle;
        std::vector<wsys::LayoutFault> cut = wsys::CheckLayout(top, skip);
        if (rowsMayBeCut)
            std::erase_if(cut, [](const wsys::LayoutFault &f) {
                return f.kind == "list row" || f.kind == "list cell" || f.kind == "tree item";
            });
        std::string faults = wsys::LayoutReport(cut) + wsys::CheckPlacement(top);
        std::string report;
        for (std::size_t at = 0, end; at < faults.size(); at = end + 1) {
            end = faults.find('\n', at);
            report += when + (when.empty() ? "" : ": ") + faults.substr(at, end - at + 1);
        }
        return report;
    }
    // The backend's surface of a shown top-level window, found by its title (0: none).
    wsys::SurfaceId SurfaceIdOf(wsys::Handle top) {
        for (wsys::SurfaceId id = 1; id < 1000; ++id)
            if (const auto *s = backend->GetSurface(id); s && s->visible && s->title == wsys::GetText(top))
                return id;
        return 0;
    }
    const wsys::HeadlessBackend::Surface *SurfaceOf(wsys::Handle top) {
        const wsys::SurfaceId id = SurfaceIdOf(top);
        return id ? backend->GetSurface(id) : nullptr;
    }
    // The window system gives the window another size, as its window manager does when the user drags
    // the frame: no place is given.
    void ResizeByServer(wsys::Handle top, const wsys::Rect &rect) {
        const wsys::SurfaceId id = SurfaceIdOf(top);
        ASSERT_NE(id, 0u);
        backend->Move(id, rect, false);
        wsys::InputEvent configure;
        configure.type = wsys::InputEvent::kConfigure;
        configure.surface = id;
        configure.rect = rect;
        backend->Feed(configure);
    }
    // The faults of the modal dialog the action opens (texts cut, controls without their own room);
    // the dialog is cancelled.
    std::string CheckDialog(const std::string &name, const std::function<void()> &open) {
        std::string report;
        bool seen = false;
        Drive().AnswerNextWith([&] {
            wsys::Handle dialog = Drive().ActiveDialog();
            seen = dialog != 0;
            if (dialog)
                report = wsys::LayoutReport(wsys::CheckLayout(dialog)) + wsys::CheckPlacement(dialog);
            Drive().Key(wsys::kKeyEscape);
        });
        open();
        Pass();
        EXPECT_TRUE(seen) << name << " showed no dialog";
        return report;
    }
};

TEST_F(LayoutServedTest, EveryWindowOfTheCodeWindowsWindowsMenuShowsItsTextsWhole) {
    LaunchMeasured();
    OpenConsoleByOutput();
    const int items[] = {kCodeCommandConsole, kCodeTargets,   kCodeEvents,   kCodeTask,   kCodeTrace,
                         kCodeTraceGen,       kCodeProfile,   kCodeVariable, kCodeMemory, kCodeRegister,
                         kCodeExecution,      kCodeCallstack, kCodeSymbols,  kCodeMap};
    for (int item : items)
        Choose(window, item);
    for (int kind :
         {kKindCommand, kKindTarget, kKindEvent, kKindTask, kKindTrace, kKindTraceGen, kKindProfile,
          kKindVariable, kKindMemory, kKindRegister, kKindExecution, kKindCallstack, kKindSymbol})
        EXPECT_NE(Shown(kind), nullptr) << kind;
    EXPECT_EQ(Managers()->Get(kKindMap)->CountVisible(), 1);
    // The code window's source view clips its lines at its edge by design.
    const std::vector<wsys::Handle> skip = {window->m_UI->sourceView->handle};
    std::string report = wsys::LayoutReport(wsys::CheckAllLayouts(skip));
    // The same windows at a stop, filled with the program's data.
    RunTo("<main.c 16>");
    report += wsys::LayoutReport(wsys::CheckAllLayouts(skip));
    EXPECT_EQ(report, "");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(LayoutServedTest, EveryDialogTheWindowsMenusOpenShowsItsTextsWhole) {
    LaunchMeasured();
    std::string report;
    report += CheckDialog("goto", [&] { Choose(window, kCodeGotoLine); });
    report += CheckDialog("log file", [&] { Choose(window, kCodeSelectLogFile); });
    report += CheckDialog("preferences", [&] { window->Element(kCodeElemPreferences).ShowDialog(); });
    report += CheckDialog("tab size", [&] { Choose(window, kCodeSetTabSize); });

    Choose(window, kCodeMemory);
    DebuggerWindow *memory = Shown(kKindMemory);
    ASSERT_NE(memory, nullptr);
    report += CheckDialog("dump", [&] { Choose(memory, kMemDump); });
    report += CheckDialog("fill", [&] { Choose(memory, kMemFill); });
    report += CheckDialog("set memory", [&] { Choose(memory, kMemSetMemory); });

    Choose(window, kCodeRegister);
    DebuggerWindow *registers = Shown(kKindRegister);
    ASSERT_NE(registers, nullptr);
    report += CheckDialog("add register", [&] { Choose(registers, kRegAdd); });

    Choose(window, kCodeVariable);
    auto *variables = dynamic_cast<VariableWindow *>(Shown(kKindVariable));
    ASSERT_NE(variables, nullptr);
    report += CheckDialog("value", [&] { variables->Element(kVarElemValuePrompt).ShowDialog(); });
    report += CheckDialog("array", [&] { variables->Element(kVarElemArrayPrompt).ShowDialog(); });

    Choose(window, kCodeProfile);
    auto *profile = dynamic_cast<ProfileWindow *>(Shown(kKindProfile));
    ASSERT_NE(profile, nullptr);
    report += CheckDialog("sampling period", [&] { profile->AskSamplingPeriod(); });
    report += CheckDialog("idle trace size", [&] { profile->AskIdleTraceSize(); });

    Choose(window, kCodeTrace);
    auto *trace = dynamic_cast<TraceWindow *>(Shown(kKindTrace));
    ASSERT_NE(trace, nullptr);
    report += CheckDialog("go to record", [&] { std::free(trace->m_GoToPrompt->Display()); });

    // The event window in its adding mode shows the new event's fields.
    Choose(window, kCodeEvents);
    DebuggerWindow *events = Shown(kKindEvent);
    ASSERT_NE(events, nullptr);
    Choose(events, kEvtAdd);
    report += Check(events);

    // The data-context chooser the windows' "Change Context..." opens is a window of its own.
    Choose(memory, kMemChangeContext);
    if (DebuggerWindow *chooser = Shown(kKindContext))
        report += Check(chooser);
    else
        ADD_FAILURE() << "no context chooser";
    EXPECT_EQ(report, "");
}

// The messages the code window gives on a slip show whole in its message field, and the Go to
// dialog's entry shows whole what it takes: a line, an address, a location.
TEST_F(LayoutServedTest, TheCodeWindowsMessagesAndTheGoToEntryShowWhatTheyHold) {
    LaunchMeasured();
    RunTo("<main.c 16>");
    std::string report;
    const std::pair<const char *, std::function<void()>> slips[] = {
        {"line 0", [&] { window->GotoLine("0"); }},
        {"no include", [&] { window->EnterInclude(); }},
        {"address", [&] { window->GotoAddress("1 2"); }},
    };
    for (const auto &[name, slip] : slips) {
        slip();
        Pass();
        TakeBoxes(); // a refused address is also said in a box
        const std::string said = wsys::StatusGetText(window->window->statusBar, 1);
        EXPECT_FALSE(said.empty() || said.starts_with("Space")) << name;
        report += Check(window, name);
        // A message the window says after it is laid out for it anew, at its least width.
        const wsys::Handle top = window->window->handle;
        const wsys::Rect was = wsys::GetWindowRect(top);
        wsys::MoveWindow(top, -1, -1, wsys::GetMinimumSize(top).x, was.Height());
        Pass();
        report += Check(window, std::string(name) + " narrow", true);
        wsys::MoveWindow(top, -1, -1, was.Width(), was.Height());
        Pass();
    }
    EXPECT_EQ(report, "");

    std::vector<std::string> cut;
    bool seen = false;
    Drive().AnswerNextWith([&] {
        const wsys::Handle entry = wsys::FindChild(Drive().ActiveDialog(), 15047);
        seen = entry != 0;
        if (entry) {
            // The room inside the entry's border.
            const int room = wsys::GetClientRect(entry).Width() - 6;
            for (const char *text : {"12345", "0xFFFFFFFE", "<main.c 12345>", "<scheduler.c 1234>"})
                if (wsys::TextWidth(wsys::GetFont(entry), text) > room)
                    cut.push_back(text);
        }
        Drive().Key(wsys::kKeyEscape);
    });
    Choose(window, kCodeGotoLine);
    EXPECT_TRUE(seen);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// The font boxes of the Preferences menu offer no size larger than the one their font is held to
// when it comes from the defaults file or the window command.
TEST_F(LayoutServedTest, TheFontBoxesOfferNoSizeAboveTheLargestHeld) {
    LaunchMeasured();
    for (auto [item, most] :
         {std::pair{kCodeLabelFont, kGwMostLabelSize}, std::pair{kCodeFont, kGwMostCodeSize}}) {
        std::vector<int> offered;
        Drive().AnswerNextWith([&] {
            if (const wsys::Handle sizes = wsys::FindChild(Drive().ActiveDialog(), 1502))
                for (int i = 0; i < wsys::ListCount(sizes); ++i) {
                    std::string text;
                    if (wsys::ListItemText(sizes, i, text))
                        offered.push_back(std::atoi(text.c_str()));
                }
            Drive().Key(wsys::kKeyEscape);
        });
        Choose(window, item);
        ASSERT_FALSE(offered.empty()) << item;
        EXPECT_EQ(*std::max_element(offered.begin(), offered.end()), most) << item;
    }
}

// The console's three context menus lie side by side inside the console at its default size, as
// output opens it.
TEST_F(LayoutServedTest, TheConsolesContextMenusAllShowAtItsDefaultWidth) {
    LaunchMeasured();
    OpenConsoleByOutput();
    DebuggerWindow *console = Shown(kKindCommand);
    ASSERT_NE(console, nullptr);
    auto *ui = static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    ASSERT_NE(ui, nullptr);
    auto places = [&] {
        std::vector<std::pair<int, int>> found;
        for (GwComboBox *menu :
             {static_cast<GwComboBox *>(ui->spaceMenu), static_cast<GwComboBox *>(ui->programMenu),
              static_cast<GwComboBox *>(ui->taskMenu)}) {
            const wsys::Point corner = wsys::ClientToScreen(menu->handle, {0, 0});
            found.emplace_back(wsys::ScreenToClient(console->window->handle, corner).x,
                               wsys::GetWindowRect(menu->handle).Width());
        }
        return found;
    };
    const wsys::Rect client = wsys::GetClientRect(console->window->handle);
    int right = 0;
    for (auto [left, width] : places()) {
        EXPECT_GE(left, right) << "overlaps the menu before it";
        EXPECT_LE(left + width, client.right) << "ends past the console's edge";
        right = left + width;
    }
    // As wide as its description, the console holds the menus at their own places and widths.
    wsys::MoveWindow(console->window->handle, -1, -1, 480, -1);
    Pass();
    using Places = std::vector<std::pair<int, int>>;
    EXPECT_EQ(places(), (Places{{7, 155}, {172, 140}, {320, 140}}));
}

} // namespace

namespace {

// The whole lines a text pane or list has room for: its height inside the border and the
// horizontal scroll bar, in lines of its font.
int WholeLines(wsys::Handle pane) {
    const int height = wsys::GetClientRect(pane).Height() - 4 -
                       ((wsys::GetStyle(pane) & wsys::kStyleHScroll) ? wsys::kScrollBarWidth : 0);
    const wsys::FontMetrics m = wsys::GetFontMetrics(wsys::GetFont(pane));
    return height / std::max(1, m.height + m.externalLeading);
}

// The variable window's one-line Scope pane shows its line whole, at the window's default size.
TEST_F(LayoutServedTest, TheVariableWindowsScopePaneShowsItsLineWhole) {
    LaunchMeasured();
    Choose(window, kCodeVariable);
    auto *variables = dynamic_cast<VariableWindow *>(Shown(kKindVariable));
    ASSERT_NE(variables, nullptr);
    EXPECT_GE(WholeLines(variables->m_UI->scope->handle), 1);
}

// At 600 x 400 the console's history list still shows a few commands.
TEST_F(LayoutServedTest, TheConsolesHistoryShowsSeveralCommandsAt600By400) {
    LaunchMeasured();
    OpenConsoleByOutput();
    DebuggerWindow *console = Shown(kKindCommand);
    ASSERT_NE(console, nullptr);
    wsys::MoveWindow(console->window->handle, -1, -1, 600, 400);
    Pass();
    auto *ui = static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    EXPECT_GE(wsys::ListVisibleRows(ui->history->handle), 3);
    EXPECT_GE(WholeLines(ui->history->handle), 3);
}

// The console keeps its split as its size changes: the history ends at 30 % of its height, or where
// it shows a few rows when that is lower; the messages never get fewer than a few rows (in a console
// too short for both, the history gets fewer); a size it had before gives the split it had then.
TEST_F(LayoutServedTest, TheConsoleKeepsItsSplitAsItsSizeChanges) {
    LaunchMeasured();
    OpenConsoleByOutput();
    DebuggerWindow *console = Shown(kKindCommand);
    ASSERT_NE(console, nullptr);
    auto *ui = static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    struct Split {
        int history, messages;
        bool operator==(const Split &) const = default;
    };
    auto split = [&] { return Split{WholeLines(ui->history->handle), WholeLines(ui->messages->handle)}; };
    const Split started = split();
    struct Size {
        int width, height;
        int historyRows; // the fewest rows of the history
    } sizes[] = {{600, 400, 3}, {1400, 300, 1}, {480, 560, 3}, {600, 400, 3}, {480, 560, 3}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        wsys::MoveWindow(console->window->handle, -1, -1, size.width, size.height);
        Pass();
        const Split now = split();
        EXPECT_GE(now.messages, 3);
        EXPECT_GE(now.history, size.historyRows);
        const GwLayout &history = ui->history->layout;
        if (now.history > 4) {
            EXPECT_NEAR(history.y + history.height, history.areaHeight * 30 / 100, 3) << history.areaHeight;
        }
        if (size.width == 480 && size.height == 560) {
            EXPECT_EQ(now, started) << now.history << "/" << now.messages << " for " << started.history << "/"
                                    << started.messages;
        }
    }
}

// A memory window following its size says in "Lines:" how many rows its pane shows.
TEST_F(LayoutServedTest, AShortMemoryWindowsLinesEntrySaysTheRowsItsPaneShows) {
    LaunchMeasured();
    Choose(window, kCodeMemory);
    auto *memory = dynamic_cast<MemWindow *>(Shown(kKindMemory));
    ASSERT_NE(memory, nullptr);
    Console("wait");
    for (int height : {200, 290, 400}) {
        wsys::MoveWindow(memory->window->handle, -1, -1, 520, height);
        Pass();
        const int shown = WholeLines(memory->m_UI->contents->handle);
        EXPECT_EQ(wsys::GetText(memory->m_UI->linesEdit->handle), std::to_string(std::max(shown, 1)))
            << height;
    }
}

} // namespace

namespace {

// Every window kind laid out for the size it has, at a stop: at its default size, at larger ones, and
// at smaller ones down to the least its layout holds, however the size comes (from a session, from the
// user through the window manager, which is told the least, or from outside past the hint): every text
// shows whole and every control has its own room inside its window. Asked for less than the least, a
// window keeps the least.
TEST_F(LayoutServedTest, EveryWindowLaysItsControlsOutForTheSizeItHas) {
    LaunchMeasured();
    OpenEveryKindAtAStop();
    struct Kind {
        int kind;
        std::vector<std::pair<int, int>> larger; // than the default one
    };
    const Kind kinds[] = {
        {kKindCommand, {{700, 700}, {1000, 400}}},
        {kKindCode, {{700, 740}, {900, 650}}},
        {kKindTarget, {{600, 600}}},
        {kKindEvent, {{800, 700}}},
        {kKindTask, {{700, 500}}},
        {kKindTrace, {{900, 700}}},
        {kKindTraceGen, {{800, 700}}},
        {kKindProfile, {{800, 600}}},
        {kKindVariable, {{700, 600}}},
        {kKindMemory, {{800, 500}}},
        {kKindRegister, {{500, 500}}},
        {kKindExecution, {{700, 700}}},
        {kKindCallstack, {{800, 400}}},
        {kKindSymbol, {{900, 700}}},
    };
    std::string report;
    for (const Kind &k : kinds) {
        DebuggerWindow *shown = k.kind == kKindCode ? window : Shown(k.kind);
        if (!shown) {
            ADD_FAILURE() << "no window of kind " << k.kind;
            continue;
        }
        const wsys::Handle top = shown->window->handle;
        const std::string title = wsys::GetText(top);
        const wsys::Rect made = wsys::GetWindowRect(top);
        const wsys::Point least = wsys::GetMinimumSize(top);
        // A window opens at its default size, which its layout holds; its window manager knows the least.
        EXPECT_GT(least.x, 0) << title;
        EXPECT_GT(least.y, 0) << title;
        EXPECT_LE(least.x, made.Width()) << title;
        EXPECT_LE(least.y, made.Height()) << title;
        const wsys::HeadlessBackend::Surface *surface = SurfaceOf(top);
        ASSERT_NE(surface, nullptr) << title;
        EXPECT_EQ(surface->minimumSize, least) << title;
        report += Check(shown, "default");
        std::vector<std::pair<int, int>> sizes = k.larger;
        const int midWidth = (least.x + made.Width()) / 2, midHeight = (least.y + made.Height()) / 2;
        sizes.insert(sizes.end(), {{least.x, least.y},
                                   {midWidth, midHeight},
                                   {least.x, made.Height()},
                                   {made.Width(), least.y},
                                   {least.x - 1, least.y - 1},
                                   {200, 150},
                                   {1, 1}});
        for (auto [width, height] : sizes)
            for (const char *how : {"by a session", "by the user", "from outside"}) {
                const std::string_view by = how;
                if (by != "by a session") {
                    // The window manager sizes the window as the user drags its frame, to no less than
                    // the least it was told; or another client's request (or a window manager that
                    // ignores the hint) gives it the size asked.
                    const bool hinted = by == "by the user";
                    wsys::Rect asked = wsys::GetWindowRect(top);
                    asked.right = asked.left + std::max(width, hinted ? surface->minimumSize.x : 1);
                    asked.bottom = asked.top + std::max(height, hinted ? surface->minimumSize.y : 1);
                    ResizeByServer(top, asked);
                } else {
                    // As a session sizes a window that shows.
                    WindowOptions sized;
                    sized.width = width;
                    sized.height = height;
                    shown->SetGeometry(sized);
                }
                Pass();
                const wsys::Rect now = wsys::GetWindowRect(top);
                EXPECT_EQ(now.Width(), std::max(width, least.x)) << title << " " << how;
                EXPECT_EQ(now.Height(), std::max(height, least.y)) << title << " " << how;
                report +=
                    Check(shown, std::to_string(now.Width()) + "x" + std::to_string(now.Height()) + " " + how,
                          now.Width() < made.Width());
            }
    }
    // A narrow console restored by a session while it is closed: as narrow as its layout holds.
    cmdManager.CloseWindow();
    Pass();
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0, "window command -position 10,10 -size 420x560", output, 0), 1);
    Pass();
    ASSERT_NE(Shown(kKindCommand), nullptr);
    const wsys::Handle console = cmdManager.commandWindow->window->handle;
    EXPECT_EQ(wsys::GetWindowRect(console).Width(), std::max(420, wsys::GetMinimumSize(console).x));
    report += Check(cmdManager.commandWindow, "restored");
    EXPECT_EQ(report, "");
}

// A console the user sized and moved, closed and opened again (from the Windows menu or by output),
// comes back where and as large as the user left it.
TEST_F(LayoutServedTest, AConsoleOpenedAgainComesBackAsTheUserLeftIt) {
    LaunchMeasured();
    OpenConsoleByOutput();
    DebuggerWindow *console = Shown(kKindCommand);
    ASSERT_NE(console, nullptr);
    wsys::MoveWindow(console->window->handle, 300, 200, 600, 400); // as the user moves and sizes it
    Pass();
    std::array<int, 4> left{};
    console->window->GetGeometry(&left[0], &left[1], &left[2], &left[3]);
    for (const char *how : {"menu", "output"}) {
        SCOPED_TRACE(how);
        cmdManager.CloseWindow();
        Pass();
        ASSERT_EQ(Shown(kKindCommand), nullptr);
        if (std::string_view(how) == "menu")
            Choose(window, kCodeCommandConsole);
        else
            OpenConsoleByOutput();
        ASSERT_NE(Shown(kKindCommand), nullptr);
        std::array<int, 4> back{};
        console->window->GetGeometry(&back[0], &back[1], &back[2], &back[3]);
        EXPECT_EQ(back, left);
    }
}

} // namespace

namespace {

// The texts of the window's buttons, labels and check boxes that are taller than their controls: one
// line per text, ended by a new line.
std::string TallTexts(wsys::Handle window) {
    std::string report;
    for (wsys::Handle control : wsys::GetChildren(window)) {
        report += TallTexts(control);
        const wsys::WindowClass kind = wsys::GetClass(control);
        const bool push = kind == wsys::WindowClass::kPushButton;
        const std::string text = wsys::GetText(control);
        if (text.empty() || !wsys::IsVisible(control) ||
            !(push || kind == wsys::WindowClass::kStatic || kind == wsys::WindowClass::kCheckBox ||
              kind == wsys::WindowClass::kRadioButton))
            continue;
        const wsys::FontMetrics m = wsys::GetFontMetrics(wsys::GetFont(control));
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        const int need = lines * (m.height + m.externalLeading) + (push ? 4 : 0); // a button's raised edges
        const int room = wsys::GetClientRect(control).Height();
        if (need > room)
            report += "'" + text + "' needs " + std::to_string(need) + " pixels of height, has " +
                      std::to_string(room) + "\n";
    }
    return report;
}

// Every window kind lays out whole at the smallest and the largest label size the font box takes
// (typed 1, offered 24) and at the size the windows start with, whether the size is set while the
// windows show or before they open (from the defaults file's window command): each text shows whole
// in the label font its control draws with, and every control has its own room, at the window's size
// and at the least size it then holds.
TEST_F(LayoutServedTest, EveryWindowKindLaysOutWholeAtEveryLabelSizeTheFontBoxTakes) {
    LaunchMeasured();
    const int kinds[] = {kKindCommand,  kKindCode,      kKindTarget,    kKindEvent,    kKindTask,
                         kKindTrace,    kKindTraceGen,  kKindProfile,   kKindVariable, kKindMemory,
                         kKindRegister, kKindExecution, kKindCallstack, kKindSymbol};
    std::string report;
    auto checkEveryKind = [&](const std::string &at) {
        for (int kind : kinds) {
            DebuggerWindow *shown = kind == kKindCode ? window : Shown(kind);
            if (!shown) {
                ADD_FAILURE() << "no window of kind " << kind;
                continue;
            }
            const wsys::Handle top = shown->window->handle;
            auto check = [&](const std::string &when, bool rowsMayBeCut) {
                const std::string tall = TallTexts(top);
                report += Check(shown, when, rowsMayBeCut) +
                          (tall.empty() ? "" : when + ": " + wsys::GetText(top) + ": " + tall);
            };
            check(at, false);
            // At the least size the window now holds.
            const wsys::Rect was = wsys::GetWindowRect(top);
            const wsys::Point least = wsys::GetMinimumSize(top);
            wsys::MoveWindow(top, -1, -1, least.x, least.y);
            Pass();
            check(at + " least", true);
            wsys::MoveWindow(top, -1, -1, was.Width(), was.Height());
            Pass();
        }
    };
    Console("window -labelfont \"MS Sans Serif\" -labelsize " + std::to_string(kGwMostLabelSize));
    OpenEveryKindAtAStop();
    checkEveryKind("opened at label size " + std::to_string(kGwMostLabelSize));
    for (int size : {1, kGwMostLabelSize, 8}) {
        bool asked = false;
        Drive().AnswerNextWith([&] {
            const wsys::Handle box = Drive().ActiveDialog();
            asked = box != 0;
            wsys::SetText(wsys::FindChild(box, 1502), std::to_string(size));
            Drive().Key(wsys::kKeyEnter);
        });
        Choose(window, kCodeLabelFont);
        ASSERT_TRUE(asked);
        ASSERT_EQ(gwApplication.labelFontSize, size);
        TakeBoxes(); // the font box
        checkEveryKind("label size " + std::to_string(size));
    }
    EXPECT_EQ(report, "");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

} // namespace
