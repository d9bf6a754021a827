// The profile window on a served simulator running the windows' program: the start and stop
// commands its toggles make, the reports appended, the status that drives Start and Stop, and the
// results files. Command texts are read in the request log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "tests/tools/filesizelimit.h"

namespace {

// Fixture for the tests below. Each one opens a window through the manager, works its menus and
// buttons, then compares the logged commands and the window's fields with what is expected.
class ProfileWindowTest : public ServedWindowsTest {
  protected:
    void SetUp() override {
        ServedWindowsTest::SetUp();
        // The counter is static and outlives a test, so it is reset here. Titles such as
        // "Profile[0]" and the number 1 of a second window depend on it.
        ProfileWindow::nextNumber = 0;
    }
    ProfileWindow *Open(int spaceId = 0) {
        WindowOptions settings;
        settings.space = spaceId;
        TheProfileManager()->OpenWindow(settings);
        return TheProfileManager()->Lookup(settings.id, 0);
    }
    // The last text sent that begins with the word, without its line end.
    std::string Last(const std::string &word) {
        // The loop has no early exit, so a later match overwrites an earlier one. The result is
        // empty when nothing matches, and a text without a line end is taken whole.
        std::string last;
        for (const std::string &text : log.texts)
            if (text.rfind(word, 0) == 0)
                last = text.substr(0, text.find('\n'));
        return last;
    }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails; the calling
    // test goes on.
    void Choose(ProfileWindow *window, int item) { ASSERT_TRUE(driver->ChooseMenu(window->window->handle, item)); }
    void Press(ProfileWindow *window, int button) {
        driver->Click(driver->FindControl(window->window->handle, button));
    }
    // Cross-checks the menu items against the buttons: exactly one of Start and Stop may be
    // usable, and each button must agree with its menu item. A mismatch is reported but does not
    // end the test; the state of the Stop item is returned.
    bool Running(ProfileWindow *window) {
        bool startOff = !window->window->GetMenuSensitivity(kProfStart);
        bool stopOn = window->window->GetMenuSensitivity(kProfStop);
        EXPECT_EQ(startOff, stopOn) << "Start and Stop disagree";
        EXPECT_EQ(wsys::IsEnabled(driver->FindControl(window->window->handle, kProfStartButton)), !startOff);
        EXPECT_EQ(wsys::IsEnabled(driver->FindControl(window->window->handle, kProfStopButton)), stopOn);
        return stopOn;
    }
    // Runs the program into h: profiling has something to report.
    void RunIntoH() { Run("break h -o\ngo\nwait"); }

