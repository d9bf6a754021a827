#include "support/base/replacefile.h"

#include <gtest/gtest.h>

#include "tests/tools/filesizelimit.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <random>
#include <sys/file.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("replacefile-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        name = (dir / "data.out").string();
        Write(name, "the old contents\n");
        fs::permissions(name, fs::perms(0640));
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the directory: no temporary file may be left.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::string name;
};

TEST_F(ReplacingFileTest, TheNewContentsTakeTheNameWithTheOldPermissions) {
    ReplacingFile file(name);
    ASSERT_TRUE(file.IsOpen());
    std::fputs("the new contents\n", file.file());
    EXPECT_EQ(Read(name), "the old contents\n"); // nothing changes before the commit
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(name), "the new contents\n");
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0640));
    EXPECT_EQ(Names(), std::vector<std::string>{"data.out"});

    // A new file, and a file reached through a link: the link stays a link.
    std::string fresh = (dir / "fresh").string(), link = (dir / "link").string();
    fs::create_symlink("data.out", link);
    for (const std::string &path : {fresh, link}) {
        ReplacingFile again(path);
        std::fputs("again\n", again.file());
        ASSERT_TRUE(again.Commit()) << path;
    }
    EXPECT_EQ(Read(fresh), "again\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(name), "again\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.out", "fresh", "link"}));
}

// A device or a pipe is written in place: renaming a regular file over it would replace, say,
// /dev/full for every program on the machine. A pipe stands in for the device here, so that a
// fault can only spoil the test's own directory.
TEST_F(ReplacingFileTest, APipeIsWrittenInPlaceAndStaysAPipe) {
    std::string pipe = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer open at once
    ASSERT_GE(reader, 0);
    {
        ReplacingFile file(pipe);
        ASSERT_TRUE(file.IsOpen());
        std::fputs("through the pipe\n", file.file());
        EXPECT_TRUE(file.Commit());
    }
    char buffer[64] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), 17);
    ::close(reader);
    EXPECT_EQ(std::string(buffer), "through the pipe\n");
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.out", "pipe"}));
}

// A pipe that nothing reads would hold the writer until a reader comes: it fails at once, and the
// log writer's open says why.
TEST_F(ReplacingFileTest, APipeThatNothingReadsFailsAtOnce) {
    std::string pipe = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ReplacingFile file(pipe);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReplaceFileContents(pipe, "x"), ReplaceOutcome::kNotOpened);
    EXPECT_EQ(ReplaceFailure(ReplaceOutcome::kNotOpened, ENXIO),
              "it could not be opened for writing (No such device or address)");
    std::string why;
    EXPECT_EQ(OpenLogForWriting(pipe, why), nullptr);
    EXPECT_EQ(why, "it is a named pipe that nothing reads");
    EXPECT_EQ(OpenLogForWriting(dir.string(), why), nullptr);
    EXPECT_FALSE(why.empty());
    std::FILE *log = OpenLogForWriting(name, why);
    ASSERT_NE(log, nullptr);
    std::fputs("new log\n", log);
    EXPECT_EQ(std::fclose(log), 0);
    EXPECT_EQ(Read(name), "new log\n");
}

TEST_F(ReplacingFileTest, AWriteGivenUpOrImpossibleLeavesTheOldFile) {
    {
        ReplacingFile file(name);
        std::fputs("half", file.file());
        ASSERT_TRUE(file.Close());
    } // never replaced
    EXPECT_EQ(Read(name), "the old contents\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.out"});

    ReplacingFile nowhere((dir / "no" / "such").string());
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_FALSE(nowhere.Commit());
}

// A write beyond the file-size limit (with the limit's signal ignored, the write fails): the old
// file stays byte for byte and no fragment is left.
TEST_F(ReplacingFileTest, AFailedWriteLeavesTheOldFileByteForByte) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int result = 0;
        {
            ReplacingFile file(name);
            std::string block(1000, 'x');
            for (int i = 0; i < 64; ++i)
                std::fputs(block.c_str(), file.file());
            result = file.Commit() ? 0 : errno == EFBIG ? 1 : 2;
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Read(name), "the old contents\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.out"});
}

