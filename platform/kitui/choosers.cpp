/*
 * Runs the window layer's file, colour and font dialogs from settings kept in chooser objects, and
 * brings the user's answers back into them. For files, Prepare copies the settings into a Run, the
 * layer shows the window, and Finish takes over the rectangle, path and history. Process does this
 * in one blocking call; Open leaves the Run in modeless_ until the layer calls back or EndOpenRun
 * cancels it. The colour and font choosers are modal only: they fill a local structure, run the
 * dialog, then pass a chosen value to their hook.
 */
#include "platform/kitui/choosers.h"

#include "platform/kitui/window.h"
#include "platform/window/window.h"

#include <algorithm>

namespace kitui {

namespace {

// The names of the stored state.
constexpr const char *kStateKey = "file chooser";

} // namespace

// One showing of the window. The layer's structure carries the settings in and the path and
// rectangle out, so it must last until Finish has read it. Modeless runs number from 1.
struct FileChooser::Run {
    wsys::FileChooser layer;
    std::function<void(FileChooser &, bool)> done;
    unsigned serial = 0;
};

FileChooser::FileChooser() = default;
// Only Open stores a handle, so there is a window to destroy here only after a modeless run.
FileChooser::~FileChooser() {
    if (handle_ && wsys::IsWindow(handle_))
        wsys::DestroyWindow(handle_);
}

std::string FileChooser::Title() const {
    if (!title_.empty())
        return title_;
    return type_ == kSave ? "Save" : "Open";
}

void FileChooser::AddFilter(std::string_view name, std::string title, std::string patterns) {
    filters_.push_back({std::string(name), std::move(title), std::move(patterns), nullptr});
}

void FileChooser::AddFilterByProc(std::string_view name, std::string title,
                                  std::function<bool(const kit::Path &)> accept) {
    // The pattern "*" lets every name through, leaving the choice to the predicate, which
    // Prepare's filterAt consults.
    filters_.push_back({std::string(name), std::move(title), "*", std::move(accept)});
}

void FileChooser::AddFiltersFrom(const kit::ResDict &filters) {
    for (std::size_t i = 0; i < filters.Size(); ++i) {
        const std::string *text = filters.ValueAt(i).If<std::string>();
        if (!text)
            continue;
        // "Text;*.txt;*.text" gives the title "Text" and the patterns "*.txt;*.text": only the
        // first semicolon divides. Without one, the whole string is the title and the pattern is
        // "*".
        std::size_t semicolon = text->find(';');
        std::string title = text->substr(0, semicolon);
        std::string patterns = semicolon == std::string::npos ? "*" : text->substr(semicolon + 1);
        AddFilter(filters.KeyAt(i).Text(), std::move(title), std::move(patterns));
    }
}

// The name is not checked here but looked up at each use, so it may be set before its filter is
// added.
void FileChooser::SetActiveFilter(std::string_view name) { active_ = std::string(name); }

// Prepare hands the filters over in this same order, so the index also holds for the layer's list.
// Of two sets with one name, the first counts.
int FileChooser::ActiveFilterIndex() const {
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i].name == active_)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> FileChooser::FilterNames() const {
    std::vector<std::string> names;
    for (const Filter &f : filters_)
        names.push_back(f.name);
    return names;
}

bool FileChooser::HookApplyFile(const kit::Path &path) { return applyHook ? applyHook(*this, path) : true; }

bool FileChooser::HandleApply(const kit::Path &path) { return HookApplyFile(path); }

void FileChooser::Block() {
    // Blocks nest: only the first disables the window, and it notes beforehand whether the window
    // had the keys. The count moves even with no window up, which keeps the calls paired.
    if (blocked_++ == 0 && handle_ && wsys::IsWindow(handle_)) {
        keysOwed_ = wsys::GetActiveWindow() == handle_;
        blockedAt_ = Window::Openings();
        wsys::EnableWindow(handle_, false);
    }
}

void FileChooser::Unblock() {
    // After two Blocks the first Unblock only lowers the count to 1; the second enables the
    // window. An Unblock at zero does nothing. The window is enabled before it is made active,
    // since a disabled one takes no input.
    if (blocked_ > 0 && --blocked_ == 0 && handle_ && wsys::IsWindow(handle_)) {
        wsys::EnableWindow(handle_, true);
        if (keysOwed_ && wsys::GetActiveWindow() != handle_ && !Window::KeysTakenSince(blockedAt_))
            wsys::SetActiveWindow(handle_);
        keysOwed_ = false;
    }
}

