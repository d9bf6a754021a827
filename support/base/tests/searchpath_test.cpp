/*
 * Exercises the search directory table and the file opening built on it, using real files in a
 * temporary tree. The table, the current directory and QP44ROOT are shared by the whole process,
 * so the fixture resets them around each test. A test fills the table, directly or through
 * InitSearchPath, then opens a name and compares both the file's contents and the reported path.
 * That shows which place won: the name as given is tried first, then the directories in the order
 * they were added.
 */
#include "support/base/searchpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Entries() {
    // GetSearchDirectories must overwrite this, since the count sets the end of the range copied
    // below. Copying into strings keeps the result usable after the table changes.
    int count = -1;
    const char *const *entries = GetSearchDirectories(&count);
    return std::vector<std::string>(entries, entries + count);
}

std::string Contents(std::FILE *file) {
    std::string text;
    // An int is needed here: in a char, EOF could not be told from a valid byte. The caller still
    // has to close the file.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

// A temporary tree that becomes the current directory; the search table starts empty.
class SearchPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = fs::current_path();
        root = fs::temp_directory_path() / ("qp44-search-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::current_path(root / "work");
        ClearSearchDirectories();
    }
    // The current directory is restored before the tree is removed, because the process is
    // standing inside that tree.
    void TearDown() override {
        ClearSearchDirectories();
        fs::current_path(saved);
        fs::remove_all(root);
        unsetenv("QP44ROOT");
    }
    std::string Write(const fs::path &path, const std::string &text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test opens the file.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path saved, root;
};

} // namespace

TEST_F(SearchPathTest, InitSearchPathAddsTheRootDirectoriesInOrder) {
    setenv("QP44ROOT", (root / "inst").c_str(), 1);
    // This entry must be gone afterwards: InitSearchPath replaces the table instead of adding to
    // it.
    AddSearchDirectoryPath("/left/over");
    InitSearchPath();
    std::string base = (root / "inst").string();
    EXPECT_EQ(Entries(), (std::vector<std::string>{base + "/stdcfg", base + "/lib", base + "/include"}));

    // A trailing separator on the root does not double it.
    setenv("QP44ROOT", (base + "/").c_str(), 1);
    InitSearchPath();
    EXPECT_EQ(Entries().front(), base + "/stdcfg");

    for (const char *unset : {static_cast<const char *>(""), static_cast<const char *>(nullptr)}) {
        if (unset)
            setenv("QP44ROOT", unset, 1);
        else
            unsetenv("QP44ROOT");
        InitSearchPath();
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(GetRootDirectory(), nullptr);
    }
}

TEST_F(SearchPathTest, TheTableKeepsOneCopyOfEachTextUpToItsLimit) {
    std::string text = "/a/b";
    EXPECT_EQ(AddSearchDirectoryPath(text.c_str()), 1);
    EXPECT_EQ(AddSearchDirectoryPath("/c"), 2);
    // Re-adding returns 1 whatever the entry's position, as "/c", the second entry, shows below. A
    // new entry returns the new count, and a refusal returns 0.
    EXPECT_EQ(AddSearchDirectoryPath("/a/b"), 1); // already there: nothing added
    EXPECT_EQ(AddSearchDirectoryPath(nullptr), 0);
    text[1] = 'x'; // the table holds its own copy
    EXPECT_EQ(Entries(), (std::vector<std::string>{"/a/b", "/c"}));
    EXPECT_EQ(FindSearchDirectory("/a/b"), 1);
    // Entries are compared as plain text, so a trailing separator makes a different directory.
    EXPECT_EQ(FindSearchDirectory("/a/b/"), 0);
    EXPECT_EQ(FindSearchDirectory(nullptr), 0);

    // Two entries are already there, so the loop starts at 3 and ends with the table exactly full.
    // A new text is then refused, while one already present still succeeds.
    for (int i = 3; i <= kSearchDirectoryLimit; ++i)
        ASSERT_EQ(AddSearchDirectoryPath(("/d" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(AddSearchDirectoryPath("/one/more"), 0);
    EXPECT_EQ(FindSearchDirectory("/one/more"), 0);
    EXPECT_EQ(AddSearchDirectoryPath("/c"), 1);
    ClearSearchDirectories();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SearchPathTest, TheNameAsGivenWinsOverTheSearchDirectories) {
    Write(root / "work" / "cfg.in", "here");
    std::string found = Write(root / "dir1" / "cfg.in", "dir1");
    AddSearchDirectoryPath((root / "dir1").c_str());

    std::string path = "untouched";
    std::FILE *file = OpenOnSearchPath("cfg.in", "r", &path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Contents(file), "here");
    EXPECT_EQ(path, "cfg.in");
    std::fclose(file);

    fs::remove(root / "work" / "cfg.in");
    file = OpenOnSearchPath("cfg.in", "r", &path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Contents(file), "dir1");
    EXPECT_EQ(path, found);
    std::fclose(file);
}

TEST_F(SearchPathTest, DirectoriesAreNeverOpened) {
    // On Linux, fopen with "r" succeeds on a directory and only reading fails, so a non-null
    // stream alone would not show that a file was found.
    fs::create_directories(root / "dir1" / "cfg.in");
    std::string found = Write(root / "dir2" / "cfg.in", "dir2");
    AddSearchDirectoryPath((root / "dir1").c_str());
    AddSearchDirectoryPath((root / "dir2").c_str());

    // A directory in an earlier search directory is passed over.
    std::string path;
    std::FILE *file = OpenOnSearchPath("cfg.in", "r", &path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(path, found);
    std::fclose(file);

    // A name as given that is a directory gives none; the search directories are not tried.
    fs::create_directories(root / "work" / "cfg.in");
    EXPECT_EQ(OpenOnSearchPath("cfg.in", "r", &path), nullptr);
    EXPECT_EQ(OpenOnSearchPath(".", "r"), nullptr);
}

TEST_F(SearchPathTest, NothingFoundLeavesThePathAloneAndOverlongPathsAreSkipped) {
    // The directory plus the name plus 2 reaches the limit: that entry is not tried.
    const std::size_t length = kSearchPathSize - 2 - 7;
    std::string deep = root.string();
    // Adds 101 characters a round and stops with 101 to 201 left, so the last component gets 100
    // to 200 characters, within the usual 255 limit for one name.
    while (length - deep.size() > 201)
        deep += "/" + std::string(100, 'd');
    deep += "/" + std::string(length - deep.size() - 1, 'd');
    ASSERT_EQ(deep.size(), length);
    std::string path = "untouched";
    EXPECT_EQ(OpenInSearchDirectories("missing", "r", &path), nullptr);
    AddSearchDirectoryPath(deep.c_str());
    AddSearchDirectoryPath((root / "dir1").c_str());
    EXPECT_EQ(OpenOnSearchPath("missing", "r", &path), nullptr);
    EXPECT_EQ(path, "untouched");

    // One character shorter and the same name is found there.
    std::string shorter = deep.substr(0, deep.size() - 1);
    Write(fs::path(shorter) / "cfg.inx", "deep");
    // The overlong entry and the nonexistent dir1 stay ahead of this one, so the search has to
    // pass over both to reach it.
    AddSearchDirectoryPath(shorter.c_str());
    std::FILE *file = OpenOnSearchPath("cfg.inx", "r", &path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(path, shorter + "/cfg.inx");
    std::fclose(file);
    EXPECT_EQ(OpenOnSearchPath(nullptr, "r", &path), nullptr);
}
