/*
 * Drives the window framework through command lines, event texts and direct calls, and checks the
 * answers, the calls that reach the managers and the files written. The recording managers append
 * to the shared managerCalls list, so a test clears it before each step and compares both content
 * and order. Defaults are read back from the home directory and sessions from the work directory.
 * Expected message boxes are announced with ExpectBoxes before the step and taken with TakeBoxes
 * afterwards. The last fixture adds a real test target, so that the engine's reason for a stop can
 * steer the refresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/gui/tests/engine/targetfixture.h"
#include "debugger/gui/tests/framework_fixture.h"
#include "support/base/searchpath.h"
#include "tests/tools/filesizelimit.h"

namespace {

using Calls = std::vector<std::string>;

TEST_F(FrameworkTest, TheManagersAreAskedInTheirOrder) {
    UseTestKinds();
    // Id 0 is answered without asking a manager. Id 99 belongs to no window, so the search runs
    // through all fourteen managers before it gives null.
    EXPECT_EQ(cmdManager.FindWindowById(0), nullptr);
    EXPECT_TRUE(managerCalls.empty());
    EXPECT_EQ(cmdManager.FindWindowById(99), nullptr);
    EXPECT_EQ(managerCalls, (Calls{"execution.GetWindow(99)", "target.GetWindow(99)", "task.GetWindow(99)",
                                   "event.GetWindow(99)", "register.GetWindow(99)", "memory.GetWindow(99)",
                                   "variable.GetWindow(99)", "profile.GetWindow(99)", "code.GetWindow(99)",
                                   "symbol.GetWindow(99)", "map.GetWindow(99)", "callstack.GetWindow(99)",
                                   "trace.GetWindow(99)", "tracegen.GetWindow(99)"}));

    managerCalls.clear();
    cmdManager.RedrawAllWindows();
    EXPECT_EQ(managerCalls, (Calls{"memory.RedrawAll", "code.RedrawAll", "symbol.RedrawAll", "map.RedrawAll",
                                   "callstack.RedrawAll", "register.RedrawAll", "target.RedrawAll", "task.RedrawAll",
                                   "trace.RedrawAll", "variable.RedrawAll", "profile.RedrawAll", "event.RedrawAll",
                                   "execution.RedrawAll", "context.RedrawAll"}));

    managerCalls.clear();
    // The 3 is a task number and reaches only the code windows, as the third argument of Update4;
    // the other managers are called as they would be without it.
    UpdateAllWindows(3);
    EXPECT_EQ(managerCalls, (Calls{"code.Update4(-1,1,3,0)", "task.Update2(-1,0)", "target.Update(-1)",
                                   "trace.Update3(-1,-1,0)", "tracegen.Update(-1)", "profile.Update(-1)",
                                   "event.Update(-1)"}));

    managerCalls.clear();
    // Without an id the managers get -1, which stands for all their windows.
    EXPECT_EQ(Window("window -close"), "0");
    EXPECT_EQ(managerCalls, (Calls{"code.CloseWindow(-1)", "memory.CloseWindow(-1)", "symbol.CloseWindow(-1)",
                                   "map.CloseWindow(-1)", "callstack.CloseWindow(-1)", "register.CloseWindow(-1)",
                                   "target.CloseWindow(-1)", "task.CloseWindow(-1)", "trace.CloseWindow(-1)",
                                   "tracegen.CloseWindow(-1)", "variable.CloseWindow(-1)", "event.CloseWindow(-1)",
                                   "execution.CloseWindow(-1)", "profile.CloseWindow(-1)"}));

    managerCalls.clear();
    EXPECT_EQ(Window("window 7 -close"), "error: Invalid window id");
    // The list is reduced to the closes, so that the order is compared whatever other calls the
    // command makes. The managers are asked to close 7 even though the answer is an error.
    Calls closes;
    for (const std::string &call : managerCalls)
        if (call.find("CloseWindow") != std::string::npos)
            closes.push_back(call);
    EXPECT_EQ(closes, (Calls{"code.CloseWindow(7)", "memory.CloseWindow(7)", "symbol.CloseWindow(7)",
                                   "map.CloseWindow(7)", "callstack.CloseWindow(7)", "register.CloseWindow(7)",
                                   "target.CloseWindow(7)", "task.CloseWindow(7)", "trace.CloseWindow(7)",
                                   "tracegen.CloseWindow(7)", "variable.CloseWindow(7)", "event.CloseWindow(7)",
                                   "execution.CloseWindow(7)"}));

    managerCalls.clear();
    // Compared with UpdateAllWindows(3), no task is named, so the third argument of Update4 is -1,
    // the fourth is 1, and the execution windows are refreshed as well.
    EXPECT_EQ(Window("window -update"), "0");
    EXPECT_EQ(managerCalls, (Calls{"code.Update4(-1,1,-1,1)", "execution.Update(-1)", "target.Update(-1)",
                                   "task.Update2(-1,0)", "trace.Update3(-1,-1,0)", "tracegen.Update(-1)",
                                   "profile.Update(-1)", "event.Update(-1)"}));

    managerCalls.clear();
    EXPECT_EQ(Window("window 7 -update"), "0") << "an unknown id reports nothing";
    // With an id, the memory, register and variable managers are asked too; the update without an
    // id leaves them out. The trace manager takes the id as its second argument, its first staying
    // -1.
    EXPECT_EQ(managerCalls, (Calls{"code.Update4(7,1,-1,1)", "memory.Update(7)", "target.Update(7)",
                                   "register.Update(7)", "task.Update2(7,0)", "trace.Update3(-1,7,0)",
                                   "tracegen.Update(7)", "profile.Update(7)", "variable.Update(7)",
                                   "event.Update(7)", "execution.Update(7)"}));
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(FrameworkTest, SessionsAndDefaultsAreWrittenInTheirOrders) {
    UseTestKinds();
    EXPECT_EQ(Window("window -savesession s"), "0");
    // Profile options and unsaved traces are dealt with before the first WriteSession. The order
    // after that is the order of the windows' parts in the session.
    EXPECT_EQ(managerCalls, (Calls{"profile.SaveProfileOption", "trace.SaveUnsavedTraces", "code.WriteSession",
                                   "target.WriteSession", "task.WriteSession", "register.WriteSession",
                                   "memory.WriteSession", "variable.WriteSession", "profile.WriteSession",
                                   "symbol.WriteSession", "map.WriteSession", "callstack.WriteSession",
                                   "trace.WriteSession", "tracegen.WriteSession", "event.WriteSession",
                                   "execution.WriteSession"}));
    EXPECT_TRUE(std::filesystem::exists(work / "s.ses"));

    managerCalls.clear();
    EXPECT_EQ(Window("window -savedefault"), "0");
    // Only the WriteDefaults calls are compared; their order decides the order of the lines in the
    // defaults file.
    Calls writes;
    for (const std::string &call : managerCalls)
        if (call.find("WriteDefaults") != std::string::npos)
            writes.push_back(call);
    EXPECT_EQ(writes, (Calls{"execution.WriteDefaults", "target.WriteDefaults", "task.WriteDefaults",
                             "register.WriteDefaults", "variable.WriteDefaults", "memory.WriteDefaults",
                             "profile.WriteDefaults", "code.WriteDefaults", "symbol.WriteDefaults",
                             "map.WriteDefaults", "callstack.WriteDefaults", "trace.WriteDefaults",
                             "tracegen.WriteDefaults", "event.WriteDefaults"}));
    std::string defaults = ReadText(home / "qp44parm.def");
    // Compares the start of the file, up to the memory line. Were that line missing, find would
    // give npos, substr would return the whole text and the comparison would fail. The kinds
    // listed have a size but no position, so no -position is written for them.
    EXPECT_EQ(defaults.substr(0, defaults.find("window memory")),
              "window command -default -position 10,20 -size 250x200\n"
              "window execution -default -size 430x490\nwindow target -default -size 450x400\n"
              "window task -default -size 450x400\nwindow register -default -size 310x300\n"
              "window variable -default -size 450x350\n");
    // The text stops at the opening quote of the code font, because this test does not set the
    // font and so cannot know its name.
    EXPECT_NE(defaults.find("window -filedlgsize 400x400\nwindow -color -background 255,255,255 -text 0,0,0\n"
                            "window -codefont \""),
              std::string::npos);
}

TEST_F(FrameworkTest, EventsAreEchoedAndRefreshTheWindowsTheyConcern) {
    UseTestKinds();
    // suppressed is put into eventsSuppressed before the event; calls is the exact list of manager
    // calls expected from it.
    struct Case {
        const char *text;
        int suppressed;
        Calls calls;
    };
    // The task number in the text becomes the third argument of the code update: 3 here, -1 in the
    // copy below for events that give no usable number. The code entry has to stay first, since
    // the copy replaces element 0.
    const Calls allFor3 = {"code.Update4(-1,1,3,0)", "task.Update2(-1,0)", "target.Update(-1)",
                           "trace.Update3(-1,-1,0)", "tracegen.Update(-1)", "profile.Update(-1)",
                           "event.Update(-1)", "execution.Update(-1)"};
    Calls allForNone = allFor3;
    allForNone[0] = "code.Update4(-1,1,-1,0)";
    // For a full trace buffer it is the space number, 2 in the case below, that is handed on, as
    // the first argument of the trace update.
    Calls traceOff = {"trace.Update3(2,-1,1)", "tracegen.Update(-1)", "event.Update(-1)", "code.Update4(-1,0,-1,1)"};
    // The edges of the recognition: leading blanks are skipped; "task x" still refreshes, but
    // without a number; "tasks" is another word and refreshes nothing; the 4 in "stopped by task
    // 4" is not taken as a task number. A suppressed event refreshes nothing either.
    const Case cases[] = {
        {"task 3 stopped\n", 1, {}},
        {"task 3 stopped", 0, allFor3},
        {"  task x", 0, allForNone},
        {"tasks 3", 0, {}},
        {"address space stopped by task 4", 0, allForNone},
        {"space 2 trace buffer full: traceoff", 0, traceOff},
        {"other text", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        managerCalls.clear();
        commandWindow->output.clear();
        cmdManager.eventsSuppressed = c.suppressed;
        cmdManager.EventNotify(c.text);
        // The echo does not depend on suppression or recognition. A newline is added only where
        // the text has none, so the first case is not given a second one.
        std::string echo = c.text;
        if (echo.back() != '\n')
            echo += '\n';
        EXPECT_EQ(commandWindow->output, echo);
        EXPECT_EQ(managerCalls, c.calls);
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(FrameworkTest, TheWindowCommand) {
    // Only these three kinds can be opened in this test. That is why register, task and event
    // answer "not available" in the table, while symbol gets as far as the check of its owner.
    RecordingManager &code = UseTestKind(kKindCode);
    RecordingManager &memory = UseTestKind(kKindMemory);
    UseTestKind(kKindSymbol);
    struct Case {
        const char *line;
        const char *answer;
    };
    // Each line fails on its first wrong part, and the answer names that part. A position needs
    // two numbers and a colour three, each at most 255, so "5", "1,2" and "0,0,300" are refused.
    // Quoted blanks count as empty. A bare "window" and an unknown kind answer "0" rather than an
    // error.
    const Case cases[] = {
        {"window", "0"},
        {"window 7", "error: No window operation specified for window id"},
        {"window 7 -close", "error: Invalid window id"},
        {"window -default", "error: -default option requires a window type"},
        {"window -color", "error: No colours specified"},
        {"window -color -text 0,0,300", "error: Invalid text colour"},
        {"window -color -back 1,2", "error: Invalid background colour"},
        {"window symbol", "error: Symbol window must have an owner Code window"},
        {"window memory -owner 5", "error: Invalid owner Code window id for Memory window"},
        {"window memory -owner x", "error: Invalid owner id"},
        {"window memory -pos 5", "error: Invalid position"},
        {"window memory -size x5", "error: Invalid size"},
        {"window memory -format octal", "error: Invalid format type"},
        {"window memory -inttype big", "error: Invalid int type"},
        {"window memory -updateon never", "error: Invalid 'Update on' type"},
        {"window memory -file \"  \"", "error: Invalid filename"},
        {"window memory -variable \" \"", "error: Invalid variable name"},
        {"window memory -group \"\"", "error: Invalid group"},
        {"window memory -tracefile \" \"", "error: Invalid trace filename"},
        {"window memory -profilefile \" \"", "error: Invalid profile filename"},
        {"window nonsense", "0"},
        {"window register", "error: window type register not available"},
        {"window task", "error: window type task not available"},
        {"window event", "error: window type event not available"},
        {"window 3 -data", "error: Invalid window id for -data option"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Window(c.line), c.answer) << c.line;

    std::string codeId = Window("window code -pos 5,6 -size 310x220 -space x");
    // Opening a window answers with its id as text. With an empty list the comparison uses -1, so
    // a failed opening ends the test here instead of reaching into the list.
    ASSERT_EQ(codeId, std::to_string(code.windows.count ? static_cast<DebuggerWindow *>(code.windows.At(0))->id : -1));
    auto *codeWindow = static_cast<KindWindow *>(code.windows.At(0));
    EXPECT_EQ(codeWindow->space.id, -1) << "-space x is ignored";
    WindowOptions settings;
    codeWindow->GetSettings(settings);
    EXPECT_EQ(std::vector<int>({settings.x, settings.y, settings.width, settings.height}),
              std::vector<int>({5, 6, 310, 220}));

    // An owned memory window, opened by its code window.
    managerCalls.clear();
    // The code manager is asked for the owner by id, then the owner itself for a memory window,
    // and only then does the memory manager open one.
    std::string memoryId = Window("window memory -owner " + codeId);
    EXPECT_EQ(managerCalls, (Calls{"code.GetCodeWindow(" + codeId + ")", "code.owner.memory", "memory.OpenWindow"}));
    EXPECT_EQ(memoryId, std::to_string(static_cast<DebuggerWindow *>(memory.windows.At(0))->id));
    // -data changes an open window. Blanks around a file name are cut and those inside are kept,
    // so " my file.c " becomes "my file.c".
    EXPECT_EQ(Window("window " + memoryId + " -data -file \" my file.c \" -cmd \"go\""), "0");
    EXPECT_EQ(static_cast<KindWindow *>(memory.windows.At(0))->file, "my file.c");
    EXPECT_EQ(static_cast<KindWindow *>(memory.windows.At(0))->cmd, "go");
    // What a session wrote is taken whole, however long.
    const std::string longFile = "/" + std::string(600, 'f') + ".c", longVariable(300, 'v'), longTrace(600, 't');
    EXPECT_EQ(Window("window " + memoryId + " -data -file " + longFile + " -variable " + longVariable + " -tracefile " +
                     longTrace),
              "0");
    EXPECT_EQ(static_cast<KindWindow *>(memory.windows.At(0))->file, longFile);
    EXPECT_EQ(static_cast<KindWindow *>(memory.windows.At(0))->variable, longVariable);
    EXPECT_EQ(static_cast<KindWindow *>(memory.windows.At(0))->traceFile, longTrace);

    // An unknown kind opens nothing and gives nothing to assign: a plain error says so.
    EXPECT_EQ(Window("wnd_9 = window nosuchkind"), "error: error-window gives no value");
    // -close closes every kind, memory windows too; the command window's id is no window of the lists.
    EXPECT_EQ(Window("window -close"), "0");
    // Closing hides a window but keeps it in its manager's list, so the pointers taken earlier may
    // still be used here.
    EXPECT_EQ(codeWindow->visible, 0);
    EXPECT_EQ(static_cast<DebuggerWindow *>(memory.windows.At(0))->visible, 0);
    EXPECT_EQ(Window("window " + std::to_string(commandWindow->id) + " -close"), "error: Invalid window id");
    EXPECT_EQ(Window("window memory -owner " + codeId), "error: Invalid owner Code window id for Memory window")
        << "a hidden code window owns nothing";

    // Defaults of one kind.
    EXPECT_EQ(Window("window code -default -position 10,20"), "0");
    // The command gives only a position. Width and height keep the 500 and 650 that were already
    // in the defaults, and the memory kind's defaults stay unset at -1.
    EXPECT_EQ(std::vector<int>({code.defaults.x, code.defaults.y, code.defaults.width, code.defaults.height}),
              std::vector<int>({10, 20, 500, 650}));
    EXPECT_EQ(memory.defaults.x, -1);
    EXPECT_TRUE(TakeBoxes().empty());
}

// Opens a memory window with each set of options and formats the resulting record again. The line
// must carry the options in the record's own spelling and order, whatever was typed.
TEST_F(FrameworkTest, DataWordsAreReadAsTheRecordWritesThem) {
    RecordingManager &memory = UseTestKind(kKindMemory);
    struct Case {
        const char *options;
        const char *dataLine;
    };
    // What changes on the way: "instruction" becomes "instr", "charstar" becomes "ascii", "a + b"
    // loses its blanks and 0x10 is written as 16. A frame that is no number is dropped. The file
    // comes before the variable although it was given after it.
    const Case cases[] = {
        {"-inttype statement", " -inttype statement"},
        {"-inttype instruction", " -inttype instr"},
        {"-format charstar", " -format ascii"},
        {"-format rtos -updateon taskwindow -elem 4 -frame x", " -format rtos -updateon taskwindow -elements 4"},
        {"-var \"a + b\" -file \" my file.c \"", " -file \"my file.c\" -variable a+b"},
        {"-tracebuffersize 0x10 -tracefullaction 2 -recordtos", " -recordtos -tracefullaction 2 -tracebuffersize 16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::string id = Window(std::string("window memory ") + c.options);
        // Fatal, because after a failed opening lastOpened would still hold the record of the case
        // before.
        ASSERT_NE(id.substr(0, 5), "error") << id;
        WindowOptions record = memory.lastOpened;
        // The id is set on a copy. It gives the line its "(wnd_4)", so the expected text does not
        // depend on how many windows were opened before.
        record.id = 4;
        EXPECT_EQ(record.FormatDataLine().value_or(""), std::string("window (wnd_4) -data") + c.dataLine + "\n");
    }
    // The last case gave no -inttype, so 0 shows that nothing was carried over from the first two.
    EXPECT_EQ(memory.lastOpened.intType, 0);
}

TEST_F(FrameworkTest, TheFileDialogAndTheFonts) {
    // Sizes below 100 are raised to 100, each side for itself: 50x20 becomes 100x100.
    EXPECT_EQ(Window("window -filedlgsize 50x20"), "0");
    EXPECT_EQ(gwApplication.fileDialogWidth, 100);
    EXPECT_EQ(gwApplication.fileDialogHeight, 100);
    EXPECT_TRUE(std::filesystem::exists(home / "qp44parm.def"));
    // A size that cannot be read still answers "0" and leaves the old one in place. The next
    // command shows that a comma separates the two numbers as well as an x does.
    EXPECT_EQ(Window("window -filedlgsize ax600"), "0");
    EXPECT_EQ(gwApplication.fileDialogWidth, 100);
    EXPECT_EQ(Window("window -filedlgsize 640,480"), "0");
    EXPECT_EQ(gwApplication.fileDialogWidth, 640);
    EXPECT_EQ(gwApplication.fileDialogHeight, 480);

    // Kept to show that setting the code font leaves the label font alone, and to build the
    // expected line further down.
    std::string label = gwApplication.labelFontName;
    int labelSize = gwApplication.labelFontSize;
    EXPECT_EQ(Window("window -codefont \"DejaVu Sans Mono\" -codesize 10"), "0");
    EXPECT_EQ(gwApplication.fixedFontName, "DejaVu Sans Mono");
    EXPECT_EQ(gwApplication.fixedFontSize, 10);
    EXPECT_EQ(gwApplication.labelFontName, label);
    EXPECT_EQ(gwApplication.labelFontSize, labelSize);
    // Removed so that the file read below can only come from the label font command, which
    // rewrites it even though no font changes.
    std::filesystem::remove(home / "qp44parm.def");
    EXPECT_EQ(Window("window -labelfont Serif"), "0");
    EXPECT_EQ(gwApplication.labelFontName, label) << "no size: no font changes";
    std::string defaults = ReadText(home / "qp44parm.def");
    EXPECT_NE(defaults.find("window -filedlgsize 640x480\n"), std::string::npos);
    EXPECT_NE(defaults.find("window -codefont \"DejaVu Sans Mono\" -codesize 10 -labelfont \"" + label +
                            "\" -labelsize " + std::to_string(labelSize) + "\n"),
              std::string::npos)
        << defaults;
}

TEST_F(FrameworkTest, ColoursAreWrittenAsEightBitValues) {
    // SetColour takes components up to 65535, and its second argument is 1 for the background and
    // 0 for the text. In the file 65535 appears as 255, while a component of 255 in the text
    // colour below appears as 0.
    int red[3] = {65535, 0, 0};
    EXPECT_EQ(cmdManager.SetColour(red, 1), 1);
    int text[3] = {255, 255, 255};
    EXPECT_EQ(cmdManager.SetColour(text, 0), 1);
    std::string defaults = ReadText(home / "qp44parm.def");
    EXPECT_NE(defaults.find("window -color -background 255,0,0 -text 0,0,0\n"), std::string::npos) << defaults;

    // Without the file, a write would show at once: setting the same background again must answer
    // 0 and write nothing.
    std::filesystem::remove(home / "qp44parm.def");
    EXPECT_EQ(cmdManager.SetColour(red, 1), 0) << "the same background changes nothing";
    EXPECT_FALSE(std::filesystem::exists(home / "qp44parm.def"));
    EXPECT_EQ(cmdManager.SetColour(text, 1), 1) << "the text colour's value is a new background";
    // The application holds the component as it was given, 255.
    EXPECT_EQ(gwApplication.backgroundColour[1], 255);

    // A colour from the command line is held and written with the same number, 30 for 30, unlike
    // the 255 handed to SetColour above.
    EXPECT_EQ(Window("window -color -text 10,20,30"), "0");
    EXPECT_EQ(gwApplication.textColour[2], 30);
    EXPECT_NE(ReadText(home / "qp44parm.def").find("-text 10,20,30\n"), std::string::npos);
}

TEST_F(FrameworkTest, DefaultsAreTakenFromShownWindows) {
    RecordingManager &memory = UseTestKind(kKindMemory);
    RecordingManager &code = UseTestKind(kKindCode);
    std::string memoryId = Window("window memory -pos 30,40 -size 400x300");
    // With an id, position and size are taken from that window into the defaults of its kind, and
    // the file is written from them.
    EXPECT_EQ(Window("window " + memoryId + " -savedefault"), "0");
    EXPECT_EQ(std::vector<int>({memory.defaults.x, memory.defaults.y, memory.defaults.width, memory.defaults.height}),
              std::vector<int>({30, 40, 400, 300}));
    EXPECT_NE(ReadText(home / "qp44parm.def").find("window memory -default -position 30,40 -size 400x300\n"),
              std::string::npos);

    std::filesystem::remove(home / "qp44parm.def");
    EXPECT_EQ(Window("window 999 -savedefault"), "0");
    EXPECT_TRUE(std::filesystem::exists(home / "qp44parm.def")) << "an unknown id only rewrites the file";

    Window("window code -pos 50,60 -size 320x240");
    // Spoils the value saved above, so that the 30 expected below can only have been taken again
    // from the memory window still shown.
    memory.defaults.x = -1;
    EXPECT_EQ(Window("window -savedefault"), "0");
    EXPECT_EQ(code.defaults.x, 50);
    EXPECT_EQ(memory.defaults.x, 30);
    EXPECT_EQ(Managers()->Task().defaults.x, -1) << "a kind without a shown window keeps its defaults";
}

TEST_F(FrameworkTest, AFailedWriteKeepsTheOldDefaults) {
    // Writes a first good file for the failed write to leave alone.
    cmdManager.SaveWndDefaults(WindowOptions(), 0, 0);
    std::string before = ReadText(home / "qp44parm.def");
    ASSERT_FALSE(before.empty());
    // The file is written beside the old one first: a full disk fails that write, and the old file
    // stays as it was, with nothing left beside it.
    gwApplication.fileDialogWidth = 555;
    ExpectBoxes(1);
    {
        // The limit of 0 lasts only for this block, so it is gone before the checks below.
        FileSizeLimit limit(0);
        cmdManager.SaveWndDefaults(WindowOptions(), 0, 0);
    }
    // Puts the value back, since the application object is shared beyond this one write.
    gwApplication.fileDialogWidth = 400;
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Error Message: Error saving default window information"}));
    EXPECT_EQ(ReadText(home / "qp44parm.def"), before);
    // Collects each name containing qp44parm, so that a half-written neighbour with that name
    // would be found as well.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(home))
        if (entry.path().filename().string().find("qp44parm") != std::string::npos)
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"qp44parm.def"});
}

TEST_F(FrameworkTest, SessionFileNames) {
    std::filesystem::create_directories(work / "sub");
    struct Case {
        const char *given, *written;
    };
    // The three rules: a directory gets the name qp44.ses, a name without a dot gets .ses added,
    // and a name that has an extension is kept as it is.
    const Case cases[] = {{"sub/", "sub/qp44.ses"}, {"mysession", "mysession.ses"}, {"my.session", "my.session"}};
    for (const Case &c : cases) {
        EXPECT_EQ(Window(std::string("window -savesession ") + c.given), "0");
        EXPECT_TRUE(std::filesystem::exists(work / c.written)) << c.written;
    }
}

TEST_F(FrameworkTest, QuitAfterSavingFollowsOnlyASuccessfulSave) {
    // The flag asks for one quit after the next save. It is set again below, because the second
    // save needs its own request.
    cmdManager.quitAfterSaving = 1;
    EXPECT_EQ(Window("window -savesession a"), "0");
    EXPECT_EQ(quitCalls, 1);

    cmdManager.quitAfterSaving = 1;
    ExpectBoxes(1); // the engine's error, shown by the request
    // The command still answers "0"; the failure shows in the box, in the unchanged count of quits
    // and in the cleared flag. Clearing it keeps a later, successful save from ending the debugger
    // unexpectedly.
    EXPECT_EQ(Window("window -savesession /nonexistent/dir/a"), "0");
    EXPECT_EQ(quitCalls, 1);
    EXPECT_EQ(cmdManager.quitAfterSaving, 0);
    TakeBoxes();
}

// A session that cannot be written whole (a full disk), in the engine's part or in the windows'
// part, leaves the session saved before byte for byte, says so naming the file, and keeps the
// debugger running.
TEST_F(FrameworkTest, ASessionThatCannotBeWrittenLeavesTheOldOne) {
    UseTestKind(kKindExecution);
    Window("window execution -pos 40,50 -size 300x280");
    // Gives the engine something to write. The engine's part is then saved alone, only to measure
    // its length, and the file is removed again.
    AddSearchDirectoryPath("/the/engine/part");
    frontEnd.Ok("session engine.ses");
    const auto engineSize = std::filesystem::file_size(work / "engine.ses");
    std::filesystem::remove(work / "engine.ses");

    const std::string old = "the session saved before\n";
    struct Case {
        const char *what;
        // The file size in bytes at which writing fails. 0 stops the engine's part at its first
        // byte. engineSize + 1 lets that part through whole and stops the windows' part right
        // after it starts.
        std::uintmax_t limit;
        std::string box;
    };
    const Case cases[] = {
        {"the engine's part", 0,
         "Error Message: session error-file error : can't write file saved.ses: File too large\n"},
        {"the windows' part", engineSize + 1,
         "Error Message: Error saving session information\nsaved.ses: File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary that closes at the end of the statement, so the old text is on
        // disk before the limit applies.
        std::ofstream(work / "saved.ses") << old;
        cmdManager.quitAfterSaving = 1;
        ExpectBoxes(1);
        {
            FileSizeLimit limit(c.limit);
            EXPECT_EQ(Window("window -savesession saved"), "0");
        }
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.box});
        // A failed save must not quit, although quitting was asked for, and must withdraw the
        // request.
        EXPECT_EQ(quitCalls, 0);
        EXPECT_EQ(cmdManager.quitAfterSaving, 0);
        std::ifstream in(work / "saved.ses");
        // Reads the file to its end, so added as well as missing bytes would show.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        // Only the old session may remain; a partial file whose name contains "saved" would appear
        // in this list.
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(work))
            if (entry.path().filename().string().find("saved") != std::string::npos)
                names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"saved.ses"});
    }
    // The search list outlives the test, so the directory added above is taken out again.
    ClearSearchDirectories();
}

TEST_F(FrameworkTest, ASessionBringsItsWindowsBack) {
    UseTestKind(kKindCode);
    UseTestKind(kKindExecution);
    std::string codeId = Window("window code -pos 11,12 -size 333x222");
    std::string execId = Window("window execution -pos 40,50 -size 300x280");
    // After the C++ literal is read, the command holds \" for each inner quote and a backslash
    // followed by n. The window therefore keeps print "a", a line break and go, and this is what
    // the session has to carry through writing and reading.
    ASSERT_EQ(Window("window " + execId + " -data -cmd \"print \\\"a\\\"\\ngo\" -file \"my file.c\""), "0");
    ASSERT_EQ(Window("window -savesession saved"), "0");

    // A fresh start: the old windows gone from the screen, new managers.
    Managers()->Code().CloseWindow(-1);
    Managers()->Execution().CloseWindow(-1);
    StopManagers();
    StartManagers();
    // The new managers know none of the test kinds, so these are set up before the include, whose
    // commands open windows through them.
    RecordingManager &code = UseTestKind(kKindCode);
    RecordingManager &exec = UseTestKind(kKindExecution);
    // A session is a file of commands: the engine reads it and its window commands come back to
    // the framework.
    frontEnd.Ok("include saved.ses");
    ASSERT_EQ(code.windows.count, 1);
    ASSERT_EQ(exec.windows.count, 1);
    WindowOptions settings;
    static_cast<DebuggerWindow *>(code.windows.At(0))->GetSettings(settings);
    EXPECT_EQ(std::vector<int>({settings.x, settings.y, settings.width, settings.height}),
              std::vector<int>({11, 12, 333, 222}));
    auto *back = static_cast<KindWindow *>(exec.windows.At(0));
    back->GetSettings(settings);
    EXPECT_EQ(std::vector<int>({settings.x, settings.y, settings.width, settings.height}),
              std::vector<int>({40, 50, 300, 280}));
    EXPECT_EQ(back->cmd, "print \"a\"\ngo");
    EXPECT_EQ(back->file, "my file.c");
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace

namespace {

// The engine's own stop of the test target reaches the windows through the front end.
class StopTest : public FrameworkTest {
  protected:
    // The target is loaded into the front end that the base set-up prepares, and TearDown takes it
    // out before that goes down.
    void SetUp() override {
        FrameworkTest::SetUp();
        target = LoadTestTarget(frontEnd);
    }
    void TearDown() override {
        UnloadTestTarget(frontEnd);
        FrameworkTest::TearDown();
    }
    TestTarget *target = nullptr;
};

// The event text is the same in each round, so only the reason the engine holds for the stop can
// make the difference. The four breakpoint, watchpoint and stop command reasons lead to a "task
// -all -update" request; "test" does not.
TEST_F(StopTest, AStopByABreakpointRefreshesTheEnginesTaskListFirst) {
    UseTestKinds();
    struct Case {
        const char *reason;
        bool listRefreshed;
    };
    for (const Case &c : {Case{"breakpoint", true}, Case{"user breakpoint", true}, Case{"watchpoint", true},
                          Case{"stop command", true}, Case{"test", false}}) {
        SCOPED_TRACE(c.reason);
        target->Halt(c.reason);
        // With this flag requests are printed to standard output, where the capture picks them up.
        // It is cleared again after the event, so that other tests print nothing extra.
        traceFlags |= kTraceWindows;
        testing::internal::CaptureStdout();
        // Cleared after the halt, because the stop itself may already have reached the windows;
        // only the calls of the event below count.
        managerCalls.clear();
        cmdManager.EventNotify("task 0 stopped");
        std::string trace = testing::internal::GetCapturedStdout();
        traceFlags &= ~kTraceWindows;
        EXPECT_EQ(trace.find("<REQUEST>---> task -all -update") != std::string::npos, c.listRefreshed) << trace;
        // The 0 from "task 0" is the third argument, so task 0 is a real number here and not taken
        // for none, which would be -1.
        EXPECT_EQ(managerCalls.front(), "code.Update4(-1,1,0,0)");
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace
