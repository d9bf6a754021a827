/*
 * Tests the map file reader end to end: each map text is written to a temporary file, read through
 * ReadQP44MapFile, and the resulting tree is turned back into text and compared with an expected
 * one. Read does the first half and also collects the reader's messages; Dump, Outline and
 * SymbolsWithReferences do the second. Map texts come from the mkmap tool, which can damage its
 * example map in named ways, or are written out by hand in the test. Most tests are tables of
 * cases, and a failure prints the case's description or path. Expected messages carry line
 * numbers, so adding a line to a map text shifts them.
 */
#include "mapview/qp44mem/qp44mem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/mkmap/mkmap.h"

namespace {

// A map file in a temporary folder, removed with the object.
class MapFile {
  public:
    // Writes the text in binary mode, so carriage returns and NUL bytes reach the reader
    // unchanged. The stream is a temporary that is closed at the end of its statement, so the file
    // is complete before a caller can open it.
    explicit MapFile(const std::string &text) {
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps objects within one process apart; WhatIsNotAMapFileIsRefusedWithTheReason has
        // several alive at once.
        path_ = std::filesystem::temp_directory_path() /
                ("qp44mem_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".map");
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~MapFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }

  private:
    // Shared by the objects of this class and only ever counted up, so a name is not used twice in
    // one process.
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// What one run of the reader gave: the tree, and the messages in the order they were reported.
struct ReadResult {
    // Null when the reader gave no tree, so tests check it before walking down from it.
    std::unique_ptr<mapEntry> root;
    std::vector<std::string> messages;
};

// Reads the text as a map file. The file and the reader are gone when this returns, so the tree
// that the tests go on to use has to stand without either of them.
ReadResult Read(const std::string &text) {
    MapFile file(text);
    ReadQP44MapFile reader;
    ReadResult result;
    // The reporter holds a reference to the local result, so it may only be called while
    // OpenMapFile runs below.
    reader.SetReporter([&](const std::string &message) { result.messages.push_back(message); });
    // OpenMapFile returns a raw pointer that the caller owns; the unique_ptr takes it at once. The
    // temporary string behind c_str() lives until the call has returned.
    result.root.reset(reader.OpenMapFile(file.Path().c_str()));
    return result;
}

ReadResult Read(const mkmap::Description &description) { return Read(mkmap::Write(description)); }

// The tree as one line per entry: indentation by level, name, address, end, and for symbols the
// size and the references.
std::string Dump(mapEntry *entry, int depth = 0) {
    std::string out;
    // Siblings are walked in the loop and children by recursion one level deeper. A null entry
    // gives an empty string, which ends the recursion below an entry without children and makes an
    // empty tree harmless to dump.
    for (; entry; entry = entry->GetSibling()) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (entry->GetName() ? entry->GetName() : "(null)") +
               " " + entry->GetAddress();
        // The root and the symbols have no end address, so their lines show none: "example.lku 0"
        // and "main 0x80000000 size 256", against "text 0x80000000 0x80000400" for a section.
        if (entry->GetEndAddress())
            out += std::string(" ") + entry->GetEndAddress();
        // The cast gives null for the root, segments and sections, so only symbols get a size and
        // references.
        if (auto *symbol = dynamic_cast<mapEntrySymbol *>(entry)) {
            out += " size " + std::to_string(symbol->GetDimension());
            // A reference without a module prints its source alone, as in "[<No References>]"; one
            // with a module prints as "[main.c,main.zo]".
            for (const mapFileReference &r : symbol->References())
                out += " [" + r.source + (r.module ? "," + *r.module : "") + "]";
        }
        out += "\n";
        out += Dump(entry->GetChild(), depth + 1);
    }
    return out;
}

// The tree's names by level, with the symbols' sizes: what does not depend on how addresses are written.
std::string Outline(mapEntry *entry, int depth = 0) {
    std::string out;
    for (; entry; entry = entry->GetSibling()) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
               (entry->GetName() ? entry->GetName() : "(null)");
        // Addresses are left out on purpose here: Dump prints a start as the map spells it, so
        // 0x100 and 0x00000100 would make two equal trees differ.
        if (entry->IsFinal())
            out += " size " + std::to_string(entry->GetDimension());
        out += "\n" + Outline(entry->GetChild(), depth + 1);
    }
    return out;
}

// The symbols of a section in order, each with its references: "f [a.c,a.zo] g".
std::string SymbolsWithReferences(mapEntry *section) {
    // Still empty only for the first symbol, which therefore gets no blank in front.
    std::string got;
    for (mapEntry *e = section->GetChild(); e; e = e->GetSibling()) {
        got += got.empty() ? "" : " ";
        got += e->GetName();
        // The cast is unchecked, so the entry passed in must be a section, whose children are
        // symbols. Passing a segment or the root would be undefined behaviour.
        for (const mapFileReference &r : static_cast<mapEntrySymbol *>(e)->References())
            got += " [" + r.source + (r.module ? "," + *r.module : "") + "]";
    }
    return got;
}

// The tree that mkmap::Example() must give. Sizes follow from the addresses: main is 0x80000100 -
// 0x80000000 = 256 bytes, and helper, the last in text, runs to the section's end, 0x80000400 -
// 0x80000100 = 768. A section without symbols, such as stack, is still listed. Changing the
// example map means changing this text too.
const char *kExampleTree = "example.lku 0\n"
                           "  code 0x80000000 0x80001000\n"
                           "    text 0x80000000 0x80000400\n"
                           "      main 0x80000000 size 256 [main.c,main.zo] [start.s,start.zo]\n"
                           "      helper 0x80000100 size 768 [util.c,libutil.lib]\n"
                           "    rodata 0x80000400 0x80000500\n"
                           "      message 0x80000400 size 256 [main.c,main.zo]\n"
                           "  data 0x80002000 0x80002800\n"
                           "    bss 0x80002000 0x80002200\n"
                           "      counter 0x80002000 size 16 [<No References>]\n"
                           "      buffer 0x80002010 size 496 [util.c,util.zo]\n"
                           "    stack 0x80002400 0x80002800\n";

} // namespace

