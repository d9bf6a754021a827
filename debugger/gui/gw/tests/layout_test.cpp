// Subwindows: ArgType lists, the layout algorithm and the messages a window hands its subwindows.
#include "gwfixture.h"

namespace {

using namespace wsys;

// Edges are held as whole percentages of the area, so results can differ by a few pixels from the
// fixed sizes. The form's bottom edge lies 20 pixels above the area's, at 380 for a height of 400.
TEST(GwLayout, EdgesAttachByKindPercentageAndPosition) {
    GwSubwindow above(1);
    // This neighbour is never created as a window; only its bottom percentage matters. With a
    // height of 400, 10 percent puts the top of the subwindow below it at 40.
    above.layout.bottomPercent = 10;
    struct Case {
        // In the first row the bottom stays at 30 percent, which is 120, so the height is 120 - 40
        // = 80 and the fixed height of 100 is not used. In the second the bottom is the form's
        // 380, giving 380 - 40 = 340. In both, the width fills the area instead of keeping 465.
        const char *name;
        int fixedWidth, fixedHeight, topKind, bottomKind, bottomPercent, W, H;
        int x, y, width, height;
    } cases[] = {
        {"top on a neighbour, bottom none", 465, 100, kGwAttachWidget, kGwAttachNone, 30, 500, 400, 0, 40,
         500, 80},
        {"bottom on the form", 465, 100, kGwAttachWidget, kGwAttachForm, 30, 500, 400, 0, 40, 500, 340},
        {"bottom-aligned", 465, 50, kGwAttachBottomAligned, kGwAttachForm, 100, 500, 400, 0, 328, 500, 52},
    };
    for (const Case &c : cases) {
        GwLayout l;
        l.fixedWidth = c.fixedWidth;
        l.fixedHeight = c.fixedHeight;
        l.topKind = c.topKind;
        l.topWidget = &above;
        l.bottomKind = c.bottomKind;
        l.bottomPercent = c.bottomPercent;
        l.Compute(c.W, c.H);
        EXPECT_EQ((std::vector<int>{l.x, l.y, l.width, l.height}),
                  (std::vector<int>{c.x, c.y, c.width, c.height}))
            << c.name;
    }
    // Bottom alignment works without a neighbour. The top would be 380 - 50 = 330, or 82.5 percent
    // of 400, which is cut to 82. That puts y at 328, so the height grows from 50 to 52 to still
    // reach 380, as in the last row above.
    GwLayout bottomAligned;
    bottomAligned.fixedHeight = 50;
    bottomAligned.topKind = kGwAttachBottomAligned;
    bottomAligned.bottomKind = kGwAttachForm;
    bottomAligned.Compute(500, 400);
    EXPECT_EQ(bottomAligned.topPercent, 82);

    // A pixel position keeps its pixels when the area changes.
    GwLayout positioned;
    // The pixel position is the lasting value and the percentage is worked out from it on each
    // call: 30 of 600 is 5 percent, and 30 of 300 is 10 percent.
    positioned.leftKind = kGwAttachPosition;
    positioned.leftPosition = 30;
    positioned.Compute(600, 400);
    EXPECT_EQ(positioned.leftPercent, 5);
    EXPECT_EQ(positioned.x, 30);
    positioned.Compute(300, 400);
    EXPECT_EQ(positioned.leftPercent, 10);
    EXPECT_EQ(positioned.x, 30);

    // A zero area (a minimised window) changes nothing.
    GwLayout before = positioned;
    positioned.Compute(0, 0);
    EXPECT_EQ(positioned.x, before.x);
    EXPECT_EQ(positioned.width, before.width);
}

TEST_F(GwTest, ACaptionedSubwindowOnTheBottomEdgeEndsAboveTheStatusBar) {
    Start();
    GwWindow *w = MakeWindow(550, 450);
    // The upper panel comes first because the lower one takes its top edge from this one's bottom,
    // which is set at 40 percent of the window height.
    auto *top = new Panel(gwWindowManager.NextId());
    top->Create(w, 200, 100, {26, "Top", 13, kGwAttachNone, 17, 40, 0});
    auto *messages = new Panel(gwWindowManager.NextId());
    messages->Create(w, 200, 100,
                     {26, "Messages", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(top), 13, 10, 0});
    // In a window 450 high the lower panel runs from 180, which is 40 percent, to 430, where the
    // status bar starts.
    EXPECT_EQ(messages->layout.y + messages->layout.height, w->height - 20);
    EXPECT_EQ(messages->layout.y, top->layout.y + top->layout.height);
    // Each frame sits 2 pixels inside its subwindow on every side. The upper one, 180 high, gives
    // a frame of 176; the lower one, 250 high, starts its frame at 182 with a height of 246.
    EXPECT_EQ(driver->Dump(w->handle), "window 'Test' 0,0 500x450\n"
                                       "  status 0 2,430 498x20 '' parts 400:'' -1:''\n"
                                       "  group 2 2,2 496x176 'Top'\n"
                                       "  group 3 2,182 496x246 'Messages'\n");
    // Every size message lays the subwindows out again, in the order they were added.
    MoveWindow(w->handle, -1, -1, 400, 250);
    // The same percentages in a height of 250 put the shared edge at 100 and the lower end at 230.
    EXPECT_EQ(messages->layout.y + messages->layout.height, 250 - 20);
    EXPECT_EQ(messages->layout.y, 100);
}

TEST_F(GwTest, UnrecognisedArgTypesAreReportedAndTheirValueIsReadAsTheNextArgType) {
    Start();
    GwWindow *w = MakeWindow();
    // The answers are queued before Create, one for each of the two boxes that the list below
    // brings up.
    for (int i = 0; i < 2; ++i)
        driver->AnswerNext(kIdOk);
    auto *p = new Panel(gwWindowManager.NextId());
    // 99 is not taken; 26 is then read as the next ArgType. A number where a function belongs is
    // reported the same way and never called.
    p->Create(w, 200, 100, {99, 26, "Caption", 1, 5, 3, "help"});
    // The value 5 is used up together with ArgType 1, since 3 is still read as an ArgType and
    // takes "help". Had 5 been left in the list, the words after it could have been paired
    // differently.
    EXPECT_EQ(p->caption, "Caption");
    EXPECT_EQ(p->callback, nullptr);
    EXPECT_STREQ(p->helpText, "help");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Error Message: ERROR in GwListSubwindow::Create - unrecognised ArgType 99",
                              "Error Message: ERROR in GwListSubwindow::Create - unrecognised ArgType 1"}));
    // A list may end without its 0, and a last ArgType without its value reads a null word.
    auto *q = new Panel(gwWindowManager.NextId());
    // Here 26 is the last word, so its missing value becomes an empty caption and not a read past
    // the end.
    q->Create(w, 200, 100, {3, "h", 26});
    EXPECT_EQ(q->caption, "");
    EXPECT_STREQ(q->helpText, "h");
}

