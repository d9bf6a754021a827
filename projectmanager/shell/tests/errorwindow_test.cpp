// The error browser on the headless backend: the tree built from parsed output, writing it to a file,
// clearing, the window's commands and message bar, the application's error window with its state
// changes and its double click into the editor server's stand-in, and the hand-over of a command's
// output.
#include "projectmanager/shell/errorwindow.h"

#include "platform/kit/file.h"
#include "platform/kitui/tests/fixture.h"
#include "platform/window/layoutcheck.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/tests/testloop.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/containers.h"
#include "projectmanager/widgets/messages.h"
#include "tests/tools/childrun.h"
#include "tests/tools/filesizelimit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pwb {
namespace {

// An item filled by hand, without a parser run: the parse data has an empty dictionary. Type 1 is
// an error and 2 a warning; a type 0 item adds no node and no count.
errorItem Item(int type, Value file, Value line, Value description, Value code = {}) {
    parseData none{kit::ResDict(), kit::Name("C_COMPILER")};
    errorItem item(none, "", nullptr);
    item.type = type;
    item.errorCode = std::move(code);
    item.fileName = std::move(file);
    item.lineNumber = std::move(line);
    item.description = std::move(description);
    return item;
}

// A record of items given in the order of the output lines.
toolOutputErrors Record(const std::string &command, std::vector<errorItem> lines, const std::string &base = "/w") {
    toolOutputErrors record(command, base);
    // AddItem takes the items in line order and also keeps the error and warning counts that the
    // command's node shows.
    for (errorItem &item : lines)
        record.AddItem(std::move(item));
    return record;
}

namespace fs = std::filesystem;

// A file that cannot be opened gives no lines, which lets Edits() run before a server has written
// its log.
std::vector<std::string> FileLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ErrorBrowser : public kitui::KitTest {
  protected:
    void SetUp() override {
        kitui::KitTest::SetUp();
        RegisterWidgetKinds();
        char pattern[] = "/tmp/pwbshell_errwin.XXXXXX";
        dir = ::mkdtemp(pattern);
        // The layouts, the message texts and the error window's own resources come from separate
        // files and are merged into the one dictionary the application starts with.
        kit::ResDict all = kit::ReadResourceFile(kit::Path(WIDGETS_LAYOUTS));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(WIDGETS_MESSAGES)));
        kitui::MergeResources(all, kit::ReadResourceFile(kit::Path(ERRORWINDOW_RESOURCES)));
        const char *argv[] = {"errorwindowtest"};
        // The preferences file lies in the test's own directory, so no run sees what another left.
        // The dictionary is moved away here; general::Start has to take it from the application.
        app->Start(1, argv, std::move(all), kit::Path(dir + "/prefs.vr"));
        general::Start(app->Resources());
    }
    void TearDown() override {
        // The error window goes, then FinalCleanup runs, both while the kit is still up; the base
        // fixture takes it down after them.
        DeleteErrorWindow();
        FinalCleanup();
        kitui::KitTest::TearDown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A window of the layout with a root, as the application makes it.
    errorWindow *Window() {
        auto *w = Load<errorWindow>("Error window");
        // The root has to be there before AddToErrorTree, whose command nodes hang below it.
        auto *root = new htreeItem;
        root->SetNodeType(htreeItem::kRootNode);
        root->SetData("Commands run");
        w->Tree()->InsertItem(nullptr, InsertPosition::Root(), root);
        return w;
    }
    // The tree's nodes, indented by depth, and the rows shown.
    static std::vector<std::string> Nodes(htreeError &tree) {
        std::vector<std::string> out;
        // Goes along the siblings and down into the children of each. Two spaces a level come
        // before the node's own text, which starts with a space for commands and messages: a
        // message at depth 2 shows 4 + 1 = 5 spaces.
        std::function<void(htreeItem *, int)> walk = [&](htreeItem *item, int depth) {
            for (; item; item = item->GetNextSibling()) {
                out.push_back(std::string(2 * static_cast<std::size_t>(depth), ' ') + item->GetData());
                walk(item->GetFirstChild(), depth + 1);
            }
        };
        // Starts below the root, which is left out of the list; a tree without a root gives an
        // empty one.
        walk(tree.GetRoot() ? tree.GetRoot()->GetFirstChild() : nullptr, 0);
        return out;
    }
    // Reads the rows on show, so the nodes under a closed command are missing here though Nodes()
    // lists them, and the root is included.
    static std::vector<std::string> Rows(htreeError &tree) {
        std::vector<std::string> rows;
        for (int r = 0; r < tree.TreeList()->RowCount(); ++r)
            rows.push_back(tree.TreeList()->GetItem(r)->GetData());
        return rows;
    }
    // The first row with exactly this text, or -1. Callers check for -1 before they turn the row
    // into a point to click.
    static int RowOf(htreeError &tree, const std::string &text) {
        for (int r = 0; r < tree.TreeList()->RowCount(); ++r)
            if (tree.TreeList()->GetItem(r)->GetData() == text)
                return r;
        return -1;
    }
    static kitui::Point RowPoint(htreeError &tree, int row) {
        kitui::Rect r = tree.CellRect({row, 0});
        return {r.x + 40, r.y + r.height / 2};
    }

    std::string dir;
    RecordingShell shell;
    RecordingApplication application;
};

