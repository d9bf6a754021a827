// The windowed debugger driven by keys alone, headless: each window opened from the code window's
// Windows menu by its letters (or brought forward by them when it shows already) takes the keys in
// its main field, wherever the pointer rests; the debugger's main tasks are done by keys (a console
// command, a watch, a memory address, an event deleted); Tab and Shift+Tab go round a window's fields
// and lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debugger/gui/commandwindow.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/symbolwindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

using namespace wsys;

class KeysOnlyTest : public ServedCodeTest {
  protected:
    // The debugger on a core dump holding the windows' program, its sources on the search path.
    void LaunchOnWindowsProgram() {
        Script("prog.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload windows.lku\n");
        Launch({"-c", "prog.in", "-l", WINDOWS_FIXTURES});
        code = TheCodeManager()->Visible().at(0);
    }
    // Alt+W, the key the X server gives the code window, opens its Windows menu; the letter chooses.
    void FromWindowsMenu(char letter) {
        driver->KeyTo(code->window->handle, 'W', kModAlt);
        driver->Key(letter);
        Pass();
    }
    // Typed as a user types: to whatever has the keys.
    void Type(std::string_view text) {
        driver->Type(text);
        Pass();
    }
    void Press(int key, int modifiers = 0) {
        driver->Key(key, modifiers);
        Pass();
    }
    static CommandWindowUI &ConsoleUI() {
        return *static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    }
    // The top-level window that has the keys.
    static Handle KeysWindow() {
        Handle window = GetFocus();
        while (window && GetParent(window))
            window = GetParent(window);
        return window;
    }

    CodeWindow *code = nullptr;
};

