// The file, colour and font choosers, answered through the driver as a user answers them.
#include "platform/window/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace wsys {
namespace {

namespace fs = std::filesystem;

class Choosers : public ::testing::Test {
  protected:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
        root = fs::temp_directory_path() / ("choosers-" + std::to_string(::getpid()));
        fs::create_directories(root / "sub" / "deeper");
        fs::create_directories(root / ".hidden");
        for (const char *name : {"b.lku", "a.lku", "c.txt", ".dot.lku", "noext", "sub/inner.lku"})
            std::ofstream(root / name) << "x";
        saved = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override {
        fs::current_path(saved);
        fs::remove_all(root);
        StopWindowSystem();
    }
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

    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    fs::path root, saved;
};

constexpr int kList = 1103, kName = 1105, kType = 1107, kUp = 1102;

TEST_F(Choosers, TheFileChooserListsDirectoriesThenMatchingFilesAndTakesATypedName) {
    FileChooser chooser;
    chooser.title = "Pick";
    chooser.filters = {{"*.lku", "*.lku"}, {"All files (*.*)", "*.*"}};
    driver->AnswerNextWith([&] {
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku", "b.lku"}));
        driver->ChooseInCombo(driver->DialogControl(kType), 1);
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "sub/", "a.lku", "b.lku", "c.txt", "noext"}));
        driver->TypeInto(kName, "sub\n"); // a directory opens
        EXPECT_EQ(Rows(kList), (std::vector<std::string>{"../", "deeper/", "inner.lku"}));
        EXPECT_EQ(GetText(driver->DialogControl(1101)), (root / "sub").string());
        driver->Press(kUp);
        driver->ChooseRow(kList, 2);
        EXPECT_EQ(GetText(driver->DialogControl(kName)), "a.lku");
        driver->Key(kKeyEnter);
    });
    ASSERT_TRUE(ChooseFile(chooser));
    EXPECT_EQ(chooser.path, (root / "a.lku").string());
    EXPECT_EQ(fs::current_path(), root) << "the current directory is never changed";
}

TEST_F(Choosers, SavingOntoAFileAsksAndNoKeepsTheChooserOpen) {
    FileChooser chooser;
    chooser.save = chooser.overwritePrompt = true;
    chooser.filters = {{"All files (*.*)", "*.*"}};
    driver->AnswerNextWith([&] {
        driver->AnswerNext(kIdNo);
        driver->TypeInto(kName, (root / "c.txt").string() + "\n");
        EXPECT_NE(driver->ActiveDialog(), 0u) << "still open";
        driver->AnswerNext(kIdYes);
        driver->Key(kKeyEnter);
    });
    ASSERT_TRUE(ChooseFile(chooser));
    EXPECT_EQ(chooser.path, (root / "c.txt").string());
    ASSERT_GE(backend->Modals().size(), 3u);
    EXPECT_EQ(backend->Modals()[1].info.text,
              (root / "c.txt").string() + " already exists.\nDo you want to replace it?");
}

TEST_F(Choosers, NamesThatCannotBeTakenAreRefusedInsideTheChooser) {
    FileChooser chooser;
    chooser.pathMustExist = true;
    chooser.filters = {{"All files (*.*)", "*.*"}};
    std::string missing = (root / "nowhere" / "x.c").string();
    std::string tooLong = (root / std::string(300, 'n')).string();
    driver->AnswerNextWith([&] {
        driver->AnswerNext(kIdOk);
        driver->TypeInto(kName, missing + "\n");
        driver->AnswerNext(kIdOk);
        driver->TypeInto(kName, tooLong + "\n");
        driver->Press(kIdCancel);
    });
    EXPECT_FALSE(ChooseFile(chooser));
    ASSERT_EQ(backend->Modals().size(), 3u);
    EXPECT_EQ(backend->Modals()[1].info.text, missing + "\nPath does not exist.");
    EXPECT_EQ(backend->Modals()[2].info.text, tooLong + "\nThe path is too long.");
    EXPECT_EQ(backend->UnexpectedModals(), 0);
}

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

TEST_F(Choosers, TheColourChooserTakesASwatchOrTypedPartsAndKeepsCustomColours) {
    ColourChooser chooser;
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
    driver->AnswerNextWith([&] { driver->Key(kKeyEscape); });
    EXPECT_FALSE(ChooseColour(chooser));
}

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
        driver->ChooseRow(1501, 0);
        driver->TypeInto(1502, "12");
        driver->Press(kIdOk);
    });
    ASSERT_TRUE(ChooseFont(chooser));
    EXPECT_EQ(chooser.face, families[0]);
    EXPECT_EQ(chooser.points, 12);
    EXPECT_EQ(chooser.height, -16);
}

} // namespace
} // namespace wsys
