// The application, top-level windows, the window manager and the error reporter.
#include "gwfixture.h"

namespace {

using namespace wsys;

// Drives the application object, top-level windows, the window manager and the error reporter
// without a real screen, and checks what a user would see or what state is left. Most cases call
// Start, make windows with MakeWindow, act through the driver, SendMessage or direct calls, and
// read back geometry, status texts, boxes or debug lines. Where a box is expected after Start, its
// answer is queued with AnswerNext before the call that raises it. The object list and ini cases
// need no application, so they are plain tests that work on local objects and strings.
TEST_F(GwTest, InitialisationReadsTheTraceSwitchFromTheIniFileAndTheArguments) {
    // The rows show that True matches in any case and with blanks round it, that "yes" does not
    // count, and that the key is ignored under another section. As an argument, -ZTRACE and
    // -ztrace are taken while the mixed -Ztrace is not.
    struct Case {
        const char *ini; // null: no file
        std::vector<std::string> arguments;
        bool traced;
    } cases[] = {
        {nullptr, {"qp44run"}, false},
        {"[user]\nTrace=False\n", {"qp44run", "-ZTRACE"}, true},
        {"[user]\nTrace=False\n", {"qp44run", "-ztrace"}, true},
        {"[User]\n trace = True \n", {"qp44run"}, true},
        {"[user]\nTrace=TRUE\n", {"qp44run"}, true},
        {"[user]\nTrace=yes\n", {"qp44run", "-Ztrace"}, false},
        {"[other]\nTrace=True\n", {"qp44run"}, false},
    };
    for (const Case &c : cases) {
        // A file left by an earlier row would otherwise still be read when a row has no file of
        // its own.
        std::filesystem::remove(configDir / "qp44" / "qp44run.ini");
        if (c.ini)
            WriteIni(c.ini);
        // The flag is preset to the opposite of what the row expects, so a Start that merely left
        // it alone would fail every row.
        traceFlags = c.traced ? 0 : kTraceWindows; // the switch is decided, whatever it was
        Start(c.arguments);
        EXPECT_EQ((traceFlags & kTraceWindows) != 0, c.traced) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(gwApplication.screenWidth, 1024);
        EXPECT_EQ(gwApplication.name, "qp44run");
        gwApplication.Shutdown();
    }
    backend = nullptr;
}

TEST_F(GwTest, AMissingResourceLibraryIsReportedInABoxAndTheRunGoesOn) {
    gwApplication.resourceLibraryFile = "/nonexistent/qp44res.so";
    // Set before Start, because the box appears while the application is initialising.
    expectUnexpectedBoxes = true;
    Start();
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Resource Error: Failed to open qp44res.so.\nThere will be no "
                                       "bitmaps displayed in the Source Window"});
    GwWindow *w = MakeWindow();
    ASSERT_NE(w, nullptr);
    // The constructor sets an icon only when ResourceImage returns one, so a missing library costs
    // the picture and not the window.
    EXPECT_FALSE(HasIcon(w->handle));
    EXPECT_EQ(gwApplication.ResourceImage("bmBreakpoint"), nullptr);
}

TEST_F(GwTest, WithTheResourceLibraryTheWindowHasItsIcon) {
    Start();
    GwWindow *w = MakeWindow();
    EXPECT_TRUE(HasIcon(w->handle));
    EXPECT_NE(gwApplication.ResourceImage("bmBreakSil"), nullptr);
}

