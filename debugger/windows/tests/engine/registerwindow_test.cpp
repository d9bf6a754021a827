// The register window on the real engine: a core dump of the C2 processor (its cpu group) and one
// without a processor (no groups). Command texts are read in the request log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "debugger/engine/textformat.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "tests/tools/filesizelimit.h"

namespace {

// Drives the register window on a real engine and compares the commands in the request log, the
// rows of the list and the state of the menus. SetUp runs the base fixture first, restarts the
// window numbering and gives the engine a core target. A test then defines processor, memory and
// registers with Run, opens a window through the register manager, and acts on it by method call
// or menu choice. Dialog answers are queued on the driver before the menu choice that needs them.
// The log is a member, so it exists before SetUp and also holds the setup's commands.
class RegisterWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        RegWindow::nextNumber = 0;
        Run("core");
    }
    RegWindow *Open(WindowOptions settings = {}) {
        settings.space = 0;
        RegWindow *window = TheRegManager()->OpenWindow(settings, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }
    static std::vector<std::string> Rows(RegWindow *window) { return Items(window->m_UI->list); }
    static std::string Group(RegWindow *window) { return wsys::GetText(window->m_UI->groupCombo->handle); }
    // The list is changed first, then SelectRegister is called by hand with the list's own answer,
    // so the window works from what the list really has selected.
    static void SelectRow(RegWindow *window, int row) {
        window->m_UI->list->SelectItem(row, 1, 0);
        window->SelectRegister(window->m_UI->list->GetSelection());
    }
    // Goes through the whole log and keeps the latest display command, cut before its first line
    // break. Without one the result is empty, which shows that no registers were asked for.
    std::string LastDisplay() {
        std::string last;
        for (const std::string &text : log.texts)
            if (text.rfind("display -register", 0) == 0)
                last = text.substr(0, text.find('\n'));
        return last;
    }

    RequestLog log;
};

TEST_F(RegisterWindowTest, ASpaceWithoutGroupsShowsNoneAndAVanishedGroupGivesWayToTheFirst) {
    RegWindow *window = Open();
    EXPECT_EQ(window->m_UI->groupCombo->items, std::vector<std::string>{"none"});
    EXPECT_EQ(window->m_Group, "");
    EXPECT_TRUE(Rows(window).empty());
    EXPECT_EQ(LastDisplay(), "");
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Registers[0]: space ", 0), 0u);

    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nregister myreg 0x80000100 -g mine");
    // A name the engine does not have plays the part of a group that has vanished since the last
    // refresh. Update fills the combo box from the engine's groups and, not finding the name,
    // falls back to the first one, cpu.
    window->m_Group = "gone";
    window->Update();
    EXPECT_EQ(window->m_UI->groupCombo->items, (std::vector<std::string>{"cpu", "mine"}));
    EXPECT_EQ(window->m_Group, "cpu");
    EXPECT_EQ(Group(window), "cpu");
    std::vector<std::string> rows = Rows(window);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "areg      = 0xfeedface");
    window->GroupChosen("mine");
    EXPECT_EQ(LastDisplay(), "display -register mine");
    EXPECT_EQ(Rows(window), std::vector<std::string>{"myreg     = 0x00000000"});
}

TEST_F(RegisterWindowTest, EachRadixSendsItsLetterAndChecksItsItem) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
    RegWindow *window = Open();
    // The first number is the radix and also the offset from kRegBinary, so the five menu items
    // must keep consecutive ids in this order. Hexadecimal, radix 1, sends no letter.
    const std::pair<int, std::string> cases[] = {
        {0, "display -register cpu -b"}, {1, "display -register cpu"}, {2, "display -register cpu -o"},
        {3, "display -register cpu -d"}, {4, "display -register cpu -u"},
    };
    for (const auto &[radix, sent] : cases) {
        ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kRegBinary + radix));
        EXPECT_EQ(LastDisplay(), sent);
        for (int each = 0; each <= 4; ++each)
            EXPECT_EQ(window->window->IsMenuSensitive(kRegBinary + each), each == radix) << radix << " " << each;
    }
    // The loop ends with radix 4, unsigned decimal, in which 0xfeedface reads 4277009102.
    EXPECT_EQ(Rows(window).at(0), "areg      = 4277009102");
}

