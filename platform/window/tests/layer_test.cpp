// The window layer through the headless backend and the driver.
#include "platform/window/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace wsys {
namespace {

// Like the headless fixture of the control tests, but windows keep their own procedures until a
// test replaces them. Several tests address the surface of their first top-level window as number
// 1, so they must make that window before any other.
class Layer : public ::testing::Test {
  protected:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
    }
    void TearDown() override { StopWindowSystem(); }

    Handle MakeTop(int id, const char *title, Rect rect = RectXYWH(10, 20, 300, 200)) {
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = title;
        spec.rect = rect;
        spec.id = id;
        // The quit style makes the end of this window post kMsgQuit, which the test of closing
        // takes from the queue.
        spec.style = kStyleVisible | kStyleQuitOnDestroy;
        return CreateWindow(spec);
    }
    Handle MakeChild(Handle parent, WindowClass c, int id, const char *text, Rect rect) {
        WindowSpec spec;
        spec.windowClass = c;
        spec.parent = parent;
        spec.id = id;
        spec.text = text;
        spec.rect = rect;
        spec.style = kStyleVisible;
        return CreateWindow(spec);
    }

    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
};

// Messages a test procedure saw.
std::vector<std::string> seen;
// What Recording chains to. There is one slot, so only one window at a time can have Recording,
// and the test must store SetProcedure's result here before any message arrives.
Procedure previous = nullptr;
// Notes six kinds of message and passes every message on, so the window behaves as it would
// without it. A command packs the id in the low half of w and a code in the high half: id 5 with
// code 0 reads "command 5 code 0".
Word Recording(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgCommand)
        seen.push_back("command " + std::to_string(LowUnsigned(w)) + " code " +
                       std::to_string(HighUnsigned(w)));
    if (type == kMsgMenuSelect)
        seen.push_back("select " + std::to_string(LowUnsigned(w)) + (HighUnsigned(w) ? " popup" : ""));
    if (type == kMsgLeftDouble)
        seen.push_back("double");
    if (type == kMsgLeftDown)
        seen.push_back("down");
    if (type == kMsgChar)
        seen.push_back(std::string("char ") + static_cast<char>(w));
    if (type == kMsgSysCommand)
        seen.push_back("syscommand " + std::to_string(w));
    return CallProcedure(previous, h, type, w, l);
}

// The click goes to the button, yet the command is seen by the top-level window, whose procedure
// was replaced.
TEST_F(Layer, AReplacedProcedureAnswersThePreviousOneAndChainsToIt) {
    Handle top = MakeTop(1, "T");
    Handle button = MakeChild(top, WindowClass::kPushButton, 5, "Go", RectXYWH(10, 10, 80, 24));
    seen.clear();
    previous = SetProcedure(top, Recording);
    EXPECT_EQ(previous, DefaultProcedure);
    driver->Click(button);
    EXPECT_EQ(seen, std::vector<std::string>{"command 5 code 0"});
    // A button pressed and released outside does not click.
    seen.clear();
    InputEvent e;
    e.surface = 1;
    e.type = InputEvent::kPress;
    e.button = 1;
    e.at = ClientToScreen(button, {5, 5});
    // Input events use surface coordinates, so the window's origin, 10,20, is taken off the screen
    // point. The button's 5,5 is 25,35 on the screen and 15,15 on the surface, which lies in the
    // button at 10,10 80x24. The press hits it; the release at 250,150 does not.
    e.at = {e.at.x - 10, e.at.y - 20};
    backend->Feed(e);
    e.type = InputEvent::kRelease;
    e.at = {250, 150};
    backend->Feed(e);
    driver->Pump();
    EXPECT_TRUE(seen.empty());
}

