// Preferences and the command line. The preference store is a kit resource file read at start and
// written back on request, whole: into a new file of the same directory, then renamed over the old
// one (a new store gets mode 0600), so that a write cut short leaves the old store. The root preference
// dictionary that start-up reads holds the command line's options over the stored preferences over the
// application resource file's "Preferences" defaults.
#pragma once

#include "platform/kit/path.h"
#include "platform/kit/resource.h"
#include "platform/kitui/graphics.h"

#include <string>
#include <vector>

namespace kitui {

// The command line: "-NAME WORD" puts WORD under NAME, a "-NAME" at the end the empty value; "--" ends
// the options; every other word is a plain argument. The plain arguments start with the program's
// name.
struct CommandLine {
    kit::ResDict options;
    std::vector<std::string> plain;
};
CommandLine ParseCommandLine(int argc, const char *const *argv);

class Preferences {
  public:
    // $XDG_CONFIG_HOME/qp44/<file> ($HOME/.config/qp44/<file> when the variable is unset).
    static kit::Path DefaultStore(std::string_view file = "pwbmake.vr");

    Preferences() = default;
    // check: what the program expects of the store's entries (see kit::ParseResourceText); none
    // takes every well-formed text.
    explicit Preferences(kit::Path store, kit::ResEntryCheck check = {})
        : store_(std::move(store)), check_(std::move(check)) {}
    const kit::Path &Store() const { return store_; }

    // Reads the store (a missing store is an empty one). A store that is no regular file or too large
    // to be one is not read; a damaged one (not of the kit's format, or holding an entry the check
    // refuses) is not taken: in both cases the preferences stay at their defaults and ReadFailure says
    // why (for a damaged store: the line, the fault, and that the defaults are used). Never throws
    // for what the store holds.
    void Read();
    const std::string &ReadFailure() const { return readFailure_; }
    // A damaged store is kept as it is until the user saves the settings: then it may be replaced.
    bool Damaged() const { return !damage_.empty(); }
    void ReplaceDamaged();
    // Writes the store whole, beside the old one and renamed over it (through a symbolic link of
    // its name): false, with the reason in the system's words, when it cannot or may not (a store
    // that could not be read, a damaged store not yet released, no regular file, made read-only);
    // the old store is then unchanged.
    bool Write(std::string &why) const;

    kit::ResDict &Dict() { return dict_; }
    const kit::ResDict &Dict() const { return dict_; }

    // Typed entries. Rectangles: "Left", "Top", "Width", "Height" in screen pixels from the screen's
    // top left (the kit rectangle is turned around by the screen's height); colours: "Red", "Green",
    // "Blue"; fonts: their key; paths: their text; images: the picture's entries.
    void SetRect(std::string_view key, const Rect &r, int screenHeight);
    bool GetRect(std::string_view key, Rect &r, int screenHeight) const;
    void SetColour(std::string_view key, wsys::Colour colour);
    bool GetColour(std::string_view key, wsys::Colour &colour) const;
    void SetFontKey(std::string_view key, const FontKey &font);
    bool GetFontKey(std::string_view key, FontKey &font) const;
    void SetPath(std::string_view key, const kit::Path &path);
    bool GetPath(std::string_view key, kit::Path &path) const;
    void SetImage(std::string_view key, const Image &image);
    std::optional<Image> GetImage(std::string_view key) const;

  private:
    kit::Path store_;
    kit::ResEntryCheck check_;
    kit::ResDict dict_;
    std::string readFailure_;
    std::string damage_; // "line N: fault" of a damaged store not yet released
};

// The root dictionary: defaults, then the stored entries over them, then the command line's options.
kit::ResDict MergePreferences(const kit::ResDict &defaults, const kit::ResDict &stored,
                              const kit::ResDict &commandLine);

// Merges resource dictionaries: dictionaries of the same name key by key at every depth; any other
// entry present in both raises BadArgumentError naming the key path (used to build the application
// resource file from its sources).
void MergeResources(kit::ResDict &into, const kit::ResDict &from, const std::string &where = {});

} // namespace kitui
