// The button bar: its buttons from the resources, their layout in rows, hiding and showing, their
// records, their runs (with toolstandin under the programs' names), the tips with their timers on the
// test clock, and the menu commands a button may issue.
#include "projectmanager/shell/tests/barfixture.h"

#include "platform/window/layoutcheck.h"
#include "tests/tools/toolstandin/standinlog.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace pwb {
namespace {

// The name serves as both command name and description, so a record "Build" issues the command
// Build and is found in the lists as "Build". No picture and no path is set: Pictured and Shell
// add those where a test needs them.
kit::ResDict Record(const std::string &name, bool enabled, bool shell = false) {
    kit::ResDict r;
    r.Set(kit::Name("Name"), kit::ResValue(kit::Name(name)));
    r.Set(kit::Name("Description"), kit::ResValue(name));
    r.Set(kit::Name("Enabled"), kit::ResValue(enabled));
    r.Set(kit::Name("IsShellCmd"), kit::ResValue(shell));
    return r;
}

// An empty vector still sets the key "buttonBar", to a list of no records. That is different from
// a dictionary without the key: LoadButtons takes the first as a bar without buttons, while the
// second makes it fall back to the defaults.
kit::ResDict ButtonSet(std::vector<kit::ResDict> records) {
    kit::ResDict d;
    d.Set(kit::Name("buttonBar"), kit::ResValue(std::move(records)));
    return d;
}

// Reads the list behind the bar, which also holds the disabled buttons; OnTheBar reads the items
// placed on the bar. Tests compare the two to tell a button that is kept from one that is shown.
std::vector<std::string> Descriptions(const buttonBarButtonsList &list) {
    std::vector<std::string> d;
    for (int r = 0; r < list.RowCount(); ++r)
        d.push_back(list.ButtonAt(r)->description);
    return d;
}

// The result of CastDown is used without a check, so the bar may hold nothing but buttonBarButton
// items here.
std::vector<std::string> OnTheBar(const buttonBar &bar) {
    std::vector<std::string> d;
    for (int i = 0; i < bar.ItemCount(); ++i)
        d.push_back(buttonBarButton::CastDown(bar.ItemAt(i))->description);
    return d;
}

// Answers for its own name with a set text and for other names with nullopt, so a test decides
// exactly what a percent variable puts into a command.
class fixedVariable : public percentVariable {
  public:
    fixedVariable(std::string name, std::string value) : percentVariable(std::move(name)), value_(std::move(value)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>(value_) : std::nullopt;
    }

