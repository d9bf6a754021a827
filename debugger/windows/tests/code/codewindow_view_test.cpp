// The code window's caret line, selection, popup menu, dialogs and session settings, headless on the
// real start-up of the windowed debugger.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/windows/commandlayout.h"
#include "support/cl/cl.h"
#include "debugger/windows/tests/code/codefixture.h"

namespace {

using Texts = std::vector<std::string>;

class CodeViewTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        WriteHello({{3, "#include \"hello.h\""}}, "counter = line");
    }
    void LaunchOnProgram() {
        CodeFixture::LaunchOnProgram();
        window = TheCodeManager()->Visible().at(0);
    }
    std::string Status() { return wsys::StatusGetText(window->window->statusBar, 0); }
    bool Enabled(int element) { return window->window->GetMenuSensitivity(window->Element(element).itemId); }
    // Selects the text from the start of the line, as a drag over it would.
    void Select(int line, int length) {
        wsys::Handle text = window->m_UI->sourceView->handle;
        int start = wsys::TextLineStart(text, line - 1);
        wsys::TextSetSelection(text, start, start + length);
    }
    // The rows of the popup menu opened at a point (the popup answered with no choice).
    Texts PopupRows() {
        backend->ClearModals();
        driver->AnswerNext(0);
        window->ShowPopupMenu(40, 40);
        Texts rows;
        for (const auto &modal : backend->Modals())
            if (modal.info.kind == "menu")
                rows.push_back(modal.info.text);
        return rows;
    }

    CodeWindow *window = nullptr;
};

TEST_F(CodeViewTest, TheCaretLineShowsItsAddressAndStatement) {
    LaunchOnProgram();
    struct Case {
        int line;
        std::string status;
        bool breakpointAllowed;
    };
    const Case cases[] = {
        {11, "0x80000000 : <hello.c 11 0> in main", true},
        {10, "<hello.c 10 0>", false}, // no code on the line: the label itself
    };
    for (const Case &c : cases) {
        window->m_UI->sourceView->SelectLine(c.line);
        window->ShowCaretInfo(1);
        window->UpdateSensitivity();
        EXPECT_EQ(Status(), c.status) << c.line;
        EXPECT_EQ(window->m_CaretInfoShown != 0, c.breakpointAllowed) << c.line;
        EXPECT_EQ(Enabled(kCodeElemSetBreakpoint), c.breakpointAllowed) << c.line;
    }
}

TEST_F(CodeViewTest, ASelectedVariableShowsItsValueAndPrintsIntoTheConsole) {
    LaunchOnProgram();
    Select(4, 7); // "counter"
    window->ShowCaretInfo(1);
    EXPECT_EQ(Status(), "counter == 0");
    EXPECT_EQ(window->m_CaretInfoShown, 1);
    window->UpdateSensitivity();
    EXPECT_TRUE(Enabled(kCodeElemPrintVariable));
    driver->ChooseMenu(window->window->handle, kCodePrintVariable);
    ASSERT_NE(cmdManager.commandWindow, nullptr);
    EXPECT_TRUE(cmdManager.commandWindow->visible) << "printing opens the console";
    auto *console = static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    ASSERT_NE(console, nullptr);
    std::string shown = console->messages->GetText().value_or("");
    EXPECT_NE(shown.find("0\r\n"), std::string::npos) << shown;
}

TEST_F(CodeViewTest, ThePopupHoldsTheRowsOfEnabledItemsInGroups) {
    LaunchOnProgram();
    window->m_UI->sourceView->SelectLine(11);
    Texts rows = PopupRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("Set Breakpoint"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("Delete All"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[0].find("Step"), std::string::npos) << "no task: no step rows\n" << rows[0];
    EXPECT_EQ(rows[0].find("Enter Include"), std::string::npos) << "not an include line\n" << rows[0];
    window->m_UI->sourceView->SelectLine(3);
    rows = PopupRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("Enter Include"), std::string::npos) << rows[0];
}

TEST_F(CodeViewTest, WithoutSpaceNoPopupShows) {
    Launch({});
    window = TheCodeManager()->Visible().at(0);
    EXPECT_TRUE(PopupRows().empty());
}

TEST_F(CodeViewTest, TheDataDialogsOpenWithTheirControls) {
    LaunchOnProgram();
    struct Case {
        int element;
        std::string title;
        std::vector<int> controls;
    };
    const Case cases[] = {
        {kCodeElemGoto, "Go to", {15047, 15048, 15049}},
        {kCodeElemLogFile, "Log File", {15006, 15008, 15012, 15013}},
        {kCodeElemPreferences, "General Preferences", {15024, 15027, 15029, 15025, 15026, 15028}},
    };
    for (const Case &c : cases) {
        std::string title;
        std::vector<int> missing;
        driver->AnswerNextWith([&] {
            title = wsys::GetText(driver->ActiveDialog());
            for (int id : c.controls)
                if (!driver->DialogControl(id))
                    missing.push_back(id);
            driver->Press(wsys::kIdCancel);
        });
        window->Element(c.element).ShowDialog();
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(missing.empty()) << c.title << " lacks " << testing::PrintToString(missing);
    }
}

TEST_F(CodeViewTest, TheSettingsCarryTheShownFileTheTopLineAndTheView) {
    LaunchOnProgram();
    WindowOptions settings;
    window->GetSettings(settings);
    EXPECT_EQ(settings.kind, kKindCode);
    EXPECT_EQ(settings.kindName, "code");
    EXPECT_EQ(settings.file, "hello.c");
    EXPECT_EQ(settings.instructions, 0);
    EXPECT_GE(settings.currentLine, 1);
    std::optional<std::string> data = settings.FormatDataLine();
    ASSERT_TRUE(data);
    EXPECT_NE(data->find("hello.c"), std::string::npos) << *data;
}

// The stored tab size of a path as the table holds it; none when the element is missing.
std::optional<int> StoredTabSize(const std::string &path) {
    CLVariable *table = clfindpath(clglobalscope(), "_QV_global_TabSizeTbl");
    CLTable *elements = table && table->set ? table->value.table() : nullptr;
    CLVariable *element = elements ? cllookup(elements, path.c_str()) : nullptr;
    if (!element || !element->set)
        return std::nullopt;
    return element->value.integer();
}

int TabSizeElements() {
    CLVariable *table = clfindpath(clglobalscope(), "_QV_global_TabSizeTbl");
    CLTable *elements = table && table->set ? table->value.table() : nullptr;
    int count = 0;
    if (!elements)
        return 0;
    clstartscope(elements);
    while (clnextvariable())
        ++count;
    return count;
}

// Each answer of the Set Tab Size prompt, typed in turn: what is stored, what the window uses, and
// the line with a tab as the view then shows it.
TEST_F(CodeViewTest, TheSetTabSizeAnswerIsStoredAndTheFileExpandedAgain) {
    WriteHello({{5, "\tx"}}, "counter = line");
    LaunchOnProgram();
    std::string path = window->GetTabSizePath();
    EXPECT_EQ(StoredTabSize(path), 8) << "the procedure gave the shown file the usual size";
    EXPECT_EQ(window->m_TabSize, 8);
    struct Case {
        const char *answer;
        std::optional<int> stored;
        int used;
        std::string line5;
    };
    const Case cases[] = {
        {"4", 4, 4, "    x"},
        {"40", 40, 32, std::string(32, ' ') + "x"},
        {"0", 0, 0, "x"},
        {"2 spaces", 2, 2, "  x"},
        {"none", 0, 0, "x"},
        {"-3", 0, 0, "x"}, // a negative size stores nothing
    };
    std::vector<std::string> prompts;
    for (const Case &c : cases) {
        driver->AnswerNextWith([&] {
            prompts.push_back(wsys::GetText(driver->DialogControl(15000)));
            driver->TypeInto(15000, c.answer);
            driver->Press(wsys::kIdOk);
        });
        driver->ChooseMenu(window->window->handle, kCodeSetTabSize);
        EXPECT_EQ(StoredTabSize(path), c.stored) << c.answer;
        EXPECT_EQ(window->m_TabSize, c.used) << c.answer;
        EXPECT_EQ(wsys::TextLine(window->m_UI->sourceView->handle, 4), c.line5)
            << c.answer;
    }
    EXPECT_EQ(prompts, (Texts{"8", "4", "32", "0", "2", "0"})) << "the prompt shows the size in use";
    // A negative answer still reads the file again.
    WriteHello({{5, "\ty"}}, "counter = line");
    driver->AnswerNextWith([&] { driver->TypeInto(15000, "-1"), driver->Press(wsys::kIdOk); });
    driver->ChooseMenu(window->window->handle, kCodeSetTabSize);
    EXPECT_EQ(wsys::TextLine(window->m_UI->sourceView->handle, 4), "y");
}

TEST_F(CodeViewTest, TabSizeKeysOfUnusualPaths) {
    LaunchOnProgram();
    struct Case {
        const char *file;
        const char *key; // the element's path
    };
    const Case cases[] = {
        {"sub\\notes.txt", "sub/notes.txt"},   // backslashes, as users type them, become slashes
        {"q\"]; x = 1.txt", "q\"]; x = 1.txt"}, // one element, whatever the path holds
    };
    std::filesystem::create_directories(work / "sub");
    for (const Case &c : cases) {
        std::ofstream(work / c.key) << "\tz\n";
        SCOPED_TRACE(c.file);
        window->SetLocationFile(c.file);
        ASSERT_EQ(window->m_ShownFile, c.file);
        int before = TabSizeElements();
        window->StoreTabSize(6);
        EXPECT_EQ(window->m_TabSize, 8) << "stored, not yet used";
        EXPECT_EQ(StoredTabSize(c.key), 6) << c.file;
        EXPECT_LE(TabSizeElements(), before + 1) << c.file;
        EXPECT_FALSE(clfindpath(clglobalscope(), "x")) << "nothing else was assigned";
    }
}