TEST_F(GwTest, ABackendThatCannotStartIsSaidWithTheProgramsName) {
    gwApplication.UseBackend(MakeX11Backend("unix:/nonexistent-display-9", "qp44run"));
    char name[] = "qp44run";
    char *argv[] = {name};
    int argc = 1;
    // Initialise is called directly because failure is the expected outcome here: -1 comes back,
    // and the request to terminate and exit code 2 are left in the application object.
    EXPECT_EQ(gwApplication.Initialise("qp44run", &argc, argv), -1);
    EXPECT_EQ(gwApplication.terminateRequested, 1);
    EXPECT_EQ(gwApplication.exitCode, 2);
    ASSERT_GE(debug.size(), 1u);
    EXPECT_EQ(debug.back(), "qp44run: can't open display 'unix:/nonexistent-display-9'");
    // Termination was requested: no windows are made.
    GwWindowDesc list[] = {{1, "T", 300, 200, -1, -1, nullptr, nullptr, 1},
                           {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
    gwApplication.CreateWindows(list);
    EXPECT_EQ(gwWindowManager.windowList.count, 0);
}

TEST_F(GwTest, AWindowIsMadeAsItsDescriptionSaysWithItsStatusBarAndDefaultFonts) {
    Start();
    GwWindow *w = MakeWindow(550, 450);
    // The asked width of 550 loses the margin of 50, giving 500. The bar stands at 450 - 20 = 430
    // and is 500 - 2 = 498 wide. With no message text the second part keeps its least width of
    // 100, so the split falls at 500 - 100 = 400.
    EXPECT_EQ(driver->Dump(w->handle), "window 'Test' 0,0 500x450\n"
                                       "  status 0 2,430 498x20 '' parts 400:'' -1:''\n");
    EXPECT_EQ(w->width, 500);
    EXPECT_EQ(w->height, 450);
    EXPECT_EQ(gwApplication.labelFontName, "MS Sans Serif");
    EXPECT_EQ(gwApplication.fixedFontName, "Courier New");
    EXPECT_EQ(gwApplication.fixedCharWidth, HeadlessBackend::kFixedWidth);
    EXPECT_EQ(gwApplication.fixedLineHeight, HeadlessBackend::kFixedHeight);
    EXPECT_EQ(backend->GetSurface(1)->title, "Test");
    // A size message moves the status bar 20 pixels above the bottom and sets its parts.
    MoveWindow(w->handle, -1, -1, 400, 300);
    EXPECT_EQ(driver->Dump(w->handle), "window 'Test' 0,0 400x300\n"
                                       "  status 0 2,280 398x20 '' parts 300:'' -1:''\n");
}

TEST_F(GwTest, AWindowPlacedWhereAnotherStandsCascades) {
    Start();
    MakeWindow(350, 200, nullptr, 100, 100);
    MakeWindow(350, 200, nullptr, 110, 120);
    // 100,100 is taken by the first window and the next step, 110,120, by the second, so the
    // search ends one step further at 120,140.
    GwWindow *third = MakeWindow(350, 200, nullptr, 100, 100);
    int x = 0, y = 0, width = 0, height = 0;
    third->GetGeometry(&x, &y, &width, &height);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 140);
    EXPECT_EQ(width, 300);
    // What SetGeometry sets, GetGeometry reads back.
    third->SetGeometry(400, 300, 250, 150);
    third->GetGeometry(&x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{400, 300, 250, 150}));
    // A hidden window does not count.
    third->Hide();
    GwWindow *fourth = MakeWindow(350, 200, nullptr, 400, 300);
    fourth->GetGeometry(&x, &y, &width, &height);
    EXPECT_EQ(x, 400);
}

TEST_F(GwTest, StatusTextWithTheSameKeyNeedsForceAndTitlesAreCut) {
    Start();
    GwWindow *w = MakeWindow();
    w->SetStatusText("A", 7, 0);
    // The key is still 7 and force is 0, so the call returns before it touches the bar.
    w->SetStatusText("B", 7, 0);
    EXPECT_EQ(StatusGetText(w->statusBar, 0), "A");
    w->SetStatusText("B", 7, 1);
    EXPECT_EQ(StatusGetText(w->statusBar, 0), "B");
    // A null text is ignored even with force, and the bar keeps what it shows.
    w->SetStatusText(nullptr, 8, 1);
    EXPECT_EQ(StatusGetText(w->statusBar, 0), "B");
    w->SetMessageText("M");
    EXPECT_EQ(StatusGetText(w->statusBar, 1), "M");
    std::string title(200, 't');
    w->SetTitle(title.c_str());
    EXPECT_EQ(GetText(w->handle), title.substr(0, 127));
    gwWindowManager.Prompt(0, "%d items", 3);
    EXPECT_EQ(StatusGetText(w->statusBar, 0), "3 items");
}

TEST_F(GwTest, ParseColourTakesThreeDecimalPartsFrom0To255) {
    // A refused text must leave the three numbers as they were, which is why the failing rows
    // expect the 7s back. A leading blank is refused, while characters after the third number are
    // tolerated.
    struct Case {
        const char *text;
        int ok;
        std::vector<int> rgb;
    } cases[] = {{"0,128,255", 1, {0, 128, 255}}, {"256,0,0", 0, {7, 7, 7}}, {"1,2", 0, {7, 7, 7}},
                 {"a,1,2", 0, {7, 7, 7}},         {" 1,2,3", 0, {7, 7, 7}},  {"1,2,3x", 1, {1, 2, 3}}};
    for (const Case &c : cases) {
        // The parser gets a writable copy rather than the literal.
        std::string text = c.text;
        int rgb[3] = {7, 7, 7};
        EXPECT_EQ(GwApplication::ParseColour(text.data(), rgb), c.ok) << c.text;
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), c.rgb) << c.text;
    }
}

