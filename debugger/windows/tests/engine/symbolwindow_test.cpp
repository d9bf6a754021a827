// The symbol window on the real engine: the windows' program on a core dump, the window opened from
// a code window of space 0. Command texts are read in the request log.
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/windows/codewindow.h"
#include "debugger/windows/symbolwindow.h"
#include "debugger/windows/variablewindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

class SymbolWindowTest : public WindowsTest {
  protected:
    RequestLog log;
    void SetUp() override {
        WindowsTest::SetUp();
        SymbolWindow::nextNumber = 0;
        LoadWindowsDump();
        code = TheCodeManager()->OpenOnSpace(0);
        ASSERT_NE(code, nullptr);
        TakeBoxes();
    }
    SymbolWindow *Open() {
        code->OpenSymbolWindow();
        auto *window = dynamic_cast<SymbolWindow *>(code->m_SymbolWindow);
        EXPECT_NE(window, nullptr);
        return window;
    }
    static int Row(GwListSubwindow *list, const std::string &text) {
        std::vector<std::string> items = Items(list);
        auto found = std::find(items.begin(), items.end(), text);
        EXPECT_NE(found, items.end()) << text;
        return static_cast<int>(found - items.begin());
    }
    static std::string Pane(GwRichTextSubwindow *pane) {
        std::string text = pane->GetText().value_or("");
        std::erase(text, '\r');
        return text;
    }
    int Enabled(SymbolWindow *window, int item) { return window->window->GetMenuSensitivity(item); }

    CodeWindow *code = nullptr;
    const std::vector<std::string> allSymbols = {"f()",  "g",   "h()",   "main()", "prec",
                                                 "rec",  "table", "text", "trio",  "wlen()"};
};

TEST_F(SymbolWindowTest, TheListsShowTheModulesAndFollowTheModuleChosen) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wsys::GetText(window->window->handle), "Symbols[0]: 0 windows.lku");
    EXPECT_EQ(Items(window->m_UI->modules), (std::vector<std::string>{"libw.lib", "main.c", "util.c"}));
    EXPECT_EQ(Items(window->m_UI->symbols), allSymbols) << "no module chosen: the whole program";
    EXPECT_TRUE(log.Sent("symbols"));
    EXPECT_EQ(Enabled(window, kSymLocateModule), 0);

    driver->ClickRow(window->m_UI->modules->handle, Row(window->m_UI->modules, "util.c"));
    EXPECT_TRUE(log.Sent("symbols -m util.c"));
    EXPECT_EQ(Items(window->m_UI->symbols), (std::vector<std::string>{"f()", "h()"}));
    EXPECT_NE(Pane(window->m_UI->moduleDetails).find("source: util.c"), std::string::npos)
        << Pane(window->m_UI->moduleDetails);
    EXPECT_EQ(window->m_Module.name, "util.c");
    EXPECT_EQ(Enabled(window, kSymLocateModule), 1);

    // A second click on the chosen module lets it go: the whole program comes back.
    driver->ClickRow(window->m_UI->modules->handle, Row(window->m_UI->modules, "util.c"));
    EXPECT_EQ(window->m_Module.name, "");
    EXPECT_EQ(Items(window->m_UI->symbols), allSymbols);
    EXPECT_EQ(Pane(window->m_UI->moduleDetails), "");
}

TEST_F(SymbolWindowTest, ASymbolShowsItsEntryAddressAndSizeAndDecidesWhatIsEnabled) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    GwListSubwindow *symbols = window->m_UI->symbols;
    struct Case {
        const char *item;
        const char *details; // the start of the symbol details
        bool size;           // a "Size Of: " line
        bool locatable;      // Locate Symbol and Set Breakpoint enabled
        bool data;           // Variable... enabled
    } cases[] = {
        {"f()", "<util.c 3 0>\nAddress: ", false, true, false},
        {"g", "<main.c 5 0>\nAddress: 0x80004800\nSize Of: 4", true, true, true},
        {"wlen()", "(", false, false, false},
    };
    for (const Case &c : cases) {
        driver->ClickRow(symbols->handle, Row(symbols, c.item));
        std::string details = Pane(window->m_UI->symbolDetails);
        EXPECT_EQ(details.rfind(c.details, 0), 0u) << c.item << ": " << details;
        EXPECT_EQ(details.find("Size Of: ") != std::string::npos, c.size) << c.item;
        EXPECT_EQ(Enabled(window, kSymLocateSymbol), c.locatable) << c.item;
        EXPECT_EQ(Enabled(window, kSymSetBreakpoint), c.locatable) << c.item;
        EXPECT_EQ(Enabled(window, kSymVariable), c.data) << c.item;
        EXPECT_EQ(window->m_Module.name, "") << "a symbol never chooses a module";
    }
    // With no module chosen the module of the entry "<util.c 3 0>" is described all the same.
    driver->ClickRow(symbols->handle, Row(symbols, "f()"));
    EXPECT_NE(Pane(window->m_UI->moduleDetails).find("source: util.c"), std::string::npos);
    EXPECT_EQ(window->m_UI->modules->GetSelection()->count, 0);
}