    RequestLog log;
};

TEST_F(ProfileWindowTest, StartSendsTheModeOfTheTogglesAndThePromptedNumbers) {
    ProfileWindow *window = Open();
    ASSERT_NE(window, nullptr);
    // Sample and idle together give the same command as neither, with no -prof; only a single one
    // adds "-prof s" or "-prof i". The wrap toggle adds -iwrap on its own, whatever the mode.
    struct Case {
        int sample, idle, wrap;
        const char *sent;
    } cases[] = {
        {0, 0, 0, "profile  -period 1000 -isize 1000 -on"},
        {1, 1, 0, "profile  -period 1000 -isize 1000 -on"},
        {1, 0, 0, "profile  -prof s -period 1000 -isize 1000 -on"},
        {0, 1, 0, "profile  -prof i -period 1000 -isize 1000 -on"},
        {0, 1, 1, "profile  -prof i -iwrap -period 1000 -isize 1000 -on"},
        {0, 0, 1, "profile  -iwrap -period 1000 -isize 1000 -on"},
    };
    // All cases share one window and its toggles carry over, so only those that differ are
    // flipped. Going from {1,1,0} to {1,0,0}, for example, chooses just the idle item.
    for (const Case &c : cases) {
        // The menu toggles, as a user checks them.
        if (window->m_Sample != c.sample)
            Choose(window, kProfSample);
        if (window->m_Idle != c.idle)
            Choose(window, kProfIdle);
        if (window->m_WrapIdleTrace != c.wrap)
            Choose(window, kProfWrapIdle);
        Press(window, kProfStartButton);
        // The two spaces in the prefix matter: a plain stop is "profile " with one space and so
        // cannot be mistaken for the start command.
        EXPECT_EQ(Last("profile  "), c.sent);
        // Stops profiling with a typed command rather than through the window. Update then lets
        // the window see the new status, so that Start can be pressed again for the next case.
        Run("profile");
        window->Update();
    }
    // The answer is queued before the menu choice because it has to run while the dialog is up.
    driver->AnswerNextWith([&] {
        EXPECT_EQ(wsys::GetText(driver->DialogControl(15000)), "1000");
        driver->TypeInto(15000, "250us");
        driver->Press(wsys::kIdOk);
    });
    Choose(window, kProfPeriod);
    driver->AnswerNextWith([&] {
        driver->TypeInto(15000, "abc");
        driver->Press(wsys::kIdOk);
    });
    Choose(window, kProfIdleSize);
    // "250us" was read as 250, its trailing letters dropped, and "abc" as 0. Neither entry is
    // refused, and both numbers go into the next start command.
    EXPECT_EQ(window->m_SamplingPeriod, 250);
    EXPECT_EQ(window->m_IdleTraceSize, 0);
    Choose(window, kProfStart);
    // -iwrap is still there because the last case of the table left that toggle on.
    EXPECT_EQ(Last("profile  "), "profile  -iwrap -period 250 -isize 0 -on");
}

TEST_F(ProfileWindowTest, StopAppendsEachReportBelowTheLastAndTheStatusDrivesStartAndStop) {
    // All three flags set, or none, ask for the plain report. Otherwise the first one set wins, in
    // the order -call, -flat, -idle: (0, 1, 1) gives -flat although the idle flag is set too.
    EXPECT_EQ(ProfileStopCommand(1, 1, 1), "profile \n");
    EXPECT_EQ(ProfileStopCommand(0, 0, 0), "profile \n");
    EXPECT_EQ(ProfileStopCommand(1, 1, 0), "profile  -call\n");
    EXPECT_EQ(ProfileStopCommand(0, 1, 1), "profile  -flat\n");
    EXPECT_EQ(ProfileStopCommand(0, 0, 1), "profile  -idle\n");

    ProfileWindow *window = Open();
    EXPECT_FALSE(Running(window));
    Press(window, kProfStartButton);
    EXPECT_TRUE(Running(window));
    RunIntoH();
    Choose(window, kProfFlatInfo);
    Press(window, kProfStopButton);
    EXPECT_EQ(Last("profile  -"), "profile  -flat");
    EXPECT_FALSE(Running(window));
    std::string first = window->ResultsText();
    EXPECT_NE(first.find("Flat profile for linked unit \"windows.dbg\""), std::string::npos) << first;
    EXPECT_NE(first.find("\n\n"), std::string::npos) << "the report's empty lines are kept";
    EXPECT_EQ(window->m_Unsaved, 1);

    // This round uses the menu items instead of the buttons, so both ways to start and stop are
    // covered.
    Choose(window, kProfStart);
    Run("break h -o\ngo\nwait");
    Choose(window, kProfStop);
    std::string both = window->ResultsText();
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.substr(0, first.size()), first) << "the second report goes below the first";

    // Stopping while profiling is off: the engine's error, and nothing appended.
    int stops = log.Count("profile  -flat");
    // Called directly because the Stop item and button are insensitive while profiling is off. The
    // command is still sent, and the refusal comes from the engine.
    window->ProfileStop();
    EXPECT_EQ(log.Count("profile  -flat"), stops + 1);
    std::vector<std::string> errors = ErrorBoxes();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("profiling has not been started"), std::string::npos) << errors[0];
    EXPECT_EQ(window->ResultsText(), both);
    // The window stays usable.
    Press(window, kProfStartButton);
    EXPECT_TRUE(Running(window));
}