// A background chosen equal to the text colour is refused with the message and changes nothing; a
// text colour of its own is taken and written to the defaults file; the font chooser cancelled
// still writes the defaults file.
TEST_F(CodeViewTest, ColoursAndFonts) {
    LaunchOnProgram();
    std::filesystem::path defaults = home / "qp44parm.def";
    std::filesystem::remove(defaults);
    auto answerColour = [&](std::array<int, 3> rgb) {
        driver->AnswerNextWith([this, rgb] {
            driver->TypeInto(1401, std::to_string(rgb[0]));
            driver->TypeInto(1402, std::to_string(rgb[1]));
            driver->TypeInto(1403, std::to_string(rgb[2]));
            driver->Press(1405);
            driver->Press(wsys::kIdOk);
        });
    };
    auto colour = [](const int *rgb) { return std::array<int, 3>{rgb[0], rgb[1], rgb[2]}; };
    std::array<int, 3> background = colour(gwApplication.backgroundColour);
    answerColour(colour(gwApplication.textColour));
    driver->ChooseMenu(window->window->handle, kCodeBackground);
    EXPECT_EQ(wsys::StatusGetText(window->window->statusBar, 1),
              "Cannot set background and text to the same colour\nPlease choose a different colour");
    EXPECT_EQ(colour(gwApplication.backgroundColour), background);
    EXPECT_FALSE(std::filesystem::exists(defaults));

    answerColour({0, 128, 0});
    driver->ChooseMenu(window->window->handle, kCodeTextColour);
    EXPECT_EQ(colour(gwApplication.textColour), (std::array<int, 3>{0, 128, 0}));
    ASSERT_TRUE(std::filesystem::exists(defaults));
    std::filesystem::remove(defaults);

    driver->AnswerNext(wsys::kIdCancel);
    driver->ChooseMenu(window->window->handle, kCodeFont);
    EXPECT_TRUE(std::filesystem::exists(defaults)) << "written also after Cancel";
}

// `window -savesession` writes the code window's line and its data line with the caret's line; the
// file included by a fresh start shows the same file with the caret on that line, in view.
TEST_F(CodeViewTest, ASessionFileShowsTheSameFileWithTheCaretOnItsLine) {
    std::string longer;
    for (int line = 31; line <= 200; ++line)
        longer += "counter = line" + std::to_string(line) + "\n";
    std::ofstream(work / "hello.c", std::ios::app) << longer;
    LaunchOnProgram();
    window->m_UI->sourceView->ScrollTo(60);
    const int top = window->m_UI->sourceView->GetFirstVisibleLine();
    ASSERT_GT(top, 1);
    // The caret a few lines below the top line, as a click puts it.
    const int caret = top + 3;
    window->m_UI->sourceView->SelectLine(caret);
    ASSERT_EQ(window->m_UI->sourceView->GetCaretLine(1), caret);
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0, "window -savesession " + (work / "s.ses").string(), output, 0), 1);
    std::ifstream in(work / "s.ses");
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("= window code "), std::string::npos) << saved;
    EXPECT_NE(saved.find(FormatText("-data -program (prog_0) -file hello.c -currentline %d ", caret)), std::string::npos)
        << saved;

    // A fresh start on the same core dump includes the file. The session names the space by a
    // variable that it sets only for the spaces it connects; the core dump of the start-up names it
    // here.
    TearDown();
    SetUp();
    std::ofstream(work / "hello.c", std::ios::app) << longer;
    Script("s.ses", "space_0 = 0\n" + saved);
    Script("prog.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n");
    Launch({"-c", "prog.in", "-l", SYMBOLS_FIXTURES});
    ASSERT_EQ(cmdManager.Request(0, "include " + (work / "s.ses").string(), output, 0), 1)
        << cmdManager.lastErrorText.value_or("");
    Pass();
    // The session's window beside the one of the start-up.
    window = nullptr;
    for (CodeWindow *shown : TheCodeManager()->Visible())
        if (shown->m_Serial == 1)
            window = shown;
    ASSERT_NE(window, nullptr) << testing::PrintToString(ShownTitles());
    EXPECT_EQ(window->m_ShownFile, "hello.c");
    // The caret stands on the saved line, which is in view.
    EXPECT_EQ(window->m_UI->sourceView->GetCaretLine(1), caret);
    int first = window->m_UI->sourceView->GetFirstVisibleLine();
    EXPECT_LE(first, caret);
    EXPECT_LT(caret, first + window->m_UI->sourceView->VisibleLines());
}

} // namespace
