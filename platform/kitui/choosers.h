// The kit's choosers on the window layer's file, colour and font dialogs. The file chooser has a type
// (save or open), option bits, named filter sets (patterns, or a predicate on the candidate path), an
// apply hook that may keep it open, an Apply button, a modal and a modeless form, and remembers its
// recent directories and its rectangle in the preferences (dictionary "file chooser").
#pragma once

#include "platform/kit/path.h"
#include "platform/kit/resource.h"
#include "platform/kitui/geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitui {

class FileChooser {
  public:
    static constexpr int kSave = 0, kOpen = 1;
    // Option bits: ask before replacing an existing file; the file must exist; its directory must
    // exist; a directory is chosen.
    static constexpr unsigned kAskReplace = 2, kMustExist = 4, kDirectoryMustExist = 8, kChooseDirectory = 0x20;
    static constexpr std::size_t kHistoryLimit = 10;

    FileChooser();
    virtual ~FileChooser();
    FileChooser(const FileChooser &) = delete;
    FileChooser &operator=(const FileChooser &) = delete;

    void SetType(int type) { type_ = type; }
    int Type() const { return type_; }
    // One file is chosen (the only method).
    void SetSelectMethod(int method) { selectMethod_ = method; }
    void SetOptions(unsigned options) { options_ = options; }
    unsigned Options() const { return options_; }
    // The window's title; empty: "Save" or "Open" by the type.
    void SetTitle(std::string title) { title_ = std::move(title); }
    std::string Title() const;
    void SetApply(bool apply) { applyButton_ = apply; }
    bool HasApply() const { return applyButton_; }
    // The file the next run starts on: its directory shown and its name in the name field (an empty
    // path: the current directory, no name).
    void SetFile(const kit::Path &file) { file_ = file; }
    const kit::Path &File() const { return file_; }
    // The directory the next run starts in when no file is set (an empty path: the current
    // directory).
    void SetDirectory(const kit::Path &directory) { directory_ = directory; }
    const kit::Path &Directory() const { return directory_; }

    // ---- Filter sets, by name
    void AddFilter(std::string_view name, std::string title, std::string patterns);
    void AddFilterByProc(std::string_view name, std::string title, std::function<bool(const kit::Path &)> accept);
    // Each entry of the dictionary is a set: a string "Title;pattern;pattern...".
    void AddFiltersFrom(const kit::ResDict &filters);
    // The named set becomes the one shown first; an unknown name selects none (every file shows).
    void SetActiveFilter(std::string_view name);
    // The active set's name (empty when none) and its entry in the chooser's filter menu (-1: none).
    const std::string &ActiveFilter() const { return active_; }
    int ActiveFilterIndex() const;
    std::vector<std::string> FilterNames() const;

    // ---- Answers
    // Called with the chosen path when the user chooses or presses Apply; false keeps it open.
    std::function<bool(FileChooser &, const kit::Path &)> applyHook;
    virtual bool HookApplyFile(const kit::Path &path);
    // Apply and choosing run this: the hook (derived choosers block around it).
    virtual bool HandleApply(const kit::Path &path);
    // Modal: true with the path chosen.
    bool Process();
    // Modeless: left to the loop; done once when it closes.
    void Open(std::function<void(FileChooser &, bool chosen)> done = {});
    bool IsOpen() const { return open_; }
    // Closes the chooser: a window still up goes, its run ending as cancelled (its caller told).
    // Also called once a run has ended (after its answer), when there is nothing left to close.
    virtual void Close();
    const kit::Path &Chosen() const { return chosen_; }

    // Blocked, the chooser's window ignores input; when it had the keys, it takes them again once
    // unblocked (a message shown meanwhile gave them to the window under it), unless a window opened
    // meanwhile has them.
    void Block();
    void Unblock();
    bool IsBlocked() const { return blocked_ > 0; }

    // ---- Remembered state: recent directories (newest first) and the rectangle (screen pixels from
    // the top left; empty: centred). Read from the preferences when opened; Store writes them back.
    const std::vector<std::string> &History() const { return history_; }
    void SetHistory(std::vector<std::string> history) { history_ = std::move(history); }
    wsys::Rect WindowRect() const { return rect_; }
    void ReadState(const kit::ResDict &preferences);
    void StoreState(kit::ResDict &preferences) const;

  private:
    struct Filter {
        std::string name, title, patterns;
        std::function<bool(const kit::Path &)> accept;
    };
    struct Run;
    void Prepare(Run &run);
    void Finish(Run &run, bool chosen);
    // Ends the modeless run whose window is up, as cancelled: the window goes, its caller is told.
    void EndOpenRun();

    int type_ = kOpen, selectMethod_ = 1;
    unsigned options_ = 0;
    std::string title_, active_;
    bool applyButton_ = false, open_ = false;
    int blocked_ = 0;
    bool keysOwed_ = false;
    unsigned blockedAt_ = 0;
    std::vector<Filter> filters_;
    kit::Path chosen_, file_, directory_;
    std::vector<std::string> history_;
    wsys::Rect rect_{};
    std::unique_ptr<Run> modeless_;
    unsigned runSerial_ = 0;
    wsys::Handle handle_ = 0;
};

// The colour chooser: the apply hook gets the chosen colour.
class ColourChooser {
  public:
    virtual ~ColourChooser();
    std::function<void(ColourChooser &, wsys::Colour)> applyColour;
    virtual void ObserveApplyColor(wsys::Colour colour);
    // Modal: true with Colour() chosen (the hook has run).
    bool Process();
    virtual void Close() {}
    wsys::Colour Colour() const { return colour_; }
    void SetColour(wsys::Colour colour) { colour_ = colour; }
    // The window's title; empty: the layer's own ("Colour").
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string &Title() const { return title_; }
    void Block() { ++blocked_; }
    void Unblock() { --blocked_; }
    bool IsBlocked() const { return blocked_ > 0; }

  private:
    std::string title_;
    wsys::Colour colour_ = wsys::Rgb(0, 0, 0);
    wsys::Colour custom_[16] = {};
    int blocked_ = 0;
};

// The font chooser: the apply hook gets the face and size and answers whether it was taken.
class FontChooser {
  public:
    virtual ~FontChooser();
    std::function<bool(FontChooser &, const std::string &face, int points)> applyFont;
    virtual bool HookApplyFont(const std::string &face, int points);
    bool Process();
    virtual void Close() {}
    const std::string &Face() const { return face_; }
    int Points() const { return points_; }
    void SetFont(std::string face, int points) {
        face_ = std::move(face);
        points_ = points;
    }
    void Block() { ++blocked_; }
    void Unblock() { --blocked_; }
    bool IsBlocked() const { return blocked_ > 0; }

  private:
    std::string face_;
    int points_ = 8;
    int blocked_ = 0;
};

} // namespace kitui