// Both limits are inclusive: 500 ms and 4 pixels still make a double click, 501 ms or 5 pixels
// make a second plain press. The double message comes in place of the second "down", not after it.
TEST_F(Layer, DoubleClicksNeedASecondPressWithin500MsAnd4Pixels) {
    Handle top = MakeTop(1, "T");
    previous = SetProcedure(top, Recording);
    struct Case {
        std::uint64_t gap;
        int dx;
        const char *second;
    } cases[] = {{100, 0, "double"}, {500, 4, "double"}, {501, 0, "down"}, {100, 5, "down"}};
    for (const Case &c : cases) {
        seen.clear();
        // Moves the clock well past the last press of the case before, so that the first press
        // here cannot pair with it and become a double click itself.
        backend->Advance(10000);
        InputEvent e;
        e.surface = 1;
        e.button = 1;
        e.at = {50, 50};
        e.time = backend->Now();
        for (auto t : {InputEvent::kPress, InputEvent::kRelease}) {
            e.type = t;
            backend->Feed(e);
        }
        // The gap is set in the event's own time stamp; the backend's clock stands still between
        // the two presses.
        e.time += c.gap;
        e.at.x += c.dx;
        for (auto t : {InputEvent::kPress, InputEvent::kRelease}) {
            e.type = t;
            backend->Feed(e);
        }
        driver->Pump();
        EXPECT_EQ(seen, (std::vector<std::string>{"down", c.second})) << c.gap << " " << c.dx;
    }
}

TEST_F(Layer, PaintIsMadeOnlyWhenNothingElseWaitsAndRecordsChildrenInZOrder) {
    Handle top = MakeTop(1, "T");
    Handle group = MakeChild(top, WindowClass::kGroupBox, 1, "Frame", RectXYWH(0, 0, 200, 100));
    MakeChild(top, WindowClass::kStatic, 2, "Hello", RectXYWH(10, 20, 100, 20));
    // The new windows already need painting when this is posted, yet the posted message is taken
    // first and the paint follows.
    PostMessage(top, kMsgUser);
    WindowMessage m;
    ASSERT_TRUE(TakeMessage(&m));
    EXPECT_EQ(m.type, kMsgUser);
    ASSERT_TRUE(TakeMessage(&m));
    EXPECT_EQ(m.type, kMsgPaint);
    TranslateAndDispatch(m);
    // One paint message for the top-level window covers its children too, so nothing is left in
    // the queue after it.
    EXPECT_FALSE(IsMessagePending());
    const auto *s = backend->GetSurface(1);
    ASSERT_NE(s, nullptr);
    std::string list;
    for (auto &op : s->displayList)
        list += op + "\n";
    // The display list is in drawing order. The group box was made first and lies below, so its
    // caption must come before the text that is drawn over it.
    std::size_t frame = list.find("'Frame'"), hello = list.find("'Hello'");
    EXPECT_NE(frame, std::string::npos);
    EXPECT_NE(hello, std::string::npos);
    EXPECT_LT(frame, hello);
    (void)group;
}

// The windows a paint reached, by id, and each window's own procedure.
std::vector<int> painted;
std::map<Handle, Procedure> ownProcedure;
// Five windows of different classes share this procedure, so the one to chain to is looked up by
// handle. Each window must have its entry in the map, as a missing one would be looked up as null.
// The id is noted before the message is passed on.
Word NotingPaints(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgPaint)
        painted.push_back(GetId(h));
    return CallProcedure(ownProcedure[h], h, type, w, l);
}