TEST_F(SymbolWindowTest, TypingIntoTheFindFieldsChoosesTheFirstItemThatBeginsWithTheText) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    wsys::SetFocus(window->m_UI->moduleField->handle);
    driver->Type("ut");
    EXPECT_EQ(window->m_Module.name, "util.c");
    EXPECT_EQ(Items(window->m_UI->symbols), (std::vector<std::string>{"f()", "h()"}));
    // A text that begins no module changes nothing.
    driver->Type("x");
    EXPECT_EQ(window->m_Module.name, "util.c");
    EXPECT_EQ(Items(window->m_UI->symbols), (std::vector<std::string>{"f()", "h()"}));

    wsys::SetFocus(window->m_UI->symbolField->handle);
    driver->Type("h");
    EXPECT_EQ(window->m_Symbol.name, "h");
    EXPECT_EQ(Pane(window->m_UI->symbolDetails).rfind("<util.c", 0), 0u);
}

TEST_F(SymbolWindowTest, LocateMovesTheParentAndSetBreakpointSendsTheQuotedNameOrAWatch) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    GwListSubwindow *symbols = window->m_UI->symbols;
    driver->ClickRow(symbols->handle, Row(symbols, "f()"));
    window->LocateSymbol();
    EXPECT_EQ(code->m_ShownFile, "util.c");
    driver->ClickRow(window->m_UI->modules->handle, Row(window->m_UI->modules, "main.c"));
    window->LocateModule();
    EXPECT_EQ(code->m_ShownFile, "main.c");
    // "&& Close" of the symbol locates and hides the window; the parent forgets it.
    driver->ClickRow(symbols->handle, Row(symbols, "main()"));
    driver->Click(window->m_UI->locateSymbolClose->handle);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(code->m_SymbolWindow, nullptr);

    window = Open();
    symbols = window->m_UI->symbols;
    driver->ClickRow(symbols->handle, Row(symbols, "main()"));
    log.texts.clear();
    window->SetBreakpoint();
    EXPECT_TRUE(log.Sent("break -breakpoint \"main\"")) << testing::PrintToString(log.texts);
    driver->ClickRow(symbols->handle, Row(symbols, "g"));
    log.texts.clear();
    window->SetBreakpoint();
    EXPECT_TRUE(std::any_of(log.texts.begin(), log.texts.end(),
                            [](const std::string &text) { return text.rfind("break -write", 0) == 0; }))
        << testing::PrintToString(log.texts);
    TakeBoxes();
}

TEST_F(SymbolWindowTest, ThePopupHoldsTheEnabledItemsAndHiddenWindowsAreReused) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Popup(window).empty()) << "nothing chosen: no popup";
    driver->ClickRow(window->m_UI->symbols->handle, Row(window->m_UI->symbols, "f()"));
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Locate Symbol", "---", "Set Breakpoint", "---", "Memory..."}));
    driver->ClickRow(window->m_UI->modules->handle, Row(window->m_UI->modules, "main.c"));
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Locate Module", "---"}));
    // With Set Breakpoint the only item enabled, the popup holds it and its separator.
    for (int element : {kSymElemMenuLocateModule, kSymElemMenuLocateSymbol, kSymElemMenuMemory, kSymElemMenuVariable})
        window->Element(element).SetSensitive(0);
    window->Element(kSymElemMenuSetBreakpoint).SetSensitive(1);
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Set Breakpoint", "---"}));

    // A hidden window is the next one opened; a new one takes the next number.
    int id = window->id;
    EXPECT_EQ(TheSymManager()->CloseWindow(id), 1);
    EXPECT_EQ(TheSymManager()->CloseWindow(987654), 0);
    SymbolWindow *again = Open();
    EXPECT_EQ(again, window);
    EXPECT_EQ(again->m_Module.name, "") << "reset when reused";
    WindowOptions settings;
    settings.space = 0;
    CodeWindow *other = TheCodeManager()->OpenWindow(settings, 0);
    ASSERT_NE(other, nullptr);
    other->OpenSymbolWindow();
    auto *second = dynamic_cast<SymbolWindow *>(other->m_SymbolWindow);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, window);
    EXPECT_EQ(second->m_Number, 1);
}

} // namespace