// One message with a code and one without, so both forms of the text occur: " Error: 101 File:"
// and " Warning -  File:".
const toolOutputErrors kTwoMessages =
    Record("cc -c main.c ", {Item(1, "main.c", "3", "undefined x", "101"), Item(2, "main.c", "9", "unused y")});

// The least size the window is held to lays its controls out whole, every title of its menu bar on
// the bar's row included.
TEST_F(ErrorBrowser, ItsLeastSizeShowsItsControlsAndItsMenuBarWhole) {
    errorWindow *w = Window();
    w->Open();
    driver->Pump();
    const wsys::Handle top = w->Handle();
    const wsys::Point least = wsys::GetMinimumSize(top);
    const std::vector<wsys::Rect> titles = wsys::MenuBarItemRects(top);
    ASSERT_FALSE(titles.empty());
    EXPECT_GE(least.x, titles.back().right);
    kitui::Rect r = w->GetRect();
    // Far below the least size, so the window has to be held at it; the two checks after the pump
    // would see 1 otherwise.
    r.width = 1;
    r.height = 1;
    w->SetRect(r);
    driver->Pump();
    EXPECT_EQ(wsys::GetWindowRect(top).Width(), least.x);
    EXPECT_EQ(wsys::GetWindowRect(top).Height(), least.y);
    EXPECT_EQ(wsys::CheckPlacement(top), "");
}

TEST_F(ErrorBrowser, TheTreeHoldsErrorsBeforeWarningsAndACommandRunAgainReplacesItsNode) {
    // The group order comes from the output, not from the kind: the group of the first message
    // stands on top. Here an error comes first, in the next record a warning does.
    errorWindow *w = Window();
    htreeError &tree = *w->Tree();
    // The warning on the last line: "Errors" first; the group made last stands first.
    AddToErrorTree(Record("cc -c main.c ", {Item(1, "main.c", "3", "one"), Item(0, {}, {}, {}),
                                            Item(1, "main.c", "7", "three"), Item(2, "main.c", "9", "two")}),
                   tree);
    AddToErrorTree(Record("cc -c util.c ", {Item(2, {}, {}, "first"), Item(1, "util.c", "4", "second")}), tree);
    // The item of type 0 between the two errors leaves no trace: the count is 2 and the errors
    // stay in line order.
    EXPECT_EQ(Nodes(tree), (std::vector<std::string>{
                               " Command: cc -c main.c  Errors: 2 Warnings: 1",
                               "  Errors",
                               "     Error -  File: main.c Line: 3 Description: one",
                               "     Error -  File: main.c Line: 7 Description: three",
                               "  Warnings",
                               "     Warning -  File: main.c Line: 9 Description: two",
                               " Command: cc -c util.c  Errors: 1 Warnings: 1",
                               "  Warnings",
                               "     Warning -  Description: first",
                               "  Errors",
                               "     Error -  File: util.c Line: 4 Description: second",
                           }));
    // The root shown again, the new command opened with its groups, the earlier one closed.
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{
                              "Commands run",
                              " Command: cc -c main.c  Errors: 2 Warnings: 1",
                              " Command: cc -c util.c  Errors: 1 Warnings: 1",
                              "Warnings",
                              " Warning -  Description: first",
                              "Errors",
                              " Error -  File: util.c Line: 4 Description: second",
                          }));
    // The first command again: its node is replaced and moves to the end.
    AddToErrorTree(Record("cc -c main.c ", {Item(2, "main.c", "9", "two", "77")}), tree);
    // The counts come from the new record alone: the two errors of the earlier run are gone, not
    // added up.
    EXPECT_EQ(Nodes(tree), (std::vector<std::string>{
                               " Command: cc -c util.c  Errors: 1 Warnings: 1",
                               "  Warnings",
                               "     Warning -  Description: first",
                               "  Errors",
                               "     Error -  File: util.c Line: 4 Description: second",
                               " Command: cc -c main.c  Errors: 0 Warnings: 1",
                               "  Warnings",
                               "     Warning: 77 File: main.c Line: 9 Description: two",
                           }));
    // The root, the closed util.c command, then the new command with its group and message: 1 + 1
    // + 3 = 5.
    EXPECT_EQ(Rows(tree).size(), 5u);
    // A command with nothing to show still gets its node.
    AddToErrorTree(Record("true ", {Item(0, {}, {}, {})}), tree);
    EXPECT_EQ(Nodes(tree).back(), " Command: true  Errors: 0 Warnings: 0");
}