// Checks two things after each change: which windows were painted, and that the surface's list
// then equals the list after painting everything. The second catches leftovers and gaps that the
// first would not show.
TEST_F(Layer, AChangedChildIsRepaintedAloneAndTheSurfaceShowsWhatAWholePaintShows) {
    Handle top = MakeTop(1, "T");
    Handle left = MakeChild(top, WindowClass::kStatic, 2, "Left", RectXYWH(10, 10, 100, 20));
    Handle right = MakeChild(top, WindowClass::kStatic, 3, "Right", RectXYWH(150, 10, 100, 20));
    // The group covers x 10 to 250. Inner starts 200 into it, at 210, so only 40 of its 100 pixels
    // show. Left, moved to 10,110, ends at x 110 and does not touch inner, which is why 5 is
    // missing from the cases that move it.
    Handle group = MakeChild(top, WindowClass::kGroupBox, 4, "Group", RectXYWH(10, 100, 240, 80));
    // A child of the group, partly outside it: only what the group shows of it counts.
    Handle inner = MakeChild(group, WindowClass::kStatic, 5, "Inner", RectXYWH(200, 20, 100, 20));
    // All procedures are swapped before the first pump; the ids noted by that first paint are
    // dropped when the first case clears the list.
    for (Handle h : {top, left, right, group, inner})
        ownProcedure[h] = SetProcedure(h, NotingPaints);
    driver->Pump();
    // The cases build on each other and cannot be reordered: the second moves left onto the group,
    // the third moves it off again, and right is gone from the sixth on. Hiding left is expected
    // to paint the same windows as invalidating the whole top: 1, 4 and 5.
    struct Case {
        const char *change;
        std::function<void()> make;
        std::vector<int> painted; // the top's paint is clipped to what changed
    } cases[] = {
        {"a text", [&] { SetText(left, "Changed"); }, {1, 2}},
        {"a move onto the group", [&] { MoveWindow(left, 10, 110, 100, 20); }, {1, 2, 4}},
        {"a move off it: the group shows again where it was", [&] { MoveWindow(left, 10, 40, 100, 20); }, {1, 2, 4}},
        {"a child of a child", [&] { SetText(inner, "Inside"); }, {1, 4, 5}},
        {"two children", [&] { SetText(left, "L"), SetText(right, "R"); }, {1, 2, 3}},
        {"a destroyed child", [&] { DestroyWindow(right); }, {1}},
        {"a child hidden", [&] { ShowWindow(left, Show::kHide); }, {1, 4, 5}},
        {"the window itself", [&] { Invalidate(top); }, {1, 4, 5}},
    };
    for (const Case &c : cases) {
        painted.clear();
        c.make();
        driver->Pump();
        EXPECT_EQ(painted, c.painted) << c.change;
        // A copy, because the full repaint below changes the surface's list.
        std::vector<std::string> partly = backend->GetSurface(1)->displayList;
        Invalidate(top);
        driver->Pump();
        EXPECT_EQ(partly, backend->GetSurface(1)->displayList) << c.change;
    }
}

TEST_F(Layer, CloseDestroysAndATopLevelThatAsksPostsQuit) {
    Handle top = MakeTop(1, "T");
    Handle child = MakeChild(top, WindowClass::kStatic, 2, "x", RectXYWH(0, 0, 10, 10));
    // Sent rather than posted, so both windows are gone when the call returns.
    SendMessage(top, kMsgClose);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    WindowMessage m;
    // The quit is the first message taken: the paint the new windows were waiting for has gone
    // with them.
    ASSERT_TRUE(TakeMessage(&m));
    EXPECT_EQ(m.type, kMsgQuit);
    EXPECT_EQ(m.w, 0);
    EXPECT_EQ(m.window, 0u);
    TranslateAndDispatch(m); // goes to no window and ends nothing
}

// A refused surface makes creation return 0 and leaves no window behind under that id. Once
// surfaces are granted again the same id can be used.
TEST_F(Layer, WhileSurfacesAreRefusedNoTopLevelWindowIsMade) {
    backend->RefuseSurfaces(true);
    EXPECT_EQ(MakeTop(1, "T"), 0u);
    EXPECT_EQ(driver->FindWindow(1), 0u);
    backend->RefuseSurfaces(false);
    Handle top = MakeTop(1, "T");
    ASSERT_NE(top, 0u);
    EXPECT_EQ(driver->FindWindow(1), top);
}

