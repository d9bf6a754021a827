// The code window's caret line, selection, popup menu, dialogs and session settings, headless on the
// real start-up of the windowed debugger.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/windows/commandlayout.h"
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
    bool Enabled(int element) { return window->window->GetMenuToggle(window->Element(element).itemId); }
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

} // namespace