// A panel that records the slots a window calls, and takes a message when told to.
std::vector<std::string> calls;
class RecordingPanel : public Panel {
  public:
    RecordingPanel(int id, std::string name, bool takes) : Panel(id), name_(std::move(name)), takes_(takes) {}
    // Returning 0 means the message is taken, which stops the window from offering it further.
    // Otherwise the base class decides the result.
    Word HandleMessage(MessageType m, Word w, Word l) override {
        calls.push_back(name_ + " slot 4");
        if (takes_)
            return 0;
        return Panel::HandleMessage(m, w, l);
    }
    // The base is not called here, so a slot 8 recorded straight after slot 12 comes from whoever
    // announced the font change.
    void FixedFontChanged() override { calls.push_back(name_ + " slot 12"); }
    void LabelFontChanged() override {
        calls.push_back(name_ + " slot 5");
        Panel::LabelFontChanged();
    }
    void Resize(int w, int h) override {
        calls.push_back(name_ + " slot 8");
        Panel::Resize(w, h);
    }

  private:
    std::string name_;
    bool takes_;
};

// A canvas that draws nothing.
class NullCanvas : public Canvas {
  protected:
    // The drawing hooks are empty because the colour test needs only the text and background
    // colours that Canvas itself keeps.
    void DoFill(const Rect &, Colour) override {}
    void DoLine(Point, Point, Colour) override {}
    void DoText(const Rect &, Point, std::string_view, Font, Colour) override {}
    void DoImage(Point, const Image &, RasterOp) override {}
};

