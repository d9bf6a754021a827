// Keys typed ahead of a window that opens: the key that opens it (by itself or through a menu), then
// keys for the new window, all typed before the program has read the first. The X server sends them
// all to the window that held the focus when they were typed; those after the opening key belong to
// the window that opens, once it has opened, and none reaches the window it opened from.
#include "fixture.h"

namespace wsys::testing {
namespace {

constexpr int kField = 10;
constexpr int kOpenModeless = 101, kOpenModal = 102, kOpenBox = 103, kOpenPlain = 104;

// The window that opens holds a field preset to ".c" and an OK button; OK (Enter) records the
// field's text.
std::string got;
constexpr DialogItem kItems[] = {
    {kField, DialogControl::kEdit, "", 10, 10, 120, 12, kStyleTabStop},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 10, 30, 50, 14, kStyleTabStop},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 70, 30, 50, 14, kStyleTabStop},
};
constexpr DialogTemplate kTemplate = {"Extensions", "Extensions", 140, 50, "Sans", 8,
                                      kDialogPopup | kDialogCaption,   kItems, 3};

Word Extensions(Handle dialog, MessageType type, Word w, Word) {
    if (type == kMsgInitDialog) {
        SetText(FindChild(dialog, kField), ".c");
        return 1;
    }
    if (type == kMsgCommand && (LowUnsigned(w) == kIdOk || LowUnsigned(w) == kIdCancel)) {
        got = LowUnsigned(w) == kIdOk ? GetText(FindChild(dialog, kField)) : "cancelled";
        EndDialog(dialog, static_cast<int>(LowUnsigned(w)));
        return 1;
    }
    return 0;
}

// A plain top-level window with the same field; Enter in it records the text.
Handle MakePlain(Handle owner) {
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = "Plain";
    spec.owner = owner;
    spec.rect = RectXYWH(100, 100, 300, 200);
    Handle top = CreateWindow(spec);
    WindowSpec field;
    field.windowClass = WindowClass::kEdit;
    field.parent = top;
    field.id = kField;
    field.text = ".c";
    field.rect = RectXYWH(10, 10, 200, 20);
    field.style = kStyleVisible | kStyleTabStop;
    Handle edit = CreateWindow(field);
    SetProcedure(top, [](Handle h, MessageType type, Word w, Word l) -> Word {
        if (type == kMsgSetFocus) {
            SetFocus(FindChild(h, kField));
            return 0;
        }
        return DefaultProcedure(h, type, w, l);
    });
    static Procedure editProcedure;
    editProcedure = SetProcedure(edit, [](Handle h, MessageType type, Word w, Word l) -> Word {
        if (type == kMsgKeyDown && w == kKeyEnter) {
            got = GetText(h);
            return 0;
        }
        return CallProcedure(editProcedure, h, type, w, l);
    });
    ShowWindow(top, Show::kShow);
    return top;
}

