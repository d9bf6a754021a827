// Window services: maximize and the state notices, moves, the bell, the middle button and PRIMARY,
// the menus' notices, registered messages, and drawing: pens, inversion, images and image lists.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Exercises window services and drawing against the headless backend, by comparing recorded text
// with exact expected lines. Messages reach the log through the windows' procedure, while painting
// runs through react, which receives the Canvas in a paint message and draws what the test wants
// recorded. TakeLog and Drawn hand back these records, and their order is part of what is checked.
// Input comes from driver, except in the menu test, which feeds raw events to the surface of each
// window. The fixture adds nothing to Headless but the name of the tests.
class Services : public Headless {};

TEST_F(Services, MaximizeTakesTheScreenAndRestoreGivesTheRectangleBack) {
    // A known screen size makes the maximized rectangle predictable.
    backend->SetScreenSize({800, 600});
    Handle top = MakeTop(RectXYWH(30, 40, 300, 200));
    ShowWindow(top, Show::kMaximize);
    EXPECT_TRUE(IsMaximized(top));
    EXPECT_EQ(GetWindowRect(top), RectXYWH(0, 0, 800, 600));
    EXPECT_EQ(GetRestoredRect(top), RectXYWH(30, 40, 300, 200));
    // The state notice comes after the size and the move, so an owner that hears of the state
    // already has the new rectangle.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"size 800x600", "move 0,0", "state 3"}));
    ShowWindow(top, Show::kRestore);
    EXPECT_FALSE(IsMaximized(top));
    EXPECT_EQ(GetWindowRect(top), RectXYWH(30, 40, 300, 200));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"size 300x200", "move 30,40", "state 4"}));
    // Iconifying leaves the rectangle alone, so that neither this step nor the restore after it
    // logs a size or a move, just the two states.
    ShowWindow(top, Show::kIconify);
    EXPECT_EQ(GetRestoredRect(top), RectXYWH(30, 40, 300, 200));
    ShowWindow(top, Show::kRestore);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"state 2", "state 4"}));
    // A width and height of -1 keep the present size, which is why only the move is logged.
    MoveWindow(top, 50, 60, -1, -1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"move 50,60"}));
}

TEST_F(Services, AWindowShownForTheFirstTimeSaysSoOnce) {
    // The window is created by hand so that the logging procedure is in place before it is first
    // shown.
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.rect = RectXYWH(0, 0, 100, 100);
    Handle top = CreateWindow(spec);
    SetProcedure(top, Logging);
    ShowWindow(top, Show::kShow);
    ShowWindow(top, Show::kHide);
    ShowWindow(top, Show::kShow);
    std::vector<std::string> states;
    for (const std::string &line : TakeLog())
        if (line.starts_with("state"))
            states.push_back(line);
    // Hiding and showing again adds no second "state 1".
    EXPECT_EQ(states, (std::vector<std::string>{"state 1"}));
}

TEST_F(Services, BeepsAreCountedAndNamesGetOneMessageNumberEach) {
    Beep();
    Beep();
    EXPECT_EQ(backend->Beeps(), 2);
    MessageType find = RegisterMessage("find");
    // Registered messages get numbers from 0xC000 up; asking for the same name again has to give
    // the same number, so that separate callers can agree on a message by its name.
    EXPECT_GE(find, 0xC000u);
    EXPECT_EQ(RegisterMessage("find"), find);
    EXPECT_NE(RegisterMessage("other"), find);
}

TEST_F(Services, TheHeadlessBackendKeepsEveryCursorSetUntilCleared) {
    // The history is emptied first, so that it holds just the two calls made below.
    backend->ClearCursorHistory();
    Cursor previous = SetCursor(Cursor::kWait);
    SetCursor(previous);
    EXPECT_EQ(backend->CurrentCursor(), previous);
    EXPECT_EQ(backend->CursorHistory(), (std::vector<Cursor>{Cursor::kWait, previous}))
        << "a cursor set and put back at once still shows in the history";
    backend->ClearCursorHistory();
    EXPECT_TRUE(backend->CursorHistory().empty());
}

// Returning without a call to DefaultProcedure is what keeps the press from pasting. Other
// messages still go there, so the edit field works as usual otherwise.
Word TakesTheMiddlePress(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgMiddleDown) {
        log.push_back("middle taken");
        return 0;
    }
    return DefaultProcedure(h, type, w, l);
}

