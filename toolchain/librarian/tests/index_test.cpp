/*
 * Checks the library builder at two levels: index ordering, duplicate reports, entry sizes and
 * default names by direct calls, and whole command lines by their exit status and the bytes they
 * write. For the latter, the fixture renders object files from text descriptions into a scratch
 * directory, makes it the working directory and hands each command line to a new Librarian. The
 * written library is then decoded again record by record, so its structure is checked along with
 * its contents. The separating, extracting and replacing tests add two prebuilt libraries and an
 * empty directory. Since the working directory is shared state, tests that step into that
 * directory must reach the inputs through "../".
 */
#include "toolchain/librarian/librarian.h"

#include "tests/tools/zobjgen/zobjgen.h"
#include "toolchain/zobj/zobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using zobjgen::Bytes;

namespace {

// Fields that are not passed keep the defaults of IndexEntry, so two entries made with equal
// arguments differ in nothing the order could look at.
IndexEntry Entry(std::string name, bool origin = false, std::int32_t isa = 0, std::int32_t mode = 0) {
    IndexEntry e;
    e.name = std::move(name);
    e.origin = origin;
    e.isa = isa;
    e.mode = mode;
    return e;
}

TEST(IndexOrder, TheComparisonRules) {
    struct Case {
        IndexEntry a, b;
        int sign; // of compare(a, b)
    } cases[] = {
        {Entry("z", true), Entry("a"), -1},                              // origin entries first
        {Entry("ab"), Entry("abc"), -1},                                 // a prefix first
        {Entry("B"), Entry("a"), -1},                                    // bytes, not letters
        {Entry("\xe9"), Entry("z"), 1},                                  // bytes as unsigned values
        {Entry("x", false, 0, 0x800), Entry("x", false, 0xFF), -1},      // mode bit 0x800 before more bits
        {Entry("x", false, 0x3), Entry("x", false, 0x4), -1},            // more 1 bits first
        {Entry("x", false, 0x2), Entry("x", false, 0x1), -1},            // the larger instruction-set word
        {Entry("x", false, -2, 0), Entry("x", false, 0x7FFFFFFF, 0), 1}, // compared as signed
        {Entry("x", false, 1, 2), Entry("x", false, 1, 4), 1},           // then the larger mode word
        {Entry("x", false, 1, 2), Entry("x", false, 1, 2), 0},
    };
    // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1 first: a
    // result of -7 gives 0 - 1 = -1. Swapping the arguments has to flip the sign, since a sort
    // needs an antisymmetric comparison.
    for (const Case &c : cases) {
        int r = compareindexentries(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.name << " vs " << c.b.name;
        int back = compareindexentries(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b.name << " vs " << c.a.name;
    }
    // Same attribute bits counted: {0x1, 0x1} against {0x3, 0}: 2 bits each, then 1 < 3 by the
    // instruction-set word.
    EXPECT_GT(compareindexentries(Entry("x", false, 0x1, 0x1), Entry("x", false, 0x3, 0)), 0);
}

// One exported symbol in a duplicate test, laid out so that a row can stop after the fields it
// needs. A row such as {"s", 0, true, 5, 1, "m"} is symbol s of file 0, with a COM symbol in that
// file, specific value 5, its own id 1 and origin m.
struct Dup {
    const char *name;
    int file;
    bool common = false;
    std::int64_t specific = -1;
    std::int32_t id = 0;
    const char *moduleorigin = "";
};

// Runs the sort for its reports alone and drops the sorted entries. The file numbers index the
// three names given to the sort, so they must stay within 0 to 2. Reports are kept in the order
// they arrive and carry the file of the entry they are about, which lets a test see which side of
// a pair was blamed.
std::vector<std::string> Duplicates(const std::vector<Dup> &dups) {
    std::vector<IndexEntry> entries;
    for (const Dup &d : dups) {
        IndexEntry e = Entry(d.name);
        e.file = d.file;
        e.common = d.common;
        e.specific = d.specific;
        e.id = d.id;
        e.moduleorigin = d.moduleorigin;
        entries.push_back(e);
    }
    std::vector<std::string> reports;
    sortindexentries(entries, {"f0", "f1", "f2"}, [&](const IndexEntry &about, const std::string &message) {
        reports.push_back("f" + std::to_string(about.file) + ": " + message);
    });
    return reports;
}

TEST(IndexOrder, DuplicatesAreReportedOncePerPair) {
    // Ids are local to a file, so equal targets can have different numbers: specific 5 in f0 and 6
    // in f1 both lead to an entry named "target", and the two s entries count as duplicates. In
    // the next row the targets agree as well, but the origins m and n differ, so s is not reported
    // and only tgt is.
    struct Case {
        const char *what;
        std::vector<Dup> entries;
        std::vector<std::string> reports;
    } cases[] = {
        {"two files", {{"s", 0}, {"s", 1}}, {"f0: Bad format: symbol s also exported by f1"}},
        {"the earlier file had a COM symbol", {{"s", 0, true}, {"s", 1}}, {}},
        {"only the later file had one",
         {{"s", 0}, {"s", 1, true}},
         {"f0: Bad format: symbol s also exported by f1"}},
        {"one file", {{"s", 1}, {"s", 1}}, {"f1: Bad format: multiply exported symbol s"}},
        {"three of one name: the second pair starts at a reported entry",
         {{"s", 0}, {"s", 1}, {"s", 2}},
         {"f0: Bad format: symbol s also exported by f1"}},
        {"different names", {{"s", 0}, {"t", 1}}, {}},
        // Specific values refer to the entries with those ids in the same file.
        {"same specific target and origin, even with COM",
         {{"s", 0, true, 5, 1, "m"},
          {"s", 1, false, 6, 1, "m"},
          {"target", 0, false, -1, 5},
          {"target", 1, false, -1, 6}},
         {"f0: Bad format: symbol s also exported by f1",
          "f0: Bad format: symbol target also exported by f1"}},
        {"different origins clear the marks",
         {{"s", 0, false, 5, 1, "m"},
          {"s", 1, false, 6, 1, "n"},
          {"tgt", 0, false, -1, 5},
          {"tgt", 1, false, -1, 6}},
         {"f0: Bad format: symbol tgt also exported by f1"}},
        {"a specific target not found", {{"s", 0, false, 9, 1}, {"s", 1, false, 9, 1}}, {}},
        {"only one specific",
         {{"s", 0, false, 9, 1}, {"s", 1}},
         {"f0: Bad format: symbol s also exported by f1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Duplicates(c.entries), c.reports) << c.what;
}

TEST(IndexOrder, EntrySizesCountEveryField) {
    // The values are picked to need more than one byte: 300 takes 3 bytes and 0x100000 takes 5,
    // while small ones such as mode 2 take 1. The last 4 bytes of the sum are the fixed-size
    // offset word.
    IndexEntry e = Entry(std::string(300, 'n'), false, 0x100000, 2);
    e.language = 4;
    sizeindexentry(e);
    // name length 2 bytes... : 3 (300) + 1 (mode) + 1 (language) + 5 (isa) + 1 (descriptor 0) + 300 + 4
    EXPECT_EQ(e.bodysize, 3 + 1 + 1 + 5 + 1 + 300 + 4);
    // The body is 315 bytes here, so its own length takes 3 bytes as well; with 1 byte for the tag
    // the record comes to 319.
    EXPECT_EQ(e.recordsize, 3 + 1 + e.bodysize);
    e.descriptor = "abc";
    // The sizes are stored in the entry, so a changed field only counts after another call. Three
    // descriptor characters add 3 bytes, and their length still fits the 1 byte that the empty
    // descriptor used, giving 318.
    sizeindexentry(e);
    EXPECT_EQ(e.bodysize, 3 + 1 + 1 + 5 + 1 + 3 + 300 + 4);
}

TEST(DefaultName, TheFirstInputWithoutDirectoryAndSuffix) {
    // The name starts after the last of '/', '\\', ':' or ']', and only the last suffix is
    // exchanged, so "d:x.y.zob" keeps its inner dot. A dot at the very start opens no suffix,
    // which is why ".zob" gains ".lib" instead of losing its whole name. An input that ends in a
    // separator has no name to offer and gives an empty one.
    const std::pair<const char *, const char *> cases[] = {
        {"foo.zob", "foo.lib"},      {"dir/bar.zob", "bar.lib"},
        {"dir\\bar.zob", "bar.lib"}, {"d:x.y.zob", "x.y.lib"},
        {"[v]w.zob", "w.lib"},       {"plain", "plain.lib"},
        {".zob", ".zob.lib"},        {"dir/", ""},
    };
    for (auto [input, name] : cases)
        EXPECT_EQ(defaultlibraryname(input), name) << input;
}

// --- Whole runs over fixtures made from the zobjgen descriptions of tests/fixtures.

Bytes ReadFile(const fs::path &path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty vector and no error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An index entry as read back from a library. The fields follow their order in the record body,
// which is also the order in which Index has to read them.
struct Decoded {
    std::uint32_t offset;
    std::int32_t isa, mode, language;
    std::string descriptor, name;
};

class LibraryRun : public ::testing::Test {
  protected:
    // Builds a fresh scratch directory for each test and moves into it, so the tests can use bare
    // file names.
    void SetUp() override {
        const char *source = std::getenv("QP44_TEST_SRC");
        ASSERT_NE(source, nullptr);
        fixtures = fs::path(source) / "toolchain/librarian/tests/fixtures";
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("qp44-librarian-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The old directory has to be noted before the change, as TearDown returns to it.
        saved = fs::current_path();
        fs::current_path(dir);
        // Settings from the caller's environment must not reach the runs, or results would depend
        // on the machine.
        unsetenv("QP44LIBRARG");
        unsetenv("QP44ROOT");
        for (const auto &entry : fs::directory_iterator(fixtures)) {
            // The stem drops only the last suffix, so a description called a.zob plus one further
            // suffix is rendered into a file called a.zob.
            Bytes bytes = zobjgen::Generator(fixtures.string()).Render(Text(entry.path()));
            std::ofstream(entry.path().stem(), std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
    void TearDown() override {
        // Leave the directory before deleting it; otherwise the process would stand in a directory
        // that no longer exists, and the next SetUp could not ask for its current path.
        fs::current_path(saved);
        fs::remove_all(dir);
    }
    static std::string Text(const fs::path &path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Takes the words by value because the program name is put in front of them, which must not
    // show in the caller's list. Each run gets a new Librarian, so nothing held in the object
    // carries over from one run to the next.
    int Run(std::vector<const char *> words) {
        words.insert(words.begin(), "qp44libr");
        Librarian librarian;
        return librarian.Run(static_cast<int>(words.size()), words.data());
    }
    // The index of a library; members receives the bytes after LIB_INDEX_END.
    std::vector<Decoded> Index(const fs::path &library, Bytes *members = nullptr) {
        // Decodes a library and checks its frame on the way: a file header, the index start, the
        // entries, then an empty index end.
        Bytes file = ReadFile(library);
        std::vector<zobjgen::RecordView> records = zobjgen::ReadRecords(file);
        std::vector<Decoded> entries;
        EXPECT_GE(records.size(), 3u);
        EXPECT_TRUE(records[0].tag == LINKABLE || records[0].tag == LINKED_UNIT);
        EXPECT_EQ(records[1].tag, LIB_INDEX_START);
        // Records 0 and 1 are the header and the index start; the loop stops at the first record
        // that is not an entry, which then has to be the index end.
        std::size_t i = 2;
        for (; i < records.size() && records[i].tag == INDEX_ENTRY; ++i) {
            zobjgen::BodyReader body(records[i].body);
            Decoded d;
            d.offset = body.Word();
            d.isa = body.Int();
            d.mode = body.Int();
            d.language = body.Int();
            d.descriptor = body.String();
            d.name = body.String();
            EXPECT_TRUE(body.AtEnd()) << d.name; // the body length matches the fields
            entries.push_back(d);
        }
        EXPECT_EQ(records[i].tag, LIB_INDEX_END);
        EXPECT_TRUE(records[i].body.empty());
        if (members) {
            // The members start at the record after the index end. With no such record the start
            // is the end of the file, and the members come out empty.
            std::size_t start = i + 1 < records.size() ? records[i + 1].offset : file.size();
            members->assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
        }
        // Every offset points at a top-level START_MODULE marked "1st" or "".
        for (const Decoded &d : entries) {
            bool found = false;
            for (const zobjgen::RecordView &r : records) {
                if (r.offset != d.offset)
                    continue;
                found = r.tag == START_MODULE;
                zobjgen::BodyReader body(r.body);
                // Each read moves the reader on, so the three integers must be consumed before the
                // string that holds the mark can be read.
                body.Int(), body.Int(), body.Int();
                std::string mark = body.String();
                EXPECT_TRUE(mark == "1st" || mark.empty()) << d.name;
            }
            EXPECT_TRUE(found) << d.name << " at " << d.offset;
        }
        return entries;
    }
    // Keeps the order of the index, so comparing the result with a list checks the sorting as well
    // as the set of names.
    static std::vector<std::string> Names(const std::vector<Decoded> &entries) {
        std::vector<std::string> names;
        for (const Decoded &d : entries)
            names.push_back(d.name);
        return names;
    }
    fs::path fixtures, dir, saved;
};

TEST_F(LibraryRun, ObjectsBecomeOneLibraryWithASortedIndex) {
    // Without -O the output is named after the first input, so a.zob gives a.lib.
    ASSERT_EQ(Run({"a.zob", "b.zob"}), 0);
    Bytes members;
    std::vector<Decoded> index = Index(dir / "a.lib", &members);
    // Weak, imported and undefined names are left out; "Sub" modules point at their "1st" module.
    EXPECT_EQ(Names(index), (std::vector<std::string>{"_origin", "data", "ma", "main", "table"}));
    // The members must be the input files byte for byte, joined in command-line order; only the
    // index in front of them is new.
    Bytes expected = ReadFile("a.zob"), b = ReadFile("b.zob");
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(members, expected);
    EXPECT_EQ(index[2].isa, 0x100003); // from b.zob's module
    // "data" and "table" of the "Sub" module point at the "1st" module, as "main" does.
    EXPECT_EQ(index[1].offset, index[3].offset);
    EXPECT_EQ(index[4].offset, index[3].offset);
    // The module of ma lies in b.zob, which is copied behind a.zob. Offsets thus follow the order
    // of the inputs, while the entries follow the order of the names.
    EXPECT_LT(index[1].offset, index[2].offset);
}

TEST_F(LibraryRun, ALibraryInputIsIndexedAnew) {
    ASSERT_EQ(Run({"-O", "my.lib", "a.zob", "old.lib"}), 0);
    Bytes members, oldmembers;
    std::vector<Decoded> index = Index(dir / "my.lib", &members);
    // This strips the header and index of old.lib, so the comparison below proves that just its
    // members are copied and no old index ends up inside the new library.
    Index(dir / "old.lib", &oldmembers);
    // By its bytes "libentry" would come after "data"; it leads because the origin flag outranks
    // the name.
    EXPECT_EQ(Names(index), (std::vector<std::string>{"libentry", "data", "main", "table"}));
    Bytes expected = ReadFile("a.zob");
    expected.insert(expected.end(), oldmembers.begin(), oldmembers.end());
    EXPECT_EQ(members, expected);
}

TEST_F(LibraryRun, AnOutputThatIsAlsoAnInputIsReplacedWholeOrNotAtAll) {
    ASSERT_EQ(Run({"-O", "mylib.lib", "a.zob"}), 0);
    // With no -O the default name of this run is mylib.lib again, so the output is also the first
    // input and must be fully read before it is replaced.
    ASSERT_EQ(Run({"mylib.lib", "b.zob"}), 0);
    EXPECT_EQ(Names(Index(dir / "mylib.lib")),
              (std::vector<std::string>{"_origin", "data", "ma", "main", "table"}));
    fs::permissions("mylib.lib", fs::perms(0640));
    Bytes before = ReadFile("mylib.lib");
    std::ofstream("text.zob") << "not an object\n";
    // The second input fails after the library itself was accepted, so the old library has to
    // survive a run that had already begun.
    EXPECT_EQ(Run({"mylib.lib", "text.zob"}), 1);
    EXPECT_EQ(ReadFile("mylib.lib"), before);
    ASSERT_EQ(Run({"mylib.lib", "occ.zob"}), 0);
    // A replacement written as a new file would start with default permissions; the mode of the
    // old library has to be carried over.
    EXPECT_EQ(fs::status("mylib.lib").permissions() & fs::perms::all, fs::perms(0640));
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir))
        ++files;
    // The two files beyond the rendered fixtures are mylib.lib and text.zob. A larger count would
    // mean that a run left a working file behind, the failed one included.
    EXPECT_EQ(files, static_cast<int>(std::distance(fs::directory_iterator(fixtures), {})) + 2);
}

TEST_F(LibraryRun, IndirectFilesNameTheSameInputs) {
    ASSERT_EQ(Run({"a.zob", "b.zob"}), 0);
    // Moving the first result away makes sure that the a.lib compared below was written by the
    // second run.
    fs::rename("a.lib", "direct.lib");
    // The blank and the semicolon show that the argument of -F is taken whole as one file name.
    std::ofstream("list; x.cmd") << "file a.zob b.zob\n";
    ASSERT_EQ(Run({"-F", "list; x.cmd"}), 0);
    EXPECT_EQ(ReadFile("a.lib"), ReadFile("direct.lib"));
    std::ofstream("opts.cmd") << "options -o other.lib -i\nfile a.zob\n";
    // The output name and one input come from the indirect file and the other input from the
    // command line; both sources have to add up to the same index as the direct run.
    ASSERT_EQ(Run({"-F", "opts.cmd", "b.zob"}), 0);
    EXPECT_EQ(Names(Index("other.lib")), Names(Index("direct.lib")));
}

TEST_F(LibraryRun, DescriptorsAndTheNoDescriptorsOption) {
    ASSERT_EQ(Run({"occ.zob"}), 0);
    std::vector<Decoded> index = Index("occ.lib");
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].name, "ordinary");
    // The length is given because the text contains a zero byte; without it the string would end
    // after its first character.
    EXPECT_EQ(index[0].descriptor, std::string("\x04\x00\x41\x42", 4));
    EXPECT_EQ(index[1].descriptor, std::string("\xff\x00\x00", 3));
    // The option blanks the descriptor and language of the ordinary entry, but the second entry
    // keeps both, so the option is not applied to everything alike. An option may also stand
    // before or after the input.
    ASSERT_EQ(Run({"-ZND", "occ.zob", "-O", "znd.lib"}), 0);
    index = Index("znd.lib");
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].descriptor, "");
    EXPECT_EQ(index[0].language, NOT_KNOWN);
    EXPECT_EQ(index[1].descriptor, std::string("\xff\x00\x00", 3));
    EXPECT_EQ(index[1].language, OCCAM);
}

TEST_F(LibraryRun, FailuresEndWithStatusOneAndNoOutput) {
    EXPECT_EQ(Run({"none.zob"}), 1);
    EXPECT_FALSE(fs::exists("none.lib"));
    // Each input is acceptable in kind by itself, but object files and linked units cannot share
    // one library.
    EXPECT_EQ(Run({"a.zob", "u.lku"}), 1);
    EXPECT_FALSE(fs::exists("a.lib"));
    EXPECT_EQ(Run({"missing.zob"}), 1);
    std::ofstream("bad.cmd") << "file a.zob\nif (\n";
    EXPECT_EQ(Run({"-F", "bad.cmd", "b.zob", "-O", "partial.lib"}), 1); // the library is written, yet
    EXPECT_TRUE(fs::exists("partial.lib"));                             // the run is no success
}

} // namespace

namespace {

// --- Separating, extracting and replacing.

class ModuleRun : public LibraryRun {
  protected:
    void SetUp() override {
        // The base must run first: it creates the object files and the working directory that the
        // runs below rely on.
        LibraryRun::SetUp();
        ASSERT_EQ(Run({"-O", "three.lib", "one.zob", "two.zob", "three.zob"}), 0);
        ASSERT_EQ(Run({"-O", "parts.lib", "half1.zob", "half2.zob"}), 0);
        fs::create_directory("out");
    }
    // Joins files in the order given, which is how members are expected to lie in a library. Names
    // are relative to the current directory, so callers inside "out" pass "../" names.
    static Bytes Cat(std::initializer_list<const char *> files) {
        Bytes all;
        for (const char *f : files) {
            Bytes b = ReadFile(f);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }
    // Directory iteration has no fixed order, hence the sort. Subdirectories are listed too, so
    // "out" counts as one name.
    std::vector<std::string> Listing(const fs::path &directory) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ModuleRun, SeparatingWritesEveryObjectBack) {
    fs::current_path("out");
    std::ofstream("one.zo2") << "kept";
    ASSERT_EQ(Run({"-X", "../three.lib"}), 0);
    // Named after the origins' last components, ".zo2" for the C2 and ".zo1" for the C1 attributes;
    // "one.zo2" existed, so that group went to the first free backup name.
    EXPECT_EQ(Listing("."), (std::vector<std::string>{"escape.zo2", "one.zo2", "one1.zo2", "two.zo1"}));
    EXPECT_EQ(ReadFile("one1.zo2"), ReadFile("../one.zob"));
    EXPECT_EQ(ReadFile("two.zo1"), ReadFile("../two.zob"));
    EXPECT_EQ(ReadFile("escape.zo2"), ReadFile("../three.zob"));
    EXPECT_EQ(ReadFile("one.zo2"), (Bytes{'k', 'e', 'p', 't'}));
    // Two consecutive objects of one source and core are one group.
    ASSERT_EQ(Run({"-X", "../parts.lib"}), 0);
    EXPECT_EQ(ReadFile("part.zo2"), Cat({"../half1.zob", "../half2.zob"}));
}

TEST_F(ModuleRun, ExtractingWritesOnlyTheObjectsThatExportTheSymbol) {
    fs::current_path("out");
    // The symbol is attached to the option without a blank. Two of the three members are selected,
    // and each goes to a file named after its origin.
    ASSERT_EQ(Run({"-EXsym", "../three.lib"}), 0);
    EXPECT_EQ(Listing("."), (std::vector<std::string>{"escape.zo2", "one.zo2"}));
    fs::remove("one.zo2");
    fs::remove("escape.zo2");
    std::ofstream("first.zob") << "replaced";
    // The name after -O applies to the first extracted object only; the second still takes its own
    // name. Unlike separating, which avoids existing files, a named output is overwritten.
    ASSERT_EQ(Run({"-EXsym", "-O", "first.zob", "../three.lib"}), 0);
    EXPECT_EQ(Listing("."), (std::vector<std::string>{"escape.zo2", "first.zob"}));
    EXPECT_EQ(ReadFile("first.zob"), ReadFile("../one.zob"));
    // A symbol that no member exports is not an error: the run succeeds and the directory still
    // holds the two files from before.
    ASSERT_EQ(Run({"-EXnothing", "../three.lib"}), 0);
    EXPECT_EQ(Listing(".").size(), 2u);
}

TEST_F(ModuleRun, ReplacingSplicesTheNewObjectIntoTheLibrary) {
    fs::copy_file("three.lib", "big.lib");
    // Files of the user with names that look like working files must not be touched by a
    // replacement.
    std::ofstream("Old.lib") << "user's";
    std::ofstream("tempout.lib") << "user's";
    // With -O the result goes elsewhere and big.lib stays as it was. The new object takes the
    // position of the one it replaces, the first, and is not appended at the end.
    ASSERT_EQ(Run({"-O", "out.lib", "big.lib", "new.zob", "-Rsym"}), 0);
    EXPECT_EQ(ReadFile("big.lib"), ReadFile("three.lib"));
    Bytes members;
    EXPECT_EQ(Names(Index("out.lib", &members)),
              (std::vector<std::string>{"new_a", "sym", "sym1", "three_a", "two_a"}));
    EXPECT_EQ(members, Cat({"new.zob", "two.zob", "three.zob"}));

    // Without -O the library itself is rewritten. It still equalled three.lib up to here, so the
    // outcome must match out.lib byte for byte.
    ASSERT_EQ(Run({"big.lib", "new.zob", "-Rsym"}), 0);
    EXPECT_EQ(ReadFile("big.lib"), ReadFile("out.lib"));
    EXPECT_EQ(ReadFile("Old.lib"), (Bytes{'u', 's', 'e', 'r', '\'', 's'}));
    EXPECT_EQ(ReadFile("tempout.lib"), (Bytes{'u', 's', 'e', 'r', '\'', 's'}));
    // A name that starts with a dot would be a temporary file left over from one of the two runs.
    for (const auto &entry : fs::directory_iterator("."))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ModuleRun, AFailedReplacementLeavesTheLibraryAsItWas) {
    fs::copy_file("three.lib", "big.lib");
    const std::vector<std::vector<const char *>> failures = {
        {"big.lib", "newc1.zob", "-Rsym"},     // no C1 module defines sym
        {"big.lib", "-Rsym"},                  // no replacement
        {"big.lib", "parts.lib", "-Rsym"},     // a library as the replacement
        {"big.lib", "truncated.zob", "-Rsym"}, // ends inside a record
        {"big.lib", "u.lku", "-Rsym"},         // of the other kind
    };
    // All cases share one big.lib, so each starts from whatever the previous failure left and any
    // damage would show at once.
    for (const auto &words : failures) {
        EXPECT_EQ(Run(words), 1) << words[1];
        EXPECT_EQ(ReadFile("big.lib"), ReadFile("three.lib")) << words[1];
    }
    // The library's last member ends inside a record.
    Bytes broken = ReadFile("three.lib");
    broken.insert(broken.end(), {0x06, 0x10, 0x0f, 0x01, 0x02});
    std::ofstream("broken.lib", std::ios::binary)
        .write(reinterpret_cast<const char *>(broken.data()), static_cast<std::streamsize>(broken.size()));
    // The damage lies behind all the whole members, far from the one being replaced, and still has
    // to stop the run before the library is exchanged.
    EXPECT_EQ(Run({"broken.lib", "new.zob", "-Rsym"}), 1);
    EXPECT_EQ(ReadFile("broken.lib"), broken);
    fs::remove("broken.lib");
    // Nothing was added: the fixtures, three.lib, parts.lib, big.lib and the directory out.
    EXPECT_EQ(Listing(".").size(), Listing(fixtures).size() + 4);
}

// A record whose fields run past its length ends separating and replacing with a format error and
// leaves the library as it was.
TEST_F(ModuleRun, ARecordShorterThanItsFieldsIsAFormatError) {
    // After the last member, a VERSION record of length 1 holding two texts of one character.
    Bytes broken = ReadFile("three.lib");
    // The length 0x01 covers just the first text's own length byte, while the four bytes after it
    // are all present in the file. Reading on would therefore not meet the end of the file; only a
    // check against the record's length can notice the overrun.
    broken.insert(broken.end(), {VERSION, 0x01, 0x01, 'a', 0x01, 'b'});
    std::ofstream("broken.lib", std::ios::binary)
        .write(reinterpret_cast<const char *>(broken.data()), static_cast<std::streamsize>(broken.size()));
    const std::vector<std::vector<const char *>> runs = {
        {"-X", "broken.lib"},                   // separating reads every record
        {"broken.lib", "new.zob", "-Rthree_a"}, // the last member's run reaches the record
    };
    for (const auto &words : runs) {
        // Other failures also end with status 1, so the message is captured to prove that this run
        // failed for the intended reason.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(words), 1) << words[0];
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("Bad format: record shorter than its fields"), std::string::npos)
            << words[0] << ": " << errors;
        EXPECT_EQ(ReadFile("broken.lib"), broken) << words[0];
    }
}

// The run in a child process whose files may not grow past the limit (its signal ignored, so
// the write fails): the child's exit status.
int RunLimited(std::vector<const char *> words, std::size_t limit) {
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // its flush.
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit counts for each file separately and is set in the child alone, so the test
        // process can go on writing files of any size.
        struct rlimit size = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        words.insert(words.begin(), "qp44libr");
        int status = 0;
        {
            // The inner block destroys the Librarian before _exit, which runs no destructors.
            Librarian librarian;
            status = librarian.Run(static_cast<int>(words.size()), words.data());
        }
        // _exit does not flush stdio either. It is used so that the child does not run the exit
        // handlers inherited from the test program.
        std::fflush(stdout);
        ::_exit(status);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which no exit status can equal, so a crash is not
    // mistaken for an orderly failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run that cannot write its whole output leaves the user's files byte for byte as they were,
// no fragment or empty file behind, and fails.
TEST_F(ModuleRun, AWriteBeyondTheFileSizeLimitKeepsTheOldFiles) {
    fs::copy_file("parts.lib", "built.lib");
    fs::copy_file("three.lib", "big.lib");
    std::ofstream("first.zob") << "the user's";
    // Half of one.zob is too little for any output that contains that object whole: with 600 bytes
    // the limit would be 300, and the write fails partway.
    const std::size_t limit = ReadFile("one.zob").size() / 2;
    const struct {
        std::vector<const char *> words;
        const char *kept;
    } cases[] = {
        {{"-O", "built.lib", "one.zob", "two.zob", "three.zob"}, "built.lib"}, // a new library
        {{"big.lib", "new.zob", "-Rsym"}, "big.lib"},                           // a replacement
        {{"-EXsym", "-O", "first.zob", "three.lib"}, "first.zob"},        // an extraction
    };
    for (const auto &c : cases) {
        Bytes before = ReadFile(c.kept);
        // Taken anew for each case right before its run, so a fragment, an empty file or a
        // temporary file left behind changes the list.
        std::vector<std::string> names = Listing(".");
        EXPECT_EQ(RunLimited(c.words, limit), 1) << c.words[0];
        EXPECT_EQ(ReadFile(c.kept), before) << c.words[0];
        EXPECT_EQ(Listing("."), names) << c.words[0];
    }
    // Separated objects each get a new file: the one that could not be written whole is gone.
    fs::current_path("out");
    EXPECT_EQ(RunLimited({"-X", "../three.lib"}, limit), 1);
    EXPECT_EQ(Listing("."), std::vector<std::string>{});
}

// Extracting into a file that is the library read would lose the library.
TEST_F(ModuleRun, AnExtractionOverItsLibraryIsRefused) {
    Bytes before = ReadFile("three.lib");
    fs::create_symlink("three.lib", "other-name.lib");
    // Three spellings of one file: the same name, a longer path and a symbolic link. Comparing the
    // names as text would catch only the first, so the files themselves have to be compared.
    for (const char *output : {"three.lib", "./three.lib", "other-name.lib"}) {
        EXPECT_EQ(Run({"-EXsym", "-O", output, "three.lib"}), 1) << output;
        EXPECT_EQ(ReadFile("three.lib"), before) << output;
    }
}

} // namespace
