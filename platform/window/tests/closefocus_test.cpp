// Closing a window from the window manager or Alt+F4, and where the keyboard focus goes when
// windows and dialogs come and go.
#include "fixture.h"

namespace wsys::testing {
namespace {

using CloseBox = Headless;

// A window whose procedure leaves the close request to the layer is closed by it, from the close
// box and from Alt+F4; a procedure that takes kMsgClose can still refuse.
TEST_F(CloseBox, TheDefaultClosesTheWindow) {
    for (bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "Alt+F4" : "close box");
        Handle top = MakeTop();
        SetFocus(top);
        if (keyboard)
            driver->Key(kKeyF4, kModAlt);
        else
            driver->RequestClose(top);
        driver->Pump();
        EXPECT_FALSE(IsWindow(top));
    }
    Handle kept = MakeTop();
    react = [&](Handle h, MessageType type, Word, Word) -> Word { return h == kept && type == kMsgClose ? 1 : 0; };
    driver->RequestClose(kept);
    driver->Pump();
    EXPECT_TRUE(IsWindow(kept));
}

class Focus : public Headless {
  protected:
    // A top-level window holding an edit field and a list, the list focused.
    struct Pair {
        Handle top, edit, list;
    };
    Pair MakeWindow(const char *title, int x) {
        Pair p;
        p.top = MakeTop(RectXYWH(x, 20, 300, 200), title);
        p.edit = MakeChild(p.top, WindowClass::kEdit, 1, RectXYWH(10, 10, 100, 20), kStyleTabStop);
        p.list = MakeChild(p.top, WindowClass::kListBox, 2, RectXYWH(10, 40, 100, 100), kStyleTabStop);
        for (const char *row : {"one", "two", "three"})
            ListAddItem(p.list, row);
        ListSetCurrent(p.list, 0);
        SetFocus(p.list);
        driver->Pump();
        return p;
    }
    Handle MakeOwned(Handle owner, const char *title) {
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = title;
        spec.owner = owner;
        spec.rect = RectXYWH(60, 60, 200, 100);
        spec.style = kStyleVisible;
        Handle h = CreateWindow(spec);
        Handle ok = MakeChild(h, WindowClass::kPushButton, 1, RectXYWH(10, 10, 60, 20), kStyleTabStop, "OK");
        SetFocus(ok);
        driver->Pump();
        return h;
    }
};

// A window that belongs to another (a properties window, a dialog) gives the keyboard focus back to
// the control that had it, whether it is hidden (OK) or destroyed (Escape).
TEST_F(Focus, ComesBackToTheControlWhenAnOwnedWindowGoes) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        Pair main = MakeWindow("Main", 10);
        Handle owned = MakeOwned(main.top, "Properties");
        ASSERT_EQ(GetActiveWindow(), owned);
        ASSERT_NE(GetFocus(), main.list);
        if (destroy)
            DestroyWindow(owned);
        else
            ShowWindow(owned, Show::kHide);
        driver->Pump();
        EXPECT_EQ(GetActiveWindow(), main.top);
        EXPECT_EQ(GetFocus(), main.list);
        driver->Key(kKeyDown);
        EXPECT_EQ(ListCurrent(main.list), 1);
        DestroyWindow(main.top);
    }
}

// A small dialog: a field, then OK (the default) and Cancel; both buttons end it.
constexpr DialogItem kFieldItems[] = {
    {10, DialogControl::kEdit, "", 4, 4, 80, 12, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 4, 20, 40, 14, 0},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 50, 20, 40, 14, 0},
};
constexpr DialogTemplate kFieldDialog = {"FIELD", "Field",        100,         40, "MS Sans Serif",
                                         8,       kDialogCaption, kFieldItems, 3};
Word EndOnButton(Handle dialog, MessageType type, Word w, Word) {
    if (type == kMsgCommand && (LowUnsigned(w) == kIdOk || LowUnsigned(w) == kIdCancel)) {
        EndDialog(dialog, LowUnsigned(w));
        return 1;
    }
    return 0;
}