  private:
    std::string value_;
};

class ButtonBar : public BarTest {
  protected:
    // A bar of the buttons; those without pictures get the default pictures, unless asked not to.
    buttonBarWindow *Bar(std::vector<kit::ResDict> records, int width = 400, bool pictures = true) {
        // The application has to be started first: Window loads its layout from the resources, and
        // Pictured reads the default pictures from them.
        Start();
        auto *w = Window<buttonBarWindow>();
        // The width is set before the buttons are loaded, so their rows are laid out for it. It is
        // only a request: the window's layout may hold it wider, as the tests asking for 200 and
        // 120 pixels note.
        w->SetClientSize(width, 300);
        driver->Pump();
        kit::ResDict set = ButtonSet(pictures ? Pictured(std::move(records)) : std::move(records));
        w->GetButtonBar()->LoadButtons(&set);
        driver->Pump();
        return w;
    }
    // The records, those without pictures given the default pictures.
    std::vector<kit::ResDict> Pictured(std::vector<kit::ResDict> records) {
        const kit::ResDict &dialog = app->Resources().GetDict("ButtonsDlg");
        // A record that has just one of the two pictures is left as it is; only one with neither
        // gets both defaults.
        for (kit::ResDict &r : records)
            if (!r.Has("Icon") && !r.Has("SmallIcon")) {
                r.Set(kit::Name("Icon"), dialog.Get(kit::Name("DefaultIcon")));
                r.Set(kit::Name("SmallIcon"), dialog.Get(kit::Name("DefaultSmallIcon")));
            }
        return records;
    }
    // The index counts the items on the bar, not the records: with A, a disabled B and C, index 1
    // is C.
    buttonBarButton *OnBar(buttonBarWindow &w, int index) {
        return buttonBarButton::CastDown(w.GetButtonBar()->ItemAt(index));
    }
};

// Goes through the order in which LoadButtons looks for a set: the given dictionary, then the
// application's resources, then nothing. A stored set of no buttons counts as found, so a user's
// emptied bar does not fill up with the defaults again.
TEST_F(ButtonBar, TheButtonsComeFromTheResourceElseTheDefaultsElseNone) {
    Start();
    auto *w = Window<buttonBarWindow>();
    buttonBar &bar = *w->GetButtonBar();
    std::vector<std::string> defaults = Descriptions(*bar.GetButtonList());
    ASSERT_FALSE(defaults.empty()) << "the window's bar starts with the default set";
    // Stands in for the application's resources in the last case, where no default set may be
    // found.
    kit::ResDict noDefaults;
    const struct Case {
        const char *what;
        std::optional<kit::ResDict> resource;
        bool withDefaults;
        std::vector<std::string> buttons;
    } cases[] = {
        {"own set", ButtonSet({Record("Build", true), Record("Rebuild", true)}), true, {"Build", "Rebuild"}},
        {"no \"buttonBar\"", kit::ResDict(), true, defaults},
        {"no resource", std::nullopt, true, defaults},
        {"stored empty set", ButtonSet({}), true, {}},
        {"neither", kit::ResDict(), false, {}},
    };
    for (const Case &c : cases) {
        // Each case starts from a bar holding "Old", so an expected empty or default set cannot
        // come from what the case before left behind, and a load that does not replace the buttons
        // shows up.
        kit::ResDict old = ButtonSet({Record("Old", true)});
        bar.LoadButtons(&old);
        kitui::SetApplicationResources(c.withDefaults ? &app->Resources() : &noDefaults);
        bar.LoadButtons(c.resource ? &*c.resource : nullptr);
        // Put back before the checks, because noDefaults is a local of this test and the window
        // goes on living after it.
        kitui::SetApplicationResources(&app->Resources());
        EXPECT_EQ(Descriptions(*bar.GetButtonList()), c.buttons) << c.what;
        EXPECT_EQ(OnTheBar(bar), c.buttons) << c.what;
    }
}

TEST_F(ButtonBar, ADisabledButtonStaysInTheListAndTheStoredSetButNotOnTheBar) {
    buttonBarWindow *w = Bar({Record("A", true), Record("B", false), Record("C", true)});
    buttonBar &bar = *w->GetButtonBar();
    EXPECT_EQ(Descriptions(*bar.GetButtonList()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(OnTheBar(bar), (std::vector<std::string>{"A", "C"}));
    // One regular button and one gap come before C: 25 + 5 = 30. A place kept free for B would put
    // C at 60.
    EXPECT_EQ(OnBar(*w, 1)->Bounds().x, 30) << "C takes B's place (regular buttons: 25 pixels and 5 between)";
    kit::ResDict stored;
    w->StoreButtonBar(stored);
    const std::vector<kit::ResDict> &records = stored.GetDicts("buttonBar");
    // Stops the test here on a wrong count, since the next lines index the second record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[1].GetBoolean("Enabled"));
    EXPECT_EQ(records[1].GetString("Description"), "B");
}

TEST_F(ButtonBar, ButtonsGoInRowsAcrossTheBarAndTheBarTakesTheirHeight) {
    std::vector<kit::ResDict> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(Record("B" + std::to_string(i), true));
    buttonBarWindow *w = Bar(ten, 200);
    buttonBar &bar = *w->GetButtonBar();
    ASSERT_EQ(bar.GetButtonSize(), 1) << "the resources' default size";
    bar.SetButtonSize(0);
    bar.Rebuild();
    // The window is held to the least width that shows its menu bar whole, a little over 200:
    // eight buttons of 20 pixels and 5 between fit a row, nine do not.
    ASSERT_GE(bar.Bounds().width, 200);
    // Eight small buttons need 8 * 20 + 7 * 5 = 195 pixels and nine need 9 * 20 + 8 * 5 = 220. The
    // row breaks expected below therefore hold for widths from 200 to 219, and a layout change
    // that leaves this range stops the test here.
    ASSERT_LT(bar.Bounds().width, 220);
    ASSERT_EQ(bar.ItemCount(), 10);
    std::vector<int> xs, ys;
    for (int i = 0; i < 10; ++i) {
        xs.push_back(OnBar(*w, i)->Bounds().x);
        ys.push_back(OnBar(*w, i)->Bounds().y);
        EXPECT_EQ(OnBar(*w, i)->Bounds().width, 20);
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 25, 50, 75, 100, 125, 150, 175, 0, 25}));
    // y counts upwards from the bar's bottom edge. The second row lies at 0 and the first above it
    // at 20 + 5 = 25, which gives the bar its height of 2 * 20 + 5 = 45.
    EXPECT_EQ(ys, (std::vector<int>{25, 25, 25, 25, 25, 25, 25, 25, 0, 0})) << "the first row on top";
    EXPECT_EQ(bar.Bounds().height, 45);
    // The items under the bar follow its height; the bar keeps its top.
    EXPECT_EQ(bar.Bounds().Top(), 300);
    EXPECT_EQ(w->FindItem("ButtonBarLine")->Bounds().Top(), 300 - 45);
    // Large buttons; a wider window takes them in one row.
    bar.SetButtonSize(2);
    w->SetClientSize(400, 300);
    driver->Pump();
    // A large button is 30 pixels wide and takes 35 with its gap, so the tenth starts at 315 and
    // ends at 345, inside the width of 400. All ten fit in one row and the bar is one button high.
    EXPECT_EQ(OnBar(*w, 9)->Bounds().x, 9 * 35);
    EXPECT_EQ(bar.Bounds().height, 30);
}

// A button without a picture shows its description, whole: it is as wide as that text needs, and
// the buttons after it, and the rows, follow the widths.
class TextButtons : public ButtonBar {
  protected:
    // Set in the constructor because GoogleTest runs it before SetUp; the flag is in place when
    // the base fixtures set themselves up.
    TextButtons() { installedFonts = true; }
};

TEST_F(TextButtons, AButtonWithoutAPictureIsAsWideAsItsName) {
    // Asked for 120 pixels, the window is as wide as its layout holds; the third name is longer
    // than what is left beside the first two there.
    buttonBarWindow *w = Bar({Record("Build", true), Record("Arguments", true, true),
                              Record("Rebuild every module", true)},
                             120, false);
    buttonBar &bar = *w->GetButtonBar();
    ASSERT_EQ(bar.ItemCount(), 3);
    EXPECT_EQ(wsys::LayoutReport(wsys::CheckLayout(bar.Handle())), "");
    const wsys::Font font = wsys::StockLabelFont();
    std::vector<kitui::Rect> r;
    for (int i = 0; i < 3; ++i) {
        r.push_back(OnBar(*w, i)->Bounds());
        // The expected width comes from the same font and measuring function as the window layer
        // uses for push buttons, not from a fixed number, so the test does not depend on which
        // font is installed.
        EXPECT_EQ(r.back().width, wsys::ButtonWidthFor(wsys::WindowClass::kPushButton, font,
                                                       OnBar(*w, i)->description));
        // Wider than the 25 pixel square of a regular button, which shows that the text and not
        // the button size decided the width. The height stays that of the size.
        EXPECT_GT(r.back().width, 25);
        EXPECT_EQ(r.back().height, 25);
    }
    EXPECT_EQ(r[1].x, r[0].width + buttonBar::kGap) << "beside the first";
    // Makes sure of the condition for the next check: the third button really would pass the bar's
    // right edge if it stayed in the first row.
    EXPECT_GT(r[1].x + r[1].width + buttonBar::kGap + r[2].width, bar.Bounds().width);
    EXPECT_EQ(r[2].x, 0) << "a new row where the third does not fit";
    EXPECT_EQ(bar.Bounds().height, 2 * 25 + buttonBar::kGap);
    // With pictures they are squares again.
    kit::ResDict pictured = ButtonSet(Pictured({Record("Build", true), Record("Arguments", true, true)}));
    // Loaded into the same bar, so widths left from the text buttons would show in the second
    // button's place, which must be 25 + 5 = 30 again.
    bar.LoadButtons(&pictured);
    driver->Pump();
    EXPECT_EQ(OnBar(*w, 1)->Bounds().width, 25);
    EXPECT_EQ(OnBar(*w, 1)->Bounds().x, 30);
}

// Hiding changes the visibility of the bar and of the line under it and folds the bar's height,
// but leaves the button list alone. Showing needs no new LoadButtons.
TEST_F(ButtonBar, AHiddenBarKeepsItsButtonsAndShowsThemAgain) {
    buttonBarWindow *w = Bar({Record("A", true), Record("B", true)});
    buttonBar &bar = *w->GetButtonBar();
    w->HideButtonBar();
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_FALSE(bar.IsShown());
    EXPECT_FALSE(w->FindItem("ButtonBarLine")->IsShown());
    EXPECT_EQ(bar.GetButtonList()->RowCount(), 2);
    // The hidden bar gives up its row of 25 pixels; a few pixels may remain, so the check is for
    // less than 5 and not for 0.
    EXPECT_LT(bar.Bounds().height, 5);
    w->ShowButtonBar();
    EXPECT_TRUE(bar.IsShown() && w->FindItem("ButtonBarLine")->IsShown());
    EXPECT_EQ(OnTheBar(bar), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(bar.Bounds().height, 25);
    // The setting is stored and read back.
    w->HideButtonBar();
    w->StoreSettings();
    EXPECT_FALSE(Prefs().GetDict("buttonBar").GetBoolean("Visible"));
}

TEST_F(ButtonBar, AButtonIssuesItsCommandOnceAlsoForADoubleClick) {
    buttonBarWindow *w = Bar({Record("Build", true)});
    int builds = 0;
    // The function is registered under the button's own name, as that is the command a button
    // other than a shell command issues. It returns true to report the command as handled.
    w->Space().AddFunctions({{kit::Name("Build"), [&](kitui::Attributes &) { return ++builds > 0; }}});
    driver->Click(*OnBar(*w, 0));
    EXPECT_EQ(builds, 1);
    // The second press of a double click must not issue the command again: the count goes from 1
    // to 2, not to 3.
    driver->DoubleClickAt(*OnBar(*w, 0), {5, 5});
    EXPECT_EQ(builds, 2);
}

// Every field gets a value different from its initial one before writing, so a key that Write or
// Read leaves out shows as an initial value in b.
TEST_F(ButtonBar, AButtonWrittenAndReadBackIsTheSame) {
    Start();
    buttonBarButton a;
    a.name = kit::Name("My tool");
    a.description = "My tool";
    a.path = "/opt/tools/my tool";
    a.options = "-o x";
    a.enabled = a.runTimeArg = a.isShellCmd = a.console = true;
    kitui::Image icon(3, 2, wsys::Rgb(10, 20, 30));
    // One transparent pixel inside an opaque picture checks that transparency goes through the
    // record together with the colours.
    icon.SetPixel(1, 1, wsys::Rgb(0, 0, 0), true);
    a.icon = icon;
    a.smallIcon = kitui::Image(2, 2, wsys::Rgb(200, 0, 0));
    a.tips->SetTip("Runs my tool");
    a.tips->SetStatus("Runs my tool on the selection");
    kit::ResDict record;
    a.Write(record);
    buttonBarButton b;
    // The initial texts are checked before Read, so that the equal values afterwards can only come
    // from the record.
    EXPECT_EQ(b.description, "New Button");
    EXPECT_EQ(*b.tips->Tip(), "New Tip");
    b.Read(record);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.description, a.description);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.options, a.options);
    EXPECT_TRUE(b.enabled && b.runTimeArg && b.isShellCmd && b.console);
    ASSERT_TRUE(b.icon && b.smallIcon);
    EXPECT_EQ(b.icon->Width(), 3);
    EXPECT_TRUE(b.icon->IsTransparent(1, 1));
    EXPECT_EQ(b.icon->Pixel(0, 0), wsys::Rgb(10, 20, 30));
    EXPECT_EQ(b.smallIcon->Pixel(1, 1), wsys::Rgb(200, 0, 0));
    EXPECT_EQ(*b.tips->Tip(), "Runs my tool");
    EXPECT_EQ(*b.tips->Status(), "Runs my tool on the selection");
    EXPECT_EQ(b.Tag(), kit::Name("ShellCommand")) << "the tag rebuilt";
    b.isShellCmd = false;
    // Changing isShellCmd does not by itself have to change the tag; RebuildTag derives it again.
    // A shell command button has the common tag "ShellCommand", another one its own name.
    b.RebuildTag();
    EXPECT_EQ(b.Tag(), kit::Name("My tool"));
    // A record without keys leaves the initial values.
    buttonBarButton c;
    c.Read(kit::ResDict());
    EXPECT_EQ(c.description, "New Button");
    EXPECT_FALSE(c.enabled || c.path);
}