TEST(MapFileReader, ReadsTheExampleMapInEitherColumnOrder) {
    // The symbol's name may be the first or the last column of the map; both layouts must give the
    // same tree, without a message.
    for (bool nameLast : {false, true}) {
        mkmap::Description description = mkmap::Example();
        description.nameLast = nameLast;
        ReadResult result = Read(description);
        ASSERT_TRUE(result.root) << nameLast;
        EXPECT_EQ(Dump(result.root.get()), kExampleTree) << nameLast;
        EXPECT_TRUE(result.messages.empty());
    }
}

TEST(MapFileReader, SymbolColumnsFollowTheListOrder) {
    ReadResult result = Read(mkmap::Example());
    ASSERT_TRUE(result.root);
    // Down from the root by first children: segment code, section text, symbol main.
    mapEntry *main = result.root->GetChild()->GetChild()->GetChild();
    // Columns 4 and 5 hold the source and module of the symbol's own line, although main has a
    // second reference, to start.s, in kExampleTree.
    const char *expected[] = {"main", "0x80000000", "FUNC", "text", "main.c", "main.zo"};
    for (int column = 0; column < 6; ++column)
        EXPECT_STREQ(main->GetInfoAt(column), expected[column]);
    // One past the last column gives null, which is how a caller can tell where the columns end.
    EXPECT_EQ(main->GetInfoAt(6), nullptr);
}

// Some damage makes the reader give up the whole map, other damage is read through. A blank in a
// segment name is fatal, while "operator new" is taken as one symbol name with the blank dropped.
TEST(MapFileReader, DamagedAndUnusualFiles) {
    struct Case {
        const char *what;
        std::vector<mkmap::Damage> damages;
        bool read;
        const char *contains; // in the dump when read
    } cases[] = {
        {"no MAP OUTPUT FILE section", {mkmap::Damage::NoOutputFile}, false, nullptr},
        {"segment name with a blank", {mkmap::Damage::SegmentNameWithBlank}, false, nullptr},
        {"blanks-only data line", {mkmap::Damage::BlanksOnlyLine}, false, nullptr},
        {"operator new", {mkmap::Damage::OperatorNew}, true, "operatornew 0x80000380"},
        {"early continuation line", {mkmap::Damage::EarlyReference}, true, "main 0x80000000 size"},
        {"a 5,000-character line", {mkmap::Damage::LongLine}, true, "xxxxxxxxxx 0x80000300"},
        {"operator<", {mkmap::Damage::OperatorLess}, true, "operator< 0x80000380 size 128 [<No References>]"},
    };
    for (const Case &c : cases) {
        mkmap::Description description = mkmap::Example();
        description.damages = c.damages;
        ReadResult result = Read(description);
        EXPECT_EQ(static_cast<bool>(result.root), c.read) << c.what;
        // A map without its output file section gives no tree and no message, while the other
        // unreadable ones report corruption. Looking at damages[0] is enough because each case has
        // exactly one damage; a case with an empty list would break this line.
        bool corrupt = !c.read && c.damages[0] != mkmap::Damage::NoOutputFile;
        EXPECT_EQ(result.messages, corrupt ? std::vector<std::string>{"Error: file corrupted!"} : std::vector<std::string>{})
            << c.what;
        // The check of the root keeps a failed expectation above from turning into a null access
        // here. The fragment needs to occur somewhere in the dump, so the rest of the tree is not
        // compared.
        if (result.root && c.contains) {
            EXPECT_NE(Dump(result.root.get()).find(c.contains), std::string::npos) << c.what;
        }
    }
}

