// Numbered messages, `general`, status texts and the choosers.
#include "projectmanager/model/project.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"
#include "widgetfixture.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace pwb {
namespace {

// Insert treats a percent sign as a whole marker by itself, so the letter after it stays: "%s: no
// such file" with "x" gives "xs: no such file". Once the arguments run out, a marker is removed
// and nothing is put in its place: "from % to %." with the single "x" gives "from x to .". Status
// texts are read differently, see the StatusText cases further down.
TEST(MessageText, EachPercentTakesTheNextArgumentWhileThereIsOne) {
    // Argument lists end with a null pointer. A list holding just that null and a null list
    // pointer are two different inputs, and both must make the markers vanish without a read
    // through null.
    const char *x[] = {"x", nullptr};
    const char *none[] = {nullptr};
    struct Case {
        const char *text;
        const char *const *arguments;
        const char *shown;
    } cases[] = {
        {"file % is missing", x, "file x is missing"},
        {"file % is missing", nullptr, "file  is missing"},
        {"from % to %.", x, "from x to ."},
        {"%s: no such file", x, "xs: no such file"},
        {"no percent", x, "no percent"},
        {"%%", none, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(messageNotice::Insert(c.text, c.arguments), c.shown) << c.text;
}

// The window holds a single label, tagged "Status Bar", whose title the status test reads back
// through StatusBar(). Text 905 has the one percent sign among the three messages, so it alone
// shows what happens to a marker.
constexpr const char *kMessages = R"("message" = {
    "905" = "A question about %?"
    "907" = "Information"
    "915" = "Fatal: cannot go on"
}
"Status window" = {
    "Title" = "Status"
    "Size" = ints [300, 100]
    "ItemList" = { "Objects" = dicts [ { "Class" = "label" "Tag" = "Status Bar" "Rect" = ints [0, 0, 300, 20] } ] }
}
)";

// `general` is reached through static calls and outlives a single test, so it is stopped on both
// sides: a test that expects it to be unstarted would otherwise depend on which test ran before
// it.
class Messages : public WindowWidgetsTest {
  protected:
    std::string ExtraResources() override { return kMessages; }
    void SetUp() override {
        WindowWidgetsTest::SetUp();
        general::Stop();
        // LoadInit needs the application's resources, so it has to come after the base SetUp. The
        // notice is a member, which gives each test one with its own `answerer` and open state.
        notice.LoadInit(app->Resources());
    }
    void TearDown() override {
        // `general` is stopped while the base fixture is still up, the reverse of the order in
        // SetUp.
        general::Stop();
        WindowWidgetsTest::TearDown();
    }
    messageNotice notice;
};

// The result follows the answer: 1 for yes or OK, 0 for no, -1 for cancel. The callbacks follow
// the kind as well: cancelling kind 5 calls neither, while cancelling kind 2 still calls the first
// one and returns -1.
TEST_F(Messages, AnswersAndCallbacksFollowTheKind) {
    struct Case {
        int kind;
        kitui::Answer answer;
        bool withFirst;
        int result;
        std::vector<std::string> called;
    } cases[] = {
        {5, kitui::Answer::kCancel, true, -1, {}},
        {5, kitui::Answer::kNo, true, 0, {"second"}},
        {5, kitui::Answer::kYes, true, 1, {"first"}},
        {4, kitui::Answer::kNo, true, 0, {"second"}},
        {1, kitui::Answer::kOk, true, 1, {"first"}},
        {2, kitui::Answer::kCancel, true, -1, {"first"}},
        {8, kitui::Answer::kOk, true, 1, {"first"}},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that a case sees just its own calls. The vector also checks
        // that no callback runs twice and that the two never both run.
        std::vector<std::string> called;
        // The answer has to be arranged before Display, which does not return until the notice has
        // been answered.
        driver->AnswerNotice(c.answer);
        // The argument list is null, so the percent sign of text 905 disappears; the modal checked
        // after the loop therefore reads "A question about ?". In the callbacks the comma operator
        // records the name first and then returns 0.
        int result = notice.Display(
            c.kind, 905, nullptr,
            c.withFirst ? messageNotice::Callback([&](messageNotice *, void *) { return called.push_back("first"), 0; })
                        : nullptr,
            [&](messageNotice *, void *) { return called.push_back("second"), 0; });
        EXPECT_EQ(result, c.result) << "kind " << c.kind;
        EXPECT_EQ(called, c.called) << "kind " << c.kind;
    }
    // The backend keeps a record of the modals after they have closed. The front entry belongs to
    // the first case, and the ASSERT guards front() against an empty record.
    const auto &modals = backend->Modals();
    ASSERT_FALSE(modals.empty());
    EXPECT_EQ(modals.front().info.title, "PWB Make");
    EXPECT_EQ(modals.front().info.text, "A question about ?");
}

// Kind 1 informs, kinds 4 to 7 ask, kind 3 refuses or reports an error, kind 8 a fatal one; a kind 1
// message that reports a failure (an action that cannot be carried out, a file that cannot be
// written, a program that cannot be started) shows the error icon too.
TEST_F(Messages, TheKindGivesTheIcon) {
    struct Case {
        int kind;
        wsys::BoxIcon icon;
        int number = 907;
    } cases[] = {
        {1, wsys::BoxIcon::kInformation}, {2, wsys::BoxIcon::kInformation}, {3, wsys::BoxIcon::kExclamation},
        {4, wsys::BoxIcon::kQuestion},    {5, wsys::BoxIcon::kQuestion},    {7, wsys::BoxIcon::kQuestion},
        {8, wsys::BoxIcon::kExclamation}, {1, wsys::BoxIcon::kExclamation, 87}, {1, wsys::BoxIcon::kExclamation, 133},
        {1, wsys::BoxIcon::kExclamation, 41}, {1, wsys::BoxIcon::kExclamation, 49},
        {1, wsys::BoxIcon::kInformation, 97},
    };
    // An optional tells "no notice was shown" from any icon: an empty one compares unequal to
    // every BoxIcon, so a case whose message never appears fails instead of passing with a default
    // value.
    std::optional<wsys::BoxIcon> shown;
    // The answerer is handed the notice itself, so the icon can be read before the answer is
    // given, and no answer has to be arranged with the driver for this test.
    notice.answerer = [&](const kitui::Notice &n) {
        shown = n.Icon();
        return kitui::Answer::kOk;
    };
    for (const Case &c : cases) {
        // Without the reset, the icon left by the case before could satisfy this one although
        // nothing was shown.
        shown.reset();
        // The callback does nothing, but it has to be there for the kind 8 case: a fatal notice
        // without a callback stops the application's loop, as the next test shows.
        notice.Display(c.kind, c.number, nullptr, [](messageNotice *, void *) { return 0; });
        EXPECT_EQ(shown, c.icon) << "kind " << c.kind << ", message " << c.number;
    }
}

TEST_F(Messages, AFatalKindWithoutACallbackStopsTheLoop) {
    driver->AnswerNotice(kitui::Answer::kOk);
    int result = 0;
    // Display is posted so that it runs inside app->Run(), the loop it is expected to end.
    // `result` is captured by reference and is read after Run has returned.
    app->Loop().Post([&] { result = notice.Display(8, 915); });
    EXPECT_EQ(app->Run(), 0) << "the loop ends";
    EXPECT_EQ(result, 1);
}

// Display returns -2 in both situations where it shows nothing, which keeps them apart from the
// answers 1, 0 and -1. The missing number also writes a line to stderr.
TEST_F(Messages, NothingIsShownWhileTheNoticeIsOpenOrForAMissingNumber) {
    int inner = 0;
    // This runs while the outer notice is up, so the inner Display meets an open notice and gives
    // -2. The Enter key then answers the outer one with 1; without it the outer Display would go
    // on waiting.
    driver->AnswerWith([&] {
        inner = notice.Display(1, 907);
        driver->Key(wsys::kKeyEnter);
    });
    EXPECT_EQ(notice.Display(1, 907), 1);
    EXPECT_EQ(inner, -2);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(notice.Display(1, 4711), -2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "A message numbered 4711 does not exist in message file \n");
}

// Three calls fail in the same way: two getters before Start, and Start with a dictionary that has
// no messages. Each throws AbandonError and writes the same line, hence the three equal lines in
// the captured text.
TEST_F(Messages, GeneralCannotStartWithoutMessagesNorBeAskedBeforeItStarted) {
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(general::GetError(), kit::AbandonError);
    EXPECT_THROW(general::GetFileChooser(), kit::AbandonError);
    EXPECT_THROW(general::Start(kit::ResDict()), kit::AbandonError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Fatal error: unable to start general class\n"
                                                            "Fatal error: unable to start general class\n"
                                                            "Fatal error: unable to start general class\n");
    // A Start that failed must leave `general` startable: the same call with real resources now
    // succeeds and both getters return an object.
    general::Start(app->Resources());
    EXPECT_NE(general::GetError(), nullptr);
    EXPECT_NE(general::GetFileChooser(), nullptr);
}

// StatusText takes "%s" as one marker of two characters, unlike Insert, and still accepts a bare
// percent sign. "Opening %s in %s." with the one argument "a.mak" gives "Opening a.mak in .", the
// second marker going empty.
TEST_F(Messages, StatusTextsTakeTwoCharacterMarkersAndAMissingNumberShowsNothing) {
    kit::ResDict resources = app->Resources();
    // `m` is a reference into `resources`, so the two Set calls change the dictionary that is
    // registered below.
    kit::ResDict &m = resources.GetDict("message");
    m.Set(kit::Name("46"), kit::ResValue("Opening %s in %s."));
    m.Set(kit::Name("47"), kit::ResValue("Saved %"));
    // StatusText and ShowStatus take a number and no dictionary, so the texts added above have to
    // be registered before the first lookup.
    RegisterFileFilters(resources);
    const char *one[] = {"a.mak", nullptr};
    struct Case {
        int number;
        const char *const *arguments;
        const char *shown;
    } cases[] = {
        {46, one, "Opening a.mak in ."},
        {46, nullptr, "Opening  in ."},
        {47, one, "Saved a.mak"},
        {47, nullptr, "Saved "},
    };
    for (const Case &c : cases) {
        std::string text;
        ASSERT_TRUE(StatusText(c.number, c.arguments, text));
        EXPECT_EQ(text, c.shown);
    }
    menuWindow *w = Load<menuWindow>("Status window");
    // The status window is kept outside this test as a plain pointer, so it is set back to null at
    // the end; otherwise a later ShowStatus could write to a window that is gone.
    SetStatusWindow(w);
    ShowStatus(46, one);
    EXPECT_EQ(w->StatusBar()->Title(), "Opening a.mak in .");
    ShowStatus(4712, one);
    EXPECT_EQ(w->StatusBar()->Title(), "Opening a.mak in .") << "a missing text changes nothing";
    SetStatusWindow(nullptr);
    FinalCleanup();
}

// Every (kind, number) of the table has a text with a '%' for each argument its callers pass, and every
// text of the catalogue has a row.
TEST(MessageCatalogue, EveryRowHasATextWithItsArgumentsAndEveryTextARow) {
    // These tests read the catalogue file itself and need no application, which is why they do not
    // use the Messages fixture.
    kit::ResDict messages = kit::ReadResourceFile(kit::Path(WIDGETS_MESSAGES)).GetDict("message");
    std::ifstream table(WIDGETS_MESSAGE_TABLE);
    ASSERT_TRUE(table) << WIDGETS_MESSAGE_TABLE;
    std::set<std::string> numbers;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind, number;
        // A row that ends before its third field leaves -1 here, so the ASSERT below reports it
        // instead of letting it count as a message without arguments.
        int arguments = -1;
        fields >> kind >> number >> arguments;
        SCOPED_TRACE(line);
        ASSERT_GE(arguments, 0);
        const std::string *text = messages.FindString(number);
        ASSERT_NE(text, nullptr) << "no text for " << kind << "," << number;
        // More markers than arguments are accepted, since a surplus marker shows as nothing. Fewer
        // would be an error, because the last argument would silently never be displayed.
        EXPECT_GE(std::count(text->begin(), text->end(), '%'), arguments);
        // A set, because one number may stand in several rows with different kinds and has to be
        // found just once in the reverse check.
        numbers.insert(number);
    }
    for (std::size_t i = 0; i < messages.Size(); ++i)
        EXPECT_TRUE(numbers.count(messages.KeyAt(i).Text())) << "the text " << messages.KeyAt(i).Text() << " has no row";
    // Three numbers are looked up by name, so the test cannot pass on an empty table combined with
    // an empty catalogue.
    EXPECT_TRUE(numbers.count("15") && numbers.count("21") && numbers.count("8"));
}

