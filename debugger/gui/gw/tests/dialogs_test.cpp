// Gw dialogs and the font choosers, answered through the driver as a user answers them.
#include "gwfixture.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace wsys;
namespace fs = std::filesystem;

// The callbacks below append one line per call to this log, and the tests compare it whole, so a
// callback that is extra, missing or out of order fails a test just as a wrong value does. It is a
// global that outlives each fixture object, which is why SetUp empties it.
std::vector<std::string> calls;
// What OnResult answers to the dialog that called it: nonzero keeps a modeless list dialog open
// after OK, 0 lets it close.
int keepOpen = 0;
// Logs the client data, the result and, if there is one, the quoted text: client data 3, result 0
// and the row beta give "3 0 'beta'", while a null value gives just "3 2".
int OnResult(std::intptr_t clientData, int result, void *value, int) {
    std::string line = std::to_string(clientData) + " " + std::to_string(result);
    if (value) {
        line += " '" + std::string(static_cast<char *>(value)) + "'";
        // The callback owns the text it is given and releases it with free, so a dialog has to
        // hand over allocated memory of its own, not a literal or a pointer it goes on using.
        std::free(value);
    }
    calls.push_back(line);
    return keepOpen;
}
// Logs an array of results up to and including the entry whose text is null, so an expected line
// ends in "{0, null}". The array stays the dialog's: nothing is freed here, unlike in OnResult.
int OnResults(std::intptr_t, int result, void *value, int) {
    std::string line = "result " + std::to_string(result);
    for (auto *r = static_cast<GwDataResult *>(value); r; ++r) {
        line += " {" + std::to_string(r->id) + ", " + (r->text ? r->text : "null") + "}";
        // The loop's condition only catches a missing array, since r is never null after an
        // increment. This break ends the walk; without it the loop would read past the terminating
        // entry.
        if (!r->text)
            break;
    }
    calls.push_back(line);
    return 0;
}
// Reads the value as three ints for red, green and blue, so a choice logs "0 10,20,30" and a
// cancel, which brings no value, logs "2 null".
int OnColour(std::intptr_t, int result, void *value, int) {
    auto *rgb = static_cast<int *>(value);
    calls.push_back(std::to_string(result) + (rgb ? " " + std::to_string(rgb[0]) + "," +
                                                        std::to_string(rgb[1]) + "," + std::to_string(rgb[2])
                                                  : std::string(" null")));
    return 0;
}

// Starts the application and opens the window that the dialogs of each test get as their parent.
// The log and the callback's answer are reset last, so neither an earlier test nor the start
// itself leaves anything in them.
class GwDialogs : public GwTest {
  protected:
    void SetUp() override {
        GwTest::SetUp();
        Start();
        window = MakeWindow();
        calls.clear();
        keepOpen = 0;
    }
    GwWindow *window = nullptr;
};

// With return mode 1 Display itself returns the result (0 for Yes or OK, 1 for No, 2 for Cancel)
// and the callback stays silent although one is given. With mode 0 the callback gets the result,
// as in "7 1" for No, and Display returns 2 whatever was pressed. So a 2 from Display means Cancel
// in the first mode only.
TEST_F(GwDialogs, AMessageDialogAnswersOrCallsBackWithTheButtonsResult) {
    struct Case {
        int buttons, returnMode, answer, displayed;
        std::vector<std::string> calls;
    } cases[] = {
        {20, 1, kIdYes, 0, {}},     {20, 1, kIdNo, 1, {}},     {20, 0, kIdYes, 2, {"7 0"}},
        {20, 0, kIdNo, 2, {"7 1"}}, {21, 1, kIdCancel, 2, {}}, {23, 1, kIdOk, 0, {}},
    };
    for (auto &c : cases) {
        calls.clear();
        // Forgets the boxes of the cases before, so that the size check below proves this case
        // opened exactly one.
        backend->ClearModals();
        GwMessageDialog dialog(&gwApplication);
        dialog.Initialise(
            window, {1, OnResult, 2, 7, 26, "Sure?", 58, c.buttons, 59, "Go on?", 61, c.returnMode, 99, 0});
        // The answer is queued before Display, because a modal dialog does not return until it has
        // been answered.
        driver->AnswerNext(c.answer);
        EXPECT_EQ(dialog.Display(), c.displayed) << c.buttons;
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(backend->Modals().size(), 1u);
        EXPECT_EQ(backend->Modals()[0].info.title, "Sure?");
        EXPECT_EQ(backend->Modals()[0].info.text, "Go on?");
    }
}