// Runs: toolstandin first on PATH as "tool" and "x-terminal-emulator".
class ButtonRun : public ButtonBar {
  protected:
    void SetUp() override {
        ButtonBar::SetUp();
        for (const char *name : {"tool", "x-terminal-emulator"})
            ASSERT_EQ(::symlink(TOOLSTANDIN, (dir + "/" + name).c_str()), 0);
        // Kept for TearDown: the environment belongs to the whole process, and later tests would
        // otherwise search a directory that is gone.
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        ::setenv("QP44_STANDIN_LOG", (dir + "/calls").c_str(), 1);
    }
    // The environment is put back before the base class deletes the directory that PATH and the
    // log variable point into.
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("QP44_STANDIN_LOG");
        ButtonBar::TearDown();
    }
    // Returns the runs since the last call, one list of words for each. The children write the
    // log, so they are waited for before it is read, and it is deleted afterwards so that the next
    // call starts from none. No run gives an empty result.
    std::vector<std::vector<std::string>> Calls() {
        loop.WaitChildren();
        auto calls = StandinCalls(dir + "/calls");
        ::unlink((dir + "/calls").c_str());
        return calls;
    }
    // An empty path leaves the key "Path" out, which makes a shell command button without a
    // program. The other keys are written even when they hold their defaults.
    kit::ResDict Shell(const std::string &name, const std::string &path, const std::string &options,
                       bool runTime = false, bool console = false) {
        kit::ResDict r = Record(name, true, true);
        if (!path.empty())
            r.Set(kit::Name("Path"), kit::ResValue(path));
        r.Set(kit::Name("Options"), kit::ResValue(options));
        r.Set(kit::Name("RunTimeArg"), kit::ResValue(runTime));
        r.Set(kit::Name("Console"), kit::ResValue(console));
        return r;
    }
    std::string oldPath;
    outputText output;
};