TEST_F(ErrorBrowser, WritingTheTreeToAFile) {
    errorWindow *w = Window();
    std::string path = dir + "/errors.txt";
    // WriteErrorFile answers 1 when the file was written and 0 when not; the failure also shows
    // message 132 with the path and the system's reason.
    ASSERT_EQ(WriteErrorFile(*w, kit::Path(path)), 1);
    EXPECT_EQ(kit::ReadWholeFile(kit::Path(path)), "Error file: \n");
    AddToErrorTree(kTwoMessages, *w->Tree());
    ASSERT_EQ(WriteErrorFile(*w, kit::Path(path)), 1);
    // The groups are not written: messages follow their command directly, one tab deeper. The
    // second write replaces the header-only file instead of adding to it.
    EXPECT_EQ(kit::ReadWholeFile(kit::Path(path)),
              "Error file: \n"
              "\t Command: cc -c main.c  Errors: 1 Warnings: 1\n"
              "\t\t Error: 101 File: main.c Line: 3 Description: undefined x\n"
              "\t\t Warning -  File: main.c Line: 9 Description: unused y\n");
    EXPECT_TRUE(shell.messages.empty());
    std::string missing = dir + "/no/such/dir/errors.txt";
    EXPECT_EQ(WriteErrorFile(*w, kit::Path(missing)), 0);
    EXPECT_EQ(shell.messages,
              (std::vector<RecordingShell::Message>{{1, 132, {missing, "No such file or directory"}}}));
}