// Escape on a question of Yes and No answers No; on one with Cancel, Cancel.
TEST_F(GwDialogs, EscapeOnAQuestionAnswersNoOrCancel) {
    // No return mode is given here, so the answer arrives through the callback: client data 7 with
    // 1 for No or 2 for Cancel. A log of "7 0" would mean that the Enter after the Escape had
    // reached a question still open.
    const struct {
        int buttons;
        std::vector<std::string> calls;
    } cases[] = {{20, {"7 1"}}, {21, {"7 2"}}};
    for (const auto &c : cases) {
        calls.clear();
        GwMessageDialog dialog(&gwApplication);
        dialog.Initialise(window, {1, OnResult, 2, 7, 26, "Remove", 58, c.buttons, 59, "Remove util.c?", 0});
        driver->AnswerNextWith([&] {
            driver->Key(kKeyEscape);
            driver->Key(kKeyEnter); // Yes, had Escape left the question open
        });
        dialog.Display();
        EXPECT_EQ(calls, c.calls) << c.buttons;
    }
}

// OK with no row chosen counts as a cancel: it logs result 2 without a text, not result 0 with an
// empty one. Choosing a row also copies it to control 15002, and Enter then does the work of OK.
TEST_F(GwDialogs, AListDialogDeliversTheChosenRowOrNothing) {
    // A null pointer ends the rows and is not a row itself, so the list below counts 2.
    const char *items[] = {"alpha", "beta", nullptr};
    GwListDialog dialog(&gwApplication);
    dialog.Initialise(window, {1, OnResult, 2, 3, 59, "Which?", 0});
    driver->AnswerNextWith([&] {
        EXPECT_EQ(GetText(driver->DialogControl(15003)), "Which?");
        EXPECT_EQ(ListCount(driver->DialogControl(15001)), 2);
        driver->Press(kIdOk); // nothing chosen
    });
    EXPECT_EQ(dialog.Display(items), nullptr);
    driver->AnswerNextWith([&] {
        driver->ChooseRow(15001, 1);
        EXPECT_EQ(GetText(driver->DialogControl(15002)), "beta");
        driver->Key(kKeyEnter);
    });
    dialog.Display(items);
    EXPECT_EQ(calls, (std::vector<std::string>{"3 2", "3 0 'beta'"}));

    GwListDialog returning(&gwApplication);
    // With return mode 1 and no callback the chosen text comes back from Display, and the caller
    // has to free it.
    returning.Initialise(window, {61, 1, 0});
    driver->AnswerNextWith([&] { driver->ChooseRow(15001, 0), driver->Press(kIdOk); });
    char *text = returning.Display(items);
    EXPECT_STREQ(text, "alpha");
    std::free(text);
}

// The pair 63, 0 makes Display return at once with the dialog still open, so the test drives it
// directly instead of queuing an answer. The first OK is answered with 1 and leaves the dialog up,
// the second with 0 and closes it. Both report the row, hence two equal lines in the log.
TEST_F(GwDialogs, AModelessListDialogStaysOpenWhileItsCallbackAnswersNonzero) {
    const char *items[] = {"alpha", nullptr};
    GwListDialog dialog(&gwApplication);
    dialog.Initialise(window, {1, OnResult, 63, 0, 0});
    EXPECT_EQ(dialog.Display(items), nullptr);
    ASSERT_NE(driver->ActiveDialog(), 0u);
    EXPECT_EQ(dialog.Display(items), nullptr) << "already showing";
    keepOpen = 1;
    driver->ChooseRow(15001, 0);
    driver->Press(kIdOk);
    EXPECT_NE(driver->ActiveDialog(), 0u);
    keepOpen = 0;
    driver->Press(kIdOk);
    EXPECT_EQ(driver->ActiveDialog(), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"0 0 'alpha'", "0 0 'alpha'"}));
}