// A plain function serves as the callback, so the count has to live outside the test; the test
// resets it before the close it measures.
int closeCalls = 0;
void OnCloseCallback(int, int, int) { ++closeCalls; }

// Each window takes a different way through OnClose. The second has no callback and is only
// hidden, the third has one and stays visible because OnClose returns right after calling it, and
// hiding the manager's first window also requests termination with code 21.
TEST_F(GwTest, ClosingTheFirstWindowHidesItAndRequestsTermination21) {
    Start();
    GwWindow *first = MakeWindow();
    GwWindow *second = MakeWindow();
    GwWindow *third = MakeWindow(550, 450, nullptr, -1, -1, OnCloseCallback);
    // The window manager's close request arrives as the system close command.
    driver->RequestClose(second->handle);
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(gwApplication.terminateRequested, 0);
    closeCalls = 0;
    SendMessage(third->handle, kMsgSysCommand, kSysClose);
    EXPECT_EQ(closeCalls, 1);
    EXPECT_TRUE(third->IsVisible());
    RaiseWindow(first->handle);
    driver->ClickAt(first->handle, {10, 10}); // activates it: Alt+F4 closes the active window
    driver->Key(kKeyF4, kModAlt);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(gwApplication.terminateRequested, 1);
    EXPECT_EQ(gwApplication.exitCode, 21);
    EXPECT_EQ(gwWindowManager.windowList.count, 3); // hiding deletes nothing
}

TEST_F(GwTest, AnExplicitCloseDeletesTheWindowObjectAndDestroyStillPostsQuit) {
    Start();
    traceFlags |= kTraceWindows;
    GwWindow *w = MakeWindow();
    // The handle is copied first, because the close message deletes the object that w points to.
    Handle h = w->handle;
    testing::internal::CaptureStdout();
    SendMessage(h, kMsgClose);
    std::string out = testing::internal::GetCapturedStdout();
    char line[64];
    std::snprintf(line, sizeof line, "Info> WndProc - deleting %x\n", h);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(gwWindowManager.windowList.count, 0);
    EXPECT_FALSE(IsWindow(h));
    WindowMessage m;
    // GwWindowProc has cleared the user data by the time the native window goes, so HandleMessage
    // no longer sees the destroy message. The window was made with kStyleQuitOnDestroy, and the
    // quit message is still queued.
    ASSERT_TRUE(TakeMessage(&m));
    EXPECT_EQ(m.type, kMsgQuit);
}

TEST_F(GwTest, ErrorsGoToABoxOwnedByTheFirstWindowAndToTheDebugOutput) {
    Start();
    MakeWindow();
    driver->AnswerNext(kIdOk);
    gwErrorReporter.Error("GwWindow::SetMenuToggle - can't find menu item %d", 5);
    ASSERT_EQ(backend->Modals().size(), 1u);
    EXPECT_EQ(backend->Modals()[0].info.title, "Error Message");
    EXPECT_EQ(backend->Modals()[0].info.text, "ERROR in GwWindow::SetMenuToggle - can't find menu item 5");
    EXPECT_EQ(debug.back(), "ERROR in GwWindow::SetMenuToggle - can't find menu item 5");
    // A message goes to the box, the status line and the debug output, not formatted twice.
    driver->AnswerNext(kIdOk);
    // The text holds "% d", which a second pass through the formatter would take for a conversion.
    gwErrorReporter.Message(1, "%s", "100% done");
    EXPECT_EQ(StatusGetText(gwWindowManager.First()->statusBar, 0), "100% done");
    EXPECT_EQ(debug.back(), "100% done");
    // A long text is cut at the limit, never overrun.
    driver->AnswerNext(kIdOk);
    std::string big(5000, 'x');
    gwErrorReporter.Error("%s", big.c_str());
    EXPECT_EQ(debug.back().size(), 2047u);
    // An unknown window.
    driver->AnswerNext(kIdOk);
    gwWindowManager.Prompt(42, "x");
    EXPECT_EQ(debug.back(), "ERROR in GwWindowManager::Prompt - can't find window 42");
}

TEST_F(GwTest, TheBusyCursorShowsTheWaitCursorWhileItLives) {
    Start();
    {
        GwBusyCursor busy;
        EXPECT_EQ(backend->CurrentCursor(), Cursor::kWait);
        {
            // An object made with 1 shows nothing, so its end must not bring the arrow back while
            // the outer one is still alive.
            GwBusyCursor quiet(1);
            EXPECT_EQ(quiet.shown, 0);
        }
        EXPECT_EQ(backend->CurrentCursor(), Cursor::kWait);
    }
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kArrow);
}