// Takes shell command buttons from the click through the tag "ShellCommand" and
// ShellCommandCommand to the words the program receives, once run directly and once in a terminal.
TEST_F(ButtonRun, AShellCommandButtonRunsItsSubstitutedCommand) {
    buttonBarWindow *w = Bar({Shell("Plain", "tool", "-x %sn"), Shell("Console", "tool", "-x %sn", false, true),
                              Shell("Nothing", "", "-x"), Record("Build", true)});
    percentVariables table;
    // The value has a blank and a semicolon: split at the blank it would give several words, and
    // read by a shell it would run "touch pwned" as a second command.
    table.Append(std::make_unique<fixedVariable>("sn", "/my src/x; touch pwned"));
    char *before = ::getcwd(nullptr, 0);
    // A relative "pwned" would be created in the current directory, so the test moves to its own,
    // where the check below looks for the file.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    w->Space().AddFunctions({{kit::Name("ShellCommand"), [&](kitui::Attributes &a) {
                                  return ShellCommandCommand(a, &output, &table);
                              }}});
    // Issued by the button on the bar.
    driver->Click(*OnBar(*w, 0));
    // Run without a console, the substituted value reaches the program as one word, blank and
    // semicolon included, with no quotes added.
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{{"tool", "-x", "/my src/x; touch pwned"}}));
    driver->Click(*OnBar(*w, 1));
    // The terminal gets the command as one text for /bin/sh, so here the value has to be quoted;
    // the shell then hands it on as the same single word.
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{
                           {"x-terminal-emulator", "-e", "/bin/sh", "-c", "tool -x '/my src/x; touch pwned'"}}));
    struct stat info;
    EXPECT_NE(::stat((dir + "/pwned").c_str(), &info), 0) << "no value ran as a command";
    EXPECT_NE(output.Text().find("tool -x"), std::string::npos) << "echoed into the output";
    // Without a program: nothing runs, message 49 with the description.
    driver->Click(*OnBar(*w, 2));
    EXPECT_TRUE(Calls().empty());
    // Compares the whole list of messages, so it also shows that the two runs before gave none.
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{1, 49, {"Nothing"}}}));
    // A menu-command button runs nothing here; no issuing button answers false.
    kitui::Attributes byMenu;
    byMenu.object = OnBar(*w, 3);
    // The answer is true although nothing ran: the issuing button was found, it just is no shell
    // command. Without an object in the attributes there is no button to ask, and the answer is
    // false.
    EXPECT_TRUE(ShellCommandCommand(byMenu, &output, &table));
    EXPECT_TRUE(Calls().empty());
    kitui::Attributes none;
    EXPECT_FALSE(ShellCommandCommand(none, &output, &table));
    // Left before TearDown, which deletes the directory the test is standing in.
    ASSERT_EQ(::chdir(before), 0);
    std::free(before);
}