// One dialog object is displayed three times. OK on an emptied field gives result 0 with an empty
// string, and Escape gives result 2 with no text, so a caller can tell an empty answer from a
// cancelled one.
TEST_F(GwDialogs, APromptDialogTakesTypedTextWithEnterAndAnEmptyFieldAsEmptyText) {
    GwPromptDialog dialog(&gwApplication);
    dialog.Initialise(window, {1, OnResult, 62, "default", 59, "Name:", 0});
    driver->AnswerNextWith([&] {
        // The field must have the focus from the start: the typing below goes to it without a
        // click first.
        EXPECT_EQ(GetFocus(), driver->DialogControl(15000));
        EXPECT_EQ(GetText(driver->DialogControl(15000)), "default");
        EXPECT_EQ(GetText(driver->DialogControl(15003)), "Name:");
        driver->Type("typed\n"); // replaces the selected default text
    });
    dialog.Display();
    driver->AnswerNextWith(
        [&] { driver->TypeInto(15000, ""), driver->Key(kKeyBackspace), driver->Press(kIdOk); });
    dialog.Display();
    driver->AnswerNextWith([&] { driver->Key(kKeyEscape); });
    dialog.Display();
    EXPECT_EQ(calls, (std::vector<std::string>{"0 0 'typed'", "0 0 ''", "0 2"}));
}

// Dialog units follow the dialog's font: across, a unit is a quarter of the average character
// width, and down, an eighth of the height. With a width of 6 and a height of 13 the client area
// of 186 x 77 units would be 279 x 125 pixels.
TEST_F(GwDialogs, ThePromptTemplatesControlsStandAtTheirDialogUnitRectangles) {
    Font font = CreateFont("MS Sans Serif", -11);
    FontMetrics m = GetFontMetrics(font);
    DeleteFont(font);
    // Position and size are each scaled and rounded on their own, not the two corners. The results
    // can differ by a pixel: at a character width of 6, x 1 and width 1 both round from 1.5 to 2
    // and end at 4, while a right edge of 2 units would fall at 3.
    auto px = [&](int x, int y, int w, int h) {
        auto sx = [&](int v) { return static_cast<int>(std::lround(v * m.averageCharWidth / 4.0)); };
        auto sy = [&](int v) { return static_cast<int>(std::lround(v * m.height / 8.0)); };
        return RectXYWH(sx(x), sy(y), sx(w), sy(h));
    };
    GwPromptDialog dialog(&gwApplication);
    dialog.Initialise(window, {0});
    // The checks run inside the answer because the dialog's controls exist only while it is
    // displayed.
    driver->AnswerNextWith([&] {
        EXPECT_EQ(GetClientRect(driver->ActiveDialog()), px(0, 0, 186, 77));
        EXPECT_EQ(GetWindowRect(driver->DialogControl(15003)), px(7, 14, 172, 11));
        EXPECT_EQ(GetWindowRect(driver->DialogControl(15000)), px(7, 30, 172, 16));
        EXPECT_EQ(GetWindowRect(driver->DialogControl(kIdOk)), px(21, 56, 50, 14));
        EXPECT_EQ(GetWindowRect(driver->DialogControl(kIdCancel)), px(118, 56, 50, 14));
        EXPECT_EQ(GetText(driver->ActiveDialog()), "Enter text");
        driver->Press(kIdCancel);
    });
    dialog.Display();
}

