// The Command Execution window on the real engine: scripts run in the window's data context on the
// windows' program (a core dump, and a served simulator for the runs after stops). Scripts are read
// in the request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "support/base/stringops.h"

namespace {

class ExecWindowTest : public WindowsTest {
  protected:
    RequestLog log;
    void SetUp() override {
        WindowsTest::SetUp();
        ExecWindow::nextNumber = 0;
    }
    ExecWindow *Open() {
        code = TheCodeManager()->OpenOnSpace(ReadContextSpaceId());
        EXPECT_NE(code, nullptr);
        if (!code)
            return nullptr;
        WindowOptions settings;
        code->OpenExecWindow(settings);
        ExecWindow *window = TheExecManager()->Lookup(settings.id, 0);
        EXPECT_NE(window, nullptr);
        TakeBoxes();
        return window;
    }
    static void Type(ExecWindow *window, const std::string &script) {
        window->m_Commands->Clear();
        window->m_Commands->AppendText(script.c_str(), 1);
    }
    // A pane's text with the line ends it stores (CR LF) read as newlines.
    static std::string Text(GwRichTextSubwindow *pane) {
        std::string text = pane->GetText().value_or("");
        std::erase(text, '\r');
        return text;
    }
    static std::string Output(ExecWindow *window) { return Text(window->m_Output); }

    CodeWindow *code = nullptr;
};

TEST_F(ExecWindowTest, ScriptsRunAsTypedWithAFinalNewlineAndBlanksForCarriageReturns) {
    LoadWindowsDump();
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wsys::GetText(window->window->handle), "Command Execution[0]: (Enabled) 0 qp44c2 => core");
    EXPECT_EQ(window->m_Owner, code);
    EXPECT_NE(std::find(code->m_AssociatedWindows.begin(), code->m_AssociatedWindows.end(), window),
              code->m_AssociatedWindows.end());

    struct Case {
        const char *name;
        int replace;
        const char *before;     // the output pane before Submit
        const char *script;     // typed
        const char *sent;       // what runs; empty: nothing runs
        const char *after;      // the output pane after Submit
    } cases[] = {
        {"blanks in Append leave the output", 0, "old\n", "   ", "", "old\n"},
        {"blanks in Replace empty the output", 1, "old\n", "  \t", "", ""},
        {"a final newline is added", 0, "", "write 2", "write 2\n", "2\n"},
        // The pane keeps its lines with CR LF: the carriage returns go as blanks.
        {"carriage returns become blanks", 1, "old\n", "write 2\nwrite 3\n", "write 2 \nwrite 3 \n", "2\n3\n"},
    };
    for (const Case &c : cases) {
        window->m_Mode->SetSelected(c.replace);
        window->m_Output->Clear();
        window->m_Output->AppendText(c.before, 2);
        Type(window, c.script);
        log.texts.clear();
        window->Submit();
        std::vector<std::string> scripts;
        for (const std::string &text : log.texts)
            if (text.rfind("context", 0) != 0)
                scripts.push_back(text);
        EXPECT_EQ(scripts, std::string(c.sent).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent})
            << c.name;
        EXPECT_EQ(Output(window), c.after) << c.name;
    }

    // A failing script shows what it printed before the error, then the error on a line of its own,
    // and the window stays enabled.
    window->m_Mode->SetSelected(1);
    Type(window, "write 5\nentry nosuchsymbol\n");
    window->Submit();
    EXPECT_EQ(Output(window).rfind("5\nentry error-", 0), 0u) << Output(window);
    EXPECT_NE(Output(window).find("nosuchsymbol"), std::string::npos) << Output(window);
    EXPECT_EQ(Output(window).find("\n\n"), std::string::npos) << Output(window);
    EXPECT_EQ(window->m_Enabled, 1);
}

// An error raised in a procedure of the toolset's own files names them without the folder the
// installation lies in, on every line of the output: the procedure that raised it and its callers.
TEST_F(ExecWindowTest, AnErrorInTheToolsetsFilesShowsNoMachinePath) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / "execroot";
    const fs::path tool = root / "stdcfg" / "tool.cfg";
    fs::create_directories(root / "stdcfg");
    std::ofstream(tool) << "proc toolproc {\n    clerror \"tool failed\"\n}\nproc toolouter {\n    toolproc\n}\n";
    const char *was = std::getenv("QP44ROOT");
    const std::string before = was ? was : "";
    ::setenv("QP44ROOT", root.c_str(), 1);
    LoadWindowsDump();
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0, "include " + QuoteCommandWord(tool.string()), output, 0), 1);
    Type(window, "toolouter\n");
    window->Submit();
    const std::string shown = Output(window);
    EXPECT_NE(shown.find("tool.cfg(2)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("toolproc-tool.cfg(5)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(root.string()), std::string::npos) << shown;
    if (was)
        ::setenv("QP44ROOT", before.c_str(), 1);
    else
        ::unsetenv("QP44ROOT");
    fs::remove_all(root);
}