TEST(GwObjectList, OwningListsDeleteWhatTheyRemoveAndIteratorsWalkInOrder) {
    struct Counted : GwObject {
        explicit Counted(int *alive) : alive_(alive) { ++*alive_; }
        ~Counted() override { --*alive_; }
        int *alive_;
    };
    int alive = 0;
    {
        // The scope ends both lists before the final count, so that count also proves that a list
        // deletes whatever it still holds when it is destroyed.
        GwObjectList list;
        GwListIterator empty(list);
        EXPECT_EQ(empty.Next(), nullptr);
        auto *a = new Counted(&alive);
        auto *b = new Counted(&alive);
        auto *c = new Counted(&alive);
        list.Append(a);
        list.Append(b);
        list.Append(c);
        EXPECT_TRUE(list.Remove(b));
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(list.count, 2);
        GwListIterator it(list);
        EXPECT_EQ(it.Next(), a);
        EXPECT_EQ(it.Next(), c);
        EXPECT_EQ(it.Next(), nullptr);
        // Removing the last entry has to move the tail back to the one before it, or the next
        // Append would link to a freed node.
        EXPECT_TRUE(list.Remove(c));
        EXPECT_EQ(list.tail->object, a);
        // An object put at the head comes first; into an empty list it is the tail too.
        auto *d = new Counted(&alive);
        list.Prepend(d);
        GwListIterator again(list);
        EXPECT_EQ(again.Next(), d);
        EXPECT_EQ(again.Next(), a);
        EXPECT_EQ(list.count, 2);
        GwObjectList other;
        auto *e = new Counted(&alive);
        other.Prepend(e);
        EXPECT_EQ(other.head->object, e);
        EXPECT_EQ(other.tail->object, e);
        other.Append(new Counted(&alive));
        EXPECT_EQ(other.tail->object, other.At(1));
    }
    EXPECT_EQ(alive, 0);
}

// This one stands outside the test because it keeps a static counter, and a class local to a
// function cannot have static data members. Its constructor takes no argument, so that it can be
// made as an array.
struct Counted : GwObject {
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    static inline int alive = 0;
};

TEST(GwObjectList, AListKeepsTheBlockOfItsObjectsAndTakesNodesFromItsOwnBlock) {
    {
        GwObjectList list;
        {
            // The inner scope drops the test's own reference to the block, leaving the list as its
            // only holder.
            std::shared_ptr<Counted[]> block(new Counted[4]);
            list.KeepBlock(block);
            list.ReserveNodes(3);
            list.ReserveNodes(10); // once only: the nodes handed out stay where they are
            for (int i = 0; i < 4; ++i) {
                block[static_cast<std::size_t>(i)].id = i;
                list.Append(&block[static_cast<std::size_t>(i)]); // the fourth node is past the block
            }
            Counted *fifth = new Counted;
            list.Prepend(fifth); // a list holding a block owns none of its entries
            // The entries are elements of one array and cannot be deleted singly, so Remove may
            // only unlink them.
            EXPECT_TRUE(list.Remove(&block[1]));
            EXPECT_TRUE(list.Remove(&block[3]));
            EXPECT_TRUE(list.Remove(fifth));
            // Four objects of the block and the fifth are all still alive after three removals.
            EXPECT_EQ(Counted::alive, 5);
            // The list did not own it, so the test deletes it by hand.
            delete fifth;
        }
        EXPECT_EQ(Counted::alive, 4) << "the list keeps the block";
        EXPECT_EQ(list.count, 2);
        GwListIterator it(list);
        EXPECT_EQ(it.Next()->id, 0);
        EXPECT_EQ(it.Next()->id, 2);
        EXPECT_EQ(it.Next(), nullptr);
        // Clearing drops the entries but not the block, whose four objects live until the list
        // itself is destroyed.
        list.Clear();
        EXPECT_EQ(Counted::alive, 4);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(GwIni, SectionsAndKeysCompareWithoutCaseAndValuesAreTrimmed) {
    const char *text = "; comment\n[User]\r\nTRACE =  True \r\n[other]\ntrace=False\n";
    EXPECT_EQ(GwIniValue(text, "user", "Trace", "False"), "True");
    EXPECT_EQ(GwIniValue(text, "other", "trace", "x"), "False");
    EXPECT_EQ(GwIniValue(text, "none", "trace", "dflt"), "dflt");
    // A section header without its closing bracket opens no section, so the default comes back.
    EXPECT_EQ(GwIniValue("[user\nTrace=True", "user", "Trace", "d"), "d");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(GwIniPath("qp44run"), "/cfg/qp44/qp44run.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