TEST_F(Services, AMiddlePressPastesPrimaryUnlessTheProcedureTakesIt) {
    Handle top = MakeTop();
    Handle edit = MakeChild(top, WindowClass::kEdit, 1, RectXYWH(10, 10, 200, 20), kStyleTabStop, "abcdef");
    Handle pane = MakeChild(top, WindowClass::kTextPane, 2, RectXYWH(10, 40, 200, 100), kStyleEditable);
    TextSet(pane, "xy");
    Handle taken = MakeChild(top, WindowClass::kEdit, 3, RectXYWH(10, 150, 200, 20), 0, "keep");
    SetProcedure(taken, TakesTheMiddlePress);
    // Two lines, to tell the one-line edit field from the text pane, which takes both.
    driver->SetPrimary("12\nnext");
    // Each character is 6 pixels wide: x 3 * 6 + 1 is just after "abc".
    driver->MiddleClickAt(edit, {3 * 6 + 1, 10});
    EXPECT_EQ(GetText(edit), "abc12def") << "the first line only";
    // The click lies far to the right of "xy", so the text goes in at the end of that line, and
    // its line feed is stored as a carriage return and line feed.
    driver->MiddleClickAt(pane, {200 - 30, 5});
    EXPECT_EQ(TextGet(pane), "xy12\r\nnext");
    driver->MiddleClickAt(taken, {5, 5});
    EXPECT_EQ(GetText(taken), "keep");
    // The unchanged text alone could also mean that the press never arrived; the logged line shows
    // that the procedure saw it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "middle taken"), 1);
}

TEST_F(Services, TextSelectedWithShiftAndTheKeysOrTheMouseBecomesPrimary) {
    Handle top = MakeTop();
    Handle edit = MakeChild(top, WindowClass::kEdit, 1, RectXYWH(10, 10, 200, 20), kStyleTabStop, "hello world");
    Handle pane = MakeChild(top, WindowClass::kTextPane, 2, RectXYWH(10, 40, 200, 100));
    TextSet(pane, "one two");
    SetFocus(edit);
    // Home puts the caret before "h", so two steps with Shift select "he".
    driver->Key(kKeyHome);
    driver->Key(kKeyRight, kModShift);
    driver->Key(kKeyRight, kModShift);
    EXPECT_EQ(driver->Primary(), "he");
    driver->Key(kKeyRight);
    EXPECT_EQ(driver->Primary(), "he") << "moving without Shift keeps the selection that was made";
    // The pane is not editable, yet a word selected in it by the mouse replaces the text that the
    // edit field had put in PRIMARY.
    driver->DoubleClickAt(pane, {5, 5});
    EXPECT_EQ(driver->Primary(), "one");
}

TEST_F(Services, MenusTellTheOwnerWhenThePointerLeavesTheEntriesAndWhenTheyClose) {
    Handle top = MakeTop();
    Handle bar = CreateMenuBar(), file = CreatePopupMenu();
    AppendMenuItem(file, 11, "&Open");
    AppendMenuItem(file, 12, "&Save");
    AppendSubmenu(bar, file, "&File");
    SetWindowMenu(top, bar);
    driver->Pump();
    log.clear();
    Rect item = MenuBarItemRects(top)[0];
    Point onBar{(item.left + item.right) / 2, 10};
    // Sends one raw event to the surface of the given window, with the point relative to that
    // surface, since the popup has one of its own. The queue is pumped after each event, so that
    // its effects are complete before the next one. A move carries button 0, a press or release
    // button 1.
    auto feed = [&](Handle surfaceOf, InputEvent::Type type, Point at) {
        InputEvent e;
        e.type = type;
        e.surface = Sys().Find(surfaceOf)->surface;
        e.at = at;
        e.button = type == InputEvent::kMove ? 0 : 1;
        backend->Feed(e);
        driver->Pump();
    };
    feed(top, InputEvent::kPress, onBar);
    feed(top, InputEvent::kRelease, onBar);
    // Only while a menu is open does the tracker have a level 0, so this must follow the click on
    // the bar; at() throws if the popup did not open.
    Handle popup = Sys().tracker.levels.at(0).window;
    std::vector<Rect> rows = MenuPopupItemRects(popup);
    feed(popup, InputEvent::kMove, {rows[0].left + 5, rows[0].top + 5});
    feed(popup, InputEvent::kMove, {rows[1].left + 5, rows[1].top + 5});
    feed(top, InputEvent::kMove, {200, 200}); // off the menu
    feed(popup, InputEvent::kMove, {rows[1].left + 5, rows[1].top + 5});
    feed(popup, InputEvent::kPress, {rows[1].left + 5, rows[1].top + 5});
    feed(popup, InputEvent::kRelease, {rows[1].left + 5, rows[1].top + 5});
    // Opening from the bar gives the first "menu select 0", and leaving the entries gives the one
    // marked "none". On a choice the menu reports that it closed before the command is sent.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"menu select 0", "menu select 11", "menu select 12",
                                                   "menu select 0 none", "menu select 12", "menu closed 12",
                                                   "command 12"}));
    // Closed without a choice.
    feed(top, InputEvent::kPress, onBar);
    feed(top, InputEvent::kRelease, onBar);
    driver->Key(kKeyEscape);
    std::vector<std::string> lines = TakeLog();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "menu closed 0");
}

