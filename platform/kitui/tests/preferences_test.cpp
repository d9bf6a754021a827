// Preferences and the command line: argument vectors, the root dictionary's order, typed entries,
// writes that fail, the application resource file's merge, and the help window's status codes.
#include "platform/kit/exceptions.h"

#include "fixture.h"
#include "tests/tools/childrun.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kitui {
namespace {

namespace fs = std::filesystem;

// Tests how settings reach the program and are kept: the command line is split into options and
// plain arguments, options lie over the stored entries and those over the defaults, and a
// Preferences object reads, changes and writes its store. Tests that need files share a fixture
// with a temporary directory of its own. Failing writes are provoked with file modes, odd file
// types and a size limit, and the old content is then compared. The last tests merge resource
// texts and drive the help window and its text wrapping.
std::string Options(const kit::ResDict &d) {
    std::string s;
    for (std::size_t i = 0; i < d.Size(); ++i)
        s += d.KeyAt(i).Text() + "=" + *d.ValueAt(i).If<std::string>() + ";";
    return s;
}

TEST(CommandLines, ArgumentVectorsGiveRootEntriesAndPlainArguments) {
    struct Case {
        std::vector<const char *> argv;
        std::string options;
        std::vector<std::string> plain;
    };
    // An option takes the argument after it as its value, or the empty string when it comes last,
    // as with -import. The first -- is dropped and ends the options, so a second one is a plain
    // argument; a lone - is plain as well.
    const Case cases[] = {
        {{"pwbmake", "-open", "a.mak", "b.mak"}, "open=a.mak;", {"pwbmake", "b.mak"}},
        {{"pwbmake", "-command", "Build x"}, "command=Build x;", {"pwbmake"}},
        {{"pwbmake", "x.mak", "-import"}, "import=;", {"pwbmake", "x.mak"}},
        {{"pwbmake", "--", "-open", "a.mak"}, "", {"pwbmake", "-open", "a.mak"}},
        {{"pwbmake", "-toolset", "qp44", "--", "--"}, "toolset=qp44;", {"pwbmake", "--"}},
        {{"pwbmake", "/abs/p.mak", "-"}, "", {"pwbmake", "/abs/p.mak", "-"}},
    };
    for (const Case &c : cases) {
        CommandLine line = ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(Options(line.options), c.options) << c.argv[1];
        EXPECT_EQ(line.plain, c.plain) << c.argv[1];
    }
}

class Prefs : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        dir = fs::temp_directory_path() / ("kitprefs-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A test may leave the directory without write permission, in which case an ordinary user
        // could not remove the files in it; the owner's rights come back first.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
        KitTest::TearDown();
    }
    fs::path dir;
};

TEST_F(Prefs, TheCommandLineComesOverStoredEntriesOverTheDefaults) {
    // "open" stands in all three sources and the command line's given.mak wins. Maximized comes
    // only from the store and TipEnabled only from the defaults, so both show that the lower
    // layers still fill in what is not overridden. The store holds its entries at the top level,
    // the defaults inside "Preferences".
    std::ofstream(dir / "pwbmake.vr") << "\"open\" = \"stored.mak\"\n\"Maximized\" = true\n";
    const char *argv[] = {"pwbmake", "-open", "given.mak", "plain.mak"};
    app->Start(4, argv,
               kit::ParseResourceText(R"("Preferences" = { "open" = "default.mak" "TipEnabled" = true })", "r"),
               kit::Path((dir / "pwbmake.vr").string()));
    EXPECT_EQ(*app->RootString("open"), "given.mak");
    EXPECT_TRUE(app->Root().GetBoolean("Maximized"));
    EXPECT_TRUE(app->Root().GetBoolean("TipEnabled"));
    EXPECT_EQ(app->Arguments(), (std::vector<std::string>{"pwbmake", "plain.mak"}));
}