// The file written over what stands at its name. The oracle is the file system's answer to a plain
// write by the same user: where that is refused, so is the file, with the same reason, and the old
// file stays; a write that fails half way (a full disk) leaves the old file whole; a symbolic link
// is written through.
TEST_F(ErrorBrowser, WritingTheTreeOverWhatStandsThere) {
    errorWindow *w = Window();
    AddToErrorTree(kTwoMessages, *w->Tree());
    const std::string folder = dir + "/out", path = folder + "/errors.txt";
    const std::string old = "the old errors\n";
    // make changes the scene after an ordinary file with the old text is in place. The permission
    // cases ask for an ordinary user, because root may write in spite of the mode bits.
    struct Case {
        const char *what;
        std::function<void()> make;
        bool ordinaryUser, fullDisk;
        bool written; // the new text reaches the file the name stands for
    } cases[] = {
        {"a regular file", [] {}, false, false, true},
        {"a symbolic link", [&] {
             // The old file moves away and a link takes its name, so a write that replaced the
             // link would leave elsewhere.txt with the old text.
             std::rename(path.c_str(), (dir + "/elsewhere.txt").c_str());
             ::symlink((dir + "/elsewhere.txt").c_str(), path.c_str());
         }, false, false, true},
        {"a full disk", [] {}, false, true, false},
        {"a read-only file", [&] { ::chmod(path.c_str(), 0444); }, true, false, false},
        {"a read-only folder", [&] { ::chmod(folder.c_str(), 0555); }, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(folder.c_str(), 0777);
        // The folder is made writable first, or what an earlier read-only case left in it could
        // not be removed. The outer directory comes from mkdtemp with mode 0700 and is opened
        // afterwards so that an ordinary user can reach the files.
        std::system(("rm -rf '" + folder + "' '" + dir + "/elsewhere.txt'").c_str());
        ::mkdir(folder.c_str(), 0777);
        ::chmod(dir.c_str(), 0755);
        std::ofstream(path) << old;
        ::chmod(path.c_str(), 0666);
        c.make();
        const std::string real = c.what == std::string("a symbolic link") ? dir + "/elsewhere.txt" : path;
        // The oracle: a plain write of the name by the same user.
        const std::string plain = c.fullDisk ? "File too large" : RunInChild(c.ordinaryUser, [&] {
            int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            // In a read-only folder the existing file can still be opened for writing; only making
            // a new file shows the refusal that the test expects there.
            int made = ::open((folder + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            std::string answer = fd < 0 ? std::strerror(errno) : made < 0 ? std::strerror(errno) : "written";
            ::unlink((folder + "/new").c_str());
            return answer;
        });
        // The write happens in the child, and so do the messages it records; the answer and the
        // messages come back as one text, such as "0 1,132 [path] [reason]" for a refused write.
        const std::string shown = RunInChild(c.ordinaryUser, [&] {
            shell.messages.clear();
            // A limit of 0 makes the first byte fail. The object is held in a variable so that the
            // limit lasts through the write.
            std::unique_ptr<FileSizeLimit> limit = c.fullDisk ? std::make_unique<FileSizeLimit>(0) : nullptr;
            std::string text = std::to_string(WriteErrorFile(*w, kit::Path(path)));
            for (const RecordingShell::Message &m : shell.messages) {
                text += " " + std::to_string(m.kind) + "," + std::to_string(m.number);
                for (const std::string &a : m.arguments)
                    text += " [" + a + "]";
            }
            return text;
        });
        ::chmod(folder.c_str(), 0777);
        if (c.written) {
            EXPECT_EQ(plain, "written");
            EXPECT_EQ(shown, "1");
            EXPECT_EQ(FileLines(real).size(), 4u);
            EXPECT_EQ(c.what == std::string("a symbolic link"), fs::is_symlink(path));
            continue;
        }
        EXPECT_NE(plain, "written");
        // The leading space skips the answer before it; the reason must be the one the plain write
        // met.
        EXPECT_NE(shown.find(" 1,132 [" + path + "] [" + plain + "]"), std::string::npos) << shown;
        EXPECT_EQ(kit::ReadWholeFile(kit::Path(path)), old);
    }
}

TEST_F(ErrorBrowser, WriteToFileTakesThePathFromTheSharedChooser) {
    errorWindow *w = Window();
    w->Open();
    AddToErrorTree(kTwoMessages, *w->Tree());
    // The command only opens the shared chooser; the file is written when the chooser applies a
    // path, which HandleApply does here without a user.
    ASSERT_TRUE(w->IssueCommand("Write to file"));
    pwbfilechsr *chooser = general::GetFileChooser();
    ASSERT_TRUE(chooser->IsOpen());
    EXPECT_EQ(chooser->Title(), "Write to file");
    EXPECT_EQ(chooser->Type(), kitui::FileChooser::kSave);
    std::string path = dir + "/written.txt";
    EXPECT_TRUE(chooser->HandleApply(kit::Path(path)));
    EXPECT_EQ(FileLines(path).size(), 4u);
    chooser->Close();
}

TEST_F(ErrorBrowser, ClearSelectedRemovesTheSelectedNodeAndBeepsOnTheRoot) {
    errorWindow *w = Window();
    w->Open();
    htreeError &tree = *w->Tree();
    AddToErrorTree(kTwoMessages, tree);
    AddToErrorTree(Record("cc -c util.c ", {Item(1, "util.c", "1", "a"), Item(1, "util.c", "2", "b")}), tree);
    driver->Pump();
    EXPECT_FALSE(w->IsClearSelectedEnabled()) << "disabled until a row is selected";
    // ASSERT_GE inside the lambda ends only the lambda: a missing row is reported, no click is
    // made, and the test goes on with the earlier selection.
    auto select = [&](const std::string &text) {
        int row = RowOf(tree, text);
        ASSERT_GE(row, 0) << text;
        driver->ClickAt(tree, RowPoint(tree, row));
    };
    // A message that is not its group's first: only it goes.
    select(" Error -  File: util.c Line: 2 Description: b");
    EXPECT_TRUE(w->IsClearSelectedEnabled());
    ASSERT_TRUE(w->IssueCommand("Clear selected"));
    // The command of util.c still says "Errors: 2" with one message left: its text keeps the
    // counts of the record and does not follow removals.
    EXPECT_EQ(Nodes(tree), (std::vector<std::string>{
                               " Command: cc -c main.c  Errors: 1 Warnings: 1",
                               "  Errors",
                               "     Error: 101 File: main.c Line: 3 Description: undefined x",
                               "  Warnings",
                               "     Warning -  File: main.c Line: 9 Description: unused y",
                               " Command: cc -c util.c  Errors: 2 Warnings: 0",
                               "  Errors",
                               "     Error -  File: util.c Line: 1 Description: a",
                           }));
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"Commands run",
                                                    " Command: cc -c main.c  Errors: 1 Warnings: 1",
                                                    " Command: cc -c util.c  Errors: 2 Warnings: 0", "Errors",
                                                    " Error -  File: util.c Line: 1 Description: a"}))
        << "the rows follow the nodes";
    // A command node goes with its groups and messages.
    select(" Command: cc -c main.c  Errors: 1 Warnings: 1");
    ASSERT_TRUE(w->IssueCommand("Clear selected"));
    // What stays is util.c's command, its group and its one message; the rows also count the root,
    // so 4.
    EXPECT_EQ(Nodes(tree).size(), 3u);
    EXPECT_EQ(Rows(tree).size(), 4u) << "the rows of util.c's command stay";
    // The root: a beep, nothing removed.
    select("Commands run");
    int beeps = backend->Beeps();
    ASSERT_TRUE(w->IssueCommand("Clear selected"));
    EXPECT_EQ(backend->Beeps(), beeps + 1);
    EXPECT_EQ(Nodes(tree).size(), 3u);
    // Clear all leaves the root, so the next output has a node to go under.
    ASSERT_TRUE(w->IssueCommand("Clear all"));
    EXPECT_TRUE(Nodes(tree).empty());
    EXPECT_EQ(Rows(tree), std::vector<std::string>{"Commands run"});
}

