#include "support/base/replacefile.h"

#include <gtest/gtest.h>

#include "tests/tools/filesizelimit.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <fstream>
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
        {"a directory of that name", (dir / "sub").string(), "x", 0, ReplaceOutcome::kNotPutInPlace},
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

} // namespace
