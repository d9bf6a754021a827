// The code window's file, session, closing and exit commands on a core dump holding the fixture
// program: loading programs, debug information and core dumps, saving a core dump, including
// command files, sessions, and what closing a window and leaving the debugger do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/windows/codecallbacks.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/tests/requestlog.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

namespace {

using Texts = std::vector<std::string>;

int quits = 0;
void CountQuit() { ++quits; }

class CodeLeavingTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        quits = 0;
        WriteHello({{10, "int main(void)"}}, "/* hello */ ");
    }
    void Launch() {
        LaunchOnProgram();
        Routines().quitDebugger = CountQuit;
        window = TheCodeManager()->Visible().at(0);
    }
    std::intptr_t Client(CodeWindow *w = nullptr) { return reinterpret_cast<std::intptr_t>((w ? w : window)->m_UI.get()); }
    static void *Copy(const std::string &text) { return strdup(text.c_str()); }

    CodeWindow *window = nullptr;
};

// Load Program: the directory of the path goes on the search path and the base name is loaded as
// one word; the window takes the new program. Without a space nothing is submitted.
TEST_F(CodeLeavingTest, LoadingAProgram) {
    Launch();
    std::filesystem::path dir = work / "a b\";sys touch x";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::filesystem::path(WINDOWS_FIXTURES) / "windows.lku", dir / "windows.lku");
    int before = window->program.id;
    Texts sent = Submitted([&] {
        codecallbacks::LoadProgramAnswered(Client(), kGwAccepted, Copy((dir / "windows.lku").string()), 0);
    });
    EXPECT_TRUE(Sent(sent, "directory " + QuoteCommandWord(dir.string()))) << testing::PrintToString(sent);
    EXPECT_TRUE(Sent(sent, "load windows.lku")) << testing::PrintToString(sent);
    EXPECT_NE(window->program.id, before);
    EXPECT_NE(Console(FormatText("program %d", window->program.id)).find("windows.lku"), std::string::npos);
    EXPECT_NE(window->program.id, -1);
    EXPECT_FALSE(std::filesystem::exists(work / "x"));
    // A name without a directory adds none.
    sent = Submitted([&] { window->LoadProgram("hello.lku"); });
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const std::string &t) { return t.rfind("directory", 0) == 0; }));
    EXPECT_TRUE(Sent(sent, "load hello.lku"));
    // Cancelled: nothing.
    sent = Submitted([&] { codecallbacks::LoadProgramAnswered(Client(), kGwCancelled, Copy("hello.lku"), 0); });
    EXPECT_EQ(sent, Texts{});
    window->NoSpace();
    sent = Submitted([&] { window->LoadProgram("hello.lku"); });
    EXPECT_EQ(sent, Texts{});
}

// Load Dbg takes the name as typed, blanks inside it kept and those around it left out, and does
// nothing with an empty name.
TEST_F(CodeLeavingTest, LoadingDebugInformation) {
    Launch();
    std::filesystem::copy_file(SYMBOLS_FIXTURES "/codeonly.dbg", work / "code only.dbg");
    Texts sent = Submitted([&] { window->LoadDebugInfo("  "); });
    EXPECT_EQ(sent, Texts{});
    sent = Submitted([&] { window->LoadDebugInfo(" code only.dbg "); });
    EXPECT_TRUE(Sent(sent, "program -new \"code only.dbg\"")) << testing::PrintToString(sent);
    CommandOutput programs;
    ASSERT_EQ(cmdManager.Request(0, "program -all", programs, 0), 1);
    std::string all;
    for (const std::string &line : programs.lines)
        all += line + "\n";
    EXPECT_NE(all.find("code only.dbg"), std::string::npos) << all;
}

// Save Core writes a core dump (its name as typed, blanks kept) that Load Core reads into a new space,
// with a code window on it.
TEST_F(CodeLeavingTest, SavingACoreDumpAndLoadingItBack) {
    Launch();
    Console("modify 0x80000100 0x12345678");
    std::string path = (work / "saved core.in").string();
    Texts sent = Submitted([&] { codecallbacks::SaveCoreAnswered(Client(), kGwAccepted, Copy(path), 0); });
    std::string saved = path;
    EXPECT_TRUE(Sent(sent, "core -save " + QuoteCommandWord(saved))) << testing::PrintToString(sent);
    ASSERT_TRUE(std::filesystem::exists(saved));
    codecallbacks::LoadCoreAnswered(Client(), kGwAccepted, Copy(saved), 0);
    Pass();
    std::vector<CodeWindow *> shown = TheCodeManager()->Visible();
    ASSERT_EQ(shown.size(), 2u);
    CodeWindow *other = shown[0] == window ? shown[1] : shown[0];
    EXPECT_NE(other->space.id, window->space.id);
    EXPECT_NE(other->space.id, -1);
    EXPECT_NE(Console(FormatText("context -s %d\ndisplay 0x80000100 1 1", other->space.id)).find("12345678"),
              std::string::npos);
}

// Include cfg runs the file as one word whatever its name holds, then updates the windows.
TEST_F(CodeLeavingTest, IncludingACommandFile) {
    Launch();
    std::string file = (work / "my \"x\";sys touch y.cfg").string();
    std::ofstream(file) << "IncludedMarker = 7\n";
    Texts sent = Submitted([&] { codecallbacks::IncludeCfgAnswered(Client(), kGwAccepted, Copy(file), 0); });
    EXPECT_TRUE(Sent(sent, "include " + QuoteCommandWord(file))) << testing::PrintToString(sent);
    EXPECT_EQ(clgetintvariable("IncludedMarker"), 7);
    EXPECT_FALSE(std::filesystem::exists(work / "y"));
}

