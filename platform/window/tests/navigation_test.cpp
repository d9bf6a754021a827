// Keys in a top-level window that is not a dialog: Tab and Shift+Tab round its controls at any depth
// when the window asks for it, the window given the keys by the program, and where an empty list
// shows that it has them.
#include "fixture.h"

namespace wsys::testing {
namespace {

class Navigation : public Headless {
  protected:
    // A window as the debugger's toolkit builds one: controls on the window itself, and in a form
    // (a plain child window) a radio group, a button, an edit that does not show and one turned
    // off, then a list below the form.
    struct Window {
        Handle top, field, form, first, second, button, hidden, off, list;
    };
    Window Make(bool navigation) {
        Window w;
        w.top = MakeTop(RectXYWH(10, 20, 400, 300), "Window");
        w.field = MakeChild(w.top, WindowClass::kEdit, 1, RectXYWH(10, 10, 100, 20), kStyleTabStop);
        MakeChild(w.top, WindowClass::kGroupBox, 2, RectXYWH(5, 35, 390, 90), 0, "Frame");
        w.form = MakeChild(w.top, WindowClass::kPlain, 3, RectXYWH(10, 50, 380, 70));
        w.first = MakeChild(w.form, WindowClass::kRadioButton, 4, RectXYWH(0, 0, 80, 20), kStyleTabStop | kStyleGroup,
                            "One");
        w.second = MakeChild(w.form, WindowClass::kRadioButton, 5, RectXYWH(90, 0, 80, 20), kStyleTabStop, "Two");
        w.button = MakeChild(w.form, WindowClass::kPushButton, 6, RectXYWH(0, 30, 80, 20), kStyleTabStop | kStyleGroup,
                             "Go");
        w.hidden = MakeChild(w.form, WindowClass::kEdit, 7, RectXYWH(90, 30, 80, 20), kStyleTabStop);
        ShowWindow(w.hidden, Show::kHide);
        w.off = MakeChild(w.form, WindowClass::kEdit, 8, RectXYWH(180, 30, 80, 20), kStyleTabStop);
        EnableWindow(w.off, false);
        w.list = MakeChild(w.top, WindowClass::kListBox, 9, RectXYWH(10, 130, 200, 100), kStyleTabStop | kStyleBorder);
        ButtonSetCheck(w.second, true);
        SetTabNavigation(w.top, navigation);
        SetFocus(w.field);
        driver->Pump();
        return w;
    }
};

// Tab goes from the field into the form's radio group (at its checked button), on to the button and
// the list, passing the hidden and the turned-off fields, and round to the field again; Shift+Tab
// goes back the same way, and Tab types nothing into the field. A window that does not ask for it
// keeps the keys where they are.
TEST_F(Navigation, TabGoesRoundTheControlsOfAWindowAtAnyDepth) {
    Window w = Make(true);
    std::vector<Handle> forward;
    for (int i = 0; i < 4; ++i) {
        driver->Key(kKeyTab, 0, "\t");
        forward.push_back(GetFocus());
    }
    EXPECT_EQ(forward, (std::vector<Handle>{w.second, w.button, w.list, w.field}));
    EXPECT_EQ(GetText(w.field), "");
    std::vector<Handle> back;
    for (int i = 0; i < 4; ++i) {
        driver->Key(kKeyTab, kModShift, "\t");
        back.push_back(GetFocus());
    }
    EXPECT_EQ(back, (std::vector<Handle>{w.list, w.button, w.second, w.field}));
    // The arrows move the choice round the radio group, as in a dialog.
    driver->Key(kKeyTab, 0, "\t");
    driver->Key(kKeyRight);
    EXPECT_EQ(GetFocus(), w.first);
    EXPECT_TRUE(ButtonGetCheck(w.first));
    EXPECT_FALSE(ButtonGetCheck(w.second));
    // The order as the program asks for it.
    EXPECT_EQ(NextTabStop(w.top, 0), w.field);
    EXPECT_EQ(NextTabStop(w.top, 0, true), w.list);
    EXPECT_EQ(NextTabStop(w.top, w.list), w.field);
    EXPECT_EQ(NextTabStop(w.top, w.field), w.first) << "a radio group answers its checked button";

    StopWindowSystem();
    SetUp();
    Window plain = Make(false);
    driver->Key(kKeyTab, 0, "\t");
    EXPECT_EQ(GetFocus(), plain.field);
}

// Keys typed ahead of a busy program (read from the server together) each go to the control that
// holds the keys when that key's turn comes, as the keys before it left them: three Tabs go three
// stops on, and what is typed after them lands where they went. A key's target taken when it was read
// would send every Tab from the field, which is one stop on.
TEST_F(Navigation, KeysTypedAheadGoWhereTheKeysBeforeThemLeftTheFocus) {
    Window w = Make(true);
    Handle field2 = MakeChild(w.top, WindowClass::kEdit, 10, RectXYWH(220, 130, 100, 20), kStyleTabStop);
    SetFocus(w.button);
    driver->Pump();
    auto feed = [&](int key, std::string_view text) {
        InputEvent e;
        e.surface = Sys().Find(w.top)->surface;
        e.key = key;
        e.type = InputEvent::kKeyDown;
        e.text = text;
        backend->Feed(e);
        e.type = InputEvent::kKeyUp;
        e.text = {};
        backend->Feed(e);
    };
    for (int i = 0; i < 3; ++i)
        feed(kKeyTab, "\t");
    feed('X', "x");
    driver->Pump();
    EXPECT_EQ(GetFocus(), w.field);
    EXPECT_EQ(GetText(w.field), "x");
    EXPECT_EQ(GetText(field2), "");
}

// The program gives a shown window the keys: it gets the X focus and the activation, and its control
// that had the keys last gets them again. A hidden or turned-off window takes nothing.
TEST_F(Navigation, TheProgramGivesAShownWindowTheKeys) {
    Window a = Make(true);
    Window b = Make(true);
    SetFocus(b.list);
    driver->Pump();
    ASSERT_EQ(GetActiveWindow(), b.top);
    SetActiveWindow(a.top);
    EXPECT_EQ(GetActiveWindow(), a.top);
    EXPECT_EQ(driver->XFocusWindow(), a.top);
    EXPECT_EQ(GetFocus(), a.field);
    driver->KeyTo(a.top, 'X', 0, "x");
    EXPECT_EQ(GetText(a.field), "x");

    ShowWindow(b.top, Show::kHide);
    SetActiveWindow(b.top);
    EXPECT_EQ(GetActiveWindow(), a.top);
    ShowWindow(b.top, Show::kShow);
    SetActiveWindow(a.top);
    EnableWindow(b.top, false);
    SetActiveWindow(b.top);
    EXPECT_EQ(GetActiveWindow(), a.top);
    EXPECT_EQ(GetFocus(), a.field);
}

// An empty list that has the keys frames where its first row would be, as a list with rows frames
// the row with the caret.
TEST_F(Navigation, AnEmptyListShowsItHasTheKeys) {
    Window w = Make(true);
    // What the paint draws in the frame's colour.
    auto framed = [&] {
        Invalidate(w.top);
        return DrawnWith(w.top, "#696969").size();
    };
    const std::size_t without = framed();
    SetFocus(w.list);
    const std::size_t with = framed();
    EXPECT_GT(with, without);
    SetFocus(w.field);
    EXPECT_EQ(framed(), without);
    ListAddItem(w.list, "");
    SetFocus(w.list);
    EXPECT_EQ(framed(), with) << "the caret's row framed";
}

} // namespace
} // namespace wsys::testing