TEST_F(ProfileWindowTest, AWindowWithoutSpaceSendsNothingAndShowsDisconnected) {
    ProfileWindow *window = Open();
    window->space.id = -1;
    // Drops the requests made by opening the window, so that the count below covers only Start and
    // Stop.
    log.texts.clear();
    window->ProfileStart();
    // Set again so that Stop also begins without a space, whatever Start left in the field.
    window->space.id = -1;
    window->ProfileStop();
    EXPECT_EQ(log.Count("profile"), 0) << "nothing for Start, Stop or the status";
    window->SetTitle();
    EXPECT_EQ(wsys::GetText(window->window->handle), "Profile[0]: Disconnected");
    EXPECT_EQ(wsys::StatusGetText(window->window->statusBar, 1), "Space -1");
    WindowOptions none;
    EXPECT_EQ(TheProfileManager()->DisplayProfile(none), nullptr);
}

TEST_F(ProfileWindowTest, OneShownWindowPerSpaceAndHiddenOnesAreReusedWithTheirResults) {
    ProfileWindow *window = Open();
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Profile[0]: 0 ", 0), 0u)
        << wsys::GetText(window->window->handle);
    EXPECT_EQ(wsys::StatusGetText(window->window->statusBar, 1), "Space 0");
    window->m_Results->AppendText("kept results\n", 0);
    EXPECT_EQ(Open(), window) << "the shown window of the space";
    EXPECT_EQ(TheProfileManager()->All().size(), 1u);
    // Closing only hides the window. The pointer stays valid and the object can be handed out
    // again.
    Choose(window, kProfClose);
    EXPECT_EQ(window->visible, 0);
    Run("core");
    ProfileWindow *other = Open(1);
    EXPECT_EQ(other, window) << "the hidden window";
    EXPECT_EQ(other->space.id, 1);
    EXPECT_EQ(other->ResultsText(), "kept results\n");
    // The only other window now shows space 1 and none is hidden, so a new one has to be made,
    // with the next number.
    ProfileWindow *second = Open(0);
    ASSERT_NE(second, window);
    EXPECT_EQ(second->m_Number, 1);
    // An id of -1 closes every shown window. Two are closed here and the result is 1, so it is a
    // success flag and not a count.
    EXPECT_EQ(TheProfileManager()->CloseWindow(-1), 1);
    EXPECT_EQ(window->visible + second->visible, 0);
    EXPECT_EQ(TheProfileManager()->CloseWindow(second->id), 0) << "no shown window with that id";
}

TEST_F(ProfileWindowTest, ResultsAreSavedWholeUnderTheProNameAndLoadBackTheSame) {
    ProfileWindow *window = Open();
    Press(window, kProfStartButton);
    RunIntoH();
    Press(window, kProfStopButton);
    std::string report = window->ResultsText();
    ASSERT_NE(report.find("\n\n"), std::string::npos);

    // The name is typed without an extension and comes out as run.pro.
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (work / "run").string() + "\n"); });
    Choose(window, kProfSave);
    EXPECT_EQ(ReadText(work / "run.pro"), report);
    EXPECT_EQ(window->m_Unsaved, 0);
    // This name contains .pro without ending in it, and it is used as it stands.
    EXPECT_TRUE(window->SaveResults((work / "old.pro.txt").string()));
    EXPECT_EQ(ReadText(work / "old.pro.txt"), report);
    EXPECT_FALSE(std::filesystem::exists(work / "old.pro.txt.pro"));
    // A save that cannot be written whole (a full disk) fails and leaves the profile saved before.
    std::ofstream(work / "kept.pro") << "the old profile\n";
    {
        // With a limit of zero bytes, any write that would grow a file fails. The inner block
        // lifts the limit before the later checks and the load.
        FileSizeLimit limit(0);
        EXPECT_FALSE(window->SaveResults((work / "kept.pro").string()));
    }
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Unable to open file " + (work / "kept.pro").string() +
                                                     ": File too large\n"});
    EXPECT_EQ(ReadText(work / "kept.pro"), "the old profile\n");

    // Empties the pane so that the comparison after the load cannot pass on text left over from
    // before.
    window->ClearResults();
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (work / "run.pro").string() + "\n"); });
    Choose(window, kProfLoad);
    EXPECT_EQ(window->ResultsText(), report);
    EXPECT_EQ(window->m_ProfileFile, (work / "run.pro").string());

    EXPECT_FALSE(window->LoadResults((work / "missing.pro").string()));
    // The earlier save error is not in this list: reading the boxes also takes them away.
    EXPECT_EQ(ErrorBoxes(),
              std::vector<std::string>{"Unable to open file " + (work / "missing.pro").string() +
                                       ": there is no such file\n"});
    EXPECT_EQ(window->ResultsText(), report) << "a failed load leaves the pane";
}

