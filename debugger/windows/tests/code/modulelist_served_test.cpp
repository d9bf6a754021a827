// The code window's module drop-down on a served simulator running the windows' program: it lists
// the modules of the window's program (the library's module too) and shows the file the window shows,
// and a module chosen there is shown whole.
#include <gtest/gtest.h>

#include "debugger/windows/tests/code/codefixture.h"

namespace {

class ModuleListTest : public ServedCodeTest {
  protected:
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        GwListIterator it(window->m_UI->moduleCombo->items);
        while (GwObject *object = it.Next())
            items.push_back(static_cast<GwComboItem *>(object)->text);
        return items;
    }
    std::string Shown() {
        char *text = window->m_UI->moduleCombo->GetText();
        std::string shown = text ? text : "";
        std::free(text);
        return shown;
    }
};

TEST_F(ModuleListTest, TheDropDownListsTheProgramsModulesAndShowsTheFileShown) {
    LaunchServed();
    const std::vector<std::string> modules = {"libw.lib", "main.c", "util.c"};
    struct Case {
        const char *stop; // where the program stops first, none for the start
        const char *shown;
        std::vector<std::string> items;
    } cases[] = {
        {nullptr, "main.c", modules},
        {"f", "util.c", modules},
        // An include file is shown, but it is no module of the program.
        {"<main.c 17, 1>", "step.h", {"libw.lib", "main.c", "util.c", "step.h"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.stop)
            RunTo(c.stop);
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(Shown(), c.shown);
    }
    // Choosing a module shows it whole, the list staying as it is.
    window->ModuleSelected("util.c");
    Pass();
    EXPECT_NE(TitleOf().find("util.c"), std::string::npos) << TitleOf();
    EXPECT_EQ(Items(), modules);
    EXPECT_EQ(Shown(), "util.c");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

} // namespace