// A whole new contents in one call: each way it can fail leaves the old file and no fragment.
TEST_F(ReplacingFileTest, WholeContentsReplaceTheFileOrLeaveItAsItWas) {
    fs::create_directories(dir / "sub");
    const std::string big(10000, 'x');
    struct Case {
        const char *what;
        std::string name, text;
        rlim_t limit; // 0: none
        ReplaceOutcome outcome;
    };
    const Case cases[] = {
        {"written", name, "the new contents\n", 0, ReplaceOutcome::kReplaced},
        {"no directory", (dir / "no" / "such").string(), "x", 0, ReplaceOutcome::kNotOpened},
        {"past the size limit", name, big, 4096, ReplaceOutcome::kNotWritten},
        {"a directory of that name", (dir / "sub").string(), "x", 0, ReplaceOutcome::kNotOpened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write(name, "the old contents\n");
        ReplaceOutcome outcome;
        if (c.limit) {
            FileSizeLimit limit(c.limit);
            outcome = ReplaceFileContents(c.name, c.text);
        } else {
            outcome = ReplaceFileContents(c.name, c.text);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(Read(name), c.outcome == ReplaceOutcome::kReplaced ? c.text : "the old contents\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"data.out", "sub"}));
    }
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(ReplaceFileContents("/dev/full", "x"), ReplaceOutcome::kNotWritten);
    }
}


// The class of conditions a replacing write meets, compared with the file system's own answer to a
// plain write (open with O_CREAT|O_TRUNC, then write) made by an ordinary user: root may write any
// file, so both run in a child that gave up root (the user nobody) where the tests run as root.
class ReplaceLikeAPlainWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("replacerule-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::permissions(root, fs::perms(0777));
    }
    void TearDown() override {
        for (auto &entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    // Runs the function in a child as an ordinary user; its result is the child's exit status.
    static int AsOrdinaryUser(const std::function<int()> &body) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(99);
            ::umask(022);
            int result = 90;
            try {
                result = body();
            } catch (const std::exception &) {
            }
            ::_exit(result);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
    }

    // Everything under a folder: each name with its kind and contents (or where a link points).
    static std::map<std::string, std::string> State(const fs::path &folder) {
        std::map<std::string, std::string> state;
        for (auto &entry : fs::recursive_directory_iterator(folder)) {
            std::string name = entry.path().lexically_relative(folder).string();
            if (entry.is_symlink())
                state[name] = "link to " + fs::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                state[name] = "folder";
            else {
                std::ifstream in(entry.path(), std::ios::binary);
                state[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
                state[name] += FormatMode(entry.path());
            }
        }
        return state;
    }
    static std::string FormatMode(const fs::path &path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        char text[16];
        std::snprintf(text, sizeof text, " (%03o)", static_cast<unsigned>(status.st_mode & 0777));
        return text;
    }

    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> Names(const fs::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
};

struct Condition {
    const char *what;
    // Makes the condition in the folder (as the ordinary user); the name written is "data.out".
    std::function<void(const fs::path &)> make;
    // Where a writer deliberately differs from a plain write: the rules said in README.md.
    bool documentDiffers, outputDiffers;
};

void WriteAs(const fs::path &path, const std::string &text, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

const Condition kConditions[] = {
    {"a writable file", [](const fs::path &d) { WriteAs(d / "data.out", "old\n", fs::perms(0640)); }, false, false},
    // A build output is replaced as the GNU linker and archiver replace theirs.
    {"a read-only file", [](const fs::path &d) { WriteAs(d / "data.out", "old\n", fs::perms(0444)); }, false, true},
    {"nothing yet", [](const fs::path &) {}, false, false},
    {"a dangling link", [](const fs::path &d) { fs::create_symlink("made.out", d / "data.out"); }, false, false},
    {"a chain of links to nothing",
     [](const fs::path &d) {
         fs::create_directories(d / "sub");
         fs::create_symlink("sub/second", d / "data.out");
         fs::create_symlink("../made.out", d / "sub" / "second");
     },
     false, false},
    {"a link to a read-only file",
     [](const fs::path &d) {
         WriteAs(d / "kept.out", "old\n", fs::perms(0444));
         fs::create_symlink("kept.out", d / "data.out");
     },
     false, true},
    {"a link to a file in a missing folder", [](const fs::path &d) { fs::create_symlink("no/such", d / "data.out"); },
     false, false},
    // A plain write would change the file in place; written beside and renamed over, it is
    // refused instead with the folder's reason, so a write cut short never leaves half a file.
    {"a writable file in a read-only folder",
     [](const fs::path &d) {
         WriteAs(d / "data.out", "old\n", fs::perms(0644));
         fs::permissions(d, fs::perms(0555));
     },
     true, true},
    {"nothing yet in a read-only folder", [](const fs::path &d) { fs::permissions(d, fs::perms(0555)); }, false,
     false},
    {"a link in a read-only folder to a writable file elsewhere",
     [](const fs::path &d) {
         fs::create_directories(d / "open");
         WriteAs(d / "open" / "kept.out", "old\n", fs::perms(0644));
         fs::create_directories(d / "locked");
         fs::create_symlink("../open/kept.out", d / "locked" / "data.out");
         fs::permissions(d / "locked", fs::perms(0555));
     },
     false, false},
};

TEST_F(ReplaceLikeAPlainWriteTest, EveryWriterAnswersAsAPlainWriteOrByItsRule) {
    int index = 0;
    for (const Condition &condition : kConditions) {
        const fs::path each = root / std::to_string(index++);
        for (ReplaceRule rule : {ReplaceRule::kDocument, ReplaceRule::kBuildOutput}) {
            const bool document = rule == ReplaceRule::kDocument;
            SCOPED_TRACE(std::string(condition.what) + (document ? ", a document" : ", a build output"));
            const fs::path plain = each / (std::string(document ? "d" : "o") + "plain");
            const fs::path replaced = each / (std::string(document ? "d" : "o") + "replaced");
            // The folder holding the name: "locked" where the condition makes one.
            auto name = [](const fs::path &folder) {
                if (fs::exists(fs::symlink_status(folder / "locked")))
                    return folder / "locked" / "data.out";
                return folder / "data.out";
            };
            for (const fs::path &folder : {plain, replaced}) {
                fs::create_directories(each);
                fs::permissions(each, fs::perms(0777));
                ASSERT_EQ(AsOrdinaryUser([&] {
                              fs::create_directories(folder);
                              condition.make(folder);
                              return 0;
                          }),
                          0);
            }
            const int plainStatus = AsOrdinaryUser([&] {
                int fd = ::open(name(plain).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0)
                    return errno;
                bool whole = ::write(fd, "new\n", 4) == 4;
                return ::close(fd) == 0 && whole ? 0 : 97;
            });
            const int replacedStatus = AsOrdinaryUser([&] {
                std::string why;
                ReplaceOutcome outcome = ReplaceFileContents(name(replaced).string(), "new\n", rule, &why);
                int error = errno;
                std::ofstream(each / "why.txt") << why;
                if (outcome == ReplaceOutcome::kReplaced)
                    return 0;
                // The reason is the system's own, and a folder's refusal says so.
                std::string expected = std::strerror(error);
                if (why.find(expected) == std::string::npos)
                    return 96;
                if (why.starts_with("the folder") != (error == EACCES && !fs::exists(name(replaced))) &&
                    why.starts_with("the folder") != condition.documentDiffers)
                    return 95;
                return error;
            });
            const std::string why = Read((each / "why.txt").string());
            const bool differs = document ? condition.documentDiffers : condition.outputDiffers;
            if (!differs) {
                EXPECT_EQ(replacedStatus, plainStatus) << std::strerror(replacedStatus) << " / " << why;
                EXPECT_EQ(State(replaced), State(plain));
            } else if (plainStatus == 0) {
                // Refused where a plain write goes in place: the folder's reason, the file unchanged.
                EXPECT_EQ(replacedStatus, EACCES);
                EXPECT_NE(why.find("the folder"), std::string::npos) << why;
                std::map<std::string, std::string> before = State(replaced);
                ASSERT_TRUE(before.contains("data.out"));
                EXPECT_EQ(before["data.out"], "file old\n (644)");
            } else {
                // A read-only output replaced, its permissions kept.
                EXPECT_EQ(plainStatus, EACCES);
                EXPECT_EQ(replacedStatus, 0);
                std::map<std::string, std::string> after = State(replaced);
                const std::string written = after.contains("kept.out") ? "kept.out" : "data.out";
                EXPECT_EQ(after[written], "file new\n (444)");
            }
        }
    }
}

// A file shared with other users: another user's file in a sticky folder (which only its owner may
// replace), in a folder all may write (where a new file would take the writer's owner and group),
// and the writer's own file of a group the writer is not in. The oracle is a plain write by the
// same user: the same answer, the same contents and mode, and the file keeps its owner and group.
// Needs two users: run as root, the files are made by root and written by the user nobody.
TEST_F(ReplaceLikeAPlainWriteTest, ASharedFileIsWrittenAsAPlainWriteKeepingItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of two users";
    struct Shared {
        const char *what;
        mode_t folder, file;
        uid_t owner;
        gid_t group;
    };
    const Shared cases[] = {
        {"another user's writable file in a sticky folder", 01777, 0666, 0, 0},
        {"another user's read-only file in a sticky folder", 01777, 0644, 0, 0},
        {"another user's writable file in a folder all may write", 0777, 0666, 0, 0},
        {"another user's read-only file in a folder all may write", 0777, 0644, 0, 0},
        {"the writer's own file of another group", 0777, 0664, 65534, 0},
        {"the writer's own file in a sticky folder", 01777, 0644, 65534, 65534},
    };
    auto owner = [](const fs::path &path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid);
    };
    int index = 0;
    for (const Shared &c : cases) {
        for (ReplaceRule rule : {ReplaceRule::kDocument, ReplaceRule::kBuildOutput}) {
            SCOPED_TRACE(std::string(c.what) + (rule == ReplaceRule::kDocument ? ", a document" : ", a build output"));
            const fs::path plain = root / ("p" + std::to_string(index)), replaced = root / ("r" + std::to_string(index));
            ++index;
            for (const fs::path &folder : {plain, replaced}) {
                fs::create_directories(folder);
                ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
                WriteAs(folder / "data.out", "old contents\n", fs::perms(0600));
                ASSERT_EQ(::chown((folder / "data.out").c_str(), c.owner, c.group), 0);
                ASSERT_EQ(::chmod((folder / "data.out").c_str(), c.file), 0);
            }
            const int plainStatus = AsOrdinaryUser([&] {
                int fd = ::open((plain / "data.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0)
                    return errno;
                bool whole = ::write(fd, "new\n", 4) == 4;
                return ::close(fd) == 0 && whole ? 0 : 97;
            });
            const int replacedStatus = AsOrdinaryUser([&] {
                std::string why;
                ReplaceOutcome outcome = ReplaceFileContents((replaced / "data.out").string(), "new\n", rule, &why);
                int error = errno;
                if (outcome == ReplaceOutcome::kReplaced)
                    return 0;
                return why.find(std::strerror(error)) == std::string::npos ? 96 : error;
            });
            EXPECT_EQ(replacedStatus, plainStatus) << std::strerror(replacedStatus);
            EXPECT_EQ(State(replaced), State(plain));
            EXPECT_EQ(owner(replaced / "data.out"), owner(plain / "data.out"));
        }
    }
}

// Root writing another user's file: the new file is given the old one's owner and group.
TEST_F(ReplaceLikeAPlainWriteTest, RootKeepsTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const fs::path name = root / "theirs.out";
    WriteAs(name, "old\n", fs::perms(0640));
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    ASSERT_EQ(ReplaceFileContents(name.string(), "new\n"), ReplaceOutcome::kReplaced);
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(name.string()), "new\n");
}

// The reason of a refused document is what a plain write says, and nothing is written.
TEST_F(ReplaceLikeAPlainWriteTest, AReadOnlyDocumentIsRefusedWithPermissionDenied) {
    const fs::path folder = root / "doc";
    EXPECT_EQ(AsOrdinaryUser([&] {
                  fs::create_directories(folder);
                  WriteAs(folder / "a.ses", "old\n", fs::perms(0444));
                  ReplacingFile file((folder / "a.ses").string());
                  if (file.IsOpen() || file.why() != "Permission denied" || errno != EACCES)
                      return 1;
                  std::string why;
                  if (ReplaceFileContents((folder / "a.ses").string(), "new\n", ReplaceRule::kDocument, &why) !=
                          ReplaceOutcome::kNotOpened ||
                      why != "it could not be opened for writing (Permission denied)")
                      return 2;
                  return 0;
              }),
              0);
    EXPECT_EQ(State(folder), (std::map<std::string, std::string>{{"a.ses", "file old\n (444)"}}));
}

// A writer killed at any point of a large write leaves the old file whole (or the new one, once it
// took the name), and no new file behind it once the next write of that name is done; killed while
// it writes, nothing at all. The child tells through a pipe how far it got, and is killed when it
// reaches a point drawn at random: never a wait on time.
TEST_F(ReplaceLikeAPlainWriteTest, AWriterKilledAnywhereLeavesTheOldFileWholeAndNothingBehind) {
    const fs::path folder = root / "kill";
    fs::create_directories(folder);
    const std::string name = (folder / "big.out").string();
    constexpr int kBlocks = 256;
    const std::string old(1000, 'o');
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 12; ++round) {
        // The last rounds stop it right before and after its commit.
        const int stop = round < 10 ? static_cast<int>(random() % kBlocks) : kBlocks + (round - 10);
        SCOPED_TRACE("killed at block " + std::to_string(stop));
        WriteAs(name, old, fs::perms(0644));
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            const std::string block(32 * 1024, 'n');
            ReplacingFile file(name);
            for (int i = 0; i <= kBlocks + 1; ++i) {
                char tick = 1;
                if (::write(progress[1], &tick, 1) != 1)
                    ::_exit(1);
                // Waits to be killed once it said it got here.
                if (i == stop) {
                    if (i < kBlocks)
                        std::fflush(file.file());
                    for (;;)
                        ::pause();
                }
                if (i < kBlocks)
                    std::fwrite(block.data(), 1, block.size(), file.file());
                else if (i == kBlocks && !file.Commit())
                    ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(progress[1]);
        char tick;
        for (int seen = 0; seen <= stop; ++seen) {
            ASSERT_EQ(::read(progress[0], &tick, 1), 1);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::map<std::string, std::string> state = State(folder);
        const std::string now = state["big.out"];
        EXPECT_TRUE(now == "file " + old + " (644)" ||
                    now == "file " + std::string(kBlocks * 32 * 1024, 'n') + " (644)")
            << "the file holds " << now.size() << " bytes";
        if (stop < kBlocks) {
            EXPECT_EQ(Names(folder), std::vector<std::string>{"big.out"});
        }
        // The next write clears whatever a writer killed before its rename left.
        EXPECT_EQ(ReplaceFileContents(name, "next\n"), ReplaceOutcome::kReplaced);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"big.out"});
        EXPECT_EQ(Read(name), "next\n");
    }
}

// Only new files no live writer holds are cleared: another writer's, still writing, stays.
TEST_F(ReplaceLikeAPlainWriteTest, StaleNewFilesAreClearedAndLiveOnesKept) {
    const fs::path folder = root / "stale";
    fs::create_directories(folder);
    const std::string name = (folder / "s.ses").string();
    WriteAs(folder / ".s.ses.Ab12Cd", "left by a killed writer", fs::perms(0600));
    WriteAs(folder / ".s.ses.Ab12C", "not of this writer's making", fs::perms(0600));
    WriteAs(folder / ".t.ses.Ab12Cd", "of another name", fs::perms(0600));
    ReplacingFile live(name);
    ASSERT_TRUE(live.IsOpen());
    ASSERT_TRUE(live.Close());
    ASSERT_TRUE(live.NameTemporary());
    const std::string liveName = fs::path(live.temporary()).filename().string();
    EXPECT_EQ(ReplaceFileContents(name, "other\n"), ReplaceOutcome::kReplaced);
    std::map<std::string, std::string> state = State(folder);
    EXPECT_FALSE(state.contains(".s.ses.Ab12Cd"));
    EXPECT_TRUE(state.contains(".s.ses.Ab12C"));
    EXPECT_TRUE(state.contains(".t.ses.Ab12Cd"));
    EXPECT_TRUE(state.contains(liveName));
    EXPECT_TRUE(live.Replace());
    EXPECT_FALSE(State(folder).contains(liveName));
}

} // namespace
