// Where dialogs and message boxes open: over the window they belong to, and on the screen.
#include "fixture.h"

namespace wsys::testing {
namespace {

using Placement = Headless;

constexpr DialogItem kItems[] = {{kIdOk, DialogControl::kDefaultPushButton, "OK", 10, 10, 50, 14, 0}};
constexpr DialogTemplate kDialog = {"1", "Small", 120, 60, "MS Sans Serif", 8, 0, kItems, 1};

Word Plain(Handle, MessageType, Word, Word) { return 0; }

Point Centre(const Rect &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Opens a modeless dialog or a message box owned by `owner` (0: none) and answers where it opened.
Rect Opened(Driver &driver, bool box, Handle owner) {
    Rect where;
    if (box) {
        driver.AnswerNextWith([&] {
            where = GetWindowRect(GetActiveWindow());
            driver.Key(kKeyEnter);
        });
        MessageBox(owner, "Saved.", "Note", BoxButtons::kOk, BoxIcon::kNone, false);
    } else {
        Handle dialog = CreateDialog(kDialog, owner, Plain, 0);
        driver.Pump();
        where = GetWindowRect(dialog);
        DestroyWindow(dialog);
    }
    driver.Pump();
    return where;
}

// A dialog or box with an owner opens centred over the owner's window wherever that stands; one
// without an owner opens over the active window, not in the middle of the screen.
TEST_F(Placement, OverTheOwnerOrTheActiveWindow) {
    struct Case {
        const char *name;
        bool box, owned;
    } cases[] = {{"dialog, owned", false, true},
                 {"dialog, no owner", false, false},
                 {"box, owned", true, true},
                 {"box, no owner", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handle main = MakeTop(RectXYWH(40, 30, 360, 260), "Main");
        Handle child = MakeChild(main, WindowClass::kEdit, 7, RectXYWH(10, 10, 100, 20), kStyleTabStop);
        SetFocus(child);
        driver->Pump();
        ASSERT_EQ(GetActiveWindow(), main);
        Rect where = Opened(*driver, c.box, c.owned ? child : 0);
        Point centre = Centre(where), over = Centre(GetWindowRect(main));
        EXPECT_NEAR(centre.x, over.x, 1) << where.left << "," << where.top;
        EXPECT_NEAR(centre.y, over.y, 1) << where.left << "," << where.top;
        DestroyWindow(main);
    }
}

// Over a window near the screen's edge, it is moved in to lie on the screen; with no window at all,
// it opens in the middle of the screen.
TEST_F(Placement, StaysOnTheScreen) {
    backend->SetScreenSize({800, 600});
    for (bool box : {false, true}) {
        SCOPED_TRACE(box ? "box" : "dialog");
        Handle edge = MakeTop(RectXYWH(700, 540, 200, 100), "Edge");
        Rect where = Opened(*driver, box, edge);
        EXPECT_LE(where.right, 800);
        EXPECT_LE(where.bottom, 600);
        EXPECT_GE(where.left, 0);
        EXPECT_GE(where.top, 0);
        DestroyWindow(edge);
        driver->Pump();
        ASSERT_EQ(GetActiveWindow(), 0u);
        Point centre = Centre(Opened(*driver, box, 0));
        EXPECT_NEAR(centre.x, 400, 1);
        EXPECT_NEAR(centre.y, 300, 1);
    }
}

// A box's text wraps within the screen's width, and as many lines as the screen holds show (a long
// path, a text of many lines): the box, its buttons with it, lies on the screen.
TEST_F(Placement, ABoxWrapsItsTextWithinTheScreen) {
    backend->SetScreenSize({800, 600});
    std::string manyLines;
    for (int i = 0; i < 200; ++i)
        manyLines += "line " + std::to_string(i) + "\n";
    const std::string texts[] = {
        "Unable to open file /" + std::string(5000, 'a') + "/first.map",
        std::string(300, 'w') + " " + std::string(300, 'x'),
        manyLines,
    };
    Handle owner = MakeTop(RectXYWH(100, 100, 300, 200), "Owner");
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 30));
        Rect where, button;
        driver->AnswerNextWith([&] {
            where = GetWindowRect(GetActiveWindow());
            button = GetWindowRect(FindChild(GetActiveWindow(), kIdOk));
            driver->Key(kKeyEnter);
        });
        EXPECT_EQ(MessageBox(owner, text, "Note", BoxButtons::kOk, BoxIcon::kExclamation, false), kIdOk);
        driver->Pump();
        EXPECT_GE(where.left, 0);
        EXPECT_GE(where.top, 0);
        EXPECT_LE(where.right, 800);
        EXPECT_LE(where.bottom, 600);
        EXPECT_LE(button.bottom, where.Height());
    }
}

// A long sentence wraps within a reading measure, not within the screen's width: on a wide screen
// the box stays narrower than the windows it speaks for, each line of a few words.
TEST_F(Placement, ABoxOfALongSentenceIsNoWiderThanAReadingMeasure) {
    backend->SetScreenSize({1920, 1080});
    std::string sentence;
    for (int i = 0; i < 40; ++i)
        sentence += "word" + std::to_string(i) + " ";
    const int measure = TextWidth(StockLabelFont(), std::string(64, 'n'));
    Handle owner = MakeTop(RectXYWH(100, 100, 700, 500), "Owner");
    Rect where;
    driver->AnswerNextWith([&] {
        where = GetWindowRect(GetActiveWindow());
        driver->Key(kKeyEnter);
    });
    EXPECT_EQ(MessageBox(owner, sentence, "Note", BoxButtons::kOk, BoxIcon::kExclamation, false), kIdOk);
    driver->Pump();
    EXPECT_LE(where.Width(), measure + 32 + 12 + 40) << "the box is " << where.Width() << " wide";
    EXPECT_LT(where.Width(), 700);
}

// A top-level window left to the system, where no window manager places it, opens where it covers
// none of the program's shown windows while the screen has room, and cascaded below and right of the
// last one when it has none; always on the screen.
TEST_F(Placement, AWindowLeftToTheSystemOpensBesideTheOthersWithoutAWindowManager) {
    backend->SetSystemPlacesWindows(false);
    backend->SetScreenSize({800, 600});
    std::vector<Rect> opened;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = "Window " + std::to_string(i);
        spec.rect = RectXYWH(0, 0, 300, 250);
        spec.placeBySystem = true;
        Handle window = CreateWindow(spec);
        ShowWindow(window, Show::kShow);
        driver->Pump();
        const Rect r = GetWindowRect(window);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 800);
        EXPECT_LE(r.bottom, 600);
        const bool room = i < 4; // two rows of two fit on the screen
        for (const Rect &other : opened) {
            const bool covers = r.left < other.right && other.left < r.right && r.top < other.bottom &&
                                other.top < r.bottom;
            if (room)
                EXPECT_FALSE(covers) << r.left << "," << r.top << " covers " << other.left << "," << other.top;
        }
        if (!room) {
            EXPECT_EQ(r.left, opened.back().left + 24);
            EXPECT_EQ(r.top, opened.back().top + 24);
        }
        opened.push_back(r);
    }
}

