// The file, colour and font choosers, answered through the driver as a user answers them.
#include "platform/window/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace wsys {
namespace {

namespace fs = std::filesystem;

// Gives each test a headless window system, a driver that acts as the user, and a small directory
// tree of its own that is also the current directory.
class Choosers : public ::testing::Test {
  protected:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
        // The process id keeps test processes running at the same time out of each other's files.
        root = fs::temp_directory_path() / ("choosers-" + std::to_string(::getpid()));
        fs::create_directories(root / "sub" / "deeper");
        // This directory and .dot.lku are there to be left out: no expected listing below contains
        // them.
        fs::create_directories(root / ".hidden");
        for (const char *name : {"b.lku", "a.lku", "c.txt", ".dot.lku", "noext", "sub/inner.lku"})
            std::ofstream(root / name) << "x";
        saved = fs::current_path();
        // A chooser given no directory lists this one, which the expected rows rely on.
        fs::current_path(root);
    }
    void TearDown() override {
        // The process must leave the directory before it is removed.
        fs::current_path(saved);
        fs::remove_all(root);
        StopWindowSystem();
    }
    // Reads the list of the dialog now open, so it is of use only inside an answer function, while
    // the chooser is up.
    std::vector<std::string> Rows(int id) {
        std::vector<std::string> rows;
        Handle list = driver->DialogControl(id);
        for (int i = 0; i < ListCount(list); ++i) {
            std::string text;
            ListItemText(list, i, text);
            rows.push_back(text);
        }
        return rows;
    }

    // A plain pointer: the backend itself was handed to StartWindowSystem, so it is not to be used
    // after TearDown has stopped the system.
    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    fs::path root, saved;
};

// Control numbers inside the chooser dialog: the file list, the name field, the filter drop-down
// and the button to the parent directory.
constexpr int kList = 1103, kName = 1105, kType = 1107, kUp = 1102;

// The function given to AnswerNextWith runs while ChooseFile is waiting, so its checks see the
// open dialog. Those after ChooseFile see the result.
TEST_F(Choosers, TheFileChooserListsDirectoriesThenMatchingFilesAndTakesATypedName) {
    FileChooser chooser;
    chooser.title = "Pick";
    chooser.filters = {{"*.lku", "*.lku"}, {"All files (*.*)", "*.*"}};
    driver->AnswerNextWith([&] {
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku", "b.lku"}));
        // The second filter adds c.txt and also noext, which has no dot: *.* means every name.
        driver->ChooseInCombo(driver->DialogControl(kType), 1);
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku", "b.lku", "c.txt", "noext"}));
        driver->TypeInto(kName, "sub\n"); // a directory opens
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "deeper/", "inner.lku"}));
        EXPECT_EQ(GetText(driver->DialogControl(1101)), (root / "sub").string());
        driver->Press(kUp);
        // Back in the root with the second filter still chosen, row 2 is the first file after
        // "../" and "sub/".
        driver->ChooseRow(kList, 2);
        EXPECT_EQ(GetText(driver->DialogControl(kName)), "a.lku");
        driver->Key(kKeyEnter);
    });
    ASSERT_TRUE(ChooseFile(chooser));
    EXPECT_EQ(chooser.path, (root / "a.lku").string());
    EXPECT_EQ(fs::current_path(), root) << "the current directory is never changed";
}

// Enter is pressed twice on the same name. The first question is answered No and must leave the
// chooser open with the name still in it; the second is answered Yes and closes it.
TEST_F(Choosers, SavingOntoAFileAsksAndNoKeepsTheChooserOpen) {
    FileChooser chooser;
    chooser.save = chooser.overwritePrompt = true;
    chooser.filters = {{"All files (*.*)", "*.*"}};
    driver->AnswerNextWith([&] {
        // The answer has to be set before the typing, since the line end in the typed text brings
        // up the question at once.
        driver->AnswerNext(kIdNo);
        driver->TypeInto(kName, (root / "c.txt").string() + "\n");
        EXPECT_NE(driver->ActiveDialog(), 0u) << "still open";
        driver->AnswerNext(kIdYes);
        driver->Key(kKeyEnter);
    });
    ASSERT_TRUE(ChooseFile(chooser));
    EXPECT_EQ(chooser.path, (root / "c.txt").string());
    // Entry 0 is the chooser itself, and each of the two questions adds one more.
    ASSERT_GE(backend->Modals().size(), 3u);
    EXPECT_EQ(backend->Modals()[1].info.text,
              (root / "c.txt").string() + " already exists.\nDo you want to replace it?");
}