// A dialog or message box that closes gives the X focus and the keys back to the window that was
// active when it opened, to its control that had them: a dialog of its own (no owner, as the map
// viewer's properties windows are) to the window it was opened over, a box shown by a frame over its
// find dialog to that dialog, a modal dialog to its owner. Closed with Enter and with Escape.
TEST_F(Focus, GoesBackToTheWindowThatOpenedADialogOrBox) {
    enum class Opened { kOwnerlessDialog, kBoxOverADialog, kModalDialog };
    for (Opened opened : {Opened::kOwnerlessDialog, Opened::kBoxOverADialog, Opened::kModalDialog})
        for (int key : {kKeyEnter, kKeyEscape}) {
            SCOPED_TRACE(::testing::Message() << "case " << static_cast<int>(opened) << " key " << key);
            Pair main = MakeWindow("Main", 10);
            ASSERT_EQ(driver->XFocusWindow(), main.top);
            Handle back = main.top, control = main.list;
            switch (opened) {
            case Opened::kOwnerlessDialog: {
                Handle dialog = CreateDialog(kFieldDialog, 0, EndOnButton, 0);
                driver->Pump();
                ASSERT_EQ(GetActiveWindow(), dialog);
                driver->Key(key);
                EXPECT_FALSE(IsWindow(dialog));
                break;
            }
            case Opened::kBoxOverADialog: {
                Handle find = CreateDialog(kFieldDialog, main.top, EndOnButton, 0);
                driver->Pump();
                back = find;
                control = FindChild(find, 10);
                ASSERT_EQ(GetFocus(), control);
                driver->AnswerNextWith([&] { driver->Key(key); });
                MessageBox(main.top, "Symbol not found", "Find", BoxButtons::kOk, BoxIcon::kExclamation,
                           false);
                break;
            }
            case Opened::kModalDialog:
                driver->AnswerNextWith([&] { driver->Key(key); });
                EXPECT_EQ(RunDialog(kFieldDialog, main.top, EndOnButton, 0),
                          key == kKeyEnter ? kIdOk : kIdCancel);
                break;
            }
            driver->Pump();
            EXPECT_EQ(driver->XFocusWindow(), back);
            EXPECT_EQ(GetActiveWindow(), back);
            EXPECT_EQ(GetFocus(), control);
            if (opened == Opened::kBoxOverADialog) {
                // Escape now reaches the find dialog and closes it, and the keys go on to the frame.
                driver->Key(kKeyEscape);
                driver->Pump();
                EXPECT_FALSE(IsWindow(back));
                EXPECT_EQ(driver->XFocusWindow(), main.top);
                EXPECT_EQ(GetFocus(), main.list);
            }
            driver->Key(kKeyDown);
            EXPECT_EQ(ListCurrent(main.list), 1);
            DestroyWindow(main.top);
        }
}

// A window of its own (no owner) that is hidden while it has the keys hands them to the topmost
// window still shown, to the control that had the focus there; none goes to a hidden window.
TEST_F(Focus, AHiddenWindowOfItsOwnHandsTheKeysToTheTopmostShownOne) {
    Pair a = MakeWindow("A", 10);
    Pair b = MakeWindow("B", 400);
    Pair c = MakeWindow("C", 700);
    SetFocus(b.edit);
    SetFocus(c.list);
    driver->Pump();
    ASSERT_EQ(GetActiveWindow(), c.top);
    // B was raised after A: it is the topmost one left.
    RaiseWindow(b.top);
    RaiseWindow(c.top);
    ShowWindow(c.top, Show::kHide);
    driver->Pump();
    EXPECT_EQ(GetActiveWindow(), b.top);
    EXPECT_EQ(GetFocus(), b.edit);
    ShowWindow(b.top, Show::kHide);
    driver->Pump();
    EXPECT_EQ(GetActiveWindow(), a.top);
    EXPECT_EQ(GetFocus(), a.list);
    driver->Key(kKeyDown);
    EXPECT_EQ(ListCurrent(a.list), 1);
    // The last one shown hidden: nothing holds the keys.
    ShowWindow(a.top, Show::kHide);
    driver->Pump();
    EXPECT_EQ(GetFocus(), Handle{0});
    EXPECT_EQ(GetActiveWindow(), Handle{0});
}

