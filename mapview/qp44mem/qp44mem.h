// qp44mem: the map-file reader plug-in of this toolset. It reads the text map file that the linker
// writes into a map-entry tree (the linked unit, its segments, their sections and regions, their
// symbols with file references) and supplies what the memory map viewer shows of it: the symbol
// list's columns, the properties and size windows' contents and the main menu.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapview/mapdoc.h"
#include "mapview/mapentry.h"
#include "mapview/mapplugin.h"

class mapEntrySegment : public mapEntry {
  public:
    mapEntrySegment(const char *name, const char *address, const char *endAddress, const char *size,
                    const char *type, int level);
    void DisplayProperties(bool create) override;
    const std::string &Size() const { return size_; }
    const std::string &Type() const { return type_; }

  private:
    std::string size_;
    std::string type_;
};

class mapEntrySection : public mapEntry {
  public:
    mapEntrySection(const char *name, const char *address, const char *endAddress, const char *size,
                    const char *type, const char *segment, const char *sb, int level);
    void DisplayProperties(bool create) override;
    const std::string &Size() const { return size_; }
    const std::string &Type() const { return type_; }
    const std::string &Segment() const { return segment_; }
    const char *SB() const { return sb_ ? sb_->c_str() : nullptr; }

  private:
    std::string size_;
    std::string type_;
    std::string segment_;
    std::optional<std::string> sb_;
};

// One file reference of a symbol: its source and, where it has one, its module.
struct mapFileReference {
    std::string source;
    std::optional<std::string> module;
};

class mapEntrySymbol : public mapEntry {
  public:
    // Texts: name, address, type, section, source, module (a missing one is none).
    mapEntrySymbol(const std::array<const char *, 6> &columns, int level);
    const char *GetInfoAt(int column) override;
    void DisplayProperties(bool create) override;
    // The distance to the next symbol's start, or to the parent's end for the last one (signed
    // 32-bit); 0 where neither exists.
    std::int32_t GetDimension() override;

    void AddReference(const char *source, const char *module);
    const std::list<mapFileReference> &References() const { return references_; }

  private:
    std::array<std::optional<std::string>, 6> columns_;
    std::list<mapFileReference> references_;
};

// The reader of one linker map file.
class ReadQP44MapFile : public ReadMapFile {
  public:
    mapEntry *OpenMapFile(const char *path) override;

  private:
    class LineSource;
    // Reads a section's lines by its kind; true on corruption.
    bool ReadSection(LineSource &lines, int kind);
    // Handles one data line of a section; true on corruption.
    bool HandleLine(int kind, std::vector<std::string> &words, const std::string &line);
    bool HandleRoot(const std::string &line);
    bool HandleSegment(const std::vector<std::string> &words);
    bool HandleSection(const std::vector<std::string> &words);
    bool HandleSymbol(std::vector<std::string> &words);
    bool HandleReference(std::vector<std::string> &words);
    // Inserts an entry below the root; an entry no place holds is destroyed (false).
    bool Insert(mapEntry *entry);

    mapEntry *root_ = nullptr;
    std::unordered_map<std::string, mapEntrySymbol *> names_;
    mapEntrySymbol *currentSymbol_ = nullptr;
    std::size_t nameColumn_ = 0;
};

// Splits a map-file line into its words: blanks separate them (tabs belong to words); a word that
// holds '<' runs on, blanks kept, to the word that holds the next '>'.
std::vector<std::string> SplitMapWords(const std::string &line);

// The end address text of a range: "0x" and start + size (unsigned 32-bit) in lower-case hex.
std::string MapEndAddress(const std::string &start, const std::string &size);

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