// The question, the refusal and the answer are about the names the program will write: a name it
// completes is asked about as completed, a second file it makes as well, and a pipe or a device is
// refused before anything is asked.
TEST_F(Choosers, ASaveAsksAboutTheNamesThatWillBeWritten) {
    std::ofstream(root / "b.ses") << "x";
    std::ofstream(root / "snap.hex") << "x";
    ASSERT_EQ(::mkfifo((root / "fifo.ses").c_str(), 0600), 0);
    ::symlink("/dev/null", (root / "null.ses").c_str());
    // Completes "b" to "b.ses" and leaves "fifo.ses" alone. Only the last part of the path is
    // searched for a dot, so one in a directory's name does not count.
    auto session = [](const std::string &path) {
        return std::vector<std::string>{fs::path(path).filename().string().find('.') == std::string::npos
                                            ? path + ".ses"
                                            : path};
    };
    // One typed name stands for two files. Only snap.hex exists, so the question must name the
    // second of them.
    auto core = [](const std::string &path) { return std::vector<std::string>{path + ".in", path + ".hex"}; };
    struct Case {
        const char *typed;
        // Goes into namesWritten; where it is null the typed name itself is what gets checked.
        std::function<std::vector<std::string>(const std::string &)> complete;
        std::vector<std::string> boxes; // the boxes shown, each answered No (a question) or OK
    };
    const std::string at = root.string() + "/";
    const Case cases[] = {
        {"b", session, {at + "b.ses already exists.\nDo you want to replace it?"}},
        {"fifo", session, {at + "fifo.ses\nIt is a named pipe, not a regular file."}},
        {"null", session, {at + "null.ses\nIt is a device, not a regular file."}},
        {"snap", core, {at + "snap.hex already exists.\nDo you want to replace it?"}},
        {"fifo.ses", nullptr, {at + "fifo.ses\nIt is a named pipe, not a regular file."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The backend keeps its list from case to case, and the box count below starts from an
        // empty one.
        backend->ClearModals();
        FileChooser chooser;
        chooser.save = chooser.overwritePrompt = true;
        chooser.filters = {{"Session files", "*.ses"}, {"All files (*.*)", "*.*"}};
        chooser.namesWritten = c.complete;
        driver->AnswerNextWith([&] {
            driver->AnswerNext(kIdNo);
            driver->TypeInto(kName, std::string(c.typed) + "\n");
            EXPECT_NE(driver->ActiveDialog(), 0u) << "still open";
            // A box answered No or a refusal leaves the chooser open, so it has to be cancelled
            // for ChooseFile to return.
            driver->Press(kIdCancel);
        });
        EXPECT_FALSE(ChooseFile(chooser));
        std::vector<std::string> shown;
        // Starts at 1 because entry 0 is the chooser.
        for (std::size_t i = 1; i < backend->Modals().size(); ++i)
            shown.push_back(backend->Modals()[i].info.text);
        EXPECT_EQ(shown, c.boxes);
    }
    // The refused pipe must still be a pipe, not replaced by a regular file.
    EXPECT_EQ(fs::status(root / "fifo.ses").type(), fs::file_type::fifo);
}

// Opening with a default extension: a typed name that exists is opened as typed; one that does not
// gets the extension.
TEST_F(Choosers, AnOpenedNameThatExistsIsTakenAsTyped) {
    std::ofstream(root / "plan.map") << "x";
    for (const auto &[typed, taken] : {std::pair<std::string, std::string>{"noext", "noext"}, {"plan", "plan.map"}}) {
        SCOPED_TRACE(typed);
        FileChooser chooser;
        chooser.filters = {{"Map Files (*.map)", "*.map"}, {"All Files (*.*)", "*.*"}};
        chooser.defaultExtension = "map";
        chooser.fileMustExist = true;
        driver->AnswerNextWith([&, name = typed] { driver->TypeInto(kName, name + "\n"); });
        ASSERT_TRUE(ChooseFile(chooser));
        EXPECT_EQ(chooser.path, (root / taken).string());
    }
}

// Both names are refused in the same chooser, one after the other, and each refusal must come as a
// box that leaves the chooser open for the next try.
TEST_F(Choosers, NamesThatCannotBeTakenAreRefusedInsideTheChooser) {
    // The boxes bear the chooser's title as it shows (its kind's title when it was given none).
    for (const auto &[given, shown] : {std::pair<std::string, std::string>{"", "Open"}, {"Load Program", "Load Program"}}) {
        SCOPED_TRACE(shown);
        backend->ClearModals();
        FileChooser chooser;
        chooser.title = given;
        chooser.pathMustExist = true;
        chooser.filters = {{"All files (*.*)", "*.*"}};
        std::string missing = (root / "nowhere" / "x.c").string();
        // A single name of 300 characters is longer than the 255 bytes common file systems allow.
        std::string tooLong = (root / std::string(300, 'n')).string();
        driver->AnswerNextWith([&] {
            // One answer is set up for each box, just before the typing that brings it up.
            driver->AnswerNext(kIdOk);
            driver->TypeInto(kName, missing + "\n");
            driver->AnswerNext(kIdOk);
            driver->TypeInto(kName, tooLong + "\n");
            driver->Press(kIdCancel);
        });
        EXPECT_FALSE(ChooseFile(chooser));
        // The chooser and the two refusals, and nothing else.
        ASSERT_EQ(backend->Modals().size(), 3u);
        EXPECT_EQ(backend->Modals()[1].info.text, missing + "\nPath does not exist.");
        EXPECT_EQ(backend->Modals()[2].info.text, tooLong + "\nThe path is too long.");
        EXPECT_EQ(backend->Modals()[1].info.title, shown);
        EXPECT_EQ(backend->Modals()[2].info.title, shown);
        EXPECT_EQ(backend->UnexpectedModals(), 0);
    }
}

// Tests the matching function directly, without a dialog. The table covers lists split by
// semicolons, with and without a space after them, and a question mark that stands for exactly one
// character.
TEST_F(Choosers, PatternsMatchCaseSensitivelyAndStarDotStarMatchesEveryName) {
    struct Case {
        const char *name, *patterns;
        bool match;
    } cases[] = {
        {"main.c", "*.c", true},
        {"main.C", "*.c", false},
        {"noext", "*.*", true},
        {"a.cpp", "*.cxx;*.cpp", true},
        {"a.cxx", "*.cxx; *.cpp", true},
        {"a.h", "*.cxx;*.cpp", false},
        {"ab", "a?", true},
        {"abc", "a?", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(MatchesPatterns(c.name, c.patterns), c.match) << c.name << " " << c.patterns;
}

// The parts come from three sources: red from the swatch, green typed as 12, and blue typed as 300
// and cut to 255. That makes the expected colour 255, 12, 255.
TEST_F(Choosers, TheColourChooserTakesASwatchOrTypedPartsAndKeepsCustomColours) {
    ColourChooser chooser;
    // All custom colours start white, so the stored one can be told from what was there before.
    for (Colour &c : chooser.custom)
        c = Rgb(255, 255, 255);
    driver->AnswerNextWith([&] {
        driver->Press(1200 + 16); // a basic swatch (pure red) fills the fields
        EXPECT_EQ(GetText(driver->DialogControl(1401)), "255");
        driver->TypeInto(1402, "12");
        driver->TypeInto(1403, "300"); // clamped
        driver->Press(1405);           // into custom colour 0
        driver->Press(kIdOk);
    });
    ASSERT_TRUE(ChooseColour(chooser));
    Colour expected = Rgb(255, 12, 255);
    EXPECT_EQ(chooser.colour, expected);
    EXPECT_EQ(chooser.custom[0], expected);
    // Escape must give false even though the same chooser was accepted just before.
    driver->AnswerNextWith([&] { driver->Key(kKeyEscape); });
    EXPECT_FALSE(ChooseColour(chooser));
}

TEST_F(Choosers, TheColourChooserShowsTheTitleItIsGivenElseColour) {
    struct Case {
        const char *title, *shown;
    } cases[] = {{"", "Colour"}, {"Set application background color", "Set application background color"}};
    for (const Case &c : cases) {
        ColourChooser chooser;
        chooser.title = c.title;
        std::string shown;
        driver->AnswerNextWith([&] {
            // Read while the dialog is open; the check after ChooseColour would find no dialog to
            // ask.
            shown = GetText(driver->ActiveDialog());
            driver->Key(kKeyEscape);
        });
        EXPECT_FALSE(ChooseColour(chooser));
        EXPECT_EQ(shown, c.shown) << c.title;
    }
}

// Checks both directions: the fields given beforehand appear in the dialog, and the choice made
// there comes back in the same fields.
TEST_F(Choosers, TheFontChooserIsPresetAndAnswersFaceSizeAndHeight) {
    FontChooser chooser;
    chooser.face = "DejaVu Sans Mono";
    chooser.points = 10;
    std::vector<std::string> families = FontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "MS Sans Serif"), families.end());
    driver->AnswerNextWith([&] {
        Handle list = driver->DialogControl(1501);
        std::string face;
        ListItemText(list, ListCurrent(list), face);
        EXPECT_EQ(face, "DejaVu Sans Mono");
        EXPECT_EQ(GetText(driver->DialogControl(1502)), "10");
        // Row 0 must be the first entry of FontFamilies, so this also checks that the list keeps
        // that order.
        driver->ChooseRow(1501, 0);
        driver->TypeInto(1502, "12");
        driver->Press(kIdOk);
    });
    ASSERT_TRUE(ChooseFont(chooser));
    EXPECT_EQ(chooser.face, families[0]);
    EXPECT_EQ(chooser.points, 12);
    // 12 points, at 72 points and 96 pixels to the inch, are 12 * 96 / 72 = 16 pixels, given here
    // with a negative sign.
    EXPECT_EQ(chooser.height, -16);
}

// A face missing from the installed families must still be shown as the current one, and pressing
// OK without touching anything must hand it back unchanged.
TEST_F(Choosers, TheFontChooserOpensOnAPresetFaceItsListLacks) {
    for (const char *face : {"sans-serif", "Zzz No Such Face"}) {
        FontChooser chooser;
        chooser.face = face;
        std::string shown;
        driver->AnswerNextWith([&] {
            Handle list = driver->DialogControl(1501);
            ListItemText(list, ListCurrent(list), shown);
            driver->Press(kIdOk);
        });
        ASSERT_TRUE(ChooseFont(chooser));
        EXPECT_EQ(shown, face);
        EXPECT_EQ(chooser.face, face);
    }
}

} // namespace
} // namespace wsys

