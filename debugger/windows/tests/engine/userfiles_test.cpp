// Every file a user names to the debugger, in a console command or in a dialog of the windows,
// handed what is no file to read: a named pipe (opening or reading it would wait for a writer for
// ever), a device (/dev/zero reads without end), a directory, a missing name and a link to a
// device. Each reader refuses it with the reason and returns at once. Every writer handed a device,
// a named pipe, a folder it may not write in or a full disk fails with a message and leaves the old
// file as it was. A new reader or writer of a user's file joins these tables, and the list of such
// places in userfiles.txt beside this test.
//
// A call that waits on a pipe never returns: a watchdog ends the test program when a call has not
// returned after a generous bound, far above what any of these takes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "debugger/windows/tracewindow.h"
#include "support/base/stringops.h"
#include "tests/tools/filesizelimit.h"

namespace fs = std::filesystem;

namespace {

// Runs the call; ends the program when it has not returned within the bound.
void Promptly(const std::string &what, const std::function<void()> &call) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
            std::fprintf(stderr, "%s has not returned after 30 s\n", what.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
}

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One kind of name that is no file to read, and the reason a refusal gives for it.
struct BadName {
    const char *kind;
    std::string path;
    const char *reason;
};

// One reader: what it is, and the call that hands it the name.
struct Reader {
    std::string what;
    std::function<void(const std::string &)> call;
    // The ending the reader asks of a name (".trc" for a trace, which it may take without it): the
    // bare device, which has none, is handed only to readers that ask for none.
    std::string ending;
    // Runs the name as a command file (`include`): a missing one says only that it cannot be opened.
    bool include = false;
};

class UserFilesTest : public TargetWindowsTest {
  protected:
    void SetUp() override {
        TargetWindowsTest::SetUp();
        Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM");
        for (const char *ending : {"", ".trc", ".lku", ".dbg"}) {
            ASSERT_EQ(::mkfifo((work / ("pipe" + std::string(ending))).c_str(), 0600), 0);
            fs::create_directories(work / ("folder" + std::string(ending)));
            fs::create_symlink("/dev/zero", work / ("link" + std::string(ending)));
        }
    }
    // The names that are no file to read, with the ending.
    std::vector<BadName> Bad(const std::string &ending) {
        std::vector<BadName> names = {
            {"a named pipe", (work / ("pipe" + ending)).string(), "it is a named pipe, not a regular file"},
            {"a directory", (work / ("folder" + ending)).string(), "it is a directory"},
            {"a missing file", (work / ("missing" + ending)).string(), "there is no such file"},
            {"a link to a device", (work / ("link" + ending)).string(), "it is a device, not a regular file"},
        };
        if (ending.empty())
            names.push_back({"a device", "/dev/zero", "it is a device, not a regular file"});
        return names;
    }
    // Everything shown since the last call: boxes, the command manager's last error, the console's
    // output and the code window's message line.
    std::string Shown() {
        std::string text;
        for (const std::string &box : TakeBoxes())
            text += box + "\n";
        text += cmdManager.lastErrorText.value_or("") + "\n" + frontEnd.written;
        if (code)
            text += "\n" + code->m_LoadMessage;
        cmdManager.lastErrorText.reset();
        frontEnd.written.clear();
        if (code)
            code->m_LoadMessage.clear();
        return text;
    }
    // A console command with the name (quoted) in place of %s: its error text.
    std::function<void(const std::string &)> Command(const std::string &format) {
        return [this, format](const std::string &name) {
            CommandOutput output =
                frontEnd.Run(FormatText(format.c_str(), QuoteCommandWord(name).c_str()) + "\n");
            for (const std::string &line : output.lines)
                frontEnd.written += line + "\n";
            frontEnd.written += frontEnd.error;
        };
    }
    CodeWindow *OpenCode() {
        WindowOptions settings;
        settings.space = 0;
        code = TheCodeManager()->OpenWindow(settings, 0);
        EXPECT_NE(code, nullptr);
        return code;
    }
    MemWindow *OpenMemory() {
        WindowOptions settings;
        settings.space = 0;
        settings.address = "0x80000000";
        return TheMemManager()->OpenWindow(settings, nullptr);
    }