// A button of an earlier configuration whose program lies in a folder with a blank, written there
// without quotes, runs that program.
TEST_F(ButtonRun, AProgramLocationWithABlankRunsAsOneWord) {
    ASSERT_EQ(::mkdir((dir + "/my tools").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(TOOLSTANDIN, (dir + "/my tools/tool").c_str()), 0);
    ::unlink((dir + "/tool").c_str()); // only the one in "my tools" can answer
    // The path is stored with its blank and without quotes. It must stay one word while the
    // options are split at theirs, so the program gets three words in all: its location, "-x" and
    // "app.mak".
    buttonBarWindow *w = Bar({Shell("Spaced", dir + "/my tools/tool", "-x app.mak")});
    percentVariables table;
    w->Space().AddFunctions({{kit::Name("ShellCommand"), [&](kitui::Attributes &a) {
                                  return ShellCommandCommand(a, &output, &table);
                              }}});
    driver->Click(*OnBar(*w, 0));
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{{dir + "/my tools/tool", "-x", "app.mak"}}));
}

// Three buttons with the same command, one for each way through the dialog: confirmed with a text
// set by the test, cancelled, and typed and confirmed with Return.
TEST_F(ButtonRun, RunTimeArgumentsFollowTheOptionsForOneRun) {
    // The tool writes its output: into the test's own directory, not where the tests run.
    const std::string options = "-o " + dir + "/x";
    buttonBarWindow *w = Bar({Shell("Asks", "tool", options, true), Shell("Asks too", "tool", options, true),
                              Shell("Typed", "tool", options, true)});
    buttonBarButton *asks = OnBar(*w, 0);
    // Activate only opens the dialog here; the program starts after OK, so the test has to pump
    // messages and answer the dialog before it looks at the calls.
    asks->Activate(&output, nullptr);
    driver->Pump();
    auto *dialog = dynamic_cast<runtimeDlg *>(driver->FindWindow("Runtime arguments"));
    ASSERT_TRUE(dialog && dialog->IsOpen());
    EXPECT_TRUE(dialog->IsModal());
    static_cast<kitui::TextItem *>(dialog->FindItem("Textitem"))->SetText("-v");
    driver->Click(*dialog->RowButton(kitui::ConfirmDialog::kOkId));
    driver->Pump();
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{{"tool", "-o", dir + "/x", "-v"}}));
    // The added "-v" is for this run only. Were it kept in the button's options, the next run
    // would repeat it and a stored set would contain it.
    EXPECT_EQ(asks->options, options);
    EXPECT_EQ(driver->FindWindow("Runtime arguments"), nullptr) << "deleted once done";
    // Cancelled: nothing runs.
    OnBar(*w, 1)->Activate(&output, nullptr);
    driver->Pump();
    // Looked up anew because the first dialog has been deleted and the old pointer must not be
    // used.
    dialog = dynamic_cast<runtimeDlg *>(driver->FindWindow("Runtime arguments"));
    ASSERT_TRUE(dialog);
    driver->Click(*dialog->RowButton(kitui::ConfirmDialog::kCancelId));
    driver->Pump();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(driver->FindWindow("Runtime arguments"), nullptr);
    // Typed: the dialog opens with the keys in its field, clear of the buttons below it, and Return
    // runs with what was typed.
    OnBar(*w, 2)->Activate(&output, nullptr);
    driver->Pump();
    dialog = dynamic_cast<runtimeDlg *>(driver->FindWindow("Runtime arguments"));
    ASSERT_TRUE(dialog);
    kitui::Item *field = dialog->FindItem("Textitem");
    // The test types without clicking the field first, so the field must have the focus as soon as
    // the dialog is open.
    EXPECT_EQ(wsys::GetFocus(), field->Handle());
    for (int id : {kitui::ConfirmDialog::kOkId, kitui::ConfirmDialog::kCancelId}) {
        kitui::Rect b = dialog->RowButton(id)->Bounds(), f = field->Bounds();
        // y counts upwards: the field is clear of a button when its lower edge is at or above the
        // button's upper edge, or when the button starts at or right of the field's end.
        EXPECT_TRUE(f.y >= b.y + b.height || b.x >= f.x + f.width) << "the field runs under button " << id;
    }
    driver->Type("-q");
    driver->Key(wsys::kKeyEnter);
    driver->Pump();
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{{"tool", "-o", dir + "/x", "-q"}}));
    EXPECT_EQ(driver->FindWindow("Runtime arguments"), nullptr);
}

