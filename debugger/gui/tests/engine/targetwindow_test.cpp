/*
 * Drives the target window from the outside, clicking rows, choosing menu entries by id and
 * pressing keys, then compares list rows, menu sensitivity and message boxes with exact expected
 * texts. The fixture prepares a script with two targets, runs console commands and captures popup
 * entries. Spaces come from commands or from the window's own menu, so a test that makes one by
 * command calls Update before it reads the list. Boxes and dialogs get their answer queued before
 * the action that opens them. The last test needs no window and checks target line parsing from a
 * table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/gui/tests/engine/startupfixture.h"

namespace {

using Texts = std::vector<std::string>;

class TargetWindowTest : public StartupTest {
  protected:
    // Two simulator targets on the demo image, defined by an included script.
    std::string Targets() {
        // Throws if demo.hex is already there, so call Targets once per work directory.
        std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / "demo.hex", work / "demo.hex");
        Script("targets.cmd", "target simA qp44sim \"qp44sim -c2 -q demo.hex\" \"simulatorconfig qp44c2\"\n"
                              "target simB qp44sim \"qp44sim -c2 -q demo.hex\" \"simulatorconfig qp44c2\"\n");
        return (work / "targets.cmd").string();
    }
    std::vector<std::string> Items(GwListSubwindow *list) {
        Texts items;
        // A row without text becomes an empty string, so the result's size still equals the row
        // count.
        for (int i = 0; i < list->GetItemCount(); ++i)
            items.push_back(list->GetItemText(i).value_or(""));
        return items;
    }
    int Sensitive(int entry) { return Target()->window->GetMenuSensitivity(entry); }
    std::string Run(const std::string &line) {
        CommandOutput output;
        // A failed request is reported with its command line, and the output gathered so far is
        // still returned.
        EXPECT_EQ(cmdManager.Request(0, line, output, 0), 1) << line;
        std::string joined;
        for (const std::string &text : output.lines)
            joined += text + "\n";
        // Every line ends in a newline, the last one too, so expected texts must include it.
        return joined;
    }
    // A core-dump space made with `core`.
    void CoreSpace() { Run("core"); }
    // The popup's entries after a right click on the space list: labels, "-" for a separator.
    Texts PopupAfterRightClick() {
        TargetWindow *target = Target();
        // Entries left from an earlier popup would otherwise be returned when the click opens
        // none.
        target->window->popupEntries.Clear();
        driver->AnswerNext(0);
        driver->RightClick(target->spaceList->handle);
        Texts labels;
        GwListIterator it(target->window->popupEntries);
        while (GwObject *object = it.Next()) {
            auto *entry = static_cast<GwMenuButton *>(object);
            labels.push_back(entry->kind == kGwMenuSeparator ? "-" : entry->label);
        }
        // Keeps the popup out of what a later TakeBoxes returns.
        backend->ClearModals();
        return labels;
    }
};

TEST_F(TargetWindowTest, TheWindowOpensWithoutASpaceAndConnectsTheSelectedTarget) {
    Launch({"-i", Targets()});
    ASSERT_EQ(ShownTitles(), (Texts{"Command console: (No Space)", "Targets"}));
    TargetWindow *target = Target();
    EXPECT_EQ(Items(target->targetList), (Texts{" simA         qp44sim qp44sim -c2 -q demo.hex simulatorconfig qp44c2 ",
                                               " simB         qp44sim qp44sim -c2 -q demo.hex simulatorconfig qp44c2 "}));
    EXPECT_EQ(Items(target->spaceList), Texts{});
    EXPECT_EQ(Sensitive(10003), 0) << "Connect waits for a target";
    // These six entries depend on a selected space, whereas 10003 depends on a selected target.
    for (int entry : {10004, 10005, 10012, 10013, 10001, 10011})
        EXPECT_EQ(Sensitive(entry), 0) << entry;
    EXPECT_EQ(PopupAfterRightClick(), Texts{}) << "nothing selected, no popup";

    driver->ClickRow(target->targetList->handle, 1);
    // Stops the test here on failure, because the next line dereferences the selection.
    ASSERT_TRUE(target->selectedTarget);
    EXPECT_EQ(target->selectedTarget->name, "simB");
    EXPECT_EQ(Sensitive(10003), 1);

    driver->ChooseMenu(target->window->handle, 10003);
    Pass();
    EXPECT_EQ(Run("space -all"), "space 0 qp44c2 stopped connected to simB\n");
    EXPECT_EQ(Title(), "Command console: 0 qp44c2 => simB") << "the command window stands in for the code window";
    EXPECT_EQ(Items(target->spaceList), Texts{"  0 qp44c2       stopped connected to simB"})
        << "all windows were refreshed";

    // A refresh that no longer lists the selected name forgets it.
    target->selectedTarget->name = "gone";
    target->Update();
    EXPECT_FALSE(target->selectedTarget);
    EXPECT_EQ(Sensitive(10003), 0);
}

TEST_F(TargetWindowTest, SpacesAreDescribedDeletedCopiedAndCompared) {
    Launch({"-i", Targets()});
    TargetWindow *target = Target();
    CoreSpace();
    target->Update();
    ASSERT_EQ(Items(target->spaceList).size(), 1u);

    // One space: nothing to copy into or compare with.
    driver->ClickRow(target->spaceList->handle, 0);
    EXPECT_EQ(target->space.id, 0);
    for (int entry : {10004, 10005, 10012, 10013, 10001, 10011})
        EXPECT_EQ(Sensitive(entry), 1) << entry;
    EXPECT_NE(target->detailsPane->GetText().value_or("").find("connected to core dump"), std::string::npos)
        << target->detailsPane->GetText().value_or("");
    // Both entries are sensitive even with a single space, yet choosing them must open no box, so
    // no answer is queued.
    driver->ChooseMenu(target->window->handle, 10012);
    driver->ChooseMenu(target->window->handle, 10013);
    EXPECT_TRUE(TakeBoxes().empty());

    EXPECT_EQ(PopupAfterRightClick(), (Texts{"Disconnect", "Delete", "-", "Code..."}));

    // Three spaces: the two others are offered.
    CoreSpace();
    CoreSpace();
    target->Update();
    driver->ClickRow(target->spaceList->handle, 1);
    EXPECT_EQ(target->space.id, 1);
    Texts offered;
    // Runs while the dialog is open, the only time its list can be read. Cancelling leaves all
    // three spaces for the deletion steps below.
    driver->AnswerNextWith([&] {
        offered = ListTextsOfDialog();
        driver->Press(wsys::kIdCancel);
    });
    driver->ChooseMenu(target->window->handle, 10012);
    ASSERT_EQ(offered.size(), 2u);
    // Each row starts with its id and a blank, so "0 " and "2 " join to "0 2 "; the selected space
    // 1 is missing.
    EXPECT_EQ(offered[0].substr(0, 2) + offered[1].substr(0, 2), "0 2 ") << "the two others, by id";

    // Delete asks, and deletes only on Yes.
    wsys::SetFocus(target->spaceList->handle);
    backend->ClearModals();
    driver->AnswerNext(wsys::kIdNo);
    driver->Key(wsys::kKeyDelete);
    EXPECT_EQ(Items(target->spaceList).size(), 3u);
    // The selection survives the refusal, so the second key press needs no new click.
    driver->AnswerNext(wsys::kIdYes);
    driver->Key(wsys::kKeyDelete);
    EXPECT_EQ(Items(target->spaceList).size(), 2u);
    std::vector<std::string> boxes = TakeBoxes();
    EXPECT_EQ(boxes, (Texts{"Delete space: Delete selected space ?", "Delete space: Delete selected space ?"}));
}

TEST_F(TargetWindowTest, LoadCoreAddsTheDumpsDirectoryToTheSearchPathAndOpensTheSpace) {
    std::filesystem::path dump = work / "elsewhere" / "dump";
    std::filesystem::create_directories(dump);
    for (const char *name : {"demo.in", "demo.hex"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / name, dump / name);
    Launch({});
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (dump / "demo.in").string() + "\n"); });
    driver->ChooseMenu(Target()->window->handle, 10000);
    Pass();
    // Including the newline makes the path match only at the end of a line, not as the start of a
    // longer path.
    EXPECT_NE(Run("searchpath").find(dump.string() + "\n"), std::string::npos);
    EXPECT_EQ(Title(), "Command console: 0 qp44c2 => core");
    EXPECT_NE(Run("display -r iptr").find("80000200"), std::string::npos) << Run("display -r iptr");
    EXPECT_EQ(TakeBoxes(), Texts{"Load Core: FILE_CHOOSER"}) << "the chooser, and no error box";
}

TEST_F(TargetWindowTest, TargetLinesParseAndFormat) {
    struct Case {
        const char *line;
        int parsed;
        const char *formatted;
    };
    // The accepted lines show that leading blanks and the final newline are dropped while quotes
    // are kept. The rejected ones are a longer first word, a missing name and a null line.
    const Case cases[] = {
        {"target sim qp44sim \"x\" y\n", 1, " sim          qp44sim \"x\" y"},
        {"  target alone", 1, " alone         "},
        {"targets sim", 0, ""},
        {"target", 0, ""},
        {nullptr, 0, ""},
    };
    for (const Case &c : cases) {
        // A fresh entry for each case keeps a rejected line from showing the previous case's
        // values.
        TargetEntry entry;
        EXPECT_EQ(entry.Parse(c.line), c.parsed) << (c.line ? c.line : "null");
        // After a rejected line, both no value and an empty string count as the expected "".
        EXPECT_EQ(entry.FormatLine().value_or(""), c.formatted) << (c.line ? c.line : "null");
    }
}

} // namespace