// Only a line underlined with dashes is a column header: a symbol line that holds "Name" (in the
// symbol's name, a mangled name or its source file's name) is a symbol like any other, and the line
// after it is read.
TEST(MapFileReader, OnlyAnUnderlinedLineIsAColumnHeader) {
    // The added symbols also change their neighbours' sizes, which shows that they are real
    // entries: with FileName at 0x80000200, helper shrinks from 768 to 0x80000200 - 0x80000100 =
    // 256 bytes, and FileName gets the remaining 0x80000400 - 0x80000200 = 512.
    struct Case {
        const char *what;
        std::vector<mkmap::Damage> damages;
        bool nameLast;
        const char *text; // the part of the tree the symbol lines make
    } cases[] = {
        {"symbols named like headers",
         {mkmap::Damage::NameInNames},
         false,
         "    text 0x80000000 0x80000400\n"
         "      main 0x80000000 size 256 [main.c,main.zo] [start.s,start.zo]\n"
         "      getName 0x80000100 size 256 [util.c,libutil.lib]\n"
         "      _ZN4Node7getNameEv 0x80000200 size 512 [node.cpp,node.zo]\n"
         "    rodata 0x80000400 0x80000500\n"
         "      message 0x80000400 size 256 [Names.c,Names.zo]\n"},
        {"the same with the name last",
         {mkmap::Damage::NameInNames},
         true,
         "      getName 0x80000100 size 256 [util.c,libutil.lib]\n"
         "      _ZN4Node7getNameEv 0x80000200 size 512 [node.cpp,node.zo]\n"
         "    rodata 0x80000400 0x80000500\n"
         "      message 0x80000400 size 256 [Names.c,Names.zo]\n"},
        {"a symbol named FileName",
         {mkmap::Damage::NameInSymbol},
         false,
         "      helper 0x80000100 size 256 [util.c,libutil.lib]\n"
         "      FileName 0x80000200 size 512 [<No References>]\n"},
    };
    for (const Case &c : cases) {
        mkmap::Description description = mkmap::Example();
        description.damages = c.damages;
        description.nameLast = c.nameLast;
        ReadResult result = Read(description);
        ASSERT_TRUE(result.root) << c.what;
        // Searching for several whole lines at once checks their order and that nothing stands
        // between them, as well as their contents.
        EXPECT_NE(Dump(result.root.get()).find(c.text), std::string::npos) << c.what << "\n"
                                                                           << Dump(result.root.get());
        // The text after << is evaluated only when the expectation fails, that is, when there is a
        // message, so front() is not called on an empty vector.
        EXPECT_TRUE(result.messages.empty()) << c.what << ": " << result.messages.front();
    }
}

// A symbol's size is the distance to the next symbol by address in its section (the section's end
// for the last one), whatever order the map lists them in, and an unsigned 32-bit number.
TEST(MapFileReader, SizesGoToTheNextSymbolByAddress) {
    // In the first case the tree keeps the map's order, helper before main, yet main still ends at
    // helper's address and helper at the section's end. In the second, 0x80000000 - 0 = 2147483648
    // is one more than a signed 32-bit number can hold.
    struct Case {
        const char *what;
        mkmap::Damage damage;
        const char *text;
    } cases[] = {
        {"main listed after helper", mkmap::Damage::OutOfOrder,
         "    text 0x80000000 0x80000400\n"
         "      helper 0x80000100 size 768 [util.c,libutil.lib]\n"
         "      main 0x80000000 size 256 [main.c,main.zo] [start.s,start.zo]\n"},
        {"a distance of 2^31", mkmap::Damage::FarSymbols,
         "  far 0x00000000 0x80000000\n"
         "    farsect 0x00000000 0x80000000\n"
         "      farstart 0x00000000 size 2147483648 [far.c,far.zo]\n"},
    };
    for (const Case &c : cases) {
        mkmap::Description description = mkmap::Example();
        description.damages = {c.damage};
        ReadResult result = Read(description);
        ASSERT_TRUE(result.root) << c.what;
        EXPECT_NE(Dump(result.root.get()).find(c.text), std::string::npos) << c.what << "\n"
                                                                           << Dump(result.root.get());
    }
    // Symbols at one address: the earlier one in the map is 0 bytes long, as a label before the other.
    ReadResult same = Read("MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\ns 0x10 256 CODE\n"
                           "Section/Region Map\n---\nt 0x10 256 CODE s\nSymbol Map\n---\n"
                           "g 0x40 FUNC t a.c a.zo\nf 0x20 FUNC t a.c a.zo\nf_alias 0x20 FUNC t a.c a.zo\n");
    ASSERT_TRUE(same.root);
    // The section ends at 0x10 + 256 = 0x110. So g, listed first but highest, gets 0x110 - 0x40 =
    // 208 bytes; f and f_alias share 0x20, so f gets 0 and f_alias 0x40 - 0x20 = 32.
    EXPECT_EQ(Outline(same.root.get()),
              "u\n  s\n    t\n      g size 208\n      f size 0\n      f_alias size 32\n");
}

