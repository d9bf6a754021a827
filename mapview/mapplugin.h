// What the memory map viewer takes from a toolset's map-file reader plug-in, `<toolset>mem.so`: a
// reader that turns a linker map file into a map-entry tree, the symbol list's columns, the symbol
// size window and the viewer's main menu. The plug-in's exports are plain C functions found by name;
// a missing one makes the feature that needs it do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapview/mapentry.h"

// Reads one map file. A reader serves one file.
class ReadMapFile {
  public:
    // Where a reader's messages go (a message box in a window; the standard error stream by default).
    using Reporter = std::function<void(const std::string &message)>;

    virtual ~ReadMapFile() = default;
    // The root of the tree read from the file (owned by the caller), or none.
    virtual mapEntry *OpenMapFile(const char *path) = 0;
    void SetReporter(Reporter reporter) { report_ = std::move(reporter); }
    // Why the last OpenMapFile gave none, in words that follow "Unable to open file NAME: " (there
    // is no such file, it is a directory, it is not a map file, ...); empty when it gave a tree or
    // the reader cannot tell.
    const std::string &Failure() const { return failure_; }

  protected:
    void Report(const std::string &message) const;
    void SetFailure(std::string failure) { failure_ = std::move(failure); }

  private:
    Reporter report_;
    std::string failure_;
};

// The message of a map file that gave no tree: "Unable to open file PATH", and after it the
// reader's reason where it told one (`reader` none: no reader).
std::string UnableToOpenMessage(const std::string &path, const ReadMapFile *reader);

// Where the symbol list's columns go (the list control of a window).
class MapColumnSink {
  public:
    virtual ~MapColumnSink() = default;
    virtual void InsertColumn(int index, const char *heading, bool rightAligned, int width) = 0;
};

// One element of the list handed to the size window.
struct MapSizeRecord {
    std::string name;
    std::uint32_t size = 0;
};
using MapSizeList = std::vector<MapSizeRecord>;

// A menu as data: an item is a command (id and text), a separator (id 0, no text), or a pop-up
// (its text and items). The window layer makes a menu of it.
struct MapMenuItem {
    std::string text;
    int command = 0;
    std::vector<MapMenuItem> items;
    bool IsPopup() const { return !items.empty(); }
    bool IsSeparator() const { return command == 0 && text.empty() && items.empty(); }
};
struct MapMenu {
    int resource = 0;
    std::vector<MapMenuItem> items;
};

// The first command of the recent-file list (the placeholder of the "&File" pop-up).
constexpr int kCommandFirstRecentFile = 57616;

extern "C" {
using CreateReadMapFileFunction = ReadMapFile *(*)();
using PrepareColumnDisplayFunction = void (*)(MapColumnSink *list);
// Takes the list (and its records) over.
using DisplaySymbolSizeFunction = void (*)(MapSizeList *list, int create);
using LoadFitMenuFunction = MapMenu *(*)();
}