TEST_F(ExecWindowTest, DisabledWindowsSkipTheUpdateButSubmitRunsAndThePopupFollows) {
    LoadWindowsDump();
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    Type(window, "write 7\n");
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Clear command", "Clear output", "---", "Submit", "Disable",
                                                       "---", "Change Context..."}));
    TheExecManager()->Update(-1);
    EXPECT_EQ(Output(window), "7\n");
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kExecToggle));
    EXPECT_EQ(window->m_Enabled, 0);
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Command Execution[0]: (Disabled) ", 0), 0u);
    EXPECT_EQ(Popup(window).at(4), "Enable");
    TheExecManager()->Update(-1);
    EXPECT_EQ(Output(window), "7\n") << "disabled: no run after a stop";
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kExecSubmit));
    EXPECT_EQ(Output(window), "7\n7\n") << "Submit runs all the same";

    // The manager's update: a hidden window's id answers 1 and runs nothing; an unknown id 0.
    window->m_Enabled = 1;
    int id = window->id;
    window->Close(1);
    EXPECT_EQ(TheExecManager()->Update(id), 1);
    EXPECT_EQ(Output(window), "7\n7\n");
    EXPECT_EQ(TheExecManager()->Update(987654), 0);
    EXPECT_EQ(std::find(code->m_AssociatedWindows.begin(), code->m_AssociatedWindows.end(), window),
              code->m_AssociatedWindows.end())
        << "closing tells the owner";
}

TEST_F(ExecWindowTest, TheChoosersApplyChangesProgramAndTaskButNeverTheSpace) {
    LoadWindowsDump(true);
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kExecChangeContext));
    ASSERT_NE(window->contextChooser, nullptr);
    auto *chooser = static_cast<CtxWindow *>(window->contextChooser);
    EXPECT_EQ(wsys::GetText(chooser->window->handle), "Context of: Command Execution window");
    WindowOptions chosen;
    chosen.space = 5;
    chosen.program = 0;
    chosen.task = 1;
    window->SetDataContext(chosen);
    EXPECT_EQ(window->space.id, 0);
    EXPECT_EQ(window->task.id, 1);
    Type(window, "write (taskid)");
    window->m_Mode->SetSelected(1);
    window->Submit();
    EXPECT_EQ(Output(window), "1\n");
}

TEST_F(ExecWindowTest, ASessionBringsTheScriptTheModeAndTheStateBack) {
    LoadWindowsDump();
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    const std::string script = "write \"a \\\"quoted\\\" text\"\nwrite 2\n";
    Type(window, script);
    window->m_Mode->SetSelected(1);
    window->ToggleEnabled();
    WindowOptions settings;
    window->GetSettings(settings);
    EXPECT_EQ(settings.kindName, "execution");
    std::string saved = settings.cmd.value_or("");
    std::erase(saved, '\r');
    EXPECT_EQ(saved, script);
    std::optional<std::string> line = settings.FormatWindowLine(0);
    std::optional<std::string> data = settings.FormatDataLine();
    ASSERT_TRUE(line);
    window->Close(1);
    Type(window, "");
    // The session's window line makes the window again (the hidden one, reused) with its owner.
    // The session names the windows by variables: the owner's is set as the session sets it.
    Run(FormatText("wnd_%d = %d\nprog_0 = 0", code->id, code->id));
    Run(*line + (data ? *data : ""));
    ASSERT_TRUE(window->visible);
    EXPECT_EQ(Text(window->m_Commands), script);
    EXPECT_EQ(window->Replacing(), 1);
    EXPECT_EQ(window->m_Enabled, 0);
}

class ExecServedTest : public ExecWindowTest {
  protected:
    static void SetUpTestSuite() {
        ExecWindowTest::SetUpTestSuite();
        InstallTarget();
    }
};

// After every stop an enabled window runs its script: on the simulator, each step shows the new
// iptr.
TEST_F(ExecServedTest, AnEnabledWindowRunsItsScriptAfterEveryStop) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    Run("target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        "connect sim\nload windows.lku\nbreak f -o\ngo\nwait");
    ExecWindow *window = Open();
    ASSERT_NE(window, nullptr);
    Type(window, "display -register iptr");
    window->m_Mode->SetSelected(1);
    std::vector<std::string> seen;
    for (int step = 0; step < 2; ++step) {
        Run("step -i\nwait");
        TheExecManager()->Update(-1);
        seen.push_back(Output(window));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("iptr"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0], seen[1]) << "each stop shows the new iptr";
}

} // namespace