class TypeAhead : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        got.clear();
        // The program hears of the X focus by a focus-in behind the input read before, as from a
        // server.
        backend->TellFocus(true);
        main = MakeTop(RectXYWH(10, 20, 500, 400), "Main");
        Handle bar = CreateMenuBar();
        Handle file = CreatePopupMenu();
        AppendMenuItem(file, kOpenModeless, "&Extensions...");
        AppendMenuItem(file, kOpenModal, "&Modal extensions...");
        AppendMenuItem(file, kOpenBox, "&Question...");
        AppendMenuItem(file, kOpenPlain, "&Plain window");
        AppendSubmenu(bar, file, "&File");
        SetWindowMenu(main, bar);
        field = MakeChild(main, WindowClass::kEdit, 1, RectXYWH(10, 30, 200, 20), kStyleTabStop);
        SetText(field, "main");
        react = [this](Handle h, MessageType type, Word w, Word) -> Word {
            if (h != main)
                return 0;
            switch (type == kMsgCommand ? static_cast<int>(LowUnsigned(w)) : 0) {
            case kOpenModeless:
                CreateDialog(kTemplate, main, Extensions, 0);
                return 1;
            case kOpenModal:
                RunDialog(kTemplate, main, Extensions, 0);
                return 1;
            case kOpenBox:
                got = "answer " + std::to_string(MessageBox(main, "Go on?", "Question", BoxButtons::kOkCancel,
                                                            BoxIcon::kQuestion, false));
                return 1;
            case kOpenPlain:
                MakePlain(main);
                return 1;
            default:
                return 0;
            }
        };
        SetActiveWindow(main);
        SetFocus(field);
        driver->Pump();
    }

    // Keys typed before the program reads any of them: the server sends each to the surface that
    // holds the X focus as it is typed, the main window's.
    struct Typed {
        int key, modifiers;
        std::string_view text;
    };
    void TypeAtOnce(const std::vector<Typed> &keys) {
        const SurfaceId surface = SurfaceOf(main);
        ASSERT_EQ(backend->Focused(), surface);
        for (const Typed &k : keys)
            for (auto type : {InputEvent::kKeyDown, InputEvent::kKeyUp}) {
                InputEvent e;
                e.type = type;
                e.surface = surface;
                e.key = k.key;
                e.modifiers = k.modifiers;
                e.text = type == InputEvent::kKeyDown ? k.text : std::string_view{};
                backend->Feed(e);
            }
        driver->Pump();
    }

    Handle main = 0, field = 0;
};

// Every way of opening a window, each typed at once with what follows for the new window: End and
// Shift+Home select the field's text, the new text replaces it, Enter takes it (or, in the box, Tab
// goes to Cancel and Enter answers it). The main window's field keeps its text.
TEST_F(TypeAhead, KeysTypedAfterTheKeyThatOpensAWindowGoToThatWindow) {
    const std::vector<Typed> edit = {{kKeyEnd, 0, {}},       {kKeyHome, kModShift, {}}, {'X', 0, "x"},
                                     {'Y', kModShift, "Y"}, {kKeyEnter, 0, "\r"}};
    struct Case {
        const char *name;
        std::vector<Typed> open;
        std::vector<Typed> then;
        std::string want;
        bool modal = false; // its modal loop serves the keys typed (not a scripted answer)
    };
    const std::vector<Case> cases = {
        {"a menu entry opens a dialog", {{'F', kModAlt, {}}, {'E', 0, "e"}}, edit, "xY"},
        {"a menu entry opens a modal dialog", {{'F', kModAlt, {}}, {'M', 0, "m"}}, edit, "xY", true},
        {"a menu entry opens a window", {{'F', kModAlt, {}}, {'P', 0, "p"}}, edit, "xY"},
        {"a menu entry opens a box", {{'F', kModAlt, {}}, {'Q', 0, "q"}}, {{kKeyTab, 0, "\t"}, {kKeyEnter, 0, "\r"}},
         "answer 2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Typed> keys = c.open;
        keys.insert(keys.end(), c.then.begin(), c.then.end());
        if (c.modal)
            backend->QueueAnswer({0, [] {}});
        TypeAtOnce(keys);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(GetText(field), "main");
        // Back to the main window for the next case: what opened is closed.
        for (Handle top : GetTopLevelWindows())
            if (top != main && IsVisible(top))
                DestroyWindow(top);
        SetActiveWindow(main);
        SetFocus(field);
        SetText(field, "main");
        driver->Pump();
        ASSERT_EQ(GetFocus(), field);
        got.clear();
    }
}

// Once the new window has the X focus, a key the server sends to another window of the program is
// typed there (a window manager moved the keys, or the user clicked): it goes to that window.
TEST_F(TypeAhead, AKeySentToAnotherWindowAfterTheFocusArrivedGoesThere) {
    TypeAtOnce({{'F', kModAlt, {}}, {'E', 0, "e"}});
    Handle dialog = GetActiveWindow();
    ASSERT_NE(dialog, main);
    ASSERT_EQ(backend->Focused(), SurfaceOf(dialog));
    driver->KeyTo(main, 'Z', 0, "z");
    EXPECT_EQ(GetFocus(), field);
    EXPECT_NE(GetText(field).find('z'), std::string::npos) << GetText(field);
}

} // namespace
} // namespace wsys::testing