namespace wsys {
namespace {

constexpr int kRecent = 1108, kApply = 1109;

// One table for the chooser's optional fields. Each case sets some fields, acts as the user, and
// states the result, the boxes shown and how often apply was called.
TEST_F(Choosers, TheChooserFieldsCheckCompleteAndFilterWhatIsChosen) {
    std::ofstream(root / "demo.map") << "x";
    // Shared by the apply functions below through their captures, and set back to 0 before each
    // case.
    int applied = 0;
    struct Case {
        const char *name;
        std::function<void(FileChooser &)> fields;
        std::function<void(Driver &)> drive;
        bool chosen;
        std::string path;                // relative to root ("" for root itself)
        std::vector<std::string> boxes; // texts of the boxes shown, root written as @
        // Comes last and has a default, so that cases without an apply function can leave it out.
        int applies = 0;
    };
    std::vector<Case> cases = {
        {"a missing file with fileMustExist",
         [](FileChooser &c) { c.fileMustExist = true; },
         [](Driver &d) {
             // The first name brings up the box and leaves the chooser open; the second, typed
             // into the same chooser, is accepted.
             d.TypeInto(kName, "missing.lku\n");
             d.TypeInto(kName, "a.lku\n");
         },
         true, "a.lku", {"@/missing.lku\nFile does not exist."}},
        {"the default extension with the first filter",
         [](FileChooser &c) {
             c.defaultExtension = "map";
             c.filters = {{"Maps", "*.map"}, {"All", "*.*"}};
         },
         [](Driver &d) { d.TypeInto(kName, "demo\n"); }, true, "demo.map", {}},
        {"no default extension with the second filter",
         [](FileChooser &c) {
             c.defaultExtension = "map";
             c.filters = {{"Maps", "*.map"}, {"All", "*.*"}};
             // Starts on "All", where the extension is not added: the result is demo although
             // demo.map exists. No box appears, as fileMustExist is not set.
             c.firstFilter = 1;
         },
         [](Driver &d) { d.TypeInto(kName, "demo\n"); }, true, "demo", {}},
        {"a directory chosen in directory mode",
         [](FileChooser &c) { c.chooseDirectory = true; },
         [](Driver &d) {
             d.ChooseRow(kList, 1); // sub/
             d.Key(kKeyEnter);
         },
         true, "sub", {}},
        {"the directory shown in directory mode",
         [](FileChooser &c) { c.chooseDirectory = true; }, [](Driver &d) { d.Press(kIdOk); }, true, "", {}},
        {"apply refusing, then accepting",
         [&](FileChooser &c) { c.apply = [&](const std::string &) { return ++applied > 1; }; },
         [](Driver &d) {
             // The apply function counts its calls and agrees from the second on. So a.lku is
             // refused, the chooser stays open, and b.lku is taken with a count of 2.
             d.TypeInto(kName, "a.lku\n");
             d.TypeInto(kName, "b.lku\n");
         },
         true, "b.lku", {}, 2},
        {"the Apply button keeps the chooser open",
         [&](FileChooser &c) {
             c.applyButton = true;
             c.apply = [&](const std::string &path) {
                 ++applied;
                 // True here, and still the chooser must stay open, since it was the Apply button
                 // that asked.
                 return path.ends_with("a.lku");
             };
         },
         [](Driver &d) {
             // No line end this time, as Enter would accept the name and close the chooser.
             d.TypeInto(kName, "a.lku");
             d.Press(kApply);
             EXPECT_NE(d.ActiveDialog(), 0u);
             d.Press(kIdCancel);
         },
         false, "", {}, 1},
        {"a recent directory opened from the drop-down",
         [&](FileChooser &c) { c.recentDirectories = {(root / "sub").string()}; },
         [](Driver &d) {
             // Opening the recent directory first is what lets the bare name inner.lku end up
             // under sub.
             d.ChooseInCombo(d.DialogControl(kRecent), 0);
             d.TypeInto(kName, "inner.lku\n");
         },
         true, "sub/inner.lku", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        applied = 0;
        backend->ClearModals();
        FileChooser chooser;
        // Set before the case's own fields, so that a case may replace it.
        chooser.filters = {{"All files (*.*)", "*.*"}};
        c.fields(chooser);
        driver->AnswerNextWith([&] { c.drive(*driver); });
        EXPECT_EQ(ChooseFile(chooser), c.chosen);
        // After a cancel the path is not checked.
        if (c.chosen) {
            EXPECT_EQ(chooser.path, c.path.empty() ? root.string() : (root / c.path).string());
        }
        EXPECT_EQ(applied, c.applies);
        std::vector<std::string> boxes;
        for (const auto &m : backend->Modals())
            if (m.info.kind == "box") {
                std::string text = m.info.text;
                // Writes the root as @, so that the table need not know the temporary path. It
                // ends because each round removes one occurrence and adds none.
                for (std::size_t at; (at = text.find(root.string())) != std::string::npos;)
                    text.replace(at, root.string().size(), "@");
                boxes.push_back(text);
            }
        EXPECT_EQ(boxes, c.boxes);
    }
}

// The first half shows that a file must pass the predicate as well as the pattern: b.lku matches
// *.lku and is still missing from the list.
TEST_F(Choosers, APredicateHidesFilesThePatternsAcceptAndDirectoryModeGreysFiles) {
    FileChooser chooser;
    chooser.filters = {{"*.lku", "*.lku"}};
    chooser.filter = [](const std::string &path) { return !path.ends_with("b.lku"); };
    driver->AnswerNextWith([&] {
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku"}));
        driver->Press(kIdCancel);
    });
    EXPECT_FALSE(ChooseFile(chooser));
    // Cleared so that the second half depends on directory mode alone.
    chooser.filter = nullptr;
    chooser.chooseDirectory = true;
    driver->AnswerNextWith([&] {
        driver->ChooseRow(kList, 2); // a.lku: greyed, it cannot be chosen
        // Choosing a greyed row must not fill in the name, so OK then takes the directory shown.
        EXPECT_EQ(GetText(driver->DialogControl(kName)), "");
        driver->Press(kIdOk);
    });
    ASSERT_TRUE(ChooseFile(chooser));
    EXPECT_EQ(chooser.path, root.string());
}

TEST_F(Choosers, APredicateByFilterFollowsTheFilterChosenInTheDropDown) {
    FileChooser chooser;
    // Both patterns accept every name, so whatever the list leaves out was left out by filterAt.
    chooser.filters = {{"a files", "*"}, {"b files", "*"}};
    chooser.firstFilter = 1;
    chooser.filterAt = [](const std::string &path, int index) {
        // The predicate gets a full path; the slash makes the whole file name count, not just its
        // ending.
        return path.ends_with(index == 0 ? "/a.lku" : "/b.lku");
    };
    driver->AnswerNextWith([&] {
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "b.lku"}));
        driver->ChooseInCombo(driver->DialogControl(kType), 0);
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku"}));
        driver->Press(kIdCancel);
    });
    EXPECT_FALSE(ChooseFile(chooser));
}