TEST_F(Layer, KeysBecomeKeyAndCharacterMessagesAndAltF4TheSystemClose) {
    Handle top = MakeTop(1, "T");
    previous = SetProcedure(top, Recording);
    // Recording does not note plain key messages, so the list below holds only the characters and
    // the system command that Alt+F4 turned into.
    seen.clear();
    driver->Type("ab");
    driver->Key(kKeyF4, kModAlt);
    EXPECT_EQ(seen, (std::vector<std::string>{"char a", "char b", "syscommand 61536"}));
}

TEST_F(Layer, TheDriversFilterSeesEveryMessageFirstAndKeepsWhatItTakes) {
    Handle top = MakeTop(1, "T");
    previous = SetProcedure(top, Recording);
    seen.clear();
    std::vector<std::uint32_t> filtered;
    // Returning true takes the message away from its window, returning false lets it through. Here
    // 'a' is swallowed and 'b' arrives.
    driver->SetMessageFilter([&](const WindowMessage &m) {
        filtered.push_back(m.type);
        return m.type == kMsgChar && m.w == 'a'; // the filter keeps one character for itself
    });
    driver->Type("ab");
    EXPECT_EQ(seen, (std::vector<std::string>{"char b"}));
    // Key presses pass the filter as well, which seen could not show because Recording does not
    // note them.
    EXPECT_NE(std::find(filtered.begin(), filtered.end(), kMsgKeyDown), filtered.end());
    // With no filter, 'a' reaches the window. seen is not cleared in between, so it follows the
    // "char b" from before.
    driver->SetMessageFilter(nullptr);
    driver->Type("a");
    EXPECT_EQ(seen, (std::vector<std::string>{"char b", "char a"}));
}

TEST_F(Layer, ABoldFontIsTheSameFaceWiderAndSaysSo) {
    Font regular = CreateFont("MS Sans Serif", -12);
    Font bold = CreateFont("MS Sans Serif", -12, true);
    ASSERT_NE(bold, 0u);
    EXPECT_FALSE(FontIsBold(regular));
    EXPECT_TRUE(FontIsBold(bold));
    // The face name is the same for both, so weight has to be asked with FontIsBold.
    EXPECT_EQ(FontFace(bold), FontFace(regular));
    EXPECT_GT(TextWidth(bold, "Find symbol"), TextWidth(regular, "Find symbol"));
    DeleteFont(bold);
    DeleteFont(regular);
    // A deleted font's handle answers false here, although the font was bold.
    EXPECT_FALSE(FontIsBold(bold));
}

TEST_F(Layer, MenusOpenByMouseAndByKeyboardAndPostTheChosenEntry) {
    Handle top = MakeTop(1, "T");
    Handle bar = CreateMenuBar();
    Handle file = CreatePopupMenu();
    AppendMenuItem(file, 10001, "&Open");
    AppendMenuSeparator(file);
    AppendMenuItem(file, 10002, "&Save");
    Handle more = CreatePopupMenu();
    AppendMenuItem(more, 10003, "&Deep");
    AppendSubmenu(file, more, "&More");
    AppendSubmenu(bar, file, "&File");
    SetWindowMenu(top, bar);
    // Entries are addressed through the bar although they sit in a menu below it: the id is
    // searched for down the submenus, so ids should be unique across the whole bar.
    CheckMenuItem(bar, 10002, true);
    EnableMenuItem(bar, 10001, false);
    EXPECT_EQ(driver->Dump(top), "window 'T' 10,20 300x200\n"
                                 "menu\n"
                                 "  '&File'\n"
                                 "    10001 '&Open' grey\n"
                                 "    ---\n"
                                 "    10002 '&Save' checked\n"
                                 "    '&More'\n"
                                 "      10003 '&Deep'\n");
    // Enabled again because the loop below chooses this entry too.
    EnableMenuItem(bar, 10001, true);
    previous = SetProcedure(top, Recording);
    // Each entry is chosen once by mouse and once by keyboard, 10003 through a second level of
    // menu. In all six runs the log starts with the highlight of an entry that opens a popup and
    // ends with the command.
    for (bool keyboard : {false, true})
        for (int id : {10001, 10002, 10003}) {
            seen.clear();
            ASSERT_TRUE(driver->ChooseMenu(top, id, keyboard));
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), "command " + std::to_string(id) + " code 0") << keyboard;
            EXPECT_EQ(seen.front(), "select 0 popup");
        }
    // A press outside the open menus closes them without a command.
    seen.clear();
    driver->Key('F', kModAlt);
    driver->ClickAt(top, {250, 150});
    for (auto &s : seen)
        EXPECT_EQ(s.find("command"), std::string::npos);
    // An open menu holds the mouse grab. Were it kept after closing, later input would still go to
    // the menu.
    EXPECT_EQ(backend->Grabbed(), 0u);
}

// Up and Down in an open menu pass over separators and disabled entries, as the mouse's highlight
// does: the entry they stop on is lit and Return chooses it. Down from the last wraps to the first
// that can be chosen.
TEST_F(Layer, MenuKeysPassOverDisabledEntries) {
    Handle top = MakeTop(1, "T");
    Handle bar = CreateMenuBar();
    Handle file = CreatePopupMenu();
    AppendMenuItem(file, 10001, "&Open");
    AppendMenuItem(file, 10002, "&Close");
    AppendMenuSeparator(file);
    AppendMenuItem(file, 10003, "E&xit");
    AppendMenuItem(file, 10004, "&Last");
    AppendSubmenu(bar, file, "&File");
    SetWindowMenu(top, bar);
    EnableMenuItem(bar, 10002, false);
    EnableMenuItem(bar, 10004, false);
    previous = SetProcedure(top, Recording);
    // The empty key list shows that Alt+F opens the menu with Open lit. From there Down skips
    // Close and the separator to Exit (10003); a second Down skips Last and wraps to Open (10001).
    // Up from Open wraps past Last to Exit.
    struct Case {
        std::vector<int> keys;
        int chosen;
    } cases[] = {{{kKeyDown}, 10003}, {{kKeyDown, kKeyDown}, 10001}, {{kKeyUp}, 10003}, {{}, 10001}};
    for (const Case &c : cases) {
        seen.clear();
        driver->Key('F', kModAlt);
        for (int key : c.keys)
            driver->Key(key);
        driver->Key(kKeyEnter);
        driver->Pump();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), "command " + std::to_string(c.chosen) + " code 0") << ::testing::PrintToString(c.keys);
        EXPECT_EQ(backend->Grabbed(), 0u) << "Return closed the menu";
    }
}