namespace {

// Names from debug files go into command text quoted: a module with a blank, a double quote and
// ";sys" is one word of `symbols -m`, a function so named one quoted name of `break`.
TEST_F(SymbolWindowTest, NamesFromTheDebugFilesAreSentQuoted) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    const std::string name = "a b\";sys";
    window->m_Module = ModuleInfo(name, window->program.id);
    log.texts.clear();
    window->FillSymbols();
    EXPECT_TRUE(log.Sent("symbols -m \"a b\\\";sys\"")) << testing::PrintToString(log.texts);
    SymbolInfo symbol;
    symbol.Set(window->program.id, (name + "()").c_str());
    log.texts.clear();
    SetSymbolBreakpoint(*window, symbol);
    EXPECT_TRUE(log.Sent("break -breakpoint \"a b\\\";sys\"")) << testing::PrintToString(log.texts);
    for (const std::string &text : log.texts)
        EXPECT_EQ(text.find("\nsys"), std::string::npos) << text;
    TakeBoxes();
}

TEST_F(SymbolWindowTest, VariableAddsTheSymbolScopedByItsEntryToTheVariableWindowOfTheTask) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    GwListSubwindow *symbols = window->m_UI->symbols;
    driver->ClickRow(symbols->handle, Row(symbols, "g"));
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kSymVariable));
    VariableManager *variables = TheVariableManager();
    ASSERT_EQ(variables->CountVisible(), 1);
    VariableWindow *shown = nullptr;
    for (DebuggerWindow *other : code->m_AssociatedWindows)
        if (auto *v = dynamic_cast<VariableWindow *>(other))
            shown = v;
    ASSERT_NE(shown, nullptr) << "the variable window is the code window's";
    ASSERT_EQ(shown->m_Variables.size(), 1u);
    EXPECT_EQ(shown->m_Variables[0]->name, "g");
    EXPECT_EQ(shown->m_Variables[0]->scope, "<main.c 5 0>");
    // Chosen again, the symbol joins the same window.
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kSymVariable));
    EXPECT_EQ(variables->CountVisible(), 1);
    EXPECT_EQ(shown->m_Variables.size(), 2u);
}

} // namespace

namespace {

// The windows' program with a function `local` in main.c and a static `local` in util.c: the
// listing names the second "local:<module>()", a text the engine does not read as a symbol.
class SymbolNamedTwiceTest : public SymbolWindowTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        SymbolWindow::nextNumber = 0;
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload " WINDOWS_TWICE_FIXTURES "/twice.lku");
        code = TheCodeManager()->OpenOnSpace(0);
        ASSERT_NE(code, nullptr);
        TakeBoxes();
    }
};

// The first of the two is a function like any other; the second's entry reads "(unknown symbol)",
// and neither Locate Symbol nor Set Breakpoint is offered for it.
TEST_F(SymbolNamedTwiceTest, TheSecondOfANameListedTwiceCanBeNeitherLocatedNorBroken) {
    SymbolWindow *window = Open();
    ASSERT_NE(window, nullptr);
    GwListSubwindow *symbols = window->m_UI->symbols;
    std::vector<std::string> items = Items(symbols);
    auto first = std::find(items.begin(), items.end(), "local()");
    ASSERT_NE(first, items.end()) << testing::PrintToString(items);
    ASSERT_NE(first + 1, items.end());
    EXPECT_EQ(first[1], "local:util.c()") << "the second one names its module";

    driver->ClickRow(symbols->handle, static_cast<int>(first - items.begin()));
    std::string details = Pane(window->m_UI->symbolDetails);
    EXPECT_EQ(details.rfind("<main.c 21 0>\nAddress: 0x", 0), 0u) << details;
    EXPECT_TRUE(Enabled(window, kSymLocateSymbol));
    EXPECT_TRUE(Enabled(window, kSymSetBreakpoint));

    driver->ClickRow(symbols->handle, static_cast<int>(first - items.begin()) + 1);
    details = Pane(window->m_UI->symbolDetails);
    EXPECT_EQ(details.rfind("(unknown symbol)", 0), 0u) << details;
    EXPECT_FALSE(Enabled(window, kSymLocateSymbol));
    EXPECT_FALSE(Enabled(window, kSymSetBreakpoint));
    EXPECT_EQ(Popup(window), (std::vector<std::string>{})) << "nothing to offer for it";

    // Within util.c alone the static function is listed under its own name.
    driver->ClickRow(window->m_UI->modules->handle, Row(window->m_UI->modules, "util.c"));
    items = Items(symbols);
    EXPECT_NE(std::find(items.begin(), items.end(), "local()"), items.end()) << testing::PrintToString(items);
}

} // namespace