TEST_F(ErrorBrowser, TheTreeTakesTheRoomOfAHiddenMessageBar) {
    errorWindow *w = Window();
    w->Open();
    driver->Pump();
    kitui::Item *bar = w->StatusBar();
    ASSERT_NE(bar, nullptr);
    // Here y runs upward from the bottom of the window: the tree starts at the top edge of the
    // bar, or at 0 once the bar is hidden, and reaches up to the client height.
    EXPECT_EQ(w->Tree()->Bounds().y, bar->Bounds().Top());
    w->HideMessageBar();
    EXPECT_EQ(w->Tree()->Bounds().y, 0);
    EXPECT_EQ(w->Tree()->Bounds().Top(), w->ClientHeight());
    w->ShowMessageBar();
    EXPECT_EQ(w->Tree()->Bounds().y, bar->Bounds().Top());
    EXPECT_FALSE(w->RememberMaximized());
}

// The application's error window with the editor server's stand-in first on PATH.
class AppErrorWindow : public ErrorBrowser {
  protected:
    void SetUp() override {
        ErrorBrowser::SetUp();
        ASSERT_EQ(::symlink(PWBSRV, (dir + "/pwbsrv").c_str()), 0);
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        ::setenv("PWBSRV_LOG", (dir + "/log").c_str(), 1);
        ::unsetenv("PWBSRV_CONTROL");
        // Made after the environment is set, since the server it starts inherits it.
        // PWBSRV_CONTROL is unset because no test here steers the server.
        client = std::make_unique<editorClient>(application, loop);
        client->SetReplyTimeout(std::chrono::milliseconds(5000));
    }
    void TearDown() override {
        client.reset();
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("PWBSRV_LOG");
        ErrorBrowser::TearDown();
    }
    // The edit requests the server logged: "file line".
    std::vector<std::string> Edits() {
        std::vector<std::string> edits;
        for (const std::string &line : FileLines(dir + "/log")) {
            if (!line.starts_with("32\t"))
                continue;
            // For a line made of 32, 3, src/main.c and the command, parted by tabs, the line
            // number starts at index 3; a is the tab at 4 and b the one at 15, so the file is the
            // 10 characters from 5 and the result "src/main.c 3".
            std::size_t a = line.find('\t', 3), b = line.find('\t', a + 1);
            edits.push_back(line.substr(a + 1, b - a - 1) + " " + line.substr(3, a - 3));
        }
        return edits;
    }

    myErrorWindow *OpenedWindow();

    std::string oldPath;
    testLoop loop;
    std::unique_ptr<editorClient> client;
};

// A window made as the application makes it, with its tree's root.
template <class T> T *WithRoot(T *w) {
    auto *root = new htreeItem;
    root->SetNodeType(htreeItem::kRootNode);
    root->SetData("Commands run");
    w->Tree()->InsertItem(nullptr, InsertPosition::Root(), root);
    return w;
}

// The application's window made as the application makes it, with its tree's root, and opened.
myErrorWindow *AppErrorWindow::OpenedWindow() {
    auto *w = new myErrorWindow(application);
    windows.emplace_back(w);
    w->Load(kitui::FindLayout(app->Resources(), "Error window"), "Error window");
    WithRoot(w);
    w->Open();
    return w;
}

