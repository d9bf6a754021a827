// The variable window on the real engine: the windows' program on a core dump, stopped in h called
// from f called from main. The request log shows the command texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "debugger/windows/variablewindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

// Drives a variable window through the simulated user interface and checks both what its two lists
// show and which commands it sent. A test opens windows through the manager, acts by clicks, keys
// or menu choices, then reads the rows back as plain strings. The request log keeps growing over a
// test, so a test clears it just before the action whose commands it wants to see. Line numbers in
// clicks count the rows as they stand at that moment, so each expansion or collapse shifts those
// below.
class VariableWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // The counter is static and outlives a test. Without the reset the number in a window's
        // title, "Variables[0]", would depend on which tests ran before in the same process.
        VariableWindow::nextNumber = 0;
        LoadWindowsDump();
    }
    // Space, task and program are overwritten whatever the caller passes; other settings go
    // through as given.
    VariableWindow *Open(WindowOptions settings = {}) {
        settings.space = 0;
        settings.task = 0;
        settings.program = 0;
        VariableWindow *window = TheVariableManager()->OpenWindow(settings, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The first column of a name is "+" for a collapsed item, "-" for an expanded one and a blank
    // for one that does not expand. Members carry two dots for each level: rec.in.x shows as "
    // ....x". Each value starts with a blank.
    static std::vector<std::string> Names(VariableWindow *w) { return Items(w->m_UI->names); }
    static std::vector<std::string> Values(VariableWindow *w) { return Items(w->m_UI->values); }
    // A click on a line of the names (0) or values (1) list.
    void Click(VariableWindow *w, int list, int line) {
        GwListSubwindow *l = list == 0 ? w->m_UI->names : w->m_UI->values;
        driver->ClickRow(l->handle, line);
    }
    // The print requests sent since the log was last cleared, without their line ends.
    std::vector<std::string> Prints() {
        std::vector<std::string> prints;
        // Finding the word at position 0 is a prefix test, so a command that merely contains
        // "print" is left out. A text without a line end is kept whole, since substr takes npos as
        // the rest.
        for (const std::string &text : log.texts)
            if (text.rfind("print ", 0) == 0)
                prints.push_back(text.substr(0, text.find('\n')));
        return prints;
    }
    // Compares the whole command, not a part of it: "print \" g\" -r" is not found when only
    // "print \" g\" -r -x" was sent. The decimal case of the formats relies on this.
    bool Printed(const std::string &text) {
        std::vector<std::string> prints = Prints();
        return std::find(prints.begin(), prints.end(), text) != prints.end();
    }
    // GwWindow's names: IsMenuSensitive answers the check mark, GetMenuSensitivity the enabling.
    static bool Checked(VariableWindow *w, int item) { return w->window->IsMenuSensitive(item) != 0; }
    static bool Enabled(VariableWindow *w, int item) { return w->window->GetMenuSensitivity(item) != 0; }
    // The labels of the popup rows (separators as "-").
    static std::vector<std::string> Popup(VariableWindow *w) {
        std::vector<std::string> labels;
        for (const MenuItemDef &row : w->m_UI->PopupRows())
            labels.push_back(row.id == kMenuSeparator ? "-" : row.label);
        return labels;
    }

    RequestLog log;
};

TEST_F(VariableWindowTest, AStructureExpandsIntoItsMembersNamedAsTheCommandsNeedThem) {
    VariableWindow *w = Open();
    // The blanks around the typed name are dropped: the list shows "rec" alone after its marker
    // column.
    w->AddVariable("  rec ");
    EXPECT_EQ(Names(w), std::vector<std::string>{"+  rec"});
    EXPECT_EQ(Values(w), std::vector<std::string>{" {...}"});
    EXPECT_EQ(wsys::GetText(w->window->handle), "Variables[0]");
    Click(w, 0, 0);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"-  rec", "   ..id", "+  ..in"}));
    EXPECT_EQ(Values(w), (std::vector<std::string>{" {...}", " 1", " {...}"}));
    Click(w, 0, 2);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"-  rec", "   ..id", "-  ..in", "   ....x", "   ....y"}));
    log.texts.clear();
    w->Update();
    // The dots are for display only. The command needs the full path, so the row "....x" is read
    // as rec.in.x.
    EXPECT_TRUE(Printed("print \" rec.in.x\" -r")) << ::testing::PrintToString(Prints());
    EXPECT_EQ(Values(w).back(), " 3");

    // A pointer dereferenced: its members are read through "->".
    w->AddVariable("prec");
    ASSERT_EQ(Names(w).back(), "   prec");
    // The expanded rec takes rows 0 to 4, so prec is row 5. The click makes it the current
    // variable, which the menu item works on.
    Click(w, 0, 5);
    EXPECT_TRUE(Enabled(w, kVarDereference));
    log.texts.clear();
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kVarDereference));
    // Five rows of rec, then *prec and its two members, make 8.
    ASSERT_EQ(Names(w).size(), 8u) << ::testing::PrintToString(Names(w));
    EXPECT_EQ(Names(w)[5], "- *prec");
    EXPECT_EQ(Names(w)[6], "   ..id");
    log.texts.clear();
    w->Update();
    EXPECT_TRUE(Printed("print \" prec->id\" -r")) << ::testing::PrintToString(Prints());
    EXPECT_TRUE(Checked(w, kVarDereference));
    EXPECT_FALSE(Checked(w, kVarValue));
    // Value returns to the plain pointer value.
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kVarValue));
    EXPECT_EQ(Names(w).back(), "   prec");
    // Only the start is compared, because the value is an address in the dump.
    EXPECT_EQ(Values(w).back().rfind(" 0x", 0), 0u);
}