TEST_F(RegisterWindowTest, RowsWithoutAValueCannotBeEditedAndLongNamesAreKeptWhole) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nregister averylongname 0x80000100 -g long");
    EXPECT_EQ(RegRow("averylongname = 0x00000000"), "averylongname = 0x00000000");
    // The name is padded to nine characters and followed by a blank, so "pc" gets seven blanks and
    // one more before the "=". A longer name pushes the value to the right instead of being cut.
    // An empty line gives no row at all, a line of blanks gives an empty row.
    EXPECT_EQ(RegRow("pc = 5"), "pc        = 5");
    EXPECT_EQ(RegRow(""), std::nullopt);
    EXPECT_EQ(RegRow("   "), "");
    RegWindow *window = Open();
    window->GroupChosen("long");
    EXPECT_EQ(Rows(window), std::vector<std::string>{"averylongname = 0x00000000"});
    SelectRow(window, 0);
    EXPECT_EQ(window->m_SelectedName, "averylongname");
    EXPECT_TRUE(window->window->GetMenuSensitivity(kRegEditSelected));
    EXPECT_TRUE(window->window->GetMenuSensitivity(kRegDelete));
    // A row without "=" has no register name to take. Selecting it after a valid row must clear
    // the name and disable both commands, or they would still act on averylongname.
    window->m_UI->list->AppendItem("no value here");
    SelectRow(window, 1);
    EXPECT_EQ(window->m_SelectedName, std::nullopt);
    EXPECT_FALSE(window->window->GetMenuSensitivity(kRegEditSelected));
    EXPECT_FALSE(window->window->GetMenuSensitivity(kRegDelete));
    EXPECT_EQ(window->m_UI->editEnabled, 0);
}

TEST_F(RegisterWindowTest, EditAndDeleteSendTheSelectedRegisterAndEveryWindowFollows) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nregister myreg 0x80000100 -g mine");
    RegWindow *window = Open();
    RegWindow *other = Open();
    SelectRow(window, 0);
    std::string prompt, initial;
    // The answer runs while ChooseMenu has the dialog open. The initial text keeps the blank that
    // follows the "=" in the row, and the 0x1234 typed here comes back from the engine as
    // 0x00001234.
    driver->AnswerNextWith([&] {
        prompt = wsys::GetText(driver->DialogControl(15003));
        initial = wsys::GetText(driver->DialogControl(15000));
        driver->TypeInto(15000, "0x1234");
        driver->Press(wsys::kIdOk);
    });
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kRegEditSelected));
    EXPECT_EQ(prompt, "areg");
    EXPECT_EQ(initial, " 0xfeedface");
    EXPECT_TRUE(log.Sent("modify -register areg 0x1234"));
    EXPECT_EQ(Rows(other).at(0), "areg      = 0x00001234");
    // The selection stays on its row after the refresh.
    EXPECT_EQ(window->m_SelectedRow, 0);
    EXPECT_EQ(window->m_SelectedName, "areg");
    EXPECT_EQ(window->m_UI->list->GetSelectedText(), "areg      = 0x00001234");

    window->GroupChosen("mine");
    // Both windows show the group mine, so the deletion sent from one must empty the list of the
    // other too.
    other->GroupChosen("mine");
    SelectRow(window, 0);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kRegDelete));
    EXPECT_TRUE(log.Sent("register -delete myreg "));
    EXPECT_TRUE(Rows(window).empty());
    EXPECT_TRUE(Rows(other).empty());
}

TEST_F(RegisterWindowTest, AddSendsSizeAccessAndGroupAndExplainsTheTwoArgumentErrors) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
    RegWindow *window = Open();
    auto add = [&](const std::string &name, const std::string &address, const std::string &group,
                   std::vector<int> buttons, bool cancelAgain) {
        driver->AnswerNextWith([&, buttons] {
            driver->TypeInto(15015, name);
            driver->TypeInto(15016, address);
            driver->TypeInto(15017, group);
            for (int button : buttons)
                driver->Press(button);
            driver->Press(wsys::kIdOk);
        });
        // The error's box, then the dialog again with what was typed.
        if (cancelAgain)
            ExpectBoxes(1);
        if (cancelAgain)
            driver->AnswerNextWith([&, name] {
                EXPECT_EQ(wsys::GetText(driver->DialogControl(15015)), name);
                driver->Press(wsys::kIdCancel);
            });
        ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kRegAdd));
    };
    // The two buttons pressed before OK add -s and -readonly to the command. The new group is in
    // the combo box afterwards without a call to Update from the test.
    add("half", "0x80000100", "newgroup", {15019, 15022}, false);
    EXPECT_TRUE(log.Sent("register half 0x80000100  -s -readonly -g newgroup"));
    EXPECT_EQ(window->m_UI->groupCombo->items, (std::vector<std::string>{"cpu", "newgroup"}));
    EXPECT_TRUE(ErrorBoxes().empty());

    add("noaddress", "", "", {}, true);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"error - all fields must be filled"});
    add("badaddress", "zz", "g", {}, true);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"error - check the address field"});
}