// The texts as their callers fill them: whole sentences, one blank between words, the place of an
// extension refusal and the name of a macro read as what they are, and an import that fails says
// what it reads.
TEST(MessageCatalogue, TextsReadWithTheArgumentsTheirCallersPass) {
    kit::ResDict messages = kit::ReadResourceFile(kit::Path(WIDGETS_MESSAGES)).GetDict("message");
    struct Case {
        int number;
        // Some arguments carry their own blank at the end. "add " is followed directly by the
        // bracket in "to add (the entry field", so a second blank in the catalogue text would show
        // up as a difference here.
        std::vector<std::string> arguments;
        const char *shown;
    } cases[] = {
        {9, {"add "}, "Type the text to add (the entry field is empty)."},
        {9, {"modify with "}, "Type the text to modify with (the entry field is empty)."},
        {51, {"add "}, "Type the location of the program to add (the location field is empty)."},
        {63, {"in project app.mak", ".c"}, "Filename extensions in project app.mak: the extension .c is listed twice."},
        {63, {"of the toolset", ".c"}, "Filename extensions of the toolset: the extension .c is listed twice."},
        {101, {"PWB_MINE"}, "PWB_MINE cannot be used: names and values beginning with PWB_ are kept for the toolset."},
        {58, {"/w/trace.log", "GNU"}, "Import a project from /w/trace.log, read as a trace of GNU make?"},
        {64,
         {"/w/Makefile", "2"},
         "/w/Makefile cannot be imported: line 2 does not fit a make trace. Import reads the trace that "
         "make -n -B -d > trace.log writes."},
        {66,
         {"/w/trace.log"},
         "/w/trace.log cannot be imported: it shows no program or library being built. Import reads the "
         "trace that make -n -B -d > trace.log writes."},
    };
    for (const Case &c : cases) {
        // Message numbers are the keys of the dictionary in decimal text, so 9 is looked up as
        // "9".
        const std::string *text = messages.FindString(std::to_string(c.number));
        ASSERT_NE(text, nullptr) << c.number;
        // The pointers lead into the strings of `c.arguments`, which belong to the case table and
        // stay unchanged until Insert has returned.
        std::vector<const char *> arguments;
        for (const std::string &a : c.arguments)
            arguments.push_back(a.c_str());
        // Insert takes no count, so this null is what ends the list; it must be pushed after the
        // last argument.
        arguments.push_back(nullptr);
        EXPECT_EQ(messageNotice::Insert(*text, arguments.data()), c.shown) << c.number;
    }
}

