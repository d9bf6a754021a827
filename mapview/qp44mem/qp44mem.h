// qp44mem: the map-file reader plug-in of this toolset. It reads the text map file that the linker
// writes into a map-entry tree (the linked unit, its segments, their sections and regions, their
// symbols with file references) and supplies what the memory map viewer shows of it: the symbol
// list's columns, the properties and size windows' contents and the main menu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mapview/mapdoc.h"
#include "mapview/mapentry.h"
#include "mapview/mapplugin.h"

// The entries of a map file keep their texts with the entry's own (name, address, end address), in
// the one allocation of mapEntry: a map of half a million symbols stays small.
class mapEntrySegment : public mapEntry {
  public:
    mapEntrySegment(const char *name, const char *address, const char *endAddress, const char *size,
                    const char *type, int level);
    // Inside a store (none: an entry of its own), as the reader makes them.
    mapEntrySegment(mapEntryStore *store, std::string_view name, std::string_view address,
                    std::string_view endAddress, std::string_view size, std::string_view type, int level);
    void DisplayProperties(bool create) override;
    // The texts as read ("" where none).
    const char *Size() const { return TextOrEmpty(kSizeText); }
    const char *Type() const { return TextOrEmpty(kTypeText); }

  private:
    static constexpr std::size_t kSizeText = 3, kTypeText = 4;
    const char *TextOrEmpty(std::size_t index) const { return Text(index) ? Text(index) : ""; }
};

class mapEntrySection : public mapEntry {
  public:
    mapEntrySection(const char *name, const char *address, const char *endAddress, const char *size,
                    const char *type, const char *segment, const char *sb, int level);
    // `sb` none where the line has no SB word. Inside a store (none: an entry of its own).
    mapEntrySection(mapEntryStore *store, std::string_view name, std::string_view address, std::string_view endAddress,
                    std::string_view size, std::string_view type, std::string_view segment,
                    std::optional<std::string_view> sb, int level);
    void DisplayProperties(bool create) override;
    // The texts as read ("" where none; the SB none where the line had none).
    const char *Size() const { return TextOrEmpty(kSizeText); }
    const char *Type() const { return TextOrEmpty(kTypeText); }
    const char *Segment() const { return TextOrEmpty(kSegmentText); }
    const char *SB() const { return Text(kSBText); }

  private:
    static constexpr std::size_t kSizeText = 3, kTypeText = 4, kSegmentText = 5, kSBText = 6;
    const char *TextOrEmpty(std::size_t index) const { return Text(index) ? Text(index) : ""; }
};

// One file reference of a symbol: its source and, where it has one, its module.
struct mapFileReference {
    std::string source;
    std::optional<std::string> module;
};

// The six column texts of a symbol as the reader finds them in a line (a missing one is none).
struct SymbolColumnViews {
    explicit SymbolColumnViews(const std::array<std::optional<std::string_view>, 6> &texts) : texts(texts) {}
    std::array<std::optional<std::string_view>, 6> texts;
};

class mapEntrySymbol : public mapEntry {
  public:
    // Texts: name, address, type, section, source, module (a missing one is none).
    mapEntrySymbol(const std::array<const char *, 6> &columns, int level);
    // Inside a store (none: an entry of its own), with room for one file reference that names the
    // symbol's own source and module.
    mapEntrySymbol(mapEntryStore *store, const SymbolColumnViews &columns, int level);
    const char *GetInfoAt(int column) override;
    void DisplayProperties(bool create) override;
    // The distance to the next symbol by address among the parent's children (for symbols at one
    // address, the next in the map's order), or to the parent's end for the last one; 0 where
    // neither exists. The sizes of all the parent's children are found together, once.
    std::uint32_t GetDimension() override;

    void AddReference(const char *source, const char *module);
    void AddReference(std::string_view source, std::optional<std::string_view> module);
    // The file references in the order they were added.
    std::vector<mapFileReference> References() const;

  private:
    // Behind the base's three texts: a mark present when the address column was given (the
    // address text itself is the base's), the type, section, source and module columns, then one
    // source and one module text per file reference.
    static constexpr std::size_t kAddressColumnMark = 3, kFirstColumnText = 4, kFirstReferenceText = 8;
    // Finds the size of this symbol and of every symbol beside it.
    void SizeSymbolsBeside();

    std::uint32_t size_ = 0;
    bool sized_ = false;
};

// The reader of one linker map file.
class ReadQP44MapFile : public ReadMapFile {
  public:
    mapEntry *OpenMapFile(const char *path) override;

