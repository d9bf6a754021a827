/*
 * Checks the program, space and task menus: what they list, which entry they select and how a
 * picked entry reaches the handler. The fixture builds a form under the command window, and each
 * test scripts the engine's answer before it calls Fill, which reads it. The handler records its
 * calls in the shared vector picked, which SetUp empties for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/gui/optionmenus.h"
#include "debugger/gui/tests/guifixture.h"

namespace {

std::vector<std::string> picked;
// The leading 1 or 0 tells whether an owner was passed, so "1 2 iir" means an owner and the text
// "2 iir".
void OnPick(void *owner, const char *text) { picked.push_back(std::to_string(owner != nullptr) + " " + text); }

class OptionMenusTest : public ScriptedTest {
  protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        form = new GwForm(gwWindowManager.NextId());
        form->Create(&formOwner, commandWindow->window, 1, 400, 300, {26, "Menus", 13, kGwAttachNone, 0});
        commandWindow->window->AddChild(form);
        picked.clear();
    }
    std::vector<std::string> Items(GwComboBox &menu) {
        std::vector<std::string> items;
        for (int i = 0; i < wsys::ListCount(menu.handle); ++i) {
            std::string text;
            wsys::ListItemText(menu.handle, i, text);
            items.push_back(text);
        }
        return items;
    }
    std::string Selected(GwComboBox &menu) {
        // GetText hands over an allocated text that the caller must free; a null result is treated
        // as an empty selection.
        char *text = menu.GetText();
        std::string selected = text ? text : "";
        std::free(text);
        return selected;
    }

    int formOwner = 0;
    GwForm *form = nullptr;
};

TEST_F(OptionMenusTest, AMenuSelectsTheCurrentValueOrTheFirst) {
    Answer("program -all", {"1 fir in space 1", "2 iir in space 1"});
    auto *programs = new ProgramOptMenu(form, 40, 51, 10, 0, 0, OnPick);
    int chosen = 0;
    EXPECT_EQ(programs->Fill(2, &chosen, -1), 1);
    EXPECT_EQ(Items(*programs), (std::vector<std::string>{"1 fir", "2 iir"}));
    EXPECT_EQ(Selected(*programs), "2 iir");
    EXPECT_EQ(chosen, 2);
    // No program has the id 7, so the first entry is selected and chosen is changed to its id, 1.
    // The caller therefore learns which entry the menu really shows.
    EXPECT_EQ(programs->Fill(7, &chosen, -1), 1);
    EXPECT_EQ(Selected(*programs), "1 fir");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(programs->editable, 0);

    Answer("space -all", {});
    auto *spaces = new SpaceOptMenu(form, 41, 16, 0, 10, 0, OnPick);
    // With nothing to list, Fill returns 0, shows a placeholder entry and sets chosen to -1,
    // replacing the 1 left by the program menu.
    EXPECT_EQ(spaces->Fill(0, &chosen), 0);
    EXPECT_EQ(Items(*spaces), (std::vector<std::string>{"(No space)"}));
    EXPECT_EQ(chosen, -1);

    Answer("task -all", {"task 1 \"a\" stopped at 0x1 in space 0", "task 2 \"b\" stopped at 0x2 in space 1"});
    auto *tasks = new TaskOptMenu(form, 42, 14, 50, 0, 0, OnPick);
    // Task 1 lies in space 0 and is left out, so task 2 is both the first entry and the selected
    // one.
    EXPECT_EQ(tasks->Fill(-1, &chosen, 1), 1);
    EXPECT_EQ(Items(*tasks), (std::vector<std::string>{"2 b"}));
    EXPECT_EQ(chosen, 2);
}

TEST_F(OptionMenusTest, APickedEntryReachesTheHandlerOfTheFormsOwner) {
    Answer("program -all", {"1 fir", "2 iir"});
    auto *programs = new ProgramOptMenu(form, 40, 51, 10, 0, 0, OnPick);
    int chosen = 0;
    programs->Fill(1, &chosen, -1);
    driver->ChooseInCombo(programs->handle, 1);
    EXPECT_EQ(picked, (std::vector<std::string>{"1 2 iir"}));

    // Without an owner the pick ends in an error box and the handler is not called, so picked
    // keeps its single entry.
    form->owner = nullptr;
    ExpectBoxes(1);
    driver->ChooseInCombo(programs->handle, 0);
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"Error Message: ERROR in ProgramOptMenuSelectedCB : Parent object not found"}));
    EXPECT_EQ(picked.size(), 1u);
}

} // namespace