TEST_F(ProfileWindowTest, UnsavedResultsAreOfferedBeforeTheyAreReplacedOrCleared) {
    ProfileWindow *window = Open();
    Press(window, kProfStartButton);
    RunIntoH();
    Press(window, kProfStopButton);
    ASSERT_EQ(window->m_Unsaved, 1);
    std::string report = window->ResultsText();
    std::filesystem::path other = work / "other.pro";
    std::ofstream(other) << "other\n";

    // Load Profile...: No keeps the results unsaved; the chooser then loads the other file.
    driver->AnswerNext(wsys::kIdNo);
    // Answers are used up in the order the dialogs appear, so the No for the question must be
    // queued before the file name for the chooser.
    driver->AnswerNextWith([&] { driver->TypeInto(1105, other.string() + "\n"); });
    backend->ClearModals();
    Choose(window, kProfLoad);
    std::vector<std::string> titles;
    for (const auto &modal : backend->Modals())
        titles.push_back(modal.info.title);
    EXPECT_EQ(titles.front(), "Unsaved Profile Exists");
    EXPECT_EQ(window->ResultsText(), "other\n");
    EXPECT_EQ(window->m_Unsaved, 0) << "the pane now holds the loaded file";

    // New... with unsaved results: the question again, then the pane emptied.
    window->m_Results->AppendText(report.c_str(), 0);
    // The text was put straight into the pane, so the unsaved mark is set by hand.
    window->m_Unsaved = 1;
    backend->ClearModals();
    // Yes confirms "Clear"; the No that follows declines to save.
    driver->AnswerNext(wsys::kIdYes);
    driver->AnswerNext(wsys::kIdNo);
    Choose(window, kProfNew);
    titles.clear();
    for (const auto &modal : backend->Modals())
        titles.push_back(modal.info.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Clear", "Unsaved Profile Exists"}));
    EXPECT_EQ(window->ResultsText(), "");
    EXPECT_EQ(window->m_Unsaved, 1) << "No keeps it unsaved";
    EXPECT_EQ(window->m_ProfileFile, "");
}

TEST_F(ProfileWindowTest, ASessionSaveOffersTheResultsAndTheSessionReloadsThem) {
    ProfileWindow *window = Open();
    Press(window, kProfStartButton);
    RunIntoH();
    Press(window, kProfStopButton);
    std::string report = window->ResultsText();
    driver->AnswerNext(wsys::kIdYes);
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (work / "kept").string() + "\n"); });
    EXPECT_EQ(Window("window -savesession s"), "0");
    EXPECT_EQ(ReadText(work / "kept.pro"), report);
    std::string session = ReadText(work / "s.ses");
    // Returns the text from the first occurrence of start up to the line end, or an empty string
    // if the session lacks it.
    auto lineOf = [&](const std::string &start) {
        std::size_t at = session.find(start);
        return at == std::string::npos ? std::string() : session.substr(at, session.find('\n', at) - at);
    };
    std::string open = lineOf("window profile"), data = lineOf("window (wnd_");
    ASSERT_FALSE(open.empty()) << session;
    EXPECT_EQ(data.substr(data.find(" -data")), " -data -profilefile " + (work / "kept.pro").string()) << session;

    // The session's lines again, after the window was closed and emptied: the results come back.
    TheProfileManager()->CloseWindow(-1);
    // A hidden window keeps its results, so without this the final comparison would pass even if
    // nothing were reloaded.
    window->ClearResults();
    // These lines are run one by one outside the session script, so its space variable, nine
    // characters long, is replaced by the number 0.
    open.replace(open.find("(space_0)"), 9, "0");
    std::string id = Window(open);
    EXPECT_EQ(id, std::to_string(window->id));
    // Likewise the session's window variable gives way to the id just returned; only the part from
    // " -data" on is reused.
    EXPECT_EQ(Window("window " + id + data.substr(data.find(" -data"))), "0");
    EXPECT_EQ(window->visible, 1);
    EXPECT_EQ(window->ResultsText(), report);
}

} // namespace