TEST_F(Layer, HeadlessBoxesAreAnsweredByScriptOrCancelledAndRecorded) {
    Handle top = MakeTop(1, "T");
    // A scripted answer serves one box. The second call finds none left, so it is cancelled and
    // counted as unexpected.
    driver->AnswerNext(kIdNo);
    EXPECT_EQ(MessageBox(top, "Sure?", "Q", BoxButtons::kYesNoCancel, BoxIcon::kQuestion, true), kIdNo);
    EXPECT_EQ(MessageBox(top, "Sure?", "Q", BoxButtons::kYesNoCancel, BoxIcon::kQuestion, true), kIdCancel);
    // This box has no Cancel, so the unexpected answer is its OK button.
    EXPECT_EQ(MessageBox(0, "Note", "N", BoxButtons::kOk, BoxIcon::kNone, false), kIdOk);
    ASSERT_EQ(backend->Modals().size(), 3u);
    EXPECT_TRUE(backend->Modals()[0].expected);
    EXPECT_EQ(backend->UnexpectedModals(), 2);
    EXPECT_EQ(backend->Modals()[1].info.title, "Q");
    // A box driven by input runs its modal loop: Enter takes the default button.
    driver->AnswerNextWith([&] { driver->Key(kKeyEnter); });
    EXPECT_EQ(MessageBox(top, "Go?", "Q", BoxButtons::kOkCancel, BoxIcon::kNone, false), kIdOk);
    // The box must leave its owner enabled, or the window would take no more input.
    EXPECT_TRUE(IsEnabled(top));
    // The buttons' mnemonics press them, with Alt or alone; a letter no button has does nothing.
    const struct {
        // Escape follows each key, so Cancel in this table means that the key pressed no button:
        // Control with Y, and Q, which no button has. A mnemonic that worked has already settled
        // the answer before Escape comes.
        int key, modifiers, answer;
    } keys[] = {
        {'N', kModAlt, kIdNo},         {'n', 0, kIdNo},     {'Y', 0, kIdYes},
        {'Y', kModControl, kIdCancel}, {'Q', 0, kIdCancel},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(std::string(1, static_cast<char>(k.key)) + " " + std::to_string(k.modifiers));
        driver->AnswerNextWith([&] {
            driver->Key(k.key, k.modifiers);
            driver->Key(kKeyEscape);
        });
        EXPECT_EQ(MessageBox(top, "Sure?", "Q", BoxButtons::kYesNoCancel, BoxIcon::kNone, false), k.answer);
    }
}

// A box opens with the keys on its first button, drawn as the default one; Tab, Shift+Tab and the
// arrows move them from button to button (round), and Enter or Space presses the button that has them.
TEST_F(Layer, ABoxMovesTheKeysAmongItsButtonsAndEnterPressesTheFocusedOne) {
    Handle top = MakeTop(1, "T");
    const struct {
        // The last key closes the box. focused is the button that has the keys just before it,
        // counting from Yes: Down, Down, Up goes No, Cancel, No. In the last case the focus is on
        // No but Escape still answers Cancel.
        std::vector<std::pair<int, int>> keys; // key, modifiers
        int focused, answer;
    } cases[] = {
        {{{kKeyEnter, 0}}, kIdYes, kIdYes},
        {{{kKeyTab, 0}, {kKeyEnter, 0}}, kIdNo, kIdNo},
        {{{kKeyTab, 0}, {kKeyTab, 0}, {kKeyEnter, 0}}, kIdCancel, kIdCancel},
        {{{kKeyTab, 0}, {kKeyTab, 0}, {kKeyTab, 0}, {kKeyEnter, 0}}, kIdYes, kIdYes},
        {{{kKeyTab, kModShift}, {kKeyEnter, 0}}, kIdCancel, kIdCancel},
        {{{kKeyRight, 0}, {kKeyEnter, 0}}, kIdNo, kIdNo},
        {{{kKeyDown, 0}, {kKeyDown, 0}, {kKeyUp, 0}, {kKeyEnter, 0}}, kIdNo, kIdNo},
        {{{kKeyLeft, 0}, {kKeySpace, 0}}, kIdCancel, kIdCancel},
        {{{kKeyTab, 0}, {kKeyEscape, 0}}, kIdNo, kIdCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "keys " << c.keys.size() << " answer " << c.answer);
        Handle focusedBefore = 0;
        // Stays false unless the lambda runs, so a box that never entered its loop fails the test.
        bool defaultFirst = false;
        driver->AnswerNextWith([&] {
            Handle box = GetActiveWindow();
            Handle yes = FindChild(box, kIdYes);
            defaultFirst = GetFocus() == yes && (GetStyle(yes) & kStyleDefaultButton) &&
                           !(GetStyle(FindChild(box, kIdNo)) & kStyleDefaultButton);
            // Sends all keys but the last. Every case needs at least one key, because back() is
            // used below.
            for (std::size_t i = 0; i + 1 < c.keys.size(); ++i)
                driver->Key(c.keys[i].first, c.keys[i].second);
            // Read while the box is still open, as its buttons are gone after the last key. The id
            // is kept rather than the handle, with 0 for no focus.
            focusedBefore = GetFocus() ? static_cast<Handle>(GetId(GetFocus())) : 0;
            driver->Key(c.keys.back().first, c.keys.back().second);
        });
        EXPECT_EQ(MessageBox(top, "Sure?", "Q", BoxButtons::kYesNoCancel, BoxIcon::kQuestion, false), c.answer);
        EXPECT_TRUE(defaultFirst);
        EXPECT_EQ(focusedBefore, static_cast<Handle>(c.focused));
    }
}

// Escape answers Cancel, the only button of a box, and No in a question of Yes and No alone.
TEST_F(Layer, EscapeAnswersCancelTheOnlyButtonOrNo) {
    Handle top = MakeTop(1, "T");
    const struct {
        BoxButtons buttons;
        int answer;
    } cases[] = {
        {BoxButtons::kOk, kIdOk},
        {BoxButtons::kOkCancel, kIdCancel},
        {BoxButtons::kYesNo, kIdNo},
        {BoxButtons::kYesNoCancel, kIdCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Enter after Escape presses the first button of a box that Escape left open.
        driver->AnswerNextWith([&] {
            // For Yes and No, an Escape without effect would let Enter answer Yes, which differs
            // from the expected No.
            driver->Key(kKeyEscape);
            driver->Key(kKeyEnter);
        });
        EXPECT_EQ(MessageBox(top, "Sure?", "Q", c.buttons, BoxIcon::kQuestion, false), c.answer);
    }
}

TEST_F(Layer, PopupMenusAreTrackedAndAnswered) {
    Handle top = MakeTop(1, "T");
    Handle popup = CreatePopupMenu();
    AppendMenuItem(popup, 7, "Seven");
    AppendMenuItem(popup, 8, "Eight");
    previous = SetProcedure(top, Recording);
    driver->AnswerNext(8);
    seen.clear();
    // The choice comes back twice: as the return value, and as a command to the owner that arrives
    // with the pump.
    EXPECT_EQ(TrackPopupMenu(popup, {100, 100}, top), 8);
    driver->Pump();
    EXPECT_EQ(seen, std::vector<std::string>{"command 8 code 0"});
    EXPECT_EQ(TrackPopupMenu(popup, {100, 100}, top), 0); // unexpected: cancelled
    // Driven by the keyboard through the real loop.
    driver->AnswerNextWith([&] {
        // Two Downs are needed for the second entry, because a tracked popup opens with nothing
        // lit, unlike a bar's menu opened by its letter. With Seven already lit, the second Down
        // would wrap back to it.
        driver->Key(kKeyDown);
        driver->Key(kKeyDown);
        driver->Key(kKeyEnter);
    });
    EXPECT_EQ(TrackPopupMenu(popup, {100, 100}, top), 8);
}

TEST_F(Layer, GlyphsDecodeValidUtf8AndShowOtherBytesAsLatin1) {
    EXPECT_EQ(CountGlyphs("abc"), 3);
    // Two valid two-byte sequences around a "t" make three glyphs. In the next line the same text
    // in Latin-1 is not valid UTF-8, so each byte counts as one.
    EXPECT_EQ(CountGlyphs("\xc3\xa9t\xc3\xa9"), 3);
    EXPECT_EQ(CountGlyphs("\xe9t\xe9"), 3);
    // A byte shown as Latin-1 keeps its value as the code point, so 0xE9 becomes U+00E9.
    EXPECT_EQ(DecodeGlyphs("\xe9"), std::u32string(1, U'\u00e9'));
    EXPECT_EQ(CountGlyphs("\xc0\x80"), 2); // overlong
    EXPECT_EQ(CountGlyphs("\xe2\x82"), 2); // cut short
}

} // namespace
} // namespace wsys