void FileChooser::ReadState(const kit::ResDict &preferences) {
    const kit::ResDict *state = preferences.FindDict(kStateKey);
    if (!state)
        return;
    if (const kit::ResDict *history = state->FindDict("History")) {
        std::vector<std::string> paths;
        // The keys are "0", "1", "2" and so on, and reading stops at the first gap: with "0", "1"
        // and "3" present, two paths are read.
        for (std::size_t i = 0;; ++i) {
            const std::string *p = history->FindString(std::to_string(i));
            if (!p)
                break;
            paths.push_back(*p);
        }
        history_ = std::move(paths);
    }
    const int32_t *left = state->FindInteger("Left"), *top = state->FindInteger("Top");
    const int32_t *width = state->FindInteger("Width"), *height = state->FindInteger("Height");
    // The rectangle is taken only whole and with a positive size; otherwise the present one stays.
    if (left && top && width && height && *width > 0 && *height > 0)
        rect_ = wsys::RectXYWH(*left, *top, *width, *height);
}

void FileChooser::StoreState(kit::ResDict &preferences) const {
    kit::ResDict &state = preferences.EnsureDict(kStateKey);
    kit::ResDict history;
    for (std::size_t i = 0; i < history_.size(); ++i)
        history.Set(kit::Name(std::to_string(i)), kit::ResValue(history_[i]));
    state.Set(kit::Name("History"), kit::ResValue(std::move(history)));
    state.Set(kit::Name("Height"), kit::ResValue(static_cast<int32_t>(rect_.Height())));
    state.Set(kit::Name("Width"), kit::ResValue(static_cast<int32_t>(rect_.Width())));
    state.Set(kit::Name("Left"), kit::ResValue(static_cast<int32_t>(rect_.left)));
    state.Set(kit::Name("Top"), kit::ResValue(static_cast<int32_t>(rect_.top)));
}

void FileChooser::Prepare(Run &run) {
    wsys::FileChooser &c = run.layer;
    c.owner = wsys::GetActiveWindow();
    c.title = Title();
    c.save = type_ == kSave;
    c.overwritePrompt = (options_ & kAskReplace) != 0;
    c.fileMustExist = (options_ & kMustExist) != 0;
    c.pathMustExist = (options_ & kDirectoryMustExist) != 0;
    c.chooseDirectory = (options_ & kChooseDirectory) != 0;
    for (const Filter &f : filters_)
        c.filters.push_back({f.title, f.patterns});
    c.firstFilter = std::max(0, ActiveFilterIndex());
    // Runs while the window is up and reads filters_ through this, so the chooser must outlive its
    // window. An index out of range, or a set without a predicate, accepts the path.
    c.filterAt = [this](const std::string &path, int index) {
        if (index < 0 || index >= static_cast<int>(filters_.size()) || !filters_[static_cast<std::size_t>(index)].accept)
            return true;
        return filters_[static_cast<std::size_t>(index)].accept(kit::Path(path));
    };
    c.recentDirectories = history_;
    // A file takes precedence over the directory, even a relative one: "notes.txt" sets the name
    // alone and directory_ is not consulted.
    if (!file_.IsEmpty()) {
        c.initialName = file_.LastElement();
        if (file_.IsAbsolute())
            c.initialDirectory = file_.Parent().ToString();
    } else if (!directory_.IsEmpty()) {
        c.initialDirectory = directory_.ToString();
    }
    c.rect = rect_;
    c.applyButton = applyButton_;
    c.apply = [this](const std::string &path) { return HandleApply(kit::Path(path)); };
}

