/*
 * Exercises interned names, path arithmetic, files, resource text and the event queue through
 * their public interfaces. Tests that touch the disk use the TempDir fixture, which gives each of
 * them a fresh directory and deletes it afterwards. EveryType supplies the dictionary for both the
 * round-trip and the lookup test, so a change to its entries or their order affects both. The
 * working directory belongs to the whole process, so a test that changes it has to restore it.
 */
#include "platform/kit/event.h"
#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "platform/kit/resource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

using namespace kit;

namespace {

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array,
        // and dir_ is taken from it only afterwards.
        char pattern[] = "/tmp/kit_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = Path(pattern);
    }
    // The tests leave their files in place, so the whole tree is removed here; googletest calls
    // this even when the test has failed.
    void TearDown() override { std::system(("rm -rf '" + dir_.ToString() + "'").c_str()); }
    Path dir_;
};

TEST(Name, InternedNamesCompareByIdentity) {
    // b is put together at run time, so equal addresses of Text() show that equal spellings share
    // one stored text and not merely one literal.
    Name a("CC"), b(std::string("C") + "C"), c("cc");
    EXPECT_EQ(a, b);
    EXPECT_EQ(&a.Text(), &b.Text());
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(Name().IsNull());
    EXPECT_EQ(Name().Text(), "");
    EXPECT_FALSE(Name("") == Name());
}

TEST(PathForms, RelativeCanonicalAndCompare) {
    struct Case {
        const char *path, *base, *relative;
    } cases[] = {
        {"/p/src/a.c", "/p", "src/a.c"},            // inside the base
        {"/p/lib/x.lib", "/p/src", "../lib/x.lib"}, // beside it
        {"/p/src", "/p/src", "."},                  // the base itself
        {"/p/./src/../inc/h.h", "/p", "inc/h.h"},
        {"/q", "/p/src", "../../q"},
    };
    // /q shares nothing with /p/src, so p and src each cost one ".." and the result is ../../q.
    // /p/./src/../inc/h.h amounts to /p/inc/h.h, which leaves inc/h.h under /p.
    for (const Case &c : cases)
        EXPECT_EQ(Path(c.path).RelativeTo(Path(c.base)).ToString(), c.relative) << c.path;

    struct Canon {
        const char *in, *out;
    } canon[] = {{"a/./b", "a/b"},   {"a/b/../c", "a/c"}, {"../a/..", ".."},    {"/../a", "/a"},
                 {"/a//b/", "/a/b"}, {"./.", ""},         {"a/../../b", "../b"}};
    // In a/../../b the first ".." removes a and the second finds nothing left to remove, so it
    // stays: ../b. At the root, as in /../a, it is dropped instead.
    for (const Canon &c : canon)
        EXPECT_EQ(Path(c.in).Canonical().ToString(), c.out) << c.in;

    EXPECT_EQ(Path("a/b"), Path("a//b/"));
    EXPECT_LT(Path("a/b"), Path("a/c"));
    // A relative path sorts before the absolute one with the same elements.
    EXPECT_LT(Path("a"), Path("/a"));
    EXPECT_EQ(Path("/x").Join("y").Append(Path("z/w")).ToString(), "/x/y/z/w");
    EXPECT_EQ(Path("x").Resolve(Path("/d")).ToString(), "/d/x");
    EXPECT_EQ(Path("/x").Resolve(Path("/d")).ToString(), "/x");
    EXPECT_EQ(Path("a/b.c").LastElement(), "b.c");
    EXPECT_TRUE(Path::IsCurrentDirectoryElement("."));
    EXPECT_TRUE(Path::IsParentDirectoryElement(".."));
    EXPECT_FALSE(Path::IsParentDirectoryElement("..."));
}