TEST_F(ButtonBar, TheMenuCommandsListSubmenusInPlaceAndNothingAfterExit) {
    Start();
    auto *w = Window<buttonBarWindow>();
    // The list is filled from the window's menus on this call; the rows are then read back as
    // pairs from its two columns.
    w->BuildCommandList();
    kitui::List &list = *w->GetCommandList();
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 0; r < list.RowCount(); ++r)
        rows.push_back({*kitui::CellText(list.GetCellValue(r, 0)), *kitui::CellText(list.GetCellValue(r, 1))});
    // Entries of submenus stand in the list where their submenu stands in the menu, with no row
    // for the submenu itself. Order matters in this comparison, and one extra or missing row fails
    // it.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"New project", "New project"},
                        {"Open project", "Open project"},
                        {"Save project", "Save project"},
                        {"Exit", "Exit"},
                        {"Build", "Build"},
                        {"Rebuild", "Rebuild"},
                        {"Stop current action", "Stop current action"},
                        {"Expand all", "Expand all"},
                        {"Order by name", "Order by name"},
                        {"Order by extension", "Order by extension"},
                        {"Collapse all", "Collapse all"},
                        {"Show button bar", "Show button bar"},
                        {"Customize button bar", "Customize button bar"}}));
}

// ---- Tips

class Tips : public ButtonBar {
  protected:
    // Two buttons with tips of their own, on a bar whose status reads "Ready". The pointers a and
    // b are good only while this set of buttons is loaded.
    void SetUp() override {
        ButtonBar::SetUp();
        w = Bar({Record("A", true), Record("B", true)});
        a = OnBar(*w, 0);
        b = OnBar(*w, 1);
        a->tips->SetTip("Tip of A");
        a->tips->SetStatus("Status of A");
        b->tips->SetTip("Tip of B");
        b->tips->SetStatus("Status of B");
        w->SetStatusText("Ready");
    }
    // The shared tip window also exists while no tip shows, so its presence alone does not mean an
    // open tip.
    bool TipOpen() { return tipWindow::Current() && tipWindow::Current()->IsOpen(); }
    std::string Status() { return static_cast<kitui::Label *>(w->StatusBar())->Title(); }
    // Moves the pointer to an item that is no button. Tests that loop call it so that the next
    // move onto a button counts as a new arrival and starts a fresh delay.
    void Off() { driver->MoveTo(*w->FindItem("Output"), {10, 10}); }