// Panel a declines and b takes the message, so c must never appear in the record even though it
// would take it too. Mouse moves and other notification codes are not offered to anyone.
TEST_F(GwTest, TheMouseFilterNotificationIsOfferedToTheSubwindowsInOrderUntilOneTakesIt) {
    Start();
    GwWindow *w = MakeWindow();
    (new RecordingPanel(gwWindowManager.NextId(), "a", false))->Create(w, 100, 100, {0});
    (new RecordingPanel(gwWindowManager.NextId(), "b", true))->Create(w, 100, 100, {0});
    (new RecordingPanel(gwWindowManager.NextId(), "c", true))->Create(w, 100, 100, {0});
    struct Case {
        int code;
        MessageType inner;
        std::vector<std::string> calls;
    } cases[] = {{kNotifyMouseFilter, kMsgLeftDown, {"a slot 4", "b slot 4"}},
                 {kNotifyMouseFilter, kMsgLeftUp, {"a slot 4", "b slot 4"}},
                 {kNotifyMouseFilter, kMsgMouseMove, {}},
                 {1, kMsgLeftDown, {}}};
    for (const Case &c : cases) {
        // Creating the panels and running earlier cases also leave entries in the shared record.
        calls.clear();
        NotifyData n;
        n.code = c.code;
        n.innerType = c.inner;
        // The notification is passed by address, which works because SendMessage returns only
        // after the window has handled it, while n still exists.
        SendMessage(w->handle, kMsgNotify, 0, reinterpret_cast<Word>(&n));
        EXPECT_EQ(calls, c.calls) << c.inner;
    }
}

TEST_F(GwTest, FontChangesReachEverySubwindowAndThenLayItOut) {
    Start();
    GwWindow *w = MakeWindow();
    (new RecordingPanel(gwWindowManager.NextId(), "a", false))->Create(w, 100, 100, {0});
    (new RecordingPanel(gwWindowManager.NextId(), "b", false))->Create(w, 100, 100, {0});
    // Drops what was recorded during creation, so that only the font change is compared.
    calls.clear();
    gwApplication.SetResources(w, {kGwFixedFontName, "DejaVu Sans Mono", kGwFixedFontSize, 10, 0});
    // Although only the fixed font is set, the label font pass runs first over both panels and the
    // fixed font pass follows. In each pass a panel is resized before the next panel is told.
    EXPECT_EQ(calls, (std::vector<std::string>{"a slot 5", "a slot 8", "b slot 5", "b slot 8", "a slot 12",
                                               "a slot 8", "b slot 12", "b slot 8"}));
}

TEST_F(GwTest, FontsKeepAnInstalledFaceAndFallBackToTheDefaultsThenToTheStockFont) {
    Start();
    GwWindow *w = MakeWindow();
    // A face that is not installed is refused with a message: the font in use, its name and its size
    // stay. Sizes are held to what keeps the windows usable: labels 6 to 24 points, code 6 to 36.
    struct Case {
        int kind; // kGwFixedFontName or kGwLabelFontName
        const char *face;
        int size;
        const char *keptFace;
        int keptSize;
        // True when the face is not installed and one message box must appear.
        bool refused;
    } cases[] = {{kGwFixedFontName, "DejaVu Sans Mono", 10, "DejaVu Sans Mono", 10, false},
                 {kGwFixedFontName, "No Such Face", 12, "DejaVu Sans Mono", 10, true},
                 {kGwFixedFontName, "Courier New", 9, "Courier New", 9, false},
                 {kGwFixedFontName, "Courier New", 999999999, "Courier New", 36, false},
                 {kGwFixedFontName, "Courier New", 1, "Courier New", 6, false},
                 {kGwLabelFontName, "Nothing", 11, "MS Sans Serif", 8, true},
                 {kGwLabelFontName, "MS Sans Serif", 999999999, "MS Sans Serif", 24, false},
                 {kGwLabelFontName, "MS Sans Serif", -5, "MS Sans Serif", 6, false},
                 {kGwLabelFontName, "MS Sans Serif", 8, "MS Sans Serif", 8, false}};
    // The rows depend on their order, as each starts from the fonts the one before it left. The
    // second row asks for size 12 but must still find 10 from the first, because a refused face
    // discards the size that came with it.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.size));
        const bool fixed = c.kind == kGwFixedFontName;
        backend->ClearModals();
        if (c.refused)
            driver->AnswerNext(kIdOk);
        gwApplication.SetResources(w, {c.kind, c.face, fixed ? kGwFixedFontSize : kGwLabelFontSize, c.size, 0});
        EXPECT_EQ(fixed ? gwApplication.fixedFontName : gwApplication.labelFontName, c.keptFace);
        EXPECT_EQ(fixed ? gwApplication.fixedFontSize : gwApplication.labelFontSize, c.keptSize);
        // Asks the font itself for its face, so the recorded name cannot drift from the font
        // really in use.
        EXPECT_EQ(FontFace(fixed ? gwApplication.fixedFont : gwApplication.labelFont), c.keptFace);
        std::vector<std::string> boxes = BoxTexts();
        if (c.refused) {
            // An assertion, not an expectation, because the next check reads the first box and
            // must not run on an empty list.
            ASSERT_EQ(boxes.size(), 1u);
            // Said as the user meets it: which font, why, and what is used; no internal name.
            EXPECT_EQ(boxes[0], std::string("Error Message: The ") + (fixed ? "code" : "label") + " font '" + c.face +
                                    "' is not installed, so it cannot be used: the " + (fixed ? "code" : "label") +
                                    " font in use is kept.");
        } else {
            // The message is built only when the check fails, and then there is at least one box
            // for front() to return.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
    }
    // With no font at all to be had, the stock fixed-pitch font.
    Font stock = StockFixedFont();
    // From here even the installed face that the first row accepted cannot be created, nor can a
    // default.
    backend->RefuseFonts(true);
    gwApplication.SetResources(w, {kGwFixedFontName, "DejaVu Sans Mono", kGwFixedFontSize, 10, 0});
    EXPECT_EQ(gwApplication.fixedFont, stock);
    // Another kind is skipped as a single word.
    gwApplication.SetResources(w, {3, kGwFixedFontSize, 12, 0});
    EXPECT_EQ(gwApplication.fixedFontSize, 12);
}