TEST_F(RegisterWindowTest, SaveWritesEveryRowAndThePopupFollowsTheState) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
    RegWindow *window = Open();
    window->SaveContents("regs.txt");
    std::ifstream in(work / "regs.txt");
    std::vector<std::string> saved;
    for (std::string line; std::getline(in, line);)
        saved.push_back(line);
    EXPECT_EQ(saved, Rows(window));
    window->SaveContents("nodir/regs.txt");
    EXPECT_EQ(ErrorBoxes(),
              std::vector<std::string>{"Cannot open file 'nodir/regs.txt': No such file or directory"});
    // A save that cannot be written whole (a full disk) leaves the file saved before as it was.
    std::ofstream(work / "kept.txt") << "the old rows\n";
    {
        // The limit lasts for this block alone, so the reading and writing that follow are not
        // subject to it.
        FileSizeLimit limit(0);
        window->SaveContents("kept.txt");
    }
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Cannot write file 'kept.txt': File too large"});
    std::ifstream kept(work / "kept.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the old rows\n");

    // The queued answer 0 closes the popup with nothing chosen; the entries are then read from the
    // menu it leaves behind, with "---" for a separator and " *" after a checked label. As long as
    // no row is selected, the edit entry and its separator are missing.
    auto popup = [&] {
        backend->ClearModals();
        driver->AnswerNext(0);
        window->m_UI->ShowPopupMenu(10, 10);
        std::vector<std::string> rows;
        wsys::Handle menu = window->window->popupMenu.handle;
        for (int i = 0; i < wsys::GetMenuItemCount(menu); ++i) {
            wsys::MenuEntryInfo entry = wsys::GetMenuEntry(menu, i);
            rows.push_back(entry.separator ? "---" : entry.label + (entry.checked ? " *" : ""));
        }
        backend->ClearModals();
        return rows;
    };
    EXPECT_EQ(popup(), (std::vector<std::string>{"Binary", "Hexadecimal *", "Octal", "Signed Decimal",
                                                 "Unsigned Decimal"}));
    SelectRow(window, 2);
    window->SetRadix(3);
    EXPECT_EQ(popup(), (std::vector<std::string>{"Edit selected...", "---", "Binary", "Hexadecimal", "Octal",
                                                 "Signed Decimal *", "Unsigned Decimal"}));
}

TEST_F(RegisterWindowTest, ASessionLineKeepsRadixAndGroup) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nregister myreg 0x80000100 -g mine");
    RegWindow *window = Open();
    window->GroupChosen("mine");
    window->SetRadix(4);
    WindowOptions settings;
    window->GetSettings(settings);
    std::optional<std::string> line = settings.FormatDataLine();
    ASSERT_TRUE(line);
    // Closing and opening again gives the same RegWindow object, back at hexadecimal and the first
    // group. What the window command restores below therefore comes from the data line and not
    // from state left in the object.
    window->Close(1);
    RegWindow *again = Open();
    EXPECT_EQ(again, window);
    EXPECT_EQ(again->m_Radix, 1);
    EXPECT_EQ(again->m_Group, "cpu");
    std::string data = line->substr(line->find(" -data"));
    Run(FormatText("window %d %s", again->id, data.c_str()));
    EXPECT_EQ(again->m_Radix, 4);
    EXPECT_EQ(again->m_Group, "mine");
    EXPECT_EQ(LastDisplay(), "display -register mine -u");
    TakeBoxes();
}

// Every register line of the engine forms (debugger/windows/tests/forms/memory.out) becomes a row
// with the name padded to 9 characters and the value after "= ".
TEST_F(RegisterWindowTest, TheEnginesRegisterLinesBecomeRows) {
    int rows = 0;
    for (const std::string &line : FormLines("memory")) {
        std::size_t equals = line.find(" = ");
        if (equals == std::string::npos)
            continue;
        std::optional<std::string> row = RegRow(line);
        ASSERT_TRUE(row) << line;
        std::string name = line.substr(0, equals);
        // For "pc = 5" equals is 2, so 9 - 2 = 7 blanks are added, then one more, then the text
        // from the "=" on. The size is compared before the subtraction because it is unsigned and
        // would wrap for a name longer than nine characters.
        EXPECT_EQ(*row, name + std::string(name.size() < 9 ? 9 - name.size() : 0, ' ') + " " + line.substr(equals + 1));
        ++rows;
    }
    EXPECT_GE(rows, 5 * 20) << "the cpu group in five radixes";
}

} // namespace