TEST_F(Prefs, TypedEntriesAreWrittenAndReadBackEqual) {
    Preferences p(kit::Path((dir / "sub" / "pwbmake.vr").string()));
    // The 768 is the height from which the stored Top is measured: the rectangle's upper edge lies
    // at 20 + 200 = 220, so Top becomes 768 - 220 = 548. The same height must be given on reading
    // to get y = 20 back.
    p.SetRect("Main window", {10, 20, 300, 200}, 768);
    p.SetColour("Ink", wsys::Rgb(1, 128, 255));
    p.SetFontKey("Font", FontKey{"sans-serif", 8, true, false});
    p.SetPath("last project", kit::Path("/work/demo.mak"));
    Image picture(3, 2, wsys::Rgb(255, 0, 0));
    picture.SetPixel(1, 1, 0, true);
    p.SetImage("Picture", picture);
    std::string why;
    ASSERT_TRUE(p.Write(why)) << why;
    EXPECT_EQ(fs::status(dir / "sub" / "pwbmake.vr").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    Preferences q(p.Store());
    q.Read();
    Rect r;
    ASSERT_TRUE(q.GetRect("Main window", r, 768));
    EXPECT_EQ(r, (Rect{10, 20, 300, 200}));
    EXPECT_EQ(q.Dict().GetDict("Main window").GetInteger("Top"), 768 - 220);
    wsys::Colour c = 0;
    ASSERT_TRUE(q.GetColour("Ink", c));
    EXPECT_EQ(c, wsys::Rgb(1, 128, 255));
    FontKey f;
    ASSERT_TRUE(q.GetFontKey("Font", f));
    EXPECT_EQ(f.Format(), "sans-serif:8:bold");
    kit::Path path;
    ASSERT_TRUE(q.GetPath("last project", path));
    EXPECT_EQ(path.ToString(), "/work/demo.mak");
    auto back = q.GetImage("Picture");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Pixel(0, 0), wsys::Rgb(255, 0, 0));
    EXPECT_TRUE(back->IsTransparent(1, 1));
    EXPECT_FALSE(q.GetRect("missing", r, 768));
}