// Each row holds the id, kind and text, then left, top, width and height in dialog units, then the
// style. One group starts at 101 and the next at 103, so 101 and 102 form a radio pair: pressing
// 102 clears 101 and leaves the check box alone.
constexpr DialogItem kDataItems[] = {
    {101, DialogControl::kRadioButton, "One", 7, 7, 60, 10, kStyleGroup | kStyleTabStop},
    {102, DialogControl::kRadioButton, "Two", 7, 20, 60, 10, 0},
    {103, DialogControl::kCheckBox, "Flag", 7, 33, 60, 10, kStyleGroup},
    {104, DialogControl::kEdit, "", 7, 46, 100, 12, kStyleBorder},
    {105, DialogControl::kPushButton, "Browse", 110, 46, 40, 14, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "OK", 7, 70, 50, 14, 0},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 60, 70, 50, 14, 0},
};
// The last field is the number of rows in kDataItems and has to change together with them. Dialogs
// find the template by its name, once GwRegisterDialog has been given it.
constexpr DialogTemplate kDataDialog = {"TEST_DATA_DLG", "Data", 160, 90, "MS Sans Serif", 8, 0,
                                        kDataItems,      7};

// Four values are counted: two radio buttons, the check box and the field. The Browse button named
// by 76 adds none. The results keep the order of the list, buttons as T or F and the field as its
// text.
TEST_F(GwDialogs, ADataDialogOpensItsOptionsAndDeliversThemInOrder) {
    GwRegisterDialog(&kDataDialog);
    GwDataDialog dialog(&gwApplication);
    // An initial value given with 62 belongs to the option just before it, so "start" goes to
    // field 104.
    dialog.Init(window, {1, OnResults, 66, "TEST_DATA_DLG", 68, 0, 69, 101, 69, 102, 73, 103, 70, 104, 62,
                         "start", 76, 105, 0});
    EXPECT_EQ(dialog.valueCount, 4);
    driver->AnswerNextWith([&] {
        EXPECT_TRUE(ButtonGetCheck(driver->DialogControl(101)));
        EXPECT_FALSE(ButtonGetCheck(driver->DialogControl(102)));
        EXPECT_EQ(GetText(driver->DialogControl(104)), "start");
        driver->Press(102);
        driver->Press(103);
        driver->Press(kIdOk);
    });
    EXPECT_EQ(dialog.Display(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"result 0 {101, F} {102, T} {103, T} {104, start} {0, null}"});

    // Here 62 follows a radio button instead of a field, and the text "True" starts that button
    // checked.
    GwDataDialog trueOption(&gwApplication);
    trueOption.Init(window, {66, "TEST_DATA_DLG", 69, 102, 62, "True", 0});
    driver->AnswerNextWith([&] {
        EXPECT_TRUE(ButtonGetCheck(driver->DialogControl(102)));
        driver->Press(kIdCancel);
    });
    trueOption.Display();
}

// The callback's 0 closes the dialog, and the results are freed as soon as it returns, so a
// callback has to copy whatever it wants to keep. The same object can then be displayed again.
// Cancel closes it without a call, which is why two displays leave one line in the log.
TEST_F(GwDialogs, AModelessDataDialogCallsBackAtOkAndCancelCloseItWithoutOne) {
    GwRegisterDialog(&kDataDialog);
    GwDataDialog dialog(&gwApplication);
    dialog.Init(window, {1, OnResults, 63, 0, 66, "TEST_DATA_DLG", 70, 104, 62, "text", 0});
    EXPECT_EQ(dialog.Display(), 0);
    ASSERT_NE(driver->ActiveDialog(), 0u);
    EXPECT_EQ(dialog.Display(), 0) << "already showing: nothing more";
    driver->TypeInto(104, "typed");
    driver->Press(kIdOk);
    EXPECT_EQ(driver->ActiveDialog(), 0u) << "the callback answered 0";
    EXPECT_EQ(dialog.results, nullptr) << "freed after the callback";
    dialog.Display();
    driver->Press(kIdCancel);
    EXPECT_EQ(driver->ActiveDialog(), 0u);
    EXPECT_EQ(calls, std::vector<std::string>{"result 0 {104, typed} {0, null}"});
}