// Start addresses are shown as the map writes them, while ends are worked out and written with 0x,
// in lower case and without padding: 0x0000000A with 16 bytes ends at 0x1a, and 00FF with 1 byte
// at 0x100. An end may be exactly 0x100000000, one past the last 32-bit address, so a segment can
// reach the top of the space.
TEST(MapFileReader, LinesOfTheHandWrittenKind) {
    // Ends right after the segment map's underline, so a case that appends text starts with a
    // segment line. One case puts it last instead: its segment comes before there is a root to
    // hold it and does not appear in the tree.
    const std::string head = "MAP OUTPUT FILE\n===\nfile: unit.lku\n\nSegment Map\n---\n";
    struct Case {
        const char *what;
        std::string text;
        const char *dump; // none: not read
    } cases[] = {
        {"end without leading zeros, lower case", head + "seg 0x0000000A 16 CODE\n", "unit.lku 0\n  seg 0x0000000A 0x1a\n"},
        {"segment at zero", head + "seg 0x0 16 CODE\n", "unit.lku 0\n  seg 0x0 0x10\n"},
        {"start without 0x", head + "seg 00FF 1 CODE\n", "unit.lku 0\n  seg 00FF 0x100\n"},
        {"end at the top of the 32-bit space",
         head + "seg 0xFFFFF000 4096 CODE\nSection/Region Map\n---\n"
                "sec 0xFFFFFF00 256 CODE seg\n",
         "unit.lku 0\n  seg 0xFFFFF000 0x100000000\n    sec 0xFFFFFF00 0x100000000\n"},
        {"empty lines skipped", head + "\n\nseg 0x0 16 CODE\n\n", "unit.lku 0\n  seg 0x0 0x10\n"},
        {"section without SB", head + "seg 0x0 16 CODE\nSection/Region Map\n---\nsec 0x0 8 CODE seg\n",
         "unit.lku 0\n  seg 0x0 0x10\n    sec 0x0 0x8\n"},
        {"no word after the colon", "MAP OUTPUT FILE\n===\nfile:\n", nullptr},
        {"no colon", "MAP OUTPUT FILE\n===\nfile unit\n", nullptr},
        {"later root replaces the earlier", "MAP OUTPUT FILE\n===\na: one\nb: two\n", "two 0\n"},
        {"data before the root is passed over", "Segment Map\n---\nseg 0x0 16 CODE\n" + head, "unit.lku 0\n"},
        {"carriage returns", "MAP OUTPUT FILE\r\n===\r\nfile: unit.lku\r\n\r\nSegment Map\r\n---\r\nseg 0x0 16 CODE\r\n",
         "unit.lku 0\n  seg 0x0 0x10\n"},
    };
    for (const Case &c : cases) {
        ReadResult result = Read(c.text);
        // A case without a dump expects no tree at all, so there is nothing further to compare.
        if (!c.dump) {
            EXPECT_FALSE(result.root) << c.what;
            continue;
        }
        ASSERT_TRUE(result.root) << c.what;
        EXPECT_EQ(Dump(result.root.get()), c.dump) << c.what;
    }
}

// Symbol f's references start on the line that names it, and lines with just a source and a module
// continue the symbol named last. After the unknown name zz, such lines must not slip to an
// earlier symbol; with no symbol named yet, they are dropped.
TEST(MapFileReader, ReferenceLines) {
    // Holds two symbols in one section and ends after the reference map's underline, so each case
    // adds only reference lines.
    const std::string head = "MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\ns 0x80000000 256 CODE\n"
                             "Section/Region Map\n---\nt 0x80000000 256 CODE s\nSymbol Map\n---\n"
                             "f 0x80000010 FUNC t a.c a.zo\ng 0x80000020 FUNC t a.c a.zo\nSymbol File Reference Map\n---\n";
    struct Case {
        const char *what;
        std::string lines;
        const char *references; // of f, then g
    } cases[] = {
        {"a name and <No References>", "f <No References>\n", "f [<No References>] g"},
        {"a symbol and continuation lines", "f a.c a.zo\nb.c b.zo\nc.c c.zo\n", "f [a.c,a.zo] [b.c,b.zo] [c.c,c.zo] g"},
        {"an unknown symbol's continuation lines are ignored", "zz a.c a.zo\nb.c b.zo\ng x.c x.zo\n", "f g [x.c,x.zo]"},
        {"a continuation before any symbol adds nothing", "b.c b.zo\n", "f g"},
    };
    for (const Case &c : cases) {
        ReadResult result = Read(head + c.lines);
        ASSERT_TRUE(result.root) << c.what;
        // The first child of the root is segment s and its first child is section t, which the
        // head puts in the tree for each case.
        std::string got = SymbolsWithReferences(result.root->GetChild()->GetChild());
        EXPECT_EQ(got, c.references) << c.what;
    }
}