// The pixel count is not compared with width times height; tests below use this to build images
// that lack pixels.
Image Picture(std::string name, int width, int height, std::vector<Colour> pixels) {
    Image image;
    image.name = std::move(name);
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

TEST_F(Services, PensInversionAndImageStylesAreRecordedWithTheirArguments) {
    Handle top = MakeTop();
    constexpr Colour kRed = Rgb(255, 0, 0), kKey = Rgb(255, 0, 255);
    Image picture = Picture("pic", 2, 1, {kRed, kKey});
    // Paints of other windows and other messages are left alone; for the paint message, the first
    // Word argument is a pointer to the Canvas.
    react = [&](Handle h, MessageType type, Word w, Word) -> Word {
        if (type != kMsgPaint || h != top)
            return 0;
        auto &c = *reinterpret_cast<Canvas *>(w);
        c.SetPen(kRed, 1, PenStyle::kDotted);
        c.Line({0, 0}, {10, 0});
        c.SetPen(kRed, 2, PenStyle::kDashed);
        c.Polyline({{0, 5}, {10, 5}, {10, 15}});
        c.SetPen(Rgb(0, 0, 0));
        c.SetDrawFunction(DrawFunction::kInvert);
        // The frame of 4 by 3 becomes two rows of 4 pixels and two single pixels between them, 10
        // in all, with no corner drawn twice.
        c.FrameRect(RectXYWH(20, 20, 4, 3));
        // The draw function stays in force until it is changed, so it is set back before the
        // images are drawn.
        c.SetDrawFunction(DrawFunction::kCopy);
        c.DrawImageTransparent({30, 0}, picture, kKey);
        c.DrawImageGrey({40, 0}, picture, kKey);
        c.DrawImageBlend({50, 0}, picture, kKey, Rgb(0, 0, 255));
        c.DrawImageScaled(RectXYWH(60, 0, 8, 4), picture, kKey);
        return 1;
    };
    Invalidate(top);
    EXPECT_EQ(Drawn(top), (std::vector<std::string>{
                              "line 0,0 10,0 #ff0000 dotted 1",
                              "polyline 0,5 10,5 10,15 #ff0000 dashed 2",
                              "function invert",
                              // Each pixel of an inverted frame is drawn once, so twice gives the pixels back.
                              "fill 20,20,4x1 #000000",
                              "fill 20,22,4x1 #000000",
                              "fill 20,21,1x1 #000000",
                              "fill 23,21,1x1 #000000",
                              "function copy",
                              "image-transparent 30,0 pic #ff00ff",
                              "image-grey 40,0 pic #ff00ff",
                              "image-blend 50,0 pic #ff00ff #0000ff",
                              "image-scaled 60,0,8x4 pic #ff00ff",
                          }));
}

TEST_F(Services, StyledPixelsLeaveTheTransparentColourAndGreyOrBlendTheRest) {
    // The default drawing of the styles, as a backend without its own draws them: runs of fills.
    struct Fills : Canvas {
        std::vector<std::string> ops;
        // Records the left and top, the width and the colour of a fill. The height is left out, as
        // the expected runs differ in the other values.
        void DoFill(const Rect &r, Colour c) override {
            ops.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) +
                          " " + std::to_string(Red(c)) + "," + std::to_string(Green(c)) + "," +
                          std::to_string(Blue(c)));
        }
        // These must be overridden for the struct to be usable, but the image styles are expected
        // to arrive as fills alone.
        void DoLine(Point, Point, Colour) override {}
        void DoText(const Rect &, Point, std::string_view, Font, Colour) override {}
        void DoImage(Point, const Image &, RasterOp) override {}
    } canvas;
    constexpr Colour kKey = Rgb(255, 0, 255);
    Image picture = Picture("p", 3, 1, {Rgb(200, 0, 0), kKey, Rgb(200, 0, 0)});
    // Each style draws on a row of its own, 0 to 3, so the first numbers of a recorded fill tell
    // which call made it.
    canvas.DrawImageTransparent({0, 0}, picture, kKey);
    canvas.DrawImageBlend({0, 1}, picture, kKey, Rgb(0, 0, 100));
    canvas.DrawImageGrey({0, 2}, picture, kKey);
    canvas.DrawImageScaled(RectXYWH(0, 3, 6, 1), picture, kKey);
    // The middle pixel has the transparent colour and leaves a gap at x 1. Blending takes the
    // halfway colour, so 200,0,0 with 0,0,100 gives 100,0,50. Scaling 3 pixels to 6 makes each 2
    // wide, with the gap at 2 and 3.
    EXPECT_EQ(canvas.ops, (std::vector<std::string>{"0,0 1 200,0,0", "2,0 1 200,0,0", "0,1 1 100,0,50",
                                                    "2,1 1 100,0,50", "0,2 1 158,158,158", "2,2 1 158,158,158",
                                                    "0,3 2 200,0,0", "4,3 2 200,0,0"}));
    // An image whose pixels do not cover its size (from an untrusted file) draws nothing.
    Image broken = Picture("b", 4, 4, {Rgb(1, 2, 3)});
    // The earlier fills are removed, so that anything found below was drawn by the broken image,
    // which has 1 pixel where 16 are needed.
    canvas.ops.clear();
    canvas.DrawImageTransparent({0, 0}, broken, kKey);
    canvas.DrawImageScaled(RectXYWH(0, 0, 100, 100), broken, kKey);
    EXPECT_TRUE(canvas.ops.empty());
}

TEST_F(Services, DrawingOutsideAPaintLandsInTheOverlayAndGoesAtTheNextPaint) {
    Handle top = MakeTop();
    Handle child = MakeChild(top, WindowClass::kPlain, 1, RectXYWH(100, 50, 40, 30));
    driver->Pump();
    // The fill runs from -10 to 90 in the child's coordinates. Clipped to its width of 40 and
    // moved to its place in the top-level window, it is recorded as 100,50,40x2.
    DrawOnWindow(child, [](Canvas &c) {
        c.SetDrawFunction(DrawFunction::kInvert);
        c.FillRect(RectXYWH(-10, 0, 100, 2), Rgb(0, 0, 0)); // clipped to the child
    });
    const auto *surface = backend->GetSurface(SurfaceOf(top));
    // The callback never sets the draw function back, yet the record ends with "function copy":
    // the inversion does not outlast the call.
    EXPECT_EQ(surface->overlay, (std::vector<std::string>{"function invert", "fill 100,50,40x2 #000000",
                                                          "function copy"}));
    Invalidate(top);
    driver->Pump();
    EXPECT_TRUE(surface->overlay.empty());
}

TEST_F(Services, ImageListsCutAStripAndDrawInThreeStyles) {
    constexpr Colour kKey = Rgb(0, 255, 0);
    std::vector<Colour> pixels(static_cast<std::size_t>(56) * 16, Rgb(9, 9, 9));
    Image strip = Picture("strip", 56, 16, pixels); // three of 16 and a remainder of 8
    // 56 divided by 16 gives three images, and the last 8 columns are dropped.
    ImageList list = ImageListCreate(strip, 16, kKey);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ImageListCount(list), 3);
    EXPECT_EQ(ImageListSize(list), 16);
    // An image of 8 by 8 is too small for one of 16 and adds nothing.
    EXPECT_EQ(ImageListAdd(list, Picture("small", 8, 8, std::vector<Colour>(64))), -1);
    // The result is the index of the first image added. A width of 20 yields one image and drops 4
    // columns, so the valid indices are now 0 to 3.
    EXPECT_EQ(ImageListAdd(list, Picture("extra", 20, 16, std::vector<Colour>(320))), 3);
    struct Refused {
        const char *name;
        Image strip;
        int size;
    } refused[] = {{"size 0", strip, 0},
                   {"larger than the strip", strip, 57},
                   {"taller than the strip", Picture("low", 56, 8, std::vector<Colour>(448)), 16},
                   {"pixels missing", Picture("short", 56, 16, {}), 16}};
    // Each row breaks one condition, and a refused list is reported as 0, not as an empty list.
    for (const Refused &r : refused)
        EXPECT_EQ(ImageListCreate(r.strip, r.size, kKey), 0u) << r.name;

    Handle top = MakeTop();
    react = [&](Handle h, MessageType type, Word w, Word) -> Word {
        if (type != kMsgPaint || h != top)
            return 0;
        auto &c = *reinterpret_cast<Canvas *>(w);
        ImageListDraw(c, list, 0, {0, 0}, ImageListStyle::kNormal);
        ImageListDraw(c, list, 1, {20, 0}, ImageListStyle::kSelected);
        ImageListDraw(c, list, 2, {40, 0}, ImageListStyle::kGreyed);
        // Index 4 is one past the end and -1 lies before the start; neither adds a line to the
        // expected drawing.
        ImageListDraw(c, list, 4, {60, 0}, ImageListStyle::kNormal);
        ImageListDraw(c, list, -1, {60, 0}, ImageListStyle::kNormal);
        return 1;
    };
    Invalidate(top);
    EXPECT_EQ(Drawn(top), (std::vector<std::string>{"image-transparent 0,0 strip[0] #00ff00",
                                                    "image-blend 20,0 strip[1] #00ff00 #0078d7",
                                                    "image-grey 40,0 strip[2] #00ff00"}));
    ImageListDestroy(list);
    // A handle that was destroyed counts as a list without images.
    EXPECT_EQ(ImageListCount(list), 0);
}

} // namespace
} // namespace wsys::testing
