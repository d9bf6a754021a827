// The element layer on the headless window system: GuiElement over one control of every subkind,
// menu tables, the making of a kind's window and the managers' lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "debugger/gui/tests/guifixture.h"
#include "debugger/windows/tests/testkind.h"

namespace {

using namespace wsys;

// Keeps one window with a control for every element index. Build fills it with known contents,
// Snapshot writes down what is visible, and Changed compares two snapshots, so a test can tell
// both what an operation did and that it did nothing else.
class ElementTest : public GuiTest {
  protected:
    void TearDown() override {
        // The window kind has to go before the base fixture takes down the application it lives
        // in.
        ui.reset();
        GuiTest::TearDown();
    }
    // A fresh test kind with contents in every control.
    void Build() {
        ui = std::make_unique<TestKindUI>();
        ASSERT_EQ(ui->BuildLayout(WindowOptions()), 1);
        ui->edit->SetText("abc");
        std::vector<std::string> rows;
        // Twenty rows leave room to scroll: SetTopItem(5) and the selection of row 15 need rows
        // beyond the visible ones.
        for (int i = 0; i < 20; ++i)
            rows.push_back("item " + std::to_string(i));
        std::vector<const char *> texts;
        for (auto &r : rows)
            texts.push_back(r.c_str());
        ui->list->SetItems(texts.data(), static_cast<int>(texts.size()));
        const char *lines[] = {"int x;\n", "x = 1;\n"};
        ui->source->SetLines(lines, 2);
        // The pane gets 30 lines, "first line" and 29 times "more". Later tests count on this
        // number when they address a line by its index.
        for (int i = 0; i < 30; ++i)
            ui->pane->AppendText(i == 0 ? "first line\n" : "more\n", 0);
        ui->pane->ScrollToTop();
        ui->entry->SetText("go");
        // Drop-downs count from 1, so this chooses the first item, "red". SelectText("green") can
        // then be seen to move the choice.
        ui->combo->SelectItem(1);
        ui->window->SetMessageText("note");
        ui->window->SetStatusText("ready", 0, 1);
        driver->Pump();
    }
    // What a user can see of the window, one fact per line.
    std::string Snapshot() {
        // The dump is followed by facts read from the controls directly: the source selection, the
        // scroll position, whole texts and the number of modal dialogs. Each fact must stay on one
        // line, since Changed compares line by line.
        std::ostringstream out;
        out << driver->Dump(ui->window->handle);
        int start = 0, end = 0;
        TextGetSelection(ui->source->handle, &start, &end);
        out << "source selection " << start << "-" << end << "\n";
        out << "pane top " << TextFirstVisibleLine(ui->pane->handle) << "\n";
        out << "pane text '" << OneLine(TextGet(ui->pane->handle)) << "'\n";
        out << "source text '" << OneLine(TextGet(ui->source->handle)) << "'\n";
        // The combo hands out a C string that the caller must free, and it may be null, which is
        // written as an empty text.
        char *shown = ui->combo->GetText();
        out << "combo text '" << (shown ? shown : "") << "'\n";
        std::free(shown);
        out << "modals " << backend->Modals().size() << "\n";
        return out.str();
    }
    // A pane's text on one line, its line breaks as '|'.
    static std::string OneLine(std::string text) {
        // The search goes on from the place just replaced, so line breaks in a row are all found:
        // "a\r\n\r\nb" becomes "a||b".
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.replace(at, 2, "|");
        return text;
    }
    // The lines of after that before does not have.
    static std::string Changed(const std::string &before, const std::string &after) {
        // A multiset, so that equal lines are paired off one against one: a line present once
        // before and twice after is reported once. Lines that only disappeared are not reported,
        // so an effect has to be recognised by a line that is new or altered, as when "rows 20"
        // turns into "rows 21".
        std::multiset<std::string> old;
        std::istringstream b(before), a(after);
        for (std::string line; std::getline(b, line);)
            old.insert(line);
        std::string changed;
        for (std::string line; std::getline(a, line);) {
            auto found = old.find(line);
            if (found != old.end())
                old.erase(found);
            else
                changed += line + "\n";
        }
        return changed;
    }

    // Null until Build has run.
    std::unique_ptr<TestKindUI> ui;
};

std::string Opt(const std::optional<std::string> &text) { return text ? *text : "(none)"; }

// Runs each operation on every index from 0 to 21. An index listed in effects must show the texts
// given there; any other must answer none and leave the snapshot unchanged. A new operation needs
// a row here, and a new effect of an old one needs an entry under its index, or the test fails.
TEST_F(ElementTest, EveryOperationActsOnItsSubkindsAndLeavesEveryOtherElementAlone) {
    struct Op {
        const char *name;
        std::function<std::string(GuiElement &)> run;
        std::string none;                                // the answer of an element it does not act on
        std::map<int, std::vector<std::string>> effects; // index: texts the changes (or the answer) show
    };
    const char *twoLines[] = {"l1", "l2"};
    const char *twoItems[] = {"x", "y"};
    const std::vector<Op> ops = {
        {"SetText",
         [](GuiElement &e) {
             // Menu labels keep a marked mnemonic: "Deep &one" turns into "Hell&o", as the new
             // text has an o too, while "&Trace" turns into "&Hello", which has no T. For the
             // source view (13) it is the caption that changes, and the pane (17) gets the text
             // added at its end.
             e.SetText("Hello", 0);
             return std::string();
         },
         "",
         {{1, {"window 'Hello'"}},
          {2, {"-1:'Hello'"}},
          {3, {":'Hello' -1:"}},
          {4, {"edit 101", "'Hello'"}},
          {5, {"static 102", "'Hello'"}},
          {7, {"group", "'Hello'"}},
          {11, {"10001 '&Hello'"}},
          {12, {"'Hello'"}},
          {13, {"group", "'Hello'"}},
          {17, {"more|Hello'"}},
          {18, {"'Hello'"}},
          {20, {"10004 'Hell&o'"}}}},
        {"Clear",
         [](GuiElement &e) {
             // What is emptied depends on the control: the list (7) loses its rows, the combo (12)
             // only its shown text, and the source view (13) its text but not its caption.
             // Removing the combo's items takes ClearItems, which in turn leaves the list alone.
             e.Clear();
             return std::string();
         },
         "",
         {{1, {"window ''"}},
          {2, {"-1:''"}},
          {3, {":'' -1:"}},
          {4, {"edit 101", "''"}},
          {5, {"static 102", "''"}},
          {7, {"rows 0"}},
          {12, {"combo text ''"}},
          {13, {"source text ''"}},
          {17, {"pane text ''"}},
          {18, {"edit", "''"}}}},
        {"AddItem",
         [](GuiElement &e) {
             e.AddItem("delta");
             return std::string();
         },
         "",
         {{7, {"rows 21"}}, {12, {"items 3"}}}},
        {"SetItems",
         [&](GuiElement &e) {
             // Through the element, SetItems adds to what the list has: 20 rows and 2 more give
             // "rows 22".
             e.SetItems(twoItems, 2);
             return std::string();
         },
         "",
         {{7, {"rows 22"}}}},
        {"ClearItems",
         [](GuiElement &e) {
             e.ClearItems();
             return std::string();
         },
         "",
         {{12, {"items 0"}}}},
        {"GetText", [](GuiElement &e) { return Opt(e.GetText()); }, "(none)", {{12, {"red"}}, {18, {"go"}}}},
        {"GetEditText",
         [](GuiElement &e) {
             // The buffer starts empty, so an element that writes nothing into it answers the
             // empty text expected in none.
             char buffer[80] = "";
             e.GetEditText(buffer);
             return std::string(buffer);
         },
         "",
         {{4, {"abc"}}}},
        {"GetItem", [](GuiElement &e) { return Opt(e.GetItem(1)); }, "(none)", {{7, {"item 1"}}}},
        {"SelectItem",
         [](GuiElement &e) {
             // The same number means different rows: the drop-down (6) counts from 1, so 2 shows
             // as "current 1", while the list (7) counts from 0 and shows "selected 2".
             e.SelectItem(2, 0);
             return std::string();
         },
         "",
         {{6, {"current 1"}}, {7, {"selected 2"}}}},
        {"GetSelection",
         [](GuiElement &e) {
             // Every index must answer a selection object, even one without a list, so the count
             // is read without a null check. No row is selected at this point, which makes the
             // list answer 0 like the rest.
             GwListSelection *s = e.GetSelection();
             return std::to_string(s->count);
         },
         "0",
         {}},
        {"SelectText",
         [](GuiElement &e) {
             e.SelectText("green");
             return std::string();
         },
         "",
         {{6, {"current 1"}}, {12, {"current 1"}}}},
        {"SelectItemByText",
         [](GuiElement &e) {
             e.SelectItemByText("item 3");
             return std::string();
         },
         "",
         {{7, {"selected 3"}}}},
        {"SetTopItem",
         [](GuiElement &e) {
             e.SetTopItem(5);
             return std::string();
         },
         "",
         {{7, {"top 5"}}}},
        {"GetScrollPosition",
         [](GuiElement &e) { return std::to_string(e.GetScrollPosition()); },
         "-1",
         {{7, {"0"}}}},
        {"ScrollTo",
         [](GuiElement &e) {
             e.ScrollTo(2);
             return std::string();
         },
         "",
         {{7, {"list", "top"}}, {17, {"pane top"}}}},
        {"AppendLines",
         [&](GuiElement &e) {
             e.AppendLines(twoLines, 2, 0);
             return std::string();
         },
         "",
         {{17, {"more|l1|l2|'"}}}},
        {"GetLine",
         [](GuiElement &e) {
             // Lines count from 1, so 1 is "first line". The number in front is the return value,
             // 1 for a line delivered and 0 for an element that has none.
             char buffer[kElementLineSize] = "";
             int got = e.GetLine(buffer, 1);
             return std::to_string(got) + " " + buffer;
         },
         "0 ",
         {{17, {"1 first line"}}}},
        {"ClearSelection",
         [](GuiElement &e) {
             // The source selection set before the loop, 0 to 3, collapses to its end and not to
             // its start, hence "3-3".
             e.ClearSelection();
             return std::string();
         },
         "",
         {{13, {"source selection 3-3"}}}},
        {"SetSensitive",
         [](GuiElement &e) {
             // Elements 16 and 19 each stand for a button together with a menu item, so one call
             // has to grey both, for instance button 105 and item 10002.
             e.SetSensitive(0);
             return std::string();
         },
         "",
         {{4, {"edit 101", "disabled"}},
          {5, {"static 102", "disabled"}},
          {6, {"disabled"}},
          {7, {"list", "disabled"}},
          {11, {"10001 '&Trace' grey"}},
          {12, {"combo 104", "disabled"}},
          {13, {"disabled"}},
          {16, {"button 105", "disabled", "10002 '&Run' grey"}},
          {17, {"text", "disabled"}},
          {18, {"edit", "disabled"}},
          {19, {"button 302", "disabled", "10006 '&Step' grey"}},
          {20, {"10004 'Deep &one' grey"}}}},
        {"SetToggle",
         [](GuiElement &e) {
             e.SetToggle(1);
             return std::string();
         },
         "",
         {{11, {"10001 '&Trace' checked"}}, {20, {"10004 'Deep &one' checked"}}}},
        {"IsSensitive", [](GuiElement &e) { return std::to_string(e.IsSensitive()); }, "1", {}},
        {"ShowDialog",
         [this](GuiElement &e) {
             // A dialog uses up one queued answer, while an element without a dialog leaves it
             // waiting. Queuing only when none is left keeps exactly one ready and stops them from
             // piling up over the 22 indices.
             if (backend->QueuedAnswers() == 0)
                 driver->AnswerNext(kIdCancel);
             return std::to_string(e.ShowDialog("init"));
         },
         "0",
         {{8, {"modals 1"}}, {9, {"modals 2"}}, {10, {"modals 3"}}, {14, {"modals 4"}}, {15, {"modals 5"}}}},
    };
    for (const Op &op : ops) {
        Build();
        // The source view and the pane with a selection, for the operations that read or clear it.
        TextSetSelection(ui->source->handle, 0, 3);
        TextSetSelection(ui->pane->handle, 0, 5);
        // The indices run one past the used range at both ends, since 0 and 21 have no effects.
        // They share one window, so changes add up: the dialogs at 8, 9, 10, 14 and 15 show
        // "modals 1" to "modals 5". That is why the snapshot before is taken anew for each index.
        for (int index = 0; index <= 21; ++index) {
            std::string before = Snapshot();
            std::string answer = op.run(ui->MapElement(index));
            driver->Pump();
            std::string changed = Changed(before, Snapshot());
            auto effect = op.effects.find(index);
            if (effect == op.effects.end()) {
                EXPECT_EQ(changed, "") << op.name << " on element " << index;
                EXPECT_EQ(answer, op.none) << op.name << " on element " << index;
                continue;
            }
            // A text may be found in the answer or in the changed lines, so readers such as
            // GetText and writers such as SetText share one table.
            for (const std::string &text : effect->second)
                EXPECT_NE((answer + "\n" + changed).find(text), std::string::npos)
                    << op.name << " on element " << index << " shows no " << text << " in:\n"
                    << answer << "\n"
                    << changed;
        }
        // The window goes first, then the application is shut down and started again, so no change
        // made by one operation reaches the next. The last Start also leaves a running application
        // for TearDown.
        ui.reset();
        gwApplication.Shutdown();
        Start();
    }
}

TEST_F(ElementTest, TheDocumentedEdgesOfTheOperations) {
    Build();
    // The source view's caption changes, not its text.
    std::string text = TextGet(ui->source->handle);
    ui->MapElement(13).SetText("Caption", 0);
    EXPECT_NE(driver->Dump(ui->window->handle).find("'Caption'"), std::string::npos);
    EXPECT_EQ(TextGet(ui->source->handle), text);
    // A list keeps its first visible row when an item out of sight is selected.
    ui->MapElement(7).SelectItem(15, 0);
    EXPECT_EQ(ListTop(ui->list->handle), 0);
    // The row out of sight is selected all the same; only the scroll position stayed where it was.
    GwListSelection *selection = ui->MapElement(7).GetSelection();
    ASSERT_EQ(selection->count, 1);
    EXPECT_EQ(selection->indices[0], 15);
    // The drop-downs count from 1: item 1 of the labelled one is its first.
    ui->MapElement(6).SelectItem(1, 0);
    EXPECT_NE(driver->Dump(ui->window->handle).find("current 0"), std::string::npos);
    // A menu item's enabled state; 1 for anything else.
    ui->MapElement(11).SetSensitive(0);
    EXPECT_EQ(ui->MapElement(11).IsSensitive(), 0);
    EXPECT_EQ(ui->MapElement(4).IsSensitive(), 1);
    EXPECT_EQ(ui->MapElement(99).IsSensitive(), 1);
    // The selected part of the pane's caret line, and of the source view.
    TextSetSelection(ui->pane->handle, 6, 10);
    // The pane begins with "first line", where characters 6 up to but not including 10 spell
    // "line".
    EXPECT_EQ(Opt(ui->MapElement(17).TakeSelectedText()), "line");
    std::string copied;
    ui->MapElement(17).CopySelectedText(copied);
    EXPECT_EQ(copied, "line");
    TextSetSelection(ui->source->handle, 4, 5);
    EXPECT_EQ(Opt(ui->MapElement(13).TakeSelectedText()), "x");
    TextSetSelection(ui->source->handle, 0, 0);
    // An empty selection answers no text at all, not an empty string.
    EXPECT_EQ(Opt(ui->MapElement(13).TakeSelectedText()), "(none)");
    // A prompt takes its prompt line and initial text; ShowDialog's text replaces the initial text.
    ui->MapElement(10).SetPrompt("first", "Why?");
    EXPECT_EQ(ui->prompt->prompt, "Why?");
    EXPECT_EQ(ui->prompt->defaultText, "first");
    driver->AnswerNext(kIdCancel);
    ui->MapElement(10).ShowDialog("second");
    // The text handed to ShowDialog stays as the default even though the dialog was cancelled.
    EXPECT_EQ(ui->prompt->defaultText, "second");
    // The message dialog's answer.
    driver->AnswerNext(kIdYes);
    // The answer kIdYes, queued above, must come back as kGwAccepted.
    ui->message->buttons = 20;
    EXPECT_EQ(ui->MapElement(15).ShowDialog(), kGwAccepted);
    // Rich text modes other than 1 and 2 append as 0.
    ui->MapElement(17).SetText("tail", 7);
    EXPECT_NE(TextGet(ui->pane->handle).find("more\r\ntail"), std::string::npos);
    // A line longer than 127 characters is cut.
    ui->MapElement(17).SetText(("\n" + std::string(300, 'z')).c_str(), 0);
    // The buffer is larger than a line and full of '#', so a missing terminator after the 127
    // characters would show as trailing '#' in the comparison.
    char buffer[kElementLineSize + 8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ui->MapElement(17).GetLine(buffer, 32), 1);
    EXPECT_EQ(std::string(buffer), std::string(127, 'z'));
}

TEST_F(ElementTest, MenuRowsBecomeTheBarWithMarkedMnemonicsTogglesAndACascade) {
    Build();
    std::string dump = driver->Dump(ui->window->handle);
    // Cuts the menu's part out of the dump, from its heading up to the status line, so that
    // changes to the controls do not disturb this comparison.
    std::string menu = dump.substr(dump.find("menu\n"), dump.find("  status") - dump.find("menu\n"));
    EXPECT_EQ(menu, "menu\n"
                    "  '&File'\n"
                    "    10001 '&Trace'\n"
                    "    10002 '&Run'\n"
                    "    ---\n"
                    "    '&More'\n"
                    "      10004 'Deep &one'\n"
                    "      10005 'Deep t&wo'\n"
                    "    ---\n"
                    "    10006 '&Step'\n");
    testMenuCalls.clear();
    // One item from each level or kind: a toggle, an entry of the cascade and a plain command.
    // Every choice must reach the same callback with the window's id and the item's number.
    for (int item : {kTestTrace, kTestDeepTwo, kTestStep})
        ASSERT_TRUE(driver->ChooseMenu(ui->window->handle, item));
    std::string id = std::to_string(ui->window->id);
    EXPECT_EQ(testMenuCalls, (std::vector<std::string>{id + " 10001", id + " 10005", id + " 10006"}));
    EXPECT_NE(driver->Dump(ui->window->handle).find("10001 '&Trace' checked"), std::string::npos);

    // Popup rows: the one whose mnemonic is not a blank shows checked; the chosen one calls back.
    static constexpr MenuItemDef popup[] = {
        {20001, "Shown", '1', kMenuToggle, TestMenuCB, 0, "checked"},
        {20002, "Hidden", kNoMnemonic, kMenuToggle, TestMenuCB, 0, "not checked"},
        {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr},
        {20003, "Plain", kNoMnemonic, kMenuCommand, TestMenuCB, 0, "a command"},
        {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    };
    testMenuCalls.clear();
    // The popup takes its choice from the queued answer, so this has to come before ShowPopupMenu.
    driver->AnswerNext(20003);
    ShowPopupMenu(ui->window, 10, 10, popup);
    driver->Pump();
    // Three items and the separator are counted, the closing row is not. The separator takes
    // position 2, which puts "Plain" at 3.
    ASSERT_EQ(ui->window->popupEntries.count, 4);
    EXPECT_TRUE(GetMenuEntry(ui->window->popupMenu.handle, 0).checked);
    EXPECT_FALSE(GetMenuEntry(ui->window->popupMenu.handle, 1).checked);
    EXPECT_EQ(GetMenuEntry(ui->window->popupMenu.handle, 3).label, "Plain");
    EXPECT_EQ(testMenuCalls, std::vector<std::string>{id + " 20003"});
}

TEST_F(ElementTest, TheLayoutMakesTheControlsInOrderAndNoWindowWhenTheSystemRefusesIt) {
    WindowOptions settings;
    settings.x = 30;
    settings.y = 40;
    // The window comes out 50 pixels narrower than asked, 450 for 500, unless its controls need
    // more. The height of 520 is taken as it is.
    settings.width = 500;
    settings.height = 520;
    // Read before the build, to compare with the id the window gets.
    int next = gwWindowManager.nextId;
    TestKindUI made;
    ASSERT_EQ(made.BuildLayout(settings), 1);
    EXPECT_EQ(made.window->id, next) << "the window's id is the one drawn first";
    EXPECT_EQ(made.created,
              (std::vector<std::string>{"form", "edit", "static", "choice", "combo", "button", "list",
                                        "source", "pane", "entry", "row", "manage", "dialogs"}));
    // As asked, or as wide as its layout needs.
    EXPECT_EQ(GetWindowRect(made.window->handle),
              RectXYWH(30, 40, std::max(450, GetMinimumSize(made.window->handle).x), 520));
    EXPECT_EQ(gwWindowManager.Find(made.window->id), made.window);

    // A refused build must answer 0, leave its window null and add nothing to the window list. The
    // refusal is lifted again before the next layout is made.
    int windows = gwWindowManager.windowList.count;
    backend->RefuseSurfaces(true);
    TestKindUI refused;
    EXPECT_EQ(refused.BuildLayout(settings), 0);
    EXPECT_EQ(refused.window, nullptr);
    EXPECT_EQ(gwWindowManager.windowList.count, windows);
    backend->RefuseSurfaces(false);
    // Ids are never reused.
    TestKindUI after;
    ASSERT_EQ(after.BuildLayout(WindowOptions()), 1);
    EXPECT_GT(after.window->id, next + 1);
}

// A window of a test kind and the manager of that kind.
class EventLikeWindow : public DebuggerWindow {
  public:
    // The manager finds windows by the number in id, so it has to be the one of the wrapped
    // GwWindow.
    explicit EventLikeWindow(GwWindow *w) {
        window = w;
        id = w->id;
    }
    int GetKind() override { return kKindEvent; }
};

TEST_F(ElementTest, TheLookupAnswersOnlyTheKindsOwnWindowsAndComplainsOnceWhenAsked) {
    WindowManagerOf<EventLikeWindow> events(kKindEvent, "EventManager", "Event");
    // Holds windows of the same class as the other manager, and these report kKindEvent too. Only
    // the manager that adopted a window tells them apart, which is what the lookups below depend
    // on.
    WindowManagerOf<EventLikeWindow> variables(kKindVariable, "VarManager", "Var", 400, 300);
    EXPECT_EQ(variables.defaults.width, 400);
    EXPECT_EQ(variables.defaults.height, 300);
    auto *mine = new EventLikeWindow(MakeWindow(300, 200));
    events.Adopt(mine);
    auto *other = new EventLikeWindow(MakeWindow(300, 200));
    variables.Adopt(other);

    EXPECT_EQ(events.Lookup(mine->id, 1), mine);
    // With 0 as the second argument an unknown id answers null quietly; with 1 it also shows the
    // error box.
    EXPECT_EQ(events.Lookup(other->id, 0), nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    // The box needs an answer waiting before the lookup that shows it.
    driver->AnswerNext(kIdOk);
    EXPECT_EQ(events.Lookup(other->id, 1), nullptr);
    // The message is built from the names given to the constructor: "EventManager" and "Event"
    // make "EventManager::GetEventWindow".
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{"Error Message: ERROR in EventManager::GetEventWindow - unknown Id " +
                                       std::to_string(other->id) + "\n"});
    driver->AnswerNext(kIdOk);
    // CallbackWindow complains without being asked to, and names the callback in place of the
    // manager.
    EXPECT_EQ(CallbackWindow(events, "EventFileMenuCB", 4242), nullptr);
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{"Error Message: ERROR in EventFileMenuCB - unknown Id 4242\n"});
    EXPECT_EQ(CallbackWindow(events, "EventFileMenuCB", mine->id), mine);
}

} // namespace