// Since 76, 105 follows option 104, the button serves that field: the chosen path becomes the
// field's text and is delivered like typed text.
TEST_F(GwDialogs, ABrowseButtonFillsItsFieldFromTheFileChooser) {
    GwRegisterDialog(&kDataDialog);
    fs::path file = configDir / "chosen.lku";
    std::ofstream(file) << "x";
    GwDataDialog dialog(&gwApplication);
    dialog.Init(window, {1, OnResults, 66, "TEST_DATA_DLG", 70, 104, 76, 105, 0});
    driver->AnswerNextWith([&] {
        // This answer is for the file chooser, inside the answer for the data dialog. It must be
        // queued before Browse is pressed, because the press opens the chooser and waits for it.
        driver->AnswerNextWith([&] { driver->TypeInto(1105, file.string() + "\n"); });
        driver->Press(105);
        EXPECT_EQ(GetText(driver->DialogControl(104)), file.string());
        driver->Press(kIdOk);
    });
    dialog.Display();
    EXPECT_EQ(calls, std::vector<std::string>{"result 0 {104, " + file.string() + "} {0, null}"});
}

// Three mistakes in one list give three reports in list order, because 62, 71 and 76 each need an
// option before them. Init carries on after each. A missing template name, or one that was never
// registered, is reported only by Display.
TEST_F(GwDialogs, DataDialogMistakesAreReported) {
    expectUnexpectedBoxes = true;
    GwDataDialog dialog(&gwApplication);
    dialog.Init(window, {62, "x", 71, "label", 76, 5, 0});
    EXPECT_EQ(dialog.Display(), 0);
    GwDataDialog unknown(&gwApplication);
    unknown.Init(window, {66, "NO_SUCH_DLG", 0});
    unknown.Display();
    EXPECT_EQ(debug, (std::vector<std::string>{
                         "ERROR in GwDataDialog::Init - No control for GwInitDataType option\n",
                         "ERROR in GwDataDialog::Init - No control for option\n",
                         "ERROR in GwDataDialog::Init - No control for option\n",
                         "ERROR in GwDataDialog::Display: No resource name\n",
                         "ERROR in GwDataDialog::Display - DialogBox() failed\n",
                     }));
}

// The caller's filter is listed first and the entry for all files is added after it. AskFileName
// gives back the directory of the chosen file, so src/main.c yields src, in memory that the caller
// frees.
TEST_F(GwDialogs, FileDialogsOfferTheirFiltersAndAskFileNameAnswersTheDirectory) {
    fs::create_directories(configDir / "src");
    std::ofstream(configDir / "src" / "main.c") << "x";
    GwFileDialog dialog(&gwApplication);
    dialog.Initialise(window, {1, OnResult, 57, "*.lku", 0});
    driver->AnswerNextWith([&] {
        Handle filters = driver->DialogControl(1107);
        std::string first, second;
        ListItemText(filters, 0, first);
        ListItemText(filters, 1, second);
        EXPECT_EQ(first, "*.lku");
        EXPECT_EQ(second, "All files (*.*)");
        EXPECT_EQ(ListCount(filters), 2);
        driver->Press(kIdCancel);
    });
    dialog.Display();
    EXPECT_EQ(calls, std::vector<std::string>{"0 2"});

    driver->AnswerNextWith([&] {
        // The field does not start empty although the caller passed "", so the typed path has to
        // replace this text and not follow it.
        EXPECT_EQ(GetText(driver->DialogControl(1105)), "_");
        driver->TypeInto(1105, (configDir / "src" / "main.c").string() + "\n");
    });
    char *directory = AskFileName(&gwApplication, window, "Where?", "");
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(std::string(directory), (configDir / "src").string());
    std::free(directory);
}