TEST_F(Prefs, AWriteThatCannotBeMadeLeavesTheOldStoreAsItWas) {
    // The store itself is writable by all and only its directory is not, so a refusal shows that a
    // write needs to create something in the directory instead of overwriting the file in place.
    fs::path store = dir / "pwbmake.vr";
    std::ofstream(store) << "\"kept\" = 1\n";
    ::chmod(store.c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    // As an ordinary user (the superuser writes into read-only directories).
    const std::string said = RunInChild(true, [&] {
        Preferences p(kit::Path(store.string()));
        p.Read();
        p.Dict().Set(kit::Name("kept"), kit::ResValue(int32_t{2}));
        std::string why;
        return p.Write(why) ? std::string("written") : why;
    });
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(said, "Permission denied");
    std::ifstream in(store);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "\"kept\" = 1\n");
    // One entry in the directory means that the failed write left no second file beside the store.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// What stands at the store's name: only a regular file of a bounded size is read, at once; anything
// else leaves the preferences at their defaults with the reason, and is not replaced by a save. A
// symbolic link is read and written through; a read-only store is not replaced (the oracle: a plain
// write by the same ordinary user is refused).
TEST_F(Prefs, TheStoreOverWhatStandsThere) {
    const fs::path store = dir / "pwbmake.vr";
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *readWhy;  // null: read
        const char *writeWhy; // null: written
        // Set for the read-only case alone: its directory is open to all, so the refusal has to
        // come from the mode of the store itself, which a superuser's write would ignore.
        bool ordinaryUser = false;
        kit::ResEntryCheck check = {};
    } cases[] = {
        {"a regular file", [] {}, nullptr, nullptr},
        {"a symbolic link", [&] {
             fs::rename(store, dir / "real.vr");
             fs::create_symlink("real.vr", store);
         }, nullptr, nullptr},
        {"a named pipe", [&] {
             fs::remove(store);
             ::mkfifo(store.c_str(), 0600);
         }, "named pipe", "named pipe"},
        {"a device", [&] {
             fs::remove(store);
             // The store is a link to an endless device: its kind is judged behind the link, and a
             // reader without a bound would never reach the end.
             fs::create_symlink("/dev/zero", store);
         }, "device", "device"},
        {"a directory", [&] {
             fs::remove(store);
             fs::create_directory(store);
         }, "directory", "directory"},
        {"a file of 5 GB", [&] { ::truncate(store.c_str(), 5LL << 30); }, "larger than", "larger than"},
        {"a read-only file", [&] {
             ::chmod(dir.c_str(), 0777);
             ::chmod(store.c_str(), 0444);
         }, nullptr, "Permission denied", true},
        {"a damaged file", [&] { std::ofstream(store, std::ios::app) << "\"open\" = {\n    \"a\" = \"\\q\"\n"; },
         "line 3: unknown escape \\q; the defaults are used", "damaged (line 3: unknown escape \\q)"},
        {"an entry the reader refuses", [] {}, "line 1: kept is no flag; the defaults are used",
         "damaged (line 1: kept is no flag)", false,
         [](std::span<const kit::Name> path, const kit::ResValue &value) {
             // The check returns a reason to refuse an entry and an empty string to accept it. The
             // path's last name is the entry's own; kept = 1 holds an integer and no flag, so the
             // store counts as damaged although its syntax is right.
             return path.back() == kit::Name("kept") && !value.Is<bool>() ? std::string("kept is no flag")
                                                                          : std::string();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(dir.c_str(), 0755);
        // Each case starts from an empty directory with a fresh store, since the one before may
        // have left a pipe, a link or a directory under its name.
        for (const auto &entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        std::ofstream(store) << "\"kept\" = 1\n";
        ::chmod(store.c_str(), 0644);
        c.make();
        const auto before = fs::symlink_status(store).type();
        std::string textBefore;
        if (fs::is_regular_file(fs::symlink_status(store)) && fs::file_size(store) < 100) {
            std::ifstream in(store);
            textBefore.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string said = RunInChild(c.ordinaryUser, [&] {
            Preferences p(kit::Path(store.string()), c.check);
            p.Read();
            std::string text = "read: " + p.ReadFailure() + "; kept " +
                               std::to_string(p.Dict().FindInteger("kept") ? *p.Dict().FindInteger("kept") : 0);
            p.Dict().Set(kit::Name("kept"), kit::ResValue(int32_t{2}));
            std::string why;
            return text + "; write: " + (p.Write(why) ? std::string("written") : why);
        });
        ::chmod(dir.c_str(), 0755);
        SCOPED_TRACE(said);
        // With an empty reason the text starts with "read: ;" and find gives 0; a reason stands
        // before the semicolon, and the search then fails.
        EXPECT_EQ(said.find("read: ;"), c.readWhy ? std::string::npos : 0u);
        if (c.readWhy) {
            EXPECT_NE(said.find(c.readWhy), std::string::npos);
            EXPECT_NE(said.find("kept 0"), std::string::npos);
        } else {
            EXPECT_NE(said.find("kept 1"), std::string::npos);
        }
        if (c.writeWhy) {
            EXPECT_EQ(said.find("written"), std::string::npos);
            // The search starts at "write: ", because the reason for the failed read, earlier in
            // the text, can hold the same words.
            EXPECT_NE(said.substr(said.find("write: ")).find(c.writeWhy), std::string::npos);
            EXPECT_EQ(fs::symlink_status(store).type(), before);
            if (fs::is_regular_file(fs::symlink_status(store)) && fs::file_size(store) < 100) {
                std::ifstream in(store);
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), textBefore);
            }
        } else {
            EXPECT_NE(said.find("write: written"), std::string::npos);
            EXPECT_EQ(fs::is_symlink(store), c.what == std::string("a symbolic link"));
            std::ifstream in(store);
            EXPECT_NE(std::string((std::istreambuf_iterator<char>(in)), {}).find("2"), std::string::npos);
        }
    }
}

// A damaged store is kept through every write until the program releases it (the user saved the
// settings); then it is written anew and reads back.
TEST_F(Prefs, ADamagedStoreIsReplacedOnlyOnceReleased) {
    const fs::path store = dir / "pwbmake.vr";
    std::ofstream(store) << "\"a\" = 1\n\"b\" = {\n";
    Preferences p(kit::Path(store.string()));
    p.Read();
    EXPECT_TRUE(p.Damaged());
    // The sound first entry is dropped too: a damaged store yields no entries at all.
    EXPECT_EQ(p.Dict().Size(), 0u);
    p.Dict().Set(kit::Name("c"), kit::ResValue(int32_t{3}));
    std::string why;
    EXPECT_FALSE(p.Write(why));
    EXPECT_EQ(why, "it is damaged (line 3: '}' expected), and kept as it is until the settings are saved");
    p.ReplaceDamaged();
    EXPECT_FALSE(p.Damaged());
    EXPECT_EQ(p.ReadFailure(), "");
    EXPECT_TRUE(p.Write(why)) << why;
    Preferences again(kit::Path(store.string()));
    again.Read();
    EXPECT_FALSE(again.Damaged());
    EXPECT_EQ(again.Dict(), p.Dict());
}

TEST_F(Prefs, AWriteCutShortLeavesTheOldStoreAsItWas) {
    fs::path store = dir / "pwbmake.vr";
    std::ofstream(store) << "\"kept\" = 1\n";
    Preferences p(kit::Path(store.string()));
    p.Read();
    p.Dict().Set(kit::Name("long"), kit::ResValue(std::string(100000, 'x')));
    // A disk that fills up: files may not grow past 4,096 bytes.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; an ordinary process may raise it again as far as the
    // untouched hard limit.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the system call fail with EFBIG, whose
    // text is the expected "File too large".
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string why;
    // Expectations that go on after a failure are used here, as an early return would leave the
    // limit and the ignored signal in force for later tests.
    EXPECT_FALSE(p.Write(why));
    EXPECT_EQ(why, "File too large");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    std::ifstream in(store);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "\"kept\" = 1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(ResourceMerge, DictionariesMergeAtEveryDepthAndOtherEntriesMayNotRepeat) {
    kit::ResDict into = kit::ParseResourceText(R"("Preferences" = { "A" = 1 "Deep" = { "x" = 1 } } "Logo" = {})", "a");
    // Deep exists on both sides and is merged in place, while B is new and goes to the end, which
    // gives the order A, Deep, B in the expected text.
    MergeResources(into, kit::ParseResourceText(R"("Preferences" = { "B" = 2 "Deep" = { "y" = 2 } })", "b"));
    EXPECT_EQ(kit::FormatResourceText(into), kit::FormatResourceText(kit::ParseResourceText(
                                                 R"("Preferences" = { "A" = 1 "Deep" = { "x" = 1 "y" = 2 } "B" = 2 } "Logo" = {})",
                                                 "c")));
    try {
        // x already has the value 1, and a second definition is refused even two levels down; the
        // message names it by its whole path.
        MergeResources(into, kit::ParseResourceText(R"("Preferences" = { "Deep" = { "x" = 3 } })", "d"));
        ADD_FAILURE() << "a repeated entry was merged";
    } catch (const kit::ArgumentError &e) {
        EXPECT_STREQ(e.what(), "\"Preferences/Deep/x\" is defined twice");
    }
}

TEST_F(Prefs, TheHelpWindowReportsItsStatusCodes) {
    std::vector<int> codes;
    // The observer notes the codes in the order they come. The expected list reads: -11 without a
    // help dictionary, -12 for an unknown topic, 0 for Build shown, 2 for the click on Help, 0 for
    // the topic Help shown by DefaultHandling, and 1 for OK.
    auto observe = [&](HelpWindow &, int code) {
        codes.push_back(code);
        return 0;
    };
    StartWith(R"("Other" = {})");
    app->Help().observer = observe;
    EXPECT_EQ(app->Help().ShowTopic("Build"), HelpWindow::kNoHelp);

    StartWith(R"("Help" = { "Build" = "Builds the project." "Help" = "About help." })");
    app->Help().observer = observe;
    EXPECT_EQ(app->Help().ShowTopic("Missing"), HelpWindow::kNoTopic);
    Window beside;
    EXPECT_EQ(app->Help().ShowTopic("Build", &beside), HelpWindow::kShown);
    ConfirmDialog *window = app->Help().GetDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(static_cast<TextItem *>(window->FindItem("Text"))->GetText(), "Builds the project.");
    driver->Click(*window->RowButton(ConfirmDialog::kHelpId));
    app->Help().DefaultHandling();
    EXPECT_EQ(static_cast<TextItem *>(window->FindItem("Text"))->GetText(), "About help.");
    driver->Click(*window->RowButton(ConfirmDialog::kOkId));
    EXPECT_EQ(codes, (std::vector<int>{-11, -12, 0, 2, 0, 1}));
}

// A long topic beside windows at the screen's edges: the window lies whole on the screen, the text is
// wrapped to the text area (every word kept), and the buttons stand below the text area.
TEST_F(Prefs, TheHelpWindowLiesOnTheScreenWithItsTextWrappedAboveItsButtons) {
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Select an element and use the Actions menu to work on it. ";
    longText += "Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword ends.";
    StartWith(R"("Help" = { "Long" = ")" + longText + R"(" })");
    const wsys::Point screen = wsys::ScreenSize();
    struct Case {
        const char *where;
        int x, y, width, height; // the window beside, in the layer's screen pixels
    } cases[] = {
        {"top left", 0, 0, 300, 200},
        {"right edge", screen.x - 300, 0, 300, 200},
        {"whole screen", 0, 0, screen.x, screen.y},
        {"bottom right", screen.x - 100, screen.y - 50, 100, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        Window beside;
        wsys::MoveWindow(beside.Handle(), c.x, c.y, c.width, c.height);
        ASSERT_EQ(app->Help().ShowTopic("Long", &beside), HelpWindow::kShown);
        ConfirmDialog *window = app->Help().GetDialog();
        ASSERT_NE(window, nullptr);
        wsys::Rect r = wsys::GetWindowRect(window->Handle());
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, screen.x);
        EXPECT_LE(r.bottom, screen.y);
        // Only the top left case qualifies: there the help window starts at 0 + 300 + 8 = 308. The
        // windows at the right edge do not start at 0, and the one over the whole screen leaves no
        // room beside it.
        if (c.x == 0 && c.width < screen.x) {
            EXPECT_EQ(r.left, c.x + c.width + 8); // to its right, top edges level
            EXPECT_EQ(r.top, c.y);
        }

        auto *view = static_cast<TextItem *>(window->FindItem("Text"));
        wsys::Handle pane = view->Handle();
        wsys::Rect text = wsys::GetWindowRect(pane);
        for (int id : {ConfirmDialog::kOkId, ConfirmDialog::kCancelId, ConfirmDialog::kHelpId}) {
            wsys::Rect b = wsys::GetWindowRect(window->RowButton(id)->Handle());
            EXPECT_GE(b.top, text.bottom) << id;
            EXPECT_LE(b.bottom, r.bottom) << id;
        }
        wsys::Font font = wsys::GetFont(pane) ? wsys::GetFont(pane) : wsys::StockFixedFont();
        int room = wsys::GetClientRect(pane).Width() - 4 - wsys::kScrollBarWidth;
        ASSERT_GT(wsys::TextLineCount(pane), 10);
        std::string joined;
        for (int line = 0; line < wsys::TextLineCount(pane); ++line) {
            std::string shown = wsys::TextLine(pane, line);
            EXPECT_LE(wsys::TextWidth(font, shown), room) << shown;
            joined += shown;
        }
        // Wrapping drops blanks at the line ends and may cut the long last word, so both texts are
        // compared without their blanks; a lost or doubled character still shows.
        std::string expected;
        for (char ch : longText)
            if (ch != ' ')
                expected += ch;
        std::erase(joined, ' ');
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(app->Help().Text(), longText);
        app->Help().Close();
    }
}

TEST(WrapText, BreaksAtBlanksKeepsLineBreaksAndCutsWordsWiderThanALine) {
    auto count = [](std::string_view t) { return static_cast<int>(t.size()); }; // one pixel a character
    // The limit is inclusive: at width 5 "kl mn" just fits. At width 9 "one two three" would take
    // 13 characters, so the line ends after "two"; "three four" takes 10 and is split as well. A
    // blank at a break disappears, while line breaks in the text stay, empty lines included.
    struct Case {
        const char *text;
        int width;
        const char *wrapped;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"keep\nbreaks here", 20, "keep\nbreaks here"},
        {"abcdefghijkl mn", 5, "abcde\nfghij\nkl mn"},
        {"a\n\nb", 5, "a\n\nb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapText(c.text, c.width, count), c.wrapped) << c.text;
}

} // namespace
} // namespace kitui
