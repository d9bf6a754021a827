// A project save over what the file system may hold at the project's names, and a save killed at
// any moment: the file system's own answers (what stands at each name afterwards, what a plain
// write by another user is told) are the oracle.
#include "toolsetfixture.h"

#include "platform/kit/file.h"
#include "projectmanager/model/macrotable.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/projelem.h"
#include "support/base/replacefile.h"
#include "tests/tools/childrun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pwb;
using pwbtest::ToolsetTest;

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const kit::Path &directory) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory.ToString()))
        names.insert(entry.path().filename().string());
    return names;
}

class ProjectSaves : public ToolsetTest {
  protected:
    void SetUp() override {
        ToolsetTest::SetUp();
        UseStub("pmstub_required");
        stub = std::make_unique<pwbtest::StubHandle>("pmstub_required");
        work = dir.Join("w");
        ::mkdir(work.ToString().c_str(), 0700);
    }
    void TearDown() override {
        ::chmod(work.ToString().c_str(), 0700);
        p.reset();
        stub.reset();
        ToolsetTest::TearDown();
    }
    // A project "big.mak" of one program built from the given number of sources.
    void Big(int sources) {
        std::vector<std::string> objects;
        for (int i = 0; i < sources; ++i) {
            const std::string n = std::to_string(i);
            objects.push_back("big.dir/s" + n + ".zob");
            stub->state->answers["s" + n + ".c"] = {
                "big.dir/s" + n + ".zob", {"s" + n + ".h"}, {"cc", "-c", "s" + n + ".c"}};
        }
        stub->state->answers["big.lku"] = {"big.lku", objects, {"lnk", "-o", "big.lku"}};
        Make();
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        p->InitNewProject(work.Join("big.mak"), 0);
        p->SetMakefileFormat(kFormatSun);
        module = p->Root()->AddChild(work.Join("big.lku"), 0, 1, nullptr);
        for (int i = 0; i < sources; ++i)
            module->AddChild(work.Join("s" + std::to_string(i) + ".c"), 0, 1, nullptr);
    }
    int Save() {
        p->SetModified(1);
        kit::DirectoryScope scope(work);
        return p->Save(nullptr);
    }
    // A change of both files: one more source, one user-defined macro.
    void Change(int n) {
        module->AddChild(work.Join("extra" + std::to_string(n) + ".c"), 0, 1, nullptr);
        ts->GetMacroTable(p->Tag())->AddUserDefinedMacro("EXTRA" + std::to_string(n), std::string("/opt/x"));
    }
    // Opens the project from its files as the project manager does, in a child (the project in
    // memory keeps its settings): "opened", or what went wrong with the messages shown.
    std::string Reopen() {
        return RunInChild(false, [&] {
            shell.messages.clear();
            project again;
            again.SetToolset(ts.get());
            projectMakefile reader(&again, work.Join("big.mak"), 0, kFormatSun);
            kit::DirectoryScope scope(work);
            std::string text = reader.Read() == 1 ? "opened" : "not opened";
            for (const RecordingShell::Message &m : shell.messages)
                if (m.kind != 0 && m.number != 30)
                    text += " message " + std::to_string(m.kind) + "," + std::to_string(m.number);
            again.Close(0);
            return text;
        });
    }
    std::string Read(const char *name) { return kit::ReadWholeFile(work.Join(name)); }

    std::unique_ptr<pwbtest::StubHandle> stub;
    kit::Path work;
    std::unique_ptr<project> p;
    projectElement *module = nullptr;
};