// A window raised by its program, or clicked while another of the program's windows lies in front
// of it, comes to the front and takes the keys; a click on the window in front raises nothing.
TEST_F(Placement, AWindowRaisedOrClickedComesToTheFrontWithTheKeys) {
    Handle code = MakeTop(RectXYWH(10, 20, 400, 300), "Code");
    Handle console = MakeTop(RectXYWH(30, 40, 300, 200), "Console");
    ASSERT_EQ(GetActiveWindow(), console);
    RaiseWindow(code);
    driver->Pump();
    EXPECT_EQ(GetActiveWindow(), code);
    EXPECT_EQ(backend->Focused(), SurfaceOf(code));
    ASSERT_FALSE(backend->Raised().empty());
    EXPECT_EQ(backend->Raised().back(), SurfaceOf(code));
    // The console in front again, active; a click on the code window's part it leaves free.
    RaiseWindow(console);
    driver->Pump();
    EXPECT_EQ(GetActiveWindow(), console);
    driver->ClickAt(code, {350, 250});
    EXPECT_EQ(backend->Raised().back(), SurfaceOf(code));
    EXPECT_EQ(GetActiveWindow(), code);
    // Active but behind (a window manager whose keys follow the pointer made it active): raised too.
    RaiseWindow(console);
    InputEvent focusIn;
    focusIn.type = InputEvent::kFocusIn;
    focusIn.surface = SurfaceOf(code);
    backend->Feed(focusIn);
    driver->Pump();
    ASSERT_EQ(GetActiveWindow(), code);
    driver->ClickAt(code, {350, 250});
    EXPECT_EQ(backend->Raised().back(), SurfaceOf(code));
    // In front already: nothing more is raised.
    const std::size_t raised = backend->Raised().size();
    driver->ClickAt(code, {350, 250});
    EXPECT_EQ(backend->Raised().size(), raised);
}

// Places and sizes as stored: held to the screen, each side at least the least asked for.
TEST_F(Placement, StoredPlacesAreHeldToTheScreen) {
    backend->SetScreenSize({1600, 1000});
    struct Case {
        Rect stored, held;
    } cases[] = {
        {RectXYWH(102, 140, 500, 400), RectXYWH(102, 140, 500, 400)},  // on the screen: as it is
        {RectXYWH(2500, 200, 800, 600), RectXYWH(800, 200, 800, 600)}, // off the right edge
        {RectXYWH(400, 300, -300, -250), RectXYWH(400, 300, 100, 100)}, // upside down
        {RectXYWH(5000, 5000, 20000, 20000), RectXYWH(0, 0, 1600, 1000)},
        {RectXYWH(-50, -20, 300, 200), RectXYWH(0, 0, 300, 200)},
    };
    for (const Case &c : cases) {
        const Rect held = HoldToScreen(c.stored, {100, 100});
        EXPECT_EQ(held.left, c.held.left);
        EXPECT_EQ(held.top, c.held.top);
        EXPECT_EQ(held.Width(), c.held.Width());
        EXPECT_EQ(held.Height(), c.held.Height());
    }
}