// Each top-level window keeps its own focused control: when the X focus moves to another window
// (the window manager, a click on its frame), keys go to that window's control.
TEST_F(Focus, KeysGoToTheWindowThatHoldsTheXFocus) {
    Pair a = MakeWindow("A", 10);
    Pair b = MakeWindow("B", 400);
    SetFocus(b.edit);
    driver->Pump();
    driver->XFocus(a.top);
    EXPECT_EQ(GetActiveWindow(), a.top);
    EXPECT_EQ(GetFocus(), a.list);
    driver->Key(kKeyDown);
    EXPECT_EQ(ListCurrent(a.list), 1);
    driver->XFocus(b.top);
    EXPECT_EQ(GetFocus(), b.edit);
    // A key the server delivers to a window without telling of the focus first (xdotool's
    // windowfocus) goes to that window's control too.
    driver->KeyTo(a.top, kKeyDown);
    EXPECT_EQ(GetFocus(), a.list);
    EXPECT_EQ(ListCurrent(a.list), 2);
    EXPECT_EQ(ListCurrent(b.list), 0);
}

// Alt+F6 takes the keys from a window left open beside another (a properties window beside its
// frame) to the program's next shown window, and on round to the first; Shift+Alt+F6 goes back.
// Each window's control that had the keys gets them again. Where no window manager offers a key for
// it, this is the user's way between the program's windows.
TEST_F(Focus, AltF6TakesTheKeysToTheProgramsNextWindow) {
    Pair a = MakeWindow("A", 10);
    Pair b = MakeWindow("B", 400);
    Handle owned = MakeOwned(b.top, "Properties");
    Handle hidden = MakeTop(RectXYWH(20, 20, 100, 100), "Hidden");
    ShowWindow(hidden, Show::kHide);
    SetFocus(a.edit);
    driver->XFocus(a.top);
    driver->Pump();
    struct Step {
        int modifiers;
        Handle active;
    } steps[] = {{kModAlt, b.top}, {kModAlt, owned}, {kModAlt, a.top}, {kModAlt | kModShift, owned}};
    for (const Step &step : steps) {
        driver->Key(kKeyF1 + 5, step.modifiers);
        driver->Pump();
        EXPECT_EQ(GetActiveWindow(), step.active) << GetText(step.active);
        EXPECT_EQ(backend->Focused(), Sys().Find(step.active)->surface);
    }
    driver->Key(kKeyF1 + 5, kModAlt);
    EXPECT_EQ(GetFocus(), a.edit) << "the window's own control gets the keys back";
}

// A box answered while its window is busy (disabled during a long piece of work that asked a
// question, as an import asks whether a file is a trace of make): the server's keys go at once to
// that window, not to the box that is gone, so that what the user types during the work is read
// there once the window is free again, whether the box was destroyed or hidden. A key the server
// delivered to a window gone before it was read goes to the window that holds the keys then.
TEST_F(Focus, KeysTypedWhileTheWindowIsBusyAfterABoxAreReadThereOnceItIsFree) {
    for (bool lateKey : {false, true}) {
        SCOPED_TRACE(lateKey ? "typed into the box that went" : "typed after the box went");
        Pair main = MakeWindow("Main", 10);
        ASSERT_EQ(driver->XFocusWindow(), main.top);
        EnableWindow(main.top, false);
        SurfaceId boxSurface = 0;
        driver->AnswerNextWith([&] {
            boxSurface = backend->Focused();
            driver->Key(kKeyEnter);
        });
        MessageBox(main.top, "Import a project?", "PWB Make", BoxButtons::kYesNo, BoxIcon::kQuestion, false);
        ASSERT_NE(boxSurface, SurfaceOf(main.top));
        // Still busy: the keys typed now go where the server's focus is.
        EXPECT_EQ(driver->XFocusWindow(), main.top);
        InputEvent typed;
        typed.type = InputEvent::kKeyDown;
        typed.key = kKeyDown;
        typed.surface = lateKey ? boxSurface : backend->Focused();
        // With none of the program's windows holding the focus, the server gives the key to none.
        if (typed.surface) {
            backend->Feed(typed);
            typed.type = InputEvent::kKeyUp;
            backend->Feed(typed);
        }
        // The work ends: the window is enabled and takes the keys back.
        EnableWindow(main.top, true);
        SetActiveWindow(main.top);
        driver->Pump();
        EXPECT_EQ(ListCurrent(main.list), 1) << "the key typed during the work was lost";
        DestroyWindow(main.top);
    }
}

} // namespace
} // namespace wsys::testing