// By keys, as desktop trees go: Up and Down move over the lines without expanding or editing what
// they pass, Right expands (and, expanded, goes to the first member), Left collapses (and, collapsed,
// goes to the item the line is a member of); in the values list alike.
TEST_F(VariableWindowTest, UpAndDownMoveRightAndLeftExpandAndCollapse) {
    VariableWindow *w = Open();
    w->AddVariable("rec");
    w->AddVariable("prec");
    // The steps end with rec collapsed and current again, so the pass over the values list starts
    // from the same two rows as the pass over the names.
    for (int list : {0, 1}) {
        SCOPED_TRACE(list);
        GwListSubwindow *l = list == 0 ? w->m_UI->names : w->m_UI->values;
        wsys::SetFocus(l->handle);
        driver->Pump();
        ASSERT_EQ(Names(w), (std::vector<std::string>{"+  rec", "   prec"}));
        // Gives the dotted name without the marker column, or an empty text when no variable is
        // current.
        auto current = [&] { return w->m_Current ? w->m_Current->QualifiedName(kNameDisplay) : std::string(); };
        struct Step {
            int key;
            std::vector<std::string> names;
            const char *current;
        } steps[] = {
            {wsys::kKeyDown, {"+  rec", "   prec"}, "prec"},
            {wsys::kKeyUp, {"+  rec", "   prec"}, "rec"},
            {wsys::kKeyRight, {"-  rec", "   ..id", "+  ..in", "   prec"}, "rec"},
            {wsys::kKeyRight, {"-  rec", "   ..id", "+  ..in", "   prec"}, "..id"},
            {wsys::kKeyDown, {"-  rec", "   ..id", "+  ..in", "   prec"}, "..in"},
            {wsys::kKeyRight, {"-  rec", "   ..id", "-  ..in", "   ....x", "   ....y", "   prec"}, "..in"},
            {wsys::kKeyDown, {"-  rec", "   ..id", "-  ..in", "   ....x", "   ....y", "   prec"}, "....x"},
            {wsys::kKeyLeft, {"-  rec", "   ..id", "-  ..in", "   ....x", "   ....y", "   prec"}, "..in"},
            {wsys::kKeyLeft, {"-  rec", "   ..id", "+  ..in", "   prec"}, "..in"},
            {wsys::kKeyLeft, {"-  rec", "   ..id", "+  ..in", "   prec"}, "rec"},
            {wsys::kKeyLeft, {"+  rec", "   prec"}, "rec"},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.key);
            driver->Key(step.key);
            EXPECT_EQ(Names(w), step.names);
            EXPECT_EQ(current(), step.current);
            // Expanding and collapsing change the rows of both lists, yet the focus has to stay on
            // the list the key went to, or the next key would miss it.
            EXPECT_EQ(wsys::GetFocus(), l->handle);
            // Values passed by keys are not offered for editing.
            wsys::Handle prompt = driver->FindWindow("Enter New Value");
            // The prompt may never have been made or may exist hidden; both count as not offered.
            EXPECT_TRUE(!prompt || !wsys::IsVisible(prompt));
        }
    }
}