TEST_F(AppErrorWindow, OpeningAndClosingPostTheirStateChangesAndClosingEmptiesIt) {
    auto *w = new myErrorWindow(application);
    windows.emplace_back(w);
    w->Load(kitui::FindLayout(app->Resources(), "Error window"), "Error window");
    WithRoot(w);
    AddToErrorTree(kTwoMessages, *w->Tree());
    w->Open();
    // Opening posts code 9 and closing posts 10. Taking the codes empties the record, so the next
    // check sees only what came after.
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{9});
    ASSERT_TRUE(w->IssueCommand("Close error window"));
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{10});
    EXPECT_TRUE(Nodes(*w->Tree()).empty());
    w->Open();
    EXPECT_TRUE(Nodes(*w->Tree()).empty());
    // The window manager's close is the same close.
    w->CloseRequested();
    EXPECT_EQ(shell.TakeEventCodes(), (std::vector<int>{9, 10}));
    // So is its leader closing it through the base class (a toolset change), and once only.
    AddToErrorTree(kTwoMessages, *w->Tree());
    w->Open();
    // Called through the base type, a Close that the derived class merely hid would be passed by;
    // the events and the empty tree show that its work is done all the same.
    static_cast<kitui::Window *>(w)->Close();
    EXPECT_EQ(shell.TakeEventCodes(), (std::vector<int>{9, 10}));
    EXPECT_TRUE(Nodes(*w->Tree()).empty());
    w->Close();
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{}) << "a closed window closes no more";
}

TEST_F(AppErrorWindow, ADoubleClickOpensTheRowsFileAtItsLine) {
    myErrorWindow *w = OpenedWindow();
    htreeError &tree = *w->Tree();
    AddToErrorTree(Record("cc -c main.c ",
                          {Item(1, "src/main.c", "3", "x"), Item(1, "/abs/util.c", "8", "y"), Item(1, {}, {}, "z")},
                          "/proj"),
                   tree);
    driver->Pump();
    const std::string rel = " Error -  File: src/main.c Line: 3 Description: x";
    const std::string abs = " Error -  File: /abs/util.c Line: 8 Description: y";
    const std::string none = " Error -  Description: z";
    // A text that is not found would give row -1 and a click somewhere else, so the three rows are
    // checked first.
    for (const std::string *text : {&rel, &abs, &none})
        ASSERT_GE(RowOf(tree, *text), 0) << *text;
    auto row = [&](const std::string &text) { return RowPoint(tree, RowOf(tree, text)); };

    driver->ClickAt(tree, row(rel));
    EXPECT_TRUE(Edits().empty()) << "a single click opens nothing";
    driver->DoubleClickAt(tree, row(none));
    EXPECT_TRUE(Edits().empty()) << "a row without a file opens nothing";

    // Without a main project the editor gets the name as the record holds it; with one, a relative
    // name is joined to the record's directory: /proj and src/main.c give /proj/src/main.c.
    driver->DoubleClickAt(tree, row(rel));
    EXPECT_EQ(Edits(), std::vector<std::string>{"src/main.c 3"}) << "no main project: the name unchanged";
    application.mainProject = true;
    driver->DoubleClickAt(tree, row(rel));
    driver->DoubleClickAt(tree, row(abs));
    EXPECT_EQ(Edits(), (std::vector<std::string>{"src/main.c 3", "/proj/src/main.c 3", "/abs/util.c 8"}));

    // Two rows selected (a click, then a control-click on the other, then a control-double-click on a
    // third that leaves it unselected): both open, in the order of the rows.
    kitui::PointerEvent press;
    // Hands the press straight to the tree, so the test can set the modifier keys and the
    // double-click mark itself.
    auto click = [&](const std::string &text, int modifiers, bool twice) {
        press.at = RowPoint(tree, RowOf(tree, text));
        press.modifiers = modifiers;
        press.doubleClick = twice;
        tree.ButtonDown(press);
    };
    click(rel, 0, false);
    click(abs, wsys::kModControl, false);
    click(none, wsys::kModControl, false);
    // The control-click before this added the third row to the selection; the control press here
    // takes it out again, so the two with files remain when the double click opens them.
    click(none, wsys::kModControl, true);
    EXPECT_EQ(Edits(), (std::vector<std::string>{"src/main.c 3", "/proj/src/main.c 3", "/abs/util.c 8",
                                                 "/proj/src/main.c 3", "/abs/util.c 8"}));
}