TEST_F(TempDir, WorkingDirectoryStack) {
    Path start = CurrentDirectory();
    Path sub = dir_.Join("sub");
    sub.MakeDirectory();
    // With dir_ as the working directory, the relative path in the scope below leads to dir_/sub.
    PushDirectory(dir_);
    EXPECT_EQ(CurrentDirectory(), dir_);
    {
        DirectoryScope scope(Path("sub"));
        EXPECT_EQ(CurrentDirectory(), sub);
    }
    EXPECT_EQ(CurrentDirectory(), dir_);
    PopDirectory();
    EXPECT_EQ(CurrentDirectory(), start);
    // A push that throws must leave the working directory alone, so no pop follows it here.
    EXPECT_THROW(PushDirectory(dir_.Join("missing")), FileSystemError);
    EXPECT_EQ(CurrentDirectory(), start);
}

TEST_F(TempDir, FilesReadWholeLines) {
    Path p = dir_.Join("lines");
    std::string longLine(100000, 'x');
    // The contents cover the awkward line ends: a line of 100000 characters, CR LF, a line empty
    // but for CR LF, a CR inside a line, and a last line without any line end.
    WriteWholeFile(p, longLine + "\n" + "dos\r\n" + "\r\n" + "mid\rdle\n" + "last");
    File f(p, File::Mode::Read);
    std::string line;
    std::vector<std::string> lines;
    while (f.ReadLine(line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].size(), 100000u);
    EXPECT_EQ(lines[1], "dos");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "mid\rdle");
    EXPECT_EQ(lines[4], "last");

    {
        // Create drops the earlier contents, as the final comparison shows. After four bytes are
        // written, Seek(0) lets ONE replace only the first three, so the line end stays.
        File a(p, File::Mode::Create);
        a.Write("one\n");
        EXPECT_EQ(a.Position(), 4);
        a.Seek(0);
        a.Write("ONE");
    }
    {
        File a(p, File::Mode::Append);
        a.Write("two\n");
    }
    EXPECT_EQ(ReadWholeFile(p), "ONE\ntwo\n");
    EXPECT_TRUE(p.Exists());
    EXPECT_TRUE(p.IsReadableAndWritable());
    EXPECT_LE(p.ModifiedTime(), Date::Now());
}

TEST_F(TempDir, FileSystemErrorCarriesErrnoAndName) {
    Path missing = dir_.Join("none/file");
    try {
        File f(missing, File::Mode::Read);
        FAIL() << "opened a missing file";
    } catch (const FileSystemError &e) {
        EXPECT_EQ(e.Error(), ENOENT);
        EXPECT_EQ(e.File(), missing.ToString());
    }
    try {
        // SetUp has already made this directory, so making it again must fail with EEXIST.
        dir_.MakeDirectory();
        FAIL();
    } catch (const FileSystemError &e) {
        EXPECT_EQ(e.Error(), EEXIST);
    }
    EXPECT_THROW(missing.ModifiedTime(), FileSystemError);
    EXPECT_FALSE(missing.Exists());
}

// One entry or more for each type a value can hold, with the cases that strain the writer: quotes,
// a backslash, control characters, a zero character, empty lists and an empty dictionary.
// LookupsAndEdits relies on "string" being the first key.
ResDict EveryType() {
    ResDict inner;
    inner.Set(Name("Tag"), ResValue(Name("-I")));
    inner.Set(Name("Type"), ResValue(int32_t(0x103)));
    ResDict d;
    d.Set(Name("string"), ResValue("a \"quoted\" \\ text\twith\nescapes\x01"));
    d.Set(Name("name"), ResValue(Name("C_COMPILER")));
    d.Set(Name("negative"), ResValue(int32_t(-512)));
    d.Set(Name("char"), ResValue('\''));
    d.Set(Name("zero char"), ResValue('\0'));
    d.Set(Name("flag"), ResValue(true));
    d.Set(Name("off"), ResValue(false));
    d.Set(Name("strings"), ResValue(std::vector<std::string>{"a", "", "b c"}));
    d.Set(Name("no strings"), ResValue(std::vector<std::string>{}));
    d.Set(Name("ints"), ResValue(std::vector<int32_t>{1, 0, -3}));
    d.Set(Name("dict"), ResValue(inner));
    d.Set(Name("empty dict"), ResValue(ResDict()));
    d.Set(Name("dicts"), ResValue(std::vector<ResDict>{inner, ResDict(), inner}));
    d.Set(Name("no dicts"), ResValue(std::vector<ResDict>{}));
    return d;
}