// A reference goes to the symbol of its name at its place in the symbol map's order (symbols of one
// name each get their own), else to the latest symbol of its name that the tree took, whatever the
// order of the reference lines and wherever the symbol lines are.
TEST(MapFileReader, ReferencesFindTheirSymbolInOrderElseTheLatestOfTheirName) {
    // Stops after the section map, so that a case can put symbol and reference blocks in an order
    // of its own, and more than once.
    const std::string head = "MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\ns 0x80000000 256 CODE\n"
                             "Section/Region Map\n---\nt 0x80000000 256 CODE s\n";
    // Each block brings its own title and underline, which is what lets the reader switch between
    // the two kinds of lines when blocks alternate.
    auto symbols = [](const std::string &lines) { return "Symbol Map\n---\n" + lines; };
    auto references = [](const std::string &lines) { return "Symbol File Reference Map\n---\n" + lines; };
    // The cases build on each other. Where the order of the references follows the symbols, two
    // symbols named f each get their own; where it does not, the later f in the tree gets the
    // reference. A symbol at 0x90000000 is outside section t, which ends at 0x80000100, so it
    // cannot take a reference and the earlier f does. After a second root, f is unknown again and
    // its reference is dropped.
    struct Case {
        const char *what;
        std::string text;
        const char *got; // every symbol with its references, in tree order
    } cases[] = {
        {"in the symbols' order",
         symbols("f 0x80000010 FUNC t a.c a.zo\ng 0x80000020 FUNC t a.c a.zo\n") + references("f a.c a.zo\ng b.c b.zo\n"),
         "f [a.c,a.zo] g [b.c,b.zo]"},
        {"in the other order",
         symbols("f 0x80000010 FUNC t a.c a.zo\ng 0x80000020 FUNC t a.c a.zo\n") + references("g b.c b.zo\nf a.c a.zo\n"),
         "f [a.c,a.zo] g [b.c,b.zo]"},
        {"one symbol skipped",
         symbols("f 0x80000010 FUNC t a.c a.zo\ng 0x80000020 FUNC t a.c a.zo\nh 0x80000030 FUNC t a.c a.zo\n") +
             references("g b.c b.zo\nh c.c c.zo\n"),
         "f g [b.c,b.zo] h [c.c,c.zo]"},
        {"two symbols of one name: each its own",
         symbols("f 0x80000010 FUNC t a.c a.zo\ng 0x80000020 FUNC t a.c a.zo\nf 0x80000030 FUNC t c.c c.zo\n") +
             references("f a.c a.zo\ng b.c b.zo\nf c.c c.zo\n"),
         "f [a.c,a.zo] g [b.c,b.zo] f [c.c,c.zo]"},
        {"two symbols of one name, the reference far from its place: the later one",
         symbols("f 0x80000010 FUNC t a.c a.zo\ng0 0x80000011 FUNC t a.c a.zo\ng1 0x80000012 FUNC t a.c a.zo\n"
                 "g2 0x80000013 FUNC t a.c a.zo\ng3 0x80000014 FUNC t a.c a.zo\ng4 0x80000015 FUNC t a.c a.zo\n"
                 "g5 0x80000016 FUNC t a.c a.zo\ng6 0x80000017 FUNC t a.c a.zo\ng7 0x80000018 FUNC t a.c a.zo\n"
                 "g8 0x80000019 FUNC t a.c a.zo\nf 0x80000030 FUNC t c.c c.zo\n") +
             references("g8 b.c b.zo\ng0 b.c b.zo\nf c.c c.zo\n"),
         "f g0 [b.c,b.zo] g1 g2 g3 g4 g5 g6 g7 g8 [b.c,b.zo] f [c.c,c.zo]"},
        {"the later one outside the tree: the earlier one",
         symbols("f 0x80000010 FUNC t a.c a.zo\nf 0x90000000 FUNC t a.c a.zo\n") + references("f a.c a.zo\n"),
         "f [a.c,a.zo]"},
        {"symbols after references",
         symbols("f 0x80000010 FUNC t a.c a.zo\n") + references("f a.c a.zo\n") +
             symbols("f 0x80000020 FUNC t a.c a.zo\ng 0x80000030 FUNC t a.c a.zo\n") + references("f b.c b.zo\ng c.c c.zo\n"),
         "f [a.c,a.zo] f [b.c,b.zo] g [c.c,c.zo]"},
        {"a new root forgets the earlier symbols",
         symbols("f 0x80000010 FUNC t a.c a.zo\n") + references("f a.c a.zo\n") + "MAP OUTPUT FILE\n===\nfile: v\n\n" +
             "Segment Map\n---\ns 0x80000000 256 CODE\nSection/Region Map\n---\nt 0x80000000 256 CODE s\n" +
             symbols("g 0x80000010 FUNC t a.c a.zo\n") + references("f a.c a.zo\ng b.c b.zo\n"),
         "g [b.c,b.zo]"},
    };
    for (const Case &c : cases) {
        ReadResult result = Read(head + c.text);
        ASSERT_TRUE(result.root) << c.what;
        // With two roots in the text, this is the section of the later one, since the later root
        // replaces the earlier.
        std::string got = SymbolsWithReferences(result.root->GetChild()->GetChild());
        EXPECT_EQ(got, c.got) << c.what;
    }
}

TEST(MapFileReader, AFileThatCannotBeOpenedGivesNoneSilently) {
    ReadQP44MapFile reader;
    // Silence means that the reporter is not called. The reason is still available from Failure(),
    // as WhatIsNotAMapFileIsRefusedWithTheReason checks for a missing file.
    int messages = 0;
    reader.SetReporter([&](const std::string &) { ++messages; });
    EXPECT_EQ(reader.OpenMapFile("/nonexistent/dir/file.map"), nullptr);
    EXPECT_EQ(messages, 0);
}

