/*
 * Checks the directory listing calls against what `ls -a` prints for the same directory. The
 * fixture builds a small tree in the temporary directory and makes it the working directory, so
 * that relative names resolve inside it. List runs a whole open, read and close cycle, Expected
 * builds the same Listing from `ls`, and ExpectSame compares the two. The remaining tests look at
 * the error number after a refused name and at how the first entry is handed out.
 */
#include "support/base/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The names `ls -a` gives for a directory.
std::set<std::string> ListedByLs(const fs::path &directory) {
    std::set<std::string> names;
    // The single quotes keep a path with blanks in it one word for the shell.
    std::string command = "ls -a '" + directory.string() + "'";
    std::FILE *pipe = popen(command.c_str(), "r");
    // An empty set cannot pass for a good listing, because ExpectSame also asks for "." and "..".
    if (!pipe)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string name = line;
        // fgets leaves the newline on the line, and with it no name would match.
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

struct Listing {
    std::string directory; // the full path less the name, the same for every entry
    std::set<std::string> names;
};

// Lists the name completely; an empty directory text when OpenDirectory gives none.
Listing List(const std::string &name) {
    Listing result;
    DirectoryListing *listing = OpenDirectory(name.c_str());
    if (!listing)
        return result;
    // `name` points into the `fullPath` buffer, so the range between the two pointers is the
    // directory part with its '/'. It can be taken before the first read because opening already
    // loads an entry.
    result.directory = std::string(listing->fullPath, listing->name);
    while (ReadDirectory(listing)) {
        EXPECT_EQ(std::string(listing->fullPath, listing->name), result.directory);
        // The set would silently swallow an entry delivered twice, so the result of the insertion
        // is checked.
        EXPECT_TRUE(result.names.insert(listing->name).second) << "twice: " << listing->name;
    }
    EXPECT_EQ(CloseDirectory(listing), 0);
    return result;
}

class DirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = fs::current_path();
        // The working directory is reported without symbolic links, so the base must be resolved
        // too or the full paths would differ. The process id keeps simultaneous runs apart.
        base = fs::canonical(fs::temp_directory_path()) / ("qp44-dir-" + std::to_string(::getpid()));
        fs::remove_all(base);
        // create_directories also makes the parents, so "sub" and ".hidden" exist before files are
        // written into them.
        for (const char *dir : {"sub/deeper", ".hidden/inside", "sub/x"})
            fs::create_directories(base / dir);
        for (const char *file : {"a.txt", "sub/b.c", ".hidden/.dotfile", "name with blank"})
            std::ofstream(base / file) << "x";
        fs::current_path(base);
    }
    void TearDown() override {
        // Leave the tree before it is removed; the next test also starts from the original
        // directory.
        fs::current_path(saved);
        fs::remove_all(base);
    }
    // The expectation for a directory of the tree: its path with a trailing '/' and ls's names.
    Listing Expected(const fs::path &directory) {
        // The root already ends in '/', so it stays "/", while "/tmp/d" becomes "/tmp/d/".
        std::string path = directory.string();
        return {path == "/" ? path : path + "/", ListedByLs(directory)};
    }
    fs::path saved, base;
};

void ExpectSame(const Listing &actual, const Listing &expected, const std::string &name) {
    EXPECT_EQ(actual.directory, expected.directory) << name;
    EXPECT_EQ(actual.names, expected.names) << name;
    EXPECT_TRUE(actual.names.count(".") && actual.names.count("..")) << name;
}

} // namespace

TEST_F(DirectoryTest, ListsWhatLsListsForEachSpellingOfTheName) {
    // With base "/tmp/d" this becomes "\tmp\d", to show that both separators are accepted.
    std::string backslashed = base.string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case {
        std::string name;
        fs::path directory;
    } cases[] = {
        {base.string(), base},
        {"", base},
        {".", base},
        {"sub", base / "sub"},
        {"sub//deeper/", base / "sub/deeper"},
        {"sub\\deeper", base / "sub/deeper"},
        {"./sub/../sub/./x", base / "sub/x"},
        {"sub/deeper/...", base}, // three dots: two levels up
        {".hidden", base / ".hidden"},
        {"\\..\\" + backslashed.substr(1), base}, // leading steps up from the root are dropped
        {"/../.." + base.string(), base},
        {backslashed + "\\sub", base / "sub"},
    };
    for (const Case &c : cases)
        ExpectSame(List(c.name), Expected(c.directory), c.name);
}

TEST_F(DirectoryTest, FromTheRootStepsUpStayInTheRoot) {
    fs::current_path("/");
    for (const char *name : {"..", ".", "...", "../..", "\\.."})
        ExpectSame(List(name), Expected("/"), name);
    // relative_path drops the leading '/', so "/tmp/d" becomes "tmp/d", which names the base again
    // when the working directory is the root.
    std::string relative = base.relative_path().string();
    ExpectSame(List(relative), Expected(base), relative);
    ExpectSame(List("../" + relative), Expected(base), "../" + relative);
}

TEST_F(DirectoryTest, FailuresSetTheErrorNumber) {
    // In the last case neither component has PATH_MAX characters, but two halves and two slashes
    // together exceed it.
    struct Case {
        std::string name;
        int error;
    } cases[] = {
        {"missing", ENOENT},
        {"a.txt", ENOENT}, // a file is no directory
        {std::string(PATH_MAX, 'n'), ENAMETOOLONG},
        {"/" + std::string(PATH_MAX / 2, 'x') + "/" + std::string(PATH_MAX / 2, 'y'), ENAMETOOLONG},
    };
    for (const Case &c : cases) {
        // A successful call need not reset errno, so a value from the previous case could
        // otherwise pass for this one's.
        errno = 0;
        EXPECT_EQ(OpenDirectory(c.name.c_str()), nullptr) << c.name.substr(0, 20);
        EXPECT_EQ(errno, c.error) << c.name.substr(0, 20);
    }
    errno = 0;
    EXPECT_EQ(OpenDirectory(nullptr), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DirectoryTest, TheFirstEntryIsHandedOutOnceAndTheFullPathNamesIt) {
    DirectoryListing *listing = OpenDirectory("sub/deeper");
    ASSERT_NE(listing, nullptr);
    // Copied, because reading on changes the name inside the same listing object.
    std::string first = listing->name;
    // The first read returns the entry that opening loaded, without moving on; the count below
    // therefore starts at 1.
    ASSERT_EQ(ReadDirectory(listing), listing);
    EXPECT_EQ(listing->name, first);
    int entries = 1;
    while (ReadDirectory(listing)) {
        EXPECT_NE(listing->name, first);
        EXPECT_EQ(std::string(listing->fullPath), (base / "sub/deeper").string() + "/" + listing->name);
        ++entries;
    }
    EXPECT_EQ(entries, 2); // "." and ".."
    // Reading again after the end keeps giving null.
    EXPECT_EQ(ReadDirectory(listing), nullptr);
    CloseDirectory(listing);
}