// The custom colours belong to the dialog object, not to one display: the first slot still holds
// 10, 20, 30 after a second display that was cancelled.
TEST_F(GwDialogs, TheColourDialogCallsBackWithTheColourOrNull) {
    GwColourDialog dialog;
    dialog.Initialise(&gwApplication, window, {1, OnColour, 26, "Colour", 0});
    driver->AnswerNextWith([&] {
        driver->TypeInto(1401, "10");
        driver->TypeInto(1402, "20");
        driver->TypeInto(1403, "30");
        driver->Press(1405);
        driver->Press(kIdOk);
    });
    dialog.Display();
    driver->AnswerNext(kIdCancel);
    dialog.Display();
    EXPECT_EQ(calls, (std::vector<std::string>{"0 10,20,30", "2 null"}));
    EXPECT_EQ(dialog.customColours[0], Rgb(10, 20, 30)) << "kept between displays";
}

// A subwindow that counts the font changes it is told of.
class Counting : public Panel {
  public:
    using Panel::Panel;
    // Counts without calling Panel's version, while Resize below counts and passes the call on so
    // that the panel is still laid out.
    void FixedFontChanged() override { ++fixedChanges; }
    void Resize(int w, int h) override {
        ++resizes;
        Panel::Resize(w, h);
    }
    int fixedChanges = 0, resizes = 0;
};

// Three attempts in a row: a cancel, a font that can't be loaded, and a success. The first two
// must leave the very same font handle in use, so the old font may be given up only once the new
// one has loaded.
TEST_F(GwDialogs, ChangingTheFixedFontKeepsItOnCancelAndFailureAndTellsEveryWindowOnSuccess) {
    auto *panel = new Counting(gwWindowManager.NextId());
    panel->Create(window, 200, 100, {0});
    std::vector<std::string> families = FontFamilies();
    // Turns a face into its row in the chooser, which relies on the chooser listing the families
    // in the order of FontFamilies. A face that isn't there gives the number of families, one past
    // the last row.
    auto familyRow = [&](const char *face) {
        return static_cast<int>(std::find(families.begin(), families.end(), face) - families.begin());
    };
    Font before = gwApplication.fixedFont;
    int width = gwApplication.fixedCharWidth;

    driver->AnswerNext(kIdCancel);
    gwApplication.ChangeFixedFont(window);
    EXPECT_EQ(gwApplication.fixedFont, before);

    expectUnexpectedBoxes = true;
    driver->AnswerNextWith([&] {
        driver->ChooseRow(1501, familyRow("DejaVu Sans"));
        // Fonts are refused only after the chooser is up, so the failure falls on loading the
        // chosen font and not on opening the dialog.
        backend->RefuseFonts(true);
        driver->Press(kIdOk);
    });
    gwApplication.ChangeFixedFont(window);
    backend->RefuseFonts(false);
    EXPECT_EQ(gwApplication.fixedFont, before);
    EXPECT_EQ(debug, std::vector<std::string>{
                         "ERROR in GwApplication::ChangeFixedFont - can't load font 'DejaVu Sans'"});

    driver->AnswerNextWith([&] {
        driver->ChooseRow(1501, familyRow("DejaVu Sans"));
        driver->TypeInto(1502, "12");
        driver->Press(kIdOk);
    });
    gwApplication.ChangeFixedFont(window);
    EXPECT_NE(gwApplication.fixedFont, before);
    EXPECT_EQ(gwApplication.fixedFontName, "DejaVu Sans");
    EXPECT_EQ(gwApplication.fixedFontSize, 12);
    // The character width is stored beside the font and has to be renewed with it, or text would
    // be placed by the old font's width.
    EXPECT_NE(gwApplication.fixedCharWidth, width);
    // Exactly one notice for three attempts: the cancel and the failure told nobody. The resize
    // count is only held to at least 1, because it also takes in any placing done before the font
    // changed.
    EXPECT_EQ(panel->fixedChanges, 1);
    EXPECT_GE(panel->resizes, 1);
}

} // namespace