// Only blanks part words; a tab stays inside one. From a "<" up to the next ">" the blanks are
// kept, so "<No References>" is one word. Without a closing ">" the text is split as usual, as in
// "operator< 0x10 FUNC". Nesting is not counted: "f<a, b<c> > x" closes at the first ">", which
// leaves the second as a word of its own.
TEST(MapFileReader, WordsJoinBracketedTexts) {
    struct Case {
        const char *line;
        std::vector<std::string> words;
    } cases[] = {
        {"a  b\tc", {"a", "b\tc"}},
        {"name <No References>", {"name", "<No References>"}},
        {"x <a  b  c> y", {"x", "<a  b  c>", "y"}},
        {"<open to the end", {"<open", "to", "the", "end"}},
        {"operator< 0x10 FUNC", {"operator<", "0x10", "FUNC"}},
        {"operator< <No References>", {"operator<", "<No References>"}},
        {"f<a, b<c> > x", {"f<a, b<c>", ">", "x"}},
        {"   ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitMapWords(c.line), c.words) << c.line;
}

// A symbol's references are kept with its columns: many of them, some naming the symbol's own source
// or module again, some without a module, come back in order and leave the columns as they were.
TEST(MapFileReader, ManyReferencesKeepTheirOrderAndTheColumns) {
    std::string text = "MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\ns 0x80000000 256 CODE\n"
                       "Section/Region Map\n---\nt 0x80000000 256 CODE s\nSymbol Map\n---\n"
                       "f 0x80000010 FUNC t a.c a.zo\nSymbol File Reference Map\n---\nf a.c a.zo\n";
    // Starts with the reference that the text already holds on its last line, so 41 are expected
    // after the loop has added 40.
    std::vector<std::string> expected = {"[a.c,a.zo]"};
    for (int i = 0; i < 40; ++i) {
        // The three kinds of lines take turns, so each follows a different kind. With i = 1 the
        // line is "x1.c a.c", expected back as "[x1.c,a.c]".
        switch (i % 3) {
        case 0:
            text += "a.c a.zo\n";
            expected.push_back("[a.c,a.zo]");
            break;
        case 1:
            text += "x" + std::to_string(i) + ".c a.c\n"; // the source named as a module
            expected.push_back("[x" + std::to_string(i) + ".c,a.c]");
            break;
        default:
            text += "f <No References>\n"; // the symbol again: a reference without a module
            expected.push_back("[<No References>]");
            break;
        }
    }
    ReadResult result = Read(text);
    ASSERT_TRUE(result.root);
    // Segment s, section t, then symbol f, the only one in the map.
    auto *symbol = static_cast<mapEntrySymbol *>(result.root->GetChild()->GetChild()->GetChild());
    std::vector<std::string> got;
    for (const mapFileReference &r : symbol->References())
        got.push_back("[" + r.source + (r.module ? "," + *r.module : "") + "]");
    EXPECT_EQ(got, expected);
    // The same values as on the symbol's own line: adding references must not move or replace
    // them, even when a reference repeats a.c or a.zo.
    const char *columns[] = {"f", "0x80000010", "FUNC", "t", "a.c", "a.zo"};
    for (int column = 0; column < 6; ++column)
        EXPECT_STREQ(symbol->GetInfoAt(column), columns[column]) << column;
    EXPECT_EQ(symbol->GetInfoAt(6), nullptr);
    // From 0x80000010 to the section's end at 0x80000100, which is 240 bytes.
    EXPECT_EQ(symbol->GetDimension(), 0xf0);
}

// A number that does not fit leaves its line out and is told with the line's number; the rest of
// the map is read. Only the first such line is told, with the count of the others.
TEST(MapFileReader, NumbersThatDoNotFitLeaveTheirLineOutAndSayWhichLine) {
    // Line 7 is the first line after the segment map's underline.
    const std::string head = "MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\n";
    // Stands first or after a bad segment line, so the cases show that lines on either side of a
    // bad one are still read.
    const std::string good = "s 0x80000000 256 CODE\n";
    const std::string sections = "Section/Region Map\n---\nt 0x80000000 16 CODE s\n";
    const std::string symbols = "Symbol Map\n---\nf 0x80000000 FUNC t a.c a.zo\n";
    // One tree for all the cases, because the line that is left out must leave no trace, not even
    // in the sizes of the others.
    const std::string tree =
        "u 0\n  s 0x80000000 0x80000100\n    t 0x80000000 0x80000010\n      f 0x80000000 size 16\n";
    auto leftOut = [](int line, const std::string &problem) {
        return "Error: line " + std::to_string(line) + " of the map: " + problem + "; the line is left out";
    };
    // The limits are tried from just outside: 4294967296 is 2^32, one too many for a size, and
    // 0xFFFFFFFF with 2 bytes would end at 0x100000001, one past the highest end allowed. A sign
    // is refused even in "+5", and "0x" without digits is no address. When both numbers of a line
    // are bad, the start is the one told.
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a start of 76 bits", head + "w 0x123456789ABCDEF0123 16 CODE\n" + good + sections + symbols,
         leftOut(7, "the start 0x123456789ABCDEF0123 is not a 32-bit hexadecimal address")},
        {"a negative size", head + "w 0x90000000 -5 CODE\n" + good + sections + symbols,
         leftOut(7, "the size -5 is not a decimal number of 32 bits")},
        {"a size of 33 bits", head + good + "w 0x90000000 4294967296 CODE\n" + sections + symbols,
         leftOut(8, "the size 4294967296 is not a decimal number of 32 bits")},
        {"a range past the top of the address space",
         head + good + "w 0xFFFFFFFF 2 CODE\n" + sections + symbols,
         leftOut(8, "the range of 2 bytes from 0xFFFFFFFF runs past the end of the 32-bit address space")},
        {"no numbers in a section line", head + good + sections + "w 0xZZZZ abc CODE s\n" + symbols,
         leftOut(11, "the start 0xZZZZ is not a 32-bit hexadecimal address")},
        {"a symbol's 20-digit address",
         head + good + sections + symbols + "g 12345678901234567890 FUNC t a.c a.zo\n",
         leftOut(14, "the address 12345678901234567890 of g is not a 32-bit hexadecimal address")},
        {"a symbol's address with a sign", head + good + sections + symbols + "g -0x10 FUNC t a.c a.zo\n",
         leftOut(14, "the address -0x10 of g is not a 32-bit hexadecimal address")},
        {"three such lines",
         head + "w 0x1FFFFFFFF 1 CODE\n" + good + "x 0x0 +5 CODE\n" + sections + symbols +
             "g 0x FUNC t a.c a.zo\n",
         leftOut(7, "the start 0x1FFFFFFFF is not a 32-bit hexadecimal address") +
             " (2 more lines with numbers that do not fit are left out too)"},
    };
    for (const Case &c : cases) {
        ReadResult result = Read(c.text);
        ASSERT_TRUE(result.root) << c.what;
        EXPECT_EQ(Dump(result.root.get()), tree) << c.what;
        // Compares the whole list, so a second message for the same map would fail as well as a
        // wrong one.
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message}) << c.what;
    }
}