// Every window the Windows menu opens has the keys in its main field, even with the pointer resting
// on another of its panes; one of which there is one, chosen again while it shows, takes them back
// from the code window.
TEST_F(KeysOnlyTest, EachWindowOpenedByKeysHasThemInItsMainField) {
    LaunchOnWindowsProgram();
    struct Case {
        char letter;
        const char *what;
        std::function<GwWindow *()> window;
        std::function<Handle()> field;
        bool one = true; // chosen again: the same window, not another
    };
    const Case cases[] = {
        {'N', "console", [] { return cmdManager.commandWindow->window; }, [] { return ConsoleUI().entry->handle; }},
        {'V', "variable window", [] { return Shown<VariableWindow>(kKindVariable)->window; },
         [] { return Shown<VariableWindow>(kKindVariable)->m_UI->addField->handle; }, false},
        {'M', "memory window", [] { return Shown<MemWindow>(kKindMemory)->window; },
         [] { return ComboEdit(Shown<MemWindow>(kKindMemory)->m_UI->addressCombo->handle); }, false},
        {'E', "event window", [] { return Shown<EventWindow>(kKindEvent)->window; },
         [] { return Shown<EventWindow>(kKindEvent)->m_UI->list->handle; }},
        {'K', "task window", [] { return Shown<TaskWindow>(kKindTask)->window; },
         [] { return Shown<TaskWindow>(kKindTask)->m_List->handle; }},
        {'R', "register window", [] { return Shown<RegWindow>(kKindRegister)->window; },
         [] { return Shown<RegWindow>(kKindRegister)->m_UI->list->handle; }, false},
        {'C', "callstack window", [] { return Shown<CallstWindow>(kKindCallstack)->window; },
         [] { return Shown<CallstWindow>(kKindCallstack)->m_UI->frames->handle; }},
        {'S', "symbol window", [] { return Shown<SymbolWindow>(kKindSymbol)->window; },
         [] { return Shown<SymbolWindow>(kKindSymbol)->m_UI->symbolField->handle; }},
        {'X', "command execution window", [] { return Shown<ExecWindow>(kKindExecution)->window; },
         [] { return Shown<ExecWindow>(kKindExecution)->m_Commands->handle; }, false},
        {'T', "targets window", [] { return static_cast<TargetManager *>(Managers()->Get(kKindTarget))->window->window; },
         [] { return static_cast<TargetManager *>(Managers()->Get(kKindTarget))->window->targetList->handle; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FromWindowsMenu(c.letter);
        ASSERT_EQ(TakeBoxes(), std::vector<std::string>{});
        GwWindow *window = c.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetActiveWindow(), window->handle);
        EXPECT_EQ(GetFocus(), c.field());
        // The pointer over the bottom of the window (a pane or list) takes nothing from the field.
        Rect client = GetClientRect(window->handle);
        driver->Hover(window->handle, {client.Width() / 2, client.Height() - 40});
        EXPECT_EQ(GetFocus(), c.field());
        // The code window takes the keys back (a click on its frame), then the menu brings the
        // window forward again with them.
        driver->XFocus(code->window->handle);
        if (!c.one)
            continue;
        ASSERT_EQ(KeysWindow(), code->window->handle);
        FromWindowsMenu(c.letter);
        EXPECT_EQ(GetActiveWindow(), window->handle);
        EXPECT_EQ(GetFocus(), c.field());
        driver->XFocus(code->window->handle);
    }
}

// What the engine wrote while the console was hidden (here the dump's listing, which `space` at the
// end of the dump's script prints during start-up) shows in its Messages pane as soon as the console
// opens, from its first line, with no command typed first.
TEST_F(KeysOnlyTest, TheConsoleShowsTheStartupOutputWhenItOpens) {
    for (const char *name : {"demo.in", "demo.hex"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / name, work / name);
    std::ofstream(work / "demo.in", std::ios::app) << "space\n";
    Launch({"-c", "demo.in"});
    code = TheCodeManager()->Visible().at(0);
    FromWindowsMenu('N');
    Handle pane = ConsoleUI().messages->handle;
    EXPECT_EQ(ConsoleText(), "space 0 qp44c2 \nram RAM segment: 0x80000000 - 0x800003ff\nconnected to core dump\n");
    EXPECT_EQ(TextFirstVisibleLine(pane), 0);
    EXPECT_GE(TextVisibleLines(pane), 3);
}

// The main tasks by keys alone, on the windows' program served by the simulator: a console command,
// a watch, a memory address and an event deleted.
TEST_F(KeysOnlyTest, TheMainTasksAreDoneByKeysAlone) {
    LaunchServed();
    code = window;
    Console("break main");
    FromWindowsMenu('N');
    Type("print 1+2");
    Press(kKeyEnter);
    EXPECT_NE(ConsoleText().find("> print 1+2\n3\n"), std::string::npos) << ConsoleText();

    FromWindowsMenu('V');
    auto *variables = Shown<VariableWindow>(kKindVariable);
    ASSERT_NE(variables, nullptr);
    Type("g");
    Press(kKeyEnter);
    ASSERT_EQ(variables->m_Variables.size(), 1u);
    EXPECT_EQ(variables->m_Variables[0]->name, "g");

    FromWindowsMenu('M');
    auto *memory = Shown<MemWindow>(kKindMemory);
    ASSERT_NE(memory, nullptr);
    Type("0x80000100");
    Press(kKeyEnter);
    EXPECT_EQ(memory->m_UI->contents->GetText().value_or("").rfind("0x80000100", 0), 0u)
        << memory->m_UI->contents->GetText().value_or("");

    FromWindowsMenu('E');
    auto *events = Shown<EventWindow>(kKindEvent);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->m_UI->list->GetItemCount(), 1);
    Press(kKeyDown);
    Press(kKeyDelete);
    EXPECT_EQ(events->m_UI->list->GetItemCount(), 0);
    EXPECT_EQ(Console("events"), "");
}

// Tab goes from the main field round the window's fields and lists and back to it; Shift+Tab goes
// the other way.
TEST_F(KeysOnlyTest, TabGoesRoundTheFieldsAndLists) {
    LaunchOnWindowsProgram();
    struct Case {
        char letter;
        const char *what;
        std::function<std::vector<Handle>()> order; // from the main field on
    };
    const Case cases[] = {
        {'N', "console",
         [] {
             CommandWindowUI &ui = ConsoleUI();
             return std::vector<Handle>{ui.entry->handle,       ui.messages->handle, ui.spaceMenu->handle,
                                        ui.programMenu->handle, ui.taskMenu->handle, ui.history->handle};
         }},
        {'V', "variable window",
         [] {
             VariableWindowUI &ui = *Shown<VariableWindow>(kKindVariable)->m_UI;
             return std::vector<Handle>{ui.addField->handle, ui.scope->handle, ui.names->handle, ui.values->handle};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FromWindowsMenu(c.letter);
        const std::vector<Handle> order = c.order();
        std::vector<Handle> forward{GetFocus()}, back{GetFocus()};
        for (std::size_t i = 0; i < order.size(); ++i) {
            Press(kKeyTab);
            forward.push_back(GetFocus());
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            Press(kKeyTab, kModShift);
            back.push_back(GetFocus());
        }
        std::vector<Handle> expected = order;
        expected.push_back(order.front());
        EXPECT_EQ(forward, expected);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(back, expected);
    }
}

// The letter a menu label marks, upper case ('&&' shows an ampersand), 0 for none.
char MarkedLetter(std::string_view label) {
    for (std::size_t i = 0; i + 1 < label.size(); ++i)
        if (label[i] == '&') {
            if (label[i + 1] != '&')
                return static_cast<char>(std::toupper(static_cast<unsigned char>(label[i + 1])));
            ++i;
        }
    return 0;
}

// Which entries of a menu (and of its cascades) mark no letter or one another entry marks: "menu >
// entry" for each.
void CheckLetters(Handle menu, const std::string &path, std::vector<std::string> &faults) {
    std::map<char, std::string> marked;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MenuEntryInfo entry = GetMenuEntry(menu, i);
        if (entry.separator)
            continue;
        const std::string where = path + " > " + LabelText(entry.label);
        const char letter = MarkedLetter(entry.label);
        if (!letter)
            faults.push_back(where + ": no letter");
        else if (!marked.emplace(letter, where).second)
            faults.push_back(where + ": '" + std::string(1, letter) + "' of " + marked[letter]);
        if (entry.submenu)
            CheckLetters(entry.submenu, where, faults);
    }
}

// Every entry of every menu of the debugger's windows, cascades too, marks a letter no other entry
// of its menu marks; Alt+C, then B and A, deletes every breakpoint through the Break options
// cascade, and the Step options cascade opens by its letter instead of running Change Exec Line.
TEST_F(KeysOnlyTest, EveryMenuEntryMarksALetterOfItsOwn) {
    LaunchServed();
    code = window;
    for (char letter : {'N', 'T', 'E', 'K', 'A', 'G', 'F', 'D', 'V', 'M', 'R', 'X', 'C', 'S', 'P'})
        FromWindowsMenu(letter);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    std::vector<std::string> faults;
    int menus = 0;
    for (Handle top : GetTopLevelWindows())
        if (Handle bar = GetWindowMenu(top); bar && IsVisible(top)) {
            ++menus;
            CheckLetters(bar, GetText(top), faults);
        }
    EXPECT_GE(menus, 12);
    EXPECT_EQ(faults, std::vector<std::string>{});

    Console("break main\nbreak f");
    driver->KeyTo(code->window->handle, 'C', kModAlt);
    driver->Key('B');
    driver->Key('A');
    Pass();
    EXPECT_EQ(Console("events"), "");
    const std::string where = Console("where");
    driver->KeyTo(code->window->handle, 'C', kModAlt);
    driver->Key('T');
    driver->Key(kKeyEscape);
    driver->Key(kKeyEscape);
    Pass();
    EXPECT_EQ(Console("where"), where) << "the execution line was changed";
}

} // namespace