TEST_F(VariableWindowTest, AOneLineArrayExpandsIntoItsElementsUpToTheElementCount) {
    VariableWindow *w = Open();
    w->AddVariable("table");
    Click(w, 0, 0);
    // One row for the array itself and 100 for its elements, so row 100 holds element 99.
    ASSERT_EQ(Names(w).size(), 101u);
    EXPECT_EQ(Names(w)[100], "   ..[99]");
    EXPECT_EQ(Values(w)[100], " 297");
    // Array Elements...: digits set the count, an empty text 0, anything else changes nothing.
    const std::pair<const char *, int> cases[] = {{"10", 10}, {"1x", 10}, {"", 0}, {" 7 ", 7}};
    for (const auto &[text, count] : cases) {
        // Set directly, because a click on the collapsed array's name would also expand it.
        w->m_Current = w->m_Variables[0].get();
        // The answer is queued before the menu is chosen, since the dialog opens during that
        // choice. The text is copied into the lambda by an initializer because C++17 does not let
        // a lambda capture a structured binding by name.
        driver->AnswerNextWith([&, text = std::string(text)] {
            EXPECT_EQ(wsys::GetText(driver->DialogControl(15003)), "Number of array elements :");
            driver->TypeInto(15000, text);
            driver->Press(wsys::kIdOk);
        });
        ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kVarArrayElements));
        EXPECT_EQ(w->m_Variables[0]->elementCount, count) << text;
        // The array ends up collapsed in every case, also when the typed text was refused.
        EXPECT_EQ(Names(w), std::vector<std::string>{"+  table"}) << text;
    }
    log.texts.clear();
    Click(w, 0, 0);
    // The row of the array and its 7 elements.
    EXPECT_EQ(Names(w).size(), 8u);
    EXPECT_TRUE(Printed("print \" table\" -e 7")) << ::testing::PrintToString(Prints());
}

TEST_F(VariableWindowTest, FormatsReReadWithTheirOptionAndMoveTheCheckMark) {
    VariableWindow *w = Open();
    w->AddVariable("g");
    Click(w, 0, 0);
    // Decimal is the format a window starts with and adds no option of its own. Coming last, it
    // shows that the mark moves back and that the option of the format before is dropped.
    const std::pair<int, const char *> cases[] = {
        {kVarMenuHex, "print \" g\" -r -x"}, {kVarMenuBinary, "print \" g\" -r -b"},
        {kVarMenuOctal, "print \" g\" -r -o"}, {kVarMenuAscii, "print \" g\" -r -a"},
        {kVarMenuDecimal, "print \" g\" -r"},
    };
    for (const auto &[item, sent] : cases) {
        log.texts.clear();
        ASSERT_TRUE(driver->ChooseMenu(w->window->handle, item));
        EXPECT_TRUE(Printed(sent)) << sent << ::testing::PrintToString(Prints());
        // The five formats exclude each other: exactly the chosen one may be marked.
        for (int each : {kVarMenuHex, kVarMenuDecimal, kVarMenuAscii, kVarMenuBinary, kVarMenuOctal})
            EXPECT_EQ(Checked(w, each), each == item) << sent << " " << each;
    }
    // Rtos View flips its mark.
    EXPECT_TRUE(Checked(w, kVarRtosView));
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kVarRtosView));
    EXPECT_FALSE(Checked(w, kVarRtosView));
}

TEST_F(VariableWindowTest, ValuesAreEditedInPlaceWhereTheyCanBe) {
    VariableWindow *w = Open();
    w->AddVariable("text[0]");
    w->AddVariable("g+1");
    // ASCII: one typed character is assigned as its code.
    Click(w, 0, 0);
    ASSERT_TRUE(driver->ChooseMenu(w->window->handle, kVarMenuAscii));
    std::string initial;
    driver->AnswerNextWith([&] {
        initial = wsys::GetText(driver->DialogControl(15000));
        driver->TypeInto(15000, "A");
        driver->Press(wsys::kIdOk);
    });
    log.texts.clear();
    Click(w, 1, 0);
    // The prompt offers the character without the blank that leads it in the list.
    EXPECT_EQ(initial, "h");
    // The typed "A" goes out as its code, 65, so the command needs no quoted character.
    EXPECT_TRUE(Printed("print \" text[0]=65\"")) << ::testing::PrintToString(Prints());
    EXPECT_EQ(Values(w)[0], " A");
    // An expression is not edited: no prompt opens.
    bool prompted = false;
    // Queued although no dialog is expected: if one opened, this would set the flag and close it
    // instead of leaving the test waiting.
    driver->AnswerNextWith([&] {
        prompted = true;
        driver->Press(wsys::kIdCancel);
    });
    Click(w, 1, 1);
    EXPECT_FALSE(prompted);
    driver->AnswerNext(wsys::kIdCancel); // nothing is left queued for a later dialog
}