// ---- The choosers

constexpr int kFileList = 1103, kFileName = 1105;

// Relative names typed into a chooser are resolved against the working directory, so these tests
// run with `home` as that directory. The file set mixes ".c" and ".C" and several kinds of
// extension, to give the filters something to accept and something to leave out.
class Choosers : public Messages {
  protected:
    void SetUp() override {
        Messages::SetUp();
        // The old directory has to be read before the change. It is process-wide state, so
        // TearDown puts it back before the base fixture takes down its own things.
        saved = std::filesystem::current_path();
        std::filesystem::current_path(home);
        for (const char *f : {"main.c", "util.C", "prog.lku", "demo.mak", "notes.txt"})
            std::ofstream(home / f) << "x";
    }
    void TearDown() override {
        std::filesystem::current_path(saved);
        Messages::TearDown();
    }
    // Reads the list of the dialog that is up at that moment, so it has to be called from inside
    // an AnswerWith function, before the button that closes the dialog is pressed.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        wsys::Handle list = driver->Layer().DialogControl(kFileList);
        for (int i = 0; i < wsys::ListCount(list); ++i) {
            std::string text;
            wsys::ListItemText(list, i, text);
            rows.push_back(text);
        }
        return rows;
    }
    std::filesystem::path saved;
};

TEST_F(Choosers, AChosenPathKeepsItsCapitalsAndTheChooserIsBlockedWhileItsHookRuns) {
    general::Start(app->Resources());
    pwbfilechsr *chooser = general::GetFileChooser();
    std::vector<std::string> seen;
    bool blocked = false;
    int closed = 0;
    // The line break at the end of the typed text confirms the name. The function is set
    // beforehand because ProcessWith runs until the chooser is closed.
    driver->AnswerWith([&] { driver->Layer().TypeInto(kFileName, "NewName.C\n"); });
    bool chosen = chooser->ProcessWith(
        kitui::FileChooser::kOpen, 1, 0, "Default",
        [&](pwbfilechsr &c, const kit::Path &p) {
            // The hook is the one place where IsBlocked can be seen as true: the flag is copied
            // out here and compared with the state after the run, when the chooser must be free
            // again.
            seen.push_back(p.ToString());
            blocked = c.IsBlocked();
            return true;
        },
        nullptr, [&](pwbfilechsr &) { ++closed; });
    EXPECT_TRUE(chosen);
    // The relative name comes back as a full path under `home` with its capitals kept. None of the
    // prepared files is called NewName.C, so opening does not require the file to exist.
    EXPECT_EQ(seen, (std::vector<std::string>{(home / "NewName.C").string()}));
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(chooser->IsBlocked());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(chooser->Title(), "Open") << "no title: the type's own";
    EXPECT_TRUE(chooser->HasApply());
}