TEST_F(TempDir, ResourceFileRoundTripsByteForByte) {
    ResDict d = EveryType();
    Path p = dir_.Join("every.vr");
    WriteResourceFile(p, d);
    std::string first = ReadWholeFile(p);
    ResDict back = ReadResourceFile(p);
    // Equal values alone would not reveal a change in layout, so the text is formatted again and
    // compared with the bytes of the file.
    EXPECT_EQ(back, d);
    EXPECT_EQ(FormatResourceText(back), first);

    EXPECT_EQ(back.GetString("string"), d.GetString("string"));
    EXPECT_EQ(back.GetName("name"), Name("C_COMPILER"));
    EXPECT_EQ(back.GetInteger("negative"), -512);
    EXPECT_EQ(back.GetCharacter("zero char"), '\0');
    EXPECT_TRUE(back.GetBoolean("flag"));
    EXPECT_EQ(back.GetStrings("strings")[2], "b c");
    EXPECT_EQ(back.GetIntegers("ints")[2], -3);
    EXPECT_EQ(back.GetDict("dict").GetInteger("Type"), 0x103);
    EXPECT_EQ(back.GetDicts("dicts").size(), 3u);
    EXPECT_EQ(back.GetDict("dict").GetName("Tag"), Name("-I"));
    EXPECT_EQ(back.GetDict("dict").GetString("Tag"), "-I");
}

TEST(Resource, LookupsAndEdits) {
    ResDict d = EveryType();
    EXPECT_THROW(d.GetString("absent"), MissingResourceError);
    EXPECT_THROW(d.GetDict("absent"), MissingResourceError);
    EXPECT_THROW(d.GetInteger("string"), BadArgumentError);
    EXPECT_THROW(d.GetInteger("string"), ArgumentError);
    EXPECT_EQ(d.FindInteger("absent"), nullptr);
    EXPECT_EQ(d.FindInteger("string"), nullptr);
    // The pointer tells presence and the pointee the value, so a stored false is still found.
    ASSERT_NE(d.FindBoolean("off"), nullptr);
    EXPECT_FALSE(*d.FindBoolean("off"));

    // Replacing keeps the place; adding goes to the end; lists resize in place.
    d.Set(Name("string"), ResValue(int32_t(7)));
    EXPECT_EQ(d.KeyAt(0), Name("string"));
    EXPECT_EQ(d.GetInteger("string"), 7);
    d.EnsureDict("new").Set(Name("x"), ResValue(int32_t(1)));
    EXPECT_EQ(d.KeyAt(d.Size() - 1), Name("new"));
    EXPECT_EQ(d.GetDict("new").GetInteger("x"), 1);
    // GetDicts gives a reference to the stored list, so shrinking it from three to one changes the
    // dictionary itself.
    d.GetDicts("dicts").resize(1);
    EXPECT_EQ(d.GetDicts("dicts").size(), 1u);
    EXPECT_TRUE(d.Remove(Name("new")));
    EXPECT_FALSE(d.Has("new"));
}