TEST_F(VariableWindowTest, UpdateModesDecideWhetherAnUpdateReadsAgain) {
    VariableWindow *first = Open();
    VariableWindow *second = Open();
    ASSERT_NE(first, second);
    for (VariableWindow *w : {first, second})
        w->AddVariable("g");
    const std::string address = first->m_Variables[0]->address;
    ASSERT_EQ(address.rfind("0x", 0), 0u) << address;
    // Changes the target's memory behind the windows. Neither list follows by itself, which is why
    // the first window still shows 0 after the second alone was updated.
    Run("modify " + address + " 41");
    // The id of the second window updates only that one.
    EXPECT_EQ(TheVariableManager()->Update(second->id), 1);
    EXPECT_EQ(Values(second), std::vector<std::string>{" 41"});
    EXPECT_EQ(Values(first), std::vector<std::string>{" 0"});
    // An id that belongs to no window gives 0, where a match gave 1 above.
    EXPECT_EQ(TheVariableManager()->Update(12345), 0);
    // Fixed: an update changes nothing.
    ASSERT_TRUE(driver->ChooseMenu(first->window->handle, kVarFixed));
    EXPECT_TRUE(Checked(first, kVarFixed));
    EXPECT_FALSE(Checked(first, kVarOnEvent));
    log.texts.clear();
    // The id -1 addresses all variable windows; the first one, being Fixed, keeps its old 0
    // although memory holds 41.
    TheVariableManager()->Update(-1);
    EXPECT_EQ(Values(first), std::vector<std::string>{" 0"});
    ASSERT_TRUE(driver->ChooseMenu(first->window->handle, kVarOnEvent));
    TheVariableManager()->Update(-1);
    EXPECT_EQ(Values(first), std::vector<std::string>{" 41"});
    // Options with update mode 1 make the window Fixed; any other mode, or none, On Event.
    const std::pair<int, int> modes[] = {{1, kVarUpdateFixed}, {2, kVarUpdateOnEvent}, {0, kVarUpdateOnEvent},
                                         {3, kVarUpdateOnEvent}};
    for (const auto &[given, mode] : modes) {
        WindowOptions settings;
        settings.space = 0;
        settings.updateOn = given;
        first->ApplySettings(settings);
        EXPECT_EQ(first->m_UpdateMode, mode) << given;
    }
}

TEST_F(VariableWindowTest, ThePopupOffersWhatTheMenuBarEnables) {
    VariableWindow *w = Open();
    // With no variable chosen, the rows that act on one are absent rather than greyed.
    const std::vector<std::string> none = {"Hexadecimal", "Decimal", "ASCII", "Binary", "Octal", "-",
                                           "Rtos View", "-", "Array Elements..."};
    EXPECT_EQ(Popup(w), none);
    w->AddVariable("prec");
    w->AddVariable("rec");
    Click(w, 0, 0);
    EXPECT_EQ(Popup(w), (std::vector<std::string>{"Hexadecimal", "Decimal", "ASCII", "Binary", "Octal", "-",
                                                  "Rtos View", "-", "Value", "Dereference", "String", "-",
                                                  "Array Elements...", "Change Context...", "Delete", "-",
                                                  "Memory..."}));
    // The marks are the menu bar's: Value and Decimal.
    for (const MenuItemDef &row : w->m_UI->PopupRows()) {
        if (row.id == kVarPopupValue || row.id == kVarPopupDecimal) {
            // A toggle row carries its mark in the mnemonic field: kNoMnemonic means unmarked.
            // Rtos View is left out below because it is a switch of its own, not one of a group.
            EXPECT_NE(row.mnemonic, kNoMnemonic) << row.label;
        } else if (row.kind == kMenuToggle && row.id != kVarPopupRtosView) {
            EXPECT_EQ(row.mnemonic, kNoMnemonic) << row.label;
        }
    }
    // A member: no Delete and no Change Context..., and a scalar no dereferencing group.
    Click(w, 0, 1);
    Click(w, 0, 2);
    ASSERT_EQ(Names(w)[2], "   ..id");
    EXPECT_EQ(Popup(w), (std::vector<std::string>{"Hexadecimal", "Decimal", "ASCII", "Binary", "Octal", "-",
                                                  "Rtos View", "-", "Array Elements...", "-", "Memory..."}));
}