// At 700,500 a window of 450 by 400 would reach 1150,900 on a screen of 800 by 600, so it must be
// moved back to 800 - 450 = 350 and 600 - 400 = 200.
TEST_F(Choosers, TheRectangleIsKeptOnTheScreenAndReadBack) {
    backend->SetScreenSize({800, 600});
    FileChooser chooser;
    chooser.rect = RectXYWH(700, 500, 450, 400);
    driver->AnswerNextWith([&] {
        Rect r = GetWindowRect(driver->ActiveDialog());
        EXPECT_EQ(r, RectXYWH(350, 200, 450, 400));
        // The -1 values leave the size as it is, as the rectangle read back shows. It is read back
        // although the chooser is cancelled.
        MoveWindow(driver->ActiveDialog(), 10, 20, -1, -1);
        driver->Press(kIdCancel);
    });
    ChooseFile(chooser);
    EXPECT_EQ(chooser.rect, RectXYWH(10, 20, 450, 400));
}

// OpenFileChooser returns while the dialog is still open, so the answer comes through the function
// given to it. That function reads chooser.path, so the chooser has to live until the dialog has
// closed.
TEST_F(Choosers, TheModelessChooserCallsDoneOnceWhenItCloses) {
    FileChooser chooser;
    std::vector<std::string> answers;
    Handle dialog = OpenFileChooser(chooser, [&](bool chosen) { answers.push_back(chosen ? chooser.path : "none"); });
    ASSERT_NE(dialog, 0u);
    driver->Pump();
    // Handling the waiting messages alone must not count as an answer.
    EXPECT_TRUE(answers.empty());
    driver->TypeInto(kName, "a.lku\n");
    EXPECT_EQ(answers, (std::vector<std::string>{(root / "a.lku").string()}));
    EXPECT_FALSE(IsWindow(dialog));
    // The same chooser is opened a second time and cancelled. Two answers in all show that each
    // opening reports exactly once.
    OpenFileChooser(chooser, [&](bool chosen) { answers.push_back(chosen ? chooser.path : "none"); });
    driver->Pump();
    driver->Key(kKeyEscape);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.back(), "none");
}

} // namespace
} // namespace wsys