TEST(Resource, MalformedTextNamesItsLine) {
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"\"a\" = 1\n\"b\" = \n", 3}, {"\"a\" = 1\n\"b\" = oops\n", 2}, {"\"a\" = {\n  \"b\" = 1\n", 3},
        {"\"a\" = \"open\n", 1},      {"\"a\" = 1\n\"a\" = 2\n", 2},    {"\"a\" = ints [1, x]\n", 1},
        {"\"a\" = 99999999999\n", 1}, {"\"a\" = \"\\q\"\n", 1},
        // every fault of a quoted text, in a key, a value, a list and a character
        {"\"a\" = 1\n\"b\" = \"x\\xg1\"\n", 2}, {"\"a\" = \"x\\x1", 1}, {"\"a\" = \"x\\", 1},
        {"\"a\\q\" = 1\n", 1},                  {"\"a\" = strings [\"ok\",\n \"\\e\"]\n", 2},
        {"\"a\" = 'xy'\n", 1},                     {"\"a\" = '\\z'\n", 1},
        {"\"a\" = {\n\"b\" = name \"\\!\"\n}\n", 2},  {"\"a\" = 4294967296\n", 1},
    };
    for (const Case &c : cases) {
        try {
            ParseResourceText(c.text, "file.vr");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ResourceFormatError &e) {
            EXPECT_EQ(e.Line(), c.line) << c.text;
            EXPECT_EQ(std::string(e.what()).rfind("file.vr:" + std::to_string(c.line) + ": ", 0), 0u)
                << e.what();
        }
    }
    std::string deep(1000, '{');
    EXPECT_THROW(ParseResourceText("\"a\" = " + deep, "deep"), ResourceFormatError);
}

// A reader's check of the entries it expects: the first entry refused is reported at its own line,
// with the path of keys that leads to it (a dictionary of a list stands as "#").
TEST(Resource, CheckedEntriesNameTheirLine) {
    const std::string text = "\"size\" = 4\n"
                             "\"bar\" = {\n"
                             "    \"buttons\" = dicts [\n"
                             "        {\n"
                             "            \"Name\" = name \"Build\"\n"
                             "        },\n"
                             "        {\n"
                             "            \"Name\" = {\n"
                             "                \"x\" = 1\n"
                             "            }\n"
                             "        }\n"
                             "    ]\n"
                             "}\n";
    std::vector<std::string> seen;
    auto check = [&](std::span<const Name> path, const ResValue &value) -> std::string {
        std::string joined;
        for (Name n : path)
            joined += (joined.empty() ? "" : "/") + n.Text();
        seen.push_back(joined);
        if (path.size() == 4 && path[3] == Name("Name") && !value.Is<ResName>())
            return "\"Name\" is not a name";
        return {};
    };
    try {
        ParseResourceText(text, "prefs.vr", check);
        ADD_FAILURE() << "accepted";
    } catch (const ResourceFormatError &e) {
        EXPECT_EQ(e.Line(), 8);
        EXPECT_STREQ(e.what(), "prefs.vr:8: \"Name\" is not a name");
    }
    // "x" comes before the Name that holds it. bar/buttons and bar are absent, because the refusal
    // ends the parse before either is complete.
    EXPECT_EQ(seen, (std::vector<std::string>{"size", "bar/buttons/#/Name", "bar/buttons/#/Name/x",
                                              "bar/buttons/#/Name"}));
    seen.clear();
    ResDict read = ParseResourceText("\"a\" = {\n\"b\" = 1\n}\n", "ok.vr", check);
    // A check that accepts every entry must leave the result the same as parsing without one.
    EXPECT_EQ(read, ParseResourceText("\"a\" = {\n\"b\" = 1\n}\n", "ok.vr"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a/b", "a"}));
}

TEST(Events, PostedEventsComeOutInOrder) {
    EventQueue q;
    q.Post({2, Name(), Name(), Name()});
    q.Post({3, Name("p@a"), Name("CC"), Name("p")});
    std::vector<int> codes;
    q.ProcessAll([&](const ClientEvent &e) {
        codes.push_back(e.code);
        // Posting from within the handler adds to the queue being drained; the new event comes
        // after 3, which was already waiting, and is still handled by the same ProcessAll call.
        if (e.code == 2)
            q.Post({7, {}, {}, {}});
    });
    EXPECT_EQ(codes, (std::vector<int>{2, 3, 7}));
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace
