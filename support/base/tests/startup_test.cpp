#include "support/base/startup.h"

#include "support/base/stringops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The home directory is made once per process, so the tree and HOME are set up before any test
// runs. The home directory's name holds a blank and a ';', which a bare include line would split.
class StartupTree : public ::testing::Environment {
  public:
    void SetUp() override {
        base = fs::temp_directory_path() / ("qp44-startup-" + std::to_string(::getpid()));
        fs::remove_all(base);
        home = base / "my home;x";
        fs::create_directories(home);
        fs::create_directories(base / "root");
        fs::create_directories(base / "work");
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(base); }
    static inline fs::path base, home;
};
[[maybe_unused]] ::testing::Environment *const startupTree =
    ::testing::AddGlobalTestEnvironment(new StartupTree);

std::optional<std::string> Take(char *text) {
    if (!text)
        return std::nullopt;
    std::string result = text;
    std::free(text);
    return result;
}

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = fs::current_path();
        fs::current_path(StartupTree::base / "work");
        setenv("QP44ROOT", root.c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(saved);
        for (const fs::path &dir : {root, home, StartupTree::base / "work"})
            for (const auto &entry : fs::directory_iterator(dir))
                fs::remove_all(entry.path());
        unsetenv("QP44ROOT");
    }
    static void Touch(const fs::path &path) { std::ofstream(path) << "# start-up\n"; }
    fs::path saved;
    fs::path root = StartupTree::base / "root";
    fs::path home = StartupTree::home;
    std::string homeLine = "include \"" + (StartupTree::home / "qp44.rc").string() + "\"\n";
};

} // namespace

TEST_F(StartupTest, HomeDirectoryComesFromHome) {
    ASSERT_NE(GetHomeDirectory(), nullptr);
    EXPECT_EQ(GetHomeDirectory(), home.string());
    EXPECT_EQ(GetHomeDirectory(), GetHomeDirectory()); // the same text each time
}

TEST_F(StartupTest, RootStartupScript) {
    EXPECT_EQ(Take(RootStartupScript()), std::nullopt);
    fs::create_directories(root / "qp44rc"); // a directory is not a start-up file
    EXPECT_EQ(Take(RootStartupScript()), std::nullopt);
    fs::remove(root / "qp44rc");
    Touch(root / "qp44rc");
    EXPECT_EQ(Take(RootStartupScript()), "include " + (root / "qp44rc").string() + "\n");
    unsetenv("QP44ROOT");
    Touch("qp44rc"); // without a root the current directory is not consulted
    EXPECT_EQ(Take(RootStartupScript()), std::nullopt);
}

TEST_F(StartupTest, UserStartupScriptHomeThenCurrentDirectory) {
    EXPECT_EQ(Take(UserStartupScript()), std::nullopt);
    Touch("qp44.rc");
    EXPECT_EQ(Take(UserStartupScript()), "include qp44.rc\n");
    Touch(home / "qp44.rc");
    EXPECT_EQ(Take(UserStartupScript()), homeLine + "include qp44.rc\n");
    fs::remove("qp44.rc");
    EXPECT_EQ(Take(UserStartupScript()), homeLine);
}

TEST_F(StartupTest, StartupScriptRootThenHome) {
    EXPECT_EQ(Take(StartupScript("qp44parm.def")), std::nullopt);
    Touch("qp44parm.def"); // the current directory is not one of its places
    EXPECT_EQ(Take(StartupScript("qp44parm.def")), std::nullopt);
    Touch(home / "qp44parm.def");
    std::string homeDefaults = "include \"" + (home / "qp44parm.def").string() + "\"\n";
    EXPECT_EQ(Take(StartupScript("qp44parm.def")), homeDefaults);
    Touch(root / "qp44parm.def");
    EXPECT_EQ(Take(StartupScript("qp44parm.def")),
              "include " + (root / "qp44parm.def").string() + "\n" + homeDefaults);
}

TEST_F(StartupTest, IncludeLineIfExistsAppendsOneLine) {
    Touch(root / "a.cfg");
    std::string text = "first\n";
    std::string line = "include " + (root / "a.cfg").string() + "\n";
    EXPECT_EQ(IncludeLineIfExists((root.string() + "/").c_str(), "a.cfg", text), line.size());
    EXPECT_EQ(text, "first\n" + line);
    EXPECT_EQ(IncludeLineIfExists(root.c_str(), "missing.cfg", text), 0u);
    EXPECT_EQ(IncludeLineIfExists("", "a.cfg", text), 0u);
    EXPECT_EQ(text, "first\n" + line);
}

// A named pipe where a start-up file is looked for is not opened to see whether it is there (the
// start would wait for a writer for ever): its include line is made, and the include refuses it with
// the reason.
TEST_F(StartupTest, ANamedPipeIsLookedAtNotOpened) {
    ASSERT_EQ(::mkfifo((home / "qp44.rc").c_str(), 0600), 0);
    std::string text;
    std::size_t appended = IncludeLineIfExists(home.c_str(), "qp44.rc", text);
    EXPECT_EQ(appended, text.size());
    EXPECT_EQ(text, "include " + QuoteCommandWord((home / "qp44.rc").string()) + "\n");
}

TEST(QuoteCommandWordTest, BareOnlyWhenTheWordCannotSplit) {
    struct Case {
        const char *word;
        const char *expected;
    } cases[] = {
        {"/opt/qp44/stdcfg/qp44rc", "/opt/qp44/stdcfg/qp44rc"},
        {"a-b_c+d~e:f@g%h=i.j", "a-b_c+d~e:f@g%h=i.j"},
        {"my home;x/qp44.rc", "\"my home;x/qp44.rc\""},
        {"tab\there", "\"tab\\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"<x>", "\"<x>\""},
        {"$HOME#1,(a){b}", "\"$HOME\\0431,(a){b}\""},
        {"a##b", "\"a\\043\\043b\""},
        {"bell\x01\x7f", "\"bell\\001\\177\""},
        {"line\nbreak\r", "\"line\\nbreak\\r\""},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteCommandWord(c.word), c.expected) << c.word;
}