    buttonBarWindow *w = nullptr;
    buttonBarButton *a = nullptr, *b = nullptr;
};

TEST_F(Tips, TheDelayRunsFromTheFirstMotionOnAButtonAndANewButtonStartsItAgain) {
    int seconds = -1, tenths = -1;
    w->GetTipDelay(seconds, tenths);
    EXPECT_EQ(seconds, 0);
    // Five tenths of a second: the tip is due 500 milliseconds after the pointer first moves on
    // the button.
    EXPECT_EQ(tenths, 5);
    EXPECT_TRUE(w->GetTipsEnabled());
    driver->MoveTo(*a, {3, 3});
    driver->AdvanceClock(300);
    driver->MoveTo(*a, {10, 12}); // within the button: the delay goes on
    // 300 + 199 = 499, one short of the delay. If the second motion had started it again, the tip
    // would come only at 800 and the check after the next millisecond would fail.
    driver->AdvanceClock(199);
    EXPECT_FALSE(TipOpen());
    driver->AdvanceClock(1);
    ASSERT_TRUE(TipOpen());
    EXPECT_EQ(tipWindow::Current()->Title(), "Tip of A");
    EXPECT_EQ(Status(), "Status of A");
    driver->MoveTo(*b, {3, 3}); // another button: closed, a new delay
    EXPECT_FALSE(TipOpen());
    EXPECT_EQ(Status(), "Ready");
    driver->AdvanceClock(499);
    EXPECT_FALSE(TipOpen());
    driver->AdvanceClock(1);
    EXPECT_TRUE(TipOpen());
    EXPECT_EQ(tipWindow::Current()->Title(), "Tip of B");
    Off(); // off the buttons: closed
    EXPECT_FALSE(TipOpen());
    EXPECT_EQ(buttonBarWindow::TipButton(), nullptr);
    EXPECT_EQ(Status(), "Ready");
    // Four times the delay, so a timer still running after the pointer left would have opened a
    // tip by now.
    driver->AdvanceClock(2000);
    EXPECT_FALSE(TipOpen());
}

TEST_F(Tips, APressOrTheFocusLostCancelsAPendingTipAndClosesAShownOne) {
    for (int pending : {1, 0})
        for (int press : {1, 0}) {
            driver->MoveTo(*a, {3, 3});
            // 200 milliseconds leave the delay running and 600 are past its 500, so the press or
            // the loss of focus meets either a pending tip or an open one.
            driver->AdvanceClock(pending ? 200 : 600);
            EXPECT_EQ(TipOpen(), !pending);
            std::unique_ptr<kitui::Window> other;
            if (press) {
                driver->ClickAt(*w->FindItem("Output"), {5, 5});
            } else {
                // Opening a second window takes the focus from the bar's window while the pointer
                // stays on the button.
                other = std::make_unique<kitui::Window>();
                other->Open();
                driver->Pump();
            }
            // More than the 300 milliseconds that were left in the pending case, so a delay that
            // was not cancelled would show a tip.
            driver->AdvanceClock(1000);
            EXPECT_FALSE(TipOpen()) << pending << press;
            other.reset();
            Off();
        }
}

TEST_F(Tips, TheTipOpensBelowTheButtonsCentreAndClosesAfterFourSeconds) {
    driver->MoveTo(*a, {3, 3});
    driver->AdvanceClock(500);
    ASSERT_TRUE(TipOpen());
    // The button's lower left corner on the screen, in kit coordinates.
    int screen = wsys::ScreenSize().y;
    // The window layer counts y downwards and the kit upwards. The corner is turned over within
    // the button's area, moved to screen coordinates, and turned over again with the screen's
    // height.
    kitui::Point corner =
        kitui::FromLayer(wsys::ClientToScreen(a->Handle(), kitui::ToLayer(kitui::Point{0, 0}, a->AreaHeight())), screen);
    kitui::Rect tip = tipWindow::Current()->GetRect();
    kitui::Rect text = kitui::DefaultFont().Bounds("Tip of A");
    // Half of the 25 pixel button, in whole numbers, is 12: the tip's left edge starts at the
    // button's middle and its top lies 5 pixels under the button.
    EXPECT_EQ(tip.x, corner.x + a->Bounds().width / 2);
    EXPECT_EQ(tip.Top(), corner.y - 5);
    EXPECT_EQ(tip.width, text.width + 10) << "the application's font when the bar has none";
    EXPECT_EQ(tip.height, text.height + 10);
    EXPECT_EQ(tipWindow::Current()->DetermineColour(kitui::kBackground), *w->GetButtonBar()->tipBackground);
    // The four seconds count from the opening of the tip: still open after 3999 milliseconds,
    // closed at 4000, although the pointer never left the button.
    driver->AdvanceClock(3999);
    EXPECT_TRUE(TipOpen());
    driver->AdvanceClock(1);
    EXPECT_FALSE(TipOpen());
    EXPECT_EQ(Status(), "Ready");
}

