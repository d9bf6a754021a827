// The layer's own choosers, as dialogs on templates built at run time: file open and save, colour and
// font.
#include "platform/window/layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace wsys {

namespace fs = std::filesystem;

namespace {

constexpr const char *kFace = "MS Sans Serif";
// MakeFileChooser measures this same face and size to turn pixels into dialog units, so the
// templates and that measurement have to share these two constants.
constexpr int kPoints = 8;

// The template takes the address and count of items, not a copy of the vector: the caller keeps
// the vector alive and unchanged for as long as the template is in use.
DialogTemplate MakeTemplate(const char *name, const char *title, int width, int height,
                            const std::vector<DialogItem> &items) {
    return {name,
            title,
            width,
            height,
            kFace,
            kPoints,
            kDialogPopup | kDialogCaption | kDialogSystemMenu | kDialogModalFrame,
            items.data(),
            static_cast<int>(items.size())};
}

// The whole text has to be one decimal number, with spaces allowed around it. " 12 " gives 12 and
// "-5" gives -5, while "12pt", "+5", an empty text and a number too large for an int all give the
// fallback.
int ParseNumber(std::string_view text, int fallback) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// ---- Files

enum FileId : int {
    // The gaps in the numbering (1100, 1104, 1106, 1110) are the ids of the labels that
    // MakeFileChooser writes as plain numbers. A new id must avoid them.
    kFileDirectory = 1101,
    kFileUp = 1102,
    kFileList = 1103,
    kFileName = 1105,
    kFileType = 1107,
    kFileRecent = 1108,
    kFileApply = 1109,
};

// What one open chooser remembers between messages. The dialog's user data holds its address. In
// the modal form it is a local of ChooseFile; in the modeless form it is on the heap and
// FileProcedure deletes it. The chooser it points to belongs to the caller and must outlive the
// dialog.
struct FileSession {
    FileChooser *chooser = nullptr;
    std::string directory;
    std::string wildcard; // a pattern typed into the name field; else the filter's
    // Row i of the list on screen is entries[i]; FillFiles rebuilds both together to keep that so.
    std::vector<std::pair<std::string, bool>> entries; // name, is a directory
    // A modeless chooser owns its session: done is called once when its window goes.
    bool modeless = false, chosen = false;
    std::function<void(bool)> done;
};

// Compares byte by byte, with upper and lower case distinct, and the pattern has to cover the
// whole name.
bool Match(std::string_view name, std::string_view pattern) {
    // '*' and '?' wildcards; "*.*" matches every name, with a dot or not.
    if (pattern == "*.*" || pattern == "*")
        return true;
    // A greedy match that remembers only the last star: star is its place in the pattern, and mark
    // the place in the name where the text after the star is being tried.
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star lets the star swallow one more character and tries the rest
            // again. For "abcbd" against "a*bd", the "b" at 1 fits but "c" is not "d", so the star
            // takes "b", then "c", and "bd" fits at 3.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end stand for nothing, so "a" matches "a*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Takes off spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(std::string_view text) {
    std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    std::size_t b = text.find_last_not_of(" \t");
    return std::string(text.substr(a, b - a + 1));
}

// The patterns in force: a wildcard typed into the name field wins over the selected filter, and
// without a valid selection every name passes.
std::string CurrentPatterns(Handle dialog, const FileSession &s) {
    if (!s.wildcard.empty())
        return s.wildcard;
    int index = ComboCurrent(FindChild(dialog, kFileType));
    const auto &filters = s.chooser->filters;
    return index >= 0 && index < static_cast<int>(filters.size()) ? filters[index].patterns : "*.*";
}

// Reads the session's directory again and rebuilds entries and the list from it. Whatever changes
// the directory, the wildcard or the filter has to call this afterwards, or the rows no longer
// agree with the state.
void FillFiles(Handle dialog, FileSession &s) {
    Handle list = FindChild(dialog, kFileList);
    std::string patterns = CurrentPatterns(dialog, s);
    const int filterIndex = ComboCurrent(FindChild(dialog, kFileType));
    std::vector<std::string> directories, files;
    std::error_code error;
    // Errors come back in the code and nothing is thrown. A directory that can't be read simply
    // shows no names, and a failure on the way keeps those already found.
    for (fs::directory_iterator it(s.directory, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Names that begin with a dot are left out, directories as well as files.
        if (name.empty() || name[0] == '.')
            continue;
        // A code of its own, so that one entry whose type can't be read doesn't end the loop. Such
        // an entry, or a link that leads nowhere, counts as a file.
        std::error_code typeError;
        // Directories skip the patterns and both filters, so the user can still walk through them.
        // For a file the pattern is tested first, and the chooser's callbacks see only names that
        // pass it.
        if (it->is_directory(typeError))
            directories.push_back(std::move(name));
        else if (MatchesPatterns(name, patterns) && (!s.chooser->filter || s.chooser->filter(it->path().string())) &&
                 (!s.chooser->filterAt || s.chooser->filterAt(it->path().string(), filterIndex)))
            files.push_back(std::move(name));
    }
    std::sort(directories.begin(), directories.end());
    std::sort(files.begin(), files.end());
    s.entries.clear();
    // The root has no parent to go to, so it gets no ".." row.
    if (s.directory != "/")
        s.entries.emplace_back("..", true);
    for (auto &d : directories)
        s.entries.emplace_back(std::move(d), true);
    // Files go last, which makes the first greyed row entries.size() - files.size(): with "..",
    // two directories and three files, that is 6 - 3 = row 3.
    for (auto &f : files)
        s.entries.emplace_back(std::move(f), false);
    // Redrawing is held back while the rows change and turned on again once the list is complete.
    ListSetRedraw(list, false);
    ListClear(list);
    for (auto &[name, directory] : s.entries)
        ListAddItem(list, directory ? name + "/" : name);
    // Choosing a directory, the files show greyed.
    ListSetGreyFrom(list, s.chooser->chooseDirectory && !files.empty()
                              ? static_cast<int>(s.entries.size() - files.size())
                              : -1);
    ListSetRedraw(list, true);
    SetText(FindChild(dialog, kFileDirectory), s.directory);
}

// The path is tidied as text, without asking the disk: "/a/b/.." becomes "/a/" and then "/a". A
// ".." after a link therefore leads to the directory that holds the link. The typed wildcard stays
// in force unless the caller clears it first.
void ChangeDirectory(Handle dialog, FileSession &s, const fs::path &to) {
    s.directory = to.lexically_normal().string();
    // The length test keeps the root, whose only character is the slash.
    if (s.directory.size() > 1 && s.directory.back() == '/')
        s.directory.pop_back();
    FillFiles(dialog, s);
}

// The reason a name cannot take a saved file: a pipe (a save would wait for a reader), a device, a
// socket or a directory. Empty for a regular file or a name with nothing there yet.
std::string NoFileToWrite(const std::string &name) {
    std::error_code error;
    // Links are followed, so a link to a pipe is refused like the pipe. When the status can't be
    // read the type falls to the default and the name is let through.
    switch (fs::status(name, error).type()) {
    case fs::file_type::fifo:
        return "It is a named pipe, not a regular file.";
    case fs::file_type::character:
    case fs::file_type::block:
        return "It is a device, not a regular file.";
    case fs::file_type::socket:
        return "It is a socket, not a regular file.";
    case fs::file_type::directory:
        return "It is a directory.";
    default:
        return {};
    }
}

// Ends the chooser: a modal one's loop ends, a modeless one's window goes (and done is called).
void Finish(Handle dialog, FileSession &s, bool chosen) {
    // The result and the window's rectangle are stored before EndDialog, because the end of a
    // modeless dialog deletes the session. The caller must not touch s after this.
    s.chosen = chosen;
    s.chooser->rect = GetWindowRect(dialog);
    EndDialog(dialog, chosen ? kIdOk : kIdCancel);
}

// The chooser's boxes bear its title as it shows (its kind's title when it was given none).
bool TooLong(Handle dialog, const std::string &text) {
    // A text of exactly kFileNameLimit bytes is already too long.
    if (text.size() < kFileNameLimit)
        return false;
    // A path cut to fit the name buffer would name another file.
    MessageBox(dialog, text + "\nThe path is too long.", GetText(dialog), BoxButtons::kOk,
               BoxIcon::kExclamation, false);
    return true;
}

// OK in directory mode: the directory typed, else the one selected, else the one shown.
void ConfirmDirectory(Handle dialog, FileSession &s) {
    FileChooser &c = *s.chooser;
    std::string name = Trim(GetText(FindChild(dialog, kFileName)));
    // Stays the answer when nothing is typed and no usable row is selected.
    fs::path chosen = s.directory;
    std::error_code error;
    if (!name.empty()) {
        // A relative name starts from the directory shown: "../doc" in "/home/src" gives
        // "/home/doc".
        chosen = (name[0] == '/' ? fs::path(name) : fs::path(s.directory) / name).lexically_normal();
        if (!fs::is_directory(chosen, error)) {
            MessageBox(dialog, chosen.string() + "\nPath does not exist.", GetText(dialog), BoxButtons::kOk,
                       BoxIcon::kExclamation, false);
            return;
        }
    } else {
        int row = ListCurrent(FindChild(dialog, kFileList));
        // A file row, or the ".." row, does not count as a choice here: the directory shown is
        // taken instead.
        if (row >= 0 && row < static_cast<int>(s.entries.size()) && s.entries[row].second &&
            s.entries[row].first != "..")
            chosen = fs::path(s.directory) / s.entries[row].first;
    }
    std::string text = chosen.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // The length comes first, so apply never gets a path that would be refused. An apply that
    // returns false keeps the chooser open with its path unset.
    if (TooLong(dialog, text) || (c.apply && !c.apply(text)))
        return;
    // Set before Finish, since ending a modeless chooser calls done, which may already read the
    // path.
    c.path = text;
    Finish(dialog, s, true);
}

// The name field confirmed: a directory opens, a wildcard filters, a file name is checked and taken.
// With applyOnly (the Apply button) the checked name goes to apply and the chooser stays open.
void Confirm(Handle dialog, FileSession &s, bool applyOnly = false) {
    FileChooser &c = *s.chooser;
    if (c.chooseDirectory) {
        ConfirmDirectory(dialog, s);
        return;
    }
    Handle nameField = FindChild(dialog, kFileName);
    std::string name = Trim(GetText(nameField));
    // With no name, OK opens the selected directory, ".." included, and does nothing on a file or
    // without a selection.
    if (name.empty()) {
        int row = ListCurrent(FindChild(dialog, kFileList));
        if (row >= 0 && row < static_cast<int>(s.entries.size()) && s.entries[row].second)
            ChangeDirectory(dialog, s, fs::path(s.directory) / s.entries[row].first);
        return;
    }
    // A name with "*" or "?" is taken as a pattern, never as a file. It stays in force until
    // another filter or recent directory is picked or a directory is typed.
    if (name.find_first_of("*?") != std::string::npos) {
        s.wildcard = name;
        FillFiles(dialog, s);
        return;
    }
    fs::path path = name[0] == '/' ? fs::path(name) : fs::path(s.directory) / name;
    path = path.lexically_normal();
    // Chooses the overloads that don't throw; its value is not looked at, and a failed query
    // counts as "no".
    std::error_code error;
    if (fs::is_directory(path, error)) {
        // The field is emptied because its text has done its work: otherwise the next OK would
        // read it as a name inside the new directory.
        SetText(nameField, "");
        s.wildcard.clear();
        ChangeDirectory(dialog, s, path);
        return;
    }
    // A name opened as typed when it exists: the extension is only a help to find one that does not.
    if (!c.defaultExtension.empty() && ComboCurrent(FindChild(dialog, kFileType)) == 0 &&
        path.filename().string().find('.') == std::string::npos &&
        (c.save || !fs::exists(fs::symlink_status(path, error))))
        path += "." + c.defaultExtension;
    // From here on the text includes any extension added above, so each check and message concerns
    // the final name. With the extension "txt" and the first filter selected, "notes" is saved as
    // "notes.txt"; on opening it stays "notes" if that exists.
    std::string text = path.string();
    if (TooLong(dialog, text))
        return;
    if (!c.save && c.fileMustExist && !fs::exists(path, error)) {
        MessageBox(dialog, text + "\nFile does not exist.", GetText(dialog), BoxButtons::kOk, BoxIcon::kExclamation,
                   false);
        return;
    }
    // Asked for saves too: a new file may be missing, but not the directory it goes into.
    if (c.pathMustExist && !fs::is_directory(path.parent_path(), error)) {
        MessageBox(dialog, text + "\nPath does not exist.", GetText(dialog), BoxButtons::kOk, BoxIcon::kExclamation,
                   false);
        return;
    }
    if (c.save) {
        // The question and the refusal are about the names that will be written.
        std::vector<std::string> written = c.namesWritten ? c.namesWritten(text) : std::vector<std::string>{text};
        // Every name is checked for a refusal before any question is asked, so the user doesn't
        // agree to replace one file only to learn that another can't be written.
        for (const std::string &name : written)
            if (std::string why = NoFileToWrite(name); !why.empty()) {
                MessageBox(dialog, name + "\n" + why, GetText(dialog), BoxButtons::kOk, BoxIcon::kExclamation, false);
                return;
            }
        // One question for each name that exists. Anything but Yes, which includes Escape since
        // the box answers it with No, returns to the open chooser with nothing applied.
        for (const std::string &name : written)
            if (c.overwritePrompt && fs::exists(name, error) &&
                MessageBox(dialog, name + " already exists.\nDo you want to replace it?", GetText(dialog),
                           BoxButtons::kYesNo, BoxIcon::kExclamation, false) != kIdYes)
                return;
    }
    // The order matters: apply runs for both OK and Apply, and applyOnly is looked at only after
    // it succeeds. OK then goes on to finish, while Apply leaves the chooser open.
    if (c.apply && (!c.apply(text) || applyOnly))
        return;
    c.path = text;
    Finish(dialog, s, true);
}

// The given rectangle, kept on the screen.
void PlaceChooser(Handle dialog, const Rect &r) {
    // An empty rectangle means no place was remembered, and the dialog stays where it was created.
    if (r.Empty())
        return;
    Point screen = ScreenSize();
    // The size is cut to the screen first, so the upper limits below can't fall under 0, which
    // std::clamp requires. On a screen 1024 wide, a chooser 400 wide at 900 moves to 624.
    int width = std::min(r.Width(), screen.x), height = std::min(r.Height(), screen.y);
    MoveWindow(dialog, std::clamp(r.left, 0, screen.x - width), std::clamp(r.top, 0, screen.y - height), width,
               height);
}

Word FileProcedure(Handle dialog, MessageType type, Word wp, Word lp) {
    // The session arrives in lp with the first message and comes from the user data afterwards. A
    // message that finds none is left unhandled.
    auto *s = reinterpret_cast<FileSession *>(type == kMsgInitDialog ? lp : GetUserData(dialog));
    if (!s)
        return 0;
    if (type == kMsgInitDialog) {
        // Done before the controls are touched, since filling them and moving the focus can send
        // messages back here that need the session.
        SetUserData(dialog, lp);
        const FileChooser &c = *s->chooser;
        Handle filter = FindChild(dialog, kFileType);
        for (const FileFilter &f : c.filters)
            ListAddItem(filter, f.description);
        int filters = static_cast<int>(c.filters.size());
        // Selected before FillFiles, which reads the current filter. With three filters a
        // firstFilter of 5 becomes 2; with none, clamp is avoided because its limits would be
        // crossed.
        ComboSetCurrent(filter, filters == 0 ? -1 : std::clamp(c.firstFilter, 0, filters - 1));
        // The template has this control only when there are recent directories, so it may not be
        // found.
        if (Handle recent = FindChild(dialog, kFileRecent))
            for (const std::string &d : c.recentDirectories)
                ListAddItem(recent, d);
        PlaceChooser(dialog, c.rect);
        FillFiles(dialog, *s);
        Handle name = FindChild(dialog, kFileName);
        SetText(name, s->chooser->initialName);
        SetFocus(name);
        // Selects the whole name, so that typing replaces it.
        EditSetSelection(name, 0, -1);
        return 0;
    }
    if (type == kMsgDestroy) {
        // A modal session is a local of ChooseFile and must not be deleted here.
        if (s->modeless) {
            SetUserData(dialog, 0);
            // The callback and the result are taken out before the session goes, and done is
            // called last: it may open another chooser or discard the old one without anything
            // here being used afterwards. A window destroyed without Finish reports false.
            std::function<void(bool)> done = std::move(s->done);
            bool chosen = s->chosen;
            delete s;
            if (done)
                done(chosen);
        }
        return 0;
    }
    if (type != kMsgCommand)
        return 0;
    // A command packs the control's id in the low half and what happened to it in the high half;
    // lp is the control's handle.
    int id = LowUnsigned(wp), code = HighUnsigned(wp);
    switch (id) {
    case kIdOk:
        Confirm(dialog, *s);
        return 1;
    case kFileApply:
        Confirm(dialog, *s, true);
        return 1;
    case kIdCancel:
        Finish(dialog, *s, false);
        return 1;
    case kFileRecent: {
        int index = ComboCurrent(static_cast<Handle>(lp));
        std::error_code error;
        // Acts once the selection has ended, not while the user moves through the list. A
        // remembered directory that no longer exists is passed over without a message.
        if (code == kNotifySelectionEnded && index >= 0 &&
            index < static_cast<int>(s->chooser->recentDirectories.size()) &&
            fs::is_directory(s->chooser->recentDirectories[index], error)) {
            s->wildcard.clear();
            ChangeDirectory(dialog, *s, s->chooser->recentDirectories[index]);
        }
        return 1;
    }
    case kFileUp:
        // The parent of "/" is "/", so Up at the root just reads it again.
        ChangeDirectory(dialog, *s, fs::path(s->directory).parent_path());
        return 1;
    case kFileType:
        if (code == kNotifySelectionEnded) {
            // Picking a filter drops the typed wildcard, which would otherwise keep hiding the
            // filter's patterns.
            s->wildcard.clear();
            FillFiles(dialog, *s);
        }
        return 1;
    case kFileList: {
        int row = ListCurrent(static_cast<Handle>(lp));
        if (row < 0 || row >= static_cast<int>(s->entries.size()))
            return 1;
        // Copies, not references: opening a directory clears entries, and a confirmed file can end
        // the session.
        auto [name, directory] = s->entries[row];
        if (code == kNotifyDoubleClick) {
            if (directory) {
                ChangeDirectory(dialog, *s, fs::path(s->directory) / name);
            } else if (!s->chooser->chooseDirectory) {
                // A double click on a file is the same as typing its name and pressing OK, with
                // all the checks of Confirm.
                SetText(FindChild(dialog, kFileName), name);
                Confirm(dialog, *s);
            }
        } else if (code == kNotifySelectionChanged && !directory && !s->chooser->chooseDirectory) {
            // Only files go into the name field; selecting a directory leaves what was typed
            // there.
            SetText(FindChild(dialog, kFileName), name);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Colours

enum ColourId : int {
    // A swatch's id is its base plus its index, so basic ones run from 1200 to 1247 and custom
    // ones from 1300 to 1315. No other control may use an id in these ranges.
    kColourBasic = 1200,  // 48 swatches
    kColourCustom = 1300, // 16 swatches
    kColourRed = 1401,
    kColourGreen = 1402,
    kColourBlue = 1403,
    kColourSample = 1404,
    kColourAdd = 1405,
};
constexpr int kBasicCount = 48;

// Takes an index from 0 to 47; the row chooses the shade and the column the hue.
Colour BasicColour(int i) {
    // Eight hues in five shades, then eight greys from black to white.
    int row = i / 8, column = i % 8;
    // Whole-number division gives 0, 36, 72, 109, 145, 182, 218 and 255.
    if (row == 5)
        return Rgb(column * 255 / 7, column * 255 / 7, column * 255 / 7);
    static constexpr int kHues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                        {0, 255, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}};
    static constexpr double kShade[5] = {0.5, 0.75, 1.0, -0.5, -0.75}; // dark ... then toward white
    double f = kShade[row];
    // A positive factor scales toward black, a negative one moves each part that share of the way
    // to 255. Red is (127, 0, 0) at 0.5 and (255, 127, 127) at -0.5.
    auto part = [f](int v) { return f > 0 ? static_cast<int>(v * f) : static_cast<int>(v + (255 - v) * -f); };
    return Rgb(part(kHues[column][0]), part(kHues[column][1]), part(kHues[column][2]));
}

struct ColourSession {
    ColourChooser *chooser = nullptr;
    // The position is the meaning: 0 to 47 are the basic colours, 48 to 63 the custom ones and the
    // last, 64, the sample. The session owns them all, and ChooseColour deletes them at the end.
    std::vector<Brush> brushes; // basic, custom, sample
    int nextCustom = 0;
};

// The three fields hold the current choice. Text that is no number counts as 0, and values are
// kept in range: "300" is 255 and "-5" is 0.
Colour FieldsColour(Handle dialog) {
    auto part = [dialog](int id) {
        return std::clamp(ParseNumber(GetText(FindChild(dialog, id)), 0), 0, 255);
    };
    return Rgb(part(kColourRed), part(kColourGreen), part(kColourBlue));
}

// Makes a colour the current one by writing it into the fields, from which OK reads it back. It
// replaces the last brush, so the brushes must be filled in before the dialog starts.
void ShowColour(Handle dialog, ColourSession &s, Colour c) {
    SetText(FindChild(dialog, kColourRed), std::to_string(Red(c)));
    SetText(FindChild(dialog, kColourGreen), std::to_string(Green(c)));
    SetText(FindChild(dialog, kColourBlue), std::to_string(Blue(c)));
    DeleteBrush(s.brushes.back());
    s.brushes.back() = CreateBrush(c);
    // The sample has to be painted again to ask for its new brush.
    Invalidate(FindChild(dialog, kColourSample));
}

Word ColourProcedure(Handle dialog, MessageType type, Word wp, Word lp) {
    auto *s = reinterpret_cast<ColourSession *>(type == kMsgInitDialog ? lp : GetUserData(dialog));
    if (!s)
        return 0;
    switch (type) {
    case kMsgInitDialog:
        SetUserData(dialog, lp);
        ShowColour(dialog, *s, s->chooser->colour);
        // The focus starts in the red field, so that Enter is OK (not a swatch).
        SetFocus(FindChild(dialog, kColourRed));
        EditSetSelection(FindChild(dialog, kColourRed), 0, -1);
        return 0;
    case kMsgColourButton:
    // Swatches are buttons and the sample is a static control, so both messages come here. The
    // brush returned is the control's background and still belongs to the session.
    case kMsgColourStatic: {
        int id = GetId(static_cast<Handle>(lp));
        if (id >= kColourBasic && id < kColourBasic + kBasicCount)
            return static_cast<Word>(s->brushes[id - kColourBasic]);
        if (id >= kColourCustom && id < kColourCustom + 16)
            return static_cast<Word>(s->brushes[kBasicCount + id - kColourCustom]);
        if (id == kColourSample)
            return static_cast<Word>(s->brushes.back());
        return 0;
    }
    case kMsgCommand: {
        int id = LowUnsigned(wp);
        if (id >= kColourBasic && id < kColourBasic + kBasicCount) {
            // A swatch only changes the fields and the sample; the chooser's colour is untouched
            // until OK.
            ShowColour(dialog, *s, BasicColour(id - kColourBasic));
        } else if (id >= kColourCustom && id < kColourCustom + 16) {
            ShowColour(dialog, *s, s->chooser->custom[id - kColourCustom]);
        } else if (id == kColourAdd) {
            Colour c = FieldsColour(dialog);
            int slot = s->nextCustom;
            // Slots are filled in turn and start again after the last: 15 is followed by 0. Each
            // new session begins at slot 0, so its first addition replaces custom[0].
            s->nextCustom = (slot + 1) % 16;
            // Written to the chooser at once, so an added colour remains even if the dialog is
            // then cancelled.
            s->chooser->custom[slot] = c;
            // The old brush is deleted as it is replaced; ChooseColour later deletes only those
            // still in the vector.
            DeleteBrush(s->brushes[kBasicCount + slot]);
            s->brushes[kBasicCount + slot] = CreateBrush(c);
            Invalidate(FindChild(dialog, kColourCustom + slot));
            ShowColour(dialog, *s, c);
        } else if (id == kIdOk) {
            // Read from the fields rather than from the sample, so numbers typed by hand count.
            s->chooser->colour = FieldsColour(dialog);
            EndDialog(dialog, kIdOk);
        } else if (id == kIdCancel) {
            EndDialog(dialog, kIdCancel);
        } else {
            return 0;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Fonts

enum FontId : int { kFontFamily = 1501, kFontSize = 1502, kFontSample = 1503 };
// Suggestions only: sizes above the chooser's largest are not listed, and OK takes any whole
// number from 1 to that largest.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct FontSession {
    FontChooser *chooser = nullptr;
    // In the order of the list's rows, so a row number is also an index here.
    std::vector<std::string> families;
    Font sample = 0;
};

// Points are 72 to the inch and pixels 96, and the result is negative: 8 points give -11 and 12
// give -16.
int PixelsOf(int points) { return -static_cast<int>(std::lround(points * 96.0 / 72.0)); }

void ShowSample(Handle dialog, FontSession &s) {
    int row = ListCurrent(FindChild(dialog, kFontFamily));
    int points = ParseNumber(GetText(FindChild(dialog, kFontSize)), 0);
    // While the size is half typed or no family is selected, the last good sample stays in view.
    if (row < 0 || points < 1 || points > 400)
        return;
    Font font = CreateFont(s.families[row], PixelsOf(points));
    if (!font)
        return;
    Handle sample = FindChild(dialog, kFontSample);
    // The control gets the new font before the old one is deleted, so it never holds a font that
    // is gone.
    SetFont(sample, font);
    if (s.sample)
        DeleteFont(s.sample);
    s.sample = font;
}

Word FontProcedure(Handle dialog, MessageType type, Word wp, Word lp) {
    auto *s = reinterpret_cast<FontSession *>(type == kMsgInitDialog ? lp : GetUserData(dialog));
    if (!s)
        return 0;
    if (type == kMsgInitDialog) {
        SetUserData(dialog, lp);
        Handle list = FindChild(dialog, kFontFamily);
        for (const std::string &f : s->families)
            ListAddItem(list, f);
        // ChooseFont has already put a preset face into the list, so it is missing here only when
        // the chooser had none.
        auto at = std::find(s->families.begin(), s->families.end(), s->chooser->face);
        if (at != s->families.end()) {
            int row = static_cast<int>(at - s->families.begin());
            ListSetCurrent(list, row);
            ListSetCaret(list, row);
            // Leaves two rows in view above the selected one: row 10 puts row 8 at the top, and
            // row 1 puts row 0 there.
            ListSetTop(list, std::max(0, row - 2));
        }
        Handle size = FindChild(dialog, kFontSize);
        for (int points : kSizes)
            if (points <= s->chooser->largest)
                ListAddItem(size, std::to_string(points));
        // The preset size is shown even if the list doesn't offer it, such as 13.
        SetText(size, std::to_string(s->chooser->points));
        // Comes last because it reads both the family and the size from the controls.
        ShowSample(dialog, *s);
        return 1;
    }
    if (type != kMsgCommand)
        return 0;
    int id = LowUnsigned(wp);
    if (id == kFontFamily || id == kFontSize) {
        ShowSample(dialog, *s);
        return 1;
    }
    if (id == kIdCancel) {
        EndDialog(dialog, kIdCancel);
        return 1;
    }
    if (id != kIdOk)
        return 0;
    int row = ListCurrent(FindChild(dialog, kFontFamily));
    int points = ParseNumber(GetText(FindChild(dialog, kFontSize)), 0);
    if (row < 0) {
        MessageBox(dialog, "Choose a font.", "Font", BoxButtons::kOk, BoxIcon::kExclamation, false);
        return 1;
    }
    // Text that is not a number was read as 0, so this one test refuses it too.
    if (points < 1 || points > s->chooser->largest) {
        MessageBox(dialog, "The size must be a number from 1 to " + std::to_string(s->chooser->largest) + ".",
                   "Font", BoxButtons::kOk, BoxIcon::kExclamation, false);
        return 1;
    }
    // The chooser is written only after both checks pass, so Cancel or a refused OK leaves it as
    // it was.
    s->chooser->face = s->families[row];
    s->chooser->points = points;
    s->chooser->height = PixelsOf(points);
    EndDialog(dialog, kIdOk);
    return 1;
}

} // namespace

// The patterns are separated by ";" and one match is enough. Blank parts are skipped, so "*.c;
// *.h;" has two patterns, and an empty text matches nothing.
bool MatchesPatterns(std::string_view name, std::string_view patterns) {
    for (std::size_t start = 0; start <= patterns.size();) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos)
            end = patterns.size();
        std::string pattern = Trim(patterns.substr(start, end - start));
        if (!pattern.empty() && Match(name, pattern))
            return true;
        // After the last part this is one past the size, which ends the loop.
        start = end + 1;
    }
    return false;
}

namespace {

// The chooser's template and its session, for the modal and the modeless form.
struct FileChooserForm {
    std::vector<DialogItem> items;
    std::string title;
    // The template refers to this form's items and is made from its title, so the form has to stay
    // in place until the call that takes the template returns.
    DialogTemplate Template() const {
        return MakeTemplate("FILE_CHOOSER", title.c_str(), width, height, items);
    }
    int width = 0, height = 0;
};

FileChooserForm MakeFileChooser(const FileChooser &chooser) {
    FileChooserForm form;
    // The chooser is at least the size asked for, in pixels.
    Font font = CreateFont(kFace, PixelsOf(kPoints));
    FontMetrics m = GetFontMetrics(font ? font : StockLabelFont());
    if (font)
        DeleteFont(font);
    // At least 1, because the sizes are divided by them below.
    int unitX = std::max(1, m.averageCharWidth), unitY = std::max(1, m.height);
    bool apply = chooser.applyButton && !chooser.chooseDirectory;
    // A horizontal dialog unit is a quarter of the average character width and a vertical one an
    // eighth of the height. Rounding up keeps the promised size: 500 pixels with a width of 6 give
    // 334 units, which is 501 pixels.
    int W = std::max(280, (chooser.width * 4 + unitX - 1) / unitX);
    int H = std::max(200, (chooser.height * 8 + unitY - 1) / unitY);
    int extra = apply ? 18 : 0;  // the Apply button's row
    // The row of recent directories pushes the list down. Its height is reckoned from listTop, so
    // its bottom stays at H - 60 either way.
    int listTop = chooser.recentDirectories.empty() ? 24 : 40;
    const char *ok = chooser.chooseDirectory ? "OK" : chooser.save ? "&Save" : "&Open";
    // Positions are counted from the right and bottom edges through W and H, so a larger chooser
    // gives its room to the list and the fields. At W = 280 the name field ends at 216 and the OK
    // button begins at 223.
    form.items = {
        {1100, DialogControl::kStatic, "Look in:", 7, 9, 40, 10, 0},
        {kFileDirectory, DialogControl::kStatic, "", 50, 7, W - 50 - 7 - 42, 12, kStyleSunken},
        {kFileUp, DialogControl::kPushButton, "&Up", W - 7 - 36, 6, 36, 14, 0},
        {kFileList, DialogControl::kListBox, "", 7, listTop, W - 14, H - listTop - 60, kStyleBorder | kStyleVScroll},
        {1104, DialogControl::kStatic, chooser.chooseDirectory ? "&Folder:" : "File &name:", 7, H - 50, 50, 10, 0},
        {kFileName, DialogControl::kEdit, "", 60, H - 52, W - 60 - 7 - 57, 12, kStyleBorder},
        {kIdOk, DialogControl::kDefaultPushButton, ok, W - 7 - 50, H - 53, 50, 14, 0},
        {1106, DialogControl::kStatic, "Files of &type:", 7, H - 32, 50, 10, 0},
        {kFileType, DialogControl::kComboBox, "", 60, H - 34, W - 60 - 7 - 57, 100, kStyleDropDownList},
        {kIdCancel, DialogControl::kPushButton, "Cancel", W - 7 - 50, H - 35, 50, 14, 0},
    };
    if (!chooser.recentDirectories.empty()) {
        form.items.push_back({1110, DialogControl::kStatic, "&Recent:", 7, 25, 40, 10, 0});
        form.items.push_back(
            {kFileRecent, DialogControl::kComboBox, "", 50, 23, W - 57, 100, kStyleDropDownList});
    }
    if (apply)
        form.items.push_back({kFileApply, DialogControl::kPushButton, "&Apply", W - 7 - 50, H - 17, 50, 14, 0});
    form.title = chooser.title.empty() ? (chooser.chooseDirectory ? "Choose Folder"
                                          : chooser.save          ? "Save As"
                                                                  : "Open")
                                       : chooser.title;
    form.width = W;
    // The Apply row is added below H, so the positions above don't change with it.
    form.height = H + extra;
    return form;
}

// The directory asked for if it exists, else the working directory, else the root when even that
// can't be had or doesn't fit the buffer.
std::string StartDirectory(const FileChooser &chooser) {
    std::error_code error;
    if (!chooser.initialDirectory.empty() && fs::is_directory(chooser.initialDirectory, error))
        return fs::path(chooser.initialDirectory).lexically_normal().string();
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? cwd : "/";
}

} // namespace

bool ChooseFile(FileChooser &chooser) {
    FileSession session;
    session.chooser = &chooser;
    session.directory = StartDirectory(chooser);
    FileChooserForm form = MakeFileChooser(chooser);
    // Cleared before the dialog runs, so a cancelled chooser leaves an empty path and not an
    // earlier answer.
    chooser.path.clear();
    return RunDialog(form.Template(), chooser.owner, FileProcedure, reinterpret_cast<Word>(&session), false) ==
           kIdOk;
}

// The session keeps the chooser's address and Finish writes to it, so the caller must keep the
// chooser alive until done is called.
Handle OpenFileChooser(FileChooser &chooser, std::function<void(bool chosen)> done) {
    auto *session = new FileSession;
    session->chooser = &chooser;
    session->directory = StartDirectory(chooser);
    session->modeless = true;
    session->done = std::move(done);
    FileChooserForm form = MakeFileChooser(chooser);
    chooser.path.clear();
    // Once the dialog exists it owns the session, which FileProcedure deletes when the window is
    // destroyed.
    Handle dialog =
        CreateDialog(form.Template(), chooser.owner, FileProcedure, reinterpret_cast<Word>(session), false);
    if (!dialog) {
        // No window means no destroy message to clean up, so the session is freed here. The caller
        // still hears false through done, in this case before this function returns.
        std::function<void(bool)> callback = std::move(session->done);
        delete session;
        if (callback)
            callback(false);
    }
    return dialog;
}

bool ChooseColour(ColourChooser &chooser) {
    ColourSession session;
    session.chooser = &chooser;
    std::vector<DialogItem> items;
    items.push_back({1198, DialogControl::kStatic, "&Basic colours:", 7, 5, 100, 9, 0});
    for (int i = 0; i < kBasicCount; ++i) {
        // Eight to a row, 18 units apart across and 14 down, with gaps of 2: swatch 10 is at 7 + 2
        // * 18 = 43 and 15 + 14 = 29.
        items.push_back({kColourBasic + i, DialogControl::kPushButton, "", 7 + (i % 8) * 18,
                         15 + (i / 8) * 14, 16, 12, 0});
        session.brushes.push_back(CreateBrush(BasicColour(i)));
    }
    items.push_back({1199, DialogControl::kStatic, "&Custom colours:", 7, 103, 100, 9, 0});
    for (int i = 0; i < 16; ++i) {
        items.push_back({kColourCustom + i, DialogControl::kPushButton, "", 7 + (i % 8) * 18,
                         113 + (i / 8) * 14, 16, 12, 0});
        session.brushes.push_back(CreateBrush(chooser.custom[i]));
    }
    // Has to be added last, as ColourProcedure and ShowColour find the sample's brush at the back.
    session.brushes.push_back(CreateBrush(chooser.colour));
    items.insert(items.end(),
                 {
                     {kColourSample, DialogControl::kStatic, "", 160, 15, 60, 40, kStyleSunken},
                     {1411, DialogControl::kStatic, "&Red:", 160, 62, 26, 10, 0},
                     {kColourRed, DialogControl::kEdit, "", 188, 60, 32, 12, kStyleBorder},
                     {1412, DialogControl::kStatic, "&Green:", 160, 78, 26, 10, 0},
                     {kColourGreen, DialogControl::kEdit, "", 188, 76, 32, 12, kStyleBorder},
                     {1413, DialogControl::kStatic, "Bl&ue:", 160, 94, 26, 10, 0},
                     {kColourBlue, DialogControl::kEdit, "", 188, 92, 32, 12, kStyleBorder},
                     {kColourAdd, DialogControl::kPushButton, "&Add to custom colours", 150, 113, 80, 14, 0},
                     {kIdOk, DialogControl::kDefaultPushButton, "OK", 7, 148, 50, 14, 0},
                     {kIdCancel, DialogControl::kPushButton, "Cancel", 62, 148, 50, 14, 0},
                 });
    const std::string title = chooser.title.empty() ? "Colour" : chooser.title;
    DialogTemplate t = MakeTemplate("COLOUR_CHOOSER", title.c_str(), 236, 168, items);
    bool chosen =
        RunDialog(t, chooser.owner, ColourProcedure, reinterpret_cast<Word>(&session), false) == kIdOk;
    // Only after the dialog has ended, since its controls paint with these brushes.
    for (Brush b : session.brushes)
        DeleteBrush(b);
    return chosen;
}

std::vector<std::string> FontFamilies() {
    std::vector<std::string> families = Sys().backend->FontFamilies();
    families.push_back("Courier New");
    families.push_back("MS Sans Serif");
    // Sorted first because std::unique drops only neighbours that are equal; ChooseFont also
    // depends on the order for its search.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

bool ChooseFont(FontChooser &chooser) {
    FontSession session;
    session.chooser = &chooser;
    session.families = FontFamilies();
    // A preset face that the list lacks (a generic name such as "sans-serif", a family the fonts have
    // no more) is still the font in use: it is offered, so the chooser opens on it.
    if (!chooser.face.empty()) {
        // Inserting at the lower bound keeps the list sorted and adds no second copy of a face
        // already there.
        auto at = std::lower_bound(session.families.begin(), session.families.end(), chooser.face);
        if (at == session.families.end() || *at != chooser.face)
            session.families.insert(at, chooser.face);
    }
    std::vector<DialogItem> items = {
        {1511, DialogControl::kStatic, "&Font:", 7, 7, 100, 9, 0},
        {kFontFamily, DialogControl::kListBox, "", 7, 17, 120, 90, kStyleBorder | kStyleVScroll},
        {1512, DialogControl::kStatic, "&Size:", 134, 7, 40, 9, 0},
        {kFontSize, DialogControl::kComboBox, "", 134, 17, 40, 100, 0},
        {1513, DialogControl::kGroupBox, "Sample", 7, 110, 167, 36, 0},
        {kFontSample, DialogControl::kStatic, "AaBbYyZz", 14, 121, 153, 20, 0},
        {kIdOk, DialogControl::kDefaultPushButton, "OK", 180, 7, 50, 14, 0},
        {kIdCancel, DialogControl::kPushButton, "Cancel", 180, 24, 50, 14, 0},
    };
    DialogTemplate t = MakeTemplate("FONT_CHOOSER", "Font", 237, 153, items);
    bool chosen =
        RunDialog(t, chooser.owner, FontProcedure, reinterpret_cast<Word>(&session), false) == kIdOk;
    // The session's last sample font is freed once the dialog that showed it is finished; there is
    // none if no sample could be made.
    if (session.sample)
        DeleteFont(session.sample);
    return chosen;
}

} // namespace wsys