void FileChooser::Finish(Run &run, bool chosen) {
    open_ = false;
    handle_ = 0;
    // The rectangle is kept after a cancelled run too; the path and history change only on a
    // choice.
    rect_ = run.layer.rect;
    if (chosen) {
        chosen_ = kit::Path(run.layer.path);
        std::string directory =
            (options_ & kChooseDirectory) ? run.layer.path : kit::Path(run.layer.path).Parent().ToString();
        // Erasing first moves a known directory to the front instead of listing it twice: choosing
        // in B turns A, B, C into B, A, C. A new one added to a full list of ten pushes out the
        // oldest.
        std::erase(history_, directory);
        history_.insert(history_.begin(), directory);
        if (history_.size() > kHistoryLimit)
            history_.resize(kHistoryLimit);
    }
    Close();
}

bool FileChooser::Process() {
    // One window answers to the chooser: a modeless one still up ends first, as cancelled.
    if (modeless_)
        EndOpenRun();
    Run run;
    Prepare(run);
    open_ = true;
    bool chosen = wsys::ChooseFile(run.layer);
    Finish(run, chosen);
    return chosen;
}

void FileChooser::Open(std::function<void(FileChooser &, bool)> done) {
    // Opened again while its window is up: the earlier run ends first, as cancelled, so that only one
    // window answers to this chooser's hooks and each window ends only its own run.
    if (modeless_)
        EndOpenRun();
    modeless_ = std::make_unique<Run>();
    modeless_->done = std::move(done);
    modeless_->serial = ++runSerial_;
    Prepare(*modeless_);
    open_ = true;
    // The callback carries its run's number. If run 1 was replaced by run 2, a late call from the
    // first window compares 2 with 1 and leaves the new run alone.
    handle_ = wsys::OpenFileChooser(modeless_->layer, [this, serial = runSerial_](bool chosen) {
        if (!modeless_ || modeless_->serial != serial)
            return; // a run already ended
        // Taking the run out of modeless_ first means that the Close inside Finish finds nothing
        // to end, and that done may open the chooser again while this run is still alive.
        std::unique_ptr<Run> run = std::move(modeless_);
        Finish(*run, chosen);
        if (run->done)
            run->done(*this, chosen);
    });
}

// Needs a run in modeless_; callers check. The members are cleared before the window is destroyed,
// and done comes last because it may start a new run.
void FileChooser::EndOpenRun() {
    std::unique_ptr<Run> earlier = std::move(modeless_); // its window's end now finds no run of its own
    wsys::Handle window = handle_;
    handle_ = 0;
    open_ = false;
    if (window && wsys::IsWindow(window)) {
        rect_ = wsys::GetWindowRect(window);
        wsys::DestroyWindow(window);
    }
    // Only the run's caller learns of the end here: the hooks may already belong to a new run.
    if (earlier->done)
        earlier->done(*this, false);
}

void FileChooser::Close() {
    if (modeless_)
        EndOpenRun();
}

// ---- Colour and font

ColourChooser::~ColourChooser() = default;

void ColourChooser::ObserveApplyColor(wsys::Colour colour) {
    if (applyColour)
        applyColour(*this, colour);
}

bool ColourChooser::Process() {
    wsys::ColourChooser c;
    c.owner = wsys::GetActiveWindow();
    c.title = title_;
    c.colour = colour_;
    std::copy(std::begin(custom_), std::end(custom_), std::begin(c.custom));
    bool chosen = wsys::ChooseColour(c);
    // The custom colours are copied back even after a cancel, so the user's palette carries over
    // to the next run.
    std::copy(std::begin(c.custom), std::end(c.custom), std::begin(custom_));
    if (chosen) {
        // Set before the hook runs, so Colour() already answers the new colour inside it.
        colour_ = c.colour;
        ObserveApplyColor(colour_);
    }
    Close();
    return chosen;
}

FontChooser::~FontChooser() = default;

bool FontChooser::HookApplyFont(const std::string &face, int points) {
    return applyFont ? applyFont(*this, face, points) : true;
}

bool FontChooser::Process() {
    wsys::FontChooser c;
    c.owner = wsys::GetActiveWindow();
    c.face = face_;
    c.points = points_;
    bool chosen = wsys::ChooseFont(c);
    if (chosen) {
        face_ = c.face;
        points_ = c.points;
        // The hook has the last word on the answer: when it refuses, Process returns false, though
        // Face() and Points() already give the new font. With no hook every font is taken.
        chosen = HookApplyFont(face_, points_);
    }
    Close();
    return chosen;
}

} // namespace kitui