// Add Directory puts the directory of the name chosen on the source search path once; a cancelled
// chooser adds nothing. A directory with blanks and quotes is one entry.
TEST_F(CodeLeavingTest, AddDirectoryPutsTheChosenDirectoryOnTheSearchPath) {
    Launch();
    const std::filesystem::path sources = work / "more \"src\" dir";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "extra.c") << "int extra;\n";
    auto searched = [] {
        int count = 0;
        const char *const *directories = GetSearchDirectories(&count);
        return std::vector<std::string>(directories, directories + count);
    };
    const std::vector<std::string> before = searched();
    driver->AnswerNext(wsys::kIdCancel);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kCodeAddDirectory));
    EXPECT_EQ(searched(), before);
    for (int time = 0; time < 2; ++time) {
        driver->AnswerNextWith([&] {
            EXPECT_EQ(wsys::GetText(driver->ActiveDialog()), "Select Directory to Add");
            driver->TypeInto(1105, (sources / "extra.c").string() + "\n");
        });
        ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kCodeAddDirectory));
    }
    std::vector<std::string> after = searched();
    EXPECT_EQ(std::count(after.begin(), after.end(), sources.string()), 1) << testing::PrintToString(after);
    EXPECT_EQ(after.size(), before.size() + 1);
}

// Save Session with no name writes nothing and clears the quit-after-saving flag.
TEST_F(CodeLeavingTest, SavingASessionWithoutAName) {
    Launch();
    cmdManager.quitAfterSaving = 1;
    Texts sent = Submitted([&] { codecallbacks::SaveSessionAnswered(Client(), kGwAccepted, Copy("   "), 0); });
    EXPECT_EQ(sent, Texts{});
    EXPECT_EQ(cmdManager.quitAfterSaving, 0);
    cmdManager.quitAfterSaving = 1;
    codecallbacks::SaveSessionAnswered(Client(), kGwCancelled, nullptr, 0);
    EXPECT_EQ(cmdManager.quitAfterSaving, 0);
}

// Closing the last code window runs the exit: with prompt on exit the Exit question (No quits,
// Cancel does nothing, Yes asks for the session file and quits only after a save).
TEST_F(CodeLeavingTest, ClosingTheLastCodeWindowRunsTheExit) {
    Launch();
    driver->AnswerNext(wsys::kIdCancel);
    driver->RequestClose(window->window->handle);
    EXPECT_EQ(TakeBoxes(), Texts{"Exit qp44run: Save session prior to exit ?"});
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(window->visible, 1);

    driver->AnswerNext(wsys::kIdNo);
    driver->RequestClose(window->window->handle);
    EXPECT_EQ(quits, 1);

    // Yes: the Save Session chooser; cancelled, nothing quits and the flag is cleared.
    std::string title;
    driver->AnswerNext(wsys::kIdYes);
    driver->AnswerNextWith([&] {
        title = wsys::GetText(driver->ActiveDialog());
        driver->Press(wsys::kIdCancel);
    });
    driver->ChooseMenu(window->window->handle, kCodeExit);
    EXPECT_EQ(title, "Save Session");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(cmdManager.quitAfterSaving, 0);

    // Exit: no save quits without a question; without the prompt Exit quits at once.
    backend->ClearModals();
    driver->ChooseMenu(window->window->handle, kCodeExitNoSave);
    EXPECT_EQ(quits, 2);
    GwDataResult answer[] = {{15024, "F"}, {15025, "F"}, {15027, "start.ses"}, {15026, "end.ses"}, {0, nullptr}};
    codecallbacks::PreferencesAnswered(Client(), kGwAccepted, answer, 0);
    EXPECT_EQ(TheCodeManager()->promptOnExit, 0);
    EXPECT_EQ(TheCodeManager()->startupSessionFile, "start.ses");
    EXPECT_EQ(TheCodeManager()->exitSessionFile, "end.ses");
    driver->ChooseMenu(window->window->handle, kCodeExit);
    EXPECT_EQ(quits, 3);
    EXPECT_EQ(TakeBoxes(), Texts{});
}

// With two code windows on one space closing one hides it; the only window of its space asks
// before deleting the target; closing the command window while a code window shows only hides it.
TEST_F(CodeLeavingTest, ClosingOneOfSeveralWindows) {
    Launch();
    WindowOptions same;
    same.space = window->space.id;
    CodeWindow *second = TheCodeManager()->OpenWindow(same, 0);
    ASSERT_NE(second, window);
    driver->RequestClose(second->window->handle);
    EXPECT_EQ(second->visible, 0);
    EXPECT_EQ(TakeBoxes(), Texts{});

    // A second space with its own window: closing that window asks; No keeps it, Yes deletes.
    Console("core\nprocessor qp44c2\nmemory ram 0x80000000 0x1000 RAM");
    CodeWindow *other = TheCodeManager()->OpenOnSpace(1);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->space.id, 1);
    driver->AnswerNext(wsys::kIdNo);
    driver->RequestClose(other->window->handle);
    EXPECT_EQ(TakeBoxes(), Texts{"Close Code window: Closing this window will delete the target. Close ?"});
    EXPECT_EQ(other->visible, 1);
    driver->AnswerNext(wsys::kIdYes);
    driver->RequestClose(other->window->handle);
    EXPECT_EQ(other->visible, 0);
    EXPECT_EQ(Console("space -all").find(" 1 "), std::string::npos);
    EXPECT_EQ(quits, 0);

    WindowOptions settings;
    cmdManager.OpenWindow(settings);
    cmdManager.CloseWindow();
    EXPECT_EQ(quits, 0) << "the command window only hides";
    EXPECT_EQ(window->visible, 1);
}

} // namespace