TEST_F(GwTest, ColourQuestionsAreAnsweredForTheStatusBarFramesContainedAndUnknownControls) {
    Start();
    GwWindow *w = MakeWindow();
    auto *p = new Panel(gwWindowManager.NextId());
    p->Create(w, 100, 100, {0});
    WindowSpec inner;
    inner.windowClass = WindowClass::kStatic;
    inner.parent = w->handle;
    // The control is given to the panel by hand, which is what makes the window count it as
    // contained. The stray control has the same specification and parent but belongs to no
    // subwindow.
    p->handle = CreateWindow(inner);
    WindowSpec stray = inner;
    Handle unknown = CreateWindow(stray);
    static const int green[3] = {0, 128, 0};
    // The colour is passed as a pointer to three numbers, red, green and blue, and comes back as
    // Rgb(0, 128, 0) in the contained row.
    gwApplication.SetResources(nullptr, {kGwTextColour, static_cast<const void *>(green), 0});
    struct Case {
        const char *name;
        Handle control;
        Brush brush;
        Colour back, text;
    } cases[] = {
        {"status bar", w->statusBar, w->backgroundBrush, GetSystemColour(SystemColour::kButtonFace),
         Rgb(1, 2, 3)},
        {"frame", p->frame, GetSystemBrush(SystemColour::kButtonFace),
         GetSystemColour(SystemColour::kButtonFace), GetSystemColour(SystemColour::kButtonText)},
        {"contained", p->handle, gwApplication.backgroundBrush, Rgb(255, 255, 255), Rgb(0, 128, 0)},
        {"unknown", unknown, w->backgroundBrush, GetSystemColour(SystemColour::kButtonFace), Rgb(1, 2, 3)},
    };
    for (const Case &c : cases) {
        // Each case gets a new canvas with marker colours. A text colour of 1, 2, 3 afterwards
        // shows that the window left it alone, as for the status bar and the unknown control,
        // while the background is replaced in every row.
        NullCanvas dc;
        dc.SetTextColour(Rgb(1, 2, 3));
        dc.SetBackColour(Rgb(4, 5, 6));
        // The canvas travels as an address in the first word and the control in the second; the
        // result is the brush for the control's background.
        Word brush = SendMessage(w->handle, kMsgColourStatic, reinterpret_cast<Word>(&dc), c.control);
        EXPECT_EQ(static_cast<Brush>(brush), c.brush) << c.name;
        EXPECT_EQ(dc.BackColour(), c.back) << c.name;
        EXPECT_EQ(dc.TextColour(), c.text) << c.name;
    }
}

} // namespace