// By keys alone: Down to a message, then Return does what the double click does; on a row without a
// file nothing opens, and on a command's row Return opens or closes it as the double click does.
TEST_F(AppErrorWindow, ReturnOnAMessageOpensItsFileAtItsLine) {
    myErrorWindow *w = OpenedWindow();
    htreeError &tree = *w->Tree();
    AddToErrorTree(Record("cc -c main.c ", {Item(1, "src/main.c", "3", "x"), Item(1, {}, {}, "z")}, "/proj"), tree);
    application.mainProject = true;
    driver->Pump();
    ASSERT_EQ(wsys::GetFocus(), tree.Handle()) << "the tree has the keys when the window opens";
    const int message = RowOf(tree, " Error -  File: src/main.c Line: 3 Description: x");
    const int none = RowOf(tree, " Error -  Description: z");
    const int command = RowOf(tree, " Command: cc -c main.c  Errors: 2 Warnings: 0");
    ASSERT_GE(message, 0);
    ASSERT_GE(none, 0);
    ASSERT_GE(command, 0);
    // Starts from the first cell each time and presses Down once a row, so the row number is the
    // number of presses. Going back to the top keeps it right wherever the last call ended.
    auto down_to = [&](int row) {
        tree.MoveToCellByKey({0, 0}, 0);
        for (int r = 0; r < row; ++r)
            driver->Key(wsys::kKeyDown);
        ASSERT_EQ(tree.GetList()->GetSelectedCell().row, row);
    };
    down_to(none);
    driver->Key(wsys::kKeyEnter);
    EXPECT_TRUE(Edits().empty()) << "a row without a file opens nothing";
    down_to(message);
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(Edits(), std::vector<std::string>{"/proj/src/main.c 3"});
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(wsys::GetFocus(), tree.Handle());
    // The command's row closes, hiding its messages, and opens again.
    down_to(command);
    driver->Key(wsys::kKeyEnter);
    // With the command closed nothing follows its row: index 1 under the root means 1 + 1 = 2
    // rows.
    EXPECT_EQ(tree.GetList()->RowCount(), command + 1);
    driver->Key(wsys::kKeyEnter);
    EXPECT_GT(tree.GetList()->RowCount(), command + 1);
}

// The hand-over, with the qp44 toolset's plug-in parsing the compiler's lines.
class HandOver : public AppErrorWindow {
  protected:
    void SetUp() override {
        AppErrorWindow::SetUp();
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
        kit::WriteResourceFile(kit::Path(dir + "/pwbmini.vr"), resources);
        ts = std::make_unique<toolset>(resources, nullptr, kit::Name("qp44"), kit::Path(dir + "/pwbmini.vr"), "2.10");
        // The shell gets a bare pointer, which TearDown clears before the toolset is destroyed.
        shell.activeToolset = ts.get();
        main = Load<kitui::Dialog>("Container window");
        application.mainWindow = main;
    }
    void TearDown() override {
        // The window goes first, then the shell's pointer, then the toolset it points to. The base
        // fixture calls DeleteErrorWindow again, by then without a window.
        DeleteErrorWindow();
        shell.activeToolset = nullptr;
        ts.reset();
        AppErrorWindow::TearDown();
    }
    // Hands over the output of one run of the same command and answers whether the window was
    // shown; the test's directory is the run's base directory.
    bool Show(const std::vector<std::string> &lines, int toolIndex = 0) {
        return ShowErrorWindow(application, *ts, kit::Name("C Compile"), toolIndex, "qp44cc -c main.c ", lines,
                               dir);
    }
    std::unique_ptr<toolset> ts;
    kitui::Dialog *main = nullptr;
};

TEST_F(HandOver, ThePreferenceDecidesWhetherTheWindowShows) {
    const std::string error = "\"main.c\", line 12: error: undefined symbol x";
    const std::string warning = "\"main.c\", line 3: warning: unused y";
    // Preference 1 hides a run with warnings only, 2 and -1 hide the window even with errors; a
    // run without messages shows nothing even with 0.
    const struct Case {
        bool error, warning;
        int preference;
        bool shown;
    } cases[] = {
        {true, false, 0, true},  {false, true, 0, true},   {false, false, 0, false},
        {true, true, 1, true},   {false, true, 1, false},  {true, false, 2, false},
        {true, true, -1, false},
    };
    for (const Case &c : cases) {
        // Without this, the window from an earlier case would still exist and the check that it is
        // made only when needed would fail.
        DeleteErrorWindow();
        application.showErrorWindow = c.preference;
        std::vector<std::string> lines = {"qp44cc -c main.c"};
        if (c.error)
            lines.push_back(error);
        if (c.warning)
            lines.push_back(warning);
        EXPECT_EQ(Show(lines), c.shown) << c.error << c.warning << c.preference;
        EXPECT_EQ(ErrorWindow() != nullptr, c.shown) << "made on first need only";
        if (c.shown) {
            ASSERT_TRUE(ErrorWindow()->IsOpen());
            EXPECT_EQ(ErrorWindow()->Leader(), main);
            std::vector<std::string> nodes = Nodes(*ErrorTree());
            ASSERT_FALSE(nodes.empty());
            // The flags turn into 0 or 1, which is also the number of lines of that kind.
            EXPECT_EQ(nodes[0], " Command: qp44cc -c main.c  Errors: " + std::to_string(c.error) +
                                    " Warnings: " + std::to_string(c.warning));
            EXPECT_EQ(ErrorTree()->GetRoot()->GetData(), "Commands run");
        }
    }
    // A tool without parse settings adds nothing.
    EXPECT_FALSE(Show({error}, 7));
}

TEST_F(HandOver, AutomaticRaisingUniconifiesTheWindow) {
    const std::vector<std::string> lines = {"\"main.c\", line 12: error: undefined symbol x"};
    ASSERT_TRUE(Show(lines));
    ErrorWindow()->Iconify();
    ASSERT_TRUE(ErrorWindow()->IsIconified());
    ASSERT_TRUE(Show(lines));
    EXPECT_TRUE(ErrorWindow()->IsIconified()) << "without automatic raising it stays down";
    application.automaticRaising = true;
    ASSERT_TRUE(Show(lines));
    EXPECT_FALSE(ErrorWindow()->IsIconified());
    // Command, group and message: 3 nodes after three runs, as the node was replaced and not
    // repeated.
    EXPECT_EQ(Nodes(*ErrorTree()).size(), 3u) << "the same command: one node";
}

TEST_F(HandOver, OpenErrorBrowserTakesTheRunsEntries) {
    // The entries of a finished run: its tool, command line, output and directory. The command
    // line becomes the node's text, and the output is parsed into the messages below it.
    commandAttributes attributes = {
        {"ToolIndex", 0},
        {"LastCommandLine", std::string("make -f demo.mak ")},
        {"LastOutputCommand", std::vector<std::string>{"\"main.c\", line 12: error: undefined symbol x"}},
        {"BaseDirectory", dir},
    };
    EXPECT_EQ(OpenErrorBrowserCommand(application, attributes, kit::Name("C Compile")), 1);
    ASSERT_NE(ErrorTree(), nullptr);
    EXPECT_EQ(Nodes(*ErrorTree()),
              (std::vector<std::string>{" Command: make -f demo.mak  Errors: 1 Warnings: 0", "  Errors",
                                        "     Error -  File: main.c Line: 12 Description: undefined symbol x"}));
    // A double click on the message opens the source below the run's directory.
    application.mainProject = true;
    htreeError &tree = *ErrorTree();
    driver->Pump();
    // Row 3 is the message: the root is 0, the command 1 and the "Errors" group 2.
    driver->DoubleClickAt(tree, RowPoint(tree, 3));
    EXPECT_EQ(Edits(), std::vector<std::string>{dir + "/main.c 12"});
}

// The main window that leads the error window, counting its Escapes.
class CancelDialog : public kitui::Dialog {
  public:
    // Only counts, in place of what the dialog would do on Escape, so the window stays open for
    // the next key.
    void Cancel() override { ++cancels; }
    int cancels = 0;
};

TEST_F(HandOver, EscapeClosesTheErrorWindowAndAClickGivesTheMainWindowTheKeyboardBack) {
    auto *m = Load<CancelDialog>("Container window");
    application.mainWindow = m;
    m->Open();
    driver->Pump();
    ASSERT_TRUE(Show({"\"main.c\", line 12: error: undefined symbol x"}));
    driver->Pump();
    // The error window has the keyboard once shown, so the first Escape closes it and does not
    // reach the main window.
    driver->Key(wsys::kKeyEscape);
    EXPECT_FALSE(ErrorWindow()->IsOpen());
    EXPECT_EQ(m->cancels, 0);
    // The click gives the main window the keyboard; the second Escape then counts there.
    driver->ClickAt(*m, {100, 100});
    driver->Key(wsys::kKeyEscape);
    EXPECT_EQ(m->cancels, 1);
}

} // namespace
} // namespace pwb