// The bar window closing the windows it leads (through their base class, as a toolset change does)
// closes a shown tip as its own close does: the message bar says "Ready" again.
TEST_F(Tips, ATipClosedWithTheWindowsItsBarWindowLeadsLeavesReady) {
    driver->MoveTo(*a, {3, 3});
    driver->AdvanceClock(500);
    ASSERT_TRUE(TipOpen());
    ASSERT_EQ(Status(), "Status of A");
    // A copy of the followers is walked, so closing one of them cannot disturb the loop.
    const std::vector<kitui::Window *> followers = w->Followers();
    // Without the tip window among the followers the loop would not reach it, and the test would
    // say nothing about this way of closing.
    ASSERT_NE(std::find(followers.begin(), followers.end(), tipWindow::Current()), followers.end());
    for (kitui::Window *f : followers)
        f->Close();
    EXPECT_FALSE(TipOpen());
    EXPECT_EQ(Status(), "Ready");
}

// A tip shown and gone while the program's status is not "Ready" (a build runs) gives that status
// back, whichever way the tip goes.
TEST_F(Tips, AGoneTipGivesBackTheProgramsOwnStatus) {
    w->SetStatusText("Working...");
    // 0 moves the pointer off the button, 1 lets the tip's four seconds run out.
    for (int how : {0, 1}) {
        SCOPED_TRACE(how);
        driver->MoveTo(*a, {3, 3});
        driver->AdvanceClock(500);
        ASSERT_TRUE(TipOpen());
        EXPECT_EQ(Status(), "Status of A");
        if (how == 0)
            Off();
        else
            driver->AdvanceClock(4000);
        EXPECT_FALSE(TipOpen());
        EXPECT_EQ(Status(), "Working...");
        // After the timeout the pointer is still on the button; it has to leave before the next
        // arrival can start a delay.
        Off();
    }
}

TEST_F(Tips, SwitchedOffNoTipOpensAndTheStatusStays) {
    w->SetTipsEnabled(false);
    driver->MoveTo(*a, {3, 3});
    driver->AdvanceClock(2000);
    EXPECT_FALSE(TipOpen());
    EXPECT_EQ(Status(), "Ready");
    w->SetTipDelay(1, 5);
    // 1 second and 5 tenths make 1000 + 500 = 1500 milliseconds.
    EXPECT_EQ(w->Tips().Delay().PeriodMilliseconds(), 1500);
    // Stored and read back.
    w->StoreSettings();
    const kit::ResDict &stored = Prefs().GetDict("buttonBar");
    EXPECT_FALSE(stored.GetBoolean("TipEnabled"));
    EXPECT_EQ(stored.GetInteger("TipDelaySeconds"), 1);
    EXPECT_EQ(stored.GetInteger("TipDelayTenths"), 5);
    // A separate timer reads the stored dictionary, so its values come from the preferences and
    // not from the window that still holds them.
    tipTimer loaded;
    loaded.Load(stored);
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_EQ(loaded.Delay().PeriodMilliseconds(), 1500);
}

// The tip texts are counted: the shared window exists from the first text to the last, whether the
// text belongs to a button or stands alone.
TEST_F(Tips, TheSharedTipWindowLivesWhileAnyTipTextDoes) {
    ASSERT_TRUE(tipWindow::Current());
    // Every button record gone: the window is deleted; a new record makes one again.
    kit::ResDict none = ButtonSet({});
    w->GetButtonBar()->LoadButtons(&none);
    // Deletes the bar's window too, so w, a and b must not be used from here on.
    windows.clear();
    EXPECT_EQ(tipText::Count(), 0);
    EXPECT_EQ(tipWindow::Current(), nullptr);
    {
        tipText one;
        EXPECT_TRUE(tipWindow::Current());
        // A copy counts as a text of its own and takes over the tip's words. The window goes only
        // when both have left this block.
        tipText two(one);
        EXPECT_EQ(*two.Tip(), "New Tip");
    }
    EXPECT_EQ(tipWindow::Current(), nullptr);
}

} // namespace
} // namespace pwb