  private:
    class LineSource;
    using Words = std::vector<std::string_view>;
    // Reads a section's lines by its kind; true on corruption.
    bool ReadSection(LineSource &lines, int kind);
    // Handles one data line of a section; true on corruption.
    bool HandleLine(int kind, std::string_view line);
    bool HandleRoot(std::string_view line);
    bool HandleSegment();
    bool HandleSection();
    bool HandleSymbol();
    bool HandleReference();
    // Appends the `count` words after the one at `at` to it, without separator; the rest move up.
    void GlueWords(std::size_t at, std::size_t count);
    // Inserts an entry below the root; an entry no place holds is destroyed (false).
    bool Insert(mapEntry *entry);
    // The end address text of a segment's or section's start and size words; none when they are
    // not a range of the 32-bit address space (the line is then noted as a bad one).
    std::optional<std::string> RangeEnd(std::string_view startWord, std::string_view sizeWord);
    // Lines left out of one kind: the first one is told at the end, with the number of the others.
    struct LeftOut {
        std::string first;
        std::size_t count = 0;
    };
    void LeaveOut(LeftOut &lines, const std::string &problem);
    // Notes a line that is left out for a number that does not fit.
    void BadLine(const std::string &problem);

    mapEntry *root_ = nullptr;
    // Where the entries of the root's tree are made; the root keeps it.
    mapEntryStore *store_ = nullptr;
    // The symbol of a file reference line's name: the one of that name at or a few places after
    // where the references have come to in the symbol map's order (symbols may share a name: two
    // static functions of two sources), else the latest symbol of that name in the tree.
    mapEntrySymbol *FindSymbol(std::string_view name);
    // Forgets every symbol (a new root).
    void ForgetSymbols();

    // The symbols by name; the file references find their symbol through it. The symbols are
    // entered when a reference asks for one, all those read since together.
    mapEntryIndex names_;
    // Every symbol in the tree in the symbol map's order, those of one name each at its own place.
    std::vector<mapEntrySymbol *> order_;
    // Where the next reference is expected in that order: references mostly list the symbols in the
    // order of the symbol map, and a name found there needs no look in the table.
    std::size_t expected_ = 0;
    mapEntrySymbol *currentSymbol_ = nullptr;
    std::size_t nameColumn_ = 0;
    // The number of the line at hand (the first is 1), and the lines left out so far.
    std::size_t lineNumber_ = 0;
    // Lines with numbers that do not fit, and lines of entries that lie in no place of the tree.
    LeftOut numbers_, outside_;
    // A line that holds "Name", kept while the next line tells whether it is a column header.
    std::string header_;
    // The words of the line at hand, pointing into it (or into `glued_`), kept between lines so
    // that splitting a line allocates nothing.
    Words words_;
    std::string glued_;
};

// Splits a map-file line into its words: blanks separate them (tabs belong to words); a word that
// holds '<' runs on, blanks kept, to the word that holds the next '>'.
std::vector<std::string> SplitMapWords(const std::string &line);
// The same into `words`, which point into the line.
void SplitMapWords(std::string_view line, std::vector<std::string_view> &words);

// A start or symbol address word of a map: hexadecimal digits with or without "0x", at most 32 bits
// (leading zeros as many as it likes); none for any other word.
std::optional<std::uint32_t> MapAddress(std::string_view word);
// A size word of a map: decimal digits, at most 32 bits; none for any other word (a sign included).
std::optional<std::uint32_t> MapSize(std::string_view word);
// The end address text of a range: "0x" and start + size in lower-case hex without leading zeros; a
// range that ends at the top of the 32-bit address space ends at 0x100000000.
std::string MapEndAddress(std::uint32_t start, std::uint32_t size);

// ---- The windows' contents, which the window layer shows ----

// A properties window: its dialog resource (111 for segments and sections, 112 for symbols), its
// title, the texts of its fields by control id, and its two lists (symbols only).
struct MapPropertiesWindow {
    int resource = 0;
    std::string title;
    std::unordered_map<int, std::string> fields;
    std::vector<std::string> sources;
    std::vector<std::string> modules;
    bool shown = false;
};

// The size window (dialog 125): the names of the symbols asked for and their total.
struct MapSizeWindow {
    std::vector<std::string> names;
    std::string total;
    bool shown = false;
};

// The plug-in's process-wide windows: none until first made.
std::optional<MapPropertiesWindow> &SegmentPropertiesWindow();
std::optional<MapPropertiesWindow> &SymbolPropertiesWindow();
std::optional<MapSizeWindow> &SymbolSizeWindow();
// The size window's OK button: empties the list and hides the window.
void CloseSymbolSizeWindow();

// The windows showing those contents: made when missing (none without a window system), filled,
// and shown or hidden as the contents say. A window destroyed by the user forgets its contents.
void ShowPropertiesWindow(const MapPropertiesWindow &contents);
void ShowSymbolSizeWindow(const MapSizeWindow &contents);
// The window of a dialog resource (111, 112 or 125), or 0.
std::uint32_t PluginWindow(int resource);

// The symbol list's columns and the main menu (resource 100).
const std::vector<SymbolColumn> &MapFileColumns();
MapMenu MapFileMenu();

// Control ids of the properties dialogs.
enum MapPropertiesControl {
    kFieldName = 1009,
    kFieldAddress = 1010,
    kFieldType = 1011,
    kFieldSegment = 1012,
    kFieldSize = 1013,
    kFieldSB = 1014,
    kFieldSymbol = 1021,
};

extern "C" {
ReadMapFile *CreateReadMapFile();
void PrepareColumnDisplay(MapColumnSink *list);
void DisplaySymbolSize(MapSizeList *list, int create);
MapMenu *LoadFitMenu();
}