// Another program's save (a second window on the project) between this project's read or save and
// its next save: the next save asks before it writes over it; "No" keeps the other's files as they
// are, "Yes" saves. A file as this project left it is saved over without a question.
TEST_F(ProjectSaves, FilesChangedOnDiskAreNotSavedOverWithoutAQuestion) {
    const struct {
        const char *file;
        bool replaced; // written under a new inode, as a save does, or rewritten in place
        int answer;
        bool folderOnly = false; // the options folder saved alone, as its window's Save does
    } cases[] = {{"big.opt", true, 0},  {"big.opt", false, 1}, {"big.mak", true, 1},
                 {"big.mak", false, 0}, {"big.opt", true, 0, true}, {"big.opt", false, 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.replaced ? " replaced" : " rewritten") + " answer " +
                     std::to_string(c.answer));
        Big(1);
        ASSERT_EQ(Save(), 1);
        shell.messages.clear();
        ASSERT_EQ(Save(), 1) << "its own save asks nothing";
        EXPECT_TRUE(shell.messages.empty());
        // A project read from the files asks as well once the files change after the read.
        p->Close(0);
        p = std::make_unique<project>();
        p->SetToolset(ts.get());
        {
            projectMakefile reader(p.get(), work.Join("big.mak"), 0, kFormatSun);
            kit::DirectoryScope scope(work);
            ASSERT_EQ(reader.Read(), 1);
        }
        module = p->Root()->FirstChild();
        const std::string path = work.Join(c.file).ToString();
        const std::string other = Read(c.file) + "# saved by the other window\n";
        if (c.replaced) {
            const std::string temporary = path + ".new";
            std::ofstream(temporary) << other;
            ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
        } else {
            std::ofstream(path, std::ios::trunc) << other;
        }
        shell.messages.clear();
        shell.answers = {c.answer};
        Change(0);
        if (c.folderOnly) {
            kit::DirectoryScope scope(work);
            EXPECT_EQ(optionsFolder(p.get(), ts.get()).Save(), c.answer);
        } else {
            EXPECT_EQ(Save(), c.answer);
        }
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].kind, 4);
        EXPECT_EQ(shell.messages[0].number, 135);
        EXPECT_EQ(shell.messages[0].arguments.at(0), path);
        if (c.folderOnly) {
            EXPECT_EQ(Read(c.file).find("EXTRA0= /opt/x") != std::string::npos, c.answer == 1);
            shell.messages.clear();
            shell.answers = {c.answer};
            EXPECT_EQ(Save(), c.answer) << "a save after the folder's own asks nothing more";
            EXPECT_EQ(shell.messages.size(), c.answer ? 0u : 1u);
        } else if (c.answer) {
            EXPECT_NE(Read("big.mak").find("extra0.c"), std::string::npos);
            EXPECT_EQ(Reopen(), "opened");
        } else {
            EXPECT_EQ(Read(c.file), other) << "the other window's save is kept";
            EXPECT_EQ(Read("big.mak").find("extra0.c"), std::string::npos);
        }
        p->Close(0);
        p.reset();
        fs::remove_all(work.ToString());
        ::mkdir(work.ToString().c_str(), 0700);
    }
}

// A makefile and an options folder that are symbolic links are written through: the links stay,
// the files they name get the new texts, and the backups are copies of the old texts.
TEST_F(ProjectSaves, SymbolicLinksAreWrittenThrough) {
    Big(2);
    ASSERT_EQ(Save(), 1);
    const std::string oldMakefile = Read("big.mak"), oldFolder = Read("big.opt");
    ::mkdir(work.Join("real").ToString().c_str(), 0700);
    ASSERT_EQ(::rename(work.Join("big.mak").ToString().c_str(), work.Join("real/big.mak").ToString().c_str()),
              0);
    ASSERT_EQ(::rename(work.Join("big.opt").ToString().c_str(), work.Join("real/big.opt").ToString().c_str()),
              0);
    ASSERT_EQ(::symlink("real/big.mak", work.Join("big.mak").ToString().c_str()), 0);
    ASSERT_EQ(::symlink("real/big.opt", work.Join("big.opt").ToString().c_str()), 0);
    Change(0);
    ASSERT_EQ(Save(), 1);
    EXPECT_TRUE(fs::is_symlink(work.Join("big.mak").ToString()));
    EXPECT_TRUE(fs::is_symlink(work.Join("big.opt").ToString()));
    EXPECT_NE(Read("real/big.mak"), oldMakefile);
    EXPECT_NE(Read("real/big.mak").find("extra0.c"), std::string::npos);
    EXPECT_NE(Read("real/big.opt").find("EXTRA0= /opt/x"), std::string::npos);
    EXPECT_FALSE(fs::is_symlink(work.Join("big.bmk").ToString()));
    EXPECT_EQ(Read("big.bmk"), oldMakefile);
    EXPECT_EQ(Read("big.bot"), oldFolder);
    EXPECT_EQ(Reopen(), "opened");
}

