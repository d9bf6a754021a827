/*
 * Drives editorClient against a real pwbsrv process, found through a symbolic link in a directory
 * put first on PATH. An edit starts the server when none runs; later requests reuse it. The tests
 * compare the server's log with the results, with the messages and block count the shell records
 * and with the application's last files. Through a named pipe they make the server notify, hang,
 * exit or send broken frames. Settings for the server go into the environment before it starts.
 */
#include "projectmanager/shell/editorclient.h"

#include "projectmanager/model/shell.h"
#include "projectmanager/shell/tests/testloop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pwb {
namespace {

using Message = RecordingShell::Message;

// A directory with pwbsrv in it first on PATH, its log and its control pipe.
class EditorClient : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pwbshell_editor.XXXXXX";
        dir = ::mkdtemp(pattern);
        ASSERT_EQ(::symlink(PWBSRV, (dir + "/pwbsrv").c_str()), 0);
        // Kept before PATH changes: TearDown puts it back, and AServerThatCannotStart uses it to
        // take pwbsrv out of reach.
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        ::setenv("PWBSRV_LOG", (dir + "/log").c_str(), 1);
        ::setenv("PWBSRV_CONTROL", (dir + "/control").c_str(), 1);
        ::unsetenv("PWBSRV_EDIT_REPLY");
        ::unsetenv("PWBSRV_MODIFIED");
        ASSERT_EQ(::mkfifo((dir + "/control").c_str(), 0600), 0);
        client = std::make_unique<editorClient>(application, loop);
        client->SetReplyTimeout(std::chrono::milliseconds(5000));
    }
    void TearDown() override {
        client.reset();
        EXPECT_EQ(theEditorClient, nullptr);
        ::setenv("PATH", oldPath.c_str(), 1);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The lines of the server's log.
    std::vector<std::string> Log() {
        // A log that does not exist yet reads as no lines, so a test can take an empty result to
        // mean that no server has started.
        std::ifstream in(dir + "/log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void Control(const std::string &command) {
        // Opening a pipe for writing blocks until a reader has it open, so a command can only be
        // sent while a server runs.
        int fd = ::open((dir + "/control").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::string line = command + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    int Edit(const std::string &file, const char *line = nullptr, int kind = 2) {
        return client->EditFile(kind, kit::Path(file), line);
    }

    std::string dir, oldPath;
    RecordingShell shell;
    RecordingApplication application;
    testLoop loop;
    std::unique_ptr<editorClient> client;
};

TEST_F(EditorClient, EditsReachTheServerWithTheirLineAndCommand) {
    // A logged edit holds request number 32, the line, the file and the command, parted by tabs. A
    // null line is sent as 1. A name with spaces is quoted both there and in the last files. The
    // lines "4x" and "" are no numbers: the edit still answers 0, but nothing is sent or
    // remembered.
    const struct Case {
        std::string file;
        const char *line;
        int kind;
        int result;
        const char *logged; // null: nothing sent
        const char *lastFile;
    } cases[] = {
        {"/src/main.c", nullptr, 1, 0, "32\t1\t/src/main.c\tedit-general %f", "/src/main.c"},
        {"/src/main.c", "42", 2, 0, "32\t42\t/src/main.c\tedit-error +%l %f", "/src/main.c"},
        {"/my src/a b.c", "7", 2, 0, "32\t7\t\"/my src/a b.c\"\tedit-error +%l %f", "\"/my src/a b.c\""},
        {"/src/x.c", "4x", 2, 0, nullptr, nullptr},
        {"/src/x.c", "", 2, 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        std::size_t logged = Log().size(), lastFiles = application.lastFiles.size();
        EXPECT_EQ(Edit(c.file, c.line, c.kind), c.result) << c.file;
        std::vector<std::string> log = Log();
        if (c.logged) {
            // The first case also logs the server's start: 0 + 1 + 1 = 2 lines. The second finds 2
            // lines and expects 2 + 1 + 0 = 3.
            ASSERT_EQ(log.size(), logged + 1 + (logged == 0)) << c.file;
            EXPECT_EQ(log.back(), c.logged);
            ASSERT_EQ(application.lastFiles.size(), lastFiles + 1);
            EXPECT_EQ(application.lastFiles.back(), c.lastFile);
        } else {
            EXPECT_EQ(log.size(), logged) << c.file;
            EXPECT_EQ(application.lastFiles.size(), lastFiles) << c.file;
        }
    }
    EXPECT_EQ(shell.blocks, 0); // every block undone
    // The first edit started the server and waited for it; the others reused it.
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 1);
    EXPECT_EQ(log.front(), "start");
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(EditorClient, WithoutAServerTheQueriesSendNothingAndStartNone) {
    EXPECT_FALSE(client->HasModifiedFiles());
    EXPECT_FALSE(client->GetOpenFiles());
    client->SaveAllFiles();
    client->Quit();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(Log().empty());
}

TEST_F(EditorClient, QueriesOfARunningServer) {
    ::setenv("PWBSRV_MODIFIED", (dir + "/modified").c_str(), 1); // marked once the file exists
    ASSERT_EQ(Edit("/a.c"), 0);
    ASSERT_EQ(Edit("/b c.c"), 0);
    EXPECT_EQ(client->GetOpenFiles(), (std::vector<std::string>{"/a.c", "\"/b c.c\""}));
    EXPECT_FALSE(client->HasModifiedFiles());
    std::ofstream(dir + "/modified") << "x";
    EXPECT_TRUE(client->HasModifiedFiles());
    client->SaveAllFiles();
    client->Quit();
    // The end of the server may reach the client only later, so the loop runs until the client
    // notices it.
    EXPECT_TRUE(loop.RunUntil([&] { return !client->IsConnected(); }));
    std::vector<std::string> log = Log();
    // In the order of the calls: 64 asks for the open files, 35 twice for modified ones, 38 saves
    // and 5 quits.
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"64\t0", "35\t0", "35\t0", "38\t0", "5\t0"}));
}

TEST_F(EditorClient, ANotificationLeavesExactlyItsFilesAsLastFiles) {
    ASSERT_EQ(Edit("/old.c"), 0);
    application.lastFiles = {"/x.c", "/y.c", "/z.c", "/w.c"};
    Control("notify /one.c /two.c /three.c");
    ASSERT_TRUE(loop.RunUntil([&] { return application.lastFilesCleared == 1; }));
    EXPECT_EQ(application.lastFiles, (std::vector<std::string>{"/one.c", "/two.c", "/three.c"}));
}

TEST_F(EditorClient, NotificationsKeepArrivingPastThePreMadeEvents) {
    ASSERT_EQ(Edit("/old.c"), 0);
    // 44 more than the events made beforehand, so the run goes past the last of them. Waiting
    // inside the loop keeps one notification apart from the next.
    const int count = editorClient::kNotifyEvents + 44;
    for (int i = 0; i < count; ++i) {
        Control("notify /f" + std::to_string(i) + ".c");
        ASSERT_TRUE(loop.RunUntil([&] { return application.lastFilesCleared == i + 1; })) << i;
        EXPECT_EQ(application.lastFiles, std::vector<std::string>{"/f" + std::to_string(i) + ".c"});
    }
}

TEST_F(EditorClient, AServerThatEndsIsReplacedByTheNextEdit) {
    ASSERT_EQ(Edit("/a.c"), 0);
    Control("exit");
    ASSERT_TRUE(loop.RunUntil([&] { return !client->IsConnected(); }));
    EXPECT_FALSE(client->HasModifiedFiles()); // sends nothing to the gone server
    ASSERT_EQ(Edit("/b.c"), 0);
    // A query sent to the gone server, or one that started a new server, would show as an extra
    // line here.
    std::vector<std::string> log = Log();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "32\t1\t/a.c\tedit-error +%l %f", "start",
                                             "32\t1\t/b.c\tedit-error +%l %f"}));
}