// Addresses written without leading zeros, as a hand-made or another linker's map has them, put
// every symbol into the section that holds it, in numeric order, with its size.
TEST(MapFileReader, AddressesWithoutLeadingZerosCompareAsNumbers) {
    ReadResult result = Read(mkmap::Unpadded());
    ASSERT_TRUE(result.root);
    EXPECT_TRUE(result.messages.empty());
    // Comparing addresses as text would go wrong here: "0xf0" sorts after "0x100", and "0x10000"
    // before "0x2000". As numbers, nmi at 0xf0 lies in vectors and gets 0x100 - 0xf0 = 16 bytes,
    // and helper gets 0xfff - 0x200 = 3583.
    EXPECT_EQ(Dump(result.root.get()), "example.lku 0\n"
                                       "  low 0x0 0x1000\n"
                                       "    vectors 0x0 0x100\n"
                                       "      reset 0x0 size 240 [start.s,start.zo]\n"
                                       "      nmi 0xf0 size 16 [start.s,start.zo]\n"
                                       "    text 0x100 0x1000\n"
                                       "      main 0x100 size 256 [main.c,main.zo]\n"
                                       "      helper 0x200 size 3583 [util.c,util.zo]\n"
                                       "      last 0xfff size 1 [util.c,util.zo]\n"
                                       "  mid 0x2000 0x2100\n"
                                       "    bss 0x2000 0x2100\n"
                                       "      buffer 0x2010 size 240 [main.c,main.zo]\n"
                                       "  high 0x10000 0x10010\n"
                                       "    data 0x10000 0x10010\n"
                                       "      counter 0x10000 size 16 [main.c,main.zo]\n");
    // The same map with every address in eight digits, as the linker writes it: the same tree.
    mkmap::Description padded = mkmap::Unpadded();
    padded.padAddresses = true;
    ReadResult same = Read(padded);
    ASSERT_TRUE(same.root);
    // Outline rather than Dump, because the two maps spell the same addresses differently.
    EXPECT_EQ(Outline(same.root.get()), Outline(result.root.get()));
}