// A top-level window shown under a window manager whose frame (borders and title bar) reaches
// beyond it: the frame lies whole on the screen, the window keeps the size it was given where that
// fits in the room the frame leaves and its place where the frame fits there, and is never made
// smaller than its least size where that fits. Without a frame the whole screen is the room.
TEST_F(Placement, AShownWindowsFrameLiesOnTheScreen) {
    backend->SetScreenSize({1600, 1000});
    const Rect twm{2, 21, 2, 2};
    struct Case {
        Rect frame, given, shown;
    } cases[] = {
        {twm, RectXYWH(0, 0, 20000, 20000), RectXYWH(0, 0, 1596, 977)},
        {twm, RectXYWH(100, 100, 600, 400), RectXYWH(100, 100, 600, 400)},
        {twm, RectXYWH(1200, 700, 600, 400), RectXYWH(996, 577, 600, 400)},
        {twm, RectXYWH(100, 100, 1, 1), RectXYWH(100, 100, 200, 150)},
        {Rect{}, RectXYWH(0, 0, 20000, 20000), RectXYWH(0, 0, 1600, 1000)},
        {Rect{}, RectXYWH(1200, 700, 600, 400), RectXYWH(1000, 600, 600, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.frame.top) + " " + std::to_string(c.given.left) + "," +
                     std::to_string(c.given.top) + " " + std::to_string(c.given.Width()));
        backend->SetFrameMargins(c.frame);
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = "Framed";
        spec.rect = RectXYWH(0, 0, 300, 200);
        Handle top = CreateWindow(spec);
        SetMinimumSize(top, 200, 150);
        MoveWindow(top, c.given.left, c.given.top, c.given.Width(), c.given.Height());
        ShowWindow(top, Show::kShow);
        driver->Pump();
        EXPECT_EQ(GetWindowRect(top), c.shown);
        DestroyWindow(top);
        driver->Pump();
    }
}

// A window the system places: a place the program gives (0,0 as any other, or one coordinate alone)
// becomes the program's, which the window manager is told; a change of size alone leaves the
// system's choice.
TEST_F(Placement, APlaceOf0And0IsAPlaceGiven) {
    backend->SetSystemPlacesWindows(true);
    struct Case {
        int x, y, width, height;
        bool placed;
    } cases[] = {{0, 0, -1, -1, true},   {1, 1, -1, -1, true},    {0, 200, -1, -1, true},
                 {0, -1, -1, -1, true},  {-1, -1, 300, 200, false}, {-1, -1, -1, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width));
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = "Placed by the system";
        spec.rect = RectXYWH(0, 0, 400, 300);
        spec.placeBySystem = true;
        Handle top = CreateWindow(spec);
        ASSERT_NE(top, 0u);
        EXPECT_FALSE(backend->GetSurface(SurfaceOf(top))->placed);
        MoveWindow(top, c.x, c.y, c.width, c.height);
        ShowWindow(top, Show::kShow);
        driver->Pump();
        EXPECT_EQ(backend->GetSurface(SurfaceOf(top))->placed, c.placed);
        const Rect r = GetWindowRect(top);
        EXPECT_EQ(r.left, c.x == -1 ? 0 : c.x);
        EXPECT_EQ(r.top, c.y == -1 ? 0 : c.y);
        DestroyWindow(top);
        driver->Pump();
    }
}

// A top-level window's least size: its window manager is told it, the program's own sizes give no
// less, and a size below it from outside (a window manager that ignores the hint) is asked back from
// once; the same size insisted on is taken, so that no window manager is fought.
TEST_F(Placement, ATopLevelWindowKeepsItsLeastSize) {
    Handle top = MakeTop(RectXYWH(40, 30, 360, 260), "Main");
    driver->Pump();
    SetMinimumSize(top, 300, 200);
    EXPECT_EQ(backend->GetSurface(SurfaceOf(top))->minimumSize, (Point{300, 200}));
    MoveWindow(top, -1, -1, 100, 100);
    EXPECT_EQ(GetWindowRect(top), RectXYWH(40, 30, 300, 200));
    auto configure = [&](int w, int h) {
        const Rect r = RectXYWH(40, 30, w, h);
        backend->Move(SurfaceOf(top), r, false);
        InputEvent event;
        event.type = InputEvent::kConfigure;
        event.surface = SurfaceOf(top);
        event.rect = r;
        backend->Feed(event);
        driver->Pump();
    };
    configure(120, 90);
    EXPECT_EQ(GetWindowRect(top), RectXYWH(40, 30, 300, 200));
    EXPECT_EQ(backend->GetSurface(SurfaceOf(top))->rect, RectXYWH(40, 30, 300, 200));
    configure(120, 90); // insisted on
    EXPECT_EQ(GetWindowRect(top), RectXYWH(40, 30, 120, 90));
    configure(500, 400);
    EXPECT_EQ(GetWindowRect(top), RectXYWH(40, 30, 500, 400));
    DestroyWindow(top);
}

} // namespace
} // namespace wsys::testing