TEST_F(EditorClient, FailureRepliesShowTheirMessages) {
    // The server's reply and the number of the message shown for it; 4 and 19 share message 55.
    const std::pair<int, int> cases[] = {{3, 56}, {4, 55}, {16, 54}, {19, 55}, {48, 53}};
    for (auto [reply, message] : cases) {
        // A running server keeps the environment it started with, so a new reply code needs a new
        // client and server.
        client.reset();
        ::setenv("PWBSRV_EDIT_REPLY", std::to_string(reply).c_str(), 1);
        client = std::make_unique<editorClient>(application, loop);
        shell.messages.clear();
        EXPECT_EQ(Edit("/a.c"), 1) << reply;
        EXPECT_EQ(shell.messages, (std::vector<Message>{{1, message, {}}})) << reply;
    }
    EXPECT_TRUE(application.lastFiles.empty());
}

TEST_F(EditorClient, AServerThatCannotStart) {
    ::setenv("PATH", oldPath.c_str(), 1);
    // -1 tells a server that could not be started from a refused edit, which gives 1.
    EXPECT_EQ(Edit("/a.c", "3"), -1);
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 49, {"pwbsrv"}}}));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(shell.blocks, 0);
}

TEST_F(EditorClient, AHungServerIsEndedAndTheNextEditStartsANewOne) {
    ASSERT_EQ(Edit("/a.c"), 0);
    // Short only now: a server started under load may take longer than that to be ready.
    client->SetReplyTimeout(std::chrono::milliseconds(200));
    Control("hang");
    EXPECT_EQ(Edit("/b.c"), 1);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(shell.blocks, 0);
    client->SetReplyTimeout(std::chrono::milliseconds(5000));
    EXPECT_EQ(Edit("/c.c"), 0);
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 2);
    EXPECT_EQ(application.lastFiles, (std::vector<std::string>{"/a.c", "/c.c"}));
}

TEST_F(EditorClient, BadFramesEndTheirPipeAndLoseNothingOfTheClient) {
    // The second round begins without a server, since the broken reply of the first ended it; its
    // edit of /a.c starts another.
    for (const char *how : {"long", "past"}) {
        ASSERT_EQ(Edit("/a.c"), 0) << how;
        // A broken notification ends the notifications only; requests go on.
        Control(std::string("bad-notify ") + how);
        ASSERT_EQ(Edit("/b.c"), 0) << how;
        EXPECT_TRUE(client->IsConnected()) << how;
        // A broken reply answers 0 and ends that server.
        Control(std::string("bad-reply ") + how);
        EXPECT_EQ(Edit("/c.c"), 1) << how;
        EXPECT_FALSE(client->IsConnected()) << how;
    }
    // /c.c is missing from both rounds: an edit whose reply was broken is not remembered.
    EXPECT_EQ(application.lastFiles, (std::vector<std::string>{"/a.c", "/b.c", "/a.c", "/b.c"}));
    EXPECT_EQ(Edit("/d.c", "9"), 0);
    EXPECT_EQ(application.lastFiles.back(), "/d.c");
}

} // namespace
} // namespace pwb