    CodeWindow *code = nullptr;
};

TEST_F(UserFilesTest, EveryReaderRefusesWhatIsNoRegularFileWithItsReason) {
    CodeWindow *window = OpenCode();
    ASSERT_NE(window, nullptr);
    MemWindow *memory = OpenMemory();
    ASSERT_NE(memory, nullptr);
    WindowOptions settings;
    settings.space = 0;
    TheProfileManager()->OpenWindow(settings);
    ProfileWindow *profile = TheProfileManager()->Lookup(settings.id, 0);
    ASSERT_NE(profile, nullptr);
    TraceWindow *trace = TheTraceManager()->DisplayTrace(settings, nullptr);
    ASSERT_NE(trace, nullptr);
    Shown();

    const std::vector<Reader> readers = {
        {"load", Command("load %s"), ".lku"},
        {"program -new", Command("program -new %s"), ".dbg"},
        {"fill (hex)", Command("fill %s"), ""},
        {"fill -s", Command("fill %s -s"), ""},
        {"fill -b", Command("fill %s -b -a 0x80000000"), ""},
        {"traceload", Command("traceload %s"), ".trc"},
        {"include", Command("include %s"), "", true},
        {"core -load", Command("core -load %s"), "", true},
        {"Open Text", [&](const std::string &name) { window->SetLocationFile(name.c_str()); }, ""},
        {"Load Program", [&](const std::string &name) { window->LoadProgram(name.c_str()); }, ".lku"},
        {"Load Dbg", [&](const std::string &name) { window->LoadDebugInfo(name.c_str()); }, ".dbg"},
        {"Load Core", [&](const std::string &name) { window->LoadCore(name.c_str()); }, ""},
        {"Include Configuration File", [&](const std::string &name) { window->IncludeConfig(name.c_str()); },
         "", true},
        {"Restore Session", [&](const std::string &name) { window->RestoreSession(name.c_str()); }, ""},
        {"Load Trace", [&](const std::string &name) { window->LoadTraceInNewSpace(name.c_str()); }, ".trc"},
        {"Load Profile", [&](const std::string &name) { profile->LoadResults(name); }, ""},
        {"the trace window's Load Trace", [&](const std::string &name) { trace->LoadTrace(name); }, ".trc"},
        {"the trace window's Load Source", [&](const std::string &name) { trace->LoadSource(name, -1); }, ""},
        {"the memory window's Fill (hex)",
         [&](const std::string &name) { memory->Fill('h', name.c_str(), ""); }, ""},
        {"the memory window's Fill (binary)",
         [&](const std::string &name) { memory->Fill('b', name.c_str(), "0x80000000"); }, ""},
    };
    for (const Reader &reader : readers) {
        for (const BadName &name : Bad(reader.ending)) {
            const std::string what = reader.what + " on " + name.kind;
            SCOPED_TRACE(what);
            std::string shown;
            Promptly(what, [&] {
                reader.call(name.path);
                shown = Shown();
            });
            const bool missing = name.path.find("missing") != std::string::npos;
            const std::string reason = reader.include && missing ? "cannot open" : name.reason;
            EXPECT_NE(shown.find(reason), std::string::npos) << shown;
        }
    }
    // Nothing refused joined the search path, which a saved session would keep.
    const std::string searched = frontEnd.Ok("searchpath");
    EXPECT_EQ(searched.find("/dev"), std::string::npos) << searched;
}

// Open Text on a device or a pipe says why and leaves the window, the search path and the next
// saved session as they were.
TEST_F(UserFilesTest, OpenTextOnADeviceLeavesNoTraceInTheSession) {
    CodeWindow *window = OpenCode();
    ASSERT_NE(window, nullptr);
    std::ofstream(work / "notes.txt") << "first line\nsecond line\n";
    window->SetLocationFile((work / "notes.txt").c_str());
    EXPECT_EQ(window->m_ShownFile, (work / "notes.txt").string());
    const std::string before = frontEnd.Ok("searchpath");
    Shown();
    for (const char *name : {"/dev/zero", "/dev/null"}) {
        Promptly(std::string("Open Text on ") + name, [&] { window->SetLocationFile(name); });
        const std::string shown = Shown();
        EXPECT_NE(shown.find(std::string(name) + ": it is a device, not a regular file"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("File is empty"), std::string::npos) << shown;
        EXPECT_EQ(window->m_ShownFile, (work / "notes.txt").string());
    }
    EXPECT_EQ(frontEnd.Ok("searchpath"), before);
    cmdManager.SaveSessionCommand((work / "after.ses").string());
    const std::string session = ReadAll(work / "after.ses");
    EXPECT_FALSE(session.empty());
    EXPECT_EQ(session.find("/dev"), std::string::npos) << session;
}

// ---- Writers

// One writer: what it is, the call that writes the name, and where the old contents are (the name
// itself, or the file a command derives from it).
struct Writer {
    std::string what;
    std::function<void(const std::string &)> call;
    std::string suffix; // what the command adds to the name for the file it writes
    // Replaces the file whole. A log grows the file it is given (or empties it, asked to) instead,
    // and may be a device (/dev/null, a terminal), whose failed writes it reports as they come.
    bool replaces = true;
};

class UserFileWritersTest : public UserFilesTest {
  protected:
    void SetUp() override {
        UserFilesTest::SetUp();
        ASSERT_EQ(std::system((std::string(TRACEFILEGEN) + " " + work.string()).c_str()), 0);
        OpenCode();
        memory = OpenMemory();
        ASSERT_NE(memory, nullptr);
        WindowOptions settings;
        settings.space = 0;
        registers = TheRegManager()->OpenWindow(settings, nullptr);
        ASSERT_NE(registers, nullptr);
        TheProfileManager()->OpenWindow(settings);
        profile = TheProfileManager()->Lookup(settings.id, 0);
        ASSERT_NE(profile, nullptr);
        trace = TheTraceManager()->DisplayTrace(settings, nullptr);
        ASSERT_NE(trace, nullptr);
        // A trace to save, loaded by the window: it was read from a file, so nothing asks to save it.
        ASSERT_EQ(trace->LoadTrace((work / "pages").string()), 1);
        // Results to save: an empty pane would make an empty file, which fits any disk.
        profile->m_Results->AppendText("profile results\n", 0);
        Shown();
        writers = {
            {"dump", Command("dump %s 0x80000000 16"), ""},
            {"core -save", Command("core -save %s"), ".in"},
            {"session", Command("session %s"), ""},
            {"tracedump", Command("tracedump %s"), ".trc"},
            {"log", Command("log %s"), "", false},
            {"log -c", Command("log %s -c"), "", false},
            {"Save Session", [this](const std::string &name) { cmdManager.SaveSessionCommand(name); },
             ".ses"},
            {"Save Core", [this](const std::string &name) { code->SaveCore(name.c_str()); }, ".in"},
            {"Log File", [this](const std::string &name) { code->SetLogFile(name.c_str(), 1); }, "", false},
            {"Save Profile", [this](const std::string &name) { profile->SaveResults(name + ".pro"); },
             ".pro"},
            {"the trace window's Save Trace", [this](const std::string &name) { trace->SaveTrace(name); },
             ".trc"},
            {"the memory window's Save Contents",
             [this](const std::string &name) { memory->SaveContents(name.c_str()); }, ""},
            {"the memory window's Dump",
             [this](const std::string &name) { memory->Dump('h', name.c_str(), "0x80000000", "16"); }, ""},
            {"the register window's Save Contents",
             [this](const std::string &name) { registers->SaveContents(name.c_str()); }, ""},
        };
    }
    // The writer handed the name, within the bound; what it showed.
    std::string Write(const Writer &writer, const std::string &name, const std::string &how) {
        std::string shown;
        Promptly(writer.what + " on " + how, [&] {
            writer.call(name);
            shown = Shown();
        });
        // A log that was opened is closed again, so that the next case starts without one.
        frontEnd.Run("log -off\n");
        frontEnd.written.clear();
        return shown;
    }

    MemWindow *memory = nullptr;
    RegWindow *registers = nullptr;
    ProfileWindow *profile = nullptr;
    TraceWindow *trace = nullptr;
    std::vector<Writer> writers;
};

// A device or a named pipe is refused by its name, before anything is opened: the pipe would wait
// for a reader, and a device is no file to keep.
TEST_F(UserFileWritersTest, ADeviceOrAPipeIsRefusedWithItsReason) {
    for (const Writer &writer : writers) {
        const fs::path device = work / ("full" + writer.suffix);
        const fs::path pipe = work / ("fifo" + writer.suffix);
        fs::create_symlink("/dev/full", device);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // A writer that derives its file from the name gets the name without the ending.
        struct Case {
            std::string name, how, reason;
        } cases[] = {
            {writer.suffix.empty() ? std::string("/dev/full") : (work / "full").string(), "/dev/full",
             "it is a device, not a regular file"},
            {(work / "fifo").string(), "a named pipe", "it is a named pipe, not a regular file"},
        };
        for (const Case &c : cases) {
            if (!writer.replaces && c.how == "/dev/full")
                continue;
            SCOPED_TRACE(writer.what + " on " + c.how);
            const std::string shown = Write(writer, c.name, c.how);
            EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        }
        struct stat status {};
        EXPECT_EQ(::stat(pipe.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << writer.what << " replaced the pipe";
        EXPECT_TRUE(fs::is_symlink(device)) << writer.what << " replaced the link";
        fs::remove(device);
        fs::remove(pipe);
    }
}

// A write that cannot be made whole (a full disk) fails with a message and leaves the old file.
TEST_F(UserFileWritersTest, AFullDiskLeavesTheOldFile) {
    for (const Writer &writer : writers) {
        if (!writer.replaces)
            continue;
        SCOPED_TRACE(writer.what);
        const fs::path kept = work / ("kept" + writer.suffix);
        std::ofstream(kept) << "the old contents\n";
        std::string shown;
        {
            FileSizeLimit limit(4);
            shown = Write(writer, (work / "kept").string(), "a full disk");
        }
        EXPECT_NE(shown.find("File too large"), std::string::npos) << shown;
        EXPECT_EQ(ReadAll(kept), "the old contents\n");
        fs::remove(kept);
    }
}

// What a writer shows when it runs as an ordinary user: the file system answers that user's writes
// as a plain write of the same name would be answered (the superuser may write anything, so a test
// run as the superuser gives its rights up in a child for the write).
std::string WriteAsOrdinaryUser(UserFileWritersTest &test, const Writer &writer, const std::string &name,
                                const std::string &how, std::function<std::string(const Writer &, const std::string &,
                                                                                  const std::string &)> write) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(2);
        const std::string shown = write(writer, name, how);
        (void)!::write(channel[1], shown.data(), shown.size());
        std::_Exit(0);
    }
    ::close(channel[1]);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    (void)test;
    return shown;
}

// Every writer as an ordinary user, under the conditions a user's protection and links make, held
// to a plain write's answer: a read-only file is refused with "Permission denied" and kept (a log
// too: it is opened as a plain write opens it); a writable file in a read-only folder is refused
// with the folder's reason and kept where the file is written beside (a log, written in place,
// takes it); a dangling link is written through, the file it names made and the link kept. The
// writers that complete the name (Save Session's ".ses", core's ".in") meet the completed name.
TEST_F(UserFileWritersTest, AsAnOrdinaryUserEveryWriterAnswersAsAPlainWrite) {
    const fs::path folder = work / "asuser";
    ::chmod(work.c_str(), 0755);
    auto write = [this](const Writer &writer, const std::string &name, const std::string &how) {
        return Write(writer, name, how);
    };
    for (const Writer &writer : writers) {
        for (const char *condition : {"a read-only file", "a writable file in a read-only folder", "a dangling link"}) {
            SCOPED_TRACE(writer.what + " on " + condition);
            fs::remove_all(folder);
            fs::create_directories(folder);
            const fs::path kept = folder / ("kept" + writer.suffix);
            const fs::path made = folder / ("made" + writer.suffix);
            const std::string wanted = condition[2] == 'd' ? "" : "the old contents\n";
            if (condition[2] == 'd') {
                fs::create_symlink(made.filename(), kept);
            } else {
                std::ofstream(kept) << "the old contents\n";
                ::chmod(kept.c_str(), condition[2] == 'r' ? 0444 : 0644);
            }
            ::chown(folder.c_str(), 65534, 65534);
            ::lchown(kept.c_str(), 65534, 65534);
            if (condition[2] == 'w')
                ::chmod(folder.c_str(), 0555);
            const std::string shown = WriteAsOrdinaryUser(*this, writer, (folder / "kept").string(), condition, write);
            ::chmod(folder.c_str(), 0755);
            if (condition[2] == 'r') {
                EXPECT_NE(shown.find("Permission denied"), std::string::npos) << shown;
                EXPECT_EQ(ReadAll(kept), wanted);
            } else if (condition[2] == 'w') {
                if (writer.replaces) {
                    EXPECT_NE(shown.find("the folder " + folder.string() + " may not be written (Permission denied)"),
                              std::string::npos)
                        << shown;
                    EXPECT_EQ(ReadAll(kept), wanted);
                } else {
                    EXPECT_EQ(shown.find("Permission denied"), std::string::npos) << shown;
                }
            } else {
                EXPECT_TRUE(fs::is_symlink(kept)) << "the link was replaced";
                EXPECT_TRUE(fs::exists(made)) << shown;
            }
            // Nothing is left beside the file.
            for (const auto &entry : fs::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    }
    fs::remove_all(folder);
}

} // namespace