// A folder that may not be written, its files writable: the save is refused with the system's
// reason, as a plain write of a new file there is, and the files stay as they were.
TEST_F(ProjectSaves, ReadOnlyFolder) {
    Big(2);
    ASSERT_EQ(Save(), 1);
    const std::string oldMakefile = Read("big.mak"), oldFolder = Read("big.opt");
    const std::set<std::string> before = Names(work);
    Change(0);
    for (const char *name : {"big.mak", "big.opt"})
        ::chmod(work.Join(name).ToString().c_str(), 0666);
    ::chmod(dir.ToString().c_str(), 0755);
    ::chmod(work.ToString().c_str(), 0555);
    const std::string plain = RunInChild(true, [&] {
        int fd = ::open(work.Join("new").ToString().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd < 0 ? std::string(std::strerror(errno)) : std::string("written");
    });
    const std::string saved = RunInChild(true, [&] {
        shell.messages.clear();
        std::string text = std::to_string(Save());
        for (const RecordingShell::Message &m : shell.messages) {
            text += " " + std::to_string(m.kind) + "," + std::to_string(m.number);
            for (const std::string &a : m.arguments)
                text += " [" + a + "]";
        }
        return text;
    });
    ::chmod(work.ToString().c_str(), 0700);
    ASSERT_EQ(plain, "Permission denied");
    EXPECT_TRUE(saved.starts_with("0 1,41 [")) << saved;
    EXPECT_NE(saved.find("[" + plain + "]"), std::string::npos) << saved;
    EXPECT_EQ(Read("big.mak"), oldMakefile);
    EXPECT_EQ(Read("big.opt"), oldFolder);
    EXPECT_EQ(Names(work), before);
}

// A save of a project of 3,000 sources killed at points spread over the whole save: the project
// opens again every time, with the old makefile or the new one and an options folder that goes
// with it (the folder is written first: never the new makefile with the old folder), the backups
// are whole copies of the old files, and nothing else is left beside them.
TEST_F(ProjectSaves, KilledAtAnyPointOpensOldOrNew) {
    Big(3000);
    ASSERT_EQ(Save(), 1);
    const std::string oldMakefile = Read("big.mak"), oldFolder = Read("big.opt");
    Change(0);
    // The writer of this build may name its new files beside the old ones while it writes (those it
    // clears itself on the next write), or make them without a name.
    bool namedTemporaries;
    {
        ReplacingFile probe(work.Join("probe").ToString());
        namedTemporaries = !probe.temporary().empty();
    }
    auto reset = [&] {
        for (const std::string &name : Names(work))
            if (name != "big.dir")
                fs::remove(work.Join(name).ToString());
        kit::WriteWholeFile(work.Join("big.mak"), oldMakefile);
        kit::WriteWholeFile(work.Join("big.opt"), oldFolder);
    };
    auto saveInChild = [&] {
        const pid_t child = ::fork();
        if (child == 0)
            std::_Exit(Save() == 1 ? 0 : 1);
        return child;
    };
    // A save left alone: the new texts, and when its files change (the file system's own account):
    // the kills are spread from well before the first change to the end.
    reset();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, work.ToString().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE),
        0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t measured = saveInChild();
    std::optional<std::chrono::steady_clock::duration> firstChange;
    int status = 0;
    for (;;) {
        struct pollfd ready = {watch, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) {
            char events[4096];
            (void)!::read(watch, events, sizeof events);
            if (!firstChange)
                firstChange = std::chrono::steady_clock::now() - start;
        }
        if (::waitpid(measured, &status, WNOHANG) == measured)
            break;
    }
    const auto whole = std::chrono::steady_clock::now() - start;
    ::close(watch);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(firstChange);
    const std::string newMakefile = Read("big.mak"), newFolder = Read("big.opt");
    ASSERT_NE(newMakefile, oldMakefile);
    ASSERT_NE(newFolder, oldFolder);
    const auto writing = whole - *firstChange;
    const auto from = *firstChange > writing ? *firstChange - writing : decltype(writing)::zero();

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int kKills = 6;
    int oldOnes = 0, newOnes = 0;
    // Files of the same bytes open the same way: each pair of texts is opened once.
    std::map<std::pair<bool, bool>, std::string> opened;
    for (int k = 0; k < kKills; ++k) {
        reset();
        std::uniform_real_distribution<double> within(k, k + 1.0);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
            from + (whole - from) * within(random) / kKills);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const pid_t child = saveInChild();
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string makefile = Read("big.mak"), folder = Read("big.opt");
        EXPECT_TRUE(makefile == oldMakefile || makefile == newMakefile);
        EXPECT_TRUE(folder == oldFolder || folder == newFolder);
        EXPECT_FALSE(makefile == newMakefile && folder == oldFolder);
        (makefile == newMakefile ? newOnes : oldOnes)++;
        if (work.Join("big.bmk").Exists()) {
            EXPECT_EQ(Read("big.bmk"), oldMakefile);
        }
        if (work.Join("big.bot").Exists()) {
            EXPECT_EQ(Read("big.bot"), oldFolder);
        }
        for (const std::string &name : Names(work)) {
            static const std::set<std::string> kept = {"big.mak", "big.opt", "big.bmk", "big.bot", "big.dir"};
            if (kept.count(name))
                continue;
            const bool temporary = name.starts_with(".big.mak.") || name.starts_with(".big.opt.") ||
                                   name.starts_with(".big.bmk.") || name.starts_with(".big.bot.");
            EXPECT_TRUE(namedTemporaries && temporary) << "left behind: " << name;
        }
        const std::pair<bool, bool> texts{makefile == newMakefile, folder == newFolder};
        if (!opened.count(texts))
            opened[texts] = Reopen();
        EXPECT_EQ(opened[texts], "opened");
    }
    std::printf("%d kills left the old project, %d the new one\n", oldOnes, newOnes);
}

} // namespace