// Where the shared chooser starts: the file or folder set for one opening, else the open project's
// folder, else the working directory; the recent folders are offered whatever the start.
TEST_F(Choosers, TheChooserStartsInTheOpenProjectsFolder) {
    general::Start(app->Resources());
    pwbfilechsr *chooser = general::GetFileChooser();
    const std::filesystem::path folder = home / "project folder";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "app.mak") << "x";
    std::ofstream(folder / "a.c") << "x";
    project p;
    p.SetDirectory(kit::Path(folder.string()));
    // The rows share one chooser and their order matters: the third sets a file, and the fourth
    // checks that this held for one opening and that the start is the project's folder again.
    struct Case {
        const char *what;
        bool projectOpen;
        std::string file; // set before the opening (empty: none)
        std::string directory, name;
    } cases[] = {
        {"no project", false, "", home.string(), ""},
        {"a project open", true, "", folder.string(), ""},
        {"a file set", true, (home / "main.c").string(), home.string(), "main.c"},
        {"the file forgotten", true, "", folder.string(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The shell gets a pointer to the local project, so it has to be null again before `p`
        // goes out of scope at the end of the test.
        shell.currentProject = c.projectOpen ? &p : nullptr;
        if (!c.file.empty())
            chooser->SetFile(kit::Path(c.file));
        std::string directory, name;
        // The two fields can be read just while the dialog exists, so their texts are copied
        // before Cancel is pressed and compared after ProcessWith has returned.
        driver->AnswerWith([&] {
            directory = wsys::GetText(driver->Layer().DialogControl(1101));
            name = wsys::GetText(driver->Layer().DialogControl(kFileName));
            driver->Layer().Press(wsys::kIdCancel);
        });
        chooser->ProcessWith(kitui::FileChooser::kOpen, 1, 0, "Default", nullptr, "Start", nullptr);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
    }
    shell.currentProject = nullptr;
    // A folder chosen from joins the recent ones, and the next opening in the project's folder keeps them.
    shell.currentProject = &p;
    // A full path leads out of the project folder in which this opening starts. The history then
    // has `home` at its front: the folder of the chosen file, not the file itself and not the
    // starting folder.
    driver->AnswerWith([&] { driver->Layer().TypeInto(kFileName, (home / "main.c").string() + "\n"); });
    EXPECT_TRUE(chooser->ProcessWith(kitui::FileChooser::kOpen, 1, 0, "Default", nullptr, "Start", nullptr));
    EXPECT_EQ(chooser->History().front(), home.string());
    shell.currentProject = nullptr;
}

// Close with the chooser's window up closes it: the run ends as cancelled, its apply hook is never
// called, the close hook once; a Close after that, with nothing up, only tells the hook again.
TEST_F(Choosers, CloseTakesDownAnOpenChooserWindow) {
    general::Start(app->Resources());
    pwbfilechsr *chooser = general::GetFileChooser();
    int applied = 0, closed = 0;
    // OpenWith returns without waiting for an answer, unlike ProcessWith, so the test can act on
    // the open chooser from outside. The events have to be pumped before the window can be found.
    chooser->OpenWith(
        kitui::FileChooser::kOpen, 1, 0, "Default",
        [&](pwbfilechsr &, const kit::Path &) { return ++applied > 0; }, "Closed from outside",
        [&](pwbfilechsr &) { ++closed; });
    driver->Pump();
    // Counts the visible top-level windows with this title. The title is used by no other chooser
    // here, and each comparison adds 0 or 1.
    auto up = [] {
        int count = 0;
        for (wsys::Handle h : wsys::GetTopLevelWindows())
            count += wsys::IsWindow(h) && wsys::IsVisible(h) && wsys::GetText(h) == "Closed from outside";
        return count;
    };
    ASSERT_EQ(up(), 1);
    ASSERT_TRUE(chooser->IsOpen());
    chooser->Close();
    driver->Pump();
    EXPECT_EQ(up(), 0);
    EXPECT_FALSE(chooser->IsOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(applied, 0);
    chooser->Close();
    EXPECT_EQ(closed, 2);
}

TEST_F(Choosers, TheProcedureFiltersOfferExactlyTheFilesTheModelAccepts) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    kit::ResDict pwbmini = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    toolset ts(pwbmini, nullptr, kit::Name("qp44"), kit::Path(PWBMINI_SOURCE), "2.10");
    // The filters are asked with this toolset as the active one. It is a local object, so the
    // shell's pointer is cleared before the test ends.
    shell.activeToolset = &ts;
    RegisterFileFilters(app->Resources());
    pwbfilechsr *chooser = general::GetFileChooser();
    for (const char *filter : {"source", "module", "Project"}) {
        // The list begins with the parent folder whatever the filter is. That is why the last
        // check wants a size above 1: at least one real file has to pass.
        std::vector<std::string> expected = {"../"};
        // The names are in the order in which the chooser lists them, because the two vectors are
        // compared element by element.
        for (const char *f : {"demo.mak", "main.c", "notes.txt", "prog.lku", "util.C"}) {
            kit::Path p((home / f).string());
            // The same predicate that the model uses is asked directly, so the expected rows
            // follow its rules and no list of extensions has to be kept up to date here.
            int accepted = std::string(filter) == "source"   ? SourceFileFilter(p)
                           : std::string(filter) == "module" ? ModuleFileFilter(p)
                                                             : ProjectFileFilter(p);
            if (accepted)
                expected.push_back(f);
        }
        std::vector<std::string> rows;
        driver->AnswerWith([&] {
            rows = Rows();
            driver->Layer().Press(wsys::kIdCancel);
        });
        chooser->ProcessWith(kitui::FileChooser::kOpen, 1, 0, filter, nullptr, "Pick", nullptr);
        EXPECT_EQ(rows, expected) << filter;
        EXPECT_GT(expected.size(), 1u) << filter << " accepts one of the files at least";
    }
    shell.activeToolset = nullptr;
}

TEST_F(Choosers, TheHistoryAndRectangleStoredAtTheEndComeBackInTheNextChooser) {
    std::filesystem::create_directories(home / "sub");
    std::ofstream(home / "sub" / "inner.c") << "x";
    {
        // The inner block matters: history and rectangle are stored when the chooser is destroyed,
        // so the stored dictionary may be read after the closing brace and not before.
        pwbfilechsr chooser;
        driver->AnswerWith([&] { driver->Layer().TypeInto(kFileName, "sub/inner.c\n"); });
        ASSERT_TRUE(chooser.ProcessWith(kitui::FileChooser::kOpen, 1, 0, nullptr, nullptr, "First", nullptr));
        EXPECT_EQ(chooser.History(), (std::vector<std::string>{(home / "sub").string()}));
    }
    kit::ResDict stored = Stored();
    ASSERT_TRUE(stored.Has("file chooser"));
    EXPECT_EQ(stored.GetDict("file chooser").GetDict("History").GetString("0"), (home / "sub").string());
    // With a restarted application the second chooser has to take its values from the store and
    // cannot find them left over in memory.
    RestartApplication();
    pwbfilechsr next;
    driver->AnswerWith([&] { driver->Layer().Press(wsys::kIdCancel); });
    next.ProcessWith(kitui::FileChooser::kOpen, 1, 0, nullptr, nullptr, "Second", nullptr);
    // The second run was cancelled, so the one entry is the one that was stored; a cancelled run
    // adds no folder.
    EXPECT_EQ(next.History(), (std::vector<std::string>{(home / "sub").string()}));
    EXPECT_EQ(next.WindowRect().Width(), stored.GetDict("file chooser").GetInteger("Width"));
}

TEST_F(Choosers, TwoColourChoosersAreTwoWindowsEachGoneAfterItsClose) {
    int applied = 0;
    auto *first = new pwbcolorchsr;
    // The hook adds 1 when the chooser is blocked and 100 when it is not. A sum of exactly 1
    // therefore proves both that it ran once and that it ran blocked.
    first->applyColour = [&](kitui::ColourChooser &c, wsys::Colour) { applied += c.IsBlocked() ? 1 : 100; };
    wsys::Handle firstWindow = 0, secondWindow = 0;
    // The second chooser is created and run while the first one is still up. Its answer is
    // arranged before second->Process(), and the OK after that call reaches the first dialog,
    // since the second has closed by then.
    driver->AnswerWith([&] {
        firstWindow = driver->Layer().ActiveDialog();
        auto *second = new pwbcolorchsr;
        driver->AnswerWith([&] {
            secondWindow = driver->Layer().ActiveDialog();
            driver->Layer().Press(wsys::kIdOk);
        });
        second->Process();
        driver->Layer().Press(wsys::kIdOk);
    });
    EXPECT_TRUE(first->Process());
    EXPECT_NE(firstWindow, 0u);
    EXPECT_NE(secondWindow, 0u);
    EXPECT_NE(firstWindow, secondWindow);
    EXPECT_EQ(applied, 1) << "the hook ran with the chooser blocked";
    driver->Pump(); // both are deleted once the loop has finished with them (LeakSanitizer checks)
    EXPECT_FALSE(wsys::IsWindow(firstWindow));
    EXPECT_FALSE(wsys::IsWindow(secondWindow));
}

} // namespace
} // namespace pwb