// Only a regular file is opened (a named pipe would block the open for ever), and reading stops at
// the first line that no map holds; the reader tells why it gave no tree.
TEST(MapFileReader, WhatIsNotAMapFileIsRefusedWithTheReason) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qp44mem_kinds_" + std::to_string(::getpid()));
    // A folder of its own holds the pipe and stands in for the directory case; the MapFile objects
    // are outside it and remove their files themselves.
    std::filesystem::create_directories(folder);
    std::string fifo = (folder / "fifo.map").string();
    // mkfifo fails when the name is taken, so the process id in the folder's name matters here
    // too.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MapFile zeros(std::string(3u << 20, '\0'));
    // One character more than the longest line allowed, 1048576. The proper map title after it
    // shows that reading stops at the long line and does not go on to find the map.
    MapFile longLine(std::string((1u << 20) + 1, 'x') + "\nMAP OUTPUT FILE\n===\nfile: u\n");
    // The length is given because the text holds NUL bytes, at which a plain C string would end;
    // 12 is the 11 bytes written plus the literal's own final NUL. The literal is in two parts
    // because a hex escape takes in the hex digits that follow, and the E would become part of it.
    MapFile garbage(std::string("\x7f"
                                "ELF\x02\x01\x01\0\0\0\0",
                                12) +
                    std::string(1u << 16, 'x'));
    MapFile empty("");
    MapFile notes("Dear diary,\nno map here.\n");
    mkmap::Description corrupt = mkmap::Example();
    corrupt.damages = {mkmap::Damage::SegmentNameWithBlank};
    MapFile damaged(mkmap::Write(corrupt));
    // The cases keep only paths, so the MapFile objects above must live until the loop is done.
    // The line number in the last case depends on the layout of mkmap::Example().
    struct Case {
        std::string path;
        const char *failure;
    } cases[] = {
        {(folder / "missing.map").string(), "there is no such file"},
        {folder.string(), "it is a directory"},
        {fifo, "it is a named pipe, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        // Made by the system as it is read (this one cannot be read at all): no map of the user's.
        {"/proc/self/mem", "it is a file of the system's /proc or /sys, not a regular file"},
        {zeros.Path(), "it is not a map file (line 1 holds a NUL byte)"},
        {garbage.Path(), "it is not a map file (line 1 holds a NUL byte)"},
        {longLine.Path(), "it is not a map file (line 1 is longer than 1048576 characters)"},
        {empty.Path(), "it is empty"},
        {notes.Path(), "it holds no map (no \"MAP OUTPUT FILE\" section)"},
        {damaged.Path(), "the map is corrupted at line 15"},
    };
    for (const Case &c : cases) {
        ReadQP44MapFile reader;
        // The messages are not looked at here; the reason is read from Failure() instead. A new
        // reader for each case keeps one case's reason from being mistaken for another's.
        reader.SetReporter([](const std::string &) {});
        std::unique_ptr<mapEntry> root(reader.OpenMapFile(c.path.c_str()));
        EXPECT_FALSE(root) << c.path;
        EXPECT_EQ(reader.Failure(), c.failure) << c.path;
    }
    // Takes the pipe along with the folder.
    std::filesystem::remove_all(folder);
}

// A map followed by what no map holds: the map before it is shown, and the user told where it ends.
TEST(MapFileReader, AMapFollowedByBinaryBytesIsReadUpToThem) {
    std::string text = mkmap::Write(mkmap::Example());
    std::size_t references = text.find("Symbol File Reference Map");
    // Counts the complete lines before the reference map's title. Cutting the text there puts the
    // NUL bytes on the next line, hence lines + 1 in the message.
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.begin() + references, '\n'));
    ReadResult result = Read(text.substr(0, references) + std::string(1000, '\0'));
    ASSERT_TRUE(result.root);
    // The line break right after the size shows that main has no references: their part of the map
    // was cut off, and the symbols read before the NUL bytes are kept.
    EXPECT_NE(Dump(result.root.get()).find("main 0x80000000 size 256\n"), std::string::npos);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Error: line " + std::to_string(lines + 1) +
                                                        " holds a NUL byte: the map is read up to it"});
}

// A symbol or section that lies in no place of the tree (a symbol just past its section's end) is
// left out and told, as lines with numbers that do not fit are.
TEST(MapFileReader, EntriesOutsideEveryRangeAreToldAsLeftOut) {
    mkmap::Description description = mkmap::Example();
    description.damages = {mkmap::Damage::PastSection};
    std::string text = mkmap::Write(description);
    // The line number is worked out from the text, one more than the line breaks before the
    // symbol, so it stays right when the example map grows.
    std::size_t at = text.find("pastend");
    std::size_t line =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    ReadResult result = Read(text);
    ASSERT_TRUE(result.root);
    // Section rodata ends at 0x80000500 and an end is not part of the range, so a symbol at
    // exactly that address has no place, and the tree is the undamaged one.
    EXPECT_EQ(Dump(result.root.get()), kExampleTree);
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"Error: line " + std::to_string(line) +
                                       " of the map: the symbol pastend at 0x80000500 lies in no "
                                       "section or region; the line is left out"});
    // Two of them, and a section outside every segment: the first is told, with the count of the others.
    ReadResult two = Read("MAP OUTPUT FILE\n===\nfile: u\n\nSegment Map\n---\ns 0x10 256 CODE\n"
                          "Section/Region Map\n---\nt 0x10 16 CODE s\nw 0x1000 16 CODE s\nSymbol Map\n---\n"
                          "f 0x10 FUNC t a.c a.zo\ng 0x20 FUNC t a.c a.zo\nh 0x30 FUNC t a.c a.zo\n");
    ASSERT_TRUE(two.root);
    // Section w names segment s but starts at 0x1000, past the segment's end at 0x10 + 256 =
    // 0x110: the address decides, not the name. Section t ends at 0x20, so g at 0x20 and h at 0x30
    // are the two others. Symbols and sections share one count and one message.
    EXPECT_EQ(two.messages, std::vector<std::string>{
                                "Error: line 11 of the map: the section or region w at 0x1000 lies in no "
                                "segment; the line is left out (2 more lines of entries outside "
                                "every range are left out too)"});
}