TEST_F(VariableWindowTest, DeleteRemovesOnlyTopLevelVariablesAndUnknownIdsAreReported) {
    VariableWindow *w = Open();
    w->AddVariable("rec");
    w->AddVariable("g");
    Click(w, 0, 0);
    Click(w, 0, 1);
    ASSERT_EQ(Names(w)[1], "   ..id");
    w->m_UI->names->SelectItem(1, 0, 0);
    driver->Key(wsys::kKeyDelete);
    // The Delete key on a member changes nothing: rec, its two members and g are still there.
    EXPECT_EQ(Names(w).size(), 4u);
    Click(w, 0, 3);
    ASSERT_EQ(Names(w)[3], "   g");
    driver->Key(wsys::kKeyDelete);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"-  rec", "   ..id", "+  ..in"}));
    // The deleted variable was the current one, so the pointer has to be cleared with it or it
    // would dangle.
    EXPECT_EQ(w->m_Current, nullptr);

    // Empties the boxes shown so far, so that the count below is of this call alone.
    TakeBoxes();
    VarOptsMenuCB(w->id, 4242);
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("VarOptsMenuCB - unknown Id 4242"), std::string::npos) << boxes[0];
    EXPECT_EQ(w->m_UpdateMode, kVarUpdateOnEvent);
}

TEST_F(VariableWindowTest, ScrollingOneListScrollsTheOther) {
    VariableWindow *w = Open();
    w->AddVariable("table");
    Click(w, 0, 0);
    w->m_UI->names->SetTopIndex(40);
    driver->Wheel(w->m_UI->names->handle, {10, 10}, -120);
    int top = w->m_UI->names->GetScrollPosition();
    EXPECT_GT(top, 0);
    // How many rows one wheel step moves is left open; what must hold is that both lists start at
    // the same row, or values would stand beside the wrong names.
    EXPECT_EQ(w->m_UI->values->GetScrollPosition(), top);
}

TEST_F(VariableWindowTest, ASessionBringsTheVariablesBack) {
    VariableWindow *w = Open();
    w->AddVariable("g");
    w->AddVariable("rec");
    w->m_Variables[1]->elementCount = 3;
    const std::string path = (std::filesystem::current_path() / "vars.ses").string();
    {
        SessionFile file(path, "w");
        w->WriteSession(file, 0);
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The window's own line and data line, then one data line per variable.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(FormatText("wnd_%d = window variable ", w->id), 0), 0u) << lines[0];
    EXPECT_EQ(lines[2].rfind(FormatText("window (wnd_%d) -data -variable g -format dec", w->id), 0), 0u) << lines[2];
    EXPECT_NE(lines[3].find("-variable rec -format dec -elements 3"), std::string::npos) << lines[3];
    // Included in a fresh run (the window closed, its variables gone), the lines add both again.
    w->Close(1);
    w->m_Variables.clear();
    Run("space_0 = 0\nprog_0 = 0\ninclude " + path);
    ASSERT_TRUE(w->visible);
    ASSERT_EQ(w->m_Variables.size(), 2u);
    EXPECT_EQ(w->m_Variables[0]->name, "g");
    EXPECT_EQ(w->m_Variables[1]->name, "rec");
    EXPECT_EQ(w->m_Variables[1]->elementCount, 3);
}

TEST_F(VariableWindowTest, AddingOnADeletedSpaceShowsTheErrorAndClosesTheWindow) {
    VariableWindow *w = Open();
    Run("space 0 -delete");
    // Drops whatever the deletion itself showed, so the single box counted below comes from adding
    // the variable.
    TakeBoxes();
    w->AddVariable("g");
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_FALSE(w->visible);
    // The failed variable is not kept, and the add field is emptied as well. The closed window can
    // still be examined here because closing does not destroy it.
    EXPECT_TRUE(w->m_Variables.empty());
    EXPECT_EQ(wsys::GetText(w->m_UI->addField->handle), "");
}

} // namespace
